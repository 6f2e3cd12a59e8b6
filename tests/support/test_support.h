// What the test suites share: a scratch directory per test, byte and text
// file helpers, a byte builder in either byte order, a program runner and a
// seam that makes the streams' writes, flushes or closes fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix_fs.h"

namespace test {

using Bytes = std::vector<uint8_t>;

// A directory of the running test's own, cleared when it is made and removed
// with everything in it when it goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return m_path; }
  // The path of a file in the directory.
  std::string operator/(std::string_view name) const { return m_path + "/" + std::string(name); }

 private:
  std::string m_path;
};

// The running test's own directory, the same on every call during the test:
// made (cleared) on first use and removed when the test ends. For helpers that
// write a file in one place and read it in another.
const std::string& TestDir();

void WriteFile(const std::string& path, const Bytes& bytes);
void WriteFile(const std::string& path, std::string_view text);
// The whole file; empty when it cannot be read.
Bytes ReadFile(const std::string& path);
std::string ReadText(const std::string& path);

// Items appended in little-endian order, or big-endian when big is set.
class ByteBuilder {
 public:
  explicit ByteBuilder(bool big = false) : m_big(big) {}

  ByteBuilder& U8(uint8_t v);
  ByteBuilder& U16(uint16_t v) { return Put(v, 2); }
  ByteBuilder& U32(uint32_t v) { return Put(v, 4); }
  ByteBuilder& U64(uint64_t v) { return Put(v, 8); }
  ByteBuilder& I16(int16_t v) { return Put(static_cast<uint16_t>(v), 2); }
  ByteBuilder& I32(int32_t v) { return Put(static_cast<uint32_t>(v), 4); }
  ByteBuilder& F32(float v);
  ByteBuilder& F64(double v);
  // The text's bytes, without a terminator.
  ByteBuilder& Text(std::string_view text);
  ByteBuilder& Append(const Bytes& bytes);
  ByteBuilder& Zeros(size_t n) { return Fill(0, n); }
  ByteBuilder& Fill(uint8_t byte, size_t n);

  const Bytes& bytes() const { return m_bytes; }
  size_t size() const { return m_bytes.size(); }

 private:
  ByteBuilder& Put(uint64_t v, int n);
  bool m_big;
  Bytes m_bytes;
};

// What a program ended with: its exit status (1000 plus the signal's number
// when a signal ended it, -1 when it could not be run) and what it printed on
// its standard output.
struct RunResult {
  int status = -1;
  std::string output;
};
// Runs a shell command line.
RunResult Run(const std::string& commandLine);
// Runs a program with these arguments, without a shell in between.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args);

// True in a build under AddressSanitizer, which runs several times slower
// and keeps shadow memory that an address-space limit breaks.
constexpr bool UnderSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

// How the work counted on this thread (platform/work_count.h) grows from
// run(n) to run(8 * n): about 8 where it keeps in proportion to the input,
// about 64 where it grows with the square of it. Tests of readers that must
// stay linear expect less than 16.
double WorkGrowth(const std::function<void(int n)>& run, int n);

// Debian's own python3, with numpy and scipy, when it is installed.
bool HaveDebianScipy();

// Makes the streams' writes, flushes or closes fail while it lives. A failed
// close still closes the file, so that nothing leaks. kWriteBeyond lets each
// file take bytesPerFile bytes and fails the writes beyond them, as a full
// disk does to a large file while a small one still fits.
class FailingFileHooks {
 public:
  enum Failure { kWrite, kFlush, kClose, kWriteBeyond };
  explicit FailingFileHooks(Failure failure, size_t bytesPerFile = 0);
  ~FailingFileHooks();
  FailingFileHooks(const FailingFileHooks&) = delete;
  FailingFileHooks& operator=(const FailingFileHooks&) = delete;

 private:
  platform::FileHooks m_hooks;
};

}  // namespace test
