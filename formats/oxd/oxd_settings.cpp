// Curve-settings records of OXD files: the settings pass and writer, and the
// window-level records WINDOW, XAXIS, FONT, picture and SUBWINDOW.
#include "formats/oxd/oxd_settings.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/pixel_buffer.h"
#include "foundation/status.h"
#include "formats/oxd/oxd_file.h"
#include "formats/oxd/oxd_records.h"
#include "formats/oxd/oxd_settings_fields.h"
#include "model/curve_settings.h"
#include "model/font_desc.h"

namespace {

// Record versions by tag, counted from 1; 0 for another tag.
int WindowVersion(uint8_t tag) {
  // ReadWindowRecord chooses its fields by this number, so a new layout needs both a tag and a
  // case here.
  switch (tag) {
    case oxd::kTagWindow1: return 1;
    case oxd::kTagWindow2: return 2;
    case oxd::kTagWindow3: return 3;
    case oxd::kTagWindow4: return 4;
    case oxd::kTagWindow5: return 5;
    case oxd::kTagWindow6: return 6;
    case oxd::kTagWindow7: return 7;
    case oxd::kTagWindow: return 8;
    default: return 0;
  }
}

// A nonzero result sends the tag to ReadXAxisRecord, which calls this again to choose its fields.
int XAxisVersion(uint8_t tag) {
  switch (tag) {
    case oxd::kTagXAxis1: return 1;
    case oxd::kTagXAxis2: return 2;
    case oxd::kTagXAxis3: return 3;
    case oxd::kTagXAxis: return 4;
    default: return 0;
  }
}

// Just tells the settings pass where to send the record; the tag itself goes along to
// ReadYAxisRecord.
bool IsYAxisTag(uint8_t tag) {
  switch (tag) {
    case oxd::kTagYAxis1:
    case oxd::kTagYAxis2:
    case oxd::kTagYAxis3:
    case oxd::kTagYAxis4:
    case oxd::kTagYAxis5:
    case oxd::kTagYAxis6:
    case oxd::kTagYAxis: return true;
    default: return false;
  }
}

bool IsPlotTag(uint8_t tag) {
  switch (tag) {
    case oxd::kTagPlot1:
    case oxd::kTagPlot2:
    case oxd::kTagPlot3:
    case oxd::kTagPlot4:
    case oxd::kTagPlot5:
    case oxd::kTagPlot6:
    case oxd::kTagPlot: return true;
    default: return false;
  }
}

// Kept as a test of its own because the settings pass can be asked to leave these records out.
// Event templates are not among them.
bool IsMarkerTag(uint8_t tag) {
  return tag == oxd::kTagMarker1 || tag == oxd::kTagMarker2 || tag == oxd::kTagMarker;
}

// Lists carry u16 indices, so a list writes at most this many entries; any
// further one would come back over an earlier entry.
constexpr int kMaxListEntries = 65536;

// Keeps each index given to the u16 casts at 65535 or less: a list of 70000 entries writes 0 to
// 65535.
int Writable(int count) { return count < kMaxListEntries ? count : kMaxListEntries; }

// The font sub-record in file order.
void ReadFontFields(oxd::FieldReader& in, CKVRFontDesc& font) {
  // The name is the one part of varying length. The rest is eight single bytes and five 32-bit
  // numbers, which gives the 8 + 20 = 28 in FontDescBytes.
  in.String(font.FaceName);
  in.U8(font.Charset);
  in.U8(font.ClipPrecision);
  in.I32(font.Escapement);
  in.I32(font.Height);
  in.U8(font.Italic);
  in.I32(font.Orientation);
  in.U8(font.OutPrecision);
  in.U8(font.PitchAndFamily);
  in.U8(font.Quality);
  in.U8(font.Strikeout);
  in.U8(font.Underline);
  in.I32(font.Weight);
  in.I32(font.Width);
}

// Bytes of the font sub-record as written.
uint32_t FontDescBytes(const CKVRFontDesc& font) { return 28 + oxd::ShortStringBytes(font.FaceName); }

// Turns an index that points at no entry into -1. For an empty list count is 0, so whatever comes
// in ends as -1.
template <class T>
void ClampIndex(T& index, int count) {
  if (index < 0 || index >= count) index = -1;
}

}  // namespace

// Has to wait until the lists are complete: the WINDOW record is written ahead of the fonts,
// pictures and plots it refers to, so its indices cannot be judged while it is read.
void ClampSettingsIndices(CKVRCurveSettings& settings) {
  const int fonts = settings.Fonts.GetCount();
  ClampIndex(settings.Window.AxesFont, fonts);
  ClampIndex(settings.Window.LegendFont, fonts);
  ClampIndex(settings.Window.PictureIndex, settings.Pictures.GetCount());
  ClampIndex(settings.Window.XPlotIndex, settings.Plots.GetCount());
  for (CKVRPlotSettings& plot : settings.Plots) {
    ClampIndex(plot.YIndex, settings.YAxes.GetCount());
    ClampIndex(plot.EventTemplateIndex, settings.EventTemplates.GetCount());
    for (CKVRMarkerSettings& marker : plot.Markers) ClampIndex(marker.Font, fonts);
  }
  for (CKVRMarkerSettings& event : settings.EventTemplates) ClampIndex(event.Font, fonts);
}

// ---- The settings group ---------------------------------------------------------

int CKVROxdFile::ReadSettingsRecords(CKVRCurveSettings& settings, bool skipMarkers, bool* unknownSeen) {
  if (const int r = BeginPass(unknownSeen)) return r;
  // Comes after the open check, so a closed file leaves the settings as they were.
  settings.ClearLists();
  bool seen = false;
  int result = 0;
  uint8_t tag;
  // A tag that cannot be read is the normal end, as the records have no count. An error from a
  // record reader stops the loop as well.
  while (result == 0 && ReadTag(tag) == 0) {
    int r = 0;
    bool settingsRecord = true;
    // Version 0 means that the tag belongs elsewhere, so the lookup serves as the test.
    if (WindowVersion(tag)) {
      r = ReadWindowRecord(settings, tag);
    } else if (XAxisVersion(tag)) {
      r = ReadXAxisRecord(settings, tag);
    } else if (tag == oxd::kTagFont) {
      r = ReadFontRecord(settings);
    } else if (tag == oxd::kTagPicture) {
      r = ReadPictureRecord(settings);
    } else if (tag == oxd::kTagSubWindow) {
      r = ReadSubWindowRecord(settings);
    } else if (IsYAxisTag(tag)) {
      r = ReadYAxisRecord(settings, tag);
    } else if (IsPlotTag(tag)) {
      r = ReadPlotRecord(settings, tag);
    } else if (tag == oxd::kTagLimit) {
      r = ReadLimitRecord(settings);
    } else if (tag == oxd::kTagEventTemplate) {
      r = ReadEventTemplateRecord(settings);
    } else if (IsMarkerTag(tag) && !skipMarkers) {
      r = ReadMarkerRecord(settings, tag);
    } else {
      // These records do not count toward seen. Each kind must be passed by its own framing, or
      // the next tag would be taken from the middle of a payload.
      settingsRecord = false;
      int skipped = 0;
      // Markers left out at the caller's request are passed with a null flag, so they do not count
      // as unknown. kTagEnd sets the result and so ends the loop with KVR_ERR_SETTINGS_END.
      if (IsMarkerTag(tag))
        skipped = SkipUnknownRecord(tag, nullptr);
      else if (tag == oxd::kTagEnd)
        result = KVR_ERR_SETTINGS_END;
      else if (IsDataTag(tag))
        skipped = SkipRecord(true);
      else if (IsSingleTag(tag))
        skipped = SkipSingleValue(tag, true);
      else
        skipped = SkipUnknownRecord(tag, unknownSeen);
      if (result == 0 && skipped != 0) {
        // Just the closed file is reported as an error; a cut record ends the pass and keeps what
        // was read before it.
        if (skipped == KVR_ERR_NOT_OPEN) result = skipped;
        break;  // the file ends inside a record's framing
      }
    }
    if (settingsRecord) {
      // The tag alone counts: a settings record cut off before its fields still makes seen true.
      seen = true;
      result = r;
    }
  }
  // Also runs when a record reader failed, so the indices fit the lists even in a partial result.
  ClampSettingsIndices(settings);
  if (result != 0) return result;
  return seen ? 0 : KVR_ERR_NO_SETTINGS;
}

// Writes the single WINDOW and XAXIS records, then list after list. The first failure returns at
// once and leaves the records before it in the file.
int CKVROxdFile::WriteSettingsRecords(const CKVRCurveSettings& settings, bool skipMarkers) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  if (const int r = WriteWindowRecord(settings)) return r;
  if (const int r = WriteXAxisRecord(settings)) return r;
  // The position in the list is stored as the record's index, so references such as
  // Window.AxesFont still fit after reading.
  for (int i = 0; i < Writable(settings.Fonts.GetCount()); ++i)
    if (const int r = WriteFontRecord(settings.Fonts[i], static_cast<uint16_t>(i))) return r;
  for (int i = 0; i < Writable(settings.Pictures.GetCount()); ++i)
    if (const int r = WritePictureRecord(settings.Pictures[i], static_cast<uint16_t>(i))) return r;
  for (int i = 0; i < Writable(settings.SubWindows.GetCount()); ++i)
    if (const int r = WriteSubWindowRecord(settings, static_cast<uint16_t>(i))) return r;
  for (int i = 0; i < Writable(settings.YAxes.GetCount()); ++i)
    if (const int r = WriteYAxisRecord(settings, static_cast<uint16_t>(i))) return r;
  // skipMarkers goes to the plots alone; event templates are written either way.
  for (int i = 0; i < Writable(settings.Plots.GetCount()); ++i)
    if (const int r = WritePlotRecord(settings, static_cast<uint16_t>(i), skipMarkers)) return r;
  for (int i = 0; i < Writable(settings.EventTemplates.GetCount()); ++i)
    if (const int r = WriteEventTemplateRecord(settings, static_cast<uint16_t>(i))) return r;
  return 0;
}

// ---- WINDOW ---------------------------------------------------------------------

int CKVROxdFile::ReadWindowRecord(CKVRCurveSettings& settings, uint8_t tag) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  const int version = WindowVersion(tag);
  // Another tag returns 0 with nothing read or changed.
  if (version == 0) return 0;
  CKVRWindowStructure& window = settings.Window;
  oxd::FieldReader in(*this);
  uint32_t size;
  if (in.Size(size)) {
    // Versions add or drop fields in the middle of the record, so these reads and their version
    // tests have to stay in file order.
    in.I32(settings.BackgroundColor);
    in.I32(settings.PlotBackgroundColor);
    in.I32(settings.XTextColor);
    in.I32(settings.YTextColor);
    in.I32(settings.LegendTextColor);
    in.I32(settings.GridColor);
    in.I16(settings.BorderWidth);
    in.I16(settings.MainTickLength);
    in.I16(settings.SubTickLength);
    in.I16(settings.AutoTickDistX);
    in.I16(settings.AutoTickDistY);
    // Versions 1 to 5 give the plot by index, later ones by the name at the end of the record.
    if (version <= 5) in.I16(window.XPlotIndex);
    in.U8(settings.LegendStyle);
    if (version >= 4) in.U8(settings.LegendAlign);
    if (version >= 2) in.U8(settings.LegendGroup);
    in.U8(window.WindowStyle);
    if (version >= 3) in.U8(window.WindowStructure);
    in.U8(settings.GridVisible);
    if (version >= 4) in.U8(settings.BColorGradient);
    if (version >= 5) {
      in.U8(settings.CursorCross);
      in.U8(settings.CursorTextName);
    }
    if (version == 1) {
      // The first version carries the two fonts themselves.
      ReadFontFields(in, settings.AxesFontDesc);
      ReadFontFields(in, settings.LegendFontDesc);
    } else {
      // From version 2 on these are positions in settings.Fonts; the settings pass checks them
      // once the list is complete.
      in.I16(window.AxesFont);
      in.I16(window.LegendFont);
    }
    if (version >= 7) {
      in.I16(window.PictureIndex);
      in.U8(settings.PicturePlacement);
    }
    if (version == 8) in.U8(window.WindowOrientation);
    if (version >= 6) {
      CKVRString name;
      if (in.String(name)) window.WindowXPlotName = name;
    }
  }
  // What older versions do not carry.
  if (version <= 3) {
    settings.BColorGradient = false;
    settings.CursorCross = false;
    settings.CursorTextName = false;
  }
  // Versions 1 to 6 have no placement byte and 1 to 7 no orientation byte, so both get fixed
  // values instead of keeping those of earlier settings.
  if (version <= 6) settings.PicturePlacement = 12;
  if (version <= 7) window.WindowOrientation = 0;
  // The plot is given by name from version 6 on; -1 clears an index left from before.
  if (version >= 6) window.XPlotIndex = -1;
  return 0;
}

int CKVROxdFile::WriteWindowRecord(const CKVRCurveSettings& settings) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  const CKVRWindowStructure& window = settings.Window;
  // 51 is six 32-bit colours (24), five 16-bit numbers (10), nine bytes (9), three 16-bit indices
  // (6) and two bytes (2). The size goes out before the fields, so a new field must be counted
  // here too. An empty name gives 52.
  const uint32_t size = 51 + oxd::ShortStringBytes(window.WindowXPlotName);
  if (const int r = oxd::BeginRecord(*this, oxd::kTagWindow, size)) return r;
  // Same fields and order as version 8 in ReadWindowRecord. No plot index is written;
  // WindowXPlotName stands in for it.
  WriteI32(settings.BackgroundColor);
  WriteI32(settings.PlotBackgroundColor);
  WriteI32(settings.XTextColor);
  WriteI32(settings.YTextColor);
  WriteI32(settings.LegendTextColor);
  WriteI32(settings.GridColor);
  WriteI16(settings.BorderWidth);
  WriteI16(settings.MainTickLength);
  WriteI16(settings.SubTickLength);
  WriteI16(settings.AutoTickDistX);
  WriteI16(settings.AutoTickDistY);
  WriteU8(static_cast<uint8_t>(settings.LegendStyle));
  WriteU8(static_cast<uint8_t>(settings.LegendAlign));
  WriteU8(settings.LegendGroup ? 1 : 0);
  WriteU8(static_cast<uint8_t>(window.WindowStyle));
  WriteU8(static_cast<uint8_t>(window.WindowStructure));
  WriteU8(settings.GridVisible ? 1 : 0);
  WriteU8(settings.BColorGradient ? 1 : 0);
  WriteU8(settings.CursorCross ? 1 : 0);
  WriteU8(settings.CursorTextName ? 1 : 0);
  WriteI16(window.AxesFont);
  WriteI16(window.LegendFont);
  WriteI16(window.PictureIndex);
  WriteU8(static_cast<uint8_t>(settings.PicturePlacement));
  WriteU8(static_cast<uint8_t>(window.WindowOrientation));
  WriteShortString(window.WindowXPlotName);
  return oxd::WriteResult(*this);
}

// ---- XAXIS ----------------------------------------------------------------------

int CKVROxdFile::ReadXAxisRecord(CKVRCurveSettings& settings, uint8_t tag) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  const int version = XAxisVersion(tag);
  if (version == 0) return 0;
  CKVRXAxisSettings& axis = settings.XAxis;
  oxd::FieldReader in(*this);
  uint32_t size;
  // Without a size the axis keeps its values. The result is still 0, since a cut file is not an
  // error here.
  if (!in.Size(size)) return 0;
  CKVRString unit;
  if (in.String(unit)) axis.Unit = unit;
  in.U8(axis.Type);
  in.F64(axis.MinValue);
  in.F64(axis.MaxValue);
  in.F64(axis.RangeValue);
  in.F64(axis.TickWidth);
  in.U8(axis.TickAuto);
  if (version == 4) in.U8(axis.TicksAtPoints);
  in.U8(axis.AxisAuto);
  // Version 1 stores the unit type as two flag bytes, of which the first wins: 1, 1 gives 3, then
  // 0, 1 gives 1 and 0, 0 gives 0. Both must be read before the value changes.
  if (version == 1) {
    uint8_t a;
    uint8_t b;
    if (in.U8(a) && in.U8(b)) axis.UnitType = a ? 3 : (b ? 1 : 0);
  } else {
    in.U8(axis.UnitType);
  }
  if (version >= 3) {
    in.I16(axis.Rotation);
    in.U8(axis.OnlyStandard);
  }
  return 0;
}

int CKVROxdFile::WriteXAxisRecord(const CKVRCurveSettings& settings) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  const CKVRXAxisSettings& axis = settings.XAxis;
  // 40 is the type (1), four doubles (32), four single bytes (4), the rotation (2) and
  // OnlyStandard (1). A unit of "ms" adds 3, for a size of 43.
  if (const int r = oxd::BeginRecord(*this, oxd::kTagXAxis, 40 + oxd::ShortStringBytes(axis.Unit))) return r;
  WriteShortString(axis.Unit);
  WriteU8(static_cast<uint8_t>(axis.Type));
  WriteF64(axis.MinValue);
  WriteF64(axis.MaxValue);
  WriteF64(axis.RangeValue);
  WriteF64(axis.TickWidth);
  WriteU8(axis.TickAuto ? 1 : 0);
  WriteU8(axis.TicksAtPoints ? 1 : 0);
  WriteU8(static_cast<uint8_t>(axis.AxisAuto));
  WriteU8(static_cast<uint8_t>(axis.UnitType));
  WriteI16(axis.Rotation);
  WriteU8(axis.OnlyStandard ? 1 : 0);
  return oxd::WriteResult(*this);
}

// ---- FONT -----------------------------------------------------------------------

int CKVROxdFile::ReadFontDesc(CKVRFontDesc& font) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  // Reads the bare sub-record without tag, size or index, so the file must already stand at the
  // length byte of the face name.
  oxd::FieldReader in(*this);
  ReadFontFields(in, font);
  return 0;
}

int CKVROxdFile::WriteFontDesc(const CKVRFontDesc& font) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  // The order must match ReadFontFields, and the widths after the name must add up to the 28 in
  // FontDescBytes.
  WriteShortString(font.FaceName);
  WriteU8(font.Charset);
  WriteU8(font.ClipPrecision);
  WriteI32(font.Escapement);
  WriteI32(font.Height);
  WriteU8(font.Italic);
  WriteI32(font.Orientation);
  WriteU8(font.OutPrecision);
  WriteU8(font.PitchAndFamily);
  WriteU8(font.Quality);
  WriteU8(font.Strikeout);
  WriteU8(font.Underline);
  WriteI32(font.Weight);
  WriteI32(font.Width);
  return oxd::WriteResult(*this);
}

int CKVROxdFile::ReadFontRecord(CKVRCurveSettings& settings) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  oxd::FieldReader in(*this);
  uint32_t size;
  uint16_t index;
  if (!in.Size(size) || !in.U16(index)) return 0;
  // The stored index picks the entry, not the record's place in the file, so a second record with
  // the same index lands on the same entry.
  ReadFontFields(in, oxd::GrowTo(settings.Fonts, index));
  return 0;
}

int CKVROxdFile::WriteFontRecord(const CKVRFontDesc& font, uint16_t index) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  // The leading 2 is the index: a face name of four letters gives 2 + 28 + 5 = 35.
  if (const int r = oxd::BeginRecord(*this, oxd::kTagFont, 2 + FontDescBytes(font))) return r;
  WriteU16(index);
  return WriteFontDesc(font);
}

// ---- Pictures -------------------------------------------------------------------

int CKVROxdFile::ReadPictureRecord(CKVRCurveSettings& settings) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  oxd::FieldReader in(*this);
  uint32_t size;
  if (!in.Size(size)) return 0;
  // Taken right after the size field, because SkipTo counts the size from here.
  const int64_t payloadStart = Tell();
  uint16_t index;
  uint32_t width;
  uint32_t height;
  if (!in.U16(index) || !in.U32(width) || !in.U32(height)) return 0;
  // The pixels must fit both the record and the file before anything is
  // allocated for them; a damaged record is passed over by its size.
  const uint64_t count = uint64_t(width) * height;
  // More than UINT32_MAX pixels count as 0 here so that the product with 3 cannot wrap; such a
  // record still fails on count in the test below.
  const uint64_t bytes = 3 * (count <= UINT32_MAX ? count : 0);
  CKVRPixelBuffer picture;
  // The order matters: size >= 10 guards size - 10u against wrapping, and the allocation follows
  // the length checks. A 2 x 2 picture has 4 pixels, 12 bytes, and needs a size of at least 22. A
  // side above INT32_MAX is passed as 0 and then fails the comparison with the stored side.
  const bool fits = size >= 10 && count <= (size - 10u) / 3 && bytes <= BytesLeft() &&
                    picture.Allocate(static_cast<int>(width <= INT32_MAX ? width : 0),
                                     static_cast<int>(height <= INT32_MAX ? height : 0)) &&
                    uint64_t(picture.GetWidth()) == width && uint64_t(picture.GetHeight()) == height;
  if (!fits) {
    // The result stays 0, so the records after a damaged picture are still read, and Pictures does
    // not grow.
    SkipTo(payloadStart, size);
    return 0;
  }
  std::vector<uint8_t> triplets(static_cast<size_t>(bytes));
  const size_t got = bytes ? ReadBytes(triplets.data(), triplets.size()) : 0;
  uint32_t* pixels = picture.GetPixels();
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* t = triplets.data() + 3 * i;
    // Uses a pixel when all three of its bytes arrived: if 7 bytes were read, two pixels are set
    // and the rest become 0.
    pixels[i] = 3 * i + 3 <= got ? uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 : 0;
  }
  oxd::GrowTo(settings.Pictures, index) = picture;
  return 0;
}

int CKVROxdFile::WritePictureRecord(const CKVRPixelBuffer& picture, uint16_t index) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  // A buffer without pixels is stored as an empty picture. The buffer's own
  // limits keep 10 + 3 * width * height within the 32-bit size field.
  static_assert(10 + 3 * CKVRPixelBuffer::kMaxPixels <= UINT32_MAX);
  const bool hasPixels = picture.HasPixels();
  // Both sides become 0 together, so the header agrees with the missing pixel data.
  const uint32_t width = hasPixels ? static_cast<uint32_t>(picture.GetWidth()) : 0;
  const uint32_t height = hasPixels ? static_cast<uint32_t>(picture.GetHeight()) : 0;
  const size_t count = static_cast<size_t>(width) * height;
  // The 10 is the index (2) and the two sides (4 each); 2 x 2 pixels give 22.
  const uint32_t size = static_cast<uint32_t>(10 + 3 * count);
  if (const int r = oxd::BeginRecord(*this, oxd::kTagPicture, size)) return r;
  WriteU16(index);
  WriteU32(width);
  WriteU32(height);
  if (count) {
    // Packs the pixels into one block, low byte first. The top byte of a pixel is not stored and
    // comes back as 0.
    std::vector<uint8_t> triplets(3 * count);
    const uint32_t* pixels = picture.GetPixels();
    for (size_t i = 0; i < count; ++i) {
      triplets[3 * i] = static_cast<uint8_t>(pixels[i]);
      triplets[3 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
      triplets[3 * i + 2] = static_cast<uint8_t>(pixels[i] >> 16);
    }
    WriteBytes(triplets.data(), triplets.size());
  }
  return oxd::WriteResult(*this);
}

// ---- SUBWINDOW ------------------------------------------------------------------

int CKVROxdFile::ReadSubWindowRecord(CKVRCurveSettings& settings) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  oxd::FieldReader in(*this);
  uint32_t size;
  uint16_t index;
  if (!in.Size(size) || !in.U16(index)) return 0;
  // The entry is made as soon as the index is read, so a record cut before the height still leaves
  // one.
  in.F64(oxd::GrowTo(settings.SubWindows, index).RelativeHeight);
  return 0;
}

int CKVROxdFile::WriteSubWindowRecord(const CKVRCurveSettings& settings, uint16_t index) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  const CKVRSubWindowSettings* sub = settings.SubWindows.GetAt(index);
  // Returns before BeginRecord, so a bad index leaves no half record in the file.
  if (!sub) return KVR_ERR_INDEX_RANGE;
  // The size is 2 for the index and 8 for the height.
  if (const int r = oxd::BeginRecord(*this, oxd::kTagSubWindow, 10)) return r;
  WriteU16(index);
  WriteF64(sub->RelativeHeight);
  return oxd::WriteResult(*this);
}
