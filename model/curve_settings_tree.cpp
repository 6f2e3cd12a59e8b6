/*
 * Fills curve settings from a tree of named nodes whose attributes hold the values.
 * ReadCurveSettingsTree empties the lists, passes the WINDOW and XAXIS nodes to their readers, and
 * adds one list entry per node that NumberedChildren returns. The readers go through Attributes,
 * so an entry fresh from Add keeps its default wherever an attribute is missing, and the window
 * and x-axis records keep what the caller had in them. ReadPlot repeats the numbered lookup one
 * level down for limits and markers.
 */
#include "model/curve_settings_tree.h"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// The children named word + "_" + nnn (the index printed with "%03ld"),
// taken from index 0 up to the first missing one; the first child of a name
// wins. One pass over the children, so that a tree with many elements does
// not cost a search per index.
std::vector<const CKVRSettingsNode*> NumberedChildren(const CKVRSettingsNode& parent, std::string_view word) {
  // Holds pointers to the parent's own children, not copies, so the returned run is usable only
  // while those nodes exist.
  std::unordered_map<int32_t, const CKVRSettingsNode*> byIndex;
  const int count = parent.GetChildCount();
  for (int c = 0; c < count; ++c) {
    const CKVRSettingsNode* child = parent.GetChild(c);
    if (!child) continue;
    const CKVRString name = child->GetName();
    const std::string_view text(name.CStr(), size_t(name.GetLength()));
    // The length test comes first because it keeps text[word.size()] in range. The 4 stands for
    // the underscore and at least three digits: FONT_000 has 4 + 4 = 8 characters and passes,
    // YAXIS_00 has 8 where 5 + 4 = 9 are needed and is skipped.
    if (text.size() < word.size() + 4 || text.substr(0, word.size()) != word || text[word.size()] != '_')
      continue;
    const std::string_view digits = text.substr(word.size() + 1);
    // "%03ld" pads to three digits and never puts a zero before more.
    if (digits.size() > 3 && digits[0] == '0') continue;
    int32_t index = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // from_chars reports a number too big for int32_t through ec, and stops early at a foreign
    // character, so "01a" leaves end short of the text's end. It does accept a minus sign: "-01"
    // is three characters long and would give index -1, hence the test of the first character.
    if (ec != std::errc() || end != digits.data() + digits.size() || digits[0] == '-' || digits[0] == '+')
      continue;
    byIndex.try_emplace(index, child);
  }
  std::vector<const CKVRSettingsNode*> run;
  // Looks the indices up in rising order, so the result is sorted by number whatever the order of
  // the children. Indices 0, 1 and 3 give a run of two.
  for (int32_t i = 0;; ++i) {
    const auto it = byIndex.find(i);
    if (it == byIndex.end()) break;
    run.push_back(it->second);
    // Leaves before ++i could overflow, which is undefined for a signed integer.
    if (i == INT32_MAX) break;
  }
  return run;
}

// Typed attribute reads: a missing attribute leaves the field as it was.
class Attributes {
 public:
  // Keeps a reference to the node's attribute list, so the reader must not outlive the node.
  explicit Attributes(const CKVRSettingsNode& node) : m_list(node.GetAttributes()) {}

  // Hands the field itself to the getter, so keeping the old value relies on the getter not
  // writing when the attribute is missing.
  void Long(const char* name, int32_t& field) const { m_list.GetAsLong(name, field); }
  void Short(const char* name, int16_t& field) const { m_list.GetAsShort(name, field); }
  // Reads into a 16-bit temporary because the field is wider than what GetAsShort writes. A
  // negative result skips the store; otherwise the sign is kept, so "-3" gives -3.
  void ShortToInt(const char* name, int32_t& field) const {
    int16_t v = 0;
    if (m_list.GetAsShort(name, v) >= 0) field = v;
  }
  // Any number but 0 is true, so "2" gives true. Text that is no number reads as 0 and is still
  // stored: "true" gives false.
  void ShortToBool(const char* name, bool& field) const {
    int16_t v = 0;
    if (m_list.GetAsShort(name, v) >= 0) field = v != 0;
  }
  // Where char is signed, 238 arrives as -18; the cast to uint8_t turns it back into 238.
  void Char(const char* name, uint8_t& field) const {
    char v = 0;
    if (m_list.GetAsChar(name, v) >= 0) field = static_cast<uint8_t>(v);
  }
  // Follows another rule than ShortToBool: only "0" is false here, so "false" reads as true.
  // Swapping the two methods for a field changes what existing files mean.
  void Bool(const char* name, bool& field) const { m_list.GetAsBool(name, field); }
  void Double(const char* name, double& field) const { m_list.GetAsDouble(name, field); }
  void Text(const char* name, CKVRString& field) const { m_list.GetAsString(name, field); }

 private:
  const CKVRPropertyList& m_list;
};

// Works on the caller's record rather than a fresh one, so what a missing attribute leaves behind
// is the caller's earlier value, not a default.
void ReadWindow(const CKVRSettingsNode& node, CKVRCurveSettings& s) {
  const Attributes a(node);
  a.Long("BackgroundColor", s.BackgroundColor);
  a.Long("PlotBackgroundColor", s.PlotBackgroundColor);
  a.Long("XTextColor", s.XTextColor);
  a.Long("YTextColor", s.YTextColor);
  a.Long("LegendTextColor", s.LegendTextColor);
  a.Long("GridColor", s.GridColor);
  a.Short("BorderWidth", s.BorderWidth);
  a.Short("MainTickLength", s.MainTickLength);
  a.Short("SubTickLength", s.SubTickLength);
  a.Short("AutoTickDistX", s.AutoTickDistX);
  a.Short("AutoTickDistY", s.AutoTickDistY);
  a.ShortToInt("LegendStyle", s.LegendStyle);
  a.ShortToInt("LegendAlign", s.LegendAlign);
  a.ShortToBool("LegendGroup", s.LegendGroup);
  a.ShortToBool("GridVisible", s.GridVisible);
  a.ShortToBool("BColorGradient", s.BColorGradient);
  a.ShortToBool("CursorCross", s.CursorCross);
  a.ShortToBool("CursorTextName", s.CursorTextName);
  a.ShortToInt("WindowStyle", s.Window.WindowStyle);
  a.ShortToInt("WindowStructure", s.Window.WindowStructure);
  a.Text("WindowXPlotName", s.Window.WindowXPlotName);
  a.Short("AxesFont", s.Window.AxesFont);
  a.Short("LegendFont", s.Window.LegendFont);
  s.Window.WindowOrientation = 0;  // the one window field that a tree always sets
  // Must follow the reset to 0: an attribute "1" then ends as 1, and a missing one as 0 instead of
  // the earlier value.
  a.ShortToInt("WindowOrientation", s.Window.WindowOrientation);
  // The tree form carries no pictures and no x-curve index.
  s.Window.PictureIndex = -1;
  // Stored without a look at the tree: a placement of 5 from earlier settings becomes 12 as soon
  // as there is a WINDOW node.
  s.PicturePlacement = 12;
  s.Window.XPlotIndex = -1;
}

void ReadXAxis(const CKVRSettingsNode& node, CKVRXAxisSettings& x) {
  const Attributes a(node);
  a.Text("Unit", x.Unit);
  a.ShortToInt("Type", x.Type);
  a.Double("MinValue", x.MinValue);
  a.Double("MaxValue", x.MaxValue);
  a.Double("RangeValue", x.RangeValue);
  a.Double("TickWidth", x.TickWidth);
  a.ShortToBool("TickAuto", x.TickAuto);
  a.ShortToBool("TicksAtPoints", x.TicksAtPoints);
  // Kept as a number here, while the y axis reads its AxisAuto as a bool: a 2 stays 2 here and
  // becomes true there.
  a.ShortToInt("AxisAuto", x.AxisAuto);
  a.ShortToInt("UnitType", x.UnitType);
  a.Short("Rotation", x.Rotation);
  a.ShortToBool("OnlyStandard", x.OnlyStandard);
}

void ReadFont(const CKVRSettingsNode& node, CKVRFontDesc& f) {
  const Attributes a(node);
  a.Text("FaceName", f.FaceName);
  a.Char("Charset", f.Charset);
  a.Char("ClipPrecision", f.ClipPrecision);
  a.Long("Escapement", f.Escapement);
  a.Long("Height", f.Height);
  a.Char("Italic", f.Italic);
  a.Long("Orientation", f.Orientation);
  a.Char("OutPrecision", f.OutPrecision);
  a.Char("PitchAndFamily", f.PitchAndFamily);
  a.Char("Quality", f.Quality);
  a.Char("Strikeout", f.Strikeout);
  a.Char("Underline", f.Underline);
  a.Long("Weight", f.Weight);
  a.Long("Width", f.Width);
  // Decides which fields count later: at -1 the font is made from Height and the fields beside it,
  // while 120 asks for 12 points and leaves Height unused.
  a.Long("PointSize", f.PointSize);
}

void ReadYAxis(const CKVRSettingsNode& node, CKVRYAxisSettings& y) {
  const Attributes a(node);
  a.Text("Unit", y.Unit);
  a.ShortToInt("Type", y.Type);
  a.Long("SubIndex", y.SubIndex);
  a.Double("MinValue", y.MinValue);
  a.Double("MaxValue", y.MaxValue);
  a.Double("TickWidth", y.TickWidth);
  a.ShortToBool("TickAuto", y.TickAuto);
  a.ShortToBool("AxisAuto", y.AxisAuto);
  a.ShortToInt("UnitType", y.UnitType);
  a.Long("Color", y.Color);
  a.ShortToBool("Reversed", y.Reversed);
  a.ShortToBool("Hidden", y.Hidden);
  a.Double("MeterAngle", y.MeterAngle);
  a.ShortToBool("ZeroCentered", y.ZeroCentered);
  a.Short("Rotation", y.Rotation);
}

void ReadLimit(const CKVRSettingsNode& node, CKVRLimitSettings& l) {
  const Attributes a(node);
  a.ShortToInt("LineStyle", l.LineStyle);
  a.Long("Color", l.Color);
  a.Double("Value", l.Value);
}

void ReadMarker(const CKVRSettingsNode& node, CKVRMarkerSettings& m) {
  const Attributes a(node);
  a.Text("Text", m.Text);
  a.ShortToInt("Type", m.Type);
  a.Double("Value", m.Value);
  a.Long("Color", m.Color);
  // Frame, Pointer and AtPoint use the plain bool rule, unlike the switches of the axes and plots,
  // which are read as numbers.
  a.Bool("Frame", m.Frame);
  a.Bool("Pointer", m.Pointer);
  a.Long("BackgroundColor", m.BackgroundColor);
  a.Short("Rotation", m.Rotation);
  a.Bool("AtPoint", m.AtPoint);
  a.Short("Font", m.Font);
}

// An event template has no text, position or point placement of its own.
void ReadEventTemplate(const CKVRSettingsNode& node, CKVRMarkerSettings& m) {
  const Attributes a(node);
  a.ShortToInt("Type", m.Type);
  a.Long("Color", m.Color);
  a.Bool("Frame", m.Frame);
  a.Bool("Pointer", m.Pointer);
  a.Long("BackgroundColor", m.BackgroundColor);
  a.Short("Rotation", m.Rotation);
  a.Short("Font", m.Font);
}

// Expects an entry fresh from Add: limits and markers are appended to the lists of p, which are
// not emptied here.
void ReadPlot(const CKVRSettingsNode& node, CKVRPlotSettings& p, bool skipMarkers) {
  const Attributes a(node);
  a.Text("Name", p.Name);
  a.Text("Group", p.Group);
  a.Short("YIndex", p.YIndex);
  a.ShortToInt("PlotStyle", p.PlotStyle);
  a.ShortToInt("Symbol", p.Symbol);
  a.ShortToInt("ValueList", p.ValueList);
  a.Long("Color", p.Color);
  a.ShortToInt("Visible", p.Visible);
  a.ShortToBool("GapInterpol", p.GapInterpol);
  a.ShortToBool("ShowValue", p.ShowValue);
  a.Short("EventTemplateIndex", p.EventTemplateIndex);
  a.ShortToBool("ShowInLegend", p.ShowInLegend);
  a.ShortToBool("ShowAtCursor", p.ShowAtCursor);
  a.Short("Precision", p.Precision);
  a.Long("Color2", p.Color2);
  a.Short("BarHeight", p.BarHeight);
  for (const CKVRSettingsNode* limit : NumberedChildren(node, "LIMIT")) ReadLimit(*limit, p.Limits.Add());
  // Stands after the limits, so skipMarkers drops the markers alone.
  if (skipMarkers) return;
  for (const CKVRSettingsNode* marker : NumberedChildren(node, "MARKER"))
    ReadMarker(*marker, p.Markers.Add());
}

}  // namespace

int ReadCurveSettingsTree(const CKVRSettingsNode& root, CKVRCurveSettings& settings, bool skipMarkers) {
  // Without this a second read into the same settings would append to the entries of the first.
  settings.ClearLists();
  // With no WINDOW node ReadWindow does not run at all, so even the fields it sets
  // unconditionally, such as the orientation, stay as they were.
  if (const CKVRSettingsNode* window = root.FindChild("WINDOW")) ReadWindow(*window, settings);
  if (const CKVRSettingsNode* xAxis = root.FindChild("XAXIS")) ReadXAxis(*xAxis, settings.XAxis);
  // The reference from Add is filled at once, before the next Add touches the list.
  for (const CKVRSettingsNode* node : NumberedChildren(root, "FONT")) ReadFont(*node, settings.Fonts.Add());
  // The entry is added even when RelativeHeight is missing, so the number of subwindows follows
  // the nodes, not their attributes.
  for (const CKVRSettingsNode* node : NumberedChildren(root, "SUBWINDOW"))
    Attributes(*node).Double("RelativeHeight", settings.SubWindows.Add().RelativeHeight);
  for (const CKVRSettingsNode* node : NumberedChildren(root, "YAXIS")) ReadYAxis(*node, settings.YAxes.Add());
  for (const CKVRSettingsNode* node : NumberedChildren(root, "PLOT"))
    ReadPlot(*node, settings.Plots.Add(), skipMarkers);
  for (const CKVRSettingsNode* node : NumberedChildren(root, "ETEMPLATE"))
    ReadEventTemplate(*node, settings.EventTemplates.Add());
  return 0;
}
