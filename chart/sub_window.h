// CKVRSubWindow: one plot area of the chart's vertical stack. It owns the Y
// axes and the curves drawn in it and its own legend.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/geometry.h"

class CKVRChannel;
class CKVRCurveWnd;
class CKVRLegend;
class CKVRPlot;
class CKVRXAxis;
class CKVRYAxis;
class CKVRYZoomBar;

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

  double GetRelativeHeight() const { return m_relativeHeight; }
  void SetRelativeHeight(double h) { m_relativeHeight = h; }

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
  CKVRYAxis* AppendAxis(const CKVRYAxis* axisTemplate);
};
