// CKVRRawFile: headerless sample files, read only. A DBL file is a sequence
// of little-endian doubles, an FLT file one of little-endian floats; the whole
// file is one equidistant channel at one sample per second.
#pragma once

#include "foundation/file.h"

class CKVRChannel;
class CKVRChannelList;
class CKVRMeasurement;

class CKVRRawFile : public CKVRFile {
 public:
  // Reset the measurement, take the file's path and read the file into one
  // new channel: 0, KVR_ERR_NOT_OPEN, KVR_ERR_FILE_IO when the size of the
  // file cannot be had or its items pass the 32-bit length, or
  // KVR_ERR_END_OF_DATA when the file delivered fewer bytes than its size
  // (the samples read stay).
  int ReadDoubles(CKVRMeasurement& measurement);
  int ReadFloats(CKVRMeasurement& measurement);

  // Append one channel to the list (emptied first unless keep is set); on
  // success the display names are made unique.
  int ReadDoubleChannels(CKVRChannelList& list, bool keep);
  int ReadFloatChannels(CKVRChannelList& list, bool keep);

  // Reset the channel and fill it from the whole file.
  int ReadDoubleChannel(CKVRChannel& channel);
  int ReadFloatChannel(CKVRChannel& channel);

 private:
  int ReadChannel(CKVRChannel& channel, bool doubles);
  int ReadChannels(CKVRChannelList& list, bool keep, bool doubles);
  int ReadMeasurement(CKVRMeasurement& measurement, bool doubles);
};
