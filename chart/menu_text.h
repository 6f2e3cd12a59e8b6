// Texts of menu items, set on the menus the chart and the grid show.
#pragma once

#include "foundation/kvrstring.h"
#include "platform/menu.h"

// Sets the text of the item given by command id or, with byPosition, by
// position. subMenu says that the item opens a sub-menu; the sub-menu stays.
// False when the menu has no such item.
bool SetMenuItemText(HMENU menu, UINT item, const CKVRString& text, bool subMenu, bool byPosition);
