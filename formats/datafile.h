// CKVRDataFile: the format-neutral face of every data file. A source is opened
// by its file name, a destination by its format id; the handle owns at most
// one format object and reaches it through the row of its format id.
//
// The handle closes its format object when it is destroyed. It is also the
// barrier for the faults that a reader or writer throws (the string class's
// KVR_ERR_STRING_INDEX, memory exhaustion): they come back as
// KVR_ERR_DATA_DAMAGED, never as an exception.
#pragma once

#include <memory>
#include <span>

#include "foundation/kvrstring.h"
#include "formats/format_id.h"

class CKVRAsciiConfig;
class CKVRChannelList;
class CKVRMeasurement;

class CKVRDataFile {
 public:
  struct Objects;  // one owning pointer per format object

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
  int OpenObjectForRead(const CKVRString& path, KVRFormatId id);
  int ReadObject(CKVRMeasurement& measurement, const CKVRChannelList* selection,
                 const CKVRAsciiConfig* config);
  int WriteObject(CKVRMeasurement& measurement, const CKVRAsciiConfig* config);
  int CloseObject();

  KVRFormatId m_id = KVR_FORMAT_NONE;
  std::unique_ptr<Objects> m_objects;
};

// One format: what the command line, the directory run and the source's name
// know of it, and plain functions that reach its object in the handle (null
// where the format has no such operation).
struct KVRFormatRow {
  KVRFormatId id = KVR_FORMAT_NONE;
  const char* keyword = nullptr;         // destination keyword, null for none
  const char* readExtensions[3] = {};    // last three characters of a source (upper case) read as this format
  const char* writeExtension = nullptr;  // of a directory run's destination files; null keeps the name
  const char* signature = nullptr;       // a picture's first bytes: refused as a source
  int (*openForRead)(CKVRDataFile::Objects&, const CKVRString& path) = nullptr;
  int (*openForWrite)(CKVRDataFile::Objects&, const CKVRString& path) = nullptr;
  int (*openState)(const CKVRDataFile::Objects&) = nullptr;
  // Readers that keep the selected channels by name themselves; the handle
  // selects the others' channels by position.
  bool selectsByName = false;
  int (*read)(CKVRDataFile::Objects&, CKVRMeasurement&, const CKVRChannelList* selection,
              const CKVRAsciiConfig* config) = nullptr;
  int (*write)(CKVRDataFile::Objects&, CKVRMeasurement&, const CKVRAsciiConfig* config) = nullptr;
  int (*close)(CKVRDataFile::Objects&) = nullptr;  // closes and deletes the object
};

// Every format, in id order.
std::span<const KVRFormatRow> FormatRows();
// The row of an id; null for an id without one.
const KVRFormatRow* FindFormatRow(KVRFormatId id);
// The format that a source of this name is read as, by its last three
// characters: ASCII for a name that no row claims, FAMOS for .dat and .raw
// (which may turn out to be UDBF once the file is opened).
KVRFormatId SourceFormatOfName(const CKVRString& path);
