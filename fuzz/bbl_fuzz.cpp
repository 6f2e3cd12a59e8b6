// BBL reader and writer: damaged files come back as status codes, and a file
// that reads as equidistant channels writes back to the same channels. Each
// input is read as it is and once more signed with a valid N and digest, so
// that the checks behind the digest are reached too.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <vector>

#include "fuzz/fuzz_support.h"
#include "foundation/md5.h"
#include "formats/bbl/bbl_file.h"
#include "model/measurement.h"

namespace {

int ReadBbl(const std::string& path, CKVRMeasurement& m) {
  CKVRBblFile file;
  if (file.Open(path.c_str(), CKVRFile::kRead) != 0) std::abort();
  return file.Read(m);
}

void Check(const uint8_t* data, size_t size);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Check(data, size);
  if (size < 63 || size > 1u << 20) return 0;
  std::vector<uint8_t> signed_(data, data + size);
  for (int k = 0; k < 4; ++k) signed_[23 + k] = static_cast<uint8_t>(size >> (8 * k));
  CKVRTools::CKVRMD5Checksum md5;
  md5.Update(reinterpret_cast<const char*>(signed_.data()), static_cast<unsigned>(size));
  CKVRString hex;
  md5.Final(hex);
  signed_.insert(signed_.end(), hex.CStr(), hex.CStr() + hex.GetLength());
  Check(signed_.data(), signed_.size());
  return 0;
}

namespace {

void Check(const uint8_t* data, size_t size) {
  fuzz::Check(fuzz::WriteScratch(fuzz::ScratchPath("in.bbl"), data, size));
  CKVRMeasurement first;
  if (ReadBbl(fuzz::ScratchPath("in.bbl"), first) != 0) return;
  for (uint32_t j = 0; j < first.Channels.GetCount(); ++j)
    if (first.Channels[j].XMode != KVR_XMODE_EQUIDISTANT)
      return;  // explicit times are resampled by the writer
  {
    CKVRBblFile out;
    if (out.Open(fuzz::ScratchPath("out.bbl").c_str(), CKVRFile::kWrite) != 0) std::abort();
    if (out.Write(first) != 0 || out.Close() != 0) std::abort();
  }
  CKVRMeasurement second;
  const uint32_t count = first.Channels.GetCount();
  if (ReadBbl(fuzz::ScratchPath("out.bbl"), second) != 0 && count > 0) std::abort();
  if (second.Channels.GetCount() != count) std::abort();
  for (uint32_t j = 0; j < count; ++j) {
    const CKVRChannel& a = first.Channels[j];
    const CKVRChannel& b = second.Channels[j];
    if (!(a.Name == b.Name) || !(a.Unit == b.Unit) || !(a.Group == b.Group) || a.Length != b.Length)
      std::abort();
    // Values are float32 in the file: the same bits come back.
    if (a.Length && std::memcmp(a.ValueData(), b.ValueData(), sizeof(double) * a.Length) != 0) std::abort();
  }
}

}  // namespace
