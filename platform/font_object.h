// The font object that a font description owns: the logical font that the
// chart's text engine realises when it draws. Creating it only records the
// request, so the model builds and tests without any graphics.
#pragma once

#include <cstdint>
#include <string>

// A logical font in the order of the Windows font-creation call.
struct KVRLogFont {
  int32_t Height = 0;  // < 0: character height in pixels; > 0: cell height
  int32_t Width = 0;
  int32_t Escapement = 0;   // tenths of a degree
  int32_t Orientation = 0;  // tenths of a degree
  int32_t Weight = 0;
  uint8_t Italic = 0;
  uint8_t Underline = 0;
  uint8_t Strikeout = 0;
  uint8_t Charset = 0;
  uint8_t OutPrecision = 0;
  uint8_t ClipPrecision = 0;
  uint8_t Quality = 0;
  uint8_t PitchAndFamily = 0;
  std::string FaceName;  // Latin-1 bytes

  bool operator==(const KVRLogFont&) const = default;
};

class CKVRFontObject {
 public:
  // The screen resolution that point sizes are converted with.
  static constexpr int kScreenDpi = 96;
  // The character set that a point font asks for (any available one).
  static constexpr uint8_t kDefaultCharset = 1;

  // Deletes the current font, if any.
  void DeleteObject() {
    m_created = false;
    m_log = KVRLogFont();
  }

  // A font from every field of the font-creation call.
  bool CreateFont(int32_t height, int32_t width, int32_t escapement, int32_t orientation,
                  int32_t weight, uint8_t italic, uint8_t underline, uint8_t strikeout,
                  uint8_t charset, uint8_t outPrecision, uint8_t clipPrecision,
                  uint8_t quality, uint8_t pitchAndFamily, const char* faceName) {
    KVRLogFont f;
    f.Height = height;
    f.Width = width;
    f.Escapement = escapement;
    f.Orientation = orientation;
    f.Weight = weight;
    f.Italic = italic;
    f.Underline = underline;
    f.Strikeout = strikeout;
    f.Charset = charset;
    f.OutPrecision = outPrecision;
    f.ClipPrecision = clipPrecision;
    f.Quality = quality;
    f.PitchAndFamily = pitchAndFamily;
    f.FaceName = faceName ? faceName : "";
    m_log = std::move(f);
    m_created = true;
    return true;
  }

  // A font of pointSize tenths of a point on the screen: its character height
  // is pointSize * dpi / 720 pixels, rounded to the nearest pixel.
  bool CreatePointFont(int32_t pointSize, const char* faceName) {
    const int64_t scaled = int64_t(pointSize < 0 ? -pointSize : pointSize) * kScreenDpi;
    const int64_t pixels = (scaled + 360) / 720;
    KVRLogFont f;
    f.Height = -int32_t(pixels > INT32_MAX ? INT32_MAX : pixels);
    f.Charset = kDefaultCharset;
    f.FaceName = faceName ? faceName : "";
    m_log = std::move(f);
    m_created = true;
    return true;
  }

  bool IsCreated() const { return m_created; }
  // The logical font; all zero while no font is created.
  const KVRLogFont& GetLogFont() const { return m_log; }

 private:
  KVRLogFont m_log;
  bool m_created = false;
};
