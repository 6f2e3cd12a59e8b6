/*
 * Describes a font by plain fields and makes font objects from them on request. GetFont builds
 * m_font from the current fields at each call, so a changed field takes effect at the next call
 * and not in a font already made. Assign and IsEqual deal with the fields only; a new field has to
 * be added to both and to SetDefaults.
 */
#include "model/font_desc.h"

void CKVRFontDesc::SetDefaults() {
  Height = -11;
  Width = 0;
  Escapement = 0;
  Orientation = 0;
  Weight = 400;
  Italic = 0;
  Underline = 0;
  Strikeout = 0;
  Charset = 0;
  OutPrecision = 3;
  ClipPrecision = 2;
  Quality = 1;
  PitchAndFamily = 0x22;
  FaceName = "Arial";
  PointSize = -1;
}

void CKVRFontDesc::CreateFontObject(CKVRFontObject& f) const {
  f.DeleteObject();
  // The point form passes on only size and face name, so Weight, Italic and the rest have no
  // effect there.
  if (PointSize != -1) {
    f.CreatePointFont(PointSize, FaceName.CStr());
    return;
  }
  f.CreateFont(Height, Width, Escapement, Orientation, Weight, Italic, Underline, Strikeout, Charset,
               OutPrecision, ClipPrecision, Quality, PitchAndFamily, FaceName.CStr());
}

CKVRFontObject& CKVRFontDesc::GetFont() {
  CreateFontObject(m_font);
  return m_font;
}

void CKVRFontDesc::Assign(const CKVRFontDesc& src) {
  // Self-assignment leaves the fields and the font already made alone.
  if (this == &src) return;
  Height = src.Height;
  Width = src.Width;
  Escapement = src.Escapement;
  Orientation = src.Orientation;
  Weight = src.Weight;
  Italic = src.Italic;
  Underline = src.Underline;
  Strikeout = src.Strikeout;
  Charset = src.Charset;
  OutPrecision = src.OutPrecision;
  ClipPrecision = src.ClipPrecision;
  Quality = src.Quality;
  PitchAndFamily = src.PitchAndFamily;
  FaceName = src.FaceName;
  PointSize = src.PointSize;
  // The old object was made from the old fields.
  m_font.DeleteObject();
}

bool CKVRFontDesc::IsEqual(const CKVRFontDesc& o) const {
  return Height == o.Height && Width == o.Width && Escapement == o.Escapement &&
         Orientation == o.Orientation && Weight == o.Weight && Italic == o.Italic &&
         Underline == o.Underline && Strikeout == o.Strikeout && Charset == o.Charset &&
         OutPrecision == o.OutPrecision && ClipPrecision == o.ClipPrecision && Quality == o.Quality &&
         PitchAndFamily == o.PitchAndFamily && FaceName == o.FaceName && PointSize == o.PointSize;
}
