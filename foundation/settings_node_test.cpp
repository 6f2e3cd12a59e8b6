/*
 * Checks child lookup, clearing and the release of deep trees on a root that lives in the test's
 * frame. Children come from new and pass to the tree with AddChild, so the tests never delete
 * them.
 */
#include "foundation/settings_node.h"

#include <gtest/gtest.h>

namespace {

// The caller owns the returned node until AddChild takes it over.
CKVRSettingsNode* Named(const char* name) {
  CKVRSettingsNode* node = new CKVRSettingsNode;
  node->SetName(name);
  return node;
}

TEST(KVRSettingsNode, FindChildTakesTheFirstExactName) {
  CKVRSettingsNode root;
  CKVRSettingsNode* first = Named("PLOT_000");
  EXPECT_EQ(root.AddChild(first), 0);
  EXPECT_EQ(root.AddChild(Named("PLOT_000")), 1);
  EXPECT_EQ(root.AddChild(Named("Plot_001")), 2);
  // A refused null takes up no index, so the count stays at 3.
  EXPECT_EQ(root.AddChild(nullptr), -1);
  EXPECT_EQ(root.GetChildCount(), 3);

  EXPECT_EQ(root.FindChild("PLOT_000"), first);
  EXPECT_EQ(root.FindChild("plot_000"), nullptr);
  // The stored name is "Plot_001", so a difference in case alone is a miss.
  EXPECT_EQ(root.FindChild("PLOT_001"), nullptr);
  EXPECT_EQ(root.FindChild("Plot_001"), root.GetChild(2));
  EXPECT_EQ(root.GetChild(3), nullptr);
}

TEST(KVRSettingsNode, ClearDropsDescendantsAndAttributesOnly) {
  CKVRSettingsNode root;
  root.SetName("root");
  root.SetText("text");
  root.GetAttributes().SetText("a", "1");
  CKVRSettingsNode* child = Named("child");
  child->AddChild(Named("grandchild"));
  root.AddChild(child);

  root.Clear();
  EXPECT_EQ(root.GetChildCount(), 0);
  EXPECT_EQ(root.GetAttributes().GetCount(true), 0);
  EXPECT_TRUE(root.GetName() == "root");
  EXPECT_TRUE(root.GetText() == "text");

  // Destroy on a node in this frame releases its content; the destructor
  // that follows must not free anything a second time.
  root.AddChild(Named("again"));
  root.Destroy();
  EXPECT_EQ(root.GetChildCount(), 0);
}

TEST(KVRSettingsNode, VeryDeepTreeIsReleasedWithoutRecursion) {
  CKVRSettingsNode root;
  CKVRSettingsNode* tip = &root;
  // Builds a chain 200000 levels deep with one child per node; a destructor call nested at each
  // level could exhaust the stack.
  for (int i = 0; i < 200000; ++i) {
    CKVRSettingsNode* next = new CKVRSettingsNode;
    tip->AddChild(next);
    tip = next;
  }
  root.Clear();
  EXPECT_EQ(root.GetChildCount(), 0);
}

}  // namespace
