/*
 * Checks the digest class and Md5HexOfBuffer against known digests, against the md5sum tool and
 * against themselves under different feeding. The Digest helper feeds a message in one Update call
 * and serves as the reference for the split and buffer tests. The remaining cases aim at the
 * edges: padding that spills into another block, counts outside the buffer's size, and a message
 * long enough to overflow the low word of the bit count.
 */
#include "foundation/md5.h"

#include "foundation/membuffer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using CKVRTools::CKVRMD5Checksum;

std::string Digest(const std::string& message) {
  CKVRMD5Checksum md5;
  md5.Update(message.data(), static_cast<unsigned>(message.size()));
  CKVRString out;
  md5.Final(out);
  return out.CStr();
}

TEST(Md5, Rfc1321Suite) {
  struct Case {
    const char* message;
    const char* digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},

  };
  for (const Case& c : cases) EXPECT_EQ(Digest(c.message), c.digest) << '"' << c.message << '"';
  // 80 bytes fill one block and leave 16 over, so this digest needs a block taken straight from
  // the input and a padded one.
  std::string eightTimes;
  for (int i = 0; i < 8; ++i) eightTimes += "1234567890";
  EXPECT_EQ(Digest(eightTimes), "57edf4a22be3c955ac49da2e2107b67a");
}

// Lengths around the padding boundaries (55, 56, 63, 64, 65 bytes), fed whole
// and in every split into two calls; bytes from 0x80 on must count unsigned.
TEST(Md5, SplitFeedingGivesTheSameDigest) {
  for (size_t length : {55u, 56u, 57u, 63u, 64u, 65u, 128u}) {
    std::string message;
    // The step of 31 wraps modulo 256, giving 0xE4, 0x03, 0x22 and so on, a mix of high and low
    // bytes.
    for (size_t i = 0; i < length; ++i) message += static_cast<char>(0xE4 + i * 31);
    const std::string whole = Digest(message);
    ASSERT_EQ(whole.size(), 32u);
    EXPECT_EQ(whole.find_first_not_of("0123456789abcdef"), std::string::npos) << whole;
    // The first and last split make one of the two calls empty, which must leave the digest
    // unchanged.
    for (size_t split = 0; split <= length; ++split) {
      CKVRMD5Checksum md5;
      md5.Update(message.data(), static_cast<unsigned>(split));
      md5.Update(message.data() + split, static_cast<unsigned>(length - split));
      CKVRString out;
      md5.Final(out);
      ASSERT_EQ(std::string(out.CStr()), whole) << length << " split at " << split;
      md5.Final(out);
      ASSERT_EQ(std::string(out.CStr()), whole) << "a second Final changes nothing";
    }
  }
}

TEST(Md5, AgreesWithMd5sum) {
  if (system("command -v md5sum >/dev/null 2>&1") != 0) GTEST_SKIP() << "md5sum not installed";
  std::string bytes;
  for (int i = 0; i < 100000; ++i) bytes += static_cast<char>((i * 7 + 3) & 255);
  // The process id keeps test processes running at the same time from sharing a file.
  const std::string path = testing::TempDir() + "md5_agrees_" + std::to_string(getpid());
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  // Closing flushes the buffered bytes; md5sum could otherwise read a shortened file.
  ASSERT_EQ(fclose(f), 0);
  FILE* pipe = popen(("md5sum '" + path + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[128] = {};
  ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
  pclose(pipe);
  remove(path.c_str());
  // md5sum prints the digest first and the file name after it, so only the first 32 characters are
  // compared.
  EXPECT_EQ(Digest(bytes), std::string(line, 32));
  EXPECT_EQ(Digest(bytes), "59f08777fcd1aa2b8e0c8f892cfaae09");
}

TEST(Md5, HexOfBufferStaysWithinTheData) {
  CKVRMemBuffer buffer;
  CKVRString out;
  // A new buffer has no block at all, so the limit must bring the count to 0 and give the digest
  // of the empty message.
  EXPECT_STREQ(Md5HexOfBuffer(out, buffer, 10).CStr(), "d41d8cd98f00b204e9800998ecf8427e");
  buffer.Write("abcdef", 1, 6);
  // The write left the position at 6, yet the digest starts at the first byte: the position plays
  // no part.
  EXPECT_STREQ(Md5HexOfBuffer(out, buffer, 3).CStr(), "900150983cd24fb0d6963f7d28e17f72");
  const std::string all = Digest("abcdef");
  EXPECT_EQ(std::string(Md5HexOfBuffer(out, buffer, 6).CStr()), all);
  EXPECT_EQ(std::string(Md5HexOfBuffer(out, buffer, 1 << 30).CStr()), all);  // limited to the size
  EXPECT_STREQ(Md5HexOfBuffer(out, buffer, -5).CStr(), "d41d8cd98f00b204e9800998ecf8427e");
}

// 2^29 bytes are 2^32 bits: the bit count carries into its high word.
TEST(Md5, BitCountCarriesIntoTheHighWord) {
  const std::vector<char> zeros(1 << 16, 0);
  CKVRMD5Checksum md5;
  // Each call adds 2^19 bits, so the last of the 8192 calls wraps the low word to 0.
  for (int i = 0; i < (1 << 13); ++i) md5.Update(zeros.data(), static_cast<unsigned>(zeros.size()));
  // The count is now 1 in the high word and 8 in the low one; a lost carry would change the length
  // field and so the digest.
  md5.Update("x", 1);
  CKVRString out;
  md5.Final(out);
  EXPECT_STREQ(out.CStr(), "1a4f30a4bccf106ae2d1b01a207354fb");
}

}  // namespace
