#include "chart/plots/plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "chart/drawing/chart_helpers.h"
#include "chart/drawing/draw_context.h"
#include "chart/axes/x_axis.h"
#include "chart/axes/y_axis.h"
#include "model/channel.h"
#include "tests/support/chart_scene.h"
#include "tests/support/memory_canvas.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);

// A white memory bitmap with a drawing context on it.
struct Canvas : test::MemoryCanvas {
  CKVRDrawContext ctx;
  Canvas(int width, int height) : MemoryCanvas(width, height) { ctx.SetDC(dc); }
  COLORREF At(int x, int y) const { return MemoryCanvas::At(x, y) & 0xFFFFFF; }
  // Rows of the column x that hold colour c.
  std::vector<int> RowsIn(int x, COLORREF c) const {
    std::vector<int> rows;
    for (int y = 0; y < h; ++y)
      if (At(x, y) == c) rows.push_back(y);
    return rows;
  }
  int Count(COLORREF c, const CKVRIntRect& r) const {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += At(x, y) == c;
    return n;
  }
};

// One curve in a plot area of 500 x 300 pixels at (10, 10), its X axis
// spanning the same columns and its Y axis the same rows, as the sub-window
// lays them out.
struct Scene : test::ChartScene {
  CKVRXAxis x{chart};
  CKVRYAxis y{chart};
  CKVRChannel channel;
  CKVRPlot plot{chart};
  CKVRIntRect area{10, 10, 510, 310};

  Scene(double xmin, double xmax, double ymin, double ymax) {
    x.m_min = xmin;
    x.m_max = x.m_displayEnd = xmax;
    x.m_left = area.left - 1;
    x.m_right = area.right + 1;
    x.m_step = 1.0;
    y.m_min = ymin;
    y.m_max = y.m_displayEnd = ymax;
    y.m_scaleRect = {0, area.top - 1, area.left - 1, area.bottom + 1};
    y.m_axisRect = y.m_scaleRect;
    plot.SetChannel(&channel, &x, &y);
    plot.SetRects(area, area);
    plot.SetColor(int(kRed), false);
  }
  POINT At(double vx, double vy) const {
    POINT p;
    plot.ValueToPoint(vx, vy, p, (area.Width() - 1) / (x.m_displayEnd - x.m_min));
    return p;
  }
};

void Fill(CKVRChannel& ch, const std::vector<double>& values) {
  for (double v : values) ch.AppendValue(v);
}

TEST(KVRPlot, ValueToPointAgreesWithTheXAxisAndSaturates) {
  Scene s(0.0, 100.0, 0.0, 10.0);
  for (double vx : {0.0, 0.5, 33.3, 99.9, 100.0, -250.0, 1e6})
    EXPECT_EQ(s.At(vx, 0).x, s.x.ValueToPixel(vx)) << vx;
  EXPECT_EQ(s.At(-1e300, 0).x, -2147483647);
  EXPECT_EQ(s.At(1e300, 0).x, 2147483646);
  EXPECT_EQ(s.At(0, 0).y, s.area.bottom - 1);
  EXPECT_EQ(s.At(0, 10).y, s.area.top);
}

TEST(KVRPlot, ValueAtPixelHoldsStepsAndInterpolatesLines) {
  Scene s(0.0, 10.0, 0.0, 10.0);
  s.channel.Interval = 2.0;
  Fill(s.channel, {0, 4, 8, 2, 6, 6});
  const int px = s.x.ValueToPixel(3.0);  // halfway between samples 1 and 2
  double x = 0, v = 0;
  s.plot.SetStyle(2, false);
  ASSERT_TRUE(s.plot.GetValueAtPixel(px, x, v));
  EXPECT_DOUBLE_EQ(v, 4.0);
  s.plot.SetStyle(0, false);
  ASSERT_TRUE(s.plot.GetValueAtPixel(px, x, v));
  EXPECT_NEAR(v, 4.0 + 4.0 * (x - 2.0) / 2.0, 1e-9);
  EXPECT_NEAR(x, 3.0, 0.05);

  // On a date-time axis a channel that starts 10 s after the axis origin
  // reaches its first sample 10 s in.
  s.x.m_type = 2;
  s.x.m_startTime = CKVRTimeStamp(2024, 3, 1, 12, 0, 0);
  s.channel.StartTime = CKVRTimeStamp(2024, 3, 1, 12, 0, 10);
  s.x.m_max = s.x.m_displayEnd = 30.0;
  ASSERT_TRUE(s.plot.GetValueAtPixel(s.x.ValueToPixel(13.0), x, v));
  EXPECT_NEAR(v, 6.0, 0.2);
}

TEST(KVRPlot, FormatValueDecimalsUnitsAndTexts) {
  Scene s(0.0, 10.0, 0.0, 10.0);
  s.y.m_scaleRect = {0, 0, 10, 306};  // 303 usable pixels
  s.channel.Unit = "V";
  s.y.SetUnit("V");
  s.y.m_unitType = 0;
  CKVRString text, unit;
  s.plot.FormatValue(2.5, text, unit);
  EXPECT_STREQ(text.CStr(), "2.500");
  EXPECT_STREQ(unit.CStr(), "V");
  s.plot.SetPrecision(2, false);
  s.plot.FormatValue(2.5, text, unit);
  EXPECT_STREQ(text.CStr(), "2.50");

  s.y.m_type = 2;
  s.plot.FormatValue(2.5, text, unit);
  EXPECT_STREQ(unit.CStr(), "dB");

  s.channel.TextValues = {CKVRString(""), CKVRString("open"), CKVRString("shut")};
  s.plot.SetStyle(6, false);
  s.plot.FormatValue(2.2, text, unit);
  EXPECT_STREQ(text.CStr(), "shut");
  EXPECT_STREQ(unit.CStr(), "");
}

TEST(KVRPlot, ColorFallsBackToChannelThenAutomatic) {
  Scene s(0.0, 10.0, 0.0, 10.0);
  // The chart gives the colour of the curve's place among its curves.
  s.host.autoCurveColor = [](const CKVRPlot*) { return DefaultCurveColor(3); };
  s.plot.SetColor(-1, false);
  s.channel.Color = -1;
  EXPECT_EQ(COLORREF(s.plot.GetColor()), DefaultCurveColor(3));
  s.channel.Color = int(RGB(0, 0, 255));
  EXPECT_EQ(COLORREF(s.plot.GetColor()), RGB(0, 0, 255));
  s.plot.SetColor(int(RGB(1, 2, 3)), false);
  EXPECT_EQ(COLORREF(s.plot.GetColor()), RGB(1, 2, 3));
}

TEST(KVRPlot, ColumnsReduceToFourPointsAndSpanTheirSamples) {
  Scene s(0.0, 100000.0, -1.5, 1.5);
  srand(7);
  std::vector<double> values(100000);
  for (size_t i = 0; i < values.size(); ++i) values[i] = std::sin(i * 0.001) + (rand() % 1000) / 1000.0 - 0.5;
  Fill(s.channel, values);
  const double scale = (s.area.Width() - 1) / 100000.0;
  for (int c = s.area.left; c < s.area.right; c += 7) {
    const double x1 = (c - 0.5 - s.area.left) / scale, x2 = (c + 0.5 - s.area.left) / scale;
    POINT points[4];
    double xs[4];
    int count = 0;
    ASSERT_TRUE(s.plot.GetColumnPoints(c, x1, x2, points, xs, count));
    ASSERT_LE(count, 4);
    uint32_t first = 0, last = 0;
    ASSERT_TRUE(s.channel.GetIndexRangeBetween(x1, x2, first, last));
    const double lo = *std::min_element(values.begin() + first, values.begin() + last + 1);
    const double hi = *std::max_element(values.begin() + first, values.begin() + last + 1);
    int top = INT_MAX, bottom = INT_MIN;
    for (int k = 0; k < count; ++k) {
      top = std::min<int>(top, points[k].y);
      bottom = std::max<int>(bottom, points[k].y);
      EXPECT_EQ(xs[k], s.channel.GetX(first));
    }
    EXPECT_EQ(top, s.y.ValueToPixel(hi));
    EXPECT_EQ(bottom, s.y.ValueToPixel(lo));
  }

  // Drawn, each column shows exactly the pixels from its minimum to its
  // maximum (and the joins to its neighbours).
  Canvas canvas(520, 320);
  s.plot.Draw(&canvas.ctx);
  for (int c = s.area.left + 1; c < s.area.right - 1; c += 13) {
    const double x1 = (c - 0.5 - s.area.left) / scale, x2 = (c + 0.5 - s.area.left) / scale;
    uint32_t first = 0, last = 0;
    ASSERT_TRUE(s.channel.GetIndexRangeBetween(x1, x2, first, last));
    const double lo = *std::min_element(values.begin() + first, values.begin() + last + 1);
    const double hi = *std::max_element(values.begin() + first, values.begin() + last + 1);
    const std::vector<int> rows = canvas.RowsIn(c, kRed);
    ASSERT_FALSE(rows.empty());
    EXPECT_LE(rows.front(), s.y.ValueToPixel(hi));
    EXPECT_GE(rows.back(), s.y.ValueToPixel(lo));
    for (int y = s.y.ValueToPixel(hi); y <= s.y.ValueToPixel(lo); ++y)
      EXPECT_EQ(canvas.At(c, y), kRed) << c << " " << y;
  }
}

TEST(KVRPlot, LogAxisFillsEmptyColumnsLinearDoesNot) {
  for (int type : {0, 1}) {
    Scene s(0.0, 100.0, type == 1 ? -1.0 : 0.0, type == 1 ? 3.0 : 1000.0);
    s.y.m_type = type;
    s.channel.SetXMode(KVR_XMODE_EXPLICIT);
    s.channel.AppendXY(0.0, 1.0);
    s.channel.AppendXY(100.0, 1000.0);
    const double scale = (s.area.Width() - 1) / 100.0;
    const int c = s.area.left + 250;
    POINT points[4];
    double xs[4];
    int count = 0;
    const bool found = s.plot.GetColumnPoints(c, (c - 0.5 - s.area.left) / scale,
                                              (c + 0.5 - s.area.left) / scale, points, xs, count);
    EXPECT_EQ(found, type == 1);
    EXPECT_EQ(count, type == 1 ? 1 : 0);
  }
}

// On a log axis as on a linear one a column enters at its first sample, then
// goes to its minimum, its maximum and its last sample.
TEST(KVRPlot, ColumnsEnterAtTheirFirstSampleOnEveryAxisType) {
  for (int type : {0, 1}) {
    Scene s(0.0, 100.0, type == 1 ? -1.0 : 0.0, type == 1 ? 3.0 : 1000.0);
    s.y.m_type = type;
    s.channel.SetXMode(KVR_XMODE_EXPLICIT);
    for (int i = 0; i < 4; ++i) s.channel.AppendXY(50.0 + 0.01 * i, i % 2 == 0 ? 100.0 : 1.0);
    const double scale = (s.area.Width() - 1) / 100.0;
    const int c = s.x.ValueToPixel(50.0);
    POINT points[4];
    double xs[4];
    int count = 0;
    ASSERT_TRUE(s.plot.GetColumnPoints(c, 50.0 - 0.5 / scale, 50.0 + 0.5 / scale, points, xs, count));
    const int high = s.y.ValueToPixel(s.y.ToScale(100.0)), low = s.y.ValueToPixel(s.y.ToScale(1.0));
    ASSERT_EQ(count, 4) << type;
    const int expected[4] = {high, low, high, low};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(points[i].x, c);
      EXPECT_EQ(points[i].y, expected[i]) << "axis type " << type << ", point " << i;
    }
  }
}

// Samples 3 s apart in columns with an empty one between them, on a channel
// whose dominant step is 1 s: joined only with gap interpolation.
TEST(KVRPlot, GapsBreakLinesUnlessInterpolated) {
  struct Case {
    bool interpol;
    double secondX;
    bool joined;
  };
  for (const Case& k : {Case{false, 103.0, false}, Case{true, 103.0, true}, Case{false, 101.0, true}}) {
    Scene s(0.0, 250.0, 0.0, 10.0);
    s.channel.SetXMode(KVR_XMODE_EXPLICIT);
    for (int i = 0; i <= 100; ++i) s.channel.AppendXY(i, 2.0);
    s.channel.AppendXY(k.secondX, 8.0);
    for (int i = 1; i <= 100; ++i) s.channel.AppendXY(k.secondX + i, 8.0);
    s.plot.SetGapInterpol(k.interpol, false);
    Canvas canvas(520, 320);
    s.plot.Draw(&canvas.ctx);
    const POINT a = s.At(100.0, 2.0), b = s.At(k.secondX, 8.0);
    // The join is a line from a to b; halfway up it crosses a middle row.
    const int middle = (a.y + b.y) / 2;
    int inked = 0;
    for (int x = a.x; x <= b.x; ++x) inked += canvas.At(x, middle) == kRed;
    EXPECT_EQ(inked > 0, k.joined) << k.interpol << " " << k.secondX;
  }
}

TEST(KVRPlot, StepsHoldTheValueAndEndOneStepLater) {
  Scene s(0.0, 4.0, 0.0, 4.0);
  Fill(s.channel, {1.0, 3.0});
  s.plot.SetStyle(2, false);
  Canvas canvas(520, 320);
  s.plot.Draw(&canvas.ctx);
  const POINT p0 = s.At(0, 1), p1 = s.At(1, 3);
  // One sampling step, truncated to whole pixels.
  const POINT tail{p1.x + int(std::trunc((s.area.Width() - 1) / 4.0)), p1.y};
  for (int x = p0.x; x <= p1.x; ++x) EXPECT_EQ(canvas.At(x, p0.y), kRed) << x;
  for (int y = p1.y; y <= p0.y; ++y) EXPECT_EQ(canvas.At(p1.x, y), kRed) << y;
  for (int x = p1.x; x <= tail.x; ++x) EXPECT_EQ(canvas.At(x, p1.y), kRed) << x;
  EXPECT_NE(canvas.At(tail.x + 1, p1.y), kRed);
  EXPECT_NE(canvas.At(p0.x + 5, p1.y + 5), kRed);

  // A dashed step stays on the same path.
  s.plot.SetStyle(13, false);
  Canvas dashed(520, 320);
  s.plot.Draw(&dashed.ctx);
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 520; ++x)
      if (dashed.At(x, y) == kRed) {
        ASSERT_EQ(canvas.At(x, y), kRed) << x << " " << y;
      }
}

TEST(KVRPlot, SegmentsAreClippedToTheVisibleArea) {
  Scene s(0.0, 10.0, 0.0, 10.0);
  // Both ends outside, crossing the area: drawn between the crossings.
  {
    Canvas canvas(520, 320);
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    SelectObject(canvas.dc, pen);
    s.plot.DrawClippedSegment(&canvas.ctx, {0, 160}, {515, 160}, kRed);
    EXPECT_EQ(canvas.At(10, 160), kRed);
    EXPECT_EQ(canvas.At(509, 160), kRed);
    EXPECT_NE(canvas.At(9, 160), kRed);
    EXPECT_NE(canvas.At(510, 160), kRed);
    SelectObject(canvas.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
  }
  // Property: whatever the samples, no curve pixel outside the area.
  srand(11);
  for (int style : {0, 1, 2, 3, 4, 5, 12}) {
    CKVRChannel& ch = s.channel;
    ch.Reset();
    for (int i = 0; i < 200; ++i) ch.AppendValue((rand() % 3000) / 100.0 - 10.0);
    s.x.m_min = -30;
    s.x.m_max = s.x.m_displayEnd = 150;
    s.plot.SetStyle(style, false);
    s.plot.SetSymbol(style == 3 ? 3 : 0, false);
    Canvas canvas(520, 320);
    s.plot.Draw(&canvas.ctx);
    const int total = canvas.Count(kRed, {0, 0, 520, 320});
    EXPECT_GT(total, 0) << style;
    EXPECT_EQ(total, canvas.Count(kRed, s.area)) << style;
  }
}

TEST(KVRPlot, FlatBarsKeepTwoPixelsApartWhenWide) {
  Scene s(0.0, 10.0, 0.0, 10.0);
  Canvas canvas(520, 320);
  HBRUSH brush = CreateSolidBrush(kRed);
  HGDIOBJ old = SelectObject(canvas.dc, brush);
  s.plot.SetStyle(1, false);
  const int z = s.y.ValueToPixel(0.0);
  s.plot.DrawPrimitive(&canvas.ctx, {100, 200}, {110, 150}, kRed);  // 10 px: gap
  s.plot.DrawPrimitive(&canvas.ctx, {110, 150}, {113, 150}, kRed);  // 3 px: touches
  SelectObject(canvas.dc, old);
  DeleteObject(brush);
  EXPECT_EQ(canvas.RowsIn(100, kRed).front(), 200);
  EXPECT_EQ(canvas.RowsIn(100, kRed).back(), std::min(z, s.area.bottom - 1));
  EXPECT_EQ(canvas.At(107, 250), kRed);
  EXPECT_NE(canvas.At(108, 250), kRed);
  EXPECT_NE(canvas.At(109, 250), kRed);
  EXPECT_EQ(canvas.At(110, 250), kRed);
  EXPECT_EQ(canvas.At(113, 250), kRed);
  EXPECT_NE(canvas.At(114, 250), kRed);
}

TEST(KVRPlot, ShadedBarFaces) {
  Scene s(0.0, 10.0, 0.0, 10.0);
  Canvas canvas(520, 320);
  const COLORREF colour = RGB(200, 100, 50);
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ old = SelectObject(canvas.dc, brush);
  s.plot.DrawBar3D(&canvas.ctx, {100, 200, 150, 290}, colour, true);
  SelectObject(canvas.dc, old);
  DeleteObject(brush);
  EXPECT_EQ(canvas.At(100, 250), colour);
  EXPECT_EQ(canvas.At(139, 250), colour);
  EXPECT_EQ(canvas.At(145, 250), RGB(120, 60, 30));  // side, 0.6
  EXPECT_EQ(canvas.At(151, 250), RGB(120, 60, 30));
  EXPECT_EQ(canvas.At(152, 250), kWhite);
  EXPECT_EQ(canvas.At(120, 195), RGB(160, 80, 40));  // top, 0.8 going up
  EXPECT_EQ(s.plot.m_barTop, 189);
}

TEST(KVRPlot, SymbolShapes) {
  // 7 x 7 masks around the centre; '#' where the symbol sets a pixel.
  const char* masks[9] = {
      "......."
      "......."
      "......."
      "...#..."
      "......."
      "......."
      ".......",
      "..##..."
      ".####.."
      "######."
      "######."
      "######."
      ".####.."
      "..##...",
      "..###.."
      ".#...#."
      "#.....#"
      "#.....#"
      "#.....#"
      ".#...#."
      "..###..",
      "#######"
      "#.....#"
      "#.....#"
      "#.....#"
      "#.....#"
      "#.....#"
      "#######",
      "...#..."
      "..#.#.."
      "..#.#.."
      ".#...#."
      ".#...#."
      "#######"
      ".......",
      "...#..."
      "..#.#.."
      ".#...#."
      "#.....#"
      ".#...#."
      "..#.#.."
      "...#...",
      "#.....#"
      ".#...#."
      "..#.#.."
      "...#..."
      "..#.#.."
      ".#...#."
      "#.....#",
      "...#..."
      "...#..."
      "...#..."
      "#######"
      "...#..."
      "...#..."
      "...#...",
      "#..#..#"
      ".#.#.#."
      "..###.."
      "#######"
      "..###.."
      ".#.#.#."
      "#..#..#",
  };
  for (int symbol = 0; symbol <= 8; ++symbol) {
    Canvas canvas(20, 20);
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HGDIOBJ old = SelectObject(canvas.dc, pen);
    DrawSymbol(&canvas.ctx, {0, 0, 20, 20}, {10, 10}, symbol, kRed);
    SelectObject(canvas.dc, old);
    DeleteObject(pen);
    std::string got;
    for (int y = 7; y <= 13; ++y)
      for (int x = 7; x <= 13; ++x) got += canvas.At(x, y) == kRed ? '#' : '.';
    EXPECT_EQ(got, masks[symbol]) << "symbol " << symbol;
    EXPECT_EQ(canvas.Count(kRed, {0, 0, 20, 20}), canvas.Count(kRed, {7, 7, 14, 14})) << symbol;
  }
}

TEST(KVRPlot, LinkBandsAlternateTheirColours) {
  Scene s(0.0, 10.0, 0.0, 10.0);
  s.channel.TextValues = {CKVRString(""), CKVRString("a"), CKVRString("b")};
  s.channel.IsText = true;
  Fill(s.channel, {1, 1, 2, 2, 1, 0, 0, 0, 0, 0});
  s.plot.SetStyle(18, false);
  s.plot.SetColor(-1, false);
  Canvas canvas(520, 320);
  s.plot.Draw(&canvas.ctx);
  const int row = s.area.bottom - 5;
  const COLORREF first = canvas.At(s.At(0.5, 0).x, row), second = canvas.At(s.At(2.5, 0).x, row),
                 third = canvas.At(s.At(4.5, 0).x, row);
  EXPECT_TRUE((first == RGB(0, 255, 0) && second == RGB(0, 128, 0)) ||
              (first == RGB(0, 128, 0) && second == RGB(0, 255, 0)));
  EXPECT_EQ(third, first);
  EXPECT_EQ(canvas.At(s.At(6.5, 0).x, row), kWhite);
  EXPECT_EQ(canvas.At(s.At(0.5, 0).x, s.area.bottom - 11), kWhite);
  EXPECT_EQ(s.plot.m_textBoxes.size(), 3u);

  // Without a positive X tick step (no X axis) there are no bands.
  s.x.m_step = 0.0;
  Canvas none(520, 320);
  s.plot.Draw(&none.ctx);
  EXPECT_EQ(none.At(s.At(0.5, 0).x, row), kWhite);
}

// The run that the end of the samples or of the view closes alternates with
// the run before it, however short it is.
TEST(KVRPlot, TheLastLinkBandAlternatesWithItsNeighbour) {
  struct Case {
    std::vector<double> values;
    double xmax;  // the view ends here
  };
  for (const Case& k : {Case{{1, 1, 2, 2, 3}, 10.0}, Case{{1, 1, 2, 2, 3, 3, 3, 3}, 5.5}}) {
    Scene s(0.0, k.xmax, 0.0, 10.0);
    s.channel.TextValues = {CKVRString(""), CKVRString("a"), CKVRString("b"), CKVRString("c")};
    s.channel.IsText = true;
    Fill(s.channel, k.values);
    s.plot.SetStyle(18, false);
    s.plot.SetColor(-1, false);
    Canvas canvas(520, 320);
    s.plot.Draw(&canvas.ctx);
    const int row = s.area.bottom - 5;
    EXPECT_EQ(canvas.At(s.At(0.5, 0).x, row), RGB(0, 255, 0)) << k.xmax;
    EXPECT_EQ(canvas.At(s.At(2.5, 0).x, row), RGB(0, 128, 0)) << k.xmax;
    EXPECT_EQ(canvas.At(s.At(4.5, 0).x, row), RGB(0, 255, 0)) << k.xmax;
  }
}

TEST(KVRPlot, GridLinesAtEveryTickAndNeverForEver) {
  Scene s(0.0, 10.0, 0.0, 0.3);
  s.settings.GridColor = int(RGB(0, 0, 255));
  s.y.m_firstTick = 0.0;
  s.y.m_step = 0.1;
  s.x.m_tickPixels = {100, 200};
  {
    Canvas canvas(520, 320);
    s.plot.DrawGrid(&canvas.ctx);
    // 0.1 * 3 lies just above 0.3: the top line is there all the same.
    for (double t : {0.0, 0.1, 0.2, 0.3}) EXPECT_EQ(canvas.At(300, s.y.ValueToPixel(t)), RGB(0, 0, 255)) << t;
    EXPECT_EQ(canvas.At(100, 50), RGB(0, 0, 255));
    EXPECT_EQ(canvas.At(200, 50), RGB(0, 0, 255));
  }
  s.y.m_step = -0.1;  // a fixed negative tick width from a settings file
  {
    Canvas canvas(520, 320);
    s.plot.DrawGrid(&canvas.ctx);
    EXPECT_EQ(canvas.At(300, s.y.ValueToPixel(0.1)), kWhite);
  }
  s.x.m_step = 0.0;
  {
    Canvas canvas(520, 320);
    s.plot.DrawGrid(&canvas.ctx);
    EXPECT_EQ(canvas.At(100, 50), kWhite);
  }
}

}  // namespace

namespace {

// Every style draws on one measurement: the line, bar, step and point styles
// in the curve's colour, texts smoothed into it, bands alternating between
// the curve's colour and the default second colour; 7 and 17 (a needle only
// on gauges) draw no curve.
TEST(KVRPlot, EveryStyleDrawsOnOneMeasurement) {
  for (int style = 0; style <= 20; ++style) {
    Scene s(0.0, 20.0, -4.0, 4.0);
    s.channel.TextValues = {CKVRString(""), CKVRString("one"), CKVRString("two"), CKVRString("three")};
    for (int i = 0; i < 20; ++i) s.channel.AppendValue(1 + i % 3);
    s.plot.SetStyle(style, false);
    Canvas canvas(520, 320);
    s.plot.Draw(&canvas.ctx);
    int curve = 0, other = 0;
    for (int y = 0; y < 320; ++y)
      for (int x = 0; x < 520; ++x) {
        const COLORREF c = canvas.At(x, y);
        curve += c == kRed;
        other += c != kRed && c != kWhite;
      }
    if (style == 7 || style == 17) {
      EXPECT_EQ(curve + other, 0) << style;
    } else if (style >= 18) {
      EXPECT_GT(other, 100) << style;
      EXPECT_GT(curve, 100) << style;
    } else if (style == 6) {
      EXPECT_GT(other, 50) << style;
    } else {
      EXPECT_GT(curve, style == 3 ? 10 : 100) << style;
    }
    EXPECT_EQ(curve, canvas.Count(kRed, s.area)) << style;
  }
}

}  // namespace

namespace {

// Level bars (chart mode 2) stand at the last value, mapped like every other
// value: in scale units on a log axis.
TEST(KVRPlot, LevelBarsMapTheLastValueOnLogAxes) {
  for (int type : {0, 1}) {
    Scene s(0.0, 10.0, type == 1 ? 0.0 : 0.0, type == 1 ? 3.0 : 1000.0);
    s.y.m_type = type;
    s.view.chartMode = 2;
    Fill(s.channel, {5.0, 100.0});
    s.plot.SetStyle(1, false);
    Canvas canvas(520, 320);
    s.plot.Draw(&canvas.ctx);
    const int top = s.y.ValueToPixel(s.y.ToScale(100.0));
    EXPECT_EQ(canvas.RowsIn(200, kRed).front(), top) << type;
    EXPECT_EQ(s.plot.m_barTop, top) << type;
  }
}

}  // namespace

namespace {

TEST(KVRPlot, HitTestsFollowTheStyle) {
  // A ramp y = x in steps of 1 over 50 pixels per x unit and 30 per y unit.
  Scene s(0.0, 10.0, 0.0, 10.0);
  Fill(s.channel, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  struct Case {
    int style;
    double x, y;  // where the click lands, in values
    bool hit;
  };
  const Case cases[] = {
      {0, 4.5, 4.5, true},   // on the line
      {0, 4.5, 7.0, false},  // well above it
      {2, 4.5, 4.1, true},   // steps hold 4 until x = 5
      {2, 4.5, 4.9, false},  // where the line would be, but no step there
      {1, 4.5, 1.0, true},   // bars reach down to the zero line
      {7, 4.5, 4.5, false},  // no curve line to hit
  };
  for (const Case& k : cases) {
    s.plot.SetStyle(k.style, false);
    EXPECT_EQ(s.plot.HitTest(s.At(k.x, k.y)), k.hit) << k.style << " at " << k.x << "," << k.y;
  }
  EXPECT_FALSE(s.plot.HitTest({s.area.left - 1, s.area.top + 10}));

  // Texts and bands are hit in the boxes of their last drawing.
  s.plot.SetStyle(18, false);
  s.plot.m_textBoxes = {{100, 290, 140, 300}};
  EXPECT_TRUE(s.plot.HitTest({120, 295}));
  EXPECT_FALSE(s.plot.HitTest({150, 295}));

  // XY charts look for the curve's colour where the chart shows it.
  s.plot.SetStyle(0, false);
  s.view.chartMode = 1;
  s.host.shownPixel = [](int x, int y) { return x == 200 && y == 100 ? kRed : kWhite; };
  EXPECT_TRUE(s.plot.HitTest({204, 96}));
  EXPECT_FALSE(s.plot.HitTest({206, 100}));
}

TEST(KVRPlot, GaugeHitsLieOnTheScaleRing) {
  Scene s(0.0, 10.0, 0.0, 10.0);
  s.plot.m_gaugeCentre = {200, 200};
  s.plot.m_gaugeRadius = 100;
  s.y.m_meterAngle = 270.0;
  EXPECT_TRUE(s.plot.HitTestGauge({200, 110}));   // straight up, on the ring
  EXPECT_FALSE(s.plot.HitTestGauge({200, 150}));  // inside the ring
  EXPECT_FALSE(s.plot.HitTestGauge({200, 305}));  // outside
  EXPECT_FALSE(s.plot.HitTestGauge({200, 290}));  // straight down: beyond +-135 degrees
  EXPECT_TRUE(s.plot.HitTestGauge({110, 200}));   // left, at -90 degrees
}

TEST(KVRPlot, LinkTextAtAPoint) {
  Scene s(0.0, 10.0, 0.0, 10.0);
  s.channel.TextValues = {CKVRString(""), CKVRString("first"), CKVRString("second")};
  Fill(s.channel, {1, 1, 2, 2, 2, 0});
  s.plot.SetStyle(18, false);
  EXPECT_STREQ(s.plot.GetLinkTextAtPoint(s.At(2.5, 0)).CStr(), "second");
  EXPECT_STREQ(s.plot.GetLinkTextAtPoint(s.At(0.5, 0)).CStr(), "first");
  EXPECT_STREQ(s.plot.GetLinkTextAtPoint({0, 0}).CStr(), "");
}

}  // namespace

namespace {

// A long, dense channel: each pixel gets its symbol once, and the picture is
// the one that drawing every sample's symbol gives.
TEST(KVRPlot, DenseSymbolsDrawEachPixelOnceWithTheSamePicture) {
  Scene s(0.0, 20000.0, -1.0, 1.0);
  for (int i = 0; i < 20000; ++i) s.channel.AppendValue(std::sin(i * 0.37));
  s.plot.SetStyle(3, false);
  s.plot.SetSymbol(2, false);
  Canvas drawn(520, 320), reference(520, 320);
  s.plot.Draw(&drawn.ctx);
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HGDIOBJ old = SelectObject(reference.dc, pen);
  const double scale = (s.area.Width() - 1) / 20000.0;
  for (uint32_t i = 0; i < s.channel.Length; ++i) {
    POINT p;
    s.plot.ValueToPoint(s.channel.GetX(i), s.channel.GetValue(i), p, scale);
    if (s.area.ContainsPoint(p)) DrawSymbol(&reference.ctx, s.area, p, 2, kRed);
  }
  SelectObject(reference.dc, old);
  DeleteObject(pen);
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 520; ++x) ASSERT_EQ(drawn.At(x, y), reference.At(x, y)) << x << "," << y;
}

}  // namespace
