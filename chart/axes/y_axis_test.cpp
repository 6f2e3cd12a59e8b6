#include "chart/axes/y_axis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/axes/axis_host.h"
#include "chart/drawing/draw_context.h"
#include "platform/gdi.h"

namespace {

std::string S(const CKVRString& s) { return std::string(s.CStr(), size_t(s.GetLength())); }

// Axes without a chart read the detached host: here it gets a drawing
// context on a white bitmap and settings of the test's own. The axes font is
// the default "Arial", which the text engine resolves to Liberation Sans.
class YAxisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateCompatibleBitmap(dc, kW, kH);
    old = SelectObject(dc, bmp);
    PatBlt(dc, 0, 0, kW, kH, WHITENESS);
    ctx.SetDC(dc);
    settings.BackgroundColor = 0xFFFFFF;
    settings.YTextColor = 0;
    DetachedAxisHost().settings = &settings;
    DetachedAxisHost().drawContext = &ctx;
  }
  void TearDown() override {
    DetachedAxisHost() = CKVRAxisHost();
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  std::vector<std::string> Labels(const CKVRYAxis& axis, std::string* unit = nullptr) {
    std::vector<CKVRString> labels;
    CKVRString u;
    axis.FormatTickLabels(labels, u);
    if (unit != nullptr) *unit = S(u);
    std::vector<std::string> out;
    for (const CKVRString& l : labels) out.push_back(S(l));
    return out;
  }
  SIZE Extent(const char* text) {
    HGDIOBJ prev = ctx.SelectFont(settings.AxesFontDesc, false);
    SIZE s;
    GetTextExtentPoint32(dc, text, int(std::string(text).size()), &s);
    SelectObject(dc, prev);
    return s;
  }
  // Box of the pixels that are no longer white inside the area.
  RECT Ink(int l, int t, int r, int b) {
    RECT box{r, b, l - 1, t - 1};
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x)
        if (GetPixel(dc, x, y) != 0xFFFFFF) {
          box.left = std::min<LONG>(box.left, x);
          box.top = std::min<LONG>(box.top, y);
          box.right = std::max<LONG>(box.right, x + 1);
          box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    return box;
  }

  static constexpr int kW = 200, kH = 240;
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  CKVRDrawContext ctx;
  CKVRCurveSettings settings;
};

TEST_F(YAxisTest, MappingNormalAndReversed) {
  CKVRYAxis axis(nullptr);
  axis.SetRects(CKVRIntRect{0, 110, 50, 10}, CKVRIntRect{0, 10, 50, 110});
  axis.SetRange(0, 10, false);
  axis.SetTicks(1, false);
  // H = 97: 10 steps of 9 pixels, so the display end is 10 * 97 / 90.
  EXPECT_EQ(axis.GetUsableHeight(), 97);
  EXPECT_EQ(axis.GetPixelsPerStep(), 9);
  EXPECT_DOUBLE_EQ(axis.GetDisplayEnd(), 970.0 / 90.0);
  EXPECT_EQ(axis.ValueToPixel(0), 108);
  EXPECT_EQ(axis.ValueToPixel(axis.GetDisplayEnd()), 11);
  EXPECT_EQ(axis.ValueToPixel(1), 99);
  EXPECT_DOUBLE_EQ(axis.PixelToValue(99), 1.0);
  EXPECT_NEAR(axis.PixelToValue(axis.ValueToPixel(3.7)), 3.7, 0.1);
  axis.SetReversed(true);
  EXPECT_EQ(axis.ValueToPixel(0), 11);
  EXPECT_EQ(axis.ValueToPixel(axis.GetDisplayEnd()), 108);
  EXPECT_DOUBLE_EQ(axis.PixelToValue(20), 1.0);

  // Values on the logarithmic and decibel scales; not above 0 falls far below.
  struct Case {
    int scale;
    double value, expected;
  } cases[] = {{0, -3, -3}, {1, 1000, 3}, {1, 0.01, -2}, {2, 10, 20}, {1, 0, -1000}, {2, -1, -1000}};
  for (const Case& c : cases) {
    axis.SetType(c.scale);
    EXPECT_DOUBLE_EQ(axis.ToScale(c.value), c.expected) << c.scale << " " << c.value;
  }
}

TEST_F(YAxisTest, TickGrids) {
  CKVRYAxis axis(nullptr);
  axis.SetRects(CKVRIntRect{0, 10, 50, 210}, CKVRIntRect{0, 10, 50, 210});
  // A fixed step starts at the range start.
  axis.SetRange(1, 10, false);
  axis.SetTicks(3, false);
  EXPECT_EQ(axis.GetFirstTick(), 1);
  EXPECT_EQ(axis.GetStep(), 3);
  EXPECT_EQ(Labels(axis), (std::vector<std::string>{"1", "4", "7", "10"}));
  // The automatic step starts at a multiple of itself.
  axis.SetTicks(3, true);
  EXPECT_GT(axis.GetStep(), 0);
  EXPECT_EQ(std::fmod(axis.GetFirstTick(), axis.GetStep()), 0.0);
  EXPECT_GE(axis.GetFirstTick(), 1);
  // No full step fits: one step from min to max.
  axis.SetRange(1, 4, false);
  axis.SetTicks(5, false);
  EXPECT_EQ(axis.GetFirstTick(), 1);
  EXPECT_EQ(axis.GetStep(), 3);
  // A step far wider than the range saturates the pixels per step instead
  // of wrapping them round, and the axis still ends at max.
  axis.SetRange(0, 1e-3, false);
  axis.SetTicks(1e3, false);
  EXPECT_EQ(axis.GetPixelsPerStep(), INT16_MAX);
  EXPECT_DOUBLE_EQ(axis.GetDisplayEnd(), 1e-3);
  // More than 100 fixed steps switch to the automatic step.
  axis.SetRange(0, 101, false);
  axis.SetTicks(1, false);
  EXPECT_EQ(axis.m_tickAuto, 1);
  EXPECT_GT(axis.GetStep(), 1);
  // Without a drawing context the search keeps its first candidate.
  DetachedAxisHost().drawContext = nullptr;
  axis.SetRange(0, 7, true);
  EXPECT_EQ(axis.GetStep(), 5);
}

TEST_F(YAxisTest, LabelTextsOnEveryScale) {
  CKVRYAxis axis(nullptr);
  axis.SetRects(CKVRIntRect{0, 10, 50, 210}, CKVRIntRect{0, 10, 50, 210});
  axis.SetType(1);
  axis.SetUnit("Pa");
  axis.SetTicks(1, false);
  std::string unit;
  // 0.1 to 1000 Pa: 1000 itself still takes the exponent 0 (as 10 takes the
  // decimal exponent 0), so the labels stay in Pa.
  axis.SetRange(-1, 3, false);
  EXPECT_EQ(Labels(axis, &unit), (std::vector<std::string>{"0.1", "1.0", "10.0", "100.0", "1000.0"}));
  EXPECT_EQ(unit, "Pa");
  // 0.1 to 10000 Pa, engineering-scaled to kPa.
  axis.SetRange(-1, 4, false);
  EXPECT_EQ(Labels(axis, &unit),
            (std::vector<std::string>{"0.0001", "0.0010", "0.0100", "0.1000", "1.0000", "10.0000"}));
  EXPECT_EQ(unit, "kPa");
  axis.SetUnit("");
  Labels(axis, &unit);
  EXPECT_EQ(unit, "10^3");
  axis.SetUnit("Pa");
  axis.SetUnitType(0);
  EXPECT_EQ(Labels(axis, &unit),
            (std::vector<std::string>{"0.1", "1.0", "10.0", "100.0", "1000.0", "10000.0"}));
  EXPECT_EQ(unit, "Pa");
  // The decibel scale always says dB, and "%" is never prefixed.
  axis.SetType(2);
  axis.SetUnitType(3);
  axis.SetRange(-40, 20, false);
  axis.SetTicks(20, false);
  EXPECT_EQ(Labels(axis, &unit), (std::vector<std::string>{"-40", "-20", "0", "20"}));
  EXPECT_EQ(unit, "dB");
  axis.SetType(0);
  axis.SetUnit("%");
  axis.SetRange(0, 3000, false);
  axis.SetTicks(1000, false);
  EXPECT_EQ(Labels(axis, &unit), (std::vector<std::string>{"0", "1000", "2000", "3000"}));
  EXPECT_EQ(unit, "%");
}

TEST_F(YAxisTest, WidthAndPlacementOnBothSides) {
  const int tick = settings.MainTickLength;
  for (bool right : {false, true}) {
    PatBlt(dc, 0, 0, kW, kH, WHITENESS);
    CKVRYAxis axis(nullptr);
    axis.m_rightSide = right ? 1 : 0;
    const CKVRIntRect rect = right ? CKVRIntRect{120, 20, 190, 220} : CKVRIntRect{10, 20, 80, 220};
    axis.SetRects(rect, rect);
    axis.SetRange(0, 100, false);
    axis.SetTicks(25, false);
    axis.SetUnit("V");
    axis.Draw(ctx, true);
    // The layout width: tick marks, the widest label, and the unit.
    EXPECT_EQ(axis.GetWidth(), tick + Extent("100").cx + 2 + Extent("V").cx + 0 + 4) << right;
    axis.Draw(ctx, false);
    // The row of the label "50" (its tick at 50) holds only that label and
    // the tick mark.
    const int y = axis.ValueToPixel(50);
    const int cy = Extent("50").cy;
    const RECT ink = Ink(rect.left, y - cy / 2, rect.right, y + cy / 2 + 1);
    if (right) {
      // Tick marks from the scale's left edge; labels right-aligned against
      // the widest label.
      EXPECT_EQ(GetPixel(dc, rect.left, y), 0u);
      EXPECT_EQ(GetPixel(dc, rect.left + tick - 1, y), 0u);
      EXPECT_NEAR(ink.right, rect.left + tick + Extent("100").cx + 2, 2);
    } else {
      EXPECT_EQ(GetPixel(dc, rect.right - 1, y), 0u);
      EXPECT_EQ(GetPixel(dc, rect.right - tick, y), 0u);
      // Right-aligned against the tick marks, the label ends a pixel before.
      const RECT text = Ink(rect.left, y - cy / 2, rect.right - tick - 1, y + cy / 2 + 1);
      EXPECT_NEAR(text.right, rect.right - tick - 1, 2);
    }
    // The top and bottom labels are kept inside the scale rectangle.
    const RECT all = Ink(rect.left, 0, rect.right, kH);
    EXPECT_GE(all.top, rect.top);
    EXPECT_LE(all.bottom, rect.bottom);
  }
}

TEST_F(YAxisTest, LayoutsLeaveNoDrawingObjectsBehind) {
  const int before = KVRLiveGdiObjectCount();
  for (int rotation : {0, 90}) {
    CKVRYAxis axis(nullptr);
    axis.SetRotation(rotation);
    axis.SetUnit("V");
    axis.SetRects(CKVRIntRect{10, 20, 80, 220}, CKVRIntRect{10, 20, 80, 220});
    axis.Draw(ctx, true);
    axis.Draw(ctx, false);
  }
  // The axes font of the settings keeps one font object of its own.
  EXPECT_LE(KVRLiveGdiObjectCount(), before + 1);
}

TEST_F(YAxisTest, CurveNamesStopAfterTwentyCharacters) {
  CKVRYAxis axis(nullptr);
  std::vector<CKVRString> names;
  DetachedAxisHost().curveNamesOnAxis = [&](const CKVRYAxis* a) {
    EXPECT_EQ(a, &axis);
    return names;
  };
  struct Case {
    std::vector<CKVRString> names;
    const char* expected;
  } cases[] = {
      {{}, ""},
      {{"Pressure"}, "Pressure"},
      // After the second name the text has 21 characters: Flow is left out.
      {{"Pressure", "Temperature", "Flow"}, "Pressure, Temperature, ..."},
      {{"Pressure", "Temperature"}, "Pressure, Temperature"},
      {{"A", "B", "C"}, "A, B, C"},
  };
  for (const Case& c : cases) {
    names = c.names;
    EXPECT_EQ(S(axis.GetCurveNames()), c.expected);
  }
}

TEST_F(YAxisTest, ReversedAxisPutsItsUnitAtTheFirstTick) {
  CKVRYAxis axis(nullptr);
  const CKVRIntRect rect{10, 20, 80, 220};
  axis.SetRects(rect, rect);
  axis.SetRange(0, 100, false);
  axis.SetTicks(50, false);
  axis.SetUnit("V");
  axis.SetReversed(true);
  axis.Draw(ctx, false);
  // The unit stands in the outer part of the column, level with the tick at
  // the top: the first one, 0, on a reversed axis.
  const int y = axis.ValueToPixel(0);
  EXPECT_LT(y, 40);
  const RECT unit = Ink(rect.left, rect.top, rect.left + 3 + Extent("V").cx + 1, rect.top + 20);
  EXPECT_NEAR(unit.left, rect.left + 3, 2);
  EXPECT_LT(unit.top, unit.bottom);
}

}  // namespace

namespace {

TEST(KVRYAxisZoom, SavedStatesAreSharedAndHandedOn) {
  CKVRYAxis axis(nullptr);
  axis.SetRange(0, 10, false);
  auto* before = new CKVRYAxis(nullptr);
  axis.SetBeforeDialog(before);
  // Two zoom levels; the oldest state keeps the unzoomed range.
  axis.PushZoomLevel(1);
  axis.SetRange(2, 8, false);
  axis.PushZoomLevel(2);
  axis.SetRange(4, 5, false);
  EXPECT_EQ(axis.GetUnzoomedMin(), 0);
  EXPECT_EQ(axis.GetUnzoomedMax(), 10);
  EXPECT_EQ(axis.FindLevel(1)->GetMin(), 2);
  EXPECT_EQ(axis.FindLevel(0)->GetMin(), 0);
  {
    // A copy shares the chain; it outlives neither the states nor the axis.
    CKVRYAxis copy(nullptr);
    copy.Assign(axis);
    EXPECT_EQ(copy.FindLevel(0)->GetMin(), 0);
  }
  axis.PopToLevel(1);
  EXPECT_EQ(axis.m_level, 1);
  axis.PopToLevel(0);
  EXPECT_EQ(axis.m_level, 0);
  EXPECT_FALSE(axis.IsZoomed());
  // Set before the zoom, the state before the dialog survives it.
  EXPECT_EQ(axis.GetBeforeDialog(), before);

  // Set while zoomed in, it is gone after zooming back: the state taken over
  // from the dropped level has none.
  CKVRYAxis other(nullptr);
  other.PushZoomLevel(1);
  other.SetBeforeDialog(new CKVRYAxis(nullptr));
  other.PopToLevel(0);
  EXPECT_EQ(other.GetBeforeDialog(), nullptr);
}

}  // namespace
