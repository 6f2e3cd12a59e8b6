#include "formats/bbl/bbl_file.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/byte_order.h"
#include "foundation/md5.h"
#include "foundation/membuffer.h"
#include "foundation/status.h"
#include "foundation/timestamp.h"
#include "model/measurement.h"

namespace {

constexpr uint32_t kHeaderSize = 63;
constexpr uint32_t kChannelHeaderSize = 27;
constexpr uint32_t kDigestSize = 32;
constexpr uint8_t kVersion = 2;
constexpr int kNameWidth = 16;
constexpr int kUnitWidth = 8;
constexpr char kTextField[] = "123456789012345678901234567890";  // + two zero bytes

// 1904-01-01 00:00:00, the origin of every time in the file.
CKVRTimeStamp Epoch1904() {
  CKVRTimeStamp epoch;
  epoch.SetDayNumber(1462.0);
  return epoch;
}

double SecondsSince1904(const CKVRTimeStamp& t) { return t.Difference(Epoch1904()).GetTotalSeconds(); }

// A text field ends at its first zero byte.
CKVRString LoadText(const uint8_t* p, int width) {
  int n = 0;
  while (n < width && p[n] != 0) ++n;
  CKVRString s;
  s.Assign(reinterpret_cast<const char*>(p), n);
  return s;
}

// Cut to the width or filled with zero bytes.
void StoreText(uint8_t* p, const CKVRString& s, int width) {
  const int n = s.GetLength() < width ? s.GetLength() : width;
  std::memcpy(p, s.CStr(), static_cast<size_t>(n));
  std::memset(p + n, 0, static_cast<size_t>(width - n));
}

CKVRString Digest(const uint8_t* data, uint32_t n) {
  CKVRTools::CKVRMD5Checksum md5;
  md5.Update(reinterpret_cast<const char*>(data), n);
  CKVRString hex;
  md5.Final(hex);
  return hex;
}

}  // namespace

int CKVRBblFile::Read(CKVRMeasurement& measurement) {
  measurement.Reset(false);
  const int result = ReadChannels(measurement.Channels);
  measurement.Path = GetPath();
  return result;
}

int CKVRBblFile::Write(CKVRMeasurement& measurement) { return WriteChannels(measurement.Channels); }

int CKVRBblFile::ReadChannels(CKVRChannelList& list) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  CKVRMemBuffer buffer;
  Seek(0, 0);
  if (ReadAll(buffer, 0) != 0) return KVR_ERR_FILE_IO;
  const uint8_t* data = buffer.GetData();
  const uint64_t size = buffer.GetSize();

  // The header must hold together before anything is allocated: the digest
  // directly after N, the channel headers directly after the header, and the
  // rows between them.
  if (size < kHeaderSize + kDigestSize) return KVR_ERR_DATA_DAMAGED;
  const uint32_t dataOffset = LoadLE<uint32_t>(data);
  const double startSeconds = LoadLE<double>(data + 5);
  const double interval = LoadLE<double>(data + 13);
  const uint32_t channelCount = LoadLE<uint16_t>(data + 21);
  const uint64_t n = LoadLE<uint32_t>(data + 23);
  if (n + kDigestSize != size) return KVR_ERR_DATA_DAMAGED;
  const CKVRString stored = LoadText(data + n, kDigestSize);
  if (stored.GetLength() != static_cast<int>(kDigestSize) ||
      !(stored == Digest(data, static_cast<uint32_t>(n))))
    return KVR_ERR_DATA_DAMAGED;
  if (dataOffset != kHeaderSize + static_cast<uint64_t>(kChannelHeaderSize) * channelCount || dataOffset > n)
    return KVR_ERR_DATA_DAMAGED;
  const uint64_t rowSize = 8 + 4ull * channelCount;
  const uint64_t rowCount = (n - dataOffset) / rowSize;

  std::vector<int> slotOfIndex(channelCount, -1);
  for (uint32_t k = 0; k < channelCount; ++k) {
    const uint16_t index = LoadLE<uint16_t>(data + kHeaderSize + static_cast<size_t>(k) * kChannelHeaderSize);
    if (index >= channelCount || slotOfIndex[index] >= 0) return KVR_ERR_DATA_DAMAGED;
    slotOfIndex[index] = static_cast<int>(k);
  }

  CKVRTimeStamp start = Epoch1904();
  start.AddSeconds(startSeconds);
  const uint32_t first = list.GetCount();
  for (uint32_t j = 0; j < channelCount; ++j) {
    CKVRChannel& channel = list[list.AddChannel()];
    const uint8_t* header = data + kHeaderSize + static_cast<size_t>(slotOfIndex[j]) * kChannelHeaderSize;
    channel.Name = LoadText(header + 2, kNameWidth);
    channel.Unit = LoadText(header + 2 + kNameWidth, kUnitWidth);
    channel.Group = LoadText(header + 2 + kNameWidth + kUnitWidth, 1);
    channel.XUnit = "s";
    channel.Interval = interval;
    channel.XOffset = 0.0;
    channel.StartTime = start;
  }
  if (channelCount == 0) return 0;
  const uint32_t rowsToRead = static_cast<uint32_t>(rowCount);

  // The time column is shared: the first channel takes it and decides the
  // storage form, the others follow it without a second look at the times.
  const uint8_t* rows = data + dataOffset;
  CKVRChannel& lead = list[first];
  lead.SetXMode(KVR_XMODE_EXPLICIT);
  lead.Reserve(rowsToRead);
  for (uint64_t r = 0; r < rowCount; ++r) {
    const uint8_t* row = rows + r * rowSize;
    lead.AppendXY(LoadLE<double>(row) - startSeconds, LoadLE<float>(row + 8));
  }
  lead.ConvertToEquidistant(false, false);
  const bool equidistant = lead.XMode == KVR_XMODE_EQUIDISTANT;
  if (equidistant) lead.Interval = interval;
  for (uint32_t j = 1; j < channelCount; ++j) {
    CKVRChannel& channel = list[first + j];
    if (!equidistant) channel.SetXMode(KVR_XMODE_EXPLICIT);
    channel.Reserve(rowsToRead);
    if (equidistant) {
      channel.Interval = interval;
      channel.XOffset = lead.XOffset;
      for (uint64_t r = 0; r < rowCount; ++r)
        channel.AppendValue(LoadLE<float>(rows + r * rowSize + 8 + 4 * j));
    } else {
      for (uint64_t r = 0; r < rowCount; ++r)
        channel.AppendXY(lead.GetX(static_cast<uint32_t>(r)), LoadLE<float>(rows + r * rowSize + 8 + 4 * j));
    }
  }
  list.MakeUniqueNames();
  return 0;
}

int CKVRBblFile::WriteChannels(CKVRChannelList& list) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  const uint32_t channelCount = list.GetCount();
  if (channelCount == 0) return 0;
  if (channelCount > 0xFFFF) return KVR_ERR_FORMAT_ID;
  for (uint32_t j = 0; j < channelCount; ++j) {
    if (list[j].XMode != KVR_XMODE_EXPLICIT) continue;
    const int result = list[j].ConvertToEquidistant(true, false);
    if (result != 0) return result;
  }
  const CKVRChannel& lead = list[0];
  // Descending x values or a matrix cannot be put on the shared time axis.
  if (lead.XMode != KVR_XMODE_EQUIDISTANT) return KVR_ERR_FORMAT_ID;

  const uint64_t rowCount = lead.Length;
  const uint64_t dataOffset = kHeaderSize + static_cast<uint64_t>(kChannelHeaderSize) * channelCount;
  const uint64_t rowSize = 8 + 4ull * channelCount;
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
        const uint32_t i = r < length ? static_cast<uint32_t>(r) : length - 1;
        v = flags && flags[i] ? 0.0 : values[i];
      }
      StoreLE<float>(cell, static_cast<float>(v));
    }
  }

  const CKVRString digest = Digest(p, static_cast<uint32_t>(n));
  std::memcpy(p + n, digest.CStr(), kDigestSize);

  return WriteBytes(bytes.data(), bytes.size()) == bytes.size() ? 0 : KVR_ERR_FILE_IO;
}
