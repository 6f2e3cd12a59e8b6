/*
 * Checks the keyword lookup on a local table and on the two global ones. The local cases cover
 * repeated keywords, letter case and the closing null; the global ones rely on static
 * initialisation having filled the tables.
 */
#include "foundation/keyword_table.h"

#include <gtest/gtest.h>

TEST(KVRKeywordTable, LookupIsExactAndFirstMatchWins) {
  CKVRKeywordTable table{{"NONE", 0}, {"OXD", 1}, {"TQX", 2}, {"OXD", 7}, {nullptr, 0}, {"AFTER", 9}};
  struct {
    const char* keyword;
    int id;
  } cases[] = {
      {"OXD", 1},                                // a repeated keyword keeps its first id
      {"TQX", 2}, {"NONE", 0},    {"oxd", 0},    // case-sensitive
      {"", 0},    {"UNKNOWN", 0}, {"AFTER", 0},  // the null keyword closed the list
  };
  for (const auto& c : cases) EXPECT_EQ(table.Lookup(c.keyword), c.id) << c.keyword;
  // The first entry already closes the list, so its id 5 is not stored and even an empty keyword
  // yields 0.
  const CKVRKeywordTable empty{{nullptr, 5}};
  EXPECT_EQ(empty.Lookup(""), 0);
}

TEST(KVRKeywordTable, ConfigurationTablesAreBuiltBeforeMain) {
  EXPECT_EQ(AsciiLayoutNames.Lookup("CSV_TIME"), 1);
  EXPECT_EQ(AsciiLayoutNames.Lookup("TEXT"), 3);
  EXPECT_EQ(AsciiLayoutNames.Lookup("MARVO"), 9);
  EXPECT_EQ(AsciiLayoutNames.Lookup("CSV_DATETIME"), 0);  // no keyword selects it
  EXPECT_EQ(AsciiLayoutNames.Lookup("text"), 0);
  EXPECT_EQ(XAxisModeNames.Lookup("AUTO"), 1);
  EXPECT_EQ(XAxisModeNames.Lookup("auto"), 0);
}
