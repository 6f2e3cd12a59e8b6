// CKVRAsciiConfig: the settings that tune the ASCII reader and writers, with
// their defaults, filled from the flat key list of an ASCII configuration
// file. Also the layout and x-axis enumerations that the keys select.
#pragma once

#include <cstdint>

#include "foundation/kvrstring.h"

class CKVRPropertyList;

// The ASCII layouts. The reader recognises a file's layout from the file
// itself; the configured one chooses the writer.
enum KVRAsciiLayout : int {
  KVR_ASCII_NONE = 0,
  KVR_ASCII_CSV_TIME = 1,
  KVR_ASCII_CSV_DATETIME = 2,  // written only; no keyword selects it
  KVR_ASCII_TEXT = 3,
  KVR_ASCII_SPLASH = 4,
  KVR_ASCII_BDATA = 5,
  KVR_ASCII_IDL_LOGGER = 6,  // recognised, not written
  KVR_ASCII_CSV_SECONDS = 7,
  KVR_ASCII_DASYLAB = 8,        // recognised, not written
  KVR_ASCII_MARVO = 9,          // recognised, not written
  KVR_ASCII_ELAPSED_TIME = 10,  // recognised, not written
  KVR_ASCII_SOURCE_BLOCK = 11,  // recognised, not written
};

// How the reader treats the first column.
enum KVRXAxisMode : int {
  KVR_XAXIS_NONE = 0,
  KVR_XAXIS_AUTO = 1,  // an ascending first column becomes the x axis
};

class CKVRAsciiConfig {
 public:
  CKVRAsciiConfig() = default;
  ~CKVRAsciiConfig() = default;

  // Sets every field from the visible top-level keys of the list; a missing
  // key or an unknown value takes the key's fallback. Always 0.
  int Read(const CKVRPropertyList& keys);
  CKVRString GetTitle() const { return Title; }

  int Format = KVR_ASCII_CSV_TIME;  // layout written
  int LoadXAxis = KVR_XAXIS_AUTO;   // first-column handling on reading
  bool Header = true;               // writers: write the header lines
  int LoadSeparator = 3;            // reading: 0 ',' 1 ';' 2 TAB 3 detect
  int Separator = 0;                // writing: 0 ',' 1 ';' 2 TAB
  int TabDecimalPoint = 1;          // writing with TAB: 1 '.', else ','
  int LoadDateFormat = 0;           // 0 auto, 1 DDMMYY, 2 MMDDYY, 3 YYMMDD, 4 YYDDMM
  int16_t FieldLength = 0;          // TEXT layout: field width
  int16_t Precision = 3;            // writers: decimals of values
  int32_t Average = 0;              // writers: block averaging count
  bool Interpolation = false;       // writers: interpolate onto the time base
  int16_t TimePrecision = 0;        // writers: decimals of the time column
  bool LoadIgnoreEmpty = true;      // reading: drop channels without values
  bool LoadSuppressGroup = false;   // reading: no group names from the header
  int16_t LoadHeaderLines = -1;     // reading: header length, -1 detect
  CKVRString Title;                 // leads the name row of CSV_DATETIME
  // Writers: decimals of the rows' time cells (the first cell of
  // CSV_SECONDS, the fraction digits of the other layouts); -1 takes
  // Precision for CSV_SECONDS and TimePrecision for the others. No key sets
  // it: writing without a configuration chooses it from the data.
  int16_t TimeCellDecimals = -1;
};
