#include "chart/curve_window/chart_picture.h"

#include "chart/curve_window/curve_wnd.h"
#include "foundation/pixel_buffer.h"
#include "model/curve_settings.h"
#include "model/measurement.h"
#include "platform/window.h"

namespace {

// Gives the window a client area of exactly width by height. The outer size
// comes from the frame insets of the window's styles, so that a client area
// smaller than the frame comes out as asked as well; what the insets do not
// cover (scroll bars) is corrected once by what the client area then measures.
bool SizeClientArea(CKVRCurveWnd& chart, int width, int height) {
  RECT outer{0, 0, width, height};
  ::AdjustWindowRectEx(&outer, chart.GetStyle(), FALSE, chart.GetExStyle());
  chart.SetWindowPos(nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top, SWP_NOMOVE);
  RECT client;
  ::GetClientRect(chart.m_hWnd, &client);
  if (client.right != width || client.bottom != height) {
    ::GetWindowRect(chart.m_hWnd, &outer);
    chart.SetWindowPos(nullptr, 0, 0, outer.right - outer.left + width - client.right,
                       outer.bottom - outer.top + height - client.bottom, SWP_NOMOVE);
    ::GetClientRect(chart.m_hWnd, &client);
  }
  return client.right == width && client.bottom == height;
}

// Larger sides leave no room for a window's frame.
constexpr int kLargestSide = 1 << 30;

}  // namespace

void ApplyDefaultPictureSize(int& width, int& height) {
  if (width <= 0) width = kDefaultPictureWidth;
  if (height <= 0) height = kDefaultPictureHeight;
}

namespace {

// The drawing of a picture, with the channels put in by addChannels while
// drawing is off.
template <class AddChannels>
bool Draw(CKVRCurveWnd& chart, AddChannels addChannels, const CKVRCurveSettings& settings, int width,
          int height, CKVRPixelBuffer& picture) {
  picture.Free();
  ApplyDefaultPictureSize(width, height);
  if (width > kLargestSide || height > kLargestSide) return false;
  if (!chart.Create("OmbraConvert-CurveWindow", width, height)) return false;
  if (!SizeClientArea(chart, width, height)) return false;
  chart.CreateBackBuffer();
  chart.EnableDrawing(false, true);
  addChannels();
  chart.SetCurveSettings(settings, false, false);
  chart.SetGradientBackground(false, true);
  chart.EnableDrawing(true, true);
  chart.GetPicture(picture);
  return true;
}

}  // namespace

bool DrawChartPicture(CKVRCurveWnd& chart, const std::vector<CKVRChannel*>& channels,
                      const CKVRCurveSettings& settings, int width, int height, CKVRPixelBuffer& picture) {
  return Draw(
      chart, [&] { chart.AddChannels(channels); }, settings, width, height, picture);
}

bool DrawChartPicture(CKVRCurveWnd& chart, CKVRMeasurement& measurement, int width, int height,
                      CKVRPixelBuffer& picture) {
  const CKVRCurveSettings settings = measurement.GetCurveSettings();
  return Draw(
      chart, [&] { chart.TakeChannels(measurement.Channels); }, settings, width, height, picture);
}
