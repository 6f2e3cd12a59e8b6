/*
 * Each wrapper rejects a null address, hands the handle to the platform layer and turns its result
 * into a status code or a bool. The time-formatting lock is built on the same wrappers: locking,
 * unlocking and the availability query all reach one semaphore through a single accessor,
 * whichever of them runs first.
 */
#include "foundation/semaphore.h"

#include <mutex>

#include "foundation/status.h"

int CreateSemaphoreHandle(HANDLE* out, int initialCount, int maximumCount, const char* /*name*/) {
  if (!out) return KVR_ERR_SEMAPHORE;
  *out = platform::CreateSemaphoreObject(initialCount, maximumCount);
  return *out ? 0 : KVR_ERR_SEMAPHORE;
}

int CreateMutexHandle(HANDLE* out, bool initiallyOwned) {
  if (!out) return KVR_ERR_SEMAPHORE;
  *out = platform::CreateMutexObject(initiallyOwned);
  return *out ? 0 : KVR_ERR_SEMAPHORE;
}

bool WaitForHandle(HANDLE* h, int milliseconds) { return h && platform::WaitForObject(*h, milliseconds); }

int ReleaseSemaphoreHandle(HANDLE* h, int count, int* previousCount) {
  if (!h || !platform::ReleaseSemaphoreObject(*h, count, previousCount)) return KVR_ERR_SEMAPHORE;
  return 0;
}

int CloseSyncHandle(HANDLE* h) {
  // The handle is nulled only after a successful close, and only in the caller's variable; other
  // copies of it keep the old pointer.
  if (!h || !platform::CloseObject(*h)) return KVR_ERR_SEMAPHORE;
  *h = nullptr;
  return 0;
}

bool ReleaseMutexHandle(HANDLE* h) { return h && platform::ReleaseMutexObject(*h); }

void SleepMilliseconds(int milliseconds) { platform::Sleep(milliseconds); }

namespace {

// Created once, by whichever thread formats first; never closed, so that no
// formatting can meet a closed lock during process exit.
HANDLE TimeFormattingSemaphore() {
  static std::once_flag once;
  static HANDLE semaphore = nullptr;
  // A failed creation still uses up the one call, so the handle then stays null for the rest of
  // the process and is not tried again.
  std::call_once(once, [] { CreateSemaphoreHandle(&semaphore, 1, 1, nullptr); });
  return semaphore;
}

}  // namespace

int LockTimeFormatting(int milliseconds) {
  HANDLE semaphore = TimeFormattingSemaphore();
  if (!semaphore) return 0;
  return WaitForHandle(&semaphore, milliseconds) ? 0 : KVR_ERR_TIME_LOCK;
}

int UnlockTimeFormatting() {
  HANDLE semaphore = TimeFormattingSemaphore();
  if (!semaphore) return 0;
  return ReleaseSemaphoreHandle(&semaphore, 1, nullptr);
}

bool TimeFormattingLockAvailable() { return TimeFormattingSemaphore() != nullptr; }
