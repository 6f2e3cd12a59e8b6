// System colours of the desktop the chart was designed for. There is no
// desktop here, so the colours are fixed values.
#pragma once

#include <cstdint>

// Index of the menu colour, as the Windows system-colour table numbers it.
inline constexpr int COLOR_MENU = 4;

// The menu colour (0x00BBGGRR), the default window background of a chart.
inline constexpr int32_t KVR_MENU_COLOR = 0xF0F0F0;

// COLORREF of a system colour; 0 for an index the layer does not know, as the
// Windows call gives.
int32_t GetSysColor(int index);
