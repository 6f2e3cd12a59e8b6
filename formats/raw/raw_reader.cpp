/*
 * Turns a whole headerless file into one equidistant channel. The public methods only choose
 * between double and float; the work runs from ReadMeasurement through ReadChannels to
 * ReadChannel, which checks the size, sets the channel's description and appends the samples. The
 * file must be open first.
 */
#include "formats/raw/raw_file.h"

#include <cstdint>

#include "foundation/status.h"
#include "model/measurement.h"

int CKVRRawFile::ReadDoubles(CKVRMeasurement& measurement) { return ReadMeasurement(measurement, true); }
int CKVRRawFile::ReadFloats(CKVRMeasurement& measurement) { return ReadMeasurement(measurement, false); }

int CKVRRawFile::ReadDoubleChannels(CKVRChannelList& list, bool keep) {
  return ReadChannels(list, keep, true);
}
int CKVRRawFile::ReadFloatChannels(CKVRChannelList& list, bool keep) {
  return ReadChannels(list, keep, false);
}

int CKVRRawFile::ReadDoubleChannel(CKVRChannel& channel) { return ReadChannel(channel, true); }
int CKVRRawFile::ReadFloatChannel(CKVRChannel& channel) { return ReadChannel(channel, false); }

int CKVRRawFile::ReadMeasurement(CKVRMeasurement& measurement, bool doubles) {
  measurement.Reset(false);
  measurement.Path = GetPath();
  return ReadChannels(measurement.Channels, false, doubles);
}

int CKVRRawFile::ReadChannels(CKVRChannelList& list, bool keep, bool doubles) {
  if (!keep) list.Clear();
  // The channel is added before the read, so it stays in the list even when the read returns an
  // error.
  const int result = ReadChannel(list[list.AddChannel()], doubles);
  if (result == 0) list.MakeUniqueNames();
  return result;
}

int CKVRRawFile::ReadChannel(CKVRChannel& channel, bool doubles) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  const int64_t size = GetSize();
  // A path that vanished gives no size; a file of more items than a channel
  // can hold would be cut without a word.
  if (size < 0) return KVR_ERR_FILE_IO;
  // The division drops a trailing part of an item: 10 bytes of floats give 2 items.
  const uint64_t items = static_cast<uint64_t>(size) / (doubles ? 8u : 4u);
  if (items > UINT32_MAX) return KVR_ERR_FILE_IO;
  const uint32_t n = static_cast<uint32_t>(items);

  // The reset waits until the size is accepted, so a refused file leaves the channel as it was.
  channel.Reset();
  channel.SourceType = doubles ? KVR_SAMPLE_DOUBLE : KVR_SAMPLE_FLOAT;
  channel.StartTime = GetWriteTime();
  channel.Name = GetPath().ToBackslashes().FileName().WithoutExtension();
  // Reading starts at the first byte whatever was read before, so one open file can be read
  // repeatedly.
  Seek(0, 0);
  return doubles ? channel.AppendDoubleSamples(*this, n, 1.0, 0.0)
                 : channel.AppendFloatSamples(*this, n, 1.0, 0.0);
}
