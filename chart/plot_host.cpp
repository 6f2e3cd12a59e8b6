/*
 * Maps each chart to the host that supplies its settings and callbacks, with per-thread fallbacks
 * for charts that have none.
 */
#include "chart/plot_host.h"

#include <mutex>
#include <unordered_map>

namespace {

// Holds plain pointers: a host must be unregistered with a null host before it is destroyed.
struct Registry {
  std::mutex mutex;
  std::unordered_map<const CKVRCurveWnd*, CKVRPlotHost*> hosts;
};

Registry& Hosts() {
  static Registry r;
  return r;
}

}  // namespace

void SetPlotHost(const CKVRCurveWnd* chart, CKVRPlotHost* host) {
  if (chart == nullptr) return;
  Registry& r = Hosts();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (host == nullptr)
    r.hosts.erase(chart);
  else
    r.hosts[chart] = host;
}

// The lock covers the lookup only, not the use of the returned reference.
CKVRPlotHost& PlotHostOf(const CKVRCurveWnd* chart) {
  if (chart != nullptr) {
    Registry& r = Hosts();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.hosts.find(chart);
    if (it != r.hosts.end()) return *it->second;
  }
  // One per thread, so that conversions running side by side share nothing.
  thread_local CKVRPlotHost detached;
  return detached;
}

CKVRCurveSettings& PlotSettings(const CKVRPlotHost& host) {
  // Writable and shared by every host without settings on this thread, so a change made through it
  // persists.
  thread_local CKVRCurveSettings defaults;
  return host.settings != nullptr ? *host.settings : defaults;
}
