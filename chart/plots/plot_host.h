// What the sub-windows and curves read from the chart they belong to while
// they lay out and draw, and the chart operations they call back: settings
// and view state (chart mode, X channel, live mode); the automatic curve
// colours, the shown sub-windows, invalidation, relayout, Y autoscale, the
// top legend, listener events and the channel copies. The curve window owns
// the one for its parts, and a part finds it through the chart it keeps;
// parts without a chart read the detached host, which has the default
// settings and does nothing when called.
#pragma once

#include <cstdint>
#include <functional>

#include "chart/chart_view_state.h"
#include "foundation/geometry.h"
#include "model/curve_settings.h"
#include "platform/window_types.h"

class CKVRChannel;
class CKVRCurveWnd;
class CKVRPlot;
class CKVRSubWindow;

struct CKVRPlotHost {
  CKVRCurveSettings* settings = nullptr;  // none: the detached host's defaults
  // The chart's own view state, read where the chart keeps it.
  const CKVRChartViewState* view = &kDetachedViewState;
  // Off while the chart's drawing is: curves added then leave the scaling of
  // their axes for drawing to do once when it comes back on.
  bool drawingEnabled = true;
  // GetAutoCurveColor: the colour of a curve without colours of its own.
  std::function<COLORREF(const CKVRPlot* curve)> autoCurveColor;
  // The first and last sub-window that the last layout showed.
  std::function<const CKVRSubWindow*()> firstShownSubWindow;
  std::function<const CKVRSubWindow*()> lastShownSubWindow;
  std::function<void(const CKVRIntRect& area, bool erase)> invalidateArea;
  // The window the chart draws into (none while it has none).
  std::function<HWND()> targetWindow;
  // RecalcLayout without a foreign context, then UpdateNow.
  std::function<void()> relayout;
  std::function<void()> autoScaleY;
  std::function<void()> invalidateTopLegend;
  std::function<void(int event, WPARAM wParam, LPARAM lParam)> postEvent;
  // DropOwnedChannel: the chart deletes its copy of the channel.
  std::function<void(CKVRChannel* channel)> dropOwnedChannel;
  // A pixel of what the chart shows (its back buffer) in chart coordinates,
  // CLR_INVALID outside; the XY hit test looks for the curve's colour there.
  std::function<COLORREF(int x, int y)> shownPixel;
};

// The host of a chart's parts, or the detached host without a chart.
CKVRPlotHost& PlotHostOf(CKVRCurveWnd* chart);
// The settings a host gives (the detached defaults when it has none).
CKVRCurveSettings& PlotSettings(const CKVRPlotHost& host);
