/*
 * Drives a small dialog, built from a template registered in memory, with scripted clicks, typing
 * and spins, and checks the fields, counters and result it ends with. The fixture registers the
 * template, empties the script queue and the message box record, and compares the live window
 * count before and after. A modal test pushes its script first, because DoModal runs it before
 * returning; that is also why the lambdas may capture locals by reference. The modeless test calls
 * the helpers directly.
 */
#include "platform/dialog.h"

#include <gtest/gtest.h>

namespace {

constexpr UINT kTemplate = 7001;
enum : int {
  kValue = 101,
  kName = 102,
  kAuto = 103,
  kFixed = 104,
  kOther = 105,
  kCheck = 106,
  kSpin = 107,
  kCombo = 108
};

// WS_GROUP splits the buttons: kAuto and kFixed form one radio group, kOther starts the next, and
// the flag on kCheck ends that one. An index read from the group at kAuto is therefore 0 or 1 and
// ignores kOther.
void RegisterTestTemplate() {
  KVRDialogTemplate t;
  t.caption = "Test";
  t.width = 300;
  t.height = 200;
  t.items = {
      {KVR_EDIT_CLASS, kValue, WS_BORDER, {10, 10, 100, 30}},
      {KVR_EDIT_CLASS, kName, WS_BORDER, {10, 40, 100, 60}},
      {KVR_BUTTON_CLASS, kAuto, BS_AUTORADIOBUTTON | WS_GROUP, {10, 70, 100, 90}, "auto"},
      {KVR_BUTTON_CLASS, kFixed, BS_AUTORADIOBUTTON, {10, 90, 100, 110}, "fixed"},
      {KVR_BUTTON_CLASS, kOther, BS_AUTORADIOBUTTON | WS_GROUP, {10, 110, 100, 130}, "other group"},
      {KVR_BUTTON_CLASS, kCheck, BS_AUTOCHECKBOX | WS_GROUP, {10, 130, 100, 150}, "check"},
      {KVR_UPDOWN_CLASS, kSpin, 0, {100, 10, 115, 30}},
      {KVR_COMBOBOX_CLASS, kCombo, 0, {120, 10, 200, 30}},
      {KVR_BUTTON_CLASS, IDOK, BS_DEFPUSHBUTTON | WS_GROUP, {200, 170, 240, 190}, "OK"},
      {KVR_BUTTON_CLASS, IDCANCEL, BS_PUSHBUTTON, {250, 170, 290, 190}, "Cancel"},
  };
  RegisterDialogTemplate(kTemplate, t);
}

class TestDialog : public CDialog {
 public:
  TestDialog() : CDialog(kTemplate) {}
  double value = 2.5;
  std::string name = "first";
  // Index within the group that starts at kAuto, so 1 shows kFixed checked at first.
  int mode = 1;
  int checked = 0;
  int inits = 0, cancels = 0, updates = 0;
  std::vector<int> deltas;

  // The combo box is filled here because DoDataExchange does not cover it; a script runs after
  // initialisation and so finds two entries.
  BOOL OnInitDialog() override {
    ++inits;
    SendDlgItemMessage(kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
    SendDlgItemMessage(kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("two"));
    return CDialog::OnInitDialog();
  }
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, kValue, value);
    DDX_Text(dx, kName, name);
    DDX_Radio(dx, kAuto, mode);
    DDX_Check(dx, kCheck, checked);
  }
  void OnCancel() override {
    ++cancels;
    CDialog::OnCancel();
  }
  // Counts EN_UPDATE from kValue alone, so typing into kName leaves the counter as it is. FALSE
  // reports the command as unhandled, which lets OK and Cancel take their usual course.
  BOOL OnCommand(WPARAM w, LPARAM) override {
    if (LOWORD(w) == kValue && HIWORD(w) == EN_UPDATE) ++updates;
    return FALSE;
  }
  BOOL OnNotify(WPARAM, LPARAM l, LRESULT* result) override {
    auto* nm = reinterpret_cast<NMUPDOWN*>(l);
    // The code is tested before iDelta is read, since only an up-down notification carries the
    // fields behind the header.
    if (nm->hdr.code != UDN_DELTAPOS || nm->hdr.idFrom != UINT_PTR(kSpin)) return FALSE;
    deltas.push_back(nm->iDelta);
    *result = 0;
    return TRUE;
  }
};

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestTemplate();
    KVRClearDialogScripts();
    KVRClearMessageBoxCalls();
    // Taken before the test creates windows, so TearDown compares against this test's own starting
    // point.
    windows = KVRLiveWindowCount();
  }
  void TearDown() override { EXPECT_EQ(KVRLiveWindowCount(), windows) << "no window left behind"; }
  int windows = 0;
};

TEST_F(DialogTest, WithoutAScriptAModalDialogIsCancelledAtOnceAfterItsInitialisation) {
  TestDialog d;
  // The run counter covers the whole process, so only its increase says something about this test.
  const int runs = KVRModalDialogRuns();
  EXPECT_EQ(d.DoModal(), IDCANCEL);
  EXPECT_EQ(d.inits, 1);
  EXPECT_EQ(d.cancels, 0) << "no user pressed Cancel";
  EXPECT_EQ(KVRModalDialogRuns(), runs + 1);
  EXPECT_EQ(d.value, 2.5);
  EXPECT_EQ(d.m_hWnd, nullptr);
}

TEST_F(DialogTest, TheScriptSeesTheFieldsAndOkTakesTheControlsBack) {
  TestDialog d;
  KVRPushDialogScript([&](HWND dlg, UINT id) {
    EXPECT_EQ(id, kTemplate);
    EXPECT_TRUE(IsWindowVisible(dlg));
    EXPECT_EQ(KVRWindowText(GetDlgItem(dlg, kValue)), "2.5");
    EXPECT_EQ(SendMessage(GetDlgItem(dlg, kFixed), BM_GETCHECK, 0, 0), LRESULT(BST_CHECKED));
    EXPECT_EQ(SendMessage(GetDlgItem(dlg, kCombo), CB_GETCOUNT, 0, 0), 2);
    // Blanks around the number and an exponent are both accepted: this text comes back as 1000.0.
    EXPECT_TRUE(KVRTypeDlgItemText(dlg, kValue, " 1e3 "));
    EXPECT_TRUE(KVRTypeDlgItemText(dlg, kName, "second"));
    KVRClickDlgItem(dlg, kOther);  // another group: the range group keeps its choice
    KVRClickDlgItem(dlg, kAuto);
    KVRClickDlgItem(dlg, kCheck);
    EXPECT_EQ(SendMessage(GetDlgItem(dlg, kFixed), BM_GETCHECK, 0, 0), LRESULT(BST_UNCHECKED));
    EXPECT_EQ(SendMessage(GetDlgItem(dlg, kOther), BM_GETCHECK, 0, 0), LRESULT(BST_CHECKED));
    EXPECT_EQ(KVRSpinUpDown(GetDlgItem(dlg, kSpin), 1), 0);
    KVRSpinUpDown(GetDlgItem(dlg, kSpin), -1);
    KVRClickDlgItem(dlg, IDOK);
  });
  EXPECT_EQ(d.DoModal(), IDOK);
  EXPECT_EQ(d.value, 1000.0);
  EXPECT_EQ(d.name, "second");
  EXPECT_EQ(d.mode, 0);
  EXPECT_EQ(d.checked, 1);
  // The value field was typed into once; the typing in kName does not count.
  EXPECT_EQ(d.updates, 1);
  EXPECT_EQ(d.deltas, (std::vector<int>{1, -1}));
}

TEST_F(DialogTest, AFieldThatIsNoNumberKeepsTheDialogOpen) {
  // None of these is a number as a whole: "1.5x" and "1,5" merely begin with one. The failed
  // exchange keeps OK from ending the dialog, so the script returns with it open and DoModal gives
  // IDCANCEL.
  for (const char* text : {"", "abc", "1.5x", "1,5"}) {
    TestDialog d;
    bool stillOpen = false;
    KVRPushDialogScript([&](HWND dlg, UINT) {
      KVRTypeDlgItemText(dlg, kValue, text);
      KVRClickDlgItem(dlg, IDOK);
      stillOpen = IsWindowVisible(dlg) != FALSE;
    });
    EXPECT_EQ(d.DoModal(), IDCANCEL) << text;
    EXPECT_TRUE(stillOpen) << text;
    EXPECT_EQ(d.value, 2.5) << text;
  }
  // One message box for each of the four rejected texts.
  EXPECT_EQ(KVRMessageBoxCalls().size(), 4u);
}

TEST_F(DialogTest, ReadOnlyDisabledAndHiddenControlsRefuseTheUser) {
  TestDialog d;
  KVRPushDialogScript([&](HWND dlg, UINT) {
    HWND edit = GetDlgItem(dlg, kName);
    SendMessage(edit, EM_SETREADONLY, TRUE, 0);
    EXPECT_FALSE(KVRTypeText(edit, "x"));
    // Sent straight to the control, this tests the control's own read-only check and not the one
    // in KVRTypeText.
    SendMessage(edit, WM_CHAR, 'y', 0);
    EXPECT_EQ(KVRWindowText(edit), "first");
    SendMessage(edit, EM_SETREADONLY, FALSE, 0);
    SendMessage(edit, WM_CHAR, 'y', 0);
    EXPECT_EQ(KVRWindowText(edit), "firsty");
    EnableWindow(GetDlgItem(dlg, kCheck), FALSE);
    EXPECT_FALSE(KVRClickDlgItem(dlg, kCheck));
    ShowWindow(GetDlgItem(dlg, IDOK), SW_HIDE);
    EXPECT_FALSE(KVRClickDlgItem(dlg, IDOK));
    SendMessage(dlg, WM_CLOSE, 0, 0);  // the frame's close box cancels
  });
  EXPECT_EQ(d.DoModal(), IDCANCEL);
  // WM_CLOSE goes through OnCancel and is counted, unlike the automatic end of a dialog without a
  // script, which leaves the counter at 0.
  EXPECT_EQ(d.cancels, 1);
  EXPECT_EQ(d.checked, 0);
}

class SizedDialog : public TestDialog {
 public:
  void OnGetMinMaxInfo(MINMAXINFO* info) override { info->ptMinTrackSize = POINT{200, 150}; }
};

TEST_F(DialogTest, AModelessDialogStaysUntilDestroyedAndIsSizedNoSmallerThanItAllows) {
  CWnd owner;
  ASSERT_TRUE(
      owner.CreateEx(0, "KVRDialogClass", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr));
  {
    // The inner scope destroys the dialog object while its owner window still exists.
    SizedDialog d;
    ASSERT_TRUE(d.Create(kTemplate, &owner));
    EXPECT_EQ(d.inits, 1);
    EXPECT_FALSE(d.IsWindowVisible());
    EXPECT_EQ(GetParent(d.m_hWnd), owner.m_hWnd);
    // The width of 50 is raised to the minimum of 200, while the height of 400 is above its
    // minimum of 150 and stays.
    KVRUserSizeWindow(d.m_hWnd, 50, 400);
    RECT r;
    d.GetWindowRect(&r);
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 400);
    HICON icon = LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(906));
    EXPECT_EQ(icon, LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(906)));
    d.SetIcon(icon, TRUE);
    EXPECT_EQ(d.GetIcon(TRUE), icon);
    EXPECT_EQ(d.GetIcon(FALSE), nullptr);
    d.ShowWindow(SW_SHOW);
    KVRClickDlgItem(d.m_hWnd, IDCANCEL);
    EXPECT_TRUE(d.HasEnded());
    EXPECT_TRUE(IsWindow(d.m_hWnd)) << "ending a modeless dialog only hides it";
    EXPECT_FALSE(d.IsWindowVisible());
  }
  owner.DestroyWindow();
}

}  // namespace
