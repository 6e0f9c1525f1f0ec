/*
 * Drops cached files, tables and class rules that a merge of changed rows has made stale, and
 * fetches and renders the change history of a row. ConnectChangeReactions hooks the registry's
 * notices; the handlers run directly on the notifying thread and pass column reloads and class
 * rule resets on to the main thread, in tasks that hold the shared context only weakly. Names of
 * files to delete come from FileMaskOfID or from row values, and DeleteCachedFiles checks them.
 * For readable history, GetHistory must run before HistoryText, because it notes in the change log
 * which table the log describes.
 */
#include "views/ChangeReactions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <memory>

#include "data/base/LogDropped.h"
#include "data/base/UlvekException.h"
#include "data/files/FileUtils.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/GridTree.h"
#include "data/store/TableRegistry.h"
#include "data/store/VTFormList.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonDepth.h"
#include "hazard/ClassShorter.h"
#include "hazard/HGHSInfo.h"
#include "hazard/ItemInfo.h"
#include "platform/MainThread.h"
#include "platform/Seams.h"
#include "server/DataModule.h"
#include "server/FileTransfer.h"
#include "server/RequestBuilders.h"
#include "server/RequestState.h"
#include "server/ServerRequests.h"
#include "server/StaticThreads.h"
#include "server/ThreadPool.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// File kinds (type folders) of the cached files.
constexpr int KindWatermark = 4, KindLogo = 5, KindAddon = 6, KindMsds = 7, KindDLogo = 9, KindDocTemplate = 11;

// A record with ID 0 names no row, so it never counts as a change of the asked kind.
bool HasKind(const TUpdateRecordArray& updates, uint8_t kind) {
  return std::any_of(updates.begin(), updates.end(),
                     [&](const TUpdateRecord& u) { return u.Kind == kind && u.ID != 0; });
}

// With updatedOnly false the list also holds added and deleted ids. Callers that go on to read
// column values of the rows pass true.
std::vector<int64_t> ChangedIds(const TUpdateRecordArray& updates, bool updatedOnly) {
  std::vector<int64_t> ids;
  for (const auto& u : updates) {
    if (u.ID == 0 || u.Kind == ukNoChange) continue;
    if (updatedOnly && u.Kind != ukUpdated) continue;
    ids.push_back(u.ID);
  }
  return ids;
}

// Builds the operand of an IN condition: ids 3 and 7 give "(3,7)". An empty list gives "()", so
// callers leave early when there are no ids. Only integers go in, hence no quoting.
RawUTF8 SqlIdList(const std::vector<int64_t>& ids) {
  RawUTF8 out = "(";
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(ids[i]);
  }
  return out + ")";
}

// The folder of a file kind under the data folder, with a sub-folder (a
// schema or the customer id); empty when either is unusable.
QString KindFolder(const tState* state, int kind, const RawUTF8& subFolder) {
  // The sub-folder comes from row or customer data and must be a plain name, or the path could
  // lead out of the type folder. Callers take an empty result as "delete nothing".
  if (!state || state->TempPath.empty()) return {};
  const QString sub = QString::fromStdString(subFolder);
  if (!IsPlainFileName(sub)) return {};
  const QString typeFolder =
      IncludeTrailingDelimiter(QString::fromStdString(state->TempPath)) + QString::fromStdString(FileTypeName(kind));
  return typeFolder + '/' + sub + '/';
}

// Asked before the rows are looked at, so that no schema or file name is queried when nothing of
// this kind was ever cached.
bool KindFolderExists(const tState* state, int kind) {
  if (!state || state->TempPath.empty()) return false;
  return QFileInfo(IncludeTrailingDelimiter(QString::fromStdString(state->TempPath)) +
                   QString::fromStdString(FileTypeName(kind)))
      .isDir();
}

// Kinds without an id mask get an empty mask from FileMaskOfID, and DeleteCachedFiles then deletes
// nothing.
void DeleteByMask(const tState* state, int kind, const RawUTF8& subFolder, int64_t id) {
  const QString folder = KindFolder(state, kind, subFolder);
  if (!folder.isEmpty()) DeleteCachedFiles(folder, QString::fromStdString(FileMaskOfID(kind, id)));
}

// Reads one column of the updated rows of a data set.
std::vector<std::pair<int64_t, RawUTF8>> UpdatedValues(TBasicData& ds, const std::vector<int64_t>& ids,
                                                       const RawUTF8& column) {
  // Result rows count from 1. A failed or missing select is swallowed and gives the pairs read so
  // far, so callers cannot tell a failure from ids without rows.
  std::vector<std::pair<int64_t, RawUTF8>> out;
  if (ids.empty()) return out;
  try {
    auto r = ds.Select({"rowid"}, "", qfIn, {column}, {SqlIdList(ids)});
    for (int i = 1; r && i <= r->RowCount(); ++i) out.emplace_back(r->GetID(i), RawUTF8(r->GetU(i, column)));
  } catch (const std::exception&) {
  }
  return out;
}

// Owned by the two signal connections, so it goes away with them; tasks still queued then find
// their weak pointer expired and do nothing. All is a plain pointer, so the registry must outlive
// the connections.
struct TReactionContext {
  TAllData* All = nullptr;
  TChangeReactionServices Services;
};

// The task keeps a weak pointer on purpose: a shared one would keep the context alive past the
// connections, with All pointing at a registry that may be destroyed.
void OnMain(const std::shared_ptr<TReactionContext>& ctx, std::function<void(TAllData&)> work) {
  std::weak_ptr<TReactionContext> weak = ctx;
  auto task = [weak, work = std::move(work)] {
    // the registry may be gone by the time the main thread gets here
    if (auto c = weak.lock(); c && c->All) work(*c->All);
  };
  if (ctx->Services.OnMainThread) ctx->Services.OnMainThread(std::move(task));
  else QueueOnMainThread(std::move(task));
}

// Works in two steps: the names are read at once on the notifying thread, then the tables are
// changed on the main thread. If reading fails, the extended translator is still emptied and only
// the names read so far get their columns reloaded.
void ReactToTranslator(const std::shared_ptr<TReactionContext>& ctx, TBasicData& translator,
                       const TUpdateRecordArray& updates) {
  std::vector<RawUTF8> reload;  // server names of the grid data sets whose captions changed
  try {
    const auto ids = ChangedIds(updates, true);
    if (!ids.empty()) {
      auto r = translator.Select({"rowid"}, "", qfIn, {"n", "typ"}, {SqlIdList(ids)});
      for (int i = 1; r && i <= r->RowCount(); ++i)
        if (r->GetU(i, "typ") == "1") reload.emplace_back(r->GetU(i, "n"));
    }
  } catch (const std::exception&) {
  }
  OnMain(ctx, [reload = std::move(reload)](TAllData& all) {
    // The language mark and the rows go together; a mark left behind would claim a language whose
    // rows are no longer there.
    if (auto ext = all.GetShared(ldExtTranslator)) {
      ext->LoadedLanguage.clear();
      ext->DeleteAll();
    }
    for (const auto& name : reload) {
      auto ds = all.GetShared(name);
      if (ds && dynamic_cast<TVisualData*>(ds.get())) ds->LoadColumns();
    }
  });
}

// The INFO rows the hazard information keeps process-wide (or, for
// "bkneed", reads at every use).
constexpr const char* kClassRuleRows[] = {"classshort", "classshortremove", "symbolsort", "bkneed"};

// Only updated or added rows can be looked up by name. A deleted one cannot, so a single deletion
// in INFO counts as a rule change, at the price of a needless reload at times.
bool ChangesClassRuleRows(TBasicData& info, const TUpdateRecordArray& updates) {
  std::vector<int64_t> ids;
  for (const auto& u : updates) {
    if (u.ID == 0 || u.Kind == ukNoChange) continue;
    if (u.Kind == ukDeleted) return true;  // its name is gone with it
    ids.push_back(u.ID);
  }
  for (const auto& [id, name] : UpdatedValues(info, ids, "n"))
    for (const char* rule : kClassRuleRows)
      if (name == rule) return true;
  return false;
}

// The class rules, the class order and the pictogram order are dropped on
// the main thread once their rows changed; the next use reads them again.
void DropClassRules(const std::shared_ptr<TReactionContext>& ctx, LoadData table) {
  if (table == ldInfo) {
    OnMain(ctx, [](TAllData&) {
      TStaticClassShorter::ClearTables();
      ReloadSymbolOrder();
    });
  } else if (table == ldClass) {
    OnMain(ctx, [](TAllData&) { TStaticClassIndex::ClearClassOrder(); });
  }
}

// For the class table one changed id is enough, since the order depends on its rows. INFO holds
// much besides the rules, so there the names decide.
void ReactToClassRules(const std::shared_ptr<TReactionContext>& ctx, LoadData table,
                       const TUpdateRecordArray& updates) {
  if (table == ldClass) {
    if (!ChangedIds(updates, false).empty()) DropClassRules(ctx, table);
  } else if (table == ldInfo) {
    auto info = ctx->All->GetShared(ldInfo);
    if (info && ChangesClassRuleRows(*info, updates)) DropClassRules(ctx, table);
  }
}

// What a committed merge into a change-hooked table invalidates, by table.
void ProcessChanges(const std::shared_ptr<TReactionContext>& ctx, LoadData table, const TUpdateRecordArray& updates) {
  // Runs on the thread that reported the changes. What touches columns goes through OnMain; file
  // deletion and the flags are done right here.
  TAllData& all = *ctx->All;
  const tState* state = all.State;
  const TChangeReactionServices& s = ctx->Services;
  auto ds = all.GetShared(table);
  const RawUTF8 customer = state ? state->GetCustomerId() : RawUTF8();

  if ((table == ldEccs || table == ldMSDS) && HasKind(updates, ukAdded) && s.FormList) s.FormList->MarkForClose(table);

  switch (table) {
    case ldTableInfo:
      if (HasKind(updates, ukUpdated)) OnMain(ctx, [](TAllData& a) { a.LoadColumns(); });
      break;
    case ldTranslator:
      if (HasKind(updates, ukUpdated) && ds) ReactToTranslator(ctx, *ds, updates);
      break;
    case ldMSDS:
      if (ds && KindFolderExists(state, KindMsds))
        for (int64_t id : ChangedIds(updates, false)) DeleteByMask(state, KindMsds, ds->GetRowSchema(id), id);
      break;
    case ldDocTemplate:
      if (ds && HasKind(updates, ukUpdated) && KindFolderExists(state, KindDocTemplate))
        for (const auto& [id, file] : UpdatedValues(*ds, ChangedIds(updates, true), "file")) {
          // Templates are cached by the row's schema and addons by customer, so the two cases
          // differ in their sub-folder though both delete by stored file name.
          const QString folder = KindFolder(state, KindDocTemplate, ds->GetRowSchema(id));
          if (!folder.isEmpty() && !file.empty()) DeleteCachedFiles(folder, QString::fromStdString(file));
        }
      break;
    case ldAddon:
      if (ds && HasKind(updates, ukUpdated) && KindFolderExists(state, KindAddon))
        for (const auto& [id, file] : UpdatedValues(*ds, ChangedIds(updates, true), "fname")) {
          const QString folder = KindFolder(state, KindAddon, customer);
          if (!folder.isEmpty() && !file.empty()) DeleteCachedFiles(folder, QString::fromStdString(file));
        }
      break;
    case ldCompany:
      for (int64_t id : ChangedIds(updates, false)) {
        DeleteByMask(state, KindLogo, customer, id);
        DeleteByMask(state, KindWatermark, customer, id);
      }
      // Set for a reported change of whatever kind, after the files are gone, so that a reload
      // cannot pick up the old image from the cache.
      if (all.State) {
        all.State->ReloadLogo = true;
        all.State->ReloadWatermark = true;
      }
      break;
    case ldDistributor:
      for (int64_t id : ChangedIds(updates, false)) DeleteByMask(state, KindDLogo, customer, id);
      break;
    case ldDossierUpdate:
      if (ds) {
        // The rows act as messages: each names a pool entry to remove, and the table is emptied
        // afterwards, even when reading failed or no removal service is set. Reading must
        // therefore come before DeleteAll.
        try {
          auto r = ds->Select({}, "", 0, {"eccsid", "url"}, {});
          for (int i = 1; r && i <= r->RowCount() && s.RemoveFromDossierPool; ++i)
            s.RemoveFromDossierPool(RawUTF8(r->GetU(i, "url")), r->GetAsInt64(i, r->FieldIndex("eccsid")));
        } catch (const std::exception&) {
        }
        ds->DeleteAll();
      }
      break;
    case ldInfoMail:
      if (auto types = all.GetShared(ldInfoMailTyp)) types->DeleteAll();
      break;
    case ldCustomP:
      if (s.WebServerRunning && s.WebServerRunning() && s.MarkWebDataChanged) s.MarkWebDataChanged();
      break;
    default: break;
  }
}

}  // namespace

// Without a data module the form list stays null and the web callbacks stay empty, which
// ProcessChanges tests before use. The module is captured as a plain pointer and must live as long
// as the returned services.
TChangeReactionServices DataModuleReactionServices() {
  TChangeReactionServices s;
  if (DataModul) {
    s.FormList = DataModul->VTFormList();
    TDataModul* module = DataModul;
    s.WebServerRunning = [module] { return module->WebServer() && module->WebServer()->Running(); };
    s.MarkWebDataChanged = [module] {
      if (module->WebServer()) module->WebServer()->MarkDataChanged();
    };
  }
  s.RemoveFromDossierPool = [](const RawUTF8& url, int64_t id) { TSeam<IDossierPool>::Get()->Remove(url, id); };
  return s;
}

// Both connections are direct, so the reactions finish, apart from queued main-thread tasks,
// before the notifying call returns. With no receiver given, the connections last as long as the
// registry's own notices object.
void ConnectChangeReactions(TAllData& all, TChangeReactionServices services, QObject* receiver) {
  auto ctx = std::make_shared<TReactionContext>();
  ctx->All = &all;
  ctx->Services = std::move(services);
  tState* state = all.State;
  if (!receiver) receiver = &all.Notices;
  QObject::connect(
      &all.Notices, &TDataNotices::RowsChanged, receiver,
      [ctx, state](LoadData table, const TUpdateRecordArray& updates) {
        try {
          // Must stay ahead of the hook test below: class rules depend on these two tables whether
          // or not they carry the change hook flag.
          if (table == ldInfo || table == ldClass) ReactToClassRules(ctx, table, updates);
          if (!state || !(state->Registry[table].Flags & rfChangeHook)) return;
          ProcessChanges(ctx, table, updates);
        } catch (const std::exception& e) {
          // a reaction never fails the merge that reported the changes
          LogDroppedException(std::string("change reactions: ") + e.what());
        }
      },
      Qt::DirectConnection);
  QObject::connect(
      &all.Notices, &TDataNotices::TableReloaded, receiver,
      [ctx](LoadData table) {
        // A reload brings no list of changed rows, so the rules are dropped without looking at
        // names.
        if (table == ldInfo || table == ldClass) DropClassRules(ctx, table);
      },
      Qt::DirectConnection);
}

// The trailing star is what makes DeleteCachedFiles match by prefix. Id 12 of a logo gives "12*";
// an unlisted kind gives an empty mask, which matches nothing.
RawUTF8 FileMaskOfID(int kind, int64_t id) {
  switch (kind) {
    case KindWatermark:
    case KindLogo:
    case KindDLogo: return std::to_string(id) + "*";
    case KindMsds: {
      // Ten leading zeros guarantee at least seven characters for the cut: id 123 becomes
      // "0000000000123" and then "0000123*".
      const RawUTF8 padded = "0000000000" + std::to_string(id);
      return padded.substr(padded.size() - 7) + "*";
    }
    default: return {};
  }
}

// A star counts only at the end and means "starts with". A full name also hits files that differ
// just in the last extension, so "sheet.docx" removes a cached "sheet.pdf" too. Sub-folders are
// not entered, and the result counts the files really removed.
int DeleteCachedFiles(const QString& folder, const QString& maskOrName) {
  if (folder.isEmpty() || maskOrName.isEmpty()) return 0;
  const bool mask = maskOrName.endsWith('*');
  const QString text = mask ? maskOrName.chopped(1) : maskOrName;
  // names from rows: a plain file name only
  if (text.isEmpty() || !IsPlainFileName(text) || text.contains(QStringLiteral(".."))) return 0;
  const QString baseName = QFileInfo(text).completeBaseName();
  const QDir dir(folder);
  if (!dir.exists()) return 0;
  // The canonical path lets a folder reached through a link still match its files, and the closing
  // slash keeps "/data/ab" from passing as part of "/data/a".
  const QString root = QDir(dir.canonicalPath()).absolutePath() + '/';
  int deleted = 0;
  for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
    const QString name = f.fileName();
    const bool hit = mask ? name.startsWith(text) : f.completeBaseName() == baseName || name == text;
    if (!hit) continue;
    // the file itself must lie in the folder (no link leading elsewhere)
    const QString resolved = f.isSymLink() ? f.absoluteFilePath() : f.canonicalFilePath();
    if (!resolved.startsWith(root)) continue;
    if (QFile::remove(f.absoluteFilePath())) ++deleted;
  }
  return deleted;
}

// --- history ----------------------------------------------------------------------

bool GetHistory(TAllData& all, LoadData table, const RawUTF8& serverTable, bool noCheck, bool clearFirst, int64_t id,
                const RawUTF8& schema) {
  // An EUlvekException is logged when the request fails, and the method returns false; exceptions
  // thrown on the way also end as false. Both paths still reach the release of the thread below.
  json data = json::object();
  data["t"] = serverTable;
  data["s"] = schema;
  data["row"] = id;
  const TServerServices services = ServerServices();
  auto thread = std::make_shared<THTTPStaticThread>(&all, rkDb, 30000, -1);
  if (services.Pool) services.Pool->RegisterThread(thread, all.Owner, QString::fromStdString(serverTable + "history"));
  auto log = all.GetShared(ldChangeLog);
  if (!log && all.CreateObject(ldChangeLog) != ldNone) log = all.GetShared(ldChangeLog);
  bool ok = false;
  try {
    // Has to happen before the request, since the answer is applied to the log later and would be
    // wiped.
    if (clearFirst && log) log->DeleteAll();
    if (thread->SendRequest("history", data) == rsOk) {
      // Set before the answer is applied, because HistoryText finds the columns and captions
      // through it and shows the raw log without it.
      if (auto* visual = dynamic_cast<TVisualData*>(log.get())) visual->HistoryOf = table;
      thread->ApplyAnswer();
      ok = true;
    } else {
      EUlvekException e(
          {QStringLiteral("TAllData.GetHistory"), QStringLiteral("table: ") + QString::fromStdString(serverTable),
           QString::fromStdString(data.dump())},
          Err_connection_server, &all);
      e.Log();
    }
  } catch (const std::exception&) {
    ok = false;
  }
  // The request thread was registered with the pool above, so the pool has to end it; without a
  // pool it is ended directly.
  if (services.Pool) services.Pool->TerminateProcess(thread.get());
  else thread->Terminate();
  // An answer without rows is a failure for the caller and is shown to the user, unlike a
  // connection error, which is only logged. noCheck accepts the empty log silently.
  if (ok && !noCheck && (!log || log->UpdateRowCount() == 0)) {
    EUlvekException e({QStringLiteral("TAllData.GetHistory")}, Err_no_report_data, &all);
    e.Show();
    ok = false;
  }
  return ok;
}

bool GetDataSetHistory(TBasicData& dataSet, const RawUTF8& schema, bool clearFirst, bool noCheck, int64_t id) {
  if (!dataSet.AllData) return false;
  // A given row decides by its own schema, even if the caller passed another one. Only for id 0
  // does the passed schema count, and the data set's own is the last resort.
  const RawUTF8 s = id != 0 ? dataSet.GetRowSchema(id) : !schema.empty() ? schema : dataSet.GetSchema(0);
  return GetHistory(*dataSet.AllData, dataSet.Table, dataSet.ServerName, noCheck, clearFirst, id, s);
}

// --- readable history -------------------------------------------------------------

namespace {

// A value as text: strings without their quotes, anything else as written.
RawUTF8 PlainValue(const json& v) {
  // A nested array keeps its JSON text, "[1,2]", so that JoinedList can split it later. Null
  // becomes empty, and an empty value produces no history line.
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return {};
  return v.dump();
}

RawUTF8 TranslatorValue(TAllData& all, const RawUTF8& key, const char* column) {
  TBasicData* translator = all.GetObject(ldTranslator);
  if (!translator) return {};
  try {
    auto r = translator->Select({"n"}, "", qfLimit1, {column}, {key});
    return r && r->HasRows() ? RawUTF8(r->GetU(1, column)) : RawUTF8();
  } catch (const std::exception&) {
    return {};
  }
}

// The items of a JSON array text joined with ", "; other texts as they are.
RawUTF8 JoinedList(const RawUTF8& value) {
  // ["a","b"] becomes "a, b" and "[]" becomes empty. The size test also protects front() from an
  // empty text.
  if (value.size() < 2 || value.front() != '[') return value;
  RawUTF8 out;
  for (const auto& item : JSONArrayToRawUTF8Array(value)) {
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

// "<#fill>", "<#file>", "<#filer>", "<#filrem>": the first one found becomes its translated text.
void ReplaceFileMarker(TAllData& all, RawUTF8& text) {
  static const char* markers[] = {"<#fill>", "<#file>", "<#filer>", "<#filrem>"};
  // One translator row holds the texts of all four markers as an array, in the order of the list
  // above. A missing item makes the marker vanish.
  const TRawUTF8Array texts = JSONArrayToRawUTF8Array(TranslatorValue(all, "<#fill>", "v"));
  for (size_t m = 0; m < 4; ++m) {
    const size_t at = text.find(markers[m]);
    if (at == RawUTF8::npos) continue;
    const RawUTF8 replacement = m < texts.size() ? texts[m] : RawUTF8();
    // The first marker stands for the whole entry, so surrounding text is dropped; the others are
    // replaced in place and keep the file name around them.
    if (m == 0) text = replacement;
    else text.replace(at, std::string_view(markers[m]).size(), replacement);
    return;
  }
}

}  // namespace

QString HistoryText(TBasicData& changeLog, const RawUTF8& log) {
  // Parsing does not throw here. Text that is not an object or array is shown as it is, and so is
  // a log whose table or columns cannot be found.
  const json doc = ParseJson<json>(log, nullptr, false);
  if (!doc.is_object() && !doc.is_array()) return QString::fromStdString(log);
  auto* visual = dynamic_cast<TVisualData*>(&changeLog);
  TAllData* all = changeLog.AllData;
  const LoadData table = visual ? visual->HistoryOf : ldNone;
  auto ds = all && table != ldNone ? all->GetShared(table) : nullptr;
  const auto columns = ds ? ds->Columns : nullptr;
  if (!ds || !columns) return QString::fromStdString(log);
  const bool itemTable = table == ldMSDS || IsRegisterTable(table);

  // name/value pairs in order: the members of an object, or [name, value] items
  std::vector<std::pair<RawUTF8, RawUTF8>> pairs;
  if (doc.is_object()) {
    for (auto it = doc.begin(); it != doc.end(); ++it) pairs.emplace_back(it.key(), PlainValue(it.value()));
  } else {
    for (const auto& item : doc)
      if (item.is_array() && item.size() >= 2) pairs.emplace_back(PlainValue(item[0]), PlainValue(item[1]));
  }
  TTexts lines;
  try {
    // Name and value are copies, since the steps below rewrite them into readable text one after
    // the other.
    for (auto [name, value] : pairs) {
      const TColumnInfo column = ColumnByName(*columns, name);
      const bool known = !column.Key.empty();
      if (known && column.TypeCode == 12) continue;
      RawUTF8 label;
      const bool fileMarker = name.find("<#fil") != RawUTF8::npos || value.find("<#fil") != RawUTF8::npos;
      if (known && !fileMarker) {
        label = column.Caption;
        if (column.TypeCode == 0) continue;
        // These fields of item tables hold composite or index values, which get their own
        // treatment further down instead of the code list lookup.
        const bool composite = itemTable && (name == "items" || name == "aou" || name == "substance");
        if ((column.TypeCode == 3 || column.TypeCode == 8 || column.TypeCode == 11) && !composite) {
          // A single code is wrapped as a one-item array so that both forms take the same loop.
          // Codes without a text are left out; if none has one, the value ends up empty and the
          // line is dropped.
          TRawUTF8Array items =
              value.size() > 1 && value.front() == '[' ? JSONArrayToRawUTF8Array(value) : TRawUTF8Array{value};
          RawUTF8 joined;
          for (const auto& i : items) {
            const RawUTF8 t = JoinedList(TStaticVTAction::GetValueText(i, table, name, 0, 0).toStdString());
            if (t.empty()) continue;
            if (!joined.empty()) joined += ", ";
            joined += t;
          }
          value = joined;
        } else if (column.TypeCode == 5) {
          // The value is itself a translation key; it stays as written when no translation is
          // found.
          if (auto r = all->GetTranslations({value})) {
            const RawUTF8 t = r->LookupU(value, "n", "t");
            if (!t.empty()) value = t;
          }
        }
        if (itemTable && name == "substance") {
          const TRawUTF8Array names = JSONArrayToRawUTF8Array(TranslatorValue(*all, "btn_substance", "v"));
          // The stored value is an index from 0, so "1" picks the second name. Text that is no
          // number gives -1 and, like an index past the end, leaves the value unchanged.
          const int64_t i = TextToInt64Def(value, -1);
          if (i >= 0 && i < static_cast<int64_t>(names.size())) value = names[static_cast<size_t>(i)];
        } else if (itemTable && (name == "items" || name == "aou")) {
          THistoryRecord record;
          record.DataSet = ds.get();
          HistoryCompositeText(record, value, name, " -> ", " \u21d2 ", ds.get());
          if (!record.Text.empty()) value = record.Text;
        }
      } else if (fileMarker) {
        // Noted before the replacement, which removes the marker from the name. A marked name then
        // serves as label, while an unknown column with only a marked value gets none.
        const bool nameMarked = name.find("<#fil") != RawUTF8::npos;
        ReplaceFileMarker(*all, name);
        ReplaceFileMarker(*all, value);
        label = known ? column.Caption : nameMarked ? name : RawUTF8();
      }
      if (name.find("<#msdsupdate>") != RawUTF8::npos) {
        if (auto r = all->GetTranslations({"<#msdsupdate>"})) label = r->LookupU("<#msdsupdate>", "n", "t");
        if (auto msds = all->GetShared(ldMSDS)) {
          // For this marker the value is a row id in the data sheet table and is replaced by the
          // product name; if the row is not found, the id stays.
          auto r = msds->SelectByID({"nazev_prod"}, 0, TextToInt64Def(value, 0));
          if (r && r->HasRows()) value = RawUTF8(r->GetU(1, "nazev_prod"));
        }
      }
      if (value.empty()) continue;
      const RawUTF8 line = label.empty() ? JoinedList(value) : label + ": " + JoinedList(value);
      // Equal lines appear once, at their first place. The search is linear, which suits the few
      // fields of one log entry.
      if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
    }
  } catch (const std::exception&) {
    // the text built so far
  }
  RawUTF8 text;
  for (const auto& l : lines) {
    if (!text.empty()) text += ", ";
    text += l;
  }
  return QString::fromStdString(text);
}

}  // namespace ulvek
