#include "chart/plots/plot_host.h"

#include "chart/curve_window/curve_wnd.h"

CKVRPlotHost& PlotHostOf(CKVRCurveWnd* chart) {
  if (chart != nullptr) return chart->GetPlotHost();
  // One per thread, so that conversions running side by side share nothing.
  thread_local CKVRPlotHost detached;
  return detached;
}

CKVRCurveSettings& PlotSettings(const CKVRPlotHost& host) {
  thread_local CKVRCurveSettings defaults;
  return host.settings != nullptr ? *host.settings : defaults;
}
