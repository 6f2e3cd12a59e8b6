// The curve value table: every shown curve's samples over one merged,
// ascending x axis, in an embedded grid that may fill only the rows on screen.
#include <algorithm>
#include <cmath>
#include <optional>

#include "chart/chart_codes.h"
#include "chart/dialogs/chart_dialogs.h"
#include "chart/drawing/chart_helpers.h"
#include "chart/curve_window/curve_wnd.h"
#include "chart/axes/x_axis.h"
#include "chart/axes/y_axis.h"
#include "chart/notify_list.h"
#include "foundation/numeric.h"
#include "model/channel.h"
#include "model/value_sweep.h"

namespace {

// Shown curves with a channel, in the chart's order. The X curve of an XY
// chart has state 2 and stays out with the hidden ones.
std::vector<CKVRPlot*> ListedCurves(const CKVRCurveWnd& chart) {
  std::vector<CKVRPlot*> out;
  for (int s = 0; s < chart.GetSubWindowCount(); ++s) {
    const CKVRSubWindow* sub = chart.GetSubWindow(s);
    for (int c = 0; c < sub->GetCurveCount(); ++c) {
      CKVRPlot* curve = sub->GetCurve(unsigned(c));
      // BuildMergedXAxis, BuildTable and FillRows rely on this filter: they use each listed
      // curve's channel without testing it. A curve's column is its position in this list plus 1.
      if (curve != nullptr && curve->GetState() == KVR_CURVE_ON && curve->GetChannel() != nullptr)
        out.push_back(curve);
    }
  }
  return out;
}

bool IsDateTimeAxis(const CKVRCurveWnd& chart) {
  return chart.GetXAxis() != nullptr && chart.GetXAxis()->GetType() == KVR_XTYPE_DATE_TIME;
}

// Characters after the last non-zero digit of a time of day's fraction: at
// most its digits, and the point with them when every digit is 0, so that
// whole seconds are never cut into.
int TrailingZeros(const CKVRString& text) {
  // The last point is the one that counts, since a date before the time may contain points too. A
  // fraction of .250000 gives 4, and .000000 gives 7, its six zeros and the point.
  const int point = text.ReverseFindChar('.');
  if (point < 0) return 0;
  int n = 0;
  for (int i = text.GetLength() - 1; i > point && text.CStr()[i] == '0'; --i) ++n;
  return n == text.GetLength() - point - 1 ? n + 1 : n;
}

// Builds a curve of row number over x. Looking up an x in it yields the row: for the x values 0,
// 0.5 and 1, the value at 0.5 is 1.
void MakeRowChannel(CKVRChannel& rows, const CKVRChannel& xs) {
  rows.Reset();
  rows.SetXMode(KVR_XMODE_EXPLICIT);
  rows.Reserve(xs.Length);
  for (uint32_t i = 0; i < xs.Length; ++i) rows.AppendXY(xs.GetValue(i), double(i));
}

}  // namespace

CKVRCurveTableDialog::CKVRCurveTableDialog(int language, CKVRCurveWnd* chart)
    : CDialog(kTemplate, nullptr), m_owner(chart), m_language(language) {
  RegisterChartDialogs();
}

// Collects the x values of all listed channels into the rows of the table, and sets the start time
// and tolerance that FillRows needs to find the samples again. The lists are emptied first, so a
// chart without samples ends with no rows.
void CKVRCurveTableDialog::BuildMergedXAxis(CKVRTimeStamp& startTime) {
  m_mergedX.Reset();
  m_ownTimeX.Reset();
  m_rowOfX.Reset();
  m_rowOfOwnTimeX.Reset();
  startTime = CKVRTimeStamp();
  std::vector<const CKVRChannel*> channels;
  for (const CKVRPlot* curve : ListedCurves(*m_owner))
    if (curve->GetChannel()->Length > 0) channels.push_back(curve->GetChannel());
  if (channels.empty()) return;
  double smallest = 0.0;
  for (size_t i = 0; i < channels.size(); ++i) {
    const CKVRTimeStamp first = channels[i]->GetFirstSampleTime();
    const double step = channels[i]->GetSmallestStep();
    // The earliest first sample of all channels becomes the zero point for the rows of a date-time
    // axis.
    if (i == 0 || first.IsBefore(startTime)) startTime = first;
    if (i == 0 || step < smallest) smallest = step;
  }
  // A thousandth of the finest step: with steps of 0.01 and 0.5 the tolerance is 0.00001. That
  // absorbs rounding differences without joining neighbouring samples.
  m_tolerance = smallest * 0.001;
  const bool dateTime = IsDateTimeAxis(*m_owner);
  const CKVRChannel* previous = nullptr;
  CKVRChannel list, own;
  for (const CKVRChannel* channel : channels) {
    // A channel with the same x axis as the one merged last would add no rows. Only that one is
    // compared, so an equal axis further back is merged again.
    if (previous != nullptr && channel->HasEqualXAxis(*previous, m_tolerance)) continue;
    previous = channel;
    // Moves the channel's own x to the common zero point: a channel starting 5 s after startTime
    // has its sample at x = 2 placed at 7. On other axis types the x values are taken as they are.
    const double shift = dateTime ? channel->GetStartTime().Difference(startTime).GetTotalSeconds() : 0.0;
    list.Reset();
    list.Reserve(channel->Length);
    for (uint32_t i = 0; i < channel->Length; ++i) list.AppendValue(channel->GetX(i) + shift);
    m_mergedX.MergeValues(list, m_tolerance);
    if (shift != 0.0) {
      own.Reset();
      own.Reserve(channel->Length);
      for (uint32_t i = 0; i < channel->Length; ++i) own.AppendValue(channel->GetX(i));
      m_ownTimeX.MergeValues(own, m_tolerance);
    }
  }
  MakeRowChannel(m_rowOfX, m_mergedX);
  MakeRowChannel(m_rowOfOwnTimeX, m_ownTimeX);
}

// Scales by the axis range before zooming, so the unit does not change with the zoom. Titles and
// cells both come through here with the same axis, which keeps the unit in the title right for the
// numbers below it.
void CKVRCurveTableDialog::FormatYValue(const CKVRYAxis* axis, double value, int decimals, CKVRString& text,
                                        CKVRString& unit) const {
  if (axis == nullptr) {
    FormatValueLabel(value, decimals, true, CKVRString(), 0, 0, text, unit);
    return;
  }
  double lo = axis->GetUnzoomedMin(), hi = axis->GetUnzoomedMax();
  // A logarithmic axis holds its limits as exponents: -1 and 3 stand for 0.1 and 1000.
  if (axis->GetType() == KVR_YSCALE_LOG) lo = std::pow(10.0, lo), hi = std::pow(10.0, hi);
  FormatValueLabel(value, decimals, true, axis->GetUnit(), RangeEngineeringExponent(lo, hi), axis->m_unitType,
                   text, unit);
}

// Lays out columns and titles but writes no cells. The merged axis comes first because its length
// is the number of rows. Afterwards FillRows supplies the cells, at once for the whole table or,
// in virtual mode, for each range the grid asks for.
void CKVRCurveTableDialog::BuildTable() {
  BuildMergedXAxis(m_startTime);
  m_rowCount = int(m_mergedX.Length);
  m_grid.Clear();
  if (m_virtual) {
    m_grid.SetVirtualMode(true);
    m_grid.AddListener(KVR_EVENT_DATA_REQUEST, kDataRequest, m_hWnd);
    m_grid.AddListener(KVR_EVENT_CELL_EDITED, kCellEdited, m_hWnd);
  } else {
    m_grid.SetVirtualMode(false);
    m_grid.RemoveListener(KVR_EVENT_DATA_REQUEST, m_hWnd);
  }
  m_grid.SetRowCount(m_rowCount);
  m_grid.SetLayoutMode(KVR_GRID_WIDEN);
  const CKVRXAxis* xAxis = m_owner->GetXAxis();
  CKVRString title;
  if (xAxis != nullptr && xAxis->GetType() == KVR_XTYPE_DATE_TIME) {
    // The order of day and month must match FormatNumericDate in FillRows, which also switches on
    // language 1.
    title = m_language == 1 ? "X [MM/DD/YYYY hh:mm:ss]" : "X [TT.MM.JJJJ hh:mm:ss]";
  } else if (xAxis != nullptr && xAxis->GetType() == KVR_XTYPE_ELAPSED) {
    title = "X [DD hh:mm:ss]";
  } else {
    CKVRString text, unit;
    // Only the unit is wanted here; the text for 0 is thrown away.
    if (xAxis != nullptr) xAxis->FormatValue(0.0, text, unit, -1);
    title = "X [" + unit + "]";
  }
  m_grid.AddColumn(title, -1);
  m_grid.SetColumnAlignment(KVR_ANCHOR_MIDDLE_RIGHT, 0);
  const std::vector<CKVRPlot*> curves = ListedCurves(*m_owner);
  for (size_t k = 0; k < curves.size(); ++k) {
    const CKVRPlot& curve = *curves[k];
    CKVRString name = curve.GetName();
    const CKVRString group = curve.GetGroupName();
    if (m_owner->GetSettings().LegendGroup && group.GetLength() > 0) name = group + ": " + name;
    CKVRString text, unit;
    // The value 0 serves just to obtain the unit, which depends on the axis and not on the value.
    FormatYValue(curve.GetYAxis(), 0.0, 0, text, unit);
    m_grid.AddColumn(name + " [" + unit + "]", -1);
    m_grid.SetColumnAlignment(
        curve.GetStyle() == KVR_PLOT_TEXT_VALUES ? KVR_ANCHOR_MIDDLE_LEFT : KVR_ANCHOR_MIDDLE_RIGHT,
        int(k) + 1);
  }
  m_grid.SetCellColors(0, 0xFFFFFF, m_owner->GetSettings().AxesFontDesc);
  m_grid.SetColumnColors(0xFF0000, 0xC0C0C0, m_owner->GetSettings().LegendFontDesc);
  m_grid.m_csvCommands = 0;
  m_grid.SetHeaderVisible(true);
  m_grid.SetFirstColumnFixed(true);
  m_grid.SetGridWidth(1, false);
  m_grid.SetGridColor(0xFF0000);
  m_grid.m_selectionMode = KVR_SELECT_NONE;
  m_grid.SetHeaderHeight(m_grid.m_rowHeight * 3 / 2);
}

// Writes the requested cells, both bounds included. A bound outside the table is replaced by the
// table's own edge, so four times -1 means everything. Each column is passed twice, first to find
// the decimals it needs and then to write it with the same number in every row of the range.
void CKVRCurveTableDialog::FillRows(int firstColumn, int lastColumn, int firstRow, int lastRow) {
  const std::vector<CKVRPlot*> curves = ListedCurves(*m_owner);
  const int columns = int(curves.size()) + 1;
  if (firstColumn < 0 || firstColumn >= columns) firstColumn = 0;
  if (lastColumn < 0 || lastColumn >= columns) lastColumn = columns - 1;
  if (firstRow < 0 || firstRow >= m_rowCount) firstRow = 0;
  if (lastRow < 0 || lastRow >= m_rowCount) lastRow = m_rowCount - 1;
  if (m_rowCount == 0 || firstRow > lastRow) return;
  const CKVRXAxis* xAxis = m_owner->GetXAxis();
  const bool dateTime = IsDateTimeAxis(*m_owner);
  const int n = lastRow - firstRow + 1;
  std::vector<CKVRString> texts(static_cast<size_t>(n));
  CKVRString unit;
  if (firstColumn == 0 && xAxis != nullptr) {
    const CKVRXAxis::LabelLookups lookups(*xAxis);
    // Starts above any possible text length, so the first row's count always replaces it.
    int common = 1 << 30, decimals = 0;
    for (int r = firstRow; r <= lastRow; ++r) {
      CKVRString& text = texts[size_t(r - firstRow)];
      const double x = m_mergedX.GetValue(uint32_t(r));
      if (dateTime) {
        const CKVRTimeStamp t = m_startTime.PlusSeconds(x);
        text = t.FormatNumericDate(m_language == 1) + " " + t.FormatTime(6, true);
        // The row with the fewest trailing zeros decides for all: fractions .250000 and .500000
        // have 4 and 5, so 4 characters are cut, leaving .25 and .50 in line.
        common = std::min(common, TrailingZeros(text));
      } else {
        xAxis->FormatValue(x, text, unit, 6);
        decimals = std::max(decimals, CountDecimals(text, false));
      }
    }
    for (int r = firstRow; r <= lastRow; ++r) {
      CKVRString& text = texts[size_t(r - firstRow)];
      if (dateTime)
        text = text.Left(text.GetLength() - common);
      else
        xAxis->FormatValue(m_mergedX.GetValue(uint32_t(r)), text, unit, decimals);
      // Rows are numbered from the start of the requested range, not of the table: with firstRow =
      // 100, table row 103 goes to grid row 3. When the whole table is filled the two are the
      // same.
      m_grid.SetCellText(0, r - firstRow, text);
    }
  }
  // Remembers the sample found for each row, or -1 for none, so the second pass need not search
  // again.
  std::vector<int> sample(static_cast<size_t>(n));
  for (int c = std::max(firstColumn, 1); c <= lastColumn; ++c) {
    const CKVRPlot& curve = *curves[size_t(c - 1)];
    const CKVRChannel& channel = *curve.GetChannel();
    // A channel whose x is not sorted is searched for every row in its
    // samples sorted once, not in all its samples.
    std::optional<UnsortedSamples> sorted;
    if (channel.XMode == KVR_XMODE_EXPLICIT && !channel.XAscending) sorted.emplace(channel);
    int decimals = 0;
    for (int r = firstRow; r <= lastRow; ++r) {
      const double x = m_mergedX.GetValue(uint32_t(r));
      uint32_t index = 0;
      bool found;
      if (dateTime) {
        // Row x counts from m_startTime, a channel's x from its own start. Going through the
        // absolute time lets channels with different starts share one row.
        const CKVRTimeStamp t = m_startTime.PlusSeconds(x);
        found = sorted ? sorted->FindSampleNear(t.Difference(channel.GetStartTime()).GetTotalSeconds(),
                                                m_tolerance, index)
                       : channel.FindSampleAtTime(t, m_tolerance, index);
      } else {
        found = sorted ? sorted->FindSampleNear(x, m_tolerance, index)
                       : channel.FindSampleAtX(x, m_tolerance, index);
      }
      // A row may come from another curve's x, with no sample of this one within the tolerance.
      // Such a row, like a sample whose flag is not 0, gets an empty cell.
      sample[size_t(r - firstRow)] = found && channel.GetFlag(index) == 0 ? int(index) : -1;
      if (sample[size_t(r - firstRow)] < 0) continue;
      CKVRString text;
      FormatYValue(curve.GetYAxis(), channel.GetValue(index), 6, text, unit);
      decimals = std::max(decimals, CountDecimals(text, false));
    }
    for (int r = firstRow; r <= lastRow; ++r) {
      const int index = sample[size_t(r - firstRow)];
      CKVRString text;
      if (index >= 0) {
        const double v = channel.GetValue(uint32_t(index));
        if (curve.GetStyle() == KVR_PLOT_TEXT_VALUES)
          text = channel.GetTextAtValue(v);
        else
          FormatYValue(curve.GetYAxis(), v, decimals, text, unit);
      }
      // The empty text is written as well, so that a cell does not keep what stood there before.
      m_grid.SetCellText(c, r - firstRow, text);
    }
  }
}

void CKVRCurveTableDialog::Refresh() {
  CWaitCursor wait;
  BuildTable();
  // In virtual mode nothing is filled here; the cells come through OnDataRequest when the grid
  // asks for them.
  if (!m_virtual) FillRows(-1, -1, -1, -1);
  m_grid.Refresh(true, true);
}

void CKVRCurveTableDialog::OnDataRequest(const CKVRSheetRange& request) {
  FillRows(request.firstColumn, request.lastColumn, request.firstRow, request.lastRow);
  // Without a cursor in the chart no row may stay marked as the cursor's.
  if (!m_owner->IsSingleCursor() && !m_owner->IsDoubleCursor()) m_grid.m_highlightedRow = -1;
  m_grid.Refresh(false, true);
}

void CKVRCurveTableDialog::OnCursorMoved() {
  if (!m_owner->IsSingleCursor() && !m_owner->IsDoubleCursor()) return;
  // A table without rows has no row to show.
  if (m_rowCount == 0) return;
  const double x = m_owner->GetCursorX();
  const CKVRChannel& rows =
      IsDateTimeAxis(*m_owner) && m_rowOfOwnTimeX.Length > 0 ? m_rowOfOwnTimeX : m_rowOfX;
  // The lookup can fall between two rows, so 2.6 goes to row 3. The clamp catches a cursor outside
  // the data, and its bounds are in order only because an empty table has already returned.
  const int row = std::clamp(RoundToInt(rows.GetValueAtX(x, false, false)), 0, m_rowCount - 1);
  m_grid.ShowRow(row);
}

BOOL CKVRCurveTableDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  CWaitCursor wait;
  SetIcon(LoadIcon(m_owner->GetResourceHandle(), MAKEINTRESOURCE(kIcon)), TRUE);
  SetWindowText(LoadChartText(10144, m_language, m_owner->GetResourceHandle()).CStr());
  BuildTable();
  RECT client;
  GetClientRect(&client);
  m_grid.SetLanguage(m_language);
  m_grid.Create(this, WS_CHILD | WS_VISIBLE, client, 0, true);
  m_clientRect = client;
  if (!m_virtual) {
    FillRows(-1, -1, -1, -1);
    m_grid.Refresh(false, false);
  }
  // From here on the chart reports cursor moves to this window. OnOK and OnCancel must both take
  // the entry out again, or the chart would go on notifying a closed window.
  m_owner->AddListener(KVR_EVENT_CURSOR_MOVED, kCursorMoved, m_hWnd);
  // Set only once the grid and m_clientRect exist, since OnSize uses both and messages about the
  // size also arrive during creation.
  m_open = 1;
  return TRUE;
}

void CKVRCurveTableDialog::OnOK() {
  // Signed off while m_hWnd is still the handle that was registered, before the dialog ends.
  m_owner->RemoveListener(KVR_EVENT_CURSOR_MOVED, m_hWnd);
  m_open = 0;
  EndDialog(IDOK);
}

void CKVRCurveTableDialog::OnCancel() {
  m_owner->RemoveListener(KVR_EVENT_CURSOR_MOVED, m_hWnd);
  m_open = 0;
  EndDialog(IDCANCEL);
}

void CKVRCurveTableDialog::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  if (!m_open || !m_grid.HasWindow()) return;
  ResizeGridWithDialog(*this, m_grid, m_clientRect, cx, cy);
}

// The smallest size the user can drag the window to, in pixels and with the frame included.
void CKVRCurveTableDialog::OnGetMinMaxInfo(MINMAXINFO* info) { info->ptMinTrackSize = POINT{200, 200}; }

LRESULT CKVRCurveTableDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kDataRequest:
      // The range is read during the call and its address is not kept, so the sender's object need
      // not live longer than that.
      if (lParam != 0) OnDataRequest(*reinterpret_cast<const CKVRSheetRange*>(lParam));
      return 0;
    case kCursorMoved: OnCursorMoved(); return 0;
    // Accepted without effect: an edited cell is not written back to the channel.
    case kCellEdited: return 0;
    default: return CDialog::WindowProc(message, wParam, lParam);
  }
}
