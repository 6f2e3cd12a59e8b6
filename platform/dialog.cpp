/*
 * Builds dialogs from registered templates and gives buttons and combo boxes their behaviour, with
 * queued scripts playing the user of modal dialogs. A template must be registered before a dialog
 * is created from it; creation makes the frame, then the controls, then sends WM_INITDIALOG, which
 * by default copies member values into the controls. OK copies them back and ends the dialog only
 * if the exchange succeeds. Check states, combo lists, templates, icons and scripts share one
 * non-recursive mutex, so no message is sent and no script runs while it is held.
 */
#include "platform/dialog.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform/edit_control.h"
#include "platform/menu.h"

namespace {

struct ComboState {
  std::vector<std::string> items;
  int selection = -1;
};

struct ControlState {
  std::mutex mutex;
  std::map<HWND, WPARAM> checks;
  std::map<HWND, ComboState> combos;
  std::map<UINT, KVRDialogTemplate> templates;
  // One byte per icon id; only its address matters, as the handle.
  std::map<int, std::unique_ptr<char>> icons;
  std::deque<KVRDialogScript> scripts;
  int modalRuns = 0;
};

ControlState& S() {
  static ControlState* state = new ControlState;  // outlives every static window object
  return *state;
}

DWORD StyleOf(HWND h) { return DWORD(GetWindowLongPtr(h, GWL_STYLE)); }

// Sends WM_COMMAND the way a control does: id in the low word, notification code in the high word,
// the control's handle in lParam. The parent's handler runs before this returns, and may call back
// into this code, so the mutex must be free.
void NotifyParent(HWND h, WORD code) {
  HWND parent = GetParent(h);
  if (parent != nullptr)
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), code), reinterpret_cast<LPARAM>(h));
}

bool IsRadio(HWND h) {
  const DWORD type = StyleOf(h) & BS_TYPEMASK;
  return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> out;
  for (HWND c = GetWindow(parent, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
  return out;
}

// The controls of the group that h belongs to: from the last control with
// WS_GROUP at or before it up to the next one with WS_GROUP.
std::vector<HWND> GroupOf(HWND h) {
  const std::vector<HWND> all = Children(GetParent(h));
  size_t at = 0;
  while (at < all.size() && all[at] != h) ++at;
  // Not found among its parent's children: h forms a group of its own, so callers always get at
  // least one control.
  if (at == all.size()) return {h};
  size_t first = at;
  while (first > 0 && !(StyleOf(all[first]) & WS_GROUP)) --first;
  std::vector<HWND> out{all[first]};
  for (size_t i = first + 1; i < all.size() && !(StyleOf(all[i]) & WS_GROUP); ++i) out.push_back(all[i]);
  return out;
}

// Stores the state without notifying anyone; only BM_CLICK tells the parent.
void SetCheck(HWND h, WPARAM check) {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().checks[h] = check;
}

WPARAM GetCheck(HWND h) {
  std::lock_guard<std::mutex> lock(S().mutex);
  auto it = S().checks.find(h);
  return it == S().checks.end() ? BST_UNCHECKED : it->second;
}

LRESULT ButtonProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case BM_GETCHECK: return LRESULT(GetCheck(h));
    case BM_SETCHECK: SetCheck(h, wParam); return 0;
    // The new state is stored before the parent is told, so a BN_CLICKED handler already reads it.
    // Only the automatic styles change by themselves; for a plain check box or radio button the
    // click is just reported.
    case BM_CLICK: {
      const DWORD type = StyleOf(h) & BS_TYPEMASK;
      if (type == BS_AUTOCHECKBOX) SetCheck(h, GetCheck(h) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
      if (type == BS_AUTORADIOBUTTON) {
        for (HWND other : GroupOf(h))
          if (other != h && IsRadio(other)) SetCheck(other, BST_UNCHECKED);
        SetCheck(h, BST_CHECKED);
      }
      NotifyParent(h, BN_CLICKED);
      return 0;
    }
    // The entry goes with the window; otherwise the map would grow, and a later window with the
    // same handle value would start out checked.
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> lock(S().mutex);
      S().checks.erase(h);
      break;
    }
    default: break;
  }
  return DefWindowProc(h, message, wParam, lParam);
}

// The lock is held for the whole list operation and released before DefWindowProc, which may lead
// to further messages.
LRESULT ComboProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  std::unique_lock<std::mutex> lock(S().mutex);
  ComboState& c = S().combos[h];
  const int count = int(c.items.size());
  // Going through intptr_t keeps the sign, so a wParam of -1 arrives as -1 and fails the range
  // checks.
  const int index = int(intptr_t(wParam));
  switch (message) {
    case CB_ADDSTRING:
      c.items.emplace_back(lParam != 0 ? reinterpret_cast<const char*>(lParam) : "");
      // The count was taken before the insertion, so it is the index of the new item: 0 for the
      // first, 1 for the second.
      return LRESULT(count);
    case CB_GETCOUNT: return count;
    case CB_GETLBTEXTLEN:
      return index >= 0 && index < count ? LRESULT(c.items[size_t(index)].size()) : CB_ERR;
    // The message carries no buffer size: the caller must provide the text length, as told by
    // CB_GETLBTEXTLEN, plus one byte for the terminator.
    case CB_GETLBTEXT: {
      if (index < 0 || index >= count || lParam == 0) return CB_ERR;
      const std::string& text = c.items[size_t(index)];
      std::copy(text.begin(), text.end(), reinterpret_cast<char*>(lParam));
      reinterpret_cast<char*>(lParam)[text.size()] = '\0';
      return LRESULT(text.size());
    }
    // An index out of range clears the selection and returns CB_ERR, so -1 is the way to deselect.
    case CB_SETCURSEL:
      c.selection = index >= 0 && index < count ? index : -1;
      return c.selection >= 0 ? c.selection : CB_ERR;
    case CB_GETCURSEL: return c.selection >= 0 ? c.selection : CB_ERR;
    case CB_RESETCONTENT:
      c.items.clear();
      c.selection = -1;
      return 0;
    // After this erase the reference c is dangling; nothing below the switch may use it.
    case WM_NCDESTROY: S().combos.erase(h); break;
    default: break;
  }
  lock.unlock();
  return DefWindowProc(h, message, wParam, lParam);
}

LRESULT PlainProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(h, message, wParam, lParam);
}

constexpr const char* kDialogClass = "KVRDialogClass";

// Runs once per process, however many dialogs or templates ask for it. Window creation looks
// classes up by name, so this has to come before the first control or dialog frame is made.
void RegisterControlClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterEditControlClass();
    const std::pair<const char*, WNDPROC> classes[] = {{KVR_BUTTON_CLASS, ButtonProc},
                                                       {KVR_STATIC_CLASS, PlainProc},
                                                       {KVR_UPDOWN_CLASS, PlainProc},
                                                       {KVR_COMBOBOX_CLASS, ComboProc},
                                                       {kDialogClass, AfxWndProc}};
    for (const auto& [name, proc] : classes) {
      WNDCLASS wc;
      wc.lpfnWndProc = proc;
      wc.lpszClassName = name;
      wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
      RegisterClass(&wc);
    }
  });
}

// An exchange that failed unwinds to UpdateData.
struct ExchangeFailed {};

HWND ControlOf(CDataExchange* dx, int id) { return ::GetDlgItem(dx->m_pDlgWnd->m_hWnd, id); }

}  // namespace

// The name is an integer resource id in pointer form, not a string to read. Each id gets one byte
// on the heap whose address serves as the handle, so loading the same id twice gives equal handles
// and different ids give different ones.
HICON LoadIcon(HINSTANCE, const char* name) {
  const int id = int(reinterpret_cast<uintptr_t>(name));
  std::lock_guard<std::mutex> lock(S().mutex);
  auto& slot = S().icons[id];
  if (!slot) slot = std::make_unique<char>('\0');
  return reinterpret_cast<HICON>(slot.get());
}

void RegisterDialogTemplate(UINT id, KVRDialogTemplate dialogTemplate) {
  RegisterControlClasses();
  std::lock_guard<std::mutex> lock(S().mutex);
  S().templates[id] = std::move(dialogTemplate);
}

bool HasDialogTemplate(UINT id) {
  std::lock_guard<std::mutex> lock(S().mutex);
  return S().templates.count(id) != 0;
}

// ---- data exchange ----------------------------------------------------------------

void CDataExchange::Fail() { throw ExchangeFailed{}; }

// GetWindowText writes a terminator as well, hence the buffer of n + 1; the final resize cuts it
// off again.
std::string KVRWindowText(HWND window) {
  const int n = GetWindowTextLength(window);
  std::string text(size_t(n) + 1, '\0');
  GetWindowText(window, text.data(), n + 1);
  text.resize(size_t(n));
  return text;
}

// A missing control is skipped, leaving the value as it was; the other exchange functions do
// likewise.
void DDX_Text(CDataExchange* dx, int id, std::string& value) {
  HWND h = ControlOf(dx, id);
  if (h == nullptr) return;
  if (dx->m_bSaveAndValidate)
    value = KVRWindowText(h);
  else
    SetWindowText(h, value.c_str());
}

void DDX_Text(CDataExchange* dx, int id, double& value) {
  HWND h = ControlOf(dx, id);
  if (h == nullptr) return;
  if (!dx->m_bSaveAndValidate) {
    char text[64];
    // Fifteen significant digits show 0.1 as "0.1" rather than its binary tail; digits beyond that
    // are lost on the way back.
    std::snprintf(text, sizeof text, "%.15g", value);
    SetWindowText(h, text);
    return;
  }
  const std::string text = KVRWindowText(h);
  const char* begin = text.c_str();
  while (*begin == ' ' || *begin == '\t') ++begin;
  char* end = nullptr;
  const double v = std::strtod(begin, &end);
  // No conversion at all, as for an empty field, leaves end at begin. Blanks may follow the
  // number: "2.5 " is accepted, "2.5x" is not.
  bool ok = end != begin;
  if (ok)
    for (const char* p = end; *p != '\0'; ++p) ok = ok && (*p == ' ' || *p == '\t');
  if (!ok) {
    ::MessageBox(dx->m_pDlgWnd->m_hWnd, "Please enter a number.", nullptr, MB_ICONEXCLAMATION | MB_OK);
    // Fail throws, so value is assigned only from text that parsed completely.
    dx->Fail();
  }
  value = v;
}

// The value is the position among the radio buttons counted from the control with this id, or -1
// for none checked. Members of the group before that control are dropped, and the first one after
// it that is not a radio button ends the run: for a label, A, B, C with the id of A, a checked C
// gives 2.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
  HWND first = ControlOf(dx, id);
  if (first == nullptr) return;
  std::vector<HWND> group;
  for (HWND h : GroupOf(first)) {
    if (h == first) group.clear();
    if (!group.empty() || h == first) {
      if (!IsRadio(h)) break;
      group.push_back(h);
    }
  }
  if (dx->m_bSaveAndValidate) {
    value = -1;
    for (size_t i = 0; i < group.size(); ++i)
      if (GetCheck(group[i]) == BST_CHECKED) value = int(i);
  } else {
    // A value outside the run, such as -1, unchecks every button.
    for (size_t i = 0; i < group.size(); ++i)
      SetCheck(group[i], int(i) == value ? BST_CHECKED : BST_UNCHECKED);
  }
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND h = ControlOf(dx, id);
  if (h == nullptr) return;
  if (dx->m_bSaveAndValidate)
    value = int(GetCheck(h));
  else
    SetCheck(h, WPARAM(value));
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // Attaches only once, so repeated exchanges keep the first handle; a control not found yet is
  // looked up again next time.
  if (control.m_hWnd == nullptr) control.m_hWnd = ControlOf(dx, id);
}

// ---- dialogs ----------------------------------------------------------------------

CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() {
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  if (m_menu != nullptr) ::DestroyMenu(m_menu);
}

BOOL CDialog::CreateFromTemplate(UINT templateId, HWND owner) {
  RegisterControlClasses();
  KVRDialogTemplate t;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto it = S().templates.find(templateId);
    if (it == S().templates.end()) return FALSE;
    // Copied so that the lock can go before any window is made: creating the controls sends
    // messages to procedures that take the same mutex.
    t = it->second;
  }
  m_templateId = templateId;
  // Cleared before WM_INITDIALOG, because OnInitDialog may already end the dialog and DoModal
  // looks at this flag afterwards.
  m_ended = false;
  m_result = 0;
  RECT frame{0, 0, t.width, t.height};
  // The template gives the client size; this widens it by the borders and caption of the style.
  AdjustWindowRectEx(&frame, t.style, FALSE, 0);
  // WS_VISIBLE is held back until the controls exist and have been initialised.
  if (!CreateEx(0, kDialogClass, t.caption, t.style & ~WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                frame.right - frame.left, frame.bottom - frame.top, owner, nullptr))
    return FALSE;
  for (const KVRDialogItem& item : t.items) {
    HWND c = ::CreateWindowEx(0, item.className, item.text, WS_CHILD | WS_VISIBLE | item.style,
                              item.rect.left, item.rect.top, item.rect.right - item.rect.left,
                              item.rect.bottom - item.rect.top, m_hWnd,
                              reinterpret_cast<HMENU>(uintptr_t(item.id)), AfxGetInstanceHandle(), nullptr);
    if (c == nullptr) {
      // One failed control undoes the whole dialog, so a caller never gets a half-filled one.
      DestroyWindow();
      return FALSE;
    }
  }
  // The object may be created more than once; the menu of the previous run is released first.
  if (m_menu != nullptr) ::DestroyMenu(m_menu);
  m_menu = t.menuId != 0 ? ::LoadMenu(AfxGetResourceHandle(), t.menuId) : nullptr;
  SendMessage(WM_INITDIALOG, 0, 0);
  if (t.style & WS_VISIBLE) ShowWindow(SW_SHOW);
  return TRUE;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  // A null parent keeps the one given to the constructor.
  if (parent != nullptr) m_pParentWnd = parent;
  m_modal = false;
  return CreateFromTemplate(templateId, m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr);
}

// Returns the code given to EndDialog, or -1 if the window could not be created. There is no
// waiting for input: the next queued script acts as the user, and a dialog still open after it is
// cancelled.
INT_PTR CDialog::DoModal() {
  HWND owner = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
  KVRDialogScript script;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    ++S().modalRuns;
    if (!S().scripts.empty()) {
      // Taken out of the queue before the window is made, so a failed creation or a dialog that
      // ends during initialisation uses up its script too. It is called later without the lock,
      // since it may click controls or queue more scripts.
      script = std::move(S().scripts.front());
      S().scripts.pop_front();
    }
  }
  m_modal = true;
  // The owner takes no input while its modal dialog runs.
  const bool reenable = owner != nullptr && ::IsWindowEnabled(owner);
  // Done only if the owner was enabled, so that a nested dialog does not re-enable a window that
  // an outer one has disabled.
  if (reenable) ::EnableWindow(owner, FALSE);
  INT_PTR result = -1;
  if (CreateFromTemplate(m_templateId, owner)) {
    if (!m_ended) {
      ShowWindow(SW_SHOW);
      if (script) {
        script(m_hWnd, m_templateId);
        // Messages the script posted are handled first; one of them may end the dialog with its
        // own result.
        KVRPumpMessages();
      }
      if (!m_ended) EndDialog(IDCANCEL);
    }
    result = m_result;
    DestroyWindow();
  }
  if (reenable) ::EnableWindow(owner, TRUE);
  m_modal = false;
  return result;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // If a field was rejected the dialog stays open for correction.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Records the result and hides the window but does not destroy it; DoModal does that once it has
// read the result.
void CDialog::EndDialog(int result) {
  m_ended = true;
  m_result = result;
  if (m_hWnd != nullptr) ShowWindow(SW_HIDE);
}

// TRUE moves control contents into the members, FALSE the other way. Fields are exchanged in turn,
// so when one fails, those before it already hold their new values. Exceptions other than
// ExchangeFailed pass through.
BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  if (m_hWnd == nullptr) return FALSE;
  CDataExchange dx(this, saveAndValidate != FALSE);
  try {
    DoDataExchange(&dx);
  } catch (const ExchangeFailed&) {
    return FALSE;
  }
  return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnNotify(WPARAM, LPARAM, LRESULT*) { return FALSE; }

HICON CDialog::SetIcon(HICON icon, BOOL big) {
  HICON& slot = big ? m_bigIcon : m_smallIcon;
  HICON old = slot;
  slot = icon;
  return old;
}

void CDialog::SetDlgItemText(int id, const char* text) {
  if (HWND h = ::GetDlgItem(m_hWnd, id)) ::SetWindowText(h, text);
}

std::string CDialog::GetDlgItemText(int id) const {
  HWND h = ::GetDlgItem(m_hWnd, id);
  return h != nullptr ? KVRWindowText(h) : std::string();
}

void CDialog::CheckDlgButton(int id, UINT check) {
  if (HWND h = ::GetDlgItem(m_hWnd, id)) SetCheck(h, check);
}

UINT CDialog::IsDlgButtonChecked(int id) const {
  HWND h = ::GetDlgItem(m_hWnd, id);
  return h != nullptr ? UINT(GetCheck(h)) : 0;
}

LRESULT CDialog::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND h = ::GetDlgItem(m_hWnd, id);
  return h != nullptr ? ::SendMessage(h, message, wParam, lParam) : 0;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: return OnInitDialog();
    case WM_COMMAND:
      // OnCommand comes first and can claim any command, including OK and Cancel.
      if (OnCommand(wParam, lParam)) return 0;
      if (HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == IDOK) {
          OnOK();
          return 0;
        }
        if (LOWORD(wParam) == IDCANCEL) {
          OnCancel();
          return 0;
        }
      }
      return 0;
    case WM_NOTIFY: {
      LRESULT result = 0;
      if (OnNotify(wParam, lParam, &result)) return result;
      return 0;
    }
    case WM_SETICON:
      return reinterpret_cast<LRESULT>(SetIcon(reinterpret_cast<HICON>(lParam), wParam == ICON_BIG));
    default: return CWnd::WindowProc(message, wParam, lParam);
  }
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Closing the window takes the same route as clicking Cancel, so OnCommand sees it too.
  if (message == WM_CLOSE) {
    ::SendMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                  reinterpret_cast<LPARAM>(::GetDlgItem(m_hWnd, IDCANCEL)));
    return 0;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}

// ---- the user at the dialog ---------------------------------------------------------

void KVRPushDialogScript(KVRDialogScript script) {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().scripts.push_back(std::move(script));
}

void KVRClearDialogScripts() {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().scripts.clear();
}

int KVRModalDialogRuns() {
  std::lock_guard<std::mutex> lock(S().mutex);
  return S().modalRuns;
}

BOOL KVRClickButton(HWND button) {
  // Refuses what a user could not click either: a dead, disabled or hidden button.
  if (!IsWindow(button) || !IsWindowEnabled(button) || !IsWindowVisible(button)) return FALSE;
  SendMessage(button, BM_CLICK, 0, 0);
  return TRUE;
}

BOOL KVRClickDlgItem(HWND dialog, int id) { return KVRClickButton(GetDlgItem(dialog, id)); }

// Replaces the whole text as if typed, then sends EN_UPDATE and EN_CHANGE in that order, so
// handlers already read the new text.
BOOL KVRTypeText(HWND edit, const char* text) {
  if (!IsWindow(edit) || !IsWindowEnabled(edit) || (StyleOf(edit) & ES_READONLY)) return FALSE;
  SetWindowText(edit, text);
  InvalidateRect(edit, nullptr, TRUE);
  NotifyParent(edit, EN_UPDATE);
  NotifyParent(edit, EN_CHANGE);
  return TRUE;
}

BOOL KVRTypeDlgItemText(HWND dialog, int id, const char* text) {
  return KVRTypeText(GetDlgItem(dialog, id), text);
}

// Only asks the parent with UDN_DELTAPOS and returns its answer; the position of the control is
// not changed here.
LRESULT KVRSpinUpDown(HWND updown, int delta) {
  HWND parent = GetParent(updown);
  if (parent == nullptr || !IsWindowEnabled(updown)) return 0;
  NMUPDOWN nm;
  nm.hdr.hwndFrom = updown;
  nm.hdr.idFrom = UINT_PTR(GetDlgCtrlID(updown));
  nm.hdr.code = UDN_DELTAPOS;
  nm.iDelta = delta;
  return SendMessage(parent, WM_NOTIFY, WPARAM(nm.hdr.idFrom), reinterpret_cast<LPARAM>(&nm));
}

// Lets the window state its limits first, as a drag of the border would. A window that sets none
// gets a minimum of 0 and a maximum of 32768. The maximum is applied last, so it wins if the two
// conflict.
void KVRUserSizeWindow(HWND window, int width, int height) {
  MINMAXINFO info{};
  info.ptMaxTrackSize = POINT{1 << 15, 1 << 15};
  SendMessage(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  if (width < info.ptMinTrackSize.x) width = info.ptMinTrackSize.x;
  if (height < info.ptMinTrackSize.y) height = info.ptMinTrackSize.y;
  if (width > info.ptMaxTrackSize.x) width = info.ptMaxTrackSize.x;
  if (height > info.ptMaxTrackSize.y) height = info.ptMaxTrackSize.y;
  SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
