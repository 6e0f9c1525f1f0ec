// The background fill of a grid's texts: passes, its messages, and a run
// beside the grid's own changes of rows (run under ThreadSanitizer).

#include <gtest/gtest.h>

#include <QObject>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "data/base/ThreadMessages.h"
#include "data/text/SearchText.h"
#include "data/text/TextUtils.h"
#include "platform/Messages.h"
#include "server/BackFillThread.h"
#include "views/GridModel.h"

namespace ulvek {
namespace {

QString Shown(const RawUTF8& value, int column) {
  return QString::number(column) + ":" + QString::fromStdString(value);
}

// The table views' text rule for the length of a test.
class TextRuleGuard {
 public:
  // slow: the rule takes its time, as the item column texts may
  explicit TextRuleGuard(bool slow = false) {
    TStaticVTAction::Install(
        [slow](const RawUTF8& value, const RawUTF8&, TBasicData*, LoadData, const RawUTF8&, int column, int64_t) {
          if (slow) std::this_thread::sleep_for(std::chrono::microseconds(50));
          return Shown(value, column);
        },
        {}, {});
  }
  ~TextRuleGuard() { TStaticVTAction::Install({}, {}, {}); }
};

std::shared_ptr<TSQLUlvekTableDB> Rows(int64_t firstId, int count) {
  std::vector<std::optional<std::string>> cells;
  for (int64_t id = firstId; id < firstId + count; ++id) {
    cells.emplace_back(std::to_string(id));
    cells.emplace_back("látka " + std::to_string(id));
    cells.emplace_back(id % 7 ? std::optional<std::string>("[\"GHS0" + std::to_string(id % 9) + "\"]") : std::nullopt);
  }
  auto t = TSQLUlvekTableDB::FromCells({"ID", "name", "ghs"}, std::move(cells));
  t->IDColumnHide();
  return t;
}

std::unique_ptr<TVgWrap> Grid(std::shared_ptr<TSQLUlvekTableDB> table) {
  auto wrap = std::make_unique<TVgWrap>(nullptr, table, ldNone);
  wrap->SetColumns({"Název", "GHS"});
  wrap->OnCellText = [](int, const RawUTF8& value, int64_t, int column, const RawUTF8&, LoadData) {
    return Shown(value, column);
  };
  wrap->BuildColumns();
  wrap->Attach();
  return wrap;
}

bool AllFilled(TVgWrap& wrap) {
  TGridTree* tree = wrap.Tree();
  for (int i = 0; i < tree->RootNodeCount(); ++i) {
    const TDataRow& row = tree->Nodes[i].Data;
    for (int c = 0; c < 2; ++c) {
      const bool null = row.Result->IsNull(row.Row, c);
      const QString* text = FindDataShowRow(row, c);
      if (!null && (!text || *text != Shown(RawUTF8(row.Result->GetU(row.Row, c)), c))) return false;
    }
  }
  return true;
}

TEST(GridBackFillTest, FillsEveryRowInPassesAndSaysSo) {
  TextRuleGuard rule;
  auto table = Rows(1, 120000);
  auto wrap = Grid(table);
  QObject window;
  std::vector<int64_t> lparams;
  auto target = TMessageTarget::Attach(&window, [&](const TWindowMessage& m) -> int64_t {
    if (m.Msg == WM_SEARCH_NOTIFICATION) lparams.push_back(m.LParam);
    return 0;
  });
  TvtTableBackFillThread worker(wrap->BackFillPort(), nullptr, true, 5, target);
  ASSERT_TRUE(QTest::qWaitFor([&] { return worker.Done(); }, 60000));
  QTest::qWait(50);               // the last texts arrive through the event queue
  EXPECT_EQ(worker.Passes(), 3);  // 50,000 rows a pass
  EXPECT_TRUE(AllFilled(*wrap));
  ASSERT_GE(lparams.size(), 2u);
  EXPECT_EQ(lparams.front(), 100);
  EXPECT_EQ(lparams.back(), 0);
  // the search then works over the ready texts
  wrap->SearchText = SearchNormalText("LÁTKA 11999");
  wrap->SearchPass(wrap->SearchText, wrap->SearchColumns, false);
  EXPECT_EQ(wrap->rowCount(), 11);  // 11999 and 119990 .. 119999
}

TEST(GridBackFillTest, AnEmptyOrGoneGridEndsTheWorker) {
  TextRuleGuard rule;
  auto wrap = Grid(Rows(1, 0));
  TvtTableBackFillThread empty(wrap->BackFillPort(), nullptr, true, 5, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return empty.Done(); }, 5000));
  auto port = Grid(Rows(1, 10))->BackFillPort();  // the grid is gone at once
  TvtTableBackFillThread orphan(port, nullptr, true, 5, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return orphan.Done(); }, 5000));
  TvtTableBackFillThread none(nullptr, nullptr, true, 5, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return none.Done(); }, 5000));
}

// The worker runs while the grid adds, updates and deletes rows, sorts and
// searches on the main thread; texts of an older generation are dropped, and
// a pass over quiet rows fills them all.
TEST(GridBackFillTest, RunsBesideUpdatesSortsAndSearches) {
  TextRuleGuard rule(true);
  auto table = Rows(1, 20000);
  auto wrap = Grid(table);
  wrap->SetSortTypes({soString, soKod});
  wrap->RowSource = [](const std::vector<int64_t>& ids) -> std::unique_ptr<TSQLUlvekTableDB> {
    auto rows = std::make_unique<TSQLUlvekTableDB>(*Rows(ids.front(), 1));
    for (size_t k = 1; k < ids.size(); ++k) rows->AppendRows(*Rows(ids[k], 1));
    return rows;
  };
  TvtTableBackFillThread worker(wrap->BackFillPort(), nullptr, true, 1, nullptr);
  // every round changes the rows, so the worker starts again and keeps
  // working through all rounds
  ASSERT_TRUE(QTest::qWaitFor([&] { return worker.ResumeNode() > 0; }, 10000));
  int64_t nextId = 3000000;
  for (int round = 0; round < 30; ++round) {
    TUpdateRecordArray updates;
    for (int k = 0; k < 20; ++k) updates.push_back({ukAdded, nextId++});
    for (int k = 0; k < 10; ++k) updates.push_back({ukDeleted, 1 + round * 10 + k});
    for (int k = 0; k < 10; ++k) updates.push_back({ukUpdated, 5000 + round * 10 + k});
    wrap->ApplyUpdates(updates);  // as the update thread's refresh calls it
    wrap->SortColumn(1, round % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
    wrap->SearchText = SearchNormalText(round % 2 ? "látka 1" : "");
    wrap->SearchPass(wrap->SearchText, wrap->SearchColumns, false);
    QTest::qWait(1);
  }
  EXPECT_FALSE(worker.Done());  // it was still at work
  EXPECT_EQ(wrap->FindNodeByID(1), -1);
  EXPECT_GE(wrap->FindNodeByID(3000000), 0);
  EXPECT_EQ(wrap->RowCount, 20000 + 30 * 10);
  ASSERT_TRUE(QTest::qWaitFor([&] { return worker.Done(); }, 60000));
  // once the rows are quiet, a fill leaves no row without its texts
  TvtTableBackFillThread again(wrap->BackFillPort(), nullptr, true, 1, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return again.Done(); }, 60000));
  QTest::qWait(50);
  EXPECT_TRUE(AllFilled(*wrap));
}

}  // namespace
}  // namespace ulvek
