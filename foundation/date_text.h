// Recognition of date and time texts as the ASCII reader meets them: German
// and English month names, '-', '.', '/' and ':' as separators, the time
// before or after the date, and a colon before the fraction of a second.
//
// The tests count numbers and check their ranges; which number is the day,
// the month or the year is left to the reader that converts the text.
#pragma once

#include "foundation/kvrstring.h"

// Rewrites a date or time text into one numeric form: trimmed to its letters
// and digits (digits only with digitsOnly), '-' as '.', upper case, month
// names as two-digit numbers, and three repairs (a date written with colons,
// hh:mm:ss:ff, time before date).
void NormalizeDateText(CKVRString& text, bool digitsOnly);

// The tests work on a normalised copy; an empty text is neither.
bool IsDateText(const CKVRString& text);        // three numbers with '.' or '/'
bool IsTimeText(const CKVRString& text);        // three numbers with ':'
bool IsDateTimeText(const CKVRString& text);    // six numbers
bool IsDateOrTimeText(const CKVRString& text);  // two, three, five or six numbers

// Seconds of the day of "h:m:s", each part read as a whole number (a fraction
// of the seconds is dropped); missing parts count as 0.
double TimeTextToSeconds(const CKVRString& text);
