// The curve window's X zoom, the way back through its zoom levels, and the
// placing of the X zoom bar and the stack scroll bar.
#include <algorithm>

#include "chart/chart_codes.h"
#include "chart/drawing/chart_helpers.h"
#include "chart/curve_window/curve_wnd.h"
#include "chart/notify_list.h"
#include "foundation/numeric.h"

namespace {

// Smallest share of the data's x range that may be zoomed to. For data spanning 1000, a width
// below 1e-6 is refused.
constexpr double kZoomLimit = 1e-9;
// Number of scroll steps that stand for the whole unzoomed X range.
constexpr int kBarRange = 1000;

// Creates the bar or moves it to the rectangle; the area is invalidated when
// an existing bar moves.
template <class Bar>
void PlaceBar(CKVRCurveWnd& chart, std::unique_ptr<Bar>& bar, const CKVRIntRect& rect,
              const CKVRIntRect& area, DWORD orientationStyle) {
  // The window calls need ordered edges, while m_rect below keeps the rectangle as it was given.
  const CKVRIntRect n = rect.Normalized();
  if (bar && bar->GetSafeHwnd() != nullptr) {
    // A bar already in place is left alone, so a layout that changes nothing causes no move and no
    // repaint.
    if (!bar->m_rect.EqualsNormalized(rect)) {
      bar->MoveWindow(n.left, n.top, n.right - n.left, n.bottom - n.top, TRUE);
      chart.InvalidateArea(area.left, area.top, area.right, area.bottom, true);
    }
  } else {
    bar = std::make_unique<Bar>(&chart);
    const RECT r{n.left, n.top, n.right, n.bottom};
    // A bar that could not be created is dropped, so callers need only test the pointer, and the
    // next layout tries again.
    if (!bar->Create(WS_CHILD | WS_VISIBLE | orientationStyle, r, &chart, 0)) {
      bar.reset();
      return;
    }
  }
  bar->m_rect = rect;
}

}  // namespace

void CKVRCurveWnd::ShowZoomLimitMessage() {
  const CKVRString text = LoadChartText(10191, m_view.language, GetResourceHandle());
  const CKVRString caption = LoadChartText(10190, m_view.language, GetResourceHandle());
  ::MessageBox(GetTargetWnd(), text.CStr(), caption.CStr(), MB_OK);
}

void CKVRCurveWnd::ZoomX(double min, double max) {
  // Written as a negated comparison so that NaN limits are refused along with empty and reversed
  // ranges.
  if (IsEmpty() || !m_xAxis || !(max > min)) return;
  double dataMin, dataMax;
  GetDataXRange(dataMin, dataMax);
  if (max - min < kZoomLimit * (dataMax - dataMin)) {
    ShowZoomLimitMessage();
    return;
  }
  // The push has to come before SetRange, so that the range being left is what the level keeps for
  // the way back.
  m_xAxis->PushZoomLevel(m_zoomLevel + 1);
  m_xAxis->m_zoomWidth = max - min;
  m_xAxis->SetRange(min, max, KVR_XWINDOW_FIXED, true);
  if (m_xZoomBar) m_xZoomBar->Invalidate(TRUE);
  PropagateXAxis();
  if (m_stackScrollBar) m_stackScrollBar->Invalidate(TRUE);
  ++m_zoomLevel;
  if (m_drawingEnabled) {
    // Cursors that were hidden before the call stay hidden: they are shown again only if they were
    // hidden here.
    const bool hide = !m_cursorsHidden;
    if (hide) HideCursors();
    RelayoutAndUpdate();
    if (hide) ShowCursors();
  }
}

void CKVRCurveWnd::ZoomBack(int mode) {
  if (GetTargetWnd() == nullptr || IsEmpty() || !m_xAxis) return;
  int level = 0;
  // The full way back runs first and leaves level 0, and only then is the stored window applied.
  // Each of the two passes does its own layout and posts its own event.
  if (mode == KVR_ZOOM_BACK_STORED_WINDOW) ZoomBack(KVR_ZOOM_BACK_ORIGINAL);
  // One level back: 3 becomes 2, and 0 stays 0. The other modes go to level 0.
  if (mode == KVR_ZOOM_BACK_PREVIOUS) level = std::max(0, m_zoomLevel - 1);

  if (m_xAxis->IsZoomed()) {
    // The saved level goes with the pop, so its values are read first.
    CKVRXAxis* saved = m_xAxis->FindLevel(level);
    const double min = saved->GetMin(), max = saved->GetMax();
    const KVRXWindowMode windowMode =
        mode == KVR_ZOOM_BACK_ORIGINAL ? KVR_XWINDOW_FIXED : saved->GetWindowMode();
    const double step = saved->GetStep();
    const bool atPoints = saved->m_ticksAtPoints != 0, tickAuto = saved->m_tickAuto != 0;
    m_xAxis->SetRange(min, max, windowMode, true);
    m_xAxis->SetTicks(step, atPoints, tickAuto);
    m_xAxis->PopToLevel(level);
    // The zoom bar computes its page size from this width, so it must follow the restored range.
    m_xAxis->m_zoomWidth = max - min;
  } else if (mode == KVR_ZOOM_BACK_STORED_WINDOW) {
    if (m_zoomLevel == 0 && m_xAxis->GetStoredWindow() != nullptr) {
      const CKVRXAxis* window = m_xAxis->GetStoredWindow();
      m_xAxis->SetWindow(window->m_windowWidth, window->GetWindowMode(), true);
    }
  } else if (mode == KVR_ZOOM_BACK_ORIGINAL && m_xAxis->GetWindowMode() == KVR_XWINDOW_NONEMPTY) {
    m_xAxis->SetRange(m_xAxis->GetMin(), m_xAxis->GetMax(), KVR_XWINDOW_FIXED, true);
  }

  m_zoomLevel = level;
  // Only an axis with no zoom left is fitted to the data, otherwise the range just restored would
  // be lost.
  if (!m_xAxis->IsZoomed()) AutoScaleX();
  for (auto& s : m_subWindows) {
    s->ZoomBackAxes(level);
    s->AutoScaleAxes();
  }
  if (m_stackScrollBar) m_stackScrollBar->Invalidate(TRUE);
  if (m_drawingEnabled) {
    const bool hide = !m_cursorsHidden;
    if (hide) HideCursors();
    RelayoutAndUpdate();
    if (hide) ShowCursors();
  }
  PostEvent(KVR_EVENT_VIEW_CHANGED);
}

void CKVRCurveWnd::PlaceXZoomBar(const CKVRIntRect& rect, const CKVRIntRect& area) {
  if (m_hWnd == nullptr || !m_xAxis) return;
  const bool turned = m_view.orientation == 1;
  PlaceBar(*this, m_xZoomBar, turned ? ChartToWindowRect(rect) : rect,
           turned ? ChartToWindowRect(area) : area, turned ? SBS_VERT : SBS_HORZ);
  if (!m_xZoomBar) return;
  const double lo = m_xAxis->GetUnzoomedMin(), hi = m_xAxis->GetUnzoomedMax();
  const double w = m_xAxis->m_zoomWidth, s = m_xAxis->GetMin();
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  info.nMin = 0;
  info.nMax = kBarRange;
  // An unzoomed range of no width has no place to scroll to.
  const bool flat = !(hi - lo != 0.0);
  // For an unzoomed range of 0 to 200 and a zoom of 50 starting at 100, the page is 50 * 1000 /
  // 200 = 250 and the position 500. A page of at least 3 keeps the thumb usable at deep zoom.
  info.nPage =
      flat ? UINT(kBarRange) : UINT(std::max(0, DoubleToInt(std::max(3.0, w * kBarRange / (hi - lo)))));
  info.nPos = flat ? 0 : DoubleToInt((s - lo) * kBarRange / (hi - lo));
  m_xZoomBar->SetScrollInfo(&info, TRUE);
}

void CKVRCurveWnd::PlaceYScrollBar(const CKVRIntRect& rect, const CKVRIntRect& area) {
  if (!m_created || m_hWnd == nullptr) return;
  const bool turned = m_view.orientation == 1;
  PlaceBar(*this, m_stackScrollBar, turned ? ChartToWindowRect(rect) : rect,
           turned ? ChartToWindowRect(area) : area, turned ? SBS_HORZ : SBS_VERT);
  if (!m_stackScrollBar) return;
  SCROLLINFO info;
  // The last flag disables a bar that has nothing to scroll instead of removing it, so the laid
  // out space stays filled.
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  info.nMin = 0;
  info.nMax = m_stackTotalHeight;
  info.nPage = UINT(std::max(0, m_stackVisibleHeight));
  // When turned, the bar runs the other way, so the position is counted from the far end: a total
  // of 1000, an offset of 200 and 300 visible give 500.
  info.nPos = turned ? m_stackTotalHeight - m_stackScrollOffset - m_stackVisibleHeight : m_stackScrollOffset;
  m_stackScrollBar->SetScrollInfo(&info, TRUE);
}

void CKVRCurveWnd::DestroyBars() { DeleteBars(); }
