// The chart's dialogs: the modal clipboard size dialog, the modeless cursor
// value dialog, the modeless curve value table and the modal Y-axis dialog.
// Their templates, menus and icons are the chart's resources (made known by
// RegisterChartDialogs); their texts come in the chart's language.
#pragma once

#include <cstdint>
#include <string>

#include "chart/grid/spreadsheet.h"
#include "foundation/kvrstring.h"
#include "foundation/timestamp.h"
#include "model/channel.h"
#include "platform/dialog.h"

class CKVRCurveWnd;
class CKVRYAxis;

// Puts the dialog templates and the cursor dialog's menu into the resources;
// every call after the first does nothing.
void RegisterChartDialogs();

// A table dialog's grid keeps its top-left corner and grows or shrinks with the
// dialog's client area, which was clientRect before and is cx x cy now.
void ResizeGridWithDialog(CDialog& dialog, CKVRSpreadsheet& grid, RECT& clientRect, int cx, int cy);

// The width and height in centimetres of the clipboard picture.
class CKVRClipDialog : public CDialog {
 public:
  static constexpr UINT kTemplate = 913;
  enum : int {
    kWidthEdit = 9127,
    kWidthSpin = 9126,
    kHeightEdit = 9128,
    kHeightSpin = 9129,
    kWidthLabel = 9130,
    kHeightLabel = 9131
  };

  explicit CKVRClipDialog(CKVRCurveWnd* chart);
  // The field's text: the value with one decimal.
  void SetWidthText(double value);
  void SetHeightText(double value);
  // Sizes below 1 become 1.0, above 50 become 50.0; changed fields go back
  // to the controls.
  void Validate();
  LRESULT OnWidthSpin(const NMUPDOWN& notice);
  LRESULT OnHeightSpin(const NMUPDOWN& notice);
  void OnEditUpdate();

  CKVRCurveWnd* m_owner;
  std::string m_heightText = "15.0";
  std::string m_widthText = "15.0";
  std::string m_heightLabel;
  std::string m_widthLabel;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  LRESULT Spin(std::string& field, const NMUPDOWN& notice);
};

// The values of the shown curves at the two measurement cursors.
class CKVRCursorDialog : public CDialog {
 public:
  static constexpr UINT kTemplate = 950;
  static constexpr UINT kMenu = 950;
  static constexpr UINT kIcon = 906;
  enum : UINT { kCmdStatistics = 49046, kCmdValueDisplay = 49047, kCmdSaveCsv = 49048, kCmdCopyCsv = 49049 };

  CKVRCursorDialog(int language, CKVRCurveWnd* chart);
  void BuildTable();
  void UpdateValues();
  // The chart's call when the cursors move.
  void UpdateCursorValues(int a, int b, bool rebuild, bool place);
  // The table as CSV text (see ExportCsv).
  std::string GetCsvText() const;
  void OnToggleStatistics();
  void OnToggleValueDisplay();
  void ExportCsv();
  void CopyCsvToClipboard();
  CKVRSpreadsheet& GetGrid() { return m_grid; }

  CKVRCurveWnd* m_owner;
  int m_language;
  CKVRSpreadsheet m_grid;
  RECT m_clientRect{0, 0, 0, 0};
  uint8_t m_initialised = 0;
  int m_left = 0, m_right = 0;
  RECT m_placement{0, 0, 0, 0};
  uint8_t m_firstPlacement = 1;
  uint8_t m_showStatistics = 0;
  int m_rowCount = 0;

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnClose() override;

 private:
  void SetMenuTexts();
};

// The values of every shown curve over one merged, ascending x axis.
class CKVRCurveTableDialog : public CDialog {
 public:
  static constexpr UINT kTemplate = 937;
  static constexpr UINT kIcon = 954;
  static constexpr UINT kDataRequest = WM_USER + 12;
  static constexpr UINT kCursorMoved = WM_USER + 13;
  static constexpr UINT kCellEdited = WM_USER + 15;

  CKVRCurveTableDialog(int language, CKVRCurveWnd* chart);
  void BuildMergedXAxis(CKVRTimeStamp& startTime);
  void BuildTable();
  void FillRows(int firstColumn, int lastColumn, int firstRow, int lastRow);
  void FormatYValue(const CKVRYAxis* axis, double value, int decimals, CKVRString& text,
                    CKVRString& unit) const;
  void Refresh();
  void OnDataRequest(const CKVRSheetRange& request);
  void OnCursorMoved();
  CKVRSpreadsheet& GetGrid() { return m_grid; }

  int m_virtual = 1;
  CKVRCurveWnd* m_owner;
  int m_language;
  CKVRSpreadsheet m_grid;
  RECT m_clientRect{0, 0, 0, 0};
  CKVRChannel m_mergedX;
  CKVRChannel m_ownTimeX;
  CKVRChannel m_rowOfX;
  CKVRChannel m_rowOfOwnTimeX;
  CKVRTimeStamp m_startTime;
  int m_rowCount = 0;
  double m_tolerance = 0.001;
  uint8_t m_open = 0;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnGetMinMaxInfo(MINMAXINFO* info) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// One Y axis: automatic or fixed range and ticks, zero-centred, in display units.
class CKVRYDialogReader : public CDialog {
 public:
  static constexpr UINT kTemplate = 975;
  enum : int {
    kTickWidth = 9002,
    kRangeAuto = 9003,
    kRangeFixed = 9004,
    kTickAuto = 9006,
    kTickFixed = 9008,
    kTickLabel = 9009,
    kMinLabel = 9021,
    kMaxLabel = 9026,
    kMinimum = 9029,
    kMaximum = 9032,
    kMaxUnit = 9034,
    kMinUnit = 9036,
    kTickUnit = 9038,
    kCombo1 = 9040,
    kCombo2 = 9042,
    kStatic1 = 9043,
    kStatic2 = 9045,
    kZeroCentered = 9047,
    kEdit = 9048,
    kStatic3 = 9061,
    kStatic4 = 9071,
    kButton1 = 9106,
    kButton2 = 9107,
    kLoadEarlier = 9597
  };

  explicit CKVRYDialogReader(CWnd* parent);
  void SetTitle(const CKVRString& text, bool apply);
  void LoadFromAxis();
  void OnRadio();
  void EnableItem(int id);
  void DisableItem(int id);

  CKVRCurveWnd* m_owner = nullptr;
  CKVRString m_title;
  CKVRYAxis* m_axis = nullptr;
  uint8_t m_editable = 0;
  double m_factor = 1.0;
  CKVRString m_unitText;
  CButton m_button9107, m_button9106;
  // The choice of each radio group: automatic or fixed; none before the
  // dialog is filled.
  static constexpr int kAutomatic = 0, kFixed = 1;
  int m_rangeMode = -1;
  int m_tickMode = -1;
  std::string m_minUnit, m_maxUnit, m_tickUnit;
  double m_minimum = 0.0, m_maximum = 0.0;
  double m_tickWidth = 0.0;
  std::string m_minLabel, m_maxLabel, m_tickLabel;
  int m_zeroCentered = 0;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;
  void OnCancel() override;

 private:
  CKVRString Text(int id) const;
  void ShowItem(int id, bool show);
};
