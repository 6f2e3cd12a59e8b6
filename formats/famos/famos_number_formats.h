// The number formats of a FAMOS component (the |CP key's number format field
// and the |CI and version-1 |CP keys'), as the reader and the writer name
// them.
#pragma once

#include <cstdint>

namespace famos {

inline constexpr int32_t kFormatUInt8 = 1;       // unsigned 8-bit integer
inline constexpr int32_t kFormatInt8 = 2;        // signed 8-bit integer
inline constexpr int32_t kFormatUInt16 = 3;      // unsigned 16-bit integer
inline constexpr int32_t kFormatInt16 = 4;       // signed 16-bit integer
inline constexpr int32_t kFormatUInt32 = 5;      // unsigned 32-bit integer
inline constexpr int32_t kFormatInt32 = 6;       // signed 32-bit integer
inline constexpr int32_t kFormatFloat = 7;       // 32-bit IEEE float
inline constexpr int32_t kFormatDouble = 8;      // 64-bit IEEE float
inline constexpr int32_t kFormatDigital16 = 11;  // 16-bit digital word, one bit per digital channel
inline constexpr int32_t kFormatUInt48 = 13;     // 6-byte unsigned integer of time tracks

}  // namespace famos
