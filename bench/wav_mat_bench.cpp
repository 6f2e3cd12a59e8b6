// Throughput of the WAV and MAT formats: a 60 s, 8-channel, 48 kHz, 24-bit
// WAV file read, its first two channels written as 16-bit WAV, and a MAT-file
// of 8 channels of 10^6 doubles written and read; then whole conversions
// through the data-file handle (WAV to MAT, MAT to WAV, WAV to OXD), counted
// in samples. Bytes are the file's bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/datafile.h"
#include "formats/matlab/matlab_file.h"
#include "formats/wav/wav_file.h"
#include "model/measurement.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWavChannels = 8;
constexpr uint32_t kWavRate = 48000;
// 60 s at 48000 frames per second: 2,880,000 frames, each with one sample per channel.
constexpr uint32_t kWavFrames = 60 * kWavRate;
constexpr uint32_t kMatChannels = 8;
constexpr uint32_t kMatSamples = 1000000;

// Owns the directory of all files made here: created with the object, deleted with its contents at
// destruction. The error code overload keeps a failed removal from throwing out of the destructor.
struct BenchDirectory {
  fs::path path;
  BenchDirectory() : path(fs::temp_directory_path() / ("ombra_wav_mat_bench_" + std::to_string(getpid()))) {
    fs::create_directories(path);
  }
  ~BenchDirectory() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const fs::path& BenchDir() {
  // Made at the first use and destroyed at program end, so the input files survive from one
  // benchmark to the next.
  static const BenchDirectory dir;
  return dir.path;
}

// Appends the low n bytes of v, lowest first, as WAV headers and samples need them. 48000 (0xBB80)
// in 4 bytes becomes 80 BB 00 00; with n = 3 the top byte is dropped.
void Put(std::vector<uint8_t>& b, uint32_t v, int n) {
  for (int k = 0; k < n; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// The 24-bit file, made once byte by byte.
const std::string& Wav24File() {
  // The lambda runs at the first call only; later calls return the path of the finished file.
  static const std::string path = [] {
    const std::string p = (BenchDir() / "in24.wav").string();
    // 2,880,000 * 8 * 3 = 69,120,000 bytes, which fits the 32-bit size fields.
    const uint32_t dataBytes = kWavFrames * kWavChannels * 3;
    std::vector<uint8_t> b;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts what follows this field: 4 bytes "WAVE", 24 of the format chunk, 8 of
    // the data chunk's header, then the samples.
    Put(b, 36 + dataBytes, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // Format chunk of 16 bytes: PCM, channels, frame rate, bytes per second (1,152,000), bytes per
    // frame (24) and bits per sample.
    Put(b, 16, 4);
    Put(b, 1, 2);
    Put(b, kWavChannels, 2);
    Put(b, kWavRate, 4);
    Put(b, kWavRate * kWavChannels * 3, 4);
    Put(b, kWavChannels * 3, 2);
    Put(b, 24, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Put(b, dataBytes, 4);
    b.reserve(b.size() + dataBytes);
    // Tones of full 24-bit range, one per channel, with a little noise.
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < kWavFrames; ++i)
      for (uint32_t k = 0; k < kWavChannels; ++k) {
        // A linear congruential generator that relies on unsigned wrap-around. The fixed seed
        // gives the same noise in each run.
        seed = seed * 214013u + 2531011u;
        // Channel k carries 110 * (k + 1) Hz, so 110 to 880 Hz. The peak of 8,000,000 plus at most
        // 255 of noise stays below the 24-bit limit of 8,388,607.
        const double tone = 8.0e6 * std::sin(i * (k + 1) * 2.0 * M_PI * 110.0 / kWavRate);
        // The low three bytes of a negative int32_t are its 24-bit two's complement: -1 is stored
        // as FF FF FF.
        Put(b, static_cast<uint32_t>(static_cast<int32_t>(tone) + static_cast<int32_t>((seed >> 16) & 0xFF)),
            3);
      }
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    return p;
  }();
  return path;
}

// Aborts the whole run on a failure, so no throughput is reported for data that was not read.
void ReadWav(const std::string& path, CKVRMeasurement& m) {
  CKVRWavFile file;
  if (file.OpenForRead(path.c_str()) != 0 || file.Read(m) != 0) std::abort();
}

void BM_WavRead24Bit8Channels(benchmark::State& state) {
  // Fetched before the loop, so making the file is not timed.
  const std::string& path = Wav24File();
  for (auto _ : state) {
    CKVRMeasurement m;
    ReadWav(path, m);
    benchmark::DoNotOptimize(m.Channels[7].GetLastValue());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(fs::file_size(path)));
}
BENCHMARK(BM_WavRead24Bit8Channels)->Unit(benchmark::kMillisecond);

void BM_WavWrite16BitStereo(benchmark::State& state) {
  CKVRMeasurement m;
  // The source is read once, outside the timing; only opening, writing and closing the output is
  // measured.
  ReadWav(Wav24File(), m);
  const std::string out = (BenchDir() / "out16.wav").string();
  for (auto _ : state) {
    CKVRWavFile file;
    if (file.OpenForWrite(out.c_str()) != 0 || file.Write(m) != 0 || file.Close() != 0) std::abort();
  }
  // The size is taken after the loop, when the output exists. It is the written file's size, not
  // that of the 24-bit source.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(fs::file_size(out)));
}
BENCHMARK(BM_WavWrite16BitStereo)->Unit(benchmark::kMillisecond);

void FillMat(CKVRMeasurement& m) {
  for (uint32_t k = 0; k < kMatChannels; ++k) {
    CKVRChannel& ch = m.Channels[m.Channels.AddChannel()];
    ch.Name = "channel ";
    ch.Name << static_cast<int32_t>(k);
    ch.Interval = 0.001;
    // Room for all samples is asked for before the million appends.
    ch.SetCapacity(kMatSamples);
    for (uint32_t i = 0; i < kMatSamples; ++i) ch.AppendValue(std::sin(i * 0.001 + k));
  }
}

// Made at the first call like the WAV input, but through the MAT writer itself, so a failing
// writer also stops the read benchmark.
const std::string& MatFile() {
  static const std::string path = [] {
    const std::string p = (BenchDir() / "in.mat").string();
    CKVRMeasurement m;
    FillMat(m);
    CKVRMatFile file;
    if (file.OpenForWrite(p.c_str()) != 0 || file.Write(m) != 0 || file.Close() != 0) std::abort();
    return p;
  }();
  return path;
}

void BM_MatWrite8x1e6(benchmark::State& state) {
  CKVRMeasurement m;
  FillMat(m);
  const std::string out = (BenchDir() / "out.mat").string();
  for (auto _ : state) {
    CKVRMatFile file;
    if (file.OpenForWrite(out.c_str()) != 0 || file.Write(m) != 0 || file.Close() != 0) std::abort();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(fs::file_size(out)));
}
BENCHMARK(BM_MatWrite8x1e6)->Unit(benchmark::kMillisecond);

void BM_MatRead8x1e6(benchmark::State& state) {
  const std::string& path = MatFile();
  for (auto _ : state) {
    CKVRMeasurement m;
    CKVRMatFile file;
    if (file.OpenForRead(path.c_str()) != 0 || file.Read(m) != 0) std::abort();
    // Using a value of the last channel keeps the result of the read alive for the compiler.
    benchmark::DoNotOptimize(m.Channels[kMatChannels - 1].GetLastValue());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(fs::file_size(path)));
}
BENCHMARK(BM_MatRead8x1e6)->Unit(benchmark::kMillisecond);

// One conversion as the converter does it: read by name, write by id.
void Convert(const std::string& from, const std::string& to, KVRFormatId id) {
  // The measurement carries the data between two separate handles; the input is closed before the
  // output is opened.
  CKVRMeasurement m;
  CKVRDataFile in;
  if (in.OpenForRead(from.c_str()) != 0 || in.Read(m, nullptr, nullptr) != 0) std::abort();
  in.Close();
  CKVRDataFile out;
  if (out.OpenForWrite(to.c_str(), id) != 0 || out.Write(m, nullptr) != 0 || out.Close() != 0) std::abort();
}

// The source comes as a function and is called before the loop, so an input that does not exist
// yet is made outside the timing. The given sample count is per conversion.
void BM_Convert(benchmark::State& state, const std::string& (*source)(), const char* target, KVRFormatId id,
                int64_t samples) {
  const std::string& from = source();
  const std::string to = (BenchDir() / target).string();
  for (auto _ : state) Convert(from, to, id);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * samples);
}
// The count is widened to 64 bits before multiplying: 2,880,000 * 8 = 23,040,000 samples.
BENCHMARK_CAPTURE(BM_Convert, WavToMat, Wav24File, "conv.mat", KVR_FORMAT_MATLAB,
                  int64_t{kWavFrames} * kWavChannels)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Convert, MatToWav, MatFile, "conv.wav", KVR_FORMAT_WAV,
                  int64_t{kMatChannels} * kMatSamples)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Convert, WavToOxd, Wav24File, "conv.oxd", KVR_FORMAT_OXD,
                  int64_t{kWavFrames} * kWavChannels)
    ->Unit(benchmark::kMillisecond);

}  // namespace
