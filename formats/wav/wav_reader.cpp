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

constexpr size_t kBlockBytes = 1u << 20;  // bytes of frames decoded at a time
// Channels made even when the data hold no sample for them; beyond these a
// channel count is believed only as far as the data can fill the channels.
constexpr uint64_t kChannelsWithoutData = 64;

bool IsId(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

}  // namespace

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

int CKVRWavFile::Read(CKVRMeasurement& measurement) {
  measurement.Reset(false);
  const int result = ReadChannels(measurement.Channels);
  if (result != 0) return result;
  measurement.Path = GetPath();
  return 0;
}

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
      const sample_decoder::Decoder decoder = pcm::DecoderOfBits(static_cast<int>(bits));
      if (!decoder.kernel || channels < 1) return KVR_ERR_WAV_ENCODING;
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
          list[k].AppendDecoded(decoder, block.data() + k * width, frameBytes,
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
