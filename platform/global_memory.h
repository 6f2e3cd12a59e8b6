// Global memory blocks in the manner of Win32, the currency of the clipboard:
// a block is reached through its handle and locked to get at its bytes.
// Handles are opaque numbers; a freed handle, or one never made, is ignored.
// Every call may come from any thread.
#pragma once

#include <cstddef>

#include "platform/win_types.h"

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GMEM_MODIFY = 0x0080;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// A block of bytes (zeroed with GMEM_ZEROINIT); null when it cannot be had.
// Blocks are limited to what a 32-bit process could hold (below 2 GiB).
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
// A new size for a block, its bytes kept (new bytes zeroed with
// GMEM_ZEROINIT) and its handle unchanged; a pointer from an earlier lock is
// no longer valid. Null, and the block unchanged, when it cannot be resized.
HGLOBAL GlobalReAlloc(HGLOBAL block, size_t bytes, UINT flags);
// The block's bytes, counting one more lock; null for a dead handle. A block
// of 0 bytes still gives a valid pointer.
void* GlobalLock(HGLOBAL block);
// Counts one lock less; TRUE while the block stays locked.
BOOL GlobalUnlock(HGLOBAL block);
// The block's size in bytes; 0 for a dead handle.
size_t GlobalSize(HGLOBAL block);
// Frees the block; null on success, else the handle itself.
HGLOBAL GlobalFree(HGLOBAL block);
inline constexpr UINT GMEM_LOCKCOUNT = 0x00FF;
inline constexpr UINT GMEM_INVALID_HANDLE = 0x8000;
// The block's lock count in the low byte (GMEM_LOCKCOUNT);
// GMEM_INVALID_HANDLE for a dead handle.
UINT GlobalFlags(HGLOBAL block);
