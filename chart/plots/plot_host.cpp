#include "chart/plots/plot_host.h"

#include "chart/chart_host_registry.h"

void SetPlotHost(const CKVRCurveWnd* chart, CKVRPlotHost* host) {
  CKVRChartHostRegistry<CKVRPlotHost>::Set(chart, host);
}

CKVRPlotHost& PlotHostOf(const CKVRCurveWnd* chart) {
  if (CKVRPlotHost* host = CKVRChartHostRegistry<CKVRPlotHost>::Find(chart)) return *host;
  // One per thread, so that conversions running side by side share nothing.
  thread_local CKVRPlotHost detached;
  return detached;
}

CKVRCurveSettings& PlotSettings(const CKVRPlotHost& host) {
  thread_local CKVRCurveSettings defaults;
  return host.settings != nullptr ? *host.settings : defaults;
}
