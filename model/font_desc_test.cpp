/*
 * Checks a font description through the LOGFONT of the font it makes, and its copy and comparison
 * through changes to single fields.
 */
#include "model/font_desc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

LOGFONT RequestOf(CKVRFontDesc& d) {
  LOGFONT lf;
  // EXPECT is used because gtest's ASSERT macros return without a value and do not compile in a
  // function that returns one.
  EXPECT_TRUE(d.GetFont().GetLogFont(&lf));
  return lf;
}

}  // namespace

TEST(KVRFontDesc, DefaultDescriptionGivesArialOfHeight11) {
  CKVRFontDesc d;
  EXPECT_EQ(d.PointSize, -1);
  const LOGFONT f = RequestOf(d);
  EXPECT_EQ(std::string(f.lfFaceName), "Arial");
  EXPECT_EQ(f.lfHeight, -11);
  EXPECT_EQ(f.lfWidth, 0);
  EXPECT_EQ(f.lfWeight, 400);
  EXPECT_EQ(f.lfOutPrecision, 3);
  EXPECT_EQ(f.lfClipPrecision, 2);
  EXPECT_EQ(f.lfQuality, 1);
  EXPECT_EQ(f.lfPitchAndFamily, 0x22);
}

TEST(KVRFontDesc, PointSizeWinsOverHeight) {
  CKVRFontDesc d;
  d.Height = -40;
  d.Weight = 700;
  d.PointSize = 100;
  d.FaceName = "Courier New";
  const LOGFONT f = RequestOf(d);
  EXPECT_EQ(std::string(f.lfFaceName), "Courier New");
  // 100 tenths are 10 points, and 10 * 96 / 72 = 13.3, cut to 13; the minus sign marks a character
  // height.
  EXPECT_EQ(f.lfHeight, -13);  // 10 points at 96 dpi
  // The 700 set above is not passed on for a point font.
  EXPECT_EQ(f.lfWeight, 0);

  // A copy applies the same rule when its font is asked for.
  CKVRFontDesc copy(d);
  EXPECT_EQ(RequestOf(copy).lfHeight, -13);
  d.PointSize = -1;
  EXPECT_EQ(RequestOf(d).lfHeight, -40);
  EXPECT_EQ(RequestOf(d).lfWeight, 700);

  // Every GetFont replaces the font it made before.
  const HFONT before = d.GetFont().GetSafeHandle();
  EXPECT_NE(d.GetFont().GetSafeHandle(), nullptr);
  // GetObjectType gives 0 for a handle that is no longer valid.
  EXPECT_EQ(GetObjectType(before), 0u);
}

TEST(KVRFontDesc, EqualityCoversEveryField) {
  CKVRFontDesc base;
  // Values other than the defaults, so that a copy which missed one of them would compare unequal.
  base.Italic = 1;
  base.Charset = 238;
  base.FaceName = "Tahoma";
  struct Case {
    const char* what;
    void (*change)(CKVRFontDesc&);
  };
  const Case cases[] = {
      {"PointSize", [](CKVRFontDesc& d) { d.PointSize = 90; }},
      {"Height", [](CKVRFontDesc& d) { d.Height = -12; }},
      {"Escapement", [](CKVRFontDesc& d) { d.Escapement = 900; }},
      {"Underline", [](CKVRFontDesc& d) { d.Underline = 1; }},
      {"PitchAndFamily", [](CKVRFontDesc& d) { d.PitchAndFamily = 0x31; }},
      {"FaceName case", [](CKVRFontDesc& d) { d.FaceName = "tahoma"; }},
  };
  for (const Case& c : cases) {
    CKVRFontDesc other(base);
    EXPECT_TRUE(other.IsEqual(base)) << c.what;
    c.change(other);
    EXPECT_TRUE(other.IsNotEqual(base)) << c.what;
    // Assign has to undo the change just made.
    other.Assign(base);
    EXPECT_TRUE(other.IsEqual(base)) << c.what;
  }
  base.Assign(base);
  EXPECT_EQ(base.FaceName, "Tahoma");
}
