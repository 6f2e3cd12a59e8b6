// Drawing objects: pens, brushes, fonts, bitmaps and regions.
#include "platform/gdi.h"

#include "platform/gdi_raster.h"

using namespace gdi_detail;

// ---- objects ------------------------------------------------------------------

HPEN CreatePen(int style, int width, COLORREF colour) {
  // An unknown style becomes a solid pen, so it never makes the call fail.
  if (style < PS_SOLID || style > PS_INSIDEFRAME) style = PS_SOLID;
  auto p = std::make_shared<PenObj>();
  p->style = style;
  // Zero and negative widths become 1, so a stored pen is at least one pixel wide.
  p->width = std::max(1, width);
  // Keeps the three colour bytes and drops the top byte, which would otherwise come back through
  // GetObject.
  p->colour = colour & 0xFFFFFF;
  return AsHandle(Register(p));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (pen == nullptr) return nullptr;
  // The width is a POINT, of which x is the width; y is ignored.
  return CreatePen(int(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  auto b = std::make_shared<BrushObj>();
  b->colour = colour & 0xFFFFFF;
  return AsHandle(Register(b));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (brush == nullptr) return nullptr;
  auto b = std::make_shared<BrushObj>();
  // Every style but BS_NULL is stored as solid, and lbHatch is not carried over.
  b->style = brush->lbStyle == BS_NULL ? BS_NULL : BS_SOLID;
  b->colour = brush->lbColor & 0xFFFFFF;
  return AsHandle(Register(b));
}

HFONT CreateFontIndirect(const LOGFONT* font) {
  if (font == nullptr) return nullptr;
  auto f = std::make_shared<FontObj>();
  f->lf = *font;
  // The caller's array may be filled to its last byte with no terminator, so the copy is cut there
  // before anything reads it as a string.
  f->lf.lfFaceName[LF_FACESIZE - 1] = '\0';
  return AsHandle(Register(f));
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                 DWORD quality, DWORD pitchAndFamily, const char* faceName) {
  LOGFONT lf;
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = BYTE(italic);
  lf.lfUnderline = BYTE(underline);
  lf.lfStrikeOut = BYTE(strikeOut);
  lf.lfCharSet = BYTE(charSet);
  lf.lfOutPrecision = BYTE(outPrecision);
  lf.lfClipPrecision = BYTE(clipPrecision);
  lf.lfQuality = BYTE(quality);
  lf.lfPitchAndFamily = BYTE(pitchAndFamily);
  // Copies at most LF_FACESIZE - 1 characters. strncpy adds no terminator to a name that long;
  // CreateFontIndirect writes the last byte.
  if (faceName != nullptr) std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  // Besides the limit on each side, the area may not exceed 2^28 pixels, which is 1 GiB at four
  // bytes each: 32768 x 8192 just passes, 32768 x 8193 does not. A zero side is accepted and gives
  // an empty bitmap.
  if (planes != 1 || bitsPerPixel != 32 || width < 0 || height < 0 || width > 32768 || height > 32768 ||
      int64_t(width) * height > (int64_t(1) << 28))
    return nullptr;
  auto b = std::make_shared<BitmapObj>();
  b->width = width;
  b->height = height;
  b->px.assign(size_t(width) * size_t(height), 0);
  // No length is passed, so bits must hold width * height * 4 bytes, rows from the top without
  // padding.
  if (bits != nullptr && !b->px.empty()) std::memcpy(b->px.data(), bits, b->px.size() * 4);
  return AsHandle(Register(b));
}

int SetDisplayBitsPerPixel(int bits) {
  if (bits != 32 && bits != 24 && bits != 16) return 0;
  // Stores the new depth and returns the old one in a single step. Bitmaps that already exist keep
  // the depth they were made with.
  return g_displayBits.exchange(bits);
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  // Negative sizes become an empty bitmap instead of a failure; sizes over CreateBitmap's limits
  // still give a null handle.
  HBITMAP h = CreateBitmap(std::max(0, width), std::max(0, height), 1, 32, nullptr);
  // The pixel array stays at 32 bits per pixel. This field sets the depth that GetObject reports
  // and that GetBitmapBits and SetBitmapBits convert to and from.
  if (auto b = GetBitmap(h)) b->bits = g_displayBits.load();
  return h;
}

namespace {
// One pixel of a 24- or 16-bit row (bytes B, G, R, or a 5-6-5 word) to and
// from the 32-bit form.
void PackPixel(uint32_t p, int bits, unsigned char* out) {
  if (bits == 24) {
    out[0] = uint8_t(p);
    out[1] = uint8_t(p >> 8);
    out[2] = uint8_t(p >> 16);
  } else {
    const unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    // The low bits of each channel are lost. For 0xFF8040 the parts are 31, 32 and 8, so the word
    // is 0xFC08, stored low byte first as 08 FC.
    const unsigned w = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    out[0] = uint8_t(w);
    out[1] = uint8_t(w >> 8);
  }
}

uint32_t UnpackPixel(const unsigned char* in, int bits) {
  if (bits == 24) return uint32_t(in[0]) | (uint32_t(in[1]) << 8) | (uint32_t(in[2]) << 16);
  const unsigned w = unsigned(in[0]) | (unsigned(in[1]) << 8);
  const unsigned r = (w >> 11) & 31, g = (w >> 5) & 63, b = w & 31;
  // The high bits of each channel are repeated in its empty low bits, so that full intensity
  // returns as 255 and not 248. The word 0xFC08 becomes 0xFF8240.
  return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}
}  // namespace

LONG GetBitmapBits(HBITMAP bitmap, LONG bytes, void* bits) {
  auto b = GetBitmap(bitmap);
  // The count is signed; a negative one would turn into a huge size in the cast below.
  if (!b || bits == nullptr || bytes <= 0) return 0;
  if (b->bits == 32) {
    const size_t n = std::min(size_t(bytes), b->px.size() * 4);
    if (n > 0) std::memcpy(bits, b->px.data(), n);  // an empty bitmap has no array to copy
    return LONG(n);
  }
  const int64_t stride = b->Stride(), total = std::min<int64_t>(bytes, stride * b->height);
  unsigned char* out = static_cast<unsigned char*>(bits);
  // Clears row padding and any tail too short for a whole pixel, so the caller gets no undefined
  // bytes.
  std::memset(out, 0, size_t(total));
  const int size = b->bits / 8;
  for (int64_t j = 0; j < b->height; ++j)
    for (int64_t i = 0; i < b->width; ++i) {
      const int64_t at = j * stride + i * size;
      // Offsets only grow, so the first pixel that does not fit ends the copy. With 8 bytes asked
      // of a 24-bit row, pixels 0 and 1 fill bytes 0 to 5, bytes 6 and 7 stay zero, and 8 is
      // returned.
      if (at + size > total) return LONG(total);
      PackPixel(b->px[size_t(j * b->width + i)], b->bits, out + at);
    }
  return LONG(total);
}

LONG SetBitmapBits(HBITMAP bitmap, DWORD bytes, const void* bits) {
  auto b = GetBitmap(bitmap);
  // Stock bitmaps are shared, so their pixels cannot be overwritten.
  if (!b || bits == nullptr || b->stock) return 0;
  if (b->bits == 32) {
    const size_t n = std::min(size_t(bytes), b->px.size() * 4);
    if (n > 0) std::memcpy(b->px.data(), bits, n);
    return LONG(n);
  }
  const int64_t stride = b->Stride(), total = std::min<int64_t>(bytes, stride * b->height);
  const unsigned char* in = static_cast<const unsigned char*>(bits);
  const int size = b->bits / 8;
  for (int64_t j = 0; j < b->height; ++j)
    for (int64_t i = 0; i < b->width; ++i) {
      const int64_t at = j * stride + i * size;
      // A pixel whose bytes are not all supplied keeps its old value, as do those after it, though
      // the leftover bytes count in the result.
      if (at + size > total) return LONG(total);
      b->px[size_t(j * b->width + i)] = UnpackPixel(in + at, b->bits);
    }
  return LONG(total);
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto r = std::make_shared<RegionObj>();
  const RECT rc = Intersect(Normalised(left, top, right, bottom), kRegionArea);
  // One span per row, with right and bottom excluded. An empty rectangle still yields a valid
  // handle, to a region without spans.
  for (int y = rc.top; y < rc.bottom; ++y)
    if (rc.right > rc.left) r->spans.push_back({y, int(rc.left), int(rc.right)});
  return AsHandle(Register(r));
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  if (points == nullptr || count < 0) return nullptr;
  auto r = std::make_shared<RegionObj>();
  r->spans = ScanPolygon(std::vector<POINT>(points, points + count),
                         fillMode == WINDING ? WINDING : ALTERNATE, kRegionArea);
  return AsHandle(Register(r));
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  auto r = std::make_shared<RegionObj>();
  const RECT rc = Normalised(left, top, right, bottom);
  const double cx = (double(rc.left) + rc.right) / 2, cy = (double(rc.top) + rc.bottom) / 2;
  const double ax = (double(rc.right) - rc.left) / 2, ay = (double(rc.bottom) - rc.top) / 2;
  // Only the rows and columns are clipped; centre and radii come from the full rectangle, so an
  // ellipse reaching past the region area keeps its shape.
  const RECT rows = Intersect(rc, kRegionArea);
  if (ax > 0 && ay > 0) {
    for (int y = rows.top; y < rows.bottom; ++y) {
      const double v = (y + 0.5 - cy) / ay;
      // Keeps the square root below from a negative argument.
      if (v * v > 1.0) continue;
      const double hw = ax * std::sqrt(1.0 - v * v);
      // A pixel belongs to the ellipse when its centre lies inside. For the box 0, 0, 4, 4, row 0
      // has v = -0.75 and hw about 1.32, giving x0 = 1 and x1 = 3, so pixels 1 and 2; row 1 spans
      // 0 to 4.
      const int x0 = int(std::max(std::ceil(cx - hw - 0.5), double(rows.left)));
      const int x1 = int(std::min(std::floor(cx + hw - 0.5) + 1, double(rows.right)));
      if (x1 > x0) r->spans.push_back({y, x0, x1});
    }
  }
  return AsHandle(Register(r));
}

BOOL PtInRegion(HRGN region, int x, int y) {
  auto r = GetRegion(region);
  if (!r) return 0;
  for (const Span& s : r->spans)
    if (s.y == y && x >= s.x0 && x < s.x1) return 1;
  return 0;
}

int GetRgnBox(HRGN region, RECT* box) {
  auto r = GetRegion(region);
  if (!r || box == nullptr) return RGN_ERROR;
  r->Box(box);
  if (r->spans.empty()) return NULLREGION;
  // A rectangle has exactly one span per row of its box, each as wide as the box; any gap, step or
  // second span in a row makes the region complex.
  return r->spans.size() == size_t(box->bottom - box->top) &&
                 std::all_of(r->spans.begin(), r->spans.end(),
                             [box](const Span& s) { return s.x0 == box->left && s.x1 == box->right; })
             ? SIMPLEREGION
             : COMPLEXREGION;
}

int OffsetRgn(HRGN region, int dx, int dy) {
  auto r = GetRegion(region);
  if (!r) return RGN_ERROR;
  // Like a new region, the moved one keeps to the region area: what leaves it
  // is cut off, so that repeated moves cannot overflow.
  std::vector<Span> moved;
  moved.reserve(r->spans.size());
  for (const Span& s : r->spans) {
    const int64_t y = int64_t(s.y) + dy;
    const int64_t x0 = std::max<int64_t>(int64_t(s.x0) + dx, kRegionArea.left);
    const int64_t x1 = std::min<int64_t>(int64_t(s.x1) + dx, kRegionArea.right);
    if (y >= kRegionArea.top && y < kRegionArea.bottom && x1 > x0)
      moved.push_back({int(y), int(x0), int(x1)});
  }
  // The region changes in place, so its handle stays valid. Parts cut off at the border are gone
  // and do not return when it is moved back.
  r->spans.swap(moved);
  return r->spans.empty() ? NULLREGION : COMPLEXREGION;
}

HGDIOBJ GetStockObject(int which) { return Stock(which); }

int KVRLiveGdiObjectCount() {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  int n = 0;
  for (const auto& [id, o] : t.objects)
    if (!o->stock) ++n;
  return n;
}

BOOL RebindSurfaceDC(HDC hdc, HBITMAP surface) {
  auto dc = GetDC(hdc);
  auto b = GetBitmap(surface);
  if (!dc || !b || dc->type != DCObj::Surface) return 0;
  if (b == dc->surface) return 1;
  Hold(b.get(), 1);
  // dc->surface must still be the old bitmap here, so that its hold is given up before the pointer
  // is replaced and the counts stay balanced.
  Hold(dc->surface.get(), -1);
  dc->surface = b;
  return 1;
}

BOOL DeleteObject(HGDIOBJ object) {
  if (object == nullptr) return 0;
  Table& t = T();
  // Must stay declared before the lock guard: locals are destroyed in reverse order, so the mutex
  // is released first and the object's destructor runs after it.
  std::shared_ptr<Obj> doomed;  // released outside the lock
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(object));
  // Contexts and metafiles are refused because DeleteDC and DeleteEnhMetaFile dispose of them.
  if (it == t.objects.end() || it->second->kind == Kind::DC || it->second->kind == Kind::Metafile) return 0;
  // Deleting a stock object reports success but leaves it in place, even while it is selected.
  if (it->second->stock) return 1;
  if (it->second->selections > 0) return 0;  // still selected into a context
  doomed = std::move(it->second);
  t.objects.erase(it);
  return 1;
}

int GetObject(HGDIOBJ object, int bytes, void* out) {
  // This reference keeps the object alive while its fields are copied, even if its handle is
  // deleted meanwhile.
  std::shared_ptr<Obj> o = Lookup(object);
  if (!o || out == nullptr) return 0;
  switch (o->kind) {
    case Kind::Pen: {
      // A buffer that is too small gets nothing, not a partial structure; the same holds for the
      // other kinds below.
      if (bytes < int(sizeof(LOGPEN))) return 0;
      const PenObj& p = static_cast<const PenObj&>(*o);
      LOGPEN lp;
      lp.lopnStyle = UINT(p.style);
      lp.lopnWidth.x = p.width;
      lp.lopnColor = p.colour;
      std::memcpy(out, &lp, sizeof lp);
      return sizeof lp;
    }
    case Kind::Brush: {
      if (bytes < int(sizeof(LOGBRUSH))) return 0;
      const BrushObj& b = static_cast<const BrushObj&>(*o);
      LOGBRUSH lb;
      lb.lbStyle = b.style;
      lb.lbColor = b.colour;
      std::memcpy(out, &lb, sizeof lb);
      return sizeof lb;
    }
    case Kind::Font: {
      if (bytes < int(sizeof(LOGFONT))) return 0;
      std::memcpy(out, &static_cast<const FontObj&>(*o).lf, sizeof(LOGFONT));
      return sizeof(LOGFONT);
    }
    case Kind::Bitmap: {
      if (bytes < int(sizeof(BITMAP))) return 0;
      const BitmapObj& b = static_cast<const BitmapObj&>(*o);
      BITMAP bm;
      bm.bmWidth = b.width;
      bm.bmHeight = b.height;
      // The row size follows the bitmap's own depth, not the 32-bit storage. bmBits stays null, so
      // pixels are read through GetBitmapBits.
      bm.bmWidthBytes = LONG(b.Stride());
      bm.bmBitsPixel = WORD(b.bits);
      std::memcpy(out, &bm, sizeof bm);
      return sizeof bm;
    }
    default: return 0;
  }
}

DWORD GetObjectType(HGDIOBJ object) {
  std::shared_ptr<Obj> o = Lookup(object);
  if (!o) return 0;
  switch (o->kind) {
    case Kind::Pen: return OBJ_PEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Font: return OBJ_FONT;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Region: return OBJ_REGION;
    case Kind::DC: {
      const DCObj& d = static_cast<const DCObj&>(*o);
      // A context that is neither memory nor recording, such as a window surface, reports as a
      // plain OBJ_DC.
      return d.type == DCObj::Memory ? OBJ_MEMDC : (d.type == DCObj::Recording ? OBJ_ENHMETADC : OBJ_DC);
    }
    default: return 0;
  }
}
