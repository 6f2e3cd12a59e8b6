// The floating x-value labels of the two measurement cursors.
#include "chart/axes/axis_host.h"
#include "chart/curve_window/value_label.h"
#include "chart/axes/x_axis.h"

// Creates, moves and destroys one floating label per measurement cursor, owned through
// m_cursorLabels, with text and rectangle from GetCursorLabelRect. Moving or hiding does nothing
// until a label is shown.
void CKVRXAxis::ShowCursorLabel(int n, int pixel) {
  if (n != 1 && n != 2) return;
  // A label shown again replaces the old one instead of leaking its window.
  HideCursorLabel(n);
  const CKVRAxisHost& host = AxisHostOf(m_owner);
  CKVRIntRect rect;
  CKVRString text, unit;
  GetCursorLabelRect(pixel, rect, text, unit);
  CKVRFontDesc font = AxisSettings(host).AxesFontDesc;
  // In tenths of a degree: -900 turns the text a quarter clockwise, to fit the rectangle already
  // given in screen orientation.
  if (host.view->orientation == 1) font.Escapement = font.Orientation = -900;
  auto* label = new CKVRFlyingWnd;
  if (!label->Create(m_owner, rect, font, COLORREF(AxisSettings(host).XTextColor), text)) {
    // The slot stays null from the hide above, so later moves return early.
    delete label;
    return;
  }
  m_cursorLabels[n] = label;
}

void CKVRXAxis::MoveCursorLabel(int n, int pixel) {
  CKVRFlyingWnd* label = GetCursorLabel(n);
  if (label == nullptr) return;
  CKVRIntRect rect;
  CKVRString text, unit;
  GetCursorLabelRect(pixel, rect, text, unit);
  label->SetTextAndMove(rect, text);
}

void CKVRXAxis::HideCursorLabel(int n) {
  CKVRFlyingWnd* label = GetCursorLabel(n);
  if (label == nullptr) return;
  label->Destroy();
  delete label;
  // A later move or show would otherwise reach the deleted label.
  m_cursorLabels[n] = nullptr;
}
