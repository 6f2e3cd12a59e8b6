// Synchronisation objects in the manner of Win32: counting semaphores with a
// maximum count, recursive mutexes owned by a thread, timed waits on either,
// and sleeping. POSIX semaphores have neither a maximum count nor a wait on a
// monotonic clock, so both kinds are built on a mutex and a condition
// variable; waits are timed on the steady clock.
#pragma once

namespace platform {

class SyncHandle;

// A wait time without limit.
inline constexpr int kInfiniteWait = -1;

// A semaphore with 0 <= initialCount <= maximumCount and maximumCount >= 1;
// null for other counts or when the object cannot be made.
SyncHandle* CreateSemaphoreObject(int initialCount, int maximumCount);
// A mutex, owned by the calling thread when initiallyOwned; null when the
// object cannot be made.
SyncHandle* CreateMutexObject(bool initiallyOwned);

// Waits until the object is signalled and takes it: one unit of a semaphore,
// or the ownership of a mutex (again by its owner, which then must release it
// once more). A negative time waits without limit. False on time-out and for
// a null object.
bool WaitForObject(SyncHandle* object, int milliseconds);

// Adds count units to a semaphore. False, and nothing changes, when count is
// below 1, the count would exceed the maximum or the object is not a
// semaphore; *previousCount (when given) receives the count before.
bool ReleaseSemaphoreObject(SyncHandle* object, int count, int* previousCount);

// Gives up one level of ownership of a mutex; false when the calling thread
// does not own it or the object is not a mutex.
bool ReleaseMutexObject(SyncHandle* object);

// Destroys the object; false for a null object. No thread may wait on it.
bool CloseObject(SyncHandle* object);

// Suspends the calling thread; 0 or less only yields.
void Sleep(int milliseconds);

// Test seam: while set, creating an object fails as when the system has no
// resources left.
void SetSyncCreationFailsForTest(bool fails);

// Test seam: how many threads wait for the object right now, so that a test
// can see a thread block without timing it.
int WaitingThreadCount(SyncHandle* object);

}  // namespace platform
