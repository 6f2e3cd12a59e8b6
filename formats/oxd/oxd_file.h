// CKVROxdFile: the format object of OXD (and TQX, the same bytes under another
// name). It is the file stream itself: every record is read and written
// through it, at its current position.
//
// Reading makes one pass over the records per kind (curve settings,
// properties, channels), each from the first record on, so reads can follow
// one another on one open file. Each pass passes over what it does not
// consume by the record's size field or fixed payload size; a record that is
// cut short by the end of the file keeps what could be read and ends the pass.
//
// The record forms are split over several sources: the framing and shared
// field forms (oxd_records.cpp), the channel records (oxd_channel_reader.cpp,
// oxd_channel_writer.cpp), the property records (oxd_properties.cpp) and the
// curve-settings records (oxd_settings.cpp); the drivers are in oxd_file.cpp.
#pragma once

#include <cstdint>

#include "foundation/file.h"
#include "foundation/kvrstring.h"
#include "formats/oxd/oxd_records.h"
#include "model/channel.h"

class CKVRChannelList;
class CKVRCurveSettings;
class CKVRFontDesc;
class CKVRMeasurement;
class CKVRPixelBuffer;
class CKVRProperty;
class CKVRPropertyList;

class CKVROxdFile : public CKVRFile {
 public:
  CKVROxdFile() = default;

  // ---- Drivers ---------------------------------------------------------------
  // Opens the file "rb" and checks the magic: 0 (positioned behind it),
  // KVR_ERR_FILE_OPEN, or KVR_ERR_NOT_OXD (the file is closed again).
  int OpenForRead(const CKVRString& path);
  // Creates the file and writes the magic: 0 or KVR_ERR_FILE_OPEN.
  int OpenForWrite(const CKVRString& path);
  // The whole measurement: curve settings (markers included), properties and
  // the channels that the selection keeps (null or empty: every channel).
  // 0; KVR_ERR_NO_SETTINGS when the file holds no curve settings (everything
  // else read); KVR_ERR_NO_DATA when it holds settings but no channels; the
  // error of the property or channel pass. *unknownSeen tells whether any
  // pass met records of unknown kinds.
  int Read(CKVRMeasurement& measurement, const CKVRChannelList* selection, bool* unknownSeen);
  // Only the curve settings, MARKER records passed over.
  int ReadCurveSettings(CKVRCurveSettings& settings, bool* unknownSeen);
  // Curve settings (when the measurement has them), properties, channels.
  // KVR_ERR_FORMAT_ID before anything is written for more than 65535
  // channels; KVR_ERR_FILE_IO when a write of the stream failed.
  int Write(CKVRMeasurement& measurement, bool shareXAxes);

  // ---- Framing -----------------------------------------------------------------
  // One tag byte: 0, or KVR_ERR_END_OF_DATA (tag 0) at the end of the data.
  int ReadTag(uint8_t& tag);
  // Index field: u8, 0xFF escapes a u16. Size field: u16, 0xFFFF escapes a
  // u32. Reads give 0, KVR_ERR_END_OF_DATA on a short read (the value is then
  // left as it was), or KVR_ERR_NOT_OPEN.
  int ReadIndexField(uint16_t& value);
  int WriteIndexField(uint16_t value);
  int ReadSizeField(uint32_t& value);
  int WriteSizeField(uint32_t value);
  // Three bytes, lowest first; reading clears the fourth byte.
  int ReadRgb(uint32_t& colour);
  int WriteRgb(uint32_t colour);
  // Pass over a data record (index field when withIndex, size field,
  // payload), a single-value record (index field when withIndex, the tag's
  // payload) or a sized record; SkipUnknownRecord sets *unknownSeen exactly
  // when the tag is not a known one.
  int SkipRecord(bool withIndex);
  int SkipSingleValue(uint8_t tag, bool withIndex);
  int SkipUnknownRecord(uint8_t tag, bool* unknownSeen);

  static bool IsPropertyTag(uint8_t tag) { return tag >= 42 && tag <= 53; }
  static bool IsDataTag(uint8_t tag) {
    return tag == 13 || tag == 14 || (tag >= 17 && tag <= 39 && !IsSingleTag(tag));
  }
  static bool IsXDataTag(uint8_t tag) { return IsDataTag(tag) && (tag & 1) && tag != 39; }
  static bool IsValueDataTag(uint8_t tag) { return IsDataTag(tag) && (!(tag & 1) || tag == 39); }
  static bool IsSingleTag(uint8_t tag) {
    switch (tag) {
      case 11:
      case 12:
      case 15:
      case 16:
      case 19:
      case 20:
      case 23:
      case 24:
      case 27:
      case 28:
      case 31:
      case 32: return true;
      default: return false;
    }
  }
  static bool IsXSingleTag(uint8_t tag) { return IsSingleTag(tag) && (tag & 1); }
  static bool IsValueSingleTag(uint8_t tag) { return IsSingleTag(tag) && !(tag & 1); }
  static bool IsKnownTag(uint8_t tag) {
    return (tag >= 1 && tag <= 38) || (tag >= 41 && tag <= 53) || (tag >= 61 && tag <= 99) ||
           (tag >= 102 && tag <= 107);
  }
  // Payload bytes of a single-value record (0 for other tags).
  static uint32_t SingleValueBytes(uint8_t tag);

  // ---- Shared field forms --------------------------------------------------------
  // Items; false on a short read, which leaves the value as it was.
  bool ReadU8(uint8_t& v) { return ReadByte(&v) == 1; }
  bool ReadU16(uint16_t& v) { return ReadInt16(&v) == 1; }
  bool ReadI16(int16_t& v) { return ReadInt16(&v) == 1; }
  bool ReadU32(uint32_t& v) { return ReadInt32(&v) == 1; }
  bool ReadI32(int32_t& v) { return ReadInt32(&v) == 1; }
  bool ReadI64(int64_t& v) { return ReadInt64Swapped(&v, false) == 1; }
  bool ReadF32(float& v);
  bool ReadF64(double& v) { return ReadDouble(&v) == 1; }
  void WriteU8(uint8_t v) { WriteBytes(&v, 1); }
  void WriteU16(uint16_t v);
  void WriteI16(int16_t v) { WriteU16(static_cast<uint16_t>(v)); }
  void WriteU32(uint32_t v);
  void WriteI32(int32_t v) { WriteU32(static_cast<uint32_t>(v)); }
  void WriteI64(int64_t v);
  void WriteF32(float v);
  void WriteF64(double v) { WriteDouble(v, false); }
  // String: one length byte and the text. Written cut to 255 bytes (size
  // fields count oxd::ShortStringLength). A short read keeps the bytes read
  // and gives KVR_ERR_END_OF_DATA.
  int ReadShortString(CKVRString& text);
  void WriteShortString(const CKVRString& text);
  // Long string: index-field length and the text, written cut to 65535 bytes
  // (oxd::LongStringLength).
  int ReadLongString(CKVRString& text);
  void WriteLongString(const CKVRString& text);
  // Moves to the byte after a record's payload that began at payloadStart.
  void SkipTo(int64_t payloadStart, uint32_t size);
  // Start of a reading pass: KVR_ERR_NOT_OPEN, or 0 with *unknownSeen (when
  // given) cleared and the position at the first record.
  int BeginPass(bool* unknownSeen);

  // ---- Channel records -------------------------------------------------------------
  // The channels of the whole file into list (emptied first): 0,
  // KVR_ERR_NOT_OPEN, or KVR_ERR_NO_DATA when the list ends up empty.
  int ReadChannels(CKVRChannelList& list, const CKVRChannelList* selection, bool* unknownSeen);
  // A channel header after its channel number.
  int ReadChannelHeader(CKVRChannel& channel, uint8_t tag, uint16_t& xAxisNumber);
  // Data record payloads after the index field (size field first). A block
  // whose counts the record or the file cannot hold is passed over by its
  // size and gives KVR_ERR_DATA_DAMAGED; so does a packed block without count
  // whose bits are 0.
  int ReadXBlock(CKVRChannel& xAxis, uint8_t tag);
  int ReadValueBlock(CKVRChannel& channel, uint8_t tag);
  int ReadGapRun(CKVRChannel& channel);
  int ReadXSingleValue(CKVRChannel& xAxis, uint8_t tag);
  int ReadValueSingleValue(CKVRChannel& channel, uint8_t tag);
  // Text entries after the channel number; a null channel drops the entry.
  int ReadTextEntry16(CKVRChannel* channel);
  int ReadTextEntry32(CKVRChannel* channel);

  // Both passes of the channel writer: 0, KVR_ERR_NOT_OPEN,
  // KVR_ERR_NOT_WRITABLE, KVR_ERR_FORMAT_ID for more than 65535 channels, or
  // the first error of a record.
  int WriteChannels(CKVRChannelList& list, bool shareXAxes);
  int WriteChannelHeader(CKVRChannel& channel, uint16_t channelNumber, uint16_t xAxisNumber);
  void WriteTextEntries(const CKVRChannel& channel, uint16_t channelNumber, bool plainTexts);
  int WriteXAxis(CKVRChannel& channel, uint16_t number);
  int WriteChannelWithGaps(CKVRChannel& channel, uint16_t number);
  // The values of [start, end) as one to 16 blocks.
  int WriteChannelRun(CKVRChannel& channel, uint16_t number, uint32_t start, uint32_t end);
  int WriteGapRun(uint16_t number, uint32_t count);
  // One data record of count values (differences for delta): packed when
  // packed is set and levels > 0, else f32 for type 4 (f64 for an x axis)
  // and f64 for type 5; other types write nothing.
  int WriteDataBlock(uint16_t number, KVRSampleType type, const double* values, uint32_t count, bool isXAxis,
                     double factor, double offset, uint32_t levels, bool packed, bool delta, double first);
  // raw = (value - offset) / factor rounded, bits low bits each, most
  // significant bit first, into byteCount bytes.
  static void PackBits(uint8_t* buffer, uint32_t byteCount, uint32_t count, uint8_t bits, double offset,
                       double factor, const double* values);
  // Bits per raw item for a grid of levels levels.
  static uint8_t BitsForLevels(uint32_t levels, bool delta);

  // ---- Property records (oxd_properties.cpp) ----------------------------------------
  int ReadProperties(CKVRPropertyList& list, bool* unknownSeen);
  int ReadProperty(CKVRProperty& property, uint8_t tag);
  int WriteProperties(const CKVRPropertyList& list);
  int WriteProperty(const CKVRProperty& property);

  // ---- Curve-settings records (oxd_settings.cpp) ------------------------------------
  int ReadSettingsRecords(CKVRCurveSettings& settings, bool skipMarkers, bool* unknownSeen);
  int WriteSettingsRecords(const CKVRCurveSettings& settings, bool skipMarkers);
  int ReadWindowRecord(CKVRCurveSettings& settings, uint8_t tag);
  int ReadXAxisRecord(CKVRCurveSettings& settings, uint8_t tag);
  int ReadFontRecord(CKVRCurveSettings& settings);
  int ReadPictureRecord(CKVRCurveSettings& settings);
  int ReadSubWindowRecord(CKVRCurveSettings& settings);
  int ReadFontDesc(CKVRFontDesc& font);
  int WriteWindowRecord(const CKVRCurveSettings& settings);
  int WriteXAxisRecord(const CKVRCurveSettings& settings);
  int WriteFontRecord(const CKVRFontDesc& font, uint16_t index);
  int WritePictureRecord(const CKVRPixelBuffer& picture, uint16_t index);
  int WriteSubWindowRecord(const CKVRCurveSettings& settings, uint16_t index);
  int WriteFontDesc(const CKVRFontDesc& font);
  int ReadYAxisRecord(CKVRCurveSettings& settings, uint8_t tag);
  int ReadPlotRecord(CKVRCurveSettings& settings, uint8_t tag);
  int ReadLimitRecord(CKVRCurveSettings& settings);
  int ReadMarkerRecord(CKVRCurveSettings& settings, uint8_t tag);
  int ReadEventTemplateRecord(CKVRCurveSettings& settings);
  int WriteYAxisRecord(const CKVRCurveSettings& settings, uint16_t index);
  int WritePlotRecord(const CKVRCurveSettings& settings, uint16_t index, bool skipMarkers);
  int WriteLimitRecord(const CKVRCurveSettings& settings, uint16_t plotIndex, uint16_t limitIndex);
  int WriteMarkerRecord(const CKVRCurveSettings& settings, uint16_t plotIndex, uint16_t markerIndex);
  int WriteEventTemplateRecord(const CKVRCurveSettings& settings, uint16_t index);

  // Most samples one data block holds when written: larger runs are split,
  // so that every size field fits 32 bits.
  static constexpr uint32_t kMaxBlockSamples = 1u << 28;

  // Samples that blocks without data bytes (constant runs, gap runs) may add
  // in one channel pass, beyond 16 per byte of the file: they cost memory
  // without costing file bytes. A pass that meets more fails with -1300
  // rather than dropping them. The default holds 2^28 samples; the fuzz
  // targets lower it to stay within their memory limits.
  static void SetDatalessSampleLimit(uint64_t samples);
  static uint64_t GetDatalessSampleLimit();

 private:
  int ReadBlock(CKVRChannel& target, uint8_t tag);
  // Samples that blocks without data (constant runs, gap runs) may still
  // add in the current channel pass; they cost memory without file bytes.
  bool TakeRunBudget(uint32_t count);
  int WriteCodedRun(CKVRChannel& channel, uint16_t number, const double* values, uint32_t count, bool isXAxis,
                    int kind, double factor, double offset, uint32_t levels);
  // The analyses of a run of values or of an x axis, worked out before the
  // blocks are chosen and written (oxd_channel_writer.cpp).
  struct RunAnalysis;
  struct AxisAnalysis;
  static void AnalyseRun(const CKVRChannel& channel, uint32_t start, uint32_t end, RunAnalysis& a);
  static void AnalyseXAxis(const CKVRChannel& channel, AxisAnalysis& a);
  int WriteAnalysedRun(CKVRChannel& channel, uint16_t number, const RunAnalysis& a);
  int WriteAnalysedXAxis(CKVRChannel& channel, uint16_t number, const AxisAnalysis& a);
  int WriteFloatBlock(uint16_t number, KVRSampleType type, const double* values, uint32_t count,
                      bool isXAxis);
  int WritePackedBlock(uint16_t number, const double* values, uint32_t count, bool isXAxis, double factor,
                       double offset, uint32_t levels, bool delta, double first, bool fromValues);

  // What a file of this size may hold in blocks without data bytes: the
  // limit above plus 16 samples per byte. The reader takes it for a pass,
  // and the writer refuses a file that would hold more.
  static uint64_t DatalessSampleBudget(int64_t fileSize);

  uint64_t runBudget_ = 0;
  bool runBudgetExceeded_ = false;
  uint64_t datalessWritten_ = 0;  // samples in blocks without data bytes written to this file
};
