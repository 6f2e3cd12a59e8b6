/*
 * Reads a DASYLab measurement made of a text header, a binary channel table and blocks of float
 * samples, which lie in the header file or in a partner file beside it. OpenForRead keeps the text
 * in m_headerText and leaves the stream at the start of the binary part, so Read depends on that
 * position. Read then fills the channels from the stream, their units from the kept text, and the
 * properties from the text alone. m_separate records that m_data was opened and has to be closed
 * as well.
 */
#include "formats/dasylab/dasylab_file.h"

#include <cstring>
#include <string>
#include <vector>

#include "foundation/checked_math.h"
#include "foundation/filesystem.h"
#include "foundation/property.h"
#include "foundation/sample_decoder.h"
#include "foundation/status.h"
#include "model/channel_list.h"
#include "model/measurement.h"

namespace {

// The partner of a DASYLab file: the last three characters exchanged, kept in
// the case the name uses; found under that name or in another case beside it.
CKVRString Partner(const CKVRString& path, const char* lower, const char* upper) {
  // For run1.DDB the tail equals its upper-case form, so the upper ending gives run1.DDF; run1.ddb
  // and a mixed run1.Ddb take the lower one. If no partner is found, the plain candidate is
  // returned and left to the caller's Open.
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

// Clears the flag and the text but closes no stream, so m_separate must be used before this runs.
void CKVRDasyLabFile::Reset() {
  m_separate = false;
  m_headerText.Clear();
}

int CKVRDasyLabFile::OpenForRead(const CKVRString& path) {
  Reset();
  CKVRString headerPath = path;
  const CKVRString tail = path.Right(3);
  // Whichever of the two files is picked, the header is opened first, since its separate word
  // tells where the samples lie.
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

int CKVRDasyLabFile::Close() {
  // The header's result is the one reported; a failure to close the data file does not show in it.
  const int result = m_header.Close();
  if (m_separate) m_data.Close();
  Reset();
  return result;
}

int CKVRDasyLabFile::Read(CKVRMeasurement& measurement) {
  measurement.Reset(false);
  // The channels come first because they continue from the stream position left by the open. The
  // properties need only the text in memory, so no position matters to them.
  int result = ReadBinary(measurement.Channels);
  if (result != 0) return result;
  result = ReadTextProperties(measurement.Properties);
  if (result != 0) return result;
  measurement.Path = m_header.GetPath();
  return 0;
}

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
      // Steps back over the bytes read too far. With 256 bytes read and the byte 26 at index 40,
      // it moves back 215, to the byte right after it.
      m_header.Seek(-static_cast<int64_t>(got - n - 1), 1);
      break;
    }
    text.append(reinterpret_cast<const char*>(chunk), got);
    // A short chunk means the end of the file. Text without a byte 26 is still accepted here;
    // ReadBinary then refuses it, as no IN follows.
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
  // The steps read into this variable only move the position on; the spacing of the samples comes
  // from each block.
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
      // Samples arrive as x and y pairs from blocks with their own start and step, so x is stored
      // explicitly until the conversion at the end.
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
    // Set only after a successful open, so Close leaves m_data alone otherwise.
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
      // An even share at four bytes a sample: 8000 bytes left and 2 channels reserve 1000 each.
      // The test for count above avoids a division by zero.
      const uint32_t perChannel = ClampCount(data->BytesLeft() / 4 / count);
      for (uint32_t k = 0; k < count; ++k) list[k].Reserve(perChannel);
    }

    std::vector<uint8_t> block;
    std::vector<double> values;
    const sample_decoder::Decoder floats =
        sample_decoder::MakeDecoder(sample_decoder::ItemType::kFloat, 1.0, 0.0);
    for (;;) {
      uint16_t index = 0;
      if (data->ReadInt16(&index) != 1) break;
      if (index >= count) {
        // The closing DTDF is first met as an index: D and T read little-endian give 21572, beyond
        // the channel count. The two bytes are given back so that all four can be compared.
        data->Seek(-2, 1);
        uint8_t end[4];
        if (data->ReadBytes(end, 4) != 4 || std::memcmp(end, "DTDF", 4) != 0) return KVR_ERR_DASYLAB_BLOCK;
        break;
      }
      double x0 = 0.0, blockStep = 0.0;
      uint16_t n = 0;
      if (data->ReadDouble(&x0) != 1 || data->ReadDouble(&blockStep) != 1 || data->ReadInt16(&n) != 1) break;
      // The 16-bit n keeps a block to at most 262140 bytes, whatever the file says.
      block.resize(4u * n);
      // A block cut off by the end of the file is dropped whole.
      if (data->ReadBytes(block.data(), block.size()) != block.size()) break;
      CKVRChannel& ch = list[index];
      // Summed in 64 bits so that it cannot wrap: 4294967290 + 10 exceeds the 32-bit limit.
      // Reading stops there and keeps the earlier samples.
      if (static_cast<uint64_t>(ch.Length) + n > 0xFFFFFFFFu) break;
      values.resize(n);
      floats(block.data(), 4, n, values.data());
      // With x0 = 2.0 and a step of 0.5, sample 3 lies at 3.5.
      for (uint32_t j = 0; j < n; ++j) ch.AppendXY(x0 + blockStep * j, values[j]);
    }
  }

  ReadUnits(list);
  for (uint32_t k = 0; k < list.GetCount(); ++k) list[k].ConvertToEquidistant(false, false);
  list.MakeUniqueNames();
  return 0;
}

// Gives the units out in channel order, one line each, taking what follows the tab. The channels
// must therefore exist before the call. When the tabs run out, the remaining channels keep the
// unit they have.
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
  // The kept text starts after the carriage return of the first line, so the properties begin
  // behind the first line feed. An empty line ends them.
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
      // "Rate = 100" becomes the property Rate with the value 100, while "Rate =" is dropped. A
      // line with no equals sign, or starting with one, goes to the comment.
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
