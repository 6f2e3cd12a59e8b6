/*
 * Registers two real windows in a notification list and compares the order and content of what
 * they receive. Both write to one shared log, so the order between windows shows in a single
 * string.
 */
#include "chart/notify_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/window.h"
#include "platform/wnd.h"

namespace {

struct Listener : CWnd {
  Listener() {
    // A window class can be registered only once under its name, but every Listener runs this
    // constructor.
    static bool registered = false;
    if (!registered) {
      WNDCLASS wc;
      wc.lpfnWndProc = AfxWndProc;
      wc.lpszClassName = "KVRNotifyTestListener";
      ::RegisterClass(&wc);
      registered = true;
    }
    CreateEx(0, "KVRNotifyTestListener", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
  }
  LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
    // Messages below WM_USER arrive already during CreateEx, while log is still null, so they must
    // not be logged. WM_USER + 2 with wParam 7 at window b becomes "b:2/7;".
    if (message >= WM_USER)
      (*log) += name + ":" + std::to_string(message - WM_USER) + "/" + std::to_string(w) + ";";
    return CWnd::WindowProc(message, w, l);
  }
  std::string name;
  std::string* log = nullptr;
};

TEST(NotifyList, EntriesSendAndPostInListOrder) {
  std::string log;
  Listener a, b;
  a.name = "a", b.name = "b";
  a.log = b.log = &log;
  CKVRNotifyList list;
  list.AddListener(4, WM_USER + 1, a.m_hWnd);
  list.AddListener(4, WM_USER + 2, b.m_hWnd);
  list.AddListener(4, WM_USER + 3, a.m_hWnd);  // replaces a's entry, now at the end
  list.AddListener(5, WM_USER + 5, nullptr);
  ASSERT_EQ(list.Entries().size(), 2u);
  EXPECT_EQ(list.Entries()[1].message, WM_USER + 3);
  EXPECT_FALSE(list.HasListener(5)) << "a null window is never added";
  EXPECT_TRUE(list.HasListener(4));

  list.Send(4, 7, 0);
  EXPECT_EQ(log, "b:2/7;a:3/7;");
  log.clear();
  list.Post(4, 8, 0);
  EXPECT_EQ(log, "") << "posted messages arrive later";
  // The posted messages reach WindowProc only when the queue is pumped.
  KVRPumpMessages();
  EXPECT_EQ(log, "b:2/8;a:3/8;");

  list.RemoveListener(4, b.m_hWnd);
  log.clear();
  list.Send(4, 9, 0);
  EXPECT_EQ(log, "a:3/9;");
  list.Clear();
  EXPECT_FALSE(list.HasListener(4));
}

}  // namespace
