/*
 * Exercises the menu calls on one sample resource: first loading, editing, deleting and ownership
 * of sub-menus, then popup tracking with a hook in the user's place. The steps of the first test
 * build on one another, so positions and counts further down depend on the deletions before them.
 * Each test destroys the top menu it loaded, which takes the sub-menus along.
 */
#include "platform/menu.h"

#include <string>

#include <gtest/gtest.h>

namespace {

constexpr UINT kMenu = 64001;

// The item must exist, since a failed lookup does not fill the buffer. Texts are cut at 63 bytes.
std::string text(HMENU menu, UINT item, UINT flags) {
  char buffer[64];
  GetMenuString(menu, item, buffer, sizeof buffer, flags);
  return buffer;
}

// The top menu has a single item, which opens the popup with five entries; "deep" lies one level
// further down.
HMENU loadSample() {
  RegisterMenuResource(kMenu, {{"popup",
                                0,
                                MF_POPUP,
                                {{"one", 11},
                                 {"two", 12, MF_GRAYED},
                                 {"", 0, MF_SEPARATOR},
                                 {"more", 0, MF_POPUP, {{"deep", 21}}},
                                 {"three", 13, MF_CHECKED}}}});
  return LoadMenu(nullptr, kMenu);
}

TEST(Menu, ResourcesLoadWithSubMenusAndEditByIdOrPosition) {
  EXPECT_EQ(LoadMenu(nullptr, 64999), nullptr);
  HMENU top = loadSample();
  ASSERT_NE(top, nullptr);
  HMENU popup = GetSubMenu(top, 0);
  ASSERT_NE(popup, nullptr);
  ASSERT_EQ(GetMenuItemCount(popup), 5);
  EXPECT_EQ(GetMenuItemID(popup, 0), 11u);
  EXPECT_EQ(GetMenuItemID(popup, 3), 0xFFFFFFFFu) << "a sub-menu has no id";
  EXPECT_EQ(GetMenuState(popup, 2, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
  HMENU deep = GetSubMenu(popup, 3);

  // By command the search reaches into sub-menus, from the top menu on.
  MENUITEMINFO info;
  // MIIM_TYPE covers type and text together, so id, state and sub-menu stay untouched.
  info.fMask = MIIM_TYPE;
  info.fType = MFT_STRING;
  char renamed[] = "Deep!";
  info.dwTypeData = renamed;
  // Id 21 is found from the top menu through "popup" and "more".
  ASSERT_TRUE(SetMenuItemInfo(top, 21, FALSE, &info));
  EXPECT_EQ(text(deep, 0, MF_BYPOSITION), "Deep!");
  char title[] = "More...";
  info.dwTypeData = title;
  ASSERT_TRUE(SetMenuItemInfo(popup, 3, TRUE, &info));
  EXPECT_EQ(text(popup, 3, MF_BYPOSITION), "More...");
  EXPECT_EQ(GetSubMenu(popup, 3), deep) << "a new title keeps the sub-menu";
  EXPECT_FALSE(SetMenuItemInfo(popup, 99, FALSE, &info));

  // Item 13 was loaded checked, so its previous state is MF_CHECKED; item 11 was not and reports
  // 0.
  EXPECT_EQ(CheckMenuItem(popup, 13, MF_UNCHECKED), DWORD(MF_CHECKED));
  EXPECT_EQ(CheckMenuItem(popup, 11, MF_BYCOMMAND | MF_CHECKED), 0u);
  EXPECT_EQ(GetMenuState(popup, 11, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  // The template's MF_GRAYED was stored as both bits, so the previous state is 3 and not 1.
  EXPECT_EQ(EnableMenuItem(popup, 12, MF_ENABLED), BOOL(MFS_GRAYED));
  EXPECT_EQ(EnableMenuItem(popup, 11, MF_GRAYED), 0);
  EXPECT_EQ(EnableMenuItem(popup, 99, MF_GRAYED), -1);
  EXPECT_EQ(CheckMenuItem(popup, 99, MF_CHECKED), 0xFFFFFFFFu);

  // Deleting by position shifts what follows; a deleted sub-menu dies with it.
  ASSERT_TRUE(DeleteMenu(popup, 3, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(deep));
  ASSERT_TRUE(DeleteMenu(popup, 12, MF_BYCOMMAND));
  // Of five items "more" and "two" are gone; "one", the separator and "three" remain, with 13 at
  // position 2.
  ASSERT_EQ(GetMenuItemCount(popup), 3);
  EXPECT_EQ(GetMenuItemID(popup, 2), 13u);
  // Position 3 equals the count and is therefore just past the end.
  EXPECT_FALSE(DeleteMenu(popup, 3, MF_BYPOSITION));

  ASSERT_TRUE(AppendMenu(popup, MF_SEPARATOR, 0, nullptr));
  ASSERT_TRUE(AppendMenu(popup, MF_STRING, 500, "user"));
  // The new separator took position 3, so the string item is at 4 and the sub-menu added below at
  // 5.
  EXPECT_EQ(GetMenuItemID(popup, 4), 500u);
  EXPECT_EQ(text(popup, 500, MF_BYCOMMAND), "user");

  HMENU detached = CreatePopupMenu();
  ASSERT_TRUE(AppendMenu(detached, MF_STRING, 7, "x"));
  ASSERT_TRUE(AppendMenu(popup, MF_POPUP, reinterpret_cast<uintptr_t>(detached), "sub"));
  ASSERT_TRUE(RemoveMenu(popup, 5, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(detached)) << "a removed sub-menu stays the caller's";
  DestroyMenu(detached);

  ASSERT_TRUE(DestroyMenu(top));
  EXPECT_FALSE(IsMenu(popup));
  EXPECT_EQ(GetMenuItemCount(popup), -1);
  EXPECT_FALSE(DestroyMenu(top));
}

TEST(Menu, TrackedMenusAreAnsweredByTheHook) {
  HMENU top = loadSample();
  HMENU popup = GetSubMenu(top, 0);
  // The owner is merely handed through to the hook, so a made-up handle will do.
  HWND owner = reinterpret_cast<HWND>(0x4711);
  EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 1, 2, 0, owner, nullptr), 0) << "no hook: cancelled";

  // The answer is what the hook returns, the result what the caller gets: ids that are grayed or
  // missing turn into 0.
  struct Case {
    UINT answer;
    BOOL result;
    const char* why;
  } cases[] = {
      {11, 11, "an enabled item"}, {21, 21, "an item of a sub-menu"},
      {12, 0, "a grayed item"},    {99, 0, "no such item"},
      {0, 0, "cancelled"},
  };
  for (const Case& c : cases) {
    int seenX = 0, seenY = 0;
    HWND seenOwner = nullptr;
    // The lambda refers to locals of this round and is replaced in the next one before the menu is
    // tracked again.
    SetTrackPopupMenuHook([&](HMENU menu, UINT flags, int x, int y, HWND o) -> UINT {
      EXPECT_EQ(menu, popup);
      EXPECT_TRUE(flags & TPM_RETURNCMD);
      seenX = x, seenY = y, seenOwner = o;
      return c.answer;
    });
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY, 30, 40, 0, owner, nullptr), c.result)
        << c.why;
    EXPECT_EQ(seenX, 30);
    EXPECT_EQ(seenY, 40);
    EXPECT_EQ(seenOwner, owner);
  }
  SetTrackPopupMenuHook([](HMENU, UINT, int, int, HWND) -> UINT { return 11; });
  // Without TPM_RETURNCMD the result says whether a command was chosen, so it is TRUE and not 11.
  EXPECT_EQ(TrackPopupMenu(popup, 0, 0, 0, 0, owner, nullptr), TRUE);
  SetTrackPopupMenuHook(nullptr);
  DestroyMenu(top);
  // A destroyed menu gives 0, the same value as a cancelled one.
  EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 0);
}

}  // namespace
