// Win32 file times: 100-nanosecond intervals since 1601-01-01 00:00 UTC, split
// into two 32-bit halves, and their calendar form. The file-system layer
// gives seconds and nanoseconds since 1970; these convert between the two.
#pragma once

#include <cstdint>

struct FILETIME {
  uint32_t dwLowDateTime = 0;
  uint32_t dwHighDateTime = 0;
};

struct SYSTEMTIME {
  uint16_t wYear = 0;
  uint16_t wMonth = 0;      // 1-12
  uint16_t wDayOfWeek = 0;  // 0 = Sunday
  uint16_t wDay = 0;
  uint16_t wHour = 0;
  uint16_t wMinute = 0;
  uint16_t wSecond = 0;
  uint16_t wMilliseconds = 0;
};

namespace platform {

inline constexpr int64_t kFileTimeTicksPerSecond = 10000000;
// Seconds from 1601-01-01 to 1970-01-01.
inline constexpr int64_t kFileTimeEpochToUnix = 11644473600;

inline uint64_t FileTimeTicks(const FILETIME& t) {
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

inline FILETIME MakeFileTime(uint64_t ticks) {
  FILETIME t;
  t.dwLowDateTime = static_cast<uint32_t>(ticks);
  t.dwHighDateTime = static_cast<uint32_t>(ticks >> 32);
  return t;
}

// The file time of a time since 1970 UTC; times before 1601 give 0.
FILETIME UnixTimeToFileTime(int64_t seconds, int32_t nanoseconds);

// Calendar parts of a file time, as they are (no zone applied); false, with
// *out untouched, for values of 2^63 ticks and more, as on Windows.
bool FileTimeToSystemTime(const FILETIME* in, SYSTEMTIME* out);

// The file time moved from UTC to local time by the zone's current offset
// (the one in force now, not at that time, as on Windows); false when the
// result would leave the range of file times.
bool FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);

}  // namespace platform
