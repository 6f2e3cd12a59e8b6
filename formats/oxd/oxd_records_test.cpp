/*
 * Pins the byte layout of OXD length fields, colours and strings, and checks that a reader can
 * step over whole records. The coding tests write through Written to a bare file without magic
 * bytes, compare the bytes, and for sizes, indices and strings reopen the file to read the value
 * back. The skipping test puts a marker record after the one to be passed, so that a step that is
 * wrong by one byte shows up in the marker. The last test counts the tag classes over all 256 byte
 * values.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/status.h"
#include "formats/oxd/oxd_file.h"
#include "formats/oxd/oxd_test_util.h"

using oxdtest::Builder;
using oxdtest::Bytes;

namespace {

// The bytes that one writer call puts into a fresh file.
Bytes Written(const std::string& path, const std::function<void(CKVROxdFile&)>& write) {
  // Closed before the bytes are loaded, so the result is what reached the disk.
  CKVROxdFile f;
  EXPECT_EQ(f.Open(path.c_str(), CKVRFile::kWrite), 0);
  write(f);
  EXPECT_EQ(f.Close(), 0);
  return test::ReadFile(path);
}

}  // namespace

TEST(KVROxdFraming, FieldCodingsAreByteExactAndReadBack) {
  const std::string path = test::TestDir() + "/f.bin";
  // 65534 and 65535 lie on either side of the change from two to six bytes; 70000 is 0x00011170,
  // low byte first.
  struct SizeCase {
    uint32_t value;
    Bytes bytes;
  } sizes[] = {
      {0, {0x00, 0x00}},
      {65534, {0xFE, 0xFF}},
      {65535, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
      {70000, {0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const auto& c : sizes) {
    EXPECT_EQ(Written(path, [&](CKVROxdFile& f) { f.WriteSizeField(c.value); }), c.bytes) << c.value;
    EXPECT_EQ(oxd::SizeFieldBytes(c.value), c.bytes.size());
    CKVROxdFile r;
    ASSERT_EQ(r.Open(path.c_str(), CKVRFile::kRead), 0);
    // 1 is none of the expected values, so a read that leaves v alone is caught.
    uint32_t v = 1;
    EXPECT_EQ(r.ReadSizeField(v), 0);
    EXPECT_EQ(v, c.value);
  }
  // The short form ends at 254, since the single byte for 255 is the escape itself.
  struct IndexCase {
    uint16_t value;
    Bytes bytes;
  } indices[] = {
      {0, {0x00}},
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {300, {0xFF, 0x2C, 0x01}},
      {65535, {0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : indices) {
    EXPECT_EQ(Written(path, [&](CKVROxdFile& f) { f.WriteIndexField(c.value); }), c.bytes) << c.value;
    EXPECT_EQ(oxd::IndexFieldBytes(c.value), c.bytes.size());
    CKVROxdFile r;
    ASSERT_EQ(r.Open(path.c_str(), CKVRFile::kRead), 0);
    uint16_t v = 1;
    EXPECT_EQ(r.ReadIndexField(v), 0);
    EXPECT_EQ(v, c.value);
  }
  EXPECT_EQ(Written(path, [](CKVROxdFile& f) { f.WriteRgb(0x00332211u); }), (Bytes{0x11, 0x22, 0x33}));
}

TEST(KVROxdFraming, StringsAreCutToWhatTheirLengthFieldHolds) {
  const std::string path = test::TestDir() + "/s.bin";
  struct Case {
    std::string text;
    bool longForm;
    Bytes head;        // length bytes
    size_t textBytes;  // bytes of text written
  } cases[] = {
      {"", false, {0x00}, 0},
      {std::string(255, 'a'), false, {0xFF}, 255},
      {std::string(300, 'b'), false, {0xFF}, 255},  // cut: one length byte cannot say 300
      {std::string(300, 'c'), true, {0xFF, 0x2C, 0x01}, 300},
      {std::string(70000, 'd'), true, {0xFF, 0xFF, 0xFF}, 65535},
  };
  for (const auto& c : cases) {
    const CKVRString text(c.text.c_str());
    const Bytes got = Written(path, [&](CKVROxdFile& f) {
      if (c.longForm)
        f.WriteLongString(text);
      else
        f.WriteShortString(text);
      f.WriteU8(0x2A);  // the next field must follow right after the cut text
    });
    ASSERT_EQ(got.size(), c.head.size() + c.textBytes + 1) << c.text.size();
    EXPECT_EQ(Bytes(got.begin(), got.begin() + static_cast<long>(c.head.size())), c.head);
    EXPECT_EQ(got.back(), 0x2A);
    // These helpers serve to compute record sizes before the text is written, so they must agree
    // with the writers, cut included.
    EXPECT_EQ(c.longForm ? oxd::LongStringBytes(text) : oxd::ShortStringBytes(text),
              c.head.size() + c.textBytes);

    // After the text the reader must land on 0x2A; a length field that disagreed with the text
    // would move it elsewhere.
    CKVROxdFile r;
    ASSERT_EQ(r.Open(path.c_str(), CKVRFile::kRead), 0);
    CKVRString back;
    EXPECT_EQ(c.longForm ? r.ReadLongString(back) : r.ReadShortString(back), 0);
    EXPECT_EQ(std::string(back.CStr(), static_cast<size_t>(back.GetLength())), c.text.substr(0, c.textBytes));
    uint8_t next = 0;
    EXPECT_TRUE(r.ReadU8(next));
    EXPECT_EQ(next, 0x2A);
  }
}

TEST(KVROxdFraming, PassingOverRecordsKeepsTheStreamInStep) {
  const std::string path = test::TestDir() + "/k.oxd";
  struct Case {
    const char* what;
    Bytes record;  // from the tag on
    bool unknown;
  } cases[] = {
      {"unknown sized record", Builder(false).U8(120).Size(3).U8(1).U8(2).U8(3).b, true},
      {"known record without reader", Builder(false).U8(41).Size(2).U16(7).b, false},
      {"end record outside settings", Builder(false).U8(101).Size(0).b, true},
      {"single value", Builder(false).U8(12).Index(300).U8(9).b, false},
      {"8-byte single value", Builder(false).U8(31).Index(1).F64(2.0).b, false},
      {"data record", Builder(false).U8(38).Index(2).Size(70000).Raw(Bytes(70000, 0x55)).b, false},
  };
  for (const auto& c : cases) {
    Builder file;
    // The marker record has a known tag, size 1 and the value 0x77, and is read field by field
    // once the case's record is passed.
    file.Raw(c.record).U8(45).Size(1).U8(0x77);
    test::WriteFile(path, file.b);
    CKVROxdFile f;
    ASSERT_EQ(f.Open(path.c_str(), CKVRFile::kRead), 0);
    bool unknown = true;
    ASSERT_EQ(f.BeginPass(&unknown), 0);
    EXPECT_FALSE(unknown);
    uint8_t tag;
    ASSERT_EQ(f.ReadTag(tag), 0);
    // Data and single-value records carry an index after the tag, so they must be picked out
    // before the fallback, which expects a size field there.
    if (CKVROxdFile::IsDataTag(tag))
      EXPECT_EQ(f.SkipRecord(true), 0);
    else if (CKVROxdFile::IsSingleTag(tag))
      EXPECT_EQ(f.SkipSingleValue(tag, true), 0);
    else
      EXPECT_EQ(f.SkipUnknownRecord(tag, &unknown), 0);
    EXPECT_EQ(unknown, c.unknown) << c.what;
    ASSERT_EQ(f.ReadTag(tag), 0) << c.what;
    EXPECT_EQ(tag, 45) << c.what;
    uint32_t size = 0;
    EXPECT_EQ(f.ReadSizeField(size), 0);
    EXPECT_EQ(size, 1u);
    uint8_t last = 0;
    EXPECT_TRUE(f.ReadU8(last));
    EXPECT_EQ(last, 0x77) << c.what;
    // Nothing follows the marker, so the next tag read reports the end and hands back 0.
    EXPECT_EQ(f.ReadTag(tag), KVR_ERR_END_OF_DATA);
    EXPECT_EQ(tag, 0);
  }
}

TEST(KVROxdFraming, TagClasses) {
  // Each predicate adds 1 for a match, so a tag gained or lost by a class changes its total.
  int data = 0, xData = 0, valueData = 0, single = 0, known = 0;
  for (int t = 0; t < 256; ++t) {
    const auto tag = static_cast<uint8_t>(t);
    data += CKVROxdFile::IsDataTag(tag);
    xData += CKVROxdFile::IsXDataTag(tag);
    valueData += CKVROxdFile::IsValueDataTag(tag);
    single += CKVROxdFile::IsSingleTag(tag);
    known += CKVROxdFile::IsKnownTag(tag);
    // The classes must not overlap, or the framing chosen for a tag would depend on the order of
    // the tests.
    EXPECT_FALSE(CKVROxdFile::IsDataTag(tag) && CKVROxdFile::IsSingleTag(tag)) << t;
    if (CKVROxdFile::IsSingleTag(tag)) {
      // With a width of 0, SkipSingleValue would stay on the payload and its bytes would be read
      // as tags.
      EXPECT_NE(CKVROxdFile::SingleValueBytes(tag), 0u) << t;
    }
  }
  EXPECT_EQ(data, 17);
  EXPECT_EQ(xData, 8);
  EXPECT_EQ(valueData, 9);  // the gap run counts with the channel values
  EXPECT_EQ(single, 12);
  EXPECT_EQ(known, 38 + 13 + 39 + 6);
  // 39, the gap run, counts as value data above yet not as known, so a pass must test IsDataTag
  // before the fallback that raises the unknown flag.
  for (uint8_t t : {0, 39, 40, 54, 60, 100, 101, 108, 255})
    EXPECT_FALSE(CKVROxdFile::IsKnownTag(t)) << int(t);
  // Both ends of the property range, then the first value past it.
  EXPECT_TRUE(CKVROxdFile::IsPropertyTag(42));
  EXPECT_TRUE(CKVROxdFile::IsPropertyTag(53));
  EXPECT_FALSE(CKVROxdFile::IsPropertyTag(54));
}
