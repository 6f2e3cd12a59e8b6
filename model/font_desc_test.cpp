#include "model/font_desc.h"

#include <gtest/gtest.h>

TEST(KVRFontDesc, DefaultDescriptionGivesArialOfHeight11) {
  CKVRFontDesc d;
  EXPECT_EQ(d.PointSize, -1);
  const KVRLogFont& f = d.GetFont().GetLogFont();
  EXPECT_TRUE(d.GetFont().IsCreated());
  EXPECT_EQ(f.FaceName, "Arial");
  EXPECT_EQ(f.Height, -11);
  EXPECT_EQ(f.Width, 0);
  EXPECT_EQ(f.Weight, 400);
  EXPECT_EQ(f.OutPrecision, 3);
  EXPECT_EQ(f.ClipPrecision, 2);
  EXPECT_EQ(f.Quality, 1);
  EXPECT_EQ(f.PitchAndFamily, 0x22);
}

TEST(KVRFontDesc, PointSizeWinsOverHeight) {
  CKVRFontDesc d;
  d.Height = -40;
  d.Weight = 700;
  d.PointSize = 100;
  d.FaceName = "Courier New";
  const KVRLogFont& f = d.GetFont().GetLogFont();
  EXPECT_EQ(f.FaceName, "Courier New");
  EXPECT_EQ(f.Height, -13);  // 10 points at 96 dpi
  EXPECT_EQ(f.Weight, 0);

  // A copy starts without a font object; GetFont applies the same rule.
  CKVRFontDesc copy(d);
  EXPECT_EQ(copy.GetFont().GetLogFont().Height, -13);
  d.PointSize = -1;
  EXPECT_EQ(d.GetFont().GetLogFont().Height, -40);
  EXPECT_EQ(d.GetFont().GetLogFont().Weight, 700);
}

TEST(KVRFontDesc, EqualityCoversEveryField) {
  CKVRFontDesc base;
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
    other.Assign(base);
    EXPECT_TRUE(other.IsEqual(base)) << c.what;
  }
  base.Assign(base);
  EXPECT_EQ(base.FaceName, "Tahoma");
}
