/*
 * Keeps the curves of one plot area, the y axes they are measured on and a legend, and handles
 * their scaling, placing, hit testing and drawing. Curves hold plain pointers to axes owned here,
 * so curves and axes have to be added and removed together. While the host has drawing switched
 * off, axes that need scaling gather in m_scalePending, and AutoScalePendingAxes scales them later
 * in one go. Layout hands out the rectangles that hit tests and drawing rely on, using axis widths
 * measured beforehand by GetLeftAxesWidth and GetRightAxesWidth. Two process-wide counters record
 * how many curves were walked over and how often a curve list changed.
 */
#include "chart/plots/sub_window.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "chart/chart_codes.h"
#include "chart/curve_window/chart_bars.h"
#include "chart/drawing/chart_helpers.h"
#include "chart/plots/plot_host.h"
#include "chart/drawing/draw_context.h"
#include "chart/plots/legend.h"
#include "chart/plots/plot.h"
#include "chart/axes/x_axis.h"
#include "chart/axes/y_axis.h"
#include "foundation/numeric.h"
#include "model/channel.h"

namespace {
// Relaxed order is enough for both counters: they are plain totals, and no other data is published
// through them.
std::atomic<uint64_t> curveVisits{0};
std::atomic<uint64_t> curveListChanges{0};
void CurveListChanged() { curveListChanges.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

uint64_t KVRCurveListChanges() { return curveListChanges.load(std::memory_order_relaxed); }

uint64_t KVRCurveVisits() { return curveVisits.load(std::memory_order_relaxed); }

// Callers add the length of a walk in one call instead of counting inside their loops, so the
// atomic is touched once per walk.
void KVRAddCurveVisits(uint64_t curves) { curveVisits.fetch_add(curves, std::memory_order_relaxed); }

CKVRSubWindow::CKVRSubWindow(CKVRCurveWnd* chart)
    : m_owner(chart), m_legend(std::make_unique<CKVRLegend>(chart)) {}

CKVRSubWindow::~CKVRSubWindow() {
  // Curves refer to the axes, so they go first.
  if (!m_curves.empty()) CurveListChanged();
  m_curves.clear();
  m_axes.clear();
  delete m_zoomBar;
}

// Without a template the axis stays as constructed. The returned pointer stays valid when m_axes
// grows, because the vector moves the unique_ptrs and not the axes; it ends when the axis is
// removed.
CKVRYAxis* CKVRSubWindow::AppendAxis(const CKVRYAxis* axisTemplate) {
  // Gauges draw their own scales: their axes take no space beside the plot.
  const bool gauges = Host().view->chartMode == KVR_CHART_GAUGES;
  auto axis = std::make_unique<CKVRYAxis>(m_owner, gauges);
  if (axisTemplate != nullptr) axis->Assign(*axisTemplate);
  m_axes.push_back(std::move(axis));
  return m_axes.back().get();
}

namespace {
// The largest axis number a PLOT record can carry.
constexpr int kLargestAxisChoice = 32767;
}  // namespace

// Turns the axis choice into an index, where an index equal to the axis count means one new axis.
// With two axes, KVR_AXIS_NEW gives 2 and AddCurveOnAxis appends the third.
int CKVRSubWindow::AddCurve(CKVRChannel* channel, CKVRXAxis* xAxis, int axisChoice, bool redraw) {
  unsigned index = 0;
  // The first curve gets axis 0 whatever was asked for, so a choice of 4 in an empty sub-window
  // makes one axis and not five.
  if (m_axes.empty()) {
    index = 0;
  } else if (axisChoice == KVR_AXIS_LAST) {
    index = unsigned(m_axes.size() - 1);
  } else if (axisChoice == KVR_AXIS_NEW) {
    index = unsigned(m_axes.size());
  } else if (axisChoice == KVR_AXIS_BY_UNIT) {
    // Starts at a new axis and falls back to it when no unit matches; among several axes with the
    // same unit the lowest index wins.
    index = unsigned(m_axes.size());
    const CKVRString unit = channel != nullptr ? channel->GetUnit() : CKVRString();
    for (size_t i = 0; i < m_axes.size(); ++i)
      if (m_axes[i]->GetUnit() == unit) {
        index = unsigned(i);
        break;
      }
  } else if (axisChoice < 0 || axisChoice > kLargestAxisChoice) {
    // No file names such an axis: one new axis, not that many.
    index = unsigned(m_axes.size());
  } else {
    // The number may lie beyond the existing axes. With two axes and a choice of 4, AddCurveOnAxis
    // appends axes 2, 3 and 4 and puts the curve on the last.
    index = unsigned(axisChoice);
  }
  return AddCurveOnAxis(channel, xAxis, index, redraw);
}

// Returns the position of the new curve in m_curves. That position shifts when an earlier curve is
// removed, so it is no lasting handle.
int CKVRSubWindow::AddCurveOnAxis(CKVRChannel* channel, CKVRXAxis* xAxis, unsigned axisIndex, bool redraw) {
  while (m_axes.size() <= axisIndex) AppendAxis(nullptr);
  auto curve = std::make_unique<CKVRPlot>(m_owner);
  curve->SetChannel(channel, xAxis, m_axes[axisIndex].get());
  m_curves.push_back(std::move(curve));
  CurveListChanged();
  CKVRPlot* added = m_curves.back().get();
  CKVRYAxis* axis = m_axes[axisIndex].get();
  // Scaling walks all curves, so with drawing off the axis is only noted. The insert reports true
  // for the first note alone, which spares the search for the first curve on each further curve of
  // that axis.
  if (Host().drawingEnabled)
    AutoScaleAxis(axis);
  else if (m_scalePending.insert(axis).second)
    TakeUnitOfFirstCurve(axis);  // later curves of the axis leave its first curve as it is
  // Later rules win: a digital channel draws steps even among level bars.
  KVRPlotStyle style = added->GetStyle();
  const int chartMode = Host().view->chartMode;
  if (chartMode == KVR_CHART_LEVEL_BARS) style = KVR_PLOT_BARS_3D;
  if (chartMode == KVR_CHART_GAUGES) style = KVR_PLOT_GAUGE_NEEDLE;
  if (channel != nullptr) {
    // These three tests run in rising priority: text values replace steps, and a text channel
    // replaces both. They also override the needle style of a gauge chart.
    if (channel->StorageType == KVR_SAMPLE_DIGITAL) style = KVR_PLOT_STEPS;
    if (!channel->TextValues.empty()) style = KVR_PLOT_TEXT_VALUES;
    if (channel->IsText) style = KVR_PLOT_BANDS_BOTTOM;
  }
  added->SetStyle(style, redraw);
  return int(m_curves.size() - 1);
}

// Returns the new index, or -1 without a source. The copy shares the channel and x axis of its
// source and only the y axis is chosen here. No scaling is done or noted, so the axis keeps the
// range it has.
int CKVRSubWindow::CopyCurve(const CKVRPlot* source, const CKVRYAxis* axisTemplate, int axisChoice) {
  if (source == nullptr) return -1;
  CKVRYAxis* axis = nullptr;
  if (axisChoice == KVR_AXIS_LAST) {
    // The template matters only when there is no axis yet; an existing last axis is taken
    // unchanged.
    axis = m_axes.empty() ? AppendAxis(axisTemplate) : m_axes.back().get();
  } else if (axisChoice == KVR_AXIS_BY_UNIT && axisTemplate != nullptr) {
    const CKVRString unit = axisTemplate->GetUnit();
    for (auto& a : m_axes)
      if (a->GetUnit() == unit) {
        axis = a.get();
        break;
      }
    if (axis == nullptr) axis = AppendAxis(axisTemplate);
  } else {
    // Reached for every other choice, explicit axis numbers included, and for a choice by unit
    // without a template. Each of these appends an axis.
    axis = AppendAxis(axisTemplate);
  }
  auto curve = std::make_unique<CKVRPlot>(m_owner);
  curve->Assign(*source);
  // Comes after Assign so that the curve ends up on the axis picked above.
  curve->SetChannel(source->GetChannel(), source->GetXAxis(), axis);
  m_curves.push_back(std::move(curve));
  CurveListChanged();
  return int(m_curves.size() - 1);
}

void CKVRSubWindow::RemoveCurve(CKVRPlot* curve, bool dropChannel) {
  // ContainsCurve compares addresses without following the pointer, so a curve that is not in this
  // list is ignored before anything is read from it.
  if (curve == nullptr || !ContainsCurve(curve)) return;
  // Read now because the curve is destroyed by the erase below, while the axis is still needed for
  // the check after it.
  CKVRYAxis* axis = curve->GetYAxis();
  // The curve itself is still in the list, so a count of 1 means that no other curve uses the
  // axis.
  const bool axisGoes = axis != nullptr && CountCurvesOnAxis(axis) == 1;
  if (axisGoes) RemoveAxis(axis);
  for (auto it = m_curves.begin(); it != m_curves.end(); ++it)
    if (it->get() == curve) {
      const CKVRPlotHost& host = Host();
      if (dropChannel && host.dropOwnedChannel && curve->GetChannel() != nullptr)
        host.dropOwnedChannel(curve->GetChannel());
      m_curves.erase(it);
      CurveListChanged();
      // An axis waiting for its scaling may have lost its first curve.
      if (!axisGoes && m_scalePending.count(axis) != 0) TakeUnitOfFirstCurve(axis);
      return;
    }
}

// Does nothing for an axis that is not in the list. Curves are not looked at, so the caller has to
// make sure that none goes on using the axis.
void CKVRSubWindow::RemoveAxis(CKVRYAxis* axis) {
  for (auto it = m_axes.begin(); it != m_axes.end(); ++it)
    if (it->get() == axis) {
      // The set holds bare addresses. An entry left behind could later match a new axis that
      // happens to be allocated at the same place.
      m_scalePending.erase(axis);
      m_axes.erase(it);
      return;
    }
}

void CKVRSubWindow::RemoveAxesWithoutCurves() {
  KVRAddCurveVisits(m_curves.size());
  // Collecting the used axes first takes one pass over the curves and one over the axes, rather
  // than a search through the curves for each axis.
  std::unordered_set<const CKVRYAxis*> used;
  for (const auto& c : m_curves) used.insert(c->GetYAxis());
  std::erase_if(m_axes, [&](const std::unique_ptr<CKVRYAxis>& axis) {
    if (used.count(axis.get()) != 0) return false;
    m_scalePending.erase(axis.get());
    return true;
  });
}

// Compares exactly, including case, and returns the first of several curves with the same name.
// Curves without a channel are passed over.
CKVRPlot* CKVRSubWindow::FindCurveByName(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const auto& c : m_curves)
    if (c->GetChannel() != nullptr && std::strcmp(c->GetName().CStr(), name) == 0) return c.get();
  return nullptr;
}

bool CKVRSubWindow::ContainsCurve(const CKVRPlot* curve) const {
  for (size_t i = 0; i < m_curves.size(); ++i)
    if (m_curves[i].get() == curve) {
      KVRAddCurveVisits(i + 1);
      return true;
    }
  KVRAddCurveVisits(m_curves.size());
  return false;
}

// Counts hidden curves too, unlike AxisInUse, so an axis whose curves are all switched off is not
// taken for an empty one.
int CKVRSubWindow::CountCurvesOnAxis(const CKVRYAxis* axis) const {
  KVRAddCurveVisits(m_curves.size());
  int n = 0;
  for (const auto& c : m_curves)
    if (c->GetYAxis() == axis) ++n;
  return n;
}

// The first curve in list order counts even when it is not drawn; TakeUnitOfFirstCurve depends on
// this to choose the unit.
CKVRPlot* CKVRSubWindow::FindCurveOnAxis(const CKVRYAxis* axis) const {
  for (size_t i = 0; i < m_curves.size(); ++i)
    if (m_curves[i]->GetYAxis() == axis) {
      KVRAddCurveVisits(i + 1);
      return m_curves[i].get();
    }
  KVRAddCurveVisits(m_curves.size());
  return nullptr;
}

bool CKVRSubWindow::AxisInUse(const CKVRYAxis* axis) const {
  for (size_t i = 0; i < m_curves.size(); ++i)
    if (m_curves[i]->GetYAxis() == axis && m_curves[i]->IsDrawn()) {
      KVRAddCurveVisits(i + 1);
      return true;
    }
  KVRAddCurveVisits(m_curves.size());
  return false;
}

// Only the curves before i are examined. Whether curve i itself is drawn does not enter the
// result, so a hidden curve can get true as well.
bool CKVRSubWindow::IsFirstDrawnOnAxis(unsigned i) const {
  if (i >= m_curves.size()) return false;
  const CKVRYAxis* axis = m_curves[i]->GetYAxis();
  KVRAddCurveVisits(i);
  for (unsigned k = 0; k < i; ++k)
    if (m_curves[k]->GetYAxis() == axis && m_curves[k]->IsDrawn()) return false;
  return true;
}

// One drawn curve is enough. With sub-window legends, a curve that is merely switched off also
// keeps the sub-window shown.
bool CKVRSubWindow::IsShowable() const {
  for (const auto& c : m_curves)
    if (c->IsDrawn()) return true;
  if (PlotSettings(Host()).LegendStyle != KVR_LEGEND_SUB_WINDOWS) return false;
  if (m_curves.size() == 1 && m_curves[0]->GetState() == KVR_CURVE_X_CHANNEL) return false;
  for (const auto& c : m_curves)
    if (c->GetState() == KVR_CURVE_OFF) return true;
  return false;
}

bool CKVRSubWindow::HasZoomedAxis() const {
  for (const auto& a : m_axes)
    if (a->IsZoomed()) return true;
  return false;
}

// Takes each zoomed axis back to the given level. Axes that are not zoomed or have no such level
// stay as they are.
void CKVRSubWindow::ZoomBackAxes(int level) {
  for (auto& a : m_axes) {
    if (!a->IsZoomed()) continue;
    const CKVRYAxis* state = a->FindLevel(level);
    if (state == nullptr) continue;
    // The values are copied out first, because state points to a level kept by the axis, and the
    // calls below change that axis and its levels.
    const double min = state->m_min, max = state->m_max, step = state->m_step;
    const bool axisAuto = state->m_axisAuto != 0, tickAuto = state->m_tickAuto != 0;
    a->SetRange(min, max, axisAuto);
    a->SetTicks(step, tickAuto);
    a->PopToLevel(level);
    a->m_zoomWidth = a->m_max - a->m_min;
  }
}

namespace {
// Seconds from the reference to the channel start. A channel that starts 30 s after it and ends at
// x = 10 ends at 40 on the common scale. Without a reference each channel keeps its own zero.
double ShiftFrom(const CKVRTimeStamp* ref, const CKVRChannel& channel) {
  return ref != nullptr ? channel.StartTime.Difference(*ref).GetTotalSeconds() : 0.0;
}
}  // namespace

// Gives -1e300 when no channel has a finite x, while GetMinX gives 1e300, so an empty range can be
// told by max being below min.
double CKVRSubWindow::GetMaxX(const CKVRTimeStamp* ref) const {
  double max = -1e300;
  for (const auto& c : m_curves) {
    const CKVRChannel* ch = c->GetChannel();
    if (ch == nullptr) continue;
    double x = ch->GetLastX() + ShiftFrom(ref, *ch);
    // Bars and steps hold the last value for one more sampling step.
    const KVRPlotStyle style = c->GetStyle();
    // With a last x of 9 and a sampling step of 1, the final bar or step ends at 10.
    if (IsBarStyle(style) || style == KVR_PLOT_STEPS) x += ch->GetSampleStep();
    // A channel whose x cannot be told (a sampling interval that is no
    // number) has no x range, as if it had no samples.
    if (std::isfinite(x)) max = std::max(max, x);
  }
  return max;
}

double CKVRSubWindow::GetMinX(const CKVRTimeStamp* ref) const {
  double min = 1e300;
  for (const auto& c : m_curves) {
    const CKVRChannel* ch = c->GetChannel();
    if (ch == nullptr) continue;
    const double x = ch->GetFirstX() + ShiftFrom(ref, *ch);
    if (std::isfinite(x)) min = std::min(min, x);
  }
  return min;
}

CKVRTimeStamp CKVRSubWindow::GetEarliestStart() const {
  bool found = false;
  CKVRTimeStamp earliest;
  for (const auto& c : m_curves) {
    const CKVRChannel* ch = c->GetChannel();
    if (ch == nullptr) continue;
    if (!found || ch->StartTime.IsBefore(earliest)) earliest = ch->StartTime;
    found = true;
  }
  if (!found) {
    // Without any channel the result is the start of the current day: today's day number with the
    // day fraction set to zero.
    earliest = CKVRTimeStamp::Now();
    earliest.SetDayNumberAndFraction(earliest.GetDayNumber(), 0.0);
  }
  return earliest;
}

// With no curves at all both ends are 0. If there are curves but none counts for this axis, the
// ends stay inverted at 1e300 and -1e300, and AutoScaleAxis tests for that.
void CKVRSubWindow::GetAxisValueRange(const CKVRYAxis* axis, double& min, double& max) const {
  if (m_curves.empty()) {
    min = max = 0.0;
    return;
  }
  min = 1e300;
  max = -1e300;
  // Hidden curves are left out only while some curve of the axis is drawn. When all are hidden
  // they all count, so the axis still gets a range.
  const bool inUse = AxisInUse(axis);
  const bool positiveOnly = IsLogScale(axis->m_type);
  KVRAddCurveVisits(m_curves.size());
  for (const auto& c : m_curves) {
    if (c->GetYAxis() != axis || (inUse && !c->IsDrawn()) || c->GetChannel() == nullptr) continue;
    double lo = 0.0, hi = 0.0;
    c->GetChannel()->GetValueRange(lo, hi, positiveOnly);
    min = std::min(min, lo);
    max = std::max(max, hi);
  }
}

// Leaves the unit alone when the axis has no curve or its first curve has no channel, and calls
// SetUnit only for a real change.
void CKVRSubWindow::TakeUnitOfFirstCurve(CKVRYAxis* axis) {
  const CKVRPlot* first = FindCurveOnAxis(axis);
  if (first != nullptr && first->GetChannel() != nullptr) {
    const CKVRString unit = first->GetChannel()->GetUnit();
    if (!(axis->GetUnit() == unit)) axis->SetUnit(unit);
  }
}

void CKVRSubWindow::AutoScaleAxis(CKVRYAxis* axis) {
  if (axis == nullptr) return;
  // The note and the unit are dealt with before the test for automatic scaling, so an axis with a
  // fixed range also leaves the pending set and gets its unit.
  m_scalePending.erase(axis);
  TakeUnitOfFirstCurve(axis);
  if (!axis->m_axisAuto) return;
  double min = 0.0, max = 0.0;
  GetAxisValueRange(axis, min, max);
  // No value to scale to (no curve on the axis, or only gaps): the axis
  // keeps its range rather than the inverted start values.
  if (!(min <= max)) return;
  // Infinite ends pass the test above, so they are cut to finite values before the scale
  // arithmetic.
  max = std::min(max, 1e300);
  min = std::max(min, -1e300);
  // From here on the ends are in the scale units of the axis, which is why the widening below
  // differs for a log scale.
  double lo = axis->ToScale(min);
  double hi = axis->ToScale(max);
  // Ends that differ by less than a billionth count as one value: 1000000 and 1000000.0005 differ
  // by 5e-10 of their size. The test for zero keeps the division defined.
  if (lo != hi && lo != 0.0 && std::fabs(hi / lo - 1.0) < 1e-9) hi = lo;
  // A flat range needs some width. If both ends are 20, a linear axis gets 15 to 25 and a log axis
  // 19 to 21 in scale units.
  if (lo == hi) {
    const double e = IsLogScale(axis->m_type) ? 1.0 : 5.0;
    lo -= e;
    hi += e;
  }
  // The larger distance from zero is used on both sides, so -3 to 8 becomes -8 to 8.
  if (axis->m_zeroCentered) {
    const double m = std::max(std::fabs(lo), std::fabs(hi));
    lo = -m;
    hi = m;
  }
  NiceAxisRange(axis, lo, hi);
}

// Zoomed axes are skipped, so the view the user zoomed to stays in place.
void CKVRSubWindow::AutoScaleAxes() {
  const bool drawing = Host().drawingEnabled;
  for (auto& a : m_axes) {
    if (a->IsZoomed()) continue;
    if (drawing) {
      AutoScaleAxis(a.get());
    } else {
      // Drawing scales it once when it comes back on.
      TakeUnitOfFirstCurve(a.get());
      m_scalePending.insert(a.get());
    }
  }
}

void CKVRSubWindow::AutoScalePendingAxes() {
  if (m_scalePending.empty()) return;
  // Walks the axes and not the set, because AutoScaleAxis erases from the set and would invalidate
  // an iterator into it.
  for (auto& a : m_axes)
    if (m_scalePending.count(a.get()) != 0) AutoScaleAxis(a.get());
  m_scalePending.clear();
}

void CKVRSubWindow::NiceAxisRange(CKVRYAxis* axis, double a, double b) {
  const double step = std::fabs(b - a) < 1e-13 ? b : NiceStep125(b - a);
  const short k = DecimalExponent(step);
  const double m = Mantissa(step);
  // A grid of about a fiftieth of the step, so the range hugs the data.
  short g, n;
  // The grid is g times ten to the power n. A step of 10 gives g = 2 and n = -1, a grid of 0.2; a
  // step of 20 gives 0.5; a step of 50 gives 1.
  if (m < 2) {
    g = 2;
    n = short(k - 2);
  } else if (m < 5) {
    g = 5;
    n = short(k - 2);
  } else {
    g = 1;
    n = short(k - 1);
  }
  // The lower end is rounded down and the upper end up, so the data stay inside. On a grid of 0.2,
  // a lower end of 0.33 becomes 0.2. Passing true keeps the axis automatic.
  axis->SetRange(FloorToMultiple(a, n, g), CeilToMultiple(b, n, g), true);
  OnYAxisChanged(axis);
}

// The widths, the layout and the drawing all ask this same question, so an axis never gets room
// without being drawn.
bool CKVRSubWindow::AxisTakesSpace(const CKVRYAxis* axis) const {
  return !axis->IsHidden() && AxisInUse(axis);
}

void CKVRSubWindow::Layout(CKVRDrawContext* dc, const CKVRIntRect& fullIn, const CKVRIntRect& visibleIn,
                           int leftLimit, int rightLimit, int zoomBarWidth) {
  // Invalidate marks m_fullRect, so it is called once for the old place and again for the new one
  // after the rectangles have changed.
  if (!m_fullRect.EqualsNormalized(fullIn) || !m_visibleRect.EqualsNormalized(visibleIn)) {
    Invalidate();
    m_fullRect = fullIn;
    m_visibleRect = visibleIn;
    Invalidate();
  }
  const CKVRIntRect full = fullIn.Normalized();
  const CKVRIntRect visible = visibleIn.Normalized();

  int H = 0;
  if (PlotSettings(Host()).LegendStyle == KVR_LEGEND_SUB_WINDOWS && m_legend) {
    m_legend->SetRects(full, visible);
    // This call comes before m_height is read, as the height sets where the axes and curves begin;
    // DrawFrame draws the legend later with the last argument false.
    m_legend->DrawPlotArea(dc, this, true, true);
    H = std::max(0, m_legend->m_height);
    m_legend->m_legendRect = {full.left, full.top, full.right, full.top + H};
    m_legend->m_areaRect = {full.left, std::max(visible.top, full.top), full.right,
                            std::min(full.top + H, visible.bottom)};
  } else if (m_legend) {
    // Another style leaves no legend band: nothing of an earlier one stays.
    m_legend->m_legendRect = {full.left, full.top, full.right, full.top};
    m_legend->m_areaRect = m_legend->m_legendRect;
  }

  // Axes stand outward from the plot; the outermost strip on each side
  // reaches the limit so that the whole margin belongs to an axis.
  const auto placeSide = [&](size_t parity, int start, int limit, bool right) {
    // Even axis indexes go to the left and odd ones to the right. If the left side starts at 100
    // and axes 0 and 2 are 40 and 30 wide, they take 60 to 100 and 30 to 60. Axes that take no
    // space do not move x.
    int x = start;
    // Without an axis that takes space the strip starts at the plot edge.
    CKVRIntRect lastScale{start, full.top + H, start, full.bottom};
    CKVRIntRect lastStrip{start, visible.top, start, visible.bottom};
    bool placed = false;
    for (size_t i = parity; i < m_axes.size(); i += 2) {
      CKVRYAxis* axis = m_axes[i].get();
      if (!AxisTakesSpace(axis)) continue;
      const int w = axis->m_width;
      const int x0 = right ? x : x - w;
      const int x1 = right ? x + w : x;
      lastScale = {x0, full.top + H, x1, full.bottom};
      lastStrip = {x0, visible.top, x1, visible.bottom};
      axis->SetRects(lastScale, lastStrip);
      axis->m_rightSide = right ? 1 : 0;
      axis->m_innermost = placed ? 0 : 1;
      placed = true;
      x = right ? x1 : x0;
    }
    if (m_axes.size() <= parity) return;
    // Finds the highest index on this side: with five axes that is 4 on the left and 3 on the
    // right.
    size_t lastIndex = parity;
    while (lastIndex + 2 < m_axes.size()) lastIndex += 2;
    if (right) {
      lastScale.right = limit;
      lastStrip.right = limit;
    } else {
      lastScale.left = limit;
      lastStrip.left = limit;
    }
    m_axes[lastIndex]->SetRects(lastScale, lastStrip);
  };
  placeSide(0, full.left, leftLimit, false);
  // The right side starts beyond the zoom bar, which stands between the plot and its axes.
  placeSide(1, full.right + zoomBarWidth, rightLimit, true);

  // One pixel on each side is left to the frame, and the top also clears the legend band.
  const CKVRIntRect curveFull{full.left + 1, full.top + H + 1, full.right - 1, full.bottom - 1};
  const CKVRIntRect curveVisible{visible.left + 1,
                                 std::max(visible.top, std::min(full.top + H + 1, full.bottom - 1)),
                                 visible.right - 1, visible.bottom - 1};
  for (auto& c : m_curves) c->SetRects(curveFull, curveVisible);
}

// Draws each axis with the flag true before reading m_width. Layout uses the same m_width, so the
// widths have to be measured before it runs.
int CKVRSubWindow::GetLeftAxesWidth(CKVRDrawContext* dc) {
  int width = 0;
  for (size_t i = 0; i < m_axes.size(); i += 2) {
    CKVRYAxis* axis = m_axes[i].get();
    if (!AxisTakesSpace(axis)) continue;
    axis->Draw(*dc, true);
    width += axis->m_width;
  }
  return width;
}

int CKVRSubWindow::GetRightAxesWidth(CKVRDrawContext* dc) {
  int width = 0;
  for (size_t i = 1; i < m_axes.size(); i += 2) {
    CKVRYAxis* axis = m_axes[i].get();
    if (!AxisTakesSpace(axis)) continue;
    axis->Draw(*dc, true);
    width += axis->m_width;
  }
  return width;
}

// Also returns 0 when no axis takes space or none exists, so the result alone does not prove that
// axis 0 can be used.
unsigned CKVRSubWindow::GetFirstSpaceAxisIndex() const {
  for (size_t i = 0; i < m_axes.size(); ++i)
    if (AxisTakesSpace(m_axes[i].get())) return unsigned(i);
  return 0;
}

int CKVRSubWindow::GetLegendHeight() const {
  // Only sub-window legends give the sub-window a legend of its own.
  if (!m_legend || PlotSettings(Host()).LegendStyle != KVR_LEGEND_SUB_WINDOWS) return 0;
  // The rectangle is set by Layout, so the height is that of the latest layout.
  return m_legend->m_legendRect.Height();
}

// The lower edge is excluded, so a row on the border of two adjoining sub-windows belongs to just
// one of them.
bool CKVRSubWindow::ContainsY(int y) const { return y >= m_fullRect.MinY() && y < m_fullRect.MaxY(); }

// One end must lie inside and the other may overshoot by up to 5 pixels. For 100 to 200, the span
// 150 to 205 touches and 150 to 206 does not. The 64-bit ends keep the margin from overflowing.
bool CKVRSubWindow::TouchesYRange(int y1, int y2) const {
  const int64_t top = m_fullRect.MinY(), bottom = m_fullRect.MaxY();
  return (ContainsY(y1) && y2 <= bottom + 5) || (ContainsY(y2) && y1 >= top - 5);
}

CKVRYAxis* CKVRSubWindow::HitTestYAxis(const POINT& p) const {
  // Gauges take their hits on their own rings: the first axis is hit when
  // the ring of its first curve is.
  if (Host().view->chartMode == KVR_CHART_GAUGES) {
    if (m_axes.empty()) return nullptr;
    const CKVRPlot* first = FindCurveOnAxis(m_axes[0].get());
    return first != nullptr && first->HitTestGauge(p) ? m_axes[0].get() : nullptr;
  }
  for (const auto& a : m_axes)
    if (a->m_scaleRect.ContainsPoint(p)) return a.get();
  return nullptr;
}

// The pointer is cleared so that another call, or the destructor, deletes null and does nothing.
void CKVRSubWindow::DestroyZoomBar() {
  delete m_zoomBar;
  m_zoomBar = nullptr;
}

CKVRPlotHost& CKVRSubWindow::Host() const { return PlotHostOf(m_owner); }

void CKVRSubWindow::Invalidate() {
  const CKVRPlotHost& host = Host();
  if (host.invalidateArea) host.invalidateArea(m_fullRect, false);
}

void CKVRSubWindow::InvalidateAll() {
  Invalidate();
  if (m_legend) m_legend->Invalidate();
  for (const auto& a : m_axes) a->Invalidate();
  KVRAddCurveVisits(m_curves.size());
  for (auto& c : m_curves) c->Invalidate();
}

void CKVRSubWindow::OnXAxisChanged(const CKVRXAxis* axis) {
  KVRAddCurveVisits(m_curves.size());
  for (auto& c : m_curves) c->OnXAxisChanged(axis);
}

// Passed on to every curve, not just those on this axis; the axis goes along as the argument.
void CKVRSubWindow::OnYAxisChanged(const CKVRYAxis* axis) {
  KVRAddCurveVisits(m_curves.size());
  for (auto& c : m_curves) c->OnYAxisChanged(axis);
}

namespace {
// B': the rectangle shrunk by one pixel on every side.
CKVRIntRect Shrunk(const CKVRIntRect& r) {
  const CKVRIntRect n = r.Normalized();
  return {n.left + 1, n.top + 1, n.right - 1, n.bottom - 1};
}
}  // namespace

void CKVRSubWindow::DrawFrame(CKVRDrawContext* dc, bool external) {
  if (dc == nullptr) return;
  const CKVRIntRect A = Shrunk(m_fullRect);
  const CKVRIntRect Bn = m_visibleRect.Normalized();
  const CKVRIntRect B = Shrunk(m_visibleRect);
  // Shrinking a rectangle that is one pixel wide or high turns it inside out, and then nothing is
  // drawn. This return comes before any pen or brush exists, so there is nothing to release.
  if (B.right < B.left || B.bottom < B.top) return;
  const CKVRCurveSettings& settings = PlotSettings(Host());
  HDC hdc = dc->GetDC();
  HPEN frame = CreatePen(PS_SOLID, 1, external ? RGB(0, 0, 0) : RGB(128, 128, 128));
  HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  const int background = settings.PlotBackgroundColor;
  HBRUSH brush = CreateSolidBrush(COLORREF(background));
  HGDIOBJ oldPen = SelectObject(hdc, frame);
  // A background of -2 means none: the null brush makes the fill below leave the surface as it is.
  // The solid brush exists in either case and is deleted on both ways out.
  HGDIOBJ oldBrush = SelectObject(hdc, background == -2 ? GetStockObject(NULL_BRUSH) : brush);

  if (background != -2 && settings.BColorGradient) {
    // The gradient belongs to the full rectangle, so a scrolled sub-window
    // shows its matching part; it darkens by 12 % to the bottom.
    const int K = A.bottom - A.top;
    const COLORREF c = COLORREF(background);
    for (int y = std::max(A.top, B.top); y < std::min(A.bottom, B.bottom); ++y) {
      // Halfway down a height of 200, f is 0.06 and a colour byte of 200 becomes 188. K cannot be
      // zero here, because the loop has no rows when the full rectangle has no height.
      const double f = double(y - A.top) * 0.12 / K;
      const auto darker = [f](int byte) { return DoubleToInt(byte - byte * f); };
      HPEN row =
          CreatePen(PS_SOLID, 1, RGB(darker(GetRValue(c)), darker(GetGValue(c)), darker(GetBValue(c))));
      HGDIOBJ previous = SelectObject(hdc, row);
      MoveToEx(hdc, A.left, y, nullptr);
      LineTo(hdc, A.right, y);
      // The pen has to leave the device context before it is deleted, since GDI does not free a
      // selected object properly.
      SelectObject(hdc, previous);
      DeleteObject(row);
    }
  } else {
    dc->FillRect(B, PATCOPY);
  }

  if (B.bottom - B.top >= 2 && B.right - B.left >= 2) {
    const CKVRPixelBuffer& picture = settings.BackgroundPicture;
    if (picture.HasPixels() && picture.GetWidth() > 0 && picture.GetHeight() > 0)
      DrawBackgroundPicture(dc, B);
    int yt = Bn.top;
    const bool legend = settings.LegendStyle == KVR_LEGEND_SUB_WINDOWS && m_legend;
    // With a legend in the sub-window the frame starts below its band, and the next line keeps it
    // from starting below the visible bottom.
    if (legend) yt = std::max(Bn.top, m_fullRect.MinY() + GetLegendHeight());
    yt = std::min(yt, Bn.bottom);
    // The lines form one path: up the left side, along the top, then down the right side and back
    // along the bottom. Each LineTo starts where the last one ended, so the pen can change to
    // white halfway without a new MoveToEx.
    MoveToEx(hdc, Bn.left, Bn.bottom - 1, nullptr);
    LineTo(hdc, Bn.left, yt);
    LineTo(hdc, Bn.right - 1, yt);
    if (!external) SelectObject(hdc, white);
    LineTo(hdc, Bn.right - 1, Bn.bottom - 1);
    LineTo(hdc, Bn.left, Bn.bottom - 1);
    SelectObject(hdc, oldPen);
    SelectObject(hdc, oldBrush);
    DeleteObject(frame);
    DeleteObject(white);
    DeleteObject(brush);
    if (legend) {
      const int saved = SaveDC(hdc);
      IntersectClipRect(hdc, B.left, B.top, B.right, B.bottom);
      m_legend->DrawPlotArea(dc, this, !external, false);
      RestoreDC(hdc, saved);
      SelectClipRgn(hdc, nullptr);
    }
    // Only the first drawn curve supplies the grid, so curves on different axes do not lay several
    // grids over each other.
    if (settings.GridVisible)
      for (auto& c : m_curves)
        if (c->IsDrawn()) {
          c->DrawGrid(dc);
          break;
        }
    // Limit lines belong to the frame: hidden curves keep theirs.
    for (auto& c : m_curves)
      if (c->GetLimitCount() > 0) c->DrawLimits(dc);
    return;
  }
  // Areas too small for a frame end here and release the same pens and brush as the branch above.
  SelectObject(hdc, oldPen);
  SelectObject(hdc, oldBrush);
  DeleteObject(frame);
  DeleteObject(white);
  DeleteObject(brush);
}

// Each sub-window draws its own slice of the picture. The position is worked out for the whole
// band and then cut to the part that falls into B.
void CKVRSubWindow::DrawBackgroundPicture(CKVRDrawContext* dc, const CKVRIntRect& B) {
  const CKVRPlotHost& host = Host();
  const CKVRCurveSettings& settings = PlotSettings(host);
  const CKVRPixelBuffer& picture = settings.BackgroundPicture;
  const int pw = picture.GetWidth(), ph = picture.GetHeight();
  // The picture spans the plot areas of every shown sub-window as one band.
  int bandTop = 0, h = 0, o = 0;
  const CKVRSubWindow* first = host.firstShownSubWindow ? host.firstShownSubWindow() : nullptr;
  const CKVRSubWindow* last = host.lastShownSubWindow ? host.lastShownSubWindow() : nullptr;
  if (first != nullptr && last != nullptr) {
    const int top = first->m_visibleRect.MinY();
    bandTop = top + 1;
    h = last->m_visibleRect.MaxY() - top - 2;
    // Distance from the top of the band to this sub-window, which decides how much of the picture
    // lies above it.
    o = m_fullRect.MinY() - top;
  }
  const int w = B.right - B.left;
  int dx, dy;
  // The placement is one of the nine anchors: corners, edge middles, centre.
  switch (settings.PicturePlacement) {
    case KVR_ANCHOR_TOP_LEFT: dx = 0, dy = 0; break;
    case KVR_ANCHOR_MIDDLE_LEFT: dx = 0, dy = (h - ph) / 2; break;
    case KVR_ANCHOR_BOTTOM_LEFT: dx = 0, dy = h - ph; break;
    case KVR_ANCHOR_TOP_RIGHT: dx = w - pw, dy = 0; break;
    case KVR_ANCHOR_MIDDLE_RIGHT: dx = w - pw, dy = (h - ph) / 2; break;
    case KVR_ANCHOR_BOTTOM_RIGHT: dx = w - pw, dy = h - ph; break;
    case KVR_ANCHOR_TOP_CENTRE: dx = (w - pw) / 2, dy = 0; break;
    case KVR_ANCHOR_MIDDLE: dx = (w - pw) / 2, dy = (h - ph) / 2; break;
    case KVR_ANCHOR_BOTTOM_CENTRE: dx = (w - pw) / 2, dy = h - ph; break;
    default: return;  // no placement of ours
  }
  // A picture larger than the band would get a negative offset from centring or from a right or
  // bottom anchor; it then starts at the left or top edge.
  dx = std::max(dx, 0);
  dy = std::max(dy, 0);
  const int x = B.left + dx;
  const int y = bandTop + std::max(o, dy);
  // Picture rows that fall above this sub-window are skipped. With dy = 150 and a picture 100
  // high, a sub-window at o = 200 starts drawing at picture row 50.
  const int sy = std::max(o - dy, 0);
  const int cx = std::min(pw, B.right - x);
  const int cy = std::min(ph - sy, B.bottom - y);
  // No part of the picture reaches this sub-window.
  if (cx <= 0 || cy <= 0) return;
  DrawPicture(picture, *dc, x, y, cx, cy, 0, sy);
}

void CKVRSubWindow::DrawCurves(CKVRDrawContext* dc) {
  if (dc == nullptr) return;
  // Axes are drawn with the flag false here, into the rectangles that Layout gave them.
  for (auto& a : m_axes)
    if (AxisTakesSpace(a.get())) a->Draw(*dc, false);
  for (auto& c : m_curves)
    if (c->IsDrawn()) c->Draw(dc);
  // Markers lie above every curve of the sub-window.
  for (auto& c : m_curves)
    if (c->IsDrawn() && c->GetMarkerCount() > 0) c->DrawMarkers(dc);
}

void CKVRSubWindow::DrawPauseLabel(CKVRDrawContext* dc) {
  // Only a host that follows live data sets live mode; the converter never
  // does. The label says that the window no longer follows the data.
  if (dc == nullptr || !Host().view->liveMode) return;
  const CKVRXAxis* x = nullptr;
  // The first curve that has an x axis speaks for the whole sub-window; x stays null if there is
  // none.
  for (const auto& c : m_curves)
    if ((x = c->GetXAxis()) != nullptr) break;
  if (x == nullptr || !x->IsZoomed() || x->IsAtNewestData()) return;
  HDC hdc = dc->GetDC();
  const COLORREF oldBack = SetBkColor(hdc, RGB(255, 255, 255));
  const COLORREF oldText = SetTextColor(hdc, RGB(255, 0, 0));
  const CKVRString text("Pause");
  const int cx = dc->GetTextExtent(text).cx;
  const int R = m_fullRect.MaxX(), Bt = m_fullRect.MaxY();
  // The box sits 10 pixels from the right and bottom edges and is 20 high. The text starts 5
  // pixels inside its left edge, and the width of cx + 10 leaves another 5 on the right.
  const CKVRIntRect box{R - cx - 20, Bt - 30, R - 10, Bt - 10};
  dc->DrawText(R - cx - 15, Bt - 28, ETO_CLIPPED | ETO_OPAQUE, box, text, nullptr);
  SetTextColor(hdc, oldText);
  SetBkColor(hdc, oldBack);
}
