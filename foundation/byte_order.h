// Fixed-width items loaded from and stored into bytes in the byte order that a
// format names, as every reader and writer needs them: never by casting a
// buffer to a struct. The loads compile to one load (and one swap).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <size_t N>
using ByteOrderWord =
    std::conditional_t<N == 1, uint8_t,
                       std::conditional_t<N == 2, uint16_t, std::conditional_t<N == 4, uint32_t, uint64_t>>>;

template <class W>
constexpr W SwapBytes(W w) {
  if constexpr (sizeof(W) == 2) return __builtin_bswap16(w);
  if constexpr (sizeof(W) == 4) return __builtin_bswap32(w);
  if constexpr (sizeof(W) == 8) return __builtin_bswap64(w);
  return w;
}

// An item of T's width at p, stored big-endian when BigEndian is set.
template <class T, bool BigEndian = false>
inline T LoadItem(const uint8_t* p) {
  static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
  using W = ByteOrderWord<sizeof(T)>;
  W w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (sizeof(T) > 1 && BigEndian != (std::endian::native == std::endian::big)) w = SwapBytes(w);
  return std::bit_cast<T>(w);
}

template <class T>
inline T LoadLE(const uint8_t* p) {
  return LoadItem<T, false>(p);
}

template <class T>
inline T LoadBE(const uint8_t* p) {
  return LoadItem<T, true>(p);
}

// v at p, little-endian.
template <class T>
inline void StoreLE(uint8_t* p, T v) {
  static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
  auto w = std::bit_cast<ByteOrderWord<sizeof(T)>>(v);
  if constexpr (sizeof(T) > 1 && std::endian::native == std::endian::big) w = SwapBytes(w);
  std::memcpy(p, &w, sizeof w);
}

// An item at p in the byte order a file names at run time.
template <class T>
inline T LoadInOrder(const uint8_t* p, bool bigEndian) {
  return bigEndian ? LoadBE<T>(p) : LoadLE<T>(p);
}
