#include "foundation/filesystem.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/status.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The system's own path form for a Linux path.
CKVRString Backslashed(const fs::path& p) { return CKVRString(p.string().c_str()).ToBackslashes(); }

TEST(KVRFilesystem, PathQueriesOnFileDirectoryAndMissing) {
  const test::ScratchDir scratch;
  const fs::path dir = scratch.Path();
  WriteText(dir / "a.txt", "12345");
  fs::create_directory(dir / "sub");

  struct Case {
    fs::path path;
    bool exists, isDir, isFile;
    int64_t size;
  } cases[] = {
      {dir / "a.txt", true, false, true, 5},
      {dir / "sub", true, true, false, 0},
      {dir / "missing", false, false, false, KVR_ERR_FILE_IO},
      {"", false, false, false, KVR_ERR_FILE_IO},
  };
  for (const Case& c : cases) {
    for (const CKVRString& p : {CKVRString(c.path.string().c_str()), Backslashed(c.path)}) {
      SCOPED_TRACE(p.CStr());
      EXPECT_EQ(FileExists(p), c.exists);
      EXPECT_EQ(IsDirectory(p), c.isDir);
      EXPECT_EQ(IsFile(p), c.isFile);
      EXPECT_EQ(GetFileSizeOfPath(p), c.size);
    }
  }
}

TEST(KVRFilesystem, SizeBeyondFourGiBIsFull) {
  const test::ScratchDir scratch;
  const fs::path dir = scratch.Path();
  const fs::path big = dir / "sparse.bin";
  WriteText(big, "");
  const uint64_t size = (5ull << 30) + 3;
  std::error_code ec;
  fs::resize_file(big, size, ec);
  if (ec) GTEST_SKIP() << "no sparse files here: " << ec.message();
  EXPECT_EQ(GetFileSizeOfPath(Backslashed(big)), static_cast<int64_t>(size));
}

TEST(KVRFilesystem, CreateDirectoryPath) {
  const test::ScratchDir scratch;
  const fs::path dir = scratch.Path();
  WriteText(dir / "file", "x");

  // Every directory exists: true, nothing created.
  EXPECT_TRUE(CreateDirectoryPath(Backslashed(dir)));
  EXPECT_TRUE(CreateDirectoryPath(Backslashed(dir) + "\\"));

  // Only the first levels exist: the rest is created in order, '/' accepted.
  EXPECT_TRUE(CreateDirectoryPath(CKVRString((dir / "n1/n2/n3").string().c_str())));
  EXPECT_TRUE(fs::is_directory(dir / "n1" / "n2" / "n3"));
  EXPECT_TRUE(CreateDirectoryPath(Backslashed(dir / "b1") + "\\b2\\"));
  EXPECT_TRUE(fs::is_directory(dir / "b1" / "b2"));

  // A file in the way, at the end or in the middle.
  EXPECT_FALSE(CreateDirectoryPath(Backslashed(dir / "file")));
  EXPECT_FALSE(CreateDirectoryPath(Backslashed(dir / "file") + "\\deeper"));
  EXPECT_FALSE(fs::exists(dir / "file" / "deeper"));

  // The root alone, and a relative path below the working directory.
  EXPECT_TRUE(CreateDirectoryPath("\\"));
  EXPECT_TRUE(CreateDirectoryPath(""));
  const fs::path cwd = fs::current_path();
  fs::current_path(dir);
  EXPECT_TRUE(CreateDirectoryPath("rel\\x"));
  fs::current_path(cwd);
  EXPECT_TRUE(fs::is_directory(dir / "rel" / "x"));
}

TEST(KVRFilesystem, CreateDirectoryPathReportsAFailedCreation) {
  // /proc takes no new directories, not even from root.
  if (!fs::is_directory("/proc")) GTEST_SKIP() << "no /proc";
  EXPECT_FALSE(CreateDirectoryPath("\\proc\\ombra_no_such_dir\\a"));
}

}  // namespace

namespace {

TEST(KVRFilesystem, WriteTimeIsLocalAtWholeSeconds) {
  const test::ScratchDir scratch;
  const fs::path dir = scratch.Path();
  const fs::path p = dir / "t.txt";
  WriteText(p, "x");
  // 2020-07-01 12:00:30.7 UTC is 14:00:30 in Berlin summer time, but the
  // current offset applies, as on Windows.
  const auto when =
      std::chrono::file_clock::from_sys(std::chrono::sys_days{std::chrono::year{2020} / 7 / 1} +
                                        std::chrono::hours{12} + std::chrono::milliseconds{30700});
  fs::last_write_time(p, when);
  const CKVRTimeStamp t = GetFileWriteTime(Backslashed(p));
  const time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  const double expectedDays = 44013.5 + (30.0 + static_cast<double>(local.tm_gmtoff)) / 86400.0;
  EXPECT_NEAR(t.GetDayNumber(), expectedDays, 1e-9);
  EXPECT_EQ(t.GetFraction(), 0.0);

  const CKVRTimeStamp missing = GetFileWriteTime(Backslashed(dir / "missing"));
  EXPECT_TRUE(missing.IsEqual(CKVRTimeStamp(1601, 1, 1, 0, 0, 0)));
}

}  // namespace

TEST(KVRFilesystem, PartnerFileExactCaseFirstThenAnyCase) {
  const test::ScratchDir scratch;
  const fs::path dir = scratch.Path();
  WriteText(dir / "Data.DDB", "1");
  WriteText(dir / "data.ddb", "2");
  WriteText(dir / "Other.DDB", "3");
  WriteText(dir / "\xC4rger.dat", "4");  // Latin-1 A umlaut
  fs::create_directories(dir / "TREE.DDB");
  WriteText(dir / "tree.Ddb", "5");
  struct Case {
    const char* asked;
    const char* found;  // null: none
  } cases[] = {
      {"data.ddb", "data.ddb"},  // exact case wins over an earlier variant
      {"DATA.ddb", "Data.DDB"},  // else the first in byte order
      {"other.ddb", "Other.DDB"}, {"\xE4RGER.DAT", "\xC4rger.dat"},
      {"tree.ddb", "tree.Ddb"},  // a directory is no partner
      {"missing.ddb", nullptr},
  };
  for (const Case& c : cases) {
    CKVRString found = "untouched";
    const bool ok = FindPartnerFile(Backslashed(dir / c.asked), found);
    EXPECT_EQ(ok, c.found != nullptr) << c.asked;
    if (c.found)
      EXPECT_EQ(std::string(found.CStr()), std::string(Backslashed(dir / c.found).CStr())) << c.asked;
    else
      EXPECT_EQ(std::string(found.CStr()), "untouched");
  }
  // A path in the Linux form works as well.
  CKVRString found;
  ASSERT_TRUE(FindPartnerFile((dir / "OTHER.ddb").string().c_str(), found));
  EXPECT_EQ(std::string(found.CStr()), std::string(Backslashed(dir / "Other.DDB").CStr()));
}
