/*
 * Checks the value label through real windows and the pixels they paint. A fixture creates a
 * visible chart that records mouse messages, and the tests place labels on it, pump the message
 * queue so that paints take place, and then read the window surface back. The last test works
 * through the x axis, which creates and deletes its labels itself, and compares live window counts
 * before and after.
 */
#include "chart/curve_window/value_label.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/axes/axis_host.h"
#include "chart/curve_window/curve_wnd.h"
#include "chart/drawing/draw_context.h"
#include "chart/axes/x_axis.h"
#include "platform/window.h"

namespace {

std::vector<int> R(const CKVRIntRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// A chart that records the mouse messages its window receives.
struct RecordingChart : CKVRCurveWnd {
  // Messages are noted first and then handled as usual, so the recording does not change how the
  // chart behaves.
  LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
    if (message == WM_MOUSEMOVE || message == WM_LBUTTONUP)
      mouse.push_back({message, GET_X_LPARAM(l), GET_Y_LPARAM(l)});
    return CKVRCurveWnd::WindowProc(message, w, l);
  }
  struct Move {
    UINT message;
    int x, y;
    bool operator==(const Move&) const = default;
  };
  std::vector<Move> mouse;
};

// The label's client pixels as last painted, as COLORREF values.
struct Pixels {
  int width = 0, height = 0;
  std::vector<uint32_t> bits;
  explicit Pixels(HWND window) {
    RECT rc;
    GetClientRect(window, &rc);
    width = rc.right, height = rc.bottom;
    bits.resize(size_t(width) * size_t(height));
    // The surface is read as 32-bit pixels without row padding, hence four bytes for each element
    // of bits. Pump the messages before building a Pixels, or it holds what was there before the
    // paint.
    GetBitmapBits(KVRGetWindowSurface(window), LONG(bits.size() * 4), bits.data());
  }
  COLORREF At(int x, int y) const {
    // Surface pixels carry red in the high byte and COLORREF carries it in the low one. Pure red
    // is 0xFF0000 in bits and comes back as 0x0000FF.
    const uint32_t p = bits[size_t(y) * size_t(width) + size_t(x)];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }
  // Columns holding a pixel of the text colour (the text is drawn without
  // smoothing against the label background in these tests only where it is
  // fully covered, so a tolerance is kept).
  std::vector<int> TextColumns(COLORREF text) const {
    std::vector<int> columns;
    // The outermost pixels are left out, so a black frame is not taken for black text.
    for (int x = 1; x < width - 1; ++x)
      for (int y = 1; y < height - 1; ++y)
        if (Near(At(x, y), text)) {
          columns.push_back(x);
          break;
        }
    return columns;
  }
  static bool Near(COLORREF a, COLORREF b) {
    // Each channel may differ by up to 79. Against red text, a smoothed pixel of 200, 40, 40 still
    // counts, as its differences are 55, 40 and 40.
    auto d = [](int u, int v) { return u > v ? u - v : v - u; };
    return d(GetRValue(a), GetRValue(b)) < 80 && d(GetGValue(a), GetGValue(b)) < 80 &&
           d(GetBValue(a), GetBValue(b)) < 80;
  }
  // Every pixel of the four edges is the frame's black.
  bool FramedOnItsEdges() const {
    for (int x = 0; x < width; ++x)
      if (At(x, 0) != 0 || At(x, height - 1) != 0) return false;
    for (int y = 0; y < height; ++y)
      if (At(0, y) != 0 || At(width - 1, y) != 0) return false;
    return true;
  }
};

class ValueLabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(chart.Create("labels", 400, 300));
    chart.ShowWindow(SW_SHOW);
    KVRPumpMessages();
  }
  RecordingChart chart;
};

TEST_F(ValueLabelTest, PaintsBackgroundFrameAndTextFromTheSideItsOrientationNames) {
  struct Case {
    int32_t background;
    COLORREF expected;
    int orientation;
  } cases[] = {
      {0x00FF00, 0x00FF00, 0},
      {-1, 0xFFFFFF, 0},  // automatic and unfilled backgrounds paint white
      {-2, 0xFFFFFF, 0},
      {0x00FF00, 0x00FF00, -900},
  };
  for (const Case& c : cases) {
    chart.Settings().BackgroundColor = c.background;
    CKVRFontDesc font;
    font.Escapement = font.Orientation = c.orientation;
    CKVRFlyingWnd label;
    // Upright labels are 70 by 18, turned ones 40 by 70, so that the text has room along its own
    // direction.
    const CKVRIntRect rect = c.orientation == 0 ? CKVRIntRect{20, 30, 90, 48} : CKVRIntRect{20, 30, 60, 100};
    ASSERT_TRUE(label.Create(&chart, rect, font, 0x0000FF, "12.5"));
    KVRPumpMessages();
    const Pixels px(label.m_hWnd);
    ASSERT_EQ(px.width, rect.Width());
    ASSERT_EQ(px.height, rect.Height());
    EXPECT_TRUE(px.FramedOnItsEdges()) << c.background;
    // This point lies just inside the lower right corner of the frame, away from the start of the
    // text, so it shows the background.
    EXPECT_EQ(px.At(px.width - 3, px.height - 3), c.expected) << c.background;
    const std::vector<int> columns = px.TextColumns(0x0000FF);
    ASSERT_FALSE(columns.empty()) << c.orientation;
    if (c.orientation == 0) {
      // Text starts at x 2, and two more columns are allowed for the blank space before the first
      // glyph.
      EXPECT_GE(columns.front(), 2);
      EXPECT_LE(columns.front(), 4);
    } else {
      // Text turned downward stands in the cell height left of right - 2.
      const int cell = 14;
      // With a width of 40 the origin is at x 38, so coloured columns must lie between 24 and 38.
      EXPECT_LE(columns.back(), px.width - 2);
      EXPECT_GE(columns.front(), px.width - 2 - cell);
    }
    label.Destroy();
  }
}

TEST_F(ValueLabelTest, MovingToAnotherSizeRepaintsWithTheFrameOnTheNewEdges) {
  chart.Settings().BackgroundColor = 0xFFFFFF;
  CKVRFlyingWnd label;
  // A rectangle given right to left is placed normalised.
  ASSERT_TRUE(label.Create(&chart, CKVRIntRect{60, 10, 20, 26}, CKVRFontDesc(), 0, "1"));
  // The left and right edges of 60 and 20 are swapped, which gives a client area of 40 by 16
  // starting at zero.
  EXPECT_EQ(R(label.GetLabelClientRect()), (std::vector<int>{0, 0, 40, 16}));
  KVRPumpMessages();
  // The label grows from 40 by 16 to 80 by 30. A frame still drawn for the old size would miss the
  // new right and bottom edges.
  label.SetTextAndMove(CKVRIntRect{100, 50, 180, 80}, "1.25 s");
  KVRPumpMessages();
  RECT placed;
  GetWindowRect(label.m_hWnd, &placed);
  POINT origin{0, 0};
  ClientToScreen(chart.m_hWnd, &origin);
  // GetWindowRect answers in screen coordinates, so the chart's client origin is subtracted to
  // compare with the rectangle passed in.
  EXPECT_EQ(placed.left - origin.x, 100);
  EXPECT_EQ(placed.top - origin.y, 50);
  EXPECT_EQ(R(label.GetPlacedRect()), (std::vector<int>{100, 50, 180, 80}));
  EXPECT_EQ(std::string(label.GetText().CStr()), "1.25 s");
  const Pixels px(label.m_hWnd);
  EXPECT_EQ(px.width, 80);
  EXPECT_EQ(px.height, 30);
  EXPECT_TRUE(px.FramedOnItsEdges());
  label.Destroy();
}

TEST_F(ValueLabelTest, MouseMovesOverTheLabelAndTheBarsReachTheChartAtItsClientPoint) {
  CKVRFlyingWnd label;
  ASSERT_TRUE(label.Create(&chart, CKVRIntRect{50, 40, 120, 60}, CKVRFontDesc(), 0, "x"));
  CKVRXZoomBar bar(&chart);
  const RECT barRect{10, 200, 300, 216};
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | SBS_HORZ, barRect, &chart, 0));
  // Messages from creating and showing the windows must not count.
  chart.mouse.clear();
  KVRSendMouse(label.m_hWnd, WM_MOUSEMOVE, 5, 7);
  KVRSendMouse(bar.m_hWnd, WM_MOUSEMOVE, 3, 2);
  KVRSendMouse(bar.m_hWnd, WM_LBUTTONUP, 4, 1);
  // Each point is the child's position plus the point inside it: 50+5 and 40+7 for the label, 10+3
  // and 200+2, then 10+4 and 200+1 for the bar.
  const std::vector<RecordingChart::Move> expected{
      {WM_MOUSEMOVE, 55, 47}, {WM_MOUSEMOVE, 13, 202}, {WM_LBUTTONUP, 14, 201}};
  EXPECT_EQ(chart.mouse, expected);
  label.Destroy();
}

TEST_F(ValueLabelTest, CursorLabelsOfTheXAxisAreShownMovedAndHidden) {
  CKVRDrawContext context(GetDC(chart.m_hWnd));
  // The host is shared beyond this test and now points to a local context, so it has to be reset
  // before the test ends.
  DetachedAxisHost().drawContext = &context;
  const int windowsBefore = KVRLiveWindowCount();
  {
    CKVRXAxis axis(&chart);
    axis.SetRange(0, 1, 0, false);
    axis.SetRect(CKVRIntRect{10, 200, 313, 240});
    axis.MoveCursorLabel(1, 100);  // nothing to move yet
    axis.ShowCursorLabel(1, 161);
    axis.ShowCursorLabel(2, 11);
    axis.ShowCursorLabel(2, 21);  // shown again: the old label goes
    axis.ShowCursorLabel(3, 30);  // only cursors 1 and 2 have labels
    // Five calls leave two windows: the early move creates none, the second show of cursor 2
    // replaces its label, and cursor 3 is ignored.
    EXPECT_EQ(KVRLiveWindowCount(), windowsBefore + 2);
    CKVRFlyingWnd* first = axis.GetCursorLabel(1);
    ASSERT_NE(first, nullptr);
    CKVRIntRect rect;
    CKVRString text, unit;
    axis.GetCursorLabelRect(161, rect, text, unit);
    EXPECT_EQ(R(first->GetPlacedRect()), R(rect));
    EXPECT_EQ(std::string(first->GetText().CStr()), text.CStr());
    EXPECT_EQ(GetParent(first->m_hWnd), chart.m_hWnd);

    // The same label object is expected to move, so the pointer taken earlier is used again for
    // the checks.
    axis.MoveCursorLabel(1, 311);
    axis.GetCursorLabelRect(311, rect, text, unit);
    EXPECT_EQ(R(first->GetPlacedRect()), R(rect));
    EXPECT_EQ(std::string(first->GetText().CStr()), text.CStr());
    axis.HideCursorLabel(1);
    EXPECT_EQ(axis.GetCursorLabel(1), nullptr);
    EXPECT_EQ(KVRLiveWindowCount(), windowsBefore + 1);
  }
  // The axis takes its remaining label with it.
  EXPECT_EQ(KVRLiveWindowCount(), windowsBefore);
  // The DC is released only after the axis has left its scope, as the context wraps it until then.
  ReleaseDC(chart.m_hWnd, context.GetDC());
  DetachedAxisHost() = CKVRAxisHost();
}

}  // namespace
