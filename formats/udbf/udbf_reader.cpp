#include "formats/udbf/udbf_file.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/checked_math.h"
#include "foundation/filesystem.h"
#include "foundation/numeric.h"
#include "foundation/sample_decoder.h"
#include "foundation/status.h"
#include "model/channel_list.h"
#include "model/measurement.h"

namespace {

using namespace udbf;

constexpr uint16_t kMinVersion = 102;
constexpr uint16_t kMaxVersion = 107;
constexpr size_t kChunkBytes = 1u << 20;

// ---- Byte order ---------------------------------------------------------------

// Swap means "the file's order is not the machine's"; the machine is
// little-endian here, so big-endian files swap.
static_assert(std::endian::native == std::endian::little);

// ---- Data types ---------------------------------------------------------------

bool IsKnownType(uint16_t type) { return type >= kTypeBoolean && type <= kTypeBitSet64; }

size_t TypeSize(uint16_t type) {
  switch (type) {
    case kTypeBoolean:
    case kTypeInt8:
    case kTypeUInt8:
    case kTypeBitSet8: return 1;
    case kTypeInt16:
    case kTypeUInt16:
    case kTypeBitSet16: return 2;
    case kTypeInt32:
    case kTypeUInt32:
    case kTypeFloat:
    case kTypeBitSet32: return 4;
    default: return 8;  // the 64-bit types
  }
}

int16_t SourceTypeOf(uint16_t type) {
  switch (type) {
    case kTypeBoolean:
    case kTypeInt8:
    case kTypeUInt8:
    case kTypeBitSet8: return KVR_SAMPLE_INT8;
    case kTypeInt16:
    case kTypeUInt16:
    case kTypeBitSet16: return KVR_SAMPLE_INT16;
    case kTypeInt32:
    case kTypeUInt32:
    case kTypeBitSet32: return KVR_SAMPLE_INT32;
    case kTypeFloat: return KVR_SAMPLE_FLOAT;
    case kTypeDouble: return KVR_SAMPLE_DOUBLE;
    default: return KVR_SAMPLE_OTHER8;
  }
}

// The decoder of a variable's data type: integers times the precision
// factor p, reals as they are, flags as bytes (made 0 or 1 by
// ApplyTypeRules).
sample_decoder::Decoder DecoderOf(uint16_t type, bool big, double p) {
  using sample_decoder::ItemType;
  using sample_decoder::Scaling;
  const auto order = big ? sample_decoder::ByteOrder::kBig : sample_decoder::ByteOrder::kLittle;
  const auto integer = [&](ItemType item) {
    return sample_decoder::MakeDecoder(item, order, Scaling::kFactor, p);
  };
  switch (type) {
    case kTypeBoolean: return sample_decoder::MakeDecoder(ItemType::kUInt8, order, Scaling::kNone);
    case kTypeInt8: return integer(ItemType::kInt8);
    case kTypeUInt8:
    case kTypeBitSet8: return integer(ItemType::kUInt8);
    case kTypeInt16: return integer(ItemType::kInt16);
    case kTypeUInt16:
    case kTypeBitSet16: return integer(ItemType::kUInt16);
    case kTypeInt32: return integer(ItemType::kInt32);
    case kTypeUInt32:
    case kTypeBitSet32: return integer(ItemType::kUInt32);
    case kTypeFloat: return sample_decoder::MakeDecoder(ItemType::kFloat, order, Scaling::kNone);
    case kTypeDouble: return sample_decoder::MakeDecoder(ItemType::kDouble, order, Scaling::kNone);
    default: return integer(ItemType::kInt64);  // the 64-bit integers
  }
}

// The logger's own meaning of decoded values: a flag is 0 or 1; NaN and
// positive single-precision denormals are noise and read as 0 (negative
// denormals stay).
void ApplyTypeRules(uint16_t type, double* v, size_t n) {
  switch (type) {
    case kTypeBoolean:
      for (size_t i = 0; i < n; ++i) v[i] = v[i] != 0.0 ? 1.0 : 0.0;
      break;
    case kTypeFloat:
      for (size_t i = 0; i < n; ++i)
        if (std::isnan(v[i]) || (v[i] > 0.0 && v[i] < static_cast<double>(1.1754944e-38f))) v[i] = 0.0;
      break;
    case kTypeDouble:
      for (size_t i = 0; i < n; ++i)
        if (std::isnan(v[i])) v[i] = 0.0;
      break;
    default: break;
  }
}

// A record time stamp as a counter: integer types as they are, the real
// types cut toward zero.
template <bool Swap>
inline int64_t DecodeCounter(uint16_t type, const uint8_t* b) {
  switch (type) {
    case kTypeBoolean:
    case kTypeUInt8:
    case kTypeBitSet8: return b[0];
    case kTypeInt8: return static_cast<int8_t>(b[0]);
    case kTypeInt16: return LoadItem<int16_t, Swap>(b);
    case kTypeUInt16:
    case kTypeBitSet16: return LoadItem<uint16_t, Swap>(b);
    case kTypeInt32: return LoadItem<int32_t, Swap>(b);
    case kTypeUInt32:
    case kTypeBitSet32: return LoadItem<uint32_t, Swap>(b);
    case kTypeFloat: return DoubleToInt64(std::bit_cast<float>(LoadItem<uint32_t, Swap>(b)));
    case kTypeDouble: return DoubleToInt64(std::bit_cast<double>(LoadItem<uint64_t, Swap>(b)));
    default: return LoadItem<int64_t, Swap>(b);
  }
}

// A record time stamp as a day number: the real types as they are; an
// integer stamp counts whole days.
template <bool Swap>
inline double DecodeDays(uint16_t type, const uint8_t* b) {
  switch (type) {
    case kTypeFloat: return std::bit_cast<float>(LoadItem<uint32_t, Swap>(b));
    case kTypeDouble: return std::bit_cast<double>(LoadItem<uint64_t, Swap>(b));
    default: return static_cast<double>(DecodeCounter<Swap>(type, b));
  }
}

// A participating variable's place in the record and how it is decoded.
struct Field {
  size_t offset;
  uint16_t type;
  double p;
  CKVRChannel* channel;  // null when the variable is not wanted
  sample_decoder::Decoder decoder;
};

// Appends one variable's values of count records; records points at the
// variable's field in the first record. The x values are the records' own,
// kept once for all channels.
void AppendColumn(const Field& f, const uint8_t* records, size_t recordSize, size_t count) {
  CKVRChannel& channel = *f.channel;
  const uint32_t at = channel.Length;
  channel.AppendDecoded(f.decoder, records, recordSize, static_cast<uint32_t>(count));
  ApplyTypeRules(f.type, channel.ValueData() + at, channel.Length - at);
}

// The partner of a split pair: the name with its "buffer" / "bufdes" part
// exchanged, in lower case. Empty when the name belongs to no pair.
CKVRString PartnerName(const CKVRString& lowerName, bool& isDataFile) {
  struct Swap {
    const char* from;
    const char* to;
  };
  static constexpr Swap kData[] = {{"buffer", "bufdes"}, {"buffe", "bufde"}, {"buff", "bufd"}};
  static constexpr Swap kDescription[] = {{"bufdes", "buffer"}, {"bufde", "buffe"}, {"bufd", "buff"}};
  const Swap* table = nullptr;
  if (lowerName.Find("buff") >= 0) {
    isDataFile = true;
    table = kData;
  } else if (lowerName.Find("bufd") >= 0) {
    isDataFile = false;
    table = kDescription;
  } else {
    return CKVRString();
  }
  for (int k = 0; k < 3; ++k) {
    const int at = lowerName.Find(table[k].from);
    if (at < 0) continue;
    const int n = static_cast<int>(std::strlen(table[k].from));
    return lowerName.Left(at) + table[k].to + lowerName.Mid(at + n);
  }
  return CKVRString();
}

int DirectoryEnd(const CKVRString& path) {
  const int back = path.ReverseFindChar('\\');
  const int slash = path.ReverseFindChar('/');
  return back > slash ? back : slash;
}

}  // namespace

CKVRUdbfFile::CKVRUdbfFile() { Reset(); }

CKVRUdbfFile::~CKVRUdbfFile() = default;

void CKVRUdbfFile::Reset() {
  m_description.reset();
  m_header = &m_file;
  m_version = 0;
  m_bigEndian = false;
  m_checksumFlag = 0;
  m_startTimeToDayFactor = 1.0;
  m_timeToSecondFactor = 86400.0;
  m_timeDataType = kTypeUInt32;
  m_startTime = 0.0;
  m_sampleRate = 0.0;
  m_variableCount = 0;
  m_variables.clear();
  m_splitPair = false;
}

int CKVRUdbfFile::OpenForRead(const CKVRString& path) {
  Reset();
  const int slash = DirectoryEnd(path);
  const CKVRString directory = path.Left(slash + 1);
  CKVRString lower = path.Mid(slash + 1);
  lower.MakeLower();
  bool isDataFile = false;
  const CKVRString partner = PartnerName(lower, isDataFile);
  if (partner.GetLength() > 0 && !(partner == lower)) {
    CKVRString partnerPath;
    if (FindPartnerFile(directory + partner, partnerPath)) {
      const CKVRString& descriptionPath = isDataFile ? partnerPath : path;
      const CKVRString& dataPath = isDataFile ? path : partnerPath;
      m_description = std::make_unique<CKVRFile>();
      if (m_description->Open(descriptionPath, CKVRFile::kRead) == 0 &&
          m_file.Open(dataPath, CKVRFile::kRead) == 0) {
        m_splitPair = true;
        m_header = m_description.get();
      } else {
        // Half a pair is no pair: both streams are closed before the file is
        // read on its own.
        m_description->Close();
        m_file.Close();
      }
    }
  }
  if (!m_splitPair) {
    m_description.reset();
    m_header = &m_file;
    const int result = m_file.Open(path, CKVRFile::kRead);
    if (result != 0) {
      Reset();
      return result;
    }
  }
  if (ReadByteOrderAndVersion() != 0 || m_version < kMinVersion || m_version > kMaxVersion) {
    Close();
    return KVR_ERR_NOT_UDBF;
  }
  return ReadHeader();
}

int CKVRUdbfFile::Close() {
  int result = m_file.Close();
  if (m_description) m_description->Close();
  Reset();
  return result;
}

int CKVRUdbfFile::Read(CKVRMeasurement& measurement, const CKVRChannelList* selection) {
  measurement.Reset(false);
  const int result = ReadChannels(measurement.Channels, selection);
  if (result != 0) return result;
  measurement.Path = m_file.GetPath();
  return 0;
}

int CKVRUdbfFile::ReadByteOrderAndVersion() {
  uint8_t order = 0;
  if (m_header->ReadByte(&order) != 1) return KVR_ERR_UDBF_READ;
  m_bigEndian = order != 0;
  if (m_header->ReadInt16Swapped(&m_version, m_bigEndian) != 1) return KVR_ERR_UDBF_READ;
  return 0;
}

// u16 length and the text; the last byte (its terminating zero) is dropped,
// and a length of 0 or 1 is an empty text.
int CKVRUdbfFile::ReadText(CKVRString& out) {
  uint16_t n = 0;
  if (m_header->ReadInt16Swapped(&n, m_bigEndian) != 1) return KVR_ERR_UDBF_READ;
  out.Clear();
  if (n == 0) return 0;
  m_header->ReadString(out, n);
  if (out.GetLength() != n) return KVR_ERR_UDBF_READ;
  out.SetLength(n - 1);
  return 0;
}

bool CKVRUdbfFile::SkipBytes(uint16_t n) {
  uint8_t scratch[256];
  size_t left = n;
  while (left > 0) {
    const size_t step = left < sizeof scratch ? left : sizeof scratch;
    if (m_header->ReadBytes(scratch, step) != step) return false;
    left -= step;
  }
  return true;
}

int CKVRUdbfFile::ReadHeader() {
  const bool big = m_bigEndian;
  CKVRFile& h = *m_header;
  if (m_version >= 106) {
    CKVRString vendor;
    if (ReadText(vendor) != 0) return KVR_ERR_UDBF_READ;
  }
  uint16_t moduleLength = 0;
  if (h.ReadByte(&m_checksumFlag) != 1 || h.ReadInt16Swapped(&moduleLength, big) != 1 ||
      !SkipBytes(moduleLength))
    return KVR_ERR_UDBF_READ;
  if (h.ReadDoubleSwapped(&m_startTimeToDayFactor, big) != 1) return KVR_ERR_UDBF_READ;
  m_timeDataType = kTypeUInt32;
  if (m_version >= 107 && h.ReadInt16Swapped(&m_timeDataType, big) != 1) return KVR_ERR_UDBF_READ;
  if (h.ReadDoubleSwapped(&m_timeToSecondFactor, big) != 1 || h.ReadDoubleSwapped(&m_startTime, big) != 1 ||
      h.ReadDoubleSwapped(&m_sampleRate, big) != 1 || h.ReadInt16Swapped(&m_variableCount, big) != 1)
    return KVR_ERR_UDBF_READ;
  if (m_variableCount == 0) return KVR_ERR_NO_DATA;
  m_variables.assign(m_variableCount, Variable());
  for (Variable& v : m_variables) {
    uint16_t fieldLength = 0, extraLength = 0;
    if (ReadText(v.name) != 0 || h.ReadInt16Swapped(&v.direction, big) != 1 ||
        h.ReadInt16Swapped(&v.dataType, big) != 1 || h.ReadInt16Swapped(&fieldLength, big) != 1 ||
        h.ReadInt16Swapped(&v.precision, big) != 1)
      return KVR_ERR_UDBF_READ;
    if (m_version >= 105 && ReadText(v.unit) != 0) return KVR_ERR_UDBF_READ;
    if (h.ReadInt16Swapped(&extraLength, big) != 1 || !SkipBytes(extraLength)) return KVR_ERR_UDBF_READ;
    v.precisionFactor = std::pow(10.0, -static_cast<double>(v.precision));
    v.wanted = true;
  }
  return m_splitPair ? 0 : ReadPadding();
}

// Consumes the '*' run that ends the header on a 16-byte boundary. A byte
// that is not '*' belongs to the first record and is given back.
int CKVRUdbfFile::ReadPadding() {
  int stars = 0;
  for (;;) {
    uint8_t b = 0;
    if (m_file.ReadByte(&b) != 1) return KVR_ERR_NO_DATA;
    if (b != '*') {
      m_file.Seek(-1, 1);
      return 0;
    }
    ++stars;
    if (stars >= 8 && m_file.Tell() % 16 == 0) return 0;
  }
}

bool CKVRUdbfFile::IsChannelSelected(const CKVRChannelList* selection, const CKVRString& name) {
  if (!selection || selection->IsEmpty()) return true;
  for (uint32_t k = 0; k < selection->GetCount(); ++k)
    if ((*selection)[k].Name == name) return (*selection)[k].Selected;
  return false;
}

int CKVRUdbfFile::ReadChannels(CKVRChannelList& list, const CKVRChannelList* selection) {
  if (!m_header->IsOpen() || !m_file.IsOpen()) return KVR_ERR_NOT_OPEN;
  if (m_variableCount == 0) return KVR_ERR_NO_DATA;
  list.Clear();

  const bool hasTime = m_timeToSecondFactor > 0.0;
  bool dayMode = false;
  double N = 1.0;
  if (hasTime) {
    N = m_timeToSecondFactor;
    dayMode = std::fabs(N - 86400.0) < 0.001;
  } else if (m_sampleRate > 0.0) {
    N = 1.0 / m_sampleRate;
  }
  const double dt = m_sampleRate > 0.0 ? 1.0 / m_sampleRate : 0.0;
  const double tolerance = m_sampleRate > 0.0 ? std::fmax(0.1 * dt, 2e-6) : 0.0;
  if (hasTime && !IsKnownType(m_timeDataType)) return KVR_ERR_UDBF_TYPE;

  // Every participating variable's type is known before a record is sized.
  CKVRTimeStamp startTime;
  startTime.SetDayNumber(m_startTime * m_startTimeToDayFactor);
  std::vector<Field> fields;
  size_t recordSize = hasTime ? TypeSize(m_timeDataType) : 0;
  for (Variable& v : m_variables) {
    if (v.direction != 0 && v.direction != 2) continue;
    if (!IsKnownType(v.dataType)) return KVR_ERR_UDBF_TYPE;
    Field f{recordSize, v.dataType, v.precisionFactor, nullptr, {}};
    recordSize += TypeSize(v.dataType);
    v.wanted = IsChannelSelected(selection, v.name);
    if (v.wanted) {
      CKVRChannel& ch = list[list.AddChannel()];
      ch.XUnit = "s";
      ch.StartTime = startTime;
      ch.Name = v.name;
      ch.Unit = v.unit;
      ch.XOffset = 0.0;
      ch.Interval = dt;
      ch.SourceType = SourceTypeOf(v.dataType);
      f.channel = &ch;
      f.decoder = DecoderOf(v.dataType, m_bigEndian, f.p);
    }
    fields.push_back(f);
  }

  std::vector<double> xs;  // x of every record
  if (recordSize > 0) {
    // Room for every record the rest of the file can hold, and a chunk no
    // larger than the rest needs.
    size_t perChunk = recordSize >= kChunkBytes ? 1 : kChunkBytes / recordSize;
    const uint64_t records = m_file.BytesLeft() / recordSize;
    for (const Field& f : fields)
      if (f.channel) f.channel->Reserve(ClampCount(records));
    if (records + 1 < perChunk) perChunk = static_cast<size_t>(records + 1);
    xs.reserve(ClampCount(records + 1));

    std::vector<uint8_t> chunk(perChunk * recordSize);
    const size_t timeSize = hasTime ? TypeSize(m_timeDataType) : 0;
    const uint16_t timeType = m_timeDataType;
    const bool big = m_bigEndian;
    uint64_t k = 0;  // record index
    double t0 = 0.0;
    int64_t c0 = 0;
    const bool wraps32 = timeType == kTypeUInt32 || timeType == kTypeBitSet32;
    int64_t previous = 0;
    int64_t turns = 0;

    // The x of record k from its stamp; the first record fixes the origin
    // and the channels' start.
    const auto xOfRecord = [&](const uint8_t* rec) {
      double x;
      if (!hasTime) {
        x = static_cast<double>(k) * N;
      } else if (dayMode) {
        const double t = big ? DecodeDays<true>(timeType, rec) : DecodeDays<false>(timeType, rec);
        if (k == 0) {
          t0 = t;
          CKVRTimeStamp s;
          s.SetDayNumberRounded(t0);
          s.AddSeconds(m_startTime * m_startTimeToDayFactor);
          for (const Field& f : fields)
            if (f.channel) f.channel->StartTime = s;
        }
        x = (t - t0) * N;
      } else {
        int64_t c = big ? DecodeCounter<true>(timeType, rec) : DecodeCounter<false>(timeType, rec);
        if (wraps32) {
          // An unsigned 32-bit counter that passes its end starts at 0 again:
          // a jump from the top tenth of its range into the bottom tenth is
          // taken as one turn, so that the times go on rising.
          if (k > 0 && previous > 0xE6666661ll && c < 429496729ll) turns += int64_t{1} << 32;
          previous = c;
          c += turns;
        }
        if (k == 0) {
          c0 = c;
          CKVRTimeStamp s = startTime;
          s.AddSeconds(static_cast<double>(c0) * N);
          for (const Field& f : fields)
            if (f.channel) f.channel->StartTime = s;
        }
        // Counters may wrap: their difference is taken modulo 2^64.
        const int64_t d = static_cast<int64_t>(static_cast<uint64_t>(c) - static_cast<uint64_t>(c0));
        x = static_cast<double>(d) * N;
      }
      if (dt > 0.0) {
        const double grid = static_cast<double>(k) * dt;
        if (std::fabs(x - grid) < tolerance) x = grid;
      }
      return x;
    };

    for (;;) {
      const size_t got = m_file.ReadBytes(chunk.data(), chunk.size());
      size_t whole = got / recordSize;
      // A channel holds at most 2^32 - 1 samples.
      const uint64_t room = 0xFFFFFFFFu - k;
      bool full = false;
      if (whole >= room) {
        whole = static_cast<size_t>(room);
        full = true;
      }
      for (size_t i = 0; i < whole; ++i, ++k) xs.push_back(xOfRecord(chunk.data() + i * recordSize));
      for (const Field& f : fields)
        if (f.channel) AppendColumn(f, chunk.data() + f.offset, recordSize, whole);
      if (full) break;
      if (got < chunk.size()) {
        // A record cut off by the end of the file keeps the values read.
        const size_t rest = got - whole * recordSize;
        const uint8_t* rec = chunk.data() + whole * recordSize;
        if (rest >= timeSize && rest > 0) {
          xs.push_back(xOfRecord(rec));
          for (const Field& f : fields) {
            if (f.offset + TypeSize(f.type) > rest) break;
            if (f.channel) AppendColumn(f, rec + f.offset, recordSize, 1);
          }
        }
        break;
      }
    }
  }

  PlaceOnXAxis(list, xs, dt);
  list.MakeUniqueNames();
  return 0;
}

// The channels hold their values in equidistant form while the records are
// read. Every channel of all records shares the records' x values, so whether
// they make an equidistant axis is decided once, on one channel that holds
// them; a channel that the axis does not fit (a record cut off inside it, or
// x values without a common step) takes them as explicit x values.
void CKVRUdbfFile::PlaceOnXAxis(CKVRChannelList& list, const std::vector<double>& xs, double dt) {
  const uint32_t n = static_cast<uint32_t>(xs.size());
  CKVRChannel axis;
  axis.SetXMode(KVR_XMODE_EXPLICIT);
  axis.Interval = dt;
  axis.Reserve(n);
  for (double x : xs) axis.AppendXY(x, 0.0);
  axis.ConvertToEquidistant(false, false);
  for (uint32_t j = 0; j < list.GetCount(); ++j) {
    CKVRChannel& ch = list[j];
    if (ch.Length == n && axis.XMode == KVR_XMODE_EQUIDISTANT) {
      ch.XOffset = axis.XOffset;
      ch.Interval = axis.Interval;
      continue;
    }
    CKVRChannel explicitX;
    explicitX.AssignHeader(ch);
    explicitX.SetXMode(KVR_XMODE_EXPLICIT);
    explicitX.Reserve(ch.Length);
    const double* values = ch.ValueData();
    for (uint32_t i = 0; i < ch.Length && i < n; ++i) explicitX.AppendXY(xs[i], values[i]);
    explicitX.ConvertToEquidistant(false, false);
    ch.Assign(explicitX);
  }
}
