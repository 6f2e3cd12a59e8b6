// Points where the interactive parts of the curve window (zoom, cursors,
// the curve value table and the listeners) join it; none of them is active
// in a chart without them.
#include "chart/curve_wnd.h"

void CKVRCurveWnd::HideCursors() {}

void CKVRCurveWnd::ShowCursors() {}

void CKVRCurveWnd::RefreshCurveTable() {}
