/*
 * Checks the channel arithmetic on small literal series. Equidistant and Explicit build the two
 * kinds of source channel, with NaN standing for a gap in the former. Samples turns gap flags back
 * into NaN, and ExpectSamples compares the result with the expected series, so gaps and values are
 * checked together. Many of the expected numbers are exact binary fractions, which permits plain
 * equality on offsets and x positions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/channel.h"

namespace {

// Equidistant channel; NaN marks a gap.
CKVRChannel Equidistant(const std::vector<double>& values, double offset = 0.0, double interval = 1.0) {
  CKVRChannel c;
  c.XOffset = offset;
  c.Interval = interval;
  // A gap is stored as -99 with flag 1. The odd number shows up in a result if a calculation uses
  // a gap as a sample.
  for (double v : values) c.AppendValue(std::isnan(v) ? -99.0 : v, std::isnan(v) ? 1 : 0);
  return c;
}

CKVRChannel Explicit(const std::vector<double>& x, const std::vector<double>& values) {
  CKVRChannel c;
  for (size_t i = 0; i < x.size(); ++i) c.AppendXY(x[i], values[i]);
  return c;
}

// Samples with NaN for gaps.
std::vector<double> Samples(const CKVRChannel& c) {
  std::vector<double> out;
  // The flag decides, whatever number is stored at the gap.
  for (uint32_t i = 0; i < c.Length; ++i) out.push_back(c.GetFlag(i) ? NAN : c.ValueData()[i]);
  return out;
}

std::vector<double> Xs(const CKVRChannel& c) {
  std::vector<double> out;
  for (uint32_t i = 0; i < c.Length; ++i) out.push_back(c.GetX(i));
  return out;
}

void ExpectSamples(const CKVRChannel& c, const std::vector<double>& expected) {
  const std::vector<double> got = Samples(c);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    // NaN is unequal to itself, so expected gaps need a test of their own.
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << i;
    } else {
      EXPECT_DOUBLE_EQ(got[i], expected[i]) << i;
    }
  }
}

const double kGap = NAN;

}  // namespace

TEST(KVRChannelMath, ArithmeticAndReverse) {
  CKVRChannel c = Equidistant({1, kGap, 3}, 2, 1);
  c.OffsetValues(1);
  c.ScaleValues(2);
  EXPECT_EQ(c.ValueData()[0], 4.0);
  // The stored -99 gives (-99 + 1) * 2.
  EXPECT_EQ(c.ValueData()[1], -196.0);  // gaps included
  c.ReverseSamples();
  // The last sample, (3 + 1) * 2 = 8, is now first.
  EXPECT_EQ(c.ValueData()[0], 8.0);
  EXPECT_EQ(c.XOffset, -2.0);
  EXPECT_EQ(c.GetFlag(1), 1);  // the flags keep their order
}

TEST(KVRChannelMath, ShiftOriginAndCrop) {
  CKVRChannel c = Equidistant({0, 1, 2, 3, 4, 5}, 1, 0.5);
  const CKVRTimeStamp start = c.StartTime;
  // Two samples of 0.5 s are cut from the front, so the shift is 1. The start time moves by 2 s,
  // since the old XOffset of 1 is folded in as well.
  EXPECT_EQ(c.Crop(2, 5, false), 1.0);
  ExpectSamples(c, {2, 3, 4});
  EXPECT_EQ(c.Capacity, 3u);
  EXPECT_EQ(c.XOffset, 0.0);
  EXPECT_DOUBLE_EQ(c.StartTime.Difference(start).GetTotalSeconds(), 2.0);

  CKVRChannel o = Equidistant({0, 1, 2, 3, 4, 5}, 1, 0.5);
  const CKVRTimeStamp oStart = o.StartTime;
  // The end of 99 is limited to 6 samples. With offsetOnly the result is 0 and the shift goes to
  // XOffset: 1 + 1 = 2.
  EXPECT_EQ(o.Crop(2, 99, true), 0.0);
  ExpectSamples(o, {2, 3, 4, 5});
  EXPECT_EQ(o.XOffset, 2.0);
  EXPECT_TRUE(o.StartTime.IsEqual(oStart));

  CKVRChannel x = Explicit({10, 11, 13, 14}, {1, 2, 3, 4});
  const CKVRTimeStamp xStart = x.StartTime;
  // The kept x values 11 and 13 drop by 11 - 10 = 1, and the start moves 1 s later to match.
  EXPECT_EQ(x.Crop(1, 3, false), 1.0);
  EXPECT_EQ(Xs(x), (std::vector<double>{10, 12}));
  ExpectSamples(x, {2, 3});
  EXPECT_DOUBLE_EQ(x.StartTime.Difference(xStart).GetTotalSeconds(), 1.0);

  CKVRChannel g = Equidistant({kGap, 1, 2});
  g.Crop(1, 3, true);
  // Cutting off the sole gap must also clear the channel's gap mark.
  EXPECT_FALSE(g.HasGaps);
  // An empty range changes nothing and reports no shift; the next line does the same for a channel
  // without samples.
  EXPECT_EQ(Equidistant({1}).Crop(1, 1, false), 0.0);
  EXPECT_EQ(CKVRChannel().Crop(0, 5, false), 0.0);
}

TEST(KVRChannelMath, AverageBlocks) {
  struct Case {
    const char* name;
    std::vector<double> values;
    uint32_t n;
    bool digital;
    std::vector<double> expected;
    double interval;
  } cases[] = {
      {"1..7 by 3", {1, 2, 3, 4, 5, 6, 7}, 3, false, {2, 5}, 3},
      {"shorter than a block", {1, 2}, 3, false, {}, 1},
      // The block sum is divided by the block size, gaps included.
      {"gap in a block", {4, kGap, 6, 8}, 2, false, {2, 7}, 2},
      {"block of gaps", {kGap, kGap, 6, 8}, 2, false, {kGap, 7}, 2},
      {"digital", {0, 1, 1, 1}, 2, true, {1, 1}, 2},
      {"n of 1", {1, 2}, 1, false, {1, 2}, 1},
  };
  for (const Case& k : cases) {
    CKVRChannel c = Equidistant(k.values);
    if (k.digital) {
      c.AverageBlocksDigital(k.n);
    } else {
      c.AverageBlocks(k.n);
    }
    ExpectSamples(c, k.expected);
    // The interval is not compared for a result without samples.
    if (!k.expected.empty()) {
      EXPECT_EQ(c.Interval, k.interval) << k.name;
    }
  }
  CKVRChannel x = Explicit({0, 1, 5, 6}, {1, 3, 5, 7});
  x.AverageBlocks(2);
  // An averaged block takes the x of its last sample: 1 from (0, 1) and 6 from (5, 6).
  EXPECT_EQ(Xs(x), (std::vector<double>{1, 6}));
  ExpectSamples(x, {2, 6});
}

TEST(KVRChannelMath, DerivedChannels) {
  CKVRChannel d;
  d.AssignDifferences(Equidistant({1, 4, 9}, 0, 2));
  ExpectSamples(d, {3, 5});
  // The first difference belongs to the second sample, one interval of 2 after the start.
  EXPECT_EQ(d.XOffset, 2.0);
  CKVRChannel none;
  none.AssignDifferences(CKVRChannel());  // an empty source gives an empty channel
  EXPECT_EQ(none.Length, 0u);

  CKVRChannel s;
  s.AssignCumulativeSum(Equidistant({1, 2, 3}));
  // One sample longer than the source: the sums before each sample, then the total.
  ExpectSamples(s, {0, 1, 3, 6});
  CKVRChannel sx;
  sx.AssignCumulativeSum(Explicit({0, 1, 2}, {1, 2, 3}));
  ExpectSamples(sx, {0, 1, 3});  // no total for an explicit-x channel

  CKVRChannel k;
  k.AssignChangeIndex(Equidistant({5, 5, 7, 7, 9}));
  // The first 7 still shares count 1 with the second 5; the count rises after it.
  ExpectSamples(k, {0, 1, 1, 2, 2});
  CKVRChannel kg;
  kg.AssignChangeIndex(Equidistant({5, kGap, 7}));
  // The gap neither gets a count nor raises it, so 7 is the first change.
  ExpectSamples(kg, {0, kGap, 1});
  CKVRChannel ke;
  ke.AssignChangeIndex(CKVRChannel());
  EXPECT_EQ(ke.Length, 0u);
}

TEST(KVRChannelMath, AssignXYAndSplitXY) {
  // Paired by equal x: only matched pairs become samples.
  CKVRChannel xs = Explicit({0, 1, 2, 3}, {10, 11, 12, 13});
  CKVRChannel ys = Explicit({1, 3, 5}, {100, 300, 500});
  CKVRChannel p;
  p.AssignXY(xs, ys);
  EXPECT_EQ(p.XMode, KVR_XMODE_EXPLICIT);
  // x 1 and 3 occur in both channels, so the x source's values 11 and 13 become the positions. The
  // y sample at x 5 finds no partner and is dropped.
  EXPECT_EQ(Xs(p), (std::vector<double>{11, 13}));
  ExpectSamples(p, {100, 300});

  CKVRChannel same = Explicit({0, 1, 2}, {7, 8, 9});
  CKVRChannel q;
  q.AssignXY(Explicit({0, 1, 2}, {3, 2, 1}), same);
  EXPECT_EQ(Xs(q), (std::vector<double>{3, 2, 1}));
  // The order flag follows the new positions 3, 2, 1, not the ascending x values the sources were
  // paired by.
  EXPECT_FALSE(q.XAscending);

  // Equidistant sources pair by position; the shorter length wins.
  CKVRChannel y = Equidistant({1, kGap, 3});
  y.AddTextValue("t", true);
  CKVRChannel r;
  r.AssignXY(Equidistant({0.5, 0.6}), y);
  EXPECT_EQ(Xs(r), (std::vector<double>{0.5, 0.6}));
  ExpectSamples(r, {1, kGap});
  // The text table comes along whole, though just two of the three samples do.
  EXPECT_EQ(r.TextValues.size(), 2u);
  EXPECT_TRUE(r.StartTime.IsEqual(y.StartTime));

  // The channel as its own y source (the OXD reader's use).
  CKVRChannel own = Equidistant({4, 5, 6});
  // Its own values 4 and 5 stay in place, gain x positions, and the third is cut off to match the
  // shorter source.
  own.AssignXY(Equidistant({10, 20}), own);
  EXPECT_EQ(Xs(own), (std::vector<double>{10, 20}));
  ExpectSamples(own, {4, 5});
  // ... and as its own x source.
  CKVRChannel xself = Equidistant({1, 2});
  // The values 1 and 2 must be saved before the channel is cleared to take 8 and 9.
  xself.AssignXY(xself, Equidistant({8, 9}));
  EXPECT_EQ(Xs(xself), (std::vector<double>{1, 2}));
  ExpectSamples(xself, {8, 9});

  CKVRChannel empty = Equidistant({1});
  // An x source without samples empties a channel that held data before.
  empty.AssignXY(CKVRChannel(), y);
  EXPECT_EQ(empty.Length, 0u);

  CKVRChannel xOut, yOut;
  p.SplitXY(xOut, yOut);
  ExpectSamples(xOut, {11, 13});
  ExpectSamples(yOut, {100, 300});
  // Outputs return to the default equidistant form with interval 1; the pairing survives by
  // position only.
  EXPECT_EQ(xOut.XMode, KVR_XMODE_EQUIDISTANT);
  EXPECT_EQ(yOut.Interval, 1.0);
}

TEST(KVRChannelMath, CommonTimeBase) {
  CKVRChannel ramp;
  // Leaves an explicit sample behind, which the ramp must discard along with its mode.
  ramp.AppendXY(3, 3);
  ramp.MakeIndexRamp(4, 0.25);
  EXPECT_EQ(ramp.XMode, KVR_XMODE_EQUIDISTANT);
  EXPECT_EQ(ramp.Capacity, 4u);
  ExpectSamples(ramp, {0, 1, 2, 3});
  // Position 3 times the interval 0.25.
  EXPECT_EQ(ramp.GetX(3), 0.75);
  ramp.MakeIndexRamp(0, 1);
  EXPECT_EQ(ramp.Length, 0u);

  struct Case {
    std::vector<double> mine, other;
    std::vector<double> merged;
  } cases[] = {
      {{0, 1, 2}, {0.5, 1.0000001, 3}, {0, 0.5, 1, 2, 3}},
      {{}, {1, 2}, {1, 2}},
      {{1, 2}, {}, {1, 2}},
      {{5}, {1, 2, 5.0001}, {1, 2, 5}},
  };
  for (const Case& k : cases) {
    CKVRChannel c = Equidistant(k.mine);
    // At a tolerance of 0.001, 5.0001 merges into the channel's own 5. In the first row 1.0000001
    // merges into 1, while 0.5 and 3 are added.
    c.MergeValues(Equidistant(k.other), 0.001);
    ExpectSamples(c, k.merged);
  }
}

TEST(KVRChannelMath, RebuildTextValues) {
  CKVRChannel c = Equidistant({1, 2, 1, kGap, 3, 7.5}, 0, 2);
  c.TextValues = {"", "a", "b", "a"};
  c.LinkTemplate = "<{}>";
  c.RebuildTextValues();
  EXPECT_EQ(c.XMode, KVR_XMODE_EXPLICIT);
  EXPECT_TRUE(c.LinkTemplate == "");
  std::vector<std::string> texts;
  for (const CKVRString& t : c.TextValues) texts.push_back(t.CStr());
  EXPECT_EQ(texts, (std::vector<std::string>{"", "<a>", "<b>", "7.500"}));
  // The two "a" entries share index 1, the gap becomes the empty text at 0, and 7.5 has no entry,
  // so its formatted number is added as index 3.
  ExpectSamples(c, {1, 2, 1, 0, 1, 3});
  EXPECT_EQ(Xs(c), (std::vector<double>{0, 2, 4, 6, 8, 10}));
}
