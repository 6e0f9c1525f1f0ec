#include "data/store/GridTree.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ulvek {
namespace {

struct NumberCase {
  const char* cell;
  double number;
  bool equals;
};

TEST(GridTreeNumbers, NumberEqualsPlainNumbersAndRanges) {
  const NumberCase cases[] = {
      {"5", 5, true},        {"5", 5.5, false}, {"5,5", 5.5, true}, {" 12 ", 12, true},   {"3-5", 4, true},
      {"3-5", 3, true},      {"3-5", 5, true},  {"3-5", 6, false},  {"3 - 5", 4.5, true}, {"(10-20)", 15, true},
      {"(10-20)", 9, false}, {"-5", -5, true},  {"-5-10", 0, true}, {"-5-10", -6, false}, {"", 0, false},
      {"abc", 0, false},     {"5-3", 4, true},  // ends written the wrong way round still bound the range
  };
  for (const auto& c : cases)
    EXPECT_EQ(NumberEquals(QString::fromUtf8(c.cell), c.number), c.equals) << c.cell << " = " << c.number;
}

TEST(GridTreeNumbers, RangeNumberGivesTheAskedEnd) {
  struct Case {
    const char* cell;
    int side;
    double expected;
  } const cases[] = {
      {"3-5", 1, 3},    {"3-5", 0, 5},    {"7", 1, 7},         {"7", 0, 7}, {"(10-20)", 1, 10}, {"(10-20)", 0, 20},
      {"-5-10", 1, -5}, {"-5-10", 0, 10}, {"2,5-7,5", 0, 7.5}, {"", 1, 0},  {"x", 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(RangeNumber(QString::fromUtf8(c.cell), c.side), c.expected) << c.cell << " side " << c.side;
}

std::shared_ptr<TSQLUlvekTableDB> Result() {
  return TSQLUlvekTableDB::FromCells({"ID", "name"}, {"7", "a", "8", "b", "9", "c"});
}

TEST(GridTree, NodesCarryTheirResultRowAndId) {
  TGridTree tree;
  tree.LoadResult(Result());
  ASSERT_EQ(tree.RootNodeCount(), 3);
  EXPECT_EQ(DataRowID(tree.Nodes[1].Data), 8);
  TDataRow* row = NodeDataRow(tree, 2);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(tree.Nodes[2].Initialised);
  EXPECT_EQ(NodeDataRow(tree, 3), nullptr);
  EXPECT_EQ(NodeDataRow(tree, -1), nullptr);
  TDataRow header{Result(), 0, {}};
  EXPECT_EQ(DataRowID(header), 0);
}

TEST(GridTree, ShownTextsAreKeptPerColumn) {
  TDataRow row;
  EXPECT_EQ(FindDataShowRow(row, 1), nullptr);
  SetDataShowRow(row, 1, "one");
  SetDataShowRow(row, 2, "two");
  SetDataShowRow(row, 1, "uno");
  ASSERT_NE(FindDataShowRow(row, 1), nullptr);
  EXPECT_EQ(*FindDataShowRow(row, 1), "uno");
  EXPECT_EQ(row.Show.size(), 2u);
}

TEST(GridTree, VisibilityAndSelection) {
  TGridTree tree;
  tree.LoadResult(Result());
  tree.Nodes[0].Filtered = true;
  tree.Nodes[1].Enabled = false;
  EXPECT_EQ(tree.VisibleCount(), 1);
  EXPECT_EQ(tree.FirstVisible(), 2);
  EXPECT_EQ(tree.NextVisible(2), -1);
  EXPECT_EQ(tree.FirstSelected(), -1);
  tree.SelectNode(2);
  EXPECT_EQ(tree.FirstSelected(), 2);
  EXPECT_EQ(tree.FocusedNode, 2);
  tree.SelectNode(-1);  // nothing
  EXPECT_EQ(tree.FirstSelected(), 2);
}

TEST(GridTree, MeasuringUsesTheEventOrTheDefaultHeight) {
  TGridTree tree;
  tree.LoadResult(Result());
  EXPECT_EQ(tree.MeasureNode(0), tree.DefaultNodeHeight);
  tree.OnMeasureItem = [](TGridTree&, int node) { return node == 1 ? 33 : 0; };
  EXPECT_EQ(tree.MeasureNode(1), 33);
  EXPECT_EQ(tree.Nodes[1].Height, 33);
  EXPECT_EQ(tree.MeasureNode(2), tree.DefaultNodeHeight);  // no height from the event
}

TEST(GridTree, CellTextHooksFallBackToTheStoredValue) {
  TStaticVTAction::Install({}, {}, {});
  EXPECT_EQ(TStaticVTAction::GetCellText("x", "", nullptr, ldNone, "k", 0, 1), "x");
  EXPECT_EQ(TStaticVTAction::GetValueText("y", ldNone, "k", 0, 1), "y");
  TStaticVTAction::Install([](auto&&...) { return QString("cell"); }, {}, {});
  EXPECT_EQ(TStaticVTAction::GetCellText("x", "", nullptr, ldNone, "k", 0, 1), "cell");
  TStaticVTAction::Install({}, {}, {});
  TDataRow row{Result(), 1, {}};
  EXPECT_EQ(TStaticVTAction::GetFieldValue(&row, "name", ldMSDS, 7), "a");
  EXPECT_EQ(TStaticVTAction::GetFieldValue(&row, "name", ldNone, 7), "0");
}

}  // namespace
}  // namespace ulvek
