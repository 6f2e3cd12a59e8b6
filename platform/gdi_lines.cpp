// Lines, shapes, pixels, fills and blits.
#include "platform/gdi.h"

#include "platform/gdi_raster.h"

using namespace gdi_detail;

// ---- lines and shapes -------------------------------------------------------

BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous) {
  // GetDC turns the handle into the context object; a handle it cannot resolve makes the call fail
  // with 0 before the caller's point is written.
  auto dc = GetDC(hdc);
  if (!dc) return 0;
  if (previous != nullptr) *previous = dc->st.pos;
  // A move to where the pen already is continues the line, and its dash
  // pattern with it; a move elsewhere starts the pattern again.
  if (dc->st.pos.x != x || dc->st.pos.y != y) dc->dashPos = 0;
  dc->st.pos = POINT{x, y};
  // The recorded move passes nullptr, since previous belongs to this caller and means nothing when
  // the record is replayed.
  KVR_KEEP(MoveToEx(t, x, y, nullptr));
  return 1;
}

BOOL GetCurrentPositionEx(HDC hdc, POINT* position) {
  auto dc = GetDC(hdc);
  if (!dc || position == nullptr) return 0;
  *position = dc->st.pos;
  return 1;
}

// Draws from the current position and moves it, also while recording, so that a following LineTo
// starts from the right point. dashPos is not reset here, so the dashes of joined lines run on.
BOOL LineTo(HDC hdc, int x, int y) {
  auto dc = GetDC(hdc);
  if (!dc) return 0;
  const POINT from = dc->st.pos;
  dc->st.pos = POINT{x, y};
  const POINT a = ToDevice(dc->st, from.x, from.y), b = ToDevice(dc->st, x, y);
  if (Recording(dc)) {
    Keep(*dc, [=](HDC t) { LineTo(t, x, y); });
    Grow(*dc, Normalised(a.x, a.y, Inc(b.x), Inc(b.y)));
    return 1;
  }
  Target t = TargetOf(*dc);
  PenSegment(*dc, t, a, b);
  return 1;
}

// Joins count points with count - 1 segments and leaves the current position as it was. Fewer than
// two points make no segment and return 0.
BOOL Polyline(HDC hdc, const POINT* points, int count) {
  auto dc = GetDC(hdc);
  if (!dc || points == nullptr || count < 2) return 0;
  const POINT saved = dc->st.pos;
  const bool recording = Recording(dc);
  if (recording) {
    // The points are copied into the record, because the caller's array need not live until
    // playback.
    std::vector<POINT> pts(points, points + count);
    Keep(*dc, [pts](HDC t) { Polyline(t, pts.data(), int(pts.size())); });
    for (int i = 0; i < count; ++i) {
      const POINT d = ToDevice(dc->st, points[i].x, points[i].y);
      Grow(*dc, RECT{d.x, d.y, Inc(d.x), Inc(d.y)});
    }
    return 1;
  }
  Target t = TargetOf(*dc);
  // The pattern starts at the first point and then runs on through the joints, as PenSegment
  // carries dashPos from one segment to the next.
  dc->dashPos = 0;
  for (int i = 0; i + 1 < count; ++i)
    PenSegment(*dc, t, ToDevice(dc->st, points[i].x, points[i].y),
               ToDevice(dc->st, points[i + 1].x, points[i + 1].y));
  dc->st.pos = saved;
  return 1;
}

// Fills first and outlines second, so the pen lies over the edge of the fill. Two points are
// accepted: ScanPolygon finds nothing to fill below three, and the outline runs there and back.
BOOL Polygon(HDC hdc, const POINT* points, int count) {
  auto dc = GetDC(hdc);
  if (!dc || points == nullptr || count < 2) return 0;
  std::vector<POINT> dev(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) dev[size_t(i)] = ToDevice(dc->st, points[i].x, points[i].y);
  if (Recording(dc)) {
    std::vector<POINT> pts(points, points + count);
    Keep(*dc, [pts](HDC t) { Polygon(t, pts.data(), int(pts.size())); });
    for (const POINT& d : dev) Grow(*dc, RECT{d.x, d.y, Inc(d.x), Inc(d.y)});
    return 1;
  }
  Target t = TargetOf(*dc);
  if (!t.Ok()) return 1;
  const BrushObj* brush = dc->st.brush.obj.get();
  if (brush != nullptr && brush->style != BS_NULL)
    FillSpans(t, ScanPolygon(dev, dc->st.fillMode, t.clip), 0, 0, ToPixel(brush->colour));
  dc->dashPos = 0;
  // The modulo closes the figure: with four points the last segment goes from 3 to 0. A thin
  // segment leaves out its end pixel, and the next one draws it as its start.
  for (int i = 0; i < count; ++i) PenSegment(*dc, t, dev[size_t(i)], dev[size_t((i + 1) % count)]);
  return 1;
}

namespace {
// Shared body of the three shape calls. The kind numbers are those of Shape::kind and must stay in
// step with it. A record calls the public function again with logical coordinates, so the box is
// mapped anew by the transform in force at playback.
BOOL ShapeCall(HDC hdc, int kind, int left, int top, int right, int bottom, int w, int h) {
  auto dc = GetDC(hdc);
  if (!dc) return 0;
  const RECT rc = RectToDevice(dc->st, left, top, right, bottom);
  if (Recording(dc)) {
    Keep(*dc, [=](HDC t) {
      if (kind == 0)
        Rectangle(t, left, top, right, bottom);
      else if (kind == 1)
        RoundRect(t, left, top, right, bottom, w, h);
      else
        Ellipse(t, left, top, right, bottom);
    });
    Grow(*dc, rc);
    return 1;
  }
  DrawShape(*dc, kind, rc, w, h);
  return 1;
}
}  // namespace

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  return ShapeCall(dc, 0, left, top, right, bottom, 0, 0);
}
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) {
  return ShapeCall(dc, 1, left, top, right, bottom, width, height);
}
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  return ShapeCall(dc, 2, left, top, right, bottom, 0, 0);
}

// On success returns the colour with its top byte cleared, which therefore cannot be mistaken for
// CLR_INVALID. A recording answers the same way without knowing whether the pixel will be visible
// at playback.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour) {
  auto dc = GetDC(hdc);
  if (!dc) return CLR_INVALID;
  const POINT d = ToDevice(dc->st, x, y);
  if (Recording(dc)) {
    Keep(*dc, [=](HDC t) { SetPixel(t, x, y, colour); });
    Grow(*dc, RECT{d.x, d.y, Inc(d.x), Inc(d.y)});
    return colour & 0xFFFFFF;
  }
  Target t = TargetOf(*dc);
  if (t.bmp == nullptr || !t.Inside(d.x, d.y)) return CLR_INVALID;
  t.At(d.x, d.y) = ToPixel(colour);
  return colour & 0xFFFFFF;
}

BOOL SetPixelV(HDC dc, int x, int y, COLORREF colour) { return SetPixel(dc, x, y, colour) != CLR_INVALID; }

COLORREF GetPixel(HDC hdc, int x, int y) {
  auto dc = GetDC(hdc);
  if (!dc || Recording(dc)) return CLR_INVALID;
  const POINT d = ToDevice(dc->st, x, y);
  Target t = TargetOf(*dc);
  if (t.bmp == nullptr || !t.Inside(d.x, d.y)) return CLR_INVALID;
  return ToColour(t.At(d.x, d.y));
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
  auto dc = GetDC(hdc);
  if (!dc) return 0;
  // The far corner is summed in 64 bits and clamped, so x = width = 2147483647 gives 2147483647
  // and an empty box instead of wrapping. Negative sizes put the corner before the point: 8 with
  // -3 gives 5 to 8.
  const RECT rc =
      RectToDevice(dc->st, x, y, int(std::clamp<int64_t>(int64_t(x) + width, INT32_MIN, INT32_MAX)),
                   int(std::clamp<int64_t>(int64_t(y) + height, INT32_MIN, INT32_MAX)));
  if (Recording(dc)) {
    // The brush is not part of this record: playback uses whichever brush the target has selected
    // by then. FillRect and FillRgn keep theirs.
    Keep(*dc, [=](HDC t) { PatBlt(t, x, y, width, height, rop); });
    Grow(*dc, rc);
    return 1;
  }
  PatRect(*dc, rc, rop, dc->st.brush.obj.get());
  return 1;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  auto dc = GetDC(hdc);
  if (!dc || rect == nullptr) return 0;
  auto b = GetBrush(brush);
  if (!b) return 0;
  const RECT r = *rect;
  const RECT rc = RectToDevice(dc->st, r.left, r.top, r.right, r.bottom);
  if (Recording(dc)) {
    // The record holds the brush object itself, so it does not depend on the caller's handle
    // staying valid. FillRect wants a handle, so playback lends one and takes it back.
    Keep(*dc, [r, b](HDC t) {
      HGDIOBJ h = AsHandle(Register(b));
      FillRect(t, &r, h);
      Unregister(h);
    });
    Grow(*dc, rc);
    return 1;
  }
  PatRect(*dc, rc, PATCOPY, b.get());
  return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  if (rect == nullptr) return 0;
  const RECT r = Normalised(rect->left, rect->top, rect->right, rect->bottom);
  if (IsEmpty(r)) return 1;
  // Strips one unit thick, inside the rectangle: {2, 2, 6, 5} gives {2, 2, 6, 3}, {2, 4, 6, 5},
  // {2, 2, 3, 5} and {5, 2, 6, 5}. Corners are painted twice, which does not show as FillRect
  // overwrites.
  const RECT sides[4] = {{r.left, r.top, r.right, r.top + 1},
                         {r.left, r.bottom - 1, r.right, r.bottom},
                         {r.left, r.top, r.left + 1, r.bottom},
                         {r.right - 1, r.top, r.right, r.bottom}};
  int ok = 1;
  for (const RECT& s : sides) ok &= FillRect(hdc, &s, brush);
  return ok;
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
  auto dc = GetDC(hdc);
  if (!dc || rect == nullptr) return 0;
  const RECT r = *rect;
  const RECT rc = RectToDevice(dc->st, r.left, r.top, r.right, r.bottom);
  if (Recording(dc)) {
    Keep(*dc, [r](HDC t) { InvertRect(t, &r); });
    Grow(*dc, rc);
    return 1;
  }
  PatRect(*dc, rc, DSTINVERT, nullptr);
  return 1;
}

BOOL FillRgn(HDC hdc, HRGN region, HBRUSH brush) {
  auto dc = GetDC(hdc);
  auto r = GetRegion(region);
  auto b = GetBrush(brush);
  if (!dc || !r || !b) return 0;
  if (Recording(dc)) {
    // The region is copied as it is now, since OffsetRgn or DeleteObject could change it before
    // playback; the brush object is shared.
    auto copy = std::make_shared<RegionObj>(*r);
    Keep(*dc, [copy, b](HDC t) {
      HGDIOBJ rh = AsHandle(Register(copy)), bh = AsHandle(Register(b));
      FillRgn(t, rh, bh);
      Unregister(rh);
      Unregister(bh);
    });
    RECT box;
    r->Box(&box);
    if (!r->spans.empty()) Grow(*dc, BoxToDevice(dc->st, box));
    return 1;
  }
  Target t = TargetOf(*dc);
  if (!t.Ok() || b->style == BS_NULL) return 1;
  FillRegionSpans(dc->st, t, r->spans, ToPixel(b->colour));
  return 1;
}

BOOL PaintRgn(HDC hdc, HRGN region) {
  auto dc = GetDC(hdc);
  if (!dc || !dc->st.brush.obj) return 0;
  // The selected brush may have lost its handle; lend it a short-lived one.
  HGDIOBJ h = AsHandle(Register(dc->st.brush.obj));
  const BOOL ok = FillRgn(hdc, region, h);
  Unregister(h);
  return ok;
}

BOOL BitBlt(HDC hdest, int x, int y, int width, int height, HDC hsource, int sx, int sy, DWORD rop) {
  auto dest = GetDC(hdest);
  if (!dest) return 0;
  const bool needsSource =
      rop == SRCCOPY || rop == SRCPAINT || rop == SRCAND || rop == SRCINVERT || rop == NOTSRCCOPY;
  // Operations outside the list above go to PatBlt before hsource is looked up, so a null source
  // is accepted for them.
  if (!needsSource) return PatBlt(hdest, x, y, width, height, rop);
  auto src = GetDC(hsource);
  if (!src) return 0;
  BitmapObj* sb = SurfaceOf(*src);
  if (sb == nullptr) return 0;
  const POINT d0 = ToDevice(dest->st, x, y);
  const POINT s0 = ToDevice(src->st, sx, sy);
  if (width < 0 || height < 0) return 0;
  // The part of the copy that lies inside the source bitmap.
  const int64_t i0 = std::max<int64_t>(0, -int64_t(s0.x)), j0 = std::max<int64_t>(0, -int64_t(s0.y));
  // With s0.x = -5, a source 4 wide and a large width, i0 is 5 and i1 is 9: columns 5 to 8 of the
  // copy have source pixels. An i1 not above i0 means there is no overlap.
  const int64_t i1 = std::min<int64_t>(width, int64_t(sb->width) - s0.x);
  const int64_t j1 = std::min<int64_t>(height, int64_t(sb->height) - s0.y);
  if (Recording(dest)) {
    // The source pixels are copied now; the source may be gone at replay.
    auto snap = std::make_shared<BitmapObj>();
    snap->width = int(std::max<int64_t>(0, i1 - i0));
    snap->height = int(std::max<int64_t>(0, j1 - j0));
    snap->px.assign(size_t(snap->width) * size_t(snap->height), 0);
    for (int j = 0; j < snap->height; ++j)
      for (int i = 0; i < snap->width; ++i)
        snap->px[size_t(j) * size_t(snap->width) + size_t(i)] =
            sb->px[size_t(s0.y + j0 + j) * size_t(sb->width) + size_t(s0.x + i0 + i)];
    const int ox = int(x + i0), oy = int(y + j0), w = snap->width, h = snap->height;
    Keep(*dest, [snap, ox, oy, w, h, rop](HDC t) {
      HDC mem = CreateCompatibleDC(nullptr);
      HGDIOBJ bh = AsHandle(Register(snap));
      SelectObject(mem, bh);
      BitBlt(t, ox, oy, w, h, mem, 0, 0, rop);
      DeleteDC(mem);
      Unregister(bh);
    });
    if (w > 0 && h > 0) Grow(*dest, RECT{LONG(d0.x + i0), LONG(d0.y + j0), LONG(d0.x + i1), LONG(d0.y + j1)});
    return 1;
  }
  Target t = TargetOf(*dest);
  if (!t.Ok()) return 1;
  // Work on a copy when source and destination are one bitmap.
  std::vector<uint32_t> copy;
  const uint32_t* spx = sb->px.data();
  if (sb == t.bmp) {
    copy = sb->px;
    spx = copy.data();
  }
  // The clip is expressed as offsets into the copy and cuts the range further, so the loops visit
  // visible pixels that have a source. 64 bits keep the subtraction from overflowing.
  const int64_t jb = std::max(j0, int64_t(t.clip.top) - d0.y),
                je = std::min(j1, int64_t(t.clip.bottom) - d0.y);
  const int64_t ib = std::max(i0, int64_t(t.clip.left) - d0.x),
                ie = std::min(i1, int64_t(t.clip.right) - d0.x);
  for (int64_t j = jb; j < je; ++j) {
    const int64_t dy = int64_t(d0.y) + j, vy = int64_t(s0.y) + j;
    for (int64_t i = ib; i < ie; ++i) {
      const int64_t dx = int64_t(d0.x) + i, vx = int64_t(s0.x) + i;
      // The unused fourth byte is dropped, which also lets SRCAND go without a mask of its own.
      const uint32_t s = spx[size_t(vy) * size_t(sb->width) + size_t(vx)] & 0xFFFFFF;
      uint32_t& p = t.At(int(dx), int(dy));
      switch (rop) {
        case SRCCOPY: p = s; break;
        case SRCPAINT: p = (p | s) & 0xFFFFFF; break;
        case SRCAND: p = p & s; break;
        case SRCINVERT: p = (p ^ s) & 0xFFFFFF; break;
        case NOTSRCCOPY: p = ~s & 0xFFFFFF; break;
        default: break;
      }
    }
  }
  return 1;
}
