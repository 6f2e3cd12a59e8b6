#include "chart/x_axis.h"

CKVRXAxis::CKVRXAxis(CKVRCurveWnd* chart) : m_owner(chart) { Reset(); }

CKVRXAxis::~CKVRXAxis() {
  // The chain is deleted one level at a time, so a long zoom history does not
  // recurse once per level.
  CKVRXAxis* older = m_older;
  m_older = nullptr;
  while (older != nullptr) {
    CKVRXAxis* next = older->m_older;
    older->m_older = nullptr;
    delete older;
    older = next;
  }
  delete m_storedWindow;
}

void CKVRXAxis::Reset() {
  m_type = 1;
  m_unit = CKVRString();
  m_left = m_top = m_right = m_bottom = 0;
  m_startTime = CKVRTimeStamp::Now();
  m_min = 0.0;
  m_max = 10.0;
  m_displayEnd = 10.0;
  m_windowWidth = 10.0;
  m_firstTick = 0.0;
  m_step = 0.0;
  m_tickAuto = 1;
  m_pixelsPerStep = 0;
  m_ticksAtPoints = 0;
  m_height = 0;
  m_windowMode = 0;
  m_unitType = 2;
  m_rotation = 0;
  m_zoomWidth = 0.0;
  m_level = 0;
  m_xValueSpan = 0.0;
  m_labelPositions.clear();
  m_tickPixels.clear();
  m_labelTexts.clear();
  m_unitLabel = CKVRString();
  m_unitLabelX = m_unitLabelY = 0;
  for (auto& label : m_cursorLabels) label = nullptr;
}

// Copies the state, but not the committed label layout. The m_older pointer is copied as it is, so
// afterwards both objects refer to the same chain and the caller has to settle which one owns it:
// PushZoomLevel hands it to the copy, StoreWindow clears it in the copy. The stored window is
// duplicated in depth.
void CKVRXAxis::Assign(const CKVRXAxis& other) {
  if (this == &other) return;
  m_owner = other.m_owner;
  m_unit = other.m_unit;
  m_left = other.m_left;
  m_top = other.m_top;
  m_right = other.m_right;
  m_bottom = other.m_bottom;
  m_min = other.m_min;
  m_max = other.m_max;
  m_displayEnd = other.m_displayEnd;
  m_windowWidth = other.m_windowWidth;
  m_tickAuto = other.m_tickAuto;
  m_firstTick = other.m_firstTick;
  m_step = other.m_step;
  m_pixelsPerStep = other.m_pixelsPerStep;
  m_ticksAtPoints = other.m_ticksAtPoints;
  m_height = other.m_height;
  m_windowMode = other.m_windowMode;
  m_startTime = other.m_startTime;
  m_type = other.m_type;
  m_unitType = other.m_unitType;
  m_older = other.m_older;
  m_level = other.m_level;
  m_xValueSpan = other.m_xValueSpan;
  delete m_storedWindow;
  m_storedWindow = nullptr;
  if (other.m_storedWindow != nullptr) {
    m_storedWindow = new CKVRXAxis(other.m_owner);
    m_storedWindow->Assign(*other.m_storedWindow);
  }
  // Label windows belong to the axis that showed them, so the copy starts without any; sharing
  // them would have two destructors hide the same window.
  for (auto& label : m_cursorLabels) label = nullptr;
}

bool CKVRXAxis::SetRange(double min, double max, int mode, bool /*redraw*/) {
  if (min == max && mode == 1) return false;
  if (min == m_min && max == m_max && mode == m_windowMode) return true;
  m_windowMode = mode;
  if (min == max) {
    min = 0.0;
    max = 10.0;
  }
  m_min = min;
  m_max = max;
  return true;
}

bool CKVRXAxis::SetWindow(double width, int mode, bool /*redraw*/) {
  if (width == 0.0) return false;
  if (width == m_windowWidth && mode == m_windowMode) return true;
  m_windowWidth = width;
  m_windowMode = mode;
  return true;
}

void CKVRXAxis::SetTicks(double step, bool ticksAtPoints, bool tickAuto) {
  m_step = step;
  m_ticksAtPoints = ticksAtPoints ? 1 : 0;
  m_tickAuto = tickAuto ? 1 : 0;
}

int CKVRXAxis::SetType(int type) {
  if (type == m_type) return type;
  m_type = type;
  return 0;
}
