// The chart's context menu: shown on a short-lived thread of its own, owned
// by an invisible child window, so that the chart's thread stays free; the
// chosen command comes back to the chart as WM_COMMAND on its own thread.
#pragma once

#include <utility>
#include <vector>

#include "chart/chart_codes.h"
#include "chart/user_menu_item.h"
#include "foundation/kvrstring.h"
#include "platform/ui_thread.h"
#include "platform/wnd.h"

class CKVRCurveWnd;

// What the menu is built from, taken on the chart's thread at the right
// click. The menu's thread reads nothing else of the chart, whose zoom chain
// and items the chart's thread may change or free meanwhile, and reaches the
// chart only through its window handle.
struct CKVRPopupMenuState {
  static CKVRPopupMenuState Of(const CKVRCurveWnd& chart);
  HWND chart = nullptr;   // where the command goes
  HWND target = nullptr;  // the window the click was in
  HINSTANCE module = nullptr;
  int language = 1;
  int chartMode = 0;
  KVRCursorMode cursorMode = KVR_CURSORS_OFF;
  bool zoomed = false;
  bool windowZoomed = false;  // the X axis at the first level of an automatic window
  bool storedWindow = false;
  KVRXWindowMode unzoomedWindowMode = KVR_XWINDOW_FIXED;
  std::vector<CKVRUserMenuItem> userItems;
};

// The invisible window that owns a tracked menu.
class CKVRPopupMenuWnd : public CWnd {
 public:
  static constexpr const char* kClassName = "KVRPopupMenuWnd";
  // Registers the class (CS_SAVEBITS, no cursor, brush or icon) and keeps
  // its name; a class registered before stays usable.
  void RegisterClass();
  // An invisible child of the parent at the rectangle (parent client
  // pixels); false when the parent is gone.
  bool Create(HWND parent, const RECT& rect);
  bool Create(CWnd* parent, const RECT& rect) {
    return Create(parent != nullptr ? parent->m_hWnd : nullptr, rect);
  }
  CKVRString m_className;
};

class CKVRPopupMenuThread : public CWinThread {
 public:
  // The menus by chart mode and the items the chart's commands are on.
  static constexpr UINT kMenuNormal = 901, kMenuBars = 942, kMenuGauges = 953;
  enum : UINT {
    kCmdZoomOriginal = 49001,
    kCmdSingleCursor = 49002,
    kCmdCopyToClipboard = 49003,
    kCmdDoubleCursor = 49004,
    kCmdZoomPrevious = 49005,
    kCmdShowAll = 49010,
    kCmdHideAll = 49011,
    kCmdSettings = 49012,
    kCmdEqualHeights = 49015,
    kCmdCurveTable = 49019,
    kCmdMarkersText = 49042,
    kCmdMarkersOff = 49043,
    kCmdMarkersCompact = 49044,
    kCmdBarOptions = 49045,
    kCmdGaugeOptions = 49054,
    kCmdOptions = 49055,
    kCmdZoomStoredWindow = 49059,
  };

  // The click point is in the client pixels of the chart's target window.
  CKVRPopupMenuThread(CKVRPopupMenuState state, POINT click) : m_state(std::move(state)), m_click(click) {}
  // Builds, shows and tracks the menu, sends the choice to the chart while
  // its window still exists, tells it that the menu closed and ends the
  // thread.
  BOOL InitInstance() override;

 private:
  const CKVRPopupMenuState m_state;
  POINT m_click;
};

// Makes the chart's menus known to the resources; every call after the
// first does nothing.
void RegisterChartMenus();
