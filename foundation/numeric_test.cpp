/*
 * Checks the numeric helpers with tables of inputs and expected results, most of them chosen at
 * the places where a result switches: halves, the limits of the integer types, the bounds between
 * two step values, and exact powers of ten. Each table is run through one or more functions, and a
 * failing row prints its input. NaN, infinities and very large or small values show that the
 * functions return and do not loop for ever.
 */
#include "foundation/numeric.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(Numeric, IntegerConversionsRoundTruncateAndSaturate) {
  struct Case {
    double x;
    int rounded;
    int truncated;
  };
  // At 2147483646.5 RoundToInt clamps to 2147483646, finds the half reached and returns one more,
  // INT_MAX, while truncation drops the half.
  const Case cases[] = {
      {2.5, 3, 2},
      {-2.5, -3, -2},
      {2.4999, 2, 2},
      {-2.4999, -2, -2},
      {0.49999999999999994, 0, 0},  // adding 0.5 first would give 1
      {1e10, INT_MAX, INT_MAX},
      {-1e10, INT_MIN, INT_MIN},
      {2147483646.5, INT_MAX, 2147483646},
      {2147483647.0, INT_MAX, INT_MAX},
      {-2147483648.0, INT_MIN, INT_MIN},
      {-2147483647.5, INT_MIN, -2147483647},
      {kInf, INT_MAX, INT_MAX},
      {-kInf, INT_MIN, INT_MIN},
      {kNaN, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundToInt(c.x), c.rounded) << c.x;
    EXPECT_EQ(DoubleToInt(c.x), c.truncated) << c.x;
  }
  EXPECT_EQ(DoubleToInt64(-1e300), INT64_MIN);
  EXPECT_EQ(DoubleToInt64(9.3e18), INT64_MAX);
  EXPECT_EQ(DoubleToInt64(kNaN), 0);
  EXPECT_EQ(DoubleToInt64(-9223372036854775808.0), INT64_MIN);
  // 4294967301 is 2^32 + 5, so a detour through 32 bits would give 5.
  EXPECT_EQ(DoubleToInt64(4294967301.9), 4294967301LL);
}

TEST(Numeric, DecimalRoundingAndMultiples) {
  EXPECT_DOUBLE_EQ(RoundToDecimal(1234.5, 1), 1230.0);  // 123.45 rounds to 123
  // 0.125 times 100 is exactly 12.5 in binary, a true half, which goes away from zero to 13.
  EXPECT_DOUBLE_EQ(RoundToDecimal(0.125, -2), 0.13);
  EXPECT_DOUBLE_EQ(RoundToDecimal(-15, 1), -20.0);
  EXPECT_DOUBLE_EQ(RoundToDecimal(3e15 + 0.5, 0), 3e15 + 1);  // beyond the int range
  EXPECT_DOUBLE_EQ(RoundToDecimal(1.5, -400), 1.5);           // 1.5 * 10^400 overflows
  // Dividing by ten 400 times underflows to 0, which is finite, so the early return of x does not
  // apply and 0 stays 0 when scaled back.
  EXPECT_DOUBLE_EQ(RoundToDecimal(1.5, 400), 0.0);

  struct Case {
    double x;
    short n, m;
    double ceil, floor;
  };
  // For 1234 with n 2 and m 2 the scaled value is 12.34. Ceil takes 13, whose remainder 1 moves it
  // on to 14, so 1400; floor takes 12, already a multiple, so 1200.
  const Case cases[] = {
      {17, 0, 5, 20, 15},       {-17, 0, 5, -15, -20}, {20, 0, 5, 20, 20}, {0.17, -2, 5, 0.2, 0.15},
      {1234, 2, 2, 1400, 1200}, {17, 0, -5, 20, 15},  // the sign of m does not matter
      {17.5, 0, 0, 18, 17},                           // m 0 counts as 1
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(CeilToMultiple(c.x, c.n, c.m), c.ceil) << c.x << " " << c.n << " " << c.m;
    EXPECT_DOUBLE_EQ(FloorToMultiple(c.x, c.n, c.m), c.floor) << c.x << " " << c.n << " " << c.m;
  }
  // Stepping k by one would never end where k + 1 == k.
  EXPECT_NEAR(CeilToMultiple(1e300, 0, 3) / 1e300, 1.0, 1e-12);
  EXPECT_NEAR(FloorToMultiple(-1e300, 0, 3) / 1e300, -1.0, 1e-12);
  EXPECT_EQ(CeilToMultiple(kInf, 0, 5), kInf);
  EXPECT_TRUE(std::isnan(FloorToMultiple(kNaN, 0, 5)));
}

TEST(Numeric, NiceSteps) {
  struct Case {
    double x, step125, step1235;
  };
  // 3.6 lies between the bounds 3.536 and 3.873, so the two series part: 5 against 3. A value
  // equal to a bound takes the higher step, as 1.414 does. 10 keeps the mantissa 10, passes every
  // bound and stays 10.
  const Case cases[] = {
      {3.6, 5, 3},    {3.5, 2.5, 3},      {-0.03, -0.025, -0.03}, {0, 0, 0},
      {1.0, 1, 1},    {10.0, 10, 10},     {1.414, 2, 2},          {2.3, 2.5, 2},
      {7.07, 10, 10}, {7000, 5000, 5000}, {1e-5, 1e-5, 1e-5},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(NiceStep125(c.x), c.step125) << c.x;
    EXPECT_DOUBLE_EQ(NiceStep1235(c.x), c.step1235) << c.x;
  }

  struct TimeCase {
    double seconds, step;
  };
  // 200000 s are 2.31 days, below the bound 2.449, so 2 days or 172800 s. 122188 is no longer
  // below the last table row; as 1.4142 days it just passes 1.414 and also gives 2 days.
  const TimeCase timeCases[] = {
      {50, 60},  {100, 120},        {200000, 172800}, {-50, -60},  // sign kept in the table
      {-3, 2.5}, {-200000, 172800},                                // not outside it
      {10, 10},  {12.247, 15},      {122187, 86400},  {122188, 172800}, {0, 0},
  };
  for (const TimeCase& c : timeCases) EXPECT_DOUBLE_EQ(NiceTimeStep(c.seconds), c.step) << c.seconds;
}

TEST(Numeric, ExponentsAndMantissa) {
  struct Case {
    double x;
    short decimal;
    int engineering;
    double mantissa;
  };
  // 1000 is divided only while above 10, so it stops at 10 with exponent 2; the engineering loop
  // does not start, as 1000 is not above 1000.
  const Case cases[] = {
      {0.05, -2, -3, 5},  {10, 0, 0, 10},    {10.5, 1, 0, 1.05}, {1, 0, 0, 1},    {12345, 4, 3, 1.2345},
      {0.005, -3, -3, 5}, {-250, 2, 0, 2.5}, {1000, 2, 0, 10},   {0, -300, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecimalExponent(c.x), c.decimal) << c.x;
    EXPECT_EQ(EngineeringExponent(c.x), c.engineering) << c.x;
    EXPECT_NEAR(Mantissa(c.x), c.mantissa, 1e-12 * c.mantissa) << c.x;
  }
  EXPECT_EQ(DecimalExponent(1e-320), -300);
  EXPECT_EQ(EngineeringExponent(1e-320), -300);
  // Infinity stays infinite however often it is divided, so only the limit on the count ends the
  // loop.
  EXPECT_EQ(DecimalExponent(kInf), 300);
  EXPECT_EQ(EngineeringExponent(-kInf), 300);
  EXPECT_EQ(RangeEngineeringExponent(12345, -0.5), 3);
  EXPECT_EQ(RangeEngineeringExponent(-0.5, 12345), 3);
  EXPECT_EQ(RangeEngineeringExponent(-2000, 2000), 3);  // tie takes b
}

TEST(Numeric, ValueGranularity) {
  struct Case {
    double x, granularity;
  };
  // 0.25 is scaled to 25 at the place 0.01; 25 divides by 5, so 0.05. 120 is reduced to 12 at the
  // place 10; 12 is even, so 20.
  const Case cases[] = {
      {0.25, 0.05}, {120, 20},   {7, 1},
      {-0.3, 0.1},  {1500, 500}, {3e12, 5e10},  // the search for zeros stops at the place 1e10
      {0, 5e10},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ValueGranularity(c.x), c.granularity) << c.x;
  EXPECT_GT(ValueGranularity(1.0 / 3.0), 0.0);  // ends for a fraction that never runs out
}

TEST(Numeric, HighestPowerOfTwo) {
  struct Case {
    unsigned n;
    int k;
    unsigned power;
  };
  const Case cases[] = {{0, -1, 0},
                        {1, 0, 1},
                        {1000, 9, 512},
                        {1024, 10, 1024},
                        {0x80000000u, 31, 0x80000000u},
                        {0xFFFFFFFFu, 31, 0x80000000u}};
  for (const Case& c : cases) {
    // The preset 77 is no expected result, so a call that leaves power unwritten is noticed, also
    // for n == 0.
    unsigned power = 77;
    EXPECT_EQ(HighestPowerOfTwo(c.n, &power), c.k) << c.n;
    EXPECT_EQ(power, c.power) << c.n;
  }
  EXPECT_EQ(HighestPowerOfTwo(5), 2);
}

}  // namespace
