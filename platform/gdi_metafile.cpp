// Enhanced metafiles: recording, bounds and playback.
#include "platform/gdi.h"

#include "platform/gdi_detail.h"

using namespace gdi_detail;

// ---- metafiles --------------------------------------------------------------

HDC CreateEnhMetaFile(HDC reference, const char*, const RECT* frame, const char*) {
  auto dc = std::make_shared<DCObj>(DCObj::Recording);
  InitState(dc->st, false);
  dc->meta = std::make_shared<MetaObj>();
  // The reference lends the size of its bitmap and nothing else; without one the two sizes keep
  // their initial values.
  if (auto ref = GetDC(reference)) {
    if (BitmapObj* b = SurfaceOf(*ref)) {
      dc->refWidth = b->width;
      dc->refHeight = b->height;
    }
  }
  if (frame != nullptr) {
    // 0.01 mm at 96 pixels per inch.
    auto px = [](LONG v) { return LONG(std::lround(v * 96.0 / 2540.0)); };
    // A frame 2540 wide is one inch and becomes 96 pixels.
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
  // The playback transform is one global, so a playback started inside another is refused.
  if (!dc || !m || rect == nullptr || g_playing) return 0;
  // The frame given at creation wins over the recorded bounds; with neither, a unit box gives the
  // scale something to divide by.
  const RECT frame = m->hasFrame ? m->frame : (m->hasBounds ? m->bounds : RECT{0, 0, 1, 1});
  // Differences in double: recorded bounds and the target may span the whole int range.
  const double fw = std::max(1.0, double(frame.right) - frame.left);
  const double fh = std::max(1.0, double(frame.bottom) - frame.top);
  XFORM play;
  // Maps frame onto rect: a frame from 0 to 10 played into 100 to 120 gives a scale of 2 and an
  // offset of 100.
  play.eM11 = float((double(rect->right) - rect->left) / fw);
  play.eM22 = float((double(rect->bottom) - rect->top) / fh);
  play.eDx = float(rect->left - frame.left * double(play.eM11));
  play.eDy = float(rect->top - frame.top * double(play.eM22));
  // Records may select objects and change modes in the target; the saved state undoes that after
  // playback.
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
  // Declared before the lock so that it is destroyed after it: if this was the last reference, the
  // object's destructor runs with the table unlocked.
  std::shared_ptr<Obj> doomed;
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(metafile));
  if (it == t.objects.end() || it->second->kind != Kind::Metafile) return 0;
  doomed = std::move(it->second);
  t.objects.erase(it);
  return 1;
}
