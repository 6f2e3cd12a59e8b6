// Pictures the program wrote, read back pixel by pixel for the tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "tests/support/test_support.h"

namespace test {

// A picture of 24 or 32 bits per pixel as COLORREF values, top row first.
struct Bmp {
  int w = 0, h = 0;
  std::vector<COLORREF> px;
  COLORREF At(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
};

// A BMP file of 24 or 32 bits per pixel; empty (0 x 0) for anything else.
inline Bmp ReadBmp(const std::string& path) {
  const Bytes b = ReadFile(path);
  Bmp out;
  const auto u32 = [&](size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
  };
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return out;
  const uint32_t offset = u32(10);
  const int w = int32_t(u32(18)), h = int32_t(u32(22));
  const int bpp = b[28] | b[29] << 8;
  if ((bpp != 24 && bpp != 32) || w <= 0 || h == 0) return out;
  const int rows = std::abs(h), bytes = bpp / 8;
  const size_t stride = (size_t(w) * bytes + 3) / 4 * 4;
  if (b.size() < offset + stride * rows) return out;
  out.w = w;
  out.h = rows;
  out.px.resize(size_t(w) * rows);
  for (int y = 0; y < rows; ++y) {
    const size_t line = offset + stride * size_t(h > 0 ? rows - 1 - y : y);
    for (int x = 0; x < w; ++x) {
      const size_t at = line + size_t(x) * bytes;
      out.px[size_t(y) * w + x] = RGB(b[at + 2], b[at + 1], b[at]);
    }
  }
  return out;
}

}  // namespace test
