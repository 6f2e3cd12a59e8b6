// FAMOS key grammar, index, text variables and channel reading on small
// hand-made files.
#include "formats/famos/famos_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/datafile.h"
#include "foundation/property.h"
#include "foundation/status.h"
#include "model/measurement.h"
#include "tests/support/test_support.h"

namespace {

// One key "|XX,1,length,fields;" with the length of the fields.
std::string K(const std::string& name, const std::string& fields) {
  // The length counts the fields alone, without the name, the version or the closing semicolon:
  // K("CG", "1,1,1") gives "|CG,1,5,1,1,1;". Because it is computed, a test can put separators or
  // raw bytes into the fields and the key still ends where it says.
  return "|" + name + ",1," + std::to_string(fields.size()) + "," + fields + ";";
}

// The start of the version 2 files built below. The line break stands between two keys and belongs
// to neither.
std::string Head() { return "|CF,2,1,1;|CK,1,3,1,1;\r\n"; }

// Packs the values low byte first. Masking lets signed and unsigned notation share the helper: -1
// and 65535 both become the bytes FF FF, and the number format in the |CP key decides how they are
// read back.
std::string Int16s(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
  }
  return s;
}

// Copies the eight bytes as they lie in memory, zero bytes included, so the result has to be
// joined as a std::string and not through a C string.
std::string Double(double v) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &v, 8);
  return s;
}

// The four-byte counterpart, used where float32 samples alternate with int16 ones.
std::string Float(float v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}

// The added 2 counts the index digit and the comma behind it, so the index must have one digit.
// Six sample bytes with index 1 give "|CS,1,8,1,"; an empty sample block still has length 2.
std::string Data(const std::string& bytes, int index = 1) {
  return "|CS,1," + std::to_string(bytes.size() + 2) + "," + std::to_string(index) + "," + bytes + ";";
}

// One int16 channel of n samples in buffer `ref`, at `offset` in the data.
std::string Channel(const std::string& name, int ref, int offset, int n, const std::string& extra = "",
                    const std::string& cp = "", int key = 1) {
  // The caller's cp replaces what follows the reference in |CP and therefore begins with a comma.
  // The |CR fields scale by 2 and add 1, so a raw 9 is expected as 19. The extra keys come before
  // |CN so that they belong to this component. The key argument is the index of the |CS key that
  // holds the samples.
  const std::string r = std::to_string(ref);
  const std::string b = std::to_string(2 * n);
  return K("CG", "1,1,1") + "\r\n" + K("CD", "0.5,1,1,s,0,0,0") + K("NT", "3,11,1995,21,10,12") +
         K("CC", "1,1") + K("CP", r + (cp.empty() ? ",2,4,16,0,0,1,0" : cp)) +
         K("Cb", "1,0," + r + "," + std::to_string(key) + "," + std::to_string(offset) + "," + b + ",0," + b +
                     ",1,0,0,") +
         K("CR", "1,2,1,1,1,V") + extra +
         K("CN", "0,0,0," + std::to_string(name.size()) + "," + name + ",0,") + "\r\n";
}

// File and measurement live for a whole test, and several tests read many files through the same
// pair. Their exact channel counts hold only if a new Read replaces what the previous one left in
// the measurement.
class FamosRead : public testing::Test {
 protected:
  // The default path matters to the results: it is expected again as the measurement's and the
  // channels' path, and a version 1 channel takes its name "test" from it.
  int Open(const std::string& bytes, const char* path = "C:\\data\\test.dat") {
    return file.OpenMemoryForRead(bytes.data(), bytes.size(), path);
  }
  int Read(const std::string& bytes) {
    // A refused file returns the error of opening and leaves the measurement untouched, so results
    // of both steps can be checked through one number.
    const int r = Open(bytes);
    return r != 0 ? r : file.Read(m);
  }
  // The channel's values as a vector.
  std::vector<double> Values(uint32_t i) {
    // The caller must have checked the channel count first, since the index is used as it comes.
    const CKVRChannel& ch = m.Channels[i];
    return std::vector<double>(ch.ValueData(), ch.ValueData() + ch.Length);
  }

  CKVRFamosFile file;
  CKVRMeasurement m;
};

// ---- Field grammar ---------------------------------------------------------------

TEST_F(FamosRead, IntegerAndRealFields) {
  struct Case {
    const char* field;
    int32_t integer;
    double real;
  };
  // An x anywhere in the field selects hexadecimal, which is why "12x" is 0x12 = 18. With a '*',
  // the real form is a product: 0x10*0.5 is 16 * 0.5 = 8. The integer form of 1.5E-3 stops at the
  // point and yields 1. A semicolon ends a field just as a comma does, and an empty field sets
  // both targets to 0.
  const Case cases[] = {
      {"0x1F,", 31, -1},  // hexadecimal; the real form needs a '*' and keeps the target
      {"12x,", 18, -1},   // "%lx" stops at the first character that is no digit
      {"0x10*0.5,", 16, 8.0},
      {" 0x1*2 ,", 1, 2.0},
      {"  63,", 63, 63.0},
      {"-5;", -5, -5.0},
      {"4294967295,", -1, 4294967295.0},  // wrapped to 32 bits
      {"abc,", 0, 0.0},
      {"1.5E-3,", 1, 0.0015},
      {",", 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // The field stands twice because each reader consumes one copy. Reading is expected to begin
    // right behind the ten characters "|CF,2;|XX,", so both copies must be complete with their
    // separator.
    ASSERT_EQ(Open(std::string("|CF,2;|XX,") + c.field + c.field), 0);
    // The start values differ from the expected results, so an untouched target shows. The real
    // value -1 in the first two cases means that ReadRealField left its target alone.
    int32_t i = 77;
    double d = -1;
    file.ReadIntField(i);
    file.ReadRealField(d);
    EXPECT_EQ(i, c.integer);
    EXPECT_EQ(d, c.real);
  }
}

TEST_F(FamosRead, LongNumberFieldLosesItsTwoHundredFiftySixthCharacter) {
  // The field has 258 characters: 255 zeros, the 9 and then 42. The first read takes the zeros and
  // swallows the 9 as character 256, the second continues inside the same field with 42, and the 7
  // arrives one read later than the commas suggest.
  const std::string digits = std::string(255, '0') + "9" + "42";
  ASSERT_EQ(Open("|CF,2;|XX," + digits + ",7,"), 0);
  int32_t a = -1, b = -1, c = -1;
  file.ReadIntField(a);
  file.ReadIntField(b);
  file.ReadIntField(c);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 42);
  EXPECT_EQ(c, 7);
}

TEST_F(FamosRead, TextFieldsByDeclaredLengthOrUpToALimit) {
  struct Case {
    const char* input;
    int32_t length;
    bool upToLength;
    const char* text;
    const char* rest;  // the next field
  };
  // With a declared length, separators inside the text are plain characters: five characters of
  // "a,b;c,next," are "a,b;c". With upToLength, the number is merely a limit and a separator ends
  // the text earlier, as "1:2" does under a limit of 11.
  const Case cases[] = {
      {"a,b;c,next,", 5, false, "a,b;c", "next"},
      {"abcdef,next,", 3, false, "abc", "next"},  // a length too short: the rest of the field is passed
      {"ab,next,", 0, false, "", "next"},         // no length: the field is passed
      {"ab,next,", -4, false, "", "next"},
      {"abc", 10, false, "abc", ""},  // the file ends
      {"12.10.1995,next,", 10, true, "12.10.1995", "next"},
      {"1:2,next,", 11, true, "1:2", "next"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ASSERT_EQ(Open(std::string("|CF,2;|XX,") + c.input), 0);
    CKVRString text, rest;
    file.ReadStringField(text, c.length, c.upToLength);
    // Reading the following field proves where the first read stopped. A text cut short or skipped
    // must still leave the position behind its own separator, or the next field would start with
    // leftovers.
    file.ReadStringField(rest, 100, true);
    EXPECT_STREQ(text.CStr(), c.text);
    EXPECT_STREQ(rest.CStr(), c.rest);
  }
}

TEST_F(FamosRead, OnlyFilesThatBeginWithTheirVersionAreFamos) {
  // The semicolon behind the version is not required: five characters, "|CF,2", are enough to open
  // a file.
  EXPECT_EQ(Open("|CF,1;"), 0);
  EXPECT_EQ(file.GetVersion(), 1);
  EXPECT_EQ(Open("|CF,2"), 0);
  EXPECT_EQ(file.GetVersion(), 2);
  // The strings cover an empty file, a missing version, an unknown version, a leading blank,
  // another signature and another key. A file was open before the first of them, so a refused open
  // must also give up the earlier file.
  for (const char* bad : {"", "|CF", "|CF,3;", " |CF,2;", "UDBF....", "|CK,2;"}) {
    EXPECT_EQ(Open(bad), KVR_ERR_NOT_FAMOS) << bad;
    EXPECT_FALSE(file.IsOpen());
  }
  EXPECT_EQ(file.OpenForRead("/nonexistent/famos.dat"), KVR_ERR_FILE_OPEN);
  // Reading after a failed open reports that nothing is open and does not fall back on the last
  // good file.
  EXPECT_EQ(file.Read(m), KVR_ERR_NOT_OPEN);
}

// ---- Text variables ---------------------------------------------------------------

TEST_F(FamosRead, TextVariablesPlainCommentAndHidden) {
  CKVRProperty hidden(CKVRString("Secret"), CKVRString("a;b,c|d"), 1);
  // The property turns its own name and text into the scrambled form, which is then placed in the
  // file as another program would have stored it.
  hidden.Scramble(1, false);
  // Both strings are built with an explicit length so that a zero byte among the scrambled
  // characters would not cut them and falsify the declared field length.
  const std::string sName(hidden.GetName().CStr(), static_cast<size_t>(hidden.GetName().GetLength()));
  const std::string sText(hidden.GetText().CStr(), static_cast<size_t>(hidden.GetText().GetLength()));
  // The text contains a complete |CG key. It must stay text, because the index goes by the
  // declared length of the |CT key; the channel count of 0 below would otherwise change.
  const std::string text = "x|CG,1,5,1,1,1;y, z;";
  const std::string bytes = Head() + Data("") + "\r\n" +
                            K("CT", "0,4,Name," + std::to_string(text.size()) + "," + text + ",0,") +
                            K("CT", "0,8,_Comment,5,notes,0,") +
                            "|CT,2,24,0,4,List,2,1,a,1,b,0,,0,;" +  // a text list is passed over
                            K("CT", "0," + std::to_string(sName.size()) + "," + sName + "," +
                                        std::to_string(sText.size()) + "," + sText + ",3,QZW");
  ASSERT_EQ(Read(bytes), 0);
  EXPECT_EQ(m.Channels.GetCount(), 0u);
  // Four |CT keys give three properties, since the version 2 list is skipped without ending the
  // read.
  ASSERT_EQ(m.Properties.GetCount(), 3);
  CKVRString out;
  ASSERT_GE(m.Properties.GetText("Name", out), 0);
  EXPECT_STREQ(out.CStr(), text.c_str());
  // The key name _Comment is stored as the hidden property Comment: a lookup with the hidden flag
  // 1 finds it and one with 0 does not. The scrambled pair likewise returns under its plain name,
  // as a hidden property.
  ASSERT_GE(m.Properties.GetText("Comment", out, 1), 0);
  EXPECT_STREQ(out.CStr(), "notes");
  EXPECT_LT(m.Properties.GetText("Comment", out, 0), 0);
  ASSERT_GE(m.Properties.GetText("Secret", out, 1), 0);
  EXPECT_STREQ(out.CStr(), "a;b,c|d");
  EXPECT_STREQ(m.Path.CStr(), "C:\\data\\test.dat");
}

TEST_F(FamosRead, VersionOneFilesHaveNoTexts) {
  ASSERT_EQ(Open("|CF,1;" + K("CT", "0,4,Name,1,x,0,")), 0);
  CKVRPropertyList list;
  // The entry put in beforehand shows that ReadTexts empties the list even when the version has no
  // texts to offer. The |CT key in the file is ignored and counts as no error.
  list.SetText("old", "x");
  EXPECT_EQ(file.ReadTexts(list), 0);
  EXPECT_EQ(list.GetCount(), 0);
}

// ---- Index and data keys ------------------------------------------------------------

// Whatever stands between a |CS key and the next key, the key behind it is
// indexed, and bytes inside the samples make no keys.
TEST_F(FamosRead, KeysBehindTheDataKeyAreKept) {
  // The three samples are the bytes "|CG,;|", which look like the start of a key and end with a
  // bar right before the closing semicolon. An index that searched the samples for bars would find
  // false keys here.
  const std::string samples = Int16s({'|' + 256 * 'C', 'G' + 256 * ',', ';' + 256 * '|'});
  for (const char* between : {"", "\r\n", " \n "}) {
    SCOPED_TRACE(testing::PrintToString(between));
    // Channel b refers to |CS index 2, so it gets a value only if the keys behind the first data
    // block were indexed. Its raw 9 becomes 2 * 9 + 1 = 19. The |CT key tests the same behind the
    // second block.
    const std::string bytes = Head() + Channel("a", 1, 0, 3) + Data(samples) + between +
                              Channel("b", 2, 0, 1, "", "", 2) + Data(Int16s({9}), 2) + between +
                              K("CT", "0,1,t,1,v,0,");
    ASSERT_EQ(Read(bytes), 0);
    ASSERT_EQ(m.Channels.GetCount(), 2u);
    EXPECT_EQ(m.Channels[0].Length, 3u);
    EXPECT_EQ(Values(1), std::vector<double>{19.0});
    EXPECT_EQ(m.Properties.GetCount(), 1);
  }
}

TEST_F(FamosRead, ChannelKeysDateColourStepAndGroup) {
  struct Case {
    const char* what;
    std::string extra;  // keys of the component
    std::string date;   // |NT fields
    bool withStep;
    int32_t color;
    int second;
    double fraction;
  };
  // A seconds field of 60 is held at 59. Colour parts are put together with the lowest byte first:
  // 1, 2, 3 give 1 + 512 + 196608 = 197121, and without an |ND key the colour stays -1. Without a
  // |CD key, the interval is 1 and the x unit s.
  const Case cases[] = {
      {"60 seconds", "", "1,2,2000,3,4,60", true, -1, 59, 0.0},
      {"fraction kept", K("ND", "255,0,0,0,0"), "1,2,2000,3,4,30.75", true, 255, 30, 0.75},
      {"fraction of another writer", "", "1,2,2000,3,4,50.1", true, -1, 50, 0.1},
      {"colour parts", K("ND", "1,2,3,0,0"), "1,2,2000,3,4,0", false, 1 + 256 * 2 + 65536 * 3, 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Number format 3 is unsigned, so the bytes FF FF are 65535 and not -1. Scaled by 0.5 and
    // shifted by -1 they give 32766.5, while the raw 2 gives 0. The tenth field of |Cb, 1.5, is
    // the x offset, and the leading 2 of |CN points to the group key with index 2.
    const std::string bytes = Head() + K("CB", "2,5,Motor,0,") + K("CG", "1,1,1") +
                              (c.withStep ? K("CD", "0.25,1,2,ms,0,0,0") : "") + K("NT", c.date) +
                              K("CC", "1,1") + K("CP", "1,2,3,16,0,0,1,0") +
                              K("Cb", "1,0,1,1,0,4,0,4,1,1.5,0,") + K("CR", "1,0.5,-1,1,1,V") + c.extra +
                              K("CN", "2,0,0,3,rpm,4,note") + Data(Int16s({2, 65535}));
    ASSERT_EQ(Read(bytes), 0);
    ASSERT_EQ(m.Channels.GetCount(), 1u);
    const CKVRChannel& ch = m.Channels[0];
    EXPECT_STREQ(ch.Name.CStr(), "rpm");
    EXPECT_STREQ(ch.DisplayName.CStr(), "rpm");
    EXPECT_STREQ(ch.Comment.CStr(), "note");
    EXPECT_STREQ(ch.Group.CStr(), "Motor");
    EXPECT_STREQ(ch.Unit.CStr(), "V");
    EXPECT_STREQ(ch.XUnit.CStr(), c.withStep ? "ms" : "s");
    EXPECT_EQ(ch.Interval, c.withStep ? 0.25 : 1.0);
    EXPECT_EQ(ch.XOffset, 1.5);
    EXPECT_EQ(ch.Color, c.color);
    EXPECT_EQ(Values(0), (std::vector<double>{0.0, 65535 * 0.5 - 1}));
    // The unsigned 16-bit format has no source type of its own: it is reported as int16 although
    // the values were decoded without a sign.
    EXPECT_EQ(ch.SourceType, KVR_SAMPLE_INT16);
    EXPECT_EQ(ch.GetStartTime().GetSecond(), c.second);
    // The fraction is what remains after taking the whole seconds from the number, and 50.1 - 50
    // is not exactly 0.1 in binary, so an exact comparison would fail.
    EXPECT_NEAR(ch.GetStartTime().GetFraction(), c.fraction, 1e-12);
    EXPECT_EQ(ch.GetStartTime().GetYear(), 2000);
    EXPECT_STREQ(ch.FilePath.CStr(), "C:\\data\\test.dat");
  }
}

// Two int16 channels share one buffer, sample by sample.
TEST_F(FamosRead, InterleavedBufferIsSplit) {
  // The last two |CP fields here are sequence number 1 and byte distance 2, and the 0 or 2 before
  // them is the offset within the record. Two sample bytes and two skipped bytes make a step of 4,
  // so 12 bytes hold three samples per channel. Channel a takes 1, 2, 3 and b takes -1, -2, -3.
  // The buffer of "lone" starts at byte 12 with 7 and 8.
  const std::string bytes =
      Head() + Channel("lone", 2, 12, 2) + Channel("a", 1, 0, 6, "", ",2,4,16,0,0,1,2") +
      Channel("b", 1, 0, 6, "", ",2,4,16,0,2,1,2") + Data(Int16s({1, -1, 2, -2, 3, -3, 7, 8}));
  ASSERT_EQ(Read(bytes), 0);
  ASSERT_EQ(m.Channels.GetCount(), 3u);
  EXPECT_EQ(Values(0), (std::vector<double>{15, 17}));  // the channel before the pair keeps its samples
  EXPECT_EQ(Values(1), (std::vector<double>{3, 5, 7}));
  EXPECT_EQ(Values(2), (std::vector<double>{-1, -3, -5}));
  EXPECT_EQ(m.Channels[2].SourceType, KVR_SAMPLE_INT16);
}

// An XY channel whose y and x alternate in one buffer: both components are
// read with their byte distance, every format scaled.
TEST_F(FamosRead, XyPairsWithByteDistance) {
  // The second component, with |CC starting with 2, supplies x. Both buffers cover the same 12
  // bytes and differ in the offset, 0 for y and 2 for x. The pair (20, 5) becomes y = 20 * 3 = 60
  // and x = 5 * 0.5 = 2.5. The x unit comes from the |CR key of the x component, not from a |CD
  // key.
  const std::string bytes = Head() + K("CG", "2,2,2") + K("CC", "1,1") + K("CP", "1,2,4,16,0,0,1,2") +
                            K("Cb", "1,0,1,1,0,12,0,12,1,0,0,") + K("CR", "1,3,0,1,1,V") +
                            K("CN", "0,0,0,2,xy,0,") + K("CC", "2,1") + K("CP", "2,2,4,16,0,2,1,2") +
                            K("Cb", "1,0,2,1,0,12,0,12,1,0,0,") + K("CR", "1,0.5,0,1,2,ms") +
                            Data(Int16s({10, 1, 20, 5, -30, 13}));
  ASSERT_EQ(Read(bytes), 0);
  ASSERT_EQ(m.Channels.GetCount(), 1u);
  const CKVRChannel& ch = m.Channels[0];
  ASSERT_EQ(ch.XMode, KVR_XMODE_EXPLICIT);
  EXPECT_EQ(Values(0), (std::vector<double>{30, 60, -90}));
  EXPECT_EQ(ch.GetX(0), 0.5);
  EXPECT_EQ(ch.GetX(1), 2.5);
  EXPECT_EQ(ch.GetX(2), 6.5);
  EXPECT_STREQ(ch.XUnit.CStr(), "ms");
}

// Layouts that other software writes: single values among the channels,
// data keys of version 2, several y on one x, and components of mixed widths
// interleaved by their byte distance.
TEST_F(FamosRead, LayoutsOfOtherWriters) {
  // The length 32 is made of eight characters "0,8,1,s,", the eight bytes of the value, eight
  // characters ",1,V,0,," and eight bytes of time. The binary parts may contain any byte, so the
  // key can be walked only by its lengths.
  const std::string single = "|CI,1,32,0,8,1,s," + Double(40.25) + ",1,V,0,," + Double(0) + ";";
  const std::string a = Channel("a", 1, 0, 2);
  const std::string raw = Int16s({1, 2});
  // Three components lie one after another in 18 bytes: y1 at byte 0, y2 at 6 and x at 12. The
  // group names both y components first and x last, so the reader has to attach the one x to each
  // y.
  const std::string xy =
      K("CG", "3,2,1") + K("CC", "1,1") + K("CP", "1,2,4,16,0,0,1,0") + K("Cb", "1,0,1,1,0,6,0,6,1,0,0,") +
      K("CR", "0,1,0,1,1,V") + K("CN", "0,0,0,2,y1,0,") + K("CC", "1,1") + K("CP", "2,2,4,16,0,0,1,0") +
      K("Cb", "1,0,2,1,6,6,0,6,1,0,0,") + K("CR", "0,1,0,1,1,V") + K("CN", "0,0,0,2,y2,0,") + K("CC", "2,1") +
      K("CP", "3,2,4,16,0,0,1,0") + K("Cb", "1,0,3,1,12,6,0,6,1,0,0,") + K("CR", "0,1,0,1,2,ms") +
      Data(Int16s({1, 2, 3, 4, 5, 6, 0, 1, 5}));
  // A record has 6 bytes, an int16 followed by a float32. Channel a reads 2 bytes and skips 4,
  // channel b starts at 2, reads 4 and skips 2, so the 12 bytes give each of them two samples. The
  // leading 0 in |CR switches scaling off.
  const auto mixed = [](const std::string& name, int ref, const std::string& cp) {
    const std::string r = std::to_string(ref);
    return K("CG", "1,1,1") + K("CC", "1,1") + K("CP", r + cp) + K("Cb", "1,0," + r + ",1,0,12,0,12,1,0,0,") +
           K("CR", "0,1,0,1,1,V") + K("CN", "0,0,0,1," + name + ",0,");
  };
  const std::string interleaved = mixed("a", 1, ",2,4,16,0,0,1,4") + mixed("b", 2, ",4,7,32,0,2,1,2") +
                                  Data(Int16s({1}) + Float(0.5f) + Int16s({2}) + Float(1.5f));
  struct Expect {
    const char* name;
    std::vector<double> values;
    std::vector<double> x;  // empty for an equidistant channel
  };
  struct Case {
    const char* what;
    std::string bytes;
    int result;
    std::vector<Expect> channels;
  };
  // In a version 2 data key, two more fields follow the index: 0 or 1 for compression, and the
  // size 4. Compressed data and version 3 are refused with a missing key instead of being decoded
  // as plain samples. In the split buffer, the four samples alternate between the two channels: p
  // gets raw 1 and 3, which is 3 and 7 after scaling, and q gets 2 and 4.
  const Case cases[] = {
      {"single value before the first data key",
       Head() + a + single + "|CS,1,6,1," + raw + ";",
       0,
       {{"a", {3, 5}, {}}, {"s", {40.25}, {}}}},
      {"data key of version 2", Head() + a + "|CS,2,10,1,0,4," + raw + ";", 0, {{"a", {3, 5}, {}}}},
      {"compressed data key", Head() + a + "|CS,2,10,1,1,4," + raw + ";", KVR_ERR_KEY_MISSING, {}},
      {"data key of version 3", Head() + a + "|CS,3,6,1," + raw + ";", KVR_ERR_KEY_MISSING, {}},
      {"several y on one x", Head() + xy, 0, {{"y1", {1, 2, 3}, {0, 1, 5}}, {"y2", {4, 5, 6}, {0, 1, 5}}}},
      {"int16 and float32 interleaved", Head() + interleaved, 0, {{"a", {1, 2}, {}}, {"b", {0.5, 1.5}, {}}}},
      // The pair splits its buffer; the single value behind it keeps its own.
      {"single value behind a split buffer",
       Head() + Channel("p", 1, 0, 4, "", ",2,4,16,0,2,1,0") + Channel("q", 1, 0, 4) + single +
           Data(Int16s({1, 2, 3, 4})),
       0,
       {{"p", {3, 7}, {}}, {"q", {5, 9}, {}}, {"s", {40.25}, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Read(c.bytes), c.result);
    // After an expected error, the contents of the measurement are not specified here, so the
    // comparison is left out.
    if (c.result != 0) continue;
    EXPECT_EQ(m.Channels.GetCount(), c.channels.size());
    // The loop is bounded by both counts because the check above does not stop the test on a
    // mismatch.
    for (uint32_t i = 0; i < c.channels.size() && i < m.Channels.GetCount(); ++i) {
      const CKVRChannel& ch = m.Channels[i];
      const Expect& e = c.channels[i];
      EXPECT_STREQ(ch.Name.CStr(), e.name);
      EXPECT_EQ(Values(i), e.values) << e.name;
      EXPECT_EQ(ch.XMode, e.x.empty() ? KVR_XMODE_EQUIDISTANT : KVR_XMODE_EXPLICIT) << e.name;
      // The x array is touched only when the channel really is explicit. A wrong mode has already
      // been reported by then and should not lead to a read through missing x data.
      if (!e.x.empty() && ch.XMode == KVR_XMODE_EXPLICIT) {
        EXPECT_EQ(std::vector<double>(ch.XData(), ch.XData() + ch.Length), e.x) << e.name;
        EXPECT_STREQ(ch.XUnit.CStr(), "ms");
      }
    }
  }
}

TEST_F(FamosRead, DigitalWordsAreSplitPerBit) {
  // Format 11 with |CC type 2 marks a digital word. The bars in "a|b|a|" separate the names, and
  // the last bar opens a fourth, empty one, so four bits become channels and not sixteen.
  const std::string bytes = Head() + K("CG", "1,1,1") + K("CC", "1,2") + K("CP", "1,2,11,16,0,0,1,0") +
                            K("Cb", "1,0,1,1,0,6,0,6,1,0,0,") + K("CN", "0,0,0,6,a|b|a|,0,") +
                            Data(Int16s({5, 2, 0xFFFF}));
  ASSERT_EQ(Read(bytes), 0);
  ASSERT_EQ(m.Channels.GetCount(), 4u);
  const char* names[] = {"a", "b", "a", ""};
  // Bit 0 belongs to the first name. The word 5 has bits 0 and 2 set, the word 2 has bit 1 set and
  // 0xFFFF has them all, which read downwards gives 1 0 1 for bit 0 and 0 0 1 for bit 3.
  const std::vector<double> bits[] = {{1, 0, 1}, {0, 1, 1}, {1, 0, 1}, {0, 0, 1}};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_STREQ(m.Channels[i].Name.CStr(), names[i]);
    EXPECT_EQ(Values(i), bits[i]) << i;
    EXPECT_EQ(m.Channels[i].StorageType, KVR_SAMPLE_DIGITAL);
  }
  // Two bits may carry the same name. The name itself stays "a", and the display name of the later
  // one gets a suffix to tell them apart.
  EXPECT_STREQ(m.Channels[2].DisplayName.CStr(), "a@1");
}

TEST_F(FamosRead, SingleValueCountsItsTimeFrom1980) {
  // The value is stored in format 4, so just two bytes stand between the name and the unit. The
  // time is one day plus 3661 seconds, which is 2 January 1980, 01:01:01.
  const std::string value = "0,4,3,abc," + Int16s({-7}) + ",1,V,2,xy," + Double(86400.0 + 3661.0);
  const std::string bytes = Head() + "|CI,1," + std::to_string(value.size()) + "," + value + ";";
  ASSERT_EQ(Read(bytes), 0);
  ASSERT_EQ(m.Channels.GetCount(), 1u);
  const CKVRChannel& ch = m.Channels[0];
  EXPECT_STREQ(ch.Name.CStr(), "abc");
  EXPECT_STREQ(ch.Unit.CStr(), "V");
  EXPECT_STREQ(ch.Comment.CStr(), "xy");
  EXPECT_STREQ(ch.XUnit.CStr(), "");
  EXPECT_EQ(Values(0), std::vector<double>{-7});
  const CKVRTimeStamp t = ch.GetStartTime();
  EXPECT_EQ(t.GetYear(), 1980);
  EXPECT_EQ(t.GetDay(), 2);
  EXPECT_EQ(t.GetHour(), 1);
  EXPECT_EQ(t.GetMinute(), 1);
  EXPECT_EQ(t.GetSecond(), 1);
}

TEST_F(FamosRead, VersionOneChannel) {
  // Version 1 keys carry no length of their fields, and the |CS key has a byte count but no index:
  // the 6 bytes of three int16 samples follow it directly. With factor 0.5 and offset 10, the raw
  // values 1, 2 and -3 become 10.5, 11 and 8.5. Date and time are texts here, not number fields as
  // in version 2.
  const std::string bytes = std::string("|CF,1;|CD,1,0.5,1,2.5,1,1,s;|CR,1,1,1,1,0.5,10,1,1,1,1,1,1,V;") +
                            "|NT,1,10,03.11.1995,1,8,21:10:12.50;|CP,1,4,0;|CJ,1,24;|CS,1,6," +
                            Int16s({1, 2, -3}) + ";";
  ASSERT_EQ(Read(bytes), 0);
  ASSERT_EQ(m.Channels.GetCount(), 1u);
  const CKVRChannel& ch = m.Channels[0];
  EXPECT_STREQ(ch.Name.CStr(), "test");     // the file's name without its extension
  EXPECT_STREQ(ch.DisplayName.CStr(), "");  // version 1 leaves the display names alone
  EXPECT_STREQ(ch.Unit.CStr(), "V");
  EXPECT_STREQ(ch.XUnit.CStr(), "s");
  EXPECT_EQ(ch.Interval, 0.5);
  EXPECT_EQ(ch.XOffset, 2.5);
  EXPECT_EQ(Values(0), (std::vector<double>{10.5, 11, 8.5}));
  const CKVRTimeStamp t = ch.GetStartTime();
  EXPECT_EQ(t.GetYear(), 1995);
  EXPECT_EQ(t.GetMonth(), 11);
  EXPECT_EQ(t.GetDay(), 3);
  EXPECT_EQ(t.GetHour(), 21);
  EXPECT_EQ(t.GetSecond(), 12);
  EXPECT_EQ(m.Properties.GetCount(), 0);
}

// ---- Damaged files -------------------------------------------------------------------

TEST_F(FamosRead, DamagedFilesEndCleanly) {
  // One hundred thousand bars would name as many digital channels, but a 16-bit word has 16 bits,
  // and the case expects exactly 16 channels.
  const std::string big = std::string(100000, '|');
  struct Case {
    const char* what;
    std::string bytes;
    int result;
    uint32_t channels;
  };
  // Result and channel count are independent: some errors are met after the channel was added, so
  // a count of 1 may go with an error code. A channel without a |CS key behind it is not read at
  // all, and a group of two components with just one present ends in an index error. Counts such
  // as 2147483647 or 10^9 must not decide how much is read or allocated.
  const Case cases[] = {
      {"negative data length", Head() + Channel("a", 1, 0, 1) + "|CS,1,-40,1,xx;" + K("CT", "0,1,t,1,v,0,"),
       0, 1},
      {"data length past the end", Head() + Channel("a", 1, 0, 1) + "|CS,1,99999,1,xx;", 0, 1},
      {"group and buffer 2^31",
       Head() + K("CB", "2147483648,1,g,0,") + Channel("a", 2147483647, 0, 1) + Data("xx"),
       KVR_ERR_KEY_MISSING, 1},
      {"two buffers in one key",
       Head() + K("CG", "1,1,1") + K("CC", "1,1") + K("CP", "1,2,4,16,0,0,1,0") +
           K("Cb", "2,0,1,1,0,2,0,2,1,0,0,") + Data("xx"),
       0, 0},
      {"width 0", Head() + Channel("a", 1, 0, 1, "", ",0,4,16,0,0,1,0") + Data("xx"), 0, 1},
      {"unknown format", Head() + Channel("a", 1, 0, 1, "", ",2,99,16,0,0,1,0") + Data("xx"), 0, 1},
      {"width of another format", Head() + Channel("a", 1, 0, 1, "", ",3,4,16,0,0,1,0") + Data("xx"),
       KVR_ERR_KEY_MISSING, 1},
      {"filled bytes 2^31",
       Head() + K("CG", "1,1,1") + K("CC", "1,1") + K("CP", "1,2,4,16,0,0,1,0") +
           K("Cb", "1,0,1,1,0,2147483647,0,2147483647,1,0,0,") + Data("xxxx"),
       0, 1},
      {"channel behind the last data key", Head() + Channel("a", 1, 0, 1), 0, 0},
      {"no buffer key", Head() + K("CG", "1,1,1") + K("CC", "1,1") + K("CP", "1,2,4,16,0,0,1,0") + Data("xx"),
       KVR_ERR_KEY_MISSING, 1},
      {"xy without x",
       Head() + K("CG", "1,2,2") + K("CC", "1,1") + K("CP", "1,2,4,16,0,0,1,0") +
           K("Cb", "1,0,1,1,0,2,0,2,1,0,0,") + Data("xx"),
       KVR_ERR_INDEX_RANGE, 1},
      {"negative byte distance",
       Head() + K("CG", "1,2,2") + K("CC", "1,1") + K("CP", "1,2,4,16,0,0,1,-8") +
           K("Cb", "1,0,1,1,0,2,0,2,1,0,0,") + K("CC", "2,1") + K("CP", "2,2,4,16,0,0,1,-8") +
           K("Cb", "1,0,2,1,0,2,0,2,1,0,0,") + Data("xx"),
       0, 1},
      {"many bars in a digital name",
       Head() + K("CG", "1,1,1") + K("CC", "1,2") + K("CP", "1,2,11,16,0,0,1,0") +
           K("Cb", "1,0,1,1,0,2,0,2,1,0,0,") +
           K("CN", "0,0,0," + std::to_string(big.size()) + "," + big + ",0,") + Data("xx"),
       0, 16},
      {"version 1 with 10^9 channels", "|CF,1;|CR,1,1000000000,1,1,1,0,1,1,1,1,1,1,V;", KVR_ERR_END_OF_DATA,
       1},
      {"version 1 without keys", "|CF,1;", KVR_ERR_END_OF_DATA, 0},
      {"version 1, short byte count",
       "|CF,1;|CD,1,1,1,0,1,0,;|CR,1,1,1,1,1,0,1,1,1,1,1,1,V;|CP,1,3,0;|CJ,1,10;|CS,1,2,xx;", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Read(c.bytes), c.result);
    EXPECT_EQ(m.Channels.GetCount(), c.channels);
    // The largest sample block in the table has four bytes, which is two int16 samples. A greater
    // length would mean that a declared size was believed over the data present.
    for (uint32_t i = 0; i < m.Channels.GetCount(); ++i) EXPECT_LE(m.Channels[i].Length, 2u);
  }
}

// Bytes that many keys or channels would read again and again: bars without
// separators, and one channel group whose long x unit (or one x component
// whose long name) serves thousands of components. Both the count of keys
// and the length of the text grow with n, so reading the text once per
// component would make the work grow with the square of the file.
TEST_F(FamosRead, RepeatedReadsOfDamagedKeysStayBounded) {
  // The sizes grow together on purpose. With n = 500 the text has 32000 characters and there are
  // 500 components, so reading the text for each of them would touch 16 million characters.
  auto read = [&](int n) {
    const std::string length = std::to_string(64 * n);
    std::string bars;
    for (int i = 0; i < 15 * n; ++i) bars += "|ab";
    std::string shared =
        Head() + K("CG", "1,1,1") + K("CD", "1,1," + length + "," + std::string(64 * n, 'u') + ",0");
    // The components have no buffer key of their own. The single |Cb key behind them serves them
    // all through reference 1, which makes every component a channel.
    for (int i = 0; i < n; ++i) shared += K("CC", "1,1") + K("CP", "1,2,4,16,0,0,1,0");
    shared += K("Cb", "1,0,1,1,0,2,0,2,1,0,0,") + Data("xx");
    // Here the long name belongs to the x component, which comes first in the group. The y
    // components have no |CN key, so their channels must end up nameless and not inherit it.
    std::string sharedX = Head() + K("CG", "1,2,2") + K("CC", "2,1") + K("CP", "2,2,4,16,0,0,1,0") +
                          K("CN", "0,0,0," + length + "," + std::string(64 * n, 'n') + ",0,") +
                          K("CR", "1,1,0,1,1,s");
    for (int i = 0; i < n; ++i) sharedX += K("CC", "1,1") + K("CP", "1,2,4,16,0,0,1,0");
    sharedX += K("Cb", "1,0,1,1,0,2,0,2,1,0,0,") + K("Cb", "1,0,2,1,0,2,0,2,1,0,0,") + Data("xx");
    EXPECT_EQ(Read(Head() + bars), 0);
    EXPECT_EQ(Read(shared), 0);
    ASSERT_EQ(m.Channels.GetCount(), static_cast<uint32_t>(n));
    // The x unit is cut to a fixed maximum, which also keeps the copies in n channels from growing
    // with the text.
    EXPECT_EQ(m.Channels[n - 1].XUnit.GetLength(), CKVRFamosFile::kMaxUnitLength);
    EXPECT_EQ(Read(sharedX), 0);
    ASSERT_EQ(m.Channels.GetCount(), static_cast<uint32_t>(n));
    EXPECT_STREQ(m.Channels[n - 1].Name.CStr(), "");
  };
  // The assertions inside the lambda leave the lambda, not the test, so this comparison runs even
  // after a failed read.
  EXPECT_LT(test::WorkGrowth(read, 500), 16.0);
}

// Many channels whose buffer lies in the last of many data keys: each channel
// finds its data without reading every data key again.
TEST_F(FamosRead, ManyChannelsFindTheirDataKeyAmongMany) {
  auto read = [&](int n) {
    // The buffer key stands before the first channel and points to data index 2. The channels
    // carry no |Cb key, so their reference 1 has to be resolved across the whole file.
    std::string bytes = Head() + K("Cb", "1,0,1,2,0,2,0,2,1,0,0,");
    for (int i = 0; i < n; ++i) bytes += K("CG", "1,1,1") + K("CC", "1,1") + K("CP", "1,2,4,16,0,0,1,0");
    // These n empty blocks of index 1 lie in front of the wanted one. Two blocks then share index
    // 2, holding 7 and 8, and the first one has to win. Without a |CR key the value arrives
    // unscaled.
    for (int i = 0; i < n; ++i) bytes += Data("", 1);
    bytes += Data(Int16s({7}), 2) + Data(Int16s({8}), 2);
    ASSERT_EQ(Read(bytes), 0);
    ASSERT_EQ(m.Channels.GetCount(), static_cast<uint32_t>(n));
    EXPECT_EQ(Values(n - 1), std::vector<double>{7.0});  // the first key of index 2
  };
  EXPECT_LT(test::WorkGrowth(read, 500), 16.0);
}

TEST_F(FamosRead, EveryTruncationEndsCleanly) {
  // The file contains each kind of place where a cut can fall: a group key, component keys, raw
  // samples and a text with a comma in it.
  const std::string full = Head() + K("CB", "1,1,g,0,") + Channel("a", 1, 0, 3, K("ND", "1,2,3,0,0")) +
                           Channel("b", 2, 6, 1) + Data(Int16s({1, 2, 3, 4})) + K("CT", "0,1,t,3,a,b,0,");
  ASSERT_EQ(Read(full), 0);
  ASSERT_EQ(m.Channels.GetCount(), 2u);
  // Five characters, "|CF,2", are the shortest beginning that opens. The loop cuts after every
  // later byte, in the middle of names, lengths and samples alike, and leaves out the complete
  // file, which was read above.
  for (size_t n = 5; n < full.size(); ++n) {
    const int r = Read(full.substr(0, n));
    EXPECT_TRUE(r == 0 || r == KVR_ERR_KEY_MISSING || r == KVR_ERR_END_OF_DATA || r == KVR_ERR_INDEX_RANGE)
        << n << ": " << r;
    EXPECT_LE(m.Channels.GetCount(), 2u);
  }
}

}  // namespace

namespace {

using test::WriteFile;

// DAT and RAW files are FAMOS files first; others go on to the UDBF reader.
TEST(FamosDataFile, DatAndRawFilesOpenAsFamos) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  const std::string famos = Head() + Channel("a", 1, 0, 2) + Data(Int16s({1, 2}));
  // The second name has its extension in capitals, so the choice of reader must not depend on the
  // case.
  for (const char* name : {"/m.dat", "/m.RAW"}) {
    WriteFile(dir + name, famos);
    CKVRDataFile handle;
    ASSERT_EQ(handle.OpenForRead((dir + name).c_str()), 0) << name;
    EXPECT_EQ(handle.GetFormatId(), KVR_FORMAT_FAMOS);
    CKVRMeasurement m;
    ASSERT_EQ(handle.Read(m, nullptr, nullptr), 0);
    ASSERT_EQ(m.Channels.GetCount(), 1u);
    EXPECT_EQ(m.Channels[0].Length, 2u);
    EXPECT_EQ(handle.Close(), 0);
  }
  WriteFile(dir + "/u.dat", "not a measurement");
  CKVRDataFile handle;
  // A .dat file that is no FAMOS file is tried as UDBF, so the error reported is the one of that
  // last attempt.
  EXPECT_EQ(handle.OpenForRead((dir + "/u.dat").c_str()), KVR_ERR_NOT_UDBF);
  const std::string udbf = std::string(OMBRA_FIXTURES_DIR) + "/udbf/testdata.dat";
  // The fixture is optional: without it this part is skipped and the test still passes. The handle
  // is the one whose open failed just before, so it must be usable again.
  if (std::filesystem::exists(udbf)) {
    ASSERT_EQ(handle.OpenForRead(udbf.c_str()), 0);
    EXPECT_EQ(handle.GetFormatId(), KVR_FORMAT_UDB);
  }
}

}  // namespace
