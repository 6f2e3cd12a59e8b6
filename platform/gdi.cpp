#include "platform/gdi.h"

#include <atomic>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/font.h"

namespace {

enum class Kind { Pen, Brush, Font, Bitmap, Region, DC, Metafile };

struct Obj {
  explicit Obj(Kind k) : kind(k) {}
  // A copy is a new object: no context holds it yet.
  Obj(const Obj& other) : kind(other.kind), stock(other.stock) {}
  Obj& operator=(const Obj&) = delete;
  virtual ~Obj() = default;
  Kind kind;
  bool stock = false;
  // How many contexts hold the object selected (a window surface counts as
  // one); such an object cannot be deleted, and a bitmap is held by one
  // context at most.
  std::atomic<int> selections{0};
};

struct PenObj : Obj {
  PenObj() : Obj(Kind::Pen) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF colour = 0;
};

struct BrushObj : Obj {
  BrushObj() : Obj(Kind::Brush) {}
  UINT style = BS_SOLID;
  COLORREF colour = 0;
};

LONG ClampToLongValue(double v) {
  if (!(v == v)) return 0;
  return LONG(std::lround(std::clamp(v, -2147483647.0, 2147483647.0)));
}

struct FontObj : Obj {
  FontObj() : Obj(Kind::Font) {}
  LOGFONT lf;
  std::mutex mutex;
  std::map<std::tuple<int, int, int>, std::shared_ptr<CKVRRealFont>> realised;  // escapement, height, width

  // The face at an escapement and a scale (world transforms scale text).
  std::shared_ptr<CKVRRealFont> Real(int escapement, double scale) {
    LOGFONT r = lf;
    r.lfEscapement = escapement;
    if (scale != 1.0) {
      r.lfHeight = ClampToLongValue(r.lfHeight * scale);
      if (r.lfHeight == 0) r.lfHeight = lf.lfHeight < 0 ? -1 : 1;
      r.lfWidth = ClampToLongValue(r.lfWidth * scale);
    }
    std::lock_guard<std::mutex> lock(mutex);
    const auto key = std::make_tuple(escapement, int(r.lfHeight), int(r.lfWidth));
    auto it = realised.find(key);
    if (it != realised.end()) return it->second;
    std::shared_ptr<CKVRRealFont> f = CKVRRealFont::Realize(r);
    realised[key] = f;
    return f;
  }
};

struct BitmapObj : Obj {
  BitmapObj() : Obj(Kind::Bitmap) {}
  int width = 0;
  int height = 0;
  // The depth its bits are given and taken in: 32, or the 24 or 16 bits of a
  // display that compatible bitmaps follow. The pixels are kept in 32 bits.
  int bits = 32;
  std::vector<uint32_t> px;  // 0x00RRGGBB: bytes B, G, R, X in memory
  // Bytes per row of the bits: rows of 24 and 16 bits are padded to words.
  int64_t Stride() const { return bits == 32 ? int64_t(width) * 4 : (int64_t(width) * bits + 15) / 16 * 2; }
};

std::atomic<int> g_displayBits{32};

struct Span {
  int y, x0, x1;  // x1 exclusive
};

struct RegionObj : Obj {
  RegionObj() : Obj(Kind::Region) {}
  std::vector<Span> spans;
  void Box(RECT* box) const {
    RECT b;
    if (!spans.empty()) {
      b.left = b.top = INT32_MAX;
      b.right = b.bottom = INT32_MIN;
      for (const Span& s : spans) {
        b.left = std::min(b.left, s.x0);
        b.right = std::max(b.right, s.x1);
        b.top = std::min(b.top, s.y);
        b.bottom = std::max(b.bottom, s.y + 1);
      }
    }
    *box = b;
  }
};

template <class T>
struct Sel {
  HGDIOBJ handle = nullptr;
  std::shared_ptr<T> obj;
};

struct DCState {
  Sel<PenObj> pen;
  Sel<BrushObj> brush;
  Sel<FontObj> font;
  Sel<BitmapObj> bitmap;
  COLORREF text = 0;
  COLORREF bk = 0xFFFFFF;
  int bkMode = OPAQUE;
  UINT align = TA_LEFT | TA_TOP;
  int fillMode = ALTERNATE;
  int extra = 0;
  int graphicsMode = GM_COMPATIBLE;
  XFORM xf;
  bool hasClip = false;
  RECT clip;
  POINT pos;
};

using Record = std::function<void(HDC)>;

struct MetaObj : Obj {
  MetaObj() : Obj(Kind::Metafile) {}
  std::vector<Record> records;
  RECT frame;  // device pixels of the recording
  bool hasFrame = false;
  RECT bounds;
  bool hasBounds = false;
};

struct DCObj : Obj {
  enum Type { Memory, Surface, Recording };
  explicit DCObj(Type t) : Obj(Kind::DC), type(t) {}
  Type type;
  DCState st;
  std::vector<DCState> saved;
  int dashPos = 0;
  std::shared_ptr<BitmapObj> surface;  // Surface type
  // Recording.
  std::shared_ptr<MetaObj> meta;
  int refWidth = 1920, refHeight = 1080;
  ~DCObj() override;
};

void Hold(Obj* o, int delta) {
  if (o != nullptr && !o->stock) o->selections += delta;
}

void HoldState(const DCState& st, int delta) {
  Hold(st.pen.obj.get(), delta);
  Hold(st.brush.obj.get(), delta);
  Hold(st.font.obj.get(), delta);
  Hold(st.bitmap.obj.get(), delta);
}

DCObj::~DCObj() {
  HoldState(st, -1);
  Hold(surface.get(), -1);
}

// The handle table. Handles are numbers that are never reused, so a stale
// handle can never name a newer object.
struct Table {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<Obj>> objects;
  uintptr_t next = 0x10000;
  std::map<int, HGDIOBJ> stock;
};

Table& T() {
  static Table t;
  return t;
}

uintptr_t Register(std::shared_ptr<Obj> o) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  const uintptr_t id = t.next;
  t.next += 4;
  t.objects.emplace(id, std::move(o));
  return id;
}

HGDIOBJ AsHandle(uintptr_t id) { return reinterpret_cast<HGDIOBJ>(id); }

// Takes back a short-lived handle lent to an object (stock objects included).
void Unregister(HGDIOBJ h) {
  Table& t = T();
  std::shared_ptr<Obj> doomed;
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
  if (it == t.objects.end()) return;
  doomed = std::move(it->second);
  t.objects.erase(it);
}

std::shared_ptr<Obj> Lookup(const void* h) {
  if (h == nullptr) return nullptr;
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
  return it == t.objects.end() ? nullptr : it->second;
}

template <class T, Kind K>
std::shared_ptr<T> LookupAs(const void* h) {
  std::shared_ptr<Obj> o = Lookup(h);
  if (!o || o->kind != K) return nullptr;
  return std::static_pointer_cast<T>(o);
}

std::shared_ptr<DCObj> GetDC(HDC h) { return LookupAs<DCObj, Kind::DC>(h); }
std::shared_ptr<PenObj> GetPen(const void* h) { return LookupAs<PenObj, Kind::Pen>(h); }
std::shared_ptr<BrushObj> GetBrush(const void* h) { return LookupAs<BrushObj, Kind::Brush>(h); }
std::shared_ptr<FontObj> GetFont(const void* h) { return LookupAs<FontObj, Kind::Font>(h); }
std::shared_ptr<BitmapObj> GetBitmap(const void* h) { return LookupAs<BitmapObj, Kind::Bitmap>(h); }
std::shared_ptr<RegionObj> GetRegion(const void* h) { return LookupAs<RegionObj, Kind::Region>(h); }
std::shared_ptr<MetaObj> GetMeta(const void* h) { return LookupAs<MetaObj, Kind::Metafile>(h); }

inline uint32_t ToPixel(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF ToColour(uint32_t p) { return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF); }

RECT Normalised(int l, int t, int r, int b) {
  RECT rc;
  rc.left = std::min(l, r);
  rc.right = std::max(l, r);
  rc.top = std::min(t, b);
  rc.bottom = std::max(t, b);
  return rc;
}

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r;
  r.left = std::max(a.left, b.left);
  r.top = std::max(a.top, b.top);
  r.right = std::min(a.right, b.right);
  r.bottom = std::min(a.bottom, b.bottom);
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Drawing target of one operation: the bitmap and the rectangle that may be
// touched (bitmap bounds cut by the clip rectangle).
struct Target {
  BitmapObj* bmp = nullptr;
  RECT clip;
  bool Ok() const { return bmp != nullptr && !IsEmpty(clip); }
  bool Inside(int x, int y) const {
    return x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
  }
  uint32_t& At(int x, int y) { return bmp->px[size_t(y) * size_t(bmp->width) + size_t(x)]; }
  void Put(int x, int y, uint32_t p) {
    if (Inside(x, y)) At(x, y) = p;
  }
  void HSpan(int y, int x0, int x1, uint32_t p) {  // [x0, x1)
    if (y < clip.top || y >= clip.bottom) return;
    x0 = std::max(x0, int(clip.left));
    x1 = std::min(x1, int(clip.right));
    for (int x = x0; x < x1; ++x) At(x, y) = p;
  }
};

BitmapObj* SurfaceOf(DCObj& dc) {
  if (dc.type == DCObj::Surface) return dc.surface.get();
  // The 1 x 1 bitmap of a fresh memory context is shared: nothing draws on it.
  if (dc.type == DCObj::Memory && dc.st.bitmap.obj && !dc.st.bitmap.obj->stock) return dc.st.bitmap.obj.get();
  return nullptr;
}

Target TargetOf(DCObj& dc) {
  Target t;
  t.bmp = SurfaceOf(dc);
  if (t.bmp == nullptr) return t;
  RECT full;
  full.right = t.bmp->width;
  full.bottom = t.bmp->height;
  t.clip = dc.st.hasClip ? Intersect(full, dc.st.clip) : full;
  return t;
}

bool HasTransform(const DCState& st) {
  const XFORM& x = st.xf;
  return st.graphicsMode == GM_ADVANCED &&
         !(x.eM11 == 1 && x.eM12 == 0 && x.eM21 == 0 && x.eM22 == 1 && x.eDx == 0 && x.eDy == 0);
}

// One past a coordinate, for the right and bottom edge of a pixel's box.
LONG Inc(LONG v) { return v == INT32_MAX ? v : v + 1; }

// Device coordinates of wild values stay inside the int range.
LONG ClampToLong(double v) {
  if (!(v == v)) return 0;
  return LONG(std::clamp(v, -2147483647.0, 2147483647.0));
}

POINT ToDevice(const DCState& st, int x, int y) {
  if (!HasTransform(st)) return POINT{x, y};
  const XFORM& f = st.xf;
  const double dx = x * double(f.eM11) + y * double(f.eM21) + f.eDx;
  const double dy = x * double(f.eM12) + y * double(f.eM22) + f.eDy;
  return POINT{ClampToLong(std::floor(dx + 0.5)), ClampToLong(std::floor(dy + 0.5))};
}

RECT RectToDevice(const DCState& st, int l, int t, int r, int b) {
  const POINT a = ToDevice(st, l, t);
  const POINT c = ToDevice(st, r, b);
  return Normalised(a.x, a.y, c.x, c.y);
}

XFORM Compose(const XFORM& a, const XFORM& b) {  // a then b
  XFORM r;
  r.eM11 = a.eM11 * b.eM11 + a.eM12 * b.eM21;
  r.eM12 = a.eM11 * b.eM12 + a.eM12 * b.eM22;
  r.eM21 = a.eM21 * b.eM11 + a.eM22 * b.eM21;
  r.eM22 = a.eM21 * b.eM12 + a.eM22 * b.eM22;
  r.eDx = a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx;
  r.eDy = a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy;
  return r;
}

// Recording: the operation is kept for replay, and the bounds grow by the
// device rectangle it touches.
void Grow(DCObj& dc, const RECT& r) {
  MetaObj& m = *dc.meta;
  if (!m.hasBounds) {
    m.bounds = r;
    m.hasBounds = true;
    return;
  }
  m.bounds.left = std::min(m.bounds.left, r.left);
  m.bounds.top = std::min(m.bounds.top, r.top);
  m.bounds.right = std::max(m.bounds.right, r.right);
  m.bounds.bottom = std::max(m.bounds.bottom, r.bottom);
}

void Keep(DCObj& dc, Record r) { dc.meta->records.push_back(std::move(r)); }

bool Recording(const std::shared_ptr<DCObj>& dc) { return dc && dc->type == DCObj::Recording; }

// Stock objects, made once and never deleted.
HGDIOBJ MakeStock(int which) {
  std::shared_ptr<Obj> o;
  auto brush = [](COLORREF c, UINT style) {
    auto b = std::make_shared<BrushObj>();
    b->colour = c;
    b->style = style;
    return b;
  };
  auto pen = [](COLORREF c, int style) {
    auto p = std::make_shared<PenObj>();
    p->colour = c;
    p->style = style;
    return p;
  };
  switch (which) {
    case WHITE_BRUSH: o = brush(0xFFFFFF, BS_SOLID); break;
    case LTGRAY_BRUSH: o = brush(0xC0C0C0, BS_SOLID); break;
    case GRAY_BRUSH: o = brush(0x808080, BS_SOLID); break;
    case DKGRAY_BRUSH: o = brush(0x404040, BS_SOLID); break;
    case BLACK_BRUSH: o = brush(0, BS_SOLID); break;
    case NULL_BRUSH: o = brush(0, BS_NULL); break;
    case WHITE_PEN: o = pen(0xFFFFFF, PS_SOLID); break;
    case BLACK_PEN: o = pen(0, PS_SOLID); break;
    case NULL_PEN: o = pen(0, PS_NULL); break;
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT: {
      auto f = std::make_shared<FontObj>();
      f->lf.lfHeight = 16;
      std::strcpy(f->lf.lfFaceName, "Courier New");
      o = f;
      break;
    }
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
    case DEFAULT_GUI_FONT: {
      auto f = std::make_shared<FontObj>();
      f->lf.lfHeight = which == DEFAULT_GUI_FONT ? -11 : 16;
      f->lf.lfWeight = which == SYSTEM_FONT ? FW_BOLD : FW_NORMAL;
      std::strcpy(f->lf.lfFaceName, which == DEFAULT_GUI_FONT ? "MS Shell Dlg" : "MS Sans Serif");
      o = f;
      break;
    }
    case 1000: {  // the 1 x 1 bitmap of a fresh memory context
      auto b = std::make_shared<BitmapObj>();
      b->width = b->height = 1;
      b->px.assign(1, 0);
      o = b;
      break;
    }
    default: return nullptr;
  }
  o->stock = true;
  return AsHandle(Register(o));
}

HGDIOBJ Stock(int which) {
  Table& t = T();
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.stock.find(which);
    if (it != t.stock.end()) return it->second;
  }
  HGDIOBJ h = MakeStock(which);
  if (h == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(t.mutex);
  auto ins = t.stock.emplace(which, h);
  return ins.first->second;  // another thread may have been first
}

void InitState(DCState& st, bool withBitmap) {
  st.pen.handle = Stock(BLACK_PEN);
  st.pen.obj = GetPen(st.pen.handle);
  st.brush.handle = Stock(WHITE_BRUSH);
  st.brush.obj = GetBrush(st.brush.handle);
  st.font.handle = Stock(SYSTEM_FONT);
  st.font.obj = GetFont(st.font.handle);
  if (withBitmap) {
    st.bitmap.handle = Stock(1000);
    st.bitmap.obj = GetBitmap(st.bitmap.handle);
  }
}

// ---- rasterising ----------------------------------------------------------

// Fills the inside of a closed polygon by the fill rule, sampling pixel
// centres, so that edges on the right and bottom stay outside.
// Regions are kept within this many pixels of the origin, so that a region
// made from wild coordinates stays small.
constexpr int kRegionLimit = 32768;
const RECT kRegionArea{-kRegionLimit, -kRegionLimit, kRegionLimit, kRegionLimit};

std::vector<Span> ScanPolygon(const std::vector<POINT>& pts, int fillMode, const RECT& limit) {
  std::vector<Span> spans;
  const size_t n = pts.size();
  if (n < 3) return spans;
  int ymin = INT32_MAX, ymax = INT32_MIN;
  for (const POINT& p : pts) {
    ymin = std::min(ymin, int(p.y));
    ymax = std::max(ymax, int(p.y));
  }
  // Only the rows that can be drawn are scanned.
  ymin = std::max(ymin, int(limit.top));
  ymax = std::min(ymax, int(limit.bottom));
  struct Cross {
    double x;
    int dir;
  };
  std::vector<Cross> xs;
  for (int64_t y = ymin; y < ymax; ++y) {
    const double sy = double(y) + 0.5;
    xs.clear();
    for (size_t i = 0; i < n; ++i) {
      const POINT& a = pts[i];
      const POINT& b = pts[(i + 1) % n];
      if (a.y == b.y) continue;
      const bool up = a.y > b.y;
      const double y0 = up ? b.y : a.y, y1 = up ? a.y : b.y;
      if (sy < y0 || sy >= y1) continue;
      const double x = a.x + (sy - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y);
      xs.push_back({x, up ? -1 : 1});
    }
    std::sort(xs.begin(), xs.end(), [](const Cross& p, const Cross& q) { return p.x < q.x; });
    int winding = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      winding += xs[i].dir;
      const bool inside = fillMode == WINDING ? winding != 0 : (i % 2) == 0;
      if (!inside) continue;
      const int x0 = int(std::clamp(std::ceil(xs[i].x - 0.5), double(limit.left), double(limit.right)));
      const int x1 = int(std::clamp(std::ceil(xs[i + 1].x - 0.5), double(limit.left), double(limit.right)));
      if (x1 > x0) {
        if (!spans.empty() && spans.back().y == int(y) && spans.back().x1 >= x0)
          spans.back().x1 = std::max(spans.back().x1, x1);
        else
          spans.push_back({int(y), x0, x1});
      }
    }
  }
  return spans;
}

// The dash patterns of one-pixel pens: lengths of on and off runs.
const std::vector<int>& DashPattern(int style) {
  static const std::vector<int> solid;
  static const std::vector<int> dash = {18, 6};
  static const std::vector<int> dot = {3, 3};
  static const std::vector<int> dashDot = {9, 6, 3, 6};
  static const std::vector<int> dashDotDot = {9, 3, 3, 3, 3, 3};
  switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashDot;
    case PS_DASHDOTDOT: return dashDotDot;
    default: return solid;
  }
}

bool DashOn(const std::vector<int>& pattern, int pos) {
  int total = 0;
  for (int v : pattern) total += v;
  int p = pos % total;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (p < pattern[i]) return (i % 2) == 0;
    p -= pattern[i];
  }
  return true;
}

// A one-pixel line from a to b (device pixels) without its end pixel.
void ThinLine(DCObj& dc, Target& t, POINT a, POINT b, const PenObj& pen) {
  const std::vector<int>& pattern = DashPattern(pen.style);
  const uint32_t on = ToPixel(pen.colour);
  const uint32_t off = ToPixel(dc.st.bk);
  const bool opaque = dc.st.bkMode == OPAQUE;
  int64_t x = a.x, y = a.y;
  const int64_t dx = std::llabs(int64_t(b.x) - a.x), dy = std::llabs(int64_t(b.y) - a.y);
  const int sx = b.x > a.x ? 1 : -1, sy = b.y > a.y ? 1 : -1;
  const int64_t steps = std::max(dx, dy);
  const int64_t span = int64_t(t.clip.right - t.clip.left) + (t.clip.bottom - t.clip.top);
  if (steps > 4 * span + 64) {
    // A line far longer than the bitmap: only the part near the clip is
    // walked, each pixel rounded from the exact line.
    double t0 = 0, t1 = 1;
    const double fx = double(b.x) - a.x, fy = double(b.y) - a.y;
    auto cut = [&](double p, double q) {  // Liang-Barsky against one edge
      if (p == 0) return q >= 0;
      const double r = q / p;
      if (p < 0) {
        if (r > t1) return false;
        t0 = std::max(t0, r);
      } else {
        if (r < t0) return false;
        t1 = std::min(t1, r);
      }
      return true;
    };
    const double l = t.clip.left - 2.0, r = t.clip.right + 2.0, top = t.clip.top - 2.0,
                 bot = t.clip.bottom + 2.0;
    const bool visible = cut(-fx, a.x - l) && cut(fx, r - a.x) && cut(-fy, a.y - top) && cut(fy, bot - a.y);
    if (visible) {
      const int64_t i0 = std::max<int64_t>(0, int64_t(std::floor(t0 * double(steps))) - 1);
      const int64_t i1 = std::min<int64_t>(steps, int64_t(std::ceil(t1 * double(steps))) + 1);
      for (int64_t i = i0; i < i1; ++i) {
        const double u = double(i) / double(steps);
        const int px = int(std::floor(a.x + fx * u + 0.5)), py = int(std::floor(a.y + fy * u + 0.5));
        const int phase = int((dc.dashPos + i) % 3600);
        if (pattern.empty() || DashOn(pattern, phase))
          t.Put(px, py, on);
        else if (opaque)
          t.Put(px, py, off);
      }
    }
    dc.dashPos = int((dc.dashPos + steps) % 3600);  // 3600 is a multiple of every period
    return;
  }
  int64_t err = (dx > dy ? dx : -dy) / 2;
  for (int64_t i = 0; i < steps; ++i) {
    if (pattern.empty() || DashOn(pattern, dc.dashPos)) {
      if (x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX) t.Put(int(x), int(y), on);
    } else if (opaque) {
      t.Put(int(x), int(y), off);
    }
    dc.dashPos = (dc.dashPos + 1) % 3600;
    const int64_t e2 = err;
    if (e2 > -dx) {
      err -= dy;
      x += sx;
    }
    if (e2 < dy) {
      err += dx;
      y += sy;
    }
  }
}

// A wide solid line with round ends: every pixel within half the width of
// the segment.
void WideLine(Target& t, POINT a, POINT b, int width, uint32_t colour) {
  const double r = width / 2.0;
  const double vx = double(b.x) - a.x, vy = double(b.y) - a.y;
  const double len2 = vx * vx + vy * vy;
  const int cx0 = int(std::max(std::floor(std::min(a.x, b.x) - r), double(t.clip.left)));
  const int cx1 = int(std::min(std::ceil(std::max(a.x, b.x) + r), double(t.clip.right) - 1));
  const int cy0 = int(std::max(std::floor(std::min(a.y, b.y) - r), double(t.clip.top)));
  const int cy1 = int(std::min(std::ceil(std::max(a.y, b.y) + r), double(t.clip.bottom) - 1));
  const double r2 = r * r;
  for (int y = cy0; y <= cy1; ++y)
    for (int x = cx0; x <= cx1; ++x) {
      double u = len2 > 0 ? ((double(x) - a.x) * vx + (double(y) - a.y) * vy) / len2 : 0;
      u = std::clamp(u, 0.0, 1.0);
      const double px = a.x + u * vx - x, py = a.y + u * vy - y;
      if (px * px + py * py <= r2 - 1e-9 || (width == 2 && px * px + py * py <= r2)) t.At(x, y) = colour;
    }
}

void PenSegment(DCObj& dc, Target& t, POINT a, POINT b) {
  const PenObj* pen = dc.st.pen.obj.get();
  if (pen == nullptr || pen->style == PS_NULL || !t.Ok()) return;
  if (pen->width <= 1)
    ThinLine(dc, t, a, b, *pen);
  else
    WideLine(t, a, b, pen->width, ToPixel(pen->colour));
}

void FillSpans(Target& t, const std::vector<Span>& spans, int dx, int dy, uint32_t colour) {
  for (const Span& s : spans) t.HSpan(s.y + dy, s.x0 + dx, s.x1 + dx, colour);
}

// The device box of a logical rectangle: all four corners mapped, so that
// turned rectangles are covered.
RECT BoxToDevice(const DCState& st, const RECT& r) {
  const POINT c[4] = {ToDevice(st, r.left, r.top), ToDevice(st, r.right, r.top),
                      ToDevice(st, r.right, r.bottom), ToDevice(st, r.left, r.bottom)};
  RECT b{c[0].x, c[0].y, c[0].x, c[0].y};
  for (const POINT& p : c) {
    b.left = std::min(b.left, p.x);
    b.top = std::min(b.top, p.y);
    b.right = std::max(b.right, p.x);
    b.bottom = std::max(b.bottom, p.y);
  }
  return b;
}

// Regions hold logical coordinates, as every other shape does: under a world
// transform each span's cells are mapped to the device, as a rectangle when
// the transform keeps the axes (turns by quarters, scaling) and as a polygon
// otherwise.
void FillRegionSpans(const DCState& st, Target& t, const std::vector<Span>& spans, uint32_t colour) {
  if (!HasTransform(st)) {
    FillSpans(t, spans, 0, 0, colour);
    return;
  }
  const XFORM& f = st.xf;
  const bool keepsAxes = (f.eM12 == 0 && f.eM21 == 0) || (f.eM11 == 0 && f.eM22 == 0);
  std::vector<POINT> quad(4);
  for (const Span& s : spans) {
    if (keepsAxes) {
      const RECT a = Intersect(RectToDevice(st, s.x0, s.y, s.x1, s.y + 1), t.clip);
      for (int y = a.top; y < a.bottom; ++y) t.HSpan(y, a.left, a.right, colour);
    } else {
      quad[0] = ToDevice(st, s.x0, s.y);
      quad[1] = ToDevice(st, s.x1, s.y);
      quad[2] = ToDevice(st, s.x1, s.y + 1);
      quad[3] = ToDevice(st, s.x0, s.y + 1);
      FillSpans(t, ScanPolygon(quad, ALTERNATE, t.clip), 0, 0, colour);
    }
  }
}

// Shapes for Rectangle, RoundRect and Ellipse: inside tests at pixel centres.
struct Shape {
  int kind;  // 0 rectangle, 1 round rectangle, 2 ellipse
  double l, t, r, b, rw, rh;
  bool Inside(double x, double y) const {
    if (x < l || x >= r || y < t || y >= b) return false;
    if (kind == 0) return true;
    if (kind == 2) {
      const double cx = (l + r) / 2, cy = (t + b) / 2, ax = (r - l) / 2, ay = (b - t) / 2;
      if (ax <= 0 || ay <= 0) return false;
      const double u = (x - cx) / ax, v = (y - cy) / ay;
      return u * u + v * v <= 1.0;
    }
    const double ex = std::min(rw, (r - l) / 2), ey = std::min(rh, (b - t) / 2);
    if (ex <= 0 || ey <= 0) return true;
    double cx = x, cy = y;
    if (x < l + ex)
      cx = l + ex;
    else if (x > r - ex)
      cx = r - ex;
    else
      return true;
    if (y < t + ey)
      cy = t + ey;
    else if (y > b - ey)
      cy = b - ey;
    else
      return true;
    const double u = (x - cx) / ex, v = (y - cy) / ey;
    return u * u + v * v <= 1.0;
  }
};

void DrawShape(DCObj& dc, int kind, RECT rc, int rw, int rh) {
  Target t = TargetOf(dc);
  if (!t.Ok()) return;
  const PenObj* pen = dc.st.pen.obj.get();
  const BrushObj* brush = dc.st.brush.obj.get();
  const bool hasPen = pen != nullptr && pen->style != PS_NULL;
  const bool hasBrush = brush != nullptr && brush->style != BS_NULL;
  if (!hasPen) {  // without a pen the shape is one pixel smaller each way
    if (rc.right > INT32_MIN) rc.right -= 1;
    if (rc.bottom > INT32_MIN) rc.bottom -= 1;
  }
  if (IsEmpty(rc)) return;
  const int pw = hasPen ? std::max(1, pen->width) : 0;
  const Shape outer{kind,     double(rc.left), double(rc.top), double(rc.right), double(rc.bottom),
                    rw / 2.0, rh / 2.0};
  const Shape inner{kind,
                    double(rc.left) + pw,
                    double(rc.top) + pw,
                    double(rc.right) - pw,
                    double(rc.bottom) - pw,
                    std::max(0.0, rw / 2.0 - pw),
                    std::max(0.0, rh / 2.0 - pw)};
  const uint32_t penPx = hasPen ? ToPixel(pen->colour) : 0;
  const uint32_t brushPx = hasBrush ? ToPixel(brush->colour) : 0;
  const RECT area = Intersect(rc, t.clip);
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      if (!outer.Inside(px, py)) continue;
      if (hasPen && !inner.Inside(px, py))
        t.At(x, y) = penPx;
      else if (hasBrush)
        t.At(x, y) = brushPx;
    }
}

void PatRect(DCObj& dc, const RECT& rc, DWORD rop, const BrushObj* brush) {
  Target t = TargetOf(dc);
  if (!t.Ok()) return;
  const RECT a = Intersect(rc, t.clip);
  const bool hasBrush = brush != nullptr && brush->style != BS_NULL;
  const uint32_t pat = hasBrush ? ToPixel(brush->colour) : 0;
  for (int y = a.top; y < a.bottom; ++y)
    for (int x = a.left; x < a.right; ++x) {
      uint32_t& p = t.At(x, y);
      switch (rop) {
        case PATCOPY:
          if (hasBrush) p = pat;
          break;
        case PATINVERT:
          if (hasBrush) p = (p ^ pat) & 0xFFFFFF;
          break;
        case DSTINVERT: p = ~p & 0xFFFFFF; break;
        case BLACKNESS: p = 0; break;
        case WHITENESS: p = 0xFFFFFF; break;
        default: break;
      }
    }
}

// ---- text -------------------------------------------------------------------

struct GlyphTarget {
  Target* t;
  RECT clip;
  uint32_t colour;
};

void PlotGlyph(void* context, int x, int y, int coverage) {
  GlyphTarget& g = *static_cast<GlyphTarget*>(context);
  if (x < g.clip.left || x >= g.clip.right || y < g.clip.top || y >= g.clip.bottom) return;
  uint32_t& p = g.t->At(x, y);
  if (coverage >= 255) {
    p = g.colour;
    return;
  }
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int o = int((p >> shift) & 0xFF), c = int((g.colour >> shift) & 0xFF);
    out |= uint32_t(o + (c - o) * coverage / 255) << shift;
  }
  p = out;
}

double TransformScale(const DCState& st) {
  if (!HasTransform(st)) return 1.0;
  const double det = double(st.xf.eM11) * st.xf.eM22 - double(st.xf.eM12) * st.xf.eM21;
  return std::sqrt(std::fabs(det));
}

int TransformAngleTenths(const DCState& st) {
  if (!HasTransform(st)) return 0;
  // Text along +x goes to (eM11, eM12) on the device; angles count
  // counter-clockwise on a screen whose y grows downwards.
  const double a = std::atan2(-double(st.xf.eM12), double(st.xf.eM11));
  return int(std::lround(a * 1800.0 / M_PI));
}

std::shared_ptr<CKVRRealFont> CurrentFont(DCObj& dc, int extraEscapement = 0, double scale = 1.0) {
  FontObj* f = dc.st.font.obj.get();
  if (f == nullptr) return nullptr;
  return f->Real(f->lf.lfEscapement % 3600 + extraEscapement % 3600, scale);
}

}  // namespace

// ---- objects ------------------------------------------------------------------

HPEN CreatePen(int style, int width, COLORREF colour) {
  if (style < PS_SOLID || style > PS_INSIDEFRAME) style = PS_SOLID;
  auto p = std::make_shared<PenObj>();
  p->style = style;
  p->width = std::max(1, width);
  p->colour = colour & 0xFFFFFF;
  return AsHandle(Register(p));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (pen == nullptr) return nullptr;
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
  b->style = brush->lbStyle == BS_NULL ? BS_NULL : BS_SOLID;
  b->colour = brush->lbColor & 0xFFFFFF;
  return AsHandle(Register(b));
}

HFONT CreateFontIndirect(const LOGFONT* font) {
  if (font == nullptr) return nullptr;
  auto f = std::make_shared<FontObj>();
  f->lf = *font;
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
  if (faceName != nullptr) std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (planes != 1 || bitsPerPixel != 32 || width < 0 || height < 0 || width > 32768 || height > 32768 ||
      int64_t(width) * height > (int64_t(1) << 28))
    return nullptr;
  auto b = std::make_shared<BitmapObj>();
  b->width = width;
  b->height = height;
  b->px.assign(size_t(width) * size_t(height), 0);
  if (bits != nullptr && !b->px.empty()) std::memcpy(b->px.data(), bits, b->px.size() * 4);
  return AsHandle(Register(b));
}

int SetDisplayBitsPerPixel(int bits) {
  if (bits != 32 && bits != 24 && bits != 16) return 0;
  return g_displayBits.exchange(bits);
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  HBITMAP h = CreateBitmap(std::max(0, width), std::max(0, height), 1, 32, nullptr);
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
    const unsigned w = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    out[0] = uint8_t(w);
    out[1] = uint8_t(w >> 8);
  }
}

uint32_t UnpackPixel(const unsigned char* in, int bits) {
  if (bits == 24) return uint32_t(in[0]) | (uint32_t(in[1]) << 8) | (uint32_t(in[2]) << 16);
  const unsigned w = unsigned(in[0]) | (unsigned(in[1]) << 8);
  const unsigned r = (w >> 11) & 31, g = (w >> 5) & 63, b = w & 31;
  return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}
}  // namespace

LONG GetBitmapBits(HBITMAP bitmap, LONG bytes, void* bits) {
  auto b = GetBitmap(bitmap);
  if (!b || bits == nullptr || bytes <= 0) return 0;
  if (b->bits == 32) {
    const size_t n = std::min(size_t(bytes), b->px.size() * 4);
    if (n > 0) std::memcpy(bits, b->px.data(), n);  // an empty bitmap has no array to copy
    return LONG(n);
  }
  const int64_t stride = b->Stride(), total = std::min<int64_t>(bytes, stride * b->height);
  unsigned char* out = static_cast<unsigned char*>(bits);
  std::memset(out, 0, size_t(total));
  const int size = b->bits / 8;
  for (int64_t j = 0; j < b->height; ++j)
    for (int64_t i = 0; i < b->width; ++i) {
      const int64_t at = j * stride + i * size;
      if (at + size > total) return LONG(total);
      PackPixel(b->px[size_t(j * b->width + i)], b->bits, out + at);
    }
  return LONG(total);
}

LONG SetBitmapBits(HBITMAP bitmap, DWORD bytes, const void* bits) {
  auto b = GetBitmap(bitmap);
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
      if (at + size > total) return LONG(total);
      b->px[size_t(j * b->width + i)] = UnpackPixel(in + at, b->bits);
    }
  return LONG(total);
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto r = std::make_shared<RegionObj>();
  const RECT rc = Intersect(Normalised(left, top, right, bottom), kRegionArea);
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
  const RECT rows = Intersect(rc, kRegionArea);
  if (ax > 0 && ay > 0) {
    for (int y = rows.top; y < rows.bottom; ++y) {
      const double v = (y + 0.5 - cy) / ay;
      if (v * v > 1.0) continue;
      const double hw = ax * std::sqrt(1.0 - v * v);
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
  Hold(dc->surface.get(), -1);
  dc->surface = b;
  return 1;
}

BOOL DeleteObject(HGDIOBJ object) {
  if (object == nullptr) return 0;
  Table& t = T();
  std::shared_ptr<Obj> doomed;  // released outside the lock
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(object));
  if (it == t.objects.end() || it->second->kind == Kind::DC || it->second->kind == Kind::Metafile) return 0;
  if (it->second->stock) return 1;
  if (it->second->selections > 0) return 0;  // still selected into a context
  doomed = std::move(it->second);
  t.objects.erase(it);
  return 1;
}

int GetObject(HGDIOBJ object, int bytes, void* out) {
  std::shared_ptr<Obj> o = Lookup(object);
  if (!o || out == nullptr) return 0;
  switch (o->kind) {
    case Kind::Pen: {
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
      return d.type == DCObj::Memory ? OBJ_MEMDC : (d.type == DCObj::Recording ? OBJ_ENHMETADC : OBJ_DC);
    }
    default: return 0;
  }
}

// ---- device contexts ------------------------------------------------------

HDC CreateCompatibleDC(HDC) {
  auto dc = std::make_shared<DCObj>(DCObj::Memory);
  InitState(dc->st, true);
  return reinterpret_cast<HDC>(Register(dc));
}

HDC CreateSurfaceDC(HBITMAP surface) {
  auto b = GetBitmap(surface);
  if (!b) return nullptr;
  auto dc = std::make_shared<DCObj>(DCObj::Surface);
  InitState(dc->st, false);
  dc->surface = b;
  Hold(b.get(), 1);
  return reinterpret_cast<HDC>(Register(dc));
}

BOOL DeleteDC(HDC dc) {
  Table& t = T();
  std::shared_ptr<Obj> doomed;
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(dc));
  if (it == t.objects.end() || it->second->kind != Kind::DC) return 0;
  doomed = std::move(it->second);
  t.objects.erase(it);
  return 1;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  auto dc = GetDC(hdc);
  std::shared_ptr<Obj> o = Lookup(object);
  if (!dc || !o) return nullptr;
  HGDIOBJ previous = nullptr;
  DCState& st = dc->st;
  auto put = [&](auto& slot) {
    previous = slot.handle;
    Hold(o.get(), 1);
    Hold(slot.obj.get(), -1);
    slot = {object, std::static_pointer_cast<typename std::decay_t<decltype(slot.obj)>::element_type>(o)};
  };
  switch (o->kind) {
    case Kind::Pen: put(st.pen); break;
    case Kind::Brush: put(st.brush); break;
    case Kind::Font: put(st.font); break;
    case Kind::Bitmap:
      if (dc->type != DCObj::Memory) return nullptr;
      // A bitmap is drawn into by one context at a time.
      if (o != st.bitmap.obj && o->selections > 0) return nullptr;
      put(st.bitmap);
      break;
    case Kind::Region: {
      RECT box;
      static_cast<RegionObj&>(*o).Box(&box);
      st.hasClip = true;
      st.clip = box;
      return reinterpret_cast<HGDIOBJ>(uintptr_t(SIMPLEREGION));
    }
    default: return nullptr;
  }
  if (Recording(dc)) {
    std::shared_ptr<Obj> keep = o;
    Keep(*dc, [keep](HDC t) {
      // Replay selects the object itself, even when its handle has gone.
      HGDIOBJ h = AsHandle(Register(keep));
      SelectObject(t, h);
      Unregister(h);
    });
  }
  return previous;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  auto dc = GetDC(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN: return dc->st.pen.handle;
    case OBJ_BRUSH: return dc->st.brush.handle;
    case OBJ_FONT: return dc->st.font.handle;
    case OBJ_BITMAP: return dc->st.bitmap.handle;
    default: return nullptr;
  }
}

int SaveDC(HDC hdc) {
  auto dc = GetDC(hdc);
  if (!dc) return 0;
  dc->saved.push_back(dc->st);
  if (Recording(dc)) Keep(*dc, [](HDC t) { SaveDC(t); });
  return int(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
  auto dc = GetDC(hdc);
  if (!dc) return 0;
  const int depth = int(dc->saved.size());
  const int level = saved < 0 ? depth + saved + 1 : saved;
  if (level < 1 || level > depth) return 0;
  HoldState(dc->st, -1);
  dc->st = dc->saved[size_t(level - 1)];
  HoldState(dc->st, 1);
  dc->saved.resize(size_t(level - 1));
  if (Recording(dc)) Keep(*dc, [saved](HDC t) { RestoreDC(t, saved); });
  return 1;
}

int GetDeviceCaps(HDC hdc, int index) {
  auto dc = GetDC(hdc);
  if (!dc) return 0;
  int w = dc->refWidth, h = dc->refHeight;
  if (BitmapObj* b = SurfaceOf(*dc)) {
    w = b->width;
    h = b->height;
  }
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case BITSPIXEL: return g_displayBits.load();
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case HORZRES: return w;
    case VERTRES: return h;
    case HORZSIZE: return int(std::lround(w * 25.4 / 96));
    case VERTSIZE: return int(std::lround(h * 25.4 / 96));
    case TECHNOLOGY: return dc->type == DCObj::Recording ? DT_METAFILE : DT_RASDISPLAY;
    default: return 0;
  }
}

// Attribute setters: applied to the context and, when recording, kept.
#define KVR_KEEP(call) \
  if (Recording(dc)) Keep(*dc, [=](HDC t) { call; })

COLORREF SetTextColor(HDC hdc, COLORREF colour) {
  auto dc = GetDC(hdc);
  if (!dc) return CLR_INVALID;
  const COLORREF old = dc->st.text;
  dc->st.text = colour & 0xFFFFFF;
  KVR_KEEP(SetTextColor(t, colour));
  return old;
}
COLORREF GetTextColor(HDC hdc) {
  auto dc = GetDC(hdc);
  return dc ? dc->st.text : CLR_INVALID;
}
COLORREF SetBkColor(HDC hdc, COLORREF colour) {
  auto dc = GetDC(hdc);
  if (!dc) return CLR_INVALID;
  const COLORREF old = dc->st.bk;
  dc->st.bk = colour & 0xFFFFFF;
  KVR_KEEP(SetBkColor(t, colour));
  return old;
}
COLORREF GetBkColor(HDC hdc) {
  auto dc = GetDC(hdc);
  return dc ? dc->st.bk : CLR_INVALID;
}
int SetBkMode(HDC hdc, int mode) {
  auto dc = GetDC(hdc);
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  const int old = dc->st.bkMode;
  dc->st.bkMode = mode;
  KVR_KEEP(SetBkMode(t, mode));
  return old;
}
int GetBkMode(HDC hdc) {
  auto dc = GetDC(hdc);
  return dc ? dc->st.bkMode : 0;
}
UINT SetTextAlign(HDC hdc, UINT align) {
  auto dc = GetDC(hdc);
  if (!dc) return GDI_ERROR;
  const UINT old = dc->st.align;
  dc->st.align = align;
  KVR_KEEP(SetTextAlign(t, align));
  return old;
}
UINT GetTextAlign(HDC hdc) {
  auto dc = GetDC(hdc);
  return dc ? dc->st.align : GDI_ERROR;
}
int SetPolyFillMode(HDC hdc, int mode) {
  auto dc = GetDC(hdc);
  if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
  const int old = dc->st.fillMode;
  dc->st.fillMode = mode;
  KVR_KEEP(SetPolyFillMode(t, mode));
  return old;
}
int SetTextCharacterExtra(HDC hdc, int extra) {
  auto dc = GetDC(hdc);
  if (!dc) return int(0x80000000);
  const int old = dc->st.extra;
  dc->st.extra = extra;
  KVR_KEEP(SetTextCharacterExtra(t, extra));
  return old;
}
int SetGraphicsMode(HDC hdc, int mode) {
  auto dc = GetDC(hdc);
  if (!dc || (mode != GM_COMPATIBLE && mode != GM_ADVANCED)) return 0;
  const int old = dc->st.graphicsMode;
  dc->st.graphicsMode = mode;
  if (mode == GM_COMPATIBLE) dc->st.xf = XFORM();
  KVR_KEEP(SetGraphicsMode(t, mode));
  return old;
}
int GetGraphicsMode(HDC hdc) {
  auto dc = GetDC(hdc);
  return dc ? dc->st.graphicsMode : 0;
}

namespace {
// Replay of a recorded transform: the recording's transform, then the
// mapping of the recording onto the playback rectangle.
thread_local XFORM g_playback;
thread_local bool g_playing = false;

void KeepTransform(const std::shared_ptr<DCObj>& dc) {
  if (!Recording(dc)) return;
  const XFORM xf = dc->st.xf;
  const int mode = dc->st.graphicsMode;
  Keep(*dc, [xf, mode](HDC t) {
    auto d = GetDC(t);
    if (!d) return;
    d->st.graphicsMode = GM_ADVANCED;
    d->st.xf = g_playing ? Compose(mode == GM_ADVANCED ? xf : XFORM(), g_playback) : xf;
  });
}
}  // namespace

BOOL SetWorldTransform(HDC hdc, const XFORM* xform) {
  auto dc = GetDC(hdc);
  if (!dc || xform == nullptr || dc->st.graphicsMode != GM_ADVANCED) return 0;
  dc->st.xf = *xform;
  KeepTransform(dc);
  return 1;
}

BOOL GetWorldTransform(HDC hdc, XFORM* xform) {
  auto dc = GetDC(hdc);
  if (!dc || xform == nullptr) return 0;
  *xform = dc->st.xf;
  return 1;
}

BOOL ModifyWorldTransform(HDC hdc, const XFORM* xform, DWORD mode) {
  auto dc = GetDC(hdc);
  if (!dc || dc->st.graphicsMode != GM_ADVANCED) return 0;
  if (mode == MWT_IDENTITY)
    dc->st.xf = XFORM();
  else if (xform == nullptr)
    return 0;
  else if (mode == MWT_LEFTMULTIPLY)
    dc->st.xf = Compose(*xform, dc->st.xf);
  else if (mode == MWT_RIGHTMULTIPLY)
    dc->st.xf = Compose(dc->st.xf, *xform);
  else
    return 0;
  KeepTransform(dc);
  return 1;
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = GetDC(hdc);
  if (!dc) return RGN_ERROR;
  const RECT r = RectToDevice(dc->st, left, top, right, bottom);
  dc->st.clip = dc->st.hasClip ? Intersect(dc->st.clip, r) : r;
  dc->st.hasClip = true;
  KVR_KEEP(IntersectClipRect(t, left, top, right, bottom));
  return IsEmpty(dc->st.clip) ? NULLREGION : SIMPLEREGION;
}

int SelectClipRgn(HDC hdc, HRGN region) {
  auto dc = GetDC(hdc);
  if (!dc) return RGN_ERROR;
  if (region == nullptr) {
    dc->st.hasClip = false;
    if (Recording(dc)) Keep(*dc, [](HDC t) { SelectClipRgn(t, nullptr); });
    return SIMPLEREGION;
  }
  auto r = GetRegion(region);
  if (!r) return RGN_ERROR;
  RECT box;
  r->Box(&box);
  dc->st.clip = box;
  dc->st.hasClip = true;
  if (Recording(dc))
    Keep(*dc, [box](HDC t) { IntersectClipRect(t, box.left, box.top, box.right, box.bottom); });
  return IsEmpty(box) ? NULLREGION : SIMPLEREGION;
}

int GetClipBox(HDC hdc, RECT* box) {
  auto dc = GetDC(hdc);
  if (!dc || box == nullptr) return RGN_ERROR;
  Target t = TargetOf(*dc);
  if (t.bmp != nullptr)
    *box = t.clip;
  else if (dc->st.hasClip)
    *box = dc->st.clip;
  else
    *box = RECT{0, 0, dc->refWidth, dc->refHeight};
  return IsEmpty(*box) ? NULLREGION : SIMPLEREGION;
}

// ---- lines and shapes -------------------------------------------------------

BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous) {
  auto dc = GetDC(hdc);
  if (!dc) return 0;
  if (previous != nullptr) *previous = dc->st.pos;
  // A move to where the pen already is continues the line, and its dash
  // pattern with it; a move elsewhere starts the pattern again.
  if (dc->st.pos.x != x || dc->st.pos.y != y) dc->dashPos = 0;
  dc->st.pos = POINT{x, y};
  KVR_KEEP(MoveToEx(t, x, y, nullptr));
  return 1;
}

BOOL GetCurrentPositionEx(HDC hdc, POINT* position) {
  auto dc = GetDC(hdc);
  if (!dc || position == nullptr) return 0;
  *position = dc->st.pos;
  return 1;
}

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

BOOL Polyline(HDC hdc, const POINT* points, int count) {
  auto dc = GetDC(hdc);
  if (!dc || points == nullptr || count < 2) return 0;
  const POINT saved = dc->st.pos;
  const bool recording = Recording(dc);
  if (recording) {
    std::vector<POINT> pts(points, points + count);
    Keep(*dc, [pts](HDC t) { Polyline(t, pts.data(), int(pts.size())); });
    for (int i = 0; i < count; ++i) {
      const POINT d = ToDevice(dc->st, points[i].x, points[i].y);
      Grow(*dc, RECT{d.x, d.y, Inc(d.x), Inc(d.y)});
    }
    return 1;
  }
  Target t = TargetOf(*dc);
  dc->dashPos = 0;
  for (int i = 0; i + 1 < count; ++i)
    PenSegment(*dc, t, ToDevice(dc->st, points[i].x, points[i].y),
               ToDevice(dc->st, points[i + 1].x, points[i + 1].y));
  dc->st.pos = saved;
  return 1;
}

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
  for (int i = 0; i < count; ++i) PenSegment(*dc, t, dev[size_t(i)], dev[size_t((i + 1) % count)]);
  return 1;
}

namespace {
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
  const RECT rc =
      RectToDevice(dc->st, x, y, int(std::clamp<int64_t>(int64_t(x) + width, INT32_MIN, INT32_MAX)),
                   int(std::clamp<int64_t>(int64_t(y) + height, INT32_MIN, INT32_MAX)));
  if (Recording(dc)) {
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
  const int64_t jb = std::max(j0, int64_t(t.clip.top) - d0.y),
                je = std::min(j1, int64_t(t.clip.bottom) - d0.y);
  const int64_t ib = std::max(i0, int64_t(t.clip.left) - d0.x),
                ie = std::min(i1, int64_t(t.clip.right) - d0.x);
  for (int64_t j = jb; j < je; ++j) {
    const int64_t dy = int64_t(d0.y) + j, vy = int64_t(s0.y) + j;
    for (int64_t i = ib; i < ie; ++i) {
      const int64_t dx = int64_t(d0.x) + i, vx = int64_t(s0.x) + i;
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

// ---- text -------------------------------------------------------------------

BOOL GetTextExtentPoint32(HDC hdc, const char* text, int count, SIZE* size) {
  auto dc = GetDC(hdc);
  if (!dc || size == nullptr || count < 0 || (text == nullptr && count > 0)) return 0;
  auto f = CurrentFont(*dc);
  if (!f) {
    *size = SIZE{};
    return 0;
  }
  *size = f->Extent(text, count, dc->st.extra);
  return 1;
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* metrics) {
  auto dc = GetDC(hdc);
  if (!dc || metrics == nullptr) return 0;
  auto f = CurrentFont(*dc);
  if (!f) return 0;
  *metrics = f->Metrics();
  return 1;
}

int GetTextFace(HDC hdc, int count, char* name) {
  auto dc = GetDC(hdc);
  if (!dc) return 0;
  auto f = CurrentFont(*dc);
  if (!f) return 0;
  const std::string& fam = f->FamilyName();
  if (name == nullptr || count <= 0) return int(fam.size()) + 1;
  const size_t n = std::min(fam.size(), size_t(count - 1));
  std::memcpy(name, fam.data(), n);
  name[n] = '\0';
  return int(n);
}

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
                const int* dx) {
  auto dc = GetDC(hdc);
  if (!dc || (text == nullptr && count > 0) || count > 0x7FFFFFF) return 0;
  DCState& st = dc->st;
  POINT ref{x, y};
  if (st.align & TA_UPDATECP) ref = st.pos;

  auto f = CurrentFont(*dc, TransformAngleTenths(st), TransformScale(st));
  if (!f) return 0;
  int64_t width = 0;
  for (UINT i = 0; i < count; ++i) width += dx != nullptr ? dx[i] : f->Advance(uint8_t(text[i])) + st.extra;
  const TEXTMETRIC& tm = f->Metrics();
  const int escapement = ((f->Request().lfEscapement % 3600) + 3600) % 3600;
  const double angle = escapement * M_PI / 1800.0;
  const double cosA = std::cos(angle), sinA = std::sin(angle);

  // Offsets from the reference point to the baseline start, in text space
  // (x along the baseline, y downwards), then turned by the escapement.
  const UINT h = st.align & (TA_CENTER | TA_RIGHT);
  const UINT v = st.align & TA_BASELINE;
  const double ox = h == TA_CENTER ? -double(width) / 2 : (h == TA_RIGHT ? -double(width) : 0.0);
  const double oy = v == TA_BASELINE ? 0.0 : (v == TA_BOTTOM ? -double(tm.tmDescent) : double(tm.tmAscent));
  const POINT dref = ToDevice(st, ref.x, ref.y);
  const double bx = dref.x + ox * cosA + oy * sinA;
  const double by = dref.y - ox * sinA + oy * cosA;

  // The text cell's corners on the device.
  auto corner = [&](double tx, double ty) {
    return POINT{LONG(std::lround(bx + tx * cosA + ty * sinA)),
                 LONG(std::lround(by - tx * sinA + ty * cosA))};
  };
  std::vector<POINT> cell = {corner(0, -tm.tmAscent), corner(double(width), -tm.tmAscent),
                             corner(double(width), tm.tmDescent), corner(0, tm.tmDescent)};
  RECT cellBox{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const POINT& p : cell) {
    cellBox.left = std::min(cellBox.left, p.x);
    cellBox.top = std::min(cellBox.top, p.y);
    cellBox.right = std::max(cellBox.right, Inc(p.x));
    cellBox.bottom = std::max(cellBox.bottom, Inc(p.y));
  }
  RECT devRect{};
  if (rect != nullptr) devRect = RectToDevice(st, rect->left, rect->top, rect->right, rect->bottom);

  if (st.align & TA_UPDATECP) {
    if (h == TA_LEFT)
      st.pos.x = LONG(ref.x + width);
    else if (h == TA_RIGHT)
      st.pos.x = LONG(ref.x - width);
  }

  if (Recording(dc)) {
    std::string s(text != nullptr ? text : "", count);
    std::vector<int> d;
    if (dx != nullptr) d.assign(dx, dx + count);
    const bool hasRect = rect != nullptr;
    const RECT r = hasRect ? *rect : RECT{};
    Keep(*dc, [=](HDC t) {
      ExtTextOut(t, x, y, options, hasRect ? &r : nullptr, s.data(), UINT(s.size()),
                 d.empty() ? nullptr : d.data());
    });
    Grow(*dc, cellBox);
    if (rect != nullptr && (options & ETO_OPAQUE)) Grow(*dc, devRect);
    return 1;
  }

  Target t = TargetOf(*dc);
  if (!t.Ok()) return 1;
  const uint32_t bk = ToPixel(st.bk);
  if (rect != nullptr && (options & ETO_OPAQUE)) {
    Target o = t;
    o.clip = Intersect(t.clip, devRect);
    for (int yy = o.clip.top; yy < o.clip.bottom; ++yy) o.HSpan(yy, o.clip.left, o.clip.right, bk);
  } else if (st.bkMode == OPAQUE && count > 0) {
    FillSpans(t, ScanPolygon(cell, ALTERNATE, t.clip), 0, 0, bk);
  }
  GlyphTarget g{&t, t.clip, ToPixel(st.text)};
  if (rect != nullptr && (options & ETO_CLIPPED)) g.clip = Intersect(t.clip, devRect);
  f->Render(text, int(count), dx, st.extra, bx, by, escapement, PlotGlyph, &g);
  return 1;
}

BOOL TextOut(HDC dc, int x, int y, const char* text, int count) {
  if (count < 0) return 0;
  return ExtTextOut(dc, x, y, 0, nullptr, text, UINT(count), nullptr);
}

int DrawText(HDC hdc, const char* text, int count, RECT* rect, UINT format) {
  auto dc = GetDC(hdc);
  if (!dc || rect == nullptr || text == nullptr) return 0;
  std::string s = count < 0 ? std::string(text) : std::string(text, size_t(count));
  if (!(format & DT_NOPREFIX)) {  // "&&" stands for '&'; a single '&' marks a mnemonic
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '&' && i + 1 < s.size()) {
        out += s[i + 1] == '&' ? "&" : std::string(1, s[i + 1]);
        ++i;
      } else if (s[i] != '&') {
        out += s[i];
      }
    }
    s = out;
  }
  std::vector<std::string> lines;
  if (format & DT_SINGLELINE) {
    for (char& c : s)
      if (c == '\r' || c == '\n') c = ' ';
    lines.push_back(s);
  } else {
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i)
      if (i == s.size() || s[i] == '\n') {
        std::string line = s.substr(start, i - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = i + 1;
      }
  }
  TEXTMETRIC tm;
  if (!GetTextMetrics(hdc, &tm)) return 0;
  // Positions in 64 bits, saturated to int on the way out: rectangles may
  // lie anywhere in the int range.
  auto sat = [](int64_t v) { return LONG(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  const int64_t lineHeight = tm.tmHeight;
  const int64_t total = lineHeight * int64_t(lines.size());
  std::vector<int64_t> widths;
  int64_t maxWidth = 0;
  for (const std::string& line : lines) {
    SIZE sz;
    GetTextExtentPoint32(hdc, line.data(), int(line.size()), &sz);
    widths.push_back(sz.cx);
    maxWidth = std::max<int64_t>(maxWidth, sz.cx);
  }
  const int64_t left = rect->left, top = rect->top, right = rect->right, bottom = rect->bottom;
  if (format & DT_CALCRECT) {
    rect->right = sat(left + maxWidth);
    rect->bottom = sat(top + total);
    return int(sat(total));
  }
  int64_t y = top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      y = top + (bottom - top - lineHeight) / 2;
    else if (format & DT_BOTTOM)
      y = bottom - lineHeight;
  }
  const UINT savedAlign = SetTextAlign(hdc, TA_LEFT | TA_TOP);
  const bool clip = !(format & DT_NOCLIP);
  for (size_t i = 0; i < lines.size() && y <= INT32_MAX; ++i, y += lineHeight) {
    int64_t x = left;
    if (format & DT_CENTER)
      x = left + (right - left - widths[i]) / 2;
    else if (format & DT_RIGHT)
      x = right - widths[i];
    ExtTextOut(hdc, sat(x), sat(y), clip ? ETO_CLIPPED : 0, clip ? rect : nullptr, lines[i].data(),
               UINT(lines[i].size()), nullptr);
  }
  SetTextAlign(hdc, savedAlign);
  return int(sat(total));
}

// ---- metafiles --------------------------------------------------------------

HDC CreateEnhMetaFile(HDC reference, const char*, const RECT* frame, const char*) {
  auto dc = std::make_shared<DCObj>(DCObj::Recording);
  InitState(dc->st, false);
  dc->meta = std::make_shared<MetaObj>();
  if (auto ref = GetDC(reference)) {
    if (BitmapObj* b = SurfaceOf(*ref)) {
      dc->refWidth = b->width;
      dc->refHeight = b->height;
    }
  }
  if (frame != nullptr) {
    // 0.01 mm at 96 pixels per inch.
    auto px = [](LONG v) { return LONG(std::lround(v * 96.0 / 2540.0)); };
    dc->meta->frame = Normalised(px(frame->left), px(frame->top), px(frame->right), px(frame->bottom));
    dc->meta->hasFrame = true;
  }
  return reinterpret_cast<HDC>(Register(dc));
}

HENHMETAFILE CloseEnhMetaFile(HDC hdc) {
  auto dc = GetDC(hdc);
  if (!Recording(dc)) return nullptr;
  std::shared_ptr<MetaObj> meta = dc->meta;
  DeleteDC(hdc);
  return reinterpret_cast<HENHMETAFILE>(Register(meta));
}

BOOL GetEnhMetaFileBounds(HENHMETAFILE metafile, RECT* bounds) {
  auto m = GetMeta(metafile);
  if (!m || bounds == nullptr) return 0;
  *bounds = m->hasBounds ? m->bounds : RECT{};
  return 1;
}

BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE metafile, const RECT* rect) {
  auto dc = GetDC(hdc);
  auto m = GetMeta(metafile);
  if (!dc || !m || rect == nullptr || g_playing) return 0;
  const RECT frame = m->hasFrame ? m->frame : (m->hasBounds ? m->bounds : RECT{0, 0, 1, 1});
  // Differences in double: recorded bounds and the target may span the whole int range.
  const double fw = std::max(1.0, double(frame.right) - frame.left);
  const double fh = std::max(1.0, double(frame.bottom) - frame.top);
  XFORM play;
  play.eM11 = float((double(rect->right) - rect->left) / fw);
  play.eM22 = float((double(rect->bottom) - rect->top) / fh);
  play.eDx = float(rect->left - frame.left * double(play.eM11));
  play.eDy = float(rect->top - frame.top * double(play.eM22));
  const int saved = SaveDC(hdc);
  const XFORM outer = HasTransform(dc->st) ? dc->st.xf : XFORM();
  g_playback = Compose(play, outer);
  g_playing = true;
  dc->st.graphicsMode = GM_ADVANCED;
  dc->st.xf = g_playback;
  for (const Record& r : m->records) r(hdc);
  g_playing = false;
  RestoreDC(hdc, saved);
  return 1;
}

BOOL DeleteEnhMetaFile(HENHMETAFILE metafile) {
  Table& t = T();
  std::shared_ptr<Obj> doomed;
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(metafile));
  if (it == t.objects.end() || it->second->kind != Kind::Metafile) return 0;
  doomed = std::move(it->second);
  t.objects.erase(it);
  return 1;
}
