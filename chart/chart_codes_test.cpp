/*
 * Checks the predicates that sort the chart's plain integer codes into groups. The larger tests
 * run a table of codes with their expected flags through a loop, the smaller ones loop over lists
 * of codes. Because the code types are plain integers, several tests also pass numbers without a
 * name. The predicates keep no state, so the tests can run in any order.
 */
#include "chart/chart_codes.h"

#include <gtest/gtest.h>

namespace {

// The groups of plot styles as the drawing, the hit test and the cursor
// values treat them; stored settings files carry the bare codes.
TEST(KVRChartCodes, PlotStyleGroups) {
  struct Case {
    KVRPlotStyle style;
    bool bar, step, link, text, segmentless;
  };
  // Ranges are sampled at both ends and just outside: 11 and 17 around the steps 12 to 16, 17 and
  // 21 around the bands 18 to 20.
  const Case cases[] = {
      {KVR_PLOT_LINE, false, false, false, false, false},
      {KVR_PLOT_BARS, true, false, false, false, false},
      {KVR_PLOT_STEPS, false, true, false, false, false},
      {KVR_PLOT_POINTS, false, false, false, false, false},
      {KVR_PLOT_THICK_LINE, false, false, false, false, false},
      {KVR_PLOT_BARS_3D, true, false, false, false, false},
      {KVR_PLOT_TEXT_VALUES, false, false, false, true, true},
      {KVR_PLOT_NO_LINE, false, false, false, false, true},
      {KVR_PLOT_DASHED, false, false, false, false, false},
      {KVR_PLOT_DASH_DOT_DOT, false, false, false, false, false},
      {KVR_PLOT_THICK_STEPS, false, true, false, false, false},
      {KVR_PLOT_DASH_DOT_DOT_STEPS, false, true, false, false, false},
      {KVR_PLOT_GAUGE_NEEDLE, false, false, false, false, true},
      {KVR_PLOT_BANDS_BOTTOM, false, false, true, true, true},
      {KVR_PLOT_BANDS_TOP, false, false, true, true, true},
      {21, false, false, false, false, true},  // unknown codes draw no line
  };
  for (const Case& c : cases) {
    // All rows share the same expectation lines, so the trace tells which code failed.
    SCOPED_TRACE(c.style);
    EXPECT_EQ(IsBarStyle(c.style), c.bar);
    EXPECT_EQ(IsStepStyle(c.style), c.step);
    // The step-like group has no column of its own, being the union of bars and steps.
    EXPECT_EQ(IsStepLikeStyle(c.style), c.bar || c.step);
    EXPECT_EQ(IsLinkStyle(c.style), c.link);
    EXPECT_EQ(IsTextStyle(c.style), c.text);
    EXPECT_EQ(IsSegmentlessStyle(c.style), c.segmentless);
  }
  // The codes are those of the settings files.
  EXPECT_EQ(KVR_PLOT_BARS_3D, 5);
  // The table goes by the constants' names and could still pass after a renumbering; these
  // literals pin the stored numbers.
  EXPECT_EQ(KVR_PLOT_GAUGE_NEEDLE, 17);
  EXPECT_EQ(KVR_PLOT_BANDS_TOP, 20);
  EXPECT_EQ(KVR_SYMBOL_STAR, 8);
}

TEST(KVRChartCodes, ChartModeGroups) {
  struct Case {
    KVRChartMode mode;
    bool xy, lastValue;
  };
  // The two groups interleave (1 and 3, 2 and 4), so neither can be tested as a range; 5 lies past
  // the last mode.
  const Case cases[] = {{KVR_CHART_NORMAL, false, false},    {KVR_CHART_XY, true, false},
                        {KVR_CHART_LEVEL_BARS, false, true}, {KVR_CHART_XY_LABELS, true, false},
                        {KVR_CHART_GAUGES, false, true},     {5, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(IsXYMode(c.mode), c.xy);
    EXPECT_EQ(IsLastValueMode(c.mode), c.lastValue);
  }
}

TEST(KVRChartCodes, UnlistedCurveStates) {
  for (KVRCurveState s : {KVR_CURVE_OFF, KVR_CURVE_ON, KVR_CURVE_X_CHANNEL})
    EXPECT_FALSE(IsUnlistedState(s)) << s;
  for (KVRCurveState s : {KVR_CURVE_UNLISTED_OFF, KVR_CURVE_UNLISTED_ON})
    EXPECT_TRUE(IsUnlistedState(s)) << s;
}

TEST(KVRChartCodes, AxisGroups) {
  struct Case {
    int code;
    bool timeAxis, window, logScale;
  };
  // One number is read in three unrelated domains: 2 is a date-time axis, a window of a width and
  // a decibel scale, so all flags hold, while 3 names no Y scale.
  const Case cases[] = {{0, false, false, false}, {1, false, false, true},  {2, true, true, true},
                        {3, true, true, false},   {4, false, false, false}, {5, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(IsTimeAxisType(c.code), c.timeAxis);
    EXPECT_EQ(IsWindowMode(c.code), c.window);
    EXPECT_EQ(IsLogScale(c.code), c.logScale);
  }
}

TEST(KVRChartCodes, TopLegendStyles) {
  for (KVRLegendStyle s : {KVR_LEGEND_TOP, KVR_LEGEND_TOP_FIXED}) EXPECT_TRUE(HasTopLegend(s)) << s;
  for (KVRLegendStyle s : {KVR_LEGEND_NONE, KVR_LEGEND_SUB_WINDOWS}) EXPECT_FALSE(HasTopLegend(s)) << s;
}

TEST(KVRChartCodes, MarkerTypesAndLimitStyles) {
  // Boxes, labels and the codes that draw no marker.
  struct Case {
    KVRMarkerType type;
    bool box, label;
  };
  // Labels are 0 and 3 to 5, split by the boxes 1 and 2; 6 and -1 lie just outside.
  const Case markers[] = {{KVR_MARKER_LABEL, false, true},
                          {KVR_MARKER_BOX, true, false},
                          {KVR_MARKER_TOP_BOX, true, false},
                          {KVR_MARKER_BOTTOM_LABEL, false, true},
                          {KVR_MARKER_MIDDLE_LABEL, false, true},
                          {KVR_MARKER_TOP_LABEL, false, true},
                          {6, false, false},
                          {-1, false, false}};
  for (const Case& c : markers) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(IsMarkerBox(c.type), c.box);
    EXPECT_EQ(IsMarkerLabel(c.type), c.label);
  }
  // Runs one code past each end; only 5 to 9 draw three lines.
  for (KVRLimitStyle s = -1; s <= 10; ++s)
    EXPECT_EQ(IsTripleLimitStyle(s), s >= KVR_LIMIT_TRIPLE_SOLID && s <= KVR_LIMIT_TRIPLE_DASH_DOT_DOT) << s;
}

TEST(KVRChartCodes, PrefixedUnitKinds) {
  for (KVRUnitKind k : {KVR_UNIT_SUBUNITS, KVR_UNIT_PREFIXES}) EXPECT_TRUE(UsesPrefixes(k)) << k;
  for (KVRUnitKind k : {KVR_UNIT_PLAIN, KVR_UNIT_POWER, 4}) EXPECT_FALSE(UsesPrefixes(k)) << k;
}

}  // namespace
