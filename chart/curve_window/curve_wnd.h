// CKVRCurveWnd: the chart control. A window that shows channels as curves in
// a vertical stack of sub-windows over one common X axis. It owns copies of
// the channels it shows, a deep copy of the curve settings, its sub-windows,
// axes, legends, bars and dialogs and an off-screen bitmap into which
// everything is drawn. The converter uses it hidden, only to render a
// picture; everything else is driven by window messages.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "chart/axes/axis_host.h"
#include "chart/chart_view_state.h"
#include "chart/chart_codes.h"
#include "chart/curve_window/chart_bars.h"
#include "chart/dialogs/chart_dialogs.h"
#include "chart/drawing/draw_context.h"
#include "chart/plots/legend.h"
#include "chart/notify_list.h"
#include "chart/plots/plot.h"
#include "chart/plots/plot_host.h"
#include "chart/plots/sub_window.h"
#include "chart/user_menu_item.h"
#include "chart/axes/x_axis.h"
#include "chart/axes/y_axis.h"
#include "foundation/geometry.h"
#include "foundation/kvrstring.h"
#include "foundation/pixel_buffer.h"
#include "model/channel.h"
#include "model/channel_list.h"
#include "model/curve_settings.h"
#include "platform/ole_drop.h"
#include "platform/wnd.h"

class CKVRCurveWnd : public CWnd {
 public:
  static constexpr const char* kClassName = "KVRCurveWndClass";
  // The smallest plot height of a sub-window of weight 1; the settings record
  // has no field for it.
  static constexpr int kMinSubWindowHeight = 30;
  static constexpr UINT kClassStyle = CS_DBLCLKS | CS_OWNDC | CS_SAVEBITS | CS_BYTEALIGNCLIENT;  // 0x1828

  CKVRCurveWnd();
  ~CKVRCurveWnd() override;

  // ---- construction and window ----
  void InitChart();
  void ResetChart();
  // 0, or -1 when the class cannot be registered (also when it exists).
  int RegisterWndClass(HINSTANCE instance);
  // A hidden top-level window of the given outer size (the default size for
  // values of 0 or less); false when it cannot be created.
  bool Create(const char* title, int width, int height);
  CKVRIntRect GetChartRect() const { return m_clientRect; }
  // Closing takes down what the window drew with and the chart's own window;
  // a host's window stays.
  void CloseChart();
  void RemoveAll(bool redraw);
  BOOL DestroyWindow() override;
  bool IsCreated() const { return m_created; }
  // Draws into a host's window and takes resources from its module; a null
  // window ends the hosting.
  void SetHost(HINSTANCE module, HWND window);

  // ---- channels and curves ----
  void AddChannels(CKVRChannelList& channels);
  void AddChannels(const std::vector<CKVRChannel*>& channels);
  // As AddChannels, but the samples move into the chart's copies instead of
  // being copied: the list's channels keep their headers only.
  void TakeChannels(CKVRChannelList& channels);
  void AddChannel(CKVRChannel* channel, int placement, int axisChoice);
  int PlaceChannel(CKVRChannel* channel, int placement, int axisChoice);
  int AddCurve(CKVRChannel* channel, int subWindow, int axisChoice);
  void RemoveChannel(CKVRChannel* channel, bool keepEmpty, bool dropChannel, bool redraw);
  void RemoveCurve(int index, bool keepEmpty, bool dropChannel, bool redraw);
  // The index the copy had; the number of copies when it is not one of them.
  int DropOwnedChannel(CKVRChannel* channel);
  bool OwnsChannel(const CKVRChannel* channel) const;
  int AddSubWindow();
  void ArrangeCurves(KVRArrangement mode, bool redraw, bool force);
  void SetChartMode(KVRChartMode mode, int curveIndex, const CKVRString& curveName);

  // ---- settings ----
  void SetCurveSettings(const CKVRCurveSettings& settings, bool rearrange, bool keepXAxis);
  void ApplyCurveSettings(bool rearrange, bool keepXAxis);
  void ApplyPlotEntries(const CKVRCurveSettings& settings);
  const CKVRCurveSettings& GetSettings() const { return m_settings; }
  CKVRCurveSettings& Settings() { return m_settings; }
  void SetGradientBackground(bool on, bool redraw);
  void SetGridVisible(bool on, bool redraw);
  void SetOrientation(int orientation, bool redraw);
  void SetXAxisType(KVRXAxisType type, bool redraw);
  void SetXAxisRange(double min, double max, KVRXWindowMode windowMode, bool redraw);
  void EnableDrawing(bool enable, bool updateCursors);
  bool IsDrawingEnabled() const { return m_drawingEnabled; }

  // ---- queries ----
  int GetCurveCount() const;
  CKVRPlot* GetCurve(int index, bool includeHidden) const;
  CKVRPlot* FindCurveByName(const char* name) const;
  CKVRPlot* FindCurveOnAxis(const CKVRYAxis* axis) const;
  int GetSubWindowOfCurve(const CKVRPlot* curve) const;
  int FindSubWindowByUnit(const CKVRString& unit, int start) const;
  CKVRSubWindow* GetFirstVisibleSubWindow() const;
  CKVRSubWindow* GetLastVisibleSubWindow() const;
  int GetVisibleSubWindowCount() const;
  COLORREF GetAutoCurveColor(const CKVRPlot* curve) const;
  COLORREF GetYAxisColor(const CKVRYAxis* axis) const;
  int GetXChannelLength() const;
  bool IsEmpty() const;
  void GetDataXRange(double& min, double& max) const;
  double GetFirstSampleInterval() const;
  bool IsZoomed() const;

  int GetSubWindowCount() const { return int(m_subWindows.size()); }
  CKVRSubWindow* GetSubWindow(int i) const {
    return i >= 0 && i < int(m_subWindows.size()) ? m_subWindows[size_t(i)].get() : nullptr;
  }
  CKVRXAxis* GetXAxis() const { return m_xAxis.get(); }
  CKVRLegend* GetTopLegend() const { return m_topLegend.get(); }
  CKVRChannel* GetXChannel() const { return m_view.xChannel; }
  CKVRChannelList& GetChannelCopies() { return m_channels; }
  KVRChartMode GetChartMode() const { return m_view.chartMode; }
  int GetOrientation() const { return m_view.orientation; }
  int GetLanguage() const { return m_view.language; }
  // The records through which the chart's parts read it (PlotHostOf,
  // AxisHostOf).
  CKVRPlotHost& GetPlotHost() { return m_plotHost; }
  CKVRAxisHost& GetAxisHost() { return m_axisHost; }
  KVRArrangement GetArrangement() const { return m_arrangement; }
  CKVRString GetXChannelName() const { return m_xChannelName; }

  // ---- target window and invalidation ----
  HWND GetTargetWnd() const;
  HINSTANCE GetResourceHandle() const;
  HDC GetTargetDC() const;
  void ReleaseTargetDC(HDC dc) const;
  void InvalidateArea(int x1, int y1, int x2, int y2, bool erase);
  void UpdateNow();
  void InvalidateTopLegend();
  void InvalidateAll();

  // ---- orientation ----
  POINT WindowToChart(POINT p) const;
  // A pixel of the back buffer, CLR_INVALID outside it or without one.
  COLORREF GetShownPixel(int x, int y);
  POINT ChartToWindow(POINT p) const;
  CKVRIntRect ChartToWindowRect(const CKVRIntRect& r) const;
  int RotatedCoord(int a, int b) const;
  int ByOrientation(int a, int b) const;

  // ---- layout, rendering and the back buffer ----
  // While drawing is off the window is neither laid out nor rendered.
  void RecalcLayout(HDC dc, const CKVRIntRect* rect);
  void RenderBackBuffer();
  void CreateBackBuffer();
  void BlitBackBuffer(HDC dc, const CKVRIntRect& rect);
  HBITMAP GetBackBufferBitmap() const { return HBITMAP(m_backBuffer.GetSafeHandle()); }
  // The back buffer as 32-bit pixels; empty without one.
  void GetPicture(CKVRPixelBuffer& picture) const;
  void AutoScaleX();
  void AutoScaleY();
  void PropagateXAxis();
  CKVRDrawContext& GetDrawContext() { return m_drawContext; }
  // RecalcLayout of the window itself, then UpdateNow.
  void RelayoutAndUpdate();
  // Draws the chart, laid out for that context and rectangle before, into a
  // foreign context (the clipboard's); a metafile leaves the backgrounds unfilled.
  void RenderToDC(HDC dc, const CKVRIntRect& rect, bool metafile);
  // Orientation 1: the back buffer turned a quarter clockwise into the
  // rotated buffer, which is what the screen and the picture show.
  void RotateBackBuffer(CKVRDrawContext& context);
  // The X range rounded outward to a step of its width (exact for time axes).
  void SetNiceXRange(double min, double max, KVRXWindowMode windowMode);
  int GetStackScrollOffset() const { return m_stackScrollOffset; }
  // The next layout keeps the offset within the stack.
  void SetStackScrollOffset(int offset) { m_stackScrollOffset = offset; }
  int GetStackTotalHeight() const { return m_stackTotalHeight; }
  int GetStackVisibleHeight() const { return m_stackVisibleHeight; }

  // ---- zoom and bars ----
  void ZoomX(double min, double max);
  void ShowZoomLimitMessage();
  void PlaceXZoomBar(const CKVRIntRect& rect, const CKVRIntRect& area);
  void PlaceYScrollBar(const CKVRIntRect& rect, const CKVRIntRect& area);
  void DestroyBars();
  CKVRXZoomBar* GetXZoomBar() const { return m_xZoomBar.get(); }
  CKVRYScrollBar* GetStackScrollBar() const { return m_stackScrollBar.get(); }

  // 0: back to the unzoomed range; 1: then to the X axis' stored window; 2:
  // one level back.
  void ZoomBack(int mode);
  // Zooms into the rectangle of the last zoom drag (chart pixels).
  void ZoomToRect();
  void SetZoomRect(const CKVRIntRect& rect) { m_zoomRect = rect; }
  int GetZoomLevel() const { return m_zoomLevel; }
  // Scroll-bar codes; coarse lines are a tenth of the window, fine ones a
  // fiftieth.
  void ScrollX(UINT code, bool coarse);
  void ScrollSubWindowY(UINT code, CScrollBar* bar);

  // ---- clipboard picture and drop target ----
  // CopyToClipboard (with the dialogs below) puts the chart as an enhanced
  // metafile on the clipboard, laid out for the size in centimetres times the
  // scale (a square of the smaller size in a turned chart).
  // Text dragged onto the chart goes to the listener of event 18; a host
  // registers the target for the window.
  class CKVRCurveOleDropTarget : public COleDropTarget {
   public:
    explicit CKVRCurveOleDropTarget(CKVRCurveWnd* chart) : m_chart(chart) {}
    DROPEFFECT OnDragEnter(CWnd* window, COleDataObject* data, DWORD keyState, CPoint point) override;
    DROPEFFECT OnDragOver(CWnd* window, COleDataObject* data, DWORD keyState, CPoint point) override;
    BOOL OnDrop(CWnd* window, COleDataObject* data, DROPEFFECT effect, CPoint point) override;

   private:
    CKVRCurveWnd* m_chart;
  };
  CKVRCurveOleDropTarget& GetDropTarget() { return m_dropTarget; }

  // ---- context menu and commands ----
  // The message with which a thread that fills the chart's data asks for a
  // redraw; wParam points to the mutex it writes under.
  static constexpr UINT kRedrawRequest = WM_USER + 17;
  // A host's own item of the context menu; id 0 is refused, as a cancelled
  // menu sends it.
  bool AddUserMenuItem(const CKVRString& text, int32_t id, HWND target);
  const std::vector<std::unique_ptr<CKVRUserMenuItem>>& GetUserMenuItems() const { return m_userMenuItems; }
  // The menu's thread tells the chart that its menu closed; the mouse
  // handlers work again.
  static constexpr UINT kPopupEnded = WM_USER + 18;
  bool IsPopupActive() const { return m_popupActive; }
  bool IsCursorTrackingSuspended() const { return m_cursorTrackingSuspended; }
  void OnZoomOriginal();
  void OnZoomPrevious();
  void OnZoomStoredWindow();
  void OnShowAllCurves();
  void OnHideAllCurves();
  void OnMarkersText();
  void OnMarkersCompact();
  void OnMarkersOff();
  void OnEqualHeights();
  LRESULT OnRedrawRequest(WPARAM wParam);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // ---- listeners ----
  void AddListener(KVRNotifyEvent event, UINT message, HWND window);
  void RemoveListener(KVRNotifyEvent event, HWND window);
  bool HasListener(KVRNotifyEvent event) const;
  // With the chart's window handle as wParam and lParam 0.
  void SendEvent(KVRNotifyEvent event);
  void PostEvent(KVRNotifyEvent event);
  // Event 1: the sub-window under the click and the click's chart point.
  void SendClickEvent(POINT point);

  // ---- dialogs ----
  // The clipboard size dialog; on confirmation the picture is copied.
  int AskClipboardSize();
  void OnCopyToClipboard();
  void CopyToClipboard(double widthCm, double heightCm, double scale);
  double GetClipWidthCm() const { return m_clipWidthCm; }
  double GetClipHeightCm() const { return m_clipHeightCm; }
  int OpenYAxisDialog(CKVRYAxis* axis);
  void FillYAxisDialog(CKVRYAxis* axis, CKVRYDialogReader& dialog);
  void ApplyYAxisDialog(CKVRYAxis* axis, CKVRYDialogReader& dialog);
  CKVRYDialogReader* GetYAxisDialog() const { return m_yDialog; }
  CKVRClipDialog* GetClipDialog() const { return m_clipDialog; }
  void OpenCursorDialog();
  void UpdateCursorDialog(bool rebuild, bool place);
  void CloseCursorDialog();
  CKVRCursorDialog* GetCursorDialog() const { return m_cursorDialog.get(); }
  void OpenCurveTable();
  void CloseCurveTable();
  CKVRCurveTableDialog* GetCurveTable() const { return m_tableDialog.get(); }
  void SetCursorValueDisplay(bool on);
  bool GetCursorValueDisplay() const { return m_cursorValueDisplay; }
  void CursorsOff();
  // The curves' value labels at the cursor point: shown, moved and removed.
  void ShowCursorValues(int x, int y);
  void MoveCursorValues(int x, int y);
  void HideCursorValues();
  // The sub-window is shown and a value label of one of its curves overlaps
  // the rectangle (target window coordinates).
  bool HitTestCurves(int subWindow, const CKVRIntRect& rect) const;
  double GetCursorX() const;
  bool IsSingleCursor() const { return m_cursorMode == KVR_CURSORS_ONE; }
  bool IsDoubleCursor() const { return m_cursorMode == KVR_CURSORS_TWO; }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  // ---- hooks of the interactive parts ----
  void HideCursors();
  void ShowCursors();
  void RefreshCurveTable();
  void PostEventParams(KVRNotifyEvent event, WPARAM wParam, LPARAM lParam);
  void SendEventParams(KVRNotifyEvent event, WPARAM wParam, LPARAM lParam);

  // ---- measurement cursors ----
  void SetSingleCursor(POINT p);
  void SetDoubleCursors(POINT p, bool openDialog);
  void DrawCursorLine(CKVRDrawContext& dc, int x, int y);
  void DrawCursorLines(CKVRDrawContext& dc, int x1, int x2, int y1, int y2);
  KVRCursorMode GetCursorMode() const { return m_cursorMode; }
  POINT GetCursorPoint(int n) const {
    return n == 2 ? POINT{m_cursorX2, m_cursorY2} : POINT{m_cursorX1, m_cursorY1};
  }
  bool AreCursorsHidden() const { return m_cursorsHidden; }
  void OnSingleCursor();
  void OnDoubleCursor();

  // ---- mouse and keyboard ----
  int HitTestSplitter(POINT p) const;
  CKVRPlot* HitTestLegends(POINT p) const;
  CKVRLegend* HitTestLegendBoxes(POINT p) const;
  void DrawLegendHover(POINT p);
  bool UpdateSplitterCursor(POINT p);
  bool UpdateLinkCursor(POINT p);
  CKVRPlot* HitTestLinkCurve(POINT p) const;
  void InvertSplitterLine(CKVRDrawContext& dc, int y);
  void ResizeSubWindow(int index, POINT p);
  // The zoom rectangle of the last drag, in chart pixels.
  CKVRIntRect GetZoomRect() const { return m_zoomRect; }
  bool IsZoomDragActive() const { return m_zoomDragActive; }
  int GetSplitterIndex() const { return m_splitterIndex; }

 protected:
  int OnCreate(CREATESTRUCT* cs) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* dc) override;
  void OnSizing(UINT side, RECT* rect) override;
  void OnExitSizeMove() override;
  void OnClose() override;
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
  BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnRButtonDown(UINT flags, CPoint point) override;
  void OnRButtonUp(UINT flags, CPoint point) override;
  void OnLButtonDblClk(UINT flags, CPoint point) override;
  void OnTimer(UINT_PTR id) override;
  void OnMouseLeave() override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;

 private:
  friend struct CKVRChartTestAccess;
  void SetAllMarkerModes(KVRMarkerMode mode);
  void DeleteBars();
  void ScrollStack(UINT code, CScrollBar* bar);
  void DeleteDialogs();
  // A modal dialog still running is sent WM_CLOSE, so that its run ends as
  // cancelled, and is forgotten; the run deletes it when DoModal returns.
  static void CloseModalDialog(CDialog* dialog);
  void EndModalDialogs();
  void ReleaseDrawing();
  void ResetViewState();
  // The sub-window at a position of the dense numbering of settings entries.
  struct Rebuild;
  // The index of a curve among all curves, hidden ones included (as
  // GetCurve counts them); -1 for a curve of no sub-window of the chart.
  int CurveIndexOf(const CKVRPlot* curve) const;
  // The sub-window of the first curve on an axis; null for an axis no curve
  // of the chart lies on.
  const CKVRSubWindow* SubWindowOfAxis(const CKVRYAxis* axis) const;
  // The curve tables above, up to date; the caller holds m_curveIndexMutex.
  void UpdateCurveTables() const;
  // The first sub-window of every axis unit while a run of channels is
  // placed with drawing off.
  struct UnitPlaces;
  void AddChannelAt(CKVRChannel* channel, int placement, int axisChoice, UnitPlaces* places, bool take);
  int PlaceChannelAt(CKVRChannel* channel, int placement, int axisChoice, UnitPlaces* places);
  // The automatic X data range: the X channel's values in chart mode 1, else
  // the curves' x range (from the axis' time origin on time axes).
  void GetAutoXRange(double& min, double& max) const;
  // The axes' host reads the chart's settings, drawing context and view.
  void InitAxisHost();
  // The cursor lines are drawn by inverting, so the buffer holds them or not;
  // these keep that state, and the pixels they were drawn at.
  void EraseCursorOverlay();
  void PaintCursorOverlay();
  void InvertCursorOverlay(int x1, int x2, int y1, int y2, KVRCursorMode mode);
  // The back buffer (the rotated one in orientation 1) in the chart's own
  // context for the time of an overlay drawing; null when a render holds it.
  HGDIOBJ SelectOverlayBuffer(CKVRDrawContext& dc);
  void RubberBand(const CKVRIntRect& r);
  // The chart's own handling of the left button and of mouse moves, where no
  // listener takes them over.
  void LeftButtonDownInput(POINT p, CPoint window);
  void LeftButtonUpInput(POINT p);
  void MouseMoveInput(POINT p, CPoint window);

  // Fields in the order of the design.
  CKVRString m_className;
  CKVRIntRect m_clientRect;
  CKVRIntRect m_unrotatedClientRect;
  CKVRCurveSettings m_settings;
  // The chart mode, X channel, orientation, language, live mode and newest
  // data x: the parts read them here, through the chart's hosts.
  CKVRChartViewState m_view;
  // What the chart's parts read of it and call back, found through the
  // chart's address that each part keeps (PlotHostOf, AxisHostOf); before
  // the parts, so that these outlive them.
  CKVRPlotHost m_plotHost;
  CKVRAxisHost m_axisHost;
  std::unique_ptr<CKVRLegend> m_topLegend;
  std::unique_ptr<CKVRXAxis> m_xAxis;
  std::unique_ptr<CKVRXZoomBar> m_xZoomBar;
  std::unique_ptr<CKVRYScrollBar> m_stackScrollBar;
  std::unique_ptr<CKVRCursorDialog> m_cursorDialog;
  // The modal dialogs belong to the run that shows them, which deletes them
  // when DoModal returns; the chart only knows them while they run.
  CKVRClipDialog* m_clipDialog = nullptr;
  std::unique_ptr<CKVRCurveTableDialog> m_tableDialog;
  CKVRYDialogReader* m_yDialog = nullptr;
  // A cursor dialog closed from its own handler is deleted at the next change.
  std::unique_ptr<CKVRCursorDialog> m_closedCursorDialog;
  std::vector<std::unique_ptr<CKVRSubWindow>> m_subWindows;
  // The tables of CurveIndexOf and SubWindowOfAxis, made again after a
  // change of any curve list (KVRCurveListChanges).
  mutable std::mutex m_curveIndexMutex;
  mutable std::unordered_map<const CKVRPlot*, int> m_curveIndex;
  mutable std::unordered_map<const CKVRYAxis*, const CKVRSubWindow*> m_axisSubWindow;
  mutable uint64_t m_curveIndexChanges = 0;
  CKVRChannelList m_channels;
  CKVRString m_xChannelName;
  KVRCurveState m_savedXCurveState = KVR_CURVE_ON;
  KVRArrangement m_arrangement = KVR_ARRANGE_NONE;
  bool m_dialogFlag = false;
  bool m_created = false;
  bool m_drawingEnabled = true;
  // Set and cleared on the chart's thread (the menu's thread sends
  // kPopupEnded); atomic so that a test's menu hook may look at it.
  std::atomic<bool> m_popupActive{false};
  int32_t m_linkClickPending = 0;
  UINT m_linkTimerId = 0;
  POINT m_linkClickPoint;
  bool m_zoomDragActive = false;
  CKVRIntRect m_zoomRect;
  POINT m_rubberAnchor;
  CKVRIntRect m_rubberRect;
  int32_t m_zoomLevel = 0;
  int32_t m_lastFittingSubWindow = 0;
  int32_t m_stackScrollOffset = 0;
  int32_t m_stackTotalHeight = 0;
  int32_t m_stackVisibleHeight = 0;
  int32_t m_splitterIndex = -1;
  int32_t m_splitterY = 0;
  KVRCursorMode m_cursorMode = KVR_CURSORS_OFF;
  bool m_openCursorDialog = true;
  int32_t m_cursorX1 = 0, m_cursorX2 = 0, m_cursorY1 = 0, m_cursorY2 = 0;
  bool m_draggingCursor1 = false;
  bool m_draggingCursor2 = false;
  bool m_cursorTrackingSuspended = false;
  bool m_cursorsHidden = false;
  bool m_cursorValueDisplay = false;
  bool m_leftButtonDown = false;
  CKVRDrawContext m_drawContext;
  CBitmap m_backBuffer;
  CBitmap m_rotatedBuffer;
  HGDIOBJ m_previousBitmap = nullptr;
  HCURSOR m_savedArrowCursor = nullptr;
  double m_clipWidthCm = 15.0;
  double m_clipHeightCm = 15.0;
  std::vector<std::unique_ptr<CKVRUserMenuItem>> m_userMenuItems;
  bool m_hosted = false;
  HINSTANCE m_hostModule = nullptr;
  HWND m_hostWindow = nullptr;
  POINT m_dragReference;
  // Whether the drag reference belongs to the current drag: a drag starts
  // fresh at every button press and release, whatever events are heard.
  bool m_dragReferenceRecorded = false;
  CKVRNotifyList m_listeners;
  // What of the cursors the back buffer holds: their mode (0 none) and pixels.
  KVRCursorMode m_overlayMode = KVR_CURSORS_OFF;
  int32_t m_overlayX1 = 0, m_overlayX2 = 0, m_overlayY1 = 0, m_overlayY2 = 0;
  CKVRCurveOleDropTarget m_dropTarget{this};
};
