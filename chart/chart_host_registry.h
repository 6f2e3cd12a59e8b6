// The parts of a chart reach their chart through a host record that the curve
// window registers for its life; this keeps one such map per host type.
#pragma once

#include <mutex>
#include <unordered_map>

class CKVRCurveWnd;

template <typename Host>
class CKVRChartHostRegistry {
 public:
  static void Set(const CKVRCurveWnd* chart, Host* host) {
    if (chart == nullptr) return;
    CKVRChartHostRegistry& r = Instance();
    std::lock_guard<std::mutex> lock(r.m_mutex);
    if (host == nullptr)
      r.m_hosts.erase(chart);
    else
      r.m_hosts[chart] = host;
  }

  // The registered host, or null when the chart has none.
  static Host* Find(const CKVRCurveWnd* chart) {
    if (chart == nullptr) return nullptr;
    CKVRChartHostRegistry& r = Instance();
    std::lock_guard<std::mutex> lock(r.m_mutex);
    auto it = r.m_hosts.find(chart);
    return it != r.m_hosts.end() ? it->second : nullptr;
  }

 private:
  static CKVRChartHostRegistry& Instance() {
    static CKVRChartHostRegistry r;
    return r;
  }

  std::mutex m_mutex;
  std::unordered_map<const CKVRCurveWnd*, Host*> m_hosts;
};
