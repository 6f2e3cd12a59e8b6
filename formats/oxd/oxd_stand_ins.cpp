// Stand-ins for the property and curve-settings records until their sources
// exist: properties are neither read nor written and the file holds no curve
// settings. Each group drops out by itself once its real source is in the
// tree (an old build directory needs this file rebuilt then).
#include "foundation/property.h"
#include "foundation/status.h"
#include "formats/oxd/oxd_file.h"
#include "model/curve_settings.h"

#if !__has_include("formats/oxd/oxd_properties.cpp")
int CKVROxdFile::ReadProperties(CKVRPropertyList& list, bool* unknownSeen)
{
  list.Clear();
  return BeginPass(unknownSeen);
}

int CKVROxdFile::WriteProperties(const CKVRPropertyList&)
{
  return IsOpen() ? 0 : KVR_ERR_NOT_OPEN;
}
#endif

#if !__has_include("formats/oxd/oxd_settings.cpp")
int CKVROxdFile::ReadSettingsRecords(CKVRCurveSettings&, bool, bool* unknownSeen)
{
  const int r = BeginPass(unknownSeen);
  return r ? r : KVR_ERR_NO_SETTINGS;
}

int CKVROxdFile::WriteSettingsRecords(const CKVRCurveSettings&, bool)
{
  return IsOpen() ? 0 : KVR_ERR_NOT_OPEN;
}
#endif
