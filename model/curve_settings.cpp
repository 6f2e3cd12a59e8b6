/*
 * Sets the window fields of the chart settings and empties their lists; those fields have no
 * initializers, so construction depends on SetWindowDefaults.
 */
#include "model/curve_settings.h"

#include "platform/system_colors.h"

CKVRCurveSettings::CKVRCurveSettings() { SetWindowDefaults(); }

void CKVRCurveSettings::SetWindowDefaults() {
  BackgroundColor = GetSysColor(COLOR_MENU);
  PlotBackgroundColor = 0xFFFFFF;
  XTextColor = 0x000000;
  YTextColor = 0xC00000;
  LegendTextColor = 0x000000;
  GridColor = 0xC0C0C0;
  BorderWidth = 5;
  MainTickLength = 4;
  SubTickLength = 2;
  AutoTickDistX = 90;
  AutoTickDistY = 25;
  GridVisible = true;
  LegendGroup = false;
  BColorGradient = true;
  PicturePlacement = 12;
  CursorCross = false;
  CursorTextName = true;
  LegendStyle = 1;
  LegendAlign = 4;
}

void CKVRCurveSettings::ClearLists() {
  // Indices such as Window.AxesFont keep their values, so GetAt gives null for them afterwards.
  Fonts.Clear();
  Pictures.Clear();
  SubWindows.Clear();
  YAxes.Clear();
  Plots.Clear();
  EventTemplates.Clear();
}
