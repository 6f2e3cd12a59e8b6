// One small measurement written by every writer and compared byte for byte
// with the file that writer made when it was last checked against outside
// tools: a reader and a writer that go wrong in the same way still fail here.
// OMBRA_UPDATE_GOLDEN=1 writes the files anew (check them before committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "formats/datafile.h"
#include "foundation/status.h"
#include "foundation/timestamp.h"
#include "model/measurement.h"
#include "tests/support/test_support.h"

namespace {

// Two channels at 100 Hz with a unit, a gap, negative and fractional values,
// and a fixed date, so that no byte depends on the clock.
void Build(CKVRMeasurement& m) {
  const CKVRTimeStamp start(2024, 5, 17, 9, 30, 15.0);
  m.DateTime = start;
  const double a[] = {0.0, 1.5, -2.25, 100.0, 3.0, -0.125};
  const double b[] = {10.0, 20.0, 30.0, 40.0, 50.0, 60.0};
  const struct {
    const char* name;
    const char* unit;
    const double* values;
  } channels[] = {{"Pressure", "bar", a}, {"Speed", "rpm", b}};
  for (const auto& c : channels) {
    CKVRChannel& ch = m.Channels[m.Channels.AddChannel()];
    ch.Name = c.name;
    ch.Unit = c.unit;
    ch.Interval = 0.01;
    ch.SetStartTime(start);
    for (int k = 0; k < 6; ++k) ch.AppendValue(c.values[k], k == 4 && c.values == a ? 1 : 0);
  }
}

struct Golden {
  KVRFormatId id;
  const char* file;
};

class GoldenOutput : public testing::TestWithParam<Golden> {};

TEST_P(GoldenOutput, WriterGivesTheCheckedBytes) {
  const Golden& g = GetParam();
  const test::ScratchDir scratch;
  const std::string written = scratch / g.file;
  CKVRMeasurement m;
  Build(m);
  CKVRDataFile out;
  ASSERT_EQ(out.OpenForWrite(written.c_str(), g.id), 0);
  ASSERT_EQ(out.Write(m, nullptr), 0);
  ASSERT_EQ(out.Close(), 0);

  const std::string golden = std::string(OMBRA_SOURCE_DIR) + "/tests/formats/golden/" + g.file;
  const test::Bytes got = test::ReadFile(written);
  if (const char* update = std::getenv("OMBRA_UPDATE_GOLDEN"); update && std::string(update) == "1")
    test::WriteFile(golden, got);
  const test::Bytes want = test::ReadFile(golden);
  ASSERT_FALSE(want.empty()) << "missing " << golden;
  ASSERT_EQ(got.size(), want.size()) << g.file;
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(got[i], want[i]) << g.file << ": first difference at byte " << i;
}

INSTANTIATE_TEST_SUITE_P(
    EveryWriter, GoldenOutput,
    testing::Values(Golden{KVR_FORMAT_OXD, "golden.oxd"}, Golden{KVR_FORMAT_ASCII, "golden.csv"},
                    Golden{KVR_FORMAT_FAMOS, "golden.dat"}, Golden{KVR_FORMAT_DASYLAB, "golden.ddf"},
                    Golden{KVR_FORMAT_MATLAB, "golden.mat"}, Golden{KVR_FORMAT_UDB, "golden_be.udb"},
                    Golden{KVR_FORMAT_UDB_LE, "golden_le.udb"}, Golden{KVR_FORMAT_WAV, "golden.wav"},
                    Golden{KVR_FORMAT_BBL, "golden.bbl"}),
    [](const testing::TestParamInfo<Golden>& info) {
      std::string name = info.param.file;
      for (char& c : name)
        if (c == '.') c = '_';
      return name;
    });

}  // namespace
