/*
 * Implements the edit control as a window procedure that keeps text and read-only state in the
 * window itself and only the font in a map beside it. A typed character rewrites the window text,
 * invalidates the window and then notifies the parent; painting later reads text, style and font
 * afresh. The mutex guards the font map alone and is released before any message goes out.
 * RegisterEditControlClass has to run before a control is created.
 */
#include "platform/edit_control.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/window.h"

namespace {

std::mutex g_mutex;
std::map<HWND, HFONT> g_fonts;

HFONT fontOf(HWND h) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_fonts.find(h);
  return it == g_fonts.end() ? nullptr : it->second;
}

// Sent, not posted, so the parent has dealt with the notification before the control goes on.
// Without a parent nothing happens.
void notifyParent(HWND h, WORD code) {
  HWND parent = GetParent(h);
  if (parent != nullptr)
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), code), reinterpret_cast<LPARAM>(h));
}

void paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (dc == nullptr) return;
  RECT client;
  GetClientRect(h, &client);
  // The defaults are set before the parent is asked, so a colour it chooses on WM_CTLCOLOREDIT
  // stands.
  SetTextColor(dc, 0);
  SetBkColor(dc, 0xFFFFFF);
  HWND parent = GetParent(h);
  LRESULT brush =
      parent ? SendMessage(parent, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h))
             : 0;
  // A brush from the parent is used but not deleted here; the white fallback is created and
  // deleted on the spot.
  if (brush != 0) {
    FillRect(dc, &client, reinterpret_cast<HBRUSH>(brush));
  } else {
    HBRUSH white = CreateSolidBrush(0xFFFFFF);
    FillRect(dc, &client, white);
    DeleteObject(white);
  }
  const DWORD style = DWORD(GetWindowLongPtr(h, GWL_STYLE));
  if (style & WS_BORDER) {
    HBRUSH black = CreateSolidBrush(0);
    FrameRect(dc, &client, black);
    DeleteObject(black);
    // Keeps the text off the one-pixel frame: an 80 by 20 field leaves 1 to 79 by 1 to 19.
    client.left += 1, client.top += 1, client.right -= 1, client.bottom -= 1;
  }
  const int n = GetWindowTextLength(h);
  std::string text(size_t(n) + 1, '\0');
  GetWindowText(h, text.data(), n + 1);
  HFONT font = fontOf(h);
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  UINT flags = DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER;
  if (style & ES_RIGHT)
    flags |= DT_RIGHT;
  else if (style & ES_CENTER)
    flags |= DT_CENTER;
  DrawText(dc, text.c_str(), n, &client, flags);
  if (old != nullptr) SelectObject(dc, old);
  EndPaint(h, &ps);
}

LRESULT editProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETFONT: {
      {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Only the handle is kept; the font must outlive its use here, and this code does not
        // delete it.
        g_fonts[h] = reinterpret_cast<HFONT>(wParam);
      }
      if (LOWORD(uintptr_t(lParam))) InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_GETFONT: return reinterpret_cast<LRESULT>(fontOf(h));
    case EM_SETREADONLY: {
      const DWORD style = DWORD(GetWindowLongPtr(h, GWL_STYLE));
      SetWindowLongPtr(h, GWL_STYLE, LONG_PTR(wParam ? style | ES_READONLY : style & ~ES_READONLY));
      return TRUE;
    }
    case WM_CHAR: {
      if (GetWindowLongPtr(h, GWL_STYLE) & ES_READONLY) return 0;
      const int n = GetWindowTextLength(h);
      std::string text(size_t(n) + 1, '\0');
      GetWindowText(h, text.data(), n + 1);
      text.resize(size_t(n));
      // Backspace is tested first because its code lies below 0x20, where other control characters
      // are dropped without a notification.
      if (wParam == VK_BACK) {
        if (!text.empty()) text.pop_back();
      } else if (wParam >= 0x20 && wParam <= 0xFF) {
        text += static_cast<char>(wParam);
      } else {
        return 0;
      }
      // The new text is stored before the parent hears of it, so a handler that reads the field
      // gets the current content.
      SetWindowText(h, text.c_str());
      InvalidateRect(h, nullptr, TRUE);
      notifyParent(h, EN_UPDATE);
      notifyParent(h, EN_CHANGE);
      return 0;
    }
    case WM_SETFOCUS: notifyParent(h, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: notifyParent(h, EN_KILLFOCUS); return 0;
    case WM_PAINT: paint(h); return 0;
    // Claims the background as erased, since paint fills the whole client area anyway.
    case WM_ERASEBKGND: return 1;
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> lock(g_mutex);
      // Drops the entry so that a later window with the same handle value does not inherit this
      // font.
      g_fonts.erase(h);
      break;
    }
    default: break;
  }
  return DefWindowProc(h, message, wParam, lParam);
}

}  // namespace

void RegisterEditControlClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASS wc;
    wc.lpfnWndProc = editProc;
    wc.lpszClassName = KVR_EDIT_CLASS;
    wc.hCursor = LoadCursor(nullptr, IDC_IBEAM);
    RegisterClass(&wc);
  });
}
