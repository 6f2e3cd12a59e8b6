// Timed steps through the data-file handle for the benchmark scripts (built
// by bench/lib.sh), one step per process so that the peak memory of a read is
// the read's alone.
//
//   datafile_io write-oxd PATH SAMPLES CHANNELS double|counts
//   datafile_io read PATH      (any format, chosen by the extension)
//   datafile_io convert SOURCE DESTINATION FORMAT   (FORMAT as after /df)
//
// Each run prints one line of key=value pairs: the seconds of the timed step,
// the samples, the peak resident memory (KiB), and a checksum of the samples
// so that the script can compare what was written with what came back.
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/file_format_names.h"
#include "formats/datafile.h"
#include "formats/format_id.h"
#include "foundation/status.h"
#include "model/measurement.h"

namespace {

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double Checksum(const CKVRMeasurement& m, uint64_t& samples) {
  double sum = 0;
  samples = 0;
  for (uint32_t c = 0; c < m.Channels.GetCount(); ++c) {
    const CKVRChannel& ch = m.Channels[c];
    const double* v = ch.ValueData();
    for (uint32_t i = 0; i < ch.Length; ++i) sum += v[i];
    samples += ch.Length;
  }
  return sum;
}

// Noisy doubles (stored as f64 blocks) or the counts of a 16-bit converter
// times its resolution (stored as packed blocks).
void Fill(CKVRMeasurement& m, uint64_t total, uint32_t channels, bool counts) {
  uint32_t seed = 1;
  for (uint32_t c = 0; c < channels; ++c) {
    const uint32_t n = static_cast<uint32_t>(total / channels + (c < total % channels ? 1 : 0));
    CKVRChannel& ch = m.Channels[m.Channels.AddChannel()];
    ch.Name = ("channel " + std::to_string(c)).c_str();
    ch.Unit = "V";
    ch.Interval = 1e-4;
    ch.StorageType = counts ? KVR_SAMPLE_INT16 : KVR_SAMPLE_DOUBLE;
    ch.Reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const double noise = static_cast<double>(seed >> 8) / 16777216.0;
      if (counts)
        ch.AppendValue((std::floor(std::sin(i * 1e-5 + c) * 20000 + noise * 50) - 32768) * (10.0 / 32768));
      else
        ch.AppendValue(std::sin(i * 1e-5 + c) + noise);
    }
  }
}

int Write(const char* path, uint64_t total, uint32_t channels, bool counts) {
  CKVRMeasurement m;
  Fill(m, total, channels, counts);
  const long filledKiB = PeakKiB();
  uint64_t samples = 0;
  const double sum = Checksum(m, samples);
  const auto start = std::chrono::steady_clock::now();
  CKVRDataFile file;
  int result = file.OpenForWrite(path, KVR_FORMAT_OXD);
  if (result == 0) result = file.Write(m, nullptr);
  const int closed = file.Close();
  const double seconds = Seconds(start);
  if (result == 0) result = closed;
  if (result != 0) {
    std::fprintf(stderr, "datafile_io: writing %s failed with %d\n", path, result);
    return 1;
  }
  std::printf("seconds=%.3f samples=%llu filled_kib=%ld peak_kib=%ld checksum=%.17g\n", seconds,
              static_cast<unsigned long long>(samples), filledKiB, PeakKiB(), sum);
  return 0;
}

int Read(const char* path) {
  const auto start = std::chrono::steady_clock::now();
  CKVRMeasurement m;
  CKVRDataFile file;
  int result = file.OpenForRead(path);
  if (result == 0) result = file.Read(m, nullptr, nullptr);
  file.Close();
  const double seconds = Seconds(start);
  if (result != 0 && result != KVR_ERR_NO_SETTINGS) {
    std::fprintf(stderr, "datafile_io: reading %s failed with %d\n", path, result);
    return 1;
  }
  uint64_t samples = 0;
  const double sum = Checksum(m, samples);
  std::printf("seconds=%.3f samples=%llu peak_kib=%ld checksum=%.17g\n", seconds,
              static_cast<unsigned long long>(samples), PeakKiB(), sum);
  return 0;
}

// Read and write timed apart, as ombraconvert converts without a
// configuration or curve settings.
int Convert(const char* source, const char* destination, const char* format) {
  CKVRString keyword = format;
  keyword.MakeUpper();
  const int id = FileFormatNames.Lookup(keyword);
  if (id == KVR_FORMAT_NONE) {
    std::fprintf(stderr, "datafile_io: unknown format %s\n", format);
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  CKVRMeasurement m;
  {
    CKVRDataFile file;
    int result = file.OpenForRead(source);
    if (result == 0) result = file.Read(m, nullptr, nullptr);
    if (result != 0 && result != KVR_ERR_NO_SETTINGS) {
      std::fprintf(stderr, "datafile_io: reading %s failed with %d\n", source, result);
      return 1;
    }
  }
  const double readSeconds = Seconds(start);
  const long readKiB = PeakKiB();
  start = std::chrono::steady_clock::now();
  CKVRDataFile file;
  int result = file.OpenForWrite(destination, static_cast<KVRFormatId>(id));
  if (result == 0) result = file.Write(m, nullptr);
  const int closed = file.Close();
  const double writeSeconds = Seconds(start);
  if (result == 0) result = closed;
  if (result != 0) {
    std::fprintf(stderr, "datafile_io: writing %s failed with %d\n", destination, result);
    return 1;
  }
  uint64_t samples = 0;
  Checksum(m, samples);
  std::printf("read_seconds=%.3f write_seconds=%.3f samples=%llu read_peak_kib=%ld peak_kib=%ld\n",
              readSeconds, writeSeconds, static_cast<unsigned long long>(samples), readKiB, PeakKiB());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "write-oxd") == 0) {
    const uint64_t total = std::strtoull(argv[3], nullptr, 10);
    const uint32_t channels = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10));
    if (channels == 0 || total / channels >= UINT32_MAX) return 2;  // a channel holds fewer samples
    return Write(argv[2], total, channels, std::strcmp(argv[5], "counts") == 0);
  }
  if (argc == 3 && std::strcmp(argv[1], "read") == 0) return Read(argv[2]);
  if (argc == 5 && std::strcmp(argv[1], "convert") == 0) return Convert(argv[2], argv[3], argv[4]);
  std::fprintf(stderr,
               "usage: datafile_io write-oxd PATH SAMPLES CHANNELS double|counts | datafile_io read PATH |\n"
               "       datafile_io convert SOURCE DESTINATION FORMAT\n");
  return 2;
}
