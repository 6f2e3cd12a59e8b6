/*
 * Routes window messages to C++ objects and wraps drawing handles with rules on who frees them. A
 * message enters at AfxWndProc, which finds the object; ReceiveMessage records the message,
 * WindowProc passes it to Dispatch, and Dispatch calls the virtual handler. Base handlers go on to
 * Default, which replays the recorded message through DefWindowProc, so they work only while a
 * message is being handled. Drawing objects delete their handle on destruction, while a context
 * deletes only one it created itself. Wait cursors share one stack for each thread.
 */
#include "platform/wnd.h"

#include <vector>

void CRect::NormalizeRect() {
  // Left 50 and right 10 become 10 and 50, so Width gives 40 instead of -40.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
}

// ---- drawing objects ------------------------------------------------------

BOOL CGdiObject::DeleteObject() {
  if (m_hObject == nullptr) return FALSE;
  if (!::DeleteObject(m_hObject)) return FALSE;
  // Cleared only after a successful delete, so after a refusal the caller can deselect the object
  // and try again. Once cleared, the destructor's own call does nothing.
  m_hObject = nullptr;
  return TRUE;
}

BOOL CGdiObject::Attach(HGDIOBJ object) {
  // Taking a second handle would lose the first without deleting it, so an occupied wrapper
  // refuses. The Create methods below keep the same rule: call DeleteObject or Detach before
  // reusing a wrapper.
  if (m_hObject != nullptr || object == nullptr) return FALSE;
  m_hObject = object;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  m_hObject = nullptr;
  return h;
}

BOOL CPen::CreatePen(int style, int width, COLORREF colour) {
  if (m_hObject != nullptr) return FALSE;
  m_hObject = ::CreatePen(style, width, colour);
  return m_hObject != nullptr;
}

BOOL CBrush::CreateSolidBrush(COLORREF colour) {
  if (m_hObject != nullptr) return FALSE;
  m_hObject = ::CreateSolidBrush(colour);
  return m_hObject != nullptr;
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (m_hObject != nullptr) return FALSE;
  m_hObject = ::CreateBitmap(width, height, planes, bitsPerPixel, bits);
  return m_hObject != nullptr;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  if (m_hObject != nullptr) return FALSE;
  m_hObject = ::CreateCompatibleBitmap(dc != nullptr ? dc->m_hDC : nullptr, width, height);
  return m_hObject != nullptr;
}

int CBitmap::GetBitmap(BITMAP* out) const { return ::GetObject(m_hObject, sizeof(BITMAP), out); }

LONG CBitmap::GetBitmapBits(LONG bytes, void* bits) const { return ::GetBitmapBits(m_hObject, bytes, bits); }

LONG CBitmap::SetBitmapBits(DWORD bytes, const void* bits) { return ::SetBitmapBits(m_hObject, bytes, bits); }

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom) {
  if (m_hObject != nullptr) return FALSE;
  m_hObject = ::CreateRectRgn(left, top, right, bottom);
  return m_hObject != nullptr;
}

BOOL CRgn::CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  if (m_hObject != nullptr) return FALSE;
  m_hObject = ::CreatePolygonRgn(points, count, fillMode);
  return m_hObject != nullptr;
}

// ---- device contexts ----------------------------------------------------------

CDC::~CDC() {
  // Only a context from CreateCompatibleDC is owned. One taken through Attach has to be given back
  // by whoever obtained it.
  if (m_owned) DeleteDC();
}

BOOL CDC::Attach(HDC dc) {
  if (m_hDC != nullptr || dc == nullptr) return FALSE;
  m_hDC = m_hAttribDC = dc;
  return TRUE;
}

HDC CDC::Detach() {
  HDC dc = m_hDC;
  m_hDC = m_hAttribDC = nullptr;
  // Ownership leaves with the handle: after detaching a memory context, the caller must delete it.
  m_owned = false;
  return dc;
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
  if (m_hDC != nullptr) return FALSE;
  m_hDC = m_hAttribDC = ::CreateCompatibleDC(dc != nullptr ? dc->m_hDC : nullptr);
  m_owned = m_hDC != nullptr;
  return m_owned;
}

BOOL CDC::DeleteDC() {
  if (m_hDC == nullptr) return FALSE;
  const BOOL ok = ::DeleteDC(m_hDC);
  m_hDC = m_hAttribDC = nullptr;
  m_owned = false;
  return ok;
}

HGDIOBJ CDC::SelectObject(HGDIOBJ object) {
  // Selection reaches both contexts, so that measuring sees the same font.
  HGDIOBJ old = ::SelectObject(m_hDC, object);
  // When the two contexts are the same, a second selection would be redundant. The returned object
  // is the one the output context held; selecting it again later puts it into both contexts.
  if (m_hAttribDC != nullptr && m_hAttribDC != m_hDC) ::SelectObject(m_hAttribDC, object);
  return old;
}

CPoint CDC::MoveTo(int x, int y) {
  POINT old;
  ::MoveToEx(m_hDC, x, y, &old);
  return CPoint(old);
}

void CDC::FillSolidRect(const RECT* rect, COLORREF colour) {
  if (rect == nullptr) return;
  // The fill is an empty text output with ETO_OPAQUE, which paints the rectangle in the background
  // colour, so no brush has to be made. The former colour is put back afterwards.
  const COLORREF old = ::SetBkColor(m_hDC, colour);
  ::ExtTextOut(m_hDC, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
  ::SetBkColor(m_hDC, old);
}

CSize CDC::GetTextExtent(const char* text, int count) const {
  SIZE size;
  ::GetTextExtentPoint32(m_hAttribDC, text, count, &size);
  return CSize(size);
}

// The window handle is copied because the destructor needs it for EndPaint and does not go back to
// the CWnd.
CPaintDC::CPaintDC(CWnd* window) : m_hWnd(window != nullptr ? window->m_hWnd : nullptr) {
  Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC() {
  ::EndPaint(m_hWnd, &m_ps);
  Detach();
}

CClientDC::CClientDC(CWnd* window) : m_hWnd(window != nullptr ? window->m_hWnd : nullptr) {
  Attach(::GetDC(m_hWnd));
}

// The release reads m_hDC, so it must come before Detach clears it.
CClientDC::~CClientDC() {
  ::ReleaseDC(m_hWnd, m_hDC);
  Detach();
}

// ---- windows --------------------------------------------------------------------

LRESULT AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Windows with no attached object still get the system's default processing.
  if (KVRWindowObject* object = KVRGetWindowObject(window))
    return object->ReceiveMessage(window, message, wParam, lParam);
  return ::DefWindowProc(window, message, wParam, lParam);
}

HINSTANCE AfxGetInstanceHandle() { return ::GetModuleHandle(nullptr); }

HINSTANCE AfxGetResourceHandle() { return ::GetModuleHandle(nullptr); }

CWnd::~CWnd() {
  // The check skips a handle whose window has already gone.
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
}

// The cast gives null both when no object is attached and when the attached object is not a CWnd,
// so callers must expect null.
CWnd* CWnd::FromHandle(HWND window) { return dynamic_cast<CWnd*>(KVRGetWindowObject(window)); }

BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menuOrId, void* param) {
  if (m_hWnd != nullptr) return FALSE;
  // Registers this object for the window about to be made, so that messages sent inside
  // CreateWindowEx already reach it. ReceiveMessage stores m_hWnd on the first of them; nothing
  // here sets it on success.
  KVRAttachNextWindow(this);
  HWND h = ::CreateWindowEx(exStyle, className, title, style, x, y, width, height, parent, menuOrId,
                            AfxGetInstanceHandle(), param);
  // Withdrawn again, so that a creation that failed before using the registration cannot hand this
  // object to a later window.
  KVRAttachNextWindow(nullptr);
  // A creation that fails midway may already have delivered messages and set the handle.
  if (h == nullptr) m_hWnd = nullptr;
  return h != nullptr;
}

BOOL CWnd::Create(const char* className, const char* title, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id, void* param) {
  // The rectangle's edges become a position and a size: (10, 20, 110, 50) gives x 10, y 20, width
  // 100 and height 30. For a child window the menu argument carries the control id.
  return CreateEx(0, className, title, style | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent != nullptr ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(uintptr_t(id)), param);
}

BOOL CWnd::DestroyWindow() {
  if (m_hWnd == nullptr) return FALSE;
  // The handle is not cleared here; WindowGone does that.
  return ::DestroyWindow(m_hWnd);
}

LRESULT CWnd::ReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The window is known from the first message on, also during creation.
  if (m_hWnd == nullptr) m_hWnd = window;
  // Handlers can cause further messages to the same window, which re-enter this method. Saving the
  // outer message and restoring it afterwards lets the outer handler still call Default for its
  // own message.
  const MSG saved = m_current;
  m_current.hwnd = window;
  m_current.message = message;
  m_current.wParam = wParam;
  m_current.lParam = lParam;
  const LRESULT r = WindowProc(message, wParam, lParam);
  // A handler may have deleted the object with its window (an editor that
  // its owner's handler rebuilds away): then nothing of it is touched.
  if (KVRGetWindowObject(window) == this) m_current = saved;
  return r;
}

void CWnd::WindowGone(HWND window) {
  if (m_hWnd == window) m_hWnd = nullptr;
  // Comes last because an override may delete the object, after which no member may be touched.
  PostNcDestroy();
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = KVRGetClassProc(m_hWnd);
  // AfxWndProc is left out because calling it would lead back through ReceiveMessage to this
  // method without end.
  if (proc != nullptr && proc != AfxWndProc) return ::CallWindowProc(proc, m_hWnd, message, wParam, lParam);
  return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

// Uses the recorded parameters, so values a handler has changed in its own arguments do not reach
// the default processing.
LRESULT CWnd::Default() { return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam); }

BOOL CWnd::OnCommand(WPARAM, LPARAM) { return FALSE; }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Starts true, and Dispatch clears it for messages without a handler and for commands that
  // OnCommand declines. Base handlers call Default themselves, so leaving it true for them keeps
  // the default processing from running twice.
  bool handled = true;
  const LRESULT r = Dispatch(message, wParam, lParam, handled);
  return handled ? r : DefWindowProc(message, wParam, lParam);
}

namespace {
UINT Lo(uintptr_t v) { return LOWORD(v); }
UINT Hi(uintptr_t v) { return HIWORD(v); }
}  // namespace

LRESULT CWnd::Dispatch(UINT message, WPARAM w, LPARAM l, bool& handled) {
  switch (message) {
    case WM_CREATE: return OnCreate(reinterpret_cast<CREATESTRUCT*>(l));
    case WM_DESTROY: OnDestroy(); return 0;
    case WM_NCDESTROY: OnNcDestroy(); return 0;
    case WM_CLOSE: OnClose(); return 0;
    // Sizes are unsigned 16-bit halves: 0x00780140 gives width 320 and height 120. WM_MOVE below
    // reads signed halves instead, since positions may be negative: 0xFFF6 is -10.
    case WM_SIZE: OnSize(UINT(w), int(Lo(uintptr_t(l))), int(Hi(uintptr_t(l)))); return 0;
    case WM_MOVE: OnMove(GET_X_LPARAM(l), GET_Y_LPARAM(l)); return 0;
    // The handler adjusts the rectangle in place through the pointer, and the result is TRUE
    // whatever it does.
    case WM_SIZING: OnSizing(UINT(w), reinterpret_cast<RECT*>(l)); return TRUE;
    case WM_MOVING: OnMoving(UINT(w), reinterpret_cast<RECT*>(l)); return TRUE;
    case WM_EXITSIZEMOVE: OnExitSizeMove(); return 0;
    case WM_GETMINMAXINFO: OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(l)); return 0;
    case WM_SHOWWINDOW: OnShowWindow(BOOL(w), UINT(l)); return 0;
    case WM_PAINT: OnPaint(); return 0;
    case WM_ERASEBKGND: {
      // A temporary wrapper around the sender's context; the pointer given to the handler is valid
      // only during the call.
      CDC dc;
      dc.Attach(reinterpret_cast<HDC>(w));
      const BOOL r = OnEraseBkgnd(&dc);
      dc.Detach();
      return r;
    }
    case WM_TIMER: OnTimer(UINT_PTR(w)); return 0;
    case WM_SETFOCUS: OnSetFocus(FromHandle(reinterpret_cast<HWND>(w))); return 0;
    case WM_KILLFOCUS: OnKillFocus(FromHandle(reinterpret_cast<HWND>(w))); return 0;
    case WM_GETDLGCODE: return LRESULT(OnGetDlgCode());
    case WM_SETCURSOR:
      return OnSetCursor(FromHandle(reinterpret_cast<HWND>(w)), Lo(uintptr_t(l)), Hi(uintptr_t(l)));
    case WM_MOUSEMOVE: OnMouseMove(UINT(w), CPoint(l)); return 0;
    case WM_MOUSELEAVE: OnMouseLeave(); return 0;
    case WM_MOUSEWHEEL: {
      // The wheel's point comes in screen coordinates.
      return OnMouseWheel(GET_KEYSTATE_WPARAM(w), GET_WHEEL_DELTA_WPARAM(w), CPoint(l));
    }
    case WM_LBUTTONDOWN: OnLButtonDown(UINT(w), CPoint(l)); return 0;
    case WM_LBUTTONUP: OnLButtonUp(UINT(w), CPoint(l)); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(UINT(w), CPoint(l)); return 0;
    case WM_RBUTTONDOWN: OnRButtonDown(UINT(w), CPoint(l)); return 0;
    case WM_RBUTTONUP: OnRButtonUp(UINT(w), CPoint(l)); return 0;
    case WM_KEYDOWN: OnKeyDown(UINT(w), Lo(uintptr_t(l)), Hi(uintptr_t(l))); return 0;
    case WM_KEYUP: OnKeyUp(UINT(w), Lo(uintptr_t(l)), Hi(uintptr_t(l))); return 0;
    case WM_CHAR: OnChar(UINT(w), Lo(uintptr_t(l)), Hi(uintptr_t(l))); return 0;
    case WM_HSCROLL:
      // The bar is null unless the handle in l belongs to a CScrollBar object. The position is
      // only 16 bits wide.
      OnHScroll(Lo(w), Hi(w), dynamic_cast<CScrollBar*>(FromHandle(reinterpret_cast<HWND>(l))));
      return 0;
    case WM_VSCROLL:
      OnVScroll(Lo(w), Hi(w), dynamic_cast<CScrollBar*>(FromHandle(reinterpret_cast<HWND>(l))));
      return 0;
    case WM_CONTEXTMENU: OnContextMenu(FromHandle(reinterpret_cast<HWND>(w)), CPoint(l)); return 0;
    // The window gaining the capture comes in l, unlike the focus messages, which carry the other
    // window in w.
    case WM_CAPTURECHANGED: OnCaptureChanged(FromHandle(reinterpret_cast<HWND>(l))); return 0;
    case WM_COMMAND:
      if (OnCommand(w, l)) return 0;
      handled = false;
      return 0;
    default: handled = false; return 0;
  }
}

// An override that calls its base version here gets the default processing of the recorded
// message; the arguments it passes are ignored.
int CWnd::OnCreate(CREATESTRUCT*) { return int(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnSizing(UINT, RECT*) { Default(); }
void CWnd::OnMoving(UINT, RECT*) { Default(); }
void CWnd::OnExitSizeMove() { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return BOOL(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
UINT CWnd::OnGetDlgCode() { return UINT(Default()); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return BOOL(Default()); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnMouseLeave() { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return BOOL(Default()); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
  const DWORD style = GetStyle();
  // Removal comes first, so a bit in both masks ends up set: style 5 with remove 4 and add 2 gives
  // 3.
  const DWORD next = (style & ~remove) | add;
  if (next == style) return FALSE;
  ::SetWindowLongPtr(m_hWnd, GWL_STYLE, LONG_PTR(next));
  // Size, position and order stay as they are; only the caller's extra flags take effect, such as
  // SWP_FRAMECHANGED to have the frame recalculated.
  if (flags != 0) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER);
  return TRUE;
}

BOOL CWnd::GetScrollInfo(int bar, SCROLLINFO* info, UINT mask) {
  if (info == nullptr) return FALSE;
  // Replaces whatever mask the caller put in the structure.
  info->fMask = mask;
  return ::GetScrollInfo(m_hWnd, bar, info);
}

CDC* CWnd::GetDC() {
  HDC h = ::GetDC(m_hWnd);
  if (h == nullptr) return nullptr;
  // The wrapper does not own the context, so deleting it directly would leave the context
  // unreleased. Pass it to ReleaseDC on the same window object instead.
  CDC* dc = new CDC;
  dc->Attach(h);
  return dc;
}

int CWnd::ReleaseDC(CDC* dc) {
  if (dc == nullptr) return 0;
  const int r = ::ReleaseDC(m_hWnd, dc->Detach());
  delete dc;
  return r;
}

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  // CWnd::Create adds WS_CHILD, so the caller need not include it.
  return CWnd::Create(KVR_SCROLLBAR_CLASS, nullptr, style, rect, parent, id);
}

BOOL CScrollBar::GetScrollInfo(SCROLLINFO* info, UINT mask) {
  if (info == nullptr) return FALSE;
  info->fMask = mask;
  return ::GetScrollInfo(m_hWnd, SB_CTL, info);
}

namespace {
// The cursors that wait cursors replaced, innermost last.
thread_local std::vector<HCURSOR> t_beforeWait;
}  // namespace

// SetCursor returns the cursor it replaces, which is kept for the matching end. With an arrow
// showing, two nested calls store the arrow and then the wait cursor; the first end shows the wait
// cursor again, the second the arrow.
void CWnd::BeginWaitCursor() { t_beforeWait.push_back(::SetCursor(::LoadCursor(nullptr, IDC_WAIT))); }

void CWnd::EndWaitCursor() {
  // An end without a matching begin changes nothing.
  if (t_beforeWait.empty()) return;
  ::SetCursor(t_beforeWait.back());
  t_beforeWait.pop_back();
}

// Shares the stack with BeginWaitCursor, so the two kinds may be mixed on a thread as long as they
// end in reverse order.
CWaitCursor::CWaitCursor() { t_beforeWait.push_back(::SetCursor(::LoadCursor(nullptr, IDC_WAIT))); }

CWaitCursor::~CWaitCursor() {
  if (t_beforeWait.empty()) return;
  ::SetCursor(t_beforeWait.back());
  t_beforeWait.pop_back();
}
