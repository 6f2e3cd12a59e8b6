// One measurement written through the data-file handle in every writable
// format and read back. Each row of the table says what its format keeps, so
// a sample, unit, time or property that a format can hold but loses fails.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/datafile.h"
#include "foundation/status.h"
#include "model/measurement.h"
#include "tests/support/test_support.h"

namespace {

int RunProgram(const std::vector<std::string>& args, std::string& out) {
  const test::RunResult r = test::RunProgram(OMBRA_BINARY, args);
  out += r.output;
  return r.status;
}

constexpr uint32_t kSamples = 1100;  // more than one block of 512 samples

// Values with full mantissas, so that any rounding on the way shows.
double Noisy(uint32_t i) { return std::sin(0.37 * i) * 12.345678901234567 + i / 3.0; }

// Four channels sampled at 1 kHz from 0.5 s: noisy doubles, 16-bit counts, a
// Latin-1 name and unit with gaps, and an explicit-x channel of uneven steps;
// a start time with a fraction of a second and two header properties.
void Build(CKVRMeasurement& m) {
  auto add = [&m](const char* name, const char* unit) -> CKVRChannel& {
    CKVRChannel& c = m.Channels[m.Channels.AddChannel()];
    c.Name = name;
    c.Unit = unit;
    c.Interval = 0.001;
    c.XOffset = 0.5;
    return c;
  };
  CKVRChannel& speed = add("Speed", "m/s");
  for (uint32_t i = 0; i < kSamples; ++i) speed.AppendValue(Noisy(i));
  CKVRChannel& count = add("Count", "1");
  count.StorageType = KVR_SAMPLE_INT16;
  count.SourceType = KVR_SAMPLE_INT16;
  for (uint32_t i = 0; i < kSamples; ++i) count.AppendValue(static_cast<int>(i * 1337 % 65536) - 32768.0);
  CKVRChannel& temp =
      add("Temp \xB0"
          "C",
          "\xB0"
          "C");
  for (uint32_t i = 0; i < kSamples; ++i) temp.AppendValue(20.0 + i * 0.125, i % 7 == 3 ? 1 : 0);
  CKVRChannel& pressure = add("Pressure", "bar");
  pressure.SetXMode(KVR_XMODE_EXPLICIT);
  for (uint32_t i = 0; i < kSamples; ++i)
    pressure.AppendXY(0.5 + i * 0.001 + (i % 3) * 0.0002, 1.0 + Noisy(i) / 100.0);
  m.SetDateTime(CKVRTimeStamp(2026, 3, 14, 10, 20, 30.25));
  m.Properties.Set(CKVRProperty("Operator", "M\xFCller"));
  CKVRProperty gain;
  gain.SetNamedText("Gain", "");
  gain.SetDouble(2.5);
  m.Properties.Set(gain);
}

// Day numbers hold whole seconds; the fraction of a second is apart.
double SecondsBetween(const CKVRTimeStamp& from, const CKVRTimeStamp& to) {
  return std::round((to.GetDayNumber() - from.GetDayNumber()) * 86400.0) +
         (to.GetFraction() - from.GetFraction());
}

std::string Str(const CKVRString& s) { return s.CStr(); }

enum class Names { Kept, Safe, LeftRight };  // Safe: blanks become '_'
enum class Values { Exact, Float, Thousandth, Truncated };
enum class Gaps { Kept, Dropped, NotStored };  // Dropped: gap samples are left out
// How the explicit-x channel comes back. Resampled: equidistant at its own
// smallest step. SharedAxis: the file has one time axis, channel 0's, and the
// other channels give their samples by index. RecordTimes: one time axis,
// channel 0's, at whose times the channel gives its values. Grid: values at
// the merged rows of a text file.
enum class ExplicitX { Kept, Resampled, SharedAxis, RecordTimes, Grid, NotWritten };
enum class Start { Kept, NotStored };
enum class Props { All, TextOnly, None };

struct FormatCase {
  const char* label;
  KVRFormatId id;
  const char* ext;
  uint32_t channels;
  Names names;
  bool units;
  Values values;
  Gaps gaps;
  ExplicitX explicitX;
  Start start;
  double timeTolerance;  // seconds
  Props props;
  const char* knownFault;  // a loss the format need not have: the time checks are skipped
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.label; }

const FormatCase kFormats[] = {
    {"OXD", KVR_FORMAT_OXD, "oxd", 4, Names::Kept, true, Values::Exact, Gaps::Kept, ExplicitX::Kept,
     Start::Kept, 1e-9, Props::All, nullptr},
    {"TQX", KVR_FORMAT_TQX, "tqx", 4, Names::Kept, true, Values::Exact, Gaps::Kept, ExplicitX::Kept,
     Start::Kept, 1e-9, Props::All, nullptr},
    // Defaults: seconds layout, three decimals; no properties are written.
    {"ASCII", KVR_FORMAT_ASCII, "csv", 4, Names::Kept, true, Values::Thousandth, Gaps::Kept, ExplicitX::Grid,
     Start::Kept, 1e-6, Props::None, nullptr},
    // Safe names; only text properties.
    {"FAMOS", KVR_FORMAT_FAMOS, "dat", 4, Names::Safe, true, Values::Exact, Gaps::NotStored, ExplicitX::Kept,
     Start::Kept, 1e-9, Props::TextOnly, nullptr},
    // 32-bit floats; the start in whole seconds and the rest in each block's
    // x; its own header properties.
    {"DASYLAB", KVR_FORMAT_DASYLAB, "ddf", 4, Names::Kept, true, Values::Float, Gaps::NotStored,
     ExplicitX::Resampled, Start::Kept, 1e-9, Props::None, nullptr},
    // XData/YData structures without units; gaps left out; header date at
    // whole seconds and the rest in each XData.
    {"MATLAB", KVR_FORMAT_MATLAB, "mat", 4, Names::Safe, false, Values::Exact, Gaps::Dropped, ExplicitX::Kept,
     Start::Kept, 1e-9, Props::None, nullptr},
    // Day-number time stamps, fraction of the start to 1e-5 s.
    {"UDB", KVR_FORMAT_UDB, "dat", 4, Names::Kept, true, Values::Exact, Gaps::NotStored,
     ExplicitX::RecordTimes, Start::Kept, 1e-5, Props::None, nullptr},
    {"UDB_LE", KVR_FORMAT_UDB_LE, "dat", 4, Names::Kept, true, Values::Exact, Gaps::NotStored,
     ExplicitX::RecordTimes, Start::Kept, 1e-5, Props::None, nullptr},
    // 16-bit stereo of the first two channels, values cut toward zero; the
    // start is the file's write time.
    {"WAV", KVR_FORMAT_WAV, "wav", 2, Names::LeftRight, false, Values::Truncated, Gaps::NotStored,
     ExplicitX::NotWritten, Start::NotStored, 1e-9, Props::None, nullptr},
    // Rows of a double time and a float per channel.
    {"BBL", KVR_FORMAT_BBL, "bbl", 4, Names::Kept, true, Values::Float, Gaps::NotStored,
     ExplicitX::SharedAxis, Start::Kept, 1e-6, Props::None, nullptr},
};

double Expected(Values rule, double v) {
  switch (rule) {
    case Values::Float: return static_cast<double>(static_cast<float>(v));
    case Values::Truncated: return std::trunc(v);
    default: return v;
  }
}

void ExpectValue(Values rule, double read, double original, const std::string& where) {
  if (rule == Values::Thousandth) {
    EXPECT_NEAR(read, original, 0.0005 + 1e-12) << where;
  } else {
    EXPECT_EQ(read, Expected(rule, original)) << where;  // bit-exact in the format's coding
  }
}

class ConversionMatrix : public testing::TestWithParam<FormatCase> {};

TEST_P(ConversionMatrix, WriteThenReadKeepsWhatTheFormatStores) {
  const FormatCase& f = GetParam();
  const test::ScratchDir scratch;
  const std::string path = scratch.Path() + "/m." + f.ext;
  {
    CKVRMeasurement written;
    Build(written);
    CKVRDataFile file;
    ASSERT_EQ(file.OpenForWrite(path.c_str(), f.id), 0);
    ASSERT_EQ(file.Write(written, nullptr), 0);
    ASSERT_EQ(file.Close(), 0);
  }
  CKVRMeasurement o;  // the measurement as it was before any writer touched it
  Build(o);
  CKVRMeasurement r;
  CKVRDataFile file;
  ASSERT_EQ(file.OpenForRead(path.c_str()), 0);
  const int read = file.Read(r, nullptr, nullptr);
  // An OXD file without chart settings reads with the status that says so.
  EXPECT_TRUE(read == 0 ||
              (read == KVR_ERR_NO_SETTINGS && (f.id == KVR_FORMAT_OXD || f.id == KVR_FORMAT_TQX)))
      << read;
  file.Close();

  ASSERT_EQ(r.Channels.GetCount(), f.channels);
  const bool checkTimes = f.knownFault == nullptr;
  const CKVRChannel& lead = o.Channels[0];
  for (uint32_t k = 0; k < f.channels; ++k) {
    const CKVRChannel& oc = o.Channels[k];
    const CKVRChannel& rc = r.Channels[k];
    SCOPED_TRACE("channel " + std::to_string(k));
    std::string name = Str(oc.Name);
    if (f.names == Names::Safe) {
      for (char& c : name) {
        if (c == ' ') c = '_';
      }
    }
    if (f.names == Names::LeftRight) name = k == 0 ? "Left" : "Right";
    EXPECT_EQ(Str(rc.Name), name);
    EXPECT_EQ(Str(rc.Unit), f.units ? Str(oc.Unit) : "");

    // Seconds from the original start to read sample i.
    auto timeOf = [&](uint32_t i) {
      if (f.start == Start::NotStored || !checkTimes) return rc.GetX(i) - rc.GetX(0) + oc.GetX(0);
      return SecondsBetween(oc.StartTime, rc.StartTime) + rc.GetX(i);
    };

    const bool isExplicit = oc.XMode == KVR_XMODE_EXPLICIT;
    if (isExplicit && f.explicitX != ExplicitX::Kept) {
      // The channel comes back equidistant: compare with the original's value
      // at each read sample's time.
      EXPECT_EQ(rc.XMode, KVR_XMODE_EQUIDISTANT);
      CKVRChannel expected(oc);
      if (f.explicitX == ExplicitX::SharedAxis) {
        expected.ConvertToEquidistant(true, false);
        ASSERT_EQ(rc.Length, lead.Length);
        for (uint32_t i = 0; i < rc.Length; ++i)
          ExpectValue(f.values, rc.ValueData()[i], expected.GetValue(i), "sample " + std::to_string(i));
        continue;
      }
      if (f.explicitX == ExplicitX::RecordTimes) {
        ASSERT_EQ(rc.Length, lead.Length);
        for (uint32_t i = 0; i < rc.Length; ++i) {
          const double t = lead.XOffset + static_cast<double>(i) * lead.Interval;
          ExpectValue(f.values, rc.ValueData()[i], oc.GetValueAtX(t, false, false),
                      "sample " + std::to_string(i));
        }
        continue;
      }
      EXPECT_NEAR(rc.GetLastX() - rc.GetFirstX(), oc.GetLastX() - oc.GetFirstX(), 0.001);
      for (uint32_t i = 0; i < rc.Length; ++i) {
        const double t = timeOf(i);
        if (checkTimes) {
          EXPECT_NEAR(t, std::round(t * 1e4) / 1e4, f.timeTolerance) << i;  // on a 0.1 ms grid
        }
        const double want =
            oc.GetValueAtX(f.explicitX == ExplicitX::Grid ? std::round(t * 1e3) / 1e3 : t, false, false);
        if (f.values == Values::Float) {
          EXPECT_NEAR(rc.ValueData()[i], want, 1e-6 * std::fabs(want)) << i;
        } else {
          ExpectValue(f.values, rc.ValueData()[i], want, "sample " + std::to_string(i));
        }
      }
      continue;
    }

    // Samples one by one: the original index j of read sample i.
    const uint32_t expectedLength = f.gaps == Gaps::Dropped ? oc.CountValid() : oc.Length;
    ASSERT_EQ(rc.Length, expectedLength);
    EXPECT_EQ(rc.XMode == KVR_XMODE_EXPLICIT, isExplicit || (f.gaps == Gaps::Dropped && oc.HasGaps));
    if (rc.XMode == KVR_XMODE_EQUIDISTANT) {
      EXPECT_NEAR(rc.Interval, oc.Interval, 1e-12 * oc.Interval);
    }
    uint32_t j = 0;
    for (uint32_t i = 0; i < rc.Length; ++i, ++j) {
      if (f.gaps == Gaps::Dropped) {
        while (oc.IsGapAt(j)) ++j;
      }
      const std::string where = "sample " + std::to_string(i);
      if (checkTimes) {
        EXPECT_NEAR(timeOf(i), oc.GetX(j), f.timeTolerance) << where;
      }
      if (oc.IsGapAt(j)) {
        if (f.gaps == Gaps::Kept) {
          EXPECT_TRUE(rc.IsGapAt(i)) << where;
        }
        continue;
      }
      EXPECT_FALSE(rc.IsGapAt(i)) << where;
      ExpectValue(f.values, rc.ValueData()[i], oc.ValueData()[j], where);
    }
  }

  const int op = r.Properties.Find("Operator");
  const int gain = r.Properties.Find("Gain");
  if (f.props == Props::None) {
    EXPECT_LT(op, 0);
    EXPECT_LT(gain, 0);
  } else {
    ASSERT_GE(op, 0);
    EXPECT_EQ(Str(r.Properties.GetAt(op)->GetText()), "M\xFCller");
    if (f.props == Props::All) {
      ASSERT_GE(gain, 0);
      EXPECT_EQ(r.Properties.GetAt(gain)->GetType(),
                o.Properties.GetAt(o.Properties.Find("Gain"))->GetType());
      EXPECT_EQ(r.Properties.GetAt(gain)->ToDouble(), 2.5);
    } else {
      EXPECT_LT(gain, 0);
    }
  }
  if (f.knownFault) GTEST_SKIP() << "times not checked: " << f.knownFault;
}

// Two channels of different rates, lengths and start times, in the formats
// that give each channel an x axis of its own: each sample keeps its time.
struct StartCase {
  const char* label;
  KVRFormatId id;
  const char* ext;
  bool keepsStarts;        // false: one start for the file, by design
  const char* knownFault;  // the format could keep the times but does not
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.label; }

const StartCase kStartFormats[] = {
    {"OXD", KVR_FORMAT_OXD, "oxd", true, nullptr},
    {"FAMOS", KVR_FORMAT_FAMOS, "dat", true, nullptr},
    {"DASYLAB", KVR_FORMAT_DASYLAB, "ddf", true, nullptr},
    {"MATLAB", KVR_FORMAT_MATLAB, "mat", true, nullptr},
    // The seconds layout writes each channel's x values without its start.
    {"ASCII", KVR_FORMAT_ASCII, "csv", false, nullptr},
};

class ConversionMatrixStarts : public testing::TestWithParam<StartCase> {};

TEST_P(ConversionMatrixStarts, ChannelsKeepTheirOwnStartTimes) {
  const StartCase& f = GetParam();
  if (f.knownFault) GTEST_SKIP() << f.knownFault;
  const test::ScratchDir scratch;
  const std::string path = scratch.Path() + "/s." + f.ext;
  const CKVRTimeStamp start(2026, 1, 2, 3, 4, 5.0);
  CKVRMeasurement m;
  CKVRChannel& a = m.Channels[m.Channels.AddChannel()];
  a.Name = "A";
  a.Interval = 0.001;
  for (int i = 0; i < 1000; ++i) a.AppendValue(std::sin(i * 0.01));
  CKVRChannel& b = m.Channels[m.Channels.AddChannel()];
  b.Name = "B";
  b.Interval = 0.002;
  b.XOffset = 0.25;
  for (int i = 0; i < 300; ++i) b.AppendValue(std::cos(i * 0.01));
  m.SetDateTime(start);
  m.Channels[1].SetStartTime(CKVRTimeStamp(2026, 1, 2, 3, 4, 7.0));
  {
    CKVRDataFile file;
    ASSERT_EQ(file.OpenForWrite(path.c_str(), f.id), 0);
    ASSERT_EQ(file.Write(m, nullptr), 0);
    ASSERT_EQ(file.Close(), 0);
  }
  CKVRMeasurement r;
  CKVRDataFile file;
  ASSERT_EQ(file.OpenForRead(path.c_str()), 0);
  const int read = file.Read(r, nullptr, nullptr);
  EXPECT_TRUE(read == 0 || read == KVR_ERR_NO_SETTINGS) << read;
  ASSERT_EQ(r.Channels.GetCount(), 2u);
  const double expectedFirst[] = {0.0, f.keepsStarts ? 2.25 : 0.25};
  for (uint32_t k = 0; k < 2; ++k) {
    const CKVRChannel& c = r.Channels[k];
    SCOPED_TRACE(Str(c.Name));
    const double offset = SecondsBetween(start, c.StartTime);
    EXPECT_NEAR(offset + c.GetFirstX(), expectedFirst[k], 1e-9);
    EXPECT_NEAR(c.GetLastX() - c.GetFirstX(), (m.Channels[k].Length - 1) * m.Channels[k].Interval, 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ConversionMatrixStarts, testing::ValuesIn(kStartFormats),
                         [](const testing::TestParamInfo<StartCase>& info) {
                           return std::string(info.param.label);
                         });

// The same samples at the same times, whatever storage form each side chose.
// OXD stores values that lie on a grid as grid positions, which give them
// back to within 1e-8 of the grid step (ASCII values step by 0.001).
void ExpectSameMeasurement(const CKVRMeasurement& a, const CKVRMeasurement& b) {
  ASSERT_EQ(a.Channels.GetCount(), b.Channels.GetCount());
  for (uint32_t k = 0; k < a.Channels.GetCount(); ++k) {
    const CKVRChannel& x = a.Channels[k];
    const CKVRChannel& y = b.Channels[k];
    SCOPED_TRACE("channel " + std::to_string(k));
    EXPECT_EQ(Str(x.Name), Str(y.Name));
    EXPECT_EQ(Str(x.Unit), Str(y.Unit));
    ASSERT_EQ(x.CountValid(), y.CountValid());
    const double shift = SecondsBetween(x.StartTime, y.StartTime);
    for (uint32_t i = 0, j = 0; i < x.Length; ++i, ++j) {
      if (x.IsGapAt(i)) continue;
      while (y.IsGapAt(j)) ++j;
      ASSERT_NEAR(x.GetX(i), y.GetX(j) + shift, 1e-9) << i;
      ASSERT_NEAR(x.GetValue(i), y.GetValue(j), 1e-11 * std::max(1.0, std::fabs(x.GetValue(i)))) << i;
    }
  }
  ASSERT_EQ(a.Properties.GetCount(), b.Properties.GetCount());
  for (int p = 0; p < a.Properties.GetCount(); ++p) {
    EXPECT_EQ(Str(a.Properties.GetAt(p)->GetName()), Str(b.Properties.GetAt(p)->GetName()));
    EXPECT_EQ(Str(a.Properties.GetAt(p)->ToString()), Str(b.Properties.GetAt(p)->ToString()));
  }
}

TEST(ConversionMatrixProgram, DirectoryOfMixedFormatsToOxd) {
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  std::filesystem::create_directories(dir + "/src");
  const struct {
    const char* name;
    KVRFormatId id;
  } sources[] = {{"a.oxd", KVR_FORMAT_OXD},    {"b.dat", KVR_FORMAT_FAMOS}, {"c.ddf", KVR_FORMAT_DASYLAB},
                 {"d.mat", KVR_FORMAT_MATLAB}, {"e.wav", KVR_FORMAT_WAV},   {"f.bbl", KVR_FORMAT_BBL},
                 {"g.csv", KVR_FORMAT_ASCII},  {"h.dat", KVR_FORMAT_UDB}};
  for (const auto& s : sources) {
    CKVRMeasurement m;
    Build(m);
    CKVRDataFile file;
    ASSERT_EQ(file.OpenForWrite((dir + "/src/" + s.name).c_str(), s.id), 0);
    ASSERT_EQ(file.Write(m, nullptr), 0);
    ASSERT_EQ(file.Close(), 0);
  }
  std::string out;
  EXPECT_EQ(RunProgram({"/sd", dir + "/src", "/dd", dir + "/out", "/df", "OXD"}, out), 0);
  for (const auto& s : sources) {
    SCOPED_TRACE(s.name);
    const std::string source = dir + "/src/" + s.name;
    EXPECT_NE(out.find(source + "\n"), std::string::npos) << out;
    CKVRMeasurement direct;
    CKVRDataFile in;
    ASSERT_EQ(in.OpenForRead(source.c_str()), 0);
    const int read = in.Read(direct, nullptr, nullptr);
    ASSERT_TRUE(read == 0 || read == KVR_ERR_NO_SETTINGS) << read;
    in.Close();
    EXPECT_EQ(in.GetFormatId(), KVR_FORMAT_NONE);
    CKVRMeasurement converted;
    CKVRDataFile oxd;
    const std::string stem = std::string(s.name).substr(0, 1);
    ASSERT_EQ(oxd.OpenForRead((dir + "/out/" + stem + ".oxd").c_str()), 0);
    const int back = oxd.Read(converted, nullptr, nullptr);
    ASSERT_TRUE(back == 0 || back == KVR_ERR_NO_SETTINGS) << back;
    ExpectSameMeasurement(direct, converted);
  }
  EXPECT_NE(out.find("8 files converted\n"), std::string::npos) << out;

  // Every other destination takes every source, and its files read again.
  const struct {
    const char* keyword;
    const char* ext;
  } destinations[] = {{"TQX", "tqx"},    {"ASCII", "csv"}, {"FAMOS", "dat"}, {"DASYLAB", "ddf"},
                      {"MATLAB", "mat"}, {"UDB", "dat"},   {"WAV", "wav"}};
  for (const auto& d : destinations) {
    SCOPED_TRACE(d.keyword);
    const std::string outDir = dir + "/" + d.keyword;
    std::string text;
    EXPECT_EQ(RunProgram({"/sd", dir + "/src", "/dd", outDir, "/df", d.keyword}, text), 0);
    EXPECT_NE(text.find("8 files converted\n"), std::string::npos) << text;
    for (const auto& s : sources) {
      const std::string made = outDir + "/" + std::string(s.name).substr(0, 1) + "." + d.ext;
      SCOPED_TRACE(made);
      CKVRMeasurement m;
      CKVRDataFile in;
      ASSERT_EQ(in.OpenForRead(made.c_str()), 0);
      const int read = in.Read(m, nullptr, nullptr);
      EXPECT_TRUE(read == 0 || read == KVR_ERR_NO_SETTINGS) << read;
      ASSERT_GE(m.Channels.GetCount(), 1u);
      // A text file's rows are the merged times of all channels, and a channel
      // fills the rows that lie within 1 ms of one of its samples.
      EXPECT_GE(m.Channels[0].CountValid(), kSamples);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ConversionMatrix, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
