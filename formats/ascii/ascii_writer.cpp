// CKVRAsciiFile: the writers of the six ASCII layouts. They share one
// skeleton: a working copy of the channels, optional block averaging, the
// layout's header lines, a common time base and one row per position, with a
// cell for every channel that has a sample there (or every cell with
// interpolation). Rows are formatted into one reused buffer that goes to the
// file in large blocks.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/numeric.h"
#include "foundation/status.h"
#include "foundation/thread_pool.h"
#include "formats/ascii/ascii_file.h"
#include "model/channel.h"
#include "model/channel_list.h"
#include "model/measurement.h"
#include "model/value_sweep.h"

namespace {

bool IsCsvLayout(int layout) {
  return layout == KVR_ASCII_CSV_TIME || layout == KVR_ASCII_CSV_DATETIME || layout == KVR_ASCII_CSV_SECONDS;
}

bool IsCounter(const CKVRChannel& ch) {
  return ch.Name.GetLength() >= 2 && ch.Name.CStr()[0] == 'Z' && ch.Name.CStr()[1] == '_';
}

// One channel's sample lookup along the rows, giving exactly what
// CKVRChannel::FindSampleAtX and GetValueAtX (zeroOutside false) give. The
// rows' x values only ascend, so for ascending explicit x a forward cursor
// finds the bracketing pair that a search over the whole array would find;
// an equidistant channel finds its sample by index arithmetic and its value
// through a sweep that remembers its walks over gaps, so that the rows
// inside a long run of gaps do not walk the run each. A channel whose x is
// not sorted is answered from its samples sorted by x, made once for all
// rows. Other channels use the channel's own lookups.
class SampleCursor {
 public:
  SampleCursor(const CKVRChannel& ch, const UnsortedSamples* unsorted)
      : ch_(ch), v_(ch.ValueData()), flags_(ch.FlagData()), n_(ch.Length), sweep_(ch) {
    if (n_ == 0) return;
    if (ch.XMode == KVR_XMODE_EXPLICIT && ch.XAscending) {
      kind_ = kExplicit;
      x_ = ch.XData();
    } else if (ch.XMode == KVR_XMODE_EXPLICIT && unsorted) {
      kind_ = kUnsorted;
      unsorted_ = unsorted;
    } else if (ch.XMode == KVR_XMODE_EQUIDISTANT) {
      kind_ = kEquidistant;
      offset_ = ch.XOffset;
      step_ = ch.Interval;
    }
  }

  // Prepares the forward search of an explicit x axis for rows from x on,
  // as if the rows before x had been found.
  void StartNear(double x) {
    if (kind_ == kExplicit) next_ = static_cast<uint32_t>(std::lower_bound(x_, x_ + n_, x) - x_);
  }

  // Moves to x; false when the channel has no sample within the tolerance.
  bool Find(double x, double tolerance) {
    at_ = x;
    if (kind_ == kEquidistant) {
      const int p = RoundToInt((x - offset_) / step_);
      if (p < 0 || static_cast<uint32_t>(p) >= n_) return false;
      if (flags_ && flags_[p]) return false;
      return std::fabs(offset_ + step_ * static_cast<uint32_t>(p) - x) < tolerance;
    }
    if (kind_ == kUnsorted) return unsorted_->HasSampleNear(x, tolerance);
    if (kind_ == kOther) {
      uint32_t index = 0;
      return ch_.FindSampleAtX(x, tolerance, index);
    }
    if (!(x > x_[0])) {
      where_ = kBefore;
      return std::fabs(x_[0] - x) < tolerance;
    }
    if (x >= x_[n_ - 1]) {
      where_ = kAfter;
      return std::fabs(x_[n_ - 1] - x) < tolerance;
    }
    where_ = kInside;
    // The first x at or above x, kept inside 1 .. n - 1.
    if (next_ > 0 && !(x_[next_ - 1] < x)) {
      next_ = static_cast<uint32_t>(std::lower_bound(x_, x_ + n_, x) - x_);  // x went back
    } else {
      while (next_ < n_ && x_[next_] < x) ++next_;
    }
    hi_ = std::clamp<uint32_t>(next_, 1, n_ - 1);
    if (x_[hi_] == x) return true;
    if (std::fabs(x_[hi_ - 1] - x) < tolerance) return true;
    return std::fabs(x_[hi_] - x) < tolerance;
  }

  // The value at the x of the last Find.
  double Value(bool noInterpolation) {
    if (kind_ == kEquidistant) return sweep_.ValueAt(at_, noInterpolation);
    if (kind_ == kUnsorted) return unsorted_->ValueAt(at_);
    if (kind_ == kOther) return ch_.GetValueAtX(at_, noInterpolation, false);
    if (where_ == kBefore) return v_[0];
    if (where_ == kAfter) return v_[n_ - 1];
    if (x_[hi_] == at_) return v_[hi_];
    const uint32_t lo = hi_ - 1;
    if (noInterpolation) return v_[lo];
    return Lerp(x_[lo], v_[lo], x_[hi_], v_[hi_]);
  }

 private:
  enum Kind { kOther, kExplicit, kEquidistant, kUnsorted };
  enum Where { kBefore, kInside, kAfter };

  double Lerp(double x0, double v0, double x1, double v1) const {
    if (x1 == x0) return v0;
    return v0 + (v1 - v0) * (at_ - x0) / (x1 - x0);
  }

  const CKVRChannel& ch_;
  const double* v_;
  const uint8_t* flags_;
  uint32_t n_;
  Kind kind_ = kOther;
  const double* x_ = nullptr;
  double offset_ = 0.0, step_ = 0.0;
  uint32_t next_ = 0;
  uint32_t hi_ = 1;
  Where where_ = kBefore;
  double at_ = 0.0;
  ValueSweep sweep_;
  const UnsortedSamples* unsorted_ = nullptr;
};

constexpr uint64_t kPowersOfTen[] = {1ull,
                                     10ull,
                                     100ull,
                                     1000ull,
                                     10000ull,
                                     100000ull,
                                     1000000ull,
                                     10000000ull,
                                     100000000ull,
                                     1000000000ull,
                                     10000000000ull,
                                     100000000000ull,
                                     1000000000000ull,
                                     10000000000000ull,
                                     100000000000000ull,
                                     1000000000000000ull,
                                     10000000000000000ull,
                                     100000000000000000ull,
                                     1000000000000000000ull};

// A magnitude times 10^decimals, rounded exactly in integers (the binary
// value, halves to even, as printf rounds): false when it does not fit the
// 64-bit path.
bool ScaledDecimal(double magnitude, int decimals, uint64_t& q) {
  if (!(decimals >= 0 && decimals <= 18 && magnitude < 1e18 / static_cast<double>(kPowersOfTen[decimals])))
    return false;
  // magnitude = m / 2^shift exactly.
  const uint64_t bits = std::bit_cast<uint64_t>(magnitude);
  const int biased = static_cast<int>(bits >> 52);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  const uint64_t m = biased == 0 ? fraction : fraction | (uint64_t{1} << 52);
  const int shift = biased == 0 ? 1074 : 1075 - biased;
  const unsigned __int128 scaled = static_cast<unsigned __int128>(m) * kPowersOfTen[decimals];
  if (m == 0 || shift >= 120) {
    q = 0;  // zero, or far below half a unit of the last decimal
  } else if (shift <= 0) {
    q = static_cast<uint64_t>(scaled << -shift);
  } else {
    const unsigned __int128 one = static_cast<unsigned __int128>(1) << shift;
    const unsigned __int128 rest = scaled & (one - 1);
    const unsigned __int128 half = one >> 1;
    q = static_cast<uint64_t>(scaled >> shift);
    if (rest > half || (rest == half && (q & 1))) ++q;
  }
  return true;
}

// The fixed-point text of a number at this many decimals, into buf (at least
// decimals + 330 bytes): its length. Values whose scaled magnitude fits 64
// bits are rounded exactly in integers; the others go to the library.
size_t FixedText(char* buf, size_t size, double value, int decimals) {
  uint64_t q = 0;
  if (ScaledDecimal(std::fabs(value), decimals, q)) {
    // The digits of q from the back, two at a time.
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char digits[24];
    char* end = digits + sizeof digits;
    char* d = end;
    while (q >= 100) {
      const size_t pair = static_cast<size_t>(q % 100) * 2;
      q /= 100;
      d -= 2;
      d[0] = kPairs[pair];
      d[1] = kPairs[pair + 1];
    }
    if (q >= 10) {
      d -= 2;
      d[0] = kPairs[q * 2];
      d[1] = kPairs[q * 2 + 1];
    } else {
      *--d = static_cast<char>('0' + q);
    }
    const size_t n = static_cast<size_t>(end - d);
    const size_t places = static_cast<size_t>(decimals);
    char* out = buf;
    if (std::signbit(value)) *out++ = '-';
    if (n > places) {
      std::memcpy(out, d, n - places);
      out += n - places;
    } else {
      *out++ = '0';
    }
    if (places > 0) {
      *out++ = '.';
      const size_t fractionDigits = std::min(n, places);
      for (size_t k = fractionDigits; k < places; ++k) *out++ = '0';
      std::memcpy(out, end - fractionDigits, fractionDigits);
      out += fractionDigits;
    }
    return static_cast<size_t>(out - buf);
  }
  const auto r = std::to_chars(buf, buf + size, value, std::chars_format::fixed, decimals);
  return r.ec == std::errc() ? static_cast<size_t>(r.ptr - buf) : 0;
}

// Rows formatted by one task of a long file; a window of twice as many tasks
// as the pool runs side by side is in flight at a time, so that the text held
// beside the measurement stays a few MB.
constexpr uint32_t kRowsPerTask = 4096;

// The output of one writer: a block of text handed to the file whenever it
// passes 64 KiB, so that a row costs no allocation.

class RowText {
 public:
  explicit RowText(CKVRFile& f) : file(&f) {}
  // Text kept in memory, for rows formatted apart from the file.
  RowText() = default;

  void Reserve(size_t extra) {
    if (length + extra <= capacity) return;
    size_t grown = std::max<size_t>(capacity * 2, length + extra);
    grown = std::max<size_t>(grown, size_t{1} << 17);
    std::unique_ptr<char[]> bigger(new char[grown]);
    if (length) std::memcpy(bigger.get(), data.get(), length);
    data = std::move(bigger);
    capacity = grown;
  }
  void Put(char c) {
    Reserve(1);
    data[length++] = c;
  }
  void Put(const char* s, size_t n) {
    Reserve(n);
    if (n) std::memcpy(data.get() + length, s, n);
    length += n;
  }
  void Put(const CKVRString& s) { Put(s.CStr(), static_cast<size_t>(s.GetLength())); }
  // Header text as the reader takes it back: CR and LF would end the line,
  // a NUL would make the file read as binary, and the separator (when not 0)
  // would split the cell. Each becomes a blank.
  void PutHeaderText(const CKVRString& s, char separator) {
    const size_t start = length;
    Put(s);
    for (size_t i = start; i < length; ++i) {
      const char c = data[i];
      if (c == '\r' || c == '\n' || c == '\0' || (separator && c == separator)) data[i] = ' ';
    }
  }
  // A value with these decimals and this decimal character, digit for digit
  // as CKVRString::FormatReal prints it.
  void Number(double value, int decimals, char decimalChar) {
    Reserve(static_cast<size_t>(decimals) + 330);
    char* begin = data.get() + length;
    const size_t n = FixedText(begin, capacity - length, value, decimals);
    if (decimalChar != '.')
      for (size_t i = 0; i < n; ++i)
        if (begin[i] == '.') begin[i] = decimalChar;
    length += n;
  }
  // Two digits with a leading zero.
  void TwoDigits(int v) {
    Put(static_cast<char>('0' + (v / 10) % 10));
    Put(static_cast<char>('0' + v % 10));
  }
  void Integer(int64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    Put(buf, static_cast<size_t>(r.ptr - buf));
  }
  // Right-aligns the text from start with blanks to width characters.
  void PadFrom(size_t start, int width) {
    const size_t n = length - start;
    if (width <= 0 || n >= static_cast<size_t>(width)) return;
    const size_t pad = static_cast<size_t>(width) - n;
    Reserve(pad);
    char* p = data.get() + start;
    std::memmove(p + pad, p, n);
    std::memset(p, ' ', pad);
    length += pad;
  }
  size_t Mark() const { return length; }
  void Rewind(size_t mark) { length = mark; }
  void EndLine() {
    Put("\r\n", 2);
    if (file && length >= (size_t{1} << 16)) Flush();
  }
  void Flush() {
    if (length == 0 || !file) return;
    if (file->WriteBytes(data.get(), length) != length) failed = true;
    length = 0;
  }
  // Writes the text of other, formatted in memory, after this text.
  void Append(const RowText& other) {
    if (!file || other.length == 0) return;
    Flush();
    if (file->WriteBytes(other.data.get(), other.length) != other.length) failed = true;
  }
  // Hands over what is left: 0, or KVR_ERR_FILE_IO when any block was short.
  int Finish() {
    Flush();
    return failed || (file && file->HasWriteError()) ? KVR_ERR_FILE_IO : 0;
  }

 private:
  CKVRFile* file = nullptr;
  std::unique_ptr<char[]> data;
  size_t length = 0;
  size_t capacity = 0;
  bool failed = false;
};

// The time cells of the rows: the date in the user's locale once per day,
// the time through the stamp's own per-second cache.
class TimeCells {
 public:
  TimeCells(int timePrecision, char decimalChar)
      : decimals(std::max(0, timePrecision)),
        point(decimalChar),
        scratch(static_cast<size_t>(decimals) + 400) {}

  // The stamp as a row shows it: a fraction that prints as 1.0...0 at the
  // time decimals moves the row to the next second; otherwise the second
  // stays truncated.
  CKVRTimeStamp RowStamp(CKVRTimeStamp t) {
    t.RoundFraction();
    if (decimals > 0) {
      const size_t n = FixedText(scratch.data(), scratch.size(), t.GetFraction(), decimals);
      if (n > 0 && scratch[0] == '1') {
        t.SetDayNumberAndFraction(t.GetDayNumber(), 0.0);
        t.AddSeconds(1.0);
      }
    }
    return t;
  }

  void PutDate(RowText& out, const CKVRTimeStamp& t) {
    const double day = std::trunc(t.GetDayNumber());
    if (!haveDate || day != dateKey) {
      dateText = t.FormatDate();
      dateKey = day;
      haveDate = true;
    }
    out.Put(dateText);
  }

  // The locale's time text, then the decimal character and the fraction's
  // digits when there are decimals.
  void PutTime(RowText& out, const CKVRTimeStamp& t) {
    const size_t n = t.FormatTimeTo(scratch.data(), scratch.size(), static_cast<short>(decimals), false);
    if (decimals > 0 && n > static_cast<size_t>(decimals)) scratch[n - decimals - 1] = point;
    out.Put(scratch.data(), n);
  }

  // hh:mm:ss with the fraction's digits after '.', whatever the locale.
  void PutFixedTime(RowText& out, const CKVRTimeStamp& t) {
    short h = 0, m = 0, s = 0;
    DayFractionToHms(t.GetDayNumber(), &h, &m, &s);
    out.TwoDigits(h);
    out.Put(':');
    out.TwoDigits(m);
    out.Put(':');
    out.TwoDigits(s);
    if (decimals > 0) {
      const size_t n = FixedText(scratch.data(), scratch.size(), t.GetFraction(), decimals);
      out.Put('.');
      if (n > 2) out.Put(scratch.data() + 2, n - 2);
    }
  }

  int decimals;
  char point;

 private:
  std::vector<char> scratch;
  CKVRString dateText;
  double dateKey = 0.0;
  bool haveDate = false;
};

// Whether a row's day number lies where the date-time parts hold it
// (years 1 to 9999); beyond, the calendar fields would wrap into wrong dates.
bool IsCalendarDay(double day) {
  static const double first = EncodeDate(1, 1, 1, 0, 0, 0);
  static const double last = EncodeDate(9999, 12, 31, 23, 59, 59);
  return day >= first && day <= last;
}

// Whether steps between positions are equal as the equidistance test of the
// channels takes them: the largest below 1.001 times the smallest, which
// must be above 0.
class EqualSteps {
 public:
  template <typename T>
  bool Add(T step) {
    const double d = static_cast<double>(step);
    if (!(d > 0.0)) {
      failed = true;
    } else {
      smallest = count++ == 0 ? d : std::min(smallest, d);
      largest = std::max(largest, d);
      if (!(largest < 1.001 * smallest)) failed = true;
    }
    return !failed;
  }
  bool Passed() const { return !failed; }
  // Takes in the steps another one weighed.
  void Merge(const EqualSteps& other) {
    if (other.failed) {
      failed = true;
    } else if (other.count > 0) {
      Add(other.smallest);
      Add(other.largest);
    }
  }

 private:
  double smallest = 0.0, largest = 0.0;
  uint64_t count = 0;
  bool failed = false;
};

// A channel's x position k as the time base takes it (step: the sample step
// of an equidistant channel).
double PositionAt(const CKVRChannel& ch, uint32_t k, double step) {
  return ch.XMode == KVR_XMODE_EXPLICIT ? ch.XData()[k] : static_cast<double>(k) * step + ch.XOffset;
}

double PositionStep(const CKVRChannel& ch) {
  return ch.XMode == KVR_XMODE_EXPLICIT ? 0.0 : ch.GetSampleStep();
}

// A channel's x positions as the time base takes them.
template <typename F>
void ForEachPosition(const CKVRChannel& ch, F f) {
  const double step = PositionStep(ch);
  for (uint32_t k = 0; k < ch.Length; ++k)
    if (!f(PositionAt(ch, k, step))) return;
}

// Whether the positions printed with these decimals still have equal steps.
// Long channels are printed in pieces side by side; the smallest and largest
// steps of the pieces together decide as those of one pass would.
bool StepsResolved(const CKVRChannel& ch, int decimals) {
  const uint32_t n = ch.Length;
  if (n < 2) return true;
  const double step = PositionStep(ch);
  auto printedAt = [&](uint32_t k, int64_t& out) {
    const double x = PositionAt(ch, k, step);
    uint64_t q = 0;
    if (!std::isfinite(x) || !ScaledDecimal(std::fabs(x), decimals, q) || q > (uint64_t{1} << 62))
      return false;
    out = std::signbit(x) ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
    return true;
  };
  constexpr uint32_t kStepsPerTask = 1u << 16;
  const uint32_t tasks = (n - 2) / kStepsPerTask + 1;  // the steps 1 .. n - 1
  std::vector<EqualSteps> pieces(tasks);
  ThreadPool::Shared().Run(tasks, [&](size_t j) {
    const uint32_t from = 1 + static_cast<uint32_t>(j) * kStepsPerTask;
    const uint32_t to = n - from > kStepsPerTask ? from + kStepsPerTask : n;
    EqualSteps& steps = pieces[j];
    int64_t previous = 0, printed = 0;
    if (!printedAt(from - 1, previous)) {
      steps.Add(0);
      return;
    }
    for (uint32_t k = from; k < to; ++k) {
      if (!printedAt(k, printed)) {
        steps.Add(0);
        return;
      }
      if (!steps.Add(printed - previous)) return;
      previous = printed;
    }
  });
  EqualSteps all;
  for (const EqualSteps& piece : pieces) all.Merge(piece);
  return all.Passed();
}

// The decimals of the time cells without a configuration: the usual value
// when it resolves the first channel's steps, else the fewest up to 9 that
// do, so that rows of fast channels keep times of their own. Channels
// without equal steps to resolve keep the usual value.
int16_t TimeDecimalsFor(const CKVRChannel& ch, int16_t usual) {
  if (ch.Length < 2) return usual;
  EqualSteps raw;
  bool first = true;
  double previous = 0.0;
  ForEachPosition(ch, [&](double x) {
    const bool more = first || raw.Add(x - previous);
    first = false;
    previous = x;
    return more;
  });
  if (!raw.Passed() || StepsResolved(ch, usual)) return usual;
  for (int16_t d = static_cast<int16_t>(usual + 1); d < 9; ++d)
    if (StepsResolved(ch, d)) return d;
  return 9;
}

// Seconds from the common start to a channel's start.
double StartOffset(const CKVRChannel& ch, const CKVRTimeStamp& start) {
  return ch.StartTime.Difference(start).GetTotalSeconds();
}

// Per channel: whether it is digital and whether it holds texts, both taken
// before any averaging, and whether it gets a value column (the seconds
// layout's x channel does not).
struct ChannelFlags {
  std::vector<char> digital, textual, valueColumn;
};

ChannelFlags FlagChannels(const CKVRChannelList& channels, int layout, const CKVRChannel* xChannel) {
  const uint32_t count = channels.GetCount();
  ChannelFlags f;
  f.digital.resize(count);
  f.textual.resize(count);
  f.valueColumn.assign(count, 1);
  for (uint32_t i = 0; i < count; ++i) {
    f.digital[i] = channels[i].IsDigital();
    f.textual[i] = !channels[i].TextValues.empty();
    if (layout == KVR_ASCII_CSV_SECONDS && xChannel && channels[i].Name == xChannel->Name)
      f.valueColumn[i] = 0;
  }
  return f;
}

// Whether block averaging or the BDATA increments change samples, which are
// then changed on a working copy.
bool ChangesSamples(const CKVRChannelList& channels, int layout, int32_t average) {
  for (uint32_t i = 0; i < channels.GetCount(); ++i) {
    const CKVRChannel& ch = channels[i];
    if (ch.Length > 0 && ((layout == KVR_ASCII_BDATA && IsCounter(ch)) || average > 1)) return true;
  }
  return false;
}

// BDATA writes a counter as its increments; averaged, its overflow marks
// are first replaced by the value before and its running sum resampled.
void MakeIncrements(CKVRChannel& ch, int32_t average) {
  if (average > 1) {
    double* v = ch.ValueData();
    for (uint32_t k = 0; k < ch.Length; ++k)
      if (v[k] > 9e7) v[k] = k == 0 ? (ch.Length > 1 ? v[1] : v[0]) : v[k - 1];
    CKVRChannel sum;
    sum.AssignCumulativeSum(ch);
    sum.Resample(ch.GetSampleStep() * average, false);
    ch.Assign(sum);
  }
  CKVRChannel increments;
  increments.AssignDifferences(ch);
  ch.Assign(increments);
}

// Block averaging of the working copy; the CSV layouts empty text channels.
void AverageBlocks(CKVRChannelList& work, const ChannelFlags& flags, int layout, int32_t average) {
  for (uint32_t i = 0; i < work.GetCount(); ++i) {
    CKVRChannel& ch = work[i];
    if (ch.Length == 0) continue;
    if (layout == KVR_ASCII_BDATA && IsCounter(ch)) {
      MakeIncrements(ch, average);
      continue;
    }
    if (average <= 1) continue;
    if (flags.textual[i] && IsCsvLayout(layout))
      ch.ClearData(true, true);
    else if (flags.digital[i])
      ch.AverageBlocksDigital(static_cast<uint32_t>(average));
    else
      ch.AverageBlocks(static_cast<uint32_t>(average));
  }
}

// The field separator and the decimal character of a layout.
void CellCharacters(const CKVRAsciiConfig& config, int layout, char& separator, char& point) {
  separator = ',';
  point = '.';
  if (config.Separator == 1) {
    separator = ';';
    point = ',';
  } else if (config.Separator == 2) {
    separator = '\t';
    point = config.TabDecimalPoint == 1 ? '.' : ',';
  }
  if (layout == KVR_ASCII_BDATA) {
    separator = '@';
    point = '.';
  }
}

// What the header lines of a layout are made from.
struct HeaderParts {
  const CKVRChannelList& work;
  const std::vector<char>& valueColumn;
  const CKVRAsciiConfig& config;
  const CKVRString& path;  // the destination's
  const CKVRChannel* xChannel;
  int layout;
  char separator;
};

enum HeaderRole { kGroupLine, kNameLine, kUnitLine };

// A group, names or units line: leading cells (the first one given), then
// the separator and one cell per value column.
void PutHeaderLine(RowText& out, const HeaderParts& h, int leading, const CKVRString& firstCell,
                   HeaderRole role) {
  const char separator = h.separator;
  for (int k = 0; k < leading; ++k) {
    if (k > 0) out.Put(separator);
    if (k == 0) out.PutHeaderText(firstCell, separator);
  }
  for (uint32_t i = 0; i < h.work.GetCount(); ++i) {
    if (!h.valueColumn[i]) continue;
    const CKVRChannel& ch = h.work[i];
    if (leading > 0 || i > 0) out.Put(separator);
    if (role == kGroupLine) {
      out.PutHeaderText(ch.Group, separator);
    } else if (role == kNameLine) {
      out.PutHeaderText(ch.Name, separator);
    } else {
      out.Put('[');
      out.PutHeaderText(ch.IsText ? ch.GetLinkLabel() : ch.Unit, separator);
      out.Put(']');
    }
  }
  out.EndLine();
}

// The header lines of the layout: 0, or KVR_ERR_LAYOUT_READ_ONLY for a
// layout that cannot be written.
int PutHeaderLines(RowText& out, const HeaderParts& h, TimeCells& cells, const CKVRTimeStamp& earliest) {
  const CKVRAsciiConfig& config = h.config;
  const CKVRChannelList& work = h.work;
  const char separator = h.separator;
  bool anyGroup = false;
  for (uint32_t i = 0; i < work.GetCount(); ++i)
    if (h.valueColumn[i] && work[i].Group.GetLength() > 0) anyGroup = true;
  switch (h.layout) {
    case KVR_ASCII_CSV_TIME:
    case KVR_ASCII_CSV_DATETIME:
      if (config.Header) {
        const int leading = h.layout == KVR_ASCII_CSV_TIME ? 2 : 1;
        const CKVRString title = h.layout == KVR_ASCII_CSV_DATETIME ? config.GetTitle() : CKVRString();
        if (anyGroup) PutHeaderLine(out, h, leading, CKVRString(), kGroupLine);
        PutHeaderLine(out, h, leading, title, kNameLine);
        PutHeaderLine(out, h, leading, CKVRString(), kUnitLine);
      }
      return 0;
    case KVR_ASCII_TEXT:
      out.TwoDigits(earliest.GetMonth());
      out.Put('-');
      out.TwoDigits(earliest.GetDay());
      out.Put('-');
      out.Integer(earliest.GetYear());
      out.EndLine();
      return 0;
    case KVR_ASCII_SPLASH:
      out.Put("Datei:", 6);
      out.Put(separator);
      out.PutHeaderText(h.path, 0);
      out.EndLine();
      out.Put("Messintervall [s]:", 18);
      out.Put(separator);
      out.PutHeaderText(work[0].Comment, 0);
      out.EndLine();
      PutHeaderLine(out, h, 3, CKVRString(), kNameLine);
      PutHeaderLine(out, h, 3, CKVRString(), kUnitLine);
      return 0;
    case KVR_ASCII_BDATA:
      for (uint32_t i = 0; i < work.GetCount(); ++i) {
        if (i > 0) out.Put('@');
        const CKVRString& name = work[i].Name;
        out.PutHeaderText(IsCounter(work[i]) ? name.Mid(2) : name, '@');
      }
      out.EndLine();
      for (uint32_t i = 0; i < work.GetCount(); ++i) {
        if (i > 0) out.Put('@');
        out.PutHeaderText(work[i].Unit, '@');
      }
      out.EndLine();
      return 0;
    case KVR_ASCII_CSV_SECONDS:
      if (config.Header) {
        const CKVRChannel* x = h.xChannel;
        cells.PutDate(out, earliest);
        out.Put(separator);
        cells.PutTime(out, earliest);
        out.EndLine();
        if (anyGroup) PutHeaderLine(out, h, 1, x ? x->Group : CKVRString(), kGroupLine);
        PutHeaderLine(out, h, 1, x ? x->Name : CKVRString(), kNameLine);
        const CKVRString xUnit = "[" + (x ? x->Unit : work.GetXUnit()) + "]";
        PutHeaderLine(out, h, 1, xUnit, kUnitLine);
      }
      return 0;
    default: return KVR_ERR_LAYOUT_READ_ONLY;
  }
}

// Everything the rows are made from: one row per time base position, its
// time cells, then a cell for every value column that has a sample there (or
// every cell with interpolation).
struct RowParts {
  const CKVRChannelList& work;
  const ChannelFlags& flags;
  const CKVRChannel* xChannel;
  const double* positions;
  std::vector<double> offset;  // seconds from the common start to each channel's start
  CKVRTimeStamp start;
  int layout;
  bool absolute;
  bool interpolate;
  int32_t average;
  int precision;
  int timeDecimals;  // of the seconds layout's x
  int cellDecimals;  // of the time cells
  int fieldLength;
  double tolerance;
  char separator;
  char point;
  // The samples sorted by x of each value column whose x is not sorted (null
  // for the others), and of such an x channel.
  std::vector<std::unique_ptr<UnsortedSamples>> unsorted;
  std::unique_ptr<UnsortedSamples> xUnsorted;
};

// The time cells that begin a row: 0, or KVR_ERR_TIME_RANGE for a row time
// the layout cannot show.
int PutTimeCells(RowText& text, const RowParts& r, TimeCells& cells, ValueSweep* xValues, double p,
                 size_t rowStart) {
  CKVRTimeStamp t;
  if (r.absolute) {
    t = cells.RowStamp(r.start.PlusSeconds(p));
    if (r.layout != KVR_ASCII_CSV_TIME && r.layout != KVR_ASCII_CSV_DATETIME &&
        !IsCalendarDay(t.GetDayNumber()))
      return KVR_ERR_TIME_RANGE;
  }
  switch (r.layout) {
    case KVR_ASCII_CSV_TIME:
    case KVR_ASCII_CSV_DATETIME:
      if (!(t.GetDayNumber() >= 0.0 && t.GetDayNumber() <= 100000.0)) {
        text.Rewind(rowStart);
        return KVR_ERR_TIME_RANGE;
      }
      cells.PutDate(text, t);
      text.Put(r.layout == KVR_ASCII_CSV_TIME ? r.separator : ' ');
      cells.PutTime(text, t);
      break;
    case KVR_ASCII_TEXT:
      cells.PutTime(text, t);
      text.EndLine();
      break;
    case KVR_ASCII_SPLASH:
      cells.PutDate(text, t);
      text.Put(r.separator);
      cells.PutTime(text, t);
      text.Put(r.separator);
      text.Number(p, 3, r.point);
      break;
    case KVR_ASCII_BDATA:
      text.Integer(t.GetYear());
      text.Put('.');
      text.TwoDigits(t.GetMonth());
      text.Put('.');
      text.TwoDigits(t.GetDay());
      text.Put(' ');
      cells.PutFixedTime(text, t);
      break;
    case KVR_ASCII_CSV_SECONDS:
      if (xValues)
        text.Number(xValues->ValueAt(p, false), r.timeDecimals, r.point);
      else
        text.Number(p, r.timeDecimals, r.point);
      break;
  }
  return 0;
}

// The rows [k0, k1) into text: 0, or the status that ends the file after the
// rows before the failing one.
int FormatRows(const RowParts& r, RowText& text, uint32_t k0, uint32_t k1) {
  const uint32_t count = r.work.GetCount();
  const bool csv = IsCsvLayout(r.layout);
  TimeCells cells(r.cellDecimals, r.point);
  std::vector<SampleCursor> cursors;
  cursors.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    cursors.emplace_back(r.work[i], r.unsorted[i].get());
    if (k0 < k1) cursors.back().StartNear(r.positions[k0] - r.offset[i]);
  }
  std::optional<ValueSweep> xValues;
  if (r.xChannel) xValues.emplace(*r.xChannel, r.xUnsorted.get());
  for (uint32_t k = k0; k < k1; ++k) {
    const double p = r.positions[k];
    const size_t rowStart = text.Mark();
    if (const int status = PutTimeCells(text, r, cells, xValues ? &*xValues : nullptr, p, rowStart))
      return status;
    bool anySample = false;
    for (uint32_t i = 0; i < count; ++i) {
      if (!r.flags.valueColumn[i]) continue;
      const CKVRChannel& ch = r.work[i];
      if (r.layout != KVR_ASCII_TEXT) text.Put(r.separator);
      SampleCursor& cursor = cursors[i];
      const bool found = cursor.Find(p - r.offset[i], r.tolerance);
      if (!r.interpolate && !found) continue;
      anySample = true;
      const size_t cellStart = text.Mark();
      const bool textual = r.flags.textual[i];
      const double v = cursor.Value(r.flags.digital[i] && !textual);
      if (textual && csv) {
        if (r.average <= 1) {
          const int textIndex = RoundToInt(v);
          if (textIndex > 0) text.Put(ch.GetTextValue(static_cast<uint32_t>(textIndex)));
        }
      } else {
        text.Number(v, r.precision, r.point);
      }
      if (r.layout == KVR_ASCII_TEXT) text.PadFrom(cellStart, r.fieldLength);
    }
    if (!anySample) {
      text.Rewind(rowStart);
      continue;
    }
    text.EndLine();
  }
  return 0;
}

// Every row into out. Long files are formatted in pieces side by side, a
// window of pieces at a time, and written in order; the first failing piece
// ends the file after the rows before its failing row, as one loop would.
int WriteRows(RowText& out, const RowParts& r, uint32_t rows) {
  ThreadPool& pool = ThreadPool::Shared();
  if (rows < 2 * kRowsPerTask || pool.Concurrency() < 2) {
    const int status = FormatRows(r, out, 0, rows);
    const int finished = out.Finish();
    return finished ? finished : status;
  }
  const uint32_t pieces = (rows + kRowsPerTask - 1) / kRowsPerTask;
  const uint32_t perWindow = std::min(pieces, 2 * pool.Concurrency());
  std::vector<RowText> texts(perWindow);
  std::vector<int> status(perWindow);
  for (uint32_t done = 0; done < pieces; done += perWindow) {
    const uint32_t n = std::min(perWindow, pieces - done);
    pool.Run(n, [&](size_t j) {
      const uint32_t k0 = (done + static_cast<uint32_t>(j)) * kRowsPerTask;
      texts[j].Rewind(0);
      status[j] = FormatRows(r, texts[j], k0, std::min(rows, k0 + kRowsPerTask));
    });
    for (uint32_t j = 0; j < n; ++j) {
      out.Append(texts[j]);
      if (status[j]) {
        const int finished = out.Finish();
        return finished ? finished : status[j];
      }
    }
  }
  return out.Finish();
}

}  // namespace

// ---- Dispatch -------------------------------------------------------------------

int CKVRAsciiFile::CheckWritable() const {
  if (!file.IsOpen()) return KVR_ERR_NOT_OPEN;
  if (file.GetOpenKind() != CKVRFile::kWrite) return KVR_ERR_NOT_WRITABLE;
  return 0;
}

int CKVRAsciiFile::Write(const CKVRMeasurement& measurement, const CKVRAsciiConfig& config,
                         const CKVRChannel* xChannel) {
  return WriteChannels(measurement.Channels, config, xChannel);
}

int CKVRAsciiFile::WriteChannels(const CKVRChannelList& channels, const CKVRAsciiConfig& config,
                                 const CKVRChannel* xChannel) {
  if (const int status = CheckWritable()) return status;
  switch (config.Format) {
    case KVR_ASCII_CSV_TIME:
    case KVR_ASCII_CSV_DATETIME: return WriteCsvTime(channels, config);
    case KVR_ASCII_TEXT: return WriteTextLayout(channels, config);
    case KVR_ASCII_SPLASH: return WriteSplash(channels, config);
    case KVR_ASCII_BDATA: return WriteBdata(channels, config);
    case KVR_ASCII_CSV_SECONDS: return WriteCsvSeconds(channels, config, xChannel);
    default: return KVR_ERR_LAYOUT_READ_ONLY;
  }
}

int CKVRAsciiFile::WriteWithDefaults(const CKVRMeasurement& measurement) {
  return WriteChannelsWithDefaults(measurement.Channels);
}

int CKVRAsciiFile::WriteChannelsWithDefaults(const CKVRChannelList& channels) {
  if (const int status = CheckWritable()) return status;
  if (channels.IsEmpty()) return 0;
  CKVRAsciiConfig config;
  config.Separator = 0;
  config.FieldLength = 0;
  config.Precision = 3;
  config.Average = 0;
  config.Interpolation = false;
  const CKVRChannel& first = channels[0];
  const double step = first.GetSampleStep();
  config.TimePrecision = step < 1.0 ? 3 : 0;
  config.TimeCellDecimals = TimeDecimalsFor(first, config.TimePrecision);
  const double span = first.GetLastX() - first.GetFirstX();
  config.Format = step < 1.0 && span < 1800.0 ? KVR_ASCII_CSV_SECONDS : KVR_ASCII_CSV_TIME;
  return WriteChannels(channels, config, nullptr);
}

int CKVRAsciiFile::WriteCsvTime(const CKVRChannelList& channels, const CKVRAsciiConfig& config) {
  const int layout = config.Format == KVR_ASCII_CSV_DATETIME ? KVR_ASCII_CSV_DATETIME : KVR_ASCII_CSV_TIME;
  return WriteLayout(channels, config, layout, nullptr);
}

int CKVRAsciiFile::WriteTextLayout(const CKVRChannelList& channels, const CKVRAsciiConfig& config) {
  return WriteLayout(channels, config, KVR_ASCII_TEXT, nullptr);
}

int CKVRAsciiFile::WriteSplash(const CKVRChannelList& channels, const CKVRAsciiConfig& config) {
  return WriteLayout(channels, config, KVR_ASCII_SPLASH, nullptr);
}

int CKVRAsciiFile::WriteBdata(const CKVRChannelList& channels, const CKVRAsciiConfig& config) {
  return WriteLayout(channels, config, KVR_ASCII_BDATA, nullptr);
}

int CKVRAsciiFile::WriteCsvSeconds(const CKVRChannelList& channels, const CKVRAsciiConfig& config,
                                   const CKVRChannel* xChannel) {
  return WriteLayout(channels, config, KVR_ASCII_CSV_SECONDS, xChannel);
}

// ---- Time base ------------------------------------------------------------------

void CKVRAsciiFile::MergeTimeBases(const CKVRChannelList& channels, CKVRChannel& timeBase,
                                   CKVRTimeStamp& start, bool absolute, double tolerance) {
  start = CKVRTimeStamp();
  bool found = false;
  for (uint32_t i = 0; i < channels.GetCount(); ++i) {
    const CKVRChannel& ch = channels[i];
    if (ch.Length == 0) continue;
    const CKVRTimeStamp t = ch.GetFirstSampleTime();
    if (!found || t.IsBefore(start)) start = t;
    found = true;
  }
  timeBase.ClearData(true, true);
  timeBase.SetXMode(KVR_XMODE_EQUIDISTANT);
  CKVRChannel positions;
  for (uint32_t i = 0; i < channels.GetCount(); ++i) {
    const CKVRChannel& ch = channels[i];
    if (ch.Length == 0) continue;
    // A channel on the same x axis as the one before adds nothing new.
    if (i > 0 && ch.HasEqualXAxis(channels[i - 1], tolerance)) continue;
    const double shift = absolute ? StartOffset(ch, start) : 0.0;
    // Merged into nothing, the positions are the time base as they stand.
    CKVRChannel& into = timeBase.Length == 0 ? timeBase : positions;
    into.ClearData(false, true);
    into.Reserve(ch.Length);
    if (ch.XMode == KVR_XMODE_EXPLICIT) {
      const double* x = ch.XData();
      for (uint32_t k = 0; k < ch.Length; ++k) into.AppendValue(x[k] + shift);
    } else {
      const double step = ch.GetSampleStep();
      for (uint32_t k = 0; k < ch.Length; ++k)
        into.AppendValue(static_cast<double>(k) * step + ch.XOffset + shift);
    }
    if (&into == &positions) timeBase.MergeValues(positions, tolerance);
  }
}

// ---- Skeleton -------------------------------------------------------------------

int CKVRAsciiFile::WriteLayout(const CKVRChannelList& channels, const CKVRAsciiConfig& config, int layout,
                               const CKVRChannel* xChannel) {
  if (const int status = CheckWritable()) return status;
  if (channels.IsEmpty()) return 0;

  // A working copy only when averaging or the BDATA increments change
  // samples.
  const ChannelFlags flags = FlagChannels(channels, layout, xChannel);
  const int32_t average = config.Average;
  const bool changes = ChangesSamples(channels, layout, average);
  CKVRChannelList copy;
  if (changes) {
    copy.Assign(channels);
    AverageBlocks(copy, flags, layout, average);
  }
  const CKVRChannelList& work = changes ? copy : channels;
  const uint32_t longest = work.GetMaxLength();
  if (longest == 0) return 0;

  const int precision = std::max<int>(0, config.Precision);
  const int timePrecision = std::max<int>(0, config.TimePrecision);
  double tolerance = timePrecision < 1 ? 0.001 : std::pow(10.0, -timePrecision);
  if (longest == 1) tolerance = 0.001;
  char separator = ',', point = '.';
  CellCharacters(config, layout, separator, point);
  // The seconds layout prints its x with the value decimals unless told
  // otherwise; its header time keeps the time decimals.
  const int timeDecimals = config.TimeCellDecimals >= 0      ? config.TimeCellDecimals
                           : layout == KVR_ASCII_CSV_SECONDS ? precision
                                                             : timePrecision;
  const int cellDecimals = layout == KVR_ASCII_CSV_SECONDS ? timePrecision : timeDecimals;

  RowText out(file);
  TimeCells cells(cellDecimals, point);
  const HeaderParts header{work, flags.valueColumn, config, path, xChannel, layout, separator};
  if (const int status =
          PutHeaderLines(out, header, cells, cells.RowStamp(work.GetEarliestFirstSampleTime())))
    return status;

  const bool absolute = layout != KVR_ASCII_CSV_SECONDS;
  CKVRChannel timeBase;
  RowParts rows{work,
                flags,
                xChannel,
                nullptr,
                std::vector<double>(work.GetCount(), 0.0),
                CKVRTimeStamp(),
                layout,
                absolute,
                config.Interpolation,
                average,
                precision,
                timeDecimals,
                cellDecimals,
                config.FieldLength,
                tolerance,
                separator,
                point,
                std::vector<std::unique_ptr<UnsortedSamples>>(work.GetCount()),
                nullptr};
  const auto unsorted = [](const CKVRChannel& ch) {
    return ch.Length > 0 && ch.XMode == KVR_XMODE_EXPLICIT && !ch.XAscending
               ? std::make_unique<UnsortedSamples>(ch)
               : nullptr;
  };
  for (uint32_t i = 0; i < work.GetCount(); ++i)
    if (flags.valueColumn[i]) rows.unsorted[i] = unsorted(work[i]);
  if (layout == KVR_ASCII_CSV_SECONDS && xChannel) rows.xUnsorted = unsorted(*xChannel);
  MergeTimeBases(work, timeBase, rows.start, absolute, tolerance);
  if (absolute)
    for (uint32_t i = 0; i < work.GetCount(); ++i) rows.offset[i] = StartOffset(work[i], rows.start);
  rows.positions = timeBase.ValueData();
  return WriteRows(out, rows, timeBase.Length);
}
