/*
 * Turns a cell value into display text under a spreadsheet number format code. A code is split at
 * its semicolons into sections, each read into tokens and then given a second pass that settles
 * what commas, points and the letter m mean. Formatting picks a section by the value's kind, sign
 * or condition, then walks its tokens to build the text. Compiled formats do not change after
 * construction, so one instance is shared through a locked cache and a per-thread copy of the last
 * one used. Decimal rounding for numbers goes through one digit routine, which the public rounding
 * function uses too.
 */
#include "reports/workbook/NumberFormat.h"

#include <QDate>
#include <QHash>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace ulvek {

namespace {

// The English tables stand in when the settings carry no full list of names; months are indexed by
// month minus one.
const char* const EnglishShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const EnglishLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
// Starts with Sunday because SerialToDate numbers the weekdays from 0 for Sunday.
const char* const EnglishShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const EnglishLongDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// The digits of |v| rounded to `decimals` places, judged on 15 significant
// digits: integer digits without leading zeros ("" for zero) and exactly
// `decimals` fraction digits.
void DecimalDigits(double v, int decimals, std::string& intPart, std::string& fracPart) {
  // The sign is dropped here, so callers must put it back themselves.
  v = std::fabs(v);
  intPart.clear();
  fracPart.assign(size_t(std::max(decimals, 0)), '0');
  // Zero and non-finite values leave with an empty integer part and a fraction of zeros; callers
  // that must tell infinity from zero test for it first.
  if (v == 0 || !std::isfinite(v)) return;
  char buf[40];
  // Precision 14 gives one digit before the point and 14 after, 15 in all. This hides binary
  // noise: 1.005 is stored slightly below its decimal value but prints as 1.00500000000000, so two
  // decimals give 1.01.
  const auto res = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific, 14);
  *res.ptr = 0;
  std::string digits;
  digits.reserve(16);
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  int exp = std::atoi(p + 1);
  // Zero or negative for values below 1: 0.06 has exponent -2 and so -1 integer digits, which the
  // placement loops below read as one zero after the point.
  int intDigits = exp + 1;  // digits before the decimal point
  const int keep = intDigits + decimals;
  // A negative count means the first significant digit lies at least two places past the last one
  // shown, so the result is zero. A count of 0 must go on, since 0.06 at one decimal still rounds
  // up to 0.1.
  if (keep < 0) return;
  if (keep < int(digits.size())) {
    const bool up = digits[size_t(keep)] >= '5';
    digits.resize(size_t(keep));
    // The carry runs left through the nines. For 9.995 at two decimals, 999 becomes 000, a 1 is
    // put in front and the integer part grows to two digits, giving 10.00.
    if (up) {
      int i = keep - 1;
      for (; i >= 0; --i) {
        if (digits[size_t(i)] == '9') digits[size_t(i)] = '0';
        else {
          ++digits[size_t(i)];
          break;
        }
      }
      if (i < 0) {
        digits.insert(digits.begin(), '1');
        // The new leading digit shifts the decimal point, so the integer count must grow with it.
        ++intDigits;
      }
    }
  }
  // Place the digits around the decimal point.
  for (int i = 0; i < intDigits; ++i) intPart += i < int(digits.size()) ? digits[size_t(i)] : '0';
  // Positions before the first or past the last significant digit are filled with zeros.
  for (int k = 0; k < decimals; ++k) {
    const int i = intDigits + k;
    fracPart[size_t(k)] = i >= 0 && i < int(digits.size()) ? digits[size_t(i)] : '0';
  }
  size_t z = 0;
  while (z < intPart.size() && intPart[z] == '0') ++z;
  intPart.erase(0, z);
}

// Counts from the right: a separator goes before a digit when the number of digits left is a
// multiple of three, so 1234567 becomes 1,234,567.
QString GroupDigits(const std::string& digits, QChar sep) {
  QString out;
  out.reserve(int(digits.size() + digits.size() / 3));
  const int n = int(digits.size());
  for (int i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += sep;
    out += QChar(digits[size_t(i)]);
  }
  return out;
}

// What a piece of a code means. ReadSection first reads each run of m as tMonth; its second pass
// may turn one into tMinute and creates tSubSecond.
enum TTokType : uint8_t {
  tLit,
  tZero,
  tHash,
  tQuestion,
  tPoint,
  tComma,
  tPercent,
  tExp,
  tAt,
  tGeneral,
  tYear,
  tMonth,
  tDay,
  tHour,
  tMinute,
  tSecond,
  tSubSecond,
  tAmPm,
  tElapsed,
};

struct TTok {
  TTokType Type;
  int Width = 0;  // repeats; exponent digits; sub-second digits
  QString Text;   // literal; exponent sign; AM/PM form; elapsed unit
};

}  // namespace

// One section of a code. The flags and counts are filled by ReadSection and read by the
// formatters: Percent multiplies by 100 per sign, Scale divides by 1000 per scaling comma, and
// FracDigits is the number of decimals to round to.
struct TSection {
  std::vector<TTok> Toks;
  bool HasCondition = false;
  QString CondOp;
  double CondValue = 0;
  bool HasColor = false;
  uint32_t Color = 0;
  bool IsDate = false, IsText = false, HasGeneral = false;
  int IntPlaceholders = 0, FracDigits = 0, Percent = 0, Scale = 0;
  bool Grouping = false, Exponent = false, Hour12 = false, Elapsed = false;
  int SubSecond = 0;
  // A section without a condition matches any value.
  bool Matches(double v) const {
    if (CondOp == "<") return v < CondValue;
    if (CondOp == ">") return v > CondValue;
    if (CondOp == "=") return v == CondValue;
    if (CondOp == "<=") return v <= CondValue;
    if (CondOp == ">=") return v >= CondValue;
    if (CondOp == "<>") return v != CondValue;
    return true;
  }
};

// The defaults describe a code that could not be read: not valid and shown as General. The
// constructor changes them only once it knows the outcome.
struct TCompiledNumberFormat::TData {
  std::vector<TSection> Sections;
  bool Valid = false;
  bool General = true;
};

namespace {

bool IsDigitTok(TTokType t) { return t == tZero || t == tHash || t == tQuestion; }

// The result is meaningful only when ok is true. Numbered colors from 1 to 56 wrap around the
// eight entries, so Color11 takes index 2, red.
uint32_t NamedColor(const QString& name, bool& ok) {
  static const struct {
    const char* Name;
    uint32_t Argb;
  } colors[] = {{"black", 0xFF000000},   {"blue", 0xFF0000FF}, {"cyan", 0xFF00FFFF},  {"green", 0xFF00FF00},
                {"magenta", 0xFFFF00FF}, {"red", 0xFFFF0000},  {"white", 0xFFFFFFFF}, {"yellow", 0xFFFFFF00}};
  ok = true;
  const QString l = name.toLower();
  for (const auto& c : colors)
    if (l == QLatin1String(c.Name)) return c.Argb;
  if (l.startsWith(QLatin1String("color"))) {
    static const uint32_t first[] = {0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00,
                                     0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF, 0xFF00FFFF};
    bool num = false;
    const int n = l.mid(5).toInt(&num);
    if (num && n >= 1 && n <= 56) return first[(n - 1) % 8];
  }
  ok = false;
  return 0;
}

// Reads one section; false when the code cannot be read.
bool ReadSection(const QString& code, int& i, TSection& sec) {
  // The index is shared with the constructor: reading stops at the semicolon without consuming it,
  // or at the end of the code. A semicolon inside quotes, brackets or after a backslash does not
  // end the section, because those branches step over it.
  const int n = int(code.size());
  // Adjacent literals are joined into one token.
  auto lit = [&](const QString& t) {
    if (!sec.Toks.empty() && sec.Toks.back().Type == tLit) sec.Toks.back().Text += t;
    else sec.Toks.push_back({tLit, 0, t});
  };
  // Expects a lowercase letter and compares without case, so YYYY and yyyy give the same width.
  auto repeat = [&](QChar c) {
    int k = 0;
    while (i < n && code[i].toLower() == c) ++i, ++k;
    return k;
  };
  while (i < n && code[i] != ';') {
    const QChar c = code[i];
    const QChar l = c.toLower();
    if (c == '"') {
      const int end = int(code.indexOf('"', i + 1));
      // An unclosed quote fails the section, which makes the constructor fall back to General for
      // the whole code.
      if (end < 0) return false;
      lit(code.mid(i + 1, end - i - 1));
      i = end + 1;
    } else if (c == '\\') {
      if (i + 1 >= n) return false;
      lit(QString(code[i + 1]));
      i += 2;
    } else if (c == '_') {
      if (i + 1 >= n) return false;
      // An underscore reserves the width of the character after it; in plain text that is a single
      // space.
      lit(QStringLiteral(" "));
      i += 2;
    } else if (c == '*') {
      if (i + 1 >= n) return false;
      i += 2;  // fills the cell's width; nothing in text
    } else if (c == '[') {
      const int end = int(code.indexOf(']', i + 1));
      if (end < 0) return false;
      const QString inner = code.mid(i + 1, end - i - 1);
      i = end + 1;
      const QString il = inner.toLower();
      if (il.startsWith('$')) {
        // The currency symbol runs up to the dash and the locale part after it is dropped:
        // [$€-407] yields a literal €, and [$-409] yields an empty one.
        const int dash = int(inner.indexOf('-'));
        lit(inner.mid(1, dash < 0 ? -1 : dash - 1));
      } else if (!il.isEmpty() && (il[0] == '<' || il[0] == '>' || il[0] == '=')) {
        // The operator takes one character, or two for forms such as <=, >= and <>; what follows
        // must be a number or the code fails.
        int k = 1;
        if (k < il.size() && (il[k] == '=' || (il[0] == '<' && il[k] == '>'))) ++k;
        bool ok = false;
        const double v = inner.mid(k).trimmed().toDouble(&ok);
        if (!ok) return false;
        sec.HasCondition = true;
        sec.CondOp = inner.left(k);
        sec.CondValue = v;
      } else if (!il.isEmpty() && (il[0] == 'h' || il[0] == 'm' || il[0] == 's') && il.count(il[0]) == il.size()) {
        // A bracket holding one repeated unit letter is an elapsed time. The width is the number
        // of letters, and the unit is stored in lowercase because later steps compare it with h, m
        // and s.
        sec.Toks.push_back({tElapsed, int(il.size()), QString(il[0])});
        sec.IsDate = sec.Elapsed = true;
      } else {
        // Bracket content that is no known color is dropped without failing the code.
        bool ok = false;
        const uint32_t color = NamedColor(inner, ok);
        if (ok) sec.HasColor = true, sec.Color = color;
      }
    } else if (code.mid(i, 7).compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) {
      sec.Toks.push_back({tGeneral, 0, {}});
      sec.HasGeneral = true;
      i += 7;
    } else if (code.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
      // Tested before the single date letters; otherwise the M in the marker would be read as a
      // month.
      sec.Toks.push_back({tAmPm, 0, code.mid(i, 5)});
      sec.IsDate = sec.Hour12 = true;
      i += 5;
    } else if (code.mid(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0) {
      sec.Toks.push_back({tAmPm, 0, code.mid(i, 3)});
      sec.IsDate = sec.Hour12 = true;
      i += 3;
    } else if (c == '0' || c == '#' || c == '?') {
      sec.Toks.push_back({c == '0' ? tZero : c == '#' ? tHash : tQuestion, 1, {}});
      ++i;
    } else if (c == '.') {
      sec.Toks.push_back({tPoint, 0, {}});
      ++i;
    } else if (c == ',') {
      sec.Toks.push_back({tComma, 0, {}});
      ++i;
    } else if (c == '%') {
      sec.Toks.push_back({tPercent, 0, {}});
      ++i;
    } else if (c == '@') {
      sec.Toks.push_back({tAt, 0, {}});
      sec.IsText = true;
      ++i;
    } else if ((c == 'E' || c == 'e') && i + 1 < n && (code[i + 1] == '+' || code[i + 1] == '-')) {
      // Text holds the letter and the sign, Width the number of exponent digits: E+00 gives "E+"
      // and 2. An e without a sign after it is an ordinary literal.
      TTok t{tExp, 0, QString(code[i]) + code[i + 1]};
      i += 2;
      while (i < n && (code[i] == '0' || code[i] == '#' || code[i] == '?')) ++t.Width, ++i;
      sec.Toks.push_back(t);
    } else if (l == 'y' || l == 'd' || l == 'h' || l == 's' || l == 'm') {
      const int k = repeat(l);
      // An m is taken as a month for now; whether it means minutes depends on its neighbors, which
      // are known only after the whole section is read.
      const TTokType t = l == 'y' ? tYear : l == 'd' ? tDay : l == 'h' ? tHour : l == 's' ? tSecond : tMonth;
      sec.Toks.push_back({t, k, {}});
      sec.IsDate = true;
    } else {
      lit(QString(c));
      ++i;
    }
  }
  if (!sec.IsDate) {
    // Commas: grouping between integer placeholders, scaling after the last one.
    bool seenPoint = false, seenExp = false;
    for (size_t k = 0; k < sec.Toks.size(); ++k) {
      TTok& t = sec.Toks[k];
      if (t.Type == tPoint) {
        // Only the first point separates the decimals; a later one, or one after the exponent, is
        // shown as written.
        if (seenPoint || seenExp) t = {tLit, 0, QStringLiteral(".")};
        seenPoint = true;
      } else if (t.Type == tExp) {
        seenExp = true;
      } else if (IsDigitTok(t.Type)) {
        if (seenExp) continue;
        if (seenPoint) ++sec.FracDigits;
        else ++sec.IntPlaceholders;
      } else if (t.Type == tPercent) {
        ++sec.Percent;
      } else if (t.Type == tComma) {
        // In #,##0 the comma has digits on both sides and turns grouping on; in 0,, each comma has
        // digits only before it and adds one division by 1000; with no digit before it, a comma is
        // plain text. Used commas become empty literals, so token positions stay put while the
        // loop runs.
        bool before = false, after = false;
        for (size_t j = 0; j < k; ++j)
          if (IsDigitTok(sec.Toks[j].Type)) before = true;
        size_t j = k + 1;
        while (j < sec.Toks.size() && sec.Toks[j].Type == tComma) ++j;
        if (j < sec.Toks.size() && IsDigitTok(sec.Toks[j].Type) && !seenPoint) after = true;
        if (before && after) sec.Grouping = true, t.Type = tLit, t.Text.clear();
        else if (before) ++sec.Scale, t.Type = tLit, t.Text.clear();
        else t = {tLit, 0, QStringLiteral(",")};
      }
    }
    sec.Exponent = seenExp;
  } else {
    // m after an hour or before a second is minutes; "." before zeros after a
    // second is a fraction of a second.
    for (size_t k = 0; k < sec.Toks.size(); ++k) {
      TTok& t = sec.Toks[k];
      // Only m and mm can mean minutes. The search looks past literals to the nearest other token
      // on each side, so mm is minutes in h:mm and in mm:ss but stays a month in yyyy-mm-dd.
      if (t.Type == tMonth && t.Width <= 2) {
        bool minute = false;
        for (size_t j = k; j-- > 0;) {
          const TTokType p = sec.Toks[j].Type;
          if (p == tHour || (p == tElapsed && sec.Toks[j].Text == "h")) minute = true;
          if (p != tLit) break;
        }
        for (size_t j = k + 1; j < sec.Toks.size() && !minute; ++j) {
          const TTokType p = sec.Toks[j].Type;
          if (p == tSecond || (p == tElapsed && sec.Toks[j].Text == "s")) minute = true;
          if (p != tLit) break;
        }
        if (minute) t.Type = tMinute;
      } else if (t.Type == tPoint && k > 0 && (sec.Toks[k - 1].Type == tSecond || sec.Toks[k - 1].Type == tElapsed)) {
        int w = 0;
        size_t j = k + 1;
        while (j < sec.Toks.size() && sec.Toks[j].Type == tZero) ++w, ++j;
        if (w > 0) {
          // The point takes over the zeros after it: ss.00 becomes a seconds token and one
          // fraction token of width 2. Zeros past the third are consumed too but add no precision.
          t = {tSubSecond, std::min(w, 3), {}};
          sec.Toks.erase(sec.Toks.begin() + long(k) + 1, sec.Toks.begin() + long(j));
          sec.SubSecond = std::min(w, 3);
        } else {
          t = {tLit, 0, QStringLiteral(".")};
        }
      } else if (t.Type == tPoint || t.Type == tComma || t.Type == tPercent || IsDigitTok(t.Type)) {
        // Number symbols have no numeric role in a date, so they are shown as text, like the
        // points in dd.mm.yyyy.
        t = {tLit, 0,
             t.Type == tPoint     ? QStringLiteral(".")
             : t.Type == tComma   ? QStringLiteral(",")
             : t.Type == tPercent ? QStringLiteral("%")
             : t.Type == tZero    ? QStringLiteral("0")
             : t.Type == tHash    ? QStringLiteral("#")
                                  : QStringLiteral("?")};
      }
    }
  }
  return true;
}

// Splits a day number into date parts, with weekday 0 for Sunday. In the 1904 system day 0 is 1
// January 1904.
void SerialToDate(long long day, bool date1904, int& y, int& m, int& d, int& weekday) {
  if (date1904) {
    const QDate q = QDate(1904, 1, 1).addDays(day);
    q.getDate(&y, &m, &d);
    weekday = q.dayOfWeek() % 7;
    return;
  }
  // Day 1 counts as a Sunday in the 1900 system. From day 61 on this agrees with the real
  // calendar: (61 + 6) % 7 is 4, and 1 March 1900 was a Thursday.
  weekday = int((day + 6) % 7);
  if (day == 0) {
    // Day 0 is shown as the zeroth of January 1900, and day 60 as 29 February 1900, a day that
    // spreadsheets count but the calendar lacks. QDate can hold neither, so the parts are set by
    // hand.
    y = 1900, m = 1, d = 0;
  } else if (day == 60) {
    y = 1900, m = 2, d = 29;
  } else {
    // The base moves back by one day after the extra leap day: day 59 is 28 February and day 61 is
    // 1 March 1900.
    const QDate q = day < 60 ? QDate(1899, 12, 31).addDays(day) : QDate(1899, 12, 30).addDays(day);
    q.getDate(&y, &m, &d);
  }
}

// Appends a number with at least `width` digits.
void AppendPadded(QString& out, long long v, int width) {
  char buf[24];
  int n = 0;
  // Negating in unsigned arithmetic keeps the smallest long long from overflowing.
  unsigned long long u = v < 0 ? 0ULL - (unsigned long long)v : (unsigned long long)v;
  do {
    buf[n++] = char('0' + u % 10);
    u /= 10;
  } while (u && n < 20);
  // The sign does not count toward the width: -5 with width 2 gives -05.
  if (v < 0) out += '-';
  for (int k = n; k < width; ++k) out += '0';
  while (n > 0) out += QChar(buf[--n]);
}

QString Pad(long long v, int width) {
  QString out;
  AppendPadded(out, v, width);
  return out;
}

QString NameAt(const QStringList& names, const char* const* english, int count, int i) {
  // A configured list is used only when it has exactly the expected number of names; otherwise the
  // English one is. The index must be below count.
  if (names.size() == count) return names[i];
  return QString::fromLatin1(english[i]);
}

QString FormatDate(const TSection& sec, double v, const TNumberFormatSettings& st, bool date1904) {
  // Negative serials have no date, and 2958465 is 31 December 9999 in the 1900 system; values
  // outside the range show as number signs.
  if (v < 0 || v > 2958465.99999999) return QStringLiteral("########");
  long long scale = 1;
  for (int k = 0; k < sec.SubSecond; ++k) scale *= 10;
  const long long perDay = 86400LL * scale;
  // The value is rounded once, to the smallest unit shown, before it is split. That way a carry
  // reaches every part: 0.999999 of a day is 86399.91 seconds, which becomes 86400 and shows as
  // 00:00:00 of the next day instead of a 60th second.
  const long long total = std::llround(v * double(perDay));
  const long long day = total / perDay;
  const long long inDay = total % perDay;
  const long long secs = inDay / scale, frac = inDay % scale;
  int y = 0, mo = 0, d = 0, wd = 0;
  SerialToDate(day, date1904, y, mo, d, wd);
  long long h = secs / 3600;
  const long long mi = secs / 60 % 60, s = secs % 60;
  QString out;
  out.reserve(24);
  for (const TTok& t : sec.Toks) {
    switch (t.Type) {
      case tLit: out += t.Text; break;
      // One or two letters give the last two digits of the year, three or more the full year.
      case tYear: AppendPadded(out, t.Width <= 2 ? y % 100 : y, t.Width <= 2 ? 2 : 4); break;
      case tMonth:
        if (t.Width == 1) AppendPadded(out, mo, 1);
        else if (t.Width == 2) AppendPadded(out, mo, 2);
        else if (t.Width == 3) out += NameAt(st.ShortMonthNames, EnglishShortMonths, 12, mo - 1);
        else if (t.Width == 4) out += NameAt(st.LongMonthNames, EnglishLongMonths, 12, mo - 1);
        else out += NameAt(st.LongMonthNames, EnglishLongMonths, 12, mo - 1).left(1);
        break;
      case tDay:
        if (t.Width == 1) AppendPadded(out, d, 1);
        else if (t.Width == 2) AppendPadded(out, d, 2);
        else if (t.Width == 3) out += NameAt(st.ShortDayNames, EnglishShortDays, 7, wd);
        else out += NameAt(st.LongDayNames, EnglishLongDays, 7, wd);
        break;
      case tHour: {
        long long hh = h;
        // On the 12-hour clock both 0 and 12 show as 12, and 13 shows as 1.
        if (sec.Hour12) hh = h % 12 == 0 ? 12 : h % 12;
        AppendPadded(out, hh, t.Width >= 2 ? 2 : 1);
        break;
      }
      case tMinute: AppendPadded(out, mi, t.Width >= 2 ? 2 : 1); break;
      case tSecond: AppendPadded(out, s, t.Width >= 2 ? 2 : 1); break;
      // The fraction is padded on the left: 5 hundredths must show as 05.
      case tSubSecond: out += st.DecimalSeparator + Pad(frac, t.Width); break;
      case tAmPm: {
        const bool pm = h >= 12;
        if (t.Text.size() == 3) {  // A/P keeps the case written
          const QChar c = pm ? t.Text[2] : t.Text[0];
          out += c;
        } else {
          out += pm ? st.PmText : st.AmText;
        }
        break;
      }
      case tElapsed: {
        // Elapsed units count from serial 0 and not from midnight, so 1.5 under [h] gives 36. The
        // smaller units still show their place within the hour or minute.
        long long e = t.Text == "h" ? total / (3600 * scale) : t.Text == "m" ? total / (60 * scale) : total / scale;
        out += Pad(e, t.Width);
        break;
      }
      default: break;
    }
  }
  return out;
}

// Formats the absolute value; the caller adds the minus. It reports through allZero that only
// zeros would be shown, so that -0.001 under 0.00 comes out as 0.00 without a sign.
QString FormatNumber(const TSection& sec, double v, const TNumberFormatSettings& st, bool& allZero) {
  double x = std::fabs(v);
  for (int k = 0; k < sec.Percent; ++k) x *= 100;
  for (int k = 0; k < sec.Scale; ++k) x /= 1000;
  if (!std::isfinite(x)) return QStringLiteral("########");
  std::string ip, fp;
  int exponent = 0;
  if (sec.Exponent) {
    const int ph = std::max(sec.IntPlaceholders, 1);
    bool allZeros = true;
    // Whether every placeholder before the exponent is a 0 decides how the exponent is chosen.
    for (const TTok& t : sec.Toks) {
      if (t.Type == tExp) break;
      if (t.Type == tHash || t.Type == tQuestion) allZeros = false;
    }
    if (x != 0) {
      int e = int(std::floor(std::log10(x)));
      for (int attempt = 0; attempt < 2; ++attempt) {
        // With zeros only, the mantissa fills all its integer places: 1234 under 00.0E+00 has e =
        // 3 and exponent 2, giving 12.3E+02. Otherwise the exponent is a multiple of the
        // placeholder count: 12345 under ##0.0E+0 gets exponent 3 and shows 12.3E+3.
        exponent = allZeros ? e - (ph - 1) : int(std::floor(double(e) / ph)) * ph;
        DecimalDigits(x / std::pow(10.0, exponent), sec.FracDigits, ip, fp);
        const int allowed = allZeros ? ph : ph;
        // 9.99 under 0.0E+00 rounds to 10.0, one digit too many; the second attempt uses exponent
        // 1 and gives 1.0E+01.
        if (int(ip.size()) > allowed) ++e;  // rounding carried into another digit
        else break;
      }
    } else {
      DecimalDigits(0, sec.FracDigits, ip, fp);
    }
  } else {
    DecimalDigits(x, sec.FracDigits, ip, fp);
  }
  allZero = ip.empty() && fp.find_first_not_of('0') == std::string::npos && !sec.HasGeneral;
  QString out;
  out.reserve(int(ip.size() + fp.size()) + 16);
  const int P = sec.IntPlaceholders;
  const int len = int(ip.size());
  int intSeen = 0, fracSeen = 0;
  bool pastPoint = false, pastExp = false, intDone = false;
  size_t lastFrac = fp.find_last_not_of('0');
  // Fraction placeholders written as # or ? show no digit past this position, so 12.50 under #.##
  // ends after the 5.
  const int lastNonZero = lastFrac == std::string::npos ? -1 : int(lastFrac);
  // Serves codes without an integer placeholder, such as .00, where 12.5 must still show its 12.
  // It is called before the point and before the exponent, and the flag keeps the digits from
  // appearing twice.
  auto emitWholeInt = [&] {
    if (intDone) return;
    intDone = true;
    if (P == 0) {
      out += sec.Grouping ? GroupDigits(ip, st.GroupSeparator) : QString::fromLatin1(ip.data(), int(ip.size()));
      return;
    }
  };
  for (const TTok& t : sec.Toks) {
    switch (t.Type) {
      case tLit: out += t.Text; break;
      case tPercent: out += '%'; break;
      case tGeneral: out += GeneralNumberText(x, st); break;
      case tPoint:
        if (P == 0) emitWholeInt();
        pastPoint = true;
        out += st.DecimalSeparator;
        break;
      case tExp: {
        if (P == 0) emitWholeInt();
        pastExp = true;
        out += t.Text[0];
        // A negative exponent shows its sign under both E+ and E-; a plus appears only when the
        // code asks for it.
        if (exponent < 0) out += '-';
        else if (t.Text[1] == '+') out += '+';
        out += Pad(std::abs(exponent), t.Width);
        break;
      }
      case tZero:
      case tHash:
      case tQuestion:
        if (pastExp) break;
        if (!pastPoint) {
          const int k = intSeen++;
          if (sec.Grouping) {
            // With grouping, the first placeholder prints the whole integer part and the others
            // print nothing, so literals between the placeholders come after all the digits.
            if (k > 0) break;
            // The whole integer part at the first placeholder: at least as many
            // digits as there are zeros from the first "0" on.
            int minDigits = 0, idx = 0;
            bool seenZero = false;
            for (const TTok& u : sec.Toks) {
              if (u.Type == tPoint || u.Type == tExp) break;
              if (!IsDigitTok(u.Type)) continue;
              if (u.Type == tZero) seenZero = true;
              if (seenZero) ++minDigits;
              ++idx;
            }
            std::string digits = ip;
            // 0,000 asks for four digits, so 12 is padded to 0012 and grouped as 0,012; #,##0 asks
            // for one.
            if (int(digits.size()) < minDigits) digits.insert(0, size_t(minDigits - int(digits.size())), '0');
            out += GroupDigits(digits, st.GroupSeparator);
            break;
          }
          const int pos = P - 1 - k;  // digit position from the right
          // Digits beyond the placeholders are not lost: 12345 under 000 prints 12 at the first
          // placeholder, then 3, 4 and 5 at their own.
          if (k == 0 && len > P) out += QString::fromLatin1(ip.data(), len - P);
          // Lines the digits up with the placeholders from the right, so literals can stand
          // between them: 5551234 under 000-0000 gives 555-1234. A negative index means the number
          // is shorter than the code, and the placeholder's kind decides between a zero, a space
          // and nothing.
          const int i = len - 1 - pos;
          if (i >= 0) out += QChar(ip[size_t(i)]);
          else if (t.Type == tZero) out += '0';
          else if (t.Type == tQuestion) out += ' ';
        } else {
          const int k = fracSeen++;
          if (k <= lastNonZero || t.Type == tZero) out += QChar(fp[size_t(k)]);
          else if (t.Type == tQuestion) out += ' ';
        }
        break;
      default: break;
    }
  }
  if (P == 0 && !intDone && !sec.HasGeneral) {
    // No placeholders at all: a number format of literals only shows them.
    bool anyDigit = false;
    for (const TTok& t : sec.Toks) anyDigit |= IsDigitTok(t.Type);
    if (anyDigit) out.prepend(QString::fromLatin1(ip.data(), int(ip.size())));
  }
  return out;
}

// Only literals and @ have a meaning for text. A section with no tokens, such as the last one of
// ;;;, therefore hides the text.
QString FormatText(const TSection& sec, const QString& text) {
  QString out;
  for (const TTok& t : sec.Toks) {
    if (t.Type == tLit) out += t.Text;
    else if (t.Type == tAt) out += text;
  }
  return out;
}

QString NumberToGeneralDigits(double v, int sig) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*e", sig - 1, v);
  return QString::fromLatin1(buf);
}

}  // namespace

// Rounds halves away from zero on the 15 digits that DecimalDigits sees: -2.5 at 0 digits gives
// -3. Negative digits round to the left of the point.
double RoundHalfAway(double v, int digits) {
  if (!std::isfinite(v) || v == 0) return v;
  // The digits are judged on 15 significant places, so a request for more decimals returns the
  // value unchanged.
  if (digits > 15) return v;
  if (digits < -308) return 0;
  std::string ip, fp;
  if (digits >= 0) {
    DecimalDigits(v, digits, ip, fp);
    // The extra 0 keeps a digit after the point when no decimals are asked for.
    std::string s = (ip.empty() ? "0" : ip) + "." + fp + "0";
    const double r = std::strtod(s.c_str(), nullptr);
    return v < 0 ? -r : r;
  }
  // 1250 at -2 digits becomes 12.5, rounds to 13 and is scaled back to 1300.
  double p = std::pow(10.0, -digits);
  DecimalDigits(v / p, 0, ip, fp);
  const double r = std::strtod(ip.empty() ? "0" : ip.c_str(), nullptr) * p;
  return v < 0 ? -r : r;
}

// The text for the General format, fitted to 11 characters without counting the minus sign.
QString GeneralNumberText(double v, const TNumberFormatSettings& st) {
  if (v == 0) return QStringLiteral("0");
  if (!std::isfinite(v)) return QStringLiteral("#NUM!");
  const double a = std::fabs(v);
  QString out;
  auto scientific = [&] {
    // "1.23457E+11": the mantissa gets what the 11 characters leave.
    std::string ip, fp;
    int e = int(std::floor(std::log10(a)));
    QString mant;
    for (int attempt = 0; attempt < 2; ++attempt) {
      const QString expText = QStringLiteral("E%1%2").arg(e < 0 ? '-' : '+').arg(Pad(std::abs(e), 2));
      // The 2 stands for the leading digit and the point. With E+11 taking four characters, five
      // decimals remain.
      const int decimals = std::max(0, 11 - 2 - int(expText.size()));
      DecimalDigits(a / std::pow(10.0, e), decimals, ip, fp);
      // Rounding can lift the mantissa to 10: 999999999999 first gives 10 with exponent 11, and
      // the second pass gives 1E+12.
      if (ip.size() > 1) {
        ++e;
        continue;
      }
      while (!fp.empty() && fp.back() == '0') fp.pop_back();
      mant = QString::fromLatin1(ip.empty() ? "0" : ip.c_str());
      if (!fp.empty()) mant += st.DecimalSeparator + QString::fromLatin1(fp.c_str());
      return mant + expText;
    }
    return NumberToGeneralDigits(a, 6);
  };
  if (a >= 1e11 || a < 1e-9) out = scientific();
  else {
    const int intDigits = a >= 1 ? int(std::floor(std::log10(a))) + 1 : 1;
    // The integer digits and the point come out of the 11 characters: 1234.56789 leaves six
    // decimals, and a third shows as 0.333333333.
    const int decimals = std::max(0, 11 - intDigits - 1);
    std::string ip, fp;
    DecimalDigits(a, decimals, ip, fp);
    while (!fp.empty() && fp.back() == '0') fp.pop_back();
    // Rounding can add a twelfth integer digit: 99999999999.7 becomes 100000000000, which no
    // longer fits and goes to scientific form.
    if (ip.size() > 11) out = scientific();
    else if (ip.empty() && fp.empty()) out = scientific();
    else {
      out = QString::fromLatin1(ip.empty() ? "0" : ip.c_str());
      if (!fp.empty()) out += st.DecimalSeparator + QString::fromLatin1(fp.c_str());
    }
  }
  return v < 0 ? '-' + out : out;
}

// An empty code and General are valid and need no sections. For any other code the sections are
// stored only when all of them were read, so a failure leaves the object as General with Valid
// false.
TCompiledNumberFormat::TCompiledNumberFormat(const QString& code) : code_(code), d_(std::make_unique<TData>()) {
  if (code.isEmpty() || code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) {
    d_->Valid = true;
    return;
  }
  int i = 0;
  const int n = int(code.size());
  std::vector<TSection> sections;
  for (;;) {
    TSection sec;
    // A code may hold up to four sections; a fifth makes it unreadable. A code ending in a
    // semicolon gets one more, empty section, which shows nothing for the values it covers.
    if (!ReadSection(code, i, sec) || sections.size() >= 4) return;  // read as General
    sections.push_back(std::move(sec));
    if (i >= n) break;
    ++i;  // ";"
  }
  d_->Sections = std::move(sections);
  d_->Valid = true;
  d_->General = false;
}

TCompiledNumberFormat::~TCompiledNumberFormat() = default;

bool TCompiledNumberFormat::Valid() const { return d_->Valid; }

// Judged by the first section alone; a General or unreadable code has none and is no date.
bool TCompiledNumberFormat::IsDate() const { return !d_->Sections.empty() && d_->Sections[0].IsDate; }

TDisplayed TCompiledNumberFormat::Format(const TCellValue& value, const TNumberFormatSettings& st,
                                         bool date1904) const {
  TDisplayed out;
  switch (value.Kind) {
    case TCellKind::Empty: return out;
    case TCellKind::Boolean:
      out.Text = value.Number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
      return out;
    case TCellKind::Error: out.Text = value.Text; return out;
    case TCellKind::Text:
    case TCellKind::RichText: {
      const auto& secs = d_->Sections;
      // The fourth section is for text whether or not it holds an @; with fewer sections, the last
      // one that holds an @ is used. Without either, the text is shown as it is.
      const TSection* s = nullptr;
      if (secs.size() == 4) s = &secs[3];
      else
        for (const TSection& x : secs)
          if (x.IsText) s = &x;
      if (!s) {
        out.Text = value.Text;
        return out;
      }
      out.Text = FormatText(*s, value.Text);
      out.HasColor = s->HasColor, out.Color = s->Color;
      return out;
    }
    case TCellKind::Number: break;
  }
  const double v = value.Number;
  const auto& secs = d_->Sections;
  // Sections that numbers may use: a closing @ section is left out when others precede it, and a
  // fourth section is cut off. A lone @ section leaves numbers to General.
  std::vector<const TSection*> numeric;
  for (const TSection& s : secs)
    if (!(s.IsText && &s == &secs.back() && secs.size() > 1)) numeric.push_back(&s);
  if (secs.size() == 4) numeric.resize(3);
  if (d_->General || numeric.empty() || (numeric.size() == 1 && numeric[0]->IsText)) {
    out.Text = GeneralNumberText(v, st);
    return out;
  }
  const TSection* s = nullptr;
  // Stays true for a single section, so -5 under 0.00 keeps its minus, and for a condition with a
  // positive bound: -5 under [<100]0 shows -5.
  bool showSign = true;
  // Conditions on either of the first two sections replace the choice by sign; a third section
  // then takes what neither matched.
  const bool conditional = numeric[0]->HasCondition || (numeric.size() > 1 && numeric[1]->HasCondition);
  if (conditional) {
    if (numeric[0]->Matches(v)) s = numeric[0];
    else if (numeric.size() > 1 && numeric[1]->HasCondition && numeric[1]->Matches(v)) s = numeric[1];
    else if (numeric.size() > 2) s = numeric[2];
    else if (numeric.size() == 2 && !numeric[1]->HasCondition) s = numeric[1];
    // No section accepts the value, as with 50 under [>100]0.
    if (!s) {
      out.Text = QStringLiteral("########");
      return out;
    }
    // A section for negative numbers by its condition shows no sign of its own.
    showSign = !(s->HasCondition && (s->CondOp == "<" || s->CondOp == "<=") && s->CondValue <= 0);
  } else if (v < 0 && numeric.size() >= 2) {
    s = numeric[1];
    // The second section writes its own sign or brackets: -5 under 0;(0) shows (5).
    showSign = false;
  } else if (v == 0 && numeric.size() >= 3) {
    s = numeric[2];
  } else {
    s = numeric[0];
  }
  out.HasColor = s->HasColor, out.Color = s->Color;
  if (s->IsDate) {
    out.Text = FormatDate(*s, v, st, date1904);
    return out;
  }
  bool allZero = false;
  out.Text = FormatNumber(*s, v, st, allZero);
  if (v < 0 && showSign && !allZero) out.Text.prepend('-');
  return out;
}

// Returns one shared compiled format per code. The lock covers both lookup and compilation, and
// clearing a full cache does not hurt holders of a format, since they share its ownership.
std::shared_ptr<const TCompiledNumberFormat> CompiledNumberFormat(const QString& code) {
  static std::mutex lock;
  static QHash<QString, std::shared_ptr<const TCompiledNumberFormat>> cache;
  std::lock_guard guard(lock);
  auto it = cache.find(code);
  if (it != cache.end()) return it.value();
  if (cache.size() > 4096) cache.clear();
  auto f = std::make_shared<const TCompiledNumberFormat>(code);
  cache.insert(code, f);
  return f;
}

// Carries over the separators and the short date pattern; the other settings keep their defaults.
TNumberFormatSettings NumberFormatSettings(const TFormatSettings& formats) {
  TNumberFormatSettings st;
  st.DecimalSeparator = QChar::fromLatin1(formats.DecimalSeparator);
  st.GroupSeparator = QChar::fromLatin1(formats.ThousandSeparator);
  // "dd/MM/yyyy" with its date separator: a spreadsheet code shows the
  // separator as a literal.
  QString code;
  bool quoted = false;
  for (char c : formats.ShortDateFormat) {
    // Either quote character opens or closes quoted text in the source pattern and becomes a
    // double quote, the only one ReadSection knows.
    if (c == '\'' || c == '"') {
      code += '"';
      quoted = !quoted;
    } else if (quoted) {
      code += QChar::fromLatin1(c);
    } else if (c == 'M') {
      code += 'm';
    } else if (c == '/') {
      // The backslash makes the separator a literal even where it has a meaning in a code, as a
      // point or comma does.
      code += '\\';
      code += QChar::fromLatin1(formats.DateSeparator);
    } else {
      code += QChar::fromLatin1(c);
    }
  }
  // An empty pattern leaves the default short date code in place.
  if (!code.isEmpty()) st.ShortDateCode = code;
  return st;
}

// Built-in formats 14 and 22 follow the configured short date, and 5 to 8 use fixed codes without
// a currency symbol. Other built-in numbers use the table, then the format's own code, then
// General. A negative id means a custom code, taken as it stands.
QString NumberFormatCode(const TNumberFormat& format, const TNumberFormatSettings& settings) {
  if (format.BuiltinId == 14) return settings.ShortDateCode;
  if (format.BuiltinId == 22) return settings.ShortDateCode + QStringLiteral(" h:mm");
  if (format.BuiltinId >= 0) {
    if (format.BuiltinId >= 5 && format.BuiltinId <= 8) {
      static const char* const money[] = {"#,##0;-#,##0", "#,##0;[Red]-#,##0", "#,##0.00;-#,##0.00",
                                          "#,##0.00;[Red]-#,##0.00"};
      return QString::fromLatin1(money[format.BuiltinId - 5]);
    }
    const QString code = BuiltinNumberFormatCode(format.BuiltinId);
    if (!code.isEmpty()) return code;
    return format.Code.isEmpty() ? QStringLiteral("General") : format.Code;
  }
  return format.Code;
}

QString DisplayText(const TCellValue& value, const QString& code, const TNumberFormatSettings& settings,
                    bool date1904) {
  if (value.Kind == TCellKind::Text || value.Kind == TCellKind::RichText) {
    // Text can only be changed by an @ or by a fourth section, which takes three semicolons.
    // Without them the text is returned before any format is looked up.
    if (!code.contains('@') && code.count(';') < 3) return value.Text;
  }
  // Callers format many values with one code in a row: the last code of
  // this thread is at hand without the shared cache.
  thread_local QString lastCode;
  thread_local std::shared_ptr<const TCompiledNumberFormat> lastFormat;
  // The null test covers the first call on a thread, when an empty code would otherwise equal the
  // empty lastCode and leave no format to use.
  if (!lastFormat || lastCode != code) {
    lastFormat = CompiledNumberFormat(code);
    lastCode = code;
  }
  return lastFormat->Format(value, settings, date1904).Text;
}

QString DisplayText(const TCellValue& value, const TNumberFormat& format, const TNumberFormatSettings& settings,
                    bool date1904) {
  return DisplayText(value, NumberFormatCode(format, settings), settings, date1904);
}

// The sheet must belong to a workbook, because the cell's format and the date system are read from
// it. A cell that does not exist gives an empty string.
QString DisplayText(const TWorksheet& sheet, int row, int col, const TNumberFormatSettings& settings) {
  const TCell* c = sheet.Cell(row, col);
  if (!c) return {};
  const TWorkbook* wb = sheet.Workbook();
  const TNumberFormat& nf = wb->Format(c->Format).NumberFormat;
  return DisplayText(c->Value, nf, settings, wb->Date1904);
}

}  // namespace ulvek
