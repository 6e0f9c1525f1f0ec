#include "hazard/CodeSortKeys.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/Rounding.h"

namespace ulvek {
namespace {

constexpr int64_t kEuBase = std::numeric_limits<int64_t>::max() - 100000;

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// The blanks a code must be followed by (space, tab, line breaks, form feed, vertical tab).
inline bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline bool ThreeDigitsAt(std::string_view t, size_t p) {
  return p + 3 <= t.size() && IsDigit(t[p]) && IsDigit(t[p + 1]) && IsDigit(t[p + 2]);
}
inline int ThreeDigitValue(std::string_view t, size_t p) {
  return (t[p] - '0') * 100 + (t[p + 1] - '0') * 10 + (t[p + 2] - '0');
}

// Past up to two combined parts "/ddd" from p; parts counts them.
size_t SkipCombinedParts(std::string_view t, size_t p, int& parts) {
  parts = 0;
  while (parts < 2 && p < t.size() && t[p] == '/' && ThreeDigitsAt(t, p + 1)) {
    p += 4;
    ++parts;
  }
  return p;
}

// The code ending at p when a blank follows; else empty.
inline std::string_view CodeBeforeBlank(std::string_view t, size_t p) {
  return p < t.size() && IsBlank(t[p]) ? t.substr(0, p) : std::string_view();
}

// A code found at the start of a text, with its CodeSortKey.
struct TFoundCode {
  std::string_view Code;
  int64_t Key = 0;
};

// The key of a code "Xddd" with its combined parts, worked out from its
// shape: the first three digits, unless an "E" among its letters makes it an
// EU code or two parts whose fraction rounds up (ddd/999/5xx) carry it to
// the next number; those go through CodeSortKey itself.
int64_t CombinedCodeKey(std::string_view code, size_t digitsAt, size_t partsAt, int parts, bool letterE) {
  if (letterE || (parts == 2 && ThreeDigitValue(code, partsAt + 1) == 999)) return CodeSortKey(code);
  return ThreeDigitValue(code, digitsAt);
}

// Whether "EUH" occurs in the text from a position on (found by its "H",
// which is rare in statement texts).
bool NamesEUStatement(std::string_view text, size_t from) {
  const char* data = text.data();
  const char* end = data + text.size();
  for (const char* p = data + from + 2; p < end;) {
    const void* h = std::memchr(p, 'H', static_cast<size_t>(end - p));
    if (!h) return false;
    p = static_cast<const char*>(h);
    if (p[-1] == 'U' && p[-2] == 'E') return true;
    ++p;
  }
  return false;
}

TFoundCode ScanPCode(std::string_view text) {
  if (text.size() < 5 || text[0] != 'P' || !ThreeDigitsAt(text, 1)) return {};
  int parts = 0;
  const std::string_view code = CodeBeforeBlank(text, SkipCombinedParts(text, 4, parts));
  if (code.empty()) return {};
  return {code, CombinedCodeKey(code, 1, 4, parts, false)};
}

TFoundCode ScanHCode(std::string_view text) {
  if (text.size() >= 3 && text[0] == 'E' && text[1] == 'U' && text[2] == 'H') {
    if (!ThreeDigitsAt(text, 3)) return {};
    const std::string_view code = CodeBeforeBlank(text, 6);
    if (code.empty()) return {};
    return {code, kEuBase + ThreeDigitValue(code, 3)};
  }
  if (text.size() < 5 || text[0] != 'H' || !ThreeDigitsAt(text, 1)) return {};
  size_t p = 4;
  bool letterE = false;
  for (int letters = 0; letters < 2 && p < text.size() && IsLetter(text[p]); ++letters) letterE |= text[p++] == 'E';
  int parts = 0;
  const size_t partsAt = p;
  const std::string_view code = CodeBeforeBlank(text, SkipCombinedParts(text, p, parts));
  // a text that names an EU statement anywhere counts only in the EUH form
  if (code.empty() || NamesEUStatement(text, code.size())) return {};
  return {code, CombinedCodeKey(code, 1, partsAt, parts, letterE)};
}

inline int Sign(int64_t a, int64_t b) { return a < b ? -1 : a > b ? 1 : 0; }
inline int Sign(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }

// A decimal text with a point, as a double; false when it is not one.
bool ReadDecimal(std::string_view s, double& value) {
  const size_t first = !s.empty() && s[0] == '-' ? 1 : 0;
  if (first >= s.size() || !(IsDigit(s[first]) || s[first] == '.')) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(value);
}

}  // namespace

int64_t CodeSortKey(std::string_view text) {
  std::string digits = "0";
  bool eu = false, combined = false;
  for (char c : text) {
    if (c == '[') break;
    if (c == 'E') {
      eu = true;
    } else if (c == '/' && !combined) {
      combined = true;
      digits += '.';
    } else if (IsDigit(c)) {
      digits += c;
    }
  }
  const char* first = digits.data();
  const char* last = first + digits.size();
  if (!eu && !combined) {
    int64_t value = 0;
    if (std::from_chars(first, last, value).ec == std::errc()) return value;
  }
  double number = 0;
  std::from_chars(first, last, number);
  if (eu) {
    // Kept within range: an EU number of 100000 or more counts as 100000.
    const int64_t n = number < 100000 ? RoundHalfEven(number) : 100000;
    return kEuBase + n;
  }
  if (combined) return RoundHalfEven(number * 1000) / 1000;
  // too many digits for a 64-bit integer
  return number < 9.2e18 ? RoundHalfEven(number) : std::numeric_limits<int64_t>::max();
}

int CompareCodeKeys(std::string_view a, std::string_view b) { return Sign(CodeSortKey(a), CodeSortKey(b)); }

int CompareCodeTexts(std::string_view a, std::string_view b) { return CompareCodeKeys(a, b); }

// --- classification codes ---

double KodValue(std::string_view text) {
  uint64_t whole = 0;
  bool wholeTooLarge = false;
  bool separator = false;
  // "0." and the fraction digits; digits past these do not change a double
  char fraction[40] = {'0', '.'};
  size_t fractionLength = 2;
  uint64_t fractionValue = 0;
  for (char c : text) {
    if (!separator && (c == '#' || c == '(' || c == '-' || c == '.' || c == '/' || c == '_')) {
      separator = true;
    } else if (IsDigit(c)) {
      if (!separator) {
        if (whole > (std::numeric_limits<uint64_t>::max() - 9) / 10) wholeTooLarge = true;
        else whole = whole * 10 + static_cast<uint64_t>(c - '0');
      } else if (fractionLength < sizeof fraction) {
        fraction[fractionLength++] = c;
        if (fractionLength <= 17) fractionValue = fractionValue * 10 + static_cast<uint64_t>(c - '0');
      }
    }
  }
  if (whole == 0 && !wholeTooLarge) return KodSentinel;
  const double capped = wholeTooLarge || whole >= 4294967295ULL ? KodSentinel : static_cast<double>(whole);
  if (!separator || fractionLength == 2) return capped;
  double part = 0;
  const size_t digits = fractionLength - 2;
  if (digits <= 15) {
    // exact: both numbers are whole doubles, and the division rounds correctly
    static constexpr double kPowers[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    part = static_cast<double>(fractionValue) / kPowers[digits];
  } else {
    std::from_chars(fraction, fraction + fractionLength, part);
  }
  return capped + part;
}

int CompareKod(std::string_view a, std::string_view b) { return Sign(KodValue(a), KodValue(b)); }

int CompareKod(const char* a, const char* b) {
  if (!a || !b) return a == b ? 0 : !a ? -1 : 1;
  return CompareKod(std::string_view(a), std::string_view(b));
}

// --- statement texts ---

std::string_view PCodeOf(std::string_view text) { return ScanPCode(text).Code; }

std::string_view HCodeOf(std::string_view text) { return ScanHCode(text).Code; }

int ComparePCodes(std::string_view a, std::string_view b) { return Sign(ScanPCode(a).Key, ScanPCode(b).Key); }

int CompareHCodes(std::string_view a, std::string_view b) { return Sign(ScanHCode(a).Key, ScanHCode(b).Key); }

int CompareDigits(std::string_view a, std::string_view b) {
  auto digits = [](std::string_view t) {
    int64_t value = 0;
    for (char c : t) {
      if (!IsDigit(c)) continue;
      value = value * 10 + (c - '0');
      if (value > std::numeric_limits<int32_t>::max()) return int64_t{0};
    }
    return value;
  };
  return Sign(digits(a), digits(b));
}

// --- class numbers ---

int64_t FractionDigits(double x) {
  if (!std::isfinite(x)) return 0;
  double f = x - std::trunc(x);
  f += std::copysign(0.00000000001, f);
  f = static_cast<double>(RoundHalfEven(f * 1e10)) / 1e10;
  if (f == 0) return 0;
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, f, std::chars_format::fixed);
  if (ec != std::errc()) return 0;
  const std::string_view written(text, static_cast<size_t>(end - text));
  const size_t point = written.find('.');
  const int decimals = point == std::string_view::npos ? 0 : static_cast<int>(written.size() - point - 1);
  return RoundHalfEven(f * std::pow(10.0, decimals));
}

namespace {

// The key of a text read leniently as a number, by way of the number itself.
double ClassNumberKeyOfNumber(std::string_view text) {
  char buffer[64];
  std::string longer;
  char* s = buffer;
  size_t length = 0;
  if (text.size() > sizeof buffer) {
    longer.resize(text.size());
    s = longer.data();
  }
  size_t point = std::string_view::npos;
  for (char c : text) {
    if (c == ',' || c == '.') {
      if (point == std::string_view::npos) point = length;
      s[length++] = '.';
    } else if (c == '-' || IsDigit(c)) {
      s[length++] = c;
    }
  }
  const std::string_view number(s, length);
  double x = 0;
  if (!ReadDecimal(number, x)) return 0;
  // a valid number has at most one point, and only digits after it
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : number.substr(point + 1);
  double digits = 0;
  if (fraction.size() <= 10) {
    for (char c : fraction) digits = digits * 10 + (c - '0');
  } else {
    digits = static_cast<double>(std::abs(FractionDigits(x)));  // read to ten places
  }
  return 100 * std::trunc(x) + (x < 0 ? -digits : digits);
}

}  // namespace

double ClassNumberKey(std::string_view text) {
  // The lenient reading keeps "-", "," (as "."), "." and the digits. The
  // usual short numbers are worked out digit by digit; anything else (long
  // numbers, texts that are no number) by way of the number.
  bool negative = false, point = false;
  int kept = 0, wholeDigits = 0, fractionDigits = 0;
  int64_t whole = 0, fraction = 0;
  for (char c : text) {
    if (IsDigit(c)) {
      if (point) fraction = fraction * 10 + (c - '0'), ++fractionDigits;
      else whole = whole * 10 + (c - '0'), ++wholeDigits;
      if (wholeDigits + fractionDigits > 15 || fractionDigits > 10) return ClassNumberKeyOfNumber(text);
    } else if (c == ',' || c == '.') {
      if (point) return 0;  // a second point: no number
      point = true;
    } else if (c == '-') {
      if (kept > 0) return 0;  // a sign only in front
      negative = true;
    } else {
      continue;
    }
    ++kept;
  }
  if (wholeDigits + fractionDigits == 0) return 0;
  const double key = 100.0 * static_cast<double>(whole) + static_cast<double>(fraction);
  return negative ? -key : key;
}

int CompareClassNumbers(std::string_view a, std::string_view b) { return Sign(ClassNumberKey(a), ClassNumberKey(b)); }

int CompareClassNumbers(const char* a, const char* b) {
  return CompareClassNumbers(a ? std::string_view(a) : std::string_view(),
                             b ? std::string_view(b) : std::string_view());
}

}  // namespace ulvek
