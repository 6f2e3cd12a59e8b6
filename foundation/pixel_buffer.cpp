/*
 * Owns one heap block of 32-bit pixels and copies it in and out, optionally with bytes 0 and 2 of
 * each pixel exchanged. Allocate and Assign release the old block before they take a new one.
 * PixelCount ties the pieces together: it is 0 without a block, whatever the stored size, and the
 * copying methods do nothing when it is 0.
 */
#include "foundation/pixel_buffer.h"

#include <cstring>
#include <new>

namespace {

// Exchanges bytes 0 and 2 of a pixel as it lies in memory, whatever the
// machine's byte order.
inline uint32_t SwapFirstAndThird(uint32_t pixel) {
  unsigned char b[4];
  std::memcpy(b, &pixel, 4);
  unsigned char t = b[0];
  b[0] = b[2];
  b[2] = t;
  std::memcpy(&pixel, b, 4);
  return pixel;
}

}  // namespace

int64_t CKVRPixelBuffer::PixelCount() const {
  if (m_pixels == nullptr) return 0;
  return int64_t(m_width) * int64_t(m_height);
}

void CKVRPixelBuffer::Free() {
  delete[] m_pixels;
  m_pixels = nullptr;
}

void CKVRPixelBuffer::Assign(const CKVRPixelBuffer& other) {
  if (this == &other) return;
  Free();
  m_width = other.m_width;
  m_height = other.m_height;
  // A freed source still has its width and height, but its count is 0, so no copy from a null
  // pointer takes place.
  const int64_t n = other.PixelCount();
  if (n > 0) {
    m_pixels = new uint32_t[size_t(n)];
    std::memcpy(m_pixels, other.m_pixels, size_t(n) * 4);
  }
}

uint32_t* CKVRPixelBuffer::Allocate(int width, int height) {
  Free();
  // The limits on the sides come first, which keeps the product at 2^28 or less; 16384 x 16384
  // passes them and fails on the 2^26 total.
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide ||
      int64_t(width) * height > kMaxPixels) {
    m_width = 0;
    m_height = 0;
    return nullptr;
  }
  m_width = width;
  m_height = height;
  const size_t n = size_t(width) * size_t(height);
  // A zero-sized picture still gets a (one-pixel) block, so that callers can
  // tell an allocated empty picture from a failed one.
  m_pixels = new (std::nothrow) uint32_t[n == 0 ? 1 : n];
  if (m_pixels == nullptr) {
    m_width = 0;
    m_height = 0;
  }
  return m_pixels;
}

void CKVRPixelBuffer::ExportPixels(void* destination, short bitsPerPixel, bool swapRedBlue) const {
  const int64_t n = PixelCount();
  if (destination == nullptr || n <= 0) return;
  if (bitsPerPixel == 32) {
    uint32_t* out = static_cast<uint32_t*>(destination);
    if (!swapRedBlue) {
      std::memcpy(out, m_pixels, size_t(n) * 4);
      return;
    }
    for (int64_t i = 0; i < n; ++i) out[i] = SwapFirstAndThird(m_pixels[i]);
  } else if (bitsPerPixel == 24) {
    unsigned char* out = static_cast<unsigned char*>(destination);
    const unsigned char* in = reinterpret_cast<const unsigned char*>(m_pixels);
    // Only the source index changes for the swap. The destination needs 3 bytes per pixel and no
    // row padding.
    const int first = swapRedBlue ? 2 : 0;
    const int third = swapRedBlue ? 0 : 2;
    for (int64_t i = 0; i < n; ++i, in += 4, out += 3) {
      out[0] = in[first];
      out[1] = in[1];
      out[2] = in[third];
    }
  }
}

void CKVRPixelBuffer::ImportPixels(const uint32_t* source, bool swapRedBlue) {
  const int64_t n = PixelCount();
  if (source == nullptr || n <= 0) return;
  if (!swapRedBlue) {
    std::memcpy(m_pixels, source, size_t(n) * 4);
    return;
  }
  // The source must hold PixelCount() pixels. The exchange undoes itself, so a swapped export
  // returns the imported pixels.
  for (int64_t i = 0; i < n; ++i) m_pixels[i] = SwapFirstAndThird(source[i]);
}
