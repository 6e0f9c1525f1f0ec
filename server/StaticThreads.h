#pragma once
// One-shot and pending request threads.
//
// THTTPStaticThread sends one named request of a request kind and keeps the
// answer; THTTPPendingThread follows a request that the server runs as a job
// ("Pending" with an "oid") by polling "api/oid/" until the job ends and
// tells a window (WM_PENDING_CALLBACK); THTTPLocalPendingThread tells a window
// the same way about an answer that is already at hand.

#include <QObject>
#include <QPointer>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "server/HTTPThread.h"

namespace ulvek {

class THTTPStaticThread : public TDatabaseHTTPThread {
 public:
  THTTPStaticThread(TAllData* allData, int kind, int timeoutMs, int intervalMs);
  ~THTTPStaticThread() override;
  const char* ClassName() const override { return "THTTPStaticThread"; }

  void SetForcedTable(const RawUTF8& serverName);
  RawUTF8 GetForcedTable() const;

  // Applies the table objects of an answer (data, or the last answer) to the
  // local tables; table forces every object of this answer onto that table
  // (the forced table of the thread is left as it is).
  void ApplyAnswer(LoadData table = ldNone, const std::optional<RawUTF8>& data = std::nullopt);
  void ApplyTempAnswer(const RawUTF8& data) { ApplyAnswer(ldTemp, data); }
  // Applies the last answer, onto the forced table when one is set.
  void ApplyAnswerRows();

 private:
  void ApplyAnswerRows(const RawUTF8& forced);

  mutable std::mutex staticMutex_;
  RawUTF8 forcedTable_;
};

class THTTPPendingThread : public THTTPStaticThread {
 public:
  THTTPPendingThread(TAllData* allData, TMessageTargetPtr window, int kind, int pollIntervalMs, int maxPolls);
  ~THTTPPendingThread() override;
  const char* ClassName() const override { return "THTTPPendingThread"; }

  std::atomic<bool> StopWhenDone{true};

  TRequestState SendPending(const RawUTF8& name, const nlohmann::ordered_json& data,
                            const std::optional<nlohmann::ordered_json>& upload = std::nullopt,
                            const RawUTF8& language = {});
  // The same with several data values (SendRequestItems).
  TRequestState SendPendingItems(const RawUTF8& name, const std::vector<nlohmann::ordered_json>& items,
                                 const std::optional<nlohmann::ordered_json>& upload = std::nullopt,
                                 const RawUTF8& language = {});
  // The window told of the job's end; none when the caller waits.
  TMessageTargetPtr PendingWindow() const { return pendingWindow_; }

  void SetJobName(const RawUTF8& name);
  RawUTF8 GetJobName() const;
  // The object the window's handler hands the answer to; none when the
  // window uses the answer itself. Read on the main thread.
  void SetReceiver(QObject* receiver);
  QObject* Receiver() const;
  RawUTF8 GetOid() const;
  RawUTF8 GetResults() const;
  int PollsLeft() const { return pollsLeft_.load(); }

 protected:
  void PostPending();

 private:
  void PollBody();
  void PendingAnswer(RawUTF8& answer, TRequestState& state);
  void EndJob(TRequestState state);

  const TMessageTargetPtr pendingWindow_;
  // Every job starts afresh with these: the polling period and the polls allowed.
  const int pollIntervalMs_;
  const int maxPolls_;
  std::atomic<int> pollsLeft_;
  mutable std::mutex pendingMutex_;
  RawUTF8 jobName_, sentData_, oid_, results_;
  QPointer<QObject> receiver_;
  const RawUTF8 jobPath_;  // the path of the thread's kind
};

class THTTPLocalPendingThread : public THTTPPendingThread {
 public:
  THTTPLocalPendingThread(TAllData* allData, const RawUTF8& jobName, const RawUTF8& answer, TMessageTargetPtr window);
  ~THTTPLocalPendingThread() override;
  const char* ClassName() const override { return "THTTPLocalPendingThread"; }

 private:
  void DoRequestLocal();
};

}  // namespace ulvek
