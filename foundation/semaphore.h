// Semaphore and mutex wrappers that answer with the system's status codes, and
// the process-wide lock that serialises locale-dependent time formatting.
//
// A synchronisation object is held as a HANDLE owned by its creator; a null
// HANDLE is "none". The channel lock (one semaphore of count 1, maximum 1 per
// channel) and the chart's redraw mutex use these wrappers.
#pragma once

#include "platform/sync.h"

using HANDLE = platform::SyncHandle*;

// A wait time without limit, for WaitForHandle.
inline constexpr int KVR_WAIT_INFINITE = platform::kInfiniteWait;

// Creates a semaphore into *out: 0, or KVR_ERR_SEMAPHORE with *out none when
// the counts are invalid (maximum below 1, initial below 0 or above the
// maximum) or the object cannot be made. Objects are never shared by name:
// the name is accepted and ignored.
int CreateSemaphoreHandle(HANDLE* out, int initialCount, int maximumCount, const char* name = nullptr);
// Creates a mutex into *out, owned by the calling thread when initiallyOwned:
// 0, or KVR_ERR_SEMAPHORE with *out none.
int CreateMutexHandle(HANDLE* out, bool initiallyOwned);

// True only when the object was obtained within the time (KVR_WAIT_INFINITE:
// no limit); a time-out, a null pointer or a none handle give false. A
// semaphore is not recursive: a second wait by the same thread needs a
// release in between. A mutex is recursive for its owner.
bool WaitForHandle(HANDLE* h, int milliseconds);

// Releases count units: 0, or KVR_ERR_SEMAPHORE when the count would exceed
// the maximum (so a second release of a lock is reported), count is below 1
// or the handle is none. *previousCount, when given, receives the count
// before the release.
int ReleaseSemaphoreHandle(HANDLE* h, int count, int* previousCount = nullptr);

// Closes the object and sets *h to none: 0, or KVR_ERR_SEMAPHORE for a none
// handle.
int CloseSyncHandle(HANDLE* h);

// Releases one level of a mutex owned by the calling thread; false otherwise.
bool ReleaseMutexHandle(HANDLE* h);

void SleepMilliseconds(int milliseconds);

// The time-formatting lock: a process-wide semaphore (count 1, maximum 1)
// created on the first call and never closed.
//
// LockTimeFormatting waits for it up to the given time: 0 when obtained,
// KVR_ERR_TIME_LOCK when not. When the semaphore cannot be created, it
// answers 0 at once and the formatting runs without the lock, rather than
// retrying for ever; UnlockTimeFormatting then answers 0 as well.
//
// The formatting takes it in rounds:
//   while (LockTimeFormatting(1000) != 0) SleepMilliseconds(1);
//   ... format ...
//   UnlockTimeFormatting();
int LockTimeFormatting(int milliseconds);
// Releases the lock: 0, or KVR_ERR_SEMAPHORE when it was not held.
int UnlockTimeFormatting();
// False when the time-formatting semaphore could not be created (formatting
// then runs unlocked). Creates it on the first call like LockTimeFormatting.
bool TimeFormattingLockAvailable();
