/*
 * Runs each thread object on a detached thread and counts the running ones in an atomic. Since the
 * threads cannot be joined, the owner polls that count through WaitForUiThreads while its pump
 * serves messages.
 */
#include "platform/ui_thread.h"

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

namespace {

std::atomic<int> g_running{0};

void threadMain(CWinThread* thread) {
  int code;
  if (thread->InitInstance())
    code = thread->Run();
  else
    code = thread->ExitInstance();
  // Stored before the possible delete, since the object may be gone after the next line.
  thread->m_exitCode = code;
  if (thread->m_bAutoDelete) delete thread;
  // Comes last: a waiter that sees 0 can rely on the exit code being stored and on self-deleting
  // objects being destroyed.
  g_running.fetch_sub(1);
}

}  // namespace

BOOL CWinThread::CreateThread() {
  // Counted before the thread exists, so a wait right after CreateThread cannot see 0 too early. A
  // failed start takes the count back.
  g_running.fetch_add(1);
  try {
    std::thread(threadMain, this).detach();
  } catch (const std::system_error&) {
    g_running.fetch_sub(1);
    return FALSE;
  }
  return TRUE;
}

int RunningUiThreadCount() { return g_running.load(); }

bool WaitForUiThreads(int timeoutMs, const std::function<void()>& pump) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // Pumping precedes the check, so the pump runs at least once even when no thread is left.
    if (pump) pump();
    if (g_running.load() == 0) return true;
    if (timeoutMs >= 0 && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeoutMs))
      return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}
