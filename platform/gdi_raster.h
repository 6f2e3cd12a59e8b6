// The rasteriser of the drawing layer: spans, lines, curves, fills and glyphs
// into a device context's target; shared by its files.
#pragma once

#include "platform/gdi_detail.h"

#include <atomic>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace gdi_detail {

// ---- rasterising ----------------------------------------------------------

// Fills the inside of a closed polygon by the fill rule, sampling pixel
// centres, so that edges on the right and bottom stay outside.
// Regions are kept within this many pixels of the origin, so that a region
// made from wild coordinates stays small.
inline constexpr int kRegionLimit = 32768;
inline const RECT kRegionArea{-kRegionLimit, -kRegionLimit, kRegionLimit, kRegionLimit};

inline std::vector<Span> ScanPolygon(const std::vector<POINT>& pts, int fillMode, const RECT& limit) {
  std::vector<Span> spans;
  const size_t n = pts.size();
  if (n < 3) return spans;
  int ymin = INT32_MAX, ymax = INT32_MIN;
  for (const POINT& p : pts) {
    ymin = std::min(ymin, int(p.y));
    ymax = std::max(ymax, int(p.y));
  }
  // Only the rows that can be drawn are scanned.
  ymin = std::max(ymin, int(limit.top));
  ymax = std::min(ymax, int(limit.bottom));
  struct Cross {
    double x;
    int dir;
  };
  std::vector<Cross> xs;
  for (int64_t y = ymin; y < ymax; ++y) {
    const double sy = double(y) + 0.5;
    xs.clear();
    for (size_t i = 0; i < n; ++i) {
      const POINT& a = pts[i];
      const POINT& b = pts[(i + 1) % n];
      if (a.y == b.y) continue;
      const bool up = a.y > b.y;
      const double y0 = up ? b.y : a.y, y1 = up ? a.y : b.y;
      if (sy < y0 || sy >= y1) continue;
      const double x = a.x + (sy - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y);
      xs.push_back({x, up ? -1 : 1});
    }
    std::sort(xs.begin(), xs.end(), [](const Cross& p, const Cross& q) { return p.x < q.x; });
    int winding = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      winding += xs[i].dir;
      const bool inside = fillMode == WINDING ? winding != 0 : (i % 2) == 0;
      if (!inside) continue;
      const int x0 = int(std::clamp(std::ceil(xs[i].x - 0.5), double(limit.left), double(limit.right)));
      const int x1 = int(std::clamp(std::ceil(xs[i + 1].x - 0.5), double(limit.left), double(limit.right)));
      if (x1 > x0) {
        if (!spans.empty() && spans.back().y == int(y) && spans.back().x1 >= x0)
          spans.back().x1 = std::max(spans.back().x1, x1);
        else
          spans.push_back({int(y), x0, x1});
      }
    }
  }
  return spans;
}

// The dash patterns of one-pixel pens: lengths of on and off runs.
inline const std::vector<int>& DashPattern(int style) {
  static const std::vector<int> solid;
  static const std::vector<int> dash = {18, 6};
  static const std::vector<int> dot = {3, 3};
  static const std::vector<int> dashDot = {9, 6, 3, 6};
  static const std::vector<int> dashDotDot = {9, 3, 3, 3, 3, 3};
  switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashDot;
    case PS_DASHDOTDOT: return dashDotDot;
    default: return solid;
  }
}

inline bool DashOn(const std::vector<int>& pattern, int pos) {
  int total = 0;
  for (int v : pattern) total += v;
  int p = pos % total;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (p < pattern[i]) return (i % 2) == 0;
    p -= pattern[i];
  }
  return true;
}

// A one-pixel line from a to b (device pixels) without its end pixel.
inline void ThinLine(DCObj& dc, Target& t, POINT a, POINT b, const PenObj& pen) {
  const std::vector<int>& pattern = DashPattern(pen.style);
  const uint32_t on = ToPixel(pen.colour);
  const uint32_t off = ToPixel(dc.st.bk);
  const bool opaque = dc.st.bkMode == OPAQUE;
  int64_t x = a.x, y = a.y;
  const int64_t dx = std::llabs(int64_t(b.x) - a.x), dy = std::llabs(int64_t(b.y) - a.y);
  const int sx = b.x > a.x ? 1 : -1, sy = b.y > a.y ? 1 : -1;
  const int64_t steps = std::max(dx, dy);
  const int64_t span = int64_t(t.clip.right - t.clip.left) + (t.clip.bottom - t.clip.top);
  if (steps > 4 * span + 64) {
    // A line far longer than the bitmap: only the part near the clip is
    // walked, each pixel rounded from the exact line.
    double t0 = 0, t1 = 1;
    const double fx = double(b.x) - a.x, fy = double(b.y) - a.y;
    auto cut = [&](double p, double q) {  // Liang-Barsky against one edge
      if (p == 0) return q >= 0;
      const double r = q / p;
      if (p < 0) {
        if (r > t1) return false;
        t0 = std::max(t0, r);
      } else {
        if (r < t0) return false;
        t1 = std::min(t1, r);
      }
      return true;
    };
    const double l = t.clip.left - 2.0, r = t.clip.right + 2.0, top = t.clip.top - 2.0,
                 bot = t.clip.bottom + 2.0;
    const bool visible = cut(-fx, a.x - l) && cut(fx, r - a.x) && cut(-fy, a.y - top) && cut(fy, bot - a.y);
    if (visible) {
      const int64_t i0 = std::max<int64_t>(0, int64_t(std::floor(t0 * double(steps))) - 1);
      const int64_t i1 = std::min<int64_t>(steps, int64_t(std::ceil(t1 * double(steps))) + 1);
      for (int64_t i = i0; i < i1; ++i) {
        const double u = double(i) / double(steps);
        const int px = int(std::floor(a.x + fx * u + 0.5)), py = int(std::floor(a.y + fy * u + 0.5));
        const int phase = int((dc.dashPos + i) % 3600);
        if (pattern.empty() || DashOn(pattern, phase))
          t.Put(px, py, on);
        else if (opaque)
          t.Put(px, py, off);
      }
    }
    dc.dashPos = int((dc.dashPos + steps) % 3600);  // 3600 is a multiple of every period
    return;
  }
  int64_t err = (dx > dy ? dx : -dy) / 2;
  for (int64_t i = 0; i < steps; ++i) {
    if (pattern.empty() || DashOn(pattern, dc.dashPos)) {
      if (x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX) t.Put(int(x), int(y), on);
    } else if (opaque) {
      t.Put(int(x), int(y), off);
    }
    dc.dashPos = (dc.dashPos + 1) % 3600;
    const int64_t e2 = err;
    if (e2 > -dx) {
      err -= dy;
      x += sx;
    }
    if (e2 < dy) {
      err += dx;
      y += sy;
    }
  }
}

// A wide solid line with round ends: every pixel within half the width of
// the segment.
inline void WideLine(Target& t, POINT a, POINT b, int width, uint32_t colour) {
  const double r = width / 2.0;
  const double vx = double(b.x) - a.x, vy = double(b.y) - a.y;
  const double len2 = vx * vx + vy * vy;
  const int cx0 = int(std::max(std::floor(std::min(a.x, b.x) - r), double(t.clip.left)));
  const int cx1 = int(std::min(std::ceil(std::max(a.x, b.x) + r), double(t.clip.right) - 1));
  const int cy0 = int(std::max(std::floor(std::min(a.y, b.y) - r), double(t.clip.top)));
  const int cy1 = int(std::min(std::ceil(std::max(a.y, b.y) + r), double(t.clip.bottom) - 1));
  const double r2 = r * r;
  for (int y = cy0; y <= cy1; ++y)
    for (int x = cx0; x <= cx1; ++x) {
      double u = len2 > 0 ? ((double(x) - a.x) * vx + (double(y) - a.y) * vy) / len2 : 0;
      u = std::clamp(u, 0.0, 1.0);
      const double px = a.x + u * vx - x, py = a.y + u * vy - y;
      if (px * px + py * py <= r2 - 1e-9 || (width == 2 && px * px + py * py <= r2)) t.At(x, y) = colour;
    }
}

inline void PenSegment(DCObj& dc, Target& t, POINT a, POINT b) {
  const PenObj* pen = dc.st.pen.obj.get();
  if (pen == nullptr || pen->style == PS_NULL || !t.Ok()) return;
  if (pen->width <= 1)
    ThinLine(dc, t, a, b, *pen);
  else
    WideLine(t, a, b, pen->width, ToPixel(pen->colour));
}

inline void FillSpans(Target& t, const std::vector<Span>& spans, int dx, int dy, uint32_t colour) {
  for (const Span& s : spans) t.HSpan(s.y + dy, s.x0 + dx, s.x1 + dx, colour);
}

// The device box of a logical rectangle: all four corners mapped, so that
// turned rectangles are covered.
inline RECT BoxToDevice(const DCState& st, const RECT& r) {
  const POINT c[4] = {ToDevice(st, r.left, r.top), ToDevice(st, r.right, r.top),
                      ToDevice(st, r.right, r.bottom), ToDevice(st, r.left, r.bottom)};
  RECT b{c[0].x, c[0].y, c[0].x, c[0].y};
  for (const POINT& p : c) {
    b.left = std::min(b.left, p.x);
    b.top = std::min(b.top, p.y);
    b.right = std::max(b.right, p.x);
    b.bottom = std::max(b.bottom, p.y);
  }
  return b;
}

// Regions hold logical coordinates, as every other shape does: under a world
// transform each span's cells are mapped to the device, as a rectangle when
// the transform keeps the axes (turns by quarters, scaling) and as a polygon
// otherwise.
inline void FillRegionSpans(const DCState& st, Target& t, const std::vector<Span>& spans, uint32_t colour) {
  if (!HasTransform(st)) {
    FillSpans(t, spans, 0, 0, colour);
    return;
  }
  const XFORM& f = st.xf;
  const bool keepsAxes = (f.eM12 == 0 && f.eM21 == 0) || (f.eM11 == 0 && f.eM22 == 0);
  std::vector<POINT> quad(4);
  for (const Span& s : spans) {
    if (keepsAxes) {
      const RECT a = Intersect(RectToDevice(st, s.x0, s.y, s.x1, s.y + 1), t.clip);
      for (int y = a.top; y < a.bottom; ++y) t.HSpan(y, a.left, a.right, colour);
    } else {
      quad[0] = ToDevice(st, s.x0, s.y);
      quad[1] = ToDevice(st, s.x1, s.y);
      quad[2] = ToDevice(st, s.x1, s.y + 1);
      quad[3] = ToDevice(st, s.x0, s.y + 1);
      FillSpans(t, ScanPolygon(quad, ALTERNATE, t.clip), 0, 0, colour);
    }
  }
}

// Shapes for Rectangle, RoundRect and Ellipse: inside tests at pixel centres.
struct Shape {
  int kind;  // 0 rectangle, 1 round rectangle, 2 ellipse
  double l, t, r, b, rw, rh;
  bool Inside(double x, double y) const {
    if (x < l || x >= r || y < t || y >= b) return false;
    if (kind == 0) return true;
    if (kind == 2) {
      const double cx = (l + r) / 2, cy = (t + b) / 2, ax = (r - l) / 2, ay = (b - t) / 2;
      if (ax <= 0 || ay <= 0) return false;
      const double u = (x - cx) / ax, v = (y - cy) / ay;
      return u * u + v * v <= 1.0;
    }
    const double ex = std::min(rw, (r - l) / 2), ey = std::min(rh, (b - t) / 2);
    if (ex <= 0 || ey <= 0) return true;
    double cx = x, cy = y;
    if (x < l + ex)
      cx = l + ex;
    else if (x > r - ex)
      cx = r - ex;
    else
      return true;
    if (y < t + ey)
      cy = t + ey;
    else if (y > b - ey)
      cy = b - ey;
    else
      return true;
    const double u = (x - cx) / ex, v = (y - cy) / ey;
    return u * u + v * v <= 1.0;
  }
};

inline void DrawShape(DCObj& dc, int kind, RECT rc, int rw, int rh) {
  Target t = TargetOf(dc);
  if (!t.Ok()) return;
  const PenObj* pen = dc.st.pen.obj.get();
  const BrushObj* brush = dc.st.brush.obj.get();
  const bool hasPen = pen != nullptr && pen->style != PS_NULL;
  const bool hasBrush = brush != nullptr && brush->style != BS_NULL;
  if (!hasPen) {  // without a pen the shape is one pixel smaller each way
    if (rc.right > INT32_MIN) rc.right -= 1;
    if (rc.bottom > INT32_MIN) rc.bottom -= 1;
  }
  if (IsEmpty(rc)) return;
  const int pw = hasPen ? std::max(1, pen->width) : 0;
  const Shape outer{kind,     double(rc.left), double(rc.top), double(rc.right), double(rc.bottom),
                    rw / 2.0, rh / 2.0};
  const Shape inner{kind,
                    double(rc.left) + pw,
                    double(rc.top) + pw,
                    double(rc.right) - pw,
                    double(rc.bottom) - pw,
                    std::max(0.0, rw / 2.0 - pw),
                    std::max(0.0, rh / 2.0 - pw)};
  const uint32_t penPx = hasPen ? ToPixel(pen->colour) : 0;
  const uint32_t brushPx = hasBrush ? ToPixel(brush->colour) : 0;
  const RECT area = Intersect(rc, t.clip);
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      if (!outer.Inside(px, py)) continue;
      if (hasPen && !inner.Inside(px, py))
        t.At(x, y) = penPx;
      else if (hasBrush)
        t.At(x, y) = brushPx;
    }
}

inline void PatRect(DCObj& dc, const RECT& rc, DWORD rop, const BrushObj* brush) {
  Target t = TargetOf(dc);
  if (!t.Ok()) return;
  const RECT a = Intersect(rc, t.clip);
  const bool hasBrush = brush != nullptr && brush->style != BS_NULL;
  const uint32_t pat = hasBrush ? ToPixel(brush->colour) : 0;
  for (int y = a.top; y < a.bottom; ++y)
    for (int x = a.left; x < a.right; ++x) {
      uint32_t& p = t.At(x, y);
      switch (rop) {
        case PATCOPY:
          if (hasBrush) p = pat;
          break;
        case PATINVERT:
          if (hasBrush) p = (p ^ pat) & 0xFFFFFF;
          break;
        case DSTINVERT: p = ~p & 0xFFFFFF; break;
        case BLACKNESS: p = 0; break;
        case WHITENESS: p = 0xFFFFFF; break;
        default: break;
      }
    }
}

// ---- text -------------------------------------------------------------------

struct GlyphTarget {
  Target* t;
  RECT clip;
  uint32_t colour;
};

inline void PlotGlyph(void* context, int x, int y, int coverage) {
  GlyphTarget& g = *static_cast<GlyphTarget*>(context);
  if (x < g.clip.left || x >= g.clip.right || y < g.clip.top || y >= g.clip.bottom) return;
  uint32_t& p = g.t->At(x, y);
  if (coverage >= 255) {
    p = g.colour;
    return;
  }
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int o = int((p >> shift) & 0xFF), c = int((g.colour >> shift) & 0xFF);
    out |= uint32_t(o + (c - o) * coverage / 255) << shift;
  }
  p = out;
}

inline double TransformScale(const DCState& st) {
  if (!HasTransform(st)) return 1.0;
  const double det = double(st.xf.eM11) * st.xf.eM22 - double(st.xf.eM12) * st.xf.eM21;
  return std::sqrt(std::fabs(det));
}

inline int TransformAngleTenths(const DCState& st) {
  if (!HasTransform(st)) return 0;
  // Text along +x goes to (eM11, eM12) on the device; angles count
  // counter-clockwise on a screen whose y grows downwards.
  const double a = std::atan2(-double(st.xf.eM12), double(st.xf.eM11));
  return int(std::lround(a * 1800.0 / M_PI));
}

inline std::shared_ptr<CKVRRealFont> CurrentFont(DCObj& dc, int extraEscapement = 0, double scale = 1.0) {
  FontObj* f = dc.st.font.obj.get();
  if (f == nullptr) return nullptr;
  return f->Real(f->lf.lfEscapement % 3600 + extraEscapement % 3600, scale);
}

}  // namespace gdi_detail
