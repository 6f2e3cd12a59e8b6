// CKVRPlot: one curve of the chart. It binds one of the chart's channel
// copies to the X axis and to one Y axis of its sub-window and holds the
// display properties of a PLOT settings record; it owns its limit lines and
// markers.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "chart/chart_codes.h"
#include "chart/plots/plot_marks.h"
#include "foundation/geometry.h"
#include "foundation/kvrstring.h"
#include "model/value_sweep.h"

class CKVRChannel;
class CKVRCurveWnd;
class CKVRDrawContext;
class CKVRFlyingWnd;
class CKVRXAxis;
struct CKVRPlotHost;
class CKVRYAxis;

// A point symbol (0 a single pixel, 1 to 8 the shapes) at p, every coordinate
// limited to the clip rectangle; drawn with the selected pen, the end pixels
// of the crosses in the given colour. The current position ends at p.
void DrawSymbol(CKVRDrawContext* dc, const CKVRIntRect& clip, POINT p, KVRSymbol symbol, COLORREF colour);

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
  KVRPlotStyle GetStyle() const { return m_plotStyle; }
  KVRCurveState GetState() const { return m_state; }
  int GetOwnColor() const { return m_color; }
  // A drawn curve is shown (state 1) and not taken out by its value list.
  bool IsDrawn() const { return m_state == KVR_CURVE_ON && m_valueList != KVR_VALUE_LIST_LEFT_OUT; }

  // Setters of the form (value, redraw): an unchanged value does nothing.
  void SetStyle(KVRPlotStyle style, bool redraw);
  void SetSymbol(KVRSymbol symbol, bool redraw);
  void SetValueList(int valueList, bool redraw);
  void SetColor(int color, bool redraw);
  void SetColor2(int color, bool redraw);
  void SetGapInterpol(bool on, bool redraw);
  void SetMarkerMode(KVRMarkerMode mode, bool redraw);
  void SetShowInLegend(bool on, bool redraw);
  void SetShowAtCursor(bool on, bool redraw);
  void SetShowValue(bool on, bool redraw);
  void SetPrecision(int precision, bool redraw);
  void SetBarHeight(int height, bool redraw);
  void SetState(KVRCurveState state, bool redraw);

  // Limits and markers are replaced as a whole by those of a settings record.
  void SetLimits(const CKVRRecordList<CKVRLimitSettings>& limits);
  void SetMarkers(const CKVRRecordList<CKVRMarkerSettings>& markers);
  // Own colour, else the channel's display colour, else the chart's
  // automatic colour for this curve.
  int GetColor() const;
  bool IsMatrix() const;
  // Styles that hold each value until the next sample.

  // Axis shortcuts; nothing without a Y axis.
  void SetYRange(double min, double max);
  void SetYTicks(double step, bool automatic);

  // Both rectangles are stored when either differs.
  void SetRects(const CKVRIntRect& full, const CKVRIntRect& visible);
  const CKVRIntRect& GetFullRect() const { return m_fullRect; }
  const CKVRIntRect& GetVisibleRect() const { return m_visibleRect; }
  void Invalidate();
  void OnXAxisChanged(const CKVRXAxis* axis);
  void OnYAxisChanged(const CKVRYAxis* axis);

  // The pixel of (x, y); scale is pixels per x unit. Columns far outside
  // saturate instead of overflowing.
  void ValueToPoint(double x, double y, POINT& out, double scale) const;
  // The x at a pixel column and the curve's value there in scale units: step
  // styles hold the earlier sample, the others interpolate. False without a
  // channel or axes.
  bool GetValueAtPixel(int px, double& x, double& v) const;
  bool GetMatrixValueAtPixel(int px, int py, double& v) const;
  // The text of a value in scale units and its unit.
  void FormatValue(double v, CKVRString& text, CKVRString& unit) const;

  // Whether a click at p (chart coordinates) hits the curve, within 5
  // pixels; gauges are hit on the ring of their scale.
  bool HitTest(POINT p) const;
  bool HitTestGauge(POINT p) const;
  // The channel text at p's column, empty outside the curve.
  CKVRString GetLinkTextAtPoint(POINT p) const;

  // Drawing.
  void Draw(CKVRDrawContext* dc);
  void DrawGrid(CKVRDrawContext* dc);
  // Reduces the samples of one pixel column (x window [x1, x2]) to at most
  // four points: entry, minimum, maximum and exit, each carrying the x of the
  // column's first sample. Appends to points/xs at count.
  bool GetColumnPoints(int c, double x1, double x2, POINT* points, double* xs, int& count) const;
  void DrawSegment(CKVRDrawContext* dc, POINT p1, POINT p2, COLORREF colour);
  void DrawClippedSegment(CKVRDrawContext* dc, POINT p1, POINT p2, COLORREF colour);
  void DrawPrimitive(CKVRDrawContext* dc, POINT p1, POINT p2, COLORREF colour);
  void FillBarColumn(CKVRDrawContext* dc, const CKVRIntRect& rect);
  void DrawBar3D(CKVRDrawContext* dc, const CKVRIntRect& rect, COLORREF colour, bool up);
  void DrawValueText(CKVRDrawContext* dc, POINT p, double x, double value);
  void DrawEventBand(CKVRDrawContext* dc, int x1, int x2, int changeIndex);
  void DrawBarValueLabel(CKVRDrawContext* dc, double value, COLORREF colour);
  // Matrix channels as colour images; chart mode 4 as round gauges.
  void DrawColorMap(CKVRDrawContext* dc);
  void DrawGauge(CKVRDrawContext* dc);

  // Limit lines and markers.
  void AddLimit(const CKVRLimitSettings& record);
  void ClearLimits();
  void CopyLimits(const CKVRPlot& other);
  void DrawLimits(CKVRDrawContext* dc);
  void AddMarker(const CKVRMarkerSettings& record, const CKVRFontDesc& font);
  void ApplyEventTemplate(const CKVRMarkerSettings& record, const CKVRFontDesc& font);
  // (0, 0) removes every marker, else those with x1 <= x <= x2.
  void RemoveMarkers(double x1, double x2);
  void CopyMarkers(const CKVRPlot& other);
  // Stable: markers of equal x keep their order.
  void SortMarkers();
  void DrawMarkers(CKVRDrawContext* dc);
  // A box beside the point, avoiding the boxes of the first `earlier`
  // markers.
  void DrawMarker(CKVRDrawContext* dc, CKVRPlotMarker& marker, unsigned earlier, const CKVRIntRect& clip);
  void DrawMarkerLabel(CKVRDrawContext* dc, CKVRPlotMarker& marker, const CKVRIntRect& clip);

  // The cursor columns, inverted in the context and invalidated with erasing;
  // each x is limited to the visible rectangle.
  void InvertCursorLine(HDC dc, int x);
  void InvertCursorPair(HDC dc, int x1, int x2);
  // The row at y, and the row at the curve's value at column x; each y is
  // limited to the visible rectangle.
  void InvertValueLine(HDC dc, int y);
  void InvertCurveValueLine(HDC dc, int x);

  // The value label at the cursor: its text and its box beside the point,
  // inside the visible (matrix: full) rectangle and clear of the labels of
  // the sub-window's other curves where there is room; an empty box when
  // no place fits.
  void GetCursorLabel(int px, CKVRIntRect& box, CKVRString& text, CKVRString& unit, bool noName) const;
  void GetMatrixCursorLabel(int px, int py, CKVRIntRect& box, CKVRString& text, CKVRString& unit) const;
  void ShowCursorLabel(int px, int py);
  void MoveCursorLabel(int px, int py);
  void HideCursorLabel();
  bool CursorLabelOverlaps(const CKVRIntRect& rect) const;
  void ForgetCursorLabelRect();
  CKVRFlyingWnd* GetCursorLabelWnd() const { return m_cursorLabel; }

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
  KVRPlotStyle m_plotStyle = KVR_PLOT_LINE;
  KVRSymbol m_symbol = KVR_SYMBOL_PIXEL;
  int32_t m_valueList = 0;
  POINT m_lastPoint{-1, -1};
  int32_t m_color = -1;
  int32_t m_color2 = -1;
  uint8_t m_gapInterpol = 0;
  KVRCurveState m_state = KVR_CURVE_ON;
  KVRMarkerMode m_markerMode = KVR_MARKERS_TEXT;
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

 private:
  CKVRPlotHost& Host() const;
  // The chart lays out and renders again.
  void Relayout();
  // Pixels per x unit of the current X window.
  double XScale() const;
  // Seconds from the X axis start time to the channel start on a date-time
  // axis, else 0.
  double TimeShift() const;
  void DrawColumnPath(CKVRDrawContext* dc, uint32_t first, uint32_t end, double scale, double shift,
                      COLORREF colour);
  void DrawPlainPath(CKVRDrawContext* dc, uint32_t first, uint32_t end, double scale, double shift,
                     COLORREF colour);
  void DrawSymbols(CKVRDrawContext* dc, uint32_t first, uint32_t end, double scale, double shift, bool xy,
                   COLORREF colour);
  void DrawBands(CKVRDrawContext* dc, uint32_t first, uint32_t end, double scale, double shift, bool xy);
  // The pixel of sample i, its x mapped through the chart's X channel in XY
  // charts.
  POINT SamplePoint(uint32_t i, double scale, double shift, bool xy) const;

  // The search for a label box of w x hgt beside (px, y) in area; lift
  // raises the boxes above the point.
  void PlaceCursorLabel(int px, int y, int w, int hgt, const CKVRIntRect& area, int lift,
                        CKVRIntRect& box) const;
  // Text and box in the target window's coordinates.
  void ComputeCursorLabel(int px, int py, CKVRIntRect& box, CKVRString& text) const;

  // Drawing state of one Draw: the point the pen was last moved to.
  POINT m_penAt{INT32_MIN, INT32_MIN};

  // The lookups of one drawing pass (Draw, DrawMarkers) go through sweeps
  // made once for the pass: the X channel's value at x in XY charts and the
  // curve's own value at x. A pass looks its x up mostly in ascending order,
  // so that it walks each channel about once instead of once for every
  // point, column or marker. A pass holds them while it lives; a pass inside
  // another one takes the sweeps of the outer pass. Null outside a pass.
  class PassSweeps {
   public:
    explicit PassSweeps(CKVRPlot& plot);
    ~PassSweeps();
    PassSweeps(const PassSweeps&) = delete;
    PassSweeps& operator=(const PassSweeps&) = delete;

   private:
    CKVRPlot& m_plot;
    std::optional<ValueSweep> m_own, m_x;
  };
  ValueSweep* m_xValues = nullptr;
  ValueSweep* m_ownValues = nullptr;
  // The X channel's value at x (an XY chart's X channel must be set), and
  // the curve's own value at x, each as GetValueAtX (x, false, false).
  double XChannelValueAt(double x) const;
  double OwnValueAt(double x) const;
  // Where a marker stands: its x on the X axis and its pixel column; false
  // when it is not drawn.
  bool MarkerPlace(const CKVRPlotMarker& m, double shift, double& x, int& px) const;
};
