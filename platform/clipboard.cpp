/*
 * Keeps one process-wide clipboard: who has it open, the blocks and the metafile it owns, and the
 * ids of named formats. The usual order is open, empty, set, close; setting, reading and emptying
 * are refused while it is closed, but the contents outlive a close until they are replaced or
 * emptied. Each operation holds the one mutex for as long as it touches this state.
 */
#include "platform/clipboard.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/gdi.h"

namespace {

struct Clipboard {
  std::mutex mutex;
  bool open = false;
  HWND owner = nullptr;
  std::map<UINT, HGLOBAL> data;
  HENHMETAFILE metafile = nullptr;
  std::map<std::string, UINT> formats;
  UINT nextFormat = 0xC000;
};

// Made on first use and never deleted, so it stays usable while static objects are being
// destroyed.
Clipboard& clipboard() {
  static Clipboard* c = new Clipboard;
  return *c;
}

// Folds only a to z, so other bytes must match exactly.
std::string foldCase(const char* name) {
  std::string s(name);
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return s;
}

}  // namespace

BOOL OpenClipboard(HWND owner) {
  Clipboard& c = clipboard();
  std::lock_guard<std::mutex> lock(c.mutex);
  // The owner may open it again without closing first, but opens are not counted: one close ends
  // them all.
  if (c.open && c.owner != owner) return FALSE;
  c.open = true;
  c.owner = owner;
  return TRUE;
}

BOOL CloseClipboard() {
  Clipboard& c = clipboard();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!c.open) return FALSE;
  c.open = false;
  c.owner = nullptr;
  return TRUE;
}

BOOL EmptyClipboard() {
  Clipboard& c = clipboard();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!c.open) return FALSE;
  for (auto& [format, block] : c.data) GlobalFree(block);
  c.data.clear();
  if (c.metafile != nullptr) DeleteEnhMetaFile(c.metafile);
  c.metafile = nullptr;
  return TRUE;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL block) {
  Clipboard& c = clipboard();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!c.open || block == nullptr || format == 0) return nullptr;
  if (GlobalFlags(block) & GMEM_INVALID_HANDLE) return nullptr;
  auto it = c.data.find(format);
  // Setting the same block again must not free it, or the map would keep a dead handle.
  if (it != c.data.end() && it->second != block) GlobalFree(it->second);
  c.data[format] = block;
  return block;
}

HENHMETAFILE SetClipboardData(UINT format, HENHMETAFILE metafile) {
  Clipboard& c = clipboard();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!c.open || metafile == nullptr || format != CF_ENHMETAFILE) return nullptr;
  if (c.metafile != nullptr && c.metafile != metafile) DeleteEnhMetaFile(c.metafile);
  c.metafile = metafile;
  return metafile;
}

HENHMETAFILE GetClipboardEnhMetaFile() {
  Clipboard& c = clipboard();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.open ? c.metafile : nullptr;
}

HGLOBAL GetClipboardData(UINT format) {
  Clipboard& c = clipboard();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!c.open) return nullptr;
  auto it = c.data.find(format);
  return it == c.data.end() ? nullptr : it->second;
}

// Answers while the clipboard is closed too, unlike the getters.
BOOL IsClipboardFormatAvailable(UINT format) {
  Clipboard& c = clipboard();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (format == CF_ENHMETAFILE && c.metafile != nullptr) return TRUE;
  return c.data.count(format) ? TRUE : FALSE;
}

HWND GetOpenClipboardWindow() {
  Clipboard& c = clipboard();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.open ? c.owner : nullptr;
}

UINT RegisterClipboardFormat(const char* name) {
  if (name == nullptr || *name == 0) return 0;
  Clipboard& c = clipboard();
  std::lock_guard<std::mutex> lock(c.mutex);
  // A known name leaves the map alone: "CSV" first gets 0xC000, "csv" finds it again, and the next
  // new name gets 0xC001.
  auto [it, added] = c.formats.try_emplace(foldCase(name), c.nextFormat);
  if (added) ++c.nextFormat;
  return it->second;
}
