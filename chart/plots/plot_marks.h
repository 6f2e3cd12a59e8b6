// CKVRPlotLimit and CKVRPlotMarker: the limit lines and the x markers that a
// curve owns, each made from its settings record.
#pragma once

#include <cstdint>

#include "chart/chart_codes.h"
#include "foundation/geometry.h"
#include "foundation/kvrstring.h"
#include "model/curve_settings.h"
#include "model/font_desc.h"

class CKVRPlot;

class CKVRPlotLimit {
 public:
  CKVRPlotLimit() = default;
  explicit CKVRPlotLimit(CKVRPlot* owner) : m_owner(owner) {}
  CKVRPlotLimit(const CKVRPlotLimit&) = default;
  CKVRPlotLimit& operator=(const CKVRPlotLimit&) = default;

  // Copies value, line style and colour; the owner stays.
  void Assign(const CKVRPlotLimit& other);
  // A changed value is stored and the owner curve invalidated.
  void SetValue(double value);
  void SetColor(int color);
  void SetLineStyle(int style);

  CKVRPlot* m_owner = nullptr;
  double m_value = 0.0;
  int32_t m_lineStyle = 0;
  int32_t m_color = -1;
};

class CKVRPlotMarker {
 public:
  CKVRPlotMarker() = default;
  explicit CKVRPlotMarker(CKVRPlot* owner) : m_owner(owner) {}
  CKVRPlotMarker(const CKVRPlotMarker&) = default;
  CKVRPlotMarker& operator=(const CKVRPlotMarker&) = default;
  // Every field of the record; the font index of the record is not looked up
  // here (the curve sets the font it resolves).
  explicit CKVRPlotMarker(const CKVRMarkerSettings& s) { SetFrom(s, CKVRFontDesc()); }

  // Copies everything but the box and the owner.
  void Assign(const CKVRPlotMarker& other);
  // The record's fields through the setters, in the order Text, Type, Value,
  // AtPoint, Color, Frame, Pointer, BackgroundColor, the font, Rotation.
  void SetFrom(const CKVRMarkerSettings& s, const CKVRFontDesc& font);

  // Setters: a changed value is stored and the owner curve invalidated;
  // SetValue also sorts the owner's markers again.
  void SetText(const CKVRString& text);
  void SetType(int type);
  void SetValue(double x);
  void SetAtPoint(bool on);
  void SetColor(int color);
  void SetFrame(bool on);
  void SetPointer(bool on);
  void SetBackgroundColor(int color);
  void SetFont(const CKVRFontDesc& font);
  void SetRotation(int degrees);

  // The box of the last drawing; all 0 when the marker was not drawn.
  CKVRIntRect GetBox() const { return m_box; }

  CKVRPlot* m_owner = nullptr;
  CKVRIntRect m_box;
  CKVRString m_text;
  KVRMarkerType m_type = KVR_MARKER_BOX;
  double m_value = 0.0;
  bool m_atPoint = true;
  int32_t m_color = -1;
  bool m_frame = true;
  int32_t m_backgroundColor = -1;
  int32_t m_rotation = 0;
  CKVRFontDesc m_font;
  bool m_pointer = true;

 private:
  void Changed();
};
