// Curves in the curve window's own picture, drawn the way the converter
// draws it: curve pixels where the curve's mapping puts them, nothing of the
// curve colour outside the plot area, the sunken frame and the backgrounds.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chart/curve_window/chart_picture.h"
#include "chart/curve_window/curve_wnd.h"
#include "chart/plots/plot.h"
#include "chart/plots/sub_window.h"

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

}  // namespace
