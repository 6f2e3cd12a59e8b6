// Points where the interactive parts of the curve window (zoom, cursors,
// the curve value table and the listeners) join it; none of them is active
// in a chart without them.
#include "chart/curve_wnd.h"

void CKVRCurveWnd::HideCursors() {}

void CKVRCurveWnd::ShowCursors() {}

// The cursors go off; the cursor lines and labels join here, the dialog
// of two cursors closes.
void CKVRCurveWnd::CursorsOff() {
  if (m_cursorMode == 2) CloseCursorDialog();
  m_cursorMode = 0;
  m_draggingCursor1 = m_draggingCursor2 = false;
  m_cursorsHidden = false;
  m_cursorTrackingSuspended = false;
}

// The picture for the clipboard joins here.
void CKVRCurveWnd::CopyToClipboard(double, double, double) {}
