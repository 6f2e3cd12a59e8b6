// CKVRChannel: quantisation analysis (the writers' choice of integer, packed
// and delta codings) and the return of explicit-x channels to the
// equidistant form.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <limits>
#include <new>
#include <vector>

#include "foundation/numeric.h"
#include "foundation/thread_pool.h"
#include "foundation/vector_clones.h"
#include "foundation/status.h"
#include "model/channel.h"
#include "model/sample_storage.h"
#include "model/value_sweep.h"

namespace {

constexpr double kHuge = 1e300;
constexpr double kMaxSteps = 2147483647.0;

// The nearest grid level of q for the grid tests, which run over every
// sample, kept in floating point: saturated at the int range like RoundToInt.
// Halves may round either way: a value half a step off the grid fails the
// test whichever neighbour it is compared with. NaN stays NaN and fails too.
constexpr double kShift = 6755399441055744.0;  // 1.5 * 2^52: rounds |q| < 2^51
inline double RoundedLevel(double q) {
  return (std::clamp(q, -2147483648.0, 2147483647.0) + kShift) - kShift;
}

inline bool OnGrid(double v, double base, double step, double tolerance) {
  return std::fabs(base + RoundedLevel((v - base) / step) * step - v) <= tolerance;
}

// True when every v[i] of i in [start, end) lies on base + m * step within
// tolerance, v[i] being a[i] (deltas false) or a[i + 1] - a[i] (deltas true;
// a[end] must exist then).
//
// The grid test decides how every channel is written, so it runs over all
// samples, up to about a hundred times per channel. It goes in chunks whose
// inner loop has no branch and no ordered sum, so that the compiler
// vectorises the division: each value leaves a mark, non-zero when it is off
// the grid as tested without the saturation of RoundedLevel (which changes
// nothing while q is inside the int range) or when its q is outside that
// range or NaN. A chunk with a mark is tested again one value at a time with
// the exact rule.
template <bool deltas>
[[gnu::always_inline]] inline bool AllOnGridFromIn(const double* a, uint32_t start, uint32_t end, double base,
                                                   double step, double tolerance) {
  constexpr uint32_t kChunk = 256;
  alignas(16) double marks[kChunk];
  alignas(16) uint64_t bits[kChunk];
  // The marking pass multiplies by the reciprocal instead of dividing. That
  // moves q by a few units in the last place, which cannot change the
  // outcome: a value within the tolerance of a level has q within 1e-6 of
  // that level either way, so both round to it and compute the same
  // residual; any other value is marked and tested again with the division.
  const double inverse = 1.0 / step;
  for (uint32_t i = start; i < end;) {
    const uint32_t n = end - i > kChunk ? kChunk : end - i;
    const double* p = a + i;
    for (uint32_t k = 0; k < n; ++k) {
      const double v = deltas ? p[k + 1] - p[k] : p[k];
      const double q = (v - base) * inverse;
      const double m = (q + kShift) - kShift;
      const double off = std::fabs(base + m * step - v) <= tolerance ? 0.0 : 1.0;
      const double below = q >= -2147483648.0 ? 0.0 : 2.0;
      const double above = q <= 2147483647.0 ? 0.0 : 4.0;
      marks[k] = off + below + above;
    }
    std::memcpy(bits, marks, n * sizeof(double));
    uint64_t marked = 0;
    for (uint32_t k = 0; k < n; ++k) marked |= bits[k];
    if (marked != 0)
      for (uint32_t k = 0; k < n; ++k)
        if (!OnGrid(deltas ? p[k + 1] - p[k] : p[k], base, step, tolerance)) return false;
    i += n;
  }
  return true;
}

// The two forms, each built for the processors the clones name (a template
// itself cannot be cloned), with the body inlined into each clone.
OMBRA_VECTOR_CLONES bool AllOnGridFromValues(const double* a, uint32_t start, uint32_t end, double base,
                                             double step, double tolerance) {
  return AllOnGridFromIn<false>(a, start, end, base, step, tolerance);
}
OMBRA_VECTOR_CLONES bool AllOnGridFromDeltas(const double* a, uint32_t start, uint32_t end, double base,
                                             double step, double tolerance) {
  return AllOnGridFromIn<true>(a, start, end, base, step, tolerance);
}
template <bool deltas>
bool AllOnGridFrom(const double* a, uint32_t start, uint32_t end, double base, double step,
                   double tolerance) {
  if constexpr (deltas)
    return AllOnGridFromDeltas(a, start, end, base, step, tolerance);
  else
    return AllOnGridFromValues(a, start, end, base, step, tolerance);
}

// Long ranges are analysed in slices on the shared pool; the slices are
// combined so that every result equals that of one loop over the range.
constexpr uint32_t kParallelFrom = 1u << 17;
constexpr uint32_t kSlice = 1u << 16;

uint32_t SliceCount(uint32_t start, uint32_t end) { return (end - start + kSlice - 1) / kSlice; }

// The grid test over a long range: the first slice alone, since most grids
// that fail do so early, then the other slices side by side.
template <bool deltas>
bool AllOnGridSliced(const double* a, uint32_t start, uint32_t end, double base, double step,
                     double tolerance) {
  if (end - start < kParallelFrom) return AllOnGridFrom<deltas>(a, start, end, base, step, tolerance);
  if (!AllOnGridFrom<deltas>(a, start, start + kSlice, base, step, tolerance)) return false;
  start += kSlice;
  std::atomic<bool> on{true};
  ThreadPool::Shared().Run(SliceCount(start, end), [&](size_t k) {
    if (!on.load(std::memory_order_relaxed)) return;
    const uint32_t from = start + static_cast<uint32_t>(k) * kSlice;
    const uint32_t to = std::min(end, from + kSlice);
    if (!AllOnGridFrom<deltas>(a, from, to, base, step, tolerance))
      on.store(false, std::memory_order_relaxed);
  });
  return on.load();
}

// True when every element of a[start .. end - 1] lies on base + m * step
// within 1e-8 * step.
bool AllOnGrid(const double* a, uint32_t start, uint32_t end, double base, double step) {
  return AllOnGridSliced<false>(a, start, end, base, step, 1e-8 * step);
}

// Runs scan(from, to, first) over the slices of [start, end) and folds the
// slice results in order with combine; first is true for the slice that
// starts the range. Short ranges are one slice.
template <class Result, class Scan, class Combine>
Result SlicedScan(uint32_t start, uint32_t end, Scan&& scan, Combine&& combine) {
  if (end - start < kParallelFrom) return scan(start, end, true);
  std::vector<Result> parts(SliceCount(start, end));
  ThreadPool::Shared().Run(parts.size(), [&](size_t k) {
    const uint32_t from = start + static_cast<uint32_t>(k) * kSlice;
    parts[k] = scan(from, std::min(end, from + kSlice), k == 0);
  });
  Result r = parts[0];
  for (size_t k = 1; k < parts.size(); ++k) combine(r, parts[k]);
  return r;
}

// The running minimum and maximum of the loops keep the first value that is
// strictly smaller or larger (std::min, std::max): a NaN at the start stays,
// later NaNs are passed over, and of two zeros the first sign stays. A slice
// other than the first starts from the infinities, which every number
// replaces or equals, so folding the slices in order with the same rule gives
// what one loop gives.
struct Extremes {
  double lo, hi;
  void Fold(const Extremes& later) {
    lo = std::min(lo, later.lo);
    hi = std::max(hi, later.hi);
  }
};
constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

// ---- Quantisation analysis -----------------------------------------------------

namespace {

// The statistics pass of the level analysis: min, max and the smallest
// difference of neighbours that differ by more than the relative resolution.
struct LevelStats {
  double lo, hi, dmin;
};
// Of the delta analysis: the value range and the extreme differences.
struct DeltaStats {
  double vmin, vmax, dlo, dhi;
};

// Whether the difference of neighbours u, v counts for the smallest one.
inline bool Counts(double d, double u, double v, double dmin) {
  // Without branches: equal neighbours come at random in measured data.
  return (d != 0.0) & (d > 1e-12 * std::max(std::fabs(u), std::fabs(v))) & (d < dmin);
}

LevelStats ScanLevels(const double* a, uint32_t start, uint32_t end) {
  struct Part {
    Extremes e;
    double dmin;
  };
  // Each slice takes the differences of its elements with their left
  // neighbours; the first element of the range has none.
  const Part part = SlicedScan<Part>(
      start, end,
      [a](uint32_t from, uint32_t to, bool first) {
        double lo = first ? a[from] : kInf, hi = first ? a[from] : -kInf, dmin = kHuge;
        for (uint32_t i = first ? from + 1 : from; i < to; ++i) {
          const double v = a[i];
          lo = std::min(lo, v);
          hi = std::max(hi, v);
          const double d = std::fabs(v - a[i - 1]);
          dmin = Counts(d, a[i - 1], v, dmin) ? d : dmin;
        }
        return Part{{lo, hi}, dmin};
      },
      [](Part& r, const Part& later) {
        r.e.Fold(later.e);
        r.dmin = later.dmin < r.dmin ? later.dmin : r.dmin;
      });
  return {part.e.lo, part.e.hi, part.dmin};
}

DeltaStats ScanDeltas(const double* a, uint32_t start, uint32_t end) {
  struct Part {
    Extremes v, d;
  };
  const double d0 = a[start + 1] - a[start];
  const Part part = SlicedScan<Part>(
      start, end,
      [a, d0](uint32_t from, uint32_t to, bool first) {
        Part r{{first ? a[from] : kInf, first ? a[from] : -kInf}, {first ? d0 : kInf, first ? d0 : -kInf}};
        for (uint32_t i = first ? from + 1 : from; i < to; ++i) {
          r.v.lo = std::min(r.v.lo, a[i]);
          r.v.hi = std::max(r.v.hi, a[i]);
          const double d = a[i] - a[i - 1];
          r.d.lo = std::min(r.d.lo, d);
          r.d.hi = std::max(r.d.hi, d);
        }
        return r;
      },
      [](Part& r, const Part& later) {
        r.v.Fold(later.v);
        r.d.Fold(later.d);
      });
  return {part.v.lo, part.v.hi, part.d.lo, part.d.hi};
}

// The level analysis after its statistics pass.
bool LevelsFromStats(const double* a, uint32_t start, uint32_t end, const LevelStats& stats, double& step,
                     double& min, uint32_t& count) {
  const double lo = stats.lo, hi = stats.hi, dmin = stats.dmin;
  if (lo == hi) {
    step = 1.0;
    min = lo;
    count = 1;
    return true;
  }
  const double range = hi - lo;
  if (!(range / dmin <= kMaxSteps)) return false;
  for (int j = 1; j <= 101; ++j) {
    const double ratio = range / (dmin / j);
    if (!(ratio <= kMaxSteps)) return false;
    const int k = RoundToInt(ratio);
    // Values that differ only below the relative resolution leave no grid.
    if (k <= 0) return false;
    const double s = range / k;
    if (!AllOnGrid(a, start, end, lo, s)) continue;
    min = lo;
    const int steps = RoundToInt(range / s);  // at most K, so count fits 32 bits unsigned
    count = static_cast<uint32_t>(steps) + 1u;
    step = range / steps;
    return true;
  }
  return false;
}

// The delta analysis after its statistics pass.
bool DeltasFromStats(const double* a, uint32_t start, uint32_t end, const DeltaStats& stats, double& step,
                     double& min, uint32_t& count) {
  const double vmin = stats.vmin, vmax = stats.vmax;
  const double dmax = std::max(stats.dhi, 0.0);
  const double dmin = std::min(stats.dlo, 0.0);
  // The difference list: d(k) = a[k + 1] - a[k], and 0 for the last element.
  const double threshold = 1e-12 * (dmax - dmin);
  const double h = SlicedScan<double>(
      start + 1, end,
      [a, end, threshold](uint32_t from, uint32_t to, bool) {
        auto diff = [&](uint32_t k) { return k + 1 < end ? a[k + 1] - a[k] : 0.0; };
        double hs = kHuge;
        for (uint32_t k = from; k < to; ++k) {
          const double c = std::fabs(diff(k) - diff(k - 1));
          const bool smaller = (c != 0.0) & (c > threshold) & (c < hs);
          hs = smaller ? c : hs;
        }
        return hs;
      },
      [](double& r, double later) { r = later < r ? later : r; });
  if (dmax == dmin) {
    step = 1.0;
    min = dmin;
    count = 1;
    return true;
  }
  const double dr = dmax - dmin;
  const double vr = vmax - vmin;
  if (!(dr / h <= kMaxSteps)) return false;
  for (int j = 1; j <= 101; ++j) {
    if (!(dr / (h / j) <= kMaxSteps)) return false;
    const int k = RoundToInt(vr / (h / j));
    if (k <= 0) return false;
    const double s = vr / k;
    const double tolerance = 1e-8 * s;
    // Every difference, and the 0 that stands for the last element.
    if (!OnGrid(0.0, dmin, s, tolerance) || !AllOnGridSliced<true>(a, start, end - 1, dmin, s, tolerance))
      continue;
    if (vr / s > 2e9) return false;
    // Differences spread over more levels than an int counts fit no coding.
    const int levels = RoundToInt(dr / s);
    if (levels == INT_MAX) return false;
    min = dmin;
    count = static_cast<uint32_t>(levels) + 1u;
    step = s;
    return true;
  }
  return false;
}

}  // namespace

bool CKVRChannel::AnalyseLevels(const double* a, double& step, double& min, uint32_t& count, uint32_t start,
                                uint32_t end) const {
  step = min = 0.0;
  count = 0;
  end = std::min(end, Length);
  if (Length < 2 || !a || start >= end) return false;
  return LevelsFromStats(a, start, end, ScanLevels(a, start, end), step, min, count);
}

bool CKVRChannel::AnalyseDeltas(const double* a, double& step, double& min, uint32_t& count, uint32_t start,
                                uint32_t end) const {
  step = min = 0.0;
  count = 0;
  end = std::min(end, Length);
  if (Length < 2 || !a || end <= start || end - start <= 1) return false;
  return DeltasFromStats(a, start, end, ScanDeltas(a, start, end), step, min, count);
}

void CKVRChannel::AnalyseValueRun(uint32_t start, uint32_t end, const uint32_t* blockStarts, uint32_t blocks,
                                  Quantisation* blockResults, Quantisation& plain,
                                  Quantisation& delta) const {
  for (uint32_t j = 0; j < blocks; ++j) blockResults[j] = Quantisation();
  plain = delta = Quantisation();
  end = std::min(end, Length);
  const double* a = values_;
  if (Length < 2 || !a || start >= end) return;
  for (uint32_t j = 0; j < blocks; ++j)
    if (blockStarts[j] < start || blockStarts[j + 1] > end || blockStarts[j] >= blockStarts[j + 1]) return;

  // One pass over the run in slices that never cross a block's start. Each
  // slice keeps its extremes from the infinities, the smallest difference
  // inside it and, apart, that of its first element with the one before, and
  // the extreme differences with that neighbour included. An analysis whose
  // range starts at an element takes its extremes from there (a NaN at the
  // start stays); folding the slices in order gives each analysis what its
  // own loop gives.
  struct Part {
    uint32_t from, to;
    Extremes v, d;
    double dmin, edge;
  };
  std::vector<uint32_t> bounds;
  if (blocks > 0)
    bounds.assign(blockStarts, blockStarts + blocks + 1);
  else
    bounds = {start, end};
  if (bounds.front() != start || bounds.back() != end) return;
  std::vector<Part> parts;
  for (size_t j = 0; j + 1 < bounds.size(); ++j)
    for (uint32_t from = bounds[j]; from < bounds[j + 1]; from += std::min(kSlice, bounds[j + 1] - from))
      parts.push_back({from, from + std::min(kSlice, bounds[j + 1] - from), {}, {}, kHuge, kHuge});
  auto scan = [&](size_t k) {
    Part& p = parts[k];
    Extremes v{kInf, -kInf}, d{kInf, -kInf};
    double dmin = kHuge, edge = kHuge;
    for (uint32_t i = p.from; i < p.to; ++i) {
      const double x = a[i];
      v.lo = std::min(v.lo, x);
      v.hi = std::max(v.hi, x);
    }
    const uint32_t first = p.from > start ? p.from : p.from + 1;
    for (uint32_t i = first; i < p.to; ++i) {
      const double diff = a[i] - a[i - 1];
      d.lo = std::min(d.lo, diff);
      d.hi = std::max(d.hi, diff);
    }
    for (uint32_t i = p.from + 1; i < p.to; ++i) {
      const double g = std::fabs(a[i] - a[i - 1]);
      dmin = Counts(g, a[i - 1], a[i], dmin) ? g : dmin;
    }
    if (p.from > start) {
      const double g = std::fabs(a[p.from] - a[p.from - 1]);
      edge = Counts(g, a[p.from - 1], a[p.from], kHuge) ? g : kHuge;
    }
    p.v = v;
    p.d = d;
    p.dmin = dmin;
    p.edge = edge;
  };
  if (end - start < kParallelFrom) {
    for (size_t k = 0; k < parts.size(); ++k) scan(k);
  } else {
    ThreadPool::Shared().Run(parts.size(), scan);
  }
  auto minOf = [](double r, double later) { return later < r ? later : r; };
  // A range's statistics from its slices [k0, k1).
  auto levels = [&](size_t k0, size_t k1) {
    Extremes e = parts[k0].v;
    double dmin = parts[k0].dmin;
    for (size_t k = k0 + 1; k < k1; ++k) {
      e.Fold(parts[k].v);
      dmin = minOf(dmin, minOf(parts[k].edge, parts[k].dmin));
    }
    const double head = a[parts[k0].from];
    if (std::isnan(head)) e.lo = e.hi = head;
    return LevelStats{e.lo, e.hi, dmin};
  };
  std::vector<LevelStats> blockStats(blocks);
  for (size_t k0 = 0, j = 0; j < blocks; ++j) {
    size_t k1 = k0;
    while (k1 < parts.size() && parts[k1].from < blockStarts[j + 1]) ++k1;
    // Rising block starts give every block a slice; a range without one
    // would read the slice behind it and fold from an index that wraps.
    if (k1 == k0) return;
    blockStats[j] = levels(k0, k1);
    k0 = k1;
  }
  // The whole run: the first slice's edge is no pair of the run.
  parts[0].edge = kHuge;
  const LevelStats whole = levels(0, parts.size());
  DeltaStats deltaStats{whole.lo, whole.hi, 0.0, 0.0};
  const bool deltaRange = end - start > 1;
  if (deltaRange) {
    Extremes d = parts[0].d;
    for (size_t k = 1; k < parts.size(); ++k) d.Fold(parts[k].d);
    const double d0 = a[start + 1] - a[start];
    if (std::isnan(d0)) d.lo = d.hi = d0;
    deltaStats.dlo = d.lo;
    deltaStats.dhi = d.hi;
  }

  auto analyse = [&](size_t k) {
    if (k == 0) {
      Quantisation& q = plain;
      q.ok = LevelsFromStats(a, start, end, whole, q.step, q.min, q.count);
    } else if (k == 1) {
      Quantisation& q = delta;
      if (deltaRange) q.ok = DeltasFromStats(a, start, end, deltaStats, q.step, q.min, q.count);
    } else {
      const uint32_t j = static_cast<uint32_t>(k - 2);
      Quantisation& q = blockResults[j];
      q.ok = LevelsFromStats(a, blockStarts[j], blockStarts[j + 1], blockStats[j], q.step, q.min, q.count);
    }
  };
  // Short runs stay on the calling thread: a job costs more than they do.
  if (end - start < kParallelFrom)
    for (size_t k = 0; k < static_cast<size_t>(blocks) + 2; ++k) analyse(k);
  else
    ThreadPool::Shared().Run(static_cast<size_t>(blocks) + 2, analyse);
  // A failed analysis leaves its outputs 0, as the separate calls do.
  for (Quantisation* q : {&plain, &delta})
    if (!q->ok) *q = Quantisation();
  for (uint32_t j = 0; j < blocks; ++j)
    if (!blockResults[j].ok) blockResults[j] = Quantisation();
}

bool CKVRChannel::AnalyseValueQuantisation(double& step, double& min, uint32_t& count, uint32_t start,
                                           uint32_t end) const {
  return AnalyseLevels(values_, step, min, count, start, end);
}

bool CKVRChannel::AnalyseXQuantisation(double& step, double& min, uint32_t& count, uint32_t start,
                                       uint32_t end) const {
  return AnalyseLevels(x_, step, min, count, start, end);
}

bool CKVRChannel::AnalyseValueDeltaQuantisation(double& step, double& min, uint32_t& count, uint32_t start,
                                                uint32_t end) const {
  return AnalyseDeltas(values_, step, min, count, start, end);
}

bool CKVRChannel::AnalyseXDeltaQuantisation(double& step, double& min, uint32_t& count, uint32_t start,
                                            uint32_t end) const {
  return AnalyseDeltas(x_, step, min, count, start, end);
}

// ---- Steps ---------------------------------------------------------------------

bool CKVRChannel::GetMeanStep(double& step) const {
  if (XMode != KVR_XMODE_EXPLICIT) {
    if (HasGaps) return false;
    step = Interval;
    return true;
  }
  if (Length < 2 || !x_) {
    step = 0.0;
    return true;
  }
  const double s1 = x_[1] - x_[0];
  const double lo = 0.999 * s1, hi = 1.001 * s1;
  for (uint32_t i = 2; i < Length; ++i) {
    const double s = x_[i] - x_[i - 1];
    if (s < lo || s > hi) return false;
  }
  step = (x_[Length - 1] - x_[0]) / (Length - 1);
  return true;
}

uint32_t CKVRChannel::CountSteps(double step, uint32_t limit, double relativeTolerance) const {
  if (XMode != KVR_XMODE_EXPLICIT || Length == 0) return Length;
  if (Length < 2 || !x_) return 0;
  if (limit == 0) limit = Length;
  const uint32_t end = std::min(Length, limit);
  const double tolerance = step * relativeTolerance;
  uint32_t n = 0;
  for (uint32_t i = 1; i < end; ++i)
    if (std::fabs(x_[i] - x_[i - 1] - step) < tolerance) ++n;
  return n;
}

// ---- Equidistant form ------------------------------------------------------------

uint64_t CKVRChannel::MaxResampledLength() const { return std::max<uint64_t>(16ull * Length, 1ull << 24); }

int CKVRChannel::ConvertToEquidistant(bool force, bool noInterpolation) {
  if (XMode != KVR_XMODE_EXPLICIT || !XAscending) return 0;
  double step = 0.0;
  if (!GetMeanStep(step)) {
    if (!force) return 0;
    step = GetSampleStep();
    const int rc = Resample(step, noInterpolation);
    if (rc != 0) return rc;
  }
  if (Length > 0 && x_) XOffset = x_[0];
  if (Length >= 2) Interval = step;
  XMode = KVR_XMODE_EQUIDISTANT;
  sample_storage::DeleteArray(x_, Capacity);
  x_ = nullptr;
  UpdateHasGaps();
  return 0;
}

void CKVRChannel::DetectEquidistant() {
  if (XMode != KVR_XMODE_EXPLICIT) return;
  if (!XAscending && Length >= 2) return;
  if (Length <= 1) {
    XOffset = Length == 1 && x_ ? x_[0] : 0.0;
    Interval = 1.0;
    XAscending = true;
    XMode = KVR_XMODE_EQUIDISTANT;
    sample_storage::DeleteArray(x_, Capacity);
    x_ = nullptr;
    UpdateHasGaps();
    return;
  }
  double smin = 0.0, smax = 0.0;
  GetStepRange(smin, smax);
  // A repeated x cannot take a slot of its own: folding it would lose a sample.
  for (uint32_t i = 1; i < Length; ++i)
    if (x_[i] == x_[i - 1]) return;
  if (!(smin > 0.0)) return;
  if (smax / smin < 1.001) {
    ConvertToEquidistant(false, false);
    return;
  }
  if (smax / smin < 1.9) return;
  const double range = GetMaxX() - GetMinX();
  const double k = RoundToDecimal(range / smin, 0);
  if (!std::isfinite(k) || k < 1.0 || k > 2.0 * Length) return;
  const double u = range / k;
  const uint32_t slots = static_cast<uint32_t>(DoubleToInt64(k)) + 1;
  const uint32_t half = static_cast<uint32_t>(DoubleToInt64(k)) / 2;
  if (k > 100) {
    if (CountSteps(u, 100, 0.001) < 50) return;
  } else if (CountSteps(u, 0, 0.001) < half) {
    return;
  }
  for (uint32_t i = 1; i + 1 < Length; ++i) {
    const double s = x_[i + 1] - x_[i];
    if (s >= 0.999 * u && s <= 1.001 * u) continue;
    const double m = RoundToDecimal(s / u, 0);
    if (!(s >= (m - 1) * u + 0.999 * u && s <= (m - 1) * u + 1.001 * u)) return;
  }
  // The grid, gaps everywhere until a sample takes its slot.
  double* v = sample_storage::NewZeroedArray<double>(slots);
  uint8_t* f = nullptr;
  try {
    f = sample_storage::NewArray<uint8_t>(slots);
  } catch (...) {
    sample_storage::DeleteArray(v, slots);
    throw;
  }
  std::memset(f, 1, slots);
  const double offset = x_[0];
  for (uint32_t i = 0; i < Length; ++i) {
    const int slot = RoundToInt((x_[i] - offset) / u);
    // A sample that would leave the grid or share a slot (the first step is
    // not tested above) keeps the channel explicit rather than being lost.
    if (slot < 0 || static_cast<uint32_t>(slot) >= slots || f[slot] == 0) {
      sample_storage::DeleteArray(v, slots);
      sample_storage::DeleteArray(f, slots);
      return;
    }
    v[slot] = values_[i];
    f[slot] = FlagAt(i);
  }
  AdoptArrays(v, f, nullptr, slots);
  XOffset = offset;
  Interval = u;
  XMode = KVR_XMODE_EQUIDISTANT;
  XAscending = true;
  UpdateHasGaps();
}

int CKVRChannel::Resample(double step, bool noInterpolation) {
  if (Length == 0) return 0;
  const double first = GetFirstX();
  const double last = GetLastX();
  const double q = (last - first) / step;
  const uint64_t limit = MaxResampledLength();
  if (!(q < static_cast<double>(limit))) return KVR_ERR_EQUIDISTANT_SIZE;
  const int n = RoundToInt(q);
  if (n < 0) return 0;  // a step against the direction of x leaves the channel alone
  if (static_cast<uint64_t>(n) + 1 > limit) return KVR_ERR_EQUIDISTANT_SIZE;
  CKVRChannel work;
  work.AssignHeader(*this);
  work.Reserve(static_cast<uint32_t>(n) + 1);
  const bool explicitX = XMode == KVR_XMODE_EXPLICIT;
  ValueSweep sweep(*this);
  for (int i = 0; i <= n; ++i) {
    const double x = first + step * i;
    const double v = sweep.ValueAt(x, noInterpolation);
    if (explicitX) {
      work.AppendXY(x, v);
    } else {
      work.AppendValue(v, 0, 1);
    }
  }
  Assign(work);
  if (!explicitX) {
    Interval = step;
    XOffset = first;  // the first valid x, so that leading gaps keep their times
  }
  return 0;
}
