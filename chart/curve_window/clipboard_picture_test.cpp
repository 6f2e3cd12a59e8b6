#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chart/curve_window/chart_picture.h"
#include "chart/curve_window/curve_wnd.h"
#include "platform/clipboard.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "tests/support/chart_channels.h"
#include "tests/support/memory_canvas.h"

namespace {

constexpr COLORREF kMagenta = 0xFF00FF;
constexpr uint32_t kFrameGray = 0x808080;

struct Channels : test::ChartChannels {
  explicit Channels(int count)
      : ChartChannels(count, 60, [](int k, int i) { return double((i * (k + 2)) % 11); }) {}
};

// A hidden chart whose client area is w by h, drawn with white backgrounds.
void Open(CKVRCurveWnd& chart, int w, int h, const Channels& channels, int orientation) {
  CKVRCurveSettings s;
  s.LegendStyle = 0;
  s.BackgroundColor = 0xFFFFFF;
  s.PlotBackgroundColor = 0xFFFFFF;
  CKVRPixelBuffer picture;
  ASSERT_TRUE(DrawChartPicture(chart, channels.List(), s, w, h, picture));
  chart.SetOrientation(orientation, true);
}

std::vector<uint32_t> PictureOf(const CKVRCurveWnd& chart, int& w, int& h) {
  CKVRPixelBuffer picture;
  chart.GetPicture(picture);
  w = picture.GetWidth(), h = picture.GetHeight();
  const uint32_t* p = picture.GetPixels();
  return p != nullptr ? std::vector<uint32_t>(p, p + size_t(w) * size_t(h)) : std::vector<uint32_t>();
}

// Takes the metafile off the clipboard; null when there is none.
HENHMETAFILE ClipboardPicture() {
  if (!OpenClipboard(nullptr)) return nullptr;
  HENHMETAFILE m = GetClipboardEnhMetaFile();
  CloseClipboard();
  return m;
}

void ClearClipboard() {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
}

struct Comparison {
  long drawn = 0, differing = 0;
};

// The picture replayed at its own scale onto a canvas of that colour.
std::unique_ptr<test::MemoryCanvas> Replay(HENHMETAFILE picture, int w, int h, COLORREF colour) {
  auto canvas = std::make_unique<test::MemoryCanvas>(w, h);
  HBRUSH brush = CreateSolidBrush(colour);
  const RECT all{0, 0, w, h};
  FillRect(canvas->dc, &all, brush);
  DeleteObject(brush);
  RECT bounds;
  EXPECT_TRUE(GetEnhMetaFileBounds(picture, &bounds));
  EXPECT_TRUE(PlayEnhMetaFile(canvas->dc, picture, &bounds));
  return canvas;
}

// Replayed onto magenta, the picture shows what it drew (no background);
// replayed onto white, as the window's white backgrounds are, it must be the
// window's picture but for the black frames of a picture for another
// context, allowing a pixel of shift across the turn of a turned chart.
Comparison Compare(HENHMETAFILE picture, const CKVRCurveWnd& chart, const std::vector<uint32_t>& window,
                   int w, int h, int shift) {
  // The right and bottom frame lines that the window draws white, in the
  // chart's unturned pixels.
  std::vector<int> rightEdges, bottomEdges;
  for (int i = 0; i < chart.GetSubWindowCount(); ++i) {
    const CKVRIntRect r = chart.GetSubWindow(i)->m_visibleRect.Normalized();
    rightEdges.push_back(r.right - 1);
    bottomEdges.push_back(r.bottom - 1);
  }
  const auto onEdge = [&](int x, int y) {
    if (chart.GetOrientation() == 1) {  // turned a quarter clockwise
      const int ux = y, uy = h - 1 - x;
      x = ux, y = uy;
    }
    for (int e : rightEdges)
      if (std::abs(x - e) <= 1) return true;
    for (int e : bottomEdges)
      if (std::abs(y - e) <= 1) return true;
    return false;
  };
  const auto near = [](uint32_t a, uint32_t b) {
    for (int k = 0; k < 24; k += 8)
      if (std::abs(int((a >> k) & 0xFF) - int((b >> k) & 0xFF)) > 0x30) return false;
    return true;
  };
  Comparison c;
  RECT bounds;
  EXPECT_TRUE(GetEnhMetaFileBounds(picture, &bounds));
  EXPECT_GE(bounds.left, 0);
  EXPECT_GE(bounds.top, 0);
  EXPECT_LE(bounds.right, w);
  EXPECT_LE(bounds.bottom, h);
  EXPECT_GT(bounds.right, w - 20);
  EXPECT_GT(bounds.bottom, h - 20);
  const auto onMagenta = Replay(picture, w, h, kMagenta);
  const auto onWhite = Replay(picture, w, h, 0xFFFFFF);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if ((onMagenta->At(x, y) & 0xFFFFFF) != kMagenta) ++c.drawn;
      const uint32_t p = onWhite->At(x, y) & 0xFFFFFF;
      bool same = false;
      for (int d = -shift; d <= shift && !same; ++d)
        if (x + d >= 0 && x + d < w) {
          const uint32_t q = window[size_t(y) * size_t(w) + size_t(x + d)] & 0xFFFFFF;
          same = near(q, p) || (p == 0 && (q == kFrameGray || (q == 0xFFFFFF && onEdge(x, y))));
        }
      if (!same) ++c.differing;
    }
  return c;
}

// 15 cm at 96 dots per inch is 567 pixels: the picture is the chart laid out
// at that size, without its backgrounds, and the window is left as it was.
TEST(KVRCurveWndClipboard, ThePictureIsTheChartAtTheAskedSizeWithoutBackground) {
  ClearClipboard();
  Channels ch(2);
  CKVRCurveWnd chart;
  Open(chart, 567, 567, ch, 0);
  int w = 0, h = 0;
  const std::vector<uint32_t> before = PictureOf(chart, w, h);
  ASSERT_EQ(w, 567);

  chart.CopyToClipboard(15.0, 15.0, 1.0);
  int w2 = 0, h2 = 0;
  EXPECT_EQ(PictureOf(chart, w2, h2), before);  // the back buffer is the window's again
  HENHMETAFILE picture = ClipboardPicture();
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_ENHMETAFILE));
  const Comparison c = Compare(picture, chart, before, 567, 567, 0);
  EXPECT_GT(c.drawn, 2000);            // axes, frames, curves and labels
  EXPECT_LT(c.drawn, 567L * 567 / 2);  // no background was filled
  EXPECT_LT(c.differing, c.drawn / 50);
  ClearClipboard();
}

// A turned chart keeps a square of the smaller size, turned as the window's
// own picture is turned.
TEST(KVRCurveWndClipboard, ATurnedChartGivesASquareOfTheSmallerSizeTurned) {
  ClearClipboard();
  Channels ch(1);
  CKVRCurveWnd chart;
  Open(chart, 378, 378, ch, 1);  // 10 cm
  int w = 0, h = 0;
  const std::vector<uint32_t> window = PictureOf(chart, w, h);
  ASSERT_EQ(w, 378);
  chart.CopyToClipboard(10.0, 20.0, 1.0);
  HENHMETAFILE picture = ClipboardPicture();
  ASSERT_NE(picture, nullptr);
  const Comparison c = Compare(picture, chart, window, 378, 378, 1);
  EXPECT_GT(c.drawn, 1000);
  EXPECT_LT(c.differing, c.drawn / 20);  // text is drawn turned, not turned after
  ClearClipboard();
}

// A clipboard that another window holds open gets nothing, and the picture
// that could not be placed does not stay behind; nor does an empty size.
TEST(KVRCurveWndClipboard, ABusyClipboardGetsNothingAndKeepsNothing) {
  ClearClipboard();
  Channels ch(1);
  CKVRCurveWnd chart;
  Open(chart, 300, 200, ch, 0);
  CWnd other;
  ASSERT_TRUE(other.CreateEx(0, CKVRCurveWnd::kClassName, "other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  const int objects = KVRLiveGdiObjectCount();
  ASSERT_TRUE(OpenClipboard(other.m_hWnd));
  chart.CopyToClipboard(5.0, 5.0, 1.0);
  EXPECT_EQ(GetClipboardEnhMetaFile(), nullptr);
  CloseClipboard();
  EXPECT_EQ(KVRLiveGdiObjectCount(), objects);
  EXPECT_EQ(ClipboardPicture(), nullptr);
  chart.CopyToClipboard(0.0, 5.0, 1.0);  // a size of nothing makes no picture
  EXPECT_EQ(ClipboardPicture(), nullptr);
  EXPECT_EQ(KVRLiveGdiObjectCount(), objects);
  other.DestroyWindow();
}

// Records the text of every drop event while it is handled.
struct DropListener : CWnd {
  DropListener() {
    static bool registered = false;
    if (!registered) {
      WNDCLASS wc;
      wc.lpfnWndProc = AfxWndProc;
      wc.lpszClassName = "KVRChartDropListener";
      ::RegisterClass(&wc);
      registered = true;
    }
    CreateEx(0, "KVRChartDropListener", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
  }
  LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
    if (message == WM_USER + 18) {
      windows.push_back(HWND(w));
      block = HGLOBAL(l);
      const char* p = static_cast<const char*>(GlobalLock(block));
      texts.push_back(p != nullptr ? p : "<none>");
      GlobalUnlock(block);
    }
    return CWnd::WindowProc(message, w, l);
  }
  std::vector<std::string> texts;
  std::vector<HWND> windows;
  HGLOBAL block = nullptr;
};

// Only text dropped on a chart with a listener is taken: the listener gets it
// once, read from the drop's block, which goes with the drop.
TEST(KVRCurveWndDrop, TextReachesTheListenerOnceAndOtherDataAreRefused) {
  Channels ch(1);
  CKVRCurveWnd chart;
  Open(chart, 300, 200, ch, 0);
  COleDataObject text, picture;
  text.SetData(CF_TEXT, "t;1.5\n");
  picture.SetData(CF_BITMAP, "pixels");

  EXPECT_FALSE(KVRDragAndDrop(chart.m_hWnd, text, POINT{5, 5}, true).registered);  // nobody registered
  ASSERT_TRUE(chart.GetDropTarget().Register(&chart));
  KVRDragResult r = KVRDragAndDrop(chart.m_hWnd, text, POINT{5, 5}, true);
  EXPECT_EQ(r.enter, DROPEFFECT_NONE);  // no listener: no drop
  EXPECT_EQ(r.over, DROPEFFECT_NONE);
  EXPECT_FALSE(r.dropped);

  DropListener listener;
  chart.AddListener(18, WM_USER + 18, listener.m_hWnd);
  r = KVRDragAndDrop(chart.m_hWnd, picture, POINT{5, 5}, true);
  EXPECT_EQ(r.over, DROPEFFECT_NONE);
  EXPECT_FALSE(chart.GetDropTarget().OnDrop(&chart, &picture, DROPEFFECT_MOVE, CPoint(5, 5)));
  EXPECT_TRUE(listener.texts.empty());

  r = KVRDragAndDrop(chart.m_hWnd, text, POINT{5, 5}, true);
  EXPECT_EQ(r.enter, DROPEFFECT_MOVE);
  EXPECT_EQ(r.over, DROPEFFECT_MOVE);
  EXPECT_TRUE(r.dropped);
  EXPECT_TRUE(r.dropResult);
  ASSERT_EQ(listener.texts, std::vector<std::string>{"t;1.5\n"});
  EXPECT_EQ(listener.windows[0], chart.m_hWnd);
  EXPECT_NE(GlobalFlags(listener.block) & GMEM_INVALID_HANDLE, 0u);  // freed after the drop
  listener.DestroyWindow();
}

}  // namespace
