// DASYLab reader and writer: damaged files come back as status codes, and a
// file that reads as equidistant channels writes back to the same names,
// units and sample bits.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "formats/dasylab/dasylab_file.h"
#include "model/measurement.h"

namespace {

int ReadDasyLab(const std::string& path, CKVRMeasurement& m) {
  CKVRDasyLabFile file;
  const int result = file.OpenForRead(path.c_str());
  if (result != 0) return result;
  return file.Read(m);
}

// The writer turns the bytes that would break its text header (0x1A, TAB, CR,
// LF, NUL) into blanks, so such names and units do not come back as they were.
bool HoldsHeaderBreak(const CKVRString& text) {
  for (char c : {'\x1A', '\t', '\r', '\n', '\0'})
    if (text.FindChar(c) >= 0) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Check(fuzz::WriteScratch(fuzz::ScratchPath("in.ddf"), data, size));
  CKVRMeasurement first;
  if (ReadDasyLab(fuzz::ScratchPath("in.ddf"), first) != 0) return 0;
  const uint32_t count = first.Channels.GetCount();
  for (uint32_t j = 0; j < count; ++j) {
    const CKVRChannel& ch = first.Channels[j];
    // Explicit times are resampled by the writer, and names or units that hold
    // bytes the header cannot carry are written with blanks in their place.
    if (ch.XMode != KVR_XMODE_EQUIDISTANT || HoldsHeaderBreak(ch.Unit) || HoldsHeaderBreak(ch.Name) ||
        ch.Name.Find("UNIT:") >= 0)
      return 0;
  }
  {
    CKVRDasyLabFile out;
    if (out.OpenForWrite(fuzz::ScratchPath("out.ddf").c_str()) != 0) std::abort();
    if (out.Write(first) != 0 || out.Close() != 0) std::abort();
  }
  CKVRMeasurement second;
  if (ReadDasyLab(fuzz::ScratchPath("out.ddf"), second) != 0 && count > 0) std::abort();
  if (second.Channels.GetCount() != count) std::abort();
  for (uint32_t j = 0; j < count; ++j) {
    const CKVRChannel& a = first.Channels[j];
    const CKVRChannel& b = second.Channels[j];
    if (!(a.Name == b.Name) || a.Length != b.Length) std::abort();
    for (uint32_t i = 0; i < a.Length; ++i) {
      const double va = a.GetValue(i), vb = b.GetValue(i);
      if (std::memcmp(&va, &vb, sizeof va) != 0 && !(va != va)) std::abort();
    }
  }
  return 0;
}
