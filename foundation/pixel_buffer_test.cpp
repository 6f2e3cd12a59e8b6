/*
 * Checks the pixel buffer's export and import by depth and byte exchange, its copying, and the
 * sizes it refuses. Pixels are compared as bytes in memory or moved through the buffer and back,
 * so the results do not depend on the machine's byte order.
 */
#include "foundation/pixel_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Sets the four bytes in memory order; a hex constant would lay them out differently on
// little-endian and big-endian machines.
uint32_t PixelFromBytes(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
  const unsigned char bytes[4] = {a, b, c, d};
  uint32_t p;
  std::memcpy(&p, bytes, 4);
  return p;
}

}  // namespace

TEST(KVRPixelBuffer, ExportByDepthAndSwap) {
  CKVRPixelBuffer buf;
  ASSERT_NE(buf.Allocate(1, 1), nullptr);
  const uint32_t src = PixelFromBytes(0x11, 0x22, 0x33, 0x44);
  buf.ImportPixels(&src, false);

  struct Case {
    short bits;
    bool swap;
    std::vector<unsigned char> expected;  // then 0xEE up to 4 bytes
  } cases[] = {
      {32, true, {0x33, 0x22, 0x11, 0x44}}, {32, false, {0x11, 0x22, 0x33, 0x44}},
      {24, true, {0x33, 0x22, 0x11, 0xEE}}, {24, false, {0x11, 0x22, 0x33, 0xEE}},
      {16, true, {0xEE, 0xEE, 0xEE, 0xEE}},  // other depths write nothing
      {8, false, {0xEE, 0xEE, 0xEE, 0xEE}},
  };
  for (const Case& c : cases) {
    // The filler 0xEE is in no source pixel, so bytes that the export must leave alone can be told
    // from written ones.
    unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    buf.ExportPixels(out, c.bits, c.swap);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 4), c.expected) << c.bits << " " << c.swap;
  }
}

TEST(KVRPixelBuffer, TwentyFourBitsArePackedWithoutRowPadding) {
  CKVRPixelBuffer buf;
  ASSERT_NE(buf.Allocate(3, 2), nullptr);
  std::vector<uint32_t> src(6);
  for (int i = 0; i < 6; ++i) src[i] = PixelFromBytes(i, i + 10, i + 20, 0xFF);
  buf.ImportPixels(src.data(), false);
  // Two rows of 3 pixels take 9 bytes each, 18 in all; rows padded to 4 bytes would need 12 each
  // and shift the second row.
  std::vector<unsigned char> out(18, 0xEE);
  buf.ExportPixels(out.data(), 24, false);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(out[3 * i], i);
    EXPECT_EQ(out[3 * i + 1], i + 10);
    EXPECT_EQ(out[3 * i + 2], i + 20);
  }
}

TEST(KVRPixelBuffer, SwappedImportAndExportRoundTrip) {
  CKVRPixelBuffer buf;
  ASSERT_NE(buf.Allocate(2, 2), nullptr);
  const uint32_t src[4] = {0x44332211u, 0x00FF0000u, 0x000000FFu, 0x80808080u};
  buf.ImportPixels(src, true);
  // Without this check the round trip would also pass if both directions ignored the flag.
  EXPECT_NE(buf.GetPixels()[0], src[0]);
  uint32_t out[4];
  buf.ExportPixels(out, 32, true);
  EXPECT_EQ(std::memcmp(out, src, sizeof src), 0);
}

TEST(KVRPixelBuffer, AssignFromEmptyAndFreedBuffers) {
  CKVRPixelBuffer empty;
  CKVRPixelBuffer target;
  ASSERT_NE(target.Allocate(4, 4), nullptr);
  target.Assign(empty);
  EXPECT_FALSE(target.HasPixels());
  EXPECT_EQ(target.GetWidth(), 0);

  CKVRPixelBuffer freed;
  ASSERT_NE(freed.Allocate(5, 3), nullptr);
  freed.Free();
  EXPECT_EQ(freed.GetWidth(), 5);  // Free keeps the size
  EXPECT_EQ(freed.GetHeight(), 3);
  target.Assign(freed);  // must not read the freed array
  EXPECT_EQ(target.GetWidth(), 5);
  EXPECT_FALSE(target.HasPixels());

  CKVRPixelBuffer full;
  uint32_t* p = full.Allocate(2, 1);
  p[0] = 7;
  p[1] = 9;
  CKVRPixelBuffer copy(full);
  // The source is changed after the copy was made; the copy must still hold 7, which shows that it
  // has a block of its own.
  p[0] = 8;
  EXPECT_EQ(copy.GetPixels()[0], 7u);
  EXPECT_EQ(copy.GetPixels()[1], 9u);
}

TEST(KVRPixelBuffer, AllocateRefusesHostileSizes) {
  struct Case {
    // 16384 x 16384 keeps to the side limit but has 2^28 pixels in all; 65536 x 65536 is 2^32,
    // which would wrap to 0 in 32 bits.
    int w, h;
  } bad[] = {{-1, 10}, {10, -1}, {16385, 1}, {1, 16385}, {16384, 16384}, {65536, 65536}};
  for (const Case& c : bad) {
    CKVRPixelBuffer buf;
    EXPECT_EQ(buf.Allocate(c.w, c.h), nullptr) << c.w << "x" << c.h;
    EXPECT_EQ(buf.GetWidth(), 0);
    EXPECT_EQ(buf.GetHeight(), 0);
    EXPECT_EQ(buf.PixelCount(), 0);
  }
  CKVRPixelBuffer ok;
  EXPECT_NE(ok.Allocate(8192, 8192), nullptr);  // exactly 2^26 pixels
}
