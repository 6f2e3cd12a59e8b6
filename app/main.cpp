// ombraconvert: converts one measurement file, or every file of a directory,
// into the destination format named on the command line.
#include <cstdio>
#include <new>
#include <vector>

#include "app/command_line.h"
#include "app/convert.h"
#include "app/file_format_names.h"
#include "foundation/filesystem.h"
#include "foundation/kvrstring.h"
#include "foundation/property.h"
#include "foundation/status.h"
#include "formats/format_id.h"
#include "model/channel_list.h"

namespace {

void CutTrailingBackslash(CKVRString& path) {
  if (path.LastChar() == '\\') path.RemoveLastChar();
}

// An option file that is a pipe, a device or a directory would wait or never
// end: it is refused as such a source is.
int RefuseOptionFile() {
  std::printf("Conversion Error: %ld\n", static_cast<long>(KVR_ERR_FILE_OPEN));
  return -1;
}

int Run(int argc, const char* const* argv) {
  const std::vector<CKVRString> tokens = CommandLineTokens(argc, argv);
  if (tokens.empty()) {
    PrintUsage();
    return -1;
  }
  CommandLineOptions options = ParseCommandLine(tokens);
  PreparePaths(options);
  // The window library's module initialisation of the original platform has
  // nothing to do here: the hidden chart window needs no module state.

  CKVRString keyword = options.destinationFormat;
  keyword.MakeUpper();
  int id = FileFormatNames.Lookup(keyword);
  if (id == KVR_FORMAT_NONE) id = KVR_FORMAT_OXD;
  const KVRFormatId formatId = static_cast<KVRFormatId>(id);

  CKVRPropertyList asciiKeys;
  if (options.asciiConfiguration.GetLength() > 0) {
    if (!FileExists(options.asciiConfiguration)) {
      std::printf("ASCII-Configuration %s not found\n", ConsolePath(options.asciiConfiguration).CStr());
      return -1;
    }
    if (IsSpecialOrDirectory(options.asciiConfiguration)) return RefuseOptionFile();
    // Unreadable or damaged files are not errors: the keys read before the
    // fault stay, and an empty list keeps the ASCII defaults.
    ReadAsciiConfiguration(options.asciiConfiguration, asciiKeys);
  }

  CKVRChannelList selection;
  if (options.channelSelection.GetLength() > 0) {
    if (!FileExists(options.channelSelection)) {
      std::printf("Channel selection %s not found\n", ConsolePath(options.channelSelection).CStr());
      return -1;
    }
    if (IsSpecialOrDirectory(options.channelSelection)) return RefuseOptionFile();
    // A file whose curve settings cannot be read gives no selection: every
    // channel is kept.
    ReadChannelSelection(options.channelSelection, selection);
  }

  // A picture side that is missing, 0 or negative takes the default of the
  // conversion.
  const int width = options.pictureWidth;
  const int height = options.pictureHeight;

  if (options.source.GetLength() > 0 && options.destination.GetLength() > 0) {
    if (!FileExists(options.source)) {
      std::printf("Source File %s not found\n", ConsolePath(options.source).CStr());
      return -1;
    }
    CKVRString directory = options.destination.DirectoryPart();
    if (directory.GetLength() > 0) CreateDirectoryPath(directory);
    int result;
    if (IsDirectory(options.source)) {
      result = KVR_ERR_FILE_OPEN;  // a directory cannot be read as a file
    } else {
      try {
        result = ConvertFile(options.source, options.destination, formatId, options.curveSettings, asciiKeys,
                             selection, height, width);
      } catch (...) {
        // The conversion turns its own faults into status codes; whatever
        // still escapes it must not abort the program.
        result = KVR_ERR_DATA_DAMAGED;
      }
    }
    if (result != 0) {
      std::printf("Conversion Error: %ld\n", static_cast<long>(result));
      return -1;
    }
    return 0;
  }

  if (options.sourceDirectory.GetLength() > 0 && options.destinationDirectory.GetLength() > 0) {
    CKVRString sourceDirectory = options.sourceDirectory;
    CutTrailingBackslash(sourceDirectory);
    if (!IsDirectory(sourceDirectory)) return -1;
    CKVRString destinationDirectory = options.destinationDirectory;
    CutTrailingBackslash(destinationDirectory);
    if (!IsDirectory(destinationDirectory)) CreateDirectoryPath(destinationDirectory);
    int converted = 0;
    try {
      converted = ConvertDirectory(sourceDirectory, destinationDirectory, formatId, options.curveSettings,
                                   asciiKeys, selection, height, width);
    } catch (...) {
      converted = 0;  // the directory run reports its own files; nothing escapes
    }
    if (converted > 0) std::printf("%ld files converted\n", static_cast<long>(converted));
    return 0;
  }

  std::printf("Not enough options for conversion\n");
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  int code;
  try {
    code = Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::printf("Conversion Error: %ld\n", static_cast<long>(KVR_ERR_DATA_DAMAGED));
    code = -1;
  } catch (int status) {
    std::printf("Conversion Error: %ld\n", static_cast<long>(status));
    code = -1;
  } catch (...) {
    std::printf("Conversion Error: %ld\n", static_cast<long>(KVR_ERR_DATA_DAMAGED));
    code = -1;
  }
  std::fflush(stdout);
  return code;
}
