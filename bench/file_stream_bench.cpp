// Throughput of the file stream on a 256 MB file: lines and items, from disk
// and from memory, and the same amount written.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "foundation/file.h"
#include "foundation/membuffer.h"

namespace {

namespace fs = std::filesystem;

// Measures CKVRFile and CKVRMemBuffer by moving about this many bytes per iteration, as text
// lines, as doubles or in one piece. The input files are created on first use in a directory of
// the process and shared by the read benchmarks, while the write benchmarks put their output
// beside them. The path is fetched before the timed loop, so making a file is not counted. Rates
// are computed from this constant, not from the bytes actually moved.
constexpr int64_t kFileBytes = int64_t{256} << 20;

// One directory for the run, removed at exit.
struct BenchDirectory {
  fs::path path;
  BenchDirectory() : path(fs::temp_directory_path() / ("ombra_file_bench_" + std::to_string(getpid()))) {
    fs::create_directories(path);
  }
  ~BenchDirectory() {
    // With an error code, remove_all reports a file system error instead of throwing, and an
    // exception leaving a destructor would end the process.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// The function's static creates the directory on the first call and removes it at normal exit.
// Both input files are made through this call, so the directory exists before they are opened.
const fs::path& BenchDir() {
  static const BenchDirectory dir;
  return dir.path;
}

// A text file of measurement-like lines, made once.
const CKVRString& TextFile() {
  static const CKVRString path = [] {
    const fs::path p = BenchDir() / "lines.txt";
    FILE* f = std::fopen(p.c_str(), "wb");
    const std::string line = "12.3456\t-0.000125\t3.14159265\t42\r\n";
    // Only whole lines are written. At 33 bytes each, 8134408 lines give 268435464 bytes, 8 more
    // than kFileBytes.
    for (int64_t n = 0; n < kFileBytes; n += static_cast<int64_t>(line.size()))
      std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
    return CKVRString(p.c_str());
  }();
  return path;
}

// A binary file of doubles, made once.
const CKVRString& BinaryFile() {
  static const CKVRString path = [] {
    const fs::path p = BenchDir() / "items.bin";
    CKVRFile f;
    f.Open(p.c_str(), CKVRFile::kWrite);
    // 33554432 doubles of 8 bytes make exactly kFileBytes.
    for (int64_t i = 0; i < kFileBytes / 8; ++i) f.WriteDouble(static_cast<double>(i) * 0.5, false);
    f.Close();
    return CKVRString(p.c_str());
  }();
  return path;
}

void BM_ReadLineDisk(benchmark::State& state) {
  const CKVRString& path = TextFile();
  for (auto _ : state) {
    // Opening and closing are part of the timed work, though small beside the reading. The system
    // may serve the file from its page cache.
    CKVRFile f;
    f.Open(path, CKVRFile::kRead);
    CKVRString line;
    int64_t lines = 0;
    while (f.ReadLine(line, true) == 0) ++lines;
    benchmark::DoNotOptimize(lines);
    f.Close();
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_ReadLineMemory(benchmark::State& state) {
  const CKVRString& path = TextFile();
  for (auto _ : state) {
    CKVRFile f;
    f.Open(path, CKVRFile::kRead);
    // Loading happens inside the loop, so this measures the load plus the line splitting.
    // BM_ReadDoubleMemory, in contrast, loads once before its loop.
    f.LoadToMemory();
    f.Close();
    f.OpenMemoryForRead();
    CKVRString line;
    int64_t lines = 0;
    while (f.ReadLine(line, true) == 0) ++lines;
    benchmark::DoNotOptimize(lines);
    f.Close();
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_ReadAll(benchmark::State& state) {
  const CKVRString& path = TextFile();
  for (auto _ : state) {
    CKVRFile f;
    f.Open(path, CKVRFile::kRead);
    // A new buffer per iteration keeps its allocation in the measured time.
    CKVRMemBuffer all;
    f.ReadAll(all, 0);
    benchmark::DoNotOptimize(all.GetSize());
    f.Close();
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_ReadDoubleDisk(benchmark::State& state) {
  const CKVRString& path = BinaryFile();
  const bool swap = state.range(0) != 0;
  for (auto _ : state) {
    CKVRFile f;
    f.Open(path, CKVRFile::kRead);
    double v, sum = 0;
    while (f.ReadDoubleSwapped(&v, swap) == 1) sum += v;
    benchmark::DoNotOptimize(sum);
    f.Close();
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_ReadDoubleMemory(benchmark::State& state) {
  const CKVRString& path = BinaryFile();
  CKVRFile f;
  f.Open(path, CKVRFile::kRead);
  f.LoadToMemory();
  f.Close();
  for (auto _ : state) {
    // The loaded bytes stay in f between iterations; opening the memory again lets each pass start
    // from the first double.
    f.OpenMemoryForRead();
    double v, sum = 0;
    while (f.ReadDouble(&v) == 1) sum += v;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_WriteDoubleDisk(benchmark::State& state) {
  const CKVRString path = CKVRString((BenchDir() / "out.bin").c_str());
  for (auto _ : state) {
    CKVRFile f;
    f.Open(path, CKVRFile::kWrite);
    for (int64_t i = 0; i < kFileBytes / 8; ++i) f.WriteDouble(static_cast<double>(i), false);
    // Close is inside the loop, so whatever the stream still holds back until then is timed too.
    benchmark::DoNotOptimize(f.Close());
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_WriteLinesDisk(benchmark::State& state) {
  const CKVRString path = CKVRString((BenchDir() / "out.txt").c_str());
  const CKVRString line = "12.3456\t-0.000125\t3.14159265\t42\r\n";
  for (auto _ : state) {
    CKVRFile f;
    f.Open(path, CKVRFile::kWrite);
    // Uses the text file's line and loop bound, so the output matches that file in size.
    for (int64_t n = 0; n < kFileBytes; n += line.GetLength()) f.WriteString(line);
    benchmark::DoNotOptimize(f.Close());
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_WriteDoubleMemory(benchmark::State& state) {
  for (auto _ : state) {
    // Starts empty in each iteration, so the buffer's growth over 33554432 small writes is part of
    // the result.
    CKVRMemBuffer b;
    for (int64_t i = 0; i < kFileBytes / 8; ++i) {
      const double v = static_cast<double>(i);
      b.Write(&v, 8, 1);
    }
    benchmark::DoNotOptimize(b.GetSize());
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}

}  // namespace

// Two fixed iterations replace the library's own search for a count, which keeps the run short
// with 256 MB per pass.
BENCHMARK(BM_ReadLineDisk)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReadLineMemory)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReadAll)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReadDoubleDisk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReadDoubleMemory)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WriteDoubleDisk)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WriteLinesDisk)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WriteDoubleMemory)->Unit(benchmark::kMillisecond)->Iterations(2);
