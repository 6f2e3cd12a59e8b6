// CKVRFontDesc: a font described in the order of the Windows font-creation
// call, with the font object made from it. The curve settings keep fonts in
// this form; the chart makes its fonts from them.
#pragma once

#include <cstdint>

#include "foundation/kvrstring.h"
#include "platform/font_object.h"

class CKVRFontDesc {
 public:
  CKVRFontDesc() { SetDefaults(); }
  CKVRFontDesc(const CKVRFontDesc& src) { Assign(src); }
  CKVRFontDesc& operator=(const CKVRFontDesc& src) {
    Assign(src);
    return *this;
  }
  ~CKVRFontDesc() = default;

  // Every field to its default (Arial, character height 11, weight 400).
  void SetDefaults();

  // Makes f this font: a point font of PointSize tenths of a point and
  // FaceName when PointSize is set, otherwise from Height ... FaceName.
  void CreateFontObject(CKVRFontObject& f) const;

  // The description's own font object, made afresh from the fields.
  CKVRFontObject& GetFont();

  // Copies every field. The own font object is dropped; GetFont makes it
  // again from the copied fields when it is needed.
  void Assign(const CKVRFontDesc& src);

  // Every field from Height to PitchAndFamily, the face name (exact) and the
  // point size are equal.
  bool IsEqual(const CKVRFontDesc& other) const;
  bool IsNotEqual(const CKVRFontDesc& other) const { return !IsEqual(other); }

  int32_t Height;
  int32_t Width;
  int32_t Escapement;
  int32_t Orientation;
  int32_t Weight;
  uint8_t Italic;
  uint8_t Underline;
  uint8_t Strikeout;
  uint8_t Charset;
  uint8_t OutPrecision;
  uint8_t ClipPrecision;
  uint8_t Quality;
  uint8_t PitchAndFamily;
  CKVRString FaceName;
  int32_t PointSize;  // tenths of a point, -1 = none (use Height ...)

 private:
  CKVRFontObject m_font;
};
