// CKVRLegend: the entries of the curves, each a line sample in the curve's
// colour and its text. The chart owns one top legend; every sub-window owns
// its own.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/geometry.h"

class CKVRCurveWnd;

class CKVRLegend {
 public:
  explicit CKVRLegend(CKVRCurveWnd* chart) : m_owner(chart) {}
  CKVRLegend(const CKVRLegend&) = delete;
  CKVRLegend& operator=(const CKVRLegend&) = delete;

  CKVRCurveWnd* GetOwner() const { return m_owner; }
  void SetOwner(CKVRCurveWnd* chart) { m_owner = chart; }
  // Marks the legend for repainting; drawing is done by the layout.
  void Invalidate() {}

  std::vector<CKVRIntRect> m_entryBoxes;
  CKVRCurveWnd* m_owner = nullptr;
  CKVRIntRect m_legendRect;
  CKVRIntRect m_areaRect;
  CKVRIntRect m_collapseBox;
  int32_t m_height = 0;
  uint8_t m_hover = 0;
  POINT m_hoverPoint;
  uint8_t m_expanded = 1;
};
