// Reads arbitrary bytes as a curve-settings file, in XML form when the first
// byte is '<' and in INI-style form otherwise, and fills curve settings from
// the tree. Reading the same tree twice must give the same lists.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "foundation/config_reader.h"
#include "foundation/xml_file.h"
#include "model/curve_settings_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz::ScratchPath("in.txt");
  if (!fuzz::WriteScratch(path, data, size)) return 0;

  CKVRSettingsNode root;
  if (size > 0 && data[0] == '<') {
    CKVRXmlFile xml;
    if (xml.Load(path.c_str()) != 0) return 0;
    xml.Parse(root, true);
  } else {
    CKVRConfigReader reader;
    if (reader.Open(path.c_str()) != 0) return 0;
    // Includes would read other files of the machine.
    reader.ReadTree(root, true, false);
  }

  CKVRCurveSettings first;
  CKVRCurveSettings second;
  ReadCurveSettingsTree(root, first, false);
  ReadCurveSettingsTree(root, second, false);
  if (first.Plots.GetCount() != second.Plots.GetCount() ||
      first.Fonts.GetCount() != second.Fonts.GetCount() ||
      first.EventTemplates.GetCount() != second.EventTemplates.GetCount())
    abort();
  for (int i = 0; i < first.Plots.GetCount(); ++i)
    if (!(first.Plots[i] == second.Plots[i])) abort();
  CKVRCurveSettings copy(first);
  if (copy.Plots.GetCount() != first.Plots.GetCount()) abort();
  return 0;
}
