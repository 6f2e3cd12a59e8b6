// The chart against the file it comes from: one channel of 10^7 samples read
// from a 16-bit mono WAV file, and the picture the converter draws of it at
// its default size (the hidden chart created, the channel copied in,
// autoscaled, laid out and rendered into the back buffer), counted in samples.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "chart/curve_window/chart_picture.h"
#include "chart/curve_window/curve_wnd.h"
#include "foundation/pixel_buffer.h"
#include "formats/datafile.h"
#include "model/measurement.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSamples = 10000000;
constexpr uint32_t kRate = 48000;

struct BenchDirectory {
  fs::path path;
  BenchDirectory() : path(fs::temp_directory_path() / ("ombra_chart_bench_" + std::to_string(getpid()))) {
    fs::create_directories(path);
  }
  ~BenchDirectory() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

void Put(std::vector<uint8_t>& b, uint32_t v, int n) {
  for (int k = 0; k < n; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// A tone with a slow drift and a little noise, so that every pixel column
// has a range of values to cover.
const std::string& WavFile() {
  static const BenchDirectory dir;
  static const std::string path = [] {
    const std::string p = (dir.path / "tone.wav").string();
    const uint32_t dataBytes = kSamples * 2;
    std::vector<uint8_t> b;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    Put(b, 36 + dataBytes, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put(b, 16, 4);
    Put(b, 1, 2);
    Put(b, 1, 2);
    Put(b, kRate, 4);
    Put(b, kRate * 2, 4);
    Put(b, 2, 2);
    Put(b, 16, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Put(b, dataBytes, 4);
    b.reserve(b.size() + dataBytes);
    uint32_t seed = 4711;
    for (uint32_t i = 0; i < kSamples; ++i) {
      seed = seed * 214013u + 2531011u;
      const double v = 20000.0 * std::sin(i * 2.0 * M_PI * 50.0 / kRate) * (0.5 + 0.5 * std::sin(i * 1e-6));
      Put(b, static_cast<uint32_t>(static_cast<int32_t>(v) + static_cast<int32_t>((seed >> 16) & 0x3FF)), 2);
    }
    FILE* f = std::fopen(p.c_str(), "wb");
    if (f == nullptr || std::fwrite(b.data(), 1, b.size(), f) != b.size() || std::fclose(f) != 0)
      std::abort();
    return p;
  }();
  return path;
}

void ReadWav(CKVRMeasurement& m) {
  CKVRDataFile file;
  if (file.OpenForRead(WavFile().c_str()) != 0 || file.Read(m, nullptr, nullptr) != 0) std::abort();
}

void BM_ReadWav1e7Samples(benchmark::State& state) {
  for (auto _ : state) {
    CKVRMeasurement m;
    ReadWav(m);
    benchmark::DoNotOptimize(m.Channels[0].GetLastValue());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSamples);
}
BENCHMARK(BM_ReadWav1e7Samples)->Unit(benchmark::kMillisecond);

void BM_RenderChart1e7Samples800x600(benchmark::State& state) {
  CKVRMeasurement m;
  ReadWav(m);
  for (auto _ : state) {
    // The chart takes the samples of the measurement it draws.
    state.PauseTiming();
    CKVRMeasurement drawn;
    drawn.Channels.Assign(m.Channels);
    state.ResumeTiming();
    CKVRCurveWnd chart;
    CKVRPixelBuffer picture;
    if (!DrawChartPicture(chart, drawn, 0, 0, picture)) std::abort();
    if (picture.GetWidth() != 800 || picture.GetHeight() != 600) std::abort();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSamples);
}
BENCHMARK(BM_RenderChart1e7Samples800x600)->Unit(benchmark::kMillisecond);

// Many channels of two samples each, of one unit (one sub-window) or of a
// unit each (a sub-window each), drawn at the default size, counted in
// channels.
void BM_PictureOfManyChannels(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool unitEach = state.range(1) != 0;
  CKVRMeasurement m;
  for (int k = 0; k < n; ++k) {
    CKVRChannel& c = m.Channels[m.Channels.AddChannel()];
    c.Name = ("c" + std::to_string(k)).c_str();
    c.Unit = unitEach ? ("u" + std::to_string(k)).c_str() : "V";
    c.AppendValue(double(k % 7));
    c.AppendValue(double((k + 1) % 7));
  }
  for (auto _ : state) {
    state.PauseTiming();
    CKVRMeasurement drawn;
    drawn.Channels.Assign(m.Channels);
    state.ResumeTiming();
    CKVRCurveWnd chart;
    CKVRPixelBuffer picture;
    if (!DrawChartPicture(chart, drawn, 0, 0, picture)) std::abort();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_PictureOfManyChannels)
    ->Args({4000, 0})
    ->Args({32000, 0})
    ->Args({4000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
