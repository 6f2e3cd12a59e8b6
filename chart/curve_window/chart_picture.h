// The picture a converter makes of a measurement: the channels drawn with
// their settings by a hidden chart window into its back buffer.
#pragma once

#include <vector>

class CKVRChannel;
class CKVRCurveSettings;
class CKVRCurveWnd;
class CKVRMeasurement;
class CKVRPixelBuffer;

// The size of a usual screen picture, taken by a side that is not given.
inline constexpr int kDefaultPictureWidth = 800;
inline constexpr int kDefaultPictureHeight = 600;

// Replaces a side of 0 or less by its default.
void ApplyDefaultPictureSize(int& width, int& height);

// Creates chart as a hidden window whose client area measures width by
// height (a side of 0 or less takes its default), makes its back buffer,
// adds the channels and a copy of the settings while drawing is off, turns
// the plot-background gradient off, draws, and copies the drawing into
// picture. False, with the picture empty, when the window cannot be created
// at that size.
bool DrawChartPicture(CKVRCurveWnd& chart, const std::vector<CKVRChannel*>& channels,
                      const CKVRCurveSettings& settings, int width, int height, CKVRPixelBuffer& picture);

// The picture of a measurement: its channels in list order with its curve
// settings (defaults when it has none). The samples move into the chart
// rather than being copied: the measurement's channels keep their headers
// only.
bool DrawChartPicture(CKVRCurveWnd& chart, CKVRMeasurement& measurement, int width, int height,
                      CKVRPixelBuffer& picture);
