// Messages and the queue: sending, posting, getting and dispatching them across threads.
#include "platform/window.h"

#include "platform/window_detail.h"

using namespace window_detail;

// ---- messages ---------------------------------------------------------------------

LRESULT SendMessage(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> target;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    WindowRec* w = Find(h);
    if (w == nullptr) return 0;
    target = w->queue;
  }
  if (target->thread == std::this_thread::get_id()) return Deliver(h, message, wParam, lParam);
  return SendAcross(target, h, message, wParam, lParam, false);
}

BOOL SendNotifyMessage(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> target;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    WindowRec* w = Find(h);
    if (w == nullptr) return FALSE;
    target = w->queue;
  }
  if (target->thread == std::this_thread::get_id()) {
    Deliver(h, message, wParam, lParam);
    return TRUE;
  }
  return SendAcross(target, h, message, wParam, lParam, true) ? TRUE : FALSE;
}

BOOL PostMessage(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> target;
  if (h == nullptr) {
    target = CurrentQueue();
  } else {
    std::lock_guard<std::mutex> lock(S().mutex);
    WindowRec* w = Find(h);
    if (w == nullptr) return FALSE;
    target = w->queue;
  }
  {
    std::lock_guard<std::mutex> lock(target->mutex);
    if (!target->alive) return FALSE;
    MSG m;
    m.hwnd = h;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = DWORD(g_clock.load());
    target->posted.push_back(m);
  }
  target->cv.notify_all();
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  const auto& q = CurrentQueue();
  {
    std::lock_guard<std::mutex> lock(q->mutex);
    q->quit = true;
    q->quitCode = exitCode;
  }
  q->cv.notify_all();
}

namespace {

bool Matches(const MSG& m, HWND filter, UINT first, UINT last) {
  if (filter != nullptr && filter != reinterpret_cast<HWND>(intptr_t(-1)) && m.hwnd != filter) return false;
  if (filter == reinterpret_cast<HWND>(intptr_t(-1)) && m.hwnd != nullptr) return false;
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

}  // namespace

BOOL PeekMessage(MSG* msg, HWND filter, UINT first, UINT last, UINT remove) {
  AnswerSent();
  const auto& q = CurrentQueue();
  {
    std::lock_guard<std::mutex> lock(q->mutex);
    for (auto it = q->posted.begin(); it != q->posted.end(); ++it)
      if (Matches(*it, filter, first, last)) {
        if (msg != nullptr) *msg = *it;
        if (remove & PM_REMOVE) q->posted.erase(it);
        return TRUE;
      }
    if (q->quit && (first == 0 && last == 0)) {
      if (msg != nullptr) {
        *msg = MSG{};
        msg->message = WM_QUIT;
        msg->wParam = WPARAM(q->quitCode);
      }
      if (remove & PM_REMOVE) q->quit = false;
      return TRUE;
    }
  }
  const bool wantPaint = (first == 0 && last == 0) || (WM_PAINT >= first && WM_PAINT <= last);
  const bool wantTimer = (first == 0 && last == 0) || (WM_TIMER >= first && WM_TIMER <= last);
  State& s = S();
  if (wantPaint) {
    std::lock_guard<std::mutex> lock(s.mutex);
    for (size_t i = 0; i < s.slots.size(); ++i) {
      WindowRec& w = s.slots[i];
      if (!w.alive || !w.hasUpdate || w.queue != q) continue;
      HWND h = MakeHandle(uint32_t(i), w.generation);
      if (filter != nullptr && filter != h) continue;
      if (!VisibleLocked(&w)) continue;
      if (msg != nullptr) {
        *msg = MSG{};
        msg->hwnd = h;
        msg->message = WM_PAINT;
        msg->time = DWORD(g_clock.load());
      }
      return TRUE;
    }
  }
  if (wantTimer) {
    std::lock_guard<std::mutex> lock(s.mutex);
    const int64_t now = g_clock.load();
    for (Timer& t : s.timers) {
      if (t.queue != q || t.due > now) continue;
      if (filter != nullptr && filter != t.window) continue;
      if (msg != nullptr) {
        *msg = MSG{};
        msg->hwnd = t.window;
        msg->message = WM_TIMER;
        msg->wParam = t.id;
        msg->lParam = reinterpret_cast<LPARAM>(t.proc);
        msg->time = DWORD(now);
      }
      if (remove & PM_REMOVE) t.due = now + t.interval;
      return TRUE;
    }
  }
  return FALSE;
}

BOOL GetMessage(MSG* msg, HWND filter, UINT first, UINT last) {
  const auto& q = CurrentQueue();
  for (;;) {
    MSG m;
    if (PeekMessage(&m, filter, first, last, PM_REMOVE)) {
      if (msg != nullptr) *msg = m;
      return m.message == WM_QUIT ? FALSE : TRUE;
    }
    std::unique_lock<std::mutex> lock(q->mutex);
    if (!q->sent.empty() || !q->posted.empty() || q->quit) continue;
    // Paint and timers cannot arrive from elsewhere; wait for a message.
    q->cv.wait_for(lock, std::chrono::milliseconds(50));
  }
}

LRESULT DispatchMessage(const MSG* msg) {
  if (msg == nullptr) return 0;
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  if (msg->hwnd == nullptr) return 0;
  const LRESULT r = Deliver(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  if (msg->message == WM_PAINT) {
    // A handler that did not paint would otherwise be asked again for ever.
    std::lock_guard<std::mutex> lock(S().mutex);
    if (WindowRec* w = Find(msg->hwnd)) {
      w->hasUpdate = false;
      w->erase = false;
    }
  }
  return r;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT CallWindowProc(WNDPROC proc, HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc != nullptr ? proc(h, message, wParam, lParam) : DefWindowProc(h, message, wParam, lParam);
}

LRESULT DefWindowProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(h); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = nullptr;
      {
        std::lock_guard<std::mutex> lock(S().mutex);
        WindowRec* w = Find(h);
        if (w == nullptr || !w->cls) return 0;
        brush = w->cls->background;
      }
      if (brush == nullptr) return 0;
      RECT rc;
      GetClientRect(h, &rc);
      FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
      return 1;
    }
    case WM_SETCURSOR: {
      HCURSOR c = nullptr;
      {
        std::lock_guard<std::mutex> lock(S().mutex);
        WindowRec* w = Find(h);
        if (w == nullptr || !w->cls) return FALSE;
        c = w->cls->cursor;
      }
      if (LOWORD(uintptr_t(lParam)) == HTCLIENT && c != nullptr) {
        SetCursor(c);
        return TRUE;
      }
      return FALSE;
    }
    case WM_SETTEXT: {
      std::lock_guard<std::mutex> lock(S().mutex);
      WindowRec* w = Find(h);
      if (w == nullptr) return FALSE;
      const char* text = reinterpret_cast<const char*>(lParam);
      w->title = text != nullptr ? text : "";
      return TRUE;
    }
    case WM_GETTEXT: {
      std::lock_guard<std::mutex> lock(S().mutex);
      WindowRec* w = Find(h);
      char* buffer = reinterpret_cast<char*>(lParam);
      if (w == nullptr || buffer == nullptr || wParam == 0) return 0;
      const size_t n = std::min(w->title.size(), size_t(wParam) - 1);
      std::memcpy(buffer, w->title.data(), n);
      buffer[n] = 0;
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<std::mutex> lock(S().mutex);
      WindowRec* w = Find(h);
      return w != nullptr ? LRESULT(w->title.size()) : 0;
    }
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU: {
      // Unhandled, they climb to the parent.
      HWND parent = nullptr;
      {
        std::lock_guard<std::mutex> lock(S().mutex);
        WindowRec* w = Find(h);
        if (w != nullptr) parent = w->parent;
      }
      return parent != nullptr ? SendMessage(parent, message, wParam, lParam) : 0;
    }
    case WM_GETMINMAXINFO:
    case WM_GETDLGCODE:
    default: return 0;
  }
}

int KVRPumpMessages(int maxMessages) {
  int n = 0;
  MSG m;
  while (n < maxMessages && PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) {
    if (m.message == WM_QUIT) break;
    PeekMessage(&m, nullptr, 0, 0, PM_REMOVE);
    ++n;
    if (KVRPreTranslate(&m)) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  AnswerSent();
  return n;
}
