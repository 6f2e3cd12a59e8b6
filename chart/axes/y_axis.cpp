/*
 * Turns a value range and a rectangle into a tick grid, maps values to pixel rows and back, and
 * paints tick marks, labels and unit through GDI. The setters store a change and invalidate; those
 * that alter the range, step, scale type or rectangle also run UpdateTicks, which sets m_step,
 * m_firstTick and m_displayEnd for the mapping and the drawing to read. UpdateTicks in turn calls
 * DrawLabels in layout mode to learn how tall the labels are. Zoom history is a chain of
 * reference-counted copies linked through m_older, which several axes may share.
 */
#include "chart/axes/y_axis.h"

#include <algorithm>
#include <cmath>

#include "chart/axes/axis_host.h"
#include "chart/chart_codes.h"
#include "chart/drawing/chart_helpers.h"
#include "chart/drawing/draw_context.h"
#include "foundation/numeric.h"
#include "platform/gdi.h"

namespace {

// UpdateTicks accepts at most 100 fixed steps, and 100 steps have 101 ticks, counting both ends.
constexpr int kMaxTicks = 101;

// Selects the axes font, turned by the rotation, for one labelling pass and
// selects back what the context had before.
class TurnedFont {
 public:
  TurnedFont(CKVRDrawContext& context, CKVRFontDesc& font, int rotation) : m_context(context) {
    if (rotation != 0) {
      m_turned.Assign(font);
      m_turned.Escapement = m_turned.Orientation = rotation * 10;
      m_previous = context.SelectFont(m_turned, false);
    } else {
      m_previous = context.SelectFont(font, false);
    }
  }
  // Runs before m_turned is destroyed, so the turned font is no longer selected when its
  // description goes away.
  ~TurnedFont() { ::SelectObject(m_context.GetDC(), m_previous); }
  TurnedFont(const TurnedFont&) = delete;
  TurnedFont& operator=(const TurnedFont&) = delete;

 private:
  CKVRDrawContext& m_context;
  CKVRFontDesc m_turned;
  HFONT m_previous = nullptr;
};

bool WithinRows(const CKVRIntRect& r, int y) { return y >= r.MinY() && y < r.MaxY(); }

}  // namespace

// Reset reads the host through m_owner, so the owner has to be set first.
CKVRYAxis::CKVRYAxis(CKVRCurveWnd* chart) : m_owner(chart) { Reset(); }

CKVRYAxis::CKVRYAxis(CKVRCurveWnd* chart, bool hidden) : m_owner(chart) {
  Reset();
  m_hidden = hidden ? 1 : 0;
}

CKVRYAxis::~CKVRYAxis() {
  // The chain is released one level at a time, so a long zoom history does
  // not recurse once per level.
  Release(m_beforeDialog);
  CKVRYAxis* older = m_older;
  m_older = m_beforeDialog = nullptr;
  // Each state loses the reference its newer neighbour held. The walk stops at the first state
  // that is still shared, and m_older is cleared before delete so that the nested destructor finds
  // no chain.
  while (older != nullptr && --older->m_shares == 0) {
    CKVRYAxis* next = older->m_older;
    older->m_older = nullptr;
    delete older;
    older = next;
  }
}

void CKVRYAxis::Share(CKVRYAxis* state) {
  // A new state starts at 0 and belongs to its creator until the first Share; from then on the
  // last Release deletes it.
  if (state != nullptr) ++state->m_shares;
}

void CKVRYAxis::Release(CKVRYAxis* state) {
  if (state != nullptr && --state->m_shares == 0) delete state;
}

// The copy keeps the old range and level number while this axis goes on under the new level:
// pushing level 1 on an axis of level 0 saves a state of level 0. The chain owns the returned
// state.
CKVRYAxis* CKVRYAxis::PushZoomLevel(int level) {
  auto* copy = new CKVRYAxis(m_owner);
  copy->Assign(*this);  // shares this state's older chain and dialog state
  Release(m_older);     // the copy holds it now
  m_older = copy;
  Share(copy);
  m_level = level;
  return copy;
}

// Gives the newest state whose level is not above the one asked for, which may be this axis
// itself, or the oldest state when all are above.
CKVRYAxis* CKVRYAxis::FindLevel(int level) {
  CKVRYAxis* state = this;
  while (level < state->m_level && state->m_older != nullptr) state = state->m_older;
  return state;
}

void CKVRYAxis::PopToLevel(int level) {
  while (level < m_level && m_older != nullptr) {
    CKVRYAxis* dropped = m_older;
    m_level = dropped->m_level;
    m_older = dropped->m_older;
    // The next older state and the dialog state are taken over before dropped is released, since
    // its destructor gives up its references to both.
    Share(m_older);
    SetBeforeDialog(dropped->m_beforeDialog);
    Release(dropped);
  }
}

double CKVRYAxis::GetUnzoomedMin() const {
  const CKVRYAxis* s = this;
  while (s->m_older != nullptr) s = s->m_older;
  return s->m_min;
}

double CKVRYAxis::GetUnzoomedMax() const {
  const CKVRYAxis* s = this;
  while (s->m_older != nullptr) s = s->m_older;
  return s->m_max;
}

void CKVRYAxis::SetBeforeDialog(CKVRYAxis* state) {
  if (state == m_beforeDialog) return;
  // Counted before the old state is released: the new one may be held by nothing but the old one's
  // own references.
  Share(state);
  Release(m_beforeDialog);
  m_beforeDialog = state;
}

CKVRAxisHost& CKVRYAxis::Host() const { return AxisHostOf(m_owner); }

void CKVRYAxis::Reset() {
  m_type = KVR_YSCALE_LINEAR;
  m_unit = CKVRString();
  m_scaleRect = CKVRIntRect();
  m_min = 0.0;
  m_max = 10.0;
  m_displayEnd = 10.0;
  m_firstTick = 0.0;
  m_step = 0.0;
  m_tickAuto = 1;
  m_pixelsPerStep = 0;
  m_width = 0;
  m_axisAuto = 1;
  m_color = Host().view->chartMode == KVR_CHART_GAUGES ? 0 : -1;
  m_hidden = 0;
  m_unitType = KVR_UNIT_PREFIXES;
  m_rightSide = 0;
  m_innermost = 1;
  m_reversed = 0;
  m_zeroCentered = 0;
  m_meterAngle = 270.0;
  m_rotation = 0;
  m_zoomWidth = 0.0;
  m_level = 0;
  // Step 0 means no ticks. Without a usable height the automatic search returns early and leaves
  // it at 0 until SetRects brings a rectangle.
  UpdateTicks();
}

// m_shares is left out as well, because it counts references to this object. The tick layout is
// taken over as it stands, without a new UpdateTicks.
void CKVRYAxis::Assign(const CKVRYAxis& other) {
  if (this == &other) return;
  const double zoomWidth = m_zoomWidth;
  m_owner = other.m_owner;
  if (m_older != other.m_older) {
    Share(other.m_older);
    Release(m_older);
    m_older = other.m_older;
  }
  SetBeforeDialog(other.m_beforeDialog);
  m_type = other.m_type;
  m_unit = other.m_unit;
  m_scaleRect = other.m_scaleRect;
  m_axisRect = other.m_axisRect;
  m_min = other.m_min;
  m_max = other.m_max;
  m_displayEnd = other.m_displayEnd;
  m_firstTick = other.m_firstTick;
  m_step = other.m_step;
  m_tickAuto = other.m_tickAuto;
  m_pixelsPerStep = other.m_pixelsPerStep;
  m_width = other.m_width;
  m_axisAuto = other.m_axisAuto;
  m_color = other.m_color;
  m_hidden = other.m_hidden;
  m_unitType = other.m_unitType;
  m_rightSide = other.m_rightSide;
  m_innermost = other.m_innermost;
  m_reversed = other.m_reversed;
  m_zeroCentered = other.m_zeroCentered;
  m_meterAngle = other.m_meterAngle;
  m_rotation = other.m_rotation;
  m_level = other.m_level;
  m_zoomWidth = zoomWidth;
}

void CKVRYAxis::SetRects(const CKVRIntRect& scaleRect, const CKVRIntRect& axisRect) {
  auto same = [](const CKVRIntRect& a, const CKVRIntRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  if (same(scaleRect, m_scaleRect) && same(axisRect, m_axisRect)) return;
  // Invalidate works on m_scaleRect, so it is called for the old place here and for the new one at
  // the end.
  Invalidate();
  m_scaleRect = scaleRect;
  m_axisRect = axisRect;
  UpdateTicks();
  Invalidate();
}

bool CKVRYAxis::SetRange(double min, double max, bool axisAuto) {
  if (min == max && !axisAuto) return false;
  if (min == m_min && max == m_max && (m_axisAuto != 0) == axisAuto) return true;
  // Reached with axisAuto on: 3 and 3 become -2 and 8, which gives the mapping a span to divide
  // by.
  if (min == max) {
    min -= 5.0;
    max += 5.0;
  }
  m_min = min;
  m_max = max;
  m_axisAuto = axisAuto ? 1 : 0;
  UpdateTicks();
  Invalidate();
  return true;
}

void CKVRYAxis::SetTicks(double step, bool tickAuto) {
  if (step == m_step && (m_tickAuto != 0) == tickAuto) return;
  m_step = step;
  m_tickAuto = tickAuto ? 1 : 0;
  UpdateTicks();
  Invalidate();
}

void CKVRYAxis::SetTickCount(double count, bool tickAuto) { SetTicks((m_max - m_min) / count, tickAuto); }

void CKVRYAxis::SetType(KVRYScale scale) {
  if (scale == m_type) return;
  // The range keeps its numbers: an upper end of 3 reads as 1000 on the log10 scale, so a caller
  // that wants the same data range has to set it anew.
  m_type = scale;
  UpdateTicks();
  Invalidate();
}

int CKVRYAxis::SetUnit(const CKVRString& unit) {
  if (unit == m_unit) return 1;
  m_unit = unit;
  Invalidate();
  return 0;
}

void CKVRYAxis::SetColor(int32_t colour) {
  if (colour == m_color) return;
  m_color = colour;
  Invalidate();
}

void CKVRYAxis::SetUnitType(int unitType) {
  if (unitType == m_unitType) return;
  m_unitType = unitType;
  Invalidate();
}

void CKVRYAxis::SetReversed(bool reversed) {
  if ((m_reversed != 0) == reversed) return;
  m_reversed = reversed ? 1 : 0;
  Invalidate();
}

void CKVRYAxis::SetZeroCentered(bool zeroCentered) {
  if ((m_zeroCentered != 0) == zeroCentered) return;
  m_zeroCentered = zeroCentered ? 1 : 0;
  Invalidate();
}

void CKVRYAxis::SetRotation(int degrees) {
  if (int16_t(degrees) == m_rotation) return;
  m_rotation = int16_t(degrees);
  Invalidate();
}

void CKVRYAxis::Invalidate() {
  CKVRAxisHost& host = Host();
  if (host.invalidateArea) host.invalidateArea(m_scaleRect, false);
}

bool CKVRYAxis::HitTest(const POINT& point) const { return m_scaleRect.ContainsPoint(point); }

// Pixels per scale unit. An almost empty span gives a huge factor instead of a division by zero.
double CKVRYAxis::Factor() const {
  const double span = m_displayEnd - m_min;
  return std::fabs(span) < 1e-100 ? 1e30 : GetUsableHeight() / span;
}

// On rows 10 to 110 with 9 pixels per unit and min 0, value 1 gives 108 - 9 = 99. The sum is
// formed in 64 bits and clamped, so adding the base does not overflow an int.
int CKVRYAxis::ValueToPixel(double y) const {
  const double f = Factor();
  const int64_t base = int64_t(m_scaleRect.MaxY()) - 2;
  const int64_t offset = m_reversed ? RoundToInt(f * (y - m_displayEnd)) : RoundToInt(f * (m_min - y));
  return int(std::clamp<int64_t>(offset + base, INT32_MIN, INT32_MAX));
}

// Inverse of ValueToPixel up to rounding: in the same example row 99 gives (110 - 99 - 2) / 9 = 1.
double CKVRYAxis::PixelToValue(int pixel) const {
  const double f = Factor();
  const double b = m_scaleRect.MaxY();
  return m_reversed ? m_displayEnd + (pixel - b + 2) / f : m_min + (b - pixel - 2) / f;
}

double CKVRYAxis::ToScale(double value) const {
  if (IsLogScale(m_type)) {
    // Written as a negation so that NaN takes this path too.
    if (!(value > 0)) return m_min - 1000.0;
    return m_type == KVR_YSCALE_LOG ? std::log10(value) : 20.0 * std::log10(value);
  }
  return value;
}

int CKVRYAxis::GetLabelExponent() const {
  if (m_unitType == KVR_UNIT_PLAIN) return 0;
  // On the log10 scale the bounds are exponents, so they are turned back into data values before a
  // common exponent is sought.
  if (m_type == KVR_YSCALE_LOG)
    return int16_t(RangeEngineeringExponent(std::pow(10.0, m_min), std::pow(10.0, m_max)));
  return int16_t(RangeEngineeringExponent(m_min, m_max));
}

CKVRString CKVRYAxis::GetCurveNames() const {
  const CKVRAxisHost& host = Host();
  CKVRString text;
  if (!host.curveNamesOnAxis) return text;
  bool first = true;
  for (const CKVRString& name : host.curveNamesOnAxis(this)) {
    // Tested before a name is added, so the name that crosses 20 characters stays whole and the
    // dots appear when a further name follows.
    if (text.GetLength() >= 20) {
      text += ", ...";
      break;
    }
    if (!first) text += ", ";
    text += name;
    first = false;
  }
  return text;
}

int CKVRYAxis::TickCount() const {
  if (!(m_step > 0)) return 0;
  // Ticks run to the display end, which can lie beyond max. The small allowance keeps a last tick
  // that rounding pushed just past the end.
  const double end = m_displayEnd + m_step * 1e-6;
  int n = 0;
  while (n < kMaxTicks && m_firstTick + n * m_step <= end) ++n;
  return n;
}

void CKVRYAxis::UpdateTicks() {
  const double range = m_max - m_min;
  // A range that is not a finite number has no ticks to search.
  if (!std::isfinite(range)) return;
  const int h = GetUsableHeight();
  double n = 0;
  if (!m_tickAuto) {
    // With a positive range, a step of 0 gives an infinite n and so leads to the automatic step; a
    // negative step counts as one step.
    n = range / m_step;
    if (!(n > 0)) n = 1;
    m_firstTick = m_min;
    if (n > 100) {
      // The flag differs from the stored one, so SetTicks does not return early; it runs
      // UpdateTicks again, this time on the automatic branch.
      SetTicks(m_step, true);
      return;
    }
  } else {
    if (h <= 0) return;
    CKVRAxisHost& host = Host();
    int bestK = 1;
    double previous = 0;
    bool first = true;
    // The search ends once a step is no more than 1.5 label heights; the
    // steps shrink with k, so at the latest when whole pixels run out.
    for (int k = 1; k <= h + 1; ++k) {
      const double candidate = NiceStep125(range / k);
      if (!first && candidate == previous) continue;
      first = false;
      previous = candidate;
      // Stored before measuring, because DrawLabels takes its ticks from the fields and not from
      // arguments.
      m_step = candidate;
      m_pixelsPerStep = int16_t(h / k);
      if (host.drawContext == nullptr || host.drawContext->GetDC() == nullptr) break;
      const int tallest = DrawLabels(*host.drawContext, AxisSettings(host).AxesFontDesc, true);
      // Labels 16 pixels tall need more than 24 pixels per step. bestK stays at the last step that
      // passed, or at 1 when the first one failed.
      if (DoubleToInt(tallest * 1.5) >= m_pixelsPerStep) break;
      bestK = k;
    }
    m_step = NiceStep125(range / bestK);
    n = std::ceil(range / m_step);
    // First multiple of the step not below min: min 1 with step 2 starts at 2.
    m_firstTick = std::ceil(m_min / m_step) * m_step;
  }
  if ((m_max - m_firstTick) / m_step < 1) {
    // No full step fits: one step from min to max.
    m_firstTick = m_min;
    m_step = range;
  }
  // The pixels per step are kept in 16 bits and saturate there: a step that
  // tall spans the whole axis and stretches nothing. Whatever the step, the
  // axis reaches max: without whole pixels per step it ends there.
  const double perStep = h / n;
  m_pixelsPerStep = int16_t(std::clamp(DoubleToInt(perStep), int(INT16_MIN), int(INT16_MAX)));
  // Stretching the range gives each step whole pixels: 97 pixels and 10 steps over 0 to 10 leave 9
  // per step, so the axis ends at 97 * 10 / (10 * 9), about 10.78.
  if (m_pixelsPerStep != 0 && std::fabs(perStep) < INT16_MAX)
    m_displayEnd = m_min + h * range / (n * m_pixelsPerStep);
  else
    m_displayEnd = m_max;
}

void CKVRYAxis::DrawTicks(CKVRDrawContext& context, bool layoutOnly) {
  if (layoutOnly || !(m_step > 0) || m_min == m_max) return;
  const int tick = AxisSettings(Host()).MainTickLength;
  // One pixel is kept free for the separating line drawn at the end.
  const int o = m_innermost ? 0 : 1;
  const int count = TickCount();
  for (int i = 0; i < count; ++i) {
    const int y = ValueToPixel(m_firstTick + i * m_step);
    if (!WithinRows(m_axisRect, y)) continue;
    if (m_rightSide) {
      const int x = m_scaleRect.MinX() + o;
      context.DrawLine(x, y, x + tick, y);
    } else {
      const int x = m_scaleRect.MaxX();
      context.DrawLine(x - tick - o, y, x - o, y);
    }
  }
  if (!m_innermost) {
    const int x = m_rightSide ? m_axisRect.MinX() : m_axisRect.MaxX() - 1;
    context.DrawLine(x, m_axisRect.MinY(), x, m_axisRect.MaxY());
  }
}

void CKVRYAxis::FormatTickLabels(std::vector<CKVRString>& labels, CKVRString& unit) const {
  labels.clear();
  unit.Clear();
  if (!(m_step > 0) || m_min == m_max) return;
  const int e = m_type == KVR_YSCALE_LOG
                    ? RangeEngineeringExponent(std::pow(10.0, m_min), std::pow(10.0, m_max))
                    : RangeEngineeringExponent(m_min, m_max);
  const int count = TickCount();
  CKVRString text, unitText;
  // The common decimals come from texts with 6 decimals.
  int decimals = 0;
  // Finds the most decimals a label needs, so that all labels can share them: 0.1 to 1000 gives
  // 0.1, 1.0 and so on to 1000.0.
  for (int i = 0; i < count; ++i) {
    FormatValueLabel(TickLabelValue(m_firstTick + i * m_step), 6, true, m_unit, e, m_unitType, text,
                     unitText);
    decimals = std::max(decimals, CountDecimals(text, false));
  }
  for (int i = 0; i < count; ++i) {
    FormatValueLabel(TickLabelValue(m_firstTick + i * m_step), decimals, false, m_unit, e, m_unitType, text,
                     unitText);
    labels.push_back(text);
  }
  unit = m_type == KVR_YSCALE_DB ? CKVRString("dB") : unitText;
}

int CKVRYAxis::DrawLabels(CKVRDrawContext& context, CKVRFontDesc& font, bool layoutOnly) {
  if (!(m_step > 0) || m_min == m_max) return 1;
  const int tick = AxisSettings(Host()).MainTickLength;
  const int o = m_innermost ? 0 : 1;
  TurnedFont turned(context, font, m_rotation);
  std::vector<CKVRString> labels;
  CKVRString unit;
  FormatTickLabels(labels, unit);
  const int count = int(labels.size());
  auto measure = [&](const CKVRString& s, int& cx, int& cy, int& ax, int& ay) {
    const SIZE size = context.GetTextExtent(s);
    cx = size.cx;
    cy = size.cy;
    RotatedTextExtent(cx, cy, ax, ay, m_rotation);
  };
  int widest = 0;
  // Labels end at a common right edge s. On the right side that edge depends on the widest label,
  // so it has to be known first.
  if (m_rightSide) {
    for (const CKVRString& text : labels) {
      int cx, cy, ax, ay;
      measure(text, cx, cy, ax, ay);
      widest = std::max(widest, cx);
    }
  }
  const int top = m_scaleRect.MinY(), bottom = m_scaleRect.MaxY(), height = m_scaleRect.Height();
  // Amount to subtract from a row to keep the text inside: row 21 with height 16 and top 20 gives
  // 21 - 8 - 20 = -7, which moves the text down by 7.
  auto shiftFor = [&](int y, int cy) {
    if (y - cy / 2 < top) return y - cy / 2 - top;
    if (y + cy / 2 > bottom) return y + cy / 2 - bottom;
    return 0;
  };
  const int s = m_rightSide ? m_scaleRect.MinX() + tick + widest + o + 2 : m_scaleRect.MaxX() - tick - o - 1;
  int tallest = 0;
  if (layoutOnly) m_width = 0;
  for (int i = 0; i < count; ++i) {
    const CKVRString& text = labels[size_t(i)];
    int cx, cy, ax, ay;
    measure(text, cx, cy, ax, ay);
    tallest = std::max(tallest, cy);
    const int y = ValueToPixel(m_firstTick + i * m_step);
    const int shift = shiftFor(y, cy);
    if (layoutOnly) {
      m_width = std::max(m_width, tick + cx + 2);
    } else if (WithinRows(m_axisRect, y) && height >= DoubleToInt(cy * 1.5)) {
      context.TextOut(ax + s - cx / 2, y - shift - ay, text);
    }
  }
  if (unit.GetLength() > 0) {
    int ux, uy, uax, uay;
    measure(unit, ux, uy, uax, uay);
    if (layoutOnly) {
      m_width += ux + o + 4;
    } else if (count > 0) {
      // Level with the top-most tick: the last one, or the first on a
      // reversed axis.
      const int row = ValueToPixel(m_firstTick + (m_reversed ? 0 : count - 1) * m_step);
      if (WithinRows(m_axisRect, row) && height >= uy) {
        const int x =
            m_rightSide ? m_scaleRect.MaxX() + uax - ux / 2 - 1 : m_scaleRect.MinX() + ux / 2 + uax + 3;
        context.TextOut(x, row - uay - shiftFor(row, uy), unit);
      }
    }
  }
  return tallest;
}

void CKVRYAxis::Draw(CKVRDrawContext& context, bool layoutOnly) {
  CKVRAxisHost& host = Host();
  CKVRCurveSettings& settings = AxisSettings(host);
  int32_t colour = m_color;
  // -1 stands for no colour of its own: the host is asked first, then the settings decide.
  if (colour == -1 && host.yAxisColor) colour = host.yAxisColor(this);
  if (colour == -1) colour = settings.YTextColor;
  HDC dc = context.GetDC();
  HPEN pen = CreatePen(PS_SOLID, 1, COLORREF(colour));
  HBRUSH brush = settings.BackgroundColor == -2 ? HBRUSH(GetStockObject(NULL_BRUSH))
                                                : CreateSolidBrush(COLORREF(settings.BackgroundColor));
  HGDIOBJ oldPen = context.SelectObject(pen);
  HGDIOBJ oldBrush = context.SelectObject(brush);
  if (!layoutOnly) context.FillRect(m_axisRect, PATCOPY);
  // An axis too low to lay out draws (the two-pass layout relies on it).
  if (m_scaleRect.Height() < 4) layoutOnly = false;
  SetTextColor(dc, COLORREF(colour));
  SetBkMode(dc, TRANSPARENT);
  DrawTicks(context, layoutOnly);
  DrawLabels(context, settings.AxesFontDesc, layoutOnly);
  SetBkMode(dc, OPAQUE);
  // Pen and brush have to leave the context before they are deleted; DeleteObject on the stock
  // brush does no harm.
  context.SelectObject(oldPen);
  context.SelectObject(oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}
