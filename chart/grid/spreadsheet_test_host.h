// Test helpers for the grid: a host window that records what the grid sends
// it, and a plain grid of three columns.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart/chart_codes.h"
#include "chart/grid/spreadsheet.h"
#include "platform/clipboard.h"
#include "platform/global_memory.h"
#include "platform/window.h"
#include "platform/wnd.h"

namespace sheet_test {

// A top-level window that hosts grids and records what they send it.
struct Host : CWnd {
  Host() {
    static bool registered = false;
    if (!registered) {
      WNDCLASS wc;
      wc.lpfnWndProc = AfxWndProc;
      wc.lpszClassName = "KVRSheetTestHost";
      ::RegisterClass(&wc);
      registered = true;
    }
    CreateEx(0, "KVRSheetTestHost", "host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr);
  }
  LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
    if (message >= WM_USER || message == WM_COMMAND) got.push_back(MSG{m_hWnd, message, w, l, 0, {}});
    if (message == WM_USER + 21) {
      const auto* notice = reinterpret_cast<const CKVRSheetEditNotice*>(w);
      edits.push_back(std::to_string(notice->row) + "," + std::to_string(notice->column) + "=" +
                      notice->text.CStr());
    }
    return CWnd::WindowProc(message, w, l);
  }
  int count(UINT message) const {
    int n = 0;
    for (const MSG& m : got) n += m.message == message;
    return n;
  }
  std::vector<MSG> got;
  std::vector<std::string> edits;
};

// Three columns of widths 50, 60, 70 in plain layout: row pitch 21, header
// 20 high, the rows' grid lines at y = 20 + 21 r.
inline void makePlainGrid(CKVRSpreadsheet& grid, Host& host, int rows, int width = 200, int height = 100) {
  grid.SetLayoutMode(KVR_GRID_PLAIN);
  ASSERT_EQ(grid.Create(&host, 0, RECT{0, 0, width, height}, 0, false), 0);
  grid.AddColumn("x", 50);
  grid.AddColumn("a", 60);
  grid.AddColumn("b", 70);
  grid.SetRowCount(rows);
  if (grid.UpdateScrollBars()) grid.UpdateScrollBars();
}

// The text on the clipboard, "<busy>" when it cannot be opened.
inline std::string clipboardText() {
  std::string s;
  if (!OpenClipboard(nullptr)) return "<busy>";
  HGLOBAL h = GetClipboardData(CF_TEXT);
  if (const char* p = h ? static_cast<const char*>(GlobalLock(h)) : nullptr) {
    s = p;
    GlobalUnlock(h);
  }
  CloseClipboard();
  return s;
}

}  // namespace sheet_test
