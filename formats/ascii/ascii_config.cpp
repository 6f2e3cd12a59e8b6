/*
 * Turns the text keys of an ASCII configuration into the numbers and flags of the settings object.
 * Keywords go through name tables or exact, case-sensitive comparisons, while plain values come
 * from the list together with a fallback. The keys do not depend on one another, so their order is
 * free. TabDecimalPoint and TimeCellDecimals keep whatever they held before the call.
 */
#include "formats/ascii/ascii_config.h"

#include "foundation/keyword_table.h"
#include "foundation/property.h"

namespace {

// The text of a key, or the empty text when the key is missing.
CKVRString KeyText(const CKVRPropertyList& keys, const char* name) {
  CKVRString text;
  keys.GetAsString(name, text);
  return text;
}

}  // namespace

int CKVRAsciiConfig::Read(const CKVRPropertyList& keys) {
  Format = AsciiLayoutNames.Lookup(KeyText(keys, "Format"));
  // A missing key, an unknown keyword and the keyword NONE itself end up here, so a writer is
  // still chosen.
  if (Format == KVR_ASCII_NONE) Format = KVR_ASCII_CSV_TIME;

  LoadXAxis = XAxisModeNames.Lookup(KeyText(keys, "LoadXAxis"));

  keys.GetAsBoolOr("Header", Header, true);

  const CKVRString loadSeparator = KeyText(keys, "LoadSeparator");
  if (loadSeparator == ";")
    LoadSeparator = 1;
  else if (loadSeparator == ",")
    LoadSeparator = 0;
  else if (loadSeparator == "TAB")
    LoadSeparator = 2;
  else
    LoadSeparator = 3;

  const CKVRString separator = KeyText(keys, "Separator");
  // The comma needs no branch: it shares the value 0 with missing and unknown texts.
  if (separator == ";")
    Separator = 1;
  else if (separator == "TAB")
    Separator = 2;
  else
    Separator = 0;

  const CKVRString dateFormat = KeyText(keys, "LoadDateFormat");
  if (dateFormat == "DDMMYY")
    LoadDateFormat = 1;
  else if (dateFormat == "MMDDYY")
    LoadDateFormat = 2;
  else if (dateFormat == "YYMMDD")
    LoadDateFormat = 3;
  else if (dateFormat == "YYDDMM")
    LoadDateFormat = 4;
  else
    LoadDateFormat = 0;

  keys.GetAsShortOr("FieldLength", FieldLength, 0);
  keys.GetAsShortOr("Precision", Precision, 3);
  keys.GetAsLongOr("Average", Average, 0);
  keys.GetAsBoolOr("Interpolation", Interpolation, false);
  keys.GetAsShortOr("TimePrecision", TimePrecision, 0);
  // A configuration that names some keys but not these switches first-column
  // detection off and keeps empty channels.
  keys.GetAsBoolOr("LoadIgnoreEmpty", LoadIgnoreEmpty, false);
  keys.GetAsBoolOr("LoadSuppressGroup", LoadSuppressGroup, false);
  keys.GetAsShortOr("LoadHeaderLines", LoadHeaderLines, -1);

  // No key supplies a title, so one left from earlier use must not survive a new configuration.
  Title.Clear();
  return 0;
}
