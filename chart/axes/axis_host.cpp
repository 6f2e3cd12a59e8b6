#include "chart/axes/axis_host.h"

#include "chart/chart_host_registry.h"

namespace {

CKVRCurveSettings& DefaultSettings() {
  static CKVRCurveSettings s;
  return s;
}

}  // namespace

void SetAxisHost(const CKVRCurveWnd* chart, CKVRAxisHost* host) {
  CKVRChartHostRegistry<CKVRAxisHost>::Set(chart, host);
}

CKVRAxisHost& AxisHostOf(const CKVRCurveWnd* chart) {
  CKVRAxisHost* host = CKVRChartHostRegistry<CKVRAxisHost>::Find(chart);
  return host != nullptr ? *host : DetachedAxisHost();
}

CKVRAxisHost& DetachedAxisHost() {
  static CKVRAxisHost host;
  return host;
}

CKVRCurveSettings& AxisSettings(const CKVRAxisHost& host) {
  return host.settings != nullptr ? *host.settings : DefaultSettings();
}
