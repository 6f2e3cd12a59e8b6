#include "formats/matlab/matlab_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "formats/matlab/matlab_layout.h"
#include "foundation/byte_order.h"
#include "foundation/sample_decoder.h"
#include "foundation/status.h"
#include "model/measurement.h"

namespace {

using namespace mat;

constexpr size_t kScanChunk = 256;

// Bytes per value of a numeric data type, 0 for the others.
uint32_t WidthOfType(uint32_t type) {
  switch (type) {
    case kMiInt8:
    case kMiUInt8: return 1;
    case kMiInt16:
    case kMiUInt16: return 2;
    case kMiInt32:
    case kMiUInt32:
    case kMiSingle: return 4;
    case kMiDouble:
    case kMiInt64:
    case kMiUInt64: return 8;
    default: return 0;
  }
}

// The item a numeric data type stores.
bool ItemOfType(uint32_t type, sample_decoder::ItemType& item) {
  using sample_decoder::ItemType;
  switch (type) {
    case kMiInt8: item = ItemType::kInt8; return true;
    case kMiUInt8: item = ItemType::kUInt8; return true;
    case kMiInt16: item = ItemType::kInt16; return true;
    case kMiUInt16: item = ItemType::kUInt16; return true;
    case kMiInt32: item = ItemType::kInt32; return true;
    case kMiUInt32: item = ItemType::kUInt32; return true;
    case kMiSingle: item = ItemType::kFloat; return true;
    case kMiDouble: item = ItemType::kDouble; return true;
    case kMiInt64: item = ItemType::kInt64; return true;
    case kMiUInt64: item = ItemType::kUInt64; return true;
    default: return false;
  }
}

// The stored values decoded by their data type, as the writing tools mean
// them, in the file's byte order.
int AppendByType(CKVRFile& file, CKVRChannel& channel, uint32_t type, uint32_t n, bool big) {
  sample_decoder::ItemType item;
  if (!ItemOfType(type, item)) return KVR_ERR_MATLAB_CONTENT;
  const auto order = big ? sample_decoder::ByteOrder::kBig : sample_decoder::ByteOrder::kLittle;
  return channel.AppendItems(file, n,
                             sample_decoder::MakeDecoder(item, order, sample_decoder::Scaling::kNone));
}

bool HasNaN(const CKVRChannel& channel) {
  const double* v = channel.ValueData();
  for (uint32_t i = 0; i < channel.Length; ++i)
    if (std::isnan(v[i])) return true;
  return false;
}

CKVRString ShortName(const CKVRString& name) {
  const int sep = name.FindChar(kFieldSeparator);
  return sep < 0 ? name : name.Left(sep);
}

// The part behind the first separator: the parent's name ("" at the top).
CKVRString ParentPart(const CKVRString& name) {
  const int sep = name.FindChar(kFieldSeparator);
  return sep < 0 ? CKVRString() : name.Mid(sep + 1);
}

short ToShortNumber(std::string_view s) {
  int v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return static_cast<short>(std::clamp(v, -32768, 32767));
}

// "Created on: <weekday> <month> <day> <h>:<m>:<s> <year>"; an unknown month
// counts as 13.
bool ParseCreatedOn(std::string_view text, CKVRTimeStamp& date) {
  const size_t at = text.find("Created on: ");
  if (at == std::string_view::npos) return false;
  std::string_view rest = text.substr(at + 12);
  const auto next = [&rest](const char* stops) {
    const size_t begin = rest.find_first_not_of(' ');
    if (begin == std::string_view::npos) {
      rest = {};
      return std::string_view();
    }
    rest.remove_prefix(begin);
    const size_t end = std::min(rest.find_first_of(stops), rest.size());
    const std::string_view token = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    return token;
  };
  next(" ");  // weekday
  const std::string_view monthName = next(" ");
  short month = 13;
  for (short m = 0; m < 12; ++m)
    if (monthName == kMonths[m]) month = static_cast<short>(m + 1);
  const short day = ToShortNumber(next(" "));
  const short hour = ToShortNumber(next(":"));
  const short minute = ToShortNumber(next(":"));
  const short second = ToShortNumber(next(" "));
  const short year = ToShortNumber(next(" "));
  date.SetDateTime(year, month, day, hour, minute, second);
  return true;
}

}  // namespace

int CKVRMatFile::OpenForRead(const CKVRString& path) {
  const int result = Open(path, kRead);
  if (result != 0) return result;
  CKVRString ext = path.Right(3);
  ext.MakeLower();
  m_figure = ext == "fig";
  return ReadHeader();
}

int CKVRMatFile::Read(CKVRMeasurement& measurement) {
  measurement.Reset(false);
  const int result = ReadElements(measurement.Channels);
  if (result != 0) return result;
  measurement.Properties.Clear();
  measurement.Path = GetPath();
  return 0;
}

int CKVRMatFile::ReadHeader() {
  uint8_t head[128];
  if (ReadBytes(head, kHeaderTextSize) != kHeaderTextSize) return KVR_ERR_NOT_MATLAB;
  m_headerText.Assign(reinterpret_cast<const char*>(head), kHeaderTextSize);
  if (std::memcmp(head, "MATLAB", 6) != 0) return KVR_ERR_NOT_MATLAB;
  m_date = GetWriteTime();
  ParseCreatedOn(std::string_view(reinterpret_cast<const char*>(head), kHeaderTextSize), m_date);
  if (ReadBytes(head + kHeaderTextSize, 12) != 12) return KVR_ERR_MATLAB_CONTENT;
  m_subsystemOffset.Assign(reinterpret_cast<const char*>(head + kHeaderTextSize), 8);
  if (head[126] == 'I' && head[127] == 'M') {
    m_swap = false;
  } else if (head[126] == 'M' && head[127] == 'I') {
    m_swap = true;
  } else {
    return KVR_ERR_MATLAB_CONTENT;
  }
  m_version = LoadInOrder<uint16_t>(head + 124, m_swap);
  return 0;
}

bool CKVRMatFile::IsSmallElement() {
  const int64_t at = Tell();
  uint8_t b[4];
  const bool read = at >= 0 && ReadBytes(b, 4) == 4;
  if (at >= 0) Seek(at, 0);
  // The byte count of the small form sits in the upper half of the first
  // 32-bit word; the long form has 0 there.
  return read && (LoadInOrder<uint32_t>(b, m_swap) >> 16) != 0;
}

bool CKVRMatFile::ReadTag(int64_t end, Tag& tag) {
  const int64_t at = Tell();
  uint8_t b[8];
  if (at < 0 || end - at < 8 || ReadBytes(b, 8) != 8) return false;
  // The small form has a non-zero byte count in the upper half of its first
  // 32-bit word and its data in the 4 bytes behind; the stream is then behind
  // that data.
  const uint32_t first = LoadInOrder<uint32_t>(b, m_swap);
  tag.small = (first >> 16) != 0;
  if (tag.small) {
    tag.type = first & 0xFFFF;
    tag.count = first >> 16;
    std::memcpy(tag.data, b + 4, 4);
    return tag.count <= 4;
  }
  tag.type = first;
  tag.count = LoadInOrder<uint32_t>(b + 4, m_swap);
  return tag.count <= static_cast<uint64_t>(end - at - 8);
}

void CKVRMatFile::SkipTo(int64_t target) {
  // Every seek of a buffered stream costs a system call; short steps forward
  // are read instead, and a stream already there is left alone.
  const int64_t at = Tell();
  if (at == target) return;
  uint8_t scratch[64];
  if (at >= 0 && target > at && target - at <= static_cast<int64_t>(sizeof scratch) &&
      ReadBytes(scratch, static_cast<size_t>(target - at)) == static_cast<size_t>(target - at))
    return;
  Seek(target, 0);
}

int CKVRMatFile::ReadElements(CKVRChannelList& list) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  list.Clear();
  m_xDataIndex = -1;
  const int64_t size = GetSize();
  if (size < 0) return KVR_ERR_FILE_IO;
  for (int64_t at = Tell(); at >= 0 && at < size; at = Tell()) {
    uint32_t type = 0;
    uint32_t count = 0;
    if (size - at < 8 || ReadInt32Swapped(&type, m_swap) != 1 || ReadInt32Swapped(&count, m_swap) != 1)
      return KVR_ERR_MATLAB_CONTENT;
    // Compressed elements (type 15) are not read.
    if (type != kMiMatrix || count > static_cast<uint64_t>(size - at - 8)) return KVR_ERR_MATLAB_CONTENT;
    m_channelCounter = 0;
    const int result = ReadMatrix(at + 8 + count, list, CKVRString(), 0);
    if (result != 0) return result;
  }
  list.MakeUniqueNames();
  return 0;
}

int CKVRMatFile::ReadMatrix(int64_t end, CKVRChannelList& list, const CKVRString& parentName, int depth) {
  if (depth > kMaxDepth) return KVR_ERR_MATLAB_CONTENT;
  const int64_t start = Tell();
  Tag tag;
  uint8_t flags[8];
  if (!ReadTag(end, tag) || tag.small || tag.count < 8 || ReadBytes(flags, 8) != 8)
    return KVR_ERR_MATLAB_CONTENT;
  // The class is the low byte of the first flags word.
  const uint8_t arrayClass = static_cast<uint8_t>(LoadInOrder<uint32_t>(flags, m_swap));
  if (tag.count != 8) SkipTo(start + 8 + static_cast<int64_t>(RoundUp8(tag.count)));

  uint32_t rows = 0;
  uint32_t columns = 0;
  if (!ReadTag(end, tag) || tag.count != 8 || ReadInt32Swapped(&rows, m_swap) != 1 ||
      ReadInt32Swapped(&columns, m_swap) != 1)
    return KVR_ERR_MATLAB_CONTENT;

  const int64_t nameAt = Tell();
  if (!ReadTag(end, tag) || tag.count > INT32_MAX) return KVR_ERR_MATLAB_CONTENT;
  CKVRString name;
  if (tag.small) {
    name.Assign(reinterpret_cast<const char*>(tag.data), static_cast<int>(tag.count));
  } else if (tag.count > 0) {
    ReadString(name, static_cast<int>(tag.count));
    if (name.GetLength() != static_cast<int>(tag.count)) return KVR_ERR_MATLAB_CONTENT;
    SkipTo(nameAt + 8 + static_cast<int64_t>(RoundUp8(tag.count)));
  }
  if (name.GetLength() == 0) name = parentName;

  int result;
  const uint64_t cells = static_cast<uint64_t>(rows) * columns;
  switch (arrayClass) {
    case kClassCell: result = ReadCells(end, cells, name, list, depth); break;
    case kClassStruct: result = ReadStruct(end, name, list, depth); break;
    case kClassObject: result = ReadObject(end, name, list, depth); break;
    case kClassChar:
    case kClassSparse: result = 0; break;
    default:
      result = arrayClass >= kClassDouble && arrayClass <= kClassLastNumeric
                   ? ReadNumeric(end, rows, columns, name, list)
                   : KVR_ERR_MATLAB_CONTENT;
  }
  SkipTo(end);
  return result;
}

int CKVRMatFile::ReadNumeric(int64_t end, uint32_t rows, uint32_t columns, const CKVRString& name,
                             CKVRChannelList& list) {
  const CKVRString shortName = ShortName(name);
  const bool isX = shortName == "XData";
  const bool isY = shortName == "YData";
  if (m_figure && !isX && !isY) return 0;
  // An empty matrix (also an all-gap channel of our own writer) is no channel.
  if (rows == 0 || columns == 0) return 0;
  Tag tag;
  if (!ReadTag(end, tag)) return KVR_ERR_MATLAB_CONTENT;
  const uint32_t width = WidthOfType(tag.type);
  const uint64_t values = static_cast<uint64_t>(rows) * columns;
  if (width == 0 || tag.count % width != 0 || tag.count / width != values) return KVR_ERR_MATLAB_CONTENT;
  if (tag.small) Seek(-4, 1);  // back to the data inside the tag

  // Stored column by column: one channel per column, a row vector is one.
  const bool rowVector = rows == 1;
  const uint32_t perChannel = rowVector ? columns : rows;
  const uint32_t channels = rowVector ? 1 : columns;
  const bool numbered = rows > 1 && columns > 1;
  for (uint32_t c = 0; c < channels; ++c) {
    CKVRChannel& channel = list[list.AddChannel()];
    ++m_channelCounter;
    channel.Name = shortName.GetLength() ? shortName : CKVRString("Channel");
    if (numbered) channel.Name << m_channelCounter;
    channel.Interval = 1.0;
    channel.XOffset = 0.0;
    channel.StartTime = m_date;
    channel.SetCapacity(perChannel);
    if (AppendByType(*this, channel, tag.type, perChannel, m_swap) != 0 || channel.Length != perChannel)
      return KVR_ERR_MATLAB_CONTENT;
    if ((tag.type == kMiDouble || tag.type == kMiSingle) && HasNaN(channel)) return KVR_ERR_MATLAB_CONTENT;
  }
  if (channels == 1 && isX) {
    m_xDataIndex = list.GetCount() - 1;
    m_xDataParent = ParentPart(name);
  } else if (channels == 1 && isY) {
    JoinXY(list, name);
  }
  return 0;
}

namespace {

// True when joining the XData channel x into the equidistant YData channel y
// and making the result equidistant again would leave y on an even grid:
// at least two samples, x ascending over all its values, and every step of
// the joined length within 0.1 % of the first; step is then the mean step.
bool EvenXSteps(const CKVRChannel& x, const CKVRChannel& y, double& step) {
  const uint32_t m = std::min(x.Length, y.Length);
  if (m < 2 || x.XMode == KVR_XMODE_EXPLICIT || y.XMode == KVR_XMODE_EXPLICIT || !x.IsValuesAscending())
    return false;
  const double* a = x.ValueData();
  const double s1 = a[1] - a[0];
  const double lo = 0.999 * s1, hi = 1.001 * s1;
  bool even = true;
  for (uint32_t i = 2; i < m; ++i) {
    const double s = a[i] - a[i - 1];
    even &= !(s < lo) & !(s > hi);
  }
  if (!even) return false;
  step = (a[m - 1] - a[0]) / (m - 1);
  return true;
}

}  // namespace

// Joins the YData just read with the XData read right before it in the same
// parent; a lone YData stays as it is.
void CKVRMatFile::JoinXY(CKVRChannelList& list, const CKVRString& name) {
  const uint32_t n = list.GetCount();
  const bool paired =
      n >= 2 && m_xDataIndex == static_cast<int64_t>(n - 2) && ParentPart(name) == m_xDataParent;
  m_xDataIndex = -1;
  if (!paired) return;
  // The YData channel takes the x values in place, so its values are not
  // copied; the shorter length counts.
  CKVRChannel& joined = list[n - 1];
  const CKVRChannel& xs = list[n - 2];
  const int sep = name.FindChar(kFieldSeparator);
  double step = 0.0;
  if (EvenXSteps(xs, joined, step)) {
    // The x values would be copied only to be dropped again as an even
    // grid: the grid is set at once, with what the join would give.
    joined.Length = std::min(xs.Length, joined.Length);
    joined.XOffset = xs.ValueData()[0];
    joined.Interval = step;
    joined.XAscending = true;
    joined.UpdateHasGaps();
    joined.Name = sep < 0 ? name : name.Mid(sep + 1);
    joined.StartTime = m_date;
  } else {
    joined.AssignXY(xs, joined);
    joined.Name = sep < 0 ? name : name.Mid(sep + 1);
    joined.StartTime = m_date;
    joined.ConvertToEquidistant(false, false);
  }
  list.RemoveAt(n - 2);
}

int CKVRMatFile::ReadStruct(int64_t end, const CKVRString& parentName, CKVRChannelList& list, int depth) {
  Tag tag;
  // The field-name length is a small element; a length of 0 names nothing.
  if (!IsSmallElement() || !ReadTag(end, tag) || tag.count != 4) return KVR_ERR_MATLAB_CONTENT;
  const uint32_t nameLength = LoadInOrder<uint32_t>(tag.data, m_swap);
  if (nameLength == 0 || !ReadTag(end, tag)) return KVR_ERR_MATLAB_CONTENT;
  const uint64_t fields = tag.count / nameLength;
  // The names are kept as the bytes the file holds, so that they cost no more
  // than their element; each field's name is taken from them when it is read.
  std::string names;
  int64_t at;
  if (tag.small) {
    names.assign(reinterpret_cast<const char*>(tag.data), static_cast<size_t>(fields * nameLength));
    at = Tell();
  } else {
    const int64_t namesAt = Tell();
    names.resize(static_cast<size_t>(fields * nameLength));
    names.resize(ReadBytes(names.data(), names.size()));  // a short read leaves later names empty
    at = namesAt + static_cast<int64_t>(fields * nameLength);
    SkipTo(at);
  }
  auto fieldName = [&](uint64_t k) {
    CKVRString name;
    const size_t from = static_cast<size_t>(k * nameLength);
    if (from < names.size()) {
      const char* text = names.data() + from;
      name.Assign(text, static_cast<int>(strnlen(text, std::min<size_t>(nameLength, names.size() - from))));
    }
    return name;
  };

  // The padding behind the names is passed up to the first field element; a
  // structure without one is empty. The type 14 of its tag is the first byte
  // of the tag in little-endian files, the fourth in big-endian ones.
  const int64_t scanFrom = at;
  bool found = false;
  uint8_t chunk[kScanChunk];
  while (!found && at < end) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(end - at, kScanChunk));
    const size_t got = ReadBytes(chunk, want);
    const uint8_t* hit = static_cast<const uint8_t*>(std::memchr(chunk, kMiMatrix, got));
    if (hit) {
      at += hit - chunk;
      found = true;
    } else {
      at += static_cast<int64_t>(got);
      if (got < want) break;
    }
  }
  if (!found) return 0;
  if (m_swap) at = std::max(scanFrom, at - 3);
  Seek(at, 0);  // back to the element found in the chunk

  uint64_t index = 0;
  for (int64_t pos = Tell(); pos >= 0 && pos < end; pos = Tell(), ++index) {
    uint32_t type = 0;
    uint32_t count = 0;
    if (end - pos < 8 || ReadInt32Swapped(&type, m_swap) != 1 || ReadInt32Swapped(&count, m_swap) != 1 ||
        type != kMiMatrix || count > static_cast<uint64_t>(end - pos - 8))
      return KVR_ERR_MATLAB_CONTENT;
    const int64_t fieldEnd = pos + 8 + count;
    // A structure array repeats its fields; an empty field keeps its place.
    const uint64_t k = fields ? index % fields : 0;
    if (count > 0) {
      m_channelCounter = 0;
      const int result = ReadMatrix(fieldEnd, list, fieldName(k) + kFieldSeparator + parentName, depth + 1);
      if (result != 0) return result;
    }
    SkipTo(fieldEnd);
  }
  return 0;
}

int CKVRMatFile::ReadObject(int64_t end, const CKVRString& parentName, CKVRChannelList& list, int depth) {
  // The class name is passed; what goes wrong inside an object is not reported.
  const int64_t at = Tell();
  Tag tag;
  if (!ReadTag(end, tag)) return 0;
  if (!tag.small) SkipTo(at + 8 + static_cast<int64_t>(RoundUp8(tag.count)));
  ReadStruct(end, parentName, list, depth);
  return 0;
}

int CKVRMatFile::ReadCells(int64_t end, uint64_t count, const CKVRString& name, CKVRChannelList& list,
                           int depth) {
  // Every cell of the array, none past the element's end.
  for (uint64_t i = 0; i < count; ++i) {
    const int64_t pos = Tell();
    if (pos < 0 || pos >= end) break;
    uint32_t type = 0;
    uint32_t size = 0;
    if (end - pos < 8 || ReadInt32Swapped(&type, m_swap) != 1 || ReadInt32Swapped(&size, m_swap) != 1 ||
        type != kMiMatrix || size > static_cast<uint64_t>(end - pos - 8))
      return KVR_ERR_MATLAB_CONTENT;
    const int64_t cellEnd = pos + 8 + size;
    if (size > 0) {
      const int result = ReadMatrix(cellEnd, list, name, depth + 1);
      if (result != 0) return result;
    }
    SkipTo(cellEnd);
  }
  return 0;
}
