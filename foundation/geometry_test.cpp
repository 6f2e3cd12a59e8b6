#include "foundation/geometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>

namespace {

TEST(Geometry, IntRectIsTestedNormalisedAndHalfOpen) {
  const CKVRIntRect reversed{10, 20, 0, 0};  // left > right, top > bottom
  const CKVRIntRect normal = reversed.Normalized();
  EXPECT_EQ(normal.left, 0);
  EXPECT_EQ(normal.top, 0);
  EXPECT_EQ(normal.right, 10);
  EXPECT_EQ(normal.bottom, 20);
  EXPECT_EQ(reversed.EqualsNormalized(normal), 1);
  EXPECT_EQ(reversed.EqualsNormalized(CKVRIntRect{0, 0, 10, 21}), 0);
  EXPECT_EQ(reversed.Width(), 10);
  EXPECT_EQ(reversed.Height(), 20);
  EXPECT_EQ(reversed.MinY(), 0);
  EXPECT_EQ(reversed.MaxY(), 20);

  struct Case {
    POINT p;
    bool inside;
  };
  const Case cases[] = {{{0, 0}, true},   {{9, 19}, true},  {{10, 5}, false},
                        {{5, 20}, false}, {{-1, 5}, false}, {{5, -1}, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(reversed.ContainsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;
    EXPECT_EQ(normal.ContainsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;
  }
  EXPECT_FALSE((CKVRIntRect{5, 5, 5, 9}).ContainsPoint(5, 6));  // zero width holds nothing

  CKVRIntRect r = reversed;
  r.Normalize();
  EXPECT_EQ(r.EqualsNormalized(normal), 1);
  EXPECT_EQ(r.left, 0);

  const CKVRIntRect wide{INT_MIN, 0, INT_MAX, 1};
  EXPECT_EQ(wide.Width(), INT_MAX);  // limited instead of overflowing

  const POINT copy = CopyPoint(POINT{3, -4});
  EXPECT_EQ(copy.x, 3);
  EXPECT_EQ(copy.y, -4);
}

TEST(Geometry, IntRectIntersection) {
  CKVRIntRect r{1, 2, 3, 4};
  EXPECT_TRUE(r.Intersect(CKVRIntRect{10, 10, 0, 0}, CKVRIntRect{5, 5, 15, 15}));
  EXPECT_EQ(r.EqualsNormalized(CKVRIntRect{5, 5, 10, 10}), 1);
  EXPECT_EQ(r.left, 5);  // the result is normalised

  r = CKVRIntRect{1, 2, 3, 4};
  EXPECT_FALSE(r.Intersect(CKVRIntRect{0, 0, 10, 10}, CKVRIntRect{10, 0, 20, 10}));  // touching
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 0);
  EXPECT_EQ(r.bottom, 0);
}

TEST(Geometry, DoubleRectContainmentAndEdgeCrossings) {
  const CKVRDoubleRect rect{100, 100, 0, 0};
  EXPECT_TRUE(rect.ContainsPoint({0, 0}));
  EXPECT_TRUE(rect.ContainsPoint({99.9, 99.9}));
  EXPECT_FALSE(rect.ContainsPoint({100, 50}));
  EXPECT_FALSE(rect.ContainsPoint({50, 100}));

  CKVRDoublePoint p;
  // A diagonal crossing the bottom (max y) edge: interpolated at y = 99.
  EXPECT_TRUE(rect.IntersectMaxYEdge({0, 0, 50, 200}, &p));
  EXPECT_DOUBLE_EQ(p.x, 24.75);
  EXPECT_DOUBLE_EQ(p.y, 99);
  // Crossing the top (min y) edge in either direction.
  EXPECT_TRUE(rect.IntersectMinYEdge({10, -10, 30, 10}, &p));
  EXPECT_DOUBLE_EQ(p.x, 20);
  EXPECT_DOUBLE_EQ(p.y, 0);
  EXPECT_TRUE(rect.IntersectMinYEdge({30, 10, 10, -10}, &p));
  EXPECT_DOUBLE_EQ(p.x, 20);
  // A crossing outside the other axis' range does not count.
  EXPECT_FALSE(rect.IntersectMinYEdge({150, -10, 150, 10}, &p));
  // An end point exactly on a min edge is inside, so nothing crosses there.
  EXPECT_FALSE(rect.IntersectMinXEdge({0, 50, 50, 50}, &p));
  EXPECT_TRUE(rect.IntersectMinXEdge({-1, 50, 50, 50}, &p));
  EXPECT_DOUBLE_EQ(p.x, 0);
  EXPECT_DOUBLE_EQ(p.y, 50);

  EXPECT_TRUE(rect.TouchesSegment({50, 50, 60, 60}));    // inside
  EXPECT_TRUE(rect.TouchesSegment({-10, 50, 200, 50}));  // through
  EXPECT_FALSE(rect.TouchesSegment({-10, -10, -10, 200}));
  EXPECT_TRUE(rect.FirstEdgeIntersection({50, -50, 50, 150}, &p));
  EXPECT_DOUBLE_EQ(p.y, 0);  // min y comes first
}

TEST(Geometry, ClipSegment) {
  const CKVRDoubleRect rect{0, 0, 100, 100};
  CKVRDoublePoint a, b;
  EXPECT_TRUE(rect.ClipSegment({-10, 50, 110, 50}, &a, &b));
  EXPECT_DOUBLE_EQ(a.x, 0);
  EXPECT_DOUBLE_EQ(a.y, 50);
  EXPECT_DOUBLE_EQ(b.x, 99);
  EXPECT_DOUBLE_EQ(b.y, 50);

  EXPECT_TRUE(rect.ClipSegment({50, 150, 50, -50}, &a, &b));  // min y first, whatever the direction
  EXPECT_DOUBLE_EQ(a.y, 0);
  EXPECT_DOUBLE_EQ(b.y, 99);

  EXPECT_FALSE(rect.ClipSegment({50, 50, 150, 50}, &a, &b));    // one end inside
  EXPECT_FALSE(rect.ClipSegment({-10, -10, -5, 200}, &a, &b));  // misses
}

TEST(Geometry, RotateIsCounterClockwise) {
  CKVRDoublePoint p{1, 0};
  p.Rotate(std::numbers::pi / 2);
  EXPECT_NEAR(p.x, 0, 1e-15);
  EXPECT_NEAR(p.y, 1, 1e-15);
  CKVRDoublePoint q{3, 4};
  q.Rotate(-std::numbers::pi);
  EXPECT_NEAR(q.x, -3, 1e-14);
  EXPECT_NEAR(q.y, -4, 1e-14);
}

}  // namespace
