// The comparison by which grids sort: every sort type over small result
// tables, the picture counts of register tables and the collation of the
// data language.

#include <gtest/gtest.h>

#include <algorithm>

#include "data/numbers/FormatSettings.h"
#include "data/store/AllData.h"
#include "data/store/QueryResult.h"
#include "tests/data/StoreFixture.h"
#include "views/GridNodeCompare.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// Rows of a result with an id column and the given columns; cells row by row.
std::vector<TDataRow> Rows(std::vector<std::string> names, std::vector<std::optional<std::string>> cells) {
  std::shared_ptr<TSQLUlvekTableDB> result = TSQLUlvekTableDB::FromCells(std::move(names), std::move(cells));
  std::vector<TDataRow> rows;
  // Data rows of a result count from 1 up to and including RowCount. Each TDataRow refers to the
  // same result, which the tests reach again through row.Result.
  for (int r = 1; r <= result->RowCount(); ++r) rows.push_back(TDataRow{result, r, {}});
  return rows;
}

// The ids in sorted order; descending as the tree does it, by the reversed result.
std::vector<int64_t> SortedIds(std::vector<TDataRow> rows, const TGridSortContext& context, TSortType type,
                               int column) {
  // The sort is stable, so rows that compare equal keep the order of their cells. Several expected
  // orders below rely on this for their ties.
  std::stable_sort(rows.begin(), rows.end(), [&](const TDataRow& a, const TDataRow& b) {
    const int c = CompareGridNodes(context, a, type, column, b);
    // Descending asks for c > 0 instead of turning the finished list round, so equal rows stay in
    // input order in this direction too.
    return context.Descending ? c > 0 : c < 0;
  });
  std::vector<int64_t> ids;
  for (const TDataRow& r : rows) ids.push_back(DataRowID(r));
  return ids;
}

TEST(GridNodeCompareTest, TypedColumns) {
  struct Case {
    const char* name;
    TSortType type;
    std::vector<std::optional<std::string>> values;  // ids 1..n
    std::vector<int64_t> order;
  };
  // Some orders are not obvious. In soKod "0.5" comes after 10, next to "abc". In soInt "x" and ""
  // are both 0 and keep their input order between -1 and 9.5. In soDateLinux 2 precedes
  // 1700000000, which a comparison as text would turn round. In soHP the letters H and P do not
  // separate the codes, so P301 falls between H300/310 and H317, while EUH066 is last despite its
  // low number. In soDate 45000 is a day count, 15 March 2023, and the unreadable "xx" comes
  // first.
  const Case cases[] = {
      {"soKod: 2-1 before 10, texts without a number last", soKod, {"10", "2-1", "abc", "0.5", "3"}, {2, 5, 1, 4, 3}},
      {"soKod: texts compared without case", soKod, {"Beta", "alpha", "ALPHA"}, {2, 3, 1}},
      {"soInt: numbers, a text is 0", soInt, {"10", "9.5", "x", "-1", ""}, {4, 3, 5, 2, 1}},
      {"soDateLinux", soDateLinux, {"1700000000", "2", "x"}, {3, 2, 1}},
      {"soHP: statement codes", soHP, {"EUH066", "H317", "H300/310", "P301"}, {3, 4, 2, 1}},
      {"soDate: stored forms",
       soDate,
       {"2024-01-05", "2023-12-31 10:00", "45000", "xx", "04/03/2020"},
       {4, 5, 3, 2, 1}},
      {"soString: collation without case", soString, {"beta", "Alpha", "alpha", "Gamma"}, {2, 3, 1, 4}},
  };
  SetLocalFormatSettings(EnglishFormatSettings());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::optional<std::string>> cells;
    // Cells go in pairs of id and value, so the value is column 1 and the id is the position in
    // the case's list, counted from 1.
    for (size_t k = 0; k < c.values.size(); ++k) {
      cells.push_back(std::to_string(k + 1));
      cells.push_back(c.values[k]);
    }
    TGridSortContext context;
    context.Language = "EN";
    EXPECT_EQ(SortedIds(Rows({"ID", "v"}, cells), context, c.type, 1), c.order);
  }
}

TEST(GridNodeCompareTest, SdsRowsOfTypeTwoStayLastInBothDirections) {
  // Only the date or revision column is passed to the sort, so the comparison has to find typmsds
  // in the result by itself. B has the newest date and the highest revision, so by value alone it
  // would come first when descending.
  const auto rows = Rows({"ID", "datum_bl", "revize", "typmsds"}, {"1", "2020-05-01", "1", "1",    // A
                                                                   "2", "2023-05-01", "3", "2",    // B
                                                                   "3", "2021-05-01", "2", "1"});  // C
  TGridSortContext context;
  EXPECT_EQ(SortedIds(rows, context, soDateMSDS, 1), (std::vector<int64_t>{1, 3, 2}));
  EXPECT_EQ(SortedIds(rows, context, soVersionMSDS, 2), (std::vector<int64_t>{1, 3, 2}));
  // SortedIds only turns the sign test round. For B to stay last, the comparison itself must read
  // Descending and give B the opposite sign, otherwise B would move to the top.
  context.Descending = true;
  EXPECT_EQ(SortedIds(rows, context, soDateMSDS, 1), (std::vector<int64_t>{3, 1, 2}));
  EXPECT_EQ(SortedIds(rows, context, soVersionMSDS, 2), (std::vector<int64_t>{3, 1, 2}));

  // without the type field every row is of type 0
  const auto plain = Rows({"ID", "datum_bl"}, {"1", "2020-01-01", "2", "2019-01-01"});
  context.Descending = false;
  EXPECT_EQ(SortedIds(plain, context, soDateMSDS, 1), (std::vector<int64_t>{2, 1}));
}

TEST(GridNodeCompareTest, TypeRuleTable) {
  struct Case {
    int t1, t2, factor;
    double v1, v2;
    int result;
  };
  // When just one side is of type 2 the values are ignored: the result is factor if the second
  // side has it and -factor if the first has. So {2, 1, -1, 1, 9} gives 1 although 1 < 9. Factor
  // -1 thus keeps type 2 last in ascending order and factor 1 in descending. Other types, even
  // different ones such as 0 and 3, compare by value.
  const Case cases[] = {{1, 1, -1, 1, 2, -1}, {2, 1, -1, 1, 9, 1}, {1, 2, -1, 9, 1, -1},
                        {2, 1, 1, 1, 9, -1},  {0, 3, 1, 5, 5, 0},  {0, 3, -1, 7, 5, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(CompareWithTypeRule(c.t1, c.t2, c.factor, c.v1, c.v2), c.result) << c.t1 << c.t2 << c.factor;
}

TEST(GridNodeCompareTest, SdsLibraryAndNotificationHistoryDates) {
  TGridSortContext sds;
  sds.List = ldMSDS;
  const auto files =
      Rows({"ID", "files"}, {"1", R"([["a.pdf","2022-01-01",1,1,1]])", "2",
                             R"([["b.pdf","2021-01-01",1,1,1],["c.pdf","2025-01-01",1,1,1]])", "3", "[]"});
  // Row 2 sorts by its 2021 file, before the 2022 of row 1; its later file of 2025 does not count.
  // The empty list has no date and comes first.
  EXPECT_EQ(SortedIds(files, sds, soDate, 1), (std::vector<int64_t>{3, 2, 1}));

  TGridSortContext history;
  history.List = ldPCNHistory;
  // The history column holds either milliseconds since 1970 or a date text, and both become day
  // counts in which 1 January 1970 is 25569. 86400000 ms is one day, hence 25570. A stamp of 0
  // means no date and stays 0 instead of becoming 25569.
  const auto stamps = Rows({"ID", "t"}, {"1", "86400000", "2", "0", "3", "1970-01-03"});
  EXPECT_DOUBLE_EQ(GridSortKey(history, stamps[0], soDate, 1).Number, 25570);  // 2 January 1970
  EXPECT_DOUBLE_EQ(GridSortKey(history, stamps[1], soDate, 1).Number, 0);
  EXPECT_DOUBLE_EQ(GridSortKey(history, stamps[2], soDate, 1).Number, 25571);
  EXPECT_EQ(SortedIds(stamps, history, soDate, 1), (std::vector<int64_t>{2, 1, 3}));
}

TEST(GridNodeCompareTest, ConcentrationListsByTheirShownTexts) {
  // A range counts with its upper end, so "1-5, 10" is 5 + 10. A comma followed by a space parts
  // two values, while the one in "2,5" is a decimal comma. A part that is no number adds 0.
  EXPECT_DOUBLE_EQ(MultiValueSum("1-5, 10"), 15);
  EXPECT_DOUBLE_EQ(MultiValueSum("2,5"), 2.5);
  EXPECT_DOUBLE_EQ(MultiValueSum(""), 0);
  EXPECT_DOUBLE_EQ(MultiValueSum("x, 3"), 3);
  auto rows = Rows({"ID", "items"}, {"1", "[]", "2", "[]", "3", "[]"});
  for (auto& row : rows) SetDataShowRow(row, 0, row.Result->GetString(row.Row, 0));  // a row's texts start at 0
  SetDataShowRow(rows[0], 1, "1-5, 10");
  SetDataShowRow(rows[1], 1, "12");
  TGridSortContext context;
  // The sums 15 and 12 decide. Compared as texts, "1-5, 10" would come before "12".
  EXPECT_GT(CompareGridNodes(context, rows[0], soMFloat, 1, rows[1]), 0);
  // A row without a shown text compares as equal; it is not taken as a sum of 0, which would put
  // it before the 15.
  EXPECT_EQ(CompareGridNodes(context, rows[2], soMFloat, 1, rows[0]), 0);  // no shown text
}

TEST(GridNodeCompareTest, ShownTextsBeforeTheGridsDisplayText) {
  auto rows = Rows({"ID", "n"}, {"1", "b", "2", "a", "3", "c"});
  TGridSortContext context;
  context.Language = "EN";
  int calls = 0;
  context.CellText = [&](const TDataRow& row, int column) {
    ++calls;
    return QStringLiteral("z") + QString::fromStdString(std::string(row.Result->GetU(row.Row, column)));
  };
  SetDataShowRow(rows[2], 0, "3");   // a row's texts start at column 0
  SetDataShowRow(rows[2], 1, "a0");  // shown as "a0": first
  // The texts compared are "zb", "za" and "a0". Row 3 leads only because its shown text replaces
  // both the raw "c" and the "zc" that CellText would give.
  EXPECT_EQ(SortedIds(rows, context, soString, 1), (std::vector<int64_t>{3, 2, 1}));
  EXPECT_GT(calls, 0);
  EXPECT_EQ(NodeDisplayText(context, rows[0], 1), "zb");
  context.List = ldEccs;  // the catalogue shows its raw cells
  EXPECT_EQ(NodeDisplayText(context, rows[0], 1), "b");
}

TEST(GridNodeCompareTest, CollationOfTheDataLanguage) {
  EXPECT_EQ(GridCollator("CZ").locale().language(), QLocale::Czech);
  EXPECT_EQ(GridCollator("SK").locale().language(), QLocale::Slovak);
  EXPECT_EQ(GridCollator("DE").locale().language(), QLocale::German);
  EXPECT_EQ(GridCollator("EN").locale().language(), QLocale::English);
  for (const char* other : {"PL", "HU", ""}) EXPECT_EQ(GridCollator(other).locale().language(), QLocale::Polish);

  const auto rows = Rows({"ID", "n"}, {"1", "chata", "2", "hrad", "3", "ihned", "4", "Čas", "5", "cesta"});
  TGridSortContext context;
  context.Language = "CZ";  // "ch" after "h", "č" after "c"
  EXPECT_EQ(SortedIds(rows, context, soString, 1), (std::vector<int64_t>{5, 4, 2, 1, 3}));
  context.Language = "EN";
  // English takes "č" as a variant of "c" and "ch" as two letters, so "Čas" precedes "cesta" by
  // its second letter and "chata" comes before "hrad".
  EXPECT_EQ(SortedIds(rows, context, soString, 1), (std::vector<int64_t>{4, 5, 1, 2, 3}));
  // a language without a collation of its own sorts as Polish: "ą" after "a"
  const auto polish = Rows({"ID", "n"}, {"1", "ąb", "2", "az"});
  context.Language = "HU";
  EXPECT_EQ(SortedIds(polish, context, soString, 1), (std::vector<int64_t>{2, 1}));
  context.Language = "EN";
  // In English "ą" differs from "a" only as an accent, so the second letters decide and "ąb"
  // precedes "az".
  EXPECT_EQ(SortedIds(polish, context, soString, 1), (std::vector<int64_t>{1, 2}));

  // keys made once per row sort the same way
  context.Language = "CZ";
  std::vector<TGridSortKey> keys;
  for (const TDataRow& r : rows) keys.push_back(GridSortKey(context, r, soString, 1, true));
  // Both pairs, "cesta" before "Čas" and "hrad" before "chata", hold in Czech but not in English,
  // so they show that the keys carry the collation of the context.
  EXPECT_LT(CompareGridSortKeys(context, soString, keys[4], keys[3]), 0);
  EXPECT_LT(CompareGridSortKeys(context, soString, keys[1], keys[0]), 0);
}

// Gives the tests a register table whose items refer to two transport records, and puts Czech
// number and date formats in force while a test runs.
class RegisterGridCompareTest : public test::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    // The base SetUp must run first, as the store it provides is published here for code that
    // reaches it globally. TearDown withdraws the pointer before the base class takes the store
    // down.
    SetAllData(all.get());
    // The two entries of cbz, "3;8", give this record two label pictures; record 13 has one. The
    // counts differ from the order of the numbers 12 and 13, so a sort by count can be told from a
    // sort by text.
    Insert(Open(ldAdr), 12, {{"un", "1263"}, {"a_c", "3"}, {"cbz", "3;8"}});
    Insert(Open(ldAdr), 13, {{"un", "3082"}, {"a_c", "9"}, {"cbz", "9"}});
    Insert(Open(ldFiles), 1, {{"name", "Store"}, {"filename", "store"}, {"no", 1}});
    ASSERT_EQ(all->CreateObject(ldtable0, 1), ldtable0);
    Insert(Open(ldtable0), 1, {{"adr", "12"}});
    Insert(Open(ldtable0), 2, {{"adr", "13"}});
    Insert(Open(ldtable0), 3, {{"adr", ""}});
    Insert(Open(ldtable0), 4, {{"adr", "12"}});
    // The settings in force must be read before the Czech ones replace them, or TearDown would
    // have nothing to restore.
    saved = LocalFormatSettings();
    SetLocalFormatSettings(CzechFormatSettings());
  }
  void TearDown() override {
    SetLocalFormatSettings(saved);
    SetAllData(nullptr);
    StoreFixture::TearDown();
  }
  TFormatSettings saved;
};

TEST_F(RegisterGridCompareTest, AdrLabelCountsOncePerRowAndSort) {
  const auto rows = Rows({"ID", "adr"}, {"1", "12", "2", "13", "3", "", "4", "12"});
  TGridSortCache cache;
  TGridSortContext context;
  context.List = ldtable0;
  context.ADRSymbol = true;
  context.Cache = &cache;
  // The label counts of rows 1 to 4 are 2, 1, 0 and 2, so the empty row leads and the equal rows 1
  // and 4 keep their order.
  EXPECT_EQ(SortedIds(rows, context, soString, 1), (std::vector<int64_t>{3, 2, 1, 4}));
  EXPECT_EQ(cache.AdrCounts.size(), 4u);
  EXPECT_EQ(cache.AdrCounts[1], 2);
  EXPECT_EQ(cache.AdrByValues.size(), 3u);  // items with the same transport values are counted once
  // the cached count stands until the caller clears it
  cache.AdrCounts[3] = 5;
  // With the planted 5 row 3 outranks the 2 of row 1. After Clear its count is made anew as 0 and
  // the sign turns.
  EXPECT_GT(CompareGridNodes(context, rows[2], soString, 1, rows[0]), 0);
  cache.Clear();
  EXPECT_LT(CompareGridNodes(context, rows[2], soString, 1, rows[0]), 0);

  // with the setting off the column sorts by its text
  context.ADRSymbol = false;
  context.Language = "CZ";
  EXPECT_EQ(SortedIds(rows, context, soString, 1), (std::vector<int64_t>{3, 1, 4, 2}));
  // without a cache each comparison reads the records
  context.ADRSymbol = true;
  context.Cache = nullptr;
  // Row 1 is greater by 2 labels to 1, although its text "12" is less than "13".
  EXPECT_GT(CompareGridNodes(context, rows[0], soString, 1, rows[1]), 0);
}

TEST_F(RegisterGridCompareTest, DatesOfTheShownTextAndResultsWithoutFields) {
  auto rows = Rows({"ID", "datum"}, {"1", "", "2", "", "3", ""});
  for (auto& row : rows) SetDataShowRow(row, 0, row.Result->GetString(row.Row, 0));  // a row's texts start at 0
  SetDataShowRow(rows[0], 1, "04.03.2021\r\nrevize 2");
  SetDataShowRow(rows[1], 1, "01.12.2020");
  SetDataShowRow(rows[2], 1, "nedatováno");
  TGridSortContext context;
  context.List = ldtable0;
  // The cells are empty, so the dates come from the shown texts, and text after the line break
  // does not disturb them. The row without a date comes first; sorted as text, "nedatováno" would
  // be last.
  EXPECT_EQ(SortedIds(rows, context, soDate, 1), (std::vector<int64_t>{3, 2, 1}));

  TDataRow empty{std::make_shared<TSQLUlvekTableDB>(), 1, {}};
  // A result without fields gives no value to compare, so the outcome is 0, equal, and not an
  // error.
  EXPECT_EQ(CompareGridNodes(context, empty, soInt, 0, rows[0]), 0);
  EXPECT_EQ(CompareGridNodes(context, rows[0], soInt, 7, rows[1]), 0);  // a column the result lacks
}

TEST_F(RegisterGridCompareTest, NodesOfATree) {
  TGridTree tree;
  tree.LoadResult(TSQLUlvekTableDB::FromCells({"ID", "v"}, {"1", "5", "2", "3"}));
  TGridSortContext context;
  // Nodes count from 0 while rows of a result count from 1: node 0 holds the 5 and node 1 the 3.
  EXPECT_GT(CompareGridNodes(tree, context, 0, soInt, 1, 1), 0);
  // The tree has no node 9, and an index outside it compares as equal.
  EXPECT_EQ(CompareGridNodes(tree, context, 0, soInt, 1, 9), 0);
}

}  // namespace
}  // namespace ulvek
