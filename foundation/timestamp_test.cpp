/*
 * Checks the calendar functions, the stamp and span classes, the clocks and the platform time
 * helpers against hand-picked values and against exhaustive or pseudo-random sweeps. Calendar
 * cases go from parts to a day number and back, and stamp cases set a day number and a fraction,
 * run one operation and read both halves again. Tests that depend on a time zone change TZ for the
 * whole process through a guard object, so they must not overlap with other zone-dependent work.
 * Tests that compare locale text first make sure the time locale prints dates as C does and skip
 * themselves otherwise.
 */
#include "foundation/timestamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "foundation/semaphore.h"
#include "platform/localtime.h"
#include "platform/work_count.h"

namespace {

// About 1.16e-5 day, more than ten times the 1e-6 day tolerance of the stamp comparisons, so
// stamps a whole second apart still compare as different.
constexpr double kSecond = 1.0 / 86400.0;

// Sets TZ for the life of the object and restores the previous value.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may no longer be valid after the environment changes.
    const char* old = std::getenv("TZ");
    hadOld = old != nullptr;
    if (old) previous = old;
    setenv("TZ", zone, 1);
    // The C library keeps its zone data until tzset reads TZ again.
    tzset();
  }
  // An unset TZ is put back by unsetting it, not by storing an empty string, since the C library
  // treats the two differently. Guards must end in the reverse order of their creation, which
  // scoping gives.
  ~ZoneGuard() {
    if (hadOld)
      setenv("TZ", previous.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool hadOld = false;
  std::string previous;
};

struct Parts {
  short year, month, day, hour, minute, second;
};

Parts Decode(double days) {
  Parts p{};
  DecodeDateTime(days, &p.year, &p.month, &p.day, &p.hour, &p.minute, &p.second);
  return p;
}

// The formatting tests expect the C time locale ("%x" = mm/dd/yy).
bool TimeLocaleIsC() { return CKVRTimeStamp(2010, 3, 5, 12, 0, 0).FormatDate() == "03/05/10"; }

// The expected numbers can be counted by hand: 1900-01-01 is 2, February 1 is 33, and with 28 days
// in February March 1 is 61. For -1.25 the day is -1 and the time is 0.25 of a day, 06:00, not a
// quarter of a day before midnight.
TEST(TimeStampCalendar, EncodeAndDecodeKnownDays) {
  struct Case {
    Parts parts;
    double days;
    short dayOfWeek;
  } cases[] = {
      {{1899, 12, 30, 0, 0, 0}, 0.0, 6},
      {{1900, 1, 1, 0, 0, 0}, 2.0, 1},
      {{2000, 2, 29, 12, 0, 0}, 36585.5, 2},
      {{1899, 12, 29, 6, 0, 0}, -1.25, 5},  // the time of day carries the sign
      {{1900, 3, 1, 0, 0, 0}, 61.0, 4},     // 1900 is no leap year
      {{2026, 12, 21, 18, 0, 0}, 46377.75, 1},
      {{1, 1, 1, 0, 0, 0}, -693593.0, 1},
      {{9999, 12, 31, 23, 59, 59}, 2958465.0 + 86399.0 * kSecond, 5},
  };
  for (const Case& c : cases) {
    const Parts& p = c.parts;
    SCOPED_TRACE(testing::Message() << p.year << "-" << p.month << "-" << p.day);
    const double days = EncodeDate(p.year, p.month, p.day, p.hour, p.minute, p.second);
    // 1e-9 day is roughly 0.09 ms, so a result that is off by even one second fails.
    EXPECT_NEAR(days, c.days, 1e-9);
    const Parts back = Decode(days);
    EXPECT_EQ(back.year, p.year);
    EXPECT_EQ(back.month, p.month);
    EXPECT_EQ(back.day, p.day);
    EXPECT_EQ(back.hour, p.hour);
    EXPECT_EQ(back.minute, p.minute);
    EXPECT_EQ(back.second, p.second);
    short dow = -1;
    // Null outputs are allowed for the parts that are not wanted; the month still comes back as
    // the return value.
    EXPECT_EQ(DecodeDate(days, nullptr, nullptr, nullptr, &dow), p.month);
    EXPECT_EQ(dow, c.dayOfWeek);
  }
}

// Whole day numbers of this size are exact in a double, so adding 1.0 some 3.65 million times
// gathers no error and the results can be compared with ==.
TEST(TimeStampCalendar, EveryDayFromYearOneTo9999RoundTrips) {
  const double first = EncodeDate(1, 1, 1, 0, 0, 0);
  const double last = EncodeDate(9999, 12, 31, 0, 0, 0);
  short py = 0, pm = 12, pd = 31, pw = 0;  // the Sunday before 0001-01-01
  for (double n = first; n <= last; n += 1.0) {
    short y, m, d, w;
    DecodeDate(n, &y, &m, &d, &w);
    ASSERT_EQ(EncodeDate(y, m, d, 0, 0, 0), n);
    // Each day follows the one before it in the calendar and the week.
    const bool nextDay = y == py && m == pm && d == pd + 1;
    const bool nextMonth = y == py && m == pm + 1 && d == 1;
    const bool nextYear = y == py + 1 && m == 1 && d == 1 && pm == 12 && pd == 31;
    ASSERT_TRUE(nextDay || nextMonth || nextYear) << y << "-" << m << "-" << d;
    // The chain starts from Sunday (0), so 0001-01-01 has to come out as Monday (1), which agrees
    // with the table of known days.
    ASSERT_EQ(w, (pw + 1) % 7);
    py = y, pm = m, pd = d, pw = w;
  }
}

TEST(TimeStampCalendar, LeapYearsAndUnvalidatedParts) {
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(2100));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(2023));
  // Out-of-range parts shift the date arithmetically.
  EXPECT_EQ(EncodeDate(2024, 3, 0, 0, 0, 0), EncodeDate(2024, 2, 29, 0, 0, 0));
  // January has 31 days, so day 40 runs 9 days into February.
  EXPECT_EQ(EncodeDate(2023, 1, 40, 0, 0, 0), EncodeDate(2023, 2, 9, 0, 0, 0));
  // The month does not carry into the year: month 13 of 2023 gives the day number of January 2023,
  // not of January 2024.
  EXPECT_EQ(EncodeDate(2023, 13, 5, 0, 0, 0), EncodeDate(2023, 1, 5, 0, 0, 0));
  EXPECT_NEAR(EncodeDate(2023, 1, 1, 0, 0, 90), EncodeDate(2023, 1, 1, 0, 1, 30), 1e-12);
  // Day numbers far outside the calendar decode without fault.
  for (double days : {1e300, -1e300, double(NAN), double(INFINITY)}) Decode(days);
}

// A date is found with a step or two from an estimate of its year, also for
// day numbers far outside the calendar that a damaged file can hold.
TEST(TimeStampCalendar, DecodingStepsThroughAFewYearsWhateverTheDay) {
  for (double days : {0.0, 45000.0, -693593.0, 2958465.0, 1e9, -1e9, 9.999e9, -9.999e9, 1e10, -1e10, 1e300}) {
    // The counter is read before and after, so the difference covers just this one DecodeDate
    // call.
    const uint64_t before = g_workCount.yearsStepped;
    short y, m, d, w;
    DecodeDate(days, &y, &m, &d, &w);
    EXPECT_LE(g_workCount.yearsStepped - before, 2u) << days;
  }
}

TEST(TimeStamp, ConstructionAndParts) {
  const CKVRTimeStamp t(2010, 1, 1, 12, 30, 15.25);
  EXPECT_DOUBLE_EQ(t.GetFraction(), 0.25);
  EXPECT_EQ(t.GetYear(), 2010);
  EXPECT_EQ(t.GetMonth(), 1);
  EXPECT_EQ(t.GetDay(), 1);
  EXPECT_EQ(t.GetDayOfWeek(), 5);
  EXPECT_EQ(t.GetHour(), 12);
  EXPECT_EQ(t.GetMinute(), 30);
  EXPECT_EQ(t.GetSecond(), 15);
  // 12 * 3600 + 30 * 60 + 15 is 45015, plus the fraction of 0.25.
  EXPECT_DOUBLE_EQ(t.GetSecondsOfDay(), 45015.25);
  // Left uninitialised, so the fields checked below hold their values only if ToTm writes them.
  struct tm parts;
  t.ToTm(parts);
  EXPECT_EQ(parts.tm_year, 110);
  EXPECT_EQ(parts.tm_mon, 0);
  EXPECT_EQ(parts.tm_mday, 1);
  EXPECT_EQ(parts.tm_hour, 12);
  EXPECT_EQ(parts.tm_min, 30);
  EXPECT_EQ(parts.tm_sec, 15);
  EXPECT_EQ(parts.tm_isdst, 0);
  // Zero although the date is a Friday: ToTm does not work out the weekday, GetDayOfWeek does.
  EXPECT_EQ(parts.tm_wday, 0);

  // A NaN must not stay in the stamp, since it would spread through later arithmetic and make
  // comparisons false.
  CKVRTimeStamp bad(2010, 1, 1, 0, 0, NAN);
  EXPECT_EQ(bad.GetFraction(), 0.0);

  CKVRTimeStamp n;
  n.SetDayNumber(36585.5 + 0.4 * kSecond);  // rounded to whole seconds
  EXPECT_EQ(n.GetDayNumber(), 36585.5);
  EXPECT_EQ(n.GetFraction(), 0.0);
}

// Near day 43832 neighbouring doubles are about 0.6 microseconds apart, well below the 1e-5 s
// step. Rounding to that step therefore removes the noise of the day number, and the fraction can
// be compared to 1e-9.
TEST(TimeStamp, SetDayNumberRoundedSplitsTheFraction) {
  struct Case {
    double days;
    double wantDays;
    double wantFraction;
  } cases[] = {
      {43832.5 + 0.75 * kSecond, 43832.5, 0.75},
      {43832.5 + 0.123456 * kSecond, 43832.5, 0.12346},
      {43832.5 + 0.999996 * kSecond, 43832.5 + kSecond, 0.0},  // rounds to the next second
      {43832.0, 43832.0, 0.0},
  };
  for (const Case& c : cases) {
    CKVRTimeStamp t;
    t.SetDayNumberRounded(c.days);
    EXPECT_NEAR(t.GetDayNumber(), c.wantDays, 1e-9);
    EXPECT_NEAR(t.GetFraction(), c.wantFraction, 1e-9);
  }
}

TEST(TimeStamp, SecondsAndSpans) {
  const CKVRTimeStamp noon(2020, 6, 1, 12, 0, 0.5);

  // 0.5 + 0.75 is 1.25: one second is carried into the day number and 0.25 stays.
  CKVRTimeStamp t = noon.PlusSeconds(0.75);
  EXPECT_NEAR(t.GetFraction(), 0.25, 1e-12);
  EXPECT_EQ(t.GetSecond(), 1);

  CKVRTimeSpan span;
  span.SetSeconds(-1.5);
  EXPECT_DOUBLE_EQ(span.fraction, -0.5);
  EXPECT_DOUBLE_EQ(span.days, -kSecond);
  t = noon.PlusSpan(span);  // 11:59:59.0
  EXPECT_EQ(t.GetHour(), 11);
  EXPECT_EQ(t.GetSecond(), 59);
  EXPECT_NEAR(t.GetFraction(), 0.0, 1e-12);
  // The whole part takes 12:00:00 to 11:59:58, and 0.5 - 0.75 leaves -0.25. A stamp's fraction may
  // not be negative, so one more second is borrowed, giving 57 and 0.75.
  t = noon.MinusSeconds(2.75);  // 11:59:57.75
  EXPECT_EQ(t.GetSecond(), 57);
  EXPECT_NEAR(t.GetFraction(), 0.75, 1e-12);

  const CKVRTimeStamp later = noon.PlusSeconds(1.5);
  EXPECT_NEAR(later.Difference(noon).GetTotalSeconds(), 1.5, 1e-9);
  EXPECT_NEAR(noon.Difference(later).GetTotalSeconds(), -1.5, 1e-9);
  // At 34,560,000 seconds neighbouring doubles lie about 7e-9 apart, so the 1e-9 used above would
  // ask for exact equality.
  EXPECT_NEAR(noon.PlusSeconds(86400.0 * 400 + 0.125).Difference(noon).GetTotalSeconds(),
              86400.0 * 400 + 0.125, 1e-6);

  // A fractional part within 1e-13 of 1 is a whole second.
  span.SetSeconds(2.99999999999999);
  EXPECT_EQ(span.fraction, 0.0);
  EXPECT_DOUBLE_EQ(span.days, 3 * kSecond);

  CKVRTimeStamp s = noon;
  // The changing forms return the stamp itself, so the calls chain on s. Adding and taking away
  // the three-second span cancels out, and only the half second is removed.
  s.SubtractSeconds(0.5).AddSpan(span).SubtractSpan(span);
  EXPECT_TRUE(s.IsEqual(CKVRTimeStamp(2020, 6, 1, 12, 0, 0)));
}

TEST(TimeStamp, HugeOrBrokenFractionsDoNotHang) {
  CKVRTimeStamp t;
  t.SetDayNumberAndFraction(100.0, 2.5);
  // Adding nothing still brings the fraction into range: 2.5 becomes two seconds in the day number
  // and 0.5.
  t.AddSeconds(0);
  EXPECT_NEAR(t.GetDayNumber(), 100.0 + 2 * kSecond, 1e-12);
  EXPECT_DOUBLE_EQ(t.GetFraction(), 0.5);

  // Taking seconds off one by one would never end here, since 1e300 - 1 is again 1e300 in a
  // double.
  for (double f : {1e300, -1e300, double(INFINITY), double(NAN)}) {
    CKVRTimeStamp u;
    u.SetDayNumberAndFraction(100.0, f);
    u.AddSeconds(1.0);
    // Both comparisons are false for NaN, so this also fails if a NaN is left in the fraction.
    EXPECT_TRUE(u.GetFraction() >= 0.0 && u.GetFraction() < 1.0) << f;
    CKVRTimeStamp zero;
    // The results do not matter; what counts is that both directions return.
    u.Difference(zero);
    zero.Difference(u);
  }
}

TEST(TimeStamp, ComparisonTolerance) {
  CKVRTimeStamp a, b;
  a.SetDayNumberAndFraction(40000.5, 0.25);
  b = a;
  EXPECT_TRUE(a.IsEqual(b));
  EXPECT_FALSE(a.IsNotEqual(b));
  EXPECT_FALSE(a.IsBefore(b));

  // Floating-point noise in the day number does not count.
  CKVRTimeStamp c;
  c.SetDayNumberAndFraction(40000.5, 0.25);
  // Going three days forward and back may change the last bits of the day number. The tolerance of
  // 1e-6 day, about 0.086 s, absorbs that.
  CKVRTimeStamp d = c.PlusSeconds(86400.0 * 3).MinusSeconds(86400.0 * 3);
  EXPECT_TRUE(c.IsEqual(d));
  EXPECT_FALSE(c.IsBefore(d));
  EXPECT_FALSE(d.IsBefore(c));

  CKVRTimeStamp e = a.PlusSeconds(0.25);  // same second, larger fraction
  EXPECT_TRUE(a.IsBefore(e));
  EXPECT_FALSE(e.IsBefore(a));
  EXPECT_TRUE(a.IsNotEqual(e));
  CKVRTimeStamp f = a.PlusSeconds(1.0);
  // The day numbers differ by more than the tolerance and so decide the order; the fractions, 0.25
  // against 0, point the other way and must not count.
  f.SetDayNumberAndFraction(f.GetDayNumber(), 0.0);  // later second, smaller fraction
  EXPECT_TRUE(a.IsBefore(f));
  EXPECT_FALSE(f.IsBefore(a));
}

TEST(TimeStamp, RoundFractionAtSixDecimals) {
  CKVRTimeStamp t;
  t.SetDayNumberAndFraction(40000.5, 0.9999996);
  t.RoundFraction();
  EXPECT_NEAR(t.GetDayNumber(), 40000.5 + kSecond, 1e-12);
  EXPECT_EQ(t.GetFraction(), 0.0);

  t.SetDayNumberAndFraction(40000.5, 0.9999994);
  t.RoundFraction();
  EXPECT_EQ(t.GetDayNumber(), 40000.5);
  // Exact equality on purpose: a fraction that reads 0.999999 is left as it was, not rounded to
  // six decimals.
  EXPECT_EQ(t.GetFraction(), 0.9999994);
}

TEST(TimeStamp, TimeTRoundTripsAsLocalStandardTime) {
  struct Case {
    const char* zone;
    int64_t t;
    Parts standard;  // local standard time of t
  } cases[] = {
      {"Europe/Berlin", 1625140800, {2021, 7, 1, 13, 0, 0}},   // summer: 14:00 CEST
      {"Europe/Berlin", 1610712000, {2021, 1, 15, 13, 0, 0}},  // winter
      {"Europe/Berlin", -15811200, {1969, 7, 2, 1, 0, 0}},     // before 1970
      {"America/New_York", 1625140800, {2021, 7, 1, 7, 0, 0}},
      {"Australia/Sydney", 1610712000, {2021, 1, 15, 22, 0, 0}},  // southern summer
      {"UTC", 0, {1970, 1, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zone << " " << c.t);
    // Both conversions must run under the same zone, so the guard lives to the end of the loop
    // body.
    ZoneGuard zone(c.zone);
    CKVRTimeStamp s;
    s.SetFromTimeT(c.t);
    const Parts& p = c.standard;
    EXPECT_TRUE(s.IsEqual(CKVRTimeStamp(p.year, p.month, p.day, p.hour, p.minute, p.second)));
    // Standard time has no hour repeated in autumn as wall-clock time has, so the stamp leads back
    // to the same time_t. In the first case 12:00 UTC is stored as 13:00, though clocks in Berlin
    // showed 14:00.
    EXPECT_EQ(s.ToTimeT(), c.t);
  }
}

TEST(TimeStamp, TimeTValuesOutsideTheCalendarGiveTheZeroStamp) {
  ZoneGuard zone("Europe/Berlin");
  // Besides the integer limits, 400000000000 s lies over 12,600 years after 1970, past year 9999,
  // and -70000000000 s over 2,200 years before it, ahead of year 1.
  for (int64_t t : {INT64_MAX, INT64_MIN, int64_t{400000000000}, int64_t{-70000000000}}) {
    // Starts from a nonzero stamp, so a failed conversion that merely left the old value would be
    // noticed.
    CKVRTimeStamp s(2020, 1, 1, 0, 0, 0.5);
    s.SetFromTimeT(t);
    EXPECT_EQ(s.GetDayNumber(), 0.0) << t;
    EXPECT_EQ(s.GetFraction(), 0.0) << t;
  }
}

TEST(TimeStamp, FileTimesAreTakenAsTheyAre) {
  ZoneGuard zone("Europe/Berlin");  // no zone is applied
  // 2020-01-02 03:04:05.678 UTC.
  const uint64_t ticks = (1577934245ull + platform::kFileTimeEpochToUnix) * 10000000ull + 6780000ull;
  const FILETIME ft = platform::MakeFileTime(ticks);
  EXPECT_EQ(ft.dwHighDateTime, static_cast<uint32_t>(ticks >> 32));
  CKVRTimeStamp s;
  s.SetFromFileTime(&ft);
  // The 0.678 s of the file time, 6,780,000 ticks of 100 ns, is dropped, not rounded up.
  EXPECT_TRUE(s.IsEqual(CKVRTimeStamp(2020, 1, 2, 3, 4, 5)));

  const FILETIME zero = platform::MakeFileTime(0);
  s.SetFromFileTime(&zero);
  EXPECT_EQ(s.GetDayNumber(), EncodeDate(1601, 1, 1, 0, 0, 0));

  const FILETIME invalid = platform::MakeFileTime(0x8000000000000000ull);
  s.SetFromFileTime(&invalid);
  EXPECT_EQ(s.GetDayNumber(), 0.0);
  s.SetFromFileTime(nullptr);
  EXPECT_EQ(s.GetDayNumber(), 0.0);
}

// A fraction of 0.9996 reads 1.000 at three decimals, so the seconds move on. Without rounding the
// same digits are printed but the second stays. With no decimals the carry is judged at six:
// 0.999600 stays, 0.9999996 moves on.
TEST(TimeStamp, FormatTimeCarriesOnlyWhenRounding) {
  if (!TimeLocaleIsC()) GTEST_SKIP() << "the time locale is not C";
  struct Case {
    Parts at;
    double fraction;
    short decimals;
    bool noRounding;
    const char* want;
  } cases[] = {
      {{2020, 1, 1, 12, 0, 0}, 0.9996, 3, false, "12:00:01.000"},
      {{2020, 1, 1, 12, 0, 0}, 0.9996, 3, true, "12:00:00.000"},
      {{2020, 1, 1, 12, 0, 0}, 0.9996, 0, false, "12:00:00"},
      {{2020, 1, 1, 12, 0, 0}, 0.9999996, 0, false, "12:00:01"},  // the 6-decimal carry
      {{2020, 1, 1, 12, 0, 0}, 0.25, 2, false, "12:00:00.25"},
      {{2020, 1, 1, 12, 0, 0}, 0.0, 1, false, "12:00:00.0"},
      {{2020, 1, 1, 23, 59, 59}, 0.9996, 3, false, "00:00:00.000"},
  };
  for (const Case& c : cases) {
    CKVRTimeStamp t(c.at.year, c.at.month, c.at.day, c.at.hour, c.at.minute, c.at.second);
    // Sets the fraction straight from the table and keeps the day number, so no arithmetic touches
    // it before formatting.
    t.SetDayNumberAndFraction(t.GetDayNumber(), c.fraction);
    EXPECT_EQ(std::string(t.FormatTime(c.decimals, c.noRounding).CStr()), c.want)
        << c.fraction << " at " << c.decimals;
  }
  CKVRTimeStamp t(2020, 1, 1, 12, 0, 0.5);
  const CKVRString many = t.FormatTime(700, false);  // beyond every stack buffer
  EXPECT_EQ(many.GetLength(), 8 + 1 + 700);
  EXPECT_EQ(std::string(many.CStr(), 11), "12:00:00.50");
  char small[6];
  // The result is the length of the cut text, five bytes plus the terminator, not the length the
  // full text would have had as snprintf reports it.
  EXPECT_EQ(t.FormatTimeTo(small, sizeof small, 3, false), 5u);
  EXPECT_STREQ(small, "12:00");
}

// The fraction digits are made without the general conversion where they can
// be; they must read exactly as the fixed-point text does, ties included.
TEST(TimeStamp, FractionDigitsReadAsTheFixedPointText) {
  if (!TimeLocaleIsC()) GTEST_SKIP() << "the time locale is not C";
  std::vector<double> fractions = {0.0,     -0.0,        0.5,          0.125,  0.375,  0.0625, 0.0005, 0.9995,
                                   0.99999, 0.999999999, 0.9999999995, 1e-300, 5e-324, 0.1,    0.7};
  // A fixed seed gives the same fractions on every run; the unsigned multiplication wraps by
  // definition.
  uint64_t seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // The top 53 bits divided by 2^53 give an exact double from 0 up to but not including 1.
    fractions.push_back(static_cast<double>(seed >> 11) / 9007199254740992.0);
    // Exact binary ties at a few decimals.
    fractions.push_back(static_cast<double>((seed >> 40) % 1024) / 1024.0);
  }
  const CKVRTimeStamp noon(2020, 1, 1, 12, 0, 0);
  for (double f : fractions) {
    CKVRTimeStamp t;
    t.SetDayNumberAndFraction(noon.GetDayNumber(), f);
    for (short d = 1; d <= 9; ++d) {
      char want[400];
      auto r = std::to_chars(want, want + sizeof want, f, std::chars_format::fixed, d);
      // Only the text from the point on is compared. Without rounding, 0.9995 at three decimals
      // may read 1.000 or 0.999, but its leading digit never reaches the seconds.
      const std::string digits(std::find(want, r.ptr, '.'), r.ptr);
      ASSERT_EQ(std::string(t.FormatTime(d, true).CStr()), "12:00:00" + digits) << f << " " << d;
    }
    CKVRTimeStamp rounded = t;
    rounded.RoundFraction();
    char six[400];
    auto r = std::to_chars(six, six + sizeof six, f, std::chars_format::fixed, 6);
    // A nonzero fraction may become 0 exactly when its six-decimal text reads 1.000000. The test
    // on f leaves out fractions that were zero from the start.
    ASSERT_EQ(rounded.GetFraction() == 0.0 && f != 0.0, std::string(six, r.ptr) == "1.000000") << f;
  }
}

TEST(TimeStamp, DateTextsInTheTimeLocale) {
  if (!TimeLocaleIsC()) GTEST_SKIP() << "the time locale is not C";
  const CKVRTimeStamp t(2010, 3, 5, 8, 7, 6.5);
  EXPECT_EQ(std::string(t.FormatDate().CStr()), "03/05/10");
  EXPECT_EQ(std::string(t.FormatDateTime(true).CStr()), "03/05/10 08:07:06.500000");
  EXPECT_EQ(std::string(t.FormatDateTime(false).CStr()), "03/05/10 08:07:06");
  CKVRTimeStamp whole(2010, 3, 5, 8, 7, 6);
  // With a fraction of zero the decimals are left out even though they were asked for.
  EXPECT_EQ(std::string(whole.FormatDateTime(true).CStr()), "03/05/10 08:07:06");
  // Texts of one day or second are reused; each new one is made afresh.
  CKVRTimeStamp u(2010, 2, 27, 23, 59, 58);
  // The increment of i comes first, so the steps are 1 s, 12 h, 1 s, 12 h, 1 s. From 02/27
  // 23:59:58 this goes through 23:59:59, 02/28 11:59:59, 12:00:00 and 03/01 00:00:00 to 00:00:01,
  // changing the second alone, the day as well, and the month.
  for (int i = 0; i < 6; ++i, u.AddSeconds(i % 2 ? 1.0 : 43200.0)) {
    char want[64];
    std::snprintf(want, sizeof want, "%02d/%02d/%02d %02d:%02d:%02d", u.GetMonth(), u.GetDay(),
                  u.GetYear() % 100, u.GetHour(), u.GetMinute(), u.GetSecond());
    // The second pass asks for the same day and second again, so a reused text is compared as well
    // as a new one.
    for (int again = 0; again < 2; ++again) {
      const std::string date = u.FormatDate().CStr();
      EXPECT_EQ(date + " " + u.FormatTime(0, true).CStr(), want);
    }
  }
  EXPECT_EQ(std::string(t.FormatNumericDate(false).CStr()), "5.3.2010");
  EXPECT_EQ(std::string(t.FormatNumericDate(true).CStr()), "3/5/2010");
}

TEST(TimeStamp, FormattingWaitsForTheLock) {
  if (!TimeLocaleIsC()) GTEST_SKIP() << "the time locale is not C";
  ASSERT_EQ(LockTimeFormatting(1000), 0);
  std::atomic<bool> done{false};
  std::string text;
  std::thread formatter([&] {
    text = CKVRTimeStamp(2020, 1, 1, 12, 0, 0).FormatTime(0, false).CStr();
    done = true;
  });
  SleepMilliseconds(50);
  // EXPECT and not ASSERT while the thread runs: an early return would destroy a joinable
  // std::thread, which terminates the program.
  EXPECT_FALSE(done.load());
  // Has to come before join, or the two threads would wait for each other. The text is read only
  // after join, so it needs no lock of its own.
  EXPECT_EQ(UnlockTimeFormatting(), 0);
  formatter.join();
  EXPECT_EQ(text, "12:00:00");
}

TEST(TimeStampClock, WrapOfTheCounterIsBridged) {
  ClockUnwrapper u;
  const double period = 4294967.296;
  EXPECT_DOUBLE_EQ(u.Next(4294966.0, period), 4294966.0);
  EXPECT_DOUBLE_EQ(u.Next(4294967.0, period), 4294967.0);
  // The reading is over four million seconds below the last one, far beyond the 1000 s limit, so
  // one period is added. The next reading falls by only 0.1 and leaves the offset alone, even
  // though the result steps back slightly.
  EXPECT_DOUBLE_EQ(u.Next(0.5, period), period + 0.5);  // wrapped
  EXPECT_DOUBLE_EQ(u.Next(0.4, period), period + 0.4);  // jitter is not a wrap
  EXPECT_DOUBLE_EQ(u.Next(10.0, period), period + 10.0);
}

TEST(TimeStampClock, ClocksAgree) {
  double a = 0, b = 0;
  EXPECT_EQ(ReadHighResClock(&a), 0);
  b = HighResSeconds();
  EXPECT_GE(HighResSeconds(), b);
  const CKVRTimeStamp now = CKVRTimeStamp::Now();
  const CKVRTimeStamp precise = CKVRTimeStamp::PreciseNow();
  // The clocks are read one after the other and by different means, so they need to agree only to
  // within two seconds.
  EXPECT_LT(std::fabs(precise.Difference(now).GetTotalSeconds()), 2.0);
  EXPECT_TRUE(precise.GetFraction() >= 0.0 && precise.GetFraction() < 1.0);
  EXPECT_GE(now.GetYear(), 2020);
}

// The bias is what must be added to local time to get UTC, so zones east of Greenwich are
// negative. It is that of standard time, so the expected values hold in summer and winter alike.
TEST(TimeStampPlatform, ZoneBiasAndLocalFileTime) {
  struct Case {
    const char* zone;
    int bias;
  } cases[] = {{"Europe/Berlin", -60}, {"America/New_York", 300}, {"Australia/Sydney", -600}, {"UTC", 0}};
  for (const Case& c : cases) {
    ZoneGuard zone(c.zone);
    EXPECT_EQ(platform::TimeZoneBiasMinutes(), c.bias) << c.zone;
  }
  ZoneGuard zone("Europe/Berlin");
  const FILETIME epoch = platform::UnixTimeToFileTime(0, 0);
  EXPECT_EQ(platform::FileTimeTicks(epoch), 116444736000000000ull);
  // This time lies before 1601, where file times begin, and is held at zero instead of wrapping to
  // a huge unsigned count.
  EXPECT_EQ(platform::FileTimeTicks(platform::UnixTimeToFileTime(-20000000000, 0)), 0u);
  FILETIME local;
  ASSERT_TRUE(platform::FileTimeToLocalFileTime(&epoch, &local));
  int64_t now = 0;
  int ms = 0;
  platform::CurrentTime(&now, &ms);
  // The shift is the zone's offset of today, not that of 1970: one hour while Berlin is on
  // standard time, two in summer. That is why the expected value is computed from the current
  // time.
  EXPECT_EQ(platform::FileTimeTicks(local) - platform::FileTimeTicks(epoch),
            static_cast<uint64_t>(platform::UtcOffsetAt(now)) * 10000000ull);
  SYSTEMTIME st;
  ASSERT_TRUE(platform::FileTimeToSystemTime(&epoch, &st));
  EXPECT_EQ(st.wYear, 1970);
  EXPECT_EQ(st.wMonth, 1);
  EXPECT_EQ(st.wDay, 1);
  EXPECT_EQ(st.wDayOfWeek, 4);  // a Thursday
}

}  // namespace
