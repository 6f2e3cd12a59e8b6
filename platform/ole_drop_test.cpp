/*
 * Drives three drags over a real window and compares the calls its target received with an
 * expected log. The target accepts text and refuses other formats, so the drags cover a refused
 * drop, an accepted drop and a drag that ends without a drop. A last drag after Revoke shows that
 * the window alone is not enough to receive one.
 */
#include "platform/ole_drop.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clipboard.h"
#include "platform/window.h"

namespace {

// A target that accepts copies of text and logs what it was asked.
struct LoggingTarget : COleDropTarget {
  DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint p) override {
    log.push_back("enter " + std::to_string(p.x));
    return data->IsDataAvailable(CF_TEXT) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  }
  DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD, CPoint) override {
    log.push_back("over");
    return data->IsDataAvailable(CF_TEXT) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  }
  void OnDragLeave(CWnd*) override { log.push_back("leave"); }
  BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT effect, CPoint) override {
    HGLOBAL h = data->GetGlobalData(CF_TEXT);
    // The block ends with a zero, so the locked pointer can be read as a C string. The block
    // belongs to this handler, which unlocks and frees it below.
    log.push_back("drop " + std::to_string(effect) + " " + static_cast<const char*>(GlobalLock(h)));
    GlobalUnlock(h);
    GlobalFree(h);
    return TRUE;
  }
  std::vector<std::string> log;
};

TEST(OleDropTarget, DragsReachTheRegisteredTargetUntilItIsRevoked) {
  WNDCLASS wc;
  wc.lpfnWndProc = AfxWndProc;
  wc.lpszClassName = "KVROleDropWindow";
  ::RegisterClass(&wc);
  CWnd window;
  ASSERT_TRUE(window.CreateEx(0, "KVROleDropWindow", "", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
  COleDataObject text, other;
  text.SetData(CF_TEXT, "abc");
  other.SetData(CF_BITMAP, "xyz");
  // A format the object lacks gives null, not an empty block.
  EXPECT_EQ(text.GetGlobalData(CF_BITMAP), nullptr);

  LoggingTarget target;
  EXPECT_FALSE(target.Register(nullptr));
  ASSERT_TRUE(target.Register(&window));
  EXPECT_EQ(target.m_hWnd, window.m_hWnd);
  // The object holds only a bitmap, so the move answers none and the target gets a leave although
  // a drop was asked for.
  KVRDragResult r = KVRDragAndDrop(window.m_hWnd, other, POINT{3, 4}, true);
  EXPECT_TRUE(r.registered);
  EXPECT_FALSE(r.dropped);  // nothing allowed: the drag leaves
  r = KVRDragAndDrop(window.m_hWnd, text, POINT{3, 4}, true);
  EXPECT_EQ(r.enter, DROPEFFECT_COPY);
  EXPECT_TRUE(r.dropped && r.dropResult);
  // Here the move allows a copy, but drop is false, so the drag again ends with a leave.
  r = KVRDragAndDrop(window.m_hWnd, text, POINT{3, 4}, false);
  EXPECT_FALSE(r.dropped);
  // The 3 is the x of the drag point, and "drop 1 abc" joins the value of DROPEFFECT_COPY with the
  // text read from the block.
  EXPECT_EQ(target.log, (std::vector<std::string>{"enter 3", "over", "leave", "enter 3", "over", "drop 1 abc",
                                                  "enter 3", "over", "leave"}));
  target.Revoke();
  EXPECT_FALSE(KVRDragAndDrop(window.m_hWnd, text, POINT{3, 4}, true).registered);
  window.DestroyWindow();
}

}  // namespace
