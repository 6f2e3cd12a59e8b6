// The shell's "open" behind a hook of the host. By default it launches
// nothing: the call is recorded, since a data file must not decide what runs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win_types.h"
#include "platform/window_types.h"

struct KVRShellCall {
  HWND owner = nullptr;
  std::string operation;
  std::string file;
  std::string parameters;
  std::string directory;
  int show = 0;
};
// The host's launcher; its result is what ShellExecute returns.
using KVRShellHook = std::function<HINSTANCE(const KVRShellCall&)>;
// Values above 32 report success, as the shell's own do.
HINSTANCE ShellExecute(HWND owner, const char* operation, const char* file, const char* parameters,
                       const char* directory, int show);
void KVRSetShellHook(KVRShellHook hook);  // empty: record only
std::vector<KVRShellCall> KVRShellCalls();
void KVRClearShellCalls();
