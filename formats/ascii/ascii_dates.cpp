// CKVRAsciiFile: date and time texts cut into part columns, the assignment of
// year, month, day, hour, minute and second to those columns, and the time
// channel made from them.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "foundation/numeric.h"
#include "formats/ascii/ascii_file.h"
#include "model/channel.h"
#include "model/channel_list.h"

namespace {

// Column limit for the score table and for the arrays that TextNumbers fills.
constexpr int kMaxParts = 10;
// One more than the parts, because scoring the last column, 9, also looks at the separator at
// index 10.
constexpr int kMaxSeparators = 11;

// The order matters for ties in the assignment: of two equally strong components, the earlier one
// here is placed first.
enum Component { kYear, kMonth, kDay, kHour, kMinute, kSecond, kComponents };

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The C runtime's scan of collected digits and points: the longest number
// at the front, 0 when there is none.
double CollectedValue(const char* b, const char* e) {
  double value = 0.0;
  const char* stop = nullptr;
  if (CKVRAsciiFile::ScanPlainNumber(b, e, value, stop)) return value;
  const auto r = std::from_chars(b, e, value, std::chars_format::fixed);
  return r.ec == std::errc() ? value : 0.0;
}

}  // namespace

// Collects runs of digits, and once a colon has been seen also points and commas inside a run.
// "12.05.2019 10:30:15,5" gives 12, 5, 2019, 10, 30 and 15.5. The caller's array must have room
// for kMaxParts values; the return value is the number written.
int CKVRAsciiFile::TextNumbers(const char* s, size_t n, double* numbers) {
  int count = 0;
  bool colon = false;
  size_t start = 0, length = 0;
  bool comma = false;
  // The extra pass at i == n acts as a separator and closes a run that reaches the end of the
  // text.
  for (size_t i = 0; i <= n; ++i) {
    const char c = i < n ? s[i] : 0;
    const bool digit = i < n && IsDigit(c);
    // Dates split at their points; seconds keep their decimals.
    const bool point = i < n && colon && (c == '.' || c == ',');
    if (digit || point) {
      if (length == 0) start = i;
      ++length;
      comma = comma || c == ',';
      continue;
    }
    if (c == ':') colon = true;
    if (length == 0) continue;
    const char* b = s + start;
    // The number scan expects a point, so a run with a comma is rewritten in a copy and the
    // caller's text stays as it is.
    if (comma) {
      std::string copy(b, length);
      std::replace(copy.begin(), copy.end(), ',', '.');
      numbers[count++] = CollectedValue(copy.data(), copy.data() + copy.size());
    } else {
      numbers[count++] = CollectedValue(b, b + length);
    }
    length = 0;
    comma = false;
    if (count >= kMaxParts) break;
  }
  return count;
}

void CKVRAsciiFile::NumbersFromText(const char* s, size_t n, CKVRChannelList& parts, double x,
                                    int& partIndex) {
  if (partIndex >= kMaxParts) return;
  double numbers[kMaxParts];
  const int count = TextNumbers(s, n, numbers);
  AppendParts(numbers, count, parts, x, partIndex);
}

// Part k of a row goes to channel k at the row's x. partIndex carries on between calls, so date
// and time from separate texts of one row can follow each other; it has to restart at 0 for the
// next row. A short row adds no point to the later channels.
void CKVRAsciiFile::AppendParts(const double* numbers, int count, CKVRChannelList& parts, double x,
                                int& partIndex) {
  for (int k = 0; k < count && partIndex < kMaxParts; ++k, ++partIndex) {
    while (parts.GetCount() <= static_cast<uint32_t>(partIndex)) parts.AddChannel();
    parts[static_cast<uint32_t>(partIndex)].AppendXY(x, numbers[k]);
  }
}

// Records the character directly after each run of digits, so entry i follows part i of a date. A
// run ending the text is followed by 0: "12.05.2019 10:30" gives point, point, space, colon, 0.
void CKVRAsciiFile::DateSeparators(const CKVRString& text, std::vector<char>& separators) {
  separators.clear();
  const char* s = text.CStr();
  const size_t n = static_cast<size_t>(text.GetLength());
  bool afterDigit = false;
  for (size_t i = 0; i <= n; ++i) {
    const char c = i < n ? s[i] : 0;
    if (i < n && IsDigit(c)) {
      afterDigit = true;
      continue;
    }
    if (afterDigit && separators.size() < kMaxSeparators) separators.push_back(c);
    afterDigit = false;
  }
}

// Finds the century from the direction of the whole column. A step against the main direction
// counts as a change of century; without such a step, or with as many rises as falls, the largest
// year decides.
void CKVRAsciiFile::FixTwoDigitYears(CKVRChannel& years, double largest) {
  const uint32_t n = years.Length;
  int rises = 0, falls = 0;
  for (uint32_t k = 1; k < n; ++k) {
    const double a = years.GetValue(k - 1), b = years.GetValue(k);
    if (b > a)
      ++rises;
    else if (b < a)
      ++falls;
  }
  double base;
  // Each year is compared with its already corrected predecessor, so the shift carries on to the
  // end. For 98, 99, 0, 1 the 0 becomes 100 and the 1, being below 100, becomes 101; adding 1900
  // gives 1998 to 2001.
  if (rises > falls && falls >= 1) {
    // Years that wrap once going forward: 98, 99, 00, 01.
    for (uint32_t k = 1; k < n; ++k)
      if (years.GetValue(k) < years.GetValue(k - 1)) years.SetValue(k, years.GetValue(k) + 100.0);
    base = 1900.0;
  } else if (falls > rises && rises >= 1) {
    // A descending file that wraps.
    for (uint32_t k = 1; k < n; ++k)
      if (years.GetValue(k) > years.GetValue(k - 1)) years.SetValue(k, years.GetValue(k) - 100.0);
    // The column starts after the turn of the century: 2, 1, 0, 99, 98 becomes 2, 1, 0, -1, -2 and
    // then 2002 down to 1998.
    base = 2000.0;
  } else {
    base = largest < 50.0 ? 2000.0 : 1900.0;
  }
  for (uint32_t k = 0; k < n; ++k) years.SetValue(k, years.GetValue(k) + base);
}

namespace {

// Each component's score for each part column.
using Scores = double[kComponents][kMaxParts];

// Without a colon among the first row's separators there is no time of day,
// without a point or slash no date (for fewer than four part columns).
void ScoreSeparatorKinds(Scores& score, const std::vector<char>& seps, int n) {
  if (n >= 4) return;
  const bool colon = std::find(seps.begin(), seps.end(), ':') != seps.end();
  const bool dateMark = std::find(seps.begin(), seps.end(), '.') != seps.end() ||
                        std::find(seps.begin(), seps.end(), '/') != seps.end();
  for (int i = 0; i < kMaxParts; ++i) {
    if (!colon)
      for (int c : {kHour, kMinute, kSecond}) score[c][i] -= 50.0;
    if (!dateMark)
      for (int c : {kYear, kMonth, kDay}) score[c][i] -= 50.0;
  }
}

// The configured date order favours the middle of three dotted or slashed
// numbers and the one before it.
void ScoreDateOrder(Scores& score, int i, int dateOrder) {
  switch (dateOrder) {
    case 1:  // DDMMYY
      score[kMonth][i] += 50.0;
      if (i > 0) score[kDay][i - 1] += 50.0;
      break;
    case 2:  // MMDDYY
      score[kDay][i] += 50.0;
      if (i > 0) score[kMonth][i - 1] += 50.0;
      break;
    case 3:  // YYMMDD
      score[kMonth][i] += 50.0;
      if (i > 0) score[kYear][i - 1] += 50.0;
      break;
    case 4:  // YYDDMM
      score[kDay][i] += 50.0;
      if (i > 0) score[kYear][i - 1] += 50.0;
      break;
    default: break;
  }
}

// Scores from each part column's range and the separators around it.
void ScoreRangesAndSeparators(Scores& score, const CKVRChannelList& parts, const std::vector<char>& seps,
                              int n, int dateOrder) {
  auto sep = [&seps](int i) -> char {
    return i >= 0 && i < static_cast<int>(seps.size()) ? seps[static_cast<size_t>(i)] : 0;
  };
  for (int i = 0; i < n; ++i) {
    const CKVRChannel& column = parts[static_cast<uint32_t>(i)];
    const double max = column.Length ? column.GetMaxValue(0, column.Length - 1) : 0.0;
    if (max > 1900) score[kYear][i] += 200.0;
    if (max > 31) score[kDay][i] -= 100.0;
    if (max > 12) score[kMonth][i] -= 100.0;
    if (max >= 60) {
      score[kMinute][i] -= 100.0;
      score[kSecond][i] -= 100.0;
    }
    if (max > 24) score[kHour][i] -= 100.0;

    const char after = sep(i), next = sep(i + 1), before = sep(i - 1), before2 = sep(i - 2);
    if (after == '.') {
      score[kMonth][i] += 10.0;
      score[kDay][i] += 10.0;
    }
    if (next == '.') score[kDay][i] += 10.0;
    if (before == '.') {
      score[kYear][i] += 10.0;
      score[kMonth][i] += 10.0;
    }
    if (after == '.' && before == '.') ScoreDateOrder(score, i, dateOrder);

    if (after == '/') {
      score[kMonth][i] += 10.0;
      score[kDay][i] += 10.0;
    }
    if (next == '/') score[kMonth][i] += 10.0;
    if (before == '/') {
      score[kYear][i] += 10.0;
      score[kDay][i] += 10.0;
    }
    if (after == '/' && before == '/') ScoreDateOrder(score, i, dateOrder);

    if (after == ':') {
      score[kHour][i] += 10.0;
      if (next == ':') score[kHour][i] += 30.0;
      score[kMinute][i] += 10.0;
      if (before == ':') score[kMinute][i] += 30.0;
    }
    if (before == ':') {
      if (n == 5) score[kMinute][i] += 20.0;
      score[kSecond][i] += 10.0;
      if (before2 == ':') score[kSecond][i] += 30.0;
    }
  }
}

// Greedy assignment: the component that stands out most takes its best
// column, which then leaves the competition. assigned[c] is the column of
// component c, or -1.
void AssignComponents(Scores& score, int n, int* assigned) {
  for (int c = 0; c < kComponents; ++c) assigned[c] = -1;
  for (int round = 0; round < n; ++round) {
    int best = -1;
    double bestValue = 0.0, bestMax = 0.0;
    for (int c = 0; c < kComponents; ++c) {
      double max = -1000.0, sum = 0.0;
      for (int i = 0; i < n; ++i) {
        max = std::max(max, score[c][i]);
        sum += score[c][i];
      }
      if (max <= -99.0) continue;
      const double value = 2.0 * max - sum / n;
      if (best < 0 || value > bestValue) {
        best = c;
        bestValue = value;
        bestMax = max;
      }
    }
    if (best < 0) continue;
    int column = 0;
    while (column < n && score[best][column] != bestMax) ++column;
    assigned[best] = column;
    for (int c = 0; c < kComponents; ++c) score[c][column] = -100.0;
    for (int i = 0; i < kMaxParts; ++i) score[best][i] = -100.0;
  }
}

// The year column with two-digit years moved into their century.
void YearsOf(const CKVRChannel& column, CKVRChannel& years) {
  years.Assign(column);
  if (!years.Length) return;
  const double lo = years.GetMinValue(0, years.Length - 1);
  const double hi = years.GetMaxValue(0, years.Length - 1);
  if (DoubleToInt(lo) < 100 && DoubleToInt(hi) < 100) CKVRAsciiFile::FixTwoDigitYears(years, hi);
}

// One date-time per row of the first part column, matched to the other
// columns by the row's x (a row may lack some of its parts); what a row lacks
// of the date comes from the file's last-write time.
void AppendRowTimes(const CKVRChannel* const* source, const CKVRChannel& rows, const CKVRTimeStamp& fileTime,
                    CKVRChannel& time) {
  uint32_t cursor[kComponents] = {};
  auto valueAt = [&](int c, double x, double& out) {
    const CKVRChannel* ch = source[c];
    if (!ch) return false;
    uint32_t& k = cursor[c];
    while (k < ch->Length && ch->GetX(k) < x) ++k;
    if (k >= ch->Length || ch->GetX(k) != x) return false;
    out = ch->GetValue(k);
    return true;
  };
  CKVRTimeStamp start;
  for (uint32_t k = 0; k < rows.Length; ++k) {
    const double x = rows.GetX(k);
    double v = 0.0;
    int year = fileTime.GetYear();
    if (valueAt(kYear, x, v)) {
      year = DoubleToInt(v);
      if (year < 100) year += 1900;
      year = std::clamp(year, 1000, 3000);
    }
    int month = fileTime.GetMonth();
    if (valueAt(kMonth, x, v)) month = std::clamp(DoubleToInt(v), 1, 12);
    int day = fileTime.GetDay();
    if (valueAt(kDay, x, v)) day = std::clamp(DoubleToInt(v), 1, 31);
    int hour = 0;
    if (valueAt(kHour, x, v)) hour = std::clamp(DoubleToInt(v), 0, 24);
    int minute = 0;
    if (valueAt(kMinute, x, v)) minute = std::clamp(DoubleToInt(v), 0, 59);
    double seconds = 0.0;
    if (valueAt(kSecond, x, v)) seconds = v;
    if (!std::isfinite(seconds)) seconds = 0.0;
    const double whole = std::trunc(seconds);
    const double fraction = seconds - whole;
    const int wholeSeconds = std::clamp(DoubleToInt(whole), 0, 59);

    CKVRTimeStamp t(static_cast<short>(year), static_cast<short>(month), static_cast<short>(day),
                    static_cast<short>(hour == 24 ? 0 : hour), static_cast<short>(minute), wholeSeconds);
    if (hour == 24) t.AddSeconds(86400.0);  // 24:00:00 is midnight of the next day
    t.SetDayNumberAndFraction(t.GetDayNumber(), fraction);
    if (k == 0) {
      start = t;
      time.StartTime = start;
    }
    time.AppendXY(x, t.Difference(start).GetTotalSeconds());
  }
}

}  // namespace

int CKVRAsciiFile::BuildTimeChannel(const CKVRChannelList& parts, CKVRChannel& time,
                                    const CKVRString& sampleText, int /*layout*/, int dateOrder) const {
  const int n = std::min<int>(static_cast<int>(parts.GetCount()), kMaxParts);
  Scores score = {};
  std::vector<char> seps;
  DateSeparators(sampleText, seps);
  ScoreSeparatorKinds(score, seps, n);
  ScoreRangesAndSeparators(score, parts, seps, n, dateOrder);
  int assigned[kComponents];
  AssignComponents(score, n, assigned);
  CKVRChannel years;
  if (assigned[kYear] >= 0) YearsOf(parts[static_cast<uint32_t>(assigned[kYear])], years);

  time.ClearData(true, true);
  time.SetXMode(KVR_XMODE_EQUIDISTANT);
  time.XOffset = 0.0;
  time.Interval = 1.0;
  if (n == 0) return 0;
  const CKVRChannel* source[kComponents];
  for (int c = 0; c < kComponents; ++c)
    source[c] = assigned[c] < 0 ? nullptr : c == kYear ? &years : &parts[static_cast<uint32_t>(assigned[c])];
  AppendRowTimes(source, parts[0], lastWriteTime, time);
  return 0;
}
