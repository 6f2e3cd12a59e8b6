// What the window layer keeps for every window, class, thread queue and
// timer, and the delivery of messages, shared by its files; nothing
// outside platform/ includes it.
#pragma once

#include "platform/window.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace window_detail {

// ---- queues -----------------------------------------------------------------

struct ThreadQueue;

// One message on its way to another thread. The target queue and the sender share it, so it lives
// until both have let go of it.
struct SentItem {
  HWND window = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool done = false;
  bool notify = false;  // nobody waits for the result
  // The sender's queue, whose mutex and condition variable carry the answer back; null for a
  // notify item.
  std::shared_ptr<ThreadQueue> reply;
};

// Windows, timers and sent items hold this by shared pointer, so it can outlive its thread; alive
// then tells a sender that nobody will answer. The thread field takes the id of whichever thread
// constructs the queue, so a queue must be built on the thread it serves, as CurrentQueue does.
struct ThreadQueue {
  std::thread::id thread = std::this_thread::get_id();
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentItem>> sent;
  bool alive = true;
  bool quit = false;
  int quitCode = 0;
};

// Stores the result under the mutex of the sender's own queue, the one SendAcross holds while it
// tests done. Without that lock the sender could test done, miss the notification and sleep on.
inline void Complete(const std::shared_ptr<SentItem>& item, LRESULT result) {
  if (item->notify || !item->reply) return;
  {
    std::lock_guard<std::mutex> lock(item->reply->mutex);
    item->result = result;
    item->done = true;
  }
  item->reply->cv.notify_all();
}

// A thread's queue lives while the thread does; messages still waiting for an
// answer when it ends are answered with 0, so no sender waits for ever.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue = std::make_shared<ThreadQueue>();
  ~QueueHolder() {
    std::deque<std::shared_ptr<SentItem>> pending;
    {
      std::lock_guard<std::mutex> lock(queue->mutex);
      // Cleared under the same lock that SendAcross takes before it queues an item: a late item is
      // either refused there or already in pending here, never stranded.
      queue->alive = false;
      pending.swap(queue->sent);
      queue->posted.clear();
    }
    // Runs after this queue's lock is released, because Complete locks the sender's queue. Two
    // ending threads that answer each other thus never hold one queue lock while waiting for the
    // other.
    for (auto& item : pending) Complete(item, 0);
  }
};

inline const std::shared_ptr<ThreadQueue>& CurrentQueue() {
  // Built on a thread's first call and destroyed when that thread ends, which runs the clean-up in
  // QueueHolder.
  thread_local QueueHolder holder;
  return holder.queue;
}

// ---- classes and windows ------------------------------------------------------

struct ClassRec {
  std::string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::string menuName;
  bool menuIsId = false;
  ATOM atom = 0;
};

struct ScrollState {
  SCROLLINFO info;
  bool disabled = false;
};

// One slot of the window table. Records sit directly in a vector, which may move them when it
// grows, so a pointer to one is good only while the state's lock is held.
struct WindowRec {
  uint32_t generation = 1;
  bool alive = false;
  bool destroying = false;
  std::shared_ptr<ClassRec> cls;
  std::string title;
  DWORD style = 0;
  DWORD exStyle = 0;
  intptr_t id = 0;
  HWND parent = nullptr;  // children only
  HWND owner = nullptr;   // top-level windows only
  std::vector<HWND> children;
  RECT rect;  // parent's client coordinates for a child, screen coordinates otherwise
  KVRWindowObject* object = nullptr;
  std::shared_ptr<ThreadQueue> queue;
  bool everShown = false;
  bool hasUpdate = false;
  bool erase = false;
  // Meaningful only while hasUpdate is true; in client coordinates.
  RECT update;
  HBITMAP surface = nullptr;
  int surfaceWidth = 0;
  int surfaceHeight = 0;
  HDC ownDC = nullptr;
  // Contexts bound to the surface besides ownDC; each must be rebound when the surface is
  // replaced.
  std::vector<HDC> commonDCs;
  ScrollState bars[3];  // SB_HORZ, SB_VERT, SB_CTL
  LONG_PTR userData = 0;
};

struct Timer {
  HWND window = nullptr;
  UINT_PTR id = 0;
  UINT interval = 10;
  int64_t due = 0;
  TIMERPROC proc = nullptr;
  std::shared_ptr<ThreadQueue> queue;
};

// The tables and input state shared by all threads. The mutex is not recursive, so no message may
// be sent while it is held: Deliver takes it again. Functions here copy what they need, unlock,
// then send.
struct State {
  std::mutex mutex;
  std::vector<WindowRec> slots;
  std::vector<uint32_t> freeSlots;
  int live = 0;
  std::map<std::string, std::shared_ptr<ClassRec>> classes;  // by upper-case name
  ATOM nextAtom = 0xC000;
  std::vector<Timer> timers;
  UINT_PTR nextThreadTimer = 0x7FFF0000;
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  HWND tracking = nullptr;  // mouse-leave tracking
  HWND lastMouseWindow = nullptr;
  HCURSOR cursor = nullptr;
  POINT cursorPos;
  bool clipped = false;
  RECT clip;
  std::map<int, bool> keys;
  // The last left press, for turning a second one into a double click.
  HWND lastPressWindow = nullptr;
  POINT lastPressPos;
  DWORD lastPressTime = 0;
  KVRPreTranslateHook preTranslate;
  std::map<int, HCURSOR> standardCursors;
  std::map<int, HCURSOR> resourceCursors;
  std::vector<int> cursorResourceIds;
  uintptr_t nextCursor = 0x5000;
  std::map<UINT, std::string> strings;
  int messageBoxReply = IDOK;
  std::vector<KVRMessageBoxCall> messageBoxes;
  HBITMAP screenSurface = nullptr;
};

inline State& S() {
  static State* s = new State;  // outlives every static destructor that might still use windows
  return *s;
}

inline std::atomic<int64_t> g_clock{0};
inline std::atomic<int> g_failCreations{0};
// Kept per thread, so a window created on one thread cannot pick up an object meant for another
// thread's next window.
inline thread_local KVRWindowObject* t_attachNext = nullptr;

inline HINSTANCE ProgramModule() { return reinterpret_cast<HINSTANCE>(uintptr_t(0x400000)); }

inline constexpr uint32_t kSlotBits = 24;
inline constexpr uintptr_t kSlotMask = (uintptr_t(1) << kSlotBits) - 1;

// The low 24 bits hold the slot plus one, the bits above them the generation: slot 2 in generation
// 1 gives 0x1000003. The added one keeps the low part of a valid handle from being zero.
inline HWND MakeHandle(uint32_t slot, uint32_t generation) {
  return reinterpret_cast<HWND>((uintptr_t(generation) << kSlotBits) | uintptr_t(slot + 1));
}

// The record of a live window, or null; the caller holds the state's lock.
inline WindowRec* Find(HWND h) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if (v == 0) return nullptr;
  const uintptr_t slot = (v & kSlotMask);
  if (slot == 0) return nullptr;
  State& s = S();
  if (slot - 1 >= s.slots.size()) return nullptr;
  WindowRec& w = s.slots[slot - 1];
  // Rejects a handle kept from an earlier use of the slot: 0x1000003 no longer matches once slot 2
  // is in generation 2.
  if (!w.alive || w.generation != uint32_t(v >> kSlotBits)) return nullptr;
  return &w;
}

// Changes ASCII letters only, whatever the locale; a null name becomes an empty string.
inline std::string Upper(const char* name) {
  std::string s(name != nullptr ? name : "");
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

inline bool IsEmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

inline RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  // Rectangles that do not meet would give an inverted result, such as left 20 and right 10; it is
  // replaced by a default RECT.
  if (IsEmptyRect(r)) r = RECT{};
  return r;
}

// The bounding box, which also covers the space between the two. An empty rectangle is skipped so
// that its coordinates do not stretch the result.
inline RECT Union(const RECT& a, const RECT& b) {
  if (IsEmptyRect(a)) return b;
  if (IsEmptyRect(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// Frame insets of a window: left, top, right, bottom.
inline RECT Insets(DWORD style, DWORD exStyle) {
  int side = 0;
  // The first match wins. A captioned window without a thick frame takes the dialog branch, as
  // WS_CAPTION includes WS_DLGFRAME: side 3, top 3 + 23 = 26.
  if (style & WS_THICKFRAME)
    side = 8;
  else if ((style & WS_DLGFRAME) != 0)
    side = 3;
  else if (style & WS_BORDER)
    side = 1;
  if (exStyle & WS_EX_CLIENTEDGE) side += 2;
  // Compares the whole mask, because WS_CAPTION is made of several bits and a plain border sets
  // only one of them.
  const int caption = (style & WS_CAPTION) == WS_CAPTION ? 23 : 0;
  return RECT{side, side + caption, side, side};
}

inline constexpr int kScrollBarSize = 17;

// An exact comparison, so the class record must hold the name in this upper-case spelling.
inline bool IsScrollBarControl(const WindowRec& w) { return w.cls && w.cls->name == KVR_SCROLLBAR_CLASS; }

// Client size of a record; the caller holds the lock.
inline SIZE ClientSize(const WindowRec& w) {
  const RECT in = Insets(w.style, w.exStyle);
  // Worked in 64 bits so that extreme coordinates cannot overflow, and clamped below so that a
  // window smaller than its frame has size 0. A 300 by 200 window with thick frame, caption and
  // vertical bar gets 300 - 16 - 17 = 267 by 200 - 31 - 8 = 161.
  int64_t cx = int64_t(w.rect.right) - w.rect.left - in.left - in.right;
  int64_t cy = int64_t(w.rect.bottom) - w.rect.top - in.top - in.bottom;
  if (!IsScrollBarControl(w)) {
    if (w.style & WS_VSCROLL) cx -= kScrollBarSize;
    if (w.style & WS_HSCROLL) cy -= kScrollBarSize;
  }
  SIZE sz;
  sz.cx = LONG(std::clamp<int64_t>(cx, 0, INT32_MAX));
  sz.cy = LONG(std::clamp<int64_t>(cy, 0, INT32_MAX));
  return sz;
}

// Screen position of the client origin; the caller holds the lock.
inline POINT ClientOrigin(const WindowRec& w) {
  const RECT in = Insets(w.style, w.exStyle);
  POINT p{w.rect.left + in.left, w.rect.top + in.top};
  // Adds up the client origins of all parents. With a parent at 100, 100 and insets 8 and 31, a
  // frameless child at 10, 20 starts at 118, 151. Find takes no lock, so the recursion runs under
  // the caller's.
  if (w.parent != nullptr)
    if (const WindowRec* parent = Find(w.parent)) {
      const POINT o = ClientOrigin(*parent);
      p.x += o.x;
      p.y += o.y;
    }
  return p;
}

// True only when the walk reaches a window without a parent; a parent that is no longer alive
// makes the child count as hidden. Owners play no part.
inline bool VisibleLocked(const WindowRec* w) {
  while (w != nullptr) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (w->parent == nullptr) return true;
    w = Find(w->parent);
  }
  return false;
}

inline bool OnOwnThread(const WindowRec& w) {
  return w.queue && w.queue->thread == std::this_thread::get_id();
}

// ---- delivery -------------------------------------------------------------------

inline LRESULT Deliver(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  KVRWindowObject* object = nullptr;
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    WindowRec* w = Find(h);
    if (w == nullptr) return 0;
    object = w->object;
    proc = w->cls ? w->cls->proc : nullptr;
  }
  // Called without the lock, since the handler may use any window function. An attached object
  // takes precedence over the class procedure and decides itself whether to pass the message on.
  if (object != nullptr) return object->ReceiveMessage(h, message, wParam, lParam);
  if (proc != nullptr) return proc(h, message, wParam, lParam);
  return DefWindowProc(h, message, wParam, lParam);
}

inline void ProcessSent(const std::shared_ptr<SentItem>& item) {
  const LRESULT r = Deliver(item->window, item->message, item->wParam, item->lParam);
  Complete(item, r);
}

// Answers every message sent to the calling thread from elsewhere.
inline void AnswerSent() {
  const auto& q = CurrentQueue();
  for (;;) {
    std::shared_ptr<SentItem> item;
    {
      // Holds the lock only to take one item: the handler may itself send or pump and so come back
      // to this queue. Each round therefore looks at the front afresh.
      std::lock_guard<std::mutex> lock(q->mutex);
      if (q->sent.empty()) return;
      item = q->sent.front();
      q->sent.pop_front();
    }
    ProcessSent(item);
  }
}

// Sends to another thread's window and waits, answering what is sent to us.
inline LRESULT SendAcross(const std::shared_ptr<ThreadQueue>& target, HWND h, UINT message, WPARAM wParam,
                          LPARAM lParam, bool notify) {
  auto item = std::make_shared<SentItem>();
  item->window = h;
  item->message = message;
  item->wParam = wParam;
  item->lParam = lParam;
  item->notify = notify;
  const auto& me = CurrentQueue();
  if (!notify) item->reply = me;
  {
    std::lock_guard<std::mutex> lock(target->mutex);
    if (!target->alive) return 0;
    target->sent.push_back(item);
  }
  target->cv.notify_all();
  if (notify) return 1;
  // From here the lock on our own queue guards both its sent list and item->done.
  std::unique_lock<std::mutex> lock(me->mutex);
  while (!item->done) {
    // Without this, two threads sending to each other would both wait for ever. The lock is
    // dropped around the handler, and done is tested again afterwards.
    if (!me->sent.empty()) {
      auto incoming = me->sent.front();
      me->sent.pop_front();
      lock.unlock();
      ProcessSent(incoming);
      lock.lock();
      continue;
    }
    // Wakes for an answer, for a new sent message or for no reason at all; the loop tests both
    // conditions again.
    me->cv.wait(lock);
  }
  return item->result;
}

inline void SendSize(HWND h) {
  SIZE sz;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    WindowRec* w = Find(h);
    if (w == nullptr) return;
    sz = ClientSize(*w);
  }
  SendMessage(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(sz.cx, sz.cy));
}

// Reports the client origin relative to the parent for a child, unlike ClientOrigin, which goes on
// to screen coordinates.
inline void SendMove(HWND h) {
  POINT p;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    WindowRec* w = Find(h);
    if (w == nullptr) return;
    const RECT in = Insets(w->style, w->exStyle);
    p = POINT{w->rect.left + in.left, w->rect.top + in.top};
  }
  SendMessage(h, WM_MOVE, 0, MAKELPARAM(p.x, p.y));
}

// Gives the surface and every context on it the window's client size, after
// the client area changed; the caller holds the lock.
inline void ResizeSurfaceLocked(WindowRec& w) {
  // Nothing to resize yet; SurfaceLocked will use the client size of the moment when it creates
  // the surface.
  if (w.surface == nullptr) return;
  const SIZE sz = ClientSize(w);
  const int cx = std::max<int>(1, sz.cx), cy = std::max<int>(1, sz.cy);
  if (cx == w.surfaceWidth && cy == w.surfaceHeight) return;
  HBITMAP fresh = CreateBitmap(cx, cy, 1, 32, nullptr);
  // On failure the old surface, its recorded size and its contexts stay together unchanged.
  if (fresh == nullptr) return;
  // Every context moves to the new bitmap before the old one is deleted, so none is left drawing
  // on a deleted surface.
  if (w.ownDC != nullptr) RebindSurfaceDC(w.ownDC, fresh);
  for (HDC dc : w.commonDCs) RebindSurfaceDC(dc, fresh);
  DeleteObject(w.surface);
  w.surface = fresh;
  w.surfaceWidth = cx;
  w.surfaceHeight = cy;
}

inline void InvalidateLocked(WindowRec& w, const RECT* rect, bool erase) {
  if (!VisibleLocked(&w)) return;
  const SIZE sz = ClientSize(w);
  const RECT client{0, 0, sz.cx, sz.cy};
  RECT r = rect != nullptr ? Intersect(*rect, client) : client;
  if (IsEmptyRect(r)) return;
  w.update = w.hasUpdate ? Union(w.update, r) : r;
  w.hasUpdate = true;
  // Sticky: a later call without erase does not cancel an earlier request for it.
  if (erase) w.erase = true;
}

// Moves and sizes a window, then sends WM_MOVE and WM_SIZE for what changed.
inline BOOL PlaceWindow(HWND h, const RECT& rect, bool redraw) {
  bool moved = false, sized = false;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    WindowRec* w = Find(h);
    if (w == nullptr) return FALSE;
    const SIZE before = ClientSize(*w);
    moved = rect.left != w->rect.left || rect.top != w->rect.top;
    w->rect = rect;
    const SIZE after = ClientSize(*w);
    // Compares client sizes, not outer ones: a window that stays smaller than its frame has 0
    // before and after, and gets no WM_SIZE.
    sized = before.cx != after.cx || before.cy != after.cy;
    if (sized) {
      ResizeSurfaceLocked(*w);
      if (redraw) InvalidateLocked(*w, nullptr, true);
    }
  }
  // Sent after unlocking. If the WM_MOVE handler destroys the window, SendSize no longer finds it
  // and returns.
  if (moved) SendMove(h);
  if (sized) SendSize(h);
  return TRUE;
}

// Sets or clears style bits; WM_SIZE when the client area changed.
inline void ChangeStyle(HWND h, DWORD set, DWORD clear) {
  bool sized = false;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    WindowRec* w = Find(h);
    if (w == nullptr) return;
    const SIZE before = ClientSize(*w);
    // Clears before it sets, so a bit named in both ends up set.
    w->style = (w->style & ~clear) | set;
    const SIZE after = ClientSize(*w);
    sized = before.cx != after.cx || before.cy != after.cy;
    if (sized) {
      ResizeSurfaceLocked(*w);
      InvalidateLocked(*w, nullptr, true);
    }
  }
  if (sized) SendSize(h);
}

// Null for an unknown bar, or for SB_CTL on a window that is not a scroll-bar control. The pointer
// leads into the record and needs the lock as long as it is used.
inline ScrollState* BarOf(WindowRec& w, int bar) {
  if (bar == SB_CTL) return IsScrollBarControl(w) ? &w.bars[SB_CTL] : nullptr;
  if (bar == SB_HORZ || bar == SB_VERT) return &w.bars[bar];
  return nullptr;
}

inline void ClampScroll(SCROLLINFO& si) {
  if (si.nMax < si.nMin) si.nMax = si.nMin;
  const int64_t span = int64_t(si.nMax) - si.nMin + 1;
  if (int64_t(si.nPage) > span) si.nPage = UINT(span);
  // The highest position still shows a full last page: range 0 to 99 with page 10 gives 99 - 9 =
  // 90, so position 95 becomes 90. A page of 0 acts like 1 and allows 99.
  const int64_t top = int64_t(si.nMax) - std::max<int64_t>(int64_t(si.nPage) - 1, 0);
  si.nPos = int(std::clamp<int64_t>(si.nPos, si.nMin, std::max<int64_t>(top, si.nMin)));
  si.nTrackPos = int(std::clamp<int64_t>(si.nTrackPos, si.nMin, std::max<int64_t>(top, si.nMin)));
}

// With range 0 to 99 a page of 99 can scroll and one of 100 cannot. ClampScroll cuts larger pages
// to 100, which leaves this answer the same.
inline bool CanScroll(const SCROLLINFO& si) {
  return si.nMax > si.nMin && int64_t(si.nPage) <= int64_t(si.nMax) - si.nMin;
}

// Deletes the contexts before the bitmap they draw on. The fields are reset, so a second call does
// nothing and SurfaceLocked can start afresh.
inline void ReleaseSurfaceLocked(WindowRec& w) {
  for (HDC dc : w.commonDCs) DeleteDC(dc);
  w.commonDCs.clear();
  if (w.ownDC != nullptr) DeleteDC(w.ownDC);
  w.ownDC = nullptr;
  if (w.surface != nullptr) DeleteObject(w.surface);
  w.surface = nullptr;
  w.surfaceWidth = w.surfaceHeight = 0;
}

// Creates the surface on first use, at least 1 by 1 even for an empty client area. Returns null if
// the bitmap cannot be created; the next call tries again.
inline HBITMAP SurfaceLocked(WindowRec& w) {
  if (w.surface == nullptr) {
    const SIZE sz = ClientSize(w);
    w.surfaceWidth = std::max<int>(1, sz.cx);
    w.surfaceHeight = std::max<int>(1, sz.cy);
    w.surface = CreateBitmap(w.surfaceWidth, w.surfaceHeight, 1, 32, nullptr);
  }
  return w.surface;
}

// Makes a distinct handle value with no object behind it. The counter is not atomic and no lock is
// taken here, so the caller must hold the state's lock.
inline HCURSOR MakeCursor() {
  State& s = S();
  return reinterpret_cast<HCURSOR>(s.nextCursor += 4);
}

}  // namespace window_detail
