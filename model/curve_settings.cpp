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
  Fonts.Clear();
  Pictures.Clear();
  SubWindows.Clear();
  YAxes.Clear();
  Plots.Clear();
  EventTemplates.Clear();
}

void CKVRCurveSettings::Assign(const CKVRCurveSettings& src) {
  // Emptying the lists first would lose every record of a self-copy.
  if (this == &src) return;
  BackgroundColor = src.BackgroundColor;
  PlotBackgroundColor = src.PlotBackgroundColor;
  XTextColor = src.XTextColor;
  YTextColor = src.YTextColor;
  LegendTextColor = src.LegendTextColor;
  GridColor = src.GridColor;
  AxesFontDesc.Assign(src.AxesFontDesc);
  LegendFontDesc.Assign(src.LegendFontDesc);
  BorderWidth = src.BorderWidth;
  MainTickLength = src.MainTickLength;
  SubTickLength = src.SubTickLength;
  AutoTickDistX = src.AutoTickDistX;
  AutoTickDistY = src.AutoTickDistY;
  GridVisible = src.GridVisible;
  LegendGroup = src.LegendGroup;
  BColorGradient = src.BColorGradient;
  BackgroundPicture.Assign(src.BackgroundPicture);
  PicturePlacement = src.PicturePlacement;
  CursorCross = src.CursorCross;
  CursorTextName = src.CursorTextName;
  LegendStyle = src.LegendStyle;
  LegendAlign = src.LegendAlign;
  Window.Assign(src.Window);
  XAxis.Assign(src.XAxis);
  Fonts = src.Fonts;
  Pictures = src.Pictures;
  SubWindows = src.SubWindows;
  YAxes = src.YAxes;
  Plots = src.Plots;
  EventTemplates = src.EventTemplates;
}
