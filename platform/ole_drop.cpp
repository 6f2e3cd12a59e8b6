/*
 * Routes simulated drags to drop targets through one process-wide map from window handle to
 * target. Registering puts a target in the map, and revoking or destroying it takes it out again.
 * The drag driver looks the target up by handle and calls its virtual methods in a fixed order:
 * enter, over, then either drop or leave. It holds the map's mutex for the lookup alone, so a
 * handler may itself register or revoke targets.
 */
#include "platform/ole_drop.h"

#include <cstring>
#include <mutex>

namespace {

struct Registry {
  std::mutex mutex;
  std::map<HWND, COleDropTarget*> targets;
};

Registry& registry() {
  // Allocated once and not deleted, so a target with static lifetime can still revoke itself while
  // the program exits.
  static Registry* r = new Registry;
  return *r;
}

COleDropTarget* targetOf(HWND window) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.targets.find(window);
  return it == r.targets.end() ? nullptr : it->second;
}

}  // namespace

HGLOBAL COleDataObject::GetGlobalData(UINT format) const {
  auto it = m_data.find(format);
  if (it == m_data.end()) return nullptr;
  const std::string& bytes = it->second;
  // GHND fills the block with zeros, so the extra byte is already the terminator: "abc" takes 4
  // bytes and empty data takes 1.
  HGLOBAL block = GlobalAlloc(GHND, bytes.size() + 1);
  if (block == nullptr) return nullptr;
  if (void* p = GlobalLock(block)) {
    std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(block);
  }
  return block;
}

COleDropTarget::~COleDropTarget() { Revoke(); }

BOOL COleDropTarget::Register(CWnd* window) {
  if (window == nullptr || window->m_hWnd == nullptr) return FALSE;
  // Must run before the lock below is taken, since Revoke locks the same non-recursive mutex. It
  // also gives up an earlier window, so a target serves one window at a time.
  Revoke();
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.targets[window->m_hWnd] = this;
  m_hWnd = window->m_hWnd;
  m_window = window;
  return TRUE;
}

void COleDropTarget::Revoke() {
  if (m_hWnd == nullptr) return;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.targets.find(m_hWnd);
  // Another target may have registered for this window since and replaced the entry; the
  // comparison with this leaves the newer one in place.
  if (it != r.targets.end() && it->second == this) r.targets.erase(it);
  m_hWnd = nullptr;
  m_window = nullptr;
}

DROPEFFECT COleDropTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }

DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }

void COleDropTarget::OnDragLeave(CWnd*) {}

BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint) { return FALSE; }

KVRDragResult KVRDragAndDrop(HWND window, COleDataObject& data, POINT point, bool drop) {
  KVRDragResult result;
  COleDropTarget* target = targetOf(window);
  if (target == nullptr) return result;
  result.registered = true;
  CWnd* w = target->m_hWnd == window ? CWnd::FromHandle(window) : nullptr;
  const CPoint p(point.x, point.y);
  result.enter = target->OnDragEnter(w, &data, 0, p);
  result.over = target->OnDragOver(w, &data, 0, p);
  // The answer to the move decides, not the answer to the enter, and it is also the effect handed
  // to OnDrop.
  if (drop && result.over != DROPEFFECT_NONE) {
    result.dropped = true;
    result.dropResult = target->OnDrop(w, &data, result.over, p);
  } else {
    target->OnDragLeave(w);
  }
  return result;
}
