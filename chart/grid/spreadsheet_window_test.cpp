/*
 * Tests the grid through its window: a Host acts as parent, simulated mouse, wheel, key and scroll
 * bar input goes in, and the checks read the grid's fields, its pixels and the messages the host
 * recorded. Painting and posted messages take effect when KVRPumpMessages runs. Menus run on a
 * thread of their own, so the menu fixtures install a hook that answers the menu, click, then wait
 * for that thread while pumping. The menu hook, file dialog hook and message box reply outlive a
 * grid, so the fixtures reset them in TearDown.
 */
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "chart/grid/edit_ctrl.h"
#include "chart/grid/spreadsheet.h"
#include "chart/grid/spreadsheet_test_host.h"
#include "platform/clipboard.h"
#include "platform/dialog.h"
#include "platform/edit_control.h"
#include "platform/file_dialog.h"
#include "platform/global_memory.h"
#include "platform/menu.h"
#include "platform/ui_thread.h"
#include "platform/window.h"
#include "tests/support/open_menu.h"
#include "tests/support/test_support.h"

namespace {

using sheet_test::clipboardText;
using sheet_test::Host;
using sheet_test::makePlainGrid;

// Joins one column from top to bottom with a slash after every cell, so a sort order can be
// compared as one string: cells 10, 9 and b give "10/9/b/". An empty cell still leaves its slash,
// and a grid without rows gives an empty string.
std::string column(CKVRSpreadsheet& grid, int c) {
  std::string s;
  for (int r = 0; r < grid.RowCount(); ++r) s += std::string(grid.GetCellText(c, r).CStr()) + "/";
  return s;
}

// The button state is passed with the press but not with the release, as the system reports a
// button that has just gone up.
void click(HWND w, int x, int y) {
  KVRSendMouse(w, WM_LBUTTONDOWN, x, y, MK_LBUTTON);
  KVRSendMouse(w, WM_LBUTTONUP, x, y);
}

TEST(SpreadsheetWindow, CreationRegistersTheClassAndFailsWithoutAParent) {
  Host host;
  CKVRSpreadsheet grid;
  // The corners are given in the wrong order on purpose: left 120 and right 20, top 80 and bottom
  // 10. The window must still come out 100 wide and 70 high.
  ASSERT_EQ(grid.Create(&host, 0, RECT{120, 80, 20, 10}, 0, true), 0);
  char name[64] = {};
  GetClassName(grid.m_hWnd, name, sizeof name);
  EXPECT_STREQ(name, "KVRSpreadsheetClass");
  EXPECT_EQ(GetClassLongPtr(grid.m_hWnd, GCL_STYLE), 0x1828u);
  char title[8] = {};
  GetWindowText(grid.m_hWnd, title, sizeof title);
  EXPECT_STREQ(title, "SST");
  RECT r;
  GetWindowRect(grid.m_hWnd, &r);
  EXPECT_EQ(r.right - r.left, 100) << "the rectangle is normalised";
  EXPECT_EQ(r.bottom - r.top, 70);
  EXPECT_TRUE(IsWindowVisible(grid.m_hWnd));
  EXPECT_EQ(grid.RegisterClass(), -1) << "registered already";

  CKVRSpreadsheet orphan;
  EXPECT_EQ(orphan.Create(nullptr, 0, RECT{0, 0, 10, 10}, 0, false), -1018);
}

TEST(SpreadsheetWindow, ResizingRenewsTheClientAndTellsListeners) {
  Host host;
  CKVRSpreadsheet grid;
  grid.SetLayoutMode(0);
  ASSERT_EQ(grid.Create(&host, 0, RECT{0, 0, 200, 100}, 0, false), 0);
  grid.AddColumn("x", 50);
  grid.AddColumn("a", 50);
  // The fitted layout shares the client height among the rows in whole pixels, so 1000 rows in 100
  // pixels or fewer get a height of 0. HitTest must cope with that below.
  grid.SetRowCount(1000);  // far more rows than pixels
  grid.AddListener(8, WM_USER + 8, host.m_hWnd);
  SetWindowPos(grid.m_hWnd, nullptr, 0, 0, 300, 50, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(grid.ClientRect().right, 300);
  EXPECT_EQ(grid.ClientRect().bottom, 50);
  EXPECT_EQ(host.count(WM_USER + 8), 1);
  EXPECT_EQ(grid.CurrentRowHeight(), 0) << "rows too small to show";
  int row, column;
  grid.HitTest(row, column, 10, 40);  // no division by a zero pitch
  KVRPumpMessages();
  SendMessage(grid.m_hWnd, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(grid.m_hWnd)) << "closing only frees the back bitmap";
  EXPECT_EQ(grid.TextWidth("x", nullptr), 0);
}

TEST(SpreadsheetWindow, AVirtualGridWithRowsOfNoHeightAddsBlocksOnEverySize) {
  Host host;
  CKVRSpreadsheet grid;
  grid.SetLayoutMode(0);
  ASSERT_EQ(grid.Create(&host, 0, RECT{0, 0, 200, 100}, 0, false), 0);
  // Without grid lines nothing is added to the row height. 100 pixels less the 20 of the header
  // leave 80, and 80 / 1000 is 0, so the pitch is 0 too and cannot serve as a divisor for the
  // number of visible rows.
  grid.SetGridWidth(0, false);
  grid.AddColumn("x", 50);
  grid.SetVirtualMode(true);
  grid.SetRowCount(1000);
  ASSERT_EQ(grid.RowPitch(), 0) << "a thousand rows in 80 pixels, no grid lines";
  EXPECT_EQ(grid.RowSlots(), 120);
  // Slots come in blocks of 60, so the grid starts here with two blocks. Three more sizes with a
  // block each would give 300 slots; the limit of three blocks holds it at 180.
  for (int height : {120, 140, 160})
    SetWindowPos(grid.m_hWnd, nullptr, 0, 0, 200, height, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(grid.RowSlots(), 180) << "no block beyond the third";
  KVRPumpMessages();
}

TEST(SpreadsheetWindow, PaintedThroughTheWindowLayer) {
  Host host;
  CKVRSpreadsheet grid;
  makePlainGrid(grid, host, 3);
  grid.SetCellText(1, 1, "");
  grid.m_highlightedRow = 0;
  // The cell changes only become pixels once the pending paint message has been handled, so the
  // pump has to come before GetPixel.
  KVRPumpMessages();
  HDC dc = GetDC(grid.m_hWnd);
  EXPECT_EQ(GetPixel(dc, 10, 30), RGB(227, 227, 227));
  EXPECT_EQ(GetPixel(dc, 10, 50), RGB(255, 255, 255));
  // A COLORREF keeps blue in its high byte, so 0xFF0000 is pure blue, not red.
  EXPECT_EQ(GetPixel(dc, 0, 50), 0xFF0000u);
  ReleaseDC(grid.m_hWnd, dc);
}

// Scans one column of pixels after every scroll step and compares what was drawn with what HitTest
// answers. Drawing and hit testing must use the same offsets, or the two drift apart by a line at
// some scroll position.
TEST(SpreadsheetWindow, PaintAndHitTestAgreeWithTheHeaderShownOrHidden) {
  const int wheel = 0, track = 1, thumb = 2;
  // The amount is a wheel delta for wheel steps, with 120 to a notch, and a scroll bar position in
  // pixels for the other two kinds. Positions such as 30 and 50 are no multiples of the 21 pixel
  // row pitch, and the last wheel step asks for more than the way back to the top.
  const struct {
    int kind, amount;
  } steps[] = {{wheel, -120}, {wheel, -120}, {wheel, 120},  {wheel, 120}, {thumb, 21},
               {track, 30},   {thumb, 50},   {wheel, -240}, {wheel, 480}};
  for (bool header : {true, false}) {
    Host host;
    CKVRSpreadsheet grid;
    makePlainGrid(grid, host, 10);
    grid.SetHeaderVisible(header);
    grid.m_noShading = 1;
    // The red part identifies the row: row 0 has 5, row 1 has 25, row 9 has 185. Pixels are
    // compared for equality, so the colours have to reach the screen unchanged.
    auto colour = [](int row) { return COLORREF(RGB(20 * row + 5, 120, 60)); };
    for (int r = 0; r < 10; ++r) grid.SetCellBackColor(int32_t(colour(r)), -1, r);
    for (const auto& step : steps) {
      if (step.kind == wheel) KVRSendMouse(grid.m_hWnd, WM_MOUSEWHEEL, 10, 10, MAKEWPARAM(0, step.amount));
      if (step.kind == track) KVRScrollAction(grid.m_hWnd, SB_VERT, SB_THUMBTRACK, step.amount);
      if (step.kind == thumb) KVRScrollAction(grid.m_hWnd, SB_VERT, SB_THUMBPOSITION, step.amount);
      KVRPumpMessages();
      // A cell's pixel hits that cell; any other pixel hits nothing, and
      // names a row only when it is the grid line below that row (or above
      // row 0).
      HDC dc = GetDC(grid.m_hWnd);
      int disagreements = 0, first = -1;
      for (int y = 0; y < grid.ClientRect().bottom; ++y) {
        int row = -1, column = -1;
        const bool hit = grid.HitTest(row, column, 10, y);
        const COLORREF pixel = GetPixel(dc, 10, y);
        bool rowColour = false;
        for (int r = 0; r < 10; ++r) rowColour |= pixel == colour(r);
        const COLORREF below = GetPixel(dc, 10, y + 1);
        const bool besideRow = row >= 0 && (below == colour(row) || below == colour(row + 1));
        // The conditional operator binds weaker than the || on both sides. After a hit, a wrong
        // colour or column is a disagreement; without a hit, it is a row's colour under the point,
        // or a named row that does not border on this pixel.
        if (hit ? pixel != colour(row) || column != 0 : rowColour || (row >= 0 && !besideRow)) {
          if (first < 0) first = y;
          ++disagreements;
        }
      }
      ReleaseDC(grid.m_hWnd, dc);
      EXPECT_EQ(disagreements, 0) << "header " << header << ", scrollY " << grid.m_scrollY << ", first at y "
                                  << first;
    }
  }

  // Without the header its band scrolls away first: one notch puts row 0 at the top.
  Host host;
  CKVRSpreadsheet grid;
  makePlainGrid(grid, host, 10);
  grid.SetHeaderVisible(false);
  // The tests above compare drawing with hit testing and would miss an error common to both, so
  // the scroll steps without a header are also checked against fixed row numbers.
  KVRSendMouse(grid.m_hWnd, WM_MOUSEWHEEL, 10, 10, MAKEWPARAM(0, -120));
  int row = -1, column = -1;
  EXPECT_TRUE(grid.HitTest(row, column, 10, 2));
  EXPECT_EQ(row, 0);
  KVRSendMouse(grid.m_hWnd, WM_MOUSEWHEEL, 10, 10, MAKEWPARAM(0, -120));
  EXPECT_TRUE(grid.HitTest(row, column, 10, 2));
  EXPECT_EQ(row, 1) << "then whole rows";
}

TEST(SpreadsheetWindow, ClicksSelectAndSortTheHeader) {
  Host host;
  CKVRSpreadsheet grid;
  makePlainGrid(grid, host, 3);
  const char* keys[] = {"b", "10", "9"};
  for (int r = 0; r < 3; ++r) grid.SetCellText(0, r, keys[r]);

  // The header takes 20 pixels and a line, and so does every row, so row r starts at 21 + 21 * r:
  // y 46 lies in row 1, which covers 42 to 61. Column 0 is 50 wide plus its line, so column 1
  // starts at x 51 and holds x 60.
  click(grid.m_hWnd, 60, 46);  // cell (1, 1)
  EXPECT_EQ(GetFocus(), grid.m_hWnd);
  // IsCellSelected takes the row first, while GetCellText and SetCellText take the column first.
  // Mixing them up goes unnoticed on a cell such as (1, 1), hence the two neighbours checked next.
  EXPECT_TRUE(grid.IsCellSelected(1, 1));
  EXPECT_FALSE(grid.IsCellSelected(1, 2));
  EXPECT_FALSE(grid.IsCellSelected(0, 1));
  EXPECT_EQ(GetCapture(), nullptr);

  // A drag from (0, 0) to (1, 2) spans the range.
  KVRSendMouse(grid.m_hWnd, WM_LBUTTONDOWN, 10, 25, MK_LBUTTON);
  // The first move after the press only fixes where the drag starts; the second one stretches the
  // selection. A test with a single move would not select a range.
  KVRSendMouse(grid.m_hWnd, WM_MOUSEMOVE, 11, 25, MK_LBUTTON);
  KVRSendMouse(grid.m_hWnd, WM_MOUSEMOVE, 120, 46, MK_LBUTTON);
  KVRSendMouse(grid.m_hWnd, WM_LBUTTONUP, 120, 46);
  EXPECT_EQ(grid.m_firstRow, 0);
  EXPECT_EQ(grid.m_lastRow, 1);
  EXPECT_EQ(grid.m_firstColumn, 0);
  EXPECT_EQ(grid.m_lastColumn, 2);

  grid.m_sortOnHeaderClick = 1;
  // The keys are compared as text, not as numbers: "10" comes before "9" because '1' sorts before
  // '9', and letters come after digits.
  const char* orders[] = {"10/9/b/", "b/9/10/", "10/9/b/"};
  for (const char* order : orders) {
    // Separate clicks, not a double click.
    KVRAdvanceClock(GetDoubleClickTime() + 1);
    click(grid.m_hWnd, 10, 5);
    EXPECT_EQ(column(grid, 0), order);
  }
  EXPECT_EQ(grid.Column(0)->sortOrder, 1) << "ascending, descending, ascending";
}

TEST(SpreadsheetWindow, ListenersReplaceTheGridsOwnHandling) {
  Host host;
  CKVRSpreadsheet grid;
  makePlainGrid(grid, host, 3);
  // Each event gets its own message number, WM_USER + 100 + event, so 104 below is the drag and
  // 105 the right click.
  for (int event : {0, 2, 4, 5}) grid.AddListener(event, WM_USER + 100 + event, host.m_hWnd);
  SetFocus(host.m_hWnd);
  KVRSendMouse(grid.m_hWnd, WM_LBUTTONDOWN, 60, 46, MK_LBUTTON);
  KVRSendMouse(grid.m_hWnd, WM_MOUSEMOVE, 70, 50, MK_LBUTTON);  // sets the drag origin
  KVRSendMouse(grid.m_hWnd, WM_MOUSEMOVE, 65, 40, MK_LBUTTON);
  KVRSendMouse(grid.m_hWnd, WM_LBUTTONUP, 65, 40);
  EXPECT_EQ(GetFocus(), host.m_hWnd) << "no focus";
  EXPECT_EQ(grid.m_firstRow, -2) << "no selection";
  EXPECT_EQ(host.count(WM_USER + 100), 1);
  EXPECT_EQ(host.count(WM_USER + 102), 1);
  // Two moves give one drag message: the first, at (70, 50), becomes the origin and reports
  // nothing. The second, at (65, 40), is reported as its distance from there, -5 and -10.
  ASSERT_EQ(host.count(WM_USER + 104), 1);
  for (const MSG& m : host.got)
    if (m.message == WM_USER + 104) {
      // GET_X_LPARAM extends the sign of the 16 bit half. Read as an unsigned word, -5 would come
      // out as 65531.
      EXPECT_EQ(GET_X_LPARAM(m.lParam), -5) << "relative to the first move, negative values kept";
      EXPECT_EQ(GET_Y_LPARAM(m.lParam), -10);
      EXPECT_EQ(m.wParam, reinterpret_cast<WPARAM>(grid.m_hWnd));
    }
  KVRSendMouse(grid.m_hWnd, WM_RBUTTONDOWN, 30, 40);
  ASSERT_EQ(host.count(WM_USER + 105), 1);
  // The click point is packed with y in the high word and x in the low word, here in client
  // coordinates.
  EXPECT_EQ(host.got.back().lParam, LPARAM((40 << 16) | 30));
  // A menu would run on its own UI thread, so a count of 0 shows that none was started.
  EXPECT_EQ(RunningUiThreadCount(), 0) << "no menu";

  grid.AddListener(3, WM_USER + 103, host.m_hWnd);
  KVRSendMouse(grid.m_hWnd, WM_LBUTTONDBLCLK, 60, 46);
  ASSERT_EQ(host.count(WM_USER + 103), 1) << "a double click on a column that is not editable";
  EXPECT_EQ(host.got.back().wParam, 1u);
  EXPECT_EQ(host.got.back().lParam, 1);
}

// A grid that counts the key presses its window receives.
struct KeyCountingGrid : CKVRSpreadsheet {
  int keysReceived = 0;
  // The base class is not called, so a key that got this far would scroll nothing. The scrolling
  // checked below therefore comes from the handling that takes place before the window sees the
  // key.
  void OnKeyDown(UINT, UINT, UINT) override { ++keysReceived; }
};

TEST(SpreadsheetWindow, WheelKeysAndScrollBars) {
  Host host;
  KeyCountingGrid grid;
  makePlainGrid(grid, host, 10);
  // A column of 400 pixels is wider than the client, which makes the horizontal bar necessary as
  // well as the vertical one for the ten rows.
  grid.SetColumnWidth(400, 2);
  grid.m_horizontalScroll = 1;
  // Showing one scroll bar takes room from the client and can change whether the other is needed,
  // so a result of true is followed by a second pass.
  if (grid.UpdateScrollBars()) grid.UpdateScrollBars();
  ASSERT_TRUE(grid.m_vScrollShown);
  ASSERT_TRUE(grid.m_hScrollShown);

  // The offset is zero at the top and negative further down. Two notches of 120 move two rows of
  // 21 pixels, giving -42.
  KVRSendMouse(grid.m_hWnd, WM_MOUSEWHEEL, 10, 10, MAKEWPARAM(0, -240));
  EXPECT_EQ(grid.m_scrollY, -42) << "one row per notch";
  KVRSendMouse(grid.m_hWnd, WM_MOUSEWHEEL, 10, 10, MAKEWPARAM(0, 120));
  EXPECT_EQ(grid.m_scrollY, -21);

  // Keys come through the message loop, typed or posted, and the grid takes
  // its scrolling keys before its window would see them.
  SetFocus(grid.m_hWnd);
  bool typed = false;
  // Alternates between the two ways a key can arrive: odd calls type it, even calls post it to the
  // grid. It returns the running total of keys the window received, so a swallowed key leaves the
  // number unchanged. 'A' is posted and 'B' is typed, which covers both ways for keys that are
  // passed on. Adding or removing a call swaps the ways of the calls after it.
  auto key = [&](int vk) {
    typed = !typed;
    if (typed) {
      KVRSendKey(host.m_hWnd, vk, true);
      KVRSendKey(host.m_hWnd, vk, false);
    } else {
      PostMessage(grid.m_hWnd, WM_KEYDOWN, WPARAM(vk), 1);
      KVRPumpMessages();
    }
    return grid.keysReceived;
  };
  EXPECT_EQ(key(VK_DOWN), 0);
  EXPECT_EQ(grid.m_scrollY, -42);
  EXPECT_EQ(key(VK_HOME), 0);
  EXPECT_EQ(grid.m_scrollY, 0);
  EXPECT_EQ(key(VK_END), 0);
  EXPECT_EQ(grid.m_atEnd, 1);
  EXPECT_EQ(key(VK_RIGHT), 0);
  EXPECT_EQ(grid.m_scrollX, -1) << "one pixel";
  EXPECT_EQ(key(VK_LEFT), 0);
  EXPECT_EQ(grid.m_scrollX, 0);
  EXPECT_EQ(key('A'), 1) << "other keys reach the window";
  EXPECT_EQ(key('B'), 2);

  // Dragging a selection below the client scrolls it a row at a time.
  key(VK_HOME);
  KVRSendMouse(grid.m_hWnd, WM_LBUTTONDOWN, 10, 25, MK_LBUTTON);
  KVRSendMouse(grid.m_hWnd, WM_MOUSEMOVE, 10, 26, MK_LBUTTON);  // the anchor
  // Both moves lie below the client, and each scrolls by one row, so the offset is -42 and the
  // counter is -2.
  KVRSendMouse(grid.m_hWnd, WM_MOUSEMOVE, 10, 120, MK_LBUTTON);
  KVRSendMouse(grid.m_hWnd, WM_MOUSEMOVE, 10, 130, MK_LBUTTON);
  EXPECT_EQ(grid.m_scrollY, -42);
  EXPECT_EQ(grid.m_autoScrollCount, -2);
  // With 42 pixels scrolled away, y 60 stands for 102 in the content. Less the header band that is
  // 81, and 81 / 21 gives row 3.
  KVRSendMouse(grid.m_hWnd, WM_LBUTTONUP, 10, 60);
  EXPECT_EQ(grid.m_firstRow, 0);
  EXPECT_EQ(grid.m_lastRow, 3) << "the release point in the scrolled content";

  KVRScrollAction(grid.m_hWnd, SB_VERT, SB_TOP);
  // 50 / 21 is about 2.4, so the nearest whole row is 2 and the offset becomes -42.
  KVRScrollAction(grid.m_hWnd, SB_VERT, SB_THUMBPOSITION, 50);
  EXPECT_EQ(grid.m_scrollY, -42) << "the thumb snaps to the nearest row";
  KVRScrollAction(grid.m_hWnd, SB_VERT, SB_LINEUP);
  EXPECT_EQ(grid.m_scrollY, -21);
  // The bar counts upwards from 0 while m_scrollY counts downwards, so the two differ in sign.
  EXPECT_EQ(GetScrollPos(grid.m_hWnd, SB_VERT), 21) << "the thumb follows";
  // Horizontal scrolling has no columns to snap to: 30 stays 30, where the vertical thumb would
  // move to a whole row.
  KVRScrollAction(grid.m_hWnd, SB_HORZ, SB_THUMBTRACK, 30);
  EXPECT_EQ(grid.m_scrollX, -30);
}

// Runs the same drag in two layouts, because only the fitted one, 0, takes the width back from the
// neighbouring column.
TEST(SpreadsheetWindow, DraggingABorderResizesTheColumn) {
  for (int layout : {2, 0}) {
    Host host;
    CKVRSpreadsheet grid;
    grid.SetLayoutMode(layout);
    ASSERT_EQ(grid.Create(&host, 0, RECT{0, 0, 200, 100}, 0, false), 0);
    grid.AddColumn("x", 50);
    grid.AddColumn("a", 60);
    grid.SetRowCount(2);
    // y 30 is below the header, so the border can be grabbed beside the rows too.
    KVRSendMouse(grid.m_hWnd, WM_MOUSEMOVE, 51, 30);  // the first column's right border
    EXPECT_EQ(grid.m_resizeArmed, 1);
    // The cursor is stored in the window class, which all grids share. If it were not put back
    // after the drag, every other grid would show the resize cursor as well.
    EXPECT_EQ(GetClassLongPtr(grid.m_hWnd, GCLP_HCURSOR),
              reinterpret_cast<uintptr_t>(LoadCursor(nullptr, IDC_SIZEWE)));
    KVRSendMouse(grid.m_hWnd, WM_LBUTTONDOWN, 51, 30, MK_LBUTTON);
    EXPECT_EQ(GetCapture(), grid.m_hWnd);
    KVRSendMouse(grid.m_hWnd, WM_MOUSEMOVE, 71, 30, MK_LBUTTON);
    KVRSendMouse(grid.m_hWnd, WM_LBUTTONUP, 81, 30);  // released further right than the last move
    // The new width is the distance from the column's left edge to the release point, 81 - 0, not
    // the old width plus the distance dragged, which would be 80. In the fitted layout the second
    // column gives up the 31 pixels gained: 60 - 31 = 29, and the total stays 110.
    EXPECT_EQ(grid.GetColumnWidth(0), 81) << layout;
    EXPECT_EQ(grid.GetColumnWidth(1), layout == 0 ? 60 - 31 : 60) << "the fitted layout keeps the total";
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(grid.m_resizing, 0);
    EXPECT_EQ(GetClassLongPtr(grid.m_hWnd, GCLP_HCURSOR),
              reinterpret_cast<uintptr_t>(LoadCursor(nullptr, IDC_ARROW)));
  }
}

// Follows two editors through their lives: a double click opens one, a second double click or the
// loss of focus ends it, and each end must write the cell once and send event 21 once.
TEST(SpreadsheetWindow, InPlaceEditorCommitsOnceAndReportsTheEdit) {
  Host host;
  CKVRSpreadsheet grid;
  makePlainGrid(grid, host, 3);
  grid.AddListener(21, WM_USER + 21, host.m_hWnd);
  grid.SetCellText(1, 0, "old0");
  grid.SetCellText(1, 1, "old1");
  grid.Column(1)->editable = 1;
  grid.SetColumnAlignment(12, 1);

  KVRSendMouse(grid.m_hWnd, WM_LBUTTONDBLCLK, 60, 25);
  CKVREditCtrl* first = grid.GetEditor();
  ASSERT_NE(first, nullptr);
  HWND edit = first->GetEditWindow();
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_EQ(GetWindowLongPtr(edit, GWL_STYLE) & ES_CENTER, LONG_PTR(ES_CENTER)) << "centred text";
  // Column 0 and its line take 51 pixels, so the cell starts at x 51; the editor stands 3 pixels
  // further in.
  EXPECT_EQ(first->left, 51 + 0 + 3) << "the cell's left edge in the grid's coordinates";
  EXPECT_EQ(first->right - first->left, 60 - 1);
  char text[32] = {};
  GetWindowText(edit, text, sizeof text);
  EXPECT_STREQ(text, "old0");
  SetWindowText(edit, "new0");

  // A second double click ends the first editor with one commit, then opens one.
  KVRSendMouse(grid.m_hWnd, WM_LBUTTONDBLCLK, 60, 46);
  EXPECT_STREQ(grid.GetCellText(1, 0).CStr(), "new0");
  ASSERT_NE(grid.GetEditor(), nullptr);
  // The second double click replaced the first editor, so the window has to be fetched again; the
  // handle from before belongs to the ended one.
  edit = grid.GetEditor()->GetEditWindow();
  // The character lands behind the old text, so the caret stands at the end and nothing is
  // selected when an editor opens. With the text selected, the result would be "!" alone.
  SendMessage(edit, WM_CHAR, '!', 0);
  // Clicking elsewhere in the grid takes the focus from the editor.
  click(grid.m_hWnd, 130, 70);
  EXPECT_STREQ(grid.GetCellText(1, 1).CStr(), "old1!");
  EXPECT_FALSE(IsWindowVisible(grid.GetEditor()->m_hWnd)) << "the ended editor is hidden, not deleted";
  ASSERT_EQ(host.edits.size(), 2u);
  EXPECT_EQ(host.edits[0], "0,1=new0");
  EXPECT_EQ(host.edits[1], "1,1=old1!");
}

TEST(SpreadsheetWindow, EditorPlacementAndSilentEnd) {
  Host host;
  CKVRSpreadsheet grid;
  makePlainGrid(grid, host, 3);
  for (int c = 0; c < 3; ++c) grid.Column(c)->editable = 1;
  // Each alignment code carries a horizontal and a vertical part. ES_LEFT is 0 and cannot be
  // tested as a bit, so the check masks with ES_CENTER | ES_RIGHT and expects 0 for it.
  const struct {
    int alignment;
    DWORD style;
  } cases[] = {{1, ES_RIGHT}, {12, ES_CENTER}, {6, ES_LEFT}, {13, ES_CENTER}, {9, ES_RIGHT}};
  for (const auto& c : cases) {
    grid.SetColumnAlignment(c.alignment, 0);
    KVRSendMouse(grid.m_hWnd, WM_LBUTTONDBLCLK, 10, 46);
    CKVREditCtrl* editor = grid.GetEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(DWORD(GetWindowLongPtr(editor->GetEditWindow(), GWL_STYLE)) & (ES_CENTER | ES_RIGHT), c.style)
        << c.alignment;
    const int h = editor->bottom - editor->top;
    EXPECT_GT(h, 0);
    const int top = 20 + 1 + 21 + 4;  // the cell's drawn top + 4
    // The free space in the cell is 20 - 1 less the editor's height. Codes 6, 9 and 12 put half of
    // it above the editor, 13 puts all of it there, and code 1 none. With a height of 13 that
    // makes 3, 6 and 0 pixels.
    const int e = c.alignment == 6 || c.alignment == 9 || c.alignment == 12 ? (20 - 1 - h) / 2
                  : c.alignment == 13                                       ? 20 - 1 - h
                                                                            : 0;
    EXPECT_EQ(editor->top, top + e) << c.alignment;
    EXPECT_EQ(editor->left, 0 + 0 + 3);
  }

  // A message of 0 ends the editing silently.
  CKVREditCtrl quiet(&host);
  quiet.text = "abc";
  ASSERT_TRUE(quiet.Create(&host));
  // Counted after Create, so that messages sent while the editor is set up are not taken for a
  // report of its end.
  const size_t before = host.got.size();
  SetFocus(host.m_hWnd);
  EXPECT_TRUE(quiet.HasEnded());
  EXPECT_STREQ(quiet.GetText().CStr(), "abc");
  EXPECT_EQ(host.got.size(), before);

  // The editor's text colour goes to the edit control's context while it paints.
  CKVREditCtrl coloured(&host);
  coloured.textColor = 0x0000FF;
  coloured.border = 1;
  ASSERT_TRUE(coloured.Create(&host));
  EXPECT_TRUE(GetWindowLongPtr(coloured.GetEditWindow(), GWL_STYLE) & WS_BORDER);
  HDC dc = CreateCompatibleDC(nullptr);
  // Sends by hand what an edit control sends its parent before it paints, with the context in
  // wParam and the control in lParam. A memory context is enough to see the colour arrive.
  SendMessage(coloured.m_hWnd, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
              reinterpret_cast<LPARAM>(coloured.GetEditWindow()));
  EXPECT_EQ(GetTextColor(dc), 0x0000FFu);
  DeleteDC(dc);
}

// A host that rebuilds the grid when it hears of an edit: one column, not
// editable, and two rows.
struct RebuildingHost : Host {
  CKVRSpreadsheet* grid = nullptr;
  LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
    // The base class goes first, while the grid and the editor that sent the message still exist.
    // After Clear, data belonging to the editor can no longer be read.
    const LRESULT r = Host::WindowProc(message, w, l);
    if (message == WM_USER + 21 && grid != nullptr) {
      grid->Clear();
      grid->AddColumn("n", 80);
      grid->SetRowCount(2);
    }
    return r;
  }
};

// The edit event may rebuild the grid and so delete the editor that sent it:
// the edit is reported once, the editor is gone, and a double click whose
// cell went with the rebuild opens nothing.
TEST(SpreadsheetWindow, AHostRebuildingTheGridOnAnEditDeletesTheEditorSafely) {
  for (const bool byDoubleClick : {false, true}) {
    SCOPED_TRACE(byDoubleClick ? "ended by a double click on another cell" : "ended by the focus leaving");
    RebuildingHost host;
    CKVRSpreadsheet grid;
    makePlainGrid(grid, host, 3);
    grid.AddListener(21, WM_USER + 21, host.m_hWnd);
    // Column 2 is editable as well, so without the rebuild the second double click would open an
    // editor there. That makes a missing editor the result of the rebuild and not of a locked
    // column.
    grid.Column(1)->editable = grid.Column(2)->editable = 1;
    host.grid = &grid;
    // Taken before the editor opens. An editor that ends normally is merely hidden and would still
    // count; here the count must return to this value.
    const int windows = KVRLiveWindowCount();
    KVRSendMouse(grid.m_hWnd, WM_LBUTTONDBLCLK, 60, 25);  // row 0, column 1
    ASSERT_NE(grid.GetEditor(), nullptr);
    SetWindowText(grid.GetEditor()->GetEditWindow(), "edited");
    if (byDoubleClick)
      KVRSendMouse(grid.m_hWnd, WM_LBUTTONDBLCLK, 130, 46);  // row 1, column 2
    else
      SetFocus(host.m_hWnd);
    EXPECT_EQ(host.edits, std::vector<std::string>{"0,1=edited"});
    EXPECT_EQ(grid.GetEditor(), nullptr);
    EXPECT_EQ(grid.ColumnCount(), 1);
    EXPECT_EQ(KVRLiveWindowCount(), windows) << "the editor and its edit control are gone";
  }
}

TEST(SpreadsheetWindow, AnEditorKeepsItsRowWhileTheGridScrolls) {
  for (bool isVirtual : {true, false}) {
    Host host;
    CKVRSpreadsheet grid;
    grid.SetLayoutMode(2);
    ASSERT_EQ(grid.Create(&host, 0, RECT{0, 0, 200, 100}, 0, false), 0);
    grid.AddColumn("x", 50);
    grid.SetVirtualMode(isVirtual);
    grid.SetRowCount(100);
    if (grid.UpdateScrollBars()) grid.UpdateScrollBars();
    grid.AddListener(21, WM_USER + 21, host.m_hWnd);
    grid.Column(0)->editable = 1;
    // The text of slot 1 before any editing, needed in virtual mode to show that the commit left
    // this slot alone.
    const std::string before = grid.GetCellText(0, 1).CStr();

    KVRSendMouse(grid.m_hWnd, WM_LBUTTONDBLCLK, 10, 46);  // row 1
    CKVREditCtrl* editor = grid.GetEditor();
    ASSERT_NE(editor, nullptr);
    const HWND edit = editor->GetEditWindow();
    KVRTypeText(edit, "edited");
    // The editor's corner in the grid's client coordinates, so that it can be compared with the
    // position at opening whatever the grid's place on the screen.
    auto place = [&] {
      RECT r;
      GetWindowRect(editor->m_hWnd, &r);
      POINT p{r.left, r.top};
      ScreenToClient(grid.m_hWnd, &p);
      return p;
    };
    const POINT opened = place();
    // The wheel over the focused editor scrolls the grid, a row per notch.
    const struct {
      int delta;
      bool visible;
      int dy;
      const char* why;
    } wheels[] = {
        {-600, false, 0, "row 1 scrolled out above"},
        {480, true, -21, "row 1 the first row under the header"},
        {120, true, 0, "back where it opened"},
        {-120, true, -21, "up with its cell"},
        {-120, false, 0, "out of view again"},
    };
    for (const auto& w : wheels) {
      KVRSendWheel(edit, w.delta, 10, 10);
      EXPECT_EQ(IsWindowVisible(editor->m_hWnd) != FALSE, w.visible) << w.why << ", virtual " << isVirtual;
      if (w.visible) {
        EXPECT_EQ(place().y, opened.y + w.dy) << w.why;
        EXPECT_EQ(place().x, opened.x);
      }
      EXPECT_FALSE(editor->HasEnded()) << "hidden is not ended";
    }
    SetFocus(host.m_hWnd);  // row 1 is now just above the first visible row
    ASSERT_EQ(host.edits.size(), 1u);
    EXPECT_EQ(host.edits[0], "1,0=edited") << "the row the editor opened on, virtual " << isVirtual;
    // The grid now starts at row 2, so row 1 would be slot 1 - 2 = -1 in virtual mode, and index
    // -1 reads the column title. A commit that did not check the range would overwrite the title
    // "x"; slot 1 meanwhile stands for row 3.
    EXPECT_STREQ(grid.GetCellText(0, -1).CStr(), "x") << "the title is no slot";
    if (isVirtual) {
      EXPECT_EQ(grid.GetCellText(0, 1).CStr(), before) << "slot 1 shows another row now";
    } else {
      EXPECT_STREQ(grid.GetCellText(0, 1).CStr(), "edited");
    }
  }
}

// Provides a grid with one selected cell and a hook in place of the user at the menu. The hook
// writes the seen fields on the menu's thread without a lock, so a test may read them only after
// waitForTheMenu. The host is declared before the grid and therefore outlives it.
class SpreadsheetMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    makePlainGrid(grid, host, 3);
    grid.SetCellText(1, 0, "a0");
    grid.m_firstRow = grid.m_lastRow = 0;
    grid.m_firstColumn = grid.m_lastColumn = 1;
  }
  // The hook keeps a pointer to this fixture, so it has to go before the fixture does.
  void TearDown() override { SetTrackPopupMenuHook(nullptr); }
  // Right-clicks at (x, y), answers the menu with choice and waits for the
  // menu's thread while the grid's thread pumps.
  void rightClick(int x, int y, UINT choice) {
    answer(choice);
    KVRSendMouse(grid.m_hWnd, WM_RBUTTONDOWN, x, y);
    waitForTheMenu();
  }
  static void waitForTheMenu() {
    // Pumping while waiting lets the grid's thread handle what the menu's thread sends it, such as
    // the chosen command. A failed assertion leaves only this function, not the calling test.
    ASSERT_TRUE(WaitForUiThreads(10000, [] { KVRPumpMessages(); }));
  }
  // The menus that open from now on record what they show and answer choice.
  void answer(UINT choice) {
    SetTrackPopupMenuHook([this, choice](HMENU menu, UINT, int px, int py, HWND owner) -> UINT {
      seenItems.clear();
      for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[64] = {};
        GetMenuString(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
        // Items are written as "id:text;", so a separator, which has neither, shows up as "0:;".
        seenItems += std::to_string(GetMenuItemID(menu, i)) + ":" + text + ";";
      }
      seenPoint = POINT{px, py};
      seenOwner = owner;
      return choice;
    });
  }
  Host host;
  CKVRSpreadsheet grid;
  std::string seenItems;
  POINT seenPoint{};
  HWND seenOwner = nullptr;
};

TEST_F(SpreadsheetMenu, ItemsTextsAndTheChosenCommand) {
  grid.SetLanguage(1);
  rightClick(30, 40, CKVRSpreadsheet::kCmdCopyCsv);
  EXPECT_EQ(seenItems, "49056:Save as CSV file...;49057:Copy (CSV);49058:Paste (CSV);");
  RECT r;
  GetWindowRect(grid.m_hWnd, &r);
  // The menu needs screen coordinates: the click point is added to the window's corner.
  EXPECT_EQ(seenPoint.x, r.left + 30);
  EXPECT_EQ(seenPoint.y, r.top + 40);
  EXPECT_NE(seenOwner, nullptr);
  EXPECT_FALSE(IsWindow(seenOwner)) << "the menu's owner is gone";
  // Only the cell with "a0" is selected, but the copy starts at column 0 and puts the titles in
  // front. The cell in column 0 is empty, hence the comma at the start of the second line.
  EXPECT_EQ(clipboardText(), "x,a\r\n,a0\r\n") << "the copy ran";

  grid.SetLanguage(0);
  // An answer of 0 is what a menu closed without a choice returns, so no command follows.
  rightClick(30, 40, 0);
  // The escape stands for the single byte of the German u umlaut in the Windows Western code page.
  // It ends before the g, which is no hexadecimal digit. The letter typed into a UTF-8 source
  // would be two bytes and would not match.
  EXPECT_EQ(seenItems, "49056:Als CSV-Datei speichern...;49057:Kopieren (CSV);49058:Einf\xFCgen (CSV);");
}

TEST_F(SpreadsheetMenu, UserItemsAndPasteAtTheClickedCell) {
  grid.m_userItems.push_back(CKVRUserMenuItem{"Mine", 777, host.m_hWnd});
  rightClick(30, 40, 777);
  EXPECT_EQ(seenItems, "49056:Save as CSV file...;49057:Copy (CSV);49058:Paste (CSV);0:;777:Mine;");
  EXPECT_EQ(host.count(WM_COMMAND), 1) << "the user item's command reaches its target";

  grid.m_csvCommands = 0;
  rightClick(30, 40, CKVRSpreadsheet::kCmdCopyCsv);
  EXPECT_EQ(seenItems, "777:Mine;") << "without the CSV commands, no separator";
  EXPECT_EQ(host.count(WM_COMMAND), 1) << "a deleted item cannot be chosen";

  grid.m_csvCommands = 1;
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL h = GlobalAlloc(GHND, 8);
  // Five characters and the terminating zero make six bytes. SetClipboardData passes the block to
  // the system, so the test must not free it afterwards.
  std::memcpy(GlobalLock(h), "p,q\nr", 6);
  GlobalUnlock(h);
  SetClipboardData(CF_TEXT, h);
  CloseClipboard();
  // The click at (60, 46) sets the paste origin to column 1, row 1. The comma moves one column to
  // the right, and the line break returns to column 1 in the next row.
  rightClick(60, 46, CKVRSpreadsheet::kCmdPasteCsv);
  EXPECT_STREQ(grid.GetCellText(1, 1).CStr(), "p");
  EXPECT_STREQ(grid.GetCellText(2, 1).CStr(), "q");
  EXPECT_STREQ(grid.GetCellText(1, 2).CStr(), "r");

  grid.m_csvCommands = grid.m_userCommands = 0;
  KVRSendMouse(grid.m_hWnd, WM_RBUTTONDOWN, 30, 40);
  EXPECT_EQ(RunningUiThreadCount(), 0) << "nothing to offer: no menu";
}

// The menu's thread keeps only the grid's window: a grid deleted while its
// menu is up, or before the thread even ran, is never reached through its
// old address, and the command is dropped.
TEST_F(SpreadsheetMenu, AGridDeletedUnderItsMenuIsNotReachedByTheMenusThread) {
  // The byte array comes from plain new, which guarantees no more than this alignment, while
  // placement new needs the full alignment of the grid.
  static_assert(alignof(CKVRSpreadsheet) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  for (const bool beforeTheThreadRan : {false, true}) {
    SCOPED_TRACE(beforeTheThreadRan ? "deleted before the thread ran" : "deleted while the menu is up");
    // The host is shared by both rounds, so commands counted earlier must not carry over.
    host.got.clear();
    // A second grid takes the first one's memory as soon as it is gone, as
    // the allocator would: whatever the menu's thread did through the old
    // address would reach the second grid.
    auto storage = std::make_unique<std::byte[]>(sizeof(CKVRSpreadsheet));
    auto* first = new (storage.get()) CKVRSpreadsheet;
    makePlainGrid(*first, host, 3);
    first->m_userItems.push_back(CKVRUserMenuItem{"Mine", 777, host.m_hWnd});
    test::OpenMenu menu;
    // Holding the threads back makes the early case certain: the click starts the menu's thread,
    // but the grid is gone before it runs.
    if (beforeTheThreadRan) KVRHoldUiThreads(true);
    KVRSendMouse(first->m_hWnd, WM_RBUTTONDOWN, 30, 40);
    if (!beforeTheThreadRan) {
      ASSERT_TRUE(menu.WaitUntilOpen());
    }
    const HWND window = first->m_hWnd;
    first->~CKVRSpreadsheet();
    EXPECT_FALSE(IsWindow(window));
    auto* second = new (storage.get()) CKVRSpreadsheet;
    makePlainGrid(*second, host, 3);
    // The second grid offers the same command number with the same target, so a thread that
    // reached it by mistake would show as a WM_COMMAND at the host.
    second->m_userItems.push_back(CKVRUserMenuItem{"Theirs", 777, host.m_hWnd});
    menu.Release(777);
    KVRHoldUiThreads(false);
    waitForTheMenu();
    // A command may still be waiting in the queue after the thread has ended; without this pump
    // the count of 0 would prove little.
    KVRPumpMessages();
    EXPECT_EQ(menu.Calls(), beforeTheThreadRan ? 0 : 1);
    EXPECT_EQ(host.count(WM_COMMAND), 0) << "the command went with the first grid";
    // Placement new needs its destructor called by hand; the storage frees just the bytes.
    second->~CKVRSpreadsheet();
  }
}

// The menu shows the grid as it was at the right click, however the grid's
// thread changes its items, language and commands while the menu's thread
// builds the menu.
TEST_F(SpreadsheetMenu, TheMenuShowsTheGridAsItWasAtTheClick) {
  grid.SetLanguage(1);
  grid.m_userItems.push_back(CKVRUserMenuItem{"Mine", 777, host.m_hWnd});
  answer(0);
  // With the thread held, the new item, the language and the switched-off commands are certain to
  // be in place before the menu is built, and none of them may show.
  KVRHoldUiThreads(true);
  KVRSendMouse(grid.m_hWnd, WM_RBUTTONDOWN, 30, 40);
  grid.m_userItems.push_back(CKVRUserMenuItem{"Late", 778, host.m_hWnd});
  grid.SetLanguage(0);
  grid.m_csvCommands = 0;
  KVRHoldUiThreads(false);
  waitForTheMenu();
  EXPECT_EQ(seenItems, "49056:Save as CSV file...;49057:Copy (CSV);49058:Paste (CSV);0:;777:Mine;");

  // Rounds in which the grid's thread adds items (the list moves) and turns
  // its commands off and on while the menu's thread builds its menu: it
  // reads only its own copy.
  for (int round = 0; round < 20; ++round) {
    // The click happens with the commands on in odd rounds and off in even ones, and the flag is
    // flipped right after it. The menu must start with the save command in the odd rounds alone.
    // User items are present throughout, so a menu opens in the even rounds too.
    grid.m_csvCommands = uint8_t(round % 2);
    KVRSendMouse(grid.m_hWnd, WM_RBUTTONDOWN, 30, 40);
    grid.m_csvCommands = uint8_t(1 - round % 2);
    // Eight items a round soon outgrow the list's memory, so the items move while the other thread
    // works. The numbers run from 50000 to 50159 without repeating.
    for (int k = 0; k < 8; ++k)
      grid.m_userItems.push_back(CKVRUserMenuItem{"Item", 50000 + 8 * round + k, host.m_hWnd});
    waitForTheMenu();
    EXPECT_EQ(seenItems.rfind("49056:", 0) == 0, round % 2 == 1) << round;
  }
}

class SpreadsheetSave : public SpreadsheetMenu {
 protected:
  // The dialog hooks hold references to locals of the test body, so they must not survive it. The
  // reply goes back to IDOK for the tests that follow.
  void TearDown() override {
    SetFileDialogHook(nullptr);
    KVRSetMessageBoxReply(IDOK);
    SpreadsheetMenu::TearDown();
  }
  // Binary mode keeps the carriage returns that the tests compare. A file that cannot be opened
  // reads as an empty string.
  std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(SpreadsheetSave, SavedCsvReadsBackInPandas) {
  const std::string path = ::testing::TempDir() + "grid_save";
  // A file left over from an earlier run would bring up the overwrite question, which this test
  // does not answer.
  std::remove((path + ".csv").c_str());
  std::string proposed;
  SetFileDialogHook([&](const OPENFILENAME& request, std::string& answer) {
    proposed = request.lpstrFile;
    // The answer has no extension, yet the result is read from path + ".csv": the save adds it.
    answer = path;
    return true;
  });
  grid.m_exportName = "measurement.oxd";
  const char* texts[3][3] = {{"0.5", "a0", "-1e-3"}, {"1", "x y", ""}, {"2.25", "a2", "7"}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) grid.SetCellText(c, r, texts[r][c]);
  grid.m_firstRow = 0, grid.m_lastRow = 2, grid.m_firstColumn = 0, grid.m_lastColumn = 2;
  // SendMessage returns after the command has been handled, so the proposed name and the file can
  // be checked without waiting.
  SendMessage(grid.m_hWnd, WM_COMMAND, CKVRSpreadsheet::kCmdSaveCsv, 0);
  EXPECT_EQ(proposed, "measurement") << "the name without its extension";
  EXPECT_EQ(grid.m_csvBlock, nullptr) << "the block made for the file is freed";
  const std::string written = read(path + ".csv");
  EXPECT_EQ(written, "x,a,b\r\n0.5,a0,-1e-3\r\n1,x y,\r\n2.25,a2,7\r\n");

  // Reading as text without NaN keeps "-1e-3" and the empty cell as they were written; otherwise
  // pandas would turn them into numbers and NaN, and join would fail. The script uses single
  // quotes only, because the shell command wraps it in double quotes.
  const std::string script =
      "import pandas, sys\n"
      "f = pandas.read_csv(sys.argv[1], dtype=str, keep_default_na=False)\n"
      "print('|'.join(f.columns))\n"
      "for row in f.itertuples(index=False): print('|'.join(row))\n";
  const std::string command = "/usr/bin/python3 -c \"" + script + "\" " + path + ".csv 2>&1";
  // The bytes of the file have been checked by now, so a machine without pandas skips just the
  // reading back.
  if (std::system("/usr/bin/python3 -c 'import pandas' 2>/dev/null") != 0) GTEST_SKIP() << "no pandas";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, p)) out += buffer;
  pclose(p);
  EXPECT_EQ(out, "x|a|b\n0.5|a0|-1e-3\n1|x y|\n2.25|a2|7\n");
}

TEST_F(SpreadsheetSave, AnExistingFileIsOverwrittenOnlyOnYes) {
  const std::string path = ::testing::TempDir() + "grid_exists.csv";
  { std::ofstream(path, std::ios::binary) << "keep"; }
  SetFileDialogHook([&](const OPENFILENAME&, std::string& answer) {
    answer = path;
    return true;
  });
  KVRClearMessageBoxCalls();
  KVRSetMessageBoxReply(IDNO);
  SendMessage(grid.m_hWnd, WM_COMMAND, CKVRSpreadsheet::kCmdSaveCsv, 0);
  EXPECT_EQ(read(path), "keep");
  ASSERT_EQ(KVRMessageBoxCalls().size(), 1u);
  EXPECT_EQ(KVRMessageBoxCalls()[0].type & MB_YESNO, MB_YESNO);
  KVRSetMessageBoxReply(IDYES);
  SendMessage(grid.m_hWnd, WM_COMMAND, CKVRSpreadsheet::kCmdSaveCsv, 0);
  EXPECT_EQ(read(path), "x,a\r\n,a0\r\n");

  // The file exists at this point, so the absence of a question shows that a cancelled dialog
  // stops the save before it looks at the target.
  SetFileDialogHook([](const OPENFILENAME&, std::string&) { return false; });
  KVRClearMessageBoxCalls();
  SendMessage(grid.m_hWnd, WM_COMMAND, CKVRSpreadsheet::kCmdSaveCsv, 0);
  EXPECT_TRUE(KVRMessageBoxCalls().empty()) << "cancelled";
}

// Breaks the save at three stages, with and without a file already at the target. Because the
// older text must survive even a failure at closing, the save may not empty the target before the
// new content is complete.
TEST_F(SpreadsheetSave, AFailedWriteFlushOrCloseLeavesNoPartialFileAndNoMessage) {
  const std::string path = ::testing::TempDir() + "grid_full_disk.csv";
  SetFileDialogHook([&](const OPENFILENAME&, std::string& answer) {
    answer = path;
    return true;
  });
  KVRSetMessageBoxReply(IDYES);
  for (auto failure :
       {test::FailingFileHooks::kWrite, test::FailingFileHooks::kFlush, test::FailingFileHooks::kClose}) {
    for (bool existing : {false, true}) {
      std::remove(path.c_str());
      if (existing) std::ofstream(path, std::ios::binary) << "older";
      KVRClearMessageBoxCalls();
      {
        // The failures last as long as this object, so the inner block has to end before the file
        // is read back.
        const test::FailingFileHooks failing(failure);
        SendMessage(grid.m_hWnd, WM_COMMAND, CKVRSpreadsheet::kCmdSaveCsv, 0);
      }
      if (existing)
        EXPECT_EQ(read(path), "older") << "the older file stays, failure " << failure;
      else
        EXPECT_FALSE(std::ifstream(path).good()) << "no partial file, failure " << failure;
      EXPECT_EQ(KVRMessageBoxCalls().size(), existing ? 1u : 0u) << "only the question to overwrite";
      EXPECT_EQ(grid.m_csvBlock, nullptr) << failure;
    }
  }
  // The last round left "older" behind, so this save also goes through the overwrite question,
  // answered with yes.
  SendMessage(grid.m_hWnd, WM_COMMAND, CKVRSpreadsheet::kCmdSaveCsv, 0);
  EXPECT_EQ(read(path), "x,a\r\n,a0\r\n") << "the same save on a healthy disk";
  std::remove(path.c_str());
}

// In virtual mode the grid holds a small set of slots, and slot s stands for row first visible +
// s. Cell access and IsCellSelected take slots, while the selection fields and the events carry
// real rows; the checks below keep the two apart at row 51, slot 1.
TEST(SpreadsheetWindow, VirtualModeAsksForTheVisibleRows) {
  Host host;
  CKVRSpreadsheet grid;
  grid.SetLayoutMode(2);
  ASSERT_EQ(grid.Create(&host, 0, RECT{0, 0, 200, 100}, 0, false), 0);
  grid.AddColumn("x", 50);
  grid.SetVirtualMode(true);
  grid.SetRowCount(100000);
  EXPECT_EQ(grid.RowSlots(), 60) << "one block, however many rows";
  EXPECT_STREQ(grid.GetCellText(0, 7).CStr(), "000, 007");
  grid.AddListener(19, WM_USER + 19, host.m_hWnd);
  grid.ScrollY(-21 * 50, true, true);
  grid.Refresh(true, false);
  ASSERT_EQ(host.count(WM_USER + 19), 1);
  // The range is read after Refresh has returned, so the structure the message points to must
  // outlive the call.
  const auto* range = reinterpret_cast<const CKVRSheetRange*>(host.got.back().lParam);
  EXPECT_EQ(range->firstRow, 50);
  // 100 - 21 - 1 leaves 78 pixels below the header, and 78 / 21 is 3, so the last row asked for is
  // 53.
  EXPECT_EQ(range->lastRow, 50 + (100 - 21 - 1) / 21);
  grid.m_firstRow = grid.m_lastRow = 51;
  grid.m_firstColumn = grid.m_lastColumn = 0;
  EXPECT_TRUE(grid.IsCellSelected(1, 0)) << "slot 1 stands for row 51";

  // Pasting and editing at row 51 use slot 1 and report row 51.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL h = GlobalAlloc(GHND, 4);
  // Three bytes go into a block of four that GHND has filled with zeros, so the text is terminated
  // without copying a zero.
  std::memcpy(GlobalLock(h), "p\nq", 3);
  GlobalUnlock(h);
  SetClipboardData(CF_TEXT, h);
  CloseClipboard();
  // OnPaste is called directly here, so the point a right click would have stored is set by hand;
  // y 46 is slot 1.
  grid.m_rightClickPoint = POINT{10, 46};
  grid.OnPaste();
  EXPECT_STREQ(grid.GetCellText(0, 1).CStr(), "p");
  EXPECT_STREQ(grid.GetCellText(0, 2).CStr(), "q");
  grid.AddListener(21, WM_USER + 21, host.m_hWnd);
  grid.Column(0)->editable = 1;
  KVRSendMouse(grid.m_hWnd, WM_LBUTTONDBLCLK, 10, 46);
  ASSERT_NE(grid.GetEditor(), nullptr);
  SetWindowText(grid.GetEditor()->GetEditWindow(), "edited");
  SetFocus(host.m_hWnd);
  EXPECT_STREQ(grid.GetCellText(0, 1).CStr(), "edited");
  ASSERT_EQ(host.edits.size(), 1u);
  EXPECT_EQ(host.edits[0], "51,0=edited");
}

}  // namespace

namespace {

TEST(SpreadsheetWindow, NothingLeaksThroughEditingPaintingAndMenus) {
  // A picture an earlier test left on the clipboard would go with the grid's
  // copy and count as freed here.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  const int windows = KVRLiveWindowCount();
  const int objects = KVRLiveGdiObjectCount();
  // Host and grid are built and destroyed in every round, so a window or drawing object lost per
  // round shows up three times in the final counts.
  for (int round = 0; round < 3; ++round) {
    Host host;
    CKVRSpreadsheet grid;
    makePlainGrid(grid, host, 3);
    grid.Column(1)->editable = 1;
    KVRSendMouse(grid.m_hWnd, WM_LBUTTONDBLCLK, 60, 25);
    // Ends the first editor and opens another, which still belongs to the grid when the grid is
    // destroyed at the end of the round.
    KVRSendMouse(grid.m_hWnd, WM_LBUTTONDBLCLK, 60, 46);
    KVRPumpMessages();
    SetTrackPopupMenuHook([](HMENU, UINT, int, int, HWND) -> UINT { return 0; });
    KVRSendMouse(grid.m_hWnd, WM_RBUTTONDOWN, 30, 40);
    // The menu's thread calls the hook, so it must have finished before the hook is removed.
    ASSERT_TRUE(WaitForUiThreads(10000, [] { KVRPumpMessages(); }));
    SetTrackPopupMenuHook(nullptr);
    grid.m_firstRow = grid.m_lastRow = 0;
    grid.m_firstColumn = grid.m_lastColumn = 0;
    grid.OnCopy();
  }
  EXPECT_EQ(KVRLiveWindowCount(), windows);
  EXPECT_EQ(KVRLiveGdiObjectCount(), objects);
}

}  // namespace
