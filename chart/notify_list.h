// CKVRNotifyList: the windows that want to hear of a chart's or a grid's
// events, each with the message it wants for each event id.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win_types.h"

// Event ids; the chart and the grid each raise their own subset.
using KVRNotifyEvent = int32_t;
inline constexpr KVRNotifyEvent KVR_EVENT_LBUTTON_DOWN = 0;     // left button down; replaces own handling
inline constexpr KVRNotifyEvent KVR_EVENT_CLICK = 1;            // chart: left button down at a sub-window
inline constexpr KVRNotifyEvent KVR_EVENT_LBUTTON_UP = 2;       // left button up; replaces own handling
inline constexpr KVRNotifyEvent KVR_EVENT_DOUBLE_CLICK = 3;     // grid: a cell double-clicked
inline constexpr KVRNotifyEvent KVR_EVENT_DRAG = 4;             // a move with the left button held
inline constexpr KVRNotifyEvent KVR_EVENT_RBUTTON_DOWN = 5;     // right button down
inline constexpr KVRNotifyEvent KVR_EVENT_RBUTTON_UP = 6;       // chart: right button up; replaces the menu
inline constexpr KVRNotifyEvent KVR_EVENT_KEY = 7;              // chart: a key the chart does not handle
inline constexpr KVRNotifyEvent KVR_EVENT_SIZE = 8;             // the window was resized
inline constexpr KVRNotifyEvent KVR_EVENT_EXIT_SIZE_MOVE = 10;  // a size or move loop ended
inline constexpr KVRNotifyEvent KVR_EVENT_CLOSED = 11;          // chart: the chart was closed
inline constexpr KVRNotifyEvent KVR_EVENT_CURSOR_MOVED = 13;    // chart: a measurement cursor moved
inline constexpr KVRNotifyEvent KVR_EVENT_VIEW_CHANGED = 14;    // chart: cursors off, zoom or scroll
inline constexpr KVRNotifyEvent KVR_EVENT_CURVE_STATE = 15;     // chart: a curve's visible state changed
inline constexpr KVRNotifyEvent KVR_EVENT_CHART_MODE = 17;      // chart: a chart mode was applied
inline constexpr KVRNotifyEvent KVR_EVENT_TEXT_DROPPED = 18;    // chart: text was dropped on it
inline constexpr KVRNotifyEvent KVR_EVENT_DATA_REQUEST = 19;    // grid: a virtual grid needs rows
inline constexpr KVRNotifyEvent KVR_EVENT_CELL_EDITED = 21;     // grid: the cell editor closed on a cell

struct CKVRNotifyEntry {
  KVRNotifyEvent event = 0;
  uint32_t message = 0;
  HWND window = nullptr;
};

class CKVRNotifyList {
 public:
  // Replaces an entry of the same event and window; a null window adds nothing.
  void AddListener(KVRNotifyEvent event, uint32_t message, HWND window);
  void RemoveListener(KVRNotifyEvent event, HWND window);
  bool HasListener(KVRNotifyEvent event) const;
  // Every entry of the event, in list order, gets its message. A listener
  // must not change this list from inside a sent notification.
  void Send(KVRNotifyEvent event, WPARAM wParam, LPARAM lParam) const;
  void Post(KVRNotifyEvent event, WPARAM wParam, LPARAM lParam) const;
  void Clear();
  const std::vector<CKVRNotifyEntry>& Entries() const { return m_entries; }

 private:
  std::vector<CKVRNotifyEntry> m_entries;
};
