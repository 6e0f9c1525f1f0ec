#pragma once
// Qt's own texts (file dialogs, standard buttons, context menus of edits) in
// the program's language: the translations Debian ships for Qt
// (qt6-translations-l10n), loaded for the chosen language and replaced when
// it changes.

#include <QString>

#include "data/base/UlvekTypes.h"

namespace ulvek {

// The locale name of a program language code ("CZ" -> "cs", "EN" -> "en").
QString QtLocaleOfLanguage(const RawUTF8& language);

// Installs Qt's translations for the language in place of the previous ones;
// false when Qt has none for it (its texts then stay English).
bool UseQtTranslations(const RawUTF8& language);

}  // namespace ulvek
