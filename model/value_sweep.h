// Bulk lookups of a channel's values, each exactly what one call of the
// channel's own search gives, for callers that look up many x in turn:
// resampling a channel, writing it row by row. The channel's searches stay
// as they are for single lookups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CKVRChannel;

// The samples of a channel whose x is not sorted, sorted by x, with what
// the searches of such a channel need to answer any x in about log n steps
// instead of a scan of every sample. Read-only once made, so that rows
// formatted side by side can share it.
class UnsortedSamples {
 public:
  // The channel (explicit x, not ascending) must stay unchanged while this
  // lives.
  explicit UnsortedSamples(const CKVRChannel& channel);

  // CKVRChannel::GetValueAtX (x, noInterpolation, false), which ignores
  // noInterpolation for such channels.
  double ValueAt(double x) const;
  // CKVRChannel::FindSampleAtX (x, tolerance, index) without the index.
  bool HasSampleNear(double x, double tolerance) const;
  // CKVRChannel::FindSampleAtX (x, tolerance, index): the first sample
  // nearer to x than the tolerance.
  bool FindSampleNear(double x, double tolerance, uint32_t& index) const;

 private:
  // The sorted samples of [from, to) that end a segment from the other side
  // of x (their highest neighbour above x, their lowest below).
  uint32_t FirstReachingAbove(uint32_t from, uint32_t to, double x) const;
  uint32_t LastReachingAbove(uint32_t from, uint32_t to, double x) const;
  uint32_t FirstReachingBelow(uint32_t from, uint32_t to, double x) const;
  // The smallest index among the samples of [from, to) that end a segment
  // across x from below (above true) or from above: the first one of each
  // run of equal x, as equal x keep the order of their indices.
  uint32_t FirstIndexReaching(uint32_t from, uint32_t to, double x, bool above) const;
  // The run [from, to) of sorted samples nearer to x than the tolerance.
  void RunNear(double x, double tolerance, uint32_t& from, uint32_t& to) const;

  const CKVRChannel& ch_;
  uint32_t count_ = 0;           // samples with an x that is a number
  uint32_t leaves_ = 1;          // a power of two, at least count_
  std::vector<uint32_t> order_;  // sample indices by x, equal x by index
  std::vector<double> sortedX_;  // their x
  std::vector<double> above_;    // tree of the highest neighbour x (-inf for none)
  std::vector<double> below_;    // tree of the lowest neighbour x (+inf for none)
  std::vector<uint32_t> first_;  // tree of the smallest sample index
};

// The values of a channel at a series of x, each exactly as
// CKVRChannel::GetValueAtX (x, noInterpolation, false) gives it. The walks
// of an equidistant channel over its gaps are remembered, so that a series
// that moves one way passes each gap about once; a channel whose x is not
// sorted is answered from its sorted samples.
class ValueSweep {
 public:
  // The channel must stay unchanged while the sweep lives. Sorted samples
  // made once for the channel may be handed in (null: made on first use).
  explicit ValueSweep(const CKVRChannel& channel, const UnsortedSamples* unsorted = nullptr);

  double ValueAt(double x, bool noInterpolation);

 private:
  uint32_t BackOverGaps(uint32_t i);
  uint32_t ForwardOverGaps(uint32_t i);

  const CKVRChannel& ch_;
  enum Kind { kOther, kEquidistant, kUnsorted } kind_ = kOther;
  double first_ = 0.0, last_ = 0.0;  // GetFirstX and GetLastX of an equidistant channel
  // Every index of [backFrom_, backTo_] walks back to backFrom_; every index
  // of [forwardFrom_, forwardTo_] forward to forwardTo_.
  uint32_t backFrom_ = 1, backTo_ = 0, forwardFrom_ = 1, forwardTo_ = 0;
  const UnsortedSamples* unsorted_ = nullptr;
  std::unique_ptr<UnsortedSamples> own_;
};
