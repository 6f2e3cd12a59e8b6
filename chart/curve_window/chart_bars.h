// The scroll bars of a chart: the X zoom bar under the plots while the X axis
// is zoomed, the scroll bar of the sub-window stack, and the Y zoom bar of a
// sub-window. They are child controls of the chart window that report to it;
// they draw nothing into the chart's back buffer. Mouse moves and left-button
// releases over a bar go on to the chart, so that splitter, cursor and zoom
// drags keep working while the mouse is over it.
#pragma once

#include "foundation/geometry.h"
#include "platform/wnd.h"

class CKVRCurveWnd;

// Sends the message to the chart's target window at the point converted from
// the window's client coordinates to the target's (through the screen), with
// wParam 0 and the point packed in 16 bits each.
void ForwardMouseToChart(const CWnd& from, const CKVRCurveWnd* chart, UINT message, POINT point);

// What the three bars share: the chart they report to and the rectangle they
// were last placed at.
class CKVRChartBar : public CScrollBar {
 public:
  explicit CKVRChartBar(CKVRCurveWnd* chart) : m_owner(chart) {}
  CKVRCurveWnd* m_owner = nullptr;
  CKVRIntRect m_rect;

 protected:
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
};

class CKVRXZoomBar : public CKVRChartBar {
 public:
  using CKVRChartBar::CKVRChartBar;
};

class CKVRYScrollBar : public CKVRChartBar {
 public:
  using CKVRChartBar::CKVRChartBar;
};

class CKVRYZoomBar : public CKVRChartBar {
 public:
  using CKVRChartBar::CKVRChartBar;
};
