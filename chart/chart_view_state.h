// What the parts of a chart read of its view while they lay out and draw.
// The chart keeps the one record and its hosts point at it, so a part reads
// the chart's state as it stands, also between layouts.
#pragma once

#include <cstdint>

#include "chart/chart_codes.h"

class CKVRChannel;

struct CKVRChartViewState {
  KVRChartMode chartMode = KVR_CHART_NORMAL;
  // The channel used as x in chart modes 1 and 3 (one of the chart's copies).
  CKVRChannel* xChannel = nullptr;
  // 0 normal, 1 turned by 90 degrees.
  int32_t orientation = 0;
  // The language offset of the chart's texts: 0 German, 1 English.
  int32_t language = 1;
  // The X window follows the newest data.
  bool liveMode = false;
  // The largest data x at the chart's last automatic X scaling.
  double newestDataX = 0.0;
};

// What parts without a chart read: the initial view.
inline constexpr CKVRChartViewState kDetachedViewState{};
