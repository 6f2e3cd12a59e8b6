/*
 * Builds and tracks the chart's context menu on its own thread, working from a snapshot of the
 * chart. CKVRPopupMenuState::Of fills the snapshot, and InitInstance later reads it, creates the
 * invisible owner window, loads the menu for the chart mode and adapts its texts, items and
 * states. The tracked choice then goes back to the chart's window as a sent message, followed by
 * the notice that the menu has ended. The menu layouts are registered once per process and have to
 * be in place before a menu is loaded.
 */
#include "chart/curve_window/popup_menu.h"

#include <memory>
#include <mutex>
#include <utility>

#include "chart/chart_codes.h"
#include "chart/drawing/chart_helpers.h"
#include "chart/curve_window/curve_wnd.h"
#include "chart/menu_text.h"
#include "platform/menu.h"
#include "platform/window.h"

using T = CKVRPopupMenuThread;

void RegisterChartMenus() {
  static std::once_flag once;
  // Several charts can have menu threads running at once. A thread that arrives while another is
  // still registering waits here until that is finished, so it does not go on to load a
  // half-registered set.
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
    // The two short menus reuse the clipboard id of the normal menu, so one command handler in the
    // chart serves all three; only their options items have ids of their own.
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
  // Kept whatever the registration returned: every owner is a new object, and Create needs the
  // name even when an earlier menu already registered the class.
  m_className = kClassName;
}

bool CKVRPopupMenuWnd::Create(HWND parent, const RECT& rect) {
  RegisterClass();
  // Without WS_VISIBLE the child stays hidden. WS_EX_NOPARENTNOTIFY keeps its creation and
  // destruction from sending WM_PARENTNOTIFY to the chart, which lives on another thread.
  return CreateEx(WS_EX_NOPARENTNOTIFY, m_className.CStr(), "", WS_CHILD, rect.left, rect.top,
                  rect.right - rect.left, rect.bottom - rect.top, parent, nullptr) != FALSE;
}

CKVRPopupMenuState CKVRPopupMenuState::Of(const CKVRCurveWnd& chart) {
  CKVRPopupMenuState s;
  s.chart = chart.m_hWnd;
  s.target = chart.GetTargetWnd();
  s.module = chart.GetResourceHandle();
  s.language = chart.GetLanguage();
  s.chartMode = chart.GetChartMode();
  s.cursorMode = chart.GetCursorMode();
  s.zoomed = chart.IsZoomed();
  // Without an X axis the defaults stand: no stored window and a fixed window mode, which grays
  // all three zoom items on an unzoomed chart.
  if (const CKVRXAxis* x = chart.GetXAxis()) {
    s.windowZoomed = x->IsWindowZoomed();
    s.storedWindow = x->GetStoredWindow() != nullptr;
    s.unzoomedWindowMode = x->GetUnzoomedWindowMode();
  }
  // Copies the items themselves, not the pointers, so the menu's thread does not depend on the
  // chart's list staying alive.
  for (const auto& item : chart.GetUserMenuItems()) s.userItems.push_back(*item);
  return s;
}

namespace {

void setText(HMENU menu, UINT id, UINT text, int language, HINSTANCE module) {
  SetMenuItemText(menu, id, LoadChartText(text, language, module), false, false);
}

void setState(HMENU menu, UINT id, bool enabled) {
  EnableMenuItem(menu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

}  // namespace

// There is no early return: without an owner or a menu, chosen stays 0 and control still reaches
// the closing message, or the chart would go on ignoring the mouse. Both messages are sent, not
// posted, so this thread waits until the chart's thread has handled the command before it reports
// the end. The chart's thread must therefore keep handling messages while it waits for this one.
BOOL CKVRPopupMenuThread::InitInstance() {
  const CKVRPopupMenuState& chart = m_state;
  RegisterChartMenus();
  // 1. What the menu is read from.
  const HINSTANCE module = chart.module;
  const int language = chart.language;
  RECT rect{0, 0, 0, 0};
  ::GetWindowRect(chart.target, &rect);
  // 2. The owner of the menu, an invisible child of the chart; a chart whose
  // window went before the thread ran gets no menu.
  auto owner = std::make_unique<CKVRPopupMenuWnd>();
  // Only the size of the target is kept; the origin is 0, 0 because a child is placed in its
  // parent's client pixels.
  const RECT ownerRect{0, 0, rect.right - rect.left, rect.bottom - rect.top};
  const bool owned = owner->Create(chart.chart, ownerRect);
  // 3. The menu of the chart mode.
  const int mode = chart.chartMode;
  const UINT menuId =
      mode == KVR_CHART_LEVEL_BARS ? kMenuBars : (mode == KVR_CHART_GAUGES ? kMenuGauges : kMenuNormal);
  HMENU menu = owned ? LoadMenu(module, menuId) : nullptr;
  // Each registered menu has a single top entry, and its sub-menu is what gets tracked. It belongs
  // to the loaded menu and is destroyed along with it.
  HMENU popup = menu != nullptr ? GetSubMenu(menu, 0) : nullptr;
  UINT chosen = 0;
  if (popup != nullptr) {
    // 4. Texts.
    if (IsLastValueMode(mode)) {
      setText(popup, mode == KVR_CHART_LEVEL_BARS ? kCmdBarOptions : kCmdGaugeOptions, 10339, language,
              module);
      setText(popup, kCmdCopyToClipboard, 10003, language, module);
    } else {
      // Pairs of item id and text id. The labels given at registration are replaced here and in
      // the second table below; an item missing from both would keep its registered label in every
      // language.
      const UINT items[][2] = {
          {kCmdZoomOriginal, 10001}, {kCmdZoomPrevious, 10005},    {kCmdZoomStoredWindow, 10120},
          {kCmdSingleCursor, 10002}, {kCmdCopyToClipboard, 10003}, {kCmdDoubleCursor, 10004},
          {kCmdSettings, 10011},     {kCmdOptions, 10119},         {kCmdCurveTable, 10018}};
      for (const auto& item : items) setText(popup, item[0], item[1], language, module);
      // The order matters, as each deletion moves the later items up. The first removes 49006, the
      // second 49007, now also at 6; Copy and the value table then stand at 6 and 7, and 49008 has
      // moved from 10 to 8.
      DeleteMenu(popup, 6, MF_BYPOSITION);
      DeleteMenu(popup, 6, MF_BYPOSITION);
      DeleteMenu(popup, 8, MF_BYPOSITION);
      // The sub-menus were registered with id 0, like the separators, so their titles can only be
      // addressed by position, after the deletions.
      SetMenuItemText(popup, 8, LoadChartText(10007, language, module), true, true);
      const UINT more[][2] = {{kCmdShowAll, 10009},     {kCmdHideAll, 10010},
                              {kCmdMarkersText, 10115}, {kCmdMarkersCompact, 10116},
                              {kCmdMarkersOff, 10117},  {kCmdEqualHeights, 10016}};
      for (const auto& item : more) setText(popup, item[0], item[1], language, module);
      SetMenuItemText(popup, 9, LoadChartText(10008, language, module), true, true);
    }
    // 5. A host's own items.
    if (!chart.userItems.empty()) {
      // Appended last, so that host items cannot shift the positions used above.
      AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
      // Ids have to fit in 16 bits, since only the low word of the choice is sent to the chart,
      // and 0 would read as a cancel.
      for (const auto& item : chart.userItems) AppendMenu(popup, MF_STRING, UINT(item.id), item.text.CStr());
    }
    // 6. Check and enable states.
    if (!IsLastValueMode(mode)) {
      const KVRCursorMode cursors = chart.cursorMode;
      CheckMenuItem(popup, kCmdSingleCursor,
                    MF_BYCOMMAND | (cursors == KVR_CURSORS_ONE ? MF_CHECKED : MF_UNCHECKED));
      CheckMenuItem(popup, kCmdDoubleCursor,
                    MF_BYCOMMAND | (cursors == KVR_CURSORS_TWO ? MF_CHECKED : MF_UNCHECKED));
      // An automatic window that is on show counts as zoomed with windowZoomed set: only the
      // original size is offered, as there is no earlier level and the stored window is already
      // visible. After a further zoom to 20..30 with a window stored, all three are enabled.
      if (chart.zoomed) {
        setState(popup, kCmdZoomOriginal, true);
        setState(popup, kCmdZoomPrevious, !chart.windowZoomed);
        setState(popup, kCmdZoomStoredWindow, chart.storedWindow && !chart.windowZoomed);
      } else {
        setState(popup, kCmdZoomPrevious, false);
        setState(popup, kCmdZoomStoredWindow, chart.storedWindow);
        setState(popup, kCmdZoomOriginal, chart.unzoomedWindowMode == KVR_XWINDOW_NONEMPTY);
      }
    }
    // 7. The menu opens at the click on the screen (the window rectangle
    // would add the frame to the client point).
    POINT at = m_click;
    ::ClientToScreen(chart.target, &at);
    // Blocks until the menu closes. TPM_RETURNCMD hands back the chosen id and TPM_NONOTIFY keeps
    // the owner from being notified, so the choice reaches the chart only through the message
    // below.
    chosen = UINT(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, owner->m_hWnd, nullptr));
  }
  // 8. The menu and its owner go.
  if (menu != nullptr) DestroyMenu(menu);
  // A window can be destroyed only by the thread that created it, so this has to happen before the
  // thread ends.
  owner->DestroyWindow();
  owner.reset();
  // 9. The command runs on the chart's thread; a cancel sends 0. A chart
  // destroyed while the menu was open drops the command.
  if (::IsWindow(chart.chart)) ::SendMessage(chart.chart, WM_COMMAND, WPARAM(LOWORD(chosen)), 0);
  // 10. Whatever was chosen, the mouse works again; the chart clears its
  // flag on its own thread.
  ::SendMessage(chart.chart, CKVRCurveWnd::kPopupEnded, 0, 0);
  // 11. The thread ends without a message loop.
  return FALSE;
}
