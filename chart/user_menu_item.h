// A host-defined item of a context menu (the chart's or the grid's): its
// command goes to the target window. Nothing in the system adds any.
#pragma once

#include <cstdint>

#include "foundation/kvrstring.h"
#include "platform/win_types.h"

struct CKVRUserMenuItem {
  CKVRString text;
  int32_t id = 0;
  HWND target = nullptr;
};
