// CKVRDataFile: the format-neutral face of every data file. A source is opened
// by its file name, a destination by its format id; the handle owns at most
// one format object and dispatches every operation on the format id.
//
// The handle closes its format object when it is destroyed. It is also the
// barrier for the faults that a reader or writer throws (the string class's
// KVR_ERR_STRING_INDEX, memory exhaustion): they come back as
// KVR_ERR_DATA_DAMAGED, never as an exception.
#pragma once

#include <memory>

#include "foundation/kvrstring.h"
#include "formats/format_id.h"

class CKVRAsciiConfig;
class CKVRChannelList;
class CKVRMeasurement;

class CKVRDataFile {
 public:
  CKVRDataFile();
  ~CKVRDataFile();
  CKVRDataFile(const CKVRDataFile&) = delete;
  CKVRDataFile& operator=(const CKVRDataFile&) = delete;

  // Chooses the format by the last three characters of the name (upper-cased)
  // and opens the file for reading: 0 or the format's error; a BMP, JPEG or
  // GIF picture gives KVR_ERR_IMAGE_SOURCE. A failed open keeps the id.
  int OpenForRead(const CKVRString& path);
  // Creates the format object of the id and opens the path for writing: 0, the
  // format's error, or KVR_ERR_FORMAT_ID for an id without a writer.
  int OpenForWrite(const CKVRString& path, KVRFormatId id);
  // True for a .bmp, .jpg or .gif file that begins with its picture
  // signature; the picture's id is then recorded.
  bool IsImageFile(const CKVRString& path);
  // 0 when the current format object's file is open, KVR_ERR_NOT_OPEN when the
  // object is missing or its file is closed, KVR_ERR_FORMAT_ID for an id
  // outside 1 to 12.
  int IsOpen() const;
  // Fills the measurement. The selection (null for none) keeps channels by
  // name for OXD and UDBF sources and by position for the others; config is
  // the ASCII configuration or null.
  int Read(CKVRMeasurement& measurement, const CKVRChannelList* selection, const CKVRAsciiConfig* config);
  // Writes the measurement; config is the ASCII configuration or null.
  int Write(CKVRMeasurement& measurement, const CKVRAsciiConfig* config);
  // Closes and deletes the format object; the id becomes 0. Returns 0 or the
  // close's error (KVR_ERR_FILE_IO when the last bytes could not be written).
  int Close();

  KVRFormatId GetFormatId() const noexcept { return m_id; }

 private:
  struct Objects;  // one owning pointer per format object

  int OpenObjectForRead(const CKVRString& path, KVRFormatId id);
  int ReadObject(CKVRMeasurement& measurement, const CKVRChannelList* selection,
                 const CKVRAsciiConfig* config);
  int WriteObject(CKVRMeasurement& measurement, const CKVRAsciiConfig* config);
  int CloseObject();

  KVRFormatId m_id = KVR_FORMAT_NONE;
  std::unique_ptr<Objects> m_objects;
};
