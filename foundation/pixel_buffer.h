// A 32-bit image in memory: the chart's rendered picture, the background
// pictures of the curve settings, and bitmaps on their way to the screen.
#pragma once

#include <cstdint>

class CKVRPixelBuffer {
 public:
  // Largest picture the buffer takes (one side, and pixels in all). Sizes come
  // from files and from the command line, so they are checked before allocating.
  static constexpr int kMaxSide = 16384;
  static constexpr int64_t kMaxPixels = int64_t(1) << 26;

  CKVRPixelBuffer() = default;
  CKVRPixelBuffer(const CKVRPixelBuffer& other) { Assign(other); }
  CKVRPixelBuffer& operator=(const CKVRPixelBuffer& other) {
    if (this != &other) Assign(other);
    return *this;
  }
  ~CKVRPixelBuffer() { Free(); }

  // Deletes the pixels; width and height stay.
  void Free();
  // Deep copy. Pixels are copied only when the other buffer has them, so
  // assigning from a freed buffer gives sizes without pixels.
  void Assign(const CKVRPixelBuffer& other);
  // Sets the size and allocates width * height pixels, not initialised. Returns
  // none (and keeps the buffer empty, size 0 x 0) for a negative size or one
  // beyond the limits above.
  uint32_t* Allocate(int width, int height);
  // 32: every pixel as 4 bytes; 24: 3 bytes per pixel, tightly packed, the
  // fourth byte dropped; swapRedBlue exchanges the first and third byte. Any
  // other depth writes nothing.
  void ExportPixels(void* destination, short bitsPerPixel, bool swapRedBlue) const;
  // Copies width * height pixels in, exchanging the first and third byte of
  // each when swapRedBlue is set. Does nothing when the buffer has no pixels.
  void ImportPixels(const uint32_t* source, bool swapRedBlue);

  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  uint32_t* GetPixels() { return m_pixels; }
  const uint32_t* GetPixels() const { return m_pixels; }
  bool HasPixels() const { return m_pixels != nullptr; }
  // width * height as a 64-bit count (0 without pixels).
  int64_t PixelCount() const;

 private:
  int m_width = 0;
  int m_height = 0;
  uint32_t* m_pixels = nullptr;
};
