// OXD write and read of a measurement of 16 channels x 10^6 samples, once of
// noisy doubles (stored as f64 blocks) and once of 16-bit converter counts
// (stored as packed blocks). Bytes per second count the samples as doubles
// (8 bytes each); "ratio" is the file size against that raw size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "foundation/status.h"
#include "formats/oxd/oxd_file.h"
#include "model/measurement.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kChannels = 16;
constexpr uint32_t kSamples = 1000000;
constexpr int64_t kRawBytes = int64_t{kChannels} * kSamples * 8;

struct BenchFile {
  std::string path =
      (fs::temp_directory_path() / ("ombra_oxd_bench_" + std::to_string(getpid()) + ".oxd")).string();
  ~BenchFile() {
    std::error_code ec;
    fs::remove(path, ec);
  }
};

const std::string& Path() {
  static const BenchFile file;
  return file.path;
}

void Fill(CKVRMeasurement& m, bool counts) {
  uint32_t seed = 1;
  for (uint32_t c = 0; c < kChannels; ++c) {
    CKVRChannel& ch = m.Channels[m.Channels.AddChannel()];
    ch.Name = ("channel " + std::to_string(c)).c_str();
    ch.Unit = "V";
    ch.Interval = 1e-4;
    ch.StorageType = counts ? KVR_SAMPLE_INT16 : KVR_SAMPLE_DOUBLE;
    ch.Reserve(kSamples);
    for (uint32_t i = 0; i < kSamples; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const double noise = static_cast<double>(seed >> 8) / 16777216.0;
      if (counts)  // a 16-bit converter: whole counts times its resolution
        ch.AppendValue((std::floor(std::sin(i * 1e-3 + c) * 20000 + noise * 50) - 32768) * (10.0 / 32768));
      else
        ch.AppendValue(std::sin(i * 1e-3 + c) + noise);
    }
  }
}

int64_t Write(CKVRMeasurement& m) {
  CKVROxdFile f;
  if (f.OpenForWrite(Path().c_str()) != 0 || f.Write(m, true) != 0 || f.Close() != 0) return -1;
  return static_cast<int64_t>(fs::file_size(Path()));
}

void Report(benchmark::State& state, int64_t fileBytes) {
  state.SetBytesProcessed(state.iterations() * kRawBytes);
  state.counters["samples/s"] = benchmark::Counter(static_cast<double>(kChannels) * kSamples,
                                                   benchmark::Counter::kIsIterationInvariantRate);
  state.counters["ratio"] = static_cast<double>(fileBytes) / static_cast<double>(kRawBytes);
}

void BM_OxdWrite(benchmark::State& state) {
  CKVRMeasurement m;
  Fill(m, state.range(0) != 0);
  int64_t size = 0;
  for (auto _ : state) {
    size = Write(m);
    if (size < 0) state.SkipWithError("write failed");
  }
  Report(state, size);
}

void BM_OxdRead(benchmark::State& state) {
  int64_t size;
  {
    CKVRMeasurement m;
    Fill(m, state.range(0) != 0);
    size = Write(m);
  }
  for (auto _ : state) {
    CKVROxdFile f;
    CKVRMeasurement back;
    if (f.OpenForRead(Path().c_str()) != 0 || f.Read(back, nullptr, nullptr) != KVR_ERR_NO_SETTINGS ||
        back.Channels.GetCount() != kChannels || back.Channels[0].Length != kSamples)
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(back.Channels[kChannels - 1].ValueData());
  }
  Report(state, size);
}

}  // namespace

// Argument 0: noisy doubles; 1: 16-bit counts.
BENCHMARK(BM_OxdWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OxdRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
