// Filling curve settings from a settings tree: the form of curve-settings
// files written as XML or as INI-style text.
#pragma once

#include "foundation/settings_node.h"
#include "model/curve_settings.h"

// Reads the elements WINDOW, XAXIS, FONT_nnn, SUBWINDOW_nnn, YAXIS_nnn,
// PLOT_nnn (with LIMIT_nnn and, unless skipMarkers, MARKER_nnn) and
// ETEMPLATE_nnn under root into settings. The lists are emptied first; the
// window and x-axis fields keep every value the tree does not give. A gap in
// the numbering ends a list. Returns 0.
int ReadCurveSettingsTree(const CKVRSettingsNode& root, CKVRCurveSettings& settings, bool skipMarkers);
