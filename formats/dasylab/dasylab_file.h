// CKVRDasyLabFile: DASYLab data files.
//
// A DDF file begins with "DTDF" and a CR, a text header that ends at the byte
// 26, and a binary header behind "IN" (little-endian). The samples, 32-bit
// floats in blocks of at most 512 values per channel with the channels taking
// turns, follow in the same file (what the writer produces) or in a DDB data
// file beside it.
#pragma once

#include "foundation/file.h"
#include "foundation/kvrstring.h"

class CKVRChannelList;
class CKVRMeasurement;
class CKVRPropertyList;

class CKVRDasyLabFile {
 public:
  CKVRDasyLabFile();
  ~CKVRDasyLabFile();
  CKVRDasyLabFile(const CKVRDasyLabFile&) = delete;
  CKVRDasyLabFile& operator=(const CKVRDasyLabFile&) = delete;

  void Reset();
  // A .ddb name opens its .ddf header file. 0, KVR_ERR_FILE_OPEN or
  // KVR_ERR_NOT_DASYLAB.
  int OpenForRead(const CKVRString& path);
  int OpenForWrite(const CKVRString& path);
  // 0, or KVR_ERR_FILE_IO when the written bytes did not all reach the disk.
  int Close();
  bool IsOpen() const noexcept { return m_header.IsOpen(); }

  int Read(CKVRMeasurement& measurement);
  int Write(CKVRMeasurement& measurement);

  int ReadTextHeader();
  int ReadBinary(CKVRChannelList& list);
  int ReadTextProperties(CKVRPropertyList& properties);
  void ReadUnits(CKVRChannelList& list) const;
  // Channels with explicit x values are turned equidistant first (their
  // error, KVR_ERR_EQUIDISTANT_SIZE, returned). 0, KVR_ERR_NOT_OPEN or
  // KVR_ERR_FILE_IO.
  int WriteChannels(CKVRChannelList& list);
  int WriteHeader(const CKVRChannelList& list);
  int WriteData(const CKVRChannelList& list);

  CKVRString GetHeaderText() const { return m_headerText; }
  bool HasSeparateDataFile() const noexcept { return m_separate; }

 private:
  bool m_separate = false;
  CKVRFile m_header;
  CKVRFile m_data;
  CKVRString m_headerText;
};
