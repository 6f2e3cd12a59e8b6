/*
 * Keeps a grid of text cells, stored column by column, and paints it, selects, sorts and scrolls
 * in it, and exchanges its content with the clipboard as comma-separated lines. m_rowCount is the
 * number of rows of the grid and m_rowSlots the number of cells that can be reached in a column.
 * Without virtual mode the two go together; in virtual mode the slots hold a window of rows, and
 * painting, export and paste find row r in slot r minus FirstVisibleRow(). The scroll offsets are
 * zero or negative and are added to content positions. Fonts live in one shared list, and columns
 * and cells point into it.
 */
#include "chart/grid/spreadsheet.h"

#include "chart/chart_codes.h"
#include "chart/drawing/chart_helpers.h"
#include "chart/grid/edit_ctrl.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "platform/clipboard.h"
#include "platform/global_memory.h"
#include "platform/window.h"

namespace {

// Sums and products of sizes are made in 64 bits and come back through here, so a huge width stops
// at INT_MAX instead of wrapping to a negative coordinate.
int clampToInt(int64_t v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// The longest text a CKVRString holds.
constexpr size_t kLongestText = INT_MAX - 16;

// INT_MIN has no positive counterpart in an int, and negating it would overflow, so it is mapped
// to INT_MAX.
int magnitude(int v) { return v == INT_MIN ? INT_MAX : (v < 0 ? -v : v); }

// The smallest multiple of p (p > 0) that is at least num / den.
int64_t ceilMultiple(int64_t num, int64_t den, int64_t p) {
  if (num <= 0) return 0;
  // Working with den * p avoids rounding num / den first. For num 100, den 2 and p 30 this is (100
  // + 60 - 1) / 60 = 2, so the result is 60, the first multiple of 30 that reaches 50.
  const int64_t k = (num + den * p - 1) / (den * p);
  return k * p;
}

void appendBytes(CKVRString& s, const char* bytes, int n) {
  if (n <= 0) return;
  // The first piece goes straight into s; only later pieces need the temporary string.
  if (s.GetLength() == 0) {
    s.Assign(bytes, n);
    return;
  }
  CKVRString part;
  part.Assign(bytes, n);
  s += part;
}

bool isLineEnd(const char* s) { return *s == '\n' || *s == '\r'; }

// Length of the line end at s: "\r\n" 2, "\n" or a lone "\r" 1, else 0.
int lineEndLength(const char* s) {
  if (s[0] == '\r') return s[1] == '\n' ? 2 : 1;
  return s[0] == '\n' ? 1 : 0;
}

// Commas that close a line are part of its end, so that no empty field and no
// lost line break follow: the length of the commas from s and the line end
// behind them, or 0 when no line end follows.
int commasToLineEnd(const char* s) {
  int j = 0;
  while (s[j] == ',') ++j;
  // At ",,\r\n" j is 2 and the result 4; at ",,x" it is 0. Commas at the very end of the text also
  // give 0, because the closing zero is not a line end.
  const int n = lineEndLength(s + j);
  return n > 0 ? j + n : 0;
}

}  // namespace

CKVRSpreadsheet::CKVRSpreadsheet() {
  m_language = GetLanguageIndex();
  m_arrowCursor = m_savedCursor = LoadCursor(nullptr, IDC_ARROW);
  m_scrollBarWidth = GetSystemMetrics(SM_CXVSCROLL);
  m_scrollBarHeight = GetSystemMetrics(SM_CYHSCROLL);
  // The default pointers start at the builtin font, so columns added before any font is set have a
  // font to draw with.
  m_defaultHeaderFont = &m_builtinFont;
  m_defaultCellFont = &m_builtinFont;
}

CKVRSpreadsheet::~CKVRSpreadsheet() {
  // The editor goes while the grid's window still exists; the export block and the drawing surface
  // follow after the window.
  m_editor.reset();
  if (m_hWnd != nullptr) DestroyWindow();
  FreeCsvBlock();
  FreeSurface();
}

// ---------------------------------------------------------------------------
// Content

void CKVRSpreadsheet::Clear() {
  m_columns.clear();
  m_editor.reset();
  // Columns and cells hold plain pointers to these entries. The columns are therefore dropped
  // first, and the two default pointers, which may point here too, go back to the builtin font
  // right after.
  m_fonts.clear();
  m_defaultHeaderFont = &m_builtinFont;
  m_defaultCellFont = &m_builtinFont;
  m_scrollX = m_scrollY = 0;
  m_rowSlots = 0;
  m_rowCount = 0;
  m_visibleRowCount = 0;
  ClearSelection();
}

// Positions count from 1: 1 gives "A", 26 "Z", 27 "AA" and 52 "AZ". Any other position gives an
// empty text.
CKVRString CKVRSpreadsheet::ColumnLetter(int position) {
  CKVRString letter;
  if (position >= 1 && position <= 26) {
    letter += static_cast<char>('A' + position - 1);
  } else if (position >= 27 && position <= 52) {
    letter += 'A';
    letter += static_cast<char>('A' + position - 27);
  }
  return letter;
}

// Grows a column to the given number of cells and does nothing when it already has them. New cells
// take colours and font from the column's last cell, so a column that was styled as a whole goes
// on in the same style; an empty column takes the grid's defaults. A placeholder text names the
// column index and the cell's place in its block, counted from the first added cell.
void CKVRSpreadsheet::FillCells(CKVRSheetColumn& column, int slots, bool placeholders, int columnIndex) {
  const int start = static_cast<int>(column.cells.size());
  if (slots <= start) return;
  const CKVRSheetCell* last = column.cells.empty() ? nullptr : column.cells.back().get();
  const int32_t text = last ? last->textColor : m_cellTextColor;
  const int32_t back = last ? last->backColor : m_cellBackColor;
  CKVRFontDesc* font = last ? last->font : &m_builtinFont;
  column.cells.reserve(size_t(slots));
  for (int i = start; i < slots; ++i) {
    auto cell = std::make_unique<CKVRSheetCell>();
    cell->textColor = text;
    cell->backColor = back;
    cell->font = font;
    if (placeholders) {
      cell->text << CKVRString::FormatInt(columnIndex, 3, '0') << ", "
                 << CKVRString::FormatInt((i - start) % kBlockRows, 3, '0');
    }
    column.cells.push_back(std::move(cell));
  }
}

// Appends a column at the right end. A negative width asks for the default width, while 0 is kept
// as it is. In the widening layout with a window, the measured title replaces the given width.
void CKVRSpreadsheet::AddColumn(const CKVRString& title, int width) {
  auto column = std::make_unique<CKVRSheetColumn>();
  column->title = title;
  // The new column is not in the list yet, so its position, counted from 1, is the present count
  // plus one.
  column->letter = ColumnLetter(ColumnCount() + 1);
  column->headerTextColor = m_headerTextColor;
  column->headerBackColor = m_headerBackColor;
  column->headerFont = m_defaultHeaderFont;
  column->cellFont = m_defaultHeaderFont;
  // The title counts as the longest text so far, so SetCellText measures a cell only when its text
  // is longer than the title.
  column->maxTextLength = title.GetLength();
  column->width = width < 0 ? m_defaultColumnWidth : width;
  if (m_layoutMode == KVR_GRID_WIDEN && HasWindow()) column->width = TextWidth(title, column->headerFont);
  // The new column gets a cell for each existing slot, so that a row can be reached in it as in
  // the columns before it.
  column->cells.reserve(size_t(m_rowSlots));
  for (int i = 0; i < m_rowSlots; ++i) {
    auto cell = std::make_unique<CKVRSheetCell>();
    cell->textColor = m_cellTextColor;
    cell->backColor = m_cellBackColor;
    cell->font = &m_builtinFont;
    column->cells.push_back(std::move(cell));
  }
  m_columns.push_back(std::move(column));
  UpdateScrollBars();
}

void CKVRSpreadsheet::SetRowCount(int n) {
  if (n < 0) n = 0;
  m_rowCount = n;
  m_visibleRowCount = n;
  if (!m_virtual) {
    // A smaller n frees no cells. They stay in the columns, out of reach because Cell() refuses
    // rows from m_rowSlots on, and a later larger n brings them back with their texts.
    for (auto& column : m_columns) FillCells(*column, n, false, 0);
    m_rowSlots = n;
  } else if (m_rowSlots < n) {
    // One call adds at most one block, however large n is; AddRowBlock() also decides whether the
    // window needs it.
    AddRowBlock();
  }
}

// Adds one block of slots to each column in virtual mode, as long as rows are left beyond the
// slots and the slots do not yet outnumber the rows that fit the window. With a height of 600 and
// a pitch of 20, 30 rows fit, so a block is added at 30 slots but not at 31.
void CKVRSpreadsheet::AddRowBlock() {
  if (!m_virtual || m_rowSlots >= m_rowCount || m_rowSlots > kMaxSlotsForNewBlock) return;
  const int height = m_client.bottom - m_client.top;
  // Rows of no height (a fitted layout without grid lines) still count one pixel each.
  if (height / std::max(RowPitch(), 1) < m_rowSlots) return;
  for (int c = 0; c < ColumnCount(); ++c) {
    CKVRSheetColumn& column = *m_columns[size_t(c)];
    // Slots made visible by an earlier block stay; only the missing cells are added.
    FillCells(column, m_rowSlots + kBlockRows, true, c);
  }
  // Raised after the loop, since each column is filled up to the old count plus one block.
  m_rowSlots += kBlockRows;
}

// Switching on starts with a single block of slots; switching off makes a slot for every row
// again. Cells that exist already keep their texts in both directions, as FillCells() only adds.
void CKVRSpreadsheet::SetVirtualMode(bool on) {
  m_virtual = on ? 1 : 0;
  if (on) {
    m_rowSlots = kBlockRows;
    for (int c = 0; c < ColumnCount(); ++c) FillCells(*m_columns[size_t(c)], m_rowSlots, true, c);
  } else {
    m_rowSlots = m_visibleRowCount = m_rowCount;
    for (auto& column : m_columns) FillCells(*column, m_rowSlots, false, 0);
  }
}

// The row is a slot, so in virtual mode callers subtract FirstVisibleRow() before they ask. Both
// limits are needed: a column may keep more cells than there are slots. Anything outside gives
// null, which callers take as an empty cell.
CKVRSheetCell* CKVRSpreadsheet::Cell(int column, int row) {
  CKVRSheetColumn* c = Column(column);
  if (c == nullptr || row < 0 || row >= m_rowSlots || size_t(row) >= c->cells.size()) return nullptr;
  return c->cells[size_t(row)].get();
}

const CKVRSheetCell* CKVRSpreadsheet::Cell(int column, int row) const {
  // The lookup changes nothing, so the const form can share it.
  return const_cast<CKVRSpreadsheet*>(this)->Cell(column, row);
}

// Row -1 stands for the title, as in SetCellText() and HitTest(). A position outside the grid
// gives an empty text.
CKVRString CKVRSpreadsheet::GetCellText(int column, int row) const {
  if (column < 0 || column >= ColumnCount()) return CKVRString();
  if (row == -1) return m_columns[size_t(column)]->title;
  const CKVRSheetCell* cell = Cell(column, row);
  return cell ? cell->text : CKVRString();
}

void CKVRSpreadsheet::SetCellText(int column, int row, const CKVRString& text) {
  CKVRSheetColumn* c = Column(column);
  if (c == nullptr) return;
  if (row == -1) {
    c->title = text;
    return;
  }
  CKVRSheetCell* cell = Cell(column, row);
  if (cell == nullptr) return;
  cell->text = text;
  // Only a text with more characters than the longest one so far is measured, which spares the
  // measuring on most calls. The width can grow here but not shrink.
  if (m_layoutMode == KVR_GRID_WIDEN && HasWindow() && text.GetLength() > c->maxTextLength) {
    c->maxTextLength = text.GetLength();
    const int w = TextWidth(text, c->cellFont);
    if (w > c->width) c->width = w;
  }
}

void CKVRSpreadsheet::SetColumnTitle(int column, const CKVRString& text) {
  if (CKVRSheetColumn* c = Column(column)) c->title = text;
}

void CKVRSpreadsheet::SetColumnWidth(int width, int column) {
  if (CKVRSheetColumn* c = Column(column)) c->width = width;
}

// For a column outside the grid the answer depends on the layout: the default width in the fitted
// and widening layouts with a window, otherwise 0.
int CKVRSpreadsheet::GetColumnWidth(int column) const {
  if (column >= 0 && column < ColumnCount()) return m_columns[size_t(column)]->width;
  return HasWindow() && (m_layoutMode == KVR_GRID_FIT || m_layoutMode == KVR_GRID_WIDEN)
             ? m_defaultColumnWidth
             : 0;
}

void CKVRSpreadsheet::ApplyAlignment(CKVRSheetColumn& column, int code) {
  column.alignment = code;
  // The chart's anchor rule, with a margin of 4 pixels.
  LabelAnchor(code, 4, column.drawFlags, column.dx, column.dy);
}

// Column -1 means all columns, as in the colour and font setters below.
void CKVRSpreadsheet::SetColumnAlignment(int code, int column) {
  if (column == -1) {
    for (auto& c : m_columns) ApplyAlignment(*c, code);
  } else if (CKVRSheetColumn* c = Column(column)) {
    ApplyAlignment(*c, code);
  }
}

int CKVRSpreadsheet::GetColumnAlignment(int column) const {
  if (!HasWindow() || column < 0 || column >= ColumnCount()) return KVR_ANCHOR_MIDDLE_LEFT;
  return m_columns[size_t(column)]->alignment;
}

void CKVRSpreadsheet::SetColumnTextColor(int32_t colour, int column) {
  // Even when a single column is named, the colour becomes the one that AddColumn() gives to later
  // columns.
  m_headerTextColor = colour;
  for (int c = 0; c < ColumnCount(); ++c)
    if (column == -1 || column == c) m_columns[size_t(c)]->headerTextColor = colour;
}

void CKVRSpreadsheet::SetColumnBackColor(int32_t colour, int column) {
  // Besides serving later columns, this colour fills the header strip to the right of the last
  // column.
  m_headerBackColor = colour;
  for (int c = 0; c < ColumnCount(); ++c)
    if (column == -1 || column == c) m_columns[size_t(c)]->headerBackColor = colour;
}

CKVRFontDesc* CKVRSpreadsheet::FindFont(const CKVRFontDesc& font) {
  for (auto& f : m_fonts)
    if (f->IsEqual(font)) return f.get();
  return nullptr;
}

CKVRFontDesc* CKVRSpreadsheet::AddFont(const CKVRFontDesc& font) {
  if (CKVRFontDesc* found = FindFont(font)) return found;
  // Each entry is allocated on its own, so the pointers held by columns and cells stay valid when
  // the list grows. Equal descriptions share one entry, which keeps the list short when the same
  // font is set again and again.
  m_fonts.push_back(std::make_unique<CKVRFontDesc>(font));
  return m_fonts.back().get();
}

void CKVRSpreadsheet::SetColumnFont(const CKVRFontDesc& font, int column) {
  CKVRFontDesc* entry = AddFont(font);
  m_defaultHeaderFont = entry;
  for (int c = 0; c < ColumnCount(); ++c)
    if (column == -1 || column == c) m_columns[size_t(c)]->headerFont = entry;
}

void CKVRSpreadsheet::SetColumnColors(int32_t text, int32_t back, const CKVRFontDesc& font) {
  SetColumnTextColor(text, -1);
  SetColumnBackColor(back, -1);
  SetColumnFont(font, -1);
}

void CKVRSpreadsheet::SetCellTextColor(int32_t colour, int column, int row) {
  for (int c = 0; c < ColumnCount(); ++c) {
    if (column != -1 && column != c) continue;
    auto& cells = m_columns[size_t(c)]->cells;
    for (size_t r = 0; r < cells.size(); ++r)
      if (row == -1 || size_t(row) == r) cells[r]->textColor = colour;
  }
}

void CKVRSpreadsheet::SetCellBackColor(int32_t colour, int column, int row) {
  // Also the colour of new cells in AddColumn() and of the empty cells painted beyond the last
  // column.
  m_cellBackColor = colour;
  for (int c = 0; c < ColumnCount(); ++c) {
    if (column != -1 && column != c) continue;
    auto& cells = m_columns[size_t(c)]->cells;
    for (size_t r = 0; r < cells.size(); ++r)
      if (row == -1 || size_t(row) == r) cells[r]->backColor = colour;
  }
}

void CKVRSpreadsheet::SetCellFont(const CKVRFontDesc& font, bool always, int column, int row) {
  CKVRFontDesc* entry = AddFont(font);
  if (column == -1 && row == -1) m_defaultCellFont = entry;
  for (int c = 0; c < ColumnCount(); ++c) {
    if (column != -1 && column != c) continue;
    CKVRSheetColumn& col = *m_columns[size_t(c)];
    for (size_t r = 0; r < col.cells.size(); ++r)
      if (row == -1 || size_t(row) == r) col.cells[r]->font = entry;
    // With always set, the column's measuring font changes and its width stays. Otherwise a font
    // replaces it only when it is taller, and the width is computed anew. Heights are compared
    // without their sign because Windows font heights may be negative: -16 counts as taller than
    // 12.
    if (always) {
      col.cellFont = entry;
    } else if (col.cellFont == nullptr || magnitude(entry->Height) > magnitude(col.cellFont->Height)) {
      col.cellFont = entry;
      col.width = DigitsWidth(col.maxTextLength, entry);
    }
  }
}

void CKVRSpreadsheet::SetCellColors(int32_t text, int32_t back, const CKVRFontDesc& font) {
  SetCellTextColor(text, -1, -1);
  SetCellBackColor(back, -1, -1);
  SetCellFont(font, false, -1, -1);
}

CKVRFontDesc* CKVRSpreadsheet::GetCellFont(int column, int row) {
  CKVRSheetCell* cell = Cell(column, row);
  return cell && cell->font ? cell->font : m_defaultCellFont;
}

void CKVRSpreadsheet::SetHeaderVisible(bool visible) {
  m_headerVisible = visible ? 1 : 0;
  if (HasWindow()) UpdateScrollBars();
}

void CKVRSpreadsheet::SetFirstColumnFixed(bool fixed) {
  m_firstColumnFixed = fixed ? 1 : 0;
  if (HasWindow()) UpdateScrollBars();
}

void CKVRSpreadsheet::SetGridWidth(int width, bool fit) {
  m_gridWidth = magnitude(width);
  // The lines take their share of the window's width, so the columns are fitted again after the
  // new line width is stored.
  if (fit && m_layoutMode == KVR_GRID_FIT) FitColumns(true);
  if (HasWindow()) {
    UpdateScrollBars();
    Invalidate();
  }
}

void CKVRSpreadsheet::FitColumns(bool wide) {
  if (m_columns.empty()) return;
  int64_t sum = 0;
  for (auto& c : m_columns) sum += c->width;
  // Columns that are all of width 0 have no proportions to keep, and the division below would
  // fail.
  if (sum == 0) return;
  // The width left for the columns once the grid lines are taken off, one before the first column
  // and one after each.
  const int64_t target =
      int64_t(m_client.right - m_client.left) - int64_t(ColumnCount() + 1) * m_gridWidth + (wide ? 6 : 0);
  int64_t given = 0;
  for (auto& c : m_columns) {
    // Each width is scaled by target / sum and rounded down. For widths 50, 50 and 100 and a
    // target of 402 this gives 100, 100 and 201.
    c->width = clampToInt(int64_t(c->width) * target / sum);
    given += c->width;
  }
  // The last column takes what the rounding left over, in that example 1 pixel, so that the widths
  // add up to the target.
  m_columns.back()->width = clampToInt(m_columns.back()->width + (target - given));
}

// Returns the object that was selected before; the caller has to select it again when it is done.
HGDIOBJ CKVRSpreadsheet::SelectCellFont(HDC dc, CKVRFontDesc* font) {
  if (font == nullptr) font = &m_builtinFont;
  return SelectObject(dc, font->GetFont().GetSafeHandle());
}

int CKVRSpreadsheet::TextWidth(const CKVRString& text, CKVRFontDesc* font) {
  // Without the memory DC nothing can be measured. DigitsWidth() takes the 0 as a failure and
  // falls back on its count.
  if (m_memoryDC == nullptr) return 0;
  HGDIOBJ old = SelectCellFont(m_memoryDC, font);
  SIZE size;
  GetTextExtentPoint32(m_memoryDC, text.CStr(), text.GetLength(), &size);
  if (old != nullptr) SelectObject(m_memoryDC, old);
  // The 10 extra pixels keep the text off the column's edges.
  return clampToInt(int64_t(size.cx) + 10);
}

// Estimates the width of a text of n characters by measuring n zeros, so the texts themselves need
// not be read. A count of zero or less is returned unchanged.
int CKVRSpreadsheet::DigitsWidth(int n, CKVRFontDesc* font) {
  if (n <= 0) return n;
  CKVRString zeros;
  zeros.SetLength(n);
  std::memset(&zeros.At(0), '0', size_t(n));
  const int w = TextWidth(zeros, font);
  return w > 0 ? w : n;
}

// ---------------------------------------------------------------------------
// Geometry

int CKVRSpreadsheet::CurrentRowHeight() const {
  // In the fitted layout the rows share what the header leaves. With a height of 400, a header of
  // 20, lines of 1 and 10 rows, (400 - 20 - 1) / 10 - 1 gives 36 pixels per row, plus its line.
  if (m_layoutMode != KVR_GRID_FIT || !HasWindow()) return m_rowHeight;
  const int h = m_client.bottom - m_client.top;
  int rh;
  if (m_rowCount > 0)
    rh = (h - m_headerHeight - m_gridWidth) / m_rowCount - m_gridWidth;
  else
    rh = h - 2 * m_gridWidth - m_headerHeight;
  // A window too small for its rows still gives every row a pitch.
  return std::max(rh, 0);
}

int CKVRSpreadsheet::CurrentHeaderHeight() const {
  if (m_layoutMode != KVR_GRID_FIT || !HasWindow()) return m_headerHeight;
  // The header counts as one more row, which also keeps the divisor above zero when the grid has
  // no rows.
  return (m_client.bottom - m_client.top) / (m_rowCount + 1);
}

int CKVRSpreadsheet::ContentWidth() const {
  // A fitted grid is as wide as its window, so ScrollX() finds no room to scroll.
  if (m_layoutMode == KVR_GRID_FIT) return m_client.right - m_client.left;
  int64_t w = m_gridWidth;
  for (auto& c : m_columns) w += int64_t(c->width) + m_gridWidth;
  return clampToInt(w);
}

int CKVRSpreadsheet::ContentHeight() const {
  if (m_layoutMode == KVR_GRID_FIT) return m_client.bottom - m_client.top;
  return clampToInt(int64_t(m_rowHeight) * m_rowCount + m_headerHeight);
}

// Gives the x of the grid line in front of a column; the cell itself begins one line width further
// right. Passing ColumnCount() gives the end of the last column, where the painting starts its
// empty cells. A fixed first column ignores the scroll offset.
int CKVRSpreadsheet::ColumnLeft(int column) const {
  if (m_firstColumnFixed && column == 0) return 0;
  int64_t x = m_scrollX;
  for (int c = 0; c < column && c < ColumnCount(); ++c)
    x += int64_t(m_columns[size_t(c)]->width) + m_gridWidth;
  return clampToInt(x);
}

int CKVRSpreadsheet::FirstVisibleRow() const {
  const int64_t pitch = std::max(RowPitch(), 1);
  // The content scrolled out above the rows' area; without a header the band
  // it leaves goes first.
  int64_t above = m_scrollY < 0 ? magnitude(m_scrollY) : 0;
  // With a pitch of 21 and an offset of -60, a visible header gives row 60 / 21 = 2. A hidden
  // header of height 20 leaves only 40 pixels of rows scrolled out, so the result is row 1.
  if (!m_headerVisible) above -= CurrentHeaderHeight();
  return above > 0 ? static_cast<int>(above / pitch) : 0;
}

// Pulls each colour channel to one of four levels and keeps a sixteenth of its distance from that
// level. 255 becomes 226 + 29 / 16 = 227, and 0 becomes 32 - 2 = 30.
int32_t CKVRSpreadsheet::ShadeColor(int32_t colour) {
  auto shade = [](int v) {
    const int m = v < 64 ? 32 : v < 128 ? 96 : v < 192 ? 160 : 226;
    return m + (v - m) / 16;
  };
  const COLORREF c = static_cast<COLORREF>(colour);
  return static_cast<int32_t>(RGB(shade(GetRValue(c)), shade(GetGValue(c)), shade(GetBValue(c))));
}

void CKVRSpreadsheet::MakeSurface(int width, int height) {
  if (m_memoryDC == nullptr) m_memoryDC = CreateCompatibleDC(nullptr);
  if (m_memoryDC == nullptr) return;
  // A bitmap cannot be deleted while a DC has it selected, so the DC's own bitmap goes back in
  // first. The surface can thus be made again at each new size.
  if (m_oldBitmap != nullptr) SelectObject(m_memoryDC, m_oldBitmap);
  m_oldBitmap = nullptr;
  if (m_backBitmap != nullptr) DeleteObject(m_backBitmap);
  m_backBitmap = CreateCompatibleBitmap(m_memoryDC, std::max(width, 1), std::max(height, 1));
  if (m_backBitmap != nullptr) m_oldBitmap = SelectObject(m_memoryDC, m_backBitmap);
}

void CKVRSpreadsheet::FreeSurface() {
  // The same order as in MakeSurface(): restore the DC's own bitmap, delete the DC, then delete
  // the bitmap. The pointers end as null, so a second call does nothing.
  if (m_memoryDC != nullptr) {
    if (m_oldBitmap != nullptr) SelectObject(m_memoryDC, m_oldBitmap);
    DeleteDC(m_memoryDC);
  }
  if (m_backBitmap != nullptr) DeleteObject(m_backBitmap);
  m_memoryDC = nullptr;
  m_backBitmap = nullptr;
  m_oldBitmap = nullptr;
}

// ---------------------------------------------------------------------------
// Hit test, selection, sorting, scrolling

bool CKVRSpreadsheet::HitTest(int& row, int& column, int x, int y) const {
  // Gives row -1 for the header and column ColumnCount() for a point beside the columns. The
  // result is true only inside a column, below the header and off the grid lines. The row may lie
  // past the last one; UpdateSelection() and PasteText() check that themselves.
  const int g = m_gridWidth;
  const int hh = CurrentHeaderHeight();
  const int pitch = std::max(RowPitch(), 1);
  bool header = false, onLine = false;
  // The point in the content, from the top of the rows' first grid line.
  const int64_t content = int64_t(magnitude(m_scrollY)) + y - hh;
  if (((m_headerVisible || m_scrollY == 0) && y < hh) || content < 0) {
    // The header, or the band of a hidden header not yet scrolled away.
    row = -1;
    header = true;
  } else {
    // With a header of 20, lines of 1, a pitch of 21 and no scrolling, y = 63 gives content 43 and
    // row 42 / 21 = 2, the first pixel of that row. One pixel higher, content 42 leaves no
    // remainder and counts as on the line.
    row = clampToInt((content - g) / pitch);
    onLine = content % pitch <= g / 2;
  }
  column = ColumnCount();
  const int start = m_firstColumnFixed ? 1 : 0;
  // The fixed column is tested first because the scrolled columns pass beneath it and may cover
  // the same x.
  if (m_firstColumnFixed && !m_columns.empty() && x >= 0 && int64_t(x) < int64_t(m_columns[0]->width) + g) {
    column = 0;
    if (x <= g / 2) onLine = true;
  } else {
    for (int c = start; c < ColumnCount(); ++c) {
      const int64_t left = ColumnLeft(c);
      if (x >= left && x < left + m_columns[size_t(c)]->width + g) {
        column = c;
        if (x - left <= g / 2) onLine = true;
        break;
      }
    }
  }
  return !header && !onLine && column < ColumnCount();
}

void CKVRSpreadsheet::ClearSelection() {
  // No row is -2, not -1, because -1 already means the header.
  m_firstRow = m_lastRow = -2;
  m_firstColumn = m_lastColumn = -1;
}

void CKVRSpreadsheet::UpdateSelection(int x, int y) {
  int row, column;
  HitTest(row, column, x, y);
  // The anchor may lie on either side of the pointer, so the bounds are put in order here. A
  // pointer on the header gives a first row of -1, and the titles then belong to the selection.
  m_firstRow = std::min(m_anchorRow, row);
  m_lastRow = std::max(m_anchorRow, row);
  m_firstColumn = std::min(m_anchorColumn, column);
  m_lastColumn = std::max(m_anchorColumn, column);
  // Only a selection that starts outside the grid is dropped. Its last row or column may still lie
  // past the end, and readers such as ExportCsv() allow for that.
  if (m_firstRow >= m_rowCount || m_firstColumn >= ColumnCount()) {
    ClearSelection();
    return;
  }
  // A selection that starts in the first row or column widens like any other.
  if (m_selectionMode == KVR_SELECT_ROWS && !m_virtual && m_firstRow >= 0 && m_firstColumn >= 0) {
    m_firstColumn = 0;
    m_lastColumn = ColumnCount() - 1;
  } else if (m_selectionMode == KVR_SELECT_COLUMNS && !m_virtual && m_firstRow >= 0 && m_firstColumn >= 0) {
    m_firstRow = 0;
    m_lastRow = m_visibleRowCount - 1;
  }
}

bool CKVRSpreadsheet::IsCellSelected(int row, int column) const {
  const bool noRows = m_firstRow == -2 && m_lastRow == -2;
  const bool noColumns = m_firstColumn == -1 && m_lastColumn == -1;
  if (noRows && noColumns) return false;
  if (row == -1) return false;
  // The selection holds rows of the grid while the caller passes a slot. In virtual mode with row
  // 40 on top, slot 3 is tested as row 43.
  const int64_t r = int64_t(row) + (m_virtual ? FirstVisibleRow() : 0);
  const bool inRows = r >= m_firstRow && r <= m_lastRow;
  if (column == -1) return inRows && m_firstColumn <= -1 && m_lastColumn >= -1;
  const bool inColumns = column >= m_firstColumn && column <= m_lastColumn;
  if (inRows && inColumns) return true;
  if (m_selectionMode == KVR_SELECT_ROWS && inRows) return true;
  return m_selectionMode == KVR_SELECT_COLUMNS && inColumns;
}

void CKVRSpreadsheet::SortByColumn(int column) {
  CKVRSheetColumn* sorted = Column(column);
  if (sorted == nullptr) return;
  const size_t rows = std::min(size_t(m_rowSlots), sorted->cells.size());
  // Each cell remembers its old place before the sort. For the texts c, a, b the sorted column
  // carries the places 1, 2, 0, and that list then reorders the other columns.
  for (size_t r = 0; r < rows; ++r) sorted->cells[r]->sortIndex = static_cast<int>(r);
  // A column that stands in ascending order turns to descending, and any other order turns to
  // ascending. This happens even when there are too few rows to sort.
  sorted->sortOrder = sorted->sortOrder == KVR_SORT_ASCENDING ? KVR_SORT_DESCENDING : KVR_SORT_ASCENDING;
  if (rows < 2) return;
  auto first = sorted->cells.begin(), last = sorted->cells.begin() + static_cast<ptrdiff_t>(rows);
  // The pointers are sorted, not the cells, so colours and fonts travel with the texts. Rows with
  // equal texts may change places among themselves, since std::sort is not stable.
  if (sorted->sortOrder == KVR_SORT_ASCENDING)
    std::sort(first, last, [](const auto& a, const auto& b) { return a->text < b->text; });
  else
    std::sort(first, last, [](const auto& a, const auto& b) { return a->text > b->text; });

  // The cells of a column pass through this buffer, because moving them in place would overwrite
  // cells that are still to be moved. In the example above, x, y, z becomes y, z, x.
  std::vector<std::unique_ptr<CKVRSheetCell>> reordered(rows);
  for (auto& other : m_columns) {
    if (other.get() == sorted || other->cells.size() < rows) continue;
    for (size_t j = 0; j < rows; ++j)
      reordered[j] = std::move(other->cells[size_t(sorted->cells[j]->sortIndex)]);
    for (size_t j = 0; j < rows; ++j) other->cells[j] = std::move(reordered[j]);
  }
}

int CKVRSpreadsheet::ScrollX(int dx) {
  const int old = m_scrollX;
  const int64_t visible = m_client.right - m_client.left;
  const int64_t minX = std::min<int64_t>(0, visible - ContentWidth());
  // The offset stays between the hidden width, as a negative number, and 0. Content of 1000 pixels
  // in a window of 400 allows -600 to 0. The caller gets the distance really moved, which may be
  // less than dx.
  const int64_t x = std::clamp<int64_t>(int64_t(m_scrollX) + dx, minX, 0);
  m_scrollX = static_cast<int>(x);
  if (m_scrollX != old) {
    PlaceEditor();
    Invalidate();
  }
  return m_scrollX - old;
}

int CKVRSpreadsheet::ScrollY(int dy, bool keepHeader, bool snap) {
  const int old = m_scrollY;
  const int64_t pitch = std::max(RowPitch(), 1);
  // A header not kept in view leaves its band at the top of the content,
  // which scrolls away as the first step, before the first row.
  const int64_t band = keepHeader ? 0 : CurrentHeaderHeight();
  int64_t y = int64_t(m_scrollY) + dy;
  if (snap && dy != 0) {
    // The distance is rounded up to whole rows. With a pitch of 21, a band of 20 and offset 0, a
    // dy of -30 makes 2 steps: the first removes the band, the second a row, and y becomes -41.
    const int64_t rows = (std::abs(int64_t(dy)) + pitch - 1) / pitch;
    if (dy < 0 && band > 0 && m_scrollY > -band) {
      y = -band - (rows - 1) * pitch;
    } else {
      y = int64_t(m_scrollY) + (dy < 0 ? -rows : rows) * pitch;
      // On the way back the band returns in one step: an offset that would stop inside it goes to
      // 0. From -41 with a pitch of 21 the stops are -20 and then 0.
      if (dy > 0 && y > -band) y = 0;
    }
  }
  y = std::min<int64_t>(y, 0);
  const int64_t height = m_client.bottom - m_client.top;
  const int64_t bottomOfLastRow = int64_t(CurrentHeaderHeight()) + int64_t(m_rowCount) * pitch + y;
  // Tested only when scrolling towards the end. If all rows fit the window, the minimum with 0
  // below keeps the content at the top.
  if (dy < 0 && bottomOfLastRow <= height) {
    // The last row came into view: it stands on the bottom edge.
    y = std::min<int64_t>(0, height - (int64_t(CurrentHeaderHeight()) + int64_t(m_rowCount) * pitch));
    m_atEnd = 1;
  } else if (dy > 0) {
    m_atEnd = 0;
  }
  m_scrollY = clampToInt(y);
  if (m_scrollY != old) {
    PlaceEditor();
    Invalidate();
  }
  return m_scrollY - old;
}

void CKVRSpreadsheet::GetVisibleRange(CKVRSheetRange& range) {
  range.firstColumn = 0;
  range.lastColumn = ColumnCount() - 1;
  if (m_layoutMode == KVR_GRID_FIT) {
    range.firstRow = 0;
    range.lastRow = m_rowCount - 1;
  } else {
    const int64_t pitch = std::max(RowPitch(), 1);
    const int64_t height = m_client.bottom - m_client.top;
    const int64_t top = int64_t(CurrentHeaderHeight()) + m_gridWidth + m_scrollY;
    range.firstRow = FirstVisibleRow();
    // The last row with at least one pixel in view. With a height of 400, top 21 and a pitch of 21
    // this is 378 / 21 = 18, and row 18 starts at pixel 399.
    const int64_t last = height > top ? (height - top - 1) / pitch : 0;
    range.lastRow = static_cast<int>(std::min<int64_t>(last, int64_t(m_rowCount) - 1));
  }
  // In virtual mode this call also refreshes m_visibleRowCount, so it is more than a query.
  if (m_virtual) m_visibleRowCount = std::max(range.lastRow - range.firstRow + 1, 0);
}

void CKVRSpreadsheet::ShowRow(int row) {
  const int64_t p = std::max(RowPitch(), 1);
  const int64_t h = int64_t(m_client.bottom - m_client.top) - (m_headerVisible ? CurrentHeaderHeight() : 0);
  // A row that lies within the first windowful needs no scrolling.
  if (int64_t(row) * p <= h) {
    m_scrollY = 0;
  } else if ((int64_t(m_rowCount) - row) * p > h) {
    // Puts the row's lower edge near the middle. With 100 rows, a pitch of 20 and a height of 200,
    // row 50 gives 100 - 1000 - 20 = -920, so the row runs from 80 to 100.
    m_scrollY = clampToInt(ceilMultiple(h, 2, p) - int64_t(row) * p - p);
  } else {
    // Close to the end the offset no longer depends on the row. In the same grid row 95 gives 200
    // - 2000 - 20 = -1820, which leaves one pitch free under the last row.
    m_scrollY = clampToInt(ceilMultiple(h, 1, p) - int64_t(m_rowCount) * p - p);
  }
  m_highlightedRow = row;
  PlaceEditor();
  UpdateScrollBars();
  Refresh(true, false);
}

// ---------------------------------------------------------------------------
// CSV

void CKVRSpreadsheet::FreeCsvBlock() {
  // All locks are released before the block is freed, whichever step of an export it was left in.
  // A block that the clipboard has taken is no longer in m_csvBlock and so is not freed here.
  if (m_csvBlock != nullptr) {
    while (GlobalFlags(m_csvBlock) & GMEM_LOCKCOUNT) GlobalUnlock(m_csvBlock);
    GlobalFree(m_csvBlock);
  }
  m_csvBlock = nullptr;
  m_csvText = nullptr;
}

bool CKVRSpreadsheet::AppendCsv(size_t& used, size_t& size, const char* text, size_t n) {
  // One byte beyond the text is kept in reserve for the terminator that ExportCsv() writes at the
  // end. Growing at least to double the size keeps the number of reallocations low.
  if (used + n + 1 > size) {
    size_t grown = std::max(size * 2, used + n + 1);
    // The block is unlocked so that it may move, and m_csvText has to be read again afterwards
    // because the old address may no longer hold.
    GlobalUnlock(m_csvBlock);
    if (GlobalReAlloc(m_csvBlock, grown, GMEM_MOVEABLE | GMEM_ZEROINIT) == nullptr) {
      // A failed reallocation leaves the old block in place, so it is locked again and the caller
      // can release it as usual.
      m_csvText = static_cast<char*>(GlobalLock(m_csvBlock));
      return false;
    }
    m_csvText = static_cast<char*>(GlobalLock(m_csvBlock));
    if (m_csvText == nullptr) return false;
    size = grown;
  }
  std::memcpy(m_csvText + used, text, n);
  used += n;
  return true;
}

void CKVRSpreadsheet::ExportCsv(bool toClipboard) {
  // Ends here when nothing is selected and also when the selection covers the header alone.
  if (m_lastRow < 0 || m_lastColumn < 0) return;
  if (toClipboard) {
    if (!OpenClipboard(m_hWnd)) return;
    m_clipboardOpen = 1;
    // Emptying the clipboard also makes this window its owner, which has to happen before data is
    // set.
    EmptyClipboard();
  }
  FreeCsvBlock();  // a block of an earlier save is not kept
  const int64_t rows = int64_t(m_lastRow) - m_firstRow + 1;
  const int64_t columns = int64_t(m_lastColumn) - m_firstColumn + 1;
  // Only a first guess, 20 bytes per field with some spare rows and columns, held to 1 MiB. Ten
  // rows of three columns start with 12 * 5 * 20 = 1200 bytes, and AppendCsv() enlarges the block
  // when needed.
  const int64_t start = (rows + 2) * (columns + 2) * 20;
  // The clipboard takes movable memory, which GHND asks for along with zeroed bytes.
  m_csvBlock = GlobalAlloc(GHND, size_t(std::min<int64_t>(start, 1 << 20)));
  m_csvText = m_csvBlock ? static_cast<char*>(GlobalLock(m_csvBlock)) : nullptr;
  bool ok = m_csvText != nullptr;

  size_t used = 0, size = GlobalSize(m_csvBlock);
  // When the selection starts further right, the first column is written in front of each line so
  // that the rows can still be told apart.
  const bool lead = m_firstColumn > 0;
  auto put = [&](const CKVRString& s) {
    if (ok) ok = AppendCsv(used, size, s.CStr(), size_t(s.GetLength()));
  };
  // Rows and columns past the grid's last give empty texts.
  auto putCell = [&](int c, int row) {
    if (c < 0 || c >= ColumnCount()) return;
    if (row == -1)
      put(m_columns[size_t(c)]->title);
    else if (const CKVRSheetCell* cell = Cell(c, row))
      put(cell->text);
  };
  auto line = [&](int row, bool clear) {
    if (lead) {
      putCell(0, row);
      put(",");
    }
    for (int c = m_firstColumn; c <= m_lastColumn && ok; ++c) {
      if (c > m_firstColumn) put(",");
      putCell(c, row);
      // Unless the cells are to be kept, the export works as a cut. Titles and the leading first
      // column are not emptied.
      if (clear && row >= 0)
        if (CKVRSheetCell* cell = Cell(c, row)) cell->text.Clear();
    }
    put("\r\n");
  };
  // The titles come first. A selection that already starts at row -1 writes them in the loop
  // below, so they do not appear twice.
  if (m_firstRow >= 0) line(-1, false);
  const int shift = m_virtual ? FirstVisibleRow() : 0;
  // Row -1 is the title and not a slot, so the virtual shift must not be applied to it.
  for (int r = m_firstRow; r <= m_lastRow && ok; ++r) line(r < 0 ? r : r - shift, !m_exportKeepsCells);

  if (ok) {
    m_csvText[used] = 0;
    // The block has to be unlocked before the clipboard receives it. Without the clipboard it
    // stays in m_csvBlock until the next export or the destructor.
    GlobalUnlock(m_csvBlock);
    m_csvText = nullptr;
  } else {
    // A half-written text is thrown away, so the clipboard gets either the whole selection or
    // nothing.
    FreeCsvBlock();
  }
  if (toClipboard) {
    if (m_csvBlock != nullptr && SetClipboardData(CF_TEXT, m_csvBlock) != nullptr) {
      // The block belongs to the clipboard now.
      m_csvBlock = nullptr;
    }
    CloseClipboard();
    m_clipboardOpen = 0;
  }
}

// Reads one field and returns the number of bytes used up, including the separator behind it. The
// result is 0 only for a null pointer or at the end of the text, which ends the loop in
// PasteText(). The terminator tells what followed: a comma, a line end, or 0 for the end of the
// text.
int CKVRSpreadsheet::ParseCsvToken(const char* text, CKVRString& field, char& terminator) {
  field.Clear();
  terminator = 0;
  if (text == nullptr || *text == 0) return 0;

  if (text[0] == '"' && text[1] != '"') {
    int i = 1;
    for (;;) {
      const int start = i;
      while (text[i] != 0 && text[i] != '"') ++i;
      // A quoted field is gathered in pieces between its quote characters. From "a ""b""",c come
      // the pieces a, quote, b, quote, so the field is a "b", and 10 bytes are used up with the
      // comma.
      appendBytes(field, text + start, i - start);
      if (text[i] == 0) return i;  // never closed: the rest of the text
      const char next = text[i + 1];
      if (next == '"') {
        field += '"';
        i += 2;
      } else if (next == ',') {
        const int n = commasToLineEnd(text + i + 1);
        terminator = n > 0 ? '\n' : ',';
        return i + 1 + (n > 0 ? n : 1);
      } else if (next == 0) {
        return i + 1;
      } else if (const int n = lineEndLength(text + i + 1)) {
        terminator = '\n';  // "\n", "\r\n" or a lone "\r"
        return i + 1 + n;
      } else {
        // The quote character itself is dropped and the text around it kept: "a"b", gives ab.
        i += 1;  // a stray quote character: reading goes on after it
      }
    }
  }

  // Separators in front of the field are passed over, so blank lines yield no field of their own.
  // If nothing but separators is left, the field is empty while the count is not 0.
  int i = 0;
  while (text[i] == ',' || isLineEnd(text + i)) ++i;
  const int start = i;
  while (text[i] != 0 && text[i] != ',' && !isLineEnd(text + i)) ++i;
  appendBytes(field, text + start, i - start);
  if (text[i] == 0) return i;
  if (text[i] == ',') {
    const int n = commasToLineEnd(text + i);
    terminator = n > 0 ? '\n' : ',';
    return i + (n > 0 ? n : 1);
  }
  terminator = '\n';
  return i + lineEndLength(text + i);
}

// Writes the fields from the given cell to the right and downwards; each new line starts again at
// the given column. Rows past the last end the paste.
void CKVRSpreadsheet::PasteText(const char* text, int row, int column) {
  if (text == nullptr || row < 0 || column < 0) return;
  const int shift = m_virtual ? FirstVisibleRow() : 0;
  int r = row, c = column;
  CKVRString field;
  char terminator = 0;
  while (r < m_rowCount) {
    const int n = ParseCsvToken(text, field, terminator);
    if (n == 0) break;
    // Advances before the field is used, so the next round starts right behind the separator.
    text += n;
    // Empty fields only come from skipped separators; they take no cell.
    if (field.GetLength() > 0 && c < ColumnCount()) SetCellText(c, r - shift, field);
    if (terminator == ',') {
      // The column stops at ColumnCount(), so surplus fields of a line are read and dropped
      // without spilling into the next row.
      if (c < ColumnCount()) ++c;
    } else if (terminator == '\n') {
      ++r;
      c = column;
    } else {
      break;
    }
  }
}

void CKVRSpreadsheet::OnPaste() {
  if (!OpenClipboard(m_hWnd)) return;
  // Every way out of the paste unlocks the text and closes the clipboard.
  struct Clipboard {
    HGLOBAL block = nullptr;
    const char* data = nullptr;
    void Unlock() {
      if (data != nullptr) GlobalUnlock(block);
      data = nullptr;
    }
    ~Clipboard() {
      // The lock goes before the clipboard is closed, because the block belongs to the clipboard
      // and may not be used after that.
      Unlock();
      CloseClipboard();
    }
  } clipboard;
  clipboard.block = GetClipboardData(CF_TEXT);
  if (clipboard.block != nullptr) clipboard.data = static_cast<const char*>(GlobalLock(clipboard.block));
  if (clipboard.data == nullptr) return;
  // The clipboard's text may lack its terminator: it ends with its block. A
  // text too long for a string is not pasted at all.
  const size_t n = strnlen(clipboard.data, GlobalSize(clipboard.block));
  // The limit also makes sure that the length fits the int passed to Assign().
  if (n > kLongestText) return;
  CKVRString text;
  try {
    text.Assign(clipboard.data, static_cast<int>(n));
  } catch (const std::bad_alloc&) {
    return;
  }
  // The text has been copied, so the lock need not be held while the cells are filled.
  clipboard.Unlock();
  int row, column;
  // The paste starts at the cell under the last right click. The return value is not used, so a
  // click on a grid line counts for the cell that HitTest() names; the header, row -1, is refused
  // below.
  HitTest(row, column, m_rightClickPoint.x, m_rightClickPoint.y);
  if (row >= 0 && column >= 0) PasteText(text.CStr(), row, column);
  Refresh(false, false);
}

// ---------------------------------------------------------------------------
// Painting

void CKVRSpreadsheet::DrawCell(HDC dc, const RECT& cell, const CKVRString& text, CKVRFontDesc* font,
                               int32_t textColor, int32_t back, UINT flags, int dx, int dy) {
  // The background is painted before the test for an empty text, since an empty cell must still
  // cover the grid colour beneath it.
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(back));
  FillRect(dc, &cell, brush);
  DeleteObject(brush);
  if (text.GetLength() == 0) return;
  const int half = m_gridWidth / 2;
  // The text's rectangle is moved by the alignment's offsets and reaches half a line width beyond
  // the cell on each side.
  RECT r{cell.left + dx - half, cell.top + dy - half, cell.right + dx + half, cell.bottom + dy + half};
  // Each font is made once per painting and stays selected until another is needed.
  if (font == nullptr) font = &m_builtinFont;
  HFONT handle = nullptr;
  for (const auto& [desc, h] : m_paintFonts)
    if (desc == font) handle = h;
  if (handle == nullptr) {
    handle = font->GetFont().GetSafeHandle();
    m_paintFonts.emplace_back(font, handle);
  }
  HGDIOBJ previous = SelectObject(dc, handle);
  // Only the first replaced font is remembered, as it is the DC's own; later ones are fonts
  // selected by this method. DrawGrid() puts it back at the end.
  if (m_paintOldFont == nullptr) m_paintOldFont = previous;
  SetTextColor(dc, static_cast<COLORREF>(textColor));
  DrawText(dc, text.CStr(), text.GetLength(), &r, flags | DT_SINGLELINE);
}

void CKVRSpreadsheet::DrawGrid(HDC dc) {
  // The handles are collected anew for each painting, so a font changed in between is not drawn
  // with an old handle.
  m_paintFonts.clear();
  m_paintOldFont = nullptr;
  DrawContent(dc);
  if (m_paintOldFont != nullptr) SelectObject(dc, m_paintOldFont);
  m_paintOldFont = nullptr;
}

void CKVRSpreadsheet::DrawContent(HDC dc) {
  if (dc == nullptr || m_rowSlots < 0) return;
  const int W = m_client.right - m_client.left, H = m_client.bottom - m_client.top;
  const int g = m_gridWidth;
  const int hh = CurrentHeaderHeight();
  const int rh = CurrentRowHeight();
  // At least 1, so that the row loop moves down even when rows and lines have no height.
  const int pitch = std::max(rh + g, 1);
  SetBkMode(dc, TRANSPARENT);
  HBRUSH gridBrush = CreateSolidBrush(static_cast<COLORREF>(m_gridColor));
  RECT all{0, 0, W, H};
  // The whole area takes the grid colour first. The cells are then painted with gaps of g pixels
  // between them, and what shows through the gaps is the grid lines.
  FillRect(dc, &all, gridBrush);
  DeleteObject(gridBrush);

  const int firstRow = FirstVisibleRow();
  const int shift = m_virtual ? firstRow : 0;
  const int count = ColumnCount();
  const int scrolledStart = m_firstColumnFixed ? 1 : 0;
  for (int r = firstRow; r < m_rowCount; ++r) {
    // With a header of 20, lines of 1, a pitch of 21 and an offset of -42, row 2 starts at 20 + 1
    // + 42 - 42 = 21, directly below the header.
    const int64_t top = int64_t(hh) + g + int64_t(r) * pitch + m_scrollY;
    if (top >= H) break;
    const int slot = r - shift;
    // Taken from the grid's row and not from the slot, so that the stripes move with their rows
    // when a virtual grid scrolls.
    const bool even = r % 2 == 0;
    auto drawColumn = [&](int c) {
      const CKVRSheetColumn& col = *m_columns[size_t(c)];
      const int left = ColumnLeft(c);
      RECT cell{left + g, LONG(top), left + g + col.width, LONG(top + rh)};
      if (cell.right <= 0 || cell.left >= W) return;
      const CKVRSheetCell* data = Cell(c, slot);
      const int32_t base = data ? data->backColor : m_cellBackColor;
      int32_t back = m_noShading || !even ? base : ShadeColor(base);
      // Set after the shading so that the selection colour wins on every row. IsCellSelected()
      // adds the virtual shift itself and therefore gets the slot.
      if (IsCellSelected(slot, c)) back = kSelectionColor;
      const int32_t text =
          r == m_highlightedRow ? kHighlightTextColor : (data ? data->textColor : m_cellTextColor);
      DrawCell(dc, cell, data ? data->text : CKVRString(), data ? data->font : nullptr, text, back,
               col.drawFlags, col.dx, col.dy);
    };
    for (int c = scrolledStart; c < count; ++c) drawColumn(c);
    // Empty cells continue the row to the window's edge.
    const int32_t rowBack = m_noShading || !even ? m_cellBackColor : ShadeColor(m_cellBackColor);
    HBRUSH rowBrush = CreateSolidBrush(static_cast<COLORREF>(rowBack));
    // The loop needs a positive step; without that condition a default width and line of 0 would
    // never reach the window's edge.
    for (int64_t x = ColumnLeft(count); x < W && m_defaultColumnWidth + g > 0;
         x += m_defaultColumnWidth + g) {
      RECT cell{LONG(x + g), LONG(top), LONG(x + g + m_defaultColumnWidth), LONG(top + rh)};
      FillRect(dc, &cell, rowBrush);
    }
    DeleteObject(rowBrush);
    // Drawn after the other cells of its row, so that columns scrolled to the left disappear
    // beneath it.
    if (m_firstColumnFixed && count > 0) drawColumn(0);
  }

  m_headerDrawn = m_headerVisible != 0;
  if (!m_headerVisible) return;
  auto drawHeader = [&](int c) {
    const CKVRSheetColumn& col = *m_columns[size_t(c)];
    const int left = ColumnLeft(c);
    RECT cell{left + g, g, left + g + col.width, hh};
    if (cell.right <= 0 || cell.left >= W) return;
    DrawCell(dc, cell, m_showLetters ? col.letter : col.title, col.headerFont, col.headerTextColor,
             col.headerBackColor, DT_CENTER | DT_VCENTER, 0, 0);
  };
  // The header follows after all rows and covers those that are scrolled up under it.
  for (int c = scrolledStart; c < count; ++c) drawHeader(c);
  HBRUSH headerBrush = CreateSolidBrush(static_cast<COLORREF>(m_headerBackColor));
  for (int64_t x = ColumnLeft(count); x < W && m_defaultColumnWidth + g > 0; x += m_defaultColumnWidth + g) {
    RECT cell{LONG(x + g), g, LONG(x + g + m_defaultColumnWidth), hh};
    FillRect(dc, &cell, headerBrush);
  }
  DeleteObject(headerBrush);
  // Last of all, for the same reason as in the rows: the fixed column's header lies over the
  // scrolled ones.
  if (m_firstColumnFixed && count > 0) drawHeader(0);
}
