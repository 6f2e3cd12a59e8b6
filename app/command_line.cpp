/*
 * Turns the program's arguments into a CommandLineOptions and prints the usage text.
 * CommandLineTokens drops the program name, ParseCommandLine walks the tokens once from left to
 * right, and PreparePaths rewrites separators in the finished options, so it has to run after
 * parsing. Tokens that match no option are passed over without an error.
 */
#include "app/command_line.h"

#include <cstdio>

std::vector<CKVRString> CommandLineTokens(int argc, const char* const* argv) {
  std::vector<CKVRString> tokens;
  for (int i = 1; i < argc; ++i) tokens.emplace_back(argv[i]);
  return tokens;
}

namespace {

// Expects a token already in lower case, since the comparison is exact. The whole rest of the
// token must equal the name, so "/sd" does not match "s".
bool IsOption(const CKVRString& token, const char* name) {
  // name is given without its prefix; both "/name" and "-name" are accepted.
  if (token.GetLength() < 1) return false;
  char prefix = token.FirstChar();
  return (prefix == '/' || prefix == '-') && token.Mid(1) == name;
}

}  // namespace

CommandLineOptions ParseCommandLine(const std::vector<CKVRString>& tokens) {
  CommandLineOptions options;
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
  const size_t count = tokens.size();
  // The token after an option is its value, whatever it looks like.
  auto value = [&](size_t& i) { return ++i < count ? tokens[i] : CKVRString(); };
  for (size_t i = 0; i < count; ++i) {
    // Names are compared on this lowered copy; values are taken from tokens itself and so keep
    // their case.
    CKVRString token = tokens[i];
    token.MakeLower();
    bool matched = false;
    for (const PathOption& option : kPathOptions) {
      if (IsOption(token, option.name)) {
        // value moves i onto the value token and the loop's own step then passes it: for "/s",
        // "/d" the index goes 0, 1, 2, and "/d" becomes the source without being tested as an
        // option.
        options.*option.field = value(i);
        matched = true;
        break;
      }
    }
    if (matched) continue;
    if (IsOption(token, "ih")) {
      options.pictureHeight = value(i).ToLong();
    } else if (IsOption(token, "iw")) {
      options.pictureWidth = value(i).ToLong();
    }
  }
  return options;
}

// destinationFormat is left out because it holds a keyword, not a path: "a/b" stays "a/b".
void PreparePaths(CommandLineOptions& options) {
  CKVRString* paths[] = {&options.source,          &options.destination,
                         &options.sourceDirectory, &options.destinationDirectory,
                         &options.curveSettings,   &options.asciiConfiguration,
                         &options.channelSelection};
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
