/*
 * Tests the structure detection, the line and cell scanners and the cell conversions of the ASCII
 * measurement file. Detection cases go through Detect, which writes a text to a scratch file,
 * opens it with a new CKVRAsciiFile, runs DetectStructure and copies the results into a Detected
 * for comparison with the expected row. The scanner test keeps one file open after detection; each
 * call there goes on where the one before stopped, so their order matters. The cell tests call
 * static functions and need no file.
 */
#include "formats/ascii/ascii_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "formats/ascii/ascii_test_util.h"
#include "foundation/status.h"

namespace {

// Numbered data lines "k,k.5,7" (k from 0), each ending with lineEnd.
std::string DataLines(int n, const char* lineEnd = "\n", char sep = ',') {
  std::string s;
  for (int k = 0; k < n; ++k) s += std::to_string(k) + sep + std::to_string(k) + ".5" + sep + "7" + lineEnd;
  return s;
}

// One detection outcome, used both as the result and as the expected row of a case. The rows fill
// it by position, so reordering the fields would shift every expected value. Layout must start at
// 0, since that is what asks DetectStructure to find the layout itself.
struct Detected {
  int status = 0;
  int layout = 0;
  std::string lineEnd;
  int header = 0;
  char separator = 0;
  int scanned = 0;
};

// The file object ends with the call, before the next case writes in.txt again, so no detection
// state passes from one case to another. The line end is copied into a std::string and outlives
// the reader.
Detected Detect(const std::string& dir, const std::string& text, const CKVRAsciiConfig* config = nullptr) {
  CKVRAsciiFile file;
  // EXPECT and not ASSERT: the fatal form returns without a value and does not compile in a
  // function that returns one.
  EXPECT_EQ(file.OpenForRead(ascii_test::WriteFile(dir + "/in.txt", text).c_str()), 0);
  Detected d;
  d.status = file.DetectStructure(d.layout, config);
  d.lineEnd = file.GetLineEnd().CStr();
  d.header = file.GetHeaderLength();
  d.separator = file.GetSeparator();
  d.scanned = file.GetLinesToScan();
  return d;
}

}  // namespace

TEST(KVRAsciiDetect, LineEndHeaderSeparatorAndLayoutFromTheText) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  std::string ident = "IDENT logger\n";
  // One IDENT line and seven key lines make the expected header length of 8.
  for (int k = 0; k < 7; ++k) ident += "key" + std::to_string(k) + "\tvalue\n";
  ident += DataLines(5, "\n", '\t');
  std::string marvo;
  for (int k = 0; k < 3; ++k) marvo += "Bund " + std::to_string(k) + "\n";
  marvo += DataLines(5);
  struct Case {
    const char* why;
    std::string text;
    Detected expected;  // status, layout, line end, header, separator, scanned
  } cases[] = {
      {"CR LF throughout", "Time,Temp,Rpm\r\n" + DataLines(6, "\r\n"), {0, 0, "\r\n", 1, ',', 100}},
      {"a single CR LF among LF lines", "Time,Temp,Rpm\r\n" + DataLines(6), {0, 0, "\n", 1, ',', 100}},
      {"numbers only", DataLines(8), {0, 0, "\n", 0, ',', 100}},
      {"names and units",
       "Time,Temperature,Pressure\n[s],[degC],[bar]\n" + DataLines(8),
       {0, 0, "\n", 2, ',', 100}},
      {"header length directive",
       "@Headerlen: 3\nfree\ntext\nhere\n" + DataLines(8),
       {0, 0, "\n", 4, ',', 53}},
      {"a negative directive counts as 0", "@Headerlen:-7\n" + DataLines(8), {0, 0, "\n", 1, ',', 50}},
      {"semicolons with decimal commas", "1;2,5;3,25\n2;2,75;3,5\n3;3,5;4,75\n", {0, 0, "\n", 0, ';', 100}},
      {"TAB separated", DataLines(6, "\n", '\t'), {0, 0, "\n", 0, '\t', 100}},
      {"one column of numbers", "1.5\n2.5\n3.5\n4.5\n", {0, 0, "\n", 0, ' ', 100}},
      {"IDENT on the first line", ident, {0, 6, "\n", 8, '\t', 100}},
      {"DASYLAB on the first line", "DASYLab export\n" + DataLines(5), {0, 8, "\n", 1, ',', 100}},
      {"elapsed-time column", "Laufzeit[hh:mm:ss],A\n" + DataLines(5), {0, 10, "\n", 1, ',', 100}},
      {"source block", "\\source x\n" + DataLines(5), {0, 11, "\n", 1, ',', 100}},
      {"bands", marvo, {0, 9, "\n", 3, ',', 100}},
      {"no line feed", "1,2,3", {KVR_ERR_NO_DATA, 0, "\n", -1, ',', 100}},
      {"a header too long to scan",
       "@Headerlen: 32718\n" + DataLines(3),
       {KVR_ERR_NO_DATA, 0, "\n", -1, ',', 100}},
  };
  for (const Case& c : cases) {
    const Detected d = Detect(dir, c.text);
    EXPECT_EQ(d.status, c.expected.status) << c.why;
    // Where no structure is expected, only the status counts; the other values in such a row are
    // not compared.
    if (d.status == KVR_ERR_NO_DATA && c.expected.header < 0) continue;
    EXPECT_EQ(d.layout, c.expected.layout) << c.why;
    EXPECT_EQ(d.lineEnd, c.expected.lineEnd) << c.why;
    EXPECT_EQ(d.header, c.expected.header) << c.why;
    if (d.status == 0) {
      EXPECT_EQ(d.separator, c.expected.separator) << c.why;
    }
    // Without a given header length the count stays at 100. With one it is 50 plus that length: 53
    // for "@Headerlen: 3", and 50 for -7, which counts as 0.
    EXPECT_EQ(d.scanned, c.expected.scanned) << c.why;
  }
}

TEST(KVRAsciiDetect, ConfigurationOverridesHeaderAndSeparator) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  CKVRAsciiConfig config;
  config.LoadHeaderLines = 2;
  config.LoadSeparator = 1;
  const Detected d = Detect(dir, DataLines(8), &config);
  // The same numbers alone give header 0 and a comma. The configuration wins over the text: two
  // data lines become header, and ';' is reported although the text holds none.
  EXPECT_EQ(d.header, 2);
  EXPECT_EQ(d.scanned, 52);
  EXPECT_EQ(d.separator, ';');
  // The directive wins over the configuration.
  const Detected e = Detect(dir, "@Headerlen: 1\nx\n" + DataLines(8), &config);
  // The directive line itself plus the one line it declares.
  EXPECT_EQ(e.header, 2);
  // This value shows which source won: a header of 2 is also what the configuration asks for, but
  // its length would give 52 here.
  EXPECT_EQ(e.scanned, 51);
}

TEST(KVRAsciiDetect, ScannersEndLinesAtLfAndDropTheCrBeforeIt) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  CKVRAsciiFile file;
  ASSERT_EQ(file.OpenForRead(ascii_test::WriteFile(dir + "/a.txt", "1,2\r\n3,4\n5,6\n7  8\r").c_str()), 0);
  int layout = 0;
  ASSERT_EQ(file.DetectStructure(layout, nullptr), 0);
  // One of the three line feeds follows a CR, so LF alone is found; the scanners must still drop
  // that CR.
  ASSERT_STREQ(file.GetLineEnd().CStr(), "\n");
  CKVRString cell;
  bool eol = false;
  EXPECT_EQ(file.ReadField(cell, eol), 0);
  EXPECT_STREQ(cell.CStr(), "1");
  EXPECT_FALSE(eol);
  EXPECT_EQ(file.ReadField(cell, eol), 0);
  EXPECT_STREQ(cell.CStr(), "2");
  EXPECT_TRUE(eol);
  CKVRString line;
  // ReadLine shares its position with ReadField and starts after the line whose two cells were
  // just read.
  EXPECT_EQ(file.ReadLine(line), 0);
  EXPECT_STREQ(line.CStr(), "3,4");
  EXPECT_EQ(file.ReadLine(line), 0);
  // The last line comes with the end of the text.
  EXPECT_EQ(file.ReadLine(line), KVR_ERR_END_OF_DATA);
  // No LF follows this line, yet its closing CR is dropped; the two blanks inside it stay.
  EXPECT_STREQ(line.CStr(), "7  8");
  EXPECT_EQ(file.ReadLine(line), KVR_ERR_END_OF_DATA);
  EXPECT_STREQ(line.CStr(), "");
}

TEST(KVRAsciiCells, NumbersBlanksNamesAndUnits) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // The value is checked for refused texts too, because out then holds the converted prefix: 12
  // for "12 ab", 0 for "in".
  struct NumberCase {
    const char* text;
    bool number;
    double value;
  } numbers[] = {
      {"1,5", true, 1.5},
      {"1.234,5", true, 1234.5},  // a point four places before the comma
      {"1.234.567,89", true, 1234567.89},
      {"1.234.567", true, 1234.567},  // the last point always stays
      {"\"1,234\"", true, 1.234},
      {"-2.5e3", true, -2500.0},
      {"+5", true, 5.0},
      {"TRUE", true, 1.0},
      {"false", true, 0.0},
      {"\"\"", true, 0.0},  // a cell that becomes empty reads as 0
      {" 12 ", true, 12.0},
      {"1e-999", true, 0.0},
      {"12 ab", false, 12.0},
      {"", false, 0.0},
      {"NAN", true, kNaN},  // as numpy writes them; the reader makes them gaps
      {"nan", true, kNaN},
      {"-nan", true, -kNaN},
      {"inf", true, kInf},
      {"-Infinity", true, -kInf},
      {"+inf", true, kInf},
      {"1e999", true, kInf},  // too large for a double
      {"-1,5e999", true, -kInf},
      {"nanx", false, kNaN},
      {"in", false, 0.0},
      {"0x10", false, 0.0},  // no hexadecimal forms
      {"+-1", false, 0.0},
      {"1.5\r", false, 1.5},
      {"12.05.2019", false, 12.05},
  };
  for (const NumberCase& c : numbers) {
    // Starts at a value no case expects, so a call that leaves out untouched fails even where 0 is
    // expected.
    double v = -1.0;
    EXPECT_EQ(CKVRAsciiFile::ParseNumber(CKVRString(c.text), v), c.number) << c.text;
    // NaN is unequal to itself and needs its own check, which ignores the sign of "-nan".
    if (std::isnan(c.value))
      EXPECT_TRUE(std::isnan(v)) << c.text;
    else
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
  }
  // Plain decimals convert to the nearest double, as the C runtime's would.
  uint64_t seed = 42;
  // The fixed seed gives the same texts on every run; the unsigned products wrap around by
  // definition.
  for (int k = 0; k < 20000; ++k) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    const int digits = 1 + static_cast<int>((seed >> 33) % 19);
    // Ranges from 0 to digits, and both ends give a text without a point. With 3 digits, 1 gives
    // "d.dd".
    const int point = static_cast<int>((seed >> 40) % (digits + 1));
    std::string text = (seed >> 20) & 1 ? "-" : "";
    uint64_t r = seed;
    for (int d = 0; d < digits; ++d) {
      if (d == point && point > 0) text += '.';
      text += static_cast<char>('0' + (r >> 59) % 10);
      r = r * 6364136223846793005ull + 1;
    }
    // About a quarter get an exponent from -20 to 19. With up to 18 decimals the power of ten
    // reaches down to -38, past the 22 that ScanPlainNumber converts in one step.
    if ((seed >> 50) % 4 == 0)
      text.append("e").append(std::to_string(static_cast<int>((seed >> 52) % 40) - 20));
    double v = 0.0;
    ASSERT_TRUE(CKVRAsciiFile::ParseNumber(CKVRString(text.c_str()), v)) << text;
    // Compares exactly, since EXPECT_DOUBLE_EQ would let a result a few units in the last place
    // off pass.
    ASSERT_EQ(v, std::strtod(text.c_str(), nullptr)) << text;
  }
  for (const char* blank : {"", "   ", "\r", "\n"})
    EXPECT_TRUE(CKVRAsciiFile::IsBlankCell(CKVRString(blank)));
  // A single CR is blank, but two are not.
  for (const char* full : {" x", "\r\r", "0"}) EXPECT_FALSE(CKVRAsciiFile::IsBlankCell(CKVRString(full)));

  struct UnitCase {
    const char* text;
    const char* name;
    const char* unit;
  } units[] = {
      {"Temp [degC]", "Temp ", "degC"}, {"Speed", "Speed", ""}, {"P[bar", "P", "bar"}, {"[s]", "", "s"}};
  for (const UnitCase& c : units) {
    CKVRString name, unit;
    // The blank before the bracket stays in the name, and a unit without its closing bracket is
    // still taken: "P[bar" gives "P" and "bar".
    CKVRAsciiFile::SplitNameUnit(c.text, name, unit);
    EXPECT_STREQ(name.CStr(), c.name) << c.text;
    EXPECT_STREQ(unit.CStr(), c.unit) << c.text;
  }
  CKVRString bracketed("[[m/s]]");
  // Works in place and removes nested pairs, not just the outer one.
  CKVRAsciiFile::StripBrackets(bracketed);
  EXPECT_STREQ(bracketed.CStr(), "m/s");
}
