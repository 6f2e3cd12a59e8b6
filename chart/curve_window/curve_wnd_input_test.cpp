/*
 * Drives a chart window with simulated mouse, key and command messages and checks what follows:
 * pixels of the back buffer or the window surface, cursor, zoom and splitter state, shell calls
 * and the events that reach a listening window. The ChartInput fixture opens a chart with two
 * channels, and its helpers take points in chart coordinates, so the same steps serve an upright
 * and a turned chart. Events and timers come through the message queue, which the tests pump
 * before they count. Double clicks and delayed actions depend on a clock that the tests advance by
 * hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "chart/curve_window/curve_wnd.h"
#include "platform/dialog.h"
#include "platform/shell.h"

namespace {

// A host window that keeps the chart's events.
class Listener : public CWnd {
 public:
  // One entry for each message from WM_USER up, in order of arrival: event number, then wParam and
  // lParam.
  std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>> got;
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    // Open registers event e as message WM_USER + e, so the subtraction gives back the number that
    // Count is asked for.
    if (m >= WM_USER) got.push_back({m - WM_USER, {w, l}});
    return CWnd::WindowProc(m, w, l);
  }
  int Count(UINT event) const {
    int n = 0;
    for (const auto& g : got) n += g.first == event;
    return n;
  }
};

// Reads the back buffer, or the rotated buffer for a turned chart, and not the window. What is
// drawn straight onto the window, such as the rubber band, does not show here.
std::vector<uint32_t> Pixels(const CKVRCurveWnd& chart) {
  CKVRPixelBuffer p;
  chart.GetPicture(p);
  return std::vector<uint32_t>(p.GetPixels(), p.GetPixels() + size_t(p.GetWidth()) * size_t(p.GetHeight()));
}

// Columns of the picture that differ from another picture.
std::vector<int> ChangedColumns(const CKVRCurveWnd& chart, const std::vector<uint32_t>& before) {
  CKVRPixelBuffer p;
  chart.GetPicture(p);
  // The index into the earlier picture uses the present width, so both pictures must have the same
  // size. Columns come out in ascending order, and the comparisons below rely on that.
  std::vector<int> columns;
  for (int x = 0; x < p.GetWidth(); ++x)
    for (int y = 0; y < p.GetHeight(); ++y)
      if (p.GetPixels()[size_t(y) * size_t(p.GetWidth()) + size_t(x)] !=
          before[size_t(y) * size_t(p.GetWidth()) + size_t(x)]) {
        columns.push_back(x);
        // One differing row is enough, so a column is listed once.
        break;
      }
  return columns;
}

// A chart of two sub-windows in a 400 x 300 client, drawn, with a listener
// for the events the input raises.
class ChartInput : public ::testing::Test {
 protected:
  // Owns the channels whose raw pointers the chart is given. Declared before the chart, so they
  // are destroyed after it.
  std::vector<std::unique_ptr<CKVRChannel>> channels;
  CKVRCurveWnd chart;
  Listener host;

  void SetUp() override { Open(0); }
  void Reopen(int orientation, int legendStyle) {
    // The chart is closed before its channels are freed, and the old events are dropped so that
    // counts start again from zero.
    TearDown();
    channels.clear();
    host.got.clear();
    Open(orientation, legendStyle);
  }
  void TearDown() override {
    ::ClipCursor(nullptr);
    ::ReleaseCapture();
    // The simulated button state outlives the window, so a test that ends with the button down
    // would pass it on to the next one.
    KVRSetKeyState(VK_LBUTTON, false);
    chart.CloseChart();
    host.DestroyWindow();
    KVRPumpMessages();
  }

  void Open(int orientation, int legendStyle = 0) {
    ASSERT_TRUE(chart.Create("input", 500, 400));
    RECT client, outer;
    ::GetClientRect(chart.m_hWnd, &client);
    ::GetWindowRect(chart.m_hWnd, &outer);
    // Adds the frame to the wanted client size. With an outer width of 516 around a client width
    // of 500, the window becomes 400 + 16 = 416 wide.
    chart.SetWindowPos(nullptr, 0, 0, 400 + (outer.right - outer.left) - client.right,
                       300 + (outer.bottom - outer.top) - client.bottom, SWP_NOMOVE | SWP_NOZORDER);
    chart.CreateBackBuffer();
    // With drawing off RecalcLayout returns at once, so channels, settings and orientation can be
    // set without a layout and render for each step. Drawing must be on again before a test asks
    // for plot rectangles or pixels.
    chart.EnableDrawing(false, false);
    for (int k = 0; k < 2; ++k) {
      auto c = std::make_unique<CKVRChannel>();
      c->Name = ("c" + std::to_string(k)).c_str();
      c->Unit = ("u" + std::to_string(k)).c_str();
      // A sawtooth of 0 to 6. The link test uses these values as text indices and therefore sets
      // seven texts.
      for (int i = 0; i < 100; ++i) c->AppendValue(double(i % 7));
      channels.push_back(std::move(c));
    }
    std::vector<CKVRChannel*> list;
    for (auto& c : channels) list.push_back(c.get());
    chart.AddChannels(list);
    CKVRCurveSettings s;
    s.LegendStyle = legendStyle;
    chart.SetCurveSettings(s, false, false);
    chart.SetGradientBackground(false, false);
    if (orientation != 0) chart.SetOrientation(orientation, false);
    chart.EnableDrawing(true, true);
    // If no window can be made from the first class, the system's STATIC class serves. Either way
    // the messages end in Listener::WindowProc.
    ASSERT_TRUE(host.CreateEx(0, "KVRCurveWndClass", "host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr) ||
                host.CreateEx(0, "STATIC", "host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    for (int e : {7, 13, 14}) chart.AddListener(e, WM_USER + UINT(e), host.m_hWnd);
  }

  // A client point of the chart window for a chart point.
  POINT Win(int x, int y) const { return chart.ChartToWindow(POINT{x, y}); }
  // The keys are those held after the message, as Windows reports them: a press carries
  // MK_LBUTTON, its release does not.
  void Mouse(UINT message, int x, int y, WPARAM keys = 0) {
    const POINT w = Win(x, y);
    KVRSendMouse(chart.m_hWnd, message, w.x, w.y, keys);
  }
  // The rectangle is that of the latest layout, so it has to be fetched again after Reopen.
  CKVRIntRect Plot(int sub) const {
    return chart.GetSubWindow(sub)->GetCurve(0)->GetVisibleRect().Normalized();
  }
  // The lower sub-window's curve as a link curve with one band along the
  // foot of its plot; the band.
  CKVRIntRect MakeLinkBand() {
    CKVRPlot* curve = chart.GetSubWindow(1)->GetCurve(0);
    curve->SetStyle(18, false);
    const CKVRIntRect plot = Plot(1);
    // The band is put in by hand, 10 pixels high. For a plot with its bottom at 280 it covers 270
    // to 280, and the tests press 5 pixels inside it.
    curve->m_textBoxes = {CKVRIntRect{plot.left, plot.bottom - 10, plot.right, plot.bottom}};
    return curve->m_textBoxes[0];
  }
};

}  // namespace

TEST_F(ChartInput, CursorLinesAreInvertedOnceAndHidingRestoresThePicture) {
  const std::vector<uint32_t> clean = Pixels(chart);
  const CKVRIntRect plot = Plot(0);
  const int x = (plot.left + plot.right) / 2;
  chart.SetSingleCursor(POINT{x, plot.top + 5});
  EXPECT_EQ(ChangedColumns(chart, clean), std::vector<int>{x});
  chart.HideCursors();
  // Inverting a line twice restores the pixels, so a second hide that inverted again would bring
  // the line back.
  chart.HideCursors();
  EXPECT_EQ(Pixels(chart), clean);
  chart.ShowCursors();
  EXPECT_EQ(ChangedColumns(chart, clean), std::vector<int>{x});

  // A redraw with the cursor on, then switching it off: the picture is a
  // fresh render's.
  chart.SetGridVisible(!chart.GetSettings().GridVisible, true);
  chart.CursorsOff();
  const std::vector<uint32_t> off = Pixels(chart);
  // Renders without a new layout, so a difference could only come from pixels the cursor left
  // behind.
  chart.RenderBackBuffer();
  EXPECT_EQ(off, Pixels(chart));
  // A render that took the line away leaves nothing for switching off to draw.
  chart.SetSingleCursor(POINT{x, plot.top + 5});
  // RenderBackBuffer sets m_overlayMode to KVR_CURSORS_OFF while the cursor itself stays on. If
  // switching off went by the cursor mode alone, it would invert a line into the fresh picture.
  chart.RenderBackBuffer();
  chart.CursorsOff();
  EXPECT_EQ(Pixels(chart), off);
  KVRPumpMessages();
  EXPECT_EQ(host.Count(14), 2);
}

TEST_F(ChartInput, CursorsSetWhileDrawingIsOffAppearWithDrawingAndGoWithoutTrace) {
  const std::vector<uint32_t> clean = Pixels(chart);
  const CKVRIntRect plot = Plot(0);
  chart.EnableDrawing(false, true);
  chart.SetSingleCursor(POINT{plot.left + 20, plot.top + 5});
  EXPECT_TRUE(chart.AreCursorsHidden());
  EXPECT_EQ(Pixels(chart), clean);
  // Switched off while hidden: no line is inverted into the buffer.
  chart.CursorsOff();
  chart.EnableDrawing(true, true);
  EXPECT_EQ(Pixels(chart), clean);

  // The same steps without the CursorsOff in between: the cursor is still wanted when drawing
  // returns, so its line must appear then.
  chart.EnableDrawing(false, true);
  chart.SetSingleCursor(POINT{plot.left + 20, plot.top + 5});
  chart.EnableDrawing(true, true);
  EXPECT_EQ(ChangedColumns(chart, clean), std::vector<int>{plot.left + 20});
  chart.CursorsOff();
  EXPECT_EQ(Pixels(chart), clean);
}

TEST_F(ChartInput, CursorCommandsToggleAndTwoCursorsStartAtThirdsAndDrag) {
  const std::vector<uint32_t> clean = Pixels(chart);
  chart.SendMessage(WM_COMMAND, 49002, 0);
  EXPECT_TRUE(chart.IsSingleCursor());
  chart.SendMessage(WM_COMMAND, 49002, 0);
  EXPECT_EQ(chart.GetCursorMode(), 0);
  EXPECT_EQ(Pixels(chart), clean);
  KVRPumpMessages();
  EXPECT_EQ(host.Count(14), 1);

  CKVRXAxis* x = chart.GetXAxis();
  // Integer division, as in the expected positions. With l = 40 and w = 350 the cursors stand at
  // 40 + 116 = 156 and 40 + 233 = 273.
  const int l = x->m_left, w = x->m_right - x->m_left;
  Mouse(WM_MOUSEMOVE, l + 10, Plot(0).top + 20);
  chart.SendMessage(WM_COMMAND, 49004, 0);
  ASSERT_TRUE(chart.IsDoubleCursor());
  EXPECT_EQ(chart.GetCursorPoint(1).x, l + w / 3);
  EXPECT_EQ(chart.GetCursorPoint(2).x, l + w * 2 / 3);
  EXPECT_EQ(chart.GetCursorPoint(2).y, chart.GetCursorPoint(1).y + 10);
  ASSERT_NE(chart.GetCursorDialog(), nullptr);
  EXPECT_EQ(chart.GetCursorDialog()->m_left, l + w / 3);
  const std::vector<int> columns = ChangedColumns(chart, clean);
  EXPECT_EQ(columns, (std::vector<int>{l + w / 3, l + w * 2 / 3}));

  // Cursor 2 is dragged left of cursor 1; the left one gives the value.
  const int y = Plot(0).top + 20;
  // The press is 8 pixels beside cursor 2 and still takes hold of it. The last test stays more
  // than 10 pixels away from both cursors to take hold of neither.
  Mouse(WM_LBUTTONDOWN, l + w * 2 / 3 + 8, y, MK_LBUTTON);
  EXPECT_EQ(::GetCapture(), chart.m_hWnd);
  Mouse(WM_MOUSEMOVE, l + 5, y, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, l + 5, y);
  EXPECT_EQ(::GetCapture(), nullptr);
  EXPECT_EQ(chart.GetCursorPoint(2).x, l + 5);
  EXPECT_DOUBLE_EQ(chart.GetCursorX(), x->PixelToValue(l + 5));
  // Cursor 1 has not moved. The dragged line comes first because the columns are sorted, and its
  // old column must be restored.
  EXPECT_EQ(ChangedColumns(chart, clean), (std::vector<int>{l + 5, l + w / 3}));
  EXPECT_EQ(chart.GetCursorDialog()->m_left, l + 5) << "the dialog follows the drag";
  KVRPumpMessages();
  EXPECT_GE(host.Count(13), 1);
  chart.SendMessage(WM_COMMAND, 49004, 0);
  EXPECT_EQ(chart.GetCursorDialog(), nullptr);
  EXPECT_EQ(Pixels(chart), clean);
}

TEST_F(ChartInput, OneCursorFollowsTheMouse) {
  const std::vector<uint32_t> clean = Pixels(chart);
  const CKVRIntRect plot = Plot(1);
  // The move comes before the command because the cursor starts at the last mouse position.
  Mouse(WM_MOUSEMOVE, plot.left + 30, plot.top + 10);
  chart.SendMessage(WM_COMMAND, 49002, 0);
  EXPECT_EQ(chart.GetCursorPoint(1).x, plot.left + 30);
  Mouse(WM_MOUSEMOVE, plot.left + 60, plot.top + 12);
  EXPECT_EQ(ChangedColumns(chart, clean), std::vector<int>{plot.left + 60});
  KVRPumpMessages();
  // Two moves were sent, but the first came before the cursor was on and must raise no event.
  EXPECT_EQ(host.Count(13), 1);
  // The X axis' label goes with the line.
  EXPECT_NE(chart.GetXAxis()->GetCursorLabel(1), nullptr);
  chart.HideCursors();
  EXPECT_EQ(chart.GetXAxis()->GetCursorLabel(1), nullptr);
  chart.ShowCursors();
  EXPECT_NE(chart.GetXAxis()->GetCursorLabel(1), nullptr);
  chart.CursorsOff();
  EXPECT_EQ(chart.GetXAxis()->GetCursorLabel(1), nullptr);
}

TEST_F(ChartInput, ZoomDragConfinesTheMouseAndGivesChartCoordinates) {
  for (int orientation : {0, 1}) {
    // The fixture has already opened the upright chart. In the turned one the layout is 300 wide
    // and 400 high in the same 400 x 300 window, so the plot is read afresh.
    if (orientation == 1) Reopen(1, 0);
    const CKVRIntRect plot = Plot(0);
    const int x1 = plot.left + 10, y1 = plot.top + 5, x2 = plot.left + 120, y2 = plot.top + 60;
    // The band is looked for on the window's own surface. Pending painting is finished before the
    // first copy, or it would count as a change later.
    HBITMAP surface = KVRGetWindowSurface(chart.m_hWnd);
    ::UpdateWindow(chart.m_hWnd);
    std::vector<uint32_t> screen(400 * 300);
    ::GetBitmapBits(surface, LONG(screen.size() * 4), screen.data());
    Mouse(WM_LBUTTONDOWN, x1, y1, MK_LBUTTON);
    EXPECT_TRUE(chart.IsZoomDragActive());
    RECT clip, window;
    ::GetClipCursor(&clip);
    ::GetWindowRect(chart.m_hWnd, &window);
    EXPECT_EQ(clip.left, window.left);
    EXPECT_EQ(clip.bottom, window.bottom);
    Mouse(WM_MOUSEMOVE, x2, y2, MK_LBUTTON);
    std::vector<uint32_t> during(screen.size());
    ::GetBitmapBits(surface, LONG(during.size() * 4), during.data());
    EXPECT_NE(during, screen) << "the rubber band shows";
    Mouse(WM_LBUTTONUP, x2, y2);
    std::vector<uint32_t> after(screen.size());
    ::GetBitmapBits(surface, LONG(after.size() * 4), after.data());
    EXPECT_EQ(after, screen) << "orientation " << orientation << ": the band leaves no pixel behind";
    EXPECT_FALSE(chart.IsZoomDragActive());
    // The corners must equal the chart points given to Mouse. Window coordinates would pass for
    // the upright chart and fail for the turned one.
    const CKVRIntRect z = chart.GetZoomRect();
    EXPECT_EQ(z.left, x1);
    EXPECT_EQ(z.top, y1);
    EXPECT_EQ(z.right, x2);
    EXPECT_EQ(z.bottom, y2);
    ::GetClipCursor(&clip);
    // The right edge of the screen shows that the mouse is no longer confined to the window.
    EXPECT_EQ(clip.right, GetSystemMetrics(SM_CXSCREEN));
    KVRPumpMessages();
    EXPECT_EQ(host.Count(14), 1);
  }
}

TEST_F(ChartInput, ReleaseTheWindowDidNotSeeEndsTheDragAndSmallOnesDoNotZoom) {
  // One side of 10 pixels is enough for a zoom: 10 x 0 raises the event, 9 x 9 does not.
  struct Case {
    int dx, dy;
    int events;
  } cases[] = {{5, 5, 0}, {9, 9, 0}, {10, 0, 1}, {0, 40, 1}};
  const CKVRIntRect plot = Plot(0);
  for (const Case& c : cases) {
    host.got.clear();
    Mouse(WM_LBUTTONDOWN, plot.left + 20, plot.top + 10, MK_LBUTTON);
    // The button goes up without a WM_LBUTTONUP, as when it is released elsewhere. The next move
    // has to notice this and finish the drag at its own point.
    KVRSetKeyState(VK_LBUTTON, false);
    Mouse(WM_MOUSEMOVE, plot.left + 20 + c.dx, plot.top + 10 + c.dy);
    EXPECT_FALSE(chart.IsZoomDragActive());
    KVRPumpMessages();
    EXPECT_EQ(host.Count(14), c.events) << c.dx << "x" << c.dy;
    // Keeps the next press, at the same place, from counting as the second half of a double click.
    KVRAdvanceClock(1000);
  }
}

TEST_F(ChartInput, SplitterIsHitNearALowerEdgeAndDraggingKeepsTheMinimumHeight) {
  const CKVRIntRect top = chart.GetSubWindow(0)->GetFullRect().Normalized();
  const int x = (top.left + top.right) / 2;
  // The hit is the index of the sub-window above the splitter, within 3 pixels of its lower edge
  // on either side.
  for (int dy : {-3, 0, 3}) EXPECT_EQ(chart.HitTestSplitter(POINT{x, top.bottom + dy}), 0) << dy;
  for (int dy : {-4, 4}) EXPECT_EQ(chart.HitTestSplitter(POINT{x, top.bottom + dy}), -1) << dy;
  const CKVRIntRect last = chart.GetSubWindow(1)->GetFullRect().Normalized();
  EXPECT_EQ(chart.HitTestSplitter(POINT{x, last.bottom}), -1) << "no shown sub-window follows";

  const std::vector<uint32_t> clean = Pixels(chart);
  Mouse(WM_LBUTTONDOWN, x, top.bottom, MK_LBUTTON);
  EXPECT_EQ(chart.GetSplitterIndex(), 0);
  EXPECT_EQ(::GetCapture(), chart.m_hWnd);
  EXPECT_NE(Pixels(chart), clean) << "the splitter line is in the picture";
  // Two pixels below the top would leave almost no height, so the drag has to stop at
  // kMinSubWindowHeight.
  Mouse(WM_MOUSEMOVE, x, top.top + 2, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, x, top.top + 2);
  EXPECT_EQ(chart.GetSplitterIndex(), -1);
  EXPECT_EQ(::GetCapture(), nullptr);
  const CKVRSubWindow* a = chart.GetSubWindow(0);
  const CKVRSubWindow* b = chart.GetSubWindow(1);
  // The plot height without the legend, which the weight shares out. For h = 120 the upper weight
  // becomes 30 / 120 = 0.25 and the lower 1.75; scaled so that the smaller is 1, they are 1 and 7.
  // The scale matters, because RecalcLayout uses kMinSubWindowHeight times the weight when the
  // stack does not fit.
  const double h = double(top.bottom - top.top - a->GetLegendHeight());
  EXPECT_DOUBLE_EQ(a->GetRelativeHeight(), 1.0);
  // Weight 1 went to 30/h of itself; the one below took the rest of 2.
  EXPECT_NEAR(b->GetRelativeHeight(),
              (2.0 - CKVRCurveWnd::kMinSubWindowHeight / h) / (CKVRCurveWnd::kMinSubWindowHeight / h), 1e-9);
}

TEST_F(ChartInput, ResizingPastTheStackKeepsEveryWeightPositive) {
  const CKVRIntRect top = chart.GetSubWindow(0)->GetFullRect().Normalized();
  // Far below the stack, where the lower weight would come out negative without a limit.
  chart.ResizeSubWindow(0, POINT{top.left, top.bottom + 5000});
  EXPECT_GT(chart.GetSubWindow(1)->GetRelativeHeight(), 0.0);
  EXPECT_DOUBLE_EQ(chart.GetSubWindow(1)->GetRelativeHeight(), 1.0);
  EXPECT_GT(chart.GetSubWindow(0)->GetRelativeHeight(), 1.0);
  // Nothing below a hidden last sub-window: no weights to share, no change.
  chart.GetSubWindow(1)->m_shown = 0;
  // The flag set by hand lasts until the next layout, which sets it anew for every sub-window, so
  // none may run before the resize.
  const double before = chart.GetSubWindow(0)->GetRelativeHeight();
  chart.ResizeSubWindow(0, POINT{top.left, top.top + 40});
  EXPECT_EQ(chart.GetSubWindow(0)->GetRelativeHeight(), before);
}

TEST_F(ChartInput, KeysScrollThroughTheBarsOrReachTheListener) {
  chart.SetFocus();
  KVRSendKey(chart.m_hWnd, 'A', true);
  KVRSendKey(chart.m_hWnd, VK_PRIOR, true);
  KVRSendKey(chart.m_hWnd, VK_RIGHT, true);
  KVRPumpMessages();
  // Three keys were sent, and the two scrolling keys must not reach the listener. The assertion
  // also guards the access to got[0].
  ASSERT_EQ(host.Count(7), 1);
  EXPECT_EQ(host.got[0].second.first, WPARAM('A'));
  EXPECT_EQ(host.got[0].second.second, LPARAM(1) << 16) << "repeat 1 in the high word";
}

TEST_F(ChartInput, DoubleClickOnAnAxisOpensTheYAxisDialogModally) {
  // The count runs on across tests, so only the difference is compared.
  const int runs = KVRModalDialogRuns();
  const CKVRSubWindow* sub = chart.GetSubWindow(0);
  const CKVRIntRect plot = Plot(0);
  // Left of the plot, where the first Y axis stands.
  POINT onAxis{plot.left - 5, (plot.top + plot.bottom) / 2};
  ASSERT_NE(sub->HitTestYAxis(onAxis), nullptr);
  // The clock is not advanced between the rounds, so the second press makes a double click.
  for (int i = 0; i < 2; ++i) {
    Mouse(WM_LBUTTONDOWN, onAxis.x, onAxis.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, onAxis.x, onAxis.y);
  }
  EXPECT_EQ(KVRModalDialogRuns(), runs + 1) << "one run for the second press only";
  EXPECT_EQ(::GetFocus(), chart.m_hWnd);
  EXPECT_TRUE(::IsWindowEnabled(chart.m_hWnd)) << "the owner takes input again after the run";
}

TEST_F(ChartInput, LinkCurveOpensItsTextAfterTheDoubleClickTimeButNotOnADoubleClick) {
  CKVRPlot* curve = chart.GetSubWindow(1)->GetCurve(0);
  CKVRChannel* channel = curve->GetChannel();
  channel->IsText = true;
  for (int i = 0; i < 7; ++i)
    channel->SetTextValue(uint32_t(i), ("doc" + std::to_string(i) + ".pdf").c_str());
  MakeLinkBand();
  const CKVRIntRect plot = Plot(1);
  // A column whose value names a text (index 0 stands for none).
  POINT p{plot.left, plot.bottom - 5};
  // The search moves right until the curve has a value that rounds to at least 1. A value of 2.6
  // would give index 3 and the file doc3.pdf.
  double x = 0.0, v = 0.0;
  while (p.x < plot.right && !(curve->GetValueAtPixel(p.x, x, v) && std::lround(v) >= 1)) ++p.x;
  const std::string expected = "doc" + std::to_string(std::lround(v)) + ".pdf";
  KVRClearShellCalls();
  Mouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, p.x, p.y);
  // One millisecond short of the 500 after which a single click opens its text; until then a
  // second press could still make it a double click.
  KVRAdvanceClock(499);
  KVRPumpMessages();
  EXPECT_TRUE(KVRShellCalls().empty());
  KVRAdvanceClock(1);
  KVRPumpMessages();
  ASSERT_EQ(KVRShellCalls().size(), 1u);
  EXPECT_EQ(KVRShellCalls()[0].operation, "open");
  EXPECT_EQ(KVRShellCalls()[0].owner, nullptr);
  EXPECT_EQ(KVRShellCalls()[0].file, expected);
  EXPECT_FALSE(chart.IsZoomDragActive()) << "a click on a link starts no zoom";

  KVRClearShellCalls();
  // Separates the coming pair from the click above, so that its first press starts a new click.
  KVRAdvanceClock(1000);
  for (int i = 0; i < 2; ++i) {
    Mouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, p.x, p.y);
  }
  // Twice the delay, so a link opening still pending from either click would have happened by now.
  KVRAdvanceClock(1000);
  KVRPumpMessages();
  EXPECT_TRUE(KVRShellCalls().empty());
}

TEST_F(ChartInput, LegendEntriesToggleTheirCurvesExceptInBarAndGaugeModes) {
  Reopen(0, 1);
  const CKVRLegend* legend = chart.GetTopLegend();
  ASSERT_FALSE(legend->m_entryBoxes.empty());
  // A copy, because it is used again after the mode change, when the legend may have no entry
  // boxes.
  const CKVRIntRect box = legend->m_entryBoxes[0].Normalized();
  const POINT p{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
  CKVRPlot* curve = chart.GetCurve(0, true);
  ASSERT_EQ(chart.HitTestLegends(p), curve);
  // The curve starts visible with state 1; the first click gives 0 and the second 1 again. The
  // clock moves on before each so that they stay two single clicks.
  for (int expected : {0, 1}) {
    KVRAdvanceClock(1000);
    Mouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
    EXPECT_FALSE(chart.IsZoomDragActive()) << "a click on the legend starts no zoom";
    Mouse(WM_LBUTTONUP, p.x, p.y);
    EXPECT_EQ(curve->GetState(), expected);
  }
  chart.SetChartMode(2, 0, CKVRString());
  const CKVRIntRect bars =
      chart.GetTopLegend()->m_entryBoxes.empty() ? box : chart.GetTopLegend()->m_entryBoxes[0].Normalized();
  KVRAdvanceClock(1000);
  Mouse(WM_LBUTTONDOWN, (bars.left + bars.right) / 2, (bars.top + bars.bottom) / 2, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, (bars.left + bars.right) / 2, (bars.top + bars.bottom) / 2);
  EXPECT_EQ(chart.GetCurve(0, true)->GetState(), 1) << "bar mode leaves the legend alone";
  EXPECT_FALSE(chart.IsZoomDragActive());
  KVRPumpMessages();
  EXPECT_EQ(host.Count(14), 0) << "bar mode does not zoom either";
}

// The class cursor tells what a press would do: the hand of the chart's
// resources over a link band, the sizing arrows over a splitter.
TEST_F(ChartInput, TheClassCursorIsTheHandOverALinkAndSizesOverASplitter) {
  const CKVRIntRect band = MakeLinkBand();
  const CKVRIntRect top = chart.GetSubWindow(0)->GetFullRect().Normalized();
  // LoadCursor returns the same handle for a cursor already loaded, so handles can be compared.
  const HCURSOR hand = ::LoadCursor(chart.GetResourceHandle(), MAKEINTRESOURCE(977));
  ASSERT_NE(hand, nullptr);
  // The link band comes first and last, so the hand must also return after another cursor was set.
  const struct {
    POINT at;
    HCURSOR cursor;
  } cases[] = {{{band.left + 5, band.top + 5}, hand},
               {{(top.left + top.right) / 2, top.bottom}, ::LoadCursor(nullptr, IDC_SIZENS)},
               {{(top.left + top.right) / 2, (top.top + top.bottom) / 2}, ::LoadCursor(nullptr, IDC_ARROW)},
               {{band.left + 5, band.top + 5}, hand}};
  for (const auto& c : cases) {
    Mouse(WM_MOUSEMOVE, c.at.x, c.at.y);
    // Reads the cursor stored in the window class, not the one on the screen.
    EXPECT_EQ(::GetClassLongPtr(chart.m_hWnd, GCLP_HCURSOR), reinterpret_cast<uintptr_t>(c.cursor))
        << c.at.x << "," << c.at.y;
  }
}

// With two cursors a release of the left button ends a cursor drag and
// does nothing else: no legend entry toggles and no link click starts.
TEST_F(ChartInput, WithTwoCursorsAReleaseTogglesNoLegendEntryAndClicksNoLink) {
  Reopen(0, 1);
  const CKVRIntRect entry = chart.GetTopLegend()->m_entryBoxes.at(0).Normalized();
  const CKVRIntRect band = MakeLinkBand();
  chart.SetDoubleCursors(POINT{0, 100}, false);
  ASSERT_TRUE(chart.IsDoubleCursor());
  // Other timers may be running, so a pending link click would show as one more than this count.
  const int timers = KVRActiveTimerCount();
  for (const POINT p : {POINT{(entry.left + entry.right) / 2, (entry.top + entry.bottom) / 2},
                        POINT{band.left + 5, band.top + 5}}) {
    // Out of reach of both cursors, so the press drags neither and the release is tested on its
    // own.
    ASSERT_GT(std::abs(p.x - chart.GetCursorPoint(1).x), 10);
    ASSERT_GT(std::abs(p.x - chart.GetCursorPoint(2).x), 10);
    KVRAdvanceClock(1000);
    Mouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, p.x, p.y);
    EXPECT_EQ(chart.GetCurve(0, true)->GetState(), 1) << p.x << "," << p.y;
    EXPECT_EQ(KVRActiveTimerCount(), timers) << "no link click pending";
  }
  chart.CursorsOff();
}
