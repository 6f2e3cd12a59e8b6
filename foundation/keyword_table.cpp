/*
 * Stores keywords and their ids in two parallel vectors and searches them linearly. The global
 * tables start out empty and are filled during this unit's dynamic initialisation, so a lookup
 * made earlier by another static initialiser finds nothing and returns 0.
 */
#include "foundation/keyword_table.h"

#include <cstdlib>

CKVRKeywordTable::CKVRKeywordTable(std::initializer_list<std::pair<const char*, int>> pairs)
    : CKVRKeywordTable(std::span<const std::pair<const char*, int>>(pairs.begin(), pairs.size())) {}

CKVRKeywordTable::CKVRKeywordTable(std::span<const std::pair<const char*, int>> pairs) {
  for (const auto& [keyword, id] : pairs) {
    // The two vectors grow together, so index i always names one pair.
    if (!keyword) break;
    names.emplace_back(keyword);
    ids.push_back(id);
  }
}

int CKVRKeywordTable::Lookup(const CKVRString& keyword) const noexcept {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == keyword) return ids[i];
  // An unknown keyword therefore gives the same result as one stored with id 0, such as "NONE".
  return 0;
}

// Constant-initialised empty, so that no static initialiser elsewhere can meet
// a table that is not yet constructed; filled by the Init functions below.
constinit CKVRKeywordTable AsciiLayoutNames;
constinit CKVRKeywordTable XAxisModeNames;

void InitAsciiLayoutNames() {
  AsciiLayoutNames =
      CKVRKeywordTable{{"NONE", 0},       {"CSV_TIME", 1},    {"TEXT", 3},    {"SPLASH", 4}, {"BDATA", 5},
                       {"IDL_LOGGER", 6}, {"CSV_SECONDS", 7}, {"DASYLAB", 8}, {"MARVO", 9},  {nullptr, 0}};
  std::atexit(FreeAsciiLayoutNames);
}

void FreeAsciiLayoutNames() { AsciiLayoutNames = CKVRKeywordTable(); }

void InitXAxisModeNames() {
  XAxisModeNames = CKVRKeywordTable{{"NONE", 0}, {"AUTO", 1}, {nullptr, 0}};
  std::atexit(FreeXAxisModeNames);
}

void FreeXAxisModeNames() { XAxisModeNames = CKVRKeywordTable(); }

namespace {
// The comma expression runs both Init functions in order for their side effects.
const bool kTablesBuilt = (InitAsciiLayoutNames(), InitXAxisModeNames(), true);
}  // namespace
