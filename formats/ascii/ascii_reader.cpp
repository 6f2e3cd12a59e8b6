// CKVRAsciiFile: the reader. One pass over the data lines, block by block as
// they are read, turns every data column into a channel (numbers, texts,
// links, dates); the header lines give names, groups, units, a start date and
// properties, and date columns or an ascending first column become the time
// axis.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/date_text.h"
#include "foundation/numeric.h"
#include "foundation/property.h"
#include "foundation/status.h"
#include "foundation/thread_pool.h"
#include "formats/ascii/ascii_file.h"
#include "model/channel.h"
#include "model/channel_list.h"
#include "model/measurement.h"
#include "model/sample_storage.h"

namespace {

// Column kinds.
constexpr int kKindUnknown = -1;
constexpr int kKindEmpty = 0;
constexpr int kKindDate = 1;
constexpr int kKindNumber = 2;
constexpr int kKindText = 3;
constexpr int kKindLink = 4;

// Texts kept for the whole pass in blocks that never move, so that a view of
// them outlives the block of the file its cell was read from.
class TextArena {
 public:
  std::string_view Keep(std::string_view text) {
    if (text.size() > room) {
      const size_t n = std::max(text.size(), kBlock);
      blocks.emplace_back(new char[n]);
      next = blocks.back().get();
      room = n;
    }
    std::memcpy(next, text.data(), text.size());
    const std::string_view kept(next, text.size());
    next += text.size();
    room -= text.size();
    return kept;
  }

 private:
  static constexpr size_t kBlock = 64u << 10;
  std::vector<std::unique_ptr<char[]>> blocks;
  char* next = nullptr;
  size_t room = 0;
};

// A text table kept as views into the pass's arena until the pass ends, with
// the index rules of CKVRChannel::AddTextValue, so that a text cell costs no
// allocation of its own.
class TextTable {
 public:
  uint32_t Add(std::string_view text, bool searchAll, TextArena& arena) {
    if (entries.empty()) entries.emplace_back();
    if (text.empty()) return 0;
    const size_t count = entries.size();
    if (count >= 2 && entries.back() == text) return static_cast<uint32_t>(count - 1);
    if (searchAll && count >= 2 && count <= 99)
      for (size_t i = 1; i < count; ++i)
        if (entries[i] == text) return static_cast<uint32_t>(i);
    entries.push_back(arena.Keep(text));
    return static_cast<uint32_t>(count);
  }
  bool Empty() const { return entries.empty(); }
  void MoveInto(CKVRChannel& channel) const {
    channel.TextValues.clear();
    channel.TextValues.reserve(entries.size());
    for (const std::string_view& e : entries) {
      CKVRString t;
      t.Assign(e.data(), static_cast<int>(e.size()));
      channel.TextValues.push_back(std::move(t));
    }
  }

 private:
  std::vector<std::string_view> entries;
};

// The last cell of a column that went through the date rules, with their
// outcome: a date column repeats its day row after row.
struct DateCache {
  std::string lastCell;
  bool lastIsDate = false;
  CKVRString lastNormalized;
  double lastNumbers[10];
  int lastCount = 0;
};

// A column costs little until it holds cells: its date cache is made when its
// first cell meets the date rules.
struct Column {
  CKVRChannel* channel = nullptr;
  TextTable texts;
  std::unique_ptr<DateCache> dates;
};

// About what a column costs before it holds a cell: its channel with the
// channel's lock and strings, and the reader's own record of it.
constexpr uint64_t kColumnCost = 1024;
static_assert(sizeof(CKVRChannel) + sizeof(Column) < kColumnCost);

// The most columns a text of this many bytes may open: their fixed cost stays
// within a small multiple of the text, so that a row of many short cells
// cannot cost far more than its size.
uint64_t ColumnLimit(uint64_t textBytes) { return (8 * textBytes + (uint64_t{16} << 20)) / kColumnCost; }

// Lines of plain numbers parsed apart from the cell loop: the values row
// after row, and where the last whole line that held exactly the expected
// cells ended.
struct PlainRows {
  std::vector<double> values;
  uint32_t rows = 0;
  uint32_t end = 0;
  bool complete = false;  // every line up to the piece's end was such a line
};

// Parses the lines of [from, to) (to is a line start or the end of the text)
// while each holds exactly `columns` plain numbers separated by sep, each
// cell ending as the cell loop would end it. Stops before the first other
// line.
void ScanPlainRows(const char* s, uint32_t size, uint32_t from, uint32_t to, size_t columns, char sep,
                   PlainRows& r) {
  r.values.clear();
  r.rows = 0;
  r.end = from;
  r.complete = false;
  const char* end = s + size;
  uint32_t pos = from;
  while (pos < to) {
    const size_t mark = r.values.size();
    const char* p = s + pos;
    for (size_t c = 0; c < columns; ++c) {
      double v;
      const char* stop = nullptr;
      bool ok = CKVRAsciiFile::ScanPlainNumber(p, end, v, stop);
      if (ok && c + 1 < columns) {
        ok = stop != end && *stop == sep;
        p = stop + 1;
      } else if (ok) {
        // The line's end: LF, CR LF, a CR at the end of the text, or the end.
        if (stop == end)
          p = end;
        else if (*stop == '\n')
          p = stop + 1;
        else if (*stop == '\r' && stop + 1 == end)
          p = end;
        else if (*stop == '\r' && stop[1] == '\n')
          p = stop + 2;
        else
          ok = false;
      }
      if (!ok) {
        r.values.resize(mark);
        return;
      }
      r.values.push_back(v);
    }
    pos = static_cast<uint32_t>(p - s);
    ++r.rows;
    r.end = pos;
  }
  r.complete = true;
}

// Text parsed by one task of the plain-number rows, and the text that must
// remain for them to be tried.
constexpr uint32_t kPlainPiece = 64u << 10;
constexpr uint32_t kPlainFrom = 1u << 20;

// A time of day "h:m:s" or "h:m:s.f" of digits only (at most two digits
// before each colon and the point, at most nine after it) that the date
// rules accept as it stands: each number below 60, at most two above 23.
// Such a cell normalises to itself and its numbers are h, m and s.f.
bool PlainTimeCell(const char* c, size_t n, double* numbers) {
  size_t i = 0;
  int parts[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    const size_t start = i;
    while (i < n && i - start < 3 && c[i] >= '0' && c[i] <= '9') parts[k] = parts[k] * 10 + (c[i++] - '0');
    if (i == start || i - start > 2 || parts[k] >= 60) return false;
    if (k < 2) {
      if (i >= n || c[i] != ':') return false;
      ++i;
    }
  }
  double seconds = parts[2];
  if (i < n) {
    if (c[i] != '.') return false;
    const size_t start = ++i;
    double scale = 1.0;
    int64_t digits = 0;
    // One digit past the limit is enough to refuse the cell; more would
    // overflow the sum.
    while (i < n && i - start <= 9 && c[i] >= '0' && c[i] <= '9') {
      digits = digits * 10 + (c[i++] - '0');
      scale *= 10.0;
    }
    if (i != n || i == start || i - start > 9) return false;
    // Both operands exact: one rounding, as the number conversion does.
    seconds = (parts[2] * scale + static_cast<double>(digits)) / scale;
  }
  if ((parts[0] > 23) + (parts[1] > 23) + (seconds > 23) > 2) return false;
  numbers[0] = parts[0];
  numbers[1] = parts[1];
  numbers[2] = seconds;
  return true;
}

// A cell with one of these is never a number.
bool HasDateMark(const char* c, size_t n) { return std::memchr(c, ':', n) || std::memchr(c, '/', n); }

CKVRString Upper(const CKVRString& s) {
  CKVRString u = s;
  u.MakeUpper();
  return u;
}

bool BeginsWith(const CKVRString& s, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return static_cast<size_t>(s.GetLength()) >= n && std::memcmp(s.CStr(), prefix, n) == 0;
}

// The first index of the largest value; 0 for none.
int IndexOfMaximum(const std::vector<double>& v) {
  int best = 0;
  for (size_t i = 1; i < v.size(); ++i)
    if (v[i] > v[static_cast<size_t>(best)]) best = static_cast<int>(i);
  return best;
}

// The cells of a line split at the separator (runs of blanks count as one
// separator with the blank).
std::vector<CKVRString> SplitCells(const CKVRString& line, char separator) {
  std::vector<CKVRString> cells;
  const char* s = line.CStr();
  const int n = line.GetLength();
  int i = 0;
  for (;;) {
    if (separator == ' ')
      while (i < n && s[i] == ' ') ++i;
    int j = i;
    while (j < n && s[j] != separator) ++j;
    CKVRString cell;
    cell.Assign(s + i, j - i);
    cells.push_back(std::move(cell));
    if (j >= n) break;
    i = j + 1;
  }
  return cells;
}

CKVRString Trimmed(const CKVRString& s) {
  CKVRString t = s;
  t.Trim();
  return t;
}

// The marker pass over the header lines: [@TEXT] keeps a column's cells as
// texts, [@LINK...] makes them links with a template.
void ReadColumnMarkers(CKVRAsciiFile& file, int headerLength, std::vector<int>& kinds,
                       std::vector<CKVRString>& linkMarkers) {
  CKVRString cell;
  bool endOfLine = false;
  bool ended = false;
  for (int line = 0; line < headerLength && !ended; ++line) {
    for (size_t column = 0;; ++column) {
      const int r = file.ReadField(cell, endOfLine);
      const CKVRString upper = Upper(cell);
      if (upper == "[@TEXT]") {
        if (column >= kinds.size()) kinds.resize(column + 1, kKindUnknown);
        kinds[column] = kKindText;
      } else if (BeginsWith(upper, "[@LINK")) {
        if (column >= kinds.size()) kinds.resize(column + 1, kKindUnknown);
        kinds[column] = kKindLink;
        if (linkMarkers.size() <= column) linkMarkers.resize(column + 1);
        linkMarkers[column] = cell;
      }
      if (endOfLine || r != 0) {
        ended = r != 0;
        break;
      }
    }
  }
}

// The data pass, cell by cell over the data lines as they come block by
// block, parsed in place: each column becomes a channel whose x is the row
// number, date cells also give their numbers to the part columns.
class DataPass {
 public:
  DataPass(CKVRChannelList& channels, std::vector<int>& kinds, const std::vector<CKVRString>& linkMarkers,
           int layout, char sep, double meanLine, uint64_t textBytes)
      : channels(channels),
        kinds(kinds),
        linkMarkers(linkMarkers),
        layout(layout),
        sep(sep),
        meanLine(meanLine),
        textBytes(textBytes),
        columnLimit(ColumnLimit(textBytes)),
        plainRows(sep != ' ' && layout != KVR_ASCII_ELAPSED_TIME) {}

  // Parses the lines of [from, to) of s; a block other than the text's last
  // ends after a line end. 0, or KVR_ERR_END_OF_DATA when the text opens more
  // columns than it can pay for.
  int Parse(const char* s, uint32_t from, uint32_t to);

  // Makes room in every channel for the rows a block of this many bytes can
  // hold, from the mean length of the lines so far.
  void MakeRoomFor(uint32_t bytes);

  // Hands the text tables to their channels once the text is used up.
  void Finish() {
    for (Column& c : columns)
      if (c.channel && !c.texts.Empty()) c.texts.MoveInto(*c.channel);
  }

  const CKVRChannelList& Parts() const { return parts; }
  const CKVRString& SampleText() const { return sampleText; }

 private:
  int& KindOf(size_t column) {
    if (column >= kinds.size()) kinds.resize(column + 1, kKindUnknown);
    return kinds[column];
  }
  double RowsIn(uint64_t bytes) const;
  void SizeColumn(CKVRChannel& ch, uint32_t columnsSoFar, uint64_t remaining) const;
  CKVRChannel& MakeChannel(Column& c, size_t col, uint64_t remaining);
  bool TakePlainRows(const char* s, uint32_t& pos, uint32_t end);
  bool PlaceOnRowGrid(size_t n);
  void AddDateOrTextCell(Column& col, int& kind, const char* c, size_t n, bool madeText, double x,
                         uint64_t remaining);

  CKVRChannelList& channels;
  std::vector<int>& kinds;
  const std::vector<CKVRString>& linkMarkers;
  const int layout;
  const char sep;
  const double meanLine;  // the mean length of the scanned data lines
  const uint64_t textBytes;
  uint64_t bytesDone = 0;   // in the blocks parsed so far
  uint32_t blockBytes = 0;  // in the block being parsed
  const uint64_t columnLimit;
  bool plainRows;

  std::vector<Column> columns;
  TextArena arena;
  CKVRChannelList parts;
  CKVRString sampleText;
  CKVRString scratch;
  int64_t sampleRow = -1;
  uint32_t row = 0;
  size_t column = 0;
  int partIndex = 0;
  std::vector<PlainRows> pieces;
  std::vector<uint32_t> bounds;
  size_t placed = 0;
  std::vector<double*> targets;
  std::vector<uint32_t> firstRows;
};

// The rows that this many bytes of lines hold, estimated from the mean length
// of the lines parsed so far (before any, of the scanned data lines), with a
// little to spare; 0 without an estimate.
double DataPass::RowsIn(uint64_t bytes) const {
  const double mean = row > 0 && bytesDone > 0 ? static_cast<double>(bytesDone) / row : meanLine;
  if (mean <= 0.0) return 0.0;
  return static_cast<double>(bytes) / mean * 1.05 + 16.0;
}

// Room for the rows that the rest of the block can hold, so that long columns
// do not grow step by step; each later block makes room for its own rows. A
// column that the rest of the text will take to the size of a mapped sample
// array starts as one, so that its growth moves pages instead of leaving
// freed heap blocks behind. The estimate is used only while all channels
// together stay within a small multiple of the text left. A column starts
// small, so that a file of many short columns costs no more than its text;
// growth turns geometric past ten steps.
void DataPass::SizeColumn(CKVRChannel& ch, uint32_t columnsSoFar, uint64_t remaining) const {
  ch.SetGrowStep(16);
  double rows = RowsIn(remaining);
  if (rows <= 0.0) return;
  const uint64_t parsed = bytesDone + (blockBytes - std::min<uint64_t>(blockBytes, remaining));
  const double textLeft = static_cast<double>(textBytes - std::min(textBytes, parsed));
  constexpr double kMappedRows = static_cast<double>(sample_storage::kLargeBytes / sizeof(double));
  if (RowsIn(static_cast<uint64_t>(textLeft)) >= kMappedRows) rows = std::max(rows, kMappedRows);
  const double bytes = rows * 16.0 * static_cast<double>(columnsSoFar);
  if (rows < 4.0e9 && bytes <= 32.0 * textLeft + 1048576.0) {
    ch.SetGrowStep(static_cast<uint32_t>(std::min(rows, 1000.0)));
    ch.SetCapacity(static_cast<uint32_t>(rows));
  }
}

void DataPass::MakeRoomFor(uint32_t bytes) {
  const double rows = RowsIn(bytes);
  const uint32_t count = channels.GetCount() + parts.GetCount();
  if (rows <= 0.0 || rows * 16.0 * count > 32.0 * bytes + 1048576.0) return;
  auto room = [rows](CKVRChannel& ch) {
    const double need = ch.Length + rows;
    if (need < 4.0e9 && ch.Capacity < need) ch.SetCapacity(static_cast<uint32_t>(need));
  };
  for (uint32_t i = 0; i < channels.GetCount(); ++i) room(channels[i]);
  for (uint32_t i = 0; i < parts.GetCount(); ++i) room(parts[i]);
}

// A column holds its values only while its rows follow each other from the
// first row on (x is the row number); the first row it misses gives it row
// numbers as explicit x.
CKVRChannel& DataPass::MakeChannel(Column& c, size_t col, uint64_t remaining) {
  const uint32_t index = channels.AddChannel();
  CKVRChannel& ch = channels[index];
  ch.Id = static_cast<int32_t>(col);
  c.channel = &ch;
  SizeColumn(ch, channels.GetCount(), remaining);
  return ch;
}

// Rows of plain numbers in every column are parsed in pieces side by side
// once the columns are known; the first line that is not such a row goes
// back to the cell loop, which then goes on alone: false from then on.
bool DataPass::TakePlainRows(const char* s, uint32_t& pos, uint32_t end) {
  const size_t count = columns.size();
  if (count == 0) return false;
  for (size_t c = 0; c < count; ++c)
    if (!columns[c].channel || c >= kinds.size() || kinds[c] != kKindNumber) return false;
  ThreadPool& pool = ThreadPool::Shared();
  pieces.resize(2 * pool.Concurrency());
  while (end - pos >= kPlainFrom) {
    // Pieces end at line starts.
    bounds.assign(1, pos);
    while (bounds.size() <= pieces.size() && bounds.back() < end) {
      uint32_t to = end - bounds.back() > kPlainPiece ? bounds.back() + kPlainPiece : end;
      if (to < end) {
        const void* lf = std::memchr(s + to, '\n', end - to);
        to = lf ? static_cast<uint32_t>(static_cast<const char*>(lf) - s) + 1 : end;
      }
      bounds.push_back(to);
    }
    const size_t n = bounds.size() - 1;
    pool.Run(n, [&](size_t k) { ScanPlainRows(s, end, bounds[k], bounds[k + 1], count, sep, pieces[k]); });
    if (PlaceOnRowGrid(n)) {
      const PlainRows& last = pieces[placed - 1];
      pos = last.end;
      if (!last.complete) return false;
      continue;
    }
    for (size_t k = 0; k < n; ++k) {
      const PlainRows& piece = pieces[k];
      const double* v = piece.values.data();
      for (uint32_t r = 0; r < piece.rows; ++r, ++row) {
        const double x = static_cast<double>(row);
        for (size_t c = 0; c < count; ++c) columns[c].channel->AppendXY(x, *v++);
      }
      pos = piece.end;
      if (!piece.complete) return false;
    }
  }
  return true;
}

// When every column holds one value per row from the first row on (x the
// row number, no gap), the rows of the pieces up to the first that stopped
// early go straight into their places, piece by piece side by side, as
// AppendXY would put them one by one: true, with placed the pieces taken.
bool DataPass::PlaceOnRowGrid(size_t n) {
  uint64_t rows = 0;
  placed = 0;
  while (placed < n) {
    rows += pieces[placed].rows;
    if (!pieces[placed++].complete) break;
  }
  const size_t count = columns.size();
  if (rows == 0 || row + rows > 0xFFFFFFFFu) return false;
  for (size_t c = 0; c < count; ++c) {
    const CKVRChannel& ch = *columns[c].channel;
    if (ch.XMode != KVR_XMODE_EQUIDISTANT || ch.XOffset != 0.0 || ch.Interval != 1.0 || ch.Length != row ||
        ch.FlagData())
      return false;
  }
  targets.resize(count);
  for (size_t c = 0; c < count; ++c) {
    CKVRChannel& ch = *columns[c].channel;
    ch.Reserve(static_cast<uint32_t>(row + rows));
    targets[c] = ch.ValueData() + row;
  }
  firstRows.resize(placed);
  uint32_t at = 0;
  for (size_t k = 0; k < placed; ++k) {
    firstRows[k] = at;
    at += pieces[k].rows;
  }
  ThreadPool::Shared().Run(placed, [&](size_t k) {
    const double* v = pieces[k].values.data();
    for (uint32_t r = firstRows[k]; r < firstRows[k] + pieces[k].rows; ++r)
      for (size_t c = 0; c < count; ++c) targets[c][r] = *v++;
  });
  for (size_t c = 0; c < count; ++c) columns[c].channel->Length += static_cast<uint32_t>(rows);
  row += static_cast<uint32_t>(rows);
  return true;
}

// A cell that is neither blank nor a number: a date or time (its numbers go
// to the part columns), the end mark of a source block, or a text.
void DataPass::AddDateOrTextCell(Column& col, int& kind, const char* c, size_t n, bool madeText, double x,
                                 uint64_t remaining) {
  const std::string_view cellText(c, n);
  if (n > 4 && !col.dates) col.dates = std::make_unique<DateCache>();
  DateCache* dates = col.dates.get();
  if (n > 4 && !madeText && cellText != dates->lastCell && PlainTimeCell(c, n, dates->lastNumbers)) {
    dates->lastIsDate = true;
    dates->lastCell.assign(cellText);
    dates->lastNormalized.Assign(c, static_cast<int>(n));
    dates->lastCount = 3;
  } else if (n > 4 && (madeText || cellText != dates->lastCell)) {
    scratch.Assign(c, static_cast<int>(n));
    NormalizeDateText(scratch, false);
    dates->lastIsDate = IsDateOrTimeText(scratch);
    if (madeText)
      dates->lastCell.clear();
    else
      dates->lastCell.assign(cellText);
    if (dates->lastIsDate) {
      dates->lastNormalized = scratch;
      dates->lastCount = CKVRAsciiFile::TextNumbers(scratch.CStr(), static_cast<size_t>(scratch.GetLength()),
                                                    dates->lastNumbers);
    }
  }
  const bool isDate = n > 4 && dates->lastIsDate;
  if (isDate) {
    // The first row with dates shows the separators between the numbers.
    if (sampleRow < 0) sampleRow = row;
    if (sampleRow == row) {
      sampleText += dates->lastNormalized;
      sampleText += ' ';
      kind = kKindDate;
    } else if (kind <= kKindEmpty) {
      kind = kKindDate;
    }
    const uint32_t partsBefore = parts.GetCount();
    if (partIndex < 10) CKVRAsciiFile::AppendParts(dates->lastNumbers, dates->lastCount, parts, x, partIndex);
    for (uint32_t k = partsBefore; k < parts.GetCount(); ++k) SizeColumn(parts[k], k + 1, remaining);
    if (!col.channel) MakeChannel(col, column, remaining);
    col.channel->AppendXY(x, col.texts.Add(cellText, false, arena));
  } else if (layout == KVR_ASCII_SOURCE_BLOCK && n == 4 && std::memcmp(c, "\\END", 4) == 0) {
    // The block's end mark is no value.
  } else {
    if (!col.channel) {
      MakeChannel(col, column, remaining);
      kind = kKindText;
    }
    col.channel->AppendXY(x, col.texts.Add(cellText, true, arena));
  }
}

int DataPass::Parse(const char* s, uint32_t from, uint32_t to) {
  blockBytes = to - from;
  const uint32_t size = to;
  uint32_t pos = from;
  char secondsText[32];
  bool more = pos < size;
  while (more) {
    if (plainRows && column == 0 && row > 0 && size - pos >= kPlainFrom) {
      plainRows = TakePlainRows(s, pos, size);
      pieces.clear();
      more = pos < size;
      if (!more) break;
    }
    if (sep == ' ')
      while (pos < size && s[pos] == ' ') ++pos;
    const uint32_t begin = pos;
    // Most cells are plain numbers: they are converted while the cell is
    // scanned, the others take the full rules below.
    double value = 0.0;
    bool plainNumber = false;
    {
      const int k = column < kinds.size() ? kinds[column] : kKindUnknown;
      const char* stop = nullptr;
      if (k != kKindText && k != kKindLink && !(layout == KVR_ASCII_ELAPSED_TIME && column == 0) &&
          CKVRAsciiFile::ScanPlainNumber(s + pos, s + size, value, stop) &&
          (stop == s + size || *stop == sep || *stop == '\n' ||
           (*stop == '\r' && (stop + 1 == s + size || stop[1] == '\n')))) {
        plainNumber = true;
        pos = static_cast<uint32_t>(stop - s);
      }
    }
    if (!plainNumber)
      while (pos < size && s[pos] != sep && s[pos] != '\n') ++pos;
    const char* c = s + begin;
    size_t n = pos - begin;
    bool atLineEnd = false;
    if (pos < size && s[pos] == sep) {
      ++pos;
    } else {
      // A CR that closes the line is no part of its last cell.
      if (!plainNumber && pos > begin && s[pos - 1] == '\r') --n;
      if (pos < size && s[pos] == '\r') ++pos;
      if (pos < size && s[pos] == '\n') ++pos;
      atLineEnd = true;
      more = pos < size;
    }

    if (columns.size() <= column) {
      if (column >= columnLimit) {
        // More columns than the text can pay for: nothing is kept.
        channels.Clear();
        return KVR_ERR_END_OF_DATA;
      }
      columns.resize(column + 1);
    }
    Column& col = columns[column];
    int& kind = KindOf(column);
    const double x = static_cast<double>(row);
    const uint64_t remaining = size - pos;

    // Elapsed times in the first column become whole seconds.
    bool madeText = false;
    if (layout == KVR_ASCII_ELAPSED_TIME && column == 0 && !CKVRAsciiFile::IsBlankCell(c, n)) {
      scratch.Assign(c, static_cast<int>(n));
      const int64_t seconds = DoubleToInt64(std::trunc(TimeTextToSeconds(scratch)));
      const int len = std::snprintf(secondsText, sizeof secondsText, "%lld", static_cast<long long>(seconds));
      c = secondsText;
      n = static_cast<size_t>(len);
      madeText = true;
    }

    if (plainNumber) {
      if (!col.channel) MakeChannel(col, column, remaining);
      if (kind <= kKindEmpty) kind = kKindNumber;
      col.channel->AppendXY(x, value);
    } else if (kind == kKindText || kind == kKindLink) {
      if (!col.channel) {
        CKVRChannel& ch = MakeChannel(col, column, remaining);
        if (kind == kKindLink) {
          ch.IsText = true;
          // "[@LINK", one character, the template, "]".
          const CKVRString& marker = linkMarkers[column];
          if (marker.GetLength() >= 9) ch.LinkTemplate.Assign(marker.CStr() + 7, marker.GetLength() - 8);
        }
      }
      if (!CKVRAsciiFile::IsBlankCell(c, n))
        col.channel->AppendXY(x, col.texts.Add(std::string_view(c, n), true, arena));
    } else if (CKVRAsciiFile::IsBlankCell(c, n)) {
      if (sep != ' ' && !atLineEnd && !col.channel) {
        MakeChannel(col, column, remaining);
        if (kind == kKindUnknown) kind = kKindEmpty;
      }
    } else if (!HasDateMark(c, n) && CKVRAsciiFile::ParseNumber(c, n, value)) {
      if (!col.channel) MakeChannel(col, column, remaining);
      if (kind <= kKindEmpty) kind = kKindNumber;
      // NaN and the infinities are no values: the row holds a gap there.
      if (std::isfinite(value))
        col.channel->AppendXY(x, value);
      else
        col.channel->AppendXY(x, 0.0, 1);
    } else {
      AddDateOrTextCell(col, kind, c, n, madeText, x, remaining);
    }

    if (atLineEnd) {
      ++row;
      column = 0;
      partIndex = 0;
    } else {
      ++column;
    }
  }
  bytesDone += to - from;
  return 0;
}

// The kind of a channel is the kind of its column.
int KindOfChannel(const std::vector<int>& kinds, const CKVRChannel& ch) {
  const size_t id = static_cast<size_t>(ch.Id);
  return id < kinds.size() ? kinds[id] : kKindUnknown;
}

// The logger's first column is its record number.
void DropRecordNumbers(CKVRChannelList& channels, std::vector<int>& kinds) {
  if (channels.GetCount() == 0) return;
  const size_t id = static_cast<size_t>(channels[0].Id);
  if (id < kinds.size()) kinds[id] = kKindUnknown;
  channels.RemoveAt(0);
}

// Newest rows first: the times and every channel's samples are turned around
// together, so that a row that lacks some cells keeps its values at its own
// time, and the oldest row becomes the start.
bool PutNewestRowsLast(CKVRChannel& time) {
  if (time.IsValuesAscending() || time.Length <= 1) return false;
  for (uint32_t k = 1; k < time.Length; ++k)
    if (!(time.GetValue(k) <= time.GetValue(k - 1))) return false;
  const double span = time.GetValue(0) - time.GetValue(time.Length - 1);
  time.OffsetValues(span);
  time.StartTime.SubtractSeconds(span);
  return true;
}

// Every row carried a date or time: they make the time axis, and the date
// columns go.
int UseDatesAsTimeAxis(const CKVRAsciiFile& file, CKVRChannelList& channels, const std::vector<int>& kinds,
                       const CKVRChannelList& parts, const CKVRString& sampleText, int layout,
                       int dateOrder) {
  for (uint32_t i = channels.GetCount(); i-- > 0;)
    if (KindOfChannel(kinds, channels[i]) == kKindDate) channels.RemoveAt(i);
  CKVRChannel time;
  const int status = file.BuildTimeChannel(parts, time, sampleText, layout, dateOrder);
  if (status != 0) return status;
  const bool newestFirst = PutNewestRowsLast(time);
  time.ConvertToExplicitX(0.0);
  CKVRChannel reversedX;
  for (uint32_t i = 0; i < channels.GetCount(); ++i) {
    CKVRChannel& ch = channels[i];
    ch.ConvertToExplicitX(0.0);  // paired with the time rows by row number
    ch.AssignXY(time, ch);
    if (newestFirst) {
      reversedX.ClearData(false, true);
      reversedX.Reserve(ch.Length);
      for (uint32_t k = ch.Length; k-- > 0;) reversedX.AppendValue(ch.GetX(k));
      ch.ReverseSamples();
      ch.AssignXY(reversedX, ch);
    }
    ch.XOffset = 0.0;
    ch.StartTime = time.StartTime;
  }
  return 0;
}

// Dates that do not cover every row stay as texts; the channels start at the
// file's last-write time.
void KeepDatesAsTexts(CKVRChannelList& channels, std::vector<int>& kinds, const CKVRTimeStamp& start) {
  for (uint32_t i = 0; i < channels.GetCount(); ++i) {
    CKVRChannel& ch = channels[i];
    if (KindOfChannel(kinds, ch) == kKindDate) {
      kinds[static_cast<size_t>(ch.Id)] = kKindText;
      ch.RebuildTextValues();
    }
    ch.StartTime = start;
  }
}

// Whether strictly ascending axis values make an equidistant x axis without
// gaps as CKVRChannel::DetectEquidistant finds one on a channel that takes
// them as its x (steps within 0.1 % of each other, and of the first), with
// its offset and step; read from the values, without a copy of them.
bool EquidistantAxis(const double* v, uint32_t n, double& offset, double& interval) {
  if (n <= 1) {
    offset = n == 1 ? v[0] : 0.0;
    interval = 1.0;
    return true;
  }
  double lo = 0.0, hi = 0.0;
  bool any = false;
  for (uint32_t i = 1; i < n; ++i) {
    const double d = std::fabs(v[i] - v[i - 1]);
    if (d != 0.0 && (!any || d < lo)) {
      lo = d;
      any = true;
    }
    if (d > hi) hi = d;
  }
  if (!(lo > 0.0) || !(hi / lo < 1.001)) return false;
  const double s1 = v[1] - v[0];
  const double low = 0.999 * s1, high = 1.001 * s1;
  for (uint32_t i = 2; i < n; ++i) {
    const double s = v[i] - v[i - 1];
    if (s < low || s > high) return false;
  }
  offset = v[0];
  interval = (v[n - 1] - v[0]) / (n - 1);
  return true;
}

// A strictly ascending first column as long as the longest becomes the x
// axis of the others: its column, or -1.
int UseFirstColumnAsXAxis(CKVRChannelList& channels, uint32_t longest) {
  if (channels.GetCount() == 0 || !channels[0].IsValuesStrictlyAscending() || channels[0].Length != longest)
    return -1;
  // The axis leaves the list once the others took its values.
  CKVRChannel& axis = channels[0];
  // Whether the axis is equidistant is decided once, on a channel that takes
  // the axis as its x; columns of every row then take its offset and step
  // and never get an x array of their own.
  double offset = 0.0, interval = 1.0;
  const bool sharedEquidistant = axis.XMode == KVR_XMODE_EQUIDISTANT && !axis.HasGaps &&
                                 EquidistantAxis(axis.ValueData(), axis.Length, offset, interval);
  for (uint32_t i = 1; i < channels.GetCount(); ++i) {
    CKVRChannel& ch = channels[i];
    if (sharedEquidistant && ch.XMode == KVR_XMODE_EQUIDISTANT && ch.Length == axis.Length) {
      ch.XOffset = offset;
      ch.Interval = interval;
      ch.XAscending = true;
    } else {
      // Rows are paired by row number.
      axis.ConvertToExplicitX(0.0);
      ch.ConvertToExplicitX(0.0);
      ch.AssignXY(axis, ch);
      ch.XOffset = 0.0;
    }
    ch.StartTime = axis.StartTime;
  }
  const int column = axis.Id;
  channels.RemoveAt(0);
  return column;
}

}  // namespace

// The header lines that hold groups, names and units.
struct CKVRAsciiFile::HeaderRoles {
  int group = -1;
  int name = -1;
  int unit = -1;
  int firstNameColumn = 0;
  int firstUnitColumn = 0;
};

// ---- Entry points -----------------------------------------------------------------

int CKVRAsciiFile::Read(CKVRMeasurement& measurement, const CKVRAsciiConfig* config) {
  measurement.Reset(false);
  int status = ReadChannels(measurement.Channels, config);
  const int parameters = ReadParameters(measurement.Properties, config);
  if (status == 0) status = parameters;
  measurement.Path = path;
  return status;
}

int CKVRAsciiFile::ReadChannels(CKVRChannelList& channels, const CKVRAsciiConfig* config) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  channels.Clear();
  int layout = KVR_ASCII_NONE;
  int status = DetectStructure(layout, config);
  if (status == 0) status = ReadData(channels, config, layout);
  if (status == 0) status = ReadHeader(channels, config, layout);
  if (status != 0) return status;
  if (!config || config->LoadIgnoreEmpty) {
    for (uint32_t i = channels.GetCount(); i-- > 0;)
      if (channels[i].Length == 0) channels.RemoveAt(i);
  }
  channels.DetectEquidistant();
  channels.MakeUniqueNames();
  return 0;
}

int CKVRAsciiFile::ReadParameters(CKVRPropertyList& properties, const CKVRAsciiConfig* config) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  properties.Clear();
  int layout = KVR_ASCII_NONE;
  const int status = DetectStructure(layout, config);
  if (status != 0) return status;
  return ReadHeaderParameters(properties, config, layout);
}

// ---- Data -------------------------------------------------------------------------

int CKVRAsciiFile::ReadData(CKVRChannelList& channels, const CKVRAsciiConfig* config, int layout) {
  const int dateOrder = config ? config->LoadDateFormat : 0;
  columnKinds.clear();
  xColumn = -1;
  std::vector<CKVRString> linkMarkers;
  position = 0;
  ReadColumnMarkers(*this, headerLength, columnKinds, linkMarkers);

  double meanLine = 0.0;
  int64_t bytes = 0, lines = 0;
  for (size_t k = static_cast<size_t>(std::max(0, headerLength)); k < stats.size(); ++k) {
    if (stats[k].length == 0) continue;
    bytes += stats[k].length + lineEnd.GetLength();
    ++lines;
  }
  if (lines > 0) meanLine = static_cast<double>(bytes) / static_cast<double>(lines);

  DataPass pass(channels, columnKinds, linkMarkers, layout, separator, meanLine, textBytes);
  streamStage = 0;
  DataBlock block;
  for (;;) {
    const int next = NextDataBlock(block);
    if (next < 0) return next;
    if (next == 0) break;
    pass.MakeRoomFor(block.to - block.from);
    const int status = pass.Parse(block.text, block.from, block.to);
    if (status != 0) return status;
  }
  position = size;
  pass.Finish();

  if (layout == KVR_ASCII_IDL_LOGGER) DropRecordNumbers(channels, columnKinds);
  const CKVRChannelList& parts = pass.Parts();
  const uint32_t longest = channels.GetMaxLength();
  if (parts.GetCount() > 0 && parts[0].Length == longest) {
    const int status =
        UseDatesAsTimeAxis(*this, channels, columnKinds, parts, pass.SampleText(), layout, dateOrder);
    if (status != 0) return status;
  } else {
    KeepDatesAsTexts(channels, columnKinds, lastWriteTime);
    const int xAxis = config ? config->LoadXAxis : KVR_XAXIS_AUTO;
    if (xAxis != KVR_XAXIS_NONE) xColumn = UseFirstColumnAsXAxis(channels, longest);
  }
  channelCount = static_cast<int>(channels.GetCount());
  datePartCount = static_cast<int>(parts.GetCount());
  return 0;
}

// ---- Header -----------------------------------------------------------------------

void CKVRAsciiFile::AnalyseHeaderLines(std::vector<double>& group, std::vector<double>& name,
                                       std::vector<double>& unit, std::vector<double>& parameter) {
  const size_t scanned = static_cast<size_t>(linesToScan);
  group.assign(scanned, 0.0);
  name.assign(scanned, 0.0);
  unit.assign(scanned, 0.0);
  parameter.assign(scanned, 0.0);
  const int lines = std::min(headerLength, linesToScan);
  const double c = channelCount;

  // 1-3. Scores from the counts of each line and its place in the header.
  position = 0;
  CKVRString line;
  for (int i = 0; i < lines; ++i) {
    ReadLine(line);
    int letters = 0, seps = 0, colons = 0, brackets = 0;
    for (int k = 0; k < line.GetLength(); ++k) {
      const char ch = line.CStr()[k];
      if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) ++letters;
      if (ch == separator) ++seps;
      if (ch == ':') ++colons;
      if (ch == '[' || ch == ']') ++brackets;
    }
    const size_t j = static_cast<size_t>(i);
    double g = 0.0, nm = 0.0, u = 0.0;
    if (i == headerLength - 3) {
      g += 1.5 * seps;
      nm += 0.5 * c;
      u += 0.5 * c;
    }
    if (i == headerLength - 2) {
      g += 0.5 * seps;
      nm += 2.5 * c;
      u += 0.5 * c;
    }
    if (i == headerLength - 1) {
      g += 0.5 * seps;
      nm += 0.5 * c;
      u += 1.5 * c;
    }
    const double d = 1.5 * std::fabs(c - seps);
    g -= d + colons;
    nm -= d + colons;
    u -= d + colons;
    g += letters / 10;
    nm += letters / 5;
    u += brackets;
    parameter[j] += colons + seps + letters / 5;
    g = g - nm / 3.0 - u / 3.0;
    group[j] += g;
    name[j] += nm;
    unit[j] += u;
  }

  // 4. Key words, and repeated cells, which mark a group line.
  position = 0;
  for (int i = 0; i < lines; ++i) {
    ReadLine(line);
    const CKVRString upper = Upper(line);
    const size_t j = static_cast<size_t>(i);
    if (upper.Find("NAME") >= 0) name[j] += 2.0 * c;
    if (upper.Find("UNIT") >= 0) unit[j] += 2.0 * c;
    if (upper.Find("EINHEIT") >= 0) unit[j] += 2.0 * c;
    std::vector<std::string_view> cells;
    const std::vector<CKVRString> split = SplitCells(upper, separator);
    for (const CKVRString& cell : split)
      if (cell.GetLength() > 0) cells.emplace_back(cell.CStr(), static_cast<size_t>(cell.GetLength()));
    const size_t nonEmpty = cells.size();
    std::sort(cells.begin(), cells.end());
    const size_t distinct = static_cast<size_t>(std::unique(cells.begin(), cells.end()) - cells.begin());
    const double repeats = static_cast<double>(nonEmpty - distinct);
    group[j] += repeats;
    name[j] -= repeats;
  }
}

void CKVRAsciiFile::ChooseHeaderLines(HeaderRoles& roles, int layout, bool forParameters,
                                      const CKVRAsciiConfig* config) {
  std::vector<double> group, name, unit, parameter;
  AnalyseHeaderLines(group, name, unit, parameter);
  roles = HeaderRoles{};
  roles.group = IndexOfMaximum(group);
  roles.name = IndexOfMaximum(name);
  roles.unit = IndexOfMaximum(unit);
  if (roles.group == roles.name || roles.group == roles.unit || roles.group >= headerLength) roles.group = -1;

  if (layout == KVR_ASCII_IDL_LOGGER) {
    roles.name = 5;
    roles.unit = 7;
    roles.group = -1;
    roles.firstNameColumn = 2;
    roles.firstUnitColumn = 2;
  } else if (layout == KVR_ASCII_DASYLAB || (layout == KVR_ASCII_ELAPSED_TIME && !forParameters)) {
    roles.name = roles.unit = headerLength - 1;
  }

  if (groupLine > 0) roles.group = directiveCount + groupLine - 1;
  if (nameLine > 0) roles.name = directiveCount + nameLine - 1;
  if (unitLine > 0) roles.unit = directiveCount + unitLine - 1;

  if (forParameters && ((config && config->LoadSuppressGroup) || layout == KVR_ASCII_DASYLAB))
    roles.group = -1;
}

int CKVRAsciiFile::ReadHeader(CKVRChannelList& channels, const CKVRAsciiConfig* config, int layout) {
  if (channels.IsEmpty()) return KVR_ERR_NO_DATA;
  HeaderRoles roles;
  ChooseHeaderLines(roles, layout, false, config);
  const bool suppressGroup = config && config->LoadSuppressGroup;

  // Channels by column.
  std::vector<CKVRChannel*> byId;
  for (uint32_t i = 0; i < channels.GetCount(); ++i) {
    const int32_t id = channels[i].Id;
    if (id < 0) continue;
    if (byId.size() <= static_cast<size_t>(id)) byId.resize(static_cast<size_t>(id) + 1, nullptr);
    if (!byId[static_cast<size_t>(id)]) byId[static_cast<size_t>(id)] = &channels[i];
  }
  auto channelAt = [&byId](int column) -> CKVRChannel* {
    return column >= 0 && static_cast<size_t>(column) < byId.size() ? byId[static_cast<size_t>(column)]
                                                                    : nullptr;
  };

  CKVRString xUnit;
  bool haveXUnit = false;
  CKVRString dateText;
  bool haveDate = false, haveTime = false;
  CKVRString cell, norm, cellName, cellUnit;
  bool endOfLine = false;
  position = 0;
  for (int line = 0; line < headerLength && position < size; ++line) {
    for (int i = 0;; ++i) {
      const int r = ReadField(cell, endOfLine);
      CKVRChannel* ch = channelAt(i);
      if (roles.name == roles.unit && line == roles.name) {
        if (cell.FindChar('[') >= 0) {
          SplitNameUnit(cell, cellName, cellUnit);
        } else {
          cellName = cell;
          cellUnit = "";
        }
        if (cellUnit.FirstChar() == '@') cellUnit = "";
        if (ch) {
          ch->Name = cellName;
          ch->Unit = cellUnit;
        } else if (i == xColumn) {
          xUnit = cellUnit;
          haveXUnit = true;
        }
      } else if (line == roles.group) {
        if (!suppressGroup && i >= roles.firstNameColumn && ch) ch->Group = cell;
      } else if (line == roles.name) {
        if (i >= roles.firstNameColumn && ch) ch->Name = cell;
      } else if (line == roles.unit) {
        if (i >= roles.firstUnitColumn) {
          StripBrackets(cell);
          if (cell.FirstChar() == '@') cell = "";
          if (ch) {
            ch->Unit = cell;
          } else if (i == xColumn) {
            xUnit = cell;
            haveXUnit = true;
          }
        }
      } else if (!(layout == KVR_ASCII_DASYLAB && line == 0) && !(haveDate && haveTime)) {
        norm = cell;
        NormalizeDateText(norm, false);
        if (!haveDate && IsDateText(norm)) {
          dateText = norm;
          dateText += ' ';
          haveDate = true;
        } else if (haveDate && !haveTime && IsTimeText(norm)) {
          dateText += norm;
          haveTime = true;
        } else if (!haveDate && !haveTime && IsDateTimeText(norm)) {
          dateText = norm;
          haveDate = haveTime = true;
        }
      }
      if (endOfLine || r != 0) break;
    }
  }

  // 6. Channels without a name are named by their place.
  for (uint32_t i = 0; i < channels.GetCount(); ++i)
    if (channels[i].Name.GetLength() == 0)
      channels[i].Name = CKVRString::FormatInt(static_cast<int32_t>(i + 1));

  // 7.
  if (datePartCount == 0 && haveXUnit)
    for (uint32_t i = 0; i < channels.GetCount(); ++i) channels[i].XUnit = xUnit;

  // 8. A date in the header gives undated data its start.
  if (haveDate) {
    const bool undated = datePartCount == 0;
    const bool dateOnly =
        haveTime && datePartCount == 3 && channels[0].GetStartTime().GetSecondsOfDay() == 0.0;
    if (undated || dateOnly) {
      CKVRChannelList parts;
      int partIndex = 0;
      NumbersFromText(dateText, parts, 0.0, partIndex);
      CKVRChannel time;
      BuildTimeChannel(parts, time, dateText + " ", layout, config ? config->LoadDateFormat : 0);
      CKVRTimeStamp start = time.StartTime;
      if (undated && haveTime) {
        // A header date with a time of day is the time of the first row,
        // which need not be at x 0; a bare date only names the day.
        bool found = false;
        double firstX = 0.0;
        for (uint32_t i = 0; i < channels.GetCount(); ++i) {
          if (channels[i].Length == 0) continue;
          const double x = channels[i].GetFirstX();
          if (!found || x < firstX) firstX = x;
          found = true;
        }
        if (found && std::isfinite(firstX) && firstX != 0.0) start.SubtractSeconds(firstX);
      }
      channels.SetStartTime(start);
    }
  }
  return 0;
}

int CKVRAsciiFile::ReadHeaderParameters(CKVRPropertyList& properties, const CKVRAsciiConfig* config,
                                        int layout) {
  HeaderRoles roles;
  ChooseHeaderLines(roles, layout, true, config);
  CKVRString line;
  position = 0;

  if (layout == KVR_ASCII_IDL_LOGGER) {
    // The logger's first five lines are key and value, TAB apart.
    for (int i = 0; i < 5 && position < size; ++i) {
      ReadLine(line);
      const std::vector<CKVRString> cells = SplitCells(line, '\t');
      const CKVRString key = Trimmed(cells[0]);
      const CKVRString value = cells.size() > 1 ? Trimmed(cells[1]) : CKVRString();
      properties.SetText(key, value);
    }
    return 0;
  }

  CKVRString comment;
  for (int i = 0; i < headerLength && position < size; ++i) {
    ReadLine(line);
    if (i == roles.group || i == roles.name || i == roles.unit) continue;
    if (line.FirstChar() == '@') continue;  // a directive
    const std::vector<CKVRString> cells = SplitCells(line, separator);
    bool allKeys = true;
    for (const CKVRString& c : cells)
      if (c.GetLength() > 0 && c.FindChar(':') < 0) allKeys = false;
    if (allKeys) {
      for (const CKVRString& c : cells) {
        const int colon = c.FindChar(':');
        if (colon <= 0) continue;
        CKVRString key;
        key.Assign(c.CStr(), colon);
        properties.SetText(Trimmed(key), Trimmed(c.Mid(colon + 1)));
      }
    } else {
      comment += line.FirstChar() == '\'' ? line.Mid(1) : line;
      comment += "\r\n";
    }
  }
  if (comment.GetLength() > 0) properties.AddComment(comment, 1);
  return 0;
}
