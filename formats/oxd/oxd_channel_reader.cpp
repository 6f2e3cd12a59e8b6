// Channel records of OXD files: headers, text entries, sample blocks, single
// values and gap runs, and the pass that rebuilds the channels of a file.
//
// Counts come from the file. A block whose data the record or the rest of the
// file cannot hold is passed over by its size field, so the records after it
// are still read; blocks without data bytes (constant runs, gap runs) stand
// for many samples each and share a budget per pass.
#include <algorithm>
#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/checked_math.h"
#include "foundation/status.h"
#include "formats/oxd/oxd_file.h"
#include "model/channel_list.h"
#include "platform/localtime.h"

namespace {

// Samples that blocks without data may add in one pass beyond the base
// budget: so many per byte of the file.
constexpr uint64_t kRunBudgetPerByte = 16;
std::atomic<uint64_t> runBudgetBase{uint64_t{1} << 28};

bool IsHeaderTag(uint8_t tag) {
  return tag == oxd::kTagChannelHeaderSeconds || tag == oxd::kTagChannelHeader2 ||
         tag == oxd::kTagChannelHeader3 || tag == oxd::kTagChannelHeader;
}

// Entry n of the list, made (with empty default channels before it) when it
// does not exist yet.
CKVRChannel& EnsureEntry(CKVRChannelList& list, std::vector<uint16_t>* xNumbers, uint16_t n) {
  while (list.GetCount() <= n) {
    list.AddChannel();
    if (xNumbers) xNumbers->push_back(0);
  }
  return list[n];
}

}  // namespace

void CKVROxdFile::SetDatalessSampleLimit(uint64_t samples) { runBudgetBase = samples; }

uint64_t CKVROxdFile::GetDatalessSampleLimit() { return runBudgetBase; }

uint64_t CKVROxdFile::DatalessSampleBudget(int64_t fileSize) {
  // Saturates: a limit set as high as it goes must not wrap into a small one.
  const uint64_t perFile =
      fileSize > 0 ? CheckedMulOrMax(static_cast<uint64_t>(fileSize), kRunBudgetPerByte) : 0;
  uint64_t budget = 0;
  return CheckedAdd(runBudgetBase, perFile, budget) ? budget : UINT64_MAX;
}

bool CKVROxdFile::TakeRunBudget(uint32_t count) {
  if (count > runBudget_) {
    runBudgetExceeded_ = true;
    return false;
  }
  runBudget_ -= count;
  return true;
}

namespace {

// The entries of a channel selection by name and group, the first of equal
// ones winning, so that each header finds its entry at once instead of
// walking the whole selection.
class SelectionIndex {
 public:
  explicit SelectionIndex(const CKVRChannelList* selection) {
    if (selection == nullptr || selection->IsEmpty()) return;
    m_any = true;
    m_entries.reserve(selection->GetCount());
    for (uint32_t i = 0; i < selection->GetCount(); ++i) {
      const CKVRChannel& entry = (*selection)[i];
      m_entries.emplace(Key(entry), entry.Selected);
    }
  }
  // Without a selection every channel is selected; with one, a channel is
  // selected as its entry says and not at all without an entry.
  void Apply(CKVRChannel& channel) const {
    if (!m_any) {
      channel.Selected = true;
      return;
    }
    const auto it = m_entries.find(Key(channel));
    channel.Selected = it != m_entries.end() && it->second;
  }

 private:
  static std::string Key(const CKVRChannel& c) { return KVRNameGroupKey(c.Name, c.Group); }
  bool m_any = false;
  std::unordered_map<std::string, bool> m_entries;
};

}  // namespace

int CKVROxdFile::ReadChannelHeader(CKVRChannel& channel, uint8_t tag, uint16_t& xAxisNumber) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  channel.Reset();
  const bool current = tag == oxd::kTagChannelHeader;
  ReadU16(xAxisNumber);
  ReadShortString(channel.Name);
  ReadShortString(channel.Group);
  ReadShortString(channel.Comment);
  ReadShortString(channel.XUnit);
  ReadShortString(channel.Unit);
  if (current) ReadShortString(channel.LinkTemplate);
  ReadI32(channel.Color);
  uint8_t xMode = 0;
  uint8_t storage = static_cast<uint8_t>(channel.StorageType);
  uint8_t textFlag = 0;
  ReadU8(xMode);
  if (ReadU8(storage)) {
    channel.StorageType = storage;
    channel.SourceType = storage;
  }
  if (current) ReadU8(textFlag);
  channel.IsText = textFlag == 1;
  if (tag == oxd::kTagChannelHeaderSeconds) {
    int32_t seconds = 0;
    if (ReadI32(seconds))
      channel.StartTime.SetFromTimeT(static_cast<int64_t>(seconds) +
                                     60 * static_cast<int64_t>(platform::TimeZoneBiasMinutes()));
  } else {
    double days = 0.0;
    if (ReadF64(days)) channel.StartTime.SetDayNumberRounded(days);
  }
  if (xMode <= KVR_XMODE_MATRIX) channel.SetXMode(xMode);
  if (xMode == KVR_XMODE_EQUIDISTANT || xMode == KVR_XMODE_MATRIX) {
    ReadF64(channel.Interval);
    ReadF64(channel.XOffset);
  }
  if (xMode == KVR_XMODE_MATRIX) {
    ReadShortString(channel.MatrixYUnit);
    ReadU32(channel.MatrixColumns);
    ReadF64(channel.MatrixYStep);
    ReadF64(channel.MatrixYOrigin);
    uint8_t rgb = 0;
    ReadU8(rgb);
    channel.MatrixRgb = rgb == 1;
  }
  channel.FilePath = GetPath();
  return 0;
}

namespace {

// The text index and text of an entry; the entry is dropped without a
// channel or when its index is above limit.
template <class Index>
int ReadTextEntry(CKVROxdFile& file, CKVRChannel* channel, uint64_t limit) {
  if (!file.IsOpen()) return KVR_ERR_NOT_OPEN;
  Index index = 0;
  bool haveIndex;
  if constexpr (sizeof(Index) == 2)
    haveIndex = file.ReadInt16(&index) == 1;
  else
    haveIndex = file.ReadInt32(&index) == 1;
  CKVRString text;
  file.ReadShortString(text);
  if (channel && haveIndex && index <= limit) channel->SetTextValue(index, text);
  return 0;
}

}  // namespace

int CKVROxdFile::ReadTextEntry16(CKVRChannel* channel) {
  return ReadTextEntry<uint16_t>(*this, channel, 0xFFFF);
}

int CKVROxdFile::ReadTextEntry32(CKVRChannel* channel) {
  // Texts stand before the samples, so the index cannot be held against the
  // sample count; a table larger than the file could describe is refused.
  const int64_t size = GetSize();
  return ReadTextEntry<uint32_t>(*this, channel, size > 0 ? static_cast<uint64_t>(size) / 8 : 0);
}

int CKVROxdFile::ReadXBlock(CKVRChannel& xAxis, uint8_t tag) { return ReadBlock(xAxis, tag); }

int CKVROxdFile::ReadValueBlock(CKVRChannel& channel, uint8_t tag) { return ReadBlock(channel, tag); }

int CKVROxdFile::ReadBlock(CKVRChannel& target, uint8_t tag) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  uint32_t size = 0;
  if (ReadSizeField(size) != 0) return KVR_ERR_END_OF_DATA;
  const int64_t start = Tell();
  // Passes over the whole record: its counts cannot be trusted.
  auto refuse = [&]() {
    SkipTo(start, size);
    return KVR_ERR_DATA_DAMAGED;
  };

  switch (tag) {
    case oxd::kTagXUInt8:
    case oxd::kTagUInt8:
    case oxd::kTagXUInt16:
    case oxd::kTagUInt16:
    case oxd::kTagXUInt32:
    case oxd::kTagUInt32: {
      if (size < 16) return refuse();
      double factor = 1.0, offset = 0.0;
      ReadF64(factor);
      ReadF64(offset);
      const uint32_t width = tag <= oxd::kTagUInt8 ? 1 : tag <= oxd::kTagUInt16 ? 2 : 4;
      const uint32_t count = (size - 16) / width;
      if (width == 1)
        target.AppendUInt8Samples(*this, count, factor, offset);
      else if (width == 2)
        target.AppendUInt16Samples(*this, count, factor, offset);
      else
        target.AppendUInt32Samples(*this, count, factor, offset);
      return 0;
    }
    case oxd::kTagXFloat:
    case oxd::kTagFloat: target.AppendFloatSamples(*this, size / 4, 1.0, 0.0); return 0;
    case oxd::kTagXDouble:
    case oxd::kTagDouble: target.AppendDoubleSamples(*this, size / 8, 1.0, 0.0); return 0;
    case oxd::kTagXPacked:
    case oxd::kTagPacked:
    case oxd::kTagXDelta:
    case oxd::kTagDelta: {
      const bool delta = tag == oxd::kTagXDelta || tag == oxd::kTagDelta;
      const uint32_t head = delta ? 29 : 21;
      if (size < head) return refuse();
      uint32_t count = 0;
      double factor = 0.0, offset = 0.0, first = 0.0;
      uint8_t bits = 0;
      ReadU32(count);
      ReadF64(factor);
      ReadF64(offset);
      if (delta) ReadF64(first);
      if (!ReadU8(bits)) return KVR_ERR_END_OF_DATA;
      if (bits == 0) {
        // A constant run: no data bytes, count samples equal to the offset.
        if (!TakeRunBudget(count) || target.AppendRepeated(offset, 0, count) != 0) return refuse();
        return 0;
      }
      const uint64_t bytes = (static_cast<uint64_t>(count) * bits + 7) / 8;
      if (bits > 32 || bytes > size - head || bytes > BytesLeft()) return refuse();
      target.AppendPackedSamples(*this, count, static_cast<int8_t>(bits), factor, offset, delta, first);
      return 0;
    }
    case oxd::kTagXPackedNoCount:
    case oxd::kTagPackedNoCount: {
      if (size < 17) return refuse();
      double factor = 0.0, offset = 0.0;
      uint8_t bits = 0;
      ReadF64(factor);
      ReadF64(offset);
      if (!ReadU8(bits)) return KVR_ERR_END_OF_DATA;
      // The data are the rest of the payload; bits 0 cannot tell how many
      // samples they hold.
      if (bits == 0 || bits > 32) return refuse();
      const uint64_t count = (static_cast<uint64_t>(size) * 8 - 136) / bits;
      const uint64_t bytes = (count * bits + 7) / 8;
      if (count > 0xFFFFFFFFu || bytes > BytesLeft()) return refuse();
      target.AppendPackedSamples(*this, static_cast<uint32_t>(count), static_cast<int8_t>(bits), factor,
                                 offset, false, 0.0);
      SkipTo(start, size);
      return 0;
    }
    default: SkipTo(start, size); return 0;
  }
}

int CKVROxdFile::ReadGapRun(CKVRChannel& channel) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  uint32_t size = 0;
  if (ReadSizeField(size) != 0) return KVR_ERR_END_OF_DATA;
  const int64_t start = Tell();
  uint32_t count = 0;
  if (!ReadU32(count)) return KVR_ERR_END_OF_DATA;
  if (!TakeRunBudget(count) || channel.AppendRepeated(0.0, 1, count) != 0) {
    SkipTo(start, size);
    return KVR_ERR_DATA_DAMAGED;
  }
  return 0;
}

int CKVROxdFile::ReadXSingleValue(CKVRChannel& xAxis, uint8_t tag) {
  return ReadValueSingleValue(xAxis, tag);
}

int CKVROxdFile::ReadValueSingleValue(CKVRChannel& channel, uint8_t tag) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  if (tag == oxd::kTagXSingleFloat || tag == oxd::kTagSingleFloat) {
    float v;
    if (!ReadF32(v)) return KVR_ERR_END_OF_DATA;
    channel.AppendValue(static_cast<double>(v), 0, 0);
  } else if (tag == oxd::kTagXSingleDouble || tag == oxd::kTagSingleDouble) {
    double v;
    if (!ReadF64(v)) return KVR_ERR_END_OF_DATA;
    channel.AppendValue(v, 0, 0);
  } else {
    return SkipSingleValue(tag, false);
  }
  return 0;
}

int CKVROxdFile::ReadChannels(CKVRChannelList& list, const CKVRChannelList* selection, bool* unknownSeen) {
  if (const int r = BeginPass(unknownSeen)) return r;
  list.Clear();
  runBudget_ = DatalessSampleBudget(GetSize());
  runBudgetExceeded_ = false;

  const SelectionIndex chosen(selection);
  CKVRChannelList xAxes;
  std::vector<uint16_t> xNumbers;  // x-axis number of every list entry
  // users[m]: the selected entries that use x axis m, kept up to date entry
  // by entry, so that an x block learns at once whether it is wanted.
  std::vector<uint32_t> users(65536, 0);
  auto count = [&](uint32_t e, bool add) {
    if (list[e].Selected) users[xNumbers[e]] += add ? 1u : static_cast<uint32_t>(-1);
  };
  auto entry = [&](uint16_t n) -> CKVRChannel& {
    const uint32_t before = list.GetCount();
    EnsureEntry(list, &xNumbers, n);
    for (uint32_t e = before; e < list.GetCount(); ++e) count(e, true);
    return list[n];
  };
  auto isWanted = [&](uint16_t m) { return users[m] > 0; };

  uint8_t tag;
  while (ReadTag(tag) == 0) {
    if (IsHeaderTag(tag)) {
      uint32_t size;
      uint16_t k;
      if (ReadSizeField(size) != 0 || !ReadU16(k)) break;
      CKVRChannel& channel = entry(k);
      count(k, false);
      uint16_t xNumber = 0;
      ReadChannelHeader(channel, tag, xNumber);
      xNumbers[k] = xNumber;
      chosen.Apply(channel);
      count(k, true);
    } else if (IsDataTag(tag)) {
      uint16_t n;
      if (ReadIndexField(n) != 0) break;
      if (IsValueDataTag(tag)) {
        CKVRChannel& channel = entry(n);
        if (!channel.Selected)
          SkipRecord(false);
        else if (tag == oxd::kTagGapRun)
          ReadGapRun(channel);
        else
          ReadValueBlock(channel, tag);
      } else {
        const bool want = isWanted(n);
        CKVRChannel& xAxis = EnsureEntry(xAxes, nullptr, n);
        if (want)
          ReadXBlock(xAxis, tag);
        else
          SkipRecord(false);
      }
    } else if (IsSingleTag(tag)) {
      uint16_t n;
      if (ReadIndexField(n) != 0) break;
      if (IsValueSingleTag(tag)) {
        CKVRChannel& channel = entry(n);
        if (channel.Selected)
          ReadValueSingleValue(channel, tag);
        else
          SkipSingleValue(tag, false);
      } else {
        ReadXSingleValue(EnsureEntry(xAxes, nullptr, n), tag);
      }
    } else if (tag == oxd::kTagText16 || tag == oxd::kTagText32Old || tag == oxd::kTagText32) {
      uint32_t size;
      uint16_t k;
      if (ReadSizeField(size) != 0 || !ReadU16(k)) break;
      CKVRChannel& channel = entry(k);
      CKVRChannel* target = channel.Selected ? &channel : nullptr;
      if (tag == oxd::kTagText16)
        ReadTextEntry16(target);
      else
        ReadTextEntry32(target);
    } else {
      SkipUnknownRecord(tag, unknownSeen);
    }
  }

  if (list.IsEmpty()) return KVR_ERR_NO_DATA;
  for (uint32_t e = 0; e < list.GetCount(); ++e) {
    CKVRChannel& channel = list[e];
    if (channel.XMode != KVR_XMODE_EXPLICIT || channel.Length == 0) continue;
    const CKVRChannel* xAxis = xAxes.GetAt(xNumbers[e]);
    if (xAxis && xAxis->Length > 0) {
      channel.AssignXY(*xAxis, channel);
    } else {
      // No x values of that number in the file: the samples stay, placed at
      // their indices.
      for (uint32_t i = 0; i < channel.Length; ++i) channel.SetX(i, static_cast<double>(i));
    }
  }
  for (uint32_t e = 0; e < list.GetCount(); ++e)
    if (list[e].XMode == KVR_XMODE_EXPLICIT) list[e].DetectEquidistant();
  // An empty selection keeps every channel, header-less ones included.
  if (selection && !selection->IsEmpty()) list.RemoveUnselected();
  // Runs refused for want of memory are samples lost: never a success.
  return runBudgetExceeded_ ? KVR_ERR_DATA_DAMAGED : 0;
}
