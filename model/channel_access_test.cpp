/*
 * Checks the read side of CKVRChannel on small hand-built channels: sample access, searches by
 * index, x and value, interpolation, windows in x, ranges, statistics, axis comparison and cached
 * flags. One helper builds channels whose x follows from XOffset and Interval, the other builds
 * channels that store an x per sample, and many tests query both because gaps, sorting and limits
 * show up differently in each. Every test builds its own channels, so the tests can run in any
 * order. Queries that answer through reference arguments are often given variables preset to
 * values they must not return, which tells a written output from an untouched one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/geometry.h"
#include "model/channel.h"

namespace {

// Equidistant channel; NaN marks a gap.
CKVRChannel Equidistant(std::vector<double> values, double offset = 0.0, double interval = 1.0) {
  CKVRChannel c;
  c.XOffset = offset;
  c.Interval = interval;
  // A gap is stored as -99 with flag 1, not as NaN. A query that ignores the flag then returns a
  // visible -99, which ValueScans relies on.
  for (double v : values) c.AppendValue(std::isnan(v) ? -99.0 : v, std::isnan(v) ? 1 : 0);
  return c;
}

// Appends in the order given, without sorting, so a test can build an unsorted channel. The values
// must be at least as many as the x, whose count drives the loop.
CKVRChannel Explicit(std::vector<double> x, std::vector<double> values) {
  CKVRChannel c;
  for (size_t i = 0; i < x.size(); ++i) c.AppendXY(x[i], values[i]);
  return c;
}

const double kGap = NAN;

}  // namespace

TEST(KVRChannelAccess, SamplesOfEachForm) {
  CKVRChannel e = Equidistant({5, kGap, 7}, 10, 2);
  EXPECT_EQ(e.GetX(1), 12.0);
  EXPECT_EQ(e.GetX(0xFFFFFFFFu), 10.0);  // negative as a signed index: clamped to 0
  // An index past the end is clamped to the last sample: 10 + 2 * 2 = 14.
  EXPECT_EQ(e.GetX(99), 14.0);
  EXPECT_EQ(e.GetValue(1), 0.0);  // a gap reads 0
  EXPECT_EQ(e.GetFlag(1), 1);
  EXPECT_EQ(e.CountValid(), 2u);
  EXPECT_EQ(e.FindNextGap(0), 1u);
  EXPECT_EQ(e.FindNextValid(1), 2u);
  EXPECT_EQ(e.GetMeanValue(), 6.0);
  // Both searches include the start index. FindNextGap answers the channel length when nothing is
  // found, 2 in the next check.
  EXPECT_EQ(Equidistant({1, 2, 3, 4, 5, 6}).FindNextValid(5), 5u);
  EXPECT_EQ(Equidistant({1, 2}).FindNextGap(0), 2u);

  // Gaps at either end do not count: the first valid index 2 gives 1 + 2 * 0.5 = 2.0, the last
  // valid index 3 gives 2.5.
  CKVRChannel lead = Equidistant({kGap, kGap, 3, 4, kGap}, 1, 0.5);
  EXPECT_EQ(lead.GetFirstX(), 2.0);
  EXPECT_EQ(lead.GetLastX(), 2.5);
  EXPECT_EQ(lead.GetFirstSampleTime().GetDayNumber(), lead.StartTime.PlusSeconds(2.0).GetDayNumber());

  // Out of order, so the first x is the smallest, 1, and not the stored x of index 0. Steps count
  // by size: 3 to 1 is 2, 1 to 2 is 1.
  CKVRChannel x = Explicit({3, 1, 2}, {30, 10, 20});
  EXPECT_FALSE(x.XAscending);
  EXPECT_EQ(x.GetMinX(), 1.0);
  EXPECT_EQ(x.GetMaxX(), 3.0);
  EXPECT_EQ(x.GetFirstX(), 1.0);
  EXPECT_EQ(x.GetSmallestStep(), 1.0);
  double lo, hi;
  x.GetStepRange(lo, hi);
  EXPECT_EQ(lo, 1.0);
  EXPECT_EQ(hi, 2.0);
  // Two equal x leave no step above zero to report, and the result is the huge value 1e300.
  EXPECT_EQ(Explicit({4, 4}, {0, 0}).GetSmallestStep(), 1e300);

  CKVRChannel empty;
  EXPECT_EQ(empty.GetX(0), 0.0);
  EXPECT_EQ(empty.GetValue(0), 0.0);
  EXPECT_EQ(empty.GetLastValue(), 0.0);
  EXPECT_EQ(empty.GetMinValue(0, 5), 0.0);

  // A matrix read from a damaged file may claim no columns.
  CKVRChannel m = Equidistant({1, 2, 3}, 4);
  m.XMode = KVR_XMODE_MATRIX;
  m.MatrixColumns = 0;
  EXPECT_EQ(m.GetLastX(), 4.0);
  // Preset to 7 so that the zeros below prove both outputs were written.
  double a = 7, b = 7;
  m.GetValueRange(a, b, false);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(b, 0.0);
}

TEST(KVRChannelAccess, ValueScans) {
  CKVRChannel c = Equidistant({1, 5, kGap, 2, 5}, 0, 2);
  EXPECT_EQ(c.GetMinValue(0, 0xFFFFFFFFu), -99.0);  // gaps are not skipped here
  EXPECT_EQ(c.GetMaxValue(3, 9), 5.0);
  // A start after the end is an empty range and gives 0, whereas the end 9 above is merely cut to
  // the channel.
  EXPECT_EQ(c.GetMaxValue(3, 2), 0.0);
  // The maximum 5 stands at indices 1 and 4; the first one wins, at x 1 * 2 = 2.
  EXPECT_EQ(c.GetXOfMaximum(), 2.0);
  CKVRChannel r = Equidistant({0, 10, 20, 10}, 0, 1);
  // 15 lies halfway between 10 at x 1 and 20 at x 2. The falling side crosses it again at 2.5, but
  // the first crossing counts.
  EXPECT_EQ(r.GetXAtValue(15), 1.5);
  EXPECT_EQ(r.GetXAtValue(20), 2.0);
  EXPECT_EQ(r.GetXAtValue(99), 0.0);
  // A value that is never reached gives the first x. The channel starts at 4 to tell that from a
  // plain 0.
  EXPECT_EQ(Explicit({4, 5}, {0, 1}).GetXAtValue(9), 4.0);
  EXPECT_EQ(r.GetXAtValueInRange(-1, 15, 3, 4), 2.5);  // the pair (2, 3) is tested at i = 3
  // The first argument is the answer when no pair is tested, as in this empty range.
  EXPECT_EQ(r.GetXAtValueInRange(-1, 15, 3, 3), -1.0);
  EXPECT_TRUE(Equidistant({1, 1, 2}).IsValuesAscending());
  EXPECT_FALSE(Equidistant({1, 1, 2}).IsValuesStrictlyAscending());
  // 1e-21 passes as 0, so the test for 0 and 1 has a small tolerance.
  EXPECT_TRUE(Equidistant({0, 1, 1e-21}).IsDigital());
  EXPECT_FALSE(Equidistant({0, 0.5}).IsDigital());
  EXPECT_FALSE(CKVRChannel().IsDigital());
}

TEST(KVRChannelAccess, ValueAtX) {
  // 1, gap, 3, 5 at XOffset 10, Interval 2.
  const CKVRChannel e = Equidistant({1, kGap, 3, 5}, 10, 2);
  const CKVRChannel s = Explicit({0, 1, 2, 3}, {5, 10, 20, 30});
  // Unsorted x are still interpolated between neighbouring samples: 1.5 falls between x 2 and x 1
  // and gives 15. Beyond all x the result is 0 even without zeroOutside, where a sorted channel
  // holds its end value.
  const CKVRChannel u = Explicit({0, 2, 1}, {0, 20, 10});
  struct Case {
    const CKVRChannel* c;
    double x;
    // With noInterpolation the sample at or before x is held. With zeroOutside both end x already
    // count as outside, so s gives 0 at x 0; without it the end values continue outwards.
    bool noInterpolation, zeroOutside;
    double expected;
  } cases[] = {
      {&e, 13, false, false, 2.5},                                // bridged over the gap between x 10 and 14
      {&e, 13, true, false, 1.0},    {&e, 16, false, true, 0.0},  // the last x already counts as outside
      {&e, 16, false, false, 5.0},   {&e, 9, false, true, 0.0},     {&e, 9, false, false, 1.0},
      {&e, 30, false, false, 5.0},   {&s, 1.5, false, false, 15.0}, {&s, 1.5, true, false, 10.0},
      {&s, 2.0, true, false, 20.0},  {&s, 0.0, false, true, 0.0},   {&s, -1.0, false, false, 5.0},
      {&s, 5.0, false, false, 30.0}, {&u, 1.5, false, false, 15.0}, {&u, 1.0, false, false, 10.0},
      {&u, 7.0, false, false, 0.0},
  };
  for (const Case& k : cases)
    EXPECT_DOUBLE_EQ(k.c->GetValueAtX(k.x, k.noInterpolation, k.zeroOutside), k.expected)
        << (k.c == &e   ? "equidistant "
            : k.c == &s ? "sorted "
                        : "unsorted ")
        << k.x;
  EXPECT_EQ(e.GetValueAtTime(e.StartTime.PlusSeconds(13), false), 2.5);
  EXPECT_EQ(CKVRChannel().GetValueAtX(1, false, false), 0.0);
}

TEST(KVRChannelAccess, IndexSearches) {
  const CKVRChannel x = Explicit({0, 1, 2, 4}, {0, 0, 0, 0});
  EXPECT_EQ(x.FindNearestIndex(0.5), 1u);  // a tie takes the later sample
  EXPECT_EQ(x.FindNearestIndex(3.1), 3u);
  EXPECT_EQ(x.FindNearestIndex(-5), 0u);
  EXPECT_EQ(x.FindIndexAtOrBefore(3.9), 2u);
  EXPECT_EQ(x.FindIndexAtOrBefore(2.0), 2u);
  EXPECT_EQ(x.FindIndexAtOrBefore(9), 3u);
  EXPECT_EQ(x.FindIndexAtOrAfter(2.5), 3u);
  EXPECT_EQ(x.FindIndexAtOrAfter(2.0), 2u);

  const CKVRChannel e = Equidistant({kGap, kGap, kGap, 4, 5}, 0, 1);
  // Index 2 is a gap and no valid sample precedes it, so the answer falls back to 0, itself a gap
  // here. A caller cannot take the returned index as proof of a valid sample.
  EXPECT_EQ(e.FindIndexAtOrBefore(2.5), 0u);
  EXPECT_EQ(e.FindIndexAtOrBefore(3.5), 3u);
  EXPECT_EQ(e.FindIndexAtOrBefore(-1), 0u);
  EXPECT_EQ(e.FindIndexAtOrBefore(100), 4u);
  EXPECT_EQ(e.FindNearestIndex(100), 4u);
  EXPECT_EQ(e.FindIndexAtOrBeforeTime(e.StartTime.PlusSeconds(4)), 4u);

  // The index is written on failure too, and is then not always the nearest: x 2.5 reports 3 (x 4)
  // although index 2 is closer. Past the end of e it is 0. The tolerance is inclusive, so 0.0
  // accepts an exact hit.
  struct Case {
    const CKVRChannel* c;
    double x, tolerance;
    bool found;
    uint32_t index;
  } cases[] = {
      {&x, 2.05, 0.1, true, 2}, {&x, 2.5, 0.1, false, 3}, {&x, 3.95, 0.1, true, 3}, {&x, -0.05, 0.1, true, 0},
      {&x, 2.0, 0.0, true, 2},  {&e, 1.0, 0.5, false, 1}, {&e, 3.1, 0.2, true, 3},  {&e, 9.0, 0.5, false, 0},
  };
  for (const Case& k : cases) {
    // 99 lies outside both channels, so an index left unwritten fails the check.
    uint32_t index = 99;
    EXPECT_EQ(k.c->FindSampleAtX(k.x, k.tolerance, index), k.found) << k.x;
    EXPECT_EQ(index, k.index) << k.x;
  }
}

TEST(KVRChannelAccess, WindowsInX) {
  uint32_t first = 0, last = 0;
  const CKVRChannel x = Explicit({0, 1, 2, 3}, {5, 6, 7, 8});
  // The window is open at its start and closed at its end: the sample at x 1 is left out, the one
  // at x 3 is taken. Windows laid end to end thus never share a sample.
  ASSERT_TRUE(x.GetIndexRangeBetween(1, 3, first, last));
  EXPECT_EQ(first, 2u);
  EXPECT_EQ(last, 3u);
  ASSERT_TRUE(x.GetIndexRangeBetween(-1, 1.5, first, last));
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(last, 1u);
  EXPECT_FALSE(x.GetIndexRangeBetween(3, 9, first, last));
  EXPECT_FALSE(x.GetIndexRangeBetween(1.2, 1.8, first, last));

  const CKVRChannel e = Equidistant({0, kGap, 2, kGap, 4}, 0, 1);
  ASSERT_TRUE(e.GetIndexRangeBetween(0, 3.5, first, last));
  EXPECT_EQ(first, 2u);  // 1 would follow x1, but it is a gap
  EXPECT_EQ(last, 2u);
  // Only index 3 lies after 2 and up to 3.5, and it is a gap.
  EXPECT_FALSE(e.GetIndexRangeBetween(2, 3.5, first, last));

  EXPECT_TRUE(x.HasSamplesBetween(1.5, 2.0));
  EXPECT_FALSE(x.HasSamplesBetween(1.5, 1.9));
  // Unlike GetIndexRangeBetween, this window includes both ends, so a single point can hold a
  // sample.
  EXPECT_TRUE(x.HasSamplesBetween(1.0, 1.0));
  EXPECT_FALSE(x.HasSamplesBetween(4, 5));
  EXPECT_TRUE(e.HasSamplesBetween(0.6, 2.0));
  EXPECT_FALSE(e.HasSamplesBetween(2.4, 2.9));

  double lo = 0, hi = 0;
  ASSERT_TRUE(x.GetInterpolatedRange(0.5, 1.5, lo, hi));
  EXPECT_EQ(lo, 5.5);
  EXPECT_EQ(hi, 7.0);  // the nearest samples 1 .. 2 widen the interpolated ends
  ASSERT_TRUE(e.GetInterpolatedRange(0.9, 1.1, lo, hi));  // the gap's value stays out
  EXPECT_DOUBLE_EQ(lo, 0.9);
  EXPECT_DOUBLE_EQ(hi, 1.1);
  EXPECT_FALSE(x.GetInterpolatedRange(4, 5, lo, hi));
  // Stored samples only, without interpolated ends: the 5 comes from x 0, the last sample before
  // the window, and the 7 from x 2.
  ASSERT_TRUE(x.GetRangeBetween(0.5, 2.5, lo, hi));
  EXPECT_EQ(lo, 5.0);
  EXPECT_EQ(hi, 7.0);
  const CKVRChannel neg = Explicit({0, 1}, {-3, -1});
  // Zero always belongs to this range, so the samples -3 and -1 give -3 to 0.
  ASSERT_TRUE(neg.GetRangeFromZeroBetween(0, 1, lo, hi));
  EXPECT_EQ(lo, -3.0);
  EXPECT_EQ(hi, 0.0);
}

TEST(KVRChannelAccess, ValueRange) {
  // With positiveOnly, zero and negative values are skipped, and a channel without positive values
  // gives 1 to 1. Gaps alone leave the inverted pair 1e300, -1e300, which a caller can recognise
  // by min > max.
  struct Case {
    std::vector<double> values;
    bool positiveOnly;
    double min, max;
  } cases[] = {
      {{-3, 0, 2, 5}, true, 2, 5},       {{-3, -1}, true, 1, 1},
      {{-3, 0, 2, 5}, false, -3, 5},     {{kGap, kGap}, false, 1e300, -1e300},
      {{0.5, kGap, -2}, true, 0.5, 0.5},
  };
  for (const Case& k : cases) {
    double lo = 7, hi = 7;
    Equidistant(k.values).GetValueRange(lo, hi, k.positiveOnly);
    EXPECT_EQ(lo, k.min);
    EXPECT_EQ(hi, k.max);
  }
  // Each value equals its index, so the results show directly that 10 is included and 20 is not.
  std::vector<double> ramp;
  for (int i = 0; i < 30; ++i) ramp.push_back(i);
  for (bool positive : {false, true}) {
    double lo = 0, hi = 0;
    Equidistant(ramp).GetValueRange(lo, hi, positive, 10, 20);
    EXPECT_EQ(lo, 10.0);
    EXPECT_EQ(hi, 19.0);
  }
}

TEST(KVRChannelAccess, Statistics) {
  double mn, mx, mean, dev, xMin = -5, xMax = -5;
  Equidistant({1, 2, 3, 4}, 10, 1).GetStatistics(mn, mx, mean, dev, xMin, xMax);
  EXPECT_EQ(mn, 1.0);
  EXPECT_EQ(mx, 4.0);
  EXPECT_EQ(mean, 2.5);
  // The deviation divides by n - 1: the squares 2.25 + 0.25 + 0.25 + 2.25 make 5, over 3.
  EXPECT_DOUBLE_EQ(dev, std::sqrt(5.0 / 3.0));
  EXPECT_EQ(xMin, 10.0);
  EXPECT_EQ(xMax, 13.0);

  // Gaps are left out; the first of equal extremes wins; half-open range.
  Equidistant({9, kGap, 2, 2, 8, 8, 1}).GetStatistics(mn, mx, mean, dev, xMin, xMax, 1, 6);
  EXPECT_EQ(mn, 2.0);
  EXPECT_EQ(mx, 8.0);
  // Indices 1 to 5 hold a gap, 2, 2, 8 and 8: 20 / 4 = 5. The 9 and the 1 outside the range would
  // otherwise be the extremes.
  EXPECT_EQ(mean, 5.0);
  EXPECT_EQ(xMin, 2.0);
  EXPECT_EQ(xMax, 4.0);

  // A range of gaps only: no sample, a mean of 0 and the x outputs untouched.
  xMin = xMax = -5;
  Equidistant({1, kGap, kGap, 4}).GetStatistics(mn, mx, mean, dev, xMin, xMax, 1, 3);
  EXPECT_EQ(mn, 1e300);
  EXPECT_EQ(mx, -1e300);
  EXPECT_EQ(mean, 0.0);
  EXPECT_EQ(dev, 0.0);
  EXPECT_EQ(xMin, -5.0);

  // An empty range differs from one of gaps only: the outputs become 0, including xMin, which
  // still held -5.
  Equidistant({1, 2}).GetStatistics(mn, mx, mean, dev, xMin, xMax, 2, 2);
  EXPECT_EQ(mn, 0.0);
  EXPECT_EQ(xMin, 0.0);
}

TEST(KVRChannelAccess, AxesStepsAndCachedFlags) {
  CKVRChannel a = Equidistant({1, 2, 3});
  CKVRChannel b = Equidistant({4, 5, 6});
  // With equal start times, only the x axes themselves can decide the comparison.
  b.StartTime = a.StartTime;
  EXPECT_TRUE(a.HasEqualXAxis(b, 0));
  b.Interval = 2;
  EXPECT_FALSE(a.HasEqualXAxis(b, 0));
  CKVRChannel p = Explicit({0, 1, 2}, {0, 0, 0});
  CKVRChannel q = Explicit({0, 1.05, 2}, {0, 0, 0});
  q.StartTime = p.StartTime;
  EXPECT_TRUE(p.HasEqualXAxis(q, 0.1));
  EXPECT_FALSE(p.HasEqualXAxis(q, 0.01));
  EXPECT_FALSE(p.HasEqualXAxis(a, 1));

  double step = 0;
  // Five of the six steps are 1, a clear majority.
  CKVRChannel d = Explicit({0, 1, 2, 3, 3.5, 4.5, 5.5}, {0, 0, 0, 0, 0, 0, 0});
  EXPECT_TRUE(d.GetDominantStep(step, 0.01));
  EXPECT_EQ(step, 1.0);
  CKVRChannel half = Explicit({0, 1, 2, 2.5, 3}, {0, 0, 0, 0, 0});
  EXPECT_FALSE(half.GetDominantStep(step, 0.01));  // 2 of 4 steps: not more than half
  EXPECT_EQ(step, 1.0);

  // The diagonal from (0, 0) to (1, 1) crosses this square although no sample lies inside, so the
  // connecting lines are what is tested. The level line at 1 passes above it.
  CKVRDoubleRect rect{0.4, 0.4, 0.6, 0.6};
  EXPECT_TRUE(Explicit({0, 1}, {0, 1}).IntersectsRect(rect));
  EXPECT_FALSE(Explicit({0, 1}, {1, 1}).IntersectsRect(rect));
  EXPECT_FALSE(Equidistant({0, 1}).IntersectsRect(rect));

  CKVRChannel u = Explicit({0, 2, 1}, {0, 0, 0});
  u.SetX(1, 0.5);
  u.SetX(2, 1.0);
  // The x are now 0, 0.5, 1; the call derives the cached flag afresh from them.
  u.UpdateAscending();
  EXPECT_TRUE(u.XAscending);
  CKVRChannel g = Equidistant({1, kGap});
  // Set wrong by hand, so that only a fresh look at the sample flags can restore it.
  g.HasGaps = false;
  g.UpdateHasGaps();
  EXPECT_TRUE(g.HasGaps);
}

TEST(KVRChannelAccess, NaNXValuesKeepSearchesInsideTheChannel) {
  // A NaN x compares false with everything, so the channel still counts as
  // sorted: the binary searches must stay inside the arrays all the same.
  const CKVRChannel c = Explicit({0, NAN, NAN, 2}, {1, 2, 3, 4});
  const CKVRChannel one = Explicit({NAN}, {5});
  uint32_t index = 0, first = 0, last = 0;
  for (double x : {-1.0, 0.5, 1.0, 1.5, 3.0, static_cast<double>(NAN)}) {
    for (const CKVRChannel* k : {&c, &one}) {
      // The indices are unsigned, so one that ran below 0 would wrap to a huge number and fail
      // this check as well.
      EXPECT_LT(k->FindIndexAtOrBefore(x), k->Length);
      EXPECT_LT(k->FindIndexAtOrAfter(x), k->Length);
      EXPECT_LT(k->FindNearestIndex(x), k->Length);
      k->FindSampleAtX(x, 0.1, index);
      EXPECT_LT(index, k->Length);
      // The bounds are checked only on success, when the call vouches for them.
      if (k->GetIndexRangeBetween(-5, x, first, last)) {
        EXPECT_LT(last, k->Length);
      }
      const double v = k->GetValueAtX(x, false, false);
      // Interpolating with a NaN x may give NaN. Any other result must lie within the stored
      // values, 1 to 4 in c and 5 in one.
      EXPECT_TRUE(std::isnan(v) || (v >= 1 && v <= 5));
    }
  }
}
