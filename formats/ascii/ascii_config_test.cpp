/*
 * Checks how a key list becomes ASCII settings, including what happens to keys that are absent,
 * misspelt or placed under a section. Each table row fills a fresh property list, reads it into a
 * configuration and compares a flat snapshot of the fields with the expected one. Title and
 * TabDecimalPoint stay outside the snapshot and are checked separately, because one is cleared by
 * reading and the other must stay untouched.
 */
#include "formats/ascii/ascii_config.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/property.h"

namespace {

// The expected rows are written by position, so the order of these members is part of the test
// data. Moving one means rewriting the rows, and two swapped integers would still compile.
struct ConfigFields {
  int format, loadXAxis;
  bool header;
  int loadSeparator, separator, loadDateFormat;
  int fieldLength, precision, average;
  bool interpolation;
  int timePrecision;
  bool loadIgnoreEmpty, loadSuppressGroup;
  int loadHeaderLines;
};

// Copies the settings in the member order of ConfigFields; the narrower integer fields widen to
// int without loss.
ConfigFields Fields(const CKVRAsciiConfig& c) {
  return {c.Format,
          c.LoadXAxis,
          c.Header,
          c.LoadSeparator,
          c.Separator,
          c.LoadDateFormat,
          c.FieldLength,
          c.Precision,
          c.Average,
          c.Interpolation,
          c.TimePrecision,
          c.LoadIgnoreEmpty,
          c.LoadSuppressGroup,
          c.LoadHeaderLines};
}

// A new member has to be added here too, or a difference in it goes unnoticed.
bool operator==(const ConfigFields& a, const ConfigFields& b) {
  return a.format == b.format && a.loadXAxis == b.loadXAxis && a.header == b.header &&
         a.loadSeparator == b.loadSeparator && a.separator == b.separator &&
         a.loadDateFormat == b.loadDateFormat && a.fieldLength == b.fieldLength &&
         a.precision == b.precision && a.average == b.average && a.interpolation == b.interpolation &&
         a.timePrecision == b.timePrecision && a.loadIgnoreEmpty == b.loadIgnoreEmpty &&
         a.loadSuppressGroup == b.loadSuppressGroup && a.loadHeaderLines == b.loadHeaderLines;
}

}  // namespace

TEST(KVRAsciiConfig, KeysGiveTheFieldsAndMissingKeysTheirFallbacks) {
  using Keys = std::vector<std::pair<std::string, std::string>>;
  // Read's fallbacks differ from the constructor for LoadXAxis and LoadIgnoreEmpty.
  const ConfigFields readDefaults{1, 0, true, 3, 0, 0, 0, 3, 0, false, 0, false, false, -1};
  // A key under a section is the section name, the character 0x1D and the key name. The literal is
  // cut before Format because F is a hexadecimal digit and would otherwise be read as part of the
  // escape.
  struct Case {
    const char* why;
    Keys keys;
    ConfigFields expected;
  } cases[] = {
      {"only Precision", {{"Precision", "5"}}, {1, 0, true, 3, 0, 0, 0, 5, 0, false, 0, false, false, -1}},
      {"lookups are case-sensitive", {{"Format", "text"}, {"LoadXAxis", "auto"}}, readDefaults},
      {"NONE means CSV_TIME", {{"Format", "NONE"}}, readDefaults},
      {"the read separator alone",
       {{"LoadSeparator", ";"}},
       {1, 0, true, 1, 0, 0, 0, 3, 0, false, 0, false, false, -1}},
      {"keys under a section are not seen",
       {{"S\x1D"
         "Format",
         "BDATA"},
        {"S\x1D"
         "Precision",
         "7"}},
       readDefaults},
      {"every key",
       {{"Format", "SPLASH"},
        {"LoadXAxis", "AUTO"},
        {"Header", "0"},
        {"LoadSeparator", "TAB"},
        {"Separator", "TAB"},
        {"LoadDateFormat", "YYDDMM"},
        {"FieldLength", "12"},
        {"Precision", "-2"},
        {"Average", "10"},
        {"Interpolation", "1"},
        {"TimePrecision", "3"},
        {"LoadIgnoreEmpty", "1"},
        {"LoadSuppressGroup", "1"},
        {"LoadHeaderLines", "4"}},
       {4, 1, false, 2, 2, 4, 12, -2, 10, true, 3, true, true, 4}},
      {"other separator texts",
       {{"LoadSeparator", ","}, {"Separator", ";"}, {"LoadDateFormat", "DDMMYY"}},
       {1, 0, true, 0, 1, 1, 0, 3, 0, false, 0, false, false, -1}},
      {"unknown texts fall to the last branch",
       {{"LoadSeparator", "tab"}, {"Separator", ","}, {"LoadDateFormat", "ddmmyy"}, {"Format", "IDL_LOGGER"}},
       {6, 0, true, 3, 0, 0, 0, 3, 0, false, 0, false, false, -1}},
  };
  for (const Case& c : cases) {
    CKVRPropertyList list;
    for (const auto& [k, v] : c.keys) list.SetText(k.c_str(), v.c_str());
    CKVRAsciiConfig config;
    // Both values differ from the constructor's, so the checks below can tell a cleared title and
    // an untouched decimal point from plain defaults.
    config.Title = "T";
    config.TabDecimalPoint = 0;
    EXPECT_EQ(config.Read(list), 0);
    EXPECT_TRUE(Fields(config) == c.expected) << c.why;
    EXPECT_EQ(config.GetTitle().GetLength(), 0) << c.why;
    EXPECT_EQ(config.TabDecimalPoint, 0) << c.why << ": no key sets it";
  }
  const CKVRAsciiConfig fresh;
  // The extra parentheses keep the commas of the braced list from splitting the macro's argument.
  EXPECT_TRUE(Fields(fresh) == (ConfigFields{1, 1, true, 3, 0, 0, 0, 3, 0, false, 0, true, false, -1}));
  EXPECT_EQ(fresh.TabDecimalPoint, 1);
}
