// The transport thread: status words, request kinds, client errors, answer
// decoding, and whole request cycles against the stand-in server, including
// its misbehaviour.

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "server/CurlClient.h"
#include "server/ServerLog.h"
#include "server/StaticThreads.h"
#include "server/UpdateThread.h"
#include "tests/server/PeerFixture.h"

#include <curl/curl.h>

namespace ulvek::test {
namespace {

using peer::TFault;

TEST(RequestStateTest, StatusWordsMapToStates) {
  const std::pair<const char*, TRequestState> cases[] = {
      {"Ok", rsOk},           {"NA", rsNA},           {"Error", rsError},
      {"Cancel", rsCancel},   {"Request", rsRequest}, {"NoConnection", rsNoConnection},
      {"Pending", rsPending}, {"Partial", rsPartial}, {"Conflict", rsConflict},
      {"Uploading", rsError},  // never read from an answer
      {"ok", rsError},        {"", rsError},          {"Splendid", rsError}};
  // The match is exact and case-sensitive: "Ok" is rsOk, but "ok", the empty word and unknown
  // words all end as rsError, so an odd answer cannot pass for a success.
  for (const auto& [word, state] : cases) EXPECT_EQ(RequestStateOfWord(word), state) << word;
}

TEST(RequestStateTest, KindsKeepTheirPaths) {
  EXPECT_EQ(RequestKindPath(rkDb), "api/db/");
  EXPECT_EQ(RequestKindPath(rkTest), "api/test/");
  EXPECT_EQ(RequestKindPath(rkMail), "api/mail/");
  EXPECT_EQ(RequestKindPath(rkOid), "api/oid/");
  EXPECT_EQ(RequestKindPath(rkDbOid), "api/dboid/");
  // The numbers 6, -1 and 10 get the database path, so a kind outside the named ones still yields
  // a usable path.
  EXPECT_EQ(RequestKindPath(6), "api/db/");
  EXPECT_EQ(RequestKindPath(-1), "api/db/");
  EXPECT_EQ(RequestKindPath(10), "api/db/");
}

TEST(ClientErrorTest, CurlCodesMapToRetryRules) {
  // The split follows what a further try could change: a server that cannot be found or connected
  // to is kept apart from a transfer that broke midway, and certificate and TLS failures are
  // neither.
  const std::pair<CURLcode, TClientErrorKind> cases[] = {
      {CURLE_OK, ceNone},
      {CURLE_COULDNT_CONNECT, ceNoConnection},
      {CURLE_COULDNT_RESOLVE_HOST, ceNoConnection},
      {CURLE_OPERATION_TIMEDOUT, ceTransient},
      {CURLE_GOT_NOTHING, ceTransient},
      {CURLE_RECV_ERROR, ceTransient},
      {CURLE_SEND_ERROR, ceTransient},
      {CURLE_PARTIAL_FILE, ceTransient},
      {CURLE_ABORTED_BY_CALLBACK, ceCancelled},
      {CURLE_PEER_FAILED_VERIFICATION, ceOther},
      {CURLE_SSL_CONNECT_ERROR, ceOther},
  };
  for (const auto& [code, kind] : cases) EXPECT_EQ(ClientErrorKindOf(code), kind) << curl_easy_strerror(code);
}

// The step after each situation a try can end in, with the tries counted so
// far (that try included).
TEST(RetryStepTest, EachSituationHasItsStep) {
  using O = TTryOutcome;
  using S = TRetryStep;
  // For a failed status, the third member of Try tells a bare status (true) from one that came
  // with a reason (false); this decides between a new connection and a retry at once. Counted is
  // the number of tries used up so far.
  struct Case {
    TTryResult Try;
    int Counted;
    TRetryStep Step;
    bool Counts, Retryable;
    const char* Name;
  };
  // The limit is three counted tries: a 400 with 2 counted is tried again, with 3 it is given up.
  // A 504 status is retried even at 3, because it does not count.
  const Case cases[] = {
      {{O::Answered, 200, false}, 0, S::Finish, false, false, "an answer"},
      {{O::Answered, 302, true}, 0, S::Finish, false, false, "a redirect status is an answer"},
      {{O::StatusFailed, 503, false}, 1, S::RetryAtOnce, true, true, "503 that says why: at once"},
      {{O::StatusFailed, 400, false}, 2, S::RetryAtOnce, true, true, "400 that says why: at once"},
      {{O::StatusFailed, 503, true}, 1, S::RetryOnNewConnection, true, true, "bare 503: new connection"},
      {{O::StatusFailed, 400, true}, 2, S::RetryOnNewConnection, true, true, "bare 400: new connection"},
      {{O::StatusFailed, 503, false}, 3, S::GiveUp, true, true, "503 after three tries"},
      {{O::StatusFailed, 400, true}, 3, S::GiveUp, true, true, "bare 400 after three tries"},
      {{O::StatusFailed, 504, true}, 0, S::RetryOnNewConnection, false, true, "a gateway time-out"},
      {{O::StatusFailed, 504, true}, 3, S::RetryOnNewConnection, false, true, "a gateway time-out is not counted"},
      {{O::StatusFailed, 401, false}, 0, S::GiveUp, false, false, "401: never again"},
      {{O::StatusFailed, 409, false}, 0, S::GiveUp, false, false, "409: never again"},
      {{O::StatusFailed, 500, false}, 0, S::GiveUp, false, false, "500: never again"},
      {{O::StatusFailed, 513, false}, 0, S::GiveUp, false, false, "513: never again"},
      {{O::Transient, 504, true}, 1, S::RetryOnNewConnection, true, true, "a broken transfer"},
      {{O::Transient, 504, true}, 2, S::RetryOnNewConnection, true, true, "a second broken transfer"},
      {{O::Transient, 504, true}, 3, S::GiveUp, true, true, "a third broken transfer"},
      {{O::NoConnection, 503, true}, 1, S::GiveUp, true, false, "no server"},
      {{O::Cancelled, 0, true}, 1, S::GiveUp, true, false, "given up"},
      {{O::Failed, 0, true}, 1, S::GiveUp, true, false, "another transfer failure"},
      {{O::NoClient, 0, true}, 0, S::GiveUp, false, false, "no client"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NextRetryStep(c.Try, c.Counted), c.Step) << c.Name;
    // Counting and retrying are separate rules: a missing server counts but is not retried, while
    // a 504 status is retried but does not count.
    EXPECT_EQ(TryCounts(c.Try), c.Counts) << c.Name;
    EXPECT_EQ(TryRetryable(c.Try), c.Retryable) << c.Name;
  }
}

class ParseAnswerTest : public PeerFixture {};

TEST_F(ParseAnswerTest, AnswersDecodeByPosition) {
  THTTPThread t(all.get(), 30000, -1);
  EXPECT_EQ(t.ParseAnswer(R"({"status":"Pending","data":{"oid":"J1"}})"), rsPending);
  EXPECT_EQ(t.GetAnswer(), R"({"oid":"J1"})");
  // The member names do not matter, only their order: "s" and "d" serve as well as "status" and
  // "data". A text comes back without its quotes, while objects and arrays come back as JSON text.
  EXPECT_EQ(t.ParseAnswer(R"({"s":"Ok","d":"plain text"})"), rsOk);
  EXPECT_EQ(t.GetAnswer(), "plain text");
  // An answer wrapped in a one-element array is unwrapped first.
  EXPECT_EQ(t.ParseAnswer(R"([{"status":"Ok","data":[1,2]}])"), rsOk);
  EXPECT_EQ(t.GetAnswer(), "[1,2]");
  EXPECT_EQ(t.ParseAnswer(R"({"status":"Uploading","data":[]})"), rsError);
  EXPECT_EQ(t.ParseAnswer(R"({"status":"Fine","data":[]})"), rsError);
  // The first value is taken as the status word, and here it is an array, so the result is rsError
  // although an "Ok" follows.
  EXPECT_EQ(t.ParseAnswer(R"({"data":[],"status":"Ok"})"), rsError);  // wrong member order
  // This text is no JSON and still counts as an empty success, unlike the "<html>" below.
  EXPECT_EQ(t.ParseAnswer("ER204 no data"), rsOk);
  EXPECT_EQ(t.GetAnswer(), "");
  // Text that cannot be read as an answer throws, as do a missing second member and a cut-off
  // array. A readable answer with a bad status word returns rsError instead, so callers have two
  // kinds of failure to handle.
  EXPECT_THROW(t.ParseAnswer("<html>"), std::runtime_error);
  EXPECT_THROW(t.ParseAnswer(R"({"status":"Ok"})"), std::runtime_error);
  EXPECT_THROW(t.ParseAnswer(R"({"status":"Ok","data":[)"), std::runtime_error);
}

TEST_F(ParseAnswerTest, ThirdMemberIsTheServerTime) {
  THTTPThread t(all.get(), 30000, -1);
  EXPECT_EQ(t.ParseAnswer(R"({"status":"Ok","data":[],"time":1733000000})"), rsOk);
  // The time lands in the shared state object, not in the thread, so other threads on the same
  // state see it too.
  EXPECT_EQ(state->GetServerTime(), 1733000000);
}

TEST_F(ParseAnswerTest, ErrorAnswersCarryTheMessage) {
  THTTPThread t(all.get(), 30000, -1);
  EXPECT_EQ(t.ParseAnswer(R"({"status":"Error","data":[{"message":"bad"}],"code":"E17"})"), rsError);
  // The code comes from the third member and the message from the first object in the data: "E17",
  // then ": ", then "message bad".
  EXPECT_EQ(t.GetAnswer(), "E17: message bad");
  // The last error is the answer text plus the HTTP status in brackets. No request was sent here,
  // so the test leaves the status itself open.
  EXPECT_NE(t.GetLastError().find("E17: message bad HTTP:["), std::string::npos);
}

// --- whole cycles against the stand-in server ------------------------------

class TransportTest : public PeerFixture {
 protected:
  // Each call builds a new thread object with its own client, so tests that need two independent
  // senders call it twice.
  std::shared_ptr<THTTPStaticThread> Static(int kind = rkDb, int timeout = 30000) {
    return std::make_shared<THTTPStaticThread>(all.get(), kind, timeout, -1);
  }
};

TEST_F(TransportTest, ConnectionTestAnswersOk) {
  auto t = Static(rkTest, 10000);
  EXPECT_EQ(t->SendRequest("test", "test"), rsOk);
  EXPECT_EQ(t->GetHTTPStatus(), 200);
  // Both sides are parsed before comparing, so spacing and member order play no part.
  EXPECT_EQ(nlohmann::json::parse(t->GetAnswer()), nlohmann::json::parse(R"({"http":"Connected","db":"Connected"})"));
  auto log = peer->Requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].Path, "/api/test/");
  EXPECT_EQ(log[0].Subject, "test");
  EXPECT_EQ(log[0].ContentEncoding, "synshaaes");  // plain http: every body is encrypted
}

TEST_F(TransportTest, BadTokenGets401WithoutRetry) {
  auto t = Static();
  // The token is now signed with a secret the server does not share, hence the 401. The count of 1
  // below shows that the refusal is not tried again.
  t->SetSigningSecret("{00000000-0000-0000-0000-000000000000}");
  EXPECT_EQ(t->SendRequest("test", "test"), rsError);
  EXPECT_EQ(t->GetHTTPStatus(), 401);
  EXPECT_EQ(peer->RequestCount(), 1);
}

TEST_F(TransportTest, ErrorAnswersOfTheServerReachTheCallerWithTheirCode) {
  auto t = Static();
  EXPECT_EQ(t->SendRequest("nosuchfunction", nlohmann::ordered_json::object()), rsError);
  // The HTTP exchange itself succeeded; the error comes from the status word inside the answer.
  EXPECT_EQ(t->GetHTTPStatus(), 200);
  EXPECT_EQ(t->GetAnswer(), "ER404: message unknown function nosuchfunction");
  EXPECT_EQ(t->GetLastError(), "ER404: message unknown function nosuchfunction HTTP:[200]");
  // a server time is taken only from answers that carry one
  EXPECT_EQ(state->GetServerTime(), 0);
  EXPECT_EQ(t->SendRequest("test", "test"), rsOk);
  EXPECT_GT(state->GetServerTime(), 1700000000);
}

TEST_F(TransportTest, NoClaimsMeansNoTokenAnd401) {
  auto t = Static();
  // Empty claims leave the request without a token, and the server refuses it as it does a wrongly
  // signed one.
  t->SetClaims("");
  EXPECT_EQ(t->SendRequest("test", "test"), rsError);
  EXPECT_EQ(t->GetHTTPStatus(), 401);
}

// One row of the fault table. Requests follows from the fault and its count: two empty 503 answers
// and then a good one make 3.
struct FaultCase {
  TFault Fault;
  int Count;  // requests that get the fault
  TRequestState Expected;
  int Requests;  // requests the server sees
  const char* Name;
};

class FaultTest : public TransportTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, EndsInTheRightState) {
  const FaultCase& c = GetParam();
  // The fault is in place before the thread exists, so the first request already meets it.
  peer->SetFault(c.Fault, c.Count);
  auto t = Static();
  EXPECT_EQ(t->SendRequest("test", "test"), c.Expected) << c.Name;
  EXPECT_EQ(peer->RequestCount(), c.Requests) << c.Name;
  // the thread stays usable
  peer->SetFault(TFault::None);
  // The same thread object is used again on purpose: a failed cycle must not leave a spent try
  // count or a dead connection behind.
  EXPECT_EQ(t->SendRequest("test", "test"), rsOk) << c.Name;
}

// A reply that arrives but cannot be used (garbage, wrong order, unknown word or encoding,
// truncated) is not asked for again, so the server sees 1 request. Failed statuses and drops stop
// at 3. Three 504 answers use up no tries, so the fourth request gets through. The tests are named
// by index because the descriptions hold spaces and signs that gtest does not allow in names.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(FaultCase{TFault::Status503, -1, rsError, 3, "503 with body: three tries"},
                      FaultCase{TFault::Status503Empty, -1, rsError, 3, "503 empty: three tries"},
                      FaultCase{TFault::Status503, 1, rsOk, 2, "one 503 then an answer"},
                      FaultCase{TFault::Status503Empty, 2, rsOk, 3, "two empty 503 then an answer"},
                      FaultCase{TFault::Drop, 1, rsOk, 2, "one dropped connection"},
                      FaultCase{TFault::Drop, -1, rsError, 3, "every connection dropped"},
                      FaultCase{TFault::Garbage, -1, rsError, 1, "not JSON"},
                      FaultCase{TFault::WrongOrder, -1, rsError, 1, "members in the wrong order"},
                      FaultCase{TFault::UnknownWord, -1, rsError, 1, "unknown status word"},
                      FaultCase{TFault::Truncated, -1, rsError, 1, "truncated answer"},
                      FaultCase{TFault::BadEncoding, -1, rsError, 1, "unknown encoding"},
                      FaultCase{TFault::Status400, -1, rsError, 3, "400 with body: three tries"},
                      FaultCase{TFault::Status400, 2, rsOk, 3, "two 400 then an answer"},
                      FaultCase{TFault::Status504, 1, rsOk, 2, "a gateway time-out then an answer"},
                      FaultCase{TFault::Status504, 3, rsOk, 4, "gateway time-outs do not use up the tries"}),
    [](const ::testing::TestParamInfo<FaultCase>& i) { return "Case" + std::to_string(i.index); });

// A cycle that ends without an answer logs its tries: the tries counted, 10
// more when a situation that is never tried again ended it.
class TransportLogTest : public TransportTest {
 protected:
  // The log goes to a temporary folder of this test, so the text searched later holds only what
  // this test wrote.
  void SetUp() override {
    TransportTest::SetUp();
    ASSERT_TRUE(logDir.isValid());
    TUlvekLogSettings s;
    s.Folder = logDir.path() + "/";
    s.Levels = DefaultLogLevels(false);
    TUlvekLog::Family().Setup(s);
  }
  void TearDown() override {
    // The log family is shared by the whole process, so it is closed here, before the temporary
    // folder goes away with the fixture and before another test starts.
    TUlvekLog::Family().Close();
    TransportTest::TearDown();
  }
  std::string LogText() {
    // Flushing first brings buffered lines into the file. If the file cannot be opened the text is
    // empty, and the searches below fail instead of passing unnoticed.
    TUlvekLog::Family().Flush();
    QFile f(TUlvekLog::Family().FileName());
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
  }
  QTemporaryDir logDir;
};

TEST_F(TransportLogTest, TheLogCarriesTheTriesOfACycle) {
  struct Case {
    TFault Fault;
    const char* Line;
  };
  const Case cases[] = {
      {TFault::Status503, "TryOut: 3 [503]"},       // used up
      {TFault::Status503Empty, "TryOut: 3 [503]"},  // used up, on new connections
      {TFault::Drop, "TryOut: 3 [504]"},            // broken transfers: the status of a transient failure
  };
  for (const auto& c : cases) {
    peer->SetFault(c.Fault, -1);
    EXPECT_EQ(Static()->SendRequest("test", "test"), rsError) << c.Line;
    EXPECT_NE(LogText().find(c.Line), std::string::npos) << c.Line << "\n" << LogText();
  }
  peer->SetFault(TFault::None);
  auto bad = Static();
  bad->SetSigningSecret("{00000000-0000-0000-0000-000000000000}");
  EXPECT_EQ(bad->SendRequest("test", "test"), rsError);
  // A 401 counts no try and is never retried: 0 + 10 = 10.
  EXPECT_NE(LogText().find("TryOut: 10 [401]"), std::string::npos) << LogText();
  // a refused connection: one counted try, never again
  const std::string url = peer->URL();
  peer->Stop();
  state->SetSettings(nlohmann::ordered_json{{"URL", url}});
  EXPECT_EQ(Static()->SendRequest("test", "test"), rsNoConnection);
  // The refused connection counts as one try and is never retried: 1 + 10 = 11.
  EXPECT_NE(LogText().find("TryOut: 11 [503]"), std::string::npos) << LogText();
}

TEST_F(TransportTest, HugeAnswerEndsInError) {
  // 100 shifted left by 20 bits is 104,857,600 bytes, or 100 MiB.
  peer->SetHugeBytes(size_t(100) << 20);  // over the limit of JSON answers
  peer->SetFault(TFault::Huge, 1);
  auto t = Static();
  EXPECT_EQ(t->SendRequest("test", "test"), rsError);
  // Nothing of the oversized body may reach the caller, not even the part already received.
  EXPECT_TRUE(t->GetAnswer().empty());
}

TEST_F(TransportTest, RefusedConnectionIsNoConnection) {
  // The address is read while the server still runs and set again after it stops, so the client
  // aims at a port where nothing listens any more.
  const std::string url = peer->URL();
  peer->Stop();
  state->SetSettings(nlohmann::ordered_json{{"URL", url}});
  auto t = Static();
  bool noConnectionEvent = false;
  t->SetOnNoConnection([&](RawUTF8&, TRequestState&) { noConnectionEvent = true; });
  EXPECT_EQ(t->SendRequest("test", "test"), rsNoConnection);
  // No server was there to send this 503; the client sets it itself, so callers always find a
  // status that fits rsNoConnection.
  EXPECT_EQ(t->GetHTTPStatus(), 503);
  EXPECT_TRUE(noConnectionEvent);
}

TEST_F(TransportTest, UnusableAddressIsNoConnectionNotOk) {
  state->SetSettings(nlohmann::ordered_json{{"URL", "ftp:/nowhere"}});
  auto t = Static();
  // The client cannot be made from this address, which already shows after construction. Sending
  // must still return a proper state and not the success of a request that never went out.
  EXPECT_FALSE(t->Created);
  EXPECT_EQ(t->SendRequest("test", "test"), rsNoConnection);
  EXPECT_EQ(t->GetHTTPStatus(), 503);
}

TEST_F(TransportTest, HangingServerEndsWithinTheTimeOut) {
  peer->SetFault(TFault::Hang, -1, 20000);
  auto t = Static(rkDb, 1000);  // no byte for 500 ms ends a try
  // The steady clock is used because a change of the system time during the wait would distort the
  // measurement.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(t->SendRequest("test", "test"), rsError);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(ms, 12000);                // three tries of about a second each, long before the 20 s hang ends
  EXPECT_EQ(peer->RequestCount(), 0);  // the server never finished an answer
}

TEST_F(TransportTest, SlowFailureOfTheQuickTestIsNoConnection) {
  peer->SetFault(TFault::Hang, -1, 20000);
  auto t = Static(rkTest, 10000);
  // The same hang ends as rsError for a database request in the test above. For the connection
  // test, a server that does not answer counts as not reachable.
  EXPECT_EQ(t->SendRequest("test", "test"), rsNoConnection);
  EXPECT_EQ(t->GetHTTPStatus(), 503);
}

// One thread, two callers: the first gives up on its slow request while the
// second one's request waits to be taken up. Only the first is given up.
TEST_F(TransportTest, AWaitThatGivesUpLeavesTheOtherCallersRequest) {
  peer->SetFault(TFault::Slow, 1, 20000);  // only the first request is slow
  THTTPUpdateThread t(all.get(), 30000, -1);
  t.SetClaims(R"({"lic":"CUST1"})");
  // Each variable is written by one thread and read here only after that thread is joined, so no
  // lock is needed.
  TRequestState first = rsRequest, second = rsRequest;
  const auto start = std::chrono::steady_clock::now();
  std::thread giver([&] { first = t.TriggerAndWait(true, 600); });
  // The second request may be sent only once the worker is busy with the first; otherwise the
  // order, and with it which request meets the slow answer, would be open.
  while (!t.IsBusy() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(t.IsBusy());
  std::thread waiter([&] { second = t.SendRequest("requestupdate", nlohmann::ordered_json::array()); });
  giver.join();
  waiter.join();
  EXPECT_EQ(first, rsCancel);
  EXPECT_EQ(second, rsOk);
  // The slow answer would take 20 s, so ending within 15 s shows that the first request was really
  // cut off and not waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}

TEST_F(TransportTest, TimedOutWaitCancelsAndLeavesTheThreadUsable) {
  // A wait gives up before the worker has taken its request up (0 ms) or while
  // the answer is on its way (300 ms); the slow answer would come after 20 s.
  // Each step waits on the thread's state, with bounds that leave room for
  // slow (sanitizer) builds on a loaded machine.
  for (const int giveUpMs : {0, 300}) {
    peer->SetFault(TFault::Slow, 1, 20000);
    // A new thread for each round, so the second round does not start with the cancelled state of
    // the first.
    THTTPUpdateThread t(all.get(), 30000, -1);
    t.SetClaims(R"({"lic":"CUST1"})");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(t.TriggerAndWait(true, giveUpMs), rsCancel) << giveUpMs;
    // The cancel mark is set as soon as the wait gives up, while the worker may still be ending
    // the request; the loop below therefore waits for the request state separately.
    EXPECT_TRUE(t.IsCancelled()) << giveUpMs;
    // the given-up request ends cancelled, long before its answer would come
    while (t.GetRequestState() == rsRequest &&
           std::chrono::steady_clock::now() - start < std::chrono::milliseconds(15000))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(t.GetRequestState(), rsCancel) << giveUpMs;
    // the next wait starts afresh and is served
    peer->SetFault(TFault::None);
    EXPECT_EQ(t.TriggerAndWait(true, 15000), rsOk) << giveUpMs;
    // Starting the next wait has to clear the mark, or the thread would refuse all later requests.
    EXPECT_FALSE(t.IsCancelled()) << giveUpMs;
    // well before the slow answer would have come
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(19000)) << giveUpMs;
  }
}

TEST_F(TransportTest, SendWithoutWaitReturnsAtOnce) {
  peer->SetFault(TFault::Slow, 1, 300);
  auto t = Static();
  // Without waiting, rsOk means only that the request was accepted. Its outcome has to be read
  // later from GetRequestState, which shows rsRequest until the worker is done.
  EXPECT_EQ(t->SendRequest("test", "test", {}, std::nullopt, false), rsOk);
  EXPECT_EQ(t->GetRequestState(), rsRequest);
  // Up to 200 steps of 10 ms, so about 2 s for an answer that is held back for 300 ms.
  for (int i = 0; i < 200 && t->GetRequestState() == rsRequest; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(t->GetRequestState(), rsOk);
}

TEST_F(TransportTest, RequestsFromSeveralThreadsAtOnce) {
  auto t = Static();
  std::vector<std::thread> callers;
  std::atomic<int> ok{0};
  // Each caller sends i * 10 + k, for example 20, 21 and 22 for caller 2. The twelve values all
  // differ, so an answer delivered to the wrong caller would not match and would lower the count.
  for (int i = 0; i < 4; ++i)
    callers.emplace_back([&, i] {
      auto own = Static();
      for (int k = 0; k < 3; ++k)
        if (own->SendRequest("service", nlohmann::ordered_json{{"cmd", "x"}, {"p1", i * 10 + k}, {"p2", ""}}) == rsOk &&
            own->GetAnswerValue("result") == std::to_string(i * 10 + k))
          ++ok;
    });
  // the main thread uses its own thread meanwhile
  EXPECT_EQ(t->SendRequest("test", "test"), rsOk);
  for (auto& c : callers) c.join();
  // Four callers with three requests each make 12.
  EXPECT_EQ(ok.load(), 12);
}

TEST_F(TransportTest, GetAnswerValueNeedsStatusOk) {
  auto t = Static(rkScript);
  ASSERT_EQ(t->SendRequest("service", nlohmann::ordered_json{{"cmd", "echo"}, {"p1", "hello"}, {"p2", ""}}), rsOk);
  EXPECT_EQ(t->GetAnswerValue("result"), "hello");
  // The answer is replaced by one that holds the same result under an Error status; the value must
  // then read as empty, so a failed answer cannot pass for data.
  t->SetAnswer(R"({"status":"Error","result":"hello"})");
  EXPECT_EQ(t->GetAnswerValue("result"), "");
}

// A request whose text is no UTF-8 cannot be written: it fails, it does not
// throw, nothing goes out, and the thread serves the next one.
TEST_F(TransportTest, ARequestThatIsNoUtf8EndsInError) {
  // In UTF-8 the byte 0xE9 opens a three-byte character, and here nothing follows it. The JSON
  // library takes such a string when the object is built and throws only when it is written out,
  // so the failure arises inside the send.
  const std::string bad = "caf\xe9";  // Latin-1, not UTF-8
  auto t = Static(rkScript);
  TRequestState s = rsRequest;
  EXPECT_NO_THROW(s = t->SendRequest("service", nlohmann::ordered_json{{"cmd", "echo"}, {"p1", bad}, {"p2", ""}}));
  EXPECT_EQ(s, rsError);
  EXPECT_EQ(t->GetRequestState(), rsError);
  // The error names the function called, so the failing request can be told from others.
  EXPECT_NE(t->GetLastError().find("service"), std::string::npos) << t->GetLastError();
  // Sending without waiting must report the failure too; an accepted request would return rsOk
  // here.
  EXPECT_NO_THROW(s = t->SendRequest("service", nlohmann::ordered_json{{"cmd", "echo"}, {"p1", bad}, {"p2", ""}}, {},
                                     std::nullopt, false));
  EXPECT_EQ(s, rsError);
  // The form that takes a list of items writes its text by its own call, so it is tried as well.
  EXPECT_NO_THROW(s = t->SendRequestItems("service", {nlohmann::ordered_json(bad)}));
  EXPECT_EQ(s, rsError);
  // a job as well
  THTTPPendingThread job(all.get(), nullptr, rkScript, 30, 100);
  EXPECT_NO_THROW(s = job.SendPending("service", nlohmann::ordered_json{{"cmd", "x"}, {"p1", bad}, {"p2", ""}}));
  EXPECT_EQ(s, rsError);
  // None of the four failed sends may have reached the server.
  EXPECT_EQ(peer->RequestCount(), 0);
  // The same word in proper UTF-8 goes through on the same thread and comes back unchanged.
  EXPECT_EQ(t->SendRequest("service", nlohmann::ordered_json{{"cmd", "echo"}, {"p1", "café"}, {"p2", ""}}), rsOk);
  EXPECT_EQ(t->GetAnswerValue("result"), "café");
}

// Under a failed HTTP status the answer handler hears what the answer says;
// the cycle still ends in Error.
TEST_F(TransportTest, TheAnswerHandlerHearsTheStateTheAnswerGives) {
  struct Case {
    int Status;
    const char* Body;
    TRequestState Heard;
  };
  const Case cases[] = {
      {409, R"({"status":"Conflict","data":[]})", rsConflict},
      {500, R"({"status":"Pending","data":{"oid":"J9"}})", rsPending},
      {401, R"({"status":"Error","data":["not authorised"],"code":"E401"})", rsError},
      {200, R"({"status":"Partial","data":{}})", rsPartial},
  };
  for (const auto& c : cases) {
    // The canned status and body are stored first, then the fault that makes the server use them
    // for one request.
    peer->SetCannedAnswer(c.Status, c.Body);
    peer->SetFault(TFault::Canned, 1);
    auto t = Static();
    std::vector<TRequestState> heard;
    t->SetOnAnswer([&](RawUTF8&, TRequestState& s) { heard.push_back(s); });
    const TRequestState end = t->SendRequest("test", "test");
    // One call means one answer: none of these statuses is tried again. The assertion also guards
    // the access to heard[0] below.
    ASSERT_EQ(heard.size(), 1u) << c.Body;
    EXPECT_EQ(heard[0], c.Heard) << c.Body;
    // With status 409 the handler hears rsConflict while the caller gets rsError; with status 200
    // both get rsPartial.
    EXPECT_EQ(end, c.Status == 200 ? c.Heard : rsError) << c.Body;
    EXPECT_EQ(t->GetHTTPStatus(), c.Status) << c.Body;
  }
}

// The connection breaks, and the new client for the next try cannot be made:
// the server was not reached, which is no success.
TEST_F(TransportTest, AReconnectThatFailsMidCycleIsNoConnection) {
  peer->SetFault(TFault::Drop, -1);
  auto t = Static();
  // Sent without waiting, so that this thread can change the settings while the cycle is still
  // running.
  ASSERT_EQ(t->SendRequest("test", "test", {}, std::nullopt, false), rsOk);
  // the first try has reached the server; the next one needs a new client
  WaitMs(5000, [&] { return peer->RequestCount() >= 1; });
  // Exactly one request must have arrived: the change of address below has to fall between the
  // first try and the second.
  ASSERT_EQ(peer->RequestCount(), 1);
  // The running client keeps its old address. The next try builds a new client from these
  // settings, and that fails.
  state->SetSettings(nlohmann::ordered_json{{"URL", "ftp:/nowhere"}});
  WaitMs(10000, [&] { return t->GetRequestState() != rsRequest; });
  EXPECT_EQ(t->GetRequestState(), rsNoConnection);
  EXPECT_EQ(t->GetHTTPStatus(), 503);
  // Still 1: no further try went to the old address.
  EXPECT_EQ(peer->RequestCount(), 1);
}

TEST_F(TransportTest, ProgressIsPostedToTheWindow) {
  MessageSink sink;
  auto t = Static();
  // The window is set before sending, so the records of the whole cycle reach the sink.
  t->SetWindow(sink.target);
  ASSERT_EQ(t->SendRequest("test", "test"), rsOk);
  // The records are posted as messages, so this thread has to pump before the sink has them.
  WaitMs(50);
  auto msgs = sink.Of(WM_INFO_NOTIFICATION);
  ASSERT_GE(msgs.size(), 2u);
  // The last record must show the final state; a window that relies on it would otherwise keep
  // showing a request in progress.
  auto last = std::any_cast<TThreadProgressInfo>(msgs.back().WParam);
  EXPECT_EQ(last.Kind, 2);
  EXPECT_EQ(last.State, rsOk);
}

// --- https ------------------------------------------------------------------

// The stand-in server over TLS, with a certificate for 127.0.0.1 that the
// test makes itself (openssl) and that no system store trusts.
class HttpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves the pointers below null; the resets in TearDown accept that.
    if (ulvek::test::kThreadSanitizerBuild)
      GTEST_SKIP() << "the thread sanitizer's runtime aborts in the child process";
    ASSERT_TRUE(dir.isValid());
    cert = dir.filePath("server-cert.pem");
    key = dir.filePath("server-key.pem");
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                              "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert});
    ASSERT_TRUE(openssl.waitForStarted(10000)) << "the program openssl, which makes the test's certificate, "
                                                  "cannot be started: "
                                               << openssl.errorString().toStdString();
    // Starting, finishing, the exit code and the file are checked one by one, so a broken setup
    // says which step failed and does not look like a transport error.
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    ASSERT_TRUE(QFile::exists(cert)) << "the test's certificate " << cert.toStdString() << " was not made";
    peer::TPeerOptions o;
    o.CertFile = cert.toStdString();
    o.KeyFile = key.toStdString();
    peer = std::make_unique<peer::TPeerServer>(o);
    ASSERT_TRUE(peer->Valid()) << "the TLS server does not take " << cert.toStdString();
    ASSERT_GT(peer->Start(), 0);
    // On a plain http address the trust test would prove nothing, so the scheme is checked first.
    ASSERT_EQ(peer->URL().rfind("https://", 0), 0u) << peer->URL();
    state = std::make_unique<tState>();
    state->SetCustomerId("CUST1");
    all = std::make_unique<TAllData>(nullptr, state.get());
  }
  void TearDown() override {
    // Taken down in reverse order of setup: the shared data points to the state, so it has to go
    // first, and the server goes last.
    all.reset();
    state.reset();
    peer.reset();
  }
  std::shared_ptr<THTTPStaticThread> Static() {
    return std::make_shared<THTTPStaticThread>(all.get(), rkScript, 30000, -1);
  }
  static nlohmann::ordered_json Echo(const std::string& text) {
    return nlohmann::ordered_json{{"cmd", "echo"}, {"p1", text}, {"p2", ""}};
  }
  QTemporaryDir dir;
  QString cert, key;
  std::unique_ptr<peer::TPeerServer> peer;
  std::unique_ptr<tState> state;
  std::unique_ptr<TAllData> all;
};

TEST_F(HttpsTest, AServerIsReachedOnlyWhenItsCertificateIsTrusted) {
  // not trusted: the connection is refused before any request
  state->SetSettings(nlohmann::ordered_json{{"URL", peer->URL()}});
  // The thread is made after the settings are stored, and so is the one further down, so each
  // client works with the trust settings of its own step.
  auto untrusted = Static();
  EXPECT_NE(untrusted->SendRequest("service", Echo("hello")), rsOk);
  // The refusal happens in the TLS handshake, so the server has no request to count.
  EXPECT_EQ(peer->RequestCount(), 0);

  // trusted through the settings' "cafile"
  state->SetSettings(nlohmann::ordered_json{{"URL", peer->URL()}, {"cafile", cert.toStdString()}});
  auto t = Static();
  ASSERT_EQ(t->SendRequest("service", Echo("hello")), rsOk) << t->GetLastError();
  EXPECT_EQ(t->GetAnswerValue("result"), "hello");
  // a body of 1,024 bytes or less goes as it is; a longer one as "synlz"
  std::string big;
  // The running number keeps growing the text until it reaches 3,000 bytes, well over the 1,024
  // limit.
  for (int i = 0; big.size() < 3000; ++i) big += "acetone " + std::to_string(i) + ", ";
  ASSERT_EQ(t->SendRequest("service", Echo(big)), rsOk) << t->GetLastError();
  EXPECT_EQ(t->GetAnswerValue("result"), big);
  auto log = peer->Requests();
  // Only the two trusted requests are logged: the short one first, without an encoding, then the
  // long one.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].ContentEncoding, "");
  EXPECT_EQ(log[1].ContentEncoding, "synlz");
  EXPECT_EQ(log[0].Subject, "service");
}

}  // namespace
}  // namespace ulvek::test
