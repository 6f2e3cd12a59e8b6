/*
 * Drives the platform's input, message loop and shell calls without a real screen and compares
 * what recording windows receive with the expected lists. The input tests register a window class
 * through ClassWith, create CWnd subclasses on it, and then send input directly or post messages
 * that KVRPumpMessages works through. Focus, cursor, clock, hooks and the recorded shell calls
 * outlive a single window, so tests that set a focus or a hook clear it before they end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/shell.h"
#include "platform/window.h"
#include "platform/wnd.h"

namespace {

class Clicks : public CWnd {
 public:
  std::vector<UINT> presses;
  std::vector<LPARAM> wheels;
  LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) presses.push_back(message);
    // Packs both parameters into one value, w in the low 32 bits and l above them, so that one
    // comparison covers keys, distance and point. This needs a 64-bit LPARAM.
    if (message == WM_MOUSEWHEEL) wheels.push_back(LPARAM(w) ^ (l << 32));
    return CWnd::WindowProc(message, w, l);
  }
};

// Returns the name so that the result can go straight to CreateEx. Several tests register the same
// name with the same style; the result of RegisterClass is not looked at, and a class that cannot
// be used shows up in the assertion on CreateEx.
const char* ClassWith(const char* name, UINT style) {
  WNDCLASS wc;
  wc.style = style;
  wc.lpfnWndProc = AfxWndProc;
  wc.lpszClassName = name;
  RegisterClass(&wc);
  return name;
}

}  // namespace

TEST(KVRInput, SecondPressWithinTimeAndBoxIsADoubleClickOnlyForDblClksClasses) {
  // Both limits are inclusive: a pause of 500 with a shift of 2 still pairs, while 501, or a shift
  // of 3, does not.
  struct Case {
    UINT style;
    DWORD pause;
    int dx;
    bool twice;
  } cases[] = {
      {CS_DBLCLKS, 0, 0, true},    {CS_DBLCLKS, 500, 2, true}, {CS_DBLCLKS, 501, 0, false},
      {CS_DBLCLKS, 100, 3, false}, {0, 0, 0, false},
  };
  const char* dbl = ClassWith("KVRInputDbl", CS_DBLCLKS);
  const char* plain = ClassWith("KVRInputPlain", 0);
  for (const Case& c : cases) {
    // A new window for each case starts with an empty record of presses.
    Clicks w;
    ASSERT_TRUE(w.CreateEx(0, c.style != 0 ? dbl : plain, "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    KVRSendMouse(w, WM_LBUTTONDOWN, 10, 10, MK_LBUTTON);
    EXPECT_TRUE(GetAsyncKeyState(VK_LBUTTON) & 0x8000);
    KVRSendMouse(w, WM_LBUTTONUP, 10, 10);
    EXPECT_FALSE(GetAsyncKeyState(VK_LBUTTON) & 0x8000);
    // The pause comes from moving the clock rather than sleeping, which lets the cases sit exactly
    // on the limit.
    KVRAdvanceClock(c.pause);
    KVRSendMouse(w, WM_LBUTTONDOWN, 10 + c.dx, 10, MK_LBUTTON);
    KVRSendMouse(w, WM_LBUTTONUP, 10 + c.dx, 10);
    // A third press starts a new pair instead of a second double click.
    KVRSendMouse(w, WM_LBUTTONDOWN, 10 + c.dx, 10, MK_LBUTTON);
    KVRSendMouse(w, WM_LBUTTONUP, 10 + c.dx, 10);
    const UINT second = c.twice ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
    // Otherwise the second press started the pair that the third completes.
    const UINT third = !c.twice && c.style != 0 ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
    // With pause 500 and dx 2 the list is down, double, down. With dx 3 it is down, down, double,
    // since the third press falls on the second's point with no pause. The plain class gives three
    // downs.
    EXPECT_EQ(w.presses, (std::vector<UINT>{WM_LBUTTONDOWN, second, third}))
        << "pause " << c.pause << " dx " << c.dx;
    w.DestroyWindow();
  }
}

TEST(KVRInput, WheelGoesToTheFocusWithTheScreenPoint) {
  const char* cls = ClassWith("KVRInputDbl", CS_DBLCLKS);
  Clicks a, b;
  ASSERT_TRUE(a.CreateEx(0, cls, "", WS_POPUP, 50, 60, 100, 100, nullptr, nullptr));
  ASSERT_TRUE(b.CreateEx(0, cls, "", WS_POPUP, 300, 300, 100, 100, nullptr, nullptr));
  b.SetFocus();
  // Aimed at a, with a point relative to it, while b has the focus: 5, 6 in a window placed at 50,
  // 60 is 55, 66 on the screen.
  KVRSendWheel(a, -WHEEL_DELTA, 5, 6, MK_SHIFT);
  EXPECT_TRUE(a.wheels.empty());
  ASSERT_EQ(b.wheels.size(), 1u);
  // The cast through SHORT and WORD keeps the negative distance within the high word, so its sign
  // does not spill into other bits.
  const LPARAM expected =
      LPARAM(MAKEWPARAM(MK_SHIFT, WORD(SHORT(-WHEEL_DELTA)))) ^ (MAKELPARAM(55, 66) << 32);
  EXPECT_EQ(b.wheels[0], expected);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 55);
  EXPECT_EQ(p.y, 66);
  // Leaves no focus on b, which ends with this test.
  SetFocus(nullptr);
}

TEST(KVRInput, PreTranslateHookKeepsMessagesFromTheWindow) {
  const char* cls = ClassWith("KVRInputDbl", CS_DBLCLKS);
  Clicks w;
  ASSERT_TRUE(w.CreateEx(0, cls, "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  std::vector<UINT> seen;
  // A true result keeps the message from the window, so the press is seen here but not recorded by
  // w, while the double click goes on to it.
  KVRSetPreTranslateHook([&](MSG* m) {
    seen.push_back(m->message);
    return m->message == WM_LBUTTONDOWN;
  });
  PostMessage(w, WM_LBUTTONDOWN, 0, 0);
  PostMessage(w, WM_LBUTTONDBLCLK, 0, 0);
  KVRPumpMessages();
  // The hook refers to the local vector and must be gone before the function returns.
  KVRSetPreTranslateHook(nullptr);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}));
  EXPECT_EQ(w.presses, (std::vector<UINT>{WM_LBUTTONDBLCLK}));
}

// A window that takes some keys before they are dispatched to it.
class KeyTaker : public CWnd {
 public:
  std::vector<WPARAM> takes, asked, received;
  BOOL PreTranslateMessage(MSG* m) override {
    if (m->message != WM_KEYDOWN) return FALSE;
    // Noted before the decision, so asked lists refused keys as well as taken ones.
    asked.push_back(m->wParam);
    return std::find(takes.begin(), takes.end(), m->wParam) != takes.end();
  }
  LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
    if (message == WM_KEYDOWN) received.push_back(w);
    return CWnd::WindowProc(message, w, l);
  }
};

// The message loop, and typed keys, ask the window and then each parent
// before the window gets the message; the first that takes it keeps it.
TEST(KVRInput, TheLoopAsksTheWindowAndItsParentsBeforeDispatch) {
  const char* cls = ClassWith("KVRInputKeys", 0);
  KeyTaker parent, child;
  parent.takes = {'P'};
  child.takes = {'C'};
  ASSERT_TRUE(parent.CreateEx(0, cls, "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  ASSERT_TRUE(child.CreateEx(0, cls, "", WS_CHILD, 0, 0, 50, 50, parent.m_hWnd, nullptr));
  // C stops at the child, so the parent is never asked; P passes the child and stops at the
  // parent; X is taken by neither and reaches the child's WindowProc.
  for (WPARAM k : {WPARAM('C'), WPARAM('P'), WPARAM('X')}) PostMessage(child.m_hWnd, WM_KEYDOWN, k, 1);
  KVRPumpMessages();
  SetFocus(child.m_hWnd);
  // The call names the parent, but the child has the focus and is therefore asked first.
  KVRSendKey(parent.m_hWnd, 'P', true);
  KVRSendKey(parent.m_hWnd, 'Y', true);
  SetFocus(nullptr);
  EXPECT_EQ(child.asked, (std::vector<WPARAM>{'C', 'P', 'X', 'P', 'Y'}));
  EXPECT_EQ(parent.asked, (std::vector<WPARAM>{'P', 'X', 'P', 'Y'}));
  EXPECT_EQ(child.received, (std::vector<WPARAM>{'X', 'Y'}));
  EXPECT_TRUE(parent.received.empty());
  KVRSendKey(parent.m_hWnd, 'P', false);
  KVRSendKey(parent.m_hWnd, 'Y', false);
}

TEST(KVRInput, ShellLaunchesNothingUnlessTheHostDoes) {
  KVRClearShellCalls();
  // Without a hook the call is only recorded, and it still reports success, which for ShellExecute
  // is a value above 32.
  EXPECT_GT(
      reinterpret_cast<uintptr_t>(ShellExecute(nullptr, "open", "rm -rf x", nullptr, nullptr, SW_SHOWNORMAL)),
      32u);
  ASSERT_EQ(KVRShellCalls().size(), 1u);
  EXPECT_EQ(KVRShellCalls()[0].operation, "open");
  EXPECT_EQ(KVRShellCalls()[0].file, "rm -rf x");
  EXPECT_EQ(KVRShellCalls()[0].show, SW_SHOWNORMAL);
  std::string launched;
  // The hook's result becomes that of ShellExecute; 2 lies in the failure range, so it cannot be
  // mistaken for the default answer.
  KVRSetShellHook([&](const KVRShellCall& c) {
    launched = c.file;
    return reinterpret_cast<HINSTANCE>(uintptr_t(2));
  });
  EXPECT_EQ(reinterpret_cast<uintptr_t>(ShellExecute(nullptr, "open", "doc.pdf", nullptr, nullptr, 1)), 2u);
  EXPECT_EQ(launched, "doc.pdf");
  KVRSetShellHook(nullptr);
  KVRClearShellCalls();
}
