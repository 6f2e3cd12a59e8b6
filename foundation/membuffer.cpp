/*
 * Keeps a growable block of bytes with one position shared by reads and writes. Writes reserve
 * room through EnsureCapacity, which calls Reallocate, and then move size and position; reads copy
 * out and advance the position. A position beyond the size marks a read that met the end, and a
 * later write treats it as the size, so it appends. The text reads cut strings out of the block
 * and report whether data remains, while the conversions rewrite the content in place.
 */
#include "foundation/membuffer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "foundation/status.h"
#include "platform/posix_fs.h"

namespace {

// Strings hold an int length; a longer text is a size fault of the string.
int CheckedLength(uint64_t n) {
  if (n > static_cast<uint64_t>(INT_MAX)) throw KVR_ERR_STRING_INDEX;
  return static_cast<int>(n);
}

// An empty text goes through Clear, so Assign gets at least one byte.
void AssignBytes(CKVRString& out, const uint8_t* src, uint64_t n) {
  const int len = CheckedLength(n);
  if (len == 0)
    out.Clear();
  else
    out.Assign(reinterpret_cast<const char*>(src), len);
}

}  // namespace

// Only the content is taken over; capacity and growStep develop afresh from their defaults.
CKVRMemBuffer::CKVRMemBuffer(const CKVRMemBuffer& other) { Assign(other); }

CKVRMemBuffer& CKVRMemBuffer::operator=(const CKVRMemBuffer& other) {
  Assign(other);
  return *this;
}

CKVRMemBuffer::CKVRMemBuffer(CKVRMemBuffer&& other) noexcept
    : data(std::exchange(other.data, nullptr)),
      size(std::exchange(other.size, 0)),
      capacity(std::exchange(other.capacity, 0)),
      growStep(std::exchange(other.growStep, 100)),
      position(std::exchange(other.position, 0)) {}

CKVRMemBuffer& CKVRMemBuffer::operator=(CKVRMemBuffer&& other) noexcept {
  if (this != &other) {
    // Freeing first means the swaps hand the other buffer the constructor's state. Without the
    // self check this would destroy the content.
    Free();
    std::swap(data, other.data);
    std::swap(size, other.size);
    std::swap(capacity, other.capacity);
    std::swap(growStep, other.growStep);
    std::swap(position, other.position);
  }
  return *this;
}

CKVRMemBuffer::~CKVRMemBuffer() { Free(); }

void CKVRMemBuffer::Free() {
  std::free(data);
  data = nullptr;
  size = 0;
  capacity = 0;
  growStep = 100;
  position = 0;
}

void CKVRMemBuffer::Reallocate(uint32_t n) {
  // Only an equal n returns at once; a smaller one still enlarges the block by growStep.
  if (n == capacity) return;
  // From an empty buffer, n = 10 gives 100 bytes, n = 101 then gives 200, and n = 5000 gives
  // exactly 5000. The 64-bit sum cannot wrap.
  uint64_t wanted = std::max<uint64_t>(static_cast<uint64_t>(capacity) + growStep, n);
  wanted = std::min<uint64_t>(wanted, std::max<uint64_t>(n, kMaxSize));
  // realloc keeps the content; large blocks move by remapping, not copying.
  void* block = std::realloc(data, static_cast<size_t>(wanted));
  // A failed realloc leaves the old block valid, and no member has changed yet, so the content
  // survives the exception.
  if (!block) throw std::bad_alloc();
  data = static_cast<uint8_t*>(block);
  capacity = static_cast<uint32_t>(wanted);
  // The step never falls and follows large requests, n = 5000 making it 500, so a growing buffer
  // is not reallocated every 100 bytes.
  growStep = std::max(growStep, n / 10);
}

bool CKVRMemBuffer::EnsureCapacity(uint64_t n) {
  if (n > kMaxSize) return false;
  if (n > capacity) Reallocate(static_cast<uint32_t>(n));
  return true;
}

void CKVRMemBuffer::StepBeyondEnd() noexcept {
  if (position <= size) position = size + 1;
}

void CKVRMemBuffer::Assign(const CKVRMemBuffer& other) {
  if (this == &other) return;
  // Emptied before growing, so a failed allocation leaves a valid empty buffer.
  size = 0;
  position = 0;
  if (other.size == 0) return;
  EnsureCapacity(other.size);
  std::memcpy(data, other.data, other.size);
  size = other.size;
}

uint32_t CKVRMemBuffer::Seek(uint64_t pos) {
  position = static_cast<uint32_t>(std::min<uint64_t>(pos, size));
  return size;
}

size_t CKVRMemBuffer::ReadItems(void* dst, size_t itemSize, size_t count) {
  if (position >= size) {
    // The limit keeps repeated reads at the end from wrapping the position to 0, where data would
    // seem to be available again.
    if (position < UINT32_MAX) ++position;
    return 0;
  }
  if (itemSize == 0) return 0;
  // With 10 bytes left, five items of 4 bytes give n = 2; the position then stays before the 2
  // leftover bytes.
  const size_t n = std::min<size_t>(count, (size - position) / itemSize);
  const size_t bytes = n * itemSize;
  if (bytes) std::memcpy(dst, data + position, bytes);
  position += static_cast<uint32_t>(bytes);
  return n;
}

size_t CKVRMemBuffer::WriteItems(const void* src, size_t itemSize, size_t count) {
  if (itemSize == 0 || count == 0) return count;
  // Sizes in 64 bits: a huge item count must not wrap into a small block.
  if (count > kMaxSize / itemSize) return 0;
  const uint64_t bytes = static_cast<uint64_t>(itemSize) * count;
  // A position beyond the size only marks a read at the end.
  const uint64_t start = std::min(position, size);
  const uint64_t end = start + bytes;
  // Growing may move the block, so src must not point into this buffer.
  if (!EnsureCapacity(end)) return 0;
  std::memcpy(data + start, src, static_cast<size_t>(bytes));
  // Overwriting in the middle keeps the size; only a write past the old end raises it.
  size = std::max<uint32_t>(size, static_cast<uint32_t>(end));
  position = static_cast<uint32_t>(end);
  return count;
}

int CKVRMemBuffer::WriteString(const CKVRString& s) {
  // Neither a length nor a closing zero is stored, so a reader has to know where the text ends.
  Write(s.CStr(), 1, static_cast<size_t>(s.GetLength()));
  return 0;
}

int CKVRMemBuffer::WriteFixedString(const CKVRString& s, int fieldLength) {
  if (fieldLength <= 0) return 0;
  const size_t field = static_cast<size_t>(fieldLength);
  const size_t n = std::min(field, static_cast<size_t>(s.GetLength()));
  const uint64_t start = std::min(position, size);
  // Room for the whole field is reserved first, because the zero fill below writes to the block
  // directly. "ab" in a field of 5 becomes a, b and three zeros; a text that fills the field gets
  // no zero.
  if (!EnsureCapacity(start + field)) return 0;
  // Needed for an empty string, where Write returns without pulling back a position beyond the
  // size.
  position = static_cast<uint32_t>(start);
  Write(s.CStr(), 1, n);
  std::memset(data + position, 0, field - n);
  position = static_cast<uint32_t>(start + field);
  size = std::max(size, position);
  return 0;
}

int CKVRMemBuffer::SaveToFile(FILE* file) const {
  // An empty buffer succeeds before the file pointer is looked at.
  if (size == 0) return 0;
  if (!file) return KVR_ERR_FILE_IO;
  return platform::WriteFile(data, 1, size, file) == size ? 0 : KVR_ERR_FILE_IO;
}

int CKVRMemBuffer::LoadFromFile(FILE* file, uint64_t n) {
  if (!file || n > kMaxSize) return KVR_ERR_FILE_IO;
  // Reserving before the reset keeps the old content if the allocation fails.
  EnsureCapacity(n);
  position = 0;
  size = 0;
  const size_t got = n ? platform::ReadFile(data, 1, static_cast<size_t>(n), file) : 0;
  // After a short read the bytes that did arrive stay in the buffer, although the result is an
  // error.
  size = static_cast<uint32_t>(got);
  return got == n ? 0 : KVR_ERR_FILE_IO;
}

int CKVRMemBuffer::ReadLine(CKVRString& out) {
  // Lines without a continuation are assigned straight from the block; only
  // joined lines are gathered first.
  thread_local std::string joined;
  bool joining = false;
  uint32_t i = position;
  // segment marks the first byte not yet gathered, while i is where the search resumes; they
  // differ after an ordinary backslash.
  uint32_t segment = i;
  uint32_t lineEnd = size;
  bool atEnd = true;
  while (i < size) {
    const uint8_t* lf = static_cast<const uint8_t*>(std::memchr(data + i, '\n', size - i));
    const uint32_t stop = lf ? static_cast<uint32_t>(lf - data) : size;
    // The search stops at the line feed, so a backslash of a later line has no effect on this one.
    const uint8_t* bs = static_cast<const uint8_t*>(std::memchr(data + i, '\\', stop - i));
    if (!bs) {
      lineEnd = stop;
      atEnd = !lf;
      break;
    }
    const uint32_t b = static_cast<uint32_t>(bs - data);
    // A backslash before LF or CR LF joins the next line; before a CR and
    // anything else it stays and the CR is dropped.
    uint32_t skip;
    bool keepBackslash = false;
    // For "ab", backslash, LF, "cd", LF, b is 2 and the scan resumes at 4; the line becomes "abcd"
    // and the position 7.
    if (b + 1 < size && data[b + 1] == '\n') {
      skip = 2;
    } else if (b + 1 < size && data[b + 1] == '\r') {
      const bool crlf = b + 2 < size && data[b + 2] == '\n';
      skip = crlf ? 3 : 2;
      keepBackslash = !crlf;
    } else {
      // segment stays where it is, so the backslash is copied along with the text around it.
      i = b + 1;  // an ordinary backslash
      continue;
    }
    if (!joining) {
      joined.clear();
      joining = true;
    }
    joined.append(reinterpret_cast<const char*>(data + segment), b - segment);
    if (keepBackslash) joined.push_back('\\');
    i = b + skip;
    segment = i;
  }
  // A position beyond the size at entry puts segment past lineEnd; without this the unsigned
  // length below would wrap.
  segment = std::min(segment, lineEnd);
  if (joining) {
    joined.append(reinterpret_cast<const char*>(data + segment), lineEnd - segment);
    AssignBytes(out, reinterpret_cast<const uint8_t*>(joined.data()), joined.size());
    // Gives back a scratch string above 16 MiB, which the thread would otherwise hold until it
    // ends.
    if (joined.capacity() > (size_t{1} << 24)) std::string().swap(joined);
  } else if (lineEnd > segment) {
    AssignBytes(out, data + segment, lineEnd - segment);
  } else {
    out.Clear();
  }
  if (atEnd)
    StepBeyondEnd();
  else
    position = lineEnd + 1;
  // The last line already returns KVR_ERR_END_OF_DATA even if complete, so callers must use out
  // before stopping: "a", LF, "b", LF gives 0 for "a" and the error code for "b".
  return position < size ? 0 : KVR_ERR_END_OF_DATA;
}

int CKVRMemBuffer::ReadZString(CKVRString& out) {
  out.Clear();
  if (position >= size) {
    StepBeyondEnd();
    return KVR_ERR_END_OF_DATA;
  }
  const uint8_t* start = data + position;
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(start, 0, size - position));
  if (!zero) {
    // An unterminated text is still delivered, up to the end of the data.
    AssignBytes(out, start, size - position);
    StepBeyondEnd();
    return KVR_ERR_END_OF_DATA;
  }
  AssignBytes(out, start, static_cast<uint64_t>(zero - start));
  position = static_cast<uint32_t>(zero - data) + 1;
  return position < size ? 0 : KVR_ERR_END_OF_DATA;
}

int CKVRMemBuffer::ReadFixedString(CKVRString& out, int fieldLength) {
  out.Clear();
  if (position >= size) {
    StepBeyondEnd();
    return KVR_ERR_END_OF_DATA;
  }
  // A negative length counts as 0, and the 64-bit sum cannot wrap for a position near the limit.
  const uint64_t fieldEnd = static_cast<uint64_t>(position) + static_cast<uint64_t>(std::max(fieldLength, 0));
  const uint32_t scanEnd = static_cast<uint32_t>(std::min<uint64_t>(fieldEnd, size));
  const uint8_t* start = data + position;
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(start, 0, scanEnd - position));
  // A zero byte ends the text early, but the position still moves by the full field width.
  AssignBytes(out, start, zero ? static_cast<uint64_t>(zero - start) : scanEnd - position);
  if (fieldEnd < size) {
    position = static_cast<uint32_t>(fieldEnd);
    return 0;
  }
  // With size 10 and position 6, a field of 4 leaves the position at 10, while a field of 5 is cut
  // and leaves it at 11.
  if (fieldEnd == size)
    position = size;
  else
    StepBeyondEnd();
  return KVR_ERR_END_OF_DATA;
}

int CKVRMemBuffer::CopyStringAt(CKVRString& out, uint32_t offset, int n) const {
  out.Clear();
  if (n <= 0) return n == 0 ? 0 : KVR_ERR_END_OF_DATA;
  const uint64_t end = static_cast<uint64_t>(offset) + static_cast<uint64_t>(n);
  if (offset >= size) return KVR_ERR_END_OF_DATA;
  // With size 10, offset 8 and n = 5, two bytes are copied and the error code is returned.
  AssignBytes(out, data + offset, std::min<uint64_t>(end, size) - offset);
  return end <= size ? 0 : KVR_ERR_END_OF_DATA;
}

void CKVRMemBuffer::ConvertUtf8ToLatin1() {
  const uint32_t begin = std::min(position, size);
  // j never overtakes i, so writing to the front does not overwrite unread bytes.
  uint32_t j = 0;
  for (uint32_t i = begin; i < size; ++i) {
    const uint8_t c = data[i];
    if (i + 1 == size) {
      data[j++] = c;  // the last byte is always kept
      break;
    }
    const uint8_t next = data[i + 1];
    // After 0xC2 the second byte is already the Latin-1 code: C2 A9 becomes A9.
    if (c == 0xC2 && next >= 0xA0 && next <= 0xBF) {
      data[j++] = next;
      ++i;
    } else if (c == 0xC3 && next >= 0x80 && next <= 0xBF) {
      // After 0xC3 the code lies 0x40 higher: C3 A9 becomes E9.
      data[j++] = static_cast<uint8_t>(next + 0x40);
      ++i;
    } else if (c != 0xFE && c != 0xFF) {
      data[j++] = c;
    }
  }
  size = j;
  position = 0;
}

void CKVRMemBuffer::ConvertUtf16ToLatin1(bool bigEndian) {
  const uint32_t begin = std::min(position, size);
  // An odd byte at the end forms no unit and is dropped.
  const uint32_t units = (size - begin) / 2;
  uint32_t j = 0;
  for (uint32_t k = 0; k < units; ++k) {
    const uint8_t b0 = data[begin + 2 * k];
    const uint8_t b1 = data[begin + 2 * k + 1];
    const unsigned unit = bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0);
    // Units above 0xFF have no Latin-1 form and vanish, which also removes a byte order mark
    // (0xFEFF).
    if (unit <= 0xFF) data[j++] = static_cast<uint8_t>(unit);
  }
  size = j;
  position = 0;
}
