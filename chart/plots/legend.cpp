/*
 * Lays out, paints and hit-tests the legend entries, for the top legend over all sub-windows or
 * for a single sub-window. Both kinds go through DrawEntries, which stores one box per listed
 * entry; hit tests later walk the same curves with the same filter and match them to those boxes
 * by position. A drawing or measuring pass must therefore come before a hit test. Settings, view
 * and callbacks come from the plot host of the owning chart.
 */
#include "chart/plots/legend.h"

#include <algorithm>

#include "chart/chart_codes.h"
#include "chart/drawing/chart_helpers.h"
#include "chart/curve_window/curve_wnd.h"
#include "chart/drawing/draw_context.h"
#include "chart/plots/plot.h"
#include "chart/plots/plot_host.h"
#include "chart/plots/sub_window.h"
#include "model/channel.h"
#include "platform/window.h"

namespace {
constexpr COLORREF kGrey = RGB(128, 128, 128);

// Right and bottom edges are outside, so a point on the border of two adjoining boxes hits only
// one, and an empty rectangle contains nothing.
bool InRect(const CKVRIntRect& r, POINT p) {
  const CKVRIntRect n = r.Normalized();
  return p.x >= n.left && p.x < n.right && p.y >= n.top && p.y < n.bottom;
}
}  // namespace

void CKVRLegend::SetRects(const CKVRIntRect& legend, const CKVRIntRect& area) {
  // Comparing normalized rectangles keeps a mere swap of corners from causing a repaint.
  if (m_legendRect.EqualsNormalized(legend) && m_areaRect.EqualsNormalized(area)) return;
  m_legendRect = legend;
  m_areaRect = area;
  Invalidate();
}

void CKVRLegend::Invalidate() {
  const CKVRPlotHost& host = PlotHostOf(m_owner);
  if (host.invalidateArea && host.targetWindow && host.targetWindow() != nullptr)
    host.invalidateArea(m_legendRect, false);
}

bool CKVRLegend::ContainsPoint(POINT p) const { return InRect(m_legendRect, p); }

bool CKVRLegend::InCollapseBox(POINT p) const { return InRect(m_collapseBox, p); }

// Collapsing changes m_height only at the next DrawEntries pass, so the redraw case asks the host
// for a new layout.
void CKVRLegend::SetExpanded(bool on, bool redraw) {
  if ((m_expanded != 0) == on) return;
  m_expanded = on ? 1 : 0;
  Invalidate();
  if (redraw) {
    const CKVRPlotHost& host = PlotHostOf(m_owner);
    if (host.relayout) host.relayout();
  }
}

// With LegendGroup set, group "Engine" and name "Speed" give "Engine: Speed"; an empty group adds
// no prefix.
void CKVRLegend::GetEntryText(const CKVRPlot& curve, CKVRString& text) const {
  text = CKVRString();
  const CKVRString group = curve.GetGroupName();
  if (PlotSettings(PlotHostOf(m_owner)).LegendGroup && group.GetLength() > 0) text << group << ": ";
  text << curve.GetName();
}

// Decides for both painting and hit testing which curves are listed. A switched-off curve stays
// listed and is greyed; one without a channel has an empty text and drops out.
bool CKVRLegend::HasEntry(const CKVRPlot& curve, CKVRString& text) const {
  if (!curve.m_showInLegend || curve.m_valueList == KVR_VALUE_LIST_LEFT_OUT ||
      (curve.m_state != KVR_CURVE_OFF && curve.m_state != KVR_CURVE_ON))
    return false;
  GetEntryText(curve, text);
  return text.GetLength() > 0;
}

std::vector<CKVRLegend::Listed> CKVRLegend::CurvesOf(const CKVRSubWindow* sub) {
  std::vector<Listed> out;
  if (sub == nullptr) return out;
  for (int i = 0; i < sub->GetCurveCount(); ++i)
    out.push_back({sub->GetCurve(unsigned(i)), sub->m_shown != 0});
  return out;
}

// Includes the curves of hidden sub-windows, marked by subShown, so that their names can be
// painted differently. The order fixes the order of the boxes.
std::vector<CKVRLegend::Listed> CKVRLegend::AllCurves() const {
  std::vector<Listed> out;
  if (m_owner == nullptr) return out;
  for (int s = 0; s < m_owner->GetSubWindowCount(); ++s) {
    const std::vector<Listed> part = CurvesOf(m_owner->GetSubWindow(s));
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

void CKVRLegend::Draw(CKVRDrawContext* dc, bool collapseBox, bool measureOnly) {
  DrawEntries(dc, AllCurves(), true, collapseBox, measureOnly);
}

void CKVRLegend::DrawPlotArea(CKVRDrawContext* dc, CKVRSubWindow* sub, bool collapseBox, bool measureOnly) {
  DrawEntries(dc, CurvesOf(sub), false, collapseBox, measureOnly);
}

// Measures the texts, assigns rows, then places the entries. With measureOnly nothing is painted,
// yet m_entryBoxes and m_height are still updated; m_collapseBox is left as it was.
void CKVRLegend::DrawEntries(CKVRDrawContext* dc, const std::vector<Listed>& curves, bool top,
                             bool collapseBox, bool measureOnly) {
  if (dc == nullptr || dc->GetDC() == nullptr) return;
  HDC hdc = dc->GetDC();
  const CKVRPlotHost& host = PlotHostOf(m_owner);
  CKVRCurveSettings& settings = PlotSettings(host);
  const bool plainMode = IsLastValueMode(host.view->chartMode);
  const CKVRIntRect rect = m_legendRect.Normalized();
  const int L = rect.left, T = rect.top, R = rect.right;

  // The font must be selected before the texts are measured below.
  dc->SelectFont(settings.LegendFontDesc, true);
  const int background = settings.BackgroundColor;
  // A background of -2 means unfilled and uses a stock brush, which is why the brush is deleted
  // conditionally at the end.
  HBRUSH brush =
      background == -2 ? HBRUSH(GetStockObject(NULL_BRUSH)) : CreateSolidBrush(COLORREF(background));
  HPEN backPen = CreatePen(PS_SOLID, 1, COLORREF(background == -2 ? 0 : background));
  HPEN black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HPEN green = CreatePen(PS_SOLID, 1, RGB(0, 128, 0));
  HGDIOBJ oldBrush = SelectObject(hdc, brush);
  HGDIOBJ oldPen = SelectObject(hdc, backPen);
  const COLORREF oldText = GetTextColor(hdc);
  if (!measureOnly) {
    const CKVRIntRect fill = (top ? m_legendRect : m_areaRect).Normalized();
    dc->FillRect(fill, PATCOPY);
  }
  SetBkMode(hdc, TRANSPARENT);

  // Every column is as wide as the widest entry text.
  struct Entry {
    const Listed* listed;
    CKVRString text;
    SIZE size;
  };
  std::vector<Entry> entries;
  int cw = 0;
  for (const Listed& l : curves) {
    CKVRString text;
    if (l.curve == nullptr || !HasEntry(*l.curve, text)) continue;
    const SIZE size = dc->GetTextExtent(text);
    // Keeps a pointer into curves, which outlives this call's entries.
    entries.push_back({&l, text, size});
    cw = std::max<int>(cw, size.cx);
  }
  if (!m_expanded) cw = 0;

  // A collapsed legend leaves this list empty, so no hit test finds an entry in it.
  m_entryBoxes.clear();
  int x = 3, y = 1, rh = 0;
  const int legendText = settings.LegendTextColor;
  // How many entries share each row: the rows break where the next column
  // would not fit, whatever the texts' heights.
  std::vector<int> rowOf, perRow;
  // With a width of 200 and cw 60, columns start at 3 and 91. The next, at 179, would need 179 +
  // 60 + 20 = 259, so the third entry opens a new row.
  for (int i = 0, rx = 3; i < int(entries.size()); ++i, rx += cw + 28) {
    if (perRow.empty() || rect.Width() < rx + cw + 20) {
      if (!perRow.empty()) rx = 3;
      perRow.push_back(0);
    }
    rowOf.push_back(int(perRow.size()) - 1);
    ++perRow.back();
  }
  if (m_expanded) {
    for (size_t i = 0; i < entries.size(); ++i) {
      const Entry& e = entries[i];
      const CKVRPlot& curve = *e.listed->curve;
      const int w = e.size.cx, h = e.size.cy;
      const COLORREF c = curve.m_state != KVR_CURVE_ON ? kGrey : COLORREF(curve.GetColor());
      // The same break rule as in the row count above; the two must change together, or perRow no
      // longer describes the rows painted.
      if (rect.Width() < x + cw + 20) {
        y += rh;
        x = 3;
      }
      // Boxes in a row adjoin without a gap: with cw 60 the first ends at L + 86, and the second,
      // at x 91, begins at L + 86.
      const CKVRIntRect box{std::max(L, L + x - 5), T + y, std::min(R, L + x + cw + 23), T + y + h};
      if (!measureOnly) {
        if (!top || !plainMode) {
          // The pixel symbol gets no symbol drawn on its sample, only a line three pixels wide.
          HPEN sample = CreatePen(PS_SOLID, curve.m_symbol != KVR_SYMBOL_PIXEL ? 1 : 3, c);
          HGDIOBJ previous = SelectObject(hdc, sample);
          const int my = T + y + h / 2;
          dc->DrawLine(L + x, my, L + x + 15, my);
          if (curve.m_symbol != KVR_SYMBOL_PIXEL)
            DrawSymbol(dc, m_legendRect.Normalized(), {L + x + 7, my}, curve.m_symbol, c);
          SelectObject(hdc, previous);
          DeleteObject(sample);
        }
        COLORREF text;
        if (!top) {
          text = curve.IsDrawn() ? COLORREF(legendText) : kGrey;
        } else {
          if (plainMode) {
            text = COLORREF(legendText);
          } else if (curve.IsDrawn()) {
            // Inverted text marks a drawn curve whose sub-window is hidden.
            text = e.listed->subShown ? COLORREF(legendText) : InvertColor(COLORREF(legendText));
          } else {
            text = kGrey;
          }
          // Text in the background's own colour would be invisible.
          if (int(text) == background) text = InvertColor(text);
        }
        SetTextColor(hdc, text);
        int tx = L + x + 20;
        if (top && plainMode) {
          // Level bars and gauges stand side by side, so each name is
          // aligned within its own entry, not over the whole legend.
          const bool alone = perRow[size_t(rowOf[i])] == 1;
          const int left = alone ? L : box.left, right = alone ? R : box.right;
          // Centring example: left 0, right 86 and w 30 give 0 + (86 - 30 - 0) / 2 = 28.
          tx = settings.LegendAlign == KVR_ANCHOR_LEFT    ? left
               : settings.LegendAlign == KVR_ANCHOR_RIGHT ? right - w
                                                          : left + (right - w - left) / 2;
        }
        dc->TextOut(tx, T + y, e.text);
      }
      m_entryBoxes.push_back(box);
      // White top and left edges with black right and bottom ones make the hovered entry look
      // raised. The box was computed in this same pass, so the frame follows the current layout.
      if (!measureOnly && m_hover && InRect(box, m_hoverPoint)) {
        SelectObject(hdc, white);
        MoveToEx(hdc, box.left, box.top, nullptr);
        LineTo(hdc, box.right - 1, box.top);
        SelectObject(hdc, black);
        LineTo(hdc, box.right - 1, box.bottom - 1);
        LineTo(hdc, box.left, box.bottom - 1);
        SelectObject(hdc, white);
        LineTo(hdc, box.left, box.top);
      }
      x += cw + 28;
      if (rh < h) rh = h + 1;
    }
  }
  // One row of texts 16 high gives rh 17 and a height of 1 + 17 + 2 = 20. The collapsed height of
  // 12 leaves room for the collapse box.
  m_height = m_expanded ? y + rh + 2 : 12;

  if (!measureOnly) {
    // Cleared first, so that InCollapseBox cannot hit a box that is no longer painted.
    m_collapseBox = CKVRIntRect();
    // A collapsed legend keeps its box even without entries, so it can be expanded again.
    if (collapseBox && (!top || !plainMode) && (!entries.empty() || !m_expanded)) {
      // The top legend's box stands in its corner; a sub-window's one pixel
      // inside its area's frame.
      const int d = top ? 0 : 1;
      m_collapseBox = {R - 9 - d, T + d, R - d, T + 9 + d};
      SelectObject(hdc, green);
      SelectObject(hdc, brush);
      Rectangle(hdc, m_collapseBox.left, m_collapseBox.top, m_collapseBox.right, m_collapseBox.bottom);
      // The horizontal line alone forms a minus for an expanded legend; the vertical line added
      // when collapsed makes it a plus.
      dc->DrawLine(R - 7 - d, T + 4 + d, R - 2 - d, T + 4 + d);
      if (!m_expanded) dc->DrawLine(R - 5 - d, T + 2 + d, R - 5 - d, T + 7 + d);
    }
  }

  SetBkMode(hdc, OPAQUE);
  SetTextColor(hdc, oldText);
  // The old pen and brush go back first, because GDI objects must not be deleted while selected
  // into a device context.
  SelectObject(hdc, oldPen);
  SelectObject(hdc, oldBrush);
  dc->RestoreFont();
  DeleteObject(backPen);
  DeleteObject(black);
  DeleteObject(white);
  DeleteObject(green);
  if (background != -2) DeleteObject(brush);
}

// k counts only the curves that HasEntry accepts, just as DrawEntries adds boxes. Counting a
// skipped curve would shift all later matches.
CKVRPlot* CKVRLegend::HitTestIn(const std::vector<Listed>& curves, POINT p) const {
  size_t k = 0;
  for (const Listed& l : curves) {
    CKVRString text;
    if (l.curve == nullptr || !HasEntry(*l.curve, text)) continue;
    if (k >= m_entryBoxes.size()) return nullptr;
    if (InRect(m_entryBoxes[k], p)) return l.curve;
    ++k;
  }
  return nullptr;
}

CKVRPlot* CKVRLegend::HitTest(POINT p) const { return HitTestIn(AllCurves(), p); }

CKVRPlot* CKVRLegend::HitTestSubWindow(CKVRSubWindow* sub, POINT p) const {
  return HitTestIn(CurvesOf(sub), p);
}

// While hovering, any move counts as a change, since the point may now lie in another entry. Once
// the hover is off, further calls to turn it off return false whatever the point.
bool CKVRLegend::ChangeHover(bool hovered, POINT p) {
  if ((m_hover != 0) == hovered && (!hovered || (p.x == m_hoverPoint.x && p.y == m_hoverPoint.y)))
    return false;
  m_hover = hovered ? 1 : 0;
  m_hoverPoint = p;
  return true;
}

// Windows ends leave tracking once the leave message is posted, so each hover change requests it
// again; ending the hover cancels it.
void CKVRLegend::TrackLeave(bool hovered) const {
  const CKVRPlotHost& host = PlotHostOf(m_owner);
  HWND target = host.targetWindow ? host.targetWindow() : nullptr;
  if (target == nullptr) return;
  TRACKMOUSEEVENT track;
  track.dwFlags = hovered ? TME_LEAVE : TME_LEAVE | TME_CANCEL;
  track.hwndTrack = target;
  track.dwHoverTime = 1000;
  TrackMouseEvent(&track);
}

// Hover state is stored before Draw, which reads it to frame the entry under the point.
void CKVRLegend::SetHover(CKVRDrawContext* dc, bool hovered, POINT p) {
  if (!ChangeHover(hovered, p)) return;
  Draw(dc, true, false);
  TrackLeave(hovered);
  const CKVRPlotHost& host = PlotHostOf(m_owner);
  if (host.invalidateArea) host.invalidateArea(m_legendRect, true);
}

void CKVRLegend::SetHoverSubWindow(CKVRDrawContext* dc, CKVRSubWindow* sub, bool hovered, POINT p) {
  if (!ChangeHover(hovered, p)) return;
  Invalidate();
  if (dc != nullptr && dc->GetDC() != nullptr) {
    HDC hdc = dc->GetDC();
    const CKVRIntRect a = m_areaRect.Normalized();
    const int saved = SaveDC(hdc);
    // Clips one pixel inside the area, so repainting the legend leaves the area's frame intact.
    IntersectClipRect(hdc, a.left + 1, a.top + 1, a.right - 1, a.bottom - 1);
    DrawPlotArea(dc, sub, true, false);
    RestoreDC(hdc, saved);
    // The caller gets the context back without any clip region, even if one was set before.
    SelectClipRgn(hdc, nullptr);
  }
  TrackLeave(hovered);
}
