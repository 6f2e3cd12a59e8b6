/*
 * Checks that each index runs exactly once, that nested jobs complete and that an exception
 * arrives only after the remaining calls, on pools of different sizes.
 */
#include "foundation/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace {

TEST(ThreadPoolTest, EveryIndexRunsOnceWhateverTheWorkers) {
  for (unsigned workers : {0u, 1u, 3u, 8u}) {
    ThreadPool pool(workers);
    for (size_t count : {size_t{0}, size_t{1}, size_t{7}, size_t{1000}}) {
      std::vector<std::atomic<int>> calls(count);
      pool.Run(count, [&](size_t i) { calls[i].fetch_add(1); });
      for (size_t i = 0; i < count; ++i) EXPECT_EQ(calls[i].load(), 1) << workers << " workers, index " << i;
    }
  }
}

TEST(ThreadPoolTest, JobsInsideJobsShareThePool) {
  ThreadPool pool(3);
  std::atomic<int> inner{0};
  // Up to 4 threads can be inside outer tasks at once, each waiting on an inner job; this finishes
  // only because callers work on their own jobs.
  pool.Run(16, [&](size_t) { pool.Run(50, [&](size_t) { inner.fetch_add(1); }); });
  EXPECT_EQ(inner.load(), 16 * 50);
}

TEST(ThreadPoolTest, TheFirstErrorReachesTheCallerAfterEveryCall) {
  ThreadPool pool(4);
  std::atomic<int> calls{0};
  EXPECT_THROW(pool.Run(200,
                        [&](size_t i) {
                          calls.fetch_add(1);
                          // Indices 3, 53, 103 and 153 throw; one exception is kept.
                          if (i % 50 == 3) throw std::runtime_error("task");
                        }),
               std::runtime_error);
  EXPECT_EQ(calls.load(), 200);
  // The pool still works after a failed job.
  std::atomic<int> again{0};
  pool.Run(10, [&](size_t) { again.fetch_add(1); });
  EXPECT_EQ(again.load(), 10);
}

}  // namespace
