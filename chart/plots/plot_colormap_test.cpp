/*
 * Draws colour maps and gauges into a memory canvas and checks single pixels or the stored gauge
 * geometry. Each test builds a MapScene, which links one channel, two axes and a plot and fills
 * the canvas with magenta, then adds samples and settings before calling the draw method directly.
 * A pixel that is still magenta was not painted, which is how the tests detect areas that must
 * stay untouched. Expected positions come from the axes' ValueToPixel or from the gauge centre and
 * radius that drawing leaves in the plot.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chart/drawing/draw_context.h"
#include "chart/plots/plot.h"
#include "chart/axes/x_axis.h"
#include "chart/axes/y_axis.h"
#include "model/channel.h"
#include "tests/support/chart_scene.h"
#include "tests/support/memory_canvas.h"

namespace {

// The ramp never mixes red with blue, so no colour map value can produce this background.
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// One curve in the plot area {10, 10, 411, 211} of a canvas filled with
// magenta; x runs 0..xmax, y 0..ymax.
struct MapScene : test::ChartScene {
  // Members are built in this order: canvas must precede ctx, which takes its device context. The
  // plot keeps working with the scene's own channel and axes, so a scene has to stay where it was
  // made.
  CKVRXAxis x{chart};
  CKVRYAxis y{chart};
  CKVRChannel channel;
  CKVRPlot plot{chart};
  CKVRIntRect area{10, 10, 411, 211};
  test::MemoryCanvas canvas{430, 230};
  CKVRDrawContext ctx{canvas.dc};

  MapScene(double xmax, double ymax) {
    x.m_min = 0;
    x.m_max = x.m_displayEnd = xmax;
    // The axis edges lie one pixel outside the plot area on both sides.
    x.m_left = area.left - 1;
    x.m_right = area.right + 1;
    x.m_step = 1.0;
    y.m_min = 0;
    y.m_max = y.m_displayEnd = ymax;
    y.m_scaleRect = {0, area.top - 1, area.left - 1, area.bottom + 1};
    y.m_axisRect = y.m_scaleRect;
    plot.SetChannel(&channel, &x, &y);
    plot.SetRects(area, area);
    HBRUSH brush = CreateSolidBrush(kMagenta);
    RECT all{0, 0, 430, 230};
    FillRect(canvas.dc, &all, brush);
    DeleteObject(brush);
  }
  // A matrix of the given rows (bottom row first).
  void Matrix(const std::vector<std::vector<double>>& rows, double xOffset = 0.0) {
    channel.XMode = KVR_XMODE_MATRIX;
    // The width comes from the first row, and the values follow one another row by row, so all
    // rows must be equally long.
    channel.MatrixColumns = uint32_t(rows[0].size());
    channel.XOffset = xOffset;
    channel.Interval = 1.0;
    channel.MatrixYOrigin = 0.0;
    channel.MatrixYStep = 1.0;
    for (const auto& row : rows)
      for (double v : row) channel.AppendValue(v);
  }
  // Drops the top byte so that a pixel compares equal to an RGB value.
  COLORREF At(int px, int py) const { return canvas.At(px, py) & 0xFFFFFF; }
  int Red(COLORREF c) const { return GetRValue(c); }
};

}  // namespace

TEST(KVRColorMap, ValuesRunFromBlueToRedAndPackedColoursPassThrough) {
  MapScene s(4.0, 1.0);
  s.Matrix({{0, 255, 511, 767, 1023}, {0, 255, 511, 767, 1023}});
  s.plot.DrawColorMap(&s.ctx);
  // The range 0 to 1023 makes each value its own index: 511 gives n = 512, which is pure green,
  // and 767 gives n = 256, which is yellow.
  const COLORREF expected[] = {RGB(0, 0, 255), RGB(0, 255, 255), RGB(0, 255, 0), RGB(255, 255, 0),
                               RGB(255, 0, 0)};
  // Halfway up lies between the two matrix rows; they are equal, so the height does not influence
  // the colour.
  const int row = (s.area.top + s.area.bottom) / 2;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.At(s.x.ValueToPixel(i), row), expected[i]) << i;

  MapScene flat(4.0, 1.0);
  // Equal values leave no range to scale by, and the map falls back to the lowest colour.
  flat.Matrix({{7, 7, 7, 7, 7}, {7, 7, 7, 7, 7}});
  flat.plot.DrawColorMap(&flat.ctx);
  EXPECT_EQ(flat.At(flat.x.ValueToPixel(2), row), RGB(0, 0, 255));

  MapScene rgb(4.0, 1.0);
  const double c = double(RGB(10, 20, 200));
  rgb.Matrix({{c, c, c, c, c}, {c, c, c, c, c}});
  rgb.channel.MatrixRgb = true;
  rgb.plot.DrawColorMap(&rgb.ctx);
  EXPECT_EQ(rgb.At(rgb.x.ValueToPixel(2), row), RGB(10, 20, 200));
}

TEST(KVRColorMap, PixelsWithoutCellsKeepWhatLiesBeneath) {
  MapScene s(4.0, 1.0);
  s.Matrix({{1, 2}, {1, 2}}, 2.0);  // columns at x = 2 and 3
  s.plot.DrawColorMap(&s.ctx);
  const int row = (s.area.top + s.area.bottom) / 2;
  EXPECT_EQ(s.At(s.x.ValueToPixel(1.0), row), kMagenta);
  // At 100 pixels per unit, the pixel left of x = 2 covers 1.985 to 1.995 and so ends before the
  // first column.
  EXPECT_EQ(s.At(s.x.ValueToPixel(2.0) - 1, row), kMagenta);
  EXPECT_EQ(s.At(s.x.ValueToPixel(2.0), row), RGB(0, 0, 255));
  EXPECT_EQ(s.At(s.x.ValueToPixel(3.0), row), RGB(255, 0, 0));
  EXPECT_EQ(s.At(s.x.ValueToPixel(3.9), row), kMagenta);
  EXPECT_EQ(s.At(5, 5), kMagenta);  // outside the plot area
}

TEST(KVRColorMap, OneHotCellOfAHugeMatrixStillShows) {
  // About 5 columns and 10 rows share a pixel, so averaging would dilute the single 1 among some
  // 50 cells; only taking the maximum keeps it pure red.
  MapScene s(1999.0, 1999.0);
  s.channel.XMode = KVR_XMODE_MATRIX;
  s.channel.MatrixColumns = 2000;
  s.channel.Interval = 1.0;
  for (int r = 0; r < 2000; ++r)
    for (int c = 0; c < 2000; ++c) s.channel.AppendValue(r == 1234 && c == 777 ? 1.0 : 0.0);
  s.plot.DrawColorMap(&s.ctx);
  const int px = s.x.ValueToPixel(777), py = s.y.ValueToPixel(1234);
  int red = 0;
  // The neighbours are searched as well, which tolerates an offset of one pixel between axis and
  // image.
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) red += s.At(px + dx, py + dy) == RGB(255, 0, 0);
  EXPECT_GT(red, 0);
  EXPECT_EQ(s.At(px + 20, py), RGB(0, 0, 255));
}

TEST(KVRGauge, RadiusAndCentreFollowTheMeterAngle) {
  struct Case {
    double angle;
    int radius;
  };
  // Plot 401 x 201: (201 - 20) / 0.5 / 2 = 181 and (401 - 20) / 2 = 190 at
  // 180 degrees; at 270 the height factor is 0.5 + 0.5 sin 45.
  const Case cases[] = {{180, 181}, {270, int((201 - 20) / (0.5 + 0.5 * std::sin(M_PI / 4))) / 2}, {90, 0}};
  for (const Case& c : cases) {
    MapScene s(10.0, 10.0);
    s.channel.AppendValue(5.0);
    s.y.m_meterAngle = c.angle;
    s.plot.DrawGauge(&s.ctx);
    // Here the width alone would allow 381 / 0.7071 / 2, about 269, so the minimum comes out as
    // the 181 set by the height. The radius in the table is not used for this case.
    if (c.angle == 90) {
      // Half a right angle: the width factor sin 45 limits the radius.
      EXPECT_EQ(s.plot.m_gaugeRadius, std::min(181, int((401 - 20) / std::sin(M_PI / 4)) / 2));
      continue;
    }
    EXPECT_EQ(s.plot.m_gaugeRadius, c.radius) << c.angle;
    EXPECT_EQ(s.plot.m_gaugeCentre.x, (10 + 411) / 2) << c.angle;
    EXPECT_EQ(s.plot.m_gaugeCentre.y, 10 + c.radius + 10) << c.angle;
  }
}

TEST(KVRGauge, NeedlePointsAtTheClampedValueAsALineOrATriangle) {
  for (int style : {7, 0}) {
    MapScene s(10.0, 10.0);
    s.channel.AppendValue(50.0);  // above the maximum: the end of the scale
    s.y.m_meterAngle = 180;
    s.y.m_color = int(RGB(0, 0, 255));
    s.plot.SetColor(int(RGB(255, 0, 0)), false);
    s.plot.SetStyle(style, false);
    s.plot.DrawGauge(&s.ctx);
    const POINT c = s.plot.m_gaugeCentre;
    const int u = s.plot.m_gaugeRadius - 5;
    // At 180 degrees the end of the scale points to the right.
    EXPECT_GT(s.Red(s.At(c.x + int(0.8 * u), c.y)), 200) << style;
    // With u = 176 this point is 52 pixels right of the centre, clear of the hub of radius 11. The
    // triangle is still more than 4 pixels wide to each side there, while the thin line leaves it
    // untouched.
    const COLORREF beside = s.At(c.x + int(0.3 * u), c.y + 4);
    if (style == 7)
      EXPECT_EQ(beside, kMagenta);
    else
      EXPECT_GT(s.Red(beside), 200);
    // The ring's left end stands at the left of the centre.
    EXPECT_EQ(s.At(c.x - s.plot.m_gaugeRadius + 2, c.y - 1), RGB(0, 0, 255)) << style;
  }
}

TEST(KVRGauge, TooSmallAPlotOrNoAngleDrawsNothing) {
  // The three cases stop for different reasons: at 270 degrees a height of 15 is less than the
  // margins of 20, while 0 and -30 keep a usable radius and are stopped by the angle alone.
  for (double angle : {270.0, 0.0, -30.0}) {
    MapScene s(10.0, 10.0);
    s.channel.AppendValue(5.0);
    s.y.m_meterAngle = angle;
    if (angle > 0) s.plot.SetRects({10, 10, 411, 25}, {10, 10, 411, 25});
    s.plot.DrawGauge(&s.ctx);
    int changed = 0;
    // The whole canvas is scanned, so a stray mark outside the plot area would count too.
    for (int py = 0; py < 230; ++py)
      for (int px = 0; px < 430; ++px) changed += s.At(px, py) != kMagenta;
    EXPECT_EQ(changed, 0) << angle;
  }
}
