// The search preparation of long lists: passes of 120,000 rows worked on the
// main thread, its messages, the catalogue's texts from the raw values, and
// an end that never waits for the main thread.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTest>
#include <vector>

#include "data/base/ThreadMessages.h"
#include "data/store/GridTree.h"
#include "platform/MainThread.h"
#include "platform/Messages.h"
#include "server/SearchThread.h"
#include "views/GridModel.h"

namespace ulvek {
namespace {

// Counts how often each row was prepared and on which thread, so a test can see rows that were
// skipped or done twice.
struct TFakeRows final : ISearchRows {
  explicit TFakeRows(int rows) : Root(rows), Prepared(static_cast<size_t>(rows), 0) {}
  int RootCount() override { return Root; }
  int PrepareRows(int from, int count, bool texts) override {
    // Once false, the flag stays false, so a single call from another thread is enough to be
    // noticed.
    OnMainThread = OnMainThread && IsMainThread();
    Texts = texts;
    ++Batches;
    for (int i = from; i < from + count; ++i) ++Prepared[static_cast<size_t>(i)];
    // Pretends that each row is 23 high; the thread adds these heights up for the scroll area.
    return count * 23;
  }
  void EnsureScrollHeight(int height) override { Scroll = height; }
  int Root;
  std::vector<int> Prepared;
  bool OnMainThread = true;
  bool Texts = false;
  int Batches = 0;
  int Scroll = 0;
};

struct TMessages {
  QObject receiver;
  std::vector<int64_t> Search;  // the LParams of WM_SEARCH_NOTIFICATION
  // Target is declared last because its initialiser uses the receiver and the handler fills
  // Search. Members are destroyed in reverse order, so the target goes before both.
  TMessageTargetPtr Target = TMessageTarget::Attach(&receiver, [this](const TWindowMessage& m) -> int64_t {
    if (m.Msg == WM_SEARCH_NOTIFICATION) Search.push_back(m.LParam);
    return 0;
  });
};

TEST(SearchThreadTest, PreparesEveryRowInPassesOfAHundredAndTwentyThousand) {
  // Two full passes of 120,000 and a third of 10,001 rows.
  TFakeRows rows(250001);
  auto port = std::make_shared<TSearchRowsPort>(&rows);
  TMessages messages;
  TSearchThread thread(port, nullptr, ldPelNpk, 1, messages.Target);
  // Waiting this way keeps the events of the main thread running. The worker has its rows prepared
  // there, so a plain sleep would stall it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return thread.Done(); }, 20000));
  // Delivers messages that were still queued when the thread reported its end.
  QCoreApplication::processEvents();
  EXPECT_EQ(thread.Passes(), 3);
  EXPECT_EQ(std::count(rows.Prepared.begin(), rows.Prepared.end(), 1), 250001) << "a row prepared twice or never";
  EXPECT_TRUE(rows.OnMainThread) << "the grid was touched off the main thread";
  EXPECT_TRUE(rows.Texts);
  // 250,001 rows of 23 make 5,750,023, plus a fixed 40.
  EXPECT_EQ(rows.Scroll, 250001 * 23 + 40);
  EXPECT_EQ(thread.ResumeNode(), -1);
  ASSERT_FALSE(messages.Search.empty());
  EXPECT_EQ(messages.Search.back(), 0) << "the end of the work is not announced";
  EXPECT_EQ(std::count(messages.Search.begin(), messages.Search.end(), 0), 1);
  EXPECT_GE(std::count(messages.Search.begin(), messages.Search.end(), 100), 3) << "first rows not announced per pass";
  EXPECT_FALSE(thread.Active());
}

TEST(SearchThreadTest, EndsAtOnceWhileTheMainThreadIsBusy) {
  TFakeRows rows(1000000);
  auto port = std::make_shared<TSearchRowsPort>(&rows);
  auto thread = std::make_unique<TSearchThread>(port, nullptr, ldPelNpk, 1, nullptr);
  // the worker waits for the main thread, which does not run its events now
  QTest::qSleep(100);
  QElapsedTimer clock;
  clock.start();
  // The port is detached before the thread ends, so calls still waiting in the queue no longer
  // reach the rows.
  port->Detach();
  thread.reset();
  EXPECT_LT(clock.elapsed(), 2000) << "ending the thread waited for the main thread";
  // the calls it left behind find the grid gone
  QCoreApplication::processEvents();
  EXPECT_EQ(rows.Batches, 0);
}

TEST(SearchThreadTest, AGridThatGoesEndsTheWork) {
  TFakeRows rows(10);
  auto port = std::make_shared<TSearchRowsPort>(&rows);
  port->Detach();
  TSearchThread thread(port, nullptr, ldPelNpk, 1, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return thread.Done(); }, 5000));
  EXPECT_EQ(rows.Batches, 0);
}

TEST(SearchThreadTest, TheCataloguesTextsAreItsRawValues) {
  // Cells are listed row by row, three to a row, giving 3000 rows. Every fifth row has a null in
  // "cas".
  std::vector<std::optional<std::string>> cells;
  for (int i = 1; i <= 3000; ++i) {
    cells.emplace_back(std::to_string(i));
    cells.emplace_back("látka " + std::to_string(i));
    cells.emplace_back(i % 5 ? std::optional<std::string>("50-00-" + std::to_string(i % 10)) : std::nullopt);
  }
  std::shared_ptr<TSQLUlvekTableDB> table = TSQLUlvekTableDB::FromCells({"ID", "n", "cas"}, std::move(cells));
  // With the id column hidden, column 0 is the name, which the comparison at the end relies on.
  table->IDColumnHide();
  TVgWrap wrap(nullptr, table, ldEccs);
  wrap.SetColumns({"Název", "CAS"});
  // Any text made by this rule would read "rule" and differ from the stored value, so the
  // comparison below shows that the rule was bypassed.
  wrap.OnCellText = [](int, const RawUTF8&, int64_t, int, const RawUTF8&, LoadData) { return QString("rule"); };
  wrap.BuildColumns();
  wrap.Attach();
  TFakeRows rows(3000);
  auto port = std::make_shared<TSearchRowsPort>(&rows);
  TSearchThread thread(port, wrap.BackFillPort(), ldEccs, 1, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return thread.Done(); }, 10000));
  QTest::qWait(50);  // the texts reach the grid through the main thread's queue
  EXPECT_FALSE(rows.Texts) << "the catalogue's texts were worked out on the main thread";
  TGridTree* tree = wrap.Tree();
  int filled = 0;
  for (int n = 0; n < tree->RootNodeCount(); ++n) {
    const TDataRow& row = tree->Nodes[static_cast<size_t>(n)].Data;
    // Null means that no text was stored for the cell yet; such a row is not counted as filled.
    const QString* name = FindDataShowRow(row, 0);
    if (name && *name == QString::fromStdString(RawUTF8(row.Result->GetU(row.Row, 0)))) ++filled;
  }
  EXPECT_EQ(filled, 3000);
}

}  // namespace
}  // namespace ulvek
