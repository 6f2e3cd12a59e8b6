/*
 * Checks that curve settings survive being written to an OXD file and read back, and that older
 * record forms, cut files and damaged records are read as intended. Input comes either from the
 * real writers, by way of Written and WrittenSettings, or from payloads put together byte by byte
 * with the Put helpers and wrapped by Record. ReadRecords sends such bytes through the whole
 * settings pass, which also resolves references between lists, while ReadOneRecord calls a single
 * reader and so shows the values exactly as stored. Expected results are built in memory and
 * compared by ExpectSettingsEqual or field by field.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/pixel_buffer.h"
#include "foundation/property.h"
#include "foundation/status.h"
#include "formats/oxd/oxd_file.h"
#include "formats/oxd/oxd_settings.h"
#include "formats/oxd/oxd_settings_testing.h"
#include "model/channel.h"
#include "model/curve_settings.h"
#include "model/font_desc.h"

using namespace oxd_testing;

namespace {

// The height, weight and face vary per font; the other fields get values that differ from one
// another where possible, so that two swapped fields show up in the comparison. Escapement and
// orientation have opposite signs to cover negative 32-bit values.
CKVRFontDesc Font(const char* face, int height, int weight) {
  CKVRFontDesc f;
  f.FaceName = face;
  f.Height = height;
  f.Width = 7;
  f.Escapement = 900;
  f.Orientation = -900;
  f.Weight = weight;
  f.Italic = 1;
  f.Underline = 1;
  f.Strikeout = 1;
  f.Charset = 238;
  f.OutPrecision = 3;
  f.ClipPrecision = 2;
  f.Quality = 5;
  f.PitchAndFamily = 0x22;
  return f;
}

// The text length is a parameter because the length field of a long string changes its own size
// with it. Type and Rotation are negative to check the sign extension of 16-bit fields.
CKVRMarkerSettings Marker(size_t textLength, double value) {
  CKVRMarkerSettings m;
  m.Text = CKVRString(std::string(textLength, 'm').c_str());
  m.Type = -3;
  m.Value = value;
  m.AtPoint = false;
  m.Color = 0x123456;
  m.Frame = false;
  m.Pointer = false;
  m.BackgroundColor = -2;
  m.Rotation = -45;
  m.Font = 1;
  return m;
}

// Settings with every field away from its default, in every list.
CKVRCurveSettings RichSettings() {
  // WINDOW 105 has no XPlotIndex, so that field is left alone here: a value set in it could not
  // come back from the file.
  CKVRCurveSettings s;
  s.BackgroundColor = 0x010203;
  s.PlotBackgroundColor = -2;
  s.XTextColor = 0x0000FF;
  s.YTextColor = -1;
  s.LegendTextColor = 0x00FF00;
  s.GridColor = 0x7F7F7F;
  s.BorderWidth = -7;
  s.MainTickLength = 9;
  s.SubTickLength = 3;
  s.AutoTickDistX = 120;
  s.AutoTickDistY = 40;
  s.LegendStyle = 2;
  // 200 does not fit a signed byte, so it comes back unchanged only if the u8 is zero-extended.
  s.LegendAlign = 200;
  s.LegendGroup = true;
  s.GridVisible = false;
  s.BColorGradient = false;
  s.CursorCross = true;
  s.CursorTextName = false;
  s.PicturePlacement = 5;
  s.Window.WindowStyle = 3;
  s.Window.WindowStructure = 2;
  s.Window.WindowOrientation = 1;
  s.Window.WindowXPlotName = "Time";
  s.Window.AxesFont = 1;  // written before the font it names
  s.Window.LegendFont = 0;
  s.Window.PictureIndex = 0;

  s.XAxis.Type = 4;
  s.XAxis.Unit = "s";
  s.XAxis.MinValue = -1.5;
  // Lies far outside the range of a float, so it would be lost if the field were stored in fewer
  // than 64 bits.
  s.XAxis.MaxValue = 1e300;
  s.XAxis.RangeValue = 0.1;
  s.XAxis.TickWidth = 0.25;
  s.XAxis.TickAuto = false;
  s.XAxis.TicksAtPoints = true;
  s.XAxis.AxisAuto = 2;
  s.XAxis.UnitType = 1;
  s.XAxis.Rotation = -30;
  s.XAxis.OnlyStandard = true;

  s.Fonts.Add(Font("Courier New", -13, 700));
  // An empty face name gives the shortest possible FONT record, which the size table of the round
  // trip relies on.
  s.Fonts.Add(Font("", 20, 100));

  CKVRPixelBuffer& picture = s.Pictures.Add();
  uint32_t* pixels = picture.Allocate(3, 2);
  // The top byte is set to 0xFF although the file does not keep it; the colour bytes run from
  // 0x010203 to 0x060C12, so no two pixels are equal.
  for (uint32_t i = 0; i < 6; ++i) pixels[i] = 0xFF000000u | (0x10203u * (i + 1));

  s.SubWindows.Add().RelativeHeight = 2.5;
  s.SubWindows.Add().RelativeHeight = 0.5;

  for (int i = 0; i < 2; ++i) {
    CKVRYAxisSettings& a = s.YAxes.Add();
    // Each axis gets its own sub-window, so the copy stored in a plot record can be told apart
    // from the plot's axis order.
    a.SubIndex = i;
    a.Type = 2 + i;
    a.Unit = i ? "A" : "V";
    a.MinValue = -10.0 - i;
    a.MaxValue = 10.0 + i;
    a.TickWidth = 0.5;
    a.TickAuto = false;
    a.AxisAuto = false;
    a.UnitType = 0;
    a.Color = 0x00AA00 + i;
    a.Reversed = true;
    a.ZeroCentered = true;
    a.Hidden = true;
    a.MeterAngle = 270.0;
    a.Rotation = 90;
  }

  for (int i = 0; i < 3; ++i) {
    CKVRPlotSettings& p = s.Plots.Add();
    // Plots 0 and 1 use the axis of the same number; plot 2 has none and covers the 0xFFFF case of
    // the stored sub-window.
    p.YIndex = int16_t(i < 2 ? i : -1);
    p.Name = CKVRString(("Channel " + std::to_string(i)).c_str());
    p.Group = i == 1 ? "Group" : "";
    p.PlotStyle = 7;
    p.Symbol = 3;
    p.ValueList = 1;
    p.Color = 0x0000FF;
    p.Color2 = 0xFF0000;
    p.Visible = i == 2 ? 0 : 1;
    p.ShowValue = true;
    p.ShowInLegend = false;
    p.ShowAtCursor = false;
    p.GapInterpol = true;
    p.Precision = 3;
    p.BarHeight = -4;
    p.EventTemplateIndex = int16_t(i == 1 ? 0 : -1);
  }
  CKVRLimitSettings& l1 = s.Plots[0].Limits.Add();
  l1.Value = 4.5;
  l1.LineStyle = 2;
  l1.Color = 0x0000FF;
  // Only the value is set, so this limit also shows that default line style and colour survive.
  CKVRLimitSettings& l2 = s.Plots[0].Limits.Add();
  l2.Value = -4.5;
  // The lengths 0, 254 and 300 cover the empty text, the longest text with a one-byte length and a
  // text that needs the longer three-byte length field.
  s.Plots[0].Markers.Add(Marker(0, 1.0));
  s.Plots[0].Markers.Add(Marker(254, 2.0));
  s.Plots[0].Markers.Add(Marker(300, 3.0));

  CKVRMarkerSettings& e = s.EventTemplates.Add();
  e.Type = 2;
  e.Color = 0x00FFFF;
  e.Frame = false;
  e.Pointer = false;
  e.BackgroundColor = 0x111111;
  e.Rotation = 15;
  e.Font = 0;
  return s;
}

void ExpectFontsEqual(const CKVRFontDesc& got, const CKVRFontDesc& want) {
  // The point size is not stored: a font read from a file has none.
  CKVRFontDesc expected = want;
  // Only the copy is changed, so callers can pass a font with any point size.
  expected.PointSize = -1;
  EXPECT_TRUE(got.IsEqual(expected)) << got.FaceName.CStr() << " vs " << want.FaceName.CStr();
}

// Compares field by field where a plain == would say too little or would be wrong, as for fonts
// and pictures. The ASSERT checks on counts and sizes end only this helper, before an index could
// run past the shorter list; the calling test goes on. AxesFontDesc and LegendFontDesc are not
// compared here, so tests that need them do it themselves.
void ExpectSettingsEqual(const CKVRCurveSettings& got, const CKVRCurveSettings& want) {
  EXPECT_EQ(got.BackgroundColor, want.BackgroundColor);
  EXPECT_EQ(got.PlotBackgroundColor, want.PlotBackgroundColor);
  EXPECT_EQ(got.XTextColor, want.XTextColor);
  EXPECT_EQ(got.YTextColor, want.YTextColor);
  EXPECT_EQ(got.LegendTextColor, want.LegendTextColor);
  EXPECT_EQ(got.GridColor, want.GridColor);
  EXPECT_EQ(got.BorderWidth, want.BorderWidth);
  EXPECT_EQ(got.MainTickLength, want.MainTickLength);
  EXPECT_EQ(got.SubTickLength, want.SubTickLength);
  EXPECT_EQ(got.AutoTickDistX, want.AutoTickDistX);
  EXPECT_EQ(got.AutoTickDistY, want.AutoTickDistY);
  EXPECT_EQ(got.LegendStyle, want.LegendStyle);
  EXPECT_EQ(got.LegendAlign, want.LegendAlign);
  EXPECT_EQ(got.LegendGroup, want.LegendGroup);
  EXPECT_EQ(got.GridVisible, want.GridVisible);
  EXPECT_EQ(got.BColorGradient, want.BColorGradient);
  EXPECT_EQ(got.CursorCross, want.CursorCross);
  EXPECT_EQ(got.CursorTextName, want.CursorTextName);
  EXPECT_EQ(got.PicturePlacement, want.PicturePlacement);
  EXPECT_TRUE(got.Window == want.Window);
  EXPECT_TRUE(got.XAxis == want.XAxis);
  ASSERT_EQ(got.Fonts.GetCount(), want.Fonts.GetCount());
  for (int i = 0; i < want.Fonts.GetCount(); ++i) ExpectFontsEqual(got.Fonts[i], want.Fonts[i]);
  ASSERT_EQ(got.Pictures.GetCount(), want.Pictures.GetCount());
  for (int i = 0; i < want.Pictures.GetCount(); ++i) {
    const CKVRPixelBuffer& g = got.Pictures[i];
    const CKVRPixelBuffer& w = want.Pictures[i];
    ASSERT_EQ(g.GetWidth(), w.GetWidth());
    ASSERT_EQ(g.GetHeight(), w.GetHeight());
    for (int64_t k = 0; k < w.PixelCount(); ++k)  // the fourth byte reads back 0
      EXPECT_EQ(g.GetPixels()[k], w.GetPixels()[k] & 0xFFFFFFu);
  }
  EXPECT_TRUE(got.SubWindows == want.SubWindows);
  EXPECT_TRUE(got.YAxes == want.YAxes);
  ASSERT_EQ(got.Plots.GetCount(), want.Plots.GetCount());
  for (int i = 0; i < want.Plots.GetCount(); ++i) EXPECT_TRUE(got.Plots[i] == want.Plots[i]) << "plot " << i;
  EXPECT_TRUE(got.EventTemplates == want.EventTemplates);
}

// The records that fn writes, without the magic.
Bytes Written(const std::function<void(CKVROxdFile&)>& fn) {
  ScratchFile scratch;
  {
    CKVROxdFile out;
    scratch.OpenForWriting(out);
    fn(out);
    EXPECT_EQ(out.Close(), 0);
  }
  const Bytes file = scratch.Load();
  return Bytes(file.begin() + oxd::kMagicSize, file.end());
}

// The records of the whole settings group, without the magic.
Bytes WrittenSettings(const CKVRCurveSettings& settings, bool skipMarkers) {
  // The result is checked inside the lambda, so a failed write is reported here and not only as
  // odd bytes in a later comparison.
  return Written([&](CKVROxdFile& f) { EXPECT_EQ(f.WriteSettingsRecords(settings, skipMarkers), 0); });
}

// Joins records in the given order; the order matters to tests that place references before their
// entries.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// What one settings pass reports: its return code and whether it met a tag it does not know.
struct PassResult {
  int result;
  bool unknown;
};

// Stores the records behind a magic and runs the whole pass over them. The settings are passed in
// by the caller, so a test can fill them beforehand and see what the pass clears.
PassResult ReadRecords(const Bytes& records, CKVRCurveSettings& settings, bool skipMarkers = false) {
  ScratchFile scratch;
  scratch.StoreRecords(records);
  CKVROxdFile in;
  scratch.OpenForReading(in);
  bool unknown = false;
  const int r = in.ReadSettingsRecords(settings, skipMarkers, &unknown);
  return {r, unknown};
}

// One record read by its own reader, without the settings pass around it.
void ReadOneRecord(const Bytes& record, CKVRCurveSettings& settings) {
  ScratchFile scratch;
  scratch.StoreRecords(record);
  CKVROxdFile in;
  scratch.OpenForReading(in);
  // The readers expect the file to stand at the size field, with the tag already taken. Hence the
  // seek past the magic and the ReadTag call before the switch.
  in.Seek(oxd::kMagicSize, 0);
  uint8_t tag;
  ASSERT_EQ(in.ReadTag(tag), 0);
  // A tag that the switch does not list leaves r at -1, so the check at the end fails instead of
  // passing without a read.
  int r = -1;
  switch (tag) {
    // The tags are written as numbers here and not through the kTag constants, so a changed
    // constant makes these tests fail.
    case 2:
    case 62:
    case 69:
    case 76:
    case 77:
    case 87:
    case 92:
    case 105: r = in.ReadWindowRecord(settings, tag); break;
    case 3:
    case 6:
    case 63:
    case 78: r = in.ReadXAxisRecord(settings, tag); break;
    case 4:
    case 7:
    case 64:
    case 71:
    case 90:
    case 102:
    case 104: r = in.ReadYAxisRecord(settings, tag); break;
    case 5:
    case 65:
    case 70:
    case 84:
    case 94:
    case 99:
    case 103: r = in.ReadPlotRecord(settings, tag); break;
    case 10:
    case 66:
    case 85: r = in.ReadMarkerRecord(settings, tag); break;
  }
  EXPECT_EQ(r, 0);
}

// Writes the font sub-record shared by FONT records and WINDOW 2. Its fixed part is 29 bytes
// including the length byte of the face; with the two-byte index of a FONT record that makes the
// 31 bytes expected in the round trip. The small numbers 1 to 5 are all different, so mixed-up
// byte fields are noticed.
void PutFont(Bytes& b, const std::string& face, int32_t height) {
  PutString(b, face);
  Put(b, {1, 2});  // charset, clip precision
  PutU32(b, 0);    // escapement
  PutU32(b, uint32_t(height));
  b.push_back(1);           // italic
  PutU32(b, 0);             // orientation
  Put(b, {3, 4, 5, 0, 0});  // out precision, pitch, quality, strikeout, underline
  PutU32(b, 700);           // weight
  PutU32(b, 0);             // width
}

// The font that PutFont stores.
CKVRFontDesc PutFontResult(const char* face, int32_t height) {
  CKVRFontDesc f;
  f.FaceName = face;
  f.Charset = 1;
  f.ClipPrecision = 2;
  f.Escapement = 0;
  f.Height = height;
  f.Italic = 1;
  f.Orientation = 0;
  f.OutPrecision = 3;
  f.PitchAndFamily = 4;
  f.Quality = 5;
  f.Strikeout = 0;
  f.Underline = 0;
  f.Weight = 700;
  f.Width = 0;
  return f;
}

// The 34 bytes with which every WINDOW form begins. The colours are 0x100 to 0x600 and the five
// lengths 10 to 14, so the grid colour reads as 0x600 and AutoTickDistY as 14.
void PutWindowStart(Bytes& b) {
  for (int i = 0; i < 6; ++i) PutU32(b, 0x000100u * uint32_t(i + 1));  // colours
  for (int i = 0; i < 5; ++i) PutU16(b, uint16_t(10 + i));             // border, ticks, tick distances
}

}  // namespace

// Writes the rich settings once, checks the tag and size of each record in the raw file, then
// reads the file back twice. The size table catches a writer whose size field and payload disagree
// even where the reader would not care.
TEST(OxdSettings, FullRoundTripWithRecordSizes) {
  const CKVRCurveSettings want = RichSettings();
  ScratchFile scratch;
  {
    CKVROxdFile out;
    scratch.OpenForWriting(out);
    ASSERT_EQ(out.WriteSettingsRecords(want, false), 0);
    ASSERT_EQ(out.Close(), 0);
  }
  const Bytes file = scratch.Load();
  struct Expected {
    uint8_t tag;
    uint32_t size;
  };
  // Each size is the fixed part plus the text or pixel bytes: 31 + 11 for the face "Courier New",
  // 10 + 18 for 3 x 2 pixels of three bytes, 30 + 9 + 5 for "Channel 1" with "Group". The three
  // markers give 27 + 1 + 0 = 28, 27 + 1 + 254 = 282 and 27 + 3 + 300 = 330.
  const Expected order[] = {
      {105, 52 + 4}, {78, 41 + 1},  {61, 31 + 11}, {61, 31},          {93, 10 + 18}, {68, 10},
      {68, 10},      {104, 50 + 1}, {104, 50 + 1}, {103, 30 + 9},     {9, 15},       {9, 15},
      {85, 28},      {85, 282},     {85, 330},     {103, 30 + 9 + 5}, {103, 30 + 9}, {83, 18},
  };
  const auto records = WalkSizedRecords(file);
  // Has to stop the test on a mismatch, because the loop uses the same index for both lists.
  ASSERT_EQ(records.size(), std::size(order));
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].tag, order[i].tag) << "record " << i;
    EXPECT_EQ(records[i].size, order[i].size) << "record " << i;
  }
  // Field 4 of a plot is the sub-window of its y axis, 0xFFFF without one.
  auto axisSubWindow = [&](size_t record, size_t strings) {
    // The field lies behind both strings and the two bytes of the plot index. For record 15 the
    // strings take 1 + 9 and 1 + 5 bytes, so it starts at payload + 18; the two bytes are joined
    // low byte first.
    const size_t at = records[record].payload + strings + 2;
    return file[at] | file[at + 1] << 8;
  };
  EXPECT_EQ(axisSubWindow(15, 10 + 6), 1);
  // Record 16 is the plot without an axis; its empty group still takes one length byte.
  EXPECT_EQ(axisSubWindow(16, 10 + 1), 0xFFFF);

  CKVROxdFile in;
  scratch.OpenForReading(in);
  CKVRCurveSettings got;
  // Starts as true so that the check below proves the pass clears it, and not merely that it was
  // left alone.
  bool unknown = true;
  ASSERT_EQ(in.ReadSettingsRecords(got, false, &unknown), 0);
  EXPECT_FALSE(unknown);
  ExpectSettingsEqual(got, want);

  // Read again without markers: the same settings, no markers, and a file
  // re-read in place starts from the first record again.
  CKVRCurveSettings noMarkers;
  ASSERT_EQ(in.ReadSettingsRecords(noMarkers, true, &unknown), 0);
  CKVRCurveSettings wantNoMarkers = want;
  // Only plot 0 has markers, so clearing them there is enough to describe the expected result.
  wantNoMarkers.Plots[0].ClearMarkers();
  ExpectSettingsEqual(noMarkers, wantNoMarkers);
}

TEST(OxdSettings, WritingWithoutMarkersLeavesThemOut) {
  // The magic is put back in front because WalkSizedRecords works on the bytes of a whole file.
  const Bytes records = WrittenSettings(RichSettings(), true);
  for (const RecordSpan& r : WalkSizedRecords(Concat({Magic(), records}))) EXPECT_NE(r.tag, 85);
}

// Records of older versions fill what they carry and set what they lack.
TEST(OxdSettings, OlderWindowRecords) {
  {
    SCOPED_TRACE("WINDOW 2: own fonts, no gradient");
    Bytes p;
    PutWindowStart(p);
    // This form holds the x plot index between the tick distances and the legend style. The index
    // 4 stays as stored although there are no plots, since ReadOneRecord does not judge
    // references.
    PutU16(p, 4);       // XPlotIndex
    Put(p, {6, 1, 0});  // legend style, window style, grid
    PutFont(p, "F1", -20);
    PutFont(p, "F2", -30);
    CKVRCurveSettings s;
    // Set to another value first, so the 12 expected below must come from the reader and cannot be
    // a leftover.
    s.PicturePlacement = 3;
    ReadOneRecord(Record(2, p), s);
    EXPECT_EQ(s.GridColor, 0x000600);
    EXPECT_EQ(s.AutoTickDistY, 14);
    EXPECT_EQ(s.Window.XPlotIndex, 4);
    EXPECT_EQ(s.LegendStyle, 6);
    EXPECT_EQ(s.LegendAlign, 4);  // not carried: kept
    EXPECT_EQ(s.Window.WindowStyle, 1);
    EXPECT_FALSE(s.GridVisible);
    EXPECT_EQ(s.AxesFontDesc.FaceName, "F1");
    EXPECT_EQ(s.AxesFontDesc.Height, -20);
    EXPECT_EQ(s.AxesFontDesc.Weight, 700);
    EXPECT_EQ(s.LegendFontDesc.FaceName, "F2");
    EXPECT_EQ(s.LegendFontDesc.Height, -30);
    // The form holds its fonts inline and they go to the two descriptors, so the indices into the
    // font list have to say none.
    EXPECT_EQ(s.Window.AxesFont, -1);
    EXPECT_EQ(s.Window.LegendFont, -1);
    EXPECT_FALSE(s.BColorGradient);
    EXPECT_FALSE(s.CursorTextName);
    EXPECT_EQ(s.PicturePlacement, 12);
  }
  {
    SCOPED_TRACE("WINDOW 87: no x plot index, placement 12");
    Bytes p;
    PutWindowStart(p);
    // In field order: legend style 1, align 2, group 1, window style 3, structure 1, grid 0,
    // gradient 1, cursor cross 1, cursor text 1.
    Put(p, {1, 2, 1, 3, 1, 0, 1, 1, 1});  // fields 12 to 20
    PutU16(p, 0);                         // AxesFont
    PutU16(p, 1);                         // LegendFont
    PutString(p, "x");
    CKVRCurveSettings s;
    // These three fields are not part of the form. They get other values first to show that the
    // reader resets them and does not leave values from an earlier record.
    s.Window.XPlotIndex = 2;
    s.Window.WindowOrientation = 1;
    s.PicturePlacement = 3;
    ReadOneRecord(Record(87, p), s);
    EXPECT_EQ(s.Window.XPlotIndex, -1);
    EXPECT_EQ(s.PicturePlacement, 12);
    EXPECT_EQ(s.Window.WindowOrientation, 0);
    EXPECT_EQ(s.LegendAlign, 2);
    EXPECT_EQ(s.Window.WindowStructure, 1);
    EXPECT_TRUE(s.CursorCross);
    EXPECT_EQ(s.Window.AxesFont, 0);
    EXPECT_EQ(s.Window.LegendFont, 1);
    EXPECT_EQ(s.Window.WindowXPlotName, "x");
  }
}

TEST(OxdSettings, OlderAxisAndPlotRecords) {
  // Unit type from the flag bytes of the oldest axis records.
  struct Flags {
    uint8_t a, b;
    int32_t unitType;
  };
  // All four combinations of the two flags; the pairs (1,1) and (1,0) must give the same result,
  // as the first flag decides alone.
  for (const Flags f : {Flags{0, 0, 0}, Flags{0, 1, 1}, Flags{1, 1, 3}, Flags{1, 0, 3}}) {
    SCOPED_TRACE(std::to_string(f.a) + "," + std::to_string(f.b));
    Bytes x;
    PutString(x, "ms");
    x.push_back(2);
    // Minimum, maximum, range and tick width in file order, so the last one, 4.0, is the tick
    // width.
    for (double v : {1.0, 2.0, 3.0, 4.0}) PutF64(x, v);
    // Automatic ticks off, automatic axis 1, then the two flags.
    Put(x, {0, 1, f.a, f.b});
    CKVRCurveSettings s;
    ReadOneRecord(Record(3, x), s);
    EXPECT_EQ(s.XAxis.UnitType, f.unitType);
    EXPECT_EQ(s.XAxis.Unit, "ms");
    EXPECT_EQ(s.XAxis.TickWidth, 4.0);
    EXPECT_EQ(s.XAxis.AxisAuto, 1);

    Bytes y;
    PutString(y, "V");
    // Index 1 into an empty list also creates entry 0 with defaults, which is why two axes are
    // expected.
    PutU16(y, 1);  // index
    PutU16(y, 0);  // SubIndex
    for (double v : {-1.0, 1.0, 0.5}) PutF64(y, v);
    Put(y, {0, 0, f.a, f.b});
    PutU32(y, 0x00FF00);
    ReadOneRecord(Record(4, y), s);
    ASSERT_EQ(s.YAxes.GetCount(), 2);
    EXPECT_EQ(s.YAxes[1].UnitType, f.unitType);
    EXPECT_EQ(s.YAxes[1].Color, 0x00FF00);
    EXPECT_EQ(s.YAxes[1].Unit, "V");
    // The oldest form has no type, so the default of 0 must remain.
    EXPECT_EQ(s.YAxes[1].Type, 0);
  }

  // PLOT 5 carries neither group nor any field after the visibility.
  Bytes p;
  PutString(p, "Old");
  PutU16(p, 0);
  // The sub-window copy, which the reader steps over.
  PutU16(p, 0xFFFF);
  PutU16(p, 0);  // YIndex
  Put(p, {4, 2});
  PutU32(p, 0x0000FF);
  p.push_back(0);
  CKVRCurveSettings s;
  ReadOneRecord(Record(5, p), s);
  ASSERT_EQ(s.Plots.GetCount(), 1);
  // The entry is compared as a whole with a default one, so a reader that took a byte too many for
  // a later field would be noticed too.
  CKVRPlotSettings want;
  want.Name = "Old";
  want.YIndex = 0;
  want.PlotStyle = 4;
  want.Symbol = 2;
  want.Color = 0x0000FF;
  want.Visible = 0;
  EXPECT_TRUE(s.Plots[0] == want);
}

// Every version of a record carries exactly the fields of its table, in its
// order: each field gets a value away from its default, and the entry read
// back must equal a default entry with just those fields set.
namespace {

// A field of a record table: its number, its coding ('s' string, 'S' long
// string, 'b' u8, 'w' u16, 'h' i16, 'l' i32, 'd' f64, 'a' the two unit-type
// flag bytes, 'f' a font sub-record) and the value it is given.
struct FieldValue {
  // The number ties three places together: this table, the id lists of each version and the apply
  // function of the record kind. 100 stands for the flag-byte coding of the unit type, so a
  // version lists either 100 or 10.
  int id;
  char kind;
  double value;
  const char* text = "";
};

// Writes one field in its coding. Numbers are kept as double in the table, so a negative one goes
// through the signed type first: converting a negative double directly to an unsigned type is
// undefined in C++. For example -7 becomes int16_t -7 and then 0xFFF9.
void PutField(Bytes& b, const FieldValue& f) {
  switch (f.kind) {
    case 's': PutString(b, f.text); break;
    case 'S': PutString(b, f.text); break;  // below 255 bytes: the same bytes
    case 'b': b.push_back(uint8_t(f.value)); break;
    case 'w': PutU16(b, uint16_t(f.value)); break;
    case 'h': PutU16(b, uint16_t(int16_t(f.value))); break;
    case 'l': PutU32(b, uint32_t(int32_t(f.value))); break;
    case 'd': PutF64(b, f.value); break;
    case 'a': Put(b, {0, 1}); break;  // unit type 1
    case 'f': PutFont(b, f.text, int32_t(f.value)); break;
  }
}

// Returns null for a number that the table lacks. The callers dereference the result unchecked, so
// each id in a version list needs an entry in its table.
const FieldValue* FindField(const std::vector<FieldValue>& table, int id) {
  for (const FieldValue& f : table)
    if (f.id == id) return &f;
  return nullptr;
}

// Builds a payload with the fields in the order of ids. That order is the byte order of the
// record, not the numeric one: field 27 stands between 11 and 12 in the older window forms.
Bytes BuildRecord(const std::vector<FieldValue>& table, const std::vector<int>& ids) {
  Bytes p;
  for (int id : ids) PutField(p, *FindField(table, id));
  return p;
}

}  // namespace

// Runs the same steps for each record kind: build a payload from the table and a version's id
// list, read it with the reader for that tag, set the same fields in a default entry by hand and
// compare the two. A field that is missing, added or read out of order in any version makes its
// entry differ. To add a version, add its id list here and its tag to ReadOneRecord.
TEST(OxdSettings, EveryRecordVersionCarriesItsFields) {
  const std::vector<FieldValue> window = {
      {1, 'l', 0x010101}, {2, 'l', 0x020202}, {3, 'l', 0x030303},   {4, 'l', 0x040404},   {5, 'l', 0x050505},
      {6, 'l', 0x060606}, {7, 'h', -7},       {8, 'h', 8},          {9, 'h', 9},          {10, 'h', 10},
      {11, 'h', 11},      {12, 'b', 2},       {13, 'b', 1},         {14, 'b', 1},         {15, 'b', 3},
      {16, 'b', 2},       {17, 'b', 0},       {18, 'b', 0},         {19, 'b', 1},         {20, 'b', 0},
      {21, 'h', 1},       {22, 'h', 2},       {23, 'h', 3},         {24, 'b', 7},         {25, 'b', 1},
      {26, 's', 0, "XP"}, {27, 'h', 4},       {28, 'f', -20, "F1"}, {29, 'f', -30, "F2"},
  };
  // Sets one window field by number, independent of the reader under test. The texts "XP", "F1"
  // and "F2" are repeated here and must match the table above.
  auto applyWindow = [](CKVRCurveSettings& s, int id, double v) {
    const int32_t i = int32_t(v);
    switch (id) {
      case 1: s.BackgroundColor = i; break;
      case 2: s.PlotBackgroundColor = i; break;
      case 3: s.XTextColor = i; break;
      case 4: s.YTextColor = i; break;
      case 5: s.LegendTextColor = i; break;
      case 6: s.GridColor = i; break;
      case 7: s.BorderWidth = int16_t(i); break;
      case 8: s.MainTickLength = int16_t(i); break;
      case 9: s.SubTickLength = int16_t(i); break;
      case 10: s.AutoTickDistX = int16_t(i); break;
      case 11: s.AutoTickDistY = int16_t(i); break;
      case 12: s.LegendStyle = i; break;
      case 13: s.LegendAlign = i; break;
      case 14: s.LegendGroup = i != 0; break;
      case 15: s.Window.WindowStyle = i; break;
      case 16: s.Window.WindowStructure = i; break;
      case 17: s.GridVisible = i != 0; break;
      case 18: s.BColorGradient = i != 0; break;
      case 19: s.CursorCross = i != 0; break;
      case 20: s.CursorTextName = i != 0; break;
      case 21: s.Window.AxesFont = int16_t(i); break;
      case 22: s.Window.LegendFont = int16_t(i); break;
      case 23: s.Window.PictureIndex = int16_t(i); break;
      case 24: s.PicturePlacement = i; break;
      case 25: s.Window.WindowOrientation = i; break;
      case 26: s.Window.WindowXPlotName = "XP"; break;
      case 27: s.Window.XPlotIndex = int16_t(i); break;
      case 28: s.AxesFontDesc = PutFontResult("F1", i); break;
      case 29: s.LegendFontDesc = PutFontResult("F2", i); break;
    }
  };
  // Short names that make the three fields out of numeric order stand out in the lists below.
  const int X = 27, F1 = 28, F2 = 29;
  struct WindowVersion {
    uint8_t tag;
    std::vector<int> ids;
    bool noGradient;  // gradient and cursor options switched off
    bool placement12;
    bool xNone;
  };
  const WindowVersion windows[] = {
      {2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, X, 12, 15, 17, F1, F2}, true, true, false},
      {62, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, X, 12, 14, 15, 17, 21, 22}, true, true, false},
      {69, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, X, 12, 14, 15, 16, 17, 21, 22}, true, true, false},
      {76, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, X, 12, 13, 14, 15, 16, 17, 18, 21, 22}, false, true, false},
      {77,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, X, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22},
       false,
       true,
       false},
      {87,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 26},
       false,
       true,
       true},
      {92,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26},
       false,
       false,
       true},
      {105,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26},
       false,
       false,
       true},
  };
  for (const WindowVersion& v : windows) {
    SCOPED_TRACE(int(v.tag));
    CKVRCurveSettings got;
    // Window forms also reset fields they do not carry. Starting from these values, and not from
    // the defaults, makes such a reset visible.
    got.Window.XPlotIndex = 9;
    got.Window.WindowOrientation = 1;
    got.PicturePlacement = 5;
    // Copied after the presets, so a field that is neither carried nor reset is expected to keep
    // its preset value.
    CKVRCurveSettings want = got;
    ReadOneRecord(Record(v.tag, BuildRecord(window, v.ids)), got);
    // The carried fields are applied first and the resets of the version after them, which leaves
    // the final value where both touch the same field.
    for (int id : v.ids) applyWindow(want, id, FindField(window, id)->value);
    if (v.noGradient) {
      want.BColorGradient = false;
      want.CursorCross = false;
      want.CursorTextName = false;
    }
    if (v.placement12) want.PicturePlacement = 12;
    // Only form 105 carries the orientation, and each older one sets it to 0.
    if (v.tag != 105) want.Window.WindowOrientation = 0;
    if (v.xNone) want.Window.XPlotIndex = -1;
    ExpectSettingsEqual(got, want);
    // Needed in addition, as ExpectSettingsEqual leaves out the two descriptors that form 2 fills.
    ExpectFontsEqual(got.AxesFontDesc, want.AxesFontDesc);
    ExpectFontsEqual(got.LegendFontDesc, want.LegendFontDesc);
  }

  const std::vector<FieldValue> xAxis = {
      {1, 's', 0, "u"}, {2, 'b', 6},  {3, 'd', -2.5}, {4, 'd', 7.5}, {5, 'd', 3.0},
      {6, 'd', 0.75},   {7, 'b', 0},  {8, 'b', 1},    {9, 'b', 2},   {10, 'b', 1},
      {11, 'h', -45},   {12, 'b', 1}, {100, 'a', 1},
  };
  // The two unit-type codings, 10 and 100, end in the same field.
  auto applyX = [](CKVRXAxisSettings& a, int id, double v) {
    switch (id) {
      case 1: a.Unit = "u"; break;
      case 2: a.Type = int32_t(v); break;
      case 3: a.MinValue = v; break;
      case 4: a.MaxValue = v; break;
      case 5: a.RangeValue = v; break;
      case 6: a.TickWidth = v; break;
      case 7: a.TickAuto = v != 0; break;
      case 8: a.TicksAtPoints = v != 0; break;
      case 9: a.AxisAuto = int32_t(v); break;
      case 10:
      case 100: a.UnitType = int32_t(v); break;
      case 11: a.Rotation = int16_t(v); break;
      case 12: a.OnlyStandard = v != 0; break;
    }
  };
  // Form 78 puts field 8 between 7 and 9 and not at the end, so a reader that appended it would
  // misread the automatic axis and all that follows.
  const std::pair<uint8_t, std::vector<int>> xVersions[] = {
      {3, {1, 2, 3, 4, 5, 6, 7, 9, 100}},
      {6, {1, 2, 3, 4, 5, 6, 7, 9, 10}},
      {63, {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12}},
      {78, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
  for (const auto& [tag, ids] : xVersions) {
    SCOPED_TRACE(int(tag));
    CKVRCurveSettings got;
    ReadOneRecord(Record(tag, BuildRecord(xAxis, ids)), got);
    CKVRXAxisSettings want;
    for (int id : ids) applyX(want, id, FindField(xAxis, id)->value);
    EXPECT_TRUE(got.XAxis == want);
  }

  const std::vector<FieldValue> yAxis = {
      {1, 's', 0, "Uy"}, {2, 'w', 0},     {3, 'h', 0},  {4, 'b', 5},    {5, 'd', -1.5},      {6, 'd', 2.5},
      {7, 'd', 0.25},    {8, 'b', 0},     {9, 'b', 0},  {10, 'b', 1},   {11, 'l', 0x123456}, {12, 'b', 1},
      {13, 'b', 1},      {14, 'd', 45.0}, {15, 'b', 1}, {16, 'h', -90}, {100, 'a', 1},
  };
  // There is no case for id 2: the axis index selects the entry and is not stored in it.
  auto applyY = [](CKVRYAxisSettings& a, int id, double v) {
    switch (id) {
      case 1: a.Unit = "Uy"; break;
      case 3: a.SubIndex = int32_t(v); break;
      case 4: a.Type = int32_t(v); break;
      case 5: a.MinValue = v; break;
      case 6: a.MaxValue = v; break;
      case 7: a.TickWidth = v; break;
      case 8: a.TickAuto = v != 0; break;
      case 9: a.AxisAuto = v != 0; break;
      case 10:
      case 100: a.UnitType = int32_t(v); break;
      case 11: a.Color = int32_t(v); break;
      case 12: a.Reversed = v != 0; break;
      case 13: a.Hidden = v != 0; break;
      case 14: a.MeterAngle = v; break;
      case 15: a.ZeroCentered = v != 0; break;
      case 16: a.Rotation = int16_t(v); break;
    }
  };
  // From form 71 on, the type stands between the sub-window and the range; the other additions
  // follow at the end.
  const std::pair<uint8_t, std::vector<int>> yVersions[] = {
      {4, {1, 2, 3, 5, 6, 7, 8, 9, 100, 11}},
      {7, {1, 2, 3, 5, 6, 7, 8, 9, 10, 11}},
      {64, {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12}},
      {71, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {90, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {102, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {104, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
  };
  for (const auto& [tag, ids] : yVersions) {
    SCOPED_TRACE(int(tag));
    CKVRCurveSettings got;
    ReadOneRecord(Record(tag, BuildRecord(yAxis, ids)), got);
    CKVRYAxisSettings want;
    for (int id : ids) applyY(want, id, FindField(yAxis, id)->value);
    // The index in the table is 0, so exactly one axis must exist; more would mean that the index
    // was read from the wrong bytes.
    ASSERT_EQ(got.YAxes.GetCount(), 1);
    EXPECT_TRUE(got.YAxes[0] == want);
  }

  const std::vector<FieldValue> plot = {
      {1, 's', 0, "P"}, {2, 's', 0, "G"},    {3, 'w', 0},   {4, 'w', 0xFFFF},   {5, 'h', 1},
      {6, 'b', 3},      {7, 'b', 4},         {8, 'b', 2},   {9, 'l', 0x00FF00}, {10, 'b', 0},
      {11, 'b', 1},     {12, 'b', 1},        {13, 'h', 2},  {14, 'b', 0},       {15, 'b', 0},
      {16, 'h', 5},     {17, 'l', 0x0000FF}, {18, 'h', 20},
  };
  // Ids 3 and 4, the plot index and the sub-window copy, have no case because neither becomes a
  // field of the plot.
  auto applyPlot = [](CKVRPlotSettings& p, int id, double v) {
    switch (id) {
      case 1: p.Name = "P"; break;
      case 2: p.Group = "G"; break;
      case 5: p.YIndex = int16_t(v); break;
      case 6: p.PlotStyle = int32_t(v); break;
      case 7: p.Symbol = int32_t(v); break;
      case 8: p.ValueList = int32_t(v); break;
      case 9: p.Color = int32_t(v); break;
      case 10: p.Visible = int32_t(v); break;
      case 11: p.GapInterpol = v != 0; break;
      case 12: p.ShowValue = v != 0; break;
      case 13: p.EventTemplateIndex = int16_t(v); break;
      case 14: p.ShowInLegend = v != 0; break;
      case 15: p.ShowAtCursor = v != 0; break;
      case 16: p.Precision = int16_t(v); break;
      case 17: p.Color2 = int32_t(v); break;
      case 18: p.BarHeight = int16_t(v); break;
    }
  };
  // The group comes in with form 70, directly behind the name. Form 94 inserts the value list
  // before the colour and ShowValue before the template index, so both shift fields that older
  // forms already had.
  const std::pair<uint8_t, std::vector<int>> plotVersions[] = {
      {5, {1, 3, 4, 5, 6, 7, 9, 10}},
      {65, {1, 3, 4, 5, 6, 7, 9, 10, 11}},
      {70, {1, 2, 3, 4, 5, 6, 7, 9, 10, 11}},
      {84, {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 13}},
      {94, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {99, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {103, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
  };
  for (const auto& [tag, ids] : plotVersions) {
    SCOPED_TRACE(int(tag));
    CKVRCurveSettings got;
    ReadOneRecord(Record(tag, BuildRecord(plot, ids)), got);
    CKVRPlotSettings want;
    for (int id : ids) applyPlot(want, id, FindField(plot, id)->value);
    ASSERT_EQ(got.Plots.GetCount(), 1);
    // YIndex 1 and template index 2 name entries that do not exist here. They survive because a
    // single reader stores references as they are; only the pass sets them to -1.
    EXPECT_TRUE(got.Plots[0] == want);
  }

  const std::vector<FieldValue> marker = {
      {1, 'S', 0, "T"}, {2, 'w', 0},  {3, 'h', -2}, {4, 'd', 1.5}, {5, 'l', 0x0A0B0C}, {6, 'b', 0},
      {7, 'l', 0x01},   {8, 'h', 30}, {9, 'b', 0},  {10, 'h', 1},  {11, 'b', 0},
  };
  // No case for id 2, which is the index of the plot that receives the marker.
  auto applyMarker = [](CKVRMarkerSettings& m, int id, double v) {
    switch (id) {
      case 1: m.Text = "T"; break;
      case 3: m.Type = int32_t(v); break;
      case 4: m.Value = v; break;
      case 5: m.Color = int32_t(v); break;
      case 6: m.Frame = v != 0; break;
      case 7: m.BackgroundColor = int32_t(v); break;
      case 8: m.Rotation = int16_t(v); break;
      case 9: m.AtPoint = v != 0; break;
      case 10: m.Font = int16_t(v); break;
      case 11: m.Pointer = v != 0; break;
    }
  };
  const std::pair<uint8_t, std::vector<int>> markerVersions[] = {
      {10, {1, 2, 3, 4, 5, 6, 7, 8}},
      {66, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {85, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
  };
  for (const auto& [tag, ids] : markerVersions) {
    SCOPED_TRACE(int(tag));
    CKVRCurveSettings got;
    ReadOneRecord(Record(tag, BuildRecord(marker, ids)), got);
    CKVRMarkerSettings want;
    for (int id : ids) applyMarker(want, id, FindField(marker, id)->value);
    ASSERT_EQ(got.Plots.GetCount(), 1);
    // The marker creates its plot, so both counts are checked before the entry is reached.
    ASSERT_EQ(got.Plots[0].Markers.GetCount(), 1);
    EXPECT_TRUE(got.Plots[0].Markers[0] == want);
  }
}

// Results of the settings pass and the list entries that records create.
TEST(OxdSettings, PassResultsAndCreatedEntries) {
  const Bytes window = Written([](CKVROxdFile& f) { f.WriteWindowRecord(CKVRCurveSettings()); });
  // Measurement data that the pass has to step over. It must neither count as settings nor raise
  // the unknown flag.
  Bytes channelOnly = Record(106, Bytes(20, 0));  // a channel header
  Put(channelOnly, {34, 0, 8, 0});                // f64 block of channel 0
  PutF64(channelOnly, 1.0);
  Put(channelOnly, {32, 0});  // single f64 value
  PutF64(channelOnly, 2.0);
  // A LIMIT payload of 15 bytes: plot index, line style 1, colour and value.
  auto limit = [](uint16_t plot, double value) {
    Bytes b;
    PutU16(b, plot);
    b.push_back(1);
    PutU32(b, 0xFF);
    PutF64(b, value);
    return Record(9, b);
  };
  Bytes marker;
  {
    Bytes b;
    // The fields of marker form 10 in order: text, plot 0, type 1, value 5.0, colour, frame,
    // background and rotation. AtPoint, Font and Pointer do not exist in it.
    PutString(b, "note");
    PutU16(b, 0);
    PutU16(b, 1);
    PutF64(b, 5.0);
    PutU32(b, 0);
    b.push_back(1);
    PutU32(b, 0);
    PutU16(b, 0);
    marker = Record(10, b);
  }
  auto subWindow = [](uint16_t index) {
    Bytes b;
    PutU16(b, index);
    PutF64(b, 3.0);
    return Record(68, b);
  };
  auto font = [](uint16_t index) {
    Bytes b;
    PutU16(b, index);
    PutFont(b, "Mono", -9);
    return Record(61, b);
  };
  // Form 7 with an empty unit, axis index 0 and a range of zeros. The bytes 1, 1, 3 are automatic
  // ticks, automatic axis and unit type; only the sub-window varies between the cases.
  auto yAxis = [](int16_t sub) {
    Bytes b;
    PutString(b, "");
    PutU16(b, 0);
    PutU16(b, uint16_t(sub));
    for (int i = 0; i < 3; ++i) PutF64(b, 0.0);
    Put(b, {1, 1, 3});
    PutU32(b, 0xFFFFFFFF);
    return Record(7, b);
  };

  // One row of the table below. check may be null, which the cases with an error result use, as
  // their settings are not examined.
  struct Case {
    const char* what;
    Bytes records;
    bool skipMarkers;
    int result;
    bool unknown;
    std::function<void(const CKVRCurveSettings&)> check;
  };
  // An end record gives its own result whether or not settings came before it. Records that refer
  // to a later index fill the gap with defaults: sub-window 2 makes three entries, font 3 makes
  // four. Tag 41 has no settings reader but is known, so only tag 120 sets the flag.
  const Case cases[] = {
      {"magic only", {}, false, KVR_ERR_NO_SETTINGS, false, nullptr},
      {"channels and properties only", Concat({channelOnly, Record(47, {0, 1, 'n', 1, 0, 0, 0})}), false,
       KVR_ERR_NO_SETTINGS, false, nullptr},
      {"end record after a window", Concat({window, Record(101, {})}), false, KVR_ERR_SETTINGS_END, false,
       nullptr},
      {"end record is not passed over", Concat({Record(101, {}), window}), false, KVR_ERR_SETTINGS_END, false,
       nullptr},
      {"markers only, passed over", marker, true, KVR_ERR_NO_SETTINGS, false, nullptr},
      {"markers only, read", marker, false, 0, false,
       [](const CKVRCurveSettings& s) {
         ASSERT_EQ(s.Plots.GetCount(), 1);
         ASSERT_EQ(s.Plots[0].Markers.GetCount(), 1);
         EXPECT_EQ(s.Plots[0].Markers[0].Text, "note");
         EXPECT_EQ(s.Plots[0].Markers[0].Type, 1);
         EXPECT_TRUE(s.Plots[0].Markers[0].AtPoint);  // not carried by the oldest form
       }},
      {"one sub-window record", subWindow(2), false, 0, false,
       [](const CKVRCurveSettings& s) {
         ASSERT_EQ(s.SubWindows.GetCount(), 3);
         EXPECT_EQ(s.SubWindows[0].RelativeHeight, 1.0);
         EXPECT_EQ(s.SubWindows[2].RelativeHeight, 3.0);
         EXPECT_EQ(s.Window.WindowStyle, 0);
         EXPECT_TRUE(s.XAxis == CKVRXAxisSettings());
       }},
      {"font 3 into no fonts", font(3), false, 0, false,
       [](const CKVRCurveSettings& s) {
         ASSERT_EQ(s.Fonts.GetCount(), 4);
         EXPECT_EQ(s.Fonts[0].FaceName, "Arial");
         EXPECT_EQ(s.Fonts[3].FaceName, "Mono");
         EXPECT_EQ(s.Fonts[3].PointSize, -1);
       }},
      {"y axis in sub-window 2", yAxis(2), false, 0, false,
       [](const CKVRCurveSettings& s) {
         EXPECT_EQ(s.SubWindows.GetCount(), 3);
         EXPECT_EQ(s.YAxes[0].SubIndex, 2);
         EXPECT_EQ(s.YAxes[0].UnitType, 3);
         EXPECT_EQ(s.YAxes[0].Color, -1);
       }},
      {"y axis without sub-window", yAxis(-1), false, 0, false,
       [](const CKVRCurveSettings& s) {
         EXPECT_EQ(s.SubWindows.GetCount(), 0);
         EXPECT_EQ(s.YAxes[0].SubIndex, -1);
       }},
      {"limits before their plot", Concat({limit(1, 1.0), limit(1, 2.0)}), false, 0, false,
       [](const CKVRCurveSettings& s) {
         ASSERT_EQ(s.Plots.GetCount(), 2);
         EXPECT_EQ(s.Plots[0].Limits.GetCount(), 0);
         ASSERT_EQ(s.Plots[1].Limits.GetCount(), 2);
         EXPECT_EQ(s.Plots[1].Limits[0].Value, 1.0);
         EXPECT_EQ(s.Plots[1].Limits[1].Value, 2.0);
         EXPECT_EQ(s.Plots[1].Name, "");
       }},
      {"unknown tag passed over", Concat({Record(120, {1, 2, 3}), subWindow(0)}), false, 0, true,
       [](const CKVRCurveSettings& s) { EXPECT_EQ(s.SubWindows.GetCount(), 1); }},
      {"known tag without reader", Concat({Record(41, {1, 2, 3}), subWindow(0)}), false, 0, false,
       [](const CKVRCurveSettings& s) { EXPECT_EQ(s.SubWindows.GetCount(), 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CKVRCurveSettings s;
    // With these entries left in place, the font case would still count four, but other cases such
    // as a single marker would find the wrong number of plots.
    s.Fonts.Add();  // the pass empties the lists first
    s.Plots.Add();
    const PassResult r = ReadRecords(c.records, s, c.skipMarkers);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.unknown, c.unknown);
    if (c.check) c.check(s);
  }
}

// References to entries that the file does not hold count as none, however
// far ahead of their entries they were written.
TEST(OxdSettings, IndicesOutsideTheirListsBecomeNone) {
  // Starts from settings whose references are all valid, then breaks one of each kind. The writer
  // stores them unchanged, so any correction seen below was made while reading.
  CKVRCurveSettings s = RichSettings();
  // The first index past the end, which a check with > instead of >= would let through.
  s.Window.AxesFont = 2;  // two fonts
  s.Window.LegendFont = -7;
  s.Window.PictureIndex = 1;  // one picture
  s.Plots[0].YIndex = 5;      // two axes
  s.Plots[1].EventTemplateIndex = 1;
  s.Plots[0].Markers[1].Font = 2;
  // Too large for one byte: cut down to 8 bits it would be 44, so the full 16-bit value has to be
  // judged.
  s.EventTemplates[0].Font = 300;
  const Bytes records = WrittenSettings(s, false);
  CKVRCurveSettings got;
  ASSERT_EQ(ReadRecords(records, got).result, 0);
  EXPECT_EQ(got.Window.AxesFont, -1);
  EXPECT_EQ(got.Window.LegendFont, -1);
  EXPECT_EQ(got.Window.PictureIndex, -1);
  EXPECT_EQ(got.Plots[0].YIndex, -1);
  // References that are in range must survive next to the broken ones; the same goes for the font
  // of the first marker below.
  EXPECT_EQ(got.Plots[1].YIndex, 1);
  EXPECT_EQ(got.Plots[1].EventTemplateIndex, -1);
  EXPECT_EQ(got.Plots[0].Markers[0].Font, 1);
  EXPECT_EQ(got.Plots[0].Markers[1].Font, -1);
  EXPECT_EQ(got.EventTemplates[0].Font, -1);

  // An x plot index of an older window record, judged against the plots.
  Bytes p;
  PutWindowStart(p);
  PutU16(p, 1);  // XPlotIndex
  // Legend style 1, no legend group, window style 0, grid on. The two values after it are the font
  // indices, both -1.
  Put(p, {1, 0, 0, 1});
  PutU16(p, 0xFFFF);
  PutU16(p, 0xFFFF);
  Bytes plot;
  PutString(plot, "x");
  // The plot takes index 1, so this one record brings the list to two entries.
  PutU16(plot, 1);
  // Six bytes: sub-window copy and YIndex with two each, then plot style and symbol.
  Put(plot, {0, 0, 0, 0, 0, 0});
  PutU32(plot, 0);
  plot.push_back(1);
  // In the first round only the window record is read, so there is no plot and index 1 becomes -1.
  // In the second the plot record follows the window, and the index written ahead of it must be
  // kept.
  for (uint16_t plots : {uint16_t(1), uint16_t(2)}) {
    CKVRCurveSettings w;
    Bytes both = Record(62, p);
    if (plots == 2) {
      const Bytes r = Record(5, plot);
      both.insert(both.end(), r.begin(), r.end());
    }
    ASSERT_EQ(ReadRecords(both, w).result, 0);
    EXPECT_EQ(w.Window.XPlotIndex, plots == 2 ? 1 : -1);
  }
}

TEST(OxdSettings, DamagedPictureIsPassedOver) {
  // 65536 x 65536 is 2^32 pixels, a product that wraps to 0 in 32-bit arithmetic. The size check
  // therefore has to hold for the true product. The payload is filled up to 20 bytes, ten more
  // than the header.
  Bytes hostile;
  PutU16(hostile, 0);
  PutU32(hostile, 65536);
  PutU32(hostile, 65536);
  hostile.resize(20, 0xAB);
  Bytes sub;
  PutU16(sub, 0);
  PutF64(sub, 2.0);
  // Four pixels need 12 bytes at three bytes each, but only 3 follow the header.
  Bytes tooLong;  // 2 x 2 pixels announced, the record holds one
  PutU16(tooLong, 1);
  PutU32(tooLong, 2);
  PutU32(tooLong, 2);
  Put(tooLong, {1, 2, 3});
  CKVRCurveSettings s;
  const Bytes records = Concat({Record(93, hostile), Record(93, tooLong), Record(68, sub)});
  const PassResult r = ReadRecords(records, s);
  EXPECT_EQ(r.result, 0);
  // Neither record may leave an entry behind, not even an empty one, although the second names
  // index 1.
  EXPECT_EQ(s.Pictures.GetCount(), 0);
  // Shows that the pass goes on at the next record after both pictures, which works only if it
  // moves by the record size and not by the announced pixels.
  ASSERT_EQ(s.SubWindows.GetCount(), 1);
  EXPECT_EQ(s.SubWindows[0].RelativeHeight, 2.0);
}

// A settings file cut at any byte reads without harm: what came before the
// cut stays, and the result is success or "no settings".
TEST(OxdSettings, FileCutAnywhereReadsSafely) {
  const Bytes records = WrittenSettings(RichSettings(), false);
  ScratchFile scratch;
  // Goes through every length short of the whole, so each field of each record is cut once at its
  // start and once at each inner byte.
  for (size_t cut = 0; cut < records.size(); ++cut) {
    SCOPED_TRACE(cut);
    scratch.StoreRecords(Bytes(records.begin(), records.begin() + long(cut)));
    CKVROxdFile in;
    scratch.OpenForReading(in);
    CKVRCurveSettings s;
    const int r = in.ReadSettingsRecords(s, false, nullptr);
    // A single byte, the tag of the window record, is already enough for success; only the empty
    // file has no settings. The null pointer also checks that the caller may leave out the unknown
    // flag.
    EXPECT_EQ(r, cut == 0 ? KVR_ERR_NO_SETTINGS : 0);
    // The rich settings have three plots. More would mean that an index had been put together from
    // incomplete bytes and the list grown to match it.
    EXPECT_LE(s.Plots.GetCount(), 3);
  }
}

TEST(OxdSettings, ClosedFileAndFullDisk) {
  CKVROxdFile f;
  CKVRCurveSettings s = RichSettings();
  EXPECT_EQ(f.ReadSettingsRecords(s, false, nullptr), KVR_ERR_NOT_OPEN);
  // The open check must come before the lists are emptied, so a call on a closed file leaves the
  // caller's settings untouched.
  EXPECT_EQ(s.Plots.GetCount(), 3);
  EXPECT_EQ(f.WriteSettingsRecords(s, false), KVR_ERR_NOT_OPEN);

  // The Linux device /dev/full can be opened but fails each write with a full-disk error.
  // GTEST_SKIP leaves the test here; the closed-file checks above have run by then.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // Each record flushes the one before it, so the full disk shows at once.
  ASSERT_EQ(f.Open("/dev/full", CKVRFile::kWrite), 0);
  EXPECT_EQ(f.WriteSettingsRecords(s, false), KVR_ERR_FILE_IO);
  // Closing reports the failure too, so a caller that looks only at Close still learns of it.
  EXPECT_EQ(f.Close(), KVR_ERR_FILE_IO);
  // Opened again on the same object, so the property writer has to meet the error by itself.
  ASSERT_EQ(f.Open("/dev/full", CKVRFile::kWrite), 0);
  CKVRPropertyList list;
  list.SetText("A", "a");
  list.SetText("B", "b");
  EXPECT_EQ(f.WriteProperties(list), KVR_ERR_FILE_IO);
  EXPECT_EQ(f.Close(), KVR_ERR_FILE_IO);
}
