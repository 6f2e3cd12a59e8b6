/*
 * Shows measurement cursors on a small drawn chart and checks the value labels, cursor marks and
 * hit areas that follow from them. The fixture draws two channels into one sub-window; a test then
 * sets a cursor in chart pixels and reads back label windows or the picture. Expected rows and
 * texts are computed from the curves' own value, axis and formatting queries, so the label tests
 * check placement and composition, not the value lookup itself. Labels are real windows, so some
 * tests also check that their handles die with them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "chart/curve_window/chart_picture.h"
#include "chart/curve_window/curve_wnd.h"
#include "chart/curve_window/value_label.h"

namespace {

std::vector<int> Box(const CKVRIntRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Two curves of one unit in one sub-window of a 400 x 300 chart, drawn.
class CursorValues : public ::testing::Test {
 protected:
  std::vector<std::unique_ptr<CKVRChannel>> channels;
  CKVRCurveWnd chart;

  // Channel k holds i % 7 + k, so sample 10 is 3 in the first and 4 in the second: the curves
  // differ by one at every sample. The assertions at the end secure what the helpers index without
  // a check: sub-window 0 with curves 0 and 1.
  void SetUp() override {
    for (int k = 0; k < 2; ++k) {
      auto c = std::make_unique<CKVRChannel>();
      c->Name = ("c" + std::to_string(k)).c_str();
      c->Unit = "V";
      for (int i = 0; i < 100; ++i) c->AppendValue(double(i % 7) + k);
      channels.push_back(std::move(c));
    }
    std::vector<CKVRChannel*> list;
    for (auto& c : channels) list.push_back(c.get());
    CKVRPixelBuffer picture;
    ASSERT_TRUE(DrawChartPicture(chart, list, CKVRCurveSettings(), 400, 300, picture));
    ASSERT_EQ(chart.GetSubWindowCount(), 1);
    ASSERT_EQ(chart.GetSubWindow(0)->GetCurveCount(), 2);
  }
  // Some tests close the chart themselves, so CloseChart has to bear a second call here.
  void TearDown() override {
    chart.CloseChart();
    KVRPumpMessages();
  }

  CKVRPlot* Curve(int i) const { return chart.GetSubWindow(0)->GetCurve(unsigned(i)); }
  CKVRIntRect Plot() const { return Curve(0)->GetVisibleRect().Normalized(); }
  CKVRFlyingWnd* Label(int i) const { return Curve(i)->GetCursorLabelWnd(); }
  // The row a label sits on: the curve's value at the column, kept inside
  // the plot with room for the label's height.
  int Row(int i, int px, int height) const {
    // The result is the label's bottom edge. With a plot top of 20, a height of 14 and a value at
    // row 25, the label would start at 11, so the row becomes 34. The bottom limit comes last and
    // wins if both apply.
    double x = 0.0, v = 0.0;
    Curve(i)->GetValueAtPixel(px, x, v);
    int y = Curve(i)->GetYAxis()->ValueToPixel(v);
    if (y - height < Plot().top) y = Plot().top + height;
    if (y > Plot().bottom) y = Plot().bottom;
    return y;
  }
  CKVRString ExpectedText(int i, int px) const {
    double x = 0.0, v = 0.0;
    Curve(i)->GetValueAtPixel(px, x, v);
    // The unit is the one FormatValue returns for this value; without one, the space before it is
    // dropped too.
    CKVRString text, unit;
    Curve(i)->FormatValue(v, text, unit);
    CKVRString all = Curve(i)->GetName() + ": " + text;
    if (unit.GetLength() > 0) all = all + " " + unit;
    return all;
  }
};

}  // namespace

TEST_F(CursorValues, EachCurveShowsItsValueBesideTheCursorAndTheSecondAvoidsTheFirst) {
  const CKVRIntRect plot = Plot();
  const int px = (plot.left + plot.right) / 2;
  chart.SetSingleCursor(POINT{px, plot.top + 5});
  ASSERT_NE(Label(0), nullptr);
  ASSERT_NE(Label(1), nullptr);
  const CKVRIntRect a = Label(0)->GetPlacedRect(), b = Label(1)->GetPlacedRect();
  EXPECT_EQ(Label(0)->GetText(), ExpectedText(0, px));
  EXPECT_EQ(Label(1)->GetText(), ExpectedText(1, px));
  // An empty box would meet the overlap check below without proving anything, so the label must
  // have a real size first.
  ASSERT_GT(a.Width(), 3);
  ASSERT_GT(a.Height(), 2);
  const int ya = Row(0, px, a.Height());
  // For a cursor at 200, a value row of 100 and a label of 50 x 14 this is 203, 86, 253, 100.
  EXPECT_EQ(Box(a), Box({px + 3, ya - a.Height(), px + 3 + a.Width(), ya})) << "right of the cursor";
  CKVRIntRect cut;
  EXPECT_FALSE(cut.Intersect(a, b)) << "the second label keeps clear of the first";
  EXPECT_TRUE(chart.HitTestCurves(0, a));
  EXPECT_FALSE(chart.HitTestCurves(1, a)) << "no such sub-window";
  EXPECT_FALSE(chart.HitTestCurves(0, CKVRIntRect{plot.left, plot.top, plot.left + 1, plot.top + 1}));

  // Where both would sit right at the same place, the second goes left.
  chart.CursorsOff();
  // The chart shows its own copies of the channels, so the values are changed through the curves
  // and not in the fixture's list.
  CKVRChannel* c1 = Curve(1)->GetChannel();
  CKVRChannel* c0 = Curve(0)->GetChannel();
  for (uint32_t i = 0; i < c1->Length; ++i) c1->SetValue(i, c0->GetValue(i));
  chart.SetSingleCursor(POINT{px, plot.top + 5});
  const CKVRIntRect a2 = Label(0)->GetPlacedRect(), b2 = Label(1)->GetPlacedRect();
  const int y = Row(1, px, b2.Height());
  EXPECT_EQ(Box(b2), Box({px - b2.Width() - 3, y - b2.Height(), px - 3, y}));
  EXPECT_FALSE(cut.Intersect(a2, b2));
}

TEST_F(CursorValues, ALabelThatDoesNotFitOnOneSideGoesToTheOther) {
  const CKVRIntRect plot = Plot();
  struct Case {
    int px;
    bool right;
  };
  // Two pixels from the left edge there is no room for a label and its gap of 3 on the left. Four
  // pixels from the right edge a label on the right would start one pixel before the edge.
  for (const Case& c : {Case{plot.left + 2, true}, Case{plot.right - 4, false}}) {
    // With the second label gone, only the plot's edges can decide the side.
    Curve(1)->SetShowAtCursor(false, false);
    chart.SetSingleCursor(POINT{c.px, plot.top + 5});
    ASSERT_NE(Label(0), nullptr);
    EXPECT_EQ(Label(1), nullptr) << "a curve without the flag shows no label";
    const CKVRIntRect r = Label(0)->GetPlacedRect();
    const int y = Row(0, c.px, r.Height());
    const int x0 = c.right ? c.px + 3 : c.px - r.Width() - 3;
    EXPECT_EQ(Box(r), Box({x0, y - r.Height(), x0 + r.Width(), y})) << c.px;
    EXPECT_GE(r.left, plot.left);
    EXPECT_LE(r.right, plot.right);
    chart.CursorsOff();
  }
  // No place in a plot smaller than the label: an empty box.
  CKVRIntRect box;
  CKVRString text, unit;
  // Right of the cursor the label would start at left + 5, past the edge at left + 4; on the left
  // it would end at left - 1. The text is still filled in.
  Curve(0)->SetRects(Curve(0)->GetFullRect(), CKVRIntRect{plot.left, plot.top, plot.left + 4, plot.top + 4});
  Curve(0)->GetCursorLabel(plot.left + 2, box, text, unit, false);
  EXPECT_EQ(Box(box), Box({}));
  EXPECT_GT(text.GetLength(), 0);
}

TEST_F(CursorValues, LabelsFollowTheCursorAndGoWithItAndWithTheChart) {
  const CKVRIntRect plot = Plot();
  const int px1 = plot.left + 40, px2 = (plot.left + plot.right) / 2;
  chart.SetSingleCursor(POINT{px1, plot.top + 5});
  ASSERT_NE(Label(0), nullptr);
  // Mouse messages carry window coordinates, while the cursor and the labels' expected places are
  // in chart coordinates.
  const POINT w = chart.ChartToWindow(POINT{px2, plot.top + 20});
  KVRSendMouse(chart.m_hWnd, WM_MOUSEMOVE, w.x, w.y);
  ASSERT_NE(Label(0), nullptr);
  const CKVRIntRect r = Label(0)->GetPlacedRect();
  EXPECT_EQ(r.left, px2 + 3) << "the label moved with the cursor";
  EXPECT_EQ(Label(0)->GetText(), ExpectedText(0, px2));
  CKVRIntRect cut;
  EXPECT_FALSE(cut.Intersect(r, Label(1)->GetPlacedRect())) << "moved labels still avoid each other";

  // Hidden around a redraw and back; gone with the cursor.
  chart.HideCursors();
  EXPECT_EQ(Label(0), nullptr);
  chart.ShowCursors();
  ASSERT_NE(Label(0), nullptr);
  // The handles are kept because the curves forget their labels: a null pointer alone would not
  // show that the windows were destroyed.
  const HWND windows[2] = {Label(0)->m_hWnd, Label(1)->m_hWnd};
  chart.CursorsOff();
  EXPECT_EQ(Label(0), nullptr);
  EXPECT_EQ(Label(1), nullptr);
  for (HWND h : windows) EXPECT_FALSE(::IsWindow(h));

  chart.SetSingleCursor(POINT{px1, plot.top + 5});
  const HWND again = Label(0)->m_hWnd;
  // The curves must outlive the closing, as Label reads curve 0 again right after it.
  chart.CloseChart();
  EXPECT_EQ(Label(0), nullptr);
  EXPECT_FALSE(::IsWindow(again));
}

TEST_F(CursorValues, AnXYCurveIsHitWhereTheChartShowsItsColour) {
  chart.SetChartMode(1, -1, "");
  ASSERT_EQ(chart.GetChartMode(), 1);
  const CKVRPlot* curve = Curve(0);
  ASSERT_EQ(curve->GetState(), 1);
  const COLORREF colour = COLORREF(curve->GetColor()) & 0xFFFFFF;
  CKVRPixelBuffer picture;
  chart.GetPicture(picture);
  const CKVRIntRect full = curve->GetFullRect().Normalized();
  // The bounds check is needed because the search below reaches five pixels beyond the tested
  // point and may leave the picture.
  auto shown = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < picture.GetWidth() && y < picture.GetHeight() &&
           (picture.GetPixels()[size_t(y) * size_t(picture.GetWidth()) + size_t(x)] & 0xFFFFFF) == colour;
  };
  // A point counts as on the curve when a pixel of its colour lies in the 11 x 11 square around
  // it, which sets the tolerance expected of HitTest to five pixels each way.
  auto near = [&](int x, int y) {
    for (int dy = -5; dy <= 5; ++dy)
      for (int dx = -5; dx <= 5; ++dx)
        if (shown(x + dx, y + dy)) return true;
    return false;
  };
  int hits = 0, misses = 0;
  for (int y = full.top + 1; y < full.bottom - 1; y += 3)
    for (int x = full.left + 1; x < full.right - 1; x += 3) {
      const bool expected = near(x, y);
      EXPECT_EQ(curve->HitTest(POINT{x, y}), expected) << x << "," << y;
      (expected ? hits : misses) += 1;
    }
  // Both counts must be above zero, or a HitTest with one constant answer could pass.
  EXPECT_GT(hits, 0) << "the curve is drawn";
  EXPECT_GT(misses, 0);
}

TEST_F(CursorValues, WithValueDisplayTheCursorMarksTheRowOfEachCurvesValueAndLeavesNoTrace) {
  CKVRPixelBuffer clean, on;
  chart.GetPicture(clean);
  const CKVRIntRect plot = Plot();
  const int px = (plot.left + plot.right) / 2;
  chart.SetCursorValueDisplay(true);
  chart.SetSingleCursor(POINT{px, plot.top + 5});
  chart.GetPicture(on);
  const int w = clean.GetWidth();
  // Captures by reference, so after each new GetPicture into the second picture it compares that
  // one with the clean state.
  auto changed = [&](int x, int y) {
    return clean.GetPixels()[size_t(y) * size_t(w) + size_t(x)] !=
           on.GetPixels()[size_t(y) * size_t(w) + size_t(x)];
  };
  std::vector<int> rows;
  // Column left + 2 lies away from the vertical cursor line in the middle, so changes found there
  // come from the horizontal marks.
  for (int y = 0; y < clean.GetHeight(); ++y)
    if (changed(plot.left + 2, y)) rows.push_back(y);
  std::vector<int> expected;
  for (int i = 0; i < 2; ++i) {
    double x = 0.0, v = 0.0;
    Curve(i)->GetValueAtPixel(px, x, v);
    // The plot's bottom is exclusive, so the last row a mark can take is bottom - 1.
    expected.push_back(std::clamp(Curve(i)->GetYAxis()->ValueToPixel(v), plot.top, plot.bottom - 1));
  }
  std::sort(expected.begin(), expected.end());
  ASSERT_NE(expected[0], expected[1]) << "the fixture puts the two values on different rows";
  EXPECT_EQ(rows, expected);
  chart.SetCursorValueDisplay(false);
  chart.GetPicture(on);
  for (int y = plot.top; y < plot.bottom; ++y) EXPECT_FALSE(changed(plot.left + 2, y)) << y;
  chart.CursorsOff();
  chart.GetPicture(on);
  // The whole picture is compared here, so a leftover of the vertical line would show as well.
  EXPECT_TRUE(std::equal(clean.GetPixels(), clean.GetPixels() + size_t(w) * size_t(clean.GetHeight()),
                         on.GetPixels()));
}

TEST_F(CursorValues, AMatrixOfPackedColoursShowsTheColourBytesRedFirst) {
  CKVRChannel m;
  m.Name = "image";
  m.XMode = KVR_XMODE_MATRIX;
  m.MatrixColumns = 4;
  m.Interval = 1.0;
  m.MatrixYOrigin = 0.0;
  m.MatrixYStep = 1.0;
  m.MatrixRgb = true;
  // RGB puts red in the lowest byte: 64 + 128 * 256 + 255 * 65536 = 16744512, which a double holds
  // exactly. All 16 cells, four rows of four, are equal, so the cell under the tested point does
  // not matter.
  for (int i = 0; i < 16; ++i) m.AppendValue(double(RGB(64, 128, 255)));
  chart.AddChannels(std::vector<CKVRChannel*>{&m});
  // The fixture's curves have the indices 0 and 1, so the added matrix is curve 2.
  CKVRPlot* curve = chart.GetCurve(2, true);
  ASSERT_NE(curve, nullptr);
  ASSERT_TRUE(curve->IsMatrix());
  const CKVRIntRect full = curve->GetFullRect().Normalized();
  ASSERT_GT(full.Height(), 40);
  const int px = (full.left + full.right) / 2, py = (full.top + full.bottom) / 2;
  CKVRIntRect box;
  CKVRString text, unit;
  curve->GetMatrixCursorLabel(px, py, box, text, unit);
  EXPECT_STREQ(text.CStr(), "64/128/255");
  // Beside the point and lifted two pixels above it.
  EXPECT_EQ(Box(box), Box({px + 3, py - 2 - box.Height(), px + 3 + box.Width(), py - 2}));
  EXPECT_GT(box.Width(), 3);
}

TEST_F(CursorValues, AssigningACurveNeitherCopiesNorLeaksACursorLabel) {
  chart.SetSingleCursor(POINT{Plot().left + 40, Plot().top + 5});
  ASSERT_NE(Label(0), nullptr);
  ASSERT_NE(Label(1), nullptr);
  const HWND old = Label(1)->m_hWnd;
  // This curve belongs to no sub-window; it only names the chart as its host.
  CKVRPlot copy(&chart);
  copy.Assign(*Curve(0));
  EXPECT_EQ(copy.GetCursorLabelWnd(), nullptr);
  // The target has a label of its own here: assigning must destroy that window, while the source
  // keeps its label.
  Curve(1)->Assign(*Curve(0));
  EXPECT_EQ(Label(1), nullptr);
  EXPECT_FALSE(::IsWindow(old));
  EXPECT_NE(Label(0), nullptr);
}
