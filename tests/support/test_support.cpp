/*
 * Backs the test helpers with real files, child processes and process-wide state. Both kinds of
 * test directory come from one routine that wipes and recreates a path; a ScratchDir removes its
 * own in its destructor, while the shared one goes through a gtest listener when the test ends.
 * The two program runners collect output until end of file and only then reap the child, passing
 * its wait status through one translation. The failing streams work by installing a hook table in
 * the platform layer, so their effect reaches beyond the object that set them up.
 */
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "platform/work_count.h"

namespace test {

namespace {

// A fresh directory named after the running test and this process.
std::string MakeTestDirectory(const std::string& tag) {
  // Null when no test is running, hence the fallback name.
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "_" + info->name() : "outside_a_test";
  // Parameterised tests have slashes in their names, which would otherwise turn into nested
  // directories: "EveryWriter/GoldenOutput" becomes "EveryWriter_GoldenOutput".
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const std::string path = testing::TempDir() + "ombra_" + name + "_" + std::to_string(getpid()) + "_" + tag;
  std::error_code ec;
  // Clears what an earlier process with the same id may have left. An error here is ignored, but a
  // failure to create the directory throws.
  std::filesystem::remove_all(path, ec);
  std::filesystem::create_directories(path);
  return path;
}

// Removes the test's own directory when the test ends.
class TestDirCleaner : public testing::EmptyTestEventListener {
 public:
  static std::string& Path() {
    static std::string path;
    return path;
  }
  void OnTestEnd(const testing::TestInfo&) override {
    if (Path().empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(Path(), ec);
    // The empty path makes the next test's first TestDir() call build a new directory.
    Path().clear();
  }
};

}  // namespace

const std::string& TestDir() {
  // The static initialiser appends the listener once per process; gtest takes ownership of it.
  static const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new TestDirCleaner);
    return true;
  }();
  (void)registered;
  std::string& path = TestDirCleaner::Path();
  if (path.empty()) path = MakeTestDirectory("dir");
  return path;
}

ScratchDir::ScratchDir() {
  static int made = 0;  // more than one in a test each get their own
  // Number tags never equal the "dir" tag of TestDir(), so a test can use both without one
  // clearing the other.
  m_path = MakeTestDirectory(std::to_string(++made));
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const std::string& path, std::string_view text) {
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

ByteBuilder& ByteBuilder::U8(uint8_t v) {
  m_bytes.push_back(v);
  return *this;
}

ByteBuilder& ByteBuilder::F32(float v) { return Put(std::bit_cast<uint32_t>(v), 4); }
ByteBuilder& ByteBuilder::F64(double v) { return Put(std::bit_cast<uint64_t>(v), 8); }

ByteBuilder& ByteBuilder::Text(std::string_view text) {
  m_bytes.insert(m_bytes.end(), text.begin(), text.end());
  return *this;
}

ByteBuilder& ByteBuilder::Append(const Bytes& bytes) {
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  return *this;
}

ByteBuilder& ByteBuilder::Fill(uint8_t byte, size_t n) {
  m_bytes.insert(m_bytes.end(), n, byte);
  return *this;
}

ByteBuilder& ByteBuilder::Put(uint64_t v, int n) {
  // Bytes leave v from the low end, or from the high end when m_big is set: 0x1234 with n = 2
  // gives 34 12, or 12 34 in big-endian order.
  for (int i = 0; i < n; ++i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * (m_big ? n - 1 - i : i))));
  return *this;
}

namespace {

int StatusOf(int waitStatus) {
  if (waitStatus == -1) return -1;
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  // Signal 9 gives 1009, clear of the exit statuses, which end at 255.
  return WIFSIGNALED(waitStatus) ? 1000 + WTERMSIG(waitStatus) : -1;
}

}  // namespace

RunResult Run(const std::string& commandLine) {
  RunResult result;
  FILE* p = popen(commandLine.c_str(), "r");
  if (!p) return result;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) result.output.append(buffer, n);
  result.status = StatusOf(pclose(p));
  return result;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
  RunResult result;
  // execv wants mutable strings, so argv points into these copies, which must outlive it
  // unchanged. It is complete before the fork.
  std::vector<std::string> copies(args);
  std::string path = program;
  std::vector<char*> argv{path.data()};
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execv(path.c_str(), argv.data());
    // Reached only when execv fails; _exit keeps the child from running the test process's exit
    // handlers and flushing its copied buffers.
    _exit(127);
  }
  // While the parent held this write end open, the read loop would never see end of file.
  close(fds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(n));
  // Output is drained before waitpid, since a child blocked on a full pipe would never exit.
  close(fds[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return result;
  result.status = StatusOf(status);
  return result;
}

bool HaveDebianScipy() {
  static const bool have =
      std::filesystem::exists("/usr/bin/python3") &&
      Run("/usr/bin/python3 -c 'import scipy.io, numpy; print(1)' 2>/dev/null").output == "1\n";
  return have;
}

double WorkGrowth(const std::function<void(int n)>& run, int n) {
  auto counted = [&](int size) {
    const uint64_t before = g_workCount.Total();
    run(size);
    return g_workCount.Total() - before;
  };
  const uint64_t small = counted(n);
  const uint64_t large = counted(8 * n);
  // A run that counts no work is taken as 1 to avoid dividing by zero. Counts of 100 and 800 give
  // 8.
  return static_cast<double>(large) / static_cast<double>(std::max<uint64_t>(small, 1));
}

namespace {

size_t FailWrite(const void*, size_t, size_t, FILE*) { return 0; }

// The bytes each open file took so far, for kWriteBeyond.
std::mutex g_writtenMutex;
std::map<FILE*, size_t> g_written;
size_t g_bytesPerFile = 0;

size_t WriteUpToTheRoom(const void* src, size_t itemSize, size_t count, FILE* f) {
  {
    const std::lock_guard<std::mutex> lock(g_writtenMutex);
    size_t& taken = g_written[f];
    // A refused write takes nothing and is not counted, so a shorter one may still fit: with room
    // for 10 bytes, 8 pass, 4 more are refused, then 2 pass.
    if (itemSize != 0 && taken + itemSize * count > g_bytesPerFile) return 0;
    taken += itemSize * count;
  }
  return fwrite_unlocked(src, itemSize, count, f);
}

int CloseForgettingTheRoom(FILE* f) {
  {
    const std::lock_guard<std::mutex> lock(g_writtenMutex);
    // Forgotten before the close, because a later open may get the same FILE address and would
    // inherit the old count.
    g_written.erase(f);
  }
  return std::fclose(f) == 0 ? 0 : EOF;
}
int FailFlush(FILE*) { return EOF; }
int FailClose(FILE* f) {
  std::fclose(f);
  return EOF;
}

}  // namespace

FailingFileHooks::FailingFileHooks(Failure failure, size_t bytesPerFile) {
  if (failure == kWrite) m_hooks.write = FailWrite;
  if (failure == kFlush) m_hooks.flush = FailFlush;
  if (failure == kClose) m_hooks.close = FailClose;
  if (failure == kWriteBeyond) {
    g_bytesPerFile = bytesPerFile;
    m_hooks.write = WriteUpToTheRoom;
    m_hooks.close = CloseForgettingTheRoom;
  }
  // The platform layer gets a pointer to this object's own table, so the destructor must unhook it
  // before the member goes.
  platform::SetFileHooks(&m_hooks);
}

FailingFileHooks::~FailingFileHooks() { platform::SetFileHooks(nullptr); }

}  // namespace test
