// OXD files of any content: the full read (with and without a selection) and
// the settings-only read must end with a status code, never a crash, hang or
// sanitizer report. What was read is written again and read back: the same
// channels, names and (outside explicit x) lengths come back.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "foundation/status.h"
#include "formats/oxd/oxd_file.h"
#include "model/channel_list.h"
#include "model/curve_settings.h"
#include "model/measurement.h"
#include "foundation/property.h"

namespace {

// Writing samples costs analyses per sample; large constant runs and files
// of thousands of empty channels or settings entries are read but not
// written again.
constexpr uint64_t kMaxRewrittenSamples = 1u << 20;
constexpr uint32_t kMaxRewrittenChannels = 256;

}  // namespace

// The default limit on samples without data bytes (2^28 doubles) would pass
// the fuzzer's memory limit; a lower one keeps the same paths in reach.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CKVROxdFile::SetDatalessSampleLimit(uint64_t{1} << 24);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz::WriteScratch(fuzz::ScratchPath("in.oxd"), data, size)) std::abort();
  CKVROxdFile file;
  if (file.OpenForRead(fuzz::ScratchPath("in.oxd").c_str()) != 0) return 0;

  CKVRMeasurement m;
  bool unknown = false;
  const int result = file.Read(m, nullptr, &unknown);
  CKVRCurveSettings settings;
  file.ReadCurveSettings(settings, nullptr);

  // A selection of the first channel keeps at most the channels of its name.
  if (m.Channels.GetCount() > 0 && m.Channels.GetCount() <= kMaxRewrittenChannels) {
    CKVRChannelList selection;
    CKVRChannel& entry = selection[selection.AddChannel()];
    entry.Name = m.Channels[0].Name;
    entry.Group = m.Channels[0].Group;
    entry.Selected = true;
    CKVRMeasurement some;
    file.Read(some, &selection, nullptr);
    fuzz::Check(some.Channels.GetCount() <= m.Channels.GetCount());
    for (uint32_t i = 0; i < some.Channels.GetCount(); ++i)
      fuzz::Check(some.Channels[i].Name == entry.Name && some.Channels[i].Group == entry.Group);
  }
  file.Close();
  if (result != 0 && result != KVR_ERR_NO_SETTINGS) return 0;

  uint64_t samples = 0;
  for (uint32_t i = 0; i < m.Channels.GetCount(); ++i) samples += m.Channels[i].Length;
  if (samples > kMaxRewrittenSamples || m.Channels.GetCount() == 0 ||
      m.Channels.GetCount() > kMaxRewrittenChannels)
    return 0;
  const CKVRCurveSettings kept = m.GetCurveSettings();
  const int entries = kept.Fonts.GetCount() + kept.Pictures.GetCount() + kept.SubWindows.GetCount() +
                      kept.YAxes.GetCount() + kept.Plots.GetCount() + kept.EventTemplates.GetCount();
  if (entries > static_cast<int>(kMaxRewrittenChannels)) return 0;
  CKVROxdFile out;
  fuzz::Check(out.OpenForWrite(fuzz::ScratchPath("out.oxd").c_str()) == 0);
  const int written = out.Write(m, true);
  fuzz::Check(out.Close() == 0);
  if (written != 0) return 0;  // a channel of an unknown storage form is refused

  CKVROxdFile in;
  fuzz::Check(in.OpenForRead(fuzz::ScratchPath("out.oxd").c_str()) == 0);
  CKVRMeasurement back;
  const int again = in.Read(back, nullptr, nullptr);
  fuzz::Check(again == 0 || again == KVR_ERR_NO_SETTINGS);
  fuzz::Check(back.Channels.GetCount() == m.Channels.GetCount());
  fuzz::Check(back.HasCurveSettings() == m.HasCurveSettings());
  bool shortNames = true;  // longer names are cut when written and may then meet
  for (int i = 0; i < m.Properties.GetCount(); ++i)
    shortNames = shortNames && m.Properties.GetAt(i)->GetName().GetLength() <= 255;
  fuzz::Check(!shortNames || back.Properties.GetCount() == m.Properties.GetCount());
  for (uint32_t i = 0; i < m.Channels.GetCount(); ++i) {
    const CKVRChannel& a = m.Channels[i];
    const CKVRChannel& b = back.Channels[i];
    fuzz::Check(a.Name == b.Name && a.Unit == b.Unit && a.Group == b.Group);
    // Explicit x values come back within the grid tolerance, which may move
    // the equidistance test; everything else keeps form and length.
    if (a.XMode != KVR_XMODE_EXPLICIT) fuzz::Check(a.XMode == b.XMode && a.Length == b.Length);
  }
  return 0;
}
