/*
 * Follows thread objects through their life: started, run, then deleted by themselves or kept by
 * their owner. The probes report through pointers to locals of the test, because a self-deleting
 * object cannot be asked afterwards. Each test therefore waits for the count of running threads to
 * reach 0 before those locals go out of scope.
 */
#include "platform/ui_thread.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

struct Probe : CWinThread {
  Probe(std::atomic<int>* deleted, BOOL init, std::thread::id* ranOn)
      : deleted(deleted), init(init), ranOn(ranOn) {}
  ~Probe() override { deleted->fetch_add(1); }
  BOOL InitInstance() override {
    *ranOn = std::this_thread::get_id();
    return init;
  }
  int Run() override {
    ran = true;
    return CWinThread::Run();
  }
  // The code tells the two paths apart: 2 after Run, 1 when InitInstance returned FALSE.
  int ExitInstance() override { return ran ? 2 : 1; }
  std::atomic<int>* deleted;
  BOOL init;
  std::thread::id* ranOn;
  bool ran = false;
};

TEST(UiThread, InitInstanceRunsOnItsOwnThreadAndTheObjectDeletesItself) {
  for (BOOL init : {FALSE, TRUE}) {
    std::atomic<int> deleted{0};
    std::thread::id ranOn;
    int pumped = 0;
    ASSERT_TRUE((new Probe(&deleted, init, &ranOn))->CreateThread());
    ASSERT_TRUE(WaitForUiThreads(10000, [&] { ++pumped; }));
    EXPECT_EQ(deleted.load(), 1);
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_GE(pumped, 1) << "the owner pumps while it waits";
  }
  EXPECT_EQ(RunningUiThreadCount(), 0);
}

TEST(UiThread, AThreadKeptByItsOwnerReportsItsExitCode) {
  std::atomic<int> deleted{0};
  std::thread::id ranOn;
  Probe probe(&deleted, TRUE, &ranOn);
  // The probe lives on the stack, so it must not delete itself.
  probe.m_bAutoDelete = FALSE;
  ASSERT_TRUE(probe.CreateThread());
  ASSERT_TRUE(WaitForUiThreads(10000));
  EXPECT_EQ(probe.m_exitCode, 2);
  EXPECT_EQ(deleted.load(), 0);
}

TEST(UiThread, AHeldThreadWaitsBeforeItsInitInstance) {
  struct Flag : CWinThread {
    explicit Flag(std::atomic<bool>* started) : started(started) {}
    BOOL InitInstance() override {
      started->store(true);
      return FALSE;
    }
    std::atomic<bool>* started;
  };
  std::atomic<bool> started{false};
  KVRHoldUiThreads(true);
  ASSERT_TRUE((new Flag(&started))->CreateThread());
  // The held thread counts as running, so this short wait has to time out.
  EXPECT_FALSE(WaitForUiThreads(20));
  EXPECT_FALSE(started.load());
  EXPECT_EQ(RunningUiThreadCount(), 1);
  KVRHoldUiThreads(false);
  ASSERT_TRUE(WaitForUiThreads(10000));
  EXPECT_TRUE(started.load());
}

}  // namespace
