#include "model/value_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "model/channel.h"
#include "platform/work_count.h"
#include "tests/support/test_support.h"

namespace {

uint64_t Bits(double v) {
  uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

// Every value of the sweep, bit for bit the channel's own value at that x.
void ExpectSameAsChannel(const CKVRChannel& c, const std::vector<double>& xs, bool noInterpolation) {
  ValueSweep sweep(c);
  for (size_t k = 0; k < xs.size(); ++k) {
    const double expected = c.GetValueAtX(xs[k], noInterpolation, false);
    const double got = sweep.ValueAt(xs[k], noInterpolation);
    ASSERT_EQ(Bits(got), Bits(expected)) << "x " << xs[k] << " at " << k << " of " << xs.size();
  }
}

// x drawn from a few levels, so that equal x, equal distances on both sides
// and runs of one x are common; NaN, infinities and both zeros among them.
double DrawX(std::mt19937& random) {
  static const double special[] = {0.0, -0.0, NAN, INFINITY, -INFINITY, 1e300, -1e300, 0.5, 2.5};
  const uint32_t r = random() % 100;
  if (r < 6) return special[random() % (sizeof special / sizeof special[0])];
  if (r < 70) return static_cast<double>(static_cast<int>(random() % 21) - 10);
  return (static_cast<double>(random() % 20001) - 10000.0) / 997.0;
}

// An ascending series over the channel's x, with repeats, exact sample x,
// points half way and the ends beyond.
std::vector<double> Series(std::mt19937& random) {
  std::vector<double> xs = {-double(INFINITY), -1e300, -20.0};
  double x = -12.0;
  while (x < 12.0) {
    xs.push_back(x);
    if (random() % 5 == 0) xs.push_back(x);
    x += (random() % 4) * 0.25;
  }
  for (double v : {20.0, 1e300, double(INFINITY)}) xs.push_back(v);
  return xs;
}

TEST(ValueSweep, GivesTheChannelsValueAtEveryXOfUnsortedChannels) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    CKVRChannel c;
    const uint32_t n = 1 + random() % 40;
    for (uint32_t i = 0; i < n; ++i) c.AppendXY(DrawX(random), static_cast<double>(random() % 1000) - 500.0);
    std::vector<double> xs = Series(random);
    ExpectSameAsChannel(c, xs, round % 2 == 0);
    // In any order, NaN among them.
    std::shuffle(xs.begin(), xs.end(), random);
    xs.insert(xs.begin() + xs.size() / 2, double(NAN));
    ExpectSameAsChannel(c, xs, false);
    const UnsortedSamples sorted(c);
    for (double x : xs)
      for (double tolerance : {0.0, 0.001, 0.3, 1.0, 7.0, double(INFINITY), double(NAN)}) {
        uint32_t index = 0, found = 7;
        const bool near = c.FindSampleAtX(x, tolerance, index);
        ASSERT_EQ(sorted.HasSampleNear(x, tolerance), near) << "x " << x << " tolerance " << tolerance;
        ASSERT_EQ(sorted.FindSampleNear(x, tolerance, found), near)
            << "x " << x << " tolerance " << tolerance;
        // A channel whose x is sorted finds the nearest sample, not the first.
        if (near && !c.XAscending) {
          ASSERT_EQ(found, index) << "x " << x << " tolerance " << tolerance;
        }
      }
  }
}

TEST(ValueSweep, GivesTheChannelsValueAtEveryXOfEquidistantAndSortedChannels) {
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    CKVRChannel c;
    const double intervals[] = {1.0, 0.25, 3.0, -1.0};
    c.Interval = intervals[round % 4];
    c.XOffset = static_cast<double>(static_cast<int>(random() % 7) - 3);
    const uint32_t n = 1 + random() % 40;
    // Gaps in runs, at the ends too.
    for (uint32_t i = 0; i < n; ++i) c.AppendValue(static_cast<double>(random() % 100), random() % 3 == 0);
    std::vector<double> xs = Series(random);
    ExpectSameAsChannel(c, xs, round % 2 == 0);
    std::vector<double> back(xs.rbegin(), xs.rend());
    ExpectSameAsChannel(c, back, round % 2 == 1);

    CKVRChannel sorted;
    double x = -10.0;
    for (uint32_t i = 0; i < n; ++i, x += (random() % 3) * 0.5) sorted.AppendXY(x, static_cast<double>(i));
    ExpectSameAsChannel(sorted, xs, round % 2 == 0);
  }
}

// Resampling looks up each new sample in the channel: carried from one x to
// the next, the lookups walk the samples about once.
TEST(ValueSweep, ResamplingWalksTheSamplesAboutOnce) {
  // x 0, 2, 1, 3, 5, 4, ... steps forward and back, so that it is not sorted.
  const auto unsorted = [](int n) {
    CKVRChannel c;
    for (int i = 0; i < n; ++i)
      c.AppendXY(static_cast<double>(i % 3 == 1 ? i + 1 : i % 3 == 2 ? i - 1 : i), i);
    ASSERT_FALSE(c.XAscending);
    ASSERT_EQ(c.Resample(0.5, false), 0);
  };
  EXPECT_LT(test::WorkGrowth(unsorted, 500), 16.0);
  // Long runs of gaps at both ends and inside.
  const auto gaps = [](int n) {
    CKVRChannel c;
    for (int i = 0; i < 4 * n; ++i) c.AppendValue(i, i < n || i >= 3 * n || (i / 50) % 2 == 1);
    ASSERT_EQ(c.Resample(0.5, false), 0);
  };
  EXPECT_LT(test::WorkGrowth(gaps, 500), 16.0);
}

}  // namespace
