/*
 * Turns chart values into label text and settles small questions of colour and geometry for
 * drawing. The formatters write into strings passed by reference and replace what was there.
 * FormatValueLabel fixes the unit kind first and hands the same kind to FormatUnitWithPrefix, so
 * number and unit agree on whether the exponent was applied. The two time formatters build the
 * full text, cut it to the allowed length and let AddHourMark finish a cut that ends on the hours;
 * SignificantLength and TrimLabelBlanks work on text of that shape.
 */
#include "chart/drawing/chart_helpers.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "chart/chart_codes.h"
#include "chart/drawing/draw_context.h"
#include "foundation/geometry.h"
#include "foundation/numeric.h"
#include "platform/gdi.h"
#include "platform/window.h"

namespace {

// Ten to the n, by repeated multiplication so that small powers are exact.
double PowerOfTen(int n) {
  double p = 1.0;
  // The sign of n is dropped, so 3 and -3 both give 1000 and the caller chooses between dividing
  // and multiplying. The cap of 400 bounds the loop; a double is already infinite beyond 10^308.
  for (int i = 0; i < (n < 0 ? -n : n) && i < 400; ++i) p *= 10.0;
  return p;
}

bool IsSignificant(char c) { return (c >= '1' && c <= '9') || c == 'T' || c == 'd'; }

// "10^" and the exponent in decimal.
CKVRString PowerText(int exponent) {
  CKVRString s("10^");
  s << int32_t(exponent);
  return s;
}

// The fraction's digits from the point on ("0.25" -> ".25"), as the time
// texts append them.
CKVRString FractionDigits(double fraction, int decimals) {
  CKVRString f = CKVRString::FormatReal(fraction, decimals, '.');
  const int point = f.FindChar('.');
  return point < 0 ? CKVRString() : f.Mid(point);
}

CKVRString TwoDigits(int v) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", v);
  return CKVRString(text);
}

// Cuts an hour left alone to "8h" or "10h".
void AddHourMark(CKVRString& s, bool append) {
  const int n = s.GetLength();
  // The text must end in the two hour digits. "08" becomes "8h" and keeps its length, while "10"
  // has no leading zero to give up and grows to "10h", one character more than the cut allowed.
  if (n >= 2 && s.At(n - 2) == '0') {
    s.At(n - 2) = s.At(n - 1);
    s.At(n - 1) = 'h';
  } else if (append) {
    s += 'h';
  }
}

}  // namespace

int CountDecimals(const CKVRString& text, bool keepTrailingZeros) {
  const int p = text.FindChar('.');
  if (p < 0) return 0;
  const int n = text.GetLength();
  if (keepTrailingZeros) return (n - 1) - p;
  for (int i = n - 1; i > p; --i)
    if (text.At(i) != '0') return i - p;
  return 0;
}

int SignificantLength(const CKVRString& text, bool skipSign) {
  // The sign is stripped for one recursive call and counted again afterwards. The scan below
  // leaves out the first character, which in " 10:00:00" would be the blank, and the hours would
  // shrink to " 1".
  if (skipSign && text.GetLength() > 1 && (text.FirstChar() == ' ' || text.FirstChar() == '-'))
    return SignificantLength(text.Mid(1), false) + 1;
  const int n = text.GetLength();
  if (n <= 1) return n;
  int found = 1;
  for (int i = n - 1; i >= 1; --i)
    if (IsSignificant(text.At(i))) {
      found = i;
      break;
    }
  if (found == n - 1) return n;
  // "12:30" finds the 3 at index 3 behind a ':' and returns 5, keeping the zero of the minutes;
  // "1.500" finds the 5 at index 2 and returns 3.
  return text.At(found - 1) == ':' ? found + 2 : found + 1;
}

// Clears out first, so an unknown kind leaves an empty text and not the caller's old one.
// Exponents without a prefix fall back to the power form, as in "10^12 V".
void FormatUnitWithPrefix(const CKVRString& unit, int exponent, KVRUnitKind unitKind, CKVRString& out) {
  out.Clear();
  if (unit.GetLength() == 0) {
    if (exponent != 0 && unitKind != KVR_UNIT_PLAIN) out = PowerText(exponent);
    return;
  }
  auto power = [&] { out = PowerText(exponent) + " " + unit; };
  auto negativePrefix = [&]() -> const char* {
    switch (exponent) {
      case -12: return "p";
      case -9: return "n";
      case -6: return "\xB5";
      case -3: return "m";
      default: return nullptr;
    }
  };
  switch (unitKind) {
    case KVR_UNIT_PLAIN: out = unit; break;
    case KVR_UNIT_POWER:
      if (exponent == 0)
        out = unit;
      else
        power();
      break;
    case KVR_UNIT_SUBUNITS:
    case KVR_UNIT_PREFIXES: {
      const char* prefix = nullptr;
      if (exponent < 0) prefix = negativePrefix();
      if (unitKind == KVR_UNIT_PREFIXES && exponent == 3) prefix = "k";
      if (unitKind == KVR_UNIT_PREFIXES && exponent == 6) prefix = "M";
      if (unitKind == KVR_UNIT_PREFIXES && exponent == 9) prefix = "G";
      if (exponent == 0)
        out = unit;
      else if (prefix != nullptr)
        out = CKVRString(prefix) + unit;
      else
        power();
      break;
    }
    default: break;
  }
}

void FormatValueLabel(double x, int decimals, bool extraDecimals, const CKVRString& unit, int exponent,
                      KVRUnitKind unitKind, CKVRString& number, CKVRString& unitText) {
  int d = decimals < 0 ? 0 : decimals;
  if (UsesPrefixes(unitKind)) {
    const int n = unit.GetLength();
    const char first = unit.FirstChar();
    // The test goes by letters alone: two or more characters starting with m, M or k count as
    // already prefixed, which takes in "min" as well. A lone "m", or "m/s" with its '/' in second
    // place, may still be prefixed. Making the kind plain here also stops the scaling below.
    if (unit == "%" ||
        (n > 1 && (first == 'm' || first == 'M' || first == 'k') && (n < 3 || unit.At(1) != '/')))
      unitKind = KVR_UNIT_PLAIN;
  }
  if (exponent != 0 && unitKind != KVR_UNIT_PLAIN) {
    const double scaled = exponent > 0 ? x / PowerOfTen(exponent) : x * PowerOfTen(exponent);
    number = CKVRString::FormatReal(scaled, d, '.');
  } else {
    if (exponent < 0 && extraDecimals) d += -exponent;
    number = CKVRString::FormatReal(x, d, '.');
  }
  number.ReplaceChar(',', '.');
  FormatUnitWithPrefix(unit, exponent, unitKind, unitText);
}

int FormatTimeAxisLabel(const CKVRTimeStamp& t, int decimals, int maxLength, double spanSeconds, int language,
                        CKVRString& out) {
  const int d = decimals < 0 ? 0 : decimals;
  int code = 0;
  out.Clear();
  if (spanSeconds > 43200) {
    short year = 0, month = 0, day = 0;
    DecodeDate(t.GetDayNumber(), &year, &month, &day);
    const bool withYear = spanSeconds > 15000000;
    const char sep = language == 0 ? '.' : '/';
    if (language == 0)
      out << CKVRString::FormatInt(day, 2, ' ') << sep << CKVRString::FormatInt(month, 2, ' ');
    else
      out << CKVRString::FormatInt(month, 2, ' ') << sep << CKVRString::FormatInt(day, 2, ' ');
    if (withYear) {
      out << sep << CKVRString::FormatInt(year, 4, ' ') << ", ";
      // The codes equal the width of the date without the punctuation after it: 2 + 1 + 2 = 5
      // characters, and with the year 5 + 1 + 4 = 10.
      code = 10;
    } else {
      out << (language == 0 ? ". " : ", ");
      code = 5;
    }
  }
  // The time of day is always HH:MM:SS: the cutting below counts on eight
  // characters, whatever the user's time format.
  CKVRTimeStamp stamp = t;
  stamp.RoundFraction();
  CKVRString fraction;
  if (d > 0) {
    // With three decimals a fraction of 0.9996 prints as "1.000". FractionDigits would keep just
    // ".000" behind the old second, so the stamp first moves on by one second and its fraction
    // becomes zero.
    const CKVRString f = CKVRString::FormatReal(stamp.GetFraction(), d, '.');
    if (f.FirstChar() == '1') {  // the fraction prints as 1.0...0: the next second
      stamp.SetDayNumberAndFraction(RoundDaysToSeconds(stamp.GetDayNumber() + kOneSecondInDays), 0.0);
    }
    fraction = FractionDigits(stamp.GetFraction(), d);
  }
  out << TwoDigits(stamp.GetHour()) << ':' << TwoDigits(stamp.GetMinute()) << ':'
      << TwoDigits(stamp.GetSecond()) << fraction;
  const int full = out.GetLength();
  const int limit = maxLength < 0 ? 0 : maxLength;
  if (full > limit) {
    out.Truncate(limit);
    // ":MM:SS" takes 6 characters, and decimals add d digits and a point. "25.11. 10:00:00" has 15
    // characters, so a limit of 9 leaves "25.11. 10", which gets its 'h'; other limits keep the
    // plain cut.
    if (limit == full - (d > 0 ? d + 7 : 6)) AddHourMark(out, true);
  }
  return code;
}

void FormatTimeSpanLabel(double seconds, int decimals, int maxLength, double rangeStart, double rangeEnd,
                         int language, CKVRString& out) {
  const int d = decimals < 0 ? 0 : decimals;
  const bool negative = seconds < 0;
  const double a = std::fabs(seconds);
  const double whole = std::floor(a);
  const double f = a - whole;
  const int sec = DoubleToInt(std::fmod(whole, 60.0));
  const int minutes = DoubleToInt(std::fmod(std::floor(a / 60.0), 60.0));
  const int hours = DoubleToInt(std::fmod(std::floor(a / 3600.0), 24.0));
  const int64_t days = DoubleToInt64(std::floor(a / 86400.0));
  CKVRString clock = TwoDigits(hours) + ":" + TwoDigits(minutes) + ":" + TwoDigits(sec);
  // The range decides and not the value, so labels made for one axis range share the same form.
  const bool withDays = std::fabs(rangeStart) >= 86400 || std::fabs(rangeEnd) >= 86400;
  out.Clear();
  if (withDays) {
    out << static_cast<long long>(days) << (language == 0 ? "T " : "d ");
  }
  out << clock;
  const int n = out.GetLength();
  if (d > 0) out << FractionDigits(f, d);
  out.InsertChar(0, negative ? '-' : ' ');
  int limit = maxLength < 0 ? 0 : maxLength;
  if (out.GetLength() > limit) {
    out.Truncate(limit);
    if (out.LastChar() == ':') {
      out.RemoveLastChar();
      --limit;
    }
  }
  // n counts days and clock without sign and fraction. With the sign there are n + 1 characters
  // and 6 of them follow the hours, so a cut to n - 5 ends on the hours. " 01:02:00" has n = 8: a
  // limit of 4 leaves " 01:", the ':' goes, the limit drops to 3 and the result is " 1h".
  if (n == limit + 5) AddHourMark(out, !withDays || out.FindChar(' ') >= 0);
}

void TrimLabelBlanks(CKVRString& text) {
  if (text.GetLength() > 0 && text.At(0) == ' ') text.Erase(0, 1);
  // Positions shift with each removal: " 5. 3." becomes "5. 3." and then "5.3.", while "25. 3."
  // has its blank at 3 and is caught by the last test. The length checks let short texts pass.
  if (text.GetLength() > 2 && text.At(2) == ' ') text.Erase(2, 1);
  if (text.GetLength() > 3 && text.At(3) == ' ') text.Erase(3, 1);
}

COLORREF DefaultCurveColor(int position) {
  static const int kTable[16][3] = {{0, 0, 255},   {255, 0, 0},   {0, 192, 0},     {255, 224, 0},
                                    {128, 0, 128}, {255, 128, 0}, {255, 0, 255},   {0, 255, 255},
                                    {192, 0, 0},   {192, 192, 0}, {0, 128, 255},   {0, 255, 0},
                                    {192, 0, 192}, {255, 0, 128}, {255, 255, 128}, {128, 255, 128}};
  // Keeps the low 16 bits as a signed number, so 65536 is position 0 again and 65535 becomes -1,
  // which gets the fixed colour below.
  const int n = int16_t(uint16_t(position));
  if (n >= 0 && n < 16) return RGB(kTable[n][0], kTable[n][1], kTable[n][2]);
  if (n < 0) return RGB(48, 32, 16);
  // Position n steps the start colour n + 1 times; the steps of every
  // position are made once, so that a chart of many curves asks in constant
  // time.
  static const std::vector<COLORREF> stepped = [] {
    std::vector<COLORREF> colours(32768);
    int r = 48, g = 32, b = 16;
    for (size_t i = 0; i < colours.size(); ++i) {
      r += 32;
      g += 64;
      b += 96;
      // A channel above 254 restarts at 0 and does not carry its excess over. Red then repeats
      // after 8 steps, green after 4 and blue after 3, so from position 16 on the colours repeat
      // every 24 positions.
      if (r > 254) r = 0;
      if (g > 254) g = 0;
      if (b > 254) b = 0;
      colours[i] = RGB(r, g, b);
    }
    return colours;
  }();
  return stepped[size_t(n)];
}

COLORREF InvertColor(COLORREF colour) { return ~colour & 0xFFFFFF; }

int GetLanguageIndex() { return (GetUserDefaultLangID() & 0xFF) == 7 ? 0 : 1; }

CKVRString LoadResText(int id, int language) { return LoadChartText(id, language, GetModuleHandle(nullptr)); }

CKVRString LoadChartText(int id, int language, HINSTANCE module) {
  const int offset = language == 1 ? 1000 : (language == 2 ? 2000 : 0);
  char text[1001];
  const int n = LoadString(module, UINT(id + offset), text, int(sizeof text));
  CKVRString out;
  if (n > 0) out.Assign(text, n);
  return out;
}

void LabelAnchor(int anchor, int distance, UINT& flags, int& dx, int& dy) {
  const int a = distance;
  struct Row {
    UINT flags;
    int dx, dy;  // in units of the distance
  };
  // The flags combine DrawText values: 1 centre, 2 right, 4 vertical centre, 8 bottom. Row 10
  // holds 10, right and bottom, and at distance 5 moves the reference point by (-5, -5).
  static const Row kRows[14] = {{0, 1, 0},    {2, -1, 0}, {0, 0, 1},  {8, 0, -1}, {1, 0, 0},
                                {0, 1, 1},    {4, 1, 0},  {8, 1, -1}, {2, -1, 1}, {6, -1, 0},
                                {10, -1, -1}, {1, 0, 1},  {5, 0, 0},  {9, 0, -1}};
  const Row& r = anchor >= KVR_ANCHOR_LEFT && anchor <= KVR_ANCHOR_BOTTOM_CENTRE
                     ? kRows[anchor]
                     : kRows[KVR_ANCHOR_MIDDLE_RIGHT];
  flags = r.flags;
  dx = r.dx * a;
  dy = r.dy * a;
}

void RotatedTextExtent(int& width, int& height, int& offsetX, int& offsetY, double angle) {
  // Every angle is reduced into 0..360, so 450 and 90 give the same box.
  double a = std::fmod(angle, 360.0);
  if (a < 0) a += 360.0;
  // An infinite angle has become NaN here, which fails the comparison with itself and is treated
  // as 0.
  if (!(a == a)) a = 0;
  if (a == 0) {
    offsetX = -(width / 2);
    offsetY = height / 2;
  } else if (a == 180) {
    offsetX = width / 2;
    offsetY = -(height / 2);
  } else if (a == 90 || a == 270) {
    std::swap(width, height);
    offsetX = a == 90 ? -(width / 2) : width / 2;
    offsetY = a == 90 ? -(height / 2) : height / 2;
  } else {
    const double hw = width / 2.0, hh = height / 2.0;
    // c[0] is the upper left corner, the origin of the text, and its turned position becomes the
    // offset. For 10 by 20 at 45 degrees it lands at about (-10.6, 3.5), cut to (-10, 3), in a box
    // of 21 by 21.
    CKVRDoublePoint c[4] = {{-hw, hh}, {-hw, -hh}, {hw, hh}, {hw, -hh}};
    const double radians = a * 3.14159265358979323846 / 180.0;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
      c[i].Rotate(radians);
      if (i == 0 || c[i].x < minX) minX = c[i].x;
      if (i == 0 || c[i].x > maxX) maxX = c[i].x;
      if (i == 0 || c[i].y < minY) minY = c[i].y;
      if (i == 0 || c[i].y > maxY) maxY = c[i].y;
    }
    width = DoubleToInt(maxX - minX);
    height = DoubleToInt(maxY - minY);
    offsetX = DoubleToInt(c[0].x);
    offsetY = DoubleToInt(c[0].y);
  }
}

void DrawPicture(const CKVRPixelBuffer& picture, CKVRDrawContext& context, int x, int y, int cx, int cy,
                 int sx, int sy) {
  HDC dc = context.GetDC();
  const int w = picture.GetWidth(), h = picture.GetHeight();
  if (dc == nullptr || !picture.HasPixels() || w <= 0 || h <= 0) return;
  // The bitmap takes the depth of the context, and that depth decides how the pixels are laid out
  // below.
  HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
  BITMAP bm;
  if (bitmap == nullptr || GetObject(bitmap, sizeof bm, &bm) != int(sizeof bm)) {
    DeleteObject(bitmap);
    return;
  }
  bool drawn = false;
  if (bm.bmBitsPixel == 32) {
    std::vector<uint32_t> bits(size_t(w) * size_t(h));
    picture.ExportPixels(bits.data(), 32, true);
    SetBitmapBits(bitmap, DWORD(bits.size() * 4), bits.data());
    drawn = true;
  } else if (bm.bmBitsPixel == 24) {
    // The exported rows are packed; the bitmap's rows are padded to its row
    // length, so each row is moved to its place.
    const size_t packed = size_t(w) * 3, stride = size_t(bm.bmWidthBytes);
    std::vector<unsigned char> tight(packed * size_t(h));
    picture.ExportPixels(tight.data(), 24, true);
    std::vector<unsigned char> rows(stride * size_t(h), 0);
    for (int j = 0; j < h; ++j)
      std::copy(tight.begin() + ptrdiff_t(packed * size_t(j)),
                tight.begin() + ptrdiff_t(packed * size_t(j + 1)),
                rows.begin() + ptrdiff_t(stride * size_t(j)));
    SetBitmapBits(bitmap, DWORD(rows.size()), rows.data());
    drawn = true;
  }
  if (drawn) {
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(dc, x, y, cx, cy, mem, sx, sy, SRCCOPY);
    // GDI does not delete a bitmap that is still selected, so the old one goes back before the
    // release.
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  DeleteObject(bitmap);
}
