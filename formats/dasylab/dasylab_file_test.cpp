/*
 * Checks the DASYLab reader and writer against the byte layout and against each other. Ddf and
 * DataPart build files by hand for the reader, while Reader walks through the bytes that the
 * writer produced, so an error made alike on both sides cannot hide in a round trip. The overloads
 * of ReadFile and WriteFile that take a measurement go through the library; the ones from test::
 * move plain bytes. The remaining tests cover header bytes inside names, field limits, separate
 * data files and damaged input.
 */
#include "formats/dasylab/dasylab_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/datafile.h"
#include "foundation/status.h"
#include "model/measurement.h"
#include "tests/support/test_support.h"

namespace {

using test::ReadFile;
using test::WriteFile;

using Builder = test::ByteBuilder;

// A cursor over bytes in memory, with each read moving it on. It holds a reference, so the vector
// has to outlive it.
struct Reader {
  const std::vector<uint8_t>& b;
  size_t at;
  uint64_t Get(int n) {
    uint64_t v = 0;
    // The lowest byte comes first: the bytes 1 and 2 give 1 + 2 * 256 = 513. The checked access
    // at() throws when the file is too short, which fails the test instead of reading past the
    // end.
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(b.at(at + i)) << (8 * i);
    at += n;
    return v;
  }
  uint16_t U16() { return static_cast<uint16_t>(Get(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Get(4)); }
  double F64() { return std::bit_cast<double>(Get(8)); }
  float F32() { return std::bit_cast<float>(static_cast<uint32_t>(Get(4))); }
  std::string Text(size_t n) {
    std::string s(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
    at += n;
    return s;
  }
};

struct DdfChannel {
  std::string name;
  std::string unit;
  uint16_t kind = 0;  // the word that must be 0
};

// A DDF file as the layout gives it: the text header with the unit lines, the
// binary header; the data part (DATA header and blocks) is added by the caller.
Builder Ddf(const std::vector<DdfChannel>& channels, uint16_t separate, uint16_t version = 1) {
  // The property lines cover a normal value, an empty value and a line without a name. The empty
  // line after them ends the property scan, and the unit lines follow behind it.
  Builder w;
  w.Text(
      "DTDF\r\r\nDASYLab test\r\nAUTHOR\t\t= Someone\r\nEMPTY\t= \r\n=odd line\r\n\r\n CHANNEL\tUNIT:\r\n");
  // The blank and the tab behind the unit are not part of it; the reader has to strip them to
  // return "degC".
  for (const DdfChannel& c : channels) w.Text("  " + c.name + "\t" + c.unit + " \t\r\n");
  // A zero byte and the byte 26 close the text header, and the binary header starts right behind
  // them.
  w.U8(0);
  w.U8(26);
  w.Text("IN");
  w.U16(0);
  w.U16(version);
  for (uint16_t v : {1, 38, 35, 20}) w.U16(v);
  w.U16(separate);
  w.U16(static_cast<uint16_t>(channels.size()));
  w.F64(0.01);
  w.U32(0);
  // The channel blocks belong to version 1. With another version the binary header stops here, and
  // the reader is expected to return no channels.
  if (version == 1) {
    for (int k = 0; k < 19; ++k) w.U16(0);
    for (size_t k = 0; k < channels.size(); ++k) {
      // The length counts the whole block, itself included: 34 bytes of numbers, a zero byte, the
      // name and a closing zero byte, so 36 plus the name. "Temp" gives 40.
      w.U16(static_cast<uint16_t>(36 + channels[k].name.size()));
      w.U16(static_cast<uint16_t>(k));
      w.U16(512);
      w.F64(0.01);
      w.U16(channels[k].kind);
      w.U16(4096);
      w.F64(0), w.F64(0);
      w.U8(0);
      w.Text(channels[k].name);
      w.U8(0);
    }
  }
  return w;
}

// The DATA header with a time_t stamp and then blocks (index, x0, step, values).
Builder DataPart(uint32_t time, const std::vector<std::pair<uint16_t, std::vector<float>>>& blocks,
                 double step = 0.01) {
  Builder w;
  w.Text("DATA");
  // The 18 bytes are the tag (4), this word (2), the time (4) and two zero words of 4 bytes each.
  w.U16(18);
  w.U32(time);
  w.U32(0), w.U32(0);
  // Keeps the next x0 for each channel, so that consecutive blocks of one channel join without a
  // gap. The channel index in a block must stay below 16.
  std::vector<double> x(16, 0.0);
  for (const auto& [k, values] : blocks) {
    w.U16(k);
    w.F64(x[k]);
    w.F64(step);
    w.U16(static_cast<uint16_t>(values.size()));
    for (float v : values) w.F32(v);
    // After three values at a step of 0.01 the channel's next block starts at 0.03, whatever
    // blocks of other channels lie between.
    x[k] += step * static_cast<double>(values.size());
  }
  // This trailer is four bytes long; the tests with damaged files rely on that when they cut it
  // off.
  w.Text("DTDF");
  return w;
}

// Returns the first error, from opening or from reading. The result of Close is not needed, since
// nothing was written.
int ReadFile(const std::string& path, CKVRMeasurement& m) {
  CKVRDasyLabFile file;
  int result = file.OpenForRead(path.c_str());
  if (result != 0) return result;
  result = file.Read(m);
  file.Close();
  return result;
}

// Writes through the general CKVRDataFile, so the choice of the DASYLab format is tested as well.
// A write error takes precedence, but the result of Close must count too, because a full disk may
// show up only there.
int WriteFile(const std::string& path, CKVRMeasurement& m) {
  CKVRDataFile file;
  int result = file.OpenForWrite(path.c_str(), KVR_FORMAT_DASYLAB);
  if (result != 0) return result;
  result = file.Write(m, nullptr);
  const int closed = file.Close();
  return result != 0 ? result : closed;
}

CKVRChannel& AddChannel(CKVRMeasurement& m, const char* name, const char* unit, uint32_t n, double step,
                        const CKVRTimeStamp& start) {
  CKVRChannel& ch = m.Channels[m.Channels.AddChannel()];
  ch.Name = name;
  ch.Unit = unit;
  ch.Interval = step;
  ch.StartTime = start;
  // Multiples of 0.5 are exact in a 32-bit float, so values read back can be compared for
  // equality. Sample 0 is -7 and sample 512 is 249.
  for (uint32_t k = 0; k < n; ++k) ch.AppendValue(static_cast<float>(k) * 0.5f - 7.0f);
  return ch;
}

TEST(KVRDasyLab, ReadsHandBuiltFile) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  Builder w = Ddf({{"Temp", "degC"}, {"P", "bar"}}, 0);
  // Channel 0 comes in two blocks with one of channel 1 between them, and both parts must end up
  // in one channel of 4 samples. The last block is empty and must leave channel 1 at one sample.
  w.Append(DataPart(1700000000u, {{0, {1.0f, 2.0f, 3.0f}}, {1, {-1.5f}}, {0, {4.0f}}, {1, {}}}).bytes());
  WriteFile(dir + "/a.ddf", w.bytes());
  CKVRMeasurement m;
  ASSERT_EQ(ReadFile(dir + "/a.ddf", m), 0);
  ASSERT_EQ(m.Channels.GetCount(), 2u);
  const CKVRChannel& t = m.Channels[0];
  EXPECT_STREQ(t.Name.CStr(), "Temp");
  EXPECT_STREQ(t.Unit.CStr(), "degC");
  EXPECT_STREQ(m.Channels[1].Unit.CStr(), "bar");
  EXPECT_EQ(t.SourceType, KVR_SAMPLE_FLOAT);
  ASSERT_EQ(t.Length, 4u);
  EXPECT_EQ(t.XMode, KVR_XMODE_EQUIDISTANT);
  EXPECT_DOUBLE_EQ(t.Interval, 0.01);
  EXPECT_EQ(t.GetValue(3), 4.0);
  EXPECT_EQ(m.Channels[1].Length, 1u);
  CKVRTimeStamp expected;
  // The time in the binary header is 0 in these files, so the start has to come from the DATA
  // header.
  expected.SetFromTimeT(1700000000);
  EXPECT_TRUE(t.GetStartTime().IsEqual(expected));
  // Properties: names before '=', empty values dropped, other lines into the
  // hidden comment; the scan ends at the first empty line.
  CKVRString value;
  EXPECT_EQ(m.Properties.GetAsString("AUTHOR", value), 0);
  EXPECT_STREQ(value.CStr(), "Someone");
  EXPECT_NE(m.Properties.GetAsString("EMPTY", value), 0);
  EXPECT_NE(m.Properties.GetAsString("CHANNEL", value), 0);
}

// The writer's layout: 1000 and 300 samples take two rounds, 512 + 300 and
// then 488 + 0 values; the header fields sit where the reader expects them.
TEST(KVRDasyLab, WriterLayout) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  CKVRMeasurement m;
  const CKVRTimeStamp start(2021, 1, 15, 10, 0, 0.0);
  AddChannel(m, "Temp", "degC", 1000, 0.002, start);
  AddChannel(m, "P", "", 300, 0.002, start);
  ASSERT_EQ(WriteFile(dir + "/w.ddf", m), 0);
  const std::vector<uint8_t> b = ReadFile(dir + "/w.ddf");
  const std::string text(b.begin(), b.end());
  ASSERT_EQ(text.compare(0, 5, "DTDF\r"), 0);
  // The rate is the inverse of the step, 1 / 0.002 = 500.
  EXPECT_NE(text.find("\r\nSAMPLE RATE\t= 500.000000\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nDATA CHANNELS\t= 2\r\n"), std::string::npos);
  EXPECT_NE(text.find(" CHANNEL\tUNIT:\r\n  Temp\tdegC \r\n  P\t \r\n"), std::string::npos);
  // Position just behind the byte 26, where the binary header begins; the zero byte stands two
  // places before it.
  const size_t in = text.find('\x1a') + 1;
  ASSERT_EQ(b[in - 2], 0);
  Reader r{b, in};
  EXPECT_EQ(r.Text(2), "IN");
  // From "IN" up to and including the time, the first block has 2 + 2 + 14 + 8 + 4 = 30 bytes, and
  // 30 - 4 = 26. The field holds a position in the file, so the length of the text header is part
  // of it.
  EXPECT_EQ(r.U16(), in + 26);  // end of the first block minus 4
  for (uint16_t v : {1, 1, 38, 35, 20, 0, 2}) EXPECT_EQ(r.U16(), v);
  EXPECT_DOUBLE_EQ(r.F64(), 0.002);
  const uint32_t time = r.U32();
  EXPECT_EQ(time, static_cast<uint32_t>(start.ToTimeT()));
  // The second block is 19 words long, this one included, which makes its 38 bytes.
  EXPECT_EQ(r.U16(), 38);
  EXPECT_EQ(r.U16(), 2);
  for (int k = 0; k < 17; ++k) EXPECT_EQ(r.U16(), 0);
  for (const char* name : {"Temp", "P"}) {
    const size_t blockStart = r.at;
    const uint16_t length = r.U16();
    EXPECT_EQ(length, 36 + std::strlen(name));
    r.U16(), r.U16();
    EXPECT_DOUBLE_EQ(r.F64(), 0.002);
    EXPECT_EQ(r.U16(), 0);
    EXPECT_EQ(r.U16(), 4096);
    r.F64(), r.F64();
    EXPECT_EQ(r.Get(1), 0u);
    EXPECT_EQ(r.Text(std::strlen(name)), name);
    EXPECT_EQ(r.Get(1), 0u);
    EXPECT_EQ(r.at - blockStart, length);
  }
  EXPECT_EQ(r.Text(4), "DATA");
  EXPECT_EQ(r.U16(), 18);
  EXPECT_EQ(r.U32(), time);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), 0u);
  // Both channels appear in each round, even when one has nothing left. Temp's second block starts
  // at 512 * 0.002 = 1.024 s. The empty block of P carries the x of its last sample, 299 * 0.002,
  // and not the x that would follow.
  const struct {
    uint16_t k;
    double x0;
    uint16_t count;
  } blocks[] = {{0, 0.0, 512}, {1, 0.0, 300}, {0, 512 * 0.002, 488}, {1, 299 * 0.002, 0}};
  for (const auto& e : blocks) {
    EXPECT_EQ(r.U16(), e.k);
    EXPECT_NEAR(r.F64(), e.x0, 1e-12);
    EXPECT_DOUBLE_EQ(r.F64(), 0.002);
    ASSERT_EQ(r.U16(), e.count);
    if (e.count) {
      // The first value tells whether the block continues at the right sample: -7 at the start,
      // and 512 * 0.5 - 7 = 249 in Temp's second block. The other values are skipped at 4 bytes
      // each.
      EXPECT_EQ(r.F32(), e.x0 == 0.0 ? -7.0f : 512 * 0.5f - 7.0f);
      r.at += 4u * (e.count - 1);
    }
  }
  EXPECT_EQ(r.Text(4), "DTDF");
  // Nothing may follow the trailer.
  EXPECT_EQ(r.at, b.size());
}

// Write then read: float values, names, units, the start time at whole
// seconds (also in summer time), the header properties.
TEST(KVRDasyLab, RoundTrip) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  // One date in January and one in July. The file stores seconds as a time_t, so a conversion that
  // treats summer time differently in the two directions would move the July start by an hour.
  for (const CKVRTimeStamp& start :
       {CKVRTimeStamp(2022, 1, 10, 8, 30, 15.0), CKVRTimeStamp(2022, 7, 10, 8, 30, 15.0)}) {
    CKVRMeasurement m;
    AddChannel(m, "Temp", "degC", 1500, 0.01, start);
    AddChannel(m, "Temp", "K", 20, 0.01, start);
    ASSERT_EQ(WriteFile(dir + "/r.ddf", m), 0);
    CKVRMeasurement back;
    ASSERT_EQ(ReadFile(dir + "/r.ddf", back), 0);
    ASSERT_EQ(back.Channels.GetCount(), 2u);
    for (uint32_t j = 0; j < 2; ++j) {
      const CKVRChannel& a = m.Channels[j];
      const CKVRChannel& b = back.Channels[j];
      EXPECT_STREQ(b.Name.CStr(), a.Name.CStr());
      EXPECT_STREQ(b.Unit.CStr(), a.Unit.CStr());
      ASSERT_EQ(b.Length, a.Length);
      EXPECT_EQ(b.XMode, KVR_XMODE_EQUIDISTANT);
      EXPECT_NEAR(b.Interval, 0.01, 1e-12);
      for (uint32_t i = 0; i < a.Length; ++i) ASSERT_EQ(b.GetValue(i), a.GetValue(i)) << i;
      EXPECT_TRUE(b.GetStartTime().IsEqual(start));
      EXPECT_EQ(b.GetStartTime().GetHour(), 8);
    }
    // Two channels may share a name. Both keep "Temp" as their name, and the display name tells
    // them apart.
    EXPECT_STREQ(back.Channels[1].DisplayName.CStr(), "Temp@1");
    CKVRString value;
    for (const char* name : {"SAMPLE RATE", "DATA FORMAT", "DATA CHANNELS", "START TIME", "FILE START TIME"})
      EXPECT_EQ(back.Properties.GetAsString(name, value), 0) << name;
    back.Properties.GetAsString("SAMPLE RATE", value);
    EXPECT_STREQ(value.CStr(), "100.000000");
    // Nothing in this measurement fills these fields, so they must be absent after reading and not
    // present with an empty value.
    for (const char* name : {"WORKSHEET", "AUTHOR", "COMPANY", "DIVISON", "TITLE"})
      EXPECT_NE(back.Properties.GetAsString(name, value), 0) << name;
    ASSERT_GE(back.Properties.GetText("Comment", value, 1), 0);
    EXPECT_STREQ(value.CStr(), "DASYLab [Feb 11 2004]\r\n");
  }
}

// Bytes that would break the text or binary header become blanks, so that
// the file reads back with every channel in its place.
TEST(KVRDasyLab, NamesAndUnitsWithHeaderBytesReadBack) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  CKVRMeasurement m;
  const CKVRTimeStamp start(2022, 1, 10, 8, 30, 15.0);
  CKVRString name, unit;
  // The literal is split because a hexadecimal escape takes in all hexadecimal digits that follow,
  // and the "b" would become part of it. The length 11 is given because the text contains a zero
  // byte. Each of the five control bytes becomes one blank, so the length stays 11.
  name.Assign(
      "a\x1A"
      "b\tc\rd\ne\0f",
      11);
  // The line end at the back also turns into blanks, which the reader strips as it does after any
  // unit; "V W X" remains.
  unit.Assign(
      "V\tW\x1A"
      "X\r\n",
      7);
  AddChannel(m, "", "", 3, 0.01, start).Name = name;
  m.Channels[0].Unit = unit;
  AddChannel(m, "Next", "degC", 3, 0.01, start);
  // Written as it stands, the title would start a new line and read back as a WORKSHEET property.
  // Carriage return, line feed and tab each become a blank, hence the two blanks after "Title".
  m.Channels.Name = "Title\r\nWORKSHEET\t= x";
  ASSERT_EQ(WriteFile(dir + "/h.ddf", m), 0);
  CKVRMeasurement back;
  ASSERT_EQ(ReadFile(dir + "/h.ddf", back), 0);
  ASSERT_EQ(back.Channels.GetCount(), 2u);
  // Compared over the stored length, because a zero byte left in the name would end a plain C
  // string early.
  EXPECT_EQ(std::string(back.Channels[0].Name.CStr(), static_cast<size_t>(back.Channels[0].Name.GetLength())),
            "a b c d e f");
  EXPECT_STREQ(back.Channels[0].Unit.CStr(), "V W X");
  EXPECT_STREQ(back.Channels[1].Name.CStr(), "Next");
  EXPECT_STREQ(back.Channels[1].Unit.CStr(), "degC");
  EXPECT_EQ(back.Channels[1].Length, 3u);
  CKVRString title;
  ASSERT_EQ(back.Properties.GetAsString("TITLE", title), 0);
  EXPECT_STREQ(title.CStr(), "Title  WORKSHEET = x");
}

// Explicit x values are resampled; a zero step writes the rate 0.
TEST(KVRDasyLab, WriterResamplesAndZeroStep) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  CKVRMeasurement m;
  CKVRChannel& ch = m.Channels[m.Channels.AddChannel()];
  ch.Name = "X";
  // The x values are 0, 1, 2 and 6, so there is no common step and the writer has to resample.
  for (int k = 0; k < 4; ++k) ch.AppendXY(k == 3 ? 6.0 : k, k);
  ASSERT_EQ(WriteFile(dir + "/x.ddf", m), 0);
  // The conversion happens in the caller's measurement, not in a copy. The file is therefore
  // compared with the length after writing and not with the original four samples.
  EXPECT_EQ(m.Channels[0].XMode, KVR_XMODE_EQUIDISTANT);
  CKVRMeasurement back;
  ASSERT_EQ(ReadFile(dir + "/x.ddf", back), 0);
  EXPECT_EQ(back.Channels[0].Length, m.Channels[0].Length);

  CKVRMeasurement zero;
  CKVRChannel& z = zero.Channels[zero.Channels.AddChannel()];
  // The rate is the inverse of the step, so a zero step needs a case of its own to avoid printing
  // infinity.
  z.Interval = 0.0;
  z.AppendValue(1.0);
  z.AppendValue(2.0);
  ASSERT_EQ(WriteFile(dir + "/z.ddf", zero), 0);
  const std::vector<uint8_t> b = ReadFile(dir + "/z.ddf");
  EXPECT_NE(std::string(b.begin(), b.end()).find("SAMPLE RATE\t= 0.000000\r\n"), std::string::npos);
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_EQ(WriteFile("/dev/full", zero), KVR_ERR_FILE_IO);
  }
}

// The channel count and each channel block's length are 16-bit fields: what
// does not fit is refused, never cut.
TEST(KVRDasyLab, WriterRefusesWhatItsFieldsCannotHold) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  CKVRMeasurement longest, name, many;
  CKVRChannel& fits = longest.Channels[longest.Channels.AddChannel()];
  // 36 + 65499 = 65535, the largest length that 16 bits can hold. One more character makes 65536
  // and must be refused.
  fits.Name = std::string(65535 - 36, 'n').c_str();
  fits.AppendValue(1.0);
  ASSERT_EQ(WriteFile(dir + "/l.ddf", longest), 0);
  CKVRMeasurement back;
  ASSERT_EQ(ReadFile(dir + "/l.ddf", back), 0);
  ASSERT_EQ(back.Channels.GetCount(), 1u);
  EXPECT_EQ(back.Channels[0].Name.GetLength(), 65535 - 36);

  CKVRChannel& tooLong = name.Channels[name.Channels.AddChannel()];
  tooLong.Name = std::string(65535 - 35, 'n').c_str();
  tooLong.AppendValue(1.0);
  // One channel more than a 16-bit count can express.
  for (int k = 0; k < 65536; ++k) many.Channels.AddChannel();
  for (CKVRMeasurement* m : {&name, &many}) EXPECT_EQ(WriteFile(dir + "/r.ddf", *m), KVR_ERR_FORMAT_ID);
}

TEST(KVRDasyLab, NamesAndSeparateDataFile) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  // The flag 1 says that the samples are in a DDB file, so no DATA part is appended here.
  Builder w = Ddf({{"S", "V"}}, 1);
  WriteFile(dir + "/sep.DDF", w.bytes());
  CKVRMeasurement m;
  // The data file is missing.
  EXPECT_EQ(ReadFile(dir + "/sep.DDF", m), KVR_ERR_NOT_OPEN);
  // The data file starts directly with the DATA header. Its extension is in lower case while the
  // header's is in upper case, so the reader must find it regardless of case.
  WriteFile(dir + "/sep.ddb", DataPart(1600000000u, {{0, {5.0f, 6.0f}}, {0, {7.0f}}}).bytes());
  // Opened from either name; the data file is found in another case.
  for (const char* name : {"/sep.DDF", "/sep.DDB", "/sep.ddb"}) {
    SCOPED_TRACE(name);
    CKVRDasyLabFile file;
    ASSERT_EQ(file.OpenForRead((dir + name).c_str()), 0);
    CKVRMeasurement r;
    ASSERT_EQ(file.Read(r), 0);
    EXPECT_TRUE(file.HasSeparateDataFile());
    file.Close();
    ASSERT_EQ(r.Channels.GetCount(), 1u);
    ASSERT_EQ(r.Channels[0].Length, 3u);
    EXPECT_EQ(r.Channels[0].GetValue(2), 7.0);
  }
  // Only "ddb" and "DDB" lead to the header file.
  std::filesystem::rename(dir + "/sep.ddb", dir + "/sep.Ddb");
  // With this spelling the file is opened as a header itself. It starts with "DATA" and not
  // "DTDF", so it is refused.
  EXPECT_EQ(ReadFile(dir + "/sep.Ddb", m), KVR_ERR_NOT_DASYLAB);
  EXPECT_EQ(ReadFile(dir + "/none.ddf", m), KVR_ERR_FILE_OPEN);
}

TEST(KVRDasyLab, DamagedFiles) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int result;
    uint32_t samples;  // of channel 0 when the read succeeds or keeps channels
  };
  const auto file = [](std::vector<DdfChannel> channels, const Builder& data) {
    Builder w = Ddf(channels, 0);
    w.Append(data.bytes());
    return w.bytes();
  };
  Builder noIn;
  noIn.Text("DTDF\r text\x1aXX");
  // A complete data part without its four-byte trailer, so that more bytes can follow where the
  // next block would begin.
  test::Bytes block = DataPart(0, {{0, {1.0f}}}).bytes();
  block.resize(block.size() - 4);
  Builder stray;
  // Index 5 does not exist in a file with one channel. The read fails, but the sample from the
  // block before it stays in the measurement.
  stray.Append(block).U16(5).Text("XY");
  test::Bytes cutBytes = DataPart(0, {{0, {1.0f, 2.0f}}, {0, {3.0f, 4.0f}}}).bytes();
  // The second block announces two values and holds one. It is dropped as a whole, so 2 samples
  // remain and not 3.
  cutBytes.resize(cutBytes.size() - 4 - 4);  // the trailer and the last value gone
  Builder cut;
  cut.Append(cutBytes);
  std::vector<uint8_t> noData = Ddf({{"A", ""}}, 0).bytes();
  noData.insert(noData.end(), {'D', 'A', 'T', 'X'});
  // A text header whose last byte is a line feed.
  Builder lastLf;
  lastLf.Text("DTDF\r\r\nKEY=1\n");
  {
    // Takes a version 2 file from its byte 26 onwards and puts it behind the short text. The zero
    // byte before the 26 is left out on purpose, which makes the line feed the last byte of the
    // text.
    const std::vector<uint8_t> other = Ddf({}, 0, 2).bytes();
    lastLf.Append(test::Bytes(std::find(other.begin(), other.end(), 26), other.end()));
  }
  Case cases[] = {
      {"text header ending in a line feed", lastLf.bytes(), 0, 0},
      {"no DTDF", {'D', 'T', 'D', 'X', '\r'}, KVR_ERR_NOT_DASYLAB, 0},
      {"no IN", noIn.bytes(), KVR_ERR_NOT_DASYLAB, 0},
      {"unknown channel block", file({{"A", "", 3}}, DataPart(0, {})), KVR_ERR_DASYLAB_BLOCK, 0},
      {"no DATA", noData, KVR_ERR_DASYLAB_BLOCK, 0},
      {"stray block", file({{"A", ""}}, stray), KVR_ERR_DASYLAB_BLOCK, 1},
      {"cut-off block dropped", file({{"A", ""}}, cut), 0, 2},
      {"other version: no channels", Ddf({{"A", ""}}, 0, 2).bytes(), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir + "/d.ddf", c.bytes);
    CKVRDasyLabFile f;
    int result = f.OpenForRead((dir + "/d.ddf").c_str());
    CKVRMeasurement m;
    if (result == 0) result = f.Read(m);
    f.Close();
    EXPECT_EQ(result, c.result);
    // A sample count is checked even when the read failed, since samples from before the damage
    // are kept. A count of 0 together with success means that no channel may appear.
    if (c.samples) {
      ASSERT_GE(m.Channels.GetCount(), 1u);
      EXPECT_EQ(m.Channels[0].Length, c.samples);
    } else if (c.result == 0) {
      EXPECT_EQ(m.Channels.GetCount(), 0u);
    }
  }
  // Every truncation of a written file reads without a fault.
  CKVRMeasurement m;
  AddChannel(m, "Temp", "degC", 5, 0.1, CKVRTimeStamp(2020, 2, 2, 2, 2, 2.0));
  ASSERT_EQ(WriteFile(dir + "/whole.ddf", m), 0);
  const std::vector<uint8_t> whole = ReadFile(dir + "/whole.ddf");
  // Cuts at each byte position, starting with the empty file, so the end falls inside every field
  // once. Success is allowed as well, because a file that lacks only its trailer can still be
  // read.
  for (size_t n = 0; n < whole.size(); ++n) {
    WriteFile(dir + "/t.ddf", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(n)));
    CKVRMeasurement back;
    const int result = ReadFile(dir + "/t.ddf", back);
    EXPECT_TRUE(result == 0 || result == KVR_ERR_NOT_DASYLAB || result == KVR_ERR_END_OF_DATA ||
                result == KVR_ERR_DASYLAB_BLOCK)
        << n << ": " << result;
  }
}

}  // namespace
