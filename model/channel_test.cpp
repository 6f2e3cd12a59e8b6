#include "model/channel.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <fstream>
#include <new>
#include <string>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "foundation/file.h"
#include "foundation/status.h"

namespace {

// The process's mapped address space in bytes, 0 when unknown.
uint64_t AddressSpaceInUse() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmSize:") {
      uint64_t kb = 0;
      status >> kb;
      return kb * 1024;
    }
    status.ignore(4096, '\n');
  }
  return 0;
}

// A memory stream over the given bytes.
void Load(CKVRFile& file, const std::vector<uint8_t>& bytes) {
  if (!bytes.empty()) file.GetMemory().Write(bytes.data(), 1, bytes.size());
  ASSERT_EQ(file.OpenMemoryForRead(), 0);
}

std::vector<double> Values(const CKVRChannel& c) {
  return std::vector<double>(c.ValueData(), c.ValueData() + c.Length);
}

}  // namespace

TEST(KVRChannel, FreshChannelHasTheDefaults) {
  const CKVRTimeStamp before = CKVRTimeStamp::Now();
  CKVRChannel c;
  EXPECT_EQ(c.XMode, KVR_XMODE_EQUIDISTANT);
  EXPECT_EQ(c.StorageType, KVR_SAMPLE_DOUBLE);
  EXPECT_EQ(c.SourceType, KVR_SAMPLE_DOUBLE);
  EXPECT_EQ(c.Id, -1);
  EXPECT_TRUE(c.XUnit == "s");
  EXPECT_EQ(c.Interval, 1.0);
  EXPECT_EQ(c.XOffset, 0.0);
  EXPECT_EQ(c.GrowStep, 1000u);
  EXPECT_EQ(c.Color, -1);
  EXPECT_TRUE(c.XAscending);
  EXPECT_EQ(c.Length, 0u);
  EXPECT_EQ(c.StartTime.GetFraction(), 0.0);
  // Today at whole seconds: within a few seconds of the clock.
  EXPECT_NEAR(c.StartTime.GetDayNumber(), before.GetDayNumber(), 5.0 / 86400);
  EXPECT_EQ(c.ValueData(), nullptr);
}

TEST(KVRChannel, AppendXYStaysOnTheGridOrTurnsExplicit) {
  struct Case {
    double x;
    KVRXMode mode;
  } cases[] = {{3.0005, KVR_XMODE_EQUIDISTANT}, {3.002, KVR_XMODE_EXPLICIT}, {1.5, KVR_XMODE_EXPLICIT}};
  for (const Case& k : cases) {
    CKVRChannel c;
    for (int i = 0; i < 3; ++i) c.AppendValue(i * 10.0);
    c.AppendXY(k.x, 30.0);
    EXPECT_EQ(c.XMode, k.mode) << k.x;
    ASSERT_EQ(c.Length, 4u);
    EXPECT_EQ(c.GetX(3), k.mode == KVR_XMODE_EQUIDISTANT ? 3.0 : k.x);
    EXPECT_EQ(c.GetX(1), 1.0);
    EXPECT_EQ(c.XAscending, k.x > 2.0) << k.x;
  }
  CKVRChannel fresh;
  fresh.AppendXY(5.0, 1.0);
  EXPECT_EQ(fresh.XMode, KVR_XMODE_EXPLICIT);
  EXPECT_EQ(fresh.GetX(0), 5.0);
}

TEST(KVRChannel, ConversionToExplicitXDropsGapsAndClearsTheirFlags) {
  CKVRChannel c;
  c.XOffset = 10.0;
  c.Interval = 2.0;
  c.AppendValue(1.0);
  c.AppendValue(99.0, 1);
  c.AppendValue(3.0);
  EXPECT_TRUE(c.HasGaps);
  c.AppendXY(100.0, 4.0);
  EXPECT_EQ(c.XMode, KVR_XMODE_EXPLICIT);
  EXPECT_FALSE(c.HasGaps);
  EXPECT_EQ(c.XOffset, 0.0);
  EXPECT_EQ(Values(c), (std::vector<double>{1.0, 3.0, 4.0}));
  EXPECT_EQ(c.GetX(0), 10.0);
  EXPECT_EQ(c.GetX(1), 14.0);
  EXPECT_EQ(c.GetX(2), 100.0);
  for (uint32_t i = 0; i < c.Length; ++i) EXPECT_EQ(c.GetFlag(i), 0) << i;

  // A negative interval gives falling x, and the lookups know it.
  CKVRChannel falling;
  falling.XOffset = 10.0;
  falling.Interval = -1.0;
  for (double v : {0.0, 1.0, 2.0, 3.0, 4.0}) falling.AppendValue(v);
  falling.ConvertToExplicitX(0.0);
  EXPECT_FALSE(falling.XAscending);
  EXPECT_EQ(falling.GetValueAtX(8.0, false, false), 2.0);
  EXPECT_EQ(falling.GetValueAtX(7.5, false, false), 2.5);
  EXPECT_EQ(falling.GetMinX(), 6.0);
  EXPECT_EQ(falling.GetMaxX(), 10.0);
}

TEST(KVRChannel, CapacityRules) {
  CKVRChannel c;
  c.AppendValue(1.0);
  c.SetXMode(KVR_XMODE_EXPLICIT);  // storage exists: ignored
  EXPECT_EQ(c.XMode, KVR_XMODE_EQUIDISTANT);

  CKVRChannel g;
  g.SetGrowStep(100);
  g.SetGrowStep(1);  // ignored
  EXPECT_EQ(g.GrowStep, 100u);
  g.SetCapacity(5000);
  EXPECT_EQ(g.GrowStep, 500u);

  // Shrinking below the length keeps the first samples and clamps the length.
  CKVRChannel s;
  for (int i = 0; i < 10; ++i) s.AppendValue(i, i == 7 ? 1 : 0);
  s.SetCapacity(4);
  EXPECT_EQ(s.Length, 4u);
  EXPECT_EQ(s.Capacity, 4u);
  EXPECT_EQ(Values(s), (std::vector<double>{0, 1, 2, 3}));
  s.SetCapacity(8);
  for (uint32_t i = 4; i < 8; ++i) EXPECT_EQ(s.FlagData()[i], 0);

  // A freshly allocated x array holds zeros.
  CKVRChannel x;
  x.SetXMode(KVR_XMODE_EXPLICIT);
  x.SetCapacity(16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(x.XData()[i], 0.0);
}

TEST(KVRChannel, AppendValueOnExplicitChannels) {
  CKVRChannel c;
  c.AppendXY(0.0, 1.0);
  c.AppendValue(2.0, 0, 1);  // only for equidistant channels: ignored
  EXPECT_EQ(c.Length, 1u);
  c.AppendValue(2.0, 0, 0);
  EXPECT_EQ(c.Length, 2u);
}

TEST(KVRChannel, AppendRepeatedRunsAndItsBound) {
  CKVRChannel c;
  c.AppendValue(5.0);
  EXPECT_EQ(c.AppendRepeated(0.0, 1, 3), 0);
  EXPECT_EQ(c.Length, 4u);
  EXPECT_TRUE(c.HasGaps);
  EXPECT_EQ(c.GetFlag(0), 0);
  EXPECT_EQ(c.GetFlag(3), 1);
  // A run the caller's input cannot stand for is refused before allocating.
  EXPECT_EQ(c.AppendRepeated(0.0, 1, 4000000000u, 1000), KVR_ERR_END_OF_DATA);
  EXPECT_EQ(c.Length, 4u);
  EXPECT_EQ(c.Capacity, 1000u);
}

TEST(KVRChannel, RawSampleReaders) {
  struct Case {
    const char* name;
    int (CKVRChannel::*read)(CKVRFile&, uint32_t, double, double);
    std::vector<uint8_t> bytes;
    uint32_t n;
    double factor, offset;
    std::vector<double> expected;
    int rc;
  } cases[] = {
      {"u8", &CKVRChannel::AppendUInt8Samples, {0, 200, 255}, 3, 1, 0, {0, 200, 255}, 0},
      {"i8", &CKVRChannel::AppendInt8Samples, {0x80, 0xFF, 0x7F}, 3, 1, 0, {-128, -1, 127}, 0},
      {"u16", &CKVRChannel::AppendUInt16Samples, {0x04, 0, 0xFF, 0xFF}, 2, 1, 0, {4, 65535}, 0},
      {"u16 scaled", &CKVRChannel::AppendUInt16Samples, {4, 0}, 1, 0.5, 10, {12}, 0},
      {"u16 short", &CKVRChannel::AppendUInt16Samples, {4, 0, 9}, 2, 1, 0, {4}, KVR_ERR_END_OF_DATA},
      {"i16", &CKVRChannel::AppendInt16Samples, {0x00, 0x80, 0xFF, 0xFF}, 2, 1, 0, {-32768, -1}, 0},
      {"u32", &CKVRChannel::AppendUInt32Samples, {0xFF, 0xFF, 0xFF, 0xFF}, 1, 1, 0, {4294967295.0}, 0},
      {"i32", &CKVRChannel::AppendInt32Samples, {0, 0, 0, 0x80}, 1, 2, 1, {1 - 4294967296.0}, 0},
      {"float", &CKVRChannel::AppendFloatSamples, {0, 0, 0xC0, 0x3F}, 1, 1, 0, {1.5}, 0},
      {"double", &CKVRChannel::AppendDoubleSamples, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, 1, 2, 0, {3.0}, 0},
      // A count that the stream cannot hold: what is there, and end of data.
      {"huge count",
       &CKVRChannel::AppendUInt16Samples,
       {1, 0, 2, 0, 3},
       0xFFFFFFFFu,
       1,
       0,
       {1, 2},
       KVR_ERR_END_OF_DATA},
      {"none", &CKVRChannel::AppendDoubleSamples, {1, 2, 3}, 0, 1, 0, {}, 0},
  };
  for (const Case& k : cases) {
    CKVRFile file;
    Load(file, k.bytes);
    CKVRChannel c;
    c.AppendValue(-7.0, 1);  // a gap before the block keeps its flag
    EXPECT_EQ((c.*k.read)(file, k.n, k.factor, k.offset), k.rc) << k.name;
    std::vector<double> expected{-7.0};
    expected.insert(expected.end(), k.expected.begin(), k.expected.end());
    EXPECT_EQ(Values(c), expected) << k.name;
    EXPECT_EQ(c.GetFlag(0), 1) << k.name;
    for (uint32_t i = 1; i < c.Length; ++i) EXPECT_EQ(c.GetFlag(i), 0) << k.name;
    EXPECT_LT(c.Capacity, 100000u) << k.name;  // no allocation for the file's count
    if (k.n == 0xFFFFFFFFu) {
      EXPECT_EQ(file.Tell(), static_cast<int64_t>(k.bytes.size())) << k.name;  // rest consumed
    }
  }
}

TEST(KVRChannel, RawReaderFillsLongBlocksInPlace) {
  // Several reallocations and a block far longer than one growth step.
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 50000; ++i) {
    const int16_t v = static_cast<int16_t>(i * 7 - 30000);
    bytes.push_back(static_cast<uint8_t>(v & 0xFF));
    bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  CKVRFile file;
  Load(file, bytes);
  CKVRChannel c;
  ASSERT_EQ(c.AppendInt16Samples(file, 20000, 1, 0), 0);
  ASSERT_EQ(c.AppendInt16Samples(file, 30000, 0.5, 1), 0);
  ASSERT_EQ(c.Length, 50000u);
  for (int i = 0; i < 50000; ++i) {
    const double raw = static_cast<int16_t>(i * 7 - 30000);
    ASSERT_EQ(c.ValueData()[i], i < 20000 ? raw : 1 + 0.5 * raw) << i;
  }
}

TEST(KVRChannel, PackedSamples) {
  {
    CKVRFile file;
    Load(file, {0xAB, 0xCD, 0xEF});
    CKVRChannel c;
    ASSERT_EQ(c.AppendPackedSamples(file, 2, 12, 1, 0, false, 0), 0);
    EXPECT_EQ(Values(c), (std::vector<double>{0xABC, 0xDEF}));
  }
  {
    // Delta: first, then first + factor * running sum of (r - bias); bias =
    // RoundToInt(-offset / factor) = 4 here.
    CKVRFile file;
    Load(file, {0x58, 0x20});  // 4-bit items 5, 8, 2, 0
    CKVRChannel c;
    ASSERT_EQ(c.AppendPackedSamples(file, 4, 4, 0.5, -2, true, 100), 0);
    EXPECT_EQ(Values(c), (std::vector<double>{100, 100.5, 102.5, 101.5, 99.5}));
  }
  for (int bits : {0, 33, -1, 64}) {
    CKVRFile file;
    Load(file, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    CKVRChannel c;
    EXPECT_EQ(c.AppendPackedSamples(file, 2, static_cast<int8_t>(bits), 1, 0, false, 0), KVR_ERR_DATA_DAMAGED)
        << bits;
    EXPECT_EQ(c.Length, 0u);
  }
  {
    // A short stream appends nothing, not even the delta start value.
    CKVRFile file;
    Load(file, {0xAB, 0xCD});
    CKVRChannel c;
    EXPECT_EQ(c.AppendPackedSamples(file, 2, 12, 1, 0, true, 5), KVR_ERR_END_OF_DATA);
    EXPECT_EQ(c.Length, 0u);
    CKVRFile huge;
    Load(huge, {0xAB, 0xCD});
    EXPECT_EQ(c.AppendPackedSamples(huge, 0xFFFFFFFFu, 32, 1, 0, false, 0), KVR_ERR_END_OF_DATA);
    EXPECT_EQ(c.Capacity, 0u);
  }
}

TEST(KVRChannel, PackedSamplesMatchABitByBitDecodeForEveryWidth) {
  std::mt19937 rng(7);
  for (int bits = 1; bits <= 32; ++bits) {
    for (uint32_t n : {1u, 2u, 3u, 17u, 1001u}) {
      std::vector<uint8_t> bytes((static_cast<uint64_t>(n) * bits + 7) / 8);
      for (auto& b : bytes) b = static_cast<uint8_t>(rng());
      std::vector<double> expected;
      for (uint32_t k = 0; k < n; ++k) {
        uint64_t r = 0;
        for (int b = 0; b < bits; ++b) {
          const uint64_t bit = static_cast<uint64_t>(k) * bits + b;
          r = (r << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1);
        }
        expected.push_back(3 + 2.0 * static_cast<double>(r));
      }
      CKVRFile file;
      Load(file, bytes);
      CKVRChannel c;
      ASSERT_EQ(c.AppendPackedSamples(file, n, static_cast<int8_t>(bits), 2, 3, false, 0), 0);
      ASSERT_EQ(Values(c), expected) << bits << " bits, n " << n;
    }
  }
}

TEST(KVRChannel, SetXAndFillX) {
  CKVRChannel c;
  for (int i = 0; i < 4; ++i) c.AppendXY(i, i);
  c.SetX(9, 100.0);  // outside: ignored
  EXPECT_TRUE(c.XAscending);
  c.SetX(2, 0.5);
  EXPECT_FALSE(c.XAscending);
  c.FillX(1.0);
  EXPECT_TRUE(c.XAscending);
  EXPECT_EQ(c.GetX(3), 1.0);
  c.SetValue(7, 1.0);  // ignored
  c.SetValue(1, 8.0);
  EXPECT_EQ(c.GetValue(1), 8.0);
}

TEST(KVRChannel, TextValues) {
  CKVRChannel c;
  EXPECT_EQ(c.AddTextValue("", true), 0u);
  ASSERT_EQ(c.TextValues.size(), 1u);
  std::vector<uint32_t> with, without;
  for (const char* t : {"t1", "t2", "t1", "t1"}) with.push_back(c.AddTextValue(t, true));
  CKVRChannel d;
  for (const char* t : {"t1", "t2", "t1", "t1"}) without.push_back(d.AddTextValue(t, false));
  EXPECT_EQ(with, (std::vector<uint32_t>{1, 2, 1, 1}));
  EXPECT_EQ(without, (std::vector<uint32_t>{1, 2, 3, 3}));

  // From 100 entries on only the last entry is compared.
  CKVRChannel big;
  for (int i = 1; i < 100; ++i) big.AddTextValue(CKVRString("x") << static_cast<int32_t>(i), true);
  EXPECT_EQ(big.TextValues.size(), 100u);
  EXPECT_EQ(big.AddTextValue("x5", true), 100u);

  c.SetTextValue(5, "five");
  EXPECT_EQ(c.TextValues.size(), 6u);
  EXPECT_TRUE(c.GetTextValue(5) == "five");
  EXPECT_TRUE(c.GetTextValue(4) == "");
  EXPECT_TRUE(c.GetTextValue(77) == "");
  c.SetTextValue(0xFFFFFFF0u, "far");  // no table of that size is built
  EXPECT_EQ(c.TextValues.size(), 6u);

  c.LinkTemplate = "http://h/{}.html";
  EXPECT_TRUE(c.GetLinkText(1) == "http://h/t1.html");
  EXPECT_TRUE(c.GetLinkText(0) == "");
  EXPECT_TRUE(c.GetTextAtValue(1.2) == "http://h/t1.html");
  EXPECT_TRUE(c.GetTextAtValue(7.25) == "7.250");
  EXPECT_TRUE(c.IsTextIndex(0.0));
  EXPECT_FALSE(c.IsTextIndex(-1.0));
  EXPECT_TRUE(c.GetLinkLabel() == "");
  c.IsText = true;
  EXPECT_TRUE(c.GetLinkLabel() == "@Link:http://h/{}.html");
  c.LinkTemplate.Clear();
  EXPECT_TRUE(c.GetLinkLabel() == "@Link");
}

TEST(KVRChannel, AssignCopiesDeeplyAndKeepsItsOwnLock) {
  CKVRChannel src;
  src.Name = "n";
  src.TempFilePath = "/tmp/owned-by-src";
  src.AppendValue(1.0);
  src.AppendValue(2.0, 1);
  src.AddTextValue("a", true);
  src.LinkTemplate = "{}";
  ASSERT_EQ(src.Lock(), 0);
  CKVRChannel copy;
  copy.Assign(src);
  EXPECT_EQ(copy.Lock(), 0);  // its own semaphore, free although src holds its own
  EXPECT_EQ(copy.Unlock(), 0);
  EXPECT_EQ(src.Unlock(), 0);
  EXPECT_TRUE(copy.Name == "n");
  EXPECT_TRUE(copy.TempFilePath == "");  // the file stays the source's
  EXPECT_EQ(Values(copy), Values(src));
  EXPECT_NE(copy.ValueData(), src.ValueData());
  EXPECT_EQ(copy.GetFlag(1), 1);
  EXPECT_TRUE(copy.HasGaps);
  EXPECT_EQ(copy.TextValues.size(), 2u);
  src.SetValue(0, 9.0);
  EXPECT_EQ(copy.GetValue(0), 1.0);

  copy.Assign(copy);
  EXPECT_EQ(Values(copy), (std::vector<double>{1.0, 2.0}));

  CKVRChannel header;
  header.AssignHeader(src);
  EXPECT_TRUE(header.Name == "n");
  EXPECT_EQ(header.Length, 0u);
  EXPECT_EQ(header.Capacity, 0u);
  EXPECT_TRUE(header.TextValues.empty());
  EXPECT_TRUE(header.LinkTemplate == "");
  EXPECT_FALSE(header.HasGaps);
}

// Taking moves the samples, flags and texts over without a copy; the source
// keeps its header, and explicit x values move with the samples.
TEST(KVRChannel, AssignTakingMovesTheSamplesAndLeavesTheHeader) {
  for (bool explicitX : {false, true}) {
    CKVRChannel src;
    src.Name = "n";
    if (explicitX) {
      src.SetXMode(KVR_XMODE_EXPLICIT);
      src.AppendXY(0.5, 1.0);
      src.AppendXY(1.5, 2.0);
    } else {
      src.AppendValue(1.0);
      src.AppendValue(2.0, 1);
    }
    src.AddTextValue("a", true);
    CKVRChannel copy;
    copy.Assign(src);
    const double* samples = src.ValueData();
    CKVRChannel taken;
    taken.AppendValue(7.0);  // what it held goes
    taken.AssignTaking(src);
    EXPECT_EQ(taken.ValueData(), samples);
    EXPECT_EQ(Values(taken), Values(copy));
    EXPECT_EQ(taken.HasGaps, copy.HasGaps);
    EXPECT_EQ(taken.TextValues.size(), copy.TextValues.size());
    if (explicitX) {
      EXPECT_EQ(taken.GetX(1), 1.5);
    } else {
      EXPECT_EQ(taken.GetFlag(1), 1);
    }
    EXPECT_TRUE(src.Name == "n");
    EXPECT_EQ(src.Length, 0u);
    EXPECT_EQ(src.Capacity, 0u);
    EXPECT_EQ(src.ValueData(), nullptr);
    EXPECT_TRUE(src.TextValues.empty());
    taken.AssignTaking(taken);
    EXPECT_EQ(Values(taken), Values(copy));
  }
}

TEST(KVRChannel, ResetKeepsNothingButTheLock) {
  CKVRChannel c;
  c.Name = "x";
  c.LinkTemplate = "{}";
  c.XMode = KVR_XMODE_MATRIX;
  c.AppendValue(1.0, 1);
  c.Reset();
  EXPECT_EQ(c.XMode, KVR_XMODE_EQUIDISTANT);
  EXPECT_TRUE(c.Name == "");
  EXPECT_TRUE(c.LinkTemplate == "");
  EXPECT_EQ(c.Length, 0u);
  EXPECT_EQ(c.Capacity, 0u);
  EXPECT_EQ(c.FlagData(), nullptr);
  EXPECT_EQ(c.Lock(), 0);
  EXPECT_EQ(c.Unlock(), 0);
}

TEST(KVRChannel, LockIsASemaphoreOfOne) {
  CKVRChannel c;
  ASSERT_EQ(c.Lock(), 0);
  std::thread other([&c] {
    EXPECT_EQ(c.Lock(), 0);  // waits until the main thread unlocks
    EXPECT_EQ(c.Unlock(), 0);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(c.Unlock(), 0);
  other.join();
  EXPECT_EQ(c.Lock(), 0);
  EXPECT_EQ(c.Unlock(), 0);
  EXPECT_EQ(c.Unlock(), KVR_ERR_SEMAPHORE);  // a release beyond the maximum
}

TEST(KVRChannel, LargeChannelsGrowShrinkAndCopy) {
  // Past 4 MiB the arrays change their kind of storage; the samples,
  // gaps and x values must come through every move.
  constexpr uint32_t n = 700000;
  CKVRChannel c;
  for (uint32_t i = 0; i < n; ++i) c.AppendValue(i, i % 1000 == 3 ? 2 : 0);
  CKVRChannel copy(c);
  copy.AppendXY(-1.0, -1.0);  // turns explicit: gaps dropped
  ASSERT_EQ(copy.Length, n - n / 1000 + 1);
  EXPECT_EQ(copy.GetX(4), 5.0);
  c.SetCapacity(1000);  // back below the threshold
  c.SetCapacity(n);     // and above it again
  ASSERT_EQ(c.Length, 1000u);
  EXPECT_EQ(c.GetFlag(3), 2);
  EXPECT_EQ(c.GetValue(999), 999.0);
  for (uint32_t i = 0; i < n - 1000; ++i) c.AppendValue(-static_cast<double>(i));
  EXPECT_EQ(c.GetFlag(1003), 0);  // no stale flag beyond the old length
  EXPECT_EQ(c.Crop(500, n - 10, false), 500.0);
  EXPECT_EQ(c.GetValue(0), 500.0);
  EXPECT_EQ(c.GetLastValue(), -static_cast<double>(n - 1000 - 11));
  CKVRChannel source;
  for (uint32_t i = 0; i < n; ++i) source.AppendXY(i * 0.25, 1.0);
  source.DetectEquidistant();
  EXPECT_EQ(source.XMode, KVR_XMODE_EQUIDISTANT);
  EXPECT_EQ(source.Interval, 0.25);
}

// Runs op with the address space limited to what is in use plus headroom
// bytes; true when op ran out of memory. False with *skipped set when no
// limit can be set.
template <class Op>
bool RunsOutOfMemory(uint64_t headroom, bool* skipped, Op op) {
  *skipped = true;
  const uint64_t inUse = AddressSpaceInUse();
  rlimit saved{};
  if (inUse == 0 || getrlimit(RLIMIT_AS, &saved) != 0) return false;
  const rlim_t limit = inUse + headroom;
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < limit) return false;
  rlimit tight = saved;
  tight.rlim_cur = limit;
  if (setrlimit(RLIMIT_AS, &tight) != 0) return false;
  *skipped = false;
  bool threw = false;
  try {
    op();
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  setrlimit(RLIMIT_AS, &saved);
  return threw;
}

constexpr uint32_t kGiBOfDoubles = 1u << 27;

TEST(KVRChannel, CapacityThatRunsOutOfMemoryLeavesAnEmptyChannel) {
  // The value array (small, on the heap) moves into a mapping of 1 GiB; the
  // x array then finds no address space. The arrays must not be left with
  // sizes that disagree with Capacity, or freeing them breaks the heap.
  CKVRChannel c;
  for (int i = 0; i < 10; ++i) c.AppendXY(i, i);
  c.AppendValue(5.0, 1);
  bool skipped = false;
  const bool threw = RunsOutOfMemory(uint64_t{3} << 29, &skipped, [&] { c.SetCapacity(kGiBOfDoubles); });
  if (skipped) GTEST_SKIP() << "no address-space limit";
  ASSERT_TRUE(threw);
  EXPECT_EQ(c.Length, 0u);
  EXPECT_EQ(c.Capacity, 0u);
  EXPECT_EQ(c.ValueData(), nullptr);
  EXPECT_EQ(c.XData(), nullptr);
  EXPECT_EQ(c.FlagData(), nullptr);
  // The channel stays usable, and its destruction frees nothing twice.
  c.AppendXY(1.0, 2.0);
  EXPECT_EQ(c.Length, 1u);
  EXPECT_EQ(c.GetX(0), 1.0);
}

TEST(KVRChannel, ConversionToExplicitXThatRunsOutOfMemoryKeepsTheChannel) {
  CKVRChannel c;
  c.SetCapacity(kGiBOfDoubles);  // mapped, never touched
  for (int i = 0; i < 10; ++i) c.AppendValue(i * 2.0);
  bool skipped = false;
  const bool threw = RunsOutOfMemory(uint64_t{1} << 29, &skipped, [&] { c.AppendXY(100.5, -1.0); });
  if (skipped) GTEST_SKIP() << "no address-space limit";
  ASSERT_TRUE(threw);
  // Still equidistant, with every sample and its x.
  EXPECT_EQ(c.XMode, KVR_XMODE_EQUIDISTANT);
  EXPECT_EQ(c.XData(), nullptr);
  ASSERT_EQ(c.Length, 10u);
  EXPECT_EQ(c.GetX(9), 9.0);
  EXPECT_EQ(c.FindNearestIndex(4.2), 4u);
  EXPECT_EQ(c.GetValueAtX(4.5, false, false), 9.0);
}
