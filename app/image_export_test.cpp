#include "app/image_export.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/status.h"
#include "platform/gdi.h"
#include "platform/image.h"
#include "tests/support/test_support.h"

namespace {

std::string RunCommand(const std::string& cmd) { return test::Run(cmd).output; }

bool HavePil() {
  return access("/usr/bin/python3", X_OK) == 0 &&
         RunCommand("/usr/bin/python3 -c 'import PIL; print(1)' 2>/dev/null") == "1\n";
}

// Decodes a picture with Pillow: "mode width height palette-size" then one
// line "r g b" per pixel, rows top to bottom.
std::string DecodeWithPil(const std::string& path) {
  const std::string script =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "pal = im.getpalette()\n"
      "print(im.mode, im.width, im.height, len(pal) // 3 if pal else 0)\n"
      "rgb = im.convert('RGB')\n"
      "for y in range(im.height):\n"
      "  for x in range(im.width):\n"
      "    print(*rgb.getpixel((x, y)))\n";
  return RunCommand("/usr/bin/python3 -c \"" + script + "\" '" + path + "' 2>&1");
}

// A picture in the chart's byte order (R, G, B, X per pixel).
CKVRPixelBuffer MakePicture(int w, int h, const std::vector<COLORREF>& colours) {
  CKVRPixelBuffer pic;
  uint32_t* p = pic.Allocate(w, h);
  for (int i = 0; i < w * h; ++i) {
    const COLORREF c = colours[size_t(i) % colours.size()];
    const uint8_t bytes[4] = {GetRValue(c), GetGValue(c), GetBValue(c), 0};
    std::memcpy(&p[i], bytes, 4);
  }
  return pic;
}

std::string ExpectedPixels(int w, int h, const std::vector<COLORREF>& colours) {
  std::string s;
  for (int i = 0; i < w * h; ++i) {
    const COLORREF c = colours[size_t(i) % colours.size()];
    s += std::to_string(GetRValue(c)) + " " + std::to_string(GetGValue(c)) + " " +
         std::to_string(GetBValue(c)) + "\n";
  }
  return s;
}

// A bottom-up 24-bit DIB of the given colours (listed top row first).
std::vector<uint8_t> MakeDib(int w, int h, const std::vector<COLORREF>& colours) {
  const int stride = ((w * 24 + 31) / 32) * 4;
  std::vector<uint8_t> dib(40 + size_t(stride) * h, 0);
  BITMAPINFOHEADER hdr;
  hdr.biWidth = w;
  hdr.biHeight = h;
  hdr.biBitCount = 24;
  std::memcpy(dib.data(), &hdr, 40);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const COLORREF c = colours[size_t(y * w + x) % colours.size()];
      uint8_t* p = dib.data() + 40 + size_t(h - 1 - y) * stride + 3 * x;
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  return dib;
}

std::vector<RGBQUAD> PaletteOf(const std::vector<COLORREF>& colours, int w, int h,
                               uint32_t* leaves = nullptr) {
  std::vector<uint8_t> dib = MakeDib(w, h, colours);
  CKVRImgQuantizer q(256, 7);
  EXPECT_TRUE(q.Quantize(dib.data()));
  std::vector<RGBQUAD> table(256);
  q.BuildColorTable(table.data());
  if (leaves != nullptr) *leaves = q.GetLeafCount();
  return table;
}

bool Same(const RGBQUAD& q, int r, int g, int b) {
  return q.rgbRed == r && q.rgbGreen == g && q.rgbBlue == b && q.rgbReserved == 0;
}

}  // namespace

TEST(KVRImgQuantizer, FewColoursComeOutExactlyInOctreeOrder) {
  // One colour: one entry, the rest black.
  std::vector<RGBQUAD> one = PaletteOf({RGB(10, 200, 30)}, 7, 5);
  EXPECT_TRUE(Same(one[0], 10, 200, 30));
  for (int i = 1; i < 256; ++i) EXPECT_TRUE(Same(one[i], 0, 0, 0)) << i;

  // Five colours, fed in an order unlike the octree's (child R*4 + G*2 + B,
  // depth first): white (7), blue (1), red (4), green (2), grey (0: 100 is
  // below 128). Even values, so the 7-bit leaves hold them exactly.
  uint32_t leaves = 0;
  std::vector<RGBQUAD> five =
      PaletteOf({RGB(254, 254, 254), RGB(0, 0, 200), RGB(200, 0, 0), RGB(0, 200, 0), RGB(100, 100, 100)}, 5,
                3, &leaves);
  EXPECT_EQ(leaves, 5u);
  EXPECT_TRUE(Same(five[0], 100, 100, 100));
  EXPECT_TRUE(Same(five[1], 0, 0, 200));
  EXPECT_TRUE(Same(five[2], 0, 200, 0));
  EXPECT_TRUE(Same(five[3], 200, 0, 0));
  EXPECT_TRUE(Same(five[4], 254, 254, 254));
  for (int i = 5; i < 256; ++i) EXPECT_TRUE(Same(five[i], 0, 0, 0)) << i;
}

TEST(KVRImgQuantizer, ColoursDifferingInTheLowBitShareAnAveragedLeaf) {
  // (254 + 255) / 2 + 0.5 rounds to 255.
  uint32_t leaves = 0;
  std::vector<RGBQUAD> t = PaletteOf({RGB(254, 254, 254), RGB(255, 255, 255)}, 2, 1, &leaves);
  EXPECT_EQ(leaves, 1u);
  EXPECT_TRUE(Same(t[0], 255, 255, 255));
}

TEST(KVRImgQuantizer, ManyColoursAreReducedDeterministically) {
  std::vector<COLORREF> colours;
  for (int i = 0; i < 300; ++i) colours.push_back(RGB((i * 37) & 255, (i * 91) & 255, (i * 13) & 255));
  uint32_t leaves = 0;
  std::vector<RGBQUAD> a = PaletteOf(colours, 30, 10, &leaves);
  EXPECT_LE(leaves, 256u);
  EXPECT_GT(leaves, 16u);
  std::vector<RGBQUAD> b = PaletteOf(colours, 30, 10);
  EXPECT_EQ(std::memcmp(a.data(), b.data(), 256 * sizeof(RGBQUAD)), 0);
}

TEST(KVRImgQuantizer, ReductionAfterEveryPixelMergesTheNewestNodeOfTheDeepestLevel) {
  // Two colour bits: leaves at level 2, reducible nodes at levels 0 and 1.
  // Node A (all channels below 128) and then node B (all from 128) get eight
  // leaves each, the limit of 16. A 17th colour opens node C: merging C, the
  // newest level-1 node, gains nothing, so B, the next one, is merged too.
  std::vector<COLORREF> colours;
  for (int base : {0, 128})
    for (int i = 0; i < 8; ++i)
      colours.push_back(RGB(base + (i & 4 ? 64 : 0), base + (i & 2 ? 64 : 0), base + (i & 1 ? 64 : 0)));
  colours.push_back(RGB(128, 0, 0));
  std::vector<uint8_t> dib = MakeDib(17, 1, colours);
  CKVRImgQuantizer q(16, 2);
  ASSERT_TRUE(q.Quantize(dib.data()));
  EXPECT_EQ(q.GetLeafCount(), 10u);
  RGBQUAD table[16] = {};
  q.BuildColorTable(table);
  // Depth first: A's leaves in child order, then C (child 4), then B (child 7).
  for (int i = 0; i < 8; ++i)
    EXPECT_TRUE(Same(table[i], i & 4 ? 64 : 0, i & 2 ? 64 : 0, i & 1 ? 64 : 0)) << i;
  EXPECT_TRUE(Same(table[8], 128, 0, 0));
  EXPECT_TRUE(Same(table[9], 160, 160, 160));
  for (int i = 10; i < 16; ++i) EXPECT_TRUE(Same(table[i], 0, 0, 0)) << i;

  // Reduction follows every pixel: six more colours in a new node D (blue
  // from 128, the rest below) fit beside the ten leaves and stay apart, where
  // reducing only at the end would merge D, the newest node, first.
  for (int i = 0; i < 6; ++i) colours.push_back(RGB(i & 4 ? 64 : 0, i & 2 ? 64 : 0, 128 + (i & 1 ? 64 : 0)));
  dib = MakeDib(int(colours.size()), 1, colours);
  CKVRImgQuantizer later(16, 2);
  ASSERT_TRUE(later.Quantize(dib.data()));
  EXPECT_EQ(later.GetLeafCount(), 16u);
  later.BuildColorTable(table);
  for (int i = 0; i < 6; ++i)
    EXPECT_TRUE(Same(table[8 + i], i & 4 ? 64 : 0, i & 2 ? 64 : 0, 128 + (i & 1 ? 64 : 0))) << i;
  EXPECT_TRUE(Same(table[14], 128, 0, 0));
  EXPECT_TRUE(Same(table[15], 160, 160, 160));
}

TEST(KVRImgQuantizer, RowsAreFedBottomRowFirst) {
  // The bottom row holds node A's eight colours and C, the top row node B's
  // eight. Fed bottom first, B is the newest node when the 17th leaf appears
  // and is merged; fed top first, C and then A would be merged instead.
  std::vector<COLORREF> top, bottom;
  for (int i = 0; i < 8; ++i) {
    const int r = i & 4 ? 64 : 0, g = i & 2 ? 64 : 0, b = i & 1 ? 64 : 0;
    top.push_back(RGB(128 + r, 128 + g, 128 + b));
    bottom.push_back(RGB(r, g, b));
  }
  top.push_back(RGB(128, 128, 128));
  top.push_back(RGB(192, 192, 192));
  bottom.push_back(RGB(128, 0, 0));
  bottom.push_back(RGB(128, 0, 0));
  std::vector<COLORREF> colours = top;
  colours.insert(colours.end(), bottom.begin(), bottom.end());
  std::vector<uint8_t> dib = MakeDib(10, 2, colours);
  CKVRImgQuantizer q(16, 2);
  ASSERT_TRUE(q.Quantize(dib.data()));
  EXPECT_EQ(q.GetLeafCount(), 10u);
  RGBQUAD table[16] = {};
  q.BuildColorTable(table);
  for (int i = 0; i < 8; ++i)
    EXPECT_TRUE(Same(table[i], i & 4 ? 64 : 0, i & 2 ? 64 : 0, i & 1 ? 64 : 0)) << i;
  EXPECT_TRUE(Same(table[8], 128, 0, 0));
  EXPECT_TRUE(Same(table[9], 160, 160, 160));
}

TEST(KVRImgQuantizer, SmallPalettesAreWeightedMeansOfNeighbouringLeaves) {
  // Four leaves into two entries: entry 0 = mean of leaves 0 and 1 weighted by
  // their pixel counts (3 x blue 0,0,200 and 1 x green 0,200,0).
  std::vector<uint8_t> dib =
      MakeDib(8, 1,
              {RGB(0, 0, 200), RGB(0, 0, 200), RGB(0, 0, 200), RGB(0, 200, 0), RGB(200, 0, 0), RGB(200, 0, 0),
               RGB(254, 254, 254), RGB(254, 254, 254)});
  CKVRImgQuantizer q(2, 7);
  ASSERT_TRUE(q.Quantize(dib.data()));
  RGBQUAD table[2];
  q.BuildColorTable(table);
  EXPECT_TRUE(Same(table[0], 0, 50, 150));
  EXPECT_TRUE(Same(table[1], 227, 127, 127));
}

// A palette picture of 1, 4 or 8 bits per pixel gives the palette of the same
// picture in 24 bits; other depths are not taken.
TEST(KVRImgQuantizer, PalettePicturesAreReadThroughTheirColourTable) {
  const std::vector<COLORREF> colours = {RGB(200, 10, 10), RGB(10, 200, 10), RGB(10, 10, 200),
                                         RGB(90, 90, 90)};
  const int w = 11, h = 3;  // odd, so that rows end inside a byte
  const auto indexAt = [](int x, int y, int bits) { return (x * 3 + y) % (bits == 1 ? 2 : 4); };
  for (const int bits : {1, 4, 8}) {
    const int stride = ((w * bits + 31) / 32) * 4;
    const uint32_t used = bits == 1 ? 2 : 4;
    std::vector<uint8_t> dib(40 + used * 4 + size_t(stride) * h, 0);
    BITMAPINFOHEADER hdr;
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biBitCount = WORD(bits);
    hdr.biClrUsed = used;
    std::memcpy(dib.data(), &hdr, 40);
    for (uint32_t i = 0; i < used; ++i) {
      dib[40 + 4 * i] = GetBValue(colours[i]);
      dib[40 + 4 * i + 1] = GetGValue(colours[i]);
      dib[40 + 4 * i + 2] = GetRValue(colours[i]);
    }
    uint8_t* rows = dib.data() + 40 + used * 4;
    std::vector<COLORREF> truth;  // the same picture, top row first
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int i = indexAt(x, y, bits);
        uint8_t* row = rows + size_t(h - 1 - y) * stride;
        if (bits == 8) row[x] = uint8_t(i);
        if (bits == 4) row[x / 2] |= uint8_t(x % 2 == 0 ? i << 4 : i);
        if (bits == 1) row[x / 8] |= uint8_t(i << (7 - x % 8));
        EXPECT_EQ(CKVRImgQuantizer::PixelPaletteIndex(x, h - 1 - y, bits, stride, rows), uint32_t(i))
            << bits << " bits at " << x << "," << y;
        truth.push_back(colours[size_t(i)]);
      }
    CKVRImgQuantizer q(256, 7);
    ASSERT_TRUE(q.Quantize(dib.data())) << bits;
    std::vector<RGBQUAD> table(256);
    q.BuildColorTable(table.data());
    uint32_t leaves = 0;
    const std::vector<RGBQUAD> expected = PaletteOf(truth, w, h, &leaves);
    EXPECT_EQ(q.GetLeafCount(), leaves) << bits;
    for (size_t i = 0; i < 256; ++i)
      EXPECT_TRUE(Same(table[i], expected[i].rgbRed, expected[i].rgbGreen, expected[i].rgbBlue))
          << bits << " " << i;
  }
  for (const int other : {2, 16, 32}) {
    std::vector<uint8_t> dib = MakeDib(2, 2, {RGB(1, 2, 3)});
    dib[14] = uint8_t(other);  // biBitCount
    CKVRImgQuantizer q(256, 7);
    EXPECT_FALSE(q.Quantize(dib.data())) << other;
    EXPECT_EQ(q.GetLeafCount(), 0u);
  }
}

TEST(KVRImgQuantizer, HugeOneColourAreaKeepsItsColour) {
  // More than 2^32 / 255 pixels in one leaf: 32-bit sums would wrap.
  const int w = 4200, h = 4200;
  std::vector<uint8_t> dib = MakeDib(1, 1, {RGB(255, 255, 255)});
  const int stride = ((w * 24 + 31) / 32) * 4;
  dib.assign(40 + size_t(stride) * h, 255);
  BITMAPINFOHEADER hdr;
  hdr.biWidth = w;
  hdr.biHeight = h;
  hdr.biBitCount = 24;
  std::memcpy(dib.data(), &hdr, 40);
  CKVRImgQuantizer q(256, 7);
  ASSERT_TRUE(q.Quantize(dib.data()));
  RGBQUAD table[256] = {};
  q.BuildColorTable(table);
  EXPECT_TRUE(Same(table[0], 255, 255, 255));
}

TEST(KVRImageExport, BmpKeepsEveryPixelAndOrientation) {
  if (!HavePil()) GTEST_SKIP() << "python3-pil missing";
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  // Red top-left, then a run of colours; 5 wide so rows need padding.
  const std::vector<COLORREF> colours = {RGB(255, 0, 0),     RGB(0, 255, 0), RGB(0, 0, 255),  RGB(1, 2, 3),
                                         RGB(254, 253, 252), RGB(0, 0, 0),   RGB(128, 64, 32)};
  CKVRPixelBuffer pic = MakePicture(5, 3, colours);
  const std::string path = dir + "/chart.bmp";
  ASSERT_EQ(SaveChartImage(path.c_str(), pic, KVR_FORMAT_BMP), 0);
  EXPECT_EQ(DecodeWithPil(path), "RGB 5 3 0\n" + ExpectedPixels(5, 3, colours));
}

TEST(KVRImageExport, GifWithFewColoursDecodesToTheSource) {
  if (!HavePil()) GTEST_SKIP() << "python3-pil missing";
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  const std::vector<COLORREF> colours = {RGB(255, 0, 0), RGB(240, 240, 240), RGB(0, 0, 255), RGB(0, 128, 0),
                                         RGB(10, 20, 30)};
  CKVRPixelBuffer pic = MakePicture(7, 4, colours);
  const std::string path = dir + "/chart.gif";
  ASSERT_EQ(SaveChartImage(path.c_str(), pic, KVR_FORMAT_GIF), 0);
  EXPECT_EQ(DecodeWithPil(path), "P 7 4 256\n" + ExpectedPixels(7, 4, colours));
}

TEST(KVRImageExport, JpegIsWrittenAtQualityHundred) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  CKVRPixelBuffer pic = MakePicture(16, 8, {RGB(200, 30, 30)});
  const std::string path = dir + "/chart.jpg";
  ASSERT_EQ(SaveChartImage(path.c_str(), pic, KVR_FORMAT_JPG), 0);
  if (access("/usr/bin/identify", X_OK) == 0) {
    EXPECT_EQ(RunCommand("/usr/bin/identify -format '%Q %w %h' '" + path + "'"), "100 16 8");
  }
  if (HavePil()) {
    const std::string out = DecodeWithPil(path);
    ASSERT_EQ(out.rfind("RGB 16 8 0\n", 0), 0u) << out;
    int r, g, b;
    ASSERT_EQ(std::sscanf(out.c_str() + 11, "%d %d %d", &r, &g, &b), 3);
    EXPECT_NEAR(r, 200, 2);
    EXPECT_NEAR(g, 30, 2);
    EXPECT_NEAR(b, 30, 2);
  }
}

TEST(KVRImageExport, FailuresGiveImageError) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  CKVRPixelBuffer pic = MakePicture(4, 4, {RGB(1, 2, 3)});
  CKVRPixelBuffer empty;
  CKVRPixelBuffer freed = MakePicture(4, 4, {RGB(1, 2, 3)});
  freed.Free();
  const std::string missingDir = dir + "/no/such/dir/chart";
  for (KVRFormatId id : {KVR_FORMAT_BMP, KVR_FORMAT_GIF, KVR_FORMAT_JPG}) {
    EXPECT_EQ(SaveChartImage(missingDir.c_str(), pic, id), KVR_ERR_IMAGE) << id;
    EXPECT_EQ(SaveChartImage((dir + "/e").c_str(), empty, id), KVR_ERR_IMAGE) << id;
    EXPECT_EQ(SaveChartImage((dir + "/f").c_str(), freed, id), KVR_ERR_IMAGE) << id;
    // A full disk is a failure, never a success.
    if (access("/dev/full", W_OK) == 0) {
      EXPECT_EQ(SaveChartImage("/dev/full", pic, id), KVR_ERR_IMAGE) << id;
    }
  }
  // Paths keep '\' inside the system; it is a separator on the way out.
  const std::string winPath = dir + "\\chart.bmp";
  EXPECT_EQ(SaveChartImage(winPath.c_str(), pic, KVR_FORMAT_BMP), 0);
  struct stat st;
  EXPECT_EQ(stat((dir + "/chart.bmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 14 + 40 + 4 * 12);
}

TEST(KVRImage, RefusesSizesNoFileCanHold) {
  std::vector<uint8_t> row(size_t(70000) * 4, 0);
  CKVRImage image;
  EXPECT_FALSE(image.CreateFromArray(row.data(), 70000, 1, 32, 70000 * 4, true));
  EXPECT_FALSE(image.IsValid());
  EXPECT_FALSE(image.CreateFromArray(row.data(), 0, 1, 32, 0, true));
  EXPECT_FALSE(image.CreateFromArray(row.data(), 4, 1, 32, 15, true));  // pitch too small
  EXPECT_FALSE(image.CreateFromArray(row.data(), 4, 1, 16, 16, true));
  ASSERT_TRUE(image.CreateFromArray(row.data(), 4, 1, 32, 16, true));
  const test::ScratchDir scratch;
  const std::string gif = scratch / "x.gif";
  EXPECT_FALSE(image.Save(gif.c_str(), CKVRImage::kFormatGif));  // GIF needs the 8-bit form
  EXPECT_NE(access(gif.c_str(), F_OK), 0);
}

TEST(KVRImage, SizesBeyondTheLimitsAreRefusedBeforeThePixelsAreRead) {
  // A single pixel stands for the array: a refused size must not read it
  // (under ASan any read past it shows), nor allocate for the claimed size.
  const uint8_t pixel[4] = {1, 2, 3, 0};
  struct Case {
    int w, h;
  } bad[] = {{16385, 1}, {1, 16385}, {8193, 8193}, {65535, 1}, {2147483647, 1}, {-1, 1}, {1, 0}};
  for (const Case& c : bad) {
    CKVRImage image;
    EXPECT_FALSE(image.CreateFromArray(pixel, c.w, c.h, 32, 2147483647, true)) << c.w << "x" << c.h;
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.GetDIB(), nullptr);
  }
}

TEST(KVRImage, ReductionTakesTheNearestPaletteEntry) {
  // Pixels B, G, R, X, two rows; the array's row 0 is the top.
  const uint8_t px[] = {0, 0, 250, 0, 10, 10, 10, 0, 200, 0, 0, 0, 255, 255, 255, 0};
  CKVRImage image;
  ASSERT_TRUE(image.CreateFromArray(px, 2, 2, 32, 8, true));
  EXPECT_FALSE(image.IsTransparent());
  RGBQUAD pal[256] = {};
  pal[1] = {0, 0, 255, 0};      // red
  pal[2] = {255, 0, 0, 0};      // blue
  pal[3] = {255, 255, 255, 0};  // white
  ASSERT_TRUE(image.DecreaseBpp(8, false, pal, 256));
  EXPECT_EQ(image.GetBpp(), 8);
  const uint8_t* bottom = image.GetRow(0);
  const uint8_t* top = image.GetRow(1);
  EXPECT_EQ(top[0], 1);     // 250 red
  EXPECT_EQ(top[1], 0);     // near black
  EXPECT_EQ(bottom[0], 2);  // blue 200
  EXPECT_EQ(bottom[1], 3);
  EXPECT_EQ(image.GetNearestIndex(RGBQUAD{250, 5, 5, 0}), 2);
}

TEST(KVRImage, RememberedNearestEntriesMatchAFullSearch) {
  // Colours that agree in two channels and differ in the third, in runs and
  // alone, against a palette of scattered entries with repeats (ties): every
  // pixel must get what a search of the whole palette gives, lowest index first.
  uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return uint8_t(seed >> 16);
  };
  RGBQUAD pal[256];
  for (int i = 0; i < 256; ++i) {
    pal[i].rgbRed = next();
    pal[i].rgbGreen = next();
    pal[i].rgbBlue = next();
  }
  for (int i = 200; i < 256; ++i) pal[i] = pal[i - 100];
  std::vector<std::array<uint8_t, 3>> colours;  // R, G, B
  for (int k = 0; k < 12; ++k) {
    const std::array<uint8_t, 3> base = {next(), next(), next()};
    colours.push_back(base);
    for (int c = 0; c < 3; ++c) {
      std::array<uint8_t, 3> v = base;
      v[size_t(c)] = uint8_t(v[size_t(c)] + 97);
      colours.push_back(v);
    }
  }
  const int w = 40, h = 6;
  std::vector<uint8_t> px(size_t(w) * h * 4, 0);
  std::vector<size_t> which(size_t(w) * h);
  for (size_t i = 0; i < which.size(); ++i) {
    which[i] = (i % 3 == 0 ? i / 3 : next()) % colours.size();
    px[4 * i] = colours[which[i]][2];
    px[4 * i + 1] = colours[which[i]][1];
    px[4 * i + 2] = colours[which[i]][0];
  }
  CKVRImage image;
  ASSERT_TRUE(image.CreateFromArray(px.data(), w, h, 32, 4 * w, false));
  ASSERT_TRUE(image.DecreaseBpp(8, false, pal, 256));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::array<uint8_t, 3>& c = colours[which[size_t(y) * w + x]];
      int best = 0, bestDist = 1 << 30;
      for (int i = 0; i < 256; ++i) {
        const int dr = pal[i].rgbRed - c[0], dg = pal[i].rgbGreen - c[1], db = pal[i].rgbBlue - c[2];
        if (dr * dr + dg * dg + db * db < bestDist) {
          bestDist = dr * dr + dg * dg + db * db;
          best = i;
        }
      }
      ASSERT_EQ(image.GetRow(y)[x], best) << x << "," << y;
    }
}

TEST(KVRImageExport, RedPixelDrawnTopLeftStaysRedAndTopLeft) {
  if (!HavePil()) GTEST_SKIP() << "python3-pil missing";
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  // Drawn into a device bitmap, copied out as the chart copies its picture
  // (bytes 0 and 2 exchanged), then saved in every format.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(dc, 4, 3);
  HGDIOBJ old = SelectObject(dc, bmp);
  PatBlt(dc, 0, 0, 4, 3, WHITENESS);
  SetPixel(dc, 0, 0, RGB(255, 0, 0));
  SetPixel(dc, 3, 2, RGB(0, 0, 255));
  std::vector<uint32_t> bits(12);
  ASSERT_EQ(GetBitmapBits(bmp, 48, bits.data()), 48);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  CKVRPixelBuffer pic;
  ASSERT_NE(pic.Allocate(4, 3), nullptr);
  pic.ImportPixels(bits.data(), true);

  for (KVRFormatId id : {KVR_FORMAT_BMP, KVR_FORMAT_GIF, KVR_FORMAT_JPG}) {
    const std::string path = dir + "/road" + std::to_string(id);
    ASSERT_EQ(SaveChartImage(path.c_str(), pic, id), 0);
    const std::string out = DecodeWithPil(path);
    const size_t firstPixel = out.find('\n') + 1;
    int r, g, b;
    ASSERT_EQ(std::sscanf(out.c_str() + firstPixel, "%d %d %d", &r, &g, &b), 3) << out;
    EXPECT_GT(r, 200) << id;
    EXPECT_LT(g, 60) << id;
    EXPECT_LT(b, 60) << id;
    const size_t lastPixel = out.rfind('\n', out.size() - 2) + 1;
    ASSERT_EQ(std::sscanf(out.c_str() + lastPixel, "%d %d %d", &r, &g, &b), 3) << out;
    EXPECT_LT(r, 60) << id;
    EXPECT_GT(b, 200) << id;
  }
}
