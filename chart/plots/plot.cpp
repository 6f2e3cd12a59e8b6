/*
 * Keeps the bindings and display properties of one curve and converts between its samples and the
 * chart's pixels. A changed property marks the curve's area as out of date and, on request, has
 * the chart lay itself out again; both go through callbacks of the host found by Host(), which may
 * be unset and are tested before each call. ValueToPoint maps values to pixels, GetValueAtPixel
 * goes the other way, and the hit tests and the link text build on such conversions. Channel and
 * axes are pointers that may be null until SetChannel binds them.
 */
#include "chart/plots/plot.h"

#include <cmath>

#include "chart/chart_codes.h"
#include "chart/drawing/chart_helpers.h"
#include "chart/notify_list.h"
#include "chart/plots/plot_host.h"
#include "chart/axes/x_axis.h"
#include "chart/axes/y_axis.h"
#include "foundation/numeric.h"
#include "model/channel.h"

CKVRPlot::CKVRPlot(CKVRCurveWnd* chart) : m_owner(chart), m_labelTemplate(this) {
  // The curve's value texts stand upright without a frame or a filled
  // background until an event template says otherwise.
  m_labelTemplate.m_type = KVR_MARKER_LABEL;
  m_labelTemplate.m_rotation = 90;
  m_labelTemplate.m_frame = false;
  m_labelTemplate.m_backgroundColor = -2;
}

CKVRPlot::~CKVRPlot() { HideCursorLabel(); }

// The self check matters because limits and markers are rebuilt from the other curve, which must
// not be this one. The recorded text boxes and the pen position are not taken over.
void CKVRPlot::Assign(const CKVRPlot& other) {
  if (this == &other) return;
  m_owner = other.m_owner;
  m_channel = other.m_channel;
  m_xAxis = other.m_xAxis;
  m_yAxis = other.m_yAxis;
  m_fullRect = other.m_fullRect;
  m_visibleRect = other.m_visibleRect;
  m_plotStyle = other.m_plotStyle;
  m_symbol = other.m_symbol;
  m_valueList = other.m_valueList;
  m_lastPoint = other.m_lastPoint;
  m_color = other.m_color;
  m_color2 = other.m_color2;
  m_gapInterpol = other.m_gapInterpol;
  m_state = other.m_state;
  m_markerMode = other.m_markerMode;
  m_showInLegend = other.m_showInLegend;
  m_showAtCursor = other.m_showAtCursor;
  m_precision = other.m_precision;
  m_labelTemplate.Assign(other.m_labelTemplate);
  m_barTop = other.m_barTop;
  m_showValue = other.m_showValue;
  m_gaugeCentre = other.m_gaugeCentre;
  m_gaugeRadius = other.m_gaugeRadius;
  m_barHeight = other.m_barHeight;
  // The label showed the old properties and is not the other's to copy.
  HideCursorLabel();
  CopyLimits(other);
  CopyMarkers(other);
}

void CKVRPlot::SetChannel(CKVRChannel* channel, CKVRXAxis* xAxis, CKVRYAxis* yAxis) {
  // Remembers whether the lock was obtained, so that Unlock is called only for a lock this call
  // holds. A null channel is allowed and unbinds the curve.
  const bool locked = channel != nullptr && channel->Lock() == 0;
  m_channel = channel;
  m_xAxis = xAxis;
  m_yAxis = yAxis;
  if (locked) channel->Unlock();
}

CKVRString CKVRPlot::GetName() const { return m_channel != nullptr ? m_channel->GetName() : CKVRString(); }

CKVRString CKVRPlot::GetGroupName() const {
  return m_channel != nullptr ? m_channel->GetGroup() : CKVRString();
}

namespace {
template <class T, class V>
bool Change(T& field, V value) {
  // Compares after conversion to the field's type, thus with exactly what would be stored.
  if (field == T(value)) return false;
  field = T(value);
  return true;
}
// A pixel coordinate within the range that ValueToPoint saturates to.
int32_t SaturateToInt(int64_t v) {
  // Example: 3000000000 becomes 2147483646, while 60 passes unchanged.
  if (v > 2147483646) return 2147483646;
  if (v < -2147483647) return -2147483647;
  return int32_t(v);
}
}  // namespace

// After a changed property: the curve's area is out of date, and with redraw
// the whole chart is laid out and rendered again.
#define KVR_PLOT_SETTER(Name, Field, Type, Convert) \
  void CKVRPlot::Name(Type value, bool redraw) {    \
    if (!Change(Field, Convert)) return;            \
    Invalidate();                                   \
    if (redraw) Relayout();                         \
  }

// The last argument is an expression over the setter's parameter, which the macro names value;
// flags are stored as 1 or 0. The field is set before Invalidate and Relayout, so the chart
// already sees the new value.
KVR_PLOT_SETTER(SetStyle, m_plotStyle, KVRPlotStyle, value)
KVR_PLOT_SETTER(SetSymbol, m_symbol, KVRSymbol, value)
KVR_PLOT_SETTER(SetValueList, m_valueList, int, value)
KVR_PLOT_SETTER(SetColor, m_color, int, value)
KVR_PLOT_SETTER(SetColor2, m_color2, int, value)
KVR_PLOT_SETTER(SetGapInterpol, m_gapInterpol, bool, value ? 1 : 0)
KVR_PLOT_SETTER(SetMarkerMode, m_markerMode, KVRMarkerMode, value)
KVR_PLOT_SETTER(SetShowInLegend, m_showInLegend, bool, value ? 1 : 0)
KVR_PLOT_SETTER(SetShowAtCursor, m_showAtCursor, bool, value ? 1 : 0)
KVR_PLOT_SETTER(SetShowValue, m_showValue, bool, value ? 1 : 0)
KVR_PLOT_SETTER(SetPrecision, m_precision, int, value)
KVR_PLOT_SETTER(SetBarHeight, m_barHeight, int, value)
#undef KVR_PLOT_SETTER

void CKVRPlot::SetState(KVRCurveState state, bool redraw) {
  if (!Change(m_state, state)) return;
  Invalidate();
  const CKVRPlotHost& host = Host();
  // The state also decides how the legend shows the entry, so the legend is invalidated along with
  // the curve's area.
  if (host.invalidateTopLegend) host.invalidateTopLegend();
  if (redraw) {
    // Scaling comes before the layout, so that the layout works with the new Y range.
    if (host.autoScaleY) host.autoScaleY();
    Relayout();
  }
  // Posted with or without redraw, but only for a real change. The curve's address travels as the
  // WPARAM, so the curve has to exist for as long as a receiver uses it.
  if (host.postEvent) host.postEvent(KVR_EVENT_CURVE_STATE, WPARAM(this), 0);
}

int CKVRPlot::GetColor() const {
  // -1 marks an unset colour, so black, 0, counts as a colour of its own. Without the host's
  // callback the last resort is the first default colour.
  if (m_color != -1) return m_color;
  if (m_channel != nullptr && m_channel->Color != -1) return m_channel->Color;
  const CKVRPlotHost& host = Host();
  return host.autoCurveColor ? int(host.autoCurveColor(this)) : int(DefaultCurveColor(0));
}

bool CKVRPlot::IsMatrix() const { return m_channel != nullptr && m_channel->XMode == KVR_XMODE_MATRIX; }

void CKVRPlot::SetYRange(double min, double max) {
  // Unlike the property setters, this does not compare with the old range: with a Y axis, each
  // call lays the chart out again.
  if (m_yAxis == nullptr) return;
  m_yAxis->SetRange(min, max, false);
  Invalidate();
  Relayout();
}

void CKVRPlot::SetYTicks(double step, bool automatic) {
  if (m_yAxis == nullptr) return;
  m_yAxis->SetTicks(step, automatic);
  Invalidate();
  Relayout();
}

void CKVRPlot::SetRects(const CKVRIntRect& full, const CKVRIntRect& visible) {
  if (m_fullRect.EqualsNormalized(full) && m_visibleRect.EqualsNormalized(visible)) return;
  m_fullRect = full;
  // Both rectangles are stored before Invalidate, which reads m_fullRect and so reports the new
  // area.
  m_visibleRect = visible;
  Invalidate();
}

void CKVRPlot::Invalidate() {
  const CKVRPlotHost& host = Host();
  if (host.invalidateArea) host.invalidateArea(m_fullRect, false);
}

void CKVRPlot::Relayout() {
  const CKVRPlotHost& host = Host();
  if (host.relayout) host.relayout();
}

CKVRPlotHost& CKVRPlot::Host() const { return PlotHostOf(m_owner); }

void CKVRPlot::OnXAxisChanged(const CKVRXAxis* axis) {
  // Curves bound to another axis ignore the change, so one notification can go to several curves.
  if (axis == m_xAxis) Invalidate();
}

void CKVRPlot::OnYAxisChanged(const CKVRYAxis* axis) {
  if (axis == m_yAxis) Invalidate();
}

double CKVRPlot::XScale() const {
  // Needs a bound X axis, which is not checked here.
  const double span = m_xAxis->m_displayEnd - m_xAxis->m_min;
  // A window of no width would divide by zero. The huge scale sends values off the minimum to the
  // saturation in ValueToPoint, while the minimum itself stays at the left edge.
  if (std::fabs(span) < 1e-100) return 1e30;
  // One less than the width, because n columns have n - 1 steps between them: 101 columns over a
  // span of 50 give 2 pixels per unit.
  return (m_fullRect.Width() - 1) / span;
}

double CKVRPlot::TimeShift() const {
  // Turns channel x into axis x by addition and back by subtraction. If the channel starts 30
  // seconds after the axis, the shift is 30, and axis x 40 is channel x 10.
  if (m_xAxis == nullptr || m_channel == nullptr || m_xAxis->m_type != KVR_XTYPE_DATE_TIME) return 0.0;
  return m_channel->StartTime.Difference(m_xAxis->m_startTime).GetTotalSeconds();
}

void CKVRPlot::ValueToPoint(double x, double y, POINT& out, double scale) const {
  // Both axes must be bound. With a minimum of 10 and a scale of 4, x = 12.5 lies 10 pixels from
  // the left edge; if that edge is 50, the column is 60. The limits are tested on the double,
  // before any conversion to an integer could overflow, and the edge is added in 64 bits for the
  // same reason.
  const double d = (x - m_xAxis->m_min) * scale;
  if (d > 2147483646.0)
    out.x = 2147483646;
  else if (d < -2147483647.0)
    out.x = -2147483647;
  else
    out.x = SaturateToInt(int64_t(m_fullRect.MinX()) + RoundToInt(d));
  out.y = m_yAxis->ValueToPixel(m_yAxis->ToScale(y));
}

bool CKVRPlot::GetValueAtPixel(int px, double& x, double& v) const {
  // Cleared first, so a caller that gets false finds zeros.
  x = 0.0;
  v = 0.0;
  if (m_channel == nullptr || m_xAxis == nullptr || m_yAxis == nullptr) return false;
  x = m_xAxis->PixelToValue(px);
  // In an XY chart the axis shows values of the X channel, so the axis value is first turned into
  // the x at which that channel has it.
  const CKVRPlotHost& host = Host();
  if (host.view->chartMode == KVR_CHART_XY && host.view->xChannel != nullptr)
    x = host.view->xChannel->GetXAtValue(x);
  // Link styles count as steps here, so the value is one that a sample really has and not a
  // mixture of two.
  const bool step = IsStepLikeStyle(m_plotStyle) || IsLinkStyle(m_plotStyle);
  double value;
  if (m_xAxis->m_type == KVR_XTYPE_DATE_TIME) {
    // The lookup uses absolute time, so the differing start times of channel and axis need no
    // TimeShift. The returned x stays relative to the axis start.
    const CKVRTimeStamp at = m_xAxis->m_startTime.PlusSeconds(x);
    value = step ? m_channel->GetValue(m_channel->FindIndexAtOrBeforeTime(at))
                 : m_channel->GetValueAtTime(at, false);
  } else {
    value = step ? m_channel->GetValue(m_channel->FindIndexAtOrBefore(x))
                 : m_channel->GetValueAtX(x, false, false);
  }
  v = m_yAxis->ToScale(value);
  return true;
}

bool CKVRPlot::GetMatrixValueAtPixel(int px, int py, double& v) const {
  v = 0.0;
  if (m_channel == nullptr || m_xAxis == nullptr || m_yAxis == nullptr) return false;
  double x = m_xAxis->PixelToValue(px);
  const CKVRPlotHost& host = Host();
  if (host.view->chartMode == KVR_CHART_XY && host.view->xChannel != nullptr)
    x = host.view->xChannel->GetXAtValue(x);
  const double y = m_yAxis->ToScale(m_yAxis->PixelToValue(py));
  v = m_channel->GetMatrixValueAt(x, y);
  // True says only that channel and axes are bound, not that the pixel lies inside the matrix.
  return true;
}

void CKVRPlot::FormatValue(double v, CKVRString& text, CKVRString& unit) const {
  text = CKVRString();
  unit = CKVRString();
  if (m_channel == nullptr || m_yAxis == nullptr) return;
  // A value that stands for a text is shown as that text, without a unit.
  if (IsTextStyle(m_plotStyle) && m_channel->IsTextIndex(v)) {
    text = m_channel->GetTextAtValue(v);
    return;
  }
  const double min = m_yAxis->m_min;
  const double max = m_yAxis->m_max;
  const int h = m_yAxis->GetUsableHeight();
  // An axis without usable height has no pixels to tell apart.
  const double s = h > 0 ? (max - min) / h : max - min;
  int n;
  double printed = v;
  if (m_yAxis->m_type == KVR_YSCALE_LOG) {
    // A logarithmic axis keeps its range as powers of ten: 0 to 3 means 1 to 1000, and a v of 2 is
    // printed as 100.
    n = RangeEngineeringExponent(std::pow(10.0, min), std::pow(10.0, max));
    printed = std::pow(10.0, v);
  } else {
    n = RangeEngineeringExponent(min, max);
  }
  // Finer pixel steps give more decimals: with n = 0 and a step exponent of -2 there are 0 + 1 + 2
  // = 3. A precision of 0 or more replaces the result; -1 keeps it.
  int decimals = n + 1 - DecimalExponent(s);
  if (m_precision >= 0) decimals = m_precision;
  const CKVRString axisUnit = m_yAxis->m_type == KVR_YSCALE_DB ? CKVRString("dB") : m_yAxis->GetUnit();
  FormatValueLabel(printed, decimals, true, axisUnit, n, m_yAxis->m_unitType, text, unit);
}

void CKVRPlot::SetLimits(const CKVRRecordList<CKVRLimitSettings>& limits) {
  ClearLimits();
  for (const auto& limit : limits) AddLimit(limit);
}

void CKVRPlot::SetMarkers(const CKVRRecordList<CKVRMarkerSettings>& markers) {
  // The pair (0, 0) is the request to remove every marker, not a range.
  RemoveMarkers(0.0, 0.0);
  const CKVRCurveSettings& settings = PlotSettings(Host());
  for (const auto& marker : markers) {
    // A marker's font is an index into the settings' font list; an index that yields no entry gets
    // a default font description.
    const CKVRFontDesc* font = settings.Fonts.GetAt(marker.Font);
    AddMarker(marker, font != nullptr ? *font : CKVRFontDesc());
  }
}

bool CKVRPlot::HitTest(POINT p) const {
  // Tests the cheap conditions first, then follows how the curve is shown: text boxes, matrix
  // area, pixels of an XY chart, and finally the samples near the point. The order matters, as
  // each case returns before the next.
  if (m_channel == nullptr || m_xAxis == nullptr || m_yAxis == nullptr || !m_fullRect.ContainsPoint(p))
    return false;
  const CKVRChannel& ch = *m_channel;
  if (IsTextStyle(m_plotStyle)) {
    for (const CKVRIntRect& box : m_textBoxes)
      if (box.ContainsPoint(p)) return true;
    return false;
  }
  if (IsMatrix()) {
    const double x = m_xAxis->PixelToValue(p.x), y = m_yAxis->PixelToValue(p.y);
    return x >= ch.GetFirstX() && x <= ch.GetLastX() && y >= ch.GetMatrixYOrigin() && y <= ch.GetMatrixYEnd();
  }
  const CKVRPlotHost& host = Host();
  if (host.view->chartMode == KVR_CHART_XY) {
    // An XY curve may cross itself anywhere: it is hit where its colour is
    // actually shown.
    if (!host.shownPixel) return false;
    // The top byte is masked off so that only red, green and blue are compared.
    const COLORREF colour = COLORREF(GetColor()) & 0xFFFFFF;
    for (int dy = -5; dy <= 5; ++dy)
      for (int dx = -5; dx <= 5; ++dx) {
        const COLORREF c = host.shownPixel(p.x + dx, p.y + dy);
        // CLR_INVALID must be excluded before masking, as its low three bytes would otherwise
        // match a white curve.
        if (c != CLR_INVALID && (c & 0xFFFFFF) == colour) return true;
      }
    return false;
  }
  const double shift = TimeShift();
  // The columns 5 to either side, converted to the channel's own x.
  const double x1 = m_xAxis->PixelToValue(p.x - 5) - shift, x2 = m_xAxis->PixelToValue(p.x + 5) - shift;
  // Without ascending x there is no contiguous run of samples between x1 and x2, so the channel is
  // tested against a value rectangle around the point.
  if (!ch.IsSortedByX()) {
    const CKVRDoubleRect window{x1, m_yAxis->PixelToValue(p.y - 5), x2, m_yAxis->PixelToValue(p.y + 5)};
    return ch.IntersectsRect(window);
  }
  double lo = 0.0, hi = 0.0;
  bool found;
  if (m_plotStyle == KVR_PLOT_NO_LINE) return false;
  // The range depends on what is painted: bars reach from zero to the value, steps hold their
  // samples, and other lines also cover the interpolated stretch between samples.
  if (IsBarStyle(m_plotStyle))
    found = ch.GetRangeFromZeroBetween(x1, x2, lo, hi);
  else if (IsStepStyle(m_plotStyle))
    found = ch.GetRangeBetween(x1, x2, lo, hi);
  else
    found = ch.GetInterpolatedRange(x1, x2, lo, hi);
  if (!found) return false;
  CKVRIntRect span{p.x - 5, m_yAxis->ValueToPixel(m_yAxis->ToScale(lo)), p.x + 5,
                   m_yAxis->ValueToPixel(m_yAxis->ToScale(hi))};
  // Pixel rows grow downwards, so the lower value usually gives the larger row and the edges need
  // swapping.
  span.Normalize();
  // A flat curve has no height and would never overlap the window. Given one row, a line at 100 is
  // hit by a click at 103, whose window runs from 98 to 108.
  if (span.bottom == span.top) span.bottom = span.top + 1;
  CKVRIntRect cut;
  return cut.Intersect(span, {p.x - 5, p.y - 5, p.x + 5, p.y + 5});
}

bool CKVRPlot::HitTestGauge(POINT p) const {
  if (m_yAxis == nullptr) return false;
  const double dx = double(p.x) - m_gaugeCentre.x, dy = double(p.y) - m_gaugeCentre.y;
  const double d2 = dx * dx + dy * dy, r = m_gaugeRadius;
  // Compares squares, which saves the root. With a radius of 100 the ring runs from 75 to 100;
  // with the initial radius of 0 nothing can be hit.
  if (d2 < (r - 25) * (r - 25) || d2 > r * r) return false;
  const double pi = std::acos(-1.0);
  // Turns the angle so that 0 points straight up and clockwise is positive. A point directly to
  // the left gives 270 degrees, which the next step folds to -90.
  double angle = std::atan2(dy, dx) + pi / 2;
  if (angle > pi) angle -= 2 * pi;
  // The meter angle is the whole opening in degrees, half on each side of the top: with 270, a
  // point to the right at 90 is hit, one straight below at 180 is not.
  return std::fabs(angle) <= m_yAxis->m_meterAngle / 2 * pi / 180.0;
}

CKVRString CKVRPlot::GetLinkTextAtPoint(POINT p) const {
  double x = 0.0, v = 0.0;
  // The row only matters for lying inside the rectangle; the text depends on the column alone.
  if (m_channel == nullptr || !m_fullRect.ContainsPoint(p) || !GetValueAtPixel(p.x, x, v))
    return CKVRString();
  return m_channel->GetTextAtValue(v);
}
