// The cursor value dialog: the values of the shown curves at the two
// measurement cursors, their differences and the statistics between them.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "chart/chart_codes.h"
#include "chart/dialogs/chart_dialogs.h"
#include "chart/drawing/chart_helpers.h"
#include "chart/curve_window/curve_wnd.h"
#include "chart/axes/x_axis.h"
#include "chart/axes/y_axis.h"
#include "foundation/file.h"
#include "foundation/filesystem.h"
#include "foundation/numeric.h"
#include "platform/clipboard.h"
#include "platform/file_dialog.h"
#include "platform/menu.h"

namespace {

// The curves the table lists, in the order of the sub-windows and their
// curves: shown ones that are not taken out by their value list. The X curve
// of an XY chart is left out with the hidden ones.
std::vector<CKVRPlot*> ListedCurves(const CKVRCurveWnd& chart) {
  // BuildTable and UpdateValues both walk this list, so a curve's position here is also its row in
  // the table.
  std::vector<CKVRPlot*> out;
  for (int s = 0; s < chart.GetSubWindowCount(); ++s) {
    const CKVRSubWindow* sub = chart.GetSubWindow(s);
    for (int c = 0; c < sub->GetCurveCount(); ++c) {
      CKVRPlot* curve = sub->GetCurve(unsigned(c));
      if (curve != nullptr && curve->IsDrawn()) out.push_back(curve);
    }
  }
  return out;
}

// Puts the group name and a colon before the curve name when the chart's legend shows groups and
// the curve has one. BuildTable writes the bare name first; UpdateValues replaces it with this
// title.
CKVRString CurveTitle(const CKVRCurveWnd& chart, const CKVRPlot& curve) {
  const CKVRString group = curve.GetGroupName();
  if (chart.GetSettings().LegendGroup && group.GetLength() > 0) return group + ": " + curve.GetName();
  return curve.GetName();
}

// The difference of two value texts, with the larger of their decimal counts.
CKVRString TextDifference(const CKVRString& left, const CKVRString& right) {
  // The subtraction works on the displayed, already rounded texts, so that R-L agrees with the two
  // numbers beside it: "1.5" and "2.25" give 2 decimals and the text 0.75.
  const int decimals = std::max(CountDecimals(left, true), CountDecimals(right, true));
  return CKVRString::FormatReal(right.ToDouble() - left.ToDouble(), decimals);
}

}  // namespace

// The chart pointer is kept without a test and dereferenced by the other methods, so it must be
// valid and outlive the dialog.
CKVRCursorDialog::CKVRCursorDialog(int language, CKVRCurveWnd* chart)
    : CDialog(kTemplate, nullptr), m_owner(chart), m_language(language) {
  RegisterChartDialogs();
}

void CKVRCursorDialog::SetMenuTexts() {
  HMENU menu = GetMenu();
  if (menu == nullptr) return;
  HINSTANCE module = m_owner->GetResourceHandle();
  auto set = [&](UINT item, BOOL byPosition, int text) {
    CKVRString t = LoadChartText(text, m_language, module);
    MENUITEMINFO info;
    info.fMask = MIIM_STRING;
    // The cast only satisfies the non-const field. SetMenuItemInfo copies the text, so t may end
    // with the lambda.
    info.dwTypeData = const_cast<char*>(t.CStr());
    SetMenuItemInfo(menu, item, byPosition, &info);
  };
  set(0, TRUE, 10007);
  set(1, TRUE, 10123);
  set(kCmdStatistics, FALSE, 10121);
  set(kCmdValueDisplay, FALSE, 10122);
  set(kCmdSaveCsv, FALSE, 10124);
  set(kCmdCopyCsv, FALSE, 10125);
  // One mark follows a member of this dialog, the other a setting kept by the chart, so the second
  // is read back from there.
  CheckMenuItem(menu, kCmdStatistics, m_showStatistics ? MF_CHECKED : MF_UNCHECKED);
  CheckMenuItem(menu, kCmdValueDisplay, m_owner->GetCursorValueDisplay() ? MF_CHECKED : MF_UNCHECKED);
}

// Leaves the table with names but no values; those arrive with the first UpdateCursorValues call,
// which also moves and shows the window.
BOOL CKVRCursorDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  BeginWaitCursor();
  SetIcon(LoadIcon(m_owner->GetResourceHandle(), MAKEINTRESOURCE(kIcon)), TRUE);
  SetWindowText(LoadChartText(10004, m_language, m_owner->GetResourceHandle()).CStr());
  SetMenuTexts();
  RECT client;
  GetClientRect(&client);
  m_grid.SetLanguage(m_language);
  m_grid.Create(this, WS_CHILD | WS_VISIBLE, client, 0, true);
  BuildTable();
  m_grid.Refresh(false, false);
  m_clientRect = client;
  // Set last: OnSize does nothing before this, since the grid and m_clientRect are not ready while
  // the dialog is being created.
  m_initialised = 1;
  EndWaitCursor();
  return TRUE;
}

// Rebuilds rows and columns from the curves now listed. Clearing the grid drops the old values, so
// a caller that changes the layout has to run UpdateValues afterwards, as OnToggleStatistics and
// UpdateCursorValues do.
void CKVRCursorDialog::BuildTable() {
  const std::vector<CKVRPlot*> curves = ListedCurves(*m_owner);
  // One row for each curve and a last one for the X axis.
  m_rowCount = int(curves.size()) + 1;
  m_grid.Clear();
  m_grid.SetVirtualMode(false);
  m_grid.SetRowCount(m_rowCount);
  m_grid.SetLayoutMode(KVR_GRID_WIDEN);
  std::vector<CKVRString> titles = {" ", "L", "R", "R-L"};
  if (m_showStatistics) {
    titles.insert(titles.end(), {"Min", "Max", LoadChartText(10126, m_language, m_owner->GetResourceHandle()),
                                 LoadChartText(10127, m_language, m_owner->GetResourceHandle())});
  }
  // The unit column closes the table, at index 4 without statistics and 8 with them. UpdateValues
  // relies on these positions.
  titles.push_back(" ");
  for (const CKVRString& title : titles) m_grid.AddColumn(title, -1);
  CKVRFontDesc font = m_owner->GetSettings().AxesFontDesc;
  m_grid.SetCellColors(0, 0xFFFFFF, font);
  // The weight is raised after the cells have taken the font, so that only the column titles are
  // bold.
  font.Weight = 700;
  m_grid.SetColumnColors(0x008000, 0xC0C0C0, font);
  m_grid.SetHeaderVisible(true);
  m_grid.SetFirstColumnFixed(true);
  m_grid.SetGridWidth(1, false);
  m_grid.SetGridColor(0x008000);
  m_grid.SetHeaderHeight(m_grid.m_rowHeight);
  m_grid.m_selectionMode = KVR_SELECT_NONE;
  m_grid.m_csvCommands = 0;
  m_grid.m_userCommands = 0;
  for (size_t h = 0; h < curves.size(); ++h) m_grid.SetCellText(0, int(h), curves[h]->GetName());
  m_grid.SetCellText(0, m_rowCount - 1, "X");
}

// Fills the existing cells from m_left and m_right, which are pixel positions with the smaller one
// first. It adds no rows or columns, so BuildTable must have run for the current statistics
// setting.
void CKVRCursorDialog::UpdateValues() {
  const std::vector<CKVRPlot*> curves = ListedCurves(*m_owner);
  const int unitColumn = m_showStatistics ? 8 : 4;
  CKVRXAxis* xAxis = m_owner->GetXAxis();
  // The curves are listed afresh and may outnumber the rows built earlier. The second bound keeps
  // them out of the last row, which belongs to X.
  for (size_t i = 0; i < curves.size() && int(i) < m_rowCount - 1; ++i) {
    const CKVRPlot& curve = *curves[i];
    const int h = int(i);
    const int colour = curve.GetColor();
    m_grid.SetCellText(0, h, CurveTitle(*m_owner, curve));
    CKVRString texts[2], unit;
    const int pixels[2] = {m_left, m_right};
    for (int k = 0; k < 2; ++k) {
      double x = 0.0, v = 0.0;
      // Without a value at the cursor the text stays empty, and writing it clears what an earlier
      // cursor position left in the cell.
      if (curve.GetValueAtPixel(pixels[k], x, v)) curve.FormatValue(v, texts[k], unit);
      m_grid.SetCellText(1 + k, h, texts[k]);
      m_grid.SetCellTextColor(colour, 1 + k, h);
    }
    m_grid.SetCellText(3, h, TextDifference(texts[0], texts[1]));
    m_grid.SetCellTextColor(colour, 3, h);
    if (m_showStatistics) {
      // Cleared first because the code below may skip some or all of the four cells, which would
      // then keep the numbers of the previous interval.
      for (int c = 4; c < 8; ++c) m_grid.SetCellText(c, h, CKVRString());
      const CKVRChannel* channel = curve.GetChannel();
      if (channel != nullptr && xAxis != nullptr && channel->Length > 0) {
        // Channel x values count from the channel's start; a date-time axis
        // counts from its own.
        double shift = 0.0;
        // For example, a channel that starts 60 s after the axis has a shift of 60, so a cursor at
        // axis value 90 stands at 30 in the channel's own x.
        if (xAxis->GetType() == KVR_XTYPE_DATE_TIME)
          shift = channel->GetStartTime().Difference(xAxis->GetStartTime()).GetTotalSeconds();
        const double x1 = xAxis->PixelToValue(m_left) - shift;
        const double x2 = xAxis->PixelToValue(m_right) - shift;
        const uint32_t first = channel->FindIndexAtOrAfter(x1);
        const uint32_t last = channel->FindIndexAtOrBefore(x2);
        // The indices are checked against the interval again: when the cursors stand between two
        // neighbouring samples, no sample lies inside and the cells stay blank.
        if (first <= last && channel->GetX(first) >= x1 && channel->GetX(last) <= x2) {
          double mn, mx, mean, sd, xMin, xMax;
          channel->GetStatistics(mn, mx, mean, sd, xMin, xMax, first, last + 1);
          const CKVRYAxis* yAxis = curve.GetYAxis();
          auto scaled = [&](double v) { return yAxis != nullptr ? yAxis->ToScale(v) : v; };
          // For text styles only Min and Max are written; the columns for the mean and the
          // deviation keep the blanks set above.
          const bool noMean = IsTextStyle(curve.GetStyle());
          const double values[4] = {scaled(mn), scaled(mx), scaled(mean), sd};
          for (int c = 0; c < (noMean ? 2 : 4); ++c) {
            CKVRString text, ignored;
            curve.FormatValue(values[c], text, ignored);
            if (mn > mx) text = CKVRString();  // no valid sample between the cursors
            m_grid.SetCellText(4 + c, h, text);
            m_grid.SetCellTextColor(colour, 4 + c, h);
          }
        }
      }
    }
    m_grid.SetCellText(unitColumn, h, unit);
  }
  // The X row.
  const int row = m_rowCount - 1;
  if (xAxis != nullptr && row >= 0) {
    CKVRString left, right, unit;
    xAxis->FormatValueAtPixel(m_left, left, unit);
    xAxis->FormatValueAtPixel(m_right, right, unit);
    m_grid.SetCellText(1, row, left);
    m_grid.SetCellText(2, row, right);
    const double x1 = xAxis->PixelToValue(m_left), x2 = xAxis->PixelToValue(m_right);
    // At least 1, so that the division below holds even when the axis has no usable width.
    const int width = std::max(xAxis->GetUsableWidth(), 1);
    const double perPixel = (xAxis->GetDisplayEnd() - xAxis->GetMin()) / width;
    CKVRString difference;
    const KVRXAxisType type = xAxis->GetType();
    if (IsTimeAxisType(type)) {
      // The decimals follow the screen resolution: with an exponent of -2 for one pixel, 1 - (-2)
      // asks for 3, one digit finer than a pixel step. The unit cell is blanked for time axes.
      FormatTimeSpanLabel(x2 - x1, 1 - DecimalExponent(perPixel), 100, xAxis->GetMin(), xAxis->GetMax(),
                          m_owner->GetLanguage(), difference);
      unit = CKVRString();
    } else if (type == KVR_XTYPE_CHANNEL) {
      // The exponent comes from the whole axis range, not from the difference, so a small
      // difference keeps the scaling of the axis. With e = 3 and a pixel exponent of 1, the label
      // gets 3 - 1 + 1 = 3 decimals.
      const int e = RangeEngineeringExponent(xAxis->GetMin(), xAxis->GetMax());
      FormatValueLabel(x2 - x1, e - DecimalExponent(perPixel) + 1, true, xAxis->GetUnit(), e,
                       xAxis->m_unitType, difference, unit);
    } else {
      difference = TextDifference(left, right);
    }
    m_grid.SetCellText(3, row, difference);
    // The X row's unit stands in the unit column, as the curves' units do.
    m_grid.SetCellText(unitColumn, row, unit);
  }
  m_grid.Refresh(false, true);
}

// Takes the cursor pixels in either order. With rebuild the table is laid out again before the
// values go in; with place the window is then fitted to its content and shown. The values are
// written before measuring because the content size depends on them.
void CKVRCursorDialog::UpdateCursorValues(int a, int b, bool rebuild, bool place) {
  m_left = std::min(a, b);
  m_right = std::max(a, b);
  if (rebuild) BuildTable();
  // Shrinks the remembered placement to nothing, so that any positive size counts as growth below
  // and the window is moved.
  if (place) m_placement.right = m_placement.left, m_placement.bottom = m_placement.top;
  UpdateValues();
  if (!place || m_hWnd == nullptr) return;
  RECT window, client;
  GetWindowRect(&window);
  GetClientRect(&client);
  // Frame, caption and menu take the difference between window and client size. It is added to the
  // grid's content because MoveWindow expects the outer size.
  const int frameX = (window.right - window.left) - (client.right - client.left);
  const int frameY = (window.bottom - window.top) - (client.bottom - client.top);
  // The full content: every row with its grid line, so that no scroll bar
  // takes room from the table.
  int width = m_grid.ContentWidth() + frameX;
  // Limited as a 64-bit number before the conversion to int, so a very tall table cannot turn into
  // a negative height.
  int height = int(std::min<int64_t>(m_grid.FullContentHeight() + frameY, INT_MAX));
  RECT chartWindow;
  ::GetWindowRect(m_owner->GetTargetWnd(), &chartWindow);
  // The dialog never gets taller than the chart's own window; the width has no such limit.
  height = std::min(height, int(chartWindow.bottom - chartWindow.top));
  const bool grew =
      width > m_placement.right - m_placement.left || height > m_placement.bottom - m_placement.top;
  if (!grew && !rebuild) return;
  int x, y;
  if (m_firstPlacement) {
    RECT chartClient;
    ::GetClientRect(m_owner->GetTargetWnd(), &chartClient);
    // The first time, the dialog's top right corner goes to that of the chart's client area: a
    // corner at x = 1000 and a width of 300 give x = 700.
    POINT corner{chartClient.right, chartClient.top};
    ::ClientToScreen(m_owner->GetTargetWnd(), &corner);
    x = corner.x - width;
    y = corner.y;
    m_firstPlacement = 0;
  } else {
    // Later the right and top edges stay where the user has put them, and the window grows or
    // shrinks to the left and downwards.
    x = window.right - width;
    y = window.top;
  }
  MoveWindow(x, y, width, height, TRUE);
  m_placement = RECT{x, y, x + width, y + height};
  ShowWindow(SW_SHOW);
}

void CKVRCursorDialog::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  if (!m_initialised || !m_grid.HasWindow()) return;
  ResizeGridWithDialog(*this, m_grid, m_clientRect, cx, cy);
}

// The dialog does not end itself; closing it means switching the cursors off, which is left to the
// chart.
void CKVRCursorDialog::OnClose() { m_owner->CursorsOff(); }

// Writes the titles and then the rows as the grid shows them, so the numbers carry the displayed
// decimals. A separator follows every field, the last one too. Language 1 uses commas; the others
// use semicolons, which frees the comma for decimals.
std::string CKVRCursorDialog::GetCsvText() const {
  const char separator = m_language == 1 ? ',' : ';';
  std::string out;
  auto& grid = const_cast<CKVRSpreadsheet&>(m_grid);
  for (int c = 0; c < grid.ColumnCount(); ++c) {
    out += grid.Column(c)->title.CStr();
    out += separator;
  }
  out += "\r\n";
  for (int r = 0; r < grid.RowCount(); ++r) {
    for (int c = 0; c < grid.ColumnCount(); ++c) {
      CKVRString text = grid.GetCellText(c, r);
      // Only texts that are numbers are changed, so 1.5 becomes 1,5 while a point inside a curve
      // name stays.
      if (separator == ';' && text.IsNumber(true)) text.ReplaceChar('.', ',');
      out += text.CStr();
      out += separator;
    }
    out += "\r\n";
  }
  return out;
}

void CKVRCursorDialog::ExportCsv() {
  HINSTANCE module = m_owner->GetResourceHandle();
  const CKVRString title = LoadChartText(10135, m_language, module);
  // Pairs of label and pattern, each ended by a zero byte. The list needs a second zero at its
  // end, which the literal's own terminator supplies.
  static const char filter[] = "CSV-File (*.csv)\0*.csv\0All Files (*.*)\0*.*\0";
  char path[1024] = "";
  OPENFILENAME request;
  request.hwndOwner = m_hWnd;
  request.lpstrFilter = filter;
  request.lpstrFile = path;
  request.nMaxFile = sizeof path;
  request.lpstrTitle = title.CStr();
  request.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  request.lpstrDefExt = "csv";
  if (!GetSaveFileName(&request)) return;
  // The request does not set OFN_OVERWRITEPROMPT, so the question about replacing a file is asked
  // here, in the chart's language.
  if (FileExists(path) &&
      MessageBox(LoadChartText(10400, m_language, module).CStr(),
                 LoadChartText(10133, m_language, module).CStr(), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  const std::string text = GetCsvText();
  CKVRFile file;
  if (file.Open(path, CKVRFile::kWrite) != 0) return;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    // The line end belongs to the piece, so every row is written whole with its break and the next
    // search starts right behind it.
    const size_t next = end == std::string::npos ? text.size() : end + 2;
    file.WriteString(CKVRString(text.substr(start, next - start).c_str()));
    start = next;
  }
  file.Close();
  Invalidate();
}

void CKVRCursorDialog::CopyCsvToClipboard() {
  const std::string text = GetCsvText();
  // The clipboard takes movable memory only, and the extra byte holds the terminating zero.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  if (block == nullptr) return;
  char* bytes = static_cast<char*>(GlobalLock(block));
  std::copy(text.begin(), text.end(), bytes);
  bytes[text.size()] = '\0';
  GlobalUnlock(block);
  if (!OpenClipboard(m_hWnd)) {
    GlobalFree(block);
    return;
  }
  EmptyClipboard();
  // On success the system owns the block and it must not be freed here; only a refused block is
  // still ours.
  if (SetClipboardData(RegisterClipboardFormat("CSV"), block) == nullptr) GlobalFree(block);
  CloseClipboard();
}

void CKVRCursorDialog::OnToggleStatistics() {
  m_showStatistics = m_showStatistics ? 0 : 1;
  CheckMenuItem(GetMenu(), kCmdStatistics, m_showStatistics ? MF_CHECKED : MF_UNCHECKED);
  // The number of columns changes, so the table is rebuilt and then filled again for the same
  // cursor positions.
  BuildTable();
  UpdateValues();
}

void CKVRCursorDialog::OnToggleValueDisplay() {
  const bool on = !m_owner->GetCursorValueDisplay();
  m_owner->SetCursorValueDisplay(on);
  CheckMenuItem(GetMenu(), kCmdValueDisplay, on ? MF_CHECKED : MF_UNCHECKED);
}

BOOL CKVRCursorDialog::OnCommand(WPARAM wParam, LPARAM) {
  switch (LOWORD(wParam)) {
    case kCmdStatistics: OnToggleStatistics(); return TRUE;
    case kCmdValueDisplay: OnToggleValueDisplay(); return TRUE;
    case kCmdSaveCsv: ExportCsv(); return TRUE;
    case kCmdCopyCsv: CopyCsvToClipboard(); return TRUE;
    default: return FALSE;
  }
}
