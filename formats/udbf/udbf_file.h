// CKVRUdbfFile: Gantner UDBF files (Universal Data Bin File).
//
// Layout: a byte-order byte (non-zero: big-endian), the version (102 to 107),
// from 106 a vendor text, the checksum flag, module data, the time settings,
// one description per variable, '*' padding to a 16-byte boundary, then
// fixed-size records: a time stamp and one value per input variable. A
// measurement may also come as a split pair: a description file
// ("bufdes....") beside its data file ("buffer....").
//
// Written in version 107: day-number time stamps (double), each channel as
// float or double, in the byte order set after the open for writing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formats/udbf/udbf_data_types.h"
#include "foundation/file.h"
#include "foundation/kvrstring.h"

class CKVRChannelList;
class CKVRMeasurement;

class CKVRUdbfFile {
 public:
  CKVRUdbfFile();
  ~CKVRUdbfFile();
  CKVRUdbfFile(const CKVRUdbfFile&) = delete;
  CKVRUdbfFile& operator=(const CKVRUdbfFile&) = delete;

  // Defaults restored, the description stream of a split pair deleted.
  void Reset();
  // Opens the file (or the split pair the name belongs to) and reads the
  // header: 0, the open error, KVR_ERR_NOT_UDBF, KVR_ERR_UDBF_READ or
  // KVR_ERR_NO_DATA.
  int OpenForRead(const CKVRString& path);
  // 0 or the open error.
  int OpenForWrite(const CKVRString& path);
  // 0, or KVR_ERR_FILE_IO when the written bytes did not all reach the disk.
  int Close();
  bool IsOpen() const noexcept { return m_file.IsOpen(); }

  // The selection (null or empty for every channel) keeps variables by name.
  int Read(CKVRMeasurement& measurement, const CKVRChannelList* selection);
  int Write(CKVRMeasurement& measurement);

  int ReadByteOrderAndVersion();
  int ReadHeader();
  int ReadChannels(CKVRChannelList& list, const CKVRChannelList* selection);
  // Channels with explicit x values are turned equidistant first (their
  // error, KVR_ERR_EQUIDISTANT_SIZE, returned). 0, KVR_ERR_NOT_OPEN or
  // KVR_ERR_FILE_IO.
  int WriteChannels(CKVRChannelList& list);
  static bool IsChannelSelected(const CKVRChannelList* selection, const CKVRString& name);

  // The byte order of what is written; the data-file handle sets it.
  void SetBigEndian(bool bigEndian) noexcept { m_bigEndian = bigEndian; }
  bool IsBigEndian() const noexcept { return m_bigEndian; }
  bool IsSplitPair() const noexcept { return m_splitPair; }
  uint16_t GetVersion() const noexcept { return m_version; }

  struct Variable {
    CKVRString name;
    uint16_t direction = 0;
    uint16_t dataType = 0;
    uint16_t precision = 0;
    CKVRString unit;
    double precisionFactor = 1.0;
    bool wanted = true;
  };
  const std::vector<Variable>& GetVariables() const noexcept { return m_variables; }

 private:
  int ReadText(CKVRString& out);
  bool SkipBytes(uint16_t n);
  int ReadPadding();
  static void PlaceOnXAxis(CKVRChannelList& list, const std::vector<double>& xs, double dt);

  CKVRFile m_file;                          // whole file, or data file of a pair
  std::unique_ptr<CKVRFile> m_description;  // description file of a pair
  CKVRFile* m_header = &m_file;             // where the header is read from
  uint16_t m_version = 0;
  bool m_bigEndian = false;
  uint8_t m_checksumFlag = 0;
  double m_startTimeToDayFactor = 1.0;
  double m_timeToSecondFactor = 86400.0;
  uint16_t m_timeDataType = udbf::kTypeUInt32;
  double m_startTime = 0.0;
  double m_sampleRate = 0.0;
  uint16_t m_variableCount = 0;
  std::vector<Variable> m_variables;
  bool m_splitPair = false;
};
