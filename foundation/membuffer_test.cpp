/*
 * Exercises a growable byte buffer that has a single position for reads and writes. Most tests
 * fill a buffer, often through BufferOf, then compare the returned count or status, the position,
 * and the content. The position carries over from one call to the next, so the expectations within
 * a test hold only in the order written. Content and Text build strings from a pointer and a
 * length, so zero bytes take part in the comparison.
 */
#include "foundation/membuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/status.h"

namespace {

using namespace std::string_literals;

// The write leaves the position behind the last byte, where a read would find nothing, hence the
// Seek(0) before the buffer is handed out.
CKVRMemBuffer BufferOf(const std::string& bytes) {
  CKVRMemBuffer b;
  b.Write(bytes.data(), 1, bytes.size());
  b.Seek(0);
  return b;
}

std::string Content(const CKVRMemBuffer& b) {
  return std::string(reinterpret_cast<const char*>(b.GetData()), b.GetSize());
}

std::string Text(const CKVRString& s) { return std::string(s.CStr(), static_cast<size_t>(s.GetLength())); }

TEST(KVRMemBuffer, ItemReadsCountWholeItemsAndStepPastTheEnd) {
  CKVRMemBuffer b = BufferOf("0123456789");
  uint8_t dst[12] = {};
  // 12 bytes are asked for and 10 are there, so 10 / 4 gives 2 whole items.
  EXPECT_EQ(b.Read(dst, 4, 3), 2u);  // 8 of the 10 bytes
  EXPECT_EQ(std::memcmp(dst, "01234567", 8), 0);
  EXPECT_EQ(b.GetPosition(), 8u);
  EXPECT_EQ(b.Read(dst, 4, 1), 0u);  // a partial item stays unread
  EXPECT_EQ(b.GetPosition(), 8u);
  // In items of one byte the two bytes left over can be read: 2 of the 5 asked for.
  EXPECT_EQ(b.Read(dst, 1, 5), 2u);
  EXPECT_EQ(b.GetPosition(), 10u);
  // Each read at the end moves the position one further.
  EXPECT_EQ(b.Read(dst, 1, 1), 0u);
  EXPECT_EQ(b.GetPosition(), 11u);
  EXPECT_EQ(b.Read(dst, 1, 1), 0u);
  EXPECT_EQ(b.GetPosition(), 12u);
  // The result is the number of bytes held, 10, neither the old position 12 nor the new one 0.
  EXPECT_EQ(b.Seek(0), 10u);
  EXPECT_EQ(b.GetPosition(), 0u);
  // Seek cuts a target beyond the content to the size, whereas a read at the end steps past it.
  b.Seek(1000);
  EXPECT_EQ(b.GetPosition(), 10u);
}

TEST(KVRMemBuffer, WritesGrowOverwriteAndRefuseWrappingSizes) {
  CKVRMemBuffer b;
  // The result counts items, not bytes: 3 items of 2 bytes store 6 bytes.
  EXPECT_EQ(b.Write("abcdef", 2, 3), 3u);
  b.Seek(2);
  EXPECT_EQ(b.Write("XY", 1, 2), 2u);
  EXPECT_EQ(Content(b), "abXYef");
  b.Seek(6);
  b.Write("gh", 1, 2);
  EXPECT_EQ(Content(b), "abXYefgh");
  // itemSize * count beyond 32 bits must not wrap into a small block.
  const char one = 'z';
  // This product is 2^64 + 2^32 and wraps even in 64 bits. The next one, 2^32 + 65536, fits 64
  // bits but would wrap to 65536 in 32. Either way a copy would read far beyond the single byte of
  // the source.
  EXPECT_EQ(b.Write(&one, 0x100000001ull, 0x100000000ull), 0u);
  EXPECT_EQ(b.Write(&one, 65536, 65537), 0u);
  EXPECT_EQ(Content(b), "abXYefgh");
  // After a read at the end, a write appends right at the end.
  uint8_t d;
  // The size is 8 and this read moves the position to 9; the write must still land at 8 and leave
  // no gap.
  b.Read(&d, 1, 1);
  b.Write("!", 1, 1);
  EXPECT_EQ(Content(b), "abXYefgh!");
}

TEST(KVRMemBuffer, ReallocateNeverShrinksAndGrowsByAStep) {
  CKVRMemBuffer b;
  b.Reallocate(10);
  EXPECT_EQ(b.GetCapacity(), 100u);  // growStep 100 at start
  b.Reallocate(100);
  EXPECT_EQ(b.GetCapacity(), 100u);
  // A request equal to the capacity changed nothing, but this smaller one adds a step: 100 + 100 =
  // 200.
  b.Reallocate(5);
  EXPECT_EQ(b.GetCapacity(), 200u);
  b.Reallocate(5000);
  EXPECT_EQ(b.GetCapacity(), 5000u);
  EXPECT_EQ(b.GetGrowStep(), 500u);
}

TEST(KVRMemBuffer, AssignCopiesContent) {
  CKVRMemBuffer a = BufferOf("hello");
  // The source stands at 3 to show that Assign copies all five bytes, not just those from the
  // position on.
  a.Seek(3);
  CKVRMemBuffer b;
  b.Assign(a);
  EXPECT_EQ(Content(b), "hello");
  EXPECT_EQ(b.GetPosition(), 0u);
  // Assigning to itself must keep the bytes; releasing the block before copying would lose them.
  b.Assign(b);
  EXPECT_EQ(Content(b), "hello");
  b.Assign(CKVRMemBuffer());
  EXPECT_EQ(b.GetSize(), 0u);
}

TEST(KVRMemBuffer, FixedStrings) {
  CKVRMemBuffer b;
  // Each field takes exactly 4 bytes: longer text is cut without a terminator, shorter text is
  // filled up with zero bytes.
  b.WriteFixedString("abcdef", 4);
  b.WriteFixedString("xy", 4);
  EXPECT_EQ(Content(b), std::string("abcdxy\0\0", 8));
  EXPECT_EQ(b.GetPosition(), 8u);
  b.Write("rest", 1, 4);
  b.Seek(0);

  CKVRString s;
  EXPECT_EQ(b.ReadFixedString(s, 4), 0);
  EXPECT_EQ(Text(s), "abcd");
  EXPECT_EQ(b.ReadFixedString(s, 4), 0);  // stops at the zero byte, skips the field
  EXPECT_EQ(Text(s), "xy");
  EXPECT_EQ(b.GetPosition(), 8u);
  // The end status can come with a complete field, so a caller must not take it to mean that
  // nothing was read.
  EXPECT_EQ(b.ReadFixedString(s, 4), KVR_ERR_END_OF_DATA);  // ends exactly at the end
  EXPECT_EQ(Text(s), "rest");
  EXPECT_EQ(b.GetPosition(), 12u);
  EXPECT_EQ(b.ReadFixedString(s, 4), KVR_ERR_END_OF_DATA);
  EXPECT_EQ(Text(s), "");

  b.Seek(10);
  EXPECT_EQ(b.ReadFixedString(s, 4), KVR_ERR_END_OF_DATA);  // runs into the end
  EXPECT_EQ(Text(s), "st");
  // Two bytes were left at 10, so the position ends one past the size of 12, not at 10 + 4.
  EXPECT_EQ(b.GetPosition(), 13u);
}

TEST(KVRMemBuffer, ZeroTerminatedStrings) {
  // The explicit length keeps the zero bytes; built from the literal alone, the string would end
  // at the first one.
  CKVRMemBuffer b = BufferOf(std::string("ab\0cd\0", 6));
  CKVRString s;
  EXPECT_EQ(b.ReadZString(s), 0);
  EXPECT_EQ(Text(s), "ab");
  EXPECT_EQ(b.GetPosition(), 3u);
  EXPECT_EQ(b.ReadZString(s), KVR_ERR_END_OF_DATA);  // the zero byte was the last
  EXPECT_EQ(Text(s), "cd");

  CKVRMemBuffer open = BufferOf("xyz");
  EXPECT_EQ(open.ReadZString(s), KVR_ERR_END_OF_DATA);
  EXPECT_EQ(Text(s), "xyz");
  EXPECT_EQ(open.GetPosition(), 4u);
}

TEST(KVRMemBuffer, ReadLineJoinsContinuations) {
  // Lists what successive ReadLine calls on one buffer return. A newline as the last byte already
  // reports the end, so "a\n" gives one line and no empty second one. A backslash before LF or CR
  // LF joins the next line; a CR without a backslash stays in the text.
  struct Case {
    std::string data;
    std::vector<std::pair<std::string, int>> lines;
  } cases[] = {
      {"a\nb", {{"a", 0}, {"b", KVR_ERR_END_OF_DATA}}},
      {"a\n", {{"a", KVR_ERR_END_OF_DATA}}},
      {"a\r\nb\r\n", {{"a\r", 0}, {"b\r", KVR_ERR_END_OF_DATA}}},
      {"a\\\nb\nc", {{"ab", 0}, {"c", KVR_ERR_END_OF_DATA}}},
      {"a\\\r\nb\\\nc\nd", {{"abc", 0}, {"d", KVR_ERR_END_OF_DATA}}},
      {"a\\\rb\n", {{"a\\b", KVR_ERR_END_OF_DATA}}},  // CR dropped, backslash kept
      {"a\\b\\\n", {{"a\\b", KVR_ERR_END_OF_DATA}}},  // ordinary backslash, join at the end
      {"ab\\", {{"ab\\", KVR_ERR_END_OF_DATA}}},      // backslash at the very end
      {"\n\n", {{"", 0}, {"", KVR_ERR_END_OF_DATA}}},
      {"", {{"", KVR_ERR_END_OF_DATA}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    CKVRMemBuffer b = BufferOf(c.data);
    CKVRString line;
    for (const auto& [text, status] : c.lines) {
      EXPECT_EQ(b.ReadLine(line), status);
      EXPECT_EQ(Text(line), text);
    }
    EXPECT_LE(b.GetPosition(), b.GetSize() + 1);
  }
  // A call at the very end leaves the position beyond the size.
  CKVRMemBuffer b = BufferOf("x\n");
  CKVRString line;
  b.ReadLine(line);
  EXPECT_EQ(b.GetPosition(), 2u);
  EXPECT_EQ(b.ReadLine(line), KVR_ERR_END_OF_DATA);
  EXPECT_EQ(b.GetPosition(), 3u);
}

TEST(KVRMemBuffer, CopyStringAtKeepsWithinTheContent) {
  const CKVRMemBuffer b = BufferOf("0123456789");
  CKVRString s;
  EXPECT_EQ(b.CopyStringAt(s, 2, 3), 0);
  EXPECT_EQ(Text(s), "234");
  EXPECT_EQ(b.GetPosition(), 0u);
  EXPECT_EQ(b.CopyStringAt(s, 8, 5), KVR_ERR_END_OF_DATA);
  EXPECT_EQ(Text(s), "89");
  // Offset plus count is 2^32 + 84; a 32-bit sum would wrap to 84, which lies before the offset.
  EXPECT_EQ(b.CopyStringAt(s, 0xFFFFFFF0u, 100), KVR_ERR_END_OF_DATA);
  EXPECT_EQ(Text(s), "");
  EXPECT_EQ(b.CopyStringAt(s, 0, -1), KVR_ERR_END_OF_DATA);
}

TEST(KVRMemBuffer, TextConversions) {
  struct Case {
    // Literals are split after a hex escape where the next letter is itself a hex digit: "\xBFa"
    // would be read as one escape.
    std::string data;
    // Position at which the conversion starts. Bytes before it are missing from the result, which
    // is how a byte order mark is skipped: 3 bytes in UTF-8, 2 in UTF-16.
    uint32_t from;
    bool utf16, bigEndian;
    std::string expected;
  } cases[] = {
      {"\xC3\xBC", 0, false, false, "\xFC"},
      {"\xEF\xBB\xBF"
       "a",
       0, false, false,
       "\xEF\xBB\xBF"
       "a"},
      {"\xEF\xBB\xBF"
       "a\xC2\xB0",
       3, false, false, "a\xB0"},
      {"a\xFE\xFF"
       "b",
       0, false, false, "ab"},
      {"a\xFF", 0, false, false, "a\xFF"},  // the last byte is kept as it is
      {"\xC2\x80", 0, false, false, "\xC2\x80"},
      {"\xFF\xFE"
       "a\0b\0c\0d\0"s,
       2, true, false, "abcd"},
      {"\xFE\xFF\0a\0b\0c\0d"s, 2, true, true, "abcd"},
      {"a\0\x00\x01\xE4\0z"s, 0, true, false, "a\xE4"},  // 0x100 dropped, odd byte ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    CKVRMemBuffer b = BufferOf(c.data);
    b.Seek(c.from);
    if (c.utf16)
      b.ConvertUtf16ToLatin1(c.bigEndian);
    else
      b.ConvertUtf8ToLatin1();
    EXPECT_EQ(Content(b), c.expected);
    EXPECT_EQ(b.GetPosition(), 0u);
  }
}

TEST(KVRMemBuffer, SaveAndLoadWithFiles) {
  CKVRMemBuffer b = BufferOf("payload");
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(b.SaveToFile(f), 0);
  std::rewind(f);
  CKVRMemBuffer c;
  EXPECT_EQ(c.LoadFromFile(f, 7), 0);
  EXPECT_EQ(Content(c), "payload");
  std::rewind(f);
  EXPECT_EQ(c.LoadFromFile(f, 10), KVR_ERR_FILE_IO);  // short: what arrived stays
  EXPECT_EQ(Content(c), "payload");
  // Cut to 32 bits, this size would become a load of 0 bytes.
  EXPECT_EQ(c.LoadFromFile(f, 0x100000000ull), KVR_ERR_FILE_IO);
  std::fclose(f);

  // On Linux, writes to this device fail for lack of space; where it can't be opened, the check is
  // skipped.
  FILE* full = std::fopen("/dev/full", "wb");
  if (full) {
    // Without buffering the error shows up in the write itself rather than at a later flush.
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(b.SaveToFile(full), KVR_ERR_FILE_IO);
    std::fclose(full);
  }
}

}  // namespace
