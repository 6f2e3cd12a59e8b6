// Points where the interactive parts of the curve window join it; none of
// them is active in a chart without them.
#include "chart/curve_wnd.h"

// The picture for the clipboard joins here.
void CKVRCurveWnd::CopyToClipboard(double, double, double) {}
