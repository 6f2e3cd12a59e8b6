/*
 * Checks the grid control through its public calls and fields: the model of columns, rows and
 * fonts, hit testing, selection, sorting and scrolling, CSV in both directions, and painted
 * pixels. Tests of pure data use a grid without a window, while those that need a client area,
 * text metrics or messages create it under a Host. Many of the latter share makePlainGrid, whose
 * columns are 50, 60 and 70 pixels wide with a 20 pixel header, 20 pixel rows and 1 pixel lines;
 * the literal coordinates follow from these sizes. The CSV tests go through the real system
 * clipboard, so they replace its content and must leave it closed.
 */
#include "chart/grid/spreadsheet.h"
#include "chart/grid/spreadsheet_test_host.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart/grid/edit_ctrl.h"
#include "platform/clipboard.h"
#include "platform/edit_control.h"
#include "platform/file_dialog.h"
#include "platform/global_memory.h"
#include "platform/menu.h"
#include "platform/ui_thread.h"
#include "platform/window.h"

namespace {

using sheet_test::clipboardText;
using sheet_test::Host;
using sheet_test::makePlainGrid;

// Flattens the grid into one string so that a single comparison covers all cells: '|' stands
// between columns and '/' ends each row. Two rows of two cells give "a|b/c|d/", and an empty cell
// leaves nothing between its separators. GetCellText takes the column first.
std::string cells(CKVRSpreadsheet& grid) {
  std::string s;
  for (int r = 0; r < grid.RowCount(); ++r) {
    for (int c = 0; c < grid.ColumnCount(); ++c) {
      if (c) s += '|';
      s += grid.GetCellText(c, r).CStr();
    }
    s += '/';
  }
  return s;
}

// The byte count is explicit so that a caller decides whether the terminating zero goes along:
// "old" with 4 includes it, "p,q\nr" with 5 does not. A failed ASSERT_TRUE leaves only this
// helper, and the calling test goes on.
void putClipboardText(const char* text, size_t bytes) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes);
  std::memcpy(GlobalLock(h), text, bytes);
  GlobalUnlock(h);
  // The system owns the block once this succeeds, so it is not freed here. It has to be movable
  // and unlocked by now.
  SetClipboardData(CF_TEXT, h);
  CloseClipboard();
}

// Letters go by a position counted from 1, and 0 or anything above 52 gives an empty string.
// Shading works on each colour channel by itself: the mixed colour 255, 100, 0 becomes 227, 96,
// 30, the same values the greys give. It lightens dark channels (0 to 30) and darkens full ones
// (255 to 227), so shaded black and white rows both stand out.
TEST(SpreadsheetModel, ColumnLettersAndShades) {
  const struct {
    int position;
    const char* letter;
  } letters[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, ""}, {0, ""}};
  for (const auto& c : letters) EXPECT_STREQ(CKVRSpreadsheet::ColumnLetter(c.position).CStr(), c.letter);

  const struct {
    int v, shaded;
  } shades[] = {{255, 227}, {100, 96}, {0, 30}, {64, 94}, {191, 161}, {192, 224}};
  for (const auto& c : shades)
    EXPECT_EQ(CKVRSpreadsheet::ShadeColor(RGB(c.v, c.v, c.v)), int32_t(RGB(c.shaded, c.shaded, c.shaded)))
        << c.v;
  EXPECT_EQ(CKVRSpreadsheet::ShadeColor(RGB(255, 100, 0)), int32_t(RGB(227, 96, 30)));

  CKVRSpreadsheet grid;
  for (int i = 0; i < 27; ++i) grid.AddColumn("t", 10);
  // Column indexes count from 0, so index 26 is position 27.
  EXPECT_STREQ(grid.Column(26)->letter.CStr(), "AA");
}

// A new column reports alignment code 6 but draws centred. Setting code 6 explicitly changes the
// flags to DT_VCENTER with a 4 pixel indent, so the two states are not interchangeable.
TEST(SpreadsheetModel, NewColumnsAndAlignments) {
  CKVRSpreadsheet grid;
  grid.AddColumn("title", -1);
  CKVRSheetColumn* c = grid.Column(0);
  EXPECT_EQ(c->width, 30) << "the default width for a negative one";
  EXPECT_EQ(c->drawFlags, DT_CENTER | DT_VCENTER) << "centred until an alignment is set";
  EXPECT_EQ(c->alignment, 6);
  EXPECT_EQ(grid.GetColumnAlignment(0), 6) << "without a window";

  // dx and dy move the text 4 pixels inwards from the edge it is aligned to, hence the negative
  // values at the right and bottom. DT_LEFT is zero, as is DT_TOP, so codes 0 and 5 have equal
  // flags and differ only in dy. An unknown code such as 77 ends up like code 9.
  const struct {
    int code;
    UINT flags;
    int dx, dy;
  } cases[] = {{0, DT_LEFT, 4, 0},
               {1, DT_RIGHT, -4, 0},
               {3, DT_BOTTOM, 0, -4},
               {5, DT_LEFT, 4, 4},
               {6, DT_VCENTER, 4, 0},
               {9, DT_RIGHT | DT_VCENTER, -4, 0},
               {10, DT_RIGHT | DT_BOTTOM, -4, -4},
               {12, DT_CENTER | DT_VCENTER, 0, 0},
               {13, DT_CENTER | DT_BOTTOM, 0, -4},
               {77, DT_RIGHT | DT_VCENTER, -4, 0}};
  for (const auto& k : cases) {
    // Column -1 applies the alignment to the existing columns.
    grid.SetColumnAlignment(k.code, -1);
    EXPECT_EQ(c->drawFlags, k.flags) << k.code;
    EXPECT_EQ(c->dx, k.dx) << k.code;
    EXPECT_EQ(c->dy, k.dy) << k.code;
  }
}

// Shrinking only lowers the row count. The cells stay in their slots, out of reach of GetCellText,
// and reappear with their text when the count grows again. Growing from the 3 slots to 5 gives the
// new cells the colours of the last existing one, row 2, but a tag of -1.
TEST(SpreadsheetModel, RowCountKeepsCellsAndNewCellsCopyTheLastOne) {
  CKVRSpreadsheet grid;
  grid.AddColumn("a", 10);
  grid.SetRowCount(3);
  grid.SetCellText(0, 2, "kept");
  grid.SetCellBackColor(0x123456, 0, 2);
  grid.SetCellTextColor(0x00FF00, 0, 2);
  grid.SetRowCount(1);
  EXPECT_EQ(grid.RowCount(), 1);
  EXPECT_STREQ(grid.GetCellText(0, 2).CStr(), "") << "beyond the rows";
  grid.SetRowCount(5);
  EXPECT_STREQ(grid.GetCellText(0, 2).CStr(), "kept") << "shrinking kept the cell";
  const CKVRSheetCell& added = *grid.Column(0)->cells[4];
  EXPECT_EQ(added.backColor, 0x123456);
  EXPECT_EQ(added.textColor, 0x00FF00);
  EXPECT_EQ(added.tag, -1);
  EXPECT_STREQ(grid.GetCellText(0, -1).CStr(), "a") << "row -1 is the title";
  EXPECT_STREQ(grid.GetCellText(5, 0).CStr(), "");
  // Writes outside the grid have no result to compare; these two calls pass by returning normally.
  grid.SetCellText(0, 9, "ignored");
  grid.SetCellText(-1, 0, "ignored");
}

// The widths include the lines in the narrow case: 1 + (98 + 1) + (98 + 1) + (100 + 1) = 300,
// exactly the client width. The wide variant gives 1 + 101 + 101 + 103 = 306, which is 6 pixels
// more than the client.
TEST(SpreadsheetModel, FitColumnsGivesTheRemainderToTheLastColumn) {
  for (bool wide : {false, true}) {
    Host host;
    CKVRSpreadsheet grid;
    grid.SetLayoutMode(0);
    ASSERT_EQ(grid.Create(&host, 0, RECT{0, 0, 300, 100}, 0, false), 0);
    ASSERT_EQ(grid.ClientRect().right, 300) << "no scroll bars in the fitted layout";
    for (int i = 0; i < 3; ++i) grid.AddColumn("c", 100);
    grid.FitColumns(wide);
    const int last = wide ? 102 : 100, other = wide ? 100 : 98;
    EXPECT_EQ(grid.GetColumnWidth(0), other);
    EXPECT_EQ(grid.GetColumnWidth(1), other);
    EXPECT_EQ(grid.GetColumnWidth(2), last);
    EXPECT_EQ(grid.GetColumnWidth(3), 30) << "past the last column with a window";
  }
  // Without a window the width of a missing column is 0, not the default of 30.
  CKVRSpreadsheet none;
  EXPECT_EQ(none.GetColumnWidth(0), 0) << "no window";
}

// In this layout the width passed to AddColumn gives way to the measured one. TextWidth adds a
// margin of 10, which is why an empty text still measures 10. Once a cell font changes, the width
// is measured as a run of digits as long as the longest text, here 18 characters.
TEST(SpreadsheetModel, AutoWidthAndFonts) {
  Host host;
  CKVRSpreadsheet grid;
  ASSERT_EQ(grid.Create(&host, 0, RECT{0, 0, 300, 100}, 0, false), 0);  // layout mode 1: auto width
  grid.AddColumn("t", 5);
  grid.SetRowCount(2);
  const int titleWidth = grid.GetColumnWidth(0);
  EXPECT_EQ(titleWidth, grid.TextWidth("t", grid.Column(0)->headerFont));
  grid.SetCellText(0, 0, "a rather long text");
  const int wide = grid.TextWidth("a rather long text", grid.Column(0)->cellFont);
  EXPECT_GT(wide, titleWidth);
  EXPECT_EQ(grid.GetColumnWidth(0), wide) << "text width + 10";
  EXPECT_EQ(grid.TextWidth("", nullptr), 10);

  CKVRFontDesc big;
  big.Height = -30;
  // Row -1 means all rows of the column, so row 1 has the font afterwards too. The second,
  // identical call takes the path where the font is already in the grid's list.
  grid.SetCellFont(big, false, 0, -1);
  grid.SetCellFont(big, false, 0, -1);
  CKVRFontDesc* entry = grid.FindFont(big);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(grid.GetCellFont(0, 1), entry);
  EXPECT_EQ(grid.Column(0)->cellFont, entry) << "a taller font widens the column";
  EXPECT_EQ(grid.GetColumnWidth(0), grid.DigitsWidth(18, entry));
  CKVRFontDesc small;
  small.Height = -8;
  // The third argument decides whether the column's measuring font follows the cell. With false it
  // changes only for a taller font, so that the widest text seen so far still fits; with true it
  // changes in any case.
  grid.SetCellFont(small, false, 0, 0);
  EXPECT_EQ(grid.Column(0)->cellFont, entry) << "a smaller one leaves it";
  grid.SetCellFont(small, true, 0, 0);
  EXPECT_EQ(grid.Column(0)->cellFont, grid.FindFont(small)) << "unless always";
  EXPECT_EQ(grid.GetCellFont(0, 9), grid.GetCellFont(-1, -1)) << "outside: the default cell font";

  // Without a window nothing can be measured: TextWidth falls back to 0 and DigitsWidth returns
  // the digit count itself.
  CKVRSpreadsheet detached;
  EXPECT_EQ(detached.TextWidth("x", nullptr), 0);
  EXPECT_EQ(detached.DigitsWidth(4, nullptr), 4);
}

TEST(SpreadsheetInput, HitTest) {
  CKVRSpreadsheet grid;
  Host host;
  makePlainGrid(grid, host, 10);
  // Unscrolled, column 0 covers x 1 to 50, its right line is at 51, and column 1 starts at 52. Row
  // 0 covers y 21 to 40, its lower line is at 41, and row 1 starts at 42. A point on a line is a
  // miss, yet row and column are still set: the line at y 41 counts to the row above it, the line
  // at x 51 to the column on its right. Scroll offsets are zero or negative, so with m_scrollX at
  // -10 the point x 45 lies at 55 in the content, in column 1.
  const struct {
    int scrollX, scrollY;
    bool fixed;
    int x, y;
    bool hit;
    int row, column;
    const char* why;
  } cases[] = {
      {0, 0, false, 10, 5, false, -1, 0, "the header"},
      {0, 0, false, 10, 25, true, 0, 0, "inside the first cell"},
      {0, 0, false, 10, 41, false, 0, 0, "on the line below row 0"},
      {0, 0, false, 10, 42, true, 1, 0, "row 1"},
      {0, 0, false, 51, 25, false, 0, 1, "on the left line of column 1"},
      {0, 0, false, 52, 25, true, 0, 1, "column 1"},
      {0, 0, false, 190, 25, false, 0, 3, "past the last column"},
      {0, -21, false, 10, 25, true, 1, 0, "scrolled by one row"},
      {-10, 0, false, 45, 25, true, 0, 1, "scrolled left by 10 pixels"},
      {-10, 0, true, 45, 25, true, 0, 0, "the fixed first column does not scroll"},
  };
  for (const auto& c : cases) {
    grid.m_scrollX = c.scrollX;
    grid.m_scrollY = c.scrollY;
    grid.SetFirstColumnFixed(c.fixed);
    // Both outputs start at 99, a value outside the grid, so a miss that left them unset would
    // show up.
    int row = 99, column = 99;
    EXPECT_EQ(grid.HitTest(row, column, c.x, c.y), c.hit) << c.why;
    EXPECT_EQ(row, c.row) << c.why;
    EXPECT_EQ(column, c.column) << c.why;
  }
}

TEST(SpreadsheetInput, SelectionModes) {
  CKVRSpreadsheet grid;
  Host host;
  makePlainGrid(grid, host, 10);
  EXPECT_FALSE(grid.IsCellSelected(0, 0)) << "nothing selected";
  // The range is written straight into the fields, past UpdateSelection. Mode 1 then looks only at
  // the rows, mode 2 only at the columns, and mode 3 at both.
  grid.m_firstRow = 1, grid.m_lastRow = 2, grid.m_firstColumn = 1, grid.m_lastColumn = 1;
  const struct {
    int mode, row, column;
    bool selected;
  } cases[] = {
      {3, 1, 1, true},   {3, 2, 1, true},   {3, 1, 0, false}, {3, 3, 1, false},
      {3, -1, 1, false}, {3, 1, -1, false}, {1, 1, 0, true},  {1, 1, 2, true},
      {1, 0, 1, false},  {2, 0, 1, true},   {2, 9, 1, true},  {2, 1, 2, false},
  };
  for (const auto& c : cases) {
    grid.m_selectionMode = c.mode;
    EXPECT_EQ(grid.IsCellSelected(c.row, c.column), c.selected)
        << "mode " << c.mode << " row " << c.row << " column " << c.column;
  }
  // The loop leaves mode 2 set, so only the column range, now -1 to 1, decides here.
  grid.m_firstColumn = -1;
  EXPECT_TRUE(grid.IsCellSelected(1, -1)) << "a row whose column range takes in -1";

  // Spanning from the anchor: whole rows in mode 1 also from row and column 0.
  grid.m_selectionMode = 1;
  grid.m_anchorRow = 0, grid.m_anchorColumn = 0;
  grid.UpdateSelection(60, 45);  // cell (1, 1)
  EXPECT_EQ(grid.m_firstRow, 0);
  EXPECT_EQ(grid.m_lastRow, 1);
  EXPECT_EQ(grid.m_firstColumn, 0);
  EXPECT_EQ(grid.m_lastColumn, 2);
  grid.m_selectionMode = 2;
  grid.UpdateSelection(60, 45);
  EXPECT_EQ(grid.m_firstRow, 0);
  EXPECT_EQ(grid.m_lastRow, 9);
  EXPECT_EQ(grid.m_lastColumn, 1);
  grid.m_selectionMode = 3;
  // Both ends lie beyond the ten rows, whose bottom is at y 230. Such a span is not cut back to
  // the last row but reset to the "nothing selected" values, -2 for rows and -1 for columns.
  grid.m_anchorRow = 12;  // past the last row
  grid.UpdateSelection(60, 250);
  EXPECT_EQ(grid.m_firstRow, -2) << "a selection past the rows is cleared";
  EXPECT_EQ(grid.m_firstColumn, -1);
}

// The second column names each row's origin, which shows that whole rows move and not just the
// keys. Comparison is by character code: '1' is 49, '9' 57, 'B' 66, 'a' 97 and 'b' 98. Repeated
// sorting of one column toggles the order between 1 and 2 and never returns to unsorted.
TEST(SpreadsheetInput, SortToggleByteOrderAndRowsFollow) {
  CKVRSpreadsheet grid;
  grid.AddColumn("key", 10);
  grid.AddColumn("other", 10);
  const char* keys[] = {"9", "b", "10", "B", "a"};
  grid.SetRowCount(5);
  for (int r = 0; r < 5; ++r) {
    grid.SetCellText(0, r, keys[r]);
    grid.SetCellText(1, r, CKVRString("row") << int32_t(r));
  }
  grid.SortByColumn(0);
  EXPECT_EQ(grid.Column(0)->sortOrder, 1);
  EXPECT_EQ(cells(grid), "10|row2/9|row0/B|row3/a|row4/b|row1/") << "text order: 10 before 9, capitals first";
  grid.SortByColumn(0);
  EXPECT_EQ(grid.Column(0)->sortOrder, 2);
  EXPECT_EQ(cells(grid), "b|row1/a|row4/B|row3/9|row0/10|row2/");
  grid.SortByColumn(0);
  EXPECT_EQ(grid.Column(0)->sortOrder, 1);

  CKVRSpreadsheet single;
  single.AddColumn("k", 10);
  single.SetRowCount(1);
  single.SortByColumn(0);
  EXPECT_EQ(single.Column(0)->sortOrder, 1) << "too few rows: only the order flag";
  // A column that does not exist must be ignored; there is nothing to compare afterwards.
  single.SortByColumn(4);
}

// ScrollY and ScrollX return the distance really moved, which can be more than asked for (snapping
// to a row) or less (stopping at an end). Negative values move the content up or left. The lowest
// position is 100 - 230 = -130, no multiple of the 21 pixel pitch, because there the last row is
// aligned to the bottom edge. One row back from it gives -109.
TEST(SpreadsheetInput, VerticalScrollingByWholeRowsAndShowRow) {
  CKVRSpreadsheet grid;
  Host host;
  makePlainGrid(grid, host, 10);  // rows end at 20 + 210 = 230 in a client 100 high
  EXPECT_EQ(grid.ScrollY(-1, true, true), -21) << "one pixel asks for one row";
  EXPECT_EQ(grid.ScrollY(22, true, true), 21) << "never above the top";
  EXPECT_EQ(grid.m_scrollY, 0);
  EXPECT_EQ(grid.ScrollY(-1000, true, true), -130) << "the last row stands on the bottom edge";
  EXPECT_EQ(grid.m_atEnd, 1);
  grid.ScrollY(5, true, true);
  EXPECT_EQ(grid.m_scrollY, -109);
  EXPECT_EQ(grid.m_atEnd, 0) << "scrolling up leaves the end";
  grid.ScrollY(1000, true, true);
  EXPECT_EQ(grid.ScrollY(-5, true, false), -5) << "without snapping, pixels";

  const int visible = grid.ClientRect().right;
  EXPECT_EQ(visible, 200 - GetSystemMetrics(SM_CXVSCROLL)) << "the vertical bar takes its width";
  // The content is 1 + 51 + 61 + 71 = 184 pixels wide. With a scroll bar of 17 the client shows
  // 183 and the grid moves by -1. The expected value presumes a bar of 16 to 21 pixels, since a
  // wider one would allow the full -5.
  EXPECT_EQ(grid.ScrollX(-5), visible - 184) << "only as far as the content's right end";
  grid.ScrollX(10);
  // Column 2 at 400 makes the content 514 wide. Starting from -5, the far right is visible - 514,
  // so the step there is 5 pixels shorter than that position.
  grid.SetColumnWidth(400, 2);
  EXPECT_EQ(grid.ScrollX(-5), -5);
  EXPECT_EQ(grid.ScrollX(-10000), -(1 + 51 + 61 + 401) + visible + 5);
  EXPECT_EQ(grid.ScrollX(10000), 1 + 51 + 61 + 401 - visible);

  // ShowRow with 80 pixels below the header and a pitch of 21.
  const struct {
    int row, scrollY;
    const char* why;
  } rows[] = {
      {2, 0, "near the top"}, {5, 42 - 105 - 21, "in the middle"}, {8, 84 - 210 - 21, "near the end"}};
  for (const auto& c : rows) {
    grid.ShowRow(c.row);
    EXPECT_EQ(grid.m_scrollY, c.scrollY) << c.why;
    EXPECT_EQ(grid.m_highlightedRow, c.row);
  }
}

TEST(SpreadsheetCsv, ParseCsvToken) {
  // The count covers everything read, including skipped commas and the line end, so a caller can
  // advance by it. CR, LF and CR LF are all reported as '\n', and 0 marks the end of the text.
  // Commas directly before a line end are taken along with it: "abc,,\nx" consumes 6. Before
  // another field only the first comma is consumed, as in "\"a\",,b" with 4, and the next call
  // skips the rest as leading commas.
  const struct {
    const char* text;
    const char* field;
    char terminator;
    int consumed;
    const char* why;
  } cases[] = {
      {"", "", 0, 0, "empty text"},
      {"abc", "abc", 0, 3, "to the end"},
      {"abc,def", "abc", ',', 4, "comma"},
      {",,abc,x", "abc", ',', 6, "leading commas are skipped"},
      {"abc\ndef", "abc", '\n', 4, "line feed"},
      {"abc\r\ndef", "abc", '\n', 5, "CR LF"},
      {"abc\rdef", "abc", '\n', 4, "a lone CR ends the line"},
      {"abc,\r\nx", "abc", '\n', 6, "a comma before the line end"},
      {"abc,\nx", "abc", '\n', 5, "a comma before a line feed"},
      {"abc,,\nx", "abc", '\n', 6, "commas before the line end"},
      {"abc,\rx", "abc", '\n', 5, "a comma before a lone CR"},
      {"\"\"x,y", "\"\"x", ',', 4, "two quotes are read unquoted"},
      {"\"a\"\"b\",c", "a\"b", ',', 7, "a doubled quote"},
      {"\"a,b\"\r\nc", "a,b", '\n', 7, "quoted comma, CR LF"},
      {"\"a\"\nc", "a", '\n', 4, "quoted, line feed"},
      {"\"ab\"", "ab", 0, 4, "quoted to the end"},
      {"\"abc", "abc", 0, 4, "never closed"},
      {"\"ab\"cd,e", "abcd,e", 0, 8, "a stray quote: reading goes on"},
      {"\"a\",\r\nb", "a", '\n', 6, "quoted, a comma before CR LF"},
      {"\"a\",,\nb", "a", '\n', 6, "quoted, commas before a line feed"},
      {"\"a\",\rb", "a", '\n', 5, "quoted, a comma before a lone CR"},
      {"\"a\"\rb", "a", '\n', 4, "quoted, a lone CR"},
      {"\"a\"\r", "a", '\n', 4, "quoted, a lone CR at the end"},
      {"\"a\",,b", "a", ',', 4, "quoted, commas before a field"},
  };
  for (const auto& c : cases) {
    // The old contents must be replaced even when the text is empty.
    CKVRString field = "stale";
    char terminator = 'x';
    EXPECT_EQ(CKVRSpreadsheet::ParseCsvToken(c.text, field, terminator), c.consumed) << c.why;
    EXPECT_STREQ(field.CStr(), c.field) << c.why;
    EXPECT_EQ(terminator, c.terminator) << c.why;
  }
}

// The target cell is the upper left corner, and each line starts again at its column: "p,q,r\ns"
// from row 1, column 2 puts p and q in columns 2 and 3, drops r, and writes s to row 2, column 2.
// Since a run of commas counts as one separator, pasted text cannot skip a cell. Dropped fields
// are still parsed, so the line end after them is found.
TEST(SpreadsheetCsv, PasteFillsCellsFromTheTarget) {
  const struct {
    const char* text;
    int row, column;
    const char* expected;
    const char* why;
  } cases[] = {
      {"a,,b", 0, 0, "a|b||/|||/|||/", "consecutive commas are one separator"},
      {"a,,,b,c", 0, 0, "a|b|c|/|||/|||/", ""},
      {"\"x\"\"y\",z", 0, 0, "x\"y|z||/|||/|||/", "quoted field, next cell not skipped"},
      {"a\r\nb", 0, 0, "a|||/b|||/|||/", "CR LF"},
      {"a\nb", 0, 0, "a|||/b|||/|||/", "LF"},
      {"a\rb", 0, 0, "a|||/b|||/|||/", "lone CR"},
      {"a,\r\nb,", 0, 0, "a|||/b|||/|||/", "trailing commas add no field"},
      {"a,,\nb", 0, 0, "a|||/b|||/|||/", "trailing commas keep the line end"},
      {"a,b,c,d,e\nf", 0, 0, "a|b|c|d/f|||/|||/", "fields past the last column are dropped"},
      {"1\n2\n3\n4", 0, 0, "1|||/2|||/3|||/", "rows past the last row are dropped"},
      {"p,q,r\ns", 1, 2, "|||/||p|q/||s|/", "from the target cell on"},
      {"\"\",b", 0, 0, "\"\"|b||/|||/|||/", "an empty quoted field keeps its quotes"},
      {"\"open,x", 0, 0, "open,x|||/|||/|||/", "an unclosed quote takes the rest"},
  };
  for (const auto& c : cases) {
    CKVRSpreadsheet grid;
    for (int i = 0; i < 4; ++i) grid.AddColumn("t", 10);
    grid.SetRowCount(3);
    grid.PasteText(c.text, c.row, c.column);
    EXPECT_EQ(cells(grid), c.expected) << c.why;
  }
}

class SpreadsheetExport : public ::testing::Test {
 protected:
  // Also called by hand between the cases of a test. The window is created only the first time;
  // later calls rebuild the same columns and texts in it. The text "a,1" in row 1 holds a comma on
  // purpose of the quoting checks.
  void SetUp() override {
    if (grid.m_hWnd == nullptr) {
      makePlainGrid(grid, host, 3);
    } else {
      grid.Clear();
      grid.AddColumn("x", 50);
      grid.AddColumn("a", 60);
      grid.AddColumn("b", 70);
      grid.SetRowCount(3);
    }
    const char* texts[3][3] = {{"0", "a0", "b0"}, {"1", "a,1", "b1"}, {"2", "a2", "b2"}};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) grid.SetCellText(c, r, texts[r][c]);
  }
  // Sets the range without any clamping, which lets a test select rows and columns that do not
  // exist.
  void select(int firstRow, int lastRow, int firstColumn, int lastColumn) {
    grid.m_firstRow = firstRow, grid.m_lastRow = lastRow;
    grid.m_firstColumn = firstColumn, grid.m_lastColumn = lastColumn;
  }
  Host host;
  CKVRSpreadsheet grid;
};

TEST_F(SpreadsheetExport, SelectionsToTheClipboard) {
  // The titles come first, then the selected rows, each ended by CR LF. Column 0 is put in front
  // as a key unless the selection already starts there. A first row of -1 does not write the
  // titles twice. In the last case rows 3 and 4 do not exist but still give ",,", one empty text
  // for the key and one for each selected column.
  const struct {
    int firstRow, lastRow, firstColumn, lastColumn;
    const char* text;
    const char* why;
  } cases[] = {
      {0, 1, 1, 2, "x,a,b\r\n0,a0,b0\r\n1,a,1,b1\r\n", "the first column leads; a comma stays unquoted"},
      {0, 0, 0, 1, "x,a\r\n0,a0\r\n", "from the first column: no extra field"},
      {-1, 0, 1, 1, "x,a\r\n0,a0\r\n", "the header row as the first row"},
      {2, 4, 2, 3, "x,b,\r\n2,b2,\r\n,,\r\n,,\r\n", "past the last row and column: empty texts"},
  };
  for (const auto& c : cases) {
    // A known text goes in before each copy, so a copy that did nothing cannot pass on the
    // previous case's result.
    putClipboardText("old", 4);
    select(c.firstRow, c.lastRow, c.firstColumn, c.lastColumn);
    grid.OnCopy();
    EXPECT_EQ(clipboardText(), c.text) << c.why;
    EXPECT_EQ(grid.m_csvBlock, nullptr) << "the block went to the clipboard";
    EXPECT_EQ(grid.m_clipboardOpen, 0);
    EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  }
  putClipboardText("old", 4);
  select(-2, -2, -1, -1);
  grid.OnCopy();
  EXPECT_EQ(clipboardText(), "old") << "nothing selected: the clipboard is untouched";
}

// With m_exportKeepsCells at 0 the export empties the selected cells it wrote. Column 0 was
// written too, as the key, but lies outside the selection and keeps its text.
TEST_F(SpreadsheetExport, ExportWithoutKeepingCellsClearsThem) {
  grid.m_exportKeepsCells = 0;
  select(0, 0, 1, 2);
  grid.OnCopy();
  EXPECT_EQ(clipboardText(), "x,a,b\r\n0,a0,b0\r\n");
  EXPECT_EQ(cells(grid), "0||/1|a,1|b1/2|a2|b2/") << "the row key stays";
}

TEST_F(SpreadsheetExport, AnExportedCommaPastesBackAsTwoFields) {
  select(1, 1, 0, 1);
  grid.OnCopy();
  EXPECT_EQ(clipboardText(), "x,a\r\n1,a,1\r\n");
  // The copied title line is pasted as data into row 0. The line "1,a,1" then fills three cells of
  // row 1, so the last part of the text overwrites "b1".
  grid.m_rightClickPoint = POINT{10, 25};  // cell (0, 0)
  grid.OnPaste();
  EXPECT_EQ(cells(grid), "x|a|b0/1|a|1/2|a2|b2/");
}

TEST_F(SpreadsheetExport, PasteAtTheRightClickedCell) {
  // Point (60, 46) is in row 1, column 1, while x 195 is beyond the last line at 183 and y 5 is in
  // the header. In the first case x falls off the right edge and r starts again at column 1.
  const struct {
    const char* text;
    size_t bytes;
    POINT at;
    const char* expected;
    const char* why;
  } cases[] = {
      {"p,q,x\nr,s", 10, {60, 46}, "0|a0|b0/1|p|q/2|r|s/", "the next line starts at the target column"},
      {"p,q\nr", 5, {60, 46}, "0|a0|b0/1|p|q/2|r|b2/", "a block without a terminator ends the text"},
      {"zz", 3, {60, 5}, "0|a0|b0/1|a,1|b1/2|a2|b2/", "the header is no target"},
      {"zz", 3, {195, 46}, "0|a0|b0/1|a,1|b1/2|a2|b2/", "past the last column"},
      {"\"p\",\r\nq", 8, {60, 46}, "0|a0|b0/1|p|b1/2|q|b2/", "a quoted field, a comma and CR LF"},
      {"\"p\",,\nq", 8, {60, 46}, "0|a0|b0/1|p|b1/2|q|b2/", "a quoted field, commas and LF"},
      {"\"p\"\rq", 6, {60, 46}, "0|a0|b0/1|p|b1/2|q|b2/", "a quoted field and a lone CR"},
      {"\"p\"\r", 5, {60, 46}, "0|a0|b0/1|p|b1/2|a2|b2/", "a lone CR after the closing quote"},
  };
  for (const auto& c : cases) {
    // Each paste changes the cells, so the texts are restored before the next case.
    SetUp();
    putClipboardText(c.text, c.bytes);
    grid.m_rightClickPoint = c.at;
    // SendMessage returns only after the grid has handled the command, so the cells can be
    // compared at once.
    SendMessage(grid.m_hWnd, WM_COMMAND, CKVRSpreadsheet::kCmdPasteCsv, 0);
    EXPECT_EQ(cells(grid), c.expected) << c.why;
    EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  }
}

TEST_F(SpreadsheetExport, AClipboardTextTooLongForAStringPastesNothingAndClosesTheClipboard) {
  // Nearly two gigabytes are needed; when the allocation fails, the test stops at the assertion
  // below.
  const size_t bytes = size_t(INT_MAX) - 15;  // one more than a string holds, no terminator
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  ASSERT_NE(block, nullptr);
  std::memset(GlobalLock(block), 'z', bytes);
  GlobalUnlock(block);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, block);
  CloseClipboard();
  grid.m_rightClickPoint = POINT{60, 46};
  SendMessage(grid.m_hWnd, WM_COMMAND, CKVRSpreadsheet::kCmdPasteCsv, 0);
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  // The handle still belongs to the clipboard here and stays valid until it is emptied. A lock
  // count of zero shows that the grid released its lock although the paste came to nothing.
  EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);
  EXPECT_EQ(cells(grid), "0|a0|b0/1|a,1|b1/2|a2|b2/") << "nothing pasted";
  putClipboardText("p", 2);  // frees the long text
  SendMessage(grid.m_hWnd, WM_COMMAND, CKVRSpreadsheet::kCmdPasteCsv, 0);
  EXPECT_STREQ(grid.GetCellText(1, 1).CStr(), "p") << "the clipboard is usable again";
}

TEST(SpreadsheetPaint, GridLinesShadingSelectionAndHeader) {
  Host host;
  CKVRSpreadsheet grid;
  makePlainGrid(grid, host, 3);
  // Row 1 is chosen because odd rows are not shaded: its cells show either their own white or the
  // selection colour.
  grid.m_firstRow = grid.m_lastRow = 1;
  grid.m_firstColumn = grid.m_lastColumn = 1;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 200, 100);
  HGDIOBJ old = SelectObject(dc, bitmap);
  grid.DrawGrid(dc);
  const COLORREF shade = RGB(227, 227, 227), white = RGB(255, 255, 255);
  // The rows lie at y 21 to 40, 42 to 61 and 63 to 82, and the last vertical line at x 183, so y
  // 90 and x 190 are outside the cells. Colours are COLORREF values with blue in the high byte,
  // which makes 0xFF0000 blue.
  const struct {
    int x, y;
    COLORREF colour;
    const char* why;
  } pixels[] = {
      {0, 30, 0xFF0000, "a vertical grid line"},
      {25, 41, 0xFF0000, "a horizontal grid line"},
      {10, 30, shade, "row 0 is shaded"},
      {10, 50, white, "row 1 keeps its colour"},
      {60, 50, 0xEBD2C2, "the selected cell"},
      {190, 30, shade, "row 0 continues past the last column"},
      {190, 50, white, "and row 1"},
      {3, 10, 0xC0C0C0, "the header"},
      {190, 10, 0xC0C0C0, "the header continues"},
      {10, 90, 0xFF0000, "below the last row"},
  };
  for (const auto& p : pixels) EXPECT_EQ(GetPixel(dc, p.x, p.y), p.colour) << p.why;
  grid.m_noShading = 1;
  // This draws over the first picture, so row 0 turns white only if its background is really
  // painted again.
  grid.DrawGrid(dc);
  EXPECT_EQ(GetPixel(dc, 10, 30), white) << "without shading";
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

}  // namespace
