/*
 * Checks the drawing layer from outside: a test typically builds a small white bitmap, draws on it
 * through the public calls and compares pixels, ink boxes and return values with worked-out
 * numbers. Canvas turns the bitmap into text rows, counts and boxes, so failures read in terms of
 * what was painted. Where Arial cannot be resolved, the font checks are skipped. Tests put a stock
 * or earlier object back before deleting their own, because the layer refuses to delete what a
 * context still holds.
 */
#include "platform/gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/work_count.h"
#include "tests/support/memory_canvas.h"

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;

// A memory context with a white bitmap selected.
struct Canvas : test::MemoryCanvas {
  Canvas(int width, int height) : MemoryCanvas(width, height) {}
  // The pixels that are no longer white, as a box.
  RECT InkBox() const {
    // Starts inverted, so a canvas with no ink comes back with left beyond right, which callers
    // can test for. One inked pixel at (5, 6) gives {5, 6, 6, 7}, half-open like the boxes of the
    // layer.
    RECT r{w, h, -1, -1};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (At(x, y) != kWhite) {
          r.left = std::min<LONG>(r.left, x);
          r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x + 1);
          r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    return r;
  }
  int Count(COLORREF c) const {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n += At(x, y) == c;
    return n;
  }
  // Renders the pixels x0 to x1 - 1 of one row as text; a pixel of a third colour shows as a dot
  // just like the background.
  std::string Row(int y, int x0, int x1, COLORREF on) const {
    std::string s;
    for (int x = x0; x < x1; ++x) s += At(x, y) == on ? '#' : '.';
    return s;
  }
};

void ExpectBox(const RECT& r, int l, int t, int rr, int b) {
  EXPECT_EQ(r.left, l);
  EXPECT_EQ(r.top, t);
  EXPECT_EQ(r.right, rr);
  EXPECT_EQ(r.bottom, b);
}

}  // namespace

// A COLORREF keeps red in its low byte while the bitmap stores blue first, so RGB(1, 2, 3) has to
// come out as the bytes 3, 2, 1, 0.
TEST(KVRGdi, ColourByteOrderInTheBitmap) {
  Canvas c(2, 2);
  EXPECT_EQ(SetPixel(c.dc, 0, 0, RGB(255, 0, 0)), RGB(255, 0, 0));
  SetPixel(c.dc, 1, 0, RGB(1, 2, 3));
  uint8_t bits[16];
  ASSERT_EQ(GetBitmapBits(c.bmp, 16, bits), 16);
  // A 32-bit device bitmap holds B, G, R, X.
  EXPECT_EQ(std::vector<uint8_t>(bits, bits + 8), (std::vector<uint8_t>{0, 0, 255, 0, 3, 2, 1, 0}));
  EXPECT_EQ(c.At(0, 0), RGB(255, 0, 0));
  BITMAP bm;
  ASSERT_EQ(GetObject(c.bmp, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 2);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_EQ(bm.bmWidthBytes, 8);
}

TEST(KVRGdi, RectanglesAreNormalisedAndHalfOpen) {
  Canvas c(10, 10);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT inverted{5, 5, 2, 2};
  FillRect(c.dc, &inverted, red);
  ExpectBox(c.InkBox(), 2, 2, 5, 5);
  EXPECT_EQ(c.Count(RGB(255, 0, 0)), 9);

  PatBlt(c.dc, 0, 0, 10, 10, WHITENESS);
  HGDIOBJ oldBrush = SelectObject(c.dc, red);
  PatBlt(c.dc, 8, 8, -3, -2, PATCOPY);  // negative sizes count back from the point
  // 8 - 3 is 5 and 8 - 2 is 6; the point itself, (8, 8), becomes the excluded corner.
  ExpectBox(c.InkBox(), 5, 6, 8, 8);

  PatBlt(c.dc, 0, 0, 10, 10, WHITENESS);
  RECT inv{7, 1, 3, 4};
  InvertRect(c.dc, &inv);
  ExpectBox(c.InkBox(), 3, 1, 7, 4);
  EXPECT_EQ(c.At(3, 1), 0u);
  uint8_t px[4];
  GetBitmapBits(c.bmp, 4, px);
  EXPECT_EQ(px[3], 0);  // the fourth byte is not inverted
  // The old brush goes back first, since a selected object cannot be deleted.
  SelectObject(c.dc, oldBrush);
  DeleteObject(red);
}

TEST(KVRGdi, PatBltRasterOperations) {
  struct Case {
    DWORD rop;
    COLORREF before, expected;
  } cases[] = {
      {PATCOPY, RGB(1, 2, 3), RGB(0x10, 0x20, 0x30)},
      {PATINVERT, RGB(0xFF, 0x0F, 0x00), RGB(0xEF, 0x2F, 0x30)},
      {DSTINVERT, RGB(0x10, 0x20, 0x30), RGB(0xEF, 0xDF, 0xCF)},
      {BLACKNESS, RGB(9, 9, 9), RGB(0, 0, 0)},
      {WHITENESS, RGB(9, 9, 9), kWhite},
  };
  Canvas c(3, 3);
  HBRUSH b = CreateSolidBrush(RGB(0x10, 0x20, 0x30));
  SelectObject(c.dc, b);
  for (const Case& k : cases) {
    SetPixel(c.dc, 1, 1, k.before);
    // With the brush 10 20 30 in hex, PATINVERT over FF 0F 00 gives EF 2F 30 by exclusive or, and
    // DSTINVERT over 10 20 30 gives EF DF CF without using the brush.
    PatBlt(c.dc, 1, 1, 1, 1, k.rop);
    EXPECT_EQ(c.At(1, 1), k.expected) << std::hex << k.rop;
  }
  SelectObject(c.dc, GetStockObject(NULL_BRUSH));
  SetPixel(c.dc, 1, 1, RGB(5, 5, 5));
  PatBlt(c.dc, 0, 0, 3, 3, PATCOPY);  // a null brush paints nothing
  EXPECT_EQ(c.At(1, 1), RGB(5, 5, 5));
  DeleteObject(b);
}

TEST(KVRGdi, LinesLeaveOutTheirEndPixel) {
  struct Case {
    int x0, y0, x1, y1;
    // Expected ink box, half-open. From (6, 2) to (1, 2) the pixels 6 down to 2 are drawn, which
    // gives 2 to 7.
    int l, t, r, b;
  } cases[] = {
      {1, 1, 6, 1, 1, 1, 6, 2},  // right
      {6, 2, 1, 2, 2, 2, 7, 3},  // left: the start pixel is drawn, the end is not
      {3, 1, 3, 7, 3, 1, 4, 7},  // down
      {1, 1, 5, 5, 1, 1, 5, 5},  // diagonal
  };
  for (const Case& k : cases) {
    Canvas c(10, 10);
    MoveToEx(c.dc, k.x0, k.y0, nullptr);
    LineTo(c.dc, k.x1, k.y1);
    ExpectBox(c.InkBox(), k.l, k.t, k.r, k.b);
    POINT p;
    // The position is the requested end point, although its pixel stays white, so the next line
    // can start there and draw it.
    GetCurrentPositionEx(c.dc, &p);
    EXPECT_EQ(p.x, k.x1);
    EXPECT_EQ(p.y, k.y1);
  }
}

TEST(KVRGdi, DashPatternsOfOnePixelPens) {
  struct Case {
    int style;
    const char* pattern;  // one period
  } cases[] = {
      {PS_DASH, "##################......"},
      {PS_DOT, "###..."},
      {PS_DASHDOT, "#########......###......"},
      {PS_DASHDOTDOT, "#########...###...###..."},
  };
  for (const Case& k : cases) {
    Canvas c(60, 3);
    HPEN pen = CreatePen(k.style, 1, 0);
    SelectObject(c.dc, pen);
    SetBkMode(c.dc, TRANSPARENT);
    MoveToEx(c.dc, 0, 1, nullptr);
    // 48 pixels hold two periods of the three long patterns, 24 each, and eight of the dots, 6
    // each.
    LineTo(c.dc, 48, 1);
    const std::string period = k.pattern;
    std::string expected;
    while (expected.size() < 48) expected += period;
    EXPECT_EQ(c.Row(1, 0, 48, 0), expected.substr(0, 48)) << k.style;

    // An opaque background fills the gaps with the background colour.
    SetBkMode(c.dc, OPAQUE);
    SetBkColor(c.dc, RGB(0, 255, 0));
    MoveToEx(c.dc, 0, 2, nullptr);
    LineTo(c.dc, 24, 2);
    // Row 1 was drawn with transparent gaps, so the green found is that of the 24 pixels in row 2
    // alone.
    EXPECT_EQ(c.Count(RGB(0, 255, 0)), int(std::count(expected.begin(), expected.begin() + 24, '.')));

    // Short segments, each begun with a move to where the last one ended,
    // go on with the pattern; a move elsewhere starts it again.
    Canvas pieces(60, 3);
    SelectObject(pieces.dc, pen);
    SetBkMode(pieces.dc, TRANSPARENT);
    // Twenty-four pieces of two pixels. As a line leaves out its end pixel, the pieces meet
    // without overlap, and the dash position adds up to that of the single stroke.
    for (int x = 0; x < 48; x += 2) {
      MoveToEx(pieces.dc, x, 1, nullptr);
      LineTo(pieces.dc, x + 2, 1);
    }
    EXPECT_EQ(pieces.Row(1, 0, 48, 0), expected.substr(0, 48)) << k.style;
    MoveToEx(pieces.dc, 0, 2, nullptr);
    LineTo(pieces.dc, 10, 2);
    MoveToEx(pieces.dc, 30, 2, nullptr);
    LineTo(pieces.dc, 40, 2);
    // The first line in this row left the pattern ten pixels in; the jump to x = 30 must bring it
    // back to the start.
    EXPECT_EQ(pieces.Row(2, 30, 40, 0), expected.substr(0, 10)) << k.style;
    SelectObject(pieces.dc, GetStockObject(BLACK_PEN));
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
  }
}

// Half the width is 1.5, and a pixel belongs to the line when it lies within that distance of the
// segment.
TEST(KVRGdi, WideSolidPens) {
  Canvas c(20, 20);
  HPEN pen = CreatePen(PS_DASH, 3, RGB(0, 0, 255));  // wide pens draw solid
  SelectObject(c.dc, pen);
  MoveToEx(c.dc, 5, 10, nullptr);
  LineTo(c.dc, 15, 10);
  EXPECT_EQ(c.Row(9, 5, 16, RGB(0, 0, 255)), "###########");
  // On the axis the round ends reach one pixel beyond either end, so 4 to 16 are blue.
  EXPECT_EQ(c.Row(10, 4, 17, RGB(0, 0, 255)), "#############");
  EXPECT_EQ(c.Row(11, 5, 16, RGB(0, 0, 255)), "###########");
  EXPECT_EQ(c.Row(8, 0, 20, RGB(0, 0, 255)), "....................");
  EXPECT_EQ(c.Row(12, 0, 20, RGB(0, 0, 255)), "....................");
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}

TEST(KVRGdi, PolygonsAndRegionsByFillRule) {
  // Two overlapping squares traced in the same direction: the overlap is
  // wound twice, so the alternate rule leaves it empty and winding fills it.
  const POINT pts[] = {{0, 0}, {6, 0}, {6, 6}, {0, 6}, {0, 0}, {3, 3}, {9, 3}, {9, 9}, {3, 9}, {3, 3}};
  for (int mode : {ALTERNATE, WINDING}) {
    Canvas c(12, 12);
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    SetPolyFillMode(c.dc, mode);
    // The path links the squares by (0, 0) to (3, 3), and closing it runs the same link backwards,
    // so the link encloses no area.
    Polygon(c.dc, pts, 10);
    EXPECT_EQ(c.At(1, 1), 0u);
    EXPECT_EQ(c.At(8, 8), 0u);
    EXPECT_EQ(c.At(4, 4), mode == WINDING ? 0u : kWhite) << mode;
    ExpectBox(c.InkBox(), 0, 0, 9, 9);  // right and bottom edges stay outside

    // The region built from the same points must agree with the polygon fill at the sampled points
    // and in its pixel count.
    HRGN rgn = CreatePolygonRgn(pts, 10, mode);
    EXPECT_EQ(PtInRegion(rgn, 4, 4), mode == WINDING);
    EXPECT_TRUE(PtInRegion(rgn, 0, 0));
    EXPECT_FALSE(PtInRegion(rgn, 9, 9));
    PatBlt(c.dc, 0, 0, 12, 12, WHITENESS);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRgn(c.dc, rgn, red);
    // The 3 by 3 overlap is counted once under winding, 63 pixels, and drops out of both squares
    // under the alternate rule, 54.
    EXPECT_EQ(c.Count(RGB(255, 0, 0)), mode == WINDING ? 36 + 36 - 9 : 36 + 36 - 18);
    RECT box;
    EXPECT_EQ(GetRgnBox(rgn, &box), COMPLEXREGION);
    ExpectBox(box, 0, 0, 9, 9);
    DeleteObject(red);
    DeleteObject(rgn);
  }
}

TEST(KVRGdi, ShapesStayInsideTheirRectangle) {
  for (int kind = 0; kind < 3; ++kind) {
    Canvas c(30, 30);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    SelectObject(c.dc, pen);
    SelectObject(c.dc, brush);
    if (kind == 0) Rectangle(c.dc, 4, 5, 20, 25);
    if (kind == 1) RoundRect(c.dc, 4, 5, 20, 25, 6, 6);
    if (kind == 2) Ellipse(c.dc, 4, 5, 20, 25);
    ExpectBox(c.InkBox(), 4, 5, 20, 25);              // [left, right - 1] x [top, bottom - 1]
    // (12, 15) is the middle of the box, and the next two points are the top and bottom rows at
    // its middle column, where a rounded shape touches the box too.
    EXPECT_EQ(c.At(12, 15), RGB(0, 0, 255)) << kind;  // filled with the brush
    EXPECT_EQ(c.At(12, 5), RGB(255, 0, 0)) << kind;   // outlined with the pen
    EXPECT_EQ(c.At(12, 24), RGB(255, 0, 0)) << kind;
    // Square corners for the rectangle, rounded ones otherwise.
    EXPECT_EQ(c.At(4, 5), kind == 0 ? RGB(255, 0, 0) : kWhite) << kind;
    // Without a pen the filled shape is one pixel smaller each way.
    PatBlt(c.dc, 0, 0, 30, 30, WHITENESS);
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    // Drawn as a rectangle whatever the kind, with the coloured brush still selected.
    Rectangle(c.dc, 4, 5, 20, 25);
    ExpectBox(c.InkBox(), 4, 5, 19, 24);
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(pen);
    DeleteObject(brush);
  }
}

TEST(KVRGdi, BitBltCopiesWithinBothBitmaps) {
  Canvas src(4, 4), dst(6, 6);
  SetPixel(src.dc, 0, 0, RGB(255, 0, 0));
  SetPixel(src.dc, 3, 3, RGB(0, 255, 0));
  // Ten by ten is asked for, but the source has 4 by 4 pixels and the target has room for 4 from
  // (2, 2), so the copy ends at (5, 5).
  EXPECT_TRUE(BitBlt(dst.dc, 2, 2, 10, 10, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(dst.At(2, 2), RGB(255, 0, 0));
  EXPECT_EQ(dst.At(5, 5), RGB(0, 255, 0));
  EXPECT_EQ(dst.At(1, 1), kWhite);
  // Overlapping copy within one bitmap reads the pixels as they were.
  BitBlt(dst.dc, 3, 3, 3, 3, dst.dc, 2, 2, SRCCOPY);
  EXPECT_EQ(dst.At(3, 3), RGB(255, 0, 0));
  EXPECT_EQ(dst.At(2, 2), RGB(255, 0, 0));
}

TEST(KVRGdi, PixelReadsOutsideGiveInvalid) {
  Canvas c(10, 10);
  EXPECT_EQ(GetPixel(c.dc, -1, 0), CLR_INVALID);
  EXPECT_EQ(GetPixel(c.dc, 10, 0), CLR_INVALID);
  EXPECT_EQ(SetPixel(c.dc, 0, 10, 0), CLR_INVALID);
  // The clip narrows what can be read as well as what can be drawn: (1, 1) lies in the bitmap but
  // now reads as invalid.
  IntersectClipRect(c.dc, 2, 2, 5, 5);
  EXPECT_EQ(GetPixel(c.dc, 1, 1), CLR_INVALID);
  EXPECT_EQ(GetPixel(c.dc, 2, 2), kWhite);
  PatBlt(c.dc, 0, 0, 10, 10, BLACKNESS);
  SelectClipRgn(c.dc, nullptr);
  EXPECT_EQ(GetPixel(c.dc, 1, 1), kWhite);
  ExpectBox(c.InkBox(), 2, 2, 5, 5);  // drawing kept to the clip

  HDC rec = CreateEnhMetaFile(c.dc, nullptr, nullptr, nullptr);
  EXPECT_EQ(GetPixel(rec, 0, 0), CLR_INVALID);
  EXPECT_EQ(GetDeviceCaps(rec, LOGPIXELSY), 96);
  DeleteEnhMetaFile(CloseEnhMetaFile(rec));
  EXPECT_EQ(GetDeviceCaps(c.dc, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(c.dc, BITSPIXEL), 32);
  EXPECT_EQ(GetDeviceCaps(c.dc, HORZRES), 10);
}

// Stale, null and invented handles must end in a plain failure value: null, 0, false or
// CLR_INVALID, depending on the call.
TEST(KVRGdi, DeadHandlesAreHarmless) {
  Canvas c(8, 8);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HGDIOBJ oldPen = SelectObject(c.dc, pen);
  // SelectObject returns what was selected before, here the pen, which is thereby free to be
  // deleted.
  EXPECT_EQ(SelectObject(c.dc, oldPen), pen);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_EQ(SelectObject(c.dc, pen), nullptr);
  EXPECT_EQ(GetObjectType(pen), 0u);
  EXPECT_EQ(SelectObject(nullptr, oldPen), nullptr);
  EXPECT_EQ(GetPixel(reinterpret_cast<HDC>(uintptr_t(12345)), 0, 0), CLR_INVALID);
  // Stock objects outlive DeleteObject.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_BRUSH)), DWORD(OBJ_BRUSH));
  EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(uintptr_t(12345))));
  EXPECT_EQ(CreateBitmap(4, 4, 1, 16, nullptr), nullptr);
}

// The layer refuses what the platform refuses, so that chart code cannot
// come to lean on leniency: a selected object stays until it is deselected,
// and a bitmap is held by one context at a time.
TEST(KVRGdi, SelectedObjectsCannotBeDeletedAndBitmapsHaveOneContext) {
  // Compared again at the end, so an object the test leaves behind shows as a difference.
  const int before = KVRLiveGdiObjectCount();
  HDC a = CreateCompatibleDC(nullptr);
  HDC b = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(a, 4, 4);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HGDIOBJ oldBmp = SelectObject(a, bmp);
  // A fresh memory context already has a bitmap selected, which comes back here.
  ASSERT_NE(oldBmp, nullptr);
  EXPECT_EQ(SelectObject(b, bmp), nullptr);  // already held by a
  EXPECT_EQ(SelectObject(a, bmp), bmp);      // reselecting into its own context is fine
  HGDIOBJ oldPenA = SelectObject(a, pen);
  HGDIOBJ oldPenB = SelectObject(b, pen);  // pens may be shared
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_FALSE(DeleteObject(bmp));
  EXPECT_EQ(SetPixel(a, 3, 3, RGB(1, 2, 3)), RGB(1, 2, 3));  // both still work
  SelectObject(a, oldPenA);
  EXPECT_FALSE(DeleteObject(pen));  // b still holds it
  SelectObject(b, oldPenB);
  EXPECT_TRUE(DeleteObject(pen));
  // Deleting a context lets go of what it held.
  DeleteDC(a);
  // The bitmap was refused to b while a held it; now the same call succeeds.
  EXPECT_NE(SelectObject(b, bmp), nullptr);
  DeleteDC(b);
  // A saved state restored gives its objects back their hold.
  HDC c = CreateCompatibleDC(nullptr);
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  // The state is saved before the brush is selected, so restoring puts the earlier brush back and
  // releases this one.
  const int saved = SaveDC(c);
  SelectObject(c, brush);
  RestoreDC(c, saved);
  EXPECT_TRUE(DeleteObject(brush));
  DeleteDC(c);
  EXPECT_TRUE(DeleteObject(bmp));
  EXPECT_EQ(KVRLiveGdiObjectCount(), before);
}

// Swaps the bitmap under a living context and checks that the pen and text colour survive while
// size and drawing follow the new bitmap.
TEST(KVRGdi, SurfaceContextRebindsKeepingItsObjectsAndAttributes) {
  HBITMAP first = CreateBitmap(4, 4, 1, 32, nullptr);
  HBITMAP second = CreateBitmap(6, 6, 1, 32, nullptr);
  HDC dc = CreateSurfaceDC(first);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  SetTextColor(dc, RGB(9, 8, 7));
  EXPECT_FALSE(DeleteObject(first));
  ASSERT_TRUE(RebindSurfaceDC(dc, second));
  EXPECT_TRUE(DeleteObject(first));  // the context let go of it
  EXPECT_EQ(GetTextColor(dc), RGB(9, 8, 7));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 6);
  // Row 5 does not exist in the first bitmap, 4 high, so the green pixel proves that drawing goes
  // to the second.
  MoveToEx(dc, 0, 5, nullptr);
  LineTo(dc, 6, 5);
  EXPECT_EQ(GetPixel(dc, 5, 5), RGB(0, 255, 0));
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  DeleteDC(dc);
  DeleteObject(second);
}

TEST(KVRGdi, SurfaceContextDrawsIntoItsBitmap) {
  HBITMAP surface = CreateBitmap(5, 5, 1, 32, nullptr);
  HDC dc = CreateSurfaceDC(surface);
  ASSERT_NE(dc, nullptr);
  SetPixel(dc, 2, 3, RGB(0, 0, 255));
  // A surface context stays with its bitmap: SelectObject refuses another one, and RebindSurfaceDC
  // is the way to change it.
  EXPECT_EQ(SelectObject(dc, CreateBitmap(2, 2, 1, 32, nullptr)), nullptr);
  uint32_t px[25];
  GetBitmapBits(surface, sizeof px, px);
  // Row 3 of a bitmap five pixels wide, column 2. The buffer is read as little-endian words, so
  // the first byte is the lowest.
  EXPECT_EQ(px[3 * 5 + 2], 0x000000FFu);  // blue is the first byte
  DeleteDC(dc);
  DeleteObject(surface);
}

TEST(KVRFont, ArialResolvesToLiberationSansWithWindowsMetrics) {
  std::string family;
  // Fonts come from the machine, so the test is skipped, not failed, where they are absent.
  if (ResolveFontFile("Arial", 400, false, &family).empty()) GTEST_SKIP() << "no fonts installed";
  if (family != "Liberation Sans") GTEST_SKIP() << "fonts-liberation2 missing";
  std::string bold, italic;
  EXPECT_NE(ResolveFontFile("Arial", 700, false, &bold).find("Bold"), std::string::npos);
  EXPECT_NE(ResolveFontFile("arial", 400, true, &italic).find("Italic"), std::string::npos);
  EXPECT_EQ(ResolveFontFile("No Such Face", 400, false, &family).find("LiberationSans-Regular"),
            ResolveFontFile("Arial", 400, false).find("LiberationSans-Regular"));

  Canvas c(10, 10);
  HFONT em = CreateFont(-11, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  HFONT cell = CreateFont(20, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SelectObject(c.dc, em);
  TEXTMETRIC tm;
  ASSERT_TRUE(GetTextMetrics(c.dc, &tm));
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 11);  // negative height: em pixels
  char face[64];
  GetTextFace(c.dc, sizeof face, face);
  EXPECT_STREQ(face, "Liberation Sans");

  // Extents are the sums of the hinted advances, the cell height high.
  SIZE a, b, ab;
  GetTextExtentPoint32(c.dc, "W", 1, &a);
  GetTextExtentPoint32(c.dc, "i", 1, &b);
  GetTextExtentPoint32(c.dc, "WiWi", 4, &ab);
  EXPECT_GT(a.cx, b.cx);
  // No kerning between the letters: the four together are exactly twice the two single widths.
  EXPECT_EQ(ab.cx, 2 * (a.cx + b.cx));
  EXPECT_EQ(ab.cy, tm.tmHeight);
  SetTextCharacterExtra(c.dc, 2);
  GetTextExtentPoint32(c.dc, "WiWi", 4, &ab);
  // Four characters with two extra pixels each, the last one included.
  EXPECT_EQ(ab.cx, 2 * (a.cx + b.cx) + 8);
  SetTextCharacterExtra(c.dc, 0);

  SelectObject(c.dc, cell);
  ASSERT_TRUE(GetTextMetrics(c.dc, &tm));
  EXPECT_NEAR(tm.tmHeight, 20, 1);  // positive height: the cell
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(em);
  DeleteObject(cell);
}

// The direction of the text decides on which side of the reference point the ink falls. Escapement
// is in tenths of a degree counter-clockwise: at 900 the text climbs, and its cell lies right of
// and above the point, signs 1 and -1.
TEST(KVRFont, TextLiesInItsCellAtEveryEscapement) {
  if (ResolveFontFile("Arial", 400, false).empty()) GTEST_SKIP() << "no fonts installed";
  struct Case {
    int escapement;
    // Expected ink box relative to the reference point (100, 100), with the
    // text's extent w and cell height h, TA_LEFT | TA_TOP.
    int quadrantX, quadrantY;  // sign of the ink centre from the reference point
  } cases[] = {{0, 1, 1}, {900, 1, -1}, {-900, -1, 1}, {450, 1, -1}, {1800, -1, -1}};
  for (const Case& k : cases) {
    Canvas c(200, 200);
    HFONT f = CreateFont(-16, 0, k.escapement, k.escapement, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    SelectObject(c.dc, f);
    SetBkMode(c.dc, TRANSPARENT);
    SIZE ext;
    GetTextExtentPoint32(c.dc, "HHHHHH", 6, &ext);  // unrotated whatever the escapement
    TextOut(c.dc, 100, 100, "HHHHHH", 6);
    const RECT ink = c.InkBox();
    ASSERT_LT(ink.left, ink.right) << k.escapement;
    const double cx = (ink.left + ink.right) / 2.0 - 100, cy = (ink.top + ink.bottom) / 2.0 - 100;
    // A centre within two pixels of the point counts as neither side, so a barely shifted text
    // fails.
    EXPECT_EQ(cx > 2 ? 1 : (cx < -2 ? -1 : 0), k.quadrantX) << k.escapement << " " << cx;
    EXPECT_EQ(cy > 2 ? 1 : (cy < -2 ? -1 : 0), k.quadrantY) << k.escapement << " " << cy;
    const int w = ink.right - ink.left, h = ink.bottom - ink.top;
    if (k.escapement == 0) {
      EXPECT_GE(ink.left, 100);
      EXPECT_GE(ink.top, 100);
      EXPECT_LE(ink.right, 100 + ext.cx);
      EXPECT_LE(ink.bottom, 100 + ext.cy);
      EXPECT_GT(w, ext.cx * 3 / 4);
    } else if (k.escapement == 900 || k.escapement == -900) {
      EXPECT_GT(h, ext.cx * 3 / 4);  // the text runs vertically
      EXPECT_LT(w, ext.cy + 1);
      if (k.escapement == 900) {
        EXPECT_GE(ink.left, 100);
        // Row 100 itself may carry ink, and bottom is exclusive, hence 101.
        EXPECT_LE(ink.bottom, 101);
      } else {
        EXPECT_LE(ink.right, 101);
        EXPECT_GE(ink.top, 99);
      }
    } else if (k.escapement == 450) {
      // Along 45 degrees width and height grow alike; they may differ by up to one cell height.
      EXPECT_NEAR(w, h, ext.cy);  // a diagonal
    }
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
  }
}

// Smoothing shows as pixels that are neither black nor white, so the two counts fall short of the
// 4800 in the canvas; without it they add up exactly.
TEST(KVRFont, QualityChoosesGreyLevelsOrNone) {
  if (ResolveFontFile("Arial", 400, false).empty()) GTEST_SKIP() << "no fonts installed";
  for (DWORD quality : {DWORD(ANTIALIASED_QUALITY), DWORD(NONANTIALIASED_QUALITY)}) {
    Canvas c(120, 40);
    HFONT f = CreateFont(-14, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, quality, 0, "Arial");
    SelectObject(c.dc, f);
    SetBkMode(c.dc, TRANSPARENT);
    SetTextColor(c.dc, 0);
    TextOut(c.dc, 4, 4, "Ombra 0.5 g", 11);
    const int black = c.Count(0), white = c.Count(kWhite);
    EXPECT_GT(black, 20);
    if (quality == NONANTIALIASED_QUALITY)
      EXPECT_EQ(black + white, 120 * 40);
    else
      EXPECT_LT(black + white, 120 * 40);
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
  }
}

// Text sized far beyond the picture: of each glyph and of the underline only
// the pixels the clip sees are walked, and they are the ones the whole text
// has there.
TEST(KVRFont, HugeGlyphsAreWalkedOnlyWhereTheClipSeesThem) {
  if (ResolveFontFile("Arial", 400, false).empty()) GTEST_SKIP() << "no fonts installed";
  // Coverage over a region of the device, as plotted.
  struct Pixels {
    RECT region;
    std::vector<uint8_t> coverage;
    // Set when a pixel is plotted outside the region, so that a clipping error fails the test
    // instead of being dropped silently.
    bool strayed = false;
    size_t calls = 0;
    explicit Pixels(const RECT& r)
        : region(r), coverage(size_t(r.right - r.left) * size_t(r.bottom - r.top), 0) {}
    uint8_t At(int x, int y) const {
      return coverage[size_t(y - region.top) * size_t(region.right - region.left) + size_t(x - region.left)];
    }
    // Matches the callback that Render takes, so the collector travels through context. A later
    // plot of the same pixel replaces the earlier coverage.
    static void Plot(void* context, int x, int y, int cov) {
      Pixels& p = *static_cast<Pixels*>(context);
      ++p.calls;
      if (x < p.region.left || x >= p.region.right || y < p.region.top || y >= p.region.bottom) {
        p.strayed = true;
        return;
      }
      p.coverage[size_t(y - p.region.top) * size_t(p.region.right - p.region.left) +
                 size_t(x - p.region.left)] = uint8_t(cov);
    }
  };
  const RECT all{-1000, -3500, 4000, 1500};  // "WM" at 2000 pixels to the em, turned by up to 30 degrees
  for (const BYTE quality : {BYTE(ANTIALIASED_QUALITY), BYTE(NONANTIALIASED_QUALITY)})
    for (const int escapement : {0, 300}) {
      SCOPED_TRACE(testing::Message() << int(quality) << " at " << escapement);
      LOGFONT lf{};
      lf.lfHeight = -2000;
      lf.lfEscapement = escapement;
      lf.lfQuality = quality;
      lf.lfUnderline = 1;
      std::strcpy(lf.lfFaceName, "Arial");
      auto font = CKVRRealFont::Realize(lf);
      ASSERT_TRUE(font);
      // The reference: 5000 by 5000 pixels, one byte each, rendered once per quality and angle.
      Pixels whole(all);
      font->Render("WM", 2, nullptr, 0, 0.0, 0.0, escapement, all, Pixels::Plot, &whole);
      // If the text did not fit in the region, the reference itself would be incomplete, so the
      // test stops here.
      ASSERT_FALSE(whole.strayed);
      int differing = 0, edges = 0;
      uint64_t mostWork = 0;
      // Windows of 90 by 120 pixels all over the text.
      for (int top = all.top; top + 120 <= all.bottom; top += 290)
        for (int left = all.left; left + 90 <= all.right; left += 310) {
          // The steps of 290 and 310 exceed the window's size, so the windows sample the text
          // without overlapping.
          const RECT window{left, top, left + 90, top + 120};
          Pixels seen(window);
          // The counter is a running total; the difference belongs to this one rendering.
          const uint64_t before = g_workCount.glyphPixels;
          font->Render("WM", 2, nullptr, 0, 0.0, 0.0, escapement, window, Pixels::Plot, &seen);
          mostWork = std::max(mostWork, g_workCount.glyphPixels - before);
          EXPECT_FALSE(seen.strayed);
          EXPECT_LE(seen.calls, 3u * 90 * 120);  // the glyphs' pixels, then the underline's
          int inked = 0;
          for (int y = window.top; y < window.bottom; ++y)
            for (int x = window.left; x < window.right; ++x) {
              differing += seen.At(x, y) != whole.At(x, y);
              inked += seen.At(x, y) > 0;
            }
          // Counts windows that are partly inked, where an outline or a gap crosses.
          edges += inked > 0 && inked < 90 * 120;
        }
      EXPECT_EQ(differing, 0);
      // Guards against a comparison of empty windows: enough of them must cut through the shapes.
      EXPECT_GE(edges, 10);
      // Two glyphs, each walked within the window; the whole glyphs are some
      // 2000 by 1400 pixels.
      EXPECT_LE(mostWork, 2u * 90 * 120);
    }
}

TEST(KVRFont, AlignmentOpaqueBackgroundAndClipping) {
  if (ResolveFontFile("Arial", 400, false).empty()) GTEST_SKIP() << "no fonts installed";
  Canvas c(200, 60);
  HFONT f = CreateFont(-14, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, NONANTIALIASED_QUALITY, 0, "Arial");
  SelectObject(c.dc, f);
  SIZE ext;
  GetTextExtentPoint32(c.dc, "Axis", 4, &ext);
  TEXTMETRIC tm;
  GetTextMetrics(c.dc, &tm);
  // Opaque: the whole cell takes the background colour.
  SetBkMode(c.dc, OPAQUE);
  SetBkColor(c.dc, RGB(0, 255, 0));
  SetTextAlign(c.dc, TA_RIGHT | TA_BOTTOM);
  TextOut(c.dc, 150, 50, "Axis", 4);
  // The background fills the cell exactly, so the box gives the cell: right and bottom at the
  // reference point, width ext.cx, height tmHeight.
  ExpectBox(c.InkBox(), 150 - ext.cx, 50 - tm.tmHeight, 150, 50);
  // Centred on the baseline.
  PatBlt(c.dc, 0, 0, 200, 60, WHITENESS);
  SetTextAlign(c.dc, TA_CENTER | TA_BASELINE);
  TextOut(c.dc, 100, 30, "Axis", 4);
  // Half the width is rounded down once and reused, so an odd width of 25 runs from 88 to 113.
  ExpectBox(c.InkBox(), 100 - ext.cx / 2, 30 - tm.tmAscent, 100 - ext.cx / 2 + ext.cx, 30 + tm.tmDescent);
  // ExtTextOut: an opaque rectangle, text clipped to it.
  PatBlt(c.dc, 0, 0, 200, 60, WHITENESS);
  SetTextAlign(c.dc, TA_LEFT | TA_TOP);
  SetBkMode(c.dc, TRANSPARENT);
  RECT r{10, 10, 20, 40};
  // ETO_OPAQUE paints the rectangle in the background colour even though the mode is transparent,
  // and ETO_CLIPPED cuts the wide text at x = 20, so the box is the rectangle itself.
  ExtTextOut(c.dc, 10, 10, ETO_OPAQUE | ETO_CLIPPED, &r, "WWWW", 4, nullptr);
  ExpectBox(c.InkBox(), 10, 10, 20, 40);
  // TA_UPDATECP draws at and advances the current position.
  MoveToEx(c.dc, 40, 10, nullptr);
  SetTextAlign(c.dc, TA_UPDATECP);
  // The coordinates given here are ignored in favour of the position (40, 10).
  TextOut(c.dc, 0, 0, "Axis", 4);
  POINT p;
  GetCurrentPositionEx(c.dc, &p);
  EXPECT_EQ(p.x, 40 + ext.cx);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

TEST(KVRFont, DrawTextPlacesLinesInTheRectangle) {
  if (ResolveFontFile("Arial", 400, false).empty()) GTEST_SKIP() << "no fonts installed";
  Canvas c(200, 80);
  HFONT f = CreateFont(-12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SelectObject(c.dc, f);
  SetBkMode(c.dc, TRANSPARENT);
  TEXTMETRIC tm;
  GetTextMetrics(c.dc, &tm);
  SIZE ext;
  GetTextExtentPoint32(c.dc, "Value", 5, &ext);
  RECT calc{10, 10, 10, 10};
  // DT_CALCRECT measures and draws nothing: the empty rectangle grows to the widest line, and the
  // return value is the height of both lines.
  EXPECT_EQ(DrawText(c.dc, "Value\nValue", -1, &calc, DT_CALCRECT), 2 * tm.tmHeight);
  EXPECT_EQ(calc.right, 10 + ext.cx);
  RECT r{0, 0, 200, 80};
  DrawText(c.dc, "Value", -1, &r, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
  const RECT ink = c.InkBox();
  EXPECT_LE(ink.right, 200);
  EXPECT_GE(ink.left, 200 - ext.cx);
  EXPECT_GE(ink.top, (80 - tm.tmHeight) / 2);
  EXPECT_LE(ink.bottom, (80 - tm.tmHeight) / 2 + tm.tmHeight);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

TEST(KVRGdi, MetafileReplaysWhatWasRecorded) {
  // The same calls run on a bitmap and on a recording, so the played picture can be held against
  // the direct one.
  auto draw = [](HDC dc) {
    HPEN pen = CreatePen(PS_DOT, 1, RGB(255, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ op = SelectObject(dc, pen);
    HGDIOBJ ob = SelectObject(dc, brush);
    Rectangle(dc, 2, 2, 20, 12);
    MoveToEx(dc, 0, 30, nullptr);
    LineTo(dc, 39, 30);
    SetPixel(dc, 39, 39, RGB(0, 255, 0));
    SelectObject(dc, op);
    SelectObject(dc, ob);
    DeleteObject(pen);  // recorded objects outlive their handles
    DeleteObject(brush);
  };
  Canvas direct(40, 40), played(40, 40);
  draw(direct.dc);
  HDC rec = CreateEnhMetaFile(direct.dc, nullptr, nullptr, nullptr);
  draw(rec);
  HENHMETAFILE mf = CloseEnhMetaFile(rec);
  ASSERT_NE(mf, nullptr);
  RECT bounds;
  GetEnhMetaFileBounds(mf, &bounds);
  // The line sets the left side, the rectangle the top, and the pixel at (39, 39) the right and
  // bottom, one beyond itself.
  ExpectBox(bounds, 0, 2, 40, 40);
  // Played into its own bounds the scale is 1 and the offset 0, so pixels must match one for one.
  PlayEnhMetaFile(played.dc, mf, &bounds);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(played.At(x, y), direct.At(x, y)) << x << "," << y;

  // A quarter turn: x' = -y + 40, y' = x.
  HDC rec2 = CreateEnhMetaFile(direct.dc, nullptr, nullptr, nullptr);
  // A world transform takes effect in the advanced mode, so the mode is set first.
  SetGraphicsMode(rec2, GM_ADVANCED);
  XFORM turn;
  turn.eM11 = 0;
  turn.eM12 = 1;
  turn.eM21 = -1;
  turn.eM22 = 0;
  turn.eDx = 40;
  SetWorldTransform(rec2, &turn);
  SetPixel(rec2, 5, 10, RGB(255, 0, 0));
  SetPixel(rec2, 0, 0, RGB(0, 255, 0));
  HENHMETAFILE mf2 = CloseEnhMetaFile(rec2);
  Canvas turned(50, 50);
  RECT b2;
  GetEnhMetaFileBounds(mf2, &b2);
  // (5, 10) goes to (30, 5) and (0, 0) to (40, 0); the box around both pixels is 30 to 41 by 0 to
  // 6, so bounds are kept in device pixels.
  ExpectBox(b2, 30, 0, 41, 6);
  PlayEnhMetaFile(turned.dc, mf2, &b2);
  EXPECT_EQ(turned.At(30, 5), RGB(255, 0, 0));
  EXPECT_EQ(turned.At(40, 0), RGB(0, 255, 0));
  DeleteEnhMetaFile(mf);
  DeleteEnhMetaFile(mf2);
}

TEST(KVRGdi, WildCoordinatesDrawOnlyWhatIsVisible) {
  // Coordinates from far outside the bitmap must neither hang nor allocate
  // in proportion to their size.
  Canvas c(16, 16);
  MoveToEx(c.dc, -2000000000, 5, nullptr);
  // Four billion steps: ThinLine takes its clipped path and visits the few pixels near the bitmap,
  // here the 16 of row 5.
  LineTo(c.dc, 2000000000, 5);
  EXPECT_EQ(c.Row(5, 0, 16, 0), "################");
  HPEN dash = CreatePen(PS_DASH, 1, 0);
  SelectObject(c.dc, dash);
  MoveToEx(c.dc, 3, -2000000000, nullptr);
  // A dashed line must also bring its pattern position along without counting through it pixel by
  // pixel.
  LineTo(c.dc, 3, 2000000000);
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  DeleteObject(dash);

  const POINT huge[] = {{-2000000000, -2000000000},
                        {2000000000, -2000000000},
                        {2000000000, 2000000000},
                        {-2000000000, 2000000000}};
  SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
  Polygon(c.dc, huge, 4);
  EXPECT_EQ(c.Count(0), 256);

  HRGN rect = CreateRectRgn(-2000000000, -2000000000, 2000000000, 2000000000);
  HRGN poly = CreatePolygonRgn(huge, 4, WINDING);
  HRGN ellipse = CreateEllipticRgn(-2000000000, -2000000000, 2000000000, 2000000000);
  // Regions are kept to 32768 pixels around the origin, so these hold a limited number of spans;
  // the origin itself must survive the cut.
  for (HRGN r : {rect, poly, ellipse}) {
    EXPECT_TRUE(PtInRegion(r, 0, 0));
    DeleteObject(r);
  }

  Canvas src(4, 4);
  SetPixel(src.dc, 3, 3, RGB(255, 0, 0));
  EXPECT_TRUE(BitBlt(c.dc, 0, 0, 2000000000, 2000000000, src.dc, -5, -5, SRCCOPY));
  EXPECT_EQ(c.At(8, 8), RGB(255, 0, 0));
  // Column 9 would need source column 4, which a bitmap 4 wide does not have, so the black from
  // the polygon stays.
  EXPECT_EQ(c.At(9, 9), 0u);  // outside the source nothing is copied
}

TEST(KVRFont, LargeAndHugeHeights) {
  if (ResolveFontFile("Arial", 400, false).empty()) GTEST_SKIP() << "no fonts installed";
  Canvas c(400, 400);
  HFONT big = CreateFont(-300, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SelectObject(c.dc, big);
  SetBkMode(c.dc, TRANSPARENT);
  TextOut(c.dc, 10, 10, "H", 1);
  const RECT ink = c.InkBox();
  EXPECT_GT(ink.bottom - ink.top, 150);  // cap height of a 300-pixel em
  // A height and width near the int limit must still give a usable font: text can be measured and
  // has a positive height.
  HFONT absurd = CreateFont(-2000000000, 2000000000, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SelectObject(c.dc, absurd);
  SIZE s;
  EXPECT_TRUE(GetTextExtentPoint32(c.dc, "H", 1, &s));
  EXPECT_GT(s.cy, 0);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(big);
  DeleteObject(absurd);
}

TEST(KVRGdi, ExtremeValuesAreSafe) {
  Canvas c(8, 8);
  // With the largest int as its width the pen covers the bitmap, although the line below passes
  // about a billion pixels away.
  HPEN wide = CreatePen(PS_SOLID, 2147483647, RGB(0, 0, 255));
  SelectObject(c.dc, wide);
  MoveToEx(c.dc, 2147483647, 2147483647, nullptr);
  LineTo(c.dc, -2147483647 - 1, 3);
  Rectangle(c.dc, -2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647);
  Ellipse(c.dc, 0, 0, 2147483647, 2147483647);
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  DeleteObject(wide);
  // Start plus size exceeds int here and falls below it in the next call; the far corners are
  // clamped, which leaves an empty box and no black.
  PatBlt(c.dc, 2147483647, 2147483647, 2147483647, 2147483647, BLACKNESS);
  PatBlt(c.dc, -2147483647 - 1, 0, -2147483647 - 1, 4, BLACKNESS);
  SetPixel(c.dc, 2147483647, 2147483647, 0);
  HDC rec = CreateEnhMetaFile(c.dc, nullptr, nullptr, nullptr);
  SetPixel(rec, 2147483647, 2147483647, 0);
  MoveToEx(rec, 0, 0, nullptr);
  LineTo(rec, 2147483647, 2147483647);
  TextOut(rec, 2147483647, 2147483647, "x", 1);
  SetGraphicsMode(rec, GM_ADVANCED);
  XFORM big;
  big.eM11 = 1e30f;
  big.eM22 = 1e30f;
  // 5 times 1e30 is far beyond int, so mapping the point to the device has to cope with a value
  // out of range.
  SetWorldTransform(rec, &big);
  LineTo(rec, 5, 5);
  DeleteEnhMetaFile(CloseEnhMetaFile(rec));
  // Still the pen's blue: the later black calls fell outside the bitmap or went to the recording.
  EXPECT_EQ(c.At(0, 0), RGB(0, 0, 255));
}

TEST(KVRFont, UnderlinesAndFarOffTextStayInRange) {
  if (ResolveFontFile("Arial", 400, false).empty()) GTEST_SKIP() << "no fonts installed";
  Canvas c(60, 40);
  HFONT under = CreateFont(-20, 0, 0, 0, 400, 0, 1, 0, 0, 0, 0, 0, 0, "Arial");
  SelectObject(c.dc, under);
  SetBkMode(c.dc, TRANSPARENT);
  SetTextAlign(c.dc, TA_BASELINE);
  // Spaces leave only the underline: below the baseline, as long as the text.
  SIZE s;
  ASSERT_TRUE(GetTextExtentPoint32(c.dc, "  ", 2, &s));
  TextOut(c.dc, 5, 20, "  ", 2);
  const RECT ink = c.InkBox();
  EXPECT_EQ(ink.left, 5);
  EXPECT_EQ(ink.right, 5 + s.cx);
  EXPECT_GT(ink.top, 20);
  // Remembered for the next part, which writes on the same baseline and expects the line in this
  // row.
  const int row = int(ink.top);

  // Text starting far to the left with enormous advances: the underline that
  // crosses the bitmap is drawn there, without overflow and without walking
  // the billions of pixels off the bitmap.
  PatBlt(c.dc, 0, 0, 60, 40, WHITENESS);
  const int huge[4] = {2147483647, 2147483647, 2147483647, 2147483647};
  // After one advance the text has already passed from -2000000000 to 147483647, so the underline
  // covers the bitmap's 60 columns; four advances together do not fit in 32 bits.
  ExtTextOut(c.dc, -2000000000, 20, 0, nullptr, "    ", 4, huge);
  EXPECT_EQ(c.Row(row, 0, 60, 0), std::string(60, '#'));
  // From here on nothing is expected of the pixels; the calls have to return with starts and
  // advances at the limits, also for turned, underlined and struck-out text.
  ExtTextOut(c.dc, 2147483647, 2147483647, 0, nullptr, "Hg", 2, huge);
  HFONT turned = CreateFont(-20, 0, 900, 0, 400, 0, 1, 1, 0, 0, 0, 0, 0, "Arial");
  SelectObject(c.dc, turned);
  ExtTextOut(c.dc, -2147483647 - 1, 2147483647, 0, nullptr, "Hg", 2, huge);
  TextOut(c.dc, 2147483647, -2147483647 - 1, "Hg", 2);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(under);
  DeleteObject(turned);
}

TEST(KVRGdi, MetafileSpanningTheWholeRangeReplays) {
  // Recorded bounds and the target rectangle as wide as int allows: the
  // scale is worked out without overflow.
  Canvas c(16, 16);
  HDC rec = CreateEnhMetaFile(c.dc, nullptr, nullptr, nullptr);
  MoveToEx(rec, -2147483647 - 1, -2147483647 - 1, nullptr);
  LineTo(rec, 2147483647, 2147483647);
  HENHMETAFILE meta = CloseEnhMetaFile(rec);
  const RECT all{-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647};
  const RECT small{0, 0, 16, 16};
  // The frame and the target are about equally wide, so the scale is close to 1, although the
  // width of 4294967295 does not fit in an int.
  EXPECT_TRUE(PlayEnhMetaFile(c.dc, meta, &all));
  // Now 16 pixels stand for the whole range, a scale of about 3.7e-9.
  EXPECT_TRUE(PlayEnhMetaFile(c.dc, meta, &small));
  EXPECT_EQ(c.At(8, 8), 0u);  // the diagonal, scaled into the small rectangle
  DeleteEnhMetaFile(meta);
}

TEST(KVRGdi, WideLinesEmptyBitmapsRegionsAndTextBoxesAtTheEdges) {
  Canvas c(16, 16);
  // A wide pen from far outside draws the part over the bitmap.
  HPEN wide = CreatePen(PS_SOLID, 3, 0);
  SelectObject(c.dc, wide);
  MoveToEx(c.dc, -2147483647, 8, nullptr);
  LineTo(c.dc, 8, 8);
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  DeleteObject(wide);
  EXPECT_EQ(c.Row(8, 0, 9, 0), "#########");
  // One row off the axis is within half the width, 1.5; row 11 is three away and stays white.
  EXPECT_EQ(c.Row(9, 0, 3, 0), "###");
  EXPECT_EQ(c.Row(11, 0, 16, 0), "................");

  // Shapes without a pen at the lowest coordinates are empty.
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  // Without a pen a shape loses a pixel on the right and bottom. At the lowest int that step is
  // left out, as it would wrap and turn the empty box into a huge one.
  Rectangle(c.dc, -2147483647 - 1, -2147483647 - 1, -2147483647 - 1, -2147483647 - 1);
  Ellipse(c.dc, -2147483647 - 1, 0, -2147483647 - 1, 5);
  SelectObject(c.dc, GetStockObject(BLACK_PEN));

  // An empty bitmap has no bits to give or take.
  HBITMAP none = CreateBitmap(0, 0, 1, 32, nullptr);
  uint32_t bits[2] = {1, 2};
  EXPECT_EQ(GetBitmapBits(none, 8, bits), 0);
  EXPECT_EQ(SetBitmapBits(none, 8, bits), 0);
  DeleteObject(none);

  // A moved region keeps to the region area like a new one.
  HRGN moved = CreateRectRgn(0, 0, 4, 4);
  EXPECT_EQ(OffsetRgn(moved, 3, 2), COMPLEXREGION);
  RECT box;
  GetRgnBox(moved, &box);
  EXPECT_EQ(box.left, 3);
  EXPECT_EQ(box.top, 2);
  EXPECT_EQ(box.right, 7);
  EXPECT_EQ(box.bottom, 6);
  // The shift carries the region past the limit of 32768 pixels from the origin, so nothing is
  // left; the next shift starts from an empty region.
  EXPECT_EQ(OffsetRgn(moved, 2147483647, 0), NULLREGION);
  EXPECT_EQ(OffsetRgn(moved, -2147483647 - 1, -2147483647 - 1), NULLREGION);
  DeleteObject(moved);

  // Text boxes at the edge: sizes saturate instead of wrapping.
  if (ResolveFontFile("Arial", 400, false).empty()) return;
  HFONT font = CreateFont(-12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SelectObject(c.dc, font);
  // Seven pixels short of the int limit: the two measured lines are larger than that, so both far
  // edges stop at the limit.
  RECT calc{2147483640, 2147483640, 2147483647, 2147483647};
  EXPECT_GT(DrawText(c.dc, "abc\ndef", -1, &calc, DT_CALCRECT), 0);
  EXPECT_EQ(calc.right, 2147483647);
  EXPECT_EQ(calc.bottom, 2147483647);
  RECT all{-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647};
  // The box is 4294967295 wide, more than an int holds, so centring and right alignment need wider
  // arithmetic.
  DrawText(c.dc, "abc", -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  DrawText(c.dc, "abc", -1, &all, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
  // 47 rows are left below the top, fewer than eight lines of a 12-pixel font take, so later lines
  // would start past the int limit.
  RECT low{2147483600, 2147483600, 2147483647, 2147483647};
  DrawText(c.dc, "a\nb\nc\nd\ne\nf\ng\nh", -1, &low, 0);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
}

namespace {

// Region fills take logical coordinates through the world transform, as the
// other shapes do.
TEST(KVRGdi, RegionFillsFollowTheWorldTransform) {
  // A transform and the device box it gives. Doubling takes (1, 2) - (4, 3) to (2, 4) - (8, 6);
  // the quarter turn takes y from 2 to 3 into x from 7 to 8.
  struct Case {
    XFORM xf;
    RECT expected;  // device box of the logical rectangle (1, 2) - (4, 3)
  } cases[] = {
      {XFORM{2, 0, 0, 2, 0, 0}, RECT{2, 4, 8, 6}},
      {XFORM{0, 1, -1, 0, 10, 0}, RECT{7, 1, 8, 4}},  // (x, y) -> (10 - y, x)
  };
  for (const Case& c : cases) {
    // FillRgn takes the brush as an argument and PaintRgn uses the selected one; both must paint
    // alike.
    for (bool paint : {false, true}) {
      Canvas cv(12, 12);
      SetGraphicsMode(cv.dc, GM_ADVANCED);
      SetWorldTransform(cv.dc, &c.xf);
      HRGN rgn = CreateRectRgn(1, 2, 4, 3);
      HBRUSH red = CreateSolidBrush(0x0000FF);
      if (paint) {
        HGDIOBJ old = SelectObject(cv.dc, red);
        PaintRgn(cv.dc, rgn);
        SelectObject(cv.dc, old);
      } else {
        FillRgn(cv.dc, rgn, red);
      }
      SetGraphicsMode(cv.dc, GM_COMPATIBLE);  // pixels are read back untransformed
      ExpectBox(cv.InkBox(), c.expected.left, c.expected.top, c.expected.right, c.expected.bottom);
      // The count equals the area of the box, 12 and 3 pixels, so the box is filled without gaps.
      EXPECT_EQ(cv.Count(0x0000FF),
                (c.expected.right - c.expected.left) * (c.expected.bottom - c.expected.top));
      DeleteObject(red);
      DeleteObject(rgn);
    }
  }
  // A turn that is not a quarter fills the turned cells as polygons.
  Canvas cv(40, 40);
  SetGraphicsMode(cv.dc, GM_ADVANCED);
  const float k = 0.70710678f;
  XFORM turn{k, k, -k, k, 20, 0};
  SetWorldTransform(cv.dc, &turn);
  HRGN rgn = CreateRectRgn(0, 0, 10, 10);
  HBRUSH black = CreateSolidBrush(0);
  FillRgn(cv.dc, rgn, black);
  SetGraphicsMode(cv.dc, GM_COMPATIBLE);
  EXPECT_EQ(cv.At(20, 7), 0u);  // the centre (5, 5) maps to (20, 7.07)
  // The turned square reaches about 7.07 either side of x = 20, so x = 5 is outside.
  EXPECT_EQ(cv.At(5, 7), kWhite);
  // Turning keeps the area of 100; the slack of 12 allows for pixel centres that fall just in or
  // out along the edges.
  EXPECT_NEAR(cv.Count(0), 100, 12);
  DeleteObject(black);
  DeleteObject(rgn);
}

// Sets the display depth for one test.
struct DisplayDepth {
  int previous;
  explicit DisplayDepth(int bits) : previous(SetDisplayBitsPerPixel(bits)) {}
  // Runs also when an ASSERT leaves the test early, so the global depth does not leak into other
  // tests.
  ~DisplayDepth() { SetDisplayBitsPerPixel(previous); }
};

TEST(KVRGdi, CompatibleBitmapsFollowTheDisplayDepth) {
  EXPECT_EQ(SetDisplayBitsPerPixel(8), 0);
  struct Case {
    // Bytes in a row of three pixels, rounded up to an even number: at 24 bits 9 bytes become 10.
    int bits, rowBytes;
    // At 16 bits a pixel is five bits red, six green, five blue, low byte first: red is F800,
    // stored as 00 F8.
    std::vector<unsigned char> row0;  // red, green, blue
  } cases[] = {
      {32, 12, {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0}},
      {24, 10, {0, 0, 255, 0, 255, 0, 255, 0, 0, 0}},
      {16, 6, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00}},
  };
  for (const Case& c : cases) {
    DisplayDepth depth(c.bits);
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), c.bits);
    HBITMAP bmp = CreateCompatibleBitmap(dc, 3, 2);
    BITMAP bm;
    ASSERT_EQ(GetObject(bmp, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmBitsPixel, c.bits);
    EXPECT_EQ(bm.bmWidthBytes, c.rowBytes);
    // Two rows, the second left at zero, which must read as black at (0, 1).
    std::vector<unsigned char> bits(size_t(c.rowBytes) * 2, 0);
    std::copy(c.row0.begin(), c.row0.end(), bits.begin());
    EXPECT_EQ(SetBitmapBits(bmp, DWORD(bits.size()), bits.data()), LONG(bits.size()));
    HGDIOBJ old = SelectObject(dc, bmp);
    EXPECT_EQ(GetPixel(dc, 0, 0), 0x0000FFu) << c.bits;
    EXPECT_EQ(GetPixel(dc, 1, 0), 0x00FF00u) << c.bits;
    EXPECT_EQ(GetPixel(dc, 2, 0), 0xFF0000u) << c.bits;
    EXPECT_EQ(GetPixel(dc, 0, 1), 0u) << c.bits;
    // Filled with a value that does not occur in the data, so bytes that GetBitmapBits leaves
    // untouched would show.
    std::vector<unsigned char> back(bits.size(), 0xAA);
    EXPECT_EQ(GetBitmapBits(bmp, LONG(back.size()), back.data()), LONG(back.size()));
    EXPECT_EQ(back, bits) << c.bits;
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  // The last DisplayDepth has gone, so a new context is back at the 32 bits in force before the
  // loop.
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
  DeleteDC(dc);
}

TEST(KVRGdi, RecordingsHaveNoPixelsToRead) {
  HDC rec = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
  SetPixel(rec, 3, 3, 0x0000FF);
  // The pixel just set is kept as a call to replay, not as a value, so even that one cannot be
  // read.
  EXPECT_EQ(GetPixel(rec, 3, 3), CLR_INVALID);
  EXPECT_EQ(GetPixel(rec, -5, -5), CLR_INVALID);
  DeleteEnhMetaFile(CloseEnhMetaFile(rec));
}

}  // namespace
