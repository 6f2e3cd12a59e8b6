#include "app/convert.h"

#include "foundation/config_reader.h"
#include "foundation/property.h"
#include "foundation/status.h"
#include "model/channel_list.h"
#include "model/curve_settings.h"

// Stand-ins until the conversion lands: they report that the operation is not
// supported and touch nothing.

int ConvertFile(const CKVRString&, const CKVRString&, KVRFormatId, const CKVRString&,
                const CKVRPropertyList&, const CKVRChannelList&, int, int) {
  return KVR_ERR_FORMAT_ID;
}

int ConvertDirectory(const CKVRString&, const CKVRString&, KVRFormatId, const CKVRString&,
                     const CKVRPropertyList&, const CKVRChannelList&, int, int) {
  return 0;
}

int ReadAsciiConfiguration(const CKVRString& path, CKVRPropertyList& asciiKeys) {
  CKVRConfigReader reader;  // closes its file when it goes
  int status = reader.Open(path);
  if (status == 0) status = reader.ReadFlat(asciiKeys, true, true);
  return status;
}

int ReadChannelSelection(const CKVRString&, CKVRChannelList&) { return KVR_ERR_FORMAT_ID; }

void AddSelectionEntries(const CKVRCurveSettings& settings, CKVRChannelList& selection) {
  for (int i = 0; i < settings.Plots.GetCount(); ++i) {
    const CKVRPlotSettings& plot = settings.Plots[i];
    CKVRChannel& entry = selection[selection.AddChannel()];
    entry.Name = plot.Name;
    entry.Group = plot.Group;
    entry.Selected = plot.Visible == 1;
  }
}
