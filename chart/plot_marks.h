// CKVRPlotLimit and CKVRPlotMarker: the limit lines and the x markers that a
// curve owns, each made from its settings record.
#pragma once

#include <cstdint>

#include "foundation/kvrstring.h"
#include "model/curve_settings.h"

// Copies its record's values, so later changes to the record do not reach it. It must stay
// copyable, because CKVRPlot::Assign clones it.
class CKVRPlotLimit {
 public:
  CKVRPlotLimit() = default;
  explicit CKVRPlotLimit(const CKVRLimitSettings& s)
      : m_value(s.Value), m_lineStyle(s.LineStyle), m_color(s.Color) {}

  double m_value = 0.0;
  int32_t m_lineStyle = 0;
  int32_t m_color = -1;
};

class CKVRPlotMarker {
 public:
  // CKVRPlot needs this for its label template, which starts from the defaults below.
  CKVRPlotMarker() = default;
  explicit CKVRPlotMarker(const CKVRMarkerSettings& s)
      : m_text(s.Text),
        m_type(s.Type),
        m_value(s.Value),
        m_atPoint(s.AtPoint),
        m_color(s.Color),
        m_frame(s.Frame),
        m_pointer(s.Pointer),
        m_backgroundColor(s.BackgroundColor),
        m_rotation(s.Rotation),
        m_font(s.Font) {}

  CKVRString m_text;
  int32_t m_type = 1;
  double m_value = 0.0;
  bool m_atPoint = true;
  int32_t m_color = -1;
  bool m_frame = true;
  bool m_pointer = true;
  // CKVRPlot's constructor puts -2 here for no filled background.
  int32_t m_backgroundColor = -1;
  // In degrees: 90 stands the text upright.
  int16_t m_rotation = 0;
  int16_t m_font = -1;
};
