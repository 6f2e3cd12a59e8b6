// A run of the program with an ASCII configuration file (/ac): its keys
// change the layout that the ASCII writer puts out.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/test_support.h"

namespace {

// The exit code of a run (paths hold no blanks or quotes).
int RunConverter(const std::string& arguments) {
  const std::string command = std::string(OMBRA_BINARY) + " " + arguments + " > /dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(AsciiConfigRun, ConfigurationFileChangesTheWrittenLayout) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  const std::string source = dir + "/in.csv";
  test::WriteFile(source, "Time,Flow,Speed\r\n[s],[l/min],[rpm]\r\n0,1.25,10\r\n1,2.5,20\r\n2,3.75,30\r\n");

  // Without /ac: the default layout, ',' between cells and three decimals.
  ASSERT_EQ(RunConverter("/s " + source + " /d " + dir + "/plain.csv /df ASCII"), 0);
  const std::string plain = test::ReadText(dir + "/plain.csv");
  EXPECT_NE(plain.find(",1.250,10.000\r\n"), std::string::npos) << plain;

  struct Case {
    const char* why;
    const char* config;
    const char* expected;  // a piece of the written text
    const char* absent;    // a piece of the default text that must be gone
  } cases[] = {
      // A configuration file that does not ask for the first-column axis
      // switches it off, so Time stays a channel.
      {"BDATA joins names with '@'", "Format = BDATA\r\n", "Time@Flow@Speed\r\ns@l/min@rpm\r\n", ",,Flow"},
      {"';' writes decimal commas, two decimals", "Separator = ;\r\nPrecision = 2\r\n", ";1,25;10,00\r\n",
       ",1.250"},
      {"no header lines", "Header = 0\r\n", ",2.500,20.000\r\n", "Flow"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string config = dir + "/c" + std::to_string(n) + ".cfg";
    const std::string out = dir + "/out" + std::to_string(n++) + ".csv";
    test::WriteFile(config, c.config);
    ASSERT_EQ(RunConverter("/s " + source + " /d " + out + " /df ASCII /ac " + config), 0) << c.why;
    const std::string text = test::ReadText(out);
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.why << ":\n" << text;
    EXPECT_EQ(text.find(c.absent), std::string::npos) << c.why << ":\n" << text;
  }
}
