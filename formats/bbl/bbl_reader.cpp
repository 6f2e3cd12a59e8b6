/*
 * Loads a whole BBL file into memory, checks it against its own sizes and digest, and turns its
 * rows into channels. Read empties the measurement and hands its channel list to ReadChannels,
 * which adds the channels in the order of their stored index. The first channel takes the time
 * column and settles whether x is kept as a step or value by value; the others copy that choice.
 */
#include "formats/bbl/bbl_file.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/bbl/bbl_layout.h"
#include "foundation/byte_order.h"
#include "foundation/md5.h"
#include "foundation/membuffer.h"
#include "foundation/status.h"
#include "foundation/timestamp.h"
#include "model/measurement.h"

namespace {

using namespace bbl;

// A text field ends at its first zero byte.
CKVRString LoadText(const uint8_t* p, int width) {
  // A field without a zero byte is taken at full width, so 16 name bytes give 16 characters.
  int n = 0;
  while (n < width && p[n] != 0) ++n;
  CKVRString s;
  s.Assign(reinterpret_cast<const char*>(p), n);
  return s;
}

}  // namespace

int CKVRBblFile::Read(CKVRMeasurement& measurement) {
  measurement.Reset(false);
  const int result = ReadChannels(measurement.Channels);
  measurement.Path = GetPath();
  return result;
}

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
  // Held in 64 bits so that adding the digest size cannot wrap.
  const uint64_t n = LoadLE<uint32_t>(data + 23);
  if (n + kDigestSize != size) return KVR_ERR_DATA_DAMAGED;
  const CKVRString stored = LoadText(data + n, kDigestSize);
  if (stored.GetLength() != static_cast<int>(kDigestSize) ||
      !(stored == Digest(data, static_cast<uint32_t>(n))))
    return KVR_ERR_DATA_DAMAGED;
  // Two channels need 63 + 2 * 27 = 117 here. With dataOffset <= n, the channel header reads below
  // stay inside the buffer.
  if (dataOffset != kHeaderSize + static_cast<uint64_t>(kChannelHeaderSize) * channelCount || dataOffset > n)
    return KVR_ERR_DATA_DAMAGED;
  const uint64_t rowSize = 8 + 4ull * channelCount;
  // Bytes at the end that do not fill a whole row are left out by the division.
  const uint64_t rowCount = (n - dataOffset) / rowSize;

  // Maps a stored index to the position of its header: stored indexes 2, 0, 1 give {1, 2, 0}. The
  // range and duplicate checks make the map complete, so no -1 is left when it is used.
  std::vector<int> slotOfIndex(channelCount, -1);
  for (uint32_t k = 0; k < channelCount; ++k) {
    const uint16_t index = LoadLE<uint16_t>(data + kHeaderSize + static_cast<size_t>(k) * kChannelHeaderSize);
    if (index >= channelCount || slotOfIndex[index] >= 0) return KVR_ERR_DATA_DAMAGED;
    slotOfIndex[index] = static_cast<int>(k);
  }

  CKVRTimeStamp start = Epoch1904();
  start.AddSeconds(startSeconds);
  // The list may already hold channels; the new ones are addressed from here on.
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
  // Without channels there is no list[first] to lead the rows.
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
    // Row times count from 1904; less the start they become x values relative to StartTime.
    lead.AppendXY(LoadLE<double>(row) - startSeconds, LoadLE<float>(row + 8));
  }
  lead.ConvertToEquidistant(false, false);
  const bool equidistant = lead.XMode == KVR_XMODE_EQUIDISTANT;
  // The header's interval replaces the step that the conversion left.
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
