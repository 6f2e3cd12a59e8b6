// CKVRYAxis: one vertical value axis of a sub-window. It maps values to pixel
// rows on a linear, logarithmic or decibel scale and keeps its own chain of
// zoom levels; curves of its sub-window draw on it.
#pragma once

#include <cstdint>

#include "foundation/geometry.h"
#include "foundation/kvrstring.h"

class CKVRCurveWnd;

class CKVRYAxis {
 public:
  explicit CKVRYAxis(CKVRCurveWnd* chart);
  CKVRYAxis(CKVRCurveWnd* chart, bool hidden);
  CKVRYAxis(const CKVRYAxis&) = delete;
  CKVRYAxis& operator=(const CKVRYAxis&) = delete;
  ~CKVRYAxis();

  void Reset();
  // Copies every field except zoomWidth; the saved states are shared.
  void Assign(const CKVRYAxis& other);

  CKVRCurveWnd* GetOwner() const { return m_owner; }
  CKVRString GetUnit() const { return m_unit; }
  void SetUnit(const CKVRString& unit) { m_unit = unit; }
  int GetType() const { return m_type; }
  double GetMin() const { return m_min; }
  double GetMax() const { return m_max; }
  bool IsHidden() const { return m_hidden != 0; }
  bool IsZoomed() const { return m_older != nullptr; }

  // Equal bounds with axisAuto off are refused; other equal bounds are
  // pushed apart by 5.
  bool SetRange(double min, double max, bool axisAuto);
  void SetTicks(double step, bool tickAuto);

  // Fields in declaration order; the axis and zoom code reads and writes them.
  CKVRCurveWnd* m_owner = nullptr;
  CKVRYAxis* m_older = nullptr;         // shared saved state of the previous zoom level
  CKVRYAxis* m_beforeDialog = nullptr;  // shared state before the Y-axis dialog's first change
  int32_t m_type = 0;
  CKVRString m_unit;
  CKVRIntRect m_scaleRect;
  CKVRIntRect m_axisRect;
  double m_min = 0.0;
  double m_max = 10.0;
  double m_displayEnd = 10.0;
  double m_firstTick = 0.0;
  double m_step = 0.0;
  uint8_t m_tickAuto = 1;
  int16_t m_pixelsPerStep = 0;
  int32_t m_width = 0;
  uint8_t m_axisAuto = 1;
  int32_t m_color = -1;
  uint8_t m_hidden = 0;
  int32_t m_unitType = 3;
  uint8_t m_rightSide = 0;
  uint8_t m_innermost = 1;
  uint8_t m_reversed = 0;
  uint8_t m_zeroCentered = 0;
  double m_meterAngle = 270.0;
  int16_t m_rotation = 0;
  double m_zoomWidth = 0.0;
  int32_t m_level = 0;
};
