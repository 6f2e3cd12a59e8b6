/*
 * Exercises the semaphore, mutex and time-formatting wrappers against the real platform layer,
 * using extra threads where ownership or blocking matters. Counts and handle states carry over
 * from step to step within a test, so the order of the calls is part of each check. The
 * time-formatting lock outlives a single test, so a test that takes it must also release it.
 */
#include "foundation/semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "foundation/status.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, truncated; the steady clock keeps changes of the system time out of the
// measurement.
long ElapsedMs(Clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

TEST(Semaphore, CountsUpToTheMaximum) {
  HANDLE h = nullptr;
  ASSERT_EQ(CreateSemaphoreHandle(&h, 0, 2, "unused"), 0);
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(WaitForHandle(&h, 0));

  int previous = -1;
  EXPECT_EQ(ReleaseSemaphoreHandle(&h, 1, &previous), 0);
  EXPECT_EQ(previous, 0);
  // The count is 1 here. A release is all or nothing, so asking for 2 does not raise the count to
  // the maximum of 2 and drop the rest.
  EXPECT_EQ(ReleaseSemaphoreHandle(&h, 2, &previous), KVR_ERR_SEMAPHORE);  // 3 > maximum
  EXPECT_EQ(previous, 0);                                                  // untouched
  // Taking the count from 1 to 2 shows that the refused release added nothing.
  EXPECT_EQ(ReleaseSemaphoreHandle(&h, 1, &previous), 0);
  EXPECT_EQ(previous, 1);
  EXPECT_EQ(ReleaseSemaphoreHandle(&h, 1), KVR_ERR_SEMAPHORE);  // a second unlock is reported
  EXPECT_EQ(ReleaseSemaphoreHandle(&h, 0), KVR_ERR_SEMAPHORE);
  EXPECT_EQ(ReleaseSemaphoreHandle(&h, -1), KVR_ERR_SEMAPHORE);

  // The refused releases left the count at 2, so exactly two waits succeed.
  EXPECT_TRUE(WaitForHandle(&h, 0));
  EXPECT_TRUE(WaitForHandle(&h, 0));
  EXPECT_FALSE(WaitForHandle(&h, 0));  // not recursive

  EXPECT_EQ(CloseSyncHandle(&h), 0);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(CloseSyncHandle(&h), KVR_ERR_SEMAPHORE);
  EXPECT_FALSE(WaitForHandle(&h, 0));
  EXPECT_EQ(ReleaseSemaphoreHandle(&h, 1), KVR_ERR_SEMAPHORE);
  EXPECT_FALSE(WaitForHandle(nullptr, 0));
}

TEST(Semaphore, InvalidCountsFailAndLeaveNone) {
  struct Case {
    int initial, maximum;
  };
  // The maximum is below 1 in the first, second and last pair; {2, 1} starts above its maximum and
  // {-1, 1} starts below zero.
  const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {-1, 1}, {0, -5}};
  for (const Case& c : cases) {
    // Starting from nullptr would let the check below pass even if a failing call never wrote to
    // the handle.
    HANDLE h = reinterpret_cast<HANDLE>(&h);  // anything but none
    EXPECT_EQ(CreateSemaphoreHandle(&h, c.initial, c.maximum), KVR_ERR_SEMAPHORE)
        << c.initial << "/" << c.maximum;
    EXPECT_EQ(h, nullptr);
  }
}

TEST(Semaphore, TimedWaitsAndWakeUps) {
  HANDLE h = nullptr;
  ASSERT_EQ(CreateSemaphoreHandle(&h, 0, 1), 0);

  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(WaitForHandle(&h, 50));
  // The limit is 5 ms under the requested 50, which leaves room for a slightly early wake-up and
  // for the truncation in ElapsedMs.
  EXPECT_GE(ElapsedMs(start), 45);

  // A release from another thread ends a wait without limit.
  std::atomic<bool> obtained{false};
  std::thread waiter([&] { obtained = WaitForHandle(&h, KVR_WAIT_INFINITE); });
  // Gives the waiter time to block. The check that follows holds even if the thread has not
  // started yet, because no unit exists before the release.
  SleepMilliseconds(20);
  EXPECT_FALSE(obtained.load());
  EXPECT_EQ(ReleaseSemaphoreHandle(&h, 1), 0);
  waiter.join();
  EXPECT_TRUE(obtained.load());
  EXPECT_FALSE(WaitForHandle(&h, 0));  // the waiter took the unit
  EXPECT_EQ(CloseSyncHandle(&h), 0);
}

TEST(Semaphore, MutexIsRecursiveAndOwnedByOneThread) {
  HANDLE m = nullptr;
  ASSERT_EQ(CreateMutexHandle(&m, true), 0);
  EXPECT_TRUE(WaitForHandle(&m, 0));  // owner again: depth 2

  // Both start as true, so a false afterwards must have been written by the thread. Joining the
  // temporary thread at once makes the plain bools readable here without a race.
  bool otherTook = true;
  bool otherReleased = true;
  std::thread([&] {
    otherTook = WaitForHandle(&m, 20);
    otherReleased = ReleaseMutexHandle(&m);
  }).join();
  EXPECT_FALSE(otherTook);
  EXPECT_FALSE(otherReleased);

  // The depth goes from 2 to 1, so the other thread must still be refused; the next release takes
  // it to 0 and frees the mutex.
  EXPECT_TRUE(ReleaseMutexHandle(&m));
  std::thread([&] { otherTook = WaitForHandle(&m, 0); }).join();
  EXPECT_FALSE(otherTook);  // still held once
  EXPECT_TRUE(ReleaseMutexHandle(&m));
  EXPECT_FALSE(ReleaseMutexHandle(&m));  // no longer owned

  std::thread([&] {
    otherTook = WaitForHandle(&m, 0);
    otherReleased = ReleaseMutexHandle(&m);
  }).join();
  EXPECT_TRUE(otherTook);
  EXPECT_TRUE(otherReleased);

  // A semaphore is not a mutex and the other way round.
  HANDLE s = nullptr;
  ASSERT_EQ(CreateSemaphoreHandle(&s, 0, 1), 0);
  EXPECT_FALSE(ReleaseMutexHandle(&s));
  EXPECT_EQ(ReleaseSemaphoreHandle(&m, 1), KVR_ERR_SEMAPHORE);
  EXPECT_EQ(CloseSyncHandle(&s), 0);
  EXPECT_EQ(CloseSyncHandle(&m), 0);
}

TEST(Semaphore, TimeFormattingLockTimesOutWhileHeldElsewhere) {
  ASSERT_TRUE(TimeFormattingLockAvailable());
  std::atomic<bool> held{false};
  std::atomic<bool> done{false};
  std::thread holder([&] {
    EXPECT_EQ(LockTimeFormatting(1000), 0);
    // Set only after the lock is obtained, so the main thread's 30 ms wait cannot start while the
    // lock is still free.
    held = true;
    while (!done) SleepMilliseconds(1);
    EXPECT_EQ(UnlockTimeFormatting(), 0);
  });
  while (!held) SleepMilliseconds(1);
  EXPECT_EQ(LockTimeFormatting(30), KVR_ERR_TIME_LOCK);
  done = true;
  holder.join();

  EXPECT_EQ(LockTimeFormatting(1000), 0);
  EXPECT_EQ(LockTimeFormatting(0), KVR_ERR_TIME_LOCK);  // not recursive
  EXPECT_EQ(UnlockTimeFormatting(), 0);
  EXPECT_EQ(UnlockTimeFormatting(), KVR_ERR_SEMAPHORE);  // not held
}

// The lock is created once per process, so the failure is provoked in a fresh
// process; there, formatting goes ahead unlocked instead of waiting for ever.
TEST(Semaphore, TimeFormattingRunsUnlockedWhenTheLockCannotBeMade) {
  // This style runs the test binary afresh for the child, so the semaphore that earlier tests
  // created in this process does not exist there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::SetSyncCreationFailsForTest(true);
        const bool ok = !TimeFormattingLockAvailable() && LockTimeFormatting(1000) == 0 &&
                        LockTimeFormatting(1000) == 0 && UnlockTimeFormatting() == 0;
        platform::SetSyncCreationFailsForTest(false);
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
