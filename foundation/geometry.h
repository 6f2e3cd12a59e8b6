// Points and rectangles of the chart's drawing code. Rectangles may hold their
// corners in any order; every test works on the normalised, half-open
// rectangle: a coordinate c lies inside when min <= c < max, so the right and
// bottom edges lie outside and a rectangle of zero width or height contains
// nothing.
#pragma once

#include <cstdint>

#include "platform/gdi_types.h"

// A point or a 2-D vector.
struct CKVRDoublePoint {
  double x = 0.0;
  double y = 0.0;

  // Rotates the vector about the origin by angle radians, counter-clockwise in
  // mathematical orientation.
  void Rotate(double angle) noexcept;
};

// A rectangle with corners in any order, or the line segment from (x1, y1) to
// (x2, y2).
struct CKVRDoubleRect {
  double x1 = 0.0;
  double y1 = 0.0;
  double x2 = 0.0;
  double y2 = 0.0;

  CKVRDoublePoint GetPoint1() const noexcept { return {x1, y1}; }
  CKVRDoublePoint GetPoint2() const noexcept { return {x2, y2}; }
  double MinX() const noexcept { return x1 < x2 ? x1 : x2; }
  double MaxX() const noexcept { return x1 < x2 ? x2 : x1; }
  double MinY() const noexcept { return y1 < y2 ? y1 : y2; }
  double MaxY() const noexcept { return y1 < y2 ? y2 : y1; }

  bool ContainsPoint(const CKVRDoublePoint& p) const noexcept;

  // Crossing of the segment with one edge of this rectangle. A crossing at a
  // maximum edge is reported one unit inside, at edge - 1, the last pixel row
  // or column of the rectangle. out may be null.
  bool IntersectMinYEdge(const CKVRDoubleRect& segment, CKVRDoublePoint* out) const noexcept;
  bool IntersectMaxYEdge(const CKVRDoubleRect& segment, CKVRDoublePoint* out) const noexcept;
  bool IntersectMinXEdge(const CKVRDoubleRect& segment, CKVRDoublePoint* out) const noexcept;
  bool IntersectMaxXEdge(const CKVRDoubleRect& segment, CKVRDoublePoint* out) const noexcept;

  // An end point of the segment is inside, or the segment crosses an edge.
  bool TouchesSegment(const CKVRDoubleRect& segment) const noexcept;
  // The first crossing in the order min y, max y, min x, max x.
  bool FirstEdgeIntersection(const CKVRDoubleRect& segment, CKVRDoublePoint* out) const noexcept;
  // The edges in the same order: the first crossing goes to out1, every later
  // one to out2 (a later one overwriting an earlier); true only when exactly
  // two edges are crossed.
  bool ClipSegment(const CKVRDoubleRect& segment, CKVRDoublePoint* out1,
                   CKVRDoublePoint* out2) const noexcept;
};

// An integer rectangle in the Win32 RECT layout, corners in any order.
struct CKVRIntRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  int32_t MinX() const noexcept { return left < right ? left : right; }
  int32_t MaxX() const noexcept { return left < right ? right : left; }
  int32_t MinY() const noexcept { return top < bottom ? top : bottom; }
  int32_t MaxY() const noexcept { return top < bottom ? bottom : top; }
  // |right - left| and |bottom - top|, computed without overflow and limited
  // to the int range.
  int32_t Width() const noexcept;
  int32_t Height() const noexcept;

  void Normalize() noexcept;
  CKVRIntRect Normalized() const noexcept;
  // 1 when both normalised rectangles have equal edges, else 0.
  int EqualsNormalized(const CKVRIntRect& other) const noexcept;

  bool ContainsPoint(int32_t x, int32_t y) const noexcept;
  bool ContainsPoint(const POINT& p) const noexcept { return ContainsPoint(p.x, p.y); }

  // This = the intersection of the normalised a and b; true when it is not
  // empty. An empty intersection leaves all four edges 0.
  bool Intersect(const CKVRIntRect& a, const CKVRIntRect& b) noexcept;
};

// A copy of a pair of ints.
inline POINT CopyPoint(const POINT& p) noexcept { return p; }
