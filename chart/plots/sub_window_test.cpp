/*
 * Drives real sub-windows against a test chart and compares the results with numbers worked out by
 * hand. The tests build a Chart, a sub-window on it and channels, add curves, and then call
 * scaling, layout, zoom or drawing directly. Redraw is off in the AddCurve calls, so nothing here
 * relies on a repaint. Geometry is read back from the rectangles that Layout stores, and drawing
 * from the pixels of an in-memory canvas. Layout has to run before a draw call, because it sets
 * the rectangles that are drawn into.
 */
#include "chart/plots/sub_window.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "chart/drawing/draw_context.h"
#include "chart/plots/legend.h"
#include "chart/plots/plot.h"
#include "chart/axes/x_axis.h"
#include "chart/axes/y_axis.h"
#include "model/channel.h"
#include "tests/support/chart_scene.h"
#include "tests/support/memory_canvas.h"

namespace {

// A chart whose last layout showed the sub-windows in shown.
struct Chart : test::ChartScene {
  CKVRXAxis x{chart};
  std::vector<const CKVRSubWindow*> shown;
  // The callbacks capture this and read shown at each call, so a test may fill the list after
  // building its sub-windows. The object must stay where it was constructed, since a copy's
  // callbacks would still point at the first one.
  Chart() {
    host.firstShownSubWindow = [this]() { return shown.empty() ? nullptr : shown.front(); };
    host.lastShownSubWindow = [this]() { return shown.empty() ? nullptr : shown.back(); };
  }
};

// Builds a channel by value from a unit and its values. Callers keep the result in a variable
// because AddCurve takes its address.
CKVRChannel Channel(const char* unit, const std::vector<double>& values) {
  CKVRChannel ch;
  ch.Unit = unit;
  for (double v : values) ch.AppendValue(v);
  return ch;
}

// The bitmap starts out black, so a pixel that reads 0 in a test was either left untouched or
// painted black.
struct Canvas : test::MemoryCanvas {
  CKVRDrawContext ctx;
  Canvas(int width, int height) : MemoryCanvas(width, height, BLACKNESS) { ctx.SetDC(dc); }
  COLORREF At(int x, int y) const { return MemoryCanvas::At(x, y) & 0xFFFFFF; }
};

TEST(KVRSubWindow, AutoScaleRoundsOutwardAndWidensFlatRanges) {
  struct Case {
    std::vector<double> values;
    int type;
    bool zeroCentered;
    double min, max;
  };
  // Ranges flat or nearly so grow by 5 to each side: 100 gives 95 to 105, and 1.0 with 1.0 + 1e-10
  // gives -4 to 6. Zero centring mirrors the larger magnitude, so 2 to 8 becomes -8 to 8. The last
  // row rounds outward to tenths, 0.13 down to 0.1 and 9.87 up to 9.9.
  const Case cases[] = {
      {{100, 100, 100}, 0, false, 95, 105},
      {{-3, 0, -1}, 1, false, -1, 1},  // no positive value on a log axis
      {{2, 5, 8}, 0, true, -8, 8},
      {{1.0, 1.0 + 1e-10}, 0, false, -4, 6},
      {{0.13, 9.87}, 0, false, 0.1, 9.9},
  };
  for (const Case& k : cases) {
    Chart c;
    CKVRSubWindow sub(c.chart);
    CKVRChannel ch = Channel("V", k.values);
    sub.AddCurve(&ch, &c.x, 0, false);
    CKVRYAxis* axis = sub.GetAxis(0);
    // Type and centring are set after the curve was added, so only the explicit AutoScaleAxis call
    // below can take them into account.
    axis->m_type = k.type;
    axis->m_zeroCentered = k.zeroCentered;
    sub.AutoScaleAxis(axis);
    EXPECT_NEAR(axis->GetMin(), k.min, 1e-12) << k.values[0];
    EXPECT_NEAR(axis->GetMax(), k.max, 1e-12) << k.values[0];
    EXPECT_STREQ(axis->GetUnit().CStr(), "V");
  }
}

TEST(KVRSubWindow, AxesWithoutValuesKeepTheirRange) {
  Chart c;
  CKVRSubWindow sub(c.chart);
  CKVRChannel gaps;
  // Both values are appended with a second argument of 1, which keeps them out of the scaling: the
  // axis stays at 0 to 10 instead of closing in on 1 to 2.
  gaps.AppendValue(1.0, 1);
  gaps.AppendValue(2.0, 1);
  // Index 2: axes 0 and 1 are fillers without curves.
  sub.AddCurveOnAxis(&gaps, &c.x, 2, false);
  ASSERT_EQ(sub.GetAxisCount(), 3);
  for (int i = 0; i < 3; ++i) {
    sub.AutoScaleAxis(sub.GetAxis(i));
    EXPECT_EQ(sub.GetAxis(i)->GetMin(), 0.0) << i;
    EXPECT_EQ(sub.GetAxis(i)->GetMax(), 10.0) << i;
  }
}

TEST(KVRSubWindow, AddCurveChoosesAxesAndStyles) {
  Chart c;
  CKVRSubWindow sub(c.chart);
  CKVRChannel v1 = Channel("V", {1}), a = Channel("A", {1}), v2 = Channel("V", {2}), x = Channel("V", {3});
  EXPECT_EQ(sub.AddCurve(&v1, &c.x, 7, false), 0);  // no axis yet: axis 0 whatever the choice
  EXPECT_EQ(sub.GetAxisCount(), 1);
  sub.AddCurve(&a, &c.x, 2, false);  // no axis with "A": a new one, right of the plot
  EXPECT_EQ(sub.GetAxisCount(), 2);
  sub.AddCurve(&v2, &c.x, 2, false);
  EXPECT_EQ(sub.GetCurve(2)->GetYAxis(), sub.GetAxis(0));
  // Choice 0 takes the last axis, here the one with unit "A", although the channel's unit is "V";
  // units matter only for choice 2.
  sub.AddCurve(&x, &c.x, 0, false);
  EXPECT_EQ(sub.GetCurve(3)->GetYAxis(), sub.GetAxis(1));
  sub.AddCurve(&x, &c.x, 1, false);
  EXPECT_EQ(sub.GetAxisCount(), 3);
  // The two curves are v1, which created axis 0, and v2, which found it by its unit.
  EXPECT_EQ(sub.CountCurvesOnAxis(sub.GetAxis(0)), 2);

  // Removing the last curve of an axis takes the axis along.
  sub.RemoveCurve(sub.GetCurve(4), false);
  EXPECT_EQ(sub.GetAxisCount(), 2);
  // A choice no file can name gives one new axis; 3 appends the axes up to 3.
  for (int choice : {-1, 32768, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
    const int axes = sub.GetAxisCount();
    const int index = sub.AddCurve(&x, &c.x, choice, false);
    EXPECT_EQ(sub.GetAxisCount(), axes + 1) << choice;
    EXPECT_EQ(sub.GetCurve(unsigned(index))->GetYAxis(), sub.GetAxis(unsigned(axes))) << choice;
  }
  // Two axes were left and the four choices above added one each, which makes six. Index 8
  // therefore appends axes 6, 7 and 8.
  sub.AddCurve(&x, &c.x, 8, false);
  EXPECT_EQ(sub.GetAxisCount(), 9);

  // The style depends on more than the chart mode: in mode 2, storage type 5 gives style 5 but 0
  // gives style 2, and the channels with texts get 6 or 18. Hiding the axis follows mode 4 alone.
  struct Case {
    int chartMode;
    uint16_t storage;
    bool texts, link;
    int style;
  };
  for (const Case& k :
       {Case{0, 5, false, false, 0}, Case{2, 5, false, false, 5}, Case{4, 5, false, false, 17},
        Case{2, 0, false, false, 2}, Case{4, 0, true, false, 6}, Case{0, 0, true, true, 18}}) {
    Chart m;
    m.view.chartMode = k.chartMode;
    CKVRSubWindow s(m.chart);
    CKVRChannel ch = Channel("V", {1, 2});
    ch.StorageType = k.storage;
    if (k.texts) ch.TextValues = {CKVRString(""), CKVRString("t")};
    ch.IsText = k.link;
    s.AddCurve(&ch, &m.x, 0, false);
    EXPECT_EQ(s.GetCurve(0)->GetStyle(), k.style) << k.chartMode << " " << k.storage;
    EXPECT_EQ(s.GetAxis(0)->IsHidden(), k.chartMode == 4);
  }
}

TEST(KVRSubWindow, XRangeOverCurves) {
  Chart c;
  CKVRSubWindow sub(c.chart);
  // Without curves the limits come back inverted, so that a first real value replaces either one
  // in a minimum or maximum search.
  EXPECT_EQ(sub.GetMaxX(nullptr), -1e300);
  EXPECT_EQ(sub.GetMinX(nullptr), 1e300);
  CKVRChannel ch = Channel("V", {1, 2, 3});
  ch.XOffset = 2.0;
  ch.Interval = 0.5;
  sub.AddCurve(&ch, &c.x, 0, false);
  // The three values lie at x = 2.0, 2.5 and 3.0, from the offset and the interval.
  EXPECT_EQ(sub.GetMinX(nullptr), 2.0);
  EXPECT_EQ(sub.GetMaxX(nullptr), 3.0);
  sub.GetCurve(0)->SetStyle(2, false);  // steps hold the last value one more step
  EXPECT_EQ(sub.GetMaxX(nullptr), 3.5);
  // The reference lies 10 seconds before the channel's start, so the minimum moves from 2 to 12.
  // The tolerance allows for rounding in the time arithmetic.
  CKVRTimeStamp ref = ch.StartTime.MinusSeconds(10.0);
  EXPECT_NEAR(sub.GetMinX(&ref), 12.0, 1e-6);
}

TEST(KVRSubWindow, LayoutPlacesAxisStripsAndCurves) {
  Chart c;
  CKVRSubWindow sub(c.chart);
  CKVRChannel ch[3] = {Channel("V", {1}), Channel("A", {1}), Channel("W", {1})};
  // Choice 1 gives each curve its own axis, and the axes alternate sides: 0 and 2 on the left, 1
  // on the right.
  for (auto& k : ch) sub.AddCurve(&k, &c.x, 1, false);
  sub.GetAxis(0)->m_width = 30;
  sub.GetAxis(1)->m_width = 25;
  sub.GetAxis(2)->m_width = 20;
  const CKVRIntRect full{100, 50, 400, 250}, visible{100, 60, 400, 240};
  sub.Layout(nullptr, full, visible, 5, 495, 16);
  // Left: axis 0 innermost against the plot, axis 2 outside it reaching the
  // limit. Right: axis 1 beyond the 16-pixel zoom bar, reaching the limit.
  const CKVRYAxis* a0 = sub.GetAxis(0);
  const CKVRYAxis* a1 = sub.GetAxis(1);
  const CKVRYAxis* a2 = sub.GetAxis(2);
  // The edges follow from the widths: 100 - 30 = 70 for axis 0, and 400 + 16 = 416 for axis 1.
  // Axis 2 would need only 50 to 70 but is stretched to the limit at 5.
  EXPECT_EQ(a0->m_scaleRect.left, 70);
  EXPECT_EQ(a0->m_scaleRect.right, 100);
  EXPECT_EQ(a0->m_axisRect.top, 60);
  EXPECT_TRUE(a0->m_innermost);
  EXPECT_FALSE(a0->m_rightSide);
  EXPECT_EQ(a2->m_scaleRect.left, 5);
  EXPECT_EQ(a2->m_scaleRect.right, 70);
  EXPECT_FALSE(a2->m_innermost);
  EXPECT_EQ(a1->m_scaleRect.left, 416);
  EXPECT_EQ(a1->m_scaleRect.right, 495);
  EXPECT_TRUE(a1->m_rightSide);
  EXPECT_EQ(a1->m_scaleRect.top, 50);
  EXPECT_EQ(a1->m_scaleRect.bottom, 250);
  const CKVRPlot* curve = sub.GetCurve(0);
  // A curve's full rectangle lies one pixel inside the frame on all four sides. The visible one
  // keeps its top at 60 and gives up only the bottom row, 240 to 239.
  EXPECT_EQ(curve->GetFullRect().left, 101);
  EXPECT_EQ(curve->GetFullRect().top, 51);
  EXPECT_EQ(curve->GetFullRect().right, 399);
  EXPECT_EQ(curve->GetFullRect().bottom, 249);
  EXPECT_EQ(curve->GetVisibleRect().top, 60);
  EXPECT_EQ(curve->GetVisibleRect().bottom, 239);

  // An axis that takes no space (its curve switched off) still gets the
  // margin between the plot edge and the limit on its side.
  sub.GetCurve(1)->SetState(0, false);
  sub.Layout(nullptr, full, visible, 5, 495, 16);
  EXPECT_EQ(a1->m_scaleRect.left, 416);
  EXPECT_EQ(a1->m_scaleRect.right, 495);
}

TEST(KVRSubWindow, FrameLooksSunken) {
  struct Case {
    int background;
    bool external;
  };
  for (const Case& k :
       {Case{int(RGB(200, 100, 50)), false}, Case{int(RGB(200, 100, 50)), true}, Case{-2, false}}) {
    Chart c;
    c.settings.PlotBackgroundColor = k.background;
    c.settings.BColorGradient = false;
    CKVRSubWindow sub(c.chart);
    sub.Layout(nullptr, {10, 10, 60, 40}, {10, 10, 60, 40}, 0, 70, 0);
    Canvas canvas(70, 50);
    sub.DrawFrame(&canvas.ctx, k.external);
    // An external drawing has black frame lines in place of the grey and white pair.
    const COLORREF grey = k.external ? 0 : RGB(128, 128, 128), white = k.external ? 0 : RGB(255, 255, 255);
    // With background -2 the plot area keeps the canvas's black.
    EXPECT_EQ(canvas.At(30, 25), k.background == -2 ? 0 : COLORREF(k.background));
    EXPECT_EQ(canvas.At(10, 25), grey);
    EXPECT_EQ(canvas.At(30, 10), grey);
    EXPECT_EQ(canvas.At(59, 25), white);
    EXPECT_EQ(canvas.At(30, 39), white);
    // The corner belongs to the right-hand line, so it is white and not grey.
    EXPECT_EQ(canvas.At(59, 10), white);  // the end pixel of the top line is left out
    EXPECT_EQ(canvas.At(10, 39), grey);
    EXPECT_EQ(canvas.At(9, 25), 0u);
    EXPECT_EQ(canvas.At(60, 25), 0u);
  }
}

TEST(KVRSubWindow, GradientDarkensTwelvePercentDownTheFullRectangle) {
  Chart c;
  c.settings.PlotBackgroundColor = int(RGB(200, 100, 50));
  c.settings.BColorGradient = true;
  CKVRSubWindow sub(c.chart);
  sub.Layout(nullptr, {0, 0, 40, 102}, {0, 0, 40, 102}, 0, 40, 0);
  Canvas canvas(40, 102);
  sub.DrawFrame(&canvas.ctx, false);
  EXPECT_EQ(canvas.At(20, 1), RGB(200, 100, 50));
  // Inside the frame there are 100 rows, 1 to 100. Row 51 is halfway down, so half of the 12
  // percent applies: 200 * 0.94 = 188, 100 * 0.94 = 94 and 50 * 0.94 = 47.
  EXPECT_EQ(canvas.At(20, 51), RGB(188, 94, 47));
}

TEST(KVRSubWindow, BackgroundPictureContinuesAcrossSubWindows) {
  // A picture of 20 x 60 rows whose pixel value is its row number.
  CKVRPixelBuffer picture;
  uint32_t* p = picture.Allocate(20, 60);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 20; ++x) p[y * 20 + x] = uint32_t(y + 1) * 0x010101u | 0xFF000000u;
  struct Case {
    int code;
    int topRowAt;  // first screen row of the picture in the upper sub-window
    int leftColumn;
  };
  // Inside the frame the plot is 40 pixels wide, so a centred picture of 20 starts at column 1 +
  // (40 - 20) / 2 = 11.
  for (const Case& k : {Case{5, 1, 1}, Case{12, 1, 11}, Case{13, 1, 11}}) {
    Chart c;
    c.settings.BackgroundPicture = picture;
    c.settings.PicturePlacement = k.code;
    c.settings.BColorGradient = false;
    CKVRSubWindow upper(c.chart), lower(c.chart);
    upper.Layout(nullptr, {0, 0, 42, 40}, {0, 0, 42, 40}, 0, 42, 0);
    lower.Layout(nullptr, {0, 40, 42, 80}, {0, 40, 42, 80}, 0, 42, 0);
    // This must come before DrawFrame: the picture is placed in the band from the first to the
    // last shown sub-window, which is found through the host's callbacks.
    c.shown = {&upper, &lower};
    Canvas canvas(42, 80);
    upper.DrawFrame(&canvas.ctx, false);
    lower.DrawFrame(&canvas.ctx, false);
    // The band is 78 rows high; the 60-row picture starts at its top or is
    // centred or bottom-aligned in it, and rows continue across the seam.
    const int dy = k.code == 5 ? 0 : k.code == 12 ? (78 - 60) / 2 : 78 - 60;
    for (int y = 1 + dy; y < 1 + dy + 60; ++y) {
      // Frame lines cover picture rows without shifting those after them, so row 41 still expects
      // 41 - dy.
      if (y == 39 || y == 40 || y == 0 || y == 79) continue;  // frame lines
      const COLORREF at = GetPixel(canvas.dc, k.leftColumn + 2, y);
      EXPECT_EQ(GetRValue(at), y - dy) << k.code << " row " << y;
    }
  }
}

}  // namespace

namespace {

TEST(KVRSubWindow, ZoomBackRestoresTheSavedRangeAndTicks) {
  Chart c;
  CKVRSubWindow sub(c.chart);
  CKVRChannel ch = Channel("V", {0, 10});
  sub.AddCurve(&ch, &c.x, 0, false);
  CKVRYAxis* axis = sub.GetAxis(0);
  axis->SetRange(0, 10, true);
  axis->SetTicks(2.0, false);
  // Pushing the level saves the range 0 to 10 and the step 2, so the changes after it are what
  // ZoomBackAxes(0) has to undo.
  axis->PushZoomLevel(1);
  axis->SetRange(2, 4, false);
  axis->SetTicks(0.5, false);
  ASSERT_TRUE(sub.HasZoomedAxis());
  sub.ZoomBackAxes(0);
  EXPECT_FALSE(sub.HasZoomedAxis());
  EXPECT_EQ(axis->GetMin(), 0.0);
  EXPECT_EQ(axis->GetMax(), 10.0);
  EXPECT_TRUE(axis->m_axisAuto);
  EXPECT_EQ(axis->GetStep(), 2.0);
  EXPECT_EQ(axis->m_zoomWidth, 10.0);
}

TEST(KVRSubWindow, PauseLabelOnlyInLiveModeWhileTheWindowLagsBehind) {
  for (bool live : {false, true}) {
    Chart c;
    c.view.liveMode = live;
    CKVRSubWindow sub(c.chart);
    CKVRChannel ch = Channel("V", {0, 10});
    sub.AddCurve(&ch, &c.x, 0, false);
    sub.Layout(nullptr, {0, 0, 200, 100}, {0, 0, 200, 100}, 0, 200, 0);
    // Zooming the X axis makes the window lag behind in both passes, leaving live mode as the only
    // difference.
    c.x.PushZoomLevel(1);
    Canvas canvas(200, 100);
    sub.DrawPauseLabel(&canvas.ctx);
    // The box right above the bottom right corner: white, with red text.
    EXPECT_EQ(canvas.At(189, 71), live ? RGB(255, 255, 255) : 0u) << live;
    // Counts text pixels: black ones are skipped as untouched, and the white box fails the test
    // for low green. Only their presence is checked, so the exact shape of the glyphs doesn't
    // matter.
    int red = 0;
    for (int y = 70; y < 90; ++y)
      for (int x = 100; x < 190; ++x) red += canvas.At(x, y) != 0 && GetGValue(canvas.At(x, y)) < 128;
    EXPECT_EQ(red > 0, live);
  }
}

}  // namespace
