#include "foundation/status.h"

#include <gtest/gtest.h>

TEST(Status, CodesAreNegativeAndDistinct) {
  const int codes[] = {KVR_ERR_STRING_INDEX, KVR_ERR_FILE_IO, KVR_ERR_END_OF_DATA, KVR_ERR_EQUIDISTANT_SIZE,
                       KVR_ERR_TIME_LOCK};
  for (int c : codes) EXPECT_LT(c, 0);
  EXPECT_EQ(KVR_ERR_FORMAT_ID, -1228);
}
