/*
 * Finds an axis' host and settings, falling back to statics built on first use.
 */
#include "chart/axes/axis_host.h"

#include "chart/curve_window/curve_wnd.h"

namespace {

CKVRCurveSettings& DefaultSettings() {
  static CKVRCurveSettings s;
  return s;
}

}  // namespace

CKVRAxisHost& AxisHostOf(CKVRCurveWnd* chart) {
  return chart != nullptr ? chart->GetAxisHost() : DetachedAxisHost();
}

CKVRAxisHost& DetachedAxisHost() {
  static CKVRAxisHost host;
  return host;
}

// Hosts without settings share one writable object, so a change through one shows in all.
CKVRCurveSettings& AxisSettings(const CKVRAxisHost& host) {
  return host.settings != nullptr ? *host.settings : DefaultSettings();
}
