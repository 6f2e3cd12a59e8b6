// The measurement cursors: one or two vertical lines across the shown
// sub-windows, inverted into the back buffer, with the X axis' labels and the
// cursor dialog. The buffer's state is kept in one place, so that hiding and
// showing act on what the buffer really holds and no render leaves a stray line.
#include <algorithm>

#include "chart/chart_codes.h"
#include "chart/curve_window/curve_wnd.h"
#include "chart/notify_list.h"

// Returns the object that the buffer replaced in the context, which the caller must select back.
// Null means nothing was selected: the context is not the chart's own, m_previousBitmap is set, or
// the buffer does not exist yet.
HGDIOBJ CKVRCurveWnd::SelectOverlayBuffer(CKVRDrawContext& dc) {
  if (&dc != &m_drawContext || m_previousBitmap != nullptr) return nullptr;
  CBitmap& buffer = m_view.orientation == 1 ? m_rotatedBuffer : m_backBuffer;
  if (buffer.GetSafeHandle() == nullptr) return nullptr;
  return dc.SelectObject(buffer.GetSafeHandle());
}

// Drawing inverts pixels, so the same call with the same places takes the lines off again. That
// holds only while the shown sub-windows, the drawn curves and m_cursorValueDisplay are as they
// were at the first call; erase before changing them.
void CKVRCurveWnd::DrawCursorLine(CKVRDrawContext& dc, int x, int y) {
  HGDIOBJ old = SelectOverlayBuffer(dc);
  for (auto& s : m_subWindows) {
    if (!s->m_shown) continue;
    // Called through the first curve alone: a call for each curve would invert the same line
    // repeatedly, and an even number of calls would leave none.
    if (CKVRPlot* first = s->GetCurve(0)) first->InvertCursorLine(dc.GetDC(), x);
    for (int i = 0; i < s->GetCurveCount(); ++i) {
      CKVRPlot* c = s->GetCurve(unsigned(i));
      if (!c->IsDrawn()) continue;
      if (c->IsMatrix())
        c->InvertValueLine(dc.GetDC(), y);
      else if (m_cursorValueDisplay)
        c->InvertCurveValueLine(dc.GetDC(), x);
    }
  }
  if (old != nullptr) dc.SelectObject(old);
}

// The same walk as for one cursor, with both places handled in a single pass.
void CKVRCurveWnd::DrawCursorLines(CKVRDrawContext& dc, int x1, int x2, int y1, int y2) {
  HGDIOBJ old = SelectOverlayBuffer(dc);
  for (auto& s : m_subWindows) {
    if (!s->m_shown) continue;
    if (CKVRPlot* first = s->GetCurve(0)) first->InvertCursorPair(dc.GetDC(), x1, x2);
    for (int i = 0; i < s->GetCurveCount(); ++i) {
      CKVRPlot* c = s->GetCurve(unsigned(i));
      if (!c->IsDrawn()) continue;
      if (c->IsMatrix()) {
        c->InvertValueLine(dc.GetDC(), y1);
        c->InvertValueLine(dc.GetDC(), y2);
      } else if (m_cursorValueDisplay) {
        c->InvertCurveValueLine(dc.GetDC(), x1);
        c->InvertCurveValueLine(dc.GetDC(), x2);
      }
    }
  }
  if (old != nullptr) dc.SelectObject(old);
}

// The mode and places are parameters because erasing passes the recorded overlay and painting
// passes the current cursors.
void CKVRCurveWnd::InvertCursorOverlay(int x1, int x2, int y1, int y2, KVRCursorMode mode) {
  if (mode == KVR_CURSORS_ONE) DrawCursorLine(m_drawContext, x1, y1);
  if (mode == KVR_CURSORS_TWO) DrawCursorLines(m_drawContext, x1, x2, y1, y2);
}

void CKVRCurveWnd::EraseCursorOverlay() {
  if (m_overlayMode == KVR_CURSORS_OFF) return;
  // Uses the recorded places, not m_cursorX1 and the others, which may have moved: a line painted
  // at 100 is erased at 100 even when the cursor now stands at 120.
  InvertCursorOverlay(m_overlayX1, m_overlayX2, m_overlayY1, m_overlayY2, m_overlayMode);
  // Without this a second erase would invert the lines back into view.
  m_overlayMode = KVR_CURSORS_OFF;
}

void CKVRCurveWnd::PaintCursorOverlay() {
  EraseCursorOverlay();
  // The old lines are gone by now, so returning here leaves a buffer without cursor lines, as
  // m_overlayMode says.
  if (m_cursorMode == KVR_CURSORS_OFF || !m_drawingEnabled || IsEmpty()) return;
  InvertCursorOverlay(m_cursorX1, m_cursorX2, m_cursorY1, m_cursorY2, m_cursorMode);
  m_overlayMode = m_cursorMode;
  m_overlayX1 = m_cursorX1;
  m_overlayX2 = m_cursorX2;
  m_overlayY1 = m_cursorY1;
  m_overlayY2 = m_cursorY2;
}

// In single-cursor mode already, the call returns without moving the cursor to p.
void CKVRCurveWnd::SetSingleCursor(POINT p) {
  if (IsEmpty() || m_cursorMode == KVR_CURSORS_ONE) return;
  if (m_cursorMode == KVR_CURSORS_TWO) CursorsOff();
  m_cursorMode = KVR_CURSORS_ONE;
  m_cursorX1 = p.x;
  m_cursorY1 = p.y;
  m_cursorX2 = m_cursorY2 = 0;
  m_draggingCursor1 = m_draggingCursor2 = false;
  if (m_drawingEnabled) {
    if (m_xAxis) m_xAxis->ShowCursorLabel(1, m_cursorX1);
    ShowCursorValues(m_cursorX1, m_cursorY1);
    PaintCursorOverlay();
    m_cursorsHidden = false;
  } else {
    // With drawing off only the state is set; ShowCursors later adds the label, the values and the
    // line.
    m_cursorsHidden = true;
  }
}

// Only the height of p is used. The lines start at a third and two thirds of the axis: from 60 to
// 660 they stand at 260 and 460.
void CKVRCurveWnd::SetDoubleCursors(POINT p, bool openDialog) {
  if (IsEmpty() || m_cursorMode == KVR_CURSORS_TWO || !m_xAxis) return;
  if (m_cursorMode == KVR_CURSORS_ONE) CursorsOff();
  // The smaller end and the absolute width serve an axis whose left lies beyond its right as well.
  const int l = std::min(m_xAxis->m_left, m_xAxis->m_right);
  const int w = std::abs(m_xAxis->m_right - m_xAxis->m_left);
  m_cursorMode = KVR_CURSORS_TWO;
  m_cursorX1 = l + w / 3;
  m_cursorX2 = l + w * 2 / 3;
  m_cursorY1 = p.y;
  // At equal heights the two value lines of a matrix plot would cancel each other out.
  m_cursorY2 = p.y + 10;
  m_draggingCursor1 = m_draggingCursor2 = false;
  m_openCursorDialog = openDialog;
  if (m_drawingEnabled) {
    m_xAxis->ShowCursorLabel(1, m_cursorX1);
    m_xAxis->ShowCursorLabel(2, m_cursorX2);
    if (m_openCursorDialog) OpenCursorDialog();
    PaintCursorOverlay();
    m_cursorsHidden = false;
  } else {
    m_cursorsHidden = true;
  }
}

void CKVRCurveWnd::CursorsOff() {
  if (m_cursorMode == KVR_CURSORS_ONE || m_cursorMode == KVR_CURSORS_TWO) {
    // Kept because m_cursorMode is cleared first, while the labels, values and dialog to remove
    // depend on the mode that was on.
    const KVRCursorMode mode = m_cursorMode;
    m_cursorMode = KVR_CURSORS_OFF;
    // Only lines that are in the buffer are erased: hidden ones are not.
    EraseCursorOverlay();
    if (m_xAxis) {
      m_xAxis->HideCursorLabel(1);
      if (mode == KVR_CURSORS_TWO) m_xAxis->HideCursorLabel(2);
    }
    if (mode == KVR_CURSORS_ONE) HideCursorValues();
    if (mode == KVR_CURSORS_TWO) {
      m_draggingCursor1 = m_draggingCursor2 = false;
      CloseCursorDialog();
    }
    PostEvent(KVR_EVENT_VIEW_CHANGED);
  }
  m_cursorsHidden = false;
  m_cursorTrackingSuspended = false;
}

// Keeps the mode and the places, so that ShowCursors can bring back the same cursors; CursorsOff
// forgets the mode.
void CKVRCurveWnd::HideCursors() {
  if (IsEmpty() || m_cursorsHidden) return;
  if (m_cursorMode != KVR_CURSORS_ONE && m_cursorMode != KVR_CURSORS_TWO) return;
  EraseCursorOverlay();
  if (m_xAxis) {
    m_xAxis->HideCursorLabel(1);
    if (m_cursorMode == KVR_CURSORS_TWO) m_xAxis->HideCursorLabel(2);
  }
  if (m_cursorMode == KVR_CURSORS_ONE) HideCursorValues();
  m_cursorsHidden = true;
}

void CKVRCurveWnd::ShowCursors() {
  // With drawing off the hidden flag stays set, so a call after drawing is on again still shows
  // the cursors.
  if (IsEmpty() || !m_cursorsHidden || !m_drawingEnabled) return;
  if (m_cursorMode == KVR_CURSORS_ONE || m_cursorMode == KVR_CURSORS_TWO) {
    if (m_xAxis) {
      m_xAxis->ShowCursorLabel(1, m_cursorX1);
      if (m_cursorMode == KVR_CURSORS_TWO) m_xAxis->ShowCursorLabel(2, m_cursorX2);
    }
    if (m_cursorMode == KVR_CURSORS_ONE) ShowCursorValues(m_cursorX1, m_cursorY1);
    bool opened = false;
    if (m_cursorMode == KVR_CURSORS_TWO && !m_cursorDialog && m_openCursorDialog) {
      OpenCursorDialog();
      opened = true;
    }
    PaintCursorOverlay();
    if (m_cursorMode == KVR_CURSORS_TWO) UpdateCursorDialog(true, opened);
  }
  // Cleared with no cursor on as well, since nothing is left waiting to be shown.
  m_cursorsHidden = false;
}

void CKVRCurveWnd::ShowCursorValues(int x, int y) {
  for (auto& s : m_subWindows) {
    if (!s->m_shown) continue;
    for (int i = 0; i < s->GetCurveCount(); ++i) {
      CKVRPlot* c = s->GetCurve(unsigned(i));
      if (c->IsDrawn() && c->m_showAtCursor) c->ShowCursorLabel(x, y);
    }
  }
}

void CKVRCurveWnd::MoveCursorValues(int x, int y) {
  // All old places are forgotten first, so that each label only avoids the
  // new places of those moved before it.
  for (int pass = 0; pass < 2; ++pass)
    for (auto& s : m_subWindows) {
      if (!s->m_shown) continue;
      for (int i = 0; i < s->GetCurveCount(); ++i) {
        CKVRPlot* c = s->GetCurve(unsigned(i));
        if (!c->IsDrawn() || !c->m_showAtCursor) continue;
        if (pass == 0)
          c->ForgetCursorLabelRect();
        else
          c->MoveCursorLabel(x, y);
      }
    }
}

// Asks neither whether a curve is drawn nor whether it shows values, so a label goes even if those
// settings changed after it appeared.
void CKVRCurveWnd::HideCursorValues() {
  for (auto& s : m_subWindows)
    if (s->m_shown)
      for (int i = 0; i < s->GetCurveCount(); ++i) s->GetCurve(unsigned(i))->HideCursorLabel();
}

// True when a cursor label of a curve in that sub-window overlaps rect. A hidden sub-window, or
// one that GetSubWindow does not find, gives false.
bool CKVRCurveWnd::HitTestCurves(int subWindow, const CKVRIntRect& rect) const {
  const CKVRSubWindow* s = GetSubWindow(subWindow);
  if (s == nullptr || !s->m_shown) return false;
  for (int i = 0; i < s->GetCurveCount(); ++i)
    if (s->GetCurve(unsigned(i))->CursorLabelOverlaps(rect)) return true;
  return false;
}

namespace {

// Goes from screen to client to chart coordinates; the last step matters for a turned chart.
POINT MouseInChart(const CKVRCurveWnd& chart) {
  POINT p;
  ::GetCursorPos(&p);
  ::ScreenToClient(chart.m_hWnd, &p);
  return chart.WindowToChart(p);
}

}  // namespace

// Works as a switch: the command that turned the single cursor on turns it off, and from two
// cursors it changes to one.
void CKVRCurveWnd::OnSingleCursor() {
  if (m_cursorMode == KVR_CURSORS_ONE)
    CursorsOff();
  else
    SetSingleCursor(MouseInChart(*this));
}

void CKVRCurveWnd::OnDoubleCursor() {
  if (m_cursorMode == KVR_CURSORS_TWO)
    CursorsOff();
  else
    SetDoubleCursors(MouseInChart(*this), m_openCursorDialog);
}
