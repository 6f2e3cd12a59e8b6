/*
 * Writes small measurements to text files through CKVRAsciiFile and compares what reached the disk
 * with text built in the test. AddChannel and Layout prepare the data and the configuration;
 * WriteWith then opens, writes, closes and reads back one file and hands both statuses and the
 * text to the test in a Written. Where an expected date or time comes from DateOf or TimeOf, it is
 * the library's own formatting, so such a test checks which moment a row shows and not how it is
 * spelled. The two tests with test::WorkGrowth also bound how the work grows with the length of
 * the data.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "formats/ascii/ascii_file.h"
#include "formats/ascii/ascii_test_util.h"
#include "foundation/status.h"
#include "model/measurement.h"
#include "tests/support/test_support.h"

namespace {

// A whole second, so that a fraction in an expected time can come only from a channel's offset or
// step.
const CKVRTimeStamp kStart(2019, 5, 12, 10, 30, 0);

// Sample i lies at start + offset + i * interval. The returned reference points into the
// measurement's list, and the callers finish with it before they add another channel.
CKVRChannel& AddChannel(CKVRMeasurement& m, const char* name, const char* unit,
                        const std::vector<double>& values, double interval = 1.0,
                        const CKVRTimeStamp& start = kStart, double offset = 0.0) {
  CKVRChannel& ch = m.Channels[m.Channels.AddChannel()];
  ch.Name = name;
  ch.Unit = unit;
  ch.Interval = interval;
  ch.XOffset = offset;
  ch.StartTime = start;
  for (double v : values) ch.AppendValue(v);
  return ch;
}

// The results of writing and closing are kept apart, because buffered output can fail as late as
// the close.
struct Written {
  int status = 0;
  int closed = 0;
  std::string text;
  std::string path;
};

// A null config selects WriteWithDefaults, the path on which the writer picks the layout itself.
// The path is handed back because the SPLASH layout prints it in its first line.
Written WriteWith(const CKVRMeasurement& m, const CKVRAsciiConfig* config) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  Written w;
  w.path = dir + "/out.txt";
  CKVRAsciiFile file;
  EXPECT_EQ(file.OpenForWrite(w.path.c_str()), 0);
  w.status = config ? file.Write(m, *config, nullptr) : file.WriteWithDefaults(m);
  // Closing comes before reading back; otherwise text still held in a buffer would be missing from
  // the comparison.
  w.closed = file.Close();
  w.text = ascii_test::ReadFile(w.path);
  return w;
}

// Fields not set here keep the configuration's defaults. The expected texts below rely on them:
// header lines on, comma as separator and three decimals for values.
CKVRAsciiConfig Layout(int format, int timePrecision = 0) {
  CKVRAsciiConfig c;
  c.Format = format;
  c.TimePrecision = static_cast<int16_t>(timePrecision);
  return c;
}

// The short forms exist for building expected rows. TimeOf with decimals also gives the fraction,
// so 1.5 s after kStart with one decimal ends in the tenths digit 5.
std::string DateOf(const CKVRTimeStamp& t) { return t.FormatDate().CStr(); }
std::string TimeOf(const CKVRTimeStamp& t, int decimals = 0) {
  return t.FormatTime(static_cast<short>(decimals), false).CStr();
}

}  // namespace

TEST(KVRAsciiWriter, LayoutsWriteTheirHeadersAndRows) {
  CKVRMeasurement m;
  AddChannel(m, "A", "V", {1.5, 2.25, 3}, 0.5).Comment = "0.5";
  AddChannel(m, "B", "A", {10, 20, 30}, 0.5);
  const CKVRTimeStamp t1 = kStart.PlusSeconds(0.5), t2 = kStart.PlusSeconds(1.0);
  const std::string d = DateOf(kStart);

  // Width 8 with two decimals turns 1.5 into four blanks and "1.50", and 10 into three blanks and
  // "10.00". The padding alone keeps the columns apart.
  CKVRAsciiConfig text = Layout(KVR_ASCII_TEXT);
  text.FieldLength = 8;
  text.Precision = 2;
  // Separator 1 is the semicolon. It brings the decimal comma with it, in the values (1.5 becomes
  // "1,500") and in the fraction of the time (half a second becomes ",5").
  CKVRAsciiConfig semicolon = Layout(KVR_ASCII_CSV_TIME, 1);
  semicolon.Separator = 1;
  semicolon.Header = false;
  // Separator 2 is the tab. Here the decimal comma is a choice of its own, made by TabDecimalPoint
  // 0, and the title takes the place above the date column.
  CKVRAsciiConfig tab = Layout(KVR_ASCII_CSV_DATETIME, 1);
  tab.Separator = 2;
  tab.TabDecimalPoint = 0;
  tab.Title = "Title";

  // The six cases share one measurement, so differences between the expected texts come from the
  // layout and its configuration alone.
  struct Case {
    const char* why;
    CKVRAsciiConfig config;
    std::string expected;  // the path of the file stands for "<path>"
  } cases[] = {
      {"CSV_SECONDS", Layout(KVR_ASCII_CSV_SECONDS),
       d + "," + TimeOf(kStart) +
           "\r\n,A,B\r\n[s],[V],[A]\r\n0.000,1.500,10.000\r\n"
           "0.500,2.250,20.000\r\n1.000,3.000,30.000\r\n"},
      {"CSV_TIME with ';' writes decimal commas", semicolon,
       d + ";" + TimeOf(kStart) + ",0;1,500;10,000\r\n" + DateOf(t1) + ";" + TimeOf(t1) +
           ",5;2,250;20,000\r\n" + DateOf(t2) + ";" + TimeOf(t2) + ",0;3,000;30,000\r\n"},
      {"CSV_DATETIME with TAB and decimal commas", tab,
       "Title\tA\tB\r\n\t[V]\t[A]\r\n" + d + " " + TimeOf(kStart) + ",0\t1,500\t10,000\r\n" + DateOf(t1) +
           " " + TimeOf(t1) + ",5\t2,250\t20,000\r\n" + DateOf(t2) + " " + TimeOf(t2) +
           ",0\t3,000\t30,000\r\n"},
      {"TEXT right-aligns without separators", text,
       "05-12-2019\r\n" + TimeOf(kStart) + "\r\n    1.50   10.00\r\n" + TimeOf(t1) +
           "\r\n    2.25   20.00\r\n" + TimeOf(t2) + "\r\n    3.00   30.00\r\n"},
      {"SPLASH", Layout(KVR_ASCII_SPLASH),
       "Datei:,<path>\r\nMessintervall [s]:,0.5\r\n,,,A,B\r\n,,,[V],[A]\r\n" + d + "," + TimeOf(kStart) +
           ",0.000,1.500,10.000\r\n" + DateOf(t1) + "," + TimeOf(t1) + ",0.500,2.250,20.000\r\n" +
           DateOf(t2) + "," + TimeOf(t2) + ",1.000,3.000,30.000\r\n"},
      {"BDATA", Layout(KVR_ASCII_BDATA, 2),
       "A@B\r\nV@A\r\n2019.05.12 10:30:00.00@1.500@10.000\r\n2019.05.12 10:30:00.50@2.250@20.000\r\n"
       "2019.05.12 10:30:01.00@3.000@30.000\r\n"},
  };
  for (Case& c : cases) {
    const Written w = WriteWith(m, &c.config);
    EXPECT_EQ(w.status, 0) << c.why;
    EXPECT_EQ(w.closed, 0) << c.why;
    std::string expected = c.expected;
    // The scratch path is known only once the file is written, so the placeholder is filled in
    // here. The writer prints the path with backslashes, hence the conversion before the
    // replacement; 6 is the length of "<path>".
    const size_t at = expected.find("<path>");
    if (at != std::string::npos) {
      std::string windowsPath = w.path;
      for (char& ch : windowsPath)
        if (ch == '/') ch = '\\';
      expected.replace(at, 6, windowsPath);
    }
    EXPECT_EQ(w.text, expected) << c.why;
  }
}

// Fast has a sample each second and Slow one every two, so the rows follow the union of their
// times. One channel with a group is enough to add the group line, in which Slow's cell stays
// empty.
TEST(KVRAsciiWriter, RowsOnTheCommonTimeBaseWithGroupsGapsAndInterpolation) {
  CKVRMeasurement m;
  AddChannel(m, "Fast", "V", {0, 1, 2, 3, 4}).Group = "G";
  AddChannel(m, "Slow", "A", {0, 20, 40}, 2.0);
  CKVRAsciiConfig config = Layout(KVR_ASCII_CSV_TIME);
  const std::string head = ",,G,\r\n,,Fast,Slow\r\n,,[V],[A]\r\n";
  std::string gaps = head, filled = head;
  for (int s = 0; s < 5; ++s) {
    const CKVRTimeStamp t = kStart.PlusSeconds(s);
    const std::string time = DateOf(t) + "," + TimeOf(t) + ",";
    // Slow has samples at 0, 2 and 4 s with the value 10 * s. At s = 3 the first text leaves its
    // cell empty, while interpolation halfway between 20 and 40 gives 30.000.
    gaps += time + std::to_string(s) + ".000," + (s % 2 ? "" : std::to_string(s * 10) + ".000") + "\r\n";
    filled += time + std::to_string(s) + ".000," + std::to_string(s * 10) + ".000\r\n";
  }
  EXPECT_EQ(WriteWith(m, &config).text, gaps);
  config.Interpolation = true;
  EXPECT_EQ(WriteWith(m, &config).text, filled);
}

TEST(KVRAsciiWriter, FractionsThatRoundUpMoveTheRowToTheNextSecond) {
  struct Case {
    const char* why;
    int format;
    CKVRTimeStamp start;
    double offset;
    std::string expected;
  } cases[] = {
      {"CSV_TIME", KVR_ASCII_CSV_TIME, kStart, 0.9996, ""},
      {"CSV_TIME across midnight", KVR_ASCII_CSV_TIME, CKVRTimeStamp(2019, 5, 12, 23, 59, 59), 0.9996, ""},
      {"BDATA keeps the truncated second", KVR_ASCII_BDATA, kStart, 0.6,
       "X\r\nV\r\n2019.05.12 10:30:00.600@1.000\r\n"},
      {"BDATA carries too", KVR_ASCII_BDATA, kStart, 59.9999, "X\r\nV\r\n2019.05.12 10:31:00.000@1.000\r\n"},
  };
  for (Case& c : cases) {
    CKVRMeasurement m;
    AddChannel(m, "X", "V", {1}, 1.0, c.start, c.offset);
    CKVRAsciiConfig config = Layout(c.format, 3);
    config.Header = false;
    // An empty expectation stands for the row one second after the start with a zero fraction. For
    // the start at 23:59:59 that is midnight, so DateOf gives the following day.
    if (c.expected.empty()) {
      const CKVRTimeStamp next = c.start.PlusSeconds(1.0);
      c.expected = DateOf(next) + "," + TimeOf(next) + ".000,1.000\r\n";
    }
    EXPECT_EQ(WriteWith(m, &config).text, c.expected) << c.why;
  }
}

TEST(KVRAsciiWriter, AveragingTextChannelsAndCounters) {
  CKVRMeasurement m;
  std::vector<double> ramp;
  for (int k = 0; k < 100; ++k) ramp.push_back(k);
  AddChannel(m, "Ramp", "V", ramp);
  // The samples are all 1.0, but with a text attached the unaveraged file prints "on" where the
  // number would stand.
  CKVRChannel& label = AddChannel(m, "Label", "", std::vector<double>(100, 1.0));
  label.AddTextValue("on", false);
  CKVRAsciiConfig config = Layout(KVR_ASCII_CSV_TIME);
  config.Header = false;
  // Ten samples go into one row, so the 100 samples leave 10 rows. The first holds the mean of 0
  // to 9, 45 / 10 = 4.5.
  config.Average = 10;
  const Written w = WriteWith(m, &config);
  std::vector<std::string> rows;
  // Splits at complete line ends. A last line without one would not be counted, and the size check
  // below would notice it.
  for (size_t at = 0, next; (next = w.text.find("\r\n", at)) != std::string::npos; at = next + 2)
    rows.push_back(w.text.substr(at, next - at));
  ASSERT_EQ(rows.size(), 10u);
  // Block k holds the mean 10k + 4.5 at the block's start; the text channel
  // is emptied by the averaging.
  const CKVRTimeStamp t90 = kStart.PlusSeconds(90.0);
  EXPECT_EQ(rows[0], DateOf(kStart) + "," + TimeOf(kStart) + ",4.500,");
  EXPECT_EQ(rows[9], DateOf(t90) + "," + TimeOf(t90) + ",94.500,");

  // The same measurement is written again without averaging. The text is back, so averaging must
  // work on data of its own and leave the measurement as it was.
  config.Average = 0;
  const Written unaveraged = WriteWith(m, &config);
  EXPECT_NE(unaveraged.text.find(",0.000,on\r\n"), std::string::npos);

  CKVRMeasurement counters;
  // For this name BDATA drops the "Z_" and writes the increase from sample to sample: 5 - 0 = 5
  // and 12 - 5 = 7. The first sample has no predecessor and so gives no row, which is why the rows
  // begin at 10:30:01.
  AddChannel(counters, "Z_Count", "n", {0, 5, 12});
  CKVRAsciiConfig bdata = Layout(KVR_ASCII_BDATA);
  EXPECT_EQ(WriteWith(counters, &bdata).text,
            "Count\r\nn\r\n2019.05.12 10:30:01@5.000\r\n2019.05.12 10:30:02@7.000\r\n");
}

TEST(KVRAsciiWriter, RefusalsAndErrors) {
  CKVRMeasurement m;
  AddChannel(m, "A", "V", {1, 2});
  // These format numbers are refused before a byte is written, so the file exists but stays empty.
  for (int format : {0, 6, 8, 9, 10, 11, 12}) {
    CKVRAsciiConfig config = Layout(format);
    const Written w = WriteWith(m, &config);
    EXPECT_EQ(w.status, KVR_ERR_LAYOUT_READ_ONLY) << format;
    EXPECT_EQ(w.text, "") << format;
  }
  // This object was never opened; both ways of writing must report that instead of failing later
  // on the file.
  CKVRAsciiFile closed;
  EXPECT_EQ(closed.Write(m, CKVRAsciiConfig(), nullptr), KVR_ERR_NOT_OPEN);
  EXPECT_EQ(closed.WriteWithDefaults(m), KVR_ERR_NOT_OPEN);

  // Rows past day 100000 stop the date layouts after the rows before them.
  CKVRMeasurement late;
  CKVRTimeStamp start;
  // The start lies two seconds before day 100000, so the four samples fall at -2, -1, 0 and +1 s
  // from the limit. The row exactly on the limit is still written and the fourth is refused, which
  // leaves three lines.
  start.SetDayNumber(100000.0 - 2.0 / 86400.0);
  AddChannel(late, "A", "V", {1, 2, 3, 4}, 1.0, start);
  CKVRAsciiConfig csv = Layout(KVR_ASCII_CSV_TIME);
  csv.Header = false;
  const Written w = WriteWith(late, &csv);
  EXPECT_EQ(w.status, KVR_ERR_TIME_RANGE);
  EXPECT_EQ(std::count(w.text.begin(), w.text.end(), '\n'), 3);

  // The other date layouts refuse rows whose date the calendar cannot show,
  // after the rows before them.
  for (int format : {KVR_ASCII_TEXT, KVR_ASCII_SPLASH, KVR_ASCII_BDATA}) {
    // In seconds, 1e12 is more than 31,000 years, far outside a calendar date, and 1e300 is also
    // far beyond the range of 64-bit integers. The negative offset puts the bad row in front of
    // the good ones.
    for (double offset : {1e12, -1e12, 1e300}) {
      CKVRMeasurement far;
      AddChannel(far, "A", "V", {1, 2});
      AddChannel(far, "B", "V", {3}, 1.0, kStart, offset);
      CKVRAsciiConfig config = Layout(format);
      const Written w = WriteWith(far, &config);
      EXPECT_EQ(w.status, KVR_ERR_TIME_RANGE) << format << " " << offset;
      // Header lines, then the two rows before a far-late row (a far-early
      // one comes first).
      const long header = format == KVR_ASCII_SPLASH ? 4 : format == KVR_ASCII_BDATA ? 2 : 1;
      // TEXT uses two lines per row, one for the time and one for the values. A late row therefore
      // leaves 1 + 2 * 2 = 5 lines in TEXT, 4 + 2 = 6 in SPLASH and 2 + 2 = 4 in BDATA; an early
      // one leaves the header lines alone.
      const long rows = offset < 0 ? 0 : 2;
      EXPECT_EQ(std::count(w.text.begin(), w.text.end(), '\n'),
                header + rows * (format == KVR_ASCII_TEXT ? 2 : 1))
          << format << " " << offset;
    }
  }

  // An empty list writes nothing; a full disk is never success.
  CKVRMeasurement empty;
  EXPECT_EQ(WriteWith(empty, &csv).text, "");
  CKVRAsciiFile full;
  // On Linux this device opens normally and fails on writing. Depending on when the buffer is
  // flushed, the error shows up in Write or in Close, so either may report it. Where the device
  // cannot be opened, the check is skipped.
  if (full.OpenForWrite("/dev/full") == 0) {
    const int written = full.Write(m, csv, nullptr);
    const int closedStatus = full.Close();
    EXPECT_TRUE(written == KVR_ERR_FILE_IO || closedStatus == KVR_ERR_FILE_IO);
  }
}

// A step of 0.25 s selects the seconds layout and a step of 2 s the date and time layout. Without
// a configuration the start time in the first line of the seconds layout carries three decimals.
TEST(KVRAsciiWriter, DefaultsChooseSecondsOrTimeByTheFirstChannel) {
  CKVRMeasurement fast;
  AddChannel(fast, "A", "V", {1, 2}, 0.25);
  const Written w = WriteWith(fast, nullptr);
  EXPECT_EQ(w.text,
            DateOf(kStart) + "," + TimeOf(kStart, 3) + "\r\n,A\r\n[s],[V]\r\n0.000,1.000\r\n0.250,2.000\r\n");
  CKVRMeasurement slow;
  AddChannel(slow, "A", "V", {1, 2}, 2.0);
  EXPECT_EQ(WriteWith(slow, nullptr).text, ",,A\r\n,,[V]\r\n" + DateOf(kStart) + "," + TimeOf(kStart) +
                                               ",1.000\r\n" + DateOf(kStart.PlusSeconds(2)) + "," +
                                               TimeOf(kStart.PlusSeconds(2)) + ",2.000\r\n");
}

TEST(KVRAsciiWriter, DefaultTimeDecimalsResolveTheFirstChannelsStep) {
  // The first cell of the second row, written without a configuration.
  auto secondRowTime = [](const CKVRMeasurement& m) {
    const std::string text = WriteWith(m, nullptr).text;
    size_t at = 0;
    for (int line = 0; line < 4; ++line) at = text.find("\r\n", at) + 2;
    return text.substr(at, text.find_first_of(",\r", at) - at);
  };
  const struct {
    const char* why;
    // The number of decimals has to make the step readable. At three decimals 1 / 44100 s would
    // print as 0.000, while eight give 0.00002268; 0.0015 s needs a fourth digit to be exact.
    // Three is the least and nine the most.
    double step;
    size_t samples;
    const char* expected;
  } cases[] = {
      {"1 ms keeps three decimals", 0.001, 200, "0.001"},
      {"10 ms keeps three decimals", 0.01, 200, "0.010"},
      {"44.1 kHz needs eight", 1.0 / 44100, 200, "0.00002268"},
      {"a third of a second needs four", 1.0 / 3, 200, "0.3333"},
      {"steps too fine for nine decimals take nine", 1e-10, 200, "0.000000000"},
      // Long channels are weighed in pieces side by side.
      {"44.1 kHz over many pieces", 1.0 / 44100, 300000, "0.00002268"},
      {"1.5 ms over many pieces needs four", 0.0015, 300000, "0.0015"},
  };
  for (const auto& c : cases) {
    CKVRMeasurement m;
    // The values play no part here; the step and the number of samples decide the result.
    AddChannel(m, "A", "V", std::vector<double>(c.samples, 1.0), c.step);
    EXPECT_EQ(secondRowTime(m), c.expected) << c.why;
  }
  // Steps that are not equal have nothing to resolve.
  CKVRMeasurement uneven;
  // The distances are 0.5, 0.2 and 0.2 s, so there is no common step and the second row keeps the
  // three default decimals.
  CKVRChannel& xy = AddChannel(uneven, "A", "V", {});
  for (double x : {0.0, 0.5, 0.7, 0.9}) xy.AppendXY(x, 1.0);
  EXPECT_EQ(secondRowTime(uneven), "0.500");

  // From 1 s on the time layout's fraction digits follow the same rule.
  CKVRMeasurement slow;
  AddChannel(slow, "A", "V", {1, 2, 3}, 1.5);
  const std::string text = WriteWith(slow, nullptr).text;
  EXPECT_NE(text.find(TimeOf(kStart.PlusSeconds(1.5), 1) + ",2.000\r\n"), std::string::npos) << text;

  // A configuration keeps its decimals.
  CKVRMeasurement fast;
  // The second sample lies at about 0.0000227 s. With three decimals configured it prints as 0.000
  // like the first, so the finer resolution belongs to the defaults alone.
  AddChannel(fast, "A", "V", {1, 2}, 1.0 / 44100);
  CKVRAsciiConfig config = Layout(KVR_ASCII_CSV_SECONDS, 3);
  config.Header = false;
  EXPECT_EQ(WriteWith(fast, &config).text, "0.000,1.000\r\n0.000,2.000\r\n");
}

// 1e300 has 301 digits before the point, and 500 decimals make a value of 802 characters. Text cut
// at some fixed buffer size would come out shorter.
TEST(KVRAsciiWriter, LargePrecisionsPrintWhole) {
  CKVRMeasurement m;
  AddChannel(m, "A", "V", {1e300});
  CKVRAsciiConfig config = Layout(KVR_ASCII_CSV_SECONDS, 0);
  config.Header = false;
  config.Precision = 500;
  const Written w = WriteWith(m, &config);
  const std::string row = w.text.substr(w.text.find(',') + 1);
  EXPECT_EQ(row.size(), 301u + 1 + 500 + 2);  // digits, point, decimals, line end
  config.Precision = -4;                      // counts as 0
  EXPECT_EQ(WriteWith(m, &config).text.substr(0, 2), "0,");
}

TEST(KVRAsciiWriter, ValuesPrintAsTheLibraryPrintsThem) {
  // Exact ties such as 0.125 at two decimals or 2.5 at none round to the even digit, giving 0.12
  // and 2. 4.35 is stored slightly below its decimal value and gives 4.3, -0.0001 keeps its sign
  // as -0.000, and 999.9995 at two decimals carries into a new digit, 1000.00.
  std::vector<double> values = {
      0.125, 0.375, 2.5, 3.5, -0.0001, 0.0, 1e-300, 4.35, 999.9995, 1e17, 123456789012.345678, -7.0625, 0.5};
  // A fixed seed and unsigned arithmetic that wraps at 64 bits give the same values in each run,
  // so a failure can be repeated.
  uint64_t seed = 7;
  for (int k = 0; k < 3000; ++k) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // The upper 53 bits divided by 2^53 give a number from 0 up to but not including 1, without
    // rounding. The exponent runs from -12 to 17.
    const double mantissa = static_cast<double>(seed >> 11) / 9007199254740992.0;
    const int exponent = static_cast<int>((seed >> 3) % 30) - 12;
    values.push_back((seed & 1 ? -1 : 1) * mantissa * std::pow(10.0, exponent));
  }
  CKVRMeasurement m;
  AddChannel(m, "A", "", values, 1.0);
  // Above 17 significant digits the exact binary value has to be expanded, and padding a shorter
  // result with zeros would differ from std::to_chars.
  for (int precision : {0, 1, 2, 3, 6, 9, 15, 18, 20}) {
    CKVRAsciiConfig config = Layout(KVR_ASCII_CSV_SECONDS);
    config.Header = false;
    config.Precision = static_cast<int16_t>(precision);
    const std::string text = WriteWith(m, &config).text;
    size_t at = 0;
    for (size_t k = 0; k < values.size(); ++k) {
      // If the rows run out, both searches return npos and the assertion stops the test before the
      // text is cut.
      const size_t comma = text.find(',', at);
      const size_t end = text.find("\r\n", comma);
      ASSERT_NE(end, std::string::npos);
      char expected[400];
      const auto r =
          std::to_chars(expected, expected + sizeof expected, values[k], std::chars_format::fixed, precision);
      ASSERT_EQ(text.substr(comma + 1, end - comma - 1), std::string(expected, r.ptr))
          << values[k] << " at " << precision;
      at = end + 2;
    }
  }
}

// Long files are formatted in pieces side by side; the text must be that of
// one loop over the rows: explicit x axes searched forward from any row, and
// a failing row ending the file after every row before it.
TEST(KVRAsciiWriter, LongFilesWriteAsOneLoop) {
  constexpr int kRows = 20000;
  CKVRMeasurement m;
  std::vector<double> a;
  for (int k = 0; k < kRows; ++k) a.push_back(k * 0.5);
  AddChannel(m, "A", "V", a);
  CKVRChannel& b = m.Channels[m.Channels.AddChannel()];
  b.Name = "B";
  b.StartTime = kStart;
  // B has samples at the odd seconds 1, 3, 5 and so on, with the values 0, 1, 2. Row 7 thus shows
  // (7 - 1) / 2 = 3, and the even rows leave B's cell empty.
  for (int i = 0; i < kRows / 2; ++i) b.AppendXY(2.0 * i + 1, i);
  CKVRAsciiConfig config = Layout(KVR_ASCII_CSV_SECONDS);
  config.Header = false;
  config.Precision = 3;
  std::string expected;
  char row[64];
  for (int k = 0; k < kRows; ++k) {
    if (k % 2)
      std::snprintf(row, sizeof row, "%d.000,%.3f,%d.000\r\n", k, k * 0.5, (k - 1) / 2);
    else
      std::snprintf(row, sizeof row, "%d.000,%.3f,\r\n", k, k * 0.5);
    expected += row;
  }
  const Written w = WriteWith(m, &config);
  EXPECT_EQ(w.status, 0);
  // Comparing inside EXPECT_TRUE keeps a failure from printing 20000 rows twice.
  EXPECT_TRUE(w.text == expected) << "the text differs from one loop's";

  CKVRMeasurement far;
  AddChannel(far, "A", "V", a);
  // B's single sample makes one row far behind all of A's. That row fails, yet the 20000 rows
  // before it must be complete: one header line and two lines per row, 40001 in all.
  AddChannel(far, "B", "V", {3}, 1.0, kStart, 1e12);
  CKVRAsciiConfig text = Layout(KVR_ASCII_TEXT);
  const Written cut = WriteWith(far, &text);
  EXPECT_EQ(cut.status, KVR_ERR_TIME_RANGE);
  EXPECT_EQ(std::count(cut.text.begin(), cut.text.end(), '\n'), 1 + 2 * kRows);
}

// Interpolated cells of a channel inside a long run of gaps take the valid
// samples on either side of the run: found once for the run, not once per
// row.
TEST(KVRAsciiWriter, InterpolationAcrossGapsWalksEachGapOnce) {
  const auto write = [](int n) {
    CKVRMeasurement m;
    AddChannel(m, "A", "V", std::vector<double>(static_cast<size_t>(4 * n), 1.0));
    CKVRChannel& b = m.Channels[m.Channels.AddChannel()];
    b.Name = "B";
    b.StartTime = kStart;
    b.Interval = 0.5;
    // The second argument marks a sample as invalid, so only the first and the last count. At 0.5
    // s per sample the value is twice the time, and with n = 100 the row at 200 s must show
    // 400.000.
    for (int i = 0; i < 8 * n; ++i) b.AppendValue(i, i > 0 && i < 8 * n - 1);
    CKVRAsciiConfig config = Layout(KVR_ASCII_CSV_SECONDS);
    config.Header = false;
    config.Interpolation = true;
    config.Precision = 3;
    const Written w = WriteWith(m, &config);
    ASSERT_EQ(w.status, 0);
    // Half way through the run, B is half way between its two samples.
    char half[64];
    std::snprintf(half, sizeof half, "\r\n%d.000,1.000,%d.000\r\n", 2 * n, 4 * n);
    EXPECT_NE(w.text.find(half), std::string::npos) << half;
  };
  // Few enough rows to be formatted on this thread, where the work is counted.
  EXPECT_LT(test::WorkGrowth(write, 100), 16.0);
}

// Channels whose x is not sorted (x 0, 2, 1, 3, 5, 4, ...) are looked up
// from their samples sorted by x, not by a scan of every sample per row,
// also as the seconds layout's x channel.
TEST(KVRAsciiWriter, UnsortedXIsLookedUpWithoutAScanPerRow) {
  const auto write = [](int n) {
    CKVRMeasurement m;
    for (const char* name : {"A", "B"}) {
      CKVRChannel& ch = m.Channels[m.Channels.AddChannel()];
      ch.Name = name;
      ch.StartTime = kStart;
      for (int i = 0; i < n; ++i)
        ch.AppendXY(i % 3 == 1 ? i + 1 : i % 3 == 2 ? i - 1 : i, name[0] == 'A' ? 2 * i : i);
      // Makes sure that the data really takes the lookup for unsorted x; with ascending x the test
      // would prove nothing about it.
      ASSERT_FALSE(ch.XAscending);
    }
    CKVRAsciiConfig config = Layout(KVR_ASCII_CSV_SECONDS);
    config.Header = false;
    config.Precision = 3;
    CKVRAsciiFile file;
    const test::ScratchDir scratch;
    const std::string path = scratch.Path() + "/out.txt";
    ASSERT_EQ(file.OpenForWrite(path.c_str()), 0);
    // Passing B as the x channel puts its values into the first column in place of the seconds,
    // and B gets no column of its own. WriteWith passes null there, so this test opens and closes
    // the file itself.
    ASSERT_EQ(file.Write(m, config, &m.Channels[1]), 0);
    ASSERT_EQ(file.Close(), 0);
    // Each row in the order of A's samples: B's value as its x, then A's.
    std::string expected;
    char row[64];
    for (int i = 0; i < n; ++i) {
      std::snprintf(row, sizeof row, "%d.000,%d.000\r\n", i, 2 * i);
      expected += row;
    }
    EXPECT_TRUE(ascii_test::ReadFile(path) == expected) << "n " << n;
  };
  // Few enough rows to be formatted on this thread, where the work is counted.
  EXPECT_LT(test::WorkGrowth(write, 500), 16.0);
}
