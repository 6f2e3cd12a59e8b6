// CKVRAsciiFile: the reader. One pass over the loaded text turns every data
// column into a channel (numbers, texts, links, dates), the header lines give
// names, groups, units, a start date and properties, and date columns or an
// ascending first column become the time axis.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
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

namespace {

// Column kinds.
constexpr int kKindUnknown = -1;
constexpr int kKindEmpty = 0;
constexpr int kKindDate = 1;
constexpr int kKindNumber = 2;
constexpr int kKindText = 3;
constexpr int kKindLink = 4;

// A text table kept as views into the loaded text until the pass ends, with
// the index rules of CKVRChannel::AddTextValue, so that text cells cost no
// allocation.
class TextTable {
 public:
  uint32_t Add(std::string_view text, bool searchAll) {
    if (entries.empty()) entries.emplace_back();
    if (text.empty()) return 0;
    const size_t count = entries.size();
    if (count >= 2 && entries.back() == text) return static_cast<uint32_t>(count - 1);
    if (searchAll && count >= 2 && count <= 99)
      for (size_t i = 1; i < count; ++i)
        if (entries[i] == text) return static_cast<uint32_t>(i);
    entries.push_back(text);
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
  std::string_view lastCell;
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
constexpr uint32_t kPlainPiece = 256u << 10;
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
  const char* s = Text();
  const int dateOrder = config ? config->LoadDateFormat : 0;
  columnKinds.clear();
  xColumn = -1;
  auto kindOf = [this](size_t column) -> int& {
    if (column >= columnKinds.size()) columnKinds.resize(column + 1, kKindUnknown);
    return columnKinds[column];
  };

  // 1. Markers in the header: [@TEXT] keeps a column's cells as texts,
  // [@LINK...] makes them links with a template.
  std::vector<CKVRString> linkMarkers;
  position = 0;
  CKVRString cell;
  bool endOfLine = false;
  for (int line = 0; line < headerLength && position < size; ++line) {
    for (size_t column = 0;; ++column) {
      const int r = ReadField(cell, endOfLine);
      const CKVRString upper = Upper(cell);
      if (upper == "[@TEXT]") {
        kindOf(column) = kKindText;
      } else if (BeginsWith(upper, "[@LINK")) {
        kindOf(column) = kKindLink;
        if (linkMarkers.size() <= column) linkMarkers.resize(column + 1);
        linkMarkers[column] = cell;
      }
      if (endOfLine || r != 0) break;
    }
  }

  // 2. The data pass, cell by cell, parsed in place.
  std::vector<Column> columns;
  const uint64_t columnLimit = ColumnLimit(size);
  std::deque<std::string> madeTexts;  // cell texts that are not in the file
  CKVRChannelList parts;
  CKVRString sampleText;
  CKVRString scratch;
  int64_t sampleRow = -1;
  const char sep = separator;
  uint32_t pos = position;
  uint32_t row = 0;
  size_t column = 0;
  int partIndex = 0;
  char secondsText[32];

  // Room for the rows that the rest of the text can hold, estimated from the
  // mean length of the scanned data lines, so that long columns do not grow
  // step by step. The estimate is used only while all channels together stay
  // within a small multiple of the text's size.
  double meanLine = 0.0;
  {
    int64_t bytes = 0, lines = 0;
    for (size_t k = static_cast<size_t>(std::max(0, headerLength)); k < stats.size(); ++k) {
      if (stats[k].length == 0) continue;
      bytes += stats[k].length + lineEnd.GetLength();
      ++lines;
    }
    if (lines > 0) meanLine = static_cast<double>(bytes) / static_cast<double>(lines);
  }
  // A column starts small, so that a file of many short columns costs no
  // more than its text; growth turns geometric past ten steps.
  auto sizeColumn = [&](CKVRChannel& ch, uint32_t columnsSoFar) {
    ch.SetGrowStep(16);
    if (meanLine <= 0.0) return;
    const double rows = static_cast<double>(size - pos) / meanLine * 1.05 + 16.0;
    const double bytes = rows * 16.0 * static_cast<double>(columnsSoFar);
    if (rows < 4.0e9 && bytes <= 32.0 * static_cast<double>(size - pos) + 1048576.0) {
      ch.SetGrowStep(static_cast<uint32_t>(std::min(rows, 1000.0)));
      ch.SetCapacity(static_cast<uint32_t>(rows));
    }
  };
  auto makeChannel = [&](Column& c, size_t col) -> CKVRChannel& {
    const uint32_t index = channels.AddChannel();
    CKVRChannel& ch = channels[index];
    // A column holds its values only while its rows follow each other from
    // the first row on (x is the row number); the first row it misses gives
    // it row numbers as explicit x.
    ch.Id = static_cast<int32_t>(col);
    c.channel = &ch;
    sizeColumn(ch, channels.GetCount());
    return ch;
  };

  // Rows of plain numbers in every column are parsed in pieces side by side
  // once the columns are known; the first line that is not such a row goes
  // back to the cell loop, which then goes on alone.
  bool plainRows = sep != ' ' && layout != KVR_ASCII_ELAPSED_TIME;
  std::vector<PlainRows> pieces;
  auto takePlainRows = [&]() {
    const size_t count = columns.size();
    if (count == 0) return false;
    for (size_t c = 0; c < count; ++c)
      if (!columns[c].channel || c >= columnKinds.size() || columnKinds[c] != kKindNumber) return false;
    ThreadPool& pool = ThreadPool::Shared();
    pieces.resize(2 * pool.Concurrency());
    std::vector<uint32_t> bounds;
    while (size - pos >= kPlainFrom) {
      // Pieces end at line starts.
      bounds.assign(1, pos);
      while (bounds.size() <= pieces.size() && bounds.back() < size) {
        uint32_t to = size - bounds.back() > kPlainPiece ? bounds.back() + kPlainPiece : size;
        if (to < size) {
          const void* lf = std::memchr(s + to, '\n', size - to);
          to = lf ? static_cast<uint32_t>(static_cast<const char*>(lf) - s) + 1 : size;
        }
        bounds.push_back(to);
      }
      const size_t n = bounds.size() - 1;
      pool.Run(n, [&](size_t k) { ScanPlainRows(s, size, bounds[k], bounds[k + 1], count, sep, pieces[k]); });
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
  };

  bool more = pos < size;
  while (more) {
    if (plainRows && column == 0 && row > 0 && size - pos >= kPlainFrom) {
      plainRows = takePlainRows();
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
      const int k = column < columnKinds.size() ? columnKinds[column] : kKindUnknown;
      const char* stop = nullptr;
      if (k != kKindText && k != kKindLink && !(layout == KVR_ASCII_ELAPSED_TIME && column == 0) &&
          ScanPlainNumber(s + pos, s + size, value, stop) &&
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
      if (!plainNumber) n = TrimmedLineEnd(begin, pos) - begin;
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
    int& kind = kindOf(column);
    const double x = static_cast<double>(row);

    // Elapsed times in the first column become whole seconds.
    bool madeText = false;
    if (layout == KVR_ASCII_ELAPSED_TIME && column == 0 && !IsBlankCell(c, n)) {
      scratch.Assign(c, static_cast<int>(n));
      const int64_t seconds = DoubleToInt64(std::trunc(TimeTextToSeconds(scratch)));
      const int len = std::snprintf(secondsText, sizeof secondsText, "%lld", static_cast<long long>(seconds));
      c = secondsText;
      n = static_cast<size_t>(len);
      madeText = true;
    }
    auto textView = [&]() -> std::string_view {
      if (!madeText) return std::string_view(c, n);
      madeTexts.emplace_back(c, n);
      return std::string_view(madeTexts.back());
    };

    if (plainNumber) {
      if (!col.channel) makeChannel(col, column);
      if (kind <= kKindEmpty) kind = kKindNumber;
      col.channel->AppendXY(x, value);
    } else if (kind == kKindText || kind == kKindLink) {
      if (!col.channel) {
        CKVRChannel& ch = makeChannel(col, column);
        if (kind == kKindLink) {
          ch.IsText = true;
          // "[@LINK", one character, the template, "]".
          const CKVRString& marker = linkMarkers[column];
          if (marker.GetLength() >= 9) ch.LinkTemplate.Assign(marker.CStr() + 7, marker.GetLength() - 8);
        }
      }
      if (!IsBlankCell(c, n)) col.channel->AppendXY(x, col.texts.Add(textView(), true));
    } else if (IsBlankCell(c, n)) {
      if (sep != ' ' && !atLineEnd && !col.channel) {
        makeChannel(col, column);
        if (kind == kKindUnknown) kind = kKindEmpty;
      }
    } else if (!HasDateMark(c, n) && ParseNumber(c, n, value)) {
      if (!col.channel) makeChannel(col, column);
      if (kind <= kKindEmpty) kind = kKindNumber;
      // NaN and the infinities are no values: the row holds a gap there.
      if (std::isfinite(value))
        col.channel->AppendXY(x, value);
      else
        col.channel->AppendXY(x, 0.0, 1);
    } else {
      const std::string_view cellText(c, n);
      if (n > 4 && !col.dates) col.dates = std::make_unique<DateCache>();
      DateCache* dates = col.dates.get();
      if (n > 4 && !madeText && cellText != dates->lastCell && PlainTimeCell(c, n, dates->lastNumbers)) {
        dates->lastIsDate = true;
        dates->lastCell = cellText;
        dates->lastNormalized.Assign(c, static_cast<int>(n));
        dates->lastCount = 3;
      } else if (n > 4 && (madeText || cellText != dates->lastCell)) {
        scratch.Assign(c, static_cast<int>(n));
        NormalizeDateText(scratch, false);
        dates->lastIsDate = IsDateOrTimeText(scratch);
        dates->lastCell = madeText ? std::string_view() : cellText;
        if (dates->lastIsDate) {
          dates->lastNormalized = scratch;
          dates->lastCount =
              TextNumbers(scratch.CStr(), static_cast<size_t>(scratch.GetLength()), dates->lastNumbers);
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
        if (partIndex < 10) AppendParts(dates->lastNumbers, dates->lastCount, parts, x, partIndex);
        for (uint32_t k = partsBefore; k < parts.GetCount(); ++k) sizeColumn(parts[k], k + 1);
        if (!col.channel) makeChannel(col, column);
        col.channel->AppendXY(x, col.texts.Add(textView(), false));
      } else if (layout == KVR_ASCII_SOURCE_BLOCK && n == 4 && std::memcmp(c, "\\END", 4) == 0) {
        // The block's end mark is no value.
      } else {
        if (!col.channel) {
          makeChannel(col, column);
          kind = kKindText;
        }
        col.channel->AppendXY(x, col.texts.Add(textView(), true));
      }
    }

    if (atLineEnd) {
      ++row;
      column = 0;
      partIndex = 0;
    } else {
      ++column;
    }
  }
  position = pos;
  for (Column& c : columns)
    if (c.channel && !c.texts.Empty()) c.texts.MoveInto(*c.channel);

  // The kind of a channel is the kind of its column.
  auto kindOfChannel = [this](const CKVRChannel& ch) {
    const size_t id = static_cast<size_t>(ch.Id);
    return id < columnKinds.size() ? columnKinds[id] : kKindUnknown;
  };

  // 3. The logger's first column is its record number.
  if (layout == KVR_ASCII_IDL_LOGGER && channels.GetCount() > 0) {
    const size_t id = static_cast<size_t>(channels[0].Id);
    if (id < columnKinds.size()) columnKinds[id] = kKindUnknown;
    channels.RemoveAt(0);
  }

  const uint32_t longest = channels.GetMaxLength();
  if (parts.GetCount() > 0 && parts[0].Length == longest) {
    // 4. Every row carried a date or time: they make the time axis.
    for (uint32_t i = channels.GetCount(); i-- > 0;)
      if (kindOfChannel(channels[i]) == kKindDate) channels.RemoveAt(i);
    CKVRChannel time;
    const int status = BuildTimeChannel(parts, time, sampleText, layout, dateOrder);
    if (status != 0) return status;
    bool newestFirst = false;
    if (!time.IsValuesAscending() && time.Length > 1) {
      bool descending = true;
      for (uint32_t k = 1; k < time.Length && descending; ++k)
        descending = time.GetValue(k) <= time.GetValue(k - 1);
      if (descending) {
        // Newest rows first: the oldest row becomes the start.
        const double span = time.GetValue(0) - time.GetValue(time.Length - 1);
        time.OffsetValues(span);
        time.StartTime.SubtractSeconds(span);
        newestFirst = true;
      }
    }
    time.ConvertToExplicitX(0.0);
    CKVRChannel reversedX;
    for (uint32_t i = 0; i < channels.GetCount(); ++i) {
      CKVRChannel& ch = channels[i];
      ch.ConvertToExplicitX(0.0);  // paired with the time rows by row number
      ch.AssignXY(time, ch);
      if (newestFirst) {
        // Samples and their times are turned around together, so that a row
        // that lacks some cells keeps its values at its own time.
        reversedX.ClearData(false, true);
        reversedX.Reserve(ch.Length);
        for (uint32_t k = ch.Length; k-- > 0;) reversedX.AppendValue(ch.GetX(k));
        ch.ReverseSamples();
        ch.AssignXY(reversedX, ch);
      }
      ch.XOffset = 0.0;
      ch.StartTime = time.StartTime;
    }
  } else {
    // 5. Dates that do not cover every row stay as texts.
    for (uint32_t i = 0; i < channels.GetCount(); ++i) {
      CKVRChannel& ch = channels[i];
      if (kindOfChannel(ch) == kKindDate) {
        columnKinds[static_cast<size_t>(ch.Id)] = kKindText;
        ch.RebuildTextValues();
      }
      ch.StartTime = lastWriteTime;
    }
    const int xAxis = config ? config->LoadXAxis : KVR_XAXIS_AUTO;
    if (xAxis != KVR_XAXIS_NONE && channels.GetCount() > 0 && channels[0].IsValuesStrictlyAscending() &&
        channels[0].Length == longest) {
      CKVRChannel axis(channels[0]);
      channels.RemoveAt(0);
      xColumn = axis.Id;
      // Whether the axis is equidistant is decided once, on a channel that
      // takes the axis as its x; columns of every row then take its offset
      // and step and never get an x array of their own.
      CKVRChannel shared;
      bool sharedEquidistant = false;
      if (axis.XMode == KVR_XMODE_EQUIDISTANT && !axis.HasGaps) {
        shared.Assign(axis);
        shared.AssignXY(axis, shared);
        shared.XOffset = 0.0;
        shared.DetectEquidistant();
        sharedEquidistant =
            shared.XMode == KVR_XMODE_EQUIDISTANT && shared.Length == axis.Length && !shared.HasGaps;
      }
      for (uint32_t i = 0; i < channels.GetCount(); ++i) {
        CKVRChannel& ch = channels[i];
        if (sharedEquidistant && ch.XMode == KVR_XMODE_EQUIDISTANT && ch.Length == axis.Length) {
          ch.XOffset = shared.XOffset;
          ch.Interval = shared.Interval;
          ch.XAscending = shared.XAscending;
        } else {
          // Rows are paired by row number.
          axis.ConvertToExplicitX(0.0);
          ch.ConvertToExplicitX(0.0);
          ch.AssignXY(axis, ch);
          ch.XOffset = 0.0;
        }
        ch.StartTime = axis.StartTime;
      }
    }
  }

  // 6.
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
