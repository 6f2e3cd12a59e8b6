// WAV reader on arbitrary bytes: no crash, and what it reads survives our own
// writer and reader unchanged (first two channels, 16-bit range).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "formats/wav/wav_file.h"
#include "model/measurement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz::WriteScratch(fuzz::ScratchPath("in.wav"), data, size)) return 0;

  CKVRMeasurement m;
  {
    CKVRWavFile file;
    if (file.OpenForRead(fuzz::ScratchPath("in.wav").c_str()) != 0) return 0;
    if (file.Read(m) != 0) return 0;
  }
  // 16-bit samples of one or two equally long channels come back exactly.
  const uint32_t n = m.Channels.GetCount();
  if (n == 0 || n > 2) return 0;
  for (uint32_t k = 0; k < n; ++k) {
    const CKVRChannel& ch = m.Channels[k];
    if (ch.Length != m.Channels[0].Length) return 0;
    for (uint32_t i = 0; i < ch.Length; ++i)
      if (ch.GetValue(i) < -32768 || ch.GetValue(i) > 32767) return 0;
  }
  {
    CKVRWavFile out;
    if (out.OpenForWrite(fuzz::ScratchPath("out.wav").c_str()) != 0) return 0;
    if (out.Write(m) != 0) std::abort();
    if (out.Close() != 0) std::abort();
  }
  CKVRMeasurement back;
  CKVRWavFile in;
  if (in.OpenForRead(fuzz::ScratchPath("out.wav").c_str()) != 0 || in.Read(back) != 0) std::abort();
  if (back.Channels.GetCount() != n) std::abort();
  for (uint32_t k = 0; k < n; ++k) {
    const CKVRChannel& a = m.Channels[k];
    const CKVRChannel& b = back.Channels[k];
    if (a.Length != b.Length || a.Name != b.Name) std::abort();
    for (uint32_t i = 0; i < a.Length; ++i)
      if (a.GetValue(i) != b.GetValue(i)) std::abort();
  }
  return 0;
}
