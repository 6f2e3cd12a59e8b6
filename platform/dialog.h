// Dialogs in the manner of Win32 and its dialog class library: templates by
// id with their controls (push buttons, radio buttons, check boxes, statics,
// edit fields, up-down controls and combo boxes), modal and modeless dialogs
// with their initialisation, OK and Cancel, and data exchange between fields
// and controls.
//
// Nobody sits at a headless screen, so a modal dialog is worked by a script
// that the test supplies: DoModal creates and initialises the dialog, shows
// it and runs the next queued script, which clicks, types and spins through
// the helpers below. A dialog that the script leaves open, and every modal
// dialog without a script, ends with IDCANCEL at once; DoModal never waits.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/edit_control.h"
#include "platform/window.h"
#include "platform/wnd.h"

// ---- control classes, styles and messages ----------------------------------

inline constexpr const char* KVR_BUTTON_CLASS = "BUTTON";
inline constexpr const char* KVR_STATIC_CLASS = "STATIC";
inline constexpr const char* KVR_UPDOWN_CLASS = "msctls_updown32";
inline constexpr const char* KVR_COMBOBOX_CLASS = "COMBOBOX";

inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_CHECKBOX = 0x0002;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
inline constexpr DWORD BS_RADIOBUTTON = 0x0004;
inline constexpr DWORD BS_GROUPBOX = 0x0007;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
inline constexpr DWORD BS_TYPEMASK = 0x000F;

inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr WPARAM BST_UNCHECKED = 0;
inline constexpr WPARAM BST_CHECKED = 1;
inline constexpr WORD BN_CLICKED = 0;

inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_GETLBTEXT = 0x0148;
inline constexpr UINT CB_GETLBTEXTLEN = 0x0149;
inline constexpr UINT CB_ADDSTRING = 0x0143;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_SETCURSEL = 0x014E;
inline constexpr LRESULT CB_ERR = -1;
inline constexpr WORD CBN_SELCHANGE = 1;

inline constexpr DWORD DS_MODALFRAME = 0x0080;

inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;

struct NMHDR {
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};
inline constexpr UINT UDN_DELTAPOS = UINT(-722);
struct NMUPDOWN {
  NMHDR hdr;
  int iPos = 0;
  int iDelta = 0;
};

// The icons of the program module by id; the same id gives the same handle.
HICON LoadIcon(HINSTANCE instance, const char* name);

// ---- templates ------------------------------------------------------------------

// One control of a template: its class (one of the classes above or
// KVR_EDIT_CLASS), control id, styles (WS_CHILD and WS_VISIBLE are added),
// rectangle in client pixels of the dialog, and text.
struct KVRDialogItem {
  const char* className;
  int id;
  DWORD style;
  RECT rect;
  const char* text = "";
};

// A dialog resource: caption, window styles, client size, an optional menu
// resource id (0 none) and the controls in creation order. Radio groups run
// from a button with WS_GROUP to the next control with WS_GROUP.
struct KVRDialogTemplate {
  const char* caption = "";
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  int width = 200;
  int height = 100;
  UINT menuId = 0;
  std::vector<KVRDialogItem> items;
};

// Makes a template known under its id (a later one replaces it); the control
// classes are registered with the first one.
void RegisterDialogTemplate(UINT id, KVRDialogTemplate dialogTemplate);
bool HasDialogTemplate(UINT id);

// ---- data exchange ----------------------------------------------------------------

class CDialog;

// The direction and the dialog of one exchange. A field that cannot be taken
// from its control (a number that is not one) reports it in a message box
// and fails the exchange.
class CDataExchange {
 public:
  CDataExchange(CDialog* dialog, bool saveAndValidate)
      : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
  [[noreturn]] void Fail();
  CDialog* m_pDlgWnd;
  bool m_bSaveAndValidate;
};

void DDX_Text(CDataExchange* dx, int id, std::string& value);
// Numbers are shown with 15 significant digits; saving needs the whole text
// (blanks around it aside) to be one number.
void DDX_Text(CDataExchange* dx, int id, double& value);
// The index of the checked button of the group that starts at id, -1 when
// none is checked.
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// Binds the control object to the dialog's control window (once).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

// ---- dialogs ----------------------------------------------------------------------

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  ~CDialog() override;

  // Runs the dialog modally (see the file comment); the result that
  // EndDialog gave, -1 when the dialog cannot be created.
  virtual INT_PTR DoModal();
  // A modeless dialog from the template, hidden unless the template has
  // WS_VISIBLE; WM_INITDIALOG has run when it returns.
  BOOL Create(UINT templateId, CWnd* parent = nullptr);

  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  // Ends a modal run with the result; a modeless dialog is only hidden.
  void EndDialog(int result);
  // Fields to the controls (false) or back with validation (true); false
  // when a field failed.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  virtual void DoDataExchange(CDataExchange* dx);
  // WM_NOTIFY from a control; true when handled, with the message's result.
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);

  HICON SetIcon(HICON icon, BOOL big);
  HICON GetIcon(BOOL big) const { return big ? m_bigIcon : m_smallIcon; }
  // The menu of the template, null without one.
  HMENU GetMenu() const { return m_menu; }
  void SetDlgItemText(int id, const char* text);
  std::string GetDlgItemText(int id) const;
  void CheckDlgButton(int id, UINT check);
  UINT IsDlgButtonChecked(int id) const;
  LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  UINT GetTemplateId() const { return m_templateId; }
  bool IsModalRun() const { return m_modal; }
  bool HasEnded() const { return m_ended; }
  int GetResult() const { return m_result; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // WM_CLOSE becomes the Cancel command, as the system's dialog procedure does.
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  UINT m_templateId;
  CWnd* m_pParentWnd;

 private:
  BOOL CreateFromTemplate(UINT templateId, HWND owner);

  bool m_modal = false;
  bool m_ended = false;
  int m_result = 0;
  HICON m_bigIcon = nullptr;
  HICON m_smallIcon = nullptr;
  HMENU m_menu = nullptr;
};

// A push button, check box or radio button object bound to a control.
class CButton : public CWnd {
 public:
  int GetCheck() const { return int(::SendMessage(m_hWnd, BM_GETCHECK, 0, 0)); }
  void SetCheck(int check) { ::SendMessage(m_hWnd, BM_SETCHECK, WPARAM(check), 0); }
};

// ---- the user at the dialog, for tests ------------------------------------------

// The script of one modal run: it gets the dialog window and the template id.
using KVRDialogScript = std::function<void(HWND dialog, UINT templateId)>;
// Queues a script for the next modal dialog; each run takes one.
void KVRPushDialogScript(KVRDialogScript script);
void KVRClearDialogScripts();
// Modal runs since the start of the process, with or without a script.
int KVRModalDialogRuns();

// A click on an enabled button: check boxes toggle, radio buttons check
// themselves and clear the others of their group, and the parent gets
// BN_CLICKED. FALSE for a disabled or missing button.
BOOL KVRClickButton(HWND button);
BOOL KVRClickDlgItem(HWND dialog, int id);
// The user replaces an edit field's text: the parent gets EN_UPDATE and then
// EN_CHANGE. Text set by the program (SetWindowText) notifies nothing. FALSE
// for a read-only, disabled or missing field.
BOOL KVRTypeText(HWND edit, const char* text);
BOOL KVRTypeDlgItemText(HWND dialog, int id, const char* text);
// An up-down click: UDN_DELTAPOS with the delta goes to the parent; its result.
LRESULT KVRSpinUpDown(HWND updown, int delta);
// The user sizes a window by its frame: the window is asked for its minimum
// tracking size (WM_GETMINMAXINFO) and gets at least that.
void KVRUserSizeWindow(HWND window, int width, int height);
// The text of a window, in full.
std::string KVRWindowText(HWND window);
