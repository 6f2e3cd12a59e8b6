// CKVRWavFile: WAV sound files (RIFF form "WAVE" with PCM samples).
//
// Reading takes PCM with 8, 16 or 24 bits and any number of channels and
// gives one equidistant channel per WAV channel holding the raw sample
// values ("Mono", "Left"/"Right", unnamed beyond two). Writing gives 16-bit
// PCM from the first channel (mono) or the first two channels (stereo).
//
// All numbers are little-endian; a chunk is a 4-character id, a 32-bit size
// and its data, padded to an even size.
#pragma once

#include <cstdint>

#include "foundation/file.h"

class CKVRChannelList;
class CKVRMeasurement;

class CKVRWavFile : public CKVRFile {
 public:
  // Opens the path for reading: 0, the open error, or KVR_ERR_NOT_WAV (file
  // closed) when it does not begin with "RIFF", a size and "WAVE".
  int OpenForRead(const CKVRString& path);
  int OpenForWrite(const CKVRString& path);

  // Resets the measurement, reads the channels and takes the file's path.
  int Read(CKVRMeasurement& measurement);
  int Write(CKVRMeasurement& measurement);

  // Walks the chunks into the list: 0, KVR_ERR_NOT_OPEN, KVR_ERR_WAV_ENCODING
  // (not PCM, another width, no channels, a "fmt " chunk shorter than 16
  // bytes or "data" before "fmt "), or KVR_ERR_NOT_WAV for a chunk that
  // claims more bytes than the file holds. A "data" chunk cut short by the
  // end of the file gives the whole samples up to the end.
  int ReadChannels(CKVRChannelList& list);
  // 0 (an empty list writes nothing), KVR_ERR_NOT_OPEN, KVR_ERR_FORMAT_ID
  // when the samples pass the 32-bit sizes of the header, or KVR_ERR_FILE_IO
  // when a write failed. Values are cut toward zero and saturated to 16 bits.
  int WriteChannels(CKVRChannelList& list);

  // The sample rate written for a sample step: 1 / step to the nearest
  // integer; 0 for a step that is not positive and finite.
  static uint32_t SampleRateOfStep(double step);
};
