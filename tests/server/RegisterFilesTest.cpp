// Opening and closing register files against the stand-in server.

#include "server/RegisterFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "server/Login.h"
#include "server/ServerRequests.h"
#include "server/ThreadPool.h"
#include "server/UpdateThread.h"
#include "tests/server/PeerFixture.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// Prepares one file, "f1", as a local row, with two item rows and one workplace row for it at the
// server. Column definitions are left to each test, since opening depends on them.
class RegisterFilesTest : public PeerFixture {
 protected:
  void SetUp() override {
    PeerFixture::SetUp();
    StartServerServices();
    // The starting count is kept so that the tests can check changes against it instead of
    // assuming zero.
    opened = TTableData::OpenRegisterTables();
    files = Open(ldFiles);
    ASSERT_NE(Open(ldTranslator), nullptr);
    info = Open(ldTableInfo);
    ASSERT_TRUE(files && info);
    PutFile(2000001, "Store", "f1");
    // the item table's and the workplace list's names at the server
    peer->PutRow("f1", "CUST1", 1, json{{"nazev", "Acetone"}});
    peer->PutRow("f1", "CUST1", 2, json{{"nazev", "Ethanol"}});
    peer->PutRow("f1_aoulist", "CUST1", 1, json{{"pracoviste", "Laboratory"}});
  }
  void TearDown() override {
    // Files are closed while the services still run, and the count must then be back at its start;
    // a table left open would otherwise distort the counts of later tests.
    CloseAllRegisterFiles();
    EXPECT_EQ(TTableData::OpenRegisterTables(), opened);
    StopServerServices();
    PeerFixture::TearDown();
  }
  // Writes the row directly with SQL, so the table must be ensured first. The JSON goes into Data
  // as text.
  void Insert(TBasicData* ds, int64_t id, const json& data) {
    ds->EnsureTable();
    state->Database()->Execute(
        "insert into " + ds->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,'A',?,0,'',0)",
        {id, data.dump()});
  }
  // The company number follows from the ID: 2000001 gives "no" 1.
  void PutFile(int64_t id, const std::string& name, const std::string& fileName) {
    Insert(files, id, {{"name", name}, {"filename", fileName}, {"no", id - 2000000}});
  }
  // One definition serves the item tables ("table") and one the workplace lists ("aoulist"). Their
  // column names match the keys of the rows put at the server; without these definitions an open
  // ends in rfrNotFilled.
  void DefineColumns() {
    Insert(info, 1, {{"n", "table"}, {"cols", json::array({json::array({"nazev", "c"})})}});
    Insert(info, 2, {{"n", "aoulist"}, {"cols", json::array({json::array({"pracoviste", "c"})})}});
  }
  // Asks the database rather than the object list, so a table that outlives its closed object is
  // noticed.
  bool TableExists(LoadData t) { return state->Database()->TableExists(state->Registry[t].RecordClass->SqlName); }
  TBasicData* files = nullptr;
  TBasicData* info = nullptr;
  int opened = 0;
};

// The rows of an open register file belong to the customer of the session:
// a change of session closes the file.
TEST_F(RegisterFilesTest, ASessionReloadClosesOpenRegisterFiles) {
  DefineColumns();
  LoadData item = ldNone, aou = ldNone;
  ASSERT_EQ(OpenRegisterFileByName("f1", item, aou), rfrDone);
  ASSERT_EQ(TTableData::OpenRegisterTables(), opened + 1);
  ASSERT_TRUE(TableExists(item) && TableExists(aou));
  state->SetCustomerId("CUST2");
  ReloadSessionData();
  EXPECT_EQ(all->GetObject(item), nullptr);
  EXPECT_EQ(all->GetObject(aou), nullptr);
  EXPECT_FALSE(TableExists(item));
  EXPECT_FALSE(TableExists(aou));
  EXPECT_EQ(TTableData::OpenRegisterTables(), opened);
  // Only the register file goes; an ordinary table stays open through the reload.
  EXPECT_NE(all->GetObject(ldFiles), nullptr);
}

TEST_F(RegisterFilesTest, OpenByNameFillsBothTablesAndCloseDropsThem) {
  DefineColumns();
  LoadData item = ldNone, aou = ldNone;
  ASSERT_EQ(OpenRegisterFileByName("f1", item, aou), rfrDone);
  // With no other file open, the pair takes the first item slot and the workplace slot of the same
  // index.
  ASSERT_EQ(item, ldtable0);
  ASSERT_EQ(aou, ldaou0);
  TBasicData* items = all->GetObject(item);
  TBasicData* places = all->GetObject(aou);
  ASSERT_TRUE(items && places);
  EXPECT_EQ(items->ServerName, "f1");
  EXPECT_EQ(places->ServerName, "f1_aoulist");
  EXPECT_EQ(LocalCount(items), 2);
  EXPECT_EQ(LocalCount(places), 1);
  EXPECT_NE(LocalData(items, 1).find("Acetone"), std::string::npos);
  EXPECT_TRUE(items->HasFlag(rfCustomerSchema));
  EXPECT_TRUE(places->HasFlag(rfNotifyRows));  // set again after the fill
  EXPECT_EQ(pool->Count(), 0);                 // the waited thread is gone
  EXPECT_EQ(TTableData::OpenRegisterTables(), opened + 1);

  EXPECT_EQ(CloseRegisterFile(item, aou), rfrDone);
  EXPECT_EQ(all->GetObject(item), nullptr);
  EXPECT_EQ(all->GetObject(aou), nullptr);
  EXPECT_FALSE(TableExists(item));
  EXPECT_FALSE(TableExists(aou));
  EXPECT_EQ(TTableData::OpenRegisterTables(), opened);
}

TEST_F(RegisterFilesTest, UnknownFileNameOpensNothing) {
  DefineColumns();
  const int count = all->Count();
  // Both start with real values to show that a failed open resets them to ldNone.
  LoadData item = ldtable5, aou = ldaou5;
  EXPECT_EQ(OpenRegisterFileByName("nosuchfile", item, aou), rfrNoFile);
  EXPECT_EQ(OpenRegisterFileByName("", item, aou), rfrNoFile);
  EXPECT_EQ(OpenRegisterFile(item, aou, nullptr, 999), rfrNoFile);
  EXPECT_EQ(item, ldNone);
  EXPECT_EQ(all->Count(), count);
  // The refusal comes from the local rows alone, without asking the server.
  EXPECT_EQ(peer->RequestCount(), 0);
}

TEST_F(RegisterFilesTest, FiftyFirstFileIsRefused) {
  DefineColumns();
  for (int i = 2; i <= 51; ++i) PutFile(2000000 + i, "Store " + std::to_string(i), "f" + std::to_string(i));
  // Fills the remaining places directly, each with a different file ID, so the limit is reached
  // without any request to the server. "f1" isn't among them and would be the one too many.
  for (int i = TTableData::OpenRegisterTables(); i < MaxRegisterTables; ++i)
    ASSERT_NE(all->CreateObject(ldtable0, 2000002 + i), ldNone) << i;
  ASSERT_EQ(TTableData::OpenRegisterTables(), MaxRegisterTables);
  const int count = all->Count();
  LoadData item = ldNone, aou = ldNone;
  EXPECT_EQ(OpenRegisterFileByName("f1", item, aou), rfrTooMany);
  EXPECT_EQ(all->Count(), count);
  EXPECT_EQ(all->GetObject("f1"), nullptr);
  EXPECT_EQ(peer->RequestCount(), 0);
  CloseAllRegisterFiles();
  // TearDown compares with the count taken in SetUp, so this test also relies on no register table
  // having been open then.
  EXPECT_EQ(TTableData::OpenRegisterTables(), 0);
  EXPECT_EQ(all->GetObject(ldtable0), nullptr);
}

TEST_F(RegisterFilesTest, WithoutColumnDefinitionsBothTablesClose) {
  const int count = all->Count();
  LoadData item = ldNone, aou = ldNone;
  EXPECT_EQ(OpenRegisterFileByName("f1", item, aou), rfrNotFilled);
  // The unchanged count shows that a failed open leaves no half of the pair behind.
  EXPECT_EQ(all->Count(), count);
  EXPECT_EQ(all->GetObject(ldtable0), nullptr);
  EXPECT_EQ(all->GetObject(ldaou0), nullptr);
}

TEST_F(RegisterFilesTest, WithAWindowTheRowsArriveLater) {
  DefineColumns();
  QObject control;
  MessageSink sink;
  LoadData item = ldNone, aou = ldNone;
  // With a control and a message target the open returns at once with rfrArriving, and a thread in
  // the pool fills the tables; without them it waits and returns rfrDone.
  ASSERT_EQ(OpenRegisterFileByName("f1", item, aou, &control, sink.target), rfrArriving);
  TBasicData* items = all->GetObject(item);
  TBasicData* places = all->GetObject(aou);
  ASSERT_TRUE(items && places);
  EXPECT_EQ(pool->Count(), 1);
  // Waits for all four signs together, up to 10 s, because the rows, the flag and the message
  // needn't come at the same moment. The checks are repeated below so that a timeout shows which
  // one was missing.
  WaitMs(10000, [&] {
    return LocalCount(items) == 2 && LocalCount(places) == 1 && places->HasFlag(rfNotifyRows) &&
           !sink.Of(WM_OPEN_TABLE_NOTIFICATION).empty();
  });
  EXPECT_EQ(LocalCount(items), 2);
  EXPECT_EQ(LocalCount(places), 1);
  EXPECT_TRUE(places->HasFlag(rfNotifyRows));
  EXPECT_FALSE(sink.Of(WM_OPEN_TABLE_NOTIFICATION).empty());
  // The thread belongs to this control, a local of the test, so it must end before the control
  // goes out of scope.
  pool->TerminateOwner(&control);
  EXPECT_EQ(pool->Count(), 0);
}

// A fill that does not end "Ok" leaves the file not filled: a server that
// does not answer within 5 s, an answer in error, and a connection lost on
// the way (its reconnect failing).
TEST_F(RegisterFilesTest, AFillThatFailsIsNotFilled) {
  using peer::TFault;
  DefineColumns();
  struct Case {
    const char* Name;
    std::function<void()> Arrange;
    // The slow case must take at least 4500 ms, a little under the 5 s limit, and less than 15000,
    // which is below the 20000 given to the fault: the open gave up instead of waiting for the
    // late answer. The other cases must stay under 4500, so they fail on the answer and not on the
    // timeout.
    int MinMs, MaxMs;  // how long the open takes
  };
  const Case cases[] = {
      {"no answer within 5 s", [&] { peer->SetFault(TFault::Slow, 1, 20000); }, 4500, 15000},
      {"an error answer",
       [&] {
         peer->SetCannedAnswer(500, R"({"status":"Error","data":["the database is away"],"code":"ER500"})");
         peer->SetFault(TFault::Canned, 1);
       },
       0, 4500},
      {"not JSON", [&] { peer->SetFault(TFault::Garbage, 1); }, 0, 4500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Arrange();
    LoadData item = ldNone, aou = ldNone;
    // A steady clock, so a change of the system time can't spoil the measured span.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OpenRegisterFileByName("f1", item, aou), rfrNotFilled);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ms, c.MinMs);
    EXPECT_LT(ms, c.MaxMs);
    EXPECT_EQ(pool->Count(), 0);  // its thread is gone
    // Closing after a failed open must still succeed.
    EXPECT_EQ(CloseRegisterFile(item, aou), rfrDone);
    // Cleared so that a fault can't carry over into the next case.
    peer->SetFault(TFault::None);
  }
}

TEST_F(RegisterFilesTest, AFillWhoseReconnectFailsIsNotFilled) {
  using peer::TFault;
  DefineColumns();
  peer->SetFault(TFault::Drop, -1);
  // the connection breaks at the first try; the new client for the next one
  // finds no usable server address
  std::thread breaker([&] {
    // Polls until the first request is counted, so the address changes only after the first try
    // has reached the server. The bound of 5000 rounds lets the thread end, and the join return,
    // even if no request ever comes.
    for (int i = 0; i < 5000 && peer->RequestCount() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state->SetSettings(json{{"URL", "ftp:/nowhere"}});
  });
  LoadData item = ldNone, aou = ldNone;
  const int result = OpenRegisterFileByName("f1", item, aou);
  // Joined before the checks: the thread uses the peer and the state, and destroying a std::thread
  // that is still joinable ends the program.
  breaker.join();
  EXPECT_EQ(result, rfrNotFilled);
  // Exactly one request: the retry never got as far as the server.
  EXPECT_EQ(peer->RequestCount(), 1);
  EXPECT_EQ(CloseRegisterFile(item, aou), rfrDone);
}

TEST_F(RegisterFilesTest, OnlyARegisterFilePairIsClosed) {
  TBasicData* eccs = Open(ldEccs);
  ASSERT_NE(eccs, nullptr);
  // Three wrong pairs: a table that is no register table, two slots of different index (0 and 1),
  // and a matching pair in swapped order.
  EXPECT_EQ(CloseRegisterFile(ldEccs, ldaou0), rfrNotClosed);
  EXPECT_EQ(CloseRegisterFile(ldtable0, ldaou1), rfrNotClosed);
  EXPECT_EQ(CloseRegisterFile(ldaou0, ldtable0), rfrNotClosed);
  EXPECT_EQ(all->GetObject(ldEccs), eccs);
  // closing a pair that is not open removes nothing and succeeds
  EXPECT_EQ(CloseRegisterFile(ldtable3, ldaou3), rfrDone);
}

// The sample register file of the stand-in server, from its FILES row and
// column definitions to its rows, all synchronised.
class SampleRegisterFileTest : public PeerFixture {};

TEST_F(SampleRegisterFileTest, OpensAndFills) {
  peer->FillSample();
  // column definitions with text type codes, as the column reader takes them
  peer->PutRow(
      "tableinfo", "ulvek", 1,
      json{{"n", "table"}, {"cols", json::array({json::array({"n", "c", 220}), json::array({"mnozstvi", "ci"})})}});
  peer->PutRow("tableinfo", "ulvek", 2, json{{"n", "aoulist"}, {"cols", json::array({json::array({"n", "c", 200})})}});
  // The session, the claims and the row counts below must all name the same customer, or the
  // synchronised rows wouldn't match the expected ones.
  state->SetCustomerId(peer::SampleCustomerId);
  // This test builds its own pool and update thread and registers them itself, where the tests
  // above use StartServerServices.
  TThreadPool pool;
  auto update = std::make_shared<THTTPUpdateThread>(all.get(), 30000, -1);
  update->SetClaims(json{{"lic", peer::SampleCustomerId}}.dump());
  TServerServices s;
  s.AllData = all.get();
  s.Pool = &pool;
  s.UpdateThread = update;
  SetServerServices(s);
  for (LoadData t : {ldFiles, ldTableInfo, ldTranslator}) ASSERT_NE(Open(t), nullptr);
  // The tables are opened first, then marked, then synchronised. The file's row and the column
  // definitions must be stored locally before it can be opened by name.
  all->MarkForUpdate();
  ASSERT_EQ(update->TriggerAndWait(true, 10000), rsOk);
  ASSERT_GT(LocalCount(all->GetObject(ldFiles)), 0);

  LoadData item = ldNone, aou = ldNone;
  ASSERT_EQ(OpenRegisterFileByName("sklad_brno", item, aou), rfrDone);
  // Compared with the server's own count, so the sample can grow without changing the test.
  EXPECT_EQ(LocalCount(all->GetObject(item)), peer->RowCount("sklad_brno", peer::SampleCustomerId));
  EXPECT_EQ(LocalCount(all->GetObject(aou)), peer->RowCount("sklad_brno_aoulist", peer::SampleCustomerId));
  // Rules out an empty list, which would pass the comparison above as 0 against 0.
  EXPECT_GT(LocalCount(all->GetObject(aou)), 0);
  EXPECT_EQ(CloseRegisterFile(item, aou), rfrDone);
  // Withdraws the services before the local pool they point to is destroyed.
  SetServerServices({});
}

}  // namespace
}  // namespace ulvek::test
