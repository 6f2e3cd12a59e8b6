// CKVRChannel: the record, its storage, appending, text values and the lock.
#include "model/channel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "foundation/file.h"
#include "foundation/numeric.h"
#include "foundation/status.h"
#include "model/sample_storage.h"

namespace {

using sample_decoder::ItemType;
using sample_decoder::MakeDecoder;
using sample_storage::DeleteArray;
using sample_storage::NewArray;
using sample_storage::NewZeroedArray;
using sample_storage::ResizeArray;

// Returns null when the source has no array or no capacity, so a missing x or flag array stays
// missing in the copy. Only the first count entries are written; the caller must deal with the
// rest up to capacity.
template <class T>
T* AllocateCopy(const T* src, uint32_t capacity, uint32_t count) {
  if (!src || capacity == 0) return nullptr;
  T* p = NewArray<T>(capacity);
  if (count) std::memcpy(p, src, static_cast<size_t>(count) * sizeof(T));
  return p;
}

// The current local time at whole seconds.
CKVRTimeStamp NowAtWholeSeconds() {
  CKVRTimeStamp t;
  t.SetDayNumber(CKVRTimeStamp::Now().GetDayNumber());
  return t;
}

}  // namespace

// ---- Lifecycle ---------------------------------------------------------------

CKVRChannel::CKVRChannel() {
  SetDefaults();
  CreateSemaphoreHandle(&lock_, 1, 1, nullptr);  // a failure is not reported
}

// Delegating first gives the copy its own semaphore and default fields before Assign runs. It also
// means the destructor still cleans up when Assign throws.
CKVRChannel::CKVRChannel(const CKVRChannel& other) : CKVRChannel() { Assign(other); }

// The lock belongs to the object and is neither copied nor taken by an assignment.
CKVRChannel& CKVRChannel::operator=(const CKVRChannel& other) {
  Assign(other);
  return *this;
}

CKVRChannel::~CKVRChannel() {
  FreeArrays();
  if (lock_) CloseSyncHandle(&lock_);
}

void CKVRChannel::SetDefaults() {
  // Capacity 0 means no storage; arrays a caller left are released.
  FreeArrays();
  XMode = KVR_XMODE_EQUIDISTANT;
  StorageType = KVR_SAMPLE_DOUBLE;
  SourceType = KVR_SAMPLE_DOUBLE;
  Name.Clear();
  Group.Clear();
  Comment.Clear();
  DisplayName.Clear();
  FilePath.Clear();
  TempFilePath.Clear();
  Id = -1;
  XUnit = "s";
  Unit.Clear();
  MatrixYUnit.Clear();
  Length = 0;
  Capacity = 0;
  GrowStep = 1000;
  StartTime = NowAtWholeSeconds();
  Interval = 1.0;
  XOffset = 0.0;
  XAscending = true;
  HasGaps = false;
  Color = -1;
  IsText = false;
  Selected = false;
  TextValues.clear();
  MatrixColumns = 0;
  MatrixYOrigin = 0.0;
  MatrixYStep = 1.0;
  MatrixRgb = false;
}

// Frees with Capacity as the element count, so Capacity must still be the size the arrays were
// made with. The pointers become null but Capacity is left alone, so callers that drop the storage
// for good must set it to 0 themselves.
void CKVRChannel::FreeArrays() {
  DeleteArray(values_, Capacity);
  DeleteArray(x_, Capacity);
  DeleteArray(flags_, Capacity);
  values_ = nullptr;
  x_ = nullptr;
  flags_ = nullptr;
}

// Without freeArrays the storage and its capacity stay for refilling. The old flag bytes stay too,
// which is why the append methods write a flag for every new sample whenever a flag array exists.
void CKVRChannel::ClearData(bool freeArrays, bool clearTexts) {
  if (freeArrays) {
    FreeArrays();
    Capacity = 0;
    GrowStep = 1000;
  }
  if (clearTexts) {
    LinkTemplate.Clear();
    TextValues.clear();
  }
  Length = 0;
  XAscending = true;
  HasGaps = false;
}

// ClearData has to run as well, because SetDefaults does not touch LinkTemplate.
void CKVRChannel::Reset() {
  ClearData(true, true);
  SetDefaults();
}

// Copies the description only; data, texts and link template of this channel are dropped first.
// TempFilePath is not taken over, so this channel keeps its own.
void CKVRChannel::AssignHeader(const CKVRChannel& src) {
  if (&src == this) return;
  ClearData(true, true);
  XMode = src.XMode;
  StorageType = src.StorageType;
  SourceType = src.SourceType;
  Id = src.Id;
  Name = src.Name;
  Group = src.Group;
  Comment = src.Comment;
  DisplayName = src.DisplayName;
  FilePath = src.FilePath;
  XUnit = src.XUnit;
  Unit = src.Unit;
  MatrixYUnit = src.MatrixYUnit;
  StartTime = src.StartTime;
  Interval = src.Interval;
  XOffset = src.XOffset;
  Color = src.Color;
  IsText = src.IsText;
  Selected = src.Selected;
  MatrixColumns = src.MatrixColumns;
  MatrixYOrigin = src.MatrixYOrigin;
  MatrixYStep = src.MatrixYStep;
  MatrixRgb = src.MatrixRgb;
}

void CKVRChannel::Assign(const CKVRChannel& src) {
  if (&src == this) return;
  AssignHeader(src);
  // Allocate everything before touching this channel's sizes, so that an
  // allocation failure leaves a consistent (empty) channel.
  double* v = AllocateCopy(src.values_, src.Capacity, src.Length);
  double* x = nullptr;
  uint8_t* f = nullptr;
  // The value array is allocated before the try block because there is nothing to release if that
  // first allocation throws.
  try {
    x = AllocateCopy(src.x_, src.Capacity, src.Length);
    f = AllocateCopy(src.flags_, src.Capacity, src.Length);
  } catch (...) {
    // x is still null if its own allocation threw. The flag array is the last one made, so it
    // never needs releasing here.
    DeleteArray(v, src.Capacity);
    DeleteArray(x, src.Capacity);
    throw;
  }
  if (x && src.Capacity > src.Length)
    std::memset(x + src.Length, 0, (src.Capacity - src.Length) * sizeof(double));
  if (f && src.Capacity > src.Length) std::memset(f + src.Length, 0, src.Capacity - src.Length);
  values_ = v;
  x_ = x;
  flags_ = f;
  // A source without value and x arrays gives a channel with no storage, whatever capacity it
  // reports.
  Capacity = values_ || x_ ? src.Capacity : 0;
  Length = Capacity ? src.Length : 0;
  GrowStep = src.GrowStep;
  XAscending = src.XAscending;
  HasGaps = src.HasGaps;
  AssignTextValues(src);
}

// Moves the arrays over instead of copying the samples. The source keeps its header fields but
// ends up without data, texts and link template.
void CKVRChannel::AssignTaking(CKVRChannel& src) {
  if (&src == this) return;
  AssignHeader(src);
  values_ = src.values_;
  x_ = src.x_;
  flags_ = src.flags_;
  Capacity = src.Capacity;
  Length = src.Length;
  GrowStep = src.GrowStep;
  XAscending = src.XAscending;
  HasGaps = src.HasGaps;
  LinkTemplate = src.LinkTemplate;
  TextValues = std::move(src.TextValues);
  // The source must let go of the arrays before ClearData, which would otherwise free the storage
  // this channel now owns.
  src.values_ = src.x_ = nullptr;
  src.flags_ = nullptr;
  src.ClearData(true, true);
}

void CKVRChannel::AssignTextValues(const CKVRChannel& src) {
  if (&src == this) return;
  LinkTemplate = src.LinkTemplate;
  TextValues = src.TextValues;
}

// ---- Capacity ------------------------------------------------------------------

void CKVRChannel::SetXMode(KVRXMode mode) {
  if (Capacity == 0) XMode = mode;
}

void CKVRChannel::SetGrowStep(uint32_t n) {
  if (n > 1) GrowStep = n;
}

// Sets the exact number of slots. Shrinking below Length cuts the samples at the end; the fields
// are updated only after all arrays have been resized.
void CKVRChannel::SetCapacity(uint32_t n) {
  if (n == Capacity) return;
  const uint32_t keep = std::min(n, Length);
  const bool wantX = XMode == KVR_XMODE_EXPLICIT;
  // Each array keeps its first entries; new x and flag entries are zero. The
  // arrays are resized one after the other, and an array is always freed with
  // the size it was made with: when one of them cannot be resized, each is
  // released with the size it has by then and the channel is left empty.
  uint32_t valuesCount = Capacity, xCount = Capacity, flagsCount = Capacity;
  try {
    values_ = ResizeArray(values_, Capacity, n);
    valuesCount = n;
    if (x_) {
      x_ = ResizeArray(x_, Capacity, n);
      xCount = n;
      if (x_ && n > keep) std::memset(x_ + keep, 0, static_cast<size_t>(n - keep) * sizeof(double));
    } else if (wantX) {
      // Storage made before the channel became explicit-x has no x array yet, so one is added here
      // at the new size.
      x_ = NewZeroedArray<double>(n);
      xCount = n;
    }
    if (flags_) {
      flags_ = ResizeArray(flags_, Capacity, n);
      flagsCount = n;
      if (flags_ && n > keep) std::memset(flags_ + keep, 0, n - keep);
    }
  } catch (...) {
    DeleteArray(values_, valuesCount);
    DeleteArray(x_, xCount);
    DeleteArray(flags_, flagsCount);
    values_ = nullptr;
    x_ = nullptr;
    flags_ = nullptr;
    Length = 0;
    Capacity = 0;
    XAscending = true;
    HasGaps = false;
    throw;
  }
  Length = keep;
  Capacity = n;
  // Keeps the step at a tenth of the capacity or more, so large channels are not reallocated too
  // often: at 100000 slots a step of 1000 becomes 10000. It is never lowered here.
  if (GrowStep < n / 10) GrowStep = n / 10;
}

void CKVRChannel::Reserve(uint32_t n) {
  if (Capacity >= n) return;
  // The sum is taken in 64 bits because a large capacity plus the step could wrap in 32. With
  // capacity 1000 and step 1000, a request for 1500 is left to Grow, while 5000 is allocated
  // exactly.
  if (static_cast<uint64_t>(Capacity) + GrowStep >= n) {
    Grow();
  } else {
    SetCapacity(n);
  }
}

// Ensures space for n more samples after Length. With length 900, capacity 1000 and step 1000,
// adding 200 needs 1100 and grows to 2000; adding 5000 exceeds the step and grows to exactly 5900.
void CKVRChannel::MakeRoomFor(uint32_t n) {
  const uint64_t need = static_cast<uint64_t>(Length) + n;
  if (Capacity >= need) return;
  if (GrowStep < n) {
    SetCapacity(static_cast<uint32_t>(need));
  } else {
    SetCapacity(std::max<uint32_t>(AddCapped(Capacity, GrowStep), static_cast<uint32_t>(need)));
  }
}

// The flag array is made only when a first gap needs it; a null array means that every sample is
// valid. The zeroed entries keep the samples stored so far valid.
void CKVRChannel::EnsureFlags() {
  if (flags_ || Capacity == 0) return;
  flags_ = NewZeroedArray<uint8_t>(Capacity);
}

void CKVRChannel::StoreFirstGap(uint32_t index, uint8_t flag) {
  EnsureFlags();
  flags_[index] = flag;
  HasGaps = true;
}

// Takes ownership. Each array passed must have been made with count elements, since count becomes
// the Capacity they are later freed with. The old arrays go first, while Capacity still describes
// them.
void CKVRChannel::AdoptArrays(double* values, uint8_t* flags, double* x, uint32_t count) {
  FreeArrays();
  values_ = values;
  flags_ = flags;
  x_ = x;
  Length = count;
  Capacity = count;
}

// ---- Appending -----------------------------------------------------------------

void CKVRChannel::ConvertToExplicitX(double shift) {
  if (XMode == KVR_XMODE_EXPLICIT) return;
  // The new arrays are made before anything changes, so that a conversion
  // that runs out of memory leaves the channel equidistant and whole.
  if (Length == 0) {
    if (values_ && !x_) x_ = NewZeroedArray<double>(Capacity);
    XMode = KVR_XMODE_EXPLICIT;
    XAscending = true;
    return;
  }
  const uint32_t valid = CountValidFlags();
  if (valid < Length) {
    double* v = NewArray<double>(valid);
    double* x = nullptr;
    try {
      x = NewArray<double>(valid);
    } catch (...) {
      DeleteArray(v, valid);
      throw;
    }
    uint32_t k = 0;
    for (uint32_t i = 0; i < Length; ++i) {
      if (flags_[i]) continue;
      v[k] = values_[i];
      x[k] = shift + XOffset + Interval * i;
      ++k;
    }
    // Capacity shrinks to the number of valid samples here, so the next append has to grow the
    // storage.
    AdoptArrays(v, nullptr, x, valid);
  } else {
    double* x = NewArray<double>(Capacity);
    for (uint32_t i = 0; i < Length; ++i) x[i] = shift + XOffset + Interval * i;
    std::memset(x + Length, 0, static_cast<size_t>(Capacity - Length) * sizeof(double));
    DeleteArray(x_, Capacity);
    x_ = x;
    // A flag array without gaps below Length carries nothing.
    DeleteArray(flags_, Capacity);
    flags_ = nullptr;
  }
  XMode = KVR_XMODE_EXPLICIT;
  // A negative interval gives falling x.
  XAscending = !(Interval < 0.0) || Length < 2;
  HasGaps = false;
  // The offset is now contained in each stored x.
  XOffset = 0.0;
}

uint32_t CKVRChannel::CountValidFlags() const {
  if (!flags_) return Length;
  uint32_t n = 0;
  for (uint32_t i = 0; i < Length; ++i) n += flags_[i] == 0;
  return n;
}

// Keeps an equidistant channel as it is while the points fall on its grid, and converts it at the
// first one that does not. A channel without storage becomes explicit-x at once.
void CKVRChannel::AppendXY(double x, double value, uint8_t flag) {
  if (XMode != KVR_XMODE_EXPLICIT) {
    if (!values_ && !x_) {
      XMode = KVR_XMODE_EXPLICIT;
    } else if (XMode == KVR_XMODE_MATRIX) {
      return;
    } else {
      const double expected = XOffset + Interval * Length;
      // The tolerance is a thousandth of the interval. With offset 10, interval 0.5 and four
      // samples, 12 is expected: 12.0003 is accepted and takes the grid position, while 12.001
      // causes the conversion.
      if (std::fabs(x - expected) < 0.001 * Interval) {
        AppendValue(value, flag, 1);
        return;
      }
      ConvertToExplicitX(0.0);
    }
  }
  // Explicit-x storage holds no gap samples, so a flagged point is dropped.
  if (flag) return;
  if (Length == Capacity) Grow();
  if (!x_) x_ = NewZeroedArray<double>(Capacity);  // storage made before it became explicit-x
  // Equal neighbours still count as ascending.
  if (Length > 0 && XAscending && x < x_[Length - 1]) XAscending = false;
  x_[Length] = x;
  values_[Length] = value;
  if (flags_) flags_[Length] = 0;
  ++Length;
}

int CKVRChannel::AppendRepeated(double value, uint8_t flag, uint32_t n, uint64_t limit) {
  // Checked before anything is allocated, so a refused run leaves the channel unchanged. The limit
  // lets the caller bound runs that have no data bytes of their own.
  if (n > limit || static_cast<uint64_t>(Length) + n > 0xFFFFFFFFu) return KVR_ERR_END_OF_DATA;
  if (n == 0) return 0;
  if (Capacity < static_cast<uint64_t>(Length) + n) {
    if (GrowStep < n) {
      SetCapacity(Length + n);
    } else {
      SetCapacity(std::max<uint32_t>(AddCapped(Capacity, GrowStep), Length + n));
    }
  }
  std::fill(values_ + Length, values_ + Length + n, value);
  if (flag) EnsureFlags();
  // A flag of 0 is written too, because these slots may hold flags of earlier samples.
  if (flags_) std::memset(flags_ + Length, flag, n);
  if (flag) HasGaps = true;
  Length += n;
  return 0;
}

// Appends up to n items and returns KVR_ERR_END_OF_DATA when fewer were available; the whole items
// read until then stay in the channel.
int CKVRChannel::AppendItems(CKVRFile& file, uint32_t n, const sample_decoder::Decoder& decoder) {
  const uint64_t w = decoder.width;
  // Never allocate for more items than the stream still holds, nor past the
  // 32-bit length.
  uint64_t m = std::min<uint64_t>(n, file.BytesLeft() / w);
  m = std::min<uint64_t>(m, 0xFFFFFFFFu - Length);
  MakeRoomFor(static_cast<uint32_t>(m));
  // The bytes pass through a small buffer, so that the fresh value array is
  // written once, by the kernel.
  alignas(64) uint8_t bytes[1u << 14];
  const uint64_t perRead = sizeof bytes / w;
  uint64_t done = 0;
  while (done < m) {
    const size_t want = static_cast<size_t>(std::min(perRead, m - done) * w);
    const size_t got = file.ReadBytes(bytes, want);
    // A trailing partial item is left out by the division.
    const uint32_t items = static_cast<uint32_t>(got / w);
    decoder(bytes, decoder.width, items, values_ + Length);
    if (flags_) std::memset(flags_ + Length, 0, items);
    Length += items;
    done += items;
    if (got < want) return KVR_ERR_END_OF_DATA;
  }
  if (m < n) {
    // The whole request could not be met: consume the rest, as a read of
    // n items would have.
    file.Seek(0, 2);
    return KVR_ERR_END_OF_DATA;
  }
  return 0;
}

void CKVRChannel::AppendDecoded(const sample_decoder::Decoder& decoder, const uint8_t* src, size_t stride,
                                uint32_t n) {
  if (n == 0) return;
  MakeRoomFor(n);
  decoder(src, stride, n, values_ + Length);
  if (flags_) std::memset(flags_ + Length, 0, n);
  Length += n;
}

int CKVRChannel::AppendUInt8Samples(CKVRFile& file, uint32_t n, double factor, double offset) {
  return AppendItems(file, n, MakeDecoder(ItemType::kUInt8, factor, offset));
}
int CKVRChannel::AppendInt8Samples(CKVRFile& file, uint32_t n, double factor, double offset) {
  return AppendItems(file, n, MakeDecoder(ItemType::kInt8, factor, offset));
}
int CKVRChannel::AppendUInt16Samples(CKVRFile& file, uint32_t n, double factor, double offset) {
  return AppendItems(file, n, MakeDecoder(ItemType::kUInt16, factor, offset));
}
int CKVRChannel::AppendInt16Samples(CKVRFile& file, uint32_t n, double factor, double offset) {
  return AppendItems(file, n, MakeDecoder(ItemType::kInt16, factor, offset));
}
int CKVRChannel::AppendUInt32Samples(CKVRFile& file, uint32_t n, double factor, double offset) {
  return AppendItems(file, n, MakeDecoder(ItemType::kUInt32, factor, offset));
}
int CKVRChannel::AppendInt32Samples(CKVRFile& file, uint32_t n, double factor, double offset) {
  return AppendItems(file, n, MakeDecoder(ItemType::kInt32, factor, offset));
}
int CKVRChannel::AppendFloatSamples(CKVRFile& file, uint32_t n, double factor, double offset) {
  return AppendItems(file, n, MakeDecoder(ItemType::kFloat, factor, offset));
}
int CKVRChannel::AppendDoubleSamples(CKVRFile& file, uint32_t n, double factor, double offset) {
  return AppendItems(file, n, MakeDecoder(ItemType::kDouble, factor, offset));
}

// Unpacks n items of 1 to 32 bits into doubles. With delta, first is stored ahead of them and each
// item is a step added to a running sum, so n + 1 samples result.
int CKVRChannel::AppendPackedSamples(CKVRFile& file, uint32_t n, int8_t bits, double factor, double offset,
                                     bool delta, double first) {
  if (bits < 1 || bits > 32) return KVR_ERR_DATA_DAMAGED;
  const uint64_t bytes = (static_cast<uint64_t>(n) * static_cast<uint64_t>(bits) + 7) / 8;
  // With delta this wraps to 0 for the largest n, but the 64-bit length check below refuses that
  // case before the value is used.
  const uint32_t slots = n + (delta ? 1u : 0u);
  if (bytes > file.BytesLeft() || static_cast<uint64_t>(Length) + n + (delta ? 1 : 0) > 0xFFFFFFFFu) {
    file.Seek(0, 2);  // a read of that many bytes would have consumed the rest
    return KVR_ERR_END_OF_DATA;
  }
  MakeRoomFor(slots);
  double* dst = values_ + Length;
  // The packed bytes are read into the end of the very slots they decode to, which saves a second
  // buffer. Three 12-bit items take 5 bytes and 24 bytes of slots, so they start at byte 19.
  unsigned char* tail = reinterpret_cast<unsigned char*>(dst) + static_cast<size_t>(slots) * 8 - bytes;
  // Length has not moved yet, so a short read adds no samples.
  if (file.ReadBytes(tail, static_cast<size_t>(bytes)) < bytes) return KVR_ERR_END_OF_DATA;

  uint32_t out = 0;
  int32_t bias = 0;
  if (delta) {
    dst[out++] = first;
    // The raw number that stands for a step of zero. With factor 0.5 and offset -100 it is 200;
    // raw items 203 and 198 then give sums of 3 and 1, thus first + 1.5 and first + 0.5.
    bias = RoundToInt(-offset / factor);
  }
  // Items are taken most significant bit first; a byte is loaded only when the
  // current item needs it, so the writes (which trail the reads) never reach
  // bytes still to be decoded.
  const uint64_t mask = bits == 32 ? 0xFFFFFFFFull : ((1ull << bits) - 1);
  uint64_t acc = 0;
  int accBits = 0;
  size_t pos = 0;
  uint32_t sum = 0;
  for (uint32_t k = 0; k < n; ++k) {
    // At most 39 bits are pending after a load, so the accumulator has room for 32-bit items at
    // any bit position. Older bits above them are masked off.
    while (accBits < bits) {
      acc = (acc << 8) | tail[pos++];
      accBits += 8;
    }
    const uint32_t r = static_cast<uint32_t>((acc >> (accBits - bits)) & mask);
    accBits -= bits;
    if (delta) {
      sum += r - static_cast<uint32_t>(bias);  // 32-bit wrap, as the writer's running sum
      dst[out++] = first + factor * static_cast<double>(static_cast<int32_t>(sum));
    } else {
      dst[out++] = offset + factor * static_cast<double>(r);
    }
  }
  if (flags_) std::memset(flags_ + Length, 0, out);
  Length += out;
  return 0;
}

// Can only clear XAscending: repairing an x that was out of order does not set it again, as that
// would need a look at all samples.
void CKVRChannel::SetX(uint32_t index, double x) {
  if (XMode != KVR_XMODE_EXPLICIT || index >= Length || !x_) return;
  x_[index] = x;
  if ((index > 0 && x < x_[index - 1]) || (index + 1 < Length && x > x_[index + 1])) XAscending = false;
}

void CKVRChannel::FillX(double x) {
  if (XMode != KVR_XMODE_EXPLICIT || !x_) return;
  std::fill(x_, x_ + Length, x);
  XAscending = true;
}

// ---- Text channels -------------------------------------------------------------

uint32_t CKVRChannel::AddTextValue(const CKVRString& text, bool searchAll) {
  if (TextValues.empty()) TextValues.emplace_back();
  if (text.GetLength() == 0) return 0;
  const size_t count = TextValues.size();
  if (count >= 2 && TextValues.back() == text) return static_cast<uint32_t>(count - 1);
  // The full search stops being used beyond 99 entries, which bounds the cost per sample; longer
  // lists may hold the same text twice.
  if (searchAll && count >= 2 && count <= 99) {
    for (size_t i = 1; i < count; ++i)
      if (TextValues[i] == text) return static_cast<uint32_t>(i);
  }
  TextValues.push_back(text);
  return static_cast<uint32_t>(count);
}

// Fills skipped indices with empty texts, so setting index 5 in an empty list makes six entries.
// The upper bound keeps a huge index from allocating a huge list.
void CKVRChannel::SetTextValue(uint32_t index, const CKVRString& text) {
  if (index >= kMaxTextIndex) return;
  if (TextValues.size() < static_cast<size_t>(index) + 1) TextValues.resize(static_cast<size_t>(index) + 1);
  TextValues[index] = text;
}

CKVRString CKVRChannel::GetTextValue(uint32_t index) const {
  if (index == 0 || index >= TextValues.size()) return CKVRString();
  return TextValues[index];
}

// Puts the text in place of {} in the template: "log/{}.txt" with the text "a1" gives
// "log/a1.txt".
CKVRString CKVRChannel::GetLinkText(uint32_t index) const {
  if (index == 0 || index >= TextValues.size()) return CKVRString();
  if (LinkTemplate.GetLength() == 0) return TextValues[index];
  CKVRString link = LinkTemplate;
  link.Replace("{}", TextValues[index].CStr());
  return link;
}

// Index 0 counts once the list has entries, so GetTextAtValue shows a value of 0 as empty text
// rather than as a number.
bool CKVRChannel::IsTextIndex(double value) const {
  const int i = RoundToInt(value);
  return i >= 0 && static_cast<size_t>(i) < TextValues.size();
}

CKVRString CKVRChannel::GetTextAtValue(double value) const {
  if (IsTextIndex(value)) return GetLinkText(static_cast<uint32_t>(RoundToInt(value)));
  return CKVRString::FormatReal(value, 3, '.');
}

CKVRString CKVRChannel::GetLinkLabel() const {
  if (!IsText) return CKVRString();
  if (LinkTemplate.GetLength() == 0) return CKVRString("@Link");
  return CKVRString("@Link:") + LinkTemplate;
}

// ---- Lock ----------------------------------------------------------------------

int CKVRChannel::Lock() {
  if (!lock_) return KVR_ERR_LOCK_TIMEOUT;
  if (WaitForHandle(&lock_, 0)) return 0;
  if (WaitForHandle(&lock_, 30000)) return 0;
  return KVR_ERR_LOCK_TIMEOUT;
}

int CKVRChannel::Unlock() {
  if (!lock_) return KVR_ERR_SEMAPHORE;
  return ReleaseSemaphoreHandle(&lock_, 1, nullptr) == 0 ? 0 : KVR_ERR_SEMAPHORE;
}

// The length prefix keeps pairs apart that join to the same text: "ab" with "c" gives "2:abc", "a"
// with "bc" gives "1:abc".
std::string KVRNameGroupKey(const CKVRString& name, const CKVRString& group) {
  std::string key = std::to_string(name.GetLength());
  key += ':';
  key.append(name.CStr(), static_cast<size_t>(name.GetLength()));
  key.append(group.CStr(), static_cast<size_t>(group.GetLength()));
  return key;
}
