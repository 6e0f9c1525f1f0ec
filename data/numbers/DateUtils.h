#pragma once
// Dates written in the format that belongs to the language of the data, and
// date texts read and rewritten between formats.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>
#include <string_view>

#include "data/base/UlvekTypes.h"
#include "data/numbers/FormatSettings.h"
#include "data/text/TextContext.h"

namespace ulvek {

// Day 0 of the program's dates: 30 December 1899.
QDate ZeroDate();

// True for "EN", "IE" and "MT" (in any case). The formats that belong to a
// language are TTextContext::FormatsFor (data/text/TextContext.h).
bool UsesEnglishFormat(std::string_view language);

// The date in the settings' short date format.
QString FormatDate(const QDate& date, const TFormatSettings& settings);
// Short date, then the long time unless the time is midnight.
QString FormatDateTime(const QDateTime& dateTime, const TFormatSettings& settings);
// Reads a date written in the settings' short date format (day, month and
// year in its order, separated by any non-digits; a two-digit year is
// 19xx from 50 on, else 20xx). nullopt when unreadable.
std::optional<QDate> ParseDateText(std::string_view text, const TFormatSettings& settings);

// In the formats of the language (the context's own when empty): English or the context's.
RawUTF8 DateToLangText(std::string_view language, const QDate& date, const TTextContext& text);
RawUTF8 DateTimeToLangText(std::string_view language, const QDateTime& dateTime, const TTextContext& text);
// Read with the source settings (day 0 when unreadable), written in the target's short date format.
QString ConvertDateText(std::string_view text, const TFormatSettings& source, const TFormatSettings& target);

}  // namespace ulvek
