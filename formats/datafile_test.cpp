/*
 * Exercises CKVRDataFile through its public calls on files in a scratch directory that each test
 * creates for itself. The tests take a handle through open, Read or Write, and Close or
 * destruction, and compare the returned status, the format id and the files left on disk. WriteBbl
 * makes its input with the handle's own writer, so the tests that use it rest on that path too.
 * Failures come from hooks that make a write, flush or close fail, and from a child process with
 * limited memory.
 */
#include "formats/datafile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/status.h"
#include "model/measurement.h"
#include "platform/posix_fs.h"
#include "tests/support/test_support.h"

namespace {

using test::WriteFile;

// A BBL file of three channels "A", "B", "C" with values 1, 2, 3.
void WriteBbl(const std::string& path, uint32_t samples = 4) {
  CKVRMeasurement m;
  for (const char* name : {"A", "B", "C"}) {
    CKVRChannel& ch = m.Channels[m.Channels.AddChannel()];
    ch.Name = name;
    for (uint32_t k = 0; k < samples; ++k) ch.AppendValue(name[0] - 'A' + 1);
  }
  CKVRDataFile file;
  // ASSERT_EQ in a void helper returns from the helper alone: a failure here is recorded, but the
  // calling test goes on without a complete file.
  ASSERT_EQ(file.OpenForWrite(path.c_str(), KVR_FORMAT_BBL), 0);
  ASSERT_EQ(file.Write(m, nullptr), 0);
  ASSERT_EQ(file.Close(), 0);
}

}  // namespace

TEST(KVRDataFile, SourceFormatByTheLastThreeCharactersAndPicturesRefused) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  WriteFile(dir + "/a.dbl", std::string(16, '\0'));
  WriteFile(dir + "/a.FLT", std::string(8, '\0'));
  WriteBbl(dir + "/a.Bbl");
  WriteFile(dir + "/p.bmp", "BM\x36\x00\x00\x00");
  WriteFile(dir + "/p.jpg", "\xFF\xD8\xFF\xE0");
  WriteFile(dir + "/p.GIF", "GIF89a");
  // Expected outcome of one open: its return value, the id the handle holds afterwards, and what
  // IsOpen says before the handle is closed.
  struct Case {
    std::string path;
    int result;
    KVRFormatId id;
    int openState;
  } cases[] = {
      {dir + "/a.dbl", 0, KVR_FORMAT_DOUBLE, 0},
      {dir + "/a.FLT", 0, KVR_FORMAT_FLOAT, 0},
      {dir + "/a.Bbl", 0, KVR_FORMAT_BBL, 0},
      {"\"" + dir + "/a.d\"bl\"", 0, KVR_FORMAT_DOUBLE, 0},  // a leading quote removes every quote
      {dir + "/missing.dbl", KVR_ERR_FILE_OPEN, KVR_FORMAT_NONE, KVR_ERR_FORMAT_ID},
      // A picture is refused and leaves only its id behind.
      {dir + "/p.bmp", KVR_ERR_IMAGE_SOURCE, KVR_FORMAT_BMP, KVR_ERR_FORMAT_ID},
      {dir + "/p.jpg", KVR_ERR_IMAGE_SOURCE, KVR_FORMAT_JPG, KVR_ERR_FORMAT_ID},
      {dir + "/p.GIF", KVR_ERR_IMAGE_SOURCE, KVR_FORMAT_GIF, KVR_ERR_FORMAT_ID},
  };
  for (const Case& c : cases) {
    CKVRDataFile file;
    EXPECT_EQ(file.OpenForRead(c.path.c_str()), c.result) << c.path;
    // Id and open state are checked before Close, which resets the id to KVR_FORMAT_NONE even for
    // a refused picture.
    EXPECT_EQ(file.GetFormatId(), c.id) << c.path;
    EXPECT_EQ(file.IsOpen(), c.openState) << c.path;
    file.Close();
    EXPECT_EQ(file.GetFormatId(), KVR_FORMAT_NONE);
  }

  // Only a picture's signature under its own extension counts.
  WriteFile(dir + "/text.bmp", "Time,A\n0,1\n");
  WriteFile(dir + "/q.jpeg", "\xFF\xD8\xFF\xE0");
  WriteFile(dir + "/short.gif", "GI");
  CKVRDataFile file;
  // One handle serves all four names, so an id recorded by a wrong match would also show in the
  // checks that follow. "q.jpeg" fails by its last three characters, "peg"; "short.gif" has two
  // bytes, fewer than its signature.
  for (const char* name : {"/text.bmp", "/q.jpeg", "/short.gif", "/missing.bmp"}) {
    EXPECT_FALSE(file.IsImageFile((dir + name).c_str())) << name;
    EXPECT_EQ(file.GetFormatId(), KVR_FORMAT_NONE) << name;
  }
}

TEST(KVRDataFile, DestinationsWithoutAWriterAndUnopenedHandles) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  // 10 and 11 lie inside the range 1 to 12 that IsOpen accepts but have no writer; the other ids
  // lie outside it.
  for (int id : {0, 10, 11, 13, 14, 15, 16, -1}) {
    const std::string path = dir + "/out" + std::to_string(id);
    CKVRDataFile file;
    EXPECT_EQ(file.OpenForWrite(path.c_str(), static_cast<KVRFormatId>(id)), KVR_ERR_FORMAT_ID) << id;
    // The id has to be refused before the path is touched, or a wrong id would leave an empty file
    // behind.
    EXPECT_FALSE(std::filesystem::exists(path)) << id;
    EXPECT_EQ(file.GetFormatId(), KVR_FORMAT_NONE);
  }
  CKVRDataFile never;
  CKVRMeasurement m;
  // A handle that was never opened still has id 0, so the error is about the format and not
  // KVR_ERR_NOT_OPEN.
  EXPECT_EQ(never.Read(m, nullptr, nullptr), KVR_ERR_FORMAT_ID);
  EXPECT_EQ(never.Write(m, nullptr), KVR_ERR_FORMAT_ID);

  // DOUBLE and FLOAT sources cannot be written back through their handle.
  WriteFile(dir + "/a.dbl", std::string(8, '\0'));
  CKVRDataFile source;
  ASSERT_EQ(source.OpenForRead((dir + "/a.dbl").c_str()), 0);
  EXPECT_EQ(source.Write(m, nullptr), KVR_ERR_FORMAT_ID);
}

TEST(KVRDataFile, SelectionByPositionKeepsChannelsBeyondItsEnd) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  const std::string path = dir + "/three.bbl";
  WriteBbl(path);
  struct Case {
    std::vector<bool> selected;
    std::string kept;
  } cases[] = {
      {{}, "ABC"},  // an empty selection list keeps every channel
      {{true, false}, "AC"},
      {{false, false, false}, ""},
      {{false, true, true, false, false}, "BC"},
  };
  for (const Case& c : cases) {
    CKVRChannelList selection;
    // The entries get no names, so position is the one thing that can match them to A, B and C.
    // With {true, false}, A is kept, B is dropped and C, past the end of the list, is kept.
    for (bool s : c.selected) selection[selection.AddChannel()].Selected = s;
    CKVRDataFile file;
    ASSERT_EQ(file.OpenForRead(path.c_str()), 0);
    CKVRMeasurement m;
    ASSERT_EQ(file.Read(m, &selection, nullptr), 0);
    std::string kept;
    for (uint32_t i = 0; i < m.Channels.GetCount(); ++i) kept += m.Channels[i].Name.CStr();
    EXPECT_EQ(kept, c.kept);
  }
  CKVRDataFile file;
  ASSERT_EQ(file.OpenForRead(path.c_str()), 0);
  CKVRMeasurement m;
  ASSERT_EQ(file.Read(m, nullptr, nullptr), 0);
  EXPECT_EQ(m.Channels.GetCount(), 3u);
}

TEST(KVRDataFile, ClosesWhenDestroyedAndReportsAFailedClose) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  CKVRMeasurement m;
  CKVRChannel& ch = m.Channels[m.Channels.AddChannel()];
  for (int k = 0; k < 100; ++k) ch.AppendValue(k);
  {
    // No Close here: the destructor at the end of the block has to finish the file, which is why
    // its size is checked after the block.
    CKVRDataFile file;
    ASSERT_EQ(file.OpenForWrite((dir + "/kept.bbl").c_str(), KVR_FORMAT_BBL), 0);
    ASSERT_EQ(file.Write(m, nullptr), 0);
  }
  // 1322 bytes in total, of which 1200 belong to the 100 samples.
  EXPECT_EQ(std::filesystem::file_size(dir + "/kept.bbl"), 63u + 27 + 100 * 12 + 32);

  // The final flush fails: the close says so.
  CKVRDataFile file;
  ASSERT_EQ(file.OpenForWrite((dir + "/full.bbl").c_str(), KVR_FORMAT_BBL), 0);
  ASSERT_EQ(file.Write(m, nullptr), 0);
  {
    // The hooks start after Write has succeeded, so the error can come from Close alone.
    const test::FailingFileHooks failing(test::FailingFileHooks::kClose);
    EXPECT_EQ(file.Close(), KVR_ERR_FILE_IO);
  }
  // A failed close still gives up the format object and its id.
  EXPECT_EQ(file.GetFormatId(), KVR_FORMAT_NONE);
}

TEST(KVRDataFile, MemoryExhaustionInAReaderBecomesDamagedData) {
  if (test::UnderSanitizer()) GTEST_SKIP() << "an address-space limit breaks the sanitizer's shadow memory";
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  // A sparse file of 2^28 doubles needs 2 GiB of samples.
  const std::string path = dir + "/big.dbl";
  { std::ofstream touch(path); }
  std::error_code ec;
  std::filesystem::resize_file(path, 1ull << 31, ec);
  if (ec) GTEST_SKIP() << "no sparse files here";
  // The memory limit cannot be raised again reliably, so a child process takes it and the test
  // process keeps its own.
  const pid_t pid = fork();
  if (pid == 0) {
    // 2^30 bytes of address space against the 2^31 bytes of samples: the reader's allocation has
    // to fail.
    rlimit limit{1ull << 30, 1ull << 30};
    setrlimit(RLIMIT_AS, &limit);
    CKVRDataFile file;
    // _exit skips the exit handlers inherited from the test process. Code 2 means the open failed,
    // 3 that Read returned something else.
    if (file.OpenForRead(path.c_str()) != 0) _exit(2);
    CKVRMeasurement m;
    _exit(file.Read(m, nullptr, nullptr) == KVR_ERR_DATA_DAMAGED ? 0 : 3);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Removed before the assertions, since a failed ASSERT leaves the test at once.
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(WIFEXITED(status)) << "the reader's exception escaped";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Every writer reports a short write, a failed flush and a failed close, so a
// full disk never passes for a written file.
TEST(KVRDataFile, EveryWriterReportsAFailedWriteFlushOrClose) {
  const test::ScratchDir scratch;
  CKVRMeasurement m;
  CKVRChannel& ch = m.Channels[m.Channels.AddChannel()];
  ch.Name = "A";
  ch.Unit = "V";
  ch.Interval = 0.001;
  for (int k = 0; k < 5000; ++k) ch.AppendValue(k % 100);
  const struct {
    KVRFormatId id;
    const char* name;
  } writers[] = {{KVR_FORMAT_OXD, "x.oxd"},     {KVR_FORMAT_TQX, "x.tqx"},       {KVR_FORMAT_ASCII, "x.csv"},
                 {KVR_FORMAT_FAMOS, "x.dat"},   {KVR_FORMAT_DASYLAB, "x.ddf"},   {KVR_FORMAT_MATLAB, "x.mat"},
                 {KVR_FORMAT_UDB, "x.udb.dat"}, {KVR_FORMAT_UDB_LE, "x.le.dat"}, {KVR_FORMAT_WAV, "x.wav"},
                 {KVR_FORMAT_BBL, "x.bbl"}};
  for (const auto& w : writers) {
    for (const auto failure :
         {test::FailingFileHooks::kWrite, test::FailingFileHooks::kFlush, test::FailingFileHooks::kClose}) {
      CKVRMeasurement copy;
      // Write takes a measurement it may change, so each of the 30 runs starts from a fresh copy.
      copy.Channels.Assign(m.Channels);
      CKVRDataFile file;
      ASSERT_EQ(file.OpenForWrite((scratch / w.name).c_str(), w.id), 0) << w.name;
      int result;
      {
        const test::FailingFileHooks failing(failure);
        result = file.Write(copy, nullptr);
        // Close runs inside the hooks' scope and even after a failed Write; the first error is the
        // one kept.
        const int closed = file.Close();
        if (result == 0) result = closed;
      }
      EXPECT_EQ(result, KVR_ERR_FILE_IO) << w.name << ", failure " << failure;
      EXPECT_TRUE(std::filesystem::is_empty(scratch.Path())) << w.name << ": no partial file stays";
    }
  }
}
