#include "foundation/sample_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using sample_decoder::ByteOrder;
using sample_decoder::ItemType;
using sample_decoder::KernelFor;
using sample_decoder::Scaling;

namespace {

constexpr ByteOrder kLE = ByteOrder::kLittle;
constexpr ByteOrder kBE = ByteOrder::kBig;

struct ItemCase {
  const char* name;
  ItemType type;
  ByteOrder order;
  std::vector<uint8_t> bytes;  // one item
  double expected;
};

const ItemCase kItems[] = {
    {"u8", ItemType::kUInt8, kLE, {0xFF}, 255},
    {"i8", ItemType::kInt8, kBE, {0x80}, -128},
    {"u16 le", ItemType::kUInt16, kLE, {0x34, 0x12}, 0x1234},
    {"u16 be", ItemType::kUInt16, kBE, {0x34, 0x12}, 0x3412},
    {"i16 le", ItemType::kInt16, kLE, {0x00, 0x80}, -32768},
    {"i16 be", ItemType::kInt16, kBE, {0xFF, 0xFE}, -2},
    {"i24 le", ItemType::kInt24, kLE, {0x01, 0x00, 0x80}, -8388607},
    {"i24 be", ItemType::kInt24, kBE, {0x80, 0x00, 0x01}, -8388607},
    {"i24 le positive", ItemType::kInt24, kLE, {0xFF, 0xFF, 0x7F}, 8388607},
    {"u32 le", ItemType::kUInt32, kLE, {0xFE, 0xFF, 0xFF, 0xFF}, 4294967294.0},
    {"u32 be", ItemType::kUInt32, kBE, {0xFF, 0xFF, 0xFF, 0xFE}, 4294967294.0},
    {"i32 le", ItemType::kInt32, kLE, {0x00, 0x00, 0x00, 0x80}, -2147483648.0},
    {"i32 be", ItemType::kInt32, kBE, {0xFF, 0xFF, 0xFF, 0xFD}, -3},
    {"u48 le", ItemType::kUInt48, kLE, {0x01, 0, 0, 0, 0, 0x80}, 140737488355329.0},
    {"u48 be", ItemType::kUInt48, kBE, {0x80, 0, 0, 0, 0, 0x01}, 140737488355329.0},
    {"u64 le", ItemType::kUInt64, kLE, {0, 0, 0, 0, 0, 0, 0, 0x80}, 9223372036854775808.0},
    {"i64 be", ItemType::kInt64, kBE, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, -2},
    {"float le", ItemType::kFloat, kLE, {0x00, 0x00, 0xC0, 0x3F}, 1.5},
    {"float be", ItemType::kFloat, kBE, {0xBF, 0xC0, 0x00, 0x00}, -1.5},
    {"double le", ItemType::kDouble, kLE, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, 1.5},
    {"double be", ItemType::kDouble, kBE, {0x40, 0x08, 0, 0, 0, 0, 0, 0}, 3.0},
};

// n copies of an item stride bytes apart, the gaps filled with a pattern
// that no case decodes from.
std::vector<uint8_t> Repeated(const std::vector<uint8_t>& item, size_t stride, size_t n) {
  std::vector<uint8_t> out(stride * n, 0xA5);
  for (size_t i = 0; i < n; ++i) std::memcpy(out.data() + i * stride, item.data(), item.size());
  return out;
}

}  // namespace

// Every item type in both byte orders, side by side, in stereo frames and at
// an odd stride, over a count that leaves a tail behind any vector width.
TEST(SampleDecoder, EveryItemTypeAndOrderAtEveryStride) {
  constexpr size_t n = 37;
  for (const ItemCase& c : kItems) {
    const size_t w = sample_decoder::WidthOf(c.type);
    ASSERT_EQ(w, c.bytes.size()) << c.name;
    for (const size_t stride : {w, 2 * w, w + 3}) {
      const std::vector<uint8_t> src = Repeated(c.bytes, stride, n);
      std::vector<double> plain(n + 1, -7.0), scaled(n + 1, -7.0);
      KernelFor(c.type, c.order, Scaling::kNone)(src.data(), stride, n, plain.data(), 3.0, 5.0);
      KernelFor(c.type, c.order, Scaling::kFactorOffset)(src.data(), stride, n, scaled.data(), 0.5, 2.0);
      for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(plain[i], c.expected) << c.name << " stride " << stride << " item " << i;
        ASSERT_EQ(scaled[i], c.expected * 0.5 + 2.0) << c.name << " stride " << stride << " item " << i;
      }
      EXPECT_EQ(plain[n], -7.0) << c.name << ": written past the end";
      EXPECT_EQ(scaled[n], -7.0) << c.name << ": written past the end";
    }
  }
}

// The scalings differ only in the sign of a zero, which some outputs keep.
TEST(SampleDecoder, ScalingsKeepOrDropTheSignOfZero) {
  const uint8_t zero[2] = {0, 0};
  const uint8_t negativeZero[4] = {0x00, 0x00, 0x00, 0x80};
  struct Case {
    const char* name;
    ItemType type;
    const uint8_t* bytes;
    Scaling scaling;
    double factor, offset;
    bool negative;
  } cases[] = {
      {"integer times a negative factor", ItemType::kInt16, zero, Scaling::kFactor, -2.0, 0.0, true},
      {"the same with an offset of zero", ItemType::kInt16, zero, Scaling::kFactorOffset, -2.0, 0.0, false},
      {"negative zero as it is", ItemType::kFloat, negativeZero, Scaling::kNone, 1.0, 0.0, true},
      {"negative zero plus zero", ItemType::kFloat, negativeZero, Scaling::kFactorOffset, 1.0, 0.0, false},
  };
  for (const Case& c : cases) {
    double v = 1.0;
    KernelFor(c.type, kLE, c.scaling)(c.bytes, 4, 1, &v, c.factor, c.offset);
    EXPECT_EQ(v, 0.0) << c.name;
    EXPECT_EQ(std::signbit(v), c.negative) << c.name;
  }
  EXPECT_EQ(sample_decoder::ScalingOf(1.0, 0.0), Scaling::kNone);
  EXPECT_EQ(sample_decoder::ScalingOf(1.0, -128.0), Scaling::kFactorOffset);
}
