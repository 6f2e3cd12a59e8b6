// The common save-file dialog in the manner of Win32. Nobody sits at a
// headless screen, so the user's answer comes from a hook that tests install;
// without one every dialog is cancelled. A chosen name without an extension
// gets the default extension. File-must-exist is not applied: a save dialog
// that insists on an existing file could never name a new one.
#pragma once

#include <functional>
#include <string>

#include "platform/win_types.h"

inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

struct OPENFILENAME {
  DWORD lStructSize = sizeof(OPENFILENAME);
  HWND hwndOwner = nullptr;
  const char* lpstrFilter = nullptr;  // pairs of description and pattern, each zero-ended, then one more zero
  DWORD nFilterIndex = 0;
  char* lpstrFile = nullptr;  // in: the proposed name; out: the chosen path
  DWORD nMaxFile = 0;         // bytes of lpstrFile, its terminator included
  const char* lpstrTitle = nullptr;
  DWORD Flags = 0;
  const char* lpstrDefExt = nullptr;
};

// The user of a save dialog: sees the request and either sets the chosen
// path (in the system's '\' form or an operating-system path) and returns
// true, or returns false to cancel. It runs on the calling thread.
using KVRFileDialogHook = std::function<bool(const OPENFILENAME& request, std::string& path)>;
void SetFileDialogHook(KVRFileDialogHook hook);

// TRUE with the chosen path in lpstrFile. FALSE when cancelled, when the path
// does not fit into nMaxFile, or with OFN_PATHMUSTEXIST when its directory
// does not exist (the real dialog would not let the user confirm it).
BOOL GetSaveFileName(OPENFILENAME* request);
