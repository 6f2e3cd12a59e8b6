#include "model/sample_storage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/thread_pool.h"

namespace sample_storage {

namespace {

// Large blocks are whole, aligned 2 MiB units, so that a block grows and
// moves by whole units.
constexpr size_t kHugePage = size_t{2} << 20;
// The pages of a fresh block are touched this many bytes per task.
constexpr size_t kFaultChunk = size_t{4} << 20;

bool IsLarge(size_t bytes) { return bytes >= kLargeBytes; }

size_t MappedLength(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// Touches every page of a fresh mapping from the shared pool's threads: the
// kernel zeroes pages as they are first touched, and on one thread that is
// a large part of reading a big file. Writing a zero keeps the block zeroed.
void PreFault(void* p, size_t length) {
  static const size_t page = [] {
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<size_t>(size) : size_t{4096};
  }();
  char* base = static_cast<char*>(p);
  ThreadPool::Shared().Run((length + kFaultChunk - 1) / kFaultChunk, [&](size_t chunk) {
    const size_t from = chunk * kFaultChunk;
    const size_t to = std::min(length, from + kFaultChunk);
    for (size_t at = from; at < to; at += page) reinterpret_cast<volatile char*>(base)[at] = 0;
  });
}

// A fresh block; its pages are touched unless the caller moves pages in.
void* Map(size_t bytes, bool touch = true) {
  const size_t length = MappedLength(bytes);
  // Over-map by one huge page and trim to an aligned start.
  void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + length + kHugePage;
  if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - aligned - length);
  void* p = reinterpret_cast<void*>(aligned);
  // Huge pages where the system has them free: a fresh 2 MiB unit then costs
  // one fault and one zeroing instead of 512 faults, which measured several
  // times faster for the sample arrays of a large file.
  if (HugePagesAtHand(length)) madvise(p, length, MADV_HUGEPAGE);
  if (touch) PreFault(p, length);
  return p;
}

}  // namespace

// /proc/buddyinfo counts free blocks per order, on every zone.
bool HugePagesAtHand(size_t length) {
  static const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0 || kHugePage % static_cast<size_t>(page) != 0) return false;
  int order = 0;
  while ((static_cast<size_t>(page) << order) < kHugePage) ++order;
  std::FILE* f = std::fopen("/proc/buddyinfo", "r");
  if (!f) return false;
  char line[512];
  uint64_t freeBytes = 0;
  while (std::fgets(line, sizeof line, f)) {
    // "Node 0, zone   Normal  n0 n1 ... n10": the counts follow the zone's name.
    const char* at = std::strstr(line, "zone");
    if (!at) continue;
    at += 4;
    while (*at == ' ') ++at;
    while (*at && *at != ' ') ++at;
    char* end = nullptr;
    for (int k = 0;; ++k) {
      const unsigned long long n = std::strtoull(at, &end, 10);
      if (end == at) break;
      at = end;
      if (k >= order && k < 40) freeBytes += static_cast<uint64_t>(n) * static_cast<uint64_t>(page) << k;
    }
  }
  std::fclose(f);
  return freeBytes >= length;
}

void* Allocate(size_t bytes, bool zeroed) {
  if (bytes == 0) return nullptr;
  if (IsLarge(bytes)) return Map(bytes);  // fresh mappings read as zero
  void* p = zeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
  if (!p) throw std::bad_alloc();
  return p;
}

void* Resize(void* p, size_t oldBytes, size_t newBytes) {
  if (!p) return Allocate(newBytes, false);
  if (newBytes == 0) {
    Free(p, oldBytes);
    return nullptr;
  }
  if (!IsLarge(oldBytes) && !IsLarge(newBytes)) {
    void* q = std::realloc(p, newBytes);
    if (!q) throw std::bad_alloc();
    return q;
  }
  if (IsLarge(oldBytes) && IsLarge(newBytes)) {
    const size_t oldLength = MappedLength(oldBytes), newLength = MappedLength(newBytes);
    if (oldLength == newLength) return p;
    if (newLength < oldLength) {
      munmap(static_cast<char*>(p) + newLength, oldLength - newLength);
      return p;
    }
    // Grow in place when the addresses behind the block are free ...
    void* q = mremap(p, oldLength, newLength, 0);
    if (q == MAP_FAILED) {
      // ... else move the pages (not their bytes) to the start of a new block.
      void* target = Map(newBytes, false);
      q = mremap(p, oldLength, oldLength, MREMAP_MAYMOVE | MREMAP_FIXED, target);
      if (q == MAP_FAILED) {
        munmap(target, newLength);
        throw std::bad_alloc();
      }
    }
    // Only the pages added are fresh.
    PreFault(static_cast<char*>(q) + oldLength, newLength - oldLength);
    return q;
  }
  // Across the threshold: one copy into the other kind of block.
  void* q = Allocate(newBytes, false);
  std::memcpy(q, p, oldBytes < newBytes ? oldBytes : newBytes);
  Free(p, oldBytes);
  return q;
}

void Free(void* p, size_t bytes) noexcept {
  if (!p) return;
  if (IsLarge(bytes)) {
    munmap(p, MappedLength(bytes));
  } else {
    std::free(p);
  }
}

}  // namespace sample_storage
