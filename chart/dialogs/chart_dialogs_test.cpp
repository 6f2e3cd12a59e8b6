/*
 * Drives the chart's four dialogs the way a user would and checks both what the controls show and
 * what the chart or axis keeps. Modal dialogs run inside the call that opens them, so a test first
 * queues a script that types and clicks, then opens the dialog, then looks at the outcome. The
 * modeless cursor dialog and value table are opened through the chart, fetched from it and driven
 * by messages. A fixture builds the chart from plain sample lists, and dialog scripts, recorded
 * message boxes and the live window count are shared by the whole process, so the fixture resets
 * or compares them around each test.
 */
#include "chart/dialogs/chart_dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "chart/curve_window/curve_wnd.h"
#include "chart/axes/x_axis.h"
#include "chart/axes/y_axis.h"
#include "platform/clipboard.h"
#include "platform/file_dialog.h"
#include "platform/menu.h"
#include "platform/work_count.h"
#include "tests/support/chart_scene.h"
#include "tests/support/test_support.h"

namespace {

// One curve to plot. When x is given it needs at least as many entries as y, because samples are
// paired by the index of y.
struct Series {
  const char* name;
  const char* unit;
  std::vector<double> x;  // explicit x; empty: equidistant 0, 1, 2 ...
  std::vector<double> y;
};

// Owns the chart and the channels it plots. A test calls Make, once or several times, and reaches
// the curves through Curve.
class ChartDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    KVRClearDialogScripts();
    KVRClearMessageBoxCalls();
    // Taken before a chart exists, so that TearDown can tell whether a test left a window open.
    windows = KVRLiveWindowCount();
  }
  void TearDown() override {
    // The chart must go first. Members are destroyed in reverse order of declaration, so without
    // this reset the channels would be freed before the chart that was given pointers to them, and
    // the chart's own window would still be counted below.
    chart.reset();
    EXPECT_EQ(KVRLiveWindowCount(), windows) << "no window left behind";
  }
  // Builds a new chart that replaces an earlier one, so loops can call it for each case. Channels
  // from earlier calls stay in the list until the fixture ends. A failed ASSERT in here leaves
  // only this function, not the calling test.
  void Make(const std::vector<Series>& series, int language = 1) {
    chart = std::make_unique<CKVRCurveWnd>();
    ASSERT_TRUE(chart->Create("chart", 640, 480));
    chart->CreateBackBuffer();
    std::vector<CKVRChannel*> list;
    for (const Series& s : series) {
      auto c = std::make_unique<CKVRChannel>();
      c->Name = s.name;
      c->Unit = s.unit;
      if (!s.x.empty()) {
        // The explicit mode is set before the first pair is appended.
        c->SetXMode(KVR_XMODE_EXPLICIT);
        for (size_t i = 0; i < s.y.size(); ++i) c->AppendXY(s.x[i], s.y[i]);
      } else {
        for (double v : s.y) c->AppendValue(v);
      }
      // The raw pointer is noted before the unique_ptr is moved away on the next line; the object
      // itself stays at the same address.
      list.push_back(c.get());
      channels.push_back(std::move(c));
    }
    // Drawing stays off while the curves are added and comes back on once they are all in.
    chart->EnableDrawing(false, false);
    chart->AddChannels(list);
    chart->EnableDrawing(true, true);
    language_ = language;
    (void)language_;
  }
  // Curves are numbered in the order in which Make was given them, starting at 0.
  CKVRPlot* Curve(int i) { return chart->GetCurve(i, true); }
  std::unique_ptr<CKVRCurveWnd> chart;
  std::vector<std::unique_ptr<CKVRChannel>> channels;
  int windows = 0;
  int language_ = 1;
};

// Reads the live control and not the dialog's member, so a value that was computed but never put
// back on the screen is noticed.
std::string Text(HWND dialog, int id) { return KVRWindowText(GetDlgItem(dialog, id)); }

// ---- clipboard size ---------------------------------------------------------------

TEST_F(ChartDialogs, ClipboardSizesAreKeptWithinOneToFiftyCentimetres) {
  Make({{"a", "V", {}, {1, 2, 3}}});
  using D = CKVRClipDialog;
  // A field is rewritten only if it had to be corrected or was spun: "50" and "12cm" stay as
  // typed, since they read as 50 and 12, while "12cm" with one step up becomes "12.1". A negative
  // delta raises the value by 0.1 and a positive one lowers it. The limits hold after the step
  // too: 50.0 + 0.1 goes back to 50.0. Unreadable text counts as 1.0 before the step, so "nan"
  // raised once gives "1.1".
  struct Case {
    const char* start;  // width text typed first
    int spin;           // 0: no spin; else the up-down delta
    const char* width;  // the field afterwards
  } cases[] = {
      // Only decimal numbers count (no NaN, infinity or hexadecimal form), and what follows one is ignored.
      {"0.5", 0, "1.0"},    {"", 0, "1.0"},         {"abc", 0, "1.0"},    {"60", 0, "50.0"},
      {"50.0", -1, "50.0"}, {"1.0", 1, "1.0"},      {"12.3", 1, "12.2"},  {"12.3", -1, "12.4"},
      {"7.25", 0, "7.25"},  {"50", 0, "50"},        {"nan", 0, "1.0"},    {"-nan", 0, "1.0"},
      {"inf", 0, "1.0"},    {"infinity", 0, "1.0"}, {"nan", -1, "1.1"},   {"0x10", 0, "1.0"},
      {"0x1p5", 0, "1.0"},  {"12cm", 0, "12cm"},    {"12cm", -1, "12.1"}, {" 1e1", 0, " 1e1"},
      {".5e2", 0, ".5e2"},  {"1e999", 0, "50.0"},   {"1e-999", 0, "1.0"}, {"-5", 0, "1.0"},
  };
  for (const Case& c : cases) {
    std::string seen;
    // Queued before the command below, because that SendMessage returns only after the modal
    // dialog has ended. For the same reason the script may capture locals by reference.
    KVRPushDialogScript([&](HWND dlg, UINT id) {
      EXPECT_EQ(id, D::kTemplate);
      KVRTypeDlgItemText(dlg, D::kWidthEdit, c.start);
      if (c.spin != 0) {
        EXPECT_EQ(KVRSpinUpDown(GetDlgItem(dlg, D::kWidthSpin), c.spin), 0);
      }
      // Read while the dialog is still open; its controls are gone after the click on Cancel.
      seen = Text(dlg, D::kWidthEdit);
      KVRClickDlgItem(dlg, IDCANCEL);
    });
    chart->SendMessage(WM_COMMAND, 49003, 0);
    EXPECT_EQ(seen, c.width) << c.start << " spin " << c.spin;
  }
}

TEST_F(ChartDialogs, TheClipboardDialogShowsTheStoredSizeAndKeepsWhatOkConfirms) {
  Make({{"a", "V", {}, {1, 2, 3}}});
  using D = CKVRClipDialog;
  // Width is typed and height is spun, so both ways of entering a size must reach the chart: 8.5
  // as typed, and 15.0 plus one step of 0.1 gives 15.1.
  KVRPushDialogScript([&](HWND dlg, UINT) {
    EXPECT_EQ(Text(dlg, D::kWidthEdit), "15.0");
    EXPECT_EQ(Text(dlg, D::kHeightEdit), "15.0");
    EXPECT_EQ(KVRWindowText(dlg), "Clipboard size") << "caption in the chart's language";
    EXPECT_FALSE(Text(dlg, D::kWidthLabel).empty());
    KVRTypeDlgItemText(dlg, D::kWidthEdit, "8.5");
    KVRSpinUpDown(GetDlgItem(dlg, D::kHeightSpin), -1);
    KVRClickDlgItem(dlg, IDOK);
  });
  EXPECT_EQ(chart->AskClipboardSize(), IDOK);
  EXPECT_EQ(chart->GetClipWidthCm(), 8.5);
  EXPECT_EQ(chart->GetClipHeightCm(), 15.1);
  KVRPushDialogScript([&](HWND dlg, UINT) {
    EXPECT_EQ(Text(dlg, D::kWidthEdit), "8.5");
    KVRTypeDlgItemText(dlg, D::kWidthEdit, "30");
    KVRClickDlgItem(dlg, IDCANCEL);
  });
  EXPECT_EQ(chart->AskClipboardSize(), IDCANCEL);
  EXPECT_EQ(chart->GetClipWidthCm(), 8.5) << "a cancelled dialog changes nothing";
  // No script is queued for this third run, and a dialog without one ends as cancelled.
  EXPECT_EQ(chart->AskClipboardSize(), IDCANCEL) << "nobody at the screen";
}

// ---- Y axis ---------------------------------------------------------------------------

TEST_F(ChartDialogs, TheYAxisDialogShowsTheAxisInItsDisplayUnit) {
  // For type 1, the logarithmic axis, min and max are exponents. The range 0 to 3 therefore shows
  // as 10^0 = 1 to 10^3 = 1000 V. With unit type 3 the shown numbers are also divided by 1000:
  // 10^0 V is 0.001 kV and 10^4 V is 10 kV. The linear 5000 V shows as 5 kV.
  struct Case {
    int type, unitType;
    double min, max;
    const char* unit;
    double shownMin, shownMax;
  } cases[] = {
      {0, 3, 0, 5000, "kV", 0, 5},
      {1, 0, 0, 3, "V", 1, 1000},
      {1, 3, 0, 4, "kV", 0.001, 10},
  };
  for (const Case& c : cases) {
    Make({{"volts", "V", {}, {0, 1000, 5000}}});
    CKVRYAxis* axis = Curve(0)->GetYAxis();
    axis->SetType(c.type);
    axis->SetUnitType(c.unitType);
    axis->SetRange(c.min, c.max, false);
    axis->SetTicks(c.type == 1 ? 1.0 : 1000.0, false);
    // This dialog is never run. FillYAxisDialog only sets its members, so they can be checked
    // without any controls.
    CKVRYDialogReader dialog(chart.get());
    chart->FillYAxisDialog(axis, dialog);
    EXPECT_STREQ(dialog.m_unitText.CStr(), c.unit) << c.type << "/" << c.unitType;
    EXPECT_NEAR(dialog.m_minimum, c.shownMin, 1e-12) << c.type << "/" << c.unitType;
    EXPECT_NEAR(dialog.m_maximum, c.shownMax, 1e-9) << c.type << "/" << c.unitType;
    // The tick width of a logarithmic axis is 10^step, not divided.
    EXPECT_NEAR(dialog.m_tickWidth, c.type == 1 ? 10.0 : 1.0, 1e-12) << c.type << "/" << c.unitType;
    // Setting a range and a tick width on the axis makes both fixed, and 1 is kFixed in each radio
    // group.
    EXPECT_EQ(dialog.m_rangeMode, 1);
    EXPECT_EQ(dialog.m_tickMode, 1);
  }
}

TEST_F(ChartDialogs, RadioButtonsShowHideAndEnableTheirFields) {
  Make({{"volts", "V", {}, {0, 1, 2}}});
  CKVRYAxis* axis = Curve(0)->GetYAxis();
  // Fixes the range and leaves the ticks automatic, so the dialog opens with one radio group in
  // each state.
  axis->SetRange(0, 10, false);
  using D = CKVRYDialogReader;
  KVRPushDialogScript([&](HWND dlg, UINT id) {
    EXPECT_EQ(id, D::kTemplate);
    // Hidden and disabled are checked apart: the range and tick fields disappear when they do not
    // apply, while the zero-centred box stays visible and is only greyed.
    auto shown = [&](int item) { return IsWindowVisible(GetDlgItem(dlg, item)) != FALSE; };
    auto enabled = [&](int item) { return IsWindowEnabled(GetDlgItem(dlg, item)) != FALSE; };
    EXPECT_EQ(KVRWindowText(dlg), "Y axis: volts");
    EXPECT_TRUE(shown(D::kMinimum) && shown(D::kMaximum) && shown(D::kMinUnit));
    EXPECT_FALSE(enabled(D::kZeroCentered));
    EXPECT_FALSE(shown(D::kTickWidth)) << "automatic ticks";
    EXPECT_EQ(SendMessage(GetDlgItem(dlg, D::kCombo1), CB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(SendMessage(GetDlgItem(dlg, D::kCombo2), CB_GETCOUNT, 0, 0), 3);
    EXPECT_FALSE(KVRTypeDlgItemText(dlg, D::kEdit, "x")) << "read-only without the dialog flag";
    // An automatic range hides the bounds together with their labels and units, and it is the only
    // range mode in which zero-centring can be chosen.
    KVRClickDlgItem(dlg, D::kRangeAuto);
    EXPECT_FALSE(shown(D::kMinimum) || shown(D::kMaximum) || shown(D::kMinLabel) || shown(D::kMaxUnit));
    EXPECT_TRUE(enabled(D::kZeroCentered));
    KVRClickDlgItem(dlg, D::kTickFixed);
    EXPECT_TRUE(shown(D::kTickWidth) && shown(D::kTickLabel) && shown(D::kTickUnit));
    KVRClickDlgItem(dlg, D::kRangeFixed);
    EXPECT_TRUE(shown(D::kMinimum));
    EXPECT_FALSE(enabled(D::kZeroCentered));
  });
  // The script ends without clicking OK or Cancel, and the run then counts as cancelled.
  EXPECT_EQ(chart->OpenYAxisDialog(axis), IDCANCEL);
  EXPECT_EQ(chart->GetYAxisDialog(), nullptr) << "the dialog is deleted after its run";
}

TEST_F(ChartDialogs, OkAppliesAFixedRangeAndAnInvalidNumberKeepsTheDialogOpen) {
  Make({{"volts", "V", {}, {0, 1, 2}}});
  CKVRYAxis* axis = Curve(0)->GetYAxis();
  axis->SetRange(0, 10, false);
  using D = CKVRYDialogReader;
  bool stayed = false;
  KVRPushDialogScript([&](HWND dlg, UINT) {
    KVRTypeDlgItemText(dlg, D::kMinimum, "abc");
    KVRClickDlgItem(dlg, IDOK);
    // Has to be sampled here, between the two clicks on OK. After the run the dialog is gone
    // whichever click closed it.
    stayed = IsWindowVisible(dlg) != FALSE;
    KVRTypeDlgItemText(dlg, D::kMinimum, "-2");
    KVRTypeDlgItemText(dlg, D::kMaximum, "4");
    KVRClickDlgItem(dlg, IDOK);
  });
  EXPECT_EQ(chart->OpenYAxisDialog(axis), IDOK);
  EXPECT_TRUE(stayed);
  // Exactly one message: the rejected "abc" raised it, and the second OK went through without
  // another.
  EXPECT_EQ(KVRMessageBoxCalls().size(), 1u);
  EXPECT_EQ(axis->GetMin(), -2.0);
  EXPECT_EQ(axis->GetMax(), 4.0);
  EXPECT_FALSE(axis->m_axisAuto);

  // A logarithmic axis shows 10^min .. 10^max; a bound of 0 would be -infinity.
  axis->SetType(1);
  axis->SetRange(0, 2, false);
  KVRPushDialogScript([&](HWND dlg, UINT) {
    EXPECT_EQ(Text(dlg, D::kMinimum), "1");
    // Zero has no logarithm, so a zero minimum or tick width cannot be applied to this axis. OK
    // still closes the dialog, and the axis keeps 0 to 2 with a finite step.
    KVRTypeDlgItemText(dlg, D::kMinimum, "0");
    KVRTypeDlgItemText(dlg, D::kTickWidth, "0");
    KVRClickDlgItem(dlg, IDOK);
  });
  EXPECT_EQ(chart->OpenYAxisDialog(axis), IDOK);
  EXPECT_EQ(axis->GetMin(), 0.0);
  EXPECT_EQ(axis->GetMax(), 2.0);
  EXPECT_TRUE(std::isfinite(axis->GetStep()));
  KVRPushDialogScript([&](HWND dlg, UINT) {
    KVRTypeDlgItemText(dlg, D::kMinimum, "0.1");
    KVRTypeDlgItemText(dlg, D::kMaximum, "1000");
    KVRClickDlgItem(dlg, IDOK);
  });
  chart->OpenYAxisDialog(axis);
  // The typed bounds are turned back into exponents: log10(0.1) = -1 and log10(1000) = 3. The
  // tolerance allows for rounding in the logarithm.
  EXPECT_NEAR(axis->GetMin(), -1.0, 1e-12);
  EXPECT_NEAR(axis->GetMax(), 3.0, 1e-12);
}

TEST_F(ChartDialogs, TheEarlierValuesButtonLoadsTheStateBeforeTheFirstAppliedChange) {
  Make({{"volts", "V", {}, {0, 1, 2}}});
  CKVRYAxis* axis = Curve(0)->GetYAxis();
  axis->SetRange(0, 10, false);
  using D = CKVRYDialogReader;
  // Opens the dialog, types a new range and confirms it. The button is clicked before the typing,
  // so whatever it may load is overwritten by min and max.
  auto setRange = [&](const char* min, const char* max) {
    KVRPushDialogScript([=](HWND dlg, UINT) {
      KVRClickDlgItem(dlg, D::kLoadEarlier);  // nothing to load yet
      KVRTypeDlgItemText(dlg, D::kMinimum, min);
      KVRTypeDlgItemText(dlg, D::kMaximum, max);
      KVRClickDlgItem(dlg, IDOK);
    });
    chart->OpenYAxisDialog(axis);
  };
  KVRPushDialogScript([&](HWND dlg, UINT) {
    KVRClickDlgItem(dlg, D::kLoadEarlier);
    EXPECT_EQ(Text(dlg, D::kMaximum), "10") << "no applied change yet: the fields stay";
    KVRClickDlgItem(dlg, IDOK);
  });
  chart->OpenYAxisDialog(axis);
  // Confirming a dialog in which nothing was altered must not record an earlier state.
  EXPECT_EQ(axis->GetBeforeDialog(), nullptr) << "nothing changed";
  // The range goes from 0..10 to 1..5 and then to 2..3. The recorded state comes from before the
  // first change and is not replaced by the second, so the button must bring back 0 and 10, not 1
  // and 5.
  setRange("1", "5");
  setRange("2", "3");
  EXPECT_EQ(axis->GetMin(), 2.0);
  ASSERT_NE(axis->GetBeforeDialog(), nullptr);
  KVRPushDialogScript([&](HWND dlg, UINT) {
    EXPECT_EQ(Text(dlg, D::kMinimum), "2");
    KVRClickDlgItem(dlg, D::kLoadEarlier);
    // The button only fills the fields; the axis takes the values over with the OK that follows.
    EXPECT_EQ(Text(dlg, D::kMinimum), "0");
    EXPECT_EQ(Text(dlg, D::kMaximum), "10");
    KVRClickDlgItem(dlg, IDOK);
  });
  chart->OpenYAxisDialog(axis);
  EXPECT_EQ(axis->GetMin(), 0.0);
  EXPECT_EQ(axis->GetMax(), 10.0);
}

TEST_F(ChartDialogs, ADoubleClickOnAnAxisWithAShownCurveOpensItsDialog) {
  Make({{"volts", "V", {}, {0, 1, 2}}});
  CKVRYAxis* axis = Curve(0)->GetYAxis();
  // A copy, so the click positions stay fixed even if hiding the curve later changes the layout.
  const CKVRIntRect r = axis->m_scaleRect;
  const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  int runs = 0;
  KVRPushDialogScript([&](HWND, UINT id) { runs += id == CKVRYDialogReader::kTemplate; });
  KVRSendMouse(chart->m_hWnd, WM_LBUTTONDBLCLK, x, y);
  EXPECT_EQ(runs, 1);
  // From here on the check is that nothing opens. The count of modal runs must stay the same over
  // two clicks: one beside the axis, and one on the axis after its only curve is hidden.
  const int before = KVRModalDialogRuns();
  KVRSendMouse(chart->m_hWnd, WM_LBUTTONDBLCLK, r.right + 50, y);  // in the plot, not on the axis
  Curve(0)->SetState(0, false);
  KVRSendMouse(chart->m_hWnd, WM_LBUTTONDBLCLK, x, y);  // the axis carries no shown curve
  EXPECT_EQ(KVRModalDialogRuns(), before);
  KVRClearDialogScripts();
}

// In chart mode 4 a double click on a gauge's ring opens the dialog of its
// axis; inside the ring nothing opens.
TEST_F(ChartDialogs, ADoubleClickOnAGaugeRingOpensItsAxisDialog) {
  Make({{"volts", "V", {}, {0, 1, 2}}});
  chart->SetChartMode(4, -1, "");
  chart->RelayoutAndUpdate();
  ASSERT_EQ(chart->GetChartMode(), 4);
  const CKVRPlot* gauge = Curve(0);
  // The click below lands 10 pixels inside the outer edge. A radius above 25 keeps that point more
  // than 15 pixels from the centre, so the two clicks hit clearly different places.
  ASSERT_GT(gauge->m_gaugeRadius, 25);
  const POINT centre = gauge->m_gaugeCentre;
  int runs = 0;
  KVRPushDialogScript([&](HWND, UINT id) { runs += id == CKVRYDialogReader::kTemplate; });
  // Straight above the centre: with a radius of 60 this is 50 pixels up.
  KVRSendMouse(chart->m_hWnd, WM_LBUTTONDBLCLK, centre.x, centre.y - gauge->m_gaugeRadius + 10);
  EXPECT_EQ(runs, 1);
  const int before = KVRModalDialogRuns();
  KVRSendMouse(chart->m_hWnd, WM_LBUTTONDBLCLK, centre.x, centre.y);
  EXPECT_EQ(KVRModalDialogRuns(), before);
  KVRClearDialogScripts();
}

// ---- cursor dialog -------------------------------------------------------------------------

std::vector<std::string> Row(CKVRSpreadsheet& grid, int row) {
  // Returns the texts of one row from left to right, empty cells included, so that a test can
  // compare the whole row at once. Titles are not part of it.
  std::vector<std::string> out;
  for (int c = 0; c < grid.ColumnCount(); ++c) out.push_back(grid.GetCellText(c, row).CStr());
  return out;
}

// The column titles from left to right. Comparing the full list also checks how many columns there
// are and their order.
std::vector<std::string> Titles(CKVRSpreadsheet& grid) {
  std::vector<std::string> out;
  for (int c = 0; c < grid.ColumnCount(); ++c) out.push_back(grid.Column(c)->title.CStr());
  return out;
}

TEST_F(ChartDialogs, TheCursorDialogListsTheShownCurvesAtBothCursors) {
  Make({{"a", "V", {}, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
        {"b", "V", {}, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
        {"hidden", "V", {}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}});
  Curve(1)->SetStyle(2, false);  // steps, as digital channels draw: still listed
  Curve(2)->SetState(0, false);
  CKVRXAxis* x = chart->GetXAxis();
  const int p2 = x->ValueToPixel(2.0), p8 = x->ValueToPixel(8.0);
  // The cursors are passed in reverse, the one at x = 8 first, to show that the dialog sorts them
  // by pixel.
  CKVRChartTestAccess::SetCursors(*chart, 2, p8, p2);
  chart->OpenCursorDialog();
  CKVRCursorDialog* d = chart->GetCursorDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->IsWindowVisible());
  EXPECT_EQ(d->m_left, p2) << "left is the smaller pixel";
  CKVRSpreadsheet& grid = d->GetGrid();
  EXPECT_EQ(Titles(grid), (std::vector<std::string>{" ", "L", "R", "R-L", " "}));
  // Two shown curves and the closing X row; the hidden curve gets none.
  ASSERT_EQ(grid.RowCount(), 3);
  const auto a = Row(grid, 0);
  EXPECT_EQ(a[0], "a");
  // A cursor stands on a whole pixel, so its x is only close to 2.0. The curve rises by 10 per
  // unit of x, so an offset of 0.06 in x already makes 0.6 here.
  EXPECT_NEAR(std::stod(a[1]), 20.0, 0.6);
  EXPECT_NEAR(std::stod(a[2]), 80.0, 0.6);
  EXPECT_NEAR(std::stod(a[3]), std::stod(a[2]) - std::stod(a[1]), 1e-9);
  EXPECT_EQ(a[4], "V");
  EXPECT_EQ(grid.Column(1)->cells[0]->textColor, Curve(0)->GetColor());
  EXPECT_EQ(Row(grid, 1)[0], "b");
  EXPECT_EQ(Row(grid, 2)[0], "X");
  EXPECT_NEAR(std::stod(Row(grid, 2)[3]), 6.0, 0.1);
  EXPECT_EQ(Row(grid, 2)[4], "s");
  // Placed at the chart's top-right corner.
  RECT dr, cr;
  d->GetWindowRect(&dr);
  ::GetClientRect(chart->m_hWnd, &cr);
  // The client corner has to be converted to screen coordinates, because GetWindowRect reports the
  // dialog's position in those.
  POINT corner{cr.right, 0};
  ::ClientToScreen(chart->m_hWnd, &corner);
  EXPECT_EQ(dr.right, corner.x);
  EXPECT_EQ(dr.top, corner.y);

  // Statistics between the cursors: samples 2 to 8 of a.
  d->SendMessage(WM_COMMAND, CKVRCursorDialog::kCmdStatistics, 0);
  EXPECT_EQ(GetMenuState(d->GetMenu(), CKVRCursorDialog::kCmdStatistics, MF_BYCOMMAND) & MF_CHECKED,
            UINT(MF_CHECKED));
  // The four statistics columns are inserted before the unit column, which moves from index 4 to
  // index 8.
  EXPECT_EQ(Titles(grid), (std::vector<std::string>{" ", "L", "R", "R-L", "Min", "Max", "Mean",
                                                    "Standard deviation", " "}));
  const auto s = Row(grid, 0);
  // The samples are 20, 30, ... 80, seven in all, with mean 50. Their squared deviations add up to
  // 900 + 400 + 100 + 0 + 100 + 400 + 900 = 2800, and dividing by 7 - 1 = 6 gives a deviation of
  // about 21.6.
  EXPECT_DOUBLE_EQ(std::stod(s[4]), 20.0);
  EXPECT_DOUBLE_EQ(std::stod(s[5]), 80.0);
  EXPECT_DOUBLE_EQ(std::stod(s[6]), 50.0);
  EXPECT_NEAR(std::stod(s[7]), std::sqrt(2800.0 / 6), 0.05) << "the sample standard deviation";
  EXPECT_EQ(s[8], "V");
  EXPECT_EQ(Row(grid, 2)[8], "s") << "the X unit stays in the unit column";

  d->SendMessage(WM_COMMAND, CKVRCursorDialog::kCmdValueDisplay, 0);
  EXPECT_TRUE(chart->GetCursorValueDisplay());
  EXPECT_EQ(GetMenuState(d->GetMenu(), CKVRCursorDialog::kCmdValueDisplay, MF_BYCOMMAND) & MF_CHECKED,
            UINT(MF_CHECKED));
  d->SendMessage(WM_COMMAND, CKVRCursorDialog::kCmdValueDisplay, 0);
  EXPECT_FALSE(chart->GetCursorValueDisplay());

  // Closing the dialog switches the cursors off, which takes the dialog down.
  d->SendMessage(WM_CLOSE, 0, 0);
  // The state is asked of the chart, since d no longer points to a dialog that can be used.
  EXPECT_FALSE(chart->IsDoubleCursor());
  EXPECT_EQ(chart->GetCursorDialog(), nullptr);
}

// The cursor dialog opens at the size of its whole table: every row (the X
// row too) and every column shows, without a scroll bar.
TEST_F(ChartDialogs, TheCursorDialogOpensLargeEnoughForItsWholeTable) {
  // Several row counts, because a window size that happened to fit one table would hide an error
  // in the calculation.
  for (int curves : {1, 3, 6}) {
    SCOPED_TRACE(curves);
    std::vector<Series> series;
    static const char* const kNames[] = {"a", "b", "c", "d", "e", "f"};
    for (int k = 0; k < curves; ++k) series.push_back({kNames[k], "V", {}, {0, 1, 2, 3, 4, 5, double(k)}});
    Make(series);
    CKVRChartTestAccess::SetCursors(*chart, 2, 100, 300);
    chart->OpenCursorDialog();
    CKVRCursorDialog* d = chart->GetCursorDialog();
    ASSERT_NE(d, nullptr);
    const CKVRSpreadsheet& grid = d->GetGrid();
    ASSERT_EQ(grid.RowCount(), curves + 1);
    // Checked besides the sizes below: a scroll bar would itself take away room and could make the
    // other one necessary.
    EXPECT_EQ(grid.m_vScrollShown, 0);
    EXPECT_EQ(grid.m_hScrollShown, 0);
    const RECT& client = grid.ClientRect();
    EXPECT_GE(client.bottom - client.top, grid.FullContentHeight());
    EXPECT_GE(client.right - client.left, grid.ContentWidth());
    chart->CloseCursorDialog();
  }
}

TEST_F(ChartDialogs, TheTwoCursorsCommandOpensTheCursorDialogAndSwitchingThemOffClosesIt) {
  Make({{"a", "V", {}, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}}});
  // The same command switches the two cursors on here and off again at the end of the test.
  chart->SendMessage(WM_COMMAND, 49004, 0);
  ASSERT_TRUE(chart->IsDoubleCursor());
  CKVRCursorDialog* d = chart->GetCursorDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->IsWindowVisible());
  CKVRXAxis* x = chart->GetXAxis();
  // The axis may run in either direction, so its left end is the smaller of the two pixels and its
  // width the absolute difference.
  const int l = std::min(x->m_left, x->m_right), w = std::abs(x->m_right - x->m_left);
  // The cursors start at one and two thirds of the axis. The order of the integer operations
  // matters: a width of 101 gives 101 * 2 / 3 = 67, while twice 101 / 3 would give 66.
  EXPECT_EQ(d->m_left, l + w / 3);
  EXPECT_EQ(d->m_right, l + w * 2 / 3);
  const auto a = Row(d->GetGrid(), 0);
  EXPECT_EQ(a[0], "a");
  CKVRString expected, unit;
  double px = 0, v = 0;
  // The expected text is made from the same pixel with the curve's own formatting, so the cell can
  // be compared exactly and needs no tolerance.
  ASSERT_TRUE(Curve(0)->GetValueAtPixel(l + w / 3, px, v));
  Curve(0)->FormatValue(v, expected, unit);
  EXPECT_EQ(a[1], expected.CStr());
  chart->SendMessage(WM_COMMAND, 49004, 0);
  EXPECT_FALSE(chart->IsDoubleCursor());
  EXPECT_EQ(chart->GetCursorDialog(), nullptr);
}

TEST_F(ChartDialogs, CursorTablesGoToCsvWithTheLanguagesSeparators) {
  Make({{"a", "V", {}, {0, 0.5, 1, 1.5, 2}}});
  CKVRXAxis* x = chart->GetXAxis();
  CKVRChartTestAccess::SetCursors(*chart, 2, x->ValueToPixel(1.0), x->ValueToPixel(3.0));
  chart->OpenCursorDialog();
  CKVRCursorDialog* d = chart->GetCursorDialog();
  ASSERT_NE(d, nullptr);
  CKVRSpreadsheet& grid = d->GetGrid();
  // Known texts replace the computed ones. "on.off" contains a point but is no number, so it must
  // survive the change to decimal commas that turns 1.5 into 1,5.
  grid.SetCellText(1, 0, "1.5");
  grid.SetCellText(2, 0, "on.off");
  grid.SetCellText(3, 0, "-2.25");
  // Language 0 separates with semicolons and writes decimal commas, language 1 uses commas and
  // points. The text is built anew on each call, so setting the member is enough.
  d->m_language = 0;
  const std::string german = d->GetCsvText();
  EXPECT_EQ(german.substr(0, german.find("\r\n") + 2), " ;L;R;R-L; ;\r\n");
  EXPECT_NE(german.find("a;1,5;on.off;-2,25;V;\r\n"), std::string::npos) << german;
  d->m_language = 1;
  const std::string english = d->GetCsvText();
  EXPECT_EQ(english.substr(0, english.find("\r\n") + 2), " ,L,R,R-L, ,\r\n");
  EXPECT_NE(english.find("a,1.5,on.off,-2.25,V,\r\n"), std::string::npos) << english;
  size_t lines = 0;
  for (size_t p = english.find("\r\n"); p != std::string::npos; p = english.find("\r\n", p + 2)) {
    EXPECT_EQ(english[p - 1], ',') << "every line ends with a separator";
    ++lines;
  }
  // The titles, the row of curve a and the X row.
  EXPECT_EQ(lines, 3u);

  d->SendMessage(WM_COMMAND, CKVRCursorDialog::kCmdCopyCsv, 0);
  ASSERT_TRUE(OpenClipboard(nullptr));
  HGLOBAL block = GetClipboardData(RegisterClipboardFormat("CSV"));
  ASSERT_NE(block, nullptr);
  // The string is built up to the first null byte, so this also requires the clipboard block to be
  // terminated. The language is still 1, which is why the English text is expected.
  EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(block))), english);
  GlobalUnlock(block);
  CloseClipboard();
  chart->CloseCursorDialog();
}

TEST_F(ChartDialogs, SavingTheCursorTableAsksBeforeItOverwritesAFile) {
  Make({{"a", "V", {}, {0, 0.5, 1, 1.5, 2}}});
  CKVRXAxis* x = chart->GetXAxis();
  CKVRChartTestAccess::SetCursors(*chart, 2, x->ValueToPixel(1.0), x->ValueToPixel(3.0));
  chart->OpenCursorDialog();
  CKVRCursorDialog* d = chart->GetCursorDialog();
  ASSERT_NE(d, nullptr);
  // A writable array and not a pointer to a literal, because mkdtemp replaces the X characters in
  // place.
  char dir[] = "/tmp/ombra_cursor_csvXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/values";
  DWORD flags = 0;
  // Stands in for the user's choice of a file. The chosen path has no extension; the file is
  // expected with .csv, the default extension of the request. The hook refers to locals of this
  // test and must be removed before they go out of scope.
  SetFileDialogHook([&](const OPENFILENAME& request, std::string& chosen) {
    flags = request.Flags;
    EXPECT_STREQ(request.lpstrDefExt, "csv");
    chosen = path;
    return true;
  });
  // Opens the file afresh each time, in binary so that the CRLF line ends compare unchanged.
  auto read = [&] {
    std::ifstream in(path + ".csv", std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  };
  d->SendMessage(WM_COMMAND, CKVRCursorDialog::kCmdSaveCsv, 0);
  EXPECT_EQ(read(), d->GetCsvText()) << "a new file needs no question";
  EXPECT_TRUE(flags & OFN_FILEMUSTEXIST) << "asked for, and not applied by the save dialog";
  EXPECT_TRUE(KVRMessageBoxCalls().empty());
  // Makes the table differ from the saved file, so that its contents tell whether a later save
  // wrote anything.
  d->GetGrid().SetCellText(1, 0, "changed");
  KVRSetMessageBoxReply(IDNO);
  d->SendMessage(WM_COMMAND, CKVRCursorDialog::kCmdSaveCsv, 0);
  EXPECT_EQ(KVRMessageBoxCalls().size(), 1u);
  EXPECT_EQ(read().find("changed"), std::string::npos) << "No keeps the file";
  KVRSetMessageBoxReply(IDYES);
  d->SendMessage(WM_COMMAND, CKVRCursorDialog::kCmdSaveCsv, 0);
  EXPECT_NE(read().find("changed"), std::string::npos);
  // The reply and the hook outlive the test, and SetUp resets neither, so both are put back here.
  KVRSetMessageBoxReply(IDOK);
  SetFileDialogHook(nullptr);
  // The file goes first, since rmdir removes only an empty directory.
  std::remove((path + ".csv").c_str());
  rmdir(dir);
  chart->CloseCursorDialog();
}

// ---- curve value table ------------------------------------------------------------------

TEST_F(ChartDialogs, TheValueTableMergesTheCurvesXValuesWithinTheTolerance) {
  // Rows are the union of the curves' x values, with values closer than the tolerance of 0.001
  // joined. 1.0004 is 0.0004 away from 1.0 and falls into its row, which keeps the x of 1; 1.002
  // is 0.002 away and gets a row of its own.
  struct Case {
    std::vector<Series> series;
    std::vector<double> rows;
  } cases[] = {
      {{{"a", "V", {}, {1, 2, 3}}, {"b", "V", {0.5, 1.5}, {4, 5}}, {"c", "V", {}, {7, 8, 9}}},
       {0, 0.5, 1, 1.5, 2}},
      {{{"a", "V", {0, 1.0, 2}, {1, 2, 3}}, {"b", "V", {1.0004, 3}, {4, 5}}}, {0, 1, 2, 3}},
      {{{"a", "V", {0, 1.0, 2}, {1, 2, 3}}, {"b", "V", {1.002, 3}, {4, 5}}}, {0, 1, 1.002, 2, 3}},
  };
  for (const Case& c : cases) {
    Make(c.series);
    chart->SendMessage(WM_COMMAND, 49019, 0);
    CKVRCurveTableDialog* t = chart->GetCurveTable();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->IsWindowVisible());
    std::vector<double> rows;
    for (uint32_t i = 0; i < t->m_mergedX.Length; ++i) rows.push_back(t->m_mergedX.GetValue(i));
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(t->m_rowCount, int(c.rows.size()));
    EXPECT_EQ(t->GetGrid().RowCount(), int(c.rows.size()));
    chart->CloseCurveTable();
  }
}

TEST_F(ChartDialogs, TheValueTableFillsEachCurvesCellsWhereItHasASample) {
  Make({{"a", "V", {}, {1, 2, 3}}, {"b", "mV", {0.5, 1.5}, {4.25, 5}}});
  chart->OpenCurveTable();
  CKVRCurveTableDialog* t = chart->GetCurveTable();
  ASSERT_NE(t, nullptr);
  // Without the virtual mode Refresh fills all cells, so grid rows and table rows have the same
  // numbers. The switch takes effect only with the Refresh that follows.
  t->m_virtual = 0;
  t->Refresh();
  CKVRSpreadsheet& grid = t->GetGrid();
  EXPECT_EQ(Titles(grid), (std::vector<std::string>{"X [s]", "a [V]", "b [mV]"}));
  // Curve b has no sample at x = 0, and its cell stays empty instead of showing an interpolated
  // value.
  EXPECT_EQ(Row(grid, 0), (std::vector<std::string>{"0.0", "1", ""}));
  EXPECT_EQ(Row(grid, 1), (std::vector<std::string>{"0.5", "", "4.25"}));
  EXPECT_EQ(Row(grid, 3), (std::vector<std::string>{"1.5", "", "5.00"})) << "the column's common decimals";
  EXPECT_EQ(Row(grid, 4), (std::vector<std::string>{"2.0", "3", ""}));

  // The cursor row: rounded to the nearest row and kept within the table.
  const struct {
    double x;
    int row;
  } cursor[] = {{0.7, 1}, {1.3, 3}, {-5, 0}, {9, 4}};
  // The row x values are 0, 0.5, 1, 1.5 and 2. For 0.7 the distance to 0.5 is 0.2 and to 1 it is
  // 0.3, so row 1 is marked; 1.3 is likewise nearer to 1.5, row 3. Positions outside the table go
  // to its first or last row.
  for (const auto& c : cursor) {
    CKVRChartTestAccess::SetCursors(*chart, 1, chart->GetXAxis()->ValueToPixel(c.x), 0);
    chart->PostEvent(13);  // as a moved cursor posts it
    // The event is only posted, so the highlighted row changes once the message queue has been
    // worked through.
    KVRPumpMessages();
    EXPECT_EQ(grid.m_highlightedRow, c.row) << c.x;
  }
  chart->CloseCurveTable();
}

TEST_F(ChartDialogs, OnADateTimeAxisCurvesAlignByTheirDateTimes) {
  Make({{"a", "V", {}, {1, 2, 3}}, {"b", "V", {0.25, 1.5}, {4, 5}}});
  CKVRTimeStamp start(2024, 3, 1, 12, 0, 0.0);
  // Curve b starts ten seconds after curve a. Rows count seconds from the earlier start, so b's
  // 0.25 and 1.5 become 10.25 and 11.5 and no longer fall between a's samples.
  for (int i = 0; i < 2; ++i) Curve(i)->GetChannel()->StartTime = start.PlusSeconds(i * 10.0);
  chart->SetXAxisType(2, true);
  chart->OpenCurveTable();
  CKVRCurveTableDialog* t = chart->GetCurveTable();
  ASSERT_NE(t, nullptr);
  t->m_virtual = 0;
  t->Refresh();
  std::vector<double> rows;
  for (uint32_t i = 0; i < t->m_mergedX.Length; ++i) rows.push_back(t->m_mergedX.GetValue(i));
  EXPECT_EQ(rows, (std::vector<double>{0, 1, 2, 10.25, 11.5}));
  EXPECT_EQ(t->m_ownTimeX.Length, 2u) << "the later curve in its own time";
  CKVRSpreadsheet& grid = t->GetGrid();
  EXPECT_EQ(Titles(grid)[0], "X [MM/DD/YYYY hh:mm:ss]");
  EXPECT_EQ(Row(grid, 3)[0], "3/1/2024 12:00:10.25");
  EXPECT_EQ(Row(grid, 4)[0], "3/1/2024 12:00:11.50") << "the same trailing characters cut from every row";
  EXPECT_EQ(Row(grid, 0)[0], "3/1/2024 12:00:00.00");
  EXPECT_EQ(Row(grid, 3)[2], "4");
  // Whole seconds only: the fraction goes, the seconds stay.
  Curve(1)->SetState(0, false);
  t->Refresh();
  EXPECT_EQ(Row(grid, 0)[0], "3/1/2024 12:00:00");
  EXPECT_EQ(Row(grid, 2)[0], "3/1/2024 12:00:02");
  chart->CloseCurveTable();
}

// A curve whose x is not sorted finds the sample of each row among its
// samples sorted once, not in a search of all its samples for every row; so
// do the rows' x labelled with the values of such an X channel.
TEST_F(ChartDialogs, TheValueTableOfACurveWhoseXIsNotSortedSearchesItsSamplesOnce) {
  for (const bool labels : {false, true}) {
    SCOPED_TRACE(labels);
    // Builds and checks the table for n samples. Because the contents are checked along with the
    // work, a search that is quick but finds the wrong sample fails too.
    const auto table = [this, labels](int n) {
      // x 0, 2, 1, 3, 5, 4, ...
      Series a{"a", "V", {}, {}}, x{"x", "bar", {}, {}};
      for (int i = 0; i < n; ++i) {
        // Swaps the second and third value in each group of three: i = 1 gives 2, i = 2 gives 1, i
        // = 3 stays 3. The x values are all different but not ascending.
        a.x.push_back(i % 3 == 1 ? i + 1 : i % 3 == 2 ? i - 1 : i);
        a.y.push_back(i);
        x.x.push_back(a.x.back());
        x.y.push_back(0.5 * i);
      }
      Make({a, x});
      // The test would prove nothing if the channel counted as sorted, so this is checked before
      // the table is opened.
      ASSERT_FALSE(Curve(0)->GetChannel()->XAscending);
      if (labels) chart->SetChartMode(KVR_CHART_XY_LABELS, -1, "x");
      chart->OpenCurveTable();
      CKVRCurveTableDialog* t = chart->GetCurveTable();
      ASSERT_NE(t, nullptr);
      t->m_virtual = 0;
      t->Refresh();
      ASSERT_EQ(t->GetGrid().RowCount(), n);
      // The rows keep the curve's order: x 2 and its value 1, then x 1 and 2.
      const std::vector<std::string> one = Row(t->GetGrid(), 1), two = Row(t->GetGrid(), 2);
      if (!labels) {
        // Three columns: x, curve a and curve x. Row 1 reads x 2, value 1 and row 2 reads x 1,
        // value 2, so the first two cells of the rows must mirror each other.
        ASSERT_EQ(one.size(), 3u);
        EXPECT_NE(one[0], one[1]);
        EXPECT_EQ(two[0], one[1]);
        EXPECT_EQ(two[1], one[0]);
      } else {
        // The X channel holds half the curve's value at each x.
        ASSERT_EQ(one.size(), 2u);
        EXPECT_EQ(one[0], "0.5");
        EXPECT_EQ(two[0], "1.0");
      }
      chart->CloseCurveTable();
    };
    // The limit is on how the work grows with the table size and not on a measured time.
    EXPECT_LT(test::WorkGrowth(table, 300), 16.0);
  }
}

TEST_F(ChartDialogs, AVirtualTableFillsTheRowsTheGridAsksForAndIsNoSmallerThan200Pixels) {
  std::vector<double> many(500);
  // Values are twice the row number, so an x cell cannot be mistaken for a value cell.
  for (size_t i = 0; i < many.size(); ++i) many[i] = double(i) * 2;
  Make({{"a", "V", {}, many}});
  chart->OpenCurveTable();
  CKVRCurveTableDialog* t = chart->GetCurveTable();
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->m_virtual);
  CKVRSpreadsheet& grid = t->GetGrid();
  EXPECT_EQ(grid.RowCount(), 500);
  CKVRSheetRange range;
  range.firstColumn = 0, range.lastColumn = 1, range.firstRow = 100, range.lastRow = 104;
  // Plays the part of the grid asking for rows that scroll into view. SendMessage returns after
  // the request is handled, so the address of a local range may be passed.
  t->SendMessage(CKVRCurveTableDialog::kDataRequest, WPARAM(&grid), LPARAM(&range));
  EXPECT_EQ(Row(grid, 0), (std::vector<std::string>{"100", "200"}))
      << "the first requested row in cell row 0";
  EXPECT_EQ(Row(grid, 4), (std::vector<std::string>{"104", "208"}));
  EXPECT_EQ(grid.m_highlightedRow, -1) << "no cursor, no highlighted row";
  // Asks for less than the minimum in both directions; each side must stop at 200.
  KVRUserSizeWindow(t->m_hWnd, 50, 60);
  RECT r;
  t->GetWindowRect(&r);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(r.bottom - r.top, 200);
  RECT client, gridRect;
  t->GetClientRect(&client);
  grid.GetWindowRect(&gridRect);
  // The client rectangle starts at 0, 0, so its right and bottom are its width and height and can
  // be compared with the extent of the grid.
  EXPECT_EQ(gridRect.right - gridRect.left, client.right) << "the grid follows the dialog's size";
  EXPECT_EQ(gridRect.bottom - gridRect.top, client.bottom);
  t->SendMessage(WM_COMMAND, IDCANCEL, 0);
  // Cancel only marks the table as closed. The object still exists and can be read until the chart
  // closes it on the next line.
  EXPECT_FALSE(t->m_open);
  chart->CloseCurveTable();
}

}  // namespace
