// Channel throughput on 10^7 samples: appending, reading, searching,
// statistics, quantisation analysis, grid detection and the 16-bit sample
// reader.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "foundation/file.h"
#include "model/channel.h"

namespace {

// Times one channel operation per benchmark and reports the rate in items. The read, statistics
// and quantisation runs share the one channel from Ramp, obtained before the timed loop, while the
// search and the grid detection start from HoleyExplicit. Benchmarks that change a channel work on
// a new one in each iteration, so a pass does not see the state left by the one before.
constexpr uint32_t kSamples = 10000000;

// Built on the first call and kept for the process, because the library may call a benchmark
// function several times while it settles the iteration count. The values form a sawtooth of 4096
// levels, 0 to 1023.75 in steps of 0.25.
CKVRChannel& Ramp() {
  static CKVRChannel c = [] {
    CKVRChannel r;
    for (uint32_t i = 0; i < kSamples; ++i) r.AppendValue(static_cast<double>(i % 4096) * 0.25);
    return r;
  }();
  return c;
}

// Explicit x on a grid of step 0.001 with every 1000th slot missing.
CKVRChannel HoleyExplicit() {
  CKVRChannel c;
  c.SetXMode(KVR_XMODE_EXPLICIT);
  c.SetCapacity(kSamples);
  uint32_t slot = 0;
  for (uint32_t i = 0; i < kSamples; ++i, ++slot) {
    // Slot 998 is followed by 1000, so x goes from 0.998 to 1.000. The channel still gets kSamples
    // points, and the last one lies on slot 10010009.
    if (slot % 1000 == 999) ++slot;
    c.AppendXY(slot * 0.001, static_cast<double>(i & 1023));
  }
  return c;
}

void BM_AppendValue(benchmark::State& state) {
  for (auto _ : state) {
    // No capacity is set here, so the time includes the channel's growth and its destruction.
    CKVRChannel c;
    for (uint32_t i = 0; i < kSamples; ++i) c.AppendValue(static_cast<double>(i));
    benchmark::DoNotOptimize(c.ValueData());
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_AppendValue)->Unit(benchmark::kMillisecond);

void BM_ReadGetValue(benchmark::State& state) {
  const CKVRChannel& c = Ramp();
  for (auto _ : state) {
    double sum = 0;
    for (uint32_t i = 0; i < c.Length; ++i) sum += c.GetValue(i);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_ReadGetValue)->Unit(benchmark::kMillisecond);

void BM_FindIndexAtOrBefore(benchmark::State& state) {
  static const CKVRChannel c = HoleyExplicit();
  const double last = c.GetLastX();
  double x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(c.FindIndexAtOrBefore(x));
    x += 0.7777;
    // Keeps x within the channel's range. The remainder carries over, so the next pass asks for
    // different positions.
    if (x > last) x -= last;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindIndexAtOrBefore);

void BM_GetStatistics(benchmark::State& state) {
  const CKVRChannel& c = Ramp();
  for (auto _ : state) {
    double mn, mx, mean, dev, x0, x1;
    c.GetStatistics(mn, mx, mean, dev, x0, x1);
    benchmark::DoNotOptimize(dev);
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_GetStatistics)->Unit(benchmark::kMillisecond);

void BM_AnalyseValueQuantisation(benchmark::State& state) {
  const CKVRChannel& c = Ramp();
  for (auto _ : state) {
    double step, min;
    uint32_t count;
    benchmark::DoNotOptimize(c.AnalyseValueQuantisation(step, min, count, 0, c.Length));
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_AnalyseValueQuantisation)->Unit(benchmark::kMillisecond);

void BM_AnalyseValueDeltaQuantisation(benchmark::State& state) {
  const CKVRChannel& c = Ramp();
  for (auto _ : state) {
    double step, min;
    uint32_t count;
    benchmark::DoNotOptimize(c.AnalyseValueDeltaQuantisation(step, min, count, 0, c.Length));
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_AnalyseValueDeltaQuantisation)->Unit(benchmark::kMillisecond);

void BM_DetectEquidistant(benchmark::State& state) {
  static const CKVRChannel source = HoleyExplicit();
  for (auto _ : state) {
    // Detection changes the channel's x mode, so each iteration needs a fresh explicit copy, made
    // while the clock is stopped.
    state.PauseTiming();
    CKVRChannel c(source);
    state.ResumeTiming();
    c.DetectEquidistant();
    if (c.XMode != KVR_XMODE_EQUIDISTANT) state.SkipWithError("grid not detected");
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_DetectEquidistant)->Unit(benchmark::kMillisecond);

void BM_AppendInt16Samples(benchmark::State& state) {
  static CKVRFile file;
  // The file is static and filled once, since both arguments read the same bytes.
  if (file.GetMemory().IsEmpty()) {
    std::vector<uint8_t> bytes(static_cast<size_t>(kSamples) * 2);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131);
    file.GetMemory().Write(bytes.data(), 1, bytes.size());
  }
  // 16-bit blocks of 64 Ki samples, as the formats store them.
  constexpr uint32_t kBlock = 65536;
  const bool scaled = state.range(0) != 0;
  for (auto _ : state) {
    // Opened again for each pass, because the previous one has read the samples through to the
    // end.
    file.OpenMemoryForRead();
    CKVRChannel c;
    for (uint32_t done = 0; done < kSamples; done += kBlock) {
      // The last block is shorter: 152 full blocks leave 38528 samples.
      const uint32_t n = kSamples - done < kBlock ? kSamples - done : kBlock;
      c.AppendInt16Samples(file, n, scaled ? 0.001 : 1.0, scaled ? -3.0 : 0.0);
    }
    benchmark::DoNotOptimize(c.ValueData());
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
  state.SetBytesProcessed(state.iterations() * kSamples * 2);
}
BENCHMARK(BM_AppendInt16Samples)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
