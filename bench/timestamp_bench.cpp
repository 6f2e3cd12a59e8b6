// Time stamps as the ASCII writer and reader use them per row: one million
// stamps a millisecond apart decoded into their parts and formatted as a time
// with three decimals; and the day numbers encoded from parts.
#include <benchmark/benchmark.h>

#include "foundation/timestamp.h"

namespace {

constexpr int kStamps = 1000000;

// The step between stamps: 1 ms (rows share their seconds) or 1.001 s (every
// row a new second, so every time text goes through the locale).
void BM_DecodeAndFormatTime(benchmark::State& state) {
  const double step = state.range(0) == 0 ? 0.001 : 1.001;
  const CKVRTimeStamp start(2026, 12, 21, 10, 30, 0.0);
  char text[64];
  for (auto _ : state) {
    size_t bytes = 0;
    int parts = 0;
    for (int i = 0; i < kStamps; ++i) {
      const CKVRTimeStamp t = start.PlusSeconds(i * step);
      parts += t.GetYear() + t.GetMonth() + t.GetDay();
      parts += t.GetHour() + t.GetMinute() + t.GetSecond();
      bytes += t.FormatTimeTo(text, sizeof text, 3, false);
    }
    benchmark::DoNotOptimize(bytes);
    benchmark::DoNotOptimize(parts);
  }
  state.SetItemsProcessed(state.iterations() * kStamps);
}
BENCHMARK(BM_DecodeAndFormatTime)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FormatTimeString(benchmark::State& state) {
  const CKVRTimeStamp start(2026, 12, 21, 10, 30, 0.0);
  for (auto _ : state) {
    int length = 0;
    for (int i = 0; i < kStamps; ++i) length += start.PlusSeconds(i * 0.001).FormatTime(3, false).GetLength();
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(state.iterations() * kStamps);
}
BENCHMARK(BM_FormatTimeString)->Unit(benchmark::kMillisecond);

void BM_EncodeDecodeParts(benchmark::State& state) {
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kStamps; ++i) {
      short y, mo, d, h, mi, s;
      DecodeDateTime(40000.0 + i * 0.37, &y, &mo, &d, &h, &mi, &s);
      sum += EncodeDate(y, mo, d, h, mi, s);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kStamps);
}
BENCHMARK(BM_EncodeDecodeParts)->Unit(benchmark::kMillisecond);

}  // namespace
