// CKVRKeywordTable: fixed (keyword, id) pairs with an exact, case-sensitive
// lookup. The tables below are built before main runs and released at exit.
#pragma once

#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "foundation/kvrstring.h"

class CKVRKeywordTable {
 public:
  constexpr CKVRKeywordTable() = default;
  // Pairs in order; a null keyword closes the list (the entries after it are
  // not taken), as in the table definitions of the configuration.
  CKVRKeywordTable(std::initializer_list<std::pair<const char*, int>> pairs);
  explicit CKVRKeywordTable(std::span<const std::pair<const char*, int>> pairs);
  ~CKVRKeywordTable() = default;

  // The id of the first entry equal byte for byte; 0 when none matches.
  int Lookup(const CKVRString& keyword) const noexcept;

 private:
  std::vector<CKVRString> names;
  std::vector<int> ids;
};

// Values of the ASCII configuration key "Format": "NONE" 0, "CSV_TIME" 1,
// "TEXT" 3, "SPLASH" 4, "BDATA" 5, "IDL_LOGGER" 6, "CSV_SECONDS" 7,
// "DASYLAB" 8, "MARVO" 9.
extern CKVRKeywordTable AsciiLayoutNames;
// Values of the ASCII configuration key "LoadXAxis": "NONE" 0, "AUTO" 1.
extern CKVRKeywordTable XAxisModeNames;

// Start-up construction (run by static initialisation; each registers its
// Free function to run at exit) and exit-time release.
void InitAsciiLayoutNames();
void FreeAsciiLayoutNames();
void InitXAxisModeNames();
void FreeXAxisModeNames();
