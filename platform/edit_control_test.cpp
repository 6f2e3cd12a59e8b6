/*
 * Takes one edit control through typing, font, focus and painting under a parent window that
 * records what it is told. The parent procedure shares two globals with the test: the WM_COMMAND
 * messages received, and a text colour to apply while the control paints.
 */
#include "platform/edit_control.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/window.h"

namespace {

std::vector<MSG> g_parentGot;
COLORREF g_textColour = CLR_INVALID;

LRESULT parentProc(HWND h, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_COMMAND) g_parentGot.push_back(MSG{h, message, w, l, 0, {}});
  // CLR_INVALID means the parent leaves the control's default colour alone.
  if (message == WM_CTLCOLOREDIT && g_textColour != CLR_INVALID)
    SetTextColor(reinterpret_cast<HDC>(w), g_textColour);
  return DefWindowProc(h, message, w, l);
}

HWND makeParent() {
  // The class is registered on the first call only; later calls reuse it.
  static bool registered = false;
  if (!registered) {
    WNDCLASS wc;
    wc.lpfnWndProc = parentProc;
    wc.lpszClassName = "KVREditTestParent";
    RegisterClass(&wc);
    registered = true;
  }
  return CreateWindowEx(0, "KVREditTestParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                        nullptr, nullptr);
}

std::string text(HWND edit) {
  char buffer[64] = {};
  GetWindowText(edit, buffer, sizeof buffer);
  return buffer;
}

TEST(EditControl, TypingFontsFocusAndBorder) {
  RegisterEditControlClass();
  HWND parent = makeParent();
  HWND edit = CreateWindowEx(0, KVR_EDIT_CLASS, "ab", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_RIGHT, 10, 10,
                             80, 20, parent, reinterpret_cast<HMENU>(uintptr_t(77)), nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  // "ab" grows to "abc", shrinks back to "ab" and ends as "abd".
  SendMessage(edit, WM_CHAR, 'c', 0);
  SendMessage(edit, WM_CHAR, VK_BACK, 0);
  SendMessage(edit, WM_CHAR, 'd', 0);
  EXPECT_EQ(text(edit), "abd");

  HFONT font = CreateFont(-12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SendMessage(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
  EXPECT_EQ(SendMessage(edit, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));

  // Typing has already left EN_UPDATE and EN_CHANGE here; clearing them puts EN_SETFOCUS at index
  // 0 and EN_KILLFOCUS at index 1.
  g_parentGot.clear();
  SetFocus(edit);
  SetFocus(parent);
  ASSERT_GE(g_parentGot.size(), 2u) << "EN_SETFOCUS, then EN_KILLFOCUS";
  EXPECT_EQ(HIWORD(g_parentGot[1].wParam), EN_KILLFOCUS);
  EXPECT_EQ(LOWORD(g_parentGot[1].wParam), 77);
  EXPECT_EQ(g_parentGot[1].lParam, reinterpret_cast<LPARAM>(edit));

  // Painting: the border frames a white field; the parent may set the text colour.
  g_textColour = 0x00FF00;
  SendMessage(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("WW"));
  InvalidateRect(edit, nullptr, TRUE);
  // Lets the pending WM_PAINT run, so that the pixels read below show the new text.
  KVRPumpMessages();
  HDC dc = GetDC(edit);
  EXPECT_EQ(GetPixel(dc, 0, 0), 0u);
  EXPECT_EQ(GetPixel(dc, 5, 10), 0xFFFFFFu) << "right-aligned text leaves the left side blank";
  int green = 0;  // text pixels depend on the font: count the clearly green ones
  // Covers the right half of the 80 by 20 field inside its frame, where right-aligned text ends.
  for (int y = 1; y < 19; ++y)
    for (int x = 40; x < 79; ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      // Green must exceed red and blue by more than 60, which leaves out white, black and grey
      // pixels, whose channels are equal.
      green += GetGValue(c) > GetRValue(c) + 60 && GetGValue(c) > GetBValue(c) + 60;
    }
  EXPECT_GT(green, 5) << "the text takes the colour the parent chose";
  ReleaseDC(edit, dc);
  g_textColour = CLR_INVALID;
  DestroyWindow(parent);
  // Deleted only after the control is gone, because the control keeps using the handle.
  DeleteObject(font);
}

}  // namespace
