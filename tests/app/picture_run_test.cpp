// Pictures through the program itself: WAV, CSV and OXD sources drawn as BMP,
// GIF and JPEG at the requested size, the default size, sizes no picture
// file takes, and a directory of mixed sources in one run. The pictures are
// decoded by Pillow and ImageMagick, never compared pixel for pixel.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "formats/datafile.h"
#include "model/measurement.h"
#include "tests/support/test_support.h"

namespace {

int RunProgram(const std::vector<std::string>& args, std::string& out) {
  const test::RunResult r = test::RunProgram(OMBRA_BINARY, args);
  out = r.output;
  return r.status;
}

std::string RunCommand(const std::string& cmd) { return test::Run(cmd).output; }

bool HavePil() {
  return access("/usr/bin/python3", X_OK) == 0 &&
         RunCommand("/usr/bin/python3 -c 'import PIL; print(1)' 2>/dev/null") == "1\n";
}

// Format, size, and whether the plot area (clear of the axes) holds the
// curve's colour, from Pillow: a curve colour is far from grey, the
// backgrounds, grid and frame are grey.
std::string Describe(const std::string& path) {
  const std::string script =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1]).convert('RGB')\n"
      "w, h = im.size\n"
      "n = sum(1 for y in range(h // 20, h * 4 // 5) for x in range(w * 3 // 10, w * 9 // 10)\n"
      "        if max(im.getpixel((x, y))) - min(im.getpixel((x, y))) > 120)\n"
      "print(Image.open(sys.argv[1]).format, w, h, 'curve' if n > w // 4 else 'none')\n";
  return RunCommand("/usr/bin/python3 -c \"" + script + "\" '" + path + "' 2>&1");
}

// One sine of 2000 samples in volts, coloured red.
void Build(CKVRMeasurement& m) {
  CKVRChannel& c = m.Channels[m.Channels.AddChannel()];
  c.Name = "U1";
  c.Unit = "V";
  c.Interval = 0.001;
  c.Color = 0x0000FF;
  for (int i = 0; i < 2000; ++i) c.AppendValue(std::round(30000 * std::sin(i * 0.01)) / 10000.0);
}

void WriteSource(const std::string& path, KVRFormatId id) {
  CKVRMeasurement m;
  Build(m);
  CKVRDataFile file;
  ASSERT_EQ(file.OpenForWrite(path.c_str(), id), 0);
  ASSERT_EQ(file.Write(m, nullptr), 0);
  ASSERT_EQ(file.Close(), 0);
}

TEST(PictureRun, SourcesDrawInEveryPictureFormatAtTheRequestedSize) {
  if (!HavePil()) GTEST_SKIP() << "python3-pil missing";
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  const struct {
    const char* name;
    KVRFormatId id;
  } sources[] = {{"s.wav", KVR_FORMAT_WAV}, {"s.csv", KVR_FORMAT_ASCII}, {"s.oxd", KVR_FORMAT_OXD}};
  const struct {
    const char* keyword;
    const char* extension;
    const char* pil;
  } pictures[] = {{"BMP", "bmp", "BMP"}, {"GIF", "gif", "GIF"}, {"JPG", "jpg", "JPEG"}};
  for (const auto& s : sources) {
    WriteSource(dir + "/" + s.name, s.id);
    for (const auto& p : pictures) {
      const std::string out = dir + "/" + s.name + "." + p.extension;
      std::string console;
      ASSERT_EQ(
          RunProgram({"/s", dir + "/" + s.name, "/d", out, "/df", p.keyword, "/iw", "320", "/ih", "200"},
                     console),
          0)
          << console;
      EXPECT_EQ(Describe(out), std::string(p.pil) + " 320 200 curve\n") << s.name;
      // Every picture file gets the permissions of any other output.
      EXPECT_EQ(std::filesystem::status(out).permissions(),
                std::filesystem::status(dir + "/" + s.name).permissions())
          << out;
      if (access("/usr/bin/identify", X_OK) == 0) {
        EXPECT_EQ(RunCommand("/usr/bin/identify -format '%w %h' '" + out + "'"), "320 200") << out;
      }
    }
  }
}

TEST(PictureRun, MissingSidesTakeTheDefaultSizeAndHugeOnesAreRefused) {
  if (!HavePil()) GTEST_SKIP() << "python3-pil missing";
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  WriteSource(dir + "/s.csv", KVR_FORMAT_ASCII);
  std::string console;
  ASSERT_EQ(RunProgram({"/s", dir + "/s.csv", "/d", dir + "/a.bmp", "/df", "BMP", "/iw", "0", "/ih", "-5"},
                       console),
            0);
  EXPECT_EQ(Describe(dir + "/a.bmp"), "BMP 800 600 curve\n");
  ASSERT_EQ(RunProgram({"/s", dir + "/s.csv", "/d", dir + "/b.gif", "/df", "GIF", "/iw", "333"}, console), 0);
  EXPECT_EQ(Describe(dir + "/b.gif"), "GIF 333 600 curve\n");

  console.clear();
  EXPECT_NE(
      RunProgram({"/s", dir + "/s.csv", "/d", dir + "/c.bmp", "/df", "BMP", "/iw", "100000", "/ih", "100000"},
                 console),
      0);
  EXPECT_NE(console.find("Conversion Error: -1223"), std::string::npos) << console;
  EXPECT_FALSE(std::filesystem::exists(dir + "/c.bmp"));
}

TEST(PictureRun, DirectoryOfMixedSourcesToPictures) {
  if (!HavePil()) GTEST_SKIP() << "python3-pil missing";
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  std::filesystem::create_directories(dir + "/src");
  WriteSource(dir + "/src/a.wav", KVR_FORMAT_WAV);
  WriteSource(dir + "/src/b.csv", KVR_FORMAT_ASCII);
  WriteSource(dir + "/src/c.oxd", KVR_FORMAT_OXD);
  std::string console;
  ASSERT_EQ(RunProgram({"/sd", dir + "/src", "/dd", dir + "/out", "/df", "GIF", "/iw", "240", "/ih", "160"},
                       console),
            0);
  EXPECT_NE(console.find("3 files converted"), std::string::npos) << console;
  for (const char* name : {"a.gif", "b.gif", "c.gif"})
    EXPECT_EQ(Describe(dir + "/out/" + name), "GIF 240 160 curve\n") << name;
}

// Width and height as a picture file's header states them: the BMP info
// header, the GIF logical screen, the JPEG frame header. 0 x 0 for anything
// else.
std::pair<int, int> HeaderSize(const test::Bytes& b) {
  const auto le = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int k = n - 1; k >= 0; --k) v = v << 8 | b[at + size_t(k)];
    return v;
  };
  if (b.size() >= 26 && b[0] == 'B' && b[1] == 'M') return {int32_t(le(18, 4)), std::abs(int32_t(le(22, 4)))};
  if (b.size() >= 10 && std::equal(b.begin(), b.begin() + 3, "GIF")) return {int(le(6, 2)), int(le(8, 2))};
  for (size_t at = 2; b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8 && at + 9 <= b.size();) {
    const int marker = b[at + 1];
    if (b[at] != 0xFF) break;
    // Start-of-frame markers; C4, C8 and CC are tables and extensions.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
      return {b[at + 7] << 8 | b[at + 8], b[at + 5] << 8 | b[at + 6]};
    at += 2 + size_t(b[at + 2] << 8 | b[at + 3]);
  }
  return {0, 0};
}

// Every size a picture file can take comes out exactly as asked, those
// smaller than a window's frame among them.
TEST(PictureRun, EverySizeComesOutExactlyAsAsked) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  WriteSource(dir + "/s.csv", KVR_FORMAT_ASCII);
  const std::pair<int, int> sizes[] = {{1, 1},   {1, 600},  {2, 3},    {10, 21}, {15, 100},
                                       {50, 40}, {100, 22}, {100, 30}, {800, 1}, {3000, 2000}};
  for (const char* format : {"BMP", "GIF", "JPG"})
    for (const auto& [w, h] : sizes) {
      const std::string out = dir + "/p." + format;
      std::string console;
      ASSERT_EQ(RunProgram({"/s", dir + "/s.csv", "/d", out, "/df", format, "/iw", std::to_string(w), "/ih",
                            std::to_string(h)},
                           console),
                0)
          << format << " " << w << " x " << h << ": " << console;
      EXPECT_EQ(HeaderSize(test::ReadFile(out)), std::make_pair(w, h)) << format;
    }
}

// Numbers in the picture are the chart's own: the user's locale and time
// zone change no pixel of a chart over seconds.
TEST(PictureRun, SamePictureUnderAnotherLocaleAndTimeZone) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  WriteSource(dir + "/s.csv", KVR_FORMAT_ASCII);
  const std::string program = OMBRA_BINARY;
  const std::string args = " /s '" + dir + "/s.csv' /df BMP /iw 300 /ih 200 /d '" + dir;
  ASSERT_EQ(test::Run("LC_ALL=C TZ=UTC " + program + args + "/c.bmp' >/dev/null").status, 0);
  ASSERT_EQ(
      test::Run("LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 TZ=Asia/Tokyo " + program + args + "/de.bmp' >/dev/null")
          .status,
      0);
  const test::Bytes c = test::ReadFile(dir + "/c.bmp");
  ASSERT_GT(c.size(), 1000u);
  EXPECT_TRUE(c == test::ReadFile(dir + "/de.bmp"));
}

}  // namespace
