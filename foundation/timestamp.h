// Calendar time stamps, time spans and the clocks.
//
// A CKVRTimeStamp is a day number counted from 1899-12-30 00:00 in the
// convention of the OLE automation date (the time of day is the fraction of
// the day; a negative day number carries the time of its day with a minus
// sign: -1.25 is 1899-12-29 06:00), always rounded to whole seconds, plus a
// fraction of a second in seconds. Keeping the two apart lets sub-second
// resolution survive day numbers of many years.
//
// Stamps made from time_t values hold local standard time (daylight saving
// time removed); SetToNow keeps the wall-clock time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "foundation/kvrstring.h"
#include "platform/filetime.h"

// The offset between the day count inside the calendar formulas and the day
// number (day 0 = 1899-12-30).
inline constexpr int kDayNumberOffset = 693959;
// One second in days.
inline constexpr double kOneSecondInDays = 1.0 / 86400.0;

// ---------------------------------------------------------------------------
// Calendar functions (proleptic Gregorian calendar).

bool IsLeapYear(short year) noexcept;
// Integer part + RoundToInt(fraction of the day * 86400) / 86400; the fraction
// keeps the sign of days.
double RoundDaysToSeconds(double days) noexcept;
// Time of day of the fraction of days (its absolute value); an unrounded day
// number just below midnight gives hour 24.
void DayFractionToHms(double days, short* hour, short* minute, short* second) noexcept;
// Day number of the calendar parts. Nothing is validated: day 0 or day 40, a
// month outside 1..12, 75 seconds shift the date arithmetically.
double EncodeDate(short year, short month, short day, short hour, short minute, short second) noexcept;
// Calendar parts of a day number; exact for years 1 to 9999.
void DecodeDateTime(double days, short* year, short* month, short* day, short* hour, short* minute,
                    short* second) noexcept;
// Date of a day number; dayOfWeek (0 = Sunday) may be none. Returns the month.
short DecodeDate(double days, short* year, short* month, short* day, short* dayOfWeek = nullptr) noexcept;

// ---------------------------------------------------------------------------

// The difference of two stamps: whole seconds in days, the rest in seconds.
class CKVRTimeSpan {
 public:
  CKVRTimeSpan() noexcept = default;

  // Whole part (in days) and fractional part of seconds, both with its sign;
  // a fractional part within 1e-13 of 1 becomes one more whole second.
  void SetSeconds(double seconds) noexcept;
  double GetTotalSeconds() const noexcept;

  double days = 0.0;
  double fraction = 0.0;
};

class CKVRTimeStamp {
 public:
  CKVRTimeStamp() noexcept = default;  // 1899-12-30 00:00:00
  // Seconds are split into whole seconds (truncated toward zero) and the
  // fraction.
  CKVRTimeStamp(short year, short month, short day, short hour, short minute, double seconds) noexcept;

  // Setting.
  void SetDateTime(short year, short month, short day, short hour, short minute, double seconds) noexcept;
  void SetDayNumber(double days) noexcept;
  void SetDayNumberAndFraction(double days, double fraction) noexcept;
  // A day number with the fraction of a second included: the fraction is
  // rounded to 1e-5 s, and one that rounds to 1 becomes the next second.
  void SetDayNumberRounded(double days) noexcept;
  // Local standard time of a time_t value; the zero stamp when the value
  // cannot be converted or leaves the years 1 to 9999.
  void SetFromTimeT(int64_t t) noexcept;
  // The file time's calendar parts as they are (UTC), whole seconds; the zero
  // stamp when the file time cannot be converted.
  void SetFromFileTime(const FILETIME* fileTime) noexcept;
  // Local wall-clock time with milliseconds (daylight saving time kept).
  void SetToNow() noexcept;
  static CKVRTimeStamp Now() noexcept;
  // The wall clock calibrated once against the high-resolution clock.
  void SetToPreciseNow() noexcept;
  static CKVRTimeStamp PreciseNow() noexcept;

  double GetDayNumber() const noexcept { return days; }
  double GetFraction() const noexcept { return fraction; }

  // Ordering with a tolerance of 1e-6 day on the day numbers. At a day
  // difference of exactly 1e-6 neither IsEqual nor IsNotEqual holds.
  bool IsBefore(const CKVRTimeStamp& other) const noexcept;
  bool IsEqual(const CKVRTimeStamp& other) const noexcept;
  bool IsNotEqual(const CKVRTimeStamp& other) const noexcept;

  // Arithmetic: the Add/Subtract forms change the stamp, the Plus/Minus forms
  // return a changed copy.
  CKVRTimeStamp& AddSpan(const CKVRTimeSpan& span) noexcept;
  CKVRTimeStamp& SubtractSpan(const CKVRTimeSpan& span) noexcept;
  CKVRTimeStamp& AddSeconds(double seconds) noexcept;
  CKVRTimeStamp& SubtractSeconds(double seconds) noexcept;
  CKVRTimeStamp PlusSpan(const CKVRTimeSpan& span) const noexcept;
  CKVRTimeStamp PlusSeconds(double seconds) const noexcept;
  CKVRTimeStamp MinusSeconds(double seconds) const noexcept;
  CKVRTimeSpan Difference(const CKVRTimeStamp& other) const noexcept;
  // A fraction that reads 1.000000 at 6 decimals becomes the next second.
  CKVRTimeStamp& RoundFraction() noexcept;

  // Parts.
  short GetYear() const noexcept;
  short GetMonth() const noexcept;
  short GetDay() const noexcept;
  short GetDayOfWeek() const noexcept;  // 0 = Sunday
  short GetHour() const noexcept;
  short GetMinute() const noexcept;
  short GetSecond() const noexcept;
  double GetSecondsOfDay() const noexcept;
  // Calendar parts with tm_isdst 0 and the other fields zero.
  void ToTm(struct tm& out) const noexcept;
  // The stamp taken as local standard time; negative before 1970, 0 when the
  // runtime cannot convert it.
  int64_t ToTimeT() const noexcept;

  // Text forms in the user's time locale ("%x", "%X"), made under the
  // time-formatting lock.
  CKVRString FormatDate() const;
  // "%X" and, with decimals > 0, the fraction at that many decimals after
  // '.'. Unless noRounding, a fraction that prints as 1.0...0 moves the
  // seconds on first. Every ',' of the text becomes '.'.
  CKVRString FormatTime(short decimals, bool noRounding) const;
  CKVRString FormatDateTime(bool withFraction) const;
  // "d.m.yyyy", or "m/d/yyyy" with monthFirst, without leading zeros.
  CKVRString FormatNumericDate(bool monthFirst) const;

  // FormatDate and FormatTime into a caller's buffer, for writers that format
  // a time per row: the length of the text, which is cut to fit size - 1
  // bytes and always terminated.
  size_t FormatDateTo(char* out, size_t size) const;
  size_t FormatTimeTo(char* out, size_t size, short decimals, bool noRounding) const;

 private:
  void Normalize() noexcept;

  double days = 0.0;
  double fraction = 0.0;
};

// ---------------------------------------------------------------------------
// Clocks.

// Seconds of the high-resolution counter (or of the millisecond clock where
// there is none); always returns 0.
int ReadHighResClock(double* seconds) noexcept;
// Seconds of a monotonic clock that survives the wrap of its counter.
double HighResSeconds() noexcept;

// The wrap handling of HighResSeconds: a reading more than 1000 s below the
// previous one adds the wrap period to the running offset.
class ClockUnwrapper {
 public:
  double Next(double reading, double wrapPeriod) noexcept;

 private:
  double offset = 0.0;
  double last = 0.0;
};
