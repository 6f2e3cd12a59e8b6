/*
 * Builds semaphores and mutexes from one class: a counter guarded by a std::mutex, with a
 * condition variable on which waiters sleep. The free functions turn away a null object and pass
 * the call on to the methods, which refuse the wrong kind themselves. Waiting takes a unit or a
 * level of ownership; releasing gives it back under the lock and wakes waiters after the lock is
 * dropped. Closing deletes the object at once, so no call on it may still be running.
 */
#include "platform/sync.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

namespace platform {

// One object of either kind. For a semaphore, count is the number of free
// units (at most maximum); for a mutex, count is the owner's recursion depth
// and owner the owning thread while count > 0.
class SyncHandle {
 public:
  enum class Kind { Semaphore, Mutex };

  SyncHandle(Kind kind, int count, int maximum) : m_kind(kind), m_count(count), m_maximum(maximum) {}

  Kind GetKind() const { return m_kind; }

  bool Wait(int milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::thread::id self = std::this_thread::get_id();
    // The owner of a mutex finds it available again; without that a nested wait would block on
    // itself.
    auto available = [&] {
      if (m_kind == Kind::Semaphore) return m_count > 0;
      return m_count == 0 || m_owner == self;
    };
    // Raised under the lock, which is given up only by sleeping, so another thread that reads a
    // count above 0 knows that the waiter has really blocked.
    ++m_waiting;
    bool got = true;
    if (milliseconds < 0)
      m_changed.wait(lock, available);
    else
      got = m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), available);
    --m_waiting;
    if (!got) return false;
    if (m_kind == Kind::Semaphore) {
      --m_count;
    } else {
      m_owner = self;
      ++m_count;
    }
    return true;
  }

  bool ReleaseSemaphore(int count, int* previousCount) {
    if (m_kind != Kind::Semaphore) return false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Written as a subtraction so that a large count cannot overflow: with maximum 5 and 3 units
      // free, 3 > 5 - 3 is refused and 2 is accepted.
      if (count < 1 || count > m_maximum - m_count) return false;
      if (previousCount) *previousCount = m_count;
      m_count += count;
    }
    // Several units may have come free at once, so every waiter checks again.
    m_changed.notify_all();
    return true;
  }

  bool ReleaseMutex() {
    if (m_kind != Kind::Mutex) return false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_count == 0 || m_owner != std::this_thread::get_id()) return false;
      if (--m_count > 0) return true;
      m_owner = std::thread::id();
    }
    // One waiter is enough, since only one thread can own the mutex.
    m_changed.notify_one();
    return true;
  }

  int Waiting() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting;
  }

  // Overwrites owner and depth without waiting, so it suits only a new object that no other thread
  // knows.
  void TakeOwnership() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_owner = std::this_thread::get_id();
    m_count = 1;
  }

 private:
  const Kind m_kind;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_count;
  const int m_maximum;
  std::thread::id m_owner;
  int m_waiting = 0;  // threads inside Wait
};

namespace {

std::atomic<bool> g_creationFails{false};

}  // namespace

SyncHandle* CreateSemaphoreObject(int initialCount, int maximumCount) {
  if (maximumCount < 1 || initialCount < 0 || initialCount > maximumCount) return nullptr;
  if (g_creationFails.load()) return nullptr;
  return new (std::nothrow) SyncHandle(SyncHandle::Kind::Semaphore, initialCount, maximumCount);
}

SyncHandle* CreateMutexObject(bool initiallyOwned) {
  if (g_creationFails.load()) return nullptr;
  SyncHandle* object = new (std::nothrow) SyncHandle(SyncHandle::Kind::Mutex, 0, 0);
  if (object && initiallyOwned) object->TakeOwnership();
  return object;
}

bool WaitForObject(SyncHandle* object, int milliseconds) { return object && object->Wait(milliseconds); }

bool ReleaseSemaphoreObject(SyncHandle* object, int count, int* previousCount) {
  return object && object->ReleaseSemaphore(count, previousCount);
}

bool ReleaseMutexObject(SyncHandle* object) { return object && object->ReleaseMutex(); }

bool CloseObject(SyncHandle* object) {
  if (!object) return false;
  delete object;
  return true;
}

void Sleep(int milliseconds) {
  if (milliseconds <= 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SetSyncCreationFailsForTest(bool fails) { g_creationFails.store(fails); }

int WaitingThreadCount(SyncHandle* object) { return object != nullptr ? object->Waiting() : 0; }

}  // namespace platform
