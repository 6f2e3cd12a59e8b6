// CKVRBblFile: BBL files, equidistant channels on one shared time axis.
//
// Layout (little-endian): a 63-byte header (data offset = 63 + 27 * C,
// version 2, start in seconds since 1904-01-01, interval, channel count C,
// N = bytes before the digest, 0, a 32-byte text field), C channel headers of
// 27 bytes (index, 16-byte name, 8-byte unit, 1-byte group), rows of a double
// time and C floats, and the MD5 digest of the first N bytes as 32 lower-case
// hexadecimal characters. The file is built and checked in memory.
#pragma once

#include "foundation/file.h"

class CKVRChannelList;
class CKVRMeasurement;

class CKVRBblFile : public CKVRFile {
 public:
  // Resets the measurement, reads the channels and takes the file's path.
  int Read(CKVRMeasurement& measurement);
  // Writes the measurement's channels; channels with explicit x values are
  // turned into equidistant form first.
  int Write(CKVRMeasurement& measurement);

  // Appends the file's channels: 0, KVR_ERR_NOT_OPEN, KVR_ERR_FILE_IO when
  // the file cannot be loaded, or KVR_ERR_DATA_DAMAGED for a file whose size,
  // header or digest does not hold together (nothing is appended then).
  int ReadChannels(CKVRChannelList& list);
  // 0 (also for an empty list, which writes nothing), KVR_ERR_NOT_OPEN,
  // KVR_ERR_FORMAT_ID when the channels cannot be stored (the first channel
  // is not equidistant after the conversion, more than 65535 channels, or a
  // file beyond the 32-bit sizes), a resampling error, or KVR_ERR_FILE_IO.
  int WriteChannels(CKVRChannelList& list);
};
