/*
 * Exercises the global memory blocks and the clipboard that takes ownership of them. The clipboard
 * is shared by the whole process, so its tests open it, empty it first and close it at the end.
 * Ownership is checked from outside: a freed block reports GMEM_INVALID_HANDLE, and a deleted
 * metafile can't be deleted again.
 */
#include "platform/clipboard.h"

#include <cstring>

#include <gtest/gtest.h>

#include "platform/gdi.h"
#include "platform/global_memory.h"

namespace {

// The clipboard only stores and compares window handles, so made-up values will do; they must
// never reach a call that needs a real window.
HWND fakeWindow(uintptr_t n) { return reinterpret_cast<HWND>(n); }

TEST(GlobalMemory, BlocksKeepTheirBytesThroughResizeAndDieWhenFreed) {
  HGLOBAL h = GlobalAlloc(GHND, 4);
  ASSERT_NE(h, nullptr);
  char* p = static_cast<char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, "\0\0\0\0", 4), 0);
  std::memcpy(p, "abcd", 4);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 1u);
  // FALSE here is success: the lock count has dropped to zero.
  EXPECT_FALSE(GlobalUnlock(h));

  ASSERT_EQ(GlobalReAlloc(h, 8, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  EXPECT_EQ(GlobalSize(h), 8u);
  p = static_cast<char*>(GlobalLock(h));
  // The old four bytes survive the growth and GMEM_ZEROINIT clears the four added ones.
  EXPECT_EQ(std::memcmp(p, "abcd\0\0\0\0", 8), 0);
  GlobalUnlock(h);
  ASSERT_EQ(GlobalReAlloc(h, 2, GMEM_MOVEABLE), h);
  EXPECT_EQ(std::memcmp(GlobalLock(h), "ab", 2), 0);
  GlobalUnlock(h);

  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalFlags(h), GMEM_INVALID_HANDLE);
  // GlobalFree returns null on success and the handle itself on failure, so a second free gives h
  // back.
  EXPECT_EQ(GlobalFree(h), h);
  EXPECT_EQ(GlobalReAlloc(h, 4, GMEM_MOVEABLE), nullptr);
}

TEST(GlobalMemory, EmptyAndOversizedBlocks) {
  HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_NE(GlobalLock(empty), nullptr);
  GlobalUnlock(empty);
  GlobalFree(empty);
  // 2 GiB is refused outright rather than attempted.
  EXPECT_EQ(GlobalAlloc(GHND, size_t(1) << 31), nullptr);
  HGLOBAL h = GlobalAlloc(GHND, 1);
  EXPECT_EQ(GlobalReAlloc(h, size_t(1) << 31, GMEM_MOVEABLE), nullptr);
  // A failed resize must leave the old block alive at its old size.
  EXPECT_EQ(GlobalSize(h), 1u);
  GlobalFree(h);
}

TEST(Clipboard, OneOwnerAtATimeAndBlocksBelongToTheClipboard) {
  HWND a = fakeWindow(0x100), b = fakeWindow(0x200);
  ASSERT_TRUE(OpenClipboard(a));
  EXPECT_TRUE(OpenClipboard(a));
  EXPECT_FALSE(OpenClipboard(b));
  EXPECT_EQ(GetOpenClipboardWindow(), a);
  ASSERT_TRUE(EmptyClipboard());

  HGLOBAL first = GlobalAlloc(GHND, 3);
  std::memcpy(GlobalLock(first), "hi", 3);
  GlobalUnlock(first);
  EXPECT_EQ(SetClipboardData(CF_TEXT, first), first);
  EXPECT_EQ(GetClipboardData(CF_TEXT), first);
  HGLOBAL second = GlobalAlloc(GHND, 1);
  EXPECT_EQ(SetClipboardData(CF_TEXT, second), second);
  EXPECT_EQ(GlobalFlags(first), GMEM_INVALID_HANDLE) << "the replaced block is freed";
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(CloseClipboard());

  // Closing hides the data from the getter but does not drop it: window b finds the same block
  // further down.
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr) << "closed";
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  HGLOBAL mine = GlobalAlloc(GHND, 1);
  EXPECT_EQ(SetClipboardData(CF_TEXT, mine), nullptr);
  EXPECT_NE(GlobalFlags(mine), GMEM_INVALID_HANDLE) << "a refused block stays the caller's";
  GlobalFree(mine);

  ASSERT_TRUE(OpenClipboard(b));
  EXPECT_EQ(GetClipboardData(CF_TEXT), second);
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_EQ(GlobalFlags(second), GMEM_INVALID_HANDLE);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  CloseClipboard();
  // Emptying needs an open clipboard, even when there is nothing left to free.
  EXPECT_FALSE(EmptyClipboard());
}

TEST(Clipboard, RegisteredFormatsAreNamedWithoutCase) {
  const UINT csv = RegisterClipboardFormat("CSV");
  EXPECT_GE(csv, 0xC000u);
  EXPECT_EQ(RegisterClipboardFormat("csv"), csv);
  EXPECT_NE(RegisterClipboardFormat("Other"), csv);
  EXPECT_EQ(RegisterClipboardFormat(""), 0u);
}

}  // namespace

namespace {

// An enhanced metafile on the clipboard belongs to it: replacing or emptying
// deletes it, and only CF_ENHMETAFILE takes one.
TEST(Clipboard, AMetafileBelongsToTheClipboardOnceSet) {
  const auto record = [] {
    HDC dc = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    Rectangle(dc, 1, 1, 5, 5);
    return CloseEnhMetaFile(dc);
  };
  ASSERT_TRUE(OpenClipboard(fakeWindow(7)));
  EmptyClipboard();
  // Counted after emptying, so that a metafile left by an earlier test is not part of the
  // baseline.
  const int objects = KVRLiveGdiObjectCount();
  HENHMETAFILE first = record(), second = record();
  EXPECT_EQ(SetClipboardData(CF_TEXT, first), nullptr);  // stays the caller's
  EXPECT_EQ(SetClipboardData(CF_ENHMETAFILE, first), first);
  EXPECT_EQ(SetClipboardData(CF_ENHMETAFILE, second), second);
  EXPECT_FALSE(DeleteEnhMetaFile(first));  // deleted when replaced
  EXPECT_EQ(GetClipboardEnhMetaFile(), second);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_ENHMETAFILE));
  EmptyClipboard();
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_ENHMETAFILE));
  // Back at the baseline: one metafile went when it was replaced, the other when the clipboard was
  // emptied, and neither leaked.
  EXPECT_EQ(KVRLiveGdiObjectCount(), objects);
  CloseClipboard();
  EXPECT_EQ(GetClipboardEnhMetaFile(), nullptr);  // only while open
}

}  // namespace
