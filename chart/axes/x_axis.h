// CKVRXAxis: the one horizontal axis of a chart. Every sub-window and curve
// maps its x values through it; its older zoom levels hang from it as a chain
// of saved copies.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "chart/chart_codes.h"
#include "foundation/geometry.h"
#include "foundation/kvrstring.h"
#include "foundation/timestamp.h"
#include "model/value_sweep.h"
#include "platform/gdi_types.h"

class CKVRCurveWnd;
class CKVRFlyingWnd;
class CKVRDrawContext;
class CKVRFontDesc;
class CKVRChannel;
struct CKVRAxisHost;

class CKVRXAxis {
 public:
  explicit CKVRXAxis(CKVRCurveWnd* chart);
  CKVRXAxis(const CKVRXAxis&) = delete;
  CKVRXAxis& operator=(const CKVRXAxis&) = delete;
  ~CKVRXAxis();

  // Every field to its default (the start time to now, whole seconds), then
  // the ticks.
  void Reset();
  // Copies the range, ticks and layout fields and deep-copies the stored
  // window; the older chain is shared, rotation, zoom width and the label
  // lists are not copied.
  void Assign(const CKVRXAxis& other);

  CKVRCurveWnd* GetOwner() const { return m_owner; }
  KVRXAxisType GetType() const { return m_type; }
  CKVRString GetUnit() const { return m_unit; }
  double GetMin() const { return m_min; }
  double GetMax() const { return m_max; }
  double GetDisplayEnd() const { return m_displayEnd; }
  double GetFirstTick() const { return m_firstTick; }
  double GetStep() const { return m_step; }
  int GetPixelsPerStep() const { return m_pixelsPerStep; }
  int GetHeight() const { return m_height; }
  KVRXWindowMode GetWindowMode() const { return m_windowMode; }
  CKVRTimeStamp GetStartTime() const { return m_startTime; }
  bool IsZoomed() const { return m_older != nullptr; }

  // Setters; each returns at once when nothing changes.
  bool SetRange(double min, double max, KVRXWindowMode mode, bool redraw);
  bool SetWindow(double width, KVRXWindowMode mode, bool redraw);
  void SetTicks(double step, bool ticksAtPoints, bool tickAuto);
  KVRXAxisType SetType(KVRXAxisType type);
  void SetStartTime(const CKVRTimeStamp& start);
  void SetRect(const CKVRIntRect& rect);
  // These take effect at the next layout.
  void SetUnit(const CKVRString& unit);
  void SetUnitType(int unitType);
  void SetRotation(int degrees);
  void Invalidate() { InvalidateAxis(); }
  void InvalidateAxis();

  // Mapping. PixelToValue gives a tick's exact value at the tick's pixel.
  int ValueToPixel(double x) const;
  double PixelToValue(int pixel) const;
  // Right minus left less 3 pixels; the whole width for the gauge scale.
  int GetUsableWidth() const;

  // Zoom levels: a chain of saved copies, newest first.
  CKVRXAxis* FindLevel(int level);
  CKVRXAxis* PushZoomLevel(int level);
  void PopToLevel(int level);
  void StoreWindow(const CKVRXAxis& source, int mode);
  CKVRXAxis* GetStoredWindow() const { return m_storedWindow; }
  double GetUnzoomedMin() const;
  double GetUnzoomedMax() const;
  KVRXWindowMode GetUnzoomedWindowMode() const;
  bool IsWindowZoomed() const;
  bool IsAtNewestData() const;

  // Ticks, layout and drawing.
  void UpdateTicks();
  void ComputeTickGrid(bool measureXValues);
  // Label texts, positions, height and unit line (with commit); returns the
  // widest label in pixels.
  int Layout(CKVRDrawContext* context, CKVRFontDesc& font, bool commit);
  void Draw(CKVRDrawContext& context, bool layoutOnly);
  void DrawTicks(CKVRDrawContext& context);
  void DrawLabels(CKVRDrawContext& context, CKVRFontDesc& font);

  // Texts of x values for cursors and tables; decimals < 0 is automatic.
  void FormatValue(double x, CKVRString& text, CKVRString& unit, int decimals) const;
  void FormatValueAtPixel(int pixel, CKVRString& text, CKVRString& unit) const;
  // The text of a cursor label at the pixel and its rectangle: centred on
  // the pixel, kept within the axis, along the axis bottom; on the screen in
  // orientation 1.
  void GetCursorLabelRect(int pixel, CKVRIntRect& rect, CKVRString& text, CKVRString& unit) const;
  // The floating label of cursor n (1 or 2) at the pixel: shown, given a new
  // text and place, or destroyed.
  void ShowCursorLabel(int n, int pixel);
  void MoveCursorLabel(int n, int pixel);
  void HideCursorLabel(int n);
  CKVRFlyingWnd* GetCursorLabel(int n) const { return n == 1 || n == 2 ? m_cursorLabels[n] : nullptr; }

  // X-channel helpers (chart modes with an X channel). FindRoundLabelValue:
  // the roundest value the X channel passes within a tenth of a tick
  // distance of x, the pixel to label it at, and whether to label it.
  void FindRoundLabelValue(double x, double& value, int& pixel, bool& show) const;
  // The value of tick i of an X-channel axis (at a sample whose value is a
  // multiple of the step, searched on from x), and that sample's x.
  double NextXChannelTick(double firstTick, int i, double step, double& x) const;
  // The X channel's value at x, interpolated; x itself without a channel.
  double XChannelValueAt(double x) const;
  // While it lives, the X channel's values at x (for labels, cursors and
  // table rows) go through one sweep of the channel, and a layout's search
  // for samples at ticks through its samples sorted by x when its x is not
  // sorted, so that a step search, a layout or the rows of a table do not
  // each search every sample. One inside another takes the outer one's.
  class LabelLookups {
   public:
    explicit LabelLookups(const CKVRXAxis& axis);
    ~LabelLookups();
    LabelLookups(const LabelLookups&) = delete;
    LabelLookups& operator=(const LabelLookups&) = delete;

   private:
    const CKVRXAxis& m_axis;
    std::optional<UnsortedSamples> m_sorted;
    std::optional<ValueSweep> m_values;
  };

  const std::vector<POINT>& GetLabelPositions() const { return m_labelPositions; }
  const std::vector<int32_t>& GetTickPixels() const { return m_tickPixels; }
  const std::vector<CKVRString>& GetLabelTexts() const { return m_labelTexts; }
  // The text of tick label i; empty past the last.
  CKVRString GetLabelText(int index) const {
    return index >= 0 && size_t(index) < m_labelTexts.size() ? m_labelTexts[size_t(index)] : CKVRString();
  }
  CKVRString GetUnitLabel() const { return m_unitLabel; }

  // Fields in declaration order; the axis and zoom code reads and writes them.
  CKVRCurveWnd* m_owner = nullptr;
  CKVRXAxis* m_older = nullptr;         // owned chain of older zoom levels, newest first
  CKVRXAxis* m_storedWindow = nullptr;  // owned copy taken when a window mode placed its window
  KVRXAxisType m_type = KVR_XTYPE_VALUES;
  CKVRString m_unit;
  int32_t m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
  CKVRTimeStamp m_startTime;
  double m_min = 0.0;
  double m_max = 10.0;
  double m_displayEnd = 10.0;
  double m_windowWidth = 10.0;
  double m_firstTick = 0.0;
  double m_step = 0.0;
  uint8_t m_tickAuto = 1;
  int16_t m_pixelsPerStep = 0;
  uint8_t m_ticksAtPoints = 0;
  int32_t m_height = 0;
  KVRXWindowMode m_windowMode = KVR_XWINDOW_FIXED;
  KVRUnitKind m_unitType = KVR_UNIT_SUBUNITS;
  int16_t m_rotation = 0;
  // Standard labels only: kept from the settings for whoever reads them.
  bool m_onlyStandard = false;
  double m_zoomWidth = 0.0;
  int32_t m_level = 0;
  double m_xValueSpan = 0.0;
  std::vector<POINT> m_labelPositions;
  std::vector<int32_t> m_tickPixels;
  std::vector<CKVRString> m_labelTexts;
  CKVRString m_unitLabel;
  int32_t m_unitLabelX = 0, m_unitLabelY = 0;
  CKVRFlyingWnd* m_cursorLabels[3] = {};  // slots 1 and 2 hold the labels of cursors 1 and 2

 private:
  CKVRAxisHost& Host() const;
  double Factor() const;
  int MinX() const { return m_left < m_right ? m_left : m_right; }
  int MaxX() const { return m_left < m_right ? m_right : m_left; }
  int MinY() const { return m_top < m_bottom ? m_top : m_bottom; }
  int MaxY() const { return m_top < m_bottom ? m_bottom : m_top; }
  // The number of ticks that are visited (values up to the display end, five
  // steps more on X-channel axes).
  int TickCount() const;
  // The most ticks a layout or a pixel lookup visits.
  int TickLimit() const;
  // The X channel that labels this axis, or none.
  const CKVRChannel* LabelChannel() const;
  bool UsesChannelTicks() const { return m_type == KVR_XTYPE_CHANNEL && LabelChannel() != nullptr; }
  bool UsesChannelValues() const;

  // What the labels show: times of day, time spans, the X channel's ticks,
  // the X channel's values at the ticks, or the axis' own values.
  enum class LabelKind { TimeOfDay, TimeSpan, ChannelTicks, ChannelValues, Values };
  LabelKind GetLabelKind() const;
  // The label of v (an axis value; a value of the X channel for the channel
  // kinds): times with `decimals` digits of the seconds in at most `length`
  // characters, values with `decimals` decimals (more where `extra` allows)
  // and the engineering exponent given. Times of day give the code of their
  // layout, every other kind 0.
  int FormatLabel(LabelKind kind, double v, int decimals, int length, bool extra, int exponent,
                  CKVRString& text, CKVRString& unit) const;

  // The lookups of LabelLookups, null outside one.
  mutable ValueSweep* m_labelValues = nullptr;
  mutable const UnsortedSamples* m_labelSamples = nullptr;
};
