/*
 * Writes measurements as text, reads them back and compares them with the original. WriteAscii
 * uses the ASCII class directly, while ReadAny goes through CKVRDataFile without naming a format,
 * so recognising the file is tested along with its content. Sample supplies the same two channels
 * to both tests, one of which also sends the data through an OXD file and the other puts awkward
 * bytes in the header.
 */
#include <gtest/gtest.h>

#include <string>

#include "formats/ascii/ascii_file.h"
#include "formats/ascii/ascii_test_util.h"
#include "formats/datafile.h"
#include "foundation/status.h"
#include "model/measurement.h"

namespace {

// Two channels sampled at 1 s and 2 s with units and groups.
void Sample(CKVRMeasurement& m) {
  const CKVRTimeStamp start(2019, 5, 12, 10, 30, 0);
  const struct {
    const char* name;
    const char* unit;
    const char* group;
    double interval;
    int samples;
  } channels[] = {{"Fast", "V", "Engine", 1.0, 6}, {"Slow", "degC", "Cooling", 2.0, 3}};
  for (const auto& c : channels) {
    CKVRChannel& ch = m.Channels[m.Channels.AddChannel()];
    ch.Name = c.name;
    ch.Unit = c.unit;
    ch.Group = c.group;
    ch.Interval = c.interval;
    ch.StartTime = start;
    // Steps of 0.125 are exact in binary and short in decimal, so values such as 10.125 pass
    // through text unchanged. Fast has samples at 0 to 5 s and Slow at 0, 2 and 4 s, so Slow has
    // no value of its own at every second time.
    for (int k = 0; k < c.samples; ++k) ch.AppendValue(0.125 * k + c.interval * 10);
  }
}

// Closes the file even after an error, and returns the first error. A failure that shows up only
// on closing is reported too.
int WriteAscii(const std::string& path, const CKVRMeasurement& m, const CKVRAsciiConfig& config) {
  CKVRAsciiFile file;
  int status = file.OpenForWrite(path.c_str());
  if (status == 0) status = file.Write(m, config, nullptr);
  const int closed = file.Close();
  return status ? status : closed;
}

int ReadAny(const std::string& path, CKVRMeasurement& m) {
  CKVRDataFile file;
  int status = file.OpenForRead(path.c_str());
  if (status == 0) status = file.Read(m, nullptr, nullptr);
  file.Close();
  // An OXD file without curve settings is still a measurement.
  return status == KVR_ERR_NO_SETTINGS ? 0 : status;
}

}  // namespace

// Runs each layout twice: the original to text and back, then that result through OXD to text
// again.
TEST(KVRAsciiRoundTrip, WrittenTextReadsBackAndSurvivesOxd) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  struct Case {
    const char* why;
    int format;
    int timePrecision;
  } cases[] = {
      {"CSV_TIME", KVR_ASCII_CSV_TIME, 0},
      {"CSV_TIME with milliseconds", KVR_ASCII_CSV_TIME, 3},
      {"CSV_DATETIME", KVR_ASCII_CSV_DATETIME, 0},
      {"CSV_SECONDS", KVR_ASCII_CSV_SECONDS, 0},
  };
  for (const Case& c : cases) {
    CKVRMeasurement original;
    Sample(original);
    CKVRAsciiConfig config;
    config.Format = c.format;
    config.TimePrecision = static_cast<int16_t>(c.timePrecision);
    const std::string first = dir + "/first.txt";
    ASSERT_EQ(WriteAscii(first, original, config), 0) << c.why;

    CKVRMeasurement back;
    ASSERT_EQ(ReadAny(first, back), 0) << c.why;
    ASSERT_EQ(back.Channels.GetCount(), 2u) << c.why << "\n" << ascii_test::ReadFile(first);
    for (uint32_t i = 0; i < 2; ++i) {
      const CKVRChannel& a = original.Channels[i];
      const CKVRChannel& b = back.Channels[i];
      EXPECT_STREQ(b.Name.CStr(), a.Name.CStr()) << c.why;
      EXPECT_STREQ(b.Unit.CStr(), a.Unit.CStr()) << c.why;
      EXPECT_STREQ(b.Group.CStr(), a.Group.CStr()) << c.why;
      // Slow must come back with 3 samples, not 6, although it shares the rows of the text with
      // Fast.
      ASSERT_EQ(b.Length, a.Length) << c.why;
      for (uint32_t k = 0; k < a.Length; ++k) {
        EXPECT_DOUBLE_EQ(b.GetValue(k), a.GetValue(k)) << c.why << " sample " << k;
        // The tolerance is for x positions that are recovered from written times.
        EXPECT_NEAR(b.GetX(k), a.GetX(k), 1e-9) << c.why << " sample " << k;
      }
      EXPECT_TRUE(b.GetFirstSampleTime().IsEqual(a.GetFirstSampleTime())) << c.why;
    }

    // ASCII to OXD to ASCII gives the same text.
    const std::string oxd = dir + "/middle.oxd";
    {
      CKVRDataFile out;
      ASSERT_EQ(out.OpenForWrite(oxd.c_str(), KVR_FORMAT_OXD), 0);
      ASSERT_EQ(out.Write(back, nullptr), 0);
      ASSERT_EQ(out.Close(), 0);
    }
    CKVRMeasurement viaOxd;
    ASSERT_EQ(ReadAny(oxd, viaOxd), 0) << c.why;
    const std::string second = dir + "/second.txt";
    ASSERT_EQ(WriteAscii(second, viaOxd, config), 0) << c.why;
    // Both texts use the same configuration, so a difference means that something was lost or
    // changed on the way through OXD.
    EXPECT_EQ(ascii_test::ReadFile(second), ascii_test::ReadFile(first)) << c.why;
  }
}

// Names, groups and units holding line ends, a NUL or the separator are
// written with blanks in their place, so that the header reads back with
// every channel in its column.
TEST(KVRAsciiRoundTrip, HeaderTextWithBreakingBytesReadsBack) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  struct Case {
    const char* why;
    int format;
    int separator;  // the configuration's Separator
    char written;   // the separator the layout writes
  } cases[] = {
      {"CSV_TIME with ','", KVR_ASCII_CSV_TIME, 0, ','},
      {"CSV_TIME with ';'", KVR_ASCII_CSV_TIME, 1, ';'},
      {"CSV_SECONDS with TAB", KVR_ASCII_CSV_SECONDS, 2, '\t'},
      {"CSV_DATETIME with ','", KVR_ASCII_CSV_DATETIME, 0, ','},
  };
  // The length is given because the text contains a NUL: 15 bytes with the NUL as the last but
  // one.
  const std::string raw("A,b;c\td\re\nf@g\0h", 15);
  for (const Case& c : cases) {
    CKVRMeasurement original;
    Sample(original);
    CKVRString name;
    // Assigned with its length, so that the bytes after the NUL reach the writer.
    name.Assign(raw.data(), static_cast<int>(raw.size()));
    original.Channels[0].Name = name;
    original.Channels[0].Unit = name;
    original.Channels[1].Group = name;
    // The separator in use is the one replaced, the others stay. With ';' the result is "A,b c", a
    // TAB, then "d e f@g h", and with ',' it is "A b;c" with the same rest.
    std::string expected = raw;
    for (char& ch : expected)
      if (ch == '\r' || ch == '\n' || ch == '\0' || ch == c.written) ch = ' ';
    CKVRAsciiConfig config;
    config.Format = c.format;
    config.Separator = c.separator;
    const std::string path = dir + "/header.txt";
    ASSERT_EQ(WriteAscii(path, original, config), 0) << c.why;

    CKVRMeasurement back;
    ASSERT_EQ(ReadAny(path, back), 0) << c.why;
    ASSERT_EQ(back.Channels.GetCount(), 2u) << c.why << "\n" << ascii_test::ReadFile(path);
    const CKVRChannel& a = back.Channels[0];
    const CKVRChannel& b = back.Channels[1];
    EXPECT_EQ(std::string(a.Name.CStr()), expected) << c.why;
    EXPECT_EQ(std::string(a.Unit.CStr()), expected) << c.why;
    EXPECT_STREQ(b.Name.CStr(), "Slow") << c.why;
    EXPECT_STREQ(b.Unit.CStr(), "degC") << c.why;
    EXPECT_EQ(std::string(b.Group.CStr()), expected) << c.why;
    EXPECT_EQ(a.Length, original.Channels[0].Length) << c.why;
    EXPECT_EQ(b.Length, original.Channels[1].Length) << c.why;
  }

  // BDATA's header lines (read back one column off by the layout's own
  // design) keep one cell per channel.
  CKVRMeasurement original;
  Sample(original);
  CKVRString name;
  name.Assign(raw.data(), static_cast<int>(raw.size()));
  original.Channels[0].Name = name;
  original.Channels[0].Unit = name;
  CKVRAsciiConfig config;
  // This layout separates its header cells with '@', so here the '@' inside the name turns into a
  // blank while ',' and ';' and TAB remain.
  config.Format = KVR_ASCII_BDATA;
  ASSERT_EQ(WriteAscii(dir + "/bdata.txt", original, config), 0);
  const std::string text = ascii_test::ReadFile(dir + "/bdata.txt");
  // Two header lines of 22 characters each, 15 for the name or unit, one '@', four for the other
  // channel and CR LF, plus the 10 of the date make 54. A leftover line end or '@' would shift the
  // date.
  EXPECT_EQ(text.substr(0, 54), "A,b;c\td e f g h@Slow\r\nA,b;c\td e f g h@degC\r\n2019.05.12");
}
