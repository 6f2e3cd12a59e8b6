#include "chart/drawing/draw_context.h"
#include "tests/support/memory_canvas.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;

// A memory context on a black bitmap, with a drawing context on it.
struct Canvas : test::MemoryCanvas {
  CKVRDrawContext ctx;
  Canvas(int width, int height) : MemoryCanvas(width, height, BLACKNESS) { ctx.SetDC(dc); }
  int Grey(int x, int y) const { return GetRValue(At(x, y)); }
  std::vector<COLORREF> Pixels() const {
    std::vector<COLORREF> p;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) p.push_back(At(x, y));
    return p;
  }
  int Inked() const {
    int n = 0;
    for (COLORREF c : Pixels()) n += c != 0;
    return n;
  }
  // White drawn on black blends to greys; a channel that overflowed into its
  // neighbour would not be grey.
  bool AllGrey() const {
    for (COLORREF c : Pixels())
      if (GetRValue(c) != GetGValue(c) || GetGValue(c) != GetBValue(c) || (c >> 24) != 0) return false;
    return true;
  }
};

TEST(KVRDrawContext, AntiAliasedLineWeights) {
  for (bool reversed : {false, true}) {
    Canvas c(32, 32);
    if (reversed)
      c.ctx.DrawAALine(20, 10, 10, 10, kWhite);
    else
      c.ctx.DrawAALine(10, 10, 20, 10, kWhite);
    for (int x = 10; x <= 20; ++x) {
      EXPECT_EQ(c.At(x, 10), kWhite) << x;
      EXPECT_EQ(c.At(x, 11), 0u) << x;
    }
    EXPECT_EQ(c.Inked(), 11);
  }
  {
    // x-major: y runs 0.25, 0.5, 0.75 between the endpoints.
    Canvas c(8, 8);
    c.ctx.DrawAALine(0, 0, 4, 1, kWhite);
    const int expected[2][5] = {{255, 191, 127, 63, 0}, {0, 63, 127, 191, 255}};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(c.Grey(x, y), expected[y][x]) << x << "," << y;
  }
  {
    // Steeper than 45 degrees: y-major, x runs 0.75, 1.5, 2.25.
    Canvas c(8, 8);
    c.ctx.DrawAALine(3, 4, 0, 0, kWhite);
    EXPECT_EQ(c.Grey(0, 1), 63);
    EXPECT_EQ(c.Grey(1, 1), 191);
    EXPECT_EQ(c.Grey(1, 2), 127);
    EXPECT_EQ(c.Grey(2, 2), 127);
  }
  {
    Canvas c(8, 8);
    c.ctx.DrawAALine(5, 5, 5, 5, kWhite);
    EXPECT_EQ(c.At(5, 5), kWhite);
    EXPECT_EQ(c.Inked(), 1);
  }
}

TEST(KVRDrawContext, BlendingTruncatesEachChannel) {
  Canvas c(4, 4);
  c.ctx.BlendPixel(c.dc, 0, 0, kWhite, 0.5);
  EXPECT_EQ(c.At(0, 0), 0x7F7F7Fu);
  SetPixel(c.dc, 1, 0, 0x204080);
  c.ctx.BlendPixel(c.dc, 1, 0, 0x0000FF, 0.25);
  // trunc(0.75 * old) + trunc(0.25 * new) per channel.
  EXPECT_EQ(c.At(1, 0), RGB(96 + 63, 48, 24));
  // Weights beyond 0..1 (coordinates left of 0) stay within each channel.
  c.ctx.BlendPixel(c.dc, 2, 0, kWhite, 1.7);
  c.ctx.BlendPixel(c.dc, 3, 0, kWhite, -0.4);
  EXPECT_EQ(c.At(2, 0), kWhite);
  EXPECT_EQ(c.At(3, 0), 0u);
}

TEST(KVRDrawContext, RedStaysRedInTheBitmapBytes) {
  Canvas c(2, 1);
  c.ctx.DrawAALine(1, 0, 1, 0, 0x0000FF);
  EXPECT_EQ(c.At(1, 0), 0x0000FFu);
  unsigned char bits[8] = {};
  ASSERT_EQ(GetBitmapBits(c.bmp, 8, bits), 8);
  EXPECT_EQ(bits[4], 0);    // B
  EXPECT_EQ(bits[5], 0);    // G
  EXPECT_EQ(bits[6], 255);  // R
}

TEST(KVRDrawContext, ArcQuartersAndEmptyPieces) {
  {
    Canvas c(24, 24);
    c.ctx.DrawAAArc(0, 0, 20, 20, 0, 360, kWhite);
    // The ring around (10, 10) at radius 10: the extreme points are drawn in
    // full, the centre is untouched, and the ink is balanced between the
    // halves.
    for (auto [x, y] : {std::pair{20, 10}, {0, 10}, {10, 20}, {10, 0}})
      EXPECT_EQ(c.At(x, y), kWhite) << x << "," << y;
    EXPECT_EQ(c.At(10, 10), 0u);
    int left = 0, right = 0, top = 0, bottom = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        const int g = c.Grey(x, y);
        (x < 10 ? left : right) += x == 10 ? 0 : g;
        (y < 10 ? top : bottom) += y == 10 ? 0 : g;
      }
    EXPECT_NEAR(left, right, 255 * 3);
    EXPECT_NEAR(top, bottom, 255 * 3);
  }
  {
    // Rounding the start and truncating the end would leave one column here.
    Canvas c(24, 24);
    c.ctx.DrawAAArc(0, 0, 22, 22, 45, 45, kWhite);
    c.ctx.DrawArc(0, 0, 22, 22, 45, 45, kWhite);
    EXPECT_EQ(c.Inked(), 0);
  }
  {
    // 0 to 90 degrees runs clockwise from the right to the bottom.
    Canvas c(24, 24);
    c.ctx.DrawAAArc(0, 0, 20, 20, 0, 90, kWhite);
    EXPECT_GT(c.Inked(), 10);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x)
        if (c.At(x, y) != 0) {
          EXPECT_GE(x, 10) << x << "," << y;
          EXPECT_GE(y, 10) << x << "," << y;
        }
  }
  {
    // The solid arc writes the colour unblended, two pixels wide.
    Canvas c(24, 24);
    c.ctx.DrawArc(0, 0, 20, 20, 0, 360, 0x00FF00);
    for (COLORREF p : c.Pixels()) EXPECT_TRUE(p == 0 || p == 0x00FF00);
    EXPECT_EQ(c.At(20, 10), 0x00FF00u);
  }
}

TEST(KVRDrawContext, ThickLines) {
  {
    Canvas a(32, 32), b(32, 32);
    a.ctx.DrawThickLine(3, 4, 25, 17, kWhite, 1);
    b.ctx.DrawAALine(3, 4, 25, 17, kWhite);
    EXPECT_EQ(a.Pixels(), b.Pixels());
  }
  {
    // A horizontal band: outlined at the full width on each side, not filled,
    // because the box spanned by its endpoints has no height.
    Canvas c(32, 32);
    c.ctx.DrawThickLine(10, 10, 20, 10, kWhite, 3);
    EXPECT_EQ(c.At(15, 7), kWhite);
    EXPECT_EQ(c.At(15, 13), kWhite);
    EXPECT_EQ(c.At(10, 9), kWhite);
    EXPECT_EQ(c.At(20, 11), kWhite);
    for (int y = 8; y <= 12; ++y) EXPECT_EQ(c.At(15, y), 0u) << y;
  }
  {
    Canvas c(32, 32);
    c.ctx.DrawThickLine(10, 10, 20, 20, kWhite, 3);
    EXPECT_EQ(c.At(15, 15), kWhite);
    EXPECT_EQ(c.At(16, 14), kWhite);
  }
  {
    Canvas c(32, 32);
    c.ctx.DrawThickLine(10, 10, 20, 20, kWhite, 0);
    c.ctx.DrawThickLine(10, 10, 10, 10, kWhite, 1);
    c.ctx.DrawThickLine(10, 10, 10, 10, kWhite, 3);
    EXPECT_EQ(c.Inked(), 0);
  }
  {
    // The filled band: width 3 spans two rows above and below the line's
    // row (half-open), and the endpoints are set.
    Canvas c(32, 32);
    c.ctx.DrawThickAALine(20, 10, 10, 10, kWhite, 3);
    for (int y = 8; y <= 12; ++y) EXPECT_EQ(c.At(15, y), kWhite) << y;
    EXPECT_EQ(c.At(15, 14), 0u);
    EXPECT_EQ(c.At(15, 6), 0u);
    // A band along a diagonal is filled across.
    Canvas d(32, 32);
    d.ctx.DrawThickAALine(5, 5, 25, 20, kWhite, 4);
    EXPECT_EQ(d.At(15, 12), kWhite);
    EXPECT_EQ(d.At(15, 20), 0u);
    // One point has no direction: only the point is set.
    Canvas e(32, 32);
    e.ctx.DrawThickAALine(7, 7, 7, 7, kWhite, 5);
    EXPECT_EQ(e.At(7, 7), kWhite);
    EXPECT_EQ(e.Inked(), 1);
  }
}

TEST(KVRDrawContext, PointInQuadIsHalfOpen) {
  const POINT square[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  const POINT diamond[5] = {{5, 0}, {10, 5}, {5, 10}, {0, 5}, {5, 0}};
  struct Case {
    const POINT* quad;
    int x, y;
    bool inside;
  } cases[] = {
      {square, 5, 5, true},   {square, 0, 0, true},  {square, 10, 5, false}, {square, 5, 10, false},
      {square, -1, 5, false}, {diamond, 5, 5, true}, {diamond, 1, 1, false}, {diamond, 9, 5, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CKVRDrawContext::IsPointInQuad(c.x, c.y, c.quad), c.inside) << c.x << "," << c.y;
}

TEST(KVRDrawContext, PolygonsEllipsesAndRings) {
  {
    Canvas c(32, 32);
    const POINT tri[3] = {{4, 4}, {28, 4}, {16, 28}};
    c.ctx.DrawAAPolygon(tri, 3, 0x00FF00, 1, true);
    EXPECT_EQ(c.At(16, 10), 0x00FF00u);  // filled
    EXPECT_EQ(c.At(4, 4), 0x00FF00u);    // outlined
    EXPECT_EQ(c.At(2, 20), 0u);
    Canvas o(32, 32);
    o.ctx.DrawAAPolygon(tri, 3, kWhite, 1, false);
    EXPECT_EQ(o.At(16, 10), 0u);
    EXPECT_EQ(o.At(16, 4), kWhite);
    EXPECT_EQ(o.At(28, 4), kWhite);
  }
  {
    Canvas c(32, 32);
    c.ctx.DrawAAEllipse(c.dc, 0, 0, 20, 10, kWhite);
    for (auto [x, y] : {std::pair{10, 10}, {10, 0}, {0, 5}, {20, 5}})
      EXPECT_EQ(c.At(x, y), kWhite) << x << "," << y;
    EXPECT_EQ(c.At(10, 5), 0u);
    // A flat ellipse has nothing to smooth.
    Canvas f(32, 32);
    f.ctx.DrawAAEllipse(f.dc, 5, 5, 5, 15, kWhite);
    f.ctx.DrawAAEllipse(f.dc, 5, 5, 15, 5, kWhite);
    EXPECT_EQ(f.Inked(), 0);
    // The outlined ellipse fills with the selected brush.
    Canvas g(32, 32);
    g.ctx.DrawAAEllipseOutlined(2, 2, 22, 22, 0x0000FF);
    EXPECT_EQ(g.At(12, 12), kWhite);  // the fresh context's white brush
    EXPECT_EQ(g.At(12, 2), 0x0000FFu);
  }
  {
    // A quarter ring of thickness 4 at radius 20 around (20, 20).
    Canvas c(44, 44);
    c.ctx.DrawAARingSegment(0, 0, 40, 40, 0, 90, kWhite, 4);
    EXPECT_EQ(c.At(20 + 12, 20 + 12), kWhite);  // radius 17 at 45 degrees
    EXPECT_EQ(c.At(20 + 9, 20 + 9), 0u);        // inside the inner radius
    EXPECT_EQ(c.At(20 - 12, 20 - 12), 0u);      // the opposite quarter
    EXPECT_GT(c.Grey(38, 20), 0);               // the start cap along the radius
    EXPECT_GT(c.Grey(20, 38), 0);               // the end cap
  }
}

TEST(KVRDrawContext, OffBitmapAndDegenerateShapesStayInside) {
  // A bitmap of 8 x 8 pixels with room around it in a larger one would hide
  // writes outside; the handle layer refuses them, so this checks the
  // primitives survive and keep their colours, also for wild coordinates.
  Canvas c(8, 8);
  c.ctx.DrawAALine(-3, -1, 5, 2, kWhite);
  c.ctx.DrawAALine(-50, -30, 40, 9, kWhite);
  c.ctx.DrawAALine(INT_MIN, 3, INT_MAX, 4, kWhite);
  c.ctx.DrawAALine(2, INT_MIN, 3, INT_MAX, kWhite);
  c.ctx.DrawThickLine(-20, -20, 30, 25, kWhite, 3);
  c.ctx.DrawThickAALine(-20, 30, 30, -25, kWhite, 5);
  c.ctx.DrawAAArc(-30, -30, 10, 10, 0, 360, kWhite);
  c.ctx.DrawAAArc(0, 0, 0, 0, 0, 360, kWhite);
  c.ctx.DrawAAArc(0, 0, 6, 6, 1e300, -1e300, kWhite);
  c.ctx.DrawAAEllipse(c.dc, 3, 3, 3, 3, kWhite);
  c.ctx.DrawAAEllipse(c.dc, -40, -40, 40, 40, kWhite);
  c.ctx.DrawAARingSegment(-4, -4, 12, 12, 90, 450, kWhite, 3);
  c.ctx.DrawAARingSegment(0, 0, 6, 6, -30, 600, kWhite, 2);
  const POINT far[4] = {{-1000, -1000}, {1000, -1000}, {1000, 1000}, {-1000, 1000}};
  c.ctx.DrawAAPolygon(far, 4, kWhite, 2, false);
  EXPECT_TRUE(c.AllGrey());
  EXPECT_GT(c.Inked(), 0);
}

TEST(KVRDrawContext, FontSelectionToggles) {
  Canvas c(4, 4);
  CKVRFontDesc a;
  a.Height = -20;
  HGDIOBJ stock = GetCurrentObject(c.dc, OBJ_FONT);
  EXPECT_EQ(c.ctx.SelectFont(a, true), stock);
  HGDIOBJ selected = GetCurrentObject(c.dc, OBJ_FONT);
  EXPECT_NE(selected, stock);
  EXPECT_EQ(c.ctx.GetFontDesc().Height, -20);
  c.ctx.RestoreFont();
  EXPECT_EQ(GetCurrentObject(c.dc, OBJ_FONT), stock);
  c.ctx.RestoreFont();
  EXPECT_EQ(GetCurrentObject(c.dc, OBJ_FONT), selected);
  c.ctx.RestoreFont();
}

TEST(KVRDrawContext, DeleteMemDCReportsAMissingContext) {
  CKVRDrawContext ctx(CreateCompatibleDC(nullptr));
  EXPECT_EQ(ctx.DeleteMemDC(), 0);
  EXPECT_EQ(ctx.GetDC(), nullptr);
  EXPECT_EQ(ctx.DeleteMemDC(), 1);
}

// A recording has no pixels to read: the blend mixes with white there, and
// a filled polygon recorded under a quarter turn replays turned.
TEST(KVRDrawContext, RecordingsBlendWithWhiteAndReplayTurned) {
  HDC rec = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
  CKVRDrawContext ctx(rec);
  EXPECT_EQ(GetPixel(rec, 0, 0), CLR_INVALID);
  SetGraphicsMode(rec, GM_ADVANCED);
  // (x, y) -> (20 - y, x): a quarter turn clockwise on the screen.
  XFORM turn;
  turn.eM11 = 0;
  turn.eM12 = 1;
  turn.eM21 = -1;
  turn.eM22 = 0;
  turn.eDx = 20;
  SetWorldTransform(rec, &turn);
  const POINT bar[4] = {{2, 3}, {12, 3}, {12, 6}, {2, 6}};  // 10 wide, 3 high
  ctx.DrawAAPolygon(bar, 4, 0x0000FF, 1, true);
  ctx.BlendPixel(rec, 16, 14, 0, 0.5);  // black at half weight over "white"
  HENHMETAFILE meta = CloseEnhMetaFile(rec);
  ASSERT_NE(meta, nullptr);
  Canvas c(24, 24);
  // Replay at the recording's own scale: the bounds of the drawing map onto
  // the same rectangle.
  RECT bounds;
  ASSERT_TRUE(GetEnhMetaFileBounds(meta, &bounds));
  ASSERT_TRUE(PlayEnhMetaFile(c.dc, meta, &bounds));
  // Region cells (x, y) land on (19 - y, x), points on (20 - y, x). The
  // filled rows 3 to 5 of the bar become the columns 16 to 14, from y 2 to 11.
  EXPECT_EQ(c.At(15, 7), 0x0000FFu);
  EXPECT_EQ(c.At(14, 10), 0x0000FFu);
  // The outline's neighbours of weight 0 read "white" on the recording and
  // write it: the top edge's lower neighbours cover column 16.
  EXPECT_EQ(c.At(16, 7), kWhite);
  // Unturned, the bar would have covered (7, 4).
  EXPECT_EQ(c.At(7, 4), 0u);
  EXPECT_EQ(c.At(20 - 14, 16), 0x7F7F7Fu);
  DeleteEnhMetaFile(meta);
}

}  // namespace
