/*
 * Writes measurements to files in a test directory, reads them back and compares the two, so most
 * checks rest on a round trip rather than on stored sample files. Fill and AddHeader build the
 * content, WriteFile stores it, and ExpectSameChannels and ExpectSameHeader compare field by
 * field. The tests go from the format object itself to the CKVRDataFile handle and then to the
 * program started as a process. Result codes matter as much as content, because a read can deliver
 * channels and still return KVR_ERR_NO_SETTINGS. The last two tests change the static dataless
 * sample limit, which CKVROxdFile objects share, and put it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/filesystem.h"
#include "foundation/status.h"
#include "formats/datafile.h"
#include "formats/oxd/oxd_file.h"
#include "formats/oxd/oxd_test_util.h"
#include "foundation/property.h"
#include "model/curve_settings.h"
#include "model/measurement.h"

using oxdtest::Builder;
using oxdtest::Bytes;

namespace {

// Appends a channel and returns a reference into the list. Fill still uses its noise reference
// after adding floats, so it relies on references staying valid while the list grows.
CKVRChannel& Add(CKVRMeasurement& m, const char* name, KVRXMode mode = KVR_XMODE_EQUIDISTANT) {
  CKVRChannel& c = m.Channels[m.Channels.AddChannel()];
  c.Name = name;
  c.SetXMode(mode);
  c.StartTime.SetDayNumberAndFraction(44000.5, 0.25);
  return c;
}

// One channel of every storage form and kind of content; every value lies on
// a binary grid except where a channel is meant to be noise.
void Fill(CKVRMeasurement& m) {
  // Other tests depend on the order of the channels here: ints is index 0, gaps 5, ramp 8, noise
  // 9, floats 10, and the total of 12 is checked as well. Append new channels at the end or adjust
  // those numbers.
  CKVRChannel& ints = Add(m, "ints");
  ints.Group = "g1";
  ints.Comment = "counts";
  ints.Unit = "V";
  ints.Color = 0x123456;
  ints.StorageType = KVR_SAMPLE_INT16;
  ints.Interval = 0.001;
  ints.XOffset = -0.5;
  // Runs from -500 (i = 0) to 499 (i = 27, 999 - 500). As 37 and 1000 share no factor, the values
  // repeat only after 1000 samples, so 3000 samples are three full cycles of integers that fit 16
  // bits.
  for (int i = 0; i < 3000; ++i) ints.AppendValue((i * 37) % 1000 - 500);

  // The x values go 0, 0.625, 1.25, 1.5, so the steps are uneven and no single interval can stand
  // for them, yet each value is an exact multiple of 0.125.
  for (const char* name : {"x1", "x2"}) {  // equal x axes, stored once
    CKVRChannel& x = Add(m, name, KVR_XMODE_EXPLICIT);
    x.XUnit = "m";
    for (int i = 0; i < 600; ++i) x.AppendXY(i * 0.5 + (i % 3) * 0.125, std::sin(i * 0.1));
  }

  CKVRChannel& matrix = Add(m, "matrix", KVR_XMODE_MATRIX);
  matrix.MatrixColumns = 3;
  matrix.MatrixYUnit = "Hz";
  matrix.MatrixYStep = 0.5;
  matrix.MatrixYOrigin = 100;
  matrix.MatrixRgb = true;
  // Six values in three columns make two full rows.
  for (int i = 0; i < 6; ++i) matrix.AppendValue(i * 0.25);

  CKVRChannel& text = Add(m, "state");
  text.IsText = true;
  text.LinkTemplate = "file://{}.txt";
  text.AddTextValue("on", false);
  text.AddTextValue("off", false);
  for (int v : {1, 2, 2, 1, 0}) text.AppendValue(v);

  CKVRChannel& gaps = Add(m, "gaps");
  for (int i = 0; i < 20; ++i) {
    // Gaps cover samples 0 to 2 and 10 to 12: one run at the very start and one between values.
    // Their value is 0.0 because ExpectSameChannels compares values inside gaps too, so a gap has
    // to read back as exactly that.
    const bool gap = i < 3 || (i >= 10 && i < 13);
    gaps.AppendValue(gap ? 0.0 : i * 1.5, gap ? 1 : 0);
  }

  Add(m, "single").AppendValue(-7.75);
  CKVRChannel& constant = Add(m, "constant");
  for (int i = 0; i < 2000; ++i) constant.AppendValue(3.5);
  CKVRChannel& ramp = Add(m, "ramp");
  // From -100 to 4899.5 in equal steps of 0.5, the plain case of values whose differences are
  // constant.
  for (int i = 0; i < 10000; ++i) ramp.AppendValue(i * 0.5 - 100);
  CKVRChannel& noise = Add(m, "noise");
  // The declared integer type does not fit the fractional values added below; writing replaces it
  // by KVR_SAMPLE_DOUBLE, which MeasurementRoundTrip checks.
  noise.StorageType = KVR_SAMPLE_INT32;
  CKVRChannel& floats = Add(m, "floats");
  floats.StorageType = KVR_SAMPLE_FLOAT;
  for (int i = 0; i < 1000; ++i) {
    noise.AppendValue(std::exp(std::sin(i * 1.7)) * 1e3);
    // Rounded to float before it is stored, so that a pass through 32-bit blocks gives back an
    // equal double and the exact comparison holds.
    floats.AppendValue(static_cast<float>(std::cos(i * 0.37)));
  }
  // A channel without samples must keep its header and its place in the list.
  Add(m, "empty").Unit = "A";
}

// Sample values, flags and x values must match exactly, without tolerance. StorageType and
// FilePath are left out on purpose of the comparison, since writing changes them. A failed ASSERT
// ends only this helper, and the calling test goes on.
void ExpectSameChannels(const CKVRChannelList& a, const CKVRChannelList& b) {
  ASSERT_EQ(a.GetCount(), b.GetCount());
  for (uint32_t k = 0; k < a.GetCount(); ++k) {
    const CKVRChannel& x = a[k];
    const CKVRChannel& y = b[k];
    SCOPED_TRACE(x.Name.CStr());
    EXPECT_STREQ(x.Name.CStr(), y.Name.CStr());
    EXPECT_STREQ(x.Group.CStr(), y.Group.CStr());
    EXPECT_STREQ(x.Comment.CStr(), y.Comment.CStr());
    EXPECT_STREQ(x.Unit.CStr(), y.Unit.CStr());
    EXPECT_STREQ(x.XUnit.CStr(), y.XUnit.CStr());
    EXPECT_STREQ(x.LinkTemplate.CStr(), y.LinkTemplate.CStr());
    EXPECT_EQ(x.Color, y.Color);
    EXPECT_EQ(x.XMode, y.XMode);
    EXPECT_EQ(x.IsText, y.IsText);
    EXPECT_TRUE(x.StartTime.IsEqual(y.StartTime));
    // The fraction of the start time need only agree within 1e-5, unlike the sample values.
    EXPECT_NEAR(x.StartTime.GetFraction(), y.StartTime.GetFraction(), 1e-5);
    // With explicit x values the interval and offset are not compared; the positions are checked
    // sample by sample through GetX further down.
    if (x.XMode != KVR_XMODE_EXPLICIT) {
      EXPECT_EQ(x.Interval, y.Interval);
      EXPECT_EQ(x.XOffset, y.XOffset);
    }
    EXPECT_EQ(x.GetMatrixColumns(), y.GetMatrixColumns());
    if (x.XMode == KVR_XMODE_MATRIX) {
      EXPECT_STREQ(x.MatrixYUnit.CStr(), y.MatrixYUnit.CStr());
      EXPECT_EQ(x.MatrixYStep, y.MatrixYStep);
      EXPECT_EQ(x.MatrixYOrigin, y.MatrixYOrigin);
      EXPECT_EQ(x.MatrixRgb, y.MatrixRgb);
    }
    // Sizes must agree before the loop indexes both lists with the same t; the length check below
    // guards the sample loop in the same way.
    ASSERT_EQ(x.TextValues.size(), y.TextValues.size());
    for (size_t t = 0; t < x.TextValues.size(); ++t)
      EXPECT_STREQ(x.TextValues[t].CStr(), y.TextValues[t].CStr());
    ASSERT_EQ(x.Length, y.Length);
    EXPECT_EQ(x.HasGaps, y.HasGaps);
    for (uint32_t i = 0; i < x.Length; ++i) {
      ASSERT_EQ(x.GetFlag(i), y.GetFlag(i)) << i;
      ASSERT_EQ(x.ValueData()[i], y.ValueData()[i]) << i;
      if (x.XMode == KVR_XMODE_EXPLICIT) {
        ASSERT_EQ(x.GetX(i), y.GetX(i)) << i;
      }
    }
  }
}

// Header properties of all eight types, visible and hidden, and curve
// settings with a few fields away from their defaults.
void AddHeader(CKVRMeasurement& m) {
  // Both rounds use the same eight names. The visible and the hidden property of one name have to
  // remain two entries, which gives the 16 properties that ReadResults expects.
  for (int hidden : {0, 1}) {
    CKVRProperty p;
    auto add = [&](const char* name) {
      p.SetName(name);
      m.Properties.Set(p);
    };
    CKVRTimeStamp t(2020, 1, 2, 12, 0, 0.75);
    // The comma runs the setter first and add second, so the value and its hidden flag are in p
    // before it is named and handed to the list.
    p.SetBool(true, hidden), add("bool");
    p.SetShort(-12, hidden), add("short");
    p.SetLong(-70000, hidden), add("long");
    p.SetInt64(int64_t{1} << 60, hidden), add("int64");
    p.SetDouble(0.1, hidden), add("double");
    // 300 characters are more than the 255 that a one-byte length can express, so a text cut to
    // the short string form would compare unequal.
    p.SetText(std::string(300, 't').c_str(), hidden), add("text");
    p.SetDate(CKVRTimeStamp(2020, 1, 2, 12, 0, 1.0), hidden), add("date");  // whole seconds only
    p.SetDateTime(t, hidden), add("precise");
  }
  CKVRCurveSettings s;
  s.BackgroundColor = 0x102030;
  s.GridVisible = true;
  s.Fonts.Add().FaceName = "Courier";
  s.Window.AxesFont = 0;
  CKVRPlotSettings& plot = s.Plots.Add();
  plot.Name = "ramp";
  plot.Color = 0x0000FF;
  // The marker tells the two ways of reading apart: Read has to bring it back, while
  // ReadCurveSettings has to pass over it.
  plot.Markers.Add().Text = "peak";
  s.SubWindows.Add().RelativeHeight = 2.5;
  m.SetCurveSettings(s);
}

// Usable only for measurements filled by AddHeader, because the counts of one font and one plot
// and the face name are fixed here. The count checks also protect the [0] accesses after them.
void ExpectSameHeader(const CKVRMeasurement& a, const CKVRMeasurement& b) {
  ASSERT_EQ(a.Properties.GetCount(), b.Properties.GetCount());
  for (int i = 0; i < a.Properties.GetCount(); ++i) {
    const CKVRProperty& x = *a.Properties.GetAt(i);
    const CKVRProperty& y = *b.Properties.GetAt(i);
    SCOPED_TRACE(x.GetName().CStr());
    EXPECT_STREQ(x.GetName().CStr(), y.GetName().CStr());
    EXPECT_EQ(x.GetType(), y.GetType());
    EXPECT_EQ(x.IsHidden(), y.IsHidden());
    EXPECT_STREQ(x.ToString().CStr(), y.ToString().CStr());
    EXPECT_EQ(x.GetInt64(), y.GetInt64());
    EXPECT_EQ(x.ToDouble(), y.ToDouble());
  }
  ASSERT_TRUE(b.HasCurveSettings());
  const CKVRCurveSettings x = a.GetCurveSettings();
  const CKVRCurveSettings y = b.GetCurveSettings();
  EXPECT_EQ(x.BackgroundColor, y.BackgroundColor);
  EXPECT_EQ(x.GridVisible, y.GridVisible);
  EXPECT_TRUE(x.Window == y.Window);
  ASSERT_EQ(y.Fonts.GetCount(), 1);
  EXPECT_STREQ(y.Fonts[0].FaceName.CStr(), "Courier");
  ASSERT_EQ(y.Plots.GetCount(), 1);
  EXPECT_TRUE(x.Plots[0] == y.Plots[0]);
  EXPECT_TRUE(x.SubWindows == y.SubWindows);
}

// Stores a measurement with equal x axes shared; test::WriteFile, in contrast, stores raw bytes.
// Close runs even after a failed Write, and its result counts when Write gave 0, because buffered
// bytes may fail only when the file is closed. An error from Write takes precedence.
int WriteFile(const std::string& path, CKVRMeasurement& m) {
  CKVROxdFile f;
  if (const int r = f.OpenForWrite(path.c_str())) return r;
  const int r = f.Write(m, true);
  const int c = f.Close();
  return r ? r : c;
}

}  // namespace

TEST(KVROxdFile, MeasurementRoundTrip) {
  const std::string dir = test::TestDir();
  CKVRMeasurement original;
  Fill(original);
  AddHeader(original);
  ASSERT_EQ(WriteFile(dir + "/a.oxd", original), 0);
  // The writer records the file and the storage type of float blocks.
  EXPECT_EQ(original.Channels[0].StorageType, KVR_SAMPLE_INT16);
  // Index 9 is noise, which Fill declared as KVR_SAMPLE_INT32.
  EXPECT_EQ(original.Channels[9].StorageType, KVR_SAMPLE_DOUBLE);  // stored as f64 blocks
  EXPECT_EQ(original.Channels[10].StorageType, KVR_SAMPLE_FLOAT);
  EXPECT_STREQ(original.Channels[0].FilePath.CStr(),
               CKVRString((dir + "/a.oxd").c_str()).ToBackslashes().CStr());

  CKVROxdFile f;
  ASSERT_EQ(f.OpenForRead((dir + "/a.oxd").c_str()), 0);
  CKVRMeasurement back;
  // Starts as true so that the check below proves Read clears the flag itself.
  bool unknown = true;
  EXPECT_EQ(f.Read(back, nullptr, &unknown), 0);
  EXPECT_FALSE(unknown);
  // Read takes the file's write time only when the channel pass finds no data, so with channels
  // present the day number stays 0.
  EXPECT_EQ(back.DateTime.GetDayNumber(), 0.0);
  EXPECT_STREQ(back.Path.CStr(), f.GetPath().CStr());
  ExpectSameChannels(original.Channels, back.Channels);
  ExpectSameHeader(original, back);

  // A second read of the open file gives the same.
  CKVRMeasurement again;
  // No reopening or seeking is needed, since each pass starts again at the first record.
  EXPECT_EQ(f.Read(again, nullptr, nullptr), 0);
  ExpectSameChannels(back.Channels, again.Channels);
  ExpectSameHeader(back, again);

  // The settings alone, markers passed over.
  CKVRCurveSettings settings;
  EXPECT_EQ(f.ReadCurveSettings(settings, nullptr), 0);
  ASSERT_EQ(settings.Plots.GetCount(), 1);
  EXPECT_EQ(settings.Plots[0].Markers.GetCount(), 0);

  // Written again, the measurement read gives the same bytes.
  ASSERT_EQ(WriteFile(dir + "/b.oxd", back), 0);
  // Equal bytes show that the writer picks the same record forms from read data as from the
  // original, including the storage types it changed.
  EXPECT_EQ(test::ReadFile(dir + "/a.oxd"), test::ReadFile(dir + "/b.oxd"));
}

TEST(KVROxdFile, ReadResults) {
  const std::string dir = test::TestDir();
  CKVROxdFile f;
  test::WriteFile(dir + "/magic.oxd", Builder().b);
  ASSERT_EQ(f.OpenForRead((dir + "/magic.oxd").c_str()), 0);
  CKVRMeasurement m;
  // Both settings and channels are absent here. Read then reports the missing settings, which take
  // precedence over KVR_ERR_NO_DATA.
  EXPECT_EQ(f.Read(m, nullptr, nullptr), KVR_ERR_NO_SETTINGS);
  EXPECT_EQ(m.Channels.GetCount(), 0u);
  EXPECT_TRUE(m.DateTime.IsEqual(GetFileWriteTime((dir + "/magic.oxd").c_str())));
  EXPECT_NE(m.DateTime.GetDayNumber(), 0.0);
  f.Close();
  // Read has no open check of its own; the code comes up from the passes it runs.
  EXPECT_EQ(f.Read(m, nullptr, nullptr), KVR_ERR_NOT_OPEN);

  // One row per combination of content, with the results of the full and the settings-only read.
  // Keep "settings only" last: r.oxd is overwritten by each row, and the code after the loop
  // continues with the file of the final row.
  struct Result {
    const char* what;
    bool settings, channels;
    int read, settingsOnly;
  } results[] = {
      {"settings and channels", true, true, 0, 0},
      {"channels only", false, true, KVR_ERR_NO_SETTINGS, KVR_ERR_NO_SETTINGS},
      {"settings only", true, false, KVR_ERR_NO_DATA, 0},
  };
  for (const auto& r : results) {
    CKVRMeasurement w;
    if (r.channels) Add(w, "c").AppendValue(1);
    if (r.settings) AddHeader(w);
    ASSERT_EQ(WriteFile(dir + "/r.oxd", w), 0);
    CKVROxdFile in;
    ASSERT_EQ(in.OpenForRead((dir + "/r.oxd").c_str()), 0);
    CKVRMeasurement got;
    EXPECT_EQ(in.Read(got, nullptr, nullptr), r.read) << r.what;
    EXPECT_EQ(got.HasCurveSettings(), r.settings) << r.what;
    EXPECT_EQ(got.Properties.GetCount(), r.settings ? 16 : 0) << r.what;
    EXPECT_EQ(got.Channels.GetCount(), r.channels ? 1u : 0u) << r.what;
    CKVRCurveSettings s;
    EXPECT_EQ(in.ReadCurveSettings(s, nullptr), r.settingsOnly) << r.what;
  }
  // An end record spoils only the curve settings.
  Bytes ended = test::ReadFile(dir + "/r.oxd");
  // Ten bytes in is directly behind the magic, making this the first record: tag 101 and a 16-bit
  // size of 0, so no payload.
  ended.insert(ended.begin() + 10, {101, 0, 0});
  test::WriteFile(dir + "/end.oxd", ended);
  CKVROxdFile in;
  ASSERT_EQ(in.OpenForRead((dir + "/end.oxd").c_str()), 0);
  CKVRMeasurement got;
  // Read passes on only KVR_ERR_NO_SETTINGS from the settings pass. Another settings error, such
  // as KVR_ERR_SETTINGS_END here, is dropped and the channel result is returned; only
  // ReadCurveSettings reveals it.
  EXPECT_EQ(in.Read(got, nullptr, nullptr), KVR_ERR_NO_DATA);
  EXPECT_FALSE(got.HasCurveSettings());
  EXPECT_EQ(got.Properties.GetCount(), 16);
  CKVRCurveSettings s;
  EXPECT_EQ(in.ReadCurveSettings(s, nullptr), KVR_ERR_SETTINGS_END);
  // f was closed above, and Write checks for an open file before it looks at the measurement.
  EXPECT_EQ(f.Write(m, true), KVR_ERR_NOT_OPEN);

  Bytes nine = Builder().b;
  nine.resize(9);
  // Files that test the magic check: nine bytes fail on the length read, the next row on the
  // comparison.
  struct Open {
    const char* what;
    Bytes bytes;
    int result;
  } opens[] = {
      {"nine bytes", nine, KVR_ERR_NOT_OXD},
      {"one byte off", Builder(false).Raw({'K', 'I', 'V', 'O', 'R', 'A', '-', 'K', 'V', 'E'}).b,
       KVR_ERR_NOT_OXD},
      {"magic", Builder().b, 0},
  };
  for (const auto& o : opens) {
    test::WriteFile(dir + "/o.oxd", o.bytes);
    CKVROxdFile g;
    EXPECT_EQ(g.OpenForRead((dir + "/o.oxd").c_str()), o.result) << o.what;
    // After a failed check the object must be closed again, while success leaves it open for the
    // read.
    EXPECT_EQ(g.IsOpen(), o.result == 0) << o.what;
  }
  CKVROxdFile g;
  EXPECT_EQ(g.OpenForRead((dir + "/missing.oxd").c_str()), KVR_ERR_FILE_OPEN);
  EXPECT_EQ(g.OpenForWrite((dir + "/no/such/dir.oxd").c_str()), KVR_ERR_FILE_OPEN);
}

TEST(KVROxdFile, WriteRefusalsAndFailures) {
  const std::string dir = test::TestDir();
  // More channels than 16-bit numbers can name: nothing but the magic.
  CKVRMeasurement many;
  // One more than the 65535 that Write accepts. The magic is still in the file because
  // OpenForWrite puts it there before Write can refuse.
  for (int i = 0; i < 65536; ++i) many.Channels.AddChannel();
  EXPECT_EQ(WriteFile(dir + "/many.oxd", many), KVR_ERR_FORMAT_ID);
  EXPECT_EQ(test::ReadFile(dir + "/many.oxd"), Builder().b);

  // A full disk is an error, never success.
  CKVRMeasurement big;
  CKVRChannel& noise = Add(big, "noise");
  // Values of no common grid, about 1.6 MB as 8-byte doubles, so the stream has to pass data to
  // the device during Write and cannot hold it back until Close.
  for (int i = 0; i < 200000; ++i) noise.AppendValue(std::sin(i * 1.3) * std::exp(i * 1e-5));
  CKVROxdFile f;
  // This Linux device can be opened but rejects written data for lack of space. Opening gives 0
  // because OpenForWrite does not check the write of the magic.
  ASSERT_EQ(f.OpenForWrite("/dev/full"), 0);
  EXPECT_EQ(f.Write(big, true), KVR_ERR_FILE_IO);
  EXPECT_EQ(f.Close(), KVR_ERR_FILE_IO);
  CKVRMeasurement small;
  Add(small, "one").AppendValue(1);
  ASSERT_EQ(f.OpenForWrite("/dev/full"), 0);
  const int written = f.Write(small, true);
  // One sample may fit in the stream's buffer, in which case the failure shows only at Close.
  // Either result is accepted here, but Close has to report the error.
  EXPECT_TRUE(written == 0 || written == KVR_ERR_FILE_IO);
  EXPECT_EQ(f.Close(), KVR_ERR_FILE_IO);
}

TEST(KVROxdFile, ThroughTheDataFileHandle) {
  const std::string dir = test::TestDir();
  // TQX destinations are OXD files, byte for byte.
  for (auto [name, id] : {std::pair{"/a.oxd", KVR_FORMAT_OXD}, std::pair{"/a.TQX", KVR_FORMAT_TQX}}) {
    CKVRMeasurement m;  // fresh: a write records storage types in the channels
    Fill(m);
    CKVRDataFile out;
    ASSERT_EQ(out.OpenForWrite((dir + name).c_str(), id), 0);
    EXPECT_EQ(out.GetFormatId(), KVR_FORMAT_OXD);
    EXPECT_EQ(out.Write(m, nullptr), 0);
    EXPECT_EQ(out.Close(), 0);
  }
  EXPECT_EQ(test::ReadFile(dir + "/a.oxd"), test::ReadFile(dir + "/a.TQX"));
  // The same bytes under a third extension, which the read cases below must also report as
  // KVR_FORMAT_OXD.
  std::filesystem::copy_file(dir + "/a.oxd", dir + "/a.kvd");

  Bytes unknown = test::ReadFile(dir + "/a.oxd");
  for (uint8_t b : {120, 1, 0, 9})  // tag 120, size 1, one byte
    unknown.push_back(b);
  test::WriteFile(dir + "/u.oxd", unknown);
  test::WriteFile(dir + "/magic.oxd", Builder().b);

  // Fill adds no curve settings, so KVR_ERR_NO_SETTINGS is the normal outcome for these files. For
  // u.oxd the handle reports the unknown record instead, although the settings are missing there
  // too.
  struct Case {
    const char* name;
    int read;  // the handle's result
    uint32_t channels;
  } cases[] = {
      {"/a.TQX", KVR_ERR_NO_SETTINGS, 12},
      {"/a.kvd", KVR_ERR_NO_SETTINGS, 12},
      {"/u.oxd", KVR_ERR_UNKNOWN_RECORDS, 12},  // everything read, yet not clean
      {"/magic.oxd", KVR_ERR_NO_SETTINGS, 0},
  };
  for (const auto& c : cases) {
    CKVRDataFile in;
    ASSERT_EQ(in.OpenForRead((dir + c.name).c_str()), 0) << c.name;
    EXPECT_EQ(in.GetFormatId(), KVR_FORMAT_OXD);
    CKVRMeasurement back;
    EXPECT_EQ(in.Read(back, nullptr, nullptr), c.read) << c.name;
    EXPECT_EQ(back.Channels.GetCount(), c.channels) << c.name;
  }
  // The selection keeps channels by name, in file order.
  CKVRChannelList selection;
  // Listed against the file order, ramp before ints, so the checks below can tell file order from
  // selection order.
  for (const char* name : {"ramp", "ints"}) {
    CKVRChannel& s = selection[selection.AddChannel()];
    s.Name = name;
    s.Group = std::string(name) == "ints" ? "g1" : "";
    s.Selected = true;
  }
  CKVRDataFile in;
  ASSERT_EQ(in.OpenForRead((dir + "/a.oxd").c_str()), 0);
  CKVRMeasurement some;
  in.Read(some, &selection, nullptr);
  ASSERT_EQ(some.Channels.GetCount(), 2u);
  EXPECT_STREQ(some.Channels[0].Name.CStr(), "ints");
  EXPECT_STREQ(some.Channels[1].Name.CStr(), "ramp");
}

TEST(KVROxdFile, ThroughTheProgram) {
  const std::string dir = test::TestDir();
  // Runs the program through the shell with its standard output discarded and returns the status,
  // 0 for success. Arguments are wrapped in single quotes, so they may contain spaces but no
  // single quote.
  auto run = [](const std::vector<std::string>& args) {
    std::string cmd = OMBRA_BINARY;
    for (const std::string& a : args) cmd += " '" + a + "'";
    return std::system((cmd + " > /dev/null").c_str());
  };
  auto read = [](const std::string& path, CKVRMeasurement& m) {
    CKVROxdFile f;
    EXPECT_EQ(f.OpenForRead(path.c_str()), 0);
    return f.Read(m, nullptr, nullptr);
  };
  CKVRMeasurement source;
  Fill(source);
  AddHeader(source);
  ASSERT_EQ(WriteFile(dir + "/in.oxd", source), 0);
  // The comparison uses the file's content rather than source, so only losses in the program's own
  // conversion count.
  CKVRMeasurement original;  // what the file holds
  ASSERT_EQ(read(dir + "/in.oxd", original), 0);

  // OXD to OXD loses nothing.
  ASSERT_EQ(run({"/s", dir + "/in.oxd", "/d", dir + "/out.oxd"}), 0);
  CKVRMeasurement copy;
  EXPECT_EQ(read(dir + "/out.oxd", copy), 0);
  ExpectSameChannels(original.Channels, copy.Channels);
  ExpectSameHeader(original, copy);

  // A selection file keeps the channels its visible plots name; a settings
  // file replaces the curve settings.
  CKVRMeasurement selection;
  CKVRCurveSettings s;
  for (const char* name : {"ramp", "gaps", "noise"}) {
    CKVRPlotSettings& p = s.Plots.Add();
    p.Name = name;
    // Only ramp and gaps are visible. The hidden noise plot must not select its channel, though it
    // still counts among the three plots of the replaced settings.
    p.Visible = std::string(name) == "noise" ? 0 : 1;
  }
  s.BackgroundColor = 0x0A0B0C;
  selection.SetCurveSettings(s);
  ASSERT_EQ(WriteFile(dir + "/sel.oxd", selection), 0);
  ASSERT_EQ(
      run({"/s", dir + "/in.oxd", "/d", dir + "/some.oxd", "/sel", dir + "/sel.oxd", "/c", dir + "/sel.oxd"}),
      0);
  CKVRMeasurement some;
  EXPECT_EQ(read(dir + "/some.oxd", some), 0);
  ASSERT_EQ(some.Channels.GetCount(), 2u);
  EXPECT_STREQ(some.Channels[0].Name.CStr(), "gaps");
  EXPECT_STREQ(some.Channels[1].Name.CStr(), "ramp");
  EXPECT_EQ(some.GetCurveSettings().BackgroundColor, 0x0A0B0C);
  EXPECT_EQ(some.GetCurveSettings().Plots.GetCount(), 3);
}

// A long constant channel is stored in a few bytes. Reading it back must give
// every sample, and a file beyond the memory limit for such runs must fail
// instead of reading as a success without them.
TEST(KVROxdFile, LongConstantRunsReadWholeOrFail) {
  const std::string dir = test::TestDir();
  CKVRMeasurement original;
  CKVRChannel& flat = Add(original, "flat");
  for (int i = 0; i < 200000; ++i) flat.AppendValue(0.0);
  ASSERT_EQ(WriteFile(dir + "/flat.oxd", original), 0);
  // This bound also supports the limit of 1000 used below: the budget is the limit plus 16 samples
  // per file byte, here less than 1000 + 16 * 1000 = 17000, far under the 200000 samples stored.
  ASSERT_LT(std::filesystem::file_size(dir + "/flat.oxd"), 1000u);

  CKVRMeasurement back;
  {
    CKVROxdFile f;
    ASSERT_EQ(f.OpenForRead((dir + "/flat.oxd").c_str()), 0);
    // The file has a channel but no settings, so this code means that everything else was read.
    EXPECT_EQ(f.Read(back, nullptr, nullptr), KVR_ERR_NO_SETTINGS);
  }
  ASSERT_EQ(back.Channels.GetCount(), 1u);
  EXPECT_EQ(back.Channels[0].Length, 200000u);

  // The limit is static and would otherwise carry over into later tests.
  const uint64_t limit = CKVROxdFile::GetDatalessSampleLimit();
  CKVROxdFile::SetDatalessSampleLimit(1000);
  CKVROxdFile f;
  ASSERT_EQ(f.OpenForRead((dir + "/flat.oxd").c_str()), 0);
  CKVRMeasurement cut;
  const int result = f.Read(cut, nullptr, nullptr);
  EXPECT_EQ(result, KVR_ERR_DATA_DAMAGED);

  // A limit as high as it goes lets the whole run through.
  CKVROxdFile::SetDatalessSampleLimit(UINT64_MAX);
  CKVROxdFile unlimited;
  ASSERT_EQ(unlimited.OpenForRead((dir + "/flat.oxd").c_str()), 0);
  CKVRMeasurement whole;
  // Adding 16 samples per byte to UINT64_MAX must not wrap round: a wrapped budget would be below
  // 16000 and the run of 200000 would fail.
  const int unlimitedResult = unlimited.Read(whole, nullptr, nullptr);
  CKVROxdFile::SetDatalessSampleLimit(limit);
  EXPECT_EQ(unlimitedResult, KVR_ERR_NO_SETTINGS);
  ASSERT_EQ(whole.Channels.GetCount(), 1u);
  EXPECT_EQ(whole.Channels[0].Length, 200000u);
}

// The writer refuses exactly the files whose runs without data bytes its
// reader would refuse, counted over the whole file: what it writes reads
// back whole.
TEST(KVROxdFile, TheWriterRefusesWhatItsReaderWouldRefuse) {
  const std::string dir = test::TestDir();
  // With a limit of 1000, a row fits when its samples stay within 1000 plus 16 per file byte. 2000
  // samples need a file of at least 63 bytes, 200000 would need 12438. Twelve runs of 2000 make
  // 24000 and would need 1438 bytes, so they fail together although one alone passes; three of
  // 1500 need only 219.
  struct Case {
    const char* why;
    int channels;
    uint32_t samples;
    uint8_t flag;  // 0 a constant run, 1 a gap run
    bool written;
  } cases[] = {
      {"a short constant run", 1, 2000, 0, true},
      {"a long constant run", 1, 200000, 0, false},
      {"a long gap run", 1, 20000, 1, false},
      {"a short gap run", 1, 2000, 1, true},
      {"twelve such gap runs, together beyond the budget", 12, 2000, 1, false},
      {"three shorter ones within it", 3, 1500, 1, true},
  };
  const uint64_t limit = CKVROxdFile::GetDatalessSampleLimit();
  for (const Case& c : cases) {
    CKVRMeasurement m;
    for (int k = 0; k < c.channels; ++k) {
      CKVRChannel& ch = Add(m, "run");
      for (uint32_t i = 0; i < c.samples; ++i) ch.AppendValue(0.0, c.flag);
      // A real value closes each run, which is why the expected length is samples + 1.
      ch.AppendValue(1.0);
    }
    // The unlimited write supplies a complete file for every row, so the reader can be tested even
    // on content that the limited writer refuses. The limit of 1000 set afterwards covers both the
    // second write and the read.
    CKVROxdFile::SetDatalessSampleLimit(UINT64_MAX);
    const int unlimited = WriteFile(dir + "/unlimited.oxd", m);
    CKVROxdFile::SetDatalessSampleLimit(1000);
    const int limited = WriteFile(dir + "/limited.oxd", m);
    CKVROxdFile reader;
    CKVRMeasurement back;
    const int read = reader.OpenForRead((dir + "/unlimited.oxd").c_str()) == 0
                         ? reader.Read(back, nullptr, nullptr)
                         : KVR_ERR_FILE_OPEN;
    // Put back before the first check, so a failing ASSERT cannot leave the lowered limit to other
    // tests.
    CKVROxdFile::SetDatalessSampleLimit(limit);
    EXPECT_EQ(unlimited, 0) << c.why;
    EXPECT_EQ(limited, c.written ? 0 : KVR_ERR_FORMAT_ID) << c.why;
    // Writer and reader have to agree row by row: where one gives KVR_ERR_FORMAT_ID, the other
    // gives KVR_ERR_DATA_DAMAGED for the same content.
    EXPECT_EQ(read, c.written ? KVR_ERR_NO_SETTINGS : KVR_ERR_DATA_DAMAGED) << c.why;
    if (c.written) {
      ASSERT_EQ(back.Channels.GetCount(), static_cast<uint32_t>(c.channels)) << c.why;
      EXPECT_EQ(back.Channels[0].Length, c.samples + 1) << c.why;
    }
  }
}
