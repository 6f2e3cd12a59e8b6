// The codes that the chart's settings records and parts exchange as plain
// ints, each domain with its named values and the groups the drawing and
// the input keep asking about. The values are those stored in settings files.
#pragma once

#include <cstdint>

// Plot styles of a curve (the PlotStyle of a PLOT record).
using KVRPlotStyle = int32_t;
inline constexpr KVRPlotStyle KVR_PLOT_LINE = 0;             // line, solid, 1 px
inline constexpr KVRPlotStyle KVR_PLOT_BARS = 1;             // flat bars from the zero line
inline constexpr KVRPlotStyle KVR_PLOT_STEPS = 2;            // steps: horizontal, then vertical
inline constexpr KVRPlotStyle KVR_PLOT_POINTS = 3;           // the symbol at each sample, no line
inline constexpr KVRPlotStyle KVR_PLOT_THICK_LINE = 4;       // line, solid, 3 px
inline constexpr KVRPlotStyle KVR_PLOT_BARS_3D = 5;          // shaded 3-D bars from the zero line
inline constexpr KVRPlotStyle KVR_PLOT_TEXT_VALUES = 6;      // the channel text of each sample
inline constexpr KVRPlotStyle KVR_PLOT_NO_LINE = 7;          // symbols and markers only; a needle in gauges
inline constexpr KVRPlotStyle KVR_PLOT_DASHED = 8;           // line, 1 px, dashed
inline constexpr KVRPlotStyle KVR_PLOT_DOTTED = 9;           // line, 1 px, dotted
inline constexpr KVRPlotStyle KVR_PLOT_DASH_DOT = 10;        // line, 1 px, dash-dot
inline constexpr KVRPlotStyle KVR_PLOT_DASH_DOT_DOT = 11;    // line, 1 px, dash-dot-dot
inline constexpr KVRPlotStyle KVR_PLOT_THICK_STEPS = 12;     // steps, solid, 3 px
inline constexpr KVRPlotStyle KVR_PLOT_DASHED_STEPS = 13;    // steps, 1 px, dashed
inline constexpr KVRPlotStyle KVR_PLOT_DOTTED_STEPS = 14;    // steps, 1 px, dotted
inline constexpr KVRPlotStyle KVR_PLOT_DASH_DOT_STEPS = 15;  // steps, 1 px, dash-dot
inline constexpr KVRPlotStyle KVR_PLOT_DASH_DOT_DOT_STEPS = 16;  // steps, 1 px, dash-dot-dot
inline constexpr KVRPlotStyle KVR_PLOT_GAUGE_NEEDLE = 17;        // gauge needle; no curve outside gauges
inline constexpr KVRPlotStyle KVR_PLOT_BANDS_BOTTOM = 18;        // link or event bands at the bottom
inline constexpr KVRPlotStyle KVR_PLOT_BANDS_MIDDLE = 19;        // link or event bands in the middle
inline constexpr KVRPlotStyle KVR_PLOT_BANDS_TOP = 20;           // link or event bands at the top

// Flat or shaded bars: filled from the zero line, cut to the plot by themselves.
constexpr bool IsBarStyle(KVRPlotStyle s) { return s == KVR_PLOT_BARS || s == KVR_PLOT_BARS_3D; }
// Step lines: the value holds until the next sample, then the line jumps.
constexpr bool IsStepStyle(KVRPlotStyle s) {
  return s == KVR_PLOT_STEPS || (s >= KVR_PLOT_THICK_STEPS && s <= KVR_PLOT_DASH_DOT_DOT_STEPS);
}
// Bars and steps: the value holds until the next sample, and the last one
// holds for one more sampling step.
constexpr bool IsStepLikeStyle(KVRPlotStyle s) { return IsBarStyle(s) || IsStepStyle(s); }
// Link or event bands: runs of equal text values as bands across the plot.
constexpr bool IsLinkStyle(KVRPlotStyle s) { return s >= KVR_PLOT_BANDS_BOTTOM && s <= KVR_PLOT_BANDS_TOP; }
// Styles that show the channel's texts rather than a line: value texts and bands.
constexpr bool IsTextStyle(KVRPlotStyle s) { return s == KVR_PLOT_TEXT_VALUES || IsLinkStyle(s); }
// Styles that draw no curve segments (also every code above the bands).
constexpr bool IsSegmentlessStyle(KVRPlotStyle s) {
  return s >= KVR_PLOT_GAUGE_NEEDLE || s == KVR_PLOT_TEXT_VALUES || s == KVR_PLOT_NO_LINE;
}

// Point symbols of a curve, a legend entry or a marker point.
using KVRSymbol = int32_t;
inline constexpr KVRSymbol KVR_SYMBOL_PIXEL = 0;           // a single pixel (also every unknown code)
inline constexpr KVRSymbol KVR_SYMBOL_DISC = 1;            // filled disc of radius 3
inline constexpr KVRSymbol KVR_SYMBOL_CIRCLE = 2;          // circle outline
inline constexpr KVRSymbol KVR_SYMBOL_SQUARE = 3;          // square outline
inline constexpr KVRSymbol KVR_SYMBOL_TRIANGLE = 4;        // triangle outline
inline constexpr KVRSymbol KVR_SYMBOL_DIAMOND = 5;         // diamond outline
inline constexpr KVRSymbol KVR_SYMBOL_DIAGONAL_CROSS = 6;  // x-shaped cross
inline constexpr KVRSymbol KVR_SYMBOL_UPRIGHT_CROSS = 7;   // +-shaped cross
inline constexpr KVRSymbol KVR_SYMBOL_STAR = 8;            // both crosses together

// Chart modes (the WindowStyle of the window record).
using KVRChartMode = int32_t;
inline constexpr KVRChartMode KVR_CHART_NORMAL = 0;      // curves over their own x
inline constexpr KVRChartMode KVR_CHART_XY = 1;          // curves over the values of the X channel
inline constexpr KVRChartMode KVR_CHART_LEVEL_BARS = 2;  // every curve a level bar of its last value
inline constexpr KVRChartMode KVR_CHART_XY_LABELS = 3;   // own x, the X channel's values as labels
inline constexpr KVRChartMode KVR_CHART_GAUGES = 4;      // every curve a round gauge of its last value

// The modes with an X channel: one curve gives the x values and is not drawn.
constexpr bool IsXYMode(KVRChartMode m) { return m == KVR_CHART_XY || m == KVR_CHART_XY_LABELS; }
// Level bars and gauges: each curve shows its last value, without an X axis.
constexpr bool IsLastValueMode(KVRChartMode m) { return m == KVR_CHART_LEVEL_BARS || m == KVR_CHART_GAUGES; }

// Curve states (the Visible of a PLOT record).
using KVRCurveState = int32_t;
inline constexpr KVRCurveState KVR_CURVE_OFF = 0;           // not drawn, listed in the legend
inline constexpr KVRCurveState KVR_CURVE_ON = 1;            // drawn and listed
inline constexpr KVRCurveState KVR_CURVE_X_CHANNEL = 2;     // the X channel of an XY chart, never drawn
inline constexpr KVRCurveState KVR_CURVE_UNLISTED_OFF = 3;  // off, neither listed nor drawn
inline constexpr KVRCurveState KVR_CURVE_UNLISTED_ON = 4;   // on, neither listed nor drawn

// The states that only show-all and hide-all switch; indexed lookups skip them.
constexpr bool IsUnlistedState(KVRCurveState s) {
  return s == KVR_CURVE_UNLISTED_OFF || s == KVR_CURVE_UNLISTED_ON;
}

// The ValueList of a curve that takes it out of the drawing, the legends and
// the autoscaling; every other value draws normally.
inline constexpr int32_t KVR_VALUE_LIST_LEFT_OUT = 2;

// Measurement cursors of the chart.
using KVRCursorMode = int32_t;
inline constexpr KVRCursorMode KVR_CURSORS_OFF = 0;  // no cursor
inline constexpr KVRCursorMode KVR_CURSORS_ONE = 1;  // one cursor with the curves' values beside it
inline constexpr KVRCursorMode KVR_CURSORS_TWO = 2;  // two cursors with the dialog of the values between

// X axis types (the Type of the XAXIS record).
using KVRXAxisType = int32_t;
inline constexpr KVRXAxisType KVR_XTYPE_NONE = 0;       // no axis: no height, no ticks
inline constexpr KVRXAxisType KVR_XTYPE_VALUES = 1;     // numeric values
inline constexpr KVRXAxisType KVR_XTYPE_DATE_TIME = 2;  // a value is the instant start time + seconds
inline constexpr KVRXAxisType KVR_XTYPE_ELAPSED = 3;    // seconds shown as days and hours:minutes:seconds
inline constexpr KVRXAxisType KVR_XTYPE_CHANNEL = 4;    // ticks at the samples of the X channel
inline constexpr KVRXAxisType KVR_XTYPE_GAUGE = 5;      // numeric over the whole width: a gauge's scale

// Date-time and elapsed-time axes: the values are seconds.
constexpr bool IsTimeAxisType(KVRXAxisType t) { return t == KVR_XTYPE_DATE_TIME || t == KVR_XTYPE_ELAPSED; }

// How the X range is given (the AxisAuto of the XAXIS record).
using KVRXWindowMode = int32_t;
inline constexpr KVRXWindowMode KVR_XWINDOW_FIXED = 0;      // a fixed range
inline constexpr KVRXWindowMode KVR_XWINDOW_NONEMPTY = 1;   // a fixed range; equal bounds are refused
inline constexpr KVRXWindowMode KVR_XWINDOW_WIDTH = 2;      // a window of a width in x units
inline constexpr KVRXWindowMode KVR_XWINDOW_INTERVALS = 3;  // a window of a number of sampling intervals

// The modes that place a window of a given width on the data.
constexpr bool IsWindowMode(KVRXWindowMode m) { return m == KVR_XWINDOW_WIDTH || m == KVR_XWINDOW_INTERVALS; }

// Y axis scales (the Type of a YAXIS record); log and dB axes keep their
// range in scale units.
using KVRYScale = int32_t;
inline constexpr KVRYScale KVR_YSCALE_LINEAR = 0;  // linear
inline constexpr KVRYScale KVR_YSCALE_LOG = 1;     // logarithmic, base 10
inline constexpr KVRYScale KVR_YSCALE_DB = 2;      // decibel: 20 x log10

// Logarithmic and decibel scales: only positive values have a place.
constexpr bool IsLogScale(KVRYScale s) { return s == KVR_YSCALE_LOG || s == KVR_YSCALE_DB; }

// Legend styles (the LegendStyle of the window record).
using KVRLegendStyle = int32_t;
inline constexpr KVRLegendStyle KVR_LEGEND_NONE = 0;  // no legend
inline constexpr KVRLegendStyle KVR_LEGEND_TOP = 1;   // one legend above the chart; entries switch curves
inline constexpr KVRLegendStyle KVR_LEGEND_SUB_WINDOWS = 2;  // a legend at the top of every sub-window
inline constexpr KVRLegendStyle KVR_LEGEND_TOP_FIXED = 3;    // one legend above the chart, for reading only

// The styles that draw the chart's top legend.
constexpr bool HasTopLegend(KVRLegendStyle s) { return s == KVR_LEGEND_TOP || s == KVR_LEGEND_TOP_FIXED; }

// Marker types (the Type of a MARKER record or an event template).
using KVRMarkerType = int32_t;
inline constexpr KVRMarkerType KVR_MARKER_LABEL = 0;         // label at the bottom edge of the plot
inline constexpr KVRMarkerType KVR_MARKER_BOX = 1;           // box beside the curve's value
inline constexpr KVRMarkerType KVR_MARKER_TOP_BOX = 2;       // box near the top of the Y axis, with a line
inline constexpr KVRMarkerType KVR_MARKER_BOTTOM_LABEL = 3;  // label at the bottom edge; no value texts
inline constexpr KVRMarkerType KVR_MARKER_MIDDLE_LABEL = 4;  // label in the middle of the plot
inline constexpr KVRMarkerType KVR_MARKER_TOP_LABEL = 5;     // label at the top edge of the plot

// The marker types drawn as a box with a pointer to their place.
constexpr bool IsMarkerBox(KVRMarkerType t) { return t == KVR_MARKER_BOX || t == KVR_MARKER_TOP_BOX; }
// The marker types drawn as a label standing at an edge or in the middle.
constexpr bool IsMarkerLabel(KVRMarkerType t) {
  return t == KVR_MARKER_LABEL || (t >= KVR_MARKER_BOTTOM_LABEL && t <= KVR_MARKER_TOP_LABEL);
}

// How a curve shows its markers.
using KVRMarkerMode = int32_t;
inline constexpr KVRMarkerMode KVR_MARKERS_OFF = 0;      // not at all
inline constexpr KVRMarkerMode KVR_MARKERS_TEXT = 1;     // with their text
inline constexpr KVRMarkerMode KVR_MARKERS_COMPACT = 2;  // as "!"

// Limit line styles: five pen styles, drawn once or three times (at y - 1,
// y and y + 1); any other code draws one solid line.
using KVRLimitStyle = int32_t;
inline constexpr KVRLimitStyle KVR_LIMIT_SOLID = 0;                // solid
inline constexpr KVRLimitStyle KVR_LIMIT_DASHED = 1;               // dashed
inline constexpr KVRLimitStyle KVR_LIMIT_DOTTED = 2;               // dotted
inline constexpr KVRLimitStyle KVR_LIMIT_DASH_DOT = 3;             // dash-dot
inline constexpr KVRLimitStyle KVR_LIMIT_DASH_DOT_DOT = 4;         // dash-dot-dot
inline constexpr KVRLimitStyle KVR_LIMIT_TRIPLE_SOLID = 5;         // solid, three lines
inline constexpr KVRLimitStyle KVR_LIMIT_TRIPLE_DASHED = 6;        // dashed, three lines
inline constexpr KVRLimitStyle KVR_LIMIT_TRIPLE_DOTTED = 7;        // dotted, three lines
inline constexpr KVRLimitStyle KVR_LIMIT_TRIPLE_DASH_DOT = 8;      // dash-dot, three lines
inline constexpr KVRLimitStyle KVR_LIMIT_TRIPLE_DASH_DOT_DOT = 9;  // dash-dot-dot, three lines

// The limit line styles drawn three times.
constexpr bool IsTripleLimitStyle(KVRLimitStyle s) {
  return s >= KVR_LIMIT_TRIPLE_SOLID && s <= KVR_LIMIT_TRIPLE_DASH_DOT_DOT;
}

// How the chart arranges its curves in sub-windows (the WindowStructure of
// the window record).
using KVRArrangement = int32_t;
inline constexpr KVRArrangement KVR_ARRANGE_NONE = 0;        // none yet; asked for with force, by unit
inline constexpr KVRArrangement KVR_ARRANGE_BY_UNIT = 1;     // one sub-window per unit
inline constexpr KVRArrangement KVR_ARRANGE_ONE_WINDOW = 2;  // one sub-window, one Y axis per curve
inline constexpr KVRArrangement KVR_ARRANGE_PER_CURVE = 3;   // one sub-window per curve
inline constexpr KVRArrangement KVR_ARRANGE_SHARED_AXES =
    4;  // one sub-window, curves of a unit share an axis

// Where a new channel's curve goes.
inline constexpr int KVR_PLACE_LAST = 0;     // the last sub-window
inline constexpr int KVR_PLACE_NEW = 1;      // the last sub-window while it is empty, else a new one
inline constexpr int KVR_PLACE_BY_UNIT = 2;  // the first sub-window with an axis of the unit, else as new

// Which Y axis of its sub-window a new curve takes; larger numbers name the
// axis of that index.
inline constexpr int KVR_AXIS_LAST = 0;     // the last axis, a new one when there is none
inline constexpr int KVR_AXIS_NEW = 1;      // a new axis
inline constexpr int KVR_AXIS_BY_UNIT = 2;  // the axis of the channel's unit, else a new one

// Where zooming back goes.
inline constexpr int KVR_ZOOM_BACK_ORIGINAL = 0;       // the unzoomed range
inline constexpr int KVR_ZOOM_BACK_STORED_WINDOW = 1;  // the unzoomed range, then the stored window
inline constexpr int KVR_ZOOM_BACK_PREVIOUS = 2;       // one zoom level back

// How a unit takes the decimal exponent of its values (the UnitType of the
// axis records).
using KVRUnitKind = int32_t;
inline constexpr KVRUnitKind KVR_UNIT_PLAIN = 0;     // the unit alone, the values unscaled
inline constexpr KVRUnitKind KVR_UNIT_POWER = 1;     // a power of ten before the unit
inline constexpr KVRUnitKind KVR_UNIT_SUBUNITS = 2;  // SI prefixes for negative exponents, milli to pico
inline constexpr KVRUnitKind KVR_UNIT_PREFIXES = 3;  // SI prefixes for both signs, giga to pico

// The kinds that put an SI prefix before the unit where one fits.
constexpr bool UsesPrefixes(KVRUnitKind k) { return k == KVR_UNIT_SUBUNITS || k == KVR_UNIT_PREFIXES; }

// How the spreadsheet grid sizes its rows and columns.
inline constexpr int KVR_GRID_FIT = 0;    // rows and columns stretched to fill the window
inline constexpr int KVR_GRID_WIDEN = 1;  // columns widen to their texts
inline constexpr int KVR_GRID_PLAIN = 2;  // rows and columns as set

// What a click or a drag selects in the spreadsheet grid.
inline constexpr int KVR_SELECT_NONE = 0;     // nothing
inline constexpr int KVR_SELECT_ROWS = 1;     // whole rows
inline constexpr int KVR_SELECT_COLUMNS = 2;  // whole columns
inline constexpr int KVR_SELECT_CELLS = 3;    // ranges of cells

// Label anchors, also the column alignments of the grid: where text stands
// against its anchored point, at the given distance from it.
inline constexpr int KVR_ANCHOR_LEFT = 0;            // left-aligned, top, to the right of the point
inline constexpr int KVR_ANCHOR_RIGHT = 1;           // right-aligned, top, to the left of the point
inline constexpr int KVR_ANCHOR_BELOW = 2;           // left-aligned, top, below the point
inline constexpr int KVR_ANCHOR_ABOVE = 3;           // left-aligned, bottom, above the point
inline constexpr int KVR_ANCHOR_CENTRE = 4;          // centred, top, at the point
inline constexpr int KVR_ANCHOR_TOP_LEFT = 5;        // left, top, inset both ways
inline constexpr int KVR_ANCHOR_MIDDLE_LEFT = 6;     // left, vertically centred, inset
inline constexpr int KVR_ANCHOR_BOTTOM_LEFT = 7;     // left, bottom, inset both ways
inline constexpr int KVR_ANCHOR_TOP_RIGHT = 8;       // right, top, inset both ways
inline constexpr int KVR_ANCHOR_MIDDLE_RIGHT = 9;    // right, vertically centred, inset; any unknown code
inline constexpr int KVR_ANCHOR_BOTTOM_RIGHT = 10;   // right, bottom, inset both ways
inline constexpr int KVR_ANCHOR_TOP_CENTRE = 11;     // centred, top, inset
inline constexpr int KVR_ANCHOR_MIDDLE = 12;         // centred both ways
inline constexpr int KVR_ANCHOR_BOTTOM_CENTRE = 13;  // centred, bottom, inset

// The sort order of a grid column.
inline constexpr int KVR_SORT_NONE = 0;        // not sorted
inline constexpr int KVR_SORT_ASCENDING = 1;   // ascending
inline constexpr int KVR_SORT_DESCENDING = 2;  // descending
