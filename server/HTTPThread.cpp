/*
 * Runs one worker thread that posts a queued body to the central server, once per period or when
 * woken. Callers store a body, get a sequence number and may wait until the finished number
 * reaches theirs; one cycle serves every number issued before it began. A cycle encodes the body,
 * sends it with retries, parses the answer, calls the handlers and posts progress. Wake-up flags,
 * request fields and progress each have their own mutex, and handlers are copied under the lock
 * but called outside it. Cancelling only marks a cycle number, which the transfer checks on the
 * worker.
 */
#include "server/HTTPThread.h"

#include <QUrl>
#include <charconv>
#include <chrono>

#include "data/base/LogDropped.h"
#include "data/codec/Secrets.h"
#include "data/codec/ServerToken.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/GridBinding.h"
#include "data/text/BodyEncoding.h"
#include "data/text/JsonDepth.h"
#include "server/CurlClient.h"
#include "server/ServerLog.h"

namespace ulvek {
namespace {

// The key of the "synshaaes" encoding, from the secrets in force.
ShaAesKey BodyKey() { return ShaAesKeyOf(CurrentSecrets()->ShaAesKeyText); }

// A steady clock, fit only for differences: setting the computer's time does not shorten or
// lengthen a time-out.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A settings member, its name compared without regard to ASCII case.
nlohmann::ordered_json SettingOf(const nlohmann::ordered_json& settings, std::string_view name) {
  // Yields JSON null both for a missing member and for settings that are no object, so callers
  // need only test the type. The first matching name wins.
  if (!settings.is_object()) return nullptr;
  for (auto it = settings.begin(); it != settings.end(); ++it) {
    const std::string& k = it.key();
    if (k.size() != name.size()) continue;
    bool eq = true;
    for (size_t i = 0; i < k.size() && eq; ++i)
      eq = std::tolower((unsigned char)k[i]) == std::tolower((unsigned char)name[i]);
    if (eq) return it.value();
  }
  return nullptr;
}

// A port stored as 8080 or as "8080" gives the same text. Booleans, null and nested values give an
// empty one.
std::string SettingText(const nlohmann::ordered_json& settings, std::string_view name) {
  auto v = SettingOf(settings, name);
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return v.dump();
  return {};
}

// Accepts true, a non-zero integer, and exactly "1" or "true"; a text such as "True" counts as
// false.
bool SettingBool(const nlohmann::ordered_json& settings, std::string_view name) {
  auto v = SettingOf(settings, name);
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_integer()) return v.get<int64_t>() != 0;
  if (v.is_string()) return v == "1" || v == "true";
  return false;
}

// A value without surrounding quotes: the text of a string, else its JSON text.
std::string ValueText(const nlohmann::ordered_json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

}  // namespace

// ---------------------------------------------------------------------------

THTTPThread::THTTPThread(TAllData* allData, int timeoutMs, int intervalMs)
    : AllData(allData), State(allData ? allData->State : nullptr), Timeout(timeoutMs) {
  period_ = intervalMs;
  // The secret is copied once here; later changes reach this thread only through SetSigningSecret.
  signingSecret_ = CurrentSecrets()->TransportSigningSecret;
  PumpMessages = !ServiceMode();
  process_ = [this] { DoRequest(); };
  TClientOptions o;
  bool https = false;
  std::string error;
  // Only checks that the settings give a usable address. No connection is opened, and the worker
  // starts even when Created is false, since each cycle reads the settings again.
  Created = ReadClientOptions(o, https, error);
  if (!Created) ServerLog(sllHTTP, {std::string(ClassName()) + ".CreateClient", "Socket:", error});
  enabled_ = true;
  // Started last, because Run uses the period, the process and the enabled flag set above.
  worker_ = std::thread([this] { Run(); });
}

THTTPThread::~THTTPThread() {
  // Disabling before clearing makes a body that is queued meanwhile be dropped instead of stored.
  enabled_ = false;
  ClearBody();
  StopWorker();
}

// Can be called repeatedly: after the join the thread is no longer joinable. Called from the
// worker itself it only raises the flags, as a thread cannot join itself.
void THTTPThread::StopWorker() {
  {
    // The flags change under the mutex so that a worker about to sleep cannot miss them between
    // its check and its wait.
    std::lock_guard g(wakeMutex_);
    terminated_ = true;
    wake_ = true;
  }
  // Ends a transfer in progress; without it the join would last until the transfer finished or
  // timed out.
  abortCycle_ = cycleNo_.load();
  wakeCv_.notify_all();
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

void THTTPThread::Terminate() { StopWorker(); }

void THTTPThread::Run() {
  // The client is created, used and released on this thread alone; other threads only leave
  // signals for it.
  client_ = std::make_unique<TCurlClient>();
  client_->OnDownloadProgress = [this](int64_t cur, int64_t total) { DownloadProgress(cur, total); };
  for (;;) {
    {
      std::unique_lock g(wakeMutex_);
      for (;;) {
        if (terminated_) break;
        if (wake_) break;
        periodChanged_ = false;
        const int p = period_.load();
        // A negative period means no timer: the worker sleeps until it is woken, ended or given
        // another period.
        if (p < 0) {
          wakeCv_.wait(g, [&] { return wake_ || terminated_ || periodChanged_; });
          // Goes round to read the new period. A wake-up that came along with it is not lost, as
          // the top of the loop checks wake_ first.
          if (periodChanged_) continue;
          break;
        }
        if (!wakeCv_.wait_for(g, std::chrono::milliseconds(p), [&] { return wake_ || terminated_ || periodChanged_; }))
          break;  // the period elapsed
        // A changed period restarts the sleep at its new length and does not itself cause a cycle.
        if (periodChanged_ && !wake_ && !terminated_) continue;
        break;
      }
      // Several wake-ups before this point merge into one cycle. That is enough, because DoRequest
      // serves all numbers issued so far.
      wake_ = false;
      if (terminated_) break;
    }
    std::function<void()> process;
    {
      std::lock_guard g(fieldMutex_);
      // Copied so that SetProcess can replace the function while the old one is still running.
      process = process_;
    }
    try {
      if (process) process();
    } catch (...) {
      // An exception must not leave the thread function, as that would end the program. busy_ is
      // cleared here because the throwing process may not have got to it, and others wait on it.
      LogDroppedException(std::string(ClassName()) + " cycle");
      busy_ = false;
    }
  }
  client_.reset();
  signer_.reset();
}

void THTTPThread::SetProcess(std::function<void()> process) {
  std::lock_guard g(fieldMutex_);
  process_ = std::move(process);
}

// Takes effect at once: a worker one minute into a long sleep starts a fresh one of the new
// length. A period of 0 runs cycles back to back.
void THTTPThread::SetPeriod(int ms) {
  period_ = ms;
  {
    std::lock_guard g(wakeMutex_);
    periodChanged_ = true;
  }
  wakeCv_.notify_all();
}

void THTTPThread::Wake() {
  {
    std::lock_guard g(wakeMutex_);
    wake_ = true;
  }
  wakeCv_.notify_all();
}

// --- shared fields ---------------------------------------------------------

RawUTF8 THTTPThread::GetBody() const {
  // The getters return copies made under the lock, so a caller never holds a reference into a
  // field that the worker is changing.
  std::lock_guard g(fieldMutex_);
  return body_;
}
void THTTPThread::ClearBody() {
  std::lock_guard g(fieldMutex_);
  body_.clear();
}
// Replaces the body without issuing a number or waking the worker; it goes out with whichever
// cycle comes next.
void THTTPThread::StoreBody(const RawUTF8& body) {
  std::lock_guard g(fieldMutex_);
  if (enabled_) body_ = body;
  else body_.clear();
}
RawUTF8 THTTPThread::GetAnswer() const {
  std::lock_guard g(fieldMutex_);
  return answer_;
}
void THTTPThread::SetAnswer(const RawUTF8& answer) {
  std::lock_guard g(fieldMutex_);
  answer_ = answer;
}
RawUTF8 THTTPThread::GetLastError() const {
  std::lock_guard g(fieldMutex_);
  return lastError_;
}
RawUTF8 THTTPThread::GetResponseHeaders() const {
  std::lock_guard g(fieldMutex_);
  return responseHeaders_;
}
RawUTF8 THTTPThread::GetPath() const {
  std::lock_guard g(fieldMutex_);
  return path_;
}
void THTTPThread::SetPath(const RawUTF8& path) {
  std::lock_guard g(fieldMutex_);
  path_ = path;
}
RawUTF8 THTTPThread::GetSubject() const {
  std::lock_guard g(fieldMutex_);
  return subject_;
}
void THTTPThread::SetSubject(const RawUTF8& subject) {
  std::lock_guard g(fieldMutex_);
  subject_ = subject;
}
RawUTF8 THTTPThread::GetClaims() const {
  std::lock_guard g(fieldMutex_);
  return claims_;
}
void THTTPThread::SetClaims(const RawUTF8& claims) {
  std::lock_guard g(fieldMutex_);
  claims_ = claims;
}
void THTTPThread::SetSigningSecret(const std::string& secret) {
  std::lock_guard g(fieldMutex_);
  signingSecret_ = secret;
}
RawUTF8 THTTPThread::GetHeaders() const {
  std::lock_guard g(fieldMutex_);
  return headers_;
}
void THTTPThread::SetHeaders(const RawUTF8& headers) {
  std::lock_guard g(fieldMutex_);
  headers_ = headers;
}
void THTTPThread::SetWindow(TMessageTargetPtr window) {
  std::lock_guard g(fieldMutex_);
  window_ = std::move(window);
}
TMessageTargetPtr THTTPThread::GetWindow() const {
  std::lock_guard g(fieldMutex_);
  return window_;
}
void THTTPThread::SetOnBeforeRequest(TThreadEvent e) {
  std::lock_guard g(fieldMutex_);
  onBeforeRequest_ = std::move(e);
}
void THTTPThread::SetOnQueued(TThreadEvent e) {
  std::lock_guard g(fieldMutex_);
  onQueued_ = std::move(e);
}
void THTTPThread::SetOnAnswer(TAnswerEvent e) {
  std::lock_guard g(fieldMutex_);
  onAnswer_ = std::move(e);
}
void THTTPThread::SetOnNoConnection(TAnswerEvent e) {
  std::lock_guard g(fieldMutex_);
  onNoConnection_ = std::move(e);
}
void THTTPThread::SetOnAfterRequest(TAfterEvent e) {
  std::lock_guard g(fieldMutex_);
  onAfterRequest_ = std::move(e);
}
TThreadProgressInfo THTTPThread::GetProgress() const {
  std::lock_guard g(progressMutex_);
  return progress_;
}
// fn runs with the progress lock held, so keep it short and let it call nothing on this thread
// that takes that lock.
void THTTPThread::ModifyProgress(const std::function<void(TThreadProgressInfo&)>& fn) {
  std::lock_guard g(progressMutex_);
  fn(progress_);
}
TUpdateRecordArray THTTPThread::GetUpdates() const {
  std::lock_guard g(fieldMutex_);
  return updates_;
}
void THTTPThread::SetUpdates(TUpdateRecordArray updates) {
  std::lock_guard g(fieldMutex_);
  updates_ = std::move(updates);
}
void THTTPThread::SetRegistryEntry(int index, const std::string& id) {
  std::lock_guard g(progressMutex_);
  progress_.ThreadIndex = index;
  // An empty id keeps the one set before, so the index can be changed alone.
  if (!id.empty()) progress_.ThreadId = id;
}

int THTTPThread::RegistryIndex() const {
  std::lock_guard g(progressMutex_);
  return progress_.ThreadIndex;
}
std::string THTTPThread::RegistryId() const {
  std::lock_guard g(progressMutex_);
  return progress_.ThreadId;
}

// --- requests --------------------------------------------------------------

uint64_t THTTPThread::QueueRequest(const RawUTF8& body) {
  TThreadEvent queued;
  {
    std::lock_guard g(fieldMutex_);
    // There is a single body slot, not a list: a body that has not gone out yet is replaced by the
    // new one.
    if (enabled_) body_ = body;
    else body_.clear();
    queued = onQueued_;
  }
  // The number is issued after the body is stored. A cycle reads the numbers first and the body
  // later, so one that counts this number also finds its body.
  const uint64_t seq = requested_.fetch_add(1) + 1;
  if (queued) queued(*this);
  // With a timer running the request waits for the next period; only a thread without one is
  // woken.
  if (period_.load() < 0) Wake();
  return seq;
}

void THTTPThread::SetEnabled(bool value) {
  enabled_ = value;
  if (!value) ClearBody();
}

// Lets the running cycle finish before dropping the body. Must not be called from a handler on the
// worker, since busy_ stays true until that handler has returned.
void THTTPThread::DisableAndWait() {
  if (enabled_) {
    while (busy_) Wait(50);
    ClearBody();
  }
  enabled_ = false;
}

void THTTPThread::Wait(int ms) {
  // The worker sleeps on its condition variable, so pauses between tries end early on termination.
  // An ordinary wake-up does not shorten them.
  if (worker_.get_id() == std::this_thread::get_id()) {
    std::unique_lock g(wakeMutex_);
    wakeCv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return terminated_.load(); });
    return;
  }
  WaitMs(ms);
}

// A negative time-out waits without limit. Waiting for number 5 also ends when a cycle that served
// up to 7 finishes, and the result is then that cycle's state.
TRequestState THTTPThread::WaitServed(uint64_t seq, int timeoutMs, const std::function<bool()>& giveUp) {
  const int64_t start = NowMs();
  for (;;) {
    {
      std::lock_guard g(fieldMutex_);
      if (doneSeq_ >= seq) return doneState_;
    }
    if (terminated_) break;
    // Giving up withdraws only this caller's number; the cycle goes on when somebody else still
    // waits for it.
    if (giveUp && giveUp()) return CancelRequest(seq);
    // this caller's own time-out: another caller giving up ends no other wait
    if (timeoutMs >= 0 && NowMs() - start >= timeoutMs) {
      cancelled_ = true;
      break;
    }
    // polled every 10 ms (pumping on the main thread): the worker never posts
    // into the waiter's event loop, so every hand-over goes through our mutex
    WaitMs(50, [&] {
      std::lock_guard g(fieldMutex_);
      return doneSeq_ >= seq || terminated_;
    });
  }
  if (terminated_) return rsCancel;
  return CancelRequest(seq);
}

// Runs a cycle with the body already in place and wakes the worker whatever the period. It first
// lets a running cycle finish with its body, so that the new number belongs to a later cycle.
uint64_t THTTPThread::Trigger() {
  cancelled_ = false;
  while (busy_ && !GetBody().empty() && !terminated_) Wait(50);
  requestState_ = rsRequest;
  const uint64_t seq = requested_.fetch_add(1) + 1;
  Wake();
  return seq;
}

TRequestState THTTPThread::TriggerAndWait(bool wait, int timeoutMs) {
  const uint64_t seq = Trigger();
  // Without waiting, the result is just the state at this moment, normally rsRequest.
  TRequestState result = requestState_;
  if (wait) result = WaitServed(seq, timeoutMs);
  return result;
}

// Tells whether all numbers after from, up to and including to, were given up. With from 4, to 7
// and abandonedSeq_ 5, it looks for 6 and 7 in the set. An empty range gives false, so a timer
// cycle without new requests is not stopped. The caller holds fieldMutex_.
bool THTTPThread::GivenUp(uint64_t from, uint64_t to) const {
  if (to <= from) return false;
  for (uint64_t s = std::max(from, abandonedSeq_.load()) + 1; s <= to; ++s)
    if (!abandoned_.count(s)) return false;
  return true;
}

TRequestState THTTPThread::Cancel() {
  // only a signal: the worker ends its transfer and keeps its own client;
  // requests it has not taken up yet are marked first, so that a cycle
  // beginning meanwhile stops too (it sets busy_ before it reads them)
  abandonedSeq_ = requested_.load();
  // The signal names one cycle, so a late one cannot stop the cycle after it.
  if (busy_) abortCycle_ = cycleNo_.load();
  return rsCancel;
}

TRequestState THTTPThread::CancelRequest(uint64_t seq) {
  std::lock_guard g(fieldMutex_);
  if (seq <= doneSeq_) return rsCancel;  // served meanwhile
  // DoRequest removes the number again once a cycle has passed it. If requests 5 and 6 share the
  // running cycle, giving up 5 lets it run on, and giving up 6 as well stops it.
  abandoned_.insert(seq);
  // the running cycle stops only when nobody else waits for it
  if (cycleRunning_ && seq <= cycleTo_ && GivenUp(cycleFrom_, cycleTo_)) abortCycle_ = cycleNo_.load();
  return rsCancel;
}

TRequestState THTTPThread::SendRequest(const RawUTF8& name, const nlohmann::ordered_json& data, const RawUTF8& language,
                                       const std::optional<nlohmann::ordered_json>& upload, bool wait, bool pending) {
  return SendRequestItems(name, {data}, language, upload, wait, pending);
}

TRequestState THTTPThread::SendRequestItems(const RawUTF8& name, const std::vector<nlohmann::ordered_json>& items,
                                            const RawUTF8& language,
                                            const std::optional<nlohmann::ordered_json>& upload, bool wait,
                                            bool pending) {
  const uint64_t seq = StartRequest(name, items, language, upload, pending);
  // StartRequest reports a request it refused as 0. Without waiting, rsOk means only that the
  // request was queued, not that it succeeded.
  if (seq == 0) return rsError;
  if (!wait) return rsOk;
  return WaitServed(seq, -1);
}

uint64_t THTTPThread::StartRequest(const RawUTF8& name, const std::vector<nlohmann::ordered_json>& items,
                                   const RawUTF8& language, const std::optional<nlohmann::ordered_json>& upload,
                                   bool pending) {
  cancelled_ = false;
  requestState_ = rsRequest;
  SetUpdates(TUpdateRecordArray(1));
  // The subject is also read later for the bearer token and the log lines, so it has to be set
  // before the body is queued.
  SetSubject(name);
  RawUTF8 body;
  try {
    std::string data;
    for (const auto& item : items) {
      // The items are joined into the inside of a JSON array: {"a":1} and {"b":2} become
      // {"a":1},{"b":2}.
      if (!data.empty()) data += ',';
      data += item.dump();
    }
    body = TAllData::SetRequestData(
        AllData ? AllData->FormatRequest(name, language, FullRequest.load()) : RawUTF8("{\"data\":[%]}"), data);
    if (upload || pending) {
      // the extra members follow the data: the envelope is read back as a value
      auto env = ParseJson<nlohmann::ordered_json>(body);
      if (upload) env["upload"] = *upload;
      if (pending) env["functiontyp"] = "pending";
      body = env.dump();
    }
  } catch (const nlohmann::ordered_json::exception& e) {
    // a text that is no UTF-8 (or an envelope that is no JSON) cannot go out
    RefuseRequest(name, e.what());
    return 0;
  }
  return QueueRequest(body);
}

// Leaves the failure where callers look for it: last error, progress and request state. No number
// is issued, so nobody can wait for this request.
TRequestState THTTPThread::RefuseRequest(const RawUTF8& name, const std::string& why) {
  {
    std::lock_guard g(fieldMutex_);
    lastError_ = "request " + name + " not sent: " + why;
  }
  ServerLog(sllHTTP, {std::string(ClassName()) + ".SendRequest", "request " + name + " not sent:", why});
  {
    std::lock_guard g(progressMutex_);
    // The kind DoRequest also gives to a cycle that ended in an error.
    progress_.Kind = 4;
    progress_.State = rsError;
  }
  requestState_ = rsError;
  return rsError;
}

// Gives the member only when the answer is an object whose "status" is exactly "Ok". A missing
// member and a failed answer both come back empty, so the caller cannot tell them apart.
RawUTF8 THTTPThread::GetAnswerValue(const RawUTF8& name) const {
  auto doc = ParseJson<nlohmann::ordered_json>(GetAnswer(), nullptr, false);
  if (!doc.is_object()) return {};
  auto st = doc.find("status");
  if (st == doc.end() || !st->is_string() || *st != "Ok") return {};
  auto it = doc.find(name);
  if (it == doc.end()) return {};
  return ValueText(*it);
}

// --- the client ------------------------------------------------------------

bool THTTPThread::ReadClientOptions(TClientOptions& o, bool& https, std::string& error) const {
  if (!State) {
    error = "no state";
    return false;
  }
  const auto settings = State->GetSettings();
  const QUrl url(QString::fromStdString(SettingText(settings, "URL")), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https")) {
    error = "unusable server address";
    return false;
  }
  https = scheme == "https";
  const int port = url.port(https ? 443 : 80);
  std::string base = scheme.toStdString() + "://" + url.host(QUrl::FullyEncoded).toStdString() + ":" +
                     std::to_string(port) + url.path(QUrl::FullyEncoded).toStdString();
  // The closing slash lets a request path be appended directly.
  if (base.empty() || base.back() != '/') base += '/';
  o.BaseURL = base;
  if (SettingBool(settings, "useproxy")) {
    const std::string host = SettingText(settings, "proxy");
    const std::string port = SettingText(settings, "proxyport");
    // A proxy without a port is passed on as the bare host, and an empty host leaves the proxy
    // unset although it is switched on.
    if (!host.empty()) o.Proxy = port.empty() ? host : host + ":" + port;
    const std::string user = SettingText(settings, "proxyuser");
    if (!user.empty()) o.ProxyUserPwd = user + ":" + SettingText(settings, "proxypass");
  }
  o.CAFile = SettingText(settings, "cafile");
  // JSON answers are held and parsed in memory; raw answers (files) may be larger
  o.MaxAnswer = RawAnswer ? size_t(1) << 30 : size_t(64) << 20;
  o.ConnectTimeoutMs = Timeout;
  // Half the time-out, rounded up and at least 1: 10000 gives 5000, 5001 gives 2501 and 0 gives 1.
  o.StallTimeoutMs = std::max(1, (Timeout + 1) / 2);
  return true;
}

bool THTTPThread::CreateClient() {
  if (terminated_) return false;
  // A client that is still ready is used again. After CloseClient the settings are read anew, so a
  // changed address or proxy applies from the next opening.
  if (clientReady_) return true;
  TClientOptions o;
  bool https = false;
  std::string error;
  bool ok = ReadClientOptions(o, https, error) && client_->Open(o, error);
  if (ok) {
    // The scheme selects the body encoding: compression over https, the keyed encoding over http.
    // The latter has no size threshold, because every body has to be encoded there.
    encodingKind_ = https ? ekSynLZ : ekSynShaAes;
    compressMin_ = https ? CompressMinSize.load() : 0;
  } else {
    ServerLog(sllHTTP, {std::string(ClassName()) + ".CreateClient", "Socket:", error, "URI:", o.BaseURL});
  }
  clientReady_ = ok;
  return ok;
}

// Only marks the client as not ready; the object stays with the worker, and the next CreateClient
// opens it again.
void THTTPThread::CloseClient() { clientReady_ = false; }

std::string THTTPThread::AuthorizationToken() {
  RawUTF8 claims, subject;
  std::string secret;
  {
    // Copied together so that claims, subject and secret belong to the same moment; the slow key
    // derivation then runs without the lock.
    std::lock_guard g(fieldMutex_);
    claims = claims_;
    subject = subject_;
    secret = signingSecret_;
  }
  // An empty result makes TryRequest leave out the authorization header.
  if (claims.empty() || secret.empty()) return {};
  // the signer's key costs 20,000 rounds: made once per secret, used by this worker only
  if (!signer_ || signerSecret_ != secret) {
    signer_ = NewBearerSigner(secret);
    signerSecret_ = secret;
  }
  return BearerToken(signer_.get(), claims, subject, State ? State->GetServerTime() : 0);
}

// --- the steps of one cycle ------------------------------------------------

bool TryCounts(const TTryResult& r) {
  switch (r.Outcome) {
    case TTryOutcome::Transient:
    case TTryOutcome::NoConnection:
    case TTryOutcome::Cancelled:
    case TTryOutcome::Failed: return true;
    // Status 504 is missing here on purpose: NextRetryStep asks again after it without using up a
    // try.
    case TTryOutcome::StatusFailed: return r.Status == 400 || r.Status == 503;
    case TTryOutcome::Answered:
    case TTryOutcome::NoClient: return false;
  }
  return false;
}

// Used for the log figure alone; the decision itself is made in NextRetryStep.
bool TryRetryable(const TTryResult& r) {
  if (r.Outcome == TTryOutcome::Transient) return true;
  return r.Outcome == TTryOutcome::StatusFailed && (r.Status == 400 || r.Status == 503 || r.Status == 504);
}

// countedTries must already include the try just made, so the cycle gives up when it reaches
// MaxRequestTries, not one try later.
TRetryStep NextRetryStep(const TTryResult& r, int countedTries) {
  switch (r.Outcome) {
    case TTryOutcome::Answered: return TRetryStep::Finish;
    case TTryOutcome::Transient:
      return countedTries >= MaxRequestTries ? TRetryStep::GiveUp : TRetryStep::RetryOnNewConnection;
    case TTryOutcome::StatusFailed:
      // a gateway that timed out is asked again on a new connection, uncounted
      if (r.Status == 504) return TRetryStep::RetryOnNewConnection;
      // Other failed statuses, such as 404 or 500, are final answers that repeating the request
      // would not change.
      if (r.Status != 400 && r.Status != 503) return TRetryStep::GiveUp;
      if (countedTries >= MaxRequestTries) return TRetryStep::GiveUp;
      // an answer that says why is asked again at once; a bare status on a new connection
      return r.EmptyAnswer ? TRetryStep::RetryOnNewConnection : TRetryStep::RetryAtOnce;
    case TTryOutcome::NoConnection:
    case TTryOutcome::Cancelled:
    case TTryOutcome::Failed:
    case TTryOutcome::NoClient: return TRetryStep::GiveUp;
  }
  return TRetryStep::GiveUp;
}

// --- one cycle -------------------------------------------------------------

void THTTPThread::DoRequest() {
  // Raised before anything else, so that an abort meant for the previous cycle no longer matches.
  cycleNo_.fetch_add(1);
  busy_ = true;
  uint64_t served = 0;
  {
    // new requests, all given up while the worker had not started on them yet
    // (no running cycle to stop then): this cycle is the one to stop
    std::lock_guard g(fieldMutex_);
    // Fixed for the whole cycle. With doneSeq_ 4 and requested_ 6 it serves 5 and 6 together; a
    // request numbered later gets the next cycle.
    served = requested_.load();
    cycleFrom_ = doneSeq_;
    cycleTo_ = served;
    cycleRunning_ = true;
    if (GivenUp(doneSeq_, served)) abortCycle_ = cycleNo_.load();
  }
  TRequestState state = rsOk;
  RawUTF8 sentBody;
  bool wentOut = false;  // a request was made (or could not be made) in this cycle
  try {
    TThreadEvent before;
    {
      std::lock_guard g(fieldMutex_);
      before = onBeforeRequest_;
    }
    // Runs before the body is read, so the handler can still store or replace it.
    if (before) before(*this);
    sentBody = GetBody();
    if (sentBody.empty() || !enabled_) {
      // A timer cycle with nothing to send ends as Ok without touching the network, and its
      // numbers still count as served.
      state = rsOk;
    } else if (!CreateClient()) {
      // no client, nothing sent: a failure, never a success
      wentOut = true;
      httpStatus_ = 503;
      state = rsNoConnection;
      RunNoConnection({}, state);
    } else {
      wentOut = true;
      SetProgress({}, {}, rsRequest, 0);
      SetAnswer({});
      answerData_ = nullptr;
      state = rsRequest;
      requestState_ = rsRequest;
      std::string encoded = sentBody, encoding;
      const bool shaAes = encodingKind_ == ekSynShaAes;
      // The keyed encoding applies whatever Compress and the size say.
      if ((Compress && sentBody.size() > static_cast<size_t>(compressMin_)) || shaAes) {
        std::string enc = shaAes ? SynShaAesBodyEncode(sentBody, BodyKey()) : SynLZBodyEncode(sentBody);
        // Compression is kept only if it does not lengthen the body: 1000 bytes that become 1200
        // go out plain, without a Content-Encoding header.
        if (shaAes || enc.size() <= sentBody.size()) {
          encoded = std::move(enc);
          encoding = std::string(EncodingName(encodingKind_));
        }
      }
      std::string raw;
      const bool clientKept = SendWithRetries(encoded, encoding, raw, state, sentBody.size());
      if (state == rsCancel) {
        // cancelled by the caller
      } else if (!clientKept) {
        // no client for the next try: the server was not reached, never a success
        httpStatus_ = 503;
        state = rsNoConnection;
        RunNoConnection(GetAnswer(), state);
      } else if (state == rsNoConnection) {
        RunNoConnection(GetAnswer(), state);
      } else {
        // Also reached when the tries ended in a failed status, so that the server's explanation
        // is still read.
        ReadAnswer(raw, state);
      }
    }
  } catch (const std::exception& e) {
    ServerLog(sllHTTP, {ClassName(), e.what()}, httpStatus_);
    state = rsError;
  } catch (...) {
    LogDroppedException(std::string(ClassName()) + " request");
    state = rsError;
  }
  // final steps, on every exit
  const uint8_t kind = state == rsError ? 4 : state == rsNoConnection ? 5 : 2;
  // A cycle never ends as "in request": a state that no step settled becomes rsNA.
  if (state == rsRequest) state = rsNA;
  {
    std::lock_guard g(progressMutex_);
    progress_.Kind = kind;
    progress_.State = state;
  }
  requestState_ = state;
  // Idle and cancelled cycles say nothing about the server, so they leave the last status and the
  // connection notice alone.
  if (wentOut && state != rsCancel) {
    answerStatus_ = httpStatus_.load();
    if (ReportsConnection && AllData) {
      // reached: any answer but "no connection" (503) and the transient failures left after the retries (504)
      const int status = answerStatus_.load();
      // Status 0 means that no HTTP answer came. A server that replies 500 still counts as
      // reached.
      const bool reached = status != 0 && status != 503 && status != 504;
      AllData->Notices.ReportConnection(reached ? TDataNotices::cnConnected : TDataNotices::cnUnreachable);
    }
  }
  {
    std::lock_guard g(fieldMutex_);
    if (body_ == sentBody) body_.clear();  // a body queued meanwhile stays for the next cycle
    // Number and state change under one lock, so WaitServed reads a matching pair. Waiters can
    // return from here on, before the progress message and the after-request handler have run.
    doneSeq_ = std::max(doneSeq_, served);
    doneState_ = state;
    cycleRunning_ = false;
    // Withdrawn numbers that are now behind doneSeq_ can no longer matter; removing them keeps the
    // set small.
    abandoned_.erase(abandoned_.begin(), abandoned_.upper_bound(doneSeq_));
  }
  PostProgress();
  CloseClient();
  TAfterEvent after;
  {
    std::lock_guard g(fieldMutex_);
    after = onAfterRequest_;
  }
  if (after) {
    try {
      after(GetAnswer(), state, httpStatus_);
    } catch (...) {
      LogDroppedException(std::string(ClassName()) + " OnAfterRequest");
    }
  }
  // Cleared last, so whoever waits for busy_ to end also waits for the handlers.
  busy_ = false;
}

bool THTTPThread::SendWithRetries(const std::string& encoded, const std::string& encoding, std::string& raw,
                                  TRequestState& state, size_t bodySize) {
  // Returns false only when the client could not be opened again between two tries. In the other
  // cases state and httpStatus_ tell how the sending ended.
  int counted = 0;
  TTryResult last;
  TRetryStep step = TRetryStep::GiveUp;
  bool clientKept = true;
  for (;;) {
    last = TryRequest(counted, encoded, encoding, raw, static_cast<int64_t>(bodySize));
    // Counted before the decision, as NextRetryStep expects.
    if (TryCounts(last)) ++counted;
    if (last.Outcome == TTryOutcome::Cancelled) state = rsCancel;
    if (last.Outcome == TTryOutcome::NoConnection) state = rsNoConnection;
    step = NextRetryStep(last, counted);
    if (step == TRetryStep::Finish || step == TRetryStep::GiveUp) break;
    // The connection is still good, so it is kept and no pause is made.
    if (step == TRetryStep::RetryAtOnce) continue;
    Wait(200);
    // CreateClient would otherwise find the client ready and keep the old connection.
    CloseClient();
    if (!CreateClient()) {
      clientKept = false;
      break;
    }
  }
  if (step != TRetryStep::Finish) {
    // the log's try figure: the tries counted, 10 more when a situation that
    // is never tried again ended the cycle
    const int figure = counted + (TryRetryable(last) ? 0 : 10);
    // A lost connection on the first try is logged as 11, that is 1 counted plus 10; a 404 on the
    // first try as 10. Transient failures show the plain count.
    ServerLog(sllHTTP,
              {ClassName(), "Subject:", GetSubject(), "Socket:", GetLastError(),
               "Request:", std::to_string(bodySize) + " bytes", "Response:", std::to_string(raw.size()) + " bytes",
               "TryOut:", std::to_string(figure)},
              httpStatus_);
  }
  return clientKept;
}

void THTTPThread::RunNoConnection(RawUTF8 answer, TRequestState& state) {
  TAnswerEvent onNo;
  {
    std::lock_guard g(fieldMutex_);
    onNo = onNoConnection_;
  }
  // The handler receives a copy of the answer, so only its change of state has an effect on the
  // cycle.
  if (onNo) onNo(answer, state);
}

void THTTPThread::ReadAnswer(const std::string& raw, TRequestState& state) {
  try {
    if (State && State->Verbose)
      ServerLog(sllServiceReturn, {std::string(ClassName()) + " Result", std::to_string(raw.size()) + " bytes"});
    const int st = httpStatus_;
    // Redirect statuses count as success here, as they do in TryRequest.
    const bool httpOk = st >= 200 && st < 400;
    // the handler hears what the answer says; a failed status makes the
    // cycle's state Error afterwards, whatever the answer said
    if (RawAnswer) {
      // Raw answers are stored byte for byte; no JSON, status word or server time is looked for.
      state = rsOk;
      SetAnswer(raw);
    } else if (!httpOk && AnswerDecidesState) {
      try {
        state = ParseAnswer(raw);
      } catch (const std::exception&) {
        // An error page that is no valid answer is kept as it came, so that the handler can still
        // see it.
        SetAnswer(raw);
        state = rsError;
      }
    } else {
      state = ParseAnswer(raw);
    }
    TAnswerEvent onAnswer;
    {
      std::lock_guard g(fieldMutex_);
      onAnswer = onAnswer_;
    }
    if (onAnswer && enabled_) {
      RawUTF8 a = GetAnswer();
      onAnswer(a, state);
      // The handler may rewrite the answer; waiters and the after-request handler then get its
      // version.
      SetAnswer(a);
    }
    if (!httpOk) {
      ServerLog(st == 513 ? sllSQL : sllHTTP,
                {std::string(ClassName()), "LastError:", GetLastError(), "Subject:", GetSubject()}, st);
      // The handler's state survives a failed status only if AnswerDecidesState is set and the
      // handler really ran.
      if (!AnswerDecidesState || !onAnswer || !enabled_) state = rsError;
    }
  } catch (const std::exception& e) {
    ServerLog(sllHTTP, {ClassName(), e.what(), "Socket:", GetLastError(), "Subject:", GetSubject()}, httpStatus_);
    // A file's content is not left behind as the answer when handling it failed.
    if (RawAnswer) SetAnswer({});
    state = rsError;
  }
}

TTryResult THTTPThread::TryRequest(int triesSoFar, const std::string& encoded, const std::string& encoding,
                                   std::string& raw, int64_t bodySize) {
  // Cleared for each try, so that a status or body from an earlier one cannot be taken for this
  // one's.
  httpStatus_ = 0;
  raw.clear();
  if (!client_ || !clientReady_) return {TTryOutcome::NoClient, 0, true};
  const int64_t start = NowMs();
  if (State && State->Verbose)
    ServerLog(sllServiceCall, {std::string(ClassName()) + " Request: [" + std::to_string(triesSoFar) + "]",
                               GetSubject(), std::to_string(bodySize) + " bytes"});
  if (encoded.empty()) {
    // nothing to send: done
    httpStatus_ = 200;
    return {TTryOutcome::Answered, 200, true};
  }
  std::vector<std::string> headers;
  {
    const RawUTF8 lines = GetHeaders();
    size_t p = 0;
    while (p < lines.size()) {
      size_t e = lines.find("\r\n", p);
      if (e == std::string::npos) e = lines.size();
      // Blank lines are skipped: "A: 1", an empty line and "B: 2" give two headers.
      if (e > p) headers.push_back(lines.substr(p, e - p));
      p = e + 2;
    }
  }
  headers.push_back("Accept-Encoding: " + std::string(EncodingName(encodingKind_)));
  const std::string token = AuthorizationToken();
  if (!token.empty()) headers.push_back("AUTHORIZATION: BEARER " + token);
  if (!encoding.empty()) headers.push_back("Content-Encoding: " + encoding);
  // Remembered so that the transfer stops only for a signal naming its own cycle, or when the
  // thread ends.
  const uint64_t cycle = cycleNo_.load();
  THttpResult r = client_->Post(GetPath(), headers, encoded,
                                [this, cycle] { return terminated_.load() || abortCycle_.load() == cycle; });
  // Means that an HTTP answer arrived, whatever its status; failures of the transfer itself are
  // sorted out further down.
  if (r.ErrorKind == ceNone) {
    const int status = static_cast<int>(r.Status);
    httpStatus_ = status;
    {
      std::lock_guard g(fieldMutex_);
      responseHeaders_ = r.Headers;
      lastError_.clear();
    }
    // The answer names its own encoding, which need not be the one used for the request.
    const std::string& ce = r.ContentEncoding;
    bool decoded = true;
    if (ce.empty() || ce == "identity") {
      raw = std::move(r.Body);
    } else if (ce == "synlz") {
      decoded = SynLZBodyDecode(r.Body, raw);
    } else if (ce == "synshaaes") {
      decoded = SynShaAesBodyDecode(r.Body, BodyKey(), raw);
    } else {
      decoded = false;
    }
    if (!decoded) {
      // The status stays valid, so the retry decision still goes by it while the unreadable
      // content is dropped.
      raw.clear();
      std::lock_guard g(fieldMutex_);
      lastError_ = "answer not decoded (" + ce + ")";
    }
    // Blank content counts as empty too. The flag decides whether a 400 or 503 is repeated at once
    // or on a new connection.
    const bool empty = raw.find_first_not_of(" \t\r\n") == std::string::npos;
    if (status >= 200 && status < 400) return {TTryOutcome::Answered, status, empty};
    return {TTryOutcome::StatusFailed, status, empty};
  }
  {
    std::lock_guard g(fieldMutex_);
    lastError_ = r.Error;
  }
  const int64_t elapsed = NowMs() - start;
  TTryOutcome outcome = TTryOutcome::Failed;
  if (r.ErrorKind == ceCancelled) {
    // Tested before the transient case, so a connection test that fails after 1500 ms ends here
    // without being repeated.
    outcome = TTryOutcome::Cancelled;
  } else if (elapsed > 1000 && Timeout == 10000) {
    // the quick connection test: a slow failure means the server is not there
    httpStatus_ = 503;
    outcome = TTryOutcome::NoConnection;
  } else if (r.ErrorKind == ceTransient) {
    Wait(100);
    SetAnswer({});
    // Stands in for the missing HTTP status, so that DoRequest reports the server as unreachable
    // if the retries run out.
    httpStatus_ = 504;
    outcome = TTryOutcome::Transient;
  } else if (r.ErrorKind == ceNoConnection) {
    httpStatus_ = 503;
    outcome = TTryOutcome::NoConnection;
  } else {
    ServerLog(sllHTTP, {ClassName(), "Socket:", r.Error, "Subject:", GetSubject()}, r.CurlCode);
  }
  return {outcome, httpStatus_.load(), true};
}

// Reads the answer by position, not by member name: first the status word, second the data, third
// the server time or an error code. This needs the ordered JSON type, which keeps the members as
// they were sent.
TRequestState THTTPThread::ParseAnswer(const std::string& raw) {
  std::vector<std::string> values;
  {
    // leading separators are skipped; an answer wrapped in an array is read from its object
    size_t p = raw.find_first_not_of(" \t\r\n");
    nlohmann::ordered_json doc =
        p == std::string::npos ? nlohmann::ordered_json() : ParseJson<nlohmann::ordered_json>(raw, nullptr, false);
    if (doc.is_array() && doc.size() == 1 && doc[0].is_object()) doc = std::move(doc[0]);
    if (doc.is_object()) {
      size_t i = 0;
      for (auto& [k, v] : doc.items()) {
        // The data is kept both as a parsed value here and as text through SetAnswer below.
        if (i == 1) answerData_ = v;
        values.push_back(ValueText(v));
        ++i;
      }
    }
  }
  if (values.size() < 2) {
    // This code anywhere in a short answer means success without rows, so callers get an empty
    // array instead of an error.
    if (raw.find("ER204") != std::string::npos) {
      SetAnswer({});
      answerData_ = nlohmann::ordered_json::array();
      return rsOk;
    }
    SetAnswer({});
    // Reports how many members were found, 0 for text that is no JSON object. ReadAnswer catches
    // it and sets the state.
    throw std::runtime_error("Nedostatek Parametru " + std::to_string(values.size()) +
                             " Retcode: " + std::to_string(httpStatus_.load()));
  }
  SetAnswer(values[1]);
  if (values.size() > 2 && State) {
    int64_t t = 0;
    const std::string& s = values[2];
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), t);
    // The whole text must be a positive number; an error code or a partly numeric text leaves the
    // server time unchanged.
    if (ec == std::errc() && ptr == s.data() + s.size() && t > 0) State->SetServerTime(t);
  }
  const TRequestState result = RequestStateOfWord(values[0]);
  if (result == rsError && values.size() > 2 && !values[2].empty()) {
    // Makes readable text of the data: [{"msg":"no row"}] loses its outer signs and becomes msg no
    // row. With a third member E5 the answer is "E5: msg no row".
    std::string msg = values[1];
    while (!msg.empty() && (msg.front() == '[' || msg.front() == '{' || msg.front() == '"')) msg.erase(0, 1);
    while (!msg.empty() && (msg.back() == ']' || msg.back() == '}' || msg.back() == '"')) msg.pop_back();
    for (size_t q; (q = msg.find("\":\"")) != std::string::npos;) msg.replace(q, 3, " ");
    const std::string answer = values[2] + ": " + msg;
    // Called before the lock below is taken, since SetAnswer takes the same mutex.
    SetAnswer(answer);
    std::lock_guard g(fieldMutex_);
    lastError_ = answer + " HTTP:[" + std::to_string(httpStatus_.load()) + "]";
  }
  return result;
}

// --- progress --------------------------------------------------------------

void THTTPThread::SetProgress(const RawUTF8& text, const RawUTF8& caption, TRequestState state, uint8_t kind) {
  // Without a window not even the record is updated, so GetProgress then shows only what other
  // steps have written.
  if (!GetWindow()) return;
  {
    std::lock_guard g(progressMutex_);
    progress_.Text = text;
    progress_.Caption = caption;
    progress_.Kind = kind;
    progress_.State = state;
  }
  PostProgress();
}

void THTTPThread::PostProgress() {
  TMessageTargetPtr window = GetWindow();
  if (!window || !enabled_) return;
  TThreadProgressInfo copy;
  {
    // Copied under the lock and posted after it, so that posting never holds up the worker's or a
    // reader's access.
    std::lock_guard g(progressMutex_);
    copy = progress_;
  }
  PostProgressInfo(window, MessageId.load(), copy);
}

void THTTPThread::DownloadProgress(int64_t current, int64_t total) {
  if (!GetWindow()) return;
  bool counts = true;
  int percent;
  {
    std::lock_guard g(progressMutex_);
    // The first report of a transfer fixes its total. If everything is already there, or the total
    // is unknown, no message is posted.
    if (progress_.Total == 0) {
      progress_.Total = total;
      counts = current < total;
    }
    progress_.Position = current;
    progress_.Downloading = true;
    const int64_t t = progress_.Total;
    if (current == 0 || t == 0 || current == t) percent = 100;
    else percent = static_cast<int>(current / std::max<int64_t>(1, t / 100));
    // Limits the messages: after 30 percent, 34 is skipped and 35 is posted. Anything above 99
    // passes, so the end is not swallowed.
    if (!(percent - lastPercent_ > 4 || percent > 99)) return;
    lastPercent_ = percent;
    progress_.Kind = 1;
    progress_.Percent = percent;
    // Forgotten at the end so that the next transfer takes up its own total.
    if (percent > 99) progress_.Total = 0;
  }
  if (counts) PostProgress();
}

// --- applying answers ------------------------------------------------------

void THTTPThread::ApplyTableAnswer(const nlohmann::ordered_json& rows, const RawUTF8& schema, const RawUTF8& serverName,
                                   bool advanceStamp) {
  // Tables are applied one at a time under this lock, from the closing check to the row
  // notifications.
  std::lock_guard g(applyMutex_);
  if (!AllData || Closing || AllData->UpdateThreadClosing) return;
  // Shared ownership keeps the table alive while its rows are applied, even if it is removed
  // elsewhere.
  std::shared_ptr<TBasicData> ds = AllData->GetShared(serverName);
  if (!ds) return;
  if (ds->HasFlag(rfReference)) AllData->Modified = true;
  SetProgress(serverName, serverName, requestState_, 1);
  int64_t maxDate = 0;
  TUpdateRecordArray updates;
  // A table that already holds rows has the new ones merged into it.
  const bool merge = ds->UpdateRowCount() != 0;
  const std::string text = rows.dump();
  // A failure while the program is closing is expected and passes quietly; at other times it is
  // thrown to the caller.
  if (!ds->ApplyUpdates(text, maxDate, updates, merge) && !Closing && !AllData->UpdateThreadClosing)
    throw std::runtime_error("rows of " + serverName + " not applied");
  SetUpdates(updates);
  if (Closing || AllData->UpdateThreadClosing) {
    SetProgress(" ", " ", rsOk, 2);
    return;
  }
  // Moved only after the rows are in place. If applying them threw, the old stamp stays; an answer
  // without dates leaves it as well.
  if (advanceStamp && !ds->HasFlag(rfNoSync) && maxDate > 0) ds->SetLastModifiedDateS(schema, std::to_string(maxDate));
  SynchronizeVT(*ds, updates);
  if (ds->HasFlag(rfNotifyRows) && !updates.empty()) {
    if (TMessageTargetPtr window = GetWindow())
      for (const auto& u : updates) PostUpdateNotification(window, ds->Table, u);
  }
}

void TDatabaseHTTPThread::SynchronizeVT(TBasicData& ds, const TUpdateRecordArray& updates) {
  auto* visual = dynamic_cast<TVisualData*>(&ds);
  if (!visual || visual->GridCount() == 0 || updates.empty()) return;
  bool any = false;
  // Grids are refreshed only if some row with a positive ID really changed, which spares the main
  // thread needless work.
  for (const auto& u : updates) any = any || (u.ID > 0 && u.Kind != ukNoChange);
  if (!any || Closing) return;
  // the grids are touched on the main thread only; the last bound first
  try {
    // The updates are captured by reference, so this relies on Synchronize returning only after
    // the refresh has run.
    Synchronize([visual, &updates] {
      for (IGridBinding* grid = visual->CurrentGrid(); grid; grid = visual->PreviousGrid(grid))
        grid->ApplyUpdates(updates);
    });
  } catch (...) {
    // The rows are already in the table, so a failed refresh is logged and does not turn the
    // request into an error.
    LogDroppedException(std::string(ClassName()) + " grid refresh of " + ds.TableName);
  }
}

}  // namespace ulvek
