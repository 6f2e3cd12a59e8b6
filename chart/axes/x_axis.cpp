#include "chart/axes/x_axis.h"

#include <algorithm>
#include <cmath>

#include "chart/axes/axis_host.h"
#include "chart/chart_codes.h"
#include "chart/drawing/chart_helpers.h"
#include "chart/drawing/draw_context.h"
#include "foundation/numeric.h"
#include "model/channel.h"
#include "platform/gdi.h"
#include "platform/work_count.h"

namespace {

// Far more ticks than any axis can label: a guard for ranges and steps that
// come from damaged settings.
constexpr int kMaxTicks = 100000;

// Selects a font for one pass and selects back what the context had before.
class SelectedFont {
 public:
  SelectedFont(CKVRDrawContext& context, CKVRFontDesc& font) : m_context(context) {
    m_previous = context.SelectFont(font, false);
  }
  ~SelectedFont() { ::SelectObject(m_context.GetDC(), m_previous); }
  SelectedFont(const SelectedFont&) = delete;
  SelectedFont& operator=(const SelectedFont&) = delete;

 private:
  CKVRDrawContext& m_context;
  HFONT m_previous = nullptr;
};

CKVRTimeStamp PlusTimeSpan(const CKVRTimeStamp& t, double seconds) {
  CKVRTimeSpan span;
  span.SetSeconds(seconds);
  return t.PlusSpan(span);
}

}  // namespace

CKVRXAxis::CKVRXAxis(CKVRCurveWnd* chart) : m_owner(chart) { Reset(); }

CKVRXAxis::~CKVRXAxis() {
  // The chain is deleted one level at a time, so a long zoom history does not
  // recurse once per level.
  CKVRXAxis* older = m_older;
  m_older = nullptr;
  while (older != nullptr) {
    CKVRXAxis* next = older->m_older;
    older->m_older = nullptr;
    delete older;
    older = next;
  }
  delete m_storedWindow;
  HideCursorLabel(1);
  HideCursorLabel(2);
}

CKVRAxisHost& CKVRXAxis::Host() const { return AxisHostOf(m_owner); }

void CKVRXAxis::Reset() {
  m_type = KVR_XTYPE_VALUES;
  m_unit = CKVRString();
  m_left = m_top = m_right = m_bottom = 0;
  m_startTime = CKVRTimeStamp::Now();
  m_startTime.SetDayNumberAndFraction(m_startTime.GetDayNumber(), 0.0);
  m_min = 0.0;
  m_max = 10.0;
  m_displayEnd = 10.0;
  m_windowWidth = 10.0;
  m_firstTick = 0.0;
  m_step = 0.0;
  m_tickAuto = 1;
  m_pixelsPerStep = 0;
  m_ticksAtPoints = 0;
  m_height = 0;
  m_windowMode = KVR_XWINDOW_FIXED;
  m_unitType = KVR_UNIT_SUBUNITS;
  m_rotation = 0;
  m_onlyStandard = false;
  m_zoomWidth = 0.0;
  m_level = 0;
  m_xValueSpan = 0.0;
  m_labelPositions.clear();
  m_tickPixels.clear();
  m_labelTexts.clear();
  m_unitLabel = CKVRString();
  m_unitLabelX = m_unitLabelY = 0;
  for (auto& label : m_cursorLabels) label = nullptr;
  UpdateTicks();
}

void CKVRXAxis::Assign(const CKVRXAxis& other) {
  if (this == &other) return;
  m_owner = other.m_owner;
  m_unit = other.m_unit;
  m_left = other.m_left;
  m_top = other.m_top;
  m_right = other.m_right;
  m_bottom = other.m_bottom;
  m_min = other.m_min;
  m_max = other.m_max;
  m_displayEnd = other.m_displayEnd;
  m_windowWidth = other.m_windowWidth;
  m_tickAuto = other.m_tickAuto;
  m_firstTick = other.m_firstTick;
  m_step = other.m_step;
  m_pixelsPerStep = other.m_pixelsPerStep;
  m_ticksAtPoints = other.m_ticksAtPoints;
  m_height = other.m_height;
  m_windowMode = other.m_windowMode;
  m_startTime = other.m_startTime;
  m_type = other.m_type;
  m_unitType = other.m_unitType;
  m_older = other.m_older;
  m_level = other.m_level;
  m_xValueSpan = other.m_xValueSpan;
  delete m_storedWindow;
  m_storedWindow = nullptr;
  if (other.m_storedWindow != nullptr) {
    m_storedWindow = new CKVRXAxis(other.m_owner);
    m_storedWindow->Assign(*other.m_storedWindow);
  }
  for (auto& label : m_cursorLabels) label = nullptr;
}

// ---- setters ----------------------------------------------------------------

bool CKVRXAxis::SetRange(double min, double max, KVRXWindowMode mode, bool redraw) {
  if (min == max && mode == KVR_XWINDOW_NONEMPTY) return false;
  if (min == m_min && max == m_max && mode == m_windowMode) return true;
  m_windowMode = mode;
  if (min == max) {
    min = 0.0;
    max = 10.0;
  }
  m_min = min;
  m_max = max;
  if (redraw) {
    UpdateTicks();
    InvalidateAxis();
  }
  return true;
}

bool CKVRXAxis::SetWindow(double width, KVRXWindowMode mode, bool redraw) {
  if (width == 0.0) return false;
  if (width == m_windowWidth && mode == m_windowMode) return true;
  m_windowWidth = width;
  m_windowMode = mode;
  if (redraw) {
    UpdateTicks();
    InvalidateAxis();
  }
  return true;
}

void CKVRXAxis::SetTicks(double step, bool ticksAtPoints, bool tickAuto) {
  m_step = step;
  m_ticksAtPoints = ticksAtPoints ? 1 : 0;
  m_tickAuto = tickAuto ? 1 : 0;
  UpdateTicks();
  InvalidateAxis();
}

KVRXAxisType CKVRXAxis::SetType(KVRXAxisType type) {
  if (type == m_type) return type;
  m_type = type;
  UpdateTicks();
  InvalidateAxis();
  return 0;
}

void CKVRXAxis::SetStartTime(const CKVRTimeStamp& start) {
  if (start.GetDayNumber() == m_startTime.GetDayNumber() && start.GetFraction() == m_startTime.GetFraction())
    return;
  m_startTime = start;
  UpdateTicks();
  InvalidateAxis();
}

void CKVRXAxis::SetRect(const CKVRIntRect& rect) {
  if (rect.left == m_left && rect.top == m_top && rect.right == m_right && rect.bottom == m_bottom) return;
  InvalidateAxis();
  m_left = rect.left;
  m_top = rect.top;
  m_right = rect.right;
  m_bottom = rect.bottom;
  UpdateTicks();
  InvalidateAxis();
}

void CKVRXAxis::SetUnit(const CKVRString& unit) {
  m_unit = unit;
  InvalidateAxis();
}

void CKVRXAxis::SetUnitType(int unitType) {
  m_unitType = unitType;
  InvalidateAxis();
}

void CKVRXAxis::SetRotation(int degrees) {
  m_rotation = int16_t(degrees);
  InvalidateAxis();
}

void CKVRXAxis::InvalidateAxis() {
  CKVRAxisHost& host = Host();
  if (!host.invalidateArea) return;
  host.invalidateArea(CKVRIntRect{AxisSettings(host).BorderWidth, MinY(), MaxX(), MaxY()}, false);
}

// ---- mapping ----------------------------------------------------------------

int CKVRXAxis::GetUsableWidth() const {
  const int w = CKVRIntRect{m_left, m_top, m_right, m_bottom}.Width();
  return m_type == KVR_XTYPE_GAUGE ? w : w - 3;
}

double CKVRXAxis::Factor() const {
  const double span = m_displayEnd - m_min;
  return std::fabs(span) < 1e-100 ? 1e30 : GetUsableWidth() / span;
}

int CKVRXAxis::ValueToPixel(double x) const {
  const int64_t p = int64_t(RoundToInt(Factor() * (x - m_min))) + MinX() + 1;
  return int(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX));
}

double CKVRXAxis::PixelToValue(int pixel) const {
  // Snapping walks the ticks upwards; a step that is not positive would never
  // reach the pixel.
  if (m_step > 0) {
    const double end = m_displayEnd + m_step * 1e-6;
    const int limit = TickLimit();
    for (int g = 0; g < limit && m_firstTick + g * m_step <= end; ++g) {
      const double tick = m_firstTick + g * m_step;
      const int p = ValueToPixel(tick);
      if (p > pixel) break;
      if (p == pixel) return tick;
    }
  }
  return m_min + (pixel - MinX() - 1) / Factor();
}

// ---- zoom levels ------------------------------------------------------------

CKVRXAxis* CKVRXAxis::FindLevel(int level) {
  CKVRXAxis* state = this;
  while (level < state->m_level && state->m_older != nullptr) state = state->m_older;
  return state;
}

CKVRXAxis* CKVRXAxis::PushZoomLevel(int level) {
  auto* copy = new CKVRXAxis(m_owner);
  copy->Assign(*this);  // keeps the previous older pointer: the chain grows by one
  m_older = copy;
  m_level = level;
  return copy;
}

void CKVRXAxis::PopToLevel(int level) {
  while (level < m_level && m_older != nullptr) {
    CKVRXAxis* dropped = m_older;
    m_level = dropped->m_level;
    m_older = dropped->m_older;
    dropped->m_older = nullptr;
    delete dropped;
  }
}

void CKVRXAxis::StoreWindow(const CKVRXAxis& source, int mode) {
  auto* window = new CKVRXAxis(source.m_owner);
  window->Assign(source);
  window->m_older = nullptr;
  delete window->m_storedWindow;
  window->m_storedWindow = nullptr;
  window->m_windowMode = mode;
  if (m_older != nullptr) m_older->StoreWindow(source, mode);
  delete m_storedWindow;
  m_storedWindow = window;
}

double CKVRXAxis::GetUnzoomedMin() const {
  const CKVRXAxis* s = this;
  while (s->m_older != nullptr) s = s->m_older;
  return s->m_min;
}

double CKVRXAxis::GetUnzoomedMax() const {
  const CKVRXAxis* s = this;
  while (s->m_older != nullptr) s = s->m_older;
  return s->m_max;
}

KVRXWindowMode CKVRXAxis::GetUnzoomedWindowMode() const {
  const CKVRXAxis* s = this;
  while (s->m_older != nullptr) s = s->m_older;
  return s->m_windowMode;
}

bool CKVRXAxis::IsWindowZoomed() const {
  const KVRXWindowMode mode = GetUnzoomedWindowMode();
  return m_level == 1 && IsWindowMode(mode);
}

bool CKVRXAxis::IsAtNewestData() const {
  return IsWindowZoomed() && m_displayEnd + m_displayEnd * 1e-6 >= Host().view->newestDataX;
}

// ---- ticks ------------------------------------------------------------------

const CKVRChannel* CKVRXAxis::LabelChannel() const {
  const CKVRChannel* c = Host().view->xChannel;
  return c != nullptr && c->Length > 0 ? c : nullptr;
}

bool CKVRXAxis::UsesChannelValues() const {
  return m_type == KVR_XTYPE_VALUES && Host().view->chartMode == KVR_CHART_XY_LABELS &&
         LabelChannel() != nullptr;
}

int CKVRXAxis::TickLimit() const {
  // A grid made for this range and width ends less than two ranges past its
  // start, in at most 100 fixed steps or one step per pixel: it visits no
  // more than 2 x max(100, width) + 7 ticks, and the limit is twice that. A
  // step set while the axis was too narrow for a grid stays within it too,
  // rather than visiting one tick per step up to an earlier range's end.
  return std::min(kMaxTicks, 4 * std::max(101, GetUsableWidth()) + 8);
}

int CKVRXAxis::TickCount() const {
  // A range that is not a finite number has no ticks.
  if (!(m_step > 0) || !std::isfinite(m_max - m_min)) return 0;
  double end = m_displayEnd + m_step * 1e-6;
  if (m_type == KVR_XTYPE_CHANNEL || UsesChannelValues()) end += 5 * m_step;
  const int limit = TickLimit();
  int n = 0;
  while (n < limit && m_firstTick + n * m_step <= end) ++n;
  return n;
}

void CKVRXAxis::ComputeTickGrid(bool measureXValues) {
  const double range = m_max - m_min;
  double n = range / m_step;
  if (!(n > 0)) n = 1;
  if (n > 100 && !m_tickAuto) {
    // A fixed step never spans more than 100 steps.
    SetTicks(m_step, m_ticksAtPoints != 0, true);
    return;
  }
  if (m_type == KVR_XTYPE_DATE_TIME) {
    // Ticks on whole multiples of the step counted from midnight.
    const double s = m_startTime.GetSecondsOfDay();
    m_firstTick = std::ceil((s + m_min) / m_step) * m_step - s;
  } else {
    m_firstTick = std::ceil(m_min / m_step) * m_step;
  }
  if (measureXValues && UsesChannelValues()) {
    const CKVRChannel* c = LabelChannel();
    const uint32_t a = c->FindNearestIndex(m_min), b = c->FindNearestIndex(m_max);
    double lo = 0, hi = 0;
    c->GetValueRange(lo, hi, false, std::min(a, b), std::max(a, b) + 1);
    m_xValueSpan = std::fabs(hi - lo);
  }
  const int w = GetUsableWidth();
  // The pixels per step are kept in 16 bits and saturate there: a step that
  // wide spans the whole axis and stretches nothing. Whatever the step, the
  // axis reaches max: without whole pixels per step it ends there.
  const double perStep = w / n;
  m_pixelsPerStep = int16_t(std::clamp(DoubleToInt(perStep), int(INT16_MIN), int(INT16_MAX)));
  if (m_pixelsPerStep > 0 && perStep < INT16_MAX)
    m_displayEnd = m_min + w * range / (n * m_pixelsPerStep);
  else
    m_displayEnd = m_max;
}

CKVRXAxis::LabelLookups::LabelLookups(const CKVRXAxis& axis) : m_axis(axis) {
  if (axis.m_labelValues != nullptr) return;
  const CKVRChannel* c = axis.LabelChannel();
  const bool values = axis.UsesChannelValues();
  if (c == nullptr || !(values || axis.UsesChannelTicks())) return;
  // Round labels look for samples at ticks in the sorted samples; a sweep
  // alone sorts them on its first lookup.
  if (values && c->XMode == KVR_XMODE_EXPLICIT && !c->XAscending) {
    m_sorted.emplace(*c);
    axis.m_labelSamples = &*m_sorted;
  }
  m_values.emplace(*c, axis.m_labelSamples);
  axis.m_labelValues = &*m_values;
}

CKVRXAxis::LabelLookups::~LabelLookups() {
  if (!m_values) return;
  m_axis.m_labelValues = nullptr;
  m_axis.m_labelSamples = nullptr;
}

void CKVRXAxis::UpdateTicks() {
  if (m_type == KVR_XTYPE_NONE || GetUsableWidth() / 3 < 1) return;
  // A range that is not a finite number has no ticks to search.
  if (!std::isfinite(m_max - m_min)) return;
  const LabelLookups lookups(*this);
  CKVRAxisHost& host = Host();
  CKVRFontDesc& font = AxisSettings(host).AxesFontDesc;
  if (!m_tickAuto) {
    ComputeTickGrid(true);
    // A grid of more than 100 fixed steps has switched to the automatic
    // step, whose search has already laid the axis out.
    if (m_tickAuto) return;
    Layout(host.drawContext, font, true);
    return;
  }
  const double range = m_max - m_min;
  const bool timeSteps = IsTimeAxisType(m_type);
  double best = range;
  double previous = 0;
  bool first = true;
  // Candidates shrink with k until whole pixels per step run out, where the
  // label test always stops the search: a candidate is at most 1.6 times
  // range / k, so that happens by k = 1.6 x the usable width. A range so
  // small that its candidates no longer shrink (below the smallest normal
  // double) ends the search there too, instead of trying the same candidate
  // up to the tick limit.
  const int lastK = std::min(kMaxTicks, 2 * std::max(1, GetUsableWidth()) + 2);
  for (int k = 1; k <= lastK; ++k) {
    ++g_workCount.entriesCompared;
    const double c = range / k;
    const double candidate = timeSteps ? NiceTimeStep(c) : NiceStep125(c);
    if (!first && candidate == previous) continue;
    first = false;
    previous = candidate;
    if (host.drawContext == nullptr || host.drawContext->GetDC() == nullptr) break;
    m_step = candidate;
    ComputeTickGrid(false);
    const int widest = Layout(host.drawContext, font, false);
    if (DoubleToInt(widest * 1.5) >= m_pixelsPerStep) break;
    best = candidate;
  }
  m_step = best;
  ComputeTickGrid(true);
  Layout(host.drawContext, font, true);
}

// ---- layout and drawing -----------------------------------------------------

int CKVRXAxis::Layout(CKVRDrawContext* context, CKVRFontDesc& font, bool commit) {
  if (m_type == KVR_XTYPE_NONE) {
    m_height = 0;
    return 0;
  }
  if (!(m_step > 0) || m_min == m_max || !std::isfinite(m_max - m_min)) return 0;
  if (context == nullptr || context->GetDC() == nullptr) return 0;
  const LabelLookups lookups(*this);
  CKVRAxisHost& host = Host();
  const int tickLength = AxisSettings(host).MainTickLength;
  const int language = host.view->language;
  const bool channelTicks = UsesChannelTicks(), channelValues = UsesChannelValues();
  const int e = channelTicks ? 3 : RangeEngineeringExponent(m_min, m_max);
  const double span = m_max - m_min;
  const int count = TickCount();
  const int minX = MinX(), maxX = MaxX(), minY = MinY();
  auto tickValue = [&](int i) { return m_firstTick + i * m_step; };
  // Where each tick stands and what an X channel says there: the tick's own
  // value and pixel, a sample whose value is a multiple of the step, or the
  // roundest value the channel passes near the tick.
  struct Tick {
    double label;
    int pixel;
    bool show;
  };
  std::vector<Tick> ticks(static_cast<size_t>(count));
  double channelX = m_min;
  for (int i = 0; i < count; ++i) {
    Tick& t = ticks[size_t(i)];
    t = Tick{tickValue(i), ValueToPixel(tickValue(i)) + 1, true};
    if (channelTicks) {
      t.label = NextXChannelTick(m_firstTick, i, m_step, channelX);
      t.pixel = ValueToPixel(channelX) + 1;
    } else if (channelValues) {
      if (commit)
        FindRoundLabelValue(tickValue(i), t.label, t.pixel, t.show);
      else
        t.label = XChannelValueAt(tickValue(i));
    }
  }
  auto inside = [&](int p) { return minX < p && p <= maxX; };

  // First pass: the common decimals (or, for times, the common length).
  const LabelKind kind = GetLabelKind();
  const bool times = kind == LabelKind::TimeOfDay || kind == LabelKind::TimeSpan;
  CKVRString text, unitText;
  int decimals = 0;
  for (int i = 0; i < count; ++i) {
    const Tick& t = ticks[size_t(i)];
    if (kind == LabelKind::ChannelValues && !inside(t.pixel)) continue;
    const int code = FormatLabel(kind, t.label, 6, 100, true, e, text, unitText);
    switch (kind) {
      case LabelKind::TimeOfDay: decimals = std::max({decimals, code, SignificantLength(text)}); break;
      case LabelKind::TimeSpan: decimals = std::max(decimals, SignificantLength(text, true)); break;
      case LabelKind::ChannelTicks:
        if (CountDecimals(text, false) > 0) decimals = 3;
        break;
      default: decimals = std::max(decimals, CountDecimals(text, false)); break;
    }
  }

  std::vector<POINT> positions;
  std::vector<int32_t> pixels;
  std::vector<CKVRString> texts;
  int widest = 0, tallest = 0, lastCx = 1, lastCy = 1;
  bool any = false;
  int previousPixel = 0;
  bool hasPrevious = false;
  {
    CKVRFontDesc turned;
    if (m_rotation != 0) {
      turned.Assign(font);
      turned.Escapement = turned.Orientation = m_rotation * 10;
    }
    SelectedFont selected(*context, m_rotation != 0 ? turned : font);
    unitText.Clear();
    for (int i = 0; i < count; ++i) {
      // Times take the common length, values the common decimals.
      if (times)
        FormatLabel(kind, ticks[size_t(i)].label, 6, decimals, false, e, text, unitText);
      else
        FormatLabel(kind, ticks[size_t(i)].label, decimals, 0, false, e, text, unitText);
      if (kind == LabelKind::TimeOfDay) TrimLabelBlanks(text);
      const SIZE size = context->GetTextExtent(text);
      int cx = size.cx, cy = size.cy, ax = -(cx / 2), ay = cy / 2;
      if (m_rotation != 0) RotatedTextExtent(cx, cy, ax, ay, m_rotation);
      lastCx = cx;
      lastCy = cy;
      const int p = ticks[size_t(i)].pixel;
      if (!inside(p)) continue;
      // X-channel ticks too close to the previous one inside the axis keep
      // their place but lose their label.
      const bool crowded = channelTicks && i > 0 && hasPrevious && p - previousPixel < cx * 12 / 10;
      previousPixel = p;
      hasPrevious = true;
      if (crowded || !ticks[size_t(i)].show) continue;
      // Labels are centred under their tick and pushed inside at both ends.
      int r = cx / 2;
      if (p - cx / 2 < minX)
        r = p - minX;
      else if (p + cx / 2 > maxX)
        r = p - maxX + cx;
      widest = std::max(widest, cx);
      tallest = std::max(tallest, cy);
      any = true;
      pixels.push_back(p - 1);
      texts.push_back(text);
      positions.push_back(POINT{cx / 2 + ax + p - r, cy / 2 + tickLength + minY - ay + 1});
    }
  }
  if (!any) {
    widest = lastCx;
    tallest = lastCy;
    if (m_rotation != 0) {
      int ax = 0, ay = 0;
      RotatedTextExtent(widest, tallest, ax, ay, m_rotation);
    }
  }
  int height = tickLength + tallest + 2;

  // The line under the labels: the date or year of a date-time axis, else
  // the unit.
  SelectedFont selected(*context, font);
  CKVRString unitLine;
  int unitX = 0;
  const int unitY = minY + tickLength + tallest + 1;
  if (m_type == KVR_XTYPE_DATE_TIME) {
    const CKVRTimeStamp start = PlusTimeSpan(m_startTime, m_min);
    if (span <= 43200) {
      unitLine = start.FormatNumericDate(language == 1);
    } else if (span <= 15000000) {
      unitLine << int32_t(start.GetYear());
    }
    unitX = minX;
  } else if (unitText.GetLength() > 0) {
    unitLine = unitText;
    unitX = maxX - context->GetTextExtent(unitLine).cx - 3;
  }
  if (unitLine.GetLength() > 0) height += int16_t(context->GetTextExtent(unitLine).cy);

  if (commit) {
    m_labelPositions.swap(positions);
    m_tickPixels.swap(pixels);
    m_labelTexts.swap(texts);
    m_height = height;
    m_unitLabel = unitLine;
    m_unitLabelX = unitX;
    m_unitLabelY = unitY;
  }
  return widest;
}

void CKVRXAxis::Draw(CKVRDrawContext& context, bool layoutOnly) {
  CKVRAxisHost& host = Host();
  CKVRCurveSettings& settings = AxisSettings(host);
  HDC dc = context.GetDC();
  HPEN pen = CreatePen(PS_SOLID, 1, COLORREF(settings.XTextColor));
  HBRUSH brush = settings.BackgroundColor == -2 ? HBRUSH(GetStockObject(NULL_BRUSH))
                                                : CreateSolidBrush(COLORREF(settings.BackgroundColor));
  HGDIOBJ oldPen = context.SelectObject(pen);
  HGDIOBJ oldBrush = context.SelectObject(brush);
  if (!layoutOnly) context.FillRect(CKVRIntRect{m_left, m_top, m_right, m_bottom}, PATCOPY);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, COLORREF(settings.XTextColor));
  if (layoutOnly && MaxX() - MinX() > 3) {
    Layout(&context, settings.AxesFontDesc, true);
  } else {
    DrawTicks(context);
    DrawLabels(context, settings.AxesFontDesc);
  }
  SetBkMode(dc, OPAQUE);
  context.SelectObject(oldPen);
  context.SelectObject(oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}

void CKVRXAxis::DrawTicks(CKVRDrawContext& context) {
  if (m_type == KVR_XTYPE_NONE || !(m_step > 0) || m_min == m_max) return;
  const int tickLength = AxisSettings(Host()).MainTickLength;
  for (int32_t p : m_tickPixels)
    if (MinX() < p && p <= MaxX()) context.DrawLine(p, MinY(), p, MinY() + tickLength);
}

void CKVRXAxis::DrawLabels(CKVRDrawContext& context, CKVRFontDesc& font) {
  if (m_type == KVR_XTYPE_NONE || !(m_step > 0) || m_min == m_max) return;
  {
    CKVRFontDesc turned;
    if (m_rotation != 0) {
      turned.Assign(font);
      turned.Escapement = turned.Orientation = m_rotation * 10;
    }
    SelectedFont selected(context, m_rotation != 0 ? turned : font);
    for (size_t i = 0; i < m_labelTexts.size() && i < m_labelPositions.size(); ++i)
      context.TextOut(m_labelPositions[i].x, m_labelPositions[i].y, m_labelTexts[i]);
  }
  if (m_unitLabel.GetLength() > 0) {
    SelectedFont selected(context, font);
    context.TextOut(m_unitLabelX, m_unitLabelY, m_unitLabel);
  }
}

// ---- value texts ------------------------------------------------------------

CKVRXAxis::LabelKind CKVRXAxis::GetLabelKind() const {
  if (m_type == KVR_XTYPE_DATE_TIME) return LabelKind::TimeOfDay;
  if (m_type == KVR_XTYPE_ELAPSED) return LabelKind::TimeSpan;
  if (UsesChannelTicks()) return LabelKind::ChannelTicks;
  if (UsesChannelValues()) return LabelKind::ChannelValues;
  return LabelKind::Values;
}

int CKVRXAxis::FormatLabel(LabelKind kind, double v, int decimals, int length, bool extra, int exponent,
                           CKVRString& text, CKVRString& unit) const {
  switch (kind) {
    case LabelKind::TimeOfDay:
      return FormatTimeAxisLabel(PlusTimeSpan(m_startTime, v), decimals, length, m_max - m_min,
                                 Host().view->language, text);
    case LabelKind::TimeSpan:
      FormatTimeSpanLabel(v, decimals, length, m_min, m_max, Host().view->language, text);
      break;
    case LabelKind::ChannelValues:
      FormatValueLabel(v, decimals, extra, LabelChannel()->GetUnit(), 0, 0, text, unit);
      break;
    default: FormatValueLabel(v, decimals, extra, m_unit, exponent, m_unitType, text, unit); break;
  }
  return 0;
}

void CKVRXAxis::FormatValue(double x, CKVRString& text, CKVRString& unit, int decimals) const {
  const double q = (m_displayEnd - m_min) / GetUsableWidth();
  unit.Clear();
  LabelKind kind = GetLabelKind();
  switch (kind) {
    case LabelKind::TimeOfDay:
    case LabelKind::TimeSpan:
      FormatLabel(kind, x, decimals < 0 ? 1 - DecimalExponent(q) : decimals, 100, true, 0, text, unit);
      break;
    case LabelKind::ChannelValues:
      FormatLabel(kind, XChannelValueAt(x),
                  decimals < 0 ? 1 - DecimalExponent(m_xValueSpan / GetUsableWidth()) : decimals, 0, true, 0,
                  text, unit);
      break;
    default: {
      // A value under the cursor reads in the axis' own exponent, on
      // X-channel axes at the channel's value there.
      if (m_type == KVR_XTYPE_CHANNEL) x = XChannelValueAt(x);
      const int e = RangeEngineeringExponent(m_min, m_max);
      FormatLabel(LabelKind::Values, x, decimals < 0 ? e - DecimalExponent(q) + 1 : decimals, 0, true, e,
                  text, unit);
      break;
    }
  }
}

void CKVRXAxis::FormatValueAtPixel(int pixel, CKVRString& text, CKVRString& unit) const {
  const int p = std::clamp(pixel, MinX() + 1, std::max(MinX() + 1, MaxX()));
  FormatValue(PixelToValue(p), text, unit, -1);
}

void CKVRXAxis::GetCursorLabelRect(int pixel, CKVRIntRect& rect, CKVRString& text, CKVRString& unit) const {
  const CKVRAxisHost& host = Host();
  FormatValueAtPixel(pixel, text, unit);
  SIZE size{};
  if (host.drawContext != nullptr && host.drawContext->GetDC() != nullptr) {
    // Text extents depend on the font only, so the chart's own context
    // measures as the target window's would.
    SelectedFont selected(*host.drawContext, AxisSettings(host).AxesFontDesc);
    size = host.drawContext->GetTextExtent(text);
  }
  int x0 = pixel - size.cx / 2;
  int x1 = x0 + size.cx + 3;
  if (x1 > MaxX()) {
    x0 -= x1 - MaxX();
    x1 = MaxX();
  }
  if (x0 < MinX()) {
    x1 += MinX() - x0;
    x0 = MinX();
  }
  rect = CKVRIntRect{x0, MaxY() - size.cy - 2, x1, MaxY()};
  if (host.view->orientation == 1 && host.chartToWindowRect) rect = host.chartToWindowRect(rect);
}

// ---- X-channel labels -------------------------------------------------------

double CKVRXAxis::XChannelValueAt(double x) const {
  const CKVRChannel* c = LabelChannel();
  if (c == nullptr) return x;
  return m_labelValues != nullptr ? m_labelValues->ValueAt(x, false) : c->GetValueAtX(x, false, false);
}

double CKVRXAxis::NextXChannelTick(double firstTick, int i, double step, double& x) const {
  const CKVRChannel* c = LabelChannel();
  if (c == nullptr) {
    x = 0;
    return firstTick + i * step;
  }
  const int64_t m = step < 1 ? 1 : std::max<int64_t>(1, DoubleToInt64(step));
  const uint32_t nearest = c->FindNearestIndex(x);
  uint64_t index = uint64_t(nearest) + (i > 0 ? 1 : 0);
  while (index < c->Length && DoubleToInt64(c->GetValue(uint32_t(index))) % m != 0) ++index;
  if (index >= c->Length) index = nearest;
  x = c->GetX(uint32_t(index));
  return c->GetValue(uint32_t(index));
}

void CKVRXAxis::FindRoundLabelValue(double x, double& value, int& pixel, bool& show) const {
  const CKVRChannel* c = LabelChannel();
  show = true;
  if (c == nullptr) {
    value = x;
    pixel = ValueToPixel(x) + 1;
    return;
  }
  const int p = ValueToPixel(x);
  const uint32_t i0 = c->FindIndexAtOrBefore(PixelToValue(p + 1 - m_pixelsPerStep / 10));
  const uint32_t i1 = c->FindIndexAtOrBefore(PixelToValue(p + 1 + m_pixelsPerStep / 10));
  const double vLeft = c->GetValue(i0), vRight = c->GetValue(i1);
  double position = x;
  value = vLeft;
  if (i1 <= i0 && m_ticksAtPoints) {
    uint32_t index = 0;
    show =
        m_labelSamples != nullptr ? m_labelSamples->HasSampleNear(x, 1e-6) : c->FindSampleAtX(x, 1e-6, index);
    pixel = ValueToPixel(x) + 1;
    return;
  }
  if (m_ticksAtPoints) {
    // The sample with the coarsest value wins; the first on a tie.
    double best = 1e-300;
    for (uint32_t i = i0; i < i1; ++i) {
      if (c->IsGapAt(i)) continue;
      const double g = ValueGranularity(c->GetValue(i));
      if (g > best) {
        best = g;
        value = c->GetValue(i);
        position = c->GetX(i);
      }
    }
  } else {
    double lo = vLeft, hi = vRight;
    if (i1 > i0 + 1) {
      bool found = false;
      for (uint32_t i = i0; i <= i1 && i < c->Length; ++i) {
        if (c->IsGapAt(i)) continue;
        const double v = c->GetValue(i);
        if (!found || v < lo) lo = v;
        if (!found || v > hi) hi = v;
        found = true;
      }
    }
    if (lo > hi) std::swap(lo, hi);
    // Ever coarser decimal places, as long as the curve passes a non-zero
    // multiple of one within lo .. hi.
    for (int j = DecimalExponent(hi - lo); j <= 300; ++j) {
      const double up = CeilToMultiple(lo, short(j), 1), down = FloorToMultiple(hi, short(j), 1);
      auto counts = [&](double v) { return v >= lo && v <= hi && v != 0; };
      double chosen;
      if (counts(up))
        chosen = up;
      else if (counts(down))
        chosen = down;
      else
        break;
      value = chosen;
      position = c->GetXAtValueInRange(x, chosen, i0, i1 + 1);
    }
  }
  pixel = ValueToPixel(position) + 1;
}
