// Any sequence of channel operations on any values (NaN, infinities, huge
// and tiny steps, gaps, matrices with any column count) keeps the channel
// consistent and stays within its arrays.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "model/channel.h"

namespace {

// Hands out the input front to back as operation codes and arguments. Reading past the end gives
// zeros instead of failing, so an operation whose arguments are cut off still runs to its end; the
// main loop asks More() only between operations.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return pos_ < size_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint32_t U16() { return Byte() | (static_cast<uint32_t>(Byte()) << 8); }
  // A double from a small table or from 8 raw bytes.
  double Real() {
    static const double table[] = {0, 1, -1, 0.5, 2, 1e-9, 1e9, 1e300, -1e300, NAN, INFINITY, 3, 0.001};
    const uint8_t k = Byte();
    // Codes below 200 take entry k % 13 and scale it by 1 to 16: k = 30 picks entry 4, the value
    // 2, and multiplies it by 30 / 13 + 1 = 3, giving 6.
    if (k < 200) return table[k % (sizeof table / sizeof table[0])] * (k / 13 + 1);
    // Codes from 200 up use eight raw bytes, first byte highest, which adds patterns the table
    // lacks, such as negative zero.
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u = (u << 8) | Byte();
    double d;
    std::memcpy(&d, &u, 8);
    return d;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

void Check(const CKVRChannel& c) {
  if (c.Length > c.Capacity) std::abort();
  if (c.Capacity > 0 && !c.ValueData()) std::abort();
  if (c.XMode == KVR_XMODE_EXPLICIT && c.Length > 0 && !c.XData()) std::abort();
  // The volatile sum forces every read to happen, so a sanitizer sees any access outside the
  // arrays.
  volatile double sink = 0;
  for (uint32_t i = 0; i < c.Length; ++i) sink = sink + c.GetValue(i) + c.GetX(i) + c.GetFlag(i);
}

// Operations that can double a channel (merging, filling a grid with gaps)
// run only up to this length, so that a short input cannot grow the channel
// past what a run can walk.
constexpr uint32_t kMaxGrowingLength = 1u << 16;

// A resampling of at most this many samples is allowed per run.
bool SmallResample(const CKVRChannel& c, double step) {
  // A comparison with NaN is false, so a NaN step or 0 / 0 is refused, and so is an infinite
  // quotient. A span of 10 at step 0.001 gives about 10000 and passes; at step 1e-9 it gives about
  // 1e10 and does not.
  const double q = (c.GetLastX() - c.GetFirstX()) / step;
  return q >= 0 && q <= 20000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  CKVRChannel c;
  // One channel passes through all steps, so each operation starts from the state the earlier ones
  // left.
  for (int steps = 0; in.More() && steps < 64; ++steps) {
    const uint8_t op = in.Byte() % 20;
    switch (op) {
      case 0: {
        const double v = in.Real();
        c.AppendValue(v, in.Byte() % 3, in.Byte() & 1);
        break;
      }
      case 1: {
        // x gets its own statement because C++ leaves the evaluation order of arguments open; this
        // way its bytes come before those of the second value.
        const double x = in.Real();
        c.AppendXY(x, in.Real());
        break;
      }
      case 2: {
        const double v = in.Real();
        const uint8_t flag = in.Byte() & 1;
        c.AppendRepeated(v, flag, in.U16() % 2000);
        break;
      }
      case 3:
        if (c.Length <= kMaxGrowingLength) c.DetectEquidistant();
        break;
      case 4: {
        const bool force = in.Byte() & 1;
        // Only a forced conversion has to pass the size test. When it fails, the second flag byte
        // stays unread and is left for the next operation.
        if (!force || SmallResample(c, c.GetSampleStep())) c.ConvertToEquidistant(force, in.Byte() & 1);
        break;
      }
      case 5: {
        const uint32_t a = in.U16(), b = in.U16();
        c.Crop(a, b, in.Byte() & 1);
        break;
      }
      case 6: c.AverageBlocks(in.Byte() % 8); break;
      case 7: {
        const CKVRChannel copy(c);
        const uint8_t k = in.Byte() % 3;
        if (k == 0) c.AssignDifferences(copy);
        if (k == 1) c.AssignCumulativeSum(copy);
        if (k == 2) c.AssignChangeIndex(copy);
        break;
      }
      case 8: {
        CKVRChannel other(c);
        other.OffsetValues(in.Real());
        // c is passed as one of its own sources, once in each position, so AssignXY has to cope
        // with replacing what it reads.
        if (in.Byte() & 1) {
          c.AssignXY(other, c);
        } else {
          c.AssignXY(c, other);
        }
        break;
      }
      case 9: {
        const double scale = in.Real(), tolerance = in.Real();
        if (c.Length > kMaxGrowingLength) break;
        CKVRChannel other(c);
        other.ScaleValues(scale);
        c.MergeValues(other, tolerance);
        break;
      }
      case 10: {
        // The matrix form is set on a copy, so c keeps its x mode for later steps.
        CKVRChannel m(c);
        m.XMode = KVR_XMODE_MATRIX;
        // 0 to 255 columns, unrelated to the sample count, so zero columns and an incomplete last
        // row both occur.
        m.MatrixColumns = in.Byte();
        m.MatrixRgb = in.Byte() & 1;
        m.MatrixYStep = in.Real();
        const double x = in.Real(), y = in.Real();
        uint32_t first, last;
        volatile double sink =
            m.GetMatrixValueAt(x, y) + m.GetMatrixYEnd() + m.GetMatrixBlockMax(-1, -1, -1, -1) +
            m.GetMatrixBlockMin(in.Byte(), in.Byte(), in.Byte(), in.Byte()) +
            m.GetMatrixMaxAlongX(0, 300, y) + m.GetMatrixMaxAlongY(x, 0, 300) +
            m.GetMatrixColumnRange(x, y, first, last) + m.GetMatrixRowRange(x, y, first, last);
        double lo, hi;
        m.GetValueRange(lo, hi, false);
        m.GetLastX();
        (void)sink;
        break;
      }
      case 11: {
        // The two positions are unordered and can be NaN or infinite, and the index bounds below,
        // up to 65535, may lie past the end.
        const double x = in.Real(), x2 = in.Real();
        uint32_t index, first, last;
        double lo, hi, mean, dev, xa = 0, xb = 0;
        volatile double sink = c.GetValueAtX(x, in.Byte() & 1, in.Byte() & 1) + c.FindIndexAtOrBefore(x) +
                               c.FindIndexAtOrAfter(x) + c.FindNearestIndex(x) +
                               c.FindSampleAtX(x, x2, index) + c.GetIndexRangeBetween(x, x2, first, last) +
                               c.HasSamplesBetween(x, x2) + c.GetInterpolatedRange(x, x2, lo, hi) +
                               c.GetRangeBetween(x, x2, lo, hi) + c.GetRangeFromZeroBetween(x, x2, lo, hi) +
                               c.GetXAtValue(x) + c.GetXAtValueInRange(0, x, in.U16(), in.U16()) +
                               c.GetMinValue(in.U16(), in.U16()) + c.GetMaxValue(0, KVR_ALL) +
                               c.GetSmallestStep() + c.GetMeanValue() + c.FindNextGap(in.U16()) +
                               c.FindNextValid(in.U16()) + c.IsDigital() + c.GetXOfMaximum();
        c.GetStatistics(lo, hi, mean, dev, xa, xb, in.U16(), in.U16());
        c.GetValueRange(lo, hi, in.Byte() & 1, in.U16(), in.U16());
        double step;
        c.GetDominantStep(step, in.Real());
        (void)sink;
        break;
      }
      case 12: {
        c.SetTextValue(in.Byte(), "t");
        c.LinkTemplate = (in.Byte() & 1) ? "a{}b" : "";
        c.RebuildTextValues();
        break;
      }
      case 13: c.ReverseSamples(); break;
      case 14: {
        const double dx = in.Real();
        c.ShiftOrigin(dx, in.Byte() & 1);
        break;
      }
      case 15: {
        const double step = in.Real();
        if (SmallResample(c, step)) c.Resample(step, in.Byte() & 1);
        break;
      }
      // The new capacity may be below the present length; the check after the switch still demands
      // Length within Capacity.
      case 16: c.SetCapacity(in.U16()); break;
      case 17: {
        CKVRChannel a, b;
        c.SplitXY(a, b);
        // The check after the switch sees only c, so the two results are checked here.
        Check(a);
        Check(b);
        break;
      }
      case 18: {
        double step, min;
        uint32_t count;
        const uint32_t s = in.U16(), e = in.U16();
        c.AnalyseValueQuantisation(step, min, count, s, e);
        c.AnalyseValueDeltaQuantisation(step, min, count, s, e);
        c.AnalyseXQuantisation(step, min, count, s, e);
        c.AnalyseXDeltaQuantisation(step, min, count, s, e);
        c.GetMeanStep(step);
        c.CountSteps(in.Real(), in.U16(), 0.001);
        break;
      }
      default: {
        const double interval = in.Real();
        c.MakeIndexRamp(in.U16() % 3000, interval);
        break;
      }
    }
    // Checked after each step, so a broken channel is caught at the operation that broke it.
    Check(c);
  }
  return 0;
}
