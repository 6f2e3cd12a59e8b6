/*
 * Checks how a curve keeps, sorts and draws its limit lines and markers. A test builds a scene
 * with its own axes, channel and curve, adds settings records to the curve, draws into a memory
 * bitmap where pixels or boxes matter, and reads the result back. Expected positions come from the
 * axis mapping and from measured text, so they follow the font in use. Boxes are read after
 * drawing, because drawing is what sets or clears them.
 */
#include "chart/plots/plot_marks.h"

#include <gtest/gtest.h>

#include <vector>

#include "chart/drawing/draw_context.h"
#include "chart/plots/plot.h"
#include "chart/axes/x_axis.h"
#include "chart/axes/y_axis.h"
#include "model/channel.h"
#include "tests/support/chart_scene.h"

namespace {

// Red is the curve's own colour and blue is given to a limit explicitly, so a pixel tells which
// colour was used.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// One curve of ten samples (x 0..9, value x) in a plot area of 400 x 300
// pixels at (20, 20) on a white bitmap.
struct MarkScene : test::ChartScene {
  CKVRXAxis x{chart};
  CKVRYAxis y{chart};
  CKVRChannel channel;
  // Declared after the axes and the channel whose addresses it receives, so it is destroyed before
  // them.
  CKVRPlot plot{chart};
  CKVRIntRect area{20, 20, 420, 320};
  HDC dc;
  HBITMAP bmp;
  HGDIOBJ old;
  CKVRDrawContext ctx;

  MarkScene() {
    for (int i = 0; i < 10; ++i) channel.AppendValue(double(i));
    x.m_min = 0;
    x.m_max = x.m_displayEnd = 9;
    // The axis ends lie one pixel outside the plot area, at 19 and 421, as the edges of the Y
    // scale rectangle do.
    x.m_left = area.left - 1;
    x.m_right = area.right + 1;
    x.m_step = 1.0;
    y.m_min = 0;
    y.m_max = y.m_displayEnd = 10;
    y.m_scaleRect = {0, area.top - 1, area.left - 1, area.bottom + 1};
    y.m_axisRect = y.m_scaleRect;
    plot.SetChannel(&channel, &x, &y);
    plot.SetRects(area, area);
    plot.SetColor(int(kRed), false);
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateCompatibleBitmap(dc, 440, 340);
    old = SelectObject(dc, bmp);
    PatBlt(dc, 0, 0, 440, 340, WHITENESS);
    ctx.SetDC(dc);
  }
  ~MarkScene() {
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  // GetPixel gives CLR_INVALID outside the bitmap, which the mask turns into white.
  COLORREF At(int px, int py) const { return GetPixel(dc, px, py) & 0xFFFFFF; }
  int CountInRow(int row, COLORREF c) const {
    int n = 0;
    for (int px = area.left; px < area.right; ++px) n += At(px, row) == c;
    return n;
  }
  void AddMarker(double at, const char* text, int type = 1) {
    CKVRMarkerSettings m;
    m.Value = at;
    m.Text = text;
    m.Type = type;
    plot.AddMarker(m, CKVRFontDesc());
  }
  std::vector<double> Xs() const {
    std::vector<double> out;
    for (int i = 0; i < plot.GetMarkerCount(); ++i) out.push_back(plot.GetMarker(unsigned(i))->m_value);
    return out;
  }
  // Measures with the default font, the one AddMarker passes, so box sizes can be compared with
  // it.
  SIZE Extent(const char* text) {
    CKVRFontDesc font;
    ctx.SelectFont(font, true);
    const SIZE s = ctx.GetTextExtent(CKVRString(text));
    ctx.RestoreFont();
    return s;
  }
};

}  // namespace

TEST(KVRPlotLimits, StylesDrawOneOrThreeRowsAndOnlyInsideTheYRange) {
  struct Case {
    int style;
    bool dashed;
    bool triple;
  };
  const Case cases[] = {{0, false, false}, {1, true, false}, {4, true, false}, {12, false, false},
                        {5, false, true},  {7, true, true},  {9, true, true}};
  for (const Case& c : cases) {
    // A new scene for each style keeps the lines of the previous one out of the counts.
    MarkScene s;
    CKVRLimitSettings limit;
    limit.Value = 5.0;
    limit.LineStyle = c.style;
    limit.Color = int(kBlue);
    s.plot.AddLimit(limit);
    // The excess is far below one pixel, so only a comparison of values, not clipping of pixels,
    // can leave this line out.
    limit.Value = 10.0 + 1e-9;  // just above the maximum
    limit.Color = -1;
    s.plot.AddLimit(limit);
    s.plot.DrawLimits(&s.ctx);
    const int row = s.y.ValueToPixel(5.0);
    const int full = s.area.Width();
    const int on = s.CountInRow(row, kBlue);
    EXPECT_GT(on, 0) << c.style;
    // A solid line fills all 400 columns; a dashed one leaves gaps and counts fewer.
    EXPECT_EQ(on < full, c.dashed) << c.style;
    EXPECT_EQ(s.CountInRow(row - 1, kBlue) > 0, c.triple) << c.style;
    EXPECT_EQ(s.CountInRow(row + 1, kBlue) > 0, c.triple) << c.style;
    for (int r = s.area.top; r < s.area.bottom; ++r)
      ASSERT_EQ(s.CountInRow(r, kRed), 0) << c.style << " row " << r;
  }
}

TEST(KVRPlotMarkers, StaySortedWhenAddedMovedCopiedAndRemoved) {
  MarkScene s;
  s.AddMarker(5, "a");
  s.AddMarker(3, "b");
  s.AddMarker(5, "c");  // equal x keeps the order of adding
  EXPECT_EQ(s.Xs(), (std::vector<double>{3, 5, 5}));
  EXPECT_EQ(s.plot.GetMarker(1)->m_text, CKVRString("a"));
  // Moves "b" from index 0 to index 2, so an index taken before SetValue may name another marker
  // afterwards.
  s.plot.GetMarker(0)->SetValue(7);
  EXPECT_EQ(s.Xs(), (std::vector<double>{5, 5, 7}));
  EXPECT_EQ(s.plot.GetMarker(2)->m_text, CKVRString("b"));

  CKVRPlot copy{s.chart};
  copy.CopyMarkers(s.plot);
  // The copy holds a, c, b at 5, 5, 7; moving "a" to 9 puts it last there, while the source still
  // starts with it.
  copy.GetMarker(0)->SetValue(9);  // sorts the copy, not the original
  EXPECT_EQ(copy.GetMarker(2)->m_text, CKVRString("a"));
  EXPECT_EQ(s.plot.GetMarker(0)->m_text, CKVRString("a"));

  // No marker lies at 0, yet all three go: the range 0 to 0 clears the whole list.
  s.plot.RemoveMarkers(0, 0);
  EXPECT_EQ(s.plot.GetMarkerCount(), 0);
  for (double v : {1.0, 2.0, 5.0, 6.0}) s.AddMarker(v, "m");
  // Both ends belong to the range, so 2 and 5 go as well.
  s.plot.RemoveMarkers(2, 5);
  EXPECT_EQ(s.Xs(), (std::vector<double>{1, 6}));
}

TEST(KVRPlotMarkers, SnapToTheNearestSampleAndPlaceBoxesAroundEachOther) {
  MarkScene s;
  s.AddMarker(2.4, "Peak");
  s.AddMarker(2.0, "Peak");
  s.plot.DrawMarkers(&s.ctx);
  // Drawing wrote the snapped x back into the marker: 2.4 became 2.
  EXPECT_EQ(s.Xs(), (std::vector<double>{2, 2}));

  const SIZE t = s.Extent("Peak");
  const int px = s.x.ValueToPixel(2.0), py = s.y.ValueToPixel(2.0);
  // The first stands left of the point, 15 pixels above it.
  const int tx = px - t.cx - 20, ty = py - 15 - t.cy / 2;
  // The box is the text rectangle grown by 3 pixels on each side; its right edge is 17 pixels left
  // of the point.
  const CKVRIntRect first = s.plot.GetMarker(0)->GetBox();
  EXPECT_EQ(first.left, tx - 3);
  EXPECT_EQ(first.top, ty - 3);
  EXPECT_EQ(first.right, tx + t.cx + 3);
  EXPECT_EQ(first.bottom, ty + t.cy + 3);
  // The second takes the next place that overlaps nothing.
  const CKVRIntRect second = s.plot.GetMarker(1)->GetBox();
  CKVRIntRect cut;
  EXPECT_FALSE(cut.Intersect(first, second))
      << first.left << "," << first.top << "," << first.right << "," << first.bottom << " / " << second.left
      << "," << second.top << "," << second.right << "," << second.bottom;
  EXPECT_EQ(s.At(px, py), kRed);  // the disc at the point

  // Marker mode 2 shows "!" only; mode 0 draws none and clears the boxes.
  s.plot.SetMarkerMode(2, false);
  s.plot.DrawMarkers(&s.ctx);
  EXPECT_EQ(s.plot.GetMarker(0)->GetBox().Width(), s.Extent("!").cx + 6);
  s.plot.SetMarkerMode(0, false);
  // Boxes from the previous drawing must not survive a drawing that shows no markers.
  s.plot.DrawMarkers(&s.ctx);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(s.plot.GetMarker(unsigned(i))->GetBox().Width(), 0);
}

TEST(KVRPlotMarkers, MarkersOutsideTheWindowOrOfUnknownTypesHaveNoBox) {
  MarkScene s;
  // The window runs from 0 to 9, so that limit is 9 + 4.5 = 13.5.
  s.AddMarker(30.0, "far");    // beyond X maximum + half the window
  s.AddMarker(4.0, "odd", 6);  // no such type
  s.plot.DrawMarkers(&s.ctx);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(s.plot.GetMarker(unsigned(i))->GetBox().Width(), 0);
}

TEST(KVRPlotMarkers, UprightLabelStandsOnTheBottomEdgeAboveItsPointer) {
  MarkScene s;
  CKVRMarkerSettings m;
  m.Value = 4.0;
  // The empty middle line still takes a full line height, hence the factor 3 in the width below.
  m.Text = "Start\r\n\r\nEnd";
  m.Type = 0;
  m.Rotation = 90;
  s.plot.AddMarker(m, CKVRFontDesc());
  s.plot.DrawMarkers(&s.ctx);
  const int px = s.x.ValueToPixel(4.0);
  const int b = s.area.bottom;
  const CKVRIntRect box = s.plot.GetMarker(0)->GetBox();
  // The longest line sets the height of the upright box: turned by 90 degrees, its text width runs
  // vertically.
  const SIZE end = s.Extent("Start");
  // Three lines side by side, each a line height wide, standing 8 pixels
  // above the edge.
  EXPECT_EQ(box.bottom, b - 8 + 3);
  EXPECT_EQ(box.top, b - 8 - end.cx - 3);
  EXPECT_EQ(box.Width(), 3 * end.cy + 6);
  EXPECT_LE(box.left, px);
  EXPECT_GE(box.right, px);
  // The pointer: a small filled triangle pointing down at the edge.
  EXPECT_EQ(s.At(px, b - 2), kRed);
  EXPECT_EQ(s.At(px - 3, b - 4), kRed);
  EXPECT_EQ(s.At(px + 2, b - 4), kRed);
  // The row b - 4 is red at px - 3 but the row b - 1 is not, which shows the triangle narrowing
  // downwards.
  EXPECT_NE(s.At(px - 3, b - 1), kRed);
}
