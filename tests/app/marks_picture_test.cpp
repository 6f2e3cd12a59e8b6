// Legends, limit lines, markers, colour maps and gauges in the pictures the
// program draws from OXD files that carry their settings. The positions are
// those of a chart laid out in this process from the same file.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <string>
#include <vector>

#include "chart/curve_window/chart_picture.h"
#include "chart/curve_window/curve_wnd.h"
#include "chart/plots/legend.h"
#include "chart/plots/plot.h"
#include "chart/plots/sub_window.h"
#include "chart/axes/y_axis.h"
#include "formats/datafile.h"
#include "model/measurement.h"
#include "tests/support/picture_file.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kWidth = 400, kHeight = 300;
constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 128, 0);

using test::Bmp;
using test::ReadBmp;

// Writes the measurement as OXD, draws it with the program and reads the
// picture; the chart is laid out here as the program lays it out.
struct Drawn {
  test::ScratchDir scratch;
  // Stands before the chart, so it is destroyed after it and the channels handed over outlive the
  // chart.
  CKVRMeasurement read;
  CKVRCurveWnd chart;
  Bmp picture;

  explicit Drawn(CKVRMeasurement& m) {
    const std::string oxd = scratch / "m.oxd", bmp = scratch / "m.bmp";
    CKVRDataFile out;
    EXPECT_EQ(out.OpenForWrite(oxd.c_str(), KVR_FORMAT_OXD), 0);
    EXPECT_EQ(out.Write(m, nullptr), 0);
    EXPECT_EQ(out.Close(), 0);
    const test::RunResult run = test::RunProgram(
        OMBRA_BINARY,
        {"/s", oxd, "/d", bmp, "/df", "BMP", "/iw", std::to_string(kWidth), "/ih", std::to_string(kHeight)});
    EXPECT_EQ(run.status, 0) << run.output;
    picture = ReadBmp(bmp);

    CKVRDataFile in;
    EXPECT_EQ(in.OpenForRead(oxd.c_str()), 0);
    EXPECT_EQ(in.Read(read, nullptr, nullptr), 0);
    CKVRPixelBuffer drawn;
    EXPECT_TRUE(DrawChartPicture(chart, read, kWidth, kHeight, drawn));
  }
  CKVRPlot* Curve() const { return chart.GetSubWindow(0)->GetCurve(0); }
};

// The 201 samples run from 0 to 2.0 in steps of 0.01 with an interval of 0.01, so the value equals
// the time: 0.5 at 0.5.
CKVRChannel& AddRamp(CKVRMeasurement& m, const char* name) {
  CKVRChannel& c = m.Channels[m.Channels.AddChannel()];
  c.Name = name;
  c.Unit = "V";
  c.Interval = 0.01;
  for (int i = 0; i <= 200; ++i) c.AppendValue(i * 0.01);
  return c;
}

// Both indexes are 0, so this fits one plot in fresh settings; a second call would add an axis,
// but its plot would still point to the first.
CKVRPlotSettings& AddPlot(CKVRCurveSettings& s, const char* name, double min, double max) {
  CKVRYAxisSettings& y = s.YAxes.Add();
  y.SubIndex = 0;
  y.Unit = "V";
  y.MinValue = min;
  y.MaxValue = max;
  y.AxisAuto = false;
  CKVRPlotSettings& p = s.Plots.Add();
  p.YIndex = 0;
  p.Name = name;
  p.Color = int32_t(kRed);
  return p;
}

// Loose bounds let blended edge pixels count too, while white and grey fail because their three
// parts are equal.
bool Reddish(COLORREF c) { return GetRValue(c) > 180 && GetGValue(c) < 120 && GetBValue(c) < 120; }
bool Bluish(COLORREF c) { return GetBValue(c) > 180 && GetRValue(c) < 120 && GetGValue(c) < 120; }

}  // namespace

TEST(MarksPicture, LegendLimitLinesMarkersAndLabelsStandWhereTheChartPutsThem) {
  CKVRMeasurement m;
  AddRamp(m, "U1");
  CKVRCurveSettings s;
  CKVRPlotSettings& p = AddPlot(s, "U1", 0.0, 2.0);
  CKVRLimitSettings& limit = p.Limits.Add();
  limit.Value = 1.5;
  limit.Color = int32_t(kBlue);
  for (auto [type, x, text] :
       {std::tuple{1, 0.5, "Peak"}, std::tuple{5, 1.5, "Top"}, std::tuple{0, 1.0, "Start"}}) {
    CKVRMarkerSettings& mk = p.Markers.Add();
    mk.Type = type;
    mk.Value = x;
    mk.Text = text;
    mk.Color = int32_t(kGreen);
  }
  m.SetCurveSettings(s);
  Drawn d(m);
  ASSERT_EQ(d.picture.w, kWidth);
  ASSERT_EQ(d.picture.h, kHeight);

  // The top legend's line sample in the curve colour.
  const CKVRLegend& legend = *d.chart.GetTopLegend();
  ASSERT_EQ(legend.m_entryBoxes.size(), 1u);
  const CKVRIntRect box = legend.m_entryBoxes[0];
  const CKVRIntRect L = legend.GetRect().Normalized();
  EXPECT_EQ(d.picture.At(L.left + 10, box.top + (box.bottom - box.top) / 2), kRed);

  // The limit line across the plot area.
  CKVRPlot& curve = *d.Curve();
  ASSERT_EQ(curve.GetLimitCount(), 1);
  const CKVRIntRect V = curve.GetVisibleRect().Normalized();
  const int row = curve.GetYAxis()->ValueToPixel(1.5);
  int blue = 0;
  for (int x = V.left; x < V.right; ++x) blue += d.picture.At(x, row) == kBlue;
  // The ramp and a marker can cover part of the row, so a little over four fifths is enough: in a
  // plot 300 pixels wide, 241 pass and 240 do not.
  EXPECT_GT(blue, (V.right - V.left) * 8 / 10);

  // Each marker's frame along the top of its box.
  ASSERT_EQ(curve.GetMarkerCount(), 3);
  for (int i = 0; i < 3; ++i) {
    const CKVRIntRect b = curve.GetMarker(unsigned(i))->GetBox().Normalized();
    ASSERT_GT(b.Width(), 6) << i;
    EXPECT_EQ(d.picture.At((b.left + b.right) / 2, b.top), kGreen) << i;
    EXPECT_EQ(d.picture.At(b.left + 1, b.bottom - 3), RGB(255, 255, 255)) << i;  // the filled inside
  }
}

TEST(MarksPicture, SubWindowLegendsShowInThePicture) {
  CKVRMeasurement m;
  AddRamp(m, "U1");
  CKVRCurveSettings s;
  AddPlot(s, "U1", 0.0, 2.0);
  // With this style the sub-window's legend holds the entry and the top legend none.
  s.LegendStyle = 2;
  m.SetCurveSettings(s);
  Drawn d(m);
  const CKVRLegend& legend = *d.chart.GetSubWindow(0)->GetLegend();
  ASSERT_EQ(legend.m_entryBoxes.size(), 1u);
  EXPECT_EQ(d.chart.GetTopLegend()->m_entryBoxes.size(), 0u);
  const CKVRIntRect box = legend.m_entryBoxes[0];
  const CKVRIntRect L = legend.GetRect().Normalized();
  EXPECT_EQ(d.picture.At(L.left + 10, box.top + (box.bottom - box.top) / 2), kRed);
  EXPECT_EQ(d.picture.At(L.right - 10, L.top + 1), kGreen);  // the collapse box
}

TEST(MarksPicture, AMatrixChannelIsAColourImage) {
  CKVRMeasurement m;
  CKVRChannel& c = m.Channels[m.Channels.AddChannel()];
  c.Name = "Spectrum";
  c.Unit = "dB";
  c.XMode = KVR_XMODE_MATRIX;
  c.MatrixColumns = 20;
  c.Interval = 1.0;
  c.MatrixYOrigin = 0.0;
  c.MatrixYStep = 1.0;
  // The 200 values at 20 columns make 10 rows, from 0 to 9 * 20 + 19 = 199, each value once.
  for (int r = 0; r < 10; ++r)
    for (int k = 0; k < 20; ++k) c.AppendValue(r * 20 + k);
  CKVRCurveSettings s;
  s.LegendStyle = 0;
  m.SetCurveSettings(s);
  Drawn d(m);
  CKVRPlot& curve = *d.Curve();
  ASSERT_TRUE(curve.IsMatrix());
  CKVRPixelBuffer here;
  d.chart.GetPicture(here);
  ASSERT_EQ(here.GetWidth(), kWidth);
  // The image of the plot area is the chart's, and it runs from blue to red.
  const CKVRIntRect F = curve.GetFullRect().Normalized();
  int red = 0, blue = 0, differ = 0;
  for (int y = F.top; y < F.bottom; ++y)
    for (int x = F.left; x < F.right; ++x) {
      const COLORREF got = d.picture.At(x, y);
      const uint32_t p = here.GetPixels()[size_t(y) * kWidth + x];
      // The mask drops the top byte, which a COLORREF from RGB() leaves zero.
      differ += got != COLORREF(p & 0xFFFFFF);
      red += got == kRed;
      blue += got == kBlue;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(red, 0);
  EXPECT_GT(blue, 0);
}

TEST(MarksPicture, ChartModeFourDrawsRoundGauges) {
  CKVRMeasurement m;
  AddRamp(m, "U1").AppendValue(1.4);  // the last value
  CKVRCurveSettings s;
  AddPlot(s, "U1", 0.0, 2.0);
  // The last value 1.4 on a range of 0 to 2 is 0.7, or 189 of 270 degrees: 54 past the middle of
  // the sweep.
  s.YAxes[0].MeterAngle = 270.0;
  s.YAxes[0].Color = int32_t(kBlue);
  s.Window.WindowStyle = 4;
  m.SetCurveSettings(s);
  Drawn d(m);
  CKVRPlot& curve = *d.Curve();
  const int r = curve.m_gaugeRadius, u = r - 5;
  ASSERT_GT(u, 40);
  // The picture of the plot area is the chart's.
  CKVRPixelBuffer here;
  d.chart.GetPicture(here);
  const CKVRIntRect F = curve.GetFullRect().Normalized();
  int differ = 0;
  for (int y = F.top; y < F.bottom; ++y)
    for (int x = F.left; x < F.right; ++x)
      differ += d.picture.At(x, y) != COLORREF(here.GetPixels()[size_t(y) * kWidth + x] & 0xFFFFFF);
  EXPECT_EQ(differ, 0);
  const POINT c = curve.m_gaugeCentre;
  // The ring straight above the centre; the needle at 0.7 of the range
  // stands right of the centre and above it; the hub.
  EXPECT_TRUE(Bluish(d.picture.At(c.x, c.y - r + 2)));
  // Only the upper right quarter counts as right; pixels on the centre's own row or column count
  // as left, so up to 9 of those are let through.
  int right = 0, left = 0;
  for (int y = c.y - u; y < c.y + u; ++y)
    for (int x = c.x - u; x < c.x + u; ++x) {
      if (!Reddish(d.picture.At(x, y))) continue;
      (x > c.x && y < c.y ? right : left)++;
    }
  EXPECT_GT(right, 100);
  EXPECT_LT(left, 10);
  EXPECT_TRUE(Bluish(d.picture.At(c.x, c.y)));  // the hub
}
