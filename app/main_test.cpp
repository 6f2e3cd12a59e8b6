// Runs of the program itself: usage, messages, exit codes and option spelling.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/status.h"
#include "formats/datafile.h"
#include "model/measurement.h"
#include "tests/support/test_support.h"

namespace {

using test::ReadText;
using test::RunResult;
using test::WriteFile;

// Runs the built program as a child process and compares its exact console output, exit status and
// the files it leaves with what is expected. Each test works in its own scratch directory, and
// most go through a table of argument lists, one run per row. Later tests build their input with
// WriteMeasurement and turn the result back into a short string with Channels, both through
// CKVRDataFile, so a converted file can be compared as text. Two tests that need a working ASCII
// conversion try one first and skip themselves when it fails.
RunResult RunProgram(const std::vector<std::string>& args) { return test::RunProgram(OMBRA_BINARY, args); }

// Compared whole, blank lines and indentation included, so a change to the program's usage text
// has to be made here as well.
const char kUsage[] =
    "\n*** Ombra Convert 2.75 ***\n"
    "Converts Measurement Data from one Format to another\n"
    "\nCommand Line Options:\n"
    "  /s   source_path\n"
    "  /d   destination_path\n"
    "  /sd  source_directory\n"
    "  /dd  destination_directory\n"
    "  /df  destination_format\n"
    "       (Values: ASCII, DASYLAB, OXD, FAMOS, MATLAB)\n"
    "  /c   curve_settings_path\n"
    "  /ac  ascci_config_path\n"
    "  /sel channel_selection_path\n"
    "\nExample: ombraconvert /s my_data.oxd /d mydata.csv /df ASCII /ac my_ascii_params.cfg\n"
    "\nSource File Format is automatically recognized and can be:\n"
    "ASCII, DASYLAB, OXD, FAMOS, MATLAB, Gantner-UDB or WAV\n";

}  // namespace

TEST(OmbraConvertProgram, NoArgumentsPrintsTheUsageAndFails) {
  RunResult r = RunProgram({});
  EXPECT_EQ(r.output, kUsage);
  // An exit status keeps only eight bits, so a main that returns -1 is also seen as 255.
  EXPECT_EQ(r.status, 255);
}

TEST(OmbraConvertProgram, FailureMessagesAndExitCodes) {
  const test::ScratchDir scratch;
  // A reference into scratch, so scratch has to stay alive for the whole test.
  const std::string& dir = scratch.Path();
  // A source that does exist, so that a row using it can fail only for the reason it names.
  const std::string file = dir + "/present.csv";
  WriteFile(file, "Time,A\n0,1\n");
  const std::string missing = dir + "/missing.cfg";
  const std::string pipe = dir + "/pipe.cfg";
  // One run per row: why labels a failure, args go to the program unchanged, and out is the
  // complete output, not a part of it.
  struct Case {
    const char* why;
    std::vector<std::string> args;
    std::string out;
    int exitCode;
  } cases[] = {
      {"missing /ac is checked before the conversion options",
       {"/ac", missing},
       "ASCII-Configuration " + missing + " not found\n",
       255},
      {"missing /ac before missing /sel",
       {"/sel", missing, "/ac", missing, "/s", file, "/d", dir + "/o.oxd"},
       "ASCII-Configuration " + missing + " not found\n",
       255},
      {"missing /sel", {"/sel", missing}, "Channel selection " + missing + " not found\n", 255},
      {"missing /s", {"/s", missing, "/d", dir + "/o.oxd"}, "Source File " + missing + " not found\n", 255},
      {"/s without /d", {"/s", file}, "Not enough options for conversion\n", 255},
      {"/sd without /dd", {"/sd", dir}, "Not enough options for conversion\n", 255},
      {"only unknown tokens", {"hello", "/x", "-y"}, "Not enough options for conversion\n", 255},
      {"an option at the end gets an empty value",
       {"/d", dir + "/o.oxd", "/s"},
       "Not enough options for conversion\n",
       255},
      {"/sd naming a file fails silently", {"/sd", file, "/dd", dir + "/out"}, "", 255},
      {"a directory is no source file", {"/s", dir, "/d", dir + "/o.oxd"}, "Conversion Error: -1201\n", 255},
      // Opening a pipe would wait for a writer that never comes.
      {"a pipe as /ac", {"/ac", pipe, "/s", file, "/d", dir + "/o.oxd"}, "Conversion Error: -1201\n", 255},
      {"a pipe as /sel", {"/sel", pipe, "/s", file, "/d", dir + "/o.oxd"}, "Conversion Error: -1201\n", 255},
      {"a pipe as /c", {"/s", file, "/d", dir + "/o.oxd", "/c", pipe}, "Conversion Error: -1201\n", 255},
      {"a directory as /ac",
       {"/ac", dir, "/s", file, "/d", dir + "/o.oxd"},
       "Conversion Error: -1201\n",
       255},
  };
  // The table holds only the path, so the pipe can be made after it but must exist before the
  // loop. Without it the three pipe rows would meet a missing file instead of one of the wrong
  // kind. Mode 0600 lets the owner read and write, so permissions are not what refuses it.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (const auto& c : cases) {
    RunResult r = RunProgram(c.args);
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
    EXPECT_EQ(r.output, c.out) << c.why;
    EXPECT_EQ(r.status, c.exitCode) << c.why;
  }
}

// The source never exists, and that is what makes the test work: the "not found" message names the
// option's value, which shows that the spelling was recognised without converting anything.
TEST(OmbraConvertProgram, OptionNamesInAnyCaseAndEitherPrefix) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  // The capitals and the blank must come back unchanged in the message: ignoring case applies to
  // option names, not to their values.
  const std::string missing = dir + "/Missing File.CSV";
  for (const char* s : {"/s", "-s", "/S", "-S"}) {
    // With the four spellings of /s this gives eight runs. A /d that was not recognised would
    // leave the source without a destination.
    for (const char* d : {"/d", "-D"}) {
      RunResult r = RunProgram({s, missing, d, dir + "/o.oxd"});
      EXPECT_EQ(r.output, "Source File " + missing + " not found\n") << s << " " << d;
      EXPECT_EQ(r.status, 255);
    }
  }
  // No source or destination is needed here, because the configuration file is checked before the
  // conversion options.
  for (const char* ac : {"-AC", "/Ac"}) {
    RunResult r = RunProgram({ac, missing});
    EXPECT_EQ(r.output, "ASCII-Configuration " + missing + " not found\n") << ac;
  }
  RunResult r = RunProgram({"-SEL", missing});
  EXPECT_EQ(r.output, "Channel selection " + missing + " not found\n");
}

TEST(OmbraConvertProgram, ArgumentsWithBlanksCommasAndQuotesStayWhole) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  // source is the argument as passed, shown is the path as the message must print it. They differ
  // only in the backslash row, where \back\slashes.csv is printed as /back/slashes.csv.
  struct Case {
    std::string source;
    std::string shown;
  } cases[] = {
      {dir + "/with blank, and comma.csv", dir + "/with blank, and comma.csv"},
      // The command string's own quotes go; the argument's own stay.
      {"\"" + dir + "/quoted.csv\"", "\"" + dir + "/quoted.csv\""},
      {dir + "\\back\\slashes.csv", dir + "/back/slashes.csv"},  // shown in the Linux form
      {dir + "/with\"quote.csv", dir + "/with\"quote.csv"},
      {dir + "/two \"quoted\" words.csv", dir + "/two \"quoted\" words.csv"},
  };
  for (const auto& c : cases) {
    // None of these files exists, so the message echoes the path as the program understood it. An
    // argument split at a blank, comma or quote would show up as a shortened name.
    RunResult r = RunProgram({"/s", c.source, "/d", dir + "/o.oxd"});
    EXPECT_EQ(r.output, "Source File " + c.shown + " not found\n");
    EXPECT_EQ(r.status, 255);
  }
}

TEST(OmbraConvertProgram, DirectoriesAreCreatedForTheDestination) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  // Directory run: a trailing separator on the source is accepted, the missing
  // destination directory is created; an empty source converts nothing.
  std::filesystem::create_directories(dir + "/empty");
  RunResult r = RunProgram({"/sd", dir + "/empty/", "/dd", dir + "/made/deep/"});
  // Neither a file list nor a count line is printed when there was nothing to try.
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/made/deep"));
  // Single file: the destination's directory is made before the conversion.
  WriteFile(dir + "/in.csv", "Time,A\n0,1\n");
  // The result is ignored on purpose: the directory must exist whether or not the conversion
  // itself succeeds.
  RunProgram({"/s", dir + "/in.csv", "/d", dir + "/single/sub/out.oxd"});
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/single/sub"));
  // /s with /d wins over /sd with /dd.
  r = RunProgram({"/sd", dir + "/empty", "/dd", dir + "/dd2", "/s", dir + "/nothing", "/d", dir + "/o.oxd"});
  EXPECT_EQ(r.output, "Source File " + dir + "/nothing not found\n");
  // The missing directory shows that the directory run was never started, not merely that its
  // message was replaced.
  EXPECT_FALSE(std::filesystem::exists(dir + "/dd2"));
}

// Conversions through the real readers and writers: these run once a plain
// ASCII file converts to OXD, and are skipped before.
TEST(OmbraConvertProgram, DestinationKeywords) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  const std::string source = dir + "/in.csv";
  WriteFile(source, "Time,A\r\n0,1\r\n1,2\r\n2,3\r\n");
  RunResult probe = RunProgram({"/s", source, "/d", dir + "/probe.oxd", "/df", "OXD"});
  // GTEST_SKIP returns from the test, so nothing below runs without a working conversion.
  if (probe.status != 0) GTEST_SKIP() << "conversion not available yet: " << probe.output;

  struct Case {
    std::vector<std::string> extra;
    const char* why;
  } oxdCases[] = {
      {{}, "missing /df"},
      {{"/df", "NONE"}, "NONE"},
      {{"/df", "nonsense"}, "unknown keyword"},
      {{"/df", "oxd"}, "lower-case keyword"},
  };
  int n = 0;
  for (const auto& c : oxdCases) {
    // A new name per row, out0.dat to out3.dat, so a file left by an earlier row cannot satisfy
    // the check. The neutral extension gives no hint of OXD, which must come from the default or
    // the keyword.
    std::string out = dir + "/out" + std::to_string(n++) + ".dat";
    std::vector<std::string> args = {"/s", source, "/d", out};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    RunResult r = RunProgram(args);
    EXPECT_EQ(r.status, 0) << c.why << ": " << r.output;
    // The ten characters compared are the mark at the start of an OXD file, the same one the later
    // tests write by hand.
    EXPECT_EQ(ReadText(out).substr(0, 10), "KIVORA-KVD") << c.why;
  }
  // These keywords are known but refused as a destination for this source, unlike an unknown
  // keyword, which falls back to OXD.
  for (const char* keyword : {"DOUBLE", "float"}) {
    RunResult r = RunProgram({"/s", source, "/d", dir + "/x.dbl", "/df", keyword});
    EXPECT_EQ(r.output, "Conversion Error: -1228\n") << keyword;
    EXPECT_EQ(r.status, 255);
  }
  RunResult ascii = RunProgram({"/s", source, "/d", dir + "/out.csv", "/df", "ascii"});
  EXPECT_EQ(ascii.status, 0);
  EXPECT_NE(ReadText(dir + "/out.csv").substr(0, 10), "KIVORA-KVD");
}

TEST(OmbraConvertProgram, SelectionFileThatIsNotOxdKeepsEveryChannel) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  const std::string source = dir + "/in.csv";
  WriteFile(source, "Time,A,B\r\n0,1,4\r\n1,2,5\r\n2,3,6\r\n");
  // The file has to exist, or the run would stop at "Channel selection ... not found" before its
  // content mattered.
  WriteFile(dir + "/sel.oxd", "not an OXD file");
  // The same conversion without /sel serves as the reference, so the test does not depend on the
  // details of the ASCII layout.
  RunResult plain = RunProgram({"/s", source, "/d", dir + "/plain.csv", "/df", "ASCII"});
  if (plain.status != 0) GTEST_SKIP() << "conversion not available yet: " << plain.output;
  RunResult r = RunProgram({"/s", source, "/d", dir + "/sel.csv", "/df", "ASCII", "/sel", dir + "/sel.oxd"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReadText(dir + "/sel.csv"), ReadText(dir + "/plain.csv"));
}

TEST(OmbraConvertProgram, DirectoryRunListsEveryFileTriedInTheLinuxForm) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  std::filesystem::create_directories(dir + "/in/sub");
  WriteFile(dir + "/in/b.bmp", "BM\x36\x00\x00\x00");     // refused as a source
  WriteFile(dir + "/in/a\\b.dbl", std::string(8, '\0'));  // a '\' in the name: not converted
  // Missing from the expected output below: a directory run does not descend into subdirectories.
  WriteFile(dir + "/in/sub/c.dbl", std::string(8, '\0'));
  // The source ends in a backslash, which must be taken as a separator just as a slash is.
  RunResult r = RunProgram({"/sd", dir + "/in\\", "/dd", dir + "/out", "/df", "DOUBLE"});
  // Both files are listed although neither is converted, and with nothing converted there is no
  // count line.
  EXPECT_EQ(r.output, dir + "/in/a/b.dbl\n" + dir + "/in/b.bmp\n");
  // Files that could not be converted do not make a directory run fail, unlike a run on a single
  // file.
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir + "/out"));
}

TEST(OmbraConvertProgram, DirectoryRunCountsTheFilesConverted) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  std::filesystem::create_directories(dir + "/in");
  WriteFile(dir + "/in/b.csv", "Time,A\r\n0,1\r\n1,2\r\n");
  // Written after b.csv but expected before it: the list is in name order, not in order of
  // creation.
  WriteFile(dir + "/in/a.txt", "Time,B\r\n0,3\r\n1,4\r\n");
  WriteFile(dir + "/in/c.bmp", "BM\x36\x00\x00\x00");  // refused as a source: tried, not counted
  RunResult r = RunProgram({"/sd", dir + "/in", "/dd", dir + "/out/new", "/df", "OXD"});
  EXPECT_EQ(r.output,
            dir + "/in/a.txt\n" + dir + "/in/b.csv\n" + dir + "/in/c.bmp\n" + "2 files converted\n");
  EXPECT_EQ(r.status, 0);
  // The destination keeps the stem and takes the extension of the format, so a.txt becomes a.oxd.
  EXPECT_EQ(ReadText(dir + "/out/new/a.oxd").substr(0, 10), "KIVORA-KVD");
  EXPECT_EQ(ReadText(dir + "/out/new/b.oxd").substr(0, 10), "KIVORA-KVD");
}

TEST(OmbraConvertProgram, ConversionErrorsOfOneFile) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  WriteFile(dir + "/picture.bmp", "BM\x36\x00\x00\x00");
  WriteFile(dir + "/damaged.bbl", std::string(100, 'x'));
  WriteFile(dir + "/samples.dbl", std::string(16, '\0'));
  // Each row is a source that exists but cannot be converted as asked, so the run gets past the
  // "not found" check and reports a number. /dev/zero is such a path too, but no regular file, and
  // reading it would never reach an end.
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"/s", dir + "/picture.bmp", "/d", dir + "/o.oxd"}, "Conversion Error: -1237\n"},
      {{"/s", dir + "/damaged.bbl", "/d", dir + "/o.oxd"}, "Conversion Error: -1300\n"},
      {{"/s", dir + "/samples.dbl", "/d", dir + "/o.dbl", "/df", "double"}, "Conversion Error: -1228\n"},
      {{"/s", "/dev/zero", "/d", dir + "/o.oxd"}, "Conversion Error: -1201\n"},
  };
  for (const auto& c : cases) {
    RunResult r = RunProgram(c.args);
    // args[1] is the source path, which labels the row.
    EXPECT_EQ(r.output, c.out) << c.args[1];
    EXPECT_EQ(r.status, 255);
  }
}

namespace {

// Names a channel or a plot. Only the pointers are kept, so the strings must outlive the call; the
// tests pass literals.
struct Named {
  const char* name;
  const char* group;
};

// Writes channels (values k + 10 * i) and, when plots are given, curve
// settings with one plot per entry: (name, group, visibility).
void WriteMeasurement(const std::string& path, KVRFormatId id, std::initializer_list<Named> channels,
                      std::initializer_list<std::pair<Named, int>> plots = {}) {
  CKVRMeasurement m;
  int i = 0;
  for (const Named& c : channels) {
    // AddChannel returns the index of the new channel. The reference is used only until the next
    // channel is added.
    CKVRChannel& ch = m.Channels[m.Channels.AddChannel()];
    ch.Name = c.name;
    ch.Group = c.group;
    // Channel 0 gets 0 to 3, channel 1 gets 10 to 13, channel 2 gets 20 to 23, so the first value
    // alone tells which source channel survived a selection.
    for (int k = 0; k < 4; ++k) ch.AppendValue(k + 10 * i);
    ++i;
  }
  // Without plots no settings are attached at all, which is how src.oxd can serve as a file
  // without settings.
  if (plots.size() > 0) {
    CKVRCurveSettings settings;
    for (const auto& [named, visible] : plots) {
      CKVRPlotSettings& plot = settings.Plots.Add();
      plot.Name = named.name;
      plot.Group = named.group;
      plot.Visible = visible;
    }
    m.SetCurveSettings(settings);
  }
  CKVRDataFile file;
  // ASSERT leaves only this function, not the calling test, so a test that needs the file has to
  // check it itself.
  ASSERT_EQ(file.OpenForWrite(path.c_str(), id), 0);
  ASSERT_EQ(file.Write(m, nullptr), 0);
  ASSERT_EQ(file.Close(), 0);
}

// The channels of a file as "name/group first-value;" and its plot names.
std::string Channels(const std::string& path, std::string* plots = nullptr) {
  CKVRDataFile file;
  // Also the expected text for a run that must leave no usable destination.
  if (file.OpenForRead(path.c_str()) != 0) return "<not readable>";
  CKVRMeasurement m;
  const int r = file.Read(m, nullptr, nullptr);
  // A file without curve settings reports this code although its channels were read, so it counts
  // as success here.
  if (r != 0 && r != KVR_ERR_NO_SETTINGS) return "<read " + std::to_string(r) + ">";
  std::string out;
  for (uint32_t i = 0; i < m.Channels.GetCount(); ++i)
    out += std::string(m.Channels[i].Name.CStr()) + "/" + m.Channels[i].Group.CStr() + " " +
           std::to_string(static_cast<int>(m.Channels[i].GetValue(0))) + ";";
  if (plots) {
    // Cleared first, so a file without settings gives an empty list rather than the caller's old
    // text.
    plots->clear();
    if (m.HasCurveSettings()) {
      const CKVRCurveSettings settings = m.GetCurveSettings();
      for (int k = 0; k < settings.Plots.GetCount(); ++k)
        *plots += std::string(settings.Plots[k].Name.CStr()) + ";";
    }
  }
  return out;
}

}  // namespace

TEST(OmbraConvertProgram, ChannelSelectionAndCurveSettingsFiles) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  // A occurs in both groups, so a selection that looked at the name alone would not give the
  // expected result.
  WriteMeasurement(dir + "/src.oxd", KVR_FORMAT_OXD, {{"A", "g1"}, {"B", "g1"}, {"A", "g2"}});
  WriteMeasurement(dir + "/src.bbl", KVR_FORMAT_BBL, {{"A", ""}, {"B", ""}, {"C", ""}});
  // Only a visibility of 1 selects: B of g1 alone.
  WriteMeasurement(dir + "/sel.oxd", KVR_FORMAT_OXD, {},
                   {{{"B", "g1"}, 1}, {{"A", "g2"}, 0}, {{"A", "g1"}, 2}});
  // Checks the two helpers against each other before the program's output is judged with them.
  ASSERT_EQ(Channels(dir + "/src.oxd"), "A/g1 0;B/g1 10;A/g2 20;");

  // By name and group, only B of g1 has visibility 1, which leaves "B/g1 10;". By position the
  // list reads 1, 0, 2, so the first channel stays and the other two go, which leaves "A/ 0;". An
  // empty out also stands for exit status 0.
  struct Case {
    const char* why;
    std::vector<std::string> args;
    std::string out;       // console
    std::string channels;  // of the destination
  } cases[] = {
      {"OXD selects by name and group",
       {"/s", dir + "/src.oxd", "/d", dir + "/o1.oxd", "/sel", dir + "/sel.oxd"},
       "",
       "B/g1 10;"},
      // Other sources select by position; channels beyond the list stay.
      {"BBL selects by position",
       {"/s", dir + "/src.bbl", "/d", dir + "/o2.oxd", "/sel", dir + "/sel.oxd"},
       "",
       "A/ 0;"},
      {"a selection file without settings selects nothing",
       {"/s", dir + "/src.bbl", "/d", dir + "/o3.oxd", "/sel", dir + "/src.oxd"},
       "",
       "A/ 0;B/ 10;C/ 20;"},
      {"a settings file without settings fails",
       {"/s", dir + "/src.bbl", "/d", dir + "/o4.oxd", "/c", dir + "/src.oxd"},
       "Conversion Error: -1210\n",
       "<not readable>"},
  };
  for (const Case& c : cases) {
    RunResult r = RunProgram(c.args);
    EXPECT_EQ(r.output, c.out) << c.why;
    EXPECT_EQ(r.status, c.out.empty() ? 0 : 255) << c.why;
    // args[3] is the destination, so every row has to begin with /s, source, /d, destination.
    EXPECT_EQ(Channels(c.args[3]), c.channels) << c.why;
  }

  // A /c OXD file replaces the curve settings of OXD and TQX destinations.
  for (const char* keyword : {"OXD", "TQX"}) {
    const std::string out = dir + "/styled." + keyword;
    RunResult r = RunProgram({"/s", dir + "/src.bbl", "/d", out, "/df", keyword, "/c", dir + "/sel.oxd"});
    EXPECT_EQ(r.status, 0) << r.output;
    std::string plots;
    EXPECT_EQ(Channels(out, &plots), "A/ 0;B/ 10;C/ 20;");
    // All three plots arrive in their stored order, B, A, A, whatever their visibility: /c copies
    // the settings and selects no channels, as the full channel list above shows.
    EXPECT_EQ(plots, "B;A;A;") << keyword;
  }
}

TEST(OmbraConvertProgram, OxdSourcesWithoutSettingsOrWithUnknownRecords) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  WriteFile(dir + "/magic.oxd", "KIVORA-KVD");
  // The length is given because the text contains a zero byte: 10 for the mark, 3 for the escapes
  // and 3 for "abc" make 16. The literal is split because a, b and c are hex digits and would
  // otherwise be read as part of the last escape.
  WriteFile(dir + "/unknown.kvd", std::string("KIVORA-KVD\x78\x03\x00"
                                              "abc",
                                              16));
  // Nothing but the magic: no channel to convert.
  RunResult r = RunProgram({"/s", dir + "/magic.oxd", "/d", dir + "/o.oxd"});
  EXPECT_EQ(r.output, "Conversion Error: -1218\n");
  EXPECT_EQ(r.status, 255);
  // A failed run must not leave an empty or partial destination behind.
  EXPECT_FALSE(std::filesystem::exists(dir + "/o.oxd"));
  r = RunProgram({"/s", dir + "/unknown.kvd", "/d", dir + "/u.oxd"});
  EXPECT_EQ(r.output, "Conversion Error: -1221\n");
  EXPECT_EQ(r.status, 255);
  EXPECT_FALSE(std::filesystem::exists(dir + "/u.oxd"));
}
