#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chart/curve_window/chart_picture.h"
#include "chart/curve_window/curve_wnd.h"
#include "chart/curve_window/popup_menu.h"
#include "foundation/semaphore.h"
#include "platform/clipboard.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/sync.h"
#include "platform/ui_thread.h"
#include "platform/window.h"
#include "tests/support/chart_channels.h"
#include "tests/support/open_menu.h"

namespace {

using Menu = CKVRPopupMenuThread;

struct Channels : test::ChartChannels {
  explicit Channels(int count)
      : ChartChannels(count, 100, [](int k, int i) { return double((i * (k + 3)) % 13); }) {}
};

void Open(CKVRCurveWnd& chart, const Channels& channels) {
  ASSERT_TRUE(chart.Create("menu", 500, 400));
  chart.CreateBackBuffer();
  chart.EnableDrawing(false, false);
  chart.AddChannels(channels.List());
  CKVRCurveSettings s;
  s.LegendStyle = 0;
  chart.SetCurveSettings(s, false, false);
  chart.EnableDrawing(true, true);
}

// What the user saw of a tracked menu: every item with its text and state,
// sub-menus flattened after their title, and where it opened.
struct Seen {
  int calls = 0;
  std::vector<UINT> ids;  // in order, 0 for separators and sub-menus
  std::map<UINT, std::string> text;
  std::map<UINT, UINT> state;
  std::vector<std::string> subMenuTitles;
  POINT at{0, 0};
  int topCount = 0;
  bool activeWhileOpen = false;
};

void Read(HMENU menu, Seen& seen) {
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char buffer[200] = {};
    GetMenuString(menu, UINT(i), buffer, int(sizeof buffer), MF_BYPOSITION);
    if (HMENU sub = GetSubMenu(menu, i)) {
      seen.subMenuTitles.push_back(buffer);
      Read(sub, seen);
      continue;
    }
    const UINT id = GetMenuItemID(menu, i);
    seen.ids.push_back(id);
    if (id == 0) continue;
    seen.text[id] = buffer;
    seen.state[id] = GetMenuState(menu, id, MF_BYCOMMAND) & (MF_CHECKED | MF_GRAYED);
  }
}

class ChartMenu : public ::testing::Test {
 protected:
  void TearDown() override {
    SetTrackPopupMenuHook(nullptr);
    KVRClearDialogScripts();
  }
  // A right click at (x, y) whose menu the user answers with choice; waits
  // for the menu's thread while the chart's thread pumps.
  Seen RightClick(CKVRCurveWnd& chart, UINT choice, int x = 40, int y = 30) {
    Seen seen;
    SetTrackPopupMenuHook([&seen, &chart, choice](HMENU menu, UINT, int px, int py, HWND) -> UINT {
      ++seen.calls;
      seen.activeWhileOpen = chart.IsPopupActive();
      seen.at = POINT{px, py};
      seen.topCount = GetMenuItemCount(menu);
      Read(menu, seen);
      return choice;
    });
    KVRSendMouse(chart.m_hWnd, WM_RBUTTONUP, x, y);
    EXPECT_TRUE(WaitForUiThreads(10000, [] { KVRPumpMessages(); }));
    KVRPumpMessages();
    SetTrackPopupMenuHook(nullptr);
    return seen;
  }
};

// A window that records the commands it is sent.
struct CommandTarget : CWnd {
  CommandTarget() {
    static bool registered = false;
    if (!registered) {
      WNDCLASS wc;
      wc.lpfnWndProc = AfxWndProc;
      wc.lpszClassName = "KVRMenuCommandTarget";
      ::RegisterClass(&wc);
      registered = true;
    }
    CreateEx(0, "KVRMenuCommandTarget", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
  }
  LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
    if (message == WM_COMMAND) commands.emplace_back(w, l);
    if (message == WM_USER + 6) ++rightClicks;
    if (message == WM_USER + 5) ++rightPresses;
    return CWnd::WindowProc(message, w, l);
  }
  std::vector<std::pair<WPARAM, LPARAM>> commands;
  int rightClicks = 0;
  int rightPresses = 0;
};

using test::OpenMenu;

void WaitForTheMenu() {
  EXPECT_TRUE(WaitForUiThreads(10000, [] { KVRPumpMessages(); }));
  KVRPumpMessages();
}

// The normal menu in both languages: the texts, the sub-menus it keeps and
// where it opens (at the click on the screen, not offset by the frame).
TEST_F(ChartMenu, TheNormalMenuShowsItsTextsInTheChartsLanguageAtTheClick) {
  struct Case {
    const char* locale;
    const char* original;
    const char* view;
    const char* markers;
    const char* clipboard;
  };
  const Case cases[] = {
      {"de_DE",
       "Originalgr\xF6\xDF"
       "e",
       "Ansicht", "Marker", "In die Zwischenablage kopieren"},
      {"en_US", "Original size", "View", "Markers", "Copy to clipboard"},
  };
  const char* saved = std::getenv("LC_ALL");
  const std::string keep = saved != nullptr ? saved : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    setenv("LC_ALL", c.locale, 1);
    Channels ch(2);
    CKVRCurveWnd chart;
    Open(chart, ch);
    const Seen seen = RightClick(chart, 0, 40, 30);
    ASSERT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.text.at(Menu::kCmdZoomOriginal), c.original);
    EXPECT_EQ(seen.text.at(Menu::kCmdCopyToClipboard), c.clipboard);
    EXPECT_EQ(seen.subMenuTitles, (std::vector<std::string>{c.view, c.markers}));
    for (UINT gone : {49006u, 49007u, 49008u}) EXPECT_EQ(seen.text.count(gone), 0u) << gone;
    for (UINT kept : {49010u, 49011u, 49015u, 49042u, 49043u, 49044u, 49002u, 49004u, 49019u, 49059u})
      EXPECT_EQ(seen.text.count(kept), 1u) << kept;
    POINT expected{40, 30};
    ::ClientToScreen(chart.m_hWnd, &expected);
    EXPECT_EQ(seen.at.x, expected.x);
    EXPECT_EQ(seen.at.y, expected.y);
    EXPECT_TRUE(seen.activeWhileOpen);
    EXPECT_FALSE(chart.IsPopupActive());
  }
  if (saved != nullptr)
    setenv("LC_ALL", keep.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

// The cursor items are checked by the cursor mode, and choosing one acts on
// the chart's thread and leaves the mouse working.
TEST_F(ChartMenu, CursorItemsShowTheCursorModeAndChoosingOneSwitchesIt) {
  Channels ch(1);
  CKVRCurveWnd chart;
  Open(chart, ch);
  struct Case {
    int mode;
    UINT single, dual;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{1, MF_CHECKED, 0}, Case{2, 0, MF_CHECKED}}) {
    SCOPED_TRACE(c.mode);
    chart.CursorsOff();
    if (c.mode == 1) chart.SetSingleCursor(POINT{100, 100});
    if (c.mode == 2) chart.SetDoubleCursors(POINT{100, 100}, false);
    const Seen seen = RightClick(chart, 0);
    EXPECT_EQ(seen.state.at(Menu::kCmdSingleCursor) & MF_CHECKED, c.single);
    EXPECT_EQ(seen.state.at(Menu::kCmdDoubleCursor) & MF_CHECKED, c.dual);
    EXPECT_EQ(chart.GetCursorMode(), c.mode);  // a cancel changes nothing
  }
  chart.CursorsOff();
  RightClick(chart, Menu::kCmdSingleCursor);
  EXPECT_EQ(chart.GetCursorMode(), 1);
  EXPECT_FALSE(chart.IsPopupActive());
}

// A listener for the right click takes it: no menu, the event instead.
TEST_F(ChartMenu, AListenerForTheRightClickGetsItInsteadOfTheMenu) {
  Channels ch(1);
  CKVRCurveWnd chart;
  Open(chart, ch);
  CommandTarget listener;
  chart.AddListener(6, WM_USER + 6, listener.m_hWnd);
  const Seen seen = RightClick(chart, Menu::kCmdSingleCursor);
  EXPECT_EQ(seen.calls, 0);
  EXPECT_EQ(listener.rightClicks, 1);
  EXPECT_EQ(chart.GetCursorMode(), 0);
  EXPECT_FALSE(chart.IsPopupActive());
  listener.DestroyWindow();
}

// Bars and gauges get their own short menus without cursor or zoom states.
TEST_F(ChartMenu, BarAndGaugeModesShowTheirShortMenus) {
  struct Case {
    int mode;
    UINT other;
  };
  for (const Case& c : {Case{2, Menu::kCmdBarOptions}, Case{4, Menu::kCmdGaugeOptions}}) {
    SCOPED_TRACE(c.mode);
    Channels ch(2);
    CKVRCurveWnd chart;
    Open(chart, ch);
    chart.SetChartMode(c.mode, -1, CKVRString());
    ASSERT_EQ(chart.GetChartMode(), c.mode);
    const Seen seen = RightClick(chart, 0);
    EXPECT_EQ(seen.ids, (std::vector<UINT>{Menu::kCmdCopyToClipboard, c.other}));
    EXPECT_EQ(seen.text.at(c.other), "Settings...");
    EXPECT_EQ(seen.state.at(Menu::kCmdCopyToClipboard), 0u);
  }
}

// The zoom items follow the zoom: unzoomed, only an X window of mode 1 has
// an original size to go back to.
TEST_F(ChartMenu, ZoomItemsAreGrayedByTheZoomState) {
  Channels ch(1);
  CKVRCurveWnd chart;
  Open(chart, ch);
  ASSERT_NE(chart.GetXAxis()->GetUnzoomedWindowMode(), 1);
  Seen seen = RightClick(chart, 0);
  EXPECT_EQ(seen.state.at(Menu::kCmdZoomOriginal), UINT(MF_GRAYED));
  EXPECT_EQ(seen.state.at(Menu::kCmdZoomPrevious), UINT(MF_GRAYED));
  EXPECT_EQ(seen.state.at(Menu::kCmdZoomStoredWindow), UINT(MF_GRAYED));

  chart.ZoomX(10.0, 50.0);
  chart.ZoomX(20.0, 30.0);
  ASSERT_TRUE(chart.IsZoomed());
  seen = RightClick(chart, Menu::kCmdZoomPrevious);
  EXPECT_EQ(seen.state.at(Menu::kCmdZoomOriginal), 0u);
  EXPECT_EQ(seen.state.at(Menu::kCmdZoomPrevious), 0u);
  EXPECT_EQ(seen.state.at(Menu::kCmdZoomStoredWindow), UINT(MF_GRAYED));  // no stored window
  EXPECT_TRUE(chart.IsZoomed());                                          // one level back
  RightClick(chart, Menu::kCmdZoomOriginal);
  EXPECT_FALSE(chart.IsZoomed());

  // A stored window can be gone back to, zoomed or not.
  chart.GetXAxis()->StoreWindow(*chart.GetXAxis(), 0);
  seen = RightClick(chart, 0);
  EXPECT_EQ(seen.state.at(Menu::kCmdZoomStoredWindow), 0u);
  chart.ZoomX(20.0, 30.0);
  ASSERT_FALSE(chart.GetXAxis()->IsWindowZoomed());
  seen = RightClick(chart, 0);
  EXPECT_EQ(seen.state.at(Menu::kCmdZoomStoredWindow), 0u);
}

// An automatic window of 10 units over 100 samples is stored when the chart
// places it: after "original size" the stored-window item is offered, and
// choosing it goes back to the window.
TEST_F(ChartMenu, TheAutomaticWindowIsStoredAndCanBeGoneBackTo) {
  Channels ch(1);
  CKVRCurveSettings settings;
  settings.XAxis.AxisAuto = 2;
  settings.XAxis.RangeValue = 10.0;
  CKVRCurveWnd chart;
  CKVRPixelBuffer picture;
  ASSERT_TRUE(DrawChartPicture(chart, ch.List(), settings, 400, 300, picture));
  const CKVRXAxis* x = chart.GetXAxis();
  ASSERT_NE(x->GetStoredWindow(), nullptr);
  EXPECT_DOUBLE_EQ(x->GetMax() - x->GetMin(), 10.0);
  Seen seen = RightClick(chart, Menu::kCmdZoomOriginal);
  EXPECT_EQ(seen.state.at(Menu::kCmdZoomStoredWindow), UINT(MF_GRAYED));  // the window is what is shown
  x = chart.GetXAxis();
  EXPECT_GE(x->GetMax() - x->GetMin(), 99.0);
  seen = RightClick(chart, Menu::kCmdZoomStoredWindow);
  EXPECT_EQ(seen.state.at(Menu::kCmdZoomStoredWindow), 0u);
  x = chart.GetXAxis();
  EXPECT_DOUBLE_EQ(x->GetMin(), 0.0);
  EXPECT_DOUBLE_EQ(x->GetMax(), 10.0);
}

// A host's item is appended after a separator; its command (here one that
// no menu of the chart has) goes to the host's window with the chart's parameters, and from then on the mouse
// no longer drags the single cursor until the cursors are switched off.
TEST_F(ChartMenu, AUserItemIsForwardedAndSuspendsCursorTracking) {
  Channels ch(1);
  CKVRCurveWnd chart;
  Open(chart, ch);
  CommandTarget host;
  EXPECT_FALSE(chart.AddUserMenuItem("Never", 0, host.m_hWnd));  // a cancel sends 0
  ASSERT_TRUE(chart.AddUserMenuItem("Export", 49035, host.m_hWnd));
  chart.SetSingleCursor(POINT{100, 100});
  KVRSendMouse(chart.m_hWnd, WM_MOUSEMOVE, 150, 120);
  ASSERT_EQ(chart.GetCursorPoint(1).x, chart.WindowToChart(POINT{150, 120}).x);  // the cursor follows
  const Seen seen = RightClick(chart, 49035);
  ASSERT_GE(seen.ids.size(), 2u);
  EXPECT_EQ(seen.ids[seen.ids.size() - 2], 0u);
  EXPECT_EQ(seen.ids.back(), 49035u);
  EXPECT_EQ(seen.text.at(49035), "Export");
  ASSERT_EQ(host.commands.size(), 1u);
  EXPECT_EQ(host.commands[0].first, WPARAM(49035));
  EXPECT_EQ(host.commands[0].second, LPARAM(0));
  EXPECT_FALSE(chart.IsPopupActive());  // whatever the id, the mouse works again

  ::SendMessage(chart.m_hWnd, WM_COMMAND, MAKEWPARAM(49035, 1), LPARAM(77));  // same parameters on
  ASSERT_EQ(host.commands.size(), 2u);
  EXPECT_EQ(host.commands[1], (std::pair<WPARAM, LPARAM>(MAKEWPARAM(49035, 1), 77)));

  const POINT before = chart.GetCursorPoint(1);
  KVRSendMouse(chart.m_hWnd, WM_MOUSEMOVE, 200, 120);
  EXPECT_EQ(chart.GetCursorPoint(1).x, before.x);
  chart.CursorsOff();
  EXPECT_FALSE(chart.IsCursorTrackingSuspended());
  host.DestroyWindow();
}

// The view commands over every curve and sub-window, hidden ones included.
TEST_F(ChartMenu, ViewCommandsActOnEveryCurveAndSubWindow) {
  Channels ch(4);
  CKVRCurveWnd chart;
  Open(chart, ch);
  ASSERT_EQ(chart.GetCurveCount(), 4);
  const auto states = [&] {
    std::vector<int> s;
    for (int i = 0; i < 4; ++i) s.push_back(chart.GetCurve(i, true)->GetState());
    return s;
  };
  const auto set = [&](std::vector<int> s) {
    for (int i = 0; i < 4; ++i) chart.GetCurve(i, true)->SetState(s[size_t(i)], false);
  };
  struct Case {
    UINT command;
    std::vector<int> before, after;
  };
  const Case cases[] = {
      {Menu::kCmdShowAll, {0, 1, 3, 4}, {1, 1, 4, 4}},
      {Menu::kCmdHideAll, {0, 1, 3, 4}, {0, 0, 3, 3}},
  };
  for (const Case& c : cases) {
    set(c.before);
    ::SendMessage(chart.m_hWnd, WM_COMMAND, c.command, 0);
    EXPECT_EQ(states(), c.after) << c.command;
  }
  for (auto [command, mode] : {std::pair{Menu::kCmdMarkersText, 1}, std::pair{Menu::kCmdMarkersCompact, 2},
                               std::pair{Menu::kCmdMarkersOff, 0}}) {
    ::SendMessage(chart.m_hWnd, WM_COMMAND, command, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(chart.GetCurve(i, true)->m_markerMode, mode) << command;
  }
  for (int i = 0; i < chart.GetSubWindowCount(); ++i) chart.GetSubWindow(i)->SetRelativeHeight(1.0 + i);
  ::SendMessage(chart.m_hWnd, WM_COMMAND, Menu::kCmdEqualHeights, 0);
  for (int i = 0; i < chart.GetSubWindowCount(); ++i)
    EXPECT_EQ(chart.GetSubWindow(i)->GetRelativeHeight(), 1.0);
  EXPECT_TRUE(chart.IsDrawingEnabled());
}

// The clipboard and value-table commands open their dialogs; a confirmed
// size puts the picture on the clipboard, a cancel changes nothing.
TEST_F(ChartMenu, ClipboardAndTableCommandsOpenTheirDialogs) {
  Channels ch(1);
  CKVRCurveWnd chart;
  Open(chart, ch);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  ::SendMessage(chart.m_hWnd, WM_COMMAND, Menu::kCmdCopyToClipboard, 0);  // no script: cancelled
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_ENHMETAFILE));
  EXPECT_EQ(chart.GetClipWidthCm(), 15.0);

  KVRPushDialogScript([](HWND dialog, UINT) {
    KVRTypeDlgItemText(dialog, CKVRClipDialog::kWidthEdit, "10.0");
    KVRClickDlgItem(dialog, IDOK);
  });
  ::SendMessage(chart.m_hWnd, WM_COMMAND, Menu::kCmdCopyToClipboard, 0);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_ENHMETAFILE));
  EXPECT_EQ(chart.GetClipWidthCm(), 10.0);

  ::SendMessage(chart.m_hWnd, WM_COMMAND, Menu::kCmdCurveTable, 0);
  ASSERT_NE(chart.GetCurveTable(), nullptr);
  EXPECT_NE(chart.GetCurveTable()->m_hWnd, nullptr);
  chart.CloseCurveTable();
}

// A redraw request waits while a writer holds its mutex, draws what the
// writer wrote once it let go, and gives the mutex back.
TEST_F(ChartMenu, ARedrawRequestWaitsForTheWritersMutexAndDrawsWhatItWrote) {
  Channels ch(1);
  CKVRCurveWnd chart;
  Open(chart, ch);
  const auto picture = [&] {
    CKVRPixelBuffer p;
    chart.GetPicture(p);
    return std::vector<uint32_t>(p.GetPixels(), p.GetPixels() + size_t(p.GetWidth()) * size_t(p.GetHeight()));
  };
  const std::vector<uint32_t> before = picture();
  HANDLE mutex = nullptr;
  ASSERT_EQ(CreateMutexHandle(&mutex, false), 0);
  CKVRChannel* data = chart.GetChannelCopies().GetAt(0);
  std::atomic<bool> locked{false}, handled{false}, sawTheChartWait{false};
  std::thread writer([&] {
    WaitForHandle(&mutex, KVR_WAIT_INFINITE);
    locked = true;
    // Until the chart's thread waits for the mutex, or went on without it.
    while (platform::WaitingThreadCount(mutex) == 0 && !handled) std::this_thread::yield();
    sawTheChartWait = platform::WaitingThreadCount(mutex) > 0;
    for (uint32_t i = 0; i < 100; ++i) data->SetValue(i, i < 50 ? 0.0 : 12.0);
    ReleaseMutexHandle(&mutex);
  });
  while (!locked) std::this_thread::yield();
  ::PostMessage(chart.m_hWnd, CKVRCurveWnd::kRedrawRequest, WPARAM(&mutex), 0);
  KVRPumpMessages();
  handled = true;
  writer.join();
  EXPECT_TRUE(sawTheChartWait);
  EXPECT_TRUE(chart.IsDrawingEnabled());
  EXPECT_NE(picture(), before) << "the picture shows the written data";
  bool taken = false;
  std::thread other([&] {
    taken = WaitForHandle(&mutex, 0);
    if (taken) ReleaseMutexHandle(&mutex);
  });
  other.join();
  EXPECT_TRUE(taken) << "the chart gave the mutex back";
  CloseSyncHandle(&mutex);
}

// While a menu is open the mouse does only the default: no second menu, no
// right-press event, no Y-axis dialog, no legend toggle, no zoom drag and no
// cursor tracking. Once it closed, the clicks act again.
TEST_F(ChartMenu, WhileAMenuIsOpenTheMouseActsOnNothing) {
  Channels ch(2);
  CKVRCurveWnd chart;
  Open(chart, ch);
  CKVRCurveSettings s;
  s.LegendStyle = 1;
  chart.SetCurveSettings(s, false, false);
  CommandTarget host;
  chart.AddListener(5, WM_USER + 5, host.m_hWnd);
  chart.SetSingleCursor(POINT{100, 100});
  const CKVRIntRect plot = chart.GetSubWindow(0)->GetCurve(0)->GetVisibleRect().Normalized();
  const POINT onAxis{plot.left - 5, (plot.top + plot.bottom) / 2};
  ASSERT_NE(chart.GetSubWindow(0)->HitTestYAxis(onAxis), nullptr);
  ASSERT_FALSE(chart.GetTopLegend()->m_entryBoxes.empty());
  const CKVRIntRect entry = chart.GetTopLegend()->m_entryBoxes[0].Normalized();
  const POINT onEntry{(entry.left + entry.right) / 2, (entry.top + entry.bottom) / 2};
  const int dialogRuns = KVRModalDialogRuns();
  const auto mouse = [&](UINT message, POINT p, WPARAM keys = 0) {
    const POINT w = chart.ChartToWindow(p);
    KVRSendMouse(chart.m_hWnd, message, w.x, w.y, keys);
  };
  struct Case {
    const char* name;
    std::function<void()> act;
    std::function<bool()> acted;
  };
  const Case cases[] = {
      {"a second right click",
       [&] {
         mouse(WM_RBUTTONUP, POINT{60, 60});
       },
       [&] { return RunningUiThreadCount() > 1; }},
      {"a right press",
       [&] {
         mouse(WM_RBUTTONDOWN, POINT{60, 60});
       },
       [&] { return host.rightPresses > 0; }},
      {"a double click on an axis", [&] { mouse(WM_LBUTTONDBLCLK, onAxis); },
       [&] { return KVRModalDialogRuns() != dialogRuns; }},
      {"a mouse move",
       [&] {
         mouse(WM_MOUSEMOVE, POINT{plot.left + 40, plot.top + 20});
       },
       [&] { return chart.GetCursorPoint(1).x != 100; }},
      {"a click on a legend entry",
       [&] {
         mouse(WM_LBUTTONDOWN, onEntry, MK_LBUTTON);
         mouse(WM_LBUTTONUP, onEntry);
       },
       [&] { return chart.GetCurve(0, true)->GetState() != 1; }},
      {"a zoom drag",
       [&] {
         mouse(WM_LBUTTONDOWN, POINT{plot.left + 10, plot.top + 10}, MK_LBUTTON);
         mouse(WM_LBUTTONUP, POINT{plot.left + 80, plot.bottom - 10});
       },
       [&] { return chart.IsZoomed() || chart.IsZoomDragActive(); }},
  };
  OpenMenu menu;
  KVRSendMouse(chart.m_hWnd, WM_RBUTTONUP, 40, 30);
  ASSERT_TRUE(menu.WaitUntilOpen());
  ASSERT_TRUE(chart.IsPopupActive());
  for (const Case& c : cases) {
    c.act();
    EXPECT_FALSE(c.acted()) << c.name;
  }
  EXPECT_EQ(menu.Calls(), 1);
  menu.Release(0);
  WaitForTheMenu();
  EXPECT_FALSE(chart.IsPopupActive());
  for (const Case& c : cases) {
    if (std::string(c.name) == "a second right click") continue;  // its menu would wait for a release
    c.act();
    EXPECT_TRUE(c.acted()) << c.name << " once the menu closed";
    KVRClearDialogScripts();
  }
  chart.CursorsOff();
  host.DestroyWindow();
}

// The menu's thread keeps only the chart's window: a chart deleted while its
// menu is up, or before the thread even ran, is never touched by it, and
// the command is dropped.
TEST_F(ChartMenu, AChartDeletedUnderItsMenuIsNotTouchedByTheMenusThread) {
  static_assert(alignof(CKVRCurveWnd) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  for (const bool beforeTheThreadRan : {false, true}) {
    SCOPED_TRACE(beforeTheThreadRan ? "deleted before the thread ran" : "deleted while the menu is up");
    Channels ch(1);
    CommandTarget host;
    // The chart lives in storage of the test's own, so that what anyone
    // writes there after the chart is gone shows.
    auto storage = std::make_unique<std::byte[]>(sizeof(CKVRCurveWnd));
    auto* chart = new (storage.get()) CKVRCurveWnd;
    Open(*chart, ch);
    ASSERT_TRUE(chart->AddUserMenuItem("Export", 49035, host.m_hWnd));
    OpenMenu menu;
    if (beforeTheThreadRan) KVRHoldUiThreads(true);
    KVRSendMouse(chart->m_hWnd, WM_RBUTTONUP, 40, 30);
    if (!beforeTheThreadRan) {
      ASSERT_TRUE(menu.WaitUntilOpen());
    }
    const HWND window = chart->m_hWnd;
    chart->~CKVRCurveWnd();
    EXPECT_FALSE(IsWindow(window));
    std::memset(storage.get(), 0xA5, sizeof(CKVRCurveWnd));
    menu.Release(49035);
    KVRHoldUiThreads(false);
    WaitForTheMenu();
    EXPECT_EQ(menu.Calls(), beforeTheThreadRan ? 0 : 1);
    EXPECT_TRUE(host.commands.empty()) << "the command went with the chart";
    size_t touched = 0;
    for (size_t i = 0; i < sizeof(CKVRCurveWnd); ++i) touched += storage[i] != std::byte{0xA5};
    EXPECT_EQ(touched, 0u);
    host.DestroyWindow();
  }
}

// The menu shows the chart as it was at the click, however the chart's
// thread changes it while the menu's thread builds the menu.
TEST_F(ChartMenu, TheMenuShowsTheChartAsItWasAtTheClick) {
  Channels ch(1);
  CKVRCurveWnd chart;
  Open(chart, ch);
  CommandTarget host;
  ASSERT_NE(chart.GetXAxis()->GetUnzoomedWindowMode(), 1);
  Seen seen;
  SetTrackPopupMenuHook([&seen](HMENU menu, UINT, int, int, HWND) -> UINT {
    ++seen.calls;
    Read(menu, seen);
    return 0;
  });
  KVRHoldUiThreads(true);
  KVRSendMouse(chart.m_hWnd, WM_RBUTTONUP, 40, 30);
  chart.ZoomX(10.0, 50.0);
  ASSERT_TRUE(chart.AddUserMenuItem("Late", 49035, host.m_hWnd));
  chart.SetSingleCursor(POINT{100, 100});
  KVRHoldUiThreads(false);
  WaitForTheMenu();
  ASSERT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.text.count(49035), 0u);
  EXPECT_EQ(seen.state.at(Menu::kCmdZoomOriginal), UINT(MF_GRAYED)) << "not zoomed at the click";
  EXPECT_EQ(seen.state.at(Menu::kCmdZoomPrevious), UINT(MF_GRAYED));
  EXPECT_EQ(seen.state.at(Menu::kCmdSingleCursor), 0u);

  // Rounds in which the chart's thread zooms, adds items and zooms back
  // while the menu's thread builds its menu: it reads only its own copy.
  chart.CursorsOff();
  for (int round = 0; round < 20; ++round) {
    KVRSendMouse(chart.m_hWnd, WM_RBUTTONUP, 40, 30);
    chart.ZoomX(10.0 + round, 50.0);
    chart.AddUserMenuItem("Item", 50000 + round, host.m_hWnd);
    chart.ZoomBack(0);
    WaitForTheMenu();
  }
  EXPECT_EQ(seen.calls, 21);
  EXPECT_FALSE(chart.IsPopupActive());
  host.DestroyWindow();
}

// Clearing the chart while its menu is open keeps the mouse quiet until the
// menu closes; the command then acts on the cleared chart.
TEST_F(ChartMenu, RemoveAllWhileTheMenuIsOpen) {
  Channels ch(2);
  CKVRCurveWnd chart;
  Open(chart, ch);
  chart.ZoomX(10.0, 50.0);
  OpenMenu menu;
  KVRSendMouse(chart.m_hWnd, WM_RBUTTONUP, 40, 30);
  ASSERT_TRUE(menu.WaitUntilOpen());
  chart.RemoveAll(true);
  EXPECT_TRUE(chart.IsPopupActive()) << "the menu is still open";
  KVRSendMouse(chart.m_hWnd, WM_RBUTTONUP, 40, 30);
  EXPECT_EQ(RunningUiThreadCount(), 1) << "no second menu";
  menu.Release(Menu::kCmdZoomPrevious);
  WaitForTheMenu();
  EXPECT_FALSE(chart.IsPopupActive());
  EXPECT_FALSE(chart.IsZoomed());
  EXPECT_EQ(chart.GetCurveCount(), 0);
  EXPECT_EQ(menu.Calls(), 1);
}

}  // namespace
