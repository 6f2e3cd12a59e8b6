/*
 * Checks the stream against real files in a scratch directory. Test data is prepared with the
 * standard library rather than with the stream, so an error in the stream's writing cannot hide
 * one in its reading. Many tests run the same steps twice, on the disk file and on its loaded
 * copy, and where the two modes differ the expected value says so. Failures come from paths that
 * cannot be opened, from /dev/full and from hooks in the platform's file calls, whose counters
 * also show whether files were closed.
 */
#include "foundation/file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/status.h"
#include "platform/posix_fs.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The temporary stream is flushed and closed at the end of the statement, so the bytes are in the
// file before the test opens it.
void WriteBytes(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string ReadBack(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Takes the length from the string instead of stopping at the first zero byte, so a stray zero in
// a result makes the comparison fail.
std::string Text(const CKVRString& s) { return std::string(s.CStr(), static_cast<size_t>(s.GetLength())); }

CKVRString PathOf(const fs::path& p) { return CKVRString(p.string().c_str()); }

// The stream over a file's content, on disk or loaded into memory.
void OpenAs(CKVRFile& f, const fs::path& p, bool inMemory) {
  ASSERT_EQ(f.Open(PathOf(p), CKVRFile::kRead), 0);
  if (inMemory) {
    // The order matters: loading needs the open disk file, Close then drops the file but keeps the
    // buffer, and the last call starts reading the buffer at 0. An empty file fails at that last
    // call with KVR_ERR_NO_DATA, so callers use the memory form only with data.
    ASSERT_EQ(f.LoadToMemory(), 0);
    ASSERT_EQ(f.Close(), 0);
    ASSERT_EQ(f.OpenMemoryForRead(), 0);
  }
}

TEST(KVRFile, OpenStoresTheBackslashFormAndRefusesBadRequests) {
  const test::ScratchDir scratch;
  const fs::path dir = scratch.Path();
  WriteBytes(dir / "a.bin", "abc");
  CKVRFile f;
  ASSERT_EQ(f.Open(PathOf(dir / "a.bin"), CKVRFile::kRead), 0);
  // The path was given with '/' but is kept with '\'; after Close it is empty again.
  EXPECT_EQ(Text(f.GetPath()), Text(PathOf(dir / "a.bin").ToBackslashes()));
  EXPECT_TRUE(f.IsOpen());
  EXPECT_EQ(f.GetSize(), 3);
  EXPECT_EQ(f.Close(), 0);
  EXPECT_EQ(Text(f.GetPath()), "");

  // The '\' form opens the same file.
  ASSERT_EQ(f.Open(PathOf(dir / "a.bin").ToBackslashes(), CKVRFile::kRead), 0);
  CKVRString s;
  EXPECT_EQ(f.ReadString(s, 3), 0);
  EXPECT_EQ(Text(s), "abc");

  // Kinds outside 0 to 3, an empty path, a missing file, a directory, and a new file below a
  // directory that does not exist. Each case gets a fresh stream, so the state checked afterwards
  // comes from the failed Open alone.
  struct Case {
    CKVRString path;
    int kind;
  } bad[] = {
      {PathOf(dir / "a.bin"), 4},     {PathOf(dir / "a.bin"), -1},
      {"", CKVRFile::kRead},          {PathOf(dir / "missing"), CKVRFile::kRead},
      {PathOf(dir), CKVRFile::kRead}, {PathOf(dir / "no" / "dir.bin"), CKVRFile::kWrite},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.path.CStr());
    CKVRFile g;
    EXPECT_EQ(g.Open(c.path, c.kind), KVR_ERR_FILE_OPEN);
    EXPECT_FALSE(g.IsOpen());
    EXPECT_EQ(g.GetMode(), CKVRFile::kDisk);
  }
}

TEST(KVRFile, OpenKindsWriteAppendAndUpdate) {
  const test::ScratchDir scratch;
  const fs::path dir = scratch.Path();
  const fs::path p = dir / "k.bin";
  CKVRFile f;
  ASSERT_EQ(f.Open(PathOf(p), CKVRFile::kWrite), 0);
  f.WriteString("hello");
  EXPECT_EQ(f.WriteText(" world"), 6);
  EXPECT_EQ(f.Close(), 0);
  // Append needs no seek: the "!" lands behind "hello world". The update kind below keeps the
  // content and replaces only the first byte.
  ASSERT_EQ(f.Open(PathOf(p), CKVRFile::kAppendRead), 0);
  f.WriteString("!");
  EXPECT_EQ(f.Close(), 0);
  ASSERT_EQ(f.Open(PathOf(p), CKVRFile::kReadUpdate), 0);
  f.Seek(0, 0);
  f.WriteString("J");
  EXPECT_EQ(f.Close(), 0);
  EXPECT_EQ(ReadBack(p), "Jello world!");
}

TEST(KVRFile, MemoryStreamFromALoadedFile) {
  const test::ScratchDir scratch;
  const fs::path dir = scratch.Path();
  WriteBytes(dir / "empty.bin", "");
  WriteBytes(dir / "two.bin", "xy");
  CKVRFile f;
  ASSERT_EQ(f.Open(PathOf(dir / "empty.bin"), CKVRFile::kRead), 0);
  // Loading nothing is a success; only the attempt to read the empty buffer is refused.
  EXPECT_EQ(f.LoadToMemory(), 0);
  f.Close();
  EXPECT_EQ(f.OpenMemoryForRead(), KVR_ERR_NO_DATA);

  OpenAs(f, dir / "two.bin", true);
  EXPECT_EQ(f.GetMode(), CKVRFile::kMemory);
  uint8_t b;
  EXPECT_EQ(f.ReadByte(&b), 1u);
  EXPECT_EQ(f.ReadByte(&b), 1u);
  EXPECT_EQ(b, 'y');
  EXPECT_FALSE(f.IsEof());  // the last byte was read, no read past it yet
  EXPECT_EQ(f.ReadByte(&b), 0u);
  EXPECT_TRUE(f.IsEof());
  EXPECT_EQ(f.Close(), 0);
  // The content survives Close and is read again from the start.
  EXPECT_EQ(f.OpenMemoryForRead(), 0);
  EXPECT_EQ(f.Tell(), 0);
  EXPECT_EQ(f.ReadByte(&b), 1u);
  EXPECT_EQ(b, 'x');

  // Memory seeks: a target outside the data ends at the size.
  EXPECT_EQ(f.Seek(-5, 1), 2);
  // The position was 1, so the target was -4. Taken unsigned that lies far beyond the two bytes,
  // which is why the seek ends at the size and not at 0.
  EXPECT_EQ(f.Tell(), 2);
  f.Seek(1, 0);
  EXPECT_EQ(f.Tell(), 1);
  f.Seek(10, 0);
  EXPECT_EQ(f.Tell(), 2);
  f.Seek(-1, 2);
  EXPECT_EQ(f.Tell(), 1);
  // An offset from a damaged file that passes the 64-bit range ends there too.
  f.Seek(1, 0);
  // 1 + INT64_MAX is 2^63, one more than a signed 64-bit value holds; as an unsigned target it is
  // simply beyond the end.
  f.Seek(INT64_MAX, 1);
  EXPECT_EQ(f.Tell(), 2);
}

TEST(KVRFile, ItemsInBothByteOrders) {
  const test::ScratchDir scratch;
  const fs::path dir = scratch.Path();
  // The s suffix keeps the zero bytes that would otherwise end the literal. The items follow each
  // other without padding: 4 + 2 + 8 + 8 + 1 = 23 bytes, so the reads below must consume exactly
  // their own size to stay in step.
  const std::string bytes = "\x00\x00\x01\x00"s + "\x01\x02"s + "\x3F\xF0\x00\x00\x00\x00\x00\x00"s +
                            "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFE"s + "\x80"s;
  WriteBytes(dir / "items.bin", bytes);
  for (bool inMemory : {false, true}) {
    SCOPED_TRACE(inMemory ? "memory" : "disk");
    CKVRFile f;
    OpenAs(f, dir / "items.bin", inMemory);
    int32_t i32 = 0;
    EXPECT_EQ(f.ReadInt32Swapped(&i32, true), 1u);
    // The same four bytes 00 00 01 00 are 0x00000100 = 256 with the high byte first and, after the
    // seek back, 0x00010000 = 65536 with the low byte first.
    EXPECT_EQ(i32, 256);
    f.Seek(0, 0);
    EXPECT_EQ(f.ReadInt32(&i32), 1u);
    EXPECT_EQ(i32, 65536);
    int16_t i16 = 0;
    EXPECT_EQ(f.ReadInt16Swapped(&i16, true), 1u);
    EXPECT_EQ(i16, 0x0102);
    double d = 0;
    EXPECT_EQ(f.ReadDoubleSwapped(&d, true), 1u);
    EXPECT_EQ(d, 1.0);
    int64_t i64 = 0;
    EXPECT_EQ(f.ReadInt64Swapped(&i64, true), 1u);
    EXPECT_EQ(i64, -2);
    int8_t s8 = 0;
    EXPECT_EQ(f.ReadByte(&s8), 1u);
    EXPECT_EQ(s8, -128);
    // At the end: no item, the target unchanged.
    i32 = 7;
    // An item is decoded into the target only after all its bytes were read, so the 7 must
    // survive.
    EXPECT_EQ(f.ReadInt32(&i32), 0u);
    EXPECT_EQ(i32, 7);
  }

  // WriteDouble in both orders reads back through the swapped read.
  CKVRFile w;
  ASSERT_EQ(w.Open(PathOf(dir / "d.bin"), CKVRFile::kWrite), 0);
  w.WriteDouble(-2.5, true);
  w.WriteDouble(-2.5, false);
  ASSERT_EQ(w.Close(), 0);
  // Compares the raw bytes, so an error made alike in writing and reading would still show. -2.5
  // is C0 04 and six zeros with the high byte first; the second value mirrors it, which puts
  // twelve zeros in the middle.
  EXPECT_EQ(ReadBack(dir / "d.bin"), "\xC0\x04\0\0\0\0\0\0\0\0\0\0\0\0\x04\xC0"s);
}

TEST(KVRFile, ReadStringShortReads) {
  const test::ScratchDir scratch;
  const fs::path dir = scratch.Path();
  WriteBytes(dir / "s.bin", "0123456789");
  // With four bytes left and ten asked for, both modes deliver the four. The disk reports the end
  // at once, while memory reports it only for a read that starts at the end, so the status differs
  // and the text does not.
  struct Case {
    bool inMemory;
    int statusWithFourLeft;
  } cases[] = {{false, KVR_ERR_END_OF_DATA}, {true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inMemory ? "memory" : "disk");
    CKVRFile f;
    OpenAs(f, dir / "s.bin", c.inMemory);
    CKVRString s;
    EXPECT_EQ(f.ReadString(s, 0), 0);
    EXPECT_EQ(f.ReadString(s, 6), 0);
    EXPECT_EQ(Text(s), "012345");
    EXPECT_EQ(f.ReadString(s, 10), c.statusWithFourLeft);
    EXPECT_EQ(Text(s), "6789");
    EXPECT_EQ(f.ReadString(s, 10), KVR_ERR_END_OF_DATA);
    EXPECT_EQ(Text(s), "");
    // A huge length from a damaged file allocates only what is there.
    f.Seek(8, 0);
    EXPECT_EQ(f.ReadString(s, 2000000000), c.statusWithFourLeft);
    EXPECT_EQ(Text(s), "89");
  }
}

TEST(KVRFile, ReadLineInBothModes) {
  const test::ScratchDir scratch;
  const fs::path dir = scratch.Path();
  using Lines = std::vector<std::pair<std::string, int>>;
  // Expected lines in order, each with its status; the last always carries KVR_ERR_END_OF_DATA, so
  // data ending in '\n' yields one more, empty line. A backslash before LF or CR LF joins two
  // lines, as in "xyz". Before a CR without LF the backslash stays and the CR is dropped, and at
  // the end of the data it stays too. The 0xFF bytes must come through as characters and not be
  // mistaken for the end-of-file value.
  struct Case {
    std::string data;
    bool trim;
    Lines lines;
  } cases[] = {
      {"a\nb\n", true, {{"a", 0}, {"b", 0}, {"", KVR_ERR_END_OF_DATA}}},
      {"a\nb", true, {{"a", 0}, {"b", KVR_ERR_END_OF_DATA}}},
      {"a \t\r\nb", true, {{"a", 0}, {"b", KVR_ERR_END_OF_DATA}}},
      {"a\nb", false, {{"a\n", 0}, {"b\n", KVR_ERR_END_OF_DATA}}},
      {"a\r\n", false, {{"a\r\n", 0}, {"\n", KVR_ERR_END_OF_DATA}}},
      {"x\\\r\ny\\\nz\n", true, {{"xyz", 0}, {"", KVR_ERR_END_OF_DATA}}},
      {"p\\\rq\\r\n", true, {{"p\\q\\r", 0}, {"", KVR_ERR_END_OF_DATA}}},
      {"\xFF\xFFz\n\xFF", true, {{"\xFF\xFFz", 0}, {"\xFF", KVR_ERR_END_OF_DATA}}},
      {"end\\", true, {{"end\\", KVR_ERR_END_OF_DATA}}},
  };
  for (const Case& c : cases) {
    WriteBytes(dir / "l.txt", c.data);
    for (bool inMemory : {false, true}) {
      SCOPED_TRACE(c.data + (inMemory ? " memory" : " disk"));
      CKVRFile f;
      OpenAs(f, dir / "l.txt", inMemory);
      CKVRString line;
      for (const auto& [text, status] : c.lines) {
        EXPECT_EQ(f.ReadLine(line, c.trim), status);
        EXPECT_EQ(Text(line), text);
      }
    }
  }
}

TEST(KVRFile, DiskLinesMatchMemoryLinesAcrossBufferBoundaries) {
  // Continuations that straddle the C runtime's buffer refills.
  const test::ScratchDir scratch;
  const fs::path dir = scratch.Path();
  for (const std::string& tail : {"\\\r\nx\n"s, "\\\nx"s, "\\\rx\n"s, "\\x\n\n"s}) {
    // Moves the start of the tail from 4090 to 4099, so that a buffer border at 4096 falls before,
    // between and behind its bytes.
    for (size_t at = 4090; at < 4100; ++at) {
      // The second tail closes the data, so the same sequences also meet the end of the file, with
      // and without a final '\n'.
      const std::string data = std::string(at, 'a') + tail + std::string(5000, 'b') + "\n" + tail;
      WriteBytes(dir / "b.txt", data);
      std::vector<std::pair<std::string, int>> lines[2];
      for (bool inMemory : {false, true}) {
        CKVRFile f;
        OpenAs(f, dir / "b.txt", inMemory);
        CKVRString line;
        int status = 0;
        // The limit of ten lines ends the loop even if a faulty read fails to report the end.
        while (status == 0 && lines[inMemory].size() < 10) {
          status = f.ReadLine(line, false);
          lines[inMemory].emplace_back(Text(line), status);
        }
      }
      // Neither mode has a fixed expectation here; texts and statuses only have to be equal in
      // both.
      EXPECT_EQ(lines[0], lines[1]) << "at " << at;
    }
  }
}

TEST(KVRFile, ZeroTerminatedStrings) {
  const test::ScratchDir scratch;
  const fs::path dir = scratch.Path();
  WriteBytes(dir / "z.bin", "ab\0cd\0"s);
  WriteBytes(dir / "open.bin", "ab\0cd"s);
  for (bool inMemory : {false, true}) {
    SCOPED_TRACE(inMemory ? "memory" : "disk");
    CKVRFile f;
    OpenAs(f, dir / "z.bin", inMemory);
    CKVRString s;
    EXPECT_EQ(f.ReadZString(s), 0);
    EXPECT_EQ(Text(s), "ab");
    EXPECT_EQ(f.ReadZString(s), 0);  // a zero byte ended it, even as the last byte
    EXPECT_EQ(Text(s), "cd");
    EXPECT_EQ(f.ReadZString(s), KVR_ERR_END_OF_DATA);
    EXPECT_EQ(Text(s), "");

    CKVRFile g;
    OpenAs(g, dir / "open.bin", inMemory);
    g.ReadZString(s);
    // The last string has no zero byte behind it: its text is still delivered, but together with
    // the end status.
    EXPECT_EQ(g.ReadZString(s), KVR_ERR_END_OF_DATA);
    EXPECT_EQ(Text(s), "cd");
  }
}

TEST(KVRFile, ReadAllInChunks) {
  const test::ScratchDir scratch;
  const fs::path dir = scratch.Path();
  // Nothing, less than one chunk, exactly one chunk of 8196 bytes, and three chunks with one byte
  // over.
  for (size_t n : {size_t{0}, size_t{5}, size_t{8196}, size_t{8196 * 3 + 1}}) {
    std::string bytes(n, '\0');
    // The pattern repeats every 256 bytes and 8196 is 32 * 256 + 4, so each chunk starts 28 higher
    // than the one before it. Chunks that were swapped or read twice would therefore show.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 7);
    WriteBytes(dir / "all.bin", bytes);
    for (bool inMemory : {false, true}) {
      // An empty file cannot be opened as a memory stream, so OpenAs would fail.
      if (inMemory && n == 0) continue;
      SCOPED_TRACE(std::to_string(n) + (inMemory ? " memory" : " disk"));
      CKVRFile f;
      OpenAs(f, dir / "all.bin", inMemory);
      CKVRMemBuffer out;
      // Content from before must be gone afterwards, even when the stream delivers nothing.
      out.Write("old", 1, 3);
      // The hint is far too large for the five bytes and 0 for the other sizes; neither may change
      // the result.
      EXPECT_EQ(f.ReadAll(out, n == 5 ? 1000 : 0), 0);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()), bytes);
      EXPECT_EQ(out.GetPosition(), 0u);
      // The last chunk came back short; in memory only a read at the very
      // end marks the end, as after exactly 8196 bytes.
      EXPECT_EQ(f.IsEof(), !inMemory || n % 8196 == 0);
    }
  }
}

TEST(KVRFile, WriteBufferInBothModes) {
  const test::ScratchDir scratch;
  const fs::path dir = scratch.Path();
  CKVRMemBuffer block;
  block.Write("block", 1, 5);
  CKVRFile f;
  ASSERT_EQ(f.Open(PathOf(dir / "w.bin"), CKVRFile::kWrite), 0);
  EXPECT_EQ(f.WriteBuffer(block), 0);
  // An empty buffer writes nothing and is no error.
  EXPECT_EQ(f.WriteBuffer(CKVRMemBuffer()), 0);
  EXPECT_EQ(f.Close(), 0);
  EXPECT_EQ(ReadBack(dir / "w.bin"), "block");

  OpenAs(f, dir / "w.bin", true);
  // A memory stream opens at position 0; from the end, the five new bytes extend the old five to
  // ten.
  f.Seek(0, 2);
  EXPECT_EQ(f.WriteBuffer(block), 5);
  EXPECT_EQ(f.GetSize(), 10);
}

TEST(KVRFile, LoadToMemoryRefusesWhatABufferCannotHold) {
  const test::ScratchDir scratch;
  const fs::path dir = scratch.Path();
  const fs::path big = dir / "sparse.bin";
  WriteBytes(big, "");
  std::error_code ec;
  // The size needs more than 32 bits. Cut to 32 bits it would be 1 GiB + 1, which looks loadable,
  // so the refusals below prove that the full size is tested. The file is sparse and takes hardly
  // any disk space.
  fs::resize_file(big, (5ull << 30) + 1, ec);
  if (ec) GTEST_SKIP() << "no sparse files here: " << ec.message();
  CKVRFile f;
  ASSERT_EQ(f.Open(PathOf(big), CKVRFile::kRead), 0);
  EXPECT_EQ(f.GetSize(), static_cast<int64_t>((5ull << 30) + 1));
  EXPECT_EQ(f.LoadToMemory(), KVR_ERR_FILE_IO);
  EXPECT_EQ(f.GetMemory().GetSize(), 0u);  // nothing loaded in part
  CKVRMemBuffer all;
  EXPECT_EQ(f.ReadAll(all, 0), KVR_ERR_FILE_IO);
  EXPECT_EQ(all.GetSize(), 0u);
  // Offsets beyond 4 GiB work on the disk stream.
  EXPECT_EQ(f.Seek(5ll << 30, 0), 0);
  EXPECT_EQ(f.Tell(), 5ll << 30);
  // Starts as 1, so the 0 must come from the file: the byte at offset 5 GiB is its last one.
  uint8_t b = 1;
  EXPECT_EQ(f.ReadByte(&b), 1u);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(f.Close(), 0);
}

TEST(KVRFile, FullDiskFailsTheClose) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  CKVRFile f;
  ASSERT_EQ(f.Open("/dev/full", CKVRFile::kWrite), 0);
  // The text fits the C runtime's buffer, so nothing reaches the device yet and the error first
  // appears when Close flushes.
  f.WriteString("buffered until the close");
  EXPECT_EQ(f.Close(), KVR_ERR_FILE_IO);
  EXPECT_FALSE(f.IsOpen());

  // A buffer larger than the C runtime's buffer fails at once.
  ASSERT_EQ(f.Open("/dev/full", CKVRFile::kWrite), 0);
  CKVRMemBuffer block;
  // 1 MiB, so the data cannot wait in the buffer and the write itself meets the full device.
  const std::string big(1 << 20, 'x');
  block.Write(big.data(), 1, big.size());
  EXPECT_EQ(f.WriteBuffer(block), KVR_ERR_FILE_IO);
  EXPECT_TRUE(f.HasWriteError());
  // The failure noted by the write is reported once more here, for callers that check only Close.
  EXPECT_EQ(f.Close(), KVR_ERR_FILE_IO);
}

// Failures provoked through the platform seam.
struct HookLog {
  // Static, because the hooks are plain function pointers without a context. The values therefore
  // outlast a test, and Clear has to run before the next one.
  static inline int opens = 0;
  static inline int closes = 0;
  static inline bool failOpen = false;
  static inline bool failWrite = false;
  static inline bool failClose = false;
  static void Clear() {
    opens = closes = 0;
    failOpen = failWrite = failClose = false;
  }
  static FILE* Open(const char* p, const char* m) {
    if (failOpen) return nullptr;
    FILE* f = std::fopen(p, m);
    // Only successful opens count, so that opens and closes can be compared directly.
    opens += f != nullptr;
    return f;
  }
  static int Close(FILE* f) {
    ++closes;
    // The file is really closed even when a failure is to be reported, so a failing test leaks no
    // handle.
    const int r = std::fclose(f);
    return failClose ? EOF : r;
  }
  static size_t Write(const void* s, size_t n, size_t c, FILE* f) {
    // A failed write stores nothing and claims half the items, for example 2 of 4.
    return failWrite ? c / 2 : std::fwrite(s, n, c, f);
  }
};

// Routes the platform's file calls through HookLog for one test. The hook table is a member, so
// the address handed over stays valid until TearDown takes it back.
class KVRFileSeam : public testing::Test {
 protected:
  void SetUp() override {
    HookLog::Clear();
    hooks.open = &HookLog::Open;
    hooks.close = &HookLog::Close;
    hooks.write = &HookLog::Write;
    platform::SetFileHooks(&hooks);
    dir = scratch.Path();
  }
  void TearDown() override { platform::SetFileHooks(nullptr); }
  platform::FileHooks hooks;
  const test::ScratchDir scratch;
  fs::path dir;
};

TEST_F(KVRFileSeam, FailedOpenWriteOrCloseIsReported) {
  CKVRFile f;
  HookLog::failOpen = true;
  EXPECT_EQ(f.Open(PathOf(dir / "x.bin"), CKVRFile::kWrite), KVR_ERR_FILE_OPEN);
  EXPECT_FALSE(f.IsOpen());
  HookLog::failOpen = false;

  ASSERT_EQ(f.Open(PathOf(dir / "x.bin"), CKVRFile::kWrite), 0);
  HookLog::failWrite = true;
  // Returns nothing, so the short write, 4 of 8 bytes, is visible only through the remembered
  // error.
  f.WriteDouble(1.0, false);
  EXPECT_EQ(f.WriteBytes("abcd", 4), 2u);
  EXPECT_TRUE(f.HasWriteError());
  // Writing works again before Close, so its error can only come from the earlier failed writes.
  HookLog::failWrite = false;
  EXPECT_EQ(f.Close(), KVR_ERR_FILE_IO);
  EXPECT_FALSE(f.HasWriteError());  // a new file starts clean

  ASSERT_EQ(f.Open(PathOf(dir / "x.bin"), CKVRFile::kWrite), 0);
  f.WriteString("ok");
  HookLog::failClose = true;
  EXPECT_EQ(f.Close(), KVR_ERR_FILE_IO);
  // A close that reports failure still counts as the one close of its file, and the stream must
  // not try again: two opens, two closes.
  EXPECT_EQ(HookLog::closes, HookLog::opens);
}

TEST_F(KVRFileSeam, FilesAreClosedOnEveryPath) {
  WriteBytes(dir / "a.bin", "a");
  WriteBytes(dir / "b.bin", "b");
  {
    CKVRFile f;
    ASSERT_EQ(f.Open(PathOf(dir / "a.bin"), CKVRFile::kRead), 0);
    // Opening again closes the first file.
    ASSERT_EQ(f.Open(PathOf(dir / "b.bin"), CKVRFile::kRead), 0);
    EXPECT_EQ(HookLog::closes, 1);
    uint8_t c;
    f.ReadByte(&c);
    EXPECT_EQ(c, 'b');
    // A failed open after a successful one leaves nothing open.
    EXPECT_EQ(f.Open(PathOf(dir / "missing"), CKVRFile::kRead), KVR_ERR_FILE_OPEN);
    // The second file was closed although the new path could not be opened.
    EXPECT_EQ(HookLog::closes, 2);
    ASSERT_EQ(f.Open(PathOf(dir / "a.bin"), CKVRFile::kRead), 0);
  }
  // The destructor closed the last one.
  EXPECT_EQ(HookLog::opens, 3);
  EXPECT_EQ(HookLog::closes, 3);
}

}  // namespace

// What a count read from the stream may claim: the bytes after the position,
// the same on disk and in memory, and nothing at all once the stream is closed
// or past its end.
TEST(KVRFile, BytesLeftAfterThePosition) {
  const test::ScratchDir scratch;
  const fs::path dir = scratch.Path();
  WriteBytes(dir / "ten", "0123456789");
  for (const bool inMemory : {false, true}) {
    CKVRFile f;
    OpenAs(f, dir / "ten", inMemory);
    // Seeking to 25 ends at 10 in memory, while the disk position may lie past the end; there the
    // difference must give 0 and not wrap to a huge unsigned count.
    const struct {
      int64_t seekTo;
      uint64_t left;
    } cases[] = {{0, 10}, {3, 7}, {10, 0}, {25, 0}};
    for (const auto& c : cases) {
      f.Seek(c.seekTo, 0);
      EXPECT_EQ(f.BytesLeft(), c.left) << (inMemory ? "memory " : "disk ") << c.seekTo;
    }
    f.Close();
    // In memory the ten bytes and the mode outlast Close, yet a closed stream must offer none of
    // them.
    EXPECT_EQ(f.BytesLeft(), 0u);
  }
  // A file opened for update counts what has been written to it.
  CKVRFile w;
  ASSERT_EQ(w.Open(PathOf(dir / "ten"), CKVRFile::kReadUpdate), 0);
  w.Seek(0, 2);
  w.WriteBytes("ab", 2);
  w.Seek(4, 0);
  // 10 + 2 written bytes make 12, less the position 4. The size from the time of opening would
  // give 6.
  EXPECT_EQ(w.BytesLeft(), 8u);
}
