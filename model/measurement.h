// CKVRMeasurement: the content of one data file in format-neutral form: the
// channels, the header properties, the date-time and, when the source carries
// them, the settings of a chart. Readers fill it, writers read it; both reach
// the path, date-time, channels and properties directly.
#pragma once

#include <memory>

#include "foundation/kvrstring.h"
#include "foundation/property.h"
#include "foundation/timestamp.h"
#include "model/channel_list.h"
#include "model/curve_settings.h"

class CKVRMeasurement {
 public:
  CKVRMeasurement() = default;
  CKVRMeasurement(const CKVRMeasurement&) = delete;
  CKVRMeasurement& operator=(const CKVRMeasurement&) = delete;
  ~CKVRMeasurement();

  // Empties the path, the properties and the channels and sets the date-time
  // to day 0; the curve settings are deleted unless keepCurveSettings is set.
  // Every reader calls Reset(false) first.
  void Reset(bool keepCurveSettings);

  // A copy of the curve settings; the defaults when the measurement has none.
  CKVRCurveSettings GetCurveSettings() const;
  // Stores a deep copy of settings, creating the owned record on first use.
  void SetCurveSettings(const CKVRCurveSettings& settings);
  // Whether curve settings were set (an OXD writer stores them only then).
  bool HasCurveSettings() const { return m_curveSettings != nullptr; }

  // Sets the date-time and the start time of every channel to t.
  void SetDateTime(const CKVRTimeStamp& t);

  CKVRString Path;         // path of the file that was read into it
  CKVRTimeStamp DateTime;  // date-time of the measurement
  CKVRChannelList Channels;
  CKVRPropertyList Properties;  // header properties

 private:
  std::unique_ptr<CKVRCurveSettings> m_curveSettings;
};
