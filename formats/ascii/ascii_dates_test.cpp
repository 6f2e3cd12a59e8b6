/*
 * Follows date and time texts from their digits to the finished time channel. The helper TimeOf
 * plays the reader's part: it normalizes each row, cuts it into part columns with the row index as
 * x, and builds the channel from them. The tests check the assignment of columns, the seconds
 * counted from the first row, the choice of century and the limits on parts and separators.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/date_text.h"
#include "formats/ascii/ascii_file.h"
#include "model/channel.h"
#include "model/channel_list.h"

namespace {

// Whole seconds only; the one fraction of a start time that matters is checked separately.
struct Stamp {
  int year, month, day, hour, minute, second;
};

Stamp PartsOf(const CKVRTimeStamp& t) {
  return {t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(), t.GetMinute(), t.GetSecond()};
}

bool operator==(const Stamp& a, const Stamp& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

// Lets a failed comparison print readable dates instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Stamp& s) {
  return os << s.year << "-" << s.month << "-" << s.day << " " << s.hour << ":" << s.minute << ":"
            << s.second;
}

// The time channel of rows of date and time texts, as the reader builds it.
CKVRChannel TimeOf(const std::vector<std::string>& rows, int dateOrder,
                   const CKVRTimeStamp& fileTime = CKVRTimeStamp(2020, 7, 1, 0, 0, 0)) {
  CKVRAsciiFile file;
  // Supplies year, month and day for texts that hold only a time.
  file.SetLastWriteTime(fileTime);
  CKVRChannelList parts;
  CKVRString sample;
  for (size_t k = 0; k < rows.size(); ++k) {
    CKVRString text(rows[k].c_str());
    NormalizeDateText(text, false);
    // The separators are taken from the first row after normalization; the added space ends its
    // last run of digits the way a following cell would.
    if (k == 0) sample = text + " ";
    // Each row starts again at part 0, so equal positions share a channel.
    int part = 0;
    CKVRAsciiFile::NumbersFromText(text, parts, static_cast<double>(k), part);
  }
  CKVRChannel time;
  EXPECT_EQ(file.BuildTimeChannel(parts, time, sample, 0, dateOrder), 0);
  return time;
}

}  // namespace

TEST(KVRAsciiDates, ColumnsAssignedFromRangesAndSeparators) {
  // "03.04.05" fits several readings by its ranges, so it is tried with each date order; order 0
  // leaves the decision to the separators and gives day, month, year.
  struct Case {
    const char* text;
    int dateOrder;
    Stamp start;
  } cases[] = {
      {"12.05.2019 10:30:00", 0, {2019, 5, 12, 10, 30, 0}},
      {"05/12/2019 10:30:00", 0, {2019, 5, 12, 10, 30, 0}},
      {"2019-05-12 10:30:00", 0, {2019, 5, 12, 10, 30, 0}},
      {"10:30:00 12.05.2019", 0, {2019, 5, 12, 10, 30, 0}},  // time before date
      {"12. Mai 2019", 0, {2019, 5, 12, 0, 0, 0}},
      {"10:30:15.5", 0, {2020, 7, 1, 10, 30, 15}},  // the date from the file
      {"03.04.05", 0, {2005, 4, 3, 0, 0, 0}},
      {"03.04.05", 1, {2005, 4, 3, 0, 0, 0}},
      {"03.04.05", 2, {2005, 3, 4, 0, 0, 0}},
      {"03.04.05", 3, {2003, 4, 5, 0, 0, 0}},
      {"03.04.05", 4, {2003, 5, 4, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const CKVRChannel time = TimeOf({c.text}, c.dateOrder);
    EXPECT_EQ(PartsOf(time.StartTime), c.start) << c.text << " order " << c.dateOrder;
  }
  // Stamp drops fractions, so the half second is read from the time stamp itself.
  EXPECT_DOUBLE_EQ(TimeOf({"10:30:15.5"}, 0).StartTime.GetFraction(), 0.5);
}

TEST(KVRAsciiDates, RowsBecomeSecondsSinceTheFirstRow) {
  const CKVRChannel t = TimeOf(
      {"31.12.2019 23:59:58", "31.12.2019 23:59:59", "31.12.2019 24:00:00", "01.01.2020 00:00:00.25"}, 0);
  ASSERT_EQ(t.Length, 4u);
  EXPECT_EQ(PartsOf(t.StartTime), (Stamp{2019, 12, 31, 23, 59, 58}));
  const double expected[] = {0.0, 1.0, 2.0, 2.25};  // 24:00:00 is midnight of the next day
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(t.GetValue(k), expected[k], 1e-9) << k;
    EXPECT_EQ(t.GetX(k), k);
  }
  // A row without its seconds is matched to its own row, not to the next one.
  const CKVRChannel r = TimeOf({"10:30:15", "10:31", "10:32:30"}, 0);
  ASSERT_EQ(r.Length, 3u);
  // 10:31 has no seconds and counts as 10:31:00, 45 seconds after 10:30:15.
  EXPECT_DOUBLE_EQ(r.GetValue(1), 45.0);
  EXPECT_DOUBLE_EQ(r.GetValue(2), 135.0);
}

TEST(KVRAsciiDates, TwoDigitYears) {
  struct Case {
    std::vector<double> years;
    // The expected years cover a wrap in either direction, columns without one, and a tie that the
    // largest year settles.
    std::vector<double> expected;
  } cases[] = {
      {{98, 99, 0, 1}, {1998, 1999, 2000, 2001}},
      {{5, 6}, {2005, 2006}},
      {{67, 68}, {1967, 1968}},
      {{1, 0, 99}, {1901, 1900, 1999}},  // as many rises as falls
      {{2, 1, 0, 99, 98}, {2002, 2001, 2000, 1999, 1998}},
      {{40}, {2040}},
  };
  for (const Case& c : cases) {
    CKVRChannel years;
    double largest = 0.0;
    for (double v : c.years) {
      years.AppendValue(v);
      // The function takes the largest year as an argument, as BuildTimeChannel passes it.
      largest = std::max(largest, v);
    }
    CKVRAsciiFile::FixTwoDigitYears(years, largest);
    for (uint32_t k = 0; k < c.expected.size(); ++k)
      EXPECT_EQ(years.GetValue(k), c.expected[k]) << "case starting " << c.years[0] << " at " << k;
  }
}

TEST(KVRAsciiDates, NumbersAndSeparatorsOfATextKeepTheirFirstTen) {
  CKVRChannelList parts;
  int part = 0;
  // The points before the colon split the date, while the comma after it stays in the number as a
  // decimal mark.
  CKVRAsciiFile::NumbersFromText(CKVRString("12.05.2019 10:30:15,5"), parts, 3.0, part);
  ASSERT_EQ(parts.GetCount(), 6u);
  const double values[] = {12, 5, 2019, 10, 30, 15.5};
  for (uint32_t k = 0; k < 6; ++k) {
    EXPECT_EQ(parts[k].GetValue(0), values[k]);
    EXPECT_EQ(parts[k].GetX(0), 3.0);
  }
  CKVRChannelList many;
  part = 0;
  CKVRAsciiFile::NumbersFromText(CKVRString("1 2 3 4 5 6 7 8 9 10 11 12"), many, 0.0, part);
  EXPECT_EQ(many.GetCount(), 10u);
  // The index stops at the limit, so a further call for the same row would add nothing.
  EXPECT_EQ(part, 10);

  std::vector<char> seps;
  CKVRAsciiFile::DateSeparators(CKVRString("12.05.2019 10:30"), seps);
  // The length is given explicitly because the fifth character is the 0 that marks the end of the
  // text.
  EXPECT_EQ(std::string(seps.begin(), seps.end()), std::string(".. :\0", 5));
  CKVRAsciiFile::DateSeparators(CKVRString("1.2.3.4.5.6.7.8.9.10.11.12.13"), seps);
  // Thirteen numbers would give thirteen entries, the last for the end of the text; the first
  // eleven are kept.
  EXPECT_EQ(seps.size(), 11u);
}
