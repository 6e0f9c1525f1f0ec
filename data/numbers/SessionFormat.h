#pragma once
// The session's local format as start-up takes it from the system locale.

#include <QLocale>

#include "data/numbers/FormatSettings.h"

namespace ulvek {

// The formats of the system locale, adjusted (AdjustDateFormatSettings); the
// C locale, which names no language, gives the Czech date format.
TFormatSettings SessionFormatSettings(const QLocale& system);

}  // namespace ulvek
