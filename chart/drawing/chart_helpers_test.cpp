/*
 * Runs the chart helpers over tables of inputs and expected results, and a failing row prints its
 * inputs. The text functions need no setup. The language test changes an environment variable and
 * the picture test the display depth, both shared by the whole process, so each puts the old value
 * back. The picture test draws into a memory context and reads single pixels from it.
 */
#include "chart/drawing/chart_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "chart/drawing/draw_context.h"
#include "platform/gdi.h"
#include "platform/window.h"

namespace {

std::string S(const CKVRString& s) { return std::string(s.CStr(), size_t(s.GetLength())); }

// The kinds are given as numbers. Exponent 6 gives "MV" with kind 3 but "10^6 V" with kind 2, and
// exponents without a prefix, such as 12 and -15, fall back to the power.
TEST(KVRChartHelpers, UnitTexts) {
  struct Case {
    const char* unit;
    int exponent, kind;
    const char* expected;
  } cases[] = {
      {"V", -6, 3, "\xB5V"}, {"V", -12, 2, "pV"},       {"V", -9, 3, "nV"}, {"V", -3, 2, "mV"},
      {"V", 3, 3, "kV"},     {"V", 6, 3, "MV"},         {"V", 9, 3, "GV"},  {"V", 12, 3, "10^12 V"},
      {"V", 6, 2, "10^6 V"}, {"V", -15, 3, "10^-15 V"}, {"V", 0, 3, "V"},   {"V", 3, 1, "10^3 V"},
      {"V", 3, 0, "V"},      {"V", 3, 7, ""},           {"", 3, 1, "10^3"}, {"", 3, 0, ""},
      {"", 0, 3, ""},        {"", -6, 3, "10^-6"},
  };
  for (const Case& c : cases) {
    // The old content must be gone afterwards; the unknown kind 7 relies on the clearing to give
    // an empty text.
    CKVRString out("stale");
    FormatUnitWithPrefix(c.unit, c.exponent, c.kind, out);
    EXPECT_EQ(S(out), c.expected) << c.unit << " " << c.exponent << " " << c.kind;
  }
}

// Each row checks number and unit together, because scaling one without the other would change the
// value shown: 0.1 Pa at exponent 3 must read 0.0001 kPa. A negative number of decimals counts as
// 0, so 2.7 prints as "3".
TEST(KVRChartHelpers, ValueLabels) {
  struct Case {
    double x;
    int decimals;
    bool extra;
    const char* unit;
    int exponent, kind;
    const char *number, *unitText;
  } cases[] = {
      {1500, 2, false, "V", 3, 3, "1.50", "kV"},
      {0.1, 4, false, "Pa", 3, 3, "0.0001", "kPa"},
      {0.0025, 1, false, "V", -3, 2, "2.5", "mV"},
      // "%" and units such as mm, kg and MW are never prefixed; m/s is.
      {50, 1, false, "%", 3, 3, "50.0", "%"},
      {1500, 1, false, "mm", 3, 3, "1500.0", "mm"},
      {2000, 0, false, "kg", 3, 2, "2000", "kg"},
      {5e6, 0, false, "MW", 6, 3, "5000000", "MW"},
      {1500, 1, false, "m/s", 3, 3, "1.5", "km/s"},
      {1500, 1, false, "m", 3, 3, "1.5", "km"},
      // An exponent that is not shown adds its digits when asked to.
      {0.0012, 1, true, "V", -3, 0, "0.0012", "V"},
      {0.0012, 1, false, "V", -3, 0, "0.0", "V"},
      {1234.5, 1, false, "Pa", 3, 1, "1.2", "10^3 Pa"},
      {2.7, -3, false, "", 0, 3, "3", ""},
      {-1.25, 2, false, "", 0, 3, "-1.25", ""},
  };
  for (const Case& c : cases) {
    CKVRString number, unit;
    FormatValueLabel(c.x, c.decimals, c.extra, c.unit, c.exponent, c.kind, number, unit);
    EXPECT_EQ(S(number), c.number) << c.x << " " << c.unit;
    EXPECT_EQ(S(unit), c.unitText) << c.x << " " << c.unit;
  }
}

// The days appear when either end of the range reaches 86400 seconds in size, so -90000 in a range
// from -100000 to 0 shows "-1d". A maximum length of 100 means no cut.
TEST(KVRChartHelpers, TimeSpanLabels) {
  struct Case {
    double seconds;
    int decimals, maxLength;
    double start, end;
    int language;
    const char* expected;
  } cases[] = {
      {-90, 0, 100, 0, 100, 0, "-00:01:30"},
      {90000, 0, 100, 0, 100000, 0, " 1T 01:00:00"},
      {90000, 0, 100, 0, 100000, 1, " 1d 01:00:00"},
      {-90000, 0, 100, -100000, 0, 1, "-1d 01:00:00"},
      {1.25, 2, 100, 0, 10, 0, " 00:00:01.25"},
      {59.5, 0, 100, 0, 10, 0, " 00:00:59"},
      // Cut to the hours: 08 becomes 8h, 10 gets its h.
      {8 * 3600, 0, 3, 0, 36000, 0, " 8h"},
      {10 * 3600, 0, 3, 0, 36000, 0, " 10h"},
      // A cut that ends on ':' loses it, and then leaves only the hours.
      {3600 + 120, 0, 4, 0, 10000, 0, " 1h"},
      {3600 + 120, 0, 6, 0, 10000, 0, " 01:02"},
      {90000, 0, 6, 0, 100000, 0, " 1T 1h"},
      {90000 + 36000, 0, 6, 0, 200000, 1, " 1d 11h"},
  };
  for (const Case& c : cases) {
    CKVRString out;
    FormatTimeSpanLabel(c.seconds, c.decimals, c.maxLength, c.start, c.end, c.language, out);
    EXPECT_EQ(S(out), c.expected) << c.seconds << " " << c.maxLength;
  }
}

// The span selects the date part: 3600 gives none, 86400 day and month, 2e7 the year as well.
// Language 0 puts the day first. A limit of 9 leaves "25.11. 10", and the 'h' makes the result one
// character longer.
TEST(KVRChartHelpers, TimeAxisLabels) {
  const CKVRTimeStamp t(2026, 3, 5, 8, 0, 0.0);
  const CKVRTimeStamp ten(2026, 11, 25, 10, 0, 0.25);
  struct Case {
    const CKVRTimeStamp* t;
    int decimals, maxLength;
    double span;
    int language;
    const char* expected;
    int code;
  } cases[] = {
      {&t, 0, 100, 3600, 0, "08:00:00", 0},
      {&t, 0, 100, 3600, 1, "08:00:00", 0},
      {&t, 0, 100, 86400, 0, " 5. 3. 08:00:00", 5},
      {&t, 0, 100, 86400, 1, " 3/ 5, 08:00:00", 5},
      {&t, 0, 100, 2e7, 0, " 5. 3.2026, 08:00:00", 10},
      {&t, 0, 100, 2e7, 1, " 3/ 5/2026, 08:00:00", 10},
      {&ten, 3, 100, 60, 0, "10:00:00.250", 0},
      // Cut to the hour: 08 becomes 8h, 10 gets its h, with or without
      // decimals.
      {&t, 0, 2, 3600, 0, "8h", 0},
      {&ten, 3, 2, 60, 0, "10h", 0},
      {&ten, 0, 5, 60, 0, "10:00", 0},
      {&ten, 0, 9, 86400, 0, "25.11. 10h", 5},
  };
  for (const Case& c : cases) {
    CKVRString out;
    EXPECT_EQ(FormatTimeAxisLabel(*c.t, c.decimals, c.maxLength, c.span, c.language, out), c.code);
    EXPECT_EQ(S(out), c.expected) << c.maxLength << " " << c.span;
  }
}

// With the sign skipped, " 2d 00:00:00" is measured as "2d 00:00:00": the last significant
// character is the 'd' at index 1, which gives 2, and the sign makes it 3. "-08:30:00" gives 6, as
// its 3 stands behind a ':' and keeps the zero.
TEST(KVRChartHelpers, LabelLengthsAndBlanks) {
  struct Length {
    const char* text;
    bool skipSign;
    int expected;
  } lengths[] = {
      {"1.500", false, 3},
      {"12:30", false, 5},
      {"12:00", false, 2},
      {"7", false, 1},
      {"", false, 0},
      {"1.250", false, 4},
      {"0.000", false, 2},
      {" 1T 01:00:00", false, 6},
      {" 2d 00:00:00", true, 3},
      {" 10:00:00", false, 2},
      {" 10:00:00", true, 3},
      {"-08:30:00", true, 6},
  };
  for (const Length& l : lengths) EXPECT_EQ(SignificantLength(l.text, l.skipSign), l.expected) << l.text;

  struct Decimals {
    const char* text;
    bool keep;
    int expected;
  } decimals[] = {
      {"1.500", false, 1}, {"1.500", true, 3}, {"12", false, 0}, {"0.000", false, 0}, {"-0.0250", false, 3},
  };
  for (const Decimals& d : decimals) EXPECT_EQ(CountDecimals(d.text, d.keep), d.expected) << d.text;

  struct Trim {
    const char *text, *expected;
  } trims[] = {
      {" 5. 3. 08:00:00", "5.3. 08:00:00"},
      {" 3/ 5, 08", "3/5, 08"},
      {"12:00", "12:00"},
      {" ", ""},
      {"", ""},
      {"ab c d", "abcd"},
  };
  for (const Trim& t : trims) {
    CKVRString s(t.text);
    TrimLabelBlanks(s);
    EXPECT_EQ(S(s), t.expected) << t.text;
  }
}

TEST(KVRChartHelpers, CurveColours) {
  // A COLORREF holds red in its low byte, so position 0, blue, is 0xFF0000. 65535 and 65536 show
  // the position taken as a signed 16-bit value, -1 and 0.
  struct Case {
    int n;
    COLORREF expected;
  } cases[] = {
      {0, 0xFF0000},  {1, 0x0000FF},     {15, 0x80FF80},    {16, 0xC04040},
      {-1, 0x102030}, {65535, 0x102030}, {65536, 0xFF0000},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultCurveColor(c.n), c.expected) << c.n;
  // Past the fixed table the channels repeat with periods 8, 4 and 3, whose least common multiple
  // is 24.
  for (int n = 16; n < 40; ++n) EXPECT_EQ(DefaultCurveColor(n), DefaultCurveColor(n + 24)) << n;
  EXPECT_EQ(InvertColor(0x123456), 0xEDCBA9u);
  EXPECT_EQ(InvertColor(0xFF000000), 0xFFFFFFu);
}

TEST(KVRChartHelpers, LabelAnchors) {
  struct Case {
    int anchor;
    UINT flags;
    int dx, dy;
  } cases[] = {
      {0, 0, 5, 0},  {1, 2, -5, 0},  {2, 0, 0, 5},   {3, 8, 0, -5},  {4, 1, 0, 0},     {5, 0, 5, 5},
      {6, 4, 5, 0},  {7, 8, 5, -5},  {8, 2, -5, 5},  {9, 6, -5, 0},  {10, 10, -5, -5}, {11, 1, 0, 5},
      {12, 5, 0, 0}, {13, 9, 0, -5}, {14, 6, -5, 0}, {-1, 6, -5, 0},
  };
  for (const Case& c : cases) {
    // Start values that no row expects, so an output left unwritten would show.
    UINT flags = 99;
    int dx = 99, dy = 99;
    LabelAnchor(c.anchor, 5, flags, dx, dy);
    EXPECT_EQ(flags, c.flags) << c.anchor;
    EXPECT_EQ(dx, c.dx) << c.anchor;
    EXPECT_EQ(dy, c.dy) << c.anchor;
  }
}

TEST(KVRChartHelpers, RotatedTextExtents) {
  // The box is 10 wide and 20 high. At 45 degrees both sides become 30 * 0.7071 = 21.2, cut to 21.
  // Negative angles are brought into 0..360 too, so -90 matches 270.
  struct Case {
    double angle;
    int w, h, ox, oy;
  } cases[] = {
      {0, 10, 20, -5, 10},
      {90, 20, 10, -10, -5},
      {180, 10, 20, 5, -10},
      {270, 20, 10, 10, 5},
      {-90, 20, 10, 10, 5},
      {45, 21, 21, -10, 3},
      // Beyond a turn the angle is reduced first, so 360 and 450 give the
      // boxes of 0 and 90 exactly.
      {360, 10, 20, -5, 10},
      {450, 20, 10, -10, -5},
      {-270, 20, 10, -10, -5},
  };
  for (const Case& c : cases) {
    int w = 10, h = 20, ox = 0, oy = 0;
    RotatedTextExtent(w, h, ox, oy, c.angle);
    EXPECT_EQ(w, c.w) << c.angle;
    EXPECT_EQ(h, c.h) << c.angle;
    EXPECT_EQ(ox, c.ox) << c.angle;
    EXPECT_EQ(oy, c.oy) << c.angle;
  }
}

TEST(KVRChartHelpers, LanguageAndResourceTexts) {
  const std::string longText(1200, 'x');
  // The ids of one text lie 1000 apart for the languages 0, 1 and 2. 64102 is not registered and
  // must give an empty text; language 7 is unknown and reads the id without an offset.
  const KVRStringResource strings[] = {
      {64100, "Achse"}, {65100, "Axis"}, {66100, "Axe"}, {64101, longText.c_str()}};
  KVRRegisterStrings(strings, 4);
  struct Case {
    int id, language;
    const char* expected;
  } cases[] = {
      {64100, 0, "Achse"}, {64100, 1, "Axis"}, {64100, 2, "Axe"}, {64102, 0, ""}, {64100, 7, "Achse"}};
  for (const Case& c : cases)
    EXPECT_EQ(S(LoadResText(c.id, c.language)), c.expected) << c.id << " " << c.language;
  EXPECT_EQ(S(LoadChartText(64100, 1, GetModuleHandle(nullptr))), "Axis");
  EXPECT_EQ(LoadResText(64101, 0).GetLength(), 1000);

  const char* saved = std::getenv("LC_ALL");
  // Copied before setenv runs, because the pointer from getenv need not stay valid once the
  // environment changes.
  const std::string keep = saved != nullptr ? saved : "";
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  EXPECT_EQ(GetLanguageIndex(), 0);
  setenv("LC_ALL", "en_GB.UTF-8", 1);
  EXPECT_EQ(GetLanguageIndex(), 1);
  if (saved != nullptr)
    setenv("LC_ALL", keep.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

// Sets the display depth for one test.
struct DisplayDepth {
  int previous;
  explicit DisplayDepth(int bits) : previous(SetDisplayBitsPerPixel(bits)) {}
  ~DisplayDepth() { SetDisplayBitsPerPixel(previous); }
};

TEST(KVRChartHelpers, DrawPictureCopiesThePartAtEveryDepth) {
  // A 3 x 2 picture in colour order (R in the low byte).
  CKVRPixelBuffer pic;
  uint32_t* p = pic.Allocate(3, 2);
  const COLORREF colours[6] = {0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0x808080, 0xFFFFFF};
  for (int i = 0; i < 6; ++i) p[i] = colours[i];
  for (int bits : {32, 24, 16}) {
    // Set before the bitmap is created, because a compatible bitmap takes its depth from the
    // display; the end of each pass restores it.
    DisplayDepth depth(bits);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(dc, 8, 8);
    HGDIOBJ old = SelectObject(dc, bmp);
    PatBlt(dc, 0, 0, 8, 8, BLACKNESS);
    CKVRDrawContext ctx(dc);
    // The 2 x 2 part starts at column 1 of row 0, so it holds entries 1 and 2 of the first row and
    // 4 and 5 of the second. It lands at (4, 5), and the pixels beside it stay black.
    DrawPicture(pic, ctx, 4, 5, 2, 2, 1, 0);
    if (bits == 16) {
      // A 16-bit display draws nothing.
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(GetPixel(dc, x, y), 0u);
    } else {
      EXPECT_EQ(GetPixel(dc, 4, 5), colours[1]) << bits;
      EXPECT_EQ(GetPixel(dc, 5, 5), colours[2]) << bits;
      EXPECT_EQ(GetPixel(dc, 4, 6), colours[4]) << bits;
      EXPECT_EQ(GetPixel(dc, 5, 6), colours[5]) << bits;
      EXPECT_EQ(GetPixel(dc, 3, 5), 0u) << bits;
      EXPECT_EQ(GetPixel(dc, 6, 5), 0u) << bits;
    }
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
}

}  // namespace
