// Property records of OXD files.
#include "formats/oxd/oxd_properties.h"

#include "foundation/property.h"
#include "foundation/status.h"
#include "foundation/timestamp.h"
#include "formats/oxd/oxd_file.h"
#include "formats/oxd/oxd_records.h"
#include "formats/oxd/oxd_settings_fields.h"

namespace {

// Tag and the bytes of the value field for a property type; tag 0 for a
// type outside 1 to 8.
struct PropertyForm {
  uint8_t tag;
  uint32_t valueBytes;  // fixed part; strings add their long-string field
};

// Lists the tags for writing. The four older tags that ReadProperty also accepts don't appear, so
// a property read from an old record is written back in the newer form.
PropertyForm FormOf(int type) {
  switch (type) {
    case KVR_PROP_BOOL: return {oxd::kTagPropertyBool, 1};
    case KVR_PROP_SHORT: return {oxd::kTagPropertyShort, 2};
    case KVR_PROP_LONG: return {oxd::kTagPropertyLong, 4};
    case KVR_PROP_INT64: return {oxd::kTagPropertyInt64, 8};
    case KVR_PROP_DOUBLE: return {oxd::kTagPropertyDouble, 8};
    case KVR_PROP_STRING: return {oxd::kTagPropertyText, 0};
    case KVR_PROP_DATE: return {oxd::kTagPropertyDate, 8};
    // Two doubles of 8 bytes: the day number and the fraction of a second.
    case KVR_PROP_DATETIME: return {oxd::kTagPropertyDateTime, 16};
    default: return {0, 0};
  }
}

// The name or text of an old record: u16 length and the bytes.
bool ReadWordText(oxd::FieldReader& in, CKVRString& out) {
  uint16_t n;
  // The length is used only if it could be read, as the second call is skipped when the first
  // fails.
  return in.U16(n) && in.Text(out, n);
}

}  // namespace

// Clears the list first, so it is empty if the pass can't begin. Each record is then read or
// skipped according to its kind, which brings the file to the next tag. Properties read before a
// broken record are kept, and the result is still 0.
int CKVROxdFile::ReadProperties(CKVRPropertyList& list, bool* unknownSeen) {
  list.Clear();
  if (const int r = BeginPass(unknownSeen)) return r;
  uint8_t tag;
  while (ReadTag(tag) == 0) {
    int r = 0;
    if (IsPropertyTag(tag)) {
      CKVRProperty property;
      // A record that breaks off before its size is known also returns 0 but leaves the property
      // without a type. The type check below keeps it out of the list.
      r = ReadProperty(property, tag);
      // A later record of the same name and hidden flag replaces the value
      // only when the types agree; the refusal is not an error of the file.
      if (r == 0 && property.GetType() != KVR_PROP_NONE) list.Set(property);
    } else if (IsDataTag(tag)) {
      r = SkipRecord(true);
    } else if (IsSingleTag(tag)) {
      r = SkipSingleValue(tag, true);
    } else {
      r = SkipUnknownRecord(tag, unknownSeen);
    }
    if (r == KVR_ERR_NOT_OPEN) return r;
    if (r != 0) break;  // the file ends inside a record's framing
  }
  return 0;
}

// Returns 0 for a foreign tag or a missing size as well, leaving the property untouched; callers
// have to look at its type.
int CKVROxdFile::ReadProperty(CKVRProperty& property, uint8_t tag) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  if (!IsPropertyTag(tag)) return 0;
  oxd::FieldReader in(*this);
  CKVRString name;
  CKVRString text;
  int hidden = 0;

  if (tag == oxd::kTagPropertyTextWord || tag == oxd::kTagPropertyDoubleWord) {
    // Two-byte size without the escape, two-byte hidden word, names and
    // texts with two-byte lengths.
    uint16_t size;
    uint16_t hiddenWord = 0;
    if (!in.U16(size)) return 0;
    in.U16(hiddenWord);
    // Only bit 0 says hidden; the other bits are ignored.
    hidden = hiddenWord & 1;
    ReadWordText(in, name);
    if (tag == oxd::kTagPropertyDoubleWord) {
      double value = 0.0;
      in.F64(value);
      property.SetDouble(value, hidden);
    } else {
      ReadWordText(in, text);
      property.SetText(text, hidden);
    }
    property.SetName(name);
    // Comes last, because name, text and hidden flag must be in place. Visible properties pass
    // through here too although they are stored plain, so it is left to Unscramble to tell them
    // apart.
    property.Unscramble(oxd::kCrtGenerator, false);
    return 0;
  }

  uint32_t size;
  uint8_t hiddenByte = 0;
  if (!in.Size(size)) return 0;
  in.U8(hiddenByte);
  hidden = hiddenByte & 1;
  in.String(name);
  // Holds unless one of the two older tags below switches to the C runtime's generator.
  short generator = oxd::kUniversalGenerator;
  switch (tag) {
    case oxd::kTagPropertyDoubleOld:
    // The old and the new tag have the same layout and differ only in the generator.
    case oxd::kTagPropertyDouble: {
      double value = 0.0;
      in.F64(value);
      property.SetDouble(value, hidden);
      if (tag == oxd::kTagPropertyDoubleOld) generator = oxd::kCrtGenerator;
      break;
    }
    case oxd::kTagPropertyTextOld:
    case oxd::kTagPropertyText:
      in.LongString(text);
      property.SetText(text, hidden);
      if (tag == oxd::kTagPropertyTextOld) generator = oxd::kCrtGenerator;
      break;
    case oxd::kTagPropertyBool: {
      uint8_t value = 0;
      in.U8(value);
      property.SetBool(value != 0, hidden);
      break;
    }
    case oxd::kTagPropertyShort: {
      int16_t value = 0;
      in.I16(value);
      property.SetShort(value, hidden);
      break;
    }
    case oxd::kTagPropertyLong: {
      int32_t value = 0;
      in.I32(value);
      property.SetLong(value, hidden);
      break;
    }
    case oxd::kTagPropertyInt64: {
      int64_t value = 0;
      in.I64(value);
      property.SetInt64(value, hidden);
      break;
    }
    case oxd::kTagPropertyDate: {
      double days = 0.0;
      in.F64(days);
      CKVRTimeStamp stamp;
      // A date has no separate fraction, so the day number is taken as it is, without rounding.
      stamp.SetDayNumber(days);
      property.SetDate(stamp, hidden);
      break;
    }
    case oxd::kTagPropertyDateTime: {
      // The day number includes the fraction of a second; taking it out again
      // before rounding to seconds keeps 12:00:00.75 from becoming 12:00:01.
      double days = 0.0;
      double fraction = 0.0;
      in.F64(days);
      in.F64(fraction);
      CKVRTimeStamp stamp;
      // The fraction is in seconds and a day has 86400 of them, so 0.75 takes about 0.0000087 off
      // the day number. Rounding then clears what is left of the floating-point error, and the
      // fraction goes in unrounded.
      stamp.SetDayNumberAndFraction(RoundDaysToSeconds(days - fraction / 86400.0), fraction);
      property.SetDateTime(stamp, hidden);
      break;
    }
    default: break;
  }
  property.SetName(name);
  property.Unscramble(generator, false);
  return 0;
}

// Stops at the first property that fails; the records before it are already written.
int CKVROxdFile::WriteProperties(const CKVRPropertyList& list) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  const int count = list.GetCount(true);
  for (int i = 0; i < count; ++i) {
    if (const int r = WriteProperty(*list.GetAt(i))) return r;
  }
  return 0;
}

int CKVROxdFile::WriteProperty(const CKVRProperty& property) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  const PropertyForm form = FormOf(property.GetType());
  // Refused before the tag goes out, so no partial record is left in the file.
  if (form.tag == 0) return KVR_ERR_PROPERTY_KIND;

  // Hidden properties are scrambled in a copy, which leaves the caller's property readable.
  // Visible ones are written straight from the original.
  CKVRProperty scrambled;
  const CKVRProperty* stored = &property;
  if (property.IsHidden()) {
    scrambled = property;
    scrambled.Scramble(oxd::kUniversalGenerator, false);
    stored = &scrambled;
  }
  const CKVRString& name = stored->NameRef();
  const CKVRString text = form.tag == oxd::kTagPropertyText ? stored->GetText() : CKVRString();
  // The size precedes the contents and has to match them exactly, or a reader would miss the next
  // tag. It covers the hidden byte, the name and the value: a date-time takes 1 + the name's bytes
  // + 16. Name and text are measured in the form in which they are written.
  uint32_t size = 1 + oxd::ShortStringBytes(name) + form.valueBytes;
  if (form.tag == oxd::kTagPropertyText) size += oxd::LongStringBytes(text);

  if (const int r = oxd::BeginRecord(*this, form.tag, size)) return r;
  WriteU8(property.IsHidden() ? 1 : 0);
  WriteShortString(name);
  switch (form.tag) {
    case oxd::kTagPropertyBool: WriteU8(stored->ToBool() ? 1 : 0); break;
    case oxd::kTagPropertyShort: WriteI16(stored->ToShort()); break;
    case oxd::kTagPropertyLong: WriteI32(stored->ToLong()); break;
    case oxd::kTagPropertyInt64: WriteI64(stored->GetInt64()); break;
    case oxd::kTagPropertyText: WriteLongString(text); break;
    case oxd::kTagPropertyDateTime:
      // This day number already includes the fraction that follows; ReadProperty subtracts it
      // again.
      WriteF64(stored->ToDouble());
      WriteF64(stored->GetTimeStamp().GetFraction());
      break;
    default: WriteF64(stored->ToDouble()); break;  // double and date
  }
  // The single writes above are not checked one by one; their outcome is collected here.
  return oxd::WriteResult(*this);
}
