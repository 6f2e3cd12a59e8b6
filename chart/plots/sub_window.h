// CKVRSubWindow: one plot area of the chart's vertical stack. It owns the Y
// axes and the curves drawn in it and its own legend.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "foundation/geometry.h"

class CKVRChannel;
class CKVRCurveWnd;
class CKVRDrawContext;
class CKVRTimeStamp;
class CKVRLegend;
class CKVRPlot;
class CKVRXAxis;
class CKVRYAxis;
class CKVRYZoomBar;
struct CKVRPlotHost;

// How many curves the walks of the sub-windows and charts over their curve
// lists have passed in this process: a count of work, which tests compare
// between inputs to bound how it grows with the number of curves.
uint64_t KVRCurveVisits();
void KVRAddCurveVisits(uint64_t curves);
// Counts every change of any sub-window's curve list in this process (a
// curve added, copied in or removed, a sub-window gone with its curves), so
// that what is worked out from the lists can tell when it is out of date.
uint64_t KVRCurveListChanges();

class CKVRSubWindow {
 public:
  explicit CKVRSubWindow(CKVRCurveWnd* chart);
  CKVRSubWindow(const CKVRSubWindow&) = delete;
  CKVRSubWindow& operator=(const CKVRSubWindow&) = delete;
  ~CKVRSubWindow();

  CKVRCurveWnd* GetOwner() const { return m_owner; }
  CKVRLegend* GetLegend() const { return m_legend.get(); }

  // Axis choice 0: the last axis; 1: a new axis; 2: the first axis with the
  // channel's unit, else a new one; n: axis n. A sub-window without axes
  // first gets one, whatever the choice. Returns the new curve's index.
  int AddCurve(CKVRChannel* channel, CKVRXAxis* xAxis, int axisChoice, bool redraw);
  int AddCurveOnAxis(CKVRChannel* channel, CKVRXAxis* xAxis, unsigned axisIndex, bool redraw);
  // A new curve with every property of source, bound to source's channel and
  // X axis; a new axis is a copy of axisTemplate when one is given.
  int CopyCurve(const CKVRPlot* source, const CKVRYAxis* axisTemplate, int axisChoice);
  // The curve's axis goes with it when no other curve lies on it.
  void RemoveCurve(CKVRPlot* curve, bool dropChannel);
  void RemoveAxis(CKVRYAxis* axis);
  // Removes every axis that no curve uses, in one walk over the curves.
  void RemoveAxesWithoutCurves();

  int GetCurveCount() const { return int(m_curves.size()); }
  int GetAxisCount() const { return int(m_axes.size()); }
  CKVRPlot* GetCurve(unsigned index) const {
    return index < m_curves.size() ? m_curves[index].get() : nullptr;
  }
  CKVRYAxis* GetAxis(unsigned index) const { return index < m_axes.size() ? m_axes[index].get() : nullptr; }
  CKVRPlot* FindCurveByName(const char* name) const;
  bool ContainsCurve(const CKVRPlot* curve) const;
  int CountCurvesOnAxis(const CKVRYAxis* axis) const;
  CKVRPlot* FindCurveOnAxis(const CKVRYAxis* axis) const;
  bool AxisInUse(const CKVRYAxis* axis) const;
  bool IsFirstDrawnOnAxis(unsigned i) const;

  // A curve is drawn or, with sub-window legends, listed by the sub-window's
  // legend so that it can be switched on again.
  bool IsShowable() const;
  bool HasZoomedAxis() const;
  // Every zoomed Y axis goes back to its state at the zoom level: range,
  // ticks and their automatic flags; the newer states are dropped.
  void ZoomBackAxes(int level);

  // X range over all curves; with a reference time each channel's x values
  // are shifted by the seconds from it to the channel's start.
  double GetMaxX(const CKVRTimeStamp* ref) const;
  double GetMinX(const CKVRTimeStamp* ref) const;
  CKVRTimeStamp GetEarliestStart() const;

  // Y scaling. While the chart's drawing is off, a new curve's axis takes
  // its unit at once but scales once, when drawing comes back on
  // (AutoScaleAxes or, for the zoomed axes it passes over,
  // AutoScalePendingAxes). Scaling an axis ends its wait.
  void GetAxisValueRange(const CKVRYAxis* axis, double& min, double& max) const;
  void AutoScaleAxis(CKVRYAxis* axis);
  void AutoScaleAxes();
  void AutoScalePendingAxes();
  void NiceAxisRange(CKVRYAxis* axis, double a, double b);

  // Layout and geometry.
  void Layout(CKVRDrawContext* dc, const CKVRIntRect& full, const CKVRIntRect& visible, int leftLimit,
              int rightLimit, int zoomBarWidth);
  int GetLeftAxesWidth(CKVRDrawContext* dc);
  int GetRightAxesWidth(CKVRDrawContext* dc);
  unsigned GetFirstSpaceAxisIndex() const;
  bool AxisTakesSpace(const CKVRYAxis* axis) const;
  CKVRIntRect GetFullRect() const { return m_fullRect; }
  CKVRIntRect GetVisibleRect() const { return m_visibleRect; }
  int GetLegendHeight() const;
  bool ContainsY(int y) const;
  bool TouchesYRange(int y1, int y2) const;
  CKVRYAxis* HitTestYAxis(const POINT& p) const;
  // The Y zoom bar right of the visible rectangle, created or moved there,
  // with the scroll state of the first axis that takes space; area is the
  // chart area whose strip is repainted when the bar moves.
  void PlaceZoomBar(int controlId, int width, const CKVRIntRect& area);
  void DestroyZoomBar();

  void Invalidate();
  void InvalidateAll();
  void OnXAxisChanged(const CKVRXAxis* axis);
  void OnYAxisChanged(const CKVRYAxis* axis);

  // Drawing: plot background, picture, frame lines, legend and grid; then
  // the axes that take space and the drawn curves.
  void DrawFrame(CKVRDrawContext* dc, bool external);
  void DrawBackgroundPicture(CKVRDrawContext* dc, const CKVRIntRect& plotArea);
  void DrawCurves(CKVRDrawContext* dc);
  void DrawPauseLabel(CKVRDrawContext* dc);

  double GetRelativeHeight() const { return m_relativeHeight; }
  // A weight the stack cannot divide by (0 or below, NaN, infinite) is the
  // default weight.
  void SetRelativeHeight(double h) { m_relativeHeight = std::isfinite(h) && h > 0.0 ? h : 1.0; }

  // Fields in declaration order.
  CKVRCurveWnd* m_owner = nullptr;
  std::unique_ptr<CKVRLegend> m_legend;
  CKVRYZoomBar* m_zoomBar = nullptr;
  CKVRIntRect m_fullRect;
  CKVRIntRect m_visibleRect;
  double m_relativeHeight = 1.0;
  int32_t m_shown = 1;
  std::vector<std::unique_ptr<CKVRYAxis>> m_axes;
  std::vector<std::unique_ptr<CKVRPlot>> m_curves;

 private:
  CKVRPlotHost& Host() const;
  CKVRYAxis* AppendAxis(const CKVRYAxis* axisTemplate);
  // The axis takes the unit of its first curve.
  void TakeUnitOfFirstCurve(CKVRYAxis* axis);

  // Axes that got curves while drawing was off and wait for their scaling.
  std::unordered_set<const CKVRYAxis*> m_scalePending;
};
