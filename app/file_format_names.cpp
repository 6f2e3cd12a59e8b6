#include "app/file_format_names.h"

#include <cstdlib>

#include "formats/format_id.h"

constinit CKVRKeywordTable FileFormatNames;

void InitFileFormatNames() {
  FileFormatNames = CKVRKeywordTable{
      {"NONE", KVR_FORMAT_NONE},     {"OXD", KVR_FORMAT_OXD},     {"TQX", KVR_FORMAT_TQX},
      {"ASCII", KVR_FORMAT_ASCII},   {"FAMOS", KVR_FORMAT_FAMOS}, {"DASYLAB", KVR_FORMAT_DASYLAB},
      {"MATLAB", KVR_FORMAT_MATLAB}, {"UDB", KVR_FORMAT_UDB},     {"WAV", KVR_FORMAT_WAV},
      {"DOUBLE", KVR_FORMAT_DOUBLE}, {"FLOAT", KVR_FORMAT_FLOAT}, {"BMP", KVR_FORMAT_BMP},
      {"GIF", KVR_FORMAT_GIF},       {"JPG", KVR_FORMAT_JPG},     {nullptr, 0}};
  std::atexit(FreeFileFormatNames);
}

void FreeFileFormatNames() { FileFormatNames = CKVRKeywordTable(); }

namespace {
const bool kFileFormatNamesBuilt = (InitFileFormatNames(), true);
}  // namespace
