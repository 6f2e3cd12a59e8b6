// Timers and the virtual clock.
#include "platform/window.h"

#include "platform/window_detail.h"

using namespace window_detail;

// ---- timers -----------------------------------------------------------------------

UINT_PTR SetTimer(HWND h, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::shared_ptr<ThreadQueue> queue;
  if (h != nullptr) {
    WindowRec* w = Find(h);
    if (w == nullptr) return 0;
    queue = w->queue;
  } else {
    // A timer without a window ignores the caller's id: it takes the next number from the shared
    // counter and belongs to the calling thread's queue.
    queue = CurrentQueue();
    id = s.nextThreadTimer++;
  }
  // Intervals below 10 are raised, so an elapse of 0 gives 10.
  const UINT interval = std::clamp<UINT>(elapseMs, 10, 0x7FFFFFFF);
  // The same window and id re-arm the existing timer in place, counting its due time afresh from
  // the current clock.
  for (Timer& t : s.timers)
    if (t.window == h && t.id == id) {
      t.interval = interval;
      t.due = g_clock.load() + interval;
      t.proc = proc;
      return id == 0 ? 1 : id;
    }
  Timer t;
  t.window = h;
  t.id = id;
  t.interval = interval;
  t.due = g_clock.load() + interval;
  t.proc = proc;
  t.queue = queue;
  s.timers.push_back(t);
  // Zero means failure, so a timer stored under id 0 reports 1; KillTimer still needs 0 to match
  // it.
  return id == 0 ? 1 : id;
}

BOOL KillTimer(HWND h, UINT_PTR id) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  const size_t before = s.timers.size();
  std::erase_if(s.timers, [&](const Timer& t) { return t.window == h && t.id == id; });
  return s.timers.size() != before ? TRUE : FALSE;
}

DWORD GetTickCount() { return DWORD(g_clock.load()); }

void KVRAdvanceClock(DWORD ms) { g_clock += ms; }

int KVRActiveTimerCount() {
  std::lock_guard<std::mutex> lock(S().mutex);
  return int(S().timers.size());
}
