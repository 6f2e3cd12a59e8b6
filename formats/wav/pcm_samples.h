// Little-endian integer PCM codings of interleaved frames: one kernel per
// sample width, chosen once per channel, decoding one channel's samples at a
// fixed stride into doubles, and the saturating 16-bit coding of the writer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/byte_order.h"
#include "foundation/numeric.h"

namespace pcm {

// 8-bit samples are unsigned with 128 as zero.
inline void DecodeU8(const uint8_t* src, size_t stride, size_t n, double* dst) {
  for (size_t i = 0; i < n; ++i, src += stride) dst[i] = static_cast<int>(src[0]) - 128;
}

inline void DecodeS16(const uint8_t* src, size_t stride, size_t n, double* dst) {
  for (size_t i = 0; i < n; ++i, src += stride) dst[i] = LoadLE<int16_t>(src);
}

// The low byte unsigned, the upper two as a signed 16-bit number.
inline void DecodeS24(const uint8_t* src, size_t stride, size_t n, double* dst) {
  for (size_t i = 0; i < n; ++i, src += stride) {
    const int high = LoadLE<int16_t>(src + 1);
    dst[i] = high * 256 + src[0];
  }
}

using DecodeKernel = void (*)(const uint8_t*, size_t, size_t, double*);

// The kernel of a width in bits, null for widths without one.
inline DecodeKernel KernelOfBits(int bits) {
  switch (bits) {
    case 8: return DecodeU8;
    case 16: return DecodeS16;
    case 24: return DecodeS24;
    default: return nullptr;
  }
}

// Saturated to the 16-bit range, then cut toward zero (NaN gives 0). The
// limits are taken in the double domain, where they need no branch.
inline int16_t ToS16(double v) {
  const double low = v < -32768.0 ? -32768.0 : v;
  return static_cast<int16_t>(DoubleToInt(low > 32767.0 ? 32767.0 : low));
}

inline void StoreS16(uint8_t* p, int16_t v) { StoreLE<int16_t>(p, v); }

}  // namespace pcm
