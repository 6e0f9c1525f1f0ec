/*
 * Writes dates and times as text by the letter patterns in TFormatSettings and reads numeric dates
 * back. FormatDateTime extends FormatDate with a time part, and both walk their pattern run by
 * run: a quoted literal is copied, a separator sign gives way to the configured one, and a run of
 * one letter becomes a number or a name according to its length. ParseDateText uses the date
 * pattern only for the order of day, month and year. The language functions and ConvertDateText
 * add just the choice of settings.
 */
#include "data/numbers/DateUtils.h"

#include <QLocale>
#include <charconv>
#include <vector>

#include "data/text/TextUtils.h"

namespace ulvek {
namespace {

// Pads with zeros but never cuts: at width 2, 7 gives "07" and 123 stays "123".
void AppendNumber(std::string& out, int value, int width) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < width) out.append(static_cast<size_t>(width) - s.size(), '0');
  out += s;
}

// Length of the run of the same letter (case ignored) starting at i.
size_t RunLength(std::string_view f, size_t i) {
  char c = static_cast<char>(std::tolower(static_cast<unsigned char>(f[i])));
  size_t n = 1;
  while (i + n < f.size() && std::tolower(static_cast<unsigned char>(f[i + n])) == c) ++n;
  return n;
}

// Copies a quoted literal starting at i (f[i] is the quote); returns the position after it.
size_t CopyQuoted(std::string_view f, size_t i, std::string& out) {
  char q = f[i];
  size_t end = f.find(q, i + 1);
  // A quote that is never closed takes the rest of the pattern as its literal.
  if (end == std::string_view::npos) end = f.size();
  out.append(f.substr(i + 1, end - i - 1));
  return end < f.size() ? end + 1 : end;
}

// With "." as DateSeparator, 5 March 2024 by "dd/mm/yyyy" gives "05.03.2024".
std::string FormatDatePart(const QDate& date, std::string_view f, const TFormatSettings& s) {
  std::string out;
  // The C locale makes day and month names English whatever the settings say.
  const QLocale c = QLocale::c();
  for (size_t i = 0; i < f.size();) {
    char ch = f[i];
    if (ch == '\'' || ch == '"') {
      i = CopyQuoted(f, i, out);
      continue;
    }
    if (ch == '/') {
      out += s.DateSeparator;
      ++i;
      continue;
    }
    size_t n = RunLength(f, i);
    switch (std::tolower(static_cast<unsigned char>(ch))) {
      case 'd':
        if (n <= 2) AppendNumber(out, date.day(), static_cast<int>(n));
        else out += StringToUTF8Text(c.dayName(date.dayOfWeek(), n == 3 ? QLocale::ShortFormat : QLocale::LongFormat));
        break;
      case 'm':
        if (n <= 2) AppendNumber(out, date.month(), static_cast<int>(n));
        else out += StringToUTF8Text(c.monthName(date.month(), n == 3 ? QLocale::ShortFormat : QLocale::LongFormat));
        break;
      case 'y':
        // One or two letters give the last two digits: 2005 becomes "05".
        if (n <= 2) AppendNumber(out, date.year() % 100, 2);
        else AppendNumber(out, date.year(), 4);
        break;
      default: out.append(f.substr(i, n));
    }
    i += n;
  }
  return out;
}

std::string FormatTimePart(const QTime& time, std::string_view f, const TFormatSettings& s) {
  std::string out;
  for (size_t i = 0; i < f.size();) {
    char ch = f[i];
    if (ch == '\'' || ch == '"') {
      i = CopyQuoted(f, i, out);
      continue;
    }
    if (ch == ':') {
      out += s.TimeSeparator;
      ++i;
      continue;
    }
    size_t n = RunLength(f, i);
    int width = n >= 2 ? 2 : 1;
    switch (std::tolower(static_cast<unsigned char>(ch))) {
      case 'h': AppendNumber(out, time.hour(), width); break;
      // This pattern describes a time alone, so "m" means minutes here and not the month.
      case 'm':
      case 'n': AppendNumber(out, time.minute(), width); break;
      case 's': AppendNumber(out, time.second(), width); break;
      case 'z': AppendNumber(out, time.msec(), 3); break;
      default: out.append(f.substr(i, n));
    }
    i += n;
  }
  return out;
}

}  // namespace

QDate ZeroDate() { return QDate(1899, 12, 30); }

// Takes a bare two-letter code in either case: "en" matches, "en-GB" does not.
bool UsesEnglishFormat(std::string_view language) {
  if (language.size() != 2) return false;
  const RawUTF8 lang = UpperCaseUTF8(language);
  return lang == "EN" || lang == "IE" || lang == "MT";
}

QString FormatDate(const QDate& date, const TFormatSettings& settings) {
  if (!date.isValid()) return {};
  return UTF8ToText(FormatDatePart(date, settings.ShortDateFormat, settings));
}

QString FormatDateTime(const QDateTime& dateTime, const TFormatSettings& settings) {
  if (!dateTime.isValid()) return {};
  QString text = FormatDate(dateTime.date(), settings);
  const QTime t = dateTime.time();
  // Exactly midnight counts as no time given, so only the date comes out.
  if (t.hour() == 0 && t.minute() == 0 && t.second() == 0 && t.msec() == 0) return text;
  return text + QLatin1Char(' ') + UTF8ToText(FormatTimePart(t, settings.LongTimeFormat, settings));
}

std::optional<QDate> ParseDateText(std::string_view text, const TFormatSettings& settings) {
  // the order of day, month and year in the format
  std::vector<char> order;
  for (char ch : settings.ShortDateFormat) {
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if ((c == 'd' || c == 'm' || c == 'y') && std::find(order.begin(), order.end(), c) == order.end())
      order.push_back(c);
  }
  if (order.size() != 3) order = {'d', 'm', 'y'};
  std::vector<std::string_view> groups;
  // Every non-digit separates groups and reading stops at the third, so "5.3.24 10:30" in day,
  // month, year order gives 5, 3 and 24, and the time is ignored.
  for (size_t i = 0; i < text.size() && groups.size() < 3;) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    groups.push_back(text.substr(start, i - start));
  }
  if (groups.size() < 3) return std::nullopt;
  int day = 0, month = 0, year = 0;
  for (size_t k = 0; k < 3; ++k) {
    std::string_view g = groups[k];
    // At most four digits also keeps the number far inside the range of int, so from_chars cannot
    // overflow.
    if (g.size() > 4) return std::nullopt;
    int v = 0;
    std::from_chars(g.data(), g.data() + g.size(), v);
    // A year of one or two digits is placed around 50: 49 becomes 2049 and 50 becomes 1950, while
    // longer ones are taken as written.
    if (order[k] == 'd') day = v;
    else if (order[k] == 'm') month = v;
    else year = g.size() <= 2 ? (v < 50 ? 2000 + v : 1900 + v) : v;
  }
  QDate date(year, month, day);
  if (!date.isValid()) return std::nullopt;
  return date;
}

RawUTF8 DateToLangText(std::string_view language, const QDate& date, const TTextContext& text) {
  return StringToUTF8Text(FormatDate(date, text.FormatsFor(language)));
}

RawUTF8 DateTimeToLangText(std::string_view language, const QDateTime& dateTime, const TTextContext& text) {
  return StringToUTF8Text(FormatDateTime(dateTime, text.FormatsFor(language)));
}

// Unreadable text does not come out empty: it becomes ZeroDate, so "x" gives 30 December 1899 in
// the target format.
QString ConvertDateText(std::string_view text, const TFormatSettings& source, const TFormatSettings& target) {
  return FormatDate(ParseDateText(text, source).value_or(ZeroDate()), target);
}

}  // namespace ulvek
