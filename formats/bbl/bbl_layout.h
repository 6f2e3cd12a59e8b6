// The BBL file layout that the reader and the writer share: a 63-byte header,
// one 27-byte header per channel, rows of a double time and one float per
// channel, and the MD5 digest of everything before it as 32 hex digits.
#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/kvrstring.h"
#include "foundation/md5.h"
#include "foundation/timestamp.h"

namespace bbl {

constexpr uint32_t kHeaderSize = 63;
constexpr uint32_t kChannelHeaderSize = 27;
constexpr uint32_t kDigestSize = 32;
constexpr int kNameWidth = 16;
constexpr int kUnitWidth = 8;

// 1904-01-01 00:00:00, the origin of every time in the file.
inline CKVRTimeStamp Epoch1904() {
  CKVRTimeStamp epoch;
  epoch.SetDayNumber(1462.0);
  return epoch;
}

inline CKVRString Digest(const uint8_t* data, uint32_t n) {
  CKVRTools::CKVRMD5Checksum md5;
  md5.Update(reinterpret_cast<const char*>(data), n);
  CKVRString hex;
  md5.Final(hex);
  return hex;
}

}  // namespace bbl
