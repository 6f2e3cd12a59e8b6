// Record framing of OXD files: tags, index and size fields, colours, strings,
// and passing over records.
#include <bit>
#include <cstring>

#include "foundation/status.h"
#include "formats/oxd/oxd_file.h"

// Gives the payload width of a single-value record, which has no size field of its own. Another
// tag gives 0, and SkipSingleValue would then stand still after the index.
uint32_t CKVROxdFile::SingleValueBytes(uint8_t tag) {
  switch (tag) {
    case 11:
    case 12:
    case 15:
    case 16: return 1;
    case 19:
    case 20: return 2;
    case 23:
    case 24:
    case 27:
    case 28: return 4;
    case 31:
    case 32: return 8;
    default: return 0;
  }
}

// A failed read sets the tag to 0, so a caller cannot act on the previous one. The settings pass
// takes the nonzero result as the normal end of the file.
int CKVROxdFile::ReadTag(uint8_t& tag) {
  if (ReadByte(&tag) != 1) {
    tag = 0;
    return KVR_ERR_END_OF_DATA;
  }
  return 0;
}

// One byte holds 0 to 254; 0xFF announces a two-byte value, so FF 2C 01 reads as 0x012C = 300.
int CKVROxdFile::ReadIndexField(uint16_t& value) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  uint8_t b;
  if (!ReadU8(b)) return KVR_ERR_END_OF_DATA;
  if (b != 0xFF) {
    value = b;
    return 0;
  }
  return ReadU16(value) ? 0 : KVR_ERR_END_OF_DATA;
}

int CKVROxdFile::WriteIndexField(uint16_t value) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  // 255 itself has to take the long form, FF FF 00, because a lone FF would be read as the escape.
  if (value < 255) {
    WriteU8(static_cast<uint8_t>(value));
  } else {
    const uint8_t b[3] = {0xFF, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    WriteBytes(b, 3);
  }
  return 0;
}

// Works like the index field with wider parts: FF FF announces a 32-bit size, so FF FF 70 11 01 00
// is 70000.
int CKVROxdFile::ReadSizeField(uint32_t& value) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  uint16_t w;
  if (!ReadU16(w)) return KVR_ERR_END_OF_DATA;
  if (w != 0xFFFF) {
    value = w;
    return 0;
  }
  return ReadU32(value) ? 0 : KVR_ERR_END_OF_DATA;
}

int CKVROxdFile::WriteSizeField(uint32_t value) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  // 65534 is the largest size that fits two bytes; 65535 would look like the escape and takes six.
  if (value < 65535) {
    WriteU16(static_cast<uint16_t>(value));
  } else {
    const uint8_t b[6] = {0xFF,
                          0xFF,
                          static_cast<uint8_t>(value),
                          static_cast<uint8_t>(value >> 8),
                          static_cast<uint8_t>(value >> 16),
                          static_cast<uint8_t>(value >> 24)};
    WriteBytes(b, 6);
  }
  return 0;
}

int CKVROxdFile::ReadRgb(uint32_t& colour) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  uint8_t b[3];
  if (ReadBytes(b, 3) != 3) return KVR_ERR_END_OF_DATA;
  // The first byte goes into the low bits and the top eight bits become 0. A short read returns
  // before this and leaves colour as it was.
  colour =
      static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16);
  return 0;
}

int CKVROxdFile::WriteRgb(uint32_t colour) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  const uint8_t b[3] = {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                        static_cast<uint8_t>(colour >> 16)};
  WriteBytes(b, 3);
  return 0;
}

// Seeks from the start of the file, so it works however many payload fields were read. The sum is
// 64-bit, so a size near 4 GB cannot wrap.
void CKVROxdFile::SkipTo(int64_t payloadStart, uint32_t size) {
  Seek(payloadStart + static_cast<int64_t>(size), 0);
}

int CKVROxdFile::SkipRecord(bool withIndex) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  // The index stands before the size and takes one or three bytes, so it has to be read to find
  // the size.
  if (withIndex) {
    uint16_t index;
    if (const int r = ReadIndexField(index)) return r;
  }
  uint32_t size;
  if (const int r = ReadSizeField(size)) return r;
  // A size past the end leaves the position at (or past) the end, so the
  // next tag read ends the pass.
  Seek(static_cast<int64_t>(size), 1);
  return 0;
}

int CKVROxdFile::SkipSingleValue(uint8_t tag, bool withIndex) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  if (withIndex) {
    uint16_t index;
    if (const int r = ReadIndexField(index)) return r;
  }
  Seek(static_cast<int64_t>(SingleValueBytes(tag)), 1);
  return 0;
}

int CKVROxdFile::SkipUnknownRecord(uint8_t tag, bool* unknownSeen) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  uint32_t size;
  const int r = ReadSizeField(size);
  // Set before the size result is tested, so an unknown tag is reported even when the file ends in
  // its size field. The flag is only raised here; BeginPass clears it.
  if (unknownSeen && !IsKnownTag(tag)) *unknownSeen = true;
  if (r) return r;
  Seek(static_cast<int64_t>(size), 1);
  return 0;
}

// ---- Items --------------------------------------------------------------------------

bool CKVROxdFile::ReadF32(float& v) {
  uint32_t bits;
  if (!ReadU32(bits)) return false;
  v = std::bit_cast<float>(bits);
  return true;
}

void CKVROxdFile::WriteU16(uint16_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  WriteBytes(b, 2);
}

void CKVROxdFile::WriteU32(uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  WriteBytes(b, 4);
}

void CKVROxdFile::WriteI64(int64_t v) {
  // Unsigned, so the shifts bring down plain bits: -2 is stored as FE followed by seven FF.
  const uint64_t u = static_cast<uint64_t>(v);
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(u >> (8 * i));
  WriteBytes(b, 8);
}

void CKVROxdFile::WriteF32(float v) { WriteU32(std::bit_cast<uint32_t>(v)); }

// ---- Strings ------------------------------------------------------------------------

int CKVROxdFile::ReadShortString(CKVRString& text) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  uint8_t n;
  if (!ReadU8(n)) return KVR_ERR_END_OF_DATA;
  return ReadString(text, n);
}

void CKVROxdFile::WriteShortString(const CKVRString& text) {
  // Cut to 255 first, so the cast loses no bits and the length byte agrees with the text after it.
  // An empty text is the single byte 0.
  const uint32_t n = oxd::ShortStringLength(text);
  WriteU8(static_cast<uint8_t>(n));
  if (n) WriteBytes(text.CStr(), n);
}

int CKVROxdFile::ReadLongString(CKVRString& text) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  uint16_t n;
  if (const int r = ReadIndexField(n)) return r;
  return ReadString(text, n);
}

void CKVROxdFile::WriteLongString(const CKVRString& text) {
  // At most 65535, so the length fits the index field: 300 bytes of text take three length bytes,
  // and 70000 are cut.
  const uint32_t n = oxd::LongStringLength(text);
  WriteIndexField(static_cast<uint16_t>(n));
  if (n) WriteBytes(text.CStr(), n);
}

// ---- Positions ----------------------------------------------------------------------

int CKVROxdFile::BeginPass(bool* unknownSeen) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  // Cleared after the open check, so a closed file leaves the caller's flag as it was.
  if (unknownSeen) *unknownSeen = false;
  Seek(oxd::kRecordsStart, 0);
  return 0;
}
