// Field-by-field reading of one OXD property or settings record, and the
// steps that every settings record's reader and writer share.
//
// A record that the end of the file cuts short keeps the fields read before
// the cut: the reader stops at the first short item, so no later field takes
// bytes that belong to no field of its own.
#pragma once

#include <cstdint>

#include "foundation/kvrstring.h"
#include "foundation/status.h"
#include "formats/oxd/oxd_file.h"
#include "model/curve_settings.h"

namespace oxd {

class FieldReader {
 public:
  explicit FieldReader(CKVROxdFile& file) : m_file(file) {}

  // False once an item came short; every later read is then left out.
  bool Ok() const { return m_ok; }

  // A u8 into a field of any integer or bool type (zero-extended).
  template <class T>
  bool U8(T& field) {
    uint8_t v;
    if (!Take(m_ok && m_file.ReadU8(v))) return false;
    field = static_cast<T>(v);
    return true;
  }
  template <class T>
  bool U16(T& field) {
    uint16_t v;
    if (!Take(m_ok && m_file.ReadU16(v))) return false;
    field = static_cast<T>(v);
    return true;
  }
  // An i16 into a wider field, sign-extended, so -1 stays -1.
  template <class T>
  bool I16(T& field) {
    int16_t v;
    if (!Take(m_ok && m_file.ReadI16(v))) return false;
    field = static_cast<T>(v);
    return true;
  }
  bool U32(uint32_t& field) { return Take(m_ok && m_file.ReadU32(field)); }
  bool I32(int32_t& field) { return Take(m_ok && m_file.ReadI32(field)); }
  bool I64(int64_t& field) { return Take(m_ok && m_file.ReadI64(field)); }
  bool F64(double& field) { return Take(m_ok && m_file.ReadF64(field)); }
  bool Index(uint16_t& field) { return Take(m_ok && m_file.ReadIndexField(field) == 0); }
  bool Size(uint32_t& field) { return Take(m_ok && m_file.ReadSizeField(field) == 0); }

  // A text of n bytes; a short one keeps the bytes read and stops the reader.
  bool Text(CKVRString& out, uint32_t n) {
    if (!m_ok) return false;
    m_file.ReadString(out, static_cast<int>(n));
    return Take(static_cast<uint32_t>(out.GetLength()) == n);
  }
  // String field: u8 length and the text.
  bool String(CKVRString& out) {
    uint8_t n;
    return U8(n) && Text(out, n);
  }
  // Long-string field: index-field length and the text.
  bool LongString(CKVRString& out) {
    uint16_t n;
    return Index(n) && Text(out, n);
  }

 private:
  bool Take(bool ok) {
    m_ok = ok;
    return ok;
  }

  CKVROxdFile& m_file;
  bool m_ok = true;
};

// Entry index of a settings list, appending default entries until it exists.
template <class T>
T& GrowTo(CKVRRecordList<T>& list, uint16_t index) {
  while (list.GetCount() <= index) list.Add();
  return list[index];
}

// A sized record appended at the end of the file: its tag and size field.
// Moving to the end flushes what earlier records left in the buffer, so a
// full disk shows here: KVR_ERR_FILE_IO, and nothing of the record is written.
inline int BeginRecord(CKVROxdFile& file, uint8_t tag, uint32_t size) {
  if (file.Seek(0, 2) < 0) return KVR_ERR_FILE_IO;
  file.WriteU8(tag);
  file.WriteSizeField(size);
  return 0;
}
// The result of the writes so far.
inline int WriteResult(const CKVROxdFile& file) { return file.HasWriteError() ? KVR_ERR_FILE_IO : 0; }

}  // namespace oxd
