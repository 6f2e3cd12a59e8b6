#include "formats/dasylab/dasylab_file.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/checked_math.h"
#include "foundation/filesystem.h"
#include "foundation/property.h"
#include "foundation/status.h"
#include "model/channel_list.h"
#include "model/measurement.h"

namespace {

constexpr uint16_t kBlockValues = 512;

// ---- Little-endian stores for the header and the blocks ------------------------

class Bytes {
 public:
  void U8(uint8_t v) { b_.push_back(v); }
  void U16(uint16_t v) { Put(v, 2); }
  void U32(uint32_t v) { Put(v, 4); }
  void F64(double v) { Put(std::bit_cast<uint64_t>(v), 8); }
  void F32(float v) { Put(std::bit_cast<uint32_t>(v), 4); }
  void Text(const char* s, size_t n) { b_.insert(b_.end(), s, s + n); }
  void Text(const CKVRString& s) { Text(s.CStr(), static_cast<size_t>(s.GetLength())); }
  void Text(const char* s) { Text(s, std::strlen(s)); }
  size_t Size() const { return b_.size(); }
  void Clear() { b_.clear(); }
  void PatchU16(size_t at, uint16_t v) {
    b_[at] = static_cast<uint8_t>(v);
    b_[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  const uint8_t* Data() const { return b_.data(); }

 private:
  void Put(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::vector<uint8_t> b_;
};

bool WriteAll(CKVRFile& file, const Bytes& bytes) {
  return file.WriteBytes(bytes.Data(), bytes.Size()) == bytes.Size();
}

// A name or unit as the header can hold it: 0x1A would end the text header,
// TAB, CR and LF would split its channel lines, and NUL would end the name in
// the binary header. Each becomes a blank.
CKVRString HeaderText(const CKVRString& text) {
  CKVRString clean = text;
  for (char c : {'\x1A', '\t', '\r', '\n', '\0'}) clean.ReplaceChar(c, ' ');
  return clean;
}

// The partner of a DASYLab file: the last three characters exchanged, kept in
// the case the name uses; found under that name or in another case beside it.
CKVRString Partner(const CKVRString& path, const char* lower, const char* upper) {
  const CKVRString tail = path.Right(3);
  CKVRString upperTail = tail;
  upperTail.MakeUpper();
  const char* ending = tail == upperTail ? upper : lower;
  CKVRString candidate = path.Left(path.GetLength() - 3) + ending;
  CKVRString found;
  return FindPartnerFile(candidate, found) ? found : candidate;
}

// The bytes from .. to - 1 of the text; empty when there are none.
CKVRString Slice(const CKVRString& text, int from, int to) {
  CKVRString out;
  if (from >= 0 && from < to && to <= text.GetLength()) out.Assign(text.CStr() + from, to - from);
  return out;
}

CKVRString Trimmed(const CKVRString& s) {
  CKVRString t = s;
  t.Trim();
  return t;
}

}  // namespace

CKVRDasyLabFile::CKVRDasyLabFile() { Reset(); }

CKVRDasyLabFile::~CKVRDasyLabFile() = default;

void CKVRDasyLabFile::Reset() {
  m_separate = false;
  m_headerText.Clear();
}

int CKVRDasyLabFile::OpenForRead(const CKVRString& path) {
  Reset();
  CKVRString headerPath = path;
  const CKVRString tail = path.Right(3);
  if (tail == "ddb" || tail == "DDB") headerPath = Partner(path, "ddf", "DDF");
  if (m_header.Open(headerPath, CKVRFile::kRead) != 0) {
    Reset();
    return KVR_ERR_FILE_OPEN;
  }
  const int result = ReadTextHeader();
  if (result != 0) {
    m_header.Close();
    Reset();
    return result;
  }
  m_separate = false;
  return 0;
}

int CKVRDasyLabFile::OpenForWrite(const CKVRString& path) {
  const int result = m_header.Open(path, CKVRFile::kWrite);
  Reset();
  return result;
}

int CKVRDasyLabFile::Close() {
  const int result = m_header.Close();
  if (m_separate) m_data.Close();
  Reset();
  return result;
}

int CKVRDasyLabFile::Read(CKVRMeasurement& measurement) {
  measurement.Reset(false);
  int result = ReadBinary(measurement.Channels);
  if (result != 0) return result;
  result = ReadTextProperties(measurement.Properties);
  if (result != 0) return result;
  measurement.Path = m_header.GetPath();
  return 0;
}

int CKVRDasyLabFile::Write(CKVRMeasurement& measurement) { return WriteChannels(measurement.Channels); }

int CKVRDasyLabFile::ReadTextHeader() {
  uint8_t magic[5];
  if (m_header.ReadBytes(magic, 5) != 5 || std::memcmp(magic, "DTDF\r", 5) != 0) return KVR_ERR_NOT_DASYLAB;
  std::string text;
  uint8_t chunk[256];
  for (;;) {
    // Byte by byte would be slow on a long header; read ahead and give back
    // what follows the byte 26.
    const size_t got = m_header.ReadBytes(chunk, sizeof chunk);
    const void* end = std::memchr(chunk, 26, got);
    if (end) {
      const size_t n = static_cast<size_t>(static_cast<const uint8_t*>(end) - chunk);
      text.append(reinterpret_cast<const char*>(chunk), n);
      m_header.Seek(-static_cast<int64_t>(got - n - 1), 1);
      break;
    }
    text.append(reinterpret_cast<const char*>(chunk), got);
    if (got < sizeof chunk) break;
  }
  m_headerText.Assign(text.data(), static_cast<int>(text.size()));
  return 0;
}

int CKVRDasyLabFile::ReadBinary(CKVRChannelList& list) {
  if (!m_header.IsOpen()) return KVR_ERR_NOT_OPEN;
  uint8_t in[2];
  if (m_header.ReadBytes(in, 2) != 2 || in[0] != 'I' || in[1] != 'N') return KVR_ERR_NOT_DASYLAB;
  list.Clear();
  CKVRFile& h = m_header;
  uint16_t word = 0, version = 0, separate = 0, count = 0;
  double step = 0.0;
  uint32_t time = 0;
  if (h.ReadInt16(&word) != 1 || h.ReadInt16(&version) != 1) return KVR_ERR_END_OF_DATA;
  for (int k = 0; k < 4; ++k)
    if (h.ReadInt16(&word) != 1) return KVR_ERR_END_OF_DATA;
  if (h.ReadInt16(&separate) != 1 || h.ReadInt16(&count) != 1 || h.ReadDouble(&step) != 1 ||
      h.ReadInt32(&time) != 1)
    return KVR_ERR_END_OF_DATA;

  if (version == 1) {
    for (int k = 0; k < 19; ++k)
      if (h.ReadInt16(&word) != 1) return KVR_ERR_END_OF_DATA;
    for (uint32_t k = 0; k < count; ++k) {
      for (int w = 0; w < 3; ++w)
        if (h.ReadInt16(&word) != 1) return KVR_ERR_END_OF_DATA;
      uint16_t kind = 0;
      if (h.ReadDouble(&step) != 1 || h.ReadInt16(&kind) != 1) return KVR_ERR_END_OF_DATA;
      if (kind != 0) return KVR_ERR_DASYLAB_BLOCK;
      double scratch = 0.0;
      if (h.ReadInt16(&word) != 1 || h.ReadDouble(&scratch) != 1 || h.ReadDouble(&scratch) != 1)
        return KVR_ERR_END_OF_DATA;
      CKVRString first, name;
      if (h.ReadZString(first) != 0 || h.ReadZString(name) != 0) return KVR_ERR_END_OF_DATA;
      CKVRChannel& ch = list[list.AddChannel()];
      ch.SetXMode(KVR_XMODE_EXPLICIT);
      ch.Name = name;
      ch.SourceType = KVR_SAMPLE_FLOAT;
    }
  }

  CKVRFile* data = &m_header;
  if (separate != 0) {
    // The data file is the header file's own name with the DDB ending, never
    // a name taken from the file.
    const CKVRString path = Partner(m_header.GetPath(), "ddb", "DDB");
    if (m_data.Open(path, CKVRFile::kRead) != 0) return KVR_ERR_NOT_OPEN;
    m_separate = true;
    data = &m_data;
  }

  if (version == 1) {
    uint8_t tag[4];
    if (data->ReadBytes(tag, 4) != 4 || std::memcmp(tag, "DATA", 4) != 0) return KVR_ERR_DASYLAB_BLOCK;
    uint32_t skip = 0;
    if (data->ReadInt16(&word) != 1 || data->ReadInt32(&time) != 1 || data->ReadInt32(&skip) != 1 ||
        data->ReadInt32(&skip) != 1)
      return KVR_ERR_DASYLAB_BLOCK;
    CKVRTimeStamp start;
    start.SetFromTimeT(time);
    list.SetStartTime(start);

    // Room for the samples the rest of the file can hold.
    if (count > 0) {
      const uint32_t perChannel = ClampCount(data->BytesLeft() / 4 / count);
      for (uint32_t k = 0; k < count; ++k) list[k].Reserve(perChannel);
    }

    std::vector<uint8_t> block;
    for (;;) {
      uint16_t index = 0;
      if (data->ReadInt16(&index) != 1) break;
      if (index >= count) {
        data->Seek(-2, 1);
        uint8_t end[4];
        if (data->ReadBytes(end, 4) != 4 || std::memcmp(end, "DTDF", 4) != 0) return KVR_ERR_DASYLAB_BLOCK;
        break;
      }
      double x0 = 0.0, blockStep = 0.0;
      uint16_t n = 0;
      if (data->ReadDouble(&x0) != 1 || data->ReadDouble(&blockStep) != 1 || data->ReadInt16(&n) != 1) break;
      block.resize(4u * n);
      // A block cut off by the end of the file is dropped whole.
      if (data->ReadBytes(block.data(), block.size()) != block.size()) break;
      CKVRChannel& ch = list[index];
      if (static_cast<uint64_t>(ch.Length) + n > 0xFFFFFFFFu) break;
      const uint8_t* p = block.data();
      for (uint32_t j = 0; j < n; ++j, p += 4) {
        uint32_t raw;
        std::memcpy(&raw, p, 4);
        ch.AppendXY(x0 + blockStep * j, std::bit_cast<float>(raw));
      }
    }
  }

  ReadUnits(list);
  for (uint32_t k = 0; k < list.GetCount(); ++k) list[k].ConvertToEquidistant(false, false);
  list.MakeUniqueNames();
  return 0;
}

void CKVRDasyLabFile::ReadUnits(CKVRChannelList& list) const {
  const CKVRString& text = m_headerText;
  int pos = text.Find("UNIT:");
  if (pos < 0) return;
  pos += 5;
  const int length = text.GetLength();
  const char* s = text.CStr();
  while (pos < length && (s[pos] == '\r' || s[pos] == '\n')) ++pos;
  for (uint32_t k = 0; k < list.GetCount(); ++k) {
    const int tab = text.FindChar('\t', pos);
    if (tab < 0) return;
    int end = text.FindChar('\n', tab);
    if (end < 0) end = length;
    CKVRString unit = Slice(text, tab + 1, end);
    unit.TrimRight();
    list[k].Unit = unit;
    pos = end < length ? end + 1 : length;
  }
}

int CKVRDasyLabFile::ReadTextProperties(CKVRPropertyList& properties) {
  if (!m_header.IsOpen()) return KVR_ERR_NOT_OPEN;
  properties.Clear();
  const CKVRString& text = m_headerText;
  const int length = text.GetLength();
  int pos = text.FindChar('\n');
  CKVRString comment;
  if (pos >= 0) {
    ++pos;
    while (pos < length) {
      int end = text.FindChar('\n', pos);
      if (end < 0) end = length;
      const CKVRString line = Trimmed(Slice(text, pos, end));
      if (line.GetLength() == 0) break;
      const int equals = line.FindChar('=');
      if (equals >= 1) {
        const CKVRString name = Trimmed(line.Left(equals));
        const CKVRString value = Trimmed(line.Mid(equals + 1));
        if (value.GetLength() > 0) properties.SetText(name, value);
      } else {
        comment += line;
        comment += "\r\n";
      }
      if (end >= length) break;
      pos = end + 1;
    }
  }
  if (comment.GetLength() > 0) properties.AddComment(comment, 1);
  return 0;
}

int CKVRDasyLabFile::WriteChannels(CKVRChannelList& list) {
  if (!m_header.IsOpen()) return KVR_ERR_NOT_OPEN;
  if (list.IsEmpty()) return 0;
  if (list.GetCount() > 0xFFFF) return KVR_ERR_FORMAT_ID;
  for (uint32_t k = 0; k < list.GetCount(); ++k) {
    if (list[k].XMode != KVR_XMODE_EXPLICIT) continue;
    const int result = list[k].ConvertToEquidistant(true, false);
    if (result != 0) return result;
  }
  int result = WriteHeader(list);
  if (result == 0) result = WriteData(list);
  if (result == 0 && m_header.HasWriteError()) result = KVR_ERR_FILE_IO;
  return result;
}

int CKVRDasyLabFile::WriteHeader(const CKVRChannelList& list) {
  const uint32_t n = list.GetCount();
  for (uint32_t k = 0; k < n; ++k)
    if (list[k].Name.GetLength() > 0xFFFF - 36) return KVR_ERR_FORMAT_ID;
  const CKVRTimeStamp t = list.GetEarliestStart();
  const double step = list[0].GetSampleStep();
  // A zero step (one x value repeated) has no rate.
  const double rate = step != 0.0 ? 1.0 / step : 0.0;
  const CKVRString when = t.FormatDateTime(true);

  Bytes b;
  b.Text("DTDF\r");
  b.Text(
      "\r\nDASYLab [Feb 11 2004]\r\nWORKSHEET\t= \r\nAUTHOR\t\t= \r\nCOMPANY  \t= \r\nDIVISON\t\t= "
      "\r\nTITLE\t\t= ");
  b.Text(HeaderText(list.Name));
  b.Text("\r\nSAMPLE RATE\t= ");
  b.Text(CKVRString::FormatReal(rate, 6, '.'));
  b.Text("\r\nDATA FORMAT\t= 1\r\nDATA CHANNELS\t= ");
  b.Text(CKVRString::FormatInt(static_cast<int32_t>(n)));
  b.Text("\r\nSTART TIME\t= ");
  b.Text(when);
  b.Text("\r\nFILE START TIME\t= ");
  b.Text(when);
  b.Text("\r\n\r\n\r\n CHANNEL\tUNIT:\r\n");
  std::vector<CKVRString> names(n);
  for (uint32_t k = 0; k < n; ++k) {
    names[k] = HeaderText(list[k].Name);
    b.Text("  ");
    b.Text(names[k]);
    b.Text("\t");
    b.Text(HeaderText(list[k].Unit));
    b.Text(" \r\n");
  }
  b.U8(0);
  b.U8(26);

  const uint32_t time = static_cast<uint32_t>(t.ToTimeT());
  const size_t in = b.Size();
  b.Text("IN");
  // The end of this first block (behind the time), minus 4.
  b.U16(static_cast<uint16_t>(in + 30 - 4));
  for (uint16_t w : {1, 1, 38, 35, 20, 0}) b.U16(w);
  b.U16(static_cast<uint16_t>(n));
  b.F64(step);
  b.U32(time);
  b.U16(38);
  b.U16(static_cast<uint16_t>(n));
  for (int k = 0; k < 17; ++k) b.U16(0);
  for (uint32_t k = 0; k < n; ++k) {
    const CKVRChannel& ch = list[k];
    b.U16(static_cast<uint16_t>(36 + names[k].GetLength()));
    b.U16(static_cast<uint16_t>(k));
    b.U16(kBlockValues);
    b.F64(ch.GetSampleStep());
    b.U16(0);
    b.U16(4096);
    b.F64(0.0);
    b.F64(0.0);
    b.U8(0);
    b.Text(names[k]);
    b.U8(0);
  }
  b.Text("DATA");
  b.U16(18);
  b.U32(time);
  b.U32(0);
  b.U32(0);
  return WriteAll(m_header, b) ? 0 : KVR_ERR_FILE_IO;
}

int CKVRDasyLabFile::WriteData(const CKVRChannelList& list) {
  const uint32_t n = list.GetCount();
  const uint32_t longest = list.GetMaxLength();
  // The file has one start, the earliest, in whole seconds; each block's x is
  // counted from it, so that channels starting later or at a fraction of a
  // second keep the times of their samples.
  const CKVRTimeStamp earliest = list.GetEarliestStart();
  CKVRTimeStamp fileStart;
  fileStart.SetDayNumberAndFraction(earliest.GetDayNumber(), 0.0);
  std::vector<double> shift(n);
  for (uint32_t k = 0; k < n; ++k) shift[k] = list[k].GetStartTime().Difference(fileStart).GetTotalSeconds();
  Bytes b;
  uint32_t a = 0;
  while (a < longest) {
    uint32_t largest = 0;
    for (uint32_t k = 0; k < n; ++k) {
      const CKVRChannel& ch = list[k];
      const uint64_t boundary = (static_cast<uint64_t>(a) / kBlockValues + 1) * kBlockValues;
      const uint64_t end = boundary < ch.Length ? boundary : ch.Length;
      const uint32_t count = end > a ? static_cast<uint32_t>(end - a) : 0;
      b.Clear();
      b.U16(static_cast<uint16_t>(k));
      b.F64(ch.GetX(a) + shift[k]);
      b.F64(ch.GetSampleStep());
      b.U16(static_cast<uint16_t>(count));
      for (uint32_t j = 0; j < count; ++j) b.F32(static_cast<float>(ch.GetValue(a + j)));
      if (!WriteAll(m_header, b)) return KVR_ERR_FILE_IO;
      if (count > largest) largest = count;
    }
    a += largest;
  }
  b.Clear();
  b.Text("DTDF");
  return WriteAll(m_header, b) ? 0 : KVR_ERR_FILE_IO;
}
