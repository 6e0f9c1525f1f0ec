/*
 * Turns typed texts into numbers, writes numbers in a chosen decimal style and scales quantities
 * by their unit. The float readers first make commas into points and then hand the text to
 * ParseDecimal, which accepts it whole or not at all; ranges are split at the dash and each end is
 * read the same way. The float writers let std::to_chars produce a text with a point, and the
 * local forms then put in the separator of the settings. Unit words come from the info table and
 * are loaded again on each call that is not handed a TUnitWords.
 */
#include "data/numbers/NumberUtils.h"

#include <algorithm>

#include <array>
#include <charconv>
#include <climits>
#include <cmath>

#include "data/store/AllData.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"

namespace ulvek {
namespace {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The whole text as a decimal number with a point; no blanks, no "inf" or "nan".
bool ParseDecimal(std::string_view s, double& v) {
  // The character after an optional sign must be a digit or a point, which keeps out "inf", "nan"
  // and doubled signs such as "+-5".
  size_t first = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
  if (first >= s.size() || !(IsDigit(s[first]) || s[first] == '.')) return false;
  // std::from_chars refuses a leading "+", so it is taken off here.
  if (s[0] == '+') s.remove_prefix(1);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Reading has to reach the end of the text: "12kg" and "1.234.5" fail, and so does "1e400",
  // which is out of range.
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(v);
}

template <typename T>
bool ParseWholeInteger(std::string_view s, T& v) {
  // std::from_chars refuses "+", so it is removed; the "-" test then stops "+-5" from passing as
  // -5.
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s[0] == '-') return false;
  }
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Overflow of T or anything left after the digits makes the text unreadable, and the callers
  // then use their default.
  return ec == std::errc() && p == s.data() + s.size();
}

QString WithDecimalSeparator(std::string text, const TFormatSettings& settings) {
  if (settings.DecimalSeparator != '.') {
    // GeneralText writes at most one mark, so the one found is the decimal point; "INF" and whole
    // numbers have none and stay as they are.
    size_t p = text.find_last_of(".,");
    if (p != std::string::npos) text[p] = settings.DecimalSeparator;
  }
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The general form with at most `precision` significant digits; the
// exponent written as E20 or E-5.
std::string GeneralText(double value, int precision) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  // 17 significant digits are enough to tell any two doubles apart; the limit also keeps the text
  // well inside buf.
  precision = std::clamp(precision, 1, 17);
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision);
  std::string s(buf, ec == std::errc() ? p : buf);
  size_t e = s.find('e');
  if (e != std::string::npos) {
    std::string mantissa = s.substr(0, e);
    std::string exponent = s.substr(e + 1);
    bool negative = !exponent.empty() && exponent[0] == '-';
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.erase(0, 1);
    // Drops the zeros that pad the exponent but keeps its last digit: "1e-05" becomes "1E-5" and
    // "1e+20" becomes "1E20".
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    s = mantissa + "E" + (negative ? "-" : "") + exponent;
  }
  return s;
}

// UnitIndex compares Name byte for byte with a lowercased text, so a name must be lower case
// UTF-8, with the micro sign rather than the Greek letter.
struct TUnit {
  const char* Name;
  double Factor;
};
// The unit table: 0..4 mass (to kilograms), 5..9 volume (to litres).
constexpr std::array<TUnit, 10> Units = {{
    {"kg", 1},
    {"g", 0.001},
    {"mg", 0.000001},
    {"\xC2\xB5g", 0.000000001},
    {"t", 1000},
    {"l", 1},
    {"ml", 0.001},
    {"\xC2\xB5l", 0.000001},
    {"m\xC2\xB3", 1000},
    {"dm\xC2\xB3", 1},
}};
// Mass or volume is decided by comparing an index with this one, so mass units must stay in front
// and this must follow any change in their number.
constexpr int FirstVolumeUnit = 5;

}  // namespace

// --- reading numbers ---

double BufferToFloatDef(const char* buffer, size_t count, double defaultValue) {
  // Also covers an empty string_view, whose data may be null, before buffer[0] is read.
  if (!buffer || count == 0) return defaultValue;
  std::string s;
  s.reserve(count);
  size_t i = buffer[0] == ' ' ? 1 : 0;  // one leading blank only
  for (; i < count; ++i) {
    char c = buffer[i];
    if (c == ' ' || c == '\0') break;  // a later blank ends the number
    // A text with both marks, such as "1,234.5", ends up with two points and gives the default.
    s += c == ',' ? '.' : c;
  }
  double v;
  return ParseDecimal(s, v) ? v : defaultValue;
}

double TextToFloatDef(std::string_view text, double defaultValue) {
  return BufferToFloatDef(text.data(), text.size(), defaultValue);
}

double StringToFloatDef(const QString& text, double defaultValue) {
  return TextToFloatDef(StringToUTF8Text(text), defaultValue);
}

double LenientTextToFloat(const QString& text) {
  std::string s;
  s.reserve(static_cast<size_t>(text.size()));
  for (QChar ch : text) {
    char16_t c = ch.unicode();
    // Letters, blanks and "+" vanish, so "1 234,50 EUR" reads 1234.5 and "1E5" reads 15. Two marks
    // or an inner dash remain and give 0, as in "1.234,5" or "10-20".
    if (c == ',' || c == '.') s += '.';
    else if (c == '-' || (c >= '0' && c <= '9')) s += static_cast<char>(c);
  }
  double v;
  return ParseDecimal(s, v) ? v : 0;
}

// The default is used for a blank text; an end that can't be read counts as 0. For "-5-10" the
// first dash is the sign and the second splits the range, giving -5 and 10.
double RangeTextToFloat(const QString& text, bool upper, double defaultValue) {
  // brackets are dropped from both ends of a range: "(10-20)" reads 10 and 20
  RawUTF8 s = TrimUTF8(StringToUTF8Text(text));
  if (s.empty()) return defaultValue;
  std::erase(s, '(');
  std::erase(s, ')');
  if (s.find('-') == RawUTF8::npos) return TextToFloat(s);
  bool negative = false;
  if (s[0] == '-') {
    negative = true;
    // The sign becomes a blank, which TextToFloat skips, so the next dash found is the one between
    // the ends.
    s[0] = ' ';
  }
  size_t dash = s.find('-');
  // A single negative value, such as "-5", serves as both ends.
  if (dash == RawUTF8::npos) return -TextToFloat(s);
  double lower = TextToFloat(s.substr(0, dash));
  if (negative) lower = -lower;
  double upperValue = TextToFloat(s.substr(dash + 1));
  return upper ? upperValue : lower;
}

double PHValueOfRange(const QString& text, double defaultValue) {
  RawUTF8 s = TrimUTF8(StringToUTF8Text(text));
  if (s.empty()) return defaultValue;
  TRawUTF8Array parts = SplitText(s, "-");
  if (parts.empty()) return defaultValue;
  if (parts.size() == 1) return TextToFloatDef(TrimUTF8(parts[0]), defaultValue);
  // A leading dash is a sign here, not a range: "-1" reads as -1, while "-1-3" is no number and
  // gives the default.
  if (TrimUTF8(parts[0]).empty()) return TextToFloatDef(s, defaultValue);
  double a = TextToFloat(TrimUTF8(parts[0]));
  double b = TextToFloat(TrimUTF8(parts[1]));
  // Takes the end nearer to neutral only for acid and alkaline ranges that lie on one side: no,
  // the outer end is meant by the tests below.
  if (a > 7) return b;
  if (b >= 7) return (a + b) / 2;
  return a;
}

int CeilInt(double value) {
  if (std::isnan(value)) return 0;
  double c = std::ceil(value);
  // Limits are tested before the cast because converting a double outside the int range is
  // undefined.
  if (c >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (c <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(c);
}

int TextToInt(std::string_view text) {
  int v;
  // The text "-1" gives the same result as an unreadable one; TextToInt64Def lets the caller
  // choose another default.
  return ParseWholeInteger(text, v) ? v : -1;
}

int64_t TextToInt64(std::string_view text) { return TextToInt64Def(text, -1); }

int64_t TextToInt64Def(std::string_view text, int64_t defaultValue) {
  int64_t v;
  return ParseWholeInteger(text, v) ? v : defaultValue;
}

// A sign counts as part of the prefix, so "ID-42" gives 42. A number beyond 64 bits gives 0.
int64_t ParseIntAfterPrefix(std::string_view text) {
  size_t p = 0;
  while (p < text.size() && !IsDigit(text[p])) ++p;
  if (p >= text.size()) return 0;
  int64_t v;
  std::string_view digits = text.substr(p);
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  return ec == std::errc() && end == digits.data() + digits.size() ? v : 0;
}

// Marks between digits are lost as well: "3,5" gives 35.
int DigitsToInt(std::string_view text) {
  std::string digits = DigitsOnly(text);
  if (digits.empty()) return 0;
  int v;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  return ec == std::errc() && end == digits.data() + digits.size() ? v : 0;
}

// Accepts more than TextToInt reads: " 5" and "$1F" are integers here but give -1 there. A
// trailing blank is refused.
bool IsIntegerText(std::string_view text) {
  size_t p = 0;
  while (p < text.size() && static_cast<unsigned char>(text[p]) <= 32) ++p;
  std::string_view s = text.substr(p);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  int base = 10;
  if (s[0] == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  // A bare "$" or "0x" has no digits left.
  if (s.empty()) return false;
  uint64_t v;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  if (base == 16) return v <= 0xFFFFFFFFull;  // hexadecimal forms cover the whole 32 bits
  // The sign was cut off before parsing, so the magnitude is compared: -2147483648 passes,
  // 2147483648 does not.
  return negative ? v <= 2147483648ull : v <= 2147483647ull;
}

bool IsIntegerString(const QString& text) { return IsIntegerText(StringToUTF8Text(text)); }

bool IsNumberText(std::string_view text) {
  constexpr double Marker = -2147483648.0;
  // Follows the rules of TextToFloatDef, so "12 kg" counts as a number and "12kg" does not.
  return TextToFloatDef(text, Marker) != Marker;
}

bool IsNumberString(const QString& text) { return IsNumberText(StringToUTF8Text(text)); }

// --- writing numbers ---

QString FloatToLocalTextPrec(int precision, double value, const TFormatSettings& settings) {
  // No thousand separators are written: 1234.5 becomes "1234,5" with the Czech settings.
  return WithDecimalSeparator(GeneralText(value, precision), settings);
}

QString FloatToLocalTextPrec(int precision, double value) {
  return FloatToLocalTextPrec(precision, value, LocalFormatSettings());
}

QString FloatToLocalText(double value, const TFormatSettings& settings) {
  // Ten digits hide binary rounding, so 0.1 + 0.2 shows as 0.3; larger numbers turn to the
  // exponent form, as 12345678901 does with "1,23456789E10".
  return FloatToLocalTextPrec(10, value, settings);
}

QString FloatToLocalText(double value) { return FloatToLocalText(value, LocalFormatSettings()); }

QString FloatToLocalTextDigits(int precision, double value) { return FloatToLocalTextPrec(precision, value); }

QString FormatFixed(int decimals, double value, const TFormatSettings& settings) {
  std::string s;
  if (!std::isfinite(value)) {
    s = GeneralText(value, 1);
  } else {
    decimals = std::clamp(decimals, 0, 18);
    // The largest double has 309 digits before the point; with a sign, the point and 18 decimals
    // it still fits.
    char buf[400];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    s.assign(buf, ec == std::errc() ? p : buf);
    // A small negative value can round to zero: -0.001 with two decimals gives "-0.00", which
    // becomes "0.00". "-0.50" has another digit and keeps its sign.
    if (s == "-0" || (s.starts_with("-0.") && s.find_first_not_of("0.", 1) == std::string::npos))
      s.erase(0, 1);  // no negative zero
    size_t dot = s.find('.');
    if (dot != std::string::npos) s[dot] = settings.DecimalSeparator;
  }
  // Pads after the sign is settled, so the width is right; longer texts are not cut.
  if (s.size() < 8) s.insert(0, 8 - s.size(), ' ');
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

QString FormatFixed(int decimals, double value) { return FormatFixed(decimals, value, LocalFormatSettings()); }

RawUTF8 Int64ToText(int64_t value) { return std::to_string(value); }

// Without a precision std::to_chars writes the shortest text that reads back as the same double,
// so a stored quantity loses nothing. Very large or small values may come with an exponent such as
// "1e+20", which TextToFloatDef accepts.
RawUTF8 FloatToEnglishText(double value) {
  if (!std::isfinite(value)) return GeneralText(value, 1);
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return RawUTF8(buf, ec == std::errc() ? p : buf);
}

// --- quantities and units ---

int UnitIndex(std::string_view unit) {
  // the usual case, a unit written as the table has it, without copies
  const bool plain = !unit.empty() && std::all_of(unit.begin(), unit.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b > 32 && b < 0x80 && !(b >= 'A' && b <= 'Z');
  });
  if (plain) {
    for (size_t i = 0; i < Units.size(); ++i)
      if (unit == Units[i].Name) return static_cast<int>(i);
    // A miss is final here: trimming and lowercasing would not change such a text, and the names
    // with other bytes can't equal it.
    return -1;
  }
  RawUTF8 u = LowerCaseUTF8(TrimUTF8(unit));
  ReplaceAllInPlace(u, "\xCE\xBC", "\xC2\xB5");  // Greek mu typed for the micro sign
  for (size_t i = 0; i < Units.size(); ++i)
    if (u == Units[i].Name) return static_cast<int>(i);
  return -1;
}

double QuantityToBaseUnit(std::string_view unit, double value) {
  int i = UnitIndex(unit);
  // 500 with "g" gives 0.5, 2 with "m\xC2\xB3" gives 2000.
  return i < 0 ? value : value * Units[i].Factor;
}

double VolumeToMass(std::string_view unit, double quantity, double density) {
  int i = UnitIndex(unit);
  // An unknown unit has index -1 and returns here together with the mass units. The quantity is
  // not scaled to litres: 500 "ml" at density 1.2 gives 600, so the result is in grams for
  // millilitres and in kilograms for litres.
  if (i < FirstVolumeUnit) return quantity;
  return quantity * (density == 0 ? 1 : density);
}

double ApplyDensity(bool multiply, double value, double density) {
  // Zero stands for a density that isn't given; taking it as 1 also avoids dividing by zero.
  if (density == 0) density = 1;
  return multiply ? value * density : value / density;
}

bool IsMassUnit(std::string_view unit) {
  int i = UnitIndex(unit);
  return i >= 0 && i < FirstVolumeUnit;
}

// Each row is read under its own try, so a failure in one leaves the other usable.
TUnitWords LoadUnitWords(TAllData* allData) {
  TUnitWords words;
  if (!allData) return words;
  auto info = allData->GetShared(ldInfo);
  if (!info) return words;
  auto read = [&](const char* key, bool withRatios) {
    try {
      auto result = info->Select({"n"}, "", 0, {"v", "r"}, {key});
      if (!result || result->RowCount() < 1) return;
      TRawUTF8Array list = JSONArrayToRawUTF8Array(result->GetU(1, "v"));
      if (!withRatios) {
        words.Remove = std::move(list);
        return;
      }
      // Transfer and Ratios belong together by position. An unreadable ratio is stored as 0 rather
      // than skipped, which would shift the ones after it.
      words.Transfer = std::move(list);
      for (const RawUTF8& r : JSONArrayToRawUTF8Array(result->GetU(1, "r")))
        words.Ratios.push_back(TextToFloatDef(r, 0));
    } catch (const std::exception&) {
      // a missing or unreadable row leaves its list empty
    }
  };
  read("dpunit", false);
  read("dpunittransfer", true);
  return words;
}

// The order of the list decides, not the place in the text. The match is case-sensitive and may
// lie inside a longer word; empty words are passed over because they would match everywhere.
RawUTF8 FindUnitWord(std::string_view text, const TUnitWords& words) {
  for (const RawUTF8& w : words.Remove)
    if (!w.empty() && text.find(w) != std::string_view::npos) return w;
  return {};
}

RawUTF8 FindUnitWord(std::string_view text) { return FindUnitWord(text, LoadUnitWords(GetAllData())); }

bool PrecededByNumber(std::string_view text, std::string_view word) {
  if (word.empty()) return false;
  // The first occurrence alone is tested: in "kg 5 kg" it stands at the start, so the answer is
  // false.
  size_t p = text.find(word);
  if (p == std::string_view::npos || p == 0) return false;
  char before = text[p - 1];
  return before == ' ' || IsDigit(before);
}

// With the transfer word "g" and ratio 0.001, "500 g" loses the word, reads 500 and becomes "0.5".
// When nothing converts, the text comes back trimmed and without the removed words.
RawUTF8 ConvertQuantityUnit(std::string_view text, const TUnitWords& words) {
  if (text.empty()) return {};
  RawUTF8 s(text);
  for (const RawUTF8& w : words.Remove)
    if (!w.empty()) ReplaceAllInPlace(s, w, "");
  TrimUTF8InPlace(s);
  for (size_t i = 0; i < words.Transfer.size(); ++i) {
    const RawUTF8& w = words.Transfer[i];
    // Keeps "g" from matching in "5 mg", where the byte before it is "m".
    if (!PrecededByNumber(s, w)) continue;
    RawUTF8 rest = TrimUTF8(ReplaceAllText(s, w, ""));
    constexpr double NoNumber = -999;
    double v = TextToFloatDef(rest, NoNumber);
    // Ratios may be shorter than Transfer, hence the index test; without a ratio or a readable
    // number the text keeps its unit word.
    if (v != NoNumber && i < words.Ratios.size()) s = FloatToEnglishText(v * words.Ratios[i]);
    // The first word that follows a number ends the search, even if nothing was converted, so a
    // value is not scaled twice.
    break;
  }
  return s;
}

RawUTF8 ConvertQuantityUnit(std::string_view text) {
  if (text.empty()) return {};
  return ConvertQuantityUnit(text, LoadUnitWords(GetAllData()));
}

}  // namespace ulvek
