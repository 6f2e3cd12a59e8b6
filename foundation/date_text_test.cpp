#include "foundation/date_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Normalized(const char* text, bool digitsOnly = false) {
  CKVRString s(text);
  NormalizeDateText(s, digitsOnly);
  return std::string(s.CStr(), static_cast<size_t>(s.GetLength()));
}

TEST(DateText, Normalization) {
  struct Case {
    const char* text;
    bool digitsOnly;
    const char* want;
  } cases[] = {
      {"  12-03-2010 ", false, "12.03.2010"},
      {"15.January.2010", false, "15.01.2010"},
      {"15. j\xe4nner 2010", false, "15. 01 2010"},  // lower-case German umlaut
      {"1. M\xe4rz 2010", false, "1. 03 2010"},
      {"3 sept 2010", false, "3 09T 2010"},                   // a leftover letter stays
      {"1. m\xc3\xa4rz 2010", false, "1. M\xc3\xa4RZ 2010"},  // UTF-8 is no month
      {"dec 5, 2010", false, "12 5, 2010"},
      {"10:20:30:40", false, "10:20:30.40"},                  // fraction after a colon
      {"01:02:2010", false, "01.02.2010"},                    // a date written with colons
      {"01:02:03", false, "01:02:03"},                        // no year: a time
      {"2010:2011:03", false, "2010:2011:03"},                // two years: left alone
      {"23:59:59 31.12.2010", false, "31.12.2010 23:59:59"},  // time before date
      {"(12:00)", true, "12:00"},
      {"Mo 12:00", true, "12:00"},
      {"Mo 12:00 Uhr", false, "MO 12:00 UHR"},
      {"...", false, "."},  // nothing qualifies: first byte
      {"x", true, "X"},
      {"", false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Normalized(c.text, c.digitsOnly), c.want) << c.text;
}

TEST(DateText, Classification) {
  struct Case {
    const char* text;
    bool date, time, dateTime, dateOrTime;
  } cases[] = {
      {"12.3.2010", true, false, false, true},
      {"12/03/2010", true, false, false, true},
      {"12-03-2010", true, false, false, true},
      {"2010.13.13", false, false, false, false},  // three numbers above 12
      {"32.32.2010", false, false, false, false},  // two above 31
      {"15.January.2010", true, false, false, true},
      {"15 January 2010", false, false, false, true},  // a blank is no date separator
      {"3.Sept.2010", false, false, false, false},     // leftover letter
      {"12:30:45", false, true, false, true},
      {"12:30:45,5", false, true, false, true},
      {"12:30:45.5", false, true, false, true},
      {"24:00:00", false, true, false, true},
      {"12:60:00", false, false, false, false},
      {"12:30", false, false, false, true},
      {"12:75", false, false, false, false},
      {"10:20:30:40", false, true, false, true},
      {"31.12.2010 23:59:59", false, false, true, true},
      {"23:59:59 31.12.2010", false, false, true, true},
      {"31.12.2010 23:59:60", false, false, false, false},  // a second number at 60
      {"31.12.2010 23:59", false, false, false, true},      // five numbers
      {"1.2.3 4:5:6 7", false, false, true, true},          // only six are collected
      {"1.2.3 4:5:6 x", false, false, true, false},         // the whole text is checked
      {"12.3", false, false, false, false},
      {"", false, false, false, false},
      {"hello", false, false, false, false},
  };
  for (const Case& c : cases) {
    const CKVRString text(c.text);
    EXPECT_EQ(IsDateText(text), c.date) << c.text;
    EXPECT_EQ(IsTimeText(text), c.time) << c.text;
    EXPECT_EQ(IsDateTimeText(text), c.dateTime) << c.text;
    EXPECT_EQ(IsDateOrTimeText(text), c.dateOrTime) << c.text;
    EXPECT_EQ(text, c.text) << "the tests work on a copy";
  }
}

TEST(DateText, TimeTextToSeconds) {
  struct Case {
    const char* text;
    double seconds;
  } cases[] = {
      {"01:02:03", 3723.0},
      {"01:02:03.75", 3723.0},  // the fraction is dropped
      {"100:00:00", 360000.0},
      {"12:30", 45000.0},  // missing seconds count as 0
      {"7", 25200.0},
      {"", 0.0},
      {"99999999999:00:00", 1215752191.0 * 3600.0},  // hours wrap as a 32-bit long
  };
  for (const Case& c : cases) EXPECT_EQ(TimeTextToSeconds(CKVRString(c.text)), c.seconds) << c.text;
}

TEST(DateText, LongTextsLeaveTheStackBuffer) {
  std::string text(1000, ' ');
  text += "12:30:45";
  text += std::string(1000, '-');
  CKVRString s(text.c_str());
  EXPECT_TRUE(IsTimeText(s));
  NormalizeDateText(s, false);
  EXPECT_EQ(s, "12:30:45");
}

}  // namespace
