// The curve window's back buffer and its way to the screen and the picture.
// The layout itself is still the plain one: the window background.
#include "chart/curve_wnd.h"

// The order matters: the memory DC and the back buffer must both exist before RecalcLayout, which
// otherwise returns without drawing, and the first paint would find no picture to copy.
int CKVRCurveWnd::OnCreate(CREATESTRUCT* cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  RECT rc;
  GetClientRect(&rc);
  m_clientRect = CKVRIntRect{rc.left, rc.top, rc.right, rc.bottom};
  m_created = true;
  HDC windowDC = ::GetDC(m_hWnd);
  m_drawContext.SetDC(::CreateCompatibleDC(windowDC));
  ::ReleaseDC(m_hWnd, windowDC);
  CreateBackBuffer();
  RecalcLayout(nullptr, nullptr);
  return 0;
}

// The cursors are hidden before the buffer is replaced and shown again only after the new picture
// is on the screen. The event goes out last, when the chart already has its new size.
void CKVRCurveWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  HWND target = GetTargetWnd();
  if (target == nullptr) return;
  HDC dc = GetTargetDC();
  if (dc == nullptr) return;
  // The DC is fetched only to find out whether the target can be drawn on, and is given back at
  // once.
  ReleaseTargetDC(dc);
  HideCursors();
  CreateBackBuffer();
  RecalcLayout(nullptr, nullptr);
  ::InvalidateRect(target, nullptr, TRUE);
  UpdateNow();
  ShowCursors();
  SendEventParams(8, 0, MAKELPARAM(cx, cy));
}

void CKVRCurveWnd::OnPaint() {
  RECT update{};
  ::GetUpdateRect(m_hWnd, &update, FALSE);
  // CPaintDC validates the window when it begins painting, so the update rectangle has to be read
  // before it is constructed.
  CPaintDC dc(this);
  BlitBackBuffer(dc.m_hDC, CKVRIntRect{update.left, update.top, update.right, update.bottom});
}

void CKVRCurveWnd::CreateBackBuffer() {
  HWND target = GetTargetWnd();
  if (target == nullptr) return;
  RECT rc;
  ::GetClientRect(target, &rc);
  const CKVRIntRect window{rc.left, rc.top, rc.right, rc.bottom};
  if (m_orientation == 1) {
    m_unrotatedClientRect = window;
    // In the turned orientation the chart is laid out with its axes exchanged: a window of 400 by
    // 300 gives a layout area of 300 by 400.
    m_clientRect = CKVRIntRect{window.top, window.left, window.bottom, window.right}.Normalized();
  } else {
    m_clientRect = window;
  }
  // The old bitmap goes first. If no new one can be made the buffer stays empty, and drawing,
  // blitting and GetPicture each check for that.
  m_backBuffer.DeleteObject();
  HDC dc = GetTargetDC();
  if (dc == nullptr) return;
  // The bitmap is made from the target's DC, because one compatible with a fresh memory DC would
  // be monochrome.
  HBITMAP bitmap = ::CreateCompatibleBitmap(dc, m_clientRect.Width(), m_clientRect.Height());
  ReleaseTargetDC(dc);
  if (bitmap != nullptr) m_backBuffer.Attach(bitmap);
}

void CKVRCurveWnd::BlitBackBuffer(HDC dc, const CKVRIntRect& rect) {
  HDC mem = m_drawContext.GetDC();
  CBitmap& source = m_orientation == 1 ? m_rotatedBuffer : m_backBuffer;
  if (dc == nullptr || mem == nullptr || source.GetSafeHandle() == nullptr) return;
  HGDIOBJ previous = ::SelectObject(mem, source.GetSafeHandle());
  if (previous == nullptr) return;
  const CKVRIntRect r = rect.Normalized();
  ::BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, mem, r.left, r.top, SRCCOPY);
  ::SelectObject(mem, previous);
}

void CKVRCurveWnd::GetPicture(CKVRPixelBuffer& picture) const {
  BITMAP bm;
  if (m_backBuffer.GetSafeHandle() == nullptr || m_backBuffer.GetBitmap(&bm) == 0 || bm.bmWidth <= 0 ||
      bm.bmHeight <= 0) {
    // Without a usable back buffer the caller gets an emptied picture, not the pixels of an
    // earlier call.
    picture.Free();
    return;
  }
  std::vector<uint32_t> bits(size_t(bm.bmWidth) * size_t(bm.bmHeight));
  m_backBuffer.GetBitmapBits(LONG(bits.size() * 4), bits.data());
  if (picture.Allocate(bm.bmWidth, bm.bmHeight) == nullptr) return;
  picture.ImportPixels(bits.data(), true);
}

void CKVRCurveWnd::RecalcLayout(HDC dc, const CKVRIntRect*) {
  // While drawing is off nothing is laid out or rendered.
  if (!m_drawingEnabled) return;
  if (GetTargetWnd() == nullptr) return;
  if (dc != nullptr) return;
  if (m_drawContext.GetDC() == nullptr) return;
  RenderBackBuffer();
}

void CKVRCurveWnd::RenderBackBuffer() {
  HDC mem = m_drawContext.GetDC();
  if (mem == nullptr || m_backBuffer.GetSafeHandle() == nullptr) return;
  // The bitmap is selected only while it is being drawn on. A bitmap can be in just one DC at a
  // time, and BlitBackBuffer selects it again for each paint.
  m_previousBitmap = m_drawContext.SelectObject(m_backBuffer.GetSafeHandle());
  if (m_previousBitmap == nullptr) return;
  HBRUSH brush = ::CreateSolidBrush(COLORREF(m_settings.BackgroundColor));
  HGDIOBJ oldBrush = ::SelectObject(mem, brush);
  const CKVRIntRect r = m_clientRect.Normalized();
  ::PatBlt(mem, r.left, r.top, r.right - r.left, r.bottom - r.top, PATCOPY);
  ::SelectObject(mem, oldBrush);
  ::DeleteObject(brush);
  m_drawContext.SelectObject(m_previousBitmap);
  m_previousBitmap = nullptr;
}

void CKVRCurveWnd::AutoScaleX() {}

void CKVRCurveWnd::AutoScaleY() {}

void CKVRCurveWnd::PropagateXAxis() {}
