// CKVRXAxis: the one horizontal axis of a chart. Every sub-window and curve
// maps its x values through it; its older zoom levels hang from it as a chain
// of saved copies.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/kvrstring.h"
#include "foundation/timestamp.h"
#include "platform/gdi_types.h"

class CKVRCurveWnd;
class CKVRFlyingWnd;

class CKVRXAxis {
 public:
  explicit CKVRXAxis(CKVRCurveWnd* chart);
  CKVRXAxis(const CKVRXAxis&) = delete;
  CKVRXAxis& operator=(const CKVRXAxis&) = delete;
  ~CKVRXAxis();

  void Reset();
  void Assign(const CKVRXAxis& other);

  CKVRCurveWnd* GetOwner() const { return m_owner; }
  int GetType() const { return m_type; }
  CKVRString GetUnit() const { return m_unit; }
  double GetMin() const { return m_min; }
  double GetMax() const { return m_max; }
  int GetWindowMode() const { return m_windowMode; }
  bool IsZoomed() const { return m_older != nullptr; }

  // Each returns at once when nothing changes.
  bool SetRange(double min, double max, int mode, bool redraw);
  bool SetWindow(double width, int mode, bool redraw);
  void SetTicks(double step, bool ticksAtPoints, bool tickAuto);
  int SetType(int type);
  void SetUnit(const CKVRString& unit) { m_unit = unit; }
  void SetUnitType(int unitType) { m_unitType = unitType; }
  void SetRotation(int degrees) { m_rotation = int16_t(degrees); }

  // Fields in declaration order; the axis and zoom code reads and writes them.
  CKVRCurveWnd* m_owner = nullptr;
  CKVRXAxis* m_older = nullptr;         // owned chain of older zoom levels, newest first
  CKVRXAxis* m_storedWindow = nullptr;  // owned copy taken when a window mode placed its window
  int32_t m_type = 1;
  CKVRString m_unit;
  int32_t m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
  CKVRTimeStamp m_startTime;
  double m_min = 0.0;
  double m_max = 10.0;
  double m_displayEnd = 10.0;
  double m_windowWidth = 10.0;
  double m_firstTick = 0.0;
  double m_step = 0.0;
  uint8_t m_tickAuto = 1;
  int16_t m_pixelsPerStep = 0;
  uint8_t m_ticksAtPoints = 0;
  int32_t m_height = 0;
  int32_t m_windowMode = 0;
  int32_t m_unitType = 2;
  int16_t m_rotation = 0;
  double m_zoomWidth = 0.0;
  int32_t m_level = 0;
  double m_xValueSpan = 0.0;
  std::vector<POINT> m_labelPositions;
  std::vector<int32_t> m_tickPixels;
  std::vector<CKVRString> m_labelTexts;
  CKVRString m_unitLabel;
  int32_t m_unitLabelX = 0, m_unitLabelY = 0;
  CKVRFlyingWnd* m_cursorLabels[3] = {};  // slots 1 and 2 hold the labels of cursors 1 and 2
};
