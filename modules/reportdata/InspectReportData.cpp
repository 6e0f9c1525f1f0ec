/*
 * Compares the stored hazard data of register items or library sheets with values computed again
 * from the same row, and lists each mismatch. BuildInspectTable chooses the source:
 * ReadRegisterItems for a register file, or a range of ids in the shared library table.
 * InspectRowsTable then parses each row's document and runs the chosen checks on it. A check is
 * known by its index, which selects its key and its caption. The result columns, the captions and
 * the preview widths describe the same layout, with one column less for the library, so they must
 * change together.
 */
#include "modules/reportdata/InspectReportData.h"

#include <QObject>
#include <nlohmann/json.hpp>

#include "data/base/ThreadMessages.h"
#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonDepth.h"
#include "data/text/TextUtils.h"
#include "data/text/Validators.h"
#include "hazard/HGHSInfo.h"
#include "hazard/HazardChecks.h"
#include "hazard/ItemInfo.h"
#include "modules/reportdata/ReportDataCommon.h"
#include "platform/MainThread.h"
#include "reports/engine/ReportPreview.h"
#include "server/RegisterFiles.h"
#include "server/ThreadPool.h"
#include "server/ServerRequests.h"

namespace ulvek {

namespace {

// The position is the check's index, used by the add() calls below and by the fallback captions.
// Inserting or moving a key would put wrong captions on the findings.
constexpr const char* kInspectKeys[] = {"h", "bkneed", "exp_limit", "expozice", "stel", "oel", "trida_horlavosti"};
// The number of empty texts used when the report's translations are missing.
constexpr int kInspectTextCount = 100;
// How often the register's opening is looked at while it is waited for.
constexpr int kInspectPollMs = 200;

// A member of a row's document as text (a list or object as its JSON).
RawUTF8 InspectMember(const nlohmann::ordered_json& doc, const char* key) {
  // The key must match exactly, including upper and lower case. A missing member and a null both
  // give an empty text, and an empty list gives "[]".
  if (!doc.is_object() || !doc.contains(key)) return {};
  const auto& v = doc[key];
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return {};
  return v.dump();
}

// Keeps the JSON value as it is, since LoadPelNPKInfo is given the ids as JSON; a missing key
// gives null.
nlohmann::ordered_json InspectLimitIds(const nlohmann::ordered_json& doc, const char* key) {
  return doc.is_object() && doc.contains(key) ? doc[key] : nlohmann::ordered_json();
}

// Accepts the ways a flag may be stored: true, 1 and "1" are set; false, 0, "0", "false" and an
// empty text are not. Null, lists and objects count as not set.
bool InspectFlag(const nlohmann::ordered_json& doc, const char* key) {
  if (!doc.is_object() || !doc.contains(key)) return false;
  const auto& v = doc[key];
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  if (v.is_string()) {
    const RawUTF8 t = TrimUTF8(v.get<std::string>());
    return !t.empty() && t != "0" && t != "false";
  }
  return false;
}

// The offending statement of a check message "(H350)"; other messages as they are.
RawUTF8 InspectOffending(const RawUTF8& message) {
  // Keeps the last line and drops one pair of surrounding brackets: "text\n(H350)" gives "H350".
  RawUTF8 t = TrimUTF8(message);
  const size_t nl = t.rfind('\n');
  if (nl != RawUTF8::npos) t = TrimUTF8(t.substr(nl + 1));
  if (t.size() >= 2 && t.front() == '(' && t.back() == ')') t = t.substr(1, t.size() - 2);
  return t;
}

// An empty number is refused before its format is looked at. The hint is required by the call and
// is not used.
bool ValidCas(const RawUTF8& cas) {
  QString hint;
  return !TrimUTF8(cas).empty() && CheckFieldFormat(QStringLiteral("cas"), QString::fromStdString(cas), hint);
}

// One direction of the comparison, by row id and not by limit value. Entries without a valid CAS
// number are passed over, so a list that has no others is covered by any list, even an empty one.
bool CoveredBy(const TPelRecords& from, const TPelRecords& other) {
  for (const TPelRecord& r : from) {
    if (!ValidCas(r.cas)) continue;
    if (FindPelRecordByID(other, r.id) < 0) return false;
  }
  return true;
}

// The documents of a table's rows (column "data"), in the order of their ids.
std::unique_ptr<TSQLUlvekTableDB> InspectDocuments(TBasicData& ds, const std::string& condition,
                                                   const TSqlParams& params) {
  // A failed query gives null, which BuildInspectTable treats like a source without rows.
  try {
    return std::make_unique<TSQLUlvekTableDB>(
        &ds, 0, "select ID, Data as data from " + ds.TableName + " " + condition + " order by ID", params);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

QString InspectCheckCaption(const TColumnsInfo& items, int index, const RawUTF8& language) {
  // a check whose column the item list does not show is named by its edit's translation
  static const char* const kFallbacks[] = {"popup_h", "chck_bkneed", "popup_pel", "", "", "", "edt_trida_horlavosti"};
  const char* key = InspectCheckKey(index);
  const QString caption = ColumnCaption(items, key);
  if (!caption.isEmpty()) return caption;
  // For an index outside the list the key is empty, so the caption returned here is empty too.
  if (index < 0 || index >= static_cast<int>(std::size(kFallbacks))) return QString::fromLatin1(key);
  // Indexes 3 to 5 have no fallback text and end with their key: check 3 without a column is
  // called "expozice".
  const QString translated = *kFallbacks[index] ? ReportTranslation(kFallbacks[index], "t", language) : QString();
  return translated.isEmpty() ? QString::fromLatin1(key) : translated;
}

// Gives an empty text rather than a null pointer for an unknown index, so callers can build
// strings from it directly.
const char* InspectCheckKey(int index) {
  return index >= 0 && index < static_cast<int>(std::size(kInspectKeys)) ? kInspectKeys[index] : "";
}

// Needs both directions: with ids 1 and 2 against 1 alone, the second list is covered by the first
// but not the reverse, so they differ.
bool SameLimits(const TPelRecords& a, const TPelRecords& b) { return CoveredBy(a, b) && CoveredBy(b, a); }

// Adds at most five findings for one source row: statements, safety card, two limit lists and
// flammability.
std::unique_ptr<TSQLUlvekTableDB> InspectRowsTable(const TSQLUlvekTableDB& rows, bool library,
                                                   const TInspectChecks& checks, const RawUTF8& language,
                                                   const TMessageTargetPtr& window) {
  TTexts texts = ReportTranslationList("btn_repinspection", "v", language);
  if (texts.empty()) texts.assign(kInspectTextCount, RawUTF8());
  // The checks read texts 0 to 3 without testing, so a shorter translation list is filled up with
  // empty texts.
  texts.resize(std::max<size_t>(texts.size(), 4));
  const TTexts classNames = ReportTranslationList("cmb_trida_horlavosti", "v", language);
  const TColumnsInfo columns = ReportColumnList("table", language);
  const QString yes = ReportTranslation("yes", "t", language), no = ReportTranslation("no", "t", language);
  PostProgress({}, pkStarted, 1, 100, window, WM_REPORT_PROGRESS, 0);

  // The cells form one flat list, so add() must push exactly one cell per name here, in this
  // order. The library has no "prod_id" column.
  std::vector<std::string> names = library ? std::vector<std::string>{"ID", "nazev_prod", "c0", "c1"}
                                           : std::vector<std::string>{"ID", "prod_id", "nazev_prod", "c0", "c1"};
  std::vector<std::optional<std::string>> cells;
  int64_t number = 0;
  const int dataColumn = rows.FieldIndex("data");
  for (int r = 1; r <= rows.RowCount(); ++r) {
    const RawUTF8 text = dataColumn >= 0 ? RawUTF8(rows.GetU(r, dataColumn)) : RawUTF8();
    // Parsing does not throw here: broken text gives a value that is no object, and the row is
    // skipped without a finding.
    const auto doc = ParseJson<nlohmann::ordered_json>(text, nullptr, false);
    if (!doc.is_object() || doc.empty()) continue;
    const RawUTF8 prodId = InspectMember(doc, "prod_id"), name = InspectMember(doc, "nazev_prod");
    // The number rises only when a finding is added, so it runs on without gaps across all source
    // rows.
    auto add = [&](const RawUTF8& message, int check) {
      if (message.empty()) return;
      cells.emplace_back(std::to_string(++number));
      if (!library) cells.emplace_back(prodId);
      cells.emplace_back(name);
      cells.emplace_back(message);
      cells.emplace_back(InspectCheckCaption(columns, check, language).toStdString());
    };
    const RawUTF8 statements = InspectMember(doc, "h");
    // 1. the statements against the classes
    if (checks.Class) {
      // The check fills in the message; a last line "(H350)" appears as "<b>H350</b>: " followed
      // by the translated text. "class" is passed as text, like the statements.
      RawUTF8 message;
      if (!CheckHSentencesAgainstClasses(nullptr, statements, InspectMember(doc, "class"), true, message, {}, {}))
        add(FormatText("<b>%</b>: %", {InspectOffending(message), texts[1]}), 0);
    }
    // 2. the safety-card flag against the statements
    if (checks.Bozp && !library && !TrimUTF8(statements).empty() && statements != "[]") {
      // Items without statements are not checked. The "[]" test is needed because InspectMember
      // returns an empty list as that text.
      THGHSInfo info;
      LoadHGHSInfo(info, statements, {}, false);
      const bool stored = InspectFlag(doc, "bkneed");
      // The row shows the stored flag as yes or no, not the expected one.
      if (stored != IsBKNeeded(info))
        add(FormatText("<b>%</b>: %", {(stored ? yes : no).toStdString(), texts[0]}), 1);
    }
    // 3. the limits of the components against the stored ones
    if (checks.Pel || checks.Stel) {
      TItemInfoRecords components;
      ItemInfosFromJSON(components, InspectMember(doc, "items"), 2, false, ReportTextLanguage(language));
      TPelNPKInfo computed, stored;
      // The limits of all components are gathered in one set by CAS number, then compared with the
      // set loaded from the item's own ids.
      for (const TItemInfoRecord& c : components) AddPelNPKByCAS(computed, c.CASNumber);
      LoadPelNPKInfo(stored, InspectLimitIds(doc, "exp_limit"), InspectLimitIds(doc, "expozice"),
                     InspectLimitIds(doc, "oel"), InspectLimitIds(doc, "stel"), ReportTextLanguage(language));
      if (checks.Pel) {
        // The two limit lists are compared separately, so one item can give a row for each.
        if (!SameLimits(computed.pel, stored.pel))
          add(FormatText("%: %", {InspectCheckCaption(columns, 2, language).toStdString(), texts[3]}), 2);
        if (!SameLimits(computed.npk, stored.npk))
          add(FormatText("%: %", {InspectCheckCaption(columns, 3, language).toStdString(), texts[3]}), 3);
      }
    }
    // 4. the flammability class by flash and boiling point
    if (checks.Th) {
      RawUTF8 state = InspectMember(doc, "skupenstvi");
      // The state may be stored as a list: "[2]" becomes "2". A missing state becomes -1.
      std::erase(state, '[');
      std::erase(state, ']');
      const RawUTF8 flash = InspectMember(doc, "vzplanuti");
      RawUTF8 boiling = InspectMember(doc, "bVaru");
      // Member names are matched by case, so the second spelling is tried when the first gives
      // nothing.
      if (boiling.empty()) boiling = InspectMember(doc, "bvaru");
      const int cls = FlammabilityClass(static_cast<int>(TextToInt64Def(TrimUTF8(state), -1)),
                                        QString::fromStdString(flash), QString::fromStdString(boiling),
                                        InspectMember(doc, "class"));
      // a class number beyond the names gives nothing to compare
      if (cls >= 0 && cls < static_cast<int>(classNames.size())) {
        const RawUTF8 storedClass = InspectMember(doc, "trida_horlavosti");
        // Compares the class by its translated name, so the stored text must match it exactly. The
        // translated message is itself the pattern and takes the stored class, flash point and
        // boiling point in that order.
        if (classNames[static_cast<size_t>(cls)] != storedClass)
          add(FormatText(texts[2], {storedClass, flash, boiling}), 6);
      }
    }
  }
  return ReportRowsResult(std::move(names), std::move(cells));
}

std::unique_ptr<TSQLUlvekTableDB> ReadRegisterItems(const RawUTF8& file, const TMessageTargetPtr& window,
                                                      const std::function<bool()>& stillWanted, int timeoutMs) {
  TAllData* all = GetAllData();
  // Refuses before anything is opened, so a file that the user may not read is not loaded at all.
  if (!all || file.empty() || !MayReadRegisterFile(file)) return nullptr;
  auto read = [](TBasicData& ds) { return InspectDocuments(ds, {}, {}); };
  // An already open copy is read in place and is not closed here, as this function did not open
  // it.
  if (const auto open = all->GetShared(file)) return read(*open);
  // opened for the report, its rows waited for, closed again
  QObject receiver;
  // The handler below holds references to these locals. They are declared before the target, so
  // they are destroyed after it.
  TWaitEvent arrived;
  TRequestState state = rsRequest;
  std::string threadId;
  const TMessageTargetPtr target = TMessageTarget::Attach(&receiver, [&](const TWindowMessage& m) -> int64_t {
    if (m.Msg != WM_OPEN_TABLE_NOTIFICATION) return 0;
    TThreadProgressInfo info;
    DecodeProgressMessage(m, info);
    // Remembered from any progress message, even one that only reports waiting, so the thread can
    // be ended later.
    if (!info.ThreadId.empty()) threadId = info.ThreadId;
    // The first message with a state other than rsRequest decides the outcome; later ones cannot
    // change it. The state is stored before the event is set.
    if (info.State != rsRequest && !arrived.IsSet()) {
      state = static_cast<TRequestState>(info.State);
      arrived.Set();
    }
    return 1;
  });
  LoadData items = ldNone, aou = ldNone;
  const int opened = OpenRegisterFileByName(file, items, aou, &receiver, target);
  if (opened == rfrArriving) {
    // Time is counted in steps of 200 ms, not by the clock: the default of 1000000 ms allows 5000
    // rounds. Each round also reports progress and asks whether the report is still wanted.
    for (int waited = 0; !arrived.IsSet() && waited < timeoutMs; waited += kInspectPollMs) {
      WaitFor(arrived, kInspectPollMs);
      PostProgress({}, pkProgress, 1, 100, window, WM_REPORT_PROGRESS, 0);
      if (stillWanted && !stillWanted()) break;
    }
  }
  std::unique_ptr<TSQLUlvekTableDB> rows;
  // An immediate rfrDone needs no message. After waiting, rsNA is accepted like rsOk, while a
  // timeout leaves the rows null.
  const bool filled = opened == rfrDone || (arrived.IsSet() && (state == rsOk || state == rsNA));
  // Asked again because the answer may have changed during the wait.
  if (filled && (!stillWanted || stillWanted()))
    if (TBasicData* ds = all->GetObject(items)) rows = read(*ds);
  // The thread is ended before the file is closed. This also covers a wait that timed out or was
  // given up, when it may still be working.
  if (!threadId.empty())
    if (TThreadPool* pool = ServerServices().Pool) pool->TerminateId(threadId);
  // Comes last, because the rows are read from the open file above.
  if (items != ldNone) CloseRegisterFile(items, aou);
  return rows;
}

std::unique_ptr<TSQLUlvekTableDB> BuildInspectTable(int kind, const TInspectChecks& checks,
                                                    const TMessageTargetPtr& window, const RawUTF8& language,
                                                    const RawUTF8& file, const std::function<bool()>& stillWanted) {
  std::unique_ptr<TSQLUlvekTableDB> rows;
  const bool library = kind != kInspectRegister;
  if (!library) {
    rows = ReadRegisterItems(file, window, stillWanted);
  } else if (TAllData* all = GetAllData()) {
    // FirstLocalID divides the library: ids from it upwards are the customer's own sheets, lower
    // ones the reference sheets. A kind other than register or own library reads the reference
    // part.
    if (const auto sheets = all->GetShared(ldMSDS))
      rows = InspectDocuments(*sheets, kind == kInspectOwnLibrary ? "where ID >= ?" : "where ID < ?",
                              {TSqlValue(static_cast<int64_t>(FirstLocalID))});
  }
  // No source, no rows and a report no longer wanted all end in the same empty result, which has
  // just the "ID" column.
  if (!rows || rows->RowCount() == 0 || (stillWanted && !stillWanted()))
    return ReportRowsResult({"ID"}, {});
  return InspectRowsTable(*rows, library, checks, language, window);
}

// One caption for each result column after "ID", in the same order as the names in
// InspectRowsTable.
QStringList BuildInspectCaptions(const RawUTF8& file, const RawUTF8& language, int kind) {
  (void)file;
  const TColumnsInfo items = ReportColumnList("table", language);
  QString value = ReportTranslation("evalue", "t", language), type = ReportTranslation("typ", "t", language);
  // Without a translation the key itself is shown, so a column does not lose its heading.
  if (value.isEmpty()) value = QStringLiteral("evalue");
  if (type.isEmpty()) type = QStringLiteral("typ");
  if (kind != kInspectRegister) return {ReportColumnCaption(items, "nazev_prod"), value, type};
  return {ReportColumnCaption(items, "prod_id"), ReportColumnCaption(items, "nazev_prod"), value, type};
}

void SetupInspectPreview(TReportPreview& preview, const RawUTF8& file, const RawUTF8& language, int kind) {
  preview.Title = ReportTranslation("btn_repinspection", "t", language);
  preview.Subtitle = ReportTranslation("btn_msds", "t", language);
  // A register report shows the file's name as subtitle and has four columns; the library keeps
  // the general subtitle and has three. Widths and alignments need one entry per caption.
  if (kind == kInspectRegister) {
    preview.Subtitle = RegisterFileShownName(file);
    preview.ColumnWidths = {10, 20, 48, 12};
    preview.ColumnAligns = {0, 0, 0, 0};
  } else {
    preview.ColumnWidths = {30, 56, 14};
    preview.ColumnAligns = {0, 0, 0};
  }
}

}  // namespace ulvek
