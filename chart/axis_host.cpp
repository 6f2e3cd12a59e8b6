/*
 * Maps each chart to the axis host registered for it; a null or unregistered chart gets one shared
 * detached host, and a host without settings one shared default record.
 */
#include "chart/axis_host.h"

#include <mutex>
#include <unordered_map>

namespace {

struct Registry {
  std::mutex mutex;
  std::unordered_map<const CKVRCurveWnd*, CKVRAxisHost*> hosts;
};

Registry& Hosts() {
  static Registry r;
  return r;
}

CKVRCurveSettings& DefaultSettings() {
  static CKVRCurveSettings s;
  return s;
}

}  // namespace

void SetAxisHost(const CKVRCurveWnd* chart, CKVRAxisHost* host) {
  if (chart == nullptr) return;
  Registry& r = Hosts();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (host == nullptr)
    r.hosts.erase(chart);
  else
    r.hosts[chart] = host;
}

CKVRAxisHost& AxisHostOf(const CKVRCurveWnd* chart) {
  if (chart != nullptr) {
    Registry& r = Hosts();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.hosts.find(chart);
    // The lock covers only the lookup: the caller uses the host after it is released, so the host
    // must outlive that use.
    if (it != r.hosts.end()) return *it->second;
  }
  return DetachedAxisHost();
}

CKVRAxisHost& DetachedAxisHost() {
  static CKVRAxisHost host;
  return host;
}

CKVRCurveSettings& AxisSettings(const CKVRAxisHost& host) {
  return host.settings != nullptr ? *host.settings : DefaultSettings();
}
