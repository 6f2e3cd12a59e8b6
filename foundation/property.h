// Typed, named values (header properties, configuration keys, settings
// attributes) and the ordered lists that own them.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/kvrstring.h"
#include "foundation/timestamp.h"

// Type codes of a property; the numbers are stored in files.
enum KVRPropertyType : int {
  KVR_PROP_NONE = 0,  // never set
  KVR_PROP_BOOL = 1,
  KVR_PROP_SHORT = 2,
  KVR_PROP_LONG = 3,  // 32-bit integer
  KVR_PROP_INT64 = 4,
  KVR_PROP_DOUBLE = 5,
  KVR_PROP_STRING = 6,
  KVR_PROP_DATE = 7,
  KVR_PROP_DATETIME = 8,  // date-time with the fraction of a second
};

// A named value of one of the KVRPropertyType types. Only the member of the
// property's own type is meaningful. A non-zero hidden tag marks a property
// that the OXD and FAMOS formats store scrambled.
class CKVRProperty {
 public:
  CKVRProperty();
  CKVRProperty(const CKVRProperty& other) = default;
  CKVRProperty(const CKVRString& name, const CKVRString& text, int tag = 0);
  CKVRProperty(const CKVRString& name, const char* text, int tag = 0);
  CKVRProperty(const CKVRString& name, int32_t value, int tag = 0);
  CKVRProperty(const CKVRString& name, bool value, int tag = 0);
  ~CKVRProperty() = default;

  CKVRProperty& operator=(const CKVRProperty& other) = default;
  void Assign(const CKVRProperty& other) { *this = other; }

  // Each setter sets the type and the hidden tag; the numeric members and
  // the text of the other types are cleared, the date is kept.
  void SetText(const CKVRString& text, int tag = 0);
  void SetNamedText(const CKVRString& name, const CKVRString& text, int tag = 0);
  void SetDouble(double value, int tag = 0);
  void SetInt64(int64_t value, int tag = 0);
  void SetLong(int32_t value, int tag = 0);
  void SetShort(int16_t value, int tag = 0);
  void SetBool(bool value, int tag = 0);
  void SetDate(const CKVRTimeStamp& stamp, int tag = 0);
  void SetDateTime(const CKVRTimeStamp& stamp, int tag = 0);

  void SetName(const CKVRString& name) { m_name = name; }
  void SetHidden(int tag) { m_hidden = tag; }

  CKVRString GetName() const { return m_name; }
  CKVRString GetText() const { return m_text; }
  CKVRTimeStamp GetTimeStamp() const { return m_date; }
  // The value of a 64-bit integer property, exact (ToDouble rounds above 2^53).
  int64_t GetInt64() const { return m_int64; }
  int GetType() const { return m_type; }
  int GetHidden() const { return m_hidden; }
  bool IsHidden() const { return m_hidden != 0; }
  // The name without a copy, for lookups.
  const CKVRString& NameRef() const { return m_name; }

  // Conversions by the property's type; they never fail (a text that is no
  // number gives 0, a date 0 or false).
  CKVRString ToString() const;
  double ToDouble() const;
  int32_t ToLong() const;
  int16_t ToShort() const;
  char ToChar() const;
  bool ToBool() const;

  // Turns a hidden property into its stored form and back (defined with the
  // scrambler); visible properties and empty names are left unchanged.
  void Scramble(short generator, bool keepName);
  void Unscramble(short generator, bool keepName);

 private:
  friend class CKVRPropertyList;
  void ClearValues(int type, int tag);
  // Takes the value of p's type and p's hidden tag; name and type stay.
  void TakeValue(const CKVRProperty& p);

  int m_type;
  CKVRString m_name;
  int m_hidden;
  CKVRString m_text;
  double m_value;
  int32_t m_int32;
  int64_t m_int64;
  CKVRTimeStamp m_date;
};

// A named list of owned properties in insertion order. A name may occur
// twice, once visible and once hidden. Lookups compare names byte for byte
// and the low byte of the hidden tag with the hidden flag they are given;
// results are the index found or made, KVR_ERR_NOT_FOUND or
// KVR_ERR_TYPE_MISMATCH.
class CKVRPropertyList {
 public:
  CKVRPropertyList() = default;
  CKVRPropertyList(const CKVRPropertyList& other);
  CKVRPropertyList& operator=(const CKVRPropertyList& other);
  ~CKVRPropertyList();

  CKVRString GetName() const { return m_name; }
  void SetName(const CKVRString& name) { m_name = name; }

  int GetCount(bool includeHidden = true) const;
  // Entry by position in the list (hidden ones included); null outside it.
  const CKVRProperty* GetAt(int index) const;
  CKVRProperty* GetAt(int index);

  int Find(const CKVRString& name, int hidden = 0) const;
  int GetText(const CKVRString& name, CKVRString& out, int hidden = 0) const;

  // Typed getters of the visible entry of a name; out stays untouched when
  // there is none.
  int GetAsString(const CKVRString& name, CKVRString& out) const;
  int GetAsDouble(const CKVRString& name, double& out) const;
  int GetAsLong(const CKVRString& name, int32_t& out) const;
  int GetAsShort(const CKVRString& name, int16_t& out) const;
  int GetAsChar(const CKVRString& name, char& out) const;
  int GetAsBool(const CKVRString& name, bool& out) const;
  // As above, but out takes the default when the entry is missing.
  int GetAsLongOr(const CKVRString& name, int32_t& out, int32_t def) const;
  int GetAsShortOr(const CKVRString& name, int16_t& out, int16_t def) const;
  int GetAsBoolOr(const CKVRString& name, bool& out, bool def) const;

  int Set(const CKVRProperty& property);
  int SetText(const CKVRString& name, const CKVRString& text, int tag = 0);
  int SetLong(const CKVRString& name, int32_t value, int tag = 0);
  int SetBool(const CKVRString& name, bool value, int tag = 0);
  void AddComment(const CKVRString& text, int tag = 0);
  // Appends a copy of property without looking for an entry of its name,
  // for readers that keep their own index of the names they stored (a
  // search per entry would make long lists quadratic); returns its index.
  int Append(const CKVRProperty& property);

  void Clear();

 private:
  const CKVRProperty* FindVisible(const CKVRString& name) const;

  CKVRString m_name;
  std::vector<CKVRProperty*> m_entries;
};
