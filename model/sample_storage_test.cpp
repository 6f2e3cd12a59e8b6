#include "model/sample_storage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Large blocks grow by mapping and their fresh pages are touched (written
// with zeros) as they are made: what a block held must survive every growth
// and shrink, across the 4 MiB threshold too.
TEST(SampleStorage, GrowingAndShrinkingKeepsTheSamples) {
  uint32_t count = 1000;
  auto* v = sample_storage::NewArray<double>(count);
  for (uint32_t i = 0; i < count; ++i) v[i] = i * 0.1 + 1.0 / 3;
  // Growth by a tenth at a time, as the channels grow, from small to large.
  for (int step = 0; step < 60; ++step) {
    const uint32_t grown = count + count / 10 + (step == 20 ? 3000000 : 0);
    v = sample_storage::ResizeArray(v, count, grown);
    for (uint32_t i = count; i < grown; ++i) v[i] = i * 0.1 + 1.0 / 3;
    count = grown;
  }
  ASSERT_GT(static_cast<uint64_t>(count) * sizeof(double), uint64_t{64} << 20);
  v = sample_storage::ResizeArray(v, count, count / 3);
  count /= 3;
  int wrong = 0;
  for (uint32_t i = 0; i < count; ++i) wrong += v[i] != i * 0.1 + 1.0 / 3;
  EXPECT_EQ(wrong, 0);
  sample_storage::DeleteArray(v, count);

  // A zeroed large block reads as zeros.
  const uint32_t big = 5u << 20;
  auto* z = sample_storage::NewZeroedArray<uint8_t>(big);
  int nonzero = 0;
  for (uint32_t i = 0; i < big; i += 4093) nonzero += z[i] != 0;
  EXPECT_EQ(nonzero, 0);
  sample_storage::DeleteArray(z, big);
}

// The VmFlags line of the mapping that holds p, empty when the system shows
// none.
std::string FlagsOfMappingAt(const void* p) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<uintptr_t>(p);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    unsigned long long from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx ", &from, &to) == 2 && line.find(':') > line.find(' ')) {
      inside = from <= at && at < to;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return {};
}

// A large block asks for huge pages (flag "hg") where the system has them
// free, so that its first touch costs one fault per 2 MiB.
TEST(SampleStorage, LargeBlocksAskForHugePages) {
  if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) GTEST_SKIP() << "no huge pages here";
  const uint32_t count = 3u << 20;  // 24 MiB of doubles
  if (!sample_storage::HugePagesAtHand(size_t{count} * sizeof(double))) GTEST_SKIP() << "no free huge pages";
  double* v = sample_storage::NewArray<double>(count);
  const std::string flags = FlagsOfMappingAt(v);
  sample_storage::DeleteArray(v, count);
  if (flags.empty()) GTEST_SKIP() << "no VmFlags in /proc/self/smaps";
  EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
}

}  // namespace
