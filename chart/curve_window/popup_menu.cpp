#include "chart/curve_window/popup_menu.h"

#include <mutex>

#include "chart/drawing/chart_helpers.h"
#include "chart/curve_window/curve_wnd.h"
#include "chart/menu_text.h"
#include "platform/menu.h"
#include "platform/window.h"

using T = CKVRPopupMenuThread;

void RegisterChartMenus() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The normal menu is laid out so that deleting positions 6, 6 and 8
    // leaves its two sub-menus at 8 and 9.
    RegisterMenuResource(T::kMenuNormal, {{"Chart",
                                           0,
                                           MF_POPUP,
                                           {{"Original size", T::kCmdZoomOriginal},
                                            {"Previous zoom", T::kCmdZoomPrevious},
                                            {"Stored window", T::kCmdZoomStoredWindow},
                                            {"", 0, MF_SEPARATOR},
                                            {"Single cursor", T::kCmdSingleCursor},
                                            {"Double cursor", T::kCmdDoubleCursor},
                                            {"-", 49006},
                                            {"-", 49007},
                                            {"Copy to clipboard", T::kCmdCopyToClipboard},
                                            {"Value table", T::kCmdCurveTable},
                                            {"-", 49008},
                                            {"View",
                                             0,
                                             MF_POPUP,
                                             {{"Show all", T::kCmdShowAll},
                                              {"Hide all", T::kCmdHideAll},
                                              {"", 0, MF_SEPARATOR},
                                              {"Equal heights", T::kCmdEqualHeights}}},
                                            {"Markers",
                                             0,
                                             MF_POPUP,
                                             {{"With text", T::kCmdMarkersText},
                                              {"Compact", T::kCmdMarkersCompact},
                                              {"Off", T::kCmdMarkersOff}}},
                                            {"", 0, MF_SEPARATOR},
                                            {"Settings", T::kCmdSettings},
                                            {"Options", T::kCmdOptions}}}});
    RegisterMenuResource(
        T::kMenuBars,
        {{"Bars", 0, MF_POPUP, {{"Copy", T::kCmdCopyToClipboard}, {"Options", T::kCmdBarOptions}}}});
    RegisterMenuResource(
        T::kMenuGauges,
        {{"Gauges", 0, MF_POPUP, {{"Copy", T::kCmdCopyToClipboard}, {"Options", T::kCmdGaugeOptions}}}});
  });
}

void CKVRPopupMenuWnd::RegisterClass() {
  WNDCLASS wc;
  wc.style = CS_SAVEBITS;
  wc.lpfnWndProc = AfxWndProc;
  wc.lpszClassName = kClassName;
  ::RegisterClass(&wc);
  m_className = kClassName;
}

bool CKVRPopupMenuWnd::Create(CWnd* parent, const RECT& rect) {
  RegisterClass();
  return CreateEx(WS_EX_NOPARENTNOTIFY, m_className.CStr(), "", WS_CHILD, rect.left, rect.top,
                  rect.right - rect.left, rect.bottom - rect.top,
                  parent != nullptr ? parent->m_hWnd : nullptr, nullptr) != FALSE;
}

namespace {

void setText(HMENU menu, UINT id, UINT text, int language, HINSTANCE module) {
  SetMenuItemText(menu, id, LoadChartText(text, language, module), false, false);
}

void setState(HMENU menu, UINT id, bool enabled) {
  EnableMenuItem(menu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

}  // namespace

BOOL CKVRPopupMenuThread::InitInstance() {
  CKVRCurveWnd* chart = m_chart;
  RegisterChartMenus();
  // 1. What the menu is read from.
  const HINSTANCE module = chart->GetResourceHandle();
  const int language = chart->GetLanguage();
  HWND target = chart->GetTargetWnd();
  RECT rect{0, 0, 0, 0};
  ::GetWindowRect(target, &rect);
  // 2. The owner of the menu, an invisible child of the chart.
  auto* owner = new CKVRPopupMenuWnd;
  RECT ownerRect{0, 0, rect.right - rect.left, rect.bottom - rect.top};
  owner->Create(chart, ownerRect);
  // 3. The menu of the chart mode.
  const int mode = chart->GetChartMode();
  HMENU menu = LoadMenu(module, mode == 2 ? kMenuBars : (mode == 4 ? kMenuGauges : kMenuNormal));
  HMENU popup = menu != nullptr ? GetSubMenu(menu, 0) : nullptr;
  UINT chosen = 0;
  if (popup != nullptr) {
    // 4. Texts.
    if (mode == 2 || mode == 4) {
      setText(popup, mode == 2 ? kCmdBarOptions : kCmdGaugeOptions, 10339, language, module);
      setText(popup, kCmdCopyToClipboard, 10003, language, module);
    } else {
      const UINT items[][2] = {
          {kCmdZoomOriginal, 10001}, {kCmdZoomPrevious, 10005},    {kCmdZoomStoredWindow, 10120},
          {kCmdSingleCursor, 10002}, {kCmdCopyToClipboard, 10003}, {kCmdDoubleCursor, 10004},
          {kCmdSettings, 10011},     {kCmdOptions, 10119},         {kCmdCurveTable, 10018}};
      for (const auto& item : items) setText(popup, item[0], item[1], language, module);
      DeleteMenu(popup, 6, MF_BYPOSITION);
      DeleteMenu(popup, 6, MF_BYPOSITION);
      DeleteMenu(popup, 8, MF_BYPOSITION);
      SetMenuItemText(popup, 8, LoadChartText(10007, language, module), true, true);
      const UINT more[][2] = {{kCmdShowAll, 10009},     {kCmdHideAll, 10010},
                              {kCmdMarkersText, 10115}, {kCmdMarkersCompact, 10116},
                              {kCmdMarkersOff, 10117},  {kCmdEqualHeights, 10016}};
      for (const auto& item : more) setText(popup, item[0], item[1], language, module);
      SetMenuItemText(popup, 9, LoadChartText(10008, language, module), true, true);
    }
    // 5. A host's own items.
    const auto& userItems = chart->GetUserMenuItems();
    if (!userItems.empty()) {
      AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
      for (const auto& item : userItems) AppendMenu(popup, MF_STRING, UINT(item->id), item->text.CStr());
    }
    // 6. Check and enable states.
    if (mode != 2 && mode != 4) {
      const int cursors = chart->GetCursorMode();
      CheckMenuItem(popup, kCmdSingleCursor, MF_BYCOMMAND | (cursors == 1 ? MF_CHECKED : MF_UNCHECKED));
      CheckMenuItem(popup, kCmdDoubleCursor, MF_BYCOMMAND | (cursors == 2 ? MF_CHECKED : MF_UNCHECKED));
      const CKVRXAxis* x = chart->GetXAxis();
      const bool stored = x != nullptr && x->GetStoredWindow() != nullptr;
      const bool windowZoomed = x != nullptr && x->IsWindowZoomed();
      if (chart->IsZoomed()) {
        setState(popup, kCmdZoomOriginal, true);
        setState(popup, kCmdZoomPrevious, !windowZoomed);
        setState(popup, kCmdZoomStoredWindow, stored && !windowZoomed);
      } else {
        setState(popup, kCmdZoomPrevious, false);
        setState(popup, kCmdZoomStoredWindow, stored);
        setState(popup, kCmdZoomOriginal, x != nullptr && x->GetUnzoomedWindowMode() == 1);
      }
    }
    // 7. The menu opens at the click on the screen (the window rectangle
    // would add the frame to the client point).
    POINT at = m_click;
    ::ClientToScreen(target, &at);
    chosen = UINT(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, owner->m_hWnd, nullptr));
  }
  // 8. The menu and its owner go.
  if (menu != nullptr) DestroyMenu(menu);
  owner->DestroyWindow();
  delete owner;
  // 9. The command runs on the chart's thread; a cancel sends 0.
  ::SendMessage(chart->m_hWnd, WM_COMMAND, WPARAM(LOWORD(chosen)), 0);
  // 10. Whatever was chosen, the mouse works again.
  chart->EndPopup();
  // 11. The thread ends without a message loop.
  return FALSE;
}
