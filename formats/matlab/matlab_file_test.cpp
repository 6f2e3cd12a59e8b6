/*
 * Checks the MAT-file reader and writer against files built byte by byte, against each other and
 * against SciPy. Free helper functions build little-endian elements, including damaged ones, while
 * Layout builds the same content in either byte order. ReadBytes saves such bytes to a scratch
 * file and ReadPath copies what the reader makes of it into plain structs, which the tests
 * compare. Writer tests fill a measurement with AddChannel, save it with WriteMeasurement and read
 * the file back or load it in Python. The SciPy tests skip themselves where SciPy is missing.
 */
#include "formats/matlab/matlab_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "formats/datafile.h"
#include "foundation/status.h"
#include "model/measurement.h"
#include "tests/support/test_support.h"

namespace {

using test::ReadFile;
using test::WriteFile;

using Bytes = std::vector<uint8_t>;

// Only the output is passed on, not the exit status, so a caller has to recognise success by the
// text it gets.
std::string RunCommand(const std::string& command) { return test::Run(command).output; }

// Runs a Python script with the scratch directory as its argument.
std::string RunPython(const std::string& dir, const std::string& script) {
  const std::string path = dir + "/script.py";
  // The temporary stream is destroyed at the end of this statement, which closes the file, so the
  // script is complete on disk before Python starts.
  std::ofstream(path) << script;
  // Error output is merged into the result. A failed assertion or import in the script therefore
  // appears as a traceback in the string that the test compares.
  return RunCommand("/usr/bin/python3 " + path + " " + dir + " 2>&1");
}

// ---- Elements built byte by byte --------------------------------------------

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Shifting instead of copying memory gives the low byte first on any host: 0x3FC00000 becomes 00
// 00 C0 3F.
Bytes U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The text fills at most the first 116 bytes and the rest of that area stays blank. Bytes 124 and
// 125 hold the version 0x0100 with its low byte first, and the last two hold the byte-order
// indicator. Other texts or indicators make the headers for the error cases.
Bytes Header(const std::string& text = "MATLAB 5.0 MAT-file, Created on: Tue Mar  3 14:05:09 2015",
             const char* indicator = "IM") {
  Bytes h(128, ' ');
  std::memcpy(h.data(), text.data(), std::min<size_t>(text.size(), 116));
  h[124] = 0;
  h[125] = 1;
  h[126] = static_cast<uint8_t>(indicator[0]);
  h[127] = static_cast<uint8_t>(indicator[1]);
  return h;
}

// The count is a parameter of its own so that a damaged file can claim more bytes than it has.
// Padding follows the real data: 6 bytes give 8 + 8 = 16, and no data give the bare 8-byte tag.
Bytes Element(uint32_t type, const Bytes& data, uint32_t count) {
  Bytes e = U32(type) + U32(count) + data;
  e.resize(8 + ((data.size() + 7) & ~size_t{7}), 0);
  return e;
}
Bytes Element(uint32_t type, const Bytes& data) {
  return Element(type, data, static_cast<uint32_t>(data.size()));
}
// The byte count sits in the upper half of the first word and the data follow in the same 8 bytes.
// Small(5, U32(8)) gives 05 00 04 00 08 00 00 00. The data must not exceed 4 bytes, as the result
// is cut to 8.
Bytes Small(uint32_t type, const Bytes& data) {
  Bytes e = U32(type | static_cast<uint32_t>(data.size()) << 16) + data;
  e.resize(8, 0);
  return e;
}
Bytes Doubles(const std::vector<double>& v) {
  Bytes d;
  for (double x : v) {
    uint64_t u;
    std::memcpy(&u, &x, 8);
    // The bit pattern of the double is split into two words, low word first, which is the
    // little-endian order of the whole 8 bytes.
    d = d + U32(static_cast<uint32_t>(u)) + U32(static_cast<uint32_t>(u >> 32));
  }
  return Element(9, d);
}
// Flags, dimensions and name come first in this fixed order, and `rest` is whatever the class
// needs after them: values, cells, or field names and fields. The class is the first byte of the
// flags because the word is little-endian.
Bytes Matrix(uint8_t arrayClass, uint32_t rows, uint32_t columns, const std::string& name,
             const Bytes& rest) {
  return Element(14, Element(6, {arrayClass, 0, 0, 0, 0, 0, 0, 0}) + Element(5, U32(rows) + U32(columns)) +
                         Element(1, Text(name)) + rest);
}
Bytes Struct(const std::string& name, const std::vector<std::pair<std::string, Bytes>>& fields,
             uint32_t nameLength = 8) {
  Bytes names;
  for (const auto& f : fields) {
    Bytes n = Text(f.first);
    // Every name takes exactly nameLength bytes, filled with NULs or cut off. "properties" has 10
    // characters, so the figure test passes 16. A length of 0 leaves the name table empty, which
    // one of the damaged files uses.
    n.resize(nameLength, 0);
    names = names + n;
  }
  Bytes rest = Small(5, U32(nameLength)) + Element(1, names);
  for (const auto& f : fields) rest = rest + f.second;
  return Matrix(2, 1, 1, name, rest);
}

// `levels` cell arrays of one cell around the inner element, built in one
// pass: each level adds the same 56 bytes in front.
Bytes NestedCells(int levels, const Bytes& inner) {
  Bytes out;
  // Each level adds an 8-byte tag and three 16-byte elements for flags, dimensions and name, which
  // makes 56. The size therefore starts at the outermost level and shrinks by 56 per step. Two
  // levels around 64 bytes give 176 in all, so the tags count 168 and then 112.
  uint64_t size = inner.size() + 56ull * levels;
  for (int i = 0; i < levels; ++i, size -= 56) {
    const Bytes head = U32(14) + U32(static_cast<uint32_t>(size - 8)) + Element(6, {1, 0, 0, 0, 0, 0, 0, 0}) +
                       Element(5, U32(1) + U32(1)) + Element(1, Text("c"));
    out.insert(out.end(), head.begin(), head.end());
  }
  return out + inner;
}

// The elements of the published layout in either byte order: one content
// built field by field as a little-endian and as a big-endian machine
// writes it, with the small form wherever the data take 1 to 4 bytes.
struct Layout {
  bool big;

  Bytes Word(uint64_t v, size_t width) const {
    Bytes b(width);
    // Byte i carries the bits from 8 * i upward and lands at the front or at the back. 0x0100 in
    // two bytes is 00 01 little-endian and 01 00 big-endian, on any host.
    for (size_t i = 0; i < width; ++i) b[big ? width - 1 - i : i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  }
  Bytes U32(uint32_t v) const { return Word(v, 4); }
  template <class T>
  Bytes Values(std::initializer_list<T> values) const {
    using U = std::conditional_t<
        sizeof(T) == 1, uint8_t,
        std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
    Bytes b;
    // The value's bits are taken over into an unsigned type of the same size, so floats keep their
    // pattern, and a negative integer is not sign-extended when it is widened to 64 bits for Word.
    for (T v : values) b = b + Word(std::bit_cast<U>(v), sizeof(T));
    return b;
  }
  Bytes Element(uint32_t type, const Bytes& data) const {
    // Type and count of the small form are written as one 32-bit word, so the byte order also
    // decides which half comes first: type 5 with 4 bytes is 05 00 04 00 or 00 04 00 05. Empty
    // data take the long tag with count 0, since the small form stands for 1 to 4 bytes.
    Bytes e = !data.empty() && data.size() <= 4 ? U32(type | static_cast<uint32_t>(data.size()) << 16) + data
                                                : U32(type) + U32(static_cast<uint32_t>(data.size())) + data;
    // A small element and an empty one both end at 8 bytes. Longer data are padded to a multiple
    // of 8 while the tag keeps the unpadded count: 5 bytes of data make 16 bytes with count 5.
    e.resize(e.size() <= 8 ? 8 : 8 + ((data.size() + 7) & ~size_t{7}), 0);
    return e;
  }
  Bytes Header() const {
    Bytes h(128, ' ');
    const std::string text = "MATLAB 5.0 MAT-file, Created on: Tue Mar  3 14:05:09 2015";
    std::memcpy(h.data(), text.data(), text.size());
    // Version and indicator both follow the chosen order, so the header agrees with the elements
    // behind it.
    const Bytes version = Word(0x0100, 2);
    std::copy(version.begin(), version.end(), h.begin() + 124);
    h[126] = big ? 'M' : 'I';
    h[127] = big ? 'I' : 'M';
    return h;
  }
  Bytes Matrix(uint8_t arrayClass, uint32_t rows, uint32_t columns, const std::string& name,
               const Bytes& rest) const {
    // The class is written as a whole 32-bit word, so it is the first byte of the flags in a
    // little-endian file and the fourth in a big-endian one.
    return Element(14, Element(6, U32(arrayClass) + U32(0)) + Element(5, U32(rows) + U32(columns)) +
                           Element(1, Text(name)) + rest);
  }
  // Fields of 8-byte names, behind the class name of an object when it has one.
  Bytes Fields(const std::vector<std::pair<std::string, Bytes>>& fields) const {
    Bytes names, values;
    for (const auto& f : fields) {
      Bytes n = Text(f.first);
      n.resize(8, 0);
      names = names + n;
      // The names go into one table and the field matrices into another run of bytes; the reader
      // can match them only by position, so both are built in the same loop.
      values = values + f.second;
    }
    return Element(5, U32(8)) + Element(1, names) + values;
  }
};

// Every class the reader takes, in the given byte order.
Bytes EveryClass(const Layout& o) {
  // The 12 variables give 14 channels, because "M" has two columns and "cc" two cells. Short names
  // such as "M" and "sgl" and the two int8 values take the small form, while the five uint8 values
  // and the name "packed" need the long one.
  return o.Header() + o.Matrix(6, 2, 2, "M", o.Element(9, o.Values<double>({1, 2, 3, 4}))) +
         o.Matrix(7, 1, 2, "sgl", o.Element(7, o.Values<float>({1.5f, -0.25f}))) +
         o.Matrix(8, 1, 2, "i8", o.Element(1, o.Values<int8_t>({-1, 127}))) +
         o.Matrix(9, 1, 5, "u8", o.Element(2, o.Values<uint8_t>({255, 0, 7, 1, 2}))) +
         o.Matrix(10, 1, 2, "i16", o.Element(3, o.Values<int16_t>({-32768, 300}))) +
         o.Matrix(11, 1, 3, "u16", o.Element(4, o.Values<uint16_t>({65535, 2, 3}))) +
         o.Matrix(12, 1, 2, "i32", o.Element(5, o.Values<int32_t>({-2, 70000}))) +
         o.Matrix(13, 1, 1, "u32", o.Element(6, o.Values<uint32_t>({4294967294u}))) +
         // A double array whose values the writer stored as 16-bit integers.
         o.Matrix(6, 2, 1, "packed", o.Element(3, o.Values<int16_t>({-5, 6}))) +
         o.Matrix(1, 1, 2, "cc",
                  o.Matrix(6, 1, 1, "", o.Element(9, o.Values<double>({11}))) +
                      o.Matrix(12, 1, 1, "", o.Element(5, o.Values<int32_t>({-7})))) +
         o.Matrix(2, 1, 1, "line",
                  o.Fields({{"XData", o.Matrix(6, 3, 1, "", o.Element(9, o.Values<double>({0, 0.5, 1})))},
                            {"YData", o.Matrix(6, 3, 1, "", o.Element(9, o.Values<double>({3, 4, 5})))}})) +
         o.Matrix(3, 1, 1, "obj",
                  o.Element(1, Text("myclass")) +
                      o.Fields({{"val", o.Matrix(6, 1, 1, "", o.Element(9, o.Values<double>({99})))}}));
}

// ---- Reading ------------------------------------------------------------------

struct Channel {
  std::string name;
  std::vector<double> x;  // explicit x values, empty when equidistant
  std::vector<double> y;
  bool equidistant = true;
  double xOffset = 0.0;
  double interval = 0.0;
};

// After a failed open only `open` is set. `date` comes from the file header, whereas `start` is
// taken from the channels.
struct ReadResult {
  int open = 0;
  int read = 0;
  std::vector<Channel> channels;
  CKVRTimeStamp date;
  CKVRTimeStamp start;
};

ReadResult ReadPath(const std::string& path) {
  ReadResult r;
  CKVRMatFile file;
  r.open = file.OpenForRead(path.c_str());
  // Reading is tried only on a file that opened, so a result with a nonzero `open` keeps `read` at
  // 0. Tests that expect an open error must look at `open` first.
  if (r.open != 0) return r;
  r.date = file.GetDate();
  CKVRMeasurement m;
  r.read = file.Read(m);
  // The channels are copied even when Read returned an error, since those read before the error
  // stay in the measurement.
  for (uint32_t k = 0; k < m.Channels.GetCount(); ++k) {
    const CKVRChannel& ch = m.Channels[k];
    Channel c;
    c.name = ch.DisplayName.CStr();
    c.y.assign(ch.ValueData(), ch.ValueData() + ch.Length);
    c.equidistant = ch.XMode == KVR_XMODE_EQUIDISTANT;
    // The x values are fetched only for an explicit channel; an equidistant one is described by
    // its offset and interval.
    if (!c.equidistant) c.x.assign(ch.XData(), ch.XData() + ch.Length);
    c.xOffset = ch.XOffset;
    c.interval = ch.Interval;
    r.channels.push_back(c);
    // Each pass overwrites the start time, so the result holds that of the last channel.
    r.start = ch.StartTime;
  }
  return r;
}

// The file name is a parameter because its ending selects the reading mode: a name ending in "fig"
// makes the reader treat the same bytes as a figure.
ReadResult ReadBytes(const Bytes& bytes, const char* name = "in.mat") {
  const test::ScratchDir scratch;
  const std::string path = scratch / name;
  WriteFile(path, bytes);
  return ReadPath(path);
}

std::vector<std::string> Names(const ReadResult& r) {
  std::vector<std::string> names;
  for (const Channel& c : r.channels) names.push_back(c.name);
  return names;
}

// ---- Writing ------------------------------------------------------------------

CKVRChannel& AddChannel(CKVRMeasurement& m, const char* name, const std::vector<double>& values,
                        double interval = 1.0) {
  CKVRChannel& ch = m.Channels[m.Channels.AddChannel()];
  ch.Name = name;
  ch.Interval = interval;
  ch.StartTime = CKVRTimeStamp(2024, 2, 29, 23, 5, 7);
  // A NaN in the list stands for a gap: the sample is appended as 0.0 with the mark 1, so no NaN
  // is stored in the channel. Tests can thus write gaps in line with the values.
  for (double v : values) ch.AppendValue(std::isnan(v) ? 0.0 : v, std::isnan(v) ? 1 : 0);
  return ch;
}

std::string WriteMeasurement(CKVRMeasurement& m, const std::string& dir) {
  const std::string path = dir + "/out.mat";
  CKVRMatFile file;
  // The function returns a value, so it cannot use the ASSERT macros, which return without one. A
  // failure here is recorded and the test goes on with the path.
  EXPECT_EQ(file.OpenForWrite(path.c_str()), 0);
  EXPECT_EQ(file.Write(m), 0);
  EXPECT_EQ(file.Close(), 0);
  return path;
}

}  // namespace

TEST(KVRMatFile, NumericMatricesByColumnAndType) {
  // Each stored data type decodes as its writer meant it: signed types signed,
  // singles as floats, whatever the array class says.
  auto numeric = [](const char* name, uint32_t rows, uint32_t columns, uint32_t type, const Bytes& data,
                    uint8_t arrayClass = 6) {
    // The array class and the stored data type are set apart from each other, so a double array
    // can hold int8 data, as in "asInt8".
    return Matrix(arrayClass, rows, columns, name, Element(type, data));
  };
  // The bytes are chosen so that a wrong type shows: 00 80 is -32768 as int16 but 32768 as uint16,
  // and FF is -1 as int8 but 255 as uint8. The empty and the text matrix must make no channel, and
  // the matrix without a name must become "Channel".
  const Bytes file =
      Header() + Matrix(6, 3, 2, "M", Doubles({1, 2, 3, 4, 5, 6})) +
      Matrix(6, 1, 3, "row", Doubles({7, 8, 9})) + Matrix(6, 2, 1, "col", Doubles({-1.5, 2.5})) +
      numeric("i8", 1, 3, 1, {0xFF, 0x80, 0x7F}, 8) +
      numeric("asInt8", 1, 2, 1, {0xFF, 0x02}) +  // a double array stored small
      numeric("u8", 1, 2, 2, {0xFF, 0x00}, 9) + numeric("i16", 1, 2, 3, {0x00, 0x80, 0xFF, 0xFF}, 10) +
      numeric("u16", 1, 2, 4, {0x00, 0x80, 0xFF, 0xFF}, 11) + numeric("i32", 1, 1, 5, U32(0xFFFFFFFEu), 12) +
      numeric("u32", 1, 1, 6, U32(0xFFFFFFFEu), 13) + numeric("f32", 1, 1, 7, U32(0x3FC00000u), 7) +
      numeric("i64", 1, 1, 12, U32(0xFFFFFFFDu) + U32(0xFFFFFFFFu), 6) +
      Matrix(6, 0, 0, "empty", Element(9, {})) + Matrix(4, 1, 2, "text", Element(4, {'a', 0, 'b', 0})) +
      Matrix(6, 1, 1, "", Doubles({42}));
  const ReadResult r = ReadBytes(file);
  ASSERT_EQ(r.open, 0);
  ASSERT_EQ(r.read, 0);
  const std::map<std::string, std::vector<double>> expected = {
      {"M1", {1, 2, 3}},       {"M2", {4, 5, 6}},   {"row", {7, 8, 9}},      {"col", {-1.5, 2.5}},
      {"i8", {-1, -128, 127}}, {"asInt8", {-1, 2}}, {"u8", {255, 0}},        {"i16", {-32768, -1}},
      {"u16", {32768, 65535}}, {"i32", {-2}},       {"u32", {4294967294.0}}, {"f32", {1.5}},
      {"i64", {-3}},           {"Channel", {42}}};
  // The map looks values up by name and cannot show the order, so the names are compared as a list
  // first: matrices in file order, and the columns of "M" as M1 and M2.
  EXPECT_EQ(Names(r), (std::vector<std::string>{"M1", "M2", "row", "col", "i8", "asInt8", "u8", "i16", "u16",
                                                "i32", "u32", "f32", "i64", "Channel"}));
  for (const Channel& c : r.channels) {
    EXPECT_EQ(c.y, expected.at(c.name)) << c.name;
    EXPECT_TRUE(c.equidistant);
    EXPECT_EQ(c.interval, 1.0);
  }
  // The header's "Created on: " date, with asctime's two blanks before a
  // one-digit day.
  EXPECT_EQ(r.date.GetYear(), 2015);
  EXPECT_EQ(r.date.GetMonth(), 3);
  EXPECT_EQ(r.date.GetDay(), 3);
  EXPECT_EQ(r.date.GetSecondsOfDay(), 14 * 3600 + 5 * 60 + 9);
  // The matrices carry no time of their own, so the channels start at the date of the header.
  EXPECT_FALSE(r.start.IsNotEqual(r.date));
}

TEST(KVRMatFile, StructuresCellsAndObjects) {
  const Bytes xy = Struct("line", {{"XData", Matrix(6, 1, 4, "", Doubles({0, 0.5, 1, 1.5}))},
                                   {"YData", Matrix(6, 1, 4, "", Doubles({3, 4, 5, 6}))}});
  // Three x values meet four y values here. The pair is cut to the shorter length, so the y value
  // 10 is dropped.
  const Bytes uneven = Struct("uneven", {{"XData", Matrix(6, 3, 1, "", Doubles({0, 1, 5}))},
                                         {"YData", Matrix(6, 4, 1, "", Doubles({7, 8, 9, 10}))}});
  // A YData without an XData of its own structure before it stays alone.
  const Bytes lone = Struct("a", {{"XData", Matrix(6, 1, 1, "", Doubles({1}))}}) +
                     Struct("b", {{"YData", Matrix(6, 1, 2, "", Doubles({2, 3}))}});
  const Bytes cells =
      Matrix(1, 1, 2, "cc", Matrix(6, 1, 1, "", Doubles({11})) + Matrix(6, 1, 1, "", Doubles({12})));
  // An object differs from a structure only in the class name in front of its field-name length.
  // If the reader did not step over that name, it would take it for the length.
  const Bytes object =
      Matrix(3, 1, 1, "obj",
             Element(1, Text("myclass")) + Small(5, U32(8)) +
                 Element(1, Text(std::string("val\0\0\0\0\0", 8))) + Matrix(6, 1, 1, "", Doubles({99})));
  const Bytes emptyStruct = Struct("none", {});
  // The first field is a matrix element without content. It makes no channel, but it still uses up
  // its name, so the 5 must arrive as "second" and not as "first".
  const Bytes emptyField =
      Struct("ef", {{"first", Element(14, {})}, {"second", Matrix(6, 1, 1, "", Doubles({5}))}});
  const ReadResult r = ReadBytes(Header() + xy + uneven + lone + cells + object + emptyStruct + emptyField);
  ASSERT_EQ(r.read, 0);
  // A joined pair takes the name of its structure, while a single field keeps its field name. The
  // first cell is named like the array and the next one gets "@1".
  EXPECT_EQ(Names(r),
            (std::vector<std::string>{"line", "uneven", "XData", "YData", "cc", "cc@1", "val", "second"}));
  // Equal x steps make the pair equidistant; others keep their x values.
  EXPECT_TRUE(r.channels[0].equidistant);
  EXPECT_EQ(r.channels[0].interval, 0.5);
  EXPECT_EQ(r.channels[0].y, (std::vector<double>{3, 4, 5, 6}));
  EXPECT_FALSE(r.channels[1].equidistant);
  EXPECT_EQ(r.channels[1].x, (std::vector<double>{0, 1, 5}));
  EXPECT_EQ(r.channels[1].y, (std::vector<double>{7, 8, 9}));
  EXPECT_EQ(r.channels[3].y, (std::vector<double>{2, 3}));
  EXPECT_EQ(r.channels[5].y, (std::vector<double>{12}));
  EXPECT_EQ(r.channels[6].y, (std::vector<double>{99}));
  EXPECT_EQ(r.channels[7].y, (std::vector<double>{5}));
}

// A big-endian file gives the channels, names and values of the same content
// written little-endian.
TEST(KVRMatFile, BothByteOrdersReadAlike) {
  const ReadResult little = ReadBytes(EveryClass(Layout{false}));
  const ReadResult big = ReadBytes(EveryClass(Layout{true}));
  ASSERT_EQ(little.read, 0);
  ASSERT_EQ(big.read, 0);
  const std::vector<std::pair<std::string, std::vector<double>>> expected = {{"M1", {1, 2}},
                                                                             {"M2", {3, 4}},
                                                                             {"sgl", {1.5, -0.25}},
                                                                             {"i8", {-1, 127}},
                                                                             {"u8", {255, 0, 7, 1, 2}},
                                                                             {"i16", {-32768, 300}},
                                                                             {"u16", {65535, 2, 3}},
                                                                             {"i32", {-2, 70000}},
                                                                             {"u32", {4294967294.0}},
                                                                             {"packed", {-5, 6}},
                                                                             {"cc", {11}},
                                                                             {"cc@1", {-7}},
                                                                             {"line", {3, 4, 5}},
                                                                             {"val", {99}}};
  for (const ReadResult* r : {&little, &big}) {
    SCOPED_TRACE(r == &big ? "big-endian" : "little-endian");
    // The lists are indexed in parallel below, so the test has to stop here if their lengths
    // differ.
    ASSERT_EQ(r->channels.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(r->channels[k].name, expected[k].first);
      EXPECT_EQ(r->channels[k].y, expected[k].second) << expected[k].first;
      EXPECT_TRUE(r->channels[k].equidistant) << expected[k].first;
    }
    // Index 12 is "line", whose x values 0, 0.5 and 1 became an interval of 0.5.
    EXPECT_EQ(r->channels[12].interval, 0.5);
    EXPECT_EQ(r->date.GetYear(), 2015);
  }
  // Only y values and names are compared with fixed data above; offset and interval are compared
  // between the two files, which covers what the reader derived from x.
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(big.channels[k].xOffset, little.channels[k].xOffset);
    EXPECT_EQ(big.channels[k].interval, little.channels[k].interval);
  }
}

// The joined pair equals what the channel's own join and conversion give,
// whichever of XData and YData is shorter and whether the steps are even.
TEST(KVRMatFile, JoinedPairsMatchTheChannelJoin) {
  struct Case {
    std::vector<double> x, y;
  } cases[] = {
      {{2, 2.25, 2.5, 2.75, 3}, {1, 2, 3}},  // even, YData shorter
      {{-1, 1}, {4, 5, 6, 7}},               // even, XData shorter
      {{0, 1, 2, 3.5}, {1, 2, 3}},           // even over the joined length only
      {{0, 1, 2.0005, 3}, {1, 2, 3, 4}},     // within the step tolerance
      {{0, 1, 2.5, 3}, {1, 2, 3, 4}},        // uneven
      {{0, 1, 2, 4}, {1, 2, 3, 4}},          // only the last step too long
      {{0, 1, 2, 1.5}, {1, 2, 3}},           // descending past the joined length
      {{5, 5, 5}, {1, 2, 3}},                // no step at all
      {{7}, {1, 2}},                         // a single sample
  };
  for (const Case& c : cases) {
    const auto rows = [](const std::vector<double>& v) { return static_cast<uint32_t>(v.size()); };
    const ReadResult r =
        ReadBytes(Header() + Struct("p", {{"XData", Matrix(6, rows(c.x), 1, "", Doubles(c.x))},
                                          {"YData", Matrix(6, rows(c.y), 1, "", Doubles(c.y))}}));
    ASSERT_EQ(r.read, 0);
    ASSERT_EQ(r.channels.size(), 1u);
    CKVRChannel xs, want;
    for (double v : c.x) xs.AppendValue(v);
    for (double v : c.y) want.AppendValue(v);
    // `want` serves as the y source and as the target of its own join. The expected result thus
    // comes from the channel class and not from numbers in this test, so a reader with a different
    // step tolerance would show up.
    want.AssignXY(xs, want);
    want.ConvertToEquidistant(false, false);
    const Channel& got = r.channels[0];
    SCOPED_TRACE(testing::Message() << "x " << c.x.size() << " first " << c.x[0]);
    EXPECT_EQ(got.equidistant, want.XMode == KVR_XMODE_EQUIDISTANT);
    EXPECT_EQ(got.y, std::vector<double>(want.ValueData(), want.ValueData() + want.Length));
    // Offset and interval describe an even channel, whereas an uneven one is compared by its x
    // values. Which pair is compared depends on the mode the reader chose, already checked against
    // `want`.
    if (got.equidistant) {
      EXPECT_EQ(got.xOffset, want.XOffset);
      EXPECT_EQ(got.interval, want.Interval);
    } else {
      EXPECT_EQ(got.x, std::vector<double>(want.XData(), want.XData() + want.Length));
    }
  }
}

TEST(KVRMatFile, FigureFilesReadOnlyLineData) {
  // "Color" is numeric and would be a channel in a MAT-file. It stands beside the line data to
  // show that a figure is filtered by field name.
  const Bytes props = Struct("",
                             {{"Color", Matrix(6, 1, 3, "", Doubles({0, 0, 1}))},
                              {"XData", Matrix(6, 1, 2, "", Doubles({0, 2}))},
                              {"YData", Matrix(6, 1, 2, "", Doubles({5, 6}))}},
                             16);
  const Bytes fig = Header() + Struct("hgS_070000",
                                      {{"type", Matrix(4, 1, 4, "", Element(4, Text("line")))},
                                       {"handle", Matrix(6, 1, 1, "", Doubles({3}))},
                                       {"properties", props}},
                                      16);
  // The upper-case ending also shows that the test for "fig" ignores case.
  const ReadResult asFigure = ReadBytes(fig, "plot.FIG");
  ASSERT_EQ(asFigure.read, 0);
  ASSERT_EQ(asFigure.channels.size(), 1u);
  // The structure has no name of its own, so the pair is called after the field that holds it and
  // the parent, with the byte 0x1D between them.
  EXPECT_EQ(asFigure.channels[0].name, "properties\x1DhgS_070000");
  EXPECT_EQ(asFigure.channels[0].y, (std::vector<double>{5, 6}));
  EXPECT_EQ(asFigure.channels[0].interval, 2.0);
  // The same bytes as a MAT-file give every numeric matrix.
  EXPECT_EQ(Names(ReadBytes(fig, "plot.mat")),
            (std::vector<std::string>{"handle", "Color", "properties\x1DhgS_070000"}));
}

TEST(KVRMatFile, DamagedAndUnsupportedContent) {
  // The smallest valid matrix serves as the good part of a file whose error lies elsewhere: in its
  // header, its trailing bytes or the levels around it.
  const Bytes one = Matrix(6, 1, 1, "v", Doubles({1}));
  // The depth is far beyond the limit, so the reader must give up on the way down; following all
  // 10000 levels would use a stack frame or more for each.
  const Bytes deep = NestedCells(10000, Matrix(6, 1, 1, "", Doubles({1})));
  // Several cases aim at one piece of arithmetic. 65536 times 65536 is 2^32 and would be 0 in 32
  // bits, so empty data would seem to fit. Six bytes for two values give a width of 3, and eight
  // give 4 while the type stands for 2 bytes. A count of 0xFFFFFFFF would wrap if rounded up in 32
  // bits. Behind "MI" the little-endian type 14 reads as 0x0E000000.
  struct Case {
    const char* what;
    Bytes file;
    int open;
    int read;
  } cases[] = {
      {"not MATLAB", Bytes(128, 'x'), KVR_ERR_NOT_MATLAB, 0},
      {"short header", Text("MATLAB 5.0"), KVR_ERR_NOT_MATLAB, 0},
      {"bad indicator", Header("MATLAB", "XY") + one, KVR_ERR_MATLAB_CONTENT, 0},
      {"little-endian elements behind MI", Header("MATLAB", "MI") + one, 0, KVR_ERR_MATLAB_CONTENT},
      {"compressed", Header() + Element(15, Bytes(16, 0)), 0, KVR_ERR_MATLAB_CONTENT},
      {"NaN", Header() + Matrix(6, 1, 2, "n", Doubles({1, NAN})), 0, KVR_ERR_MATLAB_CONTENT},
      {"single NaN", Header() + Matrix(7, 1, 1, "n", Element(7, U32(0x7FC00000u))), 0,
       KVR_ERR_MATLAB_CONTENT},
      {"3-D",
       Header() + Element(14, Element(6, {6, 0, 0, 0, 0, 0, 0, 0}) + Element(5, U32(1) + U32(1) + U32(1))), 0,
       KVR_ERR_MATLAB_CONTENT},
      {"class 14", Header() + Matrix(14, 1, 1, "v", Doubles({1})), 0, KVR_ERR_MATLAB_CONTENT},
      {"width 3", Header() + Matrix(6, 1, 2, "v", Element(2, Bytes(6, 1))), 0, KVR_ERR_MATLAB_CONTENT},
      {"type width disagrees", Header() + Matrix(6, 1, 2, "v", Element(3, Bytes(8, 1))), 0,
       KVR_ERR_MATLAB_CONTENT},
      {"fewer bytes than values", Header() + Matrix(6, 4, 4, "v", Doubles({1})), 0, KVR_ERR_MATLAB_CONTENT},
      {"rows times columns wraps", Header() + Matrix(6, 65536, 65536, "v", Element(9, {}, 0)), 0,
       KVR_ERR_MATLAB_CONTENT},
      {"count 0xFFFFFFFF", Header() + Matrix(6, 1, 1, "v", Element(9, Bytes(8, 0), 0xFFFFFFFFu)), 0,
       KVR_ERR_MATLAB_CONTENT},
      {"element past the end", Header() + Element(14, Bytes(8, 0), 1000), 0, KVR_ERR_MATLAB_CONTENT},
      {"name past the end",
       Header() +
           Element(14, Element(6, Bytes(8, 6)) + Element(5, U32(1) + U32(1)) + U32(1) + U32(0x7FFFFFFF)),
       0, KVR_ERR_MATLAB_CONTENT},
      {"field-name length 0", Header() + Struct("s", {{"XData", one}}, 0), 0, KVR_ERR_MATLAB_CONTENT},
      {"field that is no matrix",
       Header() + Matrix(2, 1, 1, "s",
                         Small(5, U32(8)) + Element(1, Text(std::string("a\0\0\0\0\0\0\0", 8))) +
                             Element(14, {}, 0) + Element(9, Bytes(8, 0))),
       0, KVR_ERR_MATLAB_CONTENT},
      {"nesting 10^4 deep", Header() + deep, 0, KVR_ERR_MATLAB_CONTENT},
      {"trailing bytes", Header() + one + Bytes(4, 0), 0, KVR_ERR_MATLAB_CONTENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReadResult r = ReadBytes(c.file);
    EXPECT_EQ(r.open, c.open);
    // A file that fails to open is never read, so the 0 given for `read` in those cases is not
    // checked.
    if (r.open == 0) {
      EXPECT_EQ(r.read, c.read);
    }
  }
  // Up to 32 levels are read.
  EXPECT_EQ(ReadBytes(Header() + NestedCells(CKVRMatFile::kMaxDepth, one)).read, 0);
  // This pins the limit from both sides: 32 cell arrays around a numeric matrix are accepted and
  // one more is refused, so the innermost matrix does not count as a level.
  EXPECT_EQ(ReadBytes(Header() + NestedCells(CKVRMatFile::kMaxDepth + 1, one)).read, KVR_ERR_MATLAB_CONTENT);
}

TEST(KVRMatFile, TruncationAtEveryOffsetEndsCleanly) {
  // The content covers a plain matrix, a structure and a cell array, so cuts fall inside tags,
  // names, padding and nested elements.
  const Bytes file = Header() + Matrix(6, 2, 2, "M", Doubles({1, 2, 3, 4})) +
                     Struct("s", {{"XData", Matrix(6, 1, 2, "", Doubles({0, 1}))},
                                  {"YData", Matrix(6, 1, 2, "", Doubles({5, 6}))}}) +
                     Matrix(1, 1, 1, "c", Matrix(8, 1, 2, "", Element(1, {1, 2})));
  const test::ScratchDir scratch;
  const std::string path = scratch / "cut.mat";
  // The second file adds the other byte order and small elements, whose data lie inside the tag.
  for (const Bytes& whole : {file, EveryClass(Layout{true})}) {
    // Each length from 0 to one byte short of the file is tried. Below 128 the header itself is
    // incomplete; exactly 128 leaves a header without elements.
    for (size_t n = 0; n < whole.size(); ++n) {
      WriteFile(path, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)));
      const ReadResult r = ReadPath(path);
      const int status = r.open ? r.open : r.read;
      // A cut at an element boundary is a shorter, valid file.
      EXPECT_TRUE(status == 0 || status == KVR_ERR_NOT_MATLAB || status == KVR_ERR_MATLAB_CONTENT) << n;
    }
  }
}

// "A B" and "A_B" both become "A_B", so the second gets "_2" and the later "A B" gets "_3". The
// channel without samples has no name in the result but still counts as a position, which is why
// the last one is "Channel6" and not "Channel5".
TEST(KVRMatFile, VariableNamesAreUniqueIdentifiers) {
  CKVRMeasurement m;
  AddChannel(m, "A B", {1});
  AddChannel(m, "A_B", {2});
  AddChannel(m, "", {3});
  AddChannel(m, "unwritten", {});
  AddChannel(m, "A B", {4});
  AddChannel(m, "", {5});
  const std::vector<CKVRString> names = CKVRMatFile::VariableNames(m.Channels);
  std::vector<std::string> got;
  for (const CKVRString& n : names) got.emplace_back(n.CStr());
  EXPECT_EQ(got, (std::vector<std::string>{"A_B", "A_B_2", "Channel3", "A_B_3", "Channel6"}));

  // Names equal up to a NUL byte are told apart by their whole text, so the
  // suffix search ends.
  CKVRMeasurement nul;
  CKVRString a;
  // The explicit length keeps the NUL byte and the character behind it. Up to the NUL both names
  // read "a"; only the third byte differs.
  a.Assign("a\0x", 3);
  CKVRString b;
  b.Assign("a\0y", 3);
  AddChannel(nul, "", {1}).Name = a;
  AddChannel(nul, "", {2}).Name = b;
  AddChannel(nul, "", {3}).Name = a;
  const std::vector<CKVRString> nulNames = CKVRMatFile::VariableNames(nul.Channels);
  ASSERT_EQ(nulNames.size(), 3u);
  EXPECT_EQ(std::string(nulNames[0].CStr(), 3), std::string("a\0x", 3));
  EXPECT_EQ(std::string(nulNames[1].CStr(), 3), std::string("a\0y", 3));
  // The text is read with a given length because it has a NUL inside: the five bytes are a, NUL,
  // x, _ and 2. The third channel repeats the first name and so gets the suffix.
  EXPECT_EQ(std::string(nulNames[2].CStr(), 5), std::string("a\0x_2", 5));
}

TEST(KVRMatFile, OwnRoundTrip) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  CKVRMeasurement m;
  std::vector<double> values;
  // Gaps at 10 and 50 break the sequence inside, and the one at 99 shortens it at the end.
  for (int i = 0; i < 100; ++i) values.push_back(i == 10 || i == 50 || i == 99 ? NAN : 0.1 * i - 3);
  AddChannel(m, "Temp 1", values, 0.25);
  CKVRChannel& xy = AddChannel(m, "uneven", {});
  for (double x : {0.0, 1.0, 3.0}) xy.AppendXY(x, x * 2);
  AddChannel(m, "gaps only", {NAN, NAN});
  const ReadResult r = ReadPath(WriteMeasurement(m, dir));
  ASSERT_EQ(r.read, 0);
  // "gaps only" is missing because its columns are empty in the file and the reader makes no
  // channel from an empty matrix.
  ASSERT_EQ(Names(r), (std::vector<std::string>{"Temp_1", "uneven"}));
  // The gaps are gone; the rest stays on its grid and keeps its values.
  std::vector<double> valid;
  for (int i = 0; i < 100; ++i)
    if (!std::isnan(values[i])) valid.push_back(values[i]);
  EXPECT_FALSE(r.channels[0].equidistant);  // the gaps broke the grid
  EXPECT_EQ(r.channels[0].y, valid);
  EXPECT_EQ(r.channels[0].x.size(), 97u);
  // Sample 10 was a gap, so the sample now at index 10 is the former number 11, at 11 * 0.25 =
  // 2.75 seconds. Its x value was kept and not renumbered.
  EXPECT_EQ(r.channels[0].x[10], 11 * 0.25);
  EXPECT_EQ(r.channels[1].x, (std::vector<double>{0, 1, 3}));
  EXPECT_EQ(r.channels[1].y, (std::vector<double>{0, 2, 6}));
  // The header date is the earliest start.
  EXPECT_FALSE(r.date.IsNotEqual(CKVRTimeStamp(2024, 2, 29, 23, 5, 7)));

  // An equidistant channel without gaps comes back equidistant.
  CKVRMeasurement plain;
  AddChannel(plain, "p", {1, 2, 3, 4}, 0.5);
  const ReadResult back = ReadPath(WriteMeasurement(plain, dir));
  ASSERT_EQ(back.read, 0);
  ASSERT_EQ(back.channels.size(), 1u);
  EXPECT_TRUE(back.channels[0].equidistant);
  EXPECT_EQ(back.channels[0].interval, 0.5);
  EXPECT_EQ(back.channels[0].y, (std::vector<double>{1, 2, 3, 4}));
}

TEST(KVRMatFile, EmptyListWritesNothingAndErrorsAreReported) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  CKVRMeasurement empty;
  // The file is created by the open, but not even the 128-byte header is written when there are no
  // channels.
  EXPECT_EQ(ReadFile(WriteMeasurement(empty, dir)).size(), 0u);
  CKVRMatFile closed;
  EXPECT_EQ(closed.WriteHeader(empty.Channels), KVR_ERR_NOT_OPEN);
  EXPECT_EQ(closed.ReadElements(empty.Channels), KVR_ERR_NOT_OPEN);
  // A plain return is used and not a skip, because the checks above have already run and should
  // count.
  if (!std::filesystem::exists("/dev/full")) return;
  CKVRMeasurement m;
  // Both columns together hold 200000 doubles, or 1.6 MB, so the failure of the full device is met
  // during Write. Close has to report it as well.
  AddChannel(m, "big", std::vector<double>(100000, 1.0));
  CKVRMatFile full;
  ASSERT_EQ(full.OpenForWrite("/dev/full"), 0);
  EXPECT_EQ(full.Write(m), KVR_ERR_FILE_IO);
  EXPECT_EQ(full.Close(), KVR_ERR_FILE_IO);
}

TEST(KVRMatFile, ThroughTheDataFileHandle) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  CKVRMeasurement m;
  AddChannel(m, "h", {1, 2});
  const std::string path = dir + "/h.mat";
  CKVRDataFile out;
  ASSERT_EQ(out.OpenForWrite(path.c_str(), KVR_FORMAT_MATLAB), 0);
  ASSERT_EQ(out.Write(m, nullptr), 0);
  ASSERT_EQ(out.Close(), 0);
  CKVRDataFile in;
  // The reading handle is given only the path and must arrive at the MATLAB format itself, whereas
  // the writing one was told.
  ASSERT_EQ(in.OpenForRead(path.c_str()), 0);
  EXPECT_EQ(in.GetFormatId(), KVR_FORMAT_MATLAB);
  CKVRMeasurement back;
  ASSERT_EQ(in.Read(back, nullptr, nullptr), 0);
  ASSERT_EQ(back.Channels.GetCount(), 1u);
  EXPECT_EQ(back.Channels[0].GetValue(1), 2.0);
}

// ---- Independent peers --------------------------------------------------------

TEST(KVRMatFile, ReadsFilesWrittenByScipy) {
  if (!test::HaveDebianScipy()) GTEST_SKIP() << "scipy missing";
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  // Compression is switched off for the main file because the reader takes only uncompressed
  // elements; the second file is compressed on purpose. The text, the 0 x 0 array and the sparse
  // matrix are there to be passed over without an error.
  const std::string out = RunPython(dir, R"(
import sys, numpy as np, scipy.io, scipy.sparse
d = sys.argv[1]
cell = np.empty((1, 2), dtype=object)
cell[0, 0] = np.array([[1.0, 2.0]])
cell[0, 1] = np.array([[3.0]])
scipy.io.savemat(d + '/s.mat', {
    'M': np.arange(30, dtype=np.float64).reshape(3, 10).T * 1.5 - 7,
    'row': np.array([[0.1, 0.2, 0.3]]),
    'col': np.array([[1e300], [-2.5e-300]]),
    'i8': np.array([[-1, -128, 127]], dtype=np.int8),
    'u8': np.array([[0, 255]], dtype=np.uint8),
    'i16': np.array([[-32768, 32767, -2]], dtype=np.int16),
    'u16': np.array([[65535, 1]], dtype=np.uint16),
    'i32': np.array([[-2147483648, 7]], dtype=np.int32),
    'u32': np.array([[4294967295]], dtype=np.uint32),
    'f32': np.array([[0.1, -3.5]], dtype=np.float32),
    'flags': np.array([[True, False, True]]),
    'txt': 'hello',
    'nothing': np.zeros((0, 0)),
    'sp': scipy.sparse.csc_matrix(np.eye(3)),
    'st': {'XData': np.array([[0.0], [0.5], [1.0]]), 'YData': np.array([[10.0], [20.0], [30.0]])},
    'cc': cell,
    'odd_Name_9': np.array([[4.0]]),
}, format='5', do_compression=False)
scipy.io.savemat(d + '/z.mat', {'v': np.ones((3, 1))}, do_compression=True)
print('ok')
)");
  ASSERT_EQ(out, "ok\n");
  const ReadResult r = ReadPath(dir + "/s.mat");
  ASSERT_EQ(r.read, 0);
  std::map<std::string, std::vector<double>> got;
  for (const Channel& c : r.channels) got[c.name] = c.y;
  // The float 0.1 is expected as the double nearest to the single-precision value, since the
  // reader widens it without rounding to 0.1. Logical values come back as 1 and 0.
  std::map<std::string, std::vector<double>> expected = {
      {"row", {0.1, 0.2, 0.3}},
      {"col", {1e300, -2.5e-300}},
      {"i8", {-1, -128, 127}},
      {"u8", {0, 255}},
      {"i16", {-32768, 32767, -2}},
      {"u16", {65535, 1}},
      {"i32", {-2147483648.0, 7}},
      {"u32", {4294967295.0}},
      {"f32", {static_cast<double>(0.1f), -3.5}},
      {"flags", {1, 0, 1}},
      {"st", {10, 20, 30}},
      {"cc", {1, 2}},
      {"cc@1", {3}},
      {"odd_Name_9", {4}},
  };
  for (int c = 0; c < 3; ++c) {
    std::vector<double> column;
    // This repeats the script's formula: the transposed array has c * 10 + i in row i of column c.
    // Column 2 therefore ends with 29 * 1.5 - 7 = 36.5.
    for (int i = 0; i < 10; ++i) column.push_back((c * 10 + i) * 1.5 - 7);
    expected["M" + std::to_string(c + 1)] = column;
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(ReadPath(dir + "/z.mat").read, KVR_ERR_MATLAB_CONTENT);
}

TEST(KVRMatFile, EveryStructureFieldTakesItsOwnName) {
  if (!test::HaveDebianScipy()) GTEST_SKIP() << "scipy missing";
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  // The rule must stay the same as the lambda in the script below, as both sides build the names
  // on their own. Each third name is long, so short and padded names alternate in the table.
  auto fieldName = [](int k) { return k % 3 ? "f" + std::to_string(k) : "long_field_" + std::to_string(k); };
  const std::string out = RunPython(dir, R"(
import sys, numpy as np, scipy.io
d = sys.argv[1]
name = lambda k: 'f%d' % k if k % 3 else 'long_field_%d' % k
for n in range(1, 13):
    s = {name(k): np.array([[k, k + 0.5]]) for k in range(1, n + 1)}
    scipy.io.savemat(d + '/s%d.mat' % n, {'s': s}, format='5', do_compression=False)
print('ok')
)");
  ASSERT_EQ(out, "ok\n");
  for (int n = 1; n <= 12; ++n) {
    const ReadResult r = ReadPath(dir + "/s" + std::to_string(n) + ".mat");
    ASSERT_EQ(r.read, 0) << n;
    // The pairs are compared in order, and each value contains its field number. A name shifted by
    // one field would put k beside the name of another field, which a comparison of names alone
    // could miss.
    std::vector<std::pair<std::string, std::vector<double>>> got, expected;
    for (const Channel& c : r.channels) got.emplace_back(c.name, c.y);
    for (int k = 1; k <= n; ++k) expected.emplace_back(fieldName(k), std::vector<double>{k + 0.0, k + 0.5});
    EXPECT_EQ(got, expected) << n << " fields";
  }
}

// The big-endian bytes the tests build are what an independent reader takes
// for the same content as the little-endian ones.
TEST(KVRMatFile, BigEndianLayoutMatchesScipy) {
  if (!test::HaveDebianScipy()) GTEST_SKIP() << "scipy missing";
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  WriteFile(dir + "/le.mat", EveryClass(Layout{false}));
  WriteFile(dir + "/be.mat", EveryClass(Layout{true}));
  // The script compares kinds, item sizes, shapes, class names and values recursively, so the two
  // files must agree in structure as well as in numbers. A mismatch stops it with an assertion,
  // and the traceback then replaces the expected line.
  const std::string out = RunPython(dir, R"(
import sys, numpy as np, scipy.io
d = sys.argv[1]
def norm(v):
    if isinstance(v, np.ndarray):
        if v.dtype.names:
            return (getattr(v, 'classname', None), v.shape, [{n: norm(e[n]) for n in v.dtype.names} for e in v.flat])
        if v.dtype == object:
            return (v.shape, [norm(e) for e in v.flat])
        return (v.dtype.kind, v.dtype.itemsize, v.shape, v.tolist())
    return v
le = scipy.io.loadmat(d + '/le.mat')
be = scipy.io.loadmat(d + '/be.mat')
keys = sorted(k for k in le if not k.startswith('__'))
assert keys == sorted(k for k in be if not k.startswith('__')), keys
for k in keys:
    assert norm(le[k]) == norm(be[k]), (k, norm(le[k]), norm(be[k]))
print(len(keys), be['i16'].tolist(), be['u32'].tolist(), be['line']['YData'][0, 0].ravel().tolist())
)");
  EXPECT_EQ(out, "12 [[-32768, 300]] [[4294967294]] [3.0, 4.0, 5.0]\n");
}

TEST(KVRMatFile, WrittenFilesLoadInScipy) {
  if (!test::HaveDebianScipy()) GTEST_SKIP() << "scipy missing";
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  CKVRMeasurement m;
  std::vector<double> temp;
  // The condition holds for 5, 38 and 71, so three gaps are left out and 97 values remain.
  for (int i = 0; i < 100; ++i) temp.push_back(i % 33 == 5 ? NAN : std::sin(i) * 1e3);
  AddChannel(m, "Temp 1", temp, 0.01);
  AddChannel(m, "A B", {1.5, -2.25});
  AddChannel(m, "A_B", {3});
  AddChannel(m, "", {4, 5});
  AddChannel(m, "all gaps", {NAN});
  WriteMeasurement(m, dir);
  // The raw bytes are printed in hex, which compares each double bit for bit without any rounding
  // by decimal output.
  const std::string out = RunPython(dir, R"(
import sys, scipy.io
m = scipy.io.loadmat(sys.argv[1] + '/out.mat')
for k in sorted(x for x in m if not x.startswith('__')):
    s = m[k][0, 0]
    print(k, s['XData'].shape, s['YData'].shape, s['XData'].tobytes().hex(), s['YData'].tobytes().hex())
)");
  auto hex = [](const std::vector<double>& v) {
    std::string h;
    char buf[3];
    for (double d : v) {
      uint8_t b[8];
      std::memcpy(b, &d, 8);
      for (uint8_t x : b) {
        std::snprintf(buf, sizeof buf, "%02x", x);
        h += buf;
      }
    }
    return h;
  };
  auto line = [&](const std::string& name, const std::vector<double>& x, const std::vector<double>& y) {
    // A channel with only gaps is still written, as a structure with two columns of zero rows. Its
    // hex texts are empty, but the separating blanks remain, as they do in Python's print.
    const std::string shape = x.empty() ? "(0, 1)" : "(" + std::to_string(x.size()) + ", 1)";
    return name + " " + shape + " " + shape + " " + hex(x) + " " + hex(y) + "\n";
  };
  std::vector<double> tx, ty;
  for (int i = 0; i < 100; ++i)
    if (!std::isnan(temp[i])) {
      // The x value is the product of index and interval, because adding 0.01 step by step would
      // give other last bits and fail the exact comparison.
      tx.push_back(0.0 + 0.01 * i);
      ty.push_back(temp[i]);
    }
  // The script sorts the names by character code, so upper case comes before lower case and
  // "all_gaps" is last. "Channel4" takes its number from its position in the measurement.
  EXPECT_EQ(out, line("A_B", {0, 1}, {1.5, -2.25}) + line("A_B_2", {0}, {3}) +
                     line("Channel4", {0, 1}, {4, 5}) + line("Temp_1", tx, ty) + line("all_gaps", {}, {}));
}

TEST(KVRMatFile, HeaderWithoutCreationDateTakesTheFileTime) {
  const test::ScratchDir scratch;
  const std::string path = scratch / "octave.mat";
  // The text does contain a date, but not behind the words "Created on: ", so the reader must not
  // use it.
  WriteFile(path, Header("MATLAB 5.0 MAT-file, written by Octave 7.3.0, 2026-12-21 10:00:00 UTC") +
                      Matrix(6, 1, 1, "v", Doubles({1})));
  std::filesystem::last_write_time(path,
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(50));
  // The expected time is fetched through the same file class and only after the file time was set,
  // so the exact comparison below involves no second way of converting it.
  CKVRFile probe;
  ASSERT_EQ(probe.Open(path.c_str(), CKVRFile::kRead), 0);
  const CKVRTimeStamp fileTime = probe.GetWriteTime();
  const ReadResult r = ReadPath(path);
  ASSERT_EQ(r.read, 0);
  EXPECT_FALSE(r.date.IsNotEqual(fileTime));
  EXPECT_FALSE(r.start.IsNotEqual(fileTime));
  // The file time set above, not the time of the read (an hour's slack for
  // daylight saving time).
  const double age = CKVRTimeStamp::Now().Difference(fileTime).GetTotalSeconds();
  EXPECT_GT(age, 48 * 3600.0);
  EXPECT_LT(age, 52 * 3600.0);
}
