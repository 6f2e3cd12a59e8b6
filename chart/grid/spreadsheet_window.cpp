// The grid's window: creation, size changes, painting, mouse, keys, scroll
// bars, the in-place editor, commands, the CSV save and the context menu.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "chart/chart_codes.h"
#include "chart/drawing/chart_helpers.h"
#include "chart/grid/edit_ctrl.h"
#include "chart/menu_text.h"
#include "chart/curve_window/popup_menu.h"
#include "chart/grid/spreadsheet.h"
#include "chart/notify_list.h"
#include "foundation/file.h"
#include "foundation/filesystem.h"
#include "foundation/status.h"
#include "platform/clipboard.h"
#include "platform/edit_control.h"
#include "platform/file_dialog.h"
#include "platform/global_memory.h"
#include "platform/menu.h"

namespace {

// CS_DBLCLKS is what makes Windows send double clicks to the window, and OnLButtonDblClk opens the
// in-place editor from them.
constexpr UINT kClassStyle = CS_DBLCLKS | CS_OWNDC | CS_SAVEBITS | CS_BYTEALIGNCLIENT;  // 0x1828
constexpr DWORD kWindowStyle = 0x40300300;  // a child with both scroll bars

// The grid's texts, German (the id) and English (id + 1000).
const KVRStringResource kTexts[] = {
    {4006, "Frage"},
    {5006, "Question"},
    {4027, "Als CSV-Datei speichern"},
    {5027, "Save as CSV file"},
    {4502,
     "Die Datei existiert bereits. \xDC"
     "berschreiben?"},
    {5502, "The file already exists. Overwrite it?"},
    {10316, "Als CSV-Datei speichern..."},
    {11316, "Save as CSV file..."},
    {10358, "Kopieren (CSV)"},
    {11358, "Copy (CSV)"},
    {10359, "Einf\xFCgen (CSV)"},
    {11359, "Paste (CSV)"},
};

// Runs its body once however often it is called. LoadSheetText, RegisterClass and the menu
// thread's InitInstance all call it first, and call_once makes the calls from different threads
// wait for the one that does the work.
void registerResources() {
  static std::once_flag once;
  std::call_once(once, [] {
    KVRRegisterStrings(kTexts, sizeof kTexts / sizeof kTexts[0]);
    // The labels given here are only placeholders: InitInstance finds each entry by its command id
    // and either puts the text in the grid's language over it or deletes the entry.
    RegisterMenuResource(CKVRSpreadsheet::kMenuResource, {{"Grid",
                                                           0,
                                                           MF_POPUP,
                                                           {{"Save", CKVRSpreadsheet::kCmdSaveCsv},
                                                            {"Copy", CKVRSpreadsheet::kCmdCopyCsv},
                                                            {"Paste", CKVRSpreadsheet::kCmdPasteCsv}}}});
  });
}

}  // namespace

// Registers the texts before the lookup, so it also works when no grid window class has been
// registered yet.
CKVRString LoadSheetText(UINT id, int language) {
  registerResources();
  return LoadResText(int(id), language);
}

// ---------------------------------------------------------------------------
// Creation and size

int CKVRSpreadsheet::RegisterClass() {
  // The texts and the menu are registered even when the class registration below fails.
  registerResources();
  WNDCLASS wc;
  wc.style = kClassStyle;
  wc.lpfnWndProc = AfxWndProc;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kClassName;
  return ::RegisterClass(&wc) != 0 ? 0 : -1;
}

// Accepts a rectangle with swapped corners: {200, 100, 0, 0} gives a window at 0, 0 that is 200
// wide and 100 high. Returns 0 on success and KVR_ERR_CREATE_WINDOW on failure.
int CKVRSpreadsheet::Create(CWnd* parent, DWORD style, const RECT& rect, int, bool horizontalScroll) {
  RegisterClass();  // a class registered before stays usable
  m_horizontalScroll = horizontalScroll ? 1 : 0;
  const int left = std::min(rect.left, rect.right), top = std::min(rect.top, rect.bottom);
  const int width = std::abs(rect.right - rect.left), height = std::abs(rect.bottom - rect.top);
  if (!CreateEx(0, kClassName, "SST", style | kWindowStyle, left, top, width, height,
                parent ? parent->m_hWnd : nullptr, nullptr))
    return KVR_ERR_CREATE_WINDOW;
  // The offsets go to zero before UpdateScrollBars, which keeps a bar on show as long as its
  // offset is not zero.
  m_scrollX = m_scrollY = 0;
  UpdateScrollBars();
  ShowWindow(SW_SHOW);
  return 0;
}

// Runs inside CreateEx, so the client rectangle and the drawing surface exist before Create goes
// on. The rectangle has to be read first because the surface takes its size from it. In the
// widening layout, columns added before the window existed get the width of their titles here.
int CKVRSpreadsheet::OnCreate(CREATESTRUCT* cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  GetClientRect(&m_client);
  MakeSurface(m_client.right - m_client.left, m_client.bottom - m_client.top);
  if (m_layoutMode == KVR_GRID_WIDEN)
    for (auto& c : m_columns) c->width = TextWidth(c->title, c->headerFont);
  return 0;
}

void CKVRSpreadsheet::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  // The first two size messages only remake the surface and refresh. From the third on, the change
  // against the stored client rectangle also moves the scroll offsets, the scroll bars and the
  // editor.
  if (++m_sizeMessages >= 3) {
    const RECT old = m_client;
    GetClientRect(&m_client);
    const int dw = (m_client.right - m_client.left) - (old.right - old.left);
    const int dh = (m_client.bottom - m_client.top) - (old.bottom - old.top);
    // Content scrolled away follows the window's edge as it moves.
    if (m_scrollX < 0) m_scrollX = std::min(m_scrollX + dw, 0);
    // Offsets are zero or negative. With m_scrollY at -30, a window that grows by 20 ends at -10,
    // one that grows by 40 stops at 0, and one that shrinks by 20 goes to -50.
    if (m_scrollY < 0) m_scrollY = std::min(m_scrollY + dh, 0);
    if (m_virtual) AddRowBlock();
    // Showing or hiding one bar changes the room left for the content, so a change calls for a
    // second pass over the ranges.
    if (UpdateScrollBars()) UpdateScrollBars();
    PlaceEditor();
  }
  // Uses the size from the message, since m_client is not yet refreshed during the first two
  // messages.
  MakeSurface(cx, cy);
  if (HasListener(KVR_EVENT_SIZE)) SendEvent(KVR_EVENT_SIZE, reinterpret_cast<WPARAM>(m_hWnd), 0);
  Refresh(true, false);
}

void CKVRSpreadsheet::OnExitSizeMove() {
  if (HasListener(KVR_EVENT_EXIT_SIZE_MOVE))
    SendEvent(KVR_EVENT_EXIT_SIZE_MOVE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CKVRSpreadsheet::OnClose() { FreeSurface(); }

// Reports the background as erased. DrawGrid paints the area, and a separate erase before it would
// flicker.
BOOL CKVRSpreadsheet::OnEraseBkgnd(CDC*) { return TRUE; }

// Deliberately does nothing: the scrolling keys are taken in PreTranslateMessage, before they are
// dispatched.
void CKVRSpreadsheet::OnKeyDown(UINT, UINT, UINT) {}

void CKVRSpreadsheet::OnPaint() {
  // The paint DC is made before the early return below because its construction validates the
  // update region. Without it Windows would go on sending WM_PAINT.
  CPaintDC dc(this);
  if (m_memoryDC == nullptr || m_rowSlots < 0) return;
  const int w = m_client.right - m_client.left, h = m_client.bottom - m_client.top;
  if (m_doubleBuffered) {
    DrawGrid(m_memoryDC);
    ::BitBlt(dc.m_hDC, 0, 0, w, h, m_memoryDC, 0, 0, SRCCOPY);
  } else {
    DrawGrid(dc.m_hDC);
  }
}

void CKVRSpreadsheet::Invalidate() {
  if (m_hWnd != nullptr) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// Brings the window up to date after a change. closeClipboard first ends a pending clipboard copy,
// and requestData lets a virtual grid ask its host for the rows in view. A grid without columns
// returns at once.
void CKVRSpreadsheet::Refresh(bool requestData, bool closeClipboard) {
  if (m_columns.empty()) return;
  if (closeClipboard) {
    // The block has to be unlocked before it is handed to the clipboard, and m_csvText is dropped
    // together with the lock.
    if (m_csvBlock != nullptr) GlobalUnlock(m_csvBlock);
    m_csvText = nullptr;
    if (m_clipboardOpen) {
      // A block placed on the clipboard is the clipboard's from now on.
      if (m_csvBlock != nullptr && SetClipboardData(CF_TEXT, m_csvBlock) != nullptr) m_csvBlock = nullptr;
      CloseClipboard();
      m_clipboardOpen = 0;
    }
  }
  // The visible range is also recorded when no data is requested, unless the call is only there to
  // close the clipboard.
  if (m_virtual && (requestData || !closeClipboard)) {
    GetVisibleRange(m_dataRequest);
    if (requestData && HasListener(KVR_EVENT_DATA_REQUEST)) {
      SendEvent(KVR_EVENT_DATA_REQUEST, reinterpret_cast<WPARAM>(this),
                reinterpret_cast<LPARAM>(&m_dataRequest));
      // With a listener for data requests, this call leaves without invalidating the window. Only
      // the other paths reach Invalidate.
      return;
    }
  }
  Invalidate();
}

// Works out which bars are needed and sets their ranges. Returns true when a bar appeared or
// vanished, which callers take as the sign to call it once more.
bool CKVRSpreadsheet::UpdateScrollBars() {
  if (m_hWnd == nullptr) return false;
  const uint8_t oldV = m_vScrollShown, oldH = m_hScrollShown;
  const int64_t w = m_client.right - m_client.left, h = m_client.bottom - m_client.top;
  // Heights and widths are computed in 64 bits, since many rows times the pitch can exceed an int.
  // They are cut to INT_MAX only where SCROLLINFO needs an int.
  const int64_t fullHeight = FullContentHeight();
  const int64_t fullWidth = ContentWidth();
  if (m_layoutMode == KVR_GRID_FIT) {
    m_vScrollShown = m_hScrollShown = 0;
  } else {
    // A bar stays while its offset is not zero, even if the content now fits. Otherwise the user
    // could not scroll back to the start.
    m_vScrollShown = fullHeight > h || m_scrollY != 0;
    m_hScrollShown = m_horizontalScroll && (fullWidth > w || m_scrollX != 0);
  }
  ShowScrollBar(SB_VERT, m_vScrollShown);
  ShowScrollBar(SB_HORZ, m_hScrollShown);
  // At least 1, because the page size below divides by it.
  const int64_t pitch = std::max(RowPitch(), 1);
  if (m_vScrollShown) {
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMax = static_cast<int>(std::min<int64_t>(fullHeight, INT_MAX));
    // The page is cut to whole rows when the content is higher than the window: a height of 100
    // with a pitch of 21 gives 4 rows, so 84.
    info.nPage = static_cast<UINT>(std::max<int64_t>(fullHeight > h ? h / pitch * pitch : h, 0));
    // The thumb position is the scroll offset with its sign turned, so an offset of -42 puts the
    // thumb at 42.
    info.nPos = m_thumbY = -m_scrollY;
    SetScrollInfo(SB_VERT, &info, TRUE);
  }
  if (m_hScrollShown) {
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMax = static_cast<int>(std::min<int64_t>(fullWidth, INT_MAX));
    info.nPage = static_cast<UINT>(std::max<int64_t>(w, 0));
    info.nPos = m_thumbX = -m_scrollX;
    SetScrollInfo(SB_HORZ, &info, TRUE);
  }
  return oldV != m_vScrollShown || oldH != m_hScrollShown;
}

// ---------------------------------------------------------------------------
// Scrolling input

void CKVRSpreadsheet::SnapScroll(int position) {
  // Rounds the position to the nearest row. With a pitch of 21, position 31 gives (31 + 10) / 21 =
  // 1 row, so 21, while 32 gives 2 rows, so 42. ScrollY takes a distance, hence the current offset
  // is subtracted from the target.
  const int64_t pitch = std::max(RowPitch(), 1);
  const int64_t snapped = (int64_t(std::max(position, 0)) + pitch / 2) / pitch * pitch;
  ScrollY(static_cast<int>(-snapped - m_scrollY), m_headerVisible, false);
}

void CKVRSpreadsheet::OnVScroll(UINT code, UINT pos, CScrollBar*) {
  const int pitch = std::max(RowPitch(), 1);
  // A page is the height below the header but never less than one row, so paging still moves in a
  // very low window. A client height of 100 with a header of 20 gives 80.
  const int page = std::max(int(m_client.bottom - m_client.top) - CurrentHeaderHeight(), pitch);
  switch (code) {
    case SB_LINEUP: ScrollY(pitch, m_headerVisible, true); break;
    case SB_LINEDOWN: ScrollY(-pitch, m_headerVisible, true); break;
    case SB_PAGEUP: ScrollY(page, m_headerVisible, true); break;
    case SB_PAGEDOWN: ScrollY(-page, m_headerVisible, true); break;
    case SB_THUMBPOSITION: SnapScroll(int(pos)); break;
    // While the thumb is dragged the content follows it to the pixel. Only the release,
    // SB_THUMBPOSITION, snaps to a row.
    case SB_THUMBTRACK: ScrollY(-int(pos) - m_scrollY, m_headerVisible, false); break;
    case SB_ENDSCROLL:
      if (m_atEnd) m_thumbY = -m_scrollY;
      break;
    default: break;
  }
  UpdateScrollBars();
  Refresh(true, false);
}

void CKVRSpreadsheet::OnHScroll(UINT code, UINT pos, CScrollBar*) {
  const int page = std::max(int(m_client.right - m_client.left), 1);
  switch (code) {
    case SB_LINELEFT: ScrollX(1); break;
    case SB_LINERIGHT: ScrollX(-1); break;
    case SB_PAGELEFT: ScrollX(page); break;
    case SB_PAGERIGHT: ScrollX(-page); break;
    case SB_THUMBPOSITION:
    // Both thumb codes turn the wanted position into a distance from the current offset. Unlike
    // the vertical bar, nothing is snapped here.
    case SB_THUMBTRACK: ScrollX(-int(pos) - m_scrollX); break;
    default: break;
  }
  UpdateScrollBars();
  Refresh(true, false);
}

BOOL CKVRSpreadsheet::OnMouseWheel(UINT, short delta, CPoint) {
  // Integer division counts whole notches: 240 gives two rows, and 60 gives none, so nothing is
  // scrolled or redrawn. A positive delta scrolls towards the first row, as SB_LINEUP does.
  const int rows = delta / WHEEL_DELTA;
  if (rows != 0) {
    ScrollY(rows * std::max(RowPitch(), 1), m_headerVisible, true);
    UpdateScrollBars();
    Refresh(true, false);
  }
  return TRUE;
}

BOOL CKVRSpreadsheet::PreTranslateMessage(MSG* msg) {
  // Only key presses meant for the grid's own window are taken. Keys typed into the in-place
  // editor have another window handle and pass through, so the arrows and Home still work there.
  if (msg == nullptr || msg->message != WM_KEYDOWN || msg->hwnd != m_hWnd) return FALSE;
  const int pitch = std::max(RowPitch(), 1);
  const int page = std::max(int(m_client.bottom - m_client.top) - CurrentHeaderHeight(), pitch);
  // A key scrolls only if the bar for its direction is shown. It is still consumed when the bar is
  // hidden, because just the default case returns FALSE.
  const bool v = m_vScrollShown, h = m_hScrollShown;
  switch (int(msg->wParam)) {
    case VK_PRIOR:
      if (v) ScrollY(page, m_headerVisible, true);
      break;
    case VK_NEXT:
      if (v) ScrollY(-page, m_headerVisible, true);
      break;
    case VK_END:
      // End and Home ask for a very large distance. Half of the int range leaves room to add the
      // current offset without an overflow.
      if (v) ScrollY(INT_MIN / 2, m_headerVisible, true);
      break;
    case VK_HOME:
      if (v) ScrollY(INT_MAX / 2, m_headerVisible, true);
      break;
    case VK_UP:
      if (v) ScrollY(pitch, m_headerVisible, true);
      break;
    case VK_DOWN:
      if (v) ScrollY(-pitch, m_headerVisible, true);
      break;
    case VK_LEFT:
      if (h) ScrollX(1);
      break;
    case VK_RIGHT:
      if (h) ScrollX(-1);
      break;
    default: return FALSE;
  }
  UpdateScrollBars();
  Refresh(true, false);
  // RDW_UPDATENOW paints before the call returns, so a key held down shows each step instead of
  // only the last one.
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_FRAME | RDW_ALLCHILDREN);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Mouse

void CKVRSpreadsheet::DrawResizeLine(int x) {
  const int w = m_client.right - m_client.left;
  // The clamp keeps the line inside the window: x = 500 in a client width of 200 draws at 198. The
  // clamped value is stored below, so that the removing call hits the same pixels.
  const int at = std::clamp(x, 0, std::max(w - 2, 0));
  CClientDC dc(this);
  dc.PatBlt(at, 0, 2, m_client.bottom - m_client.top, DSTINVERT);
  m_resizeLinePoint = POINT{at, 0};
}

void CKVRSpreadsheet::FinishResize(int) {
  DrawResizeLine(m_resizeLinePoint.x);  // inverting again removes the line
  // Puts the normal cursor back in the window class, which OnMouseMove had switched to the sizing
  // one.
  SetClassLongPtr(m_hWnd, GCLP_HCURSOR, reinterpret_cast<uintptr_t>(m_savedCursor));
  ::ReleaseCapture();
  m_resizing = m_resizeMoved = m_resizeArmed = 0;
  // The column is forgotten here, so a caller that still needs it has to copy it first, as
  // OnLButtonUp does.
  m_resizeColumn = -1;
  UpdateScrollBars();
  Refresh(false, false);
}

// Sets the width so that the column's right edge lies at x, and never below zero. In the fitted
// layout the sum of the pair stays the same: widths of 60 and 70 with the first dragged to 80
// leave 50 for the second.
void CKVRSpreadsheet::ResizeColumnTo(int column, int x) {
  CKVRSheetColumn* c = Column(column);
  if (c == nullptr) return;
  const int old = c->width;
  c->width = std::max(x - ColumnLeft(column), 0);
  // In the fitted layout the next column takes up what this one gives.
  if (m_layoutMode == KVR_GRID_FIT)
    if (CKVRSheetColumn* next = Column(column + 1)) next->width += old - c->width;
}

void CKVRSpreadsheet::OnMouseMove(UINT flags, CPoint point) {
  CWnd::OnMouseMove(flags, point);
  if (m_resizing) {
    // The order matters: the old line is removed, the width changed, and the new line drawn.
    // Nothing else of the normal mouse handling runs during a resize.
    DrawResizeLine(m_resizeLinePoint.x);
    m_resizeMoved = 1;
    ResizeColumnTo(m_resizeColumn, point.x);
    DrawResizeLine(point.x);
    return;
  }

  // The pointer over a column's right border arms a resize.
  m_resizeArmed = 0;
  // Walks the right borders from the left edge of the scrolled content. With a grid width of 1, no
  // scrolling and columns of 50 and 60, the borders lie at 51 and 112, and x from 48 to 54 arms
  // the first. Where two borders are close, the left one wins.
  int64_t border = m_gridWidth / 2 + int64_t(m_scrollX);
  // The last border of the fitted layout cannot be dragged, as there is no next column to take up
  // the difference.
  const int borders = m_layoutMode == KVR_GRID_FIT ? ColumnCount() - 1 : ColumnCount();
  for (int c = 0; c < borders; ++c) {
    border += int64_t(m_columns[size_t(c)]->width) + m_gridWidth;
    if (std::abs(border - point.x) <= 3) {
      m_resizeArmed = 1;
      m_resizeColumn = c;
      break;
    }
  }
  // The pointer's shape comes from the window class, so it is set on every plain move, to the
  // sizing arrow or back to the saved cursor.
  HCURSOR cursor = m_resizeArmed ? LoadCursor(nullptr, IDC_SIZEWE) : m_savedCursor;
  SetClassLongPtr(m_hWnd, GCLP_HCURSOR, reinterpret_cast<uintptr_t>(cursor));

  if (!m_mouseDown) return;
  // A host that listens for drags gets the moves itself, and the grid neither scrolls nor selects.
  // An origin of 0, 0 means not set yet: the first move stores it, and later ones send their
  // distance from it.
  if (HasListener(KVR_EVENT_DRAG)) {
    if (m_dragOrigin.x == 0 && m_dragOrigin.y == 0) {
      m_dragOrigin = point;
    } else if (point.x != m_currentPoint.x || point.y != m_currentPoint.y) {
      const uint32_t dx = uint32_t(point.x - m_dragOrigin.x) & 0xFFFF;
      const uint32_t dy = uint32_t(point.y - m_dragOrigin.y) & 0xFFFF;
      // Each distance is packed into 16 bits, dy in the upper half. dx = -5 and dy = 3 become
      // 0x0003FFFB, so the receiver has to read the halves as signed.
      SendEvent(KVR_EVENT_DRAG, reinterpret_cast<WPARAM>(m_hWnd), LPARAM((dy << 16) | dx));
    }
    m_currentPoint = point;
    return;
  }
  // A pointer still at the place of the press is a click and not a drag. OnLButtonUp then sets the
  // anchor.
  if (point.x == m_downPoint.x && point.y == m_downPoint.y) return;
  if (!m_dragStarted) {
    // The flag fixes the anchor for the rest of the drag, and it stops OnLButtonUp from taking a
    // new one at the end point.
    m_dragStarted = 1;
    HitTest(m_anchorRow, m_anchorColumn, point.x, point.y);
  }
  const int pitch = std::max(RowPitch(), 1);
  // Moves outside the window arrive because OnLButtonDown captured the mouse. Each such move
  // scrolls one row, and m_autoScrollCount keeps the balance of rows scrolled up and down.
  if (m_vScrollShown && point.y >= m_client.bottom) {
    ScrollY(-pitch, m_headerVisible, true);
    --m_autoScrollCount;
  } else if (m_vScrollShown && point.y < 0) {
    ScrollY(pitch, m_headerVisible, true);
    ++m_autoScrollCount;
  }
  if (m_hScrollShown && point.x >= m_client.right)
    ScrollX(-1);
  else if (m_hScrollShown && point.x < 0)
    ScrollX(1);
  m_currentPoint = point;
  if (m_selectionMode) UpdateSelection(point.x, point.y);
  Invalidate();
}

void CKVRSpreadsheet::OnLButtonDown(UINT flags, CPoint point) {
  // An armed border takes the press before everything else: no host event is sent and no selection
  // begins.
  if (m_resizeArmed && !m_resizing) {
    m_resizing = 1;
    m_resizeMoved = 0;
    DrawResizeLine(point.x);
    SetCapture();
    return;
  }
  m_mouseDown = 1;
  m_downPoint = m_currentPoint = point;
  m_autoScrollCount = 0;
  // A host that listens for presses handles them alone. The grid then takes neither focus nor
  // capture, and OnLButtonUp skips its own anchor, sort and selection.
  if (HasListener(KVR_EVENT_LBUTTON_DOWN)) {
    SendEvent(KVR_EVENT_LBUTTON_DOWN, reinterpret_cast<WPARAM>(m_hWnd), 0);
    return;
  }
  (void)flags;
  SetFocus();
  SetCapture();
}

void CKVRSpreadsheet::OnLButtonUp(UINT, CPoint point) {
  // Read before the flag is cleared. A release without a press in this window changes no
  // selection, but the host still hears of it below.
  const bool wasDown = m_mouseDown || m_resizing;
  m_mouseDown = 0;
  m_dragOrigin = POINT{0, 0};
  if (wasDown) {
    if (m_resizing) {
      // Both values are copied because FinishResize resets them. A press and release on a border
      // without a move leaves the width alone.
      const bool moved = m_resizeMoved;
      const int column = m_resizeColumn;
      FinishResize(point.x);
      if (moved) ResizeColumnTo(column, point.x);
      Refresh(false, false);
    } else if (!HasListener(KVR_EVENT_LBUTTON_DOWN)) {
      if (!m_dragStarted) HitTest(m_anchorRow, m_anchorColumn, point.x, point.y);
      // An anchor row of -1 is the header, where a click sorts by its column if sorting is on. Any
      // other click goes on to the selection.
      if (m_sortOnHeaderClick && m_anchorRow == -1 && m_anchorColumn >= 0 && m_anchorColumn < ColumnCount())
        SortByColumn(m_anchorColumn);
      else if (m_selectionMode)
        UpdateSelection(point.x, point.y);
      Refresh(false, false);
    }
  }
  m_dragStarted = 0;
  if (HasListener(KVR_EVENT_LBUTTON_UP)) SendEvent(KVR_EVENT_LBUTTON_UP, reinterpret_cast<WPARAM>(m_hWnd), 0);
  ::ReleaseCapture();
}

void CKVRSpreadsheet::OnRButtonDown(UINT, CPoint point) {
  if (HasListener(KVR_EVENT_RBUTTON_DOWN)) {
    // The y coordinate goes into the upper 16 bits and x into the lower: the point 10, 5 becomes
    // 0x0005000A.
    const uint32_t packed = (uint32_t(point.y) << 16) | (uint32_t(point.x) & 0xFFFF);
    SendEvent(KVR_EVENT_RBUTTON_DOWN, reinterpret_cast<WPARAM>(m_hWnd), LPARAM(packed));
    return;
  }
  if (!m_csvCommands && !m_userCommands) return;
  m_rightClickPoint = point;
  // The menu runs on its own thread, so it gets a copy of the grid's state instead of reading the
  // grid. If the thread does not start, nothing else will free the object, so it is deleted here.
  auto* thread = new CKVRSSheetPMThread(CKVRSheetMenuState::Of(*this), point);
  if (!thread->CreateThread()) delete thread;
}

// ---------------------------------------------------------------------------
// In-place editing

void CKVRSpreadsheet::OnLButtonDblClk(UINT, CPoint point) {
  int row, column;
  if (!HitTest(row, column, point.x, point.y)) return;
  CKVRSheetColumn* c = Column(column);
  // A double click on an editable column opens the editor and is not reported to the host. Only
  // the other columns send the event.
  if (c != nullptr && c->editable) {
    OpenEditor(row, column);
  } else if (HasListener(KVR_EVENT_DOUBLE_CLICK)) {
    SendEvent(KVR_EVENT_DOUBLE_CLICK, WPARAM(row), LPARAM(column));
  }
}

void CKVRSpreadsheet::OpenEditor(int row, int column) {
  if (m_editor) {
    // The old editor reports its text before it goes, once; the host hears
    // of it and may have rebuilt the grid since.
    if (!m_editor->HasEnded()) SetFocus();
    m_editor.reset();
    // The column and the row are checked again because the host may have removed them while it
    // handled the old editor's text.
    const CKVRSheetColumn* still = Column(column);
    if (still == nullptr || !still->editable || row >= RowCount()) return;
  }
  // In virtual mode the cells are stored by slot: row 120 with row 100 at the top is slot 20. Text
  // and font are read by slot, while the position is computed from the row.
  const int slot = row - (m_virtual ? FirstVisibleRow() : 0);
  CKVRSheetColumn& c = *m_columns[size_t(column)];
  auto editor = std::make_unique<CKVREditCtrl>(this);
  editor->message = kEditCommit;
  // The editor keeps the row it was opened on, not the slot that shows it
  // now: a virtual grid that scrolls meanwhile shows other rows in its slots.
  editor->wParam = WPARAM(row);
  editor->lParam = LPARAM(column);
  const int code = c.alignment;
  if (code == KVR_ANCHOR_RIGHT || code == KVR_ANCHOR_TOP_RIGHT || code == KVR_ANCHOR_MIDDLE_RIGHT ||
      code == KVR_ANCHOR_BOTTOM_RIGHT)
    editor->editStyle = ES_RIGHT;
  else if (code == KVR_ANCHOR_CENTRE || code == KVR_ANCHOR_TOP_CENTRE || code == KVR_ANCHOR_MIDDLE ||
           code == KVR_ANCHOR_BOTTOM_CENTRE)
    editor->editStyle = ES_CENTER;

  // The editor is as high as a line of text in the cell font; "Gg" covers a capital and a
  // descender. The DC's previous font is selected again afterwards. Without a surface the height
  // stays 0.
  SIZE gg{0, 0};
  if (m_memoryDC != nullptr) {
    HGDIOBJ old = SelectCellFont(m_memoryDC, nullptr);
    GetTextExtentPoint32(m_memoryDC, "Gg", 2, &gg);
    if (old != nullptr) SelectObject(m_memoryDC, old);
  }
  const int h = gg.cy;
  const POINT at = EditorOrigin(row, column, h);
  editor->SetRect(at.x, at.y, c.width - m_gridWidth, h);
  editor->text = GetCellText(column, slot);
  // m_editor is set only after the window exists. If creation fails, the local pointer frees the
  // editor and the grid has none.
  if (!editor->Create(this)) return;
  editor->SetFont(*GetCellFont(column, slot), true);
  m_editor = std::move(editor);
}

// Gives the editor's top left corner in client coordinates, following the column's vertical
// alignment. With a row height of 20, a grid width of 1 and a text height of 15, e is 0 at the
// top, 2 in the middle and 4 at the bottom.
POINT CKVRSpreadsheet::EditorOrigin(int row, int column, int height) const {
  const int code = m_columns[size_t(column)]->alignment;
  const int g = m_gridWidth, rh = CurrentRowHeight();
  int e = 0;
  if (code == KVR_ANCHOR_MIDDLE_LEFT || code == KVR_ANCHOR_MIDDLE_RIGHT || code == KVR_ANCHOR_MIDDLE)
    e = (rh - g - height) / 2;
  else if (code == KVR_ANCHOR_BOTTOM_LEFT || code == KVR_ANCHOR_BOTTOM_RIGHT ||
           code == KVR_ANCHOR_BOTTOM_CENTRE)
    e = rh - g - height;
  // Takes the absolute row, in 64 bits. Header 20, grid width 1, row 3, pitch 21 and an offset of
  // -21 give 20 + 1 + 63 - 21 = 63.
  const int64_t top = int64_t(CurrentHeaderHeight()) + g + int64_t(row) * RowPitch() + m_scrollY;
  return POINT{ColumnLeft(column) + g / 2 + 3, static_cast<int>(top + 4 + e)};
}

// Moves an open editor to where its cell now lies. It keeps its size, and row and column come from
// the values OpenEditor stored in it.
void CKVRSpreadsheet::PlaceEditor() {
  CKVREditCtrl* editor = m_editor.get();
  if (editor == nullptr || editor->HasEnded() || editor->m_hWnd == nullptr) return;
  const int row = int(intptr_t(editor->wParam)), column = int(editor->lParam);
  if (Column(column) == nullptr) return;
  const int width = editor->right - editor->left, height = editor->bottom - editor->top;
  const POINT at = EditorOrigin(row, column, height);
  editor->SetRect(at.x, at.y, width, height);
  ::MoveWindow(editor->m_hWnd, at.x, at.y, width, height, TRUE);
  // Out of view the editor is hidden, not ended: it returns with its cell.
  // The header and a fixed first column stay over the scrolled cells.
  const int top = m_headerVisible ? CurrentHeaderHeight() : 0;
  const int left = m_firstColumnFixed && column > 0 ? ColumnLeft(0) + m_columns[0]->width + m_gridWidth : 0;
  // Vertically the whole editor has to fit: at y = 90 with a height of 15 it is hidden in a client
  // area that ends at 100. Horizontally a visible part is enough.
  const bool inView = at.y >= top && int64_t(at.y) + height <= m_client.bottom &&
                      int64_t(at.x) + width > left && at.x < m_client.right;
  // SW_SHOWNA shows the editor without activating it.
  editor->ShowWindow(inView ? SW_SHOWNA : SW_HIDE);
}

// Runs when the editor sends kEditCommit. The text is copied first, as the host may change the
// grid while it handles the event, and the cell is written before the host is told.
void CKVRSpreadsheet::OnEditCommit(int row, int column) {
  if (!m_editor) return;
  const CKVRString text = m_editor->GetText();
  // In virtual mode the row's cell is the slot that shows it now, if any;
  // the host hears of the edit either way.
  const int slot = m_virtual && row >= 0 ? row - FirstVisibleRow() : row;
  // In virtual mode an edit of row 5 with row 10 at the top gives slot -5, so no cell is written.
  // A negative row, by contrast, is passed on unchanged.
  if (slot >= 0 || row < 0) SetCellText(column, slot, text);
  if (HasListener(KVR_EVENT_CELL_EDITED)) {
    m_editNotice.row = row;
    // The notice is a member and is sent by pointer. A later edit overwrites it, so a host that
    // needs the values longer has to copy them.
    m_editNotice.column = column;
    m_editNotice.text = text;
    SendEvent(KVR_EVENT_CELL_EDITED, reinterpret_cast<WPARAM>(&m_editNotice), 0);
  }
  Refresh(false, false);
}

LRESULT CKVRSpreadsheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The editor's message carries the row in wParam and the column in lParam, as set in OpenEditor.
  if (message == kEditCommit) {
    OnEditCommit(int(intptr_t(wParam)), int(lParam));
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Commands

BOOL CKVRSpreadsheet::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  switch (id) {
    case kCmdSaveCsv: OnSaveCsv(); return TRUE;
    case kCmdCopyCsv: OnCopy(); return TRUE;
    case kCmdPasteCsv: OnPaste(); return TRUE;
    default: break;
  }
  for (const CKVRUserMenuItem& item : m_userItems) {
    // Id 0 is excluded because the menu thread sends 0 when the menu was closed without a choice.
    if (UINT(item.id) == id && id != 0) {
      ::SendMessage(item.target, WM_COMMAND, wParam, lParam);
      return TRUE;
    }
  }
  return CWnd::OnCommand(wParam, lParam);
}

void CKVRSpreadsheet::OnSaveCsv() {
  char name[260] = {};
  // Cuts the last four characters, so "data.csv" is proposed as "data" and the dialog adds the
  // extension again. Shorter names are used whole.
  const CKVRString proposed =
      m_exportName.GetLength() >= 4 ? m_exportName.Left(m_exportName.GetLength() - 4) : m_exportName;
  // Copies at most 259 characters into the zeroed buffer, so the name is always terminated.
  std::strncpy(name, proposed.CStr(), sizeof name - 1);
  const CKVRString title = LoadSheetText(kTextSaveTitle, m_language);
  OPENFILENAME ofn;
  ofn.hwndOwner = m_hWnd;
  ofn.lpstrTitle = title.CStr();
  ofn.lpstrFilter = "Excel files (*.csv)\0*.csv\0All Files (*.*)\0*.*\0\0";
  ofn.lpstrDefExt = "csv";
  ofn.lpstrFile = name;
  ofn.nMaxFile = sizeof name;
  // A save dialog that wants an existing file could never name a new one.
  ofn.Flags = OFN_PATHMUSTEXIST;
  if (!GetSaveFileName(&ofn)) return;
  const CKVRString path(name);
  if (FileExists(path)) {
    const CKVRString question = LoadSheetText(kTextOverwrite, m_language);
    const CKVRString caption = LoadSheetText(kTextQuestionCaption, m_language);
    // Any answer but yes ends the command before the file is opened, so the existing file is not
    // touched.
    if (MessageBox(question.CStr(), caption.CStr(), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  }
  CKVRFile file;
  if (file.Open(path, CKVRFile::kWrite) != 0) return;
  const bool selected = m_lastRow >= 0 && m_lastColumn >= 0;
  ExportCsv(false);
  // A selection that made no text could not be exported.
  bool ok = m_csvBlock != nullptr || !selected;
  if (m_csvBlock != nullptr) {
    const char* text = static_cast<const char*>(GlobalLock(m_csvBlock));
    ok = text != nullptr;
    if (text != nullptr) {
      // GlobalSize can be larger than the text, so the length is taken up to the terminator, with
      // the block size as the limit.
      const size_t n = strnlen(text, GlobalSize(m_csvBlock));
      ok = file.WriteBytes(text, n) == n;
      GlobalUnlock(m_csvBlock);
    }
  }
  // A file whose text could not be made or written is given up, as Close gives
  // up one whose flush or close fails: no partial file, an older one stays.
  // Like a file that cannot be opened, it ends the command without a message.
  if (ok)
    file.Close();
  else
    file.Reset(CKVRFile::kDisk);
  FreeCsvBlock();  // the text is in the file; the block is not kept
}

// ---------------------------------------------------------------------------
// Context menu

CKVRSheetMenuState CKVRSheetMenuState::Of(const CKVRSpreadsheet& grid) {
  // Copies what the menu needs on the grid's thread. User items are left out when user commands
  // are off, so the menu thread can go by the list alone.
  CKVRSheetMenuState s;
  s.grid = grid.m_hWnd;
  s.language = grid.GetLanguage();
  s.csvCommands = grid.m_csvCommands != 0;
  if (grid.m_userCommands) s.userItems = grid.m_userItems;
  return s;
}

// Builds the menu, waits for a choice and sends it to the grid, all within this call. It returns
// FALSE, which ends the thread without a message loop; TrackPopupMenu runs its own while the menu
// is open.
BOOL CKVRSSheetPMThread::InitInstance() {
  const CKVRSheetMenuState& grid = m_state;
  RECT rect{0, 0, 0, 0};
  ::GetWindowRect(grid.grid, &rect);
  registerResources();
  // The chart's invisible menu owner serves the grid as well; a grid whose
  // window went before the thread ran gets no menu.
  CKVRPopupMenuWnd owner;
  // TrackPopupMenu needs an owner window that belongs to the calling thread, so the grid's own
  // window cannot serve.
  const bool owned = owner.Create(grid.grid, RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top});
  HMENU menu = owned ? LoadMenu(AfxGetResourceHandle(), CKVRSpreadsheet::kMenuResource) : nullptr;
  HMENU popup = menu != nullptr ? GetSubMenu(menu, 0) : nullptr;
  UINT chosen = 0;
  if (popup != nullptr) {
    const UINT commands[3] = {CKVRSpreadsheet::kCmdSaveCsv, CKVRSpreadsheet::kCmdCopyCsv,
                              CKVRSpreadsheet::kCmdPasteCsv};
    // Runs parallel to commands: the text at an index belongs to the command at the same index.
    const UINT texts[3] = {CKVRSpreadsheet::kTextSaveCsv, CKVRSpreadsheet::kTextCopyCsv,
                           CKVRSpreadsheet::kTextPasteCsv};
    for (int i = 0; i < 3; ++i) {
      if (grid.csvCommands)
        SetMenuItemText(popup, commands[i], LoadSheetText(texts[i], grid.language), false, false);
      else
        DeleteMenu(popup, commands[i], MF_BYCOMMAND);
    }
    if (!grid.userItems.empty()) {
      // The separator is added only when CSV entries stand above it.
      if (grid.csvCommands) AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
      for (const CKVRUserMenuItem& item : grid.userItems)
        AppendMenu(popup, MF_STRING, UINT(item.id), item.text.CStr());
    }
    ::GetWindowRect(grid.grid, &rect);
    // TPM_RETURNCMD makes the call return the chosen id, or 0 if the menu was dismissed, and no
    // WM_COMMAND goes to the owner. The window rectangle was read again just before, since the
    // grid may have moved.
    chosen = UINT(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY, rect.left + m_point.x,
                                 rect.top + m_point.y, 0, owner.m_hWnd, nullptr));
  }
  // Destroying the menu also destroys its popup. This comes before the command is sent, because
  // SendMessage waits until the grid has finished it, which for a save includes the dialog.
  if (menu != nullptr) DestroyMenu(menu);
  owner.DestroyWindow();
  // The command runs on the grid's thread; a grid destroyed while the menu
  // was open drops it.
  if (::IsWindow(grid.grid)) ::SendMessage(grid.grid, WM_COMMAND, WPARAM(LOWORD(chosen)), 0);
  return FALSE;
}
