// FAMOS files written by other software, read against the values their
// publishers and an independent decode give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "formats/famos/famos_file.h"
#include "foundation/status.h"
#include "model/measurement.h"

namespace {

// The directory comes from a macro the build defines. An empty name gives the directory itself,
// which the skip message prints.
std::string Fixture(const char* name) { return std::string(OMBRA_FIXTURES_DIR) + "/famos/" + name; }

class FamosFixture : public testing::Test {
 protected:
  // A skip in a helper would only leave the helper, so the whole test skips here.
  void SetUp() override {
    // One file stands for the whole set: with exampleA.raw present and another fixture missing,
    // that other test fails at OpenForRead instead of skipping.
    if (!std::ifstream(Fixture("exampleA.raw")).good()) GTEST_SKIP() << "fixtures missing: " << Fixture("");
  }
  // A failed ASSERT here leaves only this helper, and the test body runs on. Each test therefore
  // asserts the channel count before it touches a channel.
  void ReadFixture(const char* name) {
    const std::string path = Fixture(name);
    ASSERT_EQ(file.OpenForRead(path.c_str()), 0);
    ASSERT_EQ(file.Read(m), 0);
  }
  const CKVRChannel& Ch(uint32_t i) { return m.Channels[i]; }

  // GoogleTest builds a new fixture object for each test, so no channel or property from one file
  // reaches the next test.
  CKVRFamosFile file;
  CKVRMeasurement m;
};

struct Extremes {
  double min, max;
};
// The iterators are dereferenced unchecked, so the channel must hold at least one value. The tests
// assert Length before they call this.
Extremes MinMax(const CKVRChannel& ch) {
  const double* v = ch.ValueData();
  const auto [lo, hi] = std::minmax_element(v, v + ch.Length);
  return {*lo, *hi};
}

void ExpectTime(const CKVRTimeStamp& t, int y, int mo, int d, int h, int mi, int s) {
  EXPECT_EQ(t.GetYear(), y);
  EXPECT_EQ(t.GetMonth(), mo);
  EXPECT_EQ(t.GetDay(), d);
  EXPECT_EQ(t.GetHour(), h);
  EXPECT_EQ(t.GetMinute(), mi);
  EXPECT_EQ(t.GetSecond(), s);
}

// The declared lengths of |CN and |CS are one byte short: the comment is cut
// to its declared 13 bytes, the keys behind still read, and the text variable
// keeps its comma.
TEST_F(FamosFixture, ExampleAWithDamagedLengths) {
  ReadFixture("exampleA.raw");
  ASSERT_EQ(m.Channels.GetCount(), 1u);
  const CKVRChannel& ch = Ch(0);
  EXPECT_STREQ(ch.Name.CStr(), "Mittelwert");
  EXPECT_STREQ(ch.Unit.CStr(), "V");
  // The expected text is exactly 13 bytes, because the sharp s takes two of them in UTF-8 (C3 9F).
  EXPECT_STREQ(ch.Comment.CStr(), "Me\xC3\x9Freihe 081");
  EXPECT_STREQ(ch.XUnit.CStr(), "");
  EXPECT_EQ(ch.Interval, 1.0);
  ExpectTime(ch.GetStartTime(), 1995, 11, 3, 21, 10, 12);
  ASSERT_EQ(ch.Length, 1u);
  EXPECT_DOUBLE_EQ(ch.GetValue(0), -5.121809677944827e+58);
  EXPECT_EQ(ch.SourceType, KVR_SAMPLE_DOUBLE);
  CKVRString text;
  EXPECT_GE(m.Properties.GetText("TxBearbeiter", text), 0);
  EXPECT_STREQ(text.CStr(), "E.Mustermann, 23.10.1995");
  EXPECT_EQ(m.Properties.GetCount(), 1);
}

// Space-padded number fields, spaces between keys, |Cb after |CN, x0 and an
// add time.
TEST_F(FamosFixture, SampleBDeviceFile) {
  ReadFixture("sampleB.raw");
  ASSERT_EQ(m.Channels.GetCount(), 1u);
  const CKVRChannel& ch = Ch(0);
  EXPECT_STREQ(ch.Name.CStr(), "VehicleSpeed_HS");
  EXPECT_STREQ(ch.Unit.CStr(), "kph");
  EXPECT_STREQ(ch.XUnit.CStr(), "s");
  EXPECT_STREQ(ch.Comment.CStr(),
               "Werte: 0 kph (0x0 - 0x7D00) 32001 Invalid - Undefined Value (0x7D01 - 0xFFFF) ");
  ASSERT_EQ(ch.Length, 600u);
  EXPECT_EQ(ch.XMode, KVR_XMODE_EQUIDISTANT);
  EXPECT_DOUBLE_EQ(ch.Interval, 0.02);
  EXPECT_DOUBLE_EQ(ch.XOffset, 2044.02);
  // Exact equality is meant here: the raw code -32174 is scaled with the same double operations,
  // -321.74 + 327.68. The decimal 5.94 need not be the same double, hence the tolerance on the
  // next line.
  EXPECT_EQ(ch.GetValue(0), -32174 * 0.01 + 327.68);
  EXPECT_NEAR(ch.GetValue(0), 5.94, 1e-12);
  EXPECT_NEAR(ch.GetValue(100), 2.56, 1e-12);
  EXPECT_NEAR(ch.GetValue(599), 0.0, 1e-12);
  const Extremes e = MinMax(ch);
  EXPECT_NEAR(e.min, 0.0, 1e-12);
  EXPECT_NEAR(e.max, 5.94, 1e-12);
  EXPECT_EQ(ch.SourceType, KVR_SAMPLE_INT16);
  ExpectTime(ch.GetStartTime(), 2019, 5, 7, 4, 48, 26);
  // The last x is 2044.02 + 599 * 0.02 = 2056.0; it depends on the offset, the step and the length
  // together.
  EXPECT_NEAR(ch.GetLastX(), 2056.0, 1e-9);
}

// An XY channel: float y, scaled uint16 x; keys the reader does not know
// (Nv, NL) are passed over.
TEST_F(FamosFixture, ExampleCExplicitX) {
  ReadFixture("exampleC-20230124.raw");
  ASSERT_EQ(m.Channels.GetCount(), 1u);
  const CKVRChannel& ch = Ch(0);
  EXPECT_STREQ(ch.Name.CStr(), "MyXY_plot");
  EXPECT_STREQ(ch.Unit.CStr(), "V");
  EXPECT_STREQ(ch.XUnit.CStr(), "s");
  ASSERT_EQ(ch.Length, 4u);
  ASSERT_EQ(ch.XMode, KVR_XMODE_EXPLICIT);
  const double y[] = {-7.3902494e+20, 1.6235407e-19, 14745.5625, 14645906000000.0};
  const double x[] = {2.0010986495765626, 2.0010986495765626, 2.2472419317921726, 2.2472419317921726};
  for (uint32_t i = 0; i < 4; ++i) {
    // The file holds y as float, so each literal is rounded to float and widened again before the
    // exact comparison. The scaled x values get a few units in the last place instead.
    EXPECT_EQ(ch.GetValue(i), static_cast<double>(static_cast<float>(y[i]))) << i;
    EXPECT_DOUBLE_EQ(ch.GetX(i), x[i]) << i;
  }
  ExpectTime(ch.GetStartTime(), 2018, 4, 6, 11, 37, 1);
}

// int32 y over a 6-byte unsigned time track scaled by 1e-6.
TEST_F(FamosFixture, XyDatasetWithSixByteTimeTrack) {
  ReadFixture("XY_dataset_example.dat");
  ASSERT_EQ(m.Channels.GetCount(), 1u);
  const CKVRChannel& ch = Ch(0);
  EXPECT_STREQ(ch.Name.CStr(), "here is the channel name");
  EXPECT_STREQ(ch.Comment.CStr(), "comment regarding the channel");
  EXPECT_STREQ(ch.Unit.CStr(), "");
  EXPECT_STREQ(ch.XUnit.CStr(), "s");
  ASSERT_EQ(ch.Length, 13094u);
  ASSERT_EQ(ch.XMode, KVR_XMODE_EXPLICIT);
  EXPECT_EQ(ch.GetValue(0), 0.0);
  EXPECT_EQ(ch.GetValue(100), 0.0);
  EXPECT_EQ(ch.GetValue(1891), -559240.0);
  EXPECT_EQ(ch.GetValue(13093), 2982616.0);
  const Extremes e = MinMax(ch);
  // Both extremes are odd and above 2^24, so a detour through float anywhere in the reader would
  // change them and fail the exact comparison.
  EXPECT_EQ(e.min, -45298483.0);
  EXPECT_EQ(e.max, 101781777.0);
  EXPECT_EQ(ch.ValueData()[9353], 101781777.0);
  // The stored integer 67855759 times 1e-6 gives 67.855759. The product may round differently from
  // the literal, so x is not compared bit for bit.
  EXPECT_DOUBLE_EQ(ch.GetX(0), 67.855759);
  EXPECT_DOUBLE_EQ(ch.GetX(1), 67.880796);
  EXPECT_DOUBLE_EQ(ch.GetX(100), 70.353526);
  EXPECT_DOUBLE_EQ(ch.GetX(13093), 395.158317);
  EXPECT_TRUE(ch.XAscending);
  ExpectTime(ch.GetStartTime(), 2012, 12, 12, 12, 12, 12);
}

// Six channels in block layout in one |CS, each with its own step and time.
TEST_F(FamosFixture, DatensatzeditorSixChannels) {
  ReadFixture("Datensatzeditor.dat");
  ASSERT_EQ(m.Channels.GetCount(), 6u);
  struct Row {
    const char* name;
    const char* comment;
    const char* unit;
    double dx;
    int second;
    uint32_t n;
    double first, at100, last, min, max;
    int16_t source;
  };
  // Literals with an f suffix widen to the very double that decoding a stored float gives, so they
  // can be compared exactly. The degree sign is the single byte B0, and the literal is split
  // because "\xB0C" would be read as one longer hex escape.
  const Row rows[] = {
      {"Geschwindigkeit", "Geschwindigkeit", "km/h", 1.0 / 3, 50, 898, 0.26816955f, 47.785294f, 0.26816955f,
       0.0, 64.91413f, KVR_SAMPLE_FLOAT},
      {"T1", "",
       "\xB0"
       "C",
       1, 51, 300, 7.8125, 5.3125, 6.5, 5.0, 7.875, KVR_SAMPLE_INT16},
      {"T2", "",
       "\xB0"
       "C",
       1, 50, 300, 31.125, 25.3125, 26.0, 23.4375, 458.0, KVR_SAMPLE_INT16},
      {"T3", "",
       "\xB0"
       "C",
       1, 50, 300, 10.8125, 11.1875, 12.125, 10.8125, 12.125, KVR_SAMPLE_INT16},
      {"Umdrehungen", "", "1/min", 1.0 / 3, 53, 898, 928.5753f, 1874.2025f, 85.24409f, 85.24409f, 2764.9592f,
       KVR_SAMPLE_FLOAT},
      {"Verbrauch", "Verbrauch", "l/h", 0.25, 52, 1197, 2.467103f, 2.0187142f, 1.9738753f, 0.0, 17.63046f,
       KVR_SAMPLE_FLOAT},
  };
  for (uint32_t i = 0; i < 6; ++i) {
    // All six channels fail on the same source lines; the trace adds the channel's name to the
    // message.
    SCOPED_TRACE(rows[i].name);
    const CKVRChannel& ch = Ch(i);
    EXPECT_STREQ(ch.Name.CStr(), rows[i].name);
    EXPECT_STREQ(ch.Comment.CStr(), rows[i].comment);
    EXPECT_STREQ(ch.Unit.CStr(), rows[i].unit);
    EXPECT_STREQ(ch.XUnit.CStr(), "s");
    EXPECT_DOUBLE_EQ(ch.Interval, rows[i].dx);
    // Fatal, because the reads at 100 and at Length - 1 below need that many values.
    ASSERT_EQ(ch.Length, rows[i].n);
    EXPECT_EQ(ch.GetValue(0), rows[i].first);
    EXPECT_EQ(ch.GetValue(100), rows[i].at100);
    EXPECT_EQ(ch.GetValue(ch.Length - 1), rows[i].last);
    const Extremes e = MinMax(ch);
    EXPECT_EQ(e.min, rows[i].min);
    EXPECT_EQ(e.max, rows[i].max);
    EXPECT_EQ(ch.SourceType, rows[i].source);
    // Different steps span the same 299 s: 897 / 3, 299 * 1 and 1196 * 0.25.
    EXPECT_NEAR(ch.Interval * (ch.Length - 1), 299.0, 1e-9);
    // The fractions of the stored seconds (50.1, 53.2) are cut.
    ExpectTime(ch.GetStartTime(), 2001, 11, 15, 14, 21, rows[i].second);
  }
  EXPECT_EQ(Ch(0).GetValue(0), 0.2681695520877838);
  // Pins the position of the maximum as well as its size, so a shifted block would be noticed.
  EXPECT_EQ(Ch(2).ValueData()[214], 458.0);
}

}  // namespace
