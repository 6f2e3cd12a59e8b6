/*
 * Checks how CKVRAsciiFile turns text tables into measurement channels: axis detection, header
 * lines, text encodings, gaps, refused input and memory use. A typical test builds a small text,
 * lets ReadText write it to a scratch file and read it back, then compares names, units, values
 * and x positions with literals. Where two routes through the reader must agree, the same table is
 * read in two forms and the results are compared with each other. The memory tests run the built
 * program as a separate process, so that the test's own allocations do not count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/ascii/ascii_file.h"
#include "formats/ascii/ascii_test_util.h"
#include "foundation/property.h"
#include "foundation/status.h"
#include "model/measurement.h"

namespace {

// What one read leaves behind. fileTime is the input file's last-write time, kept because channels
// of a table without any date are expected to start at it.
struct ReadResult {
  int status = 0;
  CKVRMeasurement m;
  CKVRTimeStamp fileTime;
};

// ASSERT_EQ needs a function that returns void, so the result comes back through r. A failed open
// is recorded as a fatal failure but ends just this helper: the caller goes on with status 0 and
// an empty measurement. The status of Read is left unchecked here, since some tests expect an
// error.
void ReadText(const std::string& text, ReadResult& r, const CKVRAsciiConfig* config = nullptr) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  CKVRAsciiFile file;
  ASSERT_EQ(file.OpenForRead(ascii_test::WriteFile(dir + "/in.csv", text).c_str()), 0);
  r.fileTime = file.GetLastWriteTime();
  r.status = file.Read(r.m, config);
}

// Copies into a std::string, so that the checks compare and print contents rather than addresses,
// and the argument may be a temporary such as the result of GetTextValue.
std::string Str(const CKVRString& s) { return s.CStr(); }

// Takes the samples by index up to Length without asking for gaps, so a stored gap also adds an
// element. Tests that care about gaps ask IsGapAt or GetFlag themselves.
std::vector<double> Values(const CKVRChannel& ch) {
  std::vector<double> v;
  for (uint32_t k = 0; k < ch.Length; ++k) v.push_back(ch.GetValue(k));
  return v;
}

std::vector<double> Xs(const CKVRChannel& ch) {
  std::vector<double> v;
  for (uint32_t k = 0; k < ch.Length; ++k) v.push_back(ch.GetX(k));
  return v;
}

using V = std::vector<double>;

// Whether a program's peak memory can be counted: the kernel's count of its
// resident pages, through /usr/bin/time; the sanitizer's shadow and
// quarantine would swamp it.
bool CanCountPeakMemory() { return !test::UnderSanitizer() && std::filesystem::exists("/usr/bin/time"); }

// The program's peak resident memory in KiB for these arguments; what it
// printed goes to output.
long PeakKiB(const std::string& arguments, std::string& output) {
  const test::ScratchDir scratch;
  const std::string peak = scratch.Path() + "/peak.txt";
  // OMBRA_BINARY must be a string literal, as it is joined with its neighbours at compile time.
  // With -o the figure goes to its own file and does not mix with what the program prints.
  output = test::Run("/usr/bin/time -f %M -o " + peak + " " OMBRA_BINARY " " + arguments).output;
  // The figure is the last line, after a note on a failed exit status.
  const std::string figures = ascii_test::ReadFile(peak);
  // The search starts at size - 2 to step over the line feed that ends the file. In "note\n5120\n"
  // it finds the one before 5120; in "5120\n" it finds none and the figure starts at 0. An empty
  // file also gives npos, and std::stol then throws.
  const size_t line = figures.find_last_of('\n', figures.size() - 2);
  return std::stol(figures.substr(line == std::string::npos ? 0 : line + 1));
}

}  // namespace

TEST(KVRAsciiReader, AscendingFirstColumnBecomesTheXAxisWithItsUnit) {
  ReadResult r;
  ReadText(
      "Time,Temperature,Pressure\n[s],[degC],[bar]\n0,20.5,1.01\n0.5,20.7,1.02\n1,20.9,1.03\n"
      "1.5,21.1,1.04\n",
      r);
  ASSERT_EQ(r.status, 0);
  const CKVRChannelList& c = r.m.Channels;
  ASSERT_EQ(c.GetCount(), 2u);
  EXPECT_EQ(Str(c[0].Name), "Temperature");
  EXPECT_EQ(Str(c[0].Unit), "degC");
  EXPECT_EQ(Str(c[1].Name), "Pressure");
  EXPECT_EQ(Str(c[1].Unit), "bar");
  // The Time column has become the axis, so both remaining channels carry its unit. Its steps 0,
  // 0.5, 1, 1.5 are equal, which makes the axis equidistant with interval 0.5.
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(Str(c[i].XUnit), "s");
    EXPECT_EQ(c[i].XMode, KVR_XMODE_EQUIDISTANT);
    EXPECT_DOUBLE_EQ(c[i].Interval, 0.5);
    // The table holds no date, so the file's last-write time stands in as the start.
    EXPECT_TRUE(c[i].StartTime.IsEqual(r.fileTime));
  }
  EXPECT_EQ(Values(c[0]), (V{20.5, 20.7, 20.9, 21.1}));
  EXPECT_EQ(Str(r.m.Path).find("in.csv") != std::string::npos, true);
}

TEST(KVRAsciiReader, LineEndsMixedWithinAFileReadAsLf) {
  // Header lines and rows may end differently, and the first hundred lines
  // decide the detected line end; the rows past them must read alike.
  const std::string header[] = {"Zeit;Temperatur;Druck",
                                "s;\xB0"
                                "C;bar"};
  auto table = [&](const char* headerEnd, const char* rowEnd, const char* lateRowEnd) {
    std::string t = header[0] + headerEnd + header[1] + headerEnd;
    for (int k = 0; k < 150; ++k)
      t += std::to_string(k) + ",5;0,034193;24," + std::to_string(100 + k) + (k < 120 ? rowEnd : lateRowEnd);
    return t;
  };
  ReadResult lf;
  ReadText(table("\n", "\n", "\n"), lf);
  ASSERT_EQ(lf.status, 0);
  ASSERT_EQ(lf.m.Channels.GetCount(), 2u);
  const struct {
    const char* why;
    std::string text;
  } cases[] = {
      {"LF header, CR LF rows", table("\n", "\r\n", "\r\n")},
      {"CR LF header and first rows, LF rows later", table("\r\n", "\r\n", "\n")},
      {"CR LF throughout", table("\r\n", "\r\n", "\r\n")},
  };
  for (const auto& c : cases) {
    ReadResult r;
    ReadText(c.text, r);
    ASSERT_EQ(r.status, 0) << c.why;
    ASSERT_EQ(r.m.Channels.GetCount(), 2u) << c.why;
    for (uint32_t i = 0; i < 2; ++i) {
      const CKVRChannel& a = r.m.Channels[i];
      const CKVRChannel& b = lf.m.Channels[i];
      EXPECT_EQ(Str(a.Name), Str(b.Name)) << c.why;
      EXPECT_EQ(Str(a.Unit), Str(b.Unit)) << c.why;
      // A CR left on the last cell could turn its column into texts, so the absence of texts is
      // checked as well as the numbers.
      EXPECT_TRUE(a.TextValues.empty()) << c.why;
      EXPECT_EQ(Values(a), Values(b)) << c.why;
      EXPECT_EQ(Xs(a), Xs(b)) << c.why;
    }
  }
  EXPECT_EQ(Str(lf.m.Channels[1].Name), "Druck");
  EXPECT_EQ(Str(lf.m.Channels[1].Unit), "bar");
  // The cell is "24,100": the comma is a decimal character here, not a separator.
  EXPECT_EQ(Values(lf.m.Channels[1])[0], 24.1);
}

TEST(KVRAsciiReader, Utf16TextReadsAsItsEightBitForm) {
  // A spreadsheet's "Unicode text": TAB-separated, with a byte-order mark.
  const std::string latin1 =
      "Operator: M\xFCller\nZeit\tTemperatur\tDruck\ns\t\xB0"
      "C\tbar\n0\t20,5\t1,01\n1\t20,7\t1,02\n2\t20,9\t1,03\n";
  // The same text in 16-bit units; one unit above 255 (the euro sign) is
  // dropped on the way back to 8 bits.
  auto utf16 = [&](bool bigEndian) {
    // The byte-order mark is U+FEFF in the byte order of the text: FE FF for big-endian, FF FE for
    // little-endian.
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    auto unit = [&](unsigned u) {
      const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
      out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    };
    for (size_t i = 0; i < latin1.size(); ++i) {
      // The cast to unsigned char keeps the byte 0xFC as the unit 0x00FC. Where char is signed, a
      // direct conversion would extend the sign and give 0xFFFC.
      unit(static_cast<unsigned char>(latin1[i]));
      // The extra unit goes in after "Oper", inside the property name. The lookup of "Operator"
      // below therefore succeeds only if the unit is dropped rather than replaced by some
      // character.
      if (i == 3) unit(0x20AC);
    }
    return out;
  };
  ReadResult plain;
  ReadText(latin1, plain);
  ASSERT_EQ(plain.status, 0);
  ASSERT_EQ(plain.m.Channels.GetCount(), 2u);
  CKVRString who;
  ASSERT_GE(plain.m.Properties.GetText("Operator", who), 0);
  // The literal is split because in "\xB0C" the C would count as a further hex digit.
  EXPECT_EQ(Str(plain.m.Channels[0].Unit),
            "\xB0"
            "C");
  for (bool bigEndian : {false, true}) {
    ReadResult r;
    ReadText(utf16(bigEndian), r);
    ASSERT_EQ(r.status, 0) << bigEndian;
    ASSERT_EQ(r.m.Channels.GetCount(), 2u) << bigEndian;
    for (uint32_t i = 0; i < 2; ++i) {
      const CKVRChannel& a = r.m.Channels[i];
      const CKVRChannel& b = plain.m.Channels[i];
      EXPECT_EQ(Str(a.Name), Str(b.Name)) << bigEndian;
      EXPECT_EQ(Str(a.Unit), Str(b.Unit)) << bigEndian;
      EXPECT_EQ(Values(a), Values(b)) << bigEndian;
      EXPECT_EQ(Xs(a), Xs(b)) << bigEndian;
    }
    ASSERT_GE(r.m.Properties.GetText("Operator", who), 0) << bigEndian;
    EXPECT_EQ(Str(who), "M\xFCller") << bigEndian;
  }
}

TEST(KVRAsciiReader, NulBytesInTheFirstBlockAreNoText) {
  // These rows are 16 bytes long, so in the last case the 4096 blanks put the NUL at offset 4112,
  // past the first 4 KB. The binary case passes its length of 10 explicitly, as its NUL bytes
  // would otherwise end the string early.
  const std::string rows = "A,B\n1,2\n3,4\n5,6\n";
  struct Case {
    const char* why;
    std::string text;
    int status;
  } cases[] = {
      {"a NUL among the rows", "A,B\n1,2\n3" + std::string(1, '\0') + ",4\n", KVR_ERR_NO_DATA},
      {"binary data with line feeds", std::string("\x01\0\0\x02\n\x03\n\0\x05\n", 10), KVR_ERR_NO_DATA},
      {"a NUL only past the first 4 KB", rows + std::string(4096, ' ') + std::string(1, '\0') + "\n", 0},
  };
  for (const Case& c : cases) {
    ReadResult r;
    ReadText(c.text, r);
    EXPECT_EQ(r.status, c.status) << c.why;
    if (c.status != 0) {
      EXPECT_EQ(r.m.Channels.GetCount(), 0u) << c.why;
    }
  }
}

// Two columns, date and time, merge into one axis in seconds from the oldest row. In the last case
// B has no cell at 10:30:00, the oldest row but the last in the file: after reversal its values 20
// and 30 must sit at x 1 and 2, not slide to 0 and 1.
TEST(KVRAsciiReader, DateAndTimeColumnsMakeTheTimeAxis) {
  struct Case {
    const char* why;
    const char* text;
    V a, aX, b, bX;
  } cases[] = {
      {"oldest first",
       "Date,Time,A,B\n12.05.2019,10:30:00,1,10\n12.05.2019,10:30:01,2\n12.05.2019,10:30:02,3,30\n",
       {1, 2, 3},
       {0, 1, 2},
       {10, 30},
       {0, 2}},
      {"newest first is stored oldest first",
       "Date,Time,A,B\n12.05.2019,10:30:02,3,30\n12.05.2019,10:30:01,2,20\n12.05.2019,10:30:00,1,10\n",
       {1, 2, 3},
       {0, 1, 2},
       {10, 20, 30},
       {0, 1, 2}},
      {"newest first keeps a short row's values at their own times",
       "Date,Time,A,B\n12.05.2019,10:30:02,3,30\n12.05.2019,10:30:01,2,20\n12.05.2019,10:30:00,1\n",
       {1, 2, 3},
       {0, 1, 2},
       {20, 30},
       {1, 2}},
  };
  for (const Case& c : cases) {
    ReadResult r;
    ReadText(c.text, r);
    ASSERT_EQ(r.status, 0) << c.why;
    const CKVRChannelList& ch = r.m.Channels;
    ASSERT_EQ(ch.GetCount(), 2u) << c.why;
    EXPECT_EQ(Str(ch[0].Name), "A") << c.why;
    EXPECT_EQ(Str(ch[1].Name), "B") << c.why;
    EXPECT_EQ(Values(ch[0]), c.a) << c.why;
    EXPECT_EQ(Xs(ch[0]), c.aX) << c.why;
    EXPECT_EQ(Values(ch[1]), c.b) << c.why;
    EXPECT_EQ(Xs(ch[1]), c.bX) << c.why;
    // The fields are packed into one number for a single comparison: 2019, 5, 12 gives 20190512
    // and 10:30:00 gives 103000. B must start at 10:30:00 too, even where its first sample comes a
    // second later, because its x already holds that second.
    for (uint32_t i = 0; i < 2; ++i) {
      const CKVRTimeStamp s = ch[i].StartTime;
      EXPECT_EQ(s.GetYear() * 10000 + s.GetMonth() * 100 + s.GetDay(), 20190512) << c.why;
      EXPECT_EQ(s.GetHour() * 10000 + s.GetMinute() * 100 + s.GetSecond(), 103000) << c.why;
    }
  }
}

TEST(KVRAsciiReader, TextAndLinkMarkersKeepCellsAsTexts) {
  ReadResult r;
  ReadText("Num,Name,Link,Bare\n[s],[@TEXT],[@LINK:http://h/{}],[@LINK]\n2,5,page1,a\n1,6,page2,b\n", r);
  ASSERT_EQ(r.status, 0);
  const CKVRChannelList& c = r.m.Channels;
  ASSERT_EQ(c.GetCount(), 4u);
  // The first column runs 2, 1 and so does not ascend; it stays a channel instead of becoming the
  // x axis.
  EXPECT_EQ(Values(c[0]), (V{2, 1}));
  EXPECT_EQ(Str(c[1].Name), "Name");
  // A text channel's samples are numbers into TextValues. The cell texts begin at index 1, so two
  // cells make three entries, and the values 1 and 2 stand for "5" and "6".
  ASSERT_EQ(c[1].TextValues.size(), 3u);
  EXPECT_EQ(Str(c[1].GetTextValue(1)), "5");
  EXPECT_EQ(Str(c[1].GetTextValue(2)), "6");
  EXPECT_EQ(Values(c[1]), (V{1, 2}));
  EXPECT_FALSE(c[1].IsText);
  EXPECT_EQ(Str(c[1].Unit), "");  // a unit that begins with '@' is none
  EXPECT_TRUE(c[2].IsText);
  EXPECT_EQ(Str(c[2].LinkTemplate), "http://h/{}");
  // The text with index 2, "page2", takes the place of {} in the template.
  EXPECT_EQ(Str(c[2].GetLinkText(2)), "http://h/page2");
  EXPECT_TRUE(c[3].IsText);
  EXPECT_EQ(Str(c[3].LinkTemplate), "");  // too short to hold a template
}

// The three kinds of header line go different ways: "key: value" cells become properties, a free
// line becomes the comment, and the date line sets the start and stays in the comment too. Flow
// runs 1, 3, 2, so no column serves as the axis and all three are channels.
TEST(KVRAsciiReader, HeaderLinesGivePropertiesACommentAndTheStartDate) {
  ReadResult r;
  ReadText(
      "Pump test bench\nOperator: Smith,Site: Hall 2\n12.05.2019,08:15:00\n"
      "Flow,Pressure,Speed\n[l/min],[bar],[rpm]\n1,2,3\n3,4,5\n2,6,7\n",
      r);
  ASSERT_EQ(r.status, 0);
  const CKVRChannelList& c = r.m.Channels;
  ASSERT_EQ(c.GetCount(), 3u);
  const char* names[] = {"Flow", "Pressure", "Speed"};
  const char* units[] = {"l/min", "bar", "rpm"};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Str(c[i].Name), names[i]);
    EXPECT_EQ(Str(c[i].Unit), units[i]);
    EXPECT_EQ(Str(c[i].Group), "");
    const CKVRTimeStamp s = c[i].StartTime;
    EXPECT_EQ(s.GetYear() * 10000 + s.GetMonth() * 100 + s.GetDay(), 20190512);
    EXPECT_EQ(s.GetHour() * 100 + s.GetMinute(), 815);
  }
  const CKVRPropertyList& p = r.m.Properties;
  CKVRString text;
  EXPECT_GE(p.GetText("Operator", text), 0);
  EXPECT_EQ(Str(text), "Smith");
  EXPECT_GE(p.GetText("Site", text), 0);
  EXPECT_EQ(Str(text), "Hall 2");
  EXPECT_LT(p.GetText("Comment", text, 0), 0);  // the comment is hidden
  const int hidden = p.Find("Comment", 1);
  ASSERT_GE(hidden, 0);
  EXPECT_EQ(Str(p.GetAt(hidden)->GetText()), "Pump test bench\r\n12.05.2019,08:15:00\r\n");
}

// A header date with a time is the first row's time, also when the x column
// does not begin at 0 (as the seconds layout writes channels with an x offset).
TEST(KVRAsciiReader, HeaderTimeIsTheFirstRowsTime) {
  ReadResult r;
  ReadText("12.05.2019,08:15:02\n,Flow,Pressure\n[s],[l/min],[bar]\n2.5,1,7\n2.6,2,8\n", r);
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.m.Channels.GetCount(), 2u);
  const CKVRChannel& a = r.m.Channels[0];
  ASSERT_DOUBLE_EQ(a.GetFirstX(), 2.5);
  // The start lies before the header time by the first x: 08:15:02 less 2.5 s is 08:14:59.5, and
  // adding the 2.5 s again must give the header time.
  const CKVRTimeStamp first = a.StartTime.PlusSeconds(a.GetFirstX());
  const CKVRTimeStamp header(2019, 5, 12, 8, 15, 2.0);
  EXPECT_TRUE(first.IsEqual(header));
  EXPECT_NEAR(first.GetFraction(), header.GetFraction(), 1e-9);
}

// The first column runs 3, 1, 2, so it is no axis and Flow stays in the lists of names. The Gap
// column has a name, a group and an empty unit but no data, which is what LoadIgnoreEmpty decides
// about.
TEST(KVRAsciiReader, GroupsEmptyColumnsAndTheirSwitches) {
  const char* text =
      "G1,G1,G2,G2\nFlow,Pressure,Gap,Speed\n[l/min],[bar],[],[rpm]\n"
      "3,4,,5\n1,6,,7\n2,8,,9\n";
  struct Case {
    const char* why;
    bool useConfig, ignoreEmpty, suppressGroup;
    std::vector<std::string> names, groups;
  } cases[] = {
      {"defaults", false, true, false, {"Flow", "Pressure", "Speed"}, {"G1", "G1", "G2"}},
      {"empty channels kept",
       true,
       false,
       false,
       {"Flow", "Pressure", "Gap", "Speed"},
       {"G1", "G1", "G2", "G2"}},
      {"groups suppressed", true, true, true, {"Flow", "Pressure", "Speed"}, {"", "", ""}},
  };
  for (const Case& c : cases) {
    CKVRAsciiConfig config;
    config.LoadIgnoreEmpty = c.ignoreEmpty;
    config.LoadSuppressGroup = c.suppressGroup;
    ReadResult r;
    // The first case passes null, so the reader's behaviour without a configuration is tested as
    // well; it must drop the empty column and keep the groups.
    ReadText(text, r, c.useConfig ? &config : nullptr);
    ASSERT_EQ(r.status, 0) << c.why;
    ASSERT_EQ(r.m.Channels.GetCount(), c.names.size()) << c.why;
    for (uint32_t i = 0; i < c.names.size(); ++i) {
      EXPECT_EQ(Str(r.m.Channels[i].Name), c.names[i]) << c.why;
      EXPECT_EQ(Str(r.m.Channels[i].Group), c.groups[i]) << c.why;
    }
  }
}

TEST(KVRAsciiReader, LoggerAndElapsedTimeLayouts) {
  ReadResult logger;
  ReadText(
      "IDENT\tLogger 7\nDate\t12.05.2019\nk2\tv2\nk3\tv3\nk4\tv4\nName\tx\tTemp\tHum\n"
      "x\tx\tx\tx\nUnit\tx\tdegC\t%\n1\t5\t20.5\t40\n2\t6\t20.6\t41\n3\t7\t20.7\t42\n",
      logger);
  ASSERT_EQ(logger.status, 0);
  const CKVRChannelList& c = logger.m.Channels;
  ASSERT_EQ(c.GetCount(), 2u);  // the record number is dropped, the next column is x
  EXPECT_EQ(Str(c[0].Name), "Temp");
  EXPECT_EQ(Str(c[0].Unit), "degC");
  EXPECT_EQ(Str(c[1].Name), "Hum");
  EXPECT_EQ(Str(c[1].Unit), "%");
  EXPECT_EQ(Xs(c[1]), (V{5, 6, 7}));
  EXPECT_EQ(c[0].StartTime.GetYear() * 10000 + c[0].StartTime.GetMonth() * 100 + c[0].StartTime.GetDay(),
            20190512);
  CKVRString text;
  EXPECT_GE(logger.m.Properties.GetText("IDENT", text), 0);
  EXPECT_EQ(Str(text), "Logger 7");

  // An elapsed time with a missing part counts it as 0.
  ReadResult elapsed;
  ReadText("Laufzeit[hh:mm:ss],A\n0:00:00,1\n0:00:01,2\n0:01,3\n", elapsed);
  ASSERT_EQ(elapsed.status, 0);
  ASSERT_EQ(elapsed.m.Channels.GetCount(), 1u);
  const CKVRChannel& a = elapsed.m.Channels[0];
  EXPECT_EQ(Str(a.Name), "A");
  EXPECT_EQ(Values(a), (V{1, 2, 3}));
  // The third cell "0:01" has two parts, read as hours and minutes with the seconds missing: 0 h 1
  // min 0 s is x = 60, not 1. No units line follows the names, so the axis unit comes from the
  // brackets in the header cell.
  EXPECT_EQ(Xs(a), (V{0, 1, 60}));
  EXPECT_EQ(Str(a.XUnit), "hh:mm:ss");
}

// An empty file opens without error, and it is Read that reports KVR_ERR_NOT_OPEN, the same status
// as after an open that failed. Callers therefore have to check the status of both calls.
TEST(KVRAsciiReader, FilesWithoutDataAreRefused) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  struct Case {
    const char* why;
    const char* text;
    int status;
  } cases[] = {
      {"empty file", "", KVR_ERR_NOT_OPEN},
      {"no line end", "1,2,3", KVR_ERR_NO_DATA},
      {"only blank cells", "Name,Other\n,\n,\n", KVR_ERR_NO_DATA},
  };
  for (const Case& c : cases) {
    CKVRAsciiFile file;
    ASSERT_EQ(file.OpenForRead(ascii_test::WriteFile(dir + "/x.txt", c.text).c_str()), 0) << c.why;
    CKVRMeasurement m;
    EXPECT_EQ(file.Read(m, nullptr), c.status) << c.why;
  }
  CKVRAsciiFile missing;
  EXPECT_EQ(missing.OpenForRead((dir + "/missing.txt").c_str()), KVR_ERR_FILE_OPEN);
  CKVRMeasurement m;
  EXPECT_EQ(missing.Read(m, nullptr), KVR_ERR_NOT_OPEN);
}

TEST(KVRAsciiReader, ManyShortColumnsStaySmall) {
  // Thousands of one-character columns must not reserve room for long
  // series in every channel.
  std::string line;
  for (int k = 0; k < 5000; ++k) line += k ? ",7" : "7";
  ReadResult r;
  ReadText(line + "\n" + line + "\n", r);
  ASSERT_EQ(r.status, 0);
  // One column less is accepted, so the test does not depend on whether the first column is taken
  // as an axis.
  ASSERT_GE(r.m.Channels.GetCount(), 4999u);
  for (uint32_t i = 0; i < r.m.Channels.GetCount(); ++i) {
    ASSERT_EQ(r.m.Channels[i].Length, 2u) << i;
    // Two samples per channel are needed; the bound of 64 leaves room for a small minimum
    // reservation but not for one sized for long series, which would be multiplied by some 5000
    // channels.
    ASSERT_LE(r.m.Channels[i].Capacity, 64u) << i;
  }
}

TEST(KVRAsciiReader, PlainTimeCellsReadAsTheFullDateRulesReadThem) {
  // The same times once as they stand and once with a leading blank, which
  // sends every cell through the full date rules.
  struct Case {
    std::vector<std::string> times;
    bool axis;  // every row a time of day
  } cases[] = {
      {{"10:30:00.123456789", "10:30:01.5", "10:30:02", "10:30:02.25"}, true},
      {{"23:59:59.5", "24:00:00", "00:00:01.000000001"}, true},
      {{"09:05:07", "9:5:8"}, true},
      {{"0:0:0.99999999999999999999", "0:0:1.5"}, true},  // more fraction digits than a sum holds
      {{"10:30:00", "24:30:23.5"}, false},                // three numbers above 23
      {{"10:30:00", "10:60:00"}, false},
  };
  for (const Case& c : cases) {
    std::string plain = "T,V\n", padded = "T,V\n";
    for (size_t k = 0; k < c.times.size(); ++k) {
      plain += c.times[k] + "," + std::to_string(k) + "\n";
      // The blank is the sole difference between the two texts, so any difference in the results
      // comes from the way the time cell is parsed.
      padded += " " + c.times[k] + "," + std::to_string(k) + "\n";
    }
    ReadResult a, b;
    ReadText(plain, a);
    ReadText(padded, b);
    // The second time labels the failures, as the first one, "10:30:00", is shared by several
    // cases.
    ASSERT_EQ(a.status, 0) << c.times[1];
    ASSERT_EQ(b.status, 0) << c.times[1];
    ASSERT_EQ(a.m.Channels.GetCount(), b.m.Channels.GetCount()) << c.times[1];
    ASSERT_EQ(a.m.Channels.GetCount(), 1u) << c.times[1];
    const CKVRChannel& x = a.m.Channels[0];
    const CKVRChannel& y = b.m.Channels[0];
    EXPECT_EQ(Xs(x), Xs(y)) << c.times[1];
    // Without a time axis the time texts, numbered 1, 2, become the x axis.
    EXPECT_EQ(Str(x.XUnit) == "s" && x.StartTime.IsEqual(a.fileTime), !c.axis) << c.times[1];
    // Without a time axis the channels start at their file's last-write time. The two texts were
    // written as separate files, so their starts and fractions may differ and are not compared.
    if (!c.axis) continue;
    EXPECT_TRUE(x.StartTime.IsEqual(y.StartTime)) << c.times[1];
    EXPECT_EQ(x.StartTime.GetFraction(), y.StartTime.GetFraction()) << c.times[1];
  }
}

// Long runs of plain-number rows are parsed in pieces side by side; the
// channels must be those of the cell loop, which takes over at the first
// other line and at the end of the text.
TEST(KVRAsciiReader, LongPlainRowsReadAsTheCellLoopReadsThem) {
  // The blank row lies a quarter of the way in, so that long stretches of rows stand both before
  // and after the change to the cell loop.
  constexpr int kRows = 200000, kBlank = 50000;
  auto rows = [](bool blank, const char* lastEnd) {
    std::string text = "X,Y,Z\n[s],[V],[A]\n";
    char line[64];
    for (int i = 0; i < kRows; ++i) {
      // Line ends vary: LF and CR LF.
      const char* end = i + 1 == kRows ? lastEnd : i % 3 ? "\n" : "\r\n";
      // Just the middle cell is left out: X still gives the row its position and Z its value, so Y
      // alone gets a gap.
      if (blank && i == kBlank)
        std::snprintf(line, sizeof line, "%d,,%d%s", i, -i, end);
      else
        std::snprintf(line, sizeof line, "%d,%.1f,%d%s", i, i * 0.5, -i, end);
      text += line;
    }
    return text;
  };
  struct Case {
    const char* why;
    bool blank;
    const char* lastEnd;
  } cases[] = {
      {"every row plain, the last one without a line end", false, ""},
      {"every row plain, a CR at the very end", false, "\r"},
      {"a blank cell hands the rest to the cell loop", true, "\n"},
  };
  for (const Case& c : cases) {
    ReadResult r;
    ReadText(rows(c.blank, c.lastEnd), r);
    ASSERT_EQ(r.status, 0) << c.why;
    ASSERT_EQ(r.m.Channels.GetCount(), 2u) << c.why;
    const CKVRChannel& y = r.m.Channels[0];
    const CKVRChannel& z = r.m.Channels[1];
    EXPECT_EQ(Str(y.Name), "Y");
    EXPECT_EQ(y.XMode, KVR_XMODE_EQUIDISTANT) << c.why;
    EXPECT_EQ(z.XMode, KVR_XMODE_EQUIDISTANT) << c.why;
    ASSERT_EQ(y.Length, static_cast<uint32_t>(kRows)) << c.why;
    ASSERT_EQ(z.Length, static_cast<uint32_t>(kRows)) << c.why;
    EXPECT_EQ(y.Interval, 1.0) << c.why;
    // Mismatches are counted and reported once per case, since a check per sample could print
    // hundreds of thousands of lines. Exact comparison is right here: i * 0.5 has at most one
    // decimal, so "%.1f" loses nothing.
    int wrong = 0;
    for (int i = 0; i < kRows; ++i) {
      const bool gap = c.blank && i == kBlank;
      // A gap keeps its place as a flagged sample. That is why Y still has all 200,000 samples and
      // an equidistant axis after the blank cell.
      if (y.GetFlag(static_cast<uint32_t>(i)) != (gap ? 1 : 0)) ++wrong;
      if (!gap && y.GetValue(static_cast<uint32_t>(i)) != i * 0.5) ++wrong;
      if (z.GetValue(static_cast<uint32_t>(i)) != -i) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << c.why;
  }
}

// The expected lists are pairs laid flat: {0, 1, 1, 3, 1.5, 4} means (0, 1), (1, 3), (1.5, 4), so
// b has no sample at 0.5 and its later values must not move up. Without an ascending first column,
// as in 5, 2, 7, the rows count 0, 1, 2.
TEST(KVRAsciiReader, ColumnsThatMissRowsKeepTheXOfTheirOwnRows) {
  // Per channel: its samples that are no gap, as x and value in turn.
  const std::pair<const char*, std::vector<V>> cases[] = {
      // An equidistant axis; columns that miss a middle row or the last one.
      {"t,a,b,c\n0,1,1,1\n0.5,2,,2\n1,3,3,3\n1.5,4,4,\n",
       {{0, 1, 0.5, 2, 1, 3, 1.5, 4}, {0, 1, 1, 3, 1.5, 4}, {0, 1, 0.5, 2, 1, 3}}},
      // An irregular axis.
      {"t,a,b\n0,1,1\n1,2,\n1.6,3,3\n2.5,4,4\n", {{0, 1, 1, 2, 1.6, 3, 2.5, 4}, {0, 1, 1.6, 3, 2.5, 4}}},
      // Without an axis, x is the row number.
      {"a,b\n5,1\n2,\n7,3\n", {{0, 5, 1, 2, 2, 7}, {0, 1, 2, 3}}},
      {"a,b\n5,1\n2,2\n7,\n9,4\n", {{0, 5, 1, 2, 2, 7, 3, 9}, {0, 1, 1, 2, 3, 4}}},
  };
  for (const auto& [text, expected] : cases) {
    ReadResult r;
    ReadText(text, r);
    ASSERT_EQ(r.status, 0) << text;
    const CKVRChannelList& c = r.m.Channels;
    ASSERT_EQ(c.GetCount(), expected.size()) << text;
    for (uint32_t i = 0; i < c.GetCount(); ++i) {
      V samples;
      for (uint32_t k = 0; k < c[i].Length; ++k) {
        // Skipping gaps lets a missing cell be stored either as a flagged sample or not at all;
        // the x of the remaining samples is what counts.
        if (c[i].IsGapAt(k)) continue;
        samples.push_back(c[i].GetX(k));
        samples.push_back(c[i].GetValue(k));
      }
      EXPECT_EQ(samples, expected[i]) << text << " channel " << i;
    }
  }
}

TEST(KVRAsciiReader, RowsOfManyShortCellsCostAboutTheirSize) {
  // Two rows of 524,288 one-digit cells (2 MB): a column's fixed cost is
  // about 1 KB, so such a text is refused before its columns cost far more
  // than its size; a row of a few thousand columns still reads.
  std::string wide;
  // A row takes 1,048,576 bytes with its line feed: 524,288 digits and 524,287 commas. At about 1
  // KB a column, reading it would cost some 512 MB for 2 MB of text.
  for (int k = 0; k < 524288; ++k) wide += k ? ",1" : "1";
  wide = wide + "\n" + wide + "\n";
  ReadResult r;
  ReadText(wide, r);
  EXPECT_EQ(r.status, KVR_ERR_END_OF_DATA);
  EXPECT_EQ(r.m.Channels.GetCount(), 0u);

  // The refusal above is checked on all platforms; the measurement needs the external tool and is
  // left out without it.
  if (!CanCountPeakMemory()) return;
  const test::ScratchDir scratch;
  const std::string in = ascii_test::WriteFile(scratch.Path() + "/wide.csv", wide);
  std::string output;
  EXPECT_LT(PeakKiB("/s " + in + " /d " + scratch.Path() + "/out.csv /df ASCII", output), 50L * 1024);
  // Without this check, a run that stopped early for some other reason would also stay below the
  // memory bound.
  EXPECT_NE(output.find("-1205"), std::string::npos) << output;
}

// The data lines are parsed block by block as they are read; a text behind a
// UTF-16 mark is loaded whole, so the two forms of one text show that the
// blocks read as the whole text does.
TEST(KVRAsciiReader, DataLinesReadBlockByBlockAsTheWholeTextReads) {
  // Follows each byte with a zero byte, which is little-endian UTF-16 for ASCII characters. The
  // texts built below hold no others.
  auto utf16 = [](const std::string& text) {
    std::string out = "\xFF\xFE";
    out.reserve(2 * text.size() + 2);
    for (char c : text) {
      out += c;
      out += '\0';
    }
    return out;
  };
  auto rows = [](bool timeOfDay, size_t longCellRow) {
    // A long header line that passes the first block, then names and units.
    std::string text = "Note: " + std::string(100000, 'n') + "\n";
    text += timeOfDay ? "Time,Label,A,B\n[],[],[V],[A]\n" : "X,Label,A,B\n[s],[],[V],[A]\n";
    char line[96];
    for (size_t i = 0; i < 150000; ++i) {
      const char* end = i % 7 ? "\n" : "\r\n";
      // The 3 MiB label is appended by itself, as it would not fit the 96-byte line buffer. The
      // first case names row 1,000,000 of 150,000 and so has no such cell. Elsewhere one row in
      // five has a label of its own.
      const std::string label = i == longCellRow ? std::string(3u << 20, 'L')
                                : i % 5          ? "idle"
                                                 : "run " + std::to_string(i);
      // The row number counts milliseconds from 10:00:00: row 61001 gives "10:01:01.001" and the
      // last row, 149999, gives "10:02:29.999". The times thus ascend without passing midnight.
      if (timeOfDay)
        std::snprintf(line, sizeof line, "%02zu:%02zu:%02zu.%03zu,", 10 + i / 3600000 % 10, i / 60000 % 60,
                      i / 1000 % 60, i % 1000);
      else
        std::snprintf(line, sizeof line, "%zu.5,", i);
      text += line;
      text += label;
      // Rows divisible by 11 leave A blank, so A has gaps spread over the whole text.
      if (i % 11)
        std::snprintf(line, sizeof line, ",%.3f,%zu%s", 0.25 * i, i, end);
      else
        std::snprintf(line, sizeof line, ",,%zu%s", i, end);
      text += line;
    }
    return text;
  };
  struct Case {
    const char* why;
    bool timeOfDay;
    size_t longCellRow;
  } cases[] = {
      {"a time-of-day axis, texts, blanks and CR LF line ends", true, 1000000},
      {"an ascending first column and a text cell longer than a block", false, 70000},
  };
  for (const Case& c : cases) {
    const std::string text = rows(c.timeOfDay, c.longCellRow);
    // Both files with one last-write time, which undated rows start at.
    const test::ScratchDir scratch;
    const std::string blocksPath = ascii_test::WriteFile(scratch.Path() + "/blocks.csv", text);
    const std::string wholePath = ascii_test::WriteFile(scratch.Path() + "/whole.csv", utf16(text));
    std::filesystem::last_write_time(wholePath, std::filesystem::last_write_time(blocksPath));
    ReadResult blocks, whole;
    // The files are opened here and not through ReadText, which would write its own copies, whose
    // last-write times could differ.
    CKVRAsciiFile blocksFile, wholeFile;
    ASSERT_EQ(blocksFile.OpenForRead(blocksPath.c_str()), 0);
    ASSERT_EQ(wholeFile.OpenForRead(wholePath.c_str()), 0);
    blocks.status = blocksFile.Read(blocks.m, nullptr);
    whole.status = wholeFile.Read(whole.m, nullptr);
    ASSERT_EQ(blocks.status, 0) << c.why;
    ASSERT_EQ(whole.status, 0) << c.why;
    const CKVRChannelList& a = blocks.m.Channels;
    const CKVRChannelList& b = whole.m.Channels;
    ASSERT_EQ(a.GetCount(), 3u) << c.why;
    ASSERT_EQ(a.GetCount(), b.GetCount()) << c.why;
    for (uint32_t i = 0; i < a.GetCount(); ++i) {
      EXPECT_EQ(Str(a[i].Name), Str(b[i].Name)) << c.why;
      EXPECT_EQ(Str(a[i].Unit), Str(b[i].Unit)) << c.why;
      EXPECT_EQ(a[i].XMode, b[i].XMode) << c.why;
      EXPECT_EQ(a[i].XOffset, b[i].XOffset) << c.why;
      EXPECT_EQ(a[i].Interval, b[i].Interval) << c.why;
      EXPECT_TRUE(a[i].StartTime.IsEqual(b[i].StartTime)) << c.why;
      // A is blank in 13,637 of the 150,000 rows, which leaves 136,363 samples, so the bound holds
      // whether blanks are stored as gaps or left out.
      ASSERT_GT(a[i].Length, 130000u) << c.why << " " << i;
      EXPECT_EQ(Values(a[i]), Values(b[i])) << c.why;
      EXPECT_EQ(Xs(a[i]), Xs(b[i])) << c.why;
      ASSERT_EQ(a[i].TextValues.size(), b[i].TextValues.size()) << c.why;
      for (size_t k = 0; k < a[i].TextValues.size(); ++k)
        ASSERT_EQ(Str(a[i].TextValues[k]), Str(b[i].TextValues[k])) << c.why << " " << k;
    }
    // The label changes twice in five rows, from "run" to "idle" and back: 60,000 changes in
    // 150,000 rows. A table of the distinct texts would hold about 30,000 entries and fail here.
    EXPECT_GT(a[0].TextValues.size(), 59000u) << c.why;
    EXPECT_EQ(blocks.m.Properties.GetCount(), whole.m.Properties.GetCount()) << c.why;
  }
}

TEST(KVRAsciiReader, ConvertingATextHoldsAboutItsSamplesNotItsText) {
  // 600,000 rows of four columns: 19.2 MB of samples in a 26 MB text. The
  // text is read in blocks, and the first column becomes the x axis without
  // copies of it.
  if (!CanCountPeakMemory()) return;
  std::string text = "t,a,b,c\n";
  char line[96];
  for (int i = 0; i < 600000; ++i) {
    std::snprintf(line, sizeof line, "%.3f,%.5f,%.5f,%d\r\n", i * 0.001, std::sin(i * 0.01) * 50, i * 0.25,
                  i);
    text += line;
  }
  const test::ScratchDir scratch;
  const std::string in = ascii_test::WriteFile(scratch.Path() + "/in.csv", text);
  std::string output;
  const long peak = PeakKiB("/s " + in + " /d " + scratch.Path() + "/out.oxd /df OXD", output);
  EXPECT_EQ(output, "");
  // The samples take 600,000 * 4 * 8 bytes, or 18,750 KiB; 1.3 times that plus 12 MiB gives a
  // limit of about 36,660 KiB. Holding the 26 MB text beside the samples would need over 44,000
  // KiB, so the bound tells the two apart.
  EXPECT_LT(peak, static_cast<long>(1.3 * 600000 * 4 * 8 / 1024) + 12 * 1024) << "KiB";
}

TEST(KVRAsciiReader, NanAndInfinityCellsAreGapsInANumericColumn) {
  // 120 rows; the cell of row 110 lies past the lines the header search reads.
  for (const char* cell : {"nan", "inf", "-inf", "1e999", "NaN"}) {
    std::string text = "t,value\n";
    // The special cell stands at k = 109, the 110th row. "1e999" is included because it looks like
    // a plain number but is beyond the range of a double.
    for (int k = 0; k < 120; ++k)
      text += std::to_string(k) + ".5," + (k == 109 ? std::string(cell) : std::to_string(2 * k)) + "\n";
    ReadResult r;
    ReadText(text, r);
    ASSERT_EQ(r.status, 0) << cell;
    ASSERT_EQ(r.m.Channels.GetCount(), 1u) << cell;
    const CKVRChannel& ch = r.m.Channels[0];
    EXPECT_FALSE(ch.IsText) << cell;
    ASSERT_EQ(ch.XMode, KVR_XMODE_EQUIDISTANT) << cell;
    EXPECT_DOUBLE_EQ(ch.XOffset, 0.5) << cell;
    EXPECT_DOUBLE_EQ(ch.Interval, 1.0) << cell;
    // The row of the special cell is kept: 120 samples with 119 valid ones. Dropping it would
    // break the equal steps of the axis, and taking the cell as text would make the channel
    // textual.
    ASSERT_EQ(ch.Length, 120u) << cell;
    EXPECT_EQ(ch.CountValid(), 119u) << cell;
    for (uint32_t k = 0; k < ch.Length; ++k) {
      EXPECT_EQ(ch.IsGapAt(k), k == 109) << cell << " row " << k;
      if (k != 109) {
        EXPECT_EQ(ch.GetValue(k), 2.0 * k) << cell << " row " << k;
      }
    }
  }
}
