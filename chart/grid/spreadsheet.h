// CKVRSpreadsheet: the chart control's table window. Columns of text cells
// under a header row, with per-column and per-cell colours and fonts, grid
// lines, row shading, selection, scrolling, column resizing, sorting by a
// header click, an in-place cell editor, CSV export and paste, a context
// menu, and a virtual mode in which the host fills only the rows on screen.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "chart/chart_codes.h"
#include "chart/notify_list.h"
#include "chart/user_menu_item.h"
#include "foundation/kvrstring.h"
#include "model/font_desc.h"
#include "platform/gdi.h"
#include "platform/ui_thread.h"
#include "platform/win_types.h"
#include "platform/wnd.h"

class CKVREditCtrl;

struct CKVRSheetCell {
  CKVRString text;
  CKVRFontDesc* font = nullptr;  // one of the grid's fonts, not owned
  int32_t textColor = 0;
  int32_t backColor = 0xFFFFFF;
  int sortIndex = 0;  // the cell's row before the last sort
  int tag = -1;
};

struct CKVRSheetColumn {
  CKVRString title;
  CKVRString letter;  // "A" to "AZ", empty beyond column 52
  int32_t headerTextColor = 0;
  int32_t headerBackColor = 0;
  CKVRFontDesc* headerFont = nullptr;
  CKVRFontDesc* cellFont = nullptr;  // the font the width is measured with
  int maxTextLength = 0;
  int width = 0;
  uint8_t editable = 0;
  int alignment = KVR_ANCHOR_MIDDLE_LEFT;
  UINT drawFlags = DT_CENTER | DT_VCENTER;
  int dx = 0, dy = 0;
  int sortOrder = KVR_SORT_NONE;
  std::vector<std::unique_ptr<CKVRSheetCell>> cells;
};

// The range a virtual grid asks its host to fill (event 19).
struct CKVRSheetRange {
  int firstColumn = 0, lastColumn = -1, firstRow = 0, lastRow = -1;
};

// The last edit, passed with event 21.
struct CKVRSheetEditNotice {
  int row = 0;
  int column = 0;
  CKVRString text;
};

class CKVRSpreadsheet : public CWnd {
 public:
  // Commands of the context menu and their text ids.
  static constexpr UINT kCmdSaveCsv = 49056;
  static constexpr UINT kCmdCopyCsv = 49057;
  static constexpr UINT kCmdPasteCsv = 49058;
  static constexpr UINT kTextSaveCsv = 10316;
  static constexpr UINT kTextCopyCsv = 10358;
  static constexpr UINT kTextPasteCsv = 10359;
  static constexpr UINT kTextQuestionCaption = 4006;
  static constexpr UINT kTextSaveTitle = 4027;
  static constexpr UINT kTextOverwrite = 4502;
  static constexpr UINT kMenuResource = 967;
  // Rows per block of a virtual grid, and the slots beyond which no block is added.
  static constexpr int kBlockRows = 60;
  static constexpr int kMaxSlotsForNewBlock = 120;
  static constexpr int32_t kSelectionColor = 0xEBD2C2;
  static constexpr int32_t kHighlightTextColor = 0x0000FF;

  static constexpr UINT kEditCommit = WM_USER + 1;
  static constexpr const char* kClassName = "KVRSpreadsheetClass";

  CKVRSpreadsheet();
  ~CKVRSpreadsheet() override;
  CKVRSpreadsheet(const CKVRSpreadsheet&) = delete;
  CKVRSpreadsheet& operator=(const CKVRSpreadsheet&) = delete;

  // Window.
  using CWnd::Create;
  int RegisterClass();
  // The grid's window as a child of parent at rect; 0, or -1018 when the
  // window cannot be created.
  int Create(CWnd* parent, DWORD style, const RECT& rect, int ignored, bool horizontalScroll);

  // Listeners.
  void AddListener(KVRNotifyEvent event, uint32_t message, HWND window) {
    m_notify.AddListener(event, message, window);
  }
  void RemoveListener(KVRNotifyEvent event, HWND window) { m_notify.RemoveListener(event, window); }
  bool HasListener(KVRNotifyEvent event) const { return m_notify.HasListener(event); }

  // Content.
  void Clear();
  void AddColumn(const CKVRString& title, int width);
  void SetRowCount(int n);
  void AddRowBlock();
  void SetVirtualMode(bool on);
  CKVRString GetCellText(int column, int row) const;
  void SetCellText(int column, int row, const CKVRString& text);
  void SetColumnTitle(int column, const CKVRString& text);
  void SetColumnWidth(int width, int column);
  int GetColumnWidth(int column) const;
  void SetColumnAlignment(int code, int column);
  int GetColumnAlignment(int column) const;
  void SetColumnTextColor(int32_t colour, int column);
  void SetColumnBackColor(int32_t colour, int column);
  void SetColumnFont(const CKVRFontDesc& font, int column);
  void SetColumnColors(int32_t text, int32_t back, const CKVRFontDesc& font);
  void SetCellTextColor(int32_t colour, int column, int row);
  void SetCellBackColor(int32_t colour, int column, int row);
  void SetCellFont(const CKVRFontDesc& font, bool always, int column, int row);
  void SetCellColors(int32_t text, int32_t back, const CKVRFontDesc& font);
  CKVRFontDesc* GetCellFont(int column, int row);
  CKVRFontDesc* FindFont(const CKVRFontDesc& font);
  void SetLayoutMode(int mode) { m_layoutMode = mode; }
  void SetGridColor(int32_t colour) { m_gridColor = colour; }
  void SetHeaderHeight(int height) { m_headerHeight = height; }
  void SetHeaderVisible(bool visible);
  void SetFirstColumnFixed(bool fixed);
  void SetGridWidth(int width, bool fit);
  void FitColumns(bool wide);
  int TextWidth(const CKVRString& text, CKVRFontDesc* font);
  int DigitsWidth(int n, CKVRFontDesc* font);
  int GetLanguage() const { return m_language; }
  void SetLanguage(int language) { m_language = language; }
  void Refresh(bool requestData, bool closeClipboard);

  // Input, selection, scrolling.
  bool HitTest(int& row, int& column, int x, int y) const;
  void GetVisibleRange(CKVRSheetRange& range);
  void ShowRow(int row);
  int ScrollX(int dx);
  int ScrollY(int dy, bool keepHeader, bool snap);
  bool UpdateScrollBars();
  void SortByColumn(int column);
  bool IsCellSelected(int row, int column) const;
  // Spans the selection between the anchor and the cell under the point.
  void UpdateSelection(int x, int y);

  // CSV.
  void ExportCsv(bool toClipboard);
  void OnSaveCsv();
  void OnCopy() { ExportCsv(true); }
  void OnPaste();
  // Reads one field of comma-separated text; returns the characters consumed.
  static int ParseCsvToken(const char* text, CKVRString& field, char& terminator);
  // Stores comma-separated text into the cells from (row, column) on.
  void PasteText(const char* text, int row, int column);

  // Painting: the whole grid into dc, which covers the client rectangle.
  void DrawGrid(HDC dc);

  // Geometry as the painter and the hit test see it.
  int CurrentRowHeight() const;
  int CurrentHeaderHeight() const;
  int RowPitch() const { return CurrentRowHeight() + m_gridWidth; }
  int ContentWidth() const;
  int ContentHeight() const;
  // The content height with the grid lines of every row and the header: the
  // height that shows every row without a scroll bar.
  int64_t FullContentHeight() const {
    return int64_t(ContentHeight()) + int64_t(m_rowCount + 1) * m_gridWidth;
  }
  // Left edge of a column as drawn (scrolling and the fixed column included).
  int ColumnLeft(int column) const;
  // The shade of an even row's background.
  static int32_t ShadeColor(int32_t colour);
  static CKVRString ColumnLetter(int position);

  const RECT& ClientRect() const { return m_client; }
  bool HasWindow() const { return m_hWnd != nullptr; }
  CKVREditCtrl* GetEditor() const { return m_editor.get(); }
  // Keys handled before the normal key processing; TRUE when handled.
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  int ColumnCount() const { return static_cast<int>(m_columns.size()); }
  int RowCount() const { return m_rowCount; }
  int RowSlots() const { return m_rowSlots; }
  CKVRSheetColumn* Column(int column) {
    return column >= 0 && column < ColumnCount() ? m_columns[size_t(column)].get() : nullptr;
  }

  // Modes and settings a host sets directly.
  uint8_t m_virtual = 0;
  int m_layoutMode = KVR_GRID_WIDEN;
  uint8_t m_headerVisible = 1;
  uint8_t m_firstColumnFixed = 0;
  uint8_t m_doubleBuffered = 1;
  int m_showLetters = 0;
  uint8_t m_noShading = 0;
  int m_selectionMode = KVR_SELECT_CELLS;
  uint8_t m_exportKeepsCells = 1;
  uint8_t m_csvCommands = 1;
  uint8_t m_userCommands = 1;
  uint8_t m_sortOnHeaderClick = 0;
  uint8_t m_horizontalScroll = 0;

  int32_t m_gridColor = 0xFF0000;
  int32_t m_headerTextColor = 0xFF0000;
  int32_t m_headerBackColor = 0xC0C0C0;
  int32_t m_cellTextColor = 0;
  int32_t m_cellBackColor = 0xFFFFFF;

  int m_headerHeight = 20;
  int m_defaultColumnWidth = 30;
  int m_rowHeight = 20;
  int m_gridWidth = 1;
  int m_scrollX = 0, m_scrollY = 0;
  int m_thumbX = 0, m_thumbY = 0;
  uint8_t m_vScrollShown = 0, m_hScrollShown = 0;
  uint8_t m_atEnd = 0;
  int m_highlightedRow = -1;

  // Interaction.
  uint8_t m_mouseDown = 0;
  POINT m_dragOrigin;
  POINT m_downPoint, m_currentPoint;
  int m_anchorRow = 0, m_anchorColumn = 0;
  int m_firstRow = -2, m_lastRow = -2;
  int m_firstColumn = -1, m_lastColumn = -1;
  uint8_t m_dragStarted = 0;
  int m_autoScrollCount = 0;
  uint8_t m_resizeArmed = 0, m_resizing = 0, m_resizeMoved = 0;
  int m_resizeColumn = -1;
  POINT m_resizeLinePoint;
  POINT m_rightClickPoint;
  CKVRSheetRange m_dataRequest;
  CKVRSheetEditNotice m_editNotice;

  // Export.
  HGLOBAL m_csvBlock = nullptr;
  char* m_csvText = nullptr;
  uint8_t m_clipboardOpen = 0;
  CKVRString m_exportName;

  std::vector<CKVRUserMenuItem> m_userItems;

 protected:
  int OnCreate(CREATESTRUCT* cs) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* dc) override;
  void OnExitSizeMove() override;
  void OnClose() override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnLButtonDblClk(UINT flags, CPoint point) override;
  void OnRButtonDown(UINT flags, CPoint point) override;
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnEditCommit(int row, int column);
  void OpenEditor(int row, int column);
  // The editor's top-left corner over its cell as the grid is scrolled now.
  POINT EditorOrigin(int row, int column, int height) const;
  // Moves an open editor with its cell; hidden while the cell is out of view.
  void PlaceEditor();
  void SnapScroll(int position);
  void DrawResizeLine(int x);
  void FinishResize(int x);
  void ResizeColumnTo(int column, int x);
  void SendEvent(KVRNotifyEvent event, WPARAM wParam, LPARAM lParam) { m_notify.Send(event, wParam, lParam); }
  // Memory context and back bitmap of the client size.
  void MakeSurface(int width, int height);
  void FreeSurface();

  // The rows scrolled out at the top (the virtual window's first row).
  int FirstVisibleRow() const;
  CKVRSheetCell* Cell(int column, int row);
  const CKVRSheetCell* Cell(int column, int row) const;
  CKVRFontDesc* AddFont(const CKVRFontDesc& font);
  void FillCells(CKVRSheetColumn& column, int slots, bool placeholders, int columnIndex);
  void ApplyAlignment(CKVRSheetColumn& column, int code);
  void ClearSelection();
  void DrawCell(HDC dc, const RECT& cell, const CKVRString& text, CKVRFontDesc* font, int32_t textColor,
                int32_t back, UINT flags, int dx, int dy);
  void DrawContent(HDC dc);
  void FreeCsvBlock();
  // Appends to the CSV block, growing it as needed; false when it cannot grow.
  bool AppendCsv(size_t& used, size_t& size, const char* text, size_t n);
  void Invalidate();
  // Selects a font into the memory context (or the built-in one); the previous font.
  HGDIOBJ SelectCellFont(HDC dc, CKVRFontDesc* font);

  std::vector<std::unique_ptr<CKVRSheetColumn>> m_columns;
  int m_rowCount = 0;
  int m_rowSlots = 0;
  int m_visibleRowCount = 0;

  CKVRFontDesc m_builtinFont;
  CKVRFontDesc* m_defaultHeaderFont = nullptr;
  CKVRFontDesc* m_defaultCellFont = nullptr;
  std::vector<std::unique_ptr<CKVRFontDesc>> m_fonts;

  int m_language = 1;
  RECT m_client;
  int m_sizeMessages = 0;
  HDC m_memoryDC = nullptr;
  HBITMAP m_backBitmap = nullptr;
  HGDIOBJ m_oldBitmap = nullptr;
  bool m_headerDrawn = false;
  std::vector<std::pair<CKVRFontDesc*, HFONT>> m_paintFonts;  // during one painting
  HGDIOBJ m_paintOldFont = nullptr;
  HCURSOR m_arrowCursor = nullptr;
  HCURSOR m_savedCursor = nullptr;
  int m_scrollBarWidth = 0, m_scrollBarHeight = 0;
  CKVRNotifyList m_notify;
  std::unique_ptr<CKVREditCtrl> m_editor;
};

// What the grid's menu is built from, taken on the grid's thread at the
// right click. The menu's thread reads nothing else of the grid, whose items
// and settings the grid's thread may change or free meanwhile, and reaches
// the grid only through its window handle.
struct CKVRSheetMenuState {
  static CKVRSheetMenuState Of(const CKVRSpreadsheet& grid);
  HWND grid = nullptr;  // where the command goes
  int language = 1;
  bool csvCommands = false;
  std::vector<CKVRUserMenuItem> userItems;  // none while the user commands are off
};

// The grid's context menu, on a thread of its own while it is open; the
// chosen command comes back to the grid as WM_COMMAND (0 when cancelled)
// while the grid's window still exists.
class CKVRSSheetPMThread : public CWinThread {
 public:
  // The point is in the grid's client pixels.
  CKVRSSheetPMThread(CKVRSheetMenuState state, POINT point) : m_state(std::move(state)), m_point(point) {}
  BOOL InitInstance() override;

 private:
  const CKVRSheetMenuState m_state;
  POINT m_point;
};

// Texts of the grid's resource ids in a language (0 German, 1 English).
CKVRString LoadSheetText(UINT id, int language);
