// The scrambling of hidden properties and the random generators behind it.
//
// Hidden properties are stored in OXD files and FAMOS text variables in a
// scrambled form (CKVRProperty::Scramble and Unscramble, defined with this
// scrambler): every character is moved up by the next offset of a
// pseudo-random sequence that is keyed by the first character of the clear
// name. Generator 1 is the Windows C runtime's rand(), reproduced exactly;
// any other generator number selects the universal generator (RANMAR).
#pragma once

#include <cstdint>

#include "foundation/kvrstring.h"

// The Windows C runtime's srand()/rand(): seed = seed * 214013 + 2531011,
// value = (seed >> 16) & 0x7FFF. A fresh generator behaves as after srand(1).
class CKVRCrtRandom {
 public:
  explicit CKVRCrtRandom(uint32_t seed = 1) noexcept : m_seed(seed) {}
  void Seed(uint32_t seed) noexcept { m_seed = seed; }
  // The next value, 0 .. 32767.
  int Next() noexcept {
    m_seed = m_seed * 214013u + 2531011u;
    return static_cast<int>((m_seed >> 16) & 0x7FFF);
  }

 private:
  uint32_t m_seed;
};

// The universal generator of Marsaglia, Zaman and Tsang (RANMAR), with one
// state per thread. Seeds outside 0 .. 31328 (ij) and 0 .. 30081 (kl) fall
// back to the published defaults 1802 and 9373; RanmarNext initialises itself
// with those when it is called first.
void RanmarInit(int ij, int kl);
// The next uniform value in [0, 1). In the lagged step a difference that is
// zero or negative is raised by 1.
double RanmarNext();
// lo + the whole part of RanmarNext() * (hi - lo + 1): an integer in lo .. hi
// (lo when hi < lo).
int RanmarInt(int lo, int hi);

// The stored form of a hidden property's name and text, and back. The key is
// the first character of the clear name (taken unsigned). Unless keepName is
// set, the name's first character is moved by a fixed shift and every further
// character by the next offset of a sequence seeded with the key; the text
// (null for properties that are not strings) has every character moved by the
// offsets of a second sequence, seeded again with the key. Lengths never
// change; scrambled bytes may be 0. An empty name is left as it is.
void ScrambleHiddenStrings(CKVRString& name, CKVRString* text, short generator, bool keepName);
void UnscrambleHiddenStrings(CKVRString& name, CKVRString* text, short generator, bool keepName);
