/*
 * Sends requests to the central server on behalf of the program and answers what the user may
 * edit. Each request takes a copy of the shared services, builds its body as JSON and sends it on
 * a thread registered under its owner. Waiting requests use TScopedThread, which takes the thread
 * out of the registry on every return path; RequestMultiOperation hands its thread to the caller
 * instead. SetServerServices has to come first, since the requests give up without AllData.
 * Failures come back as false, an empty text or the offline answer, and some are also reported
 * through the IRequestErrors seam.
 */
#include "server/ServerRequests.h"

#include <mutex>

#include "data/base/SeamLog.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "data/text/JsonDepth.h"
#include "server/ServerLog.h"
#include "server/StaticThreads.h"
#include "server/ThreadPool.h"
#include "server/UpdateThread.h"

namespace ulvek {

void ReportServerError(const TServerServices&, int kind, const QObject* owner, const QString& detail, bool show,
                       bool log) {
  TSeam<IRequestErrors>::Get()->ReportError(kind, owner, detail, show, log);
}

// Used while no real reporter is connected: the missing seam is logged as a warning if the user
// should have seen the error, and the error itself only when log is set.
void IRequestErrors::TNull::ReportError(int kind, const QObject*, const QString& detail, bool show, bool log) {
  LogSeamNotConnected(kSeamName, show ? sllWarning : sllDebug);
  if (log) ServerLog(sllHTTP, {"error", std::to_string(kind), detail.toStdString()}, kind);
}

namespace {

// Guards gServices. Callers work on a copy, so replacing the services does not reach a request
// already under way, and the objects its copy points to must outlive it.
std::mutex gMutex;
TServerServices gServices;

// A registered one-shot thread, removed from the registry when it goes.
struct TScopedThread {
  TScopedThread(const TServerServices& s, const QObject* owner, int kind, int timeoutMs)
      : pool(s.Pool), thread(std::make_shared<THTTPStaticThread>(s.AllData, kind, timeoutMs, -1)) {
    if (pool) pool->RegisterThread(thread, owner);
  }
  // The body runs before the members are released, so the pointer passed here still belongs to a
  // living thread.
  ~TScopedThread() {
    // only this request's entry: other threads of the owner go on
    if (pool) pool->TerminateProcess(thread.get());
  }
  TThreadPool* pool;
  std::shared_ptr<THTTPStaticThread> thread;
};

// Removes one outer pair only: "[[1]]" becomes "[1]" and "[]" becomes empty, while a lone "["
// stays.
RawUTF8 StripBrackets(const RawUTF8& s) {
  if (s.size() >= 2 && s.front() == '[' && s.back() == ']') return s.substr(1, s.size() - 2);
  return s;
}

}  // namespace

void SetServerServices(TServerServices services) {
  std::lock_guard g(gMutex);
  gServices = std::move(services);
}

TServerServices ServerServices() {
  std::lock_guard g(gMutex);
  return gServices;
}

// Falls back to the global data when no services are set; the requests below do not, they use the
// AllData of the services alone.
TAllData* ServicesAllData() {
  if (TAllData* all = ServerServices().AllData) return all;
  return GetAllData();
}

// Sends nothing itself but judges by the update thread's last answer. Any other status, such as
// 401, still counts as reachable because an answer came; without an update thread the result is
// false. silent suppresses the report, not the result.
bool CheckServerAvailable(const QObject* owner, bool silent) {
  const TServerServices s = ServerServices();
  // the last request of the update thread reached the server: not when no
  // answer came at all (0: refused certificate, broken connection), nor
  // "no connection" (503) or the transient failures left after the retries (504)
  const int status = s.UpdateThread ? s.UpdateThread->LastAnswerStatus() : 0;
  const bool ok = s.UpdateThread && status != 0 && status != 503 && status != 504;
  if (!ok && !silent) ReportServerError(s, Err_no_connection, owner, {}, true, false);
  return ok;
}

RawUTF8 TestServerConnection(const QObject* owner, bool silent) {
  const TServerServices s = ServerServices();
  if (!s.AllData) return silent ? RawUTF8{} : RawUTF8(OfflineTestAnswer);
  TScopedThread t(s, owner, rkTest, 10000);
  // in silent mode every failure answers empty, so that nobody takes it for an answer
  if (!t.thread->Created) return silent ? RawUTF8{} : RawUTF8(OfflineTestAnswer);
  const TRequestState state = t.thread->SendRequest("test", "test");
  if (state == rsOk) return StripBrackets(t.thread->GetAnswer());
  return silent ? RawUTF8{} : RawUTF8(OfflineTestAnswer);
}

// Waits for the answer and turns the HTTP status of a failure into a report. silent keeps that
// report from being shown, while logging is decided for each status.
bool SendMail(const RawUTF8& sender, const RawUTF8& recipient, const RawUTF8& subject, int kind, bool silent,
              const QObject* owner, bool confirmation, const RawUTF8& content) {
  const TServerServices s = ServerServices();
  if (!s.AllData) return false;
  nlohmann::ordered_json data = nlohmann::ordered_json::object();
  data["sender"] = sender;
  data["recip"] = recipient;
  data["subj"] = subject;
  data["content"] = content;
  data["confirmation"] = confirmation;
  data["typ"] = kind;
  TScopedThread t(s, owner, rkMail, 30000);
  if (t.thread->SendRequest("mail", data) == rsOk) return true;
  // the mail's text is not repeated in the report: only its subject
  const QString what = QString::fromStdString("mail: " + subject);
  switch (t.thread->GetHTTPStatus()) {
    case 503: ReportServerError(s, Err_no_connection, owner, what, !silent, false); return false;
    case 511: ReportServerError(s, Err_mail_notsent, owner, what, !silent, true); return false;
    // A delayed mail is reported but returns true, so a caller that repeats on false does not send
    // it a second time.
    case 512: ReportServerError(s, Err_mail_delayed, owner, what, !silent, false); return true;
    default:
      ReportServerError(s, Err_connection_server, owner, "function SendMail " + what, !silent, true);
      return false;
  }
}

// answer is written only on success; on false it keeps what the caller had in it.
bool RequestServiceCommand(const QObject* owner, const RawUTF8& command, const RawUTF8& parameter, RawUTF8& answer,
                           bool raw, const RawUTF8& parameter2) {
  const TServerServices s = ServerServices();
  if (!s.AllData) return false;
  nlohmann::ordered_json data = nlohmann::ordered_json::object();
  data["cmd"] = command;
  if (raw) {
    // With raw, the text {"a":1} is sent as an object and 5 as a number; text that does not parse,
    // such as abc, is sent as a plain string. Without raw, 5 stays the string "5".
    auto p = ParseJson<nlohmann::ordered_json>(parameter, nullptr, false);
    data["p1"] = p.is_discarded() ? nlohmann::ordered_json(parameter) : p;
  } else {
    data["p1"] = parameter;
  }
  data["p2"] = parameter2;
  TScopedThread t(s, owner, rkScript, 30000);
  if (t.thread->SendRequest("service", data) != rsOk) return false;
  answer = t.thread->GetAnswerValue("result");
  return true;
}

// Does not wait: the thread stays registered under form after the return, and the answer goes to
// window. A null result means only that there is no AllData, not that the sending failed.
std::shared_ptr<THTTPPendingThread> RequestMultiOperation(const QObject* form, TMessageTargetPtr window,
                                                          const nlohmann::ordered_json& data, int pollIntervalMs,
                                                          const RawUTF8& suffix) {
  const TServerServices s = ServerServices();
  if (!s.AllData) return nullptr;
  auto t = std::make_shared<THTTPPendingThread>(s.AllData, std::move(window), rkScript, pollIntervalMs, 100000);
  if (s.Pool) s.Pool->RegisterThread(t, form);
  // Named before sending, so that an answer cannot arrive without its job name. The suffix lets a
  // caller tell several jobs apart.
  t->SetJobName("multioperation" + suffix);
  t->SendPending("multioperation", data);
  return t;
}

// Clears answer first, so a failure leaves it empty, and hands back the whole answer rather than
// its "result" member.
bool RequestUpdateData(const QObject* form, const RawUTF8& table, const RawUTF8& schema, RawUTF8& answer,
                       const RawUTF8& language, int state, int64_t indexInt, const RawUTF8& indexChar, int64_t rowId,
                       const nlohmann::ordered_json& data) {
  answer.clear();
  const TServerServices s = ServerServices();
  if (!s.AllData) return false;
  // built as values: the index text and the document are row data
  nlohmann::ordered_json obj = nlohmann::ordered_json::object();
  obj["t"] = table;
  obj["s"] = schema;
  obj["id"] = rowId;
  obj["state"] = state;
  // The document travels as the only element of an array: {"a":1} is sent as [{"a":1}].
  obj["data"] = nlohmann::ordered_json::array({data});
  obj["lang"] = language;
  obj["indexchar"] = indexChar;
  obj["indexint"] = indexInt;
  TScopedThread t(s, form, rkDb, 30000);
  // Checked silently, so a known outage returns at once without a message and without waiting for
  // the request; telling the user is left to the caller.
  if (!CheckServerAvailable(form, true)) return false;
  if (t.thread->SendRequest("updatedata", obj) != rsOk) return false;
  answer = t.thread->GetAnswer();
  return true;
}

// False also stands for missing services, an unsafe column name, a missing language table or an
// SQL error; other exceptions pass through.
bool LanguageFlagSet(const RawUTF8& language, const RawUTF8& column) {
  TAllData* all = ServerServices().AllData;
  if (!all || !IsSafeSQLName(column)) return false;
  auto ds = all->GetShared(ldLang);
  if (!ds) return false;
  try {
    ds->EnsureTable();
    // The cast makes a flag stored as the number 1 or the text "1" match alike. The parameters
    // follow the question marks: language, then column.
    auto v = ds->DB().Scalar(
        "select count(*) from " + ds->TableName + " where JsonGet(Data,'n')=? and cast(JsonGet(Data,?) as text)='1'",
        {language, column});
    return v && *v != "0";
  } catch (const ESqlError&) {
    return false;
  }
}

namespace {

// Tables that share the rights asked of HasRight before they may be edited.
struct TEditRule {
  std::vector<LoadData> Tables;
  TUserRights Rights;
};

const std::vector<TEditRule>& EditRules() {
  // Built once, at the first call, and only read afterwards.
  static const std::vector<TEditRule> rules = [] {
    std::vector<TEditRule> r;
    TEditRule ciselnik{{ldMSDSCategory,
                        ldEccs,
                        ldProducer,
                        ldMSDS,
                        ldSVHC,
                        ldMSDSTemplateData,
                        ldMSDSTemplateText,
                        ldColorsMSDS,
                        ldAdrPackaging,
                        ldStudy,
                        ldClassI,
                        ldMSDSMixture,
                        ldCustomStudy,
                        ldGHSHP,
                        ldView,
                        ldStatusL,
                        ldUsage,
                        ldStorage,
                        ldDistributor,
                        ldCars,
                        ldReport,
                        ldECCSInfo,
                        ldAddonCategory,
                        ldAouPerson,
                        ldCardProfile,
                        ldCustomP,
                        ldCustomCard,
                        ldPCNContact,
                        ldZPSK,
                        ldPCNL,
                        ldECard,
                        ldECardText},
                       {urCiselnik}};
    // Relies on the register tables following ldaou0 without gaps. They are added before
    // push_back, which copies the rule.
    for (int i = 0; i < MaxRegisterTables; ++i) ciselnik.Tables.push_back(static_cast<LoadData>(ldaou0 + i));
    r.push_back(ciselnik);
    r.push_back({{ldPCNTradeNames, ldFilter}, {uRedit}});
    r.push_back({{ldCompany, ldInfoMail, ldWebTitle}, {urAdmin}});
    r.push_back({{ldFiles, ldAddon}, {urFiles}});
    r.push_back({{ldUser}, {urAdmUsers, urAdmin}});
    return r;
  }();
  return rules;
}

}  // namespace

// A rule whose right is missing does not refuse the table, it only lets the search go on.
// ldCompany shows this: urAdmin is asked for in the rules, and failing that urAdmUsers in the
// switch. A table named in neither place cannot be edited by anyone.
bool CanEditTable(LoadData table) {
  TAllData* all = ServerServices().AllData;
  // The global state is used only when the services have no AllData; an AllData without a state
  // gives false.
  tState* state = all ? all->State : GetState();
  if (!state) return false;
  for (const auto& rule : EditRules())
    if (std::find(rule.Tables.begin(), rule.Tables.end(), table) != rule.Tables.end() && state->HasRight(rule.Rights))
      return true;
  switch (table) {
    case ldAdr:
    case ldIATA:
    case ldIMDG:
    case ldADRPackagingCode:
    case ldIATA_IPcg: return state->HasRight({urAdmin});
    case ldCompany: return state->HasRight({urAdmUsers});
    default: return false;
  }
}

}  // namespace ulvek
