// Every reader behind the data-file handle: the input is written under each
// source extension in turn, so the handle picks each reader once, and read
// into a measurement. A fault must come back as a status code: no crash,
// hang, leak or sanitizer report.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "formats/datafile.h"
#include "formats/oxd/oxd_file.h"
#include "model/measurement.h"

namespace {

// One name per reader; "txt" stands for every other name (ASCII), "bmp" for
// the picture check.
const char* const kExtensions[] = {"dat", "raw", "oxd", "tqx", "kvd", "wav", "ddf", "ddb", "mat",
                                   "fig", "dbl", "flt", "bbl", "bmp", "jpg", "gif", "txt"};

}  // namespace

// The default limit on samples without data bytes (2^28 doubles) would pass
// the fuzzer's memory limit; a lower one keeps the same paths in reach.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CKVROxdFile::SetDatalessSampleLimit(uint64_t{1} << 24);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const char* ext : kExtensions) {
    const std::string path = fuzz::ScratchPath(std::string("in.") + ext);
    if (!fuzz::WriteScratch(path, data, size)) std::abort();
    CKVRDataFile file;
    if (file.OpenForRead(path.c_str()) == 0) {
      CKVRMeasurement measurement;
      file.Read(measurement, nullptr, nullptr);
      // Every channel a reader leaves behind is whole: its samples can be
      // walked from the first to the last.
      for (uint32_t i = 0; i < measurement.Channels.GetCount(); ++i) {
        const CKVRChannel& channel = measurement.Channels[i];
        if (channel.Length > 0 && !channel.ValueData()) std::abort();
        volatile double sum = 0;
        for (uint32_t k = 0; k < channel.Length; ++k) sum = sum + channel.GetValue(k);
      }
    }
    file.Close();
    std::remove(path.c_str());
  }
  return 0;
}
