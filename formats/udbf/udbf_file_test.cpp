/*
 * Checks the UDBF reader against files built byte by byte and the writer against fixed byte
 * offsets, a numpy script and the reader itself. Header() turns a Layout into header bytes, a test
 * appends records in the order of the variables, and WriteFile puts them on disk for
 * ReadFile(path, m), which opens, reads and closes. Writing goes through CKVRDataFile in WriteVia,
 * where the format id picks the byte order. Records carry no tags or sizes, so a test's appended
 * values must match its Layout exactly, or all later values shift. Files live in a scratch
 * directory of the running test.
 */
#include "formats/udbf/udbf_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "formats/datafile.h"
#include "foundation/status.h"
#include "model/measurement.h"
#include "tests/support/test_support.h"

namespace {

using test::ReadFile;
using test::WriteFile;

using Builder = test::ByteBuilder;

// A text as UDBF stores it: its length with the terminator, the bytes, a 0.
// "<0>" stands for a text of length 0.
void UdbfText(Builder& w, const std::string& s) {
  if (s == "<0>") {
    // No terminator follows here, unlike the empty string "", which is stored as length 1 and a
    // single 0 byte. The reader has to take both forms as an empty text.
    w.U16(0);
    return;
  }
  // The stored length counts the terminator: "bar" becomes 4, 'b', 'a', 'r', 0.
  w.U16(static_cast<uint16_t>(s.size() + 1)).Text(s).U8(0);
}

// The header's padding: at least eight '*', up to a multiple of 16 bytes.
void Pad(Builder& w) { w.Fill('*', 8 + (16 - (w.size() + 8) % 16) % 16); }

// One variable description. Tests fill it by position, so the order of the fields matters; the
// direction comes last because nearly all variables keep 0, the value for those that take part in
// the records.
struct Var {
  std::string name;
  uint16_t type;
  uint16_t precision = 0;
  std::string unit;
  uint16_t direction = 0;
};

// What Header() writes, with defaults for a little-endian file of version 107: stamps are doubles
// (type 12) holding day numbers, which a factor of 86400 turns into seconds. A timeToSecond of 0
// describes records without stamps.
struct Layout {
  bool big = false;
  uint16_t version = 107;
  double startToDay = 1.0;
  uint16_t timeType = 12;
  double timeToSecond = 86400.0;
  double start = 0.0;
  double rate = 100.0;
  std::vector<Var> vars;
  bool pad = true;
};

// Builds the header in file order. Fields that a version does not have are left out, not zeroed,
// so the offset of everything behind them depends on l.version.
Builder Header(const Layout& l) {
  Builder w(l.big);
  w.U8(l.big ? 1 : 0);
  w.U16(l.version);
  if (l.version >= 106) UdbfText(w, "vendor");
  w.U8(0);
  // A length of 3 and then three filler bytes; a reader that ignored the length would take the
  // fillers for the start of the factor that follows.
  w.U16(3);  // module data, skipped
  w.U8(9), w.U8(9), w.U8(9);
  w.F64(l.startToDay);
  // Below version 107 the stamp type is not in the file, so l.timeType has no effect on the header
  // there and the records must hold u32 counters.
  if (l.version >= 107) w.U16(l.timeType);
  w.F64(l.timeToSecond);
  w.F64(l.start);
  w.F64(l.rate);
  w.U16(static_cast<uint16_t>(l.vars.size()));
  for (const Var& v : l.vars) {
    UdbfText(w, v.name);
    w.U16(v.direction);
    w.U16(v.type);
    w.U16(8);
    w.U16(v.precision);
    // Versions 102 to 104 have no unit text, and a unit given in the Layout is dropped.
    if (l.version >= 105) UdbfText(w, v.unit);
    w.U16(2);  // additional data, skipped
    w.U8(0), w.U8(0);
  }
  // Must come last, since the number of stars follows from the size so far: 104 bytes get 8 stars
  // (112 in all), 111 bytes get 17 (128 in all).
  if (l.pad) Pad(w);
  return w;
}

// Overloads test::ReadFile, which returns a file's bytes; this one returns a status code. An open
// error is returned before the measurement is touched, and the result of Close is not looked at.
int ReadFile(const std::string& path, CKVRMeasurement& m, const CKVRChannelList* selection = nullptr) {
  CKVRUdbfFile file;
  int result = file.OpenForRead(path.c_str());
  if (result != 0) return result;
  result = file.Read(m, selection);
  file.Close();
  return result;
}

// Close runs even after a failed Write, and its result counts when Write reported 0, because bytes
// that never reached the disk may show only there. The first error wins.
int WriteVia(const std::string& path, CKVRMeasurement& m, KVRFormatId id) {
  CKVRDataFile file;
  int result = file.OpenForWrite(path.c_str(), id);
  if (result != 0) return result;
  result = file.Write(m, nullptr);
  const int closed = file.Close();
  return result != 0 ? result : closed;
}

// Reads a recorded file instead of a built one and skips itself when the fixture directory lacks
// it. First and last samples are given in full and compared as doubles; the others are rounded in
// the table, hence the tolerance of 5e-7.
TEST(KVRUdbf, IndependentSampleFile) {
  const std::string path = std::string(OMBRA_FIXTURES_DIR) + "/udbf/testdata.dat";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no fixtures";
  CKVRMeasurement m;
  ASSERT_EQ(ReadFile(path, m), 0);
  ASSERT_EQ(m.Channels.GetCount(), 2u);
  const struct {
    const char* name;
    double first, row100, last, min, max;
  } expected[] = {{"WEA10_ACC_Y", 4.914855003356934, 5.06813, 5.0035719871521, 4.8781605, 5.12796},
                  {"WEA10_ACC_Z", 5.003258228302002, 5.0254817, 4.962193965911865, 4.9312983, 5.065361}};
  for (uint32_t j = 0; j < 2; ++j) {
    const CKVRChannel& ch = m.Channels[j];
    SCOPED_TRACE(expected[j].name);
    EXPECT_STREQ(ch.Name.CStr(), expected[j].name);
    EXPECT_STREQ(ch.Unit.CStr(), " V");
    EXPECT_EQ(ch.SourceType, KVR_SAMPLE_FLOAT);
    ASSERT_EQ(ch.Length, 15000u);
    EXPECT_EQ(ch.XMode, KVR_XMODE_EQUIDISTANT);  // 20 ns of jitter snapped onto 40 ms
    EXPECT_NEAR(ch.Interval, 0.04, 1e-12);
    EXPECT_DOUBLE_EQ(ch.GetValue(0), expected[j].first);
    EXPECT_NEAR(ch.GetValue(100), expected[j].row100, 5e-7);
    EXPECT_DOUBLE_EQ(ch.GetValue(14999), expected[j].last);
    EXPECT_NEAR(ch.GetMinValue(0, 14999), expected[j].min, 5e-7);
    EXPECT_NEAR(ch.GetMaxValue(0, 14999), expected[j].max, 5e-7);
    const CKVRTimeStamp t = ch.GetStartTime();
    EXPECT_EQ(t.GetYear(), 2015);
    EXPECT_EQ(t.GetMonth(), 12);
    EXPECT_EQ(t.GetDay(), 10);
    EXPECT_EQ(t.GetHour(), 12);
    EXPECT_EQ(t.GetMinute(), 10);
    EXPECT_EQ(t.GetSecond(), 0);
    EXPECT_LT(t.GetFraction(), 1e-6);
  }
}

// Every version in both byte orders: texts present by version, the u32
// counter of the older versions, values and names.
TEST(KVRUdbf, VersionsAndByteOrders) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  for (uint16_t version = 102; version <= 107; ++version) {
    for (bool big : {false, true}) {
      SCOPED_TRACE(std::to_string(version) + (big ? " big" : " little"));
      Layout l;
      l.big = big;
      l.version = version;
      l.timeType = 7;  // older versions always count in u32
      l.timeToSecond = 0.001;
      l.rate = 1000.0;
      l.start = 45000.5;  // day number of the counter origin
      l.vars = {{"A", 4, 1, "bar"}, {"B", 12, 0, "m/s"}};
      Builder w = Header(l);
      for (uint32_t k = 0; k < 5; ++k) {
        w.U32(1000 + k);
        // The sum is computed in unsigned arithmetic and narrowed to 16 bits, which leaves the
        // two's complement of the wanted value: k = 1 gives -93, stored as 0xFFA3.
        w.U16(static_cast<uint16_t>(static_cast<int16_t>(-100 + 7 * k)));
        w.F64(0.25 * k);
      }
      const std::string path = dir + "/v" + std::to_string(version) + (big ? "b" : "l") + ".dat";
      WriteFile(path, w.bytes());
      CKVRMeasurement m;
      ASSERT_EQ(ReadFile(path, m), 0);
      ASSERT_EQ(m.Channels.GetCount(), 2u);
      const CKVRChannel& a = m.Channels[0];
      const CKVRChannel& b = m.Channels[1];
      EXPECT_STREQ(a.Name.CStr(), "A");
      EXPECT_STREQ(b.Name.CStr(), "B");
      EXPECT_STREQ(a.Unit.CStr(), version >= 105 ? "bar" : "");
      EXPECT_STREQ(b.Unit.CStr(), version >= 105 ? "m/s" : "");
      ASSERT_EQ(a.Length, 5u);
      ASSERT_EQ(b.Length, 5u);
      EXPECT_EQ(a.XMode, KVR_XMODE_EQUIDISTANT);
      EXPECT_DOUBLE_EQ(a.Interval, 0.001);
      for (uint32_t k = 0; k < 5; ++k) {
        // Precision 1 scales the stored integer by 0.1, so -100 reads as -10.0. The cast keeps the
        // sum signed; with an unsigned k, -100 would turn into a huge positive number.
        EXPECT_DOUBLE_EQ(a.GetValue(k), (-100 + 7 * static_cast<int>(k)) * 0.1);
        EXPECT_DOUBLE_EQ(b.GetValue(k), 0.25 * k);
      }
      // Counter mode: start day (whole seconds) + C0 * N seconds.
      const CKVRTimeStamp t = a.GetStartTime();
      // Day 45000.5 is noon, and the first counter 1000 times 0.001 adds one second: 12:00:01.
      EXPECT_EQ(t.GetHour(), 12);
      EXPECT_EQ(t.GetMinute(), 0);
      EXPECT_EQ(t.GetSecond(), 1);
      EXPECT_NEAR(t.GetFraction(), 0.0, 1e-6);
    }
  }
}

// One variable of every type; precision applies to the integer types only.
TEST(KVRUdbf, DataTypes) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  for (bool big : {false, true}) {
    Layout l;
    l.big = big;
    // The header still names a stamp type, yet each record starts directly with its first value.
    // Sample k lies at k / 10 s, which gives the interval of 0.1 checked below.
    l.timeToSecond = 0.0;  // no time stamps: x = k / rate
    l.rate = 10.0;
    for (uint16_t t = 1; t <= 15; ++t) {
      std::string name = "T";
      name += std::to_string(t);
      // Precision 2 is given to every type, so the expected values show which ones are scaled by
      // 0.01: the integers and bit sets are, the boolean and the two float types are not.
      l.vars.push_back({name, t, 2, ""});
    }
    Builder w = Header(l);
    // Any scaling or plain copy would show here: the stored 5 has to come back as 1.0, neither 5
    // nor 0.05.
    w.U8(5);                                          // 1 boolean
    w.U8(static_cast<uint8_t>(-5));                   // 2 int8
    w.U8(250);                                        // 3 uint8
    w.U16(static_cast<uint16_t>(-1234));              // 4 int16
    w.U16(1234);                                      // 5 uint16
    w.U32(static_cast<uint32_t>(-70000));             // 6 int32
    w.U32(4000000000u);                               // 7 uint32
    // A NaN of either float type is expected to read as 0.0.
    w.F32(std::numeric_limits<float>::quiet_NaN());   // 8 float
    w.U8(200);                                        // 9
    w.U16(65535);                                     // 10
    w.U32(1);                                         // 11
    w.F64(std::numeric_limits<double>::quiet_NaN());  // 12 double
    w.U64(static_cast<uint64_t>(-5000000000ll));      // 13
    w.U64(7);                                         // 14
    w.U64(static_cast<uint64_t>(-1));                 // 15
    // Second record: float denormals of both signs, a real double.
    Builder r2(big);
    // Values follow the type numbers 1 to 15 without gaps, 58 bytes per record. One missing byte
    // would shift the rest of this record and the whole next one.
    r2.U8(0), r2.U8(0), r2.U8(0), r2.U16(0), r2.U16(0), r2.U32(0), r2.U32(0);
    // 1e-40 lies below the smallest normal float, about 1.18e-38. The positive one is expected as
    // 0, while the negative one in the third record keeps its value.
    r2.F32(1e-40f);
    r2.U8(0), r2.U16(0), r2.U32(0);
    r2.F64(-2.5);
    r2.U64(0), r2.U64(0), r2.U64(0);
    Builder r3(big);
    r3.U8(0), r3.U8(0), r3.U8(0), r3.U16(0), r3.U16(0), r3.U32(0), r3.U32(0);
    r3.F32(-1e-40f);
    r3.U8(0), r3.U16(0), r3.U32(0), r3.F64(0), r3.U64(0), r3.U64(0), r3.U64(0);
    w.Append(r2.bytes()).Append(r3.bytes());
    const std::string path = dir + (big ? "/big.dat" : "/little.dat");
    WriteFile(path, w.bytes());
    CKVRMeasurement m;
    ASSERT_EQ(ReadFile(path, m), 0);
    ASSERT_EQ(m.Channels.GetCount(), 15u);
    // Stored values times 0.01 for the integer types: uint8 250 gives 2.5, uint32 4000000000 gives
    // 40000000. Type 15 with all bits set is read as signed -1 and gives -0.01.
    const double first[15] = {1.0, -0.05,  2.5,  -12.34, 12.34,       -700.0, 40000000.0, 0.0,
                              2.0, 655.35, 0.01, 0.0,    -50000000.0, 0.07,   -0.01};
    // The source type follows the width and kind of the stored value, not its sign: 1, 2 and 3 for
    // integers and bit sets of one, two and four bytes, 4 for float, 5 for double, 6 for the
    // 64-bit integers.
    const int16_t source[15] = {1, 1, 1, 2, 2, 3, 3, 4, 1, 2, 3, 5, 6, 6, 6};
    for (uint32_t t = 0; t < 15; ++t) {
      SCOPED_TRACE(t + 1);
      ASSERT_EQ(m.Channels[t].Length, 3u);
      EXPECT_NEAR(m.Channels[t].GetValue(0), first[t], 1e-9);
      EXPECT_EQ(m.Channels[t].SourceType, source[t]);
      EXPECT_DOUBLE_EQ(m.Channels[t].Interval, 0.1);
    }
    EXPECT_EQ(m.Channels[7].GetValue(1), 0.0);                           // positive denormal
    EXPECT_EQ(m.Channels[7].GetValue(2), static_cast<double>(-1e-40f));  // negative stays
    EXPECT_EQ(m.Channels[11].GetValue(1), -2.5);
  }
}

// Day-number stamps with 5 % jitter land on the grid; the start is the first
// stamp plus the start time taken as seconds.
TEST(KVRUdbf, DayModeJitterAndStart) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  Layout l;
  l.rate = 1000.0;
  l.start = 2.0;  // seconds added to the first stamp
  l.vars = {{"V", 8, 0, "V"}};
  Builder w = Header(l);
  const double t0 = 45000.25;
  // In steps of 1 ms: the third stamp, with -0.05, lies at 1.95 ms instead of 2 ms.
  const double jitter[] = {0.0, 0.04, -0.05, 0.03, -0.02, 0.0};
  for (int k = 0; k < 6; ++k) {
    w.F64(t0 + (k + jitter[k]) * 0.001 / 86400.0);
    w.F32(static_cast<float>(k));
  }
  WriteFile(dir + "/j.dat", w.bytes());
  CKVRMeasurement m;
  ASSERT_EQ(ReadFile(dir + "/j.dat", m), 0);
  const CKVRChannel& ch = m.Channels[0];
  ASSERT_EQ(ch.Length, 6u);
  EXPECT_EQ(ch.XMode, KVR_XMODE_EQUIDISTANT);
  EXPECT_DOUBLE_EQ(ch.Interval, 0.001);
  // Day 45000.25 is 06:00:00, and the start time of 2.0 s moves it to 06:00:02.
  EXPECT_EQ(ch.GetStartTime().GetHour(), 6);
  EXPECT_EQ(ch.GetStartTime().GetSecond(), 2);

  // Stamps without a common step stay explicit x values.
  Builder irregular = Header(l);
  // Steps of 1, 4 and 1 ms, far beyond the jitter accepted above.
  for (double ms : {0.0, 1.0, 5.0, 6.0}) irregular.F64(t0 + ms * 0.001 / 86400.0), irregular.F32(1.0f);
  WriteFile(dir + "/i.dat", irregular.bytes());
  CKVRMeasurement mi;
  ASSERT_EQ(ReadFile(dir + "/i.dat", mi), 0);
  const CKVRChannel& ci = mi.Channels[0];
  ASSERT_EQ(ci.Length, 4u);
  EXPECT_EQ(ci.XMode, KVR_XMODE_EXPLICIT);
  // Doubles between 32768 and 65536 are 2^-37 apart, which for days is about 0.63 us; a tighter
  // tolerance would test the rounding of the stamp rather than the reader.
  EXPECT_NEAR(ci.GetX(2), 0.005, 1e-6);  // a day number holds about 1 us
  EXPECT_EQ(ci.GetValue(3), 1.0);
}

// An unsigned 32-bit counter that wraps keeps counting on.
TEST(KVRUdbf, CounterWrap) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  Layout l;
  l.timeType = 7;
  l.timeToSecond = 0.001;
  l.rate = 1000.0;
  l.vars = {{"W", 12, 0, ""}};
  Builder w = Header(l);
  // The last two counters have to be taken as 4294967296 and 4294967297. Without that the third
  // stamp would jump back by about 4.29 million seconds and no common step would remain. The
  // values are the low three bits: 6, 7, 0, 1.
  for (uint32_t c : {0xFFFFFFFEu, 0xFFFFFFFFu, 0u, 1u}) w.U32(c), w.F64(c & 7);
  WriteFile(dir + "/w.dat", w.bytes());
  CKVRMeasurement m;
  ASSERT_EQ(ReadFile(dir + "/w.dat", m), 0);
  const CKVRChannel& ch = m.Channels[0];
  ASSERT_EQ(ch.Length, 4u);
  EXPECT_EQ(ch.XMode, KVR_XMODE_EQUIDISTANT);
  EXPECT_DOUBLE_EQ(ch.Interval, 0.001);
  EXPECT_EQ(ch.GetValue(3), 1.0);
}

TEST(KVRUdbf, SelectionKeepsNamedVariablesAndSkipsOthers) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  Layout l;
  // Records take 22 bytes: stamp 8, A 2, B 4, C 8. If the reader counted eight bytes for Out as
  // well, every record after the first would be out of step.
  l.vars = {{"A", 4, 0, ""}, {"B", 8, 0, ""}, {"Out", 12, 0, "", 1}, {"C", 12, 0, ""}};
  Builder w = Header(l);  // "Out" (direction 1) is not in the records
  for (int k = 0; k < 3; ++k) {
    w.F64(45000.0 + k * 0.01 / 86400.0);
    w.U16(static_cast<uint16_t>(k));
    w.F32(10.0f + k);
    w.F64(20.0 + k);
  }
  WriteFile(dir + "/s.dat", w.bytes());
  CKVRChannelList selection;
  // The selection is in another order than the file, and an entry counts only when its Selected
  // flag is set: A and C are listed but must not be kept.
  for (const char* name : {"C", "B", "A"}) {
    CKVRChannel& e = selection[selection.AddChannel()];
    e.Name = name;
    e.Selected = std::string(name) == "B";
  }
  CKVRMeasurement m;
  ASSERT_EQ(ReadFile(dir + "/s.dat", m, &selection), 0);
  ASSERT_EQ(m.Channels.GetCount(), 1u);
  EXPECT_STREQ(m.Channels[0].Name.CStr(), "B");
  ASSERT_EQ(m.Channels[0].Length, 3u);
  // B holds 10 + k, so 12 in the third record shows that the bytes of the unselected A and C were
  // stepped over correctly.
  EXPECT_EQ(m.Channels[0].GetValue(2), 12.0);
}

// A description file and its data file, found from either name and in any
// case of the partner's name.
TEST(KVRUdbf, SplitPair) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  Layout l;
  // The description file ends right after the last variable, and the data file starts with its
  // first record, so no padding stands between header and data.
  l.pad = false;
  l.vars = {{"P", 12, 0, "kg"}};
  WriteFile(dir + "/bufdes0001.dat", Header(l).bytes());
  Builder d;
  for (int k = 0; k < 4; ++k) d.F64(45000.0 + k * 0.01 / 86400.0), d.F64(k * 1.5);
  // The partner's name differs in case from what the description's name suggests, so on a
  // case-sensitive file system a plain lookup by derived name would miss it.
  WriteFile(dir + "/BUFFER0001.DAT", d.bytes());
  for (const char* name : {"/bufdes0001.dat", "/BUFFER0001.DAT"}) {
    SCOPED_TRACE(name);
    CKVRUdbfFile file;
    ASSERT_EQ(file.OpenForRead((dir + name).c_str()), 0);
    EXPECT_TRUE(file.IsSplitPair());
    CKVRMeasurement m;
    ASSERT_EQ(file.Read(m, nullptr), 0);
    file.Close();
    ASSERT_EQ(m.Channels.GetCount(), 1u);
    EXPECT_STREQ(m.Channels[0].Unit.CStr(), "kg");
    ASSERT_EQ(m.Channels[0].Length, 4u);
    EXPECT_EQ(m.Channels[0].GetValue(3), 4.5);
  }
  // A data file without its description is read as a file of its own.
  std::filesystem::remove(dir + "/bufdes0001.dat");
  CKVRUdbfFile alone;
  // Read as a header, the data file starts with the low bytes of the day number 45000.0, which are
  // 0; the version is then 0, outside 102 to 107. The failed open must also leave the file closed.
  EXPECT_EQ(alone.OpenForRead((dir + "/BUFFER0001.DAT").c_str()), KVR_ERR_NOT_UDBF);
  EXPECT_FALSE(alone.IsOpen());
}

TEST(KVRUdbf, DamagedFiles) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  // The records always hold a stamp and one float, 12 bytes, whatever variables are passed. Sample
  // values can therefore be checked only with a single float variable; the cases with other lists
  // look at names or status codes.
  const auto build = [](bool pad, std::vector<Var> vars) {
    Layout l;
    l.pad = pad;
    l.vars = std::move(vars);
    Builder w = Header(l);
    for (int k = 0; k < 3; ++k) w.F64(45000.0 + k * 0.01 / 86400.0), w.F32(1.0f + k);
    return w.bytes();
  };
  // A name of length 0 or 1 is an empty text.
  {
    // Covers both stored forms of an empty text: "<0>" is a bare length of 0, "" a length of 1
    // with its terminator. The variables ask for 14 bytes per record, so the 36 data bytes are not
    // compared as samples.
    WriteFile(dir + "/empty.dat", build(true, {{"<0>", 8, 0, ""}, {"", 4, 0, "<0>"}}));
    CKVRMeasurement m;
    ASSERT_EQ(ReadFile(dir + "/empty.dat", m), 0);
    EXPECT_STREQ(m.Channels[0].Name.CStr(), "");
    EXPECT_STREQ(m.Channels[1].Name.CStr(), "");
    EXPECT_STREQ(m.Channels[1].Unit.CStr(), "");
  }
  // Without padding the first record stays aligned.
  {
    // The first stamp starts with a 0 byte, not '*'. A reader that demanded padding or skipped to
    // a 16-byte boundary would lose part of the first record.
    WriteFile(dir + "/nopad.dat", build(false, {{"N", 8, 0, ""}}));
    CKVRMeasurement m;
    ASSERT_EQ(ReadFile(dir + "/nopad.dat", m), 0);
    ASSERT_EQ(m.Channels[0].Length, 3u);
    EXPECT_EQ(m.Channels[0].GetValue(0), 1.0);
    EXPECT_EQ(m.Channels[0].XMode, KVR_XMODE_EQUIDISTANT);
  }
  // An unknown type ends the read, also for a variable that is not selected.
  {
    WriteFile(dir + "/type0.dat", build(true, {{"Z", 0, 0, ""}, {"N", 8, 0, ""}}));
    CKVRChannelList selection;
    CKVRChannel& e = selection[selection.AddChannel()];
    e.Name = "N";
    e.Selected = true;
    CKVRMeasurement m;
    // Type 0 has no known width, so the position of N within a record cannot be found, even though
    // Z itself is not wanted.
    EXPECT_EQ(ReadFile(dir + "/type0.dat", m, &selection), KVR_ERR_UDBF_TYPE);
  }
  // A record cut off by the end of the file keeps the values read.
  {
    Layout l;
    l.vars = {{"N", 8, 0, ""}, {"M", 4, 0, ""}};
    Builder w = Header(l);
    for (int k = 0; k < 3; ++k) {
      w.F64(45000.0 + k * 0.01 / 86400.0);
      w.F32(1.0f + k);
      // The third record ends after N, 12 of its 14 bytes. N keeps three samples and M two, so
      // channels of one file may differ in length.
      if (k < 2) w.U16(7);
    }
    WriteFile(dir + "/cut.dat", w.bytes());
    CKVRMeasurement m;
    ASSERT_EQ(ReadFile(dir + "/cut.dat", m), 0);
    EXPECT_EQ(m.Channels[0].Length, 3u);
    EXPECT_EQ(m.Channels[0].GetValue(2), 3.0);
    ASSERT_EQ(m.Channels[1].Length, 2u);
    EXPECT_EQ(m.Channels[1].GetValue(1), 7.0);
    EXPECT_EQ(m.Channels[1].XMode, KVR_XMODE_EQUIDISTANT);
    EXPECT_DOUBLE_EQ(m.Channels[1].Interval, 0.01);
  }
  {
    Layout l;
    l.vars = {};
    WriteFile(dir + "/novars.dat", Header(l).bytes());
    CKVRMeasurement m;
    EXPECT_EQ(ReadFile(dir + "/novars.dat", m), KVR_ERR_NO_DATA);
    std::vector<uint8_t> v = Header(l).bytes();
    // Byte 0 is the byte order and bytes 1 and 2 the version, low byte first here: 107 becomes
    // 108, one above the highest version read.
    v[1] = 108;
    WriteFile(dir + "/v108.dat", v);
    EXPECT_EQ(ReadFile(dir + "/v108.dat", m), KVR_ERR_NOT_UDBF);
  }
  // Every truncation of a valid file gives a status code and no fault.
  std::vector<uint8_t> whole = build(true, {{"N", 8, 0, "u"}, {"M", 4, 0, ""}});
  // Starts with an empty file and ends one byte short of the whole one, so the cut falls once at
  // every position of the header, the padding and the records.
  for (size_t n = 0; n < whole.size(); ++n) {
    WriteFile(dir + "/t.dat", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(n)));
    CKVRMeasurement m;
    const int result = ReadFile(dir + "/t.dat", m);
    // 0 is among the accepted results because a cut inside the records is no error; the values
    // before it are kept.
    EXPECT_TRUE(result == 0 || result == KVR_ERR_NOT_UDBF || result == KVR_ERR_UDBF_READ ||
                result == KVR_ERR_NO_DATA)
        << n << ": " << result;
  }
}

// Pins the written bytes at fixed offsets: order byte 0, version 1, vendor length 3, its 42
// characters and terminator 5 to 47, checksum flag 48, an empty module data length 49, and the
// time settings from 51. Any change in an earlier field moves all of these.
TEST(KVRUdbf, WriterLayout) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  struct Case {
    KVRFormatId id;
    const char* name;
    const char* unit;
    size_t dataStart;  // header + padding
    size_t stars;
    // The byte-order byte and the version 107, which is 0x6B, in that order: the two cases swap
    // the version bytes.
    uint8_t head[3];
  } cases[] = {
      {KVR_FORMAT_UDB, "A", "", 112, 8, {0x01, 0x00, 0x6B}},             // header 104: 8 stars
      {KVR_FORMAT_UDB_LE, "Temp", "degC", 128, 17, {0x00, 0x6B, 0x00}},  // header 111: 17 stars
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CKVRMeasurement m;
    CKVRChannel& ch = m.Channels[m.Channels.AddChannel()];
    ch.Name = c.name;
    ch.Unit = c.unit;
    ch.SourceType = KVR_SAMPLE_FLOAT;
    ch.Interval = 0.5;
    ch.StartTime = CKVRTimeStamp(2024, 3, 5, 14, 30, 7.0);
    ch.AppendValue(1.5);
    ch.AppendValue(-2.0);
    const std::string path = dir + "/w.udb";
    ASSERT_EQ(WriteVia(path, m, c.id), 0);
    const std::vector<uint8_t> b = ReadFile(path);
    // Two records of 12 bytes, an 8-byte stamp and a 4-byte float, with nothing behind them.
    ASSERT_EQ(b.size(), c.dataStart + 2 * 12);
    EXPECT_EQ(std::memcmp(b.data(), c.head, 3), 0);
    // The text starts behind its two length bytes, and the comparison also needs the terminator,
    // since the string is taken up to the first 0 byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 5)),
              "UniversalDataBinFile - GANTNER instruments");
    // Counted backwards from the first record. For A the header is 104 bytes, already 8 short of a
    // multiple of 16, so the minimum of eight stars is enough; for Temp it is 111, and eight would
    // end at 119, so nine more follow.
    size_t stars = 0;
    while (b[c.dataStart - 1 - stars] == '*') ++stars;
    EXPECT_EQ(stars, c.stars);
    const bool big = c.id == KVR_FORMAT_UDB;
    // Puts the eight bytes together by hand in the order of the file, so the check depends neither
    // on the reader nor on the byte order of the machine.
    const auto f64 = [&](size_t at) {
      uint64_t v = 0;
      for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(b[at + i]) << (8 * (big ? 7 - i : i));
      return std::bit_cast<double>(v);
    };
    EXPECT_DOUBLE_EQ(f64(51), 1.0);                                  // start time to day factor
    EXPECT_EQ(big ? b[59] * 256 + b[60] : b[60] * 256 + b[59], 12);  // time type
    EXPECT_DOUBLE_EQ(f64(61), 86400.0);
    EXPECT_DOUBLE_EQ(f64(77), 2.0);  // rate = 1 / 0.5
    EXPECT_DOUBLE_EQ(f64(c.dataStart), CKVRTimeStamp(2024, 3, 5, 14, 30, 7.0).GetDayNumber());
    // The second record starts 12 bytes on and is one interval, 0.5 s, later. The tolerance of
    // 1e-11 days is about 0.9 us.
    EXPECT_NEAR(f64(c.dataStart + 12), ch.StartTime.GetDayNumber() + 0.5 / 86400.0, 1e-11);
  }
}

// Write then read in both byte orders: two channels of 10 and 5 samples give
// 10 records; the short one repeats its last value.
TEST(KVRUdbf, RoundTrip) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  for (KVRFormatId id : {KVR_FORMAT_UDB, KVR_FORMAT_UDB_LE}) {
    SCOPED_TRACE(id);
    CKVRMeasurement m;
    CKVRChannel& a = m.Channels[m.Channels.AddChannel()];
    a.Name = "Force";
    a.Unit = "kN";
    a.SourceType = KVR_SAMPLE_DOUBLE;
    a.Interval = 0.001;
    a.StartTime = CKVRTimeStamp(2023, 7, 1, 8, 15, 30.0);
    for (int k = 0; k < 10; ++k) a.AppendValue(k * 0.1 - 1e-7);
    CKVRChannel& b = m.Channels[m.Channels.AddChannel()];
    b.Name = "Force";
    b.Unit = "";
    b.SourceType = KVR_SAMPLE_FLOAT;
    b.Interval = 0.001;
    // Both channels must share start and interval; a channel off the first one's grid would be
    // written with values taken at the record times, not sample by sample.
    b.StartTime = a.StartTime;
    // Quarters are exact in a float, so the values can be compared for equality after the trip.
    for (int k = 0; k < 5; ++k) b.AppendValue(static_cast<float>(k) + 0.25f);
    const std::string path = dir + "/r.dat";
    ASSERT_EQ(WriteVia(path, m, id), 0);
    CKVRMeasurement back;
    ASSERT_EQ(ReadFile(path, back), 0);
    ASSERT_EQ(back.Channels.GetCount(), 2u);
    const CKVRChannel& ra = back.Channels[0];
    const CKVRChannel& rb = back.Channels[1];
    EXPECT_STREQ(ra.Name.CStr(), "Force");
    // Both channels keep the name Force in the file; the display name is made unique on reading.
    EXPECT_STREQ(rb.DisplayName.CStr(), "Force@1");
    EXPECT_STREQ(ra.Unit.CStr(), "kN");
    EXPECT_EQ(ra.SourceType, KVR_SAMPLE_DOUBLE);
    EXPECT_EQ(rb.SourceType, KVR_SAMPLE_FLOAT);
    ASSERT_EQ(ra.Length, 10u);
    ASSERT_EQ(rb.Length, 10u);
    EXPECT_EQ(ra.XMode, KVR_XMODE_EQUIDISTANT);
    EXPECT_DOUBLE_EQ(ra.Interval, 0.001);
    for (uint32_t k = 0; k < 10; ++k) {
      EXPECT_EQ(ra.GetValue(k), a.GetValue(k));
      EXPECT_EQ(rb.GetValue(k), b.GetValue(k < 5 ? k : 4));
    }
    EXPECT_TRUE(ra.GetStartTime().IsEqual(a.GetStartTime()));
    EXPECT_LT(std::fabs(ra.GetStartTime().GetFraction()), 1e-5);
  }
}

// Explicit x values are resampled before writing; the x offset stays part of
// the times; a full disk is reported.
TEST(KVRUdbf, WriterResamplesAndReportsWriteErrors) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  CKVRMeasurement m;
  CKVRChannel& ch = m.Channels[m.Channels.AddChannel()];
  ch.Name = "X";
  ch.StartTime = CKVRTimeStamp(2023, 1, 2, 3, 4, 5.0);
  // The x values are 10, 11, 12, 13 and 15: the last step is twice the others, so no single
  // interval fits.
  for (int k = 0; k < 5; ++k) ch.AppendXY(10.0 + (k == 4 ? 5.0 : k), k);
  ASSERT_EQ(WriteVia(dir + "/x.dat", m, KVR_FORMAT_UDB), 0);
  // Writing changes the caller's measurement: the channel in m itself is equidistant afterwards,
  // and its new length is what the file is compared with below.
  EXPECT_EQ(m.Channels[0].XMode, KVR_XMODE_EQUIDISTANT);
  CKVRMeasurement back;
  ASSERT_EQ(ReadFile(dir + "/x.dat", back), 0);
  ASSERT_EQ(back.Channels[0].Length, m.Channels[0].Length);
  EXPECT_EQ(back.Channels[0].GetStartTime().GetSecond(), 15);  // 5 s + x offset 10 s
  EXPECT_EQ(back.Channels[0].GetValue(2), 2.0);
  if (std::filesystem::exists("/dev/full")) {
    // /dev/full fails writes for lack of space. Buffered bytes may meet that only at Close, which
    // is why WriteVia passes on the result of either step.
    EXPECT_EQ(WriteVia("/dev/full", m, KVR_FORMAT_UDB), KVR_ERR_FILE_IO);
  }
}

// Records at channel 0's times 0, 0.5, ... 2.5 s: a channel off that grid
// gives its value at each record's time; one on it keeps its samples by index.
TEST(KVRUdbf, WriterTakesChannelsOffTheRecordGridAtTheRecordsTimes) {
  const test::ScratchDir scratch;
  const CKVRTimeStamp start(2023, 7, 1, 8, 15, 30.0);
  // One follower channel and the values expected in the six records. Off the grid they are
  // interpolated, with the first or last value held outside the channel: samples 10, 20, 30 every
  // 1 s give 15 at 0.5 s and 30 again at 2.5 s. In the case 0.04 s late with a step of 0.52 s,
  // both differ by less than a tenth of 0.5 s, so samples go by index, although the sixth lies at
  // 2.64 s, not 2.5 s.
  struct Case {
    const char* what;
    double startOffset;  // seconds after channel 0's start
    double xOffset;
    double interval;
    std::vector<double> values;
    std::vector<double> records;
  } cases[] = {
      {"every 1 s", 0, 0, 1.0, {10, 20, 30}, {10, 15, 20, 25, 30, 30}},
      {"starts 1 s later", 1, 0, 0.5, {100, 200}, {100, 100, 100, 200, 200, 200}},
      {"x offset 0.25 s", 0, 0.25, 0.5, {0, 2, 4}, {0, 1, 3, 4, 4, 4}},
      {"on the grid, shorter", 0, 0, 0.5, {7, 8}, {7, 8, 8, 8, 8, 8}},
      {"within a tenth of a step", 0.04, 0, 0.52, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
      {"a gap on the grid", 0, 0, 0.5, {1, NAN, 3, 4, 5, 6}, {1, 0, 3, 4, 5, 6}},
      {"a gap off the grid", 0, 0, 1.0, {0, NAN, 4}, {0, 1, 2, 3, 4, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CKVRMeasurement m;
    CKVRChannel& lead = m.Channels[m.Channels.AddChannel()];
    lead.Name = "lead";
    lead.Interval = 0.5;
    lead.StartTime = start;
    for (int k = 0; k < 6; ++k) lead.AppendValue(k);
    CKVRChannel& ch = m.Channels[m.Channels.AddChannel()];
    ch.Name = "b";
    ch.StartTime = start;
    ch.StartTime.AddSeconds(c.startOffset);
    ch.XOffset = c.xOffset;
    ch.Interval = c.interval;
    // NAN in the table only marks a gap; the channel gets 0.0 with the flag 1. On the grid that 0
    // is written as it stands, while off the grid the gap is bridged: 0, gap, 4 gives 2 at 1 s.
    for (double v : c.values) ch.AppendValue(std::isnan(v) ? 0.0 : v, std::isnan(v) ? 1 : 0);
    const std::string path = scratch / "grid.dat";
    ASSERT_EQ(WriteVia(path, m, KVR_FORMAT_UDB), 0);
    CKVRMeasurement back;
    ASSERT_EQ(ReadFile(path, back), 0);
    ASSERT_EQ(back.Channels.GetCount(), 2u);
    std::vector<double> got;
    for (uint32_t k = 0; k < back.Channels[1].Length; ++k) got.push_back(back.Channels[1].GetValue(k));
    EXPECT_EQ(got, c.records);
  }
  // Start times, offsets or steps that are no numbers (a damaged source's)
  // measure no distance from the grid: such channels stay on it.
  const struct {
    const char* what;
    bool start, offset, step;  // which of them is no number
  } unnumbered[] = {
      {"start", true, false, false}, {"offset", false, true, false}, {"step", false, false, true}};
  for (const auto& u : unnumbered) {
    SCOPED_TRACE(u.what);
    CKVRMeasurement m;
    // Both channels get the same non-number, so the one that sets the record times is affected as
    // well. The opposite signs show that the second channel's own samples come back.
    for (const double sign : {1.0, -1.0}) {
      CKVRChannel& ch = m.Channels[m.Channels.AddChannel()];
      ch.Name = sign > 0 ? "a" : "b";
      ch.StartTime = start;
      if (u.start) ch.StartTime.SetDayNumber(NAN);
      ch.XOffset = u.offset ? NAN : 0.0;
      ch.Interval = u.step ? NAN : 0.5;
      for (int k = 0; k < 3; ++k) ch.AppendValue(sign * k);
    }
    const std::string path = scratch / "nonumber.dat";
    ASSERT_EQ(WriteVia(path, m, KVR_FORMAT_UDB), 0);
    CKVRMeasurement back;
    ASSERT_EQ(ReadFile(path, back), 0);
    ASSERT_EQ(back.Channels.GetCount(), 2u);
    ASSERT_EQ(back.Channels[1].Length, 3u);
    // For k = 0 the expected value is -0.0, which compares equal to 0.0.
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(back.Channels[1].GetValue(k), -double(k));
  }
}

// Counts and lengths are 16-bit fields: what does not fit is refused, never
// cut; the longest name that fits comes back whole.
TEST(KVRUdbf, WriterRefusesWhatItsFieldsCannotHold) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  const auto one = [](CKVRMeasurement& m, const std::string& name, const std::string& unit) {
    CKVRChannel& ch = m.Channels[m.Channels.AddChannel()];
    ch.Name = name.c_str();
    ch.Unit = unit.c_str();
    ch.Interval = 1.0;
    ch.AppendValue(1.0);
  };
  CKVRMeasurement longest;
  // With its terminator this makes 65535, the largest length a 16-bit field can hold.
  one(longest, std::string(65534, 'n'), "u");
  ASSERT_EQ(WriteVia(dir + "/l.dat", longest, KVR_FORMAT_UDB), 0);
  CKVRMeasurement back;
  ASSERT_EQ(ReadFile(dir + "/l.dat", back), 0);
  ASSERT_EQ(back.Channels.GetCount(), 1u);
  EXPECT_EQ(back.Channels[0].Name.GetLength(), 65534);

  CKVRMeasurement name, unit, many;
  // One character more makes a length of 65536, which would wrap to 0 in the field and leave the
  // reader to take the name for the fields behind it.
  one(name, std::string(65535, 'n'), "");
  one(unit, "A", std::string(65535, 'u'));
  // The variable count is a 16-bit field too, and 65536 channels are one more than it can hold.
  for (int k = 0; k < 65536; ++k) many.Channels.AddChannel();
  for (CKVRMeasurement* m : {&name, &unit, &many})
    EXPECT_EQ(WriteVia(dir + "/r.dat", *m, KVR_FORMAT_UDB_LE), KVR_ERR_FORMAT_ID);
}

}  // namespace

namespace {

// A .dat file that is not FAMOS is read through the handle as UDBF.
TEST(KVRUdbf, DataFileHandleFallback) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  Layout l;
  l.vars = {{"H", 8, 0, "A"}};
  Builder w = Header(l);
  for (int k = 0; k < 3; ++k) w.F64(45000.0 + k * 0.01 / 86400.0), w.F32(2.0f * k);
  WriteFile(dir + "/h.DAT", w.bytes());
  CKVRDataFile file;
  ASSERT_EQ(file.OpenForRead((dir + "/h.DAT").c_str()), 0);
  // The id is that of the format as a whole: the file built here is little-endian and is still
  // reported as KVR_FORMAT_UDB, not as KVR_FORMAT_UDB_LE.
  EXPECT_EQ(file.GetFormatId(), KVR_FORMAT_UDB);
  CKVRMeasurement m;
  ASSERT_EQ(file.Read(m, nullptr, nullptr), 0);
  EXPECT_EQ(file.Close(), 0);
  ASSERT_EQ(m.Channels.GetCount(), 1u);
  EXPECT_EQ(m.Channels[0].GetValue(2), 4.0);
}

}  // namespace

namespace {

// Hands back the output alone and drops the exit status, so a failed command is noticed only by
// its text.
std::string RunCommand(const std::string& command) { return test::Run(command).output; }

// numpy decodes what we write from the published layout alone: both byte
// orders, a float and a double variable.
TEST(KVRUdbf, WrittenFileDecodedByNumpy) {
  if (access("/usr/bin/python3", X_OK) != 0 ||
      RunCommand("/usr/bin/python3 -c 'import numpy; print(1)' 2>/dev/null") != "1\n")
    GTEST_SKIP() << "no numpy";
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  // Walks the header with its own cursor p, skips the stars, and maps the rest to packed records
  // of a stamp and one value per variable. numpy refuses a remainder that is no whole number of
  // records, so stray bytes at the end fail the test as well.
  const char* script =
      "import sys, struct, numpy as np\n"
      "b = open(sys.argv[1], 'rb').read()\n"
      "e = '>' if b[0] else '<'\n"
      "p = 1\n"
      "def u16():\n"
      "    global p; v = struct.unpack_from(e + 'H', b, p)[0]; p += 2; return v\n"
      "def f64():\n"
      "    global p; v = struct.unpack_from(e + 'd', b, p)[0]; p += 8; return v\n"
      "def text():\n"
      "    global p; n = u16(); s = b[p:p + n - 1].decode('latin-1'); p += n; return s\n"
      "def skip():\n"
      "    global p; n = u16(); p += n\n"
      "version = u16(); vendor = text(); p += 1; skip()\n"
      "f64(); ttype = u16(); tfac = f64(); start = f64(); rate = f64()\n"
      "names = []; types = []\n"
      "for k in range(u16()):\n"
      "    names.append(text()); u16(); types.append(u16()); u16(); u16(); text(); skip()\n"
      "while b[p] == 42: p += 1\n"
      "dt = np.dtype([('t', e + 'f8')] + [(n, e + ('f4' if t == 8 else 'f8')) for n, t in zip(names, "
      "types)])\n"
      "r = np.frombuffer(b, dtype=dt, offset=p)\n"
      "print(version, ttype, tfac, rate, p % 16, len(r), ' '.join(names))\n"
      "print(' '.join(repr(float(r[n][i])) for n in names for i in range(len(r))))\n"
      "print(repr(round(float((r['t'][2] - r['t'][0]) * 86400.0), 5)))\n";  // day numbers hold about 1 us
  for (KVRFormatId id : {KVR_FORMAT_UDB, KVR_FORMAT_UDB_LE}) {
    CKVRMeasurement m;
    CKVRChannel& a = m.Channels[m.Channels.AddChannel()];
    a.Name = "A";
    a.SourceType = KVR_SAMPLE_FLOAT;
    a.Interval = 0.25;
    // These values are exact in a float, so Python prints them unchanged. The 0.1, 0.2 and 0.3 of
    // the second channel would not survive a float and show that it was written as double.
    for (float v : {1.5f, -2.25f, 3.0f}) a.AppendValue(v);
    CKVRChannel& b = m.Channels[m.Channels.AddChannel()];
    b.Name = "B";
    b.Interval = 0.25;
    b.StartTime = a.StartTime;  // made "now": a second may have passed since a
    for (double v : {0.1, 0.2, 0.3}) b.AppendValue(v);
    const std::string path = dir + "/n.dat";
    ASSERT_EQ(WriteVia(path, m, id), 0);
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before Python starts.
    std::ofstream(dir + "/d.py") << script;
    // Standard error is joined to the output, so a Python traceback appears in the failed
    // comparison. Rate 4.0 is 1 / 0.25, the 0 is the data offset modulo 16, and 0.5 is the time
    // from the first to the third record.
    EXPECT_EQ(RunCommand("/usr/bin/python3 '" + dir + "/d.py' '" + path + "' 2>&1"),
              "107 12 86400.0 4.0 0 3 A B\n1.5 -2.25 3.0 0.1 0.2 0.3\n0.5\n");
  }
}

}  // namespace
