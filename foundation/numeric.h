// Numeric helpers shared across the system: the double-to-integer
// conversions, decimal rounding to multiples, the rounded step values of chart
// scales, decimal and engineering exponents, the granularity of a value and
// the highest power of two.
//
// Every double that becomes an integer goes through RoundToInt, DoubleToInt or
// DoubleToInt64, never through a bare cast: a cast of NaN or of a value out of
// range is undefined behaviour in C++ (and INT_MIN on the Windows runtime).
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>

// The integer conversions: NaN gives 0, values beyond the range (infinities
// included) saturate at the limits of the result type. Inline, because
// per-sample loops call them.

// Rounded to the nearest integer, halves away from zero: 2.5 -> 3, -2.5 -> -3.
inline int RoundToInt(double x) noexcept {
  if (std::isnan(x)) return 0;
  // Clamped first so that the truncation is defined; the half test then uses
  // the unclamped x, which carries values beyond the range to the limits.
  double clamped = x;
  if (clamped < -2147483647.0) clamped = -2147483647.0;
  if (clamped > 2147483646.0) clamped = 2147483646.0;
  const int b = static_cast<int>(clamped);
  if (x >= 0.0 && x >= b + 0.5) return b + 1;
  if (x < 0.0 && x <= b - 0.5) return b - 1;
  return b;
}

// Truncated toward zero, as a C cast would for values in range.
inline int DoubleToInt(double x) noexcept {
  if (std::isnan(x)) return 0;
  if (x >= 2147483648.0) return INT_MAX;
  if (x <= -2147483649.0) return INT_MIN;
  return static_cast<int>(x);
}

inline int64_t DoubleToInt64(double x) noexcept {
  if (std::isnan(x)) return 0;
  // 2^63 is exact in a double; every double below it converts.
  if (x >= 9223372036854775808.0) return INT64_MAX;
  if (x < -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(x);
}

// x rounded to a multiple of 10^n, halves away from zero. The scaling is done
// by |n| repeated multiplications or divisions by 10 and undone the same way.
double RoundToDecimal(double x, short n) noexcept;

// The smallest (largest) k * 10^n not below (not above) x with k a multiple of
// m; x itself when the scaled value is not finite. An m of 0 counts as 1 and
// the sign of m does not matter.
double CeilToMultiple(double x, short n, short m) noexcept;
double FloorToMultiple(double x, short n, short m) noexcept;

// The value of the 1-2-2.5-5 (1-2-3-5) series nearest to x, with the sign of
// x; 0 gives 0.
double NiceStep125(double x) noexcept;
double NiceStep1235(double x) noexcept;

// A step for time axes in seconds: the 1-2-2.5-5 series below 10 s, a table of
// clock steps from 10 s up to 122188 s (with the sign of the argument), whole
// days in the 1-2-3-5 series beyond.
double NiceTimeStep(double seconds) noexcept;

// k with |x| / 10^k in the closed range [1, 10], limited to -300 .. 300; 0
// gives -300. Powers of ten from 10 on take the lower exponent: 10 gives 0.
short DecimalExponent(double x) noexcept;
// A multiple of 3, k, with |x| / 10^k in [1, 1000], limited to -300 .. 300; 0
// gives 0.
int EngineeringExponent(double x) noexcept;
// EngineeringExponent of whichever of a and b has the larger magnitude, b on a
// tie.
int RangeEngineeringExponent(double a, double b) noexcept;
// |x| scaled by powers of 10 into [1, 10]; 0 gives 0.
double Mantissa(double x) noexcept;

// The step 1, 2 or 5 times the decimal place of the last significant digit of
// x: 0.25 -> 0.05, 120 -> 20, 7 -> 1. The search for trailing zeros stops at
// the place 1e10, so 0 gives 5e10.
double ValueGranularity(double x) noexcept;

// k with 2^k <= n < 2^(k+1), and 2^k into *power when power is given; n == 0
// gives -1 and power 0.
int HighestPowerOfTwo(unsigned n, unsigned* power = nullptr) noexcept;
