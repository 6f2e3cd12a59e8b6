#include "app/convert.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/property.h"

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
