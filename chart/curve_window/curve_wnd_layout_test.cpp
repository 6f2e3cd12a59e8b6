#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "chart/curve_window/chart_picture.h"
#include "chart/curve_window/curve_wnd.h"
#include "tests/support/chart_channels.h"

namespace {

// Channels of one unit each, so that every one gets a sub-window of its own.
struct Channels : test::ChartChannels {
  Channels(int count, int samples)
      : ChartChannels(count, samples, [](int, int i) { return double(i % 7); }) {}
};

// Gives the window that client size.
void Resize(CKVRCurveWnd& chart, int w, int h) {
  RECT client, outer;
  ::GetClientRect(chart.m_hWnd, &client);
  ::GetWindowRect(chart.m_hWnd, &outer);
  chart.SetWindowPos(nullptr, 0, 0, w + (outer.right - outer.left) - client.right,
                     h + (outer.bottom - outer.top) - client.bottom, SWP_NOMOVE | SWP_NOZORDER);
}

// The converter's road: a hidden window with that client size, drawing off
// while the channels and settings go in, then on.
void Open(CKVRCurveWnd& chart, int w, int h, const std::vector<CKVRChannel*>& channels,
          const CKVRCurveSettings& settings) {
  CKVRPixelBuffer picture;
  ASSERT_TRUE(DrawChartPicture(chart, channels, settings, w, h, picture));
}

CKVRCurveSettings PlainSettings() {
  CKVRCurveSettings s;
  s.LegendStyle = 0;
  return s;
}

std::string Str(const CKVRIntRect& r) {
  const CKVRIntRect n = r.Normalized();
  return std::to_string(n.left) + "," + std::to_string(n.top) + "," + std::to_string(n.right) + "," +
         std::to_string(n.bottom);
}

uint32_t PixelAt(const CKVRPixelBuffer& p, int x, int y) {
  return p.GetPixels()[size_t(y) * size_t(p.GetWidth()) + size_t(x)] & 0xFFFFFF;
}

// A child's rectangle in its parent's client coordinates.
CKVRIntRect ChildRect(HWND child) {
  RECT r;
  ::GetWindowRect(child, &r);
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ::ScreenToClient(::GetParent(child), &a);
  ::ScreenToClient(::GetParent(child), &b);
  return CKVRIntRect{a.x, a.y, b.x, b.y};
}

}  // namespace

// The stack shares the height between the axis band and the border by the
// weights; sub-windows follow each other without gaps and the X axis sits
// right under the last one.
TEST(KVRCurveWndLayout, SubWindowsShareTheHeightByWeight) {
  struct Case {
    int count, w, h;
    std::vector<double> weights;
  } cases[] = {
      {1, 400, 300, {1}},
      {2, 400, 300, {1, 1}},
      {3, 400, 400, {1, 1, 2}},
      {4, 500, 600, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    Channels ch(c.count, 50);
    CKVRCurveWnd chart;
    Open(chart, c.w, c.h, ch.List(), PlainSettings());
    ASSERT_EQ(chart.GetSubWindowCount(), c.count);
    for (int i = 0; i < c.count; ++i) chart.GetSubWindow(i)->SetRelativeHeight(c.weights[size_t(i)]);
    chart.RelayoutAndUpdate();

    const int B = 5;
    const int HX = chart.GetXAxis()->GetHeight();
    EXPECT_GT(HX, 0);
    const int A = c.h - 2 * B - HX;
    double W = 0;
    for (double w : c.weights) W += w;
    const double p = A / W;
    ASSERT_GT(int(p), CKVRCurveWnd::kMinSubWindowHeight);
    // The plots start where the widest left axis ends; each axis strip
    // reaches from the border to its plot.
    const int x0 = chart.GetSubWindow(0)->GetFullRect().MinX();
    EXPECT_GT(x0, B);
    for (int i = 0; i < c.count; ++i) {
      const CKVRYAxis* axis = chart.GetSubWindow(i)->GetAxis(0);
      EXPECT_EQ(axis->m_scaleRect.MinX(), B) << i;
      EXPECT_EQ(axis->m_scaleRect.MaxX(), x0) << i;
    }
    int y = B;
    for (int i = 0; i < c.count; ++i) {
      const CKVRSubWindow* sub = chart.GetSubWindow(i);
      const CKVRIntRect want{x0, y, c.w - B, y + int(p * c.weights[size_t(i)])};
      EXPECT_EQ(Str(sub->GetFullRect()), Str(want)) << i;
      EXPECT_EQ(Str(sub->GetVisibleRect()), Str(want)) << i;
      EXPECT_EQ(sub->m_shown, 1);
      y = want.bottom;
    }
    const CKVRXAxis* x = chart.GetXAxis();
    EXPECT_EQ(x->m_left, x0);
    EXPECT_EQ(x->m_right, c.w - B);
    EXPECT_EQ(x->m_top, y);
    EXPECT_EQ(x->m_bottom, y + HX);
    EXPECT_EQ(chart.GetStackScrollBar(), nullptr);
    EXPECT_EQ(chart.GetXZoomBar(), nullptr);
  }
}

// A stack that does not fit at the minimum height scrolls: every sub-window
// is laid out at the minimum height times its weight, the stack scroll bar
// stands at the left inside the border, and an offset left over from a
// smaller window is taken back when everything fits again.
TEST(KVRCurveWndLayout, AStackThatDoesNotFitScrolls) {
  Channels ch(4, 20);
  CKVRCurveWnd chart;
  Open(chart, 300, 150, ch.List(), PlainSettings());
  const double weights[] = {1, 2, 1, 1};
  for (int i = 0; i < 4; ++i) chart.GetSubWindow(i)->SetRelativeHeight(weights[i]);
  chart.RelayoutAndUpdate();

  const int B = 5, Hmin = CKVRCurveWnd::kMinSubWindowHeight;
  const int HX = chart.GetXAxis()->GetHeight();
  const int A = 150 - 2 * B - HX;
  const int N = 5 * Hmin;
  ASSERT_GT(N, A);
  EXPECT_EQ(chart.GetStackTotalHeight(), N);
  EXPECT_EQ(chart.GetStackVisibleHeight(), A);
  const int stackBottom = 150 - B - HX;
  int y = B;
  for (int i = 0; i < 4; ++i) {
    const CKVRSubWindow* sub = chart.GetSubWindow(i);
    EXPECT_EQ(sub->m_shown, y < stackBottom ? 1 : 0) << i;
    if (sub->m_shown) {
      EXPECT_EQ(sub->GetFullRect().MinY(), y) << i;
      EXPECT_EQ(sub->GetFullRect().Height(), int(Hmin * weights[i])) << i;
      EXPECT_EQ(sub->GetVisibleRect().MaxY(), std::min(y + int(Hmin * weights[i]), stackBottom)) << i;
    }
    y += int(Hmin * weights[i]);
  }

  CKVRYScrollBar* bar = chart.GetStackScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(::IsChild(chart.m_hWnd, bar->m_hWnd));
  EXPECT_EQ(bar->GetStyle() & SBS_VERT, SBS_VERT);
  EXPECT_EQ(Str(ChildRect(bar->m_hWnd)), Str(CKVRIntRect{B / 2 + 1, B, B / 2 + 1 + 16, stackBottom}));
  SCROLLINFO si;
  ASSERT_TRUE(bar->GetScrollInfo(&si));
  EXPECT_EQ(si.nMin, 0);
  EXPECT_EQ(si.nMax, N);
  EXPECT_EQ(int(si.nPage), A);
  // The plots move right of the bar.
  EXPECT_GE(chart.GetSubWindow(0)->GetFullRect().MinX(), B + 16);

  // Scrolled to the end, the first sub-windows leave the stack.
  chart.SetStackScrollOffset(N - A);
  chart.RelayoutAndUpdate();
  EXPECT_EQ(chart.GetStackScrollOffset(), N - A);
  EXPECT_EQ(chart.GetSubWindow(0)->m_shown, 0);
  EXPECT_EQ(chart.GetSubWindow(3)->m_shown, 1);
  EXPECT_EQ(chart.GetSubWindow(3)->GetVisibleRect().MaxY(), stackBottom);

  // Four sub-windows in a stack exactly 4 x Hmin high take the scrolling
  // branch although everything fits: the old offset must not stay.
  for (int i = 0; i < 4; ++i) chart.GetSubWindow(i)->SetRelativeHeight(1.0);
  chart.SetStackScrollOffset(1000);
  Resize(chart, 300, 4 * Hmin + 2 * B + HX);
  EXPECT_EQ(chart.GetStackTotalHeight(), 4 * Hmin);
  EXPECT_EQ(chart.GetStackVisibleHeight(), 4 * Hmin);
  EXPECT_EQ(chart.GetStackScrollOffset(), 0);
  EXPECT_EQ(chart.GetSubWindow(0)->GetFullRect().MinY(), B);
  EXPECT_EQ(chart.GetSubWindow(3)->GetFullRect().MaxY(), B + 4 * Hmin);
  EXPECT_EQ(chart.GetStackScrollBar(), nullptr);
}

// Space that nothing takes: an X axis of type 0 leaves no band, and with no
// curve shown the first sub-window still takes the whole stack.
TEST(KVRCurveWndLayout, WhatIsNotThereTakesNoSpace) {
  const int B = 5;
  {
    Channels ch(1, 10);
    CKVRCurveSettings settings = PlainSettings();
    settings.XAxis.Type = 0;
    CKVRCurveWnd chart;
    Open(chart, 200, 150, ch.List(), settings);
    EXPECT_EQ(chart.GetXAxis()->GetHeight(), 0);
    EXPECT_EQ(chart.GetSubWindow(0)->GetFullRect().MaxY(), 150 - B);
    EXPECT_EQ(chart.GetXAxis()->m_top, 150 - B);
    EXPECT_EQ(chart.GetXAxis()->m_bottom, 150 - B);
  }
  Channels ch(2, 10);
  CKVRCurveWnd chart;
  Open(chart, 200, 150, ch.List(), PlainSettings());
  for (int i = 0; i < 2; ++i) chart.GetCurve(i, true)->SetState(0, false);
  chart.RelayoutAndUpdate();
  EXPECT_EQ(chart.GetSubWindow(0)->m_shown, 1);
  EXPECT_EQ(chart.GetSubWindow(1)->m_shown, 0);
  EXPECT_EQ(chart.GetSubWindow(0)->GetFullRect().MinY(), B);
  EXPECT_EQ(chart.GetSubWindow(0)->GetFullRect().MaxY(), chart.GetXAxis()->m_top);
  EXPECT_EQ(chart.GetXAxis()->m_bottom, 150 - B);

  // A chart left without sub-windows still lays out and renders.
  chart.RemoveCurve(1, true, false, true);
  chart.RemoveCurve(0, true, false, true);
  ASSERT_EQ(chart.GetSubWindowCount(), 0);
  chart.RelayoutAndUpdate();
  CKVRPixelBuffer picture;
  chart.GetPicture(picture);
  EXPECT_EQ(picture.GetWidth(), 200);
}

// The sub-window legend's height follows the current style: after style 2
// and then 0, the legends take no room and the stack lays out as with 0.
TEST(KVRCurveWndLayout, TheSubWindowLegendHeightFollowsTheStyle) {
  Channels ch(2, 10);
  CKVRCurveSettings settings = PlainSettings();
  CKVRCurveWnd plain;
  Open(plain, 200, 150, ch.List(), settings);
  settings.LegendStyle = 2;
  CKVRCurveWnd chart;
  Open(chart, 200, 150, ch.List(), settings);
  ASSERT_GT(chart.GetSubWindow(0)->GetLegendHeight(), 0);
  chart.Settings().LegendStyle = 0;
  chart.RelayoutAndUpdate();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(chart.GetSubWindow(i)->GetLegendHeight(), 0) << i;
    EXPECT_EQ(Str(chart.GetSubWindow(i)->GetFullRect()), Str(plain.GetSubWindow(i)->GetFullRect())) << i;
  }
}

// Only legend styles 1 and 3 give the top legend a band above the stack.
TEST(KVRCurveWndLayout, TheTopLegendTakesRoomInStylesOneAndThree) {
  const int B = 5;
  Channels ch(2, 10);
  for (int style : {0, 1, 2, 3}) {
    SCOPED_TRACE(style);
    CKVRCurveSettings settings;
    settings.LegendStyle = style;
    CKVRCurveWnd chart;
    Open(chart, 300, 200, ch.List(), settings);
    const CKVRLegend* legend = chart.GetTopLegend();
    const int top = chart.GetSubWindow(0)->GetFullRect().MinY();
    if (style == 1 || style == 3) {
      EXPECT_GT(legend->m_height, 0);
      EXPECT_EQ(Str(legend->m_legendRect), Str(CKVRIntRect{B, B, 300 - B, B + legend->m_height}));
      EXPECT_EQ(top, B + legend->m_height);
    } else {
      EXPECT_EQ(top, B);
    }
  }
}

// Weights from a file that the stack cannot divide by are stored as 1.
TEST(KVRCurveWndLayout, UnusableWeightsCountAsOne) {
  Channels ch(2, 10);
  CKVRCurveSettings settings = PlainSettings();
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (double bad : {0.0, -2.0, nan, inf}) {
    SCOPED_TRACE(bad);
    settings.SubWindows.Clear();
    settings.SubWindows.Add().RelativeHeight = bad;
    settings.SubWindows.Add().RelativeHeight = bad;
    CKVRCurveWnd chart;
    Open(chart, 200, 300, ch.List(), settings);
    ASSERT_EQ(chart.GetSubWindowCount(), 2);
    EXPECT_EQ(chart.GetSubWindow(0)->GetRelativeHeight(), 1.0);
    EXPECT_EQ(chart.GetSubWindow(0)->GetFullRect().Height(), chart.GetSubWindow(1)->GetFullRect().Height());
    EXPECT_GT(chart.GetSubWindow(0)->GetFullRect().Height(), 0);
  }
  // Huge weights are kept, and the stack then scrolls through a bounded height.
  settings.SubWindows.Clear();
  settings.SubWindows.Add().RelativeHeight = 1e300;
  settings.SubWindows.Add().RelativeHeight = 1e300;
  CKVRCurveWnd chart;
  Open(chart, 200, 300, ch.List(), settings);
  EXPECT_EQ(chart.GetSubWindow(0)->GetRelativeHeight(), 1e300);
  EXPECT_GT(chart.GetStackTotalHeight(), chart.GetStackVisibleHeight());
  EXPECT_NE(chart.GetStackScrollBar(), nullptr);
}

// The picture is the client area; the background is filled with
// BackgroundColor, and with white where it means "automatic" or "none".
TEST(KVRCurveWndLayout, ThePictureHasTheClientSizeAndTheBackground) {
  struct Case {
    int w, h;
    int32_t background;
    uint32_t r, g, b;
  } cases[] = {
      {120, 80, 0x0000FF, 255, 0, 0},
      {120, 80, 0xFF0000, 0, 0, 255},
      {120, 80, -1, 255, 255, 255},
      {120, 80, -2, 255, 255, 255},
  };
  Channels ch(1, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.background);
    CKVRCurveSettings settings = PlainSettings();
    settings.BackgroundColor = c.background;
    CKVRCurveWnd chart;
    Open(chart, c.w, c.h, ch.List(), settings);
    CKVRPixelBuffer picture;
    chart.GetPicture(picture);
    ASSERT_EQ(picture.GetWidth(), c.w);
    ASSERT_EQ(picture.GetHeight(), c.h);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(picture.GetPixels());
    EXPECT_EQ(bytes[0], c.r);
    EXPECT_EQ(bytes[1], c.g);
    EXPECT_EQ(bytes[2], c.b);
  }
  // A display of 16 bits per pixel gives the same picture bytes.
  const int depth = SetDisplayBitsPerPixel(16);
  {
    CKVRCurveSettings settings = PlainSettings();
    settings.BackgroundColor = 0x0000FF;
    CKVRCurveWnd chart;
    Open(chart, 50, 40, ch.List(), settings);
    CKVRPixelBuffer picture;
    chart.GetPicture(picture);
    ASSERT_EQ(picture.GetWidth(), 50);
    EXPECT_EQ(PixelAt(picture, 0, 0), 0x0000FFu);
    EXPECT_EQ(PixelAt(picture, 49, 39), 0x0000FFu);
  }
  SetDisplayBitsPerPixel(depth);

  // A client of one pixel still lays out (its rectangles may be inverted).
  CKVRCurveWnd tiny;
  Open(tiny, 1, 1, ch.List(), PlainSettings());
  CKVRPixelBuffer picture;
  tiny.GetPicture(picture);
  EXPECT_EQ(picture.GetWidth(), 1);
  EXPECT_EQ(picture.GetHeight(), 1);
}

// A turned chart is laid out with width and height exchanged, and its
// picture is the turned one, with the window's own size: no corner of it
// shows the unturned drawing.
TEST(KVRCurveWndLayout, ATurnedChartGivesTheTurnedPictureAtTheWindowSize) {
  Channels ch(1, 10);
  CKVRCurveSettings settings = PlainSettings();
  settings.Window.WindowOrientation = 1;
  settings.BackgroundColor = 0x00FF00;
  settings.PlotBackgroundColor = 0x0000FF;
  CKVRCurveWnd chart;
  Open(chart, 200, 120, ch.List(), settings);
  EXPECT_EQ(chart.GetChartRect().Width(), 120);
  EXPECT_EQ(chart.GetChartRect().Height(), 200);
  CKVRPixelBuffer picture;
  chart.GetPicture(picture);
  ASSERT_EQ(picture.GetWidth(), 200);
  ASSERT_EQ(picture.GetHeight(), 120);

  // Chart point (x, y) shows at window pixel (h - 1 - y, x), h = 200.
  const CKVRIntRect plot = chart.GetSubWindow(0)->GetFullRect().Normalized();
  const int cx = (plot.left + plot.right) / 2, cy = (plot.top + plot.bottom) / 2;
  EXPECT_EQ(PixelAt(picture, 199 - cy, cx), RGB(255, 0, 0));
  // The chart's border (top-left in chart coordinates) is at the top right.
  EXPECT_EQ(PixelAt(picture, 199, 0), RGB(0, 255, 0));
  EXPECT_EQ(PixelAt(picture, 0, 0), RGB(0, 255, 0));
}

// In a turned chart the X zoom bar stands upright on the screen, where the
// band under the plots has turned to.
TEST(KVRCurveWndLayout, ATurnedChartHasAnUprightZoomBar) {
  Channels ch(1, 5000);
  CKVRCurveSettings settings = PlainSettings();
  settings.Window.WindowOrientation = 1;
  settings.XAxis.AxisAuto = 2;
  settings.XAxis.RangeValue = 1000.0;
  CKVRCurveWnd chart;
  Open(chart, 300, 200, ch.List(), settings);
  CKVRXZoomBar* bar = chart.GetXZoomBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetStyle() & SBS_VERT, SBS_VERT);
  const CKVRIntRect plot = chart.GetSubWindow(0)->GetFullRect().Normalized();
  const int c = chart.GetSubWindow(0)->GetVisibleRect().MaxY();
  EXPECT_EQ(Str(ChildRect(bar->m_hWnd)),
            Str(chart.ChartToWindowRect(CKVRIntRect{plot.left, c, plot.right, c + 16})));
  EXPECT_EQ(ChildRect(bar->m_hWnd).Width(), 16);
}

// Numeric ranges round outward to a step of the range's own size; time axes
// keep the exact range.
TEST(KVRCurveWndLayout, NiceXRangesRoundOutwardExceptOnTimeAxes) {
  struct Case {
    int type;
    double min, max;
    double wantMin, wantMax;
  } cases[] = {
      {1, 0.13, 9.87, 0.1, 9.9},              // step 10: tenths
      {1, -3.3, 47.1, -4.0, 48.0},            // step 50: units
      {1, 1000.0, 1002.61, 1000.0, 1002.65},  // step 2.5: multiples of 0.05
      {1, 0.33, 1.63, 0.32, 1.64},            // step 1: multiples of 0.02
      {1, 0.00012, 0.00487, 0.0001, 0.0049},  // step 0.005
      {2, 7.3, 3607.9, 7.3, 3607.9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max);
    CKVRCurveWnd chart;
    chart.GetXAxis()->SetType(c.type);
    chart.SetNiceXRange(c.min, c.max, 0);
    EXPECT_NEAR(chart.GetXAxis()->GetMin(), c.wantMin, 1e-12);
    EXPECT_NEAR(chart.GetXAxis()->GetMax(), c.wantMax, 1e-12);
  }
}

// The automatic X range by window mode: 0 the whole data rounded outward, 1
// the range as set, 2 a window of the given width from the start, 3 a window
// of that many samples.
TEST(KVRCurveWndLayout, TheAutomaticXRangeFollowsTheWindowMode) {
  struct Case {
    int mode;
    bool zoomed;
    double min, max;
  } cases[] = {
      {0, false, 0.0, 37.0},  // data 0 .. 36.63, step 50: whole units
      {1, false, 2.0, 3.0},
      {2, true, 0.0, 10.0},
      {3, true, 0.0, 3.7},
  };
  Channels ch(1, 100);
  ch[0].Interval = 0.37;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    CKVRCurveSettings settings = PlainSettings();
    settings.XAxis.AxisAuto = c.mode;
    settings.XAxis.RangeValue = 10.0;
    settings.XAxis.MinValue = 2.0;
    settings.XAxis.MaxValue = 3.0;
    CKVRCurveWnd chart;
    Open(chart, 300, 200, ch.List(), settings);
    EXPECT_EQ(chart.GetXAxis()->IsZoomed(), c.zoomed);
    EXPECT_NEAR(chart.GetXAxis()->GetMin(), c.min, 1e-12);
    EXPECT_NEAR(chart.GetXAxis()->GetMax(), c.max, 1e-12);
    EXPECT_EQ(chart.GetXZoomBar() != nullptr, c.zoomed);
  }
}

// A channel whose sampling interval is no number has no x range: the range
// comes from the other channels, and without any the axis keeps its range,
// labelled, instead of turning inside out.
TEST(KVRCurveWndLayout, AChannelWithoutANumberForItsIntervalGivesNoXRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> intervals;
    double min, max;
  } cases[] = {
      {{nan}, 0.0, 10.0},
      {{nan, 0.37}, 0.0, 37.0},
      {{0.37, nan, std::numeric_limits<double>::infinity()}, 0.0, 37.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.intervals.size());
    Channels ch(int(c.intervals.size()), 100);
    for (size_t k = 0; k < c.intervals.size(); ++k) {
      ch[k].Interval = c.intervals[k];
      ch[k].Color = 0xFF00FF;  // the same in either byte order
    }
    CKVRCurveWnd chart;
    Open(chart, 300, 200, ch.List(), PlainSettings());
    EXPECT_NEAR(chart.GetXAxis()->GetMin(), c.min, 1e-12);
    EXPECT_NEAR(chart.GetXAxis()->GetMax(), c.max, 1e-12);
    EXPECT_FALSE(chart.GetXAxis()->GetLabelTexts().empty());
    // Nor do their samples stand anywhere in the plot: only channels with x
    // values are drawn.
    CKVRPixelBuffer picture;
    chart.GetPicture(picture);
    for (size_t k = 0; k < c.intervals.size(); ++k) {
      const CKVRPlot* curve = chart.FindCurveByName(ch[k].Name.CStr());
      ASSERT_NE(curve, nullptr);
      const CKVRIntRect v = curve->GetVisibleRect().Normalized();
      int inked = 0;
      for (int y = v.top; y < v.bottom; ++y)
        for (int x = v.left; x < v.right; ++x) inked += PixelAt(picture, x, y) == 0xFF00FFu;
      EXPECT_EQ(inked > 0, std::isfinite(c.intervals[k])) << k;
    }
  }
}

// An X axis with a moving window of 1000 samples' width zooms into it: the
// picture leaves a 16-pixel band of background for the zoom bar between the
// plots and the axis, and the bar is a child of the chart that runs 0..1000.
TEST(KVRCurveWndLayout, AMovingWindowGivesTheZoomBarItsBand) {
  Channels ch(1, 5000);
  CKVRCurveSettings settings = PlainSettings();
  settings.XAxis.AxisAuto = 2;
  settings.XAxis.RangeValue = 1000.0;
  settings.BackgroundColor = 0x00FF00;
  CKVRCurveWnd chart;
  Open(chart, 400, 300, ch.List(), settings);
  const CKVRXAxis* x = chart.GetXAxis();
  EXPECT_TRUE(x->IsZoomed());
  EXPECT_DOUBLE_EQ(x->GetMin(), 0.0);
  EXPECT_DOUBLE_EQ(x->GetMax(), 1000.0);

  CKVRXZoomBar* bar = chart.GetXZoomBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(::IsChild(chart.m_hWnd, bar->m_hWnd));
  EXPECT_EQ(bar->GetStyle() & SBS_VERT, 0u);
  SCROLLINFO si;
  ASSERT_TRUE(bar->GetScrollInfo(&si));
  EXPECT_EQ(si.nMin, 0);
  EXPECT_EQ(si.nMax, 1000);
  const int c = chart.GetSubWindow(0)->GetVisibleRect().MaxY();
  const CKVRIntRect plot = chart.GetSubWindow(0)->GetFullRect().Normalized();
  EXPECT_EQ(Str(ChildRect(bar->m_hWnd)), Str(CKVRIntRect{plot.left, c, plot.right, c + 16}));
  EXPECT_EQ(x->m_top, c + 16);
  EXPECT_EQ(c + 16 + x->GetHeight() + 5, 300);

  // The bar draws nothing into the picture: its band is background.
  CKVRPixelBuffer picture;
  chart.GetPicture(picture);
  for (int y = c; y < c + 16; ++y)
    EXPECT_EQ(PixelAt(picture, (plot.left + plot.right) / 2, y), RGB(0, 255, 0)) << y;

  // An unzoomed range of no width gives the bar nothing to scroll.
  CKVRXAxis* oldest = chart.GetXAxis()->FindLevel(0);
  oldest->m_max = oldest->m_min;
  chart.RelayoutAndUpdate();
  ASSERT_TRUE(bar->GetScrollInfo(&si));
  EXPECT_EQ(si.nPos, 0);
  EXPECT_EQ(si.nPage, 1000u);

  // Back to the unzoomed range, the bar goes at the next layout.
  chart.ZoomBack(0);
  EXPECT_FALSE(chart.GetXAxis()->IsZoomed());
  EXPECT_EQ(chart.GetXZoomBar(), nullptr);
}

// A zoom narrower than 1e-9 of the data is refused through the layer's
// message box, which never waits, and leaves the axis and the count alone.
TEST(KVRCurveWndLayout, AZoomTooNarrowIsRefusedWithTheMessage) {
  Channels ch(1, 1000);
  CKVRCurveWnd chart;
  Open(chart, 300, 200, ch.List(), PlainSettings());
  const double min = chart.GetXAxis()->GetMin(), max = chart.GetXAxis()->GetMax();
  KVRClearMessageBoxCalls();
  chart.ZoomX(10.0, 10.0 + 1e-7);
  ASSERT_EQ(KVRMessageBoxCalls().size(), 1u);
  EXPECT_EQ(KVRMessageBoxCalls()[0].caption, "Zoom");
  EXPECT_EQ(KVRMessageBoxCalls()[0].text, "The chart cannot be zoomed any further.");
  EXPECT_EQ(KVRMessageBoxCalls()[0].type, UINT(MB_OK));
  EXPECT_FALSE(chart.GetXAxis()->IsZoomed());
  EXPECT_FALSE(chart.IsZoomed());
  EXPECT_EQ(chart.GetXAxis()->GetMin(), min);
  EXPECT_EQ(chart.GetXAxis()->GetMax(), max);
  EXPECT_EQ(chart.GetXZoomBar(), nullptr);

  // A zoom of 1e-6 of the data is allowed.
  KVRClearMessageBoxCalls();
  chart.ZoomX(10.0, 10.0 + 1e-3);
  EXPECT_TRUE(KVRMessageBoxCalls().empty());
  EXPECT_TRUE(chart.GetXAxis()->IsZoomed());
  EXPECT_NE(chart.GetXZoomBar(), nullptr);
}

// A foreign context is drawn with the sub-windows its own layout showed; the
// others keep rectangles of the window's layout and must stay out of it.
TEST(KVRCurveWndLayout, AForeignContextShowsOnlyWhatItsLayoutShowed) {
  Channels ch(4, 40);
  CKVRCurveSettings settings = PlainSettings();
  settings.BackgroundColor = 0xFFFFFF;
  settings.PlotBackgroundColor = 0xFFFFFF;
  CKVRCurveWnd chart;
  Open(chart, 400, 600, ch.List(), settings);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(chart.GetSubWindow(i)->m_shown, 1);

  HDC mem = ::CreateCompatibleDC(nullptr);
  HBITMAP bitmap = ::CreateBitmap(400, 120, 1, 32, nullptr);
  HGDIOBJ old = ::SelectObject(mem, bitmap);
  const CKVRIntRect rect{0, 0, 400, 120};
  chart.RecalcLayout(mem, &rect);
  chart.RenderToDC(mem, rect, false);
  ::SelectObject(mem, old);
  EXPECT_EQ(chart.GetStackScrollBar(), nullptr);  // a foreign layout makes no bars

  int shown = 0;
  for (int i = 0; i < 4; ++i) shown += chart.GetSubWindow(i)->m_shown;
  EXPECT_GE(shown, 1);
  EXPECT_LT(shown, 4);
  CBitmap pixels;
  pixels.Attach(bitmap);
  std::vector<uint32_t> bits(400 * 120);
  pixels.GetBitmapBits(LONG(bits.size() * 4), bits.data());
  const auto count = [&](COLORREF c) {
    const uint32_t p = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    int n = 0;
    for (uint32_t b : bits) n += (b & 0xFFFFFF) == p;
    return n;
  };
  for (int i = 0; i < 4; ++i) {
    const COLORREF colour = chart.GetAutoCurveColor(chart.GetSubWindow(i)->GetCurve(0));
    if (chart.GetSubWindow(i)->m_shown)
      EXPECT_GT(count(colour), 0) << i;
    else
      EXPECT_EQ(count(colour), 0) << i;
  }
  ::DeleteDC(mem);
}

// Painting copies the back buffer to the screen, the turned one in a turned
// chart, without drawing anything anew.
TEST(KVRCurveWndLayout, PaintingShowsTheBufferAsTheScreenHasIt) {
  for (int orientation : {0, 1}) {
    SCOPED_TRACE(orientation);
    Channels ch(1, 10);
    CKVRCurveSettings settings = PlainSettings();
    settings.Window.WindowOrientation = orientation;
    settings.BackgroundColor = 0x00FF00;
    CKVRCurveWnd chart;
    Open(chart, 160, 90, ch.List(), settings);
    chart.ShowWindow(SW_SHOW);
    KVRPumpMessages();
    CKVRPixelBuffer picture;
    chart.GetPicture(picture);
    ASSERT_EQ(picture.GetWidth(), 160);
    ASSERT_EQ(picture.GetHeight(), 90);
    CBitmap surface;
    surface.Attach(KVRGetWindowSurface(chart.m_hWnd));
    std::vector<uint32_t> screen(160 * 90);
    ASSERT_GT(surface.GetBitmapBits(LONG(screen.size() * 4), screen.data()), 0);
    surface.Detach();
    int differing = 0;
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 160; ++x) {
        const uint32_t s = screen[size_t(y) * 160 + size_t(x)];
        const uint32_t rgb = ((s & 0xFF) << 16) | (s & 0xFF00) | ((s >> 16) & 0xFF);
        differing += rgb != PixelAt(picture, x, y);
      }
    EXPECT_EQ(differing, 0);
  }
}

// A zoomed Y axis gives its sub-window a zoom bar right of the plot, with
// control id 1000 + the sub-window's index; every plot makes room for it.
TEST(KVRCurveWndLayout, AZoomedYAxisGetsItsBarRightOfThePlot) {
  Channels ch(2, 50);
  CKVRCurveWnd chart;
  Open(chart, 300, 300, ch.List(), PlainSettings());
  const int right = chart.GetSubWindow(0)->GetFullRect().MaxX();
  CKVRYAxis* axis = chart.GetSubWindow(1)->GetAxis(0);
  const double lo = axis->GetMin(), hi = axis->GetMax();
  axis->PushZoomLevel(1);
  axis->SetRange(lo + (hi - lo) / 4, lo + (hi - lo) / 2, true);
  axis->m_zoomWidth = (hi - lo) / 4;
  chart.RelayoutAndUpdate();

  EXPECT_EQ(chart.GetSubWindow(0)->m_zoomBar, nullptr);
  CKVRYZoomBar* bar = chart.GetSubWindow(1)->m_zoomBar;
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetDlgCtrlID(), 1001);
  EXPECT_EQ(bar->GetStyle() & SBS_VERT, SBS_VERT);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(chart.GetSubWindow(i)->GetFullRect().MaxX(), right - 16) << i;
  const CKVRIntRect v = chart.GetSubWindow(1)->GetVisibleRect().Normalized();
  EXPECT_EQ(Str(ChildRect(bar->m_hWnd)), Str(CKVRIntRect{v.right, v.top, v.right + 16, v.bottom}));
  SCROLLINFO si;
  ASSERT_TRUE(bar->GetScrollInfo(&si));
  EXPECT_EQ(si.nMax, 1000);
  EXPECT_EQ(si.nPage, 250u);
  EXPECT_EQ(si.nPos, 500);  // measured from the top: the window ends half-way up

  chart.ZoomBack(0);
  EXPECT_FALSE(chart.GetSubWindow(1)->HasZoomedAxis());
  EXPECT_EQ(chart.GetSubWindow(1)->m_zoomBar, nullptr);
  EXPECT_EQ(chart.GetSubWindow(0)->GetFullRect().MaxX(), right);
}
