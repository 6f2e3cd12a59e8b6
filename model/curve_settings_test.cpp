/*
 * Checks the defaults, copying, self-assignment, clearing and resetting of the chart settings, and
 * the index lookup of their record lists. Three tests start from one helper that puts records into
 * all six lists, fills the nested lists of the first plot and moves some fields off their
 * defaults. A field lost in a copy or reset by mistake therefore shows up as a default value. The
 * counts and texts expected later are the helper's, so the two must change together.
 */
#include "model/curve_settings.h"

#include <gtest/gtest.h>

#include <memory>

TEST(KVRCurveSettings, Defaults) {
  const CKVRCurveSettings s;
  // Depends on the GetSysColor of the build: another menu colour fails here and in the reset test
  // below.
  EXPECT_EQ(s.BackgroundColor, 0xF0F0F0);  // the menu colour
  EXPECT_EQ(s.PlotBackgroundColor, 0xFFFFFF);
  EXPECT_EQ(s.YTextColor, 0xC00000);
  EXPECT_EQ(s.GridColor, 0xC0C0C0);
  EXPECT_EQ(s.BorderWidth, 5);
  EXPECT_EQ(s.MainTickLength, 4);
  EXPECT_EQ(s.SubTickLength, 2);
  EXPECT_EQ(s.AutoTickDistX, 90);
  EXPECT_EQ(s.AutoTickDistY, 25);
  EXPECT_TRUE(s.GridVisible);
  EXPECT_FALSE(s.LegendGroup);
  EXPECT_TRUE(s.BColorGradient);
  EXPECT_EQ(s.PicturePlacement, 12);
  EXPECT_FALSE(s.CursorCross);
  EXPECT_TRUE(s.CursorTextName);
  EXPECT_EQ(s.LegendStyle, 1);
  EXPECT_EQ(s.LegendAlign, 4);
  EXPECT_TRUE(s.AxesFontDesc.IsEqual(CKVRFontDesc()));
  EXPECT_FALSE(s.BackgroundPicture.HasPixels());
  EXPECT_EQ(s.Window.XPlotIndex, -1);
  EXPECT_EQ(s.Window.AxesFont, -1);
  EXPECT_EQ(s.Window.LegendFont, -1);
  EXPECT_EQ(s.Window.PictureIndex, -1);
  EXPECT_EQ(s.XAxis.Type, 1);
  EXPECT_EQ(s.XAxis.MaxValue, 10.0);
  EXPECT_EQ(s.XAxis.RangeValue, 10.0);
  EXPECT_EQ(s.XAxis.UnitType, 3);
  EXPECT_TRUE(s.Fonts.IsEmpty() && s.Pictures.IsEmpty() && s.SubWindows.IsEmpty() && s.YAxes.IsEmpty() &&
              s.Plots.IsEmpty() && s.EventTemplates.IsEmpty());

  // A const object without an initializer compiles here because each field has a default or a
  // constructor; a new plain field without one stops the build.
  const CKVRYAxisSettings y;
  EXPECT_EQ(y.SubIndex, -1);
  EXPECT_TRUE(y.TickAuto && y.AxisAuto);
  EXPECT_EQ(y.Color, -1);
  const CKVRPlotSettings p;
  EXPECT_EQ(p.Visible, 1);
  EXPECT_EQ(p.MarkerMode, 1);
  EXPECT_EQ(p.BarHeight, 10);
  EXPECT_EQ(p.Precision, -1);
  EXPECT_TRUE(p.ShowInLegend && p.ShowAtCursor && !p.ShowValue);
  const CKVRMarkerSettings m;
  EXPECT_EQ(m.Type, 1);
  EXPECT_TRUE(m.AtPoint && m.Frame && m.Pointer);
  EXPECT_EQ(m.Font, -1);
  EXPECT_EQ(CKVRSubWindowSettings().RelativeHeight, 1.0);
  EXPECT_EQ(CKVRLimitSettings().Color, -1);
}

namespace {

std::unique_ptr<CKVRCurveSettings> TwoPlotsFirstWithThreeLimits() {
  auto s = std::make_unique<CKVRCurveSettings>();
  s->BorderWidth = 9;
  s->Window.WindowXPlotName = "time";
  s->XAxis.Unit = "ms";
  s->AxesFontDesc.FaceName = "Verdana";
  // Index 1 is the last pixel of the 2 x 1 picture; the copy test reads the same one.
  s->BackgroundPicture.Allocate(2, 1)[1] = 0x123456;
  s->Fonts.Add().FaceName = "Courier New";
  s->Pictures.Add().Allocate(1, 1)[0] = 0xABCDEF;
  s->SubWindows.Add().RelativeHeight = 0.25;
  s->YAxes.Add().Unit = "V";
  CKVRPlotSettings& first = s->Plots.Add();
  first.Name = "U1";
  for (double v : {1.0, 2.0, 3.0}) first.Limits.Add().Value = v;
  first.Markers.Add().Text = "peak";
  s->Plots.Add().Name = "U2";
  s->EventTemplates.Add().Text = "event";
  return s;
}

}  // namespace

TEST(KVRCurveSettings, AssignCopiesDeeply) {
  auto src = TwoPlotsFirstWithThreeLimits();
  CKVRCurveSettings copy;
  // Assignment must clear the target list first; if it only appended, Plots would hold three
  // records instead of two.
  copy.Plots.Add().Name = "stale";
  copy.Assign(*src);
  // Only compared later, not dereferenced. The copy's plot was allocated while this one still
  // existed, so the two addresses cannot match through reuse of freed memory.
  const CKVRPlotSettings* srcFirst = &src->Plots[0];
  // Freed before the checks, so they have to read storage that the copy owns.
  src.reset();

  EXPECT_EQ(copy.BorderWidth, 9);
  EXPECT_EQ(copy.Window.WindowXPlotName, "time");
  EXPECT_EQ(copy.XAxis.Unit, "ms");
  EXPECT_EQ(copy.AxesFontDesc.FaceName, "Verdana");
  ASSERT_TRUE(copy.BackgroundPicture.HasPixels());
  EXPECT_EQ(copy.BackgroundPicture.GetPixels()[1], 0x123456u);
  ASSERT_EQ(copy.Fonts.GetCount(), 1);
  EXPECT_EQ(copy.Fonts[0].FaceName, "Courier New");
  ASSERT_EQ(copy.Pictures.GetCount(), 1);
  EXPECT_EQ(copy.Pictures[0].GetPixels()[0], 0xABCDEFu);
  EXPECT_EQ(copy.SubWindows[0].RelativeHeight, 0.25);
  EXPECT_EQ(copy.YAxes[0].Unit, "V");
  ASSERT_EQ(copy.Plots.GetCount(), 2);
  EXPECT_NE(&copy.Plots[0], srcFirst);
  EXPECT_EQ(copy.Plots[0].Name, "U1");
  ASSERT_EQ(copy.Plots[0].Limits.GetCount(), 3);
  EXPECT_EQ(copy.Plots[0].Limits[2].Value, 3.0);
  EXPECT_EQ(copy.Plots[0].Markers[0].Text, "peak");
  EXPECT_EQ(copy.Plots[1].Name, "U2");
  EXPECT_TRUE(copy.Plots[1].Limits.IsEmpty());
  EXPECT_EQ(copy.EventTemplates[0].Text, "event");

  // The copy is independent in the other direction too.
  CKVRCurveSettings second(copy);
  // The changed limit lies two lists deep, so this also shows that copying a plot copies its
  // Limits.
  second.Plots[0].Limits[0].Value = 99.0;
  EXPECT_EQ(copy.Plots[0].Limits[0].Value, 1.0);
}

TEST(KVRCurveSettings, SelfAssignmentKeepsContent) {
  auto s = TwoPlotsFirstWithThreeLimits();
  const CKVRCurveSettings& alias = *s;
  // Assign stops at its own self check. The plain assignment after it has none and relies on the
  // one in each list's operator=, without which Clear would empty the source before CopyFrom reads
  // it.
  s->Assign(alias);
  *s = alias;
  ASSERT_EQ(s->Plots.GetCount(), 2);
  EXPECT_EQ(s->Plots[0].Limits.GetCount(), 3);
  EXPECT_EQ(s->Fonts.GetCount(), 1);

  CKVRPlotSettings& plot = s->Plots[0];
  plot.Assign(plot);
  EXPECT_EQ(plot.Name, "U1");
  EXPECT_EQ(plot.Limits.GetCount(), 3);
  EXPECT_EQ(plot.Markers.GetCount(), 1);
}

TEST(KVRCurveSettings, ClearListsAndWindowDefaultsTouchOnlyTheirFields) {
  auto s = TwoPlotsFirstWithThreeLimits();
  s->BackgroundColor = 0x0000FF;
  // Refers to the helper's only font and stays 0 after Fonts is emptied; ClearLists does not
  // adjust indices.
  s->Window.AxesFont = 0;
  s->ClearLists();
  EXPECT_TRUE(s->Fonts.IsEmpty() && s->Pictures.IsEmpty() && s->SubWindows.IsEmpty() && s->YAxes.IsEmpty() &&
              s->Plots.IsEmpty() && s->EventTemplates.IsEmpty());
  EXPECT_EQ(s->BackgroundColor, 0x0000FF);
  EXPECT_EQ(s->BorderWidth, 9);
  EXPECT_EQ(s->AxesFontDesc.FaceName, "Verdana");
  EXPECT_EQ(s->XAxis.Unit, "ms");
  EXPECT_TRUE(s->BackgroundPicture.HasPixels());

  // Gives the reset a record that it must leave in place, since ClearLists has just emptied Plots.
  s->Plots.Add();
  s->SetWindowDefaults();
  EXPECT_EQ(s->BackgroundColor, 0xF0F0F0);
  EXPECT_EQ(s->BorderWidth, 5);
  EXPECT_EQ(s->AxesFontDesc.FaceName, "Verdana");
  EXPECT_EQ(s->Window.AxesFont, 0);
  EXPECT_EQ(s->XAxis.Unit, "ms");
  EXPECT_EQ(s->Plots.GetCount(), 1);
}

TEST(KVRCurveSettings, RecordListLooksUpStoredIndicesSafely) {
  CKVRRecordList<CKVRFontDesc> fonts;
  fonts.Add().FaceName = "A";
  fonts.Add().FaceName = "B";
  EXPECT_EQ(fonts.GetAt(1)->FaceName, "B");
  // GetAt tests the sign before its cast to size_t, which would turn -1 into a huge index.
  EXPECT_EQ(fonts.GetAt(-1), nullptr);
  EXPECT_EQ(fonts.GetAt(2), nullptr);
  CKVRString names;
  // The cast to const selects the const begin and end, so const_iterator is exercised too.
  for (const CKVRFontDesc& f : static_cast<const CKVRRecordList<CKVRFontDesc>&>(fonts)) names += f.FaceName;
  EXPECT_EQ(names, "AB");
}
