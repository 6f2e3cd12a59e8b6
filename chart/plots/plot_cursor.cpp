// The cursor columns of a curve, drawn by inverting so that a second call
// at the same place erases them.
#include <algorithm>
#include <cmath>

#include "chart/chart_codes.h"
#include "chart/curve_window/curve_wnd.h"
#include "chart/plots/plot.h"
#include "chart/plots/plot_host.h"
#include "chart/curve_window/value_label.h"
#include "chart/axes/x_axis.h"
#include "chart/axes/y_axis.h"
#include "model/channel.h"

namespace {

void InvertColumn(const CKVRPlot& plot, HDC dc, int x) {
  const CKVRIntRect v = plot.GetVisibleRect().Normalized();
  // The right edge itself is allowed here. The inner max keeps the limits in order, which
  // std::clamp requires.
  x = std::clamp(x, v.left, std::max(v.left, v.right));
  CKVRIntRect r{x, v.top, x + 1, v.bottom};
  // The plot works in chart coordinates, but the inversion and the invalidation need those of the
  // window. Without an owner the rectangle is used as it is.
  if (plot.m_owner != nullptr) r = plot.m_owner->ChartToWindowRect(r);
  const RECT rr{r.left, r.top, r.right, r.bottom};
  ::InvertRect(dc, &rr);
  if (plot.m_owner != nullptr) plot.m_owner->InvalidateArea(r.left, r.top, r.right, r.bottom, true);
}

}  // namespace

// Erasing works only if x and the visible rectangle are the same as when the line was drawn; after
// a change the old column would stay and a second one appear.
void CKVRPlot::InvertCursorLine(HDC dc, int x) {
  if (dc != nullptr) InvertColumn(*this, dc, x);
}

void CKVRPlot::InvertCursorPair(HDC dc, int x1, int x2) {
  if (dc == nullptr) return;
  const CKVRIntRect v = m_visibleRect.Normalized();
  const int right = std::max(v.left, v.right);
  InvertColumn(*this, dc, x1);
  // The clamped positions are compared, not the raw ones. With a visible area of 10 to 411,
  // cursors at 500 and 600 both land on 411, and inverting that column twice would make it vanish.
  if (std::clamp(x2, v.left, right) != std::clamp(x1, v.left, right)) InvertColumn(*this, dc, x2);
}

void CKVRPlot::InvertValueLine(HDC dc, int y) {
  if (dc == nullptr) return;
  const CKVRIntRect v = m_visibleRect.Normalized();
  // Unlike the cursor columns, the row stops one pixel short of the bottom, so it stays inside the
  // visible area.
  y = std::clamp(y, v.top, std::max(v.top, v.bottom - 1));
  CKVRIntRect r{v.left, y, v.right, y + 1};
  if (m_owner != nullptr) r = m_owner->ChartToWindowRect(r);
  const RECT rr{r.left, r.top, r.right, r.bottom};
  ::InvertRect(dc, &rr);
  if (m_owner != nullptr) m_owner->InvalidateArea(r.left, r.top, r.right, r.bottom, true);
}

void CKVRPlot::InvertCurveValueLine(HDC dc, int x) {
  double xv = 0.0, v = 0.0;
  // Where the curve yields no value at x nothing is inverted, neither when drawing nor when
  // erasing.
  if (dc == nullptr || !GetValueAtPixel(x, xv, v)) return;
  // A value outside the scale is held at the top or bottom edge by the clamp in InvertValueLine.
  InvertValueLine(dc, m_yAxis->ValueToPixel(v));
}

// ---- the curve's value label at the cursor -----------------------------------

namespace {

// The size of a label's text in the chart's axes font; text extents depend on
// the font only, so the chart's own context measures as its window's would.
SIZE MeasureLabel(CKVRCurveWnd* chart, CKVRFontDesc& font, const CKVRString& text) {
  SIZE size{};
  if (chart == nullptr) return size;
  CKVRDrawContext& dc = chart->GetDrawContext();
  if (dc.GetDC() == nullptr) return size;
  // The font found here is put back after measuring, so the chart's shared context is left with
  // the font it had.
  HFONT previous = dc.SelectFont(font, false);
  size = dc.GetTextExtent(text);
  ::SelectObject(dc.GetDC(), previous);
  return size;
}

}  // namespace

// Tries places around the point until one fits the area and touches no curve. Even steps stand
// right of px, odd ones left; of every four, two move up and two move down, by one pixel more each
// round. With y = 50 and no lift the lower edges run 50, 50, 51, 51, 49, 49, 52, 52.
void CKVRPlot::PlaceCursorLabel(int px, int y, int w, int hgt, const CKVRIntRect& area, int lift,
                                CKVRIntRect& box) const {
  const CKVRIntRect a = area.Normalized();
  // Moves the start down so that the label fits under the top edge. The bottom limit comes second
  // and therefore wins when the area is lower than the label.
  if (y - hgt < a.top) y = a.top + hgt;
  if (y > a.bottom) y = a.bottom;
  const int sub = m_owner != nullptr ? m_owner->GetSubWindowOfCurve(this) : -1;
  bool haveCandidate = false;
  CKVRIntRect first;
  // Four steps share one distance, so the search reaches about half the area's height in each
  // direction.
  const int64_t steps = 2 * int64_t(a.bottom - a.top);
  for (int64_t k = 0; k < steps; ++k) {
    const int x0 = (k % 2 == 0) ? px + 3 : px - w - 3;
    const int y0 = (k % 4 < 2) ? y - int(k / 4) - lift : y + int(k / 4) + 1;
    const CKVRIntRect candidate{x0, y0 - hgt, x0 + w, y0};
    if (candidate.left < a.left || candidate.right > a.right || candidate.top < a.top ||
        candidate.bottom > a.bottom)
      continue;
    // The first place that fits is remembered: if curves cover every place, the label overlaps one
    // rather than disappearing.
    if (!haveCandidate) {
      first = candidate;
      haveCandidate = true;
    }
    // The hit test takes window coordinates, while the box handed back stays in chart coordinates.
    const CKVRIntRect shown = m_owner != nullptr ? m_owner->ChartToWindowRect(candidate) : candidate;
    if (m_owner == nullptr || !m_owner->HitTestCurves(sub, shown)) {
      box = candidate;
      return;
    }
  }
  // An area too small for the label gives an empty box.
  box = haveCandidate ? first : CKVRIntRect();
}

void CKVRPlot::GetCursorLabel(int px, CKVRIntRect& box, CKVRString& text, CKVRString& unit,
                              bool noName) const {
  // Results are cleared first, so each early return leaves an empty label.
  box = CKVRIntRect();
  text = CKVRString();
  unit = CKVRString();
  if (m_channel == nullptr || m_xAxis == nullptr || m_yAxis == nullptr) return;
  // The edges are sorted because left and right may be swapped, and std::clamp needs them in
  // order.
  px = std::clamp(px, std::min(m_xAxis->m_left, m_xAxis->m_right),
                  std::max(m_xAxis->m_left, m_xAxis->m_right));
  if (m_plotStyle == KVR_PLOT_TEXT_VALUES) {
    const double shift = TimeShift();
    // Text values stand only at samples, so the label appears only with a sample within 5 pixels
    // of the cursor. The shift is removed because the channel is searched in its own x values.
    if (!m_channel->HasSamplesBetween(m_xAxis->PixelToValue(px - 5) - shift,
                                      m_xAxis->PixelToValue(px + 5) - shift))
      return;
  }
  double x = 0.0, v = 0.0;
  GetValueAtPixel(px, x, v);
  CKVRCurveSettings& settings = PlotSettings(Host());
  const bool named = settings.CursorTextName && !noName;
  CKVRString value;
  FormatValue(v, value, unit);
  if (named) {
    const CKVRString group = GetGroupName();
    if (settings.LegendGroup && group.GetLength() > 0) text = group + " ";
    text = text + GetName() + ": ";
  }
  text = text + value;
  // The unit joins the text only together with the name, as in "Group Name: 12.5 bar"; otherwise
  // the caller gets it just through the separate parameter.
  if (named && unit.GetLength() > 0) text = text + " " + unit;
  const SIZE size = MeasureLabel(m_owner, settings.AxesFontDesc, text);
  PlaceCursorLabel(px, m_yAxis->ValueToPixel(v), size.cx + 3, size.cy + 2, m_visibleRect, 0, box);
}

void CKVRPlot::GetMatrixCursorLabel(int px, int py, CKVRIntRect& box, CKVRString& text,
                                    CKVRString& unit) const {
  box = CKVRIntRect();
  text = CKVRString();
  unit = CKVRString();
  if (m_channel == nullptr || m_xAxis == nullptr || m_yAxis == nullptr) return;
  const CKVRIntRect f = m_fullRect.Normalized();
  px = std::clamp(px, f.left, f.right);
  py = std::clamp(py, f.top, std::max(f.top, f.bottom - 1));
  double v = 0.0;
  GetMatrixValueAtPixel(px, py, v);
  if (m_channel->MatrixRgb) {
    // A damaged cell must not turn into an undefined conversion.
    const uint32_t c = std::isfinite(v) ? uint32_t(std::clamp(v, 0.0, 16777215.0)) : 0u;
    // Red sits in the low byte, so 13112330 reads 10/20/200.
    text << int(c & 0xFF) << "/" << int((c >> 8) & 0xFF) << "/" << int((c >> 16) & 0xFF);
  } else {
    FormatValue(v, text, unit);
  }
  const SIZE size = MeasureLabel(m_owner, PlotSettings(Host()).AxesFontDesc, text);
  // The lift of 2 raises the upward places a little above the pointer; curve labels use none.
  PlaceCursorLabel(px, py, size.cx + 3, size.cy + 2, m_fullRect, 2, box);
}

void CKVRPlot::ComputeCursorLabel(int px, int py, CKVRIntRect& box, CKVRString& text) const {
  CKVRString unit;
  if (IsMatrix())
    GetMatrixCursorLabel(px, py, box, text, unit);
  else
    GetCursorLabel(px, box, text, unit, false);
  // The conversion to window coordinates happens here alone, so callers of the two label methods
  // must do it themselves.
  if (m_owner != nullptr) box = m_owner->ChartToWindowRect(box);
}

void CKVRPlot::ShowCursorLabel(int px, int py) {
  // A label shown again replaces the old one instead of leaking its window.
  HideCursorLabel();
  CKVRIntRect box;
  CKVRString text;
  ComputeCursorLabel(px, py, box, text);
  // The plot owns the label from the moment it is stored in m_cursorLabel. If creation fails, the
  // object is deleted at once and the member stays null from the hiding above.
  auto* label = new CKVRFlyingWnd;
  if (!label->Create(m_owner, box, PlotSettings(Host()).AxesFontDesc, COLORREF(GetColor()) & 0xFFFFFF,
                     text)) {
    delete label;
    return;
  }
  m_cursorLabel = label;
}

void CKVRPlot::MoveCursorLabel(int px, int py) {
  if (m_cursorLabel == nullptr) return;
  // The label's old place must not push its new one aside.
  ForgetCursorLabelRect();
  CKVRIntRect box;
  CKVRString text;
  ComputeCursorLabel(px, py, box, text);
  // The new place is invalidated before the label moves there.
  if (m_owner != nullptr) {
    const CKVRIntRect r = box.Normalized();
    m_owner->InvalidateArea(r.left, r.top, r.right, r.bottom, false);
  }
  m_cursorLabel->SetTextAndMove(box, text);
}

void CKVRPlot::HideCursorLabel() {
  // A second call finds the null pointer and does nothing, so hiding may be repeated freely.
  if (m_cursorLabel == nullptr) return;
  m_cursorLabel->Destroy();
  delete m_cursorLabel;
  m_cursorLabel = nullptr;
}

bool CKVRPlot::CursorLabelOverlaps(const CKVRIntRect& rect) const {
  CKVRIntRect cut;
  return m_cursorLabel != nullptr && cut.Intersect(m_cursorLabel->GetPlacedRect(), rect);
}

void CKVRPlot::ForgetCursorLabelRect() {
  if (m_cursorLabel != nullptr) m_cursorLabel->ForgetPlacedRect();
}
