/*
 * Checks that each destination keyword gives its format id and that text outside the table,
 * including a lower-case spelling, gives 0.
 */
#include "app/file_format_names.h"

#include <gtest/gtest.h>

#include "formats/format_id.h"

TEST(FileFormatNames, DestinationKeywords) {
  struct {
    const char* keyword;
    int id;
  } cases[] = {
      {"NONE", KVR_FORMAT_NONE},
      {"OXD", KVR_FORMAT_OXD},
      {"TQX", KVR_FORMAT_TQX},
      {"ASCII", KVR_FORMAT_ASCII},
      {"FAMOS", KVR_FORMAT_FAMOS},
      {"DASYLAB", KVR_FORMAT_DASYLAB},
      {"MATLAB", KVR_FORMAT_MATLAB},
      {"UDB", KVR_FORMAT_UDB},
      {"WAV", KVR_FORMAT_WAV},
      {"DOUBLE", KVR_FORMAT_DOUBLE},
      {"FLOAT", KVR_FORMAT_FLOAT},
      {"BMP", KVR_FORMAT_BMP},
      {"GIF", KVR_FORMAT_GIF},
      {"JPG", KVR_FORMAT_JPG},
      // No keyword selects the little-endian UDBF or BBL writers.
      {"UDB_LE", 0},
      {"BBL", 0},
      {"ascii", 0},
      {"JPEG", 0},
      {"", 0},
  };
  // NONE has id 0 too, so its row would also pass if the keyword were absent from the table.
  for (const auto& c : cases) EXPECT_EQ(FileFormatNames.Lookup(c.keyword), c.id) << c.keyword;
}
