/*
 * Checks how property lists are laid out in OXD files and how they are read back, by writing with
 * CKVROxdFile, looking at the raw bytes and reading them again. WriteAndReadBack carries the
 * round-trip cases: it closes the written file before loading or reopening it, so the bytes
 * compared are the ones on disk. Cases for older or clashing records build their bytes by hand
 * instead, since the writer uses one tag per type. Offsets into a file count from 10, where the
 * first record follows the magic bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundation/property.h"
#include "foundation/status.h"
#include "foundation/timestamp.h"
#include "formats/oxd/oxd_file.h"
#include "formats/oxd/oxd_properties.h"
#include "formats/oxd/oxd_settings_testing.h"
#include "model/curve_settings.h"

using namespace oxd_testing;

namespace {

// Writes list to the scratch file, reads it into a new list and returns that; written, when not
// null, gets the file's bytes. The checks are EXPECT_ ones because an ASSERT_ returns without a
// value and cannot stand in a function that returns a list.
CKVRPropertyList WriteAndReadBack(const ScratchFile& scratch, const CKVRPropertyList& list,
                                  Bytes* written = nullptr) {
  {
    CKVROxdFile out;
    scratch.OpenForWriting(out);
    EXPECT_EQ(out.WriteProperties(list), 0);
    EXPECT_EQ(out.Close(), 0);
  }
  if (written) *written = scratch.Load();
  CKVROxdFile in;
  scratch.OpenForReading(in);
  CKVRPropertyList back;
  // Starts as true so that the check below proves ReadProperties cleared it.
  bool unknown = true;
  EXPECT_EQ(in.ReadProperties(back, &unknown), 0);
  EXPECT_FALSE(unknown);
  return back;
}

CKVRTimeStamp Stamp(short y, short mo, short d, short h, short mi, double s) {
  return CKVRTimeStamp(y, mo, d, h, mi, s);
}

}  // namespace

TEST(OxdProperties, GoldenStringRecord) {
  ScratchFile scratch;
  CKVRPropertyList list;
  list.SetText("Comment", "abc");
  list.SetText("Long", CKVRString(std::string(300, 'x').c_str()));
  Bytes file;
  WriteAndReadBack(scratch, list, &file);
  // Size 0x0D is 13: one hidden byte, 1 + 7 for the name and 1 + 3 for the text.
  const Bytes comment = {50, 0x0D, 0x00, 0x00, 7, 'C', 'o', 'm', 'm', 'e', 'n', 't', 3, 'a', 'b', 'c'};
  ASSERT_GE(file.size(), 10 + comment.size());
  EXPECT_EQ(Bytes(file.begin() + 10, file.begin() + 10 + long(comment.size())), comment);
  // 300 bytes of text take the escaped length FF 2C 01; size = name + 305.
  const size_t second = 10 + comment.size();
  EXPECT_EQ(file[second], 50);
  // One hidden byte, 1 + 4 for the name and 3 + 300 for the text make 309, stored low byte first.
  EXPECT_EQ(file[second + 1] | file[second + 2] << 8, 4 + 305);
  // Offset 9 lies past the tag (1), size (2), hidden byte (1) and name (1 + 4).
  EXPECT_EQ(file[second + 9], 0xFF);
  EXPECT_EQ(file[second + 10], 0x2C);
  EXPECT_EQ(file[second + 11], 0x01);
}

// Every type, visible and hidden, round trips; its record has the tag and
// size of its type.
TEST(OxdProperties, EveryTypeRoundTripsVisibleAndHidden) {
  struct Case {
    int type;
    uint8_t tag;
    uint32_t sizeForNameN;  // size field with the one-letter name "N"
  };
  // Each size is 3, for the hidden byte and the length and letter of "N", plus the value: a
  // one-byte bool gives 4, a 16-byte date-time gives 19, and "abc" with its length byte gives 7.
  const Case cases[] = {
      {KVR_PROP_BOOL, 44, 4},    {KVR_PROP_SHORT, 45, 5},     {KVR_PROP_LONG, 47, 7},
      {KVR_PROP_DOUBLE, 49, 11}, {KVR_PROP_STRING, 50, 7},    {KVR_PROP_INT64, 51, 11},
      {KVR_PROP_DATE, 52, 11},   {KVR_PROP_DATETIME, 53, 19},
  };
  const CKVRTimeStamp date = Stamp(2020, 1, 2, 8, 30, 15);
  const CKVRTimeStamp precise = Stamp(2020, 1, 2, 12, 0, 0.75);
  // Builds a property of the given type with a value that a narrower path would spoil: -2000000000
  // needs more than 16 bits, and the 64-bit value is -(2^53 + 1), which a double would round to
  // -2^53.
  auto make = [&](int type, const char* name, int hidden) {
    CKVRProperty p;
    p.SetName(name);
    switch (type) {
      case KVR_PROP_BOOL: p.SetBool(true, hidden); break;
      case KVR_PROP_SHORT: p.SetShort(-12345, hidden); break;
      case KVR_PROP_LONG: p.SetLong(-2000000000, hidden); break;
      case KVR_PROP_DOUBLE: p.SetDouble(-1.0 / 3.0, hidden); break;
      case KVR_PROP_STRING: p.SetText("abc", hidden); break;
      case KVR_PROP_INT64: p.SetInt64(INT64_C(-9007199254740993), hidden); break;  // not a double
      case KVR_PROP_DATE: p.SetDate(date, hidden); break;
      case KVR_PROP_DATETIME: p.SetDateTime(precise, hidden); break;
    }
    return p;
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ScratchFile scratch;
    CKVRPropertyList list;
    list.Set(make(c.type, "N", 0));
    list.Set(make(c.type, "N", 1));  // a hidden twin of the same name
    list.Set(make(c.type, "Hidden name", 1));
    Bytes file;
    const CKVRPropertyList back = WriteAndReadBack(scratch, list, &file);

    const auto records = WalkSizedRecords(file);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].tag, c.tag);
    EXPECT_EQ(records[0].size, c.sizeForNameN);
    // The payload opens with the hidden flag, and the twins are written in list order, visible
    // first.
    EXPECT_EQ(file[records[0].payload], 0);
    EXPECT_EQ(file[records[1].payload], 1);
    EXPECT_EQ(records[1].size, c.sizeForNameN);
    // The hidden name is not stored in clear.
    const std::string stored(file.begin() + long(records[2].payload) + 2,
                             file.begin() + long(records[2].payload) + 2 + 11);
    // The 11 bytes compared start 2 into the payload, after the hidden flag and the name's length
    // byte.
    EXPECT_NE(stored, "Hidden name");

    // Three entries also show that the visible and the hidden "N" did not merge: the hidden flag
    // helps to tell entries apart.
    ASSERT_EQ(back.GetCount(true), 3);
    for (int i = 0; i < 3; ++i) {
      const CKVRProperty& want = *list.GetAt(i);
      const CKVRProperty& got = *back.GetAt(i);
      EXPECT_EQ(got.GetName(), want.GetName());
      EXPECT_EQ(got.GetHidden(), want.GetHidden());
      EXPECT_EQ(got.GetType(), want.GetType());
      EXPECT_EQ(got.ToString(), want.ToString());
      EXPECT_EQ(got.ToDouble(), want.ToDouble());
      // Two neighbouring 64-bit values can turn into the same double, so the integer is compared
      // on its own.
      EXPECT_EQ(got.GetInt64(), want.GetInt64());
      EXPECT_EQ(got.GetTimeStamp().GetDayNumber(), want.GetTimeStamp().GetDayNumber());
      EXPECT_EQ(got.GetTimeStamp().GetFraction(), want.GetTimeStamp().GetFraction());
    }
  }
}

// Texts longer than their fields are cut, so the next record stays in step.
TEST(OxdProperties, OversizeNameAndTextAreCut) {
  ScratchFile scratch;
  CKVRPropertyList list;
  const std::string longName(300, 'n');
  const std::string longText(70000, 't');
  // This record's size is 1 + 256 + 3 + 65535 = 65795, so it needs the escaped size field as well.
  list.SetText(longName.c_str(), longText.c_str());
  list.SetText("After", "ok");
  list.Set(CKVRProperty(CKVRString(longName.c_str()), CKVRString("hidden"), 1));
  const CKVRPropertyList back = WriteAndReadBack(scratch, list);
  ASSERT_EQ(back.GetCount(true), 3);
  EXPECT_EQ(back.GetAt(0)->GetName(), CKVRString(longName.substr(0, 255).c_str()));
  EXPECT_EQ(back.GetAt(0)->GetText().GetLength(), 65535);
  EXPECT_EQ(back.GetAt(1)->GetText(), "ok");
  // Both long names are cut to the same 255 letters; the entries stay apart because one of them is
  // hidden.
  EXPECT_EQ(back.GetAt(2)->GetName(), CKVRString(longName.substr(0, 255).c_str()));
  EXPECT_EQ(back.GetAt(2)->GetText(), "hidden");
}

TEST(OxdProperties, UnknownTypeEndsTheWrite) {
  ScratchFile scratch;
  CKVROxdFile out;
  scratch.OpenForWriting(out);
  CKVRPropertyList list;
  list.SetText("First", "1");
  list.Set(CKVRProperty());  // never set: type 0
  list.SetText("Third", "3");
  // The error comes from the second entry, so "First" is already in the file and "Third" is not
  // tried.
  EXPECT_EQ(out.WriteProperties(list), KVR_ERR_PROPERTY_KIND);
  EXPECT_EQ(out.Close(), 0);
  EXPECT_EQ(WalkSizedRecords(scratch.Load()).size(), 1u);

  CKVROxdFile closed;
  // Needs the list still filled: the failing read after it empties the list even though no file is
  // open.
  EXPECT_EQ(closed.WriteProperty(*list.GetAt(0)), KVR_ERR_NOT_OPEN);
  EXPECT_EQ(closed.ReadProperties(list, nullptr), KVR_ERR_NOT_OPEN);
  EXPECT_EQ(list.GetCount(), 0);
}

// Records of older versions: 42 and 43 with the normal size field, 46 and 48
// with two-byte sizes, hidden words and lengths; all unscrambled with the C
// runtime's generator. The settings pass passes over them without alarm.
TEST(OxdProperties, OlderRecordFormsAreRead) {
  CKVRProperty hidden(CKVRString("Secret"), CKVRString("value"), 1);
  // Scrambles the property in place, so the name and text taken from it are in their stored form.
  // The text is copied by length, since a zero byte would end a plain C string early.
  hidden.Scramble(oxd::kCrtGenerator, false);
  const std::string name = hidden.GetName().CStr();
  const std::string text(hidden.GetText().CStr(), size_t(hidden.GetText().GetLength()));

  Bytes records;
  {
    // Flag byte 1 marks the record hidden, so the reader has to unscramble this name and text.
    Bytes p{1};
    PutString(p, name);
    p.push_back(uint8_t(text.size()));
    PutText(p, text);
    const Bytes r = Record(43, p);
    records.insert(records.end(), r.begin(), r.end());
  }
  {
    Bytes p{0};
    PutString(p, "Old double");
    PutF64(p, 2.5);
    const Bytes r = Record(42, p);
    records.insert(records.end(), r.begin(), r.end());
  }
  {
    // Flag and lengths are two bytes wide here: 2 + 2 + 4 + 2 + 5 makes a payload of 15.
    Bytes p;
    PutU16(p, 0);  // hidden word
    PutU16(p, 4);
    PutText(p, "Word");
    PutU16(p, 5);
    PutText(p, "hello");
    const Bytes r = Record(46, p);
    records.insert(records.end(), r.begin(), r.end());
  }
  {
    // The payload is 2 + 2 + 3 + 8 = 15; the double follows the name with no length of its own.
    Bytes p;
    PutU16(p, 0);
    PutU16(p, 3);
    PutText(p, "Num");
    PutF64(p, -7.25);
    const Bytes r = Record(48, p);
    records.insert(records.end(), r.begin(), r.end());
  }
  ScratchFile scratch;
  scratch.StoreRecords(records);
  CKVROxdFile in;
  scratch.OpenForReading(in);
  CKVRPropertyList list;
  ASSERT_EQ(in.ReadProperties(list, nullptr), 0);
  ASSERT_EQ(list.GetCount(true), 4);
  EXPECT_EQ(list.GetAt(0)->GetName(), "Secret");
  EXPECT_EQ(list.GetAt(0)->GetText(), "value");
  EXPECT_TRUE(list.GetAt(0)->IsHidden());
  EXPECT_EQ(list.GetAt(1)->ToDouble(), 2.5);
  EXPECT_EQ(list.GetAt(2)->GetName(), "Word");
  EXPECT_EQ(list.GetAt(2)->GetText(), "hello");
  EXPECT_EQ(list.GetAt(3)->GetName(), "Num");
  EXPECT_EQ(list.GetAt(3)->ToDouble(), -7.25);

  CKVRCurveSettings settings;
  bool unknown = true;
  // The same open file can be read again because the pass seeks back to the first record. Property
  // tags count as known, so the flag is cleared and stays false, and no settings record is met.
  EXPECT_EQ(in.ReadSettingsRecords(settings, false, &unknown), KVR_ERR_NO_SETTINGS);
  EXPECT_FALSE(unknown);
}

TEST(OxdProperties, RepeatedNameKeepsTheFirstTypeAndTheLaterValue) {
  Bytes records;
  // Appends a visible record named "Id". The caller gives the value in its stored form, so a long
  // is four bytes, low byte first.
  auto add = [&](uint8_t tag, const Bytes& value) {
    Bytes p{0};
    PutString(p, "Id");
    p.insert(p.end(), value.begin(), value.end());
    const Bytes r = Record(tag, p);
    records.insert(records.end(), r.begin(), r.end());
  };
  add(47, {1, 0, 0, 0});
  add(50, {3, 'a', 'b', 'c'});  // another type: dropped
  add(47, {7, 0, 0, 0});        // same type: the later value
  ScratchFile scratch;
  scratch.StoreRecords(records);
  CKVROxdFile in;
  scratch.OpenForReading(in);
  CKVRPropertyList list;
  ASSERT_EQ(in.ReadProperties(list, nullptr), 0);
  ASSERT_EQ(list.GetCount(true), 1);
  EXPECT_EQ(list.GetAt(0)->GetType(), KVR_PROP_LONG);
  EXPECT_EQ(list.GetAt(0)->ToLong(), 7);
}

// A file cut anywhere reads without harm; the properties before the cut stay.
TEST(OxdProperties, FileCutAnywhereKeepsEarlierProperties) {
  ScratchFile scratch;
  CKVRPropertyList list;
  list.SetText("A", "first");
  list.SetLong("B", 5, 1);
  Bytes full;
  WriteAndReadBack(scratch, list, &full);
  // The first record ends at 22: 10 magic bytes, 3 for tag and size, 1 flag, 2 for the name and 6
  // for the text.
  const size_t firstEnd = 10 + 3 + 1 + 2 + 6;
  // Cuts start at 10 so that the magic bytes stay whole. Below 22 just the return value is
  // checked; from 22 on the first property must be there, while the second record is incomplete.
  for (size_t cut = 10; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    scratch.Store(Bytes(full.begin(), full.begin() + long(cut)));
    CKVROxdFile in;
    scratch.OpenForReading(in);
    CKVRPropertyList back;
    ASSERT_EQ(in.ReadProperties(back, nullptr), 0);
    if (cut >= firstEnd) {
      // At least one, because the test leaves open what a partly read second record yields.
      ASSERT_GE(back.GetCount(true), 1);
      EXPECT_EQ(back.GetAt(0)->GetText(), "first");
    }
  }
}
