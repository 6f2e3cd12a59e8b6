// ASCII throughput on a 100 MB CSV file of 8 columns (a time column and 7
// values): reading it into a measurement, and writing that measurement back
// as CSV with seconds and as CSV with date and time columns; also reading
// the file with date and time columns.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "formats/ascii/ascii_file.h"
#include "model/measurement.h"

namespace {

namespace fs = std::filesystem;

// Measures how many bytes per second CKVRAsciiFile reads and writes. The inputs are built on first
// use and kept in function-local statics, each resting on the one before: directory, source file,
// measurement, date and time file. The benchmarks fetch them before their timing loop, so building
// them is not measured. Rates are based on the size of the CSV file read or written, not on the
// size of the measurement in memory.
constexpr int64_t kFileBytes = int64_t{100} << 20;

// The process id in the name keeps benchmark processes running at the same time out of each
// other's files.
struct BenchDirectory {
  fs::path path;
  BenchDirectory() : path(fs::temp_directory_path() / ("ombra_ascii_bench_" + std::to_string(getpid()))) {
    fs::create_directories(path);
  }
  ~BenchDirectory() {
    // The overload with an error code does not throw on a failed removal, which matters because an
    // exception leaving a destructor ends the program.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const fs::path& BenchDir() {
  // Destroyed at normal program exit, which removes the directory with its large files.
  static const BenchDirectory dir;
  return dir.path;
}

// The source file, made once: a names line, a units line, then rows of a
// millisecond time and seven values of a few decimals.
const std::string& SourceFile() {
  static const std::string path = [] {
    const std::string p = (BenchDir() / "source.csv").string();
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fputs("Time,P1,P2,T1,T2,Flow,Speed,Torque\r\n[s],[bar],[bar],[degC],[degC],[l/min],[rpm],[Nm]\r\n",
               f);
    int64_t written = 0;
    char line[256];
    // A fixed start value gives the same file in every run, so results can be compared. The
    // unsigned arithmetic wraps by definition.
    uint32_t seed = 12345;
    // Only row bytes are counted, and the row that reaches the limit is still written whole, so
    // the file ends slightly above kFileBytes.
    for (int64_t k = 0; written < kFileBytes; ++k) {
      int n = std::snprintf(line, sizeof line, "%.3f", static_cast<double>(k) * 0.001);
      for (int c = 0; c < 7; ++c) {
        seed = seed * 1103515245u + 12345u;
        // The upper 24 bits divided by 2^24 give 0 up to just below 1, scaled to -50 up to just
        // below 150: 8388608 gives 0.5 and thus 50.
        const double v = static_cast<double>(seed >> 8) / 16777216.0 * 200.0 - 50.0;
        // The decimals run 3, 4, 5, 6, 3, 4, 5 over the seven columns, so the number lengths vary.
        n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), ",%.*f", 3 + c % 4, v);
      }
      n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "\r\n");
      std::fwrite(line, 1, static_cast<size_t>(n), f);
      written += n;
    }
    std::fclose(f);
    return p;
  }();
  return path;
}

const CKVRMeasurement& SourceMeasurement() {
  static CKVRMeasurement m;
  // The static flag makes the file be read once, on the first call. Later calls return the filled
  // measurement.
  static const bool read = [] {
    CKVRAsciiFile file;
    file.OpenForRead(SourceFile().c_str());
    file.Read(m, nullptr);
    return true;
  }();
  (void)read;
  return m;
}

void BM_ReadCsv(benchmark::State& state) {
  const std::string& path = SourceFile();
  const int64_t bytes = static_cast<int64_t>(fs::file_size(path));
  // File and measurement are new in each pass, so opening, building and releasing them is part of
  // the time.
  for (auto _ : state) {
    CKVRAsciiFile file;
    CKVRMeasurement m;
    if (file.OpenForRead(path.c_str()) != 0 || file.Read(m, nullptr) != 0) {
      state.SkipWithError("read failed");
      return;
    }
    benchmark::DoNotOptimize(m.Channels.GetCount());
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void WriteAs(benchmark::State& state, int format, int timePrecision) {
  const CKVRMeasurement& m = SourceMeasurement();
  const std::string out = (BenchDir() / "out.csv").string();
  CKVRAsciiConfig config;
  config.Format = format;
  config.TimePrecision = static_cast<int16_t>(timePrecision);
  int64_t bytes = 0;
  for (auto _ : state) {
    CKVRAsciiFile file;
    // Close belongs to the timed work, and its result is checked because a write may fail as late
    // as that.
    if (file.OpenForWrite(out.c_str()) != 0 || file.Write(m, config, nullptr) != 0 || file.Close() != 0) {
      state.SkipWithError("write failed");
      return;
    }
    // The output size depends on the format and is known only after writing, so it is taken here
    // and not from the source file.
    bytes = static_cast<int64_t>(fs::file_size(out));
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

// The measurement written once with date and time columns.
const std::string& DateTimeFile() {
  static const std::string path = [] {
    const std::string p = (BenchDir() / "datetime.csv").string();
    CKVRAsciiConfig config;
    config.Format = KVR_ASCII_CSV_TIME;
    config.TimePrecision = 3;
    CKVRAsciiFile file;
    file.OpenForWrite(p.c_str());
    // Written from the same measurement as the source file, so both read benchmarks handle the
    // same data and differ in the form of the time.
    file.Write(SourceMeasurement(), config, nullptr);
    file.Close();
    return p;
  }();
  return path;
}

void BM_ReadCsvDateTime(benchmark::State& state) {
  const std::string& path = DateTimeFile();
  const int64_t bytes = static_cast<int64_t>(fs::file_size(path));
  for (auto _ : state) {
    CKVRAsciiFile file;
    CKVRMeasurement m;
    if (file.OpenForRead(path.c_str()) != 0 || file.Read(m, nullptr) != 0) {
      state.SkipWithError("read failed");
      return;
    }
    benchmark::DoNotOptimize(m.Channels.GetCount());
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ReadCsvDateTime)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_WriteCsvSeconds(benchmark::State& state) { WriteAs(state, KVR_ASCII_CSV_SECONDS, 3); }
BENCHMARK(BM_WriteCsvSeconds)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_WriteCsvTime(benchmark::State& state) { WriteAs(state, KVR_ASCII_CSV_TIME, 3); }
BENCHMARK(BM_WriteCsvTime)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
