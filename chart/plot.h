// CKVRPlot: one curve of the chart. It binds one of the chart's channel
// copies to the X axis and to one Y axis of its sub-window and holds the
// display properties of a PLOT settings record; it owns its limit lines and
// markers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "chart/plot_marks.h"
#include "foundation/geometry.h"
#include "foundation/kvrstring.h"

class CKVRChannel;
class CKVRCurveWnd;
class CKVRFlyingWnd;
class CKVRXAxis;
class CKVRYAxis;

class CKVRPlot {
 public:
  explicit CKVRPlot(CKVRCurveWnd* chart);
  CKVRPlot(const CKVRPlot&) = delete;
  CKVRPlot& operator=(const CKVRPlot&) = delete;
  ~CKVRPlot();

  // Copies the properties and the bindings; the cursor label is not copied,
  // limits and markers become copies of the other's.
  void Assign(const CKVRPlot& other);
  // Stores the three bindings while holding the channel's lock; a lock that
  // times out does not stop the binding.
  void SetChannel(CKVRChannel* channel, CKVRXAxis* xAxis, CKVRYAxis* yAxis);

  CKVRCurveWnd* GetOwner() const { return m_owner; }
  CKVRChannel* GetChannel() const { return m_channel; }
  CKVRXAxis* GetXAxis() const { return m_xAxis; }
  CKVRYAxis* GetYAxis() const { return m_yAxis; }
  CKVRString GetName() const;
  CKVRString GetGroupName() const;
  int GetStyle() const { return m_plotStyle; }
  int GetState() const { return m_state; }
  int GetOwnColor() const { return m_color; }
  // A drawn curve is shown (state 1) and not taken out by its value list.
  bool IsDrawn() const { return m_state == 1 && m_valueList != 2; }

  // Setters of the form (value, redraw): an unchanged value does nothing.
  void SetStyle(int style, bool redraw);
  void SetSymbol(int symbol, bool redraw);
  void SetValueList(int valueList, bool redraw);
  void SetColor(int color, bool redraw);
  void SetColor2(int color, bool redraw);
  void SetGapInterpol(bool on, bool redraw);
  void SetMarkerMode(int mode, bool redraw);
  void SetShowInLegend(bool on, bool redraw);
  void SetShowAtCursor(bool on, bool redraw);
  void SetShowValue(bool on, bool redraw);
  void SetPrecision(int precision, bool redraw);
  void SetBarHeight(int height, bool redraw);
  void SetState(int state, bool redraw);

  // Limits and markers are replaced as a whole by those of a settings record.
  void SetLimits(const CKVRRecordList<CKVRLimitSettings>& limits);
  void SetMarkers(const CKVRRecordList<CKVRMarkerSettings>& markers);
  int GetLimitCount() const { return int(m_limits.size()); }
  int GetMarkerCount() const { return int(m_markers.size()); }
  CKVRPlotLimit* GetLimit(unsigned i) const { return i < m_limits.size() ? m_limits[i].get() : nullptr; }
  CKVRPlotMarker* GetMarker(unsigned i) const { return i < m_markers.size() ? m_markers[i].get() : nullptr; }

  // Fields in declaration order.
  CKVRCurveWnd* m_owner = nullptr;
  CKVRFlyingWnd* m_cursorLabel = nullptr;
  CKVRChannel* m_channel = nullptr;
  CKVRXAxis* m_xAxis = nullptr;
  CKVRYAxis* m_yAxis = nullptr;
  CKVRIntRect m_fullRect;
  CKVRIntRect m_visibleRect;
  int32_t m_plotStyle = 0;
  int32_t m_symbol = 0;
  int32_t m_valueList = 0;
  POINT m_lastPoint{-1, -1};
  int32_t m_color = -1;
  int32_t m_color2 = -1;
  uint8_t m_gapInterpol = 0;
  int32_t m_state = 1;
  int32_t m_markerMode = 1;
  uint8_t m_showInLegend = 1;
  uint8_t m_showAtCursor = 1;
  int16_t m_precision = -1;
  CKVRPlotMarker m_labelTemplate;
  int32_t m_barTop = 0;
  uint8_t m_showValue = 0;
  POINT m_gaugeCentre{-1, -1};
  int32_t m_gaugeRadius = 0;
  int16_t m_barHeight = 10;
  std::vector<std::unique_ptr<CKVRPlotLimit>> m_limits;
  std::vector<std::unique_ptr<CKVRPlotMarker>> m_markers;
  std::vector<CKVRIntRect> m_textBoxes;
};
