/*
 * Maps a program language code to a Qt locale and swaps the application's single qtbase translator
 * to match. The old translator goes before the new one is tried, so a failed load leaves none
 * installed.
 */
#include "server/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace ulvek {

QString QtLocaleOfLanguage(const RawUTF8& language) {
  // the program's codes are mostly countries; these differ from the language's name
  static const std::pair<const char*, const char*> differing[] = {
      {"CZ", "cs"}, {"DK", "da"}, {"EE", "et"}, {"GR", "el"}, {"SE", "sv"}, {"SI", "sl"},
      {"UA", "uk"}, {"JP", "ja"}, {"CN", "zh_CN"}, {"KR", "ko"}, {"BR", "pt_BR"}};
  // Trimming and upper-casing let " cz " match CZ and give cs; a code outside the table, such as
  // DE, ends as de.
  const QString code = QString::fromStdString(language).trimmed().toUpper();
  for (const auto& [program, locale] : differing)
    if (code == QLatin1String(program)) return QString::fromLatin1(locale);
  return code.toLower();
}

bool UseQtTranslations(const RawUTF8& language) {
  auto* app = QCoreApplication::instance();
  if (!app) return false;
  // one translator for the whole program, owned by the application object
  static QPointer<QTranslator> installed;
  // The guarded pointer turns null when the application object deletes its child, so a later call
  // cannot delete it twice.
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
  }
  auto* translator = new QTranslator(app);
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!translator->load(QLocale(QtLocaleOfLanguage(language)), QStringLiteral("qtbase"), QStringLiteral("_"),
                        folder)) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  installed = translator;
  return true;
}

}  // namespace ulvek
