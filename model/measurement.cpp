/*
 * Empties, dates and stores the parts of a measurement; the curve settings record exists only once
 * SetCurveSettings has made it.
 */
#include "model/measurement.h"

CKVRMeasurement::~CKVRMeasurement() {
  Properties.Clear();
  Channels.Clear();
}

void CKVRMeasurement::Reset(bool keepCurveSettings) {
  Path.Clear();
  DateTime = CKVRTimeStamp();
  Properties.Clear();
  Channels.Clear();
  if (!keepCurveSettings) m_curveSettings.reset();
}

CKVRCurveSettings CKVRMeasurement::GetCurveSettings() const {
  if (!m_curveSettings) return CKVRCurveSettings();
  return *m_curveSettings;
}

void CKVRMeasurement::SetCurveSettings(const CKVRCurveSettings& settings) {
  if (!m_curveSettings) m_curveSettings = std::make_unique<CKVRCurveSettings>();
  m_curveSettings->Assign(settings);
}

void CKVRMeasurement::SetDateTime(const CKVRTimeStamp& t) {
  DateTime = t;
  // Keeps the channels in step with the measurement; assigning DateTime directly would leave their
  // start times unchanged.
  Channels.SetStartTime(t);
}
