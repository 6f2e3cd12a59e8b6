#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Bytes(const CKVRString& s) { return std::string(s.CStr(), s.GetLength()); }

CommandLineOptions Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "ombraconvert");
  return ParseCommandLine(CommandLineTokens(static_cast<int>(args.size()), args.data()));
}

}  // namespace

// Each argument is one token as it was given, whatever it holds.
TEST(CommandLine, EveryArgumentIsOneTokenAsGiven) {
  const char* arguments[] = {
      "C:\\my dir\\a,b.csv", " a,b  c\t",      "",   "with\"quote.oxd",
      "\"x\"y\" z\"",        "\"unclosed a b", "\"", "a\"\"b",
  };
  for (const char* argument : arguments) {
    EXPECT_EQ(Bytes(Parse({"/s", argument, "/d", "out"}).source), argument) << argument;
    EXPECT_EQ(Bytes(Parse({"/d", "out", "/s", argument}).destination), "out") << argument;
  }
  const char* argv[] = {"prog"};
  EXPECT_TRUE(CommandLineTokens(1, argv).empty());
}

TEST(CommandLine, OptionLoop) {
  CommandLineOptions o = Parse({"-S",  "In File.CSV", "/D",  "out.OXD",   "/Df",   "ascii", "-sel", "Sel.oxd",
                                "/AC", "a.cfg",       "/c",  "Curve.xml", "/sd",   "SD",    "/dd",  "DD",
                                "/ih", "480px",       "-IW", "abc",       "stray", "/x"});
  EXPECT_EQ(Bytes(o.source), "In File.CSV");
  EXPECT_EQ(Bytes(o.destination), "out.OXD");
  EXPECT_EQ(Bytes(o.destinationFormat), "ascii");
  EXPECT_EQ(Bytes(o.channelSelection), "Sel.oxd");
  EXPECT_EQ(Bytes(o.asciiConfiguration), "a.cfg");
  EXPECT_EQ(Bytes(o.curveSettings), "Curve.xml");
  EXPECT_EQ(Bytes(o.sourceDirectory), "SD");
  EXPECT_EQ(Bytes(o.destinationDirectory), "DD");
  EXPECT_EQ(o.pictureHeight, 480);
  EXPECT_EQ(o.pictureWidth, 0);

  // The next token is always the value, an option at the end gets an empty
  // value, and a later occurrence replaces an earlier one.
  o = Parse({"/s", "/d", "/s", "second", "/d"});
  EXPECT_EQ(Bytes(o.source), "second");
  EXPECT_EQ(Bytes(o.destination), "");
  o = Parse({"/s", "/d"});
  EXPECT_EQ(Bytes(o.source), "/d");
  EXPECT_EQ(Bytes(o.destination), "");
  // Umlauts are lowered too, so no such option can be spelt with them; a
  // prefix alone or a near miss is skipped.
  o = Parse({"/", "x", "/ss", "y", "--s", "z", "/iw", "-20"});
  EXPECT_EQ(Bytes(o.source), "");
  EXPECT_EQ(o.pictureWidth, -20);
}

TEST(CommandLine, PreparePathsUsesBackslashesButLeavesTheKeyword) {
  CommandLineOptions o = Parse({"/s", "/data/in.wav", "/dd", "out/dir/", "/df", "a/b"});
  PreparePaths(o);
  EXPECT_EQ(Bytes(o.source), "\\data\\in.wav");
  EXPECT_EQ(Bytes(o.destinationDirectory), "out\\dir\\");
  EXPECT_EQ(Bytes(o.destinationFormat), "a/b");
}
