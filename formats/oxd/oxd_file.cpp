// OXD drivers: opening with the magic, the full read, the settings-only read
// and the write in the file's record order.
#include "formats/oxd/oxd_file.h"

#include <cstring>

#include "foundation/status.h"
#include "model/channel_list.h"
#include "model/curve_settings.h"
#include "model/measurement.h"

int CKVROxdFile::OpenForRead(const CKVRString& path) {
  if (Open(path, kRead) != 0) return KVR_ERR_FILE_OPEN;
  char magic[oxd::kMagicSize];
  if (ReadBytes(magic, sizeof magic) != sizeof magic || std::memcmp(magic, oxd::kMagic, sizeof magic) != 0) {
    Close();
    return KVR_ERR_NOT_OXD;
  }
  return 0;
}

int CKVROxdFile::OpenForWrite(const CKVRString& path) {
  datalessWritten_ = 0;
  if (Open(path, kWrite) != 0) return KVR_ERR_FILE_OPEN;
  WriteBytes(oxd::kMagic, oxd::kMagicSize);
  return 0;
}

int CKVROxdFile::Read(CKVRMeasurement& measurement, const CKVRChannelList* selection, bool* unknownSeen) {
  measurement.Reset(false);
  if (unknownSeen) *unknownSeen = false;
  bool unknown = false;
  auto note = [&]() {
    if (unknownSeen && unknown) *unknownSeen = true;
    unknown = false;
  };

  int settingsResult;
  {
    CKVRCurveSettings settings;
    settingsResult = ReadSettingsRecords(settings, false, &unknown);
    if (settingsResult == 0) measurement.SetCurveSettings(settings);
    note();
  }
  if (const int r = ReadProperties(measurement.Properties, &unknown)) {
    note();
    return r;
  }
  note();
  const int channelResult = ReadChannels(measurement.Channels, selection, &unknown);
  note();
  if (channelResult != 0 && channelResult != KVR_ERR_NO_DATA) return channelResult;
  measurement.Path = GetPath();
  if (channelResult == KVR_ERR_NO_DATA) measurement.SetDateTime(GetWriteTime());
  return settingsResult == KVR_ERR_NO_SETTINGS ? KVR_ERR_NO_SETTINGS : channelResult;
}

int CKVROxdFile::ReadCurveSettings(CKVRCurveSettings& settings, bool* unknownSeen) {
  return ReadSettingsRecords(settings, true, unknownSeen);
}

int CKVROxdFile::Write(CKVRMeasurement& measurement, bool shareXAxes) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  // The channel numbers are 16-bit: refuse before the file holds anything
  // but the magic.
  if (measurement.Channels.GetCount() > 65535) return KVR_ERR_FORMAT_ID;
  if (measurement.HasCurveSettings()) {
    // A settings record that cannot be written does not keep the data from
    // being stored; a failed write of the stream does.
    WriteSettingsRecords(measurement.GetCurveSettings(), false);
    if (HasWriteError()) return KVR_ERR_FILE_IO;
  }
  if (const int r = WriteProperties(measurement.Properties)) return r;
  if (HasWriteError()) return KVR_ERR_FILE_IO;
  if (const int r = WriteChannels(measurement.Channels, shareXAxes)) return r;
  return HasWriteError() ? KVR_ERR_FILE_IO : 0;
}
