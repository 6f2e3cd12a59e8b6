// Little-endian integer PCM codings of interleaved frames: the decoder of
// each sample width, chosen once per channel and run over one channel's
// samples at the frame's stride, and the saturating 16-bit coding of the
// writer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/byte_order.h"
#include "foundation/numeric.h"
#include "foundation/sample_decoder.h"

namespace pcm {

// The decoder of a sample width in bits (no kernel for widths without one).
// 8-bit samples are unsigned with 128 as zero.
inline sample_decoder::Decoder DecoderOfBits(int bits) {
  using namespace sample_decoder;
  switch (bits) {
    case 8: return MakeDecoder(ItemType::kUInt8, ByteOrder::kLittle, Scaling::kFactorOffset, 1.0, -128.0);
    case 16: return MakeDecoder(ItemType::kInt16, ByteOrder::kLittle, Scaling::kNone);
    case 24: return MakeDecoder(ItemType::kInt24, ByteOrder::kLittle, Scaling::kNone);
    default: return {};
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
