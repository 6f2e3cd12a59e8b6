// Loads arbitrary bytes as an XML settings file and parses its root.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/xml_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/xml_file_fuzz_" + std::to_string(getpid()) + ".xml";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);

  CKVRXmlFile xml;
  if (xml.Load(path.c_str()) != 0) return 0;
  CKVRSettingsNode root;
  xml.Parse(root, true);
  return 0;
}
