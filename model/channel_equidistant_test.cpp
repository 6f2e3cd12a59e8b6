/*
 * These tests build small channels, run an analysis or conversion of CKVRChannel on them and check
 * the outcome. The analyses take a range of sample indices with an exclusive end and report
 * through references whether the values, the x or their successive differences lie on an even
 * grid, with its step, minimum and number of levels. The conversions change the channel itself, so
 * their tests look at XMode, Length, XOffset, Interval and the gap flags afterwards. The
 * long-range tests check that analysing in slices or in one shared pass changes no result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <functional>
#include <vector>

#include "foundation/status.h"
#include "model/channel.h"

namespace {

// Appends values only, with no x, so a sample's position follows from its index.
CKVRChannel Values(const std::vector<double>& values) {
  CKVRChannel c;
  for (double v : values) c.AppendValue(v);
  return c;
}

// Without values, sample i gets 10 * i, so a value still tells which sample it was after gaps have
// been put in between. If values are passed, there must be at least one for each x.
CKVRChannel Explicit(const std::vector<double>& x, std::vector<double> values = {}) {
  CKVRChannel c;
  for (size_t i = 0; i < x.size(); ++i) c.AppendXY(x[i], values.empty() ? 10.0 * i : values[i]);
  return c;
}

// A flagged sample reads as NaN whatever value is stored under it, so tests can write gaps
// directly into their expected lists.
std::vector<double> Samples(const CKVRChannel& c) {
  std::vector<double> out;
  for (uint32_t i = 0; i < c.Length; ++i) out.push_back(c.GetFlag(i) ? NAN : c.ValueData()[i]);
  return out;
}

// Compares with NaN standing for a gap.
void ExpectSamples(const CKVRChannel& c, const std::vector<double>& expected) {
  // The ASSERT leaves only this helper when the sizes differ; it keeps the loop below from reading
  // past the shorter list, while the calling test goes on.
  const std::vector<double> got = Samples(c);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    // NaN compares unequal even to itself, so gaps need a branch of their own.
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << i;
    } else {
      EXPECT_DOUBLE_EQ(got[i], expected[i]) << i;
    }
  }
}

}  // namespace

// On success the level count is range / step + 1: {0.5, 1.0, 2.5} spans 2.0 in steps of 0.5, which
// makes 5 levels, and {-4, 6, 1, -4} spans 10 in steps of 5, which makes 3. A constant channel has
// no difference to take a step from and reports step 1 with one level.
TEST(KVRChannelQuantisation, LevelAnalysis) {
  struct Case {
    std::vector<double> values;
    bool ok;
    double step, min;
    uint32_t count;
  } cases[] = {
      {{0.5, 1.0, 2.5}, true, 0.5, 0.5, 5},
      {{0, 1.0 / 3, 1}, true, 1.0 / 3, 0, 4},
      {{0, 0.1, M_PI}, false, 0, 0, 0},
      {{7, 7, 7}, true, 1, 7, 1},
      // Differences below the relative resolution leave no grid (no step of
      // range / 0).
      {{1.0, 1.0 + 1e-14, 1.0 + 2e-14}, false, 0, 0, 0},
      {{-4, 6, 1, -4}, true, 5, -4, 3},
  };
  for (const Case& k : cases) {
    CKVRChannel c = Values(k.values);
    // No row expects these start values, so the failing rows also prove that step, min and count
    // are set to zero and not left as they were.
    double step = -1, min = -1;
    uint32_t count = 99;
    // The second value serves as the row's label, so each row needs at least two values.
    EXPECT_EQ(c.AnalyseValueQuantisation(step, min, count, 0, c.Length), k.ok) << k.values[1];
    EXPECT_DOUBLE_EQ(step, k.step) << k.values[1];
    EXPECT_EQ(min, k.min) << k.values[1];
    EXPECT_EQ(count, k.count) << k.values[1];
  }
  // A one-sample channel never qualifies, whatever the range.
  double step, min;
  uint32_t count;
  EXPECT_FALSE(Values({3}).AnalyseValueQuantisation(step, min, count, 0, 1));
  // The range alone is analysed.
  CKVRChannel c = Values({0.3, 2, 4, 8, M_PI});
  // The end index is exclusive: samples 1 to 3 are 2, 4 and 8, which gives step 2 and (8 - 2) / 2
  // + 1 = 4 levels. Including 0.3 or M_PI would break the grid.
  EXPECT_TRUE(c.AnalyseValueQuantisation(step, min, count, 1, 4));
  EXPECT_EQ(step, 2.0);
  EXPECT_EQ(count, 4u);
  CKVRChannel x = Explicit({0, 0.25, 1});
  EXPECT_TRUE(x.AnalyseXQuantisation(step, min, count, 0, 3));
  EXPECT_EQ(step, 0.25);
  EXPECT_EQ(count, 5u);
}

// Here the grid is that of the differences between neighbours, and 0 counts as a level too: a ramp
// with the single difference 2 reports min 0 and two levels, 0 and 2.
TEST(KVRChannelQuantisation, DeltaAnalysis) {
  double step, min;
  uint32_t count;
  CKVRChannel c = Values({10, 12, 14, 16});
  ASSERT_TRUE(c.AnalyseValueDeltaQuantisation(step, min, count, 0, 4));
  EXPECT_EQ(step, 2.0);
  EXPECT_EQ(min, 0.0);
  EXPECT_EQ(count, 2u);

  // All differences are 0, so the step falls back to 1 with a single level, as for constant
  // values.
  CKVRChannel flat = Values({5, 5, 5});
  ASSERT_TRUE(flat.AnalyseValueDeltaQuantisation(step, min, count, 0, 3));
  EXPECT_EQ(step, 1.0);
  EXPECT_EQ(count, 1u);

  CKVRChannel mixed = Values({0, 3, 1, 4, 4});  // differences 3, -2, 3, 0, 0
  // Neither 2 nor 3 divides all the differences, but 1 does; from -2 to 3 that makes 6 levels.
  ASSERT_TRUE(mixed.AnalyseValueDeltaQuantisation(step, min, count, 0, 5));
  EXPECT_EQ(min, -2.0);
  EXPECT_EQ(step, 1.0);
  EXPECT_EQ(count, 6u);

  EXPECT_FALSE(Values({0, 0.1, M_PI, 2}).AnalyseValueDeltaQuantisation(step, min, count, 0, 4));
  EXPECT_EQ(count, 0u);
  // The range 1 to 2 holds one sample and therefore no difference to analyse.
  EXPECT_FALSE(Values({1, 2, 3}).AnalyseValueDeltaQuantisation(step, min, count, 1, 2));

  CKVRChannel x = Explicit({0, 1, 2, 3});
  ASSERT_TRUE(x.AnalyseXDeltaQuantisation(step, min, count, 0, 4));
  EXPECT_EQ(step, 1.0);
  EXPECT_EQ(count, 2u);
}

// The grid tests run over long channels in chunks: one value off the grid
// (or NaN) fails the analysis wherever it sits, also at a chunk's edges and
// at the ends.
TEST(KVRChannelQuantisation, OneValueOffTheGridAnywhere) {
  constexpr uint32_t n = 1000;
  std::vector<double> levels(n), walk(n);
  double w = 100;
  for (uint32_t i = 0; i < n; ++i) {
    // Multiples of 0.25 and 0.5 of this size are exact in binary, so the steps found can be
    // compared with EXPECT_EQ.
    levels[i] = 0.25 * ((i * 7) % 40);  // quarter steps
    walk[i] = w;                        // differences in half steps
    // The cast keeps the subtraction signed; in unsigned arithmetic 0 - 4 would wrap to a huge
    // number. The steps run from -2 to 2.
    w += 0.5 * (static_cast<int>((i * 13) % 9) - 4);
  }
  double step, min;
  uint32_t count;
  ASSERT_TRUE(Values(levels).AnalyseValueQuantisation(step, min, count, 0, n));
  EXPECT_EQ(step, 0.25);
  ASSERT_TRUE(Values(walk).AnalyseValueDeltaQuantisation(step, min, count, 0, n));
  EXPECT_EQ(step, 0.5);
  // Covers the first and last two samples and both sides of the multiples of 256.
  for (uint32_t at : {0u, 1u, 255u, 256u, 257u, 511u, 512u, 998u, 999u}) {
    for (double bad : {M_PI, std::nan("")}) {
      std::vector<double> l = levels, d = walk;
      l[at] = bad;
      // The walk is shifted by about 0.00314 rather than replaced, which is enough to push the
      // differences to its neighbours off the half steps.
      d[at] = std::isnan(bad) ? bad : d[at] + 1e-3 * bad;
      EXPECT_FALSE(Values(l).AnalyseValueQuantisation(step, min, count, 0, n)) << at << " " << bad;
      EXPECT_FALSE(Values(d).AnalyseValueDeltaQuantisation(step, min, count, 0, n)) << at << " " << bad;
    }
  }
}

TEST(KVRChannelEquidistance, MeanStepAndCountSteps) {
  double step = 0;
  // The last step, 1.002, is 0.2 % longer than the others, beyond the 0.1 % by which steps may
  // differ; 1.0005 in the next line is within it.
  EXPECT_FALSE(Explicit({0, 1, 2, 3.002}).GetMeanStep(step));
  ASSERT_TRUE(Explicit({0, 1, 2, 3.0005}).GetMeanStep(step));
  EXPECT_DOUBLE_EQ(step, 3.0005 / 3);
  // A single sample succeeds with step 0, so a caller must not divide by the step on the strength
  // of the return value alone.
  ASSERT_TRUE(Explicit({4}).GetMeanStep(step));
  EXPECT_EQ(step, 0.0);
  CKVRChannel gaps;
  // The second argument flags the sample as a gap; with no valid sample there is no mean step.
  gaps.AppendValue(1, 1);
  EXPECT_FALSE(gaps.GetMeanStep(step));

  CKVRChannel c = Explicit({0, 1, 2, 4, 5, 6});
  // The steps are 1, 1, 2, 1, 1, so four match. Counting from index 3 leaves only 4 to 5 and 5 to
  // 6.
  EXPECT_EQ(c.CountSteps(1, 0, 0.001), 4u);
  EXPECT_EQ(c.CountSteps(1, 3, 0.001), 2u);
  // Without explicit x the result here is the number of samples, 3, not the two steps between
  // them.
  EXPECT_EQ(Values({1, 2, 3}).CountSteps(1, 0, 0.001), 3u);
  EXPECT_EQ(Explicit({1}).CountSteps(1, 0, 0.001), 0u);
}

// Detection turns explicit x into an offset and interval if each x falls on a slot of its own, and
// fills the empty slots with flagged gaps. Thus {0, 1, 4, 5, 6} becomes seven slots with gaps at 2
// and 3. Too many slots for the samples present, as in {0, 1, 10}, leave the channel explicit.
TEST(KVRChannelEquidistance, DetectEquidistant) {
  struct Case {
    const char* name;
    std::vector<double> x;
    bool equidistant;
    double offset, interval;
    std::vector<double> samples;  // NaN: gap
  } cases[] = {
      {"even steps", {2, 2.5, 3, 3.5}, true, 2, 0.5, {0, 10, 20, 30}},
      {"hole at 3", {0, 1, 2, 4, 5}, true, 0, 1, {0, 10, 20, NAN, 30, 40}},
      {"two holes", {0, 1, 4, 5, 6}, true, 0, 1, {0, 10, NAN, NAN, 20, 30, 40}},
      {"ratio 1.5", {0, 1, 2.5, 3.5}, false, 0, 1, {}},
      {"K above 2 Length", {0, 1, 10}, false, 0, 1, {}},
      {"one sample", {7}, true, 7, 1, {0}},
      {"no sample", {}, true, 0, 1, {}},
      // A repeated x has no slot of its own: folding it would lose a sample.
      {"duplicate x", {0, 1, 1, 2, 4}, false, 0, 1, {}},
      {"all equal", {3, 3, 3}, false, 0, 1, {}},
      // Steps of 2.5 and 1.5 grid steps add up, but neither is a multiple.
      {"off the grid", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12.5, 14, 15, 16}, false, 0, 1, {}},
  };
  for (const Case& k : cases) {
    CKVRChannel c = Explicit(k.x);
    c.SetXMode(KVR_XMODE_EXPLICIT);  // "no sample" starts explicit too
    // Detection may lengthen the channel by inserting gaps, so a refusal has to be checked against
    // the length before it.
    const uint32_t before = c.Length;
    c.DetectEquidistant();
    EXPECT_EQ(c.XMode == KVR_XMODE_EQUIDISTANT, k.equidistant) << k.name;
    if (!k.equidistant) {
      EXPECT_EQ(c.Length, before) << k.name;
      continue;
    }
    EXPECT_EQ(c.XOffset, k.offset) << k.name;
    EXPECT_DOUBLE_EQ(c.Interval, k.interval) << k.name;
    // Once offset and interval describe the positions, the x array is gone; code holding a pointer
    // to it must fetch it again and expect null.
    EXPECT_EQ(c.XData(), nullptr) << k.name;
    ExpectSamples(c, k.samples);
    EXPECT_EQ(c.HasGaps, c.CountValid() < c.Length) << k.name;
  }
  // Steps within 0.1 % of each other are one step: their mean.
  CKVRChannel close = Explicit({0, 1, 2.0009, 3.0009});
  close.DetectEquidistant();
  EXPECT_EQ(close.XMode, KVR_XMODE_EQUIDISTANT);
  EXPECT_DOUBLE_EQ(close.Interval, 3.0009 / 3);
  EXPECT_EQ(close.Length, 4u);
  // More than 100 grid steps: only the steps among the first 100 samples are
  // counted.
  std::vector<double> many;
  // Of the 301 slots from 0 to 150, slots 150 and 151 are left out, so 299 samples remain.
  for (int i = 0; i <= 300; ++i)
    if (i != 150 && i != 151) many.push_back(i * 0.5);
  CKVRChannel grid = Explicit(many);
  grid.DetectEquidistant();
  ASSERT_EQ(grid.XMode, KVR_XMODE_EQUIDISTANT);
  EXPECT_EQ(grid.Length, 301u);
  EXPECT_EQ(grid.Interval, 0.5);
  EXPECT_EQ(grid.CountValid(), 299u);
  EXPECT_EQ(grid.GetFlag(150), 1);
  // Slot 152 holds the sample that had index 150 before the two gaps went in, hence 10 * 150.
  EXPECT_EQ(grid.GetValue(152), 1500.0);
  // Unsorted x stay explicit.
  CKVRChannel u = Explicit({0, 2, 1});
  u.DetectEquidistant();
  EXPECT_EQ(u.XMode, KVR_XMODE_EXPLICIT);
}

TEST(KVRChannelEquidistance, ConvertToEquidistant) {
  CKVRChannel even = Explicit({5, 6, 7});
  EXPECT_EQ(even.ConvertToEquidistant(false, false), 0);
  EXPECT_EQ(even.XMode, KVR_XMODE_EQUIDISTANT);
  EXPECT_EQ(even.XOffset, 5.0);
  EXPECT_EQ(even.Interval, 1.0);

  CKVRChannel uneven = Explicit({0, 1, 3}, {0, 10, 30});
  // Status 0 does not mean converted: without the first argument set, uneven x are left explicit
  // and no error is reported. Callers have to look at XMode.
  EXPECT_EQ(uneven.ConvertToEquidistant(false, false), 0);
  EXPECT_EQ(uneven.XMode, KVR_XMODE_EXPLICIT);
  EXPECT_EQ(uneven.ConvertToEquidistant(true, false), 0);
  EXPECT_EQ(uneven.XMode, KVR_XMODE_EQUIDISTANT);
  EXPECT_EQ(uneven.Interval, 1.0);
  ExpectSamples(uneven, {0, 10, 20, 30});  // the value at 2 interpolated
  CKVRChannel held = Explicit({0, 1, 3}, {0, 10, 30});
  // The second argument repeats the last value instead of interpolating, so x = 2 gets 10 rather
  // than 20.
  held.ConvertToEquidistant(true, true);
  ExpectSamples(held, {0, 10, 10, 30});

  // One near-duplicate x would make a billion samples: refused, unchanged.
  CKVRChannel near = Explicit({0, 1e-9, 100}, {1, 2, 3});
  EXPECT_EQ(near.ConvertToEquidistant(true, false), KVR_ERR_EQUIDISTANT_SIZE);
  EXPECT_EQ(near.XMode, KVR_XMODE_EXPLICIT);
  EXPECT_EQ(near.Length, 3u);
  EXPECT_EQ(near.GetX(1), 1e-9);
  // Within the bound the same kind of channel converts.
  CKVRChannel fine = Explicit({0, 1e-3, 100}, {1, 2, 3});
  EXPECT_EQ(fine.ConvertToEquidistant(true, false), 0);
  // The smallest step sets the interval: 100 / 0.001 + 1 samples.
  EXPECT_EQ(fine.Length, 100001u);

  CKVRChannel unsorted = Explicit({0, 2, 1});
  // Even when forced, unsorted x are left alone with status 0.
  EXPECT_EQ(unsorted.ConvertToEquidistant(true, false), 0);
  EXPECT_EQ(unsorted.XMode, KVR_XMODE_EXPLICIT);
}

TEST(KVRChannelEquidistance, ResampleKeepsTheTimesOfLeadingGaps) {
  CKVRChannel c;
  c.XOffset = 1.0;
  c.Interval = 1.0;
  // The zeros become flagged gaps at x = 1 and 2, so the valid data 4, 6, 8 lie at x = 3, 4, 5.
  for (double v : {0.0, 0.0, 4.0, 6.0, 8.0}) c.AppendValue(v, v == 0.0 ? 1 : 0);
  // Read before resampling, which moves XOffset. The new grid starts at the first valid sample,
  // giving x = 3, 3.5, 4, 4.5, 5.
  const double firstX = c.GetFirstX();  // 3
  ASSERT_EQ(c.Resample(0.5, false), 0);
  EXPECT_EQ(c.XOffset, firstX);
  EXPECT_EQ(c.Interval, 0.5);
  ExpectSamples(c, {4, 5, 6, 7, 8});
  EXPECT_EQ(c.GetValueAtX(4.5, false, false), 7.0);  // the data keep their times
  // An interval of 0 is refused and the five samples stay.
  EXPECT_EQ(c.Resample(0.0, false), KVR_ERR_EQUIDISTANT_SIZE);
  EXPECT_EQ(c.Length, 5u);
  CKVRChannel empty;
  EXPECT_EQ(empty.Resample(1.0, false), 0);
  EXPECT_EQ(empty.Length, 0u);
}

// Long ranges are analysed in slices side by side; the results must be those
// of one loop over the range, at the slice boundaries too (the slices are
// 65536 samples).
TEST(KVRChannelQuantisation, LongRangesAnalyseAsOneLoop) {
  // The boundary is the start of the third slice, 2 * 65536. The last slice is shorter than the
  // others, as 400000 is no multiple of 65536.
  constexpr uint32_t kN = 400000, kBoundary = 131072;
  // Takes each whole number from 0 to 999 once in every 1000 samples, so the plain grid has step 1
  // and 1000 levels. The product stays below 2^32 for all i used here.
  auto grid = [](uint32_t i) { return static_cast<double>((i * 7919u) % 1000u); };
  struct Case {
    const char* why;
    bool delta;
    std::function<void(std::vector<double>&)> shape;
    bool ok;
    double step, min;
    uint32_t count;
    bool minNegative;
  } cases[] = {
      {"first zero's sign kept (+0 first)", false,
       [](std::vector<double>& v) {
         v[0] = 0.0;
         v[300000] = -0.0;
       },
       true, 1.0, 0.0, 1000, false},
      {"first zero's sign kept (-0 first)", false,
       [](std::vector<double>& v) {
         v[0] = -0.0;
         v[300000] = 0.0;
       },
       true, 1.0, 0.0, 1000, true},
      {"the smallest difference lies across a slice boundary", false,
       [&](std::vector<double>& v) {
         v[kBoundary - 1] = 10.0;
         // The range stays 0 to 999, so the finer step gives 999 / 0.005 + 1 = 199801 levels.
         v[kBoundary] = 10.005;
       },
       true, 0.005, 0.0, 199801, false},
      {"one value off the grid in the last slice", false, [](std::vector<double>& v) { v[kN - 1] = 0.3; },
       false, 0, 0, 0, false},
      {"the larger step of a ramp lies across a slice boundary", true,
       [&](std::vector<double>& v) {
         // All differences are 2 except the one into kBoundary, which is 4. With 0 that makes the
         // levels 0, 2, 4; a slice that ignored the sample before its start would miss the 4 and
         // report two levels.
         for (uint32_t i = 0; i < kN; ++i) v[i] = 2.0 * i + (i >= kBoundary ? 2.0 : 0.0);
       },
       true, 2.0, 0.0, 3, false},
  };
  for (const Case& k : cases) {
    std::vector<double> v(kN);
    for (uint32_t i = 0; i < kN; ++i) v[i] = grid(i);
    k.shape(v);
    CKVRChannel c;
    for (double x : v) c.AppendValue(x);
    double step = -1, min = -1;
    uint32_t count = 7;
    const bool ok = k.delta ? c.AnalyseValueDeltaQuantisation(step, min, count, 0, kN)
                            : c.AnalyseValueQuantisation(step, min, count, 0, kN);
    EXPECT_EQ(ok, k.ok) << k.why;
    // 10.005 - 10.0 is not exactly 0.005 in binary, so the step gets a tolerance.
    EXPECT_NEAR(step, k.step, 1e-12) << k.why;
    EXPECT_EQ(min, k.min) << k.why;
    EXPECT_EQ(count, k.count) << k.why;
    // EXPECT_EQ treats -0.0 and 0.0 as equal; only signbit shows which zero was kept.
    EXPECT_EQ(std::signbit(min), k.minNegative) << k.why;
  }
}

// The analyses of a run share one statistics pass; each outcome must be that
// of its own call, bit for bit, with NaN and signed zeros at block starts.
TEST(KVRChannelQuantisation, RunAnalysesEqualTheirOwnCalls) {
  struct Shape {
    const char* why;
    std::function<double(uint32_t, uint32_t)> value;  // sample i of n
  } shapes[] = {
      {"grid", [](uint32_t i, uint32_t) { return ((i * 7919u) % 613u) * 0.125 - 3; }},
      {"noise", [](uint32_t i, uint32_t) { return std::sin(i * 12.9898) * 43758.5453; }},
      {"ramp", [](uint32_t i, uint32_t) { return i * 0.5; }},
      {"constant", [](uint32_t, uint32_t) { return 2.5; }},
      {"signed zeros", [](uint32_t i, uint32_t) { return i % 2 ? 0.0 : -0.0; }},
      {"NaN", [](uint32_t i, uint32_t) { return i % 1000 == 999 ? NAN : i % 17 * 1.0; }},
      // The one difference finer than the grid of whole numbers lies across
      // the start of block 5.
      {"smallest step across a block start",
       [](uint32_t i, uint32_t n) {
         // Sample edge is the value before it plus 0.005. The pair straddles blocks 4 and 5, so
         // the difference belongs to the whole run but to neither block alone.
         const uint32_t edge = n / 16 * 5;
         return i == edge ? ((edge - 1) * 7919u % 1000u) + 0.005 : static_cast<double>(i * 7919u % 1000u);
       }},
  };
  // One length fits within a single slice of 65536 samples, the other needs several.
  for (const uint32_t n : {3000u, 300000u}) {
    for (const Shape& shape : shapes) {
      for (const bool nanAtBlockStart : {false, true}) {
        std::vector<uint32_t> starts;
        // Seventeen boundaries for sixteen blocks. The last one is n itself, so the last block
        // takes the remainder: for 3000 the blocks hold 187 samples and the last 195.
        for (uint32_t j = 0; j < 16; ++j) starts.push_back(j * (n / 16));
        starts.push_back(n);
        CKVRChannel c;
        for (uint32_t i = 0; i < n; ++i)
          c.AppendValue(nanAtBlockStart && (i == starts[3] || i == 0) ? NAN : shape.value(i, n));
        CKVRChannel::Quantisation blocks[16], plain, delta;
        c.AnalyseValueRun(0, n, starts.data(), 16, blocks, plain, delta);
        auto same = [](const CKVRChannel::Quantisation& q, bool ok, double step, double min, uint32_t count) {
          // Comparing bytes tells -0.0 from 0.0 and catches a difference in the last bit, which ==
          // or a tolerance would let pass.
          return q.ok == ok && std::memcmp(&q.step, &step, 8) == 0 && std::memcmp(&q.min, &min, 8) == 0 &&
                 q.count == count;
        };
        const std::string why = std::string(shape.why) + (nanAtBlockStart ? ", NaN at block starts" : "") +
                                ", " + std::to_string(n);
        double step, min;
        uint32_t count;
        bool ok = c.AnalyseValueQuantisation(step, min, count, 0, n);
        EXPECT_TRUE(same(plain, ok, step, min, count)) << why;
        ok = c.AnalyseValueDeltaQuantisation(step, min, count, 0, n);
        EXPECT_TRUE(same(delta, ok, step, min, count)) << why;
        for (uint32_t j = 0; j < 16; ++j) {
          ok = c.AnalyseValueQuantisation(step, min, count, starts[j], starts[j + 1]);
          EXPECT_TRUE(same(blocks[j], ok, step, min, count)) << why << ", block " << j;
        }
      }
    }
  }
}
