// CKVRAsciiFile: opening and closing, the line and cell scanners, the
// detection of a file's structure and layout, and the cell helpers that the
// reader shares.
#include "formats/ascii/ascii_file.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/status.h"

namespace {

// The first block of a file that may hold no NUL byte for it to be text.
constexpr uint32_t kBinaryProbe = 4096;

// The first block loaded, and the smallest block the loaded lines grow by.
constexpr uint32_t kFirstBlock = 64u << 10;

// The blocks in which the data lines are read.
constexpr size_t kDataBlock = size_t{2} << 20;

// Lines to scan are a 16-bit count: a header of more lines than this plus the
// 50 lines after it cannot be scanned.
constexpr int kMaxHeaderValue = 32717;

bool StartsWith(const CKVRString& line, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return static_cast<size_t>(line.GetLength()) >= n && std::memcmp(line.CStr(), prefix, n) == 0;
}

bool StartsWithEither(const CKVRString& line, const char* a, const char* b) {
  return StartsWith(line, a) || StartsWith(line, b);
}

// The rest of a directive line behind its keyword, read as a short.
int16_t DirectiveValue(const CKVRString& line, int keywordLength) {
  return CKVRString(line.CStr() + keywordLength).ToShort();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whole-range conversion of a decimal number: an optional sign, then digits
// or a point, or the words NAN and INF(INITY). A value too large for a double
// reads as an infinity, as the C runtime's would; the reader makes every
// infinity and NaN a gap. No hexadecimal forms.
bool ConvertDecimal(const char* s, const char* end, double& out) {
  const char* p = s;
  if (p < end && *p == '+') ++p;  // the C runtime accepts a plus sign
  const char* body = p < end && *p == '-' ? p + 1 : p;
  if (body >= end) return false;
  const char first = static_cast<char>(*body | 0x20);
  if (!(IsDigit(*body) || *body == '.' || first == 'n' || first == 'i')) return false;
  if (p > s && *p == '-') return false;  // "+-1" is no number
  double value = 0.0;
  const auto r = std::from_chars(p, end, value, std::chars_format::general);
  if (r.ec == std::errc()) {
    out = value;
    return r.ptr == end;
  }
  if (r.ec == std::errc::result_out_of_range) {
    // Too small becomes 0 (or a denormal), too large an infinity.
    const size_t n = static_cast<size_t>(r.ptr - p);
    std::string copy(p, n);
    out = std::strtod(copy.c_str(), nullptr);
    return r.ptr == end;
  }
  return false;
}

}  // namespace

CKVRAsciiFile::CKVRAsciiFile() { ResetDetection(); }

CKVRAsciiFile::~CKVRAsciiFile() = default;

void CKVRAsciiFile::ResetDetection() {
  source.Close();
  text.Free();
  size = 0;
  position = 0;
  whole = false;
  textBytes = 0;
  linesLoaded = 0;
  countedTo = 0;
  streamStage = 0;
  stream.reset();
  streamCapacity = 0;
  streamUsed = 0;
  streamTaken = 0;
  headerLength = -1;
  linesToScan = 100;
  groupLine = -1;
  nameLine = -1;
  unitLine = -1;
  directiveCount = 0;
  channelCount = 0;
  datePartCount = 0;
  separator = ',';
  lineEnd = "\n";
  xColumn = -1;
  columnKinds.clear();
  stats.clear();
  binary = false;
}

int CKVRAsciiFile::OpenForRead(const CKVRString& filePath) {
  file.Close();
  ResetDetection();
  path = filePath.ToBackslashes();
  if (source.Open(filePath, CKVRFile::kRead) != 0) {
    ResetDetection();
    return KVR_ERR_FILE_OPEN;
  }
  lastWriteTime = source.GetWriteTime();
  const int64_t fileSize = source.GetSize();
  if (fileSize >= static_cast<int64_t>(CKVRMemBuffer::kMaxSize)) {
    ResetDetection();
    return KVR_ERR_FILE_IO;
  }
  textBytes = fileSize > 0 ? static_cast<uint64_t>(fileSize) : 0;
  LoadBlock(kFirstBlock);
  // Text saved as UTF-16 is loaded whole and read as the 8-bit text it
  // reduces to; without such a mark, NUL bytes near the start tell a binary
  // file.
  const uint8_t* head = text.GetData();
  const uint32_t loaded = text.GetSize();
  if (loaded >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF))) {
    const bool bigEndian = head[0] == 0xFE;
    while (!whole) LoadBlock(std::max<uint32_t>(kFirstBlock, text.GetSize()));
    text.Seek(2);
    text.ConvertUtf16ToLatin1(bigEndian);
    size = text.GetSize();
    textBytes = size;
  } else if (loaded > 0 && std::memchr(head, 0, std::min<uint32_t>(loaded, kBinaryProbe))) {
    binary = true;
  }
  position = 0;
  return 0;
}

void CKVRAsciiFile::LoadBlock(uint32_t bytes) {
  if (whole) return;
  const uint32_t at = text.GetSize();
  const uint32_t room = CKVRMemBuffer::kMaxSize - at;
  bytes = std::min(bytes, room);
  std::unique_ptr<char[]> block(new char[bytes]);
  const size_t got = bytes ? source.ReadBytes(block.get(), bytes) : 0;
  text.Reserve(at + static_cast<uint32_t>(got));
  text.Seek(at);
  if (got) text.Write(block.get(), 1, got);
  size = text.GetSize();
  if (got < bytes || bytes == 0) {
    // A short read ends the file.
    whole = true;
    textBytes = size;
    source.Close();
  }
}

void CKVRAsciiFile::LoadLines(int n) {
  const uint32_t wanted = static_cast<uint32_t>(std::max(0, n)) + 1;
  for (;;) {
    const char* s = Text();
    while (linesLoaded < wanted && countedTo < size) {
      const void* lf = std::memchr(s + countedTo, '\n', size - countedTo);
      if (!lf) {
        countedTo = size;
        break;
      }
      countedTo = static_cast<uint32_t>(static_cast<const char*>(lf) - s) + 1;
      ++linesLoaded;
    }
    if (linesLoaded >= wanted || whole) return;
    LoadBlock(std::max<uint32_t>(kFirstBlock, size));
  }
}

int CKVRAsciiFile::NextDataBlock(DataBlock& block) {
  if (streamStage == 0) {
    // What the loaded text holds after the position, up to its last line end.
    const char* s = Text();
    block.text = s;
    block.from = std::min(position, size);
    if (whole) {
      block.to = size;
      streamStage = 2;
      return 1;
    }
    uint32_t to = size;
    while (to > block.from && s[to - 1] != '\n') --to;
    block.to = to;
    // The rest of the last line goes first into the source's blocks.
    if (source.Seek(size, 0) != 0) return KVR_ERR_FILE_IO;
    streamUsed = size - to;
    if (streamCapacity < streamUsed + kDataBlock) {
      streamCapacity = streamUsed + kDataBlock;
      stream.reset(new char[streamCapacity]);
    }
    if (streamUsed) std::memcpy(stream.get(), s + to, streamUsed);
    streamTaken = 0;
    streamStage = 1;
    return 1;
  }
  if (streamStage == 2) return 0;
  // What was handed out goes; the rest of its last line moves to the front.
  streamUsed -= streamTaken;
  if (streamUsed) std::memmove(stream.get(), stream.get() + streamTaken, streamUsed);
  streamTaken = 0;
  for (;;) {
    if (streamCapacity - streamUsed < kDataBlock / 2) {
      // A line longer than a block.
      const size_t grown = std::max(2 * streamCapacity, streamUsed + kDataBlock);
      std::unique_ptr<char[]> bigger(new char[grown]);
      std::memcpy(bigger.get(), stream.get(), streamUsed);
      stream = std::move(bigger);
      streamCapacity = grown;
    }
    const size_t want = streamCapacity - streamUsed;
    const size_t got = source.ReadBytes(stream.get() + streamUsed, want);
    const size_t before = streamUsed;
    streamUsed += got;
    block.text = stream.get();
    block.from = 0;
    if (got < want) {
      block.to = static_cast<uint32_t>(streamUsed);
      streamStage = 2;
      return 1;
    }
    size_t to = streamUsed;
    while (to > before && stream[to - 1] != '\n') --to;
    if (to > before) {
      block.to = static_cast<uint32_t>(to);
      streamTaken = to;
      return 1;
    }
  }
}

int CKVRAsciiFile::OpenForWrite(const CKVRString& filePath) {
  file.Close();
  ResetDetection();
  path = filePath.ToBackslashes();
  if (file.Open(filePath, CKVRFile::kWrite) != 0) {
    ResetDetection();
    return KVR_ERR_FILE_OPEN;
  }
  return 0;
}

int CKVRAsciiFile::Close() {
  const int status = file.Close();
  ResetDetection();
  return status;
}

// ---- Scanners -------------------------------------------------------------------

int CKVRAsciiFile::ReadLine(CKVRString& out) {
  out.Assign("", 0);
  if (position >= size) return KVR_ERR_END_OF_DATA;
  const char* s = Text();
  const void* hit = std::memchr(s + position, '\n', size - position);
  const uint32_t stop = hit ? static_cast<uint32_t>(static_cast<const char*>(hit) - s) : size;
  out.Assign(s + position, static_cast<int>(TrimmedLineEnd(position, stop) - position));
  position = stop;
  if (position >= size) return KVR_ERR_END_OF_DATA;
  ++position;
  return position >= size ? KVR_ERR_END_OF_DATA : 0;
}

int CKVRAsciiFile::ReadField(CKVRString& out, bool& endOfLine) {
  out.Assign("", 0);
  endOfLine = false;
  const char* s = Text();
  if (separator == ' ')
    while (position < size && s[position] == ' ') ++position;
  if (position >= size) {
    endOfLine = true;
    return KVR_ERR_END_OF_DATA;
  }
  uint32_t stop = position;
  while (stop < size && s[stop] != separator && s[stop] != '\n') ++stop;
  const bool lastCell = stop >= size || s[stop] == '\n';
  out.Assign(s + position, static_cast<int>((lastCell ? TrimmedLineEnd(position, stop) : stop) - position));
  position = stop;
  if (position >= size) {
    endOfLine = true;
    return KVR_ERR_END_OF_DATA;
  }
  ++position;
  if (!lastCell) return 0;
  endOfLine = true;
  return position >= size ? KVR_ERR_END_OF_DATA : 0;
}

void CKVRAsciiFile::SkipLines(int n) {
  CKVRString line;
  for (int i = 0; i < n && position < size; ++i) ReadLine(line);
}

// ---- Detection ------------------------------------------------------------------

namespace {

// The line end from the CR and LF counts up to the 100th LF: CR LF when every
// LF has its CR. The count of LFs, 0 for none.
int ChooseLineEnd(const char* s, uint32_t size, CKVRString& lineEnd) {
  int crs = 0, lfs = 0;
  for (uint32_t i = 0; i < size && lfs < 100; ++i) {
    if (s[i] == '\r')
      ++crs;
    else if (s[i] == '\n')
      ++lfs;
  }
  lineEnd = crs == lfs ? "\r\n" : "\n";
  return lfs;
}

// A header-length directive among the first lines, read from the position:
// its value (0 or more), or -1 without one.
int FindHeaderDirective(CKVRAsciiFile& file, int lines) {
  CKVRString line;
  for (int k = 0; k < lines; ++k) {
    const int r = file.ReadLine(line);
    if (StartsWithEither(line, "@Headerlen:", "@HEADERLEN:"))
      return std::max<int>(0, DirectiveValue(line, 11));
    if (r != 0) break;
  }
  return -1;
}

// The line directives found by the statistics pass.
struct Directives {
  int count = 0;
  int groupLine = -1;
  int nameLine = -1;
  int unitLine = -1;
};

// Statistics of every scanned line from the position; directive and comment
// lines get none, and missing lines count as empty.
void ScanLineStatistics(CKVRAsciiFile& file, int scan, std::vector<CKVRAsciiFile::LineStats>& stats,
                        Directives& directives) {
  stats.assign(static_cast<size_t>(scan), CKVRAsciiFile::LineStats{});
  CKVRString line, previous;
  bool ended = false;
  for (int j = 0; j < scan; ++j) {
    if (!ended)
      ended = file.ReadLine(line) != 0;
    else
      line.Assign("", 0);
    if (StartsWithEither(line, "@Headerlen:", "@HEADERLEN:")) {
      ++directives.count;
    } else if (StartsWithEither(line, "@Groupline:", "@GROUPLINE:")) {
      directives.groupLine = std::max<int>(-1, DirectiveValue(line, 11));
      ++directives.count;
    } else if (StartsWithEither(line, "@Nameline:", "@NAMELINE:")) {
      directives.nameLine = std::max<int>(-1, DirectiveValue(line, 10));
      ++directives.count;
    } else if (StartsWithEither(line, "@Unitline:", "@UNITLINE:")) {
      directives.unitLine = std::max<int>(-1, DirectiveValue(line, 10));
      ++directives.count;
    } else if (line.FirstChar() == '\'') {
      // A comment line gets no statistics.
    } else {
      CKVRAsciiFile::LineStats& st = stats[static_cast<size_t>(j)];
      st.length = line.GetLength();
      st.letters = line.CountLetters();
      st.digits = line.CountDigits();
      st.tabs = line.CountChar('\t');
      st.blanks = line.CountChar(' ');
      st.points = line.CountChar('.');
      st.commas = line.CountChar(',');
      st.semicolons = line.CountChar(';');
      st.ats = line.CountChar('@');
      line.ReplaceChar('\t', ',');
      if (line.GetLength() > 0 && j > 0)
        stats[static_cast<size_t>(j - 1)].distance = line.MeanCharDistance(previous);
      previous = line;
    }
  }
}

// The header ends at the last line that reads like text or differs strongly
// from the line after it: the count of header lines.
int HeaderFromStatistics(const std::vector<CKVRAsciiFile::LineStats>& stats) {
  for (size_t j = stats.size(); j-- > 0;) {
    const CKVRAsciiFile::LineStats& st = stats[j];
    if (st.length == 0) continue;
    const double score = 25.0 - st.distance + 10.0 * st.digits / st.length - 20.0 * st.letters / st.length;
    if (score < 0.0) return static_cast<int>(j) + 1;
  }
  return 0;
}

// Separator scores over the data lines, a count that repeats the line before
// counting twice: TAB, '@', ';' or ',' when one scores highest, else the
// blank.
char SeparatorFromStatistics(const std::vector<CKVRAsciiFile::LineStats>& stats, int headerLength) {
  int tab = 0, at = 0, semicolon = 0, comma = 0;
  for (size_t k = static_cast<size_t>(headerLength); k < stats.size(); ++k) {
    const CKVRAsciiFile::LineStats& st = stats[k];
    const CKVRAsciiFile::LineStats* before = k > static_cast<size_t>(headerLength) ? &stats[k - 1] : nullptr;
    if (st.tabs > 0) {
      tab += st.tabs;
      if (before && st.tabs == before->tabs) tab += st.tabs;
    }
    if (st.ats > 0) {
      at += st.ats;
      if (before && st.ats == before->ats) at += st.ats;
    }
    if (st.semicolons > 0) {
      const int v = st.semicolons + std::max(0, st.semicolons - st.points);
      semicolon += v;
      if (before && st.semicolons == before->semicolons) semicolon += v;
    }
    if (st.commas > 0) {
      const int v = st.commas - st.tabs - st.semicolons - st.ats;
      comma += v;
      if (before && st.commas == before->commas) comma += v;
    }
  }
  if (tab > at && tab > semicolon && tab > comma) return '\t';
  if (at > tab && at > semicolon && at > comma) return '@';
  if (semicolon > tab && semicolon > at && semicolon > comma) return ';';
  if (comma > tab && comma > at && comma > semicolon) return ',';
  return ' ';
}

}  // namespace

int CKVRAsciiFile::DetectStructure(int& layout, const CKVRAsciiConfig* config) {
  if (binary) return KVR_ERR_NO_DATA;
  LoadLines(100);
  const int lfs = ChooseLineEnd(Text(), size, lineEnd);
  if (lfs == 0) return KVR_ERR_NO_DATA;

  // A header-length directive decides how many lines are scanned.
  position = 0;
  const int headerValue = FindHeaderDirective(*this, lfs);
  const bool headerDirective = headerValue >= 0;
  const bool configuredHeader = config && config->LoadHeaderLines >= 0;
  int scan = 100;
  if (headerDirective) {
    if (headerValue > kMaxHeaderValue) return KVR_ERR_NO_DATA;
    scan = headerValue + 50;
  } else if (configuredHeader) {
    if (config->LoadHeaderLines > kMaxHeaderValue) return KVR_ERR_NO_DATA;
    scan = config->LoadHeaderLines + 50;
  }
  linesToScan = scan;
  LoadLines(scan);

  position = 0;
  Directives directives;
  ScanLineStatistics(*this, scan, stats, directives);
  directiveCount = directives.count;
  groupLine = directives.groupLine;
  nameLine = directives.nameLine;
  unitLine = directives.unitLine;

  if (layout == KVR_ASCII_NONE) DetectLayout(layout);

  int header = HeaderFromStatistics(stats);
  if (headerDirective)
    header = directiveCount + headerValue;
  else if (configuredHeader)
    header = config->LoadHeaderLines;
  if (layout == KVR_ASCII_IDL_LOGGER) header = 8;
  headerLength = std::max(0, header);
  if (headerLength >= linesToScan) return KVR_ERR_NO_DATA;

  separator = SeparatorFromStatistics(stats, headerLength);
  if (config) {
    if (config->LoadSeparator == 0)
      separator = ',';
    else if (config->LoadSeparator == 1)
      separator = ';';
    else if (config->LoadSeparator == 2)
      separator = '\t';
  }
  position = 0;
  return 0;
}

void CKVRAsciiFile::DetectLayout(int& layout) {
  position = 0;
  CKVRString line;
  int bands = 0;
  for (int j = 0; j < linesToScan && position < size; ++j) {
    ReadLine(line);
    line.MakeUpper();
    if (line.FirstChar() == '\'') continue;
    if (j == 0) {
      if (line.Find("IDENT") >= 0) {
        layout = KVR_ASCII_IDL_LOGGER;
        return;
      }
      if (line.Find("DASYLAB") >= 0) {
        layout = KVR_ASCII_DASYLAB;
        return;
      }
      if (StartsWith(line, "\\SOURCE")) {
        layout = KVR_ASCII_SOURCE_BLOCK;
        return;
      }
    }
    if (line.Find("LAUFZEIT[HH:MM:SS]") >= 0) {
      layout = KVR_ASCII_ELAPSED_TIME;
      return;
    }
    if (line.Find("BUND") >= 0) ++bands;
    if (line.Find("BAND") >= 0) ++bands;
  }
  if (bands > 2) layout = KVR_ASCII_MARVO;
}

// ---- Cell helpers ---------------------------------------------------------------

bool CKVRAsciiFile::IsBlankCell(const char* s, size_t n) {
  if (n == 1 && (s[0] == '\r' || s[0] == '\n')) return true;
  for (size_t i = 0; i < n; ++i)
    if (s[i] != ' ') return false;
  return true;
}

bool CKVRAsciiFile::IsBlankCell(const CKVRString& t) {
  return IsBlankCell(t.CStr(), static_cast<size_t>(t.GetLength()));
}

bool CKVRAsciiFile::ScanPlainNumber(const char* s, const char* end, double& out, const char*& stop) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* q = s;
  bool negative = false;
  if (q < end && (*q == '-' || *q == '+')) negative = *q++ == '-';
  // Leading zeros carry no digit; the mantissa may wrap past 19 digits, which
  // is then refused.
  const char* first = q;
  while (q < end && *q == '0') ++q;
  const char* significant = q;
  uint64_t mantissa = 0;
  while (q < end && IsDigit(*q)) mantissa = mantissa * 10 + static_cast<uint64_t>(*q++ - '0');
  int64_t digits = q - significant;
  bool any = q > first;
  int exponent = 0;
  if (q < end && *q == '.') {
    const char* fraction = ++q;
    if (mantissa == 0)
      while (q < end && *q == '0') ++q;
    const char* fractionDigits = q;
    while (q < end && IsDigit(*q)) mantissa = mantissa * 10 + static_cast<uint64_t>(*q++ - '0');
    digits += q - fractionDigits;
    exponent = -static_cast<int>(std::min<int64_t>(q - fraction, 100000));
    any = any || q > fraction;
  }
  if (!any || digits > 19) return false;
  if (q < end && (*q == 'e' || *q == 'E')) {
    const char* e = q + 1;
    bool negativeExponent = false;
    if (e < end && (*e == '-' || *e == '+')) negativeExponent = *e++ == '-';
    if (e < end && IsDigit(*e)) {
      int value = 0;
      for (; e < end && IsDigit(*e); ++e) {
        if (value > 1000) return false;
        value = value * 10 + (*e - '0');
      }
      exponent += negativeExponent ? -value : value;
      q = e;
    }  // else the number ends before the 'e', as the C runtime's would
  }
  double v = 0.0;
  if (mantissa != 0) {
    if (mantissa > (uint64_t{1} << 53) || exponent < -22 || exponent > 22) return false;
    // Both operands are exact, so the one rounding gives the nearest double.
    const double m = static_cast<double>(mantissa);
    v = exponent >= 0 ? m * kPowers[exponent] : m / kPowers[-exponent];
  }
  out = negative ? -v : v;
  stop = q;
  return true;
}

bool CKVRAsciiFile::ParseNumber(const char* s, size_t n, double& out) {
  out = 0.0;
  if (n == 0) return false;
  const char* stop = nullptr;
  double fast = 0.0;
  if (ScanPlainNumber(s, s + n, fast, stop) && stop == s + n) {
    out = fast;
    return true;
  }
  // Other plain decimal numbers convert straight from the text.
  int points = 0;
  bool plain = true;
  for (size_t i = 0; i < n && plain; ++i) {
    const char c = s[i];
    if (c == '.')
      ++points;
    else if (!(IsDigit(c) || c == '-' || c == '+' || c == 'e' || c == 'E'))
      plain = false;
  }
  if (plain && points <= 1) return ConvertDecimal(s, s + n, out);

  // The general rules work on a copy: ',' as '.', no quotes or blanks, upper
  // case, thousands points dropped.
  char small[128];
  std::string large;
  char* copy = small;
  if (n > sizeof small) {
    large.resize(n);
    copy = large.data();
  }
  size_t m = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = s[i];
    if (c == '"' || c == ' ') continue;
    if (c == ',')
      c = '.';
    else if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 32);
    copy[m++] = c;
  }
  for (;;) {
    char* first = static_cast<char*>(std::memchr(copy, '.', m));
    if (!first) break;
    const size_t a = static_cast<size_t>(first - copy);
    char* second = static_cast<char*>(std::memchr(copy + a + 1, '.', m - a - 1));
    if (!second || second - first != 4) break;
    std::memmove(first, first + 1, m - a - 1);
    --m;
  }
  if (m == 4 && std::memcmp(copy, "TRUE", 4) == 0) {
    out = 1.0;
    return true;
  }
  if (m == 5 && std::memcmp(copy, "FALSE", 5) == 0) return true;
  if (m == 0) return true;  // a cell of quotes and blanks reads as 0
  return ConvertDecimal(copy, copy + m, out);
}

bool CKVRAsciiFile::ParseNumber(const CKVRString& t, double& out) {
  return ParseNumber(t.CStr(), static_cast<size_t>(t.GetLength()), out);
}

void CKVRAsciiFile::SplitNameUnit(const CKVRString& t, CKVRString& name, CKVRString& unit) {
  const int open = t.FindChar('[');
  if (open < 0) {
    name = t;
    unit = "";
    return;
  }
  name.Assign(t.CStr(), open);
  const int close = t.FindChar(']', open + 1);
  const int end = close < 0 ? t.GetLength() : close;
  unit.Assign(t.CStr() + open + 1, end - open - 1);
}

void CKVRAsciiFile::StripBrackets(CKVRString& t) {
  t.RemoveChar('[');
  t.RemoveChar(']');
}
