/*
 * Decides what the typed edits accept and show, as functions from text to text. A static table
 * gives each edit type its flags, glyphs and validator. A key goes through TypeChar, which forms
 * the text the key would make and asks the key filter or the live validator; a paste goes through
 * PasteText; leaving the field goes through ExitText, which runs the final validator and writes
 * the normalized text. No field state is kept between calls: the caller passes setup, state and
 * format settings and applies the returned text and caret.
 */
#include "controls/EditTypes.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "data/numbers/DateUtils.h"
#include "data/numbers/NumberUtils.h"
#include "platform/Rounding.h"

namespace ulvek {

namespace {

using T = TEditControlType;
using V = TEditValidator;

constexpr TEditGlyph G(char32_t c, const char* font, int size, bool bold, int x, int y) {
  return TEditGlyph{c, font, size, bold, x, y};
}
constexpr const char* MDL2 = "Segoe MDL2 Assets";
constexpr const char* ICO = "IcoMoon";

// Builder of one table row: the defaults of a plain text edit, then what the type changes.
struct Row {
  TEditTypeInfo r;
  // The values are positional and must stay in the field order of TEditTypeInfo; the chained
  // setters below then change what differs.
  explicit Row(T type)
      : r{type, "",    false, false, false, V::None, false, false, false, "",   {},
          {},   false, 16,    "",    {},    {},      false, 16,    false, false} {}
  Row& Chars(const char* c) {
    r.ValidChars = c;
    return *this;
  }
  Row& Right() {
    r.RightAligned = true;
    return *this;
  }
  Row& ReadOnly() {
    r.ReadOnly = true;
    return *this;
  }
  Row& NoTab() {
    r.NoTabStop = true;
    return *this;
  }
  Row& Check(V v) {
    r.Validator = v;
    return *this;
  }
  Row& KeyFilter() {
    r.RangeKeyFilter = true;
    return *this;
  }
  Row& Shortcut() {
    r.ButtonShortcut = true;
    return *this;
  }
  Row& Negative() {
    r.NegativeRange = true;
    return *this;
  }
  // One glyph serves both the plain and the rounded shape of the button.
  Row& Button(const char* res, TEditGlyph g) { return Button(res, g, g); }
  Row& Button(const char* res, TEditGlyph g, TEditGlyph rounded) {
    r.RightResource = res;
    r.RightGlyph = g;
    r.RightGlyphRounded = rounded;
    return *this;
  }
  Row& ShiftDown() {
    r.RightShiftDown = true;
    return *this;
  }
  Row& RightWidth(int w) {
    r.RightDefaultWidth = w;
    return *this;
  }
  Row& LeftButton(const char* res, TEditGlyph g, TEditGlyph rounded) {
    r.LeftResource = res;
    r.LeftGlyph = g;
    r.LeftGlyphRounded = rounded;
    return *this;
  }
  Row& LeftShiftDown() {
    r.LeftShiftDown = true;
    return *this;
  }
  Row& LeftWidth(int w) {
    r.LeftDefaultWidth = w;
    return *this;
  }
  Row& Password() {
    r.Password = true;
    return *this;
  }
  Row& Numeric() {
    r.Numeric = true;
    return *this;
  }
};

// The rows must stand in the order of the enum, because EditTypeInfo indexes them by the enum's
// value and does not compare the type stored in the row. A new type needs a row here, a name at
// the same place in kTypeNames and a larger kEditControlTypeCount. The table is built once, on the
// first call.
const std::array<TEditTypeInfo, kEditControlTypeCount>& Table() {
  static const std::array<TEditTypeInfo, kEditControlTypeCount> table = [] {
    const auto select = G(0xE700, MDL2, 11, false, -1, -2);
    const auto range = G(0xE900, ICO, 12, false, -1, -2);
    const auto tool = G(0xE905, ICO, 10, true, -2, 0);
    const auto expand8 = G(0xE936, MDL2, 8, false, 2, 4);
    const auto expand10 = G(0xE936, MDL2, 10, false, 2, 3);
    const auto search = G(0xE915, ICO, 10, false, -1, 0);
    return std::array<TEditTypeInfo, kEditControlTypeCount>{
        Row(T::AEText).r,
        Row(T::AEButton).ReadOnly().Shortcut().Button("SELECTBTN", select).r,
        Row(T::AEInteger).Chars("0123456789-").Right().Check(V::Number).Numeric().r,
        Row(T::AEExtendedFloat).Chars("0123456789.,-").Right().Check(V::Range).KeyFilter().Button("RANGE", range).r,
        Row(T::AEFloat).Chars("0123456789.,-").Right().Check(V::Number).Numeric().r,
        Row(T::AEReadOnly).ReadOnly().NoTab().r,
        Row(T::AEDefault).r,
        Row(T::AEButtonWithoutShortcut).Button("SELECTBTN", select).r,
        Row(T::AEPassword).Password().Button("PASSWORD", G(0xE910, ICO, 13, false, 0, -2)).r,
        Row(T::AETranslator).Button("TRANSLATOR", G(0xE908, ICO, 15, false, -2, -3)).RightWidth(20).r,
        Row(T::AEExtendedFloatNegative)
            .Chars("0123456789.,-()")
            .Right()
            .Check(V::Range)
            .KeyFilter()
            .Negative()
            .Button("RANGE", range)
            .r,
        Row(T::AECalculator)
            .Numeric()
            .Button("CALCULATOR", G(0xE902, ICO, 11, false, 5, -1), G(0xE902, ICO, 10, false, 6, 0))
            .r,
        Row(T::AETool).ReadOnly().Shortcut().Button("FCEBUTTON", tool).r,
        Row(T::AEPath).ReadOnly().Shortcut().Button("FILEPATH", G(0xE907, ICO, 12, false, 3, -1)).r,
        Row(T::AESearch)
            .Button("EXPAND", G(0xE936, MDL2, 8, false, 2, 5), G(0xE936, MDL2, 8, false, 0, 4))
            .ShiftDown()
            .LeftButton("SEARCH", search, G(0xE915, ICO, 9, false, 1, 1))
            .r,
        Row(T::AEWeb).Button("WEB", G(0xE71B, MDL2, 12, false, -3, -2)).r,
        Row(T::AESearchView)
            .Button("VIEW", G(0xE901, ICO, 10, true, -1, 0))
            .ShiftDown()
            .LeftButton("SEARCH", search, search)
            .r,
        Row(T::AEMSDSTemplate)
            .Button("SELECTBTN", select)
            .LeftButton("TRANSLATOR", G(0xE908, ICO, 15, false, 0, -3), G(0xE908, ICO, 15, false, 0, -3))
            .LeftWidth(20)
            .LeftShiftDown()
            .r,
        Row(T::AEDropbox).Button("EXPAND", expand8).ShiftDown().r,
        Row(T::AEDropboxReadOnly).ReadOnly().Shortcut().Button("EXPAND", expand8).ShiftDown().r,
        Row(T::AEDate).Chars("0123456789.,").Check(V::Date).Button("CALENDAR", G(0xE903, ICO, 10, false, 0, -1)).r,
        Row(T::AEToolLWithoutShortCut).Button("FCEBUTTON", tool).r,
        Row(T::AEToolLWithoutShortCutQuestion).Button("FCEBUTTON", G(0xE9CE, ICO, 10, true, -1, 1)).r,
        Row(T::AESpin).Chars("0123456789").Check(V::Spin).r,
        Row(T::AESend).Button("FCEBUTTON", G(0xE751, MDL2, 10, true, -3, 0)).r,
        Row(T::AeComboList).ReadOnly().Shortcut().Button("EXPAND", expand10).r,
        Row(T::AeComboWritable).Button("EXPAND", expand10).r,
        Row(T::AeFont).r,
        Row(T::AeUnlock).ReadOnly().NoTab().Button("WEB", G(0xE785, MDL2, 10, true, -2, 0)).r,
        Row(T::AEExtendedFloatButton).Chars("0123456789.,-").Right().Check(V::Range).Button("SELECTBTN", select).r,
    };
  }();
  return table;
}

// Indexed by the enum's value like Table(), so both lists must change together. The mixed AE and
// Ae spelling is that of the enumerators.
constexpr std::array<const char*, kEditControlTypeCount> kTypeNames = {"AEText",
                                                                       "AEButton",
                                                                       "AEInteger",
                                                                       "AEExtendedFloat",
                                                                       "AEFloat",
                                                                       "AEReadOnly",
                                                                       "AEDefault",
                                                                       "AEButtonWithoutShortcut",
                                                                       "AEPassword",
                                                                       "AETranslator",
                                                                       "AEExtendedFloatNegative",
                                                                       "AECalculator",
                                                                       "AETool",
                                                                       "AEPath",
                                                                       "AESearch",
                                                                       "AEWeb",
                                                                       "AESearchView",
                                                                       "AEMSDSTemplate",
                                                                       "AEDropbox",
                                                                       "AEDropboxReadOnly",
                                                                       "AEDate",
                                                                       "AEToolLWithoutShortCut",
                                                                       "AEToolLWithoutShortCutQuestion",
                                                                       "AESpin",
                                                                       "AESend",
                                                                       "AeComboList",
                                                                       "AeComboWritable",
                                                                       "AeFont",
                                                                       "AeUnlock",
                                                                       "AEExtendedFloatButton"};

// In the order of TEditError; EditErrorName repeats the count 7 as its bound.
constexpr std::array<const char*, 7> kErrorNames = {"ErrEditFloat",  "ErrInvalidFormat", "ErrInvalidRange",
                                                    "ErrLimitrange", "ErrPasteLength",   "ErrInvalidValue",
                                                    "ErrEditDate"};

const QString kCrLf = QStringLiteral("\r\n");

QChar DecimalMark(const TFormatSettings& fs) { return QChar::fromLatin1(fs.DecimalSeparator); }

// Strict decimal number in ASCII with '.' as the mark: sign, digits, one
// point, an optional exponent. No blanks, no second point.
std::optional<double> ReadPlainNumber(const QString& text) {
  // a number text longer than any double needs is no number we accept
  if (text.isEmpty() || text.size() > 400) return std::nullopt;
  std::string s;
  s.reserve(static_cast<size_t>(text.size()));
  for (QChar c : text) {
    // Checked before the cast to char, which would otherwise cut a foreign character down to some
    // unrelated byte.
    if (c.unicode() > 127) return std::nullopt;
    s.push_back(static_cast<char>(c.unicode()));
  }
  size_t i = 0;
  bool negative = false;
  // The sign is taken off here because std::from_chars does not accept a leading plus; start then
  // points behind it and the sign is applied to the result at the end.
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  size_t digits = 0, points = 0;
  size_t start = i;
  for (; i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.'); ++i)
    s[i] == '.' ? ++points : ++digits;
  // At least one digit is needed and the point may stand at either end: "5." and ".5" pass, while
  // "." and "1.2.3" do not.
  if (digits == 0 || points > 1) return std::nullopt;
  if (i < s.size()) {
    if (s[i] != 'e' && s[i] != 'E') return std::nullopt;
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) ++expDigits;
    if (expDigits == 0 || i != s.size()) return std::nullopt;
  }
  double v = 0;
  // from_chars ignores the locale, which is why the text must use a point. It has to consume the
  // whole rest, and a value outside the range of a double, such as 1e999, comes back as an error
  // and gives nullopt.
  auto [p, ec] = std::from_chars(s.data() + start, s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return negative ? -v : v;
}

std::optional<double> ReadEditNumber(const QString& text, const TFormatSettings& fs) {
  // Both marks mean the decimal mark, so digit grouping is not understood: "1.234" is read as
  // 1.234 even where the comma is the user's mark, and "1.234,5" ends up with two points and is
  // refused.
  QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  // either mark is read as the user's mark, then as the point of the reader
  if (fs.DecimalSeparator == '.') t.replace(QLatin1Char(','), QLatin1Char('.'));
  else t.replace(QLatin1Char('.'), QLatin1Char(','));
  t.replace(DecimalMark(fs), QLatin1Char('.'));
  return ReadPlainNumber(t);
}

// An integer of 32 bits; nullopt when the text is not one.
std::optional<int> ReadInt(const QString& text) {
  bool ok = false;
  // ok also turns false on overflow, so "2147483648" gives nullopt; ValidateSpin relies on that to
  // recognise numbers that are too large.
  const int v = text.trimmed().toInt(&ok, 10);
  if (!ok) return std::nullopt;
  return v;
}

int Count(const QString& s, QChar c) { return static_cast<int>(s.count(c)); }

QString Fixed(double v, int decimals, const TFormatSettings& fs) {
  // QString::number writes a point whatever the locale, so the user's mark is put in afterwards.
  QString s = QString::number(v, 'f', std::clamp(decimals, 0, 18));
  if (fs.DecimalSeparator != '.') s.replace(QLatin1Char('.'), DecimalMark(fs));
  return s;
}

}  // namespace

// A value outside the enum gets row 0, the plain text edit, so the returned reference is valid for
// whatever number was cast to the type.
const TEditTypeInfo& EditTypeInfo(TEditControlType type) {
  const int i = static_cast<int>(type);
  return Table()[i >= 0 && i < kEditControlTypeCount ? static_cast<size_t>(i) : 0];
}

const char* EditTypeName(TEditControlType type) {
  const int i = static_cast<int>(type);
  return i >= 0 && i < kEditControlTypeCount ? kTypeNames[static_cast<size_t>(i)] : "";
}

const char* EditErrorName(TEditError error) {
  const int i = static_cast<int>(error);
  return i >= 0 && i < 7 ? kErrorNames[static_cast<size_t>(i)] : "";
}

// Copies the row values that a single edit may change for itself. The validator, the key filter
// and the glyphs are not copied; they are looked up in the table through Type.
TEditSetup TEditSetup::ForType(TEditControlType type) {
  const TEditTypeInfo& info = EditTypeInfo(type);
  TEditSetup s;
  // Taken from the row rather than the argument, so a type outside the enum is stored as AEText.
  s.Type = info.Type;
  s.ValidChars = QString::fromLatin1(info.ValidChars);
  s.ReadOnly = info.ReadOnly;
  s.ButtonShortcut = info.ButtonShortcut;
  s.NegativeRange = info.NegativeRange;
  // ExitText rounds to this precision: 1.23456 becomes 1.235 when the field is left.
  if (type == T::AEFloat) s.Precision = 3;
  return s;
}

// --- reading and writing ---

double ParseEditNumber(const QString& text, double defaultValue, const TFormatSettings& fs) {
  return ReadEditNumber(text, fs).value_or(defaultValue);
}

bool IsEditNumber(const QString& text, const TFormatSettings& fs) { return ReadEditNumber(text, fs).has_value(); }

// Reads a date whose parts are ordered as in ShortDateFormat but whose separator is the one found
// in the input. A text that cannot be read gives an invalid QDate.
QDate ParseEditDate(const QString& input, const TFormatSettings& fs) {
  if (input.size() > 64) return {};  // no date is that long
  // A point wins over a slash, and the hyphen is used when neither occurs.
  QChar sep = QLatin1Char('-');
  if (input.contains(QLatin1Char('.'))) sep = QLatin1Char('.');
  else if (input.contains(QLatin1Char('/'))) sep = QLatin1Char('/');
  QString text = input;
  text.remove(QLatin1Char(' '));
  const QString format = QString::fromStdString(fs.ShortDateFormat).toLower();
  QStringList formatParts = format.split(QChar::fromLatin1(fs.DateSeparator));
  // The format is cut at the settings' separator first; if that does not divide it, the separator
  // found in the input is tried.
  if (formatParts.size() < 2) formatParts = format.split(sep);
  const QStringList parts = text.split(sep);
  if (formatParts.size() < 2 || parts.size() < 2) {
    // a single part: the settings' own reading
    return ParseDateText(text.toStdString(), fs).value_or(QDate());
  }
  // Positions of day, month and year within the format. The first part holding a letter counts:
  // "yyyy-mm-dd" gives py 0, pm 1 and pd 2.
  int pd = -1, pm = -1, py = -1;
  for (int i = 0; i < formatParts.size(); ++i) {
    if (py < 0 && formatParts[i].contains(QLatin1Char('y'))) py = i;
    if (pm < 0 && formatParts[i].contains(QLatin1Char('m'))) pm = i;
    if (pd < 0 && formatParts[i].contains(QLatin1Char('d'))) pd = i;
  }
  // A format that lacks one of the three letters is replaced as a whole by the order day, month,
  // year.
  if (pd < 0 || pm < 0 || py < 0) pd = 0, pm = 1, py = 2;
  // Too few parts make the text no date; parts beyond the needed ones are not looked at.
  const int needed = std::max({pd, pm, py}) + 1;
  if (parts.size() < needed) return {};
  // An unreadable day or month becomes 0, which QDate::isValid refuses below.
  const int day = ReadInt(parts[pd]).value_or(0);
  const int month = ReadInt(parts[pm]).value_or(0);
  int year = ReadInt(parts[py]).value_or(0);
  // Years below 100 belong to this century: 24 is read as 2024 and 99 as 2099.
  if (year >= 0 && year < 100) year += 2000;
  if (year < 1 || year > 9999) return {};
  return QDate::isValid(year, month, day) ? QDate(year, month, day) : QDate();
}

// Scales, rounds to a whole number and scales back. NaN and infinity come back unchanged, and the
// decimals are held between 0 and 15.
double RoundToDecimals(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  const double scale = std::pow(10.0, std::clamp(decimals, 0, 15));
  const double scaled = value * scale;
  // The limit lies just below 2^63, about 9.22e18, the end of the signed 64-bit range. 1e16 with
  // three decimals would scale to 1e19 and is returned unrounded.
  if (std::fabs(scaled) >= 9.0e18) return value;  // beyond the decimals a double holds
  return static_cast<double>(RoundHalfEven(scaled)) / scale;
}

// Writes a number with up to ten significant digits, without trailing zeros and with the user's
// decimal mark. The rounding is done by hand on the digit string, since it differs from the usual
// rule. NaN and infinity are shown as 0.
QString EditNumberText(double value, const TFormatSettings& fs) {
  if (!std::isfinite(value)) return QStringLiteral("0");
  std::string s;
  if (std::fabs(value) >= 1e18) {
    // too large for fixed notation: the exponent form is kept as it is
    char buf[64];
    // One digit before the point and nine after it make the same ten significant digits as the
    // fixed form.
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 9);
    s.assign(buf, ec == std::errc() ? p : buf);
  } else {
    char buf[64];
    // Below 1e18 there are at most 18 integer digits, a sign, a point and ten decimals, 30
    // characters in all, so the buffer is large enough.
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 10);
    s.assign(buf, ec == std::errc() ? p : buf);
    const bool negative = !s.empty() && s[0] == '-';
    if (negative) s.erase(0, 1);
    const size_t dot = s.find('.');
    std::string intPart = s.substr(0, dot);
    std::string frac = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    // The decimals are cut, not rounded: 123456789.75 becomes "123456789".
    if (intPart.size() >= 9) {
      frac.clear();  // a large integer part leaves no room for decimals
    } else {
      std::string digits = intPart + frac;
      // Significant digits count from the first one that is not zero. 12.3456789012 gives the
      // digits 123456789012; the first ten are kept, and the last zero goes later, which leaves
      // "12.3456789".
      const size_t first = digits.find_first_not_of('0');
      if (first != std::string::npos && first + 10 < digits.size()) {
        const char next = digits[first + 10];
        digits.resize(first + 10);
        // The digit after the tenth raises the result from 6 upwards; a 5 is dropped.
        if (next >= '6') {
          int i = static_cast<int>(digits.size()) - 1;
          for (; i >= 0; --i) {
            if (digits[static_cast<size_t>(i)] == '9') {
              digits[static_cast<size_t>(i)] = '0';
            } else {
              ++digits[static_cast<size_t>(i)];
              break;
            }
          }
          // The carry ran through all digits. 99.9999999987 has ten nines followed by 8: the nines
          // turn to zeros, a 1 goes in front, and intPart grows to three places so that the split
          // below yields "100".
          if (i < 0) {
            digits.insert(digits.begin(), '1');
            intPart.push_back('0');  // one more integer place
          }
        }
      }
      const size_t intLen = intPart.size();
      if (digits.size() < intLen) digits.append(intLen - digits.size(), '0');
      intPart = digits.substr(0, intLen);
      frac = digits.substr(intLen);
    }
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    s = (negative ? "-" : "") + intPart + (frac.empty() ? "" : "." + frac);
    // A tiny negative value such as -1e-12 has lost its digits by now and must not show a sign.
    if (s == "-0") s = "0";
  }
  QString out = QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
  // Holds for both branches, as std::to_chars writes a point in either notation.
  if (fs.DecimalSeparator != '.') out.replace(QLatin1Char('.'), DecimalMark(fs));
  return out;
}

// --- validators ---

TValidation ValidateNumber(bool final, const QString& text, const TFormatSettings& fs) {
  TValidation v;
  if (text.trimmed().isEmpty()) return v;
  v.Valid = ReadEditNumber(text, fs).has_value();
  if (!v.Valid && final) v.Error = TEditErrorReport{TEditError::ErrEditFloat, text};
  return v;
}

// Sets Corrected in each case, valid or not: the number brought into the limits, or "0" for an
// empty text. ExitText takes it over even when Valid is false.
TValidation ValidateSpin(const QString& text, int minValue, int maxValue) {
  TValidation v;
  if (text.trimmed().isEmpty()) {
    v.Valid = false;
    v.Corrected = QStringLiteral("0");
    return v;
  }
  // digits beyond 32 bits count as the upper limit, not as 0
  const auto read = ReadInt(text);
  long long n = read.value_or(0);
  if (!read) {
    QString t = text.trimmed();
    bool allDigits = !t.isEmpty();
    for (QChar c : t) allDigits = allDigits && c.isDigit() && c.unicode() < 128;
    // With a maxValue of 100, "99999999999" does not fit an int and becomes 101, hence invalid
    // with "100" as the correction. The 64-bit type keeps the + 1 from overflowing when maxValue
    // is the largest int.
    if (allDigits) n = static_cast<long long>(maxValue) + 1;
  }
  v.Valid = minValue <= n && n <= maxValue;
  // std::clamp requires its lower bound not to exceed the upper one; the inner max keeps that true
  // when maxValue is below minValue.
  v.Corrected = QString::number(std::clamp<long long>(n, minValue, std::max(minValue, maxValue)));
  return v;
}

// Full check when the field is left or a text is pasted. On success Corrected holds the date in
// the settings' format; an allowed empty text is valid with an empty Corrected.
TValidation ValidateDateFinal(const QString& text, bool allowNull, const TFormatSettings& fs) {
  TValidation v;
  if (allowNull && text.trimmed().isEmpty()) return v;
  QString t = text;
  // Commas count as points and one closing point is dropped, so "5,3,2024." is read like
  // "5.3.2024".
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  if (t.endsWith(QLatin1Char('.'))) t.chop(1);
  const QDate d = ParseEditDate(t, fs);
  // The earliest year accepted is 1901.
  if (!d.isValid() || d.year() <= 1900) {
    v.Valid = false;
    v.Error = TEditErrorReport{TEditError::ErrEditDate, text};
    return v;
  }
  v.Corrected = FormatDate(d, fs);
  return v;
}

// Live check of a date being typed, with three outcomes: the text is fine, Corrected is to be
// shown instead, or the text is refused, which is Valid false without a correction.
TValidation ValidateDateKey(const QString& input, QChar key, const TFormatSettings& fs) {
  TValidation v;
  QString text = input;
  text.replace(QLatin1Char(','), QLatin1Char('.'));
  if (text != input) {
    v.Valid = false;  // the text with points is shown instead
    v.Corrected = text;
  }
  QStringList parts = text.split(QLatin1Char('.'));
  // A closing point leaves an empty last part, which is normal while typing. One such part is
  // forgiven, so "12." passes and "12.." is refused.
  if (parts.size() > 1 && parts.last().isEmpty()) parts.removeLast();
  for (int i = 0; i < parts.size(); ++i) {
    const QString& p = parts[i];
    const int maxLen = i < 2 ? 2 : 4;
    const auto n = ReadInt(p);
    bool ok = p.size() <= maxLen && n.has_value() && *n >= 0;
    // ReadInt alone would let a sign or blanks through, so each character must be an ASCII digit
    // as well.
    for (QChar c : p) ok = ok && c.isDigit() && c.unicode() < 128;
    // Only upper bounds are tested here: a 0 has to pass because it may be the start of "05".
    if (ok && i == 0) ok = *n < 32;
    if (ok && i == 1) ok = *n <= 12;
    // An empty text splits into one empty part, which is let through.
    if (!ok && !(text.isEmpty() && i == 0)) return TValidation{false, {}, {}, false};
  }
  const int dots = Count(text, QLatin1Char('.'));
  const int len = static_cast<int>(text.size());
  // The point follows a finished two-digit part: "12" becomes "12.", "12.05" becomes "12.05." and
  // "1.05" becomes "1.05.". The size test leaves "12.5" alone, whose second part may still grow.
  if (key != QLatin1Char('\b') && (len == 2 || len == 5 || (len == 4 && dots == 1)) &&
      !text.endsWith(QLatin1Char('.')) && dots < 2 && !parts.isEmpty() && parts.last().size() == 2) {
    v.Valid = false;  // the point is added for the user
    v.Corrected = text + QLatin1Char('.');
    return v;
  }
  // Ten characters are a full date such as 05.03.2024; once it is valid and after 1900, the focus
  // may move on.
  if (len == 10) {
    const QDate d = ParseEditDate(text, fs);
    v.NextControl = d.isValid() && d.year() > 1900;
  }
  return v;
}

// Judges one key by the marks around it and by their number in the text it would produce. Digits
// pass, and whether the range makes sense is left to ValidateRange on exit.
bool RangeKeyAccepted(TEditControlType type, bool negativeRange, const QString& text, int selStart, int selLength,
                      QChar key) {
  if (key == QLatin1Char('\b')) return true;
  QString base = text;
  int pos = std::clamp(selStart, 0, static_cast<int>(base.size()));
  if (selLength >= 2) base.remove(pos, selLength);
  pos = std::min(pos, static_cast<int>(base.size()));
  const QString before = base.left(pos);
  QString candidate = base;
  candidate.insert(pos, key);
  const QChar prev = pos > 0 ? base[pos - 1] : QChar();
  const bool negativeType = type == T::AEExtendedFloatNegative;
  // A bracket encloses a negative second end, so it needs two minus signs before it, the sign of
  // the first end and the separator: "-1-(". A closing bracket in turn needs one open bracket
  // before it.
  if (negativeType && key == QLatin1Char('('))
    return Count(before, QLatin1Char('-')) >= 2 && !before.contains(QLatin1Char('('));
  if (negativeType && key == QLatin1Char(')')) return Count(before, QLatin1Char('(')) == 1;
  const QString marks = QStringLiteral(",-.");
  if (!marks.contains(key)) return true;
  if (candidate.startsWith(QLatin1Char('-')) && !negativeRange) return false;
  if (candidate.startsWith(QLatin1Char(',')) || candidate.startsWith(QLatin1Char('.'))) return false;
  // Two marks in a row are refused, such as "1,-" or "1--".
  if (!prev.isNull() && marks.contains(prev)) return false;
  if (key != QLatin1Char('-')) {
    if (key == candidate[0]) return false;
    // Points and commas count together, at most one for each end: "1,5-2,5" uses up both.
    return Count(candidate, QLatin1Char(',')) + Count(candidate, QLatin1Char('.')) <= 2;
  }
  const int minus = Count(candidate, QLatin1Char('-'));
  if (negativeRange) {
    // The third minus is the sign inside the bracket, as in "-1-(-2)".
    if (negativeType && minus == 3 && before.contains(QLatin1Char('('))) return true;
    // Two minus signs need the first to be a leading sign: "-5-3" is accepted and "5-3-" is not.
    return minus <= 2 && (minus <= 1 || candidate.startsWith(QLatin1Char('-')));
  }
  return minus <= 1 && !candidate.startsWith(QLatin1Char('-'));
}

// Final check of a single number or a range. It splits the text at the range minus, reads and
// rounds each end, tests their order and the limits, and puts the normalized text in Corrected.
// The first failing step returns its error.
TValidation ValidateRange(const TEditSetup& setup, const QString& text, const TFormatSettings& fs) {
  TValidation v;
  const QChar mark = DecimalMark(fs);
  const QChar other = fs.DecimalSeparator == '.' ? QLatin1Char(',') : QLatin1Char('.');
  const QString frame = setup.LabelCaption + kCrLf + text + kCrLf;
  // Fills the shared v and returns a copy, so a check can fail in a single return.
  auto fail = [&](TEditError code, const QString& message) {
    v.Valid = false;
    v.Error = TEditErrorReport{code, message};
    return v;
  };

  QString t = text;
  bool firstNegative = false;
  if (setup.NegativeRange) {
    t = t.trimmed();
    // The leading sign is blanked and remembered, so the first minus still in the text is the
    // separator: "-5-3" continues as " 5-3".
    if (t.startsWith(QLatin1Char('-'))) {
      t[0] = QLatin1Char(' ');
      firstNegative = true;
    }
  }
  const QChar rangeMark(0x2194);  // a character no typed range holds
  if (t.contains(rangeMark)) return fail(TEditError::ErrInvalidFormat, QString());
  const int firstMinus = static_cast<int>(t.indexOf(QLatin1Char('-')));
  // Just this minus is replaced; later ones stay in the second part as its sign. "-10--5" splits
  // into 10 and -5.
  if (firstMinus >= 0) t[firstMinus] = rangeMark;
  t.replace(other, mark);
  t = t.trimmed();
  QStringList parts = t.split(rangeMark);
  // An unfinished range such as "5-" is taken as the single number 5.
  if (parts.size() > 1 && parts.last().trimmed().isEmpty()) parts.removeLast();
  if (parts.size() > 2) return fail(TEditError::ErrInvalidFormat, QString());

  const bool empty = t.isEmpty();
  const bool negativeType = setup.Type == T::AEExtendedFloatNegative;
  // Brackets around the second end are dropped before reading: "(-5)" becomes "-5".
  if (negativeType && parts.size() == 2) {
    const int open = static_cast<int>(parts[1].indexOf(QLatin1Char('(')));
    if (open >= 0) parts[1].remove(open, 1);
    const int close = static_cast<int>(parts[1].indexOf(QLatin1Char(')')));
    if (close >= 0) parts[1].remove(close, 1);
  }
  if (parts.size() == 2) {
    // a third end hides in the second part: "1-2-3"
    const QString second = parts[1].trimmed();
    const int minus = static_cast<int>(second.lastIndexOf(QLatin1Char('-')));
    // A minus further inside means a third end, and one at the front is a sign that
    // AEExtendedFloatNegative alone permits.
    if (minus > 0 || (minus == 0 && !negativeType)) return fail(TEditError::ErrInvalidFormat, QString());
  }
  int d = parts.size() == 2 ? setup.EFI.RangeDecimals : setup.EFI.Decimals;
  // A setting of 0 decimals falls back to 2.
  if (d == 0) d = 2;

  double ends[2] = {0, 0};
  for (int i = 0; i < parts.size() && !empty; ++i) {
    const QString part = parts[i].trimmed();
    if (part.isEmpty()) {
      // "-6" in an edit without negative ranges: no silent "0 - 6"
      return fail(TEditError::ErrInvalidRange, frame + QStringLiteral("%1").arg(text));
    }
    const auto n = ReadEditNumber(part, fs);
    if (!n) return fail(TEditError::ErrEditFloat, text);
    // The sign blanked above is given back to the first end before rounding.
    ends[i] = RoundToDecimals(i == 0 && firstNegative ? -*n : *n, d);
  }
  const bool two = parts.size() == 2 && !empty;
  const bool negativeRange = two && ends[1] < 0;
  QString display;
  if (!empty) {
    display = EditNumberText(ends[0], fs);
    if (two) {
      const QString second = EditNumberText(ends[1], fs);
      display += QStringLiteral(" - ") + (negativeType && ends[1] < 0 ? QStringLiteral("(%1)").arg(second) : second);
    }
  }
  if (two) {
    const QString first = EditNumberText(ends[0], fs), second = EditNumberText(ends[1], fs);
    if (negativeRange) {
      // With a negative second end the order runs downwards: -5 and -10 pass, -10 and -5 fail.
      // Otherwise the second end must not be below the first.
      if (ends[1] > ends[0])
        return fail(TEditError::ErrInvalidRange, frame + QStringLiteral("(%1) > (%2)").arg(second, first));
    } else if (ends[1] < ends[0]) {
      return fail(TEditError::ErrInvalidRange, frame + QStringLiteral("%1 < %2").arg(second, first));
    }
    // A range with equal ends collapses to one number: "3-3" is shown as "3".
    if (ends[0] == ends[1]) display = first;
  }
  const TExtendedFloatInfo& efi = setup.EFI;
  // Two limits of 0 count as not set unless CheckZeroLimits is on. The first end is held against
  // MinLimit and the last against MaxLimit; a single number is held against both, and an empty
  // text counts as 0.
  if (efi.Active && (efi.MinLimit != 0 || efi.MaxLimit != 0 || efi.CheckZeroLimits)) {
    const double last = two ? ends[1] : ends[0];
    if (ends[0] < efi.MinLimit)
      return fail(TEditError::ErrInvalidRange,
                  frame + QStringLiteral("(%1 - %2)").arg(Fixed(efi.MinLimit, d, fs), Fixed(efi.MaxLimit, d, fs)) +
                      kCrLf + EditNumberText(ends[0], fs));
    if (last > efi.MaxLimit)
      return fail(
          TEditError::ErrLimitrange,
          frame +
              QStringLiteral("(%1 - %2)").arg(FloatToLocalText(efi.MinLimit, fs), FloatToLocalText(efi.MaxLimit, fs)) +
              kCrLf + EditNumberText(last, fs));
  }
  // Dropping the blanks is the one shortening tried: "10 - 20" becomes "10-20".
  if (setup.MaxLength > 0 && display.size() > setup.MaxLength) display.remove(QLatin1Char(' '));
  v.Corrected = display;
  return v;
}

// final separates leaving the field from typing; key matters to the live date check alone.
TValidation RunValidator(const TEditSetup& setup, bool final, const QString& text, QChar key,
                         const TFormatSettings& fs) {
  switch (EditTypeInfo(setup.Type).Validator) {
    case V::Number: return ValidateNumber(final, text, fs);
    case V::Spin: return ValidateSpin(text, setup.MinValue, setup.MaxValue);
    case V::Date:
      return final ? ValidateDateFinal(text, setup.AllowNumericNullValue, fs) : ValidateDateKey(text, key, fs);
    // Half-typed ranges are not judged here: types with RangeKeyFilter are checked key by key in
    // TypeChar, and the full test comes on exit.
    case V::Range: return final ? ValidateRange(setup, text, fs) : TValidation{};
    case V::None: break;
  }
  return {};
}

// --- the input pipeline ---

TCharResult TypeChar(const TEditSetup& setup, const TEditState& state, QChar key, const TFormatSettings& fs) {
  TCharResult r;
  const int len = static_cast<int>(state.Text.size());
  const int selStart = std::clamp(state.SelStart, 0, len);
  const int selLength = std::clamp(state.SelLength, 0, len - selStart);
  const bool backspace = key == QLatin1Char('\b');
  if (key == QLatin1Char('\r') || key == QLatin1Char('\n')) return r;  // Enter moves on in the key handler
  // Must come before the read-only test, since the table's types with a button shortcut are
  // read-only too and Space would be lost.
  if (key == QLatin1Char(' ') && setup.ButtonShortcut) {
    r.Action = TCharAction::RightButton;
    return r;
  }
  // Backspace is itself a control character and is exempt from this test and from ValidChars.
  if (!backspace && (key.unicode() < 0x20 || key.unicode() == 0x7F)) return r;  // control characters
  if (!backspace && !setup.ValidChars.isEmpty() && !setup.ValidChars.contains(key)) return r;
  if (setup.ReadOnly) return r;

  // what the edit itself does with the key
  QString typed = state.Text;
  int caret = selStart;
  if (backspace) {
    if (selLength > 0) {
      typed.remove(selStart, selLength);
    } else if (selStart > 0) {
      typed.remove(selStart - 1, 1);
      caret = selStart - 1;
    }
  } else {
    typed.replace(selStart, selLength, key);
    caret = selStart + 1;
  }
  // Backspace is let through, so a text that is already too long can still be shortened.
  if (setup.MaxLength > 0 && typed.size() > setup.MaxLength && !backspace) return r;

  const TEditTypeInfo& info = EditTypeInfo(setup.Type);
  // Deleting is not validated, so the user can pass through incomplete texts; ExitText checks the
  // result.
  if (info.Validator != V::None && !backspace) {
    if (info.RangeKeyFilter) {
      // The filter gets the text before the key and inserts the key itself, while the validators
      // below get the finished text.
      if (!RangeKeyAccepted(setup.Type, setup.NegativeRange, state.Text, selStart, selLength, key)) return r;
    } else {
      const TValidation v = RunValidator(setup, false, typed, key, fs);
      r.NextControl = v.NextControl;
      if (!v.Valid) {
        r.Action = TCharAction::SetText;
        if (!v.Corrected.isEmpty()) {
          r.Text = v.Corrected;
          // A correction of the same length keeps the caret behind the typed key, as when a comma
          // turns into a point. Otherwise the caret goes to the end, as when "12" becomes "12.".
          r.Caret = v.Corrected.size() == typed.size() ? selStart + 1 : static_cast<int>(v.Corrected.size());
        } else {
          r.Text = state.Text;
          r.Caret = std::min(selStart + 1, len);
        }
        // A correction that gives back the old text does not count as a change.
        r.Modified = r.Text != state.Text;
        return r;
      }
    }
  }
  r.Action = TCharAction::SetText;
  r.Text = typed;
  r.Caret = caret;
  r.Modified = true;
  return r;
}

// Prepares clipboard text for a single line: the first line is kept, no-break spaces become plain
// ones, and the remaining control characters, tabs among them, are dropped.
QString CleanPasteText(const QString& clip) {
  QString text = clip;
  // single-line edits take the first line (clipboards here break lines with LF too)
  const int cut = static_cast<int>(text.indexOf(QRegularExpression(QStringLiteral("[\r\n]"))));
  if (cut >= 0) text.truncate(cut);
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    if (c == QChar(0x00A0)) out.append(QLatin1Char(' '));
    else if (c.unicode() >= 0x20) out.append(c);
  }
  return out;
}

// Inserts the cleaned clipboard text and checks the whole resulting field, not just the pasted
// piece. On failure Accepted is not set and Error says why; the field is then to stay as it was.
TPasteResult PasteText(const TEditSetup& setup, const TEditState& state, const QString& clip,
                       const TFormatSettings& fs) {
  TPasteResult r;
  if (setup.ReadOnly || clip.isEmpty()) return r;
  const QString clean = CleanPasteText(clip);
  const int len = static_cast<int>(state.Text.size());
  const int selStart = std::clamp(state.SelStart, 0, len);
  const int selLength = std::clamp(state.SelLength, 0, len - selStart);
  QString text = state.Text;
  text.replace(selStart, selLength, clean);
  int caret = selStart + static_cast<int>(clean.size());
  bool cut = false;
  if (setup.MaxLength > 0 && text.size() > setup.MaxLength) {
    // The end of the whole text is cut, which may be old text: with a MaxLength of 5, pasting "XY"
    // before "abcd" gives "XYabc". The checks below see the cut text.
    text.truncate(setup.MaxLength);
    caret = std::min(caret, setup.MaxLength);
    cut = true;
  }
  switch (setup.Type) {
    case T::AEInteger:
    case T::AEFloat:
    case T::AECalculator:
    case T::AEExtendedFloat:
    case T::AEExtendedFloatNegative: {
      // These types take a single number from the clipboard, so "1-5" is refused with ErrEditFloat
      // even where a range may be typed.
      TValidation v = ValidateNumber(true, text, fs);
      // A negative number would pass as a number, so AEExtendedFloat refuses it separately, with
      // the range error.
      if (setup.Type == T::AEExtendedFloat && text.trimmed().startsWith(QLatin1Char('-')))
        v = TValidation{false, {}, TEditErrorReport{TEditError::ErrInvalidRange, text}, false};
      if (!v.Valid) {
        r.Error = v.Error;
        return r;
      }
      break;
    }
    case T::AEDate: {
      const TValidation v = ValidateDateFinal(text, setup.AllowNumericNullValue, fs);
      if (!v.Valid) {
        r.Error = v.Error;
        return r;
      }
      // The date is rewritten in the settings' format, so the old caret position no longer fits
      // and the end is used.
      if (!v.Corrected.isEmpty()) {
        text = v.Corrected;
        caret = static_cast<int>(text.size());
      }
      break;
    }
    default:
      if (!setup.ValidChars.isEmpty()) {
        // Blanks at the ends are forgiven when the type does not allow blanks; one other character
        // outside ValidChars refuses the paste.
        if (!setup.ValidChars.contains(QLatin1Char(' '))) text = text.trimmed();
        for (QChar c : text)
          if (!setup.ValidChars.contains(c)) {
            r.Error = TEditErrorReport{TEditError::ErrInvalidValue, clip};
            return r;
          }
        caret = std::min(caret, static_cast<int>(text.size()));
      }
      break;
  }
  r.Accepted = true;
  r.Text = text;
  r.Caret = caret;
  // The shortened text is accepted and reported at once, so Accepted and Error are both set here.
  // The last line gives the pasted length and the limit, such as (12/10).
  if (cut)
    r.Error = TEditErrorReport{TEditError::ErrPasteLength,
                               clip + kCrLf + QStringLiteral("(%1/%2)").arg(clean.size()).arg(setup.MaxLength)};
  return r;
}

// Normalizes the text when the field is left: validator first, then the empty and rounding rules
// of the numeric types. Text that fails stays as typed, apart from spin edits.
TExitResult ExitText(const TEditSetup& setup, const QString& text, const TFormatSettings& fs, const QDate& today) {
  TExitResult r;
  r.Text = text;
  const TEditTypeInfo& info = EditTypeInfo(setup.Type);
  // A date field that may not be empty takes today's date, without running the validator.
  if (setup.Type == T::AEDate && !setup.AllowNumericNullValue && text.trimmed().isEmpty()) {
    r.Text = FormatDate(today, fs);
    return r;
  }
  if (info.Validator != V::None) {
    const TValidation v = RunValidator(setup, true, text, QChar(), fs);
    r.Valid = v.Valid;
    r.Error = v.Error;
    // Spin edits take the correction even when invalid: 150 with a limit of 100 becomes "100".
    if ((v.Valid || info.Validator == V::Spin) && !v.Corrected.isEmpty()) r.Text = v.Corrected;
    // Copies an empty correction too, so blanks in a date field that may be empty become an empty
    // text.
    if (v.Valid && info.Validator == V::Date) r.Text = v.Corrected;
  }
  if (setup.Type == T::AEInteger || setup.Type == T::AEFloat || setup.Type == T::AECalculator) {
    if (r.Text.trimmed().isEmpty()) {
      // AESpin needs no entry here, because ValidateSpin has already turned an empty text into
      // "0".
      r.Text = setup.AllowNumericNullValue ? QString() : QStringLiteral("0");
    } else if (setup.Type == T::AEFloat && setup.Precision >= 0) {
      // an unreadable number stays as typed; the error went out above
      if (const auto n = ReadEditNumber(r.Text, fs))
        r.Text = FloatToLocalText(RoundToDecimals(*n, setup.Precision), fs);
    }
  }
  return r;
}

// --- values ---

QVariant EditValueOf(const TEditSetup& setup, const QString& text, const TFormatSettings& fs) {
  // Numeric types yield a double, AEInteger and AESpin included, and 0 when the text cannot be
  // read. Range types yield their text, as a range is not one number.
  switch (setup.Type) {
    case T::AEInteger:
    case T::AEFloat:
    case T::AECalculator:
    case T::AESpin:
      // A null variant keeps "nothing entered" apart from 0.
      if (setup.AllowNumericNullValue && text.trimmed().isEmpty()) return QVariant();
      return QVariant(ParseEditNumber(text, 0, fs));
    default: return QVariant(text);
  }
}

// The way back from a value to field text; null and invalid variants give an empty text. Floating
// values go through EditNumberText and are limited to ten significant digits, while integers keep
// all of theirs.
QString EditTextOfValue(const QVariant& value, const TFormatSettings& fs) {
  if (!value.isValid() || value.isNull()) return QString();
  switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: return EditNumberText(value.toDouble(), fs);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
    case QMetaType::QString: return value.toString();
    case QMetaType::QDate: return FormatDate(value.toDate(), fs);
    default: return value.canConvert<QString>() ? value.toString() : QString();
  }
}

std::optional<QString> SpinStep(const QString& text, int delta, int minValue, int maxValue) {
  const auto n = ReadInt(text);
  // A text that is no integer steps to 1 upwards and to 0 downwards. The sum is 64-bit, so
  // stepping from the largest int does not overflow.
  const long long v = n ? static_cast<long long>(*n) + delta : (delta > 0 ? 1 : 0);
  // Just the limit in the direction of the step is tested, so a value outside the range can be
  // stepped back: 120 with a maximum of 100 goes down to 119. nullopt means that no step is made.
  if (delta > 0 && v > maxValue) return std::nullopt;
  if (delta < 0 && v < minValue) return std::nullopt;
  return QString::number(v);
}

}  // namespace ulvek
