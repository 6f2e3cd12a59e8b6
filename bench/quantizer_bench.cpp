// Octree quantization and picture saving on chart-like pictures: a menu-grey
// background, a white plot area with a grid, anti-aliased curves in the
// default curve colours, and grey-level text.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/image_export.h"
#include "platform/gdi.h"
#include "platform/image.h"

namespace {

// Mixes colour c into one pixel; weight must lie in 0 to 1, where 1 replaces the pixel. A point
// outside the picture is skipped, so callers need not clip. The pixel holds red in bits 16 to 23,
// while a COLORREF holds it in the lowest byte, so the channels are taken apart separately.
void Blend(std::vector<uint32_t>& px, int w, int h, int x, int y, COLORREF c, double weight) {
  if (x < 0 || y < 0 || x >= w || y >= h) return;
  uint32_t& p = px[size_t(y) * w + x];
  const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
  // Both products are cut to whole numbers before they are added, so the sum cannot pass 255 and
  // spill into the next channel. Red 255 blended with red 0 at weight 0.25 gives int(191.25) + 0 =
  // 191.
  const int nr = int((1 - weight) * r) + int(weight * GetRValue(c));
  const int ng = int((1 - weight) * g) + int(weight * GetGValue(c));
  const int nb = int((1 - weight) * b) + int(weight * GetBValue(c));
  p = uint32_t(nr << 16 | ng << 8 | nb);
}

CKVRPixelBuffer ChartPicture(int w, int h) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ old = SelectObject(dc, bmp);
  HBRUSH back = CreateSolidBrush(0xF0F0F0);
  RECT all{0, 0, w, h};
  FillRect(dc, &all, back);
  RECT plot{60, 20, w - 20, h - 50};
  FillRect(dc, &plot, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HPEN grid = CreatePen(PS_DOT, 1, RGB(192, 192, 192));
  SelectObject(dc, grid);
  for (int x = plot.left; x < plot.right; x += 50) {
    MoveToEx(dc, x, plot.top, nullptr);
    LineTo(dc, x, plot.bottom);
  }
  for (int y = plot.top; y < plot.bottom; y += 40) {
    MoveToEx(dc, plot.left, y, nullptr);
    LineTo(dc, plot.right, y);
  }
  HFONT font = CreateFont(-11, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  // One label per grid column: 50 pixels stand for 10 s, so the second column reads "10.0 s".
  for (int x = plot.left; x < plot.right; x += 50) {
    const std::string label = std::to_string((x - plot.left) / 5) + ".0 s";
    TextOut(dc, x - 10, plot.bottom + 5, label.c_str(), int(label.size()));
  }
  std::vector<uint32_t> px(size_t(w) * h);
  // The curves are blended into this copy, not into the bitmap, so all GDI drawing has to be
  // finished here.
  GetBitmapBits(bmp, LONG(px.size() * 4), px.data());
  const COLORREF colours[] = {RGB(0, 0, 255), RGB(255, 0, 0), RGB(0, 192, 0), RGB(255, 224, 0)};
  for (int k = 0; k < 4; ++k) {
    for (int x = plot.left; x < plot.right; ++x) {
      // Splits the curve's height between two rows. At 800x600 the plot runs from 20 to 550; for k
      // = 0 and x = 60, y is 285 + 185.5 * sin(0.6), about 389.74, so row 389 gets weight 0.26 and
      // row 390 gets 0.74.
      const double y = (plot.top + plot.bottom) / 2.0 +
                       (plot.bottom - plot.top) * 0.35 * std::sin(x * (0.01 + 0.007 * k) + k);
      const int yi = int(y);
      const double f = y - yi;
      Blend(px, w, h, x, yi, colours[k], 1 - f);
      Blend(px, w, h, x, yi + 1, colours[k], f);
    }
  }
  // A bitmap has to leave its device context before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteObject(back);
  DeleteObject(grid);
  DeleteObject(font);
  DeleteDC(dc);
  CKVRPixelBuffer pic;
  pic.Allocate(w, h);
  pic.ImportPixels(px.data(), true);  // B, G, R, X in, the chart's R, G, B, X out
  return pic;
}

void BM_OctreeQuantize800x600(benchmark::State& state) {
  CKVRPixelBuffer pic = ChartPicture(800, 600);
  CKVRImage image;
  // 3200 is the row length in bytes, 800 pixels of 4 bytes.
  image.CreateFromArray(reinterpret_cast<const uint8_t*>(pic.GetPixels()), 800, 600, 32, 3200, true, true);
  for (auto _ : state) {
    // A new quantizer in each pass keeps colours of the previous pass out of the measurement; the
    // picture itself is built outside the timing.
    CKVRImgQuantizer q(256, 7);
    q.Quantize(image.GetDIB());
    RGBQUAD table[256] = {};
    q.BuildColorTable(table);
    benchmark::DoNotOptimize(table);
  }
  state.SetItemsProcessed(state.iterations() * 800 * 600);
}
BENCHMARK(BM_OctreeQuantize800x600)->Unit(benchmark::kMillisecond);

// Times SaveChartImage alone, since the picture is drawn before the loop. The process id in the
// name keeps parallel runs from writing the same file, and each pass overwrites the file of the
// last.
void SaveBench(benchmark::State& state, KVRFormatId id, const char* ext) {
  CKVRPixelBuffer pic = ChartPicture(1920, 1080);
  const std::string path = "/tmp/ombra_quantizer_bench_" + std::to_string(getpid()) + ext;
  for (auto _ : state) {
    if (SaveChartImage(path.c_str(), pic, id) != 0) state.SkipWithError("save failed");
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}

void BM_SaveGif1920x1080(benchmark::State& state) { SaveBench(state, KVR_FORMAT_GIF, ".gif"); }
void BM_SaveJpeg1920x1080(benchmark::State& state) { SaveBench(state, KVR_FORMAT_JPG, ".jpg"); }
BENCHMARK(BM_SaveGif1920x1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveJpeg1920x1080)->Unit(benchmark::kMillisecond);

}  // namespace
