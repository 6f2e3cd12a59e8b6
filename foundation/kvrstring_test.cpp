/*
 * Drives CKVRString through its public interface and compares the results with literal
 * expectations or with the same edits made on a std::string. Results pass through Bytes, so a
 * comparison covers the stored length instead of stopping at the first zero byte. Calls that may
 * fault run as lambdas through ThrownCode, which turns a thrown int into a value that a table row
 * can state. Table loops mostly print the row's input on failure, because all rows share one
 * assertion line. The cases build their own strings, so they don't depend on running order.
 */
#include "foundation/kvrstring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "foundation/status.h"

namespace {

// Passing the length keeps embedded zero bytes. The result is a copy, so it outlives a temporary
// argument such as s.Left(2).
std::string Bytes(const CKVRString& s) { return std::string(s.CStr(), s.GetLength()); }

// 0 stands for "nothing thrown", which works because the expected code is -1103. Only an int is
// caught; another exception type passes through and fails the test.
int ThrownCode(const std::function<void()>& f) {
  try {
    f();
  } catch (int code) {
    return code;
  }
  return 0;
}

}  // namespace

TEST(KVRString, EmptyStringsYieldASharedNonNullText) {
  CKVRString a, b("");
  ASSERT_NE(a.CStr(), nullptr);
  // Compares addresses, not texts: with length 0, CStr() returns kEmptyText in both objects.
  EXPECT_EQ(a.CStr(), b.CStr());
  EXPECT_EQ(a.GetLength(), 0);
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == nullptr);
  EXPECT_TRUE(CKVRString(static_cast<const char*>(nullptr)) == "");
  // '\0' has type char and selects the one-byte constructor, while the int 20 below selects the
  // reserving one, which leaves the length at 0.
  CKVRString zero('\0');
  EXPECT_EQ(zero.GetLength(), 1);
  CKVRString reserved(20);
  EXPECT_EQ(reserved.GetLength(), 0);
  EXPECT_STREQ(reserved.CStr(), "");
}

TEST(KVRString, IndexAndSizeFaultsThrowStringIndex) {
  // Rows share these strings by reference, so a row that may modify its text builds a local string
  // instead. Rows that must not throw check their result inside the lambda.
  CKVRString empty, a("a"), abc("abc");
  struct Case {
    const char* what;
    std::function<void()> call;
    bool throws;
  } cases[] = {
      {"At(-1)", [&] { abc.At(-1); }, true},
      {"At(0) on empty", [&] { empty.At(0); }, true},
      {"At(len) on a", [&] { EXPECT_EQ(a.At(1), 0); }, false},
      {"At(len+1)", [&] { a.At(2); }, true},
      {"reserving ctor -1", [&] { CKVRString s(-1); }, true},
      {"SetLength(-1)",
       [&] {
         CKVRString s;
         s.SetLength(-1);
       },
       true},
      {"Assign n < 0",
       [&] {
         CKVRString s;
         s.Assign("x", -1);
       },
       true},
      {"MidChecked(len)", [&] { abc.MidChecked(3); }, true},
      {"MidChecked(0) on empty", [&] { EXPECT_EQ(Bytes(empty.MidChecked(0)), ""); }, false},
      {"MidChecked(1) on empty", [&] { empty.MidChecked(1); }, true},
      {"Mid(len, 1)", [&] { abc.Mid(3, 1); }, true},
      {"Mid(0, -1)", [&] { abc.Mid(0, -1); }, true},
      {"Mid(len) lenient", [&] { EXPECT_EQ(Bytes(abc.Mid(5)), ""); }, false},
      {"Mid(-1)", [&] { abc.Mid(-1); }, true},
      {"Left(-1)", [&] { abc.Left(-1); }, true},
      {"Right(-1)", [&] { abc.Right(-1); }, true},
      {"Insert(len+1)",
       [&] {
         CKVRString s("ab");
         s.Insert(3, "x");
       },
       true},
      {"Insert(len+1) of empty",
       [&] {
         // The position is checked even when there is nothing to insert: 3 exceeds the length 2,
         // so the call throws.
         CKVRString s("ab");
         s.Insert(3, "");
       },
       true},
      {"InsertChar(-1)",
       [&] {
         CKVRString s("ab");
         s.InsertChar(-1, 'x');
       },
       true},
      {"Erase beyond end, negative pos",
       [&] {
         // The test for reaching past the end comes first: -1 + 5 = 4 exceeds the length 3, so the
         // call is a no-op and returns 3 despite the negative position.
         CKVRString s("abc");
         EXPECT_EQ(s.Erase(-1, 5), 3);
         EXPECT_EQ(Bytes(s), "abc");
       },
       false},
      {"Erase(-1, 1)",
       [&] {
         // Here -1 + 1 = 0 lies within the length, so the no-op rule doesn't apply and the
         // negative position throws.
         CKVRString s("abc");
         s.Erase(-1, 1);
       },
       true},
      {"Erase negative count",
       [&] {
         CKVRString s("abc");
         s.Erase(1, -1);
       },
       true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ThrownCode(c.call), c.throws ? KVR_ERR_STRING_INDEX : 0) << c.what;
  }
}

TEST(KVRString, CopiesAreIndependentAndSelfReferencesAreSafe) {
  CKVRString a("hello");
  CKVRString b(a);
  b.At(0) = 'j';
  EXPECT_EQ(Bytes(a), "hello");
  b = a;
  EXPECT_TRUE(b == a);
  // Self-assignment must not release the buffer before it has been read.
  b = b;
  EXPECT_EQ(Bytes(b), "hello");
  b += b;
  EXPECT_EQ(Bytes(b), "hellohello");
  // Offset 8 of the ten bytes points at "lo". If growth freed the old buffer before copying, this
  // source pointer would dangle.
  b += b.CStr() + 8;  // a text inside the own buffer, while it grows
  EXPECT_EQ(Bytes(b), "hellohellolo");
  // Source and destination overlap in one buffer; bytes 5 to 9 must arrive at the front intact.
  b.Assign(b.CStr() + 5, 5);
  EXPECT_EQ(Bytes(b), "hello");
  // The source is also the text being shifted. "he" + "hello" + "llo" results only if the inserted
  // bytes are those from before the gap opened.
  b.Insert(2, b);
  EXPECT_EQ(Bytes(b), "hehellollo");
  CKVRString moved(std::move(b));
  EXPECT_EQ(Bytes(moved), "hehellollo");
  // Growing byte by byte keeps the text intact through every reallocation.
  CKVRString grown;
  std::string expect;
  for (int i = 0; i < 5000; ++i) {
    char c = static_cast<char>('a' + i % 26);
    grown += c;
    expect += c;
  }
  EXPECT_EQ(Bytes(grown), expect);
  grown.Truncate(3);
  EXPECT_EQ(Bytes(grown), "abc");
  grown.SetLength(0);
  EXPECT_STREQ(grown.CStr(), "");
}

TEST(KVRString, TextCutFromTheFrontStaysIntactThroughLaterGrowth) {
  // Tokens, trims and erasures at the front, mixed with appends and inserts,
  // against the same edits on std::string.
  CKVRString s;
  std::string expect;
  for (int round = 0; round < 200; ++round) {
    // Each chunk carries a blank for TrimLeft, a quote for StripQuotes and two delimiters for
    // NextToken. In round 0 all branches run: trimming and stripping leave "f0,x;", the token "f0"
    // leaves ",x;", the erasure leaves ";" and the insertion makes ";<>".
    std::string chunk = " \"f" + std::to_string(round) + ",x;";
    s += chunk.c_str();
    expect += chunk;
    // The periods 3, 5 and 7 share no factor, so the edits meet in changing combinations; all
    // three coincide in rounds 0 and 105.
    if (round % 3 == 0) {
      s.TrimLeft();
      expect.erase(0, expect.find_first_not_of(" \t\r\n") == std::string::npos
                          ? expect.size()
                          : expect.find_first_not_of(" \t\r\n"));
      s.StripQuotes();
      // The back is tested after the front has been cut, so a lone quote is removed once. The
      // empty checks are needed because front() and back() are undefined on an empty std::string.
      if (!expect.empty() && expect.front() == '"') expect.erase(0, 1);
      if (!expect.empty() && expect.back() == '"') expect.pop_back();
    }
    if (round % 5 == 0) {
      CKVRString token = s.NextToken(",;", true);
      // Models skipOneDelimiter: at most one leading delimiter is passed over, so a second one
      // directly behind it ends an empty token.
      size_t skip = (!expect.empty() && (expect[0] == ',' || expect[0] == ';')) ? 1 : 0;
      size_t end = expect.find_first_of(",;", skip);
      if (end == std::string::npos) end = expect.size();
      EXPECT_EQ(Bytes(token), expect.substr(skip, end - skip));
      // Erases up to the ending delimiter but not the delimiter itself, which the next call has to
      // find at the front.
      expect.erase(0, end);
    }
    // More than two bytes are required so that at least one remains after the erasure, keeping
    // insert position 1 valid in both strings.
    if (round % 7 == 0 && s.GetLength() > 2) {
      s.Erase(0, 2);
      expect.erase(0, 2);
      s.Insert(1, "<>");
      expect.insert(1, "<>");
    }
    // Stops at the first mismatch, since later rounds would only carry the difference on.
    ASSERT_EQ(Bytes(s), expect) << round;
  }
  while (s.GetLength() > 0) s.NextToken(",;", false);
  EXPECT_STREQ(s.CStr(), "");
  // A long line, split to its end: the unused front is given back on the way.
  CKVRString line;
  for (int i = 0; i < 30000; ++i) line << i << ';';
  for (int i = 0; i < 30000; ++i) {
    // After the first token, each call starts at the ';' left by the call before and skips it.
    CKVRString token = line.NextToken(";", true);
    ASSERT_EQ(token.ToLong(), i);
    // Appends while 29000 tokens have already been cut off, so growth has to cope with a large
    // dropped front.
    if (i == 29000) line += "tail";
  }
  EXPECT_EQ(Bytes(line), ";tail");
  // The string was drained by the token loop above, and must still accept text after all its bytes
  // were dropped from the front.
  s += "again";
  EXPECT_EQ(Bytes(s), "again");
}

TEST(KVRString, QueriesAndPredicates) {
  // The four letters are 'a', 0xE4, 0xDF and 'Z', so letters outside ASCII count too.
  CKVRString s("a1\xE4\xDF-Z 9");
  EXPECT_EQ(s.CountLetters(), 4);
  EXPECT_EQ(s.CountDigits(), 2);
  EXPECT_EQ(s.CountChar(' '), 1);
  EXPECT_EQ(s.FirstChar(), 'a');
  EXPECT_EQ(s.LastChar(), '9');
  EXPECT_EQ(CKVRString().LastChar(), 0);
  // IsNumber checks characters, not syntax: "", "-" and "1.2.3" pass, while an inner minus, a
  // blank or an exponent fails. A true result therefore doesn't promise a convertible number.
  struct {
    const char* text;
    bool allowComma, number;
  } numbers[] = {{"", false, true},      {"-", false, true},    {"-1.5", false, true},
                 {"1.2.3", false, true}, {"1-2", false, false}, {"1,5", false, false},
                 {"1,5", true, true},    {" 1", false, false},  {"1e5", false, false}};
  for (const auto& c : numbers) EXPECT_EQ(CKVRString(c.text).IsNumber(c.allowComma), c.number) << c.text;
  EXPECT_TRUE(CKVRString("").IsBlank());
  EXPECT_TRUE(CKVRString("   ").IsBlank());
  // Only blanks count here; a tab makes the result false although the trim methods would remove
  // it.
  EXPECT_FALSE(CKVRString(" \t ").IsBlank());
}

TEST(KVRString, OrderingUsesSignedBytesAndEqualityIsExact) {
  CKVRString umlaut("\xE4pfel"), apple("apfel");
  // As a signed byte 0xE4 is -28, which sorts before 'a' (97).
  EXPECT_TRUE(umlaut < apple);
  EXPECT_TRUE(apple > umlaut);
  EXPECT_TRUE(CKVRString("ab") < CKVRString("abc"));
  EXPECT_TRUE(CKVRString("abc") > CKVRString("ab"));
  EXPECT_FALSE(CKVRString("ab") < CKVRString("ab"));
  EXPECT_FALSE(CKVRString("Ab") == "ab");
  // The member operator also serves a text on the left, because C++20 tries the operands in
  // reverse order.
  EXPECT_TRUE("ab" == CKVRString("ab"));
  CKVRString withZero;
  // The explicit count 3 stores the zero byte, so equality must look at the length and not stop
  // after "a".
  withZero.Assign("a\0b", 3);
  EXPECT_FALSE(withZero == "a");
  EXPECT_FALSE(withZero == CKVRString("a"));
}

TEST(KVRString, SearchAndReplace) {
  CKVRString s("a/b/c");
  EXPECT_EQ(s.FindChar('/'), 1);
  EXPECT_EQ(s.FindChar('/', 2), 3);
  // A negative start finds nothing; it is not treated as 0.
  EXPECT_EQ(s.FindChar('/', -1), -1);
  EXPECT_EQ(s.FindChar('a', 5), -1);
  EXPECT_EQ(s.ReverseFindChar('/'), 3);
  EXPECT_EQ(s.ReverseFindChar('x'), -1);
  EXPECT_EQ(s.Find("b/"), 2);
  // An empty needle matches at the start position itself, but only inside the text: at 5, the
  // length, the result is -1.
  EXPECT_EQ(s.Find("", 2), 2);
  EXPECT_EQ(s.Find("", 5), -1);
  EXPECT_EQ(s.Find("a", -1), -1);
  EXPECT_EQ(s.Find("c/"), -1);  // a match must lie wholly inside
  EXPECT_EQ(s.Find(CKVRString("/c")), 3);

  EXPECT_EQ(s.Replace("/", "//"), 2);  // one pass: inserted text is not searched again
  EXPECT_EQ(Bytes(s), "a//b//c");
  EXPECT_EQ(s.Replace("//", ""), 2);
  EXPECT_EQ(Bytes(s), "abc");
  EXPECT_EQ(s.Replace("", "x"), 0);
  EXPECT_EQ(Bytes(s), "abc");
  EXPECT_EQ(CKVRString().Replace("a", "b"), 0);
  CKVRString t("aaa");
  // Matches are taken from the left without overlap: bytes 0 and 1 become "b", and the single 'a'
  // left over is too short to match.
  EXPECT_EQ(t.Replace("aa", "b"), 1);
  EXPECT_EQ(Bytes(t), "ba");
  EXPECT_EQ(t.ReplaceChar('a', 'c'), 1);
  EXPECT_EQ(Bytes(t), "bc");
  CKVRString r("x,y,,z");
  EXPECT_EQ(r.RemoveChar(','), 3);
  EXPECT_EQ(Bytes(r), "xyz");
}

TEST(KVRString, CaseMappingCoversUmlautsButKeepsSharpS) {
  // 0xE9 is a letter outside the mapped set and stays unchanged in both directions, like 0xDF.
  CKVRString s("aZ\xE4\xF6\xFC\xDF\xE9");
  s.MakeUpper();
  EXPECT_EQ(Bytes(s), "AZ\xC4\xD6\xDC\xDF\xE9");
  s.MakeLower();
  EXPECT_EQ(Bytes(s), "az\xE4\xF6\xFC\xDF\xE9");
}

TEST(KVRString, NumericAppends) {
  struct {
    // A callable per row lets the argument's type choose the overload. "%G" switches to an
    // exponent below 1E-04 or once the digits exceed the precision, so the float 1234567 is
    // rounded to six digits as 1.23457E+06.
    std::function<void(CKVRString&)> append;
    const char* text;
  } cases[] = {
      {[](CKVRString& s) { s << int32_t{-42}; }, "-42"},
      {[](CKVRString& s) { s << int64_t{-9000000000}; }, "-9000000000"},
      {[](CKVRString& s) { s << 0.1; }, "0.1"},
      {[](CKVRString& s) { s << 1.0 / 3; }, "0.3333333333333333"},
      {[](CKVRString& s) { s << 1e20; }, "1E+20"},
      {[](CKVRString& s) { s << 1e-5; }, "1E-05"},
      {[](CKVRString& s) { s << 123456789.0; }, "123456789"},
      {[](CKVRString& s) { s << 0.1f; }, "0.1"},
      {[](CKVRString& s) { s << 1234567.0f; }, "1.23457E+06"},
      {[](CKVRString& s) { s << HUGE_VAL; }, "INF"},
      {[](CKVRString& s) { s << 'x' << "y" << CKVRString("z"); }, "xyz"},
  };
  for (const auto& c : cases) {
    CKVRString s;
    c.append(s);
    EXPECT_EQ(Bytes(s), c.text);
  }
  CKVRString a("a");
  EXPECT_EQ(Bytes(a + "b" + 'c' + CKVRString("d")), "abcd");
  EXPECT_EQ(Bytes("x" + a), "xa");
  EXPECT_EQ(Bytes(a + static_cast<const char*>(nullptr)), "a");
}

TEST(KVRString, InsertEraseTrimAndQuotes) {
  CKVRString s("ace");
  EXPECT_EQ(s.InsertChar(1, 'b'), 4);
  EXPECT_EQ(s.Insert(3, "d"), 5);
  // Position 5 equals the length, so this insertion appends.
  EXPECT_EQ(s.InsertChar(5, 'f'), 6);
  EXPECT_EQ(Bytes(s), "abcdef");
  EXPECT_EQ(s.Erase(1, 2), 4);
  EXPECT_EQ(Bytes(s), "adef");
  // Positions outside the text leave it unchanged and return the current length 4, whereas
  // Left(-1) throws.
  EXPECT_EQ(s.Truncate(-1), 4);
  EXPECT_EQ(s.Truncate(9), 4);
  EXPECT_EQ(s.Truncate(2), 2);
  EXPECT_EQ(Bytes(s.RemoveLastChar()), "a");
  // The second removal meets an empty string and has no effect.
  EXPECT_EQ(Bytes(s.RemoveLastChar().RemoveLastChar()), "");

  // Blanks inside the text stay, a text of nothing but trimmed characters becomes empty, and the
  // vertical tab is not in the trimmed set.
  struct {
    const char* text;
    const char *left, *right, *both;
  } trims[] = {{" \t a b\r\n", "a b\r\n", " \t a b", "a b"},
               {" \t\r\n ", "", "", ""},
               {"\va\v", "\va\v", "\va\v", "\va\v"}};
  for (const auto& c : trims) {
    CKVRString l(c.text), r(c.text), b(c.text);
    l.TrimLeft();
    r.TrimRight();
    b.Trim();
    EXPECT_EQ(Bytes(l), c.left);
    EXPECT_EQ(Bytes(r), c.right);
    EXPECT_EQ(Bytes(b), c.both);
  }
  // The quotes need not form a pair. Three quotes lose one at each end and leave one; a single
  // quote is used up by the leading step.
  struct {
    const char *text, *stripped;
  } quotes[] = {{"\"a b\"", "a b"}, {"\"a", "a"}, {"a\"", "a"}, {"\"", ""}, {"\"\"\"", "\""}};
  for (const auto& c : quotes) {
    CKVRString q(c.text);
    EXPECT_EQ(q.StripQuotes(), static_cast<int>(std::string(c.stripped).size()));
    EXPECT_EQ(Bytes(q), c.stripped);
  }
}

TEST(KVRString, Substrings) {
  CKVRString s("abcdef");
  EXPECT_EQ(Bytes(s.Left(2)), "ab");
  EXPECT_EQ(Bytes(s.Left(99)), "abcdef");
  EXPECT_EQ(Bytes(s.Right(2)), "ef");
  EXPECT_EQ(Bytes(s.Right(99)), "abcdef");
  EXPECT_EQ(Bytes(s.Mid(4)), "ef");
  EXPECT_EQ(Bytes(s.MidChecked(5)), "f");
  EXPECT_EQ(Bytes(s.Mid(2, 2)), "cd");
  EXPECT_EQ(Bytes(s.Mid(4, 99)), "ef");
  // Position 0 is accepted on an empty string, although a position equal to the length throws on
  // "abc".
  EXPECT_EQ(Bytes(CKVRString().Mid(0, 3)), "");
}

TEST(KVRString, NextTokenKeepsFieldPositionsWithSkipOne) {
  CKVRString s(",,a,b");
  // One comma is skipped and the next ends the token at once, so an empty field yields "" and
  // later fields keep their column.
  EXPECT_EQ(Bytes(s.NextToken(",", true)), "");
  EXPECT_EQ(Bytes(s), ",a,b");
  EXPECT_EQ(Bytes(s.NextToken(",", true)), "a");
  EXPECT_EQ(Bytes(s), ",b");
  EXPECT_EQ(Bytes(s.NextToken(",", true)), "b");
  EXPECT_EQ(Bytes(s), "");
  // A drained string also gives "", so an empty token alone doesn't mark the end of the line.
  EXPECT_EQ(Bytes(s.NextToken(",", true)), "");

  CKVRString t(",,a;b");
  // Without the one-delimiter limit the whole run ",," is skipped before the token starts.
  EXPECT_EQ(Bytes(t.NextToken(",;", false)), "a");
  EXPECT_EQ(Bytes(t), ";b");
  EXPECT_EQ(Bytes(t.NextToken(",;", false)), "b");
  EXPECT_EQ(Bytes(t), "");
}

TEST(KVRString, NumbersFromText) {
  struct {
    const char* text;
    // 4294967295 fits in 64 bits and wraps to -1. The 23-digit text saturates at the largest
    // 64-bit value, whose low 32 bits are all ones, so it gives -1 too.
    int32_t asLong;
    // Digits beyond 32 bits are cut from the top: 0x4294967295 keeps 0x94967295.
    int32_t asHex;
    // Keeps the low 16 bits: 70000 - 65536 = 4464.
    int16_t asShort;
  } ints[] = {
      {"", 0, 0, 0},
      {"12abc", 12, 0x12abc, 12},
      {"  -7", -7, -7, -7},
      {"+5", 5, 5, 5},
      {"abc", 0, 0xabc, 0},
      {"-", 0, 0, 0},
      {"4294967295", -1, static_cast<int32_t>(0x94967295u), -1},
      {"FFFFFFFF", 0, -1, 0},
      {"0x1F", 0, 31, 0},
      {"70000", 70000, 0x70000, 4464},
      {"99999999999999999999999", -1, -1, -1},
  };
  for (const auto& c : ints) {
    CKVRString s(c.text);
    EXPECT_EQ(s.ToLong(), c.asLong) << c.text;
    EXPECT_EQ(s.HexToLong(), c.asHex) << c.text;
    EXPECT_EQ(s.ToShort(), c.asShort) << c.text;
  }
  // Scanning stops at the first character that doesn't fit: "1,5" gives 1 unless the comma is
  // allowed, and "1e" gives 1 because its exponent has no digits. Overflow yields infinity.
  struct {
    const char* text;
    bool comma;
    double value;
  } reals[] = {
      {"", false, 0.0},      {"1.5", false, 1.5},          {"1,5", false, 1.0},
      {"1,5", true, 1.5},    {" \t-2.5e3x", false, -2500}, {"+.5", false, 0.5},
      {"-+1", false, 0.0},   {"abc", false, 0.0},          {"1e400", false, HUGE_VAL},
      {"0x10", false, 16.0}, {"1e", false, 1.0},           {"0.1", false, 0.1},
  };
  for (const auto& c : reals) EXPECT_EQ(CKVRString(c.text).ToDouble(c.comma), c.value) << c.text;
  // NaN is unequal even to itself, so it can't be a row in the table above.
  EXPECT_TRUE(std::isnan(CKVRString("nan").ToDouble()));
}

TEST(KVRString, NumbersToText) {
  struct {
    int32_t value;
    int width;
    // '-' and '+' act as printf flags, not as padding: 7 in width 3 becomes "7  " or " +7". A '0'
    // goes between sign and digits, as in "-07".
    char fill;
    const char* text;
  } ints[] = {
      {7, 3, '0', "007"}, {7, 3, ' ', "  7"},     {-7, 3, '0', "-07"},
      {7, 0, '0', "7"},   {1234, 2, ' ', "1234"}, {7, -3, ' ', "7  "},
      {7, 3, '-', "7  "}, {7, 3, '+', " +7"},     {-2147483647 - 1, 0, ' ', "-2147483648"},
  };
  for (const auto& c : ints)
    EXPECT_EQ(Bytes(CKVRString::FormatInt(c.value, c.width, c.fill)), c.text) << c.text;
  EXPECT_EQ(CKVRString::FormatInt(1, 40, '0').GetLength(), 40);  // wider than 15

  struct {
    double value;
    // A negative count works like 0. 2.5 and -0.125 are exact binary values halfway between two
    // results and round to the even digit, giving "2" and "-0.12".
    int decimals;
    char decimalChar;
    const char* text;
  } reals[] = {
      {2.5, 2, ',', "2,50"}, {2.5, 2, '.', "2.50"}, {-0.125, 2, '.', "-0.12"},
      {2.5, 0, '.', "2"},    {2.5, -1, '.', "2"},   {1.0 / 3, 5, ';', "0;33333"},
  };
  for (const auto& c : reals)
    EXPECT_EQ(Bytes(CKVRString::FormatReal(c.value, c.decimals, c.decimalChar)), c.text) << c.text;
  // Fixed-point texts longer than any fixed work area.
  CKVRString huge = CKVRString::FormatReal(1e300, 100, '.');
  // 1e300 has 301 digits before the point, then come the point and 100 decimals.
  EXPECT_EQ(huge.GetLength(), 301 + 1 + 100);
  EXPECT_EQ(huge.FirstChar(), '1');

  CKVRString f("old");
  EXPECT_EQ(Bytes(f.Format("%s-%d-%.2f", "a", 3, 1.5)), "a-3-1.50");
  EXPECT_EQ(Bytes(f.Format("%s", "")), "");
  // The formatted result has 5002 bytes and must arrive without being cut.
  std::string longText(5000, 'q');
  EXPECT_EQ(Bytes(f.Format("<%s>", longText.c_str())), "<" + longText + ">");
}

TEST(KVRString, Utf8ToLatin1) {
  struct {
    // 0xC3 0xA4 combines to 0xE4, while a pair that would give 0x80 is left alone. A lead byte
    // without a continuation is kept and scanning resumes at the next byte, so 0xC3 0xC3 0xBC
    // becomes 0xC3 0xFC. The "C" literals stand apart because a hex escape would otherwise absorb
    // the letter as a digit.
    const char *in, *out;
  } cases[] = {{"\xC3\xA4", "\xE4"},
               {"\xC2\xB0"
                "C",
                "\xB0"
                "C"},
               {"\xC2\x80", "\xC2\x80"},
               {"a\xC3", "a\xC3"},
               {"\xC3\xC3\xBC", "\xC3\xFC"},
               {"plain", "plain"}};
  for (const auto& c : cases) EXPECT_EQ(Bytes(CKVRString(c.in).Utf8ToLatin1()), c.out);
}

TEST(KVRString, MeanCharDistance) {
  // An empty string has no bytes to repeat against the longer one, so the result is defined as 0.
  EXPECT_EQ(CKVRString("").MeanCharDistance("abc"), 0.0);
  EXPECT_EQ(CKVRString("abc").MeanCharDistance("abc"), 0.0);
  // "ab" repeats against the longer "abcd": |a-a| + |b-b| + |c-a| + |d-b| = 4.
  EXPECT_EQ(CKVRString("ab").MeanCharDistance("abcd"), 1.0);
  // Signed bytes: 0xFF is -1, so its distance to 0x01 is 2.
  EXPECT_EQ(CKVRString("\xFF").MeanCharDistance("\x01"), 2.0);
}

TEST(KVRString, MatchWildcard) {
  struct {
    // Only the first '*' is a wildcard, so "a*b*x" needs a literal "b*x" at the end; '?' is
    // literal too. The parts before and after the star may overlap, as "ab" and "bc" do in "abc".
    // A dot next to the star is optional: "atxt" matches "*.txt" and "database" matches "data.*".
    const char *name, *pattern;
    bool match;
  } cases[] = {
      {"noext", "*.*", true},       {"anything", "*", true},      {"a.txt", "*.txt", true},
      {"atxt", "*.txt", true},      {"a.TXT", "*.txt", false},    {"xt", "*.txt", false},
      {"data.csv", "data.*", true}, {"database", "data.*", true}, {"dat", "data.*", false},
      {"exact", "exact", true},     {"exact1", "exact", false},   {"abXcd", "ab*cd", true},
      {"abc", "ab*bc", true},       {"abc", "ab*cd", false},      {"abx", "a*b*x", false},
      {"aqb*x", "a*b*x", true},     {"a?c", "a?c", true},         {"abc", "a?c", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CKVRString(c.name).MatchWildcard(c.pattern), c.match) << c.name << " " << c.pattern;
}

TEST(KVRString, PathHelpers) {
  CKVRString p("C:\\dir.v2\\file");
  EXPECT_EQ(Bytes(p.FileName()), "file");
  EXPECT_EQ(Bytes(p.DirectoryPart()), "C:\\dir.v2");
  EXPECT_EQ(Bytes(p.WithoutExtension()), "C:\\dir");  // the last dot is in the directory
  EXPECT_EQ(Bytes(CKVRString("a\\b.txt").ChangeExtension("csv")), "a\\b.csv");
  // Without a dot there is nothing to cut, so the dot and the new extension are appended.
  EXPECT_EQ(Bytes(CKVRString("name").ChangeExtension("oxd")), "name.oxd");
  EXPECT_EQ(Bytes(CKVRString("plain").FileName()), "plain");
  // With no backslash the whole text is the file name and the directory part is empty.
  EXPECT_EQ(Bytes(CKVRString("plain").DirectoryPart()), "");
  EXPECT_EQ(Bytes(CKVRString("/data/in.wav").ToBackslashes()), "\\data\\in.wav");
  // An empty path becomes the current directory. Otherwise slashes are converted and a backslash
  // is added only if the path doesn't already end in one.
  EXPECT_EQ(Bytes(CKVRString("").ToDirectoryPath()), ".\\");
  EXPECT_EQ(Bytes(CKVRString("a/b").ToDirectoryPath()), "a\\b\\");
  EXPECT_EQ(Bytes(CKVRString("a\\").ToDirectoryPath()), "a\\");
}
