/*
 * Builds the complete BBL file in one memory block and writes it with a single call. WriteChannels
 * first turns explicit channels equidistant in the caller's own list, then takes step, start and
 * row count from the first channel. Header, channel headers, time column and values are filled in
 * before the digest, which covers them all.
 */
#include "formats/bbl/bbl_file.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/bbl/bbl_layout.h"
#include "foundation/byte_order.h"
#include "foundation/membuffer.h"
#include "foundation/status.h"
#include "model/measurement.h"

namespace {

using namespace bbl;

constexpr uint8_t kVersion = 2;
// 30 characters and two zero bytes fill the 32-byte field at offset 31, which ends the 63-byte
// header.
constexpr char kTextField[] = "123456789012345678901234567890";  // + two zero bytes

double SecondsSince1904(const CKVRTimeStamp& t) { return t.Difference(Epoch1904()).GetTotalSeconds(); }

// Cut to the width or filled with zero bytes.
void StoreText(uint8_t* p, const CKVRString& s, int width) {
  // Text that fills the width gets no zero byte at its end; LoadText in the reader stops at the
  // width.
  const int n = s.GetLength() < width ? s.GetLength() : width;
  std::memcpy(p, s.CStr(), static_cast<size_t>(n));
  std::memset(p + n, 0, static_cast<size_t>(width - n));
}

}  // namespace

int CKVRBblFile::Write(CKVRMeasurement& measurement) { return WriteChannels(measurement.Channels); }

int CKVRBblFile::WriteChannels(CKVRChannelList& list) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  const uint32_t channelCount = list.GetCount();
  // An empty list counts as success and leaves the file without a byte.
  if (channelCount == 0) return 0;
  // The count is stored in 16 bits.
  if (channelCount > 0xFFFF) return KVR_ERR_FORMAT_ID;
  for (uint32_t j = 0; j < channelCount; ++j) {
    if (list[j].XMode != KVR_XMODE_EXPLICIT) continue;
    const int result = list[j].ConvertToEquidistant(true, false);
    // Channels converted before the failing one stay converted.
    if (result != 0) return result;
  }
  const CKVRChannel& lead = list[0];
  // Descending x values or a matrix cannot be put on the shared time axis.
  if (lead.XMode != KVR_XMODE_EQUIDISTANT) return KVR_ERR_FORMAT_ID;

  const uint64_t rowCount = lead.Length;
  const uint64_t dataOffset = kHeaderSize + static_cast<uint64_t>(kChannelHeaderSize) * channelCount;
  const uint64_t rowSize = 8 + 4ull * channelCount;
  // Two channels with 10 rows: 63 + 54 = 117, plus 10 * 16 gives n = 277 and a file of 309 bytes.
  const uint64_t n = dataOffset + rowCount * rowSize;
  if (n + kDigestSize > CKVRMemBuffer::kMaxSize) return KVR_ERR_FORMAT_ID;

  std::vector<uint8_t> bytes(static_cast<size_t>(n + kDigestSize));
  uint8_t* p = bytes.data();
  const double interval = lead.GetSampleStep();
  const double startSeconds = SecondsSince1904(lead.GetStartTime());
  StoreLE<uint32_t>(p, static_cast<uint32_t>(dataOffset));
  p[4] = kVersion;
  StoreLE<double>(p + 5, startSeconds);
  StoreLE<double>(p + 13, interval);
  StoreLE<uint16_t>(p + 21, static_cast<uint16_t>(channelCount));
  // The reader demands that n plus the 32 digest bytes is exactly the file size.
  StoreLE<uint32_t>(p + 23, static_cast<uint32_t>(n));
  StoreLE<uint32_t>(p + 27, 0);
  StoreText(p + 31, kTextField, 32);

  for (uint32_t j = 0; j < channelCount; ++j) {
    uint8_t* header = p + kHeaderSize + static_cast<size_t>(j) * kChannelHeaderSize;
    StoreLE<uint16_t>(header, static_cast<uint16_t>(j));
    StoreText(header + 2, list[j].Name, kNameWidth);
    StoreText(header + 2 + kNameWidth, list[j].Unit, kUnitWidth);
    StoreText(header + 2 + kNameWidth + kUnitWidth, list[j].Group, 1);
  }

  uint8_t* rows = p + dataOffset;
  // The rows carry the first channel's x offset, so that its samples keep
  // their times when they are read back against the header's start.
  const double firstRow = startSeconds + lead.XOffset;
  // Each time is multiplied out, not summed up, so rounding errors do not grow with the row
  // number.
  for (uint64_t r = 0; r < rowCount; ++r)
    StoreLE<double>(rows + r * rowSize, firstRow + static_cast<double>(r) * interval);
  // Channel by channel: a shorter channel repeats its last value, a longer
  // one is cut, a gap is stored as 0.
  for (uint32_t j = 0; j < channelCount; ++j) {
    const CKVRChannel& channel = list[j];
    const double* values = channel.ValueData();
    const uint8_t* flags = channel.FlagData();
    const uint32_t length = channel.Length;
    uint8_t* cell = rows + 8 + 4ull * j;
    for (uint64_t r = 0; r < rowCount; ++r, cell += rowSize) {
      double v = 0.0;
      if (length > 0) {
        // With 3 values and 5 rows the indexes are 0, 1, 2, 2, 2. An empty channel skips this and
        // stores 0, as length - 1 would wrap.
        const uint32_t i = r < length ? static_cast<uint32_t>(r) : length - 1;
        v = flags && flags[i] ? 0.0 : values[i];
      }
      StoreLE<float>(cell, static_cast<float>(v));
    }
  }

  // Must come after the last change to the first n bytes, or the reader rejects the file.
  const CKVRString digest = Digest(p, static_cast<uint32_t>(n));
  std::memcpy(p + n, digest.CStr(), kDigestSize);

  return WriteBytes(bytes.data(), bytes.size()) == bytes.size() ? 0 : KVR_ERR_FILE_IO;
}
