// The cursor columns of a curve, drawn by inverting so that a second call
// at the same place erases them.
#include <algorithm>

#include "chart/curve_wnd.h"
#include "chart/plot.h"

namespace {

// Swaps one pixel column with its inverse and then marks the same area in the owner, so both have
// to use the rectangle already converted to window coordinates. The column is clamped to the
// visible rectangle with both edges included: in a plot from 100 to 500 a cursor at 620 lands on
// 500. Without an owner the chart coordinates are used as they are.
void InvertColumn(const CKVRPlot& plot, HDC dc, int x) {
  const CKVRIntRect v = plot.GetVisibleRect().Normalized();
  x = std::clamp(x, v.left, std::max(v.left, v.right));
  CKVRIntRect r{x, v.top, x + 1, v.bottom};
  if (plot.m_owner != nullptr) r = plot.m_owner->ChartToWindowRect(r);
  const RECT rr{r.left, r.top, r.right, r.bottom};
  ::InvertRect(dc, &rr);
  if (plot.m_owner != nullptr) plot.m_owner->InvalidateArea(r.left, r.top, r.right, r.bottom, true);
}

}  // namespace

void CKVRPlot::InvertCursorLine(HDC dc, int x) {
  if (dc != nullptr) InvertColumn(*this, dc, x);
}

// Two cursors that clamp to the same column are inverted once, because a second inversion would
// erase the first. With a plot from 100 to 500, x1 = 510 and x2 = 600 both become 500 and one line
// remains visible.
void CKVRPlot::InvertCursorPair(HDC dc, int x1, int x2) {
  if (dc == nullptr) return;
  const CKVRIntRect v = m_visibleRect.Normalized();
  const int right = std::max(v.left, v.right);
  InvertColumn(*this, dc, x1);
  if (std::clamp(x2, v.left, right) != std::clamp(x1, v.left, right)) InvertColumn(*this, dc, x2);
}
