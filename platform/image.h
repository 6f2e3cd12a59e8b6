// Picture files: an image built from a 32-bit pixel array, its device-
// independent form for the colour quantizer, the reduction to 8 bits with a
// given palette, and saving as BMP (own writer), GIF (giflib) and JPEG (libjpeg).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi_types.h"

class CKVRImage {
 public:
  // Format codes of CKVRImage::Save.
  static constexpr int kFormatBmp = 1;
  static constexpr int kFormatGif = 2;
  static constexpr int kFormatJpg = 3;

  // Largest image (one side, pixels in all); GIF and JPEG have their own,
  // smaller limits per side, checked when saving.
  static constexpr int kMaxSide = 16384;
  static constexpr int64_t kMaxPixels = int64_t(1) << 26;
  static constexpr int kMaxGifSide = 65535;
  static constexpr int kMaxJpegSide = 65500;

  CKVRImage() = default;
  CKVRImage(const CKVRImage&) = delete;
  CKVRImage& operator=(const CKVRImage&) = delete;

  // Builds a 24-bit image from rows of 24- or 32-bit pixels (bytes B, G, R and,
  // at 32 bits, a fourth byte that is ignored; with swapRedBlue the bytes are
  // R, G, B). With flipRows set row 0 of the array is the top row of the
  // picture, otherwise its bottom row (as in a bottom-up bitmap). False, with
  // the image left empty, for a missing array, a pitch too small for a row, or
  // a size outside 1..kMaxSide per side and kMaxPixels in all.
  bool CreateFromArray(const uint8_t* pixels, int width, int height, int bitsPerPixel, int pitch,
                       bool flipRows, bool swapRedBlue = false);
  void Destroy();

  bool IsValid() const { return !m_dib.empty(); }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  int GetBpp() const { return m_bpp; }

  // The image as a device-independent bitmap: BITMAPINFOHEADER (positive
  // height, rows bottom-up), then biClrUsed palette entries, then the rows,
  // each padded to 4 bytes. None for an empty image.
  const void* GetDIB() const { return m_dib.empty() ? nullptr : m_dib.data(); }
  size_t GetDIBSize() const { return m_dib.size(); }

  // Images made from arrays have no transparent colour and no alpha palette.
  bool IsTransparent() const { return m_transIndex >= 0; }
  RGBQUAD GetTransColor() const;
  bool AlphaPaletteIsValid() const { return m_alphaPalette; }
  void AlphaPaletteEnable(bool enable) { m_alphaPalette = enable && m_alphaPalette; }
  int GetTransIndex() const { return m_transIndex; }
  void SetTransIndex(int index);

  // Palette index nearest to a colour (squared RGB distance; the lowest index
  // wins a tie); 0 for an image without palette.
  uint8_t GetNearestIndex(RGBQUAD colour) const;

  // Reduces a 24-bit image to 8 bits per pixel with the given palette, every
  // pixel taking its nearest entry. Only bits 8 without error diffusion is
  // offered; anything else gives false and leaves the image unchanged.
  bool DecreaseBpp(int bits, bool errorDiffusion, const RGBQUAD* palette, int colours);
  const RGBQUAD* GetPalette() const;
  int GetPaletteSize() const { return m_bpp == 8 ? 256 : 0; }

  void SetJpegQuality(int quality) { m_jpegQuality = quality < 1 ? 1 : (quality > 100 ? 100 : quality); }
  int GetJpegQuality() const { return m_jpegQuality; }

  // Writes the image under a path ('\' counts as '/'). BMP keeps the image's
  // depth, GIF needs the 8-bit form, JPEG takes either. False on any failure,
  // a short write or a failed close included; a partly written file is removed.
  bool Save(const char* path, int format) const;

  // A bottom-up row of the DIB (row 0 is the bottom of the picture).
  const uint8_t* GetRow(int rowFromBottom) const;
  int GetRowStride() const { return m_stride; }

 private:
  size_t PixelOffset() const;
  bool SaveBmp(const char* osPath) const;
  bool SaveGif(const char* osPath) const;
  bool SaveJpeg(const char* osPath) const;

  std::vector<uint8_t> m_dib;
  int m_width = 0;
  int m_height = 0;
  int m_bpp = 0;
  int m_stride = 0;
  int m_transIndex = -1;
  bool m_alphaPalette = false;
  int m_jpegQuality = 75;
};
