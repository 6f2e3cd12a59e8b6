// How one curve draws itself in each of its styles: the visible samples
// reduced to at most four points per pixel column, segments shaped by the
// style and clipped to the visible rectangle, bars, symbols, text values,
// link bands and the grid of the sub-window.
#include <algorithm>
#include <cmath>
#include <vector>

#include "chart/chart_codes.h"
#include "chart/plots/plot_host.h"
#include "chart/drawing/draw_context.h"
#include "chart/plots/plot.h"
#include "chart/axes/x_axis.h"
#include "chart/axes/y_axis.h"
#include "foundation/numeric.h"
#include "model/channel.h"

namespace {

bool Inside(const CKVRIntRect& v, POINT p) {
  return p.x >= v.left && p.x < v.right && p.y >= v.top && p.y < v.bottom;
}

COLORREF ScaledColour(COLORREF c, double f) {
  return RGB(DoubleToInt(GetRValue(c) * f), DoubleToInt(GetGValue(c) * f), DoubleToInt(GetBValue(c) * f));
}

int PenStyleOf(KVRPlotStyle style) {
  switch (style) {
    case KVR_PLOT_DASHED:
    case KVR_PLOT_DASHED_STEPS: return PS_DASH;
    case KVR_PLOT_DOTTED:
    case KVR_PLOT_DOTTED_STEPS: return PS_DOT;
    case KVR_PLOT_DASH_DOT:
    case KVR_PLOT_DASH_DOT_STEPS: return PS_DASHDOT;
    case KVR_PLOT_DASH_DOT_DOT:
    case KVR_PLOT_DASH_DOT_DOT_STEPS: return PS_DASHDOTDOT;
    default: return PS_SOLID;
  }
}

int PenWidthOf(KVRPlotStyle style) {
  return style == KVR_PLOT_THICK_LINE || style == KVR_PLOT_THICK_STEPS ? 3 : 1;
}

// The end index of the column path: one past the last sample in view, at
// most the last index; equidistant channels skip gap samples forward.
uint32_t EndIndex(const CKVRChannel& ch, double x) {
  const uint32_t before = ch.FindIndexAtOrBefore(x);
  uint32_t e = before + 1 < ch.Length ? before + 1 : ch.Length - 1;
  if (ch.XMode != KVR_XMODE_EXPLICIT && ch.IsGapAt(e)) {
    uint32_t n = e;
    while (n < ch.Length && ch.IsGapAt(n)) ++n;
    e = n < ch.Length ? n : before;
  }
  return e;
}

POINT Clamped(POINT p, const CKVRIntRect& clip) {
  p.x = std::clamp<LONG>(p.x, clip.left, std::max(clip.left, clip.right - 1));
  p.y = std::clamp<LONG>(p.y, clip.top, std::max(clip.top, clip.bottom - 1));
  return p;
}

// One connected run of segments, each coordinate limited to the clip.
void Polyline(HDC hdc, const CKVRIntRect& clip, POINT centre, const int (*offsets)[2], int count) {
  POINT p = Clamped({centre.x + offsets[0][0], centre.y + offsets[0][1]}, clip);
  MoveToEx(hdc, p.x, p.y, nullptr);
  for (int i = 1; i < count; ++i) {
    p = Clamped({centre.x + offsets[i][0], centre.y + offsets[i][1]}, clip);
    LineTo(hdc, p.x, p.y);
  }
}

void Stroke(HDC hdc, const CKVRIntRect& clip, POINT centre, int dx1, int dy1, int dx2, int dy2,
            COLORREF colour) {
  const POINT a = Clamped({centre.x + dx1, centre.y + dy1}, clip);
  const POINT b = Clamped({centre.x + dx2, centre.y + dy2}, clip);
  MoveToEx(hdc, a.x, a.y, nullptr);
  LineTo(hdc, b.x, b.y);
  SetPixel(hdc, a.x, a.y, colour);
  SetPixel(hdc, b.x, b.y, colour);
}

}  // namespace

void DrawSymbol(CKVRDrawContext* dc, const CKVRIntRect& clipIn, POINT p, KVRSymbol symbol, COLORREF colour) {
  if (dc == nullptr) return;
  HDC hdc = dc->GetDC();
  const CKVRIntRect clip = clipIn.Normalized();
  const POINT c = Clamped(p, clip);
  switch (symbol) {
    case KVR_SYMBOL_DISC: {
      static const int rows[7][2] = {{-3, 1}, {-2, 2}, {-1, 3}, {0, 3}, {1, 3}, {2, 2}, {3, 1}};
      for (const auto& row : rows) {
        const int offsets[2][2] = {{-row[1], row[0]}, {row[1], row[0]}};
        Polyline(hdc, clip, p, offsets, 2);
      }
      break;
    }
    case KVR_SYMBOL_CIRCLE: {
      static const int octagon[9][2] = {{-1, -3}, {1, -3}, {3, -1},  {3, 1},  {1, 3},
                                        {-1, 3},  {-3, 1}, {-3, -1}, {-1, -3}};
      Polyline(hdc, clip, p, octagon, 9);
      break;
    }
    case KVR_SYMBOL_SQUARE: {
      static const int square[5][2] = {{-3, -3}, {3, -3}, {3, 3}, {-3, 3}, {-3, -3}};
      Polyline(hdc, clip, p, square, 5);
      break;
    }
    case KVR_SYMBOL_TRIANGLE: {
      static const int triangle[4][2] = {{0, -3}, {3, 2}, {-3, 2}, {0, -3}};
      Polyline(hdc, clip, p, triangle, 4);
      break;
    }
    case KVR_SYMBOL_DIAMOND: {
      static const int diamond[5][2] = {{0, -3}, {3, 0}, {0, 3}, {-3, 0}, {0, -3}};
      Polyline(hdc, clip, p, diamond, 5);
      break;
    }
    case KVR_SYMBOL_DIAGONAL_CROSS:
    case KVR_SYMBOL_STAR:
      Stroke(hdc, clip, p, -3, -3, 3, 3, colour);
      Stroke(hdc, clip, p, -3, 3, 3, -3, colour);
      if (symbol == KVR_SYMBOL_DIAGONAL_CROSS) break;
      [[fallthrough]];
    case KVR_SYMBOL_UPRIGHT_CROSS:
      Stroke(hdc, clip, p, -3, 0, 3, 0, colour);
      Stroke(hdc, clip, p, 0, -3, 0, 3, colour);
      break;
    default: SetPixel(hdc, c.x, c.y, colour); break;
  }
  MoveToEx(hdc, c.x, c.y, nullptr);
}

CKVRPlot::PassSweeps::PassSweeps(CKVRPlot& plot) : m_plot(plot) {
  if (plot.m_ownValues != nullptr || plot.m_channel == nullptr) return;
  m_own.emplace(*plot.m_channel);
  plot.m_ownValues = &*m_own;
  const CKVRPlotHost& host = plot.Host();
  if (host.view->chartMode == KVR_CHART_XY && host.view->xChannel != nullptr) {
    m_x.emplace(*host.view->xChannel);
    plot.m_xValues = &*m_x;
  }
}

CKVRPlot::PassSweeps::~PassSweeps() {
  if (!m_own) return;
  m_plot.m_ownValues = nullptr;
  m_plot.m_xValues = nullptr;
}

double CKVRPlot::XChannelValueAt(double x) const {
  return m_xValues != nullptr ? m_xValues->ValueAt(x, false)
                              : Host().view->xChannel->GetValueAtX(x, false, false);
}

double CKVRPlot::OwnValueAt(double x) const {
  return m_ownValues != nullptr ? m_ownValues->ValueAt(x, false) : m_channel->GetValueAtX(x, false, false);
}

POINT CKVRPlot::SamplePoint(uint32_t i, double scale, double shift, bool xy) const {
  double x = m_channel->GetX(i) + shift;
  if (xy) x = XChannelValueAt(m_channel->GetX(i));
  POINT p;
  ValueToPoint(x, m_channel->GetValue(i), p, scale);
  return p;
}

void CKVRPlot::Draw(CKVRDrawContext* dc) {
  if (dc == nullptr || m_channel == nullptr || m_xAxis == nullptr || m_yAxis == nullptr) return;
  const CKVRIntRect V = m_visibleRect.Normalized();
  if (V.Width() < 2 || V.Height() < 2 || m_channel->Length == 0) return;
  const CKVRPlotHost& host = Host();
  const int chartMode = host.view->chartMode;
  // Gauges and colour maps have drawings of their own.
  if (chartMode == KVR_CHART_GAUGES) {
    DrawGauge(dc);
    return;
  }
  if (IsMatrix()) {
    DrawColorMap(dc);
    return;
  }

  HDC hdc = dc->GetDC();
  const COLORREF colour = COLORREF(GetColor());
  const CKVRCurveSettings& settings = PlotSettings(host);
  HPEN linePen = CreatePen(PenStyleOf(m_plotStyle), PenWidthOf(m_plotStyle), colour);
  HPEN symbolPen = CreatePen(PS_SOLID, PenWidthOf(m_plotStyle), colour);
  const bool bars = IsBarStyle(m_plotStyle);
  HBRUSH brush = bars ? CreateSolidBrush(colour)
                 : settings.PlotBackgroundColor == -2
                     ? HBRUSH(GetStockObject(NULL_BRUSH))
                     : CreateSolidBrush(COLORREF(settings.PlotBackgroundColor));
  // Everything the curve draws stays in its visible rectangle, also the
  // width of 3-pixel pens along its edges.
  const int saved = SaveDC(hdc);
  IntersectClipRect(hdc, V.left, V.top, V.right, V.bottom);
  HGDIOBJ oldPen = SelectObject(hdc, linePen);
  HGDIOBJ oldBrush = SelectObject(hdc, brush);
  SetBkMode(hdc, TRANSPARENT);
  m_penAt = {INT32_MIN, INT32_MIN};

  const auto cleanUp = [&]() {
    RestoreDC(hdc, saved);
    SelectObject(hdc, oldPen);
    SelectObject(hdc, oldBrush);
    DeleteObject(linePen);
    DeleteObject(symbolPen);
    DeleteObject(brush);
    SetBkMode(hdc, OPAQUE);
  };

  if (chartMode == KVR_CHART_LEVEL_BARS) {
    // A level bar of the last value. Log and dB axes map it in scale units
    // like every other value.
    const double last = m_channel->GetLastValue();
    const int y = m_yAxis->ValueToPixel(m_yAxis->ToScale(last));
    MoveToEx(hdc, V.left, y, nullptr);
    m_penAt = {V.left, y};
    DrawPrimitive(dc, {V.left, y}, {V.right, y}, colour);
    if (m_showValue) DrawBarValueLabel(dc, m_yAxis->ToScale(last), colour);
    cleanUp();
    return;
  }

  // Samples of an equidistant channel whose offset or step is no number
  // stand nowhere on the X axis: the channel has no x values to draw at.
  if (m_channel->XMode == KVR_XMODE_EQUIDISTANT &&
      !(std::isfinite(m_channel->XOffset) && std::isfinite(m_channel->Interval))) {
    cleanUp();
    return;
  }

  // A lock that times out does not stop the drawing.
  const bool locked = m_channel->Lock() == 0;
  const PassSweeps pass(*this);
  const double scale = XScale();
  const double shift = TimeShift();
  const bool sorted = m_channel->IsSortedByX();
  const bool xy = chartMode == KVR_CHART_XY && host.view->xChannel != nullptr;
  uint32_t first = 0, end = m_channel->Length;
  if (chartMode != KVR_CHART_XY && sorted) {
    first = m_channel->FindIndexAtOrBefore(m_xAxis->PixelToValue(V.left) - shift);
    end = std::min(m_channel->FindIndexAtOrBefore(m_xAxis->PixelToValue(V.right + 1) - shift) + 1,
                   m_channel->Length);
  }
  m_lastPoint = {-1, -1};

  if (m_plotStyle != KVR_PLOT_POINTS && m_plotStyle != KVR_PLOT_TEXT_VALUES) {
    if (chartMode != KVR_CHART_XY && sorted)
      DrawColumnPath(dc, first, end, scale, shift, colour);
    else
      DrawPlainPath(dc, first, end, scale, shift, colour);
  }
  SelectObject(hdc, symbolPen);
  if ((m_symbol != KVR_SYMBOL_PIXEL && m_plotStyle != KVR_PLOT_TEXT_VALUES) || m_plotStyle == KVR_PLOT_POINTS)
    DrawSymbols(dc, first, end, scale, shift, xy, colour);
  if (m_plotStyle == KVR_PLOT_TEXT_VALUES) {
    m_textBoxes.clear();
    // Texts stand at their column whatever the value: one text per column,
    // so that a long channel costs texts in proportion to the plot's width
    // rather than to its samples.
    std::vector<bool> written(size_t(V.Width()), false);
    for (uint32_t i = first; i < end; ++i) {
      if (m_channel->IsGapAt(i)) continue;
      const POINT p = SamplePoint(i, scale, shift, xy);
      if ((p.x == m_lastPoint.x && p.y == m_lastPoint.y) || p.x < V.left || p.x >= V.right) continue;
      if (written[size_t(p.x - V.left)]) continue;
      written[size_t(p.x - V.left)] = true;
      DrawValueText(dc, p, m_channel->GetX(i), m_channel->GetValue(i));
      m_lastPoint = p;
    }
  }
  if (IsLinkStyle(m_plotStyle)) DrawBands(dc, first, end, scale, shift, xy);

  if (locked) m_channel->Unlock();
  cleanUp();
}

void CKVRPlot::DrawColumnPath(CKVRDrawContext* dc, uint32_t first, uint32_t end, double scale, double shift,
                              COLORREF colour) {
  (void)end;
  const CKVRIntRect V = m_visibleRect.Normalized();
  const CKVRChannel& ch = *m_channel;
  // Lines break where neighbouring points lie further apart than one and a
  // half sampling steps, unless gaps are bridged.
  double gap = HUGE_VAL;
  double dominant = 0.0;
  if (!m_gapInterpol && ch.GetDominantStep(dominant, 0.5)) gap = 1.5 * std::fabs(dominant);
  const auto isGap = [gap](POINT a, double xa, POINT b, double xb) {
    return std::llabs(int64_t(b.x) - a.x) > 1 && std::fabs(xb - xa) >= gap;
  };

  POINT P;
  double px = ch.GetX(first) + shift;
  ValueToPoint(px, ch.GetValue(first), P, scale);
  const double xmin = m_xAxis->m_min;
  POINT points[4];
  double xs[4];
  for (int c = V.left; c < V.right; ++c) {
    const double x1 = xmin + (c - 0.5 - V.left) / scale - shift;
    const double x2 = xmin + (c + 0.5 - V.left) / scale - shift;
    int count = 0;
    if (!GetColumnPoints(c, x1, x2, points, xs, count) || count == 0) continue;
    for (int k = 0; k < count; ++k) {
      const double qx = xs[k] + shift;
      if (isGap(P, px, points[k], qx))
        DrawSegment(dc, points[k], points[k], colour);
      else
        DrawSegment(dc, P, points[k], colour);
      P = points[k];
      px = qx;
    }
  }
  const uint32_t e = EndIndex(ch, m_xAxis->PixelToValue(V.right + 1) - shift);
  POINT E;
  const double ex = ch.GetX(e) + shift;
  ValueToPoint(ex, ch.GetValue(e), E, scale);
  if (!isGap(P, px, E, ex)) DrawSegment(dc, P, E, colour);
  if (IsStepLikeStyle(m_plotStyle)) {
    const double dx = ch.XMode == KVR_XMODE_EXPLICIT ? 0.0 : ch.GetSampleStep();
    POINT tail{LONG(std::clamp<int64_t>(int64_t(E.x) + DoubleToInt(dx * scale), -2147483647, 2147483646)),
               E.y};
    DrawSegment(dc, E, tail, colour);
  }
}

void CKVRPlot::DrawPlainPath(CKVRDrawContext* dc, uint32_t first, uint32_t end, double scale, double shift,
                             COLORREF colour) {
  if (first >= end) return;
  const CKVRPlotHost& host = Host();
  const bool xy = host.view->chartMode == KVR_CHART_XY && host.view->xChannel != nullptr;
  POINT previous = SamplePoint(first, scale, shift, xy);
  for (uint32_t i = first + 1; i < end; ++i) {
    const POINT p = SamplePoint(i, scale, shift, xy);
    if (p.x == previous.x && p.y == previous.y) continue;
    DrawSegment(dc, previous, p, colour);
    previous = p;
  }
}

void CKVRPlot::DrawSymbols(CKVRDrawContext* dc, uint32_t first, uint32_t end, double scale, double shift,
                           bool xy, COLORREF colour) {
  const CKVRIntRect V = m_visibleRect.Normalized();
  // A symbol drawn again on its own pixel changes nothing: each pixel gets
  // at most one, so a long channel costs symbols in proportion to the plot's
  // area rather than to its samples.
  const size_t width = size_t(V.Width());
  std::vector<bool> drawn(width * size_t(V.Height()), false);
  for (uint32_t i = first; i < end; ++i) {
    if (m_channel->IsGapAt(i)) continue;
    const POINT p = SamplePoint(i, scale, shift, xy);
    if ((p.x == m_lastPoint.x && p.y == m_lastPoint.y) || !Inside(V, p)) continue;
    const size_t at = size_t(p.y - V.top) * width + size_t(p.x - V.left);
    if (drawn[at]) continue;
    drawn[at] = true;
    DrawSymbol(dc, V, p, m_symbol, colour);
    m_lastPoint = p;
  }
}

bool CKVRPlot::GetColumnPoints(int c, double x1, double x2, POINT* points, double* xs, int& count) const {
  const CKVRChannel& ch = *m_channel;
  const bool logarithmic = IsLogScale(m_yAxis->m_type);
  uint32_t first = 0, last = 0;
  if (!ch.GetIndexRangeBetween(x1, x2, first, last)) {
    // Sparse samples on a log axis would draw straight lines that are
    // curves on that scale: an empty column still gets its interpolated
    // point.
    if (!logarithmic || x1 > ch.GetLastX()) return false;
    const double m = (x1 + x2) / 2;
    points[count] = {c, m_yAxis->ValueToPixel(m_yAxis->ToScale(OwnValueAt(m)))};
    xs[count] = m;
    ++count;
    return true;
  }
  const double* values = ch.ValueData();
  const uint8_t* flags = ch.FlagData();
  const double x = ch.GetX(first);
  double lo, hi, exit;
  if (!logarithmic) {
    lo = hi = ch.GetValue(first);
    for (uint32_t i = first + 1; i <= last; ++i) {
      if (flags != nullptr && flags[i] != 0) continue;
      const double v = values[i];
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
    exit = ch.GetValue(last);
    // The entry is the first sample's value, scaled like every other.
    points[count++] = {c, m_yAxis->ValueToPixel(ch.GetValue(first))};
  } else {
    const double entry = m_yAxis->ToScale(ch.GetValue(first));
    lo = hi = entry;
    for (uint32_t i = first + 1; i <= last; ++i) {
      if (flags != nullptr && flags[i] != 0) continue;
      const double v = m_yAxis->ToScale(values[i]);
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
    exit = m_yAxis->ToScale(ch.GetValue(last));
    points[count++] = {c, m_yAxis->ValueToPixel(entry)};
  }
  xs[count - 1] = x;
  for (const double v : {lo, hi, exit}) {
    const int y = m_yAxis->ValueToPixel(v);
    if (y == points[count - 1].y) continue;
    points[count] = {c, y};
    xs[count] = x;
    ++count;
  }
  return true;
}

void CKVRPlot::DrawSegment(CKVRDrawContext* dc, POINT p1, POINT p2, COLORREF colour) {
  const CKVRIntRect V = m_visibleRect.Normalized();
  const int s = m_plotStyle;
  const bool bars = IsBarStyle(s);
  if (!bars && ((p1.x < V.left && p2.x < V.left) || (p1.x >= V.right && p2.x >= V.right) ||
                (p1.y < V.top && p2.y < V.top) || (p1.y >= V.bottom && p2.y >= V.bottom)))
    return;
  if (IsSegmentlessStyle(s)) return;
  const POINT corner{p2.x, p1.y};
  if (bars) {
    DrawClippedSegment(dc, p1, corner, colour);
    if (p2.x < p1.x + 2) DrawClippedSegment(dc, corner, p2, colour);
  } else if (IsStepStyle(s)) {
    DrawClippedSegment(dc, p1, corner, colour);
    DrawClippedSegment(dc, corner, p2, colour);
  } else {
    DrawClippedSegment(dc, p1, p2, colour);
  }
}

void CKVRPlot::DrawClippedSegment(CKVRDrawContext* dc, POINT p1, POINT p2, COLORREF colour) {
  HDC hdc = dc->GetDC();
  const CKVRIntRect V = m_visibleRect.Normalized();
  const CKVRDoubleRect edges{double(V.left), double(V.top), double(V.right), double(V.bottom)};
  const CKVRDoubleRect segment{double(p1.x), double(p1.y), double(p2.x), double(p2.y)};
  const auto moveTo = [&](POINT p) {
    MoveToEx(hdc, p.x, p.y, nullptr);
    m_penAt = p;
  };
  const bool in1 = Inside(V, p1);
  const bool in2 = Inside(V, p2);
  POINT lineAt{};
  const bool continues = GetCurrentPositionEx(hdc, &lineAt) && lineAt.x == p1.x && lineAt.y == p1.y;
  if (in1 && (p1.x != m_penAt.x || p1.y != m_penAt.y)) moveTo(p1);
  if (in1) {
    if (in2 && p1.x == p2.x && p1.y == p2.y) {
      // A point on a patterned line is left to the pattern: setting it would
      // fill the pattern's gaps wherever samples crowd (steps of equal values).
      if (!continues || PenStyleOf(m_plotStyle) == PS_SOLID) SetPixel(hdc, p1.x, p1.y, colour);
      return;
    }
    if (!in2) {
      CKVRDoublePoint c;
      if (!edges.FirstEdgeIntersection(segment, &c)) return;
      p2 = {RoundToInt(c.x), RoundToInt(c.y)};
    }
    DrawPrimitive(dc, p1, p2, colour);
    return;
  }
  if (in2) {
    CKVRDoublePoint c;
    if (!edges.FirstEdgeIntersection(segment, &c)) return;
    const POINT start{RoundToInt(c.x), RoundToInt(c.y)};
    moveTo(start);
    DrawPrimitive(dc, start, p2, colour);
    return;
  }
  if (IsBarStyle(m_plotStyle)) {
    // Bars cut themselves to the plot area.
    DrawPrimitive(dc, p1, p2, colour);
    return;
  }
  CKVRDoublePoint a, b;
  if (!edges.ClipSegment(segment, &a, &b)) return;
  const POINT start{RoundToInt(a.x), RoundToInt(a.y)};
  moveTo(start);
  DrawPrimitive(dc, start, {RoundToInt(b.x), RoundToInt(b.y)}, colour);
}

void CKVRPlot::DrawPrimitive(CKVRDrawContext* dc, POINT p1, POINT p2, COLORREF colour) {
  HDC hdc = dc->GetDC();
  const int s = m_plotStyle;
  if (IsSegmentlessStyle(s)) return;
  if (s == KVR_PLOT_POINTS) {
    MoveToEx(hdc, p2.x, p2.y, nullptr);
    m_penAt = p2;
    return;
  }
  if (IsBarStyle(s)) {
    const CKVRIntRect V = m_visibleRect.Normalized();
    const int z = m_yAxis->ValueToPixel(0.0);
    const int c = std::min<int>(p2.x, V.right - 1);
    // Bars of 4 pixels or more keep two background pixels to the next bar,
    // which starts at c; narrower ones touch.
    const int r = int64_t(c) - p1.x < 4 ? c : c - 3;
    const CKVRIntRect bar{p1.x, std::min<int>(z, p1.y), r, std::max<int>(z, p1.y)};
    if (s == KVR_PLOT_BARS)
      FillBarColumn(dc, bar);
    else
      DrawBar3D(dc, bar, colour, z >= p1.y);
    return;
  }
  LineTo(hdc, p2.x, p2.y);
  // The end pixel completes a solid line; a patterned one leaves it to the
  // next segment, which goes on with the pattern from there.
  if (PenStyleOf(s) == PS_SOLID) SetPixel(hdc, p2.x, p2.y, colour);
}

void CKVRPlot::FillBarColumn(CKVRDrawContext* dc, const CKVRIntRect& rect) {
  const CKVRIntRect V = m_visibleRect.Normalized();
  const int x1 = std::max(rect.left, V.left), x2 = std::min(rect.right, V.right - 1);
  const int y1 = std::max(rect.top, V.top), y2 = std::min(rect.bottom, V.bottom - 1);
  if (x2 < x1 || y2 < y1) return;
  m_barTop = y1;
  PatBlt(dc->GetDC(), x1, y1, x2 - x1 + 1, y2 - y1 + 1, PATCOPY);
}

void CKVRPlot::DrawBar3D(CKVRDrawContext* dc, const CKVRIntRect& rect, COLORREF colour, bool up) {
  HDC hdc = dc->GetDC();
  const CKVRIntRect V = m_visibleRect.Normalized();
  const int x1 = std::max(rect.left, V.left), x2 = std::min(rect.right, V.right - 1);
  const int y1 = std::max(rect.top, V.top), y2 = std::min(rect.bottom, V.bottom - 1);
  if (x2 < x1 || y2 < y1) return;
  const int D = (x2 - x1) / 5;
  const int W = (x2 - x1) - D;
  PatBlt(hdc, x1, y1, W + 1, y2 - y1 + 1, PATCOPY);
  const int topY = std::max(y1 - D - 1, V.top);

  const COLORREF side = ScaledColour(colour, 0.6);
  HPEN sidePen = CreatePen(PS_SOLID, 1, side);
  HBRUSH sideBrush = CreateSolidBrush(side);
  HGDIOBJ oldPen = SelectObject(hdc, sidePen);
  HGDIOBJ oldBrush = SelectObject(hdc, sideBrush);
  const POINT sideFace[4] = {
      {x1 + W, y2}, {x1 + W, y1}, {x2 + 1, topY}, {x2 + 1, std::max(y2 - D - 1, V.top + y2 - y1)}};
  dc->DrawPolygon(sideFace, 4);

  const COLORREF top = ScaledColour(colour, up ? 0.8 : 0.4);
  HPEN topPen = CreatePen(PS_SOLID, 1, top);
  HBRUSH topBrush = CreateSolidBrush(top);
  SelectObject(hdc, topPen);
  SelectObject(hdc, topBrush);
  const POINT topFace[4] = {{x1, y1}, {x1 + W, y1}, {x2 + 1, topY}, {x1 + D + 1, topY}};
  dc->DrawPolygon(topFace, 4);

  SelectObject(hdc, oldPen);
  SelectObject(hdc, oldBrush);
  DeleteObject(sidePen);
  DeleteObject(sideBrush);
  DeleteObject(topPen);
  DeleteObject(topBrush);
  m_barTop = topY;
}

void CKVRPlot::DrawBarValueLabel(CKVRDrawContext* dc, double value, COLORREF colour) {
  HDC hdc = dc->GetDC();
  const CKVRIntRect V = m_visibleRect.Normalized();
  CKVRString text, unit;
  FormatValue(value, text, unit);
  dc->SelectFont(PlotSettings(Host()).LegendFontDesc, true);
  const SIZE size = dc->GetTextExtent(text);
  int y = m_barTop - size.cy - 4;
  if (y < V.top) y = m_barTop + 4;
  const COLORREF oldColour = SetTextColor(hdc, colour);
  const int oldMode = SetBkMode(hdc, TRANSPARENT);
  dc->TextOut(V.left + (V.Width() - size.cx) / 2, y, text);
  SetBkMode(hdc, oldMode);
  SetTextColor(hdc, oldColour);
  dc->RestoreFont();
}

void CKVRPlot::DrawBands(CKVRDrawContext* dc, uint32_t first, uint32_t end, double scale, double shift,
                         bool xy) {
  m_textBoxes.clear();
  const CKVRChannel& ch = *m_channel;
  // The change counter of AssignChangeIndex, advanced along the samples
  // instead of made as a copy of the whole channel: 0 at the first sample,
  // then the count of changes so far; 0 at a gap.
  const double* values = ch.ValueData();
  double changed = ch.Length > 0 ? values[0] : 0.0;
  double count = 1.0;
  double counted = 0.0;  // the counter at the last sample visited
  uint32_t next = 1;     // the next sample the counter has not seen
  const auto counterAt = [&](uint32_t i) {
    if (i >= ch.Length) i = ch.Length - 1;
    if (i == 0) {
      counted = 0.0;
      return 0.0;
    }
    for (; next <= i; ++next) {
      if (ch.IsGapAt(next)) {
        counted = 0.0;
        continue;
      }
      if (values[next] == changed) {
        counted = count;
      } else {
        changed = values[next];
        counted = count;
        count += 1.0;
      }
    }
    return ch.IsGapAt(i) ? 0.0 : counted;
  };
  double previous = 0.0;
  bool open = false;
  int runStart = 0;
  for (uint32_t i = first; i <= end; ++i) {
    const bool atEnd = i >= ch.Length || i == end;
    const double v = atEnd || ch.IsGapAt(i) ? 0.0 : ch.GetValue(i);
    int p;
    if (i < ch.Length) {
      p = SamplePoint(i, scale, shift, xy).x;
    } else {
      // One sampling step after the last sample of an equidistant channel;
      // explicit x values end at their last sample.
      const double x = ch.XMode == KVR_XMODE_EXPLICIT ? ch.GetX(i) : ch.XOffset + ch.Interval * double(i);
      POINT q;
      ValueToPoint(xy ? XChannelValueAt(x) : x + shift, 0.0, q, scale);
      p = q.x;
    }
    // The end of the range closes the last run as a change of value would,
    // so that it takes the next counter and alternates with the run before.
    int n;
    if (atEnd && i > first) {
      counterAt(i - 1);
      n = DoubleToInt(count);  // what a change of value at i would be given
    } else {
      n = DoubleToInt(counterAt(i));
    }
    if (v != previous) {
      if (open) DrawEventBand(dc, runStart, p, n);
      open = v > 0.0;
      runStart = p;
    }
    previous = v;
    if (i == 0xFFFFFFFFu) break;
  }
}

void CKVRPlot::DrawEventBand(CKVRDrawContext* dc, int x1, int x2, int changeIndex) {
  if (!(m_xAxis->m_step > 0.0)) return;
  const CKVRIntRect V = m_visibleRect.Normalized();
  const CKVRIntRect F = m_fullRect.Normalized();
  x1 = std::max(x1, V.left);
  x2 = std::min(x2, V.right - 1);
  const int h = m_barHeight;
  int top, bottom;
  if (m_plotStyle == KVR_PLOT_BANDS_BOTTOM) {
    top = F.bottom - h;
    bottom = F.bottom;
  } else if (m_plotStyle == KVR_PLOT_BANDS_MIDDLE) {
    top = F.top + (F.Height() - h) / 2;
    bottom = F.top + (F.Height() + h) / 2;
  } else {
    top = F.top;
    bottom = F.top + h;
  }
  top = std::clamp(top, V.top, V.bottom);
  bottom = std::clamp(bottom, V.top, V.bottom);
  // A band of no width shows nothing and can be hit nowhere.
  if (x2 <= x1 || bottom <= top) return;
  m_textBoxes.push_back({x1, top, x2, bottom});
  const bool even = changeIndex % 2 == 0;
  const int own = even ? m_color2 : m_color;
  const COLORREF fill = own != -1 ? COLORREF(own) : even ? RGB(0, 128, 0) : RGB(0, 255, 0);
  HDC hdc = dc->GetDC();
  HBRUSH brush = CreateSolidBrush(fill);
  HGDIOBJ old = SelectObject(hdc, brush);
  PatBlt(hdc, x1, top, x2 - x1, bottom - top, PATCOPY);
  SelectObject(hdc, old);
  DeleteObject(brush);
}

void CKVRPlot::DrawGrid(CKVRDrawContext* dc) {
  if (dc == nullptr || m_xAxis == nullptr || !(m_xAxis->m_step > 0.0)) return;
  HDC hdc = dc->GetDC();
  const CKVRIntRect V = m_visibleRect.Normalized();
  HPEN pen = CreatePen(PS_SOLID, 1, COLORREF(PlotSettings(Host()).GridColor));
  HGDIOBJ old = SelectObject(hdc, pen);
  for (const int x : m_xAxis->m_tickPixels)
    if (x >= V.left && x <= V.right) dc->DrawLine(x, V.top, x, V.bottom);
  if (m_yAxis != nullptr && m_yAxis->m_step > 0.0) {
    // The ticks of the axis itself: the same end tolerance and the same
    // bound on their number.
    const double step = m_yAxis->m_step;
    const double end = m_yAxis->m_displayEnd + step * 1e-6;
    for (int i = 0; i <= 100; ++i) {
      const double t = m_yAxis->m_firstTick + i * step;
      if (!(t <= end)) break;
      const int y = m_yAxis->ValueToPixel(t);
      if (y >= V.top && y <= V.bottom) dc->DrawLine(V.left, y, V.right, y);
    }
  }
  SelectObject(hdc, old);
  DeleteObject(pen);
}
