// The curve window's picture on the clipboard, as an enhanced metafile laid
// out for a size in centimetres, and the text dropped onto the window.
#include <algorithm>

#include "chart/curve_window/curve_wnd.h"
#include "chart/notify_list.h"
#include "foundation/numeric.h"
#include "platform/clipboard.h"
#include "platform/gdi.h"
#include "platform/window.h"

void CKVRCurveWnd::CopyToClipboard(double widthCm, double heightCm, double scale) {
  HWND window = GetTargetWnd();
  HDC windowDC = GetTargetDC();
  if (window == nullptr || windowDC == nullptr) return;
  HDC mem = ::CreateCompatibleDC(windowDC);
  if (mem == nullptr) {
    ReleaseTargetDC(windowDC);
    return;
  }
  const int dx = ::GetDeviceCaps(mem, LOGPIXELSX), dy = ::GetDeviceCaps(mem, LOGPIXELSY);
  // A turned chart keeps a square of the smaller size, turned by a quarter.
  const double w = m_view.orientation == 1 ? std::min(widthCm, heightCm) : widthCm;
  const double h = m_view.orientation == 1 ? std::min(widthCm, heightCm) : heightCm;
  const int cx = RoundToInt(scale * w / 2.54 * dx), cy = RoundToInt(scale * h / 2.54 * dy);
  HBITMAP bitmap = cx > 0 && cy > 0 ? ::CreateCompatibleBitmap(windowDC, cx, cy) : nullptr;
  if (bitmap != nullptr) {
    const CKVRIntRect rect{0, 0, cx, cy};
    HGDIOBJ old = ::SelectObject(mem, bitmap);
    RecalcLayout(mem, &rect);
    ::SelectObject(mem, old);

    HDC meta = ::CreateEnhMetaFile(windowDC, nullptr, nullptr, nullptr);
    if (meta != nullptr) {
      if (m_view.orientation == 1) {
        // The world transform needs the advanced graphics mode.
        ::SetGraphicsMode(meta, GM_ADVANCED);
        XFORM turn;
        turn.eM11 = 0, turn.eM12 = 1, turn.eM21 = -1, turn.eM22 = 0, turn.eDx = float(cy), turn.eDy = 0;
        ::SetWorldTransform(meta, &turn);
      }
      RenderToDC(meta, rect, true);
      HENHMETAFILE picture = ::CloseEnhMetaFile(meta);
      bool placed = false;
      if (picture != nullptr && ::OpenClipboard(window)) {
        ::EmptyClipboard();
        placed = ::SetClipboardData(CF_ENHMETAFILE, picture) != nullptr;
        ::CloseClipboard();
      }
      if (!placed && picture != nullptr) ::DeleteEnhMetaFile(picture);
    }
    RecalcLayout(nullptr, nullptr);
    ::DeleteObject(bitmap);
  }
  ::DeleteDC(mem);
  ReleaseTargetDC(windowDC);
}

// ---- drop target ----------------------------------------------------------------

namespace {

// A drop moves the text to the chart's listener; data without text are refused.
DROPEFFECT dropEffect(const CKVRCurveWnd* chart, const COleDataObject* data) {
  return data != nullptr && data->IsDataAvailable(CF_TEXT) && chart->HasListener(KVR_EVENT_TEXT_DROPPED)
             ? DROPEFFECT_MOVE
             : DROPEFFECT_NONE;
}

}  // namespace

DROPEFFECT CKVRCurveWnd::CKVRCurveOleDropTarget::OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint) {
  return dropEffect(m_chart, data);
}

DROPEFFECT CKVRCurveWnd::CKVRCurveOleDropTarget::OnDragOver(CWnd*, COleDataObject* data, DWORD, CPoint) {
  return dropEffect(m_chart, data);
}

BOOL CKVRCurveWnd::CKVRCurveOleDropTarget::OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) {
  HGLOBAL text = data != nullptr ? data->GetGlobalData(CF_TEXT) : nullptr;
  if (text == nullptr) return FALSE;
  // The listener reads the text while it handles the message; the block is
  // the drop's and goes with it.
  m_chart->SendEventParams(KVR_EVENT_TEXT_DROPPED, WPARAM(m_hWnd), LPARAM(text));
  GlobalFree(text);
  return TRUE;
}
