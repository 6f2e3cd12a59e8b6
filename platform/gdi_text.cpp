// Text: metrics, extents and output.
#include "platform/gdi.h"

#include "platform/gdi_raster.h"

using namespace gdi_detail;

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
  // Without a usable buffer the answer is the room needed, terminator included; otherwise it is
  // the number of characters copied, terminator excluded. For a five-letter family a null name
  // gives 6, while count 4 stores three letters and a NUL and returns 3.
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
  // With TA_UPDATECP the text starts at the current position, and x and y are ignored.
  if (st.align & TA_UPDATECP) ref = st.pos;

  auto f = CurrentFont(*dc, TransformAngleTenths(st), TransformScale(st));
  if (!f) return 0;
  int64_t width = 0;
  // An entry of dx replaces both the glyph's advance and the extra spacing. The cast to uint8_t
  // keeps bytes above 127 from becoming negative character codes.
  for (UINT i = 0; i < count; ++i) width += dx != nullptr ? dx[i] : f->Advance(uint8_t(text[i])) + st.extra;
  const TEXTMETRIC& tm = f->Metrics();
  // The remainder of a negative number is negative in C++, so a turn is added and reduced again:
  // -900 becomes 2700.
  const int escapement = ((f->Request().lfEscapement % 3600) + 3600) % 3600;
  const double angle = escapement * M_PI / 1800.0;
  const double cosA = std::cos(angle), sinA = std::sin(angle);

  // Offsets from the reference point to the baseline start, in text space
  // (x along the baseline, y downwards), then turned by the escapement.
  const UINT h = st.align & (TA_CENTER | TA_RIGHT);
  // The alignment values share bits, so the whole field is masked out and compared with complete
  // values rather than tested bit by bit.
  const UINT v = st.align & TA_BASELINE;
  const double ox = h == TA_CENTER ? -double(width) / 2 : (h == TA_RIGHT ? -double(width) : 0.0);
  const double oy = v == TA_BASELINE ? 0.0 : (v == TA_BOTTOM ? -double(tm.tmDescent) : double(tm.tmAscent));
  const POINT dref = ToDevice(st, ref.x, ref.y);
  // Device y grows downwards, hence the minus before the sine for a counter-clockwise turn. With
  // escapement 900, top-left alignment and an ascent of 12, ox is 0 and oy is 12: the baseline
  // starts 12 to the right of the reference point and runs upwards.
  const double bx = dref.x + ox * cosA + oy * sinA;
  const double by = dref.y - ox * sinA + oy * cosA;

  // The text cell's corners on the device.
  auto corner = [&](double tx, double ty) {
    return POINT{LONG(std::lround(bx + tx * cosA + ty * sinA)),
                 LONG(std::lround(by - tx * sinA + ty * cosA))};
  };
  // The corners go round the cell in order; in another order the polygon filled below would cross
  // itself.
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

  // The position moves before the recording and target checks, so it advances even when nothing is
  // drawn. From x 100 a width of 40 leads to 140 with left alignment and to 60 with right
  // alignment; centred text leaves it alone.
  if (st.align & TA_UPDATECP) {
    if (h == TA_LEFT)
      st.pos.x = LONG(ref.x + width);
    else if (h == TA_RIGHT)
      st.pos.x = LONG(ref.x - width);
  }

  if (Recording(dc)) {
    // The recorded call runs after this one has returned, so text, spacing and rectangle are
    // captured as copies, not as the caller's pointers.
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
    // The clip is narrowed on a copy, because the glyphs below still need the full clip of t.
    Target o = t;
    o.clip = Intersect(t.clip, devRect);
    for (int yy = o.clip.top; yy < o.clip.bottom; ++yy) o.HSpan(yy, o.clip.left, o.clip.right, bk);
  } else if (st.bkMode == OPAQUE && count > 0) {
    FillSpans(t, ScanPolygon(cell, ALTERNATE, t.clip), 0, 0, bk);
  }
  GlyphTarget g{&t, t.clip, ToPixel(st.text)};
  if (rect != nullptr && (options & ETO_CLIPPED)) g.clip = Intersect(t.clip, devRect);
  f->Render(text, int(count), dx, st.extra, bx, by, escapement, g.clip, PlotGlyph, &g);
  return 1;
}

BOOL TextOut(HDC dc, int x, int y, const char* text, int count) {
  // A negative count is an error here, whereas DrawText takes it to mean a NUL-terminated string.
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
      // The marker is dropped and the next character kept: "&File" gives "File", "A&&B" gives
      // "A&B", and a lone '&' at the end vanishes.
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
    // Running up to i == s.size() also stores the piece after the last newline. An empty text thus
    // gives one empty line, and "a\n" gives two lines.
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
  // Only the right and bottom edges change, and nothing is drawn. Returning here also precedes the
  // change of alignment, so there is none to restore.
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
  // ExtTextOut reads the alignment from the device context; a caller's TA_UPDATECP or centring
  // would override the positions computed below. The old value is put back after the loop.
  const UINT savedAlign = SetTextAlign(hdc, TA_LEFT | TA_TOP);
  const bool clip = !(format & DT_NOCLIP);
  // Lines below the int range are skipped, since saturation would stack them all at the same y.
  for (size_t i = 0; i < lines.size() && y <= INT32_MAX; ++i, y += lineHeight) {
    int64_t x = left;
    // A line wider than the rectangle hangs over on both sides: width 140 in 0..100 starts at -20.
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
