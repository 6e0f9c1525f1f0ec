#include "server/StaticThreads.h"

#include "data/codec/ServerToken.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/text/JsonDepth.h"
#include "server/UpdateThread.h"

namespace ulvek {
namespace {

// The answer without its enclosing brackets, as an object (null when it is none).
nlohmann::ordered_json AnswerObject(const RawUTF8& answer) {
  auto doc = ParseJson<nlohmann::ordered_json>(answer, nullptr, false);
  while (doc.is_array() && doc.size() == 1) doc = nlohmann::ordered_json(doc[0]);
  return doc.is_object() ? doc : nlohmann::ordered_json();
}

}  // namespace

THTTPStaticThread::THTTPStaticThread(TAllData* allData, int kind, int timeoutMs, int intervalMs)
    : TDatabaseHTTPThread(allData, timeoutMs, intervalMs) {
  SetClaims(CustomerClaims(allData && allData->State ? allData->State->GetCustomerId() : RawUTF8{}).dump());
  SetPath(RawUTF8(RequestKindPath(kind)));
  // a new body waits for the running cycle to end
  SetOnQueued([](THTTPThread& t) {
    while (!t.InWorker() && t.IsBusy() && !t.Terminated()) t.Wait(50);
  });
}

THTTPStaticThread::~THTTPStaticThread() { StopWorker(); }

void THTTPStaticThread::SetForcedTable(const RawUTF8& serverName) {
  std::lock_guard g(staticMutex_);
  forcedTable_ = serverName;
}

RawUTF8 THTTPStaticThread::GetForcedTable() const {
  std::lock_guard g(staticMutex_);
  return forcedTable_;
}

void THTTPStaticThread::ApplyAnswer(LoadData table, const std::optional<RawUTF8>& data) {
  RawUTF8 forced = GetForcedTable();
  if (table != ldNone && AllData) {
    if (auto ds = AllData->GetShared(table)) forced = ds->ServerName;
  }
  if (data) SetAnswer(*data);
  ApplyAnswerRows(forced);
}

void THTTPStaticThread::ApplyAnswerRows() { ApplyAnswerRows(GetForcedTable()); }

void THTTPStaticThread::ApplyAnswerRows(const RawUTF8& forced) {
  auto data = ParseJson<nlohmann::ordered_json>(GetAnswer(), nullptr, false);
  if (data.is_discarded()) {
    ClearBody();
    return;
  }
  // every table object, "[]" rows included; saves never move the sync stamp
  const nlohmann::ordered_json list = data.is_object() ? nlohmann::ordered_json::array({data}) : data;
  if (list.is_array()) {
    for (const auto& obj : list) {
      if (!obj.is_object() || obj.size() < 3) continue;
      auto it = obj.begin();
      const RawUTF8 name = forced.empty() ? (it->is_string() ? it->get<std::string>() : RawUTF8{}) : forced;
      ++it;
      const RawUTF8 schema = it->is_string() ? it->get<std::string>() : RawUTF8{};
      ++it;
      nlohmann::ordered_json rows =
          it->is_string() ? ParseJson<nlohmann::ordered_json>(it->get<std::string>(), nullptr, false) : *it;
      if (!rows.is_array()) continue;
      ApplyTableAnswer(rows, schema, name, false);
    }
  }
  ClearBody();
}

// ---------------------------------------------------------------------------

THTTPPendingThread::THTTPPendingThread(TAllData* allData, TMessageTargetPtr window, int kind, int pollIntervalMs,
                                       int maxPolls)
    : THTTPStaticThread(allData, kind, 30000, pollIntervalMs),
      pendingWindow_(std::move(window)),
      pollIntervalMs_(pollIntervalMs),
      maxPolls_(maxPolls),
      pollsLeft_(maxPolls),
      jobPath_(GetPath()) {
  SetOnBeforeRequest([this](THTTPThread&) { PollBody(); });
  SetOnAnswer([this](RawUTF8& a, TRequestState& s) { PendingAnswer(a, s); });
  SetOnNoConnection([this](RawUTF8& a, TRequestState& s) { PendingAnswer(a, s); });
}

THTTPPendingThread::~THTTPPendingThread() { StopWorker(); }

void THTTPPendingThread::SetJobName(const RawUTF8& name) {
  std::lock_guard g(pendingMutex_);
  jobName_ = name;
}
RawUTF8 THTTPPendingThread::GetJobName() const {
  std::lock_guard g(pendingMutex_);
  return jobName_;
}
void THTTPPendingThread::SetReceiver(QObject* receiver) {
  std::lock_guard g(pendingMutex_);
  receiver_ = receiver;
}
QObject* THTTPPendingThread::Receiver() const {
  std::lock_guard g(pendingMutex_);
  return receiver_.data();
}
RawUTF8 THTTPPendingThread::GetOid() const {
  std::lock_guard g(pendingMutex_);
  return oid_;
}
RawUTF8 THTTPPendingThread::GetResults() const {
  std::lock_guard g(pendingMutex_);
  return results_;
}

TRequestState THTTPPendingThread::SendPending(const RawUTF8& name, const nlohmann::ordered_json& data,
                                              const std::optional<nlohmann::ordered_json>& upload,
                                              const RawUTF8& language) {
  return SendPendingItems(name, {data}, upload, language);
}

TRequestState THTTPPendingThread::SendPendingItems(const RawUTF8& name,
                                                   const std::vector<nlohmann::ordered_json>& items,
                                                   const std::optional<nlohmann::ordered_json>& upload,
                                                   const RawUTF8& language) {
  // A thread may serve one job after another (a record keeps one for all its
  // saves): each job starts with no job id, no results and the full polls.
  {
    std::lock_guard g(pendingMutex_);
    sentData_.clear();
    oid_.clear();
    results_.clear();
  }
  pollsLeft_ = maxPolls_;
  // a new job starts at the kind's path, not at the polls of the last one,
  // and polls at the thread's own period (the last job's end stopped them)
  SetPath(jobPath_);
  SetPeriod(pollIntervalMs_);
  const uint64_t seq = StartRequest(name, items, language, upload, true);
  if (seq == 0) return rsError;
  {
    std::lock_guard g(pendingMutex_);
    for (const auto& item : items) {
      if (!sentData_.empty()) sentData_ += ',';
      sentData_ += item.dump();
    }
  }
  Wake();
  if (pendingWindow_) return rsOk;
  // the first answer (a cycle that began after the request was queued) ...
  const TRequestState first = WaitServed(seq, -1);
  if (first == rsCancel) return first;
  // no window: the caller waits until the job has ended (a partial result
  // is not an end: the job goes on)
  while (!Terminated()) {
    const TRequestState s = GetRequestState();
    if (s != rsRequest && s != rsPending && s != rsPartial) return s;
    if (IsCancelled()) return Cancel();
    Wait(50);
  }
  return rsCancel;
}

void THTTPPendingThread::PollBody() {
  const RawUTF8 oid = GetOid();
  if (oid.empty()) return;  // the body queued by SendPending goes out
  SetSubject("oid");
  if (!AllData) return;
  StoreBody(TAllData::SetRequestData(AllData->FormatRequest("oid", {}, FullRequest.load()),
                                     nlohmann::ordered_json{{"oid", oid}}.dump()));
}

void THTTPPendingThread::EndJob(TRequestState state) {
  {
    std::lock_guard g(pendingMutex_);
    oid_.clear();
  }
  if (StopWhenDone) SetPeriod(-1);
  // The job's last body goes before the window hears of the end: a window
  // that starts its next job at once queues that job's body, which stays.
  ClearBody();
  ModifyProgress([state](TThreadProgressInfo& p) { p.State = state; });
  // The window that hears of the end may ask the thread at once: its state is the job's already.
  SetRequestState(state);
  PostPending();
}

void THTTPPendingThread::PendingAnswer(RawUTF8& answer, TRequestState& state) {
  // a job the server answered with a failed status cannot be followed further
  if ((state == rsPending || state == rsPartial) && (GetHTTPStatus() < 200 || GetHTTPStatus() >= 400)) state = rsError;
  ModifyProgress([state](TThreadProgressInfo& p) { p.State = state; });
  switch (state) {
    case rsPending:
    case rsPartial: {
      if (pollsLeft_.fetch_sub(1) - 1 > 0) {
        const nlohmann::ordered_json obj = AnswerObject(answer);
        bool first = false, unknown = false;
        {
          std::lock_guard g(pendingMutex_);
          if (oid_.empty()) {
            const auto o = obj.find("oid");
            const RawUTF8 oid = o == obj.end() || o->is_null() ? RawUTF8{}
                                : o->is_string()               ? o->get<std::string>()
                                                               : o->dump();
            if (oid.empty()) unknown = true;
            else {
              oid_ = oid;
              first = true;
            }
          }
        }
        if (unknown) {
          // a job without an id cannot be asked about: it has failed
          state = rsError;
          EndJob(state);
          break;
        }
        if (first) SetPath("api/oid/");
        if (state == rsPartial) {
          auto r = obj.find("Result");
          const RawUTF8 result = r == obj.end() ? RawUTF8{} : (r->is_string() ? r->get<std::string>() : r->dump());
          {
            std::lock_guard g(pendingMutex_);
            if (!results_.empty()) results_ += ",";
            results_ += result;
          }
          PostPending();
        }
      } else {
        state = rsError;
        EndJob(state);
      }
      break;
    }
    case rsRequest: break;
    default:
      // Ok, NA, Error, NoConnection, and also Conflict and Cancel: the job has ended
      EndJob(state);
      break;
  }
}

void THTTPPendingThread::PostPending() {
  if (!pendingWindow_) return;
  const RawUTF8 job = GetJobName();
  TThreadProgressInfo copy;
  ModifyProgress([&](TThreadProgressInfo& p) {
    p.Text = job;
    copy = p;
  });
  PostProgressInfo(pendingWindow_, WM_PENDING_CALLBACK, copy);
}

// ---------------------------------------------------------------------------

THTTPLocalPendingThread::THTTPLocalPendingThread(TAllData* allData, const RawUTF8& jobName, const RawUTF8& answer,
                                                 TMessageTargetPtr window)
    : THTTPPendingThread(allData, std::move(window), 0, 300, 100000) {
  SetRegistryEntry(-1, {});
  SetAnswer(answer);
  SetJobName(jobName);
  SetProcess([this] { DoRequestLocal(); });
}

THTTPLocalPendingThread::~THTTPLocalPendingThread() { StopWorker(); }

void THTTPLocalPendingThread::DoRequestLocal() {
  if (GetProgress().ThreadIndex < 0 || !PendingWindow()) return;
  SetRequestState(rsOk);
  ModifyProgress([](TThreadProgressInfo& p) { p.State = rsOk; });
  PostPending();
  SetPeriod(-1);
}

}  // namespace ulvek
