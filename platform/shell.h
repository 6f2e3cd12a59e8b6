// The shell's "open" and the modal dialog runner, both behind hooks of the
// host. By default the shell launches nothing: the call is recorded, since a
// data file must not decide what runs. Modal dialogs never wait: the runner
// records the call and gives the reply a test set (IDCANCEL unless set).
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

struct KVRModalCall {
  int templateId = 0;
  HWND owner = nullptr;
};
// Runs a modal dialog of the template for the owner: the host's answer, else
// the reply set by KVRSetModalReply.
using KVRModalHook = std::function<INT_PTR(const KVRModalCall&)>;
INT_PTR KVRRunModal(int templateId, HWND owner);
void KVRSetModalHook(KVRModalHook hook);
void KVRSetModalReply(INT_PTR reply);
std::vector<KVRModalCall> KVRModalCalls();
void KVRClearModalCalls();
