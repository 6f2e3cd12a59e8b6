/*
 * Turns a font request into an installed face with pixel metrics, and draws text by handing
 * covered pixels to a plot callback. The catalogue of faces is scanned once; a request is matched
 * against it by family, then weight and slant, and each realized font opens its own FreeType face.
 * Upright text of moderate size is copied from cached glyph bitmaps, while turned or larger text
 * is rendered anew at each draw. The catalogue's mutex covers opening and closing faces, and the
 * font's own mutex covers its glyph cache and the face's glyph slot and transform.
 */
#include "platform/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>

#include "platform/work_count.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_OUTLINE_H

namespace {

struct FaceEntry {
  std::string path;
  std::string family;  // as the face names it
  std::string familyLower;
  int weight = 400;
  bool italic = false;
};

// Folds ASCII letters alone, so the result does not depend on the locale; family names and alias
// keys are compared in this form.
std::string Lower(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

// The one FreeType library and the list of installed faces, made on first use.
struct FontCatalog {
  // Null when FreeType could not start; the list of faces is then empty and no request finds a
  // match.
  FT_Library library = nullptr;
  std::vector<FaceEntry> faces;
  std::mutex mutex;  // guards the library's face creation

  FontCatalog() {
    if (FT_Init_FreeType(&library) != 0) {
      library = nullptr;
      return;
    }
    std::vector<std::string> files;
    for (const char* dir : {"/usr/share/fonts", "/usr/local/share/fonts"}) {
      std::error_code ec;
      // A directory that is missing or cannot be read yields the end iterator with ec set, so the
      // loop is skipped and the other directory still counts.
      std::filesystem::recursive_directory_iterator it(dir, ec), end;
      for (; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string ext = Lower(it->path().extension().string());
        if (ext == ".ttf" || ext == ".otf") files.push_back(it->path().string());
      }
    }
    std::sort(files.begin(), files.end());  // the same choice on every run
    for (const std::string& f : files) {
      FT_Face face = nullptr;
      // A file that FreeType cannot open is passed over, so one broken font does not spoil the
      // catalogue.
      if (FT_New_Face(library, f.c_str(), 0, &face) != 0) continue;
      // Faces with bitmaps alone are left out, as sizes and rotations are made from outlines.
      if (face->family_name != nullptr && FT_IS_SCALABLE(face)) {
        FaceEntry e;
        e.path = f;
        e.family = face->family_name;
        e.familyLower = Lower(e.family);
        e.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        if (os2 != nullptr && os2->usWeightClass > 0)
          e.weight = os2->usWeightClass;
        else
          e.weight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
        faces.push_back(e);
      }
      // The face was opened just to read its names and weight; a realized font opens the file
      // again for itself.
      FT_Done_Face(face);
    }
  }
};

// Built at the first call, which C++ makes safe between threads. The face list does not change
// afterwards, so matching reads it without the mutex, and fonts installed later are not seen by
// this process.
FontCatalog& Catalog() {
  static FontCatalog catalog;
  return catalog;
}

// Windows faces and the installed faces that share their metrics or style.
const char* AliasFor(const std::string& lower) {
  // Keys and values are both in lower case, as they are compared with lowered names.
  static const std::map<std::string, const char*> aliases = {
      {"arial", "liberation sans"},
      {"helvetica", "liberation sans"},
      {"ms sans serif", "liberation sans"},
      {"ms shell dlg", "liberation sans"},
      {"ms shell dlg 2", "liberation sans"},
      {"microsoft sans serif", "liberation sans"},
      {"tahoma", "liberation sans"},
      {"segoe ui", "liberation sans"},
      {"system", "liberation sans"},
      {"verdana", "dejavu sans"},
      {"times new roman", "liberation serif"},
      {"times", "liberation serif"},
      {"ms serif", "liberation serif"},
      {"courier new", "liberation mono"},
      {"courier", "liberation mono"},
      {"lucida console", "liberation mono"},
      {"consolas", "liberation mono"},
  };
  auto it = aliases.find(lower);
  return it == aliases.end() ? nullptr : it->second;
}

// Settles the family first and then the nearest style within it. The pointer leads into the
// catalogue's list and stays valid, as that list no longer changes; null means that no face is
// installed.
const FaceEntry* MatchFace(const char* faceName, int weight, bool italic) {
  FontCatalog& cat = Catalog();
  if (cat.faces.empty()) return nullptr;
  if (weight <= 0) weight = 400;
  std::string want = Lower(faceName != nullptr ? faceName : "");
  auto hasFamily = [&](const std::string& fam) {
    for (const FaceEntry& e : cat.faces)
      if (e.familyLower == fam) return true;
    return false;
  };
  // An installed family of the requested name wins over its alias. The last fallback is the family
  // of the first catalogued face, so the search below has at least one candidate.
  if (want.empty() || !hasFamily(want)) {
    const char* alias = AliasFor(want);
    if (alias != nullptr && hasFamily(alias))
      want = alias;
    else if (hasFamily("liberation sans"))
      want = "liberation sans";
    else if (hasFamily("dejavu sans"))
      want = "dejavu sans";
    else
      want = cat.faces.front().familyLower;
  }
  const FaceEntry* best = nullptr;
  int bestScore = 1 << 30;
  for (const FaceEntry& e : cat.faces) {
    if (e.familyLower != want) continue;
    // A wrong slant costs more than ordinary weight differences. For 700 italic, a 400 italic face
    // scores 300 and a 700 upright one 1000, so the italic one is taken.
    const int score = std::abs(e.weight - weight) + (e.italic != italic ? 1000 : 0);
    // Strictly less, so that among equal scores the first in path order wins.
    if (score < bestScore) {
      bestScore = score;
      best = &e;
    }
  }
  return best;
}

// Windows-1252 for the bytes 0x80 to 0x9F; the others are Latin-1 as they stand.
unsigned CodePointOf(uint8_t ch) {
  static const uint16_t k80[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  if (ch >= 0x80 && ch <= 0x9F) return k80[ch - 0x80];
  return ch;
}

// The largest em whose bitmaps are kept. Drawing and caching must share this limit: above it a
// cached glyph holds its advance but no pixels.
constexpr int kMaxCachedEm = 256;

// No bitmap reaches this far from the origin (at most 32768 pixels a side):
// text placed beyond it is skipped rather than converted to int and overflowed.
constexpr double kFarAway = double(1 << 30);

// The small allowance keeps a whole number that arithmetic left slightly too high, such as
// 13.0000000001, at 13 instead of 14.
int CeilPixels(double v) { return int(std::ceil(v - 1e-6)); }

// Of the size cells of a bitmap row or column that starts at origin on the
// device, the ones [from, to) that lie inside the clip's [lo, hi).
struct CellRange {
  int64_t from, to;
};
// With origin -3, size 10 and a clip of [0, 5) the cells are [3, 8). Without overlap from is not
// below to, so loops over the range do nothing. The 64-bit arithmetic keeps far origins from
// overflowing.
CellRange CellsInside(int64_t origin, int64_t size, int64_t lo, int64_t hi) {
  return {std::max<int64_t>(0, lo - origin), std::min<int64_t>(size, hi - origin)};
}

}  // namespace

// An empty string, with family left as it was, when no face is installed.
std::string ResolveFontFile(const char* faceName, int weight, bool italic, std::string* family) {
  const FaceEntry* e = MatchFace(faceName, weight, italic);
  if (e == nullptr) return std::string();
  if (family != nullptr) *family = e->family;
  return e->path;
}

std::shared_ptr<CKVRRealFont> CKVRRealFont::Realize(const LOGFONT& request) {
  // One byte longer than the field, since a name may fill all of lfFaceName without a terminator.
  char name[LF_FACESIZE + 1];
  std::memcpy(name, request.lfFaceName, LF_FACESIZE);
  name[LF_FACESIZE] = '\0';
  const FaceEntry* e = MatchFace(name, request.lfWeight, request.lfItalic != 0);
  if (e == nullptr) return nullptr;
  std::shared_ptr<CKVRRealFont> f(new CKVRRealFont());
  if (!f->Open(e->path, e->family, request)) return nullptr;
  return f;
}

CKVRRealFont::~CKVRRealFont() {
  if (m_face != nullptr) {
    // Closing a face changes the library's own list of faces, so it takes the same mutex as
    // opening one.
    std::lock_guard<std::mutex> lock(Catalog().mutex);
    FT_Done_Face(static_cast<FT_Face>(m_face));
  }
}

bool CKVRRealFont::Open(const std::string& path, const std::string& family, const LOGFONT& request) {
  FontCatalog& cat = Catalog();
  FT_Face face = nullptr;
  {
    std::lock_guard<std::mutex> lock(cat.mutex);
    if (cat.library == nullptr || FT_New_Face(cat.library, path.c_str(), 0, &face) != 0) return false;
  }
  // From here the destructor closes the face.
  m_face = face;
  m_request = request;
  m_path = path;
  m_family = family;
  m_antiAliased = request.lfQuality != NONANTIALIASED_QUALITY;

  const double upem = face->units_per_EM > 0 ? face->units_per_EM : 2048;
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  double winAscent = os2 != nullptr ? os2->usWinAscent : face->ascender;
  // The face's descender is negative below the baseline, while the OS/2 value is a positive
  // distance; the sign is turned to match.
  double winDescent = os2 != nullptr ? os2->usWinDescent : -face->descender;
  // Keeps the cell height above zero, as it is a divisor below.
  if (winAscent + winDescent <= 0) {
    winAscent = upem * 0.9;
    winDescent = upem * 0.2;
  }
  // Negative heights are em heights, positive ones cell heights (ascent plus
  // descent); 0 asks for the default size.
  LONG h = request.lfHeight;
  if (h == 0) h = 16;
  // With 2048 units per em, ascent 1854 and descent 434, a height of 16 gives 16 * 2048 / 2288 =
  // 14.3, so an em of 14; a height of -16 gives an em of 16. Widening before the negation keeps
  // the lowest LONG from overflowing.
  double em = h < 0 ? double(-int64_t(h)) : double(h) * upem / (winAscent + winDescent);
  em = std::min(em, 4096.0);
  m_em = std::max(1, int(std::lround(em)));
  m_emX = m_em;
  const double avgUnits = (os2 != nullptr && os2->xAvgCharWidth > 0) ? os2->xAvgCharWidth : upem / 2;
  // A requested width is the average character width, and the horizontal em is scaled to reach it.
  // With an average of 1024 of 2048 units and an em of 20 the natural width is 10, so a width of 5
  // gives a horizontal em of 10.
  if (request.lfWidth != 0) {
    const double natural = avgUnits * m_em / upem;
    const double w = std::fabs(double(request.lfWidth));
    m_emX = std::max(1, int(std::lround(std::min(4096.0, m_em * w / natural))));
  }
  // Set once for the life of the face; the cached glyphs and the metrics below rely on this size.
  FT_Set_Pixel_Sizes(face, FT_UInt(m_emX), FT_UInt(m_em));

  TEXTMETRIC& tm = m_metrics;
  // Ascent and descent are rounded up separately, so that neither cuts into a glyph. In the
  // example of em 14 they become 13 and 3, together the 16 that was asked for.
  tm.tmAscent = CeilPixels(winAscent * m_em / upem);
  tm.tmDescent = CeilPixels(winDescent * m_em / upem);
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - m_em);
  tm.tmExternalLeading = 0;
  tm.tmAveCharWidth = std::max<LONG>(1, LONG(std::lround(avgUnits * m_emX / upem)));
  tm.tmMaxCharWidth = std::max<LONG>(1, LONG(std::lround(double(face->max_advance_width) * m_emX / upem)));
  // Weight and the style fields below repeat the request, not what the matched face offers.
  tm.tmWeight = request.lfWeight <= 0 ? FW_NORMAL : request.lfWeight;
  tm.tmItalic = request.lfItalic;
  tm.tmUnderlined = request.lfUnderline;
  tm.tmStruckOut = request.lfStrikeOut;
  tm.tmCharSet = request.lfCharSet;
  tm.tmPitchAndFamily = request.lfPitchAndFamily;

  // Font units count upwards and the underline lies below the baseline, hence the minus; the
  // result is pixels below the baseline, at least 1.
  m_underlinePos = std::max(1, int(std::lround(-double(face->underline_position) * m_em / upem)));
  m_underlineThickness = std::max(1, int(std::lround(double(face->underline_thickness) * m_em / upem)));
  const double strike =
      (os2 != nullptr && os2->yStrikeoutPosition > 0) ? os2->yStrikeoutPosition : upem * 0.26;
  m_strikeoutPos = std::max(1, int(std::lround(strike * m_em / upem)));
  return true;
}

unsigned CKVRRealFont::GlyphIndex(uint8_t ch) const {
  // A character that the face lacks gives index 0, the face's own missing-glyph shape, and is
  // drawn as that.
  return FT_Get_Char_Index(static_cast<FT_Face>(m_face), CodePointOf(ch));
}

// The caller must hold m_mutex, as this fills the cache and overwrites the face's glyph slot.
CKVRRealFont::Glyph& CKVRRealFont::CachedGlyph(uint8_t ch) {
  Glyph& g = m_glyphs[ch];
  if (g.loaded) return g;
  // Marked before loading, so that a glyph that fails is not tried again at every use.
  g.loaded = true;
  FT_Face face = static_cast<FT_Face>(m_face);
  FT_Set_Transform(face, nullptr, nullptr);
  const FT_Int32 flags = FT_LOAD_DEFAULT | (m_antiAliased ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
  if (FT_Load_Glyph(face, GlyphIndex(ch), flags) != 0) return g;
  FT_GlyphSlot slot = face->glyph;
  // Advances come in 64ths of a pixel; adding 32 rounds to the nearest, so 480 (7.5 pixels)
  // becomes 8.
  g.advance = int((slot->advance.x + 32) >> 6);
  // Large glyphs are rendered when drawn rather than kept.
  if (m_em > kMaxCachedEm) return g;
  // A failure here leaves the advance in place, so the text after the glyph keeps its position.
  if (FT_Render_Glyph(slot, m_antiAliased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) return g;
  const FT_Bitmap& bm = slot->bitmap;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = int(bm.width);
  g.rows = int(bm.rows);
  g.coverage.assign(size_t(g.width) * size_t(g.rows), 0);
  for (int y = 0; y < g.rows; ++y) {
    const unsigned char* row = bm.buffer + ptrdiff_t(y) * bm.pitch;
    for (int x = 0; x < g.width; ++x) {
      uint8_t c;
      // Black-and-white rows pack eight pixels to a byte, leftmost in the highest bit: x 10 is bit
      // 0x20 of byte 1. Both modes are stored as one byte a pixel, so drawing need not tell them
      // apart.
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
        c = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      else
        c = row[x];
      g.coverage[size_t(y) * g.width + x] = c;
    }
  }
  return g;
}

int CKVRRealFont::Advance(uint8_t ch) {
  // The mutex is not recursive, so code that already holds it calls CachedGlyph instead of this
  // method.
  std::lock_guard<std::mutex> lock(m_mutex);
  return CachedGlyph(ch).advance;
}

SIZE CKVRRealFont::Extent(const char* text, int count, int extraPerChar) {
  SIZE s;
  s.cy = m_metrics.tmHeight;
  if (text == nullptr || count <= 0) return s;
  std::lock_guard<std::mutex> lock(m_mutex);
  int64_t w = 0;
  // The extra space follows the last character too, just as the pen moves in Render without a dx
  // array.
  for (int i = 0; i < count; ++i) w += CachedGlyph(uint8_t(text[i])).advance + extraPerChar;
  s.cx = LONG(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
  return s;
}

// Draws one glyph turned about the pen position, uncached. The caller must hold m_mutex, as the
// face's transform and glyph slot are used.
void CKVRRealFont::RenderRotated(unsigned glyphIndex, double penX, double penY, double angle,
                                 const RECT& clip, KVRGlyphPlot plot, void* context) {
  // Written as a negated comparison so that a NaN position is refused as well.
  if (!(std::fabs(penX) < kFarAway && std::fabs(penY) < kFarAway)) return;
  FT_Face face = static_cast<FT_Face>(m_face);
  const double c = std::cos(angle), s = std::sin(angle);
  FT_Matrix m;
  m.xx = FT_Fixed(std::lround(c * 65536.0));
  m.xy = FT_Fixed(std::lround(-s * 65536.0));
  m.yx = FT_Fixed(std::lround(s * 65536.0));
  m.yy = FT_Fixed(std::lround(c * 65536.0));
  // The whole pixels of the pen are added after rendering and FreeType gets the fraction in 64ths,
  // with y negated as its axis points up: a penY of 10.25 gives fy 10 and delta.y -16.
  const double fx = std::floor(penX), fy = std::floor(penY);
  FT_Vector delta;
  delta.x = FT_Pos(std::lround((penX - fx) * 64.0));
  delta.y = FT_Pos(std::lround(-(penY - fy) * 64.0));
  FT_Set_Transform(face, &m, &delta);
  // Hinting fits outlines to an upright pixel grid, so it is left off here.
  const FT_Int32 flags = FT_LOAD_NO_HINTING | (m_antiAliased ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
  const bool loaded = FT_Load_Glyph(face, glyphIndex, flags) == 0;
  // The transform took effect during the load; it is cleared even after a failure so that later
  // loads from this face are upright.
  FT_Set_Transform(face, nullptr, nullptr);
  if (!loaded) return;
  FT_GlyphSlot slot = face->glyph;

  // A glyph whose box misses the clip costs no rendering, and of one far
  // larger than the picture only the pixels inside the clip are walked.
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_BBox box;
    // The control box encloses all control points, so it may be larger than the glyph but does not
    // cut it.
    FT_Outline_Get_CBox(&slot->outline, &box);
    // A pixel of slack each side, for the rounding of black-and-white boxes.
    const int64_t left = int64_t(fx) + (box.xMin >> 6) - 1, right = int64_t(fx) + ((box.xMax + 63) >> 6) + 1;
    const int64_t top = int64_t(fy) - ((box.yMax + 63) >> 6) - 1, bottom = int64_t(fy) - (box.yMin >> 6) + 1;
    if (right <= clip.left || left >= clip.right || bottom <= clip.top || top >= clip.bottom) return;
  }
  if (FT_Render_Glyph(slot, m_antiAliased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) return;
  const FT_Bitmap& bm = slot->bitmap;
  const int64_t left = int64_t(fx) + slot->bitmap_left, top = int64_t(fy) - slot->bitmap_top;
  const CellRange cols = CellsInside(left, bm.width, clip.left, clip.right);
  const CellRange rows = CellsInside(top, bm.rows, clip.top, clip.bottom);
  // Must precede the count below, where a negative difference cast to unsigned would become huge.
  if (cols.from >= cols.to || rows.from >= rows.to) return;
  g_workCount.glyphPixels += uint64_t(cols.to - cols.from) * uint64_t(rows.to - rows.from);
  for (int64_t y = rows.from; y < rows.to; ++y) {
    const unsigned char* row = bm.buffer + ptrdiff_t(y) * bm.pitch;
    for (int64_t x = cols.from; x < cols.to; ++x) {
      const int cov =
          bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0) : row[x];
      if (cov > 0) plot(context, int(left + x), int(top + y), cov);
    }
  }
}

// Walks the line in steps of one pixel along the baseline, once for each row of its thickness. A
// negative offsetBelow lies above the baseline, and a length of zero or less draws nothing.
void CKVRRealFont::DrawLineAlongBaseline(double x, double y, double length, double cosA, double sinA,
                                         int offsetBelow, int thickness, const RECT& clip, KVRGlyphPlot plot,
                                         void* context) {
  // Text "down" is (sin a, cos a) on the screen when the baseline runs along
  // (cos a, -sin a).
  // Only the stretch of the line inside the clip is walked and plotted, so that
  // far-off or enormously long text neither overflows nor takes forever.
  const double n = std::ceil(length);
  for (int t = 0; t < thickness; ++t) {
    const double d = offsetBelow + t;
    double lo = 0, hi = n;
    // Keeps the steps k where start + k * step rounds into [from, to).
    auto keepNear = [&lo, &hi](double start, double step, double from, double to) {
      // This coordinate hardly changes along the line, as y does in upright text, so the whole
      // line is kept or dropped and the division is avoided.
      if (std::fabs(step) < 1e-9) {
        if (!(start >= from - 1 && start <= to + 1)) hi = lo;
        return;
      }
      // Solves for k with a pixel of slack on each side; the exact test comes at the plot. Start
      // 0, step 1 and a clip of [100, 200) give steps 99 to 201. A negative step swaps the two
      // bounds.
      double a = (from - 1 - start) / step, b = (to + 1 - start) / step;
      if (a > b) std::swap(a, b);
      lo = std::max(lo, std::floor(a));
      hi = std::min(hi, std::ceil(b) + 1);
    };
    keepNear(x + d * sinA, cosA, clip.left, clip.right);
    keepNear(y + d * cosA, -sinA, clip.top, clip.bottom);
    for (int64_t k = int64_t(lo); k < int64_t(hi); ++k) {
      const double px = std::floor(x + k * cosA + d * sinA + 0.5);
      const double py = std::floor(y - k * sinA + d * cosA + 0.5);
      if (px >= clip.left && px < clip.right && py >= clip.top && py < clip.bottom)
        plot(context, int(px), int(py), 255);
    }
  }
}

void CKVRRealFont::Render(const char* text, int count, const int* dx, int extraPerChar, double x, double y,
                          int escapement, const RECT& clip, KVRGlyphPlot plot, void* context) {
  if (text == nullptr || count <= 0 || plot == nullptr) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  // Brings tenths of a degree into [0, 3600), negative ones too: -900 becomes 2700.
  const int tenths = ((escapement % 3600) + 3600) % 3600;
  const double angle = tenths * M_PI / 1800.0;
  const double cosA = std::cos(angle), sinA = std::sin(angle);
  int64_t pen = 0;  // pixels along the baseline
  if (tenths == 0 && m_em <= kMaxCachedEm) {
    // Cached bitmaps fit whole pixels only, so the origin is rounded once and whole advances are
    // added to it.
    const double fx = std::floor(x + 0.5), fy = std::floor(y + 0.5);
    // Clamped because converting a double beyond the integer's range is undefined; the visibility
    // test below looks at the unclamped values.
    const int64_t ox = int64_t(std::clamp(fx, -kFarAway, kFarAway));
    const int64_t oy = int64_t(std::clamp(fy, -kFarAway, kFarAway));
    for (int i = 0; i < count; ++i) {
      const Glyph& g = CachedGlyph(uint8_t(text[i]));
      const int64_t gx64 = ox + pen + g.left;
      const int64_t gy64 = oy - g.top;
      const bool visible = std::fabs(fx) < kFarAway && std::fabs(fy) < kFarAway &&
                           gx64 > -int64_t(kFarAway) && gx64 < int64_t(kFarAway) &&
                           gy64 > -int64_t(kFarAway) && gy64 < int64_t(kFarAway);
      if (visible) {
        // Only the rows and columns inside the clip are walked.
        const int gx = int(gx64), gy = int(gy64);
        const CellRange cols = CellsInside(gx, g.width, clip.left, clip.right);
        const CellRange rows = CellsInside(gy, g.rows, clip.top, clip.bottom);
        for (int64_t r = rows.from; r < rows.to; ++r)
          for (int64_t c = cols.from; c < cols.to; ++c) {
            const int cov = g.coverage[size_t(r) * g.width + size_t(c)];
            if (cov > 0) plot(context, gx + int(c), gy + int(r), cov);
          }
      }
      // A dx entry replaces both the advance and the extra space. The pen moves for skipped glyphs
      // too, as later ones may lie within view.
      pen += (dx != nullptr ? dx[i] : g.advance + extraPerChar);
    }
  } else {
    for (int i = 0; i < count; ++i) {
      // Needed here for the advance alone; the pixels come from RenderRotated.
      const Glyph& g = CachedGlyph(uint8_t(text[i]));
      RenderRotated(GlyphIndex(uint8_t(text[i])), x + double(pen) * cosA, y - double(pen) * sinA, angle, clip,
                    plot, context);
      pen += (dx != nullptr ? dx[i] : g.advance + extraPerChar);
    }
  }
  // Drawn last, because the pen then holds the full length of the text.
  if (m_request.lfUnderline)
    DrawLineAlongBaseline(x, y, double(pen), cosA, sinA, m_underlinePos, m_underlineThickness, clip, plot,
                          context);
  if (m_request.lfStrikeOut)
    DrawLineAlongBaseline(x, y, double(pen), cosA, sinA, -m_strikeoutPos, m_underlineThickness, clip, plot,
                          context);
}
