// The converter's command line: the command string built from the program
// arguments, its tokens and the options they set.
#pragma once

#include <cstdint>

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

// Each argument after the program name, in double quotes and followed by one
// blank; empty without arguments.
CKVRString BuildCommandString(int argc, const char* const* argv);

// Cuts the next token off the front of the command string: blanks and ','
// outside double quotes end it and are consumed with it; the token then loses
// one leading and one trailing double quote.
void NextCommandLineToken(CKVRString& token, CKVRString& command);

// The option loop: option names in any case, with '/' or '-'; each option's
// value is the next token; other tokens are skipped.
CommandLineOptions ParseCommandLine(CKVRString command);

// Turns '/' into '\' in every path option, the system's own path form.
void PreparePaths(CommandLineOptions& options);

// Prints the usage text.
void PrintUsage();
