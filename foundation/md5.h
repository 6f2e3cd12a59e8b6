// MD5 message digest (RFC 1321) as 32 lower-case hexadecimal digits; the BBL
// format stores and checks the digest of its data block in this form.
#pragma once

#include <cstdint>

#include "foundation/kvrstring.h"

class CKVRMemBuffer;

namespace CKVRTools {

// Digests one message: construct, feed with Update, finish with Final.
class CKVRMD5Checksum {
 public:
  CKVRMD5Checksum();
  virtual ~CKVRMD5Checksum() = default;

  // Adds n bytes of the message.
  void Update(const char* data, unsigned n);
  // The digest of the bytes fed so far: padding and length, then the state
  // bytes as two lower-case hexadecimal digits each. The object is not
  // changed, so a second call gives the same text.
  void Final(CKVRString& out) const;

 private:
  // The compression of one 64-byte block into the state.
  static void Transform(uint32_t state[4], const uint8_t block[64]);
  // Little-endian conversion between bytes and 32-bit words; a byte count
  // that is not a multiple of 4 is rounded up to whole words.
  static void BytesToWords(const uint8_t* bytes, unsigned byteCount, uint32_t* words);
  static void WordsToBytes(const uint32_t* words, unsigned byteCount, uint8_t* bytes);

  uint8_t m_block[64];
  uint32_t m_bitCount[2];  // low word first, modulo 2^64
  uint32_t m_state[4];
};

}  // namespace CKVRTools

// out = the digest text of the first n bytes of the buffer's data, by a fresh
// digest object. n is limited to the buffer's size (a negative n digests no
// bytes), so a count taken from a damaged file never reads beyond the data.
CKVRString& Md5HexOfBuffer(CKVRString& out, const CKVRMemBuffer& buffer, int n);
