// The registry's notices: who hears them, on which thread, and for how long.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "StoreFixture.h"
#include "data/store/DataNotices.h"
#include "platform/MainThread.h"

using namespace ulvek;
using ulvek::test::StoreFixture;

namespace {

// Merge drops the highest date and the change list that MergeUpdates fills in, so a test here
// learns which rows changed from the notice and not from the call.
class DataNotices : public StoreFixture {
 protected:
  bool Merge(TBasicData* ds, const std::string& rows) {
    int64_t maxDate = 0;
    TUpdateRecordArray updates;
    return ds->MergeUpdates(rows, maxDate, updates);
  }
};

// The listener lives on the thread that merges, so Qt's default connection calls the lambda
// directly. The list is therefore complete when Merge returns, and no event loop has to run before
// the checks.
TEST_F(DataNotices, EveryMergeIsAnnouncedWithItsTableAndRows) {
  TBasicData* adr = Open(ldAdr);
  TBasicData* tis = Open(ldTIS);
  std::vector<std::pair<LoadData, TUpdateRecordArray>> heard;
  QObject listener;
  QObject::connect(&all->Notices, &TDataNotices::RowsChanged, &listener,
                   [&](LoadData t, const TUpdateRecordArray& u) { heard.emplace_back(t, u); });
  // The value of "data" is itself JSON kept as text, hence the escaped quotes inside the row.
  ASSERT_TRUE(Merge(adr, R"([{"id":4,"data":"{\"n\":\"a\"}"}])"));
  ASSERT_TRUE(Merge(tis, R"([{"id":7},{"id":8}])"));
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].first, ldAdr);
  EXPECT_EQ(heard[0].second, (TUpdateRecordArray{{ukAdded, 4}}));
  EXPECT_EQ(heard[1].first, ldTIS);
  // One merge of two rows gives one notice carrying two records, not two notices with one record
  // each.
  EXPECT_EQ(heard[1].second.size(), 2u);
}

TEST_F(DataNotices, AListenerThatIsGoneHearsNothing) {
  TBasicData* adr = Open(ldAdr);
  int first = 0, second = 0;
  // Held by pointer so that it can be destroyed in the middle of the test. It is the context
  // object of its connection, and Qt cuts the connection when that object dies: the first merge
  // counts 1 and 1, the second raises just the other counter.
  auto gone = std::make_unique<QObject>();
  QObject stays;
  QObject::connect(&all->Notices, &TDataNotices::RowsChanged, gone.get(), [&] { ++first; });
  QObject::connect(&all->Notices, &TDataNotices::RowsChanged, &stays, [&] { ++second; });
  ASSERT_TRUE(Merge(adr, R"([{"id":1}])"));
  gone.reset();
  ASSERT_TRUE(Merge(adr, R"([{"id":2}])"));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
}

TEST_F(DataNotices, TablesEmptiedOrReconciledAsAWholeAreAnnouncedAsReloaded) {
  TBasicData* adr = Open(ldAdr);
  // Both rows go in before the listener is connected, so the list below starts with the
  // reconciliation.
  Insert(adr, 1, {{"n", "one"}}, "A", 10);
  Insert(adr, 2, {{"n", "two"}}, "A", 10);
  std::vector<LoadData> reloaded;
  QObject listener;
  QObject::connect(&all->Notices, &TDataNotices::TableReloaded, &listener, [&](LoadData t) { reloaded.push_back(t); });
  ASSERT_TRUE(adr->ReconcileRows("[[1,10,1]]", "CUST1"));
  EXPECT_EQ(reloaded, (std::vector<LoadData>{ldAdr}));
  // The list is not cleared in between, so the second ldAdr in it is the notice of DeleteAll.
  EXPECT_TRUE(adr->DeleteAll());
  EXPECT_EQ(reloaded, (std::vector<LoadData>{ldAdr, ldAdr}));
}

TEST_F(DataNotices, WrittenLocalSettingsAreAnnouncedByTheirName) {
  Open(ldLocalIni);
  QStringList names;
  QObject listener;
  QObject::connect(&all->Notices, &TDataNotices::SettingsChanged, &listener,
                   [&](const QString& name) { names << name; });
  // The notice carries the name of the setting, "recentfolder", and not the key "folder" inside
  // it.
  all->SetLocalIni({{"folder", "/tmp"}}, "recentfolder");
  EXPECT_TRUE(all->SetLocalIniFields("grid", {"w"}, {120}));
  EXPECT_FALSE(all->SetLocalIniFields("grid", {"w"}, {120}));  // the same value: nothing written, nothing said
  EXPECT_EQ(names, (QStringList{"recentfolder", "grid"}));
}

TEST_F(DataNotices, TheConnectionIsAnnouncedOnlyWhenItChanges) {
  std::vector<TDataNotices::TConnection> heard;
  QObject listener;
  QObject::connect(&all->Notices, &TDataNotices::ConnectionChanged, &listener,
                   [&](TDataNotices::TConnection c) { heard.push_back(c); });
  EXPECT_EQ(all->Notices.Connection(), TDataNotices::cnUnknown);
  // The state starts as unknown, so the first report counts as a change. Of the five reports the
  // second and the fourth repeat the one before them and stay silent, which leaves three.
  for (auto c : {TDataNotices::cnUnreachable, TDataNotices::cnUnreachable, TDataNotices::cnConnected,
                 TDataNotices::cnConnected, TDataNotices::cnUnreachable})
    all->Notices.ReportConnection(c);
  EXPECT_EQ(heard, (std::vector<TDataNotices::TConnection>{TDataNotices::cnUnreachable, TDataNotices::cnConnected,
                                                           TDataNotices::cnUnreachable}));
}

// A merge on a request thread reaches a listener of the main thread queued,
// after the merge, on the main thread; a direct listener runs on the merging
// thread before the merge returns.
TEST_F(DataNotices, ListenersOfTheMainThreadGetMergesOfOtherThreadsQueued) {
  TBasicData* adr = Open(ldAdr);
  adr->EnsureTable();
  std::atomic<int> direct{0};
  std::atomic<bool> directOnWorker{false};
  std::vector<LoadData> queued;
  bool queuedOnMain = true;
  QObject listener;
  // Without a connection type Qt compares threads at the moment of the signal: the worker is not
  // the listener's thread, so the call is queued. The lambda then runs on the main thread, which
  // is why its two variables need no atomics.
  QObject::connect(&all->Notices, &TDataNotices::RowsChanged, &listener, [&](LoadData t) {
    queued.push_back(t);
    queuedOnMain = queuedOnMain && IsMainThread();
  });
  // A direct connection ignores the listener's thread and runs on the worker, so this lambda
  // writes to atomics.
  QObject::connect(
      &all->Notices, &TDataNotices::RowsChanged, &listener,
      [&] {
        directOnWorker = !IsMainThread();
        ++direct;
      },
      Qt::DirectConnection);
  std::atomic<bool> merged{false};
  // The worker reads the counter right after Merge returns, so 1 proves that the direct listener
  // had already run. The value -1 would mean the worker never got that far. The plain int is read
  // after the join.
  int heardDuringMerge = -1;
  std::thread worker([&] {
    Merge(adr, R"([{"id":3}])");
    heardDuringMerge = direct.load();
    merged = true;
  });
  while (!merged) QThread::msleep(1);
  worker.join();
  EXPECT_EQ(heardDuringMerge, 1);
  EXPECT_TRUE(directOnWorker);
  // Sleeping in the loop above handles no events, so the queued call must still be pending here.
  EXPECT_TRUE(queued.empty()) << "a queued notice ran before the main thread's event loop";
  WaitMs(2000, [&] { return !queued.empty(); });
  EXPECT_EQ(queued, (std::vector<LoadData>{ldAdr}));
  EXPECT_TRUE(queuedOnMain);
}

}  // namespace
