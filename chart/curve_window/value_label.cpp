/*
 * Shows a line of framed text in a child window over the chart. Create makes the window first and
 * then stores text, font, colour and rectangles, which OnPaint reads when the window is next
 * painted. SetTextAndMove changes that stored state and asks for a new paint. Mouse moves are
 * handed on to the owning chart, which also supplies the background colour.
 */
#include "chart/curve_window/value_label.h"

#include <algorithm>

#include "chart/curve_window/chart_bars.h"
#include "chart/curve_window/curve_wnd.h"
#include "chart/drawing/draw_context.h"

namespace {
constexpr const char* kLabelClassName = "KVRFlyingWndClass";
}  // namespace

CKVRFlyingWnd::~CKVRFlyingWnd() {
  if (m_hWnd != nullptr) CWnd::DestroyWindow();
}

void CKVRFlyingWnd::RegisterClass() {
  WNDCLASS wc;
  wc.style = CS_SAVEBITS;
  wc.lpfnWndProc = AfxWndProc;
  wc.lpszClassName = kLabelClassName;
  ::RegisterClass(&wc);
  m_className = kLabelClassName;
}

bool CKVRFlyingWnd::Create(CKVRCurveWnd* chart, const CKVRIntRect& rect, const CKVRFontDesc& font,
                           COLORREF textColor, const CKVRString& text) {
  RegisterClass();
  m_owner = chart;
  HWND parent = chart != nullptr ? chart->GetTargetWnd() : nullptr;
  // The owner is already stored here, so it stays set even when Create fails for want of a parent
  // window.
  if (parent == nullptr) return false;
  const CKVRIntRect r = rect.Normalized();
  if (!CreateEx(WS_EX_NOPARENTNOTIFY, m_className.CStr(), "", WS_CHILD | WS_VISIBLE, r.left, r.top,
                r.right - r.left, r.bottom - r.top, parent, nullptr))
    return false;
  RECT client;
  GetClientRect(&client);
  m_clientRect = CKVRIntRect{client.left, client.top, client.right, client.bottom};
  m_placedRect = rect;
  m_textColor = textColor;
  m_text = text;
  m_font = font;
  return true;
}

void CKVRFlyingWnd::SetTextAndMove(const CKVRIntRect& rect, const CKVRString& text) {
  m_text = text;
  if (m_hWnd == nullptr) return;
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  const CKVRIntRect r = rect.Normalized();
  // Client coordinates start at 0,0 whatever the position. This must be set before MoveWindow,
  // whose repaint draws the frame from it.
  m_clientRect = CKVRIntRect{0, 0, r.Width(), r.Height()};
  m_placedRect = rect;
  MoveWindow(r.left, r.top, r.Width(), r.Height(), TRUE);
}

void CKVRFlyingWnd::Destroy() {
  m_font.GetFont().DeleteObject();
  if (m_hWnd != nullptr) CWnd::DestroyWindow();
}

void CKVRFlyingWnd::OnPaint() {
  CPaintDC paint(this);
  CKVRDrawContext dc(paint.m_hDC);
  // An automatic or unfilled background has no colour of its own to paint
  // a solid label with: such labels are white.
  int32_t background = m_owner != nullptr ? m_owner->GetSettings().BackgroundColor : -1;
  // COLORREF has no negative colours, so -1 and -2 both become white.
  if (background < 0) background = 0xFFFFFF;
  HPEN pen = ::CreatePen(PS_SOLID, 1, 0);
  HBRUSH brush = ::CreateSolidBrush(COLORREF(background));
  // The old pen and brush are kept because GDI objects must be out of the DC before they are
  // deleted.
  HGDIOBJ oldPen = ::SelectObject(paint.m_hDC, pen);
  HGDIOBJ oldBrush = ::SelectObject(paint.m_hDC, brush);
  dc.SelectFont(m_font, true);

  const CKVRIntRect r = m_clientRect.Normalized();
  dc.FillRect(r, PATCOPY);
  ::SetBkMode(paint.m_hDC, TRANSPARENT);
  ::SetTextColor(paint.m_hDC, m_textColor);
  // Orientation counts tenths of a degree, so -900 runs downward and its glyphs extend left from
  // the origin. In a label 40 wide that text starts at x 38, upright text at x 2.
  const int x = m_font.Orientation == -900 ? r.right - 2 : r.left + 2;
  dc.TextOut(x, r.top + 1, m_text);
  ::MoveToEx(paint.m_hDC, r.left, r.bottom, nullptr);
  ::LineTo(paint.m_hDC, r.left, r.top);
  ::LineTo(paint.m_hDC, r.right - 1, r.top);
  ::LineTo(paint.m_hDC, r.right - 1, r.bottom - 1);
  ::LineTo(paint.m_hDC, r.left, r.bottom - 1);

  ::SetBkMode(paint.m_hDC, OPAQUE);
  ::SelectObject(paint.m_hDC, oldPen);
  ::SelectObject(paint.m_hDC, oldBrush);
  dc.RestoreFont();
  ::DeleteObject(pen);
  ::DeleteObject(brush);
}

void CKVRFlyingWnd::OnMouseMove(UINT, CPoint point) {
  ForwardMouseToChart(*this, m_owner, WM_MOUSEMOVE, point);
  Default();
}
