// Draws a fuzzed measurement: the first byte chooses the source format and
// the picture (format and size), the rest is the source file, which the
// program's conversion reads, draws with its hidden chart and saves. Any
// measurement a reader gives (many channels, gaps, texts, x values, huge
// or NaN values and intervals) must draw without crash, hang or unbounded
// allocation, and a picture saved is exactly the size asked.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/convert.h"
#include "formats/oxd/oxd_file.h"
#include "foundation/property.h"
#include "fuzz/fuzz_support.h"
#include "model/channel_list.h"

namespace {

// One name per reader; "txt" reads as ASCII text.
const char* const kExtensions[] = {"oxd", "txt", "wav", "mat", "ddf", "dat", "bbl", "dbl"};

struct Picture {
  KVRFormatId id;
  const char* name;
  int width, height;
};
const Picture kPictures[] = {{KVR_FORMAT_BMP, "p.bmp", 160, 120},
                             {KVR_FORMAT_GIF, "p.gif", 97, 61},
                             {KVR_FORMAT_JPG, "p.jpg", 240, 30},
                             {KVR_FORMAT_BMP, "q.bmp", 7, 300}};

// Width and height from a BMP file's info header.
bool BmpSize(const std::string& path, int& width, int& height) {
  uint8_t b[26];
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  const bool read = std::fread(b, 1, sizeof b, f) == sizeof b;
  std::fclose(f);
  if (!read || b[0] != 'B' || b[1] != 'M') return false;
  const auto le32 = [&](size_t at) {
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                   uint32_t(b[at + 3]) << 24);
  };
  width = le32(18);
  height = le32(22) < 0 ? -le32(22) : le32(22);
  return true;
}

}  // namespace

// The default limit on samples without data bytes (2^28 doubles) would pass
// the fuzzer's memory limit; a lower one keeps the same paths in reach.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CKVROxdFile::SetDatalessSampleLimit(uint64_t{1} << 22);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char* extension = kExtensions[data[0] % (sizeof kExtensions / sizeof kExtensions[0])];
  const Picture& picture = kPictures[(data[0] >> 4) % (sizeof kPictures / sizeof kPictures[0])];
  const std::string source = fuzz::ScratchPath(std::string("measurement.") + extension);
  if (!fuzz::WriteScratch(source, data + 1, size - 1)) return 0;
  const std::string destination = fuzz::ScratchPath(picture.name);
  std::remove(destination.c_str());
  const CKVRPropertyList keys;
  const CKVRChannelList selection;
  const int result = ConvertFile(CKVRString(source.c_str()), CKVRString(destination.c_str()), picture.id,
                                 CKVRString(), keys, selection, picture.height, picture.width);
  if (result == 0 && picture.id == KVR_FORMAT_BMP) {
    int width = 0, height = 0;
    fuzz::Check(BmpSize(destination, width, height) && width == picture.width && height == picture.height);
  }
  return 0;
}
