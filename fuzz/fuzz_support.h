// What the fuzz targets share: scratch files in a directory of the process's
// own (made on first use, removed at exit), writing an input to one, and the
// check that turns a broken property into a finding.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

// The path of a scratch file of this process.
inline std::string ScratchPath(const std::string& name) {
  struct Directory {
    Directory() : path("/tmp/ombra_fuzz_" + std::to_string(getpid())) {
      std::error_code ec;
      std::filesystem::create_directories(path, ec);
    }
    ~Directory() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
    std::string path;
  };
  static const Directory directory;
  return directory.path + "/" + name;
}

// The input as a file; false when it cannot be written whole.
inline bool WriteScratch(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && written;
}

// A property that must hold for every input: abort, so the fuzzer keeps it.
inline void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace fuzz
