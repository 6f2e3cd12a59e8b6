/*
 * Builds a popup menu with a plain item and a sub-menu, changes texts by command id and by
 * position, and reads them back from the menus.
 */
#include "chart/menu_text.h"

#include <string>

#include <gtest/gtest.h>

namespace {

std::string text(HMENU menu, UINT item, UINT flags) {
  char buffer[64] = {};
  GetMenuString(menu, item, buffer, sizeof buffer, flags);
  return buffer;
}

TEST(MenuItemText, ByCommandOrByPositionKeepingSubMenus) {
  HMENU menu = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  AppendMenu(sub, MF_STRING, 8, "inner");
  AppendMenu(menu, MF_STRING, 7, "first");
  AppendMenu(menu, MF_POPUP, reinterpret_cast<uintptr_t>(sub), "sub");

  EXPECT_TRUE(SetMenuItemText(menu, 7, "Erste", false, false));
  EXPECT_EQ(text(menu, 7, MF_BYCOMMAND), "Erste");
  EXPECT_TRUE(SetMenuItemText(menu, 8, "Innen", false, false)) << "found in the sub-menu";
  EXPECT_EQ(text(sub, 0, MF_BYPOSITION), "Innen");
  EXPECT_TRUE(SetMenuItemText(menu, 1, "Untermenü", true, true));
  EXPECT_EQ(text(menu, 1, MF_BYPOSITION), "Untermenü");
  // The new text must leave the sub-menu's handle in place.
  EXPECT_EQ(GetSubMenu(menu, 1), sub);
  EXPECT_TRUE(SetMenuItemText(menu, 0, "", false, true));
  EXPECT_EQ(text(menu, 0, MF_BYPOSITION), "");
  EXPECT_FALSE(SetMenuItemText(menu, 99, "none", false, false));
  // The menu's positions end at 1, so 5 names no item.
  EXPECT_FALSE(SetMenuItemText(menu, 5, "none", false, true));
  // Destroys sub as well, which belongs to menu since the MF_POPUP append.
  DestroyMenu(menu);
}

}  // namespace
