// The curve window's side of its dialogs: opening and closing them, filling
// the Y-axis dialog from its axis and applying it.
#include <cmath>

#include "chart/chart_codes.h"
#include "chart/drawing/chart_helpers.h"
#include "chart/curve_window/curve_wnd.h"
#include "chart/notify_list.h"

// ---- clipboard size ----------------------------------------------------------------

void CKVRCurveWnd::OnCopyToClipboard() {
  // The cursors stay hidden until both the dialog and the copy are over, because AskClipboardSize
  // makes the copy itself before it returns.
  HideCursors();
  AskClipboardSize();
  ShowCursors();
}

// Returns what DoModal returned. Every result except IDCANCEL stores the entered size in the
// members and copies at once, so the next run starts from the size used last.
int CKVRCurveWnd::AskClipboardSize() {
  CloseModalDialog(m_clipDialog);
  // The run owns its dialog: a host that clears the chart from inside it
  // only closes it.
  auto dialog = std::make_unique<CKVRClipDialog>(this);
  m_clipDialog = dialog.get();
  dialog->SetWidthText(m_clipWidthCm);
  dialog->SetHeightText(m_clipHeightCm);
  const int result = int(dialog->DoModal());
  // The member only borrows the dialog, which dies at the end of this function. It is cleared only
  // if it still points to this dialog, so a pointer that was replaced while DoModal ran is left
  // alone.
  if (m_clipDialog == dialog.get()) m_clipDialog = nullptr;
  if (result != IDCANCEL) {
    // The texts are read from the dialog object after its modal run has ended, so the object has
    // to live on past DoModal.
    m_clipWidthCm = CKVRString(dialog->m_widthText.c_str()).ToDouble();
    m_clipHeightCm = CKVRString(dialog->m_heightText.c_str()).ToDouble();
    CopyToClipboard(m_clipWidthCm, m_clipHeightCm, 1.0);
  }
  return result;
}

// ---- Y axis -------------------------------------------------------------------------

int CKVRCurveWnd::OpenYAxisDialog(CKVRYAxis* axis) {
  CloseModalDialog(m_yDialog);
  // The run owns its dialog: a host that clears the chart from inside it
  // only closes it, and the dialog goes when DoModal has returned.
  auto dialog = std::make_unique<CKVRYDialogReader>(this);
  m_yDialog = dialog.get();
  FillYAxisDialog(axis, *dialog);
  const int result = int(dialog->DoModal());
  if (m_yDialog == dialog.get()) m_yDialog = nullptr;
  return result;
}

// Converts the axis values into the numbers the user sees; ApplyYAxisDialog is the inverse, so a
// change to one conversion needs the same change in the other. A logarithmic axis holds log10 of
// its bounds: with exponent 0, a minimum of 3 is shown as 1000.
void CKVRCurveWnd::FillYAxisDialog(CKVRYAxis* axis, CKVRYDialogReader& dialog) {
  dialog.m_owner = this;
  dialog.m_axis = axis;
  dialog.m_editable = m_dialogFlag ? 1 : 0;
  dialog.SetTitle(axis->GetCurveNames(), false);
  const int e = axis->GetLabelExponent();
  // Bounds are shown in units of this factor: with a label exponent of 3 it is 1000, and a linear
  // minimum of 2000 appears as 2 beside the prefixed unit.
  dialog.m_factor = std::pow(10.0, e);
  FormatUnitWithPrefix(axis->GetUnit(), e, axis->m_unitType, dialog.m_unitText);
  dialog.m_minUnit = dialog.m_maxUnit = dialog.m_tickUnit = dialog.m_unitText.CStr();
  if (axis->GetType() == KVR_YSCALE_LOG) {
    dialog.m_minimum = std::pow(10.0, axis->GetMin()) / dialog.m_factor;
    dialog.m_maximum = std::pow(10.0, axis->GetMax()) / dialog.m_factor;
    // A logarithmic step is the ratio between ticks, not an amount in the unit, so the factor
    // stays out of it: a step of 1 is shown as 10 for every exponent.
    dialog.m_tickWidth = std::pow(10.0, axis->GetStep());
  } else {
    dialog.m_minimum = axis->GetMin() / dialog.m_factor;
    dialog.m_maximum = axis->GetMax() / dialog.m_factor;
    dialog.m_tickWidth = axis->GetStep() / dialog.m_factor;
  }
  dialog.m_rangeMode = axis->m_axisAuto ? CKVRYDialogReader::kAutomatic : CKVRYDialogReader::kFixed;
  dialog.m_tickMode = axis->m_tickAuto ? CKVRYDialogReader::kAutomatic : CKVRYDialogReader::kFixed;
  dialog.m_zeroCentered = axis->m_zeroCentered;
}

void CKVRCurveWnd::ApplyYAxisDialog(CKVRYAxis* axis, CKVRYDialogReader& dialog) {
  std::unique_ptr<CKVRYAxis> prepared;
  // The copy is taken before anything below touches the axis, and only if the axis holds no
  // earlier state yet. Applying several times therefore keeps the state from before the first
  // change.
  if (axis->GetBeforeDialog() == nullptr) {
    prepared = std::make_unique<CKVRYAxis>(this);
    prepared->Assign(*axis);
  }
  // The exponent is read from the axis again instead of using dialog.m_factor, so it must still be
  // the one FillYAxisDialog used. It is also read before the new range is set.
  const double f = std::pow(10.0, axis->GetLabelExponent());
  const bool logarithmic = axis->GetType() == KVR_YSCALE_LOG;
  // With exponent 3, an entry of 1 on a logarithmic axis becomes log10(1000) = 3. An entry of 0
  // gives minus infinity and a negative one gives NaN, which the isfinite tests below keep away
  // from the axis.
  const double min = logarithmic ? std::log10(f * dialog.m_minimum) : f * dialog.m_minimum;
  const double max = logarithmic ? std::log10(f * dialog.m_maximum) : f * dialog.m_maximum;
  const double step = logarithmic ? std::log10(dialog.m_tickWidth) : f * dialog.m_tickWidth;
  // Written as a negated <= so that NaN counts as different; a plain > would call it equal.
  auto differs = [](double a, double b) { return !(std::fabs(a - b) <= 1e-12); };
  const bool boundChanged = differs(min, axis->GetMin()) || differs(max, axis->GetMax());
  const bool manualRange = dialog.m_rangeMode == CKVRYDialogReader::kFixed;
  const bool manualTicks = dialog.m_tickMode == CKVRYDialogReader::kFixed;
  // Switching between automatic and fixed is a change as well, so that the
  // earlier state can be loaded again.
  bool changed = boundChanged || differs(step, axis->GetStep()) || manualRange == (axis->m_axisAuto != 0) ||
                 manualTicks == (axis->m_tickAuto != 0);
  // Fixed ranges and all tick settings go through this curve, so without a curve on the axis they
  // are skipped. The automatic range is set on the axis itself and needs none.
  CKVRPlot* first = FindCurveOnAxis(axis);
  // A logarithmic axis cannot take bounds of 0 or less: they stay as they were.
  if (std::isfinite(min) && std::isfinite(max) && min < max) {
    if (manualRange) {
      if (first != nullptr) first->SetYRange(min, max);
    } else if (!axis->m_axisAuto || boundChanged) {
      axis->SetRange(min, max, true);
      AutoScaleY();
    }
  }
  // A fixed step is taken only if it is positive and divides the range into at most 100 parts: for
  // a range of 0 to 10, a step of 0.2 gives 50 and is accepted, while 0.05 gives 200 and is
  // ignored.
  if (first != nullptr && std::isfinite(step)) {
    if (!manualTicks)
      first->SetYTicks(step, true);
    else if (step > 0.0 && (max - min) / step <= 100.0)
      first->SetYTicks(step, false);
  }
  if ((dialog.m_zeroCentered != 0) != (axis->m_zeroCentered != 0)) {
    axis->SetZeroCentered(dialog.m_zeroCentered != 0);
    AutoScaleY();
    changed = true;
  }
  // The axis takes over the copy only when something changed. Otherwise the copy is freed here
  // with its pointer, and the axis gets no earlier state to load.
  if (changed && prepared) axis->SetBeforeDialog(prepared.release());
  Invalidate();
  RecalcLayout(nullptr, nullptr);
  UpdateNow();
}

// ---- cursor dialog ------------------------------------------------------------------

void CKVRCurveWnd::OpenCursorDialog() {
  m_closedCursorDialog.reset();
  m_cursorDialog.reset();
  m_cursorDialog = std::make_unique<CKVRCursorDialog>(m_view.language, this);
  m_cursorDialog->Create(CKVRCursorDialog::kTemplate, this);
  m_cursorDialog->UpdateCursorValues(m_cursorX1, m_cursorX2, true, true);
}

void CKVRCurveWnd::UpdateCursorDialog(bool rebuild, bool place) {
  if (m_cursorDialog && m_cursorDialog->m_hWnd != nullptr)
    m_cursorDialog->UpdateCursorValues(m_cursorX1, m_cursorX2, rebuild, place);
}

// The window goes at once, but the object is only set aside. It is freed when the next cursor
// dialog opens or when a later close puts another one in its place.
void CKVRCurveWnd::CloseCursorDialog() {
  if (!m_cursorDialog) return;
  m_cursorDialog->DestroyWindow();
  // The dialog may be closing itself from one of its handlers.
  m_closedCursorDialog = std::move(m_cursorDialog);
}

// The flag changes only while the cursors are hidden, so they are drawn again under the new
// setting as a whole.
void CKVRCurveWnd::SetCursorValueDisplay(bool on) {
  if (on == m_cursorValueDisplay) return;
  HideCursors();
  m_cursorValueDisplay = on;
  ShowCursors();
}

// Gives 0.0 without an X axis or cursors, which a caller cannot tell from a cursor standing at 0.
// With two cursors the one further left in pixels counts: at 120 and 80, the value at 80 is
// returned.
double CKVRCurveWnd::GetCursorX() const {
  if (m_xAxis == nullptr || m_cursorMode == KVR_CURSORS_OFF) return 0.0;
  const int x = m_cursorMode == KVR_CURSORS_ONE ? m_cursorX1 : std::min(m_cursorX1, m_cursorX2);
  return m_xAxis->PixelToValue(x);
}

// ---- curve value table ----------------------------------------------------------------

void CKVRCurveWnd::OpenCurveTable() {
  // Closing first also takes the old table's window off the listener list before a new one is
  // made.
  CloseCurveTable();
  m_tableDialog = std::make_unique<CKVRCurveTableDialog>(m_view.language, this);
  m_tableDialog->Create(CKVRCurveTableDialog::kTemplate, this);
}

void CKVRCurveWnd::CloseCurveTable() {
  // Listeners are found by window handle, so this has to happen while the dialog still has one,
  // before the reset.
  if (m_tableDialog && m_tableDialog->m_hWnd != nullptr)
    RemoveListener(KVR_EVENT_CURSOR_MOVED, m_tableDialog->m_hWnd);
  m_tableDialog.reset();
}

void CKVRCurveWnd::RefreshCurveTable() {
  if (m_tableDialog && m_tableDialog->m_hWnd != nullptr) m_tableDialog->Refresh();
}
