/*
 * Draws lines, bands, arcs and ellipses into a GDI device context, with smooth edges made by
 * sharing a colour between two neighbouring pixels. DrawAALine is the base: polylines and polygons
 * reach it through DrawThickLine, which in turn outlines its own band through DrawAAPolygon at
 * width 1, where the recursion ends. BlendPixel reads the pixel it changes, so the background has
 * to be there first, and drawing a smooth edge twice deepens it. The arcs share ArcPieces, in
 * double for the smooth form and in float for the solid one.
 */
#include "chart/drawing/draw_context.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "foundation/numeric.h"

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

int Sign(int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// The channel mix of the blend, kept in 0..255: weights outside 0..1 come
// from coordinates left of or above 0, where truncation runs the other way.
int MixChannel(int old, int colour, double w) {
  const int v = DoubleToInt((1.0 - w) * old) + DoubleToInt(w * colour);
  return std::clamp(v, 0, 255);
}

// The range of coordinates worth walking along one axis of a line: the clip
// box of a context that draws into a bitmap, with a margin. Recordings keep
// every pixel, so they are not limited.
bool PixelRange(HDC dc, bool alongX, int64_t* lo, int64_t* hi) {
  if (GetObjectType(reinterpret_cast<HGDIOBJ>(dc)) == OBJ_ENHMETADC || GetGraphicsMode(dc) != GM_COMPATIBLE)
    return false;
  RECT box;
  if (GetClipBox(dc, &box) == RGN_ERROR) return false;
  *lo = int64_t(alongX ? box.left : box.top) - 2;
  *hi = int64_t(alongX ? box.right : box.bottom) + 2;
  return true;
}

// The minor coordinate after steps steps of the running sum start + g + g ...
// A line that starts far outside the bitmap jumps there in one product.
double RunningStart(int start, double g, int64_t steps) {
  if (steps > (int64_t(1) << 20)) return start + g * double(steps);
  double v = start;
  for (int64_t i = 0; i < steps; ++i) v += g;
  return v;
}

}  // namespace

int CKVRDrawContext::DeleteMemDC() {
  if (m_dc == nullptr) return 1;
  ::DeleteDC(m_dc);
  m_dc = nullptr;
  return 0;
}

// With save, the font selected before is kept for RestoreFont. There is room for one, so a second
// saving call before the restore replaces it.
HFONT CKVRDrawContext::SelectFont(CKVRFontDesc& font, bool save) {
  m_fontDesc.Assign(font);
  HFONT previous = ::SelectObject(m_dc, font.GetFont());
  if (save) m_previousFont = previous;
  return previous;
}

void CKVRDrawContext::RestoreFont() {
  if (m_previousFont == nullptr) return;
  HFONT current = ::SelectObject(m_dc, m_previousFont);
  m_previousFont = current;
}

HGDIOBJ CKVRDrawContext::SelectObject(HGDIOBJ object) {
  // In this mode nothing is selected into the context: a bitmap merely gives the pixel buffer its
  // size, other objects are ignored, and the null result means there is no old object to put back.
  if (m_pixelBufferMode) {
    BITMAP bm;
    if (GetObjectType(object) == OBJ_BITMAP && ::GetObject(object, sizeof bm, &bm) == int(sizeof bm))
      m_pixelBuffer.Allocate(bm.bmWidth, bm.bmHeight);
    return nullptr;
  }
  return ::SelectObject(m_dc, object);
}

void CKVRDrawContext::DrawLine(int x1, int y1, int x2, int y2) {
  ::MoveToEx(m_dc, x1, y1, nullptr);
  ::LineTo(m_dc, x2, y2);
}

BOOL CKVRDrawContext::TextOut(int x, int y, const CKVRString& text) {
  return ::TextOut(m_dc, x, y, text.CStr(), text.GetLength());
}

void CKVRDrawContext::DrawPolygon(const POINT* points, int count) { ::Polygon(m_dc, points, count); }

void CKVRDrawContext::FillRect(const CKVRIntRect& rect, DWORD rop) {
  const CKVRIntRect r = rect.Normalized();
  ::PatBlt(m_dc, r.left, r.top, r.Width(), r.Height(), rop);
}

SIZE CKVRDrawContext::GetTextExtent(const CKVRString& text) const {
  SIZE size;
  ::GetTextExtentPoint32(m_dc, text.CStr(), text.GetLength(), &size);
  return size;
}

// Goes to ExtTextOut and not to the GDI function of the same name, so options takes the ETO flags.
BOOL CKVRDrawContext::DrawText(int x, int y, UINT options, const CKVRIntRect& rect, const CKVRString& text,
                               const int* dx) {
  const CKVRIntRect n = rect.Normalized();
  const RECT r{n.left, n.top, n.right, n.bottom};
  return ::ExtTextOut(m_dc, x, y, options, &r, text.CStr(), UINT(text.GetLength()), dx);
}

// Counts the edges crossed to the right of the point; an odd count means inside. corners[4] must
// repeat corners[0], because each edge runs from corner i to i + 1.
bool CKVRDrawContext::IsPointInQuad(int x, int y, const POINT corners[5]) {
  bool inside = false;
  for (int i = 0; i < 4; ++i) {
    const POINT& a = corners[i];
    const POINT& b = corners[i + 1];
    // Each edge counts for the rows from its lower end up to, but not
    // including, its upper end.
    if ((a.y > y) == (b.y > y)) continue;
    const double cross = a.x + (double(y) - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y);
    if (x < cross) inside = !inside;
  }
  return inside;
}

void CKVRDrawContext::SetPixel(int x, int y, COLORREF colour) { ::SetPixel(m_dc, x, y, colour & 0xFFFFFF); }

void CKVRDrawContext::BlendPixel(HDC dc, int x, int y, COLORREF colour, double w) {
  COLORREF old = ::GetPixel(dc, x, y);
  // GetPixel gives this value where it cannot read, outside the clip region for example, and white
  // is then taken as the background.
  if (old == CLR_INVALID) old = 0xFFFFFF;
  const int r = MixChannel(GetRValue(old), GetRValue(colour), w);
  const int g = MixChannel(GetGValue(old), GetGValue(colour), w);
  const int b = MixChannel(GetBValue(old), GetBValue(colour), w);
  ::SetPixel(dc, x, y, RGB(r, g, b));
}

void CKVRDrawContext::DrawAALine(int x1, int y1, int x2, int y2, COLORREF colour) {
  SetPixel(x1, y1, colour);
  SetPixel(x2, y2, colour);
  const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
  if (dx == 0 && dy == 0) return;
  // The walk follows the longer axis, so g stays between -1 and 1 and each step needs one pair of
  // pixels. From (0, 0) to (4, 2) g is 0.5, and at x = 1 the line passes at 0.5, which gives rows
  // 0 and 1 half the colour each.
  if (std::llabs(dy) < std::llabs(dx)) {
    if (x1 > x2) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    const double g = double(int64_t(y2) - y1) / double(int64_t(x2) - x1);
    int64_t from = int64_t(x1) + 1, to = x2;  // to is excluded
    int64_t lo, hi;
    if (PixelRange(m_dc, true, &lo, &hi)) {
      from = std::max(from, lo);
      to = std::min(to, hi);
    }
    double y = RunningStart(y1, g, from - x1);
    for (int64_t x = from; x < to; ++x, y += g) {
      const int yi = DoubleToInt(y);
      const double f = y - yi;
      BlendPixel(m_dc, int(x), yi, colour, 1.0 - f);
      BlendPixel(m_dc, int(x), yi + 1, colour, f);
    }
  } else {
    if (y1 > y2) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    const double g = double(int64_t(x2) - x1) / double(int64_t(y2) - y1);
    int64_t from = int64_t(y1) + 1, to = y2;
    int64_t lo, hi;
    if (PixelRange(m_dc, false, &lo, &hi)) {
      from = std::max(from, lo);
      to = std::min(to, hi);
    }
    double x = RunningStart(x1, g, from - y1);
    for (int64_t y = from; y < to; ++y, x += g) {
      const int xi = DoubleToInt(x);
      const double f = x - xi;
      BlendPixel(m_dc, xi, int(y), colour, 1.0 - f);
      BlendPixel(m_dc, xi + 1, int(y), colour, f);
    }
  }
}

void CKVRDrawContext::DrawAAPolyline(const POINT* points, int count, COLORREF colour, int width) {
  if (points == nullptr) return;
  for (int i = 0; i + 1 < count; ++i)
    DrawThickLine(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, colour, width);
}

void CKVRDrawContext::DrawAAPolygon(const POINT* points, int count, COLORREF colour, int width, bool fill) {
  if (points == nullptr || count < 1) return;
  if (fill) {
    HRGN region = ::CreatePolygonRgn(points, count, ALTERNATE);
    HBRUSH brush = ::CreateSolidBrush(colour & 0xFFFFFF);
    ::FillRgn(m_dc, region, brush);
    ::DeleteObject(brush);
    ::DeleteObject(region);
  }
  DrawAAPolyline(points, count, colour, width);
  DrawThickLine(points[0].x, points[0].y, points[count - 1].x, points[count - 1].y, colour, width);
}

void CKVRDrawContext::DrawThickLine(int x1, int y1, int x2, int y2, COLORREF colour, int width) {
  const double ex = double(x1) - x2, ey = double(y1) - y2;
  const double len = std::sqrt(ex * ex + ey * ey);
  if (len == 0.0 || width < 1) return;
  if (width == 1) {
    DrawAALine(x1, y1, x2, y2, colour);
    return;
  }
  // The offsets are the whole width on each side of the line.
  const double ox = width * ey / len, oy = width * ex / len;
  const int ix = DoubleToInt(ox), iy = DoubleToInt(oy);
  const POINT outline[4] = {{x1 - ix, y1 + iy}, {x1 + ix, y1 - iy}, {x2 + ix, y2 - iy}, {x2 - ix, y2 + iy}};
  auto round = [](double v) { return RoundToInt(RoundToDecimal(v, 0)); };
  const POINT inner[5] = {{round(x1 - ox), round(y1 + oy)},
                          {round(x1 + ox), round(y1 - oy)},
                          {round(x2 + ox), round(y2 - oy)},
                          {round(x2 - ox), round(y2 + oy)},
                          {round(x1 - ox), round(y1 + oy)}};
  DrawAAPolygon(outline, 4, colour, 1, false);
  // Only the part of the band inside the box spanned by the endpoints is
  // filled, so a horizontal or vertical band stays an outline.
  for (int i = std::min(x1, x2); i < std::max(x1, x2); ++i)
    for (int j = std::min(y1, y2); j < std::max(y1, y2); ++j)
      if (IsPointInQuad(i, j, inner)) SetPixel(i, j, colour);
}

void CKVRDrawContext::DrawThickAALine(int x1, int y1, int x2, int y2, COLORREF colour, int width) {
  if (width == 1) {
    DrawAALine(x1, y1, x2, y2, colour);
    return;
  }
  // Set before the length test, so a line of one point still leaves its pixel.
  SetPixel(x1, y1, colour);
  const int g = (width + 1) / 2;
  const double len = std::hypot(double(x2) - x1, double(y2) - y1);
  // A line of one point has no direction to build a band on.
  if (len == 0.0) return;
  double c[4][2];
  if (std::llabs(int64_t(y2) - y1) < std::llabs(int64_t(x2) - x1)) {
    if (x1 > x2) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    const double dx = double(x2) - x1, dy = double(y2) - y1;
    const double s = dy / dx;
    // A slope of 0 would turn e / s below into 0 / 0, so level lines get their corners directly.
    if (s == 0.0) {
      const double p[4][2] = {{double(x1), double(y1 - g)},
                              {double(x1), double(y1 + g)},
                              {double(x2), double(y2 + g)},
                              {double(x2), double(y2 - g)}};
      std::copy(&p[0][0], &p[0][0] + 8, &c[0][0]);
    } else {
      // The offset (e, e / s) is half the width long and square to the line. From (0, 0) to (40,
      // 30) with width 10 the length is 50, e is 3, s is 0.75 and e / s is 4, an offset of length
      // 5.
      const double e = dy * width / (2 * len);
      const double p[4][2] = {
          {x1 - e, y1 + e / s}, {x1 + e, y1 - e / s}, {x2 + e, y2 - e / s}, {x2 - e, y2 + e / s}};
      std::copy(&p[0][0], &p[0][0] + 8, &c[0][0]);
    }
  } else {
    if (y1 > y2) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    const double dx = double(x2) - x1, dy = double(y2) - y1;
    const double s = dx / dy;
    if (s == 0.0) {
      const double p[4][2] = {{double(x1 - g), double(y1)},
                              {double(x1 + g), double(y1)},
                              {double(x2 + g), double(y2)},
                              {double(x2 - g), double(y2)}};
      std::copy(&p[0][0], &p[0][0] + 8, &c[0][0]);
    } else {
      const double e = dx * width / (2 * len);
      const double p[4][2] = {
          {x1 + e / s, y1 - e}, {x1 - e / s, y1 + e}, {x2 - e / s, y2 + e}, {x2 + e / s, y2 - e}};
      std::copy(&p[0][0], &p[0][0] + 8, &c[0][0]);
    }
  }
  POINT q[4];
  for (int i = 0; i < 4; ++i) q[i] = POINT{DoubleToInt(c[i][0]), DoubleToInt(c[i][1])};
  for (int i = 0; i < 4; ++i) DrawAALine(q[i].x, q[i].y, q[(i + 1) % 4].x, q[(i + 1) % 4].y, colour);
  HRGN region = ::CreatePolygonRgn(q, 4, ALTERNATE);
  HBRUSH brush = ::CreateSolidBrush(colour & 0xFFFFFF);
  ::FillRgn(m_dc, region, brush);
  ::DeleteObject(brush);
  ::DeleteObject(region);
  SetPixel(x2, y2, colour);
}

// Walks the arc in pieces that end at a multiple of 90 degrees or at the end angle. Each piece is
// traced twice, over its columns and over its rows, so flat and steep parts are both closed.
// Angles are in degrees and grow clockwise where y points down.
template <class Real>
void CKVRDrawContext::ArcPieces(int left, int top, int right, int bottom, double startAngle, double endAngle,
                                COLORREF colour, bool solid) {
  // Angles far beyond a few turns would take for ever in quarter pieces.
  if (!(std::fabs(startAngle) <= 1e6) || !(std::fabs(endAngle) <= 1e6)) return;
  const int cx = int((int64_t(left) + right) / 2), cy = int((int64_t(top) + bottom) / 2);
  const Real a = Real(std::llabs(int64_t(right) - left) / 2);
  const Real b = Real(std::llabs(int64_t(bottom) - top) / 2);
  auto plot = [&](int x, int y, int ox, int oy, Real f) {
    if (solid) {
      SetPixel(x, y, colour);
      SetPixel(ox, oy, colour);
    } else {
      BlendPixel(m_dc, x, y, colour, double(1 - f));
      BlendPixel(m_dc, ox, oy, colour, double(f));
    }
  };
  auto piece = [&](double m, double n) {
    // Pieces that start at or after their end draw nothing: rounding the
    // start and truncating the end could otherwise leave a column.
    if (m >= n) return;
    const Real rm = Real(m * kDegToRad), rn = Real(n * kDegToRad);
    const int x0 = RoundToInt(double(a * std::cos(rm))), y0 = RoundToInt(double(b * std::sin(rm)));
    const int x1 = DoubleToInt(double(a * std::cos(rn))), y1 = DoubleToInt(double(b * std::sin(rn)));
    // The directions also tell the quadrant: from 0 to 90 degrees x falls and y grows, so l is -1
    // and k is 1, which means below and to the right of the centre. A half axis of 0 leaves its
    // direction at 0 and skips the loop that would divide by it.
    const int l = Sign(int64_t(x1) - x0), k = Sign(int64_t(y1) - y0);
    if (l != 0) {
      int previous = y0;
      for (int s = x0; s != x1; s += l) {
        const Real v = b * std::sqrt(Real(1) - Real(s) * Real(s) / (a * a));
        const int w = DoubleToInt(double(v));
        // Where the curve jumps two rows or more between columns the pixels are left out, because
        // the walk over the rows below draws that steep part.
        if (std::abs(w - previous) < 2) {
          const int x = cx + s;
          const Real f = v - Real(w);
          if (l > 0)
            plot(x, cy - w, x, cy - w - 1, f);
          else
            plot(x, cy + w, x, cy + w + 1, f);
        }
        previous = w;
      }
    }
    if (k != 0) {
      const bool rightSide = (l >= 0 && k >= 0) || (l < 0 && k >= 1);
      int previous = x0;
      for (int t = y0; t != y1; t += k) {
        const Real v = a * std::sqrt(Real(1) - Real(t) * Real(t) / (b * b));
        const int u = DoubleToInt(double(v));
        if (std::abs(u - previous) < 2) {
          const int y = cy + t;
          const Real f = v - Real(u);
          if (rightSide)
            plot(cx + u, y, cx + u + 1, y, f);
          else
            plot(cx - u, y, cx - u - 1, y, f);
        }
        previous = u;
      }
    }
  };
  // q: the largest multiple of 90 below the start (0 for starts up to 90).
  double q = startAngle > 90 ? 90.0 * (std::ceil(startAngle / 90.0) - 1) : 0.0;
  double from = startAngle;
  while (endAngle > q) {
    piece(from, std::min(endAngle, q + 90));
    q += 90;
    from = q;
  }
}

void CKVRDrawContext::DrawAAArc(int left, int top, int right, int bottom, double startAngle, double endAngle,
                                COLORREF colour) {
  ArcPieces<double>(left, top, right, bottom, startAngle, endAngle, colour, false);
}

// Sets both pixels of each pair in full colour, so the arc is solid and two pixels wide;
// DrawAARingSegment nests such arcs to fill its band.
void CKVRDrawContext::DrawArc(int left, int top, int right, int bottom, double startAngle, double endAngle,
                              COLORREF colour) {
  ArcPieces<float>(left, top, right, bottom, startAngle, endAngle, colour, true);
}

void CKVRDrawContext::DrawAAEllipse(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  const int hb = DoubleToInt(std::fabs(double(bottom) - top) * 0.5);
  const int ha = DoubleToInt(std::fabs(double(right) - left) * 0.5);
  // A flat ellipse has no curve to smooth (and would divide by zero).
  if (ha == 0 || hb == 0) return;
  const int cx = int((int64_t(left) + right) / 2), cy = int((int64_t(top) + bottom) / 2);
  const double a = ha, b = hb;
  for (int i = -ha; i <= ha; ++i) {
    const double yv = b * std::sqrt(std::max(0.0, 1.0 - double(i) * i / (a * a)));
    const int w = DoubleToInt(yv);
    const double f = yv - w;
    BlendPixel(dc, cx + i, cy + w, colour, 1.0 - f);
    BlendPixel(dc, cx + i, cy + w + 1, colour, f);
    BlendPixel(dc, cx - i, cy - w, colour, 1.0 - f);
    BlendPixel(dc, cx - i, cy - w - 1, colour, f);
  }
  const double d = std::sqrt(b * b + a * a);
  // At this height the ellipse slopes at 45 degrees; the rows up to it hold the steep flanks,
  // where the column loop above leaves gaps. A circle of radius 10 gives 100 / 14.14, cut to 7.
  const int jmax = DoubleToInt(b * b / d);
  for (int j = -jmax; j <= jmax; ++j) {
    const double xv = a * std::sqrt(std::max(0.0, 1.0 - double(j) * j / (b * b)));
    const int u = DoubleToInt(xv);
    const double f = xv - u;
    BlendPixel(dc, cx + u, cy + j, colour, 1.0 - f);
    BlendPixel(dc, cx + u + 1, cy + j, colour, f);
    BlendPixel(dc, cx - u, cy - j, colour, 1.0 - f);
    BlendPixel(dc, cx - u - 1, cy - j, colour, f);
  }
}

void CKVRDrawContext::DrawAAEllipseOutlined(int left, int top, int right, int bottom, COLORREF colour) {
  HPEN pen = ::CreatePen(PS_SOLID, 1, colour & 0xFFFFFF);
  // GDI leaves out the right and bottom edge of the box, hence the + 1 below. Ellipse also fills
  // with the brush selected in the context.
  HGDIOBJ old = ::SelectObject(m_dc, pen);
  ::Ellipse(m_dc, left, top, right + 1, bottom + 1);
  DrawAAEllipse(m_dc, left, top, right, bottom, colour);
  ::SelectObject(m_dc, old);
  ::DeleteObject(pen);
}

void CKVRDrawContext::DrawAARingSegment(int left, int top, int right, int bottom, double startAngle,
                                        double endAngle, COLORREF colour, int thickness) {
  const double cx = (double(left) + right) * 0.5, cy = (double(top) + bottom) * 0.5;
  const double outer = std::min(double(right) - left, double(bottom) - top) * 0.5;
  const double inner = outer - thickness;
  DrawAAArc(left, top, right, bottom, startAngle, endAngle, colour);
  if (thickness >= 2) {
    for (int k = 1; k < thickness; ++k)
      DrawArc(left + k, top + k, right - k, bottom - k, startAngle, endAngle, colour);
    DrawAAArc(left + thickness, top + thickness, right - thickness, bottom - thickness, startAngle, endAngle,
              colour);
  }
  // The cap points along the radius at an angle; angles outside 0..450 are
  // taken modulo 360.
  auto cap = [&](double phi, POINT* in, POINT* out) {
    // Angles above 360 and up to 450 stay as they are: they pass the sign tests below with both
    // signs positive, as in the first quadrant.
    if (!(phi >= 0 && phi <= 450)) {
      phi = std::fmod(phi, 360.0);
      if (phi < 0) phi += 360.0;
      if (!(phi == phi)) phi = 0;
    }
    const double t = std::tan(phi * kDegToRad);
    // Sizes of cosine and sine from the tangent; the signs come from the quadrant. At 135 degrees
    // t is -1, both sizes are 0.7071 and sx = -1 puts the cap at the lower left.
    const double c = 1.0 / std::sqrt(1.0 + t * t), s = std::fabs(t) * c;
    double sx = 1, sy = 1;
    if (phi > 90 && phi <= 180)
      sx = -1;
    else if (phi > 180 && phi <= 270)
      sx = sy = -1;
    else if (phi > 270 && phi <= 360)
      sy = -1;
    *in = POINT{RoundToInt(cx + sx * c * inner), RoundToInt(cy + sy * s * inner)};
    *out = POINT{RoundToInt(cx + sx * c * outer), RoundToInt(cy + sy * s * outer)};
  };
  POINT in, out;
  cap(startAngle, &in, &out);
  if (startAngle > 90 && startAngle <= 180) {
    in.y += 1;
    out.y += 1;
  }
  // Three lines run from neighbouring inner points to one outer point, which makes the start cap
  // heavier than the single line at the end.
  for (int shift = 1; shift >= -1; --shift) DrawAALine(in.x + shift, in.y, out.x + 1, out.y, colour);
  cap(endAngle, &in, &out);
  DrawAALine(in.x, in.y, out.x, out.y, colour);
}
