// CKVRCurveSettings: everything that styles a chart of a measurement, with
// its sub-records. The same data is read from settings trees (XML and
// INI-style files), stored in OXD settings records and applied by the chart.
// Every record has its defaults on construction and copies deeply.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/kvrstring.h"
#include "foundation/pixel_buffer.h"
#include "model/font_desc.h"

// An ordered list that owns its records. Records keep their addresses while
// they are in the list; copying the list copies every record.
template <class T>
class CKVRRecordList {
 public:
  CKVRRecordList() = default;
  CKVRRecordList(const CKVRRecordList& other) { CopyFrom(other); }
  CKVRRecordList(CKVRRecordList&&) noexcept = default;
  CKVRRecordList& operator=(const CKVRRecordList& other) {
    if (this != &other) {
      Clear();
      CopyFrom(other);
    }
    return *this;
  }
  CKVRRecordList& operator=(CKVRRecordList&&) noexcept = default;
  ~CKVRRecordList() = default;

  int GetCount() const { return int(m_items.size()); }
  bool IsEmpty() const { return m_items.empty(); }

  // Record i; i must lie in 0 .. GetCount() - 1.
  T& operator[](int i) { return *m_items[size_t(i)]; }
  const T& operator[](int i) const { return *m_items[size_t(i)]; }
  // Record i, or null when i lies outside the list. Indices stored in files
  // (font, picture, axis and plot references) are looked up through this.
  T* GetAt(int i) { return i >= 0 && i < GetCount() ? m_items[size_t(i)].get() : nullptr; }
  const T* GetAt(int i) const { return i >= 0 && i < GetCount() ? m_items[size_t(i)].get() : nullptr; }

  // Appends a record with its defaults, or a copy of src; returns it.
  T& Add() { return *m_items.emplace_back(std::make_unique<T>()); }
  T& Add(const T& src) { return *m_items.emplace_back(std::make_unique<T>(src)); }

  // Deletes every record.
  void Clear() { m_items.clear(); }

  template <class P, class V>
  class Iterator {
   public:
    explicit Iterator(P p) : m_p(p) {}
    V& operator*() const { return **m_p; }
    V* operator->() const { return m_p->get(); }
    Iterator& operator++() {
      ++m_p;
      return *this;
    }
    bool operator==(const Iterator& o) const { return m_p == o.m_p; }

   private:
    P m_p;
  };
  using iterator = Iterator<typename std::vector<std::unique_ptr<T>>::iterator, T>;
  using const_iterator = Iterator<typename std::vector<std::unique_ptr<T>>::const_iterator, const T>;
  iterator begin() { return iterator(m_items.begin()); }
  iterator end() { return iterator(m_items.end()); }
  const_iterator begin() const { return const_iterator(m_items.cbegin()); }
  const_iterator end() const { return const_iterator(m_items.cend()); }

  // Equal counts and equal records in order (for record types with ==).
  bool operator==(const CKVRRecordList& o) const {
    if (m_items.size() != o.m_items.size()) return false;
    for (size_t i = 0; i < m_items.size(); ++i)
      if (!(*m_items[i] == *o.m_items[i])) return false;
    return true;
  }

 private:
  void CopyFrom(const CKVRRecordList& other) {
    m_items.reserve(other.m_items.size());
    for (const auto& item : other.m_items) m_items.push_back(std::make_unique<T>(*item));
  }

  std::vector<std::unique_ptr<T>> m_items;
};

// The arrangement of the chart window.
struct CKVRWindowStructure {
  int32_t WindowStyle = 0;        // chart mode
  int32_t WindowStructure = 0;    // arrangement of the curves into sub-windows
  int32_t WindowOrientation = 0;  // 0 normal, 1 turned by 90 degrees
  int16_t XPlotIndex = -1;        // plot that serves as the x curve, -1 none
  CKVRString WindowXPlotName;     // name of the x curve
  int16_t AxesFont = -1;          // index into Fonts, -1 none
  int16_t LegendFont = -1;        // index into Fonts, -1 none
  int16_t PictureIndex = -1;      // index into Pictures, -1 none

  void Assign(const CKVRWindowStructure& src) {
    if (this != &src) *this = src;
  }
  bool operator==(const CKVRWindowStructure&) const = default;
};

// The x axis.
struct CKVRXAxisSettings {
  int32_t Type = 1;
  CKVRString Unit;
  double MinValue = 0.0;
  double MaxValue = 10.0;
  double RangeValue = 10.0;  // width of a moving window
  double TickWidth = 1.0;
  bool TickAuto = true;
  bool TicksAtPoints = false;
  int32_t AxisAuto = 0;  // window mode
  int32_t UnitType = 3;
  int16_t Rotation = 0;  // label rotation in degrees
  bool OnlyStandard = false;

  void Assign(const CKVRXAxisSettings& src) {
    if (this != &src) *this = src;
  }
  bool operator==(const CKVRXAxisSettings&) const = default;
};

// One sub-window: its share of the chart's height.
struct CKVRSubWindowSettings {
  double RelativeHeight = 1.0;

  void Assign(const CKVRSubWindowSettings& src) {
    if (this != &src) *this = src;
  }
  bool operator==(const CKVRSubWindowSettings&) const = default;
};

// One y axis.
struct CKVRYAxisSettings {
  int32_t SubIndex = -1;  // sub-window of the axis
  int32_t Type = 0;
  CKVRString Unit;
  double MinValue = 0.0;
  double MaxValue = 10.0;
  double TickWidth = 1.0;
  bool TickAuto = true;
  bool AxisAuto = true;
  int32_t UnitType = 3;
  int32_t Color = -1;  // -1 automatic
  bool Reversed = false;
  bool ZeroCentered = false;
  bool Hidden = false;
  double MeterAngle = 0.0;
  int16_t Rotation = 0;

  void Assign(const CKVRYAxisSettings& src) {
    if (this != &src) *this = src;
  }
  bool operator==(const CKVRYAxisSettings&) const = default;
};

// A limit line of a plot.
struct CKVRLimitSettings {
  double Value = 0.0;
  int32_t LineStyle = 0;
  int32_t Color = -1;

  void Assign(const CKVRLimitSettings& src) {
    if (this != &src) *this = src;
  }
  bool operator==(const CKVRLimitSettings&) const = default;
};

// A marker of a plot, or an event template.
struct CKVRMarkerSettings {
  CKVRString Text;
  int32_t Type = 1;
  double Value = 0.0;  // x position
  bool AtPoint = true;
  int32_t Color = -1;
  bool Frame = true;
  bool Pointer = true;
  int32_t BackgroundColor = -1;
  int16_t Rotation = 0;
  int16_t Font = -1;  // index into Fonts, -1 none

  void Assign(const CKVRMarkerSettings& src) {
    if (this != &src) *this = src;
  }
  bool operator==(const CKVRMarkerSettings&) const = default;
};

// One curve: the channel it belongs to, its style, limits and markers. Name,
// group and visibility also make an entry of a channel selection.
struct CKVRPlotSettings {
  int16_t YIndex = -1;  // index into YAxes, -1 automatic
  CKVRString Name;
  CKVRString Group;
  int32_t PlotStyle = 0;
  int32_t Symbol = 0;
  int32_t ValueList = 0;
  int32_t Color = -1;
  int32_t Color2 = -1;
  int32_t Visible = 1;  // 1 = shown
  bool ShowValue = false;
  bool ShowInLegend = true;
  bool ShowAtCursor = true;
  int32_t MarkerMode = 1;  // 0 off, 1 text, 2 exclamation sign
  bool GapInterpol = false;
  int16_t Precision = -1;  // decimals of shown values, -1 automatic
  int16_t BarHeight = 10;
  int16_t EventTemplateIndex = -1;  // index into EventTemplates, -1 none
  CKVRRecordList<CKVRLimitSettings> Limits;
  CKVRRecordList<CKVRMarkerSettings> Markers;

  // Copies every field; Limits and Markers become copies of src's.
  void Assign(const CKVRPlotSettings& src) {
    if (this != &src) *this = src;
  }
  void ClearLimits() { Limits.Clear(); }
  void ClearMarkers() { Markers.Clear(); }

  bool operator==(const CKVRPlotSettings&) const = default;
};

class CKVRCurveSettings {
 public:
  CKVRCurveSettings();
  // Copies are deep: every member copies its records.
  CKVRCurveSettings(const CKVRCurveSettings&) = default;
  CKVRCurveSettings(CKVRCurveSettings&&) = default;
  CKVRCurveSettings& operator=(const CKVRCurveSettings&) = default;
  CKVRCurveSettings& operator=(CKVRCurveSettings&&) = default;
  ~CKVRCurveSettings() = default;

  // The window fields (colours, tick and border sizes, grid, gradient,
  // picture placement, cursor and legend options) to their defaults; fonts,
  // window structure, x axis, picture and lists stay.
  void SetWindowDefaults();

  // Deletes every record of the six lists; every other field stays.
  void ClearLists();

  // Deep copy of src; copying a record onto itself changes nothing.
  void Assign(const CKVRCurveSettings& src) {
    if (this != &src) *this = src;
  }

  int32_t BackgroundColor;  // window background; the system menu colour
  int32_t PlotBackgroundColor;
  int32_t XTextColor;
  int32_t YTextColor;
  int32_t LegendTextColor;
  int32_t GridColor;
  CKVRFontDesc AxesFontDesc;    // font of the axes
  CKVRFontDesc LegendFontDesc;  // font of the legends
  int16_t BorderWidth;
  int16_t MainTickLength;
  int16_t SubTickLength;
  int16_t AutoTickDistX;
  int16_t AutoTickDistY;
  bool GridVisible;
  bool LegendGroup;
  bool BColorGradient;  // plot background drawn as a colour gradient
  CKVRPixelBuffer BackgroundPicture;
  int32_t PicturePlacement;
  bool CursorCross;
  bool CursorTextName;
  int32_t LegendStyle;
  int32_t LegendAlign;
  CKVRWindowStructure Window;
  CKVRXAxisSettings XAxis;
  CKVRRecordList<CKVRFontDesc> Fonts;
  CKVRRecordList<CKVRPixelBuffer> Pictures;
  CKVRRecordList<CKVRSubWindowSettings> SubWindows;
  CKVRRecordList<CKVRYAxisSettings> YAxes;
  CKVRRecordList<CKVRPlotSettings> Plots;
  CKVRRecordList<CKVRMarkerSettings> EventTemplates;
};
