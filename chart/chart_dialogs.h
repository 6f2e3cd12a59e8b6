// The chart's dialogs: the modeless cursor value dialog, the modal clipboard
// size dialog, the modeless curve value table and the modal Y-axis dialog.
#pragma once

class CKVRCurveWnd;

class CKVRCursorDialog {
 public:
  explicit CKVRCursorDialog(CKVRCurveWnd* chart) : m_owner(chart) {}
  virtual ~CKVRCursorDialog() = default;
  CKVRCurveWnd* m_owner = nullptr;
};

class CKVRClipDialog {
 public:
  explicit CKVRClipDialog(CKVRCurveWnd* chart) : m_owner(chart) {}
  virtual ~CKVRClipDialog() = default;
  CKVRCurveWnd* m_owner = nullptr;
};

class CKVRCurveTableDialog {
 public:
  explicit CKVRCurveTableDialog(CKVRCurveWnd* chart) : m_owner(chart) {}
  virtual ~CKVRCurveTableDialog() = default;
  CKVRCurveWnd* m_owner = nullptr;
};

class CKVRYDialogReader {
 public:
  explicit CKVRYDialogReader(CKVRCurveWnd* chart) : m_owner(chart) {}
  virtual ~CKVRYDialogReader() = default;
  CKVRCurveWnd* m_owner = nullptr;
};
