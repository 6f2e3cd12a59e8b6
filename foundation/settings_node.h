// One node of a settings tree: the result of the INI-style and XML readers
// and the input of the curve-settings reader.
#pragma once

#include <vector>

#include "foundation/kvrstring.h"
#include "foundation/property.h"

class CKVRSettingsNode {
 public:
  CKVRSettingsNode() = default;
  CKVRSettingsNode(const CKVRSettingsNode&) = delete;
  CKVRSettingsNode& operator=(const CKVRSettingsNode&) = delete;
  // Deletes every descendant; deep trees are released without recursion.
  ~CKVRSettingsNode();

  // Deletes all children (with their descendants) and the attributes; the
  // name and the text stay.
  void Clear();
  // Releases the content of a root node that lives in its caller's frame;
  // the node itself is freed by its owner as usual.
  void Destroy() { Clear(); }

  // Appends a child, which this node then owns; returns its index (-1 for
  // a null node).
  int AddChild(CKVRSettingsNode* child);
  // The first child whose name equals name byte for byte, or null.
  CKVRSettingsNode* FindChild(const CKVRString& name) const;

  int GetChildCount() const { return static_cast<int>(m_children.size()); }
  // Child by position; null outside the list.
  CKVRSettingsNode* GetChild(int index) const;

  CKVRString GetName() const { return m_name; }
  void SetName(const CKVRString& name) { m_name = name; }
  CKVRString GetText() const { return m_text; }
  void SetText(const CKVRString& text) { m_text = text; }
  void AppendText(const CKVRString& text) { m_text += text; }

  // Attributes (INI keys, XML attributes) as visible string properties.
  CKVRPropertyList& GetAttributes() { return m_attributes; }
  const CKVRPropertyList& GetAttributes() const { return m_attributes; }

 private:
  CKVRString m_name;
  CKVRString m_text;
  CKVRPropertyList m_attributes;
  std::vector<CKVRSettingsNode*> m_children;
};
