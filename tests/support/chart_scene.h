// A real chart that is never shown, for the tests of its parts: a part made
// with the scene's chart as its owner reads the chart's settings and view
// state and calls the chart back as it does in a shown chart.
#pragma once

#include "chart/curve_window/curve_wnd.h"

// The chart state that the chart's own operations set (the mouse for the
// cursors, the menu and settings for the view), for tests that reach a part
// without those operations.
struct CKVRChartTestAccess {
  static void SetCursors(CKVRCurveWnd& chart, int mode, int x1, int x2) {
    chart.m_cursorMode = mode;
    chart.m_cursorX1 = x1;
    chart.m_cursorX2 = x2;
  }
  static void SetDialogFlag(CKVRCurveWnd& chart, bool on) { chart.m_dialogFlag = on; }
  static CKVRChartViewState& View(CKVRCurveWnd& chart) { return chart.m_view; }
};

namespace test {

struct ChartScene {
  CKVRCurveWnd window;
  // The owner to give the parts.
  CKVRCurveWnd* const chart = &window;
  CKVRCurveSettings& settings = window.Settings();
  CKVRChartViewState& view = CKVRChartTestAccess::View(window);
  // The chart's own host; a test may stand in for a chart operation that
  // needs a layout (the shown sub-windows, the pixels shown).
  CKVRPlotHost& host = window.GetPlotHost();
};

}  // namespace test
