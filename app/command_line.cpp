/*
 * Turns the program's arguments into one quoted string and cuts that string back into tokens to
 * fill the run's options. ParseCommandLine drives NextCommandLineToken, which shortens the string
 * on each call until nothing is left; a recognised option takes a further token as its value.
 * PreparePaths is a separate step on the finished options, so parsing itself leaves slashes alone.
 */
#include "app/command_line.h"

#include <cstdio>

// The quotes keep an argument with blanks or commas in one piece when NextCommandLineToken reads
// the string back.
CKVRString BuildCommandString(int argc, const char* const* argv) {
  CKVRString command;
  for (int i = 1; i < argc; ++i) {
    command += '"';
    command += argv[i];
    command += "\" ";
  }
  return command;
}

void NextCommandLineToken(CKVRString& token, CKVRString& command) {
  token.Clear();
  // Leading blanks must go first, or the scan would stop at once and yield an empty token; a
  // string of blanks alone becomes empty here and ends the caller's loop.
  command.Trim();
  const char* text = command.CStr();
  int n = command.GetLength();
  bool inQuotes = false;
  int end = 0;
  for (; end < n; ++end) {
    char c = text[end];
    if (c == '"') {
      inQuotes = !inQuotes;
    } else if (!inQuotes && (c == ' ' || c == ',')) {
      break;
    }
  }
  // Taken before the Erase below, since text points into the string being cut.
  token.Assign(text, end);
  // The separator that ended the token goes with it, so every call makes
  // progress on a non-empty command string.
  command.Erase(0, end < n ? end + 1 : end);
  token.StripQuotes();
}

namespace {

bool IsOption(const CKVRString& token, const char* name) {
  // name is given without its prefix; both "/name" and "-name" are accepted.
  if (token.GetLength() < 1) return false;
  char prefix = token.FirstChar();
  // The rest must equal the name in full, so "/sd" is not taken for "s", nor is "--s", whose rest
  // is "-s".
  return (prefix == '/' || prefix == '-') && token.Mid(1) == name;
}

}  // namespace

CommandLineOptions ParseCommandLine(CKVRString command) {
  CommandLineOptions options;
  CKVRString token;
  CKVRString value;
  struct PathOption {
    const char* name;
    CKVRString CommandLineOptions::*field;
  };
  static const PathOption kPathOptions[] = {
      {"s", &CommandLineOptions::source},
      {"d", &CommandLineOptions::destination},
      {"sd", &CommandLineOptions::sourceDirectory},
      {"dd", &CommandLineOptions::destinationDirectory},
      {"df", &CommandLineOptions::destinationFormat},
      {"c", &CommandLineOptions::curveSettings},
      {"ac", &CommandLineOptions::asciiConfiguration},
      {"sel", &CommandLineOptions::channelSelection},
  };
  while (command.GetLength() > 0) {
    NextCommandLineToken(token, command);
    // Only the option name is lowered; the value is cut by a later call and keeps its case.
    token.MakeLower();
    bool matched = false;
    for (const PathOption& option : kPathOptions) {
      if (IsOption(token, option.name)) {
        NextCommandLineToken(options.*option.field, command);
        matched = true;
        break;
      }
    }
    if (matched) continue;
    if (IsOption(token, "ih")) {
      NextCommandLineToken(value, command);
      options.pictureHeight = value.ToLong();
    } else if (IsOption(token, "iw")) {
      NextCommandLineToken(value, command);
      options.pictureWidth = value.ToLong();
    }
  }
  return options;
}

void PreparePaths(CommandLineOptions& options) {
  CKVRString* paths[] = {&options.source,          &options.destination,
                         &options.sourceDirectory, &options.destinationDirectory,
                         &options.curveSettings,   &options.asciiConfiguration,
                         &options.channelSelection};
  // destinationFormat is left out because it is a keyword, not a path.
  for (CKVRString* path : paths) path->ReplaceChar('/', '\\');
}

void PrintUsage() {
  std::printf("\n*** Ombra Convert %s ***\n", "2.75");
  std::printf("Converts Measurement Data from one Format to another\n");
  std::printf("\nCommand Line Options:\n");
  std::printf("  /s   source_path\n");
  std::printf("  /d   destination_path\n");
  std::printf("  /sd  source_directory\n");
  std::printf("  /dd  destination_directory\n");
  std::printf("  /df  destination_format\n");
  std::printf("       (Values: ASCII, DASYLAB, OXD, FAMOS, MATLAB)\n");
  std::printf("  /c   curve_settings_path\n");
  std::printf("  /ac  ascci_config_path\n");
  std::printf("  /sel channel_selection_path\n");
  std::printf("\nExample: ombraconvert /s my_data.oxd /d mydata.csv /df ASCII /ac my_ascii_params.cfg\n");
  std::printf(
      "\nSource File Format is automatically recognized and can be:\nASCII, DASYLAB, OXD, FAMOS, "
      "MATLAB, Gantner-UDB or WAV\n");
}
