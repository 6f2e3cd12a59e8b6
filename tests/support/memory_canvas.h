// A memory context with a bitmap of its own selected, for the drawing tests:
// filled white (or black) when made, released with everything it selected
// when it goes.
#pragma once

#include "platform/gdi.h"

namespace test {

struct MemoryCanvas {
  MemoryCanvas(int width, int height, DWORD fill = WHITENESS) : w(width), h(height) {
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateCompatibleBitmap(dc, w, h);
    old = SelectObject(dc, bmp);
    PatBlt(dc, 0, 0, w, h, fill);
  }
  ~MemoryCanvas() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  MemoryCanvas(const MemoryCanvas&) = delete;
  MemoryCanvas& operator=(const MemoryCanvas&) = delete;

  // The pixel as the context gives it, with its top byte.
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }

  HDC dc;
  HBITMAP bmp;
  HGDIOBJ old;
  int w, h;
};

}  // namespace test
