// CKVRLegend: the entries of the curves, each a line sample in the curve's
// colour and its text. The chart owns one top legend; every sub-window owns
// its own.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/geometry.h"
#include "foundation/kvrstring.h"

class CKVRCurveWnd;
class CKVRDrawContext;
class CKVRPlot;
class CKVRSubWindow;

class CKVRLegend {
 public:
  explicit CKVRLegend(CKVRCurveWnd* chart) : m_owner(chart) {}
  CKVRLegend(const CKVRLegend&) = delete;
  CKVRLegend& operator=(const CKVRLegend&) = delete;

  CKVRCurveWnd* GetOwner() const { return m_owner; }
  void SetOwner(CKVRCurveWnd* chart) { m_owner = chart; }

  // Both are stored, and the legend invalidated, when either differs.
  void SetRects(const CKVRIntRect& legend, const CKVRIntRect& area);
  // The legend rectangle on the chart's target window, not erased.
  void Invalidate();
  CKVRIntRect GetRect() const { return m_legendRect; }
  int GetHeight() const { return m_height; }
  bool IsExpanded() const { return m_expanded != 0; }
  // Left and top inclusive, right and bottom exclusive.
  bool ContainsPoint(POINT p) const;
  bool InCollapseBox(POINT p) const;
  // With redraw the chart lays itself out and renders again.
  void SetExpanded(bool on, bool redraw);

  // "group: name" with the chart's LegendGroup option and a group, else the
  // curve's name.
  void GetEntryText(const CKVRPlot& curve, CKVRString& text) const;
  // A curve has an entry when it is listed, shown or hidden (state 0 or 1),
  // not taken out by its value list, and its text is not empty.
  bool HasEntry(const CKVRPlot& curve, CKVRString& text) const;

  // The top legend over the curves of every sub-window; measuring computes
  // the entry boxes and the height without painting.
  void Draw(CKVRDrawContext* dc, bool collapseBox, bool measureOnly);
  // The legend of one sub-window over its own curves.
  void DrawPlotArea(CKVRDrawContext* dc, CKVRSubWindow* sub, bool collapseBox, bool measureOnly);
  // The curve whose entry box contains the point, none when no box does.
  CKVRPlot* HitTest(POINT p) const;
  CKVRPlot* HitTestSubWindow(CKVRSubWindow* sub, POINT p) const;
  // Frames the entry under the mouse and asks for the mouse-leave message.
  void SetHover(CKVRDrawContext* dc, bool hovered, POINT p);
  void SetHoverSubWindow(CKVRDrawContext* dc, CKVRSubWindow* sub, bool hovered, POINT p);

  std::vector<CKVRIntRect> m_entryBoxes;
  CKVRCurveWnd* m_owner = nullptr;
  CKVRIntRect m_legendRect;
  CKVRIntRect m_areaRect;
  CKVRIntRect m_collapseBox;
  int32_t m_height = 0;
  uint8_t m_hover = 0;
  POINT m_hoverPoint{0, 0};
  uint8_t m_expanded = 1;

 private:
  struct Listed {
    CKVRPlot* curve;
    bool subShown;  // the curve's sub-window was shown by the last layout
  };
  // The drawing shared by both forms over the curves in entry order.
  void DrawEntries(CKVRDrawContext* dc, const std::vector<Listed>& curves, bool top, bool collapseBox,
                   bool measureOnly);
  std::vector<Listed> AllCurves() const;
  static std::vector<Listed> CurvesOf(const CKVRSubWindow* sub);
  CKVRPlot* HitTestIn(const std::vector<Listed>& curves, POINT p) const;
  // Hover state changes; false when nothing is to be done.
  bool ChangeHover(bool hovered, POINT p);
  void TrackLeave(bool hovered) const;
};
