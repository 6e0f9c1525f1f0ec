/*
 * Exercises number and range reading from cell texts, the tree that LoadResult fills from a
 * result, the texts kept per row, flag bytes and the cell text hooks. The tree tests share the
 * three-row table built by Result(), where node n holds data row n + 1, since row 0 is the header.
 * Lookups outside the nodes or columns are expected to give null or -1. The text hooks are static
 * and outlive a test, so the test that installs them also empties them.
 */
#include "data/store/GridTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ulvek {
namespace {

// The cell text is what a user sees, the number is what it is compared with; both ends of a range
// count as equal.
struct NumberCase {
  const char* cell;
  double number;
  bool equals;
};

// A leading minus is a sign and a later one separates the ends, so "-5-10" runs from -5 to 10: 0
// lies inside and -6 does not. A text without a number equals nothing, not even 0.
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

// Side 1 asks for the lower end and side 0 for the upper one. A single number is both of its ends,
// and a text that holds no number gives 0.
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

// The cells are listed row by row, so six cells under two names make three rows. The IDs 7 to 9
// differ from the row numbers 1 to 3, so a mix-up of the two shows.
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
  // Row 0 holds the column names, so its ID is 0 and not something read from the text "ID".
  TDataRow header{Result(), 0, {}};
  EXPECT_EQ(DataRowID(header), 0);
}

TEST(GridTree, ShownTextsAreKeptPerColumn) {
  TDataRow row;
  EXPECT_EQ(FindDataShowRow(row, 1), nullptr);
  // Column 0 has to come first, or the texts after it would not be stored.
  SetDataShowRow(row, 0, "zero");
  SetDataShowRow(row, 1, "one");
  SetDataShowRow(row, 2, "two");
  // A second text for the same column replaces the first, so the size stays 3.
  SetDataShowRow(row, 1, "uno");
  ASSERT_NE(FindDataShowRow(row, 1), nullptr);
  EXPECT_EQ(*FindDataShowRow(row, 1), "uno");
  EXPECT_EQ(row.Show.size(), 3u);
}

// The shown texts are indexed by column; only column 0 starts an empty array.
TEST(GridTree, ShownTextArrayFollowsItsColumns) {
  struct Step {
    int column;
    const char* text;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    // Counts the slots up to the highest column, gaps included: columns 0 and 5 give 6, though
    // column 3 still reads as not stored.
    int size;
    std::vector<std::pair<int, const char*>> found;  // column, text (nullptr: not stored)
  } const cases[] = {
      {"another column cannot start the array", {{2, "two"}}, 0, {{2, nullptr}, {0, nullptr}}},
      {"column 0 starts it", {{0, "zero"}}, 1, {{0, "zero"}, {1, nullptr}}},
      {"column 5 grows it to six", {{0, "a"}, {5, "f"}}, 6, {{5, "f"}, {3, nullptr}, {0, "a"}, {6, nullptr}}},
      {"an empty text is a stored text", {{0, ""}}, 1, {{0, ""}}},
      {"a negative column is never stored", {{0, "a"}, {-1, "x"}}, 1, {{-1, nullptr}}},
  };
  for (const Case& c : cases) {
    TDataShow show;
    for (const Step& s : c.steps) SetDataShowRow(show, s.column, QString::fromUtf8(s.text));
    EXPECT_EQ(DataShowCount(show), c.size) << c.name;
    TDataRow row;
    // The same array is searched through both overloads: the one on a row gives a pointer to the
    // text or null, the one on the array gives the index or -1.
    row.Show = show;
    for (const auto& [column, text] : c.found) {
      const QString* found = FindDataShowRow(row, column);
      if (!text) {
        EXPECT_EQ(found, nullptr) << c.name << " column " << column;
        EXPECT_EQ(FindDataShowRow(show, column), -1) << c.name << " column " << column;
      } else {
        ASSERT_NE(found, nullptr) << c.name << " column " << column;
        EXPECT_EQ(*found, QString::fromUtf8(text)) << c.name;
        EXPECT_EQ(FindDataShowRow(show, column), column) << c.name;
      }
    }
    ClearDataShow(show);
    EXPECT_EQ(DataShowCount(show), 0);
  }
}

// Flag n stands for the bit worth 2 to the power n: 48 is 16 + 32, hence flags 4 and 5, and 0x81
// is 128 + 1, hence 7 and 0.
TEST(GridTree, RowFlagsAreTheBitsOfTheirByte) {
  EXPECT_EQ(RowFlagsFromByte(0), TRowFlags{});
  EXPECT_EQ(RowFlagsFromByte(48), (TRowFlags{4, 5}));
  EXPECT_EQ(RowFlagsFromByte(0x81), (TRowFlags{0, 7}));
  EXPECT_EQ(RowFlagsToByte({1, 3, 6}), 2 + 8 + 64);
  EXPECT_EQ(RowFlagsToByte({9, -1, 2}), 4);  // bits outside the byte are left out
  for (int b = 0; b < 256; ++b) EXPECT_EQ(RowFlagsToByte(RowFlagsFromByte(static_cast<uint8_t>(b))), b);
  EXPECT_TRUE(HasRowFlag(128, 7));
  EXPECT_FALSE(HasRowFlag(127, 7));
  EXPECT_FALSE(HasRowFlag(255, 8));
}

TEST(GridTree, VisibilityAndSelection) {
  TGridTree tree;
  tree.LoadResult(Result());
  // A filtered node and a disabled one both drop out of the visible ones, which leaves node 2
  // alone.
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
  // Only node 1 gets a height from the event; the 0 for the others means that the default applies.
  tree.OnMeasureItem = [](TGridTree&, int node) { return node == 1 ? 33 : 0; };
  EXPECT_EQ(tree.MeasureNode(1), 33);
  EXPECT_EQ(tree.Nodes[1].Height, 33);
  EXPECT_EQ(tree.MeasureNode(2), tree.DefaultNodeHeight);  // no height from the event
}

TEST(GridTree, CellTextHooksFallBackToTheStoredValue) {
  TStaticVTAction::Install({}, {}, {});
  EXPECT_EQ(TStaticVTAction::GetCellText("x", "", nullptr, ldNone, "k", 0, 1), "x");
  EXPECT_EQ(TStaticVTAction::GetValueText("y", ldNone, "k", 0, 1), "y");
  // Install sets all three hooks at once, and the empty ones leave their texts unchanged.
  TStaticVTAction::Install([](auto&&...) { return QString("cell"); }, {}, {});
  EXPECT_EQ(TStaticVTAction::GetCellText("x", "", nullptr, ldNone, "k", 0, 1), "cell");
  // Without this the "cell" hook would stay in force for the tests that run later.
  TStaticVTAction::Install({}, {}, {});
  TDataRow row{Result(), 1, {}};
  EXPECT_EQ(TStaticVTAction::GetFieldValue(&row, "name", ldMSDS, 7), "a");
  EXPECT_EQ(TStaticVTAction::GetFieldValue(&row, "name", ldNone, 7), "0");
}

}  // namespace
}  // namespace ulvek
