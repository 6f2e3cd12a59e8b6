#include "foundation/scrambler.h"

#include "foundation/numeric.h"
#include "foundation/property.h"

namespace {

struct RanmarState {
  double u[97] = {};
  double c = 0.0;
  double cd = 0.0;
  double cm = 0.0;
  int i97 = 0;  // lag indices, 1-based as published
  int j97 = 0;
  bool initialised = false;
};

// One state per thread: files converted side by side scramble their hidden
// properties each with its own sequence, exactly as one at a time would.
thread_local RanmarState g_ranmar;

// The moves of the first character of a name that is not kept, and the range
// of the offsets; 0 and 256 are left out because they would keep a character.
constexpr unsigned kFirstCharShift = 0x47;
constexpr int kMinOffset = 1;
constexpr int kMaxOffset = 255;

// The offsets of one sequence, keyed by the first character of the clear name.
class OffsetSequence {
 public:
  OffsetSequence(short generator, unsigned char key) : m_crt(generator == 1), m_random(key) {
    if (!m_crt) RanmarInit(key, key);
  }
  unsigned char Next() {
    if (m_crt)
      return static_cast<unsigned char>(kMinOffset + m_random.Next() % (kMaxOffset - kMinOffset + 1));
    return static_cast<unsigned char>(RanmarInt(kMinOffset, kMaxOffset));
  }

 private:
  bool m_crt;
  CKVRCrtRandom m_random;
};

// Moves every byte of s from index `from` on by the sequence's offsets, up
// (sign +1) or down (sign -1), wrapping in 8 bits.
void ShiftBytes(CKVRString& s, int from, OffsetSequence& sequence, int sign) {
  for (int i = from; i < s.GetLength(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s.At(i));
    const unsigned char offset = sequence.Next();
    s.At(i) = static_cast<char>(static_cast<unsigned char>(sign > 0 ? c + offset : c - offset));
  }
}

void ShiftText(CKVRString* text, short generator, unsigned char key, int sign) {
  if (!text || text->GetLength() == 0) return;
  OffsetSequence sequence(generator, key);
  ShiftBytes(*text, 0, sequence, sign);
}

}  // namespace

void RanmarInit(int ij, int kl) {
  if (ij < 0 || ij > 31328 || kl < 0 || kl > 30081) {
    ij = 1802;
    kl = 9373;
  }
  int i = (ij / 177) % 177 + 2;
  int j = (ij % 177) + 2;
  int k = (kl / 169) % 178 + 1;
  int l = kl % 169;
  for (int ii = 0; ii < 97; ++ii) {
    double s = 0.0;
    double t = 0.5;
    for (int jj = 0; jj < 24; ++jj) {
      const int m = (((i * j) % 179) * k) % 179;
      i = j;
      j = k;
      k = m;
      l = (53 * l + 1) % 169;
      if ((l * m) % 64 >= 32) s += t;
      t *= 0.5;
    }
    g_ranmar.u[ii] = s;
  }
  g_ranmar.c = 362436.0 / 16777216.0;
  g_ranmar.cd = 7654321.0 / 16777216.0;
  g_ranmar.cm = 16777213.0 / 16777216.0;
  g_ranmar.i97 = 97;
  g_ranmar.j97 = 33;
  g_ranmar.initialised = true;
}

double RanmarNext() {
  if (!g_ranmar.initialised) RanmarInit(1802, 9373);
  RanmarState& r = g_ranmar;
  double uni = r.u[r.i97 - 1] - r.u[r.j97 - 1];
  if (uni <= 0.0) uni += 1.0;
  r.u[r.i97 - 1] = uni;
  if (--r.i97 == 0) r.i97 = 97;
  if (--r.j97 == 0) r.j97 = 97;
  r.c -= r.cd;
  if (r.c < 0.0) r.c += r.cm;
  uni -= r.c;
  if (uni < 0.0) uni += 1.0;
  // A lag difference raised to exactly 1 with c at 0 would give 1.0; the
  // sequence is taken modulo 1 so that RanmarInt stays within its bounds.
  if (uni >= 1.0) uni -= 1.0;
  return uni;
}

int RanmarInt(int lo, int hi) {
  if (hi < lo) return lo;
  const double span = static_cast<double>(hi) - static_cast<double>(lo) + 1.0;
  const int64_t value = static_cast<int64_t>(lo) + DoubleToInt64(RanmarNext() * span);
  return value > hi ? hi : static_cast<int>(value);
}

void ScrambleHiddenStrings(CKVRString& name, CKVRString* text, short generator, bool keepName) {
  if (name.GetLength() == 0) return;
  const unsigned char key = static_cast<unsigned char>(name.At(0));
  if (!keepName) {
    OffsetSequence sequence(generator, key);
    name.At(0) = static_cast<char>(static_cast<unsigned char>(key + kFirstCharShift));
    ShiftBytes(name, 1, sequence, +1);
  }
  ShiftText(text, generator, key, +1);
}

void UnscrambleHiddenStrings(CKVRString& name, CKVRString* text, short generator, bool keepName) {
  if (name.GetLength() == 0) return;
  const unsigned char stored = static_cast<unsigned char>(name.At(0));
  const unsigned char key = keepName ? stored : static_cast<unsigned char>(stored - kFirstCharShift);
  if (!keepName) {
    OffsetSequence sequence(generator, key);
    name.At(0) = static_cast<char>(key);
    ShiftBytes(name, 1, sequence, -1);
  }
  ShiftText(text, generator, key, -1);
}

void CKVRProperty::Scramble(short generator, bool keepName) {
  if (m_hidden == 0) return;
  ScrambleHiddenStrings(m_name, m_type == KVR_PROP_STRING ? &m_text : nullptr, generator, keepName);
}

void CKVRProperty::Unscramble(short generator, bool keepName) {
  if (m_hidden == 0) return;
  UnscrambleHiddenStrings(m_name, m_type == KVR_PROP_STRING ? &m_text : nullptr, generator, keepName);
}
