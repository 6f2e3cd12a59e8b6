// Local time, time zones, clocks and the user's time locale, standing in for
// the C runtime's 64-bit time functions, the time-zone information and the
// performance counter of Windows. Local time follows the TZ rules of the
// process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace platform {

// The local calendar time of t (seconds since 1970-01-01 UTC), with tm_isdst
// set when daylight saving time is in force then; false when the runtime
// cannot convert t.
bool ToLocalTime(int64_t t, struct tm* out);

// The time value of the calendar time in *parts taken as local standard time
// (tm_isdst 0, whatever *parts holds); false when the runtime cannot convert
// it. Times before 1970 give negative values.
bool FromLocalStandardTime(const struct tm& parts, int64_t* out);

// The current wall-clock time: seconds since 1970-01-01 UTC and milliseconds.
void CurrentTime(int64_t* seconds, int* milliseconds);

// Offset of local time from UTC at time t in seconds, east positive, with the
// daylight saving time in force at t.
int64_t UtcOffsetAt(int64_t t);

// The standard-time bias of the current time zone in minutes in the Windows
// sense: UTC = local time + bias (Berlin -60, New York 300).
int32_t TimeZoneBiasMinutes();

// The monotonic counter in counts and its frequency in counts per second;
// the frequency is 0 when there is no such counter.
uint64_t CounterFrequency();
uint64_t ReadCounter();

// A millisecond clock that wraps at 2^32 ms.
uint32_t MillisecondClock();

// strftime of *parts in the user's time locale (the process's LC_TIME
// environment, made once; the global locale is never changed). The length
// written, 0 when the text does not fit into size bytes with its terminator.
size_t FormatLocaleTime(char* out, size_t size, const char* format, const struct tm* parts);

}  // namespace platform
