// The OXD channel writer: headers and text entries first, then per channel
// its x axis and its values. Values are stored as packed grid positions of
// the values or of their differences wherever the quantisation analysis
// finds a grid, long runs split into up to 16 blocks with grids of their own
// when that is estimated smaller, and as floats otherwise.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/numeric.h"
#include "foundation/status.h"
#include "foundation/thread_pool.h"
#include "foundation/vector_clones.h"
#include "formats/oxd/oxd_file.h"
#include "model/channel_list.h"

namespace {

enum Coding { kPlain, kDelta, kFloat };

// Bytes converted at a time before they go to the stream.
constexpr size_t kChunkBytes = 16384;

// The grid position of a value: (value - offset) / factor rounded, halves
// away from zero, kept within the 32 bits a raw item can have.
inline uint32_t RawItem(double q) {
  if (!(q > -0.5)) return 0;
  if (q < 2147483647.0) return static_cast<uint32_t>(RoundToInt(q));
  if (q >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(DoubleToInt64(std::round(q)));
}

// RawItem without branches, for the packing loops: the same results for
// every q, NaN and infinities included.
inline uint32_t RawItemFlat(double q) {
  // NaN and everything up to -0.5 give 0; negatives above it round to 0.
  double c = q > -0.5 ? q : 0.0;
  c = c > 0.0 ? c : 0.0;
  c = c < 4294967295.0 ? c : 4294967295.0;
  const int64_t t = static_cast<int64_t>(c);  // 0 <= c < 2^32: defined
  return static_cast<uint32_t>(t + (c >= static_cast<double>(t) + 0.5 ? 1 : 0));
}

// Raw items worked out at a time.
constexpr uint32_t kChunkItems = 2048;

// Samples of an x axis from which its two analyses run side by side.
constexpr uint32_t kParallelAxis = 1u << 16;

// Items packed by one task of a long block; a multiple of 8.
constexpr uint32_t kPackSlice = 1u << 15;

// Packs the raw items of n values (fromValues: of the n differences
// values[i + 1] - values[i]) into out, most significant bit first, the low
// bits of a last partial byte 0; returns the bytes filled. The raw items of a
// chunk are worked out first in a loop without branches, then packed; 8 and
// 16 bits are whole bytes and need no bit writer.
OMBRA_VECTOR_CLONES size_t PackItems(const double* values, bool fromValues, uint32_t n, uint8_t bits,
                                     double offset, double factor, uint8_t* out) {
  size_t pos = 0;
  const uint64_t mask = bits >= 32 ? 0xFFFFFFFFull : (uint64_t{1} << bits) - 1;
  uint64_t acc = 0;
  int used = 0;  // bits of acc not yet handed out, below 32 between items
  uint32_t raws[kChunkItems];
  for (uint32_t at = 0; at < n;) {
    const uint32_t m = std::min<uint32_t>(n - at, kChunkItems);
    if (fromValues) {
      for (uint32_t i = 0; i < m; ++i)
        raws[i] = RawItemFlat((values[at + i + 1] - values[at + i] - offset) / factor);
    } else {
      for (uint32_t i = 0; i < m; ++i) raws[i] = RawItemFlat((values[at + i] - offset) / factor);
    }
    at += m;
    if (bits == 8) {
      for (uint32_t i = 0; i < m; ++i) out[pos + i] = static_cast<uint8_t>(raws[i]);
      pos += m;
    } else if (bits == 16) {
      for (uint32_t i = 0; i < m; ++i) {
        out[pos + 2 * i] = static_cast<uint8_t>(raws[i] >> 8);
        out[pos + 2 * i + 1] = static_cast<uint8_t>(raws[i]);
      }
      pos += 2 * static_cast<size_t>(m);
    } else {
      // Other widths gather their bits in a 64-bit word and hand out 32 of
      // them at a time, most significant first.
      for (uint32_t i = 0; i < m; ++i) {
        acc = (acc << bits) | (raws[i] & mask);
        used += bits;
        if (used >= 32) {
          used -= 32;
          const auto word = static_cast<uint32_t>(acc >> used);
          out[pos] = static_cast<uint8_t>(word >> 24);
          out[pos + 1] = static_cast<uint8_t>(word >> 16);
          out[pos + 2] = static_cast<uint8_t>(word >> 8);
          out[pos + 3] = static_cast<uint8_t>(word);
          pos += 4;
        }
      }
    }
  }
  // The bits left over, whole bytes first, the last one filled with zeros.
  for (; used > 0; used -= std::min(used, 8)) {
    out[pos++] = static_cast<uint8_t>(used >= 8 ? acc >> (used - 8) : acc << (8 - used));
  }
  return pos;
}

uint64_t EstimatedBits(uint32_t levels) { return static_cast<uint64_t>(HighestPowerOfTwo(levels) + 1); }

}  // namespace

uint8_t CKVROxdFile::BitsForLevels(uint32_t levels, bool delta) {
  if (!delta && levels <= 1) return 0;
  uint8_t b = 1;
  while (b < 32 && (uint64_t{1} << b) < levels) ++b;
  return b;
}

void CKVROxdFile::PackBits(uint8_t* buffer, uint32_t byteCount, uint32_t count, uint8_t bits, double offset,
                           double factor, const double* values) {
  if (byteCount == 0) return;
  std::memset(buffer, 0, byteCount);
  if (bits == 0 || bits > 32) return;
  const uint64_t mask = bits == 32 ? 0xFFFFFFFFull : (1ull << bits) - 1;
  uint64_t acc = 0;
  int used = 0;
  uint32_t pos = 0;
  for (uint32_t i = 0; i < count; ++i) {
    acc = (acc << bits) | (RawItem((values[i] - offset) / factor) & mask);
    used += bits;
    while (used >= 8) {
      used -= 8;
      if (pos == byteCount) return;
      buffer[pos++] = static_cast<uint8_t>(acc >> used);
    }
  }
  if (used > 0 && pos < byteCount) buffer[pos] = static_cast<uint8_t>(acc << (8 - used));
}

int CKVROxdFile::WriteGapRun(uint16_t number, uint32_t count) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  WriteU8(oxd::kTagGapRun);
  WriteIndexField(number);
  WriteSizeField(4);
  WriteU32(count);
  datalessWritten_ += count;
  return 0;
}

int CKVROxdFile::WritePackedBlock(uint16_t number, const double* values, uint32_t count, bool isXAxis,
                                  double factor, double offset, uint32_t levels, bool delta, double first,
                                  bool fromValues) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  const uint8_t bits = BitsForLevels(levels, delta);
  if (!delta && levels == 1) factor = 0.0;
  const uint64_t bytes = (static_cast<uint64_t>(count) * bits + 7) / 8;
  const uint32_t head = delta ? 29 : 21;
  if (bytes > 0xFFFFFFFFull - head) return KVR_ERR_FORMAT_ID;
  uint8_t tag;
  if (delta)
    tag = isXAxis ? oxd::kTagXDelta : oxd::kTagDelta;
  else
    tag = isXAxis ? oxd::kTagXPacked : oxd::kTagPacked;
  WriteU8(tag);
  WriteIndexField(number);
  WriteSizeField(static_cast<uint32_t>(bytes) + head);
  WriteU32(count);
  WriteF64(factor);
  WriteF64(offset);
  if (delta) WriteF64(first);
  WriteU8(bits);
  if (bytes == 0) {
    if (bits == 0) datalessWritten_ += count;  // a constant run
    return 0;
  }

  if (count <= kPackSlice) {
    uint8_t out[kPackSlice * 4];
    WriteBytes(out, PackItems(values, fromValues, count, bits, offset, factor, out));
    return 0;
  }
  // Long blocks are packed in slices side by side; a slice holds a multiple
  // of 8 items and so ends on a whole byte. The slices of a window are
  // written in order before the next window is packed, so the buffer stays
  // small whatever the block's length.
  ThreadPool& pool = ThreadPool::Shared();
  const uint32_t slices = (count + kPackSlice - 1) / kPackSlice;
  const uint32_t perWindow = std::min(slices, 4 * pool.Concurrency());
  const size_t sliceBytes = static_cast<size_t>(kPackSlice) * bits / 8;
  std::vector<uint8_t> window(perWindow * sliceBytes);
  std::vector<size_t> filled(perWindow);
  for (uint32_t done = 0; done < slices; done += perWindow) {
    const uint32_t n = std::min(perWindow, slices - done);
    pool.Run(n, [&](size_t k) {
      const uint32_t at = (done + static_cast<uint32_t>(k)) * kPackSlice;
      filled[k] = PackItems(values + at, fromValues, std::min(kPackSlice, count - at), bits, offset, factor,
                            window.data() + k * sliceBytes);
    });
    for (uint32_t k = 0; k < n; ++k) WriteBytes(window.data() + k * sliceBytes, filled[k]);
  }
  return 0;
}

int CKVROxdFile::WriteFloatBlock(uint16_t number, KVRSampleType type, const double* values, uint32_t count,
                                 bool isXAxis) {
  const bool asFloat = type == KVR_SAMPLE_FLOAT && !isXAxis;
  if (type != KVR_SAMPLE_FLOAT && type != KVR_SAMPLE_DOUBLE) return 0;
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  const uint64_t bytes = static_cast<uint64_t>(count) * (asFloat ? 4 : 8);
  if (bytes > 0xFFFFFFFFull) return KVR_ERR_FORMAT_ID;
  WriteU8(asFloat ? oxd::kTagFloat : (isXAxis ? oxd::kTagXDouble : oxd::kTagDouble));
  WriteIndexField(number);
  WriteSizeField(static_cast<uint32_t>(bytes));
  if (!asFloat && std::endian::native == std::endian::little) {
    if (count) WriteBytes(values, static_cast<size_t>(bytes));
    return 0;
  }
  uint8_t out[kChunkBytes];
  size_t pos = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (asFloat) {
      const uint32_t u = std::bit_cast<uint32_t>(static_cast<float>(values[i]));
      for (int k = 0; k < 4; ++k) out[pos++] = static_cast<uint8_t>(u >> (8 * k));
    } else {
      const uint64_t u = std::bit_cast<uint64_t>(values[i]);
      for (int k = 0; k < 8; ++k) out[pos++] = static_cast<uint8_t>(u >> (8 * k));
    }
    if (pos + 8 > sizeof out) {
      WriteBytes(out, pos);
      pos = 0;
    }
  }
  if (pos) WriteBytes(out, pos);
  return 0;
}

int CKVROxdFile::WriteDataBlock(uint16_t number, KVRSampleType type, const double* values, uint32_t count,
                                bool isXAxis, double factor, double offset, uint32_t levels, bool packed,
                                bool delta, double first) {
  if (packed && levels > 0)
    return WritePackedBlock(number, values, count, isXAxis, factor, offset, levels, delta, first, false);
  return WriteFloatBlock(number, type, values, count, isXAxis);
}

int CKVROxdFile::WriteCodedRun(CKVRChannel& channel, uint16_t number, const double* values, uint32_t count,
                               bool isXAxis, int kind, double factor, double offset, uint32_t levels) {
  if (kind == kFloat && channel.StorageType != KVR_SAMPLE_FLOAT && channel.StorageType != KVR_SAMPLE_DOUBLE)
    channel.StorageType = KVR_SAMPLE_DOUBLE;
  // Blocks are cut to kMaxBlockSamples so that every size field fits; the
  // reader joins the blocks of a channel in file order.
  for (uint32_t at = 0; at < count;) {
    const uint32_t n = std::min(count - at, kMaxBlockSamples);
    int r;
    if (kind == kPlain)
      r = WritePackedBlock(number, values + at, n, isXAxis, factor, offset, levels, false, 0.0, false);
    else if (kind == kDelta)
      r = WritePackedBlock(number, values + at, n - 1, isXAxis, factor, offset, levels, true, values[at],
                           true);
    else
      r = WriteFloatBlock(number, channel.StorageType, values + at, n, isXAxis);
    if (r) return r;
    at += n;
  }
  return 0;
}

struct CKVROxdFile::AxisAnalysis {
  bool plainOk = false, deltaOk = false;
  double ps = 0, pmin = 0, ds = 0, dmin = 0;
  uint32_t pl = 0, dl = 0;
};

// Both analyses of an x axis over all samples, side by side.
void CKVROxdFile::AnalyseXAxis(const CKVRChannel& channel, AxisAnalysis& a) {
  const uint32_t n = channel.Length;
  auto analyse = [&](size_t k) {
    if (k == 0)
      a.plainOk = channel.AnalyseXQuantisation(a.ps, a.pmin, a.pl, 0, n);
    else
      a.deltaOk = channel.AnalyseXDeltaQuantisation(a.ds, a.dmin, a.dl, 0, n);
  };
  // Short axes stay on the calling thread: a job costs more than they do.
  if (n < kParallelAxis) {
    analyse(0);
    analyse(1);
  } else {
    ThreadPool::Shared().Run(2, analyse);
  }
}

int CKVROxdFile::WriteXAxis(CKVRChannel& channel, uint16_t number) {
  if (channel.Length == 0 || !channel.XData()) return 0;
  AxisAnalysis a;
  AnalyseXAxis(channel, a);
  return WriteAnalysedXAxis(channel, number, a);
}

int CKVROxdFile::WriteAnalysedXAxis(CKVRChannel& channel, uint16_t number, const AxisAnalysis& a) {
  const uint32_t n = channel.Length;
  const double* x = channel.XData();
  if (n == 0 || !x) return 0;
  if (a.deltaOk && (!a.plainOk || EstimatedBits(a.dl) < EstimatedBits(a.pl)))
    return WriteCodedRun(channel, number, x, n, true, kDelta, a.ds, a.dmin, a.dl);
  if (a.plainOk) return WriteCodedRun(channel, number, x, n, true, kPlain, a.ps, a.pmin, a.pl);
  return WriteCodedRun(channel, number, x, n, true, kFloat, 1.0, 0.0, 0);
}

struct CKVROxdFile::RunAnalysis {
  uint32_t start = 0, end = 0;
  // The plan: m blocks of the run, each on a grid of its own.
  uint32_t m = 1;
  struct Block {
    uint32_t start, end, levels;
    double step, min;
    bool ok;
  } plan[16];
  // The whole run.
  bool plainOk = false, deltaOk = false;
  double ps = 0, pmin = 0, ds = 0, dmin = 0;
  uint32_t pl = 0, dl = 0;
};

// Every analysis that the choice of a run's blocks may need, side by side:
// the block plan's and both whole-run analyses. The plan's analyses all run
// even when one fails; they only decide whether the plan is used.
void CKVROxdFile::AnalyseRun(const CKVRChannel& channel, uint32_t start, uint32_t end, RunAnalysis& a) {
  a.start = start;
  a.end = end;
  const uint32_t n = end - start;
  // The largest block count up to 16 whose blocks hold at least 256 samples.
  uint32_t m = 16;
  uint32_t s = n / 16;
  while (s < 256 && m > 1) {
    --m;
    s = n / m;
  }
  a.m = m;
  for (uint32_t j = 0; m > 1 && j < m; ++j) {
    a.plan[j].start = start + j * s;
    a.plan[j].end = j + 1 == m ? end : a.plan[j].start + s;
  }
  uint32_t starts[17];
  CKVRChannel::Quantisation blocks[16], plain, delta;
  const uint32_t count = m > 1 ? m : 0;
  for (uint32_t j = 0; j < count; ++j) starts[j] = a.plan[j].start;
  starts[count] = end;
  channel.AnalyseValueRun(start, end, starts, count, blocks, plain, delta);
  for (uint32_t j = 0; j < count; ++j) {
    RunAnalysis::Block& b = a.plan[j];
    b.ok = blocks[j].ok;
    b.step = blocks[j].step;
    b.min = blocks[j].min;
    b.levels = blocks[j].count;
  }
  a.plainOk = plain.ok;
  a.ps = plain.step;
  a.pmin = plain.min;
  a.pl = plain.count;
  a.deltaOk = delta.ok;
  a.ds = delta.step;
  a.dmin = delta.min;
  a.dl = delta.count;
}

int CKVROxdFile::WriteChannelRun(CKVRChannel& channel, uint16_t number, uint32_t start, uint32_t end) {
  if (end <= start) return 0;
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  RunAnalysis a;
  AnalyseRun(channel, start, end, a);
  return WriteAnalysedRun(channel, number, a);
}

int CKVROxdFile::WriteAnalysedRun(CKVRChannel& channel, uint16_t number, const RunAnalysis& a) {
  const uint32_t start = a.start, end = a.end, m = a.m;
  if (end <= start) return 0;
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  const uint32_t n = end - start;
  const double* v = channel.ValueData();

  bool planOk = m > 1;
  uint64_t planCost = 0;
  for (uint32_t j = 0; planOk && j < m; ++j) {
    const RunAnalysis::Block& b = a.plan[j];
    planOk = b.ok;
    planCost += (static_cast<uint64_t>(b.end - b.start) * EstimatedBits(b.levels)) / 8 + 21;
  }
  const uint64_t bp = EstimatedBits(a.pl);
  const uint64_t bd = EstimatedBits(a.dl);
  const uint64_t plainCost = bp * n / 8 + 21;
  const uint64_t deltaCost = bd * n / 8 + 29;

  if (planOk && (!a.plainOk || planCost < plainCost) && (!a.deltaOk || planCost < deltaCost)) {
    for (uint32_t j = 0; j < m; ++j) {
      const RunAnalysis::Block& b = a.plan[j];
      if (const int r = WriteCodedRun(channel, number, v + b.start, b.end - b.start, false, kPlain, b.step,
                                      b.min, b.levels))
        return r;
    }
    return 0;
  }
  if (!a.plainOk || (a.deltaOk && bd < bp)) {
    if (a.deltaOk) return WriteCodedRun(channel, number, v + start, n, false, kDelta, a.ds, a.dmin, a.dl);
    return WriteCodedRun(channel, number, v + start, n, false, kFloat, 1.0, 0.0, 0);
  }
  return WriteCodedRun(channel, number, v + start, n, false, kPlain, a.ps, a.pmin, a.pl);
}

int CKVROxdFile::WriteChannelWithGaps(CKVRChannel& channel, uint16_t number) {
  const uint32_t length = channel.Length;
  uint32_t p = 0;
  while (p < length) {
    const uint32_t v = channel.FindNextValid(p);
    if (v > p)
      if (const int r = WriteGapRun(number, v - p)) return r;
    if (v >= length) break;
    uint32_t g = channel.FindNextGap(v);
    if (g <= v) g = v + 1;
    if (const int r = WriteChannelRun(channel, number, v, g)) return r;
    p = g;
  }
  return 0;
}

void CKVROxdFile::WriteTextEntries(const CKVRChannel& channel, uint16_t channelNumber, bool plainTexts) {
  for (size_t k = 1; k < channel.TextValues.size(); ++k) {
    const uint32_t index = static_cast<uint32_t>(k);
    const CKVRString text = plainTexts ? channel.GetTextValue(index) : channel.GetLinkText(index);
    WriteU8(oxd::kTagText32);
    WriteSizeField(oxd::ShortStringLength(text) + 7);
    WriteU16(channelNumber);
    WriteU32(index);
    WriteShortString(text);
  }
}

int CKVROxdFile::WriteChannelHeader(CKVRChannel& channel, uint16_t channelNumber, uint16_t xAxisNumber) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  channel.FilePath = GetPath();
  const KVRXMode mode = channel.XMode;
  // Refused before the tag is written, so the file ends after the records
  // that are complete.
  if (mode != KVR_XMODE_EQUIDISTANT && mode != KVR_XMODE_EXPLICIT && mode != KVR_XMODE_MATRIX)
    return KVR_ERR_CHANNEL_KIND;
  uint32_t size = mode == KVR_XMODE_EXPLICIT ? 25 : mode == KVR_XMODE_EQUIDISTANT ? 41 : 63;
  size += oxd::ShortStringLength(channel.Name) + oxd::ShortStringLength(channel.Group) +
          oxd::ShortStringLength(channel.Comment) + oxd::ShortStringLength(channel.XUnit) +
          oxd::ShortStringLength(channel.Unit) + oxd::ShortStringLength(channel.LinkTemplate);
  if (mode == KVR_XMODE_MATRIX) size += oxd::ShortStringLength(channel.MatrixYUnit);

  WriteU8(oxd::kTagChannelHeader);
  WriteSizeField(size);
  WriteU16(channelNumber);
  WriteU16(xAxisNumber);
  WriteShortString(channel.Name);
  WriteShortString(channel.Group);
  WriteShortString(channel.Comment);
  WriteShortString(channel.XUnit);
  WriteShortString(channel.Unit);
  WriteShortString(channel.LinkTemplate);
  WriteI32(channel.Color);
  WriteU8(static_cast<uint8_t>(mode));
  WriteU8(static_cast<uint8_t>(channel.StorageType));
  WriteU8(channel.IsText ? 1 : 0);
  WriteF64(channel.StartTime.GetDayNumber() + channel.StartTime.GetFraction() / 86400.0);
  if (mode != KVR_XMODE_EXPLICIT) {
    WriteF64(channel.GetSampleStep());
    WriteF64(channel.XOffset);
  }
  if (mode == KVR_XMODE_MATRIX) {
    WriteShortString(channel.MatrixYUnit);
    WriteU32(channel.GetMatrixColumns());
    WriteF64(channel.MatrixYStep);
    WriteF64(channel.MatrixYOrigin);
    WriteU8(channel.MatrixRgb ? 1 : 0);
  }
  if (channel.TextValues.size() >= 2) WriteTextEntries(channel, channelNumber, true);
  return 0;
}

int CKVROxdFile::WriteChannels(CKVRChannelList& list, bool shareXAxes) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  if (GetOpenKind() == kRead) return KVR_ERR_NOT_WRITABLE;
  const uint32_t count = list.GetCount();
  if (count == 0) return 0;
  if (count > 65535) return KVR_ERR_FORMAT_ID;

  // A channel shares the x axis of the explicit-x channel just before it
  // when both are equal; otherwise its x-axis number is its own.
  std::vector<uint16_t> xNumbers(count);
  uint16_t last = 0;
  for (uint32_t i = 0; i < count; ++i) {
    CKVRChannel& channel = list[i];
    uint16_t number = static_cast<uint16_t>(i);
    if (channel.XMode == KVR_XMODE_EXPLICIT || channel.XMode == KVR_XMODE_MATRIX) {
      if (shareXAxes && i > 0 && channel.HasEqualXAxis(list[i - 1], 0.0)) number = last;
      last = number;
    }
    xNumbers[i] = number;
    if (const int r = WriteChannelHeader(channel, static_cast<uint16_t>(i), number)) return r;
  }
  // The second pass goes a window of channels at a time: their x axes and
  // the runs of the channels without gaps are analysed side by side, then
  // the records are chosen and written in file order.
  constexpr uint32_t kWindow = 32;
  std::vector<AxisAnalysis> axes(std::min(count, kWindow));
  std::vector<RunAnalysis> runs(std::min(count, kWindow));
  for (uint32_t w = 0; w < count; w += kWindow) {
    const uint32_t n = std::min(kWindow, count - w);
    auto ownsAxis = [&](uint32_t i) {
      const CKVRChannel& channel = list[i];
      return channel.XMode == KVR_XMODE_EXPLICIT && xNumbers[i] == i && channel.Length > 0 && channel.XData();
    };
    ThreadPool::Shared().Run(2 * static_cast<size_t>(n), [&](size_t k) {
      const uint32_t i = w + static_cast<uint32_t>(k / 2);
      const CKVRChannel& channel = list[i];
      if (k % 2 == 0) {
        if (ownsAxis(i)) AnalyseXAxis(channel, axes[k / 2]);
      } else if (!channel.HasGaps && channel.Length > 0) {
        AnalyseRun(channel, 0, channel.Length, runs[k / 2]);
      }
    });
    for (uint32_t i = w; i < w + n; ++i) {
      CKVRChannel& channel = list[i];
      const auto number = static_cast<uint16_t>(i);
      if (ownsAxis(i))
        if (const int r = WriteAnalysedXAxis(channel, number, axes[i - w])) return r;
      int r = 0;
      if (channel.HasGaps)
        r = WriteChannelWithGaps(channel, number);
      else if (channel.Length > 0)
        r = WriteAnalysedRun(channel, number, runs[i - w]);
      if (r) return r;
    }
  }
  // The reader refuses a file whose runs without data stand for more
  // samples than its size allows: such a file is not written.
  const int64_t size = Tell();
  if (size < 0 || datalessWritten_ > DatalessSampleBudget(size)) return KVR_ERR_FORMAT_ID;
  return 0;
}
