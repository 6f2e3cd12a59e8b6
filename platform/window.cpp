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

namespace {

// ---- queues -----------------------------------------------------------------

struct ThreadQueue;

struct SentItem {
  HWND window = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool done = false;
  bool notify = false;  // nobody waits for the result
  std::shared_ptr<ThreadQueue> reply;
};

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

void Complete(const std::shared_ptr<SentItem>& item, LRESULT result) {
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
      queue->alive = false;
      pending.swap(queue->sent);
      queue->posted.clear();
    }
    for (auto& item : pending) Complete(item, 0);
  }
};

const std::shared_ptr<ThreadQueue>& CurrentQueue() {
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
  RECT update;
  HBITMAP surface = nullptr;
  int surfaceWidth = 0;
  int surfaceHeight = 0;
  HDC ownDC = nullptr;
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

State& S() {
  static State* s = new State;  // outlives every static destructor that might still use windows
  return *s;
}

std::atomic<int64_t> g_clock{0};
std::atomic<int> g_failCreations{0};
thread_local KVRWindowObject* t_attachNext = nullptr;

HINSTANCE ProgramModule() { return reinterpret_cast<HINSTANCE>(uintptr_t(0x400000)); }

constexpr uint32_t kSlotBits = 24;
constexpr uintptr_t kSlotMask = (uintptr_t(1) << kSlotBits) - 1;

HWND MakeHandle(uint32_t slot, uint32_t generation) {
  return reinterpret_cast<HWND>((uintptr_t(generation) << kSlotBits) | uintptr_t(slot + 1));
}

// The record of a live window, or null; the caller holds the state's lock.
WindowRec* Find(HWND h) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if (v == 0) return nullptr;
  const uintptr_t slot = (v & kSlotMask);
  if (slot == 0) return nullptr;
  State& s = S();
  if (slot - 1 >= s.slots.size()) return nullptr;
  WindowRec& w = s.slots[slot - 1];
  if (!w.alive || w.generation != uint32_t(v >> kSlotBits)) return nullptr;
  return &w;
}

std::string Upper(const char* name) {
  std::string s(name != nullptr ? name : "");
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

bool IsEmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (IsEmptyRect(r)) r = RECT{};
  return r;
}

RECT Union(const RECT& a, const RECT& b) {
  if (IsEmptyRect(a)) return b;
  if (IsEmptyRect(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// Frame insets of a window: left, top, right, bottom.
RECT Insets(DWORD style, DWORD exStyle) {
  int side = 0;
  if (style & WS_THICKFRAME)
    side = 8;
  else if ((style & WS_DLGFRAME) != 0)
    side = 3;
  else if (style & WS_BORDER)
    side = 1;
  if (exStyle & WS_EX_CLIENTEDGE) side += 2;
  const int caption = (style & WS_CAPTION) == WS_CAPTION ? 23 : 0;
  return RECT{side, side + caption, side, side};
}

constexpr int kScrollBarSize = 17;

bool IsScrollBarControl(const WindowRec& w) { return w.cls && w.cls->name == KVR_SCROLLBAR_CLASS; }

// Client size of a record; the caller holds the lock.
SIZE ClientSize(const WindowRec& w) {
  const RECT in = Insets(w.style, w.exStyle);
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
POINT ClientOrigin(const WindowRec& w) {
  const RECT in = Insets(w.style, w.exStyle);
  POINT p{w.rect.left + in.left, w.rect.top + in.top};
  if (w.parent != nullptr)
    if (const WindowRec* parent = Find(w.parent)) {
      const POINT o = ClientOrigin(*parent);
      p.x += o.x;
      p.y += o.y;
    }
  return p;
}

bool VisibleLocked(const WindowRec* w) {
  while (w != nullptr) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (w->parent == nullptr) return true;
    w = Find(w->parent);
  }
  return false;
}

bool OnOwnThread(const WindowRec& w) { return w.queue && w.queue->thread == std::this_thread::get_id(); }

// ---- delivery -------------------------------------------------------------------

LRESULT Deliver(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  KVRWindowObject* object = nullptr;
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    WindowRec* w = Find(h);
    if (w == nullptr) return 0;
    object = w->object;
    proc = w->cls ? w->cls->proc : nullptr;
  }
  if (object != nullptr) return object->ReceiveMessage(h, message, wParam, lParam);
  if (proc != nullptr) return proc(h, message, wParam, lParam);
  return DefWindowProc(h, message, wParam, lParam);
}

void ProcessSent(const std::shared_ptr<SentItem>& item) {
  const LRESULT r = Deliver(item->window, item->message, item->wParam, item->lParam);
  Complete(item, r);
}

// Answers every message sent to the calling thread from elsewhere.
void AnswerSent() {
  const auto& q = CurrentQueue();
  for (;;) {
    std::shared_ptr<SentItem> item;
    {
      std::lock_guard<std::mutex> lock(q->mutex);
      if (q->sent.empty()) return;
      item = q->sent.front();
      q->sent.pop_front();
    }
    ProcessSent(item);
  }
}

// Sends to another thread's window and waits, answering what is sent to us.
LRESULT SendAcross(const std::shared_ptr<ThreadQueue>& target, HWND h, UINT message, WPARAM wParam,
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
  std::unique_lock<std::mutex> lock(me->mutex);
  while (!item->done) {
    if (!me->sent.empty()) {
      auto incoming = me->sent.front();
      me->sent.pop_front();
      lock.unlock();
      ProcessSent(incoming);
      lock.lock();
      continue;
    }
    me->cv.wait(lock);
  }
  return item->result;
}

void SendSize(HWND h) {
  SIZE sz;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    WindowRec* w = Find(h);
    if (w == nullptr) return;
    sz = ClientSize(*w);
  }
  SendMessage(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(sz.cx, sz.cy));
}

void SendMove(HWND h) {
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
void ResizeSurfaceLocked(WindowRec& w) {
  if (w.surface == nullptr) return;
  const SIZE sz = ClientSize(w);
  const int cx = std::max<int>(1, sz.cx), cy = std::max<int>(1, sz.cy);
  if (cx == w.surfaceWidth && cy == w.surfaceHeight) return;
  HBITMAP fresh = CreateBitmap(cx, cy, 1, 32, nullptr);
  if (fresh == nullptr) return;
  if (w.ownDC != nullptr) RebindSurfaceDC(w.ownDC, fresh);
  for (HDC dc : w.commonDCs) RebindSurfaceDC(dc, fresh);
  DeleteObject(w.surface);
  w.surface = fresh;
  w.surfaceWidth = cx;
  w.surfaceHeight = cy;
}

void InvalidateLocked(WindowRec& w, const RECT* rect, bool erase) {
  if (!VisibleLocked(&w)) return;
  const SIZE sz = ClientSize(w);
  const RECT client{0, 0, sz.cx, sz.cy};
  RECT r = rect != nullptr ? Intersect(*rect, client) : client;
  if (IsEmptyRect(r)) return;
  w.update = w.hasUpdate ? Union(w.update, r) : r;
  w.hasUpdate = true;
  if (erase) w.erase = true;
}

// Moves and sizes a window, then sends WM_MOVE and WM_SIZE for what changed.
BOOL PlaceWindow(HWND h, const RECT& rect, bool redraw) {
  bool moved = false, sized = false;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    WindowRec* w = Find(h);
    if (w == nullptr) return FALSE;
    const SIZE before = ClientSize(*w);
    moved = rect.left != w->rect.left || rect.top != w->rect.top;
    w->rect = rect;
    const SIZE after = ClientSize(*w);
    sized = before.cx != after.cx || before.cy != after.cy;
    if (sized) {
      ResizeSurfaceLocked(*w);
      if (redraw) InvalidateLocked(*w, nullptr, true);
    }
  }
  if (moved) SendMove(h);
  if (sized) SendSize(h);
  return TRUE;
}

// Sets or clears style bits; WM_SIZE when the client area changed.
void ChangeStyle(HWND h, DWORD set, DWORD clear) {
  bool sized = false;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    WindowRec* w = Find(h);
    if (w == nullptr) return;
    const SIZE before = ClientSize(*w);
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

ScrollState* BarOf(WindowRec& w, int bar) {
  if (bar == SB_CTL) return IsScrollBarControl(w) ? &w.bars[SB_CTL] : nullptr;
  if (bar == SB_HORZ || bar == SB_VERT) return &w.bars[bar];
  return nullptr;
}

void ClampScroll(SCROLLINFO& si) {
  if (si.nMax < si.nMin) si.nMax = si.nMin;
  const int64_t span = int64_t(si.nMax) - si.nMin + 1;
  if (int64_t(si.nPage) > span) si.nPage = UINT(span);
  const int64_t top = int64_t(si.nMax) - std::max<int64_t>(int64_t(si.nPage) - 1, 0);
  si.nPos = int(std::clamp<int64_t>(si.nPos, si.nMin, std::max<int64_t>(top, si.nMin)));
  si.nTrackPos = int(std::clamp<int64_t>(si.nTrackPos, si.nMin, std::max<int64_t>(top, si.nMin)));
}

bool CanScroll(const SCROLLINFO& si) {
  return si.nMax > si.nMin && int64_t(si.nPage) <= int64_t(si.nMax) - si.nMin;
}

void ReleaseSurfaceLocked(WindowRec& w) {
  for (HDC dc : w.commonDCs) DeleteDC(dc);
  w.commonDCs.clear();
  if (w.ownDC != nullptr) DeleteDC(w.ownDC);
  w.ownDC = nullptr;
  if (w.surface != nullptr) DeleteObject(w.surface);
  w.surface = nullptr;
  w.surfaceWidth = w.surfaceHeight = 0;
}

HBITMAP SurfaceLocked(WindowRec& w) {
  if (w.surface == nullptr) {
    const SIZE sz = ClientSize(w);
    w.surfaceWidth = std::max<int>(1, sz.cx);
    w.surfaceHeight = std::max<int>(1, sz.cy);
    w.surface = CreateBitmap(w.surfaceWidth, w.surfaceHeight, 1, 32, nullptr);
  }
  return w.surface;
}

HCURSOR MakeCursor() {
  State& s = S();
  return reinterpret_cast<HCURSOR>(s.nextCursor += 4);
}

}  // namespace

// ---- classes ------------------------------------------------------------------

ATOM RegisterClass(const WNDCLASS* wc) {
  if (wc == nullptr || wc->lpszClassName == nullptr || *wc->lpszClassName == 0) return 0;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  const std::string key = Upper(wc->lpszClassName);
  if (s.classes.count(key)) return 0;
  auto c = std::make_shared<ClassRec>();
  c->name = wc->lpszClassName;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  if (wc->lpszMenuName != nullptr) {
    c->menuIsId = IS_INTRESOURCE(wc->lpszMenuName);
    if (!c->menuIsId) c->menuName = wc->lpszMenuName;
  }
  c->atom = s.nextAtom++;
  s.classes[key] = c;
  return c->atom;
}

BOOL UnregisterClass(const char* className, HINSTANCE) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.classes.find(Upper(className));
  if (it == s.classes.end()) return FALSE;
  for (const WindowRec& w : s.slots)
    if (w.alive && w.cls == it->second) return FALSE;  // still in use
  s.classes.erase(it);
  return TRUE;
}

BOOL GetClassInfo(HINSTANCE, const char* className, WNDCLASS* out) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.classes.find(Upper(className));
  if (it == s.classes.end() || out == nullptr) return FALSE;
  const ClassRec& c = *it->second;
  *out = WNDCLASS{};
  out->style = c.style;
  out->lpfnWndProc = c.proc;
  out->hInstance = c.instance;
  out->hIcon = c.icon;
  out->hCursor = c.cursor;
  out->hbrBackground = c.background;
  out->lpszClassName = c.name.c_str();
  return TRUE;
}

uintptr_t GetClassLongPtr(HWND h, int index) {
  std::lock_guard<std::mutex> lock(S().mutex);
  WindowRec* w = Find(h);
  if (w == nullptr || !w->cls) return 0;
  if (index == GCL_STYLE) return w->cls->style;
  if (index == GCLP_HCURSOR) return reinterpret_cast<uintptr_t>(w->cls->cursor);
  return 0;
}

uintptr_t SetClassLongPtr(HWND h, int index, uintptr_t value) {
  std::lock_guard<std::mutex> lock(S().mutex);
  WindowRec* w = Find(h);
  if (w == nullptr || !w->cls) return 0;
  uintptr_t old = 0;
  if (index == GCL_STYLE) {
    old = w->cls->style;
    w->cls->style = UINT(value);
  } else if (index == GCLP_HCURSOR) {
    old = reinterpret_cast<uintptr_t>(w->cls->cursor);
    w->cls->cursor = reinterpret_cast<HCURSOR>(value);
  }
  return old;
}

int GetClassName(HWND h, char* buffer, int max) {
  std::lock_guard<std::mutex> lock(S().mutex);
  WindowRec* w = Find(h);
  if (w == nullptr || !w->cls || buffer == nullptr || max <= 0) return 0;
  const int n = std::min<int>(int(w->cls->name.size()), max - 1);
  std::memcpy(buffer, w->cls->name.data(), size_t(n));
  buffer[n] = 0;
  return n;
}

namespace {

LRESULT ScrollBarProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(h, message, wParam, lParam);
}

void EnsureBuiltinClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASS wc;
    wc.lpfnWndProc = ScrollBarProc;
    wc.lpszClassName = KVR_SCROLLBAR_CLASS;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    RegisterClass(&wc);
  });
}

}  // namespace

// ---- windows --------------------------------------------------------------------

void KVRAttachNextWindow(KVRWindowObject* object) { t_attachNext = object; }

void KVRFailWindowCreations(int count) { g_failCreations = std::max(count, 0); }

KVRWindowObject* KVRGetWindowObject(HWND h) {
  std::lock_guard<std::mutex> lock(S().mutex);
  WindowRec* w = Find(h);
  return w != nullptr ? w->object : nullptr;
}

WNDPROC KVRGetClassProc(HWND h) {
  std::lock_guard<std::mutex> lock(S().mutex);
  WindowRec* w = Find(h);
  return w != nullptr && w->cls ? w->cls->proc : nullptr;
}

HWND CreateWindowEx(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance, void* param) {
  EnsureBuiltinClasses();
  KVRWindowObject* object = t_attachNext;
  t_attachNext = nullptr;
  for (int n = g_failCreations.load(); n > 0;)
    if (g_failCreations.compare_exchange_weak(n, n - 1)) return nullptr;
  State& s = S();
  HWND h = nullptr;
  CREATESTRUCT cs;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    std::shared_ptr<ClassRec> cls;
    if (className != nullptr && IS_INTRESOURCE(className)) {
      for (auto& [key, c] : s.classes)
        if (c->atom == ATOM(reinterpret_cast<uintptr_t>(className))) cls = c;
    } else {
      auto it = s.classes.find(Upper(className));
      if (it != s.classes.end()) cls = it->second;
    }
    if (!cls) return nullptr;
    const bool child = (style & WS_CHILD) != 0;
    HWND owner = nullptr;
    if (child) {
      if (Find(parent) == nullptr) return nullptr;
    } else if (parent != nullptr) {
      // The owner of a top-level window is the top-level window of the given one.
      const WindowRec* p = Find(parent);
      if (p == nullptr) return nullptr;
      HWND top = parent;
      while (p != nullptr && p->parent != nullptr) {
        top = p->parent;
        p = Find(top);
      }
      owner = top;
    }
    if (x == CW_USEDEFAULT) {
      x = child ? 0 : 40;
      y = child ? 0 : 40;
    }
    if (width == CW_USEDEFAULT) {
      width = child ? 0 : 800;
      height = child ? 0 : 600;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);
    uint32_t slot;
    if (!s.freeSlots.empty()) {
      slot = s.freeSlots.back();
      s.freeSlots.pop_back();
    } else {
      if (s.slots.size() >= kSlotMask - 1) return nullptr;
      slot = uint32_t(s.slots.size());
      s.slots.emplace_back();
    }
    WindowRec& w = s.slots[slot];
    const uint32_t generation = w.generation;
    w = WindowRec{};
    w.generation = generation;
    w.alive = true;
    w.cls = cls;
    w.title = title != nullptr ? title : "";
    w.style = style & ~WS_VISIBLE;
    w.exStyle = exStyle;
    w.id = child ? reinterpret_cast<intptr_t>(menuOrId) : 0;
    w.parent = child ? parent : nullptr;
    w.owner = owner;
    w.rect = RECT{x, y, LONG(std::min<int64_t>(int64_t(x) + width, INT32_MAX)),
                  LONG(std::min<int64_t>(int64_t(y) + height, INT32_MAX))};
    w.object = object;
    w.queue = CurrentQueue();
    h = MakeHandle(slot, generation);
    if (child) Find(parent)->children.push_back(h);
    ++s.live;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menuOrId;
    cs.hwndParent = parent;
    cs.cx = width;
    cs.cy = height;
    cs.x = x;
    cs.y = y;
    cs.style = LONG(style);
    cs.lpszName = title;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
  }
  if (!SendMessage(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    DestroyWindow(h);
    return nullptr;
  }
  if (SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  if (!IsWindow(h)) return nullptr;  // destroyed by its own creation
  SendSize(h);
  SendMove(h);
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  return IsWindow(h) ? h : nullptr;
}

BOOL DestroyWindow(HWND h) {
  State& s = S();
  std::vector<HWND> owned, children;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    WindowRec* w = Find(h);
    if (w == nullptr || w->destroying || !OnOwnThread(*w)) return FALSE;
    w->destroying = true;
    w->style &= ~WS_VISIBLE;
    for (size_t i = 0; i < s.slots.size(); ++i)
      if (s.slots[i].alive && s.slots[i].owner == h)
        owned.push_back(MakeHandle(uint32_t(i), s.slots[i].generation));
  }
  for (HWND o : owned) DestroyWindow(o);
  SendMessage(h, WM_DESTROY, 0, 0);
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (WindowRec* w = Find(h)) children = w->children;
  }
  for (HWND c : children) DestroyWindow(c);
  SendMessage(h, WM_NCDESTROY, 0, 0);
  KVRWindowObject* object = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    WindowRec* w = Find(h);
    if (w == nullptr) return TRUE;
    object = w->object;
    if (w->parent != nullptr)
      if (WindowRec* p = Find(w->parent)) std::erase(p->children, h);
    for (HWND c : w->children)
      if (WindowRec* cw = Find(c)) cw->parent = nullptr;
    std::erase_if(s.timers, [h](const Timer& t) { return t.window == h; });
    if (s.focus == h) s.focus = nullptr;
    if (s.active == h) s.active = nullptr;
    if (s.capture == h) s.capture = nullptr;
    if (s.tracking == h) s.tracking = nullptr;
    if (s.lastMouseWindow == h) s.lastMouseWindow = nullptr;
    ReleaseSurfaceLocked(*w);
    const uint32_t slot = uint32_t((reinterpret_cast<uintptr_t>(h) & kSlotMask) - 1);
    const uint32_t next = w->generation + 1 == 0 ? 1 : w->generation + 1;
    *w = WindowRec{};
    w->generation = next;
    s.freeSlots.push_back(slot);
    --s.live;
  }
  if (object != nullptr) object->WindowGone(h);
  return TRUE;
}

BOOL IsWindow(HWND h) {
  std::lock_guard<std::mutex> lock(S().mutex);
  return Find(h) != nullptr ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND h) {
  std::lock_guard<std::mutex> lock(S().mutex);
  return VisibleLocked(Find(h)) ? TRUE : FALSE;
}

BOOL IsChild(HWND parent, HWND h) {
  std::lock_guard<std::mutex> lock(S().mutex);
  const WindowRec* w = Find(h);
  while (w != nullptr && w->parent != nullptr) {
    if (w->parent == parent) return TRUE;
    w = Find(w->parent);
  }
  return FALSE;
}

HWND GetParent(HWND h) {
  std::lock_guard<std::mutex> lock(S().mutex);
  const WindowRec* w = Find(h);
  if (w == nullptr) return nullptr;
  return w->parent != nullptr ? w->parent : w->owner;
}

HWND GetWindow(HWND h, UINT relation) {
  std::lock_guard<std::mutex> lock(S().mutex);
  const WindowRec* w = Find(h);
  if (w == nullptr) return nullptr;
  switch (relation) {
    case GW_OWNER: return w->owner;
    case GW_CHILD: return w->children.empty() ? nullptr : w->children.front();
    case GW_HWNDNEXT:
    case GW_HWNDFIRST: {
      const WindowRec* p = Find(w->parent);
      if (p == nullptr) return nullptr;
      if (relation == GW_HWNDFIRST) return p->children.front();
      auto it = std::find(p->children.begin(), p->children.end(), h);
      if (it == p->children.end() || ++it == p->children.end()) return nullptr;
      return *it;
    }
    default: return nullptr;
  }
}

HWND GetDlgItem(HWND parent, int id) {
  std::lock_guard<std::mutex> lock(S().mutex);
  const WindowRec* p = Find(parent);
  if (p == nullptr) return nullptr;
  for (HWND c : p->children)
    if (const WindowRec* w = Find(c); w != nullptr && w->id == id) return c;
  return nullptr;
}

int GetDlgCtrlID(HWND h) {
  std::lock_guard<std::mutex> lock(S().mutex);
  const WindowRec* w = Find(h);
  return w != nullptr ? int(w->id) : 0;
}

LONG_PTR GetWindowLongPtr(HWND h, int index) {
  std::lock_guard<std::mutex> lock(S().mutex);
  const WindowRec* w = Find(h);
  if (w == nullptr) return 0;
  switch (index) {
    case GWL_STYLE: return LONG_PTR(w->style);
    case GWL_EXSTYLE: return LONG_PTR(w->exStyle);
    case GWL_ID: return w->id;
    case GWLP_USERDATA: return w->userData;
    default: return 0;
  }
}

LONG_PTR SetWindowLongPtr(HWND h, int index, LONG_PTR value) {
  DWORD set = 0, clear = 0;
  LONG_PTR old = 0;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    WindowRec* w = Find(h);
    if (w == nullptr) return 0;
    switch (index) {
      case GWL_STYLE:
        old = LONG_PTR(w->style);
        // Visibility goes through ShowWindow; the scroll-bar bits resize.
        set = DWORD(value) & (WS_HSCROLL | WS_VSCROLL);
        clear = ~DWORD(value) & (WS_HSCROLL | WS_VSCROLL);
        w->style = (w->style & (WS_VISIBLE | WS_HSCROLL | WS_VSCROLL)) |
                   (DWORD(value) & ~(WS_VISIBLE | WS_HSCROLL | WS_VSCROLL));
        break;
      case GWL_EXSTYLE:
        old = LONG_PTR(w->exStyle);
        w->exStyle = DWORD(value);
        break;
      case GWL_ID:
        old = w->id;
        w->id = value;
        break;
      case GWLP_USERDATA:
        old = w->userData;
        w->userData = value;
        break;
      default: return 0;
    }
  }
  if (set != 0 || clear != 0) ChangeStyle(h, set, clear);
  return old;
}

BOOL SetWindowText(HWND h, const char* text) {
  return SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : "")) ? TRUE : FALSE;
}

int GetWindowText(HWND h, char* buffer, int max) {
  if (buffer == nullptr || max <= 0) return 0;
  return int(SendMessage(h, WM_GETTEXT, WPARAM(max), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND h) { return int(SendMessage(h, WM_GETTEXTLENGTH, 0, 0)); }

DWORD GetWindowThreadProcessId(HWND h, DWORD* processId) {
  std::lock_guard<std::mutex> lock(S().mutex);
  const WindowRec* w = Find(h);
  if (processId != nullptr) *processId = w != nullptr ? 1 : 0;
  if (w == nullptr) return 0;
  return DWORD(std::hash<std::thread::id>()(w->queue->thread) | 1);
}

BOOL ShowWindow(HWND h, int command) {
  bool wasVisible = false, firstShow = false, changed = false;
  const bool show = command != SW_HIDE;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    WindowRec* w = Find(h);
    if (w == nullptr) return FALSE;
    wasVisible = (w->style & WS_VISIBLE) != 0;
    changed = wasVisible != show;
  }
  if (!changed) return wasVisible ? TRUE : FALSE;
  SendMessage(h, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    WindowRec* w = Find(h);
    if (w == nullptr) return wasVisible ? TRUE : FALSE;
    if (show) {
      w->style |= WS_VISIBLE;
      firstShow = !w->everShown;
      w->everShown = true;
      InvalidateLocked(*w, nullptr, true);
    } else {
      w->style &= ~WS_VISIBLE;
      w->hasUpdate = false;
      w->erase = false;
    }
  }
  if (firstShow) {
    SendSize(h);
    SendMove(h);
  }
  return wasVisible ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND h, HWND, int x, int y, int width, int height, UINT flags) {
  RECT r;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    WindowRec* w = Find(h);
    if (w == nullptr) return FALSE;
    r = w->rect;
  }
  if (!(flags & SWP_NOMOVE)) {
    const int64_t cx = int64_t(r.right) - r.left, cy = int64_t(r.bottom) - r.top;
    r.left = x;
    r.top = y;
    r.right = LONG(std::min<int64_t>(int64_t(x) + cx, INT32_MAX));
    r.bottom = LONG(std::min<int64_t>(int64_t(y) + cy, INT32_MAX));
  }
  if (!(flags & SWP_NOSIZE)) {
    r.right = LONG(std::min<int64_t>(int64_t(r.left) + std::max(width, 0), INT32_MAX));
    r.bottom = LONG(std::min<int64_t>(int64_t(r.top) + std::max(height, 0), INT32_MAX));
  }
  PlaceWindow(h, r, !(flags & SWP_NOREDRAW));
  if (flags & SWP_SHOWWINDOW) ShowWindow(h, SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) ShowWindow(h, SW_HIDE);
  return IsWindow(h);
}

BOOL MoveWindow(HWND h, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(h, nullptr, x, y, width, height, SWP_NOZORDER | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL GetWindowRect(HWND h, RECT* rect) {
  std::lock_guard<std::mutex> lock(S().mutex);
  const WindowRec* w = Find(h);
  if (w == nullptr || rect == nullptr) return FALSE;
  *rect = w->rect;
  if (w->parent != nullptr)
    if (const WindowRec* p = Find(w->parent)) {
      const POINT o = ClientOrigin(*p);
      rect->left += o.x;
      rect->right += o.x;
      rect->top += o.y;
      rect->bottom += o.y;
    }
  return TRUE;
}

BOOL GetClientRect(HWND h, RECT* rect) {
  std::lock_guard<std::mutex> lock(S().mutex);
  const WindowRec* w = Find(h);
  if (w == nullptr || rect == nullptr) return FALSE;
  const SIZE sz = ClientSize(*w);
  *rect = RECT{0, 0, sz.cx, sz.cy};
  return TRUE;
}

BOOL ClientToScreen(HWND h, POINT* point) {
  std::lock_guard<std::mutex> lock(S().mutex);
  const WindowRec* w = Find(h);
  if (w == nullptr || point == nullptr) return FALSE;
  const POINT o = ClientOrigin(*w);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND h, POINT* point) {
  std::lock_guard<std::mutex> lock(S().mutex);
  const WindowRec* w = Find(h);
  if (w == nullptr || point == nullptr) return FALSE;
  const POINT o = ClientOrigin(*w);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  std::lock_guard<std::mutex> lock(S().mutex);
  POINT a{0, 0}, b{0, 0};
  if (from != nullptr) {
    const WindowRec* w = Find(from);
    if (w == nullptr) return 0;
    a = ClientOrigin(*w);
  }
  if (to != nullptr) {
    const WindowRec* w = Find(to);
    if (w == nullptr) return 0;
    b = ClientOrigin(*w);
  }
  const int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points != nullptr && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return int(MAKELONG(dx, dy));
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD exStyle) {
  if (rect == nullptr) return FALSE;
  const RECT in = Insets(style, exStyle);
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE;
}

BOOL EnableWindow(HWND h, BOOL enable) {
  std::lock_guard<std::mutex> lock(S().mutex);
  WindowRec* w = Find(h);
  if (w == nullptr) return FALSE;
  const bool wasDisabled = (w->style & WS_DISABLED) != 0;
  if (enable)
    w->style &= ~WS_DISABLED;
  else
    w->style |= WS_DISABLED;
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND h) {
  std::lock_guard<std::mutex> lock(S().mutex);
  const WindowRec* w = Find(h);
  return w != nullptr && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

HWND SetFocus(HWND h) {
  HWND old;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    if (h != nullptr && Find(h) == nullptr) return nullptr;
    old = S().focus;
    if (old == h) return old;
    S().focus = h;
  }
  if (old != nullptr) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(h), 0);
  if (h != nullptr) SendMessage(h, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  std::lock_guard<std::mutex> lock(S().mutex);
  return S().focus;
}

HWND SetActiveWindow(HWND h) {
  std::lock_guard<std::mutex> lock(S().mutex);
  if (h != nullptr && Find(h) == nullptr) return nullptr;
  HWND old = S().active;
  S().active = h;
  return old;
}

HWND GetActiveWindow() {
  std::lock_guard<std::mutex> lock(S().mutex);
  return S().active;
}

HWND SetCapture(HWND h) {
  HWND old;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    if (Find(h) == nullptr) return nullptr;
    old = S().capture;
    S().capture = h;
  }
  if (old != nullptr && old != h) SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(h));
  return old;
}

BOOL ReleaseCapture() {
  HWND old;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    old = S().capture;
    S().capture = nullptr;
  }
  if (old != nullptr) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  std::lock_guard<std::mutex> lock(S().mutex);
  return S().capture;
}

int KVRLiveWindowCount() {
  std::lock_guard<std::mutex> lock(S().mutex);
  return S().live;
}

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

// ---- painting ---------------------------------------------------------------------

BOOL InvalidateRect(HWND h, const RECT* rect, BOOL erase) {
  std::lock_guard<std::mutex> lock(S().mutex);
  WindowRec* w = Find(h);
  if (w == nullptr) return FALSE;
  InvalidateLocked(*w, rect, erase != 0);
  return TRUE;
}

BOOL ValidateRect(HWND h, const RECT* rect) {
  std::lock_guard<std::mutex> lock(S().mutex);
  WindowRec* w = Find(h);
  if (w == nullptr) return FALSE;
  // A rectangle that covers the update rectangle validates it; a part of it
  // leaves the whole rectangle to paint.
  if (rect == nullptr || (rect->left <= w->update.left && rect->top <= w->update.top &&
                          rect->right >= w->update.right && rect->bottom >= w->update.bottom)) {
    w->hasUpdate = false;
    w->erase = false;
    w->update = RECT{};
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND h, RECT* rect, BOOL erase) {
  bool sendErase = false;
  BOOL any = FALSE;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    WindowRec* w = Find(h);
    if (w == nullptr) return FALSE;
    any = w->hasUpdate ? TRUE : FALSE;
    if (rect != nullptr) *rect = w->hasUpdate ? w->update : RECT{};
    sendErase = erase && w->hasUpdate && w->erase;
    if (sendErase) w->erase = false;
  }
  if (sendErase) {
    HDC dc = GetDC(h);
    SendMessage(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ReleaseDC(h, dc);
  }
  return any;
}

BOOL UpdateWindow(HWND h) {
  bool paint = false;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    WindowRec* w = Find(h);
    if (w == nullptr) return FALSE;
    paint = w->hasUpdate && VisibleLocked(w);
  }
  if (paint) SendMessage(h, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL RedrawWindow(HWND h, const RECT* rect, HRGN region, UINT flags) {
  if (!IsWindow(h)) return FALSE;
  RECT box;
  const RECT* area = rect;
  if (area == nullptr && region != nullptr && GetRgnBox(region, &box) != RGN_ERROR) area = &box;
  std::vector<HWND> children;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    WindowRec* w = Find(h);
    if (flags & RDW_INVALIDATE) InvalidateLocked(*w, area, (flags & RDW_ERASE) != 0);
    if (flags & RDW_VALIDATE) {
      w->hasUpdate = false;
      w->erase = false;
    }
    if (flags & RDW_NOERASE) w->erase = false;
    if (flags & RDW_ALLCHILDREN) children = w->children;
  }
  for (HWND c : children) RedrawWindow(c, nullptr, nullptr, flags & ~RDW_UPDATENOW);
  if (flags & RDW_ERASENOW) GetUpdateRect(h, nullptr, TRUE);
  if (flags & RDW_UPDATENOW) {
    UpdateWindow(h);
    for (HWND c : children) UpdateWindow(c);
  }
  return TRUE;
}

HDC BeginPaint(HWND h, PAINTSTRUCT* paint) {
  if (paint == nullptr) return nullptr;
  *paint = PAINTSTRUCT{};
  bool erase = false;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    WindowRec* w = Find(h);
    if (w == nullptr) return nullptr;
    paint->rcPaint = w->hasUpdate ? w->update : RECT{};
    erase = w->hasUpdate && w->erase;
    w->hasUpdate = false;
    w->erase = false;
    w->update = RECT{};
  }
  HDC dc = GetDC(h);
  paint->hdc = dc;
  if (erase) paint->fErase = SendMessage(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND h, const PAINTSTRUCT* paint) {
  if (paint == nullptr) return FALSE;
  ReleaseDC(h, paint->hdc);
  return TRUE;
}

HDC GetDC(HWND h) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (h == nullptr) {
    // The screen's context: a fresh one each time, on a stand-in surface.
    if (s.screenSurface == nullptr) s.screenSurface = CreateBitmap(1, 1, 1, 32, nullptr);
    HDC dc = CreateSurfaceDC(s.screenSurface);
    return dc;
  }
  WindowRec* w = Find(h);
  if (w == nullptr) return nullptr;
  if (SurfaceLocked(*w) == nullptr) return nullptr;
  if (w->cls && (w->cls->style & CS_OWNDC)) {
    if (w->ownDC == nullptr) w->ownDC = CreateSurfaceDC(w->surface);
    return w->ownDC;
  }
  HDC dc = CreateSurfaceDC(w->surface);
  if (dc == nullptr) return nullptr;
  w->commonDCs.push_back(dc);
  return dc;
}

int ReleaseDC(HWND h, HDC dc) {
  if (dc == nullptr) return 0;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  WindowRec* w = Find(h);
  if (w == nullptr) {
    if (h == nullptr) return DeleteDC(dc);
    return 0;
  }
  if (dc == w->ownDC) return 1;
  auto it = std::find(w->commonDCs.begin(), w->commonDCs.end(), dc);
  if (it == w->commonDCs.end()) return 0;
  w->commonDCs.erase(it);
  DeleteDC(dc);
  return 1;
}

HBITMAP KVRGetWindowSurface(HWND h) {
  std::lock_guard<std::mutex> lock(S().mutex);
  WindowRec* w = Find(h);
  return w != nullptr ? SurfaceLocked(*w) : nullptr;
}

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
    queue = CurrentQueue();
    id = s.nextThreadTimer++;
  }
  const UINT interval = std::clamp<UINT>(elapseMs, 10, 0x7FFFFFFF);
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

// ---- cursors and input -------------------------------------------------------------

void KVRRegisterCursorResource(int id) {
  std::lock_guard<std::mutex> lock(S().mutex);
  if (std::find(S().cursorResourceIds.begin(), S().cursorResourceIds.end(), id) ==
      S().cursorResourceIds.end())
    S().cursorResourceIds.push_back(id);
}

HCURSOR LoadCursor(HINSTANCE instance, const char* name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  const int id = int(reinterpret_cast<uintptr_t>(name));
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (instance == nullptr) {
    static const int kStandard[] = {32512, 32513, 32514, 32515, 32516, 32642, 32643,
                                    32644, 32645, 32646, 32648, 32649, 32650};
    if (std::find(std::begin(kStandard), std::end(kStandard), id) == std::end(kStandard)) return nullptr;
    HCURSOR& c = s.standardCursors[id];
    if (c == nullptr) c = MakeCursor();
    return c;
  }
  if (instance != ProgramModule()) return nullptr;
  if (std::find(s.cursorResourceIds.begin(), s.cursorResourceIds.end(), id) == s.cursorResourceIds.end())
    return nullptr;
  HCURSOR& c = s.resourceCursors[id];
  if (c == nullptr) c = MakeCursor();
  return c;
}

HCURSOR SetCursor(HCURSOR cursor) {
  std::lock_guard<std::mutex> lock(S().mutex);
  HCURSOR old = S().cursor;
  S().cursor = cursor;
  return old;
}

HCURSOR GetCursor() {
  std::lock_guard<std::mutex> lock(S().mutex);
  return S().cursor;
}

BOOL GetCursorPos(POINT* point) {
  if (point == nullptr) return FALSE;
  std::lock_guard<std::mutex> lock(S().mutex);
  *point = S().cursorPos;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  std::lock_guard<std::mutex> lock(S().mutex);
  State& s = S();
  if (s.clipped) {
    x = std::clamp<int>(x, s.clip.left, std::max<int>(s.clip.left, s.clip.right - 1));
    y = std::clamp<int>(y, s.clip.top, std::max<int>(s.clip.top, s.clip.bottom - 1));
  }
  s.cursorPos = POINT{x, y};
  return TRUE;
}

BOOL ClipCursor(const RECT* rect) {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().clipped = rect != nullptr;
  if (rect != nullptr) S().clip = *rect;
  return TRUE;
}

BOOL GetClipCursor(RECT* rect) {
  if (rect == nullptr) return FALSE;
  std::lock_guard<std::mutex> lock(S().mutex);
  *rect = S().clipped ? S().clip : RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return TRUE;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
  if (track == nullptr) return FALSE;
  std::lock_guard<std::mutex> lock(S().mutex);
  State& s = S();
  if (track->dwFlags & TME_CANCEL) {
    if (s.tracking == track->hwndTrack) s.tracking = nullptr;
    return TRUE;
  }
  if (!(track->dwFlags & TME_LEAVE) || Find(track->hwndTrack) == nullptr) return FALSE;
  s.tracking = track->hwndTrack;
  return TRUE;
}

SHORT GetKeyState(int key) {
  std::lock_guard<std::mutex> lock(S().mutex);
  auto it = S().keys.find(key);
  return it != S().keys.end() && it->second ? SHORT(0x8000) : SHORT(0);
}

SHORT GetAsyncKeyState(int key) { return GetKeyState(key); }

void KVRSetKeyState(int key, bool down) {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().keys[key] = down;
}

namespace {

// A press counts as the second of a double click when it reaches the same
// window of a CS_DBLCLKS class within the double-click time and inside the
// double-click box around the first; the double click itself starts no new pair.
UINT DoubleClickMessage(State& s, HWND target, UINT message, POINT screen) {
  if (message != WM_LBUTTONDOWN) {
    if (message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN) s.lastPressWindow = nullptr;
    return message;
  }
  const DWORD now = GetTickCount();
  const WindowRec* w = Find(target);
  const bool dblclks = w != nullptr && w->cls && (w->cls->style & CS_DBLCLKS);
  const int halfX = GetSystemMetrics(SM_CXDOUBLECLK) / 2, halfY = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
  if (dblclks && s.lastPressWindow == target && now - s.lastPressTime <= GetDoubleClickTime() &&
      std::abs(screen.x - s.lastPressPos.x) <= halfX && std::abs(screen.y - s.lastPressPos.y) <= halfY) {
    s.lastPressWindow = nullptr;
    return WM_LBUTTONDBLCLK;
  }
  s.lastPressWindow = target;
  s.lastPressPos = screen;
  s.lastPressTime = now;
  return message;
}

// The button state that GetKeyState and GetAsyncKeyState report follows the
// injected presses and releases.
void TrackButtons(State& s, UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: s.keys[VK_LBUTTON] = true; break;
    case WM_LBUTTONUP: s.keys[VK_LBUTTON] = false; break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: s.keys[VK_RBUTTON] = true; break;
    case WM_RBUTTONUP: s.keys[VK_RBUTTON] = false; break;
    default: break;
  }
}

}  // namespace

LRESULT KVRSendMouse(HWND h, UINT message, int x, int y, WPARAM keys) {
  POINT screen{x, y};
  if (!ClientToScreen(h, &screen)) return 0;
  HWND target = h;
  HWND leave = nullptr;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    State& s = S();
    if (s.capture != nullptr && Find(s.capture) != nullptr) target = s.capture;
    s.cursorPos = screen;
    if (message == WM_MOUSEMOVE && s.tracking != nullptr && s.tracking != target) {
      leave = s.tracking;
      s.tracking = nullptr;
    }
    s.lastMouseWindow = target;
    message = DoubleClickMessage(s, target, message, screen);
    TrackButtons(s, message);
  }
  if (leave != nullptr) PostMessage(leave, WM_MOUSELEAVE, 0, 0);
  POINT p = screen;
  ScreenToClient(target, &p);
  if (target == h || GetCapture() != target)
    SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, message));
  return SendMessage(target, message, keys, MAKELPARAM(p.x, p.y));
}

LRESULT KVRSendWheel(HWND h, int delta, int x, int y, WPARAM keys) {
  POINT screen{x, y};
  if (!ClientToScreen(h, &screen)) return 0;
  HWND target = GetFocus();
  if (target == nullptr || !IsWindow(target)) target = h;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().cursorPos = screen;
  }
  return SendMessage(target, WM_MOUSEWHEEL, MAKEWPARAM(WORD(keys), WORD(SHORT(delta))),
                     MAKELPARAM(screen.x, screen.y));
}

void KVRSetPreTranslateHook(KVRPreTranslateHook hook) {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().preTranslate = std::move(hook);
}

BOOL KVRPreTranslate(MSG* msg) {
  if (msg == nullptr) return FALSE;
  KVRPreTranslateHook hook;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    hook = S().preTranslate;
  }
  if (hook && hook(msg)) return TRUE;
  // Each object is looked up by its handle again, as the one before may have
  // destroyed windows; objects of other threads are not called.
  for (HWND h = msg->hwnd; h != nullptr;) {
    KVRWindowObject* object = nullptr;
    {
      std::lock_guard<std::mutex> lock(S().mutex);
      const WindowRec* w = Find(h);
      if (w == nullptr) break;
      if (OnOwnThread(*w)) object = w->object;
      h = w->parent != nullptr ? w->parent : w->owner;
    }
    if (object != nullptr && object->PreTranslateMessage(msg)) return TRUE;
  }
  return FALSE;
}

LRESULT KVRSendKey(HWND h, int key, bool down) {
  KVRSetKeyState(key, down);
  HWND target = GetFocus();
  if (target == nullptr || !IsWindow(target)) target = h;
  MSG msg{target, UINT(down ? WM_KEYDOWN : WM_KEYUP), WPARAM(key), down ? 1 : LPARAM(0xC0000001u), 0, {}};
  if (KVRPreTranslate(&msg)) return 0;
  TranslateMessage(&msg);
  return SendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

// ---- scroll bars -----------------------------------------------------------------------

int SetScrollInfo(HWND h, int bar, const SCROLLINFO* info, BOOL) {
  if (info == nullptr) return 0;
  DWORD set = 0, clear = 0;
  int pos = 0;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    WindowRec* w = Find(h);
    if (w == nullptr) return 0;
    ScrollState* st = BarOf(*w, bar);
    if (st == nullptr) return 0;
    SCROLLINFO& si = st->info;
    if (info->fMask & SIF_RANGE) {
      si.nMin = info->nMin;
      si.nMax = info->nMax;
    }
    if (info->fMask & SIF_PAGE) si.nPage = info->nPage;
    if (info->fMask & SIF_POS) si.nPos = info->nPos;
    if (info->fMask & SIF_TRACKPOS) si.nTrackPos = info->nTrackPos;
    ClampScroll(si);
    pos = si.nPos;
    if (info->fMask & (SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL)) {
      const bool scrolls = CanScroll(si);
      st->disabled = !scrolls;
      if (bar != SB_CTL) {
        const DWORD bit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
        if (scrolls || (info->fMask & SIF_DISABLENOSCROLL))
          set = bit;
        else
          clear = bit;
      }
    }
  }
  if (set != 0 || clear != 0) ChangeStyle(h, set, clear);
  return pos;
}

BOOL GetScrollInfo(HWND h, int bar, SCROLLINFO* info) {
  if (info == nullptr) return FALSE;
  std::lock_guard<std::mutex> lock(S().mutex);
  WindowRec* w = Find(h);
  if (w == nullptr) return FALSE;
  ScrollState* st = BarOf(*w, bar);
  if (st == nullptr) return FALSE;
  const SCROLLINFO& si = st->info;
  if (info->fMask & SIF_RANGE) {
    info->nMin = si.nMin;
    info->nMax = si.nMax;
  }
  if (info->fMask & SIF_PAGE) info->nPage = si.nPage;
  if (info->fMask & SIF_POS) info->nPos = si.nPos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = si.nTrackPos;
  return TRUE;
}

int SetScrollPos(HWND h, int bar, int pos, BOOL redraw) {
  const int old = GetScrollPos(h, bar);
  SCROLLINFO si;
  si.fMask = SIF_POS;
  si.nPos = pos;
  SetScrollInfo(h, bar, &si, redraw);
  return old;
}

int GetScrollPos(HWND h, int bar) {
  SCROLLINFO si;
  si.fMask = SIF_POS;
  return GetScrollInfo(h, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND h, int bar, int min, int max, BOOL redraw) {
  SCROLLINFO si;
  si.fMask = SIF_RANGE;
  si.nMin = min;
  si.nMax = max;
  SetScrollInfo(h, bar, &si, redraw);
  return IsWindow(h);
}

BOOL GetScrollRange(HWND h, int bar, int* min, int* max) {
  SCROLLINFO si;
  si.fMask = SIF_RANGE;
  if (!GetScrollInfo(h, bar, &si)) return FALSE;
  if (min != nullptr) *min = si.nMin;
  if (max != nullptr) *max = si.nMax;
  return TRUE;
}

BOOL ShowScrollBar(HWND h, int bar, BOOL show) {
  if (!IsWindow(h)) return FALSE;
  if (bar == SB_CTL) {
    ShowWindow(h, show ? SW_SHOW : SW_HIDE);
    return TRUE;
  }
  DWORD bits = 0;
  if (bar == SB_HORZ || bar == SB_BOTH) bits |= WS_HSCROLL;
  if (bar == SB_VERT || bar == SB_BOTH) bits |= WS_VSCROLL;
  if (show)
    ChangeStyle(h, bits, 0);
  else
    ChangeStyle(h, 0, bits);
  return TRUE;
}

BOOL EnableScrollBar(HWND h, int bar, UINT arrows) {
  std::lock_guard<std::mutex> lock(S().mutex);
  WindowRec* w = Find(h);
  if (w == nullptr) return FALSE;
  for (int b : {SB_HORZ, SB_VERT, SB_CTL})
    if (b == bar || (bar == SB_BOTH && b != SB_CTL))
      if (ScrollState* st = BarOf(*w, b)) st->disabled = arrows == ESB_DISABLE_BOTH;
  return TRUE;
}

LRESULT KVRScrollAction(HWND h, int bar, UINT code, int pos) {
  HWND target = h;
  LPARAM handle = 0;
  UINT message = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    WindowRec* w = Find(h);
    if (w == nullptr) return 0;
    ScrollState* st = BarOf(*w, bar);
    if (st == nullptr) return 0;
    if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
      st->info.nTrackPos = pos;
      ClampScroll(st->info);
      pos = st->info.nTrackPos;
    }
    if (bar == SB_CTL) {
      if (w->parent == nullptr && w->owner == nullptr) return 0;
      target = w->parent != nullptr ? w->parent : w->owner;
      handle = reinterpret_cast<LPARAM>(h);
      message = (w->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    }
  }
  return SendMessage(target, message, MAKEWPARAM(int(code), pos), handle);
}

// ---- system values, resources, message boxes --------------------------------------

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return 1920;
    case SM_CYSCREEN: return 1080;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL: return kScrollBarSize;
    case SM_CYCAPTION: return 23;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXFRAME:
    case SM_CYFRAME: return 8;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    default: return 0;
  }
}

UINT GetDoubleClickTime() { return 500; }

COLORREF GetNearestColor(HDC dc, COLORREF colour) {
  if (GetDeviceCaps(dc, BITSPIXEL) == 0) return CLR_INVALID;
  return colour & 0x00FFFFFF;
}

HMODULE GetModuleHandle(const char* name) { return name == nullptr ? ProgramModule() : nullptr; }

void KVRRegisterStrings(const KVRStringResource* strings, size_t count) {
  std::lock_guard<std::mutex> lock(S().mutex);
  for (size_t i = 0; i < count; ++i)
    if (strings[i].text != nullptr) S().strings[strings[i].id] = strings[i].text;
}

int LoadString(HINSTANCE instance, UINT id, char* buffer, int max) {
  if (instance != nullptr && instance != ProgramModule()) {
    if (buffer != nullptr && max > 0) buffer[0] = 0;
    return 0;
  }
  std::lock_guard<std::mutex> lock(S().mutex);
  auto it = S().strings.find(id);
  if (it == S().strings.end()) {
    if (buffer != nullptr && max > 0) buffer[0] = 0;
    return 0;
  }
  if (max == 0) return int(it->second.size());
  if (buffer == nullptr || max < 0) return 0;
  const int n = std::min<int>(int(it->second.size()), max - 1);
  std::memcpy(buffer, it->second.data(), size_t(n));
  buffer[n] = 0;
  return n;
}

LANGID GetUserDefaultLangID() {
  const char* lang = nullptr;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != 0) {
      lang = v;
      break;
    }
  }
  if (lang != nullptr && lang[0] == 'd' && lang[1] == 'e') return LANG_GERMAN_GERMANY;
  return LANG_ENGLISH_US;
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  std::lock_guard<std::mutex> lock(S().mutex);
  KVRMessageBoxCall call;
  call.owner = owner;
  call.text = text != nullptr ? text : "";
  call.caption = caption != nullptr ? caption : "";
  call.type = type;
  S().messageBoxes.push_back(std::move(call));
  return S().messageBoxReply;
}

void KVRSetMessageBoxReply(int reply) {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().messageBoxReply = reply;
}

std::vector<KVRMessageBoxCall> KVRMessageBoxCalls() {
  std::lock_guard<std::mutex> lock(S().mutex);
  return S().messageBoxes;
}

void KVRClearMessageBoxCalls() {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().messageBoxes.clear();
}
