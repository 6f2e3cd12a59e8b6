// The channel's sample readers decode exactly what a plain reference decoder
// reads from the same bytes, never allocate for counts the bytes cannot hold,
// and the analyses that follow them stay within the channel.
//
// Input: reader (1 byte), count (4 bytes, little-endian), bits (1 byte),
// delta (1 byte), then the stream.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/file.h"
#include "foundation/status.h"
#include "model/channel.h"

namespace {

// The reference decoder builds the little-endian item byte by byte, so its result does not depend
// on the host's byte order. For kind 2 the bytes 0x34 0x12 give 0x12, then 0x1234 = 4660.
double RawItem(const uint8_t* p, int kind) {
  uint64_t u = 0;
  static const int widths[8] = {1, 1, 2, 2, 4, 4, 4, 8};
  for (int k = widths[kind] - 1; k >= 0; --k) u = (u << 8) | p[k];
  switch (kind) {
    case 0: return static_cast<uint8_t>(u);
    case 1: return static_cast<int8_t>(u);
    case 2: return static_cast<uint16_t>(u);
    case 3: return static_cast<int16_t>(u);
    case 4: return static_cast<uint32_t>(u);
    case 5: return static_cast<int32_t>(static_cast<uint32_t>(u));
    case 6: {
      float f;
      const uint32_t w = static_cast<uint32_t>(u);
      std::memcpy(&f, &w, 4);
      return f;
    }
    default: {
      double d;
      std::memcpy(&d, &u, 8);
      return d;
    }
  }
}

// Bits are compared so that 0.0 and -0.0 differ, while any two NaNs count as equal.
bool SameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (a != a && b != b); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  const int kind = data[0] % 9;  // 8: packed
  const uint32_t n = static_cast<uint32_t>(data[1]) | (static_cast<uint32_t>(data[2]) << 8) |
                     (static_cast<uint32_t>(data[3]) << 16) | (static_cast<uint32_t>(data[4]) << 24);
  const int8_t bits = static_cast<int8_t>(data[5]);
  const bool delta = data[6] & 1;
  const uint8_t* body = data + 7;
  const size_t bodySize = size - 7;

  CKVRFile file;
  if (bodySize) file.GetMemory().Write(body, 1, bodySize);
  if (file.OpenMemoryForRead() != 0) return 0;
  CKVRChannel c;
  c.AppendValue(0.0, 1);  // a gap before the block
  int rc;
  if (kind < 8) {
    // The order must match the kinds in RawItem and the widths below, as kind indexes all three.
    static int (CKVRChannel::*const readers[8])(CKVRFile&, uint32_t, double, double) = {
        &CKVRChannel::AppendUInt8Samples,  &CKVRChannel::AppendInt8Samples,
        &CKVRChannel::AppendUInt16Samples, &CKVRChannel::AppendInt16Samples,
        &CKVRChannel::AppendUInt32Samples, &CKVRChannel::AppendInt32Samples,
        &CKVRChannel::AppendFloatSamples,  &CKVRChannel::AppendDoubleSamples};
    static const size_t widths[8] = {1, 1, 2, 2, 4, 4, 4, 8};
    rc = (c.*readers[kind])(file, n, 1.0, 0.0);
    // A trailing partial item does not count: 10 bytes of 4-byte items hold 2, so n = 5 must
    // append 2 samples and return an error.
    const size_t whole = bodySize / widths[kind];
    const size_t expected = n < whole ? n : whole;
    if (c.Length != expected + 1) std::abort();
    if ((rc == 0) != (n <= whole)) std::abort();
    for (size_t i = 0; i < expected; ++i)
      if (!SameDouble(c.ValueData()[i + 1], RawItem(body + i * widths[kind], kind))) std::abort();
  } else {
    rc = c.AppendPackedSamples(file, n, bits, 1.0, 0.0, delta, 0.0);
    // The product is taken in 64 bits because n can fill 32, and it is rounded up to whole bytes:
    // 3 items of 5 bits need 15 bits, so 2 bytes.
    const uint64_t need = (static_cast<uint64_t>(n) * static_cast<uint8_t>(bits) + 7) / 8;
    if (bits < 1 || bits > 32) {
      if (rc != KVR_ERR_DATA_DAMAGED) std::abort();
    } else if (need > bodySize) {
      // Unlike the fixed-width readers, a packed block that is too short must add nothing; only
      // the gap from before remains.
      if (rc != KVR_ERR_END_OF_DATA || c.Length != 1) std::abort();
    } else {
      // With delta, one extra sample precedes the n decoded ones, which then start at index 2.
      if (rc != 0 || c.Length != 1 + n + (delta ? 1 : 0)) std::abort();
      int32_t sum = 0;
      for (uint32_t k = 0; k < n; ++k) {
        uint64_t r = 0;
        for (int b = 0; b < bits; ++b) {
          // Bits run from the top of each byte: at 5 bits, item 1 takes the low three bits of byte
          // 0 and the top two of byte 1.
          const uint64_t bit = static_cast<uint64_t>(k) * bits + b;
          r = (r << 1) | ((body[bit / 8] >> (7 - bit % 8)) & 1);
        }
        double v = static_cast<double>(r);
        if (delta) {
          // Unsigned addition wraps where signed overflow would be undefined. Deltas are not
          // sign-extended: five set bits add 31, not -1.
          sum = static_cast<int32_t>(static_cast<uint32_t>(sum) + static_cast<uint32_t>(r));
          v = static_cast<double>(sum);
        }
        if (!SameDouble(c.ValueData()[1 + k + (delta ? 1 : 0)], v)) std::abort();
      }
    }
  }
  if (c.GetFlag(0) != 1) std::abort();

  // The analyses the writers run on freshly read channels.
  double step, min, mean, dev, x0, x1, max;
  uint32_t count;
  c.AnalyseValueQuantisation(step, min, count, 0, c.Length);
  c.AnalyseValueDeltaQuantisation(step, min, count, 0, c.Length);
  c.GetStatistics(min, max, mean, dev, x0, x1);
  // The values as x (made ascending and finite) through the grid detection.
  if (c.Length <= 4096) {
    CKVRChannel x;
    double at = 0.0;
    for (uint32_t i = 0; i < c.Length; ++i) {
      const double v = c.ValueData()[i];
      // Each step is finite, not negative and below 1000, so x never descends: -2500.5 adds 500.5
      // and a NaN adds 1.
      at += std::isfinite(v) ? std::fabs(std::fmod(v, 1000.0)) : 1.0;
      x.AppendXY(at, v);
    }
    const uint32_t before = x.Length;
    x.DetectEquidistant();
    if (x.Length > 2 * static_cast<uint64_t>(before) + 1) std::abort();
    // CountValid is compared instead of Length, which may have grown by gap samples.
    if (x.XMode == KVR_XMODE_EQUIDISTANT && x.CountValid() != before) std::abort();  // nothing lost
  }
  return 0;
}
