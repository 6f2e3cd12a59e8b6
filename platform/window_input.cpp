// Cursors, input state, the focus and capture, and scroll bars.
#include "platform/window.h"

#include "platform/window_detail.h"

using namespace window_detail;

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
