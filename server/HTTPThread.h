#pragma once
// THTTPThread: the base of every thread that talks to the central server. It
// owns one HTTP client, one queued request body and the last answer, and runs
// one request cycle each time it is woken or its period elapses: encode the
// body, POST it with a bearer token to the path of its request kind, retry on
// transient failures, decode the answer's status word into a TRequestState,
// hand the answer to the events and report progress to a window.
//
// Every field that the worker and its callers share is an atomic or sits
// behind the thread's field mutex; the accessors return copies.

#include <any>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "data/base/ThreadMessages.h"
#include "data/base/UlvekTypes.h"
#include "data/store/UpdateRecord.h"
#include "platform/MainThread.h"
#include "platform/Messages.h"
#include "server/PoolThread.h"
#include "server/RequestState.h"

namespace ulvek {

class TAllData;
class TBasicData;
class tState;
class TCurlClient;
class TJwtS3512;
struct TClientOptions;

// What one try of a request came to.
enum class TTryOutcome : uint8_t {
  Answered,      // an answer with a status in 200..399 (or nothing to send)
  StatusFailed,  // an answer with any other status
  Transient,     // the transfer broke off (time-out, dropped connection): a new connection may do
  NoConnection,  // the server is not there (refused, not found, or the quick test failed slowly)
  Cancelled,     // a caller gave up, or the thread ends
  Failed,        // any other failure of the transfer
  NoClient,      // no client to send with
};

struct TTryResult {
  TTryOutcome Outcome = TTryOutcome::NoClient;
  int Status = 0;           // the HTTP status the try left (503 no connection, 504 transient)
  bool EmptyAnswer = true;  // no answer text, or only blanks
};

// What the request loop does after a try.
enum class TRetryStep : uint8_t {
  Finish,                // an answer to read
  RetryAtOnce,           // the server asked for another try and said why: it follows at once
  RetryOnNewConnection,  // wait 200 ms, make a new client and try again
  GiveUp,                // no more tries: the cycle ends with what it has
};

// A cycle makes at most this many counted tries.
constexpr int MaxRequestTries = 3;

// Whether a try counts towards the tries of a cycle: the failed transfers and
// the server's "try again" answers (400, 503) count; a gateway time-out (504)
// does not.
bool TryCounts(const TTryResult& r);
// Whether the situation of a try may be tried again at all.
bool TryRetryable(const TTryResult& r);
// The step after a try, counted the tries made so far (that try included).
TRetryStep NextRetryStep(const TTryResult& r, int countedTries);

class THTTPThread : public IPoolThread {
 public:
  using TThreadEvent = std::function<void(THTTPThread&)>;
  using TAnswerEvent = std::function<void(RawUTF8& answer, TRequestState& state)>;
  using TAfterEvent = std::function<void(const RawUTF8& answer, TRequestState state, int httpStatus)>;

  // intervalMs: the period; -1 runs only when woken.
  THTTPThread(TAllData* allData, int timeoutMs, int intervalMs);
  virtual ~THTTPThread();
  THTTPThread(const THTTPThread&) = delete;
  THTTPThread& operator=(const THTTPThread&) = delete;

  virtual const char* ClassName() const { return "THTTPThread"; }

  TAllData* const AllData;
  tState* const State;
  const int Timeout;

  std::atomic<bool> Closing{false};
  std::atomic<bool> PumpMessages{true};
  std::atomic<bool> Created{false};
  // The envelope's "log": 1 when the request asks for everything, else 0.
  std::atomic<int> FullRequest{1};
  std::atomic<bool> RawAnswer{false};
  std::atomic<bool> Compress{true};
  std::atomic<int> CompressMinSize{1024};
  std::atomic<int> MessageId{WM_INFO_NOTIFICATION};
  // OnAnswer always hears the state the answer's status word gives, also
  // under a failed HTTP status (which then makes the cycle's state Error).
  // When set, an answer with a failed HTTP status that is no answer object
  // still reaches OnAnswer (in state Error, the raw answer), and the state
  // the event leaves stands (the upload thread repeats a part after 409).
  std::atomic<bool> AnswerDecidesState{false};
  // The data part of the last answer as a JSON value (the text form is in
  // Answer); read by the answer events in the worker.
  const nlohmann::ordered_json& AnswerData() const { return answerData_; }

  // --- shared state (copies) ---
  RawUTF8 GetBody() const;
  RawUTF8 GetAnswer() const;
  void SetAnswer(const RawUTF8& answer);
  TRequestState GetRequestState() const { return requestState_.load(); }
  void SetRequestState(TRequestState s) { requestState_ = s; }
  int GetHTTPStatus() const { return httpStatus_.load(); }
  // For callers that decide a request cannot go out (no connection: 503).
  void SetHTTPStatus(int status) {
    httpStatus_ = status;
    answerStatus_ = status;
  }
  // The HTTP status the last request that went out ended with: 0 when no
  // answer came at all (a transport failure), -1 before any request ended.
  // Unlike GetHTTPStatus it does not change while a request is running.
  int LastAnswerStatus() const { return answerStatus_.load(); }
  RawUTF8 GetLastError() const;
  RawUTF8 GetResponseHeaders() const;
  bool IsBusy() const { return busy_.load(); }
  bool IsCancelled() const { return cancelled_.load(); }
  bool IsEnabled() const { return enabled_.load(); }
  TThreadProgressInfo GetProgress() const;
  TUpdateRecordArray GetUpdates() const;

  RawUTF8 GetPath() const;
  void SetPath(const RawUTF8& path);
  RawUTF8 GetSubject() const;
  void SetSubject(const RawUTF8& subject);
  RawUTF8 GetClaims() const;
  void SetClaims(const RawUTF8& claims);  // a JSON object text; empty = no token
  void SetSigningSecret(const std::string& secret);
  // The request headers, one per line (CR LF between them); the JSON headers
  // unless set otherwise (the multipart type of an upload part).
  RawUTF8 GetHeaders() const;
  void SetHeaders(const RawUTF8& headers);
  void SetWindow(TMessageTargetPtr window);
  TMessageTargetPtr GetWindow() const;

  void SetOnBeforeRequest(TThreadEvent e);
  void SetOnQueued(TThreadEvent e);
  void SetOnAnswer(TAnswerEvent e);
  void SetOnNoConnection(TAnswerEvent e);
  void SetOnAfterRequest(TAfterEvent e);

  // --- the period and the worker ---
  void SetPeriod(int ms);
  int GetPeriod() const { return period_.load(); }
  void Wake();
  // True when called from this thread's own worker.
  bool InWorker() const { return worker_.get_id() == std::this_thread::get_id(); }
  // Stops the worker and waits for it (also done by the destructor).
  void Terminate() override;
  bool Terminated() const override { return terminated_.load(); }

  // --- requests ---
  // Queues a body; the number of the request (WaitServed and CancelRequest take it).
  uint64_t QueueRequest(const RawUTF8& body);
  void SetEnabled(bool value);
  void DisableAndWait();
  // Runs a cycle and, with wait, waits for it up to timeoutMs; a wait that
  // gives up gives up this request only. The cycle is an ordinary one: an
  // update thread asks for what changed since each table's stamp.
  TRequestState TriggerAndWait(bool wait, int timeoutMs);
  // Asks for a cycle and returns the number of the request at once, for a
  // wait of the caller's own (WaitServed).
  uint64_t Trigger();
  // Waits until a cycle serving request seq has ended; timeoutMs < 0 waits
  // without a limit. giveUp, asked as the wait goes on (on the main thread
  // between the windows' events), ends it early: the request is given up as
  // on a time-out and the state is Cancel.
  TRequestState WaitServed(uint64_t seq, int timeoutMs, const std::function<bool()>& giveUp = {});
  // Builds the body of a named request and queues it; 0 when it cannot be
  // built (the request ends in state Error then), else the request's number.
  uint64_t StartRequest(const RawUTF8& name, const std::vector<nlohmann::ordered_json>& items, const RawUTF8& language,
                        const std::optional<nlohmann::ordered_json>& upload, bool pending);
  // Gives up every request made so far, the running one included: for the
  // thread's own owner, never on a thread that others use too.
  TRequestState Cancel();
  // Gives up one request: a cycle that serves only given-up requests stops
  // (or never sends); the requests of other callers are served as ever.
  TRequestState CancelRequest(uint64_t seq);
  // Sleeps ms, keeping windows alive on the main thread.
  void Wait(int ms);
  // Sends one named request: the envelope of name with data as its data.
  TRequestState SendRequest(const RawUTF8& name, const nlohmann::ordered_json& data, const RawUTF8& language = {},
                            const std::optional<nlohmann::ordered_json>& upload = std::nullopt, bool wait = true,
                            bool pending = false);
  // The same with several data values side by side in the envelope's data
  // array (the rows of one record in its languages).
  TRequestState SendRequestItems(const RawUTF8& name, const std::vector<nlohmann::ordered_json>& items,
                                 const RawUTF8& language = {},
                                 const std::optional<nlohmann::ordered_json>& upload = std::nullopt, bool wait = true,
                                 bool pending = false);
  // The member name of the answer object when its "status" is "Ok".
  RawUTF8 GetAnswerValue(const RawUTF8& name) const;

  // Applies the rows of one table (answer of a synchronisation or a save).
  // advanceStamp: only synchronisation answers move the table's stamp.
  void ApplyTableAnswer(const nlohmann::ordered_json& rows, const RawUTF8& schema, const RawUTF8& serverName,
                        bool advanceStamp);

  // Registry bookkeeping (index and id travel in the progress record).
  void SetRegistryEntry(int index, const std::string& id) override;
  int RegistryIndex() const override;
  std::string RegistryId() const override;

  // Decodes a raw answer into Answer and a state (exposed for tests).
  TRequestState ParseAnswer(const std::string& raw);

 protected:
  // Set by the thread whose answers tell whether the central server can be
  // reached (the update thread): each cycle that went out reports it to the
  // registry's notices.
  bool ReportsConnection = false;
  // Replaces the process routine run each period (the local pending thread).
  void SetProcess(std::function<void()> process);
  void SetProgress(const RawUTF8& text, const RawUTF8& caption, TRequestState state, uint8_t kind);
  void PostProgress();
  // A request that cannot go out: logged, state Error.
  TRequestState RefuseRequest(const RawUTF8& name, const std::string& why);
  // Stops the worker; every class that installs events calls it in its destructor.
  void StopWorker();
  std::recursive_mutex& ApplyMutex() { return applyMutex_; }
  void SetUpdates(TUpdateRecordArray updates);
  void ClearBody();
  void ModifyProgress(const std::function<void(TThreadProgressInfo&)>& fn);
  // Stores the body for the cycle that is running (no wake-up).
  void StoreBody(const RawUTF8& body);
  virtual void SynchronizeVT(TBasicData& ds, const TUpdateRecordArray& updates) {}

 private:
  void Run();
  void DoRequest();
  // True when every request in (from, to] was given up; none: false. fieldMutex_ held.
  bool GivenUp(uint64_t from, uint64_t to) const;
  bool ReadClientOptions(TClientOptions& options, bool& https, std::string& error) const;
  bool CreateClient();
  void CloseClient();
  // One POST of the encoded body; triesSoFar only goes into the verbose log.
  TTryResult TryRequest(int triesSoFar, const std::string& encoded, const std::string& encoding, std::string& raw,
                        int64_t bodySize);
  // Sends the encoded body with as many tries as the situations allow. The
  // state becomes Cancel, NoConnection or Ok where a try decides it; false
  // when no new client could be made for a further try.
  bool SendWithRetries(const std::string& encoded, const std::string& encoding, std::string& raw, TRequestState& state,
                       size_t bodySize);
  // Reads the answer of a cycle that got one (or gave up with what it had).
  void ReadAnswer(const std::string& raw, TRequestState& state);
  void RunNoConnection(RawUTF8 answer, TRequestState& state);
  std::string AuthorizationToken();
  void DownloadProgress(int64_t current, int64_t total);

  // worker
  std::thread worker_;
  std::mutex wakeMutex_;
  std::condition_variable wakeCv_;
  bool wake_ = false;
  bool periodChanged_ = false;
  std::atomic<bool> terminated_{false};
  std::atomic<int> period_{-1};
  std::function<void()> process_;         // under fieldMutex_
  std::unique_ptr<TCurlClient> client_;   // worker only
  std::unique_ptr<TJwtS3512> signer_;     // worker only
  std::string signerSecret_;              // worker only: the secret of signer_
  bool clientReady_ = false;              // worker only
  int lastPercent_ = 0;                   // worker only
  TEncodingKind encodingKind_ = ekSynLZ;  // worker only
  int compressMin_ = 1024;                // worker only
  nlohmann::ordered_json answerData_;     // worker only

  std::atomic<uint64_t> cycleNo_{0};     // the running (or last) cycle
  std::atomic<uint64_t> abortCycle_{0};  // the cycle a caller gave up on
  std::atomic<bool> busy_{false};
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> enabled_{false};
  std::atomic<TRequestState> requestState_{rsOk};
  std::atomic<int> httpStatus_{0};
  std::atomic<int> answerStatus_{-1};
  // Requests and the cycles that served them: a waiter waits until a cycle
  // that started after its request has ended, and reads that cycle's state.
  std::atomic<uint64_t> requested_{0};
  // Requests up to this one were given up (Cancel), and these one by one
  // (CancelRequest); a cycle that takes up only such requests stops its
  // transfer like a running cycle that was given up.
  std::atomic<uint64_t> abandonedSeq_{0};
  std::set<uint64_t> abandoned_;    // under fieldMutex_
  uint64_t doneSeq_ = 0;            // under fieldMutex_
  TRequestState doneState_ = rsOk;  // under fieldMutex_
  // The requests the running cycle serves, (cycleFrom_, cycleTo_]; under fieldMutex_.
  uint64_t cycleFrom_ = 0, cycleTo_ = 0;
  bool cycleRunning_ = false;

  mutable std::mutex fieldMutex_;
  RawUTF8 body_, answer_, lastError_, responseHeaders_, path_ = "api/db/", subject_, claims_;
  RawUTF8 headers_ = "Content-Type: application/json; charset=UTF-8\r\nAccept: application/json; charset=UTF-8";
  std::string signingSecret_;
  TMessageTargetPtr window_;
  TThreadEvent onBeforeRequest_, onQueued_;
  TAnswerEvent onAnswer_, onNoConnection_;
  TAfterEvent onAfterRequest_;
  TUpdateRecordArray updates_;

  mutable std::mutex progressMutex_;
  TThreadProgressInfo progress_;

  std::recursive_mutex applyMutex_;
};

// TDatabaseHTTPThread: the database threads (update, static, pending); adds
// the grid refresh of the changed rows.
class TDatabaseHTTPThread : public THTTPThread {
 public:
  using THTTPThread::THTTPThread;
  const char* ClassName() const override { return "TDatabaseHTTPThread"; }

 protected:
  void SynchronizeVT(TBasicData& ds, const TUpdateRecordArray& updates) override;
};

}  // namespace ulvek
