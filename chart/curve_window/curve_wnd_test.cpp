/*
 * Drives the chart window through its public methods and checks the state it reports afterwards.
 * Most tests build channels with the local helper, add them, then compare the whole stack of
 * sub-windows as one string. Others check handles, pixels or process-wide counts of live windows
 * and GDI objects, read before and after a block so that what is left over shows up. Settings are
 * built entry by entry and applied in one call, after which curves, axes and heights are read
 * back. Tests that change the environment or install failures or dialog scripts undo that
 * themselves, since later tests run in the same process.
 */
#include "chart/curve_window/curve_wnd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "chart/curve_window/chart_picture.h"
#include "chart/drawing/chart_helpers.h"
#include "chart/plots/sub_window.h"
#include "platform/dialog.h"
#include "platform/work_count.h"
#include "tests/support/chart_channels.h"

namespace {

struct Spec {
  const char* name;
  const char* unit;
  const char* group = "";
  bool text = false;
};

// Channels of a few samples each, owned by the test.
struct Channels {
  // Held by pointer, so the addresses that List() hands out stay valid while the items vector
  // grows. They end with this object, which is why the tests look up the chart's own copies rather
  // than these.
  std::vector<std::unique_ptr<CKVRChannel>> items;
  explicit Channels(std::initializer_list<Spec> specs) {
    for (const Spec& s : specs) {
      auto c = std::make_unique<CKVRChannel>();
      c->Name = s.name;
      c->Unit = s.unit;
      c->Group = s.group;
      c->IsText = s.text;
      // Each channel holds the samples 0, 1, 2, 3, so a test that uses one as the x channel
      // expects a length of 4.
      for (int i = 0; i < 4; ++i) c->AppendValue(double(i));
      items.push_back(std::move(c));
    }
  }
  std::vector<CKVRChannel*> List() const {
    std::vector<CKVRChannel*> out;
    for (const auto& c : items) out.push_back(c.get());
    return out;
  }
};

// Units of the curves of every sub-window, one string per sub-window, and the
// number of Y axes in brackets: "V,V[1] A[1]".
std::string Layout(const CKVRCurveWnd& chart) {
  // The strings are built from curve names: "u1,u2[1] i[1]" is a first sub-window with two curves
  // on one axis and a second with one curve. A sub-window without curves prints only its brackets,
  // as "[0]".
  std::string out;
  for (int s = 0; s < chart.GetSubWindowCount(); ++s) {
    const CKVRSubWindow* sub = chart.GetSubWindow(s);
    if (s > 0) out += ' ';
    for (int i = 0; i < sub->GetCurveCount(); ++i) {
      if (i > 0) out += ',';
      out += sub->GetCurve(unsigned(i))->GetName().CStr();
    }
    out += '[' + std::to_string(sub->GetAxisCount()) + ']';
  }
  return out;
}

// A window that counts the chart's event 14.
struct CursorListener : CWnd {
  CursorListener() {
    // A window class can be registered only once per process under a name, so the flag lets
    // several listeners be created one after another.
    static bool registered = false;
    if (!registered) {
      WNDCLASS wc;
      wc.lpfnWndProc = AfxWndProc;
      wc.lpszClassName = "KVRCurveWndTestListener";
      ::RegisterClass(&wc);
      registered = true;
    }
    CreateEx(0, "KVRCurveWndTestListener", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
  }
  LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
    // The comparison adds 1 or 0, and the message still goes on to the base class.
    count += message == WM_USER + 14;
    return CWnd::WindowProc(message, w, l);
  }
  int count = 0;
};

}  // namespace

TEST(KVRCurveWnd, ChannelsArePlacedByUnitTextChannelsAloneAndPlacementZeroLast) {
  CKVRCurveWnd chart;
  EXPECT_EQ(Layout(chart), "[0]");  // one empty sub-window to start with
  Channels ch({{"u1", "V"}, {"i", "A"}, {"u2", "V"}, {"link", "", "", true}, {"t", "K"}});
  chart.AddChannels(std::vector<CKVRChannel*>{ch.items[0].get(), ch.items[1].get(), ch.items[2].get()});
  EXPECT_EQ(Layout(chart), "u1,u2[1] i[1]");
  const CKVRSubWindow* first = chart.GetSubWindow(0);
  EXPECT_EQ(first->GetCurve(0)->GetYAxis(), first->GetCurve(1)->GetYAxis());
  // The text channel is put at index 2, one past the two existing sub-windows, and so opens a
  // third.
  chart.AddChannel(ch.items[3].get(), 2, 2);
  EXPECT_EQ(Layout(chart), "u1,u2[1] i[1] link[1]");
  EXPECT_EQ(chart.GetSubWindow(2)->GetCurve(0)->GetStyle(), 18);  // a link text channel
  chart.AddChannel(ch.items[4].get(), 0, 2);  // placement 0: the last sub-window, a new axis for K
  EXPECT_EQ(Layout(chart), "u1,u2[1] i[1] link,t[2]");
  // The chart keeps copies: the caller's channels are never referred to.
  EXPECT_EQ(chart.GetChannelCopies().GetCount(), 5u);
  for (int i = 0; i < chart.GetCurveCount(); ++i)
    EXPECT_TRUE(chart.OwnsChannel(chart.GetCurve(i, true)->GetChannel()));
  // Index 9 lies past the stack and -1 before it. Both are refused with -1, and no curve is added.
  EXPECT_EQ(chart.AddCurve(ch.items[0].get(), 9, 0), -1);
  EXPECT_EQ(chart.AddCurve(ch.items[0].get(), -1, 0), -1);
  // The second argument is where the search starts. -3 still finds "A" in sub-window 1, while
  // starting at 1 misses "V", which is only in sub-window 0.
  EXPECT_EQ(chart.FindSubWindowByUnit("A", -3), 1);
  EXPECT_EQ(chart.FindSubWindowByUnit("a", 0), -1);  // units compare exactly
  EXPECT_EQ(chart.FindSubWindowByUnit("V", 1), -1);
}

TEST(KVRCurveWnd, RemovingTheLastCurveKeepsOrDropsTheEmptySubWindow) {
  struct Case {
    bool keepEmpty;
    int xType;
    int subWindows;
    // With the first flag false the chart ends with one empty sub-window, with true it ends with
    // none. The X axis object is replaced only in the first case, where the flag is false and the
    // axis type is 1.
    bool newXAxis;
  } cases[] = {{false, 1, 1, true}, {false, 0, 1, false}, {true, 1, 0, false}};
  for (const Case& c : cases) {
    CKVRCurveWnd chart;
    Channels ch({{"u", "V"}});
    chart.AddChannels(ch.List());
    chart.SetXAxisType(c.xType, false);
    // Kept for comparing addresses only. The axis behind it may be gone after the removal, so it
    // must not be dereferenced.
    const CKVRXAxis* before = chart.GetXAxis();
    chart.RemoveCurve(0, c.keepEmpty, true, false);
    EXPECT_EQ(chart.GetCurveCount(), 0);
    EXPECT_EQ(chart.GetSubWindowCount(), c.subWindows);
    EXPECT_EQ(chart.GetXAxis() != before, c.newXAxis);
    EXPECT_EQ(chart.GetChannelCopies().GetCount(), 0u);  // dropped with the curve
  }
  CKVRCurveWnd chart;
  Channels ch({{"u", "V"}, {"i", "A"}});
  chart.AddChannels(ch.List());
  CKVRChannel* copy = chart.GetCurve(1, true)->GetChannel();
  // This takes the curve out but leaves the chart owning the copy, so the pointer stays valid
  // until the drop below. That drop leaves one copy, the one for "u", hence the result 1.
  chart.RemoveChannel(copy, false, false, false);
  EXPECT_EQ(Layout(chart), "u[1]");
  EXPECT_TRUE(chart.OwnsChannel(copy));  // kept without dropping
  EXPECT_EQ(chart.DropOwnedChannel(copy), 1);
  EXPECT_EQ(chart.DropOwnedChannel(copy), 1);  // no longer a copy: the count
  chart.RemoveCurve(5, false, false, false);   // no such curve
  EXPECT_EQ(Layout(chart), "u[1]");
}

TEST(KVRCurveWnd, ChartModesChooseTheXCurveAndRestoreIt) {
  {
    CKVRCurveWnd chart;
    Channels ch({{"a", "V"}});
    chart.AddChannels(ch.List());
    // The chart refuses the mode and stays in mode 0 with the curve in its normal state 1, because
    // a curve drawn over x needs a second one to supply x.
    chart.SetChartMode(1, -1, "");
    EXPECT_EQ(chart.GetChartMode(), 0);  // one curve cannot be its own x
    EXPECT_EQ(chart.GetCurve(0, true)->GetState(), 1);
  }
  CKVRCurveWnd chart;
  Channels ch({{"a", "V"}, {"b", "V"}, {"c", "A"}});
  chart.AddChannels(ch.List());
  chart.EnableDrawing(false, false);  // no autoscaling: the range the mode sets stays
  chart.SetXAxisRange(3.0, 4.0, 0, false);
  // With an empty name the last curve becomes the x curve. It goes to state 2 and its channel is
  // the chart's x channel, while the range 3 to 4 set above is replaced by 0 to 10.
  chart.SetChartMode(1, -1, "");
  EXPECT_EQ(chart.GetChartMode(), 1);
  CKVRPlot* last = chart.GetCurve(2, true);
  EXPECT_EQ(last->GetState(), 2);
  EXPECT_EQ(chart.GetXChannel(), last->GetChannel());
  EXPECT_EQ(chart.GetXAxis()->GetMin(), 0.0);
  EXPECT_EQ(chart.GetXAxis()->GetMax(), 10.0);
  EXPECT_EQ(chart.GetXChannelLength(), 4);
  EXPECT_FALSE(chart.IsEmpty());
  // Naming another curve hands the role over: the former x curve returns to state 1 and "a" takes
  // state 2.
  chart.SetChartMode(1, -1, "a");  // modes 1 and 3 always apply again
  EXPECT_EQ(last->GetState(), 1);
  EXPECT_EQ(chart.GetCurve(0, true)->GetState(), 2);
  // Going back to mode 0 must undo both effects: every curve is in state 1 again and the X axis
  // has type 1.
  chart.SetChartMode(0, -1, "");
  EXPECT_EQ(chart.GetChartMode(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(chart.GetCurve(i, true)->GetState(), 1);
  EXPECT_EQ(chart.GetXAxis()->GetType(), 1);

  // Mode 4 affects the whole chart: every curve gets style 17, the X axis becomes type 0 ending at
  // 1, and the grid is switched off.
  chart.SetChartMode(4, -1, "");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(chart.GetCurve(i, true)->GetStyle(), 17);
  EXPECT_EQ(chart.GetXAxis()->GetType(), 0);
  EXPECT_EQ(chart.GetXAxis()->GetMax(), 1.0);
  EXPECT_FALSE(chart.GetSettings().GridVisible);
  // 255 is pure red, as a COLORREF keeps red in its lowest byte. Only the first curve is given it
  // here, the second keeps the default colour for index 1.
  EXPECT_EQ(chart.GetAutoCurveColor(chart.GetCurve(0, true)), 255u);
  EXPECT_EQ(chart.GetAutoCurveColor(chart.GetCurve(1, true)), DefaultCurveColor(1));
  chart.GetCurve(1, true)->SetColor(RGB(1, 2, 3), false);
  EXPECT_EQ(chart.GetAutoCurveColor(chart.GetCurve(1, true)), COLORREF(-1));  // a colour of its own
  EXPECT_EQ(chart.GetCurve(1, true)->GetColor(), int(RGB(1, 2, 3)));
}

TEST(KVRCurveWnd, AutomaticColoursCountEveryCurveBefore) {
  CKVRCurveWnd chart;
  Channels ch({{"c0", "V"},
               {"c1", "V"},
               {"c2", "V"},
               {"c3", "V"},
               {"c4", "V"},
               {"c5", "V"},
               {"c6", "V"},
               {"c7", "V"},
               {"c8", "V"},
               {"c9", "V"},
               {"c10", "V"},
               {"c11", "V"},
               {"c12", "V"},
               {"c13", "V"},
               {"c14", "V"},
               {"c15", "V"},
               {"c16", "V"}});
  chart.AddChannels(ch.List());
  chart.GetCurve(3, true)->SetState(3, false);  // hidden from the legend, still counted
  // Seventeen curves make 16 the last index. Were the hidden curve 3 left out of the count, this
  // curve would get the colour for 15.
  EXPECT_EQ(chart.GetAutoCurveColor(chart.GetCurve(16, true)), DefaultCurveColor(16));
  // The flag decides whether hidden curves count. With false, curve 3 is passed over, so later
  // curves move down by one: 15 finds the curve at 16, and 16 finds nothing.
  EXPECT_EQ(chart.GetCurve(15, false), chart.GetCurve(16, true));
  EXPECT_EQ(chart.GetCurve(16, false), nullptr);
  // This plot is built with the chart as its parent but was never added to a sub-window, so it has
  // no position to derive a colour from.
  CKVRPlot stranger(&chart);
  EXPECT_EQ(chart.GetAutoCurveColor(&stranger), COLORREF(-1));
}

namespace {
// Appends a PLOT entry and returns it, so that a caller can set further fields in the same
// statement, such as a limit or the visibility.
CKVRPlotSettings& AddPlot(CKVRCurveSettings& s, int yIndex, const char* name, const char* group, int style) {
  CKVRPlotSettings& p = s.Plots.Add();
  // The index refers to a Y-axis entry by its position and is stored in 16 bits, so test values
  // must stay below 32768.
  p.YIndex = int16_t(yIndex);
  p.Name = name;
  p.Group = group;
  p.PlotStyle = style;
  return p;
}
// Appends a Y-axis entry. Its position in the list is what the YIndex of a PLOT entry refers to,
// so the order of these calls matters.
CKVRYAxisSettings& AddYAxis(CKVRCurveSettings& s, int subIndex, const char* unit) {
  CKVRYAxisSettings& y = s.YAxes.Add();
  y.SubIndex = subIndex;
  y.Unit = unit;
  return y;
}
}  // namespace

TEST(KVRCurveWnd, SettingsRebuildTheStackFromTheirEntries) {
  CKVRCurveWnd chart;
  Channels ch({{"p", "bar", "left"}, {"p", "bar", "right"}, {"q", "V"}, {"r", "V"}});
  chart.AddChannels(ch.List());
  CKVRCurveSettings s;
  AddYAxis(s, 2, "bar");
  // Same name, different groups: each entry takes its own channel, and the
  // entry's position decides first.
  AddPlot(s, 0, "p", "right", 3);
  // The limit checks that nested data travels with its entry: 7.5 must end on the "left" curve,
  // which is second in the sub-window although its channel was added first.
  AddPlot(s, 0, "p", "left", 4).Limits.Add().Value = 7.5;
  AddPlot(s, 0, "missing", "", 9);  // no such channel: skipped
  s.SubWindows.Add();
  s.SubWindows.Add();
  // Heights are looked up by SubIndex, not by position in the finished stack. The axis entry names
  // index 2, so the one sub-window built from entries gets 2.5, while the one placed by unit keeps
  // 1.0.
  s.SubWindows.Add().RelativeHeight = 2.5;
  chart.SetCurveSettings(s, false, false);
  // SubIndex 2 leaves one sub-window for the entries; q and r, which no entry
  // takes, are placed by unit after it.
  EXPECT_EQ(Layout(chart), "p,p[1] q,r[1]");
  const CKVRSubWindow* sub = chart.GetSubWindow(0);
  EXPECT_EQ(sub->GetCurve(0)->GetGroupName(), "right");
  EXPECT_EQ(sub->GetCurve(0)->GetStyle(), 3);
  EXPECT_EQ(sub->GetCurve(1)->GetGroupName(), "left");
  EXPECT_EQ(sub->GetCurve(1)->GetStyle(), 4);
  ASSERT_EQ(sub->GetCurve(1)->GetLimitCount(), 1);
  EXPECT_EQ(sub->GetCurve(1)->GetLimit(0)->m_value, 7.5);
  EXPECT_EQ(sub->GetCurve(0)->GetYAxis(), sub->GetCurve(1)->GetYAxis());  // one axis per entry
  EXPECT_EQ(sub->GetRelativeHeight(), 2.5);
  EXPECT_EQ(chart.GetSubWindow(1)->GetRelativeHeight(), 1.0);
  EXPECT_EQ(chart.GetChannelCopies().GetCount(), 4u);  // nothing lost, nothing copied twice
}

TEST(KVRCurveWnd, AnEntryWhoseOwnCopyIsTakenGetsTheFirstFreeCopyOfItsName) {
  CKVRCurveWnd chart;
  Channels ch({{"a", "V0"}, {"x", "V1"}, {"a", "V2"}, {"a", "V3"}});
  chart.AddChannels(ch.List());
  CKVRCurveSettings s;
  AddYAxis(s, 0, "V");
  AddYAxis(s, 0, "V");
  AddPlot(s, 1, "a", "", 5);  // later, with the second axis: its own copy is taken by then
  AddPlot(s, 0, "a", "", 6);  // its own copy is "x": the first "a"
  AddPlot(s, 0, "a", "", 7);  // its own copy
  // Plots are taken axis by axis. On axis 0, entry 1 finds "x" at its own position and takes the
  // first "a" (V0), then entry 2 takes its own copy (V2). On axis 1, entry 0 finds V0 gone and
  // takes V3. Channel "x" is left over and gets a sub-window by unit.
  chart.SetCurveSettings(s, false, false);
  EXPECT_EQ(Layout(chart), "a,a,a[2] x[1]");
  const CKVRSubWindow* sub = chart.GetSubWindow(0);
  std::string taken;
  // The unit tells the three channels named "a" apart, and the style shows which entry each one
  // went to.
  for (int i = 0; i < sub->GetCurveCount(); ++i)
    taken += std::string(sub->GetCurve(unsigned(i))->GetChannel()->Unit.CStr()) + ":" +
             std::to_string(sub->GetCurve(unsigned(i))->GetStyle()) + " ";
  EXPECT_EQ(taken, "V0:6 V2:7 V3:5 ");
  // Both axis entries have SubIndex 0 and the same unit, yet they stay two axes in one sub-window.
  EXPECT_NE(sub->GetCurve(1)->GetYAxis(), sub->GetCurve(2)->GetYAxis());
}

TEST(KVRCurveWnd, SubIndicesFromAFileStayBoundedAndOrdered) {
  struct Case {
    int first, second;
    const char* layout;
  } cases[] = {
      {-1, 0, "a,b[2]"},             // a negative index counts as 0
      {2147483647, 5, "b[1] a[1]"},  // huge: no allocation, ascending order
      {7, 3, "b[1] a[1]"},
  };
  // Only the order of the indices counts, not the gaps. With 7 and 3, the axis of "b" has the
  // smaller index and comes first, and two sub-windows result rather than eight.
  for (const Case& c : cases) {
    CKVRCurveWnd chart;
    Channels ch({{"a", "V"}, {"b", "A"}});
    chart.AddChannels(ch.List());
    CKVRCurveSettings s;
    AddYAxis(s, c.first, "V");
    AddYAxis(s, c.second, "A");
    AddPlot(s, 0, "a", "", 0);
    AddPlot(s, 1, "b", "", 0);
    chart.SetCurveSettings(s, false, false);
    EXPECT_EQ(Layout(chart), c.layout) << c.first << " " << c.second;
  }
}

namespace {
// The work counted while n channels of a unit each take settings with an
// entry for each of them, the PLOT entries in reverse order, so that none
// finds its channel at its own position, and each Y-axis entry with a second
// PLOT entry that names no channel.
uint64_t SettingsWork(int n, bool subWindowEach, bool rearrange) {
  test::ChartChannels channels(n, 2, [](int k, int i) { return double(k + i); });
  CKVRCurveWnd chart;
  // Nothing renders while drawing is off, so painting adds no work to the count.
  chart.EnableDrawing(false, false);
  chart.AddChannels(channels.List());
  CKVRCurveSettings s;
  for (int k = 0; k < n; ++k) {
    AddYAxis(s, subWindowEach ? k : 0, ("u" + std::to_string(k)).c_str());
    // Entry k asks for channel n-1-k: with 60 channels, entry 0 wants "c59" and entry 59 wants
    // "c0". Visible alternates with k, so the state of the first curve shows whether the right
    // entry reached it.
    AddPlot(s, k, ("c" + std::to_string(n - 1 - k)).c_str(), "", 3).Visible = k % 2;
    AddPlot(s, k, "missing", "", 4);
    s.SubWindows.Add().RelativeHeight = 2.0;
  }
  // Both counters keep running, so the work of the call is the difference. Adding the channels
  // happens earlier and is left out.
  const uint64_t before = g_workCount.Total() + KVRCurveVisits();
  chart.SetCurveSettings(s, rearrange, rearrange);
  const uint64_t work = g_workCount.Total() + KVRCurveVisits() - before;
  EXPECT_EQ(chart.GetCurveCount(), n);
  // Rearranging ignores the sub-window indices and places by unit. As every channel has its own
  // unit, that gives n sub-windows, and only the case with neither flag set ends with one.
  EXPECT_EQ(chart.GetSubWindowCount(), subWindowEach || rearrange ? n : 1);
  const CKVRPlot* first = chart.GetSubWindow(0)->GetCurve(0);
  // Without rearranging, the first curve comes from entry 0, which names the last channel and is
  // invisible. With rearranging, "c0" leads, and its entry n-1 gives state 1 for an even n.
  EXPECT_EQ(first->GetName(), rearrange ? "c0" : ("c" + std::to_string(n - 1)).c_str());
  EXPECT_EQ(first->GetState(), rearrange ? (n - 1) % 2 : 0);
  if (!rearrange) {
    EXPECT_EQ(first->GetStyle(), 3);
    EXPECT_EQ(chart.GetSubWindow(chart.GetSubWindowCount() - 1)->GetRelativeHeight(), 2.0);
  }
  return work;
}
}  // namespace

TEST(KVRCurveWnd, SettingsForManyChannelsCostInProportionToTheirNumber) {
  struct Case {
    bool subWindowEach, rearrange;
  } cases[] = {{true, false}, {false, false}, {true, true}};
  for (const Case& c : cases) {
    const uint64_t small = SettingsWork(60, c.subWindowEach, c.rearrange);
    const uint64_t large = SettingsWork(480, c.subWindowEach, c.rearrange);
    // A count of 0 would mean that nothing was measured and would make the division below
    // meaningless.
    ASSERT_GT(small, 0u);
    // There are 8 times as many channels, so linear work gives a ratio near 8 and quadratic work
    // one near 64. The bound of 16 leaves room for overhead and still catches a search through all
    // channels for each entry.
    EXPECT_LT(double(large) / double(small), 16.0)
        << "sub-window each " << c.subWindowEach << ", rearrange " << c.rearrange << ": " << small
        << " for 60 channels, " << large << " for 480";
  }
}

TEST(KVRCurveWnd, DefaultSettingsRePlaceEveryCurveAsAddingWould) {
  CKVRCurveWnd chart;
  Channels ch({{"u1", "V"}, {"i", "A"}, {"u2", "V"}});
  chart.AddChannels(ch.List());
  chart.ArrangeCurves(3, false, false);  // one sub-window per curve, in curve order
  EXPECT_EQ(Layout(chart), "u1[1] u2[1] i[1]");
  chart.ArrangeCurves(7, false, true);  // no such arrangement: the curves stay
  EXPECT_EQ(Layout(chart), "u1[1] u2[1] i[1]");
  // Settings without entries discard the arrangement made above and place the curves by unit
  // again, so "u1" and "u2" share an axis once more.
  chart.SetCurveSettings(CKVRCurveSettings(), false, false);
  EXPECT_EQ(Layout(chart), "u1,u2[1] i[1]");
  // Arrangement 2 puts all curves in one sub-window with an axis each, three here. Arrangement 4
  // also uses one sub-window but an axis per unit, so V and A make two.
  chart.ArrangeCurves(2, false, false);
  EXPECT_EQ(Layout(chart), "u1,u2,i[3]");
  chart.ArrangeCurves(4, false, false);
  EXPECT_EQ(Layout(chart), "u1,u2,i[2]");

  // With rearranging, PLOT entries only switch curves on and off, by name.
  CKVRCurveSettings s;
  // The entries refer to no axis (-1) and stand in another order than the curves, so only the name
  // can match them. "u2" has no entry and stays on.
  AddPlot(s, -1, "i", "", 0).Visible = 0;
  AddPlot(s, -1, "u1", "", 0).Visible = 0;
  chart.SetCurveSettings(s, true, true);
  EXPECT_EQ(chart.FindCurveByName("i")->GetState(), 0);
  EXPECT_EQ(chart.FindCurveByName("u1")->GetState(), 0);
  EXPECT_EQ(chart.FindCurveByName("u2")->GetState(), 1);
}

TEST(KVRCurveWnd, TheXAxisTakesItsSettingsWithTheStandardLabelsFlag) {
  CKVRCurveWnd chart;
  Channels ch({{"a", "V"}});
  chart.AddChannels(ch.List());
  CKVRCurveSettings s;
  s.XAxis.OnlyStandard = true;
  s.XAxis.Rotation = 45;
  chart.SetCurveSettings(s, false, false);
  EXPECT_TRUE(chart.GetXAxis()->m_onlyStandard);
  EXPECT_EQ(chart.GetXAxis()->m_rotation, 45);
  // Applied a second time with the flag cleared, to show that settings overwrite the flag instead
  // of only ever setting it.
  s.XAxis.OnlyStandard = false;
  chart.SetCurveSettings(s, false, false);
  EXPECT_FALSE(chart.GetXAxis()->m_onlyStandard);
}

TEST(KVRCurveWnd, OrientationMapsBetweenWindowAndChart) {
  CKVRCurveWnd chart;
  // The frame takes 20 of the width and 43 of the height, so 220 x 143 leaves the round client
  // size that the sums below rely on.
  ASSERT_TRUE(chart.Create("t", 220, 143));  // client 200 x 100
  EXPECT_EQ(chart.ChartToWindow(POINT{3, 4}).x, 3);
  chart.SetOrientation(1, true);
  EXPECT_EQ(chart.GetChartRect().Width(), 100);  // laid out turned
  EXPECT_EQ(chart.GetChartRect().Height(), 200);
  // When turned, chart x is window y, and chart y is the window width less window x: (30, 40)
  // becomes (40, 170). The way back gives 200 - 170 = 30 and 40.
  const POINT c = chart.WindowToChart(POINT{30, 40});
  EXPECT_EQ(c.x, 40);
  EXPECT_EQ(c.y, 200 - 30);
  const POINT back = chart.ChartToWindow(c);
  EXPECT_EQ(back.x, 30);
  EXPECT_EQ(back.y, 40);
  // Turned, this counts the second value back from the window width, 200 - 7 = 193, while the call
  // below picks the first value as it is.
  EXPECT_EQ(chart.RotatedCoord(5, 7), 193);
  EXPECT_EQ(chart.ByOrientation(5, 7), 5);
}

// The axes read the chart's orientation and language where the chart keeps
// them, before any layout: a turn without redraw turns a cursor label at
// once, and the language a new chart takes writes its dates.
TEST(KVRCurveWnd, PartsReadTheOrientationAndLanguageTheChartHasNow) {
  CKVRCurveWnd chart;
  ASSERT_TRUE(chart.Create("t", 220, 143));  // client 200 x 100, laid out once
  CKVRIntRect straight, turned;
  CKVRString text, unit;
  chart.GetXAxis()->GetCursorLabelRect(100, straight, text, unit);
  // Without a redraw no new layout is made, so the label can only turn if the axis reads the
  // orientation from the chart at the time of the call.
  chart.SetOrientation(1, false);
  chart.GetXAxis()->GetCursorLabelRect(100, turned, text, unit);
  // Mapping a rectangle through the turn can swap its edges, so the two are compared in normalized
  // form.
  EXPECT_EQ(turned.EqualsNormalized(chart.ChartToWindowRect(straight)), 1);
  EXPECT_EQ(turned.EqualsNormalized(straight), 0);

  const char* saved = std::getenv("LC_ALL");
  // The value is copied because the text returned by getenv may be overwritten or freed by the
  // setenv calls below.
  const std::string keep = saved != nullptr ? saved : "";
  struct Case {
    const char* locale;
    const char* days;
  } cases[] = {{"de_DE.UTF-8", " 2T 00:00:00"}, {"C", " 2d 00:00:00"}};
  for (const Case& c : cases) {
    setenv("LC_ALL", c.locale, 1);
    // Built after the variable is set, because a chart picks its language when it is constructed.
    CKVRCurveWnd fresh;
    CKVRXAxis& axis = *fresh.GetXAxis();
    axis.SetType(3);
    axis.SetRange(0, 4 * 86400.0, 0, false);
    // 2 * 86400 seconds are exactly two days, so the time part is zero and only the letter for the
    // day differs between the languages.
    axis.FormatValue(2 * 86400.0, text, unit, 0);
    EXPECT_STREQ(text.CStr(), c.days) << c.locale;
  }
  // A variable that was not set before is removed again, as an empty value is not the same as
  // none.
  if (saved != nullptr)
    setenv("LC_ALL", keep.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

TEST(KVRCurveWnd, TheHiddenRoadGivesAPictureOfTheRequestedSize) {
  // Counted before any chart exists and compared after the inner block, when the charts and pixel
  // buffers are destroyed.
  const int windows = KVRLiveWindowCount();
  const int objects = KVRLiveGdiObjectCount();
  Channels ch({{"u", "V"}, {"i", "A"}});
  CKVRCurveSettings settings;
  settings.BackgroundColor = int32_t(RGB(10, 20, 30));
  {
    CKVRCurveWnd early;
    early.EnableDrawing(true, true);  // before Create only the flag
    EXPECT_FALSE(early.IsCreated());
    CKVRPixelBuffer none;
    // Without a window there is no picture, and the buffer stays without pixels.
    early.GetPicture(none);
    EXPECT_FALSE(none.HasPixels());

    CKVRCurveWnd a, b;
    CKVRPixelBuffer pa, pb;
    ASSERT_TRUE(DrawChartPicture(a, ch.List(), settings, 320, 200, pa));
    // A second chart: the class is registered already.
    ASSERT_TRUE(DrawChartPicture(b, ch.List(), settings, 64, 48, pb));
    EXPECT_EQ(a.GetChartRect().Width(), 320);
    EXPECT_EQ(a.GetChartRect().Height(), 200);
    ASSERT_EQ(pa.GetWidth(), 320);
    ASSERT_EQ(pa.GetHeight(), 200);
    ASSERT_EQ(pb.GetWidth(), 64);
    ASSERT_EQ(pb.GetHeight(), 48);
    // The mask drops the top byte of the pixel, which is not part of the colour. One picture is
    // checked at its first pixel and the other at its last, so a buffer filled only in part would
    // fail.
    EXPECT_EQ(pa.GetPixels()[0] & 0xFFFFFF, RGB(10, 20, 30));
    EXPECT_EQ(pb.GetPixels()[64 * 48 - 1] & 0xFFFFFF, RGB(10, 20, 30));
    EXPECT_FALSE(::IsWindowVisible(a.m_hWnd));
    EXPECT_EQ(a.RegisterWndClass(nullptr), -1);  // exists: refused, and nobody minds
  }
  EXPECT_EQ(KVRLiveWindowCount(), windows);
  EXPECT_EQ(KVRLiveGdiObjectCount(), objects);
}

TEST(KVRCurveWnd, WhileDrawingIsOffNothingRendersButTheBufferFollowsTheOrientation) {
  CKVRCurveWnd chart;
  // Set before the window exists, so that the first picture is red and a later blue one proves
  // that a drawing took place.
  chart.Settings().BackgroundColor = int32_t(RGB(255, 0, 0));
  ASSERT_TRUE(chart.Create("t", 220, 143));  // client 200 x 100
  CKVRPixelBuffer picture;
  chart.GetPicture(picture);
  ASSERT_EQ(picture.GetWidth(), 200);
  EXPECT_EQ(picture.GetPixels()[0] & 0xFFFFFF, RGB(255, 0, 0));
  chart.EnableDrawing(false, false);
  chart.Settings().BackgroundColor = int32_t(RGB(0, 0, 255));
  chart.SetGradientBackground(true, true);  // asks for a redraw: none while drawing is off
  chart.GetPicture(picture);
  EXPECT_EQ(picture.GetPixels()[0] & 0xFFFFFF, RGB(255, 0, 0));
  // The turn swaps the chart's sides even though drawing is off, so that the next drawing finds a
  // buffer of the right shape.
  chart.SetOrientation(1, true);
  EXPECT_EQ(chart.GetChartRect().Width(), 100);  // re-created turned, still not drawn
  EXPECT_EQ(chart.GetChartRect().Height(), 200);
  // Switching drawing on again makes the pending blue visible. The last pixel is checked at index
  // 100 * 200 - 1.
  chart.EnableDrawing(true, false);
  chart.GetPicture(picture);
  EXPECT_EQ(picture.GetWidth(), 200);  // the turned picture has the window's shape
  EXPECT_EQ(picture.GetHeight(), 100);
  EXPECT_EQ(picture.GetPixels()[100 * 200 - 1] & 0xFFFFFF, RGB(0, 0, 255));
  // Sizes of 0 or less ask for the default size.
  CKVRCurveWnd byDefault;
  // 780 x 557 plus the frame's 20 and 43 is a default outer size of 800 x 600.
  ASSERT_TRUE(byDefault.Create("d", 0, -5));
  EXPECT_EQ(byDefault.GetChartRect().Width(), 780);
  EXPECT_EQ(byDefault.GetChartRect().Height(), 557);
}

TEST(KVRCurveWnd, AFailedCreateLeavesAHarmlessChart) {
  const int windows = KVRLiveWindowCount();
  CKVRCurveWnd chart;
  // Makes the next window creation fail. It is set back to 0 right after the attempt, so that
  // later tests can create windows.
  KVRFailWindowCreations(1);
  EXPECT_FALSE(chart.Create("t", 100, 100));
  KVRFailWindowCreations(0);
  EXPECT_FALSE(chart.IsCreated());
  Channels ch({{"u", "V"}});
  // From here on each call runs on a chart without a window handle. Data and settings must still
  // be accepted, and whatever would draw or invalidate must do nothing.
  chart.EnableDrawing(false, false);
  chart.AddChannels(ch.List());
  chart.SetCurveSettings(CKVRCurveSettings(), false, false);
  chart.SetGradientBackground(false, true);
  chart.SetOrientation(1, true);
  chart.EnableDrawing(true, true);
  CKVRPixelBuffer picture;
  chart.GetPicture(picture);
  EXPECT_FALSE(picture.HasPixels());
  chart.CloseChart();
  EXPECT_EQ(KVRLiveWindowCount(), windows);
}

TEST(KVRCurveWnd, ClosingDestroysTheWindowAndManyChartsLeaveNothingBehind) {
  const int windows = KVRLiveWindowCount();
  const int objects = KVRLiveGdiObjectCount();
  Channels ch({{"u", "V"}, {"i", "A"}});
  for (int i = 0; i < 40; ++i) {
    CKVRCurveWnd chart;
    ASSERT_TRUE(chart.Create("t", 120, 90));
    chart.AddChannels(ch.List());
    // Half of the charts are closed by message and the others go out of scope with their window
    // open. Both ways must release the same windows and GDI objects.
    if (i % 2 == 0) {
      chart.SendMessage(WM_CLOSE);
      EXPECT_FALSE(chart.IsCreated());
      EXPECT_EQ(chart.m_hWnd, nullptr);
    }
  }
  EXPECT_EQ(KVRLiveWindowCount(), windows);
  EXPECT_EQ(KVRLiveGdiObjectCount(), objects);
}

TEST(KVRCurveWnd, ClosingAHostedChartLeavesTheHostsWindow) {
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, KVR_SCROLLBAR_CLASS, "", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
  CKVRCurveWnd chart;
  ASSERT_TRUE(chart.Create("t", 100, 100));
  chart.SetHost(nullptr, host.m_hWnd);
  EXPECT_EQ(chart.GetTargetWnd(), host.m_hWnd);
  // Saved first, because the chart's own handle is cleared once its window is destroyed.
  HWND own = chart.m_hWnd;
  chart.CloseChart();
  EXPECT_TRUE(IsWindow(host.m_hWnd));
  EXPECT_FALSE(IsWindow(own));
  EXPECT_FALSE(chart.IsCreated());
}

// Clearing the chart ends what still runs on it first: the cursors go off
// with event 14, and a modal dialog that the host clears the chart from is
// closed, its run ending as cancelled before the dialog is deleted.
TEST(KVRCurveWnd, RemoveAllSwitchesTheCursorsOffAndEndsARunningDialog) {
  enum Dialog { kNone, kYAxis, kClipboard };
  struct Case {
    const char* name;
    int cursors;
    Dialog dialog;
  };
  const Case cases[] = {{"one cursor", 1, kNone},
                        {"two cursors", 2, kNone},
                        {"Y-axis dialog", 0, kYAxis},
                        {"clipboard dialog", 0, kClipboard},
                        {"Y-axis dialog with a cursor", 1, kYAxis}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Channels ch({{"u", "V"}, {"i", "A"}});
    CKVRCurveWnd chart;
    ASSERT_TRUE(chart.Create("t", 400, 300));
    chart.AddChannels(ch.List());
    CursorListener listener;
    chart.AddListener(14, WM_USER + 14, listener.m_hWnd);
    if (c.cursors == 1) chart.SetSingleCursor(POINT{150, 100});
    if (c.cursors == 2) chart.SetDoubleCursors(POINT{150, 100}, true);
    ASSERT_EQ(chart.GetCursorMode(), c.cursors);
    // Delivers what switching the cursors on has posted. Only then is the count reset, so that it
    // covers the clear alone.
    KVRPumpMessages();
    listener.count = 0;
    if (c.dialog == kNone) {
      chart.RemoveAll(true);
    } else {
      bool endedByTheClear = false;
      // The script runs inside the modal loop of the dialog opened below, so the clear happens
      // while that call is still on the stack. The captured locals outlive it because the call
      // returns before the block ends.
      KVRPushDialogScript([&](HWND dialog, UINT) {
        chart.RemoveAll(true);
        endedByTheClear = !IsWindowVisible(dialog);
      });
      const int result = c.dialog == kYAxis ? chart.OpenYAxisDialog(chart.GetSubWindow(0)->GetAxis(0))
                                            : chart.AskClipboardSize();
      EXPECT_TRUE(endedByTheClear);
      EXPECT_EQ(result, IDCANCEL);
      EXPECT_TRUE(IsWindowEnabled(chart.m_hWnd)) << "the run gave the chart its input back";
    }
    KVRPumpMessages();
    // One event is expected however many cursors were on, and none if there was no cursor.
    EXPECT_EQ(listener.count, c.cursors > 0 ? 1 : 0);
    EXPECT_EQ(chart.GetCursorMode(), 0);
    EXPECT_EQ(chart.GetCursorDialog(), nullptr);
    EXPECT_EQ(chart.GetYAxisDialog(), nullptr);
    EXPECT_EQ(chart.GetClipDialog(), nullptr);
    EXPECT_EQ(chart.GetCurveCount(), 0);
    EXPECT_EQ(chart.GetSubWindowCount(), 1);
    // Drops a script that was not used, which would otherwise run on a dialog of the next case.
    KVRClearDialogScripts();
  }
}

TEST(KVRChartTexts, TextsComeInGermanAndEnglish) {
  EXPECT_EQ(LoadResText(10132, 0), "Abbrechen");
  EXPECT_EQ(LoadResText(10132, 1), "Cancel");
  // The escape ends before the "h", which is not a hex digit, so the text holds the single Latin-1
  // byte F6.
  EXPECT_EQ(LoadResText(10143, 0), "H\xF6he (cm)");  // Latin-1
  // Index 0 is German and 1 is English. Another index or an unknown number gives an empty text
  // instead of failing.
  EXPECT_EQ(LoadResText(10132, 2), "");              // no third language
  EXPECT_EQ(LoadResText(12345, 0), "");
  const char* saved = std::getenv("LC_ALL");
  const std::string keep = saved != nullptr ? saved : "";
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  EXPECT_EQ(GetLanguageIndex(), 0);
  EXPECT_EQ(CKVRCurveWnd().GetLanguage(), 0);
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(GetLanguageIndex(), 1);
  if (saved != nullptr)
    setenv("LC_ALL", keep.c_str(), 1);
  else
    unsetenv("LC_ALL");
}
