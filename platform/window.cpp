// Window classes and windows: registering classes, creating, placing, showing and destroying windows.
#include "platform/window.h"

#include "platform/window_detail.h"

using namespace window_detail;

// ---- classes ------------------------------------------------------------------

ATOM RegisterClass(const WNDCLASS* wc) {
  if (wc == nullptr || wc->lpszClassName == nullptr || *wc->lpszClassName == 0) return 0;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  const std::string key = Upper(wc->lpszClassName);
  // The first registration of a name stands; a second one gets 0 and changes nothing. Keys are
  // stored as Upper returns them, so each lookup by name has to go through Upper too.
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
    // A menu name may be a small integer in place of a pointer; it must not be read as text, so
    // only a real string is copied.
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
  // Slots of destroyed windows stay in the table, hence the test for alive before the class is
  // compared.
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
  // Points into the class record and is not a copy, so the caller may use it only while that
  // record exists.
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

// Changes the record that all windows of the class share, not just the given window. The result is
// the old value; 0 may also mean a dead window or an index that is not handled.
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
  // Leaves room for the closing zero: a name of 6 characters with max 4 gives min(6, 3) = 3
  // characters, and 3 is returned.
  const int n = std::min<int>(int(w->cls->name.size()), max - 1);
  std::memcpy(buffer, w->cls->name.data(), size_t(n));
  buffer[n] = 0;
  return n;
}

namespace {

LRESULT ScrollBarProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(h, message, wParam, lParam);
}

// Registers the scroll-bar class once per process. RegisterClass takes the state mutex, so this
// has to run before a caller locks it.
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

// Makes the next count window creations fail, whichever threads they come from; a negative count
// counts as 0 and so ends the failures.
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

// Works in two phases. Under the lock it finds the class, settles the parent or owner, fills a
// slot and links the window to its parent; then, with the lock released, it sends the creation
// messages. The handlers call functions of this layer that lock the same mutex, which is not
// recursive, so sending under the lock would deadlock. Any handler may destroy the window, which
// is why the handle is tested again before it is returned.
HWND CreateWindowEx(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance, void* param) {
  EnsureBuiltinClasses();
  // Taken and cleared before anything can fail, so that a failed creation does not leave the
  // object to be attached to a later window.
  KVRWindowObject* object = t_attachNext;
  t_attachNext = nullptr;
  // Each failing call takes exactly one from the counter. When another thread changes it first,
  // the exchange reloads n and the loop tries again, or ends at 0 and lets the creation go on.
  for (int n = g_failCreations.load(); n > 0;)
    if (g_failCreations.compare_exchange_weak(n, n - 1)) return nullptr;
  State& s = S();
  HWND h = nullptr;
  CREATESTRUCT cs;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    std::shared_ptr<ClassRec> cls;
    // A class can be named by its atom, carried in the pointer itself; such a value must not be
    // read as a string.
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
      // Climbs to the window without a parent: for a button in a panel in a frame, top goes from
      // the button to the panel to the frame, which becomes the owner.
      while (p != nullptr && p->parent != nullptr) {
        top = p->parent;
        p = Find(top);
      }
      owner = top;
    }
    // A default x decides for y as well, whatever y was given; a default width does the same for
    // the height.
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
    // Slots of destroyed windows are used again first, the latest freed before the others; the
    // table grows only when none is free.
    if (!s.freeSlots.empty()) {
      slot = s.freeSlots.back();
      s.freeSlots.pop_back();
    } else {
      // The low bits of a handle hold the slot number plus one, so the table must stay small
      // enough for that sum to fit the mask.
      if (s.slots.size() >= kSlotMask - 1) return nullptr;
      slot = uint32_t(s.slots.size());
      s.slots.emplace_back();
    }
    WindowRec& w = s.slots[slot];
    // The generation outlives the reset of the record: it is part of the handle and keeps this
    // window's handle apart from those of earlier windows in the slot.
    const uint32_t generation = w.generation;
    w = WindowRec{};
    w.generation = generation;
    w.alive = true;
    w.cls = cls;
    w.title = title != nullptr ? title : "";
    // Kept hidden at first, even when WS_VISIBLE is asked for. ShowWindow sets the bit at the end;
    // were it set here, ShowWindow would find nothing to change and would skip the show message
    // and the first invalidation.
    w.style = style & ~WS_VISIBLE;
    w.exStyle = exStyle;
    // The menu argument doubles as the control id of a child; a top-level window gets id 0.
    w.id = child ? reinterpret_cast<intptr_t>(menuOrId) : 0;
    w.parent = child ? parent : nullptr;
    w.owner = owner;
    // The far edges are added in 64 bits and capped: x = 2147483000 with width 1000 would give
    // 2147484000 and becomes 2147483647.
    w.rect = RECT{x, y, LONG(std::min<int64_t>(int64_t(x) + width, INT32_MAX)),
                  LONG(std::min<int64_t>(int64_t(y) + height, INT32_MAX))};
    w.object = object;
    // Ties the window to the creating thread, the one DestroyWindow and GetWindowThreadProcessId
    // go by.
    w.queue = CurrentQueue();
    h = MakeHandle(slot, generation);
    // Children are kept in the order of their creation, which GetWindow and GetDlgItem follow. The
    // parent was found above under this same lock, so it still exists.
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
  // A result of 0 here, or -1 from WM_CREATE below, refuses the window. It is then taken down by
  // DestroyWindow, so its procedure still receives the destruction messages.
  if (!SendMessage(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    DestroyWindow(h);
    return nullptr;
  }
  if (SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  if (!IsWindow(h)) return nullptr;  // destroyed by its own creation
  // Size and position are reported before the window is shown; ShowWindow reports them again the
  // first time it shows the window.
  SendSize(h);
  SendMove(h);
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  return IsWindow(h) ? h : nullptr;
}

// Takes a window down in a fixed order: owned windows, WM_DESTROY, children, WM_NCDESTROY, and
// last the record itself. The handle stays valid during all the messages. The lock is held only
// between them, so the record is looked up afresh after each one. FALSE for a dead handle, a
// window of another thread or one that is already being destroyed.
BOOL DestroyWindow(HWND h) {
  State& s = S();
  std::vector<HWND> owned, children;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    WindowRec* w = Find(h);
    if (w == nullptr || w->destroying || !OnOwnThread(*w)) return FALSE;
    // Stops a handler that calls DestroyWindow on the same window again from starting a second
    // round.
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
    // Read only after WM_DESTROY, whose handler may have added or removed children. It has to be a
    // copy, because each destroyed child erases itself from the list in the record.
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
    // Children that are still there, for example because they belong to another thread, lose their
    // parent so that they do not keep a dead handle.
    for (HWND c : w->children)
      if (WindowRec* cw = Find(c)) cw->parent = nullptr;
    // Nothing in the shared state may name the window once its slot is free, so its timers and the
    // focus, active, capture and mouse entries go first.
    std::erase_if(s.timers, [h](const Timer& t) { return t.window == h; });
    if (s.focus == h) s.focus = nullptr;
    if (s.active == h) s.active = nullptr;
    if (s.capture == h) s.capture = nullptr;
    if (s.tracking == h) s.tracking = nullptr;
    if (s.lastMouseWindow == h) s.lastMouseWindow = nullptr;
    ReleaseSurfaceLocked(*w);
    // Undoes the plus one in the handle: low bits of 5 mean slot 4.
    const uint32_t slot = uint32_t((reinterpret_cast<uintptr_t>(h) & kSlotMask) - 1);
    // The next window in this slot gets another generation and so another handle. 0 is left out:
    // the successor of the largest value is 1.
    const uint32_t next = w->generation + 1 == 0 ? 1 : w->generation + 1;
    *w = WindowRec{};
    w->generation = next;
    s.freeSlots.push_back(slot);
    --s.live;
  }
  // Called last and without the lock, so the object can use the window functions; IsWindow already
  // denies the handle.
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

// True at any depth below parent, but not for the window itself, and owners do not count as
// parents.
BOOL IsChild(HWND parent, HWND h) {
  std::lock_guard<std::mutex> lock(S().mutex);
  const WindowRec* w = Find(h);
  while (w != nullptr && w->parent != nullptr) {
    if (w->parent == parent) return TRUE;
    w = Find(w->parent);
  }
  return FALSE;
}

// A top-level window has no parent, so its owner is returned, or null when it has none.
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
      // The list cannot be empty here, as h itself is one of the children.
      if (relation == GW_HWNDFIRST) return p->children.front();
      auto it = std::find(p->children.begin(), p->children.end(), h);
      if (it == p->children.end() || ++it == p->children.end()) return nullptr;
      return *it;
    }
    default: return nullptr;
  }
}

// Looks at direct children only, not deeper; when an id occurs twice, the child created first is
// found.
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

// Stores the value and returns the old one. 0 can be a true old value as well as the sign of a
// dead window or an unknown index.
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
  // Called after the lock is released, with the handle and not the record, which may be gone by
  // now.
  if (set != 0 || clear != 0) ChangeStyle(h, set, clear);
  return old;
}

// The text goes through the window procedure, so a class can handle it in its own way; null is
// sent as an empty text.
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
  // The lowest bit is set so that the id of a live window cannot be 0, the result for a dead one.
  // It is a hash, good for comparing and not for finding the thread.
  return DWORD(std::hash<std::thread::id>()(w->queue->thread) | 1);
}

// Returns whether the window was visible before, not whether the call worked. A request for the
// present state sends no message. Every command other than SW_HIDE shows.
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
    // Looked up again because the handler of WM_SHOWWINDOW may have destroyed the window.
    WindowRec* w = Find(h);
    if (w == nullptr) return wasVisible ? TRUE : FALSE;
    if (show) {
      w->style |= WS_VISIBLE;
      firstShow = !w->everShown;
      w->everShown = true;
      InvalidateLocked(*w, nullptr, true);
    } else {
      w->style &= ~WS_VISIBLE;
      // A hidden window has nothing to paint, so a pending update is dropped; showing it
      // invalidates the whole window again.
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

// Works out the new rectangle from a copy and hands it to PlaceWindow without the lock.
// Coordinates of a child are relative to its parent's client area.
BOOL SetWindowPos(HWND h, HWND, int x, int y, int width, int height, UINT flags) {
  RECT r;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    WindowRec* w = Find(h);
    if (w == nullptr) return FALSE;
    r = w->rect;
  }
  if (!(flags & SWP_NOMOVE)) {
    // A move keeps the size: {10, 10, 110, 60} moved to (30, 40) has cx = 100 and cy = 50 and
    // becomes {30, 40, 130, 90}.
    const int64_t cx = int64_t(r.right) - r.left, cy = int64_t(r.bottom) - r.top;
    r.left = x;
    r.top = y;
    r.right = LONG(std::min<int64_t>(int64_t(x) + cx, INT32_MAX));
    r.bottom = LONG(std::min<int64_t>(int64_t(y) + cy, INT32_MAX));
  }
  // Comes after the move, because the far edges are measured from the new left and top.
  if (!(flags & SWP_NOSIZE)) {
    r.right = LONG(std::min<int64_t>(int64_t(r.left) + std::max(width, 0), INT32_MAX));
    r.bottom = LONG(std::min<int64_t>(int64_t(r.top) + std::max(height, 0), INT32_MAX));
  }
  PlaceWindow(h, r, !(flags & SWP_NOREDRAW));
  if (flags & SWP_SHOWWINDOW) ShowWindow(h, SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) ShowWindow(h, SW_HIDE);
  // The messages of placing and showing may have destroyed the window.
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
  // The stored rectangle of a child is relative to its parent: left 5 in a parent whose client
  // area starts at 100 on the screen gives 105.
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

// A null window stands for the screen, with its origin at (0, 0). The result packs dx into the low
// word and dy into the high word, so 0 means either no shift or a dead window.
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
  // With client origins (100, 50) and (30, 20) the shift is (70, 30), and the point (5, 5) becomes
  // (75, 35).
  const int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points != nullptr && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return int(MAKELONG(dx, dy));
}

// Grows a client rectangle to the window rectangle around it: the left and top insets are
// subtracted, the right and bottom ones added.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD exStyle) {
  if (rect == nullptr) return FALSE;
  const RECT in = Insets(style, exStyle);
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE;
}

// Returns whether the window was disabled before, so FALSE is also the normal answer for one that
// was enabled.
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
    // Changed before the messages go out, so handlers that ask GetFocus already see the new
    // window. Null takes the focus away from all windows.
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

// Needs a live window; giving the capture up is left to ReleaseCapture. Only a different previous
// holder is told of the loss.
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

// A window counts from the moment its slot is filled until its record is cleared, so it is still
// included while its destruction messages run.
int KVRLiveWindowCount() {
  std::lock_guard<std::mutex> lock(S().mutex);
  return S().live;
}
