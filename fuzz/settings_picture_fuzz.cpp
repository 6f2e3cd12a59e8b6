// Feeds arbitrary bytes as the curve-settings file of a picture conversion: a
// small measurement of a line, a step and a text channel is drawn with those
// settings (read as OXD when the bytes carry its magic, as XML when the first
// byte is '<', as an INI-style tree otherwise), laid out, rendered and saved
// as a BMP. No settings file may crash, hang or make the chart allocate
// without bound.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/convert.h"
#include "foundation/property.h"
#include "fuzz/fuzz_support.h"
#include "model/channel_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string source = fuzz::ScratchPath("measurement.csv");
  static const bool made = [] {
    static const char text[] =
        "Time;U1;U2;State\r\n"
        "s;V;mA;\r\n"
        "0;1.5;10;0\r\n"
        "0.5;2.5;20;1\r\n"
        "1;-1;20;1\r\n"
        "1.5;0.25;-5;2\r\n"
        "2;3;0;2\r\n";
    return fuzz::WriteScratch(source, reinterpret_cast<const uint8_t*>(text), sizeof text - 1);
  }();
  if (!made) return 0;
  // Includes would read other files of the machine.
  if (std::string(reinterpret_cast<const char*>(data), size).find("INCLUDE") != std::string::npos) return 0;
  const std::string settings =
      fuzz::ScratchPath(size > 0 && data[0] == '<' ? "settings.xml" : "settings.ini");
  if (!fuzz::WriteScratch(settings, data, size)) return 0;
  const CKVRPropertyList keys;
  const CKVRChannelList selection;
  ConvertFile(CKVRString(source.c_str()), CKVRString(fuzz::ScratchPath("picture.bmp").c_str()),
              KVR_FORMAT_BMP, CKVRString(settings.c_str()), keys, selection, 90, 120);
  return 0;
}
