// The dialog resources of the chart, the clipboard size dialog and the Y-axis
// dialog.
#include "chart/dialogs/chart_dialogs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

#include "chart/chart_codes.h"
#include "chart/drawing/chart_helpers.h"
#include "chart/curve_window/curve_wnd.h"
#include "chart/axes/y_axis.h"
#include "platform/menu.h"

namespace {

// The four numbers are the edges left, top, right and bottom, not a position with a size.
KVRDialogItem Item(const char* cls, int id, DWORD style, int l, int t, int r, int b, const char* text = "") {
  return KVRDialogItem{cls, id, style, RECT{l, t, r, b}, text};
}

// A size field as a number: white space, an optional sign, then decimal
// digits with '.' as the point and an optional exponent; what follows is
// ignored, so "12cm" reads 12. Hexadecimal, NaN and infinity forms are no
// numbers: a text without a number reads 0.
double ReadSizeText(const std::string& text) {
  const char* p = text.c_str();
  const char* const end = p + text.size();
  while (p < end && *p != 0 && std::strchr(" \t\n\v\f\r", *p) != nullptr) ++p;
  // The sign is taken off by hand because from_chars does not accept a leading plus. It also means
  // that a second sign, as in "--5", is no number.
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '+' || *p == '-')) ++p;
  auto digit = [end](const char* q) { return q < end && *q >= '0' && *q <= '9'; };
  // from_chars would accept "inf" and "nan", so a digit, or a point followed by a digit, is
  // required first. ".5" passes, while "." and "abc" read 0.
  if (!digit(p) && !(p < end && *p == '.' && digit(p + 1))) return 0.0;
  double value = 0.0;
  // Parsing stops at the first character that does not fit: "12cm" stops at the c, and "0x10"
  // reads 0 because it stops at the x.
  const auto [stop, error] = std::from_chars(p, end, value, std::chars_format::general);
  // Beyond the range of a double: the runtime gives the huge value or zero.
  if (error == std::errc::result_out_of_range) value = std::strtod(std::string(p, stop).c_str(), nullptr);
  return negative ? -value : value;
}

void RegisterClipTemplate() {
  KVRDialogTemplate t;
  t.width = 240;
  t.height = 110;
  // Each spin control begins at x 190, where its edit field ends, so that the two look like one
  // control.
  t.items = {
      Item(KVR_STATIC_CLASS, CKVRClipDialog::kWidthLabel, 0, 10, 12, 110, 30),
      Item(KVR_EDIT_CLASS, CKVRClipDialog::kWidthEdit, WS_BORDER | WS_TABSTOP | WS_GROUP, 120, 10, 190, 32),
      Item(KVR_UPDOWN_CLASS, CKVRClipDialog::kWidthSpin, 0, 190, 10, 206, 32),
      Item(KVR_STATIC_CLASS, CKVRClipDialog::kHeightLabel, 0, 10, 42, 110, 60),
      Item(KVR_EDIT_CLASS, CKVRClipDialog::kHeightEdit, WS_BORDER | WS_TABSTOP | WS_GROUP, 120, 40, 190, 62),
      Item(KVR_UPDOWN_CLASS, CKVRClipDialog::kHeightSpin, 0, 190, 40, 206, 62),
      Item(KVR_BUTTON_CLASS, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 40, 76, 115, 100, "OK"),
      Item(KVR_BUTTON_CLASS, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 125, 76, 200, 100, "Cancel"),
  };
  RegisterDialogTemplate(CKVRClipDialog::kTemplate, t);
}

void RegisterYAxisTemplate() {
  using D = CKVRYDialogReader;
  // WS_GROUP is left out here on purpose and added only to the first button of each pair.
  // DDX_Radio counts from that button up to the next control with WS_GROUP, so kRangeAuto gives 0
  // and kRangeFixed gives 1. Keep the pairs adjacent, and keep WS_GROUP on the control after them,
  // or the index and the exclusive selection go wrong.
  const DWORD radio = BS_AUTORADIOBUTTON | WS_TABSTOP;
  const DWORD edit = WS_BORDER | WS_TABSTOP | WS_GROUP;
  KVRDialogTemplate t;
  t.width = 360;
  t.height = 300;
  t.items = {
      Item(KVR_STATIC_CLASS, D::kStatic1, WS_GROUP, 10, 8, 170, 24),
      Item(KVR_BUTTON_CLASS, D::kRangeAuto, radio | WS_GROUP, 10, 28, 170, 46),
      Item(KVR_BUTTON_CLASS, D::kRangeFixed, radio, 10, 48, 170, 66),
      Item(KVR_STATIC_CLASS, D::kMinLabel, WS_GROUP, 10, 74, 90, 94),
      Item(KVR_EDIT_CLASS, D::kMinimum, edit, 95, 72, 200, 94),
      Item(KVR_STATIC_CLASS, D::kMinUnit, WS_GROUP, 205, 74, 260, 94),
      Item(KVR_STATIC_CLASS, D::kMaxLabel, WS_GROUP, 10, 100, 90, 120),
      Item(KVR_EDIT_CLASS, D::kMaximum, edit, 95, 98, 200, 120),
      Item(KVR_STATIC_CLASS, D::kMaxUnit, WS_GROUP, 205, 100, 260, 120),
      Item(KVR_BUTTON_CLASS, D::kZeroCentered, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 10, 126, 200, 144),
      Item(KVR_STATIC_CLASS, D::kStatic2, WS_GROUP, 10, 152, 170, 168),
      Item(KVR_BUTTON_CLASS, D::kTickAuto, radio | WS_GROUP, 10, 172, 170, 190),
      Item(KVR_BUTTON_CLASS, D::kTickFixed, radio, 10, 192, 170, 210),
      Item(KVR_STATIC_CLASS, D::kTickLabel, WS_GROUP, 10, 218, 90, 238),
      Item(KVR_EDIT_CLASS, D::kTickWidth, edit, 95, 216, 200, 238),
      Item(KVR_STATIC_CLASS, D::kTickUnit, WS_GROUP, 205, 218, 260, 238),
      Item(KVR_STATIC_CLASS, D::kStatic3, WS_GROUP, 270, 8, 350, 24),
      Item(KVR_COMBOBOX_CLASS, D::kCombo1, WS_TABSTOP | WS_GROUP, 270, 28, 350, 50),
      Item(KVR_STATIC_CLASS, D::kStatic4, WS_GROUP, 270, 56, 350, 72),
      Item(KVR_COMBOBOX_CLASS, D::kCombo2, WS_TABSTOP | WS_GROUP, 270, 76, 350, 98),
      Item(KVR_EDIT_CLASS, D::kEdit, edit, 270, 104, 350, 126),
      Item(KVR_BUTTON_CLASS, D::kButton1, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 270, 132, 350, 156),
      Item(KVR_BUTTON_CLASS, D::kButton2, BS_PUSHBUTTON | WS_TABSTOP, 270, 160, 350, 184),
      Item(KVR_BUTTON_CLASS, D::kLoadEarlier, BS_PUSHBUTTON | WS_TABSTOP, 270, 188, 350, 212,
           "Earlier values"),
      Item(KVR_BUTTON_CLASS, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 170, 264, 255, 290, "OK"),
      Item(KVR_BUTTON_CLASS, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 265, 264, 350, 290, "Cancel"),
  };
  RegisterDialogTemplate(CKVRYDialogReader::kTemplate, t);
}

void RegisterTableTemplates() {
  KVRDialogTemplate cursor;
  // Neither table dialog has items in its template. This one lacks WS_VISIBLE, unlike the curve
  // table below, so creating it does not show it.
  cursor.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
  cursor.width = 300;
  cursor.height = 120;
  cursor.menuId = CKVRCursorDialog::kMenu;
  RegisterDialogTemplate(CKVRCursorDialog::kTemplate, cursor);
  RegisterMenuResource(
      CKVRCursorDialog::kMenu,
      {KVRMenuTemplateItem("View", 0, MF_POPUP,
                           {KVRMenuTemplateItem("Statistics", CKVRCursorDialog::kCmdStatistics),
                            KVRMenuTemplateItem("Values", CKVRCursorDialog::kCmdValueDisplay)}),
       KVRMenuTemplateItem("Table", 0, MF_POPUP,
                           {KVRMenuTemplateItem("Save", CKVRCursorDialog::kCmdSaveCsv),
                            KVRMenuTemplateItem("Copy", CKVRCursorDialog::kCmdCopyCsv)})});
  KVRDialogTemplate table;
  table.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE;
  table.width = 400;
  table.height = 300;
  RegisterDialogTemplate(CKVRCurveTableDialog::kTemplate, table);
}

}  // namespace

// Both dialog constructors here call this, so the registration runs at the first dialog and later
// calls do nothing. call_once also makes a second thread wait until the templates are complete.
void RegisterChartDialogs() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterClipTemplate();
    RegisterYAxisTemplate();
    RegisterTableTemplates();
  });
}

// ---- clipboard size -------------------------------------------------------------

CKVRClipDialog::CKVRClipDialog(CKVRCurveWnd* chart) : CDialog(kTemplate, chart), m_owner(chart) {
  // The base class has only been given the template's id, so registering in the body is early
  // enough as long as it happens before the window is created.
  RegisterChartDialogs();
}

// Keeps the margins around the grid by adding the change in client size to the grid's size. If the
// client area goes from 400 by 300 to 450 by 280, a grid of 380 by 250 becomes 430 by 230. The
// caller keeps clientRect between calls, and it must hold the size that the grid was last fitted
// to.
void ResizeGridWithDialog(CDialog& dialog, CKVRSpreadsheet& grid, RECT& clientRect, int cx, int cy) {
  RECT box;
  ::GetWindowRect(grid.m_hWnd, &box);
  POINT topLeft{box.left, box.top};
  // GetWindowRect gives screen coordinates, but a child window is moved in its parent's client
  // coordinates.
  dialog.ScreenToClient(&topLeft);
  const int width = int(box.right - box.left) + (cx - clientRect.right);
  const int height = int(box.bottom - box.top) + (cy - clientRect.bottom);
  // A negative size is held at zero when the dialog shrinks below its margins.
  grid.MoveWindow(topLeft.x, topLeft.y, std::max(width, 0), std::max(height, 0));
  // The new size becomes the base for the next change; without this the same difference would be
  // added again.
  clientRect = RECT{0, 0, cx, cy};
}

void CKVRClipDialog::SetWidthText(double value) { m_widthText = CKVRString::FormatReal(value, 1).CStr(); }

void CKVRClipDialog::SetHeightText(double value) { m_heightText = CKVRString::FormatReal(value, 1).CStr(); }

// The two labels are exchanged like the fields, so the texts that OnInitDialog puts in the members
// appear with its UpdateData(FALSE).
void CKVRClipDialog::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, kHeightEdit, m_heightText);
  DDX_Text(dx, kWidthEdit, m_widthText);
  DDX_Text(dx, kHeightLabel, m_heightLabel);
  DDX_Text(dx, kWidthLabel, m_widthLabel);
}

BOOL CKVRClipDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // Without a chart the texts are loaded for language 1 and with no module handle.
  const int language = m_owner != nullptr ? m_owner->GetLanguage() : 1;
  HINSTANCE module = m_owner != nullptr ? m_owner->GetResourceHandle() : nullptr;
  SetWindowText(LoadChartText(10141, language, module).CStr());
  m_widthLabel = LoadChartText(10142, language, module).CStr();
  m_heightLabel = LoadChartText(10143, language, module).CStr();
  SetDlgItemText(IDOK, LoadChartText(10131, language, module).CStr());
  SetDlgItemText(IDCANCEL, LoadChartText(10132, language, module).CStr());
  UpdateData(FALSE);
  return TRUE;
}

// Holds both sizes between 1.0 and 50.0. "0.5" becomes "1.0" and "72" becomes "50.0"; an empty or
// unreadable field reads 0 and so becomes "1.0" too. A value in range keeps its text as typed, so
// "12cm" stays.
void CKVRClipDialog::Validate() {
  bool changed = false;
  for (std::string* field : {&m_widthText, &m_heightText}) {
    const double v = ReadSizeText(*field);
    if (v < 1.0) {
      *field = "1.0";
      changed = true;
    } else if (v > 50.0) {
      *field = "50.0";
      changed = true;
    }
  }
  // The controls are written only after a correction, so that ordinary typing is not disturbed by
  // having its text set again.
  if (changed) UpdateData(FALSE);
}

// One click changes the size by 0.1. At the limits Validate takes the step back: "1.0" going down
// becomes "0.9" and then "1.0" again.
LRESULT CKVRClipDialog::Spin(std::string& field, const NMUPDOWN& notice) {
  // field refers to one of the dialog's text members, so the exchange must come before it is read;
  // otherwise the step would start from an old value.
  UpdateData(TRUE);
  const double v = ReadSizeText(field);
  // The arrow that points up sends a negative delta.
  field = CKVRString::FormatReal(notice.iDelta == 1 ? v - 0.1 : v + 0.1, 1).CStr();
  Validate();
  UpdateData(FALSE);
  // For UDN_DELTAPOS a result of zero lets the control go on with its own position change.
  return 0;
}

LRESULT CKVRClipDialog::OnWidthSpin(const NMUPDOWN& notice) { return Spin(m_widthText, notice); }

LRESULT CKVRClipDialog::OnHeightSpin(const NMUPDOWN& notice) { return Spin(m_heightText, notice); }

// Runs on each change of the text, not when the field is left, so clearing a field brings "1.0"
// back at once.
void CKVRClipDialog::OnEditUpdate() {
  UpdateData(TRUE);
  Validate();
}

BOOL CKVRClipDialog::OnCommand(WPARAM wParam, LPARAM) {
  const int id = LOWORD(wParam);
  if (HIWORD(wParam) == EN_UPDATE && (id == kWidthEdit || id == kHeightEdit)) {
    OnEditUpdate();
    return TRUE;
  }
  return FALSE;
}

BOOL CKVRClipDialog::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
  const auto* notice = reinterpret_cast<const NMUPDOWN*>(lParam);
  // Every notification begins with the same header, so the code can be checked through this
  // pointer. The spin data behind the header may be read only after this test.
  if (notice == nullptr || notice->hdr.code != UDN_DELTAPOS) return FALSE;
  if (notice->hdr.idFrom == UINT_PTR(kWidthSpin)) {
    *result = OnWidthSpin(*notice);
    return TRUE;
  }
  if (notice->hdr.idFrom == UINT_PTR(kHeightSpin)) {
    *result = OnHeightSpin(*notice);
    return TRUE;
  }
  return FALSE;
}

// ---- Y axis -----------------------------------------------------------------------

CKVRYDialogReader::CKVRYDialogReader(CWnd* parent) : CDialog(kTemplate, parent) { RegisterChartDialogs(); }

// Works without an owner as well, using language 1 and no module handle.
CKVRString CKVRYDialogReader::Text(int id) const {
  return LoadChartText(id, m_owner != nullptr ? m_owner->GetLanguage() : 1,
                       m_owner != nullptr ? m_owner->GetResourceHandle() : nullptr);
}

void CKVRYDialogReader::SetTitle(const CKVRString& text, bool apply) {
  m_title = text;
  // The title is stored in either case. Before the window exists that is enough, since
  // OnInitDialog builds the caption from it.
  if (apply && m_hWnd != nullptr) SetWindowText((Text(10181) + ": " + m_title).CStr());
}

void CKVRYDialogReader::ShowItem(int id, bool show) {
  // An id without a control in the dialog is passed over silently; the two methods below do the
  // same.
  if (HWND h = ::GetDlgItem(m_hWnd, id)) ::ShowWindow(h, show ? SW_SHOW : SW_HIDE);
}

void CKVRYDialogReader::EnableItem(int id) {
  if (HWND h = ::GetDlgItem(m_hWnd, id)) ::EnableWindow(h, TRUE);
}

void CKVRYDialogReader::DisableItem(int id) {
  if (HWND h = ::GetDlgItem(m_hWnd, id)) ::EnableWindow(h, FALSE);
}

// Besides moving data, this also sets which controls are visible and enabled. It runs in both
// directions, so the state follows a click on a radio button as well as values loaded from the
// axis.
void CKVRYDialogReader::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, kButton2, m_button9107);
  DDX_Control(dx, kButton1, m_button9106);
  DDX_Text(dx, kMinimum, m_minimum);
  DDX_Text(dx, kMaximum, m_maximum);
  DDX_Text(dx, kTickWidth, m_tickWidth);
  DDX_Radio(dx, kRangeAuto, m_rangeMode);
  DDX_Radio(dx, kTickAuto, m_tickMode);
  DDX_Text(dx, kMinUnit, m_minUnit);
  DDX_Text(dx, kMaxUnit, m_maxUnit);
  DDX_Text(dx, kTickUnit, m_tickUnit);
  DDX_Text(dx, kMinLabel, m_minLabel);
  DDX_Text(dx, kMaxLabel, m_maxLabel);
  DDX_Text(dx, kTickLabel, m_tickLabel);
  DDX_Check(dx, kZeroCentered, m_zeroCentered);
  // Must come after the radio exchange, which brings m_rangeMode up to date when reading. A fixed
  // range shows the limits with their labels and units and disables the zero-centred box; an
  // automatic one does the reverse.
  const bool fixedRange = m_rangeMode != kAutomatic;
  for (int id : {int(kMinimum), int(kMaximum), int(kMinLabel), int(kMaxLabel), int(kMaxUnit), int(kMinUnit)})
    ShowItem(id, fixedRange);
  if (fixedRange)
    DisableItem(kZeroCentered);
  else
    EnableItem(kZeroCentered);
  for (int id : {int(kTickLabel), int(kTickWidth), int(kTickUnit)}) ShowItem(id, m_tickMode == kFixed);
}

BOOL CKVRYDialogReader::OnInitDialog() {
  // The base class comes first because it runs a first exchange, which attaches the two button
  // members. The texts set below need the second exchange at the end.
  CDialog::OnInitDialog();
  SendDlgItemMessage(kEdit, EM_SETREADONLY, m_editable ? FALSE : TRUE, 0);
  SetWindowText((Text(10181) + ": " + m_title).CStr());
  // The scale type affects the tick label's text and, for decibels, the units; other types leave
  // the unit members as they are until LoadFromAxis.
  const bool logarithmic = m_axis != nullptr && m_axis->GetType() == KVR_YSCALE_LOG;
  const bool decibel = m_axis != nullptr && m_axis->GetType() == KVR_YSCALE_DB;
  m_minLabel = Text(10182).CStr();
  m_maxLabel = Text(10183).CStr();
  m_tickLabel = Text(logarithmic ? 10174 : 10157).CStr();
  if (decibel) m_minUnit = m_maxUnit = m_tickUnit = "dB";
  // Text ids are consecutive and are added in order: four entries here and three in the second
  // list.
  for (int id = 10167; id <= 10170; ++id)
    SendDlgItemMessage(kCombo1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Text(id).CStr()));
  for (int id = 10187; id <= 10189; ++id)
    SendDlgItemMessage(kCombo2, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Text(id).CStr()));
  // Pairs a control with a text id. Some texts serve several controls, such as 10185 for both
  // fixed buttons.
  const std::pair<int, int> texts[] = {
      {kRangeAuto, 10184}, {kRangeFixed, 10185},   {kTickAuto, 10184}, {kTickFixed, 10185}, {kStatic1, 10184},
      {kStatic2, 10186},   {kZeroCentered, 10192}, {kStatic3, 10070},  {kStatic4, 10071},   {kButton1, 10152},
      {kButton2, 10153},   {IDOK, 10131},          {IDCANCEL, 10132}};
  for (const auto& [id, text] : texts) SetDlgItemText(id, Text(text).CStr());
  UpdateData(FALSE);
  return TRUE;
}

void CKVRYDialogReader::LoadFromAxis() {
  // The values come from what GetBeforeDialog returns, not from m_axis itself. Without an axis or
  // such a source the fields keep their contents.
  const CKVRYAxis* source = m_axis != nullptr ? m_axis->GetBeforeDialog() : nullptr;
  if (source == nullptr) return;
  const int e = source->GetLabelExponent();
  // Values are shown in units scaled by a power of ten. With e = 3 the factor is 1000, so a
  // minimum of 2000 appears as 2 beside the prefixed unit.
  m_factor = std::pow(10.0, e);
  FormatUnitWithPrefix(source->GetUnit(), e, source->m_unitType, m_unitText);
  m_minUnit = m_maxUnit = m_tickUnit = m_unitText.CStr();
  if (source->GetType() == KVR_YSCALE_LOG) {
    // A logarithmic axis keeps its limits as exponents. A minimum of -1 with e = -3 is 0.1 in the
    // plain unit and appears as 100.
    m_minimum = std::pow(10.0, source->GetMin()) / m_factor;
    m_maximum = std::pow(10.0, source->GetMax()) / m_factor;
    // The step is not divided by the factor: a step in exponents is a ratio between ticks, so 1
    // appears as 10 whatever the prefix.
    m_tickWidth = std::pow(10.0, source->GetStep());
  } else {
    m_minimum = source->GetMin() / m_factor;
    m_maximum = source->GetMax() / m_factor;
    m_tickWidth = source->GetStep() / m_factor;
  }
  m_rangeMode = source->m_axisAuto ? kAutomatic : kFixed;
  m_tickMode = source->m_tickAuto ? kAutomatic : kFixed;
  m_zeroCentered = source->m_zeroCentered;
  // Writing the fields also shows or hides the controls for the modes just loaded.
  UpdateData(FALSE);
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
}

// Reading the controls is all that is needed, because DoDataExchange then adjusts the visible
// fields to the new mode.
void CKVRYDialogReader::OnRadio() { UpdateData(TRUE); }

BOOL CKVRYDialogReader::OnCommand(WPARAM wParam, LPARAM) {
  // Other notifications, such as changes in the edit fields, are left unhandled, so typed numbers
  // are read only at the next exchange.
  if (HIWORD(wParam) != BN_CLICKED) return FALSE;
  switch (LOWORD(wParam)) {
    case kRangeAuto:
    case kRangeFixed:
    case kTickAuto:
    case kTickFixed: OnRadio(); return TRUE;
    case kLoadEarlier: LoadFromAxis(); return TRUE;
    default: return FALSE;
  }
}

void CKVRYDialogReader::OnOK() {
  // Fields that did not pass the exchange are not applied; the dialog stays.
  if (!UpdateData(TRUE)) return;
  // The chart gets the dialog itself and so sees the members that the exchange has just filled.
  // With no chart or axis nothing is applied, but the dialog can still close.
  if (m_owner != nullptr && m_axis != nullptr) m_owner->ApplyYAxisDialog(m_axis, *this);
  // The controls are read once more after applying, and the dialog closes only if they pass again.
  if (UpdateData(TRUE)) EndDialog(IDOK);
}

void CKVRYDialogReader::OnCancel() { EndDialog(IDCANCEL); }
