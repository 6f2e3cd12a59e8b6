/*
 * Hands out numbered handles and keeps each block's bytes, size and lock count in one process-wide
 * map behind a single mutex. Each call that takes a handle looks it up again under that mutex, so
 * a freed handle is simply not found. The lock count is bookkeeping only: resizing and freeing go
 * ahead on a locked block, and the mutex does not cover access through the pointer that GlobalLock
 * returns.
 */
#include "platform/global_memory.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace {

// The cap also keeps bytes + 1 in allocate from overflowing.
constexpr size_t kMaxBlock = 0x7FFFFFFF;

struct Block {
  std::unique_ptr<char[]> bytes;
  size_t size = 0;
  UINT locks = 0;
};

struct Table {
  std::mutex mutex;
  std::map<uintptr_t, Block> blocks;
  // Handles run 0x10, 0x20, 0x30 and are not reused after a free, so a stale handle cannot reach a
  // newer block.
  uintptr_t next = 0x10;
};

Table& table() {
  static Table* t = new Table;  // outlives every static that frees a block at exit
  return *t;
}

// The caller must hold t.mutex for as long as it uses the result, since GlobalFree on another
// thread may erase the entry.
Block* find(Table& t, HGLOBAL h) {
  auto it = t.blocks.find(reinterpret_cast<uintptr_t>(h));
  return it == t.blocks.end() ? nullptr : &it->second;
}

// One byte more than asked, so that a block of 0 bytes still has an address.
std::unique_ptr<char[]> allocate(size_t bytes, bool zero) {
  std::unique_ptr<char[]> p(new (std::nothrow) char[bytes + 1]);
  if (p && zero) std::memset(p.get(), 0, bytes + 1);
  return p;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
  if (bytes > kMaxBlock) return nullptr;
  // Filled before the mutex is taken, so a large block does not hold up other threads.
  auto p = allocate(bytes, (flags & GMEM_ZEROINIT) != 0);
  if (!p) return nullptr;
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  const uintptr_t id = t.next;
  t.next += 0x10;
  Block& b = t.blocks[id];
  b.bytes = std::move(p);
  b.size = bytes;
  return reinterpret_cast<HGLOBAL>(id);
}

HGLOBAL GlobalReAlloc(HGLOBAL block, size_t bytes, UINT flags) {
  if (bytes > kMaxBlock) return nullptr;
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  Block* b = find(t, block);
  if (b == nullptr) return nullptr;
  if (flags & GMEM_MODIFY) return block;  // only attributes change; we keep none
  auto p = allocate(bytes, (flags & GMEM_ZEROINIT) != 0);
  if (!p) return nullptr;
  // Growing from 40 to 100 bytes copies 40, and so does shrinking from 100 to 40.
  std::memcpy(p.get(), b->bytes.get(), bytes < b->size ? bytes : b->size);
  if (!(flags & GMEM_ZEROINIT)) p[bytes] = 0;
  b->bytes = std::move(p);
  b->size = bytes;
  return block;
}

void* GlobalLock(HGLOBAL block) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  Block* b = find(t, block);
  if (b == nullptr) return nullptr;
  ++b->locks;
  return b->bytes.get();
}

BOOL GlobalUnlock(HGLOBAL block) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  Block* b = find(t, block);
  // FALSE means either that no lock was held or, below, that the last one has just gone.
  if (b == nullptr || b->locks == 0) return FALSE;
  --b->locks;
  return b->locks > 0 ? TRUE : FALSE;
}

size_t GlobalSize(HGLOBAL block) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  Block* b = find(t, block);
  return b == nullptr ? 0 : b->size;
}

HGLOBAL GlobalFree(HGLOBAL block) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.blocks.find(reinterpret_cast<uintptr_t>(block));
  if (it == t.blocks.end()) return block;
  t.blocks.erase(it);
  return nullptr;
}

UINT GlobalFlags(HGLOBAL block) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  Block* b = find(t, block);
  if (b == nullptr) return GMEM_INVALID_HANDLE;
  // 300 locks read as 255, which keeps the count within the low byte.
  return b->locks > GMEM_LOCKCOUNT ? GMEM_LOCKCOUNT : b->locks;
}
