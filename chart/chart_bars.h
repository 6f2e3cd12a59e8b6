// The scroll bars of a chart: the X zoom bar under the plots while the X axis
// is zoomed, the scroll bar of the sub-window stack, and the Y zoom bar of a
// sub-window. They are child controls of the chart window that report to it;
// they draw nothing into the chart's back buffer.
#pragma once

#include "foundation/geometry.h"
#include "platform/wnd.h"

class CKVRCurveWnd;

// What the three bars share: the chart they report to and the rectangle they
// were last placed at.
class CKVRChartBar : public CScrollBar {
 public:
  explicit CKVRChartBar(CKVRCurveWnd* chart) : m_owner(chart) {}
  CKVRCurveWnd* m_owner = nullptr;
  CKVRIntRect m_rect;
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
