// Typed sample items decoded into doubles, for every reader: one table from
// (item type, byte order, scaling) to a kernel that decodes n items standing
// stride bytes apart. A reader chooses its kernel once per block; the rules
// of a single format (values it replaces, values it refuses) stay with that
// format's reader.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sample_decoder {

enum class ItemType : uint8_t {
  kUInt8,   // unsigned byte
  kInt8,    // signed byte
  kUInt16,  // unsigned 16-bit integer
  kInt16,   // signed 16-bit integer
  kInt24,   // signed 24-bit integer
  kUInt32,  // unsigned 32-bit integer
  kInt32,   // signed 32-bit integer
  kUInt48,  // unsigned 48-bit integer
  kUInt64,  // unsigned 64-bit integer
  kInt64,   // signed 64-bit integer
  kFloat,   // IEEE single
  kDouble,  // IEEE double
};

enum class ByteOrder : uint8_t { kLittle, kBig };

// How a raw item r becomes a value. The three are kept apart because they
// differ in the sign of a zero: r * factor keeps a negative zero that
// r * factor + 0.0 turns positive.
enum class Scaling : uint8_t {
  kNone,          // r
  kFactor,        // r * factor
  kFactorOffset,  // r * factor + offset
};

// Bytes of one item.
size_t WidthOf(ItemType type);

// Writes n values to dst from the items at src, src + stride, ... . The
// source and the destination never overlap.
using Kernel = void (*)(const uint8_t* src, size_t stride, size_t n, double* dst, double factor,
                        double offset);

Kernel KernelFor(ItemType type, ByteOrder order, Scaling scaling);

// The raw number for factor 1 and offset 0, else r * factor + offset.
inline Scaling ScalingOf(double factor, double offset) {
  return factor == 1.0 && offset == 0.0 ? Scaling::kNone : Scaling::kFactorOffset;
}

// A kernel bound to its factor and offset, as a block of a channel needs it.
struct Decoder {
  Kernel kernel = nullptr;
  size_t width = 0;
  double factor = 1.0;
  double offset = 0.0;

  void operator()(const uint8_t* src, size_t stride, size_t n, double* dst) const {
    kernel(src, stride, n, dst, factor, offset);
  }
};

Decoder MakeDecoder(ItemType type, ByteOrder order, Scaling scaling, double factor = 1.0,
                    double offset = 0.0);

// Little-endian items with the channels' scaling rule (ScalingOf).
inline Decoder MakeDecoder(ItemType type, double factor, double offset) {
  return MakeDecoder(type, ByteOrder::kLittle, ScalingOf(factor, offset), factor, offset);
}

}  // namespace sample_decoder
