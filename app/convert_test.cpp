#include "app/convert.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/property.h"
#include "model/channel_list.h"
#include "model/curve_settings.h"

namespace {

std::string TempDir() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string dir = testing::TempDir() + "ombra_convert_" + info->name() + "_" +
                    std::to_string(getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

std::string Text(const CKVRPropertyList& keys, const char* name) {
  CKVRString value;
  if (keys.GetAsString(name, value) < 0) return "<missing>";
  return value.CStr();
}

}  // namespace

TEST(AsciiConfigurationFile, KeysWithCommentsAndIncludesAndKeptUpToADamagedLine) {
  const std::string dir = TempDir();
  std::ofstream(dir + "/more.cfg") << "Separator=TAB\n";
  std::ofstream(dir + "/main.cfg") << "Format=TEXT // the layout\n"
                                   << "include=" << dir << "/more.cfg\n"
                                   << "Precision=5\n"
                                   << "this line is neither\n"
                                   << "Header=0\n";
  CKVRPropertyList keys;
  ReadAsciiConfiguration((dir + "/main.cfg").c_str(), keys);
  EXPECT_EQ(Text(keys, "Format"), "TEXT");
  EXPECT_EQ(Text(keys, "Separator"), "TAB");
  EXPECT_EQ(Text(keys, "Precision"), "5");
  EXPECT_EQ(Text(keys, "Header"), "<missing>");

  CKVRPropertyList none;
  EXPECT_NE(ReadAsciiConfiguration((dir + "/absent.cfg").c_str(), none), 0);
  EXPECT_EQ(none.GetCount(), 0);
}

TEST(ChannelSelectionFile, EveryPlotBecomesAnEntryInOrder) {
  CKVRCurveSettings settings;
  struct {
    const char *name, *group;
    int32_t visible;
  } plots[] = {{"Speed", "Car", 1}, {"Speed", "Bike", 0}, {"Temp", "", 2}};
  for (const auto& p : plots) {
    CKVRPlotSettings& plot = settings.Plots.Add();
    plot.Name = p.name;
    plot.Group = p.group;
    plot.Visible = p.visible;
  }
  CKVRChannelList selection;
  AddSelectionEntries(settings, selection);
  ASSERT_EQ(selection.GetCount(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(std::string(selection[i].Name.CStr()), plots[i].name);
    EXPECT_EQ(std::string(selection[i].Group.CStr()), plots[i].group);
    EXPECT_EQ(selection[i].Selected, plots[i].visible == 1) << i;  // only 1 selects
  }
}
