/*
 * Checks single conversions, directory runs and the two option-file readers against real files in
 * a scratch directory that each test makes for itself. Most tests write a small source, convert it
 * through the Convert helper or ConvertDirectory, and then read the result back, compare bytes or
 * list the directory for leftovers. File hooks, window failures and the memory budget are
 * process-wide settings, so a test that changes one in the test process puts it back before it
 * goes on. Two tests need a process of their own: one runs the program under an address-space
 * limit, the other forks a child that is killed while it writes.
 */
#include "app/convert.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/property.h"
#include "foundation/status.h"
#include "formats/datafile.h"
#include "model/channel.h"
#include "model/channel_list.h"
#include "model/curve_settings.h"
#include "model/measurement.h"
#include "platform/posix_fs.h"
#include "platform/window.h"
#include "tests/support/test_support.h"

namespace {

using test::WriteFile;

// A DBL file of the given doubles.
void WriteDbl(const std::string& path, std::initializer_list<double> values) {
  // The file is the bare bytes of the doubles, without a header: three values make 24 bytes, and
  // an empty list makes an empty file.
  std::string bytes;
  for (double v : values) bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
  WriteFile(path, bytes);
}

int Convert(const std::string& source, const std::string& destination, KVRFormatId id,
            const std::string& curveSettings = "", int height = 600, int width = 800) {
  // Both lists stay empty, so ConvertFile passes the reader no selection and no ASCII
  // configuration. Height comes before width here, as it does in ConvertFile.
  CKVRPropertyList keys;
  CKVRChannelList selection;
  return ConvertFile(source.c_str(), destination.c_str(), id, curveSettings.c_str(), keys, selection, height,
                     width);
}

// A directory run of these files, 38 MB each, takes more than 1.2 GB of
// address space when they convert side by side on many cores.
constexpr uint32_t kLimitedRunFrames = 9500000;
// Each file holds 4 x 9,500,000 + 44 bytes. At 7 bytes per source byte plus 4 MiB,
// EstimatedConversionMemory gives about 270 MB for one and about 1.62 GB for six, more than the
// limit the test sets, so the files cannot all be in flight together.
constexpr int kLimitedRunFiles = 6;

// A 16-bit stereo WAV file of frames frames at 48 kHz: a ramp per channel.
test::Bytes WavFile(uint32_t frames) {
  test::ByteBuilder b;
  // A frame is two 16-bit samples, 4 bytes, which gives the byte rate and the data size. The RIFF
  // size leaves out its own first 8 bytes: the header is 44 bytes long, so it is 36 plus the data.
  b.Text("RIFF").U32(36 + 4 * frames).Text("WAVEfmt ").U32(16).U16(1).U16(2).U32(48000).U32(4 * 48000);
  b.U16(4).U16(16).Text("data").U32(4 * frames);
  // The remainders keep both ramps inside 16 bits, 0 to 19999 and -8999 to 0. The channels differ,
  // so swapped or mixed samples would change the bytes.
  for (uint32_t i = 0; i < frames; ++i)
    b.I16(static_cast<int16_t>(i % 20000)).I16(static_cast<int16_t>(-(i % 9000)));
  return b.bytes();
}

// The names in a directory, sorted, each followed by a blank.
std::string Listing(const std::string& dir) {
  // A directory is iterated in no fixed order, so the names are sorted before they are joined.
  // Hidden names are included, which lets the tests notice a temporary file left behind.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const std::string& n : names) listing += n + " ";
  return listing;
}

// Counts the entries of /proc/self/fd. The descriptor that the iteration itself holds is counted
// too, but it is in each count alike, so two results can be compared.
int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// A negative result of GetAsString means that the key is absent. The marker text keeps that case
// apart from a key with an empty value.
std::string Text(const CKVRPropertyList& keys, const char* name) {
  CKVRString value;
  if (keys.GetAsString(name, value) < 0) return "<missing>";
  return value.CStr();
}

}  // namespace

TEST(AsciiConfigurationFile, KeysWithCommentsAndIncludesAndKeptUpToADamagedLine) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  std::ofstream(dir + "/more.cfg") << "Separator=TAB\n";
  // The included file is named in the middle, so keys from before, inside and after it are
  // checked. Reading stops at the line without a key: "Precision" before it stays, "Header" after
  // it is not reached.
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
  // A file that cannot be opened gives a nonzero status before any key is read, so the list stays
  // empty.
  EXPECT_NE(ReadAsciiConfiguration((dir + "/absent.cfg").c_str(), none), 0);
  EXPECT_EQ(none.GetCount(), 0);
}

TEST(ChannelSelectionFile, EveryPlotBecomesAnEntryInOrder) {
  CKVRCurveSettings settings;
  struct {
    const char *name, *group;
    // The first two plots share a name and differ in group, and must still become two entries. The
    // 2 of the last plot is nonzero but does not select, because the code compares with one value
    // instead of testing for zero.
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

// A channel-selection file is an OXD file of curve settings: each plot, in
// order, becomes an entry, selected when it is visible.
TEST(ChannelSelectionFile, ReadFromTheCurveSettingsOfAnOxdFile) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  CKVRCurveSettings settings;
  const struct {
    const char* name;
    const char* group;
    bool selected;
  } want[] = {{"Channel 0", "", true}, {"Channel 1", "Group", true}, {"Channel 2", "", false}};
  for (const auto& w : want) {
    CKVRPlotSettings& plot = settings.Plots.Add();
    plot.Name = w.name;
    plot.Group = w.group;
    plot.Visible = w.selected ? 1 : 0;
  }
  // A marker puts something besides plots into the settings, and it must not add or shift a
  // selection entry.
  settings.Plots[0].Markers.Add().Text = "passed over";
  // The measurement has settings but no channel. CKVRDataFile writes that without complaint; the
  // refusal of a measurement without channels sits in ConvertFile, which is not used here.
  CKVRMeasurement m;
  m.SetCurveSettings(settings);
  CKVRDataFile out;
  ASSERT_EQ(out.OpenForWrite((dir + "/selection.oxd").c_str(), KVR_FORMAT_OXD), 0);
  ASSERT_EQ(out.Write(m, nullptr), 0);
  // The file has to be closed before it is read again, since buffered bytes may not reach it until
  // then.
  ASSERT_EQ(out.Close(), 0);

  CKVRChannelList selection;
  ASSERT_EQ(ReadChannelSelection((dir + "/selection.oxd").c_str(), selection), 0);
  ASSERT_EQ(selection.GetCount(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(std::string(selection[i].Name.CStr()), want[i].name);
    EXPECT_EQ(std::string(selection[i].Group.CStr()), want[i].group);
    EXPECT_EQ(selection[i].Selected, want[i].selected);
  }
}

TEST(ConvertOneFile, SourceReadAndDestinationWritten) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  WriteDbl(dir + "/in.dbl", {1.0, 2.5, -4.0});
  ASSERT_EQ(Convert(dir + "/in.dbl", dir + "/out.bbl", KVR_FORMAT_BBL), 0);
  CKVRDataFile back;
  ASSERT_EQ(back.OpenForRead((dir + "/out.bbl").c_str()), 0);
  CKVRMeasurement m;
  ASSERT_EQ(back.Read(m, nullptr, nullptr), 0);
  ASSERT_EQ(m.Channels.GetCount(), 1u);
  // DBL data carries no channel name, so the reader takes it from the source's file name. The file
  // read here is called out.bbl, so "in" must have been stored in it by the writer.
  EXPECT_EQ(std::string(m.Channels[0].Name.CStr()), "in");
  ASSERT_EQ(m.Channels[0].Length, 3u);
  EXPECT_EQ(m.Channels[0].GetValue(1), 2.5);

  // The selection keeps channels by position.
  CKVRPropertyList keys;
  CKVRChannelList selection;
  // One entry that is not selected makes the list non-empty, so it is passed to the reader, where
  // it drops the channel at position 0. No channel is left, and ConvertFile returns before it
  // opens the destination.
  selection[selection.AddChannel()].Selected = false;
  ASSERT_EQ(ConvertFile((dir + "/in.dbl").c_str(), (dir + "/none.bbl").c_str(), KVR_FORMAT_BBL, "", keys,
                        selection, 0, 0),
            KVR_ERR_NO_DATA);
  EXPECT_FALSE(std::filesystem::exists(dir + "/none.bbl"));  // no channel left to write
}

TEST(ConvertOneFile, ASourceWithoutChannelsWritesNothing) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  // A MAT file that holds a text only, as scipy writes it.
  std::string mat = "MATLAB 5.0 MAT-file";
  mat.resize(116, ' ');
  // The text is padded to 116 bytes; 8 zeros and these 4 bytes complete the 128-byte header. The
  // explicit lengths are needed because the strings hold zero bytes: without the 4, the string
  // would end before its first character.
  mat += std::string(8, '\0') + std::string("\x00\x01IM", 4);
  const unsigned char text[] = {14, 0, 0, 0, 56, 0, 0, 0, 6,   0,   0,   0,   8,   0,   0,   0,
                                4,  0, 0, 0, 0,  0, 0, 0, 5,   0,   0,   0,   8,   0,   0,   0,
                                1,  0, 0, 0, 5,  0, 0, 0, 1,   0,   3,   0,   't', 'x', 't', 0,
                                16, 0, 0, 0, 5,  0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0,   0,   0};
  // Appended by size, since the block is full of zero bytes and is no C string.
  mat.append(reinterpret_cast<const char*>(text), sizeof text);
  WriteFile(dir + "/text.mat", mat);
  {
    // An OXD file with curve settings and no channel.
    CKVRMeasurement m;
    CKVRCurveSettings settings;
    // The file holds curve settings and no channel, so its reader has something to deliver and the
    // refusal must come from the channel count.
    settings.Window.WindowStyle = 1;
    m.SetCurveSettings(settings);
    CKVRDataFile out;
    ASSERT_EQ(out.OpenForWrite((dir + "/settings.oxd").c_str(), KVR_FORMAT_OXD), 0);
    ASSERT_EQ(out.Write(m, nullptr), 0);
    ASSERT_EQ(out.Close(), 0);
  }
  // DOUBLE has no writer and would give KVR_ERR_FORMAT_ID with a usable source. Here it gives
  // KVR_ERR_NO_DATA like the others, because the channels are counted before the destination
  // opens. The picture formats are in the list because an empty chart could otherwise be drawn and
  // saved.
  const KVRFormatId ids[] = {KVR_FORMAT_OXD,     KVR_FORMAT_TQX,    KVR_FORMAT_ASCII,  KVR_FORMAT_FAMOS,
                             KVR_FORMAT_DASYLAB, KVR_FORMAT_MATLAB, KVR_FORMAT_UDB,    KVR_FORMAT_UDB_LE,
                             KVR_FORMAT_WAV,     KVR_FORMAT_BBL,    KVR_FORMAT_DOUBLE, KVR_FORMAT_BMP,
                             KVR_FORMAT_GIF,     KVR_FORMAT_JPG};
  for (const char* source : {"text.mat", "settings.oxd"}) {
    for (KVRFormatId id : ids) {
      // The format comes from the id alone, so a destination name without an extension will do.
      const std::string destination = dir + "/out" + std::to_string(id);
      EXPECT_EQ(Convert(dir + "/" + source, destination, id), KVR_ERR_NO_DATA) << source << " to " << id;
      EXPECT_FALSE(std::filesystem::exists(destination)) << source << " to " << id;
    }
  }
}

TEST(ConvertOneFile, FailuresComeBackAsTheirStatusCodes) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  WriteDbl(dir + "/in.dbl", {1.0});
  WriteFile(dir + "/picture.bmp", "BM\x36\x00\x00\x00");
  WriteFile(dir + "/damaged.bbl", std::string(200, 'x'));
  struct Case {
    const char* why;
    std::string source, destination;
    KVRFormatId id;
    int result;
  } cases[] = {
      {"missing source", dir + "/missing.dbl", dir + "/o.bbl", KVR_FORMAT_BBL, KVR_ERR_FILE_OPEN},
      {"a picture as source", dir + "/picture.bmp", dir + "/o.bbl", KVR_FORMAT_BBL, KVR_ERR_IMAGE_SOURCE},
      {"a damaged source", dir + "/damaged.bbl", dir + "/o.bbl", KVR_FORMAT_BBL, KVR_ERR_DATA_DAMAGED},
      {"no DOUBLE writer", dir + "/in.dbl", dir + "/o.dbl", KVR_FORMAT_DOUBLE, KVR_ERR_FORMAT_ID},
      {"no FLOAT writer", dir + "/in.dbl", dir + "/o.flt", KVR_FORMAT_FLOAT, KVR_ERR_FORMAT_ID},
      {"destination directory missing", dir + "/in.dbl", dir + "/no/such/o.bbl", KVR_FORMAT_BBL,
       KVR_ERR_FILE_OPEN},
      // Neither would ever end: a device gives bytes for ever, a pipe waits.
      {"a device as source", "/dev/zero", dir + "/o.oxd", KVR_FORMAT_OXD, KVR_ERR_FILE_OPEN},
      {"a pipe as source", dir + "/pipe.txt", dir + "/o2.oxd", KVR_FORMAT_OXD, KVR_ERR_FILE_OPEN},
      {"a directory as source", dir, dir + "/o3.oxd", KVR_FORMAT_OXD, KVR_ERR_FILE_OPEN},
      {"a binary file taken for text", dir + "/logger.udbf", dir + "/o4.oxd", KVR_FORMAT_OXD,
       KVR_ERR_NO_DATA},
  };
  // Nothing ever writes to this pipe. If ConvertFile opened it instead of asking for its file
  // status first, the test would hang here and not merely fail.
  ASSERT_EQ(mkfifo((dir + "/pipe.txt").c_str(), 0600), 0);
  {
    // A logger file under a name the converter does not know is read as text.
    CKVRMeasurement m;
    CKVRChannel& channel = m.Channels[m.Channels.AddChannel()];
    channel.Name = "logged";
    for (int i = 0; i < 100; ++i) channel.AppendValue(i % 7 == 0 ? 10 : i);
    CKVRDataFile out;
    // The id decides what is written and the name decides how it is read back: the bytes are UDB,
    // but the reader does not know ".udbf" and takes the file for text. That finds no channel, so
    // the result is KVR_ERR_NO_DATA.
    ASSERT_EQ(out.OpenForWrite((dir + "/logger.udbf").c_str(), KVR_FORMAT_UDB), 0);
    ASSERT_EQ(out.Write(m, nullptr), 0);
    ASSERT_EQ(out.Close(), 0);
  }
  // Taken after the set-up and compared after the last case, so a handle that any failure path
  // leaves open shows as a higher count.
  const int descriptors = OpenDescriptors();
  for (const Case& c : cases) {
    EXPECT_EQ(Convert(c.source, c.destination, c.id), c.result) << c.why;
    // A failure must leave no destination, whether it came from the source, from the format id or
    // from the destination's own directory.
    EXPECT_FALSE(std::filesystem::exists(c.destination)) << c.why;
  }
  EXPECT_EQ(OpenDescriptors(), descriptors) << "a failure path left a file open";
}

TEST(ConvertOneFile, PicturesNoFileCanHoldAndChartsThatCannotBeMadeFail) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  WriteDbl(dir + "/in.dbl", {1.0, 2.0, 3.0});
  // The count of live windows is compared with this later, to show that refused and finished
  // pictures alike leave no chart window behind.
  const int windows = KVRLiveWindowCount();
  // Refused before the chart allocates its back buffer.
  EXPECT_EQ(Convert(dir + "/in.dbl", dir + "/wide.bmp", KVR_FORMAT_BMP, "", 10, 20000), KVR_ERR_IMAGE);
  // The size check comes before the chart is made, so 10000 x 10000 pixels are refused without a
  // back buffer of that size. In the line above, 10 is the height and 20000 the width.
  EXPECT_EQ(Convert(dir + "/in.dbl", dir + "/big.gif", KVR_FORMAT_GIF, "", 10000, 10000), KVR_ERR_IMAGE);
  EXPECT_EQ(KVRLiveWindowCount(), windows);
  // Makes the chart's window fail to be created; ConvertFile must report that as
  // KVR_ERR_CREATE_WINDOW. It is set back to 0 right after, since the last picture of this test
  // needs a working window.
  KVRFailWindowCreations(1);
  EXPECT_EQ(Convert(dir + "/in.dbl", dir + "/none.jpg", KVR_FORMAT_JPG, "", 100, 100), KVR_ERR_CREATE_WINDOW);
  KVRFailWindowCreations(0);
  for (const char* name : {"wide.bmp", "big.gif", "none.jpg"})
    EXPECT_FALSE(std::filesystem::exists(dir + "/" + name));
  // A picture 40 wide and 30 high still succeeds after the failures, so they left nothing behind
  // that blocks the next chart.
  EXPECT_EQ(Convert(dir + "/in.dbl", dir + "/small.jpg", KVR_FORMAT_JPG, "", 30, 40), 0);
  EXPECT_EQ(KVRLiveWindowCount(), windows);
}

TEST(ConvertOneFile, CurveSettingsFileReadOnlyForDestinationsThatKeepThem) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  WriteDbl(dir + "/in.dbl", {1.0});
  const std::string xml = "<?xml version=\"1.0\"?>\n<SETTINGS>\n<WINDOW Name=\"w\"/>\n</SETTINGS>\n";
  WriteFile(dir + "/set.xml", xml);
  WriteFile(dir + "/set.XML", xml);  // upper case: read as an INI-style file
  WriteFile(dir + "/set.ini", "[WINDOW]\nName=w\n");
  WriteFile(dir + "/bad.ini", "[WINDOW]\nthis line is neither\n");
  // Used with a JPG destination, which shows that pictures read the settings file too. The error
  // comes back before anything is drawn.
  WriteFile(dir + "/bad.xml", "not xml at all");
  struct Case {
    // The same bad.ini fails for OXD and does no harm for BBL, since for a destination that keeps
    // no curve settings the file is not even opened. A missing file is passed over by the
    // existence check, whereas a file that exists but cannot be read ends the conversion with its
    // status.
    const char* why;
    std::string curveSettings;
    KVRFormatId id;
    int result;
  } cases[] = {
      {"XML", dir + "/set.xml", KVR_FORMAT_OXD, 0},
      {"INI-style", dir + "/set.ini", KVR_FORMAT_TQX, 0},
      {"upper-case .XML is INI-style", dir + "/set.XML", KVR_FORMAT_OXD, KVR_ERR_CONFIG_LINE},
      {"damaged INI-style", dir + "/bad.ini", KVR_FORMAT_OXD, KVR_ERR_CONFIG_LINE},
      {"damaged XML", dir + "/bad.xml", KVR_FORMAT_JPG, KVR_ERR_NOT_XML},
      {"missing file is ignored", dir + "/missing.xml", KVR_FORMAT_OXD, 0},
      {"ignored for other destinations", dir + "/bad.ini", KVR_FORMAT_BBL, 0},
  };
  for (const Case& c : cases) {
    // All cases write to one name, so a successful one replaces the file of the case before it.
    EXPECT_EQ(Convert(dir + "/in.dbl", dir + "/out.x", c.id, c.curveSettings), c.result) << c.why;
  }
}

TEST(ConvertDirectoryRun, EveryPlainFileTriedInNameOrder) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  const std::string in = dir + "/in";
  const std::string out = dir + "/out";
  std::filesystem::create_directories(in + "/sub");
  std::filesystem::create_directories(out);
  WriteDbl(in + "/b.dbl", {1.0, 2.0});
  WriteDbl(in + "/a.run.dbl", {3.0});
  // On Linux the '\' is an ordinary character of this file name. The run joins paths with '\' and
  // turns it into a separator later, so the name would lead to "out/../escape.dbl".
  WriteDbl(in + "/..\\escape.dbl", {4.0});  // would land outside the destination
  WriteDbl(in + "/sub/deep.dbl", {5.0});    // subdirectories are not entered
  WriteFile(in + "/picture.bmp", "BM\x36\x00\x00\x00");
  CKVRPropertyList keys;
  CKVRChannelList selection;
  CKVRString sourceDir = in.c_str();
  // ConvertDirectory appends '\' and a name to both directories, so they are given in the form
  // that PreparePaths produces.
  sourceDir.ReplaceChar('/', '\\');
  CKVRString destinationDir = out.c_str();
  destinationDir.ReplaceChar('/', '\\');

  testing::internal::CaptureStdout();
  const int converted =
      ConvertDirectory(sourceDir, destinationDir, KVR_FORMAT_BBL, "", keys, selection, 0, 0);
  const std::string printed = testing::internal::GetCapturedStdout();
  // Four entries are tried and two converted: the name with '\' is not attempted, and the picture
  // is refused as a source. The subdirectory is no entry at all.
  EXPECT_EQ(converted, 2);
  // The lines follow the sorted names, '.' before the letters, and show '/' for every '\', so the
  // first name prints as a path through "..". Entries that failed are printed as well.
  EXPECT_EQ(printed, in + "/../escape.dbl\n" + in + "/a.run.dbl\n" + in + "/b.dbl\n" + in + "/picture.bmp\n");
  // BBL keeps the source's names.
  std::string written;
  // The order of iteration is not fixed, so both orders are accepted. The name "a.run.dbl" is kept
  // whole, because no extension is exchanged for BBL.
  for (const auto& e : std::filesystem::directory_iterator(out))
    written += e.path().filename().string() + ";";
  EXPECT_TRUE(written == "a.run.dbl;b.dbl;" || written == "b.dbl;a.run.dbl;") << written;
  EXPECT_FALSE(std::filesystem::exists(dir + "/escape.dbl"));

  // An empty directory converts nothing and prints nothing.
  testing::internal::CaptureStdout();
  // This directory was never made. The listing has no entries, so the run returns 0 and prints no
  // line.
  EXPECT_EQ(
      ConvertDirectory((in + "/sub/none").c_str(), destinationDir, KVR_FORMAT_BBL, "", keys, selection, 0, 0),
      0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Files of a directory run convert side by side; what the user sees stays as
// in a run one file at a time.
TEST(ConvertDirectoryRun, ParallelRunKeepsOrderCountAndTheLaterSourceOfOneDestination) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  const std::string in = dir + "/in";
  std::filesystem::create_directories(in);
  std::string expected;
  for (int i = 0; i < 60; ++i) {
    char name[32];
    // Two digits with a leading zero make the order of the names the order of the numbers; without
    // it "f10" would come before "f2".
    std::snprintf(name, sizeof name, "f%02d.dbl", i);
    WriteDbl(in + "/" + name, {double(i), double(i) + 0.5, 3.0});
    expected += in + "/" + name + "\n";
  }
  // Three sources for one destination name, the last one in the listing
  // order distinct; a damaged one between them fails and is listed.
  WriteDbl(in + "/same.dbl", {1.0});
  // An empty source file. The run still counts it as converted, and its output is then replaced by
  // that of same.txt.
  WriteDbl(in + "/same.flt", {});
  WriteFile(in + "/same.txt", "x;y\r\n1;2\r\n3;4\r\n");
  WriteFile(in + "/zz.mat", "not a MAT-file");
  expected += in + "/same.dbl\n" + in + "/same.flt\n" + in + "/same.txt\n" + in + "/zz.mat\n";
  CKVRPropertyList keys;
  CKVRChannelList selection;
  for (const KVRFormatId id : {KVR_FORMAT_OXD, KVR_FORMAT_ASCII}) {
    const std::string out = dir + (id == KVR_FORMAT_OXD ? "/oxd" : "/csv");
    const char* ext = id == KVR_FORMAT_OXD ? ".oxd" : ".csv";
    std::filesystem::create_directories(out);
    testing::internal::CaptureStdout();
    const int converted = ConvertDirectory(in.c_str(), out.c_str(), id, "", keys, selection, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
    // The count is of sources, not of files: the three that share the name "same" each add one
    // although a single file remains of them.
    EXPECT_EQ(converted, 60 + 3) << "only the damaged MAT-file fails";
    // The last of the three sources in name order, dbl, flt, txt, is converted on its own as the
    // reference. Had the group run in parallel, an earlier source could finish last and the bytes
    // would differ.
    ASSERT_EQ(Convert(in + "/same.txt", dir + "/alone" + ext, id), 0);
    std::ifstream a(out + "/same" + ext, std::ios::binary), b(dir + "/alone" + ext, std::ios::binary);
    const std::string fromRun((std::istreambuf_iterator<char>(a)), {});
    const std::string alone((std::istreambuf_iterator<char>(b)), {});
    EXPECT_FALSE(alone.empty());
    EXPECT_EQ(fromRun, alone) << "the later source of one destination wins";
    // One of the sixty is compared with a single conversion, so that data mixed between files
    // converted at the same time would be noticed.
    ASSERT_EQ(Convert(in + "/f37.dbl", dir + "/f37" + ext, id), 0);
    std::ifstream c(out + "/f37" + ext, std::ios::binary), d(dir + "/f37" + ext, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(c)), {}),
              std::string((std::istreambuf_iterator<char>(d)), {}));
  }
}

// Files of a directory run start only while their estimated memory fits the
// run's budget, and what the run gives stays the same whatever the budget.
TEST(ConvertDirectoryRun, FilesStartOnlyWhileTheirMemoryFitsTheBudget) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  const std::string in = dir + "/in";
  std::filesystem::create_directories(in);
  std::string listed;
  for (int k = 0; k < 8; ++k) {
    const std::string name = in + "/w" + std::to_string(k) + ".wav";
    // The files have 5000 to 12000 frames. Different sizes give different estimates, and the last
    // file is the largest.
    WriteFile(name, WavFile(5000 + 1000 * k));
    listed += name + "\n";
  }
  // The largest file has 44 + 48,000 bytes, so its estimate is 7 x 48,044 + 4 MiB = 4,530,612
  // bytes. Two and a half times that is a budget of 11,326,530. Even the three smallest files
  // together need 13,087,836, so a third one has to wait whichever two are running.
  const uint64_t need = EstimatedConversionMemory((in + "/w7.wav").c_str(), 44 + 4 * 12000);
  CKVRPropertyList keys;
  CKVRChannelList selection;
  struct Case {
    const char* why;
    uint64_t budget;
    unsigned mostAtOnce;
  } cases[] = {
      {"below one file: each alone", 1, 1},
      {"room for two of the largest", 2 * need + need / 2, 2},
      {"the process's own budget", 0, 8},
  };
  std::string reference;
  for (const Case& c : cases) {
    const std::string out = dir + "/out" + std::to_string(c.budget);
    std::filesystem::create_directories(out);
    SetDirectoryRunMemoryBudget(c.budget);
    testing::internal::CaptureStdout();
    const int converted =
        ConvertDirectory(in.c_str(), out.c_str(), KVR_FORMAT_OXD, "", keys, selection, 0, 0);
    // The budget is process-wide. Setting it back to 0 at once gives later runs the default again,
    // which is worked out from the memory of the process.
    SetDirectoryRunMemoryBudget(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), listed) << c.why;
    EXPECT_EQ(converted, 8) << c.why;
    // An upper bound and not an exact number: how many files really overlap depends on the cores
    // and on scheduling, and a run may go one at a time even with room for more.
    EXPECT_LE(LastDirectoryRunCounts().mostAtOnce, c.mostAtOnce) << c.why;
    EXPECT_GE(LastDirectoryRunCounts().mostAtOnce, 1u) << c.why;
    std::string bytes;
    for (int k = 0; k < 8; ++k) {
      const test::Bytes b = test::ReadFile(out + "/w" + std::to_string(k) + ".oxd");
      bytes.append(b.begin(), b.end());
      // The separator keeps the ends of the files visible, so bytes that moved from one file into
      // the next would not compare equal.
      bytes += '|';
    }
    // The first case, with each file alone, supplies the reference for the two wider budgets.
    if (reference.empty()) reference = bytes;
    EXPECT_EQ(bytes, reference) << c.why;
  }
}

// Under an address-space limit that one file at a time fits, a directory run
// converts every file, as a run of one file at a time would.
TEST(ConvertDirectoryRun, UnderAnAddressSpaceLimitEveryFileConverts) {
  if (test::UnderSanitizer()) GTEST_SKIP() << "an address-space limit breaks the sanitizer's shadow memory";
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  const std::string in = dir + "/in";
  std::filesystem::create_directories(in);
  const test::Bytes wav = WavFile(kLimitedRunFrames);
  std::string listed;
  for (int k = 0; k < kLimitedRunFiles; ++k) {
    const std::string name = in + "/w" + std::to_string(k) + ".wav";
    WriteFile(name, wav);
    // The file's time is the measurement's start: one for all, one output.
    std::filesystem::last_write_time(name, std::filesystem::last_write_time(in + "/w0.wav"));
    listed += name + "\n";
  }
  // ulimit counts in units of 1024 bytes, so this is 1,228,800,000 bytes. It is set in the shell
  // that starts the program and leaves the test process without a limit.
  const std::string limit = "ulimit -v 1200000; ";
  const test::RunResult alone =
      test::Run(limit + OMBRA_BINARY + " /s " + in + "/w0.wav /d " + dir + "/alone.oxd");
  // The single file is tried first. If even that does not fit, the limit says nothing about
  // directory runs, and the test is skipped instead of failing.
  if (alone.status != 0) GTEST_SKIP() << "here the threads' own address space leaves no room for one file";
  const test::RunResult run = test::Run(limit + OMBRA_BINARY + " /sd " + in + " /dd " + dir + "/out /df OXD");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, listed + std::to_string(kLimitedRunFiles) + " files converted\n");
  // The sources have equal bytes and equal times, so one output serves as the expected content for
  // all six.
  const test::Bytes expected = test::ReadFile(dir + "/alone.oxd");
  for (int k = 0; k < kLimitedRunFiles; ++k)
    EXPECT_EQ(test::ReadFile(dir + "/out/w" + std::to_string(k) + ".oxd"), expected) << k;
}

// A disk that fills up fails the large files of a directory run: they are
// listed and not counted, and none of them leaves a file behind.
TEST(ConvertDirectoryRun, FilesThatDoNotFitLeaveNothingAndAreNotCounted) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  const std::string in = dir + "/in", out = dir + "/out";
  std::filesystem::create_directories(in);
  std::filesystem::create_directories(out);
  std::string large;
  // This gives about 367 KB of text in 20,000 rows, far above the 64 KiB from which the test lets
  // writes fail, while b.txt has one row of data and stays well below.
  for (int k = 0; k < 20000; ++k) large += std::to_string(k) + ";" + std::to_string(k * 0.5) + "\r\n";
  WriteFile(in + "/a.txt", large);
  WriteFile(in + "/b.txt", "x;y\r\n1;2\r\n");
  WriteFile(in + "/c.txt", large);
  CKVRPropertyList keys;
  CKVRChannelList selection;
  testing::internal::CaptureStdout();
  int converted;
  {
    // The failing writes are limited to this block, so the results are checked with ordinary file
    // access.
    const test::FailingFileHooks full(test::FailingFileHooks::kWriteBeyond, 64 * 1024);
    converted = ConvertDirectory(in.c_str(), out.c_str(), KVR_FORMAT_ASCII, "", keys, selection, 0, 0);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), in + "/a.txt\n" + in + "/b.txt\n" + in + "/c.txt\n");
  EXPECT_EQ(converted, 1);
  // The listing includes hidden names, so it also shows that the two failed files left no
  // temporary file.
  EXPECT_EQ(Listing(out), "b.csv ");
}

// A killed conversion leaves its temporary file behind; a later run over that
// directory takes it for no source and makes nothing of it.
TEST(ConvertDirectoryRun, TemporaryFilesOfAKilledRunAreNoSources) {
  for (const char* name : {".ombra-999-0.tmp", ".ombra-12-345.tmp"})
    EXPECT_TRUE(platform::IsReplacementName(name));
  // A temporary name is ".ombra-", a number, "-", a number and ".tmp". Each name here breaks one
  // part of that: a number that is absent or holds a letter, another ending, or no leading dot.
  for (const char* name : {".ombra-.tmp", ".ombra-1-.tmp", ".ombra--1.tmp", ".ombra-1-2.txt", "ombra-1-2.tmp",
                           ".ombra-1x-2.tmp", ".ombra-12.tmp"})
    EXPECT_FALSE(platform::IsReplacementName(name)) << name;
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  const std::string in = dir + "/in", out = dir + "/out";
  std::filesystem::create_directories(in);
  std::filesystem::create_directories(out);
  WriteFile(in + "/a.txt", "x;y\r\n1;2\r\n");
  // The content is the same convertible text as in a.txt, so nothing but its name keeps this file
  // out of the run. It is not printed either, because it is skipped before it is marked as listed.
  WriteFile(in + "/.ombra-999-0.tmp", "x;y\r\n1;2\r\n");
  CKVRPropertyList keys;
  CKVRChannelList selection;
  testing::internal::CaptureStdout();
  const int converted =
      ConvertDirectory(in.c_str(), out.c_str(), KVR_FORMAT_ASCII, "", keys, selection, 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), in + "/a.txt\n");
  EXPECT_EQ(converted, 1);
  EXPECT_EQ(Listing(out), "a.csv ");
}

TEST(ConvertOneFile, AFailedWriteFlushOrCloseOfTheDestinationFails) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  WriteDbl(dir + "/in.dbl", {1.0, 2.0});
  // The source's own close comes first and is not the destination's fault.
  static int closes;
  // The hooks are plain function pointers, which a lambda can become only without captures. That
  // is why the close counter is static and not a local variable.
  platform::FileHooks writeFails, flushFails, closeFails;
  writeFails.write = [](const void*, size_t, size_t, FILE*) -> size_t { return 0; };
  flushFails.flush = [](FILE*) { return EOF; };
  closeFails.close = [](FILE* f) {
    // The file is really closed even when a failure is reported, so no handle is lost. The first
    // close belongs to the source and returns 0; the second belongs to the destination and returns
    // EOF.
    std::fclose(f);
    return ++closes >= 2 ? EOF : 0;
  };
  struct Case {
    const char* why;
    const platform::FileHooks* hooks;
    KVRFormatId id;
  } cases[] = {
      {"short write, OXD", &writeFails, KVR_FORMAT_OXD},
      {"short write, BBL", &writeFails, KVR_FORMAT_BBL},
      {"failed flush", &flushFails, KVR_FORMAT_OXD},
      {"failed close", &closeFails, KVR_FORMAT_BBL},
  };
  // Whatever fails, the destination holds what it held before (nothing, or
  // an older file) and no temporary file stays behind.
  for (const Case& c : cases) {
    for (const bool older : {false, true}) {
      // Each run starts from a known state, since the run before may have left its older file
      // under this name.
      std::filesystem::remove(dir + "/out.x");
      if (older) WriteFile(dir + "/out.x", "older");
      closes = 0;
      // The hooks are in place for the conversion alone. Left installed, they would also break the
      // writing of the next older file.
      platform::SetFileHooks(c.hooks);
      const int result = Convert(dir + "/in.dbl", dir + "/out.x", c.id);
      platform::SetFileHooks(nullptr);
      EXPECT_EQ(result, KVR_ERR_FILE_IO) << c.why;
      // Without an older file nothing new may appear, and with one it must still be there. A
      // leftover temporary file would show up in the listing too.
      EXPECT_EQ(Listing(dir), older ? "in.dbl out.x " : "in.dbl ") << c.why;
      if (older) {
        EXPECT_EQ(test::ReadText(dir + "/out.x"), "older") << c.why;
      }
    }
  }
}

// A run killed while it writes leaves no file under the destination's name:
// a new destination does not appear, an older one stays as it was, and what
// is left is a hidden temporary file.
TEST(ConvertOneFile, AKilledWriteLeavesNothingUnderTheDestinationName) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  WriteDbl(dir + "/in.dbl", {1.0, 2.0, 3.0});
  WriteFile(dir + "/old.oxd", "older");
  for (const char* destination : {"new.oxd", "old.oxd"}) {
    // The kill has to hit a process of its own. The child inherits the scratch directory and
    // writes into it, and the parent looks at what is left.
    const pid_t pid = fork();
    if (pid == 0) {
      platform::FileHooks dies;
      dies.write = [](const void*, size_t, size_t, FILE*) -> size_t {
        // SIGKILL cannot be caught, so no destructor runs and the temporary file is not removed.
        // The return below it is there for the hook's signature.
        raise(SIGKILL);
        return 0;
      };
      platform::SetFileHooks(&dies);
      Convert(dir + "/in.dbl", dir + "/" + destination, KVR_FORMAT_OXD);
      // Reached only if the conversion ended without a write; the child then exits normally and
      // the signal check in the parent fails. _exit skips the exit handlers and buffered output
      // that the child copied from the test process.
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << destination;
  }
  EXPECT_EQ(test::ReadText(dir + "/old.oxd"), "older");
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    // Hidden names are allowed, since the killed run could not clean up. A "new.oxd" would match
    // none of the three conditions and fail here.
    EXPECT_TRUE(name == "in.dbl" || name == "old.oxd" || name[0] == '.') << name;
  }
}

// A writer that refuses the measurement (more channels than an OXD file can
// number) leaves no file that would read back as an empty measurement.
TEST(ConvertOneFile, AWriterThatRefusesTheMeasurementLeavesNoFile) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  // A MAT-file of one 2 x 65536 matrix: a channel for each column.
  const uint32_t columns = 65536;
  test::ByteBuilder mat;
  // The text is 19 characters long and is padded to 116; with 8 zeros, the version and the two
  // letters the header has 128 bytes.
  mat.Text("MATLAB 5.0 MAT-file").Fill(' ', 116 - 19).Zeros(8).U16(0x0100).Text("IM");
  // The size counts what follows inside the matrix: 16 bytes each for flags, dimensions and the
  // padded name, 8 for the data tag, and two doubles per column. That is 56 + 1,048,576 =
  // 1,048,632 bytes.
  mat.U32(14).U32(16 + 16 + 16 + 8 + 8 * 2 * columns);  // a matrix element
  mat.U32(6).U32(8).U32(6).U32(0);                      // array flags: double
  mat.U32(5).U32(8).U32(2).U32(columns);                // dimensions
  // The name takes one byte and is filled up with 7 zeros, because the parts of a MAT-file start
  // at multiples of 8.
  mat.U32(1).U32(1).Text("m").Zeros(7);                 // name
  mat.U32(9).U32(8 * 2 * columns);
  for (uint32_t k = 0; k < 2 * columns; ++k) mat.F64(k);
  WriteFile(dir + "/wide.mat", mat.bytes());
  // The source is read without trouble, and the refusal comes from the OXD side when 65536
  // channels are to be written. The listing then shows that neither the destination nor a
  // temporary file stayed.
  EXPECT_EQ(Convert(dir + "/wide.mat", dir + "/wide.oxd", KVR_FORMAT_OXD), KVR_ERR_FORMAT_ID);
  EXPECT_EQ(Listing(dir), "wide.mat ");
}

// A destination is replaced as a whole, and what it was stays: its mode, a
// symbolic link to it, and the source when both are one path.
TEST(ConvertOneFile, AReplacedDestinationKeepsItsModeItsLinkAndMayBeItsSource) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  WriteDbl(dir + "/in.dbl", {1.0, 2.0, 3.0});
  // The mask drops the bits for the file type and keeps the permissions. A file that cannot be
  // examined gives 0, which matches none of the modes expected below.
  auto mode = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  // The umask can be read only by setting another one, so the old value is put back on the next
  // line. With a mask of 022 a new file is expected to have mode 0644.
  const mode_t mask = ::umask(022);
  ::umask(mask);

  ASSERT_EQ(Convert(dir + "/in.dbl", dir + "/new.oxd", KVR_FORMAT_OXD), 0);
  EXPECT_EQ(mode(dir + "/new.oxd"), 0666u & ~mask) << "a new file, as the C runtime makes one";
  const test::Bytes oxd = test::ReadFile(dir + "/new.oxd");

  WriteFile(dir + "/kept.oxd", "older");
  ::chmod((dir + "/kept.oxd").c_str(), 0640);
  ASSERT_EQ(Convert(dir + "/in.dbl", dir + "/kept.oxd", KVR_FORMAT_OXD), 0);
  // 0640 is a mode that a new file does not get under the usual masks, so it must have been
  // carried over from the file that was replaced.
  EXPECT_EQ(mode(dir + "/kept.oxd"), 0640u);
  EXPECT_EQ(test::ReadFile(dir + "/kept.oxd"), oxd);

  // The link's target is a relative name and is looked up in the link's own directory.
  std::filesystem::create_symlink("kept.oxd", dir + "/link.oxd");
  // Text is written under an .oxd name, since the id decides the format. The content then differs
  // from before, which shows that the write went through the link to kept.oxd.
  ASSERT_EQ(Convert(dir + "/in.dbl", dir + "/link.oxd", KVR_FORMAT_ASCII), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link.oxd"));
  EXPECT_NE(test::ReadFile(dir + "/kept.oxd"), oxd) << "the link's target took the text";

  // One path can be both source and destination because the source is read completely and closed
  // before the destination opens.
  ASSERT_EQ(Convert(dir + "/new.oxd", dir + "/new.oxd", KVR_FORMAT_OXD), 0);
  EXPECT_EQ(test::ReadFile(dir + "/new.oxd"), oxd);
  EXPECT_EQ(Listing(dir), "in.dbl kept.oxd link.oxd new.oxd ");
}

TEST(ConvertOneFile, AsciiConfigurationReachesTheWriter) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  WriteDbl(dir + "/in.dbl", {1.0, 2.75});
  auto written = [&](const CKVRPropertyList& keys) {
    CKVRChannelList selection;
    // Each call writes the same out.csv, so the text returned is that of the latest configuration.
    EXPECT_EQ(ConvertFile((dir + "/in.dbl").c_str(), (dir + "/out.csv").c_str(), KVR_FORMAT_ASCII, "", keys,
                          selection, 0, 0),
              0);
    std::ifstream in(dir + "/out.csv", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  CKVRPropertyList defaults;
  EXPECT_NE(written(defaults).find("2.750"), std::string::npos);  // three decimals by default
  CKVRPropertyList keys;
  // A single key is enough for ConvertFile to build a configuration and pass it on. With one
  // decimal 2.75 becomes "2.8", and as "2.75" is gone, the default form "2.750" is gone as well.
  keys.SetLong("Precision", 1);
  const std::string text = written(keys);
  EXPECT_NE(text.find("2.8"), std::string::npos);
  EXPECT_EQ(text.find("2.75"), std::string::npos);
}

TEST(ConvertOneFile, WithoutConfigurationFastChannelsKeepTheirRowTimes) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  {
    CKVRMeasurement m;
    CKVRChannel& channel = m.Channels[m.Channels.AddChannel()];
    channel.Name = "fast";
    // At one millisecond per value the five rows run from 0 to 0.004 seconds. Times in whole
    // seconds would give all of them the same time.
    channel.Interval = 0.001;
    for (int i = 0; i < 5; ++i) channel.AppendValue(i);
    CKVRDataFile out;
    ASSERT_EQ(out.OpenForWrite((dir + "/in.oxd").c_str(), KVR_FORMAT_OXD), 0);
    ASSERT_EQ(out.Write(m, nullptr), 0);
    ASSERT_EQ(out.Close(), 0);
  }
  ASSERT_EQ(Convert(dir + "/in.oxd", dir + "/out.csv", KVR_FORMAT_ASCII), 0);
  std::ifstream in(dir + "/out.csv", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Each row keeps its millisecond instead of sharing the whole second.
  EXPECT_NE(text.find("0.004"), std::string::npos) << text;
}

TEST(ConvertOneFile, FastWavThroughTextAndBackKeepsRateAndSamples) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  CKVRMeasurement original;
  CKVRChannel& channel = original.Channels[original.Channels.AddChannel()];
  channel.Name = "left";
  // The interval is about 22.7 microseconds. The text has to carry enough decimals of the time for
  // the WAV writer to arrive at 44100 Hz again.
  channel.Interval = 1.0 / 44100;
  // The values are whole numbers from -10000 to 10000, which fit 16 bits and pass through text
  // without rounding: i = 1 gives 7919 - 10000 = -2081. They jump up and down, so a lost or
  // repeated row would change the samples.
  for (int i = 0; i < 3000; ++i) channel.AppendValue((i * 7919) % 20001 - 10000);
  {
    CKVRDataFile out;
    ASSERT_EQ(out.OpenForWrite((dir + "/in.wav").c_str(), KVR_FORMAT_WAV), 0);
    ASSERT_EQ(out.Write(original, nullptr), 0);
    ASSERT_EQ(out.Close(), 0);
  }
  ASSERT_EQ(Convert(dir + "/in.wav", dir + "/mid.csv", KVR_FORMAT_ASCII), 0);
  // The second conversion has nothing but the text to go by: the rate must come from its time
  // column and the samples from its printed values.
  ASSERT_EQ(Convert(dir + "/mid.csv", dir + "/out.wav", KVR_FORMAT_WAV), 0);
  std::ifstream a(dir + "/in.wav", std::ios::binary), b(dir + "/out.wav", std::ios::binary);
  const std::string in((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
  const std::string out((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
  // Same header (44100 Hz) and the same samples.
  EXPECT_EQ(in, out);
}
