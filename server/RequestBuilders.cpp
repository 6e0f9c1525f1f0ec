/*
 * Builds the JSON bodies of server requests, sends them and hands back the answer or the thread
 * that will bring it. Short requests go through TOneShot, which removes its thread on leaving the
 * scope; longer ones go through NewJob and mostly RunJob, which either wait for the answer or
 * leave it to the caller's window. The request functions fetch the services anew on each call and
 * give an empty result without a data registry. Exceptions from sending are caught here, so
 * callers see a failure as an empty, null or false result, or as a job thread without an answer.
 */
#include "server/RequestBuilders.h"

#include <charconv>
#include <mutex>

#include "data/base/SeamLog.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonScan.h"
#include "data/text/TextUtils.h"
#include "platform/Guarded.h"
#include "platform/MainThread.h"
#include "platform/Seams.h"
#include "server/RecordDocuments.h"
#include "server/ServerRequests.h"
#include "server/StaticThreads.h"
#include "server/ThreadPool.h"

namespace ulvek {

using json = nlohmann::ordered_json;

namespace {

constexpr int kOneShotTimeoutMs = 30000;
// At an interval of 500 ms this many polls add up to 50,000 s, nearly 14 hours, so the count is
// hardly a limit in practice.
constexpr int kJobPolls = 100000;

// Empty without a registry or state; the request is then still sent, with an empty "lic".
RawUTF8 CustomerId(const TServerServices& s) {
  return s.AllData && s.AllData->State ? s.AllData->State->GetCustomerId() : RawUTF8{};
}

int64_t ActiveCompany(const TServerServices& s) {
  return s.AllData && s.AllData->State ? s.AllData->State->ActiveCompany.load() : 0;
}

// Ends a registry entry of this request only: other threads of the owner go on.
void Release(const TServerServices& s, const std::shared_ptr<THTTPStaticThread>& t) {
  if (!t) return;
  // A pool has to end the thread itself, as it holds the registration; without a pool nothing was
  // registered and the thread is just told to stop.
  if (s.Pool) s.Pool->TerminateProcess(t.get());
  else t->Terminate();
}

// One-shot request: send with waiting, read "result" (or the whole answer)
// when Ok, remove the thread in every case.
struct TOneShot {
  TOneShot(const TServerServices& s, const QObject* owner, int kind)
      : services(s), thread(std::make_shared<THTTPStaticThread>(s.AllData, kind, kOneShotTimeoutMs, -1)) {
    // Registered before anything is sent, so the pool already knows the thread, and its owner,
    // while the request runs.
    if (s.Pool) s.Pool->RegisterThread(thread, owner);
  }
  // Runs on every way out of the scope, early returns and exceptions included. In "return
  // t.thread->GetAnswerValue(...)" the answer is built first, so ending the thread afterwards
  // cannot lose it.
  ~TOneShot() { Release(services, thread); }
  // The destructor needs the pool again, so the services are kept here and must be declared before
  // the thread, in the order of the initialisers.
  TServerServices services;
  std::shared_ptr<THTTPStaticThread> thread;
};

// A registered job thread with its name (and receiver) when it reports to a window.
std::shared_ptr<THTTPPendingThread> NewJob(const TServerServices& s, const QObject* owner, TMessageTargetPtr window,
                                           int pollIntervalMs, int polls, const RawUTF8& jobName,
                                           QObject* receiver = nullptr) {
  // Must be read before the next line, which moves the window away and leaves the parameter null.
  const bool reports = window != nullptr;
  auto t = std::make_shared<THTTPPendingThread>(s.AllData, std::move(window), rkScript, pollIntervalMs, polls);
  if (s.Pool) s.Pool->RegisterThread(t, owner);
  if (reports) {
    t->SetJobName(jobName);
    // Without a window a given receiver is ignored, because nothing is reported.
    if (receiver) t->SetReceiver(receiver);
  }
  return t;
}

// Runs a job; without a window waits and answers "result" (removing the thread).
RawUTF8 RunJob(const TServerServices& s, const std::shared_ptr<THTTPPendingThread>& t, const RawUTF8& name,
               const json& body) {
  // The thread's own window decides the mode: with one, this function answers an empty text and
  // leaves the thread registered; without one, it reads "result" and ends the thread.
  const bool reports = t->PendingWindow() != nullptr;
  RawUTF8 answer;
  try {
    const TRequestState state = t->SendPending(name, body);
    if (!reports && state == rsOk) answer = t->GetAnswerValue("result");
  } catch (const std::exception&) {
    // A failed send looks the same to the caller as an empty "result".
    answer.clear();
  }
  if (!reports) Release(s, t);
  return answer;
}

RawUTF8 CellText(std::string_view v) { return RawUTF8(v); }

// A JSON value of a caller's text: null when empty; none when it is not one value.
std::optional<json> ParseValue(const RawUTF8& text) {
  // Blank text is a valid JSON null, while malformed text gives no value at all; PcnDossierBody
  // refuses only the second.
  if (text.find_first_not_of(" \t\r\n") == RawUTF8::npos) return json();
  json v = ParseJson<json>(text, nullptr, false);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

// A text column of an item row; empty when missing.
RawUTF8 ItemValue(TBasicData* items, int64_t itemId, const char* key) {
  // IDs start at 1, so 0 or a negative id gives an empty text without a query, as does a null
  // table.
  if (!items || itemId < 1) return {};
  try {
    // A table name cannot be bound as a parameter, so it is joined into the statement; the key and
    // the id are bound.
    return items->ExecuteScalar("select JsonGet(Data,?) from " + items->TableName + " where ID=?",
                                {RawUTF8(key), itemId});
  } catch (const std::exception&) {
    return {};
  }
}

// Accepts only a text that is a whole number from its first to its last character: "12" gives 12,
// while "", " 12", "12a" and an overflowing number give 0. Callers therefore treat 0 as "no id".
int64_t ToInt64(std::string_view s) {
  int64_t v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size() ? v : 0;
}

}  // namespace

// --- bodies ------------------------------------------------------------------------

TTexts FirstColumnTexts(const TSQLUlvekTableDB* rows) {
  TTexts ids;
  if (!rows) return ids;
  // Data rows count from 1 and columns from 0. Null rows give an empty list, so callers need no
  // check of their own.
  for (int r = 1; r <= rows->RowCount(); ++r) ids.push_back(CellText(rows->GetU(r, 0)));
  return ids;
}

json ChlapBody(const RawUTF8& lic, int64_t company, bool addFile, const RawUTF8& file, const TTexts& ids) {
  json b = json::object();
  b["lic"] = lic;
  b["company"] = company;
  b["addfile"] = addFile ? 1 : 0;
  b["file"] = file;
  b["ids"] = ids;
  return b;
}

// Gives no body when either o.Ur or o.Urn is malformed, so that a dossier with half its data is
// not sent. Empty texts are allowed and become JSON null.
std::optional<json> PcnDossierBody(const RawUTF8& lic, int64_t company, const TTexts& ids, const TPcnDossierOptions& o,
                                   const RawUTF8& currentLanguage) {
  const auto ur = ParseValue(o.Ur), urn = ParseValue(o.Urn);
  if (!ur || !urn) return std::nullopt;
  json b = json::object();
  b["lic"] = lic;
  b["company"] = company;
  b["addfile"] = o.AddFile ? 1 : 0;
  b["file"] = o.File;
  b["uuid"] = o.Uuid;
  b["ids"] = ids;
  // Stays an array in both cases: without chosen languages it holds the current language as its
  // single element.
  b["lang"] = o.Languages.empty() ? TTexts{currentLanguage} : o.Languages;
  b["s2s"] = o.S2S ? 1 : 0;
  b["scip"] = o.Scip ? 1 : 0;
  b["majorupdate"] = o.MajorUpdate ? 1 : 0;
  b["newufi"] = o.NewUfi;
  b["ur"] = *ur;
  b["urn"] = *urn;
  b["ph"] = o.Ph;
  b["statusurl"] = o.StatusUrl;
  b["sn"] = o.Sn;
  return b;
}

json CustomImportBody(const RawUTF8& file, const RawUTF8& table, const RawUTF8& lic, const RawUTF8& data,
                      const RawUTF8& param) {
  json b = json::object();
  b["file"] = file;
  b["table"] = table;
  b["lic"] = lic;
  b["data"] = data;
  b["param"] = param;
  return b;
}

// The id "ulvek" is sent as "-1". FindInFilesInterval compares with that sent form, so it must be
// given the result of this function, not the caller's id: "ulvek" becomes "-1" and gives 1000 ms,
// while another id gives 350 ms.
RawUTF8 FindInFilesId(const RawUTF8& id) { return id == "ulvek" ? RawUTF8("-1") : id; }
int FindInFilesPolls(const RawUTF8& column) { return column == "items" ? 50 : 25; }
int FindInFilesInterval(const RawUTF8& sentId) { return sentId == "-1" ? 1000 : 350; }

json FindInFilesBody(const RawUTF8& column, const RawUTF8& id, const RawUTF8& lic, int limit) {
  json b = json::object();
  b["column"] = column;
  b["id"] = id;
  b["lic"] = lic;
  b["limit"] = limit;
  return b;
}

json TableImportBody(const RawUTF8& table, const RawUTF8& lic, bool emptyFirst, const RawUTF8& data) {
  json b = json::object();
  b["table"] = table;
  b["lic"] = lic;
  // Goes out as the text "1" or "0", unlike the numeric flags of the other bodies.
  b["empty"] = emptyFirst ? "1" : "0";
  b["data"] = data;
  return b;
}

json SearchFilesBody(const RawUTF8& column, const RawUTF8& value, const std::optional<TTexts>& files,
                     const RawUTF8& lic, int subType) {
  json b = json::object();
  b["column"] = column;
  b["value"] = value;
  b["fbdfiles"] = files ? json(*files) : json("[]");
  b["lic"] = lic;
  b["typ"] = 1;
  b["styp"] = subType;
  return b;
}

json TranslationBody(const RawUTF8& word, const RawUTF8& source, const RawUTF8& target) {
  json b = json::object();
  b["word"] = word;
  b["src"] = source;
  const json list = ParseJson<json>(target, nullptr, false);
  // A target text that parses as an array, such as ["de","en"], is sent as that array. Anything
  // else is sent as the text it came as; plain de is not JSON and so stays a string.
  b["target"] = !list.is_discarded() && list.is_array() ? list : json(target);
  return b;
}

json AresBody(const RawUTF8& ico, const RawUTF8& vat) {
  json b = json::object();
  b["ico"] = ico;
  b["vat"] = vat;
  return b;
}

json DossierBody(int64_t substanceId, const RawUTF8& key, bool force, int ghs) {
  json b = json::object();
  b["id"] = substanceId;
  b["url"] = key;
  b["force"] = force ? 1 : 0;
  b["ghs"] = ghs;
  return b;
}

// Splits a comma list into ids, all or nothing: one bad item clears the ids and answers false. "5,
// 7" gives 5 and 7, since spaces around an item are dropped; "5,x" and "5,0" give nothing.
bool AdrIdList(const RawUTF8& list, std::vector<int64_t>& ids) {
  ids.clear();
  if (list.empty() || list == "0") return false;
  size_t p = 0;
  // With <= an empty item after a trailing comma is seen too: for "5," p becomes 2, equal to the
  // size, the item is empty, its id is 0 and the list is refused. Without a trailing comma p ends
  // at size + 1 and the loop stops.
  while (p <= list.size()) {
    size_t e = list.find(',', p);
    if (e == RawUTF8::npos) e = list.size();
    std::string_view item(list.data() + p, e - p);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    const int64_t id = ToInt64(item);
    if (id < 1) {
      ids.clear();
      return false;
    }
    ids.push_back(id);
    p = e + 1;
  }
  return !ids.empty();
}

// --- CHES export ----------------------------------------------------------------------

bool IsChesRelevant(TBasicData* items, int64_t itemId) {
  // A null items table also gives an empty text here, so the next line leaves before it reaches
  // items->AllData.
  const RawUTF8 statements = ItemValue(items, itemId, "h");
  if (statements.empty() || !items->AllData) return false;
  auto info = items->AllData->GetShared(ldInfo);
  if (!info) return false;
  RawUTF8 list;
  try {
    // The table must exist before the query; a failure in either step counts as not relevant.
    info->EnsureTable();
    list = info->ExecuteScalar(
        "select JsonGet(Data,'valid') from " + info->TableName + " where JsonGet(Data,'n')=? order by ID limit 1",
        {RawUTF8("ches")});
  } catch (const std::exception&) {
    return false;
  }
  // The "valid" text is a semicolon list, and one of its items in the item's statements is enough.
  // An empty list matches nothing.
  return !list.empty() && AnyListItemInText(statements, list, ";");
}

bool HasAdrEntry(TBasicData* items, int64_t itemId) {
  try {
    // With null items the id is 0, and the test below returns before items is used. A text that is
    // not one whole number counts as no entry.
    const int64_t adr = ToInt64(ItemValue(items, itemId, "adr"));
    if (adr < 1 || !items->AllData) return false;
    auto ds = items->AllData->GetShared(ldAdr);
    if (!ds) return false;
    ds->EnsureTable();
    // The cast makes a stored number 1 and a stored text "1" compare alike, and coalesce turns a
    // missing "o" into an empty text. So a row without "o" counts as an entry, whereas a missing
    // row does not.
    auto row = ds->DB().Scalar(
        "select cast(coalesce(JsonGet(Data,'o'),'') as text) from " + ds->TableName + " where ID=?", {adr});
    return row && *row != "1";
  } catch (const std::exception&) {
    return false;
  }
}

RawUTF8 RequestChlap(const QObject* form, const TSQLUlvekTableDB* rows, bool addFile, const RawUTF8& file) {
  const TServerServices s = ServerServices();
  // Nothing is sent without at least one row, so the "ids" list is not empty.
  if (!s.AllData || !rows || rows->RowCount() == 0) return {};
  TOneShot t(s, form, rkScript);
  try {
    if (t.thread->SendRequest(
            "chlap", ChlapBody(CustomerId(s), ActiveCompany(s), addFile, file, FirstColumnTexts(rows))) == rsOk)
      return t.thread->GetAnswerValue("result");
  } catch (const std::exception&) {
  }
  return {};
}

// --- poison-centre dossier -------------------------------------------------------------

std::shared_ptr<THTTPPendingThread> RequestPcnDossier(const QObject* form, const TSQLUlvekTableDB* rows,
                                                      const TPcnDossierOptions& options, TMessageTargetPtr window) {
  const TServerServices s = ServerServices();
  if (!s.AllData) return nullptr;
  const TTexts ids = FirstColumnTexts(rows);
  // Ids may be missing only when a status URL is given; with neither there is nothing to ask for.
  if (ids.empty() && options.StatusUrl.empty()) return nullptr;
  const RawUTF8 language = s.AllData->State ? s.AllData->State->GetLanguage() : RawUTF8{};
  const auto body = PcnDossierBody(CustomerId(s), ActiveCompany(s), ids, options, language);
  if (!body) return nullptr;
  auto t = NewJob(s, form, std::move(window), 500, kJobPolls, "dossierpcn");
  // The answer text is dropped, as the caller gets the thread. Without a window RunJob has already
  // waited and ended that thread when it is returned. A failed send still returns the thread, so a
  // non-null result does not mean success.
  RunJob(s, t, "dossierpcn", *body);
  return t;
}

// --- imports and searches ---------------------------------------------------------------

RawUTF8 RequestCustomImport(const QObject* form, LoadData table, const RawUTF8& fileName, TMessageTargetPtr window,
                            const RawUTF8& parameter, const RawUTF8& data, const RawUTF8& lic) {
  const TServerServices s = ServerServices();
  // The customer id comes from the caller here, not from the state, and must not be empty.
  if (!s.AllData || lic.empty()) return {};
  TBasicData* ds = s.AllData->GetObject(table);
  if (!ds) return {};
  auto t = NewJob(s, form, std::move(window), 500, kJobPolls, "customimport");
  // The server is told its own name of the table, which is why the data set is looked up first.
  // The result is empty when a window was given.
  return RunJob(s, t, "customimport", CustomImportBody(fileName, ds->ServerName, lic, data, parameter));
}

RawUTF8 RequestFindInFiles(const QObject* form, const RawUTF8& column, const RawUTF8& id, TMessageTargetPtr window,
                           int limit, int64_t customerNumber) {
  const TServerServices s = ServerServices();
  if (!s.AllData || id.empty()) return {};
  const RawUTF8 sent = FindInFilesId(id);
  // Both settings come from the search itself: column "items" gets 50 polls and other columns 25,
  // and the interval follows the sent id.
  auto t = NewJob(s, form, std::move(window), FindInFilesInterval(sent), FindInFilesPolls(column), "findinfiles");
  return RunJob(s, t, "findinfiles", FindInFilesBody(column, sent, std::to_string(customerNumber), limit));
}

std::shared_ptr<THTTPStaticThread> RequestTableImport(const QObject* form, TMessageTargetPtr window,
                                                      const RawUTF8& table, const RawUTF8& lic, bool emptyFirst,
                                                      const RawUTF8& data) {
  const TServerServices s = ServerServices();
  if (!s.AllData) return nullptr;
  auto t = std::make_shared<THTTPStaticThread>(s.AllData, rkDb, kOneShotTimeoutMs, -1);
  if (s.Pool) s.Pool->RegisterThread(t, form);
  t->MessageId = WM_PENDING_CALLBACK;
  // The message id and window are set before the request goes out, so they are in place whenever
  // the answer comes.
  t->SetWindow(std::move(window));
  try {
    t->SendRequest("tableimport", TableImportBody(table, lic, emptyFirst, data), {}, std::nullopt, false);
  } catch (const std::exception&) {
    // Only a failed send ends the thread here; otherwise it stays registered and is handed to the
    // caller.
    Release(s, t);
    return nullptr;
  }
  return t;
}

bool RequestSearchFiles(const QObject* owner, const RawUTF8& column, const RawUTF8& value,
                        const std::optional<TTexts>& files, int subType) {
  const TServerServices s = ServerServices();
  if (!s.AllData) return false;
  TOneShot t(s, owner, rkDb);
  try {
    // The shared temporary table is touched only after this succeeds, so a failed request leaves
    // its former rows in place.
    if (t.thread->SendRequest("searchfiles", SearchFilesBody(column, value, files, CustomerId(s), subType)) != rsOk)
      return false;
    auto temp = s.AllData->GetShared(ldTemp);
    if (!temp) return false;
    temp->EnsureTable();
    // Must come before the answer is applied: rows of an earlier search would otherwise mix with
    // the new ones and make the count below wrong.
    temp->DeleteAll();
    t.thread->ApplyTempAnswer(t.thread->GetAnswer());
    const auto n = temp->DB().Scalar("select count(*) from " + temp->TableName);
    // True means that there is at least one hit; a search that went well but found nothing also
    // answers false.
    return n && *n != "0";
  } catch (const std::exception&) {
    return false;
  }
}

// --- ADR information ---------------------------------------------------------------------

RawUTF8 RequestAdrInfoText(QObject* owner, const RawUTF8& list, const std::optional<json>& upload) {
  const TServerServices s = ServerServices();
  std::vector<int64_t> ids;
  if (!s.AllData || !AdrIdList(list, ids)) return {};
  RawUTF8 answer;
  {
    // The inner block ends the thread as soon as the answer is copied, before the text is
    // examined.
    TOneShot t(s, owner, rkScript);
    try {
      std::vector<json> items(ids.begin(), ids.end());
      if (t.thread->SendRequestItems("adrinfo", items, {}, upload) == rsOk) answer = t.thread->GetAnswer();
    } catch (const std::exception&) {
      answer.clear();
    }
  }
  // read from the text: a record may repeat a member, which a document keeps once
  const TJsonMember status = JsonFindMember(answer, "status");
  // A missing status, or one that is not a string, fails like any status other than "Ok". An empty
  // answer after a failed send ends here too.
  if (status.Kind != TJsonValueKind::String || JsonUnquote(status.Raw).value_or("") != "Ok") return {};
  const TJsonMember result = JsonFindMember(answer, "result");
  // A string result is unquoted, so JSON wrapped in a string comes out as plain JSON text.
  if (result.Kind == TJsonValueKind::String) return JsonUnquote(result.Raw).value_or("");
  // The raw part of the answer is passed on without being parsed and written again, so repeated
  // members remain in it.
  if (result.Kind == TJsonValueKind::Array || result.Kind == TJsonValueKind::Object) return RawUTF8(result.Raw);
  return {};
}

TJSONData* RequestAdrInfo(QObject* owner, const RawUTF8& list, const std::optional<json>& upload) {
  const RawUTF8 result = RequestAdrInfoText(owner, list, upload);
  if (result.empty()) return nullptr;
  return TJSONData::CreateFromJSON(owner, result);
}

TJSONData* GetItemAdrInfo(QObject* owner, const std::optional<json>& upload, TBasicData* items, int64_t itemId) {
  // Passes the whole "adr" text, so an item may name several entries, such as "5,7". An item
  // without one gives null without a request.
  return RequestAdrInfo(owner, ItemValue(items, itemId, "adr"), upload);
}

TJSONData* GetAdrInfoForRows(QObject* owner, const TSQLUlvekTableDB* rows, const std::optional<json>& upload,
                             TBasicData* items, const std::optional<RawUTF8>& list) {
  // A given list replaces the rows entirely; even an empty one does, and then the result is null.
  if (list) return RequestAdrInfo(owner, *list, upload);
  if (!rows) return nullptr;
  const int idColumn = rows->FieldIndex("ID");
  RawUTF8 joined;
  for (int r = 1; r <= rows->RowCount(); ++r) {
    // Uses the "ID" column when the query has one, otherwise the row's own id.
    const int64_t id = idColumn >= 0 ? rows->GetAsInt64(r, idColumn) : rows->GetID(r);
    const int64_t adr = ToInt64(ItemValue(items, id, "adr"));
    // Rows without a usable id are skipped, because a single 0 would make AdrIdList refuse the
    // whole list. Items with 5, none and 7 give "5,7"; if none has an id, the text is empty and no
    // request is sent.
    if (adr > 0) AppendSeparated(joined, std::to_string(adr), ",");
  }
  return RequestAdrInfo(owner, joined, upload);
}

// --- translation, company look-up, classification, dossiers ------------------------------

RawUTF8 RequestTranslation(const QObject* form, QObject* receiver, const RawUTF8& word, int pollIntervalMs,
                           const RawUTF8& suffix, TMessageTargetPtr window, const RawUTF8& targets,
                           const RawUTF8& source) {
  const TServerServices s = ServerServices();
  if (!s.AllData) return {};
  const bool reports = window != nullptr;
  // The suffix goes only into the job name, so that translations running side by side can be told
  // apart by their receiver; the request itself is still called "translate".
  auto t = NewJob(s, form, std::move(window), pollIntervalMs, kJobPolls, "translate" + suffix, receiver);
  // without a window RunJob ends this thread only: other work of the form goes on
  const RawUTF8 answer = RunJob(s, t, "translate", TranslationBody(word, source, targets));
  if (reports) WaitMs(150);
  return answer;
}

TJSONData* RequestAresCompany(QObject* form, QObject* receiver, const RawUTF8& ico, TMessageTargetPtr window,
                              const RawUTF8& vat) {
  const TServerServices s = ServerServices();
  if (!s.AllData) return nullptr;
  const bool reports = window != nullptr;
  auto t = NewJob(s, form, std::move(window), 700, 20, "ares", receiver);
  RawUTF8 answer;
  try {
    // Does by hand what RunJob does, because the whole answer is needed here and not just its
    // "result".
    if (t->SendPending("ares", AresBody(ico, vat)) == rsOk && !reports) answer = t->GetAnswer();
  } catch (const std::exception&) {
    answer.clear();
  }
  // With a window the thread has to stay, as the answer goes there; null then does not mean
  // failure.
  if (reports) return nullptr;
  Release(s, t);
  if (answer.empty()) return nullptr;
  return TJSONData::CreateFromJSON(form, answer);
}

std::shared_ptr<THTTPPendingThread> RequestClassification(const QObject* form, QObject* receiver, const json& input,
                                                          TMessageTargetPtr window) {
  const TServerServices s = ServerServices();
  // Refuses null and an empty object or array; a plain value passes.
  if (!s.AllData || input.is_null() || (input.is_structured() && input.empty())) return nullptr;
  auto t = NewJob(s, form, std::move(window), 1000, kJobPolls, "classification", receiver);
  RunJob(s, t, "classification", input);
  return t;
}

std::shared_ptr<THTTPPendingThread> RequestDossier(const QObject* owner, const RawUTF8& key, TMessageTargetPtr window,
                                                   int ghs, bool force, int64_t substanceId) {
  const TServerServices s = ServerServices();
  if (!s.AllData || substanceId < 1) return nullptr;
  const auto pool = TSeam<IDossierPool>::Get();
  if (force) {
    // A forced request drops the stored dossier first, so that later look-ups do not find the old
    // one.
    pool->Remove(key, substanceId);
  } else {
    const RawUTF8 stored = pool->Get(key, substanceId);
    if (!stored.empty()) {
      // A stored dossier is delivered through a local thread, so the caller gets a registered
      // thread and its window is served as with a request to the server. It is registered before
      // Wake starts the delivery.
      auto local = std::make_shared<THTTPLocalPendingThread>(s.AllData, "dossier", stored, std::move(window));
      if (s.Pool) s.Pool->RegisterThread(local, owner);
      local->Wake();
      return local;
    }
  }
  // The window is still intact here: it was moved only in the branch above, which returns.
  auto t = NewJob(s, owner, std::move(window), force ? 3000 : 400, kJobPolls, "dossier");
  RunJob(s, t, "dossier", DossierBody(substanceId, key, force, ghs));
  return t;
}

// Answers from the pool when it can; otherwise requests the dossier with the background handler's
// window and blocks until the answer or the end of DossierWaitMs.
RawUTF8 WaitDossierText(const RawUTF8& key, int64_t substanceId) {
  RawUTF8 stored = TSeam<IDossierPool>::Get()->Get(key, substanceId);
  if (!stored.empty()) return stored;
  const auto handler = TSeam<IBackgroundAnswers>::Get();
  TMessageTargetPtr window = handler->Window();
  // Without this window RequestDossier would wait and end the thread itself, and WaitAnswer would
  // have nothing to wait for.
  if (!window) return {};
  auto t = RequestDossier(nullptr, key, window, 0, false, substanceId);
  if (!t) return {};
  // The registry id ties the wait to this very request, as the handler's window may receive other
  // answers too.
  return handler->WaitAnswer(t->RegistryId(), DossierWaitMs);
}

// --- seams ---------------------------------------------------------------------------------

RawUTF8 IDossierPool::TNull::Get(const RawUTF8&, int64_t) {
  // The empty text reads as "not stored", so RequestDossier goes on to ask the server.
  LogSeamNotConnected(kSeamName);
  return {};
}
void IDossierPool::TNull::Remove(const RawUTF8&, int64_t) { LogSeamNotConnected(kSeamName); }
void IDossierPool::TNull::Add(const RawUTF8&) { LogSeamNotConnected(kSeamName); }

TMessageTargetPtr IBackgroundAnswers::TNull::Window() {
  LogSeamNotConnected(kSeamName);
  // The null window makes WaitDossierText give up before it sends anything.
  return {};
}
RawUTF8 IBackgroundAnswers::TNull::WaitAnswer(const std::string&, int) {
  LogSeamNotConnected(kSeamName);
  return {};
}

}  // namespace ulvek
