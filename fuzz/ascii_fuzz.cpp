// The ASCII reader on any text, with and without a configuration whose load
// keys come from the input's last byte; what it reads is written back in a
// layout chosen by that byte and read again. A fault must come back as a
// status code: no crash, throw, hang or sanitizer report.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "formats/ascii/ascii_file.h"
#include "model/measurement.h"

namespace {

void CheckChannels(const CKVRMeasurement& m) {
  for (uint32_t i = 0; i < m.Channels.GetCount(); ++i) {
    const CKVRChannel& ch = m.Channels[i];
    if (ch.Length > 0 && !ch.ValueData()) std::abort();
    volatile double sum = 0;
    for (uint32_t k = 0; k < ch.Length; ++k) sum = sum + ch.GetValue(k) + ch.GetX(k);
  }
}

// BDATA writes a counter channel ("Z_" names) averaged over Average samples
// as its running sum resampled at Average times its smallest step over its
// whole span: a few samples far apart ask for a file of millions of rows.
// Such a write averages only where the resampling stays within this many
// samples, so that a short input cannot ask for more rows than a run can
// write in its time.
constexpr double kMaxResampled = 4096;

bool SmallResampling(const CKVRMeasurement& m, int layout, int32_t average) {
  if (layout != KVR_ASCII_BDATA) return true;
  for (uint32_t i = 0; i < m.Channels.GetCount(); ++i) {
    const CKVRChannel& ch = m.Channels[i];
    if (ch.Length == 0 || ch.Name.GetLength() < 2 || ch.Name.Left(2) != "Z_") continue;
    const double q = (ch.GetLastX() - ch.GetFirstX()) / (ch.GetSampleStep() * average);
    if (!(q <= kMaxResampled)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz::WriteScratch(fuzz::ScratchPath("in.txt"), data, size)) std::abort();
  const uint8_t knob = size ? data[size - 1] : 0;
  CKVRAsciiConfig config;
  config.LoadXAxis = knob & 1;
  config.LoadIgnoreEmpty = (knob >> 1) & 1;
  config.LoadSuppressGroup = (knob >> 2) & 1;
  config.LoadSeparator = (knob >> 3) & 3;
  config.LoadDateFormat = (knob >> 5) % 5;
  const CKVRAsciiConfig* configs[] = {nullptr, &config};
  for (const CKVRAsciiConfig* c : configs) {
    CKVRAsciiFile file;
    if (file.OpenForRead(fuzz::ScratchPath("in.txt").c_str()) != 0) continue;
    CKVRMeasurement m;
    file.Read(m, c);
    CheckChannels(m);

    // Written back and read again.
    static const int kLayouts[] = {KVR_ASCII_CSV_TIME, KVR_ASCII_CSV_DATETIME, KVR_ASCII_TEXT,
                                   KVR_ASCII_SPLASH,   KVR_ASCII_BDATA,        KVR_ASCII_CSV_SECONDS};
    CKVRAsciiConfig write;
    write.Format = kLayouts[knob % 6];
    write.TimePrecision = static_cast<int16_t>(knob % 4);
    write.Average = knob % 7 == 0 && SmallResampling(m, write.Format, 3) ? 3 : 0;
    write.Interpolation = knob % 5 == 0;
    CKVRAsciiFile out;
    if (out.OpenForWrite(fuzz::ScratchPath("out.out").c_str()) != 0) std::abort();
    const int written = out.Write(m, write, nullptr);
    if (out.Close() != 0 || (written != 0 && written != -1106)) std::abort();
    CKVRAsciiFile again;
    if (again.OpenForRead(fuzz::ScratchPath("out.out").c_str()) == 0) {
      CKVRMeasurement back;
      again.Read(back, c);
      CheckChannels(back);
    }
  }
  return 0;
}
