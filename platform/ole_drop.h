// Drag and drop in the manner of the OLE drop-target class: a window that a
// target was registered for is told when a drag enters it, moves over it,
// leaves it and is dropped on it, with the dragged data object. Nobody drags
// on a headless screen, so drags come from KVRDragAndDrop, the test driver.
#pragma once

#include <map>
#include <string>

#include "platform/global_memory.h"
#include "platform/win_types.h"
#include "platform/wnd.h"

using DROPEFFECT = DWORD;
inline constexpr DROPEFFECT DROPEFFECT_NONE = 0;
inline constexpr DROPEFFECT DROPEFFECT_COPY = 1;
inline constexpr DROPEFFECT DROPEFFECT_MOVE = 2;
inline constexpr DROPEFFECT DROPEFFECT_LINK = 4;

// The data being dragged: bytes by clipboard format.
class COleDataObject {
 public:
  void SetData(UINT format, std::string bytes) { m_data[format] = std::move(bytes); }
  BOOL IsDataAvailable(UINT format) const { return m_data.count(format) ? TRUE : FALSE; }
  // A new block with the data of the format (text ends with a zero), which
  // the caller frees; null when the object has none.
  HGLOBAL GetGlobalData(UINT format) const;

 private:
  std::map<UINT, std::string> m_data;
};

class COleDropTarget {
 public:
  COleDropTarget() = default;
  virtual ~COleDropTarget();
  COleDropTarget(const COleDropTarget&) = delete;
  COleDropTarget& operator=(const COleDropTarget&) = delete;

  // Drags over the window now come to this target (one target per window);
  // FALSE without a window.
  BOOL Register(CWnd* window);
  void Revoke();

  // The effect the drop would have; the base answers none.
  virtual DROPEFFECT OnDragEnter(CWnd* window, COleDataObject* data, DWORD keyState, CPoint point);
  virtual DROPEFFECT OnDragOver(CWnd* window, COleDataObject* data, DWORD keyState, CPoint point);
  virtual void OnDragLeave(CWnd* window);
  // TRUE when the data were taken.
  virtual BOOL OnDrop(CWnd* window, COleDataObject* data, DROPEFFECT effect, CPoint point);

  HWND m_hWnd = nullptr;  // the window it is registered for

 private:
  CWnd* m_window = nullptr;
};

// What a drag over a window came to: the effects its target answered on
// entering and moving, whether it was dropped and what the drop returned.
struct KVRDragResult {
  bool registered = false;
  DROPEFFECT enter = DROPEFFECT_NONE;
  DROPEFFECT over = DROPEFFECT_NONE;
  bool dropped = false;
  BOOL dropResult = FALSE;
};

// Drags the data onto the window at the point (client coordinates): enter,
// one move over it, then, when the move allowed an effect and drop is asked
// for, the drop with that effect, else the leave.
KVRDragResult KVRDragAndDrop(HWND window, COleDataObject& data, POINT point, bool drop);
