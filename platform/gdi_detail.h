// What the drawing layer keeps for every object and device context, and
// the rasteriser and text helpers its files share; nothing outside
// platform/ includes it.
#pragma once

#include "platform/gdi.h"

#include <atomic>
#include <algorithm>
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

namespace gdi_detail {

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

inline LONG ClampToLongValue(double v) {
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

inline std::atomic<int> g_displayBits{32};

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

inline void Hold(Obj* o, int delta) {
  if (o != nullptr && !o->stock) o->selections += delta;
}

inline void HoldState(const DCState& st, int delta) {
  Hold(st.pen.obj.get(), delta);
  Hold(st.brush.obj.get(), delta);
  Hold(st.font.obj.get(), delta);
  Hold(st.bitmap.obj.get(), delta);
}

inline DCObj::~DCObj() {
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

inline Table& T() {
  static Table t;
  return t;
}

inline uintptr_t Register(std::shared_ptr<Obj> o) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  const uintptr_t id = t.next;
  t.next += 4;
  t.objects.emplace(id, std::move(o));
  return id;
}

inline HGDIOBJ AsHandle(uintptr_t id) { return reinterpret_cast<HGDIOBJ>(id); }

// Takes back a short-lived handle lent to an object (stock objects included).
inline void Unregister(HGDIOBJ h) {
  Table& t = T();
  std::shared_ptr<Obj> doomed;
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
  if (it == t.objects.end()) return;
  doomed = std::move(it->second);
  t.objects.erase(it);
}

inline std::shared_ptr<Obj> Lookup(const void* h) {
  if (h == nullptr) return nullptr;
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
  return it == t.objects.end() ? nullptr : it->second;
}

template <class T, Kind K>
inline std::shared_ptr<T> LookupAs(const void* h) {
  std::shared_ptr<Obj> o = Lookup(h);
  if (!o || o->kind != K) return nullptr;
  return std::static_pointer_cast<T>(o);
}

inline std::shared_ptr<DCObj> GetDC(HDC h) { return LookupAs<DCObj, Kind::DC>(h); }
inline std::shared_ptr<PenObj> GetPen(const void* h) { return LookupAs<PenObj, Kind::Pen>(h); }
inline std::shared_ptr<BrushObj> GetBrush(const void* h) { return LookupAs<BrushObj, Kind::Brush>(h); }
inline std::shared_ptr<FontObj> GetFont(const void* h) { return LookupAs<FontObj, Kind::Font>(h); }
inline std::shared_ptr<BitmapObj> GetBitmap(const void* h) { return LookupAs<BitmapObj, Kind::Bitmap>(h); }
inline std::shared_ptr<RegionObj> GetRegion(const void* h) { return LookupAs<RegionObj, Kind::Region>(h); }
inline std::shared_ptr<MetaObj> GetMeta(const void* h) { return LookupAs<MetaObj, Kind::Metafile>(h); }

inline uint32_t ToPixel(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF ToColour(uint32_t p) { return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF); }

inline RECT Normalised(int l, int t, int r, int b) {
  RECT rc;
  rc.left = std::min(l, r);
  rc.right = std::max(l, r);
  rc.top = std::min(t, b);
  rc.bottom = std::max(t, b);
  return rc;
}

inline RECT Intersect(const RECT& a, const RECT& b) {
  RECT r;
  r.left = std::max(a.left, b.left);
  r.top = std::max(a.top, b.top);
  r.right = std::min(a.right, b.right);
  r.bottom = std::min(a.bottom, b.bottom);
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

inline bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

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

inline BitmapObj* SurfaceOf(DCObj& dc) {
  if (dc.type == DCObj::Surface) return dc.surface.get();
  // The 1 x 1 bitmap of a fresh memory context is shared: nothing draws on it.
  if (dc.type == DCObj::Memory && dc.st.bitmap.obj && !dc.st.bitmap.obj->stock) return dc.st.bitmap.obj.get();
  return nullptr;
}

inline Target TargetOf(DCObj& dc) {
  Target t;
  t.bmp = SurfaceOf(dc);
  if (t.bmp == nullptr) return t;
  RECT full;
  full.right = t.bmp->width;
  full.bottom = t.bmp->height;
  t.clip = dc.st.hasClip ? Intersect(full, dc.st.clip) : full;
  return t;
}

inline bool HasTransform(const DCState& st) {
  const XFORM& x = st.xf;
  return st.graphicsMode == GM_ADVANCED &&
         !(x.eM11 == 1 && x.eM12 == 0 && x.eM21 == 0 && x.eM22 == 1 && x.eDx == 0 && x.eDy == 0);
}

// One past a coordinate, for the right and bottom edge of a pixel's box.
inline LONG Inc(LONG v) { return v == INT32_MAX ? v : v + 1; }

// Device coordinates of wild values stay inside the int range.
inline LONG ClampToLong(double v) {
  if (!(v == v)) return 0;
  return LONG(std::clamp(v, -2147483647.0, 2147483647.0));
}

inline POINT ToDevice(const DCState& st, int x, int y) {
  if (!HasTransform(st)) return POINT{x, y};
  const XFORM& f = st.xf;
  const double dx = x * double(f.eM11) + y * double(f.eM21) + f.eDx;
  const double dy = x * double(f.eM12) + y * double(f.eM22) + f.eDy;
  return POINT{ClampToLong(std::floor(dx + 0.5)), ClampToLong(std::floor(dy + 0.5))};
}

inline RECT RectToDevice(const DCState& st, int l, int t, int r, int b) {
  const POINT a = ToDevice(st, l, t);
  const POINT c = ToDevice(st, r, b);
  return Normalised(a.x, a.y, c.x, c.y);
}

inline XFORM Compose(const XFORM& a, const XFORM& b) {  // a then b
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
inline void Grow(DCObj& dc, const RECT& r) {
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

inline void Keep(DCObj& dc, Record r) { dc.meta->records.push_back(std::move(r)); }

inline bool Recording(const std::shared_ptr<DCObj>& dc) { return dc && dc->type == DCObj::Recording; }

// Stock objects, made once and never deleted.
inline HGDIOBJ MakeStock(int which) {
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

inline HGDIOBJ Stock(int which) {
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

inline void InitState(DCState& st, bool withBitmap) {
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

// Replay of a recorded transform: the recording's transform, then the
// mapping of the recording onto the playback rectangle.
inline thread_local XFORM g_playback;
inline thread_local bool g_playing = false;

}  // namespace gdi_detail

// Attribute setters: applied to the context and, when recording, kept.
#define KVR_KEEP(call) \
  if (Recording(dc)) Keep(*dc, [=](HDC t) { call; })
