#include "foundation/numeric.h"

#include <bit>
#include <climits>
#include <cmath>

namespace {

// x * 10^k by |k| repeated multiplications or divisions, the way the scale
// helpers are defined (not pow, whose rounding differs).
double ScaleByTens(double x, int k) noexcept {
  for (; k > 0; --k) x *= 10.0;
  for (; k < 0; ++k) x /= 10.0;
  return x;
}

// |x| brought into [1, 10] by repeated factors of 10; *exponent receives the
// count, limited to -300 .. 300.
double DecadeMantissa(double x, int* exponent) noexcept {
  double c = std::fabs(x);
  int k = 0;
  while (c > 10.0 && k < 300) {
    c /= 10.0;
    ++k;
  }
  while (c < 1.0 && k > -300) {
    c *= 10.0;
    --k;
  }
  *exponent = k;
  return c;
}

double NiceStep(double x, const double (&bounds)[4], const double (&values)[4]) noexcept {
  if (x == 0.0 || !std::isfinite(x)) return x;
  int k = 0;
  const double c = DecadeMantissa(x, &k);
  double mantissa = 10.0;
  for (int i = 0; i < 4; ++i) {
    if (c < bounds[i]) {
      mantissa = values[i];
      break;
    }
  }
  const double result = ScaleByTens(mantissa, k);
  return x < 0.0 ? -result : result;
}

}  // namespace

double RoundToDecimal(double x, short n) noexcept {
  const double scaled = ScaleByTens(x, -n);
  // Scaled beyond the double range, x has no digits below 10^n to round.
  if (!std::isfinite(scaled)) return x;
  return ScaleByTens(std::round(scaled), n);
}

double CeilToMultiple(double x, short n, short m) noexcept {
  const double b = ScaleByTens(x, -n);
  if (!std::isfinite(b)) return x;
  const double step = m == 0 ? 1.0 : std::fabs(static_cast<double>(m));
  double k = std::ceil(b);
  // The remainder of an integral k is exact; moving k by it reaches the
  // multiple in one step, also where k + 1 == k for huge values.
  const double r = std::fmod(k, step);
  if (r > 0.0)
    k += step - r;
  else if (r < 0.0)
    k -= r;
  return ScaleByTens(k, n);
}

double FloorToMultiple(double x, short n, short m) noexcept {
  const double b = ScaleByTens(x, -n);
  if (!std::isfinite(b)) return x;
  const double step = m == 0 ? 1.0 : std::fabs(static_cast<double>(m));
  double k = std::floor(b);
  const double r = std::fmod(k, step);
  if (r > 0.0)
    k -= r;
  else if (r < 0.0)
    k -= step + r;
  return ScaleByTens(k, n);
}

double NiceStep125(double x) noexcept {
  static const double bounds[4] = {1.414, 2.236, 3.536, 7.07};
  static const double values[4] = {1.0, 2.0, 2.5, 5.0};
  return NiceStep(x, bounds, values);
}

double NiceStep1235(double x) noexcept {
  static const double bounds[4] = {1.414, 2.449, 3.873, 7.07};
  static const double values[4] = {1.0, 2.0, 3.0, 5.0};
  return NiceStep(x, bounds, values);
}

double NiceTimeStep(double seconds) noexcept {
  struct Row {
    double below;
    double step;
  };
  static const Row rows[] = {
      {12.247, 10},   {17.321, 15},   {24.495, 20},   {42.426, 30},    {84.853, 60},
      {189.74, 120},  {424.26, 300},  {734.85, 600},  {1039.2, 900},   {1469.7, 1200},
      {2545.6, 1800}, {5091.2, 3600}, {8818.2, 7200}, {12471, 10800},  {17636, 14400},
      {24942, 21600}, {35273, 28800}, {61094, 43200}, {122188, 86400},
  };
  if (std::isnan(seconds)) return seconds;
  const double m = std::fabs(seconds);
  if (m < 10.0) return NiceStep125(m);
  for (const Row& row : rows) {
    if (m < row.below) return seconds < 0.0 ? -row.step : row.step;
  }
  return NiceStep1235(m / 86400.0) * 86400.0;
}

short DecimalExponent(double x) noexcept {
  if (x == 0.0) return -300;
  int k = 0;
  DecadeMantissa(x, &k);
  return static_cast<short>(k);
}

int EngineeringExponent(double x) noexcept {
  if (x == 0.0) return 0;
  double c = std::fabs(x);
  int k = 0;
  while (c > 1000.0 && k < 300) {
    c /= 1000.0;
    k += 3;
  }
  while (c < 1.0 && k > -300) {
    c *= 1000.0;
    k -= 3;
  }
  return k;
}

int RangeEngineeringExponent(double a, double b) noexcept {
  return EngineeringExponent(std::fabs(a) > std::fabs(b) ? a : b);
}

double Mantissa(double x) noexcept {
  if (x == 0.0) return 0.0;
  int k = 0;
  return DecadeMantissa(x, &k);
}

double ValueGranularity(double x) noexcept {
  if (!std::isfinite(x)) return 1.0;
  double b = 1.0;
  double whole = 0.0;
  // Ends for every finite x: once |x| reaches 2^52 it has no fraction left.
  while (std::fabs(std::modf(x, &whole)) > 1e-6) {
    x *= 10.0;
    b /= 10.0;
  }
  double d = std::trunc(x);
  while (std::fmod(d, 10.0) == 0.0 && b < 1e10) {
    x /= 10.0;
    b *= 10.0;
    d = std::trunc(x);
  }
  if (std::fmod(d, 5.0) == 0.0) return 5.0 * b;
  if (std::fmod(d, 2.0) == 0.0) return 2.0 * b;
  return b;
}

int HighestPowerOfTwo(unsigned n, unsigned* power) noexcept {
  if (n == 0) {
    if (power) *power = 0;
    return -1;
  }
  const int k = std::bit_width(n) - 1;
  if (power) *power = 1u << k;
  return k;
}
