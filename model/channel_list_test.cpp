/*
 * Builds small channel lists with Fill and reads them back with Ids, so an expected vector shows
 * both which channels remain and their order. Ids start as positions and then travel with their
 * channels, which makes insertions and removals visible. The tests go from adding and removing to
 * selection, display names, queries over all channels, copying and moving, and the equidistance
 * check. Each test builds its own lists and shares no state with the others.
 */
#include "model/channel_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A list of channels named by the given names, with Id = position.
void Fill(CKVRChannelList& list, const std::vector<const char*>& names) {
  for (const char* name : names) {
    CKVRChannel& c = list[list.AddChannel()];
    c.Name = name;
    // Counts the whole list, not just the names given: on a list that already holds one channel,
    // "b" gets Id 1 and "c" gets Id 2.
    c.Id = static_cast<int32_t>(list.GetCount() - 1);
  }
}

std::vector<int32_t> Ids(const CKVRChannelList& list) {
  std::vector<int32_t> ids;
  for (uint32_t i = 0; i < list.GetCount(); ++i) ids.push_back(list[i].Id);
  return ids;
}

}  // namespace

TEST(KVRChannelList, BuildingAndRemoving) {
  CKVRChannelList list;
  EXPECT_EQ(list.AddChannel(), 0u);
  Fill(list, {"b", "c"});
  EXPECT_EQ(list.AddChannel(), 3u);
  CKVRChannel extra;
  extra.Id = 42;
  list.InsertCopy(extra, 1);
  // The channels made by AddChannel alone keep the default Id of -1; the inserted 42 pushes the
  // former index 1 to 2.
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{-1, 42, 1, 2, -1}));
  list.InsertCopy(extra, 99);  // past the end: appended
  EXPECT_EQ(list.GetCount(), 6u);
  list.RemoveAt(0);
  list.RemoveAt(77);  // outside the list: nothing
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{42, 1, 2, -1, 42}));
  EXPECT_TRUE(list.IsOwned(0));
  ASSERT_NE(list.FindById(2), nullptr);
  EXPECT_TRUE(list.FindById(2)->Name == "c");
  EXPECT_EQ(list.FindById(7), nullptr);
  list[1].Selected = true;
  list[4].Selected = true;
  // Indices 1 and 4 are selected at this point, so of 42, 1, 2, -1, 42 the second and the last
  // remain.
  list.RemoveUnselected();
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{1, 42}));
  list.Clear();
  EXPECT_TRUE(list.IsEmpty());
}

TEST(KVRChannelList, ApplySelectionByPosition) {
  struct Case {
    const char* name;
    std::vector<bool> selected;  // empty with `none` set: no selection at all
    bool none;
    std::vector<int32_t> kept;
  } cases[] = {
      {"sel, unsel, sel", {true, false, true}, false, {0, 2, 3, 4}},
      {"unsel, unsel", {false, false}, false, {2, 3, 4}},
      {"empty selection", {}, false, {0, 1, 2, 3, 4}},
      {"no selection", {}, true, {0, 1, 2, 3, 4}},
      {"longer than the list", {true, false, true, true, false, false, false}, false, {0, 2, 3}},
  };
  for (const Case& k : cases) {
    CKVRChannelList list;
    Fill(list, {"a", "b", "c", "d", "e"});
    CKVRChannelList selection;
    // Selection entries are matched by position, so they need neither name nor Id.
    for (bool s : k.selected) selection[selection.AddChannel()].Selected = s;
    list.ApplySelection(k.none ? nullptr : &selection);
    EXPECT_EQ(Ids(list), k.kept) << k.name;
  }
}

TEST(KVRChannelList, UniqueDisplayNames) {
  CKVRChannelList list;
  Fill(list, {"A", "B", "A", "A", "", ""});
  list.MakeUniqueNames();
  std::vector<std::string> names;
  for (uint32_t i = 0; i < list.GetCount(); ++i) names.push_back(list[i].DisplayName.CStr());
  // Empty names are counted like others: the second one becomes "@1". The suffix counts earlier
  // channels of the same name, so the third "A" gets 2.
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "A@1", "A@2", "", "@1"}));
  EXPECT_TRUE(list[2].Name == "A");
}

TEST(KVRChannelList, QueriesOverAllChannels) {
  CKVRChannelList list;
  EXPECT_EQ(list.GetMaxLength(), 0u);
  EXPECT_TRUE(list.GetXUnit() == "s");
  EXPECT_EQ(list.GetEarliestStart().GetDayNumber(), 0.0);
  EXPECT_EQ(list.GetEarliestFirstSampleTime().GetDayNumber(), 0.0);

  Fill(list, {"eq", "x", "empty"});
  list[0].XUnit = "ms";
  list[0].StartTime.SetDayNumber(100.0);
  list[0].XOffset = 10;
  list[0].AppendValue(1);
  list[1].XUnit = "s";
  list[1].StartTime.SetDayNumber(100.5);
  list[1].AppendXY(-86400.0, 1);  // one day before its start: the earliest sample
  list[1].AppendXY(0, 2);
  list[2].StartTime.SetDayNumber(50.0);  // earliest start, but no samples
  EXPECT_EQ(list.GetMaxLength(), 2u);
  // With both "ms" and "s" in the list the answer is "s", the same as for an empty list.
  EXPECT_TRUE(list.GetXUnit() == "s");
  EXPECT_EQ(list.GetEarliestStart().GetDayNumber(), 50.0);
  // Channel 1 starts at day 100.5 and its first x is -86400 s, giving 99.5. Channel 2 starts
  // earlier, at day 50, but has no samples and is passed over.
  EXPECT_DOUBLE_EQ(list.GetEarliestFirstSampleTime().GetDayNumber(), 99.5);

  CKVRTimeStamp t;
  t.SetDayNumber(7.0);
  list.SetStartTime(t);
  for (uint32_t i = 0; i < list.GetCount(); ++i) EXPECT_EQ(list[i].StartTime.GetDayNumber(), 7.0);

  CKVRChannelList onlyEmpty;
  onlyEmpty[onlyEmpty.AddChannel()].StartTime.SetDayNumber(3.0);
  // When no channel has a sample, the start time stands in for the first sample time.
  EXPECT_EQ(onlyEmpty.GetEarliestFirstSampleTime().GetDayNumber(), 3.0);
}

TEST(KVRChannelList, AssignMakesCopiesThatOutliveTheSource) {
  CKVRChannelList copy;
  {
    CKVRChannelList source;
    Fill(source, {"a", "b"});
    source[1].AppendValue(5.0);
    copy.Assign(source);
    // Assigning a list to itself must leave its channels intact; the checks after the source is
    // gone rely on that.
    copy.Assign(copy);
  }
  ASSERT_EQ(copy.GetCount(), 2u);
  EXPECT_TRUE(copy[0].Name == "a");
  EXPECT_EQ(copy[1].GetValue(0), 5.0);

  CKVRChannelList moved(std::move(copy));
  EXPECT_EQ(moved.GetCount(), 2u);
  // The moved-from list must be empty, or both destructors would delete the same channels.
  EXPECT_EQ(copy.GetCount(), 0u);
}

TEST(KVRChannelList, DetectEquidistantOnEveryChannel) {
  CKVRChannelList list;
  list.AddChannel();
  list.AddChannel();
  for (double x : {0.0, 2.0, 4.0}) list[1].AppendXY(x, x);
  list.DetectEquidistant();
  EXPECT_EQ(list[1].XMode, KVR_XMODE_EQUIDISTANT);
  // The x values 0, 2, 4 have equal steps, so the explicit form gives way to an interval of 2. The
  // empty channel 0 must pass through the same call unharmed.
  EXPECT_EQ(list[1].Interval, 2.0);
  EXPECT_EQ(list[0].XMode, KVR_XMODE_EQUIDISTANT);
}
