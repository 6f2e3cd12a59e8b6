/*
 * Keeps a chart's contents together: its own channel objects, the stack of sub-windows whose
 * curves refer to them, one shared X axis, the legend and the settings. An added channel is taken
 * over into m_channels, given a sub-window by its unit and turned into a curve there. Most changes
 * end in the same steps, scaling the axes, RecalcLayout and UpdateNow; with drawing off much of
 * that waits for EnableDrawing. Curves and axes refer to objects owned here, so the sub-windows
 * must be cleared before the channels.
 */
#include "chart/curve_window/curve_wnd.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "chart/chart_codes.h"
#include "chart/drawing/chart_helpers.h"
#include "chart/notify_list.h"
#include "chart/resource_text.h"
#include "platform/work_count.h"

CKVRCurveWnd::CKVRCurveWnd() {
  // The host holds pointers to members and callbacks that capture this, so they hold only while
  // the chart stays at its address. Changes to m_settings and m_view show through without being
  // passed on.
  m_plotHost.settings = &m_settings;
  m_plotHost.view = &m_view;
  m_plotHost.autoCurveColor = [this](const CKVRPlot* c) { return GetAutoCurveColor(c); };
  m_plotHost.firstShownSubWindow = [this]() -> const CKVRSubWindow* { return GetFirstVisibleSubWindow(); };
  m_plotHost.lastShownSubWindow = [this]() -> const CKVRSubWindow* { return GetLastVisibleSubWindow(); };
  m_plotHost.invalidateArea = [this](const CKVRIntRect& r, bool erase) {
    InvalidateArea(r.left, r.top, r.right, r.bottom, erase);
  };
  // Lets a plot ask for a full layout and an immediate repaint without knowing the window.
  m_plotHost.relayout = [this] {
    RecalcLayout(nullptr, nullptr);
    UpdateNow();
  };
  m_plotHost.autoScaleY = [this] { AutoScaleY(); };
  m_plotHost.targetWindow = [this] { return GetTargetWnd(); };
  m_plotHost.invalidateTopLegend = [this] { InvalidateTopLegend(); };
  m_plotHost.postEvent = [this](KVRNotifyEvent event, WPARAM w, LPARAM l) { PostEventParams(event, w, l); };
  m_plotHost.dropOwnedChannel = [this](CKVRChannel* c) { DropOwnedChannel(c); };
  m_plotHost.shownPixel = [this](int x, int y) { return GetShownPixel(x, y); };
  InitAxisHost();
  InitChart();
}

CKVRCurveWnd::~CKVRCurveWnd() {
  // Goes first, while the contents still exist, because closing takes labels off the axis and
  // curves and tells the listeners.
  CloseChart();
  // Ends in ResetChart, which makes a new axis, sub-window and legend; that is why they are
  // released once more below.
  RemoveAll(true);
  // The sub-windows refer to the channel copies, so they go first.
  m_subWindows.clear();
  m_xAxis.reset();
  m_topLegend.reset();
  DeleteBars();
  DeleteDialogs();
  m_userMenuItems.clear();
  ReleaseDrawing();
  m_channels.Clear();
}

// ---- construction and window ---------------------------------------------------

void CKVRCurveWnd::ResetViewState() {
  // Points to a channel that it does not own, so it must be cleared whenever the channels go.
  m_view.xChannel = nullptr;
  m_view.chartMode = KVR_CHART_NORMAL;
  m_xChannelName = CKVRString();
  m_savedXCurveState = KVR_CURVE_ON;
  m_arrangement = KVR_ARRANGE_NONE;
  m_linkClickPending = 0;
  m_linkTimerId = 0;
  m_linkClickPoint = POINT{};
  m_zoomDragActive = false;
  m_zoomRect = CKVRIntRect();
  m_rubberAnchor = POINT{};
  m_rubberRect = CKVRIntRect();
  m_zoomLevel = 0;
  m_lastFittingSubWindow = 0;
  m_stackScrollOffset = 0;
  m_stackTotalHeight = 0;
  m_stackVisibleHeight = 0;
  m_splitterIndex = -1;
  m_splitterY = 0;
  m_view.newestDataX = 0.0;
  m_cursorMode = KVR_CURSORS_OFF;
  m_cursorX1 = m_cursorX2 = m_cursorY1 = m_cursorY2 = 0;
  m_draggingCursor1 = m_draggingCursor2 = false;
  m_cursorTrackingSuspended = false;
  m_cursorsHidden = false;
  m_cursorValueDisplay = false;
  m_leftButtonDown = false;
  m_dragReference = POINT{};
  m_dragReferenceRecorded = false;
}

// Sets up a new chart with one empty sub-window, so the stack has a last entry from the start.
void CKVRCurveWnd::InitChart() {
  m_xAxis = std::make_unique<CKVRXAxis>(this);
  m_subWindows.clear();
  m_subWindows.push_back(std::make_unique<CKVRSubWindow>(this));
  m_topLegend = std::make_unique<CKVRLegend>(this);
  ResetViewState();
  m_view.orientation = 0;
  m_dialogFlag = false;
  m_view.liveMode = false;
  m_created = false;
  m_drawingEnabled = true;
  m_popupActive = false;
  m_plotHost.drawingEnabled = true;
  m_openCursorDialog = true;
  m_clipWidthCm = 15.0;
  m_clipHeightCm = 15.0;
  m_savedArrowCursor = ::LoadCursor(nullptr, IDC_ARROW);
  RegisterChartTexts();
  m_view.language = GetLanguageIndex();
}

// Renews the contents but leaves the orientation, live mode, drawing switch and clipboard size as
// they are; InitChart sets those once.
void CKVRCurveWnd::ResetChart() {
  m_xAxis = std::make_unique<CKVRXAxis>(this);
  m_subWindows.clear();
  m_subWindows.push_back(std::make_unique<CKVRSubWindow>(this));
  m_topLegend = std::make_unique<CKVRLegend>(this);
  m_cursorDialog.reset();
  m_tableDialog.reset();
  EndModalDialogs();
  ResetViewState();
}

// Returns 0 when the class was registered and -1 when not, which includes a class name that the
// process has registered already.
int CKVRCurveWnd::RegisterWndClass(HINSTANCE instance) {
  if (instance == nullptr) instance = AfxGetInstanceHandle();
  m_className = kClassName;
  WNDCLASS wc;
  wc.style = kClassStyle;
  wc.lpfnWndProc = AfxWndProc;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kClassName;
  return ::RegisterClass(&wc) != 0 ? 0 : -1;
}

// Width and height are those of the whole window with its frame and caption; a value of 0 or less
// leaves the choice to Windows.
bool CKVRCurveWnd::Create(const char* title, int width, int height) {
  RegisterWndClass(nullptr);  // the class of an earlier chart serves as well
  if (!CreateEx(WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE, kClassName, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                CW_USEDEFAULT, width > 0 ? width : CW_USEDEFAULT, height > 0 ? height : CW_USEDEFAULT,
                nullptr, nullptr))
    return false;
  // Read after creation, since the client area is smaller than the window asked for.
  RECT rc;
  ::GetClientRect(m_hWnd, &rc);
  m_clientRect = CKVRIntRect{rc.left, rc.top, rc.right, rc.bottom};
  m_created = true;
  // A menu still open over an earlier window of this chart is not this one's.
  m_popupActive = false;
  return true;
}

// A null window ends hosting: the module is dropped too, and GetTargetWnd and GetResourceHandle go
// back to the chart's own.
void CKVRCurveWnd::SetHost(HINSTANCE module, HWND window) {
  m_hosted = window != nullptr;
  m_hostModule = m_hosted ? module : nullptr;
  m_hostWindow = window;
}

void CKVRCurveWnd::DeleteBars() {
  m_xZoomBar.reset();
  m_stackScrollBar.reset();
  for (auto& sub : m_subWindows) sub->DestroyZoomBar();
}

void CKVRCurveWnd::DeleteDialogs() {
  m_cursorDialog.reset();
  m_tableDialog.reset();
  EndModalDialogs();
}

// SendMessage returns only after the dialog has handled WM_CLOSE. A dialog that has ended, or has
// no window, is left alone.
void CKVRCurveWnd::CloseModalDialog(CDialog* dialog) {
  if (dialog != nullptr && dialog->m_hWnd != nullptr && !dialog->HasEnded())
    ::SendMessage(dialog->m_hWnd, WM_CLOSE, 0, 0);
}

void CKVRCurveWnd::EndModalDialogs() {
  // The Y-axis dialog's axis goes with the chart's contents: a click on OK
  // after the close must not reach it.
  if (m_yDialog != nullptr) m_yDialog->m_axis = nullptr;
  CloseModalDialog(m_yDialog);
  CloseModalDialog(m_clipDialog);
  // The dialogs are closed and forgotten here, not deleted.
  m_yDialog = nullptr;
  m_clipDialog = nullptr;
}

void CKVRCurveWnd::ReleaseDrawing() {
  m_backBuffer.DeleteObject();
  m_rotatedBuffer.DeleteObject();
  m_drawContext.DeleteMemDC();
}

void CKVRCurveWnd::CloseChart() {
  // Listeners learn which chart closed, although its window is gone by then.
  const HWND window = m_hWnd;
  if (m_created) {
    ReleaseDrawing();
    if (m_xAxis) {
      m_xAxis->HideCursorLabel(1);
      m_xAxis->HideCursorLabel(2);
    }
    RefreshCurveTable();
    HideCursorValues();
    m_tableDialog.reset();
    DeleteBars();
    m_cursorDialog.reset();
    // A host's window belongs to the host; only the chart's own goes.
    if (m_hWnd != nullptr) CWnd::DestroyWindow();
    m_created = false;
  }
  // Sent on each call, even when no window was created; the window parameter is then null.
  SendEventParams(KVR_EVENT_CLOSED, WPARAM(window), 0);
}

// Releases the bars, dialog and buffers before the window goes. With m_created false a later
// CloseChart skips its clean-up, and UpdateNow does nothing.
BOOL CKVRCurveWnd::DestroyWindow() {
  m_cursorDialog.reset();
  DeleteBars();
  ReleaseDrawing();
  m_created = false;
  return CWnd::DestroyWindow();
}

// Leaves the chart usable, with an empty sub-window, a new X axis and a new legend. Redraw lays it
// out at once.
void CKVRCurveWnd::RemoveAll(bool redraw) {
  // Listeners hear that the cursors went (event 14).
  if (m_created) CursorsOff();
  EndModalDialogs();
  // The curves go before the channels they refer to.
  m_subWindows.clear();
  m_channels.Clear();
  m_xAxis.reset();
  m_topLegend.reset();
  DeleteBars();
  DeleteDialogs();
  // Also clears m_view.xChannel, which may point to one of the channels just deleted.
  ResetChart();
  if (redraw) {
    AutoScaleY();
    AutoScaleX();
    RecalcLayout(nullptr, nullptr);
    UpdateNow();
  }
}

// ---- channels and curves -------------------------------------------------------

// While drawing is off nothing but the placing of channels changes the
// stack, so the first sub-window of each unit comes from a table that
// follows every placement instead of a walk of the stack per channel.
struct CKVRCurveWnd::UnitPlaces {
  // The lowest sub-window index of each unit, the same answer that FindSubWindowByUnit gives from
  // index 0.
  std::unordered_map<std::string, int> first;

  explicit UnitPlaces(const CKVRCurveWnd& chart) { Rebuild(chart); }
  static std::string Key(const CKVRString& unit) {
    return std::string(unit.CStr(), size_t(unit.GetLength()));
  }
  // One entry for each axis, so a unit may occur more than once.
  static std::vector<std::string> UnitsOf(const CKVRSubWindow& sub) {
    std::vector<std::string> units;
    for (int a = 0; a < sub.GetAxisCount(); ++a) units.push_back(Key(sub.GetAxis(unsigned(a))->m_unit));
    return units;
  }
  void Add(const CKVRSubWindow& sub, int index) {
    for (const std::string& unit : UnitsOf(sub)) {
      const auto [it, added] = first.emplace(unit, index);
      // Keeps the lowest index: with "V" at 3, adding index 1 changes it to 1, and adding index 5
      // leaves it.
      if (!added && it->second > index) it->second = index;
    }
  }
  void Rebuild(const CKVRCurveWnd& chart) {
    first.clear();
    for (size_t i = 0; i < chart.m_subWindows.size(); ++i) Add(*chart.m_subWindows[i], int(i));
  }
  // Gives -1 for an unknown unit, as FindSubWindowByUnit does, so that PlaceChannelAt can use
  // either.
  int Find(const CKVRString& unit) const {
    const auto it = first.find(Key(unit));
    return it != first.end() ? it->second : -1;
  }
  // After a curve went into sub-window index, whose axes had the units
  // before: a unit it lost (an axis taking the unit of its first curve)
  // may now be first found elsewhere.
  void Follow(const CKVRCurveWnd& chart, int index, const std::vector<std::string>& before) {
    const CKVRSubWindow& sub = *chart.m_subWindows[size_t(index)];
    const std::vector<std::string> after = UnitsOf(sub);
    // Example: an axis had an empty unit and took "V" from its first curve. The empty unit is gone
    // from this sub-window but may exist further down, so all places are built again.
    for (const std::string& unit : before)
      if (std::find(after.begin(), after.end(), unit) == after.end()) return Rebuild(chart);
    Add(sub, index);
  }
};

void CKVRCurveWnd::AddChannels(CKVRChannelList& channels) {
  std::optional<UnitPlaces> places;
  // With drawing on the table stays away, and each channel looks for its unit in the stack itself.
  if (!m_drawingEnabled) places.emplace(*this);
  for (uint32_t i = 0; i < channels.GetCount(); ++i)
    AddChannelAt(channels.GetAt(i), KVR_PLACE_BY_UNIT, KVR_AXIS_BY_UNIT, places ? &*places : nullptr, false);
}

// Null entries are skipped by AddChannelAt.
void CKVRCurveWnd::AddChannels(const std::vector<CKVRChannel*>& channels) {
  std::optional<UnitPlaces> places;
  if (!m_drawingEnabled) places.emplace(*this);
  for (CKVRChannel* c : channels)
    AddChannelAt(c, KVR_PLACE_BY_UNIT, KVR_AXIS_BY_UNIT, places ? &*places : nullptr, false);
}

// Differs from AddChannels only in taking: AssignTaking moves the samples out of the list's
// channels, which stay in the list.
void CKVRCurveWnd::TakeChannels(CKVRChannelList& channels) {
  std::optional<UnitPlaces> places;
  if (!m_drawingEnabled) places.emplace(*this);
  for (uint32_t i = 0; i < channels.GetCount(); ++i)
    AddChannelAt(channels.GetAt(i), KVR_PLACE_BY_UNIT, KVR_AXIS_BY_UNIT, places ? &*places : nullptr, true);
}

// Adds a single channel without a table of units, so a placement by unit walks the stack.
void CKVRCurveWnd::AddChannel(CKVRChannel* channel, int placement, int axisChoice) {
  AddChannelAt(channel, placement, axisChoice, nullptr, false);
}

void CKVRCurveWnd::AddChannelAt(CKVRChannel* channel, int placement, int axisChoice, UnitPlaces* places,
                                bool take) {
  if (channel == nullptr) return;
  // The curve will refer to this channel in m_channels and not to the caller's.
  const uint32_t index = m_channels.AddChannel();
  CKVRChannel* copy = m_channels.GetAt(index);
  // A lock that times out does not stop the copy.
  const bool locked = channel->Lock() == 0;
  if (take)
    copy->AssignTaking(*channel);
  else
    copy->Assign(*channel);
  // Given back only if it was obtained, and before placing, which works on the chart's channel
  // alone.
  if (locked) channel->Unlock();
  PlaceChannelAt(copy, placement, axisChoice, places);
}

int CKVRCurveWnd::PlaceChannel(CKVRChannel* channel, int placement, int axisChoice) {
  return PlaceChannelAt(channel, placement, axisChoice, nullptr);
}

// Picks the sub-window in this order: a text channel gets one of its own; otherwise the first with
// the same unit, if asked for; then the last one, if asked for or empty; then a new one. Returns
// what AddCurve returns.
int CKVRCurveWnd::PlaceChannelAt(CKVRChannel* channel, int placement, int axisChoice, UnitPlaces* places) {
  if (m_subWindows.empty()) AddSubWindow();
  const int last = int(m_subWindows.size()) - 1;
  const bool lastEmpty = m_subWindows.back()->GetCurveCount() == 0;
  int index = -1;
  if (channel != nullptr && channel->IsText) {
    // An empty last sub-window is filled before another is added.
    index = lastEmpty ? last : AddSubWindow();
  } else {
    if (placement == KVR_PLACE_BY_UNIT && channel != nullptr)
      index =
          places != nullptr ? places->Find(channel->GetUnit()) : FindSubWindowByUnit(channel->GetUnit(), 0);
    // Example: with sub-windows for "V" and "A", a channel in "V" goes to index 0, and one in "K"
    // finds nothing and gets the new index 2.
    if (index < 0) {
      if (placement == KVR_PLACE_LAST)
        index = last;
      else
        index = lastEmpty ? last : AddSubWindow();
    }
  }
  if (places == nullptr) return AddCurve(channel, index, axisChoice);
  // Must be read before AddCurve, which may change the unit of an axis; Follow compares the two
  // states.
  const std::vector<std::string> before = UnitPlaces::UnitsOf(*m_subWindows[size_t(index)]);
  const int r = AddCurve(channel, index, axisChoice);
  places->Follow(*this, index, before);
  return r;
}

// Returns -1 for an index outside the stack. With drawing on, each curve costs a scaling and
// layout of the whole chart, so add many curves with drawing off.
int CKVRCurveWnd::AddCurve(CKVRChannel* channel, int subWindow, int axisChoice) {
  if (subWindow < 0 || subWindow >= int(m_subWindows.size())) return -1;
  const int r =
      m_subWindows[size_t(subWindow)]->AddCurve(channel, m_xAxis.get(), axisChoice, m_drawingEnabled);
  if (m_drawingEnabled) {
    InvalidateTopLegend();
    AutoScaleX();
    AutoScaleY();
    RecalcLayout(nullptr, nullptr);
    UpdateNow();
  }
  return r;
}

// Removes the first curve that shows the channel, hidden ones included; further curves of the same
// channel stay.
void CKVRCurveWnd::RemoveChannel(CKVRChannel* channel, bool keepEmpty, bool dropChannel, bool redraw) {
  const int n = GetCurveCount();
  for (int i = 0; i < n; ++i)
    if (GetCurve(i, true)->GetChannel() == channel) {
      RemoveCurve(i, keepEmpty, dropChannel, redraw);
      return;
    }
}

// The index counts hidden curves too. A sub-window goes with its last curve; dropChannel is passed
// on to the sub-window.
void CKVRCurveWnd::RemoveCurve(int index, bool keepEmpty, bool dropChannel, bool redraw) {
  CKVRPlot* curve = GetCurve(index, true);
  if (curve == nullptr) return;
  bool replaced = false;
  for (auto it = m_subWindows.begin(); it != m_subWindows.end(); ++it) {
    CKVRSubWindow* sub = it->get();
    if (!sub->ContainsCurve(curve)) continue;
    sub->RemoveCurve(curve, dropChannel);
    if (sub->GetCurveCount() == 0) {
      m_subWindows.erase(it);
      // With keepEmpty the stack may end up without sub-windows, which ArrangeCurves makes use of.
      // Otherwise an empty one takes the place of the last.
      if (m_subWindows.empty() && !keepEmpty) {
        AddSubWindow();
        if (m_xAxis->GetType() != KVR_XTYPE_NONE) m_xAxis = std::make_unique<CKVRXAxis>(this);
        // The new contents must be laid out even when the caller asked for no redraw.
        replaced = true;
      }
    }
    // The erase above made the iterator invalid, so the walk must end here.
    break;
  }
  if (redraw || replaced) {
    InvalidateTopLegend();
    AutoScaleY();
    AutoScaleX();
    RecalcLayout(nullptr, nullptr);
    UpdateNow();
  }
}

// Returns the index the channel had, or the number of channels when it is not the chart's. It does
// not look for curves that still refer to the channel; that is up to the caller.
int CKVRCurveWnd::DropOwnedChannel(CKVRChannel* channel) {
  for (uint32_t i = 0; i < m_channels.GetCount(); ++i)
    if (m_channels.GetAt(i) == channel) {
      // Cleared before the removal so that the view never points to a removed channel.
      if (m_view.xChannel == channel) m_view.xChannel = nullptr;
      m_channels.RemoveAt(i);
      return int(i);
    }
  return int(m_channels.GetCount());
}

bool CKVRCurveWnd::OwnsChannel(const CKVRChannel* channel) const {
  for (uint32_t i = 0; i < m_channels.GetCount(); ++i)
    if (m_channels.GetAt(i) == channel) return true;
  return false;
}

// Returns the index of the new sub-window, which is always the last. It has no curves yet.
int CKVRCurveWnd::AddSubWindow() {
  m_subWindows.push_back(std::make_unique<CKVRSubWindow>(this));
  if (m_drawingEnabled) RecalcLayout(nullptr, nullptr);
  return int(m_subWindows.size()) - 1;
}

void CKVRCurveWnd::ArrangeCurves(KVRArrangement mode, bool redraw, bool force) {
  // The arrangement in force is not built again unless forced, and a forced request for none
  // becomes one by unit.
  if (mode == m_arrangement && !force) return;
  if (mode == KVR_ARRANGE_NONE && !force) return;
  if (mode == KVR_ARRANGE_NONE) mode = KVR_ARRANGE_BY_UNIT;
  // Only the four arrangements exist; any other would take every curve out
  // and put none back.
  if (mode < KVR_ARRANGE_BY_UNIT || mode > KVR_ARRANGE_SHARED_AXES) return;
  m_arrangement = mode;

  // Curves and axes are copied because the originals go with the old sub-windows. The channels
  // stay, since the removal below passes false for dropChannel and the copies still need them.
  struct Copy {
    std::unique_ptr<CKVRPlot> curve;
    std::unique_ptr<CKVRYAxis> axis;
  };
  std::vector<Copy> copies;
  const int n = GetCurveCount();
  for (int i = 0; i < n; ++i) {
    const CKVRPlot* c = GetCurve(i, true);
    Copy copy;
    copy.curve = std::make_unique<CKVRPlot>(this);
    copy.curve->Assign(*c);
    copy.axis = std::make_unique<CKVRYAxis>(this);
    if (c->GetYAxis() != nullptr) copy.axis->Assign(*c->GetYAxis());
    // The unit comes from the curve's own channel, because the arrangements by unit group by it; a
    // curve without a channel gets an empty unit.
    copy.axis->SetUnit(c->GetChannel() != nullptr ? c->GetChannel()->GetUnit() : CKVRString());
    copies.push_back(std::move(copy));
  }
  while (GetCurveCount() > 0) RemoveCurve(0, true, false, false);

  const bool drawing = m_drawingEnabled;
  // Keeps AddSubWindow from laying out the chart for each sub-window; the earlier value comes back
  // after the loop.
  m_drawingEnabled = false;
  auto byUnit = [this](const CKVRString& unit) { return FindSubWindowByUnit(unit, 0); };
  // These two arrangements put all curves into one sub-window, which the loop reaches as the last
  // of the stack.
  if (mode == KVR_ARRANGE_ONE_WINDOW || mode == KVR_ARRANGE_SHARED_AXES) AddSubWindow();
  for (size_t i = 0; i < copies.size(); ++i) {
    const Copy& c = copies[i];
    switch (mode) {
      case KVR_ARRANGE_BY_UNIT: {
        // The first curve opens a sub-window without looking. For units V, A, V, the first two
        // curves get one each and the third joins the first.
        const int at = i == 0 ? -1 : byUnit(c.axis->GetUnit());
        if (at >= 0)
          m_subWindows[size_t(at)]->CopyCurve(c.curve.get(), c.axis.get(), KVR_AXIS_BY_UNIT);
        else
          m_subWindows[size_t(AddSubWindow())]->CopyCurve(c.curve.get(), c.axis.get(), KVR_AXIS_NEW);
        break;
      }
      case KVR_ARRANGE_ONE_WINDOW:
        // One sub-window with an axis for each curve, whereas the shared arrangement below joins
        // curves of equal unit on an axis.
        m_subWindows.back()->CopyCurve(c.curve.get(), c.axis.get(), KVR_AXIS_NEW);
        break;
      case KVR_ARRANGE_PER_CURVE:
        m_subWindows[size_t(AddSubWindow())]->CopyCurve(c.curve.get(), c.axis.get(), KVR_AXIS_NEW);
        break;
      case KVR_ARRANGE_SHARED_AXES:
        m_subWindows.back()->CopyCurve(c.curve.get(), c.axis.get(), KVR_AXIS_BY_UNIT);
        break;
    }
  }
  m_drawingEnabled = drawing;
  copies.clear();
  AutoScaleY();
  if (HWND target = GetTargetWnd()) ::InvalidateRect(target, nullptr, FALSE);
  if (redraw) {
    RecalcLayout(nullptr, nullptr);
    UpdateNow();
  }
}

void CKVRCurveWnd::SetChartMode(KVRChartMode mode, int curveIndex, const CKVRString& curveName) {
  // An XY mode goes on even when it is set already, because the curve that serves as X may be
  // another one.
  if (mode == m_view.chartMode && !IsXYMode(mode)) return;
  const int old = m_view.chartMode;
  const int n = GetCurveCount();
  for (int i = 0; i < n; ++i) {
    CKVRPlot* c = GetCurve(i, true);
    // The curve that served as X takes its earlier state again before a new one is chosen.
    if (c->GetState() == KVR_CURVE_X_CHANNEL) c->SetState(m_savedXCurveState, false);
  }
  // Does nothing unless the old mode was an XY mode, so other changes of mode touch no curve state
  // here.
  auto restoreOldXCurve = [&] {
    if (!IsXYMode(old)) return;
    if (CKVRPlot* c = FindCurveByName(m_xChannelName.CStr())) c->SetState(m_savedXCurveState, false);
    m_view.xChannel = nullptr;
  };
  if (mode == KVR_CHART_NORMAL) {
    restoreOldXCurve();
    m_view.chartMode = KVR_CHART_NORMAL;
    SetXAxisType(KVR_XTYPE_VALUES, false);
    m_xChannelName = CKVRString();
  } else if (IsLastValueMode(mode)) {
    m_view.chartMode = mode;
    m_xChannelName = CKVRString();
    // These modes show last values, so the X axis gets no type, a fixed range of 0 to 1, and the
    // grid goes off.
    SetXAxisRange(0.0, 1.0, KVR_XWINDOW_NONEMPTY, false);
    SetXAxisType(KVR_XTYPE_NONE, false);
    SetGridVisible(false, false);
    for (auto& sub : m_subWindows)
      for (int i = 0; i < sub->GetCurveCount(); ++i)
        sub->GetCurve(unsigned(i))
            ->SetStyle(mode == KVR_CHART_LEVEL_BARS ? KVR_PLOT_BARS_3D : KVR_PLOT_GAUGE_NEEDLE, true);
  } else if (IsXYMode(mode)) {
    restoreOldXCurve();
    // One curve gives the X values and the others are drawn against it, so fewer than two leave
    // the mode unchanged.
    if (n > 1) {
      // A negative index chooses by name, or the last curve when the name is empty. An index of n
      // or more matches neither branch and leaves the mode as it was.
      if (curveIndex < 0) {
        CKVRPlot* x = curveName.GetLength() > 0 ? FindCurveByName(curveName.CStr()) : GetCurve(n - 1, true);
        if (x != nullptr) {
          m_view.chartMode = mode;
          m_view.xChannel = x->GetChannel();
          m_savedXCurveState = x->GetState();
          x->SetState(KVR_CURVE_X_CHANNEL, false);
          SetXAxisType(KVR_XTYPE_VALUES, false);
          SetXAxisRange(0.0, 10.0, m_xAxis->GetWindowMode(), false);
        }
      } else if (curveIndex < n) {
        CKVRPlot* x = GetCurve(curveIndex, true);
        m_view.chartMode = mode;
        m_view.xChannel = x->GetChannel();
        x->SetState(KVR_CURVE_X_CHANNEL, false);
        m_xChannelName = x->GetName();
        SetXAxisType(KVR_XTYPE_VALUES, false);
        SetXAxisRange(0.0, 10.0, m_xAxis->GetWindowMode(), true);
      }
    }
  }
  // With drawing off neither the layout nor the event happens here.
  if (m_drawingEnabled) {
    AutoScaleX();
    AutoScaleY();
    InvalidateTopLegend();
    RecalcLayout(nullptr, nullptr);
    UpdateNow();
    PostEvent(KVR_EVENT_CHART_MODE);
  }
}

// ---- settings --------------------------------------------------------------------

void CKVRCurveWnd::SetCurveSettings(const CKVRCurveSettings& settings, bool rearrange, bool keepXAxis) {
  // ApplyCurveSettings reads m_settings alone, so the settings must be stored first.
  m_settings.Assign(settings);
  ApplyCurveSettings(rearrange, keepXAxis);
}

// The rebuild of the stack from the Y-axis entries. A file may name any
// sub-window index; only the indices that occur get a sub-window, in
// ascending order, which is what creating every index up to the largest and
// then deleting the empty ones gives, without allocating for the gaps.
struct CKVRCurveWnd::Rebuild {
  CKVRCurveWnd& chart;
  size_t existing = 0;                      // sub-windows left from before, numbered 0 ...
  std::map<int64_t, CKVRSubWindow*> added;  // by settings index
  int64_t next = 0;                         // dense number of the first sub-window placed later

  // Null for an index that is neither an old sub-window nor named by an entry: with one existing
  // and entries for 0, 5 and 9, index 5 is found and 3 is not.
  CKVRSubWindow* At(int64_t index) {
    if (index < int64_t(existing)) return chart.m_subWindows[size_t(index)].get();
    auto it = added.find(index);
    return it != added.end() ? it->second : nullptr;
  }
  // The dense numbers of the first count stack positions after the rebuild,
  // which ascend with the position.
  std::vector<int64_t> DenseIndices(size_t count) const {
    // Example: one existing sub-window, entries for 5 and 9, and next at 10. Four positions get
    // the numbers 0, 5, 9 and 10.
    std::vector<int64_t> dense;
    dense.reserve(count);
    auto it = added.begin();
    for (size_t position = 0; position < count; ++position) {
      if (position < existing)
        dense.push_back(int64_t(position));
      else if (it != added.end())
        dense.push_back((it++)->first);
      else
        dense.push_back(next + int64_t(position - existing - added.size()));
    }
    return dense;
  }
};

namespace {

// List positions by key, each key's in ascending order with the first of
// them that may still be free, so that the first free position of a key is
// found without a walk over those taken before it.
class FreeByKey {
 public:
  explicit FreeByKey(size_t count) { m_lists.reserve(count); }
  // Positions must be added in ascending order for each key, since FirstFree takes the front one
  // as the lowest.
  void Add(std::string key, size_t position) { m_lists[std::move(key)].positions.push_back(position); }
  // The first position of key that taken does not mark; npos for none.
  size_t FirstFree(const std::string& key, const std::vector<bool>& taken) {
    const auto it = m_lists.find(key);
    if (it == m_lists.end()) return npos;
    List& list = it->second;
    // firstFree only moves forward, so the calls for a key together pass each of its positions
    // once. That requires that a taken mark is never cleared. With positions 2, 5 and 7 and only 2
    // taken, the result is 5.
    while (list.firstFree < list.positions.size() && taken[list.positions[list.firstFree]]) {
      ++list.firstFree;
      ++g_workCount.entriesCompared;
    }
    // The position is not marked here; the caller sets taken, or the next call returns the same
    // one.
    return list.firstFree < list.positions.size() ? list.positions[list.firstFree] : npos;
  }
  static constexpr size_t npos = size_t(-1);

 private:
  struct List {
    std::vector<size_t> positions;
    size_t firstFree = 0;  // no position before it is free
  };
  std::unordered_map<std::string, List> m_lists;
};

}  // namespace

// Two ways to apply the settings: with rearrange the curves are ordered by the stored arrangement
// and only their visibility is read; without it the stack is rebuilt from the Y-axis and plot
// entries. The X axis follows unless it is to be kept, then the heights.
void CKVRCurveWnd::ApplyCurveSettings(bool rearrange, bool keepXAxis) {
  const CKVRWindowStructure& ws = m_settings.Window;
  SetChartMode(ws.WindowStyle, ws.XPlotIndex, ws.WindowXPlotName);
  SetOrientation(ws.WindowOrientation, true);
  // The mode and the orientation are set even for a chart without curves; the rest needs curves.
  if (GetCurveCount() == 0) return;
  ZoomBack(KVR_ZOOM_BACK_ORIGINAL);
  // An index without a font or picture leaves the present one in place.
  if (const CKVRFontDesc* f = m_settings.Fonts.GetAt(ws.AxesFont)) m_settings.AxesFontDesc = *f;
  if (const CKVRFontDesc* f = m_settings.Fonts.GetAt(ws.LegendFont)) m_settings.LegendFontDesc = *f;
  if (const CKVRPixelBuffer* p = m_settings.Pictures.GetAt(ws.PictureIndex))
    m_settings.BackgroundPicture = *p;

  Rebuild rebuild{*this, 0, {}, 0};
  bool rebuilt = false;
  if (rearrange) {
    if (ws.WindowStructure != KVR_ARRANGE_NONE) ArrangeCurves(ws.WindowStructure, m_drawingEnabled, false);
    ApplyPlotEntries(m_settings);
  } else {
    rebuilt = true;
    // The copies carry the curves across the removal of the old stack.
    std::vector<std::unique_ptr<CKVRPlot>> copies;
    copies.reserve(size_t(GetCurveCount()));
    for (const auto& sub : m_subWindows)
      for (int i = 0; i < sub->GetCurveCount(); ++i) {
        copies.push_back(std::make_unique<CKVRPlot>(this));
        copies.back()->Assign(*sub->GetCurve(unsigned(i)));
      }
    KVRAddCurveVisits(copies.size());
    // Every curve goes, and with its last curve each sub-window and axis;
    // the channels stay for the copies. Sub-windows without curves stay.
    std::erase_if(m_subWindows,
                  [](const std::unique_ptr<CKVRSubWindow>& sub) { return sub->GetCurveCount() > 0; });
    // Marks copies already placed, so that no curve is shown twice when entries share a name.
    std::vector<bool> taken(copies.size(), false);

    rebuild.existing = m_subWindows.size();
    int64_t largest = -1;
    for (const CKVRYAxisSettings& y : m_settings.YAxes) {
      // A negative index counts as 0 here and in the loop over the axes below; both must agree.
      const int64_t index = std::max<int64_t>(y.SubIndex, 0);
      largest = std::max(largest, index);
      // A second axis entry for the same index adds nothing, so both axes share one sub-window.
      if (index >= int64_t(rebuild.existing)) rebuild.added.emplace(index, nullptr);
    }
    // The map runs in ascending order, so the sub-windows enter the stack in the order of their
    // settings index.
    for (auto& [index, sub] : rebuild.added) {
      m_subWindows.push_back(std::make_unique<CKVRSubWindow>(this));
      // The plain pointer stays valid while the vector grows, because the vector holds owners and
      // the sub-windows themselves do not move.
      sub = m_subWindows.back().get();
    }
    // Lies above the indices used so far, so sub-windows added for leftover curves cannot take the
    // height of a named one.
    rebuild.next = std::max<int64_t>(int64_t(rebuild.existing), largest + 1);

    // The PLOT entries of each Y-axis entry in their order, and the curve
    // copies of each name and group in theirs, so that no entry walks all
    // entries or all copies.
    const size_t axisEntries = size_t(m_settings.YAxes.GetCount());
    // Groups the plot entries by counting. For three axes and YIndex 0, 2, 0, 2, 2 the starts
    // become 0, 2, 2, 5 and plotsOf holds 0, 2, 1, 3, 4: axis 0 has the first two, axis 1 none,
    // axis 2 the rest.
    std::vector<size_t> plotsStart(axisEntries + 1, 0);
    // An entry that names no existing axis is left out; its curve is placed by unit at the end if
    // no other entry takes it.
    for (const CKVRPlotSettings& e : m_settings.Plots)
      if (e.YIndex >= 0 && size_t(e.YIndex) < axisEntries) ++plotsStart[size_t(e.YIndex) + 1];
    for (size_t k = 0; k < axisEntries; ++k) plotsStart[k + 1] += plotsStart[k];
    std::vector<int> plotsOf(plotsStart[axisEntries]);
    {
      // A copy that moves forward while filling; plotsStart must keep the bounds for the loop
      // below.
      std::vector<size_t> fill(plotsStart.begin(), plotsStart.end() - 1);
      for (int p = 0; p < m_settings.Plots.GetCount(); ++p) {
        const int y = m_settings.Plots[p].YIndex;
        if (y >= 0 && size_t(y) < axisEntries) plotsOf[fill[size_t(y)]++] = p;
      }
    }
    FreeByKey byName(copies.size());
    for (size_t i = 0; i < copies.size(); ++i)
      byName.Add(KVRNameGroupKey(copies[i]->GetName(), copies[i]->GetGroupName()), i);

    for (int k = 0; k < m_settings.YAxes.GetCount(); ++k) {
      const CKVRYAxisSettings& y = m_settings.YAxes[k];
      CKVRSubWindow* sub = rebuild.At(std::max<int64_t>(y.SubIndex, 0));
      // A pattern for this entry. The first curve placed gets a new axis from it, and later ones
      // join that axis.
      CKVRYAxis axis(this, y.Hidden);
      axis.m_type = y.Type;
      axis.SetUnit(y.Unit);
      axis.SetRange(y.MinValue, y.MaxValue, y.AxisAuto);
      axis.m_axisAuto = y.AxisAuto ? 1 : 0;
      axis.SetTicks(y.TickWidth, y.TickAuto);
      axis.m_unitType = y.UnitType;
      axis.m_color = y.Color;
      axis.m_reversed = y.Reversed ? 1 : 0;
      axis.m_zeroCentered = y.ZeroCentered ? 1 : 0;
      axis.m_hidden = y.Hidden ? 1 : 0;
      axis.m_meterAngle = y.MeterAngle;
      axis.m_rotation = y.Rotation;
      // Stays true until a curve is really placed. Clearing it for a skipped entry would put the
      // next curve on the last axis, which belongs to another entry.
      bool first = true;
      for (size_t at = plotsStart[size_t(k)]; at < plotsStart[size_t(k) + 1]; ++at) {
        const int p = plotsOf[at];
        const CKVRPlotSettings& e = m_settings.Plots[p];
        ++g_workCount.entriesCompared;
        size_t chosen = copies.size();
        // The curve at the entry's own position is preferred if name and group agree, which keeps
        // curves of equal name apart. Otherwise the first free one with that name and group is
        // taken.
        if (size_t(p) < copies.size() && !taken[size_t(p)] && copies[size_t(p)]->GetName() == e.Name &&
            copies[size_t(p)]->GetGroupName() == e.Group) {
          chosen = size_t(p);
        } else if (const size_t found = byName.FirstFree(KVRNameGroupKey(e.Name, e.Group), taken);
                   found != FreeByKey::npos) {
          chosen = found;
        }
        // The copy is not marked as taken when there is no sub-window, so it is still placed by
        // unit below.
        if (chosen == copies.size() || sub == nullptr) continue;
        taken[chosen] = true;
        CKVRPlot& c = *copies[chosen];
        // Passing false keeps the setters from redrawing; the chart is drawn once at the end.
        c.SetStyle(e.PlotStyle, false);
        c.SetSymbol(e.Symbol, false);
        c.SetValueList(e.ValueList, false);
        c.SetColor(e.Color, false);
        c.SetColor2(e.Color2, false);
        c.SetGapInterpol(e.GapInterpol, false);
        c.SetState(e.Visible, false);
        c.SetMarkerMode(e.MarkerMode, false);
        c.SetShowInLegend(e.ShowInLegend, false);
        c.SetShowAtCursor(e.ShowAtCursor, false);
        c.SetShowValue(e.ShowValue, false);
        c.SetPrecision(e.Precision, false);
        c.SetBarHeight(e.BarHeight, false);
        if (c.GetGroupName().GetLength() == 0 && c.GetChannel() != nullptr) c.GetChannel()->Group = e.Group;
        // A missing template leaves the curve as it is, and a template without a listed font gets
        // a default one.
        if (const CKVRMarkerSettings* t = m_settings.EventTemplates.GetAt(e.EventTemplateIndex)) {
          const CKVRFontDesc* font = m_settings.Fonts.GetAt(t->Font);
          c.ApplyEventTemplate(*t, font != nullptr ? *font : CKVRFontDesc());
        }
        c.SetLimits(e.Limits);
        c.SetMarkers(e.Markers);
        sub->CopyCurve(&c, &axis, first ? KVR_AXIS_NEW : KVR_AXIS_LAST);
        first = false;
      }
    }
    std::optional<UnitPlaces> places;
    // Made only now, since the table must start from the stack with the curves placed above.
    if (!m_drawingEnabled) places.emplace(*this);
    for (size_t i = 0; i < copies.size(); ++i)
      if (!taken[i])
        PlaceChannelAt(copies[i]->GetChannel(), KVR_PLACE_BY_UNIT, KVR_AXIS_BY_UNIT,
                       places ? &*places : nullptr);
  }

  if (!keepXAxis) {
    // The rebuild replaced the curves, so an XY mode must find its X curve again. Another mode
    // that is set already returns at once.
    SetChartMode(ws.WindowStyle, ws.XPlotIndex, ws.WindowXPlotName);
    const CKVRXAxisSettings& x = m_settings.XAxis;
    m_xAxis->SetType(x.Type);
    m_xAxis->SetUnit(x.Unit);
    // A moving window needs only its length, while the other kinds take both ends.
    if (IsWindowMode(x.AxisAuto))
      m_xAxis->SetWindow(x.RangeValue, x.AxisAuto, m_drawingEnabled);
    else
      m_xAxis->SetRange(x.MinValue, x.MaxValue, x.AxisAuto, m_drawingEnabled);
    m_xAxis->SetTicks(x.TickWidth, x.TicksAtPoints, x.TickAuto);
    m_xAxis->SetUnitType(x.UnitType);
    m_xAxis->m_onlyStandard = x.OnlyStandard;
    m_xAxis->SetRotation(x.Rotation);
  }

  // SUBWINDOW entry i belongs to sub-window i of the numbering above; both
  // ascend, so one walk pairs them.
  const std::vector<int64_t> dense =
      rebuilt ? rebuild.DenseIndices(m_subWindows.size()) : std::vector<int64_t>();
  // Without a rebuild the number of a sub-window is simply its position.
  auto denseAt = [&](size_t pos) { return rebuilt ? dense[pos] : int64_t(pos); };
  size_t pos = 0;
  // Example: with numbers 0, 5 and 9, entry 0 sets the first height, entries 1 to 4 match nothing,
  // and entry 5 sets the second.
  for (int i = 0; i < m_settings.SubWindows.GetCount() && pos < m_subWindows.size(); ++i) {
    ++g_workCount.entriesCompared;
    while (pos < m_subWindows.size() && denseAt(pos) < i) {
      ++pos;
      ++g_workCount.entriesCompared;
    }
    if (pos < m_subWindows.size() && denseAt(pos) == i)
      m_subWindows[pos]->SetRelativeHeight(m_settings.SubWindows[i].RelativeHeight);
  }

  // Comes after the heights, since taking out sub-windows shifts the positions that dense
  // describes.
  for (auto& sub : m_subWindows) sub->RemoveAxesWithoutCurves();
  std::erase_if(m_subWindows, [](const std::unique_ptr<CKVRSubWindow>& s) {
    return s->GetAxisCount() == 0 && s->GetCurveCount() == 0;
  });

  // With drawing off the new state waits for EnableDrawing to scale and lay it out.
  if (m_drawingEnabled) {
    InvalidateAll();
    InvalidateTopLegend();
    AutoScaleX();
    AutoScaleY();
    RecalcLayout(nullptr, nullptr);
    if (HWND target = GetTargetWnd()) ::InvalidateRect(target, nullptr, FALSE);
    UpdateNow();
  }
}

// Applies only the visibility of the entries. Matching goes by position and name, then by the
// first free curve of that name; the group does not count here.
void CKVRCurveWnd::ApplyPlotEntries(const CKVRCurveSettings& settings) {
  // Every curve in global order (hidden included), and the curves of each
  // name in that order.
  std::vector<CKVRPlot*> curves;
  for (const auto& sub : m_subWindows)
    for (int i = 0; i < sub->GetCurveCount(); ++i) curves.push_back(sub->GetCurve(unsigned(i)));
  auto key = [](const CKVRString& name) { return std::string(name.CStr(), size_t(name.GetLength())); };
  FreeByKey byName(curves.size());
  for (size_t i = 0; i < curves.size(); ++i) byName.Add(key(curves[i]->GetName()), i);
  std::vector<bool> taken(curves.size(), false);
  for (int k = 0; k < settings.Plots.GetCount(); ++k) {
    const CKVRPlotSettings& e = settings.Plots[k];
    ++g_workCount.entriesCompared;
    size_t chosen = curves.size();
    if (size_t(k) < curves.size() && !taken[size_t(k)] && curves[size_t(k)]->GetName() == e.Name) {
      chosen = size_t(k);
    } else if (const size_t found = byName.FirstFree(key(e.Name), taken); found != FreeByKey::npos) {
      chosen = found;
    }
    // An entry without a curve is skipped, and a curve without an entry keeps its state.
    if (chosen == curves.size()) continue;
    taken[chosen] = true;
    curves[chosen]->SetState(e.Visible, m_drawingEnabled);
  }
}

void CKVRCurveWnd::SetGradientBackground(bool on, bool redraw) {
  // An unchanged value costs no repaint.
  if (m_settings.BColorGradient == on) return;
  m_settings.BColorGradient = on;
  InvalidateAll();
  if (HWND target = GetTargetWnd()) ::InvalidateRect(target, nullptr, FALSE);
  if (redraw) {
    RecalcLayout(nullptr, nullptr);
    UpdateNow();
  }
}

void CKVRCurveWnd::SetGridVisible(bool on, bool redraw) {
  if (m_settings.GridVisible == on) return;
  m_settings.GridVisible = on;
  InvalidateAll();
  if (HWND target = GetTargetWnd()) ::InvalidateRect(target, nullptr, FALSE);
  if (redraw) {
    RecalcLayout(nullptr, nullptr);
    UpdateNow();
  }
}

// Without redraw only the value is stored and the window marked for painting; the buffer keeps its
// shape.
void CKVRCurveWnd::SetOrientation(int orientation, bool redraw) {
  if (orientation == m_view.orientation) return;
  m_view.orientation = orientation;
  HWND target = GetTargetWnd();
  if (target != nullptr) ::InvalidateRect(target, nullptr, FALSE);
  if (redraw) {
    // The back buffer takes the new shape even while drawing is off.
    CreateBackBuffer();
    RecalcLayout(nullptr, nullptr);
    if (target != nullptr) ::InvalidateRect(target, nullptr, FALSE);
    UpdateNow();
  }
}

void CKVRCurveWnd::SetXAxisType(KVRXAxisType type, bool redraw) {
  if (!m_xAxis) return;
  m_xAxis->SetType(type);
  // Hands the changed X axis on before any layout uses it.
  PropagateXAxis();
  if (redraw) {
    RecalcLayout(nullptr, nullptr);
    UpdateNow();
  }
}

void CKVRCurveWnd::SetXAxisRange(double min, double max, KVRXWindowMode windowMode, bool redraw) {
  if (!m_xAxis) return;
  m_xAxis->SetRange(min, max, windowMode, redraw);
  PropagateXAxis();
  if (redraw) {
    // The lines are erased while the old layout still holds, and ShowCursors puts them back after
    // the new one is drawn.
    HideCursors();
    AutoScaleX();
    RecalcLayout(nullptr, nullptr);
    UpdateNow();
    ShowCursors();
  }
}

// Switching off hides the cursors if asked. Switching on does the put-off scaling and layout once,
// which makes it cheap to add many curves in between.
void CKVRCurveWnd::EnableDrawing(bool enable, bool updateCursors) {
  m_drawingEnabled = enable;
  m_plotHost.drawingEnabled = enable;
  // What drawing off left is done once now: the axes of the curves added
  // meanwhile scale to them (the unzoomed ones with AutoScaleY).
  const auto scaleWaitingAxes = [this] {
    for (auto& sub : m_subWindows) sub->AutoScalePendingAxes();
  };
  if (!m_created || !enable) {
    // Without a window there is nothing to draw, but the waiting axes are still scaled.
    if (enable) scaleWaitingAxes();
    if (m_created && updateCursors) HideCursors();
    return;
  }
  InvalidateTopLegend();
  AutoScaleY();
  scaleWaitingAxes();
  AutoScaleX();
  RecalcLayout(nullptr, nullptr);
  if (HWND target = GetTargetWnd()) ::InvalidateRect(target, nullptr, FALSE);
  UpdateNow();
  RefreshCurveTable();
  // Comes last, because ShowCursors needs drawing on and places its labels on the X axis just laid
  // out.
  if (updateCursors) ShowCursors();
}

// ---- queries ------------------------------------------------------------------------

int CKVRCurveWnd::GetCurveCount() const {
  int n = 0;
  for (const auto& sub : m_subWindows) n += sub->GetCurveCount();
  return n;
}

// The index runs through the stack from the first sub-window. Without includeHidden, unlisted
// curves are not counted, so the same index may mean another curve. Null for an index below 0 or
// past the end.
CKVRPlot* CKVRCurveWnd::GetCurve(int index, bool includeHidden) const {
  if (index < 0) return nullptr;
  for (const auto& sub : m_subWindows) {
    const int count = sub->GetCurveCount();
    // Counting every curve, a sub-window before the index is passed whole.
    if (includeHidden) {
      if (index < count) return sub->GetCurve(unsigned(index));
      // Example: with 3 and 2 curves, index 4 becomes 1 and gives the second curve of the second
      // sub-window.
      index -= count;
      continue;
    }
    KVRAddCurveVisits(uint64_t(count));
    for (int i = 0; i < count; ++i) {
      CKVRPlot* c = sub->GetCurve(unsigned(i));
      if (IsUnlistedState(c->GetState())) continue;
      // Tests before counting down, so the curve reached at 0 is returned.
      if (index-- == 0) return c;
    }
  }
  return nullptr;
}

CKVRPlot* CKVRCurveWnd::FindCurveByName(const char* name) const {
  for (const auto& sub : m_subWindows)
    if (CKVRPlot* c = sub->FindCurveByName(name)) return c;
  return nullptr;
}

CKVRPlot* CKVRCurveWnd::FindCurveOnAxis(const CKVRYAxis* axis) const {
  for (const auto& sub : m_subWindows)
    if (CKVRPlot* c = sub->FindCurveOnAxis(axis)) return c;
  return nullptr;
}

// For a curve that is not in the chart the result is the number of sub-windows, not -1.
int CKVRCurveWnd::GetSubWindowOfCurve(const CKVRPlot* curve) const {
  for (size_t i = 0; i < m_subWindows.size(); ++i)
    if (m_subWindows[i]->ContainsCurve(curve)) return int(i);
  return int(m_subWindows.size());
}

// Returns the first sub-window from start with an axis of that unit, or -1. A negative start
// counts as 0.
int CKVRCurveWnd::FindSubWindowByUnit(const CKVRString& unit, int start) const {
  for (size_t i = size_t(std::max(start, 0)); i < m_subWindows.size(); ++i)
    for (int a = 0; a < m_subWindows[i]->GetAxisCount(); ++a)
      if (m_subWindows[i]->GetAxis(unsigned(a))->m_unit == unit) return int(i);
  return -1;
}

CKVRSubWindow* CKVRCurveWnd::GetFirstVisibleSubWindow() const {
  for (const auto& sub : m_subWindows)
    if (sub->m_shown) return sub.get();
  return nullptr;
}

CKVRSubWindow* CKVRCurveWnd::GetLastVisibleSubWindow() const {
  for (auto it = m_subWindows.rbegin(); it != m_subWindows.rend(); ++it)
    if ((*it)->m_shown) return it->get();
  return nullptr;
}

// Counts by IsShowable, while the two searches above go by m_shown.
int CKVRCurveWnd::GetVisibleSubWindowCount() const {
  int n = 0;
  for (const auto& sub : m_subWindows) n += sub->IsShowable() ? 1 : 0;
  return n;
}

// Call it with m_curveIndexMutex held: it refills tables that const queries share and takes no
// lock itself.
void CKVRCurveWnd::UpdateCurveTables() const {
  // The stack gains sub-windows only at its end and without curves, and a
  // sub-window leaves it with its curves, which counts as a change; a curve
  // keeps its axis for its life. While no curve list changed, the tables
  // hold.
  const uint64_t changes = KVRCurveListChanges();
  // Empty tables are always filled again, so the first query builds them whatever the change count
  // is.
  if (m_curveIndexChanges == changes && !m_curveIndex.empty()) return;
  m_curveIndexChanges = changes;
  m_curveIndex.clear();
  m_axisSubWindow.clear();
  int index = 0;
  for (const auto& sub : m_subWindows)
    for (const auto& c : sub->m_curves) {
      m_curveIndex.emplace(c.get(), index++);
      // An axis with several curves is entered once, as emplace keeps the first entry; the others
      // would name the same sub-window.
      m_axisSubWindow.emplace(c->GetYAxis(), sub.get());
    }
  KVRAddCurveVisits(uint64_t(index));
}

// The index counts hidden curves, as GetCurve does with includeHidden. It is -1 for a curve that
// is not in the chart.
int CKVRCurveWnd::CurveIndexOf(const CKVRPlot* curve) const {
  std::lock_guard<std::mutex> lock(m_curveIndexMutex);
  UpdateCurveTables();
  const auto it = m_curveIndex.find(curve);
  return it != m_curveIndex.end() ? it->second : -1;
}

const CKVRSubWindow* CKVRCurveWnd::SubWindowOfAxis(const CKVRYAxis* axis) const {
  std::lock_guard<std::mutex> lock(m_curveIndexMutex);
  UpdateCurveTables();
  const auto it = m_axisSubWindow.find(axis);
  return it != m_axisSubWindow.end() ? it->second : nullptr;
}

// COLORREF(-1) means no automatic colour: the curve is not in this chart, or it has a colour of
// its own.
COLORREF CKVRCurveWnd::GetAutoCurveColor(const CKVRPlot* curve) const {
  const int i = CurveIndexOf(curve);
  if (i < 0) return COLORREF(-1);
  if (curve->GetOwnColor() != -1) return COLORREF(-1);
  // As a COLORREF, 255 is full red without green or blue. It applies to the first curve only; the
  // others go by their index.
  if (i == 0 && m_view.chartMode == KVR_CHART_GAUGES) return 255;
  return DefaultCurveColor(i);
}

// Takes the colour of the first drawn curve on the axis, or COLORREF(-1) when the axis is unknown
// or none of its curves is drawn.
COLORREF CKVRCurveWnd::GetYAxisColor(const CKVRYAxis* axis) const {
  // The curves of an axis are those of its sub-window.
  const CKVRSubWindow* sub = SubWindowOfAxis(axis);
  if (sub == nullptr) return COLORREF(-1);
  for (int i = 0; i < sub->GetCurveCount(); ++i) {
    const CKVRPlot* c = sub->GetCurve(unsigned(i));
    if (c->GetYAxis() == axis && c->IsDrawn()) {
      KVRAddCurveVisits(uint64_t(i) + 1);
      return COLORREF(c->GetColor());
    }
  }
  KVRAddCurveVisits(uint64_t(sub->GetCurveCount()));
  return COLORREF(-1);
}

int CKVRCurveWnd::GetXChannelLength() const { return m_view.xChannel != nullptr ? int(m_view.xChannel->Length) : 0; }

bool CKVRCurveWnd::IsEmpty() const {
  // An XY chart with its X channel counts as filled even without a curve in the stack.
  if (m_view.chartMode == KVR_CHART_XY && m_view.xChannel != nullptr) return false;
  for (const auto& sub : m_subWindows)
    if (sub->GetCurveCount() > 0) return false;
  return true;
}

void CKVRCurveWnd::GetDataXRange(double& min, double& max) const {
  if (m_subWindows.empty()) {
    min = max = 0.0;
    return;
  }
  // Starts from an inverted range, so that the first sub-window's limits replace both values.
  min = 1e300;
  max = -1e300;
  for (const auto& sub : m_subWindows) {
    min = std::min(min, sub->GetMinX(nullptr));
    max = std::max(max, sub->GetMaxX(nullptr));
  }
}

// The step of the first curve with evenly spaced samples, or 1.0 when there is none.
double CKVRCurveWnd::GetFirstSampleInterval() const {
  for (const auto& sub : m_subWindows)
    for (int i = 0; i < sub->GetCurveCount(); ++i) {
      const CKVRChannel* ch = sub->GetCurve(unsigned(i))->GetChannel();
      if (ch != nullptr && ch->XMode == KVR_XMODE_EQUIDISTANT) return ch->GetSampleStep();
    }
  return 1.0;
}

bool CKVRCurveWnd::IsZoomed() const {
  if (m_xAxis && m_xAxis->IsZoomed()) return true;
  for (const auto& sub : m_subWindows)
    if (sub->HasZoomedAxis()) return true;
  return false;
}

// ---- target window and invalidation ---------------------------------------------

HWND CKVRCurveWnd::GetTargetWnd() const { return m_hosted ? m_hostWindow : m_hWnd; }

HINSTANCE CKVRCurveWnd::GetResourceHandle() const { return m_hosted ? m_hostModule : AfxGetResourceHandle(); }

// A context obtained here must go back through ReleaseTargetDC while the target window is still
// the same, as that one asks for the window again.
HDC CKVRCurveWnd::GetTargetDC() const {
  HWND target = GetTargetWnd();
  return target != nullptr ? ::GetDC(target) : nullptr;
}

void CKVRCurveWnd::ReleaseTargetDC(HDC dc) const {
  if (dc != nullptr) ::ReleaseDC(GetTargetWnd(), dc);
}

void CKVRCurveWnd::InvalidateArea(int x1, int y1, int x2, int y2, bool erase) {
  HWND target = GetTargetWnd();
  if (target == nullptr) return;
  // The corners may come in any order; an axis, for one, may have its left beyond its right.
  const RECT r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  ::InvalidateRect(target, &r, erase);
}

// Does nothing before creation, without a target window or while drawing is off, so callers need
// not check.
void CKVRCurveWnd::UpdateNow() {
  HWND target = GetTargetWnd();
  if (!m_created || target == nullptr || !m_drawingEnabled) return;
  if (m_hosted)
    ::RedrawWindow(target, nullptr, nullptr, 0);
  else
    ::UpdateWindow(target);
}

void CKVRCurveWnd::InvalidateTopLegend() {
  if (m_topLegend && HasTopLegend(m_settings.LegendStyle)) m_topLegend->Invalidate();
}

// Ends in UpdateNow, so it may repaint at once and not only mark areas.
void CKVRCurveWnd::InvalidateAll() {
  for (auto& sub : m_subWindows) {
    sub->InvalidateAll();
    if (sub->GetLegend() != nullptr) sub->GetLegend()->Invalidate();
  }
  if (m_topLegend) m_topLegend->Invalidate();
  if (m_xAxis) InvalidateArea(m_xAxis->m_left, m_xAxis->m_top, m_xAxis->m_right, m_xAxis->m_bottom, false);
  UpdateNow();
}

// ---- orientation ----------------------------------------------------------------------

POINT CKVRCurveWnd::WindowToChart(POINT p) const {
  if (m_view.orientation != 1) return p;
  const int h = m_clientRect.bottom - m_clientRect.top;
  return POINT{p.y, h - p.x};
}

COLORREF CKVRCurveWnd::GetShownPixel(int x, int y) {
  // The back buffer holds what the chart shows, in chart coordinates in
  // both orientations.
  HDC mem = m_drawContext.GetDC();
  if (mem == nullptr || m_backBuffer.GetSafeHandle() == nullptr) return CLR_INVALID;
  HGDIOBJ previous = ::SelectObject(mem, m_backBuffer.GetSafeHandle());
  // A bitmap that is selected in another context cannot be selected here, and the pixel is then
  // unknown.
  if (previous == nullptr) return CLR_INVALID;
  const COLORREF c = ::GetPixel(mem, x, y);
  ::SelectObject(mem, previous);
  // By now the earlier bitmap is back in the context, so drawing goes on as before the query.
  return c;
}

// The inverse of WindowToChart: at a height of 400, chart point (50, 300) gives window point (100,
// 50).
POINT CKVRCurveWnd::ChartToWindow(POINT p) const {
  if (m_view.orientation != 1) return p;
  const int h = m_clientRect.bottom - m_clientRect.top;
  return POINT{h - p.y, p.x};
}

CKVRIntRect CKVRCurveWnd::ChartToWindowRect(const CKVRIntRect& r) const {
  if (m_view.orientation != 1) return r;
  const POINT a = ChartToWindow(POINT{r.left, r.top});
  const POINT b = ChartToWindow(POINT{r.right, r.bottom});
  // Turning swaps left and right: at a height of 400 the rectangle 10, 20, 110, 70 becomes 380,
  // 10, 330, 110, which Normalized puts in order as 330, 10, 380, 110.
  return CKVRIntRect{a.x, a.y, b.x, b.y}.Normalized();
}

// For a turned chart this is the horizontal part of ChartToWindow, with b as the chart's vertical
// place; otherwise a is returned unchanged.
int CKVRCurveWnd::RotatedCoord(int a, int b) const {
  return m_view.orientation == 1 ? (m_clientRect.bottom - m_clientRect.top) - b : a;
}

int CKVRCurveWnd::ByOrientation(int a, int b) const { return m_view.orientation == 1 ? a : b; }

// ---- messages -------------------------------------------------------------------------

BOOL CKVRCurveWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CKVRCurveWnd::OnSizing(UINT, RECT*) {}

void CKVRCurveWnd::OnExitSizeMove() { SendEvent(KVR_EVENT_EXIT_SIZE_MOVE); }

// CloseChart destroys the window itself, so the message is not passed on to the base class.
void CKVRCurveWnd::OnClose() { CloseChart(); }
