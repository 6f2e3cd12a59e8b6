/*
 * Implements a value that carries its own type, and an ordered list that owns such values on the
 * heap. Each setter first resets the value and then fills the one slot its type uses, and the To
 * conversions choose the slot to read by that type. List access by name runs through a linear
 * search that matches the name and the low byte of the tag. Reads then convert the entry found,
 * while writes update it in place or append a new one, and a stored entry's type is not changed by
 * a later write.
 */
#include "foundation/property.h"

#include <cstddef>

#include "foundation/numeric.h"
#include "foundation/status.h"
#include "platform/work_count.h"

// ---------------------------------------------------------------------------
// CKVRProperty

CKVRProperty::CKVRProperty() : m_type(KVR_PROP_NONE), m_hidden(0), m_value(0.0), m_int32(0), m_int64(0) {}

CKVRProperty::CKVRProperty(const CKVRString& name, const CKVRString& text, int tag) : CKVRProperty() {
  SetNamedText(name, text, tag);
}

// Without this overload a const char* argument would pick the bool constructor, because the
// built-in pointer conversion ranks above the one to CKVRString.
CKVRProperty::CKVRProperty(const CKVRString& name, const char* text, int tag) : CKVRProperty() {
  SetNamedText(name, CKVRString(text), tag);
}

CKVRProperty::CKVRProperty(const CKVRString& name, int32_t value, int tag) : CKVRProperty() {
  m_name = name;
  SetLong(value, tag);
}

CKVRProperty::CKVRProperty(const CKVRString& name, bool value, int tag) : CKVRProperty() {
  m_name = name;
  SetBool(value, tag);
}

// Every setter starts here, so no numeric or text slot keeps a value from an earlier type. m_date
// is left as it is; the conversions read it only for the two date types, whose setters assign it.
void CKVRProperty::ClearValues(int type, int tag) {
  m_type = type;
  m_hidden = tag;
  if (m_text.GetLength() != 0) m_text.Clear();
  m_value = 0.0;
  m_int32 = 0;
  m_int64 = 0;
}

void CKVRProperty::SetText(const CKVRString& text, int tag) {
  ClearValues(KVR_PROP_STRING, tag);
  m_text = text;
}

void CKVRProperty::SetNamedText(const CKVRString& name, const CKVRString& text, int tag) {
  m_name = name;
  SetText(text, tag);
}

void CKVRProperty::SetDouble(double value, int tag) {
  ClearValues(KVR_PROP_DOUBLE, tag);
  m_value = value;
}

void CKVRProperty::SetInt64(int64_t value, int tag) {
  ClearValues(KVR_PROP_INT64, tag);
  m_int64 = value;
}

void CKVRProperty::SetLong(int32_t value, int tag) {
  ClearValues(KVR_PROP_LONG, tag);
  m_int32 = value;
}

void CKVRProperty::SetShort(int16_t value, int tag) {
  ClearValues(KVR_PROP_SHORT, tag);
  // Bool, short and long share m_int32, which is why the conversions handle them together in their
  // default branch.
  m_int32 = value;
}

void CKVRProperty::SetBool(bool value, int tag) {
  ClearValues(KVR_PROP_BOOL, tag);
  m_int32 = value ? 1 : 0;
}

void CKVRProperty::SetDate(const CKVRTimeStamp& stamp, int tag) {
  ClearValues(KVR_PROP_DATE, tag);
  m_date = stamp;
}

void CKVRProperty::SetDateTime(const CKVRTimeStamp& stamp, int tag) {
  ClearValues(KVR_PROP_DATETIME, tag);
  m_date = stamp;
}

// The switch is on this object's type, not on that of p, so the caller must make sure both are
// equal, as CKVRPropertyList::Set does. With a different type the slot read from p would hold just
// its reset value. The name stays.
void CKVRProperty::TakeValue(const CKVRProperty& p) {
  const int tag = p.m_hidden;
  switch (m_type) {
    case KVR_PROP_BOOL: SetBool(p.m_int32 != 0, tag); break;
    case KVR_PROP_SHORT: SetShort(static_cast<int16_t>(p.m_int32), tag); break;
    case KVR_PROP_LONG: SetLong(p.m_int32, tag); break;
    case KVR_PROP_INT64: SetInt64(p.m_int64, tag); break;
    case KVR_PROP_DOUBLE: SetDouble(p.m_value, tag); break;
    case KVR_PROP_STRING: SetText(p.m_text, tag); break;
    case KVR_PROP_DATE: SetDate(p.m_date, tag); break;
    case KVR_PROP_DATETIME: SetDateTime(p.m_date, tag); break;
    default: m_hidden = tag; break;
  }
}

CKVRString CKVRProperty::ToString() const {
  CKVRString out;
  switch (m_type) {
    case KVR_PROP_INT64: out << m_int64; break;
    case KVR_PROP_DOUBLE: out << m_value; break;
    case KVR_PROP_STRING: out = m_text; break;
    case KVR_PROP_DATE:
    case KVR_PROP_DATETIME: out = m_date.FormatDateTime(true); break;
    // Bool, short and long print as integers, so true becomes "1"; a property without a type gives
    // "0".
    default: out << m_int32; break;
  }
  return out;
}

double CKVRProperty::ToDouble() const {
  switch (m_type) {
    case KVR_PROP_INT64: return static_cast<double>(m_int64);
    case KVR_PROP_DOUBLE: return m_value;
    case KVR_PROP_STRING: return m_text.ToDouble(false);
    case KVR_PROP_DATE: return m_date.GetDayNumber();
    // The fraction is divided by the seconds of a day: 43200 adds 0.5 to the day number.
    case KVR_PROP_DATETIME: return m_date.GetDayNumber() + m_date.GetFraction() / 86400.0;
    default: return m_int32;
  }
}

int32_t CKVRProperty::ToLong() const {
  switch (m_type) {
    // Keeps the low 32 bits, unlike the double case, which saturates: 4294967301 (2^32 + 5) gives
    // 5, while the double 4294967301.0 gives 2147483647.
    case KVR_PROP_INT64: return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(m_int64)));
    case KVR_PROP_DOUBLE: return RoundToInt(m_value);
    case KVR_PROP_STRING: return m_text.ToLong();
    case KVR_PROP_DATE:
    case KVR_PROP_DATETIME: return 0;
    default: return m_int32;
  }
}

int16_t CKVRProperty::ToShort() const {
  switch (m_type) {
    case KVR_PROP_STRING: return m_text.ToShort();
    case KVR_PROP_DATE:
    case KVR_PROP_DATETIME: return 0;
    default:
      // Low 16 bits of the 32-bit form (which holds the low 32 bits of a
      // 64-bit integer and the rounded double).
      return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(ToLong())));
  }
}

// Yields the low byte of the number, not a character of the text: 321 (0x141) gives 65, and the
// text "65" gives 65 as well, not '6'.
char CKVRProperty::ToChar() const {
  int16_t s = ToShort();
  return static_cast<char>(static_cast<uint8_t>(static_cast<uint16_t>(s)));
}

bool CKVRProperty::ToBool() const {
  switch (m_type) {
    case KVR_PROP_INT64: return m_int64 != 0;
    case KVR_PROP_DOUBLE: return m_value != 0.0;
    // Only the exact text "0" is false; an empty text, "0.0" and "false" all count as true.
    case KVR_PROP_STRING: return !(m_text == "0");
    case KVR_PROP_DATE:
    case KVR_PROP_DATETIME: return false;
    default: return m_int32 != 0;
  }
}

// ---------------------------------------------------------------------------
// CKVRPropertyList

CKVRPropertyList::CKVRPropertyList(const CKVRPropertyList& other) : m_name(other.m_name) {
  m_entries.reserve(other.m_entries.size());
  for (const CKVRProperty* p : other.m_entries) m_entries.push_back(new CKVRProperty(*p));
}

CKVRPropertyList& CKVRPropertyList::operator=(const CKVRPropertyList& other) {
  if (this == &other) return *this;
  // The copies are completed before the old entries go, so an exception while copying them leaves
  // this list unchanged. The vector holds raw pointers, hence the explicit deletes before
  // rethrowing.
  std::vector<CKVRProperty*> copies;
  copies.reserve(other.m_entries.size());
  try {
    for (const CKVRProperty* p : other.m_entries) copies.push_back(new CKVRProperty(*p));
  } catch (...) {
    for (CKVRProperty* p : copies) delete p;
    throw;
  }
  Clear();
  // Clear has emptied m_entries, so copies ends up with no pointers and each entry has one owner.
  m_entries.swap(copies);
  m_name = other.m_name;
  return *this;
}

CKVRPropertyList::~CKVRPropertyList() { Clear(); }

// Deletes the entries and keeps the list's name. Pointers obtained from GetAt or FindVisible are
// invalid afterwards.
void CKVRPropertyList::Clear() {
  for (CKVRProperty* p : m_entries) delete p;
  m_entries.clear();
}

// The count without hidden entries is no bound for GetAt, whose index runs over all entries; loops
// by index need includeHidden set.
int CKVRPropertyList::GetCount(bool includeHidden) const {
  if (includeHidden) return static_cast<int>(m_entries.size());
  int n = 0;
  for (const CKVRProperty* p : m_entries)
    if (p->GetHidden() == 0) ++n;
  return n;
}

const CKVRProperty* CKVRPropertyList::GetAt(int index) const {
  if (index < 0 || index >= static_cast<int>(m_entries.size())) return nullptr;
  return m_entries[static_cast<size_t>(index)];
}

// The list keeps ownership. Entries are separate heap objects, so appending others does not move
// the one returned.
CKVRProperty* CKVRPropertyList::GetAt(int index) {
  if (index < 0 || index >= static_cast<int>(m_entries.size())) return nullptr;
  return m_entries[static_cast<size_t>(index)];
}

int CKVRPropertyList::Find(const CKVRString& name, int hidden) const {
  // Only the low byte of the tag takes part: searching with 256 finds an entry whose tag is 0.
  // Among duplicates the earliest entry wins.
  const int flag = hidden & 0xFF;
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const CKVRProperty* p = m_entries[i];
    if ((p->GetHidden() & 0xFF) == flag && p->NameRef() == name) {
      g_workCount.entriesCompared += i + 1;
      return static_cast<int>(i);
    }
  }
  g_workCount.entriesCompared += m_entries.size();
  // Callers recognise a miss by a negative result, so this code must stay below every valid index.
  return KVR_ERR_NOT_FOUND;
}

const CKVRProperty* CKVRPropertyList::FindVisible(const CKVRString& name) const {
  int i = Find(name, 0);
  return i < 0 ? nullptr : m_entries[static_cast<size_t>(i)];
}

// Unlike the GetAs functions, this one does not convert: an entry that is not text is refused, and
// success returns the entry's index. On either error out is untouched.
int CKVRPropertyList::GetText(const CKVRString& name, CKVRString& out, int hidden) const {
  int i = Find(name, hidden);
  if (i < 0) return i;
  const CKVRProperty* p = m_entries[static_cast<size_t>(i)];
  if (p->GetType() != KVR_PROP_STRING) return KVR_ERR_TYPE_MISMATCH;
  out = p->GetText();
  return i;
}

// The visible entry of a name converted into out; out stays untouched when
// there is none.
template <class T, class Convert>
static int GetConverted(const CKVRProperty* p, T& out, Convert convert) {
  if (!p) return KVR_ERR_NOT_FOUND;
  out = convert(*p);
  // Success means that the entry exists, not that its text was a number: "abc" read as a long
  // gives 0 in out and returns 0.
  return 0;
}

int CKVRPropertyList::GetAsString(const CKVRString& name, CKVRString& out) const {
  return GetConverted(FindVisible(name), out, [](const CKVRProperty& p) { return p.ToString(); });
}

int CKVRPropertyList::GetAsDouble(const CKVRString& name, double& out) const {
  return GetConverted(FindVisible(name), out, [](const CKVRProperty& p) { return p.ToDouble(); });
}

int CKVRPropertyList::GetAsLong(const CKVRString& name, int32_t& out) const {
  return GetConverted(FindVisible(name), out, [](const CKVRProperty& p) { return p.ToLong(); });
}

int CKVRPropertyList::GetAsShort(const CKVRString& name, int16_t& out) const {
  return GetConverted(FindVisible(name), out, [](const CKVRProperty& p) { return p.ToShort(); });
}

int CKVRPropertyList::GetAsChar(const CKVRString& name, char& out) const {
  return GetConverted(FindVisible(name), out, [](const CKVRProperty& p) { return p.ToChar(); });
}

int CKVRPropertyList::GetAsBool(const CKVRString& name, bool& out) const {
  return GetConverted(FindVisible(name), out, [](const CKVRProperty& p) { return p.ToBool(); });
}

int CKVRPropertyList::GetAsLongOr(const CKVRString& name, int32_t& out, int32_t def) const {
  int r = GetAsLong(name, out);
  // The default replaces a missing entry only, and the negative code is still returned, so a
  // caller can tell a default from a stored value.
  if (r < 0) out = def;
  return r;
}

int CKVRPropertyList::GetAsShortOr(const CKVRString& name, int16_t& out, int16_t def) const {
  int r = GetAsShort(name, out);
  if (r < 0) out = def;
  return r;
}

int CKVRPropertyList::GetAsBoolOr(const CKVRString& name, bool& out, bool def) const {
  int r = GetAsBool(name, out);
  if (r < 0) out = def;
  return r;
}

// A visible and a hidden entry may share a name, since the tag's low byte is part of the key. On
// an empty list, setting "N" to the long 5 appends it and returns 0; setting the long 7 replaces
// the value and returns 0 again; setting a bool then returns KVR_ERR_TYPE_MISMATCH and leaves 7.
int CKVRPropertyList::Set(const CKVRProperty& property) {
  int i = Find(property.NameRef(), property.GetHidden() & 0xFF);
  if (i < 0) {
    int index = static_cast<int>(m_entries.size());
    m_entries.push_back(new CKVRProperty(property));
    return index;
  }
  CKVRProperty* entry = m_entries[static_cast<size_t>(i)];
  if (entry->GetType() != property.GetType()) return KVR_ERR_TYPE_MISMATCH;
  entry->TakeValue(property);
  return i;
}

// The typed setters behave as Set with a property of their type: a missing
// entry is appended, one of the same type takes the value and the tag, one
// of another type is left alone.
int CKVRPropertyList::SetText(const CKVRString& name, const CKVRString& text, int tag) {
  return Set(CKVRProperty(name, text, tag));
}

int CKVRPropertyList::SetLong(const CKVRString& name, int32_t value, int tag) {
  return Set(CKVRProperty(name, value, tag));
}

int CKVRPropertyList::SetBool(const CKVRString& name, bool value, int tag) {
  return Set(CKVRProperty(name, value, tag));
}

void CKVRPropertyList::AddComment(const CKVRString& text, int tag) {
  // Goes through Set, so a second comment with the same tag replaces the first instead of adding
  // an entry.
  Set(CKVRProperty(CKVRString("Comment"), text, tag));
}

// Skips the search that Set makes, so names can repeat; Find then keeps returning the earlier
// entry, and the later one is reached by index.
int CKVRPropertyList::Append(const CKVRProperty& property) {
  const int index = static_cast<int>(m_entries.size());
  m_entries.push_back(new CKVRProperty(property));
  return index;
}
