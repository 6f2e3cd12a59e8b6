// FAMOS reader and writer: damaged files come back as status codes, and a
// file that reads writes back to channels of the same names, units, lengths
// and (for doubles and digital words) sample bits.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "formats/famos/famos_file.h"
#include "foundation/numeric.h"
#include "model/measurement.h"

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void CheckAt(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "famos_fuzz: check in line %d failed\n", line);
  std::abort();
}
#define Check(ok) CheckAt((ok), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CKVRMeasurement first;
  {
    CKVRFamosFile in;
    if (in.OpenMemoryForRead(data, size, "C:\\fuzz\\in.dat") != 0) return 0;
    if (in.Read(first) != 0) return 0;
  }
  uint64_t samples = 0;
  for (uint32_t i = 0; i < first.Channels.GetCount(); ++i) samples += first.Channels[i].Length;
  if (samples > 200000) return 0;

  {
    CKVRFamosFile out;
    Check(out.OpenForWrite(fuzz::ScratchPath("out.dat").c_str()) == 0);
    Check(out.Write(first) == 0);
    Check(out.Close() == 0);
  }
  CKVRMeasurement second;
  CKVRFamosFile back;
  Check(back.OpenForRead(fuzz::ScratchPath("out.dat").c_str()) == 0);
  Check(back.Read(second) == 0);
  uint32_t j = 0;
  for (uint32_t i = 0; i < first.Channels.GetCount(); ++i) {
    const CKVRChannel& w = first.Channels[i];
    if (w.Length == 0) continue;  // not written
    Check(j < second.Channels.GetCount());
    const CKVRChannel& r = second.Channels[j++];
    Check(r.Name == CKVRFamosFile::MakeSafeName(w.Name));
    if (w.StorageType != KVR_SAMPLE_DIGITAL) Check(r.Unit == w.Unit);  // digital channels carry no unit key
    Check(r.Comment == w.Comment);
    Check(r.Length == w.Length);
    for (uint32_t k = 0; k < w.Length; ++k) {
      if (w.StorageType == KVR_SAMPLE_DOUBLE) Check(SameBits(r.GetValue(k), w.GetValue(k)));
      if (w.StorageType == KVR_SAMPLE_DIGITAL)
        Check(r.GetValue(k) ==
              static_cast<double>(static_cast<uint32_t>(DoubleToInt(w.GetValue(k))) & 0xFFFFu));
    }
  }
  Check(j == second.Channels.GetCount());
  return 0;
}
