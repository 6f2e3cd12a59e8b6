/*
 * Feeds hand-built OXD byte streams through the channel reader and compares the resulting channel
 * lists with values worked out by hand. A test assembles records with Builder, and ReadInto writes
 * them to a file, opens it and reads the channels back. Values then turns a channel's samples into
 * a vector that can be compared. The cases cover sample codings, header fields, selection, x axes
 * and damaged input, and two tests at the end bound how the reader's work grows with the number of
 * channels. Many streams put a known sample after the record under test, so a reader that leaves
 * that record at the wrong byte shows up as a wrong or absent last value.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/status.h"
#include "formats/oxd/oxd_file.h"
#include "formats/oxd/oxd_test_util.h"
#include "model/channel_list.h"

using oxdtest::Builder;
using oxdtest::Bytes;

namespace {

struct ReadResult {
  int status = 0;
  bool unknown = false;
};

// Every call writes the same path, so a file lives only until the next call and each read starts
// from a fresh CKVROxdFile. The read status is handed back, not checked here, because several
// tests expect a failure. A null selection reads without a filter.
ReadResult ReadInto(const Bytes& bytes, CKVRChannelList& list, const CKVRChannelList* selection = nullptr) {
  const std::string path = test::TestDir() + "/in.oxd";
  test::WriteFile(path, bytes);
  CKVROxdFile f;
  EXPECT_EQ(f.OpenForRead(path.c_str()), 0);
  ReadResult r;
  r.status = f.ReadChannels(list, selection, &r.unknown);
  return r;
}

// Takes exactly Length samples; a channel with Length 0 gives an empty vector and its data pointer
// is never indexed.
std::vector<double> Values(const CKVRChannel& c) {
  std::vector<double> v;
  for (uint32_t i = 0; i < c.Length; ++i) v.push_back(c.ValueData()[i]);
  return v;
}

}  // namespace

// Packed items are read most significant bit first, and each value is item * factor + offset. In
// the first case 0x05 0xA2 splits into the 3-bit items 0, 1, 3, 2, 1, which with factor 0.5 and
// offset 2 give 2.0, 2.5, 3.5, 3.0, 2.5. The delta case counts differences, not samples: 0x48
// holds the 2-bit steps 1, 0, 2, so a count of 3 yields four values starting at the first value
// 10.
TEST(KVROxdChannelReader, DecodesEverySampleCoding) {
  struct Case {
    const char* what;
    // Built with Builder(false), which leaves out the file magic, so that the bytes can be spliced
    // in behind a header with Raw. Size counts the bytes after the size field: 23 is the 21-byte
    // head (count 4, factor 8, offset 8, bits 1) plus 2 data bytes.
    Bytes record;
    std::vector<double> values;
  } cases[] = {
      {"packed with count",
       Builder(false).U8(38).Index(0).Size(23).U32(5).F64(0.5).F64(2).U8(3).U8(0x05).U8(0xA2).b,
       {2.0, 2.5, 3.5, 3.0, 2.5}},
      {"delta",
       Builder(false).U8(36).Index(0).Size(30).U32(3).F64(1).F64(0).F64(10).U8(2).U8(0x48).b,
       {10, 11, 11, 13}},
      {"constant packed", Builder(false).U8(38).Index(0).Size(21).U32(4).F64(0).F64(7).U8(0).b, {7, 7, 7, 7}},
      {"constant delta ignores first",
       Builder(false).U8(36).Index(0).Size(29).U32(3).F64(1).F64(4).F64(99).U8(0).b,
       {4, 4, 4}},
      {"u8 with factor and offset",
       Builder(false).U8(18).Index(0).Size(19).F64(2).F64(1).U8(0).U8(1).U8(255).b,
       {1, 3, 511}},
      {"u16", Builder(false).U8(22).Index(0).Size(20).F64(1).F64(0).U16(1).U16(65535).b, {1, 65535}},
      {"u32", Builder(false).U8(26).Index(0).Size(20).F64(0.5).F64(-1).U32(0xFFFFFFFFu).b, {2147483646.5}},
      {"f32", Builder(false).U8(30).Index(0).Size(8).F32(1.5f).F32(-2.25f).b, {1.5, -2.25}},
      {"f64", Builder(false).U8(34).Index(0).Size(16).F64(0.1).F64(1e300).b, {0.1, 1e300}},
      {"packed without count",
       Builder(false).U8(14).Index(0).Size(19).F64(1).F64(0).U8(4).U8(0x12).U8(0x34).b,
       {1, 2, 3, 4}},
      // 24 data bits hold one 16-bit item; the spare byte belongs to the record.
      {"packed without count, spare byte",
       Builder(false).U8(14).Index(0).Size(20).F64(1).F64(0).U8(16).U16(0x0201).U8(9).b,
       {0x0102}},
      {"packed without count and bits 0 yields nothing",
       Builder(false).U8(14).Index(0).Size(20).F64(1).F64(0).U8(0).U8(1).U8(2).U8(3).b,
       {}},
      {"single values",
       Builder(false).U8(28).Index(0).F32(0.25f).U8(12).Index(0).U8(7).U8(32).Index(0).F64(-3).b,
       {0.25, -3}},
  };
  for (const auto& c : cases) {
    Builder file;
    // The 42.0 is appended to the same channel, so it arrives last only if the reader consumed
    // precisely the Size bytes of the record before it.
    file.Header(0, 0, "c", 0).Raw(c.record).U8(32).Index(0).F64(42.0);  // a record after it
    CKVRChannelList list;
    const ReadResult r = ReadInto(file.b, list);
    ASSERT_EQ(r.status, 0) << c.what;
    EXPECT_FALSE(r.unknown) << c.what;
    // Must stop the test on failure, since list[0] is used below.
    ASSERT_EQ(list.GetCount(), 1u) << c.what;
    std::vector<double> expected = c.values;
    expected.push_back(42.0);
    EXPECT_EQ(Values(list[0]), expected) << c.what;
    EXPECT_FALSE(list[0].HasGaps) << c.what;
  }
}

TEST(KVROxdChannelReader, HeaderFieldsAndGapRuns) {
  Builder file;
  // A matrix header with every field set.
  file.U8(106).Size(63 + 6).U16(0).U16(0).Str("m").Str("g").Str("").Str("s").Str("V").Str("");
  // The fields follow in the order WriteChannelHeader writes them: colour, x mode, sample type,
  // text flag, start, interval, x offset, then the matrix fields. The start is a day number whose
  // part below a second, here 0.5 s, is added as a fraction of 86400.
  file.U32(0x00FF00)
      .U8(2)
      .U8(2)
      .U8(1)
      .F64(43831.25 + 0.5 / 86400)
      .F64(0.01)
      .F64(-2)
      .Str("Hz")
      .U32(3)
      .F64(2.5)
      .F64(10)
      .U8(1);
  // The gap run carries only its count, 3, and the packed block of 0 bits repeats its offset 6
  // once, so the channel reads 0, 0, 0, 6 with the first three samples flagged as gaps.
  file.U8(39).Index(0).Size(4).U32(3).U8(38).Index(0).Size(21).U32(1).F64(0).F64(6).U8(0);
  // Size 9 is 2 bytes of channel number, 4 of text index, 1 of string length and the 2 characters.
  // Index 2 makes the text table three entries long although only one text is stored.
  file.U8(107).Size(9).U16(0).U32(2).Str("ab");
  CKVRChannelList list;
  ASSERT_EQ(ReadInto(file.b, list).status, 0);
  ASSERT_EQ(list.GetCount(), 1u);
  const CKVRChannel& c = list[0];
  EXPECT_STREQ(c.Name.CStr(), "m");
  EXPECT_STREQ(c.Group.CStr(), "g");
  EXPECT_STREQ(c.Unit.CStr(), "V");
  EXPECT_EQ(c.Color, 0x00FF00);
  EXPECT_EQ(c.XMode, KVR_XMODE_MATRIX);
  EXPECT_EQ(c.StorageType, 2);
  // The single sample type byte sets both StorageType and SourceType.
  EXPECT_EQ(c.SourceType, 2);
  EXPECT_TRUE(c.IsText);
  EXPECT_NEAR(c.StartTime.GetDayNumber(), 43831.25, 1e-9);
  // Doubles near 43831 lie about 7e-12 days apart, roughly 0.6 microseconds, so the stored half
  // second is not exact; the fraction must still come back as 0.5 s within 1e-9.
  EXPECT_NEAR(c.StartTime.GetFraction(), 0.5, 1e-9);
  EXPECT_EQ(c.Interval, 0.01);
  EXPECT_EQ(c.XOffset, -2);
  EXPECT_STREQ(c.MatrixYUnit.CStr(), "Hz");
  EXPECT_EQ(c.MatrixColumns, 3u);
  EXPECT_EQ(c.MatrixYStep, 2.5);
  EXPECT_EQ(c.MatrixYOrigin, 10);
  EXPECT_TRUE(c.MatrixRgb);
  EXPECT_EQ(Values(c), (std::vector<double>{0, 0, 0, 6}));
  EXPECT_TRUE(c.HasGaps);
  EXPECT_EQ(c.GetFlag(0), 1);
  EXPECT_EQ(c.GetFlag(3), 0);
  ASSERT_EQ(c.TextValues.size(), 3u);
  EXPECT_STREQ(c.TextValues[2].CStr(), "ab");
  // The path is not a field of the header record; the reader has to fill it in itself.
  EXPECT_FALSE(c.FilePath.GetLength() == 0);

  // An x mode outside 0..2 leaves the channel equidistant and reads no
  // interval: the block after the short header is read in step.
  Builder odd;
  odd.U8(106).Size(25 + 2).U16(0).U16(0).Str("x").Str("").Str("").Str("s").Str("").Str("");
  odd.U32(0).U8(5).U8(5).U8(0).F64(0).U8(32).Index(0).F64(1.5);
  CKVRChannelList oddList;
  ASSERT_EQ(ReadInto(odd.b, oddList).status, 0);
  EXPECT_EQ(oddList[0].XMode, KVR_XMODE_EQUIDISTANT);
  EXPECT_EQ(Values(oddList[0]), std::vector<double>{1.5});
}

TEST(KVROxdChannelReader, FirstHeaderFormTakesLocalClockSeconds) {
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the string getenv returned; afterwards the old pointer
  // serves only to tell whether TZ was set at all.
  const std::string previous = old ? old : "";
  setenv("TZ", "Europe/Berlin", 1);
  // The C library's time zone state follows the changed variable only after tzset.
  tzset();
  struct Case {
    // No zone conversion may take place: 1593561600 / 86400 is 18444 days, and 18444 + 25569 gives
    // 44013 exactly. Berlin is two hours ahead of UTC on that day, so a conversion would shift the
    // result by 1/12 day, far beyond the tolerance.
    uint32_t seconds;  // as the local clock counts them from 1970
    double days;
  } cases[] = {
      {0, 25569.0},                             // 1970-01-01 00:00
      {1593561600, 44013.0},                    // 2020-07-01 00:00, in summer time
      {1577880000 + 3600, 43831.5 + 1.0 / 24},  // 2020-01-01 13:00
  };
  for (const auto& c : cases) {
    Builder file;
    file.U8(1).Size(41 + 3).U16(0).U16(0).Str("t").Str("").Str("").Str("s").Str("V");
    file.U32(0xFFFFFFFFu).U8(0).U8(5).U32(c.seconds).F64(1).F64(0);
    CKVRChannelList list;
    ASSERT_EQ(ReadInto(file.b, list).status, 0);
    EXPECT_NEAR(list[0].StartTime.GetDayNumber(), c.days, 1e-9) << c.seconds;
    EXPECT_EQ(list[0].Interval, 1.0);
    EXPECT_FALSE(list[0].IsText);
  }
  if (old)
    setenv("TZ", previous.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(KVROxdChannelReader, SelectionByNameAndGroup) {
  Builder file;
  // Channel 2 has a header and a sample; the second sample goes to number 0, which no header
  // declares.
  file.Header(2, 2, "b", 0, "g").U8(32).Index(2).F64(1).U8(32).Index(0).F64(9);
  CKVRChannelList all;
  ASSERT_EQ(ReadInto(file.b, all).status, 0);
  ASSERT_EQ(all.GetCount(), 3u);  // two header-less defaults before it, data dropped
  EXPECT_EQ(all[0].Length, 0u);
  EXPECT_EQ(Values(all[2]), std::vector<double>{1});

  struct Case {
    const char* name;
    const char* group;
    bool selected;
    // An entry picks a channel only if name and group both match and its Selected flag is set. A
    // picked channel stands alone in the list, without the default channels that fill lower
    // numbers in an unfiltered read.
    uint32_t expected;
  } cases[] = {{"b", "g", true, 1}, {"b", "h", true, 0}, {"b", "g", false, 0}};
  for (const auto& c : cases) {
    CKVRChannelList selection;
    CKVRChannel& s = selection[selection.AddChannel()];
    s.Name = c.name;
    s.Group = c.group;
    s.Selected = c.selected;
    CKVRChannelList list;
    const ReadResult r = ReadInto(file.b, list, &selection);
    EXPECT_EQ(list.GetCount(), c.expected) << c.name << c.group << c.selected;
    // A selection that drops every channel is still a successful read, unlike a file that holds no
    // channels.
    EXPECT_EQ(r.status, 0);
  }
  // An empty selection keeps everything.
  CKVRChannelList empty, list;
  ReadInto(file.b, list, &empty);
  EXPECT_EQ(list.GetCount(), 3u);
}

TEST(KVROxdChannelReader, ExplicitChannelsTakeTheirXAxis) {
  Builder file;
  file.Header(0, 1, "a", 1).Header(1, 0, "b", 1).Header(2, 1, "c", 1);
  // x axis 0 belongs to "b" only, which the selection drops: it is passed
  // over, and x axis 1 after it still lands at number 1.
  file.U8(33).Index(0).Size(16).F64(5).F64(6);
  // The steps 0.5 and 1.5 differ on purpose: an axis with equal steps would come back equidistant
  // and the mode check below would fail. Channels 0 and 2 both refer to this axis.
  file.U8(33).Index(1).Size(24).F64(0).F64(0.5).F64(2);
  for (int ch : {0, 1, 2}) file.U8(34).Index(static_cast<uint32_t>(ch)).Size(24).F64(1).F64(2).F64(3);
  CKVRChannelList selection;
  for (const char* n : {"a", "c"}) {
    CKVRChannel& s = selection[selection.AddChannel()];
    s.Name = n;
    s.Selected = true;
  }
  CKVRChannelList list;
  ASSERT_EQ(ReadInto(file.b, list, &selection).status, 0);
  ASSERT_EQ(list.GetCount(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    ASSERT_EQ(list[i].XMode, KVR_XMODE_EXPLICIT);
    ASSERT_EQ(list[i].Length, 3u);
    EXPECT_EQ(list[i].GetX(1), 0.5);
    EXPECT_EQ(list[i].GetX(2), 2.0);
  }

  // Equal steps come back equidistant; an x axis shorter than the values
  // cuts them.
  Builder even;
  // The axis 1, 1.25 becomes offset 1 and interval 0.25, and its two positions cut the three
  // values to 1, 2.
  even.Header(0, 0, "e", 1)
      .U8(33)
      .Index(0)
      .Size(16)
      .F64(1)
      .F64(1.25)
      .U8(34)
      .Index(0)
      .Size(24)
      .F64(1)
      .F64(2)
      .F64(3);
  CKVRChannelList evenList;
  ASSERT_EQ(ReadInto(even.b, evenList).status, 0);
  EXPECT_EQ(evenList[0].XMode, KVR_XMODE_EQUIDISTANT);
  EXPECT_EQ(evenList[0].XOffset, 1.0);
  EXPECT_EQ(evenList[0].Interval, 0.25);
  EXPECT_EQ(Values(evenList[0]), (std::vector<double>{1, 2}));
}

// Counts and sizes in a record may claim far more than the file holds, and the reader must neither
// fill samples from them nor lose its place. A run of 0 bits or a gap run has no data bytes to
// check its count against, which is why those two cases end in an error status while the record
// after them is still read.
TEST(KVROxdChannelReader, DamagedRecordsArePassedOverPromptly) {
  struct Case {
    const char* what;
    Bytes record;
    // Empty where the damaged record swallows the rest: a Size of 0xFFFFFFF0 reaches past the end
    // of the file, so the 5.0 behind it is never seen as a record.
    std::vector<double> values;  // of channel 0, the 5.0 after the record included when in step
    int status = 0;              // runs refused for want of memory fail the read: their samples are lost
  } cases[] = {
      {"count beyond the record",
       Builder(false).U8(38).Index(0).Size(25).U32(0xFFFFFFFFu).F64(1).F64(0).U8(8).U32(0).b,
       {5}},
      {"count beyond the file",
       Builder(false).U8(38).Index(0).Size(0xFFFFFFF0u).U32(0xFFFFFFFu).F64(1).F64(0).U8(8).b,
       {}},
      {"delta count beyond the record",
       Builder(false).U8(36).Index(0).Size(30).U32(0xFFFFFFFFu).F64(1).F64(0).F64(0).U8(1).U8(0).b,
       {5}},
      {"bits above 32", Builder(false).U8(38).Index(0).Size(22).U32(1).F64(1).F64(0).U8(40).U8(0).b, {5}},
      {"raw block shorter than its factors", Builder(false).U8(18).Index(0).Size(3).U8(1).U8(2).U8(3).b, {5}},
      {"packed block shorter than its head", Builder(false).U8(38).Index(0).Size(4).U32(3).b, {5}},
      {"packed without count shorter than its head",
       Builder(false).U8(14).Index(0).Size(16).F64(1).F64(0).b,
       {5}},
      {"constant run of 4 G samples",
       Builder(false).U8(38).Index(0).Size(21).U32(0xFFFFFFFFu).F64(0).F64(1).U8(0).b,
       {5},
       KVR_ERR_DATA_DAMAGED},
      {"gap run of 4 G samples",
       Builder(false).U8(39).Index(0).Size(4).U32(0xFFFFFFFFu).b,
       {5},
       KVR_ERR_DATA_DAMAGED},
      {"text index beyond the file", Builder(false).U8(107).Size(8).U16(0).U32(0xFFFFFFFFu).Str("").b, {5}},
      // The bytes that follow are taken for samples, as far as they reach.
      {"size past the end", Builder(false).U8(34).Index(0).Size(800).F64(1).F64(2).b, {1, 2}},
      {"record cut by the end", Builder(false).U8(106).Size(41).U16(0).U16(0).Str("cut").b, {}},
  };
  for (const auto& c : cases) {
    Builder file;
    file.Header(0, 0, "c", 0).Raw(c.record).U8(32).Index(0).F64(5.0);
    CKVRChannelList list;
    const ReadResult r = ReadInto(file.b, list);
    EXPECT_EQ(r.status, c.status) << c.what;
    ASSERT_EQ(list.GetCount(), 1u) << c.what;
    std::vector<double> got = Values(list[0]);
    // Applies to the case whose size runs past the end: bytes of the trailing record may decode as
    // further samples, so only the two real ones are compared.
    if (got.size() > c.values.size() && c.values.size() == 2) got.resize(2);
    EXPECT_EQ(got, c.values) << c.what;
    // An index of 0xFFFFFFFF must not make the text table grow to that length.
    EXPECT_LE(list[0].TextValues.size(), 1u) << c.what;
  }

  // An explicit-x channel whose x axis the file lacks keeps its values, also
  // when a later x axis made room for its number.
  for (bool laterAxis : {false, true}) {
    // Channel 0 wants axis 7, which never appears. With laterAxis, axis 8 arrives and number 7
    // exists as an empty place below it; that must not be treated as an axis of length 0 that cuts
    // the values 3, 4 to nothing.
    Builder noAxis;
    noAxis.Header(0, 7, "n", 1).Header(1, 8, "m", 1).U8(34).Index(0).Size(16).F64(3).F64(4);
    if (laterAxis) noAxis.U8(33).Index(8).Size(8).F64(1).U8(34).Index(1).Size(8).F64(5);
    CKVRChannelList list;
    ASSERT_EQ(ReadInto(noAxis.b, list).status, 0);
    EXPECT_EQ(Values(list[0]), (std::vector<double>{3, 4})) << laterAxis;
  }

  // Only the magic, or only records of other kinds: no channels.
  CKVRChannelList none;
  EXPECT_EQ(ReadInto(Builder().b, none).status, KVR_ERR_NO_DATA);
  const ReadResult unknown = ReadInto(Builder().U8(120).Size(1).U8(0).b, none);
  EXPECT_EQ(unknown.status, KVR_ERR_NO_DATA);
  // The flag is reported even though the read itself ends in an error, so a caller can tell
  // unknown records from a file without any.
  EXPECT_TRUE(unknown.unknown);
}

// Headers and x-axis blocks taking turns: each block asks whether its x axis
// is wanted, and the answer must not cost a walk over every channel.
TEST(KVROxdChannelReader, HeadersBetweenXBlocksCostNoWalkOverTheChannels) {
  auto read = [](int n) {
    // Keeps n within 1 to 65535: for 0 or 65536 last would be 65535, and a 16-bit k never exceeds
    // that, so the loops would not end.
    const uint16_t last = static_cast<uint16_t>(n - 1);
    Builder file;
    for (uint16_t k = 0; k <= last; ++k) file.Header(k, k, "", 1).U8(33).Index(k).Size(8).F64(k);
    // The second round repeats each header with an x block of no bytes. The channel count has to
    // stay n, and the position read in the first round has to survive.
    for (uint16_t k = 0; k <= last; ++k) file.Header(k, k, "", 1).U8(33).Index(k).Size(0);
    file.U8(34).Index(last).Size(8).F64(5.0);
    CKVRChannelList list;
    EXPECT_EQ(ReadInto(file.b, list).status, 0);
    ASSERT_EQ(list.GetCount(), static_cast<uint32_t>(n));
    ASSERT_EQ(list[last].Length, 1u);
    EXPECT_EQ(list[last].GetX(0), last);
  };
  EXPECT_LT(test::WorkGrowth(read, 1000), 16.0);
}

// A selection as long as the file's channels: each header finds its entry
// without a walk over the whole selection.
TEST(KVROxdChannelReader, ALongSelectionCostsNoWalkPerHeader) {
  auto read = [](int n) {
    Builder file;
    CKVRChannelList selection;
    for (int k = 0; k < n; ++k) {
      const std::string name = "c" + std::to_string(k);
      file.Header(static_cast<uint16_t>(k), 0, name, 1).U8(33).Index(static_cast<uint16_t>(k)).Size(8).F64(k);
      CKVRChannel& entry = selection[selection.AddChannel()];
      entry.Name = name.c_str();
      // Every second entry is present but not selected, so a lookup that finds the name must still
      // check the flag.
      entry.Selected = k % 2 == 0;
    }
    CKVRChannelList list;
    EXPECT_EQ(ReadInto(file.b, list, &selection).status, 0);
    // Even numbers are kept, which is n / 2 rounded up: of 5 channels 0, 2 and 4 remain. They are
    // stored without holes, so c2 sits at index 1.
    ASSERT_EQ(list.GetCount(), static_cast<uint32_t>((n + 1) / 2));
    EXPECT_EQ(list[1].Name, "c2");
  };
  EXPECT_LT(test::WorkGrowth(read, 500), 16.0);
}
