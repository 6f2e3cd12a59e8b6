// The scroll bars of a chart: the X zoom bar, the scroll bar of the
// sub-window stack and the Y zoom bar of a sub-window.
#pragma once

class CKVRCurveWnd;

class CKVRXZoomBar {
 public:
  explicit CKVRXZoomBar(CKVRCurveWnd* chart) : m_owner(chart) {}
  virtual ~CKVRXZoomBar() = default;
  CKVRCurveWnd* m_owner = nullptr;
};

class CKVRYScrollBar {
 public:
  explicit CKVRYScrollBar(CKVRCurveWnd* chart) : m_owner(chart) {}
  virtual ~CKVRYScrollBar() = default;
  CKVRCurveWnd* m_owner = nullptr;
};

class CKVRYZoomBar {
 public:
  explicit CKVRYZoomBar(CKVRCurveWnd* chart) : m_owner(chart) {}
  virtual ~CKVRYZoomBar() = default;
  CKVRCurveWnd* m_owner = nullptr;
};
