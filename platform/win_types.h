// The Win32 handle and message-parameter types that the window, menu,
// clipboard and dialog layers share, with the truth values of their results.
#pragma once

#include "platform/window_types.h"

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
