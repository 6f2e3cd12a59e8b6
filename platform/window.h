// The window and message layer: window classes, a table of windows behind
// handles that carry a generation, per-thread message queues with sent,
// posted and notify messages, painting with update regions, window and own
// device contexts, timers on a virtual clock, cursors, scroll bars, message
// boxes and the system values. It never touches a display: tests drive it by
// pumping messages, advancing the clock and injecting input.
//
// Sizes and counts that the chart depends on are fixed here:
// - Frames: a thick frame is 8 pixels on each side, a caption 23 pixels, a
//   dialog frame 3, a border 1 and a client edge 2 more on each side. An
//   overlapped window with a client edge thus has a client area 20 pixels
//   narrower and 43 pixels lower than its outer size.
// - A window scroll bar takes SM_CXVSCROLL (17) pixels of the client width or
//   SM_CYHSCROLL (17) of the client height while it is shown.
// - WM_SIZE: a window gets one at creation, right after WM_CREATE; the first
//   ShowWindow that makes it visible sends another (a window created with
//   WS_VISIBLE therefore has two when CreateWindowEx returns); then one
//   whenever its client size changes: SetWindowPos, MoveWindow, and window
//   scroll bars that appear or disappear. WM_MOVE follows the same rules.
// - Hidden windows are not painted: invalidating one does nothing, and
//   showing a window invalidates its whole client area with erasing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/win_types.h"
#include "platform/window_types.h"

// ---- Classes ----------------------------------------------------------------

// 0 when the class exists already; the existing class stays usable.
ATOM RegisterClass(const WNDCLASS* wc);
BOOL UnregisterClass(const char* className, HINSTANCE instance);
BOOL GetClassInfo(HINSTANCE instance, const char* className, WNDCLASS* out);
// GCL_STYLE and GCLP_HCURSOR; the class is shared by every window of it.
uintptr_t GetClassLongPtr(HWND window, int index);
uintptr_t SetClassLongPtr(HWND window, int index, uintptr_t value);
int GetClassName(HWND window, char* buffer, int max);

// The predefined scroll-bar control class.
inline constexpr const char* KVR_SCROLLBAR_CLASS = "SCROLLBAR";

// ---- Windows ----------------------------------------------------------------

// The object side of a window (the window base class): it receives every
// message of the window it is attached to, and is told when the window is
// gone, after WM_NCDESTROY.
class KVRWindowObject {
 public:
  virtual ~KVRWindowObject() = default;
  virtual LRESULT ReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual void WindowGone(HWND window) = 0;
  // Asked by the message loop before a message of this window or of one of
  // its children (or owned windows) is dispatched; TRUE keeps the message
  // from the window.
  virtual BOOL PreTranslateMessage(MSG*) { return FALSE; }
};
// The next window that the calling thread creates is attached to the object
// before its first message.
void KVRAttachNextWindow(KVRWindowObject* object);
KVRWindowObject* KVRGetWindowObject(HWND window);
// The procedure of the window's class, the default for attached objects.
WNDPROC KVRGetClassProc(HWND window);

// WM_NCCREATE and WM_CREATE run inside the call with the window and client
// rectangles already set; WM_CREATE returning -1 fails the creation (null).
// A child needs a live parent; for other windows a parent is the owner.
// CW_USEDEFAULT as x gives the default position, as width the default size.
HWND CreateWindowEx(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance, void* param);
// Owned windows go first; then WM_DESTROY, the children (each completely),
// and WM_NCDESTROY. Only the window's own thread may destroy it.
BOOL DestroyWindow(HWND window);
// The next count window creations fail as if the system had no room for
// them, so that tests can follow what a failed creation leaves behind.
void KVRFailWindowCreations(int count);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);  // its own and every parent's WS_VISIBLE
BOOL IsChild(HWND parent, HWND window);
HWND GetParent(HWND window);  // the parent of a child, else the owner
HWND GetWindow(HWND window, UINT relation);
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND window);
LONG_PTR GetWindowLongPtr(HWND window, int index);
// GWL_STYLE changes of WS_HSCROLL and WS_VSCROLL resize the client area.
LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value);
BOOL SetWindowText(HWND window, const char* text);
int GetWindowText(HWND window, char* buffer, int max);
int GetWindowTextLength(HWND window);
DWORD GetWindowThreadProcessId(HWND window, DWORD* processId);

BOOL ShowWindow(HWND window, int command);  // whether it was visible before
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND window, RECT* rect);  // screen coordinates
BOOL GetClientRect(HWND window, RECT* rect);  // 0, 0, width, height
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
HWND SetFocus(HWND window);
HWND GetFocus();
HWND SetActiveWindow(HWND window);
HWND GetActiveWindow();
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();

// ---- Messages ---------------------------------------------------------------

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

// On the window's own thread the window procedure runs at once; from another
// thread the message waits in the owner's queue until the owner pumps, while
// the sender goes on answering messages sent to its own thread.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// As SendMessage on the owner's thread; from another thread it is queued
// without waiting for the result.
BOOL SendNotifyMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A null window posts to the calling thread's queue.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Sent messages are answered first; then posted messages in order, then
// WM_PAINT for a window with an update region, then WM_TIMER for a due timer.
BOOL PeekMessage(MSG* msg, HWND window, UINT first, UINT last, UINT remove);
// Waits for a message; 0 for WM_QUIT.
BOOL GetMessage(MSG* msg, HWND window, UINT first, UINT last);
LRESULT DispatchMessage(const MSG* msg);
BOOL TranslateMessage(const MSG* msg);
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The test pump: dispatches everything the calling thread has to do (sent,
// posted, paint and due timer messages) until nothing is left, at most
// maxMessages of them; returns how many it dispatched. WM_QUIT stays queued.
int KVRPumpMessages(int maxMessages = 100000);
// The host's look at each message that a message loop takes out of the
// queue before it is translated and dispatched; true keeps it from the window.
using KVRPreTranslateHook = std::function<bool(MSG*)>;
void KVRSetPreTranslateHook(KVRPreTranslateHook hook);  // empty: none
// What a message loop does with a message before it translates and
// dispatches it: the host's hook first, then the PreTranslateMessage of the
// window's object and of each parent's (GetParent) in turn, as far as they
// live on the calling thread. TRUE when one of them took the message.
BOOL KVRPreTranslate(MSG* msg);

// ---- Painting and device contexts ---------------------------------------

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);  // null: the whole client area
BOOL ValidateRect(HWND window, const RECT* rect);
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);  // erase: WM_ERASEBKGND is sent now
BOOL UpdateWindow(HWND window);                           // WM_PAINT at once when anything is invalid
BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// The client area's context. A window of a CS_OWNDC class has one context for
// its whole life that keeps its objects and attributes, also across resizes;
// other windows get a fresh context that ReleaseDC deletes. A null window
// gives a context of the screen.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
// The pixels of a window's client area as last drawn (32 bits, rows top
// down); tests look at what reached the screen through it.
HBITMAP KVRGetWindowSurface(HWND window);

// ---- Timers -----------------------------------------------------------------

// Timers run on a virtual clock that only tests advance. A due timer's
// WM_TIMER comes when the owner's queue has nothing else; a timer is due
// again one interval after it fired. Intervals below 10 ms count as 10.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);
DWORD GetTickCount();
void KVRAdvanceClock(DWORD ms);
int KVRActiveTimerCount();

// ---- Cursors and input ------------------------------------------------------

inline const char* MAKEINTRESOURCE(int id) { return reinterpret_cast<const char*>(uintptr_t(WORD(id))); }
inline bool IS_INTRESOURCE(const char* name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }
inline const char* const IDC_ARROW = MAKEINTRESOURCE(32512);
inline const char* const IDC_IBEAM = MAKEINTRESOURCE(32513);
inline const char* const IDC_WAIT = MAKEINTRESOURCE(32514);
inline const char* const IDC_CROSS = MAKEINTRESOURCE(32515);
inline const char* const IDC_UPARROW = MAKEINTRESOURCE(32516);
inline const char* const IDC_SIZENWSE = MAKEINTRESOURCE(32642);
inline const char* const IDC_SIZENESW = MAKEINTRESOURCE(32643);
inline const char* const IDC_SIZEWE = MAKEINTRESOURCE(32644);
inline const char* const IDC_SIZENS = MAKEINTRESOURCE(32645);
inline const char* const IDC_SIZEALL = MAKEINTRESOURCE(32646);
inline const char* const IDC_NO = MAKEINTRESOURCE(32648);
inline const char* const IDC_HAND = MAKEINTRESOURCE(32649);
inline const char* const IDC_APPSTARTING = MAKEINTRESOURCE(32650);
inline constexpr UINT HTCLIENT = 1;

// A null instance gives the standard cursors; the program's module gives its
// resource cursors by id. Null for a cursor that does not exist.
HCURSOR LoadCursor(HINSTANCE instance, const char* name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
BOOL ClipCursor(const RECT* rect);  // null frees the cursor
BOOL GetClipCursor(RECT* rect);
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);
SHORT GetKeyState(int key);
SHORT GetAsyncKeyState(int key);
// The cursor resource ids that the program module holds.
void KVRRegisterCursorResource(int id);

// Input for tests. A mouse message at a client point of the window goes to
// the window that has the capture when there is one (in its coordinates),
// after WM_SETCURSOR; WM_MOUSEMOVE to another window ends a mouse-leave
// tracking with WM_MOUSELEAVE. Key messages go to the focus window, else to
// the given one, and set the key state; a key passes the pre-translation
// of the message loop (KVRPreTranslate) first, as typed keys do.
// Presses and releases set the button state that GetKeyState and
// GetAsyncKeyState report; a second WM_LBUTTONDOWN within the double-click
// time and box on a window of a CS_DBLCLKS class arrives as WM_LBUTTONDBLCLK.
LRESULT KVRSendMouse(HWND window, UINT message, int x, int y, WPARAM keys = 0);
// A wheel turn over a client point: WM_MOUSEWHEEL with the screen point to
// the focus window, else to the given one.
LRESULT KVRSendWheel(HWND window, int delta, int x, int y, WPARAM keys = 0);
LRESULT KVRSendKey(HWND window, int key, bool down);
void KVRSetKeyState(int key, bool down);

// ---- Scroll bars ------------------------------------------------------------

// SB_CTL addresses a scroll-bar control itself; SB_HORZ and SB_VERT the
// window's own bars, which appear when the range can scroll (nMax - nMin + 1
// above the page) and disappear otherwise, unless SIF_DISABLENOSCROLL keeps
// them shown and disabled. The position is kept within nMin .. nMax - page + 1.
int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL redraw);
BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO* info);
int SetScrollPos(HWND window, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND window, int bar);
BOOL SetScrollRange(HWND window, int bar, int min, int max, BOOL redraw);
BOOL GetScrollRange(HWND window, int bar, int* min, int* max);
BOOL ShowScrollBar(HWND window, int bar, BOOL show);
BOOL EnableScrollBar(HWND window, int bar, UINT arrows);
// The user works a scroll bar: SB_THUMBTRACK first sets the track position;
// the notification (WM_HSCROLL or WM_VSCROLL with the code and the position)
// goes to the control's parent with the control's handle, or to the window
// itself for its own bars with a null handle. The position is the
// application's to set.
LRESULT KVRScrollAction(HWND window, int bar, UINT code, int pos = 0);

// ---- System values, resources, message boxes -------------------------------

int GetSystemMetrics(int index);
UINT GetDoubleClickTime();  // 500 ms
// Every colour is its own nearest at 32 bits per pixel.
COLORREF GetNearestColor(HDC dc, COLORREF colour);

// The program's module: its handle is never null.
HMODULE GetModuleHandle(const char* name);
// The string resource id of the module, at most max - 1 bytes and a
// terminating zero; the length copied, 0 when there is no such string. With
// max 0 the text is not copied and the length is returned.
int LoadString(HINSTANCE instance, UINT id, char* buffer, int max);
// Adds strings to the module's table (replacing texts of the same id).
struct KVRStringResource {
  UINT id;
  const char* text;
};
void KVRRegisterStrings(const KVRStringResource* strings, size_t count);

inline constexpr LANGID LANG_GERMAN_GERMANY = 0x0407;
inline constexpr LANGID LANG_ENGLISH_US = 0x0409;
// German (0x0407) when the user's language (LC_ALL, else LC_MESSAGES, else
// LANG) starts with "de", else English (0x0409).
LANGID GetUserDefaultLangID();

// Records the call and gives the reply that tests set (IDOK unless set); it
// never waits and never prints.
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);
struct KVRMessageBoxCall {
  HWND owner = nullptr;
  std::string text;
  std::string caption;
  UINT type = 0;
};
void KVRSetMessageBoxReply(int reply);
std::vector<KVRMessageBoxCall> KVRMessageBoxCalls();
void KVRClearMessageBoxCalls();

// Windows alive in the process, so that tests can show that nothing leaks.
int KVRLiveWindowCount();
