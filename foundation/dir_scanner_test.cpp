/*
 * Builds small directory trees on disk, runs the scanner over them and compares what it collected
 * with the expected entries. Each test makes its own scratch directory, fills it through
 * std::filesystem paths and hands the scanner the same place as a backslash path. Most results are
 * flattened to "name@depth" texts, so that one vector comparison covers selection, order, depth
 * and the split between files and directories. Sizes, flags and times are read from single entries
 * instead.
 */
#include "foundation/dir_scanner.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so a scan that follows sees the full size.
void WriteText(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

CKVRString SystemPath(const fs::path& p) { return CKVRString(p.string().c_str()).ToBackslashes(); }

// "name@depth" for every entry, directories marked with a trailing '\'.
std::vector<std::string> Listing(const CKVRDirScanner& s) {
  std::vector<std::string> out;
  for (unsigned i = 0; i < s.GetCount(); ++i) {
    // The scanner keeps ownership: the pointer is good only until ClearEntries or the next List.
    // The index stays below GetCount, so null cannot come back here.
    const CKVRDirEntry* e = s.GetEntry(i);
    out.push_back(std::string(e->name.CStr()) + (e->IsDirectory() ? "\\" : "") + "@" +
                  std::to_string(e->depth));
  }
  return out;
}

using Names = std::vector<std::string>;

TEST(KVRDirScanner, PatternsDepthAndOrder) {
  const test::ScratchDir scratch;
  const fs::path dir = scratch.Path();
  WriteText(dir / "b.dat", "12345");
  WriteText(dir / "a.txt", "");
  WriteText(dir / "Z", "");
  WriteText(dir / "noext", "");
  fs::create_directories(dir / "sub" / "deep");
  WriteText(dir / "sub" / "c.dat", "");
  WriteText(dir / "sub" / "deep" / "d.dat", "");

  // Patterns filter files only; directories depend on the dirs flag. With "*.dat", depth 1 and
  // both kinds wanted, "sub" at depth 0 is listed and entered, while "deep" at depth 1 is listed
  // but not entered, so d.dat is absent. Upper-case "Z" sorts before "a.txt" because names compare
  // by bytes.
  struct Case {
    const char* patterns;
    int maxDepth;
    bool dirs, files;
    Names expected;
  } cases[] = {
      // The converter's directory run: the plain files of one directory.
      {"*.*", 0, false, true, {"Z@0", "a.txt@0", "b.dat@0", "noext@0"}},
      // An empty pattern text lists every file; both patterns list each file once.
      {"", 0, false, true, {"Z@0", "a.txt@0", "b.dat@0", "noext@0"}},
      {"*;*.*", 0, false, true, {"Z@0", "a.txt@0", "b.dat@0", "noext@0"}},
      {"*.dat;*.txt;", 0, false, true, {"a.txt@0", "b.dat@0"}},
      {";", 0, false, true, {}},  // one empty pattern matches nothing
      {"*.dat", 5, false, true, {"b.dat@0", "c.dat@1", "d.dat@2"}},
      // A directory comes before its contents.
      {"*.dat", 1, true, true, {"b.dat@0", "sub\\@0", "c.dat@1", "deep\\@1"}},
      {"*", 2, true, false, {"sub\\@0", "deep\\@1"}},
      {"*", 0, true, false, {"sub\\@0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.patterns);
    CKVRDirScanner s;
    EXPECT_EQ(s.List(SystemPath(dir), c.patterns, c.maxDepth, c.dirs, c.files), 0);
    EXPECT_EQ(Listing(s), c.expected);
  }

  CKVRDirScanner s;
  // The directory is passed with a trailing backslash here and without one in the cases above;
  // GetDirectory must end with exactly one.
  s.List(SystemPath(dir) + "\\", "b.dat", 0, false, true);
  ASSERT_EQ(s.GetCount(), 1u);
  const CKVRDirEntry* e = s.GetEntry(0);
  EXPECT_EQ(std::string(e->GetFullPath().CStr()), std::string(SystemPath(dir / "b.dat").CStr()));
  EXPECT_EQ(e->sizeLow, 5u);
  EXPECT_EQ(e->sizeHigh, 0u);
  EXPECT_EQ(e->flags, CKVRDirEntry::kFile);
  EXPECT_EQ(s.GetEntry(1), nullptr);
  EXPECT_EQ(std::string(s.GetDirectory().CStr()), std::string(SystemPath(dir).CStr()) + "\\");
  s.ClearEntries();
  EXPECT_EQ(s.GetCount(), 0u);
}

TEST(KVRDirScanner, EntryDetails) {
  const test::ScratchDir scratch;
  const fs::path dir = scratch.Path();
  const fs::path ro = dir / "ro.bin";
  WriteText(ro, "x");
  chmod(ro.c_str(), 0444);
  // A name with a backslash stays one name; it is no path separator.
  WriteText(dir / "odd\\name", "");
  fs::create_directory(dir / "link_target");
  fs::create_directory_symlink(dir / "link_target", dir / "zlink");
  WriteText(dir / "link_target" / "inner", "");

  CKVRDirScanner s;
  s.List(SystemPath(dir), "*", 3, true, true);
  // The link to a directory is not followed: it counts as a file at depth 0, and "inner" appears
  // once, below the real directory.
  EXPECT_EQ(Listing(s), (Names{"link_target\\@0", "inner@1", "odd\\name@0", "ro.bin@0", "zlink@0"}));
  const CKVRDirEntry* read = s.GetEntry(3);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->flags, CKVRDirEntry::kFile | CKVRDirEntry::kReadOnly);
  // Times are UTC file times at whole seconds.
  const double utcNow = 25569.0 + static_cast<double>(time(nullptr)) / 86400.0;
  // Day numbers count in days, with 25569 at the Unix epoch, so 60.0 / 86400.0 allows one minute
  // of difference.
  EXPECT_NEAR(read->lastWriteTime.GetDayNumber(), utcNow, 60.0 / 86400.0);
  EXPECT_NEAR(read->creationTime.GetDayNumber(), utcNow, 60.0 / 86400.0);
  EXPECT_EQ(read->lastWriteTime.GetFraction(), 0.0);
}

TEST(KVRDirScanner, PipesAndLinksToThemAreNoFiles) {
  const test::ScratchDir scratch;
  const fs::path dir = scratch.Path();
  ASSERT_EQ(mkfifo((dir / "pipe.csv").c_str(), 0600), 0);
  // The link itself is not a special file; it is dropped because the scanner also looks at its
  // target. The link to real.csv passes the same check and stays.
  fs::create_symlink(dir / "pipe.csv", dir / "via_link.csv");
  WriteText(dir / "real.csv", "");
  fs::create_symlink(dir / "real.csv", dir / "to_real.csv");
  CKVRDirScanner s;
  s.List(SystemPath(dir), "*.*", 0, false, true);
  EXPECT_EQ(Listing(s), (Names{"real.csv@0", "to_real.csv@0"}));
}

TEST(KVRDirScanner, UnreadableDirectoryGivesNoEntries) {
  const test::ScratchDir scratch;
  const fs::path dir = scratch.Path();
  CKVRDirScanner s;
  // List returns 0 even for a missing directory, so only the count shows that nothing was read.
  EXPECT_EQ(s.List(SystemPath(dir / "missing"), "*", 0, true, true), 0);
  EXPECT_EQ(s.GetCount(), 0u);
  WriteText(dir / "f", "");
  s.List(SystemPath(dir), "*", 0, true, true);
  EXPECT_EQ(s.GetCount(), 1u);
  // The scanner still holds one entry from the run before; the count of 0 also shows that List
  // clears old results first.
  s.List(SystemPath(dir / "f"), "*", 0, true, true);  // a file is no directory
  EXPECT_EQ(s.GetCount(), 0u);
}

}  // namespace
