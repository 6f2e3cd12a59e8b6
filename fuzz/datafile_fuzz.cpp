// Every reader behind the data-file handle: the input is written under each
// source extension in turn, so the handle picks each reader once, and read
// into a measurement. A fault must come back as a status code: no crash,
// hang, leak or sanitizer report.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "formats/datafile.h"
#include "formats/oxd/oxd_file.h"
#include "model/measurement.h"

namespace {

// One name per reader; "txt" stands for every other name (ASCII), "bmp" for
// the picture check.
const char* const kExtensions[] = {"dat", "raw", "oxd", "tqx", "kvd", "wav", "ddf", "ddb", "mat",
                                   "fig", "dbl", "flt", "bbl", "bmp", "jpg", "gif", "txt"};

// The scratch files live in a directory of their own: readers that look for
// a partner file list the directory, and a shared /tmp holds thousands.
struct ScratchDirectory {
  ScratchDirectory() {
    path = "/tmp/ombra_datafile_fuzz_" + std::to_string(getpid()) + "_XXXXXX";
    if (!mkdtemp(path.data())) std::abort();
  }
  ~ScratchDirectory() { rmdir(path.c_str()); }
  std::string path;
};

const std::string& ScratchStem() {
  static const ScratchDirectory directory;
  static const std::string stem = directory.path + "/in.";
  return stem;
}

bool WriteScratch(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

// The default limit on samples without data bytes (2^28 doubles) would pass
// the fuzzer's memory limit; a lower one keeps the same paths in reach.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CKVROxdFile::SetDatalessSampleLimit(uint64_t{1} << 24);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const char* ext : kExtensions) {
    const std::string path = ScratchStem() + ext;
    if (!WriteScratch(path, data, size)) std::abort();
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
