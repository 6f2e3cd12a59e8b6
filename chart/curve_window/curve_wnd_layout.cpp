// The curve window's layout of legend, sub-window stack, bars and X axis, its
// rendering into the back buffer and into other device contexts, the back
// buffer's way to the screen and to a picture, and the automatic X range.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "chart/chart_codes.h"
#include "chart/curve_window/curve_wnd.h"
#include "chart/notify_list.h"
#include "foundation/numeric.h"
#include "model/channel.h"

namespace {

constexpr int kBarSize = 16;

// Colours below 0 mean "automatic" or "not filled"; a bitmap has no such
// thing, so the back buffer gets white rather than whatever it held before.
COLORREF FillColour(int32_t colour) { return colour < 0 ? RGB(255, 255, 255) : COLORREF(colour); }

// Weights from a settings file may be anything; the stack divides by their sum.
double LayoutWeight(double weight) { return std::isfinite(weight) && weight > 0.0 ? weight : 1.0; }

int TruncToInt(double x) { return DoubleToInt(x); }

// Weights from a file can be as large as a double; the stack is kept within
// a height whose sums of sub-window extents and positions stay far from the
// int range.
constexpr int64_t kMaxStackHeight = int64_t(1) << 28;
int StackHeight(double x, int parts) {
  const int64_t limit = kMaxStackHeight / std::max(parts, 1);
  return int(std::clamp<int64_t>(DoubleToInt64(x), -limit, limit));
}

// One pixel of a bitmap row in the bitmap's depth, as B, G, R, X.
uint32_t ReadPixel(const uint8_t* row, int x, int bitsPerPixel) {
  if (bitsPerPixel == 32) {
    uint32_t p;
    std::memcpy(&p, row + size_t(x) * 4, 4);
    return p;
  }
  if (bitsPerPixel == 24) {
    const uint8_t* q = row + size_t(x) * 3;
    return uint32_t(q[0]) | (uint32_t(q[1]) << 8) | (uint32_t(q[2]) << 16);
  }
  const unsigned w = unsigned(row[size_t(x) * 2]) | (unsigned(row[size_t(x) * 2 + 1]) << 8);
  const unsigned r = (w >> 11) & 0x1F, g = (w >> 5) & 0x3F, b = w & 0x1F;
  return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

// The bitmap's pixels as 32-bit B, G, R, X words, whatever its depth; empty
// when it has none or a depth that is not known.
std::vector<uint32_t> ReadBitmap32(const CBitmap& bitmap, int& width, int& height) {
  std::vector<uint32_t> pixels;
  BITMAP bm;
  width = height = 0;
  if (bitmap.GetSafeHandle() == nullptr || bitmap.GetBitmap(&bm) == 0 || bm.bmWidth <= 0 || bm.bmHeight <= 0)
    return pixels;
  const int bits = bm.bmBitsPixel;
  if (bits != 32 && bits != 24 && bits != 16) return pixels;
  const size_t stride = size_t(bm.bmWidthBytes);
  std::vector<uint8_t> raw(stride * size_t(bm.bmHeight));
  if (bitmap.GetBitmapBits(LONG(raw.size()), raw.data()) <= 0) return pixels;
  pixels.resize(size_t(bm.bmWidth) * size_t(bm.bmHeight));
  for (int y = 0; y < bm.bmHeight; ++y) {
    const uint8_t* row = raw.data() + size_t(y) * stride;
    uint32_t* out = pixels.data() + size_t(y) * size_t(bm.bmWidth);
    if (bits == 32) {
      std::memcpy(out, row, size_t(bm.bmWidth) * 4);
    } else {
      for (int x = 0; x < bm.bmWidth; ++x) out[x] = ReadPixel(row, x, bits);
    }
  }
  width = bm.bmWidth;
  height = bm.bmHeight;
  return pixels;
}

}  // namespace

// ---- the axes' host ---------------------------------------------------------------

void CKVRCurveWnd::InitAxisHost() {
  CKVRAxisHost& host = m_axisHost;
  host.settings = &m_settings;
  host.drawContext = &m_drawContext;
  host.view = &m_view;
  host.invalidateArea = [this](const CKVRIntRect& r, bool erase) {
    InvalidateArea(r.left, r.top, r.right, r.bottom, erase);
  };
  host.chartToWindowRect = [this](const CKVRIntRect& r) { return ChartToWindowRect(r); };
  host.yAxisColor = [this](const CKVRYAxis* axis) { return int32_t(GetYAxisColor(axis)); };
  host.curveNamesOnAxis = [this](const CKVRYAxis* axis) {
    std::vector<CKVRString> names;
    for (const auto& sub : m_subWindows)
      for (int c = 0; c < sub->GetCurveCount(); ++c)
        if (sub->GetCurve(unsigned(c))->GetYAxis() == axis)
          names.push_back(sub->GetCurve(unsigned(c))->GetName());
    return names;
  };
}

// ---- messages ---------------------------------------------------------------------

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

void CKVRCurveWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  HWND target = GetTargetWnd();
  if (target == nullptr) return;
  HDC dc = GetTargetDC();
  if (dc == nullptr) return;
  ReleaseTargetDC(dc);
  HideCursors();
  CreateBackBuffer();
  RecalcLayout(nullptr, nullptr);
  ::InvalidateRect(target, nullptr, TRUE);
  UpdateNow();
  ShowCursors();
  SendEventParams(KVR_EVENT_SIZE, WPARAM(m_hWnd), MAKELPARAM(cx, cy));
}

void CKVRCurveWnd::OnPaint() {
  RECT update{};
  ::GetUpdateRect(m_hWnd, &update, FALSE);
  CPaintDC dc(this);
  BlitBackBuffer(dc.m_hDC, CKVRIntRect{update.left, update.top, update.right, update.bottom});
}

// ---- back buffer ------------------------------------------------------------------

void CKVRCurveWnd::CreateBackBuffer() {
  HWND target = GetTargetWnd();
  if (target == nullptr) return;
  RECT rc;
  ::GetClientRect(target, &rc);
  const CKVRIntRect window{rc.left, rc.top, rc.right, rc.bottom};
  if (m_view.orientation == 1) {
    m_unrotatedClientRect = window;
    m_clientRect = CKVRIntRect{window.top, window.left, window.bottom, window.right}.Normalized();
  } else {
    m_clientRect = window;
  }
  m_backBuffer.DeleteObject();
  HDC dc = GetTargetDC();
  if (dc == nullptr) return;
  HBITMAP bitmap = ::CreateCompatibleBitmap(dc, m_clientRect.Width(), m_clientRect.Height());
  ReleaseTargetDC(dc);
  if (bitmap != nullptr) m_backBuffer.Attach(bitmap);
}

void CKVRCurveWnd::RotateBackBuffer(CKVRDrawContext& context) {
  (void)context;
  int w = 0, h = 0;
  const std::vector<uint32_t> source = ReadBitmap32(m_backBuffer, w, h);
  if (source.empty()) return;
  // A quarter turn clockwise: column x, row y goes to column h - 1 - y, row x.
  std::vector<uint32_t> turned(source.size());
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = source.data() + size_t(y) * size_t(w);
    for (int x = 0; x < w; ++x) turned[size_t(x) * size_t(h) + size_t(h - 1 - y)] = row[x];
  }
  // The turned picture stays in its own bitmap: copying it over the back
  // buffer's corner would leave a picture that is neither one nor the other.
  m_rotatedBuffer.DeleteObject();
  HBITMAP bitmap = ::CreateBitmap(h, w, 1, 32, turned.data());
  if (bitmap != nullptr) m_rotatedBuffer.Attach(bitmap);
  const CKVRIntRect& u = m_unrotatedClientRect;
  InvalidateArea(u.left, u.top, u.right, u.bottom, true);
}

void CKVRCurveWnd::BlitBackBuffer(HDC dc, const CKVRIntRect& rect) {
  HDC mem = m_drawContext.GetDC();
  CBitmap& source = m_view.orientation == 1 ? m_rotatedBuffer : m_backBuffer;
  if (dc == nullptr || mem == nullptr || source.GetSafeHandle() == nullptr) return;
  HGDIOBJ previous = ::SelectObject(mem, source.GetSafeHandle());
  if (previous == nullptr) return;
  const CKVRIntRect r = rect.Normalized();
  ::BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, mem, r.left, r.top, SRCCOPY);
  ::SelectObject(mem, previous);
}

void CKVRCurveWnd::GetPicture(CKVRPixelBuffer& picture) const {
  // Turned charts are shown from the rotated buffer, so that is the picture
  // with the window's own width and height.
  const CBitmap& source = m_view.orientation == 1 ? m_rotatedBuffer : m_backBuffer;
  int w = 0, h = 0;
  const std::vector<uint32_t> pixels = ReadBitmap32(source, w, h);
  if (pixels.empty()) {
    picture.Free();
    return;
  }
  if (picture.Allocate(w, h) == nullptr) return;
  picture.ImportPixels(pixels.data(), true);
}

// ---- layout -----------------------------------------------------------------------

void CKVRCurveWnd::RelayoutAndUpdate() {
  RecalcLayout(nullptr, nullptr);
  UpdateNow();
}

void CKVRCurveWnd::RecalcLayout(HDC dc, const CKVRIntRect* rect) {
  // While drawing is off the window is neither laid out nor rendered.
  if (!m_drawingEnabled) return;
  if (GetTargetWnd() == nullptr || !m_xAxis) return;
  const bool own = dc == nullptr;
  CKVRDrawContext foreign(dc);
  CKVRDrawContext* ctx = own ? &m_drawContext : &foreign;
  if (ctx->GetDC() == nullptr) return;

  const CKVRIntRect R = (own || rect == nullptr ? m_clientRect : *rect).Normalized();
  const int l = R.left, t = R.top, r = R.right, b = R.bottom;
  const int B = m_settings.BorderWidth;
  const int Hmin = kMinSubWindowHeight;

  // 1. The X axis band, measured at the height the axis had.
  {
    const int h = m_xAxis->GetHeight();
    const CKVRIntRect band = m_xAxis->GetType() != KVR_XTYPE_NONE
                                 ? CKVRIntRect{l + B, b - B - h, r - B, b - B}
                                 : CKVRIntRect{l + B, b - B, r - B, b - B};
    m_xAxis->SetRect(band);
    m_xAxis->Draw(*ctx, true);
  }
  const int HX = m_xAxis->GetHeight();

  // 2. The top legend.
  int L = 0;
  if (m_topLegend && HasTopLegend(m_settings.LegendStyle)) {
    const CKVRIntRect empty{l + B, t + B, r - B, t + B};
    m_topLegend->m_legendRect = empty;
    m_topLegend->m_areaRect = empty;
    m_topLegend->Draw(ctx, true, true);
    L = std::max(0, m_topLegend->m_height);
    const CKVRIntRect placed{l + B, t + B, r - B, std::min(t + B + L, b)};
    m_topLegend->m_legendRect = placed;
    m_topLegend->m_areaRect = placed;
  }

  // 3. Room for the X zoom bar.
  const int M = own && m_xAxis->IsZoomed() ? kBarSize : 0;

  // 4. The visible sub-windows, the first one when none is.
  std::vector<int> visible;
  for (int i = 0; i < int(m_subWindows.size()); ++i)
    if (m_subWindows[size_t(i)]->IsShowable()) visible.push_back(i);
  if (visible.empty() && !m_subWindows.empty()) visible.push_back(0);
  const int V = int(visible.size());
  const auto sub = [&](int pos) { return m_subWindows[size_t(visible[size_t(pos)])].get(); };

  // 5. Two width passes at the legend height plus 10, so that the axes have
  // measured themselves at their real heights.
  for (int pass = 0; pass < 2; ++pass) {
    int WL = 0, WR = 0;
    for (int pos = 0; pos < V; ++pos) {
      WL = std::max(WL, sub(pos)->GetLeftAxesWidth(ctx));
      WR = std::max(WR, sub(pos)->GetRightAxesWidth(ctx));
    }
    int y0 = t + B + L;
    const int x0 = l + B + WL;
    const int x1 = std::max(r - B - WR, x0);
    for (int pos = 0; pos < V; ++pos) {
      const int Lsub = sub(pos)->GetLegendHeight();
      const CKVRIntRect full{x0, y0, x1, y0 + Lsub + 10};
      sub(pos)->Layout(ctx, full, full, l + B, r - B, 0);
      y0 += Lsub + 10;
    }
  }

  // 6. Heights from the weights.
  const int A = (b - t) - 2 * B - M - L - HX;
  int S = 0;
  double W = 0.0;
  for (int pos = 0; pos < V; ++pos) {
    S += sub(pos)->GetLegendHeight();
    W += LayoutWeight(sub(pos)->GetRelativeHeight());
  }
  const double p = S > A || W <= 0.0 ? 0.0 : double(A - S) / W;
  const int N = S + StackHeight(W * Hmin, 1);
  // The offset may be left over from a taller stack or a larger window.
  m_stackScrollOffset = std::clamp(m_stackScrollOffset, 0, std::max(0, N - A));
  m_stackTotalHeight = N;
  m_stackVisibleHeight = A;

  // 7. Plot heights, and which sub-windows the scrolled stack shows.
  const int stackTop = t + B + L;
  const int stackBottom = b - B - M - HX;
  std::vector<int> heights(size_t(V), 0);
  int first = 0, last = V - 1;
  if (TruncToInt(p) > Hmin) {
    for (int pos = 0; pos < V; ++pos)
      heights[size_t(pos)] = StackHeight(p * LayoutWeight(sub(pos)->GetRelativeHeight()), V);
    m_stackScrollOffset = 0;
  } else {
    int y = stackTop - m_stackScrollOffset;
    for (int pos = 0; pos < V; ++pos) {
      heights[size_t(pos)] = StackHeight(Hmin * LayoutWeight(sub(pos)->GetRelativeHeight()), V);
      const int top = y;
      const int bottom = y + sub(pos)->GetLegendHeight() + heights[size_t(pos)];
      if (bottom <= stackTop) ++first;
      if (top >= stackBottom) --last;
      y = bottom;
    }
  }

  // 8. Room for the stack scroll bar and the Y zoom bars.
  const int a = own && N > A ? kBarSize : 0;
  bool anyZoomed = false;
  for (int pos = 0; pos < V; ++pos) anyZoomed = anyZoomed || sub(pos)->HasZoomedAxis();
  const int z = own && anyZoomed ? kBarSize : 0;

  // 9. Two final passes over the shown sub-windows.
  for (auto& s : m_subWindows) s->m_shown = 0;
  for (int pos = first; pos <= last; ++pos) sub(pos)->m_shown = 1;
  int x0 = l + B + a;
  int x1 = std::max(r - B - z, x0);
  for (int pass = 0; pass < 2; ++pass) {
    int WL = 0, WR = 0;
    for (int pos = first; pos <= last; ++pos) {
      WL = std::max(WL, sub(pos)->GetLeftAxesWidth(ctx));
      WR = std::max(WR, sub(pos)->GetRightAxesWidth(ctx));
    }
    x0 = l + B + WL + a;
    x1 = std::max(r - B - z - WR, x0);
    int y0 = stackTop - m_stackScrollOffset;
    for (int pos = 0; pos < V; ++pos) {
      const int extent = sub(pos)->GetLegendHeight() + heights[size_t(pos)];
      if (pos >= first && pos <= last) {
        const CKVRIntRect full{x0, y0, x1, y0 + extent};
        const CKVRIntRect shown{x0, std::max(y0, stackTop), x1, std::min(y0 + extent, stackBottom)};
        sub(pos)->Layout(ctx, full, shown, l + B + a, r - B, z);
      }
      y0 += extent;
    }
  }
  m_lastFittingSubWindow = last >= 0 && last < V ? visible[size_t(last)] : 0;

  // The X axis and its zoom bar go under the last shown sub-window.
  const int c = first <= last ? sub(last)->GetVisibleRect().MaxY() : stackTop;

  // 10. The bars, for the window's own layout only.
  if (own) {
    if (m_xAxis->IsZoomed())
      PlaceXZoomBar(CKVRIntRect{x0, c, x1, c + kBarSize}, CKVRIntRect{l, c, r, c + kBarSize});
    else
      m_xZoomBar.reset();
    for (size_t i = 0; i < m_subWindows.size(); ++i) {
      CKVRSubWindow* s = m_subWindows[i].get();
      if (s->m_shown && s->HasZoomedAxis())
        s->PlaceZoomBar(1000 + int(i), kBarSize, R);
      else
        s->DestroyZoomBar();
    }
    if (a == kBarSize) {
      const int left = l + B / 2 + 1;
      PlaceYScrollBar(CKVRIntRect{left, stackTop, left + kBarSize, stackBottom},
                      CKVRIntRect{l, t, left + kBarSize, b});
    } else {
      m_stackScrollBar.reset();
    }
  }

  // 11. The X axis under the stack.
  m_xAxis->SetRect(CKVRIntRect{x0, c + M, x1, std::min(c + M + HX, b)});

  // 12. The window's own layout is rendered at once.
  if (own) RenderBackBuffer();
}

// ---- rendering --------------------------------------------------------------------

void CKVRCurveWnd::RenderBackBuffer() {
  HDC mem = m_drawContext.GetDC();
  if (mem == nullptr || m_backBuffer.GetSafeHandle() == nullptr || !m_xAxis) return;
  m_previousBitmap = m_drawContext.SelectObject(m_backBuffer.GetSafeHandle());
  if (m_previousBitmap == nullptr) return;
  // A fresh picture holds no cursor lines.
  m_overlayMode = KVR_CURSORS_OFF;

  HBRUSH brush = ::CreateSolidBrush(FillColour(m_settings.BackgroundColor));
  HGDIOBJ oldBrush = ::SelectObject(mem, brush);
  const CKVRIntRect r = m_clientRect.Normalized();
  ::PatBlt(mem, r.left, r.top, r.right - r.left, r.bottom - r.top, PATCOPY);
  ::SelectObject(mem, oldBrush);
  ::DeleteObject(brush);

  // The back buffer is the window's own picture: its legends carry their
  // collapse boxes, as the sub-window legends do.
  if (m_topLegend && HasTopLegend(m_settings.LegendStyle)) m_topLegend->Draw(&m_drawContext, true, false);
  m_xAxis->Draw(m_drawContext, false);
  CKVRSubWindow* lastShown = nullptr;
  for (auto& s : m_subWindows)
    if (s->m_shown) {
      s->DrawFrame(&m_drawContext, false);
      lastShown = s.get();
    }
  // Frames go first, so that a curve may cross into its neighbour's area.
  for (auto& s : m_subWindows)
    if (s->m_shown) s->DrawCurves(&m_drawContext);
  if (lastShown != nullptr) lastShown->DrawPauseLabel(&m_drawContext);

  if (m_view.orientation == 1) RotateBackBuffer(m_drawContext);
  m_drawContext.SelectObject(m_previousBitmap);
  m_previousBitmap = nullptr;
}

void CKVRCurveWnd::RenderToDC(HDC dc, const CKVRIntRect& rect, bool metafile) {
  if (dc == nullptr || !m_xAxis) return;
  CKVRDrawContext context(dc);
  const int32_t background = m_settings.BackgroundColor;
  const int32_t plotBackground = m_settings.PlotBackgroundColor;
  HBRUSH brush = nullptr;
  HGDIOBJ oldBrush;
  if (metafile) {
    m_settings.BackgroundColor = -2;
    m_settings.PlotBackgroundColor = -2;
    oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
  } else {
    brush = ::CreateSolidBrush(FillColour(background));
    oldBrush = ::SelectObject(dc, brush);
  }
  ::PatBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, PATCOPY);
  ::SelectObject(dc, oldBrush);
  if (brush != nullptr) ::DeleteObject(brush);

  if (m_topLegend && HasTopLegend(m_settings.LegendStyle)) m_topLegend->Draw(&context, false, false);
  m_xAxis->Draw(context, false);
  // The layout for this context gave rectangles to the shown sub-windows
  // only; the others still hold those of another layout.
  for (auto& s : m_subWindows)
    if (s->m_shown) s->DrawFrame(&context, true);
  for (auto& s : m_subWindows)
    if (s->m_shown) s->DrawCurves(&context);

  m_settings.BackgroundColor = background;
  m_settings.PlotBackgroundColor = plotBackground;
}

// ---- automatic scaling ------------------------------------------------------------

void CKVRCurveWnd::AutoScaleY() {
  for (auto& s : m_subWindows) s->AutoScaleAxes();
}

void CKVRCurveWnd::PropagateXAxis() {
  for (auto& s : m_subWindows)
    for (int i = 0; i < s->GetCurveCount(); ++i) {
      CKVRPlot* curve = s->GetCurve(unsigned(i));
      curve->SetChannel(curve->GetChannel(), m_xAxis.get(), curve->GetYAxis());
    }
}

void CKVRCurveWnd::SetNiceXRange(double min, double max, KVRXWindowMode windowMode) {
  if (!m_xAxis) return;
  const bool time = m_xAxis->GetType() == KVR_XTYPE_DATE_TIME;
  const double s = time ? NiceTimeStep(max - min) : NiceStep125(max - min);
  const short e = DecimalExponent(s);
  const double m = Mantissa(s);
  short n = short(e - 1);
  short k = 1;
  if (m < 2)
    k = 2;
  else if (m < 5)
    k = 5;
  else
    n = e;
  if (!time) {
    n = short(n - 1);
    const double lo = FloorToMultiple(min, n, k);
    const double hi = CeilToMultiple(max, n, k);
    min = lo;
    max = hi;
  }
  m_xAxis->SetRange(min, max, windowMode, true);
  PropagateXAxis();
}

void CKVRCurveWnd::GetAutoXRange(double& min, double& max) const {
  min = 1e300;
  max = -1e300;
  if (m_view.chartMode == KVR_CHART_XY) {
    if (m_view.xChannel != nullptr) {
      min = m_view.xChannel->GetMinValue(0, UINT32_MAX);
      max = m_view.xChannel->GetMaxValue(0, UINT32_MAX);
    } else {
      min = 0.0;
      max = 10.0;
    }
  } else {
    const CKVRTimeStamp origin = m_xAxis->GetStartTime();
    const CKVRTimeStamp* ref = m_xAxis->GetType() == KVR_XTYPE_DATE_TIME ? &origin : nullptr;
    for (const auto& s : m_subWindows) {
      min = std::min(min, s->GetMinX(ref));
      max = std::max(max, s->GetMaxX(ref));
    }
  }
  if (min == max) max = min + 10.0;
}

void CKVRCurveWnd::AutoScaleX() {
  if (IsEmpty() || !m_xAxis) return;
  if (m_xAxis->IsZoomed() && !m_xAxis->IsAtNewestData()) return;

  if (!m_subWindows.empty()) {
    CKVRString unit;
    if (m_view.chartMode == KVR_CHART_XY) {
      if (m_view.xChannel != nullptr) unit = m_view.xChannel->GetUnit();
    } else if (const CKVRPlot* curve = m_subWindows[0]->GetCurve(0)) {
      if (const CKVRChannel* channel = curve->GetChannel()) unit = channel->GetXUnit();
    }
    if (!(unit == m_xAxis->GetUnit())) m_xAxis->SetUnit(unit);
    CKVRTimeStamp earliest = m_subWindows[0]->GetEarliestStart();
    for (size_t i = 1; i < m_subWindows.size(); ++i) {
      const CKVRTimeStamp start = m_subWindows[i]->GetEarliestStart();
      if (start.IsBefore(earliest)) earliest = start;
    }
    m_xAxis->SetStartTime(earliest);
  }

  double min, max;
  GetAutoXRange(min, max);
  // No curve has an x range (only channels whose x cannot be told): the axis
  // keeps its range rather than the inverted start values.
  if (!(min <= max)) {
    PropagateXAxis();
    return;
  }
  const KVRXWindowMode mode = m_xAxis->GetWindowMode();
  if (mode == KVR_XWINDOW_FIXED) {
    const KVRXWindowMode unzoomedMode = m_xAxis->GetUnzoomedWindowMode();
    if (m_xAxis->IsAtNewestData() && IsWindowMode(unzoomedMode)) {
      const double width = unzoomedMode == KVR_XWINDOW_WIDTH
                               ? m_xAxis->m_windowWidth
                               : m_xAxis->m_windowWidth * GetFirstSampleInterval();
      m_xAxis->FindLevel(0)->SetRange(min, max, unzoomedMode, false);
      m_xAxis->SetRange(max - width, max, KVR_XWINDOW_FIXED, true);
    } else {
      SetNiceXRange(min, max, KVR_XWINDOW_FIXED);
    }
    m_view.newestDataX = max;
  } else if (IsWindowMode(mode)) {
    GetAutoXRange(min, max);
    m_view.newestDataX = max;
    SetNiceXRange(min, max, mode);
    const double width = mode == KVR_XWINDOW_WIDTH ? m_xAxis->m_windowWidth
                                                   : m_xAxis->m_windowWidth * GetFirstSampleInterval();
    // Every caller lays the chart out after scaling it, so the zoom does not
    // render the whole chart once more on its own.
    const bool drawing = m_drawingEnabled;
    m_drawingEnabled = false;
    const int level = m_zoomLevel;
    if (m_view.liveMode)
      ZoomX(max - width, max);
    else
      ZoomX(min, min + width);
    m_drawingEnabled = drawing;
    // The window placed is kept in this state and every saved one, so that
    // zooming back to the stored window finds it after another zoom.
    if (m_zoomLevel != level) m_xAxis->StoreWindow(*m_xAxis, mode);
  }
  PropagateXAxis();
}
