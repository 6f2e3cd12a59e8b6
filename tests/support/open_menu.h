// A context menu that stays open until the test releases it, for tests that
// act on a window while its menu's thread waits in TrackPopupMenu.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/menu.h"
#include "platform/ui_thread.h"
#include "platform/win_types.h"

namespace test {

// While it lives, the menu hook holds every menu's thread until Release, and
// the choice is the one given there.
class OpenMenu {
 public:
  OpenMenu() {
    SetTrackPopupMenuHook([this](HMENU, UINT, int, int, HWND) -> UINT {
      ++m_calls;
      std::unique_lock<std::mutex> lock(m_mutex);
      m_changed.wait(lock, [this] { return m_released; });
      return m_choice;
    });
  }
  ~OpenMenu() {
    Release(0);
    SetTrackPopupMenuHook(nullptr);
  }
  OpenMenu(const OpenMenu&) = delete;
  OpenMenu& operator=(const OpenMenu&) = delete;
  // Until the menu's thread tracks the menu (or has ended without one).
  bool WaitUntilOpen() const {
    while (m_calls.load() == 0 && RunningUiThreadCount() > 0) std::this_thread::yield();
    return m_calls.load() > 0;
  }
  void Release(UINT choice) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_released) m_choice = choice;
      m_released = true;
    }
    m_changed.notify_all();
  }
  int Calls() const { return m_calls.load(); }

 private:
  std::atomic<int> m_calls{0};
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_released = false;
  UINT m_choice = 0;
};

}  // namespace test
