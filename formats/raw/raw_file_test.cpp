/*
 * Writes small headerless sample files into a scratch directory and checks what CKVRRawFile makes
 * of them, both directly and through CKVRDataFile, which chooses the format. The tests share
 * WriteItems for the file contents. They cover the channel's values, name and time axis, appending
 * to a list against replacing it, and the refusals for a closed file and for more samples than a
 * channel can count.
 */
#include "formats/raw/raw_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/filesystem.h"
#include "foundation/status.h"
#include "formats/datafile.h"
#include "model/measurement.h"
#include "tests/support/test_support.h"

namespace {

template <class T>
void WriteItems(const std::string& path, const std::vector<T>& items, size_t extraBytes) {
  std::ofstream out(path, std::ios::binary);
  for (T v : items) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));  // the test host is little-endian like the files
    out.write(reinterpret_cast<const char*>(b), sizeof(T));
  }
  // The extra bytes stay below one item, so the reader's division has a remainder to drop: two
  // doubles and 4 bytes make 20 bytes, and 20 / 8 is 2.
  for (size_t i = 0; i < extraBytes; ++i) out.put('\x7F');
}

}  // namespace

TEST(KVRRawFile, WholeItemsBecomeOneChannelAtOneSamplePerSecond) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  struct Case {
    const char* name;
    bool doubles;
    std::vector<double> values;
    size_t extraBytes;  // a trailing part of an item is ignored
    uint16_t sourceType;
  } cases[] = {
      {"run.1.dbl", true, {1.5, -2.25}, 4, KVR_SAMPLE_DOUBLE},
      {"wave.FLT", false, {0.5, 1e10f}, 2, KVR_SAMPLE_FLOAT},
      {"empty.dbl", true, {}, 0, KVR_SAMPLE_DOUBLE},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.name;
    if (c.doubles) {
      WriteItems(path, c.values, c.extraBytes);
    } else {
      // The values are narrowed before writing, so the comparison further down narrows the
      // expected value in the same way.
      WriteItems(path, std::vector<float>(c.values.begin(), c.values.end()), c.extraBytes);
    }
    CKVRDataFile file;
    ASSERT_EQ(file.OpenForRead(path.c_str()), 0) << c.name;
    EXPECT_EQ(file.GetFormatId(), c.doubles ? KVR_FORMAT_DOUBLE : KVR_FORMAT_FLOAT);
    CKVRMeasurement m;
    ASSERT_EQ(file.Read(m, nullptr, nullptr), 0) << c.name;
    EXPECT_EQ(std::string(m.Path.CStr()), std::string(CKVRString(path.c_str()).ToBackslashes().CStr()));
    // An empty file still gives its channel.
    ASSERT_EQ(m.Channels.GetCount(), 1u) << c.name;
    const CKVRChannel& ch = m.Channels[0];
    // Only the last extension goes: "run.1.dbl" gives the name "run.1".
    EXPECT_EQ(std::string(ch.Name.CStr()), std::string(c.name).substr(0, std::string(c.name).rfind('.')));
    EXPECT_EQ(ch.XMode, KVR_XMODE_EQUIDISTANT);
    EXPECT_EQ(ch.Interval, 1.0);
    EXPECT_EQ(ch.XOffset, 0.0);
    EXPECT_EQ(std::string(ch.XUnit.CStr()), "s");
    EXPECT_EQ(ch.SourceType, c.sourceType);
    // The start time is the file's own write time, so the file must not be touched between the
    // read and this check.
    EXPECT_TRUE(ch.StartTime.IsEqual(GetFileWriteTime(path.c_str())));
    ASSERT_EQ(ch.Length, c.values.size()) << c.name;
    for (uint32_t k = 0; k < ch.Length; ++k) {
      EXPECT_EQ(ch.GetValue(k),
                c.doubles ? c.values[k] : static_cast<double>(static_cast<float>(c.values[k])));
      EXPECT_EQ(ch.GetX(k), static_cast<double>(k));
    }
  }
}

TEST(KVRRawFile, NameFromBackslashPathAndKeptChannels) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  WriteItems(dir + "/a.b.dbl", std::vector<double>{7.0}, 0);
  std::string backslashed = dir + "/a.b.dbl";
  for (char& c : backslashed)
    if (c == '/') c = '\\';
  CKVRRawFile raw;
  ASSERT_EQ(raw.Open(backslashed.c_str(), CKVRFile::kRead), 0);
  CKVRChannelList list;
  list.AddChannel();
  // The channel already in the list has the name the file will produce. The new one must still
  // keep "a.b" as its Name, since only display names are made unique.
  list[0].Name = "a.b";
  ASSERT_EQ(raw.ReadDoubleChannels(list, true), 0);
  ASSERT_EQ(list.GetCount(), 2u);
  EXPECT_EQ(std::string(list[1].Name.CStr()), "a.b");
  EXPECT_EQ(list[1].GetValue(0), 7.0);
  // A second read from the same open file works because the reader seeks back to the start;
  // without keep, the two earlier channels are dropped.
  ASSERT_EQ(raw.ReadDoubleChannels(list, false), 0);
  EXPECT_EQ(list.GetCount(), 1u);
}

TEST(KVRRawFile, RefusedWhenClosedOrBeyondOneChannel) {
  CKVRRawFile closed;
  CKVRChannel ch;
  EXPECT_EQ(closed.ReadDoubleChannel(ch), KVR_ERR_NOT_OPEN);
  EXPECT_EQ(closed.ReadFloatChannel(ch), KVR_ERR_NOT_OPEN);

  // A sparse file of 2^32 doubles (and 2^33 floats) holds more samples than a
  // channel can: refused instead of read in part.
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  for (const char* name : {"/huge.dbl", "/huge.flt"}) {
    const std::string path = dir + name;
    { std::ofstream touch(path); }
    std::error_code ec;
    // 2^35 bytes are 2^32 doubles, just one more than a 32-bit length can hold, and 2^33 floats.
    std::filesystem::resize_file(path, 1ull << 35, ec);
    if (ec) GTEST_SKIP() << "no sparse files here";
    CKVRDataFile file;
    ASSERT_EQ(file.OpenForRead(path.c_str()), 0);
    CKVRMeasurement m;
    EXPECT_EQ(file.Read(m, nullptr, nullptr), KVR_ERR_FILE_IO) << name;
  }
  std::filesystem::remove_all(dir);  // no huge names left behind for other tools
}
