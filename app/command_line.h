// The converter's command line: its tokens and the options they set.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/kvrstring.h"

// The run's options; every path and the keyword keep their case. Paths are in
// the form given on the command line (see PreparePaths).
struct CommandLineOptions {
  CKVRString source;                // /s
  CKVRString destination;           // /d
  CKVRString sourceDirectory;       // /sd
  CKVRString destinationDirectory;  // /dd
  CKVRString destinationFormat;     // /df
  CKVRString curveSettings;         // /c
  CKVRString asciiConfiguration;    // /ac
  CKVRString channelSelection;      // /sel
  int32_t pictureHeight = 0;        // /ih
  int32_t pictureWidth = 0;         // /iw
};

// The arguments after the program name, each one token exactly as it was
// given: blanks, commas and double quotes inside an argument stay in it.
std::vector<CKVRString> CommandLineTokens(int argc, const char* const* argv);

// The option loop: option names in any case, with '/' or '-'; each option's
// value is the next token (empty after the last one); other tokens are
// skipped.
CommandLineOptions ParseCommandLine(const std::vector<CKVRString>& tokens);

// Turns '/' into '\' in every path option, the system's own path form.
void PreparePaths(CommandLineOptions& options);

// Prints the usage text.
void PrintUsage();
