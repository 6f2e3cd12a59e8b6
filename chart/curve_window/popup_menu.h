// The chart's context menu: shown on a short-lived thread of its own, owned
// by an invisible child window, so that the chart's thread stays free; the
// chosen command comes back to the chart as WM_COMMAND on its own thread.
#pragma once

#include "foundation/kvrstring.h"
#include "platform/ui_thread.h"
#include "platform/wnd.h"

class CKVRCurveWnd;

// The invisible window that owns a tracked menu.
class CKVRPopupMenuWnd : public CWnd {
 public:
  static constexpr const char* kClassName = "KVRPopupMenuWnd";
  // Registers the class (CS_SAVEBITS, no cursor, brush or icon) and keeps
  // its name; a class registered before stays usable.
  void RegisterClass();
  // An invisible child of the parent at the rectangle (parent client pixels).
  bool Create(CWnd* parent, const RECT& rect);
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
  CKVRPopupMenuThread(CKVRCurveWnd* chart, POINT click) : m_chart(chart), m_click(click) {}
  // Builds, shows and tracks the menu, sends the choice to the chart and
  // ends the thread.
  BOOL InitInstance() override;

 private:
  CKVRCurveWnd* m_chart;
  POINT m_click;
};

// Makes the chart's menus known to the resources; every call after the
// first does nothing.
void RegisterChartMenus();
