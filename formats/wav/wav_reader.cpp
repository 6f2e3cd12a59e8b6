#include "formats/wav/wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "formats/wav/pcm_samples.h"
#include "foundation/byte_order.h"
#include "foundation/numeric.h"
#include "foundation/status.h"
#include "model/measurement.h"

namespace {

constexpr uint32_t kHeaderSize = 44;
constexpr size_t kBlockBytes = 1u << 20;  // bytes of frames decoded at a time
constexpr uint32_t kWriteFrames = 65536;  // frames encoded at a time
// Channels made even when the data hold no sample for them; beyond these a
// channel count is believed only as far as the data can fill the channels.
constexpr uint64_t kChannelsWithoutData = 64;

bool IsId(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// Appends n samples decoded by the kernel; the channel was reserved for them.
void AppendDecoded(CKVRChannel& channel, pcm::DecodeKernel kernel, const uint8_t* src, size_t stride,
                   uint32_t n) {
  if (n == 0) return;
  const uint64_t need = static_cast<uint64_t>(channel.Length) + n;
  if (need > channel.Capacity) channel.SetCapacity(static_cast<uint32_t>(need));
  kernel(src, stride, n, channel.ValueData() + channel.Length);
  channel.Length += n;
}

// Encodes frames [first, first + count) of one written channel at a stride of
// `stride` bytes; the channel is indexed like the first one, so a shorter
// channel repeats its last value and an empty one writes 0.
void EncodeChannel(const CKVRChannel& channel, uint32_t first, uint32_t count, uint8_t* dst, size_t stride) {
  const uint32_t length = channel.Length;
  const double* values = channel.ValueData();
  const uint8_t* flags = channel.FlagData();
  if (length == 0 || !values) {
    for (uint32_t i = 0; i < count; ++i, dst += stride) pcm::StoreS16(dst, 0);
    return;
  }
  for (uint32_t i = 0; i < count; ++i, dst += stride) {
    const uint32_t k = std::min(first + i, length - 1);
    pcm::StoreS16(dst, flags && flags[k] ? 0 : pcm::ToS16(values[k]));
  }
}

}  // namespace

uint32_t CKVRWavFile::SampleRateOfStep(double step) {
  if (!(step > 0.0) || !std::isfinite(step)) return 0;
  // Rounded, not cut: 1 / (1 / r) is not always exactly r.
  return static_cast<uint32_t>(RoundToInt(1.0 / step));
}

int CKVRWavFile::OpenForRead(const CKVRString& path) {
  const int result = Open(path, kRead);
  if (result != 0) return result;
  uint8_t head[12];
  if (ReadBytes(head, 12) != 12 || !IsId(head, "RIFF") || !IsId(head + 8, "WAVE")) {
    Close();
    return KVR_ERR_NOT_WAV;
  }
  return 0;
}

int CKVRWavFile::OpenForWrite(const CKVRString& path) { return Open(path, kWrite); }

int CKVRWavFile::Read(CKVRMeasurement& measurement) {
  measurement.Reset(false);
  const int result = ReadChannels(measurement.Channels);
  if (result != 0) return result;
  measurement.Path = GetPath();
  return 0;
}

int CKVRWavFile::Write(CKVRMeasurement& measurement) { return WriteChannels(measurement.Channels); }

int CKVRWavFile::ReadChannels(CKVRChannelList& list) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  const int64_t fileSize = GetSize();
  if (fileSize < 0) return KVR_ERR_FILE_IO;
  uint32_t channels = 0;
  uint32_t bits = 0;
  uint32_t rate = 0;
  std::vector<uint8_t> block;
  uint8_t head[8];
  // A chunk id without its size ends the walk as a missing id does.
  while (ReadBytes(head, 8) == 8) {
    const uint32_t size = LoadLE<uint32_t>(head + 4);
    const int64_t at = Tell();
    if (at < 0) return KVR_ERR_FILE_IO;
    const uint64_t left = BytesLeft();
    uint64_t consumed = 0;  // bytes of the chunk read here
    if (IsId(head, "fmt ")) {
      if (size < 16) return KVR_ERR_WAV_ENCODING;
      if (size > left) return KVR_ERR_NOT_WAV;
      uint8_t f[16];
      if (ReadBytes(f, 16) != 16) return KVR_ERR_NOT_WAV;
      if (LoadLE<uint16_t>(f) != 1) return KVR_ERR_WAV_ENCODING;
      channels = LoadLE<uint16_t>(f + 2);
      rate = LoadLE<uint32_t>(f + 4);
      bits = LoadLE<uint16_t>(f + 14);
      consumed = 16;
    } else if (IsId(head, "data")) {
      const pcm::DecodeKernel kernel = pcm::KernelOfBits(static_cast<int>(bits));
      if (!kernel || channels < 1) return KVR_ERR_WAV_ENCODING;
      const uint32_t width = bits / 8;
      // A data chunk cut short by the end of the file gives what is there.
      const uint64_t samples = std::min<uint64_t>(size, left) / width;
      const uint64_t frames = samples / channels;
      const uint32_t partial = static_cast<uint32_t>(samples % channels);
      const CKVRTimeStamp start = GetWriteTime();
      // A tiny file may declare 65535 channels: those that can get no sample
      // are not made, so the channels never outgrow the bytes.
      const uint32_t made =
          static_cast<uint32_t>(std::min<uint64_t>(channels, std::max(samples, kChannelsWithoutData)));
      list.Clear();
      for (uint32_t k = 0; k < made; ++k) {
        CKVRChannel& channel = list[list.AddChannel()];
        if (channels == 1) {
          channel.Name = "Mono";
        } else if (channels == 2) {
          channel.Name = k == 0 ? "Left" : "Right";
        }
        channel.Interval = rate ? 1.0 / rate : 0.0;
        channel.XOffset = 0.0;
        channel.StartTime = start;
        const uint64_t n = frames + (k < partial ? 1 : 0);
        if (n) channel.SetCapacity(static_cast<uint32_t>(n));
      }
      const size_t frameBytes = static_cast<size_t>(channels) * width;
      const size_t blockFrames = std::max<size_t>(1, kBlockBytes / frameBytes);
      block.resize(blockFrames * frameBytes);
      uint64_t todo = samples * width;
      while (todo > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(todo, block.size()));
        const size_t got = ReadBytes(block.data(), want);
        const size_t whole = got / width;
        const uint32_t blockFull = static_cast<uint32_t>(whole / channels);
        const uint32_t rest = static_cast<uint32_t>(whole % channels);
        for (uint32_t k = 0; k < made; ++k)
          AppendDecoded(list[k], kernel, block.data() + k * width, frameBytes,
                        blockFull + (k < rest ? 1 : 0));
        consumed += got;
        todo -= got;
        if (got < want) break;
      }
      if (size > left) break;  // the data ran to the end of the file
    }
    // The rest of the chunk and its pad byte are passed; a pad byte missing
    // at the end of the file (as some writers leave it) is no fault.
    if (size > left) return KVR_ERR_NOT_WAV;
    uint64_t next = static_cast<uint64_t>(at) + size;
    if ((size & 1) && left > size) ++next;
    // A failed seek leaves the position behind; the next id read still moves on.
    if (consumed != size || next != static_cast<uint64_t>(at) + size) Seek(static_cast<int64_t>(next), 0);
  }
  list.MakeUniqueNames();
  return 0;
}

int CKVRWavFile::WriteChannels(CKVRChannelList& list) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  const uint32_t count = list.GetCount();
  if (count == 0) return 0;
  const uint32_t c = count == 1 ? 1 : 2;
  const CKVRChannel& first = list[0];
  const uint32_t frames = first.Length;
  const uint64_t dataBytes = static_cast<uint64_t>(frames) * c * 2;
  if (dataBytes + 36 > UINT32_MAX) return KVR_ERR_FORMAT_ID;
  const uint32_t rate = SampleRateOfStep(first.GetSampleStep());
  const uint64_t byteRate = std::min<uint64_t>(static_cast<uint64_t>(rate) * c * 2, UINT32_MAX);

  uint8_t h[kHeaderSize];
  std::memcpy(h, "RIFF", 4);
  StoreLE<uint32_t>(h + 4, static_cast<uint32_t>(dataBytes + 36));
  std::memcpy(h + 8, "WAVEfmt ", 8);
  StoreLE<uint32_t>(h + 16, 16);
  StoreLE<uint16_t>(h + 20, 1);
  StoreLE<uint16_t>(h + 22, static_cast<uint16_t>(c));
  StoreLE<uint32_t>(h + 24, rate);
  StoreLE<uint32_t>(h + 28, static_cast<uint32_t>(byteRate));
  StoreLE<uint16_t>(h + 32, static_cast<uint16_t>(c * 2));
  StoreLE<uint16_t>(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  StoreLE<uint32_t>(h + 40, static_cast<uint32_t>(dataBytes));
  WriteBytes(h, kHeaderSize);

  const size_t frameBytes = c * 2;
  std::vector<uint8_t> block(static_cast<size_t>(std::min(frames, kWriteFrames)) * frameBytes);
  for (uint32_t done = 0; done < frames && !HasWriteError();) {
    const uint32_t n = std::min(frames - done, kWriteFrames);
    for (uint32_t k = 0; k < c; ++k) EncodeChannel(list[k], done, n, block.data() + 2 * k, frameBytes);
    WriteBytes(block.data(), n * frameBytes);
    done += n;
  }
  return HasWriteError() ? KVR_ERR_FILE_IO : 0;
}
