/*
 * Keeps a tree of settings nodes linked by raw owning pointers: AddChild takes a node over, the
 * lookups lend pointers that stay the tree's, and Clear, which the destructor also runs, frees the
 * whole subtree.
 */
#include "foundation/settings_node.h"

#include <cstddef>

#include "platform/work_count.h"

CKVRSettingsNode::~CKVRSettingsNode() { Clear(); }

void CKVRSettingsNode::Clear() {
  // Trees from hostile XML can be thousands of levels deep: detach the
  // children of each node before deleting it, so no destructor recurses.
  std::vector<CKVRSettingsNode*> pending;
  pending.swap(m_children);
  while (!pending.empty()) {
    CKVRSettingsNode* node = pending.back();
    pending.pop_back();
    pending.insert(pending.end(), node->m_children.begin(), node->m_children.end());
    // The children are already in pending; left here too, they would be deleted a second time by
    // the destructor of node.
    node->m_children.clear();
    delete node;
  }
  m_attributes.Clear();
}

int CKVRSettingsNode::AddChild(CKVRSettingsNode* child) {
  if (!child) return -1;
  // Each entry is deleted once by Clear, so a node must be added only once and to one parent.
  m_children.push_back(child);
  return static_cast<int>(m_children.size()) - 1;
}

CKVRSettingsNode* CKVRSettingsNode::FindChild(const CKVRString& name) const {
  for (size_t i = 0; i < m_children.size(); ++i) {
    if (m_children[i]->m_name == name) {
      // Counts the names compared, the match included: a hit at index 2 adds 3.
      g_workCount.entriesCompared += i + 1;
      return m_children[i];
    }
  }
  g_workCount.entriesCompared += m_children.size();
  return nullptr;
}

CKVRSettingsNode* CKVRSettingsNode::GetChild(int index) const {
  if (index < 0 || index >= static_cast<int>(m_children.size())) return nullptr;
  return m_children[static_cast<size_t>(index)];
}
