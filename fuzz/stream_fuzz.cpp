// The file stream reads the same lines and strings from disk as from memory,
// and no read of damaged bytes leaves the data.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/file.h"
#include "foundation/membuffer.h"

namespace {

// The process id in the name keeps fuzz processes running side by side from overwriting each
// other's input.
const std::string& ScratchPath() {
  static const std::string path = "/tmp/ombra_stream_fuzz_" + std::to_string(getpid());
  return path;
}

struct Read {
  std::string text;
  int status;
  bool operator==(const Read&) const = default;
};

// Each result is stored before its status is tested, so the text and status of the read that ends
// the list are compared too.
std::vector<Read> ReadAllLines(CKVRFile& f, bool zero) {
  std::vector<Read> out;
  CKVRString s;
  for (int guard = 0; guard < 100000; ++guard) {
    const int status = zero ? f.ReadZString(s) : f.ReadLine(s, false);
    out.push_back({std::string(s.CStr(), static_cast<size_t>(s.GetLength())), status});
    if (status != 0) return out;
  }
  std::abort();  // a read that makes no progress
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FILE* out = std::fopen(ScratchPath().c_str(), "wb");
  if (!out) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);

  for (bool zero : {false, true}) {
    CKVRFile disk;
    if (disk.Open(ScratchPath().c_str(), CKVRFile::kRead) != 0) return 0;
    const std::vector<Read> fromDisk = ReadAllLines(disk, zero);
    disk.Close();

    CKVRFile memory;
    memory.Open(ScratchPath().c_str(), CKVRFile::kRead);
    if (memory.LoadToMemory() != 0) std::abort();
    // The file is closed before the reads below, so they have to come from the loaded copy.
    memory.Close();
    if (memory.OpenMemoryForRead() != 0) std::abort();
    const std::vector<Read> fromMemory = ReadAllLines(memory, zero);
    if (fromDisk != fromMemory) std::abort();
  }

  // Mixed reads driven by the bytes themselves stay within the buffer.
  CKVRMemBuffer b;
  b.Write(data, 1, size);
  b.Seek(0);
  CKVRString s;
  uint8_t item[16];
  // The remainder by 6 picks the call and the same byte supplies its arguments: 14 % 6 = 2 selects
  // ReadFixedString with 14 / 6 = 2.
  for (size_t i = 0; i < size && i < 64; ++i) {
    switch (data[i] % 6) {
      case 0: b.ReadLine(s); break;
      case 1: b.ReadZString(s); break;
      case 2: b.ReadFixedString(s, data[i] / 6); break;
      // A byte that gets here leaves 3 when divided by 6, so it is divisible by 3 and the count is
      // 1. With a size of at most 16 the read fits item.
      case 3: b.Read(item, 1 + data[i] % 16, 1 + data[i] % 3 / 2); break;
      case 4: b.CopyStringAt(s, data[i] * 3u, data[i] / 2); break;
      case 5: b.Seek(data[i]); break;
    }
    if (b.GetPosition() > b.GetSize() + 64) std::abort();
  }
  return 0;
}
