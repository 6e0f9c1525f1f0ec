/*
 * Tests the registry of data sets that the fixture offers as "all", together with the data sets it
 * creates. CreateObject answers with the id of the slot it filled, or ldNone when it refuses. The
 * data set can then be found by id, name or position until RemoveObject or DropTable takes it out,
 * while a pointer from GetShared keeps it alive beyond that. Row ids carry meaning throughout:
 * those from FirstLocalID on are the customer's own rows and lower ones are reference rows, except
 * in tables that belong to one side as a whole.
 */
#include <gtest/gtest.h>

#include <thread>

#include "StoreFixture.h"
#include "data/store/GridBinding.h"

using namespace ulvek;
using ulvek::test::StoreFixture;
using json = nlohmann::ordered_json;

using DataSets = StoreFixture;

// A lookup that finds nothing answers null, or -1 for a position, and positions outside the list
// on either side are allowed. Asking for ldNone creates nothing, so the count stays 0.
TEST_F(DataSets, FreshRegistryHasNoDataSets) {
  for (int t = 0; t < LoadDataCount; ++t) EXPECT_EQ(all->GetObject(t), nullptr);
  EXPECT_EQ(all->GetObject("eccs"), nullptr);
  EXPECT_EQ(all->GetObjectAt(0), nullptr);
  EXPECT_EQ(all->GetObjectAt(-1), nullptr);
  EXPECT_EQ(all->IndexOf(ldEccs), -1);
  EXPECT_EQ(all->CreateObject(ldNone), ldNone);
  EXPECT_EQ(all->Count(), 0);
}

TEST_F(DataSets, FoundByIdNameAndPosition) {
  ASSERT_EQ(all->CreateObject(ldEccs), ldEccs);
  TBasicData* eccs = all->GetObject(ldEccs);
  ASSERT_NE(eccs, nullptr);
  EXPECT_EQ(all->GetObject("eccs"), eccs);
  // Names are matched without regard to case.
  EXPECT_EQ(all->GetObject("ECCS"), eccs);
  EXPECT_EQ(all->FindObject("eccs"), eccs);
  EXPECT_EQ(all->GetObjectAt(0), eccs);
  EXPECT_EQ(eccs->TableName, "eccs");
  EXPECT_EQ(eccs->ServerName, "eccs");
  EXPECT_NE(dynamic_cast<TVisualData*>(eccs), nullptr);
  all->CreateObject(ldLocalIni);
  // The class depends on the id: local settings are no visual data set, and ldIni gives a file
  // data set.
  EXPECT_EQ(dynamic_cast<TVisualData*>(all->GetObject(ldLocalIni)), nullptr);
  all->CreateObject(ldIni);
  EXPECT_NE(dynamic_cast<TFileData*>(all->GetObject(ldIni)), nullptr);
}

// Schema 0 is the shared one and schema 1 the customer's. An empty date means that the table has
// no such schema, while "0" means that the schema exists but has no dated row yet.
TEST_F(DataSets, SchemasAndDates) {
  TBasicData* eccs = Open(ldEccs);  // flag 0x0020
  EXPECT_EQ(eccs->GetSchema(0), "ulvek");
  EXPECT_EQ(eccs->GetSchema(1), "CUST1");
  EXPECT_EQ(eccs->GetLastModifieddate(0), "0");
  EXPECT_EQ(eccs->GetLastModifieddate(1), "0");
  TBasicData* adr = Open(ldAdr);  // neither 0x0020 nor 0x0100
  EXPECT_EQ(adr->GetSchema(1), "");
  EXPECT_EQ(adr->GetLastModifieddate(1), "");
  TBasicData* company = Open(ldCompany);  // 0x0100
  EXPECT_EQ(company->GetSchema(1), "CUST1");

  Insert(eccs, 10, {{"n", "a"}}, "A", 500);
  Insert(eccs, 11, {{"n", "b"}}, "A", 700);
  Insert(eccs, FirstLocalID + 1, {{"n", "c"}}, "A", 300);
  // The date is taken from the rows of one schema: the larger of 500 and 700 for index 0, and 300
  // for index 1, whose single row has a local id.
  eccs->SetLastModifiedDate(0);
  eccs->SetLastModifiedDate(1);
  EXPECT_EQ(eccs->GetLastModifieddate(0), "700");
  EXPECT_EQ(eccs->GetLastModifieddate(1), "300");
  eccs->SetLastModifiedDateS("ulvek", "900");
  EXPECT_EQ(eccs->GetLastModifieddateS("ulvek"), "900");
  // Setting a date by schema name overwrites the old one even when it is lower: 42 replaces 300.
  eccs->SetLastModifiedDateS("CUST1", "42");
  EXPECT_EQ(eccs->GetLastModifieddate(1), "42");

  TBasicData* msds = Open(ldMSDS);
  msds->SetLastModifiedDate(1);  // no customer rows at all
  EXPECT_EQ(msds->GetLastModifieddate(1), "0");

  // The schema follows from the id and the table's flags, and the row need not exist. A table
  // owned by the customer gives CUST1 even for id 5, and one without a customer schema gives
  // "ulvek" even for a local id.
  EXPECT_EQ(eccs->GetRowSchema(5), "ulvek");
  EXPECT_EQ(eccs->GetRowSchema(FirstLocalID), "CUST1");
  EXPECT_EQ(company->GetRowSchema(5), "CUST1");
  EXPECT_EQ(adr->GetRowSchema(FirstLocalID + 5), "ulvek");
}

TEST_F(DataSets, CountsAndDeletes) {
  TBasicData* eccs = Open(ldEccs);
  EXPECT_EQ(eccs->GetLastRowID(), 0);
  for (int i = 1; i <= 5; ++i) Insert(eccs, i, {{"n", i}});
  Insert(eccs, FirstLocalID + 1, {{"n", "own"}});
  // UpdateRowCount counts the rows and also stores the result in RowCount, which the next line
  // reads.
  EXPECT_EQ(eccs->UpdateRowCount(), 6);
  EXPECT_EQ(eccs->RowCount.load(), 6);
  EXPECT_EQ(eccs->ReferenceRowCount(), 5);
  EXPECT_EQ(eccs->GetLastRowID(), FirstLocalID + 1);
  EXPECT_TRUE(eccs->DeleteCustomerRows());
  EXPECT_EQ(eccs->UpdateRowCount(), 5);
  EXPECT_TRUE(eccs->DeleteRow(3));
  // Ids 1 to 5 remain once the customer row is gone. Deleting 3 and then those above 4 leaves 1, 2
  // and 4.
  EXPECT_TRUE(eccs->DeleteWhere("id > ?", {4}));
  EXPECT_EQ(eccs->UpdateRowCount(), 3);
  EXPECT_EQ(eccs->ExecuteScalar("select count(*) from eccs"), "3");
  // A failing query gives an empty text and a failing delete gives false. Neither throws.
  EXPECT_EQ(eccs->ExecuteScalar("select nonsense from nowhere"), "");
  EXPECT_FALSE(eccs->DeleteWhere("no such column = 1"));

  TBasicData* company = Open(ldCompany);
  Insert(company, FirstLocalID + 3, {{"n", "x"}});
  // The one row has a customer id, so it is not counted as a reference row.
  EXPECT_EQ(company->ReferenceRowCount(), 0);

  // DeleteAll resets the sequence: the next added row gets id 1.
  EXPECT_TRUE(eccs->DeleteAll());
  // The statement names no id, so the database picks one. A sequence that was not reset would go
  // on after FirstLocalID + 1.
  state->Database()->Execute("insert into eccs(Lang,Data) values('A','{}')");
  EXPECT_EQ(state->Database()->LastInsertRowId(), 1);
}

TEST_F(DataSets, RegisterTablesAreLimitedToFifty) {
  TBasicData* files = Open(ldFiles);
  for (int i = 1; i <= 52; ++i)
    Insert(files, FirstLocalID + i,
           {{"name", "Register " + std::to_string(i)}, {"filename", "f" + std::to_string(i)}, {"no", i}});
  // The number of open register tables is static, not kept per registry, so the test opens just as
  // many as are left up to 50.
  int before = TTableData::OpenRegisterTables();
  // The id passed in names the kind of table, and the second argument the row in ldFiles that
  // describes it. The registry picks the free slot itself.
  for (int i = 1; i <= 50 - before; ++i) ASSERT_NE(all->CreateObject(ldtable0, FirstLocalID + i), ldNone) << i;
  EXPECT_EQ(TTableData::OpenRegisterTables(), 50);
  int count = all->Count();
  // A refused creation must leave nothing behind, so the count is compared as well.
  EXPECT_EQ(all->CreateObject(ldtable0, FirstLocalID + 51), ldNone);
  EXPECT_EQ(all->Count(), count);

  auto* first = dynamic_cast<TTableData*>(all->GetObject(ldtable0));
  ASSERT_NE(first, nullptr);
  // Name, server name and number come from the "name", "filename" and "no" fields of the row in
  // ldFiles.
  EXPECT_EQ(first->Name, QString("Register 1"));
  EXPECT_EQ(first->ServerName, "f1");
  EXPECT_EQ(first->Number, 1);
  EXPECT_EQ(first->GetSchema(1), "CUST1");
  EXPECT_EQ(first->PairedAouList(), ldaou0);
  EXPECT_EQ(all->GetObject("f1"), first);

  // the item list of the first register file
  EXPECT_EQ(all->CreateObject(ldaou0, FirstLocalID + 1), ldaou0);
  // The item list is opened with the id of the same file row, and its server name is that file
  // name with "_aoulist" added.
  EXPECT_EQ(all->GetObject(ldaou0)->ServerName, "f1_aoulist");

  // removing one lets the next creation succeed, in the freed slot
  EXPECT_TRUE(all->RemoveObject(static_cast<LoadData>(ldtable0 + 7)));
  EXPECT_EQ(TTableData::OpenRegisterTables(), 49);
  EXPECT_EQ(all->CreateObject(ldtable0, FirstLocalID + 51), ldtable0 + 7);

  // a register file that does not exist is not opened
  all->RemoveObject(static_cast<LoadData>(ldtable0 + 8));
  // A slot was freed just before, so the refusal comes from the unknown row 999 and not from the
  // limit.
  EXPECT_EQ(all->CreateObject(ldtable0, 999), ldNone);
  // Brings the static count back to where it was, so that later tests do not run into the limit.
  // Removing an empty slot does no harm, so the loop need not know which slots are in use.
  for (int t = ldtable0; t <= ldtable49; ++t) all->RemoveObject(static_cast<LoadData>(t));
  EXPECT_EQ(TTableData::OpenRegisterTables(), before);
}

TEST_F(DataSets, RemovingKeepsTheOthersReachable) {
  for (LoadData t : {ldEccs, ldAdr, ldMSDS, ldTemp, ldLocalIni}) all->CreateObject(t);
  TBasicData* adr = all->GetObject(ldAdr);
  // DropTable takes a position, RemoveObject an id. Later data sets move down by one: ldAdr gets
  // position 0 and ldLocalIni goes from 4 to 3.
  ASSERT_TRUE(all->DropTable(0));  // eccs, a reference table: its SQL table stays
  EXPECT_EQ(all->GetObject(ldEccs), nullptr);
  EXPECT_EQ(all->GetObject("eccs"), nullptr);
  EXPECT_TRUE(state->Database()->TableExists("ECCS"));
  EXPECT_EQ(all->GetObject(ldAdr), adr);
  EXPECT_EQ(all->GetObject("adr"), adr);
  EXPECT_EQ(all->GetObjectAt(0), adr);
  EXPECT_EQ(all->IndexOf(ldLocalIni), 3);
  EXPECT_EQ(all->Count(), 4);

  // a non-reference table is dropped
  EXPECT_TRUE(all->RemoveObject(ldTemp));
  EXPECT_FALSE(state->Database()->TableExists("TEMP"));
  EXPECT_TRUE(all->RemoveObject(ldTemp));  // nothing left to remove
  EXPECT_EQ(all->GetObject("localini"), all->GetObject(ldLocalIni));
}

// The statement names the registry's table of the data set's id, quoted as
// a name: never a text the data set carries.
TEST_F(DataSets, DroppingUsesTheRegistrysTableName) {
  all->CreateObject(ldTemp);
  all->CreateObject(ldLocalIni);
  ASSERT_TRUE(state->Database()->TableExists("TEMP"));
  // If the statement were built from this text, TEMP would survive and LOCALINI would be at risk.
  // The record must outlive the removal, because the data set keeps a bare pointer to it.
  const TRecordClass forged{"TSQLX", "X'; DROP TABLE LOCALINI; --", "x", false};
  all->GetObject(ldTemp)->RecordClass = &forged;
  EXPECT_TRUE(all->RemoveObject(ldTemp));
  EXPECT_FALSE(state->Database()->TableExists("TEMP"));
  EXPECT_TRUE(state->Database()->TableExists("LOCALINI"));
  EXPECT_NE(all->GetObject(ldLocalIni), nullptr);
}

TEST_F(DataSets, SharedDataSetOutlivesItsRemoval) {
  all->CreateObject(ldTemp);
  // This pointer shares ownership, so the removal takes the data set from the registry without
  // destroying it.
  auto held = all->GetShared(ldTemp);
  ASSERT_TRUE(held);
  EXPECT_TRUE(all->RemoveObject(ldTemp));
  EXPECT_EQ(all->GetObject(ldTemp), nullptr);
  // still usable by the thread that held it: its table is gone, so queries fail cleanly
  EXPECT_EQ(held->TableName, "temp");
  EXPECT_EQ(held->ExecuteScalar("select count(*) from temp"), "");
}

TEST_F(DataSets, MarkForUpdateSkipsNoSyncTables) {
  for (LoadData t : {ldEccs, ldTemp, ldLocalIni, ldAdr}) all->CreateObject(t);
  all->MarkForUpdate();
  EXPECT_TRUE(all->GetObject(ldEccs)->HasFlag(rfSyncMarked));
  EXPECT_TRUE(all->GetObject(ldAdr)->HasFlag(rfSyncMarked));
  EXPECT_FALSE(all->GetObject(ldTemp)->HasFlag(rfSyncMarked));
  EXPECT_FALSE(all->GetObject(ldLocalIni)->HasFlag(rfSyncMarked));
}

namespace {
// The data set owns the grid and destroys it, so the counter and the flag live in the test and are
// still readable after the grid is gone.
struct FakeGrid : IGridBinding {
  explicit FakeGrid(int* updates, bool* destroyed) : updates(updates), destroyed(destroyed) {}
  ~FakeGrid() override { *destroyed = true; }
  bool RemoteUpdate(uint8_t, const TUpdateRecord&) override {
    ++*updates;
    return true;
  }
  int* updates;
  bool* destroyed;
};
}  // namespace

// The grids behave as a stack: the last one added is current, PreviousGrid steps down by one, and
// given null it starts from the top. Below the first grid there is null.
TEST_F(DataSets, GridsOfVisualDataSets) {
  auto* eccs = dynamic_cast<TVisualData*>(Open(ldEccs));
  ASSERT_NE(eccs, nullptr);
  EXPECT_EQ(eccs->CurrentGrid(), nullptr);
  int updates = 0;
  bool d1 = false, d2 = false;
  eccs->AddGrid(std::make_unique<FakeGrid>(&updates, &d1));
  IGridBinding* g1 = eccs->CurrentGrid();
  eccs->AddGrid(std::make_unique<FakeGrid>(&updates, &d2));
  IGridBinding* g2 = eccs->CurrentGrid();
  EXPECT_NE(g1, g2);
  EXPECT_EQ(eccs->PreviousGrid(g2), g1);
  EXPECT_EQ(eccs->PreviousGrid(nullptr), g2);
  EXPECT_EQ(eccs->PreviousGrid(g1), nullptr);
  // Both grids share one counter, so 1 means that a single grid was told about the change and not
  // both.
  eccs->NotifyRemoteUpdate(0, {ukUpdated, 5});
  EXPECT_EQ(updates, 1);
  eccs->RemoveCurrentGrid();
  EXPECT_TRUE(d2);
  EXPECT_EQ(eccs->CurrentGrid(), g1);
  // Removing the data set destroys the grids it still owns, here the first one.
  all->RemoveObject(ldEccs);
  EXPECT_TRUE(d1);
}

// The readers check nothing themselves: the test passes when no lookup crashes or hangs while the
// other thread creates and removes.
TEST_F(DataSets, LookupsFromManyThreadsWhileTheMainThreadRemoves) {
  all->CreateObject(ldTemp2);
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i)
    readers.emplace_back([&] {
      while (!stop) {
        // This data set exists for the whole run, whereas ldTemp comes and goes. GetShared may
        // therefore return null, and a pointer it does return stays valid through the count even
        // if the table is dropped meanwhile.
        if (auto ds = all->GetShared("temp2")) ds->UpdateRowCount();
        if (auto ds = all->GetShared(ldTemp)) ds->UpdateRowCount();
      }
    });
  for (int round = 0; round < 50; ++round) {
    all->CreateObject(ldTemp);
    all->RemoveObject(ldTemp);
  }
  // The readers loop until this is set, and they use the test's local variables by reference, so
  // they must be stopped and joined before the test returns.
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(all->GetObject(ldTemp), nullptr);
}
