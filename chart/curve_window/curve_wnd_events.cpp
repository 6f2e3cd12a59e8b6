// The curve window's listeners: the events it sends and posts to the
// windows that asked for them, and the input that a listener takes over.
#include "chart/curve_window/curve_wnd.h"
#include "chart/notify_list.h"

void CKVRCurveWnd::AddListener(KVRNotifyEvent event, UINT message, HWND window) {
  m_listeners.AddListener(event, message, window);
}

void CKVRCurveWnd::RemoveListener(KVRNotifyEvent event, HWND window) {
  m_listeners.RemoveListener(event, window);
}

bool CKVRCurveWnd::HasListener(KVRNotifyEvent event) const { return m_listeners.HasListener(event); }

// The chart's own window handle travels in wParam, so one window can listen to several charts and
// tell them apart.
void CKVRCurveWnd::SendEvent(KVRNotifyEvent event) { SendEventParams(event, WPARAM(m_hWnd), 0); }

void CKVRCurveWnd::PostEvent(KVRNotifyEvent event) { PostEventParams(event, WPARAM(m_hWnd), 0); }

void CKVRCurveWnd::SendEventParams(KVRNotifyEvent event, WPARAM wParam, LPARAM lParam) {
  if (HasListener(event)) m_listeners.Send(event, wParam, lParam);
}

void CKVRCurveWnd::PostEventParams(KVRNotifyEvent event, WPARAM wParam, LPARAM lParam) {
  if (HasListener(event)) m_listeners.Post(event, wParam, lParam);
}

// Sends the index of the first sub-window whose height range holds the point. A click outside all
// of them reports 0 as well, just like one in the first sub-window.
void CKVRCurveWnd::SendClickEvent(POINT point) {
  if (!HasListener(KVR_EVENT_CLICK)) return;
  WPARAM index = 0;
  for (size_t i = 0; i < m_subWindows.size(); ++i)
    if (m_subWindows[i]->ContainsY(point.y)) {
      index = WPARAM(i);
      break;
    }
  // The point lives only while the listener handles the message.
  int32_t click[3] = {point.x, point.y, 1};
  m_listeners.Send(1, index, LPARAM(click));
}

// The first taker gets the press: an active popup, then a button listener, then a click listener,
// and only then the chart's own input. A listener thus replaces zooming, cursor and splitter
// drags.
void CKVRCurveWnd::OnLButtonDown(UINT, CPoint point) {
  m_leftButtonDown = true;
  // Cleared on press and on release, so that each drag measures from its own first move. This
  // happens before the early returns, which would otherwise leave an old reference in force.
  m_dragReferenceRecorded = false;
  if (m_popupActive) {
    Default();
    return;
  }
  SetFocus();
  if (HasListener(KVR_EVENT_LBUTTON_DOWN)) {
    SendEvent(KVR_EVENT_LBUTTON_DOWN);
    return;
  }
  if (HasListener(KVR_EVENT_CLICK)) {
    SendClickEvent(WindowToChart(point));
    Default();
    return;
  }
  // Both forms of the point are needed: hit tests work in chart coordinates, while the rubber band
  // is drawn in window coordinates.
  LeftButtonDownInput(WindowToChart(point), point);
}

void CKVRCurveWnd::OnLButtonUp(UINT, CPoint point) {
  m_leftButtonDown = false;
  m_dragReferenceRecorded = false;
  if (m_popupActive) {
    Default();
    return;
  }
  if (HasListener(KVR_EVENT_LBUTTON_UP)) {
    m_dragReference = POINT{};
    SendEvent(KVR_EVENT_LBUTTON_UP);
    return;
  }
  LeftButtonUpInput(WindowToChart(point));
}

void CKVRCurveWnd::OnMouseMove(UINT flags, CPoint point) {
  if (m_popupActive) {
    Default();
    return;
  }
  // Both tests matter: the press must have reached this window, and the button must still be down
  // according to this message.
  if (m_leftButtonDown && (flags & MK_LBUTTON) != 0 && HasListener(KVR_EVENT_DRAG)) {
    Default();
    const POINT p = WindowToChart(point);
    // The first move only sets the reference and sends nothing. Later moves report their distance
    // from it, not from the previous move: after (10,10), a move to (15,7) sends 5 and -3.
    if (!m_dragReferenceRecorded) {
      m_dragReference = p;
      m_dragReferenceRecorded = true;
      return;
    }
    SendEventParams(KVR_EVENT_DRAG, WPARAM(m_hWnd),
                    MAKELPARAM(p.x - m_dragReference.x, p.y - m_dragReference.y));
    return;
  }
  MouseMoveInput(WindowToChart(point), point);
}

// The point goes out in window coordinates, unlike the drag distances, which are taken in chart
// coordinates.
void CKVRCurveWnd::OnRButtonDown(UINT, CPoint point) {
  if (!m_popupActive) SendEventParams(KVR_EVENT_RBUTTON_DOWN, WPARAM(m_hWnd), MAKELPARAM(point.x, point.y));
  Default();
}

void CKVRCurveWnd::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  UINT message = 0, code = 0;
  HWND bar = nullptr;
  // The vertical keys work on the zoom bar of the first visible sub-window only; the others cannot
  // be scrolled from the keyboard here.
  const CKVRSubWindow* first = GetFirstVisibleSubWindow();
  HWND yBar = first != nullptr && first->m_zoomBar != nullptr ? first->m_zoomBar->m_hWnd : nullptr;
  HWND xBar = m_xZoomBar ? m_xZoomBar->m_hWnd : nullptr;
  switch (int(key)) {
    case VK_PRIOR: message = WM_VSCROLL, code = SB_PAGEUP, bar = yBar; break;
    case VK_NEXT: message = WM_VSCROLL, code = SB_PAGEDOWN, bar = yBar; break;
    case VK_UP: message = WM_VSCROLL, code = SB_LINEUP, bar = yBar; break;
    case VK_DOWN: message = WM_VSCROLL, code = SB_LINEDOWN, bar = yBar; break;
    // The line and end codes have the same values for both directions in Win32, so SB_LINEUP means
    // left here and SB_TOP the left end.
    case VK_LEFT: message = WM_HSCROLL, code = SB_LINEUP, bar = xBar; break;
    case VK_RIGHT: message = WM_HSCROLL, code = SB_LINEDOWN, bar = xBar; break;
    case VK_HOME: message = WM_HSCROLL, code = SB_TOP, bar = xBar; break;
    case VK_END: message = WM_HSCROLL, code = SB_BOTTOM, bar = xBar; break;
    // Listeners hear only of keys outside the list above. A scroll key is used up even when its
    // bar does not exist.
    default: PostEventParams(KVR_EVENT_KEY, WPARAM(key), MAKELPARAM(int(flags), int(repeat))); return;
  }
  // The keys go through the bars' handlers, so that a turned chart turns
  // their directions as it turns the bars'.
  if (bar != nullptr) ::SendMessage(m_hWnd, message, MAKEWPARAM(int(code), 0), LPARAM(bar));
}
