// Throughput of the string operations that the text formats run per value.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "foundation/kvrstring.h"

namespace {

// Times building, formatting, parsing and splitting of CKVRString, with snprintf as the yardstick
// for number output. Loops of 1000 values make up one iteration in the number benchmarks, and the
// item count is scaled to match. Results go to DoNotOptimize so that the compiler cannot drop the
// work.
void BM_AppendBytes(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    CKVRString line;
    for (int i = 0; i < n; ++i) line += static_cast<char>('a' + i % 26);
    benchmark::DoNotOptimize(line.CStr());
  }
  state.SetBytesProcessed(state.iterations() * n);
}
// The short case resembles one text line; the one of 1048576 bytes shows the cost of repeated
// growth.
BENCHMARK(BM_AppendBytes)->Arg(100)->Arg(1 << 20);

void BM_AppendDouble(benchmark::State& state) {
  double v = 0.1;
  for (auto _ : state) {
    CKVRString s;
    // v is never reset, so the numbers keep changing from one iteration to the next.
    for (int i = 0; i < 1000; ++i) s << (v += 1.37);
    benchmark::DoNotOptimize(s.CStr());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_AppendDouble);

void BM_SnprintfDouble(benchmark::State& state) {  // the reference the appends replace
  double v = 0.1;
  char buf[32];
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      // Same start and step as BM_AppendDouble, so the two times can be compared. At 16
      // significant digits the longest output is 23 characters, which fits buf.
      std::snprintf(buf, sizeof buf, "%.16G", v += 1.37);
      benchmark::DoNotOptimize(buf);
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SnprintfDouble);

void BM_FormatReal(benchmark::State& state) {
  double v = 0.1;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      CKVRString s = CKVRString::FormatReal(v += 1.37, 3, ',');
      benchmark::DoNotOptimize(s.CStr());
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FormatReal);

void BM_ToDouble(benchmark::State& state) {
  CKVRString texts[] = {"1.2345", "-0.000123", "123456.789", "1,5", "  42"};
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < 1000; ++i) sum += texts[i % 5].ToDouble(true);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ToDouble);

void BM_NextTokenLine(benchmark::State& state) {
  const int fields = static_cast<int>(state.range(0));
  CKVRString line;
  // Every field ends with the separator, so 1000 fields make 7000 characters.
  for (int i = 0; i < fields; ++i) line << "12.345;";
  for (auto _ : state) {
    // NextToken consumes the string it is called on, so each iteration splits a new copy, and that
    // copy is timed as well.
    CKVRString work(line);
    while (work.GetLength() > 0) {
      CKVRString token = work.NextToken(";", true);
      benchmark::DoNotOptimize(token.CStr());
    }
  }
  state.SetItemsProcessed(state.iterations() * fields);
}
BENCHMARK(BM_NextTokenLine)->Arg(10)->Arg(1000);

}  // namespace
