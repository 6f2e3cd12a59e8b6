/*
 * Wraps the POSIX time functions so that failures become a return value or a neutral result.
 * Calendar conversions go through localtime_r and mktime and so follow the process's time zone,
 * and the zone offset and bias are derived from them. Wall-clock time and the monotonic counter
 * come from separate system clocks, so values of one cannot be compared with the other.
 */
#include "platform/localtime.h"

#include <cerrno>
#include <locale.h>

namespace platform {

namespace {

// Years that struct tm can carry without overflowing tm_year.
constexpr int64_t kMaxConvertible = int64_t{1} << 55;

// Built on first use and kept for the life of the process. If the environment names an unknown
// locale, "C" takes its place; should that fail too, the result is null and FormatLocaleTime uses
// plain strftime.
locale_t UserTimeLocale() {
  static const locale_t locale = [] {
    locale_t made = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    if (!made) made = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    return made;
  }();
  return locale;
}

}  // namespace

bool ToLocalTime(int64_t t, struct tm* out) {
  // 2^55 seconds are about 1.14 billion years, which fits the int in tm_year.
  if (t > kMaxConvertible || t < -kMaxConvertible) return false;
  const time_t value = static_cast<time_t>(t);
  return localtime_r(&value, out) != nullptr;
}

bool FromLocalStandardTime(const struct tm& parts, int64_t* out) {
  // mktime normalises the fields of its argument, so it works on a copy.
  struct tm work = parts;
  work.tm_isdst = 0;
  tzset();  // loads the zone first, so that errno below speaks of mktime alone
  errno = 0;
  const time_t value = mktime(&work);
  // -1 is also one second before 1970; only errno tells a failure apart.
  if (value == static_cast<time_t>(-1) && errno != 0) return false;
  *out = static_cast<int64_t>(value);
  return true;
}

void CurrentTime(int64_t* seconds, int* milliseconds) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  *seconds = static_cast<int64_t>(now.tv_sec);
  *milliseconds = static_cast<int>(now.tv_nsec / 1000000);
}

int64_t UtcOffsetAt(int64_t t) {
  struct tm local {};
  // A time that cannot be converted counts as UTC.
  if (!ToLocalTime(t, &local)) return 0;
  return static_cast<int64_t>(local.tm_gmtoff);
}

int32_t TimeZoneBiasMinutes() {
  // Standard time is the smaller of the offsets of January and July, on
  // either hemisphere.
  int64_t now = 0;
  int ms = 0;
  CurrentTime(&now, &ms);
  struct tm local {};
  if (!ToLocalTime(now, &local)) return 0;
  struct tm probe {};
  probe.tm_year = local.tm_year;
  probe.tm_mday = 1;
  probe.tm_hour = 12;
  // -1 lets mktime decide whether daylight saving time applies on that day.
  probe.tm_isdst = -1;
  const time_t january = mktime(&probe);
  probe = {};
  probe.tm_year = local.tm_year;
  probe.tm_mon = 6;
  probe.tm_mday = 1;
  probe.tm_hour = 12;
  probe.tm_isdst = -1;
  const time_t july = mktime(&probe);
  const int64_t a = UtcOffsetAt(january);
  const int64_t b = UtcOffsetAt(july);
  const int64_t standard = a < b ? a : b;
  // Berlin has 3600 s in January and 7200 s in July; the smaller, 3600, gives -60. New York has
  // -18000 and -14400, which gives 300.
  return static_cast<int32_t>(-standard / 60);
}

uint64_t CounterFrequency() {
  struct timespec probe {};
  return clock_gettime(CLOCK_MONOTONIC, &probe) == 0 ? 1000000000u : 0u;
}

uint64_t ReadCounter() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

// The cast drops the high bits, so the clock wraps after about 49.7 days.
uint32_t MillisecondClock() { return static_cast<uint32_t>(ReadCounter() / 1000000u); }

size_t FormatLocaleTime(char* out, size_t size, const char* format, const struct tm* parts) {
  if (!out || size == 0) return 0;
  out[0] = 0;
  const locale_t locale = UserTimeLocale();
  const size_t n = locale ? strftime_l(out, size, format, parts, locale) : strftime(out, size, format, parts);
  // strftime leaves the buffer's content undefined when the text does not fit, so it is made an
  // empty string again.
  if (n == 0) out[0] = 0;
  return n;
}

}  // namespace platform
