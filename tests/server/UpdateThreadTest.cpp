// The update thread against the stand-in server: a table kept in step
// through adds, changes and deletions, stamps, full requests, notifications
// and the 503 period.

#include <gtest/gtest.h>

#include <QDateTime>

#include "server/UpdateThread.h"
#include "tests/server/PeerFixture.h"

namespace ulvek::test {
namespace {

// One table, producer, is opened and marked for updating; each test then changes rows on the peer
// and looks at the local copy. The table must be open before MarkForUpdate so that it is among
// those marked.
class UpdateThreadTest : public PeerFixture {
 protected:
  void SetUp() override {
    PeerFixture::SetUp();
    producer = Open(ldProducer);
    all->MarkForUpdate();
  }
  // Tests that drive the cycles themselves with TriggerAndWait leave the period at its default,
  // while those about polling pass one in milliseconds. The licence in the claims is also the
  // schema name under which the customer's own rows are stored on the peer.
  std::unique_ptr<THTTPUpdateThread> Thread(int periodMs = -1) {
    auto t = std::make_unique<THTTPUpdateThread>(all.get(), 30000, periodMs);
    t->SetClaims(R"({"lic":"CUST1"})");
    return t;
  }
  TBasicData* producer = nullptr;
};

TEST_F(UpdateThreadTest, KeepsATableInStep) {
  auto t = Thread();
  peer->PutRow("producer", "ulvek", 1, {{"n", "Alpha"}});
  peer->PutRow("producer", "ulvek", 2, {{"n", "Beta"}});
  peer->PutRow("producer", "CUST1", 2000001, {{"n", "Own"}});
  // This table was not opened, so its row must not arrive and no object for it may appear, as the
  // last check confirms.
  peer->PutRow("eccs", "ulvek", 7, {{"n", "not asked for"}});
  ASSERT_EQ(t->TriggerAndWait(true, 10000), rsOk);
  EXPECT_EQ(LocalCount(producer), 3);
  EXPECT_EQ(nlohmann::json::parse(LocalData(producer, 2))["n"], "Beta");
  // The stamp is kept for each origin of rows: index 0 is compared across the two cycles, and
  // index 1 is checked on its own below.
  const RawUTF8 stamp0 = producer->GetLastModifieddate(0);
  EXPECT_NE(stamp0, "0");

  // a change, an add and a deletion
  peer->PutRow("producer", "ulvek", 2, {{"n", "Beta 2"}});
  peer->PutRow("producer", "ulvek", 3, {{"n", "Gamma"}});
  peer->DeleteRow("producer", "ulvek", 1);
  ASSERT_EQ(t->TriggerAndWait(true, 10000), rsOk);
  // One row was added and one deleted, so the count is 3 as before and proves little by itself.
  // The rows are therefore checked one by one.
  EXPECT_EQ(LocalCount(producer), 3);
  EXPECT_EQ(LocalData(producer, 1), "");
  EXPECT_EQ(nlohmann::json::parse(LocalData(producer, 2))["n"], "Beta 2");
  EXPECT_EQ(nlohmann::json::parse(LocalData(producer, 3))["n"], "Gamma");
  // Stamps are texts, so they are converted before comparing; otherwise the order would be that of
  // characters.
  EXPECT_GT(std::stoll(producer->GetLastModifieddate(0)), std::stoll(stamp0));
  EXPECT_NE(producer->GetLastModifieddate(1), "0");
  EXPECT_EQ(all->GetObject(ldEccs), nullptr);
}

// An answer that says "Ok" under a failed HTTP status is no synchronisation:
// its rows stay out of the table.
TEST_F(UpdateThreadTest, RowsUnderAFailedStatusAreNotApplied) {
  auto t = Thread();
  const nlohmann::ordered_json row = {{"id", 5},
                                      {"data", nlohmann::ordered_json{{"n", "Stray"}}.dump()},
                                      {"lang", "A"},
                                      {"state", 1},
                                      {"lastmodifieddate", 5},
                                      {"indexchar", ""},
                                      {"indexint", 0}};
  const nlohmann::ordered_json answer = {
      {"status", "Ok"},
      {"data", nlohmann::ordered_json::array(
                   {{{"table", "producer"}, {"schema", "ulvek"}, {"rows", nlohmann::ordered_json::array({row})}}})}};
  // Both halves of the test send the same body and differ only in the HTTP status, so the status
  // alone decides whether the row is stored. The fault is armed for one request each time.
  peer->SetCannedAnswer(500, answer.dump());
  peer->SetFault(peer::TFault::Canned, 1);
  EXPECT_EQ(t->TriggerAndWait(true, 10000), rsError);
  EXPECT_EQ(LocalCount(producer), 0);
  // the same answer under 200 is applied
  peer->SetCannedAnswer(200, answer.dump());
  peer->SetFault(peer::TFault::Canned, 1);
  EXPECT_EQ(t->TriggerAndWait(true, 10000), rsOk);
  EXPECT_EQ(LocalCount(producer), 1);
}

TEST_F(UpdateThreadTest, PeriodicPollingWithoutTrigger) {
  auto t = Thread(100);
  peer->PutRow("producer", "ulvek", 1, {{"n", "Alpha"}});
  // The wait ends as soon as the condition holds and doesn't fail by itself when time runs out, so
  // the condition is checked again afterwards.
  WaitMs(5000, [&] { return LocalCount(producer) == 1; });
  EXPECT_EQ(LocalCount(producer), 1);
  peer->PutRow("producer", "ulvek", 1, {{"n", "Alpha 2"}});
  WaitMs(5000, [&] { return LocalData(producer, 1).find("Alpha 2") != std::string::npos; });
  EXPECT_NE(LocalData(producer, 1).find("Alpha 2"), std::string::npos);
  t->DisableAndWait();
  // The count is taken after polling has been switched off. The 400 ms that follow would hold
  // about four periods, and one extra request is tolerated.
  const int seen = peer->RequestCount();
  WaitMs(400);
  EXPECT_LE(peer->RequestCount(), seen + 1);
}

TEST_F(UpdateThreadTest, FirstAndEveryTwentiethCycleAskForEverything) {
  auto t = Thread(10);
  // Waiting for 22 rounds makes sure that the log holds the 21 entries compared below, including
  // the second full request at index 20.
  WaitMs(10000, [&] { return t->RoundCount() >= 22; });
  t->DisableAndWait();
  auto log = peer->Requests();
  ASSERT_GE(log.size(), 21u);
  // Entries 0 and 20 ask for everything and carry 1; the nineteen between them carry 0.
  for (size_t i = 0; i < 21; ++i) EXPECT_EQ(log[i].Log, (i % 20 == 0) ? 1 : 0) << i;
  EXPECT_EQ(log[0].Subject, "requestupdate");
}

// Notifications depend on a flag of the table. The first cycle runs without it and stays silent
// even though a row arrives.
TEST_F(UpdateThreadTest, ChangedRowsAreNotifiedForTablesThatAskForIt) {
  MessageSink sink;
  auto t = Thread();
  t->SetWindow(sink.target);
  peer->PutRow("producer", "ulvek", 1, {{"n", "Alpha"}});
  ASSERT_EQ(t->TriggerAndWait(true, 10000), rsOk);
  // Messages are delivered apart from the cycle, so a short wait is needed before an empty list
  // means anything.
  WaitMs(20);
  EXPECT_TRUE(sink.Of(WM_UPDATE_NOTIFICATION).empty());

  producer->SetFlag(rfNotifyRows, true);
  peer->PutRow("producer", "ulvek", 1, {{"n", "Alpha 2"}});
  peer->PutRow("producer", "ulvek", 5, {{"n", "Five"}});
  ASSERT_EQ(t->TriggerAndWait(true, 10000), rsOk);
  WaitMs(20);
  auto msgs = sink.Of(WM_UPDATE_NOTIFICATION);
  ASSERT_EQ(msgs.size(), 2u);
  // the rows changed since the stamp: row 1 is updated, row 5 added
  std::map<int64_t, uint8_t> kinds;
  // The kinds are collected by row id, so the test doesn't depend on the order in which the rows
  // are announced.
  for (const auto& m : msgs) {
    EXPECT_EQ(m.LParam, ldProducer);
    // The cast needs the exact type that was sent and throws for another, so it checks the payload
    // too.
    auto u = std::any_cast<TUpdateRecord>(m.WParam);
    kinds[u.ID] = u.Kind;
  }
  EXPECT_EQ(kinds[1], ukUpdated);
  EXPECT_EQ(kinds[5], ukAdded);

  // a triggered cycle asks only for what is newer than the table's stamp:
  // nothing changed, nothing notified
  ASSERT_EQ(t->TriggerAndWait(true, 10000), rsOk);
  WaitMs(20);
  // The sink keeps everything it has received, so an unchanged total of two means that nothing new
  // came.
  EXPECT_EQ(sink.Of(WM_UPDATE_NOTIFICATION).size(), 2u);
  EXPECT_EQ(peer->Requests().back().Log, 0);
}

// The stamp is a time in milliseconds since 1970. It has to lie between the moment before the rows
// were put and now, with 10 ms of tolerance.
TEST_F(UpdateThreadTest, StampsAreTheServersDates) {
  auto t = Thread();
  const int64_t before = QDateTime::currentMSecsSinceEpoch();
  peer->PutRow("producer", "ulvek", 1, {{"n", "Alpha"}});
  peer->PutRow("producer", "ulvek", 1, {{"n", "Alpha 2"}});
  ASSERT_EQ(t->TriggerAndWait(true, 10000), rsOk);
  const int64_t stamp = std::stoll(producer->GetLastModifieddate(0));
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, QDateTime::currentMSecsSinceEpoch() + 10);
  EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(stamp).date(), QDate::currentDate());
}

TEST_F(UpdateThreadTest, After503ThePeriodIsTwoSeconds) {
  auto t = Thread(60000);
  // Three faults are armed and a single trigger uses them all up, since the next one already
  // succeeds. One triggered cycle therefore covers several failed requests.
  peer->SetFault(peer::TFault::Status503, 3);
  EXPECT_EQ(t->TriggerAndWait(true, 10000), rsError);
  EXPECT_EQ(t->GetHTTPStatus(), 503);
  EXPECT_EQ(t->TriggerAndWait(true, 10000), rsOk);
  // The short period is still in force after the first good answer; the configured 60,000 ms
  // return only with the second.
  EXPECT_EQ(t->GetPeriod(), 2000);
  EXPECT_EQ(t->TriggerAndWait(true, 10000), rsOk);
  EXPECT_EQ(t->GetPeriod(), 60000);
}

// With Closing set, the cycle still ends as a success, but neither rows nor stamp change, so a
// caller can't conclude from rsOk that data was stored.
TEST_F(UpdateThreadTest, ClosingStopsApplyingAnswers) {
  auto t = Thread();
  t->Closing = true;
  peer->PutRow("producer", "ulvek", 1, {{"n", "Alpha"}});
  EXPECT_EQ(t->TriggerAndWait(true, 10000), rsOk);
  EXPECT_EQ(LocalCount(producer), 0);
  EXPECT_EQ(producer->GetLastModifieddate(0), "0");
}

TEST_F(UpdateThreadTest, ABadAnswerAppliesNothing) {
  auto t = Thread();
  peer->PutRow("producer", "ulvek", 1, {{"n", "Alpha"}});
  peer->SetFault(peer::TFault::Truncated, 1);
  EXPECT_EQ(t->TriggerAndWait(true, 10000), rsError);
  EXPECT_EQ(LocalCount(producer), 0);
  // The stamp stays at its start value along with the rows. Had it moved on, later requests for
  // newer rows would pass over the row that was lost.
  EXPECT_EQ(producer->GetLastModifieddate(0), "0");
}

TEST(ReadTableAnswersTest, ReadsByPositionAndSkipsEmptyTables) {
  // Members are read by position, so their names may differ, as in the first entry. This needs
  // ordered_json: the default JSON type sorts its keys, and "t", "s", "r" would come out reversed.
  // Rows may be an array or a text holding one, and the entry with no rows is dropped, leaving
  // two.
  auto data = nlohmann::ordered_json::parse(
      R"([{"x":"producer","y":"ulvek","z":[{"id":1}]},{"t":"eccs","s":"ulvek","r":[]},{"t":"msds","s":"C","r":"[{\"id\":2}]"}])");
  auto tables = ReadTableAnswers(data);
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0].ServerName, "producer");
  EXPECT_EQ(tables[0].Schema, "ulvek");
  EXPECT_EQ(tables[1].ServerName, "msds");
  EXPECT_EQ(tables[1].Rows[0]["id"], 2);
  // An entry without its third member and a value that is no list at all both throw, so a
  // malformed answer isn't mistaken for an empty one.
  EXPECT_THROW(ReadTableAnswers(nlohmann::ordered_json::parse(R"([{"t":"x","s":"y"}])")), std::runtime_error);
  EXPECT_THROW(ReadTableAnswers(nlohmann::ordered_json::parse(R"(17)")), std::runtime_error);
}

}  // namespace
}  // namespace ulvek::test
