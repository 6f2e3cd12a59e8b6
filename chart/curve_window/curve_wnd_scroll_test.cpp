/*
 * Drives a chart window through zooming and scrolling and checks the axis ranges, zoom level and
 * thumb positions that result. Each test builds its data first, so that it outlives the chart, and
 * then has Open create the window, load the channels and pump messages until the layout is
 * settled. Input arrives as a zoom rectangle followed by ZoomToRect, as direct ZoomX calls, or as
 * scroll actions, keys and window messages. Ranges are read back from the axes, and View captures
 * them all at once where a test must show that nothing changed or that a step back restored
 * everything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "chart/curve_window/curve_wnd.h"
#include "tests/support/chart_channels.h"
#include "platform/window.h"

namespace {

// Channels of one unit each (a sub-window apiece) with x from 0 to
// samples - 1 and values 0 to 6.
struct Channels : test::ChartChannels {
  Channels(int count, int samples)
      : ChartChannels(count, samples, [](int, int i) { return double(i % 7); }) {}
};

// Has to return void, because ASSERT_TRUE leaves a function with a plain return; a failure there
// ends this helper and not the test that called it. The pump at the end handles messages queued by
// the set-up before a test measures anything.
void Open(CKVRCurveWnd& chart, int w, int h, const Channels& channels, int orientation = 0) {
  ASSERT_TRUE(chart.Create("zoom", w, h));
  CKVRCurveSettings settings;
  settings.LegendStyle = 0;
  settings.Window.WindowOrientation = orientation;
  chart.AddChannels(channels.List());
  chart.SetCurveSettings(settings, false, false);
  KVRPumpMessages();
}

// Gives the position the bar kept, which can be lower than the one it was sent, because a scroll
// bar limits its thumb to the range less the page.
int BarPos(CScrollBar* bar) {
  SCROLLINFO si;
  bar->GetScrollInfo(&si, SIF_ALL);
  return si.nPos;
}

// Everything a refused zoom must leave alone.
struct View {
  double xMin, xMax;
  // Minimum and maximum of each Y axis in turn, sub-window by sub-window, hidden ones included.
  std::vector<double> y;
  int level;
  bool xZoomed, yZoomed;
  explicit View(const CKVRCurveWnd& chart)
      : xMin(chart.GetXAxis()->GetMin()),
        xMax(chart.GetXAxis()->GetMax()),
        level(chart.GetZoomLevel()),
        xZoomed(chart.GetXAxis()->IsZoomed()),
        yZoomed(false) {
    for (int s = 0; s < chart.GetSubWindowCount(); ++s) {
      const CKVRSubWindow* sub = chart.GetSubWindow(s);
      yZoomed = yZoomed || sub->HasZoomedAxis();
      for (int a = 0; a < sub->GetAxisCount(); ++a) {
        y.push_back(sub->GetAxis(unsigned(a))->GetMin());
        y.push_back(sub->GetAxis(unsigned(a))->GetMax());
      }
    }
  }
  // Compares the doubles exactly, with no tolerance: a refused or undone zoom has to give back the
  // same values, not close ones.
  bool operator==(const View&) const = default;
};

TEST(KVRCurveWndZoom, AZoomTooNarrowOnAnyAxisChangesNoAxis) {
  Channels ch(1, 1000);
  CKVRCurveWnd chart;
  Open(chart, 400, 300, ch);
  // A first zoom to 2e-7 of the data leaves one pixel below the limit.
  chart.ZoomX(100.0, 100.0 + 2e-4);
  CKVRYAxis* y = chart.GetSubWindow(0)->GetAxis(0);
  const CKVRIntRect plot = chart.GetSubWindow(0)->GetFullRect().Normalized();
  const int l = chart.GetXAxis()->m_left, midY = (plot.top + plot.bottom) / 2;
  // Each case joins one axis that must refuse with one that could zoom, so a zoom applied halfway
  // would show. In the first, the Y check passes before X refuses, and Y must still be unchanged.
  struct Case {
    const char* what;
    CKVRIntRect rect;
    bool narrowY;
  } cases[] = {
      {"one pixel of X, a valid Y zoom", CKVRIntRect{l + 50, plot.top + 10, l + 51, plot.bottom - 10}, false},
      {"one pixel of Y below the limit, a valid X zoom", CKVRIntRect{l + 10, midY, l + 100, midY + 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole range of 1e-9 is already under the limit for values from 0 to 6, about 6e-9, so
    // the refusal does not depend on how many pixels high the plot is.
    if (c.narrowY) y->SetRange(3.0, 3.0 + 1e-9, true);
    // Taken after the Y range is narrowed, so that this preparation does not count as a change.
    const View before(chart);
    // Empties the record so that the count of one below belongs to this case alone.
    KVRClearMessageBoxCalls();
    chart.SetZoomRect(c.rect);
    chart.ZoomToRect();
    ASSERT_EQ(KVRMessageBoxCalls().size(), 1u);
    EXPECT_EQ(KVRMessageBoxCalls()[0].type, UINT(MB_OK));
    EXPECT_TRUE(View(chart) == before);
  }
}

TEST(KVRCurveWndZoom, ZoomsChainAndStepBack) {
  Channels ch(2, 101);
  CKVRCurveWnd chart;
  Open(chart, 400, 360, ch);
  // Counts the chart's zoom notifications; the message number must match the one given to
  // AddListener below. Everything is still passed on to CWnd.
  struct Listener : CWnd {
    int zoomEvents = 0;
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
      if (m == WM_USER + 14) ++zoomEvents;
      return CWnd::WindowProc(m, w, l);
    }
  } listener;
  WNDCLASS wc;
  // AfxWndProc hands messages to the CWnd object attached to the window, which is how they reach
  // the WindowProc above. The class must be registered before CreateEx names it.
  wc.lpfnWndProc = AfxWndProc;
  wc.lpszClassName = "KVRZoomTestListener";
  ::RegisterClass(&wc);
  listener.CreateEx(0, "KVRZoomTestListener", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr);
  chart.AddListener(14, WM_USER + 14, listener.m_hWnd);

  const View start(chart);
  const CKVRSubWindow* first = chart.GetSubWindow(0);
  const CKVRIntRect plot = first->GetFullRect().Normalized();
  const int l = chart.GetXAxis()->m_left;
  // X and the first sub-window's Y; the rectangle may run 5 pixels past it.
  chart.SetZoomRect(CKVRIntRect{l + 150, plot.top + 20, l + 50, plot.bottom + 4});
  // The rectangle has its left edge greater than its right, as after a drag to the left, so this
  // also covers the ordering of the edges.
  chart.ZoomToRect();
  EXPECT_EQ(chart.GetZoomLevel(), 1);
  EXPECT_TRUE(first->HasZoomedAxis());
  EXPECT_FALSE(chart.GetSubWindow(1)->HasZoomedAxis());
  EXPECT_LT(chart.GetXAxis()->GetMax() - chart.GetXAxis()->GetMin(), start.xMax - start.xMin);
  const View afterFirst(chart);
  EXPECT_NE(chart.GetXZoomBar(), nullptr);

  // The second zoom takes X alone: the rectangle spans no sub-window.
  const int bottom = chart.GetSubWindow(1)->GetFullRect().Normalized().bottom;
  // Starting 8 pixels below the last sub-window is beyond the 5 that are tolerated, so no Y axis
  // is chosen, yet the level must still rise by one.
  chart.SetZoomRect(CKVRIntRect{l + 60, bottom + 8, l + 90, bottom + 12});
  chart.ZoomToRect();
  EXPECT_EQ(chart.GetZoomLevel(), 2);
  EXPECT_FALSE(View(chart) == afterFirst);

  // Mode 2 undoes just the latest zoom and must land on the view captured between the two; mode 0
  // below goes all the way out.
  chart.ZoomBack(2);
  EXPECT_EQ(chart.GetZoomLevel(), 1);
  EXPECT_TRUE(View(chart) == afterFirst);

  // Delivers the events of the earlier zooms before the counter is cleared; left in the queue,
  // they would be counted with the next one.
  KVRPumpMessages();
  listener.zoomEvents = 0;
  chart.ZoomBack(0);
  EXPECT_EQ(chart.GetZoomLevel(), 0);
  EXPECT_TRUE(View(chart) == start);
  EXPECT_EQ(chart.GetXZoomBar(), nullptr) << "the layout took the bar away";
  EXPECT_EQ(listener.zoomEvents, 0) << "posted";
  KVRPumpMessages();
  EXPECT_EQ(listener.zoomEvents, 1);
  // Mode 1 zooms back to level 0 first: two events.
  chart.ZoomX(10, 20);
  chart.ZoomBack(1);
  // Clearing the counter after the calls loses nothing, because posted events wait in the queue
  // until the pump.
  listener.zoomEvents = 0;
  KVRPumpMessages();
  EXPECT_EQ(listener.zoomEvents, 2);
}

TEST(KVRCurveWndZoom, TheXWindowScrollsThroughItsBarAndTheWheel) {
  Channels ch(1, 101);
  CKVRCurveWnd chart;
  Open(chart, 400, 300, ch);
  ASSERT_EQ(chart.GetXAxis()->GetMin(), 0.0);
  ASSERT_EQ(chart.GetXAxis()->GetMax(), 100.0);
  // The window is always 10 wide on data from 0 to 100, so a line is 10 / 50 = 0.2 and a page is
  // 10. track matters for SB_THUMBTRACK alone, and expected is the new minimum.
  struct Case {
    double start;
    UINT code;
    int track;
    double expected;
  } cases[] = {
      {90, SB_LINEDOWN, 0, 90},      {0, SB_LINEUP, 0, 0},         {50, SB_LINEDOWN, 0, 50.2},
      {50, SB_LINEUP, 0, 49.8},      {50, SB_PAGEUP, 0, 40},       {5, SB_PAGEUP, 0, 0},
      {85, SB_PAGEDOWN, 0, 90},      {50, SB_TOP, 0, 0},           {50, SB_BOTTOM, 0, 90},
      {50, SB_THUMBTRACK, 300, 30},  {50, SB_THUMBTRACK, 950, 90},  // the page reaches the end
      {50, SB_THUMBPOSITION, 0, 50}, {50, SB_ENDSCROLL, 0, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " from " + std::to_string(c.start));
    // Returning to level 0 first makes the cases independent of one another. It also takes the
    // zoom bar away, so the bar has to be fetched anew after ZoomX.
    chart.ZoomBack(0);
    chart.ZoomX(c.start, c.start + 10);
    CKVRXZoomBar* bar = chart.GetXZoomBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(chart.GetXAxis()->GetUnzoomedMin(), 0.0);
    ASSERT_EQ(chart.GetXAxis()->GetUnzoomedMax(), 100.0);
    KVRScrollAction(bar->m_hWnd, SB_CTL, c.code, c.track);
    EXPECT_NEAR(chart.GetXAxis()->GetMin(), c.expected, 1e-9);
    EXPECT_NEAR(chart.GetXAxis()->GetMax(), c.expected + 10, 1e-9);
    // The bar keeps its thumb within the range: 1000 - page 100 + 1.
    if (c.code == SB_THUMBTRACK) {
      EXPECT_EQ(BarPos(bar), std::min(c.track, 901));
    } else if (c.code != SB_THUMBPOSITION && c.code != SB_ENDSCROLL) {
      // A window starting at 50.2 puts the thumb at 502. The two ignored codes are left out, as
      // ScrollX returns for them before it writes a position.
      EXPECT_EQ(BarPos(bar), int(c.expected * 1000 / 100));
    }
  }
  // A wheel turn toward the user moves right by a tenth of the window; keys
  // go through the bar.
  chart.ZoomBack(0);
  chart.ZoomX(40, 50);
  ::SendMessage(chart.m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
  // One tenth of the width of 10, five times the step of a bar line.
  EXPECT_NEAR(chart.GetXAxis()->GetMin(), 41, 1e-9);
  ::SendMessage(chart.m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  EXPECT_NEAR(chart.GetXAxis()->GetMin(), 40, 1e-9);
  KVRSendKey(chart.m_hWnd, VK_END, true);
  // End puts the window against the end of the data, 100 - 10 = 90, and the Left key then takes
  // one line of 0.2 off.
  EXPECT_NEAR(chart.GetXAxis()->GetMin(), 90, 1e-9);
  KVRSendKey(chart.m_hWnd, VK_LEFT, true);
  EXPECT_NEAR(chart.GetXAxis()->GetMin(), 89.8, 1e-9);
}

TEST(KVRCurveWndZoom, ATurnedChartScrollsXWithItsUprightBar) {
  Channels ch(1, 101);
  CKVRCurveWnd chart;
  Open(chart, 300, 400, ch, 1);
  chart.ZoomX(50, 60);
  CKVRXZoomBar* bar = chart.GetXZoomBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetStyle() & SBS_VERT, SBS_VERT);
  KVRScrollAction(bar->m_hWnd, SB_CTL, SB_LINEDOWN);  // comes as WM_VSCROLL
  EXPECT_NEAR(chart.GetXAxis()->GetMin(), 50.2, 1e-9);
  // A horizontal message in a turned chart runs the other way.
  ::SendMessage(chart.m_hWnd, WM_HSCROLL, SB_LINEDOWN, LPARAM(bar->m_hWnd));
  // OnHScroll turns the line down into a line up before passing it on, which undoes the step from
  // 50 to 50.2.
  EXPECT_NEAR(chart.GetXAxis()->GetMin(), 50.0, 1e-9);
}

TEST(KVRCurveWndZoom, TheStackScrollsByLinesAndPagesWithinItsHeight) {
  for (int orientation : {0, 1}) {
    SCOPED_TRACE(orientation);
    Channels ch(10, 20);
    CKVRCurveWnd chart;
    // Width and height are exchanged with the orientation, so the stack has 250 pixels of window
    // along its direction both times, too few for ten sub-windows.
    Open(chart, orientation == 0 ? 300 : 250, orientation == 0 ? 250 : 300, ch, orientation);
    CKVRYScrollBar* bar = chart.GetStackScrollBar();
    ASSERT_NE(bar, nullptr);
    const int last = chart.GetStackTotalHeight() - chart.GetStackVisibleHeight();
    // The cases starting at offset 10 and the drag to 20 need this much travel, or clamping would
    // alter their results.
    ASSERT_GT(last, 40);
    const int Hmin = CKVRCurveWnd::kMinSubWindowHeight;
    // In a turned chart the bar is horizontal and its lines and pages swap.
    const UINT down = orientation == 0 ? SB_LINEDOWN : SB_LINEUP,
               up = orientation == 0 ? SB_LINEUP : SB_LINEDOWN;
    const UINT pageDown = orientation == 0 ? SB_PAGEDOWN : SB_PAGEUP,
               pageUp = orientation == 0 ? SB_PAGEUP : SB_PAGEDOWN;
    struct Case {
      int start;
      UINT code;
      int track;
      int expected;
    } cases[] = {
        {0, down, 0, 3},        {0, up, 0, 0},
        {10, up, 0, 7},         {last, down, 0, last},
        {0, pageDown, 0, Hmin}, {last - 1, pageDown, 0, last},
        {10, pageUp, 0, 0},     {0, SB_THUMBTRACK, 20, orientation == 0 ? 20 : last - 20},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.code) + " from " + std::to_string(c.start));
      // The offset is set directly and laid out, so each case starts from its own place whatever
      // the one before left behind.
      chart.SetStackScrollOffset(c.start);
      chart.RelayoutAndUpdate();
      KVRScrollAction(bar->m_hWnd, SB_CTL, c.code, c.track);
      EXPECT_EQ(chart.GetStackScrollOffset(), c.expected);
      // A turned chart's bar counts from the far end, so offset 3 shows as last - 3.
      EXPECT_EQ(BarPos(bar), orientation == 0 ? c.expected : last - c.expected);
    }
  }
}

TEST(KVRCurveWndZoom, ASubWindowsYWindowScrollsThroughItsZoomBar) {
  Channels ch(1, 50);
  CKVRCurveWnd chart;
  Open(chart, 400, 300, ch);
  CKVRSubWindow* sub = chart.GetSubWindow(0);
  CKVRYAxis* axis = sub->GetAxis(0);
  const double lo = axis->GetMin(), hi = axis->GetMax();
  // A tenth of the range, which matches the page of 100 in 1000 given to the bar below.
  const double v = (hi - lo) / 10;
  // A zoomed axis in the middle of its range, and a bar of its own.
  const auto zoomTo = [&](double s) {
    sub->ZoomBackAxes(0);
    // Follows the steps of ZoomToRect: push the level, set the range, record the width. Scrolling
    // computes the new end from m_zoomWidth, so a width that differs from s + v - s would resize
    // the window on the first step.
    axis->PushZoomLevel(1);
    axis->SetRange(s, s + v, true);
    axis->m_zoomWidth = v;
  };
  auto* bar = new CKVRYZoomBar(&chart);
  ASSERT_TRUE(bar->Create(WS_CHILD | WS_VISIBLE | SBS_VERT, RECT{380, 10, 396, 200}, &chart, 1000));
  // ScrollSubWindowY finds the sub-window by comparing this pointer with the bar in the message;
  // unless it is set, the messages below would be ignored.
  sub->m_zoomBar = bar;
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE;
  info.nMax = 1000;
  info.nPage = 100;
  bar->SetScrollInfo(&info, TRUE);
  // start and expected are axis minima. Up raises the values of an upright axis and lowers those
  // of a reversed one, and both directions stop at the ends of the unzoomed range.
  struct Case {
    bool reversed;
    UINT code;
    double start, expected;
  } cases[] = {
      {false, SB_LINEUP, lo + 5 * v, lo + 5 * v + v / 50},
      {false, SB_LINEDOWN, lo + 5 * v, lo + 5 * v - v / 50},
      {false, SB_PAGEUP, lo + 9 * v - v / 2, hi - v},  // kept within the range
      {false, SB_PAGEDOWN, lo + v / 2, lo},
      {true, SB_LINEUP, lo + 5 * v, lo + 5 * v - v / 50},  // reversed: up is down
      {true, SB_PAGEDOWN, lo + 5 * v, lo + 6 * v},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + (c.reversed ? " reversed" : ""));
    axis->m_reversed = c.reversed ? 1 : 0;
    zoomTo(c.start);
    ::SendMessage(chart.m_hWnd, WM_VSCROLL, c.code, LPARAM(bar->m_hWnd));
    EXPECT_NEAR(axis->GetMin(), c.expected, 1e-9 * (hi - lo));
    EXPECT_NEAR(axis->GetMax() - axis->GetMin(), v, 1e-9 * (hi - lo));
    const double s = axis->GetMin();
    const int pos = BarPos(bar);
    // The thumb measures from whichever end is at the top. After a line up from lo + 5v, an
    // upright axis has its maximum at lo + 6.02v and shows 398; a reversed one starts at lo +
    // 4.98v and shows 498.
    EXPECT_EQ(pos, int((c.reversed ? s - lo : hi - (s + v)) * 1000 / (hi - lo)));
  }
  // Page Up goes through the first sub-window's bar.
  axis->m_reversed = 0;
  zoomTo(lo + 5 * v);
  KVRSendKey(chart.m_hWnd, VK_PRIOR, true);
  EXPECT_NEAR(axis->GetMin(), lo + 6 * v, 1e-9 * (hi - lo));
  // The thumb puts an upright axis' window from the top down.
  zoomTo(lo);
  KVRScrollAction(bar->m_hWnd, SB_CTL, SB_THUMBTRACK, 200);
  // Track 200 of 1000 places the window's top a fifth of the range below the maximum, so it covers
  // the stretch from 70 to 80 percent, although it started at the bottom.
  EXPECT_NEAR(axis->GetMax(), hi - (hi - lo) * 0.2, 1e-9 * (hi - lo));
  EXPECT_EQ(BarPos(bar), 200);
}

}  // namespace
