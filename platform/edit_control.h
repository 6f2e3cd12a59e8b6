// The single-line edit control in the manner of Win32 (class "EDIT"): its
// text is the window text, typed characters are added to it, the font comes
// with WM_SETFONT, the parent picks the text colour on WM_CTLCOLOREDIT while
// it paints, and losing the focus tells the parent with EN_KILLFOCUS. Typed
// text tells it with EN_UPDATE and EN_CHANGE.
#pragma once

#include "platform/win_types.h"

inline constexpr const char* KVR_EDIT_CLASS = "EDIT";

inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_CENTER = 0x0001;
inline constexpr DWORD ES_RIGHT = 0x0002;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_READONLY = 0x0800;

// wParam TRUE makes the field read-only: typing no longer changes it.
inline constexpr UINT EM_SETREADONLY = 0x00CF;

inline constexpr WORD EN_SETFOCUS = 0x0100;
inline constexpr WORD EN_KILLFOCUS = 0x0200;
inline constexpr WORD EN_CHANGE = 0x0300;
inline constexpr WORD EN_UPDATE = 0x0400;  // before EN_CHANGE, once the new text stands

inline constexpr UINT WM_CTLCOLOREDIT = 0x0133;

// Registers the class once; every call after the first does nothing.
void RegisterEditControlClass();
