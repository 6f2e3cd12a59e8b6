// Menus in the manner of Win32: menus behind handles, built from resources
// by id or item by item, with string, separator and sub-menu items, check
// and enable states, and popup tracking. Nobody sits at a headless screen,
// so the choice of a tracked menu comes from a hook that tests install;
// without one every popup is cancelled. Every call may come from any thread.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/win_types.h"

inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_SEPARATOR = 0x0800;

inline constexpr UINT MIIM_STATE = 0x0001;
inline constexpr UINT MIIM_ID = 0x0002;
inline constexpr UINT MIIM_SUBMENU = 0x0004;
inline constexpr UINT MIIM_TYPE = 0x0010;
inline constexpr UINT MIIM_STRING = 0x0040;
inline constexpr UINT MIIM_FTYPE = 0x0100;
inline constexpr UINT MFT_STRING = 0x0000;
inline constexpr UINT MFT_SEPARATOR = 0x0800;
inline constexpr UINT MFS_ENABLED = 0x0000;
inline constexpr UINT MFS_GRAYED = 0x0003;
inline constexpr UINT MFS_DISABLED = MFS_GRAYED;
inline constexpr UINT MFS_CHECKED = 0x0008;

inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

struct MENUITEMINFO {
  UINT cbSize = sizeof(MENUITEMINFO);
  UINT fMask = 0;
  UINT fType = 0;
  UINT fState = 0;
  UINT wID = 0;
  HMENU hSubMenu = nullptr;
  char* dwTypeData = nullptr;  // the text; GetMenuItemInfo fills at most cch bytes
  UINT cch = 0;
};

// One item of a menu resource: a string item with its command id, a
// separator (MF_SEPARATOR) or a sub-menu (MF_POPUP, with its items); flags
// may also carry MF_CHECKED and MF_GRAYED.
struct KVRMenuTemplateItem {
  KVRMenuTemplateItem(const char* text, UINT id = 0, UINT flags = MF_STRING,
                      std::vector<KVRMenuTemplateItem> items = {})
      : text(text), id(id), flags(flags), items(std::move(items)) {}
  const char* text;
  UINT id;
  UINT flags;
  std::vector<KVRMenuTemplateItem> items;
};

// Makes a menu resource known under its id (a later one replaces it).
void RegisterMenuResource(UINT id, std::vector<KVRMenuTemplateItem> items);

HMENU CreateMenu();
HMENU CreatePopupMenu();
// A new menu built from the resource; null when there is none. There is one
// resource module in this process, so the instance is not looked at.
HMENU LoadMenu(HINSTANCE instance, UINT id);
// Destroys the menu with its sub-menus.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);

// Items are named by command id (MF_BYCOMMAND, searched in sub-menus too) or
// by position (MF_BYPOSITION) in the flags, or byPosition for the item-info calls.
int GetMenuItemCount(HMENU menu);                      // -1 for a dead handle
UINT GetMenuItemID(HMENU menu, int position);          // 0xFFFFFFFF for sub-menus and missing items
HMENU GetSubMenu(HMENU menu, int position);            // null unless that item opens one
UINT GetMenuState(HMENU menu, UINT item, UINT flags);  // MF_ flags; 0xFFFFFFFF when missing
// Copies the text into buffer (at most max - 1 bytes and a zero); its length.
int GetMenuString(HMENU menu, UINT item, char* buffer, int max, UINT flags);
// Appends a string item (id), a separator or, with MF_POPUP, the sub-menu
// passed in idOrSubMenu, which then belongs to the menu.
BOOL AppendMenu(HMENU menu, UINT flags, uintptr_t idOrSubMenu, const char* text);
// Removes the item; a sub-menu it opens is destroyed with it.
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
// Removes the item; a sub-menu it opens stays alive for the caller.
BOOL RemoveMenu(HMENU menu, UINT item, UINT flags);
// Previous MF_CHECKED state, or 0xFFFFFFFF when the item is missing.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
// Previous MF_GRAYED and MF_DISABLED state, or 0xFFFFFFFF when missing.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFO* info);
BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFO* info);

// Shows the popup menu at (x, y) for the owner and waits for the choice. With
// TPM_RETURNCMD the result is the chosen command id, 0 when the menu was
// cancelled; otherwise TRUE when a command was chosen. A chosen id that is no
// enabled string item of the menu counts as a cancel.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);

// The user of a tracked menu: gets the menu, the flags, the point and the
// owner, returns the chosen command id or 0 to cancel. It runs on the thread
// that tracks the menu. An empty function removes the hook.
using KVRTrackPopupHook = std::function<UINT(HMENU menu, UINT flags, int x, int y, HWND owner)>;
void SetTrackPopupMenuHook(KVRTrackPopupHook hook);
