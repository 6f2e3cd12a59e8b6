/*
 * These tests drive the legend of a hidden chart and check its entry boxes, height and painted
 * pixels. Most of them change curve properties without a redraw and then call DrawTop, which
 * clears a memory canvas, sets the legend rectangles by hand and draws. Drawing fills
 * m_entryBoxes, so hit tests and hover calls come after it and work on the boxes of the latest
 * drawing. The last test lets the chart lay out and render itself and reads the result from its
 * picture.
 */
#include "chart/plots/legend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "chart/curve_window/curve_wnd.h"
#include "chart/drawing/draw_context.h"
#include "chart/plots/plot.h"
#include "chart/plots/sub_window.h"
#include "model/channel.h"
#include "tests/support/memory_canvas.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
// The sample colour expected of a hidden curve, in place of the red it was given.
constexpr COLORREF kGrey = RGB(128, 128, 128);

// A hidden chart of the given channels (all of unit V, so that they share
// one sub-window) with the legend drawn into a canvas of its own.
struct LegendScene {
  std::vector<std::unique_ptr<CKVRChannel>> channels;
  CKVRCurveWnd chart;
  test::MemoryCanvas canvas{400, 200};
  // Built from canvas.dc, so it must stay declared after the canvas: members are initialised in
  // declaration order.
  CKVRDrawContext ctx{canvas.dc};

  LegendScene(std::initializer_list<const char*> names, int legendStyle = 1) {
    std::vector<CKVRChannel*> list;
    for (const char* n : names) {
      auto c = std::make_unique<CKVRChannel>();
      c->Name = n;
      c->Unit = "V";
      for (int i = 0; i < 4; ++i) c->AppendValue(double(i));
      // The raw pointer stays valid when the unique_ptr moves into channels, as the channel object
      // itself does not move.
      list.push_back(c.get());
      channels.push_back(std::move(c));
    }
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    EXPECT_TRUE(chart.Create("legend", 400, 300));
    chart.EnableDrawing(false, false);
    chart.AddChannels(list);
    CKVRCurveSettings s;
    // With 1 the tests find the entries in the top legend; with 2 they are in the sub-window's
    // legend and the top one has none.
    s.LegendStyle = legendStyle;
    // White ground and black text are fixed here because the pixel checks below depend on them.
    s.BackgroundColor = 0xFFFFFF;
    s.LegendTextColor = 0x000000;
    chart.SetCurveSettings(s, false, false);
  }
  CKVRLegend& Top() { return *chart.GetTopLegend(); }
  CKVRPlot* Curve(int i) { return chart.GetSubWindow(0)->GetCurve(unsigned(i)); }
  void DrawTop(int width, bool measure = false) {
    PatBlt(canvas.dc, 0, 0, canvas.w, canvas.h, WHITENESS);
    // Written straight into the fields instead of through SetRects, so no invalidation of the
    // chart is involved.
    Top().m_legendRect = Top().m_areaRect = {0, 0, width, 60};
    Top().Draw(&ctx, true, measure);
  }
  COLORREF At(int x, int y) const { return canvas.At(x, y) & 0xFFFFFF; }
  POINT Middle(const CKVRIntRect& r) const { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
};

// The brightest channel of a pixel: 0 for black.
int Darkness(COLORREF c) { return std::max({int(GetRValue(c)), int(GetGValue(c)), int(GetBValue(c))}); }

}  // namespace

TEST(KVRLegend, EntriesFollowTheCurvesThatHaveThemAndHitTestsMapToThem) {
  LegendScene s({"shown", "unlisted", "valuelist", "state2", "hidden", "", "last"});
  // Fatal, since the curve indices used below are only valid if all seven curves share sub-window
  // 0.
  ASSERT_EQ(s.chart.GetSubWindow(0)->GetCurveCount(), 7);
  s.Curve(1)->SetShowInLegend(false, false);
  s.Curve(2)->SetValueList(2, false);
  s.Curve(3)->SetState(2, false);
  s.Curve(4)->SetState(0, false);
  s.DrawTop(380);
  // Curve 1 is unlisted, 2 is taken out by its value list, 3 has state 2 and 5 has an empty name.
  // The hidden curve 4 keeps its entry, so box 1 belongs to curve 4: a box index is not a curve
  // index.
  const std::vector<int> listed = {0, 4, 6};
  ASSERT_EQ(s.Top().m_entryBoxes.size(), listed.size());
  for (size_t k = 0; k < listed.size(); ++k)
    EXPECT_EQ(s.Top().HitTest(s.Middle(s.Top().m_entryBoxes[k])), s.Curve(listed[k])) << k;
  // Column 399 lies beyond the legend's width of 380.
  EXPECT_EQ(s.Top().HitTest({399, 59}), nullptr);

  // The entry text carries the group with LegendGroup on.
  s.Curve(0)->GetChannel()->Group = "Motor";
  CKVRString text;
  s.Top().GetEntryText(*s.Curve(0), text);
  EXPECT_EQ(text, CKVRString("shown"));
  s.chart.Settings().LegendGroup = true;
  s.Top().GetEntryText(*s.Curve(0), text);
  EXPECT_EQ(text, CKVRString("Motor: shown"));
  // This channel has no group, so the option leaves its plain name without a colon.
  s.Top().GetEntryText(*s.Curve(4), text);
  EXPECT_EQ(text, CKVRString("hidden"));
}

TEST(KVRLegend, EntriesWrapAtTheLegendWidthAndTheHeightFollows) {
  LegendScene s({"a", "b"});
  s.DrawTop(300);
  // A reference, so after each further DrawTop it shows the new boxes.
  const auto& boxes = s.Top().m_entryBoxes;
  ASSERT_EQ(boxes.size(), 2u);
  // The part of the box width that depends on the text. A box ends at its entry's x + cw + 23, and
  // the next entry starts at x + cw + 28.
  const int cw = boxes[0].right - 23 - 3;  // the first entry stands at x = 3
  EXPECT_EQ(boxes[1].top, boxes[0].top);
  EXPECT_EQ(boxes[1].left, 3 + cw + 28 - 5);
  const int h = boxes[0].bottom - boxes[0].top;
  EXPECT_EQ(s.Top().m_height, 1 + h + 1 + 2);

  // Too narrow for the second column: a second row.
  s.DrawTop(3 + cw + 28 + cw + 19);
  // With a cw of 7 the second entry would start at 38 and end at 68, but the legend is only 3 + 7
  // + 28 + 7 + 19 = 64 wide, so it wraps.
  EXPECT_EQ(boxes[1].top, boxes[0].top + h + 1);
  // A box starts 5 before its entry's x; for the first x of a row, 3, that would be -2, and 0 is
  // expected.
  EXPECT_EQ(boxes[1].left, 0);
  EXPECT_EQ(s.Top().m_height, 1 + 2 * (h + 1) + 2);

  // Without entries 3 pixels, collapsed 12 and a plus sign in the box.
  s.Curve(0)->SetShowInLegend(false, false);
  s.Curve(1)->SetShowInLegend(false, false);
  s.DrawTop(300);
  // The height formula with no rows: 1 above and 2 below.
  EXPECT_EQ(s.Top().m_height, 3);
  EXPECT_EQ(s.Top().m_collapseBox.Width(), 0);
  // No redraw is asked of the chart, so the collapsed state only shows after the next DrawTop.
  s.Top().SetExpanded(false, false);
  s.DrawTop(300);
  EXPECT_EQ(s.Top().m_height, 12);
  EXPECT_EQ(s.At(300 - 5, 3), RGB(0, 128, 0));  // the bar of the plus
  EXPECT_TRUE(s.Top().InCollapseBox({300 - 9, 0}));
  EXPECT_FALSE(s.Top().InCollapseBox({300, 0}));
}

TEST(KVRLegend, SamplesAndTextsShowTheCurveStateAndSymbol) {
  LegendScene s({"line", "dots", "off"});
  s.Curve(0)->SetColor(int(kRed), false);
  s.Curve(1)->SetColor(int(kRed), false);
  s.Curve(1)->SetSymbol(2, false);
  s.Curve(2)->SetColor(int(kRed), false);
  s.Curve(2)->SetState(0, false);
  s.DrawTop(390);
  const auto& boxes = s.Top().m_entryBoxes;
  ASSERT_EQ(boxes.size(), 3u);
  const int h = boxes[0].bottom - boxes[0].top;
  const int my = 1 + h / 2;
  // Counted in a column of the sample clear of the symbol in its middle.
  const auto rows = [&](int left, COLORREF c) {
    int n = 0;
    // The comparison adds 0 or 1, so n is the thickness of the sample line in that colour.
    for (int y = 0; y < 20; ++y) n += s.At(left + 2, y) == c;
    return n;
  };
  // Undoes the 5 pixels by which a box starts before its entry; the first entry stands at 3.
  const int x1 = 3, x2 = boxes[1].left + 5, x3 = boxes[2].left + 5;
  EXPECT_EQ(rows(x1, kRed), 3);
  // A curve with a symbol has a line one pixel thick, the others three.
  EXPECT_EQ(rows(x2, kRed), 1);
  EXPECT_EQ(s.At(x2 + 7, my), kRed);  // the symbol
  EXPECT_EQ(rows(x3, kGrey), 3);
  // Texts (smoothed, so told apart by their darkest pixels): black for
  // drawn curves, grey for the hidden one.
  const auto darkest = [&](const CKVRIntRect& b) {
    int d = 255;
    for (int y = b.top; y < b.bottom; ++y)
      for (int x = b.left + 25; x < b.right; ++x) d = std::min(d, Darkness(s.At(x, y)));
    return d;
  };
  EXPECT_LT(darkest(boxes[0]), 60);
  // Smoothing blends the grey of 128 with white, so no text pixel should be much darker than 128.
  // The upper bound of 200 proves that some text was painted at all.
  EXPECT_GE(darkest(boxes[2]), 120);
  EXPECT_LT(darkest(boxes[2]), 200);

  // A text colour equal to the window background is inverted.
  s.chart.Settings().LegendTextColor = 0xFFFFFF;
  s.DrawTop(390);
  // White text on the white ground would leave 255 as the darkest value.
  EXPECT_LT(darkest(boxes[0]), 60);
}

TEST(KVRLegend, LevelAndGaugeChartsAlignTheTextsWithoutSamplesOrBox) {
  struct Case {
    int align;
    int from, to;  // columns that may hold text
  };
  // On a legend 400 wide the text must stay in the left half for 0, in the right half for 1 and in
  // the middle half for 4.
  for (const Case c : {Case{0, 0, 200}, Case{1, 200, 400}, Case{4, 100, 300}}) {
    LegendScene s({"level"});
    s.chart.SetChartMode(2, -1, CKVRString());
    s.chart.Settings().LegendAlign = c.align;
    // Red appears nowhere else, so a red count of 0 proves that no line sample was drawn.
    s.Curve(0)->SetColor(int(kRed), false);
    s.DrawTop(400);
    int red = 0, outside = 0, inside = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 400; ++x) {
        red += s.At(x, y) == kRed;
        if (Darkness(s.At(x, y)) < 100) (x >= c.from && x < c.to ? inside : outside)++;
      }
    EXPECT_EQ(red, 0) << c.align;
    EXPECT_GT(inside, 0) << c.align;
    EXPECT_EQ(outside, 0) << c.align;
    EXPECT_EQ(s.Top().m_collapseBox.Width(), 0) << c.align;
  }
}

TEST(KVRLegend, LevelAndGaugeNamesSideBySideStayInTheirOwnEntries) {
  for (const int mode : {2, 4})
    for (const int align : {0, 1, 4}) {
      LegendScene s({"Temp", "Pressure", "Flow"});
      s.chart.SetChartMode(mode, -1, CKVRString());
      s.chart.Settings().LegendAlign = align;
      s.DrawTop(400);
      const std::vector<CKVRIntRect>& boxes = s.Top().m_entryBoxes;
      ASSERT_EQ(boxes.size(), 3u);
      // The boxes must share a row, or the names would not stand side by side and the check would
      // prove little.
      ASSERT_EQ(boxes[0].top, boxes[2].top) << "one row";
      for (const CKVRIntRect& b : boxes) {
        int dark = 0;
        for (int y = b.top; y < b.bottom; ++y)
          for (int x = b.left; x < b.right; ++x) dark += Darkness(s.At(x, y)) < 100;
        // A name aligned to the whole legend instead of its own entry would leave some box without
        // dark pixels.
        EXPECT_GT(dark, 0) << "mode " << mode << ", align " << align << ", entry at " << b.left;
      }
    }
}

TEST(KVRLegend, HoverFramesTheEntryOnceAndAsksForTheMouseLeave) {
  LegendScene s({"a", "b"});
  s.DrawTop(300);
  const CKVRIntRect box = s.Top().m_entryBoxes[1];
  s.Top().SetHover(&s.ctx, true, s.Middle(box));
  // The frame is light at the top left and black at the bottom right; on the white ground only the
  // black corner proves it was drawn.
  EXPECT_EQ(s.At(box.left, box.top), RGB(255, 255, 255));
  EXPECT_EQ(s.At(box.right - 1, box.bottom - 1), 0u);
  // The same point again draws nothing.
  PatBlt(s.canvas.dc, 0, 0, 400, 200, BLACKNESS);
  s.Top().SetHover(&s.ctx, true, s.Middle(box));
  // The canvas was blackened, so a repeated frame would have turned this corner white.
  EXPECT_EQ(s.At(box.left, box.top), 0u);
  s.Top().SetHover(&s.ctx, false, s.Middle(box));
  // White on the blackened canvas shows that leaving repaints the entry's box.
  EXPECT_EQ(s.At(box.left, box.top), RGB(255, 255, 255));  // the background again
  EXPECT_EQ(s.At(box.right - 1, box.bottom - 1), RGB(255, 255, 255));
}

TEST(KVRLegend, SubWindowLegendsStandAboveTheirFramesInThePicture) {
  LegendScene s({"a", "b"}, 2);
  // The chart lays out and renders here, which fills the sub-window legend's boxes without
  // DrawTop.
  s.chart.EnableDrawing(true, true);
  CKVRSubWindow* sub = s.chart.GetSubWindow(0);
  CKVRLegend& legend = *sub->GetLegend();
  ASSERT_EQ(legend.m_entryBoxes.size(), 2u);
  // More than the 3 pixels of a legend without entries.
  EXPECT_GT(legend.m_height, 3);
  EXPECT_EQ(sub->GetLegendHeight(), legend.m_height);
  EXPECT_EQ(legend.HitTestSubWindow(sub, s.Middle(legend.m_entryBoxes[1])), sub->GetCurve(1));
  // The back buffer shows the collapse box one pixel inside the corner.
  CKVRPixelBuffer picture;
  s.chart.GetPicture(picture);
  const CKVRIntRect r = legend.GetRect().Normalized();
  // Fatal, because the index computed below must stay inside a picture row.
  ASSERT_GT(picture.GetWidth(), r.right);
  const auto at = [&](int x, int y) {
    return picture.GetPixels()[size_t(y) * picture.GetWidth() + x] & 0xFFFFFF;
  };
  EXPECT_EQ(at(r.right - 10, r.top + 1), 0x008000u);
  EXPECT_EQ(s.chart.GetTopLegend()->m_entryBoxes.size(), 0u);
}
