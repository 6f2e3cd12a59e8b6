#include "chart/menu_text.h"

bool SetMenuItemText(HMENU menu, UINT item, const CKVRString& text, bool subMenu, bool byPosition) {
  (void)subMenu;  // a new text never takes an item's sub-menu away
  CKVRString copy = text;
  MENUITEMINFO info;
  info.fMask = MIIM_TYPE;
  info.fType = MFT_STRING;
  info.dwTypeData = copy.GetLength() ? &copy.At(0) : const_cast<char*>("");
  info.cch = static_cast<UINT>(copy.GetLength());
  return SetMenuItemInfo(menu, item, byPosition ? TRUE : FALSE, &info) != FALSE;
}
