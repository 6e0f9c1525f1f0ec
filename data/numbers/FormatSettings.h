#pragma once
// The number and date formats of the session: the local one (from the
// user's locale, adjusted at start-up) and the English one used for the
// data languages "EN", "IE" and "MT". Routines that write numbers or dates
// take one explicitly; the defaults read these two.
//
// Date formats use the tokens d, dd, M, MM (m, mm also read as month),
// yy, yyyy; time formats h, hh, H, HH, m/n, mm/nn, s, ss. A "/" in a date
// format stands for the date separator, a ":" in a time format for the time
// separator; text in apostrophes or double quotes is copied.

#include <QLocale>
#include <string>
#include <string_view>

namespace ulvek {

struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ' ';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "dd/MM/yyyy";
  std::string LongTimeFormat = "HH:mm:ss";
};

TFormatSettings CzechFormatSettings();    // 3,5 and 31.12.2024
TFormatSettings EnglishFormatSettings();  // 3.5 and 31/12/2024
// The formats of a locale (decimal mark, short date format and separator).
TFormatSettings FormatSettingsFromLocale(const QLocale& locale);

// The session's local format (Czech until start-up sets it). Copies; safe
// from any thread.
TFormatSettings LocalFormatSettings();
void SetLocalFormatSettings(const TFormatSettings& settings);

// Start-up adjustment of the local format: the thousand separator becomes a
// blank; a date separator of more than one character (". ") is trimmed to
// its first character, in the separator and in the short date format.
void AdjustDateFormatSettings(TFormatSettings& settings, std::string_view localeDateSeparator);
// The same for the session's local format, read from the system locale.
void AdjustDateFormatSettings();

// The date separator a locale writes in its short date format (". " in
// Slovak, "." in Czech, "/" in English); "/" when none is found.
std::string LocaleDateSeparator(const QLocale& locale);

}  // namespace ulvek
