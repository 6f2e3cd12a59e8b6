// Test helpers for the OXD property and settings records: a scratch OXD file
// per test, written and read through CKVROxdFile's record routines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/file.h"
#include "formats/oxd/oxd_file.h"
#include "formats/oxd/oxd_records.h"
#include "formats/oxd/oxd_test_util.h"

namespace oxd_testing {

using oxdtest::Bytes;

inline Bytes Magic() { return Bytes(oxd::kMagic, oxd::kMagic + oxd::kMagicSize); }

// A file of its own for the running test.
class ScratchFile {
 public:
  ScratchFile() : m_path(test::TestDir() + "/scratch" + std::to_string(Next()) + ".oxd") {}
  ~ScratchFile() {
    std::error_code ec;
    std::filesystem::remove(m_path, ec);
  }

  const std::string& Path() const { return m_path; }

  // Creates the file with the magic, open for writing records.
  void OpenForWriting(CKVROxdFile& file) const {
    ASSERT_EQ(file.Open(m_path.c_str(), CKVRFile::kWrite), 0);
    ASSERT_EQ(file.WriteBytes(oxd::kMagic, oxd::kMagicSize), size_t(oxd::kMagicSize));
  }
  void OpenForReading(CKVROxdFile& file) const { ASSERT_EQ(file.Open(m_path.c_str(), CKVRFile::kRead), 0); }

  void Store(const Bytes& bytes) const { test::WriteFile(m_path, bytes); }
  // The magic followed by the records.
  void StoreRecords(const Bytes& records) const {
    Bytes all = Magic();
    all.insert(all.end(), records.begin(), records.end());
    Store(all);
  }
  Bytes Load() const { return test::ReadFile(m_path); }

 private:
  static int Next() {
    static int counter = 0;
    return ++counter;
  }

  std::string m_path;
};

// Little-endian field builders for hand-made records.
inline void Put(Bytes& b, std::initializer_list<uint8_t> bytes) { b.insert(b.end(), bytes); }
inline void PutU16(Bytes& b, uint16_t v) { Put(b, {uint8_t(v), uint8_t(v >> 8)}); }
inline void PutU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void PutF64(Bytes& b, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  for (int i = 0; i < 8; ++i) b.push_back(uint8_t(u >> (8 * i)));
}
inline void PutText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
inline void PutString(Bytes& b, const std::string& s) {
  b.push_back(uint8_t(s.size()));
  PutText(b, s);
}
// A sized record: tag, two-byte size (payloads below 65535 bytes), payload.
inline Bytes Record(uint8_t tag, const Bytes& payload) {
  Bytes b{tag};
  PutU16(b, uint16_t(payload.size()));
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

// One sized record of a written file.
struct RecordSpan {
  uint8_t tag;
  uint32_t size;   // the size field
  size_t payload;  // offset of the payload in the file
};

// Walks the sized records behind the magic by their size fields; every
// record must end inside the file and the walk must end exactly at its end.
inline std::vector<RecordSpan> WalkSizedRecords(const Bytes& file) {
  std::vector<RecordSpan> out;
  size_t pos = oxd::kMagicSize;
  while (pos < file.size()) {
    RecordSpan r{file[pos], 0, 0};
    EXPECT_LE(pos + 3, file.size());
    if (pos + 3 > file.size()) break;
    r.size = uint32_t(file[pos + 1]) | uint32_t(file[pos + 2]) << 8;
    size_t head = 3;
    if (r.size == 0xFFFF) {
      EXPECT_LE(pos + 7, file.size());
      if (pos + 7 > file.size()) break;
      r.size = 0;
      for (int i = 0; i < 4; ++i) r.size |= uint32_t(file[pos + 3 + size_t(i)]) << (8 * i);
      head = 7;
    }
    r.payload = pos + head;
    out.push_back(r);
    pos = r.payload + r.size;
  }
  EXPECT_EQ(pos, file.size()) << "the size fields do not add up to the file";
  return out;
}

}  // namespace oxd_testing
