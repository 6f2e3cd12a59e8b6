#include "foundation/timestamp.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "foundation/numeric.h"
#include "foundation/semaphore.h"
#include "platform/localtime.h"
#include "platform/work_count.h"

namespace {

// Days before each month, common and leap year; the last entry is the year.
constexpr int kDaysBefore[2][13] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
                                    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};

bool IsLeap(int64_t year) noexcept { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Day count of 31 December of the year before, from the start of the era
// (truncating divisions, as the encoding defines it).
int64_t DaysBeforeYear(int64_t year) noexcept {
  const int64_t y = year - 1;
  return y / 400 + y / 4 + year * 365 - y / 100;
}

// The encoding with the time of day given in seconds, wide enough that no
// argument can overflow it.
double EncodeDays(int64_t year, int64_t month, int64_t day, int64_t secondsOfDay) noexcept {
  int64_t n = DaysBeforeYear(year) - kDayNumberOffset;
  if (month >= 2 && month <= 12) n += kDaysBefore[IsLeap(year) ? 1 : 0][month - 1];
  n += day;
  const double t = static_cast<double>(secondsOfDay) / 86400.0;
  const double whole = static_cast<double>(n);
  return RoundDaysToSeconds(n < 0 ? whole - t : whole + t);
}

struct CalendarDate {
  int64_t year = 0;
  int month = 1;
  int day = 1;
  int dayOfWeek = 0;
};

CalendarDate DecodeDays(double days) noexcept {
  // Far beyond the calendar's years the result means nothing; the clamp
  // keeps the arithmetic defined.
  int64_t whole = DoubleToInt64(days);  // truncated toward zero
  if (whole < -10000000000) whole = -10000000000;
  if (whole > 10000000000) whole = 10000000000;
  const int64_t x = whole + kDayNumberOffset;

  // The whole part of x over the mean year of 400-year cycles, then a step
  // or two either way, whatever the day: over the mean Julian year the
  // estimate drifts by a year every 133 years, hundreds of steps at the
  // edges of the clamp.
  int64_t year = x * 400 / 146097;
  int64_t start = DaysBeforeYear(year) + 1;
  int64_t next = DaysBeforeYear(year + 1) + 1;
  uint64_t steps = 0;
  while (x >= next) {
    ++year;
    start = next;
    next = DaysBeforeYear(year + 1) + 1;
    ++steps;
  }
  while (x < start) {
    --year;
    next = start;
    start = DaysBeforeYear(year) + 1;
    ++steps;
  }
  g_workCount.yearsStepped += steps;
  const int dayOfYear = static_cast<int>(x - start);

  const int* before = kDaysBefore[IsLeap(year) ? 1 : 0];
  // Months have 28 to 31 days, so dayOfYear / 32 + 1 is never past the month.
  int month = dayOfYear / 32 + 1;
  if (month > 12) month = 12;
  while (month < 12 && dayOfYear >= before[month]) ++month;

  CalendarDate date;
  date.year = year;
  date.month = month;
  date.day = dayOfYear - before[month - 1] + 1;
  date.dayOfWeek = static_cast<int>(((x - 1) % 7 + 7) % 7);
  return date;
}

// Fixed-point text of a value, rounded at the given decimals, into buf.
// Returns the length; 0 when it does not fit.
int FixedText(double value, int decimals, char* buf, int size) noexcept {
  auto r = std::to_chars(buf, buf + size, value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return 0;
  return static_cast<int>(r.ptr - buf);
}

// Takes the time-formatting lock for the life of the object. The lock is
// waited for in rounds and never given up; the semaphore layer answers at
// once when the lock could not be made, so that formatting cannot hang.
class TimeFormattingGuard {
 public:
  TimeFormattingGuard() {
    while (LockTimeFormatting(1000) != 0) SleepMilliseconds(1);
  }
  ~TimeFormattingGuard() { UnlockTimeFormatting(); }
  TimeFormattingGuard(const TimeFormattingGuard&) = delete;
  TimeFormattingGuard& operator=(const TimeFormattingGuard&) = delete;
};

// The C runtime's buffer size for time texts.
constexpr size_t kTimeTextSize = 255;

size_t FormatLocale(const char* format, const CKVRTimeStamp& stamp, char* out) {
  struct tm parts;
  stamp.ToTm(parts);
  TimeFormattingGuard guard;
  return platform::FormatLocaleTime(out, kTimeTextSize, format, &parts);
}

constexpr uint64_t kPowersOfTen[10] = {1,      10,      100,      1000,      10000,
                                       100000, 1000000, 10000000, 100000000, 1000000000};

// f (0 <= f < 1) times 10^decimals (1 to 9), rounded to an integer as the
// fixed-point text rounds it: on the exact binary value, ties to even.
// False for other arguments.
bool ScaledFraction(double f, int decimals, uint64_t* out) noexcept {
  if (!(f >= 0.0 && f < 1.0) || decimals < 1 || decimals > 9) return false;
  if (f == 0.0) {  // also -0.0, whose text "-0.0..." reads the same from its point
    *out = 0;
    return true;
  }
  const uint64_t bits = std::bit_cast<uint64_t>(f);
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  int shift = 1074;  // f = mantissa / 2^shift
  if (exponent != 0) {
    mantissa |= uint64_t{1} << 52;
    shift = 1075 - exponent;
  }
  const unsigned __int128 n = static_cast<unsigned __int128>(mantissa) * kPowersOfTen[decimals];
  // n < 2^83, so from here on everything rounds to 0.
  if (shift >= 120) {
    *out = 0;
    return true;
  }
  unsigned __int128 q = n >> shift;
  const unsigned __int128 rest = n - (q << shift);
  const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
  if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  *out = static_cast<uint64_t>(q);
  return true;
}

// The fraction's text from its decimal point on ("0.250" gives ".250").
// Large decimal counts are printed aside, as they may not fit on the stack.
class FractionText {
 public:
  FractionText(const FractionText&) = delete;
  FractionText& operator=(const FractionText&) = delete;
  FractionText(double fraction, int decimals) {
    begin = small;
    if (decimals <= 0) return;
    uint64_t q = 0;
    if (ScaledFraction(fraction, decimals, &q)) {
      // The usual case, without the general conversion.
      leadingOne = q >= kPowersOfTen[decimals];
      if (leadingOne) q -= kPowersOfTen[decimals];
      small[0] = '.';
      for (int i = decimals; i >= 1; --i, q /= 10) small[i] = static_cast<char>('0' + q % 10);
      length = decimals + 1;
      return;
    }
    char* text = small;
    int n = 0;
    if (decimals <= kSmallDecimals) {
      n = FixedText(fraction, decimals, small, sizeof small);
    } else {
      large.resize(static_cast<size_t>(decimals) + 400);
      text = large.data();
      n = FixedText(fraction, decimals, text, static_cast<int>(large.size()));
    }
    const char* point = static_cast<const char*>(std::memchr(text, '.', static_cast<size_t>(n)));
    begin = point ? point : text + n;
    length = static_cast<int>(text + n - begin);
    leadingOne = n > 0 && text[0] == '1';
  }

  const char* begin = nullptr;
  int length = 0;
  bool leadingOne = false;  // the fraction printed as 1.0...0

 private:
  static constexpr int kSmallDecimals = 60;
  char small[kSmallDecimals + 400];
  std::vector<char> large;
};

// The last locale text of one format made on this thread, by the part of the
// day number it depends on: rows of a measurement share their seconds and
// days, and the locale never changes once made.
struct LocaleTextCache {
  double key = std::numeric_limits<double>::quiet_NaN();
  size_t length = 0;
  char text[kTimeTextSize];

  void Update(const char* format, double newKey, const CKVRTimeStamp& stamp) {
    if (key == newKey) return;
    length = FormatLocale(format, stamp, text);
    key = newKey;
  }
};

// Process-wide clock state.
struct ClockSource {
  bool useCounter = false;
  double frequency = 1000.0;
  double wrapPeriod = 4294967.296;
};

const ClockSource& Clock() noexcept {
  static const ClockSource source = [] {
    ClockSource s;
    const double f = static_cast<double>(platform::CounterFrequency());
    if (f >= 1000.0 && f <= 1e9) {
      s.useCounter = true;
      s.frequency = f;
      s.wrapPeriod = 18446744073709551616.0 / f;
    }
    return s;
  }();
  return source;
}

std::mutex& ClockMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

// ---------------------------------------------------------------------------
// Calendar functions

bool IsLeapYear(short year) noexcept { return IsLeap(year); }

double RoundDaysToSeconds(double days) noexcept {
  const double whole = std::trunc(days);
  return whole + RoundToInt((days - whole) * 86400.0) / 86400.0;
}

void DayFractionToHms(double days, short* hour, short* minute, short* second) noexcept {
  const int s = RoundToInt(std::fabs(days - std::trunc(days)) * 86400.0);
  if (hour) *hour = static_cast<short>(s / 3600);
  if (minute) *minute = static_cast<short>(s % 3600 / 60);
  if (second) *second = static_cast<short>(s % 60);
}

double EncodeDate(short year, short month, short day, short hour, short minute, short second) noexcept {
  return EncodeDays(year, month, day, int64_t{second} + int64_t{minute} * 60 + int64_t{hour} * 3600);
}

void DecodeDateTime(double days, short* year, short* month, short* day, short* hour, short* minute,
                    short* second) noexcept {
  DecodeDate(days, year, month, day, nullptr);
  DayFractionToHms(days, hour, minute, second);
}

short DecodeDate(double days, short* year, short* month, short* day, short* dayOfWeek) noexcept {
  const CalendarDate date = DecodeDays(days);
  if (year) *year = static_cast<short>(date.year);
  if (month) *month = static_cast<short>(date.month);
  if (day) *day = static_cast<short>(date.day);
  if (dayOfWeek) *dayOfWeek = static_cast<short>(date.dayOfWeek);
  return static_cast<short>(date.month);
}

// ---------------------------------------------------------------------------
// CKVRTimeSpan

void CKVRTimeSpan::SetSeconds(double seconds) noexcept {
  const double whole = std::trunc(seconds);
  const double part = seconds - whole;
  if (std::fabs(part - 1.0) < 1e-13) {
    fraction = 0.0;
    days = (whole + 1.0) / 86400.0;
  } else {
    fraction = part;
    days = whole / 86400.0;
  }
}

double CKVRTimeSpan::GetTotalSeconds() const noexcept { return RoundToDecimal(days * 86400.0, 0) + fraction; }

// ---------------------------------------------------------------------------
// CKVRTimeStamp: setting

CKVRTimeStamp::CKVRTimeStamp(short year, short month, short day, short hour, short minute,
                             double seconds) noexcept {
  SetDateTime(year, month, day, hour, minute, seconds);
}

void CKVRTimeStamp::SetDateTime(short year, short month, short day, short hour, short minute,
                                double seconds) noexcept {
  // A text such as "nan" scans as a number; it must not poison the stamp.
  if (!std::isfinite(seconds)) seconds = 0.0;
  const double whole = std::trunc(seconds);
  fraction = seconds - whole;
  days = EncodeDays(year, month, day, DoubleToInt64(whole) + int64_t{minute} * 60 + int64_t{hour} * 3600);
}

void CKVRTimeStamp::SetDayNumber(double d) noexcept {
  days = RoundDaysToSeconds(d);
  fraction = 0.0;
}

void CKVRTimeStamp::SetDayNumberAndFraction(double d, double f) noexcept {
  days = RoundDaysToSeconds(d);
  fraction = f;
}

void CKVRTimeStamp::SetDayNumberRounded(double d) noexcept {
  const double wholeDays = std::trunc(d);
  const double secondsOfDay = (d - wholeDays) * 86400.0;
  double wholeSeconds = std::trunc(secondsOfDay);
  double part = RoundToInt((secondsOfDay - wholeSeconds) * 100000.0) / 100000.0;
  // Negative day numbers carry the time with a minus sign, so the carry goes
  // the same way.
  if (part >= 1.0) {
    part = 0.0;
    wholeSeconds += 1.0;
  } else if (part <= -1.0) {
    part = 0.0;
    wholeSeconds -= 1.0;
  }
  days = RoundDaysToSeconds(wholeDays + wholeSeconds / 86400.0);
  fraction = part;
}

void CKVRTimeStamp::SetFromTimeT(int64_t t) noexcept {
  days = 0.0;
  fraction = 0.0;
  struct tm local;
  if (!platform::ToLocalTime(t, &local)) return;
  const int64_t year = int64_t{local.tm_year} + 1900;
  if (year < 1 || year > 9999) return;
  days = EncodeDays(year, local.tm_mon + 1, local.tm_mday,
                    int64_t{local.tm_hour} * 3600 + local.tm_min * 60 + local.tm_sec);
  if (local.tm_isdst > 0) SubtractSeconds(3600.0);
}

void CKVRTimeStamp::SetFromFileTime(const FILETIME* fileTime) noexcept {
  days = 0.0;
  fraction = 0.0;
  SYSTEMTIME parts;
  if (!platform::FileTimeToSystemTime(fileTime, &parts)) return;
  days = EncodeDays(parts.wYear, parts.wMonth, parts.wDay,
                    int64_t{parts.wHour} * 3600 + parts.wMinute * 60 + parts.wSecond);
}

void CKVRTimeStamp::SetToNow() noexcept {
  int64_t seconds = 0;
  int milliseconds = 0;
  platform::CurrentTime(&seconds, &milliseconds);
  days = 0.0;
  fraction = 0.0;
  struct tm local;
  if (!platform::ToLocalTime(seconds, &local)) return;
  days = EncodeDays(int64_t{local.tm_year} + 1900, local.tm_mon + 1, local.tm_mday,
                    int64_t{local.tm_hour} * 3600 + local.tm_min * 60 + local.tm_sec);
  fraction = milliseconds / 1000.0;
}

CKVRTimeStamp CKVRTimeStamp::Now() noexcept {
  CKVRTimeStamp t;
  t.SetToNow();
  return t;
}

void CKVRTimeStamp::SetToPreciseNow() noexcept {
  // Calibrated once: later changes of the system clock or of daylight saving
  // time are not followed.
  static const double calibration = [] {
    const CKVRTimeStamp now = Now();
    return (now.days + now.fraction / 86400.0) - HighResSeconds() / 86400.0;
  }();
  const double s = HighResSeconds() + calibration * 86400.0;
  const double whole = std::trunc(s);
  fraction = s - whole;
  days = RoundDaysToSeconds(whole / 86400.0);
}

CKVRTimeStamp CKVRTimeStamp::PreciseNow() noexcept {
  CKVRTimeStamp t;
  t.SetToPreciseNow();
  return t;
}

// ---------------------------------------------------------------------------
// Comparison

bool CKVRTimeStamp::IsBefore(const CKVRTimeStamp& other) const noexcept {
  if (days < other.days - 1e-6) return true;
  const bool close = !(days - other.days > 1e-6) && !(other.days - days > 1e-6);
  return close && fraction < other.fraction;
}

bool CKVRTimeStamp::IsEqual(const CKVRTimeStamp& other) const noexcept {
  return std::fabs(days - other.days) < 1e-6 && fraction == other.fraction;
}

bool CKVRTimeStamp::IsNotEqual(const CKVRTimeStamp& other) const noexcept {
  return std::fabs(days - other.days) > 1e-6 || fraction != other.fraction;
}

// ---------------------------------------------------------------------------
// Arithmetic

void CKVRTimeStamp::Normalize() noexcept {
  // Whole seconds move into days in one step, so that a huge fraction read
  // from a file cannot keep a loop running; the results are those of moving
  // one second at a time.
  if (!std::isfinite(fraction)) fraction = 0.0;
  if (fraction >= 1.0 || fraction < 0.0) {
    const double whole = std::floor(fraction);
    days += whole / 86400.0;
    fraction -= whole;
    if (fraction >= 1.0) {  // a tiny negative fraction rounds up to 1
      days += kOneSecondInDays;
      fraction = 0.0;
    }
  }
  days = RoundDaysToSeconds(days);
}

CKVRTimeStamp& CKVRTimeStamp::AddSpan(const CKVRTimeSpan& span) noexcept {
  days += span.days;
  fraction += span.fraction;
  Normalize();
  return *this;
}

CKVRTimeStamp& CKVRTimeStamp::SubtractSpan(const CKVRTimeSpan& span) noexcept {
  days -= span.days;
  fraction -= span.fraction;
  Normalize();
  return *this;
}

CKVRTimeStamp& CKVRTimeStamp::AddSeconds(double seconds) noexcept {
  CKVRTimeSpan span;
  span.SetSeconds(seconds);
  return AddSpan(span);
}

CKVRTimeStamp& CKVRTimeStamp::SubtractSeconds(double seconds) noexcept {
  CKVRTimeSpan span;
  span.SetSeconds(seconds);
  return SubtractSpan(span);
}

CKVRTimeStamp CKVRTimeStamp::PlusSpan(const CKVRTimeSpan& span) const noexcept {
  CKVRTimeStamp t = *this;
  t.AddSpan(span);
  return t;
}

CKVRTimeStamp CKVRTimeStamp::PlusSeconds(double seconds) const noexcept {
  CKVRTimeStamp t = *this;
  t.AddSeconds(seconds);
  return t;
}

CKVRTimeStamp CKVRTimeStamp::MinusSeconds(double seconds) const noexcept {
  CKVRTimeStamp t = *this;
  t.SubtractSeconds(seconds);
  return t;
}

CKVRTimeSpan CKVRTimeStamp::Difference(const CKVRTimeStamp& other) const noexcept {
  double d = days - other.days;
  double f = fraction - other.fraction;
  if (!std::isfinite(f)) f = 0.0;
  if (f < 0.0) {  // borrow whole seconds, all in one step
    const double whole = std::floor(f);
    d += whole / 86400.0;
    f -= whole;
  }
  CKVRTimeSpan span;
  span.days = RoundDaysToSeconds(d);
  span.fraction = f;
  return span;
}

CKVRTimeStamp& CKVRTimeStamp::RoundFraction() noexcept {
  uint64_t q = 0;
  char text[32];
  const bool carry = ScaledFraction(fraction, 6, &q) ? q == 1000000
                                                     : FixedText(fraction, 6, text, sizeof text) == 8 &&
                                                           std::memcmp(text, "1.000000", 8) == 0;
  if (carry) {
    days = RoundDaysToSeconds(days + kOneSecondInDays);
    fraction = 0.0;
  }
  return *this;
}

// ---------------------------------------------------------------------------
// Parts

short CKVRTimeStamp::GetYear() const noexcept { return static_cast<short>(DecodeDays(days).year); }

short CKVRTimeStamp::GetMonth() const noexcept { return static_cast<short>(DecodeDays(days).month); }

short CKVRTimeStamp::GetDay() const noexcept { return static_cast<short>(DecodeDays(days).day); }

short CKVRTimeStamp::GetDayOfWeek() const noexcept { return static_cast<short>(DecodeDays(days).dayOfWeek); }

short CKVRTimeStamp::GetHour() const noexcept {
  short h = 0;
  DayFractionToHms(days, &h, nullptr, nullptr);
  return h;
}

short CKVRTimeStamp::GetMinute() const noexcept {
  short m = 0;
  DayFractionToHms(days, nullptr, &m, nullptr);
  return m;
}

short CKVRTimeStamp::GetSecond() const noexcept {
  short s = 0;
  DayFractionToHms(days, nullptr, nullptr, &s);
  return s;
}

double CKVRTimeStamp::GetSecondsOfDay() const noexcept {
  short h = 0, m = 0, s = 0;
  DayFractionToHms(days, &h, &m, &s);
  return h * 3600.0 + m * 60.0 + s + fraction;
}

void CKVRTimeStamp::ToTm(struct tm& out) const noexcept {
  std::memset(&out, 0, sizeof out);
  const CalendarDate date = DecodeDays(days);
  short h = 0, m = 0, s = 0;
  DayFractionToHms(days, &h, &m, &s);
  out.tm_year = static_cast<short>(date.year) - 1900;
  out.tm_mon = date.month - 1;
  out.tm_mday = date.day;
  out.tm_hour = h;
  out.tm_min = m;
  out.tm_sec = s;
  out.tm_isdst = 0;
}

int64_t CKVRTimeStamp::ToTimeT() const noexcept {
  struct tm parts;
  ToTm(parts);
  int64_t t = 0;
  return platform::FromLocalStandardTime(parts, &t) ? t : 0;
}

// ---------------------------------------------------------------------------
// Text forms

CKVRString CKVRTimeStamp::FormatDate() const {
  char text[kTimeTextSize];
  const size_t n = FormatDateTo(text, sizeof text);
  CKVRString out;
  out.Assign(text, static_cast<int>(n));
  return out;
}

size_t CKVRTimeStamp::FormatDateTo(char* out, size_t size) const {
  if (!out || size == 0) return 0;
  thread_local LocaleTextCache cache;
  cache.Update("%x", std::trunc(days), *this);  // the date is that of the whole day
  const size_t n = cache.length < size - 1 ? cache.length : size - 1;
  std::memcpy(out, cache.text, n);
  out[n] = 0;
  return n;
}

CKVRString CKVRTimeStamp::FormatTime(short decimals, bool noRounding) const {
  const size_t size = kTimeTextSize + static_cast<size_t>(decimals > 0 ? decimals : 0) + 8;
  char small[kTimeTextSize + 128];
  std::vector<char> large;
  char* text = small;
  if (size > sizeof small) {
    large.resize(size);
    text = large.data();
  }
  const size_t n = FormatTimeTo(text, size, decimals, noRounding);
  CKVRString out;
  out.Assign(text, static_cast<int>(n));
  return out;
}

size_t CKVRTimeStamp::FormatTimeTo(char* out, size_t size, short decimals, bool noRounding) const {
  if (!out || size == 0) return 0;
  CKVRTimeStamp stamp = *this;
  if (!noRounding) stamp.RoundFraction();
  // The fraction's text from its point on is the same before and after the
  // carry: "1.000" and "0.000" both give ".000".
  const FractionText part(stamp.fraction, decimals > 0 ? decimals : 0);
  if (decimals > 0 && !noRounding && part.leadingOne) {
    // A fraction that prints as 1.0...0 at these decimals is the next second.
    stamp.days = RoundDaysToSeconds(stamp.days + kOneSecondInDays);
    stamp.fraction = 0.0;
  }
  thread_local LocaleTextCache cache;
  cache.Update("%X", stamp.days, stamp);
  size_t n = cache.length;
  if (n > size - 1) n = size - 1;
  std::memcpy(out, cache.text, n);
  if (decimals > 0) {
    size_t m = static_cast<size_t>(part.length);
    if (m > size - 1 - n) m = size - 1 - n;
    std::memcpy(out + n, part.begin, m);
    n += m;
  }
  out[n] = 0;
  for (size_t i = 0; i < n; ++i)
    if (out[i] == ',') out[i] = '.';
  return n;
}

CKVRString CKVRTimeStamp::FormatDateTime(bool withFraction) const {
  CKVRTimeStamp stamp = *this;
  stamp.RoundFraction();
  char text[kTimeTextSize];
  const size_t n = FormatLocale("%x %X", stamp, text);
  CKVRString out;
  out.Assign(text, static_cast<int>(n));
  if (withFraction && stamp.fraction != 0.0) {
    const FractionText part(stamp.fraction, 6);
    CKVRString piece;
    piece.Assign(part.begin, part.length);
    out += piece;
  }
  return out;
}

CKVRString CKVRTimeStamp::FormatNumericDate(bool monthFirst) const {
  const CalendarDate date = DecodeDays(days);
  const int32_t year = static_cast<short>(date.year);
  CKVRString out;
  if (monthFirst)
    out.Format("%d/%d/%d", date.month, date.day, year);
  else
    out.Format("%d.%d.%d", date.day, date.month, year);
  return out;
}

// ---------------------------------------------------------------------------
// Clocks

int ReadHighResClock(double* seconds) noexcept {
  const ClockSource& clock = Clock();
  const double value = clock.useCounter ? static_cast<double>(platform::ReadCounter()) / clock.frequency
                                        : platform::MillisecondClock() / 1000.0;
  if (seconds) *seconds = value;
  return 0;
}

double HighResSeconds() noexcept {
  static ClockUnwrapper unwrapper;
  double reading = 0.0;
  ReadHighResClock(&reading);
  std::lock_guard<std::mutex> lock(ClockMutex());
  return unwrapper.Next(reading, Clock().wrapPeriod);
}

double ClockUnwrapper::Next(double reading, double wrapPeriod) noexcept {
  if (reading < last - 1000.0) offset += wrapPeriod;
  last = reading;
  return offset + reading;
}
