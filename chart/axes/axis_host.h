// What an axis reads from the chart it belongs to while it lays out, draws
// and invalidates: the chart's settings, drawing context and view state (its
// mode, X channel, language, orientation and newest data x), and the chart's
// invalidation, rectangle turning and y-axis colour. The curve window owns
// the one for its axes, and an axis finds it through the chart it keeps; an
// axis without a chart reads the detached host, which has the default
// settings and no drawing context.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "chart/chart_view_state.h"
#include "foundation/geometry.h"
#include "foundation/kvrstring.h"
#include "model/curve_settings.h"

class CKVRCurveWnd;
class CKVRDrawContext;
class CKVRYAxis;

struct CKVRAxisHost {
  CKVRCurveSettings* settings = nullptr;  // none: the detached host's defaults
  CKVRDrawContext* drawContext = nullptr;
  // The chart's own view state, read where the chart keeps it.
  const CKVRChartViewState* view = &kDetachedViewState;
  // The chart's InvalidateArea; none while the chart has no target window.
  std::function<void(const CKVRIntRect& area, bool erase)> invalidateArea;
  // The chart's ChartToWindowRect (orientation 1 turns chart rectangles onto
  // the screen); none leaves rectangles as they are.
  std::function<CKVRIntRect(const CKVRIntRect& rect)> chartToWindowRect;
  // The chart's GetYAxisColor: the colour of the first visible curve on the
  // axis, -1 for none.
  std::function<int32_t(const CKVRYAxis* axis)> yAxisColor;
  // The names of the chart's curves (hidden ones included, in the chart's
  // order) that draw on the axis.
  std::function<std::vector<CKVRString>(const CKVRYAxis* axis)> curveNamesOnAxis;
};

// The host of a chart's axes, or the detached host without a chart.
CKVRAxisHost& AxisHostOf(CKVRCurveWnd* chart);
// The host of axes without a chart; tests give it a drawing context.
CKVRAxisHost& DetachedAxisHost();
// The settings a host gives (the detached defaults when it has none).
CKVRCurveSettings& AxisSettings(const CKVRAxisHost& host);
