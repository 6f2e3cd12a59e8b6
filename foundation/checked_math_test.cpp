/*
 * Drives the overflow-checked arithmetic through tables of operands at the 32-bit and 64-bit
 * limits, comparing the returned flag as well as the stored result.
 */
#include "foundation/checked_math.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr uint64_t kMax = UINT64_MAX;
constexpr uint64_t k2p32 = uint64_t{1} << 32;

TEST(CheckedMath, MultiplyAndAddAtTheEdges) {
  // Where a flag is false, the 0 beside it is only a filler that is not compared. 2 * (kMax / 2)
  // is 2^64 - 2 and fits; one more in the second factor gives 2^64, which does not.
  const struct {
    uint64_t a, b;
    bool mulFits;
    uint64_t product;
    bool addFits;
    uint64_t sum;
  } cases[] = {
      {0, kMax, true, 0, true, kMax},
      {1, kMax, true, kMax, false, 0},
      {2, kMax / 2, true, kMax - 1, true, kMax / 2 + 2},
      {2, kMax / 2 + 1, false, 0, true, kMax / 2 + 3},
      {k2p32, k2p32 - 1, true, kMax - k2p32 + 1, true, 2 * k2p32 - 1},
      {k2p32, k2p32, false, 0, true, 2 * k2p32},
      {kMax, kMax, false, 0, false, 0},
      {0xFFFFFFFFu, 0xFFFFFFFFu, true, 0xFFFFFFFE00000001u, true, 0x1FFFFFFFEu},
  };
  for (const auto& c : cases) {
    // No row yields 7, so finding it afterwards proves that nothing was stored.
    uint64_t out = 7;
    EXPECT_EQ(CheckedMul(c.a, c.b, out), c.mulFits) << c.a << " * " << c.b;
    EXPECT_EQ(out, c.mulFits ? c.product : 7u) << "a refused product leaves the result alone";
    EXPECT_EQ(CheckedMulOrMax(c.a, c.b), c.mulFits ? c.product : kMax);
    out = 7;
    EXPECT_EQ(CheckedAdd(c.a, c.b, out), c.addFits) << c.a << " + " << c.b;
    EXPECT_EQ(out, c.addFits ? c.sum : 7u);
  }
}

TEST(CheckedMath, CountsAreCutToTheirLimit) {
  const struct {
    uint64_t n;
    uint32_t limit;
    uint32_t want;
  } cases[] = {
      {0, UINT32_MAX, 0},
      {UINT32_MAX, UINT32_MAX, UINT32_MAX},
      {k2p32, UINT32_MAX, UINT32_MAX},
      {kMax, UINT32_MAX, UINT32_MAX},
      {10, 9, 9},
      {9, 9, 9},
      {8, 9, 8},
  };
  for (const auto& c : cases) EXPECT_EQ(ClampCount(c.n, c.limit), c.want) << c.n;
  // Uses the default limit; a bare cast to 32 bits would give 5 here.
  EXPECT_EQ(ClampCount(k2p32 + 5), UINT32_MAX);
}

}  // namespace
