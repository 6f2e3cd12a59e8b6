// Painting: invalid regions, WM_PAINT and the windows' surfaces.
#include "platform/window.h"

#include "platform/window_detail.h"

using namespace window_detail;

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
