// The font object that a font description owns, in the manner of the MFC font
// wrapper: one GDI font handle, deleted with the object. Creating it only
// registers the request; the text engine realises the face when text is
// drawn with it, so the model builds and tests without any drawing.
#pragma once

#include <cstdlib>
#include <cstring>

#include "platform/gdi_handles.h"

class CKVRFontObject {
 public:
  // The screen resolution that point sizes are converted with.
  static constexpr int kScreenDpi = 96;
  // The character set that a point font asks for (any available one).
  static constexpr BYTE kDefaultCharset = 1;

  CKVRFontObject() = default;
  CKVRFontObject(const CKVRFontObject&) = delete;
  CKVRFontObject& operator=(const CKVRFontObject&) = delete;
  ~CKVRFontObject() { DeleteObject(); }

  // Deletes the current font, if any.
  void DeleteObject() {
    if (m_font != nullptr) ::DeleteObject(m_font);
    m_font = nullptr;
  }

  // A font from every field of the font-creation call; replaces the current one.
  bool CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                  BYTE underline, BYTE strikeout, BYTE charset, BYTE outPrecision, BYTE clipPrecision,
                  BYTE quality, BYTE pitchAndFamily, const char* faceName) {
    DeleteObject();
    m_font = ::CreateFont(height, width, escapement, orientation, weight, italic, underline, strikeout,
                          charset, outPrecision, clipPrecision, quality, pitchAndFamily, faceName);
    return m_font != nullptr;
  }

  // A font of pointSize tenths of a point on the screen, of the given face:
  // its character height is pointSize * dpi / 720 pixels, rounded.
  bool CreatePointFont(int pointSize, const char* faceName) {
    DeleteObject();
    LOGFONT lf;
    const long long scaled = std::llabs(static_cast<long long>(pointSize)) * kScreenDpi;
    const long long pixels = (scaled + 360) / 720;
    lf.lfHeight = -static_cast<LONG>(pixels > 0x7FFFFFFF ? 0x7FFFFFFF : pixels);
    lf.lfCharSet = kDefaultCharset;
    if (faceName != nullptr) std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    m_font = ::CreateFontIndirect(&lf);
    return m_font != nullptr;
  }

  HFONT GetSafeHandle() const { return m_font; }
  operator HFONT() const { return m_font; }  // NOLINT: as the MFC wrapper converts

  // The font's request; false while no font is created.
  bool GetLogFont(LOGFONT* out) const {
    return m_font != nullptr && out != nullptr &&
           ::GetObject(m_font, sizeof(LOGFONT), out) == int(sizeof(LOGFONT));
  }

 private:
  HFONT m_font = nullptr;
};
