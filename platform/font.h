// The text engine behind the device contexts: Windows font requests matched
// to the installed TrueType faces, pixel metrics in the Windows manner, text
// extents from hinted advances, and glyph rendering (grey levels or
// black-and-white) at any escapement.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi_types.h"

// Receives the coverage (1..255) of one device pixel while text is rendered.
using KVRGlyphPlot = void (*)(void* context, int x, int y, int coverage);

class CKVRRealFont {
 public:
  // Matches the request to an installed face (by name, weight and italics;
  // "Arial" and the other Windows faces to their metric-compatible twins) and
  // sizes it. Never fails while any face is installed; none when none is.
  static std::shared_ptr<CKVRRealFont> Realize(const LOGFONT& request);
  ~CKVRRealFont();
  CKVRRealFont(const CKVRRealFont&) = delete;
  CKVRRealFont& operator=(const CKVRRealFont&) = delete;

  const LOGFONT& Request() const { return m_request; }
  const std::string& FamilyName() const { return m_family; }
  const std::string& FilePath() const { return m_path; }
  const TEXTMETRIC& Metrics() const { return m_metrics; }
  int EmPixels() const { return m_em; }
  bool AntiAliased() const { return m_antiAliased; }

  // Hinted advance of one Windows Latin-1 character, in pixels.
  int Advance(uint8_t ch);
  // Width: the sum of the advances (plus extra per character); height: the
  // cell height. Unrotated whatever the escapement.
  SIZE Extent(const char* text, int count, int extraPerChar = 0);

  // Renders text whose baseline starts at (x, y) and runs at escapement
  // tenths of a degree counter-clockwise. dx, when given, replaces the
  // advances. Underline and strike-out lines follow the font request. Only
  // pixels inside clip are plotted, and glyphs are rendered no further than
  // it reaches.
  void Render(const char* text, int count, const int* dx, int extraPerChar, double x, double y,
              int escapement, const RECT& clip, KVRGlyphPlot plot, void* context);

 private:
  struct Glyph {
    bool loaded = false;
    int left = 0, top = 0, width = 0, rows = 0, advance = 0;
    std::vector<uint8_t> coverage;
  };
  CKVRRealFont() = default;
  bool Open(const std::string& path, const std::string& family, const LOGFONT& request);
  Glyph& CachedGlyph(uint8_t ch);
  unsigned GlyphIndex(uint8_t ch) const;
  void RenderRotated(unsigned glyphIndex, double penX, double penY, double angle, const RECT& clip,
                     KVRGlyphPlot plot, void* context);
  void DrawLineAlongBaseline(double x, double y, double length, double cosA, double sinA, int offsetBelow,
                             int thickness, const RECT& clip, KVRGlyphPlot plot, void* context);

  LOGFONT m_request;
  std::string m_family;
  std::string m_path;
  TEXTMETRIC m_metrics;
  int m_em = 0;
  int m_emX = 0;
  bool m_antiAliased = true;
  int m_underlinePos = 0;  // pixels below the baseline
  int m_underlineThickness = 1;
  int m_strikeoutPos = 0;  // pixels above the baseline
  void* m_face = nullptr;  // FT_Face
  Glyph m_glyphs[256];
  std::mutex m_mutex;
};

// The installed faces, for tests and diagnostics: the file a request resolves to.
std::string ResolveFontFile(const char* faceName, int weight, bool italic, std::string* family = nullptr);
