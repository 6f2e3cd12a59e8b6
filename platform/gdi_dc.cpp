// Device contexts: selecting objects, colours and modes, saved states, transforms and clipping.
#include "platform/gdi.h"

#include "platform/gdi_detail.h"

using namespace gdi_detail;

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
