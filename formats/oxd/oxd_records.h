// OXD record tags and the byte sizes of the shared field forms.
//
// An OXD file is the ten magic bytes "KIVORA-KVD" followed by records with no
// count and no end marker. Every record starts with a one-byte tag; what
// follows depends on the tag's framing:
//   data record          tag, index field, size field, payload
//   single-value record  tag, index field, payload of 1, 2, 4 or 8 bytes
//   sized record         tag, size field, payload
// All numbers are little-endian.
#pragma once

#include <cstdint>

#include "foundation/kvrstring.h"

namespace oxd {

inline constexpr char kMagic[] = "KIVORA-KVD";
inline constexpr int kMagicSize = 10;
// Offset of the first record; every reading pass starts here.
inline constexpr int64_t kRecordsStart = 10;

// Longest text a string field (one length byte) and a long-string field
// (index-field length) can hold. Longer texts are cut when written so that
// the record stream stays in step.
inline constexpr int kMaxShortString = 255;
inline constexpr int kMaxLongString = 65535;

// Tags this system writes, and the older forms its readers know.
enum Tag : uint8_t {
  kTagChannelHeaderSeconds = 1,  // channel header, start as 32-bit seconds
  kTagWindow1 = 2,
  kTagXAxis1 = 3,
  kTagYAxis1 = 4,
  kTagPlot1 = 5,
  kTagXAxis2 = 6,
  kTagYAxis2 = 7,
  kTagChannelHeader2 = 8,
  kTagLimit = 9,
  kTagMarker1 = 10,
  kTagXPackedNoCount = 13,
  kTagPackedNoCount = 14,
  kTagXUInt8 = 17,
  kTagUInt8 = 18,
  kTagXUInt16 = 21,
  kTagUInt16 = 22,
  kTagXUInt32 = 25,
  kTagUInt32 = 26,
  kTagXSingleFloat = 27,
  kTagSingleFloat = 28,
  kTagXFloat = 29,
  kTagFloat = 30,
  kTagXSingleDouble = 31,
  kTagSingleDouble = 32,
  kTagXDouble = 33,
  kTagDouble = 34,
  kTagXDelta = 35,
  kTagDelta = 36,
  kTagXPacked = 37,
  kTagPacked = 38,
  kTagGapRun = 39,
  kTagPropertyDoubleOld = 42,
  kTagPropertyTextOld = 43,
  kTagPropertyBool = 44,
  kTagPropertyShort = 45,
  kTagPropertyTextWord = 46,  // u16 size without escape
  kTagPropertyLong = 47,
  kTagPropertyDoubleWord = 48,  // u16 size without escape
  kTagPropertyDouble = 49,
  kTagPropertyText = 50,
  kTagPropertyInt64 = 51,
  kTagPropertyDate = 52,
  kTagPropertyDateTime = 53,
  kTagFont = 61,
  kTagWindow2 = 62,
  kTagXAxis3 = 63,
  kTagYAxis3 = 64,
  kTagPlot2 = 65,
  kTagMarker2 = 66,
  kTagChannelHeader3 = 67,
  kTagSubWindow = 68,
  kTagWindow3 = 69,
  kTagPlot3 = 70,
  kTagYAxis4 = 71,
  kTagWindow4 = 76,
  kTagWindow5 = 77,
  kTagXAxis = 78,
  kTagText16 = 82,
  kTagEventTemplate = 83,
  kTagPlot4 = 84,
  kTagMarker = 85,
  kTagWindow6 = 87,
  kTagYAxis5 = 90,
  kTagText32Old = 91,
  kTagWindow7 = 92,
  kTagPicture = 93,
  kTagPlot5 = 94,
  kTagPlot6 = 99,
  kTagEnd = 101,
  kTagYAxis6 = 102,
  kTagPlot = 103,
  kTagYAxis = 104,
  kTagWindow = 105,
  kTagChannelHeader = 106,
  kTagText32 = 107,
};

// Bytes a field takes when written.
inline constexpr uint32_t IndexFieldBytes(uint32_t value) { return value < 255 ? 1u : 3u; }
inline constexpr uint32_t SizeFieldBytes(uint32_t value) { return value < 65535 ? 2u : 6u; }
// Text bytes a string (long-string) field keeps of s.
inline uint32_t ShortStringLength(const CKVRString& s) {
  const int n = s.GetLength();
  return static_cast<uint32_t>(n < kMaxShortString ? n : kMaxShortString);
}
inline uint32_t LongStringLength(const CKVRString& s) {
  const int n = s.GetLength();
  return static_cast<uint32_t>(n < kMaxLongString ? n : kMaxLongString);
}
// Whole field: length byte(s) and text.
inline uint32_t ShortStringBytes(const CKVRString& s) { return 1 + ShortStringLength(s); }
inline uint32_t LongStringBytes(const CKVRString& s) {
  const uint32_t n = LongStringLength(s);
  return IndexFieldBytes(n) + n;
}

}  // namespace oxd
