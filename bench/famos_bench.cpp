// FAMOS throughput: writing and reading 8 channels of 10^6 samples each,
// coded as 16-bit integers on a grid and as 32-bit floats. Bytes/s count the
// file's bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "formats/famos/famos_file.h"
#include "model/measurement.h"

namespace {

// Measures FAMOS files in both directions with generated measurements. Fill builds the channels,
// WriteFile stores them, and the read benchmark loads such a file back after writing it untimed.
// Argument 0 selects the integer data and 1 the floats, and the same choice sets the label and the
// file name.
constexpr uint32_t kChannels = 8;
constexpr uint32_t kSamples = 1000000;

// The process id keeps concurrent runs apart, and the kind keeps the four benchmark cases from
// sharing a file.
std::string BenchPath(const char* kind) {
  return "/tmp/ombra_famos_bench_" + std::to_string(getpid()) + "_" + kind + ".dat";
}

void Fill(CKVRMeasurement& m, bool floats) {
  m.Reset(false);
  for (uint32_t c = 0; c < kChannels; ++c) {
    CKVRChannel& ch = m.Channels[m.Channels.AddChannel()];
    ch.Name = "ch";
    ch.Name << static_cast<int32_t>(c);
    ch.Unit = "V";
    ch.Reserve(kSamples);
    if (floats) ch.StorageType = KVR_SAMPLE_FLOAT;
    for (uint32_t i = 0; i < kSamples; ++i) {
      // The cast to float makes each value exactly representable in 32 bits. The other branch
      // gives multiples of 0.125 with at most 30000 levels, which fit 16 bits: i = 5000 and c = 3
      // give 35003 % 30000 = 5003, hence 625.375.
      const double v = floats ? static_cast<float>(std::sin(i * 0.001 + c) * 10.0 + 1e-7 * i)
                              : 0.125 * static_cast<double>((i * 7 + c) % 30000);
      ch.AppendValue(v);
    }
  }
}

int WriteFile(CKVRMeasurement& m, const std::string& path) {
  CKVRFamosFile f;
  int r = f.OpenForWrite(path.c_str());
  if (r == 0) r = f.Write(m);
  // Close runs even after a failure, and its result counts only if the earlier steps succeeded.
  const int c = f.Close();
  return r != 0 ? r : c;
}

void BM_FamosWrite(benchmark::State& state) {
  const bool floats = state.range(0) != 0;
  const std::string path = BenchPath(floats ? "wf" : "wi");
  CKVRMeasurement m;
  Fill(m, floats);
  for (auto _ : state) {
    if (WriteFile(m, path) != 0) state.SkipWithError("write failed");
  }
  // The size is taken from the file of the last iteration, so the removal has to come after it.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
  state.SetLabel(floats ? "float" : "int16");
  std::remove(path.c_str());
}

void BM_FamosRead(benchmark::State& state) {
  const bool floats = state.range(0) != 0;
  const std::string path = BenchPath(floats ? "rf" : "ri");
  {
    // The inner scope releases the source measurement before the timed reads begin.
    CKVRMeasurement m;
    Fill(m, floats);
    if (WriteFile(m, path) != 0) state.SkipWithError("write failed");
  }
  for (auto _ : state) {
    CKVRMeasurement m;
    CKVRFamosFile f;
    if (f.OpenForRead(path.c_str()) != 0 || f.Read(m) != 0 || m.Channels.GetCount() != kChannels)
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(m.Channels[0].ValueData());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
  state.SetLabel(floats ? "float" : "int16");
  std::remove(path.c_str());
}

BENCHMARK(BM_FamosWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FamosRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
