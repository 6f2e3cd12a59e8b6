// The Y zoom bar of a sub-window: a child scroll bar of the chart right of
// the plot while one of the sub-window's Y axes is zoomed.
#include <algorithm>

#include "chart/curve_window/chart_bars.h"
#include "chart/curve_window/curve_wnd.h"
#include "chart/plots/sub_window.h"
#include "chart/axes/y_axis.h"
#include "foundation/numeric.h"

void CKVRSubWindow::PlaceZoomBar(int controlId, int width, const CKVRIntRect& area) {
  CKVRCurveWnd* chart = m_owner;
  if (chart == nullptr || chart->m_hWnd == nullptr) return;
  const bool turned = chart->GetOrientation() == 1;
  const CKVRIntRect v = m_visibleRect.Normalized();
  CKVRIntRect rect{v.right, v.top, v.right + width, v.bottom};
  if (turned) rect = chart->ChartToWindowRect(rect);
  const CKVRIntRect n = rect.Normalized();
  if (m_zoomBar != nullptr && m_zoomBar->GetSafeHwnd() != nullptr) {
    if (!m_zoomBar->m_rect.EqualsNormalized(rect)) {
      m_zoomBar->MoveWindow(n.left, n.top, n.right - n.left, n.bottom - n.top, TRUE);
      // The strip the bar stands in, across the whole area.
      const CKVRIntRect a = area.Normalized();
      if (turned)
        chart->InvalidateArea(a.left, n.top, a.right, n.bottom, true);
      else
        chart->InvalidateArea(n.left, a.top, n.right, a.bottom, true);
    }
  } else {
    delete m_zoomBar;
    m_zoomBar = new CKVRYZoomBar(chart);
    const RECT r{n.left, n.top, n.right, n.bottom};
    if (!m_zoomBar->Create(WS_CHILD | WS_VISIBLE | (turned ? SBS_HORZ : SBS_VERT), r, chart,
                           UINT(controlId))) {
      delete m_zoomBar;
      m_zoomBar = nullptr;
      return;
    }
  }
  m_zoomBar->m_rect = rect;

  const CKVRYAxis* axis = GetAxis(GetFirstSpaceAxisIndex());
  if (axis == nullptr) return;
  const double umin = axis->GetUnzoomedMin(), umax = axis->GetUnzoomedMax();
  const double span = umax - umin;
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
  info.nMin = 0;
  info.nMax = 1000;
  if (span != 0.0) {
    const bool fromMin = (axis->m_reversed != 0) != turned;
    info.nPage = UINT(std::max(3, DoubleToInt(1000.0 * axis->m_zoomWidth / span)));
    info.nPos = DoubleToInt(fromMin ? 1000.0 * (axis->GetMin() - umin) / span
                                    : 1000.0 * (umax - axis->GetMax()) / span);
  } else {
    // An unzoomed range of no width leaves nothing to scroll.
    info.nPage = 1000;
    info.nPos = 0;
  }
  m_zoomBar->SetScrollInfo(&info, TRUE);
}
