// Comma-separated text from outside, read field by field and pasted into a
// small grid through the clipboard: no fault, no hang, every read makes
// progress within the text, and the grid keeps its size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chart/grid/spreadsheet.h"
#include "platform/clipboard.h"
#include "platform/global_memory.h"
#include "platform/window.h"
#include "platform/wnd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > 65536) return 0;
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  const char* p = text.c_str();
  const size_t length = std::strlen(p);
  size_t at = 0;
  for (;;) {
    CKVRString field;
    char terminator = 'x';
    const int n = CKVRSpreadsheet::ParseCsvToken(p + at, field, terminator);
    if (n < 0 || at + size_t(n) > length) std::abort();
    if (terminator != 0 && terminator != ',' && terminator != '\n') std::abort();
    if (field.GetLength() > n) std::abort();
    if (n == 0) {
      if (at != length || terminator != 0) std::abort();
      break;
    }
    at += size_t(n);
  }

  // One window for the whole run; each input gets fresh cells.
  static CKVRSpreadsheet& grid = *[] {
    static CWnd host;
    WNDCLASS wc;
    wc.lpfnWndProc = AfxWndProc;
    wc.lpszClassName = "KVRSheetFuzzHost";
    ::RegisterClass(&wc);
    host.CreateEx(0, "KVRSheetFuzzHost", "", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr);
    auto* g = new CKVRSpreadsheet;
    g->SetLayoutMode(2);
    g->Create(&host, 0, RECT{0, 0, 200, 100}, 0, false);
    return g;
  }();
  grid.Clear();
  for (int c = 0; c < 4; ++c) grid.AddColumn("t", 40);
  grid.SetRowCount(5);
  // The clipboard's block holds the bytes as they came, without a terminator.
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    if (h != nullptr) {
      if (size) std::memcpy(GlobalLock(h), bytes, size);
      GlobalUnlock(h);
      if (SetClipboardData(CF_TEXT, h) == nullptr) GlobalFree(h);
    }
    CloseClipboard();
  }
  grid.m_rightClickPoint = POINT{45, 25};
  grid.OnPaste();
  if (grid.ColumnCount() != 4 || grid.RowCount() != 5 || grid.RowSlots() != 5) std::abort();
  grid.m_firstRow = 0, grid.m_lastRow = 4, grid.m_firstColumn = 1, grid.m_lastColumn = 3;
  grid.OnCopy();
  return 0;
}
