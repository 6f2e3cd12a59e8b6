// MAT and figure reader on arbitrary bytes: no crash, and the channels it
// reads survive our own writer and reader with names and values unchanged.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "formats/matlab/matlab_file.h"
#include "model/measurement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses between a MAT and a figure file.
  static const std::string mat = fuzz::ScratchPath("in.mat");
  static const std::string fig = fuzz::ScratchPath("in.fig");
  static const std::string out = fuzz::ScratchPath("out.mat");
  const std::string& in = data[0] & 1 ? fig : mat;
  FILE* f = std::fopen(in.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);

  CKVRMeasurement m;
  {
    CKVRMatFile file;
    if (file.OpenForRead(in.c_str()) != 0 || file.Read(m) != 0) return 0;
  }
  // An empty list writes an empty file, which is no MAT-file to read back.
  if (m.Channels.GetCount() == 0) return 0;
  // Written channels are 1x1 structures; names follow the writer's rules.
  const std::vector<CKVRString> names = CKVRMatFile::VariableNames(m.Channels);
  {
    CKVRMatFile file;
    if (file.OpenForWrite(out.c_str()) != 0) return 0;
    if (file.Write(m) != 0 || file.Close() != 0) std::abort();
  }
  CKVRMeasurement back;
  CKVRMatFile file;
  if (file.OpenForRead(out.c_str()) != 0 || file.Read(back) != 0) std::abort();
  uint32_t j = 0;
  for (uint32_t k = 0; k < m.Channels.GetCount(); ++k) {
    const CKVRChannel& a = m.Channels[k];
    if (a.Length == 0) continue;
    if (j >= back.Channels.GetCount()) std::abort();
    const CKVRChannel& b = back.Channels[j];
    if (b.Name != names[j] || b.Length != a.Length) std::abort();
    for (uint32_t i = 0; i < a.Length; ++i)
      if (b.GetValue(i) != a.GetValue(i)) std::abort();
    ++j;
  }
  if (j != back.Channels.GetCount()) std::abort();
  return 0;
}
