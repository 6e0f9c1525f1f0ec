/*
 * Reads the language choices of the screens from the LANGUAGES table and builds short display
 * texts from translations and code tables. LoadLanguageList works on the data registry its caller
 * passes in, while the text helpers find theirs through Data(), which tries the server services,
 * then the data module, then the global registry. SmallTextTranslation and LookUp carry most of
 * the text building: the first answers captions in the context's language, the second one column
 * of a code-table row. Missing tables and failed queries there give empty results, so a caption
 * can come out incomplete without an error reaching the screen. The window heights come from a
 * replaceable monitor source.
 */
#include "server/LanguageLists.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <charconv>

#include "data/base/LogDropped.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/Database.h"
#include "data/store/QueryResult.h"
#include "platform/Guarded.h"
#include "server/DataModule.h"
#include "server/ItemFiles.h"
#include "server/ServerRequests.h"
#include "data/text/Utf8Qt.h"

namespace ulvek {
namespace {

// The rows of LANGUAGES, ordered by id, whose column (none: every row)
// holds "1" or, with code, whose "n" is that code.
void ReadLanguages(TBasicData& ds, const RawUTF8& column, const RawUTF8& code, TLanguageList& out) {
  // The positions of these four columns are fixed: the loop below reads code, name, second code
  // and row id by index 0 to 3.
  std::string sql = "select JsonGet(Data,'n'),JsonGet(Data,'t'),JsonGet(Data,'n2'),ID from " + ds.TableName;
  TSqlParams params;
  if (!column.empty()) {
    // The JSON key is bound as a parameter, and the cast lets a number 1 match as well as the text
    // "1".
    sql += " where cast(JsonGet(Data,?) as text)='1'";
    params.emplace_back(column);
  } else if (!code.empty()) {
    sql += " where JsonGet(Data,'n')=?";
    params.emplace_back(code);
  }
  sql += " order by ID";
  TSqlStatement st(ds.DB(), sql);
  st.Bind(params);
  while (st.Step()) {
    TLanguageItem item;
    item.Code = RawUTF8(st.ColumnText(0));
    const QString name = QString::fromUtf8(st.ColumnText(1).data(), static_cast<qsizetype>(st.ColumnText(1).size()));
    const RawUTF8 second(st.ColumnText(2));
    // With code "en", name "English" and second code "gb" the text is "(gb) English"; with second
    // code "en" it is just "English".
    item.Text = second != item.Code ? "(" + QString::fromStdString(second) + ") " + name : name;
    item.ID = st.ColumnInt64(3);
    out.push_back(std::move(item));
  }
}

bool Listed(const TLanguageList& list, const RawUTF8& code) {
  return std::any_of(list.begin(), list.end(), [&](const TLanguageItem& i) { return i.Code == code; });
}

}  // namespace

TLanguageList LoadLanguageList(TAllData* allData, const RawUTF8& key, const TTexts& leaveOut) {
  TLanguageList list;
  if (!allData) return list;
  std::shared_ptr<TBasicData> ds = allData->GetShared(ldLang);
  if (!ds) return list;
  try {
    ds->EnsureTable();
    if (key == DefaultLanguageListKey) {
      const RawUTF8 current = allData->State ? allData->State->GetLanguage() : RawUTF8{};
      if (current.empty()) return list;
      ReadLanguages(*ds, {}, current, list);
      // A language without a row still gets an entry, with its code as the text and row id 0. The
      // list therefore holds at least one item when the next line cuts it to exactly one, dropping
      // further rows with the same code.
      if (list.empty()) list.push_back({current, QString::fromStdString(current)});
      list.resize(1);
    } else if (key == "all") {
      ReadLanguages(*ds, {}, {}, list);
    } else if (key == "eccslang") {
      // The two reads keep the "pcnexport" languages in front. leaveOut applies to the second read
      // only: with "pcnexport" de and en, "cl" en and fr, and fr left out, the result is de, en. A
      // language in both lists stays at its first place, compared by code alone.
      ReadLanguages(*ds, "pcnexport", {}, list);
      TLanguageList more;
      ReadLanguages(*ds, "cl", {}, more);
      for (auto& item : more)
        if (!Listed(list, item.Code) && std::find(leaveOut.begin(), leaveOut.end(), item.Code) == leaveOut.end())
          list.push_back(std::move(item));
    } else if (IsSafeSQLName(key)) {
      // Any other key reaches the query only after the name check above; a key that fails it
      // leaves the list empty.
      ReadLanguages(*ds, key, {}, list);
    }
  } catch (const ESqlError&) {
    // An SQL error can strike between two rows or between the two "eccslang" reads, so a
    // half-filled list is dropped. Other exceptions go on to the caller.
    list.clear();
  }
  return list;
}

namespace {

// The first registry found wins, and the result can still be null, so callers test it before use.
TAllData* Data() {
  if (TAllData* all = ServerServices().AllData) return all;
  if (DataModul) return DataModul->AllData();
  return GetAllData();
}

tState* StateOf() {
  TAllData* all = Data();
  return all && all->State ? all->State : GetState();
}


// The first value of a column of the table's rows whose JSON key equals value.
RawUTF8 LookUp(LoadData table, const char* key, const RawUTF8& value, const char* column) {
  TAllData* all = Data();
  if (!all) return {};
  auto ds = all->GetShared(table);
  if (!ds) return {};
  try {
    ds->EnsureTable();
    // The parameters bind in the order column, key, value. The cast makes a key stored as a JSON
    // number comparable with the text value, and among duplicate keys the row with the lowest id
    // answers.
    return ds->ExecuteScalar(
        "select JsonGet(Data,?) from " + ds->TableName + " where cast(JsonGet(Data,?) as text)=? order by ID limit 1",
        {RawUTF8(column), RawUTF8(key), value});
  } catch (const std::exception&) {
    // A failed query looks the same to callers as a missing row: an empty text.
    return {};
  }
}

std::optional<TMonitorArea> ScreenMonitor() {
  // The cast gives null when there is no application object or only a console one, so no screen is
  // queried in a process without a windowing system.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
  const QWindow* active = QGuiApplication::focusWindow();
  const QScreen* screen = active && active->screen() ? active->screen() : QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  return TMonitorArea{screen->geometry().height(), screen->availableGeometry().height()};
}

}  // namespace

bool IsCurrentLanguage(const RawUTF8& code) {
  if (code.empty()) return true;
  const tState* state = StateOf();
  // Without a state a non-empty code never counts as current.
  return state && code == state->GetLanguage();
}

const std::array<TScreenListKey, 10>& ScreenListKeys() {
  static const std::array<TScreenListKey, 10> keys = {{{27, "cmr"},
                                                       {44, "cmr"},
                                                       {36, "pcnexport"},
                                                       {45, "pcnexport"},
                                                       {73, "pcnexport"},
                                                       {43, "cl"},
                                                       {65, "eccslang"},
                                                       {99, "eccslang"},
                                                       {107, "eccslang"},
                                                       {6, "label"}}};
  return keys;
}

void LanguageListKey(int screen, RawUTF8& key) {
  if (screen == 0) return;
  for (const auto& entry : ScreenListKeys()) {
    if (entry.Screen != screen) continue;
    if (screen == 6) {
      // the label list is the administrators' own
      const tState* state = StateOf();
      // Leaving the loop here, instead of returning, lets screen 6 fall through to the general key
      // "ulvek" for users without the administrator right.
      if (!state || !state->HasRight({urAdmin})) break;
    }
    key = entry.Key;
    return;
  }
  key = "ulvek";
}

std::optional<TMonitorArea> IMonitorSource::TDefault::ActiveMonitor() { return ScreenMonitor(); }

std::optional<TMonitorArea> ActiveMonitor() { return TSeam<IMonitorSource>::Get()->ActiveMonitor(); }

int WorkareaHeight() {
  const auto m = ActiveMonitor();
  return m ? m->WorkAreaHeight : NoMonitorFormHeight;
}

int DefaultFormHeight() {
  const auto m = ActiveMonitor();
  // On a monitor 1080 high with a work area of 1040, the 40 outside it are taken off the design
  // height: 768 - 40 = 728.
  return m ? DesignFormHeight - (m->Height - m->WorkAreaHeight) : NoMonitorFormHeight;
}

QString SmallTextTranslation(const RawUTF8& key, const TTextContext& context) {
  RawUTF8 text;
  // The data module's texts are asked first; the table lookup below runs only when there is no
  // module or it does not know the key.
  if (DataModul && DataModul->TranslateText(key, context.Language, text)) return Utf8ToQ(text);
  TAllData* all = Data();
  if (!all) return {};
  try {
    auto rows = all->GetTranslations({key}, 0, context.Language);
    if (rows) return Utf8ToQ(rows->LookupU(key, "n", "t"));
  } catch (const std::exception&) {
    // A failed lookup is logged and answered with an empty text, so a missing translation does not
    // stop the caller from building its line.
    LogDroppedException("looking up a translation");
  }
  return {};
}

QString SdsHeaderLine(int kind, const RawUTF8& value, const TTextContext& context) {
  static const char* const keys[] = {"date", "revision", "typ"};
  const QString caption = kind >= 0 && kind <= 2 ? SmallTextTranslation(keys[kind], context) : QString();
  // The colon and its six blanks pad the caption before the cut: "Date" gives "Date:" and five
  // blanks. A caption of ten or more characters loses its colon, and one shorter than three leaves
  // the field narrower than ten.
  return (caption + QStringLiteral(":      ")).left(10) + Utf8ToQ(value);
}

QString AnnexOrganText(const RawUTF8& key) { return Utf8ToQ(LookUp(ldAnnexOrgan, "key", key, "t")); }

int64_t FileNumberByName(const RawUTF8& fileName) {
  const RawUTF8 no = LookUp(ldFiles, "filename", fileName, "no");
  int64_t v = 0;
  const auto [p, ec] = std::from_chars(no.data(), no.data() + no.size(), v);
  // The whole text must be a number: "12" gives 12, while "12a", an empty text or an overflowing
  // value gives 0.
  return ec == std::errc() && p == no.data() + no.size() ? v : 0;
}

QString DownloadSetupVersion(const QObject* mainForm, TMessageTargetPtr window) {
  // This must be decided before the call below moves window away; afterwards the pointer no longer
  // tells whether one was given.
  const bool wait = window == nullptr;
  const QString path = DownloadTypeFile(10, "setup.version", "ulvek", wait, std::move(window), mainForm);
  if (!wait || path.isEmpty()) return {};
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QString text = QString::fromUtf8(f.readAll());
  // The file is closed before it is removed, because Windows does not delete a file that is still
  // open.
  f.close();
  f.remove();
  return text;
}

RawUTF8 BuildMsdsUrl(const RawUTF8& folder, int64_t recordId) {
  if (recordId < 1) return {};
  // Ids below FirstLocalID belong to common rows, so the caller's folder is ignored for them.
  const RawUTF8 place = recordId < FirstLocalID ? RawUTF8("g") : folder;
  // the folder is one path segment
  const QByteArray segment = QUrl::toPercentEncoding(Utf8ToQ(place));
  // the domain is one for every language: read from the loaded translations
  return SmallTextTranslation("msdsdomain", TTextContext{}).toStdString() + "api/msds/" + segment.toStdString() + "/" +
         std::to_string(recordId);
}

QString CardText(int number, const QString& text) {
  // Card numbers count from 0 while the row names count from 1: number 0 reads "CT1". Without such
  // a row the pattern is empty and the given text does not appear either.
  const QString pattern = Utf8ToQ(LookUp(ldCard, "n", "CT" + std::to_string(number + 1), "t"));
  QString out = pattern;
  out.replace(QStringLiteral("%s"), text);
  return out;
}

QString PartText(const QString& text, const TTextContext& context) {
  return SmallTextTranslation("part", context) + " " + text;
}

QString HLabelText(const TTexts& statements, const TTextContext& context) {
  if (statements.empty()) return {};
  QStringList items;
  for (const auto& s : statements) {
    if (s == "*") items << SmallTextTranslation("h_all", context);
    else if (s == "-") items << SmallTextTranslation("h_nodanger", context);
    else items << Utf8ToQ(s);
  }
  return SmallTextTranslation("h_label", context) + ": " + items.join(", ");
}

QString GhsCodesText(const RawUTF8& codes, const TTextContext& context) {
  const QString t = Utf8ToQ(codes).trimmed();
  // An empty list can arrive as a blank text or as the JSON forms of an empty array, null or an
  // empty string; all of them yield no line at all.
  if (t.isEmpty() || t == "[]" || t == "null" || t == "\"\"") return {};
  QString list = t;
  list.replace(QStringLiteral("BN"), SmallTextTranslation("h_nodanger", context));
  // The codes "GHS02;GHS07" become "GHS: GHS02, GHS07".
  list.replace(QStringLiteral(";"), QStringLiteral(", "));
  return "GHS: " + list;
}

int StateCode(const RawUTF8& letter) {
  if (letter == "S") return 0;
  if (letter == "G") return 1;
  if (letter == "A") return 3;
  // The letter "L" used by SafetyCardDescription has no case of its own and gets its code 2 here,
  // as does an unknown or empty letter.
  return 2;
}

QString StateText(const RawUTF8& letter, const TTextContext& context) {
  // Only the caption follows the context's language; the state's name is taken from the STATE
  // table as loaded.
  return SmallTextTranslation("state", context) + ": " +
         Utf8ToQ(LookUp(ldState, "sid", std::to_string(StateCode(letter)), "t"));
}

QString SafetyCardDescription(const RawUTF8& kind, const RawUTF8& states, const QStringList& texts,
                              const TTextContext& context) {
  QStringList lines;
  const QString head = SmallTextTranslation(kind == "BK" ? "scdescbk" : "scdesckhs", context);
  if (!head.isEmpty()) lines << head;
  // The lines come in the order S, G, L whatever the order in states, and a repeated letter still
  // adds one line: "GSG" gives S, then G.
  for (const char* letter : {"S", "G", "L"})
    if (states.find(letter) != RawUTF8::npos) lines << StateText(letter, context);
  for (const auto& t : texts)
    if (!t.isEmpty()) lines << t;
  return lines.join("\r\n");
}

}  // namespace ulvek
