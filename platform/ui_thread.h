// User-interface threads in the manner of the MFC thread class: an object
// whose InitInstance runs on a thread of its own. When InitInstance returns
// FALSE the thread ends at once; otherwise Run works until it returns. Either
// way ExitInstance gives the exit code and, with m_bAutoDelete, the object
// deletes itself. A thread that sends to a window of another thread blocks
// until that thread pumps, so the owner waits with WaitForUiThreads and its
// own pump.
#pragma once

#include <functional>

#include "platform/win_types.h"

class CWinThread {
 public:
  CWinThread() = default;
  virtual ~CWinThread() = default;
  CWinThread(const CWinThread&) = delete;
  CWinThread& operator=(const CWinThread&) = delete;

  // Starts the thread; FALSE when it cannot be started (the object is then
  // not deleted).
  BOOL CreateThread();

  virtual BOOL InitInstance() { return FALSE; }
  // The thread's work after a successful InitInstance; ends with ExitInstance.
  virtual int Run() { return ExitInstance(); }
  virtual int ExitInstance() { return 0; }

  BOOL m_bAutoDelete = TRUE;
  int m_exitCode = 0;
};

// How many user-interface threads are still running.
int RunningUiThreadCount();

// For tests that show what a thread reads: while held, a thread that starts
// waits before its InitInstance (counting as running) until the hold ends.
void KVRHoldUiThreads(bool hold);

// Calls pump (when given) again and again until no user-interface thread is
// left or timeoutMs has passed (negative: no limit); true when none is left.
bool WaitForUiThreads(int timeoutMs, const std::function<void()>& pump = {});
