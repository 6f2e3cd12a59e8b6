#include "chart/y_axis.h"

// m_owner has to be set before Reset runs, because Reset reads the chart mode through Host().
CKVRYAxis::CKVRYAxis(CKVRCurveWnd* chart) : m_owner(chart) { Reset(); }

CKVRYAxis::CKVRYAxis(CKVRCurveWnd* chart, bool hidden) : m_owner(chart) {
  Reset();
  m_hidden = hidden ? 1 : 0;
}

CKVRYAxis::~CKVRYAxis() = default;

void CKVRYAxis::Reset() {
  m_type = 0;
  m_unit = CKVRString();
  m_scaleRect = CKVRIntRect();
  m_min = 0.0;
  m_max = 10.0;
  m_displayEnd = 10.0;
  m_firstTick = 0.0;
  m_step = 0.0;
  m_tickAuto = 1;
  m_pixelsPerStep = 0;
  m_width = 0;
  m_axisAuto = 1;
  m_color = -1;
  m_hidden = 0;
  m_unitType = 3;
  m_rightSide = 0;
  m_innermost = 1;
  m_reversed = 0;
  m_zeroCentered = 0;
  m_meterAngle = 270.0;
  m_rotation = 0;
  m_zoomWidth = 0.0;
  m_level = 0;
}

void CKVRYAxis::Assign(const CKVRYAxis& other) {
  if (this == &other) return;
  const double zoomWidth = m_zoomWidth;
  m_owner = other.m_owner;
  m_older = other.m_older;
  m_beforeDialog = other.m_beforeDialog;
  m_type = other.m_type;
  m_unit = other.m_unit;
  m_scaleRect = other.m_scaleRect;
  m_axisRect = other.m_axisRect;
  m_min = other.m_min;
  m_max = other.m_max;
  m_displayEnd = other.m_displayEnd;
  m_firstTick = other.m_firstTick;
  m_step = other.m_step;
  m_tickAuto = other.m_tickAuto;
  m_pixelsPerStep = other.m_pixelsPerStep;
  m_width = other.m_width;
  m_axisAuto = other.m_axisAuto;
  m_color = other.m_color;
  m_hidden = other.m_hidden;
  m_unitType = other.m_unitType;
  m_rightSide = other.m_rightSide;
  m_innermost = other.m_innermost;
  m_reversed = other.m_reversed;
  m_zeroCentered = other.m_zeroCentered;
  m_meterAngle = other.m_meterAngle;
  m_rotation = other.m_rotation;
  m_level = other.m_level;
  m_zoomWidth = zoomWidth;
}

bool CKVRYAxis::SetRange(double min, double max, bool axisAuto) {
  if (min == max && !axisAuto) return false;
  if (min == m_min && max == m_max && (m_axisAuto != 0) == axisAuto) return true;
  if (min == max) {
    min -= 5.0;
    max += 5.0;
  }
  m_min = min;
  m_max = max;
  m_axisAuto = axisAuto ? 1 : 0;
  return true;
}

void CKVRYAxis::SetTicks(double step, bool tickAuto) {
  m_step = step;
  m_tickAuto = tickAuto ? 1 : 0;
}
