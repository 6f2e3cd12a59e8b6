// CKVREditCtrl: the small window that the grid lays over a cell so that the
// user can type a new text. It holds one edit control that fills it; when
// the edit control loses the focus, the editor takes the text, tells its
// owner with its notification message and hides itself. The object stays
// until its owner deletes it.
#pragma once

#include <cstdint>

#include "foundation/kvrstring.h"
#include "model/font_desc.h"
#include "platform/wnd.h"

class CKVREditCtrl : public CWnd {
 public:
  static constexpr int kTemplateId = 916;
  static constexpr int kEditId = 9170;

  explicit CKVREditCtrl(CWnd* owner);
  ~CKVREditCtrl() override;

  void SetRect(int x, int y, int width, int height);
  // Copies the description, makes its font and gives it to the edit control.
  void SetFont(const CKVRFontDesc& font, bool redraw);
  CKVRString GetText() const { return text; }
  using CWnd::Create;
  // Creates the editor as a child of parent, at its rectangle in the
  // parent's client coordinates, and gives the edit control the focus.
  BOOL Create(CWnd* parent);
  HWND GetEditWindow() const { return m_edit; }
  // The editing has ended (the notification was sent, the window hidden).
  bool HasEnded() const { return m_ended; }

  CKVRString text;
  CWnd* owner = nullptr;
  UINT message = 0;
  CKVRFontDesc font;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  int left = 0, top = 0, right = 100, bottom = 100;
  uint8_t border = 0;
  int32_t textColor = -1;
  DWORD editStyle = 0;

 protected:
  BOOL OnInitDialog();
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnCommand(WPARAM w, LPARAM l) override;
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override;
  // The edit control asks for its colours: the base handling, then the
  // editor's text colour when it has one.
  LRESULT OnCtlColor(HDC dc, HWND control);
  void OnEditKillFocus();

 private:
  HWND m_edit = nullptr;
  bool m_ended = false;
};
