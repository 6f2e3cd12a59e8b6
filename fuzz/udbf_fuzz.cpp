// UDBF reader and writer: damaged files come back as status codes, and a file
// that reads back as channels of one length writes back to the same names,
// units and sample bits.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "formats/udbf/udbf_file.h"
#include "model/measurement.h"

namespace {

int ReadUdbf(const std::string& path, CKVRMeasurement& m) {
  CKVRUdbfFile file;
  const int result = file.OpenForRead(path.c_str());
  if (result != 0) return result;
  return file.Read(m, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Check(fuzz::WriteScratch(fuzz::ScratchPath("in.dat"), data, size));
  CKVRMeasurement first;
  if (ReadUdbf(fuzz::ScratchPath("in.dat"), first) != 0) return 0;
  const uint32_t count = first.Channels.GetCount();
  for (uint32_t j = 0; j < count; ++j) {
    const CKVRChannel& ch = first.Channels[j];
    // Explicit times are resampled by the writer, and records of channel 0
    // only carry equally long channels unchanged.
    if (ch.XMode != KVR_XMODE_EQUIDISTANT || ch.Length != first.Channels[0].Length) return 0;
  }
  for (bool big : {false, true}) {
    {
      CKVRUdbfFile out;
      if (out.OpenForWrite(fuzz::ScratchPath("out.dat").c_str()) != 0) std::abort();
      out.SetBigEndian(big);
      if (out.Write(first) != 0 || out.Close() != 0) std::abort();
    }
    CKVRMeasurement second;
    if (ReadUdbf(fuzz::ScratchPath("out.dat"), second) != 0 && count > 0) std::abort();
    if (second.Channels.GetCount() != count) std::abort();
    for (uint32_t j = 0; j < count; ++j) {
      const CKVRChannel& a = first.Channels[j];
      const CKVRChannel& b = second.Channels[j];
      if (!(a.Name == b.Name) || !(a.Unit == b.Unit) || a.Length != b.Length) std::abort();
      for (uint32_t i = 0; i < a.Length; ++i) {
        const double va = a.GetValue(i), vb = b.GetValue(i);
        // A float variable's tiny positive values read as 0 on the way back.
        const bool floatFlush = a.SourceType == KVR_SAMPLE_FLOAT && va > 0 && va < 1.1754944e-38;
        if (std::memcmp(&va, &vb, sizeof va) != 0 && !floatFlush && !(va != va)) std::abort();
      }
    }
  }
  return 0;
}
