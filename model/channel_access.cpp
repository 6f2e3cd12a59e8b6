// CKVRChannel: read-only access, searches, values at x, ranges, statistics
// and the two cached flags.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "foundation/geometry.h"
#include "foundation/numeric.h"
#include "model/channel.h"
#include "model/value_sweep.h"
#include "platform/work_count.h"

namespace {

// Start value for a running minimum, negated for a running maximum, so that the first ordinary
// value replaces it. Where no sample is taken it can reach the caller: a minimum of 1e300 above a
// maximum of -1e300 marks an empty result.
constexpr double kHuge = 1e300;

// Integer part of a quotient as an index candidate (NaN gives 0, values beyond
// the range saturate).
inline int64_t IntegerPart(double q) { return DoubleToInt64(q); }

// First index in [0, n) whose x is greater than v (x ascending).
inline uint32_t UpperBound(const double* x, uint32_t n, double v) {
  return static_cast<uint32_t>(std::upper_bound(x, x + n, v) - x);
}
// For x[0] < v < x[n - 1]: the index hi with x[hi - 1] < v <= x[hi], kept
// inside 1 .. n - 1 even when NaN x values leave the order undefined.
inline uint32_t Bracket(const double* x, uint32_t n, double v) {
  const uint32_t hi = static_cast<uint32_t>(std::lower_bound(x, x + n, v) - x);
  // clamp needs 1 <= n - 1, so n must be at least 2. The callers return first for v <= x[0] and v
  // >= x[n - 1], which leaves no v to look up in a one-sample array.
  return std::clamp<uint32_t>(hi, 1, n - 1);
}
// The last index whose x is at most v, kept inside 0 .. n - 1.
inline uint32_t LastAtOrBelow(const double* x, uint32_t n, double v) {
  const uint32_t i = UpperBound(x, n, v);
  // Among equal x values the last one wins: for x = 0, 1, 1, 3 and v = 1 UpperBound gives 3 and
  // the result is 2.
  return i == 0 ? 0 : std::min(i - 1, n - 1);
}

// The roles of x and value can be swapped: GetXAtValue passes values as the first coordinate to
// get an x back. Equal x0 and x1 give v0 instead of a division by zero.
inline double Lerp(double x0, double v0, double x1, double v1, double x) {
  if (x1 == x0) return v0;
  return v0 + (v1 - v0) * (x - x0) / (x1 - x0);
}

// Both ends are excluded and a and b may come in either order, so falling segments count too.
// Callers test an exact hit separately, and a NaN makes the result false.
inline bool StrictlyBetween(double v, double a, double b) { return (a < v && v < b) || (b < v && v < a); }

// The index an equidistant search starts from for q = (x - XOffset) /
// Interval, q not below 0: its integer part, at most the last index.
inline uint32_t IndexBelow(double q, uint32_t length) {
  if (q > static_cast<double>(length - 1)) return length - 1;
  return static_cast<uint32_t>(std::clamp<int64_t>(IntegerPart(q), 0, length - 1));
}

// From index i back to the last valid sample at or before it, stopping at 0.
inline uint32_t WalkBackOverGaps(const uint8_t* flags, uint32_t i) {
  if (!flags) return i;
  uint32_t j = i;
  while (j > 0 && flags[j]) --j;
  g_workCount.samplesVisited += i - j;
  return j;
}
// From index i forward to the first valid sample at or after it, stopping at
// the last sample.
inline uint32_t WalkForwardOverGaps(const uint8_t* flags, uint32_t length, uint32_t i) {
  if (!flags) return i;
  uint32_t j = i;
  while (j < length - 1 && flags[j]) ++j;
  g_workCount.samplesVisited += j - i;
  return j;
}

// The equidistant rule of the value at x, given GetFirstX and GetLastX and
// the walks over gaps: the sample at or before x and the next valid one.
template <class Back, class Forward>
double EquidistantValueAt(const CKVRChannel& c, double x, bool noInterpolation, bool zeroOutside,
                          double first, double last, Back back, Forward forward) {
  const double* v = c.ValueData();
  const uint32_t length = c.Length;
  if (x < first) return zeroOutside ? 0.0 : v[0];
  if (x >= last) return zeroOutside ? 0.0 : v[length - 1];
  const double q = (x - c.XOffset) / c.Interval;
  uint32_t d = 0;
  if (!(q < 0)) {
    d = back(IndexBelow(q, length));
  }
  const int64_t after = IntegerPart(q) + 1;
  const uint32_t n = forward(static_cast<uint32_t>(std::clamp<int64_t>(after, 0, length - 1)));
  if (noInterpolation || n == d) return v[d];
  return Lerp(c.XOffset + c.Interval * d, v[d], c.XOffset + c.Interval * n, v[n], x);
}

// The end of the unsorted rule of the value at x, once the nearest sample d
// that has a neighbour on the other side of x is found: the interpolation
// towards that neighbour, or the first value when there is no such sample.
double ValueBeside(const double* x, const double* v, uint32_t length, bool found, uint32_t d, double at) {
  if (found && d > 0 && StrictlyBetween(at, x[d - 1], x[d])) return Lerp(x[d - 1], v[d - 1], x[d], v[d], at);
  if (found && d + 1 < length && StrictlyBetween(at, x[d], x[d + 1]))
    return Lerp(x[d], v[d], x[d + 1], v[d + 1], at);
  return v[0];
}

}  // namespace

// Maps a date-time onto the x axis; the time-based lookups are the x-based ones applied to this
// result.
double CKVRChannel::SecondsFromStart(const CKVRTimeStamp& t) const {
  return t.Difference(StartTime).GetTotalSeconds();
}

// ---- Samples -------------------------------------------------------------------

double CKVRChannel::GetMinX() const {
  if (XMode != KVR_XMODE_EXPLICIT || Length == 0 || !x_) return 0.0;
  // Relies on the cached flag. After x has changed, UpdateAscending must run first, or an unsorted
  // array yields its first entry instead of its smallest.
  if (XAscending) return x_[0];
  return *std::min_element(x_, x_ + Length);
}

double CKVRChannel::GetMaxX() const {
  if (XMode != KVR_XMODE_EXPLICIT || Length == 0 || !x_) return 0.0;
  if (XAscending) return x_[Length - 1];
  return *std::max_element(x_, x_ + Length);
}

double CKVRChannel::GetFirstX() const {
  if (XMode == KVR_XMODE_EXPLICIT) return GetMinX();
  if (Length == 0) return XOffset;
  uint32_t i = 0;
  if (flags_ && XMode == KVR_XMODE_EQUIDISTANT)
    while (i < Length && flags_[i]) ++i;
  g_workCount.samplesVisited += i;
  if (i == Length) i = 0;
  return XOffset + Interval * i;
}

double CKVRChannel::GetLastX() const {
  if (XMode == KVR_XMODE_EXPLICIT) return GetMaxX();
  if (XMode == KVR_XMODE_MATRIX) {
    if (Length == 0 || MatrixColumns == 0) return XOffset;
    return XOffset + Interval * (MatrixColumns - 1);
  }
  if (Length == 0) return XOffset;
  uint32_t i = Length - 1;
  if (flags_)
    while (i > 0 && flags_[i]) --i;
  g_workCount.samplesVisited += Length - 1 - i;
  return XOffset + Interval * i;
}

CKVRTimeStamp CKVRChannel::GetFirstSampleTime() const { return StartTime.PlusSeconds(GetFirstX()); }

double CKVRChannel::GetSmallestStep() const {
  if (XMode != KVR_XMODE_EXPLICIT) return Interval;
  if (Length < 2 || !x_) return 0.0;
  double smallest = kHuge;
  for (uint32_t i = 1; i < Length; ++i) {
    const double d = std::fabs(x_[i] - x_[i - 1]);
    // Repeated x values are skipped, and the absolute difference lets falling x count as well: x =
    // 0, 2, 2, 3 gives 1.
    if (d != 0.0 && d < smallest) smallest = d;
  }
  return smallest;
}

void CKVRChannel::GetStepRange(double& smallest, double& largest) const {
  if (XMode != KVR_XMODE_EXPLICIT) {
    smallest = largest = Interval;
    return;
  }
  smallest = largest = 0.0;
  if (Length < 2 || !x_) return;
  // Zero steps are left out of the smallest step only. For x = 0, 1, 1, 4 the steps 1, 0, 3 give
  // smallest 1 and largest 3.
  double lo = kHuge, hi = 0.0;
  for (uint32_t i = 1; i < Length; ++i) {
    const double d = std::fabs(x_[i] - x_[i - 1]);
    if (d != 0.0 && d < lo) lo = d;
    if (d > hi) hi = d;
  }
  smallest = lo == kHuge ? 0.0 : lo;  // every step 0: no smallest non-zero step
  largest = hi;
}

double CKVRChannel::GetSampleStep() const {
  return XMode == KVR_XMODE_EXPLICIT ? GetSmallestStep() : Interval;
}

uint32_t CKVRChannel::CountValid() const {
  // Explicit-x samples all count as valid here, even if a flag array exists. HasGaps is a cached
  // flag, so it must be current for the count to be right.
  if (XMode == KVR_XMODE_EXPLICIT || !HasGaps || !flags_) return Length;
  return CountValidFlags();
}

// pos itself is examined and Length means none found. Together with FindNextValid this walks the
// runs: a = FindNextValid(0) and b = FindNextGap(a) bound the valid run a .. b - 1.
uint32_t CKVRChannel::FindNextGap(uint32_t pos) const {
  if (XMode == KVR_XMODE_EXPLICIT || !HasGaps || !flags_ || pos >= Length) return Length;
  for (uint32_t i = pos; i < Length; ++i)
    if (flags_[i]) return i;
  return Length;
}

uint32_t CKVRChannel::FindNextValid(uint32_t pos) const {
  if (pos >= Length) return Length;
  if (XMode == KVR_XMODE_EXPLICIT || !HasGaps || !flags_) return pos;
  for (uint32_t i = pos; i < Length; ++i)
    if (!flags_[i]) return i;
  return Length;
}

double CKVRChannel::GetMeanValue() const {
  double sum = 0.0;
  uint32_t n = 0;
  // Tests the flag array and not HasGaps or the storage form, so flagged samples are left out of
  // the mean in explicit-x and matrix channels too.
  if (!flags_) {
    for (uint32_t i = 0; i < Length; ++i) sum += values_[i];
    n = Length;
  } else {
    for (uint32_t i = 0; i < Length; ++i)
      if (!flags_[i]) {
        sum += values_[i];
        ++n;
      }
  }
  return n ? sum / n : 0.0;
}

double CKVRChannel::GetMinValue(uint32_t start, uint32_t end) const {
  if (Length == 0 || start >= Length) return 0.0;
  // An end past the data is cut to the last sample. The range is inclusive, hence the + 1 below to
  // form the exclusive bound that min_element expects.
  end = std::min(end, Length - 1);
  if (end < start) return 0.0;
  return *std::min_element(values_ + start, values_ + end + 1);
}

double CKVRChannel::GetMaxValue(uint32_t start, uint32_t end) const {
  if (Length == 0 || start >= Length) return 0.0;
  end = std::min(end, Length - 1);
  if (end < start) return 0.0;
  return *std::max_element(values_ + start, values_ + end + 1);
}

double CKVRChannel::GetXOfMaximum() const {
  if (Length == 0) return 0.0;
  // max_element returns the first of several equal maxima, so the earliest x is reported.
  return GetX(static_cast<uint32_t>(std::max_element(values_, values_ + Length) - values_));
}

double CKVRChannel::GetXAtValue(double v) const {
  for (uint32_t i = 0; i < Length; ++i) {
    if (values_[i] == v) return GetX(i);
    // The first crossing wins, rising or falling. With values 0 and 10 at x = 0 and 1, v = 2.5
    // lies between them and interpolates to x = 0.25.
    if (i >= 1 && StrictlyBetween(v, values_[i - 1], values_[i]))
      return Lerp(values_[i - 1], GetX(i - 1), values_[i], GetX(i), v);
  }
  return XMode == KVR_XMODE_EXPLICIT ? GetX(0) : 0.0;
}

double CKVRChannel::GetXAtValueInRange(double defaultX, double v, uint32_t start, uint32_t end) const {
  if (start == KVR_ALL && end == KVR_ALL) {
    start = 0;
    end = Length;
  }
  end = std::min(end, Length);
  if (Length == 0 || start > Length || start >= end) return defaultX;
  for (uint32_t i = start; i < end; ++i) {
    if (values_[i] == v) return GetX(i);
    // The test is i >= 1 and not i > start, so the segment leading into the range counts as well.
    // With start 3, values 0 and 10 at samples 2 and 3 and v = 5, the result lies midway between
    // those two samples.
    if (i >= 1 && StrictlyBetween(v, values_[i - 1], values_[i]))
      return Lerp(values_[i - 1], GetX(i - 1), values_[i], GetX(i), v);
  }
  return defaultX;
}

bool CKVRChannel::IsValuesAscending() const {
  for (uint32_t i = 1; i < Length; ++i)
    if (values_[i - 1] > values_[i]) return false;
  return true;
}

bool CKVRChannel::IsValuesStrictlyAscending() const {
  // The negated comparison makes a NaN fail this test, whereas IsValuesAscending lets it pass.
  // Both return true for fewer than two samples.
  for (uint32_t i = 1; i < Length; ++i)
    if (!(values_[i - 1] < values_[i])) return false;
  return true;
}

bool CKVRChannel::IsDigital() const {
  if (Length == 0) return false;
  for (uint32_t i = 0; i < Length; ++i) {
    const double v = values_[i];
    // Doubles next to 1 are about 1e-16 apart, so the tolerance admits only 1 itself there, while
    // near 0 it admits tiny values. The negated form refuses NaN.
    if (!(std::fabs(v) <= 1e-20 || std::fabs(v - 1.0) <= 1e-20)) return false;
  }
  return true;
}

bool CKVRChannel::IntersectsRect(const CKVRDoubleRect& rect) const {
  if (XMode == KVR_XMODE_EQUIDISTANT) return false;
  for (uint32_t i = 1; i < Length; ++i) {
    const CKVRDoubleRect segment{GetX(i - 1), values_[i - 1], GetX(i), values_[i]};
    if (rect.TouchesSegment(segment)) return true;
  }
  return false;
}

bool CKVRChannel::HasEqualXAxis(const CKVRChannel& other, double tolerance) const {
  if (XMode == KVR_XMODE_EQUIDISTANT && other.XMode == KVR_XMODE_EQUIDISTANT) {
    return XOffset == other.XOffset && Interval == other.Interval && Length == other.Length &&
           StartTime.IsEqual(other.StartTime);
  }
  if (XMode == KVR_XMODE_EXPLICIT && other.XMode == KVR_XMODE_EXPLICIT) {
    if (XOffset != other.XOffset || XAscending != other.XAscending || !StartTime.IsEqual(other.StartTime) ||
        Length != other.Length)
      return false;
    // tolerance applies to the x values alone; offset, order flag, start time and length must
    // match exactly. A NaN x compares as unequal.
    for (uint32_t i = 0; i < Length; ++i)
      if (!(std::fabs(x_[i] - other.x_[i]) <= tolerance)) return false;
    return true;
  }
  return false;
}

bool CKVRChannel::GetDominantStep(double& step, double relativeTolerance) const {
  if (XMode == KVR_XMODE_EQUIDISTANT) {
    step = Interval;
    return true;
  }
  step = 0.0;
  if (XMode != KVR_XMODE_EXPLICIT || Length < 2 || !x_) return false;
  // A small histogram of up to ten distinct step sizes. A bin keeps the first step that opened it
  // as its value, and later steps join the first bin within the relative tolerance.
  double value[10];
  uint32_t count[10] = {};
  int used = 0;
  for (uint32_t i = 0; i + 1 < Length; ++i) {
    const double d = x_[i + 1] - x_[i];
    int k = 0;
    for (; k < used; ++k)
      if (std::fabs(value[k] - d) <= std::fabs(relativeTolerance * d)) break;
    if (k < used) {
      ++count[k];
    } else if (used < 10 && std::fabs(d) > 1e-15) {
      value[used] = d;
      count[used] = 1;
      ++used;
    }
  }
  if (used == 0) return false;
  int best = 0;
  for (int k = 1; k < used; ++k)
    if (count[k] > count[best]) best = k;
  step = value[best];
  // The count is compared with half the samples, not half the steps. For x = 0, 1, 2, 3, 5 the
  // step 1 occurs 3 times and 3 > 2, so it dominates; two samples give 1 > 1, which is false. step
  // is set in either case.
  return count[best] > Length / 2;
}

// ---- Searches ------------------------------------------------------------------

uint32_t CKVRChannel::FindNearestIndex(double x) const {
  if (Length == 0) return 0;
  if (XMode != KVR_XMODE_EXPLICIT) {
    // Gaps are not skipped, so the index found may be one. XOffset 10, Interval 0.5 and x = 11.2
    // give 2.4 and so index 2.
    const int i = RoundToInt((x - XOffset) / Interval);
    if (i < 0) return 0;
    return static_cast<uint32_t>(i) >= Length ? Length - 1 : static_cast<uint32_t>(i);
  }
  // Written so that a NaN x takes the first branch.
  if (!(x > x_[0])) return 0;
  if (x >= x_[Length - 1]) return Length - 1;
  const uint32_t hi = Bracket(x_, Length, x);
  if (x_[hi] == x) return hi;
  const uint32_t lo = hi - 1;
  return (x - x_[lo] < x_[hi] - x) ? lo : hi;  // the later sample on a tie
}

uint32_t CKVRChannel::FindIndexAtOrBefore(double x) const {
  if (Length == 0 || XMode == KVR_XMODE_MATRIX) return 0;
  if (XMode == KVR_XMODE_EXPLICIT) {
    if (!(x > x_[0])) return 0;
    if (x >= x_[Length - 1]) return Length - 1;
    return LastAtOrBelow(x_, Length, x);  // an exact match or the last smaller x
  }
  const double q = (x - XOffset) / Interval;
  if (q < 0) return 0;
  return WalkBackOverGaps(flags_, IndexBelow(q, Length));
}

uint32_t CKVRChannel::FindIndexAtOrBeforeTime(const CKVRTimeStamp& t) const {
  return FindIndexAtOrBefore(SecondsFromStart(t));
}

uint32_t CKVRChannel::FindIndexAtOrAfter(double x) const {
  if (Length == 0) return 0;
  const uint32_t b = FindIndexAtOrBefore(x);
  if (x <= GetX(b)) return b;
  // Beyond the last sample there is nothing at or after x, and the last index is returned.
  return std::min(b + 1, Length - 1);
}

bool CKVRChannel::FindSampleAtX(double x, double tolerance, uint32_t& index) const {
  index = 0;
  if (Length == 0 || XMode == KVR_XMODE_MATRIX) return false;
  if (XMode == KVR_XMODE_EQUIDISTANT) {
    const int p = RoundToInt((x - XOffset) / Interval);
    if (p < 0 || static_cast<uint32_t>(p) >= Length) return false;
    index = static_cast<uint32_t>(p);
    if (IsGapAt(index)) return false;
    return std::fabs(XOffset + Interval * index - x) < tolerance;
  }
  if (!XAscending) {
    for (uint32_t i = 0; i < Length; ++i)
      if (std::fabs(x_[i] - x) < tolerance) {
        g_workCount.samplesVisited += i + 1;
        index = i;
        return true;
      }
    g_workCount.samplesVisited += Length;
    return false;
  }
  if (!(x > x_[0])) {
    index = 0;
    return std::fabs(x_[0] - x) < tolerance;
  }
  if (x >= x_[Length - 1]) {
    index = Length - 1;
    return std::fabs(x_[index] - x) < tolerance;
  }
  const uint32_t hi = Bracket(x_, Length, x);
  if (x_[hi] == x) {
    index = hi;
    return true;
  }
  const uint32_t lo = hi - 1;
  if (std::fabs(x_[lo] - x) < tolerance) {
    index = lo;
    return true;
  }
  index = hi;
  return std::fabs(x_[hi] - x) < tolerance;
}

bool CKVRChannel::FindSampleAtTime(const CKVRTimeStamp& t, double tolerance, uint32_t& index) const {
  return FindSampleAtX(SecondsFromStart(t), tolerance, index);
}

// ---- Values at x and ranges ------------------------------------------------------

double CKVRChannel::GetValueAtX(double x, bool noInterpolation, bool zeroOutside) const {
  if (Length == 0 || XMode == KVR_XMODE_MATRIX) return 0.0;
  if (XMode == KVR_XMODE_EQUIDISTANT)
    return EquidistantValueAt(
        *this, x, noInterpolation, zeroOutside, GetFirstX(), GetLastX(),
        [this](uint32_t i) { return WalkBackOverGaps(flags_, i); },
        [this](uint32_t i) { return WalkForwardOverGaps(flags_, Length, i); });
  if (XAscending) {
    if (!(x > x_[0])) return zeroOutside ? 0.0 : values_[0];
    if (x >= x_[Length - 1]) return zeroOutside ? 0.0 : values_[Length - 1];
    const uint32_t hi = Bracket(x_, Length, x);
    if (x_[hi] == x) return values_[hi];
    const uint32_t lo = hi - 1;
    if (noInterpolation) return values_[lo];
    return Lerp(x_[lo], values_[lo], x_[hi], values_[hi], x);
  }
  // Unsorted x: the nearest sample that has a neighbour on the other side of x.
  bool found = false;
  uint32_t d = 0;
  double best = 0.0;
  for (uint32_t i = 0; i < Length; ++i) {
    if (x_[i] == x) {
      g_workCount.samplesVisited += i + 1;
      return values_[i];
    }
    const bool before = i > 0 && StrictlyBetween(x, x_[i - 1], x_[i]);
    const bool after = i + 1 < Length && StrictlyBetween(x, x_[i], x_[i + 1]);
    if (!before && !after) continue;
    const double dist = std::fabs(x - x_[i]);
    if (!found || dist < best) {
      found = true;
      best = dist;
      d = i;
    }
  }
  g_workCount.samplesVisited += Length;
  return ValueBeside(x_, values_, Length, found, d, x);
}

double CKVRChannel::GetValueAtTime(const CKVRTimeStamp& t, bool noInterpolation) const {
  if (Length == 0) return 0.0;
  return GetValueAtX(SecondsFromStart(t), noInterpolation, false);
}

void CKVRChannel::GetValueRange(double& min, double& max, bool positiveOnly, uint32_t start,
                                uint32_t end) const {
  min = max = 0.0;
  if (start == KVR_ALL && end == KVR_ALL) {
    start = 0;
    end = Length;
  }
  if (Length == 0 || start > Length) return;
  // For a matrix the range is that of the y axis, not of the cells: origin 0, step 2 and 5 rows
  // give 0 .. 8.
  if (XMode == KVR_XMODE_MATRIX) {
    const uint32_t rows = GetMatrixRows();
    if (rows == 0) return;
    min = MatrixYOrigin;
    max = MatrixYOrigin + MatrixYStep * (rows - 1);
    return;
  }
  end = std::min(end, Length);
  if (!positiveOnly) {
    double lo = kHuge, hi = -kHuge;
    for (uint32_t i = start; i < end; ++i) {
      if (IsGapAt(i)) continue;
      // The running value must stay the first argument: std::min and std::max return it when the
      // comparison with a NaN is false. Swapped, a NaN sample would take over.
      lo = std::min(lo, values_[i]);
      hi = std::max(hi, values_[i]);
    }
    min = lo;
    max = hi;
    return;
  }
  // The minimum is taken over values above 0 only: -5, 0, 0.1, 20 give 0.1 and 20. Without a
  // positive value both outputs become 1.
  double lo = kHuge, hi = 0.0;
  bool positive = false;
  for (uint32_t i = start; i < end; ++i) {
    if (IsGapAt(i)) continue;
    const double v = values_[i];
    if (v > 0.0) {
      positive = true;
      lo = std::min(lo, v);
    }
    hi = std::max(hi, v);
  }
  if (!positive) {
    min = max = 1.0;
    return;
  }
  min = lo;
  max = hi == 0.0 ? 1.0 : hi;
}

bool CKVRChannel::GetInterpolatedRange(double x1, double x2, double& min, double& max) const {
  if (Length == 0 || GetFirstX() > x2 || GetLastX() < x1) return false;
  // The interpolated values at both limits take part, so the range is right even if x1 and x2 fall
  // between samples.
  const double a = GetValueAtX(x1, false, false);
  const double b = GetValueAtX(x2, false, false);
  min = std::min(a, b);
  max = std::max(a, b);
  const uint32_t i1 = FindNearestIndex(x1);
  const uint32_t i2 = FindNearestIndex(x2);
  const bool bridge = XMode == KVR_XMODE_EQUIDISTANT && flags_;
  double previous = a;
  for (uint32_t i = i1; i <= i2 && i < Length; ++i) {
    // A gap repeats the value before it, starting from the one at x1, which keeps the number
    // stored under a gap out of the range.
    const double v = bridge && flags_[i] ? previous : values_[i];
    min = std::min(min, v);
    max = std::max(max, v);
    previous = v;
  }
  return true;
}

bool CKVRChannel::GetRangeBetween(double x1, double x2, double& min, double& max) const {
  if (Length == 0 || GetFirstX() > x2 || GetLastX() < x1) return false;
  // Starts at the sample at or before x1, so the value in force on entering the interval counts:
  // on a grid 0, 1, 2, ... the limits 1.5 and 3.2 cover samples 1 to 3.
  const uint32_t i1 = FindIndexAtOrBefore(x1);
  const uint32_t i2 = FindIndexAtOrBefore(x2);
  min = kHuge;
  max = -kHuge;
  for (uint32_t i = i1; i <= i2 && i < Length; ++i) {
    min = std::min(min, values_[i]);
    max = std::max(max, values_[i]);
  }
  return true;
}

bool CKVRChannel::GetRangeFromZeroBetween(double x1, double x2, double& min, double& max) const {
  if (Length == 0 || GetFirstX() > x2 || GetLastX() < x1) return false;
  const uint32_t i1 = FindIndexAtOrBefore(x1);
  const uint32_t i2 = FindIndexAtOrBefore(x2);
  if (i2 < i1) {
    min = kHuge;
    max = 0.0;
    return true;
  }
  double lo = kHuge, hi = -kHuge;
  for (uint32_t i = i1; i <= i2 && i < Length; ++i) {
    lo = std::min(lo, values_[i]);
    hi = std::max(hi, values_[i]);
  }
  // The sign of the maximum decides which end is put to 0: 3 .. 7 gives 0 .. 7, -7 .. -3 gives -7
  // .. 0, and -2 .. 5 gives 0 .. 5.
  if (hi >= 0.0) {
    min = 0.0;
    max = hi;
  } else {
    min = lo;
    max = 0.0;
  }
  return true;
}

bool CKVRChannel::GetIndexRangeBetween(double x1, double x2, uint32_t& first, uint32_t& last) const {
  if (Length == 0) return false;
  if (XMode == KVR_XMODE_EXPLICIT) {
    if (x1 <= x_[0]) {
      first = 0;
    } else {
      if (x1 >= x_[Length - 1]) return false;
      // A sample exactly at x1 is left out here, while one at x2 is included: x = 0, 1, 2, 3 with
      // limits 1 and 3 gives indices 2 to 3.
      first = UpperBound(x_, Length, x1);
    }
    if (x2 <= x_[0]) return false;
    last = x2 >= x_[Length - 1] ? Length - 1 : LastAtOrBelow(x_, Length, x2);
    return last >= first;
  }
  const double firstX = GetFirstX();
  if (x1 < firstX) {
    first = 0;
  } else {
    const double q = (x1 - XOffset) / Interval;
    if (q > static_cast<double>(Length - 1)) return false;
    // first may reach Length, which the final comparison with last turns into false.
    first = static_cast<uint32_t>(std::clamp<int64_t>(IntegerPart(q) + 1, 0, Length));
  }
  if (x2 < firstX) return false;
  last = static_cast<uint32_t>(std::clamp<int64_t>(IntegerPart((x2 - XOffset) / Interval), 0, Length - 1));
  // Gaps are trimmed at both ends only; those in between stay inside the index range.
  if (flags_ && XMode == KVR_XMODE_EQUIDISTANT) {
    while (first <= last && first < Length && flags_[first]) ++first;
    while (last >= first && flags_[last]) {
      // last is unsigned and would wrap below 0, so the walk has to end here.
      if (last == 0) return false;
      --last;
    }
  }
  return last >= first;
}

bool CKVRChannel::HasSamplesBetween(double x1, double x2) const {
  if (Length == 0 || XMode == KVR_XMODE_MATRIX) return false;
  if (XMode == KVR_XMODE_EXPLICIT) {
    if (x1 < x_[0]) return x2 >= x_[0];
    if (x1 > x_[Length - 1]) return false;
    // The first sample at or after x1 decides: the interval holds a sample if x2 reaches it.
    const uint32_t i = static_cast<uint32_t>(std::lower_bound(x_, x_ + Length, x1) - x_);
    if (i < Length && x_[i] == x1) return true;
    return i < Length && x2 >= x_[i];
  }
  if (x1 < XOffset) return x2 >= XOffset;
  const int r = RoundToInt((x1 - XOffset) / Interval);
  if (r < 0 || static_cast<uint32_t>(r) >= Length) return false;
  uint32_t i = static_cast<uint32_t>(r);
  if (flags_)
    while (i < Length && flags_[i]) ++i;
  double g = XOffset + Interval * i;
  // Rounding may have landed below x1, and then the next grid point is the candidate. With
  // Interval 1 from 0 and x1 = 1.3, g moves from 1 to 2, so x2 = 1.9 gives false.
  if (x1 > g) g += Interval;
  // Capping x2 at the last valid x keeps a candidate past the end from counting.
  return std::min(x2, GetLastX()) >= g;
}

void CKVRChannel::GetStatistics(double& min, double& max, double& mean, double& deviation, double& xOfMin,
                                double& xOfMax, uint32_t start, uint32_t end) const {
  if (start == 0 && end == 0) end = Length;
  end = std::min(end, Length);
  if (start >= end || start > Length) {
    min = max = mean = deviation = xOfMin = xOfMax = 0.0;
    return;
  }
  double lo = kHuge, hi = -kHuge, sum = 0.0;
  // An index equal to end means that no minimum or maximum was found.
  uint32_t iMin = end, iMax = end, n = 0;
  if (!flags_) {
    for (uint32_t i = start; i < end; ++i) {
      const double v = values_[i];
      if (v < lo) {
        lo = v;
        iMin = i;
      }
      if (v > hi) {
        hi = v;
        iMax = i;
      }
      sum += v;
    }
    n = end - start;
  } else {
    for (uint32_t i = start; i < end; ++i) {
      if (flags_[i]) continue;
      const double v = values_[i];
      if (v < lo) {
        lo = v;
        iMin = i;
      }
      if (v > hi) {
        hi = v;
        iMax = i;
      }
      sum += v;
      ++n;
    }
  }
  // A range of gaps only has no mean; 0 keeps the output defined.
  const double m = n ? sum / n : 0.0;
  // A second pass is needed because the deviations are taken from the finished mean. Values 2, 4,
  // 6 have mean 4 and squares 8, and 8 / (3 - 1) gives a deviation of 2.
  double squares = 0.0;
  if (n > 1) {
    if (!flags_) {
      for (uint32_t i = start; i < end; ++i) {
        const double d = values_[i] - m;
        squares += d * d;
      }
    } else {
      for (uint32_t i = start; i < end; ++i) {
        if (flags_[i]) continue;
        const double d = values_[i] - m;
        squares += d * d;
      }
    }
  }
  min = lo;
  max = hi;
  mean = m;
  deviation = n > 1 ? std::sqrt(squares / (n - 1)) : 0.0;
  // Without a minimum or maximum the x outputs are not written and keep what the caller put there.
  if (iMin < end) xOfMin = GetX(iMin);
  if (iMax < end) xOfMax = GetX(iMax);
}

// ---- Cached flags --------------------------------------------------------------

void CKVRChannel::UpdateAscending() {
  // Equal neighbours count as ascending. Run this after changing x: GetMinX, GetMaxX,
  // FindSampleAtX and GetValueAtX choose their method by the flag.
  XAscending = true;
  if (XMode != KVR_XMODE_EXPLICIT || Length < 2 || !x_) return;
  for (uint32_t i = 1; i < Length; ++i)
    if (x_[i - 1] > x_[i]) {
      XAscending = false;
      return;
    }
}

// A flag array may exist without a gap in it, so the entries are checked. The result is false for
// explicit-x and matrix channels, and CountValid, FindNextGap and FindNextValid then skip the
// flags.
void CKVRChannel::UpdateHasGaps() {
  HasGaps = false;
  if (XMode != KVR_XMODE_EQUIDISTANT || !flags_) return;
  for (uint32_t i = 0; i < Length; ++i)
    if (flags_[i]) {
      HasGaps = true;
      return;
    }
}

// ---- Bulk lookups ------------------------------------------------------------

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// Trees over leaves: node 1 is the root, the leaf of position k is node
// leaves + k, and each node holds the aggregate of its two children, chosen
// so that holds() is true of a node exactly when it is true of a leaf below.
// The first and the last leaf of [from, to) for which holds() is true, or
// kNone.
template <class T, class Holds>
uint32_t FirstLeaf(const std::vector<T>& tree, size_t node, uint32_t nodeFrom, uint32_t nodeTo, uint32_t from,
                   uint32_t to, const Holds& holds) {
  if (nodeTo <= from || to <= nodeFrom || !holds(tree[node])) return kNone;
  if (nodeTo - nodeFrom == 1) return nodeFrom;
  const uint32_t mid = nodeFrom + (nodeTo - nodeFrom) / 2;
  const uint32_t left = FirstLeaf(tree, 2 * node, nodeFrom, mid, from, to, holds);
  return left != kNone ? left : FirstLeaf(tree, 2 * node + 1, mid, nodeTo, from, to, holds);
}

template <class T, class Holds>
uint32_t LastLeaf(const std::vector<T>& tree, size_t node, uint32_t nodeFrom, uint32_t nodeTo, uint32_t from,
                  uint32_t to, const Holds& holds) {
  if (nodeTo <= from || to <= nodeFrom || !holds(tree[node])) return kNone;
  if (nodeTo - nodeFrom == 1) return nodeFrom;
  const uint32_t mid = nodeFrom + (nodeTo - nodeFrom) / 2;
  const uint32_t right = LastLeaf(tree, 2 * node + 1, mid, nodeTo, from, to, holds);
  return right != kNone ? right : LastLeaf(tree, 2 * node, nodeFrom, mid, from, to, holds);
}

// The aggregates of every node above the leaves.
template <class T, class Combine>
void BuildTree(std::vector<T>& tree, uint32_t leaves, const Combine& combine) {
  for (size_t node = leaves - 1; node >= 1; --node) tree[node] = combine(tree[2 * node], tree[2 * node + 1]);
}

}  // namespace

UnsortedSamples::UnsortedSamples(const CKVRChannel& channel) : ch_(channel) {
  const double* x = channel.XData();
  const uint32_t length = channel.Length;
  order_.reserve(length);
  for (uint32_t i = 0; i < length; ++i)
    if (!std::isnan(x[i])) order_.push_back(i);
  // Equal x (0 and -0 among them) stay in the order of their indices.
  std::stable_sort(order_.begin(), order_.end(), [x](uint32_t a, uint32_t b) { return x[a] < x[b]; });
  count_ = static_cast<uint32_t>(order_.size());
  while (leaves_ < count_) leaves_ *= 2;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  sortedX_.resize(count_);
  above_.assign(2 * static_cast<size_t>(leaves_), -kInf);
  below_.assign(2 * static_cast<size_t>(leaves_), kInf);
  first_.assign(2 * static_cast<size_t>(leaves_), kNone);
  for (uint32_t k = 0; k < count_; ++k) {
    const uint32_t i = order_[k];
    sortedX_[k] = x[i];
    // The neighbours whose x is a number: a segment to one of them holds
    // the x strictly between the two.
    double up = -kInf, down = kInf;
    for (const uint32_t n : {i - 1, i + 1}) {
      if (n >= length || std::isnan(x[n])) continue;  // i - 1 wraps round for the first
      up = std::max(up, x[n]);
      down = std::min(down, x[n]);
    }
    above_[leaves_ + k] = up;
    below_[leaves_ + k] = down;
    first_[leaves_ + k] = i;
  }
  BuildTree(above_, leaves_, [](double a, double b) { return std::max(a, b); });
  BuildTree(below_, leaves_, [](double a, double b) { return std::min(a, b); });
  BuildTree(first_, leaves_, [](uint32_t a, uint32_t b) { return std::min(a, b); });
  g_workCount.samplesVisited += length;
}

uint32_t UnsortedSamples::FirstReachingAbove(uint32_t from, uint32_t to, double x) const {
  return FirstLeaf(above_, 1, 0, leaves_, from, to, [x](double up) { return up > x; });
}

uint32_t UnsortedSamples::LastReachingAbove(uint32_t from, uint32_t to, double x) const {
  return LastLeaf(above_, 1, 0, leaves_, from, to, [x](double up) { return up > x; });
}

uint32_t UnsortedSamples::FirstReachingBelow(uint32_t from, uint32_t to, double x) const {
  return FirstLeaf(below_, 1, 0, leaves_, from, to, [x](double down) { return down < x; });
}

uint32_t UnsortedSamples::FirstIndexReaching(uint32_t from, uint32_t to, double x, bool above) const {
  uint32_t best = kNone;
  for (uint32_t k = from; k < to;) {
    const uint32_t j = above ? FirstReachingAbove(k, to, x) : FirstReachingBelow(k, to, x);
    if (j == kNone) break;
    best = std::min(best, order_[j]);
    k = static_cast<uint32_t>(std::upper_bound(sortedX_.begin() + j, sortedX_.begin() + to, sortedX_[j]) -
                              sortedX_.begin());
    ++g_workCount.samplesVisited;
  }
  return best;
}

double UnsortedSamples::ValueAt(double at) const {
  const double* x = ch_.XData();
  const double* v = ch_.ValueData();
  const uint32_t length = ch_.Length;
  if (length == 0) return 0.0;
  // A sample at x: the first one.
  const auto begin = sortedX_.begin();
  const uint32_t split = static_cast<uint32_t>(std::lower_bound(begin, sortedX_.end(), at) - begin);
  if (split < count_ && sortedX_[split] == at) return v[order_[split]];
  // Otherwise the nearest sample with a neighbour on the other side of x,
  // the first one of those equally near. The distance grows away from x on
  // either side, so the equally near ones lie in a run beside the split.
  const uint32_t left = LastReachingAbove(0, split, at);
  const uint32_t right = FirstReachingBelow(split, count_, at);
  if (left == kNone && right == kNone) return v[0];
  double best = 0.0;
  if (left != kNone) best = std::fabs(at - sortedX_[left]);
  if (right != kNone) {
    const double d = std::fabs(at - sortedX_[right]);
    if (left == kNone || d < best) best = d;
  }
  uint32_t d = kNone;
  if (left != kNone) {
    const auto from =
        std::partition_point(begin, begin + split, [at, best](double s) { return std::fabs(at - s) > best; });
    d = std::min(d, FirstIndexReaching(static_cast<uint32_t>(from - begin), split, at, true));
  }
  if (right != kNone) {
    const auto to = std::partition_point(begin + split, sortedX_.end(),
                                         [at, best](double s) { return std::fabs(at - s) <= best; });
    d = std::min(d, FirstIndexReaching(split, static_cast<uint32_t>(to - begin), at, false));
  }
  return ValueBeside(x, v, length, d != kNone, d, at);
}

void UnsortedSamples::RunNear(double at, double tolerance, uint32_t& from, uint32_t& to) const {
  // The samples within the tolerance: the distance falls towards x and grows
  // beyond it, so they are one run of sorted samples.
  const auto begin = sortedX_.begin();
  const auto split = std::lower_bound(begin, sortedX_.end(), at);
  from = static_cast<uint32_t>(
      std::partition_point(begin, split,
                           [at, tolerance](double s) { return !(std::fabs(s - at) < tolerance); }) -
      begin);
  to = static_cast<uint32_t>(
      std::partition_point(split, sortedX_.end(),
                           [at, tolerance](double s) { return std::fabs(s - at) < tolerance; }) -
      begin);
}

bool UnsortedSamples::HasSampleNear(double at, double tolerance) const {
  uint32_t from = 0, to = 0;
  RunNear(at, tolerance, from, to);
  return from != to;
}

bool UnsortedSamples::FindSampleNear(double at, double tolerance, uint32_t& index) const {
  index = 0;
  uint32_t from = 0, to = 0;
  RunNear(at, tolerance, from, to);
  if (from == to) return false;
  // The smallest index of the run, from the nodes that cover it.
  uint32_t first = kNone;
  for (size_t lo = leaves_ + size_t(from), hi = leaves_ + size_t(to); lo < hi; lo /= 2, hi /= 2) {
    if (lo & 1) first = std::min(first, first_[lo++]);
    if (hi & 1) first = std::min(first, first_[--hi]);
  }
  index = first;
  return true;
}

ValueSweep::ValueSweep(const CKVRChannel& channel, const UnsortedSamples* unsorted)
    : ch_(channel), unsorted_(unsorted) {
  if (channel.Length == 0 || channel.XMode == KVR_XMODE_MATRIX) return;
  if (channel.XMode == KVR_XMODE_EQUIDISTANT) {
    kind_ = kEquidistant;
    first_ = channel.GetFirstX();
    last_ = channel.GetLastX();
  } else if (!channel.XAscending) {
    kind_ = kUnsorted;
  }
}

double ValueSweep::ValueAt(double x, bool noInterpolation) {
  switch (kind_) {
    case kEquidistant:
      return EquidistantValueAt(
          ch_, x, noInterpolation, false, first_, last_, [this](uint32_t i) { return BackOverGaps(i); },
          [this](uint32_t i) { return ForwardOverGaps(i); });
    case kUnsorted:
      if (!unsorted_) {
        own_ = std::make_unique<UnsortedSamples>(ch_);
        unsorted_ = own_.get();
      }
      return unsorted_->ValueAt(x);
    case kOther: break;
  }
  return ch_.GetValueAtX(x, noInterpolation, false);  // a binary search for sorted x
}

// A walk that reaches indices walked before stops there: each gap is passed
// about once while the indices move one way.
uint32_t ValueSweep::BackOverGaps(uint32_t i) {
  const uint8_t* flags = ch_.FlagData();
  if (!flags) return i;
  if (backFrom_ <= i && i <= backTo_) return backFrom_;
  uint32_t j = i;
  const bool above = backFrom_ <= backTo_ && i > backTo_;
  while (j > 0 && flags[j] && !(above && j == backTo_)) --j;
  g_workCount.samplesVisited += i - j;
  if (above && j == backTo_) {
    backTo_ = i;
    return backFrom_;
  }
  backFrom_ = j;
  backTo_ = i;
  return j;
}

uint32_t ValueSweep::ForwardOverGaps(uint32_t i) {
  const uint8_t* flags = ch_.FlagData();
  if (!flags) return i;
  if (forwardFrom_ <= i && i <= forwardTo_) return forwardTo_;
  const uint32_t last = ch_.Length - 1;
  uint32_t j = i;
  const bool below = forwardFrom_ <= forwardTo_ && i < forwardFrom_;
  while (j < last && flags[j] && !(below && j == forwardFrom_)) ++j;
  g_workCount.samplesVisited += j - i;
  if (below && j == forwardFrom_) {
    forwardFrom_ = i;
    return forwardTo_;
  }
  forwardFrom_ = i;
  forwardTo_ = j;
  return j;
}
