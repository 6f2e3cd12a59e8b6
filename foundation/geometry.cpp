/*
 * Implements points, segments and rectangles by sorting corners and testing half-open ranges. A
 * double rectangle also serves as a segment, and its four edge methods feed CrossEdge with swapped
 * axes, so one routine handles horizontal and vertical edges. TouchesSegment,
 * FirstEdgeIntersection and ClipSegment combine those edge tests in a fixed order. Integer
 * rectangles work on normalised copies, so callers may pass corners in any order.
 */
#include "foundation/geometry.h"

#include <cmath>

// Both polar values are taken before x is overwritten, because the angle needs the old x and y. A
// zero vector has r = 0 and stays zero.
void CKVRDoublePoint::Rotate(double angle) noexcept {
  const double r = std::hypot(x, y);
  const double a = std::atan2(y, x) + angle;
  x = r * std::cos(a);
  y = r * std::sin(a);
}

bool CKVRDoubleRect::ContainsPoint(const CKVRDoublePoint& p) const noexcept {
  return p.x >= MinX() && p.x < MaxX() && p.y >= MinY() && p.y < MaxY();
}

namespace {

// Crossing of the segment (a1, b1)-(a2, b2) with the line a = edge, where a is
// the edge's axis and b the other one. The crossing point is taken at
// a = at (the edge, or edge - 1 for a maximum edge) and counts when its b lies
// in [bMin, bMax).
bool CrossEdge(double a1, double b1, double a2, double b2, double edge, double at, double bMin, double bMax,
               double* bOut) noexcept {
  // A point exactly on the edge belongs to the upper side, so two end points at or above the edge
  // do not cross. A crossing implies a1 != a2, which keeps the division below from dividing by
  // zero.
  const bool crosses = (a1 >= edge && a2 < edge) || (a2 >= edge && a1 < edge);
  if (!crosses) return false;
  double b = b1;
  // For (0, 0)-(50, 200) and a maximum y edge of 100, at is 99 and b becomes 0 + 99 * 50 / 200 =
  // 24.75.
  if (b1 != b2) b = b1 + (at - a1) * (b2 - b1) / (a2 - a1);
  // The negated form also rejects a NaN, which fails both comparisons.
  if (!(b >= bMin && b < bMax)) return false;
  *bOut = b;
  return true;
}

}  // namespace

// For a y edge the segment's y values are the a axis and its x values the b axis. out keeps its
// old value when there is no crossing.
bool CKVRDoubleRect::IntersectMinYEdge(const CKVRDoubleRect& s, CKVRDoublePoint* out) const noexcept {
  const double e = MinY();
  double x = 0.0;
  if (!CrossEdge(s.y1, s.x1, s.y2, s.x2, e, e, MinX(), MaxX(), &x)) return false;
  if (out) *out = {x, e};
  return true;
}

bool CKVRDoubleRect::IntersectMaxYEdge(const CKVRDoubleRect& s, CKVRDoublePoint* out) const noexcept {
  const double e = MaxY();
  double x = 0.0;
  if (!CrossEdge(s.y1, s.x1, s.y2, s.x2, e, e - 1.0, MinX(), MaxX(), &x)) return false;
  if (out) *out = {x, e - 1.0};
  return true;
}

bool CKVRDoubleRect::IntersectMinXEdge(const CKVRDoubleRect& s, CKVRDoublePoint* out) const noexcept {
  const double e = MinX();
  double y = 0.0;
  if (!CrossEdge(s.x1, s.y1, s.x2, s.y2, e, e, MinY(), MaxY(), &y)) return false;
  if (out) *out = {e, y};
  return true;
}

bool CKVRDoubleRect::IntersectMaxXEdge(const CKVRDoubleRect& s, CKVRDoublePoint* out) const noexcept {
  const double e = MaxX();
  double y = 0.0;
  if (!CrossEdge(s.x1, s.y1, s.x2, s.y2, e, e - 1.0, MinY(), MaxY(), &y)) return false;
  if (out) *out = {e - 1.0, y};
  return true;
}

bool CKVRDoubleRect::TouchesSegment(const CKVRDoubleRect& s) const noexcept {
  // The end point test is needed for a segment wholly inside, which crosses no edge.
  if (ContainsPoint(s.GetPoint1()) || ContainsPoint(s.GetPoint2())) return true;
  return IntersectMinYEdge(s, nullptr) || IntersectMaxYEdge(s, nullptr) || IntersectMinXEdge(s, nullptr) ||
         IntersectMaxXEdge(s, nullptr);
}

// The edge order decides the result, so the point need not be the crossing nearest to the
// segment's first point.
bool CKVRDoubleRect::FirstEdgeIntersection(const CKVRDoubleRect& s, CKVRDoublePoint* out) const noexcept {
  return IntersectMinYEdge(s, out) || IntersectMaxYEdge(s, out) || IntersectMinXEdge(s, out) ||
         IntersectMaxXEdge(s, out);
}

bool CKVRDoubleRect::ClipSegment(const CKVRDoubleRect& s, CKVRDoublePoint* out1,
                                 CKVRDoublePoint* out2) const noexcept {
  int crossings = 0;
  // p is taken by reference because the edge test in the same call fills it; a copy could be made
  // before that test runs.
  auto record = [&](bool crossed, const CKVRDoublePoint& p) {
    if (!crossed) return;
    CKVRDoublePoint* target = crossings == 0 ? out1 : out2;
    if (target) *target = p;
    ++crossings;
  };
  CKVRDoublePoint p;
  record(IntersectMinYEdge(s, &p), p);
  record(IntersectMaxYEdge(s, &p), p);
  record(IntersectMinXEdge(s, &p), p);
  record(IntersectMaxXEdge(s, &p), p);
  // The outputs may already have been written when this returns false, for instance out1 after a
  // single crossing.
  return crossings == 2;
}

namespace {

int32_t AbsDifference(int32_t a, int32_t b) noexcept {
  // The 64-bit difference cannot overflow: INT32_MAX - INT32_MIN is 4294967295, which is then
  // limited to 2147483647.
  const int64_t d = static_cast<int64_t>(a) - static_cast<int64_t>(b);
  const int64_t m = d < 0 ? -d : d;
  return m > INT32_MAX ? INT32_MAX : static_cast<int32_t>(m);
}

}  // namespace

int32_t CKVRIntRect::Width() const noexcept { return AbsDifference(right, left); }

int32_t CKVRIntRect::Height() const noexcept { return AbsDifference(bottom, top); }

void CKVRIntRect::Normalize() noexcept { *this = Normalized(); }

CKVRIntRect CKVRIntRect::Normalized() const noexcept { return {MinX(), MinY(), MaxX(), MaxY()}; }

int CKVRIntRect::EqualsNormalized(const CKVRIntRect& other) const noexcept {
  const CKVRIntRect a = Normalized();
  const CKVRIntRect b = other.Normalized();
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom ? 1 : 0;
}

bool CKVRIntRect::ContainsPoint(int32_t x, int32_t y) const noexcept {
  return x >= MinX() && x < MaxX() && y >= MinY() && y < MaxY();
}

bool CKVRIntRect::Intersect(const CKVRIntRect& a, const CKVRIntRect& b) noexcept {
  const CKVRIntRect na = a.Normalized();
  const CKVRIntRect nb = b.Normalized();
  // The result is built aside, so a or b may be this very rectangle.
  CKVRIntRect r;
  r.left = na.left > nb.left ? na.left : nb.left;
  r.top = na.top > nb.top ? na.top : nb.top;
  r.right = na.right < nb.right ? na.right : nb.right;
  r.bottom = na.bottom < nb.bottom ? na.bottom : nb.bottom;
  // Rectangles that only touch count as empty: x ranges 0..10 and 10..20 give left = right = 10.
  if (r.left >= r.right || r.top >= r.bottom) {
    *this = CKVRIntRect{};
    return false;
  }
  *this = r;
  return true;
}
