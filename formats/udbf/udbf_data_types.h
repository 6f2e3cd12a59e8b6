// The data types of UDBF variables and record time stamps.
#pragma once

#include <cstdint>

namespace udbf {

inline constexpr uint16_t kTypeBoolean = 1;    // 1 byte, 0 or 1
inline constexpr uint16_t kTypeInt8 = 2;       // signed 8-bit integer
inline constexpr uint16_t kTypeUInt8 = 3;      // unsigned 8-bit integer
inline constexpr uint16_t kTypeInt16 = 4;      // signed 16-bit integer
inline constexpr uint16_t kTypeUInt16 = 5;     // unsigned 16-bit integer
inline constexpr uint16_t kTypeInt32 = 6;      // signed 32-bit integer
inline constexpr uint16_t kTypeUInt32 = 7;     // unsigned 32-bit integer
inline constexpr uint16_t kTypeFloat = 8;      // 32-bit IEEE float
inline constexpr uint16_t kTypeBitSet8 = 9;    // 8 bits, read as an unsigned integer
inline constexpr uint16_t kTypeBitSet16 = 10;  // 16 bits, read as an unsigned integer
inline constexpr uint16_t kTypeBitSet32 = 11;  // 32 bits, read as an unsigned integer
inline constexpr uint16_t kTypeDouble = 12;    // 64-bit IEEE float
inline constexpr uint16_t kTypeInt64 = 13;     // signed 64-bit integer
inline constexpr uint16_t kTypeUInt64 = 14;    // 64-bit integer, read as signed
inline constexpr uint16_t kTypeBitSet64 = 15;  // 64 bits, read as a signed integer

}  // namespace udbf
