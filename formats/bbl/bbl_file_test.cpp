/*
 * Writes measurements to BBL files with CKVRBblFile and checks the bytes, the channels read back
 * and the refusal of damaged input. The local WriteFile and ReadFile overloads take a measurement
 * and go through the class, while the imported ones of the same names move raw bytes. The damage
 * test alters copies of one good file, and Resign renews the digest where a check behind it is the
 * target. Offsets in the tests follow from a 63-byte header, 27 bytes per channel header, and rows
 * of 8 + 4 * C bytes for C channels.
 */
#include "formats/bbl/bbl_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/md5.h"
#include "foundation/status.h"
#include "model/measurement.h"
#include "tests/support/test_support.h"

namespace {

using test::ReadFile;
using test::WriteFile;

// Builds the value byte by byte, low byte first. The top byte is widened to unsigned before the
// shift, because a byte of 128 or more shifted by 24 would not fit a signed int.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}
// Copies instead of casting a pointer, since the header's doubles start at odd offsets such as 5
// and 13. The bytes are taken in the machine's own order, so this needs a little-endian host.
double F64(const std::vector<uint8_t>& b, size_t at) {
  double v;
  std::memcpy(&v, b.data() + at, 8);
  return v;
}

// Signs the first N bytes again, so that a test reaches the checks behind
// the digest.
void Resign(std::vector<uint8_t>& b) {
  // N is read from the possibly edited header and must not exceed the buffer, because that many
  // bytes are hashed. An edit that enlarges N must therefore not be followed by this call.
  const uint32_t n = U32(b, 23);
  CKVRTools::CKVRMD5Checksum md5;
  md5.Update(reinterpret_cast<const char*>(b.data()), n);
  CKVRString hex;
  md5.Final(hex);
  // Cuts off the old digest, so the new one starts exactly at offset N.
  b.resize(n);
  b.insert(b.end(), hex.CStr(), hex.CStr() + 32);
}

CKVRTimeStamp Start() { return CKVRTimeStamp(2024, 3, 5, 14, 30, 7.25); }

// Channels of 100 samples at 0.01 s with their own names, units and groups.
void AddChannel(CKVRMeasurement& m, const char* name, const char* unit, const char* group, uint32_t n,
                double scale) {
  CKVRChannel& ch = m.Channels[m.Channels.AddChannel()];
  ch.Name = name;
  ch.Unit = unit;
  ch.Group = group;
  ch.Interval = 0.01;
  ch.StartTime = Start();
  // Sample k is scale * k - 3, the formula behind the values expected in the tests.
  for (uint32_t k = 0; k < n; ++k) ch.AppendValue(scale * k - 3.0);
}

// Returns -1 when the file cannot be opened. Otherwise an error from Write takes precedence over
// one from Close, and an error that first appears at Close is still reported.
int WriteFile(const std::string& path, CKVRMeasurement& m) {
  CKVRBblFile file;
  if (file.Open(path.c_str(), CKVRFile::kWrite) != 0) return -1;
  const int result = file.Write(m);
  const int closed = file.Close();
  return result != 0 ? result : closed;
}

int ReadFile(const std::string& path, CKVRMeasurement& m) {
  CKVRBblFile file;
  if (file.Open(path.c_str(), CKVRFile::kRead) != 0) return -1;
  return file.Read(m);
}

}  // namespace

TEST(KVRBblFile, LayoutOfTwoChannelsAndTheirDigest) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  CKVRMeasurement m;
  AddChannel(m, "Pressure", "bar", "Engine", 100, 0.5);
  AddChannel(m, "A name longer than sixteen", "Nm/rad^2 x", "", 100, 2.0);
  const std::string path = dir + "/two.bbl";
  ASSERT_EQ(WriteFile(path, m), 0);
  const std::vector<uint8_t> b = ReadFile(path);
  // 63 + 2 * 27 = 117 bytes of headers, 100 rows of 8 + 2 * 4 = 16 bytes and a digest of 32: 117 +
  // 1600 + 32 = 1749. N, checked below, is the same without the digest, 1717.
  ASSERT_EQ(b.size(), 1749u);
  EXPECT_EQ(U32(b, 0), 117u);  // data offset
  EXPECT_EQ(b[4], 2);          // version
  const double startSeconds = F64(b, 5);
  // The difference of the two day numbers, 43894, is the count of days from 1904-01-01 to
  // 2024-03-05; the time of day is added in seconds.
  EXPECT_NEAR(startSeconds, (45356.0 - 1462.0) * 86400 + 14 * 3600 + 30 * 60 + 7.25, 1e-6);
  EXPECT_EQ(F64(b, 13), 0.01);
  EXPECT_EQ(b[21] | (b[22] << 8), 2);
  EXPECT_EQ(U32(b, 23), 1717u);
  EXPECT_EQ(U32(b, 27), 0u);
  // The explicit length is needed because the literal contains zero bytes, at which a plain C
  // string would end. The channel headers below are compared in the same way.
  EXPECT_EQ(std::string(b.begin() + 31, b.begin() + 63),
            std::string("123456789012345678901234567890\0\0", 32));
  // Channel headers: index, name cut or zero-filled to 16, unit to 8, group to 1.
  EXPECT_EQ(std::string(b.begin() + 63, b.begin() + 90),
            std::string("\0\0Pressure\0\0\0\0\0\0\0\0bar\0\0\0\0\0E", 27));
  // The name is cut after 16 characters and the unit after 8. Both fill their fields completely,
  // so no terminating zero follows them and a reader has to go by the field width.
  EXPECT_EQ(std::string(b.begin() + 90, b.begin() + 117), std::string("\1\0A name longer thNm/rad^2\0", 27));
  // Row 3: its time, then one float per channel.
  EXPECT_NEAR(F64(b, 117 + 3 * 16), startSeconds + 0.03, 1e-6);
  // At row 3 the channels hold 0.5 * 3 - 3 = -1.5 and 2 * 3 - 3 = 3, both exact as floats.
  float v0, v1;
  std::memcpy(&v0, b.data() + 117 + 3 * 16 + 8, 4);
  std::memcpy(&v1, b.data() + 117 + 3 * 16 + 12, 4);
  EXPECT_EQ(v0, -1.5f);
  EXPECT_EQ(v1, 3.0f);

  // The digest is the plain MD5 of the first N bytes, as md5sum gives it.
  const std::string cmd = "head -c 1717 '" + path + "' | md5sum";
  const std::string hex = test::Run(cmd).output.substr(0, 32);
  // Without md5sum the output is too short to be a digest, and the comparison is skipped rather
  // than failed.
  if (hex.size() != 32) GTEST_SKIP() << "no md5sum";
  EXPECT_EQ(std::string(b.begin() + 1717, b.end()), hex);
}

TEST(KVRBblFile, RoundTripKeepsNamesUnitsGroupStartIntervalAndFloatValues) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  CKVRMeasurement m;
  AddChannel(m, "Pressure", "bar", "Engine", 100, 0.1);
  AddChannel(m, "Pressure", "V", "G", 40, 1.0);  // shorter: repeats its last value
  AddChannel(m, "Empty", "", "", 0, 1.0);        // no samples: zeros
  // Set on the first channel alone. The rows share one time column that starts from this channel,
  // so the other two also come back with an offset of 2.5.
  m.Channels[0].XOffset = 2.5;
  const std::string path = dir + "/round.bbl";
  ASSERT_EQ(WriteFile(path, m), 0);

  CKVRMeasurement back;
  ASSERT_EQ(ReadFile(path, back), 0);
  // Both paths are brought to backslashes first, so the kind of separator does not matter.
  EXPECT_EQ(std::string(back.Path.ToBackslashes().CStr()),
            std::string(CKVRString(path.c_str()).ToBackslashes().CStr()));
  ASSERT_EQ(back.Channels.GetCount(), 3u);
  const char* units[] = {"bar", "V", ""};
  // "Engine" comes back as "E", as the group field holds one byte.
  const char* groups[] = {"E", "G", ""};
  for (uint32_t j = 0; j < 3; ++j) {
    const CKVRChannel& ch = back.Channels[j];
    EXPECT_EQ(std::string(ch.Unit.CStr()), units[j]);
    EXPECT_EQ(std::string(ch.Group.CStr()), groups[j]);
    EXPECT_EQ(std::string(ch.XUnit.CStr()), "s");
    EXPECT_EQ(ch.XMode, KVR_XMODE_EQUIDISTANT) << j;
    EXPECT_EQ(ch.Interval, 0.01);
    // The first channel's x offset survives in the row times.
    EXPECT_NEAR(ch.XOffset, 2.5, 1e-6);
    EXPECT_TRUE(ch.StartTime.IsEqual(Start()));
    EXPECT_NEAR(ch.StartTime.GetFraction(), 0.25, 1e-6);
    ASSERT_EQ(ch.Length, 100u);
  }
  EXPECT_EQ(std::string(back.Channels[0].Name.CStr()), "Pressure");
  // The file stores floats, so the expected value takes the same detour through float; 0.1 * 7 - 3
  // would differ as a double.
  EXPECT_EQ(back.Channels[0].GetValue(7), static_cast<double>(static_cast<float>(0.1 * 7 - 3.0)));
  // The second channel's last own sample is 39 - 3 = 36, at index 39; the rows up to index 99
  // repeat it.
  EXPECT_EQ(back.Channels[1].GetValue(39), 36.0);
  EXPECT_EQ(back.Channels[1].GetValue(99), 36.0);
  EXPECT_EQ(back.Channels[2].GetValue(50), 0.0);
  // Equal names are told apart in the display names.
  EXPECT_FALSE(back.Channels[0].DisplayName == back.Channels[1].DisplayName);
}

TEST(KVRBblFile, ExplicitXValuesAreResampledAndDescendingOnesRefused) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  CKVRMeasurement m;
  CKVRChannel& ch = m.Channels[m.Channels.AddChannel()];
  ch.StartTime = Start();
  for (double x : {0.0, 0.5, 1.0, 2.0}) ch.AppendXY(x, 10 * x);
  const std::string path = dir + "/resampled.bbl";
  ASSERT_EQ(WriteFile(path, m), 0);
  CKVRMeasurement back;
  ASSERT_EQ(ReadFile(path, back), 0);
  ASSERT_EQ(back.Channels.GetCount(), 1u);
  // The points at 0, 0.5, 1 and 2 s are resampled at 0.5 s, giving five samples. Index 3 is 1.5 s,
  // where no point was given, and lies halfway between 10 and 20.
  EXPECT_EQ(back.Channels[0].Interval, 0.5);
  ASSERT_EQ(back.Channels[0].Length, 5u);
  EXPECT_EQ(back.Channels[0].GetValue(3), 15.0);

  // Descending x cannot stand on the shared time axis: an error, nothing written.
  CKVRMeasurement bad;
  CKVRChannel& down = bad.Channels[bad.Channels.AddChannel()];
  for (double x : {3.0, 2.0, 1.0}) down.AppendXY(x, x);
  const std::string badPath = dir + "/descending.bbl";
  EXPECT_EQ(WriteFile(badPath, bad), KVR_ERR_FORMAT_ID);
  // Opening for writing has already created the file, so a refusal shows as a length of 0.
  EXPECT_EQ(std::filesystem::file_size(badPath), 0u);

  // No channels: nothing written, no error.
  CKVRMeasurement none;
  EXPECT_EQ(WriteFile(dir + "/none.bbl", none), 0);
  EXPECT_EQ(std::filesystem::file_size(dir + "/none.bbl"), 0u);
}

TEST(KVRBblFile, DamagedFilesAreRefusedWithNothingRead) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  CKVRMeasurement m;
  AddChannel(m, "A", "V", "", 10, 1.0);
  AddChannel(m, "B", "V", "", 10, 1.0);
  const std::string good = dir + "/good.bbl";
  ASSERT_EQ(WriteFile(good, m), 0);
  const std::vector<uint8_t> b = ReadFile(good);
  ASSERT_EQ(b.size(), 63u + 54 + 10 * 16 + 32);

  struct Case {
    const char* why;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  // Starts from a fresh copy of the good bytes for each case, so that the damages do not add up.
  auto edited = [&](const char* why, auto edit) {
    std::vector<uint8_t> copy = b;
    edit(copy);
    cases.push_back({why, copy});
  };
  edited("a flipped sample byte", [](std::vector<uint8_t>& c) { c[200] ^= 1; });
  edited("an upper-case digest", [](std::vector<uint8_t>& c) {
    for (size_t i = c.size() - 32; i < c.size(); ++i) c[i] = static_cast<uint8_t>(toupper(c[i]));
  });
  edited("one byte short", [](std::vector<uint8_t>& c) { c.pop_back(); });
  edited("one byte more", [](std::vector<uint8_t>& c) { c.push_back('0'); });
  edited("shorter than a header", [](std::vector<uint8_t>& c) { c.resize(40); });
  // In 32-bit arithmetic N plus the 32 digest bytes would wrap to 16, a size that could pass for
  // plausible. The digest is not renewed here, as that would hash N bytes of a far smaller buffer.
  edited("N wraps past 32 bits", [](std::vector<uint8_t>& c) { PutU32(c, 23, 0xFFFFFFF0u); });
  edited("three channels, two headers", [](std::vector<uint8_t>& c) {
    // Three channel headers would end at 63 + 81 = 144, but the data offset still says 117.
    c[21] = 3;
    Resign(c);
  });
  edited("data offset past the rows", [](std::vector<uint8_t>& c) {
    PutU32(c, 0, 0x7FFFFFFF);
    Resign(c);
  });
  edited("data offset inside the channel headers", [](std::vector<uint8_t>& c) {
    // 63 is where the channel headers begin; the rows of two channels start at 117.
    PutU32(c, 0, 63);
    Resign(c);
  });
  edited("a channel index beyond the count", [](std::vector<uint8_t>& c) {
    // Offset 90 = 63 + 27 is the low byte of the second channel's index. With two channels the
    // valid indexes are 0 and 1.
    c[90] = 2;
    Resign(c);
  });
  edited("a channel index twice", [](std::vector<uint8_t>& c) {
    c[90] = 0;
    Resign(c);
  });
  for (const Case& c : cases) {
    const std::string path = dir + "/damaged.bbl";
    WriteFile(path, c.bytes);
    CKVRMeasurement back;
    EXPECT_EQ(ReadFile(path, back), KVR_ERR_DATA_DAMAGED) << c.why;
    // The channel list has to stay empty as well, so that a caller does not see part of a damaged
    // file.
    EXPECT_EQ(back.Channels.GetCount(), 0u) << c.why;
  }

  CKVRBblFile closed;
  CKVRChannelList list;
  EXPECT_EQ(closed.ReadChannels(list), KVR_ERR_NOT_OPEN);
  // The list is empty, which on an open file would count as success, so the open state has to be
  // tested first.
  EXPECT_EQ(closed.WriteChannels(list), KVR_ERR_NOT_OPEN);
}
