// CKVRNotifyList: the windows that want to hear of a chart's or a grid's
// events, each with the message it wants for each event id.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win_types.h"

// Event ids; the chart and the grid each raise their own subset.
using KVRNotifyEvent = int32_t;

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
