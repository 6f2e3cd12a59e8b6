// Reads arbitrary bytes as an INI-style file in both forms. Two include files
// (including each other, themselves and the input) are written beside it, so
// that INCLUDE lines in the input reach the include stack.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "foundation/config_reader.h"

namespace {

// Include files beside the input in the working directory (a scratch
// directory when run by the fuzz script).
void WriteIncludes() {
  static bool done = false;
  if (done) return;
  done = true;
  auto put = [](const char* name, const char* text) {
    FILE* f = fopen(name, "wb");
    if (!f) return;
    fputs(text, f);
    fclose(f);
  };
  put("cfz_a.ini", "ka=1\n[s|t]\nINCLUDE=cfz_b.ini\nkz=2");
  put("cfz_b.ini", "kb=1\nINCLUDE=cfz_a.ini\ninclude=cfz_b.ini\n|VALUE|=v\nINCLUDE=cfz_main.ini");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteIncludes();
  FILE* f = fopen("cfz_main.ini", "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);

  CKVRConfigReader reader;
  if (reader.Open("cfz_main.ini") != 0) return 0;
  CKVRPropertyList list;
  reader.ReadFlat(list, true, true);
  CKVRSettingsNode root;
  reader.ReadTree(root, (size & 1) == 0, true);
  return 0;
}
