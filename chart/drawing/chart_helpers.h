// Free functions shared by the chart's axes, legends, curves and dialogs:
// lengths of numeric labels, unit texts with SI prefixes, date, time and
// time-span tick labels, the automatic curve colours, colour inversion, label
// anchors, the box of rotated text and the drawing of a pixel-buffer picture.
#pragma once

#include "chart/chart_codes.h"
#include "foundation/kvrstring.h"
#include "foundation/pixel_buffer.h"
#include "foundation/timestamp.h"
#include "platform/gdi_types.h"
#include "platform/window_types.h"

class CKVRDrawContext;

// Digits after the first '.' (0 without one); trailing zeros are not counted
// unless keepTrailingZeros.
int CountDecimals(const CKVRString& text, bool keepTrailingZeros);

// Length of text up to its last significant character (a digit 1 to 9, 'T'
// or 'd'), keeping two digits after a ':': "1.500" 3, "12:30" 5, "12:00" 2.
// With skipSign the first character is a sign (a blank or '-') and is not
// searched, so that the hours of " 10:00:00" keep both digits.
int SignificantLength(const CKVRString& text, bool skipSign = false);

// Unit kinds: 0 the unit alone; 1 a "10^n" power; 2 SI prefixes for negative
// exponents only; 3 SI prefixes for both signs.
void FormatUnitWithPrefix(const CKVRString& unit, int exponent, KVRUnitKind unitKind, CKVRString& out);

// The number text of x scaled by 10^-exponent (when the kind prefixes) with
// decimals digits, and its unit text. "%" and units such as mm or kg are never
// prefixed; with extraDecimals a negative exponent that is not shown adds its
// digits.
void FormatValueLabel(double x, int decimals, bool extraDecimals, const CKVRString& unit, int exponent,
                      KVRUnitKind unitKind, CKVRString& number, CKVRString& unitText);

// A date-time tick label: for spans above half a day a date in the
// language's order, then the time of day as HH:MM:SS with decimals digits of
// seconds, cut to maxLength characters (an hour left alone gets an 'h').
// Returns 0 without a date, 5 for day and month, 10 with the year.
int FormatTimeAxisLabel(const CKVRTimeStamp& t, int decimals, int maxLength, double spanSeconds, int language,
                        CKVRString& out);

// An elapsed-time tick label: sign, days ("T " or "d ") once the range
// reaches a day, HH:MM:SS and the fraction, cut to maxLength characters.
void FormatTimeSpanLabel(double seconds, int decimals, int maxLength, double rangeStart, double rangeEnd,
                         int language, CKVRString& out);

// Removes a blank at position 0, then at 2, then at 3 (counted after each
// removal).
void TrimLabelBlanks(CKVRString& text);

// The automatic colour of the curve at position n (taken as a 16-bit value).
COLORREF DefaultCurveColor(int position);
COLORREF InvertColor(COLORREF colour);

// 0 for a German user interface, else 1.
int GetLanguageIndex();
// The string resource id of the program (LoadResText) or of the given module,
// offset by 1000 for language 1 and 2000 for language 2; at most 1000
// characters, empty when there is none.
CKVRString LoadResText(int id, int language);
CKVRString LoadChartText(int id, int language, HINSTANCE module);

// DrawText alignment flags and the offset of a label's reference point for an
// anchor code, at distance from the anchored point.
void LabelAnchor(int anchor, int distance, UINT& flags, int& dx, int& dy);

// The box (width, height) of text of the given size turned by angle degrees
// counter-clockwise, and the offset of its origin from the box centre, in
// mathematical orientation (callers negate y). Every angle is taken modulo
// 360.
void RotatedTextExtent(int& width, int& height, int& offsetX, int& offsetY, double angle);

// Copies the part (sx, sy, cx, cy) of the picture to (x, y) of the context,
// through a bitmap compatible with its device context. A context whose depth
// is neither 32 nor 24 bits draws nothing.
void DrawPicture(const CKVRPixelBuffer& picture, CKVRDrawContext& context, int x, int y, int cx, int cy,
                 int sx, int sy);
