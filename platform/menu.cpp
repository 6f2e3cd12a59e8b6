/*
 * Keeps menus in one process-wide table from handle to item list, guarded by a single mutex. The
 * public calls take the lock, then resolve a handle with find and an item with locate, by position
 * or by a depth-first search for its id; the helpers in the unnamed namespace expect the lock to
 * be held already. A sub-menu is a table entry of its own that its parent item refers to by
 * handle, so destroying a menu walks down through those handles. Popup tracking releases the lock
 * while the hook chooses.
 */
#include "platform/menu.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

// An item with sub set opens that menu and is passed over by id searches, whatever its id holds.
struct Item {
  UINT type = MFT_STRING;
  UINT state = MFS_ENABLED;
  UINT id = 0;
  HMENU sub = nullptr;
  std::string text;
};

struct Menu {
  std::vector<Item> items;
};

// The mutex is recursive because public calls use one another under the lock, as GetMenuState does
// with GetMenuItemCount. Handles count up from 0x10, so a null handle matches no menu.
struct Menus {
  std::recursive_mutex mutex;
  std::map<uintptr_t, Menu> menus;
  std::map<UINT, std::vector<KVRMenuTemplateItem>> resources;
  uintptr_t next = 0x10;
  KVRTrackPopupHook hook;
};

// Allocated once and not deleted, so menu calls still work while static objects are being
// destroyed at exit.
Menus& menus() {
  static Menus* m = new Menus;
  return *m;
}

using Lock = std::lock_guard<std::recursive_mutex>;

// The pointer stays valid while other menus are added, as std::map does not move its entries;
// erasing this menu ends it.
Menu* find(HMENU h) {
  auto& all = menus().menus;
  auto it = all.find(reinterpret_cast<uintptr_t>(h));
  return it == all.end() ? nullptr : &it->second;
}

// Numbers are not given out again after a menu is destroyed, so an old handle does not come to
// mean a newer menu.
HMENU newMenu() {
  Menus& m = menus();
  const uintptr_t id = m.next;
  m.next += 0x10;
  m.menus[id];
  return reinterpret_cast<HMENU>(id);
}

// The items are moved out and the entry erased before the recursion, so a handle that leads back
// here finds nothing and the walk ends.
void destroy(HMENU h) {
  Menu* menu = find(h);
  if (menu == nullptr) return;
  std::vector<Item> items = std::move(menu->items);
  menus().menus.erase(reinterpret_cast<uintptr_t>(h));
  for (const Item& item : items)
    if (item.sub) destroy(item.sub);
}

struct Where {
  Menu* menu = nullptr;
  size_t index = 0;
};

// A command id is searched depth first, as Win32 does; the first match wins.
Where locateById(HMENU h, UINT id, int depth = 0) {
  Menu* menu = find(h);
  // The depth limit ends the search if menus contain one another.
  if (menu == nullptr || depth > 64) return {};
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const Item& item = menu->items[i];
    if (item.sub) {
      Where w = locateById(item.sub, id, depth + 1);
      if (w.menu) return w;
    } else if (item.id == id && item.type != MFT_SEPARATOR) {
      return {menu, i};
    }
  }
  return {};
}

// An empty Where, with a null menu, stands for a missing item.
Where locate(HMENU h, UINT item, bool byPosition) {
  if (!byPosition) return locateById(h, item);
  Menu* menu = find(h);
  if (menu == nullptr || item >= menu->items.size()) return {};
  return {menu, item};
}

// The pointer goes into the item vector and must not be used after an item was added to or erased
// from that menu.
Item* locateItem(HMENU h, UINT item, bool byPosition) {
  Where w = locate(h, item, byPosition);
  return w.menu ? &w.menu->items[w.index] : nullptr;
}

// Recursive: a sub-menu is created and filled before its item is appended to h. The menu h must
// exist, as the result of find is used unchecked.
void build(HMENU h, const std::vector<KVRMenuTemplateItem>& items) {
  for (const KVRMenuTemplateItem& t : items) {
    Item item;
    item.text = t.text ? t.text : "";
    item.state =
        (t.flags & MF_CHECKED ? MFS_CHECKED : 0) | (t.flags & (MF_GRAYED | MF_DISABLED) ? MFS_GRAYED : 0);
    if (t.flags & MF_SEPARATOR) {
      item.type = MFT_SEPARATOR;
      item.text.clear();
    } else if (t.flags & MF_POPUP) {
      item.sub = newMenu();
      build(item.sub, t.items);
    } else {
      item.id = t.id;
    }
    find(h)->items.push_back(std::move(item));
  }
}

// MFS_GRAYED covers both the grayed and the disabled bit, so either one rules the item out.
bool hasEnabledCommand(HMENU h, UINT id) {
  Where w = locateById(h, id);
  return w.menu != nullptr && !(w.menu->items[w.index].state & MFS_GRAYED);
}

}  // namespace

void RegisterMenuResource(UINT id, std::vector<KVRMenuTemplateItem> items) {
  Lock lock(menus().mutex);
  // Menus loaded earlier have their own copies of the items and do not change.
  menus().resources[id] = std::move(items);
}

HMENU CreateMenu() {
  Lock lock(menus().mutex);
  return newMenu();
}

HMENU CreatePopupMenu() { return CreateMenu(); }

HMENU LoadMenu(HINSTANCE, UINT id) {
  Lock lock(menus().mutex);
  auto it = menus().resources.find(id);
  if (it == menus().resources.end()) return nullptr;
  HMENU h = newMenu();
  build(h, it->second);
  return h;
}

BOOL DestroyMenu(HMENU menu) {
  Lock lock(menus().mutex);
  if (find(menu) == nullptr) return FALSE;
  destroy(menu);
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  Lock lock(menus().mutex);
  return find(menu) != nullptr;
}

int GetMenuItemCount(HMENU menu) {
  Lock lock(menus().mutex);
  Menu* m = find(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  Lock lock(menus().mutex);
  // Negative positions are sorted out before the cast, which would turn them into large unsigned
  // numbers.
  Item* item = position < 0 ? nullptr : locateItem(menu, UINT(position), true);
  if (item == nullptr || item->sub) return 0xFFFFFFFFu;
  return item->id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  Lock lock(menus().mutex);
  Item* item = position < 0 ? nullptr : locateItem(menu, UINT(position), true);
  return item ? item->sub : nullptr;
}

UINT GetMenuState(HMENU menu, UINT id, UINT flags) {
  Lock lock(menus().mutex);
  Item* item = locateItem(menu, id, flags & MF_BYPOSITION);
  if (item == nullptr) return 0xFFFFFFFFu;
  UINT state = item->state;
  if (item->type == MFT_SEPARATOR) state |= MF_SEPARATOR;
  // The item count goes above the low byte: a plain sub-menu item with 5 entries gives 0x0510.
  if (item->sub) state |= MF_POPUP | (UINT(GetMenuItemCount(item->sub)) << 8);
  return state;
}

int GetMenuString(HMENU menu, UINT id, char* buffer, int max, UINT flags) {
  Lock lock(menus().mutex);
  Item* item = locateItem(menu, id, flags & MF_BYPOSITION);
  if (item == nullptr) return 0;
  const int n = static_cast<int>(item->text.size());
  // Without a buffer the full length is returned, so a caller can measure first. With max 4,
  // "three" is cut to "thr" and the result is 3.
  if (buffer == nullptr || max <= 0) return n;
  const int copied = n < max - 1 ? n : max - 1;
  std::memcpy(buffer, item->text.data(), size_t(copied));
  buffer[copied] = 0;
  return copied;
}

BOOL AppendMenu(HMENU menu, UINT flags, uintptr_t idOrSubMenu, const char* text) {
  Lock lock(menus().mutex);
  Menu* m = find(menu);
  if (m == nullptr) return FALSE;
  Item item;
  item.state = (flags & MF_CHECKED ? MFS_CHECKED : 0) | (flags & (MF_GRAYED | MF_DISABLED) ? MFS_GRAYED : 0);
  if (flags & MF_SEPARATOR) {
    item.type = MFT_SEPARATOR;
  } else if (flags & MF_POPUP) {
    HMENU sub = reinterpret_cast<HMENU>(idOrSubMenu);
    // The sub-menu must be a live menu and not the target itself; on refusal nothing has been
    // appended.
    if (find(sub) == nullptr || sub == menu) return FALSE;
    item.sub = sub;
    item.text = text ? text : "";
  } else {
    item.id = static_cast<UINT>(idOrSubMenu);
    item.text = text ? text : "";
  }
  m->items.push_back(std::move(item));
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT id, UINT flags) {
  Lock lock(menus().mutex);
  Where w = locate(menu, id, flags & MF_BYPOSITION);
  if (w.menu == nullptr) return FALSE;
  // The handle is read before the erase, which destroys the item holding it.
  HMENU sub = w.menu->items[w.index].sub;
  w.menu->items.erase(w.menu->items.begin() + static_cast<ptrdiff_t>(w.index));
  if (sub) destroy(sub);
  return TRUE;
}

BOOL RemoveMenu(HMENU menu, UINT id, UINT flags) {
  Lock lock(menus().mutex);
  Where w = locate(menu, id, flags & MF_BYPOSITION);
  if (w.menu == nullptr) return FALSE;
  w.menu->items.erase(w.menu->items.begin() + static_cast<ptrdiff_t>(w.index));
  return TRUE;
}

DWORD CheckMenuItem(HMENU menu, UINT id, UINT flags) {
  Lock lock(menus().mutex);
  Item* item = locateItem(menu, id, flags & MF_BYPOSITION);
  if (item == nullptr) return 0xFFFFFFFFu;
  const DWORD previous = item->state & MFS_CHECKED;
  // Just the check bit is replaced; the grayed and disabled bits stay.
  item->state = (item->state & ~MFS_CHECKED) | (flags & MF_CHECKED ? MFS_CHECKED : 0);
  return previous;
}

BOOL EnableMenuItem(HMENU menu, UINT id, UINT flags) {
  Lock lock(menus().mutex);
  Item* item = locateItem(menu, id, flags & MF_BYPOSITION);
  if (item == nullptr) return -1;
  const BOOL previous = static_cast<BOOL>(item->state & MFS_GRAYED);
  // The two bits are stored as passed, while AppendMenu turns either into both. MF_ENABLED is 0
  // and so clears them.
  item->state = (item->state & ~MFS_GRAYED) | (flags & MF_GRAYED ? MF_GRAYED : 0) |
                (flags & MF_DISABLED ? MF_DISABLED : 0);
  return previous;
}

BOOL SetMenuItemInfo(HMENU menu, UINT id, BOOL byPosition, const MENUITEMINFO* info) {
  if (info == nullptr) return FALSE;
  Lock lock(menus().mutex);
  Item* item = locateItem(menu, id, byPosition);
  if (item == nullptr) return FALSE;
  if (info->fMask & MIIM_SUBMENU) {
    // Checked before any field is written, so a refused sub-menu leaves the item as it was.
    if (info->hSubMenu != nullptr && (find(info->hSubMenu) == nullptr || info->hSubMenu == menu))
      return FALSE;
    // A replaced sub-menu is destroyed; passing the same handle again keeps it.
    if (item->sub && item->sub != info->hSubMenu) destroy(item->sub);
    item->sub = info->hSubMenu;
  }
  // The type comes first because the text below depends on it: a separator's text is emptied.
  if (info->fMask & (MIIM_TYPE | MIIM_FTYPE)) item->type = info->fType & MFT_SEPARATOR;
  if (info->fMask & (MIIM_TYPE | MIIM_STRING))
    item->text = item->type == MFT_SEPARATOR || info->dwTypeData == nullptr ? "" : info->dwTypeData;
  if (info->fMask & MIIM_STATE) item->state = info->fState & (MFS_CHECKED | MFS_GRAYED);
  if (info->fMask & MIIM_ID) item->id = info->wID;
  return TRUE;
}

BOOL GetMenuItemInfo(HMENU menu, UINT id, BOOL byPosition, MENUITEMINFO* info) {
  if (info == nullptr) return FALSE;
  Lock lock(menus().mutex);
  Item* item = locateItem(menu, id, byPosition);
  if (item == nullptr) return FALSE;
  if (info->fMask & (MIIM_TYPE | MIIM_FTYPE)) info->fType = item->type;
  if (info->fMask & MIIM_STATE) info->fState = item->state;
  if (info->fMask & MIIM_ID) info->wID = item->id;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = item->sub;
  // On entry cch is the buffer size with the zero, on return the length without it. For "three", a
  // cch of 4 comes back as 3, and without a buffer it comes back as 5.
  if (info->fMask & (MIIM_TYPE | MIIM_STRING)) {
    const UINT n = static_cast<UINT>(item->text.size());
    if (info->dwTypeData != nullptr && info->cch > 0) {
      const UINT copied = n < info->cch - 1 ? n : info->cch - 1;
      std::memcpy(info->dwTypeData, item->text.data(), copied);
      info->dwTypeData[copied] = 0;
      info->cch = copied;
    } else {
      info->cch = n;
    }
  }
  return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  // Copied under the lock, so the call goes on with its own hook even if another is installed
  // meanwhile.
  KVRTrackPopupHook hook;
  {
    Lock lock(menus().mutex);
    if (find(menu) == nullptr) return FALSE;
    hook = menus().hook;
  }
  // The hook runs unlocked: it may inspect the menu through these calls.
  UINT chosen = hook ? hook(menu, flags, x, y, owner) : 0;
  {
    // Looked up afresh, since the menu may have been changed or destroyed while the hook ran.
    Lock lock(menus().mutex);
    if (chosen != 0 && !hasEnabledCommand(menu, chosen)) chosen = 0;
  }
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  return chosen != 0;
}

void SetTrackPopupMenuHook(KVRTrackPopupHook hook) {
  Lock lock(menus().mutex);
  menus().hook = std::move(hook);
}
