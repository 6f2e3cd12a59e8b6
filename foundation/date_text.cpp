#include "foundation/date_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct MonthName {
  const char* name;
  const char* number;
};

// Replaced in this order: a name that begins with another comes before it,
// so that every name is replaced whole. "\xC4" is the capital umlaut A.
constexpr MonthName kMonthNames[] = {
    {"J\xC4NNER", "01"}, {"JANUARY", "01"}, {"JANUAR", "01"},  {"FEBRUARY", "02"}, {"FEBRUAR", "02"},
    {"M\xC4RZ", "03"},   {"MARCH", "03"},   {"APRIL", "04"},   {"MAI", "05"},      {"MAY", "05"},
    {"JUNI", "06"},      {"JUNE", "06"},    {"JULI", "07"},    {"JULY", "07"},     {"AUGUST", "08"},
    {"SEPTEMBER", "09"}, {"OKTOBER", "10"}, {"OCTOBER", "10"}, {"NOVEMBER", "11"}, {"DEZEMBER", "12"},
    {"DECEMBER", "12"},  {"J\xC4N", "01"},  {"JAN", "01"},     {"FEB", "02"},      {"M\xC4R", "03"},
    {"MAR", "03"},       {"APR", "04"},     {"JUN", "06"},     {"JUL", "07"},      {"AUG", "08"},
    {"SEP", "09"},       {"OKT", "10"},     {"OCT", "10"},     {"NOV", "11"},      {"DEZ", "12"},
    {"DEC", "12"},
};

constexpr int kMaxNumbers = 6;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The string class's upper-case mapping: a-z and the three umlauts.
char ToUpper(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
  if (u == 0xE4 || u == 0xF6 || u == 0xFC) return static_cast<char>(u - 0x20);
  return c;
}

bool HasLetter(const char* s, int n) {
  for (int i = 0; i < n; ++i) {
    const unsigned char u = static_cast<unsigned char>(s[i]);
    if (IsAsciiLetter(s[i]) || u == 0xC4 || u == 0xD6 || u == 0xDC || u == 0xDF) return true;
  }
  return false;
}

// Replaces every occurrence of name, left to right, by the two digits; the
// text only shrinks, so it is done in place. Returns the new length.
int ReplaceMonth(char* s, int n, const MonthName& month) {
  const int nameLength = static_cast<int>(std::strlen(month.name));
  int out = 0;
  int i = 0;
  while (i < n) {
    if (s[i] == month.name[0] && i + nameLength <= n &&
        std::memcmp(s + i, month.name, static_cast<size_t>(nameLength)) == 0) {
      s[out++] = month.number[0];
      s[out++] = month.number[1];
      i += nameLength;
    } else {
      s[out++] = s[i++];
    }
  }
  return out;
}

// Value of a run of digits with at most one decimal point ('.' or ','); the
// scan stops at any other byte, as the C runtime's would.
double NumberValue(const char* s, int n) {
  double value = 0.0;
  int i = 0;
  for (; i < n && IsDigit(s[i]); ++i) value = value * 10.0 + (s[i] - '0');
  if (i < n && (s[i] == '.' || s[i] == ',')) {
    double scale = 0.1;
    for (++i; i < n && IsDigit(s[i]); ++i, scale /= 10.0) value += (s[i] - '0') * scale;
  }
  return value;
}

int NormalizeInPlace(char* s, int n, bool digitsOnly) {
  if (n == 0) return 0;
  auto qualifies = [digitsOnly](char c) { return IsDigit(c) || (!digitsOnly && IsAsciiLetter(c)); };

  // 1. The span from the first to the last qualifying byte. The search for
  // the last stops at index 1, the one for the first at the last, so a text
  // without any keeps its first byte.
  int last = n - 1;
  while (last > 0 && !qualifies(s[last])) --last;
  int first = 0;
  while (first < last && !qualifies(s[first])) ++first;
  n = last - first + 1;
  if (first > 0) std::memmove(s, s + first, static_cast<size_t>(n));

  // 2. '-' as a date separator, upper case.
  for (int i = 0; i < n; ++i) s[i] = s[i] == '-' ? '.' : ToUpper(s[i]);

  // 3. Month names.
  if (HasLetter(s, n))
    for (const MonthName& month : kMonthNames) n = ReplaceMonth(s, n, month);

  // 4. The numbers (runs of digits), the byte that ended each, the colons.
  double values[kMaxNumbers];
  char separators[kMaxNumbers];
  int count = 0;
  int colons = 0;
  int start = -1;
  for (int i = 0; i <= n && count < kMaxNumbers; ++i) {
    const char c = i < n ? s[i] : 0;
    if (i < n && IsDigit(c)) {
      if (start < 0) start = i;
      continue;
    }
    if (start >= 0) {
      values[count] = NumberValue(s + start, i - start);
      separators[count] = c;
      ++count;
      start = -1;
    }
    if (c == ':') ++colons;
  }

  // 5. Repairs.
  if (count == 3 && colons == 2) {
    // A date written with colons.
    int years = 0;
    for (int k = 0; k < 3; ++k) years += values[k] >= 1900.0;
    if (years == 1) std::replace(s, s + n, ':', '.');
  } else if (count == 4 && colons == 3) {
    // hh:mm:ss:ff: the fraction of a second after a colon.
    for (int i = n - 1; i >= 0; --i) {
      if (s[i] == ':') {
        s[i] = '.';
        break;
      }
    }
  } else if (count == 6 && separators[0] == ':' && separators[1] == ':' && separators[2] == ' ') {
    // The time before the date: the date goes first, one blank between.
    const char* blank = static_cast<const char*>(std::memchr(s, ' ', static_cast<size_t>(n)));
    const int p = static_cast<int>(blank - s);
    std::rotate(s, s + p + 1, s + n);              // rest, time, blank
    std::rotate(s + n - p - 1, s + n - 1, s + n);  // rest, blank, time
  }
  return n;
}

// A text's bytes, normalised, on the stack where they fit.
class NormalizedCopy {
 public:
  explicit NormalizedCopy(const CKVRString& text) {
    const int n = text.GetLength();
    data = small;
    if (n > static_cast<int>(sizeof small)) {
      large.resize(static_cast<size_t>(n));
      data = large.data();
    }
    if (n > 0) std::memcpy(data, text.CStr(), static_cast<size_t>(n));
    length = NormalizeInPlace(data, n, false);
  }
  NormalizedCopy(const NormalizedCopy&) = delete;
  NormalizedCopy& operator=(const NormalizedCopy&) = delete;

  char* data = nullptr;
  int length = 0;

 private:
  char small[256];
  std::vector<char> large;
};

struct NumberScan {
  int count = 0;
  bool colon = false;
  double values[kMaxNumbers] = {};

  int Above(double limit) const {
    int n = 0;
    for (int k = 0; k < count; ++k) n += values[k] > limit;
    return n;
  }
  int AtLeast60() const {
    int n = 0;
    for (int k = 0; k < count; ++k) n += values[k] >= 60.0;
    return n;
  }
};

// Walks the text collecting at most six numbers; false at the first byte
// that is neither part of a number nor an allowed separator. After a colon,
// '.' and ',' inside a number are its decimal point. The walk ends with the
// sixth number unless checkAll, which checks every byte of the text.
bool ScanNumbers(const char* s, int n, const char* allowed, bool checkAll, NumberScan* scan) {
  int start = -1;
  for (int i = 0; i <= n; ++i) {
    const char c = i < n ? s[i] : 0;
    if (i < n && IsDigit(c)) {
      if (start < 0) start = i;
      continue;
    }
    if (i < n && start >= 0 && scan->colon && (c == '.' || c == ',')) continue;
    if (start >= 0) {
      if (scan->count < kMaxNumbers) scan->values[scan->count++] = NumberValue(s + start, i - start);
      start = -1;
      if (scan->count == kMaxNumbers && !checkAll) return true;
    }
    if (i == n) break;
    if (!std::strchr(allowed, c)) return false;
    if (c == ':') scan->colon = true;
  }
  return true;
}

// Every separator that a date and time may use.
constexpr const char* kDateTimeSeparators = ".,/: ";

bool DateTimeCounts(const NumberScan& scan) {
  return scan.count == 6 && scan.Above(12) <= 5 && scan.Above(23) <= 4 && scan.Above(31) <= 3 &&
         scan.AtLeast60() <= 1;
}

// The C runtime's "%ld" scan of [p, end): white space, a sign, digits; kept
// in 64 bits (saturating) and wrapped to 32.
int32_t ScanLong(const char* p, const char* end) {
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  uint64_t value = 0;
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  for (; p < end && IsDigit(*p); ++p) {
    const uint64_t digit = static_cast<uint64_t>(*p - '0');
    value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(negative ? 0 - value : value));
}

}  // namespace

void NormalizeDateText(CKVRString& text, bool digitsOnly) {
  const int n = text.GetLength();
  if (n == 0) return;
  char small[256];
  std::vector<char> large;
  char* buf = small;
  if (n > static_cast<int>(sizeof small)) {
    large.resize(static_cast<size_t>(n));
    buf = large.data();
  }
  std::memcpy(buf, text.CStr(), static_cast<size_t>(n));
  const int length = NormalizeInPlace(buf, n, digitsOnly);
  text.Assign(buf, length);
}

bool IsDateText(const CKVRString& text) {
  const NormalizedCopy copy(text);
  NumberScan scan;
  if (!ScanNumbers(copy.data, copy.length, "./", false, &scan)) return false;
  return scan.count == 3 && scan.Above(12) <= 2 && scan.Above(31) <= 1;
}

bool IsTimeText(const CKVRString& text) {
  const NormalizedCopy copy(text);
  NumberScan scan;
  if (!ScanNumbers(copy.data, copy.length, ":", false, &scan)) return false;
  return scan.count == 3 && scan.AtLeast60() == 0 && scan.Above(23) <= 2;
}

bool IsDateTimeText(const CKVRString& text) {
  const NormalizedCopy copy(text);
  NumberScan scan;
  if (!ScanNumbers(copy.data, copy.length, kDateTimeSeparators, false, &scan)) return false;
  return DateTimeCounts(scan);
}

bool IsDateOrTimeText(const CKVRString& text) {
  const NormalizedCopy copy(text);
  NumberScan scan;
  if (!ScanNumbers(copy.data, copy.length, kDateTimeSeparators, true, &scan)) return false;
  switch (scan.count) {
    case 2: return scan.colon && scan.Above(23) <= 1 && scan.AtLeast60() == 0;
    case 3:
      if (scan.colon) return scan.Above(23) <= 2 && scan.AtLeast60() == 0;
      return scan.Above(12) <= 2 && scan.Above(31) <= 1;
    case 5: return scan.Above(12) <= 4 && scan.Above(23) <= 3 && scan.Above(31) <= 2 && scan.AtLeast60() <= 1;
    case 6: return DateTimeCounts(scan);
    default: return false;
  }
}

double TimeTextToSeconds(const CKVRString& text) {
  const char* s = text.CStr();
  const char* end = s + text.GetLength();
  const char* colon1 = std::find(s, end, ':');
  const char* colon2 = colon1 < end ? std::find(colon1 + 1, end, ':') : end;
  const double h = ScanLong(s, colon1);
  const double m = colon1 < end ? ScanLong(colon1 + 1, colon2) : 0;
  const double sec = colon2 < end ? ScanLong(colon2 + 1, end) : 0;
  return h * 3600.0 + m * 60.0 + sec;
}
