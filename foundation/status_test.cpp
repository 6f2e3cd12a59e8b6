/*
 * Holds a second, literal copy of the status numbers and compares each constant with it, so
 * changing a code in the header alone fails the test. A code that is added to the header is
 * covered only once it has a row here as well.
 */
#include "foundation/status.h"

#include <gtest/gtest.h>

#include <set>

// Every code against the system's status table: each has its own number, so
// a caller that tells failures apart by code never mistakes one for another.
TEST(Status, EveryCodeHasItsOwnNumber) {
  // CODE expands one row to the constant's value, the expected number and the constant's own name
  // as text, which lets a failure message name the code.
  const struct {
    int code;
    int want;
    const char* name;
  } codes[] = {
#define CODE(name, number) {name, number, #name}
      CODE(KVR_ERR_CHANNEL_KIND, -1016),
      CODE(KVR_ERR_CREATE_WINDOW, -1018),
      CODE(KVR_ERR_SEMAPHORE, -1022),
      CODE(KVR_ERR_STRING_INDEX, -1103),
      CODE(KVR_ERR_TIME_RANGE, -1106),
      CODE(KVR_ERR_FILE_IO, -1200),
      CODE(KVR_ERR_FILE_OPEN, -1201),
      CODE(KVR_ERR_NOT_FAMOS, -1202),
      CODE(KVR_ERR_FAMOS_VERSION, -1203),
      CODE(KVR_ERR_NOT_OPEN, -1204),
      CODE(KVR_ERR_END_OF_DATA, -1205),
      CODE(KVR_ERR_INDEX_RANGE, -1206),
      CODE(KVR_ERR_NOT_UDBF, -1207),
      CODE(KVR_ERR_NOT_OXD, -1209),
      CODE(KVR_ERR_NO_SETTINGS, -1210),
      CODE(KVR_ERR_KEY_MISSING, -1211),
      CODE(KVR_ERR_NOT_WAV, -1212),
      CODE(KVR_ERR_NOT_WRITABLE, -1213),
      CODE(KVR_ERR_LAYOUT_READ_ONLY, -1214),
      CODE(KVR_ERR_NOT_DASYLAB, -1216),
      CODE(KVR_ERR_DASYLAB_BLOCK, -1217),
      CODE(KVR_ERR_NO_DATA, -1218),
      CODE(KVR_ERR_UDBF_TYPE, -1219),
      CODE(KVR_ERR_UNKNOWN_RECORDS, -1221),
      CODE(KVR_ERR_IMAGE, -1223),
      CODE(KVR_ERR_CONFIG_LINE, -1224),
      CODE(KVR_ERR_PROPERTY_KIND, -1226),
      CODE(KVR_ERR_FORMAT_ID, -1228),
      CODE(KVR_ERR_NOT_MATLAB, -1229),
      CODE(KVR_ERR_MATLAB_CONTENT, -1230),
      CODE(KVR_ERR_WAV_ENCODING, -1231),
      CODE(KVR_ERR_UDBF_READ, -1232),
      CODE(KVR_ERR_SETTINGS_END, -1236),
      CODE(KVR_ERR_IMAGE_SOURCE, -1237),
      CODE(KVR_ERR_INCLUDE, -1238),
      CODE(KVR_ERR_NOT_XML, -1239),
      CODE(KVR_ERR_XML_END_TAG, -1241),
      CODE(KVR_ERR_DATA_DAMAGED, -1300),
      CODE(KVR_ERR_NOT_FOUND, -1302),
      CODE(KVR_ERR_TYPE_MISMATCH, -1303),
      CODE(KVR_ERR_LOCK_TIMEOUT, -1304),
      CODE(KVR_ERR_EQUIDISTANT_SIZE, -1305),
      CODE(KVR_ERR_TIME_LOCK, -1504),
#undef CODE
  };
  std::set<int> seen;
  for (const auto& c : codes) {
    EXPECT_EQ(c.code, c.want) << c.name;
    // Success is 0, or a count or index, so a failure code has to be negative to be told apart
    // from a valid result.
    EXPECT_LT(c.code, 0) << c.name;
    // Inserting a number that is already in the set gives second == false, so the later of two
    // equal codes is the one reported.
    EXPECT_TRUE(seen.insert(c.code).second) << c.name << " shares its number";
  }
}
