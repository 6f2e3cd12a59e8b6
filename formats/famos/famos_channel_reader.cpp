// The channel side of the FAMOS reader: version-2 channels with one or two
// components, single values, version-1 channels, interleaved buffers and
// digital words split per bit.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "formats/famos/famos_file.h"
#include "formats/famos/famos_number_formats.h"
#include "foundation/byte_order.h"
#include "foundation/checked_math.h"
#include "foundation/numeric.h"
#include "foundation/sample_decoder.h"
#include "foundation/status.h"
#include "model/channel.h"
#include "model/channel_list.h"

namespace {

using namespace famos;

// Bytes per sample of a number format; 0 for the formats that are not read.
int FormatWidth(int32_t format) {
  // The 0 of an unread format doubles as a sentinel: callers test it before they divide by the
  // width or build a stride from it.
  switch (format) {
    case kFormatUInt8:
    case kFormatInt8: return 1;
    case kFormatUInt16:
    case kFormatInt16:
    case kFormatDigital16: return 2;
    case kFormatUInt32:
    case kFormatInt32:
    case kFormatFloat: return 4;
    case kFormatDouble: return 8;
    case kFormatUInt48: return 6;
    default: return 0;
  }
}

// Signed and unsigned formats of one width share a sample type. Digital words get their own, which
// SplitDigitalChannels later uses to find the channels to split.
int16_t SourceTypeOf(int32_t format) {
  switch (format) {
    case kFormatUInt8:
    case kFormatInt8: return KVR_SAMPLE_INT8;
    case kFormatUInt16:
    case kFormatInt16: return KVR_SAMPLE_INT16;
    case kFormatUInt32:
    case kFormatInt32: return KVR_SAMPLE_INT32;
    case kFormatFloat: return KVR_SAMPLE_FLOAT;
    case kFormatDouble: return KVR_SAMPLE_DOUBLE;
    case kFormatDigital16: return KVR_SAMPLE_DIGITAL;
    case kFormatUInt48: return KVR_SAMPLE_OTHER8;
    default: return KVR_SAMPLE_DOUBLE;
  }
}

// Decides whether factor and offset apply. The range test relies on the order of the format
// constants: digital words, float and double must stay outside it, or they would be scaled too.
bool IsIntegerFormat(int32_t format) {
  return (format >= kFormatUInt8 && format <= kFormatInt32) || format == kFormatUInt48;
}

// The item of a number format that is read; digital words are signed where
// signedDigital says so.
bool ItemOf(int32_t format, bool signedDigital, sample_decoder::ItemType& item) {
  using sample_decoder::ItemType;
  switch (format) {
    case kFormatUInt8: item = ItemType::kUInt8; return true;
    case kFormatInt8: item = ItemType::kInt8; return true;
    case kFormatUInt16: item = ItemType::kUInt16; return true;
    case kFormatInt16: item = ItemType::kInt16; return true;
    case kFormatUInt32: item = ItemType::kUInt32; return true;
    case kFormatInt32: item = ItemType::kInt32; return true;
    case kFormatFloat: item = ItemType::kFloat; return true;
    case kFormatDouble: item = ItemType::kDouble; return true;
    case kFormatDigital16: item = signedDigital ? ItemType::kInt16 : ItemType::kUInt16; return true;
    case kFormatUInt48: item = ItemType::kUInt48; return true;
    default: return false;
  }
}

// One kernel per block, chosen by the number format.
void DecodeBlock(int32_t format, bool signedDigital, const uint8_t* src, size_t stride, uint32_t count,
                 double* dst, double factor, double offset, bool scaled) {
  sample_decoder::ItemType item;
  // A format that is not read leaves dst untouched, so callers rule it out by its width first.
  if (!ItemOf(format, signedDigital, item)) return;
  using sample_decoder::Scaling;
  // FAMOS samples are decoded as little-endian. Without scaling, the kernel is the kNone one,
  // whatever factor and offset hold.
  sample_decoder::KernelFor(item, sample_decoder::ByteOrder::kLittle,
                            scaled ? Scaling::kFactorOffset : Scaling::kNone)(src, stride, count, dst, factor,
                                                                              offset);
}

// Reads up to n items of the format, stride bytes apart, from the stream's
// position and hands each decoded chunk to sink; stops at the end of the
// data. Returns the number of items decoded.
template <class Sink>
uint32_t ReadItems(CKVRFile& file, int32_t format, bool signedDigital, int64_t stride, uint32_t n,
                   double factor, double offset, bool scaled, Sink&& sink) {
  const int width = FormatWidth(format);
  // A stride below the width would make items overlap; it counts as nothing to read.
  if (width == 0 || n == 0 || stride < width) return 0;
  constexpr int64_t kChunkBytes = 1 << 20;
  // Items per 1 MiB chunk: a stride of 8 gives 131072. A stride above 1 MiB would give 0 and a
  // loop without progress, so at least one item is taken.
  const uint32_t perChunk = static_cast<uint32_t>(std::max<int64_t>(1, kChunkBytes / stride));
  std::vector<uint8_t> bytes;
  std::vector<double> values(std::min(perChunk, n));
  uint32_t done = 0;
  while (done < n) {
    const uint32_t k = std::min(perChunk, n - done);
    // With width 2 and stride 8, a chunk of 3 items takes 24 bytes, gap included, so that the next
    // chunk starts on an item; as the last chunk it takes 18.
    const bool last = k == n - done;
    // The gap behind the last item need not be there.
    const int64_t want = (static_cast<int64_t>(k) - 1) * stride + width + (last ? 0 : stride - width);
    uint32_t got;
    // A single item is read by its width and the gap is skipped by a seek, so a huge byte distance
    // does not become a huge buffer.
    if (k == 1) {
      bytes.resize(static_cast<size_t>(width));
      if (file.ReadBytes(bytes.data(), static_cast<size_t>(width)) < static_cast<size_t>(width)) break;
      got = 1;
      if (!last) file.Seek(stride - width, 1);
    } else {
      bytes.resize(static_cast<size_t>(want));
      const size_t read = file.ReadBytes(bytes.data(), static_cast<size_t>(want));
      // Counts the items that are complete in what was read. With width 2 and stride 8, 17 bytes
      // give (17 - 2) / 8 + 1 = 2, and 18 bytes give 3, since the third item ends at byte 18.
      got = read < static_cast<size_t>(width)
                ? 0
                : static_cast<uint32_t>((static_cast<int64_t>(read) - width) / stride + 1);
      got = std::min(got, k);
      // The data ended early: the complete items still reach the sink, then reading stops.
      if (read < static_cast<size_t>(want)) {
        DecodeBlock(format, signedDigital, bytes.data(), static_cast<size_t>(stride), got, values.data(),
                    factor, offset, scaled);
        sink(values.data(), got);
        done += got;
        break;
      }
    }
    DecodeBlock(format, signedDigital, bytes.data(), static_cast<size_t>(stride), got, values.data(), factor,
                offset, scaled);
    sink(values.data(), got);
    done += got;
  }
  return done;
}

// A safe substring: empty outside the text.
CKVRString Part(const CKVRString& s, int from, int count = -1) {
  // A negative count means up to the end of the text. ReadChannelV1 cuts dates with this, so a
  // text that is too short gives empty parts.
  if (from < 0 || from >= s.GetLength()) return CKVRString();
  const int n = count < 0 ? s.GetLength() - from : std::min(count, s.GetLength() - from);
  CKVRString out;
  out.Assign(s.CStr() + from, n);
  return out;
}

// Date fields come from the file as 32-bit numbers; clamping keeps 70000 at 32767, where a plain
// cast would wrap it to 4464.
short ToShort(int32_t v) { return static_cast<short>(std::clamp<int32_t>(v, -32768, 32767)); }

}  // namespace

// What the keys of one channel say besides its components.
struct CKVRFamosFile::ChannelState {
  // Several |CN keys are joined with '|' into one name, which SplitDigitalChannels takes apart
  // again.
  CKVRString name;
  int names = 0;  // |CN keys read
  CKVRString comment;
  // Counts from 1 into m_groups; 0 or below means no group.
  int32_t group = 0;
  // Set by a |CD key. Without it the channel keeps the interval and x unit it has after Reset.
  bool hasX = false;
  double dx = 1.0;
  CKVRString xUnit;
  bool hasDate = false;
  CKVRTimeStamp start;
  // -1 stands for no color key.
  int32_t color = -1;
};

// |NT: day, month, year, hours, minutes, seconds with their fraction; 60 s
// are 59.
int CKVRFamosFile::ReadDateKey(ChannelState& state) {
  SkipBytes(2);
  int32_t length = 0, day = 0, month = 0, year = 0, hours = 0, minutes = 0;
  double seconds = 0.0;
  ReadIntField(length);
  ReadIntField(day);
  ReadIntField(month);
  ReadIntField(year);
  ReadIntField(hours);
  ReadIntField(minutes);
  ReadRealField(seconds);
  if (seconds == 60.0) seconds = 59.0;
  // The clock parts are clamped to short, and a fraction that is not finite becomes 0, so a
  // damaged key still gives a defined call.
  state.start.SetDateTime(ToShort(year), ToShort(month), ToShort(day), ToShort(hours), ToShort(minutes),
                          std::isfinite(seconds) ? seconds : 0.0);
  state.hasDate = true;
  return NextKey();
}

// |CD: sample step, calibrated flag, x unit.
int CKVRFamosFile::ReadXKey(ChannelState& state) {
  SkipBytes(2);
  int32_t length = 0, calibrated = 0, unitLength = 0;
  double dx = 1.0;
  // The fields have to be read in file order: length and calibrated are not used, but reading them
  // moves the stream on to the next field.
  ReadIntField(length);
  ReadRealField(dx);
  ReadIntField(calibrated);
  ReadIntField(unitLength);
  ReadStringField(state.xUnit, unitLength, false, kMaxUnitLength);
  state.dx = dx;
  state.hasX = true;
  return NextKey();
}

// The keys of one component, in any order, up to the next |CG, a second |CC
// or a key that does not belong to a component.
int CKVRFamosFile::ReadComponent(int32_t position, Component& component, ChannelState& state) {
  // Collects keys until one ends the component. Texts and dates go to the state, numbers to the
  // component. Once the position is valid the result is 0: a key that cannot be read just ends the
  // loop, and what was gathered so far stands.
  if (position < 0 || SeekTo(position) != 0) return KVR_ERR_INDEX_RANGE;
  int result = ReadKeyName();
  bool haveComponent = false;
  while (result == 0) {
    if (m_key == "CC") {
      // A second |CC starts the next component; without this check its values would overwrite
      // those of the first.
      if (haveComponent) break;
      haveComponent = true;
      SkipBytes(2);
      int32_t length = 0;
      ReadIntField(length);
      ReadIntField(component.index);
      ReadIntField(component.digital);
      result = NextKey();
    } else if (m_key == "CP") {
      SkipBytes(2);
      int32_t length = 0;
      ReadIntField(length);
      ReadIntField(component.bufferRef);
      ReadIntField(component.bytes);
      ReadIntField(component.format);
      ReadIntField(component.bits);
      ReadIntField(component.mask);
      ReadIntField(component.offset);
      ReadIntField(component.directCount);
      ReadIntField(component.distance);
      result = NextKey();
    } else if (m_key == "Cb") {
      // The buffer key is passed over here. ReadBuffer finds it later through the component's
      // buffer reference.
      result = PassOverKey();
    } else if (m_key == "CR") {
      SkipBytes(2);
      int32_t length = 0, calibrated = 0, unitLength = 0;
      ReadIntField(length);
      ReadIntField(component.transform);
      ReadRealField(component.factor);
      ReadRealField(component.scaleOffset);
      ReadIntField(calibrated);
      ReadIntField(unitLength);
      ReadStringField(component.unit, unitLength, false, kMaxUnitLength);
      // Transform 0 means no scaling, so any factor and offset in the key are replaced by the
      // neutral 1 and 0.
      if (component.transform == 0) {
        component.factor = 1.0;
        component.scaleOffset = 0.0;
      }
      result = NextKey();
    } else if (m_key == "CN") {
      SkipBytes(2);
      int32_t length = 0, reserved = 0, bit = 0, nameLength = 0, commentLength = 0;
      CKVRString name;
      ReadIntField(length);
      ReadIntField(state.group);
      ReadIntField(reserved);
      ReadIntField(bit);
      // The names of an x component are not used; several channels of a
      // damaged file may share that component, so its texts are passed over.
      const int32_t keep = component.index == 2 ? 0 : INT32_MAX;
      ReadIntField(nameLength);
      ReadStringField(name, nameLength, false, keep);
      ReadIntField(commentLength);
      ReadStringField(state.comment, commentLength, false, keep);
      // Two |CN keys "a" and "b" give the name "a|b". The comment is not joined: the last key's
      // text stays.
      if (state.names++ > 0) state.name += '|';
      state.name += name;
      result = NextKey();
    } else if (m_key == "ND") {
      SkipBytes(2);
      int32_t length = 0, r = 0, g = 0, b = 0;
      ReadIntField(length);
      ReadIntField(r);
      ReadIntField(g);
      ReadIntField(b);
      // Red is the lowest byte: r 255, g 128, b 0 give 255 + 32768 = 33023. The sum is formed in
      // 64 bits because damaged values could overflow 32; the cast then keeps the low 32 bits.
      const int64_t color = int64_t{r} + 256 * int64_t{g} + 65536 * int64_t{b};
      state.color = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(color)));
      result = NextKey();
    } else if (m_key == "CD") {
      result = ReadXKey(state);
    } else if (m_key == "NT") {
      result = ReadDateKey(state);
    } else if (m_key == "CZ") {
      result = PassOverKey();
    } else {
      break;
    }
  }
  return 0;
}

// Looks up the |Cb key that a component refers to and fills the buffer from it. An entry of 0 in
// m_buffers marks a reference without a key. The call moves the stream, so SeekDataKey has to
// follow before samples are read.
int CKVRFamosFile::ReadBuffer(const Component& component, Buffer& buffer) {
  const int32_t reference = component.bufferRef;
  if (reference < 0 || static_cast<size_t>(reference) >= m_buffers.size() ||
      m_buffers[static_cast<size_t>(reference)] == 0)
    return KVR_ERR_KEY_MISSING;
  if (SeekTo(m_buffers[static_cast<size_t>(reference)]) != 0 || ReadKeyName() != 0 || !(m_key == "Cb"))
    return KVR_ERR_KEY_MISSING;
  SkipBytes(2);
  int32_t length = 0, userBytes = 0, ownReference = -1, size = 0, unused = 0;
  ReadIntField(length);
  ReadIntField(buffer.count);
  ReadIntField(userBytes);
  // With any count but 1 the remaining fields are not read and keep the values the caller passed
  // in.
  if (buffer.count != 1) return 0;
  ReadIntField(ownReference);
  // The key repeats its own reference number; a mismatch means the index led to the wrong buffer.
  if (ownReference != reference) return KVR_ERR_KEY_MISSING;
  ReadIntField(buffer.dataKey);
  ReadIntField(buffer.offset);
  ReadIntField(size);
  ReadIntField(buffer.firstOffset);
  ReadIntField(buffer.filled);
  ReadIntField(unused);
  ReadRealField(buffer.x0);
  ReadRealField(buffer.addTime);
  return 0;
}

namespace {

// n = filled bytes / bytes per sample. A width that does not match its
// number format is damage; a width of 0 or below, or a format that is not
// read, gives no samples. The count never passes what the file can hold.
int SampleCount(const CKVRFamosFile::Component& c, const CKVRFamosFile::Buffer& b, int64_t fileSize,
                uint32_t& n) {
  n = 0;
  const int width = FormatWidth(c.format);
  if (c.bytes <= 0 || width == 0) return 0;
  if (c.bytes != width) return KVR_ERR_KEY_MISSING;
  if (b.filled <= 0) return 0;
  // With width 2, 1001 filled bytes give 500 samples, the odd byte being dropped. If the whole
  // file has just 400 bytes, the count is cut to 200, so a false size cannot cause a huge
  // reservation.
  n = static_cast<uint32_t>(std::min<int64_t>(b.filled / width, fileSize / width));
  return 0;
}

// The sum is formed in 64 bits and held at the int32 limits, since both offsets come from the file
// and their sum could overflow.
int32_t AddOffset(int32_t a, int32_t b) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + b, INT32_MIN, INT32_MAX));
}

}  // namespace

// n consecutive samples by the block append operations: integer formats
// scaled, float, double and digital words as they are (unless scaleFloats).
// A file that ends inside the samples leaves those read so far.
int CKVRFamosFile::ReadSamples(CKVRChannel& channel, const Component& c, uint32_t n, bool scaleFloats) {
  // Formats that are not scaled get factor 1 and offset 0 even where the component carries others.
  const bool scaled = scaleFloats || IsIntegerFormat(c.format);
  const double factor = scaled ? c.factor : 1.0;
  const double offset = scaled ? c.scaleOffset : 0.0;
  sample_decoder::ItemType item;
  // The stream must already stand at the first sample. Digital words are decoded unsigned here, so
  // a word with its top bit set gives 32768 or more.
  if (ItemOf(c.format, false, item))
    channel.AppendItems(m_file, n, sample_decoder::MakeDecoder(item, factor, offset));
  return 0;
}

// A component whose samples stand byte-distance bytes apart in its buffer:
// it starts at the buffer's offset plus its own |CP offset, and each sample
// takes its width plus the distance of the filled bytes. Scaled as the block
// path scales; values appended (x 0 until the x values come), or x values
// set in order. Reading stops at the end of the file.
int CKVRFamosFile::ReadStrided(CKVRChannel& channel, const Component& c, const Buffer& b, bool asX) {
  const int width = FormatWidth(c.format);
  if (c.distance < 0 || width == 0 || c.bytes <= 0 || b.filled <= 0) return 0;
  // Width 2 and distance 6 give a stride of 8, so 80 filled bytes hold 10 samples. Both terms are
  // 64-bit, as the distance may be close to the int32 limit.
  const int64_t stride = int64_t{width} + c.distance;
  const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(b.filled / stride, m_size / stride));
  // Unlike the block path, this one adds the component's own offset, because it picks out its
  // samples itself and needs no later split.
  const int result = SeekDataKey(b.dataKey, AddOffset(b.offset, c.offset));
  if (result != 0) return result;
  if (!asX)
    channel.Reserve(
        ClampCount(std::min<uint64_t>(n, m_file.BytesLeft() / static_cast<uint64_t>(stride) + 1)));
  uint32_t index = 0;
  // asX also selects the sign of digital words: signed as x values, unsigned as samples.
  ReadItems(m_file, c.format, asX, stride, n, c.factor, c.scaleOffset, IsIntegerFormat(c.format),
            [&](const double* v, uint32_t k) {
              for (uint32_t i = 0; i < k; ++i) {
                if (asX)
                  channel.SetX(index++, v[i]);
                else
                  channel.AppendValue(v[i]);
              }
            });
  if (!asX) channel.FillX(0.0);
  return 0;
}

// n consecutive x values; integer formats scaled. A read past the end
// repeats the last value read.
int CKVRFamosFile::ReadXValues(CKVRChannel& channel, const Component& c, uint32_t n) {
  const int width = FormatWidth(c.format);
  // Never more x values than the channel has samples; surplus ones in the file are left unread.
  const uint32_t wanted = std::min(n, channel.Length);
  const bool scaled = IsIntegerFormat(c.format);
  uint32_t index = 0;
  double last = 1e300;
  ReadItems(m_file, c.format, true, width, wanted, c.factor, c.scaleOffset, scaled,
            [&](const double* v, uint32_t k) {
              for (uint32_t i = 0; i < k; ++i) channel.SetX(index++, v[i]);
              if (k) last = v[k - 1];
            });
  // If the file ends after x values 0, 1, 2 of 5, the rest become 2, 2. If none could be read, the
  // caller's fill value stays.
  if (index > 0)
    while (index < wanted) channel.SetX(index++, last);
  return 0;
}

// Reads one channel through the positions that IndexKeys collected: first the |CG key with its
// optional |CD and |NT, then the first component and its buffer, then the samples, and for x/y
// data the second component with the x values. The channel's properties are set before the
// samples, so they are there even when the samples are left to a split.
int CKVRFamosFile::ReadChannelV2(CKVRChannel& channel, uint32_t index) {
  if (index >= m_channelKeys.size()) return KVR_ERR_INDEX_RANGE;
  const int32_t position = m_channelKeys[index];
  if (position < 0 || SeekTo(position) != 0) return KVR_ERR_KEY_MISSING;
  int result = ReadKeyName();
  if (result != 0) return result;
  // A |CI entry is a channel of its own kind: it has no components or buffer and is read
  // completely from this position.
  if (m_key == "CI") return ReadSingleValue(channel, index);
  if (!(m_key == "CG")) return KVR_ERR_KEY_MISSING;

  channel.Reset();
  ChannelState state;
  state.start = channel.GetStartTime();  // now, at whole seconds
  SkipBytes(2);
  int32_t length = 0, components = 0, fieldType = 0;
  ReadIntField(length);
  ReadIntField(components);
  ReadIntField(fieldType);
  NextKey();
  // |CD and |NT may both stand before the first component, in either order; each handler moves on
  // to the next key, so two rounds cover both.
  for (int k = 0; k < 2; ++k) {
    if (m_key == "CD")
      ReadXKey(state);
    else if (m_key == "NT")
      ReadDateKey(state);
  }
  const bool withX = fieldType == 2 || fieldType == 3;
  if (withX) channel.SetXMode(KVR_XMODE_EXPLICIT);

  if (index >= m_firstComponents.size()) return KVR_ERR_INDEX_RANGE;
  Component first;
  result = ReadComponent(m_firstComponents[index], first, state);
  if (result != 0) return result;
  Buffer buffer;
  result = ReadBuffer(first, buffer);
  if (result != 0) return result;
  uint32_t n = 0;
  result = SampleCount(first, buffer, m_size, n);
  if (result != 0) return result;
  // From here the component's offset includes the buffer's first offset, so a non-zero sum also
  // marks the samples as interleaved further down.
  if (buffer.firstOffset > 0) first.offset = AddOffset(first.offset, buffer.firstOffset);

  channel.Name = state.name;
  channel.Comment = state.comment;
  channel.FilePath = m_path;
  // The group number counts from 1, so group 1 is m_groups[0]; a number past the end leaves the
  // channel without this group.
  if (state.group > 0 && static_cast<size_t>(state.group) <= m_groups.size())
    channel.Group = m_groups[static_cast<size_t>(state.group) - 1];
  CKVRTimeStamp start = state.start;
  if (buffer.addTime != 0.0 && std::isfinite(buffer.addTime)) start.AddSeconds(buffer.addTime);
  channel.SetStartTime(start);
  if (state.hasX) {
    channel.XUnit = state.xUnit;
    channel.Interval = state.dx;
  }
  channel.Unit = first.unit;
  channel.XOffset = buffer.x0;
  if (state.color != -1) channel.Color = state.color;
  if (first.digital != 1) channel.StorageType = KVR_SAMPLE_DIGITAL;

  // A component with a byte distance finds its own samples and never takes
  // part in a split.
  if (first.distance != 0) {
    result = ReadStrided(channel, first, buffer, false);
    if (result != 0) return result;
  } else {
    // An earlier channel of this buffer has already read all its samples. This one registers for
    // the split and returns without samples; SplitSharedBuffer fills in its values and source
    // type.
    if (m_bufferShared) {
      m_joinsSplit = true;
      return 0;
    }
    channel.Reserve(n);
    // The seek leaves out first.offset on purpose of the split: the whole buffer is read from its
    // start, and SplitSharedBuffer hands out the samples afterwards.
    result = SeekDataKey(buffer.dataKey, buffer.offset);
    if (result != 0) return result;
    ReadSamples(channel, first, n, false);
    // An offset inside the buffer means that samples of several channels alternate. The flag is
    // set after this channel's own read, so it affects the channels that follow.
    if (first.offset != 0) m_bufferShared = true;
  }
  channel.SourceType = SourceTypeOf(first.format);

  if (!withX) return 0;
  // -1 marks a channel without a second component, which x/y data cannot do without.
  if (index >= m_secondComponents.size() || m_secondComponents[index] == -1) return KVR_ERR_INDEX_RANGE;
  Component second;
  // The second component gets a state of its own, so its texts, date and color do not replace
  // those already gathered.
  ChannelState scratch;
  result = ReadComponent(m_secondComponents[index], second, scratch);
  if (result != 0) return result;
  Buffer xBuffer;
  result = ReadBuffer(second, xBuffer);
  if (result != 0) return result;
  uint32_t nx = 0;
  result = SampleCount(second, xBuffer, m_size, nx);
  if (result != 0) return result;
  if (xBuffer.firstOffset > 0) second.offset = AddOffset(second.offset, xBuffer.firstOffset);
  channel.XUnit = second.unit;
  // Fills every x first, so a sample whose x value is not in the file ends up with 1e300 instead
  // of an undefined value.
  channel.FillX(1e300);
  if (channel.Length == 0) channel.Reserve(nx);
  if (second.distance != 0) {
    result = ReadStrided(channel, second, xBuffer, true);
    if (result != 0) return result;
  } else {
    result = SeekDataKey(xBuffer.dataKey, xBuffer.offset);
    if (result != 0) return result;
    ReadXValues(channel, second, nx);
  }
  return 0;
}

// |CI: one value with its name, unit, comment and a time in seconds from
// 1980-01-01.
int CKVRFamosFile::ReadSingleValue(CKVRChannel& channel, uint32_t index) {
  (void)index;
  channel.Reset();
  SkipBytes(2);
  int32_t length = 0, group = 0, format = 0, nameLength = 0, unitLength = 0, commentLength = 0;
  CKVRString name, unit, comment;
  ReadIntField(length);
  ReadIntField(group);
  ReadIntField(format);
  ReadIntField(nameLength);
  ReadStringField(name, nameLength);
  const int width = format == kFormatUInt48 ? 0 : FormatWidth(format);
  if (width > 0) {
    uint8_t bytes[8];
    // The value is appended only when all its bytes were read; otherwise the channel stays empty
    // but still gets its name and unit.
    if (m_file.ReadBytes(bytes, static_cast<size_t>(width)) == static_cast<size_t>(width)) {
      double value = 0.0;
      DecodeBlock(format, true, bytes, 8, 1, &value, 1.0, 0.0, false);
      channel.AppendValue(value);
      channel.SourceType = SourceTypeOf(format);
    }
  }
  SkipBytes(1);
  ReadIntField(unitLength);
  ReadStringField(unit, unitLength);
  ReadIntField(commentLength);
  ReadStringField(comment, commentLength);
  double seconds = 0.0;
  // A time that is missing or not finite counts as 0 and gives 1980-01-01 itself; 86400 would give
  // 1980-01-02.
  if (m_file.ReadDoubleSwapped(&seconds, false) != 1 || !std::isfinite(seconds)) seconds = 0.0;
  channel.Name = name;
  channel.Comment = comment;
  channel.FilePath = m_path;
  if (group > 0 && static_cast<size_t>(group) <= m_groups.size())
    channel.Group = m_groups[static_cast<size_t>(group) - 1];
  channel.SetStartTime(CKVRTimeStamp(1980, 1, 1, 0, 0, 0.0).PlusSeconds(seconds));
  channel.XUnit.Clear();
  channel.Unit = unit;
  channel.Interval = 1.0;
  channel.XOffset = 0.0;
  return 0;
}

// Version 1 has no index of channel positions: each call walks the keys from the start of the file
// in the order |CD, |CR, an optional |NT, |CP, |CJ, |CS, and stops with the error of the first one
// that is missing.
int CKVRFamosFile::ReadChannelV1(CKVRChannel& channel, uint32_t index) {
  SeekTo(0);
  m_key.Clear();
  int result = NextKey();
  if (result != 0) return result;

  result = FindKey("CD");
  if (result != 0) return result;
  double dx = 1.0, x0 = 0.0;
  int32_t unitLength = 0;
  CKVRString xUnit;
  ReadRealField(dx);
  SkipBytes(2);
  ReadRealField(x0);
  SkipBytes(2);
  ReadIntField(unitLength);
  ReadStringField(xUnit, unitLength);
  NextKey();

  result = FindKey("CR");
  if (result != 0) return result;
  int32_t entries = 0;
  ReadIntField(entries);
  // Either a single scaling entry serves every channel, or there is one per channel and the index
  // must be among them.
  if (entries != 1 && (entries <= 0 || index >= static_cast<uint32_t>(entries))) return KVR_ERR_INDEX_RANGE;
  // Entries vary in length with their unit text, so the earlier ones have to be read to reach the
  // right one: index 2 reads three, and the last one's values remain.
  const uint32_t toRead = entries == 1 ? 1 : index + 1;
  double factor = 1.0, offset = 0.0;
  CKVRString unit;
  for (uint32_t e = 0; e < toRead; ++e) {
    // Ends the loop at the end of the file, however large a count a damaged key gives.
    if (m_file.BytesLeft() == 0) return KVR_ERR_END_OF_DATA;
    SkipBytes(4);
    ReadRealField(factor);
    ReadRealField(offset);
    SkipBytes(10);
    ReadIntField(unitLength);
    ReadStringField(unit, unitLength);
  }
  result = NextKey();
  if (result != 0) return result;

  CKVRTimeStamp start;  // day 0 without a date key
  while (!(m_key == "NT") && !(m_key == "CP")) {
    result = PassOverKey();
    if (result != 0) return result;
  }
  if (m_key == "NT") {
    CKVRString date, time;
    SkipBytes(5);
    ReadStringField(date, 10, true);
    SkipBytes(4);
    ReadStringField(time, 11, true);
    // The date is cut by position: "24.12.1998" gives day "24", month "12" and, from position 6,
    // year "1998". The time "10:30:15.50" likewise gives 10, 30 and 15.5.
    start.SetDateTime(ToShort(Part(date, 6).ToLong()), ToShort(Part(date, 3, 2).ToLong()),
                      ToShort(Part(date, 0, 2).ToLong()), ToShort(Part(time, 0, 2).ToLong()),
                      ToShort(Part(time, 3, 2).ToLong()), Part(time, 6).ToDouble());
    NextKey();
    while (!(m_key == "CP")) {
      result = PassOverKey();
      if (result != 0) return result;
    }
  }

  int32_t keyVersion = 0, descriptions = 1, format = 0, unused = 0;
  CKVRString name;
  ReadIntField(keyVersion);
  if (keyVersion == 3) {
    ReadIntField(unused);
    ReadIntField(unused);
    ReadIntField(descriptions);
    if (descriptions == 1) {
      ReadIntField(format);
      ReadIntField(unused);
    } else if (descriptions > 1) {
      // An index past the last description uses the last one. Each round overwrites format and
      // name, so those of description "last" remain.
      const uint32_t last = std::min<uint32_t>(index, static_cast<uint32_t>(descriptions) - 1);
      for (uint32_t d = 0; d <= last && m_file.BytesLeft() > 0; ++d) {
        ReadIntField(format);
        ReadIntField(unused);
        ReadStringField(name, 100, true);
      }
    }
  } else {
    ReadIntField(format);
    ReadIntField(unused);
  }
  NextKey();

  result = FindKey("CJ");
  if (result != 0) return result;
  int32_t bytes = 0;
  ReadIntField(bytes);
  NextKey();
  result = FindKey("CS");
  if (result != 0) return result;
  int32_t dataLength = 0;
  ReadIntField(dataLength);
  const int width = FormatWidth(format);
  // 418 bytes at width 2 give (418 - 18) / 2 = 200 samples. Fewer than 18 bytes would make the
  // difference negative and the cast huge, so they give 0.
  const uint32_t n =
      bytes < 18 || width == 0 || format == kFormatUInt48 ? 0u : static_cast<uint32_t>((bytes - 18) / width);

  channel.Reset();
  channel.XUnit = xUnit;
  channel.Unit = unit;
  channel.Interval = dx;
  channel.XOffset = x0;
  channel.SetStartTime(start);
  // Without a name in the file, the channel takes the file's name up to its last dot:
  // "data/run1.dat" gives "run1".
  if (name.GetLength() == 0) {
    CKVRString file = m_path.ToBackslashes().FileName();
    const int dot = file.ReverseFindChar('.');
    name = dot >= 0 ? file.Left(dot) : file;
  }
  channel.Name = name;
  channel.FilePath = m_path;

  // descriptions starts at 1 and changes only under key version 3, so sharing is the usual case:
  // channel 0 reads all samples and the others return empty for SplitSharedBuffer to fill.
  if (descriptions != 0) {
    m_bufferShared = true;
    if (index != 0) return 0;
  }
  Component c;
  c.format = format;
  c.factor = factor;
  c.scaleOffset = offset;
  // The stream has stood at the first sample since the |CS length was read; nothing between there
  // and ReadSamples may move it. The reservation is held to what the file still contains.
  channel.Reserve(std::min<uint64_t>(n, m_file.BytesLeft() / (width ? width : 1)));
  ReadSamples(channel, c, n, false);
  channel.SourceType = SourceTypeOf(format);
  return 0;
}

int CKVRFamosFile::ReadChannel(CKVRChannel& channel, uint32_t index) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  // The key index is built once, on the first read, and serves all later calls.
  if (!m_keysIndexed) {
    const int result = IndexKeys();
    if (result != 0) return result;
  }
  // Indexing or an earlier channel has left the stream and m_key somewhere in the file, so both
  // are reset before the next walk.
  SeekTo(0);
  m_key.Clear();
  if (m_version == 1) return ReadChannelV1(channel, index);
  if (m_version == 2) {
    SkipBytes(4);
    return ReadChannelV2(channel, index);
  }
  channel.ConvertToEquidistant(false, false);
  return KVR_ERR_FAMOS_VERSION;
}

// The first of the channels holds the whole buffer; channel j takes the
// samples j, j + N, j + 2N, ...
void CKVRFamosFile::SplitSharedBuffer(CKVRChannelList& list, const std::vector<uint32_t>& channels) {
  // A single channel already holds exactly its own samples.
  if (channels.size() < 2) return;
  const uint32_t groups = static_cast<uint32_t>(channels.size());
  CKVRChannel& source = list[channels[0]];
  const uint32_t total = source.Length;
  const double* values = source.ValueData();
  for (uint32_t j = 1; j < groups; ++j) {
    CKVRChannel& target = list[channels[j]];
    target.Reserve(total / groups);
    target.SourceType = source.SourceType;
    // With 3 channels and 10 samples, channel 1 takes 1, 4, 7, channel 2 takes 2, 5, 8, and the
    // source keeps 0, 3, 6, 9. The 64-bit index cannot wrap near the end of a very long buffer.
    for (uint64_t i = j; i < total; i += groups) target.AppendValue(values[i]);
  }
  double* own = source.ValueData();
  uint32_t kept = 0;
  // The source is thinned out in place, which overwrites its values, so this must come after the
  // other channels have copied theirs. The write position never passes the read position.
  for (uint64_t i = 0; i < total; i += groups) own[kept++] = own[i];
  if (kept < total) source.Crop(0, kept, true);
}

// A digital channel named 'a|b|c' becomes one channel per name part holding
// bit m of each word; bits from 16 on do not exist, so at most 16 parts.
void CKVRFamosFile::SplitDigitalChannels(CKVRChannelList& list, uint32_t first) {
  uint32_t i = first;
  while (i < list.GetCount()) {
    CKVRChannel& channel = list[i];
    if (channel.SourceType != KVR_SAMPLE_DIGITAL || channel.Name.FindChar('|') < 0) {
      ++i;
      continue;
    }
    std::vector<CKVRString> parts;
    const CKVRString name = channel.Name;
    int from = 0;
    while (static_cast<int>(parts.size()) < kMaxBitParts) {
      const int bar = name.FindChar('|', from);
      // An empty part, as in "a||c", still takes its place, so that "c" keeps bit 2.
      parts.push_back(Part(name, from, bar < 0 ? -1 : bar - from));
      if (bar < 0) break;
      from = bar + 1;
    }
    const uint32_t p = static_cast<uint32_t>(parts.size());
    for (uint32_t m = 0; m < p; ++m) {
      // The copies go in behind the original, which stays in the list until all of them are made.
      list.InsertCopy(channel, i + 1 + m);
      CKVRChannel& bitChannel = list[i + 1 + m];
      bitChannel.Name = parts[m];
      double* v = bitChannel.ValueData();
      for (uint32_t k = 0; k < bitChannel.Length; ++k) {
        const uint32_t word = static_cast<uint32_t>(DoubleToInt(v[k])) & 0xFFFFu;
        // The word 5, binary 101, of "a|b|c" gives a = 1, b = 0 and c = 1.
        v[k] = (word >> m) & 1u ? 1.0 : 0.0;
      }
    }
    list.RemoveAt(i);
    // Removing the original moves the copies to i up to i + p - 1, so this steps past them to the
    // next unread channel.
    i += p;
  }
}

int CKVRFamosFile::ReadChannels(CKVRChannelList& list, bool keep) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  if (!m_keysIndexed) {
    const int result = IndexKeys();
    if (result != 0) return result;
  }
  if (!keep) list.Clear();
  // Channels kept from before lie below this position and are left out of the digital split and
  // the conversion.
  const uint32_t first = list.GetCount();
  std::vector<uint32_t> split;
  if (m_version == 1) {
    m_bufferShared = false;
    for (uint32_t k = 0; k < m_v1Channels; ++k) {
      const uint32_t at = list.AddChannel();
      split.push_back(at);
      const int result = ReadChannel(list[at], k);
      // An error ends the whole read; the channels added so far stay in the list, not yet split.
      if (result != 0) return result;
    }
    if (m_bufferShared) SplitSharedBuffer(list, split);
    return 0;
  }
  if (m_version != 2) return KVR_ERR_FAMOS_VERSION;
  uint32_t read = 0;
  for (size_t d = 0; d < m_channelsBefore.size(); ++d) {
    m_bufferShared = false;
    split.clear();
    // The entries are running totals: with 2 and 5, the first round reads channels 0 and 1, the
    // second 2 to 4. A negative entry counts as 0, since the cast would turn it into a huge
    // number.
    while (read < static_cast<uint32_t>(std::max(m_channelsBefore[d], 0))) {
      const uint32_t at = list.AddChannel();
      // Taken before the read, so that the channel which switches sharing on can be told from
      // those that come after it.
      const bool wasShared = m_bufferShared;
      m_joinsSplit = false;
      const int result = ReadChannel(list[at], read++);
      if (result != 0) return result;
      // The split starts at the channel whose samples are interleaved and
      // takes the channels that left their samples to it; the others (read
      // before it, single values, components with a byte distance) keep
      // their own.
      if (m_bufferShared && !wasShared) split.assign(1, at);
      if (m_joinsSplit) split.push_back(at);
    }
    if (m_bufferShared) SplitSharedBuffer(list, split);
  }
  // Has to wait until every buffer is split: it inserts channels, which would shift the positions
  // held in split, and it needs each digital channel's own words.
  SplitDigitalChannels(list, first);
  for (uint32_t i = first; i < list.GetCount(); ++i) list[i].ConvertToEquidistant(false, false);
  // Comes last because the digital split creates new names that may clash with others.
  list.MakeUniqueNames();
  return 0;
}
