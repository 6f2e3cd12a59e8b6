/*
 * Runs each thread object on a detached thread and tracks them all in one counter. As nothing can
 * be joined, that counter is the only sign that a thread has finished with its object.
 */
#include "platform/ui_thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

std::atomic<int> g_running{0};

std::mutex g_holdMutex;
std::condition_variable g_holdEnded;
bool g_held = false;

void threadMain(CWinThread* thread) {
  {
    std::unique_lock<std::mutex> lock(g_holdMutex);
    g_holdEnded.wait(lock, [] { return !g_held; });
  }
  int code;
  if (thread->InitInstance())
    code = thread->Run();
  else
    code = thread->ExitInstance();
  // The exit code is stored before the count drops, so an owner that has seen the count reach 0
  // can read it.
  thread->m_exitCode = code;
  if (thread->m_bAutoDelete) delete thread;
  g_running.fetch_sub(1);
}

}  // namespace

BOOL CWinThread::CreateThread() {
  // Counted before the start, so that a wait begun right after CreateThread cannot miss the
  // thread.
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

void KVRHoldUiThreads(bool hold) {
  {
    std::lock_guard<std::mutex> lock(g_holdMutex);
    g_held = hold;
  }
  g_holdEnded.notify_all();
}

bool WaitForUiThreads(int timeoutMs, const std::function<void()>& pump) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (pump) pump();
    if (g_running.load() == 0) return true;
    if (timeoutMs >= 0 && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeoutMs))
      return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}
