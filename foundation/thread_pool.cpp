/*
 * Run puts a job from its own stack frame in the queue, and workers and caller claim indices from
 * the job's atomic counter until it passes the count. The pool's mutex guards the queue, the stop
 * flag and each job's active count; tasks run without it.
 */
#include "foundation/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <exception>

struct ThreadPool::Job {
  size_t count = 0;
  const std::function<void(size_t)>* task = nullptr;
  std::atomic<size_t> next{0};
  std::atomic<size_t> finished{0};
  unsigned active = 0;  // workers inside Work, guarded by the pool's mutex
  std::mutex errorMutex;
  std::exception_ptr error;
};

ThreadPool::ThreadPool(unsigned workers) {
  threads_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { WorkerLoop(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

ThreadPool& ThreadPool::Shared() {
  // hardware_concurrency may return 0; raising that to 1 first gives 0 workers instead of an
  // unsigned wrap-around.
  static ThreadPool pool(std::max(1u, std::thread::hardware_concurrency()) - 1);
  return pool;
}

void ThreadPool::Work(Job& job) {
  for (size_t i; (i = job.next.fetch_add(1, std::memory_order_relaxed)) < job.count;) {
    try {
      (*job.task)(i);
    } catch (...) {
      std::lock_guard<std::mutex> lock(job.errorMutex);
      if (!job.error) job.error = std::current_exception();
    }
    job.finished.fetch_add(1, std::memory_order_acq_rel);
  }
}

void ThreadPool::WorkerLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Jobs whose indices are all taken leave the queue; their callers wait
    // for the calls still running.
    while (!queue_.empty() && queue_.front()->next.load(std::memory_order_relaxed) >= queue_.front()->count)
      queue_.pop_front();
    if (queue_.empty()) {
      // Checked only when the queue is empty, so stopping does not abandon queued indices.
      if (stopping_) return;
      work_.wait(lock);
      continue;
    }
    Job* job = queue_.front();
    ++job->active;
    lock.unlock();
    Work(*job);
    lock.lock();
    --job->active;
    done_.notify_all();
  }
}

void ThreadPool::Run(size_t count, const std::function<void(size_t)>& task) {
  if (count == 0) return;
  Job job;
  job.count = count;
  job.task = &task;
  const bool shared = count > 1 && !threads_.empty();
  if (shared) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(&job);
    }
    // The caller takes a share itself, so 3 indices wake only 2 workers.
    if (count - 1 >= threads_.size())
      work_.notify_all();
    else
      for (size_t i = 1; i < count; ++i) work_.notify_one();
  }
  Work(job);
  if (shared) {
    std::unique_lock<std::mutex> lock(mutex_);
    // No worker can pick the job up once it has left the queue.
    const auto it = std::find(queue_.begin(), queue_.end(), &job);
    if (it != queue_.end()) queue_.erase(it);
    // Both conditions are needed: finished covers the calls, while active == 0 shows that no
    // worker still touches the job, which is destroyed when Run returns.
    done_.wait(lock, [&] { return job.active == 0 && job.finished.load() == job.count; });
  }
  if (job.error) std::rethrow_exception(job.error);
}
