// Allocation of the channels' sample arrays.
//
// Small arrays live on the C heap. Large ones (from 4 MiB) are anonymous
// memory mappings on huge pages where the system grants them, whose pages
// are touched by several threads as they are made, so that the kernel's
// zeroing of fresh pages is not paid on one thread; growing them (the channels grow by a tenth at a time) moves pages
// instead of copying bytes.
//
// Every array is freed or resized with the element count it was made with.
// Allocation failures throw std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sample_storage {

// Arrays from this many bytes are mappings.
inline constexpr size_t kLargeBytes = size_t{4} << 20;

// Whether the system holds length bytes free in blocks of a huge page or
// more. Only then do large blocks ask for huge pages: without such blocks the
// hint makes the first touch wait for the kernel to compact memory, which
// measured slower than small pages.
bool HugePagesAtHand(size_t length);

void* Allocate(size_t bytes, bool zeroed);
// Keeps the first min(oldBytes, newBytes) bytes; the rest is uninitialised.
void* Resize(void* p, size_t oldBytes, size_t newBytes);
void Free(void* p, size_t bytes) noexcept;

template <class T>
T* NewArray(uint32_t count) {
  return count ? static_cast<T*>(Allocate(static_cast<size_t>(count) * sizeof(T), false)) : nullptr;
}
template <class T>
T* NewZeroedArray(uint32_t count) {
  return count ? static_cast<T*>(Allocate(static_cast<size_t>(count) * sizeof(T), true)) : nullptr;
}
template <class T>
T* ResizeArray(T* p, uint32_t oldCount, uint32_t newCount) {
  return static_cast<T*>(
      Resize(p, static_cast<size_t>(oldCount) * sizeof(T), static_cast<size_t>(newCount) * sizeof(T)));
}
template <class T>
void DeleteArray(T* p, uint32_t count) noexcept {
  Free(p, static_cast<size_t>(count) * sizeof(T));
}

}  // namespace sample_storage
