/*
 * Records every ShellExecute call in a mutex-protected list and then asks the installed hook, if
 * there is one, for the result. Without a hook the call reports success with a fixed value above
 * 32.
 */
#include "platform/shell.h"

#include <mutex>

namespace {

struct ShellState {
  std::mutex mutex;
  KVRShellHook shellHook;
  std::vector<KVRShellCall> shellCalls;
};

ShellState& St() {
  static ShellState s;
  return s;
}

// A std::string must not be built from a null pointer, so null arguments are recorded as empty
// text.
std::string Text(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

}  // namespace

HINSTANCE ShellExecute(HWND owner, const char* operation, const char* file, const char* parameters,
                       const char* directory, int show) {
  KVRShellCall call{owner, Text(operation), Text(file), Text(parameters), Text(directory), show};
  // The hook is copied under the lock and called after it is released, so it may call the
  // functions of this layer, even replace itself, without a deadlock.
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
