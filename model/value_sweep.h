// ValueSweep: the values of a channel at a series of x that does not go back,
// each exactly as CKVRChannel::GetValueAtX (x, noInterpolation, false) gives
// it, with the searches carried from one x to the next. Resampling a channel
// then walks its samples about once instead of once per new sample: over the
// gaps of an equidistant channel, or over every sample of one whose x is not
// sorted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CKVRChannel;

class ValueSweep {
 public:
  // The channel must stay unchanged while the sweep lives.
  explicit ValueSweep(const CKVRChannel& channel);

  // An x below the one before is answered by the channel's own search.
  double ValueAt(double x, bool noInterpolation);

 private:
  // Equidistant: the searches of GetValueAtX with their walks over gaps
  // remembered.
  uint32_t BackOverGaps(uint32_t i);
  uint32_t ForwardOverGaps(uint32_t i);
  // Unsorted x: the samples sorted by x, the segments between neighbours
  // that hold x strictly inside, and the smallest index of a sample that
  // ends such a segment over each range of the sorted samples.
  void PrepareUnsorted();
  double UnsortedValueAt(double x);
  void Touch(uint32_t sample, bool add);
  void SetLeaf(uint32_t leaf, uint32_t value);
  uint32_t MinIndex(uint32_t from, uint32_t to) const;
  uint32_t LastActiveBefore(uint32_t end) const;
  uint32_t FirstActiveFrom(uint32_t begin) const;

  const CKVRChannel& ch_;
  enum Kind { kEmpty, kEquidistant, kSorted, kUnsorted } kind_ = kEmpty;

  double first_ = 0.0, last_ = 0.0;  // GetFirstX and GetLastX of an equidistant channel
  // Every index of [backFrom_, backTo_] walks back to backFrom_; every index
  // of [forwardFrom_, forwardTo_] forward to forwardTo_.
  uint32_t backFrom_ = 1, backTo_ = 0, forwardFrom_ = 1, forwardTo_ = 0;

  bool prepared_ = false, started_ = false;
  double previous_ = 0.0;
  std::vector<uint32_t> order_;     // sample indices sorted by x, then index (no NaN)
  std::vector<double> sortedX_;     // their x
  std::vector<uint32_t> leafOf_;    // each sample's position in order_
  std::vector<uint8_t> ends_;       // the open segments each sample ends (0 to 2)
  std::vector<uint32_t> byLow_;     // segments by their lower end
  std::vector<uint32_t> byHigh_;    // segments by their upper end
  std::vector<double> low_, high_;  // the ends of segment k (samples k and k + 1)
  size_t opened_ = 0, closed_ = 0;
  uint32_t leaves_ = 0;         // a power of two at least the sorted samples
  std::vector<uint32_t> tree_;  // smallest index per node; leaves from leaves_ on
};
