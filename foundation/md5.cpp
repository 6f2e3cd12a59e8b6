/*
 * Computes an MD5 digest in steps. Update counts the message bits, gathers bytes in m_block and
 * hands whole 64-byte blocks to Transform, which folds them into m_state. Final pads a copy of the
 * object through the same Update and prints the copied state as hexadecimal text, so feeding may
 * go on afterwards. The fill level of m_block is not stored but derived from the bit count, so the
 * two must move together. Md5HexOfBuffer runs the sequence once over a memory buffer.
 */
#include "foundation/md5.h"

#include <cstring>

#include "foundation/membuffer.h"

namespace CKVRTools {

namespace {

// n must lie in 1 to 31, because a shift by 32 is undefined; the table below stays within 4 to 23.
constexpr uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Per-round shift amounts and the sine-derived constants of RFC 1321.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

}  // namespace

CKVRMD5Checksum::CKVRMD5Checksum()
    : m_block{}, m_bitCount{0, 0}, m_state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

// Shifting byte by byte keeps the result independent of the host's byte order: 01 02 03 04 gives
// 0x04030201. Missing bytes of the last word count as zero.
void CKVRMD5Checksum::BytesToWords(const uint8_t* bytes, unsigned byteCount, uint32_t* words) {
  const unsigned wordCount = (byteCount + 3) / 4;
  for (unsigned w = 0; w < wordCount; ++w) {
    uint32_t value = 0;
    for (unsigned b = 0; b < 4; ++b) {
      const unsigned i = w * 4 + b;
      if (i < byteCount) value |= static_cast<uint32_t>(bytes[i]) << (8 * b);
    }
    words[w] = value;
  }
}

void CKVRMD5Checksum::WordsToBytes(const uint32_t* words, unsigned byteCount, uint8_t* bytes) {
  for (unsigned i = 0; i < byteCount; ++i) {
    bytes[i] = static_cast<uint8_t>(words[i / 4] >> (8 * (i % 4)));
  }
}

void CKVRMD5Checksum::Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  BytesToWords(block, 64, x);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (b & d) | (c & ~d);
      // Visits the sixteen words in another order: i = 16, 17, 18 gives 1, 6, 11.
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    const uint32_t rotated = RotateLeft(a + f + kSine[i] + x[g], kShift[i]);
    a = d;
    d = c;
    c = b;
    b += rotated;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void CKVRMD5Checksum::Update(const char* data, unsigned n) {
  if (!data || n == 0) return;
  // Must be read before the count advances. The low word suffices, since 2^32 bits are a whole
  // number of blocks.
  unsigned used = (m_bitCount[0] >> 3) & 63;
  const uint32_t bits = static_cast<uint32_t>(n) << 3;
  m_bitCount[0] += bits;
  // An unsigned sum smaller than its addend has wrapped, which is the carry.
  if (m_bitCount[0] < bits) ++m_bitCount[1];
  // The three top bits of n, lost in the shift above, belong to the high word: n = 2^29 adds 0 low
  // and 1 high.
  m_bitCount[1] += static_cast<uint32_t>(n) >> 29;

  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
  unsigned i = 0;
  if (used + n >= 64) {
    i = 64 - used;
    // With 60 bytes waiting and n = 10, four bytes complete the block and the other six start the
    // next one.
    std::memcpy(m_block + used, bytes, i);
    Transform(m_state, m_block);
    for (; n - i >= 64; i += 64) Transform(m_state, bytes + i);
    used = 0;
  }
  std::memcpy(m_block + used, bytes + i, n - i);
}

void CKVRMD5Checksum::Final(CKVRString& out) const {
  // Padding changes count and state, so it goes into a copy; the length comes from this object's
  // count, which excludes the padding.
  CKVRMD5Checksum tail(*this);
  uint8_t length[8];
  WordsToBytes(m_bitCount, 8, length);
  const unsigned used = (m_bitCount[0] >> 3) & 63;
  // Leaves exactly 8 bytes of a block for the length: 55 used bytes need 1 byte of padding, 56
  // need 64.
  const unsigned padding = used < 56 ? 56 - used : 120 - used;
  static const uint8_t kPadding[64] = {0x80};
  tail.Update(reinterpret_cast<const char*>(kPadding), padding);
  tail.Update(reinterpret_cast<const char*>(length), 8);

  uint8_t digest[16];
  WordsToBytes(tail.m_state, 16, digest);
  static const char kHex[] = "0123456789abcdef";
  char text[33];
  for (int i = 0; i < 16; ++i) {
    text[2 * i] = kHex[digest[i] >> 4];
    text[2 * i + 1] = kHex[digest[i] & 15];
  }
  text[32] = 0;
  out = text;
}

}  // namespace CKVRTools

CKVRString& Md5HexOfBuffer(CKVRString& out, const CKVRMemBuffer& buffer, int n) {
  uint32_t count = n < 0 ? 0 : static_cast<uint32_t>(n);
  if (count > buffer.GetSize()) count = buffer.GetSize();
  CKVRTools::CKVRMD5Checksum md5;
  md5.Update(reinterpret_cast<const char*>(buffer.GetData()), count);
  md5.Final(out);
  return out;
}
