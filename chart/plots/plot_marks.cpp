// Limit lines and markers of a curve: their records, their list and their
// drawing.
#include "chart/plots/plot_marks.h"

#include <algorithm>
#include <vector>

#include "chart/chart_codes.h"
#include "chart/drawing/chart_helpers.h"
#include "chart/drawing/draw_context.h"
#include "chart/plots/plot.h"
#include "chart/plots/plot_host.h"
#include "chart/axes/x_axis.h"
#include "chart/axes/y_axis.h"
#include "model/channel.h"

// ---- Limit lines --------------------------------------------------------

void CKVRPlotLimit::Assign(const CKVRPlotLimit& other) {
  // The owner is not copied, since a limit keeps belonging to its own curve, and no redraw is
  // requested here.
  m_value = other.m_value;
  m_lineStyle = other.m_lineStyle;
  m_color = other.m_color;
}

void CKVRPlotLimit::SetValue(double value) {
  // Setting an unchanged value returns early, so a caller may set the same settings repeatedly
  // without causing redraws. The other setters keep the same rule.
  if (m_value == value) return;
  m_value = value;
  if (m_owner != nullptr) m_owner->Invalidate();
}

void CKVRPlotLimit::SetColor(int color) {
  if (m_color == color) return;
  m_color = color;
  if (m_owner != nullptr) m_owner->Invalidate();
}

void CKVRPlotLimit::SetLineStyle(int style) {
  if (m_lineStyle == style) return;
  m_lineStyle = style;
  if (m_owner != nullptr) m_owner->Invalidate();
}

// ---- Markers ------------------------------------------------------------

void CKVRPlotMarker::Assign(const CKVRPlotMarker& other) {
  // Owner and last drawn box stay as they are. The fields are written directly, so nothing is
  // invalidated or sorted, and a caller that changes the value of a listed marker this way has to
  // restore the list order itself.
  if (this == &other) return;
  m_text = other.m_text;
  m_type = other.m_type;
  m_value = other.m_value;
  m_atPoint = other.m_atPoint;
  m_color = other.m_color;
  m_frame = other.m_frame;
  m_backgroundColor = other.m_backgroundColor;
  m_rotation = other.m_rotation;
  m_font.Assign(other.m_font);
  m_pointer = other.m_pointer;
}

void CKVRPlotMarker::SetFrom(const CKVRMarkerSettings& s, const CKVRFontDesc& font) {
  // Goes through the setters, so with an owner each field that differs invalidates the curve, and
  // a new value also sorts the owner's list. Without an owner it just fills the record.
  SetText(s.Text);
  SetType(s.Type);
  SetValue(s.Value);
  SetAtPoint(s.AtPoint);
  SetColor(s.Color);
  SetFrame(s.Frame);
  SetPointer(s.Pointer);
  SetBackgroundColor(s.BackgroundColor);
  SetFont(font);
  SetRotation(s.Rotation);
}

void CKVRPlotMarker::Changed() {
  if (m_owner != nullptr) m_owner->Invalidate();
}

// Generates setters for plain fields that need a redraw but have no effect on list order. Text,
// value and font are written out below because they take references, re-sort the list or compare
// in their own way.
#define KVR_MARKER_SETTER(Name, Field, Type) \
  void CKVRPlotMarker::Name(Type value) {    \
    if (Field == value) return;              \
    Field = value;                           \
    Changed();                               \
  }
KVR_MARKER_SETTER(SetType, m_type, int)
KVR_MARKER_SETTER(SetAtPoint, m_atPoint, bool)
KVR_MARKER_SETTER(SetColor, m_color, int)
KVR_MARKER_SETTER(SetFrame, m_frame, bool)
KVR_MARKER_SETTER(SetPointer, m_pointer, bool)
KVR_MARKER_SETTER(SetBackgroundColor, m_backgroundColor, int)
KVR_MARKER_SETTER(SetRotation, m_rotation, int)
#undef KVR_MARKER_SETTER

void CKVRPlotMarker::SetText(const CKVRString& text) {
  if (m_text == text) return;
  m_text = text;
  Changed();
}

void CKVRPlotMarker::SetValue(double x) {
  if (m_value == x) return;
  m_value = x;
  Changed();
  // The list is ordered by value, so a new value may move this marker to another index. Do not
  // call this while iterating over the owner's markers.
  if (m_owner != nullptr) m_owner->SortMarkers();
}

void CKVRPlotMarker::SetFont(const CKVRFontDesc& font) {
  if (!m_font.IsNotEqual(font)) return;
  m_font.Assign(font);
  Changed();
}

// ---- The curve's lists ---------------------------------------------------

void CKVRPlot::AddLimit(const CKVRLimitSettings& record) {
  // The limit knows its owner from the start, so setters that change a default already invalidate
  // the curve. Limits need no sorting, as they are drawn independently of each other.
  auto limit = std::make_unique<CKVRPlotLimit>(this);
  limit->SetLineStyle(record.LineStyle);
  limit->SetValue(record.Value);
  limit->SetColor(record.Color);
  m_limits.push_back(std::move(limit));
}

void CKVRPlot::ClearLimits() { m_limits.clear(); }

void CKVRPlot::CopyLimits(const CKVRPlot& other) {
  // Without this check, copying a curve onto itself would clear the very list it is about to read.
  if (this == &other) return;
  m_limits.clear();
  for (const auto& l : other.m_limits) {
    auto limit = std::make_unique<CKVRPlotLimit>(this);
    limit->Assign(*l);
    m_limits.push_back(std::move(limit));
  }
}

void CKVRPlot::AddMarker(const CKVRMarkerSettings& record, const CKVRFontDesc& font) {
  // Filled before it joins the list, so that its value does not sort a list
  // it is not yet part of.
  auto marker = std::make_unique<CKVRPlotMarker>();
  marker->SetFrom(record, font);
  marker->m_owner = this;
  m_markers.push_back(std::move(marker));
  SortMarkers();
  Invalidate();
}

void CKVRPlot::ApplyEventTemplate(const CKVRMarkerSettings& record, const CKVRFontDesc& font) {
  // The template is not in the marker list. DrawValueText copies it for each text it draws, so a
  // change here shows from the next such text on.
  m_labelTemplate.SetFrom(record, font);
}

void CKVRPlot::RemoveMarkers(double x1, double x2) {
  // Two zeros mean "all markers", so this pair cannot be used to remove just the markers at 0.
  // Otherwise both ends are included: 2 to 5 also removes markers at exactly 2 and 5, and a range
  // with x1 above x2 removes nothing.
  if (x1 == 0.0 && x2 == 0.0) {
    m_markers.clear();
  } else {
    std::erase_if(m_markers, [&](const auto& m) { return x1 <= m->m_value && m->m_value <= x2; });
  }
  Invalidate();
}

void CKVRPlot::CopyMarkers(const CKVRPlot& other) {
  if (this == &other) return;
  m_markers.clear();
  for (const auto& m : other.m_markers) {
    // Each curve owns its markers, so the copies are new objects with this curve as owner. They
    // keep the order of the source list.
    auto marker = std::make_unique<CKVRPlotMarker>(this);
    marker->Assign(*m);
    m_markers.push_back(std::move(marker));
  }
}

void CKVRPlot::SortMarkers() {
  // The stable sort keeps markers of equal value in their previous order. That order matters when
  // drawing, because earlier markers get their box places first.
  std::stable_sort(m_markers.begin(), m_markers.end(),
                   [](const auto& a, const auto& b) { return a->m_value < b->m_value; });
}

// ---- Drawing --------------------------------------------------------------

namespace {

int LimitPenStyle(int style) {
  // Single and triple lines run through the five pen styles in the order of
  // the pen style codes.
  if (style < KVR_LIMIT_SOLID || style > KVR_LIMIT_TRIPLE_DASH_DOT_DOT) return PS_SOLID;
  // The first triple style leaves remainder 0, the same pen as the single solid line, and the
  // following ones continue in step. DrawLimits adds the two extra lines.
  return style % KVR_LIMIT_TRIPLE_SOLID;
}

CKVRIntRect Shrunk(const CKVRIntRect& r) {
  const CKVRIntRect n = r.Normalized();
  return {n.left + 1, n.top + 1, n.right - 1, n.bottom - 1};
}

int64_t Area(const CKVRIntRect& r) {
  const CKVRIntRect n = r.Normalized();
  // The factors are widened before multiplying: 50000 by 50000 pixels is 2.5 billion, which does
  // not fit in a 32-bit int.
  return int64_t(n.right - n.left) * int64_t(n.bottom - n.top);
}

int64_t OverlapArea(const CKVRIntRect& a, const CKVRIntRect& b) {
  CKVRIntRect cut;
  return cut.Intersect(a, b) ? Area(cut) : 0;
}

bool Inside(const CKVRIntRect& box, const CKVRIntRect& clip) {
  const CKVRIntRect b = box.Normalized(), c = clip.Normalized();
  // Shared edges count as inside.
  return b.left >= c.left && b.top >= c.top && b.right <= c.right && b.bottom <= c.bottom;
}

// The marker's text split into its "\r\n" lines, an empty line a blank, with
// the widest line's width and the tallest line's height.
struct TextBlock {
  std::vector<CKVRString> lines;
  int w = 0;
  int l = 0;
};

TextBlock MeasureLines(const CKVRDrawContext& dc, const CKVRString& text) {
  // The font must already be selected into the context. The result has at least one line: an empty
  // text gives one blank, and "a\r\n\r\nb" gives "a", a blank and "b". A trailing line break adds
  // a blank line too.
  TextBlock block;
  int from = 0;
  for (;;) {
    const int at = text.Find("\r\n", from);
    CKVRString line = at < 0 ? text.Mid(from) : text.Mid(from, at - from);
    if (line.GetLength() == 0) line = " ";
    const SIZE size = dc.GetTextExtent(line);
    block.w = std::max<int>(block.w, size.cx);
    block.l = std::max<int>(block.l, size.cy);
    block.lines.push_back(line);
    if (at < 0) break;
    from = at + 2;
  }
  return block;
}

// The objects a marker draws with, restored when it is done.
struct MarkerTools {
  HDC dc;
  HPEN pen, framePen;
  HBRUSH brush;
  HGDIOBJ oldPen, oldBrush;
  COLORREF oldText;
  MarkerTools(HDC hdc, COLORREF c, const CKVRPlotMarker& m, int plotBackground) : dc(hdc) {
    pen = CreatePen(PS_SOLID, 1, c);
    // The frame pen is either the coloured pen or a stock object, so it needs no deletion of its
    // own.
    framePen = m.m_frame ? pen : HPEN(GetStockObject(NULL_PEN));
    int fill = m.m_backgroundColor;
    // A marker colour of -1 takes the plot background, and white if that is -2. Only a marker's
    // own -2 therefore leads to the hollow brush: marker -1 on plot -2 is filled white, while
    // marker -2 lets the curve show through.
    if (fill == -1) fill = plotBackground == -2 ? int(RGB(255, 255, 255)) : plotBackground;
    brush = fill == -2 ? HBRUSH(GetStockObject(NULL_BRUSH)) : CreateSolidBrush(COLORREF(fill));
    oldPen = SelectObject(dc, pen);
    oldBrush = SelectObject(dc, brush);
    oldText = SetTextColor(dc, c);
  }
  ~MarkerTools() {
    // The previous objects go back first, because GDI does not delete a pen or brush that is still
    // selected into a device context.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SetTextColor(dc, oldText);
    DeleteObject(pen);
    DeleteObject(brush);
  }
  void Box(const CKVRIntRect& r) {
    // The frame pen, possibly the null pen, is selected for the box alone. Afterwards the coloured
    // pen is back for lines and pointers.
    SelectObject(dc, framePen);
    RoundRect(dc, r.left, r.top, r.right, r.bottom, 5, 5);
    SelectObject(dc, pen);
  }
};

}  // namespace

void CKVRPlot::DrawLimits(CKVRDrawContext* dc) {
  if (dc == nullptr || m_xAxis == nullptr || m_yAxis == nullptr || m_limits.empty()) return;
  if (!(m_xAxis->GetStep() > 0.0)) return;
  HDC hdc = dc->GetDC();
  const CKVRIntRect V = m_visibleRect.Normalized();
  // Keeps the gaps of dashed pens from being filled with the background colour.
  const int oldMode = SetBkMode(hdc, TRANSPARENT);
  for (const auto& limit : m_limits) {
    // Compared and mapped as stored: settings files are written against it.
    const double v = limit->m_value;
    // Written as a negated range test so that a NaN limit is skipped as well.
    if (!(v >= m_yAxis->GetMin() && v <= m_yAxis->GetMax())) continue;
    const COLORREF c = COLORREF(limit->m_color == -1 ? GetColor() : limit->m_color);
    // GDI draws dashed styles only with pens one pixel wide, so a triple line is made of three
    // thin lines rather than one thick pen.
    HPEN pen = CreatePen(LimitPenStyle(limit->m_lineStyle), 1, c);
    HGDIOBJ old = SelectObject(hdc, pen);
    const int y = m_yAxis->ValueToPixel(v);
    const bool triple = IsTripleLimitStyle(limit->m_lineStyle);
    if (y >= V.top && y <= V.bottom) {
      dc->DrawLine(V.left, y, V.right, y);
      if (triple) {
        dc->DrawLine(V.left, y - 1, V.right, y - 1);
        dc->DrawLine(V.left, y + 1, V.right, y + 1);
      }
    }
    SelectObject(hdc, old);
    DeleteObject(pen);
  }
  SetBkMode(hdc, oldMode);
}

bool CKVRPlot::MarkerPlace(const CKVRPlotMarker& m, double shift, double& x, int& px) const {
  // Computes the marker's X position and pixel, and returns false if it should not be drawn. x is
  // the time plus shift, or in XY mode the X channel's value at that time. px is set only once x
  // has passed the range test, and the caller must have checked the X axis.
  const CKVRPlotHost& host = Host();
  x = m.m_value + shift;
  if (host.view->chartMode == KVR_CHART_XY && host.view->xChannel != nullptr) x = XChannelValueAt(x);
  if (m_markerMode == KVR_MARKERS_OFF) return false;
  const CKVRXAxis& axis = *m_xAxis;
  // Accepts half an axis range beyond each end, since the box of a point just outside may still
  // reach into view. An axis from 0 to 100 takes -50 to 150. The pixel test below then allows at
  // most 500 pixels beyond the visible area.
  const double h = (axis.GetMax() - axis.GetMin()) / 2;
  if (!(x >= axis.GetMin() - h && x <= axis.GetMax() + h)) return false;
  px = axis.ValueToPixel(x);
  const CKVRIntRect V = m_visibleRect.Normalized();
  return px >= int64_t(V.left) - 500 && px <= int64_t(V.right) + 500;
}

void CKVRPlot::DrawMarkers(CKVRDrawContext* dc) {
  if (dc == nullptr || m_channel == nullptr || m_xAxis == nullptr || m_yAxis == nullptr) return;
  if (!(m_xAxis->GetStep() > 0.0) || m_markers.empty()) return;
  const PassSweeps pass(*this);
  HDC hdc = dc->GetDC();
  const CKVRIntRect clip = Shrunk(m_visibleRect);
  const int oldMode = SetBkMode(hdc, TRANSPARENT);
  const int saved = SaveDC(hdc);
  IntersectClipRect(hdc, clip.left, clip.top, clip.right, clip.bottom);

  // Every marker is snapped first and the list sorted once, so that the
  // drawing walks a list that no longer moves.
  if (m_channel->Length > 0) {
    const double d = m_channel->GetSampleStep();
    // Markers up to half a sample step outside the data still snap. With samples at 0 to 10 and
    // step 1, a marker at 10.4 moves to 10 and one at 10.6 stays where it is.
    const double lo = m_channel->GetX(0) - d / 2, hi = m_channel->GetX(m_channel->Length - 1) + d / 2;
    for (auto& m : m_markers) {
      if (!m->m_atPoint || !(m->m_value >= lo && m->m_value <= hi)) continue;
      const double snapped = m_channel->GetX(m_channel->FindNearestIndex(m->m_value));
      if (snapped != m->m_value) {
        // Written directly, because SetValue would sort the list under this loop. Invalidating
        // only on a real move keeps drawing from requesting another redraw every time.
        m->m_value = snapped;
        Invalidate();
      }
    }
    // Snapping can change the order: an attached marker at 1.4 that moves to 1 passes a free one
    // at 1.2.
    SortMarkers();
  }
  for (unsigned i = 0; i < m_markers.size(); ++i) {
    // The index tells DrawMarker how many boxes were already placed in this pass. Types that are
    // not drawn get an empty box, so that an old position does not push later markers aside.
    CKVRPlotMarker& m = *m_markers[i];
    if (IsMarkerBox(m.m_type))
      DrawMarker(dc, m, i, clip);
    else if (IsMarkerLabel(m.m_type))
      DrawMarkerLabel(dc, m, clip);
    else
      m.m_box = CKVRIntRect();
  }
  RestoreDC(hdc, saved);
  SelectClipRgn(hdc, nullptr);
  // The mode was changed before SaveDC, so RestoreDC brings back the transparent mode and the
  // caller's mode has to be set separately.
  SetBkMode(hdc, oldMode);
}

void CKVRPlot::DrawMarker(CKVRDrawContext* dc, CKVRPlotMarker& marker, unsigned earlier,
                          const CKVRIntRect& clip) {
  // Cleared first, so that every early return leaves no box from an earlier drawing.
  marker.m_box = CKVRIntRect();
  if (dc == nullptr || m_channel == nullptr || m_xAxis == nullptr || m_yAxis == nullptr) return;
  double x = 0;
  int px = 0;
  if (!MarkerPlace(marker, TimeShift(), x, px)) return;
  const CKVRIntRect V = m_visibleRect.Normalized();
  const CKVRIntRect S = m_yAxis->m_scaleRect.Normalized();
  int py;
  if (marker.m_type == KVR_MARKER_BOX) {
    py = m_yAxis->ValueToPixel(m_yAxis->ToScale(OwnValueAt(marker.m_value)));
  } else {
    // Other box types sit at a fixed height, roughly four fifths up the scale: with a height of
    // 212, (848 - 12) / 5 gives 167 pixels above the bottom.
    py = S.bottom - (4 * S.Height() - 12) / 5;
  }
  if (py < int64_t(V.top) - 500 || py > int64_t(V.bottom) + 500) return;

  HDC hdc = dc->GetDC();
  const COLORREF c = COLORREF(marker.m_color == -1 ? GetColor() : marker.m_color);
  MarkerTools tools(hdc, c, marker, PlotSettings(Host()).PlotBackgroundColor);
  dc->SelectFont(marker.m_font, true);
  const TextBlock block =
      MeasureLines(*dc, m_markerMode == KVR_MARKERS_COMPACT ? CKVRString("!") : marker.m_text);
  const int w = block.w, l = block.l, E = int(block.lines.size()) * l;

  struct Candidate {
    int tx, ty;
    char side;  // the side of the box that faces the point
  };
  // Text origins in order of preference: three places left of the point, then above, below and
  // three to the right. For a point at (200, 100) and text of 60 by 20, the first origin is (120,
  // 75), and its box with 3 pixels of margin runs from (117, 72) to (183, 98).
  const Candidate candidates[8] = {{px - w - 20, py - 15 - E / 2, 'r'}, {px - w - 20, py + 15 - E / 2, 'r'},
                                   {px - w - 20, py - E / 2, 'r'},      {px - w / 2, py - E - 20, 'b'},
                                   {px - w / 2, py + 20, 't'},          {px + 20, py - 15 - E / 2, 'l'},
                                   {px + 20, py + 15 - E / 2, 'l'},     {px + 20, py - E / 2, 'l'}};
  const auto boxOf = [&](const Candidate& k) {
    return CKVRIntRect{k.tx - 3, k.ty - 3, k.tx + w + 3, k.ty + E + 3};
  };
  // Place 0 is the fallback if nothing scores. All places have the same area A. A box inside the
  // clip scores A plus its free part, a clipped one just its visible part, so a partly free box
  // inside the clip beats any clipped one. With A = 1716 and an overlap of 500, the score is 2932.
  int best = 0;
  int64_t bestScore = 0;
  int chosen = -1;
  for (int k = 0; k < 8 && chosen < 0; ++k) {
    const CKVRIntRect box = boxOf(candidates[k]);
    const int64_t A = Area(box);
    if (Inside(box, clip)) {
      if (k == 0) bestScore = A;
      // With nothing placed before, the first box that fits wins. DrawValueText also passes 0, so
      // its texts are not compared with the markers.
      if (earlier == 0) {
        chosen = k;
        break;
      }
      int64_t overlap = 0;
      for (unsigned j = 0; j < earlier && j < m_markers.size(); ++j) {
        overlap = OverlapArea(box, m_markers[j]->m_box);
        // The first earlier box that is touched decides the overlap; further ones are not added
        // up.
        if (overlap > 0) break;
      }
      // A box that covers nothing earlier is taken at once; one that lies
      // wholly within an earlier box scores lowest instead of being taken,
      // so that markers at one point do not hide each other.
      const int64_t U = A - overlap;
      if (overlap == 0) {
        chosen = k;
        break;
      }
      if (U + A > bestScore) {
        best = k;
        bestScore = U + A;
      }
    } else {
      const int64_t visible = OverlapArea(box, clip);
      if (visible > bestScore) {
        best = k;
        bestScore = visible;
      }
    }
  }
  if (chosen < 0) chosen = best;
  const Candidate& k = candidates[chosen];
  const CKVRIntRect box = boxOf(k);

  if (marker.m_type == KVR_MARKER_TOP_BOX) dc->DrawLine(px, S.top - 2, px, S.bottom + 1);
  DrawSymbol(dc, V, {px, py}, KVR_SYMBOL_DISC, c);
  POINT to{};
  switch (k.side) {
    // GDI leaves out the right and bottom edge of a rectangle, so the visible frame lies one pixel
    // further in on those sides.
    case 'r': to = {box.right - 1, (box.top + box.bottom) / 2}; break;
    case 'l': to = {box.left, (box.top + box.bottom) / 2}; break;
    case 'b': to = {px, box.bottom - 1}; break;
    default: to = {px, box.top}; break;
  }
  dc->DrawLine(px, py, to.x, to.y);
  // The box comes after the line and before the text, since its fill would otherwise cover the
  // letters.
  tools.Box(box);
  for (size_t i = 0; i < block.lines.size(); ++i) dc->TextOut(k.tx, k.ty + int(i) * l, block.lines[i]);
  dc->RestoreFont();
  // Stored last, for the markers that follow in this pass to avoid.
  marker.m_box = box;
}

void CKVRPlot::DrawMarkerLabel(CKVRDrawContext* dc, CKVRPlotMarker& marker, const CKVRIntRect& clip) {
  (void)clip;
  marker.m_box = CKVRIntRect();
  if (dc == nullptr || m_channel == nullptr || m_xAxis == nullptr || m_yAxis == nullptr) return;
  double x = 0;
  int px = 0;
  if (!MarkerPlace(marker, TimeShift(), x, px)) return;
  const CKVRIntRect F = m_fullRect.Normalized();
  HDC hdc = dc->GetDC();
  const COLORREF c = COLORREF(marker.m_color == -1 ? GetColor() : marker.m_color);
  MarkerTools tools(hdc, c, marker, PlotSettings(Host()).PlotBackgroundColor);

  const int rotation = marker.m_rotation == -90 ? 270 : marker.m_rotation;
  const bool upright = rotation == 90 || rotation == 270;
  CKVRFontDesc font(marker.m_font);
  // Font angles are in tenths of a degree, so 90 becomes 900.
  if (upright) font.Escapement = font.Orientation = rotation * 10;
  dc->SelectFont(font, true);
  // Measured unturned: the rotation below turns the block's size.
  CKVRFontDesc flat(marker.m_font);
  flat.Escapement = flat.Orientation = 0;
  CKVRDrawContext measure(hdc);
  measure.SelectFont(flat, true);
  const TextBlock block =
      MeasureLines(measure, m_markerMode == KVR_MARKERS_COMPACT ? CKVRString("!") : marker.m_text);
  // Puts the turned font back into the shared device context, where the drawing below needs it.
  measure.RestoreFont();
  const int n = int(block.lines.size());
  int w = block.w, l = block.l, ox = 0, oy = 0;
  // From here on, upright text uses w as the width of one column and l as the length of the lines.
  RotatedTextExtent(w, l, ox, oy, rotation);

  const auto triangleUp = [&](int t) {
    // The zigzag fills a small arrowhead, 7 pixels wide and 4 high, without needing a brush. Its
    // tip points at the edge of the plot.
    const POINT p[8] = {{px, t + 1},     {px - 3, t + 4}, {px + 3, t + 4}, {px + 2, t + 3},
                        {px - 2, t + 3}, {px - 1, t + 2}, {px + 1, t + 2}, {px, t + 1}};
    Polyline(hdc, p, 8);
  };
  const auto triangleDown = [&](int b) {
    const POINT p[8] = {{px, b - 1},     {px - 3, b - 4}, {px + 3, b - 4}, {px + 2, b - 3},
                        {px - 2, b - 3}, {px - 1, b - 2}, {px + 1, b - 2}, {px, b - 1}};
    Polyline(hdc, p, 8);
  };
  // a is the lower edge of the text block. For a top label with F.top 10 and two lines of 12, it
  // is 38, or 43 with a pointer, which leaves room for the arrowhead.
  int a;
  if (marker.m_type == KVR_MARKER_TOP_LABEL) {
    a = upright ? F.top + l + 4 : F.top + n * l + 4;
    if (marker.m_pointer) {
      a += 5;
      triangleUp(F.top);
    }
  } else if (marker.m_type == KVR_MARKER_MIDDLE_LABEL) {
    a = upright ? (F.top + F.bottom) / 2 + l / 2 : (F.top + F.bottom) / 2 + (n * l) / 2;
    if (marker.m_pointer) {
      triangleUp(F.top);
      triangleDown(F.bottom);
    }
  } else {
    a = F.bottom - 4;
    if (marker.m_pointer) {
      a = F.bottom - 8;
      triangleDown(F.bottom);
    }
  }

  CKVRIntRect box;
  const int o = px - int(int64_t(n) * w / 2);
  if (upright)
    box = {o - 3, a - l - 3, o + n * w + 3, a + 3};
  else
    box = {px - w / 2 - 3, a - n * l - 3, px - w / 2 + w + 3, a + 3};
  tools.Box(box);
  for (int i = 0; i < n; ++i) {
    if (rotation == 90) {
      dc->TextOut(o + i * w + w / 2 + ox, a - l / 2 - oy, block.lines[size_t(i)]);
    } else if (rotation == 270) {
      // Text turned by 270 degrees reads downwards with its first line at the right, so the
      // columns are filled in reverse: three lines appear from left to right as 2, 1, 0.
      dc->TextOut(o + i * w + w / 2 + ox, a - l / 2 - oy, block.lines[size_t(n - 1 - i)]);
    } else {
      // Positions are line centres, which ox and oy shift to the text origin. With a = 38 and two
      // lines of 12, the centres are at 20 and 32.
      dc->TextOut(px + ox, a - (n - 1) * l + i * l - l / 2 - oy, block.lines[size_t(i)]);
    }
  }
  dc->RestoreFont();
  marker.m_box = box;
}

void CKVRPlot::DrawValueText(CKVRDrawContext* dc, POINT p, double x, double value) {
  (void)p;  // the marker finds its own place from x
  if (dc == nullptr || m_yAxis == nullptr) return;
  CKVRString text, unit;
  FormatValue(m_yAxis->ToScale(value), text, unit);
  if (unit.GetLength() > 0) text << ' ' << unit;
  // A marker made from the curve's label template, for this one text.
  CKVRPlotMarker marker(this);
  marker.Assign(m_labelTemplate);
  // Set directly, since SetText and SetValue would invalidate the curve in the middle of drawing.
  // The marker lives only for this call and never joins the list.
  marker.m_text = text;
  marker.m_value = x;
  HDC hdc = dc->GetDC();
  const CKVRIntRect clip = Shrunk(m_visibleRect);
  const int saved = SaveDC(hdc);
  IntersectClipRect(hdc, clip.left, clip.top, clip.right, clip.bottom);
  // A template of the bottom label type draws no text here, and its box stays as constructed.
  if (IsMarkerBox(marker.m_type))
    DrawMarker(dc, marker, 0, clip);
  else if (marker.m_type != KVR_MARKER_BOTTOM_LABEL)
    DrawMarkerLabel(dc, marker, clip);
  RestoreDC(hdc, saved);
  SelectClipRgn(hdc, nullptr);
  CKVRIntRect cut;
  // Records just the visible part of the box that was drawn.
  if (cut.Intersect(marker.GetBox(), m_visibleRect.Normalized())) m_textBoxes.push_back(cut);
}
