/*
 * Converts between Unix times, 64-bit tick counts held as two halves, and calendar fields. The
 * arithmetic is done on signed 64-bit ticks, so values with the top bit set are refused before
 * conversion. The local-time shift takes the present UTC offset from the clock code and applies it
 * to the given time, with range checks first.
 */
#include "platform/filetime.h"

#include "platform/localtime.h"

namespace platform {

namespace {

constexpr int64_t kTicksPerDay = kFileTimeTicksPerSecond * 86400;
constexpr int64_t kMaxTicks = INT64_MAX;

// Days since 1970-01-01 to year, month and day in the proleptic Gregorian
// calendar, by 400-year eras.
void CivilFromDays(int64_t z, int64_t* year, unsigned* month, unsigned* day) {
  z += 719468;
  // Division truncates towards zero, so negative days are lowered first to get the floor. Day
  // -134774 becomes 584694, which is era 4 with doe 306; that yields yoe 0, mp 10, and so
  // 1601-01-01.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *day = doy - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int64_t>(yoe) + era * 400 + (*month <= 2 ? 1 : 0);
}

}  // namespace

FILETIME UnixTimeToFileTime(int64_t seconds, int32_t nanoseconds) {
  // Beyond about year 30000 the ticks leave 63 bits; such times saturate.
  if (seconds < -kFileTimeEpochToUnix) return MakeFileTime(0);
  const int64_t since1601 = seconds + kFileTimeEpochToUnix;
  // Stopping one second short leaves room to add the nanosecond ticks without overflow.
  if (since1601 > kMaxTicks / kFileTimeTicksPerSecond - 1) return MakeFileTime(kMaxTicks);
  int64_t ticks = since1601 * kFileTimeTicksPerSecond + nanoseconds / 100;
  if (ticks < 0) ticks = 0;
  return MakeFileTime(static_cast<uint64_t>(ticks));
}

bool FileTimeToSystemTime(const FILETIME* in, SYSTEMTIME* out) {
  if (!in || !out) return false;
  const uint64_t ticks = FileTimeTicks(*in);
  if (ticks > static_cast<uint64_t>(kMaxTicks)) return false;
  const int64_t t = static_cast<int64_t>(ticks);
  const int64_t days = t / kTicksPerDay;
  const int64_t rest = t % kTicksPerDay;
  int64_t year = 0;
  unsigned month = 0, day = 0;
  // 1601-01-01 is day -134774 from 1970-01-01.
  CivilFromDays(days - 134774, &year, &month, &day);
  SYSTEMTIME s;
  s.wYear = static_cast<uint16_t>(year);
  s.wMonth = static_cast<uint16_t>(month);
  s.wDay = static_cast<uint16_t>(day);
  s.wDayOfWeek = static_cast<uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
  const int64_t seconds = rest / kFileTimeTicksPerSecond;
  s.wHour = static_cast<uint16_t>(seconds / 3600);
  s.wMinute = static_cast<uint16_t>(seconds % 3600 / 60);
  s.wSecond = static_cast<uint16_t>(seconds % 60);
  // A millisecond is 10000 ticks; the remainder is dropped, not rounded.
  s.wMilliseconds = static_cast<uint16_t>(rest % kFileTimeTicksPerSecond / 10000);
  *out = s;
  return true;
}

bool FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
  if (!utc || !local) return false;
  int64_t now = 0;
  int ms = 0;
  CurrentTime(&now, &ms);
  const int64_t shift = UtcOffsetAt(now) * kFileTimeTicksPerSecond;
  const uint64_t ticks = FileTimeTicks(*utc);
  if (ticks > static_cast<uint64_t>(kMaxTicks)) return false;
  const int64_t t = static_cast<int64_t>(ticks);
  // Tested before adding, so that t + shift neither overflows nor turns negative: with an offset
  // of one hour west, the first hour of 1601 is refused.
  if ((shift > 0 && t > kMaxTicks - shift) || (shift < 0 && t < -shift)) return false;
  *local = MakeFileTime(static_cast<uint64_t>(t + shift));
  return true;
}

}  // namespace platform
