/*
 * Answers a save request by asking the installed hook for a path, then completes and checks it.
 * The caller's buffer is written only once every check has passed.
 */
#include "platform/file_dialog.h"

#include <cstring>
#include <mutex>

#include "platform/posix_fs.h"

namespace {

std::mutex g_mutex;
KVRFileDialogHook g_hook;

// Index just behind the last separator of either kind, 0 without one: "a/b.txt" gives 2.
size_t lastSeparator(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

void SetFileDialogHook(KVRFileDialogHook hook) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_hook = std::move(hook);
}

BOOL GetSaveFileName(OPENFILENAME* request) {
  if (request == nullptr || request->lpstrFile == nullptr || request->nMaxFile == 0) return FALSE;
  KVRFileDialogHook hook;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Copied so the hook runs unlocked and may itself call SetFileDialogHook.
    hook = g_hook;
  }
  std::string path;
  if (!hook || !hook(*request, path) || path.empty()) return FALSE;

  const size_t nameStart = lastSeparator(path);
  if (nameStart == path.size()) return FALSE;  // a directory is no file name
  // Only the name part is searched, so "a.b/c" still gets the extension.
  if (request->lpstrDefExt != nullptr && *request->lpstrDefExt != 0 &&
      path.find('.', nameStart) == std::string::npos)
    path += std::string(".") + request->lpstrDefExt;

  if (request->Flags & OFN_PATHMUSTEXIST) {
    const std::string directory = nameStart == 0 ? std::string(".") : path.substr(0, nameStart);
    platform::FileStatus status;
    if (!platform::StatPath(platform::ToOsPath(directory), &status) || !status.isDirectory) return FALSE;
  }
  // Measured with the extension and terminator included.
  if (path.size() + 1 > request->nMaxFile) return FALSE;
  std::memcpy(request->lpstrFile, path.c_str(), path.size() + 1);
  return TRUE;
}
