/*
 * Hosts an edit control inside a child window and passes the entered text to an owner window by
 * message. The rectangle, text and style fields are read while the windows are created, so they
 * must be set before Create. Loss of focus ends the edit: the text is copied back into its field,
 * the host is hidden and the owner is notified, at most once per object.
 */
#include "chart/grid/edit_ctrl.h"

#include <mutex>
#include <string>

#include "platform/edit_control.h"

namespace {

constexpr const char* kEditorClass = "KVREditCtrlClass";

void registerEditorClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterEditControlClass();
    WNDCLASS wc;
    wc.lpfnWndProc = AfxWndProc;
    wc.lpszClassName = kEditorClass;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    RegisterClass(&wc);
  });
}

}  // namespace

CKVREditCtrl::CKVREditCtrl(CWnd* ownerWindow) : owner(ownerWindow) {}

CKVREditCtrl::~CKVREditCtrl() {
  // Destroying the window must not report the text a second time.
  m_ended = true;
  if (m_hWnd != nullptr) DestroyWindow();
}

// Stores edges, not a size: x 10 with width 80 gives right 90, and Create subtracts them to get 80
// back. A window that already exists is not moved.
void CKVREditCtrl::SetRect(int x, int y, int width, int height) {
  left = x;
  top = y;
  right = x + width;
  bottom = y + height;
}

void CKVREditCtrl::SetFont(const CKVRFontDesc& desc, bool redraw) {
  font = desc;
  HFONT handle = font.GetFont().GetSafeHandle();
  if (m_edit != nullptr) ::SendMessage(m_edit, WM_SETFONT, reinterpret_cast<WPARAM>(handle), redraw ? 1 : 0);
}

BOOL CKVREditCtrl::Create(CWnd* parent) {
  registerEditorClass();
  if (!CreateEx(0, kEditorClass, "", WS_CHILD, left, top, right - left, bottom - top,
                parent ? parent->m_hWnd : nullptr, reinterpret_cast<HMENU>(uintptr_t(kTemplateId))))
    return FALSE;
  return OnInitDialog();
}

BOOL CKVREditCtrl::OnInitDialog() {
  const int width = right - left, height = bottom - top;
  DWORD style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | editStyle;
  m_edit = ::CreateWindowEx(0, KVR_EDIT_CLASS, text.CStr(), style, 0, 0, width, height, m_hWnd,
                            reinterpret_cast<HMENU>(uintptr_t(kEditId)), nullptr, nullptr);
  if (m_edit == nullptr) return FALSE;
  if (border) {
    ::SetWindowLongPtr(m_edit, GWL_STYLE, LONG_PTR(style | WS_BORDER));
    ::SetWindowPos(m_edit, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  }
  ShowWindow(SW_SHOW);
  ::SetFocus(m_edit);
  return TRUE;
}

void CKVREditCtrl::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  // WM_SIZE can arrive while CreateEx is still running, before the edit control exists.
  if (m_edit != nullptr) ::MoveWindow(m_edit, 0, 0, cx, cy, TRUE);
}

BOOL CKVREditCtrl::OnCommand(WPARAM w, LPARAM l) {
  if (LOWORD(w) == kEditId && HIWORD(w) == EN_KILLFOCUS) {
    OnEditKillFocus();
    return TRUE;
  }
  return CWnd::OnCommand(w, l);
}

LRESULT CKVREditCtrl::WindowProc(UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_CTLCOLOREDIT) return OnCtlColor(reinterpret_cast<HDC>(w), reinterpret_cast<HWND>(l));
  return CWnd::WindowProc(msg, w, l);
}

LRESULT CKVREditCtrl::OnCtlColor(HDC dc, HWND control) {
  // The base handler runs first so that its text colour is overridden here; -1 keeps the base's
  // choice.
  const LRESULT brush =
      CWnd::WindowProc(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
  if (textColor != -1) ::SetTextColor(dc, static_cast<COLORREF>(textColor));
  return brush;
}

void CKVREditCtrl::OnEditKillFocus() {
  if (m_ended || m_edit == nullptr) return;
  // Set before the window is hidden, so a focus notice caused by hiding it returns at the check
  // above.
  m_ended = true;
  const int n = ::GetWindowTextLength(m_edit);
  // The length excludes the terminator: "abc" gives n = 3 and needs 4 bytes.
  std::string buffer(size_t(n) + 1, '\0');
  ::GetWindowText(m_edit, buffer.data(), n + 1);
  text = buffer.c_str();
  if (m_hWnd != nullptr) ShowWindow(SW_HIDE);
  // The owner's handler may delete the editor (a host that rebuilds the grid
  // on the edit event), so the notice is the last thing it does.
  const HWND target = message != 0 && owner != nullptr ? owner->m_hWnd : nullptr;
  // For a window of the same thread this call returns only after the handler has run.
  if (target != nullptr) ::SendNotifyMessage(target, message, wParam, lParam);
}
