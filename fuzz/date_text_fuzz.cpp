// Date and time texts from arbitrary bytes, and time stamps from arbitrary
// day numbers and fractions: no fault, no hang, normalising never lengthens a
// text, the tests never change it, and day numbers of the calendar's years
// come back from their parts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "foundation/date_text.h"
#include "foundation/timestamp.h"

namespace {

void Stamps(const uint8_t* bytes, size_t size) {
  if (size < 17) return;
  double days = 0, fraction = 0;
  std::memcpy(&days, bytes, 8);
  std::memcpy(&fraction, bytes + 8, 8);
  const short decimals = static_cast<short>(bytes[16] % 24);

  CKVRTimeStamp t;
  t.SetDayNumberAndFraction(days, fraction);
  CKVRTimeStamp u = t.PlusSeconds(fraction);
  (void)u.Difference(t).GetTotalSeconds();
  u.SetDayNumberRounded(days);
  u.RoundFraction();
  char text[128];
  (void)t.FormatTimeTo(text, sizeof text, decimals, bytes[16] & 0x80);
  (void)t.FormatNumericDate(true);
  (void)t.ToTimeT();

  // Between -1 and 0 the day is ambiguous: -0.5 and 0.5 both are 1899-12-30 12:00.
  const bool ambiguous = days > -1.0 && days < 0.0;
  if (std::isfinite(days) && days >= -693593.0 && days <= 2958465.0 && !ambiguous) {
    short y, mo, d, h, mi, s;
    const double rounded = RoundDaysToSeconds(days);
    DecodeDateTime(rounded, &y, &mo, &d, &h, &mi, &s);
    const double back = EncodeDate(y, mo, d, h, mi, s);
    if (std::fabs(back - rounded) > 1e-9) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > 4096) return 0;
  Stamps(bytes, size);

  CKVRString text;
  text.Assign(reinterpret_cast<const char*>(bytes), static_cast<int>(size));
  const CKVRString original = text;
  (void)IsDateText(text);
  (void)IsTimeText(text);
  (void)IsDateTimeText(text);
  (void)IsDateOrTimeText(text);
  (void)TimeTextToSeconds(text);
  if (!(text == original)) std::abort();
  for (bool digitsOnly : {false, true}) {
    CKVRString n = original;
    NormalizeDateText(n, digitsOnly);
    if (n.GetLength() > original.GetLength()) std::abort();
  }
  return 0;
}
