/*
 * Keeps one curve's bindings and display properties and rebuilds its owned limits and markers. The
 * channel, the axes and the chart are plain pointers that the curve never frees, so they must
 * outlive the binding. The name and group come from the channel on each call and are not cached.
 * The setters only store their value, while limits and markers are replaced as whole lists.
 */
#include "chart/plot.h"

#include "model/channel.h"

// The template starts as a default marker, so only differing fields are set here; m_pointer and
// m_atPoint stay true.
CKVRPlot::CKVRPlot(CKVRCurveWnd* chart) : m_owner(chart) {
  // The value texts of plot style 6 stand upright without a frame or a filled
  // background until an event template says otherwise.
  m_labelTemplate.m_type = 0;
  m_labelTemplate.m_rotation = 90;
  m_labelTemplate.m_frame = false;
  m_labelTemplate.m_backgroundColor = -2;
}

CKVRPlot::~CKVRPlot() = default;

void CKVRPlot::Assign(const CKVRPlot& other) {
  // Without this test, clearing m_limits and m_markers below would destroy the very lists about to
  // be copied.
  if (this == &other) return;
  m_owner = other.m_owner;
  m_channel = other.m_channel;
  m_xAxis = other.m_xAxis;
  m_yAxis = other.m_yAxis;
  m_fullRect = other.m_fullRect;
  m_visibleRect = other.m_visibleRect;
  m_plotStyle = other.m_plotStyle;
  m_symbol = other.m_symbol;
  m_valueList = other.m_valueList;
  m_lastPoint = other.m_lastPoint;
  m_color = other.m_color;
  m_color2 = other.m_color2;
  m_gapInterpol = other.m_gapInterpol;
  m_state = other.m_state;
  m_markerMode = other.m_markerMode;
  m_showInLegend = other.m_showInLegend;
  m_showAtCursor = other.m_showAtCursor;
  m_precision = other.m_precision;
  m_labelTemplate = other.m_labelTemplate;
  m_barTop = other.m_barTop;
  m_showValue = other.m_showValue;
  m_gaugeCentre = other.m_gaugeCentre;
  m_gaugeRadius = other.m_gaugeRadius;
  m_barHeight = other.m_barHeight;
  // A copied pointer would leave two curves sharing one label window.
  m_cursorLabel = nullptr;
  m_limits.clear();
  // Each limit is cloned, so the two curves can change theirs independently. Pointers handed out
  // earlier by GetLimit are invalid afterwards.
  for (const auto& limit : other.m_limits) m_limits.push_back(std::make_unique<CKVRPlotLimit>(*limit));
  m_markers.clear();
  for (const auto& marker : other.m_markers) m_markers.push_back(std::make_unique<CKVRPlotMarker>(*marker));
}

void CKVRPlot::SetChannel(CKVRChannel* channel, CKVRXAxis* xAxis, CKVRYAxis* yAxis) {
  // Lock returns 0 when the lock was taken, and only then may Unlock follow. A null channel skips
  // locking and simply clears the binding.
  const bool locked = channel != nullptr && channel->Lock() == 0;
  m_channel = channel;
  m_xAxis = xAxis;
  m_yAxis = yAxis;
  if (locked) channel->Unlock();
}

CKVRString CKVRPlot::GetName() const { return m_channel != nullptr ? m_channel->GetName() : CKVRString(); }

CKVRString CKVRPlot::GetGroupName() const {
  return m_channel != nullptr ? m_channel->GetGroup() : CKVRString();
}

namespace {
// Converts the value to the field's type before comparing, so that an int meant for an int16_t
// field is compared in the form in which it is stored.
template <class T, class V>
bool Change(T& field, V value) {
  if (field == T(value)) return false;
  field = T(value);
  return true;
}
}  // namespace

void CKVRPlot::SetStyle(int style, bool) { Change(m_plotStyle, style); }
void CKVRPlot::SetSymbol(int symbol, bool) { Change(m_symbol, symbol); }
void CKVRPlot::SetValueList(int valueList, bool) { Change(m_valueList, valueList); }
void CKVRPlot::SetColor(int color, bool) { Change(m_color, color); }
void CKVRPlot::SetColor2(int color, bool) { Change(m_color2, color); }
void CKVRPlot::SetGapInterpol(bool on, bool) { Change(m_gapInterpol, on ? 1 : 0); }
void CKVRPlot::SetMarkerMode(int mode, bool) { Change(m_markerMode, mode); }
void CKVRPlot::SetShowInLegend(bool on, bool) { Change(m_showInLegend, on ? 1 : 0); }
void CKVRPlot::SetShowAtCursor(bool on, bool) { Change(m_showAtCursor, on ? 1 : 0); }
void CKVRPlot::SetShowValue(bool on, bool) { Change(m_showValue, on ? 1 : 0); }
void CKVRPlot::SetPrecision(int precision, bool) { Change(m_precision, precision); }
void CKVRPlot::SetBarHeight(int height, bool) { Change(m_barHeight, height); }
void CKVRPlot::SetState(int state, bool) { Change(m_state, state); }

// Keeps the record order, so GetLimit(i) matches the i-th record; limits fetched before the call
// are gone.
void CKVRPlot::SetLimits(const CKVRRecordList<CKVRLimitSettings>& limits) {
  m_limits.clear();
  for (const auto& limit : limits) m_limits.push_back(std::make_unique<CKVRPlotLimit>(limit));
}

void CKVRPlot::SetMarkers(const CKVRRecordList<CKVRMarkerSettings>& markers) {
  m_markers.clear();
  for (const auto& marker : markers) m_markers.push_back(std::make_unique<CKVRPlotMarker>(marker));
}
