#include "data/numbers/FormatSettings.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "data/numbers/SessionFormat.h"
#include "data/text/TextUtils.h"

namespace ulvek {
namespace {

std::mutex& SettingsMutex() {
  static std::mutex m;
  return m;
}

TFormatSettings& SessionSettings() {
  static TFormatSettings s = CzechFormatSettings();
  return s;
}

inline bool IsFormatLetter(QChar c) { return c.isLetter(); }

char AsciiOr(const QString& s, char fallback) {
  if (s.size() == 1 && s[0].unicode() < 128) return static_cast<char>(s[0].unicode());
  return fallback;
}

// The all-digit short date of a locale whose short form names the month or
// the day (the C locale's "d MMM yyyy"): day, month and year in the
// locale's order, joined by the mark.
std::string NumericShortDate(const QString& format, char mark) {
  std::vector<std::pair<qsizetype, const char*>> fields;
  for (auto [letter, field] : {std::pair{'d', "dd"}, std::pair{'M', "MM"}, std::pair{'y', "yyyy"}}) {
    const qsizetype at = format.indexOf(QLatin1Char(letter));
    fields.emplace_back(at < 0 ? format.size() + fields.size() : at, field);
  }
  std::sort(fields.begin(), fields.end());
  std::string result;
  for (const auto& f : fields) {
    if (!result.empty()) result += mark;
    result += f.second;
  }
  return result;
}

}  // namespace

TFormatSettings CzechFormatSettings() {
  TFormatSettings s;
  s.DecimalSeparator = ',';
  s.ThousandSeparator = ' ';
  s.DateSeparator = '.';
  s.TimeSeparator = ':';
  s.ShortDateFormat = "dd.MM.yyyy";
  s.LongTimeFormat = "H:mm:ss";
  return s;
}

TFormatSettings EnglishFormatSettings() {
  TFormatSettings s;
  s.DecimalSeparator = '.';
  s.ThousandSeparator = ',';
  s.DateSeparator = '/';
  s.TimeSeparator = ':';
  s.ShortDateFormat = "dd/MM/yyyy";
  s.LongTimeFormat = "HH:mm:ss";
  return s;
}

std::string LocaleDateSeparator(const QLocale& locale) {
  const QString format = locale.dateFormat(QLocale::ShortFormat);
  qsizetype i = 0;
  while (i < format.size() && IsFormatLetter(format[i])) ++i;  // the first field
  qsizetype start = i;
  while (i < format.size() && !IsFormatLetter(format[i]) && format[i] != QLatin1Char('\'')) ++i;
  if (i == start) return "/";
  return StringToUTF8Text(format.mid(start, i - start));
}

TFormatSettings FormatSettingsFromLocale(const QLocale& locale) {
  TFormatSettings s;
  s.DecimalSeparator = AsciiOr(locale.decimalPoint(), ',');
  s.ThousandSeparator = AsciiOr(locale.groupSeparator(), ' ');
  const QString localeFormat = locale.dateFormat(QLocale::ShortFormat);
  std::string format = StringToUTF8Text(localeFormat);
  // two-digit years are ambiguous in stored texts: write four
  if (format.find("yyyy") == std::string::npos) ReplaceAllInPlace(format, "yy", "yyyy");
  s.ShortDateFormat = format;
  std::string separator = LocaleDateSeparator(locale);
  s.DateSeparator = separator.empty() ? '/' : separator[0];
  // dates in texts and file names are all digits
  if (localeFormat.contains(QLatin1String("MMM")) || localeFormat.contains(QLatin1String("ddd"))) {
    // the locale's separator when it is a mark, else "/"
    const char sep = s.DateSeparator;
    s.DateSeparator = (sep == '.' || sep == '/' || sep == '-') ? sep : '/';
    s.ShortDateFormat = NumericShortDate(localeFormat, s.DateSeparator);
  }
  s.TimeSeparator = ':';
  s.LongTimeFormat = "H:mm:ss";
  return s;
}

TFormatSettings LocalFormatSettings() {
  std::lock_guard lock(SettingsMutex());
  return SessionSettings();
}

void SetLocalFormatSettings(const TFormatSettings& settings) {
  std::lock_guard lock(SettingsMutex());
  SessionSettings() = settings;
}

void AdjustDateFormatSettings(TFormatSettings& settings, std::string_view localeDateSeparator) {
  settings.ThousandSeparator = ' ';
  if (localeDateSeparator.size() <= 1) return;
  RawUTF8 trimmed = TrimUTF8(localeDateSeparator);
  char c = trimmed.empty() ? localeDateSeparator[0] : trimmed[0];
  ReplaceAllInPlace(settings.ShortDateFormat, localeDateSeparator, std::string(1, c));
  settings.DateSeparator = c;
}

TFormatSettings SessionFormatSettings(const QLocale& system) {
  TFormatSettings s = FormatSettingsFromLocale(system);
  AdjustDateFormatSettings(s, LocaleDateSeparator(system));
  // a system set to no language (the C or POSIX locale) has no date of its
  // own (it names the month): dates are written as the Czech program's are
  if (system.language() == QLocale::C) {
    const TFormatSettings czech = CzechFormatSettings();
    s.ShortDateFormat = czech.ShortDateFormat;
    s.DateSeparator = czech.DateSeparator;
  }
  return s;
}

void AdjustDateFormatSettings() { SetLocalFormatSettings(SessionFormatSettings(QLocale::system())); }

}  // namespace ulvek
