/*
 * Checks how the description of the current grid row is put together from a real store. The
 * fixture writes three rows, selects them into a grid tree and gives the tree matching columns.
 * InitActiveNode then picks a node, and FillActiveNode reads the node and column index in the
 * record and fills in the id, caption and texts. The tests change nodes and columns directly
 * between calls, so each call must work from the tree's present state.
 */
#include "data/store/ActiveNode.h"

#include <gtest/gtest.h>

#include "tests/data/StoreFixture.h"

namespace ulvek {
namespace {

class ActiveNodeTest : public test::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    ds = Open(ldMSDS);
    Insert(ds, 1, {{"prod_id", "P-1"}, {"nazev_prod", "Acetone"}, {"note", "n1"}});
    Insert(ds, 2, {{"prod_id", "LONGCODE-123456"}, {"nazev_prod", "Sodium hydroxide solution 50 percent"}});
    // This row has no product code or name, which forces the description to fall back to another
    // column.
    Insert(ds, 3, {{"note", ""}, {"other", "second"}});
    // Column 0 of the result is the id, so the four requested fields land in columns 1 to 4, in
    // line with the five captions below.
    auto result = ds->Select({}, "", 0, {"prod_id", "nazev_prod", "note", "other"}, {});
    ASSERT_TRUE(result);
    ASSERT_EQ(result->RowCount(), 3);
    // release() gives up the result's ownership, leaving the shared pointer as the one owner.
    tree.LoadResult(std::shared_ptr<TSQLUlvekTableDB>(result.release()));
    const char* captions[] = {"Id", "Code", "Name", "Note", "Other"};
    for (int i = 0; i < 5; ++i) {
      TGridColumn c;
      c.Index = c.Position = i;
      c.Caption = captions[i];
      tree.Columns.push_back(c);
    }
    tree.Columns[2].Fixed = true;
    active.DataSet = ds;
  }
  TBasicData* ds = nullptr;
  TGridTree tree;
  TActiveNode active;
};

TEST_F(ActiveNodeTest, InitTakesSelectedThenVisibleThenFirst) {
  TActiveNode a;
  TGridTree empty;
  InitActiveNode(a, empty);
  EXPECT_EQ(a.Node, -1);
  // A filtered node counts as hidden, so the first visible one is now node 1.
  tree.Nodes[0].Filtered = true;
  InitActiveNode(a, tree);
  EXPECT_EQ(a.Node, 1);
  tree.Nodes[2].Selected = true;
  InitActiveNode(a, tree);
  EXPECT_EQ(a.Node, 2);
  // With every node hidden and none selected, the choice falls back to node 0 and not to -1, which
  // is kept for an empty tree.
  for (auto& n : tree.Nodes) n.Filtered = true, n.Selected = false;
  InitActiveNode(a, tree);
  EXPECT_EQ(a.Node, 0);
}

TEST_F(ActiveNodeTest, DescribesTheProductOfTheRow) {
  active.Node = 0;
  active.ColumnIndex = 2;
  TDataRow* row = NodeDataRow(tree, 0);
  SetDataShowRow(*row, 0, row->Result->GetString(row->Row, 0));  // a row's texts start at column 0
  // A shown text wins over the stored one in CellText, while ShortText below still uses the stored
  // product name.
  SetDataShowRow(*row, 2, "Acetone (shown)");
  FillActiveNode(active, tree);
  EXPECT_EQ(active.Node, 0);
  EXPECT_EQ(active.RowID, 1);
  EXPECT_EQ(active.ColumnCaption, "Name");
  EXPECT_EQ(active.CellText, "Acetone (shown)");
  EXPECT_EQ(active.ShortText, "P-1 - Acetone");
  EXPECT_EQ(active.RichText, "<LS:3><C><b>P-1</b></C><br><C>Acetone</C></LS>");
  EXPECT_TRUE(active.ColumnFixed);
  EXPECT_TRUE(tree.Nodes[0].Marked);
}

TEST_F(ActiveNodeTest, LongDescriptionIsCutAtFortyCharacters) {
  active.Node = 1;
  FillActiveNode(active, tree);
  const QString full = "LONGCODE-123456 - Sodium hydroxide solution 50 percent";
  // The full text has 54 characters; 40 are kept and " ..." adds 4, which gives 44.
  EXPECT_EQ(active.ShortText, full.left(40) + " ...");
  EXPECT_EQ(active.ShortText.size(), 44);
}

TEST_F(ActiveNodeTest, WithoutProductTheFirstFilledColumnInColumnOrder) {
  // "Other" is placed before "Note"; "Note" is empty anyway, so the order decides between Id and Other
  tree.Columns[4].Position = -1;
  active.Node = 2;
  FillActiveNode(active, tree);
  EXPECT_EQ(active.ShortText, "Other: second");
  TDataRow* row = NodeDataRow(tree, 2);
  SetDataShowRow(*row, 0, row->Result->GetString(row->Row, 0));  // a row's texts start at column 0
  SetDataShowRow(*row, 4, "Second (shown)");
  FillActiveNode(active, tree);
  EXPECT_EQ(active.ShortText, "Other: Second (shown)");
}

TEST_F(ActiveNodeTest, ColumnOutOfRangeBecomesTheFirst) {
  active.Node = 0;
  active.ColumnIndex = 17;
  FillActiveNode(active, tree);
  EXPECT_EQ(active.ColumnIndex, 0);
  EXPECT_EQ(active.ColumnCaption, "Id");
  EXPECT_FALSE(active.ColumnFixed);
  active.ColumnIndex = -3;
  FillActiveNode(active, tree);
  EXPECT_EQ(active.ColumnIndex, 0);
}

TEST_F(ActiveNodeTest, NoNodeOrRowPastTheResult) {
  active.Node = -1;
  // The old text shows that a missing node clears the cell text and does not just leave it alone.
  active.CellText = "old";
  FillActiveNode(active, tree);
  EXPECT_EQ(active.RowID, -1);
  EXPECT_TRUE(active.CellText.isEmpty());
  // The result has three rows, so row 99 cannot be read and the node itself is reset to -1.
  tree.Nodes[1].Data.Row = 99;
  active.Node = 1;
  FillActiveNode(active, tree);
  EXPECT_EQ(active.Node, -1);
}

}  // namespace
}  // namespace ulvek
