#include "platform/shell.h"

#include <mutex>

namespace {

struct ShellState {
  std::mutex mutex;
  KVRShellHook shellHook;
  std::vector<KVRShellCall> shellCalls;
  KVRModalHook modalHook;
  INT_PTR modalReply = IDCANCEL;
  std::vector<KVRModalCall> modalCalls;
};

ShellState& St() {
  static ShellState s;
  return s;
}

std::string Text(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

}  // namespace

HINSTANCE ShellExecute(HWND owner, const char* operation, const char* file, const char* parameters,
                       const char* directory, int show) {
  KVRShellCall call{owner, Text(operation), Text(file), Text(parameters), Text(directory), show};
  KVRShellHook hook;
  {
    std::lock_guard<std::mutex> lock(St().mutex);
    St().shellCalls.push_back(call);
    hook = St().shellHook;
  }
  // Nothing is launched without a host; the shell's "success" is reported.
  return hook ? hook(call) : reinterpret_cast<HINSTANCE>(uintptr_t(42));
}

void KVRSetShellHook(KVRShellHook hook) {
  std::lock_guard<std::mutex> lock(St().mutex);
  St().shellHook = std::move(hook);
}

std::vector<KVRShellCall> KVRShellCalls() {
  std::lock_guard<std::mutex> lock(St().mutex);
  return St().shellCalls;
}

void KVRClearShellCalls() {
  std::lock_guard<std::mutex> lock(St().mutex);
  St().shellCalls.clear();
}

INT_PTR KVRRunModal(int templateId, HWND owner) {
  KVRModalCall call{templateId, owner};
  KVRModalHook hook;
  INT_PTR reply;
  {
    std::lock_guard<std::mutex> lock(St().mutex);
    St().modalCalls.push_back(call);
    hook = St().modalHook;
    reply = St().modalReply;
  }
  return hook ? hook(call) : reply;
}

void KVRSetModalHook(KVRModalHook hook) {
  std::lock_guard<std::mutex> lock(St().mutex);
  St().modalHook = std::move(hook);
}

void KVRSetModalReply(INT_PTR reply) {
  std::lock_guard<std::mutex> lock(St().mutex);
  St().modalReply = reply;
}

std::vector<KVRModalCall> KVRModalCalls() {
  std::lock_guard<std::mutex> lock(St().mutex);
  return St().modalCalls;
}

void KVRClearModalCalls() {
  std::lock_guard<std::mutex> lock(St().mutex);
  St().modalCalls.clear();
}
