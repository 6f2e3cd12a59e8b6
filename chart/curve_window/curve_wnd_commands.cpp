// The curve window's context menu and its commands: the right click that
// opens the menu, the command routing with a host's own items, the commands
// themselves and the redraw request of a thread that fills the chart.
#include "chart/chart_codes.h"
#include "chart/curve_window/curve_wnd.h"
#include "chart/curve_window/popup_menu.h"
#include "chart/notify_list.h"
#include "foundation/semaphore.h"

using Menu = CKVRPopupMenuThread;

void CKVRCurveWnd::OnRButtonUp(UINT, CPoint point) {
  // One menu at a time: while it is open the button does only the default.
  if (m_popupActive) {
    Default();
    return;
  }
  if (HasListener(KVR_EVENT_RBUTTON_UP)) {
    SendEvent(KVR_EVENT_RBUTTON_UP);
    return;
  }
  m_popupActive = true;
  auto* thread = new CKVRPopupMenuThread(CKVRPopupMenuState::Of(*this), point);
  if (!thread->CreateThread()) {
    delete thread;
    m_popupActive = false;
  }
}

bool CKVRCurveWnd::AddUserMenuItem(const CKVRString& text, int32_t id, HWND target) {
  // 0 is what a cancelled menu sends.
  if (id == 0) return false;
  auto item = std::make_unique<CKVRUserMenuItem>();
  item->text = text;
  item->id = id;
  item->target = target;
  m_userMenuItems.push_back(std::move(item));
  return true;
}

BOOL CKVRCurveWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  for (const auto& item : m_userMenuItems)
    if (id != 0 && UINT(LOWORD(UINT(item->id))) == id) {
      m_cursorTrackingSuspended = true;
      ::SendMessage(item->target, WM_COMMAND, wParam, lParam);
      return TRUE;
    }
  switch (id) {
    case Menu::kCmdZoomOriginal: OnZoomOriginal(); return TRUE;
    case Menu::kCmdZoomPrevious: OnZoomPrevious(); return TRUE;
    case Menu::kCmdZoomStoredWindow: OnZoomStoredWindow(); return TRUE;
    case Menu::kCmdSingleCursor: OnSingleCursor(); return TRUE;
    case Menu::kCmdDoubleCursor: OnDoubleCursor(); return TRUE;
    case Menu::kCmdCopyToClipboard: OnCopyToClipboard(); return TRUE;
    case Menu::kCmdCurveTable: OpenCurveTable(); return TRUE;
    case Menu::kCmdShowAll: OnShowAllCurves(); return TRUE;
    case Menu::kCmdHideAll: OnHideAllCurves(); return TRUE;
    case Menu::kCmdMarkersText: OnMarkersText(); return TRUE;
    case Menu::kCmdMarkersCompact: OnMarkersCompact(); return TRUE;
    case Menu::kCmdMarkersOff: OnMarkersOff(); return TRUE;
    case Menu::kCmdEqualHeights: OnEqualHeights(); return TRUE;
    case Menu::kCmdSettings:
    case Menu::kCmdOptions:
    case Menu::kCmdBarOptions:
    case 49006:
    case 49007:
    case 49008:
    case 49009: return TRUE;  // items without an action of their own
    default: return CWnd::OnCommand(wParam, lParam);
  }
}

void CKVRCurveWnd::OnZoomOriginal() { ZoomBack(KVR_ZOOM_BACK_ORIGINAL); }

void CKVRCurveWnd::OnZoomPrevious() { ZoomBack(KVR_ZOOM_BACK_PREVIOUS); }

void CKVRCurveWnd::OnZoomStoredWindow() { ZoomBack(KVR_ZOOM_BACK_STORED_WINDOW); }

namespace {

// Every curve, hidden ones too, from one state to another.
void SwapStates(std::vector<std::unique_ptr<CKVRSubWindow>>& subWindows, KVRCurveState from1,
                KVRCurveState to1, KVRCurveState from2, KVRCurveState to2) {
  for (auto& s : subWindows)
    for (auto& c : s->m_curves) {
      if (c->GetState() == from1)
        c->SetState(to1, false);
      else if (c->GetState() == from2)
        c->SetState(to2, false);
    }
}

}  // namespace

void CKVRCurveWnd::OnShowAllCurves() {
  EnableDrawing(false, true);
  SwapStates(m_subWindows, KVR_CURVE_OFF, KVR_CURVE_ON, KVR_CURVE_UNLISTED_OFF, KVR_CURVE_UNLISTED_ON);
  EnableDrawing(true, true);
}

void CKVRCurveWnd::OnHideAllCurves() {
  EnableDrawing(false, true);
  SwapStates(m_subWindows, KVR_CURVE_ON, KVR_CURVE_OFF, KVR_CURVE_UNLISTED_ON, KVR_CURVE_UNLISTED_OFF);
  EnableDrawing(true, true);
}

void CKVRCurveWnd::SetAllMarkerModes(KVRMarkerMode mode) {
  EnableDrawing(false, true);
  for (auto& s : m_subWindows)
    for (auto& c : s->m_curves) c->SetMarkerMode(mode, false);
  EnableDrawing(true, true);
}

void CKVRCurveWnd::OnMarkersText() { SetAllMarkerModes(KVR_MARKERS_TEXT); }

void CKVRCurveWnd::OnMarkersCompact() { SetAllMarkerModes(KVR_MARKERS_COMPACT); }

void CKVRCurveWnd::OnMarkersOff() { SetAllMarkerModes(KVR_MARKERS_OFF); }

void CKVRCurveWnd::OnEqualHeights() {
  EnableDrawing(false, true);
  for (auto& s : m_subWindows) s->SetRelativeHeight(1.0);
  EnableDrawing(true, true);
}

LRESULT CKVRCurveWnd::OnRedrawRequest(WPARAM wParam) {
  // The sender must not hold the mutex while it sends, or both wait for
  // ever: it releases first, or posts.
  auto* mutex = reinterpret_cast<HANDLE*>(wParam);
  WaitForHandle(mutex, KVR_WAIT_INFINITE);
  EnableDrawing(false, true);
  EnableDrawing(true, true);
  ReleaseMutexHandle(mutex);
  return 0;
}

LRESULT CKVRCurveWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRedrawRequest) return OnRedrawRequest(wParam);
  if (message == kPopupEnded) {
    m_popupActive = false;
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}
