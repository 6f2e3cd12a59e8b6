// Curve styles in the pictures the program draws from text sources styled by
// a settings file: patterned lines keep their pattern over many short
// segments, and text values are labels made from the curve's template.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/support/picture_file.h"
#include "tests/support/test_support.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0), kYellow = RGB(255, 255, 0);

// The picture of `source` drawn with the settings `xml`.
test::Bmp Draw(const test::ScratchDir& dir, const std::string& source, const std::string& xml, int w, int h) {
  const std::string src = dir / "source.csv", cfg = dir / "settings.xml", bmp = dir / "out.bmp";
  test::WriteFile(src, source);
  test::WriteFile(cfg, xml);
  const test::RunResult run = test::RunProgram(
      OMBRA_BINARY,
      {"/s", src, "/d", bmp, "/df", "BMP", "/c", cfg, "/iw", std::to_string(w), "/ih", std::to_string(h)});
  EXPECT_EQ(run.status, 0) << run.output;
  return test::ReadBmp(bmp);
}

std::string Settings(int style) {
  return "<?xml version=\"1.0\"?><SETTINGS><WINDOW LegendStyle=\"0\"/><YAXIS_000 SubIndex=\"0\"/>"
         "<PLOT_000 Name=\"v\" YIndex=\"0\" PlotStyle=\"" +
         std::to_string(style) + "\" Color=\"255\"/></SETTINGS>";
}

// Pixels of colour c right of the Y axis (whose labels take the curve's
// colour), in the rows [top, bottom).
int Count(const test::Bmp& b, COLORREF c, int top = 0, int bottom = -1) {
  if (bottom < 0) bottom = b.h;
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 40; x < b.w; ++x) n += b.At(x, y) == c;
  return n;
}

TEST(CurveStylesPicture, PatternedLinesKeepTheirPatternOverShortSegments) {
  // Ten minutes at one sample a second: every segment is a pixel or two.
  std::string csv = "t;v\n";
  for (int i = 0; i < 600; ++i) csv += std::to_string(i) + ";" + std::to_string(std::sin(i * 0.05)) + "\n";
  const test::ScratchDir dir;
  const int solid = Count(Draw(dir, csv, Settings(0), 800, 400), kRed);
  ASSERT_GT(solid, 500);
  // The share of "on" pixels in one period of each pattern.
  const struct {
    int style;
    double on;
  } cases[] = {{8, 18.0 / 24}, {9, 3.0 / 6}, {10, 12.0 / 24}, {11, 15.0 / 24}};
  for (const auto& k : cases) {
    const int patterned = Count(Draw(dir, csv, Settings(k.style), 800, 400), kRed);
    EXPECT_NEAR(double(patterned) / solid, k.on, 0.08) << "style " << k.style;
  }
}

TEST(CurveStylesPicture, PatternedStepsKeepTheirPatternWhereSamplesCrowd) {
  // A level held for ten minutes at ten samples a second: several equal
  // samples share each pixel column, and each adds a step of no height.
  std::string csv = "t;v\n";
  for (int i = 0; i < 6000; ++i) csv += std::to_string(i * 0.1) + ";5\n";
  const test::ScratchDir dir;
  const int solid = Count(Draw(dir, csv, Settings(2), 800, 400), kRed);
  ASSERT_GT(solid, 500);
  const struct {
    int style;
    double on;
  } cases[] = {{13, 18.0 / 24}, {14, 3.0 / 6}, {15, 12.0 / 24}, {16, 15.0 / 24}};
  for (const auto& k : cases) {
    const int patterned = Count(Draw(dir, csv, Settings(k.style), 800, 400), kRed);
    EXPECT_NEAR(double(patterned) / solid, k.on, 0.08) << "style " << k.style;
  }
}

TEST(CurveStylesPicture, TextValuesAreLabelsOfTheCurvesTemplate) {
  const std::string csv = "t;state\n0;OPEN\n1;SHUT\n2;OPEN\n3;SHUT\n4;OPEN\n5;SHUT\n6;OPEN\n7;SHUT\n";
  const std::string plot =
      "<?xml version=\"1.0\"?><SETTINGS><WINDOW LegendStyle=\"0\"/><YAXIS_000 SubIndex=\"0\"/>"
      "<PLOT_000 Name=\"state\" YIndex=\"0\" PlotStyle=\"6\" Color=\"255\" EventTemplateIndex=\"0\"/>";
  const test::ScratchDir dir;
  // Framed yellow boxes standing at the top of the plot.
  const test::Bmp top =
      Draw(dir, csv,
           plot +
               "<ETEMPLATE_000 Type=\"5\" Frame=\"1\" Pointer=\"1\" BackgroundColor=\"65535\" "
               "Rotation=\"0\"/></SETTINGS>",
           400, 200);
  const int yellow = Count(top, kYellow);
  EXPECT_GT(yellow, 200);
  EXPECT_EQ(Count(top, kYellow, top.h / 2), 0);
  EXPECT_GT(Count(top, kRed, 0, top.h / 2), Count(top, kRed, top.h / 2));
  // At the bottom edge they are drawn without a fill; type 3 draws nothing.
  const test::Bmp bottom =
      Draw(dir, csv, plot + "<ETEMPLATE_000 Type=\"0\" Rotation=\"0\"/></SETTINGS>", 400, 200);
  EXPECT_EQ(Count(bottom, kYellow), 0);
  EXPECT_GT(Count(bottom, kRed, bottom.h / 2), Count(bottom, kRed, 0, bottom.h / 2));
  const test::Bmp none = Draw(dir, csv, plot + "<ETEMPLATE_000 Type=\"3\"/></SETTINGS>", 400, 200);
  EXPECT_EQ(Count(none, kRed), 0);
}

}  // namespace
