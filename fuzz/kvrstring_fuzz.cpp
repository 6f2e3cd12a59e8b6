// Text operations on arbitrary bytes: every operation that cannot throw must
// end without a fault, token loops must make progress, and the integer texts
// must read back as the values they were made from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "foundation/kvrstring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > 4096) return 0;
  CKVRString s;
  s.Assign(reinterpret_cast<const char*>(bytes), static_cast<int>(size));
  const int half = s.GetLength() / 2;
  CKVRString name = s.Left(half);
  CKVRString pattern = s.Mid(half);

  (void)name.MatchWildcard(pattern);
  (void)name.MeanCharDistance(pattern);
  (void)s.Find(pattern.CStr());
  (void)s.ToDouble(true);
  (void)s.HexToLong();
  (void)s.ToShort();
  (void)s.Utf8ToLatin1();
  (void)s.IsNumber(true);
  (void)s.WithoutExtension().ChangeExtension("x").ToDirectoryPath().FileName();

  int32_t value = s.ToLong();
  if (CKVRString::FormatInt(value, 12, '0').ToLong() != value) std::abort();
  CKVRString printed;
  printed << value;
  if (printed.ToLong() != value) std::abort();

  for (bool skipOne : {false, true}) {
    CKVRString rest(s);
    int total = 0;
    while (rest.GetLength() > 0) {
      int before = rest.GetLength();
      CKVRString token = rest.NextToken(",; \t", skipOne);
      total += token.GetLength();
      if (rest.GetLength() >= before || total > s.GetLength()) std::abort();
    }
  }

  CKVRString copy(s);
  copy.Replace(pattern.Left(3).CStr(), "<>");
  copy.Trim();
  copy.StripQuotes();
  copy.MakeUpper();
  CKVRString upper(copy);
  copy.MakeLower();
  copy.MakeUpper();
  if (!(copy == upper)) std::abort();
  return 0;
}
