#include "chart/curve_window/chart_picture.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "chart/curve_window/curve_wnd.h"
#include "chart/plots/sub_window.h"
#include "foundation/pixel_buffer.h"
#include "model/curve_settings.h"
#include "tests/support/chart_channels.h"

namespace {

// The curve visits a picture of n channels of two samples costs: one unit for
// all of them (one sub-window) or a unit each (a sub-window each).
uint64_t PictureWork(int n, bool oneUnit) {
  test::ChartChannels channels(n, 2, [](int k, int i) { return double((k + i) % 7); });
  if (oneUnit)
    for (int k = 0; k < n; ++k) channels[size_t(k)].Unit = "V";
  CKVRCurveWnd chart;
  CKVRPixelBuffer picture;
  const uint64_t before = KVRCurveVisits();
  EXPECT_TRUE(DrawChartPicture(chart, channels.List(), CKVRCurveSettings(), 400, 300, picture));
  EXPECT_EQ(chart.GetCurveCount(), n);
  return KVRCurveVisits() - before;
}

TEST(KVRChartPicture, DrawingManyChannelsCostsInProportionToTheirNumber) {
  for (bool oneUnit : {true, false}) {
    const uint64_t small = PictureWork(100, oneUnit), large = PictureWork(800, oneUnit);
    ASSERT_GT(small, 0u);
    EXPECT_LT(double(large) / double(small), 12.0) << (oneUnit ? "one unit: " : "a unit each: ") << small
                                                   << " visits for 100 channels, " << large << " for 800";
  }
}

}  // namespace
