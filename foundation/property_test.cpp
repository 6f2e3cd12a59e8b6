/*
 * Pins how typed properties convert and how the list that owns them finds, replaces and refuses
 * entries. The list tests lean on the returned index: a new entry gets the next position, while a
 * later write under the same name and hidden flag reports the old one. The property tests run
 * tables of values through the conversions, whose results depend on the type set last.
 */
#include "foundation/property.h"

#include <gtest/gtest.h>

#include "foundation/status.h"

namespace {

TEST(KVRPropertyList, HiddenAndVisibleEntriesOfOneNameStayApart) {
  CKVRPropertyList list;
  list.AddComment("visible note", 0);
  list.AddComment("hidden note", 1);
  list.AddComment("visible again", 0);  // replaces, keeps its position

  EXPECT_EQ(list.GetCount(true), 2);
  EXPECT_EQ(list.GetCount(false), 1);
  EXPECT_EQ(list.Find("Comment", 0), 0);
  EXPECT_EQ(list.Find("Comment", 1), 1);
  EXPECT_EQ(list.Find("comment", 0), KVR_ERR_NOT_FOUND);

  CKVRString text;
  EXPECT_EQ(list.GetText("Comment", text, 1), 1);
  EXPECT_TRUE(text == "hidden note");
  // Typed getters see only the visible entry.
  EXPECT_EQ(list.GetAsString("Comment", text), 0);
  EXPECT_TRUE(text == "visible again");

  // Only the low byte of a hidden tag counts as the flag.
  CKVRProperty tagged("Key", "x", 0x101);
  EXPECT_EQ(list.Set(tagged), 2);
  EXPECT_EQ(list.Find("Key", 1), 2);
}

TEST(KVRPropertyList, SetKeepsTypeAndRefusesAnotherType) {
  CKVRPropertyList list;
  EXPECT_EQ(list.SetText("Name", "abc"), 0);
  EXPECT_EQ(list.SetLong("Count", 7), 1);
  EXPECT_EQ(list.GetCount(true) - 1, 1);  // new index = count - 1

  // A refused write must leave the entry as it was: abc is read back below after attempts with a
  // long, a bool and a double.
  EXPECT_EQ(list.SetLong("Name", 5), KVR_ERR_TYPE_MISMATCH);
  EXPECT_EQ(list.SetBool("Name", true), KVR_ERR_TYPE_MISMATCH);
  CKVRProperty asDouble;
  asDouble.SetName("Name");
  asDouble.SetDouble(1.5);
  EXPECT_EQ(list.Set(asDouble), KVR_ERR_TYPE_MISMATCH);
  CKVRString text;
  EXPECT_EQ(list.GetText("Name", text), 0);
  EXPECT_TRUE(text == "abc");
  EXPECT_EQ(list.GetText("Count", text), KVR_ERR_TYPE_MISMATCH);

  // Same type: the number is replaced, the entry stays a long in place.
  EXPECT_EQ(list.Set(CKVRProperty("Count", int32_t{42})), 1);
  ASSERT_NE(list.GetAt(1), nullptr);
  EXPECT_EQ(list.GetAt(1)->GetType(), KVR_PROP_LONG);
  EXPECT_EQ(list.GetAt(1)->ToLong(), 42);
  EXPECT_EQ(list.GetAt(2), nullptr);
  EXPECT_EQ(list.GetAt(-1), nullptr);

  // The hidden tag is taken along with the value.
  EXPECT_EQ(list.SetText("Name", "def", 0x100), 0);
  // The low byte of 0x100 is 0, so the write matched the visible entry 0; the tag is still stored
  // whole, with its upper bits.
  EXPECT_EQ(list.GetAt(0)->GetHidden(), 0x100);
}

TEST(KVRPropertyList, GettersOnMissingEntries) {
  CKVRPropertyList list;
  list.SetText("Secret", "12", 1);  // hidden: invisible to the typed getters

  int32_t l = 99;
  EXPECT_EQ(list.GetAsLong("Secret", l), KVR_ERR_NOT_FOUND);
  EXPECT_EQ(l, 99);
  // The default reaches out, yet the result still reports the missing entry, so a caller can tell
  // a default from a stored value.
  EXPECT_EQ(list.GetAsLongOr("Secret", l, -1), KVR_ERR_NOT_FOUND);
  EXPECT_EQ(l, -1);
  int16_t s = 0;
  EXPECT_EQ(list.GetAsShortOr("Missing", s, 12), KVR_ERR_NOT_FOUND);
  EXPECT_EQ(s, 12);
  bool b = false;
  EXPECT_EQ(list.GetAsBoolOr("Missing", b, true), KVR_ERR_NOT_FOUND);
  EXPECT_TRUE(b);

  list.SetText("Header", "0");
  EXPECT_EQ(list.GetAsBoolOr("Header", b, true), 0);
  EXPECT_FALSE(b);
  char c = 0;
  list.SetText("Italic", "255");
  EXPECT_EQ(list.GetAsChar("Italic", c), 0);
  EXPECT_EQ(static_cast<unsigned char>(c), 255);
}

TEST(KVRProperty, Conversions) {
  auto text = [](const char* t) { return CKVRProperty("p", t); };
  auto real = [](double v) {
    CKVRProperty p;
    p.SetDouble(v);
    return p;
  };
  auto big = [](int64_t v) {
    CKVRProperty p;
    p.SetInt64(v);
    return p;
  };
  auto shortp = [](int16_t v) {
    CKVRProperty p;
    p.SetShort(v);
    return p;
  };

  struct BoolCase {
    CKVRProperty p;
    bool expected;
    const char* why;
  };
  // Texts and numbers follow different rules: 0.0 is true as a text and false as a double. The low
  // 32 bits of 1 << 40 are zero, so a test through a 32-bit integer would give false.
  const BoolCase bools[] = {
      {text("0"), false, "only the exact text 0 is false"},
      {text("0.0"), true, "a text other than 0"},
      {text(""), true, "an empty text"},
      {text("false"), true, "words are not parsed"},
      {real(0.0), false, ""},
      {real(-0.5), true, ""},
      {big(int64_t{1} << 40), true, "high bits count"},
      {CKVRProperty("p", false), false, ""},
      {CKVRProperty(), false, "a property never set"},
  };
  for (const BoolCase& c : bools)
    EXPECT_EQ(c.p.ToBool(), c.expected) << c.p.ToString().CStr() << " " << c.why;

  struct LongCase {
    CKVRProperty p;
    int32_t l;
    int16_t s;
    int c;
  };
  // Doubles round half away from zero and a too large one is clamped, while integers are cut to
  // their low bits. 1e20 becomes 2147483647 = 0x7FFFFFFF, whose low 16 and low 8 bits are all ones
  // and read as -1. 70000 is 0x11170: the short keeps 0x1170 = 4464, the char 0x70 = 112.
  const LongCase longs[] = {
      {real(2.5), 3, 3, 3},
      {real(-2.5), -3, -3, -3},
      {real(1e20), 2147483647, -1, -1},
      {big((int64_t{1} << 32) + 5), 5, 5, 5},
      {big(-1), -1, -1, -1},
      {CKVRProperty("p", int32_t{70000}), 70000, 4464, 112},
      {shortp(-2), -2, -2, -2},
      {text(" 12abc"), 12, 12, 12},
      {text("abc"), 0, 0, 0},
      {text("300"), 300, 300, 44},
  };
  for (const LongCase& c : longs) {
    EXPECT_EQ(c.p.ToLong(), c.l) << c.p.ToString().CStr();
    EXPECT_EQ(c.p.ToShort(), c.s) << c.p.ToString().CStr();
    // Plain char is unsigned on some platforms, where -1 would compare as 255; the cast fixes the
    // sign.
    EXPECT_EQ(static_cast<signed char>(c.p.ToChar()), c.c) << c.p.ToString().CStr();
  }

  struct StringCase {
    CKVRProperty p;
    const char* expected;
  };
  const StringCase strings[] = {
      {real(0.1), "0.1"},
      {real(-1.5e300), "-1.5E+300"},
      {big(int64_t{1} << 40), "1099511627776"},
      {CKVRProperty("p", int32_t{-7}), "-7"},
      {CKVRProperty("p", true), "1"},
      {text("as is"), "as is"},
  };
  for (const StringCase& c : strings) EXPECT_STREQ(c.p.ToString().CStr(), c.expected);

  EXPECT_EQ(text("4294967295").ToLong(), -1);  // 32-bit wrap of the text
  EXPECT_DOUBLE_EQ(text("2.5e3").ToDouble(), 2500.0);
  EXPECT_DOUBLE_EQ(text("2,5").ToDouble(), 2.0);  // no comma conversion
  EXPECT_DOUBLE_EQ(big(-3).ToDouble(), -3.0);
}

TEST(KVRProperty, DatesConvertByTheirType) {
  CKVRTimeStamp stamp(2020, 1, 2, 12, 0, 0.75);
  CKVRProperty date, precise;
  date.SetDate(stamp);
  precise.SetDateTime(stamp);
  const double days = date.ToDouble();
  // Days count from 30 December 1899, with noon as .5. The tolerance of 1e-9 days is under 0.1 ms,
  // so the stamp's 0.75 s, about 8.7e-6 days, would fail here if the plain date type included it.
  EXPECT_NEAR(days, 43832.5, 1e-9);
  EXPECT_DOUBLE_EQ(precise.ToDouble(), days + 0.75 / 86400.0);
  EXPECT_EQ(precise.ToLong(), 0);
  EXPECT_EQ(precise.ToShort(), 0);
  EXPECT_FALSE(precise.ToBool());
  // The locale date and time, then the fraction with six decimals.
  CKVRString text = precise.ToString();
  // The part before the fraction depends on the locale, so only the end is checked: .750000 is
  // seven characters long.
  EXPECT_EQ(text.Find(".750000"), text.GetLength() - 7) << text.CStr();
  EXPECT_TRUE(precise.GetTimeStamp().IsEqual(stamp));
}

TEST(KVRProperty, SettersClearTheOtherTypesButKeepTheDate) {
  CKVRTimeStamp stamp(2001, 2, 3, 4, 5, 6.0);
  CKVRProperty p("Name", "text", 1);
  p.SetDate(stamp);
  p.SetLong(5, 0);
  EXPECT_EQ(p.GetType(), KVR_PROP_LONG);
  EXPECT_EQ(p.GetHidden(), 0);
  EXPECT_TRUE(p.GetText() == "");
  EXPECT_TRUE(p.GetName() == "Name");
  EXPECT_TRUE(p.GetTimeStamp().IsEqual(stamp));
  p.SetText("again", 1);
  EXPECT_EQ(p.ToLong(), 0);
  EXPECT_TRUE(p.IsHidden());
}

TEST(KVRPropertyList, CopiesAreDeep) {
  CKVRPropertyList a;
  a.SetName("Header");
  a.SetText("k", "v");
  CKVRPropertyList b(a);
  // The list holds pointers, so a copy that shared them would show the changed text in b and
  // dangle after Clear.
  a.SetText("k", "changed");
  a.Clear();
  EXPECT_EQ(a.GetCount(true), 0);
  EXPECT_TRUE(a.GetName() == "Header");
  CKVRString v;
  EXPECT_EQ(b.GetText("k", v), 0);
  EXPECT_TRUE(v == "v");
  a = b;
  const CKVRPropertyList& same = a;
  // An assignment that freed its entries before reading the source would lose k here.
  a = same;  // self-assignment keeps the entries
  EXPECT_EQ(a.GetText("k", v), 0);
  EXPECT_TRUE(v == "v");
}

}  // namespace
