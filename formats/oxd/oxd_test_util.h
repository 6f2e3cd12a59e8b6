// Helpers of the OXD tests: byte-built records.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace oxdtest {

using Bytes = std::vector<uint8_t>;

// Little-endian record building.
struct Builder {
  Bytes b;
  Builder() { Magic(); }
  explicit Builder(bool withMagic) {
    if (withMagic) Magic();
  }
  Builder& Magic() {
    for (const char* m = "KIVORA-KVD"; *m; ++m) b.push_back(static_cast<uint8_t>(*m));
    return *this;
  }
  Builder& U8(uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Builder& U16(uint32_t v) { return U8(v).U8(v >> 8); }
  Builder& U32(uint32_t v) { return U16(v).U16(v >> 16); }
  // The bit pattern goes out low half first. Taking it through an integer keeps the byte order
  // fixed by the shifts in U8 and U16, not by the host.
  Builder& F64(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    U32(static_cast<uint32_t>(u));
    return U32(static_cast<uint32_t>(u >> 32));
  }
  Builder& F32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return U32(u);
  }
  // One byte holds up to 254, because 0xFF announces a 16-bit value: 254 gives FE, 255 gives FF FF
  // 00.
  Builder& Index(uint32_t v) { return v < 255 ? U8(v) : U8(0xFF).U16(v); }
  // 0xFFFF announces a 32-bit size, so 65535 itself already takes the long form of six bytes.
  Builder& Size(uint32_t v) { return v < 65535 ? U16(v) : U16(0xFFFF).U32(v); }
  // The length is a single byte, so a text must stay within 255 bytes.
  Builder& Str(const std::string& s) {
    U8(static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Builder& Raw(const Bytes& r) {
    b.insert(b.end(), r.begin(), r.end());
    return *this;
  }
  // A channel header (tag 106) of the current form, x modes 0 and 1.
  Builder& Header(uint16_t channel, uint16_t xAxis, const std::string& name, uint8_t xMode,
                  const std::string& group = "", uint8_t storage = 5, uint8_t isText = 0) {
    // The size counts what follows the size field. Name "A", no group and x mode 1 give 25 + 1 + 0
    // + 2 = 28; other modes append two more doubles, 16 bytes.
    const uint32_t size = (xMode == 1 ? 25u : 41u) + static_cast<uint32_t>(name.size() + group.size() + 2);
    U8(106).Size(size).U16(channel).U16(xAxis).Str(name).Str(group).Str("").Str("s").Str("V").Str("");
    U32(0xFFFFFFFFu).U8(xMode).U8(storage).U8(isText).F64(40000.5);
    if (xMode != 1) F64(0.5).F64(0.0);
    return *this;
  }
};

}  // namespace oxdtest
