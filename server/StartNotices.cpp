/*
 * Builds the caption and text of notices about a refused keys.json, an unreadable settings file
 * and an unusable local data file, in Czech or English. Each notice function picks the language
 * once and returns a finished pair of strings; nothing is shown, logged or stored here. Reasons
 * arrive in English and go through StartReasonIn only on the Czech branch, which looks them up in
 * a table of patterns. The functions share no changing state, so they may be called in any order.
 */
#include "server/StartNotices.h"

#include <QRegularExpression>

namespace ulvek {
namespace {

// An empty language counts as Czech, so a notice can be built before a language is known. The
// comparison is exact: "cz" or any other code gives English.
bool Czech(const RawUTF8& language) { return language.empty() || language == "CZ"; }

// English reasons (a regular expression; its groups go into the Czech text as %1, %2)
struct TReason {
  const char* English;
  const char* Czech;
};
// The patterns must follow the wording of the English reasons; one that no longer matches appears
// in English inside the Czech notice. Literal brackets and dots are escaped, since a bare bracket
// would open a group that the Czech text has no place for.
constexpr TReason kReasons[] = {
    // keys.json
    {R"(keys\.json is not a regular file)", "keys.json není obyčejný soubor"},
    {R"(keys\.json is ignored: (.*))", "keys.json se nepoužije: %1"},
    {R"(other users may read or change it \(use mode 600\))",
     "jiní uživatelé jej mohou číst nebo měnit (nastavte mu práva 600)"},
    {R"(it belongs to another user)", "patří jinému uživateli"},
    {R"(not a JSON object \(invalid JSON at byte (\d+)\))", "není to objekt JSON (chybný JSON na bajtu %1)"},
    {R"(not a JSON object)", "není to objekt JSON"},
    {R"((\S+) must be a text)", "%1 musí být text"},
    {R"((\S+) must be a 32-bit unsigned number)", "%1 musí být 32bitové číslo bez znaménka"},
    {R"(unknown member (.*))", "neznámá položka %1"},
    {R"(the scrambler keys must not be empty)", "klíče šifrování nesmějí být prázdné"},
    // the settings file
    {R"(it is not a JSON object)", "není to objekt JSON"},
    {R"(it holds no access string \("accstring"\))", "neobsahuje přístupový řetězec (\"accstring\")"},
    {R"(its access string \("accstring"\) is blank)", "jeho přístupový řetězec (\"accstring\") je prázdný"},
    {R"(it is not a regular file)", "není to obyčejný soubor"},
    // the local data file
    {R"(it cannot be read)", "nelze jej přečíst"},
    {R"(it is empty)", "je prázdný"},
    {R"(its compressed content is damaged \(or it was written with other keys\))",
     "jeho komprimovaný obsah je poškozený (nebo byl zapsán jinými klíči)"},
    {R"(it holds no database)", "neobsahuje databázi"},
    {R"(a folder lies in its place)", "na jeho místě leží složka"},
};

}  // namespace

QString StartReasonIn(const RawUTF8& language, const QString& reason) {
  if (!Czech(language)) return reason;
  for (const TReason& r : kReasons) {
    // The anchors demand a match of the whole reason. Without them "not a JSON object" would also
    // be found inside "it is not a JSON object", and the order of the table would decide the
    // result.
    const QRegularExpression re(QStringLiteral("^") + QString::fromUtf8(r.English) + QStringLiteral("$"));
    const QRegularExpressionMatch m = re.match(reason);
    if (!m.hasMatch()) continue;
    // Each entry has at most one group, so the loop below runs once or not at all. "keys.json is
    // ignored: it belongs to another user" captures "it belongs to another user", which the inner
    // call turns into "patří jinému uživateli". A captured byte number such as 12 matches no entry
    // and comes back unchanged. The recursion ends because a captured part is always shorter than
    // the reason around it.
    QString text = QString::fromUtf8(r.Czech);
    // a group may itself be a known reason ("keys.json is ignored: <reason>")
    for (int g = 1; g <= m.lastCapturedIndex(); ++g) text = text.arg(StartReasonIn(language, m.captured(g)));
    return text;
  }
  return reason;
}

// The reason is followed directly by a full stop, so it should come without one of its own.
TStartNotice KeysRefusedNotice(const RawUTF8& language, const QString& reason) {
  if (Czech(language))
    return {QStringLiteral("Soubor keys.json se nepoužije"),
            StartReasonIn(language, reason) +
                QStringLiteral(".\n\nProgram používá své vestavěné klíče a adresu centrálního serveru, dokud soubor "
                               "nebude opraven, a nastavení se do té doby neukládá.")};
  return {QStringLiteral("keys.json is ignored"),
          reason + QStringLiteral(".\n\nThe program uses its built-in keys and central server address until the file "
                                  "is mended, and the settings are not saved meanwhile.")};
}

TStartNotice SettingsNotReadNotice(const RawUTF8& language, const QString& file, const QString& reason,
                                   const QString& keptAs) {
  if (Czech(language)) {
    // Both values go into one arg call, which fills the places in a single pass: a file name that
    // contains "%2" stays as it is. With chained calls the reason would land inside the name.
    QString text = QStringLiteral("Soubor nastavení %1 nelze přečíst: %2.").arg(file, StartReasonIn(language, reason));
    if (!keptAs.isEmpty())
      text += QStringLiteral("\n\nByl uschován jako %1 a program začíná s výchozím nastavením (připojení k "
                             "centrálnímu serveru).")
                  .arg(keptAs);
    else text += QStringLiteral("\n\nProgram zatím používá výchozí nastavení (připojení k centrálnímu serveru).");
    return {QStringLiteral("Nastavení nebylo načteno"), text};
  }
  QString text = QStringLiteral("The settings file %1 could not be read: %2.").arg(file, reason);
  // The added sentence fills its own %1 before it is appended, so its numbering starts afresh and
  // the file name and reason already in the text are not searched for places again.
  if (!keptAs.isEmpty())
    text += QStringLiteral(
                "\n\nIt was kept as %1, and the program starts from the default settings "
                "(the central server's connection).")
                .arg(keptAs);
  else text += QStringLiteral("\n\nThe program uses the default settings (the central server's connection) for now.");
  return {QStringLiteral("Settings not read"), text};
}

TStartNotice CacheFolderNotice(const RawUTF8& language, const QString& cacheFile) {
  if (Czech(language))
    return {QStringLiteral("Místní data nelze uložit"),
            QStringLiteral("Na místě, kde program uchovává svůj soubor místních dat, leží složka:\n%1\n\nMístní data "
                           "a nastavení této relace nelze uložit, dokud ji neodstraníte nebo nepřejmenujete.")
                .arg(cacheFile)};
  return {QStringLiteral("Local data cannot be saved"),
          QStringLiteral("A folder lies where the program keeps its local data file:\n%1\n\nThe local data and "
                         "settings of this session cannot be saved until it is removed or renamed.")
              .arg(cacheFile)};
}

// The fault stands in brackets within the sentence, so it should be a short phrase without a
// closing full stop, such as "it is empty", which gives "(je prázdný)" in Czech.
TStartNotice CacheResetNotice(const RawUTF8& language, const QString& cacheFile, const QString& fault) {
  if (Czech(language))
    return {QStringLiteral("Místní nastavení obnovena"),
            QStringLiteral("Soubor místních dat programu %1 nelze použít (%2).\n\nVaše místní nastavení (volby "
                           "programu, umístění oken a poslední soubory) byla vrácena na výchozí hodnoty.")
                .arg(cacheFile, StartReasonIn(language, fault))};
  return {QStringLiteral("Local settings reset"),
          QStringLiteral("The program's local data file %1 could not be used (%2).\n\nYour local settings (the "
                         "program's options, window positions and recent files) were reset to their defaults.")
              .arg(cacheFile, fault)};
}

}  // namespace ulvek
