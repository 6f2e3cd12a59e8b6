#include "foundation/sample_decoder.h"

#include <array>
#include <utility>

#include "foundation/byte_order.h"

namespace sample_decoder {

namespace {

constexpr size_t kTypeCount = static_cast<size_t>(ItemType::kDouble) + 1;
constexpr size_t kOrderCount = 2;
constexpr size_t kScalingCount = 3;

constexpr size_t Width(ItemType type) {
  switch (type) {
    case ItemType::kUInt8:
    case ItemType::kInt8: return 1;
    case ItemType::kUInt16:
    case ItemType::kInt16: return 2;
    case ItemType::kInt24: return 3;
    case ItemType::kUInt32:
    case ItemType::kInt32:
    case ItemType::kFloat: return 4;
    case ItemType::kUInt48: return 6;
    default: return 8;
  }
}

template <ItemType T, ByteOrder O>
inline double Load(const uint8_t* p) {
  constexpr bool big = O == ByteOrder::kBig;
  if constexpr (T == ItemType::kUInt8) return p[0];
  if constexpr (T == ItemType::kInt8) return static_cast<int8_t>(p[0]);
  if constexpr (T == ItemType::kUInt16) return LoadItem<uint16_t, big>(p);
  if constexpr (T == ItemType::kInt16) return LoadItem<int16_t, big>(p);
  if constexpr (T == ItemType::kInt24) {
    // The upper two bytes as a signed 16-bit number, the low byte unsigned.
    if constexpr (big) return LoadItem<int16_t, true>(p) * 256 + p[2];
    return LoadItem<int16_t, false>(p + 1) * 256 + p[0];
  }
  if constexpr (T == ItemType::kUInt32) return LoadItem<uint32_t, big>(p);
  if constexpr (T == ItemType::kInt32) return LoadItem<int32_t, big>(p);
  if constexpr (T == ItemType::kUInt48) {
    if constexpr (big)
      return static_cast<double>(LoadItem<uint32_t, true>(p + 2) |
                                 (uint64_t{LoadItem<uint16_t, true>(p)} << 32));
    return static_cast<double>(LoadItem<uint32_t, false>(p) |
                               (uint64_t{LoadItem<uint16_t, false>(p + 4)} << 32));
  }
  if constexpr (T == ItemType::kUInt64) return static_cast<double>(LoadItem<uint64_t, big>(p));
  if constexpr (T == ItemType::kInt64) return static_cast<double>(LoadItem<int64_t, big>(p));
  if constexpr (T == ItemType::kFloat) return LoadItem<float, big>(p);
  if constexpr (T == ItemType::kDouble) return LoadItem<double, big>(p);
}

// Step is the stride when it is known here (0: the caller's), so that the
// common layouts, items side by side and stereo frames, compile to loops the
// compiler can vectorise.
template <ItemType T, ByteOrder O, Scaling S, size_t Step>
void Run(const uint8_t* __restrict src, size_t stride, size_t n, double* __restrict dst, double factor,
         double offset) {
  const size_t step = Step ? Step : stride;
  for (size_t i = 0; i < n; ++i) {
    const double r = Load<T, O>(src + i * step);
    if constexpr (S == Scaling::kNone) dst[i] = r;
    if constexpr (S == Scaling::kFactor) dst[i] = r * factor;
    if constexpr (S == Scaling::kFactorOffset) dst[i] = r * factor + offset;
  }
}

template <ItemType T, ByteOrder O, Scaling S>
void Decode(const uint8_t* src, size_t stride, size_t n, double* dst, double factor, double offset) {
  constexpr size_t w = Width(T);
  if (stride == w) {
    Run<T, O, S, w>(src, stride, n, dst, factor, offset);
  } else if (stride == 2 * w) {
    Run<T, O, S, 2 * w>(src, stride, n, dst, factor, offset);
  } else {
    Run<T, O, S, 0>(src, stride, n, dst, factor, offset);
  }
}

constexpr size_t IndexOf(ItemType type, ByteOrder order, Scaling scaling) {
  return (static_cast<size_t>(type) * kOrderCount + static_cast<size_t>(order)) * kScalingCount +
         static_cast<size_t>(scaling);
}

template <size_t... I>
constexpr std::array<Kernel, sizeof...(I)> MakeTable(std::index_sequence<I...>) {
  return {&Decode<static_cast<ItemType>(I / (kOrderCount * kScalingCount)),
                  static_cast<ByteOrder>(I / kScalingCount % kOrderCount),
                  static_cast<Scaling>(I % kScalingCount)>...};
}

constexpr auto kKernels = MakeTable(std::make_index_sequence<kTypeCount * kOrderCount * kScalingCount>());

}  // namespace

size_t WidthOf(ItemType type) { return Width(type); }

Kernel KernelFor(ItemType type, ByteOrder order, Scaling scaling) {
  return kKernels[IndexOf(type, order, scaling)];
}

Decoder MakeDecoder(ItemType type, ByteOrder order, Scaling scaling, double factor, double offset) {
  return Decoder{KernelFor(type, order, scaling), Width(type), factor, offset};
}

}  // namespace sample_decoder
