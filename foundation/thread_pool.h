// The one pool of worker threads that every parallel step of a conversion
// shares, so that parallel steps inside parallel steps never start more
// threads than the machine has processors.
//
// Run hands out the indices of a job to the workers and to the calling
// thread, which works on its own job until every index is taken and then
// waits for the rest. A call from inside a task is a job of the same pool
// (its caller works on it too), so nesting neither deadlocks nor
// oversubscribes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ThreadPool {
 public:
  // A pool with this many worker threads besides the callers; 0 runs every
  // job on its caller.
  explicit ThreadPool(unsigned workers);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // The process-wide pool: one worker fewer than the processors, started on
  // first use.
  static ThreadPool& Shared();

  // Threads that can work on one job at once, the caller included.
  unsigned Concurrency() const { return static_cast<unsigned>(threads_.size()) + 1; }

  // Calls task(i) for every i in [0, count), in any order and on any of the
  // threads, and returns when all calls are done. The first exception a task
  // throws is rethrown here once every call has finished.
  void Run(size_t count, const std::function<void(size_t)>& task);

 private:
  struct Job;
  void WorkerLoop();
  // Works on the job's indices until none is left.
  static void Work(Job& job);

  std::mutex mutex_;
  std::condition_variable work_;  // a job was queued or the pool stops
  std::condition_variable done_;  // a worker left a job
  std::deque<Job*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
