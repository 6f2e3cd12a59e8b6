// The curve window's mouse and keyboard: zoom rectangles, splitter drags,
// cursor drags, link clicks, the Y-axis dialog on a double click, and keys
// through the scroll handlers.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "chart/chart_codes.h"
#include "chart/curve_window/curve_wnd.h"
#include "chart/notify_list.h"
#include "chart/resource_text.h"
#include "platform/shell.h"

namespace {

// The one timer OnTimer handles itself; it holds back a link click until a double click is ruled
// out.
constexpr UINT_PTR kLinkTimer = 1;

// The right and bottom edges count as inside, unlike in Win32's own rectangle test: with edges 0
// and 100, x = 100 still passes.
bool InsideInclusive(const CKVRIntRect& rect, POINT p) {
  const CKVRIntRect r = rect.Normalized();
  return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

}  // namespace

// ---- hit tests and feedback -------------------------------------------------------

int CKVRCurveWnd::HitTestSplitter(POINT p) const {
  // A splitter is the bottom edge of a shown sub-window with 3 pixels of reach on both sides: an
  // edge at 200 is hit from 197 to 203. The result is the index of the sub-window above the line,
  // or -1.
  for (size_t i = 0; i < m_subWindows.size(); ++i) {
    const CKVRSubWindow& s = *m_subWindows[i];
    if (!s.m_shown) continue;
    const CKVRIntRect r = s.GetFullRect().Normalized();
    if (p.x < r.left || p.x > r.right || std::abs(p.y - r.bottom) > 3) continue;
    // The edge can be dragged only if a shown sub-window follows to take up the height, so the
    // last shown one gives no hit.
    for (size_t j = i + 1; j < m_subWindows.size(); ++j)
      if (m_subWindows[j]->m_shown) return int(i);
    return -1;
  }
  return -1;
}

CKVRPlot* CKVRCurveWnd::HitTestLinkCurve(POINT p) const {
  for (const auto& s : m_subWindows) {
    if (!s->m_shown) continue;
    for (int i = 0; i < s->GetCurveCount(); ++i) {
      CKVRPlot* c = s->GetCurve(unsigned(i));
      if (!IsLinkStyle(c->GetStyle()) || IsUnlistedState(c->GetState())) continue;
      // A link curve is hit on the bands it drew last time.
      for (const CKVRIntRect& box : c->m_textBoxes)
        if (box.Normalized().ContainsPoint(p)) return c;
    }
  }
  return nullptr;
}

CKVRPlot* CKVRCurveWnd::HitTestLegends(POINT p) const {
  if (m_settings.LegendStyle == KVR_LEGEND_TOP)
    return m_topLegend && m_topLegend->ContainsPoint(p) ? m_topLegend->HitTest(p) : nullptr;
  if (m_settings.LegendStyle == KVR_LEGEND_SUB_WINDOWS)
    for (const auto& s : m_subWindows)
      if (s->m_shown && s->GetLegend() != nullptr && s->GetLegend()->ContainsPoint(p))
        if (CKVRPlot* c = s->GetLegend()->HitTestSubWindow(s.get(), p)) return c;
  return nullptr;
}

// Kept apart from HitTestLegends so that LeftButtonUpInput can let the box win over an entry at
// the same spot.
CKVRLegend* CKVRCurveWnd::HitTestLegendBoxes(POINT p) const {
  if (m_settings.LegendStyle == KVR_LEGEND_TOP)
    return m_topLegend && m_topLegend->InCollapseBox(p) ? m_topLegend.get() : nullptr;
  if (m_settings.LegendStyle == KVR_LEGEND_SUB_WINDOWS)
    for (const auto& s : m_subWindows)
      if (s->m_shown && s->GetLegend() != nullptr && s->GetLegend()->InCollapseBox(p)) return s->GetLegend();
  return nullptr;
}

void CKVRCurveWnd::DrawLegendHover(POINT p) {
  if (IsLastValueMode(m_view.chartMode)) return;
  HGDIOBJ old = nullptr;
  // The back buffer is selected only if the chart is not hosted and no bitmap selection is in
  // force already. Otherwise old stays null and the end of the function restores nothing.
  if (!m_hosted && m_previousBitmap == nullptr && m_backBuffer.GetSafeHandle() != nullptr)
    old = m_drawContext.SelectObject(m_backBuffer.GetSafeHandle());
  // Legends are told even when the pointer is not over them, since that call is what clears a
  // highlight. During a zoom drag none is highlighted.
  if (m_settings.LegendStyle == KVR_LEGEND_TOP && m_topLegend)
    m_topLegend->SetHover(&m_drawContext, m_topLegend->ContainsPoint(p) && !m_zoomDragActive, p);
  if (m_settings.LegendStyle == KVR_LEGEND_SUB_WINDOWS)
    for (const auto& s : m_subWindows)
      if (s->m_shown && s->GetLegend() != nullptr)
        s->GetLegend()->SetHoverSubWindow(&m_drawContext, s.get(),
                                          s->GetLegend()->ContainsPoint(p) && !m_zoomDragActive, p);
  if (old != nullptr) m_drawContext.SelectObject(old);
}

// The point lies outside the window and so stands for no legend at all, which clears the highlight
// left behind.
void CKVRCurveWnd::OnMouseLeave() { DrawLegendHover(POINT{-1, -1}); }

// Returns true when the splitter cursor is set. MouseMoveInput then has to skip UpdateLinkCursor,
// which would put the arrow back.
bool CKVRCurveWnd::UpdateSplitterCursor(POINT p) {
  if (m_zoomDragActive) return false;
  if (HitTestSplitter(p) >= 0) {
    // In orientation 1 the chart is turned, so a line between sub-windows stands upright on the
    // screen and moves sideways.
    HCURSOR c = ::LoadCursor(nullptr, m_view.orientation == 1 ? IDC_SIZEWE : IDC_SIZENS);
    ::SetClassLongPtr(m_hWnd, GCLP_HCURSOR, reinterpret_cast<uintptr_t>(c));
    return true;
  }
  ::SetClassLongPtr(m_hWnd, GCLP_HCURSOR, reinterpret_cast<uintptr_t>(m_savedArrowCursor));
  return false;
}

bool CKVRCurveWnd::UpdateLinkCursor(POINT p) {
  if (m_zoomDragActive) return false;
  HCURSOR c = nullptr;
  if (HitTestLinkCurve(p) != nullptr) c = ::LoadCursor(GetResourceHandle(), MAKEINTRESOURCE(kLinkCursor));
  ::SetClassLongPtr(m_hWnd, GCLP_HCURSOR, reinterpret_cast<uintptr_t>(c != nullptr ? c : m_savedArrowCursor));
  return c != nullptr;
}

// Inverting twice restores the pixels, so a caller erases the line by calling again with the same
// y. LeftButtonDownInput, MouseMoveInput and LeftButtonUpInput keep that y in m_splitterY.
void CKVRCurveWnd::InvertSplitterLine(CKVRDrawContext& dc, int y) {
  const CKVRIntRect client = m_clientRect.Normalized();
  // The clamping is the same for drawing and erasing, so a line dragged beyond the edge still
  // cancels out.
  y = std::clamp(y, client.top, std::max(client.top, client.bottom));
  // The line goes into the picture the screen shows, so the back buffer is
  // selected for it, and in orientation 1 the turned one.
  HGDIOBJ old = SelectOverlayBuffer(dc);
  const CKVRIntRect band = ChartToWindowRect(CKVRIntRect{client.left, y - 1, client.right, y + 1});
  const RECT r{band.left, band.top, band.right, band.bottom};
  if (dc.GetDC() != nullptr) ::InvertRect(dc.GetDC(), &r);
  if (old != nullptr) dc.SelectObject(old);
  InvalidateArea(band.left, band.top, band.right, band.bottom, true);
}

// The rubber band as four inverted strips that never overlap, so that the
// same call again restores every pixel.
void CKVRCurveWnd::RubberBand(const CKVRIntRect& rect) {
  const CKVRIntRect r = rect.Normalized();
  // An empty rectangle draws nothing. A drag relies on this: its first move erases a band that has
  // no size yet and was never drawn.
  if (r.right - r.left < 1 || r.bottom - r.top < 1) return;
  HDC dc = GetTargetDC();
  if (dc == nullptr) return;
  RECT strips[4] = {{r.left, r.top, r.right, r.top + 1},
                    {r.left, r.bottom - 1, r.right, r.bottom},
                    {r.left, r.top + 1, r.left + 1, r.bottom - 1},
                    {r.right - 1, r.top + 1, r.right, r.bottom - 1}};
  // In a rectangle one pixel high the top and bottom strips coincide, and in one that is one pixel
  // wide the left and right strips do. Inverting both of a pair would undo the first, so the
  // doubled ones are left out.
  const int count = r.bottom - r.top == 1 ? 1 : (r.right - r.left == 1 ? 2 : 4);
  for (int i = 0; i < count; ++i)
    if (strips[i].right > strips[i].left && strips[i].bottom > strips[i].top) ::InvertRect(dc, &strips[i]);
  ReleaseTargetDC(dc);
}

// ---- sub-window heights -----------------------------------------------------------

void CKVRCurveWnd::ResizeSubWindow(int index, POINT p) {
  if (m_subWindows.size() < 2) return;
  CKVRSubWindow* k = GetSubWindow(index);
  if (k == nullptr) return;
  // Heights are shared by weight, and hidden sub-windows are left out of the sums. The weights
  // above the dragged edge stay fixed; only this sub-window and those below trade with each other.
  double total = 0.0, above = 0.0;
  for (size_t i = 0; i < m_subWindows.size(); ++i) {
    if (!m_subWindows[i]->m_shown) continue;
    total += m_subWindows[i]->GetRelativeHeight();
    if (int(i) < index) above += m_subWindows[i]->GetRelativeHeight();
  }
  const CKVRIntRect full = k->GetFullRect().Normalized();
  const int legend = k->GetLegendHeight();
  const double h = double(full.bottom - full.top - legend);
  // Like h, the wanted height excludes the legend, so the ratio g / h applies to the plot area. It
  // never drops below the minimum height, even when the pointer is above the sub-window.
  const double g = std::max<double>(p.y - full.top - legend, kMinSubWindowHeight);
  const double wk = k->GetRelativeHeight();
  const double below = total - above - wk;
  // Without a height to scale or weights below there is nothing to share.
  if (g == h || !(h > 0.0) || !(below > 0.0)) return;
  // The sub-windows below keep at least a small share, so no weight turns
  // zero or negative when the drag passes the end of the stack.
  const double newWk = std::min(wk * g / h, total - above - below * 0.01);
  // The sum stays the same: with weights 1, 1 and 2 and the middle one dragged from 100 to 150
  // pixels, its weight becomes 1.5, the factor is (4 - 1 - 1.5) / 2 = 0.75, and the last weight
  // becomes 1.5.
  const double factor = (total - above - newWk) / below;
  k->SetRelativeHeight(newWk);
  for (size_t i = size_t(index) + 1; i < m_subWindows.size(); ++i)
    if (m_subWindows[i]->m_shown)
      m_subWindows[i]->SetRelativeHeight(m_subWindows[i]->GetRelativeHeight() * factor);
  // Dividing by the smallest weight makes it 1 and keeps the proportions, so repeated drags cannot
  // let the numbers drift: 0.5, 1.5 and 2 become 1, 3 and 4. Here 0.0 means that none has been
  // found yet.
  double smallest = 0.0;
  for (const auto& s : m_subWindows)
    if (s->m_shown && (smallest == 0.0 || s->GetRelativeHeight() < smallest))
      smallest = s->GetRelativeHeight();
  if (smallest > 0.0)
    for (auto& s : m_subWindows)
      if (s->m_shown) s->SetRelativeHeight(s->GetRelativeHeight() / smallest);
  RelayoutAndUpdate();
}

// ---- mouse ----------------------------------------------------------------------------

void CKVRCurveWnd::LeftButtonDownInput(POINT p, CPoint point) {
  if (IsLastValueMode(m_view.chartMode)) return;
  if (m_cursorMode == KVR_CURSORS_TWO) {
    // With two cursors the left button moves them and does nothing else.
    if (std::abs(p.x - m_cursorX1) <= 10) {
      // The first cursor wins when both are within reach: with cursors at 100 and 105, a press at
      // 104 moves the first. The capture keeps the moves coming when the pointer leaves the
      // window.
      m_draggingCursor1 = true;
      SetCapture();
    } else if (std::abs(p.x - m_cursorX2) <= 10) {
      m_draggingCursor2 = true;
      SetCapture();
    }
    return;
  }
  // A press on a legend or link only makes sure that no zoom drag starts. The action itself
  // follows on release, in LeftButtonUpInput.
  if (HitTestLegendBoxes(p) != nullptr || HitTestLegends(p) != nullptr || HitTestLinkCurve(p) != nullptr) {
    m_zoomDragActive = false;
    return;
  }
  const int splitter = HitTestSplitter(p);
  if (splitter >= 0) {
    m_splitterIndex = splitter;
    // The line is drawn right at the press, because each move begins by inverting the previous one
    // away.
    InvertSplitterLine(m_drawContext, p.y);
    m_splitterY = p.y;
    SetCapture();
    HideCursors();
    return;
  }
  HideCursors();
  m_zoomDragActive = true;
  // A zoom drag keeps two rectangles: this one in chart coordinates for ZoomToRect, and
  // m_rubberRect in window coordinates for drawing.
  m_zoomRect = CKVRIntRect{p.x, p.y, p.x, p.y};
  m_rubberAnchor = POINT{point.x, point.y};
  m_rubberRect = CKVRIntRect{point.x, point.y, point.x, point.y};
  // The pointer is confined to the window so that the drag ends inside it. The confinement holds
  // for the whole screen, so each way out of a zoom drag has to lift it with ClipCursor(nullptr).
  RECT window;
  ::GetWindowRect(m_hWnd, &window);
  ::ClipCursor(&window);
  Default();
}

void CKVRCurveWnd::MouseMoveInput(POINT p, CPoint point) {
  DrawLegendHover(p);
  // A splitter drag comes before the cursor shapes and the client area test, so it goes on outside
  // the chart too, where InvertSplitterLine clamps the line.
  if (m_splitterIndex >= 0) {
    InvertSplitterLine(m_drawContext, m_splitterY);
    m_splitterY = p.y;
    InvertSplitterLine(m_drawContext, m_splitterY);
    return;
  }
  if (!UpdateSplitterCursor(p)) UpdateLinkCursor(p);
  if (InsideInclusive(m_clientRect, p)) {
    if (m_zoomDragActive) {
      // The old band has to go before m_rubberRect changes, since only the same rectangle cancels
      // it. If the button turns out to be up, the band is then already gone.
      RubberBand(m_rubberRect);
      // Asks for the state of the button at this moment, where the high bit means down, so a
      // release that went elsewhere is noticed on the next move.
      if (::GetAsyncKeyState(VK_LBUTTON) & 0x8000) {
        m_rubberRect = CKVRIntRect{m_rubberAnchor.x, m_rubberAnchor.y, point.x, point.y};
        RubberBand(m_rubberRect);
        return;
      }
      // The button went up where the window did not hear it.
      m_zoomRect.right = p.x;
      m_zoomRect.bottom = p.y;
      m_zoomDragActive = false;
      ::ClipCursor(nullptr);
      // A rectangle under 10 pixels in both directions is taken as a click and does not zoom. One
      // long side is enough: 4 by 60 still zooms.
      if (std::abs(m_zoomRect.left - m_zoomRect.right) < 10 &&
          std::abs(m_zoomRect.top - m_zoomRect.bottom) < 10) {
        ShowCursors();
      } else {
        ZoomToRect();
        ShowCursors();
        PostEvent(KVR_EVENT_VIEW_CHANGED);
      }
      return;
    }
    if (m_cursorMode == KVR_CURSORS_ONE && !m_cursorTrackingSuspended) {
      if (p.x != m_cursorX1 || p.y != m_cursorY1) {
        m_cursorX1 = p.x;
        m_cursorY1 = p.y;
        // The position is stored even while the cursors are hidden, so the event below and
        // GetCursorX go by the new place; only the painting is skipped.
        if (!m_cursorsHidden) {
          PaintCursorOverlay();
          if (m_xAxis) m_xAxis->MoveCursorLabel(1, m_cursorX1);
          MoveCursorValues(m_cursorX1, m_cursorY1);
        }
      }
      PostEvent(KVR_EVENT_CURSOR_MOVED);
      return;
    }
    if (m_cursorMode == KVR_CURSORS_TWO && !m_cursorTrackingSuspended &&
        (m_draggingCursor1 || m_draggingCursor2)) {
      const int n = m_draggingCursor1 ? 1 : 2;
      (n == 1 ? m_cursorX1 : m_cursorX2) = p.x;
      (n == 1 ? m_cursorY1 : m_cursorY2) = p.y;
      if (!m_cursorsHidden) {
        PaintCursorOverlay();
        if (m_xAxis) m_xAxis->MoveCursorLabel(n, p.x);
      }
      UpdateCursorDialog(true, false);
      PostEvent(KVR_EVENT_CURSOR_MOVED);
      return;
    }
    Default();
    return;
  }
  // Leaving the client area ends a cursor drag. The cursor stays at its last place inside, and the
  // button has to be pressed again to go on.
  if (m_cursorMode == KVR_CURSORS_TWO && (m_draggingCursor1 || m_draggingCursor2)) {
    m_draggingCursor1 = m_draggingCursor2 = false;
    ::ReleaseCapture();
  }
}

void CKVRCurveWnd::LeftButtonUpInput(POINT p) {
  if (m_cursorMode == KVR_CURSORS_TWO) {
    // With two cursors the button only ends a cursor drag.
    if (m_draggingCursor1 || m_draggingCursor2) {
      m_draggingCursor1 = m_draggingCursor2 = false;
      ::ReleaseCapture();
    }
    return;
  }
  if (m_splitterIndex >= 0) {
    // The line is inverted away before ResizeSubWindow lays the chart out anew; afterwards the
    // same call would leave a mark in the new picture.
    InvertSplitterLine(m_drawContext, m_splitterY);
    ::SetClassLongPtr(m_hWnd, GCLP_HCURSOR, reinterpret_cast<uintptr_t>(m_savedArrowCursor));
    ::ReleaseCapture();
    ResizeSubWindow(m_splitterIndex, p);
    m_splitterIndex = -1;
    ShowCursors();
    return;
  }
  if (m_zoomDragActive) {
    RubberBand(m_rubberRect);
    m_zoomRect.right = p.x;
    m_zoomRect.bottom = p.y;
    m_zoomDragActive = false;
    ::ClipCursor(nullptr);
    ZoomToRect();
    ShowCursors();
    PostEvent(KVR_EVENT_VIEW_CHANGED);
    return;
  }
  if (!IsLastValueMode(m_view.chartMode)) {
    CKVRLegend* box = HitTestLegendBoxes(p);
    // An entry is looked up only when no box was hit, so one click cannot both fold a legend and
    // switch a curve.
    CKVRPlot* entry = box == nullptr ? HitTestLegends(p) : nullptr;
    if (box != nullptr || entry != nullptr) {
      HideCursors();
      if (box != nullptr) box->SetExpanded(box->m_expanded == 0, true);
      // Every state other than KVR_CURVE_ON switches to on; only a curve that is on goes off.
      if (entry != nullptr)
        entry->SetState(entry->GetState() != KVR_CURVE_ON ? KVR_CURVE_ON : KVR_CURVE_OFF, true);
      ShowCursors();
    }
  }
  // A link does not open on release. The first click notes its point and starts a timer of one
  // double-click time; a second release within that time cancels it, and otherwise OnTimer opens
  // the link.
  if (HitTestLinkCurve(p) != nullptr) {
    if (m_linkClickPending != 0) {
      // The second click of a double click: nothing opens.
      m_linkClickPending = 0;
      KillTimer(kLinkTimer);
    } else {
      m_linkTimerId = UINT(SetTimer(kLinkTimer, ::GetDoubleClickTime()));
      m_linkClickPending = 1;
      m_linkClickPoint = p;
    }
  }
}

void CKVRCurveWnd::OnTimer(UINT_PTR id) {
  if (id != kLinkTimer) {
    CWnd::OnTimer(id);
    return;
  }
  // A Win32 timer keeps firing until it is killed, so it is stopped on its first tick.
  KillTimer(kLinkTimer);
  if (m_linkClickPending != 0) {
    m_linkClickPending = 0;
    // The point is tested again because the chart may have been drawn anew during the wait, with
    // the link bands elsewhere or gone.
    if (CKVRPlot* curve = HitTestLinkCurve(m_linkClickPoint)) {
      HideCursors();
      double x = 0.0, v = 0.0;
      if (IsLinkStyle(curve->GetStyle()) && curve->GetChannel() != nullptr &&
          curve->GetValueAtPixel(m_linkClickPoint.x, x, v)) {
        // What opens is the text the channel gives for the curve's value at the clicked x. An
        // empty text opens nothing.
        const CKVRString text = curve->GetChannel()->GetTextAtValue(v);
        if (text.GetLength() > 0)
          ::ShellExecute(nullptr, "open", text.CStr(), nullptr, nullptr, SW_SHOWNORMAL);
      }
      ShowCursors();
    }
  }
  m_linkClickPoint = POINT{0, 0};
}

void CKVRCurveWnd::OnLButtonDblClk(UINT flags, CPoint point) {
  if (m_popupActive) {
    CWnd::OnLButtonDblClk(flags, point);
    return;
  }
  const POINT p = WindowToChart(point);
  SetFocus();
  if (GetVisibleSubWindowCount() == 0) return;
  for (const auto& s : m_subWindows) {
    if (!s->m_shown) continue;
    CKVRYAxis* axis = s->HitTestYAxis(p);
    // With gauges only the first axis of a sub-window opens the dialog; a hit on another one
    // passes the search on to the next sub-window.
    if (axis == nullptr || (m_view.chartMode == KVR_CHART_GAUGES && axis != s->GetAxis(0))) continue;
    bool shown = false;
    for (int i = 0; i < s->GetCurveCount(); ++i)
      shown |= s->GetCurve(unsigned(i))->GetYAxis() == axis &&
               s->GetCurve(unsigned(i))->GetState() == KVR_CURVE_ON;
    // The dialog opens only if at least one curve on this axis is switched on.
    if (shown) {
      HideCursors();
      OpenYAxisDialog(axis);
      ShowCursors();
    }
    // The first axis that counts as hit ends the search, even if its curves are all off and no
    // dialog came up.
    return;
  }
}
