/*
 * Hands mouse moves and left-button releases over a bar to the chart, then runs the bar's default
 * handling.
 */
#include "chart/curve_window/chart_bars.h"

#include "chart/curve_window/curve_wnd.h"

void ForwardMouseToChart(const CWnd& from, const CKVRCurveWnd* chart, UINT message, POINT point) {
  HWND target = chart != nullptr ? chart->GetTargetWnd() : nullptr;
  if (target == nullptr || from.m_hWnd == nullptr) return;
  // Converts the by-value copy in place; SendMessage returns only once the target has processed
  // the message.
  from.ClientToScreen(&point);
  ::ScreenToClient(target, &point);
  ::SendMessage(target, message, 0, MAKELPARAM(point.x, point.y));
}

void CKVRChartBar::OnMouseMove(UINT, CPoint point) {
  ForwardMouseToChart(*this, m_owner, WM_MOUSEMOVE, point);
  Default();
}

void CKVRChartBar::OnLButtonUp(UINT, CPoint point) {
  ForwardMouseToChart(*this, m_owner, WM_LBUTTONUP, point);
  Default();
}
