// The FAMOS writer: exact bytes, the storage type chosen per channel, write
// errors, and write-then-read round trips of every storage form.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "formats/datafile.h"
#include "formats/famos/famos_file.h"
#include "foundation/property.h"
#include "foundation/status.h"
#include "model/measurement.h"
#include "tests/support/test_support.h"

namespace {

// Every test gets a fixture object of its own, with its own ScratchDir and output path. A test
// builds a measurement with Add, saves it with Write, and then looks either at the raw file
// through Bytes or at a second measurement that ReadBack fills.
class FamosWrite : public testing::Test {
 protected:
  void SetUp() override {
    dir = scratch.Path();
    path = dir + "/out.dat";
  }

  // The storage type given here is only a request. Write stores the type it settled on in the
  // channel itself, so a test of that choice reads StorageType after writing.
  CKVRChannel& Add(CKVRMeasurement& m, const char* name, std::initializer_list<double> values,
                   uint16_t storage = KVR_SAMPLE_DOUBLE) {
    CKVRChannel& ch = m.Channels[m.Channels.AddChannel()];
    ch.Name = name;
    ch.StorageType = storage;
    ch.SetStartTime(CKVRTimeStamp(2020, 1, 2, 3, 4, 5.0));
    for (double v : values) ch.AppendValue(v);
    return ch;
  }
  int Write(CKVRMeasurement& m) {
    CKVRFamosFile f;
    int r = f.OpenForWrite(path.c_str());
    if (r != 0) return r;
    r = f.Write(m);
    // Close runs even when Write has failed, and its result is returned only when Write succeeded.
    // The caller therefore sees the first error, and an error that shows up only at closing is not
    // lost.
    const int c = f.Close();
    return r != 0 ? r : c;
  }
  std::string Bytes() {
    // Binary mode leaves the CR LF pairs and the raw sample bytes as they are in the file.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  int ReadBack(CKVRMeasurement& m) {
    CKVRFamosFile f;
    const int r = f.OpenForRead(path.c_str());
    return r != 0 ? r : f.Read(m);
  }

  const test::ScratchDir scratch;
  std::string dir;
  std::string path;
};

TEST_F(FamosWrite, ExactBytesOfAGridChannelAndAText) {
  CKVRMeasurement m;
  // The step of 0.5 turns the three values into the codes 0, 1 and 2, each two bytes long with the
  // low byte first. The CR key carries the factor 0.5, so code 2 decodes to 1.0.
  CKVRChannel& ch = Add(m, "a", {0.0, 0.5, 1.0});
  ch.Unit = "V";
  ch.Interval = 0.1;
  m.Properties.SetText("Title", "T");
  ASSERT_EQ(Write(m), 0);
  // Each key states the length of its content: CS gives 8, which is "1," and six sample bytes.
  // Those six include NUL bytes, so they go through the constructor with an explicit length; a
  // plain literal would end at the first NUL.
  const std::string expected = std::string(
                                   "|CF,2,1,1;|CK,1,3,1,1;\r\n"
                                   "|NO,1,13,1,6,Kivora,0,;\r\n"
                                   "|CG,1,5,1,1,1;\r\n"
                                   "|CD,1,15,0.1,1,1,s,0,0,0;\r\n"
                                   "|NT,1,14,2,1,2020,3,4,5;\r\n"
                                   "|CC,1,3,1,1;\r\n"
                                   "|CP,1,16,1,2,3,16,0,0,1,0;\r\n"
                                   "|Cb,1,22,1,0,1,1,0,6,0,6,1,0,0,;\r\n"
                                   "|CR,1,13,1,0.5,0,1,1,V;\r\n"
                                   "|CN,1,12,0,0,0,1,a,0,;\r\n"
                                   "|CS,1,8,1,") +
                               std::string("\0\0\1\0\2\0", 6) + ";\r\n|CT,1,16,0,5,Title,1,T,0,;\r\n";
  EXPECT_EQ(Bytes(), expected);
  // Write changes the measurement it is given: the channel was added as double and now carries the
  // type used in the file, and its path is set with backslashes.
  EXPECT_EQ(ch.StorageType, KVR_SAMPLE_INT16);
  EXPECT_STREQ(ch.FilePath.CStr(), CKVRString(path.c_str()).ToBackslashes().CStr());
}

TEST_F(FamosWrite, StartTimesKeepTheirFractionOfASecond) {
  // The number behind "NT,1," is the length of the text that follows, so it changes with the
  // digits of the seconds. "2,1,2020,10,20," has 15 characters; 30.125 makes 21 and 7.000001 makes
  // 23.
  const struct Case {
    double seconds;
    const char* nt;  // the date key as written
  } cases[] = {
      {30.125, "|NT,1,21,2,1,2020,10,20,30.125;"},
      {0.5, "|NT,1,18,2,1,2020,10,20,0.5;"},
      {7.000001, "|NT,1,23,2,1,2020,10,20,7.000001;"},
      {30.0, "|NT,1,17,2,1,2020,10,20,30;"},  // whole seconds as ever
  };
  for (const Case& c : cases) {
    CKVRMeasurement m;
    Add(m, "a", {1.0, 2.0}).SetStartTime(CKVRTimeStamp(2020, 1, 2, 10, 20, c.seconds));
    ASSERT_EQ(Write(m), 0);
    EXPECT_NE(Bytes().find(c.nt), std::string::npos) << c.nt << " in " << Bytes();
    CKVRMeasurement back;
    ASSERT_EQ(ReadBack(back), 0);
    ASSERT_EQ(back.Channels.GetCount(), 1u);
    const CKVRTimeStamp start = back.Channels[0].GetStartTime();
    EXPECT_FALSE(start.IsNotEqual(m.Channels[0].GetStartTime())) << c.nt;
    // The time stamp gives whole seconds and the fraction separately, so their sum is compared,
    // within a tolerance because 7.000001 has no exact binary form.
    EXPECT_NEAR(start.GetSecond() + start.GetFraction(), c.seconds, 1e-9) << c.nt;
  }
}

TEST_F(FamosWrite, EmptyMeasurementAndChannelsWithoutSamples) {
  CKVRMeasurement m;
  ASSERT_EQ(Write(m), 0);
  EXPECT_EQ(Bytes(), "|CF,2,1,1;|CK,1,3,1,1;\r\n|NO,1,13,1,6,Kivora,0,;\r\n|CS,1,2,1,;\r\n");
  // A channel without samples adds no channel keys, but its group is still written under its safe
  // name, "g_1". The CS key is there in both files, with length 2 for "1," alone.
  Add(m, "empty", {}).Group = "g 1";
  ASSERT_EQ(Write(m), 0);
  EXPECT_EQ(Bytes(),
            "|CF,2,1,1;|CK,1,3,1,1;\r\n|NO,1,13,1,6,Kivora,0,;\r\n|CB,1,10,1,3,g_1,0,;\r\n|CS,1,2,1,;\r\n");
}

TEST_F(FamosWrite, StorageTypeChoice) {
  struct Case {
    const char* what;
    std::vector<double> values;
    uint16_t storage;
    uint16_t chosen;
  };
  std::vector<double> wide;
  // The loop makes 70001 values whose codes run from 0 to 70000. That is past 65535, the largest
  // 16-bit code, so the grid needs 32-bit codes.
  for (int i = 0; i <= 70000; ++i) wide.push_back(i * 2.0);
  // The requested type decides only where no grid is used: float stays float, while INT16 becomes
  // double. A single sample has no step and so counts as off the grid. Digital is kept whatever
  // the values are, even 0.5 and 1e9.
  const Case cases[] = {
      {"grid", {0.0, 0.5, 1.0}, KVR_SAMPLE_DOUBLE, KVR_SAMPLE_INT16},
      {"more than 65535 levels", wide, KVR_SAMPLE_DOUBLE, KVR_SAMPLE_INT32},
      {"float on a grid", {1, 2, 3}, KVR_SAMPLE_FLOAT, KVR_SAMPLE_INT16},
      {"float off any grid", {std::sqrt(2.0), M_PI, M_E}, KVR_SAMPLE_FLOAT, KVR_SAMPLE_FLOAT},
      {"double off any grid", {std::sqrt(2.0), M_PI, M_E}, KVR_SAMPLE_INT16, KVR_SAMPLE_DOUBLE},
      {"digital", {0.5, 1e9, 3}, KVR_SAMPLE_DIGITAL, KVR_SAMPLE_DIGITAL},
      {"one float sample", {0.5}, KVR_SAMPLE_FLOAT, KVR_SAMPLE_FLOAT},
      {"one sample", {0.5}, KVR_SAMPLE_INT16, KVR_SAMPLE_DOUBLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CKVRMeasurement m;
    CKVRChannel& ch = Add(m, "c", {}, c.storage);
    for (double v : c.values) ch.AppendValue(v);
    ASSERT_EQ(Write(m), 0);
    EXPECT_EQ(ch.StorageType, c.chosen);
  }
}

// A gap is written as 0, which lies below a grid that starts at 100: its
// code stays within the coding instead of wrapping to the top.
TEST_F(FamosWrite, GapsAreCodedWithinTheCodingsRange) {
  // With 101 levels the codes end at 100 and fit 16 bits; with 100001 they end at 100000 and need
  // 32. Both code widths are thus tried with a gap.
  for (const int levels : {101, 100001}) {
    CKVRMeasurement m;
    CKVRChannel& ch = Add(m, "g", {});
    for (int k = 0; k < levels; ++k) ch.AppendValue(100 + k, k == 5 ? 1 : 0);
    ASSERT_EQ(Write(m), 0);
    EXPECT_EQ(ch.StorageType, levels > 65535 ? KVR_SAMPLE_INT32 : KVR_SAMPLE_INT16);
    CKVRMeasurement back;
    ASSERT_EQ(ReadBack(back), 0);
    ASSERT_EQ(back.Channels[0].Length, static_cast<uint32_t>(levels));
    // Sample 5 was appended as 105 but marked as a gap. The 0 written for it would be code -100;
    // held at code 0 it decodes to 100, the base of the grid. Sample 6 shows that its neighbour is
    // untouched.
    EXPECT_EQ(back.Channels[0].GetValue(5), 100.0);
    EXPECT_EQ(back.Channels[0].GetValue(6), 106.0);
  }
}

TEST_F(FamosWrite, SafeNames) {
  struct Case {
    const char* name;
    const char* safe;
  };
  // Replacement is one for one, so the 20 separators and operators give 20 underscores. A leading
  // digit is kept and gets an underscore in front, while dots, underscores and the byte 0xB0 stay.
  // An empty name stays empty.
  const Case cases[] = {
      {"1 kW/h", "_1_kW_h"},
      {" ,;:\"+-()*/^={}[]<>|", "____________________"},
      {"a.b_c\xB0", "a.b_c\xB0"},
      {"9", "_9"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(CKVRFamosFile::MakeSafeName(c.name).CStr(), c.safe) << c.name;
}

TEST_F(FamosWrite, ExplicitXValuesFollowTheirChannel) {
  for (const uint16_t storage : {KVR_SAMPLE_DOUBLE, KVR_SAMPLE_FLOAT}) {
    CKVRMeasurement m;
    CKVRChannel& ch = Add(m, "xy", {}, storage);
    ch.SetXMode(KVR_XMODE_EXPLICIT);
    const double x[] = {0.0, 1.0, 3.5};
    // These y values lie on no grid, so the samples stay floating point and the requested width
    // decides the size of the data.
    const double y[] = {std::sqrt(2.0), M_PI, M_E};
    for (int i = 0; i < 3; ++i) ch.AppendXY(x[i], y[i]);
    ch.XUnit = "ms";
    ASSERT_EQ(Write(m), 0);
    const bool floats = storage == KVR_SAMPLE_FLOAT;
    // Three y and three x values make 6 * 4 = 24 bytes as floats and 6 * 8 = 48 as doubles. With
    // the two characters "1," the lengths are 26 and 50.
    EXPECT_NE(Bytes().find(floats ? "|CS,1,26,1," : "|CS,1,50,1,"), std::string::npos);
    CKVRMeasurement back;
    ASSERT_EQ(ReadBack(back), 0);
    ASSERT_EQ(back.Channels.GetCount(), 1u);
    const CKVRChannel& r = back.Channels[0];
    ASSERT_EQ(r.XMode, KVR_XMODE_EXPLICIT);
    ASSERT_EQ(r.Length, 3u);
    EXPECT_STREQ(r.XUnit.CStr(), "ms");
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(r.GetX(i), x[i]);
      EXPECT_EQ(r.GetValue(i), floats ? static_cast<float>(y[i]) : y[i]);
    }
  }
}

// A measurement of every storage form comes back with its names, units,
// texts, properties and values.
TEST_F(FamosWrite, RoundTripOfEveryStorageForm) {
  CKVRMeasurement m;
  // Each reference returned by Add is used only until the next Add, so the test does not depend on
  // whether adding a channel moves the earlier ones.
  CKVRChannel& dig = Add(m, "dig", {0, 1, 3, 65535}, KVR_SAMPLE_DIGITAL);
  dig.Group = "G 1";
  dig.Color = 0x123456;
  dig.Comment = "c,|;d";
  CKVRChannel& i16 = Add(m, "1 speed", {});
  for (int k = 0; k < 1000; ++k) i16.AppendValue(100 + 0.25 * (k % 37));
  i16.Unit = "m/s, |x;";
  i16.Group = "G 1";
  i16.Interval = 0.001;
  i16.XOffset = 86400.125;
  CKVRChannel& i32 = Add(m, "i32", {});
  for (int k = 0; k <= 100000; ++k) i32.AppendValue(-50000 + k);
  i32.Group = "other";
  i32.Color = 255;
  CKVRChannel& off = Add(m, "off", {});
  for (int k = 0; k < 50; ++k) off.AppendValue(123456.789 + 0.5 * k);  // the offset needs all its digits
  CKVRChannel& flt = Add(m, "flt", {}, KVR_SAMPLE_FLOAT);
  for (int k = 0; k < 100; ++k) flt.AppendValue(static_cast<float>(std::sin(k)));
  CKVRChannel& dbl = Add(m, "dbl", {});
  for (int k = 0; k < 100; ++k) dbl.AppendValue(M_PI * k * k + std::sqrt(k));
  dbl.XUnit = "min";
  CKVRChannel& xy = Add(m, "xy", {});
  xy.SetXMode(KVR_XMODE_EXPLICIT);
  // The y values are multiples of 0.5, so this channel is coded in 16 bits although its x values
  // follow no even step.
  for (int k = 0; k < 20; ++k) xy.AppendXY(std::pow(k, 1.5), k * 0.5);
  xy.SetStartTime(CKVRTimeStamp(1999, 12, 31, 23, 59, 59.0));
  m.Properties.SetText("Title", "a, b|c;d");
  m.Properties.SetText("Comment", "hidden, note", 1);
  m.Properties.SetText("Secret", "dropped", 1);
  m.Properties.SetLong("Count", 7);
  const uint32_t n = m.Channels.GetCount();

  ASSERT_EQ(Write(m), 0);
  CKVRMeasurement back;
  ASSERT_EQ(ReadBack(back), 0);
  ASSERT_EQ(back.Channels.GetCount(), n);
  const char* safeNames[] = {"dig", "_1_speed", "i32", "off", "flt", "dbl", "xy"};
  const uint16_t types[] = {KVR_SAMPLE_DIGITAL, KVR_SAMPLE_INT16,  KVR_SAMPLE_INT32, KVR_SAMPLE_INT16,
                            KVR_SAMPLE_FLOAT,   KVR_SAMPLE_DOUBLE, KVR_SAMPLE_INT16};
  for (uint32_t i = 0; i < n; ++i) {
    const CKVRChannel& w = m.Channels[i];
    const CKVRChannel& r = back.Channels[i];
    SCOPED_TRACE(safeNames[i]);
    EXPECT_EQ(w.StorageType, types[i]);
    EXPECT_STREQ(r.Name.CStr(), safeNames[i]);
    EXPECT_STREQ(r.Group.CStr(), CKVRFamosFile::MakeSafeName(w.Group).CStr());
    EXPECT_STREQ(r.Comment.CStr(), w.Comment.CStr());
    EXPECT_STREQ(r.Unit.CStr(), w.Unit.CStr());
    EXPECT_STREQ(r.XUnit.CStr(), w.XUnit.CStr());
    EXPECT_EQ(r.Color, w.Color);
    EXPECT_EQ(r.XMode, w.XMode);
    EXPECT_EQ(r.Interval, w.Interval);
    EXPECT_EQ(r.XOffset, w.XOffset);
    EXPECT_TRUE(r.GetStartTime().IsEqual(w.GetStartTime()));
    ASSERT_EQ(r.Length, w.Length);
    // The largest error is judged against the channel's first value: 100 in "_1_speed" allows
    // 1e-7. In "xy" the first value is 0, so there even the 16-bit codes must decode exactly.
    double worst = 0.0;
    for (uint32_t k = 0; k < w.Length; ++k) {
      worst = std::max(worst, std::fabs(r.GetValue(k) - w.GetValue(k)));
      if (w.XMode == KVR_XMODE_EXPLICIT) {
        EXPECT_EQ(r.GetX(k), w.GetX(k));
      }
    }
    // Grid codings decode to the grid; the others are exact.
    EXPECT_LE(worst, w.StorageType == KVR_SAMPLE_INT16 ? 1e-9 * std::fabs(w.GetValue(0)) : 0.0);
  }
  EXPECT_EQ(back.Channels[0].StorageType, KVR_SAMPLE_DIGITAL);
  CKVRString text;
  ASSERT_GE(back.Properties.GetText("Title", text), 0);
  EXPECT_STREQ(text.CStr(), "a, b|c;d");
  ASSERT_GE(back.Properties.GetText("Comment", text, 1), 0);
  EXPECT_STREQ(text.CStr(), "hidden, note");
  // Only "Title" and "Comment" come back. "Secret", set with the same third argument as "Comment",
  // and the number "Count" are not carried by the file.
  EXPECT_EQ(back.Properties.GetCount(), 2);
}

TEST_F(FamosWrite, WriteErrorsAreReported) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  CKVRMeasurement m;
  CKVRChannel& ch = Add(m, "a", {});
  // The square roots lie on no grid, so 200000 samples take 1.6 MB as doubles. That much data has
  // to reach the device during Write, which can then report the error before Close does.
  for (int k = 0; k < 200000; ++k) ch.AppendValue(std::sqrt(k + 0.5));
  CKVRFamosFile f;
  // The device /dev/full opens normally and fails each write with "no space left", so opening must
  // succeed and the error must come from the later calls.
  ASSERT_EQ(f.OpenForWrite("/dev/full"), 0);
  EXPECT_EQ(f.Write(m), KVR_ERR_FILE_IO);
  EXPECT_EQ(f.Close(), KVR_ERR_FILE_IO);
  CKVRFamosFile closed;
  EXPECT_EQ(closed.Write(m), KVR_ERR_NOT_OPEN);
  EXPECT_EQ(closed.WriteTexts(m.Properties), KVR_ERR_NOT_OPEN);
}

TEST_F(FamosWrite, DataFileHandleWritesFamos) {
  CKVRMeasurement m;
  Add(m, "a", {1, 2, 3});
  {
    CKVRDataFile handle;
    ASSERT_EQ(handle.OpenForWrite(path.c_str(), KVR_FORMAT_FAMOS), 0);
    ASSERT_EQ(handle.Write(m, nullptr), 0);
    ASSERT_EQ(handle.Close(), 0);
  }
  CKVRDataFile handle;
  // Only the path is passed here, so the handle has to find the format by itself; GetFormatId
  // shows what it found.
  ASSERT_EQ(handle.OpenForRead(path.c_str()), 0);
  EXPECT_EQ(handle.GetFormatId(), KVR_FORMAT_FAMOS);
  CKVRMeasurement back;
  ASSERT_EQ(handle.Read(back, nullptr, nullptr), 0);
  ASSERT_EQ(back.Channels.GetCount(), 1u);
  EXPECT_EQ(back.Channels[0].GetValue(2), 3.0);
}

}  // namespace
