/*
 * Checks both random generators against fixed sequences and then the scrambling built on them,
 * down to the stored bytes. RANMAR keeps its state per thread, so the tests that draw from it
 * directly seed it first and do not depend on what ran before. Round trips work in place: the same
 * strings are scrambled, compared with the stored bytes and turned back.
 */
#include "foundation/scrambler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/property.h"

namespace {

// Scrambled bytes may be 0, so the length is passed on; a plain C string would end at the first
// one.
std::string Bytes(const CKVRString& s) { return std::string(s.CStr(), s.GetLength()); }

CKVRString Make(const std::string& bytes) {
  CKVRString s;
  s.Assign(bytes.data(), static_cast<int>(bytes.size()));
  return s;
}

TEST(Scrambler, CrtRandomReproducesTheWindowsSequence) {
  CKVRCrtRandom random;  // as after srand(1)
  // The first step from seed 1 gives 214013 + 2531011 = 2745024, which shifted right by 16 bits is
  // 41.
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int value : expected) EXPECT_EQ(random.Next(), value);
  random.Seed(1);
  EXPECT_EQ(random.Next(), 41);
}

TEST(Scrambler, RanmarMatchesThePublishedTestValues) {
  RanmarInit(1802, 9373);
  for (int i = 0; i < 20000; ++i) RanmarNext();
  const double expected[] = {6533892.0, 14220222.0, 7275067.0, 6172232.0, 8354498.0, 10633180.0};
  // The generator's values are multiples of 2^-24, so scaling by 4096 * 4096 = 2^24 gives whole
  // numbers that can be compared exactly.
  for (double value : expected) EXPECT_EQ(RanmarNext() * 4096.0 * 4096.0, value);

  // Seeds out of their ranges fall back to the defaults.
  RanmarInit(31329, 5);
  double first[5];
  for (double& v : first) v = RanmarNext();
  RanmarInit(1802, 9373);
  for (double v : first) EXPECT_EQ(RanmarNext(), v);
}

TEST(Scrambler, RanmarIntStaysWithinItsBounds) {
  RanmarInit(65, 65);
  bool seenLo = false, seenHi = false;
  for (int i = 0; i < 100000; ++i) {
    const double u = RanmarNext();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
    const int v = RanmarInt(1, 255);
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 255);
    seenLo |= v == 1;
    seenHi |= v == 255;
  }
  EXPECT_TRUE(seenLo && seenHi);
  EXPECT_EQ(RanmarInt(7, 3), 7);
  const int wide = RanmarInt(INT32_MIN, INT32_MAX);  // the span does not overflow
  EXPECT_GE(wide, INT32_MIN);
}

// Both directions for every generator, with and without the name kept, for
// keys below and above 0x80; the stored bytes are pinned so that files keep
// reading back.
TEST(Scrambler, HiddenStringsRoundTrip) {
  struct Case {
    short generator;
    bool keepName;
    std::string name, text;
    std::string storedName, storedText;
  };
  // The text's sequence starts afresh with the name's key, so the second name byte and the first
  // text byte move by the same offset. Generator 1 with key C (0x43) first gives 3: o (0x6f) is
  // stored as 0x72 and N (0x4e) as 0x51. The name's first byte takes the fixed shift under either
  // generator, 0x43 + 0x47 = 0x8a.
  const Case cases[] = {
      {1, false, "Comment", "Nur f\xfcr uns", "\x8a\x72\xbf\xdd\xe0\xb8\x6e",
       "\x51\xc7\xe2\x9b\xb0\xf6\x05\x9f\xb7\x20\x0b"},
      {2, false, "Comment", "Nur f\xfcr uns", "\x8a\xb9\x1f\x21\xae\xad\xbd",
       "\x98\x27\x26\x69\xa5\x45\x6e\xf0\xab\xe8\xaf"},
      {1, true, "\xc4rger", "x", "\xc4rger", "\x21"},  // the key is taken unsigned
      {0, true, "\xc4rger", "", "\xc4rger", ""},
      {2, false, "\xff", "\xff\xff\xff", "\x46", "\x7d\x95\xea"},  // 8-bit wrap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "generator " << c.generator << " keep " << c.keepName << " name "
                                    << c.name);
    CKVRString name = Make(c.name);
    CKVRString text = Make(c.text);
    ScrambleHiddenStrings(name, &text, c.generator, c.keepName);
    EXPECT_EQ(name.GetLength(), static_cast<int>(c.name.size()));
    EXPECT_EQ(text.GetLength(), static_cast<int>(c.text.size()));
    EXPECT_EQ(Bytes(name), c.storedName);
    EXPECT_EQ(Bytes(text), c.storedText);

    // The key is recovered from the stored name, 0x8a - 0x47 = 0x43 for Comment, unless the name
    // was kept.
    UnscrambleHiddenStrings(name, &text, c.generator, c.keepName);
    EXPECT_EQ(Bytes(name), c.name);
    EXPECT_EQ(Bytes(text), c.text);
  }

  CKVRString empty;
  CKVRString text = "stays";
  // Without a first character there is no key, so even the text is left alone.
  ScrambleHiddenStrings(empty, &text, 2, false);
  EXPECT_STREQ(text.CStr(), "stays");
}

// Hidden properties are stored scrambled; visible ones and empty names never
// change, and only a string's text is scrambled besides the name.
TEST(Scrambler, PropertiesScrambleOnlyWhenHidden) {
  for (short generator : {1, 2}) {
    for (bool keepName : {false, true}) {
      SCOPED_TRACE(testing::Message() << "generator " << generator << " keep " << keepName);
      CKVRProperty text(CKVRString("Comment"), CKVRString("Nur f\xfcr uns"), 1);
      text.Scramble(generator, keepName);
      EXPECT_EQ(text.GetName() == "Comment", keepName);
      EXPECT_FALSE(text.GetText() == "Nur f\xfcr uns");
      EXPECT_EQ(text.GetType(), KVR_PROP_STRING);
      // The tag must survive, since Unscramble returns at once when it is 0.
      EXPECT_EQ(text.GetHidden(), 1);
      text.Unscramble(generator, keepName);
      EXPECT_STREQ(text.GetName().CStr(), "Comment");
      EXPECT_STREQ(text.GetText().CStr(), "Nur f\xfcr uns");

      CKVRProperty number(CKVRString("Serial"), int32_t{4711}, 1);
      number.Scramble(generator, keepName);
      EXPECT_EQ(number.ToLong(), 4711);
      EXPECT_EQ(number.GetName().GetLength(), 6);
      number.Unscramble(generator, keepName);
      EXPECT_STREQ(number.GetName().CStr(), "Serial");

      CKVRProperty visible(CKVRString("Comment"), CKVRString("open"), 0);
      visible.Scramble(generator, keepName);
      EXPECT_STREQ(visible.GetName().CStr(), "Comment");
      EXPECT_STREQ(visible.GetText().CStr(), "open");

      CKVRProperty nameless(CKVRString(""), CKVRString("open"), 1);
      nameless.Scramble(generator, keepName);
      EXPECT_STREQ(nameless.GetText().CStr(), "open");
    }
  }
}

// Conversions side by side scramble at the same time; each must get the
// sequence that it gets alone.
TEST(Scrambler, ThreadsScrambleAsOneAtATime) {
  const std::string clear(4000, 'x');
  CKVRString alone(clear.c_str()), name("Key");
  // Generator 2 keeps its state outside the sequence object, so it is the one that threads could
  // disturb.
  ScrambleHiddenStrings(name, &alone, 2, false);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int k = 0; k < 50; ++k) {
        CKVRString text(clear.c_str()), n("Key");
        ScrambleHiddenStrings(n, &text, 2, false);
        if (!(text == alone) || !(n == name)) wrong.fetch_add(1);
      }
    });
  // The threads hold references to locals of this test, and the count is final only once they have
  // ended.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
