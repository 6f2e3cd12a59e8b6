/*
 * Checks how a settings tree becomes curve settings: which earlier values survive, how attribute
 * text converts, where numbering ends a list, and that the XML and INI forms agree. The first
 * tests build their trees in memory with Add, so they depend on no parser. The last one writes
 * both texts to temporary files, parses each into a tree and expects the same settings from both.
 * Several expectations concern attributes that no tree gives; these pin the defaults of a fresh
 * record.
 */
#include "model/curve_settings_tree.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

#include "foundation/config_reader.h"
#include "foundation/xml_file.h"

namespace {

using Attrs = std::initializer_list<std::pair<const char*, const char*>>;

// Appends a child named name with the given attributes and returns it.
CKVRSettingsNode& Add(CKVRSettingsNode& parent, const char* name, Attrs attrs = {}) {
  // Made with new and handed to parent, with no delete here. The returned reference lets a test
  // hang further nodes below this one.
  auto* node = new CKVRSettingsNode;
  node->SetName(name);
  for (const auto& [key, value] : attrs) node->GetAttributes().SetText(key, value);
  parent.AddChild(node);
  return *node;
}

}  // namespace

TEST(KVRCurveSettingsTree, WindowKeepsWhatTheTreeDoesNotGive) {
  CKVRCurveSettings s;
  // The values set here differ from what a read would store or a fresh record would hold, so a
  // field that was kept can be told from one that was reset. LegendStyle, for one, defaults to 1.
  s.LegendStyle = 3;
  s.GridVisible = false;
  s.Window.WindowOrientation = 1;
  s.Window.PictureIndex = 2;
  s.Window.XPlotIndex = 4;
  s.PicturePlacement = 5;
  s.XAxis.Unit = "h";
  // A leftover entry: the tree has no PLOT node, so only the clearing of the lists can remove it.
  s.Plots.Add();

  CKVRSettingsNode root;
  Add(root, "WINDOW", {{"BorderWidth", "7"}});
  ASSERT_EQ(ReadCurveSettingsTree(root, s, false), 0);
  EXPECT_EQ(s.BorderWidth, 7);
  EXPECT_EQ(s.LegendStyle, 3);
  EXPECT_FALSE(s.GridVisible);
  // The WINDOW node gives no orientation, yet the earlier 1 is gone, because ReadWindow resets
  // this field before it looks for the attribute.
  EXPECT_EQ(s.Window.WindowOrientation, 0);
  EXPECT_EQ(s.Window.PictureIndex, -1);
  EXPECT_EQ(s.Window.XPlotIndex, -1);
  EXPECT_EQ(s.PicturePlacement, 12);
  EXPECT_EQ(s.XAxis.Unit, "h");
  EXPECT_TRUE(s.Plots.IsEmpty());

  // Without a WINDOW element nothing of the window changes.
  CKVRSettingsNode empty;
  // The first read left 0 here, so it is set to 1 again to show that a root without WINDOW does
  // not reset it.
  s.Window.WindowOrientation = 1;
  // Shows that the lists are emptied even when the root has no children.
  s.Fonts.Add();
  ASSERT_EQ(ReadCurveSettingsTree(empty, s, false), 0);
  EXPECT_EQ(s.Window.WindowOrientation, 1);
  EXPECT_EQ(s.BorderWidth, 7);
  EXPECT_TRUE(s.Fonts.IsEmpty());
}

TEST(KVRCurveSettingsTree, AttributeConversions) {
  CKVRSettingsNode root;
  Add(root, "WINDOW",
      {{"BackgroundColor", "4294967295"},  // wraps to -1
       {"GridColor", "0x10"},              // colours are decimal: 0
       {"GridVisible", "true"},            // not a number: 0, so false
       {"CursorTextName", "2"},
       {"WindowStyle", "-3"},
       {"WindowXPlotName", "time"},
       {"WindowOrientation", "1"}});
  Add(root, "XAXIS", {{"Unit", "min"}, {"MaxValue", "2.5"}, {"TicksAtPoints", "1"}});
  // The reference is kept because the marker has to be a child of the plot, not of the root.
  CKVRSettingsNode& plot = Add(root, "PLOT_000", {{"Name", "U1"}, {"Color", "255"}});
  Add(plot, "MARKER_000",
      {{"Frame", "false"}, {"Pointer", "0"}, {"AtPoint", ""}, {"Text", "peak"}, {"Font", "2"}});
  // Text, Value and AtPoint are given on purpose although templates do not read them; the checks
  // on the entry below expect the defaults instead.
  Add(root, "ETEMPLATE_000",
      {{"Text", "ignored"}, {"Value", "5"}, {"AtPoint", "0"}, {"Frame", "0"}, {"Type", "4"}});
  Add(root, "FONT_000", {{"Italic", "1"}, {"Charset", "238"}, {"PointSize", "120"}});

  CKVRCurveSettings s;
  // Starts as true, so the false expected below can only come from converting the text "true".
  s.GridVisible = true;
  ASSERT_EQ(ReadCurveSettingsTree(root, s, false), 0);
  EXPECT_EQ(s.BackgroundColor, -1);
  EXPECT_EQ(s.GridColor, 0);
  EXPECT_FALSE(s.GridVisible);
  EXPECT_TRUE(s.CursorTextName);
  EXPECT_EQ(s.Window.WindowStyle, -3);
  EXPECT_EQ(s.Window.WindowXPlotName, "time");
  EXPECT_EQ(s.Window.WindowOrientation, 1);
  EXPECT_EQ(s.XAxis.Unit, "min");
  EXPECT_EQ(s.XAxis.MaxValue, 2.5);
  EXPECT_TRUE(s.XAxis.TicksAtPoints);
  // Not among the XAXIS attributes, so this is the default of a fresh record.
  EXPECT_EQ(s.XAxis.RangeValue, 10.0);

  ASSERT_EQ(s.Plots.GetCount(), 1);
  EXPECT_EQ(s.Plots[0].Color, 255);
  ASSERT_EQ(s.Plots[0].Markers.GetCount(), 1);
  const CKVRMarkerSettings& m = s.Plots[0].Markers[0];
  EXPECT_TRUE(m.Frame);  // a plain bool is true for any text but "0"
  EXPECT_FALSE(m.Pointer);
  EXPECT_TRUE(m.AtPoint);
  EXPECT_EQ(m.Text, "peak");
  EXPECT_EQ(m.Font, 2);

  ASSERT_EQ(s.EventTemplates.GetCount(), 1);
  const CKVRMarkerSettings& e = s.EventTemplates[0];
  EXPECT_EQ(e.Text, "");  // text, position and placement are not read
  EXPECT_EQ(e.Value, 0.0);
  EXPECT_TRUE(e.AtPoint);
  EXPECT_FALSE(e.Frame);
  EXPECT_EQ(e.Type, 4);

  ASSERT_EQ(s.Fonts.GetCount(), 1);
  EXPECT_EQ(s.Fonts[0].Italic, 1);
  // Above 127, so it would come out negative if the value stayed a signed char.
  EXPECT_EQ(s.Fonts[0].Charset, 238);
  EXPECT_EQ(s.Fonts[0].PointSize, 120);
  EXPECT_EQ(s.Fonts[0].FaceName, "Arial");
}

TEST(KVRCurveSettingsTree, NumberingLimitsAndMarkers) {
  CKVRSettingsNode root;
  Add(root, "FONT_000", {{"FaceName", "Courier New"}});
  CKVRSettingsNode& p0 = Add(root, "PLOT_000", {{"Name", "first"}});
  Add(p0, "LIMIT_000", {{"Value", "1.5"}, {"LineStyle", "2"}});
  Add(p0, "LIMIT_001", {{"Color", "65280"}});
  Add(p0, "MARKER_000", {{"Text", "m"}});
  Add(p0, "LIMIT_003");  // after a gap
  // Has the same index as the first plot; the check for the name "first" shows that the earlier
  // child wins and that the two are not merged.
  Add(root, "PLOT_000", {{"Name", "duplicate"}});
  Add(root, "PLOT_002", {{"Name", "after the gap"}});
  Add(root, "LIMIT_000");  // not under a plot
  Add(root, "plot_001");   // names are case-sensitive
  // This name is one digit short and the next one has a zero too many. Both stand for index 0 and
  // come before YAXIS_000, so if either were accepted it would take the place of the axis with
  // unit V.
  Add(root, "YAXIS_00");
  Add(root, "YAXIS_0000");
  Add(root, "YAXIS_000", {{"Unit", "V"}, {"SubIndex", "1"}, {"Reversed", "1"}});

  // The same tree is read with both flag values into fresh settings, so the marker count is the
  // only expectation that depends on the flag.
  for (bool skipMarkers : {false, true}) {
    CKVRCurveSettings s;
    ASSERT_EQ(ReadCurveSettingsTree(root, s, skipMarkers), 0);
    ASSERT_EQ(s.Fonts.GetCount(), 1);
    EXPECT_TRUE(s.Fonts[0].IsNotEqual(CKVRFontDesc()));
    // Putting the default face name back makes the font equal to a default one, which proves that
    // reading FaceName changed no other field.
    s.Fonts[0].FaceName = "Arial";
    EXPECT_TRUE(s.Fonts[0].IsEqual(CKVRFontDesc()));

    ASSERT_EQ(s.Plots.GetCount(), 1);
    const CKVRPlotSettings& p = s.Plots[0];
    EXPECT_EQ(p.Name, "first");
    EXPECT_EQ(p.Visible, 1);
    EXPECT_EQ(p.PlotStyle, 0);
    // LIMIT_000 and LIMIT_001 count; LIMIT_003 does not, as 002 is missing. The LIMIT_000 under
    // the root is not seen, because limits are looked up below a plot only.
    ASSERT_EQ(p.Limits.GetCount(), 2);
    EXPECT_EQ(p.Limits[0].Value, 1.5);
    EXPECT_EQ(p.Limits[0].LineStyle, 2);
    // The first limit gives no Color, so -1 is the default.
    EXPECT_EQ(p.Limits[0].Color, -1);
    EXPECT_EQ(p.Limits[1].Color, 65280);
    EXPECT_EQ(p.Markers.GetCount(), skipMarkers ? 0 : 1);

    ASSERT_EQ(s.YAxes.GetCount(), 1);
    EXPECT_EQ(s.YAxes[0].Unit, "V");
    EXPECT_EQ(s.YAxes[0].SubIndex, 1);
    EXPECT_TRUE(s.YAxes[0].Reversed);
    EXPECT_TRUE(s.SubWindows.IsEmpty());
    EXPECT_TRUE(s.EventTemplates.IsEmpty());
  }
}

TEST(KVRCurveSettingsTree, IndexAboveThreeDigits) {
  CKVRSettingsNode root;
  CKVRString name;
  for (int i = 0; i <= 1001; ++i) {
    if (i == 1000) {
      Add(root, "SUBWINDOW_01000");  // not how 1000 is written
      continue;
    }
    // Pads to three digits but does not cut: 7 gives 007 and 1001 gives 1001.
    name.Format("SUBWINDOW_%03d", i);
    // Index 999 alone gets 0.5, so the check below can tell that the last entry of the run is
    // really that node.
    Add(root, name.CStr(), {{"RelativeHeight", i == 999 ? "0.5" : "1"}});
  }
  CKVRCurveSettings s;
  ReadCurveSettingsTree(root, s, false);
  // The malformed 01000 leaves index 1000 missing, so the run is 0 to 999 and the node 1001 is not
  // reached.
  ASSERT_EQ(s.SubWindows.GetCount(), 1000);
  EXPECT_EQ(s.SubWindows[999].RelativeHeight, 0.5);

  Add(root, "SUBWINDOW_1000");
  ReadCurveSettingsTree(root, s, false);
  // The new node comes after 1001 among the children but fills the gap by its number, so 0 to 1001
  // gives 1002 entries. Had the second read not emptied the list, there would be 1000 + 1002.
  EXPECT_EQ(s.SubWindows.GetCount(), 1002);
}

namespace {

// One set of curve settings in both text forms.
const char kXml[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
    "<CURVESETTINGS>\n"
    "  <WINDOW BorderWidth=\"7\" LegendAlign=\"2\" WindowXPlotName=\"time axis\" />\n"
    "  <XAXIS Unit=\"ms\" MaxValue=\"2.5\" />\n"
    "  <FONT_000 FaceName=\"Courier New\" />\n"
    "  <PLOT_000 Name=\"U1\" Visible=\"0\">\n"
    "    <LIMIT_000 Value=\"1.5\" />\n"
    "    <LIMIT_001 Color=\"255\" />\n"
    "    <MARKER_000 Text=\"peak\" Frame=\"0\" />\n"
    "  </PLOT_000>\n"
    "  <PLOT_002 Name=\"after the gap\" />\n"
    "  <ETEMPLATE_000 Type=\"3\" />\n"
    "</CURVESETTINGS>\n";

// Must describe the same settings as kXml. A bar in a section name stands for nesting, so
// [PLOT_000|LIMIT_000] is the limit below that plot. The text also covers a comment line, spaces
// around the equals sign, a comment after a value and CRLF line ends.
const char kIni[] =
    "# curve settings\r\n"
    "[WINDOW]\r\n"
    "BorderWidth=7\r\n"
    "LegendAlign = 2 // centred\r\n"
    "WindowXPlotName=time axis\r\n"
    "[XAXIS]\r\n"
    "Unit=ms\r\n"
    "MaxValue=2.5\r\n"
    "[FONT_000]\r\n"
    "FaceName=Courier New\r\n"
    "[PLOT_000]\r\n"
    "Name=U1\r\n"
    "Visible=0\r\n"
    "[PLOT_000|LIMIT_000]\r\n"
    "Value=1.5\r\n"
    "[PLOT_000|LIMIT_001]\r\n"
    "Color=255\r\n"
    "[PLOT_000|MARKER_000]\r\n"
    "Text=peak\r\n"
    "Frame=0\r\n"
    "[PLOT_002]\r\n"
    "Name=after the gap\r\n"
    "[ETEMPLATE_000]\r\n"
    "Type=3";  // no line end after the last line

// The test name and process id in the directory name keep runs at the same time from writing to
// each other's files. The path is returned whether or not the file could be opened.
std::string WriteTemp(const std::string& name, const char* text) {
  const std::string dir = testing::TempDir() + "kvr_tree_" +
                          testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                          std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/" + name;
  // Binary mode keeps the line ends exactly as the text has them; text mode on Windows would turn
  // \r\n into \r\r\n.
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fputs(text, f);
    std::fclose(f);
  }
  return path;
}

}  // namespace

TEST(KVRCurveSettingsTree, SameSettingsFromXmlAndIniFiles) {
  struct Case {
    const char* form;
    std::string path;
  };
  const Case cases[] = {{"xml", WriteTemp("settings.xml", kXml)}, {"ini", WriteTemp("settings.cfg", kIni)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    CKVRSettingsNode root;
    // Compared as a std::string, since == on two const char pointers would compare addresses.
    if (std::string(c.form) == "xml") {
      CKVRXmlFile xml;
      ASSERT_EQ(xml.Load(c.path.c_str()), 0);
      ASSERT_EQ(xml.Parse(root, true), 0);
    } else {
      CKVRConfigReader reader;
      ASSERT_EQ(reader.Open(c.path.c_str()), 0);
      ASSERT_EQ(reader.ReadTree(root, true, true), 0);
    }
    CKVRCurveSettings s;
    // Both texts have a WINDOW without an orientation, so each form must bring this back to 0.
    s.Window.WindowOrientation = 1;
    ASSERT_EQ(ReadCurveSettingsTree(root, s, false), 0);

    EXPECT_EQ(s.BorderWidth, 7);
    // In the INI text this value has spaces before it and a comment after it, neither of which may
    // end up in the number.
    EXPECT_EQ(s.LegendAlign, 2);
    EXPECT_EQ(s.LegendStyle, 1);
    EXPECT_EQ(s.Window.WindowOrientation, 0);
    EXPECT_EQ(s.Window.WindowXPlotName, "time axis");
    EXPECT_EQ(s.XAxis.Unit, "ms");
    EXPECT_EQ(s.XAxis.MinValue, 0.0);
    EXPECT_EQ(s.XAxis.MaxValue, 2.5);
    ASSERT_EQ(s.Fonts.GetCount(), 1);
    EXPECT_EQ(s.Fonts[0].FaceName, "Courier New");
    // Neither text gives a height; like LegendStyle 1 and BarHeight 10 this is a default.
    EXPECT_EQ(s.Fonts[0].Height, -11);
    ASSERT_EQ(s.Plots.GetCount(), 1);
    const CKVRPlotSettings& p = s.Plots[0];
    EXPECT_EQ(p.Name, "U1");
    EXPECT_EQ(p.Visible, 0);
    EXPECT_EQ(p.BarHeight, 10);
    ASSERT_EQ(p.Limits.GetCount(), 2);
    EXPECT_EQ(p.Limits[0].Value, 1.5);
    EXPECT_EQ(p.Limits[1].Color, 255);
    ASSERT_EQ(p.Markers.GetCount(), 1);
    EXPECT_EQ(p.Markers[0].Text, "peak");
    EXPECT_FALSE(p.Markers[0].Frame);
    EXPECT_TRUE(p.Markers[0].Pointer);
    ASSERT_EQ(s.EventTemplates.GetCount(), 1);
    EXPECT_EQ(s.EventTemplates[0].Type, 3);
    EXPECT_TRUE(s.SubWindows.IsEmpty() && s.YAxes.IsEmpty());
  }
}
