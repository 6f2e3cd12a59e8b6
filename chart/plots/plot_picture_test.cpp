// Curves in the curve window's own picture, drawn the way the converter
// draws it: curve pixels where the curve's mapping puts them, nothing of the
// curve colour outside the plot area, the sunken frame and the backgrounds.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/work_count.h"
#include "tests/support/test_support.h"

#include "chart/curve_window/chart_picture.h"
#include "chart/axes/y_axis.h"
#include "chart/curve_window/curve_wnd.h"
#include "chart/plots/plot.h"
#include "chart/plots/sub_window.h"
#include "model/channel.h"
#include "model/curve_settings.h"

namespace {

constexpr COLORREF kCurve = RGB(255, 0, 0);

struct Picture {
  CKVRPixelBuffer pixels;
  COLORREF At(int x, int y) const {
    // The buffer holds R, G, B, X per pixel.
    return pixels.GetPixels()[size_t(y) * size_t(pixels.GetWidth()) + size_t(x)] & 0xFFFFFF;
  }
};

// The converter's order: drawing off, channels, settings, gradient off,
// drawing on.
void Render(CKVRCurveWnd& chart, std::vector<CKVRChannel*> channels, const CKVRCurveSettings& settings, int w,
            int h, Picture& out) {
  ASSERT_TRUE(DrawChartPicture(chart, channels, settings, w, h, out.pixels));
  ASSERT_EQ(out.pixels.GetWidth(), w);
  ASSERT_EQ(out.pixels.GetHeight(), h);
}

TEST(KVRPlotPicture, CurvePixelsLieWhereTheMappingPutsThemAndNowhereElse) {
  for (int style : {0, 2, 4, 1}) {
    CKVRChannel ramp;
    ramp.Name = "ramp";
    ramp.Unit = "V";
    ramp.Color = int(kCurve);
    ramp.Interval = 0.5;
    for (int i = 0; i < 41; ++i) ramp.AppendValue((i % 10) * 0.7 - 2.0);
    CKVRCurveSettings settings;
    settings.PlotBackgroundColor = int(RGB(255, 255, 255));
    settings.BackgroundColor = int(RGB(240, 240, 240));
    CKVRPlotSettings& plot = settings.Plots.Add();
    plot.Name = "ramp";
    plot.PlotStyle = style;
    CKVRYAxisSettings& axis = settings.YAxes.Add();
    axis.SubIndex = 0;
    axis.Unit = "V";
    plot.YIndex = 0;

    CKVRCurveWnd chart;
    Picture picture;
    Render(chart, {&ramp}, settings, 400, 300, picture);
    const CKVRSubWindow* sub = chart.GetSubWindow(0);
    ASSERT_NE(sub, nullptr);
    const CKVRPlot* curve = sub->GetCurve(0);
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->GetStyle(), style);
    const CKVRIntRect v = curve->GetVisibleRect().Normalized();
    const CKVRIntRect full = curve->GetFullRect().Normalized();
    const double scale =
        (full.Width() - 1) / (chart.GetXAxis()->GetDisplayEnd() - chart.GetXAxis()->GetMin());

    // Every sample in view shows in the curve's colour at its own pixel. A
    // sample whose x falls exactly on a column boundary belongs to the left
    // column, while its own pixel rounds the half up: one column of play.
    int probed = 0;
    for (uint32_t i = 0; i < ramp.Length; ++i) {
      POINT p;
      curve->ValueToPoint(ramp.GetX(i), ramp.GetValue(i), p, scale);
      if (!v.ContainsPoint(p)) continue;
      const bool shown = picture.At(p.x, p.y) == kCurve || picture.At(p.x - 1, p.y) == kCurve;
      EXPECT_TRUE(shown) << "style " << style << " sample " << i << " at " << p.x << "," << p.y;
      ++probed;
    }
    EXPECT_GT(probed, 30) << style;

    // The curve's colour stays inside the plot area; the Y axis on its left
    // is drawn in that colour too.
    for (int y = 0; y < 300; ++y)
      for (int x = v.left; x < 400; ++x)
        if (!v.ContainsPoint(x, y)) {
          ASSERT_NE(picture.At(x, y), kCurve) << style << " at " << x << "," << y;
        }

    // The window background around, the plot background inside, and the
    // sunken frame: grey left and top, white right and bottom.
    const CKVRIntRect b = sub->GetVisibleRect().Normalized();
    EXPECT_EQ(picture.At(1, 1), RGB(240, 240, 240));
    EXPECT_EQ(picture.At(b.left, (b.top + b.bottom) / 2), RGB(128, 128, 128));
    EXPECT_EQ(picture.At((b.left + b.right) / 2, b.top), RGB(128, 128, 128));
    EXPECT_EQ(picture.At(b.right - 1, (b.top + b.bottom) / 2), RGB(255, 255, 255));
    EXPECT_EQ(picture.At((b.left + b.right) / 2, b.bottom - 1), RGB(255, 255, 255));
  }
}

// x that steps forward and back (0, 2, 1, 3, 5, 4, ...), so that it is not
// sorted, over the same range whatever the count.
double BackAndForth(int i, int n) { return (i % 3 == 1 ? i + 1 : i % 3 == 2 ? i - 1 : i) * 10.0 / n; }

// A curve of the given style on a Y axis of its own in the first sub-window.
CKVRPlotSettings& AddCurve(CKVRCurveSettings& settings, const char* name, int style) {
  CKVRYAxisSettings& axis = settings.YAxes.Add();
  axis.SubIndex = 0;
  CKVRPlotSettings& plot = settings.Plots.Add();
  plot.Name = name;
  plot.PlotStyle = style;
  plot.YIndex = int16_t(settings.YAxes.GetCount() - 1);
  return plot;
}

// Drawing a curve looks up the values it draws at through one sweep of the
// channel for the whole drawing, not through a search of every sample for
// each point, column or marker: the work grows with the samples, not with
// their square.
TEST(KVRPlotPicture, DrawingAChartWalksItsSamplesAboutOnce) {
  // Y against an X channel whose x is not sorted, as a plain XY curve is:
  // each point takes its x from the X channel's value at its own x.
  for (int style : {KVR_PLOT_LINE, KVR_PLOT_POINTS, KVR_PLOT_TEXT_VALUES, KVR_PLOT_BANDS_MIDDLE}) {
    SCOPED_TRACE(style);
    const auto xy = [style](int n) {
      CKVRChannel y, x;
      y.Name = "y";
      x.Name = "x";
      for (int i = 0; i < n; ++i) {
        const double at = BackAndForth(i, n);
        y.AppendXY(at, (i * 7) % 13);
        x.AppendXY(at, (i * 5) % 11);
      }
      ASSERT_FALSE(x.XAscending);
      CKVRCurveSettings settings;
      settings.Window.WindowStyle = KVR_CHART_XY;
      settings.Window.WindowXPlotName = "x";
      for (const char* name : {"y", "x"}) AddCurve(settings, name, style).Symbol = KVR_SYMBOL_SQUARE;
      CKVRCurveWnd chart;
      Picture picture;
      Render(chart, {&y, &x}, settings, 300, 200, picture);
      ASSERT_EQ(chart.GetChartMode(), KVR_CHART_XY);
      ASSERT_EQ(chart.GetSubWindow(0)->GetCurve(0)->GetStyle(), style);
    };
    EXPECT_LT(test::WorkGrowth(xy, 400), 16.0);
  }

  // Markers on a curve whose x is not sorted: each box stands at the curve's
  // value at the marker.
  const auto markers = [](int n) {
    CKVRChannel c;
    c.Name = "c";
    for (int i = 0; i < n; ++i) c.AppendXY(BackAndForth(i, n), (i * 7) % 13);
    CKVRCurveSettings settings;
    CKVRPlotSettings& plot = AddCurve(settings, "c", KVR_PLOT_LINE);
    plot.MarkerMode = KVR_MARKERS_COMPACT;
    for (int k = 0; k < n / 8; ++k) {
      CKVRMarkerSettings& marker = plot.Markers.Add();
      marker.Type = KVR_MARKER_BOX;
      marker.AtPoint = false;
      marker.Value = k * 80.0 / n + 0.05;
      marker.Text = "m";
    }
    CKVRCurveWnd chart;
    Picture picture;
    Render(chart, {&c}, settings, 300, 200, picture);
    ASSERT_EQ(chart.GetSubWindow(0)->GetCurve(0)->GetMarkerCount(), n / 8);
  };
  EXPECT_LT(test::WorkGrowth(markers, 400), 16.0);
}

// An empty column on a logarithmic axis takes the curve's value half way
// through it: in a long run of gaps each such value walks the run, so one
// sweep over the drawing walks it once instead of once per column.
TEST(KVRPlotPicture, EmptyColumnsOfALogAxisWalkARunOfGapsOnce) {
  const int n = 20000;
  CKVRChannel c;
  c.Name = "c";
  c.Interval = 10.0 / n;
  for (int i = 0; i < n; ++i) c.AppendValue(1.0 + i % 5, i > n / 10 && i < n - n / 10);
  CKVRCurveSettings settings;
  AddCurve(settings, "c", KVR_PLOT_LINE);
  CKVRYAxisSettings& axis = settings.YAxes[0];
  axis.Type = KVR_YSCALE_LOG;
  axis.AxisAuto = false;
  axis.MinValue = 0.5;
  axis.MaxValue = 10.0;
  CKVRCurveWnd chart;
  Picture picture;
  const uint64_t before = g_workCount.samplesVisited;
  Render(chart, {&c}, settings, 400, 300, picture);
  const uint64_t visited = g_workCount.samplesVisited - before;
  ASSERT_TRUE(IsLogScale(chart.GetSubWindow(0)->GetCurve(0)->GetYAxis()->GetType()));
  // Each sample a few times at most, not a run of gaps for each column.
  EXPECT_LT(visited, 4u * n);
}

}  // namespace
