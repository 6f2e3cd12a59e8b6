/*
 * Checks the memory bounds in two ways: the parsing functions against short literal texts, and the
 * whole query against a real address-space limit set on the test process itself. The second test
 * changes process-wide state, so it restores the saved limit before it checks anything.
 */
#include "platform/process_memory.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

TEST(ProcessMemory, TheSystemsTextsGiveTheRoom) {
  // The texts count in kB and the results in bytes: 20 kB gives 20 * 1024 = 20480.
  EXPECT_EQ(platform::AvailableFromMeminfo("MemTotal:  100 kB\nMemFree: 5 kB\nMemAvailable:   20 kB\n"),
            20u * 1024);
  EXPECT_EQ(platform::AvailableFromMeminfo("MemTotal: 100 kB\n"), UINT64_MAX)
      << "no bound from a missing key";
  EXPECT_EQ(platform::AvailableFromMeminfo(""), UINT64_MAX);
  EXPECT_EQ(platform::MappedFromStatus("Name:\tx\nVmPeak:\t  900 kB\nVmSize:\t  512 kB\n"), 512u * 1024);
  EXPECT_EQ(platform::MappedFromStatus(""), 0u);
  // A use above its limit gives 0, not a wrapped difference; a missing use counts as nothing used.
  struct {
    const char *limit, *usage;
    uint64_t room;
  } groups[] = {
      {"1000\n", "250\n", 750}, {"max\n", "250\n", UINT64_MAX}, {"1000\n", "4000\n", 0},
      {"", "", UINT64_MAX},     {"1000\n", "", 1000},
  };
  for (const auto& g : groups) EXPECT_EQ(platform::GroupRoom(g.limit, g.usage), g.room) << g.limit << g.usage;
}

TEST(ProcessMemory, AnAddressSpaceLimitBoundsTheRoom) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  EXPECT_GT(platform::MemoryRoomOfProcess().Least(), 0u);
  if (saved.rlim_cur != RLIM_INFINITY) GTEST_SKIP() << "the tests run under a limit of their own";
  rlimit tight = saved;
  tight.rlim_cur = rlim_t{64} << 40;  // far above what is mapped, far below no limit
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  const platform::MemoryRoom room = platform::MemoryRoomOfProcess();
  // Restored before the expectations, which may allocate when they fail.
  setrlimit(RLIMIT_AS, &saved);
  EXPECT_LT(room.addressSpace, uint64_t{64} << 40);
  EXPECT_GT(room.addressSpace, uint64_t{32} << 40) << "less what is mapped";
}
