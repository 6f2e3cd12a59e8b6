// The FAMOS writer: version-2 files with one group key per channel group, a
// run of keys per channel, one |CS key with every sample and one |CT key per
// text property.
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "formats/famos/famos_file.h"
#include "formats/famos/famos_number_formats.h"
#include "foundation/numeric.h"
#include "foundation/property.h"
#include "foundation/status.h"
#include "model/channel.h"
#include "model/channel_list.h"
#include "model/measurement.h"

namespace {

// The shortest text that reads back as the same double, so that factors,
// offsets and x0 do not shift the decoded values; plain: without an exponent.
CKVRString Exact(double value, bool plain = false) {
  char text[400];  // the longest plain double has 309 digits before the point
  // Without a precision argument, to_chars yields the shortest digits that restore the value and
  // ignores the locale, so the point never turns into a comma: 0.1 stays "0.1".
  const auto r = plain ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
                       : std::to_chars(text, text + sizeof text, value);
  CKVRString out;
  // to_chars writes no terminating zero, so the length has to come from the returned end pointer.
  out.Assign(text, static_cast<int>(r.ptr - text));
  return out;
}

CKVRString Text(int64_t value) {
  // The longest int64 text, the minimum, has 20 characters with its sign.
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, value);
  CKVRString out;
  out.Assign(text, static_cast<int>(r.ptr - text));
  return out;
}

// "length,text" of a text field.
CKVRString Counted(const CKVRString& text) {
  // The length in front lets the text contain commas, semicolons and bars: "a;b" becomes "3,a;b".
  // An empty text still yields its two fields, "0,".
  CKVRString out = Text(text.GetLength());
  out += ',';
  out += text;
  return out;
}

// How one channel is coded.
struct Coding {
  uint16_t type = KVR_SAMPLE_DOUBLE;
  // Integer codings store the code (value - offset) / factor; the other codings leave both numbers
  // unused.
  double factor = 1.0;
  double offset = 0.0;
  int bytes = 8;
  int32_t format = famos::kFormatDouble;
  // The fields of the |CC key, whose length of 3 is written as a literal; a replacement must also
  // have three characters.
  const char* cc = "1,1";
};

// The |CP fields behind the buffer reference: bytes per sample, number
// format, significant bits, mask 0, offset 0, direct sequence number 1 and
// byte distance 0.
CKVRString SampleFields(int bytes, int32_t format) {
  // Begins with a comma because the caller has already written the reference: two bytes in format
  // 3 give ",2,3,16,0,0,1,0".
  CKVRString f(",");
  f << Text(bytes) << "," << Text(format) << "," << Text(8 * bytes) << ",0,0,1,0";
  return f;
}

// Picks the smallest coding that keeps the values. Digital words stay as they are. Values on an
// even grid become integer codes, whatever type they were stored in. Values off a grid stay float
// if they were float and otherwise become double, so a channel marked int16 whose values no longer
// fit a grid loses nothing.
Coding ChooseCoding(CKVRChannel& channel) {
  Coding c;
  uint16_t type = channel.StorageType;
  if (type != KVR_SAMPLE_DIGITAL) {
    double step = 0.0, min = 0.0;
    uint32_t levels = 0;
    if (channel.AnalyseValueQuantisation(step, min, levels, 0, channel.Length)) {
      // The codes count steps upwards from the smallest value. For 10, 10.5 and 11 the step is
      // 0.5, the offset 10 and the codes are 0, 1 and 2.
      type = levels > 65535 ? KVR_SAMPLE_INT32 : KVR_SAMPLE_INT16;
      // An offset next to zero is rounded to 0, and its size is held within 1e34 before it goes
      // into the |CR key.
      if (std::fabs(min) < 1e-34) min = 0.0;
      if (min < -1e34) min = -1e34;
      if (min > 1e34) min = 1e34;
      c.factor = step;
      c.offset = min;
    } else if (type != KVR_SAMPLE_FLOAT) {
      type = KVR_SAMPLE_DOUBLE;
    }
  }
  c.type = type;
  switch (type) {
    case KVR_SAMPLE_DIGITAL:
      c.cc = "1,2";
      c.format = famos::kFormatDigital16;
      c.bytes = 2;
      break;
    case KVR_SAMPLE_INT16:
      // The internal type is called int16, but codes start at 0 and are never negative, so the
      // unsigned format is written and the full 65536 codes are available.
      c.format = famos::kFormatUInt16;
      c.bytes = 2;
      break;
    case KVR_SAMPLE_INT32:
      c.format = famos::kFormatUInt32;
      c.bytes = 4;
      break;
    case KVR_SAMPLE_FLOAT:
      c.format = famos::kFormatFloat;
      c.bytes = 4;
      break;
    // The initial values of Coding already describe a double.
    default: break;
  }
  return c;
}

// The bytes are placed by shifting, low byte first, so the file does not depend on the byte order
// of the machine: 0x1234 is stored as 34 12.
inline void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}
void Put64(uint8_t* p, uint64_t v) {
  for (int k = 0; k < 8; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}

// A grid code, kept within the coding's range (a gap, coded from 0, may lie
// off the grid of the other values). The values lie within 1e-8 steps of
// the grid, far from a half step, so the reciprocal rounds as the quotient
// would.
inline uint32_t GridCode(double v, double offset, double factor, double inverse, uint32_t top) {
  // The division remains for a step whose reciprocal is not finite, which the caller marks with an
  // inverse of 0.
  const int code = RoundToInt(inverse != 0.0 ? (v - offset) * inverse : (v - offset) / factor);
  // With offset 10 and step 0.5, a gap coded from 0 would be -20 and becomes 0. With offset -100
  // and step 0.001 it would be 100000 and becomes 65535 in the 16-bit coding. Without the limits,
  // it would wrap to an unrelated code.
  if (code < 0) return 0;
  return static_cast<uint32_t>(code) > top ? top : static_cast<uint32_t>(code);
}

// One kernel per coding, chosen once per channel; gaps are coded from 0.
template <uint16_t Type, bool Gaps>
void CodeKernel(const CKVRChannel& ch, const Coding& c, uint8_t* out) {
  const uint32_t n = ch.Length;
  const double* values = ch.ValueData();
  const double offset = c.offset;
  const double factor = c.factor;
  double inverse = 1.0 / factor;  // 0: a step too small for its reciprocal
  if (!std::isfinite(inverse)) inverse = 0.0;
  for (uint32_t i = 0; i < n; ++i) {
    // With Gaps false the flag test disappears at compile time, which keeps it out of the loop for
    // channels without flags.
    const double v = Gaps && ch.IsGapAt(i) ? 0.0 : values[i];
    if constexpr (Type == KVR_SAMPLE_DIGITAL) {
      // Digital samples are whole 16-bit words held as doubles; higher bits are dropped.
      Put16(out + 2 * size_t{i}, static_cast<uint32_t>(DoubleToInt(v)) & 0xFFFFu);
    } else if constexpr (Type == KVR_SAMPLE_INT16) {
      Put16(out + 2 * size_t{i}, GridCode(v, offset, factor, inverse, 0xFFFFu));
    } else if constexpr (Type == KVR_SAMPLE_INT32) {
      Put32(out + 4 * size_t{i}, GridCode(v, offset, factor, inverse, 0x7FFFFFFFu));
    } else if constexpr (Type == KVR_SAMPLE_FLOAT) {
      Put32(out + 4 * size_t{i}, std::bit_cast<uint32_t>(static_cast<float>(v)));
    } else {
      Put64(out + 8 * size_t{i}, std::bit_cast<uint64_t>(v));
    }
  }
}

template <uint16_t Type>
void CodeAs(const CKVRChannel& ch, const Coding& c, uint8_t* out) {
  // A channel without a flag array has no gaps to look up.
  if (ch.FlagData())
    CodeKernel<Type, true>(ch, c, out);
  else
    CodeKernel<Type, false>(ch, c, out);
}

// The values of a channel in its coding, into out (n * bytes bytes).
void CodeValues(const CKVRChannel& ch, const Coding& c, uint8_t* out) {
  switch (c.type) {
    case KVR_SAMPLE_DIGITAL: CodeAs<KVR_SAMPLE_DIGITAL>(ch, c, out); break;
    case KVR_SAMPLE_INT16: CodeAs<KVR_SAMPLE_INT16>(ch, c, out); break;
    case KVR_SAMPLE_INT32: CodeAs<KVR_SAMPLE_INT32>(ch, c, out); break;
    case KVR_SAMPLE_FLOAT: CodeAs<KVR_SAMPLE_FLOAT>(ch, c, out); break;
    default: CodeAs<KVR_SAMPLE_DOUBLE>(ch, c, out); break;
  }
}

// The x values are stored unscaled. The choice of float or double must match the one made for the
// x component's |CP key in WriteChannels.
void CodeX(const CKVRChannel& ch, bool floats, uint8_t* out) {
  for (uint32_t i = 0; i < ch.Length; ++i) {
    const double x = ch.GetX(i);
    if (floats)
      Put32(out + 4 * size_t{i}, std::bit_cast<uint32_t>(static_cast<float>(x)));
    else
      Put64(out + 8 * size_t{i}, std::bit_cast<uint64_t>(x));
  }
}

}  // namespace

// Turns "2 speed(rpm)" into "_2_speed_rpm_": a leading digit gets an underscore in front, and
// separators and operators are replaced one for one. Since the bar is replaced too, a digital
// channel's name cannot be split into several on reading.
CKVRString CKVRFamosFile::MakeSafeName(const CKVRString& name) {
  static const char kUnsafe[] = " ,;:\"+-()*/^={}[]<>|";
  CKVRString out;
  const char first = name.FirstChar();
  if (first >= '0' && first <= '9') out += '_';
  const char* p = name.CStr();
  for (int i = 0; i < name.GetLength(); ++i) {
    const char c = p[i];
    // strchr also finds the terminating zero of the list, so a zero character has to be excluded
    // first.
    out += c != 0 && std::strchr(kUnsafe, c) ? '_' : c;
  }
  return out;
}

// Writes the text as it is. Keys passed here carry a length counted by hand, which must be changed
// along with their fields.
void CKVRFamosFile::WriteLiteral(const char* text) { m_file.WriteBytes(text, std::strlen(text)); }

// '|', the name, ",1,", the length of the fields, ',', the fields, ";\r\n".
int CKVRFamosFile::WriteKey(const char* name, const CKVRString& fields) {
  // The length covers the fields but not the semicolon and line break. The result is 0 even when
  // the disk refuses the bytes; the callers ask the file for write errors once at their end.
  CKVRString key("|");
  key += name;
  key += ",1,";
  key += Text(fields.GetLength());
  key += ',';
  key += fields;
  key += ";\r\n";
  m_file.WriteBytes(key.CStr(), static_cast<size_t>(key.GetLength()));
  return 0;
}

int CKVRFamosFile::Write(CKVRMeasurement& measurement) {
  // The texts follow the data key, and they are left out when the channels fail.
  int result = WriteChannels(measurement.Channels);
  if (result == 0) result = WriteTexts(measurement.Properties);
  return result;
}

// Runs over the list twice. The first pass writes the keys and hands out buffer references and
// byte offsets; the second writes the samples in the same order. Both passes must skip the same
// channels and compute the same sizes, or the offsets already written would point to the wrong
// samples. The list itself is changed: path and storage type of the written channels are updated.
int CKVRFamosFile::WriteChannels(CKVRChannelList& list) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  WriteLiteral("|CF,2,1,1;|CK,1,3,1,1;\r\n");
  WriteLiteral("|NO,1,13,1,6,Kivora,0,;\r\n");

  std::vector<CKVRString> groups;
  // Numbers count from 1, because 0 in a |CN key means that the channel has no group.
  const auto groupIndex = [&groups](const CKVRString& safe) -> int64_t {
    for (size_t g = 0; g < groups.size(); ++g)
      if (groups[g] == safe) return static_cast<int64_t>(g) + 1;
    return 0;
  };
  for (uint32_t i = 0; i < list.GetCount(); ++i) {
    const CKVRString safe = MakeSafeName(list[i].Group);
    // Groups are compared after the replacement of characters, so "A B" and "A_B" share one |CB
    // key.
    if (safe.GetLength() == 0 || groupIndex(safe) != 0) continue;
    groups.push_back(safe);
    CKVRString f = Text(static_cast<int64_t>(groups.size()));
    f << "," << Counted(safe) << ",0,";
    WriteKey("CB", f);
  }

  // Keeps the coding for the second pass, so the quantisation is analysed once per channel and
  // both passes agree.
  std::vector<Coding> codings(list.GetCount());
  int64_t reference = 1;
  int64_t offset = 0;
  for (uint32_t i = 0; i < list.GetCount(); ++i) {
    CKVRChannel& ch = list[i];
    // An empty channel gets no keys and no reference.
    if (ch.Length == 0) continue;
    ch.FilePath = m_path;
    const Coding c = ChooseCoding(ch);
    codings[i] = c;
    ch.StorageType = c.type;
    const bool explicitX = ch.XMode == KVR_XMODE_EXPLICIT;
    if (explicitX) {
      // Explicit x needs a group of two components. The interval in its |CD key is a mere
      // placeholder, as the positions come from the second component.
      WriteLiteral("|CG,1,5,2,3,2;\r\n");
      WriteKey("CD", "1,1,0,,0,0,0");
    } else {
      WriteLiteral("|CG,1,5,1,1,1;\r\n");
      CKVRString f;
      f << ch.GetSampleStep() << ",1," << Counted(ch.XUnit) << ",0,0,0";
      WriteKey("CD", f);
    }
    const CKVRTimeStamp start = ch.GetStartTime();
    CKVRString nt;
    nt << Text(start.GetDay()) << "," << Text(start.GetMonth()) << "," << Text(start.GetYear()) << ","
       << Text(start.GetHour()) << "," << Text(start.GetMinute()) << ",";
    if (start.GetFraction() == 0.0) {
      nt << Text(start.GetSecond());
    } else {
      // The seconds field is a real number: a start within a second keeps
      // its fraction.
      nt << Exact(start.GetSecond() + start.GetFraction(), true);
    }
    WriteKey("NT", nt);
    CKVRString cc;
    cc << "|CC,1,3," << c.cc << ";\r\n";
    WriteLiteral(cc.CStr());
    CKVRString cp = Text(reference);
    cp << SampleFields(c.bytes, c.format);
    WriteKey("CP", cp);
    // Computed in 64 bits, since 300 million doubles already take 2.4 billion bytes.
    const int64_t size = int64_t{c.bytes} * ch.Length;
    CKVRString cb("1,0,");
    // The buffer refers to data key 1, the single one written here, and its offset counts from the
    // first byte behind that key's index. The size is given twice, once for the buffer and once
    // for its filled part.
    cb << Text(reference) << ",1," << Text(offset) << "," << Text(size) << ",0," << Text(size) << ",1,"
       << Exact(ch.XOffset) << ",0,";
    WriteKey("Cb", cb);
    // Integer codes need factor and offset to become values again. Float and double get a |CR key
    // with scaling switched off, just to carry the unit, and digital channels get none.
    if (c.type == KVR_SAMPLE_INT16 || c.type == KVR_SAMPLE_INT32) {
      CKVRString cr("1,");
      cr << Exact(c.factor) << "," << Exact(c.offset) << ",1," << Counted(ch.Unit);
      WriteKey("CR", cr);
    } else if (c.type != KVR_SAMPLE_DIGITAL) {
      CKVRString cr("0,0,0,1,");
      cr << Counted(ch.Unit);
      WriteKey("CR", cr);
    }
    if (ch.Color != -1) {
      // A colour of -1 means none is set. The parts go out lowest byte first, so 0x030201 is
      // written as 1,2,3.
      const uint32_t color = static_cast<uint32_t>(ch.Color);
      CKVRString nd;
      nd << Text(color & 0xFF) << "," << Text((color >> 8) & 0xFF) << "," << Text((color >> 16) & 0xFF)
         << ",0,0";
      WriteKey("ND", nd);
    }
    // The group is looked up by the same converted name that was used for the |CB keys. The
    // channel comment keeps its characters, because its length is written in front.
    CKVRString cn = Text(groupIndex(MakeSafeName(ch.Group)));
    cn << (c.type == KVR_SAMPLE_DIGITAL ? ",0,1," : ",0,0,") << Counted(MakeSafeName(ch.Name)) << ","
       << Counted(ch.Comment);
    WriteKey("CN", cn);
    offset += size;
    ++reference;
    // The x component follows with a reference and a buffer of its own, placed right behind the y
    // samples. It is float when y is float and double otherwise.
    if (explicitX) {
      const bool floats = c.type == KVR_SAMPLE_FLOAT;
      const int64_t xSize = int64_t{floats ? 4 : 8} * ch.Length;
      WriteLiteral("|CC,1,3,2,1;\r\n");
      CKVRString xp = Text(reference);
      xp << (floats ? SampleFields(4, famos::kFormatFloat) : SampleFields(8, famos::kFormatDouble));
      WriteKey("CP", xp);
      CKVRString xb("1,0,");
      xb << Text(reference) << ",1," << Text(offset) << "," << Text(xSize) << ",0," << Text(xSize)
         << ",1,0,0,";
      WriteKey("Cb", xb);
      CKVRString xr("0,0,0,1,");
      xr << Counted(ch.XUnit);
      WriteKey("CR", xr);
      offset += xSize;
      ++reference;
    }
  }

  CKVRString cs("|CS,1,");
  // By now the offset is the sum of all buffer sizes, and the 2 counts the index and its comma.
  // Three int16 samples and two doubles make 6 + 16 = 22 bytes, so the key says 24.
  cs << Text(offset + 2) << ",1,";
  WriteLiteral(cs.CStr());
  std::vector<uint8_t> block;
  for (uint32_t i = 0; i < list.GetCount(); ++i) {
    const CKVRChannel& ch = list[i];
    if (ch.Length == 0) continue;
    const Coding& c = codings[i];
    // The block is reused from channel to channel; its size must equal the one written in the |Cb
    // key.
    block.resize(size_t{ch.Length} * static_cast<size_t>(c.bytes));
    CodeValues(ch, c, block.data());
    m_file.WriteBytes(block.data(), block.size());
    // Repeats the order of the first pass: the x values directly behind their y values.
    if (ch.XMode == KVR_XMODE_EXPLICIT) {
      const bool floats = c.type == KVR_SAMPLE_FLOAT;
      block.resize(size_t{ch.Length} * (floats ? 4 : 8));
      CodeX(ch, floats, block.data());
      m_file.WriteBytes(block.data(), block.size());
    }
  }
  WriteLiteral(";\r\n");
  return m_file.HasWriteError() ? KVR_ERR_FILE_IO : 0;
}

void CKVRFamosFile::WriteTextKey(int32_t group, const CKVRString& name, const CKVRString& text,
                                 const CKVRString& comment) {
  m_file.Seek(0, 2);
  CKVRString f = Text(group);
  f << "," << Counted(name) << "," << Counted(text) << "," << Counted(comment);
  WriteKey("CT", f);
}

int CKVRFamosFile::WriteTexts(const CKVRPropertyList& properties) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  for (int i = 0; i < properties.GetCount(true); ++i) {
    const CKVRProperty* p = properties.GetAt(i);
    // Properties of other types are not written.
    if (!p || p->GetType() != KVR_PROP_STRING) continue;
    const CKVRString name = MakeSafeName(p->GetName());
    if (!p->IsHidden()) {
      WriteTextKey(0, name, p->GetText(), CKVRString());
    } else if (name == "Comment") {
      WriteTextKey(0, "_Comment", p->GetText(), CKVRString());
    }
  }
  return m_file.HasWriteError() ? KVR_ERR_FILE_IO : 0;
}
