/*
 * Drives a real chart window with mouse, key and size messages and checks which events reach a
 * listening window, in which order and with which parameters. The listener logs each message as it
 * arrives, so a test can tell sent events, which are in the log at once, from posted ones, which
 * appear only after KVRPumpMessages. The fixture builds a fresh chart with two channels for each
 * test, and a test picks its events by number through Listen. Tests clear the log between steps,
 * since their checks count entries from its start.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chart/curve_window/curve_wnd.h"
#include "tests/support/chart_channels.h"
#include "platform/window.h"

namespace {

// A window that records every message from WM_USER on: the event is the
// message minus WM_USER. Event 1's point is read while it is handled, as it
// lives only that long.
struct Listener : CWnd {
  // One logged message. The click list is filled for event 1 only; there lParam is a pointer, so
  // lo and hi hold nothing of use.
  struct Entry {
    int event;
    WPARAM w;
    int lo, hi;  // lParam's words, read back signed
    std::vector<int32_t> click;
  };
  // The class is registered once per process, because registering the same name again would fail.
  // Its procedure is AfxWndProc, which leads messages to the WindowProc override below.
  Listener() {
    static bool registered = false;
    if (!registered) {
      WNDCLASS wc;
      wc.lpfnWndProc = AfxWndProc;
      wc.lpszClassName = "KVRChartEventListener";
      ::RegisterClass(&wc);
      registered = true;
    }
    CreateEx(0, "KVRChartEventListener", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
  }
  LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
    if (message >= WM_USER && message < WM_USER + 100) {
      Entry e{int(message - WM_USER), w, GET_X_LPARAM(l), GET_Y_LPARAM(l), {}};
      if (e.event == 1) {
        const auto* p = reinterpret_cast<const int32_t*>(l);
        e.click.assign(p, p + 3);
      }
      // For these two events only whether lParam is zero gets kept, as 0 or 1, in place of its low
      // word.
      if (e.event == 18 || e.event == 15) e.lo = int(l != 0);
      log.push_back(e);
      // The removal happens inside the handler, while the chart is still working through its
      // listeners. The entry is logged before that, so the last message counts too.
      if (removeOnSend != nullptr) removeOnSend->RemoveListener(e.event, m_hWnd);
    }
    return CWnd::WindowProc(message, w, l);
  }
  // Listens for each event with the message WM_USER + event.
  void Listen(CKVRCurveWnd& chart, std::initializer_list<int> events) {
    for (int e : events) chart.AddListener(e, WM_USER + UINT(e), m_hWnd);
  }
  std::vector<Entry> log;
  CKVRCurveWnd* removeOnSend = nullptr;
};

// Sample values run 0 to 6 over and over, so the curves have a range to scale and zoom.
struct Channels : test::ChartChannels {
  explicit Channels(int count) : ChartChannels(count, 50, [](int, int i) { return double(i % 7); }) {}
};

class ChartEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(chart.Create("events", 420, 360));
    CKVRCurveSettings settings;
    settings.LegendStyle = 0;
    chart.AddChannels(channels.List());
    chart.SetCurveSettings(settings, false, false);
    // Handles what the setup left in the queue, so that a test's own pump delivers only what the
    // test caused.
    KVRPumpMessages();
  }
  WPARAM Self() const { return WPARAM(chart.m_hWnd); }
  // The order of these members matters: they are destroyed from last to first, so the channels
  // outlive the chart that shows them.
  Channels channels{2};
  CKVRCurveWnd chart;
  Listener listener;
};

TEST_F(ChartEventsTest, ButtonEventsAreSentBeforeTheChartGoesOnAndReplaceItsHandling) {
  listener.Listen(chart, {0, 1, 2, 5, 6});
  KVRSendMouse(chart.m_hWnd, WM_LBUTTONDOWN, 10, 20);
  ASSERT_EQ(listener.log.size(), 1u) << "event 0 replaces the click event";
  EXPECT_EQ(listener.log[0].event, 0);
  EXPECT_EQ(listener.log[0].w, Self());

  // Without a listener for 0 the click names the sub-window under it.
  chart.RemoveListener(0, listener.m_hWnd);
  // Read from the laid-out chart instead of being written as fixed numbers, so the edge cases
  // below hold for whatever heights the layout gives.
  const CKVRIntRect second = chart.GetSubWindow(1)->GetFullRect().Normalized();
  struct Click {
    int x, y;
    WPARAM subWindow;
  } clicks[] = {
      {30, chart.GetSubWindow(0)->GetFullRect().Normalized().top, 0},  // the top row belongs to it
      {31, second.top, 1},
      {32, second.bottom - 1, 1},
      {33, second.bottom + 40, 0},  // below every sub-window
  };
  for (const Click& c : clicks) {
    listener.log.clear();
    KVRSendMouse(chart.m_hWnd, WM_LBUTTONDOWN, c.x, c.y);
    ASSERT_EQ(listener.log.size(), 1u);
    EXPECT_EQ(listener.log[0].event, 1);
    EXPECT_EQ(listener.log[0].w, c.subWindow) << c.y;
    EXPECT_EQ(listener.log[0].click, (std::vector<int32_t>{c.x, c.y, 1}));
  }

  listener.log.clear();
  KVRSendMouse(chart.m_hWnd, WM_LBUTTONUP, 5, 6);
  KVRSendMouse(chart.m_hWnd, WM_RBUTTONDOWN, -7, 300);
  KVRSendMouse(chart.m_hWnd, WM_RBUTTONUP, 7, 9);
  ASSERT_EQ(listener.log.size(), 3u);
  EXPECT_EQ(listener.log[0].event, 2);
  EXPECT_EQ(listener.log[0].w, Self());
  EXPECT_EQ(listener.log[1].event, 5);
  EXPECT_EQ(listener.log[1].lo, -7) << "coordinates come back signed";
  EXPECT_EQ(listener.log[1].hi, 300);
  EXPECT_EQ(listener.log[2].event, 6);
}

TEST_F(ChartEventsTest, DragsReportFromTheirFirstMoveAndEveryDragStartsFresh) {
  listener.Listen(chart, {4});  // and none for 2
  // The first point serves as the press and as the first move, which only sets the reference.
  // Three points therefore give two distances, both measured from (10,10) in the call below.
  auto drag = [&](std::initializer_list<POINT> moves) {
    listener.log.clear();
    const POINT first = *moves.begin();
    KVRSendMouse(chart.m_hWnd, WM_LBUTTONDOWN, first.x, first.y, MK_LBUTTON);
    for (POINT p : moves) KVRSendMouse(chart.m_hWnd, WM_MOUSEMOVE, p.x, p.y, MK_LBUTTON);
    KVRSendMouse(chart.m_hWnd, WM_LBUTTONUP, 0, 0);
    std::vector<std::pair<int, int>> out;
    for (const auto& e : listener.log) {
      EXPECT_EQ(e.event, 4);
      EXPECT_EQ(e.w, Self());
      out.emplace_back(e.lo, e.hi);
    }
    return out;
  };
  using Deltas = std::vector<std::pair<int, int>>;
  EXPECT_EQ(drag({{10, 10}, {15, 7}, {5, 20}}), (Deltas{{5, -3}, {-5, 10}}));
  // Had the first drag's reference survived, this one would report (90,90) and (91,92) instead of
  // a single (1,2).
  EXPECT_EQ(drag({{100, 100}, {101, 102}}), (Deltas{{1, 2}}));
  // A move without the button held reports nothing.
  listener.log.clear();
  KVRSendMouse(chart.m_hWnd, WM_MOUSEMOVE, 50, 50, 0);
  EXPECT_TRUE(listener.log.empty());
}

// WM_KEYDOWN carries the repeat count in the low word and the flags in the high word; the event
// carries them the other way round. That is why 3 goes in low and comes back high.
TEST_F(ChartEventsTest, KeysThatTheChartDoesNotTakeArePostedWithFlagsLowAndRepeatHigh) {
  listener.Listen(chart, {7});
  ::SendMessage(chart.m_hWnd, WM_KEYDOWN, 'A', MAKELPARAM(3, 0x1E));
  ::SendMessage(chart.m_hWnd, WM_KEYDOWN, VK_LEFT, 1);  // a scroll key, even without a bar to scroll
  EXPECT_TRUE(listener.log.empty()) << "posted events arrive at the pump";
  KVRPumpMessages();
  ASSERT_EQ(listener.log.size(), 1u);
  EXPECT_EQ(listener.log[0].w, WPARAM('A'));
  EXPECT_EQ(listener.log[0].lo, 0x1E);
  EXPECT_EQ(listener.log[0].hi, 3);
}

TEST_F(ChartEventsTest, WindowAndViewEventsCarryTheChartOrTheCurve) {
  listener.Listen(chart, {8, 10, 11, 14, 15, 17});
  // Both events are expected without pumping, so they have to be sent, not posted. The size is
  // compared with the client area, which can be smaller than the 500 by 400 of the window.
  chart.SetWindowPos(nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER);
  ::SendMessage(chart.m_hWnd, WM_EXITSIZEMOVE, 0, 0);
  RECT client;
  ::GetClientRect(chart.m_hWnd, &client);
  ASSERT_EQ(listener.log.size(), 2u);
  EXPECT_EQ(listener.log[0].event, 8);
  EXPECT_EQ(listener.log[0].w, Self());
  EXPECT_EQ(listener.log[0].lo, client.right);
  EXPECT_EQ(listener.log[0].hi, client.bottom);
  EXPECT_EQ(listener.log[1].event, 10);

  listener.log.clear();
  // These four calls should leave three events in the queue: 17 for the mode, 15 for the curve,
  // and a single 14 for the two zoom calls together.
  chart.SetChartMode(2, 0, "");
  chart.GetCurve(0, true)->SetState(0, false);
  chart.ZoomX(10, 20);
  chart.ZoomBack(0);
  EXPECT_TRUE(listener.log.empty());
  KVRPumpMessages();
  ASSERT_EQ(listener.log.size(), 3u);
  EXPECT_EQ(listener.log[0].event, 17);
  EXPECT_EQ(listener.log[0].w, Self());
  EXPECT_EQ(listener.log[1].event, 15);
  EXPECT_EQ(listener.log[1].w, WPARAM(chart.GetCurve(0, true)));
  EXPECT_EQ(listener.log[2].event, 14);
  EXPECT_EQ(listener.log[2].w, Self());

  // The chart that closed is named although its window is gone.
  listener.log.clear();
  // Kept beforehand, because Self() reads the chart's handle, which no longer names the window
  // after CloseChart.
  const WPARAM self = Self();
  chart.CloseChart();
  ASSERT_EQ(listener.log.size(), 1u);
  EXPECT_EQ(listener.log[0].event, 11);
  EXPECT_EQ(listener.log[0].w, self);
}

// The window that removes itself is added first, so the second one is still waiting when the list
// changes. The second release shows that the removal lasted.
TEST_F(ChartEventsTest, AListenerThatRemovesItselfWhileNotifiedLeavesTheOthersNotified) {
  Listener other;
  listener.Listen(chart, {2});
  other.Listen(chart, {2});
  listener.removeOnSend = &chart;
  KVRSendMouse(chart.m_hWnd, WM_LBUTTONUP, 1, 1);
  EXPECT_EQ(listener.log.size(), 1u);
  EXPECT_EQ(other.log.size(), 1u);
  KVRSendMouse(chart.m_hWnd, WM_LBUTTONUP, 1, 1);
  EXPECT_EQ(listener.log.size(), 1u) << "it removed itself";
  EXPECT_EQ(other.log.size(), 2u);
}

}  // namespace
