// Sizes and counts taken from a file, worked out so that an overflow is seen
// instead of wrapping: every reader sends its sizes through these before it
// allocates or loops.
#pragma once

#include <cstdint>
#include <limits>

// a * b; false, leaving out untouched, when the product does not fit.
[[nodiscard]] constexpr bool CheckedMul(uint64_t a, uint64_t b, uint64_t& out) noexcept {
  uint64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) return false;
  out = r;
  return true;
}

// a + b; false, leaving out untouched, when the sum does not fit.
[[nodiscard]] constexpr bool CheckedAdd(uint64_t a, uint64_t b, uint64_t& out) noexcept {
  uint64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return false;
  out = r;
  return true;
}

// a * b, or UINT64_MAX when the product does not fit: larger than anything a
// file can hold, so a size check against the bytes left refuses it.
[[nodiscard]] constexpr uint64_t CheckedMulOrMax(uint64_t a, uint64_t b) noexcept {
  uint64_t r = 0;
  return CheckedMul(a, b, r) ? r : std::numeric_limits<uint64_t>::max();
}

// A count cut to limit (a 32-bit length by default).
[[nodiscard]] constexpr uint32_t ClampCount(uint64_t n,
                                            uint32_t limit = std::numeric_limits<uint32_t>::max()) noexcept {
  return n > limit ? limit : static_cast<uint32_t>(n);
}
