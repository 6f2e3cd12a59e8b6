/*
 * Checks that a measurement hands out and takes in its curve settings by value, that a reset
 * clears its contents, and that setting its date reaches its channels. Each test builds its own
 * measurement, so nothing carries over from one to the next.
 */
#include "model/measurement.h"

#include <gtest/gtest.h>

TEST(KVRMeasurement, CurveSettingsAreCopiedInAndOut) {
  CKVRMeasurement m;
  EXPECT_FALSE(m.HasCurveSettings());
  const CKVRCurveSettings defaults = m.GetCurveSettings();
  EXPECT_EQ(defaults.BackgroundColor, 0xF0F0F0);
  EXPECT_TRUE(defaults.Plots.IsEmpty());

  CKVRCurveSettings first;
  first.Plots.Add().Name = "first";
  m.SetCurveSettings(first);
  CKVRCurveSettings second;
  second.BorderWidth = 8;
  second.Plots.Add().Limits.Add().Value = 2.0;
  m.SetCurveSettings(second);
  // These edits come after the call, so the 2.0 and the single plot expected below hold only if
  // the measurement kept its own deep copy, nested limits included.
  second.Plots[0].Limits[0].Value = 3.0;
  second.Plots.Add();

  CKVRCurveSettings out = m.GetCurveSettings();
  EXPECT_TRUE(m.HasCurveSettings());
  EXPECT_EQ(out.BorderWidth, 8);
  ASSERT_EQ(out.Plots.GetCount(), 1);
  EXPECT_EQ(out.Plots[0].Name, "");
  EXPECT_EQ(out.Plots[0].Limits[0].Value, 2.0);
  // The same check in the other direction: clearing the returned copy must not empty the stored
  // plots.
  out.Plots.Clear();
  EXPECT_EQ(m.GetCurveSettings().Plots.GetCount(), 1);
}

TEST(KVRMeasurement, ResetKeepsCurveSettingsOnlyWhenAsked) {
  CKVRTimeStamp when;
  when.SetDayNumberAndFraction(45000.5, 0.25);
  // A fresh measurement is filled for either flag; everything but the curve settings must go both
  // times.
  for (bool keep : {true, false}) {
    CKVRMeasurement m;
    m.Path = "C:\\data\\run.oxd";
    m.SetDateTime(when);
    m.Channels.AddChannel();
    m.Properties.SetText("Operator", "K");
    CKVRCurveSettings s;
    s.BorderWidth = 8;
    m.SetCurveSettings(s);

    m.Reset(keep);
    EXPECT_EQ(m.Path, "");
    EXPECT_EQ(m.DateTime.GetDayNumber(), 0.0);
    EXPECT_EQ(m.DateTime.GetFraction(), 0.0);
    EXPECT_TRUE(m.Channels.IsEmpty());
    EXPECT_EQ(m.Properties.GetCount(), 0);
    EXPECT_EQ(m.HasCurveSettings(), keep);
    // With the settings dropped, the getter answers the default border width, 5.
    EXPECT_EQ(m.GetCurveSettings().BorderWidth, keep ? 8 : 5);
  }
}

TEST(KVRMeasurement, SetDateTimeSetsEveryChannelsStart) {
  CKVRMeasurement m;
  for (int i = 0; i < 3; ++i) m.Channels.AddChannel();
  CKVRTimeStamp when;
  when.SetDayNumberAndFraction(44927.75, 0.5);
  m.SetDateTime(when);
  EXPECT_TRUE(m.DateTime.IsEqual(when));
  for (uint32_t i = 0; i < m.Channels.GetCount(); ++i)
    EXPECT_TRUE(m.Channels[i].GetStartTime().IsEqual(when)) << i;
}
