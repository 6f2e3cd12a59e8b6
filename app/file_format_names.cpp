/*
 * Fills the keyword table from the format rows during static initialization and empties it again
 * at exit.
 */
#include "app/file_format_names.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "formats/datafile.h"

// constinit makes the empty table exist before any dynamic initializer runs, so no later
// constructor can wipe the keywords.
constinit CKVRKeywordTable FileFormatNames;

void InitFileFormatNames() {
  // The keywords of the format rows, in id order.
  std::vector<std::pair<const char*, int>> keywords;
  for (const KVRFormatRow& row : FormatRows())
    if (row.keyword != nullptr) keywords.emplace_back(row.keyword, row.id);
  FileFormatNames = CKVRKeywordTable(keywords);
  std::atexit(FreeFileFormatNames);
}

void FreeFileFormatNames() { FileFormatNames = CKVRKeywordTable(); }

namespace {
const bool kFileFormatNamesBuilt = (InitFileFormatNames(), true);
}  // namespace
