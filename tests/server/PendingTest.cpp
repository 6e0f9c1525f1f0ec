// One-shot and pending request threads against the stand-in server's jobs.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "server/StaticThreads.h"
#include "server/ThreadPool.h"
#include "tests/server/PeerFixture.h"

namespace ulvek::test {
namespace {

using peer::TFault;

// Waits (pumping) until the condition holds, at most ms; whether it holds.
bool Until(int ms, const std::function<bool()>& condition) {
  // The condition is asked once more after the wait, so the result reflects the state now and not
  // how the wait ended.
  WaitMs(ms, condition);
  return condition();
}

class PendingTest : public PeerFixture {
 protected:
  // The text "done" sent as p1 is what two tests later expect as the answer's "result" value.
  nlohmann::ordered_json Data() { return nlohmann::ordered_json{{"cmd", "x"}, {"p1", "done"}, {"p2", ""}}; }
  // The cast throws when a message carries another type, which fails the test instead of reading a
  // wrong value.
  static TThreadProgressInfo Info(const TWindowMessage& m) { return std::any_cast<TThreadProgressInfo>(m.WParam); }
  // A job run by a caller that waits for it, given up (the thread ended)
  // when it has not ended after ms: a job that never ends fails the test
  // instead of hanging it.
  static TRequestState WaitedJob(THTTPPendingThread& t, const nlohmann::ordered_json& data, int ms = 10000) {
    // The lambda holds the thread and the data by reference; both outlive it because this function
    // does not return before the job has ended.
    auto job = std::async(std::launch::async, [&] { return t.SendPending("service", data); });
    if (job.wait_for(std::chrono::milliseconds(ms)) != std::future_status::ready) {
      ADD_FAILURE() << "the job did not end within " << ms << " ms";
      // Without this, get() below would block for good, and so would the destructor of a future
      // made by std::async.
      t.Terminate();
    }
    return job.get();
  }
};

// One thread serves one job after another (a record keeps one for all its
// saves): each job polls at the thread's period and starts with no results.
TEST_F(PendingTest, OneThreadRunsTwoPolledJobsForAWaitingCaller) {
  // With no message target, SendPending returns only when the job has ended. The last two
  // arguments are the poll period in milliseconds and the limit of polls for one job.
  THTTPPendingThread t(all.get(), nullptr, rkScript, 30, 1000);
  // The plan gives the number of "Pending" answers and the partial results sent before the end.
  peer->SetJobPlan(1, {"r1"});
  EXPECT_EQ(WaitedJob(t, Data()), rsOk);
  EXPECT_EQ(t.GetResults(), "r1");
  const int firstJob = peer->RequestCount();
  EXPECT_EQ(firstJob, 4);  // the job, a partial result, "Pending", the end
  peer->SetJobPlan(2, {"r2"});
  EXPECT_EQ(WaitedJob(t, Data()), rsOk);
  // Results of one job are joined with commas, so a leftover from the first job would show here as
  // "r1,r2".
  EXPECT_EQ(t.GetResults(), "r2");
  EXPECT_EQ(t.GetAnswerValue("result"), "done");
  auto log = peer->Requests();
  // The second job takes five requests: the job itself, one partial result, two "Pending" and the
  // end.
  ASSERT_EQ(log.size(), size_t(firstJob + 5));
  EXPECT_EQ(log[firstJob].Path, "/api/script/");
  for (size_t i = firstJob + 1; i < log.size(); ++i) EXPECT_EQ(log[i].Path, "/api/oid/");
  // The limit starts anew with each job. If it ran on, the 3 polls of the first job and the 4 of
  // the second would leave 993.
  EXPECT_EQ(t.PollsLeft(), 1000 - 4);  // the second job's polls only
}

TEST_F(PendingTest, OneThreadRunsTwoPolledJobsForAWindow) {
  MessageSink sink;
  THTTPPendingThread t(all.get(), sink.target, rkScript, 30, 1000);
  t.SetJobName("save");
  // Counts only messages with the final state, since a partial result is posted under the same
  // message number.
  auto ends = [&] {
    int n = 0;
    for (const auto& m : sink.Of(WM_PENDING_CALLBACK)) n += Info(m).State == rsOk;
    return n;
  };
  peer->SetJobPlan(1, {"r1"});
  // With a target the call comes back at once, so rsOk says nothing yet about the outcome. The end
  // is learned from the sink.
  EXPECT_EQ(t.SendPending("service", Data()), rsOk);
  ASSERT_TRUE(Until(10000, [&] { return ends() == 1; })) << "the first job did not end";
  EXPECT_EQ(t.GetResults(), "r1");
  peer->SetJobPlan(2, {"r2"});
  EXPECT_EQ(t.SendPending("service", Data()), rsOk);
  ASSERT_TRUE(Until(10000, [&] { return ends() == 2; })) << "the second job did not end";
  EXPECT_EQ(t.GetResults(), "r2");
  EXPECT_EQ(t.GetRequestState(), rsOk);
  auto msgs = sink.Of(WM_PENDING_CALLBACK);
  ASSERT_EQ(msgs.size(), 4u);  // a partial result and the end, twice
  // Messages 0 and 1 belong to the first job, 2 and 3 to the second.
  EXPECT_EQ(Info(msgs[2]).State, rsPartial);
  EXPECT_EQ(Info(msgs[3]).Text, "save");
}

// A job the server gives no id cannot be followed: it has failed.
TEST_F(PendingTest, APendingAnswerWithoutAnIdIsAFailure) {
  peer->SetCannedAnswer(200, R"({"status":"Pending","data":{"note":"queued"}})");
  peer->SetFault(TFault::Canned, 1);
  THTTPPendingThread waited(all.get(), nullptr, rkScript, 30, 1000);
  EXPECT_EQ(WaitedJob(waited, Data()), rsError);
  EXPECT_TRUE(waited.GetOid().empty());

  // The fault covers one request, so it is armed again for the second thread, while the canned
  // answer stays set.
  peer->SetFault(TFault::Canned, 1);
  MessageSink sink;
  THTTPPendingThread told(all.get(), sink.target, rkScript, 30, 1000);
  told.SendPending("service", Data());
  ASSERT_TRUE(Until(5000, [&] { return !sink.Of(WM_PENDING_CALLBACK).empty(); }));
  // At a period of 30 ms this leaves room for several polls, so a job wrongly kept alive would
  // show up in the counts below.
  WaitMs(200);
  auto msgs = sink.Of(WM_PENDING_CALLBACK);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(Info(msgs[0]).State, rsError);
  EXPECT_EQ(told.GetRequestState(), rsError);
  // One request from each of the two threads.
  EXPECT_EQ(peer->RequestCount(), 2);  // nothing was polled
}

TEST_F(PendingTest, CallerWaitsForTheJobWithPartialResults) {
  peer->SetJobPlan(2, {"r1", "r2"});
  // A limit this high plays no part, so the job can end only by the server's answer.
  THTTPPendingThread t(all.get(), nullptr, rkScript, 50, 100000);
  EXPECT_EQ(t.SendPending("service", Data()), rsOk);
  EXPECT_EQ(t.GetResults(), "r1,r2");
  // The id is dropped with the end of the job, so a non-empty one means that a job is still being
  // followed.
  EXPECT_TRUE(t.GetOid().empty());
  EXPECT_EQ(t.GetAnswerValue("result"), "done");
  auto log = peer->Requests();
  ASSERT_EQ(log.size(), 6u);  // the job, two partial results, two "Pending", the end
  EXPECT_EQ(log[0].Path, "/api/script/");
  for (size_t i = 1; i < log.size(); ++i) {
    EXPECT_EQ(log[i].Path, "/api/oid/");
    EXPECT_EQ(log[i].Subject, "oid");
  }
  // the job has ended: no more polls
  WaitMs(200);
  EXPECT_EQ(peer->RequestCount(), 6);
}

TEST_F(PendingTest, WindowIsToldOfPartsAndTheEnd) {
  peer->SetJobPlan(1, {"r1"});
  MessageSink sink;
  auto t = std::make_shared<THTTPPendingThread>(all.get(), sink.target, rkDbOid, 50, 100000);
  t->SetJobName("dossier");
  EXPECT_EQ(t->SendPending("service", Data()), rsOk);  // at once
  // The result of the wait is not needed: if it times out, the size check below fails.
  WaitMs(5000, [&] { return sink.Of(WM_PENDING_CALLBACK).size() >= 2; });
  auto msgs = sink.Of(WM_PENDING_CALLBACK);
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(Info(msgs[0]).State, rsPartial);
  EXPECT_EQ(Info(msgs[1]).State, rsOk);
  // The job name comes back as the text of the message, which lets a window tell its jobs apart.
  EXPECT_EQ(Info(msgs[1]).Text, "dossier");
  EXPECT_EQ(t->GetRequestState(), rsOk);
  // The request kind given to the constructor picks the path: rkDbOid starts at dboid, rkScript at
  // script.
  EXPECT_EQ(peer->Requests()[0].Path, "/api/dboid/");
}

TEST_F(PendingTest, AnOkFirstAnswerNotifiesOnceAndNeverPolls) {
  // With no "Pending" planned, the answer to the job's own request is already the final one.
  peer->SetJobPlan(0);
  MessageSink sink;
  THTTPPendingThread t(all.get(), sink.target, rkScript, 50, 100000);
  t.SetJobName("now");
  t.SendPending("service", Data());
  WaitMs(5000, [&] { return !sink.Of(WM_PENDING_CALLBACK).empty(); });
  // Gives a second message or a needless poll four periods to appear.
  WaitMs(200);
  EXPECT_EQ(sink.Of(WM_PENDING_CALLBACK).size(), 1u);
  EXPECT_EQ(peer->RequestCount(), 1);
}

TEST_F(PendingTest, TooManyPollsEndInError) {
  // Far more "Pending" answers than the limit of 3 allows, so the job cannot end by itself.
  peer->SetJobPlan(100);
  THTTPPendingThread t(all.get(), nullptr, rkScript, 20, 3);
  EXPECT_EQ(t.SendPending("service", Data()), rsError);
  EXPECT_EQ(t.PollsLeft(), 0);
  // Three requests are the job and two polls. The third count brings PollsLeft to 0 and ends the
  // job with an error instead of another poll.
  EXPECT_EQ(peer->RequestCount(), 3);
}

TEST_F(PendingTest, ConflictEndsTheJobAndIsReported) {
  peer->SetJobPlan(1, {}, "Conflict");
  MessageSink sink;
  THTTPPendingThread t(all.get(), sink.target, rkScript, 20, 100);
  t.SendPending("service", Data());
  WaitMs(5000, [&] { return !sink.Of(WM_PENDING_CALLBACK).empty(); });
  auto msgs = sink.Of(WM_PENDING_CALLBACK);
  // The conflict is the only message, because the plan has no partial results and a "Pending"
  // answer is not reported.
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(Info(msgs[0]).State, rsConflict);
  WaitMs(100);
  // The job, one "Pending" and the conflict, with nothing sent afterwards.
  EXPECT_EQ(peer->RequestCount(), 3);
}

TEST_F(PendingTest, NoConnectionEndsTheJob) {
  // Fifty polls at 30 ms keep the job running for about 1.5 seconds, long enough to stop the
  // server in the middle of it.
  peer->SetJobPlan(50);
  MessageSink sink;
  THTTPPendingThread t(all.get(), sink.target, rkScript, 30, 1000);
  t.SendPending("service", Data());
  // An id shows that the server has accepted the job, so the connection is lost during polling and
  // not on the first request.
  WaitMs(5000, [&] { return !t.GetOid().empty(); });
  peer->Stop();
  WaitMs(5000, [&] { return !sink.Of(WM_PENDING_CALLBACK).empty(); });
  auto msgs = sink.Of(WM_PENDING_CALLBACK);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(Info(msgs[0]).State, rsNoConnection);
}

TEST_F(PendingTest, PendingFromAnotherThread) {
  peer->SetJobPlan(2);
  // Starts with a value other than the expected one, so a result that was never written fails the
  // test.
  TRequestState result = rsRequest;
  std::thread caller([&] {
    THTTPPendingThread t(all.get(), nullptr, rkScript, 30, 1000);
    result = t.SendPending("service", Data());
  });
  // The main thread blocks here without pumping messages, so a waiting job must finish without
  // help from its event loop. The join also comes before result is read.
  caller.join();
  EXPECT_EQ(result, rsOk);
}

TEST_F(PendingTest, LocalPendingNotifiesOnceWhenRegistered) {
  MessageSink sink;
  // Hides the fixture's member of the same name, which is null in this test.
  TThreadPool pool;
  auto registered = std::make_shared<THTTPLocalPendingThread>(all.get(), "local", R"({"x":1})", sink.target);
  // Registration is what sets the notification going: the second thread below is built the same
  // way, is never registered and stays silent.
  pool.RegisterThread(registered, nullptr, "a");
  MessageSink other;
  auto unregistered = std::make_shared<THTTPLocalPendingThread>(all.get(), "local", R"({"x":1})", other.target);
  WaitMs(1000, [&] { return !sink.Of(WM_PENDING_CALLBACK).empty(); });
  // Further time after the first message, in which a repeated one or one from the unregistered
  // thread would arrive.
  WaitMs(400);
  auto msgs = sink.Of(WM_PENDING_CALLBACK);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(Info(msgs[0]).Text, "local");
  // The first thread registered in an empty pool has index 0.
  EXPECT_EQ(Info(msgs[0]).ThreadIndex, 0);
  EXPECT_EQ(pool.FindById(Info(msgs[0]).ThreadId), registered);
  EXPECT_EQ(registered->GetAnswer(), R"({"x":1})");
  EXPECT_TRUE(other.Of(WM_PENDING_CALLBACK).empty());
  // The answer was given to the constructor, so the server is never asked.
  EXPECT_EQ(peer->RequestCount(), 0);
}

TEST_F(PendingTest, SaveAnswersApplyRowsWithoutMovingTheStamp) {
  TBasicData* producer = Open(ldProducer);
  THTTPStaticThread t(all.get(), rkDb, 30000, -1);
  nlohmann::ordered_json row = {{"t", "producer"},
                                {"s", "ulvek"},
                                {"id", 9},
                                {"state", 1},
                                {"data", nlohmann::ordered_json::array({{{"n", "Nine"}}})},
                                {"lang", "A"},
                                {"indexchar", "x\"y"},
                                {"indexint", 0}};
  ASSERT_EQ(t.SendRequest("updatedata", row), rsOk);
  // Without arguments, the answer of the last request is applied to the tables it names.
  t.ApplyAnswer();
  EXPECT_EQ(LocalCount(producer), 1);
  EXPECT_EQ(producer->GetLastModifieddate(0), "0");
  // The quotation mark has to survive both the JSON of the answer and the SQL that stores it.
  EXPECT_EQ(state->Database()->Scalar("select IndexChar from producer where ID=9").value_or(""), "x\"y");
  // a stale save is refused
  row["lastmodifieddate"] = 0;
  // The first save sent no lastmodifieddate and was accepted. Now the row exists on the server,
  // and a stamp of 0 is older than the one it holds.
  EXPECT_EQ(t.SendRequest("updatedata", row), rsConflict);
}

// An answer applied to a table of the caller's choice: the next answer of the
// thread goes to the tables it names again.
TEST_F(PendingTest, AForcedTableHoldsForOneAnswer) {
  TBasicData* producer = Open(ldProducer);
  TBasicData* temp = Open(ldTemp);
  THTTPStaticThread t(all.get(), rkDb, 30000, -1);
  // Builds an answer that names the producer table, with the row's data as JSON text inside the
  // JSON. Each call below uses another id, so every applied answer adds one row to a count.
  auto answer = [](int64_t id, const char* name) {
    nlohmann::ordered_json row = {{"id", id},
                                  {"data", nlohmann::ordered_json{{"n", name}}.dump()},
                                  {"lang", "A"},
                                  {"state", 1},
                                  {"lastmodifieddate", 5},
                                  {"indexchar", ""},
                                  {"indexint", 0}};
    return nlohmann::ordered_json::array(
               {{{"table", "producer"}, {"schema", "ulvek"}, {"rows", nlohmann::ordered_json::array({row})}}})
        .dump();
  };
  t.ApplyTempAnswer(answer(1, "into temp"));
  EXPECT_EQ(LocalCount(temp), 1);
  EXPECT_EQ(LocalCount(producer), 0);
  // ldNone forces no table, so the row goes to the table named in the answer, and the temporary
  // table keeps its one row.
  t.ApplyAnswer(ldNone, answer(2, "into producer"));
  EXPECT_EQ(LocalCount(temp), 1);
  EXPECT_EQ(LocalCount(producer), 1);
  EXPECT_EQ(t.GetForcedTable(), "");
  // one the thread was given for all its answers stays
  t.SetForcedTable(temp->ServerName);
  t.ApplyAnswer(ldNone, answer(3, "into temp again"));
  EXPECT_EQ(LocalCount(temp), 2);
  // A table passed with one answer goes before the thread's own setting, which is back in place
  // afterwards.
  t.ApplyAnswer(ldProducer, answer(4, "into producer once"));
  EXPECT_EQ(LocalCount(producer), 2);
  EXPECT_EQ(t.GetForcedTable(), temp->ServerName);
}

}  // namespace
}  // namespace ulvek::test
