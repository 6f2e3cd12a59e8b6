// CKVRString: the system's own 8-bit (Latin-1) text string.
//
// It owns its buffer and is deep-copied on copy and assignment. Index and size
// faults throw the plain int KVR_ERR_STRING_INDEX (-1103); every other operation
// is total (a null text counts as empty, a failed scan yields 0, a failed search
// -1). Numbers are printed and scanned with '.' whatever the locale.
//
// A Windows `long` is 32 bits: the "long" operations take and give int32_t.
#pragma once

#include <cstdint>

class CKVRString {
 public:
  // Construction, destruction, assignment.
  CKVRString() noexcept = default;
  explicit CKVRString(int minCapacity);  // reserving constructor; n < 0 throws
  explicit CKVRString(char c);           // one byte, also for c == 0
  CKVRString(const char* text);          // NOLINT: implicit on purpose; null = ""
  CKVRString(const CKVRString& other);
  CKVRString(CKVRString&& other) noexcept;
  ~CKVRString();

  CKVRString& operator=(const CKVRString& other);
  CKVRString& operator=(CKVRString&& other) noexcept;
  CKVRString& operator=(const char* text);

  CKVRString Copy() const { return *this; }
  void Assign(const char* src, int n);  // n bytes of src; n < 0 throws
  CKVRString& Clear();                  // frees the buffer
  void SetLength(int n);                // added bytes are not initialised

  // Access and queries.
  int GetLength() const noexcept { return length; }
  const char* CStr() const noexcept { return length ? data : kEmptyText; }
  char& At(int i);  // 0 <= i <= length on a non-empty string, else throws
  const char& At(int i) const;
  char FirstChar() const noexcept { return length ? data[0] : 0; }
  char LastChar() const noexcept { return length ? data[length - 1] : 0; }
  int CountChar(char c) const noexcept;
  int CountLetters() const noexcept;
  int CountDigits() const noexcept;
  bool IsNumber(bool allowComma = false) const noexcept;
  bool IsBlank() const noexcept;

  // Comparison: equality byte-exact; ordering on signed bytes.
  bool operator==(const CKVRString& other) const noexcept;
  bool operator==(const char* text) const noexcept;
  bool operator<(const CKVRString& other) const noexcept;
  bool operator>(const CKVRString& other) const noexcept;

  // Search and replacement.
  int FindChar(char c, int from = 0) const noexcept;
  int Find(const char* needle, int from = 0) const noexcept;
  int Find(const CKVRString& needle, int from = 0) const noexcept;
  int ReverseFindChar(char c) const noexcept;
  int ReplaceChar(char from, char to) noexcept;   // returns the count
  int RemoveChar(char c);                         // returns the count
  int Replace(const char* from, const char* to);  // returns the count; "" -> 0
  int Replace(const CKVRString& from, const CKVRString& to);

  // Case mapping in place: A-Z and the German umlauts (sharp s stays).
  CKVRString& MakeLower() noexcept;
  CKVRString& MakeUpper() noexcept;

  // Appending.
  CKVRString& operator+=(char c) {
    if (length + 1 >= capacity) return AppendCharSlow(c);
    data[length++] = c;
    data[length] = 0;
    return *this;
  }
  CKVRString& operator+=(const char* text);
  CKVRString& operator+=(const CKVRString& other);
  CKVRString& operator<<(char c) { return *this += c; }
  CKVRString& operator<<(const char* text) { return *this += text; }
  CKVRString& operator<<(const CKVRString& other) { return *this += other; }
  CKVRString& operator<<(int32_t value);    // "%ld" of a 32-bit long
  CKVRString& operator<<(long value);       // "%lld" (int64_t on this platform)
  CKVRString& operator<<(long long value);  // "%lld"
  CKVRString& operator<<(float value);      // "%.6G"
  CKVRString& operator<<(double value);     // "%.16lG", ',' -> '.'

  // Insertion and removal; each returns the new length unless noted.
  int InsertChar(int pos, char c);           // pos outside 0..length throws
  int Insert(int pos, const CKVRString& s);  // pos outside 0..length throws
  int Erase(int pos, int count);             // no-op when pos + count > length
  int Truncate(int pos);                     // keeps the first pos bytes
  CKVRString& RemoveLastChar();
  int TrimLeft();  // tab, LF, CR, blank
  int TrimRight();
  int Trim();
  int StripQuotes();  // one leading, then one trailing '"'

  // Substrings.
  CKVRString Left(int n) const;
  CKVRString Right(int n) const;
  CKVRString Mid(int from) const;
  CKVRString MidChecked(int from) const;
  CKVRString Mid(int from, int count) const;
  // Cuts the next token off the front; the delimiter that ends it stays.
  CKVRString NextToken(const char* delimiters, bool skipOneDelimiter);
  CKVRString NextToken(const CKVRString& delimiters, bool skipOneDelimiter) {
    return NextToken(delimiters.CStr(), skipOneDelimiter);
  }

  // Numbers from text, with the C runtime's scanning rules; 0 without a number.
  int16_t ToShort() const noexcept;                    // "%hd"
  int32_t ToLong() const noexcept;                     // "%ld", parsed in 64 bits, wrapped to 32
  int32_t HexToLong() const noexcept;                  // "%lx", wrapped to 32 bits
  double ToDouble(bool commaIsDecimal = false) const;  // "%lf"

  // Numbers to text and formatting.
  static CKVRString FormatInt(int32_t value, int width = 0, char fill = ' ');
  static CKVRString FormatReal(double value, int decimals, char decimalChar = '.');
  CKVRString& Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  CKVRString Utf8ToLatin1() const;
  double MeanCharDistance(const CKVRString& other) const noexcept;
  bool MatchWildcard(const CKVRString& pattern) const noexcept;

  // Path helpers; '\' is the only separator they know.
  CKVRString FileName() const;
  CKVRString DirectoryPart() const;
  CKVRString WithoutExtension() const;
  CKVRString ChangeExtension(const CKVRString& ext) const;
  CKVRString ToBackslashes() const;
  CKVRString ToDirectoryPath() const;

 private:
  static constexpr const char* kEmptyText = "";

  void Reserve(int n);  // the only allocator
  // Removes k bytes from the front without moving the rest: token loops over
  // long lines stay linear. The bytes are reused when the buffer must grow.
  void DropFront(int k);
  char* Base() const noexcept { return data - front; }
  void AppendBytes(const char* src, int64_t n);
  CKVRString& AppendCharSlow(char c);
  void SetTerminatedLength(int n);  // Reserve(n), length = n, terminator
  void AppendNumberText(const char* text, int n, bool upperCase);

  char* data = nullptr;
  int length = 0;
  int capacity = 0;
  int minCapacity = 0;
  int front = 0;  // bytes dropped from the front of the allocation; capacity counts from data
};

CKVRString operator+(const CKVRString& a, const CKVRString& b);
CKVRString operator+(const CKVRString& a, const char* b);
CKVRString operator+(const char* a, const CKVRString& b);
CKVRString operator+(const CKVRString& a, char b);
