/*
 * Checks a Win32-style window layer against fixed expectations: handles, message order, timers,
 * painting, scroll bars, input, string and cursor resources, and locale lookup. The tests subclass
 * CWnd so that WindowProc records or answers messages, then compare the record with an expected
 * order, count or packed parameter. Posted messages, timers and sends from other threads need
 * KVRPumpMessages on the window's own thread, and timers also need KVRAdvanceClock. Window
 * classes, cursors, message box replies and environment variables outlive a single test, so tests
 * take baseline counts first and put back shared settings they change.
 */
#include "platform/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/wnd.h"

namespace {

// A window that writes down the messages it gets.
class Recorder : public CWnd {
 public:
  // One message as it arrived, with its parameters still packed.
  struct Entry {
    UINT message;
    WPARAM w;
    LPARAM l;
  };
  // Kept in arrival order. Tests clear it after setup so that later counts cover just the step
  // under test.
  std::vector<Entry> log;
  // Client rectangle as seen inside OnCreate, which shows whether sizes are already settled when
  // WM_CREATE runs.
  RECT clientAtCreate{};
  // Zero leaves the answer to CWnd::OnCreate; a nonzero value is returned instead, and -1 makes
  // creation fail.
  int createResult = 0;

  // Logs before handing on, so a message that the base class sends while handling this one is
  // recorded after it.
  LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
    log.push_back({message, w, l});
    return CWnd::WindowProc(message, w, l);
  }
  int OnCreate(CREATESTRUCT* cs) override {
    GetClientRect(&clientAtCreate);
    return createResult != 0 ? createResult : CWnd::OnCreate(cs);
  }
  int Count(UINT message) const {
    int n = 0;
    for (const Entry& e : log) n += e.message == message;
    return n;
  }
  // Filters the log down to the listed messages in arrival order, so a test can check relative
  // order without naming unrelated messages. List each message once, because a repeated one would
  // be added twice per entry.
  std::vector<UINT> Sequence(std::initializer_list<UINT> only) const {
    std::vector<UINT> out;
    for (const Entry& e : log)
      for (UINT m : only)
        if (e.message == m) out.push_back(m);
    return out;
  }
  // Searches from the newest entry back and returns null if the message never came. The pointer
  // refers into log, so it must be used before another message is logged or the log is cleared.
  const Entry* Last(UINT message) const {
    for (auto it = log.rbegin(); it != log.rend(); ++it)
      if (it->message == message) return &*it;
    return nullptr;
  }
};

// Registers the class on first use and afterwards just returns its name. The function-local static
// makes the registration run once; a second RegisterClass with the same name would be refused.
const char* TestClass() {
  static const char* name = [] {
    WNDCLASS wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = AfxWndProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = "KVRTestWindow";
    RegisterClass(&wc);
    return "KVRTestWindow";
  }();
  return name;
}

// Like TestClass, but CS_OWNDC gives each window one lasting device context instead of a fresh one
// per GetDC.
const char* OwnDCClass() {
  static const char* name = [] {
    WNDCLASS wc;
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = AfxWndProc;
    wc.lpszClassName = "KVRTestOwnDC";
    RegisterClass(&wc);
    return "KVRTestOwnDC";
  }();
  return name;
}

// Creates a top-level window at (10, 10), hidden unless the style says otherwise. The client edge
// takes 2 pixels on each side, so a 100 x 100 popup has a 96 x 96 client area starting at screen
// position (12, 12); the painting and mouse tests depend on these numbers.
BOOL MakeTop(CWnd& w, DWORD style = WS_OVERLAPPEDWINDOW, int width = 300, int height = 200) {
  return w.CreateEx(WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE, TestClass(), "test", style, 10, 10, width, height,
                    nullptr, nullptr);
}

}  // namespace

// Each coordinate travels in 16 bits, so reading it back must extend the sign: -5 is packed as
// 0xFFFB and has to return as -5, not 65531. The case with 32767 and -32768 covers both ends of
// the range.
TEST(KVRWindowTypes, PackedCoordinatesComeBackSigned) {
  struct Case {
    int x, y;
  } cases[] = {{0, 0}, {-1, -1}, {-5, 300}, {32767, -32768}, {640, 480}};
  for (const Case& c : cases) {
    const LPARAM l = MAKELPARAM(c.x, c.y);
    EXPECT_EQ(GET_X_LPARAM(l), c.x);
    EXPECT_EQ(GET_Y_LPARAM(l), c.y);
    const CPoint p(l);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
  }
  // LOWORD and HIWORD stay unsigned: MAKELPARAM(-1, 7) is 0x0007FFFF, so the low word reads 65535
  // where GET_X_LPARAM would give -1.
  EXPECT_EQ(LOWORD(MAKELPARAM(-1, 7)), 0xFFFFu);
  EXPECT_EQ(HIWORD(MAKELPARAM(-1, 7)), 7u);
  // The wheel delta sits in the high word and is signed: -120 is stored as 0xFF88.
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(MAKEWPARAM(0, -120)), -120);
}

TEST(KVRWindow, ClassRegistrationRefusesADuplicateAndKeepsTheClass) {
  WNDCLASS wc;
  wc.style = 0x1828;
  wc.lpfnWndProc = AfxWndProc;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = "KVRTestDuplicate";
  EXPECT_NE(RegisterClass(&wc), 0);
  // The style differs from the first registration so that the window made below can reveal which
  // of the two was kept.
  wc.style = 0;
  EXPECT_EQ(RegisterClass(&wc), 0);
  wc.lpszClassName = "kvrtestduplicate";  // class names ignore case
  EXPECT_EQ(RegisterClass(&wc), 0);
  const int before = KVRLiveWindowCount();
  Recorder w;
  ASSERT_TRUE(w.CreateEx(0, "KVRTestDuplicate", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr));
  EXPECT_EQ(GetClassLongPtr(w, GCL_STYLE), 0x1828u);  // the first registration stands
  HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
  // The cursor belongs to the class, and a mouse move over the window's client area applies it.
  SetClassLongPtr(w, GCLP_HCURSOR, reinterpret_cast<uintptr_t>(wait));
  KVRSendMouse(w, WM_MOUSEMOVE, 5, 5);
  EXPECT_EQ(GetCursor(), wait);
  // Class data outlives the window, so the arrow is put back before the window goes.
  SetClassLongPtr(w, GCLP_HCURSOR, reinterpret_cast<uintptr_t>(LoadCursor(nullptr, IDC_ARROW)));
  EXPECT_EQ(CreateWindowEx(0, "KVRNoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  w.DestroyWindow();
  EXPECT_EQ(KVRLiveWindowCount(), before);
  EXPECT_EQ(w.m_hWnd, nullptr);
}

TEST(KVRWindow, CreationSetsTheRectanglesBeforeCreateAndMinusOneFails) {
  const int before = KVRLiveWindowCount();
  Recorder w;
  ASSERT_TRUE(MakeTop(w, WS_OVERLAPPEDWINDOW, 300, 200));
  // A thick frame, a caption and a client edge take 20 x 43 pixels.
  EXPECT_EQ(w.clientAtCreate.right, 280);
  EXPECT_EQ(w.clientAtCreate.bottom, 157);
  // WM_SIZE and WM_MOVE arrive during creation even though the window is still hidden.
  EXPECT_EQ(w.Sequence({WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}),
            (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
  EXPECT_EQ(w.Last(WM_SIZE)->l, MAKELPARAM(280, 157));
  EXPECT_FALSE(w.IsWindowVisible());
  // The converter's resize to an exact client size.
  RECT wr, cr;
  w.GetWindowRect(&wr);
  w.GetClientRect(&cr);
  // Adds the frame, the difference between outer and client size, to the wanted client size: 640 +
  // (300 - 280) = 660 and 480 + (200 - 157) = 523. The client rectangle starts at 0, so its right
  // and bottom are its width and height.
  w.SetWindowPos(nullptr, 0, 0, 640 + (wr.right - wr.left - cr.right), 480 + (wr.bottom - wr.top - cr.bottom),
                 SWP_NOMOVE | SWP_NOZORDER);
  w.GetClientRect(&cr);
  EXPECT_EQ(cr.right, 640);
  EXPECT_EQ(cr.bottom, 480);
  EXPECT_EQ(w.Last(WM_SIZE)->l, MAKELPARAM(640, 480));
  w.DestroyWindow();

  Recorder refused;
  // Refusing in OnCreate must undo the half-made window: the call fails, the handle is cleared,
  // WM_NCDESTROY comes once and the live count returns to its start.
  refused.createResult = -1;
  EXPECT_FALSE(MakeTop(refused));
  EXPECT_EQ(refused.m_hWnd, nullptr);
  EXPECT_EQ(refused.Count(WM_NCDESTROY), 1);
  EXPECT_EQ(KVRLiveWindowCount(), before);
}

TEST(KVRWindow, DeadHandlesCarryAnOldGenerationAndReachNothing) {
  Recorder first;
  ASSERT_TRUE(MakeTop(first));
  // Copied first, because DestroyWindow resets m_hWnd to null.
  HWND dead = first.m_hWnd;
  first.DestroyWindow();
  const int live = KVRLiveWindowCount();
  Recorder second;
  ASSERT_TRUE(MakeTop(second));  // takes the freed slot
  EXPECT_NE(second.m_hWnd, dead);
  EXPECT_EQ(KVRLiveWindowCount(), live + 1);
  // From here on the log must stay empty: an entry would mean that a call through the dead handle
  // had reached the window now using the same slot.
  second.log.clear();
  EXPECT_FALSE(IsWindow(dead));
  EXPECT_EQ(SendMessage(dead, WM_USER + 1, 0, 0), 0);
  EXPECT_FALSE(PostMessage(dead, WM_USER + 1, 0, 0));
  EXPECT_FALSE(InvalidateRect(dead, nullptr, TRUE));
  EXPECT_FALSE(DestroyWindow(dead));
  EXPECT_EQ(GetDC(dead), nullptr);
  KVRPumpMessages();
  EXPECT_TRUE(second.log.empty());
  // Many windows made and destroyed one after another do not grow the table.
  for (int i = 0; i < 1000; ++i) {
    // Nothing destroys this window explicitly; it goes when r leaves scope. Otherwise the live
    // count below would be 1000 higher.
    Recorder r;
    ASSERT_TRUE(MakeTop(r));
  }
  EXPECT_EQ(KVRLiveWindowCount(), live + 1);
}

TEST(KVRWindow, DestructionTakesOwnedWindowsAndChildrenWithIt) {
  const int before = KVRLiveWindowCount();
  Recorder parent;
  ASSERT_TRUE(MakeTop(parent));
  // Allocated on the heap so that the objects outlive their windows and their logs can still be
  // read after the parent is destroyed.
  auto* child = new Recorder;
  auto* grandchild = new Recorder;
  auto* owned = new Recorder;
  ASSERT_TRUE(child->Create(TestClass(), "", WS_VISIBLE, CRect(0, 0, 50, 50), &parent, 7));
  ASSERT_TRUE(grandchild->Create(TestClass(), "", WS_VISIBLE, CRect(0, 0, 10, 10), child, 8));
  // The owner passed in is a child window, but ownership moves up to its top-level window, so
  // destroying the parent reaches this popup as well.
  ASSERT_TRUE(owned->CreateEx(0, TestClass(), "", WS_POPUP, 0, 0, 20, 20, child->m_hWnd, nullptr));
  EXPECT_EQ(GetParent(*owned), parent.m_hWnd);  // owned by the top-level window
  EXPECT_EQ(parent.GetDlgItem(7), child);
  EXPECT_TRUE(IsChild(parent, *grandchild));
  HWND c = *child, g = *grandchild, o = *owned;
  parent.DestroyWindow();
  EXPECT_FALSE(IsWindow(c));
  EXPECT_FALSE(IsWindow(g));
  EXPECT_FALSE(IsWindow(o));
  EXPECT_EQ(child->Count(WM_DESTROY), 1);
  EXPECT_EQ(grandchild->Count(WM_NCDESTROY), 1);
  EXPECT_EQ(owned->Count(WM_DESTROY), 1);
  EXPECT_EQ(KVRLiveWindowCount(), before);
  // Destroying a window leaves its C++ object alone, so the test still has to delete the three
  // objects.
  delete child;
  delete grandchild;
  delete owned;
}

TEST(KVRWindow, SentMessagesRunAtOncePostedOnesInOrderWhenPumped) {
  Recorder w;
  ASSERT_TRUE(MakeTop(w));
  w.log.clear();
  // Two posts wait in the queue while the two sends below run inside their calls. The log
  // therefore reads 3, 4 first and gains 1, 2 when pumped.
  PostMessage(w, WM_USER + 1, 1, 0);
  PostMessage(w, WM_USER + 2, 2, 0);
  SendMessage(w, WM_USER + 3, 3, 0);
  SendNotifyMessage(w, WM_USER + 4, 4, 0);  // same thread: at once
  EXPECT_EQ(w.Sequence({WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_USER + 4}),
            (std::vector<UINT>{WM_USER + 3, WM_USER + 4}));
  EXPECT_EQ(KVRPumpMessages(), 2);
  EXPECT_EQ(w.Sequence({WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_USER + 4}),
            (std::vector<UINT>{WM_USER + 3, WM_USER + 4, WM_USER + 1, WM_USER + 2}));
  EXPECT_EQ(KVRPumpMessages(), 0);
  // Posting to no window posts to the thread.
  ASSERT_TRUE(PostMessage(nullptr, WM_USER + 9, 0, 0));
  MSG m;
  // Takes the message out of the thread's queue; it carries no window handle, so no window
  // procedure would receive it.
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 9u);
  EXPECT_EQ(m.hwnd, nullptr);
}

namespace {
// Answers WM_USER + 5 with twice its WPARAM and notes which thread ran the handler, so a test can
// check both the result and where it was computed.
class Answerer : public CWnd {
 public:
  std::thread::id ranOn;
  HWND askBack = nullptr;
  LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
    if (message == WM_USER + 5) {
      ranOn = std::this_thread::get_id();
      return LRESULT(w * 2);
    }
    return CWnd::WindowProc(message, w, l);
  }
};
}  // namespace

TEST(KVRWindow, SendingAcrossThreadsWaitsForTheOwnersPump) {
  Answerer w;
  ASSERT_TRUE(MakeTop(w));
  // Starts at -1 to mean "no answer yet"; the real answer is 21 * 2 = 42, so the two cannot be
  // confused.
  std::atomic<LRESULT> result{-1};
  std::atomic<bool> notified{false};
  std::thread sender([&] {
    result = SendMessage(w, WM_USER + 5, 21, 0);
    notified = SendNotifyMessage(w, WM_USER + 6, 0, 0) != 0;
  });
  // The answer comes only from the owner's thread, when it pumps.
  while (result.load() == -1) KVRPumpMessages();
  // The owner no longer pumps here, so joining works only because SendNotifyMessage to another
  // thread returns without waiting for the message to be handled.
  sender.join();
  EXPECT_EQ(result.load(), 42);
  EXPECT_EQ(w.ranOn, std::this_thread::get_id());
  EXPECT_TRUE(notified.load());
  // Delivers the notification that may still be waiting before the second half starts.
  KVRPumpMessages();

  // A window on another thread: the sender goes on answering messages sent to
  // its own windows while it waits, so two threads sending to each other do
  // not lock up.
  Answerer mine;
  ASSERT_TRUE(MakeTop(mine));
  std::atomic<HWND> theirs{nullptr};
  std::atomic<bool> done{false};
  LRESULT backResult = 0;
  // The window belongs to the thread that creates it, so this thread creates it, pumps for it and
  // destroys it.
  std::thread owner([&] {
    class Forwarder : public CWnd {
     public:
      HWND back = nullptr;
      LRESULT* out = nullptr;
      LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
        if (message == WM_USER + 7) {
          *out = ::SendMessage(back, WM_USER + 5, 5, 0);  // back to the first thread
          return 1;
        }
        return CWnd::WindowProc(message, w, l);
      }
    } f;
    f.back = mine;
    f.out = &backResult;
    MakeTop(f);
    // Published only after creation, since the main thread takes a non-null handle as the sign
    // that it may send.
    theirs = f.m_hWnd;
    while (!done) {
      KVRPumpMessages();
      std::this_thread::yield();
    }
    f.DestroyWindow();
  });
  while (theirs.load() == nullptr) std::this_thread::yield();
  // The main thread waits for WM_USER + 7 while its handler sends WM_USER + 5 back to it.
  // Answering that nested message during the wait gives 5 * 2 = 10, and only then does the handler
  // return 1.
  EXPECT_EQ(SendMessage(theirs, WM_USER + 7, 0, 0), 1);
  // A plain variable is enough: the other thread writes it before its handler returns, and it is
  // read after SendMessage has received that return value.
  EXPECT_EQ(backResult, 10);
  EXPECT_EQ(mine.ranOn, std::this_thread::get_id());
  // Set after the exchange, because the other thread stops pumping once it sees the flag.
  done = true;
  owner.join();
}

// Time moves only through KVRAdvanceClock, so the exact millisecond can be tested: a 100 ms timer
// stays silent at 99 and fires at 100.
TEST(KVRWindow, TimersFollowTheVirtualClock) {
  Recorder w;
  ASSERT_TRUE(MakeTop(w));
  ASSERT_EQ(w.SetTimer(3, 100), 3u);
  KVRPumpMessages();
  // Drops the creation messages, which the pump above has already delivered.
  w.log.clear();
  KVRAdvanceClock(99);
  KVRPumpMessages();
  EXPECT_EQ(w.Count(WM_TIMER), 0);
  KVRAdvanceClock(1);
  KVRPumpMessages();
  EXPECT_EQ(w.Count(WM_TIMER), 1);
  EXPECT_EQ(w.Last(WM_TIMER)->w, 3u);
  KVRAdvanceClock(350);  // late timers fire once, not once per missed interval
  KVRPumpMessages();
  EXPECT_EQ(w.Count(WM_TIMER), 2);
  // The next interval counts from the late firing, not from the original schedule. The clock
  // stands at 450, so the timer is due at 550: silent at 549, while the old schedule would have
  // fired at 500.
  KVRAdvanceClock(99);
  KVRPumpMessages();
  EXPECT_EQ(w.Count(WM_TIMER), 2);
  KVRAdvanceClock(1);
  KVRPumpMessages();
  EXPECT_EQ(w.Count(WM_TIMER), 3);
  EXPECT_TRUE(w.KillTimer(3));
  // The second call fails because the timer is already gone.
  EXPECT_FALSE(w.KillTimer(3));
  KVRAdvanceClock(1000);
  KVRPumpMessages();
  EXPECT_EQ(w.Count(WM_TIMER), 3);
  // A destroyed window takes its timers with it.
  const int timers = KVRActiveTimerCount();
  w.SetTimer(4, 10);
  w.DestroyWindow();
  EXPECT_EQ(KVRActiveTimerCount(), timers);
  EXPECT_EQ(GetDoubleClickTime(), 500u);
}

// A child created hidden gets one WM_SIZE at creation and another at its first show. One created
// visible gets both during creation, so both cases stand at 2 after the first ShowWindow.
TEST(KVRWindow, SizeMessagesAtCreationShowAndResize) {
  Recorder parent;
  ASSERT_TRUE(MakeTop(parent));
  struct Case {
    DWORD style;
    int atCreation;
  } cases[] = {{0, 1}, {WS_VISIBLE, 2}};
  for (const Case& c : cases) {
    Recorder child;
    ASSERT_TRUE(child.Create(TestClass(), "", c.style, CRect(0, 0, 100, 80), &parent, 1));
    EXPECT_EQ(child.Count(WM_SIZE), c.atCreation);
    child.ShowWindow(SW_SHOW);
    EXPECT_EQ(child.Count(WM_SIZE), 2);
    child.ShowWindow(SW_HIDE);
    child.ShowWindow(SW_SHOW);
    EXPECT_EQ(child.Count(WM_SIZE), 2);  // only the first show sizes
    child.MoveWindow(5, 5, 100, 80);     // moved, same size
    EXPECT_EQ(child.Count(WM_SIZE), 2);
    // Three moves against two sizes: a change of position alone sends WM_MOVE without WM_SIZE.
    EXPECT_EQ(child.Count(WM_MOVE), 3);
    child.MoveWindow(5, 5, 120, 80);
    EXPECT_EQ(child.Count(WM_SIZE), 3);
    EXPECT_EQ(child.Last(WM_SIZE)->l, MAKELPARAM(120, 80));
  }
}

TEST(KVRWindow, WindowScrollBarsTakeClientSpaceWhenTheRangeScrolls) {
  Recorder parent;
  ASSERT_TRUE(MakeTop(parent));
  Recorder child;
  ASSERT_TRUE(child.Create(TestClass(), "", WS_VISIBLE, CRect(0, 0, 200, 100), &parent, 1));
  const int sizes = child.Count(WM_SIZE);
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE;
  si.nMin = 0;
  si.nMax = 99;
  si.nPage = 20;
  // The range 0 to 99 holds 100 units and a page shows 20, so a bar is needed. It takes 17 pixels,
  // and the client width drops from 200 to 183.
  child.SetScrollInfo(SB_VERT, &si);
  EXPECT_TRUE(child.GetStyle() & WS_VSCROLL);
  EXPECT_EQ(child.Count(WM_SIZE), sizes + 1);
  EXPECT_EQ(child.Last(WM_SIZE)->l, MAKELPARAM(200 - GetSystemMetrics(SM_CXVSCROLL), 100));
  child.SetScrollInfo(SB_VERT, &si);  // unchanged: no size message
  EXPECT_EQ(child.Count(WM_SIZE), sizes + 1);
  // The page now equals the whole range, 99 - 0 + 1 = 100.
  si.nPage = 100;  // everything fits: the bar goes
  child.SetScrollInfo(SB_VERT, &si);
  EXPECT_FALSE(child.GetStyle() & WS_VSCROLL);
  EXPECT_EQ(child.Last(WM_SIZE)->l, MAKELPARAM(200, 100));
  // The same values would normally hide the bar; SIF_DISABLENOSCROLL keeps it, and the client
  // height becomes 100 - 17 = 83.
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL;  // kept, disabled
  child.SetScrollInfo(SB_HORZ, &si);
  EXPECT_TRUE(child.GetStyle() & WS_HSCROLL);
  EXPECT_EQ(child.Last(WM_SIZE)->l, MAKELPARAM(200, 100 - GetSystemMetrics(SM_CYHSCROLL)));
  // The three size messages come from the vertical bar appearing, the vertical bar going and the
  // horizontal bar appearing.
  EXPECT_EQ(child.Count(WM_SIZE), sizes + 3);
  // The window's own bar notifies the window itself, without a control.
  KVRScrollAction(child, SB_VERT, SB_LINEDOWN);
  EXPECT_EQ(child.Last(WM_VSCROLL)->w, MAKEWPARAM(SB_LINEDOWN, 0));
  EXPECT_EQ(child.Last(WM_VSCROLL)->l, 0);
}

TEST(KVRWindow, ScrollBarControlKeepsItsStateAndNotifiesItsParent) {
  Recorder parent;
  ASSERT_TRUE(MakeTop(parent));
  CScrollBar bar;
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(0, 0, 16, 100), &parent, 1003));
  // The rows run on one bar, each starting from the state the last one left, and mask decides
  // which fields count. With range 0 to 1000 and page 100 the highest position is 1000 - 100 + 1 =
  // 901. In the last row page 50 is cut to the 11 units of 0 to 10, which leaves 0 as the only
  // position.
  struct Case {
    UINT mask;
    int min, max;
    UINT page;
    int pos;
    int wantPos;
    UINT wantPage;
  } cases[] = {
      {SIF_RANGE | SIF_PAGE | SIF_POS, 0, 1000, 100, 500, 500, 100},
      {SIF_POS, 0, 0, 0, 2000, 901, 100},  // the position stops one page before the end
      {SIF_POS, 0, 0, 0, -5, 0, 100},
      {SIF_RANGE | SIF_PAGE | SIF_POS, 0, 10, 50, 3, 0, 11},  // the page is at most the range
  };
  for (const Case& c : cases) {
    SCROLLINFO si;
    si.fMask = c.mask;
    si.nMin = c.min;
    si.nMax = c.max;
    si.nPage = c.page;
    si.nPos = c.pos;
    bar.SetScrollInfo(&si);
    SCROLLINFO out;
    ASSERT_TRUE(bar.GetScrollInfo(&out));
    EXPECT_EQ(out.nPos, c.wantPos);
    EXPECT_EQ(out.nPage, c.wantPage);
  }
  // Sets a wide range again, because the last table row left the bar with 0 to 10 and no room to
  // move.
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMax = 1000;
  si.nPage = 100;
  si.nPos = 10;
  bar.SetScrollInfo(&si);
  parent.log.clear();
  KVRScrollAction(bar, SB_CTL, SB_THUMBTRACK, 400);
  SCROLLINFO out;
  bar.GetScrollInfo(&out);
  EXPECT_EQ(out.nTrackPos, 400);
  EXPECT_EQ(out.nPos, 10);  // the position is the application's to set
  ASSERT_NE(parent.Last(WM_VSCROLL), nullptr);
  // The notification packs the scroll code in the low word and the thumb position in the high
  // word; LPARAM names the control, unlike a window's own bar, which sends 0.
  EXPECT_EQ(parent.Last(WM_VSCROLL)->w, MAKEWPARAM(SB_THUMBTRACK, 400));
  EXPECT_EQ(parent.Last(WM_VSCROLL)->l, reinterpret_cast<LPARAM>(bar.m_hWnd));
  EXPECT_FALSE(bar.GetStyle() & WS_VSCROLL);  // a control has no bars of its own
}

TEST(KVRWindow, OwnContextKeepsItsObjectsAcrossAResize) {
  // Taken before the windows exist and compared after both blocks have closed, so the windows and
  // their contexts are gone by then.
  const int objects = KVRLiveGdiObjectCount();
  {
    CWnd w;
    ASSERT_TRUE(w.CreateEx(0, OwnDCClass(), "", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr));
    HDC dc = GetDC(w);
    ASSERT_NE(dc, nullptr);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    SetTextColor(dc, RGB(1, 2, 3));
    // Releasing an own context does not reset it, so the pen and text color must still be there
    // after the resize.
    ReleaseDC(w, dc);
    w.MoveWindow(0, 0, 80, 60);
    HDC again = GetDC(w);
    EXPECT_EQ(again, dc);
    EXPECT_EQ(GetCurrentObject(again, OBJ_PEN), pen);
    EXPECT_EQ(GetTextColor(again), RGB(1, 2, 3));
    EXPECT_EQ(GetDeviceCaps(again, HORZRES), 80);
    // Draws on the last row of the enlarged window. LineTo leaves out its end point, so x = 79 is
    // the last pixel drawn. The old 40 x 30 area could not hold it, which shows that the surface
    // grew with the window.
    MoveToEx(again, 0, 59, nullptr);
    LineTo(again, 80, 59);
    EXPECT_EQ(GetPixel(again, 79, 59), RGB(255, 0, 0));
    // A pen must not be deleted while selected into a context, so the old one goes back first.
    SelectObject(again, oldPen);
    DeleteObject(pen);
    w.DestroyWindow();
  }
  {
    // Other windows get a fresh context each time.
    CWnd w;
    ASSERT_TRUE(w.CreateEx(0, TestClass(), "", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr));
    HDC a = GetDC(w);
    HDC b = GetDC(w);
    EXPECT_NE(a, b);
    SetPixel(a, 1, 1, RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(b, 1, 1), RGB(0, 0, 255));  // one surface
    ReleaseDC(w, a);
    ReleaseDC(w, b);
  }
  EXPECT_EQ(KVRLiveGdiObjectCount(), objects);
}

namespace {
// Records what each paint was asked to cover, on top of the message log.
class Painter : public Recorder {
 public:
  RECT painted{};
  BOOL erased = FALSE;
  void OnPaint() override {
    // The constructor begins the paint, which fills m_ps and clears the update region. Without it
    // the region would stay invalid and WM_PAINT would keep coming.
    CPaintDC dc(this);
    painted = dc.m_ps.rcPaint;
    erased = dc.m_ps.fErase;
  }
  // Returning TRUE reports the background as erased, so no erase is left pending for the paint.
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
};
}  // namespace

TEST(KVRWindow, UpdateRegionsGatherUntilPaintedAndHiddenWindowsStayUnpainted) {
  Painter w;
  ASSERT_TRUE(MakeTop(w, WS_POPUP, 100, 100));
  RECT r{10, 10, 20, 20};
  w.InvalidateRect(&r, FALSE);  // hidden: nothing to paint
  EXPECT_FALSE(w.GetUpdateRect(nullptr));
  w.ShowWindow(SW_SHOW);  // showing invalidates everything, with erasing
  KVRPumpMessages();
  EXPECT_EQ(w.Count(WM_PAINT), 1);
  EXPECT_EQ(w.Count(WM_ERASEBKGND), 1);
  EXPECT_EQ(CRect(w.painted), CRect(0, 0, 96, 96));  // inside the client edge
  RECT a{10, 10, 20, 20}, b{50, 5, 60, 30};
  w.InvalidateRect(&a, FALSE);
  w.InvalidateRect(&b, FALSE);
  RECT update;
  EXPECT_TRUE(w.GetUpdateRect(&update));
  // The two rectangles merge into their bounding box: left min(10, 50), top min(10, 5), right
  // max(20, 60), bottom max(20, 30).
  EXPECT_EQ(CRect(update), CRect(10, 5, 60, 30));
  w.UpdateWindow();  // paints at once, without the pump
  EXPECT_EQ(w.Count(WM_PAINT), 2);
  // Still 1, because both rectangles were invalidated without asking for erasing.
  EXPECT_EQ(w.Count(WM_ERASEBKGND), 1);
  EXPECT_EQ(CRect(w.painted), CRect(10, 5, 60, 30));
  EXPECT_FALSE(w.GetUpdateRect(nullptr));
  w.UpdateWindow();  // nothing invalid: nothing painted
  KVRPumpMessages();
  EXPECT_EQ(w.Count(WM_PAINT), 2);
  w.RedrawWindow(nullptr, nullptr, 0);  // no flags, no work
  EXPECT_EQ(w.Count(WM_PAINT), 2);
  // RDW_UPDATENOW paints inside the call, so the count rises without a pump.
  w.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(w.Count(WM_PAINT), 3);
}

TEST(KVRWindow, MouseInputReachesTheCaptureAndEndsLeaveTracking) {
  Recorder a, b;
  ASSERT_TRUE(MakeTop(a, WS_POPUP, 100, 100));
  ASSERT_TRUE(b.CreateEx(0, TestClass(), "", WS_POPUP, 300, 300, 50, 50, nullptr, nullptr));
  TRACKMOUSEEVENT t;
  t.dwFlags = TME_LEAVE;
  t.hwndTrack = a;
  ASSERT_TRUE(TrackMouseEvent(&t));
  // A negative coordinate must survive the packing into LPARAM.
  KVRSendMouse(a, WM_MOUSEMOVE, -3, 4);
  EXPECT_EQ(a.Last(WM_MOUSEMOVE)->l, MAKELPARAM(-3, 4));
  KVRSendMouse(b, WM_MOUSEMOVE, 1, 1);
  KVRPumpMessages();
  EXPECT_EQ(a.Count(WM_MOUSELEAVE), 1);
  a.SetCapture();
  // While a holds the capture, a press aimed at b goes to a, converted to a's client coordinates.
  // b has no edge, so its client area starts at 300, and 300 - 12 = 288.
  KVRSendMouse(b, WM_LBUTTONDOWN, 0, 0, MK_LBUTTON);
  EXPECT_EQ(b.Count(WM_LBUTTONDOWN), 0);
  // b's client origin lies 288 pixels right of and below a's.
  EXPECT_EQ(a.Last(WM_LBUTTONDOWN)->l, MAKELPARAM(288, 288));
  ReleaseCapture();
  KVRSendKey(a, VK_SHIFT, true);
  // The high bit of the key state tells whether the key is down.
  EXPECT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);
  KVRSendKey(a, VK_SHIFT, false);
  EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
}

TEST(KVRSystem, ValuesResourcesAndMessageBoxes) {
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 17);
  EXPECT_EQ(GetSystemMetrics(SM_CYHSCROLL), 17);
  HDC dc = GetDC(nullptr);
  EXPECT_EQ(GetNearestColor(dc, RGB(12, 34, 56)), RGB(12, 34, 56));
  ReleaseDC(nullptr, dc);

  const KVRStringResource strings[] = {{64001, "Hallo"}, {65001, "Hello"}};
  KVRRegisterStrings(strings, 2);
  // Room for three characters and the terminator: "Hallo" is cut to "Hal" and the return value
  // counts the characters copied.
  char buffer[4];
  EXPECT_EQ(LoadString(GetModuleHandle(nullptr), 64001, buffer, sizeof buffer), 3);
  EXPECT_STREQ(buffer, "Hal");
  // With no buffer and size 0 the call returns the full length.
  EXPECT_EQ(LoadString(nullptr, 65001, nullptr, 0), 5);
  // An unknown id returns 0 and also empties the buffer, which still held "Hal".
  EXPECT_EQ(LoadString(nullptr, 66001, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");

  KVRClearMessageBoxCalls();
  // No dialog waits for a user: the call is recorded and the preset reply returned, here IDOK even
  // though the box offers only Yes and No.
  EXPECT_EQ(MessageBox(nullptr, "text", "caption", MB_YESNO), IDOK);
  KVRSetMessageBoxReply(IDNO);
  EXPECT_EQ(MessageBox(nullptr, "second", nullptr, MB_YESNO), IDNO);
  // The reply stays in force until changed, so the default is put back for later tests.
  KVRSetMessageBoxReply(IDOK);
  const auto calls = KVRMessageBoxCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].text, "text");
  EXPECT_EQ(calls[0].caption, "caption");
  EXPECT_EQ(calls[1].type, MB_YESNO);
  EXPECT_EQ(LoadCursor(nullptr, IDC_ARROW), LoadCursor(nullptr, IDC_ARROW));
  EXPECT_NE(LoadCursor(nullptr, IDC_WAIT), LoadCursor(nullptr, IDC_ARROW));
  EXPECT_EQ(LoadCursor(GetModuleHandle(nullptr), MAKEINTRESOURCE(61234)), nullptr);
  // Until the id is registered, loading it gives null, as the line above shows; afterwards
  // repeated loads return the same handle.
  KVRRegisterCursorResource(61234);
  HCURSOR own = LoadCursor(GetModuleHandle(nullptr), MAKEINTRESOURCE(61234));
  EXPECT_NE(own, nullptr);
  EXPECT_EQ(LoadCursor(GetModuleHandle(nullptr), MAKEINTRESOURCE(61234)), own);
  // Makes a cursor other than the arrow current, so the last check can tell a true restore from a
  // fall back to the default.
  SetCursor(own);
  {
    CWaitCursor outer;
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_WAIT));
    CWnd w;
    // Wait cursors nest: ending the inner one leaves the outer one showing, and the end of outer's
    // scope brings back the cursor that was set before it.
    w.BeginWaitCursor();
    w.EndWaitCursor();
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_WAIT));
  }
  EXPECT_EQ(GetCursor(), own);
}

TEST(KVRSystem, UserLanguageFollowsTheLocaleVariables) {
  // Keeps whether the variable was set apart from its value, since unset and set-but-empty must be
  // restored differently. The value is copied because later setenv calls may invalidate what
  // getenv returned.
  struct Saved {
    std::string name;
    bool had;
    std::string value;
  };
  std::vector<Saved> saved;
  for (const char* n : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(n);
    saved.push_back({n, v != nullptr, v != nullptr ? v : ""});
  }
  // The first non-empty variable decides, in the order LC_ALL, LC_MESSAGES, LANG. An empty one is
  // passed over, but "C" counts as a choice and gives English. The Austrian and Swiss locales map
  // to the same German id, and French, like no setting at all, gives English.
  struct Case {
    const char* all;
    const char* messages;
    const char* lang;
    LANGID want;
  } cases[] = {
      {"de_DE.UTF-8", "en_US", "en_US", LANG_GERMAN_GERMANY},
      {"", "de_AT", "en_US", LANG_GERMAN_GERMANY},
      {"", "", "de_CH", LANG_GERMAN_GERMANY},
      {"C", "de_DE", "de_DE", LANG_ENGLISH_US},  // LC_ALL decides first
      {"", "", "", LANG_ENGLISH_US},
      {"", "fr_FR", "de_DE", LANG_ENGLISH_US},
  };
  for (const Case& c : cases) {
    setenv("LC_ALL", c.all, 1);
    setenv("LC_MESSAGES", c.messages, 1);
    setenv("LANG", c.lang, 1);
    // EXPECT rather than ASSERT: a failed ASSERT would return at once and skip the loop that
    // restores the environment.
    EXPECT_EQ(GetUserDefaultLangID(), c.want) << c.all << "|" << c.messages << "|" << c.lang;
  }
  for (const Saved& s : saved)
    if (s.had)
      setenv(s.name.c_str(), s.value.c_str(), 1);
    else
      unsetenv(s.name.c_str());
}
