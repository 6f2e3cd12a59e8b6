// The MAT-file layout that the reader and the writer share: data types,
// array classes, the header and the month and weekday names of its
// "Created on" text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mat {

// Data types and array classes of the format.
inline constexpr uint32_t kMiInt8 = 1;
inline constexpr uint32_t kMiUInt8 = 2;
inline constexpr uint32_t kMiInt16 = 3;
inline constexpr uint32_t kMiUInt16 = 4;
inline constexpr uint32_t kMiInt32 = 5;
inline constexpr uint32_t kMiUInt32 = 6;
inline constexpr uint32_t kMiSingle = 7;
inline constexpr uint32_t kMiDouble = 9;
inline constexpr uint32_t kMiInt64 = 12;
inline constexpr uint32_t kMiUInt64 = 13;
inline constexpr uint32_t kMiMatrix = 14;
inline constexpr uint8_t kClassCell = 1;
inline constexpr uint8_t kClassStruct = 2;
inline constexpr uint8_t kClassObject = 3;
inline constexpr uint8_t kClassChar = 4;
inline constexpr uint8_t kClassSparse = 5;
inline constexpr uint8_t kClassDouble = 6;
inline constexpr uint8_t kClassLastNumeric = 13;

inline constexpr char kFieldSeparator = '\x1D';
inline constexpr int kHeaderTextSize = 116;
inline constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
inline constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Every element is padded to a multiple of 8 bytes.
constexpr uint64_t RoundUp8(uint64_t n) { return (n + 7) & ~uint64_t{7}; }

}  // namespace mat
