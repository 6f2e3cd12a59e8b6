// Curve-settings records of OXD files for the lists of axes and plots:
// YAXIS, PLOT with its LIMIT and MARKER records, and ETEMPLATE.
#include <cstdint>

#include "foundation/status.h"
#include "formats/oxd/oxd_file.h"
#include "formats/oxd/oxd_records.h"
#include "formats/oxd/oxd_settings.h"
#include "formats/oxd/oxd_settings_fields.h"
#include "model/curve_settings.h"

namespace {

// Turns a YAXIS tag into a version number that grows from the oldest form to the one written now.
// ReadYAxisRecord compares it with >= to decide which fields the record holds, so a new form needs
// the next higher number. 0 means the tag is no YAXIS form at all.
int YAxisVersion(uint8_t tag) {
  switch (tag) {
    case oxd::kTagYAxis1: return 1;
    case oxd::kTagYAxis2: return 2;
    case oxd::kTagYAxis3: return 3;
    case oxd::kTagYAxis4: return 4;
    case oxd::kTagYAxis5: return 5;
    case oxd::kTagYAxis6: return 6;
    case oxd::kTagYAxis: return 7;
    default: return 0;
  }
}

// Same scheme for PLOT. The reader's thresholds hang on these numbers, for example Group from 3,
// EventTemplateIndex from 4 and Color2 from 7, so renumbering here shifts the fields that are
// read.
int PlotVersion(uint8_t tag) {
  switch (tag) {
    case oxd::kTagPlot1: return 1;
    case oxd::kTagPlot2: return 2;
    case oxd::kTagPlot3: return 3;
    case oxd::kTagPlot4: return 4;
    case oxd::kTagPlot5: return 5;
    case oxd::kTagPlot6: return 6;
    case oxd::kTagPlot: return 7;
    default: return 0;
  }
}

// Same scheme for MARKER: 2 adds AtPoint and Font, 3 adds Pointer.
int MarkerVersion(uint8_t tag) {
  switch (tag) {
    case oxd::kTagMarker1: return 1;
    case oxd::kTagMarker2: return 2;
    case oxd::kTagMarker: return 3;
    default: return 0;
  }
}

// Unit type from the two flag bytes of the oldest axis records.
bool ReadUnitFlags(oxd::FieldReader& in, int32_t& unitType) {
  // Both bytes are read before the target is set, so a record cut between them leaves unitType as
  // it was. The first flag wins: (1,0) and (1,1) give 3, (0,1) gives 1 and (0,0) gives 0.
  uint8_t a;
  uint8_t b;
  if (!in.U8(a) || !in.U8(b)) return false;
  unitType = a ? 3 : (b ? 1 : 0);
  return true;
}

// Shared by WritePlotRecord and WriteLimitRecord. The payload is 2 + 1 + 4 + 8 = 15 bytes, and
// this sum must follow any change to the fields. The plot index comes first because
// ReadLimitRecord needs it to find the owner before it can add an entry.
int WriteLimit(CKVROxdFile& file, const CKVRLimitSettings& limit, uint16_t plotIndex) {
  if (const int r = oxd::BeginRecord(file, oxd::kTagLimit, 15)) return r;
  file.WriteU16(plotIndex);
  file.WriteU8(static_cast<uint8_t>(limit.LineStyle));
  file.WriteI32(limit.Color);
  file.WriteF64(limit.Value);
  return oxd::WriteResult(file);
}

// Shared by WritePlotRecord and WriteMarkerRecord. The fields after the text take 2 + 2 + 8 + 4 +
// 1 + 4 + 2 + 1 + 2 + 1 = 27 bytes; LongStringBytes adds the text together with its length field.
// The order must match ReadMarkerRecord, where the text precedes the plot index.
int WriteMarker(CKVROxdFile& file, const CKVRMarkerSettings& marker, uint16_t plotIndex) {
  if (const int r = oxd::BeginRecord(file, oxd::kTagMarker, 27 + oxd::LongStringBytes(marker.Text))) return r;
  file.WriteLongString(marker.Text);
  file.WriteU16(plotIndex);
  file.WriteI16(static_cast<int16_t>(marker.Type));
  file.WriteF64(marker.Value);
  file.WriteI32(marker.Color);
  file.WriteU8(marker.Frame ? 1 : 0);
  file.WriteI32(marker.BackgroundColor);
  file.WriteI16(marker.Rotation);
  file.WriteU8(marker.AtPoint ? 1 : 0);
  file.WriteI16(marker.Font);
  file.WriteU8(marker.Pointer ? 1 : 0);
  return oxd::WriteResult(file);
}

}  // namespace

// ---- YAXIS ----------------------------------------------------------------------

int CKVROxdFile::ReadYAxisRecord(CKVRCurveSettings& settings, uint8_t tag) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  const int version = YAxisVersion(tag);
  // A foreign tag changes neither the settings nor the file position and is not reported as an
  // error.
  if (version == 0) return 0;
  oxd::FieldReader in(*this);
  uint32_t size;
  CKVRString unit;
  uint16_t index;
  // The unit precedes the index, so it waits in a local until the entry is known. A record cut
  // before the end of the index adds nothing to the list.
  if (!in.Size(size) || !in.String(unit) || !in.U16(index)) return 0;
  // Index 1 into an empty list creates entries 0 and 1, the first with defaults. If the entry
  // exists already, it is filled in place and keeps the fields this version does not carry.
  CKVRYAxisSettings& axis = oxd::GrowTo(settings.YAxes, index);
  int16_t sub;
  // A sub-window of -1 creates none, while 2 with an empty list creates three.
  if (in.I16(sub)) {
    // The axis names its sub-window, which is created when it is missing.
    while (sub >= settings.SubWindows.GetCount()) settings.SubWindows.Add();
    axis.SubIndex = sub;
  }
  // Type was added in version 4 but lies before the range, so it has to be read at this point and
  // not with the other additions at the end.
  if (version >= 4) in.U8(axis.Type);
  // The results from here on can be ignored: after the first short item the reader refuses all
  // others, and the remaining fields keep their values.
  in.F64(axis.MinValue);
  in.F64(axis.MaxValue);
  in.F64(axis.TickWidth);
  in.U8(axis.TickAuto);
  in.U8(axis.AxisAuto);
  // The oldest form spends two bytes on the unit type, the others one. Taking the wrong branch
  // would shift the colour and all that follows it.
  if (version == 1)
    ReadUnitFlags(in, axis.UnitType);
  else
    in.U8(axis.UnitType);
  in.I32(axis.Color);
  if (version >= 3) in.U8(axis.Reversed);
  if (version >= 5) {
    in.U8(axis.Hidden);
    in.F64(axis.MeterAngle);
  }
  if (version >= 6) in.U8(axis.ZeroCentered);
  if (version >= 7) in.I16(axis.Rotation);
  axis.Unit = unit;
  return 0;
}

// Writes the newest form only. The index is checked before anything is written, so a wrong one
// leaves the file unchanged. The fixed fields add up to 49 bytes, to which the unit adds its
// length byte and text.
int CKVROxdFile::WriteYAxisRecord(const CKVRCurveSettings& settings, uint16_t index) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  const CKVRYAxisSettings* axis = settings.YAxes.GetAt(index);
  if (!axis) return KVR_ERR_INDEX_RANGE;
  if (const int r = oxd::BeginRecord(*this, oxd::kTagYAxis, 49 + oxd::ShortStringBytes(axis->Unit))) return r;
  WriteShortString(axis->Unit);
  WriteU16(index);
  // Narrowed to 16 bits; -1 is stored as 0xFFFF and sign-extended again by the reader.
  WriteI16(static_cast<int16_t>(axis->SubIndex));
  WriteU8(static_cast<uint8_t>(axis->Type));
  WriteF64(axis->MinValue);
  WriteF64(axis->MaxValue);
  WriteF64(axis->TickWidth);
  WriteU8(axis->TickAuto ? 1 : 0);
  WriteU8(axis->AxisAuto ? 1 : 0);
  WriteU8(static_cast<uint8_t>(axis->UnitType));
  WriteI32(axis->Color);
  WriteU8(axis->Reversed ? 1 : 0);
  WriteU8(axis->Hidden ? 1 : 0);
  WriteF64(axis->MeterAngle);
  WriteU8(axis->ZeroCentered ? 1 : 0);
  WriteI16(axis->Rotation);
  return oxd::WriteResult(*this);
}

// ---- PLOT -----------------------------------------------------------------------

int CKVROxdFile::ReadPlotRecord(CKVRCurveSettings& settings, uint8_t tag) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  const int version = PlotVersion(tag);
  if (version == 0) return 0;
  oxd::FieldReader in(*this);
  uint32_t size;
  CKVRString name;
  CKVRString group;
  uint16_t index;
  // The conditions run from left to right in the byte order of the record, so the group is read
  // between name and index, and only from version 3 on.
  if (!in.Size(size) || !in.String(name) || (version >= 3 && !in.String(group)) || !in.U16(index)) return 0;
  CKVRPlotSettings& plot = oxd::GrowTo(settings.Plots, index);
  uint16_t axisSubWindow;  // a copy of the y axis' sub-window, for older readers only
  // Read only to move past its two bytes; the value is dropped, because the sub-window belongs to
  // the axis that YIndex names.
  in.U16(axisSubWindow);
  in.I16(plot.YIndex);
  in.U8(plot.PlotStyle);
  in.U8(plot.Symbol);
  if (version >= 5) in.U8(plot.ValueList);
  in.I32(plot.Color);
  in.U8(plot.Visible);
  if (version >= 2) in.U8(plot.GapInterpol);
  if (version >= 5) in.U8(plot.ShowValue);
  if (version >= 4) in.I16(plot.EventTemplateIndex);
  if (version >= 6) {
    in.U8(plot.ShowInLegend);
    in.U8(plot.ShowAtCursor);
    in.I16(plot.Precision);
  }
  if (version >= 7) {
    in.I32(plot.Color2);
    in.I16(plot.BarHeight);
  }
  plot.Name = name;
  // Older forms leave the entry's group as it is instead of emptying it.
  if (version >= 3) plot.Group = group;
  return 0;
}

// Writes the plot record followed by its limits and, unless skipMarkers is set, its markers. The
// first failure ends the sequence, and records already written stay in the file.
int CKVROxdFile::WritePlotRecord(const CKVRCurveSettings& settings, uint16_t index, bool skipMarkers) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  const CKVRPlotSettings* plot = settings.Plots.GetAt(index);
  if (!plot) return KVR_ERR_INDEX_RANGE;
  // Older readers take the plot's sub-window from here; a plot without an
  // axis has none.
  const CKVRYAxisSettings* axis = settings.YAxes.GetAt(plot->YIndex);
  // An axis whose own SubIndex is -1 gives 0xFFFF as well, so the two cases look alike in the
  // file.
  const uint16_t axisSubWindow = axis ? static_cast<uint16_t>(axis->SubIndex) : 0xFFFF;
  // The size goes out ahead of the payload, so it is worked out beforehand: 28 bytes of fixed
  // fields plus both strings with their length bytes.
  const uint32_t size = 28 + oxd::ShortStringBytes(plot->Name) + oxd::ShortStringBytes(plot->Group);
  if (const int r = oxd::BeginRecord(*this, oxd::kTagPlot, size)) return r;
  WriteShortString(plot->Name);
  WriteShortString(plot->Group);
  WriteU16(index);
  WriteU16(axisSubWindow);
  WriteI16(plot->YIndex);
  WriteU8(static_cast<uint8_t>(plot->PlotStyle));
  WriteU8(static_cast<uint8_t>(plot->Symbol));
  WriteU8(static_cast<uint8_t>(plot->ValueList));
  WriteI32(plot->Color);
  WriteU8(static_cast<uint8_t>(plot->Visible));
  WriteU8(plot->GapInterpol ? 1 : 0);
  WriteU8(plot->ShowValue ? 1 : 0);
  WriteI16(plot->EventTemplateIndex);
  WriteU8(plot->ShowInLegend ? 1 : 0);
  WriteU8(plot->ShowAtCursor ? 1 : 0);
  WriteI16(plot->Precision);
  WriteI32(plot->Color2);
  WriteI16(plot->BarHeight);
  if (const int r = oxd::WriteResult(*this)) return r;
  // Limits and markers have no index of their own: their order in the file
  // is their order in the plot, so every one is written, however many.
  for (const CKVRLimitSettings& limit : plot->Limits)
    if (const int r = WriteLimit(*this, limit, index)) return r;
  if (!skipMarkers)
    for (const CKVRMarkerSettings& marker : plot->Markers)
      if (const int r = WriteMarker(*this, marker, index)) return r;
  return 0;
}

// ---- LIMIT ----------------------------------------------------------------------

int CKVROxdFile::ReadLimitRecord(CKVRCurveSettings& settings) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  oxd::FieldReader in(*this);
  uint32_t size;
  uint16_t plotIndex;
  if (!in.Size(size) || !in.U16(plotIndex)) return 0;
  // Each record appends a limit, so file order becomes list order. The plot need not have been
  // read yet: it is created with defaults, and its own record fills it later without touching the
  // limits.
  CKVRLimitSettings& limit = oxd::GrowTo(settings.Plots, plotIndex).Limits.Add();
  in.U8(limit.LineStyle);
  in.I32(limit.Color);
  in.F64(limit.Value);
  return 0;
}

// Writes one limit by itself. Its position within the plot is not stored, so on reading it lands
// behind the limits already there.
int CKVROxdFile::WriteLimitRecord(const CKVRCurveSettings& settings, uint16_t plotIndex,
                                  uint16_t limitIndex) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  const CKVRPlotSettings* plot = settings.Plots.GetAt(plotIndex);
  // An unknown plot and an unknown limit end in the same range error.
  const CKVRLimitSettings* limit = plot ? plot->Limits.GetAt(limitIndex) : nullptr;
  if (!limit) return KVR_ERR_INDEX_RANGE;
  return WriteLimit(*this, *limit, plotIndex);
}

// ---- MARKER ---------------------------------------------------------------------

int CKVROxdFile::ReadMarkerRecord(CKVRCurveSettings& settings, uint8_t tag) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  const int version = MarkerVersion(tag);
  if (version == 0) return 0;
  oxd::FieldReader in(*this);
  uint32_t size;
  CKVRString text;
  uint16_t plotIndex;
  if (!in.Size(size) || !in.LongString(text) || !in.U16(plotIndex)) return 0;
  // Appended like a limit, and only once text and plot index are complete, so a record cut earlier
  // leaves no empty marker behind.
  CKVRMarkerSettings& marker = oxd::GrowTo(settings.Plots, plotIndex).Markers.Add();
  in.I16(marker.Type);
  in.F64(marker.Value);
  in.I32(marker.Color);
  in.U8(marker.Frame);
  in.I32(marker.BackgroundColor);
  in.I16(marker.Rotation);
  // Fields that an older form lacks keep the defaults of the new marker.
  if (version >= 2) {
    in.U8(marker.AtPoint);
    in.I16(marker.Font);
  }
  if (version >= 3) in.U8(marker.Pointer);
  marker.Text = text;
  return 0;
}

// Writes one marker by itself; as with limits, its position in the list is not stored.
int CKVROxdFile::WriteMarkerRecord(const CKVRCurveSettings& settings, uint16_t plotIndex,
                                   uint16_t markerIndex) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  const CKVRPlotSettings* plot = settings.Plots.GetAt(plotIndex);
  const CKVRMarkerSettings* marker = plot ? plot->Markers.GetAt(markerIndex) : nullptr;
  if (!marker) return KVR_ERR_INDEX_RANGE;
  return WriteMarker(*this, *marker, plotIndex);
}

// ---- ETEMPLATE ------------------------------------------------------------------

int CKVROxdFile::ReadEventTemplateRecord(CKVRCurveSettings& settings) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  oxd::FieldReader in(*this);
  uint32_t size;
  uint16_t index;
  if (!in.Size(size) || !in.U16(index)) return 0;
  // Unlike markers, templates carry their own index, so a second record with the same index
  // overwrites the entry instead of adding one. The marker type is reused, but text, value and
  // AtPoint are not part of this record.
  CKVRMarkerSettings& event = oxd::GrowTo(settings.EventTemplates, index);
  in.I16(event.Type);
  in.I32(event.Color);
  in.U8(event.Frame);
  in.U8(event.Pointer);
  in.I32(event.BackgroundColor);
  in.I16(event.Rotation);
  in.I16(event.Font);
  return 0;
}

// The payload is always 2 + 2 + 4 + 1 + 1 + 4 + 2 + 2 = 18 bytes, as there is no text. Pointer
// stands directly after Frame here, while in a MARKER record it comes last.
int CKVROxdFile::WriteEventTemplateRecord(const CKVRCurveSettings& settings, uint16_t index) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  const CKVRMarkerSettings* event = settings.EventTemplates.GetAt(index);
  if (!event) return KVR_ERR_INDEX_RANGE;
  if (const int r = oxd::BeginRecord(*this, oxd::kTagEventTemplate, 18)) return r;
  WriteU16(index);
  WriteI16(static_cast<int16_t>(event->Type));
  WriteI32(event->Color);
  WriteU8(event->Frame ? 1 : 0);
  WriteU8(event->Pointer ? 1 : 0);
  WriteI32(event->BackgroundColor);
  WriteI16(event->Rotation);
  WriteI16(event->Font);
  return oxd::WriteResult(*this);
}
