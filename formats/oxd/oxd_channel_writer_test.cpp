/*
 * Checks the bytes the channel writer puts into a file, then what the reader makes of them. A test
 * builds a channel list and writes it to one scratch file; a small parser here splits the bytes
 * into records, so tags, sizes and bit widths are checked apart from the production reader. Most
 * tests then read the same file back and compare values, flags or header fields. Each write
 * replaces the scratch file, so a read-back must come before the next write. Two tests also call
 * the static packing functions directly, as worked examples or as a reference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/status.h"
#include "formats/oxd/oxd_file.h"
#include "formats/oxd/oxd_test_util.h"
#include "model/channel_list.h"

using oxdtest::Bytes;

namespace {

// One record of a written file as the framing sees it.
struct Record {
  int tag;
  int index;  // -1 for sized records
  uint32_t size;
  size_t payload;  // offset of the payload in the file
};

// Lowest byte first. The top byte is widened to unsigned before the shift, because a byte of 0x80
// or more moved up by 24 does not fit a signed int.
uint32_t U32At(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Copies the bytes because a payload offset need not be aligned for a double; the file's byte
// order is taken as the host's.
double F64At(const Bytes& b, size_t at) {
  double d;
  std::memcpy(&d, &b[at], 8);
  return d;
}

// Walks the file from behind the 10 bytes of the magic to its end. Whole records are expected:
// fields are read without checking against the end.
std::vector<Record> Records(const Bytes& b) {
  std::vector<Record> out;
  size_t p = 10;
  while (p < b.size()) {
    Record r{b[p++], -1, 0, 0};
    const auto tag = static_cast<uint8_t>(r.tag);
    // Only data and single-value records carry an index field; for headers and texts the size
    // field follows the tag directly, and index stays -1.
    if (CKVROxdFile::IsDataTag(tag) || CKVROxdFile::IsSingleTag(tag)) {
      r.index = b[p++];
      // 0xFF announces a 16-bit index, so channel 300 is stored as FF 2C 01.
      if (r.index == 0xFF) {
        r.index = b[p] | (b[p + 1] << 8);
        p += 2;
      }
    }
    // Single-value records have no size field; their length follows from the tag.
    if (CKVROxdFile::IsSingleTag(tag)) {
      r.size = CKVROxdFile::SingleValueBytes(tag);
    } else {
      r.size = b[p] | (b[p + 1] << 8);
      p += 2;
      // 0xFFFF announces a 32-bit size, so 70000 is stored as FF FF 70 11 01 00.
      if (r.size == 0xFFFF) {
        r.size = U32At(b, p);
        p += 4;
      }
    }
    r.payload = p;
    p += r.size;
    out.push_back(r);
  }
  return out;
}

// Bits of a packed block (tags 35 to 38).
int BitsOf(const Bytes& b, const Record& r) { return b[r.payload + (r.tag == 35 || r.tag == 36 ? 28 : 20)]; }

struct Written {
  int status;
  Bytes bytes;
  std::vector<Record> records;
};

// The status is handed back unchecked so that refusals can be tested too. The list is not const
// because writing may change a channel's StorageType.
Written WriteList(CKVRChannelList& list, bool share = true) {
  const std::string path = test::TestDir() + "/w.oxd";
  CKVROxdFile f;
  EXPECT_EQ(f.OpenForWrite(path.c_str()), 0);
  Written w;
  w.status = f.WriteChannels(list, share);
  // Closed before the bytes are fetched, so that they are those of the finished file.
  EXPECT_EQ(f.Close(), 0);
  w.bytes = test::ReadFile(path);
  w.records = Records(w.bytes);
  return w;
}

CKVRChannel& AddValues(CKVRChannelList& list, const std::vector<double>& v, const char* name = "c") {
  CKVRChannel& c = list[list.AddChannel()];
  c.Name = name;
  for (double x : v) c.AppendValue(x);
  return c;
}

// The data records of the file (channel headers and texts left out).
std::vector<Record> DataRecords(const Written& w) {
  // An index of 0 or more marks the records that carry an index field, gap runs (tag 39) included.
  std::vector<Record> out;
  for (const Record& r : w.records)
    if (r.index >= 0) out.push_back(r);
  return out;
}

// Uses EXPECT rather than ASSERT because a fatal assertion can only stand in a function that
// returns void.
std::vector<double> ReadBack(const std::string& path, uint32_t channel = 0) {
  CKVROxdFile f;
  EXPECT_EQ(f.OpenForRead(path.c_str()), 0);
  CKVRChannelList list;
  EXPECT_EQ(f.ReadChannels(list, nullptr, nullptr), 0);
  std::vector<double> v;
  for (uint32_t i = 0; i < list[channel].Length; ++i) v.push_back(list[channel].ValueData()[i]);
  return v;
}

}  // namespace

TEST(KVROxdChannelWriter, ChoosesTheSampleCoding) {
  // The fixed seed and the wrapping 32-bit arithmetic give the same values on every run. They lie
  // on no usable common grid, so the cases built on them expect unpacked floats.
  auto noise = [](uint32_t n) {
    std::vector<double> v;
    uint32_t s = 12345;
    for (uint32_t i = 0; i < n; ++i) {
      s = s * 1103515245u + 12345u;
      v.push_back(std::sin(s * 1e-3) * 1e3 + s * 1e-9);
    }
    return v;
  };
  // Constant within each of the blocks the writer would cut.
  auto stairs = [](uint32_t n, uint32_t blocks) {
    std::vector<double> v;
    // The minimum keeps the remainder in the last step: for 511 samples in two blocks a step is
    // 255 long, and sample 510 would otherwise start a third level.
    for (uint32_t i = 0; i < n; ++i) v.push_back(std::min(i / (n / blocks), blocks - 1) * 3.3);
    return v;
  };
  std::vector<double> ramp;
  // All differences are 2, so a delta block has a single level and still spends 1 bit on each
  // item.
  for (int i = 0; i < 10000; ++i) ramp.push_back(2.0 * i - 7);

  // The size is that of the payload. A packed head takes 21 bytes: count 4, factor 8, offset 8,
  // bits 1; a delta head adds the first value and takes 29. The ramp has 9999 differences of 1
  // bit, which fill 1250 bytes, hence 1279.
  struct Expected {
    int tag;
    uint32_t size;
    int bits;  // -1: not packed
  };
  struct Case {
    const char* what;
    std::vector<double> values;
    // Storage type set before the write; storageAfter is what the writer leaves in the channel.
    // Types 1 and 2 become 5 when the samples go out as f64, while packed blocks leave the type
    // alone.
    int storage;
    std::vector<Expected> blocks;
    int storageAfter;
  } cases[] = {
      {"1000 equal samples", std::vector<double>(1000, 4.5), 2, {{38, 21, 0}}, 2},
      {"ramp", ramp, 3, {{36, 1279, 1}}, 3},
      {"noise", noise(100), 2, {{34, 800, -1}}, 5},
      {"float noise", noise(100), 4, {{30, 400, -1}}, 4},
      {"one sample", {3.25}, 1, {{34, 8, -1}}, 5},
      {"511 samples are never split", stairs(511, 2), 5, {{38, 21 + 64, 1}}, 5},
      {"512 samples in two blocks", stairs(512, 2), 5, {{38, 21, 0}, {38, 21, 0}}, 5},
  };
  for (const auto& c : cases) {
    CKVRChannelList list;
    AddValues(list, c.values).StorageType = static_cast<uint16_t>(c.storage);
    const Written w = WriteList(list);
    ASSERT_EQ(w.status, 0) << c.what;
    const std::vector<Record> data = DataRecords(w);
    // Fatal, because the loop below indexes the expected blocks by the records found.
    ASSERT_EQ(data.size(), c.blocks.size()) << c.what;
    for (size_t k = 0; k < data.size(); ++k) {
      EXPECT_EQ(data[k].tag, c.blocks[k].tag) << c.what << " block " << k;
      EXPECT_EQ(data[k].size, c.blocks[k].size) << c.what << " block " << k;
      if (c.blocks[k].bits >= 0) {
        EXPECT_EQ(BitsOf(w.bytes, data[k]), c.blocks[k].bits) << c.what << " block " << k;
      }
    }
    EXPECT_EQ(list[0].StorageType, c.storageAfter) << c.what;
    // The header carries the storage type from before the write.
    EXPECT_EQ(w.bytes[w.records[0].payload + 4 + 2 + 1 + 1 + 2 + 1 + 1 + 4 + 1], c.storage) << c.what;
    if (c.blocks[0].tag == 38 && c.blocks[0].bits == 0) {
      EXPECT_EQ(F64At(w.bytes, data[0].payload + 4), 0.0) << "factor of a one-level block";
    }

    const std::vector<double> back = ReadBack(test::TestDir() + "/w.oxd");
    ASSERT_EQ(back.size(), c.values.size()) << c.what;
    for (size_t i = 0; i < back.size(); ++i) {
      // Samples stored as f32 come back rounded to float; every other coding here must return the
      // doubles exactly.
      const bool asFloat = c.blocks[0].tag == 30;
      ASSERT_EQ(back[i], asFloat ? static_cast<double>(static_cast<float>(c.values[i])) : c.values[i])
          << c.what << i;
    }
  }

  // 5000 samples: 15 blocks of 312 and one of 320.
  CKVRChannelList list;
  std::vector<double> v;
  // Each block holds two values 0.5 apart and so needs 1 bit. 5000 / 16 gives 312, which leaves 8
  // samples over for the last block; the minimum keeps those on step 15.
  for (uint32_t i = 0; i < 5000; ++i) v.push_back(std::min(i / 312u, 15u) * 3.3 + (i % 2) * 0.5);
  AddValues(list, v);
  const Written w = WriteList(list);
  const std::vector<Record> data = DataRecords(w);
  ASSERT_EQ(data.size(), 16u);
  for (size_t k = 0; k < 16; ++k) {
    EXPECT_EQ(data[k].tag, 38);
    EXPECT_EQ(U32At(w.bytes, data[k].payload), k < 15 ? 312u : 320u);
    EXPECT_EQ(BitsOf(w.bytes, data[k]), 1);
  }
  EXPECT_EQ(ReadBack(test::TestDir() + "/w.oxd"), v);
}

TEST(KVROxdChannelWriter, PackedBitsAreMostSignificantFirst) {
  // With offset 2 and factor 0.5 the raw items are 0, 1, 3, 2, 1. In 3 bits each they read 000 001
  // 011 010 001, and one zero bit of padding gives 05 A2.
  const double values[] = {2.0, 2.5, 3.5, 3.0, 2.5};
  // Filled with ones so that the test shows the packer clearing bits as well as setting them, the
  // padding bit included.
  uint8_t buffer[2] = {0xFF, 0xFF};
  CKVROxdFile::PackBits(buffer, 2, 5, 3, 2.0, 0.5, values);
  EXPECT_EQ(buffer[0], 0x05);
  EXPECT_EQ(buffer[1], 0xA2);
  // A buffer that is too small takes what fits.
  uint8_t small[1] = {0};
  CKVROxdFile::PackBits(small, 1, 5, 3, 2.0, 0.5, values);
  EXPECT_EQ(small[0], 0x05);
  // The highest raw item is levels - 1, so 65536 levels fit 16 bits and 65537 need 17. A single
  // level needs no bits in a plain block but 1 bit in a delta block.
  struct Levels {
    uint32_t levels;
    bool delta;
    int bits;
  } levels[] = {{1, false, 0}, {1, true, 1},       {2, false, 1},      {3, false, 2},           {4, false, 2},
                {5, true, 3},  {65536, false, 16}, {65537, false, 17}, {0xFFFFFFFFu, false, 32}};
  for (const auto& l : levels) EXPECT_EQ(CKVROxdFile::BitsForLevels(l.levels, l.delta), l.bits) << l.levels;
}

TEST(KVROxdChannelWriter, GapsAreRunsBetweenTheValueRuns) {
  struct Case {
    std::vector<int> gaps;                          // sample indices of 10
    std::vector<std::pair<int, uint32_t>> records;  // tag and gap count or first sample count
  } cases[] = {
      {{0, 1, 5, 6}, {{39, 2}, {38, 3}, {39, 2}, {38, 3}}},
      {{1, 2, 3, 4, 5, 6, 7, 8}, {{38, 1}, {39, 8}, {38, 1}}},
      {{9}, {{38, 9}, {39, 1}}},
  };
  for (const auto& c : cases) {
    CKVRChannelList list;
    CKVRChannel& ch = list[list.AddChannel()];
    for (int i = 0; i < 10; ++i) {
      const bool gap = std::find(c.gaps.begin(), c.gaps.end(), i) != c.gaps.end();
      // A gap is a sample with flag 1. The values 0, 1, 2 in turn keep the runs between the gaps
      // on a grid, so they are packed as tag 38.
      ch.AppendValue(gap ? 0.0 : i % 3, gap ? 1 : 0);
    }
    const Written w = WriteList(list);
    const std::vector<Record> data = DataRecords(w);
    ASSERT_EQ(data.size(), c.records.size());
    for (size_t k = 0; k < data.size(); ++k) {
      EXPECT_EQ(data[k].tag, c.records[k].first) << k;
      // Gap runs and packed blocks both begin with a 32-bit count. No start position is stored, so
      // the order of the records alone places the samples.
      EXPECT_EQ(U32At(w.bytes, data[k].payload), c.records[k].second) << k;
    }
    CKVROxdFile f;
    ASSERT_EQ(f.OpenForRead((test::TestDir() + "/w.oxd").c_str()), 0);
    CKVRChannelList back;
    ASSERT_EQ(f.ReadChannels(back, nullptr, nullptr), 0);
    ASSERT_EQ(back[0].Length, 10u);
    for (uint32_t i = 0; i < 10; ++i) {
      EXPECT_EQ(back[0].GetFlag(i), ch.GetFlag(i)) << i;
      EXPECT_EQ(back[0].ValueData()[i], ch.ValueData()[i]) << i;
    }
  }
}

TEST(KVROxdChannelWriter, NeighbouringEqualXAxesAreStoredOnce) {
  auto explicitChannel = [](CKVRChannelList& list, const char* name) {
    CKVRChannel& c = list[list.AddChannel()];
    c.Name = name;
    // The uneven spacing keeps the x values from being described by a start and a step.
    for (double x : {0.0, 0.1, 0.35, 1.0}) c.AppendXY(x, x * 2);
    return &c;
  };
  struct Case {
    const char* what;
    bool share;
    bool equidistantBetween;
    int xAxisRecords;
  } cases[] = {{"shared", true, false, 1},
               {"sharing off", false, false, 2},
               {"equidistant channel between", true, true, 2}};
  for (const auto& c : cases) {
    CKVRChannelList list;
    explicitChannel(list, "a");
    if (c.equidistantBetween) AddValues(list, {1, 2}, "e");
    explicitChannel(list, "b");
    const Written w = WriteList(list, c.share);
    ASSERT_EQ(w.status, 0);
    int xRecords = 0;
    for (const Record& r : w.records)
      xRecords += r.index >= 0 && CKVROxdFile::IsXDataTag(static_cast<uint8_t>(r.tag));
    EXPECT_EQ(xRecords, c.xAxisRecords) << c.what;
    // All headers come before the data, so the header of the last channel stands at that channel's
    // number.
    const Record& second = w.records[c.equidistantBetween ? 2 : 1];
    ASSERT_EQ(second.tag, 106);
    // The x-axis number follows the two bytes of the channel number.
    const int xNumber = w.bytes[second.payload + 2] | (w.bytes[second.payload + 3] << 8);
    // A shared axis refers to channel 0, where it was first stored; otherwise the channel names
    // its own number, 1, or 2 with a channel between.
    EXPECT_EQ(xNumber, c.xAxisRecords == 1 ? 0 : (c.equidistantBetween ? 2 : 1)) << c.what;

    CKVROxdFile f;
    ASSERT_EQ(f.OpenForRead((test::TestDir() + "/w.oxd").c_str()), 0);
    CKVRChannelList back;
    ASSERT_EQ(f.ReadChannels(back, nullptr, nullptr), 0);
    const CKVRChannel& b = back[back.GetCount() - 1];
    ASSERT_EQ(b.XMode, KVR_XMODE_EXPLICIT) << c.what;
    ASSERT_EQ(b.Length, 4u);
    // The four x values lie on a grid of 0.05 (steps 0, 2, 7 and 20); the tolerance is 1e-8 of one
    // step.
    EXPECT_NEAR(b.GetX(2), 0.35, 1e-8 * 0.05) << c.what;
    EXPECT_EQ(b.ValueData()[3], 2.0);
  }
}

TEST(KVROxdChannelWriter, HeadersTextsAndRefusals) {
  CKVRChannelList list;
  CKVRChannel& t = AddValues(list, {1, 2, 1});
  // Longer than the one length byte of a short string can express.
  t.Name = std::string(300, 'n').c_str();
  t.IsText = true;
  t.LinkTemplate = "http://x/{}";
  t.AddTextValue("one", false);
  t.AddTextValue("two", false);
  CKVRChannel& m = list[list.AddChannel()];
  m.Name = "m";
  m.SetXMode(KVR_XMODE_MATRIX);
  for (double v : {1, 2, 3, 4, 5, 6}) m.AppendValue(v);
  m.MatrixColumns = 3;
  m.MatrixYUnit = "Hz";
  const Written w = WriteList(list);
  ASSERT_EQ(w.status, 0);
  // Header 0 (name cut to 255), its two texts with indices 1 and 2, header 1.
  ASSERT_GE(w.records.size(), 4u);
  EXPECT_EQ(w.records[0].tag, 106);
  // 255 is the cut name and 11 the length of the link template.
  EXPECT_EQ(w.records[0].size, 41u + 255 + 1 + 11);
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(w.records[k].tag, 107);
    // Three bytes of text behind a 2-byte channel number, a 4-byte text index and one length byte.
    EXPECT_EQ(w.records[k].size, 3u + 7);
    EXPECT_EQ(U32At(w.bytes, w.records[k].payload + 2), static_cast<uint32_t>(k));
  }
  EXPECT_EQ(w.records[3].tag, 106);
  EXPECT_EQ(w.records[3].size, 63u + 1 + 1 + 2);

  CKVROxdFile f;
  ASSERT_EQ(f.OpenForRead((test::TestDir() + "/w.oxd").c_str()), 0);
  CKVRChannelList back;
  ASSERT_EQ(f.ReadChannels(back, nullptr, nullptr), 0);
  ASSERT_EQ(back.GetCount(), 2u);
  EXPECT_EQ(back[0].Name.GetLength(), 255);
  EXPECT_STREQ(back[0].LinkTemplate.CStr(), "http://x/{}");
  // Three entries for two added texts: the added ones have indices 1 and 2, and entry 0 is not
  // written.
  ASSERT_EQ(back[0].TextValues.size(), 3u);
  EXPECT_STREQ(back[0].TextValues[2].CStr(), "two");
  EXPECT_EQ(back[1].XMode, KVR_XMODE_MATRIX);
  EXPECT_EQ(back[1].MatrixColumns, 3u);
  EXPECT_EQ(back[1].Length, 6u);
  EXPECT_STREQ(back[0].FilePath.CStr(), list[0].FilePath.CStr());

  // An unknown storage form is refused before its header begins.
  CKVRChannelList bad;
  AddValues(bad, {1});
  AddValues(bad, {2}).XMode = 5;
  const Written refused = WriteList(bad);
  EXPECT_EQ(refused.status, KVR_ERR_CHANNEL_KIND);
  ASSERT_EQ(refused.records.size(), 1u);
  // The magic, then tag and size field (3 bytes) and payload of the first header. The first
  // channel's samples are absent too, since data records follow only after all headers.
  EXPECT_EQ(refused.bytes.size(), 10 + 3 + refused.records[0].size);

  // A file opened for reading takes no channels.
  EXPECT_EQ(f.WriteChannels(list, true), KVR_ERR_NOT_WRITABLE);
  // This stream has been open for reading since the read-back above; once closed, it reports not
  // open rather than not writable.
  f.Close();
  EXPECT_EQ(f.WriteChannels(list, true), KVR_ERR_NOT_OPEN);
}

TEST(KVROxdChannelWriter, GoldenBlockBytes) {
  // The plain case has raw items 0, 1, 3, 2, 1, in 2 bits 00 01 11 10 01, padded to 1E 40. The
  // delta case stores the first value 10 and the differences 1, 0, 2, which are 01 00 10, padded
  // to 48.
  struct Case {
    const char* what;
    std::vector<double> values;
    Bytes record;  // the data record, tag first
  } cases[] = {
      {"plain packed, 2 bits",
       {2, 2.5, 3.5, 3, 2.5},
       oxdtest::Builder(false).U8(38).Index(0).Size(23).U32(5).F64(0.5).F64(2).U8(2).U8(0x1E).U8(0x40).b},
      {"delta packed, 2 bits",
       {10, 11, 11, 13},
       oxdtest::Builder(false).U8(36).Index(0).Size(30).U32(3).F64(1).F64(0).F64(10).U8(2).U8(0x48).b},
      {"one level",
       {-1.5, -1.5},
       oxdtest::Builder(false).U8(38).Index(0).Size(21).U32(2).F64(0).F64(-1.5).U8(0).b},
      {"f64", {0, 0.1, M_PI}, oxdtest::Builder(false).U8(34).Index(0).Size(24).F64(0).F64(0.1).F64(M_PI).b},
  };
  for (const auto& c : cases) {
    CKVRChannelList list;
    AddValues(list, c.values);
    const Written w = WriteList(list);
    const std::vector<Record> data = DataRecords(w);
    ASSERT_EQ(data.size(), 1u) << c.what;
    // Steps back over the framing, here tag, index and a 2-byte size, to the start of the record.
    const size_t start = data[0].payload - (c.record.size() - data[0].size);
    // Compared up to the end of the file, so anything written after the data record fails as well.
    EXPECT_EQ(Bytes(w.bytes.begin() + static_cast<long>(start), w.bytes.end()), c.record) << c.what;
  }
}

// Long blocks are packed in slices side by side: their bytes must be those
// of the one-loop packer, for widths that end slices inside a byte and on
// whole bytes, and for delta blocks, whose items are differences.
TEST(KVROxdChannelWriter, LongBlocksPackAsOneLoop) {
  for (const int bits : {3, 8, 13, 16, 21, 24}) {
    for (const bool delta : {false, true}) {
      // A wide walk spans more values than a delta block may.
      if (delta && bits > 21) continue;
      const uint32_t n = 600011;  // blocks of the plan hold more than one slice too
      const uint64_t levels = uint64_t{1} << bits;
      std::vector<double> v(n);
      uint64_t s = 99;
      double level = 0;
      for (uint32_t i = 0; i < n; ++i) {
        // The low bits of such a generator repeat after short periods, so the level is drawn from
        // the higher ones.
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        // A walk whose steps, or values, use every level.
        const double r = static_cast<double>((s >> 11) % levels);
        // Steps are centred near zero to keep the walk from drifting off: with 3 bits they run
        // from -4 to 3.
        level = delta ? level + r - static_cast<double>(levels / 2) : r;
        // A factor of 0.25 and an offset of -7 are exact in binary, so neither the values nor
        // their differences carry rounding.
        v[i] = 0.25 * level - 7;
      }
      if (!delta) {
        // Puts in the lowest and the highest level, so that the full width is reached whatever the
        // generator draws.
        v[0] = -7;
        v[1] = 0.25 * static_cast<double>(levels - 1) - 7;
      }
      CKVRChannelList list;
      AddValues(list, v);
      const Written w = WriteList(list);
      uint32_t at = 0, longest = 0;
      for (const Record& r : DataRecords(w)) {
        ASSERT_TRUE(r.tag == 36 || r.tag == 38) << bits;
        const bool isDelta = r.tag == 36;
        const uint32_t count = U32At(w.bytes, r.payload);
        const double factor = F64At(w.bytes, r.payload + 4), offset = F64At(w.bytes, r.payload + 12);
        const size_t head = isDelta ? 29 : 21;
        // A delta block of count differences covers count + 1 samples. The differences are formed
        // in place in ascending order, so items[i + 1] is still a sample when it is used.
        std::vector<double> items(v.begin() + at, v.begin() + at + count + (isDelta ? 1 : 0));
        if (isDelta)
          for (uint32_t i = 0; i < count; ++i) items[i] = items[i + 1] - items[i];
        at += count + (isDelta ? 1 : 0);
        longest = std::max(longest, count);
        Bytes expected(r.size - head);
        // Repacks in a single call with the factor, offset and bits found in the record, so only
        // the packing is compared, not the choice of grid.
        CKVROxdFile::PackBits(expected.data(), static_cast<uint32_t>(expected.size()), count,
                              w.bytes[r.payload + head - 1], offset, factor, items.data());
        EXPECT_EQ(Bytes(w.bytes.begin() + static_cast<long>(r.payload + head),
                        w.bytes.begin() + static_cast<long>(r.payload + r.size)),
                  expected)
            << bits << (delta ? " delta" : " plain");
      }
      // The blocks must cover every sample exactly once.
      EXPECT_EQ(at, n);
      // Guards the test itself: with short blocks only, the comparison above would never reach the
      // sliced packing.
      EXPECT_GT(longest, 32768u) << "packed in one slice only";
    }
  }
}
