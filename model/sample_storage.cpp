#include "model/sample_storage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace sample_storage {

namespace {

constexpr size_t kLarge = size_t{1} << 20;

bool IsLarge(size_t bytes) { return bytes >= kLarge; }

size_t PageRounded(size_t bytes) {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

void* Map(size_t bytes) {
  const size_t length = PageRounded(bytes);
  void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  madvise(p, length, MADV_HUGEPAGE);  // a hint; without huge pages nothing changes
#endif
  return p;
}

}  // namespace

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
    const size_t oldLength = PageRounded(oldBytes), newLength = PageRounded(newBytes);
    if (oldLength == newLength) return p;
    void* q = mremap(p, oldLength, newLength, MREMAP_MAYMOVE);
    if (q == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    if (newLength > oldLength) madvise(q, newLength, MADV_HUGEPAGE);
#endif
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
    munmap(p, PageRounded(bytes));
  } else {
    std::free(p);
  }
}

}  // namespace sample_storage
