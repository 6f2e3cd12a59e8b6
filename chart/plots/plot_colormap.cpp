// The two forms of a curve that are not lines: a matrix channel as a colour
// image of its cells, and a gauge with a needle in chart mode 4.
#include <algorithm>
#include <cmath>
#include <vector>

#include "chart/chart_codes.h"
#include "chart/drawing/chart_helpers.h"
#include "chart/drawing/draw_context.h"
#include "chart/plots/plot.h"
#include "chart/plots/plot_host.h"
#include "chart/axes/x_axis.h"
#include "chart/axes/y_axis.h"
#include "foundation/numeric.h"
#include "model/channel.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Colour index n (0 the largest value, 1023 the smallest) on the ramp red,
// yellow, green, cyan, blue, as a 32-bit pixel 0x00RRGGBB.
uint32_t RampPixel(int n) {
  // Neighbouring branches meet in the same colour, so the ramp has no jump: n = 255 and 256 both
  // give 255, 255, 0, and n = 767 and 768 both give 0, 255, 255. The branches rely on n being
  // within 0..1023; at 1024 the last one would make green negative, and the cast would spill into
  // the other bytes.
  int r, g, b;
  if (n <= 255) {
    r = 255, g = n, b = 0;
  } else if (n <= 511) {
    r = 511 - n, g = 255, b = 0;
  } else if (n <= 767) {
    r = 0, g = 255, b = n - 512;
  } else {
    r = 0, g = 1023 - n, b = 255;
  }
  return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// A packed colour (red in the low byte) as a pixel.
uint32_t PackedPixel(double v) {
  const uint32_t c = uint32_t(DoubleToInt64(v));
  // Red and blue trade places while green stays, and the top byte is dropped: 0x00C8140A becomes
  // 0x000A14C8.
  return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// The cells a pixel covers along one axis and the middle of its span.
struct Span {
  // Without data the pixel is left untouched. With data but no cells it falls between cell
  // positions and is evaluated at middle; first and last are read only when cells is true.
  bool data = false;
  bool cells = false;
  uint32_t first = 0, last = 0;
  double middle = 0;
};

}  // namespace

void CKVRPlot::DrawColorMap(CKVRDrawContext* dc) {
  if (dc == nullptr || dc->GetDC() == nullptr || m_channel == nullptr || m_xAxis == nullptr ||
      m_yAxis == nullptr)
    return;
  const CKVRIntRect F = m_fullRect.Normalized();
  const int W = F.right - F.left, H = F.bottom - F.top;
  const CKVRChannel& ch = *m_channel;
  const uint32_t columns = ch.GetMatrixColumns(), rows = ch.GetMatrixRows();
  // At least two pixels each way keep W - 1 and H - 1 above zero, so the scales can be divided by.
  // A column count of zero would wrap in columns - 1 below.
  if (W < 2 || H < 2 || ch.Length == 0 || columns == 0 || rows == 0) return;
  CKVRIntRect out;
  // Scales and spans follow the full rectangle, so clipping does not shift the picture; only this
  // intersection is copied back at the end.
  if (!out.Intersect(F, m_visibleRect)) return;

  const double xspan = m_xAxis->m_displayEnd - m_xAxis->m_min;
  const double yspan = m_yAxis->m_displayEnd - m_yAxis->m_min;
  // Pixels per axis unit, with pixel 0 centred on m_min and pixel W - 1 on m_displayEnd. A width
  // of 401 over a span of 4 gives 100, so pixel 100 covers 0.995 to 1.005. A vanishing span gets a
  // huge scale instead of a division by zero.
  const double sx = std::fabs(xspan) < 1e-100 ? 1e30 : (W - 1) / xspan;
  const double sy = std::fabs(yspan) < 1e-100 ? 1e30 : (H - 1) / yspan;
  const double shift = TimeShift();
  const bool packed = ch.MatrixRgb;
  // Packed cells hold colours, not magnitudes, so they need no range.
  const double vmin = packed ? 0.0 : ch.GetMatrixBlockMin(-1, -1, -1, -1);
  const double vmax = packed ? 0.0 : ch.GetMatrixBlockMax(-1, -1, -1, -1);
  const double firstX = ch.XOffset, lastX = ch.XOffset + ch.Interval * double(columns - 1);
  // Origin and end are sorted, as are the X limits below, because a negative step or interval
  // would turn the overlap tests around.
  const double y0m = std::min(ch.GetMatrixYOrigin(), ch.GetMatrixYEnd());
  const double y1m = std::max(ch.GetMatrixYOrigin(), ch.GetMatrixYEnd());
  const double lo = std::min(firstX, lastX), hi = std::max(firstX, lastX);

  // Columns and rows are resolved once each, not per pixel.
  std::vector<Span> cols(static_cast<size_t>(W)), rowSpans(static_cast<size_t>(H));
  for (int i = 0; i < W; ++i) {
    // The time shift is added to samples when they are drawn, so it is taken off here to get from
    // axis values back to channel values.
    const double x0 = m_xAxis->m_min + (i - 0.5) / sx - shift, x1 = x0 + 1 / sx;
    Span& s = cols[size_t(i)];
    s.middle = (x0 + x1) / 2;
    s.data = !(x1 < lo || x0 > hi);
    if (s.data) s.cells = ch.GetMatrixColumnRange(x0, x1, s.first, s.last);
  }
  const bool reversed = m_yAxis->m_reversed != 0;
  for (int k = 0; k < H; ++k) {
    const int y = F.top + k;
    double y0;
    if (!reversed) {
      // Screen rows count downwards, values upwards: j is 0 at row F.bottom - 2, which is centred
      // on m_min, and grows by one for each row above.
      const int j = F.bottom - y - 2;
      y0 = m_yAxis->m_min + (j - 0.5) / sy;
    } else {
      const int j = y - F.bottom + 2;
      // On a reversed axis the same row is centred on m_displayEnd, and j turns negative above it,
      // so values fall towards the top.
      y0 = m_yAxis->m_displayEnd + (j - 0.5) / sy;
    }
    const double y1 = y0 + 1 / sy;
    Span& s = rowSpans[size_t(k)];
    s.middle = (y0 + y1) / 2;
    // Stricter than the column test: the middle of the row must lie within the matrix too, not
    // just some part of its span.
    s.data = !(y1 < y0m || y0 > y1m) && s.middle >= y0m && s.middle <= y1m;
    if (s.data) s.cells = ch.GetMatrixRowRange(y0, y1, s.first, s.last);
  }

  // Pixels without data keep what lies beneath them, so the image starts as
  // a copy of the destination and goes back in one block.
  HDC hdc = dc->GetDC();
  HDC mem = CreateCompatibleDC(hdc);
  // Made from the destination context, since a new memory context holds a monochrome bitmap and
  // would yield one without colours.
  HBITMAP bitmap = CreateCompatibleBitmap(hdc, W, H);
  if (mem == nullptr || bitmap == nullptr) {
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (mem != nullptr) DeleteDC(mem);
    return;
  }
  HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
  BitBlt(mem, 0, 0, W, H, hdc, F.left, F.top, SRCCOPY);
  // One 32-bit word per pixel, row k starting at k * W; this layout depends on a destination of 32
  // bits per pixel.
  std::vector<uint32_t> bits(size_t(W) * size_t(H));
  GetBitmapBits(bitmap, LONG(bits.size() * 4), bits.data());

  // Written as a negation so that a range that is not a number counts as flat as well. A flat
  // matrix takes index 0 and comes out blue.
  const bool flat = !(vmax > vmin);
  const double factor = flat ? 0.0 : 1023.0 / (vmax - vmin);
  // No index is negative, so the first pixel computes its colour; after that, runs of equal index
  // reuse it, even across rows.
  int previousN = -1;
  uint32_t previousPixel = 0;
  for (int k = 0; k < H; ++k) {
    const Span& r = rowSpans[size_t(k)];
    if (!r.data) continue;
    uint32_t* line = bits.data() + size_t(k) * size_t(W);
    for (int i = 0; i < W; ++i) {
      const Span& c = cols[size_t(i)];
      if (!c.data) continue;
      double v;
      // Where a pixel covers several cells the largest one wins, so a single high cell stays
      // visible when the matrix is shrunk. An axis without a cell under the pixel is evaluated at
      // the middle of its span instead.
      if (c.cells && r.cells)
        v = ch.GetMatrixBlockMax(int32_t(c.first), int32_t(c.last), int32_t(r.first), int32_t(r.last));
      else if (c.cells)
        v = ch.GetMatrixMaxAlongX(c.first, c.last, r.middle);
      else if (r.cells)
        v = ch.GetMatrixMaxAlongY(c.middle, r.first, r.last);
      else
        v = ch.GetMatrixValueAt(c.middle, r.middle);
      if (packed) {
        line[i] = PackedPixel(v);
        continue;
      }
      // With a range of 0 to 1023 the factor is 1, so 255 gives kIndex 255, n = 768 and cyan. The
      // clamp keeps n within what RampPixel accepts.
      const int kIndex = flat ? 0 : std::clamp(DoubleToInt((v - vmin) * factor), 0, 1023);
      const int n = 1023 - kIndex;
      if (n != previousN) {
        previousN = n;
        previousPixel = RampPixel(n);
      }
      line[i] = previousPixel;
    }
  }
  SetBitmapBits(bitmap, DWORD(bits.size() * 4), bits.data());
  BitBlt(hdc, out.left, out.top, out.right - out.left, out.bottom - out.top, mem, out.left - F.left,
         out.top - F.top, SRCCOPY);
  // GDI does not delete a bitmap that is still selected, so the old one goes back first.
  SelectObject(mem, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(mem);
}

void CKVRPlot::DrawGauge(CKVRDrawContext* dc) {
  if (dc == nullptr || dc->GetDC() == nullptr || m_channel == nullptr || m_xAxis == nullptr ||
      m_yAxis == nullptr)
    return;
  const CKVRIntRect F = m_fullRect.Normalized();
  CKVRCurveSettings& settings = PlotSettings(Host());
  const COLORREF needle = COLORREF(GetColor());
  const COLORREF scale = COLORREF(m_yAxis->m_color == -1 ? settings.YTextColor : m_yAxis->m_color);

  const double angle = m_yAxis->m_meterAngle;
  const double a = angle / 2, ar = a * kPi / 180;
  // Width and height of the sector as fractions of the full circle's diameter. At 180 degrees they
  // are 1 and 0.5; at 270 they are 1 and about 0.854, as the ends reach below the centre.
  const double fw = ar > kPi / 2 ? 1.0 : std::sin(ar);
  const double fh = ar > kPi / 2 ? 0.5 + 0.5 * std::sin(ar - kPi / 2) : 0.5;
  // The 20 leaves 10 pixels on each side. A height of 201 at 180 degrees gives 181 / 0.5 / 2 =
  // 181.
  int r = DoubleToInt((F.Height() - 20) / fh) / 2;
  // A meter without an angle has no width to divide by.
  if (fw > 0) r = std::min(r, DoubleToInt((F.Width() - 20) / fw) / 2);
  const int cx = (F.left + F.right) / 2, cy = F.top + r + 10;
  // Centre and radius are stored before the early return, so they are updated even when nothing is
  // drawn.
  m_gaugeCentre = {cx, cy};
  m_gaugeRadius = r;
  const int u = r - 5;
  // Too small a plot or no angle: nothing to draw.
  if (u <= 0 || !(angle > 0)) return;

  // Angles run in degrees with 270 pointing straight up, so the ring spreads evenly by a to both
  // sides.
  dc->DrawAARingSegment(cx - r, F.top + 10, cx + r, F.top + 2 * r + 10, 270 - a, 270 + a, scale, 5);

  HDC hdc = dc->GetDC();
  dc->SelectFont(settings.AxesFontDesc, true);
  const COLORREF oldText = SetTextColor(hdc, scale);
  const int oldMode = SetBkMode(hdc, TRANSPARENT);
  const auto rd = [](double v) { return DoubleToInt(RoundToDecimal(v, 0)); };
  const auto centred = [&](int x, int y, const CKVRString& text) {
    const SIZE size = dc->GetTextExtent(text);
    dc->TextOut(x - size.cx / 2, y - size.cy / 2, text);
  };

  // The scale is laid out along the arc length by an X axis of its own.
  CKVRXAxis axis(m_owner);
  axis.SetType(KVR_XTYPE_GAUGE);
  // For u = 176 and 180 degrees the axis is about 553 pixels long, so ticks are spaced by the room
  // there is along the arc.
  const int k0 = 0, k1 = DoubleToInt(2 * ar * u);
  axis.SetRect({k0, 0, k1, 30});
  const double ymin = m_yAxis->GetMin(), ymax = m_yAxis->GetMax();
  axis.SetRange(ymin, ymax, m_yAxis->m_axisAuto ? KVR_XWINDOW_FIXED : KVR_XWINDOW_NONEMPTY, false);
  axis.m_displayEnd = axis.m_max;
  axis.SetTicks(m_yAxis->GetStep(), false, m_yAxis->m_tickAuto != 0);
  // Maps an axis pixel to radians with -pi/2 pointing up: at 180 degrees k0 gives -pi, the left
  // end, and k1 gives 0, the right end. An axis of no length points up instead of dividing by
  // zero.
  const auto angleAt = [&](int t) {
    return k1 == k0 ? -kPi / 2 : double(t - k0) * 2 * ar / double(k1 - k0) - ar - kPi / 2;
  };
  const std::vector<int32_t>& ticks = axis.GetTickPixels();
  for (size_t i = 0; i < ticks.size(); ++i) {
    const double th = angleAt(ticks[i]), c = std::cos(th), s = std::sin(th);
    dc->DrawThickAALine(cx + rd(u * c), cy + rd(u * s), cx + rd((u - 10) * c), cy + rd((u - 10) * s), scale,
                        1);
    centred(cx + rd((u - 20) * c), cy + rd((u - 20) * s), axis.GetLabelText(int(i)));
  }
  if (m_yAxis->GetUnit().GetLength() > 0) centred(cx, cy - (u - 40), m_yAxis->GetUnit());

  // The limits are sorted because std::clamp needs the lower one first. A value beyond the scale
  // rests at its end.
  const double v = std::clamp(m_channel->GetLastValue(), std::min(ymin, ymax), std::max(ymin, ymax));
  const double th = angleAt(axis.ValueToPixel(v)), c = std::cos(th), s = std::sin(th);
  // The tail reaches a tenth of u past the centre, away from the tip. In a flat plot it can leave
  // the area: with cy = 201 and u = 176 an upright needle ends at 219, below a bottom of 211.
  POINT tail{cx - rd(0.1 * u * c), cy - rd(0.1 * u * s)};
  const POINT tip{cx + rd(0.9 * u * c), cy + rd(0.9 * u * s)};
  if (!F.ContainsPoint(tail)) {
    // Moved along the needle to where it enters the plot area.
    double best = 1.0;
    const double dx = tip.x - tail.x, dy = tip.y - tail.y;
    // Keeps the smallest t whose point lies on the border; the tolerance accepts points that
    // rounding puts just outside. In the case above t = 8 / 176 brings the tail to 211.
    const auto edge = [&](double t) {
      if (t < 0 || t > best) return;
      const double x = tail.x + t * dx, y = tail.y + t * dy;
      if (x >= F.left - 1e-9 && x <= F.right + 1e-9 && y >= F.top - 1e-9 && y <= F.bottom + 1e-9) best = t;
    };
    if (dx != 0) {
      edge((F.left - tail.x) / dx);
      edge((F.right - tail.x) / dx);
    }
    if (dy != 0) {
      edge((F.top - tail.y) / dy);
      edge((F.bottom - tail.y) / dy);
    }
    tail = {DoubleToInt(tail.x + best * dx), DoubleToInt(tail.y + best * dy)};
  }
  if (m_plotStyle == KVR_PLOT_NO_LINE) {
    dc->DrawThickAALine(tail.x, tail.y, tip.x, tip.y, needle, 1);
  } else {
    const int w = u / 15;
    // The offset from centre to tip, turned by a right angle and scaled by w / u. The other base
    // corner mirrors it through the centre, so this form does not use the tail.
    const POINT side{DoubleToInt(cx - double(tip.y - cy) * w / u),
                     DoubleToInt(cy + double(tip.x - cx) * w / u)};
    const POINT corners[3] = {side, {2 * cx - side.x, 2 * cy - side.y}, tip};
    dc->DrawAAPolygon(corners, 3, needle, 1, true);
    // The hub is filled in the scale colour, whatever brush was selected.
    HBRUSH hub = CreateSolidBrush(scale);
    HGDIOBJ oldBrush = SelectObject(hdc, hub);
    dc->DrawAAEllipseOutlined(cx - w, cy - w, cx + w, cy + w, scale);
    // The brush must be deselected before it can be deleted.
    SelectObject(hdc, oldBrush);
    DeleteObject(hub);
  }
  SetBkMode(hdc, oldMode);
  SetTextColor(hdc, oldText);
  dc->RestoreFont();
}
