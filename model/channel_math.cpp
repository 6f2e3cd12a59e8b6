// CKVRChannel: value arithmetic, cropping, block averaging and the channels
// derived from others (differences, sums, change counters, x/y pairs, the
// common time base of several channels, rebuilt text tables).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "model/channel.h"
#include "model/sample_storage.h"

namespace {

CKVRTimeStamp NowAtWholeSeconds() {
  CKVRTimeStamp t;
  t.SetDayNumber(CKVRTimeStamp::Now().GetDayNumber());
  return t;
}

template <class T>
T* CopyRange(const T* src, uint32_t start, uint32_t count) {
  // Null stands for an array the channel does not have, so a channel without x_ or flags_ still
  // has none after a crop. The caller owns the result and must keep start + count within the
  // source; neither is checked here.
  if (!src || count == 0) return nullptr;
  T* p = sample_storage::NewArray<T>(count);
  std::memcpy(p, src + start, static_cast<size_t>(count) * sizeof(T));
  return p;
}

}  // namespace

// ---- Value arithmetic ----------------------------------------------------------

void CKVRChannel::OffsetValues(double c) {
  // Flags are not consulted: the numbers stored at gaps change too, here and in ScaleValues.
  for (uint32_t i = 0; i < Length; ++i) values_[i] += c;
}

void CKVRChannel::ScaleValues(double f) {
  for (uint32_t i = 0; i < Length; ++i) values_[i] *= f;
}

void CKVRChannel::ReverseSamples() {
  // Only the values are turned round; x_ and flags_ keep their order, so a gap stays at its index.
  if (Length) std::reverse(values_, values_ + Length);
  XOffset = -XOffset;
}

// ---- Origin and cropping ---------------------------------------------------------

double CKVRChannel::ShiftOrigin(double dx, bool offsetOnly) {
  // Stays 0 when just XOffset moves. Otherwise the result is dx, the amount by which explicit x
  // values were lowered.
  double result = 0.0;
  if (offsetOnly) {
    XOffset += dx;
  } else {
    // The old XOffset goes into the start time before it is cleared. With XOffset 1 and dx 1 the
    // start moves 2 s later. Explicit x values then drop by dx, so x 11 and 13 with dx 1 become 10
    // and 12 and keep their absolute times.
    StartTime.AddSeconds(XOffset + dx);
    XOffset = 0.0;
    if (XMode == KVR_XMODE_EXPLICIT && dx != 0.0 && x_)
      for (uint32_t i = 0; i < Length; ++i) x_[i] -= dx;
    result = dx;
  }
  // A constant shift cannot disturb an ascending order, so a channel marked ascending is not
  // scanned again. One that was not may have become so, because Crop calls this after cutting
  // samples away.
  if (!XAscending) UpdateAscending();
  if (XMode == KVR_XMODE_EQUIDISTANT && HasGaps) UpdateHasGaps();
  return result;
}

double CKVRChannel::Crop(uint32_t start, uint32_t end, bool offsetOnly) {
  // The range is half open: start is kept, end is not. An end past the data is limited, and an
  // empty range leaves the channel untouched.
  end = std::min(end, Length);
  if (Length == 0 || start >= end) return 0.0;
  // Must be worked out before AdoptArrays replaces x_. At start 2 with interval 0.5 the shift is
  // 1.0.
  const double shift =
      XMode == KVR_XMODE_EXPLICIT && x_ ? x_[start] - x_[0] : Interval * static_cast<double>(start);
  if (start > 0 || end < Length) {
    const uint32_t count = end - start;
    double* v = CopyRange(values_, start, count);
    double* x = nullptr;
    uint8_t* f = nullptr;
    // The second or third allocation can throw while v, and perhaps x, still belong to this
    // function. f needs no release, since its copy is the last step that can fail.
    try {
      x = CopyRange(x_, start, count);
      f = CopyRange(flags_, start, count);
    } catch (...) {
      sample_storage::DeleteArray(v, count);
      sample_storage::DeleteArray(x, count);
      throw;
    }
    const bool hadGaps = HasGaps;
    AdoptArrays(v, f, x, count);
    if (hadGaps) UpdateHasGaps();
  }
  // Runs even when the whole range is kept: the shift is then 0, but without offsetOnly the
  // XOffset still moves into the start time.
  return ShiftOrigin(shift, offsetOnly);
}

// ---- Averaging -------------------------------------------------------------------

void CKVRChannel::AverageBlocks(uint32_t n) {
  if (n < 2) return;
  // Samples after the last full block are dropped: 7 samples by 3 give 2 blocks, and the seventh
  // is lost.
  const uint32_t blocks = Length / n;
  if (blocks == 0) {
    ClearData(true, true);
    return;
  }
  // Works in place. Block k is written at index k, which is never beyond its own first sample k *
  // n, so later blocks are still unread when it is stored.
  for (uint32_t k = 0; k < blocks; ++k) {
    const uint32_t base = k * n;
    double sum = 0.0;
    uint32_t valid = 0;
    for (uint32_t i = base; i < base + n; ++i)
      if (!IsGapAt(i)) {
        sum += values_[i];
        ++valid;
      }
    // The sum is divided by the block size, gaps included.
    values_[k] = valid ? sum / n : 0.0;
    // A block counts as a gap only when all its samples are gaps.
    if (flags_) flags_[k] = valid ? 0 : 1;
    if (XMode == KVR_XMODE_EXPLICIT && x_) x_[k] = x_[base + n - 1];
  }
  if (XMode == KVR_XMODE_EQUIDISTANT) Interval *= n;
  // Cuts off the leftover tail. Starting at 0 makes the shift 0, so the origin stays and the new
  // Interval does not enter into it.
  Crop(0, blocks, true);
}

void CKVRChannel::AverageBlocksDigital(uint32_t n) {
  AverageBlocks(n);
  for (uint32_t i = 0; i < Length; ++i) values_[i] = values_[i] >= 0.5 ? 1.0 : 0.0;
}

// ---- Derived copies --------------------------------------------------------------

void CKVRChannel::AssignDifferences(const CKVRChannel& src) {
  Assign(src);
  if (Length == 0) return;  // nothing to subtract
  // Going forward in place is sound because values_[i + 1] is read before it is overwritten: 1, 4,
  // 9 becomes 3, 5.
  for (uint32_t i = 0; i + 1 < Length; ++i) values_[i] = values_[i + 1] - values_[i];
  --Length;
  // Puts each difference at the position of the later sample of its pair.
  XOffset += Interval;
}

void CKVRChannel::AssignCumulativeSum(const CKVRChannel& src) {
  Assign(src);
  double total = 0.0;
  for (uint32_t i = 0; i < Length; ++i) {
    // Each slot receives the sum of the samples before it, so the old value is saved first. 1, 2,
    // 3 becomes 0, 1, 3, and the total 6 is appended after the loop.
    const double v = values_[i];
    values_[i] = total;
    total += v;
  }
  AppendValue(total, 0, 1);
}

void CKVRChannel::AssignChangeIndex(const CKVRChannel& src) {
  Assign(src);
  if (Length == 0) return;
  // p holds the last distinct value, since values_ itself is overwritten with counts. A changed
  // sample takes the count before it is raised: 5, 5, 7, 7, 9 becomes 0, 1, 1, 2, 2.
  double p = values_[0];
  values_[0] = 0.0;
  double c = 1.0;
  for (uint32_t i = 1; i < Length; ++i) {
    // A gap keeps its stored number and does not count as a change: 5, gap, 7 gives 0, gap, 1.
    if (IsGapAt(i)) continue;
    if (values_[i] == p) {
      values_[i] = c;
    } else {
      p = values_[i];
      values_[i] = c;
      c += 1.0;
    }
  }
}

// ---- Pairing and splitting -------------------------------------------------------

void CKVRChannel::AssignXY(const CKVRChannel& xSourceIn, const CKVRChannel& ySource) {
  // An x source that is this channel itself would be emptied below.
  CKVRChannel xCopy;
  if (&xSourceIn == this && &ySource != this) xCopy.Assign(xSourceIn);
  const CKVRChannel& xSource = (&xSourceIn == this && &ySource != this) ? xCopy : xSourceIn;

  const uint32_t n = std::min(xSource.Length, ySource.Length);
  if (n == 0) {
    ClearData(true, true);
    return;
  }
  const bool self = &ySource == this;
  // The forms at entry decide: only two explicit-x sources are paired by x.
  const bool paired = xSource.XMode == KVR_XMODE_EXPLICIT && ySource.XMode == KVR_XMODE_EXPLICIT;
  if (!self) {
    ClearData(true, true);
  } else if (XMode != KVR_XMODE_EXPLICIT && Capacity > 0 && !x_) {
    // A channel that was not explicit has no x array yet; it gets one as long as its capacity
    // before the mode changes.
    x_ = sample_storage::NewZeroedArray<double>(Capacity);
  }
  XMode = KVR_XMODE_EXPLICIT;
  Reserve(n);
  if (self) {
    Length = n;
  }
  if (paired) {
    uint32_t i = 0;
    const uint32_t yLength = ySource.Length;
    for (uint32_t j = 0; j < xSource.Length && i < yLength; ++j) {
      if (xSource.x_[j] != ySource.x_[i]) continue;
      const double xv = xSource.values_[j];
      if (!self) {
        values_[i] = ySource.values_[i];
        // flags_ may be absent until a first gap is stored. Once it exists, a good sample has to
        // write its own 0.
        if (ySource.IsGapAt(i))
          StoreFirstGap(i, ySource.flags_[i]);
        else if (flags_)
          flags_[i] = 0;
      }
      // Written after the comparison, because x_[i] is also the y source's x when this channel is
      // its own y source.
      x_[i] = xv;
      ++i;
    }
    // Only matched pairs are samples.
    Length = std::min(i, n);
  } else {
    for (uint32_t k = 0; k < n; ++k) {
      x_[k] = xSource.values_[k];
      if (!self) {
        values_[k] = ySource.values_[k];
        if (ySource.IsGapAt(k))
          StoreFirstGap(k, ySource.flags_[k]);
        else if (flags_)
          flags_[k] = 0;
      }
    }
    Length = n;
  }
  StartTime = ySource.StartTime;
  // The x source's values have become the x positions, so their order decides.
  XAscending = xSource.IsValuesAscending();
  if (!self) AssignTextValues(ySource);
}

void CKVRChannel::SplitXY(CKVRChannel& xOut, CKVRChannel& yOut) const {
  if (XMode != KVR_XMODE_EXPLICIT) return;
  // Reset below would wipe the source of an output that is this channel, so the split runs from a
  // copy.
  if (&xOut == this || &yOut == this) {
    const CKVRChannel copy(*this);
    copy.SplitXY(xOut, yOut);
    return;
  }
  CKVRChannel* outs[2] = {&xOut, &yOut};
  const double* sources[2] = {x_, values_};
  for (int k = 0; k < 2; ++k) {
    CKVRChannel& out = *outs[k];
    out.Reset();
    if (Length == 0) continue;
    out.SetCapacity(Length);
    std::memcpy(out.values_, sources[k], static_cast<size_t>(Length) * sizeof(double));
    out.Length = Length;
  }
}

// ---- Common time base ------------------------------------------------------------

void CKVRChannel::MakeIndexRamp(uint32_t n, double interval) {
  ClearData(true, true);
  // For n of 0 the channel is left cleared, without a new mode, interval or start time.
  if (n == 0) return;
  XMode = KVR_XMODE_EQUIDISTANT;
  XOffset = 0.0;
  Interval = interval;
  StartTime = NowAtWholeSeconds();
  SetCapacity(n);
  for (uint32_t i = 0; i < n; ++i) values_[i] = static_cast<double>(i);
  Length = n;
}

void CKVRChannel::MergeValues(const CKVRChannel& other, double tolerance) {
  // Both inputs are copied first, because the output overwrites values_ from the front. Gaps enter
  // as 0.0, and the merge takes both sequences to be ascending.
  std::vector<double> mine(Length), theirs(other.Length);
  for (uint32_t i = 0; i < Length; ++i) mine[i] = IsGapAt(i) ? 0.0 : values_[i];
  for (uint32_t i = 0; i < other.Length; ++i) theirs[i] = other.IsGapAt(i) ? 0.0 : other.values_[i];
  uint32_t j = 0;
  auto output = [&](double v) {
    // Existing slots are reused first; after that each append raises Length together with j.
    if (j < Length) {
      values_[j] = v;
    } else {
      AppendValue(v, 0, 1);
    }
    ++j;
  };
  size_t k = 0, i = 0;
  while (k < mine.size()) {
    if (i >= theirs.size()) {
      while (k < mine.size()) output(mine[k++]);
      break;
    }
    const double a = mine[k], b = theirs[i];
    const double e = std::fabs(b - a);
    // Values closer than the tolerance become one, and this channel's value wins: 1 and 1.0000001
    // at 0.001 give 1. The comparison is strict, so a tolerance of 0 keeps both of two equal
    // values.
    if (a < b || e < tolerance) {
      output(a);
      ++k;
      if (e < tolerance) ++i;
    } else {
      output(b);
      ++i;
    }
  }
  while (i < theirs.size()) output(theirs[i++]);
}

// ---- Text channels ---------------------------------------------------------------

void CKVRChannel::RebuildTextValues() {
  // Texts must be looked up in the old table, which ClearData discards along with the samples.
  const CKVRChannel copy(*this);
  ClearData(true, true);
  for (uint32_t i = 0; i < copy.Length; ++i) {
    const CKVRString text = copy.GetTextAtValue(copy.GetValue(i));
    // A text already in the table gives its existing index, so values 1 and 3 that both read "a"
    // end up as 1.
    const uint32_t index = AddTextValue(text, true);
    AppendXY(copy.GetX(i), static_cast<double>(index));
  }
}
