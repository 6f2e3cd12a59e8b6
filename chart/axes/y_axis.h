// CKVRYAxis: one vertical value axis of a sub-window. It maps values to pixel
// rows on a linear, logarithmic or decibel scale, chooses its tick step,
// measures and draws its tick marks, labels and unit, and keeps its own chain
// of zoom levels; curves of its sub-window draw on it.
//
// Scales (Type): 0 linear, 1 log10, 2 decibel (20 log10). On scales 1 and 2
// the range and the ticks are kept in scale units.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "chart/chart_codes.h"
#include "foundation/geometry.h"
#include "foundation/kvrstring.h"

class CKVRCurveWnd;
class CKVRDrawContext;
class CKVRFontDesc;
struct CKVRAxisHost;

class CKVRYAxis {
 public:
  explicit CKVRYAxis(CKVRCurveWnd* chart);
  CKVRYAxis(CKVRCurveWnd* chart, bool hidden);
  CKVRYAxis(const CKVRYAxis&) = delete;
  CKVRYAxis& operator=(const CKVRYAxis&) = delete;
  ~CKVRYAxis();

  // The defaults; the colour is 0 in chart mode 4. The axis rectangle stays.
  void Reset();
  // Copies every field except zoomWidth; the saved states are shared.
  void Assign(const CKVRYAxis& other);

  // Zoom levels: saved states, newest first, shared with the axes copied
  // from this one; a saved state is freed when no axis refers to it.
  CKVRYAxis* PushZoomLevel(int level);
  CKVRYAxis* FindLevel(int level);
  // Drops the saved states above the level, taking their level numbers and
  // their states before the dialog; the range is not restored here.
  void PopToLevel(int level);
  double GetUnzoomedMin() const;
  double GetUnzoomedMax() const;
  // The state before the Y-axis dialog's first change (shared).
  CKVRYAxis* GetBeforeDialog() const { return m_beforeDialog; }
  void SetBeforeDialog(CKVRYAxis* state);

  CKVRCurveWnd* GetOwner() const { return m_owner; }
  CKVRString GetUnit() const { return m_unit; }
  KVRYScale GetType() const { return m_type; }
  double GetMin() const { return m_min; }
  double GetMax() const { return m_max; }
  double GetDisplayEnd() const { return m_displayEnd; }
  double GetFirstTick() const { return m_firstTick; }
  double GetStep() const { return m_step; }
  int GetPixelsPerStep() const { return m_pixelsPerStep; }
  int GetWidth() const { return m_width; }
  bool IsHidden() const { return m_hidden != 0; }
  bool IsZoomed() const { return m_older != nullptr; }

  // Setters. Each does nothing when nothing changes; a change lays the
  // ticks out again and invalidates the scale rectangle.
  void SetRects(const CKVRIntRect& scaleRect, const CKVRIntRect& axisRect);
  // Equal bounds with axisAuto off are refused; other equal bounds are
  // pushed apart by 5.
  bool SetRange(double min, double max, bool axisAuto);
  void SetTicks(double step, bool tickAuto);
  void SetTickCount(double count, bool tickAuto);
  void SetType(KVRYScale scale);
  // Non-zero when the unit is unchanged.
  int SetUnit(const CKVRString& unit);
  void SetColor(int32_t colour);
  void SetUnitType(int unitType);
  void SetReversed(bool reversed);
  void SetZeroCentered(bool zeroCentered);
  void SetRotation(int degrees);
  void Invalidate();
  bool HitTest(const POINT& point) const;

  // Mapping: min lies 2 pixels above the scale bottom, the display end one
  // below its top; reversed axes grow downwards.
  int ValueToPixel(double y) const;
  double PixelToValue(int pixel) const;
  // A data value in scale units; on scales 1 and 2 values not above 0 map to
  // min - 1000, far below the visible range.
  double ToScale(double value) const;
  int GetLabelExponent() const;
  // The names of the curves on this axis joined by ", "; once the text has
  // 20 characters, ", ..." stands for the rest.
  CKVRString GetCurveNames() const;
  int GetUsableHeight() const { return m_scaleRect.Height() - 3; }

  void UpdateTicks();
  // The texts of the tick labels, lowest tick first, and of the unit ("dB" on
  // the decibel scale), as DrawLabels writes them.
  void FormatTickLabels(std::vector<CKVRString>& labels, CKVRString& unit) const;
  void DrawTicks(CKVRDrawContext& context, bool layoutOnly);
  // Returns the tallest label; in layout mode it also measures the width.
  int DrawLabels(CKVRDrawContext& context, CKVRFontDesc& font, bool layoutOnly);
  void Draw(CKVRDrawContext& context, bool layoutOnly);

  // Fields in declaration order; the axis and zoom code reads and writes them.
  CKVRCurveWnd* m_owner = nullptr;
  CKVRYAxis* m_older = nullptr;         // shared saved state of the previous zoom level
  CKVRYAxis* m_beforeDialog = nullptr;  // shared state before the Y-axis dialog's first change
  KVRYScale m_type = KVR_YSCALE_LINEAR;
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
  KVRUnitKind m_unitType = KVR_UNIT_PREFIXES;
  uint8_t m_rightSide = 0;
  uint8_t m_innermost = 1;
  uint8_t m_reversed = 0;
  uint8_t m_zeroCentered = 0;
  double m_meterAngle = 270.0;
  int16_t m_rotation = 0;
  double m_zoomWidth = 0.0;
  int32_t m_level = 0;

 private:
  // How many axes refer to this one as their older or before-dialog state.
  int m_shares = 0;
  static void Share(CKVRYAxis* state);
  static void Release(CKVRYAxis* state);
  CKVRAxisHost& Host() const;
  double Factor() const;
  // The value a tick shows: 10^v on the logarithmic scale.
  double TickLabelValue(double v) const { return m_type == KVR_YSCALE_LOG ? std::pow(10.0, v) : v; }
  int TickCount() const;
};
