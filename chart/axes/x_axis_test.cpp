#include "chart/axes/x_axis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "chart/axes/axis_host.h"
#include "chart/drawing/draw_context.h"
#include "model/channel.h"
#include "platform/gdi.h"
#include "platform/work_count.h"

namespace {

std::string S(const CKVRString& s) { return std::string(s.CStr(), size_t(s.GetLength())); }

// Axes without a chart read the detached host: here it gets a drawing
// context, settings and a view state of the test's own. The axes font is the
// default "Arial", which the text engine resolves to Liberation Sans;
// positions are checked against the extents measured with it.
class XAxisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateCompatibleBitmap(dc, 700, 60);
    old = SelectObject(dc, bmp);
    ctx.SetDC(dc);
    DetachedAxisHost().settings = &settings;
    DetachedAxisHost().drawContext = &ctx;
    DetachedAxisHost().view = &view;
    view.language = 0;
  }
  void TearDown() override {
    DetachedAxisHost() = CKVRAxisHost();
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  std::vector<std::string> Labels(const CKVRXAxis& axis) {
    std::vector<std::string> out;
    for (const CKVRString& l : axis.GetLabelTexts()) out.push_back(S(l));
    return out;
  }
  SIZE Extent(const std::string& text) {
    HGDIOBJ prev = ctx.SelectFont(settings.AxesFontDesc, false);
    SIZE s;
    GetTextExtentPoint32(dc, text.data(), int(text.size()), &s);
    SelectObject(dc, prev);
    return s;
  }
  // An axis over the given usable width, with the range set before the
  // rectangle so that one layout runs.
  void Place(CKVRXAxis& axis, int usableWidth) { axis.SetRect(CKVRIntRect{0, 0, usableWidth + 3, 40}); }

  CKVRChartViewState view;
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  CKVRDrawContext ctx;
  CKVRCurveSettings settings;
};

TEST_F(XAxisTest, FixedTickGrids) {
  struct Case {
    int width;
    double min, max, step;
    int pixelsPerStep;
    double displayEnd;
  } cases[] = {
      {300, 0, 10, 1, 30, 10},
      {303, 0, 10, 1, 30, 10.1},  // each step stays 30 pixels; the last 3 lie beyond 10
      {305, -5, 5, 2.5, 76, 5 + 10 * (305.0 / 304 - 1)},
      {60, 0, 1000, 10, 0, 1000},  // 100 steps on 60 pixels: no whole pixel per step, the axis ends at max
      {300, 0, 1e-3, 1, 32767, 1e-3},  // a step far wider than the range saturates instead of wrapping round
      {300, 0, 2e-317, 4e-309, 32767, 2e-317},
  };
  for (const Case& c : cases) {
    CKVRXAxis axis(nullptr);
    axis.SetRange(c.min, c.max, 0, false);
    axis.SetTicks(c.step, false, false);
    Place(axis, c.width);
    EXPECT_EQ(axis.GetPixelsPerStep(), c.pixelsPerStep) << c.width;
    EXPECT_DOUBLE_EQ(axis.GetDisplayEnd(), c.displayEnd) << c.width;
    EXPECT_EQ(axis.m_tickAuto, 0);
  }
  // 0 to 10 in steps of 1 on 300 pixels: a tick every 30 pixels, from 1.
  CKVRXAxis axis(nullptr);
  axis.SetRange(0, 10, 0, false);
  axis.SetTicks(1, false, false);
  Place(axis, 300);
  std::vector<int32_t> expected;
  for (int i = 0; i <= 10; ++i) expected.push_back(1 + 30 * i);
  EXPECT_EQ(axis.GetTickPixels(), expected);
  EXPECT_EQ(Labels(axis), (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
  // More than 100 fixed steps switch to the automatic step.
  axis.SetTicks(0.05, false, false);
  EXPECT_EQ(axis.m_tickAuto, 1);
  EXPECT_EQ(axis.GetStep(), 1);
  // After a wide range, a narrow one whose step is far wider than it keeps
  // none of the wide range's end: one tick, not one per step up to that end.
  axis.SetRange(0, 1e6, 0, false);
  axis.SetTicks(1e4, false, false);
  axis.SetRange(0, 1e-3, 0, false);
  axis.SetTicks(1, false, false);
  EXPECT_EQ(axis.GetDisplayEnd(), 1e-3);
  EXPECT_EQ(axis.GetTickPixels().size(), 1u);
}

TEST_F(XAxisTest, AutomaticStepsAndLabelPlacement) {
  CKVRXAxis axis(nullptr);
  Place(axis, 300);
  // The smallest step whose labels fit 1.5 times into it.
  EXPECT_EQ(axis.GetStep(), 1);
  EXPECT_EQ(Labels(axis), (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
  const int tick = settings.MainTickLength;
  const SIZE zero = Extent("0"), ten = Extent("10"), five = Extent("5");
  // Centred under the tick one pixel right of its mark, except at the ends,
  // which are pushed inside.
  const std::vector<POINT>& at = axis.GetLabelPositions();
  ASSERT_EQ(at.size(), 11u);
  EXPECT_EQ(at[0].x, 0);
  EXPECT_EQ(at[5].x, 152 - five.cx / 2);
  EXPECT_EQ(at[10].x, 303 - ten.cx);
  EXPECT_EQ(at[5].y, tick + 1);
  EXPECT_EQ(axis.GetHeight(), tick + zero.cy + 2);

  // 0 to 1 ms in seconds: the labels in ms, and the unit line says so.
  CKVRXAxis ms(nullptr);
  ms.SetRange(0, 0.001, 0, false);
  ms.SetUnit("s");
  Place(ms, 300);
  EXPECT_EQ(S(ms.GetUnitLabel()), "ms");
  const std::vector<std::string> labels = Labels(ms);
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels.front(), "0.0");
  EXPECT_EQ(labels.back(), "1.0");
  EXPECT_EQ(ms.GetHeight(), tick + zero.cy + 2 + Extent("ms").cy);

  // The search tries candidates while whole pixels per step remain, and no
  // more for a range so small that its candidates stop shrinking (they
  // repeat there, and each one repeated is skipped).
  for (const double span : {10.0, 1e-300, 1e-320}) {
    CKVRXAxis tiny(nullptr);
    tiny.SetRange(0, span, 0, false);
    const uint64_t before = g_workCount.entriesCompared;
    Place(tiny, 300);
    EXPECT_LE(g_workCount.entriesCompared - before, 2u * 2 * 303 + 4) << span;
    EXPECT_GE(tiny.GetDisplayEnd(), span);
  }

  // A range that is no number has no ticks: the last layout stays.
  CKVRXAxis broken(nullptr);
  Place(broken, 300);
  const std::vector<std::string> before = Labels(broken);
  broken.SetRange(std::nan(""), 1, 0, true);
  EXPECT_EQ(broken.Layout(&ctx, settings.AxesFontDesc, true), 0);
  EXPECT_EQ(Labels(broken), before);
  // A step set while the axis is too narrow for a grid visits a bounded
  // number of ticks, not one per step up to the end of the earlier range.
  CKVRXAxis narrow(nullptr);
  Place(narrow, 2);
  narrow.SetRange(0, 1, 0, false);
  narrow.SetTicks(1e-9, false, false);
  narrow.Layout(&ctx, settings.AxesFontDesc, true);
  EXPECT_LE(narrow.GetTickPixels().size(), 4u * 101 + 8);

  // Without a drawing context the search keeps its first candidate.
  DetachedAxisHost().drawContext = nullptr;
  CKVRXAxis bare(nullptr);
  Place(bare, 300);
  EXPECT_EQ(bare.GetStep(), 10);
}

TEST_F(XAxisTest, DateTimeAxesAcrossMidnight) {
  CKVRXAxis axis(nullptr);
  axis.SetType(2);
  axis.SetStartTime(CKVRTimeStamp(2026, 3, 5, 23, 0, 0.0));
  axis.SetRange(0, 7200, 0, false);
  axis.SetTicks(1800, false, false);
  Place(axis, 600);
  // Ticks fall on whole half hours of the day, through midnight, and lose
  // their zero seconds; the date of the range start stands under them.
  EXPECT_EQ(Labels(axis), (std::vector<std::string>{"23:00", "23:30", "00:00", "00:30", "01:00"}));
  EXPECT_EQ(S(axis.GetUnitLabel()), "5.3.2026");
  view.language = 1;
  axis.SetUnit("");
  axis.SetRect(CKVRIntRect{0, 0, 600, 40});
  EXPECT_EQ(S(axis.GetUnitLabel()), "3/5/2026");
  view.language = 0;

  // A start at 10:00:07 with a step of a minute: ticks on whole minutes.
  CKVRXAxis minutes(nullptr);
  minutes.SetType(2);
  minutes.SetStartTime(CKVRTimeStamp(2026, 3, 5, 10, 0, 7.0));
  minutes.SetRange(0, 600, 0, false);
  minutes.SetTicks(60, false, false);
  Place(minutes, 600);
  EXPECT_DOUBLE_EQ(minutes.GetFirstTick(), 53);
  EXPECT_EQ(Labels(minutes).front(), "10:01");

  // Whole hours are cut to the hour with an 'h'.
  CKVRXAxis hours(nullptr);
  hours.SetType(2);
  hours.SetStartTime(CKVRTimeStamp(2026, 3, 5, 0, 0, 0.0));
  hours.SetRange(0, 6 * 3600, 0, false);
  hours.SetTicks(3600, false, false);
  Place(hours, 600);
  EXPECT_EQ(Labels(hours), (std::vector<std::string>{"0h", "1h", "2h", "3h", "4h", "5h", "6h"}));

  // The line under the labels: the date up to 12 hours, the year up to
  // 15 000 000 s, nothing beyond.
  struct Line {
    double span;
    const char* expected;
  } lines[] = {{6 * 3600.0, "5.3.2026"}, {30 * 86400.0, "2026"}, {200 * 86400.0, ""}};
  for (const Line& l : lines) {
    CKVRXAxis a(nullptr);
    a.SetType(2);
    a.SetStartTime(CKVRTimeStamp(2026, 3, 5, 12, 0, 0.0));
    a.SetRange(0, l.span, 0, false);
    Place(a, 600);
    EXPECT_EQ(S(a.GetUnitLabel()), l.expected) << l.span;
    EXPECT_FALSE(a.GetLabelTexts().empty()) << l.span;
  }
}

TEST_F(XAxisTest, ElapsedTimeLabels) {
  struct Case {
    int language;
    double max, step;
    std::vector<std::string> labels;
  } cases[] = {
      {0, 6 * 3600.0, 3600, {" 0h", " 1h", " 2h", " 3h", " 4h", " 5h", " 6h"}},
      // Whole days keep only the day count and its mark.
      {0, 4 * 86400.0, 86400, {" 0T", " 1T", " 2T", " 3T", " 4T"}},
      {1, 4 * 86400.0, 86400, {" 0d", " 1d", " 2d", " 3d", " 4d"}},
      {0, 2 * 86400.0, 43200, {" 0T 0h", " 0T 12h", " 1T 0h", " 1T 12h", " 2T 0h"}},
      {0, 90, 30, {" 00:00:00", " 00:00:30", " 00:01:00", " 00:01:30"}},
  };
  for (const Case& c : cases) {
    view.language = c.language;
    CKVRXAxis axis(nullptr);
    axis.SetType(3);
    axis.SetRange(0, c.max, 0, false);
    axis.SetTicks(c.step, false, false);
    Place(axis, 600);
    EXPECT_EQ(Labels(axis), c.labels) << c.max;
  }
}

TEST_F(XAxisTest, PixelsAndValues) {
  CKVRXAxis axis(nullptr);
  axis.SetRange(0, 1, 0, false);
  axis.SetTicks(0.1, false, false);
  Place(axis, 300);
  // A tick's pixel gives the tick's exact value; elsewhere the round trip
  // stays within a pixel.
  for (int i = 0; i <= 10; ++i) {
    const double tick = axis.GetFirstTick() + i * axis.GetStep();
    EXPECT_EQ(axis.PixelToValue(axis.ValueToPixel(tick)), tick) << i;
  }
  EXPECT_NEAR(axis.PixelToValue(axis.ValueToPixel(0.437)), 0.437, 1.0 / 300);
  CKVRString text, unit;
  // Automatic decimals: one more than the value of a pixel needs.
  axis.FormatValue(0.25, text, unit, -1);
  EXPECT_EQ(S(text), "0.2500");
  axis.FormatValue(0.25, text, unit, 1);
  EXPECT_EQ(S(text), "0.2");
  axis.FormatValueAtPixel(-50, text, unit);
  EXPECT_EQ(S(text), "0.0000");
  // A negative fixed step survives the grid; looking up a pixel must not walk
  // its downward ticks for ever.
  axis.SetTicks(-1, false, false);
  EXPECT_NEAR(axis.PixelToValue(151), 0.5, 1e-9);

  // No axis: no height and nothing drawn.
  CKVRXAxis none(nullptr);
  none.SetType(0);
  Place(none, 300);
  none.Draw(ctx, true);
  EXPECT_EQ(none.GetHeight(), 0);
  PatBlt(dc, 0, 0, 700, 60, WHITENESS);
  settings.BackgroundColor = -2;
  none.Draw(ctx, false);
  for (int x = 0; x < 310; x += 7)
    for (int y = 0; y < 40; y += 3) EXPECT_EQ(GetPixel(dc, x, y), 0xFFFFFFu);
}

TEST_F(XAxisTest, TurnedLabelsTakeTheirTurnedExtent) {
  CKVRXAxis axis(nullptr);
  axis.SetRotation(90);
  Place(axis, 300);
  // Turned by a quarter, a label is as tall as its text is wide and as wide
  // as the text is high.
  int tallest = 0;
  for (const std::string& label : Labels(axis)) tallest = std::max<int>(tallest, Extent(label).cx);
  ASSERT_FALSE(Labels(axis).empty());
  EXPECT_EQ(axis.GetHeight(), settings.MainTickLength + tallest + 2);
  // Text turned by 90 degrees runs upwards from its origin, which stands at
  // the left of the label's box and at its bottom; the first box is pushed
  // inside at the left end.
  const std::vector<POINT>& at = axis.GetLabelPositions();
  const int width = Extent(Labels(axis)[0]).cx;
  EXPECT_EQ(at[0].x, 0);
  EXPECT_EQ(at[0].y, settings.MainTickLength + 1 + 2 * (width / 2));
  PatBlt(dc, 0, 0, 700, 60, WHITENESS);
  axis.Draw(ctx, false);
  int ink = 0;
  for (int y = settings.MainTickLength + 1; y < axis.GetHeight(); ++y)
    for (int x = 0; x < 303; ++x) ink += GetPixel(dc, x, y) != 0xFFFFFF;
  EXPECT_GT(ink, 20);
}

TEST_F(XAxisTest, LayoutsLeaveNoDrawingObjectsBehind) {
  const int before = KVRLiveGdiObjectCount();
  for (int rotation : {0, 30}) {
    CKVRXAxis axis(nullptr);
    axis.SetRotation(rotation);
    axis.SetUnit("V");
    Place(axis, 500);
    axis.Draw(ctx, true);
    axis.Draw(ctx, false);
  }
  // The axes font of the settings keeps one font object of its own.
  EXPECT_LE(KVRLiveGdiObjectCount(), before + 1);
}

TEST_F(XAxisTest, CursorLabelRectanglesStayOnTheAxis) {
  CKVRXAxis axis(nullptr);
  axis.SetRange(0, 1, 0, false);
  axis.SetTicks(0.1, false, false);
  axis.SetRect(CKVRIntRect{10, 0, 313, 40});
  struct Case {
    int pixel;
    const char* text;
  } cases[] = {{161, "0.5000"}, {11, "0.0000"}, {311, "1.0000"}, {400, "1.0067"}};
  for (const Case& c : cases) {
    CKVRIntRect rect;
    CKVRString text, unit;
    axis.GetCursorLabelRect(c.pixel, rect, text, unit);
    EXPECT_EQ(S(text), c.text) << c.pixel;
    const SIZE size = Extent(c.text);
    EXPECT_EQ(rect.right - rect.left, size.cx + 3) << c.pixel;
    EXPECT_GE(rect.left, 10) << c.pixel;
    EXPECT_LE(rect.right, 313) << c.pixel;
    EXPECT_EQ(rect.top, 40 - size.cy - 2);
    EXPECT_EQ(rect.bottom, 40);
    if (c.pixel == 161) {
      EXPECT_EQ(rect.left, 161 - size.cx / 2);
    }
  }
  // Orientation 1 hands the rectangle to the chart to turn.
  view.orientation = 1;
  DetachedAxisHost().chartToWindowRect = [](const CKVRIntRect& r) {
    return CKVRIntRect{100 - r.bottom, r.left, 100 - r.top, r.right};
  };
  CKVRIntRect rect;
  CKVRString text, unit;
  axis.GetCursorLabelRect(161, rect, text, unit);
  EXPECT_EQ(rect.left, 60);
  EXPECT_EQ(rect.top, 161 - Extent("0.5000").cx / 2);
}

TEST_F(XAxisTest, DrawsTicksAndLabels) {
  settings.BackgroundColor = 0xFFFFFF;
  settings.XTextColor = 0x0000FF;
  CKVRXAxis axis(nullptr);
  axis.SetRange(0, 10, 0, false);
  axis.SetTicks(5, false, false);
  Place(axis, 300);
  PatBlt(dc, 0, 0, 700, 60, BLACKNESS);
  axis.Draw(ctx, false);
  // The rectangle is filled, the marks hang from the top at the tick pixels,
  // and the labels are written in the axis colour.
  EXPECT_EQ(GetPixel(dc, 100, 30), 0xFFFFFFu);
  for (int p : {1, 151, 301}) {
    EXPECT_EQ(GetPixel(dc, p, 0), 0x0000FFu) << p;
    EXPECT_EQ(GetPixel(dc, p, settings.MainTickLength - 1), 0x0000FFu) << p;
    EXPECT_EQ(GetPixel(dc, p, settings.MainTickLength), 0xFFFFFFu) << p;
  }
  int red = 0;
  for (int y = settings.MainTickLength + 1; y < 40; ++y)
    for (int x = 140; x < 165; ++x)
      red += GetRValue(GetPixel(dc, x, y)) == 255 && GetGValue(GetPixel(dc, x, y)) < 128;
  EXPECT_GT(red, 3);
}

}  // namespace

namespace {

// An equidistant channel with x = 0, 1, 2 ... and the given values.
void FillChannel(CKVRChannel& c, int n, double (*value)(int)) {
  for (int i = 0; i < n; ++i) c.AppendValue(value(i));
}

TEST_F(XAxisTest, XChannelTicksStandAtMultiplesOfTheStep) {
  CKVRChannel channel;
  FillChannel(channel, 41, [](int i) { return 3.0 * i; });
  view.xChannel = &channel;
  CKVRXAxis axis(nullptr);
  axis.SetType(4);
  axis.SetRange(0, 30, 0, false);
  axis.SetTicks(10, false, false);
  Place(axis, 300);
  // Samples 0, 10, 20 and 30 hold 0, 30, 60 and 90, the first multiples of
  // 10 after each previous tick; labels are shown in thousands.
  EXPECT_EQ(axis.GetTickPixels(), (std::vector<int32_t>{1, 101, 201, 301}));
  EXPECT_EQ(Labels(axis), (std::vector<std::string>{"0.000", "0.030", "0.060", "0.090"}));
  EXPECT_EQ(S(axis.GetUnitLabel()), "10^3");
  // On a narrow axis labels closer than 1.2 label widths to the previous
  // tick are dropped.
  axis.SetRect(CKVRIntRect{0, 0, 63, 40});
  EXPECT_EQ(Labels(axis), (std::vector<std::string>{"0.000"}));
  // Values at x for cursors and tables come from the channel.
  EXPECT_DOUBLE_EQ(axis.XChannelValueAt(2.5), 7.5);
}

TEST_F(XAxisTest, XYChartsLabelRoundChannelValues) {
  CKVRChannel channel;
  channel.Unit = "bar";
  FillChannel(channel, 101, [](int i) { return 0.37 * i + 0.05; });
  view.xChannel = &channel;
  view.chartMode = 3;
  CKVRXAxis axis(nullptr);
  axis.SetRange(0, 100, 0, false);
  axis.SetTicks(10, false, false);
  Place(axis, 500);
  // Near x = 10 (values 3.38 to 4.12 within a tenth of a tick distance) the
  // roundest value is 4, passed at x = 10 + 0.25 / 0.37.
  double value = 0;
  int pixel = 0;
  bool show = false;
  axis.FindRoundLabelValue(10, value, pixel, show);
  EXPECT_TRUE(show);
  EXPECT_DOUBLE_EQ(value, 4);
  EXPECT_EQ(pixel, axis.ValueToPixel(10 + 0.25 / 0.37) + 1);
  const std::vector<std::string> labels = Labels(axis);
  ASSERT_GE(labels.size(), 2u);
  EXPECT_EQ(labels[0], "0.1");
  EXPECT_EQ(labels[1], "4.0");
  EXPECT_EQ(axis.GetTickPixels()[1], pixel - 1);
  CKVRString text, unit;
  axis.FormatValue(50, text, unit, 2);
  EXPECT_EQ(S(text), "18.55");
  EXPECT_EQ(S(unit), "bar");
}

// An axis labelled with the values of an X channel whose x is not sorted
// takes them from the channel's samples sorted once for its step search,
// not from a search of every sample for each tick of each layout it tries.
TEST_F(XAxisTest, LabelsOfAnXChannelWhoseXIsNotSortedSearchItsSamplesOnce) {
  const int n = 20000;
  CKVRChannel channel;
  // x 0, 2, 1, 3, 5, 4, ...
  for (int i = 0; i < n; ++i)
    channel.AppendXY((i % 3 == 1 ? i + 1 : i % 3 == 2 ? i - 1 : i) * 10.0 / n, 0.37 * i);
  ASSERT_FALSE(channel.XAscending);
  view.xChannel = &channel;
  view.chartMode = 3;
  for (const bool atPoints : {false, true}) {
    CKVRXAxis axis(nullptr);
    axis.SetRange(0, 10, 0, false);
    axis.SetTicks(1, atPoints, true);
    const uint64_t before = g_workCount.samplesVisited;
    Place(axis, 600);
    const uint64_t visited = g_workCount.samplesVisited - before;
    EXPECT_GT(axis.GetTickPixels().size(), 5u) << atPoints;
    EXPECT_LT(visited, 4u * n) << atPoints;
  }
}

}  // namespace
