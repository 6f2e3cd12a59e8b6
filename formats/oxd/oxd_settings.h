// Curve settings in OXD files: one sized record per part of the settings.
// The readers and writers are members of CKVROxdFile (oxd_file.h):
// ReadSettingsRecords / WriteSettingsRecords for the whole group, and one
// reader and writer per record kind (oxd_settings.cpp for WINDOW, XAXIS,
// FONT, picture and SUBWINDOW; oxd_settings_lists.cpp for YAXIS, PLOT, LIMIT,
// MARKER and ETEMPLATE).
//
// Written order: WINDOW 105, XAXIS 78, FONT 61, picture 93, SUBWINDOW 68,
// YAXIS 104, per plot PLOT 103 with its LIMIT 9 and MARKER 85 records,
// ETEMPLATE 83. Older record versions are read only.
#pragma once

class CKVRCurveSettings;

// Sets every reference between parts of the settings that names no entry of
// its list to -1 (none): the window's AxesFont, LegendFont, PictureIndex and
// XPlotIndex, each plot's YIndex and EventTemplateIndex, and the Font of
// every marker and event template. The references of a file are written
// before the records they point to, so they can only be judged once the
// whole settings group has been read.
void ClampSettingsIndices(CKVRCurveSettings& settings);
