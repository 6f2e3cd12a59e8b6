// A clipboard for this process alone, in the manner of Win32: one window at
// a time opens it; data are global memory blocks by format, and a block set
// on the clipboard belongs to it (emptying or replacing frees it). Formats
// are CF_TEXT, CF_ENHMETAFILE (an enhanced metafile rather than a block) and
// the formats registered by name. Every call may come from any thread.
#pragma once

#include "platform/gdi_handles.h"
#include "platform/global_memory.h"
#include "platform/win_types.h"

inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_BITMAP = 2;
inline constexpr UINT CF_ENHMETAFILE = 14;

// TRUE when the clipboard was closed or is already open for this window.
BOOL OpenClipboard(HWND owner);
// TRUE when it was open.
BOOL CloseClipboard();
// Frees every block on the clipboard; FALSE unless it is open.
BOOL EmptyClipboard();
// Places a block under a format (freeing the one there before); the block
// now belongs to the clipboard. Null, and the block stays the caller's,
// unless the clipboard is open and the block is alive.
HGLOBAL SetClipboardData(UINT format, HGLOBAL block);
// Places an enhanced metafile under CF_ENHMETAFILE (deleting the one there
// before); it now belongs to the clipboard. Null, and the metafile stays the
// caller's, unless the clipboard is open and the format is CF_ENHMETAFILE.
HENHMETAFILE SetClipboardData(UINT format, HENHMETAFILE metafile);
// The metafile on the clipboard while it is open, else null. It stays the
// clipboard's.
HENHMETAFILE GetClipboardEnhMetaFile();
// The block of a format while the clipboard is open, else null. It stays the
// clipboard's.
HGLOBAL GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
// The window that has the clipboard open, or null.
HWND GetOpenClipboardWindow();
// The id of a named format, from 0xC000 on; the same name (compared without
// regard to case) gives the same id. 0 for an empty name.
UINT RegisterClipboardFormat(const char* name);
