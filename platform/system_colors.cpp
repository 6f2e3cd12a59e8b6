/*
 * Returns the fixed menu colour, and 0 for any other index.
 */
#include "platform/system_colors.h"

int32_t GetSysColor(int index) { return index == COLOR_MENU ? KVR_MENU_COLOR : 0; }
