/*
 * Implements a byte string that owns one heap buffer and counts its length explicitly, so zero
 * bytes can be part of the text. data points at the first live byte and front counts the dropped
 * bytes before it; the allocation itself begins at Base(), and capacity runs from data to its end.
 * Resizing goes through Reserve, and most edits build on SetTerminatedLength, AppendBytes, Assign
 * and DropFront, which keep the closing zero in place. An empty string may have null data, so code
 * that reads bytes checks the length first. Number conversions use from_chars and to_chars, which
 * ignore the locale.
 */
#include "foundation/kvrstring.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <system_error>
#include <vector>

#include "foundation/status.h"

namespace {

// The exception is a plain int holding the status code, so a handler must catch int.
[[noreturn]] void ThrowIndex() { throw static_cast<int>(KVR_ERR_STRING_INDEX); }

// Latin-1 case tables: A-Z and the three umlaut pairs; the sharp s has no
// capital and stays.
struct CaseTables {
  // The tables are indexed by unsigned byte value; a byte without a counterpart maps to itself.
  unsigned char lower[256];
  unsigned char upper[256];
  bool letter[256];
  constexpr CaseTables() : lower(), upper(), letter() {
    for (int i = 0; i < 256; ++i) {
      lower[i] = static_cast<unsigned char>(i);
      upper[i] = static_cast<unsigned char>(i);
      letter[i] = false;
    }
    for (int c = 'A'; c <= 'Z'; ++c) {
      lower[c] = static_cast<unsigned char>(c + 32);
      upper[c + 32] = static_cast<unsigned char>(c);
      letter[c] = letter[c + 32] = true;
    }
    // The small umlauts lie 0x20 above the capitals, as in ASCII: 0xC4 pairs with 0xE4.
    const int capitals[] = {0xC4, 0xD6, 0xDC};
    for (int c : capitals) {
      lower[c] = static_cast<unsigned char>(c + 0x20);
      upper[c + 0x20] = static_cast<unsigned char>(c);
      letter[c] = letter[c + 0x20] = true;
    }
    // The sharp s counts as a letter although neither mapping changes it.
    letter[0xDF] = true;
  }
};
// Being a compile-time constant, the table is ready for strings that are used during static
// initialisation.
constexpr CaseTables kCase;

bool IsTrimByte(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Null counts as empty text. The limit leaves room for the rounding in Reserve, which refuses
// sizes above INT_MAX - 8.
int TextLength(const char* text) {
  if (!text) return 0;
  size_t n = std::strlen(text);
  if (n > static_cast<size_t>(INT_MAX - 16)) ThrowIndex();
  return static_cast<int>(n);
}

bool Contains(const char* begin, const char* end, const char* p) {
  // std::less orders pointers into unrelated buffers consistently, which the built-in < does not
  // promise.
  std::less<const char*> lt;
  return begin && !lt(p, begin) && lt(p, end);
}

bool IsScanSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The integer scans of the C runtime ("%hd", "%ld", "%lx"): white space, an
// optional sign, digits (for base 16 an optional 0x prefix). The value is kept
// in 64 bits, saturating there like strtoll; callers wrap it to their width.
int64_t ScanInteger(const char* p, const char* end, int base) {
  while (p < end && IsScanSpace(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // The prefix is skipped only when a hexadecimal digit follows. In "0xg" the scan reads the 0 and
  // stops at the x.
  if (base == 16 && end - p >= 3 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
      std::isxdigit(static_cast<unsigned char>(p[2])))
    p += 2;
  uint64_t value = 0;
  bool saturated = false;
  // The largest magnitude is 2^63 for a negative number but 2^63 - 1 for a positive one.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  for (; p < end; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      break;
    if (!saturated) {
      // Dividing the limit tests the next step before it is computed, so value * base + digit
      // cannot pass the limit. Once saturated, further digits are consumed without effect.
      if (value > (limit - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) {
        saturated = true;
        value = limit;
      } else {
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
      }
    }
  }
  // Negating in unsigned arithmetic also covers the magnitude 2^63, which has no positive int64_t
  // counterpart.
  return negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
}

// "%lf": white space, then the longest prefix that strtod accepts.
double ScanDouble(const char* text, int n) {
  const char* p = text;
  const char* end = text + n;
  while (p < end && IsScanSpace(*p)) ++p;
  // start keeps the sign in view for the strtod fallback, which parses the number again from
  // there.
  const char* start = p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // from_chars accepts a minus sign of its own, so without this test "+-5" would be read as a
  // number.
  if (p < end && *p != '+' && *p != '-') {
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(p, end, value, std::chars_format::general);
    // from_chars reads only the 0 of "0x1F" and stops at the x. This pattern is recognised so that
    // strtod can read the whole hexadecimal text.
    bool hexPrefix = ptr < end && (*ptr == 'x' || *ptr == 'X') && ptr == p + 1 && *p == '0';
    // Text after the number is ignored: "12abc" gives 12.
    if (ec == std::errc() && !hexPrefix) return negative ? -value : value;
    if (ec == std::errc::invalid_argument) return 0.0;
  } else {
    return 0.0;
  }
  // Out of range and hexadecimal texts: the runtime's own rules (the text is
  // zero-terminated and the numeric locale is never changed).
  return std::strtod(start, nullptr);
}

// printf's %G: to_chars yields the same text in lower case.
void UpperCaseNumber(char* begin, char* end) {
  for (char* p = begin; p < end; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
}

}  // namespace

// ---------------------------------------------------------------------------
// Allocation

void CKVRString::Reserve(int n) {
  // Reserve sets the buffer size only; length is left to the caller. Zero releases the buffer,
  // while minCapacity stays and applies again at the next allocation.
  if (n < 0) ThrowIndex();
  if (n == 0) {
    std::free(Base());
    data = nullptr;
    capacity = 0;
    front = 0;
    return;
  }
  // Rounds to the next multiple of 8 strictly above n, so there is a byte for the terminator: 7
  // gives 8, and 8 gives 16. minCapacity acts as a lower bound.
  int64_t wanted = (static_cast<int64_t>(std::max(n, minCapacity)) / 8) * 8 + 8;
  if (wanted > INT_MAX - 8) ThrowIndex();
  if (wanted == capacity) return;
  if (wanted > capacity) {
    if (front > 0) {
      // Bytes dropped from the front are reused before the buffer grows.
      std::memmove(Base(), data, static_cast<size_t>(std::min(length + 1, capacity)));
      data = Base();
      // capacity counts from data, so moving data back to Base() regains exactly front bytes.
      capacity += front;
      front = 0;
      if (wanted <= capacity) return;
    }
    // Grow by half again, so that byte-by-byte appends stay linear.
    int64_t grown = (static_cast<int64_t>(capacity) * 3 / 2 + 7) / 8 * 8;
    // A full buffer of 64 that needs one byte more wants 72 but gets (64 * 3 / 2 + 7) / 8 * 8 =
    // 96.
    if (grown > wanted && grown <= INT_MAX - 8) wanted = grown;
  } else if (wanted * 4 > static_cast<int64_t>(capacity) + front) {
    // With capacity 64 and front 0, a wanted size of 24 stays here because 96 > 64, while 16 goes
    // on to shrink.
    return;  // shrink only when most of the buffer would be unused
  }
  // realloc accepts only the start of the allocation, and a shrink cuts off its end, so the live
  // bytes move to the front first.
  if (front > 0) {
    std::memmove(Base(), data, static_cast<size_t>(std::min<int64_t>(length + 1, wanted)));
    data = Base();
    front = 0;
  }
  void* grown = std::realloc(data, static_cast<size_t>(wanted));
  // A failed realloc leaves the old block valid and still owned by this string.
  if (!grown) throw std::bad_alloc();
  bool fresh = data == nullptr;
  data = static_cast<char*>(grown);
  capacity = static_cast<int>(wanted);
  if (fresh) data[0] = 0;
  // When the shrink cuts into the text, the last byte kept becomes the terminator; the caller then
  // sets the shorter length.
  if (length >= capacity) data[capacity - 1] = 0;
}

// Advances data instead of moving the text, so cutting pieces off the front repeatedly stays
// cheap. The terminator remains where it is. Dropping everything releases the buffer.
void CKVRString::DropFront(int k) {
  if (k <= 0) return;
  if (k >= length) {
    SetTerminatedLength(0);
    return;
  }
  data += k;
  front += k;
  capacity -= k;
  length -= k;
  // Give memory back once most of the buffer lies unused in front.
  if (front > 4096 && static_cast<int64_t>(length) * 4 < front) Reserve(length);
}

// When the string grows, the bytes between the old and the new length are left unset and the
// caller must fill them. With n = 0 Reserve frees the buffer, hence the test of data.
void CKVRString::SetTerminatedLength(int n) {
  Reserve(n);
  length = n;
  if (data) data[n] = 0;
}

// src may point into this string, as in s += s. A count of zero or less changes nothing, which
// also covers a null source of length 0.
void CKVRString::AppendBytes(const char* src, int64_t n) {
  if (n <= 0) return;
  int64_t total = static_cast<int64_t>(length) + n;
  if (total < capacity) {  // room for the bytes and the terminator
    std::memmove(data + length, src, static_cast<size_t>(n));
    length = static_cast<int>(total);
    data[length] = 0;
    return;
  }
  if (total > INT_MAX - 16) ThrowIndex();
  // Reserve may move or free the old block, so a source inside it is remembered as an offset from
  // data and resolved again afterwards.
  if (Contains(Base(), data + capacity, src)) {
    ptrdiff_t offset = src - data;
    Reserve(static_cast<int>(total));
    src = data + offset;
  } else {
    Reserve(static_cast<int>(total));
  }
  std::memmove(data + length, src, static_cast<size_t>(n));
  length = static_cast<int>(total);
  data[length] = 0;
}

// ---------------------------------------------------------------------------
// Construction and assignment

CKVRString::CKVRString(int n) {
  if (n < 0) ThrowIndex();
  // The length stays 0; n is only a capacity hint, and later shrinking to a non-empty text does
  // not go below it.
  minCapacity = n;
  if (n > 0) Reserve(n);
}

CKVRString::CKVRString(char c) { AppendBytes(&c, 1); }

CKVRString::CKVRString(const char* text) { AppendBytes(text, TextLength(text)); }

// Only the bytes are copied; the source's unused front and its minCapacity are not.
CKVRString::CKVRString(const CKVRString& other) { AppendBytes(other.data, other.length); }

CKVRString::CKVRString(CKVRString&& other) noexcept
    : data(other.data),
      length(other.length),
      capacity(other.capacity),
      minCapacity(other.minCapacity),
      front(other.front) {
  // The source gives up its buffer and becomes an empty string, so the block is not freed twice.
  other.data = nullptr;
  other.length = other.capacity = other.minCapacity = other.front = 0;
}

CKVRString::~CKVRString() { std::free(Base()); }

// Copying keeps this string's own minCapacity, whereas the move assignment takes over that of the
// source.
CKVRString& CKVRString::operator=(const CKVRString& other) {
  if (this != &other) Assign(other.data, other.length);
  return *this;
}

CKVRString& CKVRString::operator=(CKVRString&& other) noexcept {
  if (this != &other) {
    std::free(Base());
    data = other.data;
    length = other.length;
    capacity = other.capacity;
    minCapacity = other.minCapacity;
    front = other.front;
    other.data = nullptr;
    other.length = other.capacity = other.minCapacity = other.front = 0;
  }
  return *this;
}

CKVRString& CKVRString::operator=(const char* text) {
  Assign(text, TextLength(text));
  return *this;
}

void CKVRString::Assign(const char* src, int n) {
  // The source may be null only when n is 0, and n = 0 releases the buffer.
  if (n < 0) ThrowIndex();
  if (n > 0 && Contains(Base(), data + capacity, src)) {
    // The source lies in our own buffer: move it to the front first.
    std::memmove(data, src, static_cast<size_t>(n));
    // The size changes only after the move, since Reserve could otherwise cut off or relocate the
    // source bytes.
    SetTerminatedLength(n);
    return;
  }
  SetTerminatedLength(n);
  if (n > 0) std::memcpy(data, src, static_cast<size_t>(n));
}

// Gives the memory back rather than keeping it for reuse.
CKVRString& CKVRString::Clear() {
  Reserve(0);
  length = 0;
  return *this;
}

void CKVRString::SetLength(int n) {
  if (n < 0) ThrowIndex();
  // Growing exposes unset bytes that the caller has to write.
  SetTerminatedLength(n);
}

// ---------------------------------------------------------------------------
// Access and queries

char& CKVRString::At(int i) {
  // On a non-empty string the index length is allowed and refers to the terminating zero. An empty
  // string has no valid index, not even 0.
  if (length == 0 || i < 0 || i > length) ThrowIndex();
  return data[i];
}

const char& CKVRString::At(int i) const {
  if (length == 0 || i < 0 || i > length) ThrowIndex();
  return data[i];
}

int CKVRString::CountChar(char c) const noexcept {
  return static_cast<int>(std::count(data, data + length, c));
}

// Counts only the letters of the case table; other accented Latin-1 letters are not included.
int CKVRString::CountLetters() const noexcept {
  int n = 0;
  for (int i = 0; i < length; ++i) n += kCase.letter[static_cast<unsigned char>(data[i])];
  return n;
}

int CKVRString::CountDigits() const noexcept {
  int n = 0;
  for (int i = 0; i < length; ++i) n += data[i] >= '0' && data[i] <= '9';
  return n;
}

// Tests the characters, not the structure: a minus is accepted at the start only, while a plus
// sign or an exponent is refused. An empty string passes.
bool CKVRString::IsNumber(bool allowComma) const noexcept {
  for (int i = 0; i < length; ++i) {
    char c = data[i];
    if ((c >= '0' && c <= '9') || c == '.' || (allowComma && c == ',') || (i == 0 && c == '-')) continue;
    return false;
  }
  return true;
}

// Only spaces count as blank here, so a tab makes it false. An empty string is blank.
bool CKVRString::IsBlank() const noexcept {
  for (int i = 0; i < length; ++i)
    if (data[i] != ' ') return false;
  return true;
}

// ---------------------------------------------------------------------------
// Comparison

bool CKVRString::operator==(const CKVRString& other) const noexcept {
  // The length test comes first because data may be null when both are empty, and memcmp must not
  // get a null pointer.
  return length == other.length && (length == 0 || std::memcmp(data, other.data, length) == 0);
}

bool CKVRString::operator==(const char* text) const noexcept {
  // A null text equals the empty string.
  if (!text) return length == 0;
  return std::strlen(text) == static_cast<size_t>(length) &&
         (length == 0 || std::memcmp(data, text, length) == 0);
}

namespace {
// Bytes compare as signed values, so those from 0x80 up sort before ASCII: 0xC4 is -60 and
// precedes 'A' at 65. When one text is a prefix of the other, the shorter comes first.
int CompareSigned(const char* a, int na, const char* b, int nb) {
  int n = std::min(na, nb);
  for (int i = 0; i < n; ++i) {
    signed char x = static_cast<signed char>(a[i]);
    signed char y = static_cast<signed char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return na < nb ? -1 : (na > nb ? 1 : 0);
}
}  // namespace

bool CKVRString::operator<(const CKVRString& other) const noexcept {
  return CompareSigned(data, length, other.data, other.length) < 0;
}

bool CKVRString::operator>(const CKVRString& other) const noexcept {
  return CompareSigned(data, length, other.data, other.length) > 0;
}

// ---------------------------------------------------------------------------
// Search and replacement

int CKVRString::FindChar(char c, int from) const noexcept {
  // A start at or past the end finds nothing, which also keeps null data away from memchr.
  if (from < 0 || from >= length) return -1;
  const void* hit = std::memchr(data + from, c, static_cast<size_t>(length - from));
  return hit ? static_cast<int>(static_cast<const char*>(hit) - data) : -1;
}

// A null needle is treated as empty, and an empty needle matches at from as long as from lies
// inside the text.
int CKVRString::Find(const char* needle, int from) const noexcept {
  if (from < 0 || from >= length) return -1;
  std::string_view hay(data, static_cast<size_t>(length));
  size_t pos = hay.find(needle ? std::string_view(needle) : std::string_view(), static_cast<size_t>(from));
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

int CKVRString::Find(const CKVRString& needle, int from) const noexcept {
  if (from < 0 || from >= length) return -1;
  std::string_view hay(data, static_cast<size_t>(length));
  // The needle's stored length is used, so zero bytes in it take part in the search.
  size_t pos = hay.find(std::string_view(needle.CStr(), static_cast<size_t>(needle.length)),
                        static_cast<size_t>(from));
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

int CKVRString::ReverseFindChar(char c) const noexcept {
  for (int i = length - 1; i >= 0; --i)
    if (data[i] == c) return i;
  return -1;
}

int CKVRString::ReplaceChar(char from, char to) noexcept {
  int n = 0;
  for (int i = 0; i < length; ++i)
    if (data[i] == from) {
      data[i] = to;
      ++n;
    }
  return n;
}

// Compacts in place: out never passes i, so no byte is overwritten before it has been read.
int CKVRString::RemoveChar(char c) {
  int out = 0;
  for (int i = 0; i < length; ++i)
    if (data[i] != c) data[out++] = data[i];
  int removed = length - out;
  if (removed) SetTerminatedLength(out);
  return removed;
}

// Replaces from left to right without overlaps and does not search the inserted text again.
// Replacing "aa" by "b" in "aaa" gives "ba" and returns 1. A null or empty to deletes the matches.
int CKVRString::Replace(const char* from, const char* to) {
  int nFrom = TextLength(from);
  if (nFrom == 0 || length == 0) return 0;
  int nTo = TextLength(to);
  std::string_view hay(data, static_cast<size_t>(length));
  std::string_view needle(from, static_cast<size_t>(nFrom));
  size_t pos = hay.find(needle);
  if (pos == std::string_view::npos) return 0;
  // Built aside: from and to may point into this string.
  CKVRString result;
  int count = 0;
  size_t done = 0;
  while (pos != std::string_view::npos) {
    result.AppendBytes(data + done, static_cast<int64_t>(pos - done));
    result.AppendBytes(to, nTo);
    done = pos + static_cast<size_t>(nFrom);
    ++count;
    pos = hay.find(needle, done);
  }
  result.AppendBytes(data + done, static_cast<int64_t>(length) - static_cast<int64_t>(done));
  *this = std::move(result);
  return count;
}

int CKVRString::Replace(const CKVRString& from, const CKVRString& to) {
  // Going through CStr() means that both texts end at their first zero byte.
  return Replace(from.CStr(), to.CStr());
}

// ---------------------------------------------------------------------------
// Case mapping

CKVRString& CKVRString::MakeLower() noexcept {
  // The cast to unsigned char keeps bytes from 0x80 up from becoming negative indices where char
  // is signed.
  for (int i = 0; i < length; ++i)
    data[i] = static_cast<char>(kCase.lower[static_cast<unsigned char>(data[i])]);
  return *this;
}

CKVRString& CKVRString::MakeUpper() noexcept {
  for (int i = 0; i < length; ++i)
    data[i] = static_cast<char>(kCase.upper[static_cast<unsigned char>(data[i])]);
  return *this;
}

// ---------------------------------------------------------------------------
// Appending

CKVRString& CKVRString::AppendCharSlow(char c) {
  AppendBytes(&c, 1);
  return *this;
}

CKVRString& CKVRString::operator+=(const char* text) {
  AppendBytes(text, TextLength(text));
  return *this;
}

CKVRString& CKVRString::operator+=(const CKVRString& other) {
  AppendBytes(other.data, other.length);
  return *this;
}

void CKVRString::AppendNumberText(const char* text, int n, bool upperCase) {
  // The start is kept as an index because AppendBytes may move the buffer. Only the new text is
  // raised to capitals, turning "1e+20" into "1E+20".
  int start = length;
  AppendBytes(text, n);
  if (upperCase) UpperCaseNumber(data + start, data + length);
}

CKVRString& CKVRString::operator<<(int32_t value) {
  // The longest value, "-2147483648", takes 11 characters; to_chars writes no terminator, so the
  // length comes from r.ptr.
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  AppendBytes(buf, r.ptr - buf);
  return *this;
}

CKVRString& CKVRString::operator<<(long value) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  AppendBytes(buf, r.ptr - buf);
  return *this;
}

CKVRString& CKVRString::operator<<(long long value) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  AppendBytes(buf, r.ptr - buf);
  return *this;
}

// Six significant digits, as with "%G": 1234567 becomes "1.23457E+06".
CKVRString& CKVRString::operator<<(float value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value), std::chars_format::general, 6);
  AppendNumberText(buf, static_cast<int>(r.ptr - buf), true);
  return *this;
}

CKVRString& CKVRString::operator<<(double value) {
  // "%.16lG"; the C locale never prints ',' as the decimal point.
  char buf[64];
  // Sixteen digits hide the usual rounding noise: 0.1 + 0.2 prints as 0.3. They do not identify
  // every double uniquely.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 16);
  AppendNumberText(buf, static_cast<int>(r.ptr - buf), true);
  return *this;
}

CKVRString operator+(const CKVRString& a, const CKVRString& b) {
  // Works on a copy, so neither operand changes; the overloads below follow the same pattern.
  CKVRString r(a);
  r += b;
  return r;
}

CKVRString operator+(const CKVRString& a, const char* b) {
  CKVRString r(a);
  r += b;
  return r;
}

CKVRString operator+(const char* a, const CKVRString& b) {
  CKVRString r(a);
  r += b;
  return r;
}

CKVRString operator+(const CKVRString& a, char b) {
  CKVRString r(a);
  r += b;
  return r;
}

// ---------------------------------------------------------------------------
// Insertion and removal

int CKVRString::InsertChar(int pos, char c) {
  if (pos < 0 || pos > length) ThrowIndex();
  int old = length;
  // Appending c first only makes room; the tail then slides over it. For "abd" with 'c' at 2 the
  // steps are "abdc", "abdd", "abcd".
  AppendBytes(&c, 1);
  std::memmove(data + pos + 1, data + pos, static_cast<size_t>(old - pos));
  data[pos] = c;
  return length;
}

int CKVRString::Insert(int pos, const CKVRString& s) {
  if (pos < 0 || pos > length) ThrowIndex();
  if (s.length == 0) return length;
  CKVRString copy;
  // Inserting a string into itself needs a copy, because resizing and shifting would change the
  // source before it is read.
  const CKVRString& src = (&s == this) ? (copy = s) : s;
  int old = length;
  int n = src.length;
  SetTerminatedLength(old + n);  // AppendBytes-style growth keeps old bytes
  // The regions overlap when the tail is longer than n, hence memmove; the gap is then filled from
  // src.
  std::memmove(data + pos + n, data + pos, static_cast<size_t>(old - pos));
  std::memcpy(data + pos, src.data, static_cast<size_t>(n));
  return length;
}

int CKVRString::Erase(int pos, int count) {
  // A range reaching past the end is ignored rather than clipped: at length 6, Erase(4, 3) removes
  // nothing. This test comes before the negative ones, and the 64-bit sum cannot overflow.
  if (static_cast<int64_t>(pos) + count > length) return length;
  if (pos < 0 || count < 0) ThrowIndex();
  if (count == 0) return length;
  // Removal at the start needs no shifting of the remaining text.
  if (pos == 0) {
    DropFront(count);
    return length;
  }
  std::memmove(data + pos, data + pos + count, static_cast<size_t>(length - pos - count));
  SetTerminatedLength(length - count);
  return length;
}

// Only shortens: a position outside the text leaves it unchanged. Position 0 releases the buffer.
int CKVRString::Truncate(int pos) {
  if (pos < 0 || length == 0 || pos >= length) return length;
  SetTerminatedLength(pos);
  return length;
}

CKVRString& CKVRString::RemoveLastChar() {
  if (length > 0) SetTerminatedLength(length - 1);
  return *this;
}

int CKVRString::TrimLeft() {
  int skip = 0;
  while (skip < length && IsTrimByte(data[skip])) ++skip;
  // The white space is skipped by moving the start, so the text itself stays in place.
  DropFront(skip);
  return length;
}

int CKVRString::TrimRight() {
  int n = length;
  while (n > 0 && IsTrimByte(data[n - 1])) --n;
  if (n != length) SetTerminatedLength(n);
  return length;
}

int CKVRString::Trim() {
  TrimRight();
  // TrimLeft comes last because its return value is then the final length.
  return TrimLeft();
}

int CKVRString::StripQuotes() {
  // Each end loses at most one quote, and neither depends on the other. The length is tested again
  // for the second, so a string holding a single quote becomes empty.
  if (length > 0 && data[0] == '"') DropFront(1);
  if (length > 0 && data[length - 1] == '"') SetTerminatedLength(length - 1);
  return length;
}

// ---------------------------------------------------------------------------
// Substrings

CKVRString CKVRString::Left(int n) const {
  // A count above the length gives the whole text, while a negative one throws. Right follows the
  // same rule.
  if (n < 0) ThrowIndex();
  int m = std::min(n, length);
  CKVRString r(m);
  r.Assign(data, m);
  return r;
}

CKVRString CKVRString::Right(int n) const {
  if (n < 0) ThrowIndex();
  int m = std::min(n, length);
  CKVRString r(m);
  r.Assign(data + (length - m), m);
  return r;
}

CKVRString CKVRString::Mid(int from) const {
  if (from < 0) ThrowIndex();
  // A start past the end is limited to the length and gives an empty result.
  int start = std::min(from, length);
  int m = length - start;
  CKVRString r(m);
  r.Assign(data + start, m);
  return r;
}

CKVRString CKVRString::MidChecked(int from) const {
  // Stricter than Mid(from): for "abc" a start of 3 throws here but gives an empty string there.
  // On an empty string only 0 is accepted.
  if (from < 0 || (length > 0 && from >= length) || (length == 0 && from > 0)) ThrowIndex();
  int m = length - from;
  CKVRString r(m);
  r.Assign(data + from, m);
  return r;
}

CKVRString CKVRString::Mid(int from, int count) const {
  if (from < 0 || count < 0 || (length > 0 && from >= length) || (length == 0 && from > 0)) ThrowIndex();
  // The start must lie inside the text, but the count is limited: Mid(4, 10) of "abcdef" gives
  // "ef".
  int m = std::min(count, length - from);
  CKVRString r(m);
  r.Assign(data + from, m);
  return r;
}

CKVRString CKVRString::NextToken(const char* delimiters, bool skipOneDelimiter) {
  // Cuts the next token off the front of this string and leaves the delimiter after it for the
  // next call to skip. From ",,a,b" with "," the default branch returns "a" and leaves ",b". With
  // skipOneDelimiter only one comma is skipped, so the result is empty and ",a,b" remains, which
  // preserves empty fields.
  bool isDelimiter[256] = {};
  if (delimiters)
    for (const char* d = delimiters; *d; ++d) isDelimiter[static_cast<unsigned char>(*d)] = true;
  auto delim = [&](int i) { return isDelimiter[static_cast<unsigned char>(data[i])]; };
  int start = 0;
  if (skipOneDelimiter) {
    if (length > 0 && delim(0)) start = 1;
  } else {
    while (start < length && delim(start)) ++start;
  }
  int end = start;
  while (end < length && !delim(end)) ++end;
  // The token is copied out before DropFront, which may release the buffer.
  CKVRString token(end - start);
  token.Assign(data + start, end - start);
  DropFront(end);
  return token;
}

// ---------------------------------------------------------------------------
// Numbers from text

int16_t CKVRString::ToShort() const noexcept {
  if (length == 0) return 0;
  // Values beyond 16 bits wrap: "40000" gives 40000 - 65536 = -25536.
  return static_cast<int16_t>(static_cast<uint16_t>(ScanInteger(data, data + length, 10)));
}

int32_t CKVRString::ToLong() const noexcept {
  if (length == 0) return 0;
  // Keeps the low 32 bits: "3000000000" gives -1294967296. Text that saturates at 2^63 - 1 gives
  // -1.
  return static_cast<int32_t>(static_cast<uint32_t>(ScanInteger(data, data + length, 10)));
}

int32_t CKVRString::HexToLong() const noexcept {
  if (length == 0) return 0;
  // Eight digits fill the sign bit as well, so "FFFFFFFF" gives -1.
  return static_cast<int32_t>(static_cast<uint32_t>(ScanInteger(data, data + length, 16)));
}

double CKVRString::ToDouble(bool commaIsDecimal) const {
  if (length == 0) return 0.0;
  // The commas are changed in a copy because this string is const. The replacement keeps the
  // length, so length also fits the copy.
  if (commaIsDecimal && std::memchr(data, ',', static_cast<size_t>(length))) {
    CKVRString copy(*this);
    copy.ReplaceChar(',', '.');
    return ScanDouble(copy.data, length);
  }
  return ScanDouble(data, length);
}

// ---------------------------------------------------------------------------
// Numbers to text

CKVRString CKVRString::FormatInt(int32_t value, int width, char fill) {
  char digits[16];
  // The 64-bit copy allows the smallest int32_t to be negated.
  int64_t v = value;
  bool negative = v < 0;
  auto r = std::to_chars(digits, digits + sizeof digits, negative ? -v : v);
  int nDigits = static_cast<int>(r.ptr - digits);
  // The fill character acts as a printf flag ("%03ld", "%-3ld", "%+3ld"); a
  // negative width left-aligns, as "%-3ld" does.
  bool left = width < 0 || fill == '-';
  bool zero = fill == '0' && !left;
  bool plus = fill == '+';
  int64_t w = width < 0 ? -static_cast<int64_t>(width) : width;
  bool sign = negative || plus;
  int64_t body = nDigits + (sign ? 1 : 0);
  // width is a minimum; a longer number is not cut.
  int64_t total = std::max<int64_t>(body, w);
  if (total > INT_MAX - 16) ThrowIndex();
  CKVRString out;
  out.SetTerminatedLength(static_cast<int>(total));
  char* p = out.data;
  int64_t pad = total - body;
  if (!left && !zero) {
    std::memset(p, ' ', static_cast<size_t>(pad));
    p += pad;
  }
  // The sign goes after padding spaces but before padding zeros: -7 with width 4 and fill '0'
  // gives "-007".
  if (sign) *p++ = negative ? '-' : '+';
  if (zero) {
    std::memset(p, '0', static_cast<size_t>(pad));
    p += pad;
  }
  std::memcpy(p, digits, static_cast<size_t>(nDigits));
  p += nDigits;
  if (left) std::memset(p, ' ', static_cast<size_t>(pad));
  return out;
}

CKVRString CKVRString::FormatReal(double value, int decimals, char decimalChar) {
  if (decimals < 0) decimals = 0;
  // Also keeps the size computed below within range. Negative decimals have already been raised to
  // 0.
  if (decimals > INT_MAX - 400) ThrowIndex();  // the text could not have an int length
  // Fixed point: at most 309 integer digits, a sign, a point and the decimals.
  size_t size = 320 + static_cast<size_t>(decimals);
  char small[400];
  std::vector<char> large;
  char* buf = small;
  // Up to 80 decimals fit the stack buffer, since 320 + 80 = 400.
  if (size > sizeof small) {
    large.resize(size);
    buf = large.data();
  }
  auto r = std::to_chars(buf, buf + size, value, std::chars_format::fixed, decimals);
  // If the conversion fails, the result is an empty string.
  int n = r.ec == std::errc() ? static_cast<int>(r.ptr - buf) : 0;
  if (decimalChar == '.') {
    std::replace(buf, buf + n, ',', '.');
  } else {
    std::replace(buf, buf + n, '.', decimalChar);
  }
  CKVRString out;
  out.Assign(buf, n);
  return out;
}

CKVRString& CKVRString::Format(const char* format, ...) {
  // The text is formatted in a separate buffer before Assign touches this string, so an argument
  // may point into it, as in s.Format("%s!", s.CStr()). A null format, an error or an empty result
  // clears the string.
  if (!format) return Clear();
  char work[1000];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args, so a second pass over a long text needs its own copy.
  va_copy(again, args);
  int n = std::vsnprintf(work, sizeof work, format, args);
  va_end(args);
  if (n <= 0) {
    va_end(again);
    Clear();
    return *this;
  }
  // n excludes the terminator, so 999 characters still fit; from 1000 on the text is formatted
  // again into a buffer of exact size.
  if (n < static_cast<int>(sizeof work)) {
    va_end(again);
    Assign(work, n);
    return *this;
  }
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), format, again);
  va_end(again);
  Assign(big.data(), n);
  return *this;
}

CKVRString CKVRString::Utf8ToLatin1() const {
  CKVRString out;
  // The result is never longer than the input, so its full length is set first and cut to o at the
  // end.
  out.SetTerminatedLength(length);
  int o = 0;
  for (int i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    if (i + 1 < length) {
      unsigned char x = static_cast<unsigned char>(data[i + 1]);
      if (c == 0xC2 && x >= 0xA0 && x <= 0xBF) {
        out.data[o++] = static_cast<char>(x);
        ++i;
        continue;
      }
      if (c == 0xC3 && x >= 0x80 && x <= 0xBF) {
        // The lead byte 0xC3 covers U+00C0 to U+00FF: 0xC3 0xA4 becomes 0xA4 + 0x40 = 0xE4. Bytes
        // that match neither pair are copied unchanged.
        out.data[o++] = static_cast<char>(x + 0x40);
        ++i;
        continue;
      }
    }
    out.data[o++] = static_cast<char>(c);
  }
  out.SetTerminatedLength(o);
  return out;
}

double CKVRString::MeanCharDistance(const CKVRString& other) const noexcept {
  if (length == 0 || other.length == 0) return 0.0;
  const CKVRString& longer = length >= other.length ? *this : other;
  const CKVRString& shorter = length >= other.length ? other : *this;
  int n = longer.length;
  int m = shorter.length;
  int64_t sum = 0;
  // The shorter text is repeated over the longer one. For "abcd" and "ab" the differences are 0,
  // 0, 2 and 2, so the mean is 1. An empty operand gives 0.
  for (int k = 0, j = 0; k < n; ++k) {
    int a = static_cast<signed char>(longer.data[k]);
    int b = static_cast<signed char>(shorter.data[j]);
    sum += a > b ? a - b : b - a;
    if (++j == m) j = 0;
  }
  return static_cast<double>(sum) / n;
}

bool CKVRString::MatchWildcard(const CKVRString& pattern) const noexcept {
  const char* pat = pattern.CStr();
  const char* name = CStr();
  int plen = pattern.length;
  int nlen = length;
  if (pattern == "*" || pattern == "*.*") return true;
  // Both helpers check the length first, so memcmp does not read outside the name.
  auto headEqual = [&](int k) { return nlen >= k && std::memcmp(name, pat, k) == 0; };
  auto tailEqual = [&](int k) { return nlen >= k && std::memcmp(name + nlen - k, pat + plen - k, k) == 0; };
  // Only the bytes after "*." are compared, here and likewise only those before ".*" below:
  // "*.dat" tests the last three bytes of the name. Comparison is case-sensitive.
  if (plen >= 2 && pat[0] == '*' && pat[1] == '.') return tailEqual(plen - 2);
  if (plen >= 2 && pat[plen - 2] == '.' && pat[plen - 1] == '*') return headEqual(plen - 2);
  const void* star = std::memchr(pat, '*', static_cast<size_t>(plen));
  if (!star) return *this == pattern;
  // Otherwise the first star splits the pattern into a head and a tail: "log*.txt" needs "log" at
  // the start and ".txt" at the end.
  int p = static_cast<int>(static_cast<const char*>(star) - pat);
  return headEqual(p) && tailEqual(plen - p - 1);
}

// ---------------------------------------------------------------------------
// Path helpers

CKVRString CKVRString::FileName() const {
  int slash = ReverseFindChar('\\');
  // Mid accepts a start equal to the length, so a path ending in a backslash gives an empty name.
  return slash < 0 ? *this : Mid(slash + 1);
}

CKVRString CKVRString::DirectoryPart() const {
  // The separator itself is dropped, and a path without a backslash has an empty directory part.
  int slash = ReverseFindChar('\\');
  return slash < 0 ? CKVRString() : Left(slash);
}

CKVRString CKVRString::WithoutExtension() const {
  int dot = ReverseFindChar('.');
  // Cuts at the last dot only: "a.tar.gz" becomes "a.tar".
  return dot < 0 ? *this : Left(dot);
}

CKVRString CKVRString::ChangeExtension(const CKVRString& ext) const {
  CKVRString r = WithoutExtension();
  // The dot is added here, so ext comes without one: "a.txt" with "csv" gives "a.csv".
  r += '.';
  r += ext;
  return r;
}

CKVRString CKVRString::ToBackslashes() const {
  CKVRString r(*this);
  r.ReplaceChar('/', '\\');
  return r;
}

CKVRString CKVRString::ToDirectoryPath() const {
  CKVRString r = ToBackslashes();
  // An empty path becomes ".\" rather than "\", which would name the root. Slashes were converted
  // before, so "a/" does not get a second separator.
  if (r.length == 0) r = ".";
  if (r.LastChar() != '\\') r += '\\';
  return r;
}
