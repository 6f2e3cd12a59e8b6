// The curve window's zoom into a dragged rectangle and its scrolling: the X
// window through the X zoom bar and the wheel, a sub-window's Y window
// through its Y zoom bar, and the sub-window stack through the stack bar.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "chart/chart_codes.h"
#include "chart/curve_window/curve_wnd.h"
#include "chart/notify_list.h"
#include "foundation/numeric.h"

namespace {

// A zoom is refused when it would be narrower than this fraction of the data's range, so the limit
// scales with the data: values running from 0 to 1000 allow windows down to 1e-6.
constexpr double kZoomLimit = 1e-9;
// The thumb arithmetic below takes the whole unzoomed range as this many bar units, so a window
// starting at 50 of 0 to 100 sits at 500.
constexpr int kBarRange = 1000;

// The bar position of a window starting at s within [lo, hi]; an unzoomed
// range of no width has only the start.
int BarPosition(double s, double lo, double hi) {
  return hi - lo != 0.0 ? DoubleToInt((s - lo) * kBarRange / (hi - lo)) : 0;
}

// Asks the bar itself for the live thumb position during a drag. SIF_ALL fetches range, page and
// track position in one call; max and page are filled in only for callers that pass them.
int TrackPosition(CScrollBar& bar, int* max = nullptr, int* page = nullptr) {
  SCROLLINFO info;
  bar.GetScrollInfo(&info, SIF_ALL);
  if (max != nullptr) *max = info.nMax;
  if (page != nullptr) *page = int(info.nPage);
  return info.nTrackPos;
}

// The value of a Y axis at a pixel row; rows at or beyond the ends of its
// scale give the end's value.
double YValueAt(const CKVRYAxis& axis, int y) {
  const int top = axis.m_scaleRect.MinY(), bottom = axis.m_scaleRect.MaxY();
  const bool reversed = axis.m_reversed != 0;
  if (y <= top) return reversed ? axis.GetMin() : axis.GetMax();
  if (y >= bottom) return reversed ? axis.GetMax() : axis.GetMin();
  return axis.PixelToValue(y);
}

}  // namespace

// Works in three stages: choose the sub-window, compute and check every new range, then apply
// them. Nothing is modified until the last stage. An empty chart, a missing X axis or a rectangle
// without width or height does nothing.
void CKVRCurveWnd::ZoomToRect() {
  if (IsEmpty() || !m_xAxis) return;
  const CKVRIntRect z = m_zoomRect;
  if (z.left == z.right || z.top == z.bottom) return;
  const int xa = int16_t(std::min(z.left, z.right)), xb = int16_t(std::max(z.left, z.right));
  const int ya = int16_t(std::min(z.top, z.bottom)), yb = int16_t(std::max(z.top, z.bottom));

  // Every axis is checked against the zoom limit before any is changed, so
  // that a refused zoom leaves all of them, and the zoom level, as they were.
  CKVRSubWindow* target = nullptr;
  const bool single = GetVisibleSubWindowCount() == 1;
  for (const auto& sub : m_subWindows) {
    if (!sub->m_shown) continue;
    const CKVRIntRect r = sub->GetFullRect().Normalized();
    auto inside = [&](int y) { return y >= r.top && y < r.bottom; };
    // With one sub-window showing, it is enough that either end of the drag lies in it. Otherwise
    // one end must lie inside and the other may overrun by 5 pixels: for rows 20 to 120, a drag
    // from 30 to 125 counts and one from 30 to 126 does not. The first match wins.
    if ((single && (inside(ya) || inside(yb))) || (inside(ya) && yb <= r.bottom + 5) ||
        (inside(yb) && ya >= r.top - 5)) {
      target = sub.get();
      break;
    }
  }
  struct YZoom {
    CKVRYAxis* axis;
    double lo, hi;
  };
  std::vector<YZoom> yZooms;
  if (target != nullptr) {
    for (int i = 0; i < target->GetAxisCount(); ++i) {
      CKVRYAxis* axis = target->GetAxis(unsigned(i));
      const double v1 = YValueAt(*axis, yb), v2 = YValueAt(*axis, ya);
      // On a reversed axis the upper row holds the smaller value, so the two are put in order
      // before the width is tested.
      const double lo = std::min(v1, v2), hi = std::max(v1, v2);
      double dataMin = 0, dataMax = 0;
      target->GetAxisValueRange(axis, dataMin, dataMax);
      if (hi - lo < kZoomLimit * (dataMax - dataMin)) {
        ShowZoomLimitMessage();
        return;
      }
      yZooms.push_back(YZoom{axis, lo, hi});
    }
  }

  const int l = std::min(m_xAxis->m_left, m_xAxis->m_right), r = std::max(m_xAxis->m_left, m_xAxis->m_right);
  // X is zoomed only if an edge of the rectangle falls strictly between the ends of the axis. With
  // ends 50 and 350, a drag from 40 to 200 zooms and keeps the present minimum, while one from 40
  // to 400 leaves X alone.
  const bool zoomX = !((xa <= l && !(xb > l && xb < r)) || xa >= r);
  const double newMin = xa > l ? m_xAxis->PixelToValue(xa) : m_xAxis->GetMin();
  const double newMax = xb < r ? m_xAxis->PixelToValue(xb) : m_xAxis->GetMax();
  if (zoomX) {
    double dataMin = 0, dataMax = 0;
    GetDataXRange(dataMin, dataMax);
    if (newMax - newMin < kZoomLimit * (dataMax - dataMin)) {
      ShowZoomLimitMessage();
      return;
    }
  }

  for (const YZoom& y : yZooms) {
    // X and Y ranges changed by one drag are pushed under the same level number, the one
    // m_zoomLevel reaches when it is raised once below.
    y.axis->PushZoomLevel(m_zoomLevel + 1);
    y.axis->SetRange(y.lo, y.hi, true);
    // ScrollSubWindowY takes the window's width from here, so it has to agree with the range just
    // set.
    y.axis->m_zoomWidth = y.hi - y.lo;
    y.axis->SetTicks(y.hi - y.lo, true);
  }
  if (!zoomX) {
    // A rectangle that hit neither a sub-window nor the X axis must not use up a zoom level.
    if (!yZooms.empty()) ++m_zoomLevel;
    RelayoutAndUpdate();
    return;
  }
  m_xAxis->PushZoomLevel(m_zoomLevel + 1);
  m_xAxis->m_zoomWidth = newMax - newMin;
  m_xAxis->SetRange(newMin, newMax, KVR_XWINDOW_FIXED, true);
  if (m_xZoomBar) m_xZoomBar->Invalidate(TRUE);
  if (m_stackScrollBar) m_stackScrollBar->Invalidate(TRUE);
  PropagateXAxis();
  ++m_zoomLevel;
  RelayoutAndUpdate();
}

void CKVRCurveWnd::ScrollX(UINT code, bool coarse) {
  // SB_ENDSCROLL lies above SB_BOTTOM and is dropped here. SB_THUMBPOSITION is dropped too, since
  // the view moves on the SB_THUMBTRACK messages.
  if (!m_xZoomBar || !m_xAxis || code > SB_BOTTOM || code == SB_THUMBPOSITION) return;
  const double lo = m_xAxis->GetUnzoomedMin(), hi = m_xAxis->GetUnzoomedMax();
  const double w = m_xAxis->m_zoomWidth;
  const double line = coarse ? w / 10 : w / 50;
  double s = m_xAxis->GetMin();
  int position = 0;
  if (code == SB_THUMBTRACK) {
    int max = 0, page = 0;
    const int p = TrackPosition(*m_xZoomBar, &max, &page);
    // A thumb with a page cannot travel to the end of its range. With max 1000 and page 100 it
    // stops at 901, where 1000 - 901 = 99 is below the page, and the window is set exactly to the
    // end of the data.
    s = max - p < page ? hi - w : lo + (hi - lo) * p / kBarRange;
    position = p;
  } else {
    switch (code) {
      case SB_LINEUP: s = std::max(lo, s - line); break;
      case SB_LINEDOWN: s = std::min(hi - w, s + line); break;
      case SB_PAGEUP: s = std::max(lo, s - w); break;
      case SB_PAGEDOWN: s = std::min(hi - w, s + w); break;
      case SB_TOP: s = lo; break;
      case SB_BOTTOM: s = hi - w; break;
      default: break;
    }
    position = BarPosition(s, lo, hi);
  }
  HideCursors();
  m_xAxis->SetRange(s, s + w, KVR_XWINDOW_FIXED, true);
  PropagateXAxis();
  RelayoutAndUpdate();
  ShowCursors();
  // The bar is tested again because the layout above can remove it.
  if (m_xZoomBar) {
    SCROLLINFO info;
    info.fMask = SIF_POS;
    info.nPos = position;
    m_xZoomBar->SetScrollInfo(&info, TRUE);
  }
  SetFocus();
  PostEvent(KVR_EVENT_VIEW_CHANGED);
}

void CKVRCurveWnd::ScrollSubWindowY(UINT code, CScrollBar* bar) {
  if (bar == nullptr) return;
  CKVRSubWindow* sub = nullptr;
  for (const auto& s : m_subWindows)
    if (s->m_zoomBar != nullptr && static_cast<CScrollBar*>(s->m_zoomBar) == bar) sub = s.get();
  if (sub == nullptr || (code > SB_PAGEDOWN && code != SB_THUMBTRACK)) return;
  const int track = code == SB_THUMBTRACK ? TrackPosition(*bar) : 0;
  const bool turned = m_view.orientation == 1;
  int position = track;
  HideCursors();
  // Every axis of the sub-window takes the same step in proportion to its own width. The bar then
  // shows the position worked out for the last axis, or the track position during a drag.
  for (int i = 0; i < sub->GetAxisCount(); ++i) {
    CKVRYAxis* axis = sub->GetAxis(unsigned(i));
    const double lo = axis->GetUnzoomedMin(), hi = axis->GetUnzoomedMax();
    const double v = axis->m_zoomWidth;
    const bool reversed = axis->m_reversed != 0;
    double s = axis->GetMin();
    if (code == SB_THUMBTRACK) {
      const double m = (hi - lo) * track / kBarRange;
      // An upright axis has its maximum at the top, where the bar starts. For 0 to 10 with a width
      // of 1, track 200 gives m = 2 and the window 7 to 8; a reversed axis gets 2 to 3. Turning
      // the chart exchanges the two cases.
      s = reversed == turned ? hi - m - v : lo + m;
      s = std::max(lo, std::min(s, hi - v));
    } else {
      // A reversed axis runs the other way: its lines and pages swap.
      UINT c = code;
      if (reversed)
        c = c == SB_LINEUP     ? SB_LINEDOWN
            : c == SB_LINEDOWN ? SB_LINEUP
            : c == SB_PAGEUP   ? SB_PAGEDOWN
                               : SB_PAGEUP;
      switch (c) {
        case SB_LINEUP: s = std::min(hi - v, s + v / 50); break;
        case SB_PAGEUP: s = std::min(hi - v, s + v); break;
        case SB_PAGEDOWN: s = std::max(lo, s - v); break;
        default: s = std::max(lo, s - v / 50); break;
      }
      if (hi - lo == 0.0)
        position = 0;
      else if (reversed != turned)
        position = DoubleToInt((s - lo) * kBarRange / (hi - lo));
      else
        position = DoubleToInt((hi - (s + v)) * kBarRange / (hi - lo));
    }
    axis->SetRange(s, s + v, true);
  }
  RelayoutAndUpdate();
  ShowCursors();
  if (sub->m_zoomBar != nullptr) {
    SCROLLINFO info;
    info.fMask = SIF_POS;
    info.nPos = position;
    sub->m_zoomBar->SetScrollInfo(&info, TRUE);
  }
}

void CKVRCurveWnd::ScrollStack(UINT code, CScrollBar* bar) {
  const int o = m_stackScrollOffset, N = m_stackTotalHeight, A = m_stackVisibleHeight;
  // Zero when the whole stack fits, which also keeps the bounds of std::clamp below in order.
  const int last = std::max(0, N - A);
  const bool turned = m_view.orientation == 1;
  int next = o;
  switch (code) {
    case SB_LINEUP: next = o - 3; break;
    case SB_LINEDOWN: next = o + 3; break;
    case SB_PAGEUP: next = o - kMinSubWindowHeight; break;
    case SB_PAGEDOWN: next = o + kMinSubWindowHeight; break;
    case SB_THUMBTRACK: {
      const int track = TrackPosition(*bar);
      // In a turned chart the bar counts from the opposite end: with N = 500 and A = 200, track 20
      // means offset 280.
      next = turned ? N - A - track : track;
      break;
    }
    default: return;
  }
  next = std::clamp(next, 0, last);
  // A drag that changes nothing ends here; a line or page step stopped at an end still goes on to
  // write the bar's position.
  if (code == SB_THUMBTRACK && next == o) return;
  if (next != o) {
    m_stackScrollOffset = next;
    HideCursors();
    RelayoutAndUpdate();
    ShowCursors();
  }
  if (m_stackScrollBar) {
    SCROLLINFO info;
    info.fMask = SIF_POS;
    // Read from the members again, not from N and A, which were taken before the layout.
    info.nPos =
        turned ? m_stackTotalHeight - m_stackVisibleHeight - m_stackScrollOffset : m_stackScrollOffset;
    m_stackScrollBar->SetScrollInfo(&info, TRUE);
  }
}

void CKVRCurveWnd::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
  if (bar == nullptr) {
    CWnd::OnVScroll(code, pos, bar);
    return;
  }
  // The X bar stands upright only in a turned chart. A bar that is neither this one nor the
  // stack's goes to ScrollSubWindowY, which ignores it if no sub-window holds it.
  if (m_view.orientation == 1 && m_xZoomBar && bar == m_xZoomBar.get()) {
    ScrollX(code, false);
  } else if (m_stackScrollBar && bar == m_stackScrollBar.get()) {
    ScrollStack(code, bar);
  } else {
    ScrollSubWindowY(code, bar);
  }
}

void CKVRCurveWnd::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
  if (m_view.orientation != 1) {
    ScrollX(code, false);
    return;
  }
  // A turned chart's horizontal bars are its vertical ones, running the
  // other way.
  static constexpr UINT kSwapped[] = {SB_LINEDOWN, SB_LINEUP, SB_PAGEDOWN, SB_PAGEUP};
  // The table is indexed by the code, so its order must follow SB_LINEUP, SB_LINEDOWN, SB_PAGEUP,
  // SB_PAGEDOWN. Thumb codes pass through unchanged, because the Y and stack handlers mirror the
  // track position themselves.
  OnVScroll(code <= SB_PAGEDOWN ? kSwapped[code] : code, pos, bar);
}

BOOL CKVRCurveWnd::OnMouseWheel(UINT flags, short delta, CPoint point) {
  if (!m_xZoomBar) return CWnd::OnMouseWheel(flags, delta, point);
  // Only the sign of delta counts, so each wheel message moves the window by one coarse step of a
  // tenth of its width.
  ScrollX(delta < 0 ? SB_LINEDOWN : SB_LINEUP, true);
  return TRUE;
}
