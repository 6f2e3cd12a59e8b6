/*
 * Writes a channel list as a 44-byte header followed by interleaved 16-bit frames. The first
 * channel sets the frame count and the sample rate, and a second one is fitted to it. Samples are
 * encoded channel by channel into a block of frames, which is then written whole. Write failures
 * are not checked call by call: the file keeps them, and they end the loop and decide the result.
 */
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
constexpr uint32_t kWriteFrames = 65536;  // frames encoded at a time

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
    // The early return for an empty channel keeps length - 1 from wrapping. With two values,
    // frames 0 to 3 read 0, 1, 1, 1.
    const uint32_t k = std::min(first + i, length - 1);
    pcm::StoreS16(dst, flags && flags[k] ? 0 : pcm::ToS16(values[k]));
  }
}

}  // namespace

uint32_t CKVRWavFile::SampleRateOfStep(double step) {
  // Written as a negation so that NaN is refused too.
  if (!(step > 0.0) || !std::isfinite(step)) return 0;
  // Rounded, not cut: 1 / (1 / r) is not always exactly r.
  return static_cast<uint32_t>(RoundToInt(1.0 / step));
}

int CKVRWavFile::OpenForWrite(const CKVRString& path) { return Open(path, kWrite); }

int CKVRWavFile::Write(CKVRMeasurement& measurement) { return WriteChannels(measurement.Channels); }

int CKVRWavFile::WriteChannels(CKVRChannelList& list) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  const uint32_t count = list.GetCount();
  if (count == 0) return 0;
  const uint32_t c = count == 1 ? 1 : 2;
  const CKVRChannel& first = list[0];
  const uint32_t frames = first.Length;
  const uint64_t dataBytes = static_cast<uint64_t>(frames) * c * 2;
  // Checked before the first write, so a refused list leaves no partial file. Stereo fits up to
  // 1073741814 frames: 4294967256 + 36 is still within 32 bits.
  if (dataBytes + 36 > UINT32_MAX) return KVR_ERR_FORMAT_ID;
  const uint32_t rate = SampleRateOfStep(first.GetSampleStep());
  // A tiny step can give the rate 2147483647, and four times that passes 32 bits, so the field
  // saturates.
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
    // Channel k starts 2 * k bytes into the block and advances by whole frames, which interleaves
    // the channels.
    for (uint32_t k = 0; k < c; ++k) EncodeChannel(list[k], done, n, block.data() + 2 * k, frameBytes);
    WriteBytes(block.data(), n * frameBytes);
    done += n;
  }
  return HasWriteError() ? KVR_ERR_FILE_IO : 0;
}
