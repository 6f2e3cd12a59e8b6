/*
 * Keeps at most one entry per event and window and passes an event's message to its windows, at
 * once with SendMessage or through their queues with PostMessage.
 */
#include "chart/notify_list.h"

#include <algorithm>

#include "platform/window.h"

void CKVRNotifyList::AddListener(KVRNotifyEvent event, uint32_t message, HWND window) {
  if (window == nullptr) return;
  // Removing first keeps the pair unique and moves a window that registers again to the end of the
  // order.
  RemoveListener(event, window);
  m_entries.push_back(CKVRNotifyEntry{event, message, window});
}

void CKVRNotifyList::RemoveListener(KVRNotifyEvent event, HWND window) {
  std::erase_if(m_entries, [&](const CKVRNotifyEntry& e) { return e.event == event && e.window == window; });
}

bool CKVRNotifyList::HasListener(KVRNotifyEvent event) const {
  return std::any_of(m_entries.begin(), m_entries.end(),
                     [&](const CKVRNotifyEntry& e) { return e.event == event && e.window != nullptr; });
}

void CKVRNotifyList::Send(KVRNotifyEvent event, WPARAM wParam, LPARAM lParam) const {
  // A copy, so that a listener that changes the list cannot break the walk.
  const std::vector<CKVRNotifyEntry> entries = m_entries;
  for (const CKVRNotifyEntry& e : entries)
    if (e.event == event && e.window != nullptr) ::SendMessage(e.window, e.message, wParam, lParam);
}

void CKVRNotifyList::Post(KVRNotifyEvent event, WPARAM wParam, LPARAM lParam) const {
  // Posting only queues the message, so no listener runs during this walk and no copy is needed.
  for (const CKVRNotifyEntry& e : m_entries)
    if (e.event == event && e.window != nullptr) ::PostMessage(e.window, e.message, wParam, lParam);
}

void CKVRNotifyList::Clear() {
  m_entries.clear();
  m_entries.shrink_to_fit();
}
