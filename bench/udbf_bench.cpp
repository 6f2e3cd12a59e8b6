// UDBF throughput: 16 float variables of 1e6 rows written and read back.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "formats/udbf/udbf_file.h"
#include "model/measurement.h"

namespace {

constexpr int kVariables = 16;
constexpr uint32_t kRows = 1000000;

// Built at the first call and then kept, so writer and reader agree on one file; the process id
// separates parallel runs.
const std::string& BenchPath() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("ombra_udbf_bench_" + std::to_string(getpid()) + ".dat"))
          .string();
  return path;
}

void Fill(CKVRMeasurement& m) {
  for (int j = 0; j < kVariables; ++j) {
    // AddChannel gives the index of the new channel.
    CKVRChannel& ch = m.Channels[m.Channels.AddChannel()];
    std::string name = "V";
    name += std::to_string(j);
    ch.Name = name.c_str();
    ch.Unit = "V";
    ch.SourceType = KVR_SAMPLE_FLOAT;
    ch.Interval = 0.001;
    ch.Reserve(kRows);
    // A sawtooth that repeats after 1000 rows, lifted by the channel number: row 1234 of V3 holds
    // 234 * 0.01 + 3 = 5.34.
    for (uint32_t i = 0; i < kRows; ++i) ch.AppendValue(static_cast<float>((i % 1000) * 0.01 + j));
  }
}

// Returns the size of the written file, or -1 if a step failed. The size is asked for after Close,
// when buffered data has reached the file.
int64_t WriteOnce(CKVRMeasurement& m) {
  CKVRUdbfFile file;
  if (file.OpenForWrite(BenchPath().c_str()) != 0) return -1;
  file.SetBigEndian(true);
  if (file.Write(m) != 0 || file.Close() != 0) return -1;
  return static_cast<int64_t>(std::filesystem::file_size(BenchPath()));
}

void BM_UdbfWrite(benchmark::State& state) {
  CKVRMeasurement m;
  Fill(m);
  int64_t bytes = 0;
  for (auto _ : state) {
    bytes = WriteOnce(m);
    if (bytes < 0) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_UdbfRead(benchmark::State& state) {
  int64_t bytes = 0;
  {
    // The block releases the filled measurement before the reads are timed.
    CKVRMeasurement m;
    Fill(m);
    bytes = WriteOnce(m);
  }
  for (auto _ : state) {
    CKVRUdbfFile file;
    CKVRMeasurement m;
    // The counts are checked too, so that a short read does not pass as a fast one.
    if (file.OpenForRead(BenchPath().c_str()) != 0 || file.Read(m, nullptr) != 0 ||
        m.Channels.GetCount() != kVariables || m.Channels[0].Length != kRows)
      state.SkipWithError("read failed");
    file.Close();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  // The file was written by this benchmark itself, so it runs without BM_UdbfWrite before it.
  std::filesystem::remove(BenchPath());
}

}  // namespace

BENCHMARK(BM_UdbfWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UdbfRead)->Unit(benchmark::kMillisecond);
