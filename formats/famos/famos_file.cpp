// The FAMOS format object: open and close, the key grammar and its field
// readers, the index of key positions, the lookup of the sample data, the
// text variables and the reading of a whole file.
#include "formats/famos/famos_file.h"

#include <algorithm>
#include <cstring>

#include "foundation/property.h"
#include "foundation/status.h"
#include "model/channel_list.h"
#include "model/measurement.h"

namespace {

bool IsSeparator(char c) { return c == ',' || c == ';'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The real field's hexadecimal form "0x...*factor": the digits between the
// nearest 'x' and the end of the part before '*', each weighing 16 to the
// power of its distance from that end (characters that are no digits weigh
// nothing but keep their place), times the part after '*'.
bool ReadHexReal(const CKVRString& text, double& out) {
  const int star = text.FindChar('*');
  if (star <= 0) return false;
  CKVRString digits = text.Left(star);
  digits.Trim();
  CKVRString factor = text.Mid(star + 1);
  factor.Trim();
  double value = 0.0;
  double weight = 1.0;
  for (int i = digits.GetLength() - 1; i >= 0; --i) {
    const char c = digits.CStr()[i];
    if (c == 'x' || c == 'X') break;
    const int d = HexDigit(c);
    if (d > 0) value += d * weight;
    weight *= 16.0;
  }
  out = value * factor.ToDouble();
  return true;
}

}  // namespace

CKVRFamosFile::CKVRFamosFile() { ResetKeyIndex(); }

CKVRFamosFile::~CKVRFamosFile() { m_file.Close(); }

void CKVRFamosFile::ResetKeyIndex() {
  m_version = 0;
  m_key.Clear();
  m_keysIndexed = false;
  m_bufferShared = false;
  m_joinsSplit = false;
  m_channelKeys.clear();
  m_secondComponents.clear();
  m_firstComponents.clear();
  m_buffers.clear();
  m_dataKeys.clear();
  m_dataStartsMade = false;
  m_firstDataStart = -1;
  m_dataStarts.clear();
  m_channelsBefore.clear();
  m_groups.clear();
  m_v1Channels = 0;
}

int CKVRFamosFile::OpenForRead(const CKVRString& path) {
  if (IsOpen()) Close();
  ResetKeyIndex();
  const int result = m_file.Open(path, CKVRFile::kRead);
  if (result != 0) {
    m_path.Clear();
    return result;
  }
  m_path = m_file.GetPath();
  m_size = m_file.GetSize();
  const int version = ReadVersion();
  if (version != 1 && version != 2) {
    Close();
    return KVR_ERR_NOT_FAMOS;
  }
  m_version = static_cast<int16_t>(version);
  m_key.Clear();
  return 0;
}

int CKVRFamosFile::OpenMemoryForRead(const void* data, size_t size, const CKVRString& path) {
  if (IsOpen()) Close();
  ResetKeyIndex();
  if (size == 0) return KVR_ERR_NOT_FAMOS;
  CKVRMemBuffer& memory = m_file.GetMemory();
  memory.Free();
  if (size > CKVRMemBuffer::kMaxSize || memory.Write(data, 1, size) != size) return KVR_ERR_FILE_IO;
  const int result = m_file.OpenMemoryForRead();
  if (result != 0) return result;
  m_path = path.ToBackslashes();
  m_size = static_cast<int64_t>(size);
  const int version = ReadVersion();
  if (version != 1 && version != 2) {
    Close();
    return KVR_ERR_NOT_FAMOS;
  }
  m_version = static_cast<int16_t>(version);
  m_key.Clear();
  return 0;
}

int CKVRFamosFile::OpenForWrite(const CKVRString& path) {
  if (IsOpen()) Close();
  ResetKeyIndex();
  const int result = m_file.Open(path, CKVRFile::kWrite);
  if (result != 0) {
    m_path.Clear();
    return result;
  }
  m_path = m_file.GetPath();
  m_version = 2;
  return 0;
}

int CKVRFamosFile::Close() {
  const int result = m_file.Close();
  m_file.Reset(CKVRFile::kDisk);
  m_file.GetMemory().Free();
  m_size = 0;
  ResetKeyIndex();
  return result;
}

// ---- Key grammar ---------------------------------------------------------------

bool CKVRFamosFile::ReadChar(char& c) { return m_file.ReadByte(&c) == 1; }

void CKVRFamosFile::SkipBytes(int n) {
  char c;
  for (int i = 0; i < n && ReadChar(c); ++i) {
  }
}

int CKVRFamosFile::SeekTo(int64_t position) {
  if (position < 0 || position > m_size) return KVR_ERR_END_OF_DATA;
  m_file.Seek(position, 0);
  return 0;
}

int CKVRFamosFile::ReadVersion() {
  char head[4];
  if (m_file.ReadBytes(head, 4) != 4 || std::memcmp(head, "|CF,", 4) != 0) return 0;
  char c;
  if (!ReadChar(c) || (c != '1' && c != '2')) return 0;
  NextKey();  // the key behind the version; a file of the version alone is still one
  return c - '0';
}

int CKVRFamosFile::SkipToNextKey() {
  char c;
  while (ReadChar(c))
    if (c == '|') return 0;
  return KVR_ERR_END_OF_DATA;
}

int CKVRFamosFile::ReadKeyName() {
  char name[3];
  if (m_file.ReadBytes(name, 3) != 3) return KVR_ERR_END_OF_DATA;
  m_key.Assign(name, 2);
  return 0;
}

int CKVRFamosFile::NextKey() {
  const int result = SkipToNextKey();
  if (result != 0) {
    m_key.Clear();
    return result;
  }
  return ReadKeyName();
}

int CKVRFamosFile::FindKey(const char* name) {
  while (!(m_key == name)) {
    const int result = PassOverKey();
    if (result != 0) return result;
  }
  SkipBytes(2);  // the key's version
  return 0;
}

void CKVRFamosFile::SkipToSeparator() {
  char c;
  while (ReadChar(c))
    if (IsSeparator(c)) return;
}

// At most 255 characters are kept; a longer field loses its 256th character
// and the rest of it becomes the next field.
void CKVRFamosFile::ReadFieldText(char* buffer, int& length) {
  length = 0;
  char c;
  while (ReadChar(c)) {
    if (IsSeparator(c)) break;
    if (length == 255) break;
    buffer[length++] = c;
  }
}

void CKVRFamosFile::ReadIntField(int32_t& out) {
  char buffer[256];
  int n;
  ReadFieldText(buffer, n);
  CKVRString text;
  text.Assign(buffer, n);
  const bool hex =
      std::memchr(buffer, 'x', static_cast<size_t>(n)) || std::memchr(buffer, 'X', static_cast<size_t>(n));
  out = hex ? text.HexToLong() : text.ToLong();
}

void CKVRFamosFile::ReadRealField(double& out) {
  char buffer[256];
  int n;
  ReadFieldText(buffer, n);
  CKVRString text;
  text.Assign(buffer, n);
  if (std::memchr(buffer, 'x', static_cast<size_t>(n)) || std::memchr(buffer, 'X', static_cast<size_t>(n))) {
    ReadHexReal(text, out);  // without '*' the target stays
    return;
  }
  out = text.ToDouble();
}

void CKVRFamosFile::ReadStringField(CKVRString& out, int32_t length, bool upToLength, int32_t keep) {
  out.Clear();
  if (length <= 0) {
    SkipToSeparator();
    return;
  }
  char c;
  if (upToLength) {
    while ((out.GetLength() < length) && ReadChar(c)) {
      if (IsSeparator(c)) return;
      out += c;
    }
  } else {
    // The declared length holds: the text may contain ',' and ';'. It is never
    // longer than what the file still holds.
    const int64_t n = std::min<int64_t>(length, static_cast<int64_t>(m_file.BytesLeft()));
    if (n > 0 && keep > 0) m_file.ReadString(out, static_cast<int>(std::min<int64_t>(n, keep)));
    if (n > keep) m_file.Seek(n - keep, 1);
  }
  if (ReadChar(c) && !IsSeparator(c)) SkipToSeparator();
}

// Passes over the key whose name was just read and reads the next key name.
// A key whose declared length ends at its ';' is jumped over, so that texts
// holding '|' create no keys; otherwise the next '|' is searched from here.
int CKVRFamosFile::PassOverKey() {
  const int64_t start = m_file.Tell();
  // Version-1 keys have no common length field.
  if (m_version == 2) {
    int32_t version = 0, length = -1;
    ReadIntField(version);  // number fields stop after 256 characters, so a scan stays short
    ReadIntField(length);
    const int64_t end = m_file.Tell() + static_cast<int64_t>(length);
    char c = 0;
    if (length >= 0 && end < m_size && SeekTo(end) == 0 && ReadChar(c) && c == ';') return NextKey();
    SeekTo(start);
  }
  return NextKey();
}

// Behind the index field of a |CS key the reader jumps length + 1 from
// behind the length field, right behind the key's ';', and searches the next
// '|' there. A jump that does not go forward or leaves the file ends the scan.
int CKVRFamosFile::JumpOverDataKey() {
  SkipBytes(2);
  int32_t length = -1;
  ReadIntField(length);
  if (length < 0) return KVR_ERR_END_OF_DATA;
  const int64_t target = m_file.Tell() + static_cast<int64_t>(length) + 1;
  if (target > m_size) return KVR_ERR_END_OF_DATA;
  SeekTo(target);
  return NextKey();
}

// ---- Index -----------------------------------------------------------------------

int CKVRFamosFile::IndexKeys() {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  const int16_t version = m_version;
  ResetKeyIndex();
  m_version = version;
  SeekTo(0);
  m_key.Clear();
  int result = NextKey();
  if (m_version == 1) {
    while (result == 0 && !(m_key == "CR")) result = PassOverKey();
    if (result != 0) return result;
    SkipBytes(2);
    int32_t count = 0;
    ReadIntField(count);
    // A count that the file cannot hold is cut: every |CR entry takes more
    // than sixteen bytes.
    m_v1Channels = count <= 0 ? 0u : static_cast<uint32_t>(std::min<int64_t>(count, m_size / 16));
    m_v1Channels = std::min<uint32_t>(m_v1Channels, kMaxIndex);
    m_keysIndexed = true;
    return 0;
  }
  int32_t group = -1;
  int32_t pendingSecond = -1;
  int32_t channels = 0;
  size_t groupFirst = 0;  // the first channel of the current |CG
  while (result == 0) {
    const int32_t position = static_cast<int32_t>(m_file.Tell() - 3);
    if (m_key == "CG") {
      group = position;
      pendingSecond = -1;
      groupFirst = m_secondComponents.size();
      result = PassOverKey();
    } else if (m_key == "CC") {
      const int64_t start = m_file.Tell();
      SkipBytes(2);
      int32_t length = 0, component = 0;
      ReadIntField(length);
      ReadIntField(component);
      if (component == 1) {
        m_firstComponents.push_back(position);
        m_secondComponents.push_back(pendingSecond);
        m_channelKeys.push_back(group);
        ++channels;
      } else if (component == 2) {
        // Several y components of one field share the x that follows them.
        for (size_t k = groupFirst; k < m_secondComponents.size(); ++k)
          if (m_secondComponents[k] == -1) m_secondComponents[k] = position;
        pendingSecond = position;
      }
      SeekTo(start);
      result = PassOverKey();
    } else if (m_key == "CS") {
      m_dataKeys.push_back(position);
      m_channelsBefore.push_back(channels);
      result = JumpOverDataKey();
    } else if (m_key == "CB") {
      SkipBytes(2);
      int32_t length = 0, index = 0, nameLength = 0;
      ReadIntField(length);
      ReadIntField(index);
      ReadIntField(nameLength);
      CKVRString name, comment;
      ReadStringField(name, nameLength);
      int32_t commentLength = 0;
      ReadIntField(commentLength);
      ReadStringField(comment, commentLength);
      if (index >= 1 && index <= kMaxIndex) {
        if (m_groups.size() < static_cast<size_t>(index)) m_groups.resize(static_cast<size_t>(index));
        m_groups[static_cast<size_t>(index) - 1] = name;
      }
      // The texts were read by their lengths: the scan goes on from here and
      // never reads them twice.
      result = NextKey();
    } else if (m_key == "Cb") {
      const int64_t start = m_file.Tell();
      SkipBytes(2);
      int32_t length = 0, buffers = 0, userBytes = 0, reference = -1;
      ReadIntField(length);
      ReadIntField(buffers);
      ReadIntField(userBytes);
      if (buffers != 1) {
        // Several buffers in one key are not read; the channels indexed so far
        // stay, and the index is not made again for every channel.
        m_keysIndexed = true;
        return 0;
      }
      ReadIntField(reference);
      if (reference >= 0 && reference <= kMaxIndex) {
        if (m_buffers.size() <= static_cast<size_t>(reference))
          m_buffers.resize(static_cast<size_t>(reference) + 1, 0);
        m_buffers[static_cast<size_t>(reference)] = position;
      }
      SeekTo(start);
      result = PassOverKey();
    } else if (m_key == "CI") {
      ++channels;
      m_firstComponents.push_back(position);
      m_channelKeys.push_back(position);
      m_secondComponents.push_back(-1);
      if (!m_dataKeys.empty()) {
        m_channelsBefore.front() = channels;
      } else {
        m_dataKeys.push_back(position);
        m_channelsBefore.push_back(channels);
      }
      result = PassOverKey();
    } else {
      result = PassOverKey();
    }
  }
  m_keysIndexed = true;
  return 0;
}

int CKVRFamosFile::SeekDataKey(int32_t index, int32_t skip) {
  if (m_dataKeys.empty()) return KVR_ERR_KEY_MISSING;
  if (!m_dataStartsMade) {
    // The keys are visited in file order. A |CI single value indexed before
    // the first |CS holds no samples and is passed over. A key of another
    // version than 1 or 2, or a compressed one, keeps its place with no
    // start, so the channels that need it fail instead of reading the fields
    // as samples.
    m_dataStartsMade = true;
    bool first = true;
    for (const int32_t position : m_dataKeys) {
      if (SeekTo(position) != 0 || ReadKeyName() != 0) break;
      if (!(m_key == "CS")) continue;
      int32_t version = 0, length = 0, keyIndex = 0;
      ReadIntField(version);
      ReadIntField(length);
      ReadIntField(keyIndex);
      int64_t start = m_file.Tell();
      if (version == 2) {
        int32_t compression = -1, byteCount = 0;
        ReadIntField(compression);
        ReadIntField(byteCount);
        start = compression == 0 ? m_file.Tell() : -1;
      } else if (version != 1) {
        start = -1;
      }
      if (first) m_firstDataStart = start;
      first = false;
      m_dataStarts.emplace(keyIndex, start);
    }
  }
  int64_t start = m_firstDataStart;
  if (index != -1) {
    const auto found = m_dataStarts.find(index);
    start = found == m_dataStarts.end() ? -1 : found->second;
  }
  if (start < 0 || SeekTo(start) != 0) return KVR_ERR_KEY_MISSING;
  m_key = "CS";
  if (skip > 0) m_file.Seek(skip, 1);
  return 0;
}

// ---- Texts -----------------------------------------------------------------------

int CKVRFamosFile::ReadTexts(CKVRPropertyList& properties) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  properties.Clear();
  if (m_version == 1) return 0;
  SeekTo(0);
  m_key.Clear();
  int result = NextKey();
  while (result == 0) {
    if (m_key == "CS") {
      result = JumpOverDataKey();
      continue;
    }
    if (!(m_key == "CT")) {
      result = PassOverKey();
      continue;
    }
    // Only version 1 is a single text; other versions (text lists) are
    // passed over.
    const int64_t behindName = m_file.Tell();
    int32_t version = 0;
    ReadIntField(version);
    if (version != 1) {
      SeekTo(behindName);
      result = PassOverKey();
      continue;
    }
    int32_t length = 0, group = 0, nameLength = 0, textLength = 0, commentLength = 0;
    CKVRString name, text, comment;
    ReadIntField(length);
    ReadIntField(group);
    ReadIntField(nameLength);
    ReadStringField(name, nameLength);
    ReadIntField(textLength);
    ReadStringField(text, textLength);
    ReadIntField(commentLength);
    ReadStringField(comment, commentLength);
    if (name == "_Comment") {
      properties.Set(CKVRProperty(CKVRString("Comment"), text, 1));
    } else {
      CKVRProperty property(name, text, comment == "QZW" ? 1 : 0);
      property.Unscramble(1, false);
      properties.Set(property);
    }
    result = NextKey();
  }
  return 0;
}

// ---- Whole file ------------------------------------------------------------------

int CKVRFamosFile::Read(CKVRMeasurement& measurement) {
  measurement.Reset(false);
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  SeekTo(0);
  const int version = ReadVersion();
  m_version = static_cast<int16_t>(version == 1 || version == 2 ? version : 0);
  m_key.Clear();
  int result = ReadTexts(measurement.Properties);
  if (result != 0) return result;
  result = ReadChannels(measurement.Channels, false);
  if (result != 0) return result;
  measurement.Path = m_path;
  return 0;
}
