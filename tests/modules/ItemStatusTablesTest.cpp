// The status tables of the list report over a small register file: two
// workplaces with items, one without matching items, and substances on
// different lists.

#include "modules/reportdata/ItemStatusTables.h"

#include <gtest/gtest.h>

#include "data/base/ThreadMessages.h"
#include "data/store/QueryResult.h"
#include "tests/hazard/CatalogueFixture.h"

namespace ulvek::test {
namespace {

// The register file: workplaces 7 (store), 8 (workshop) and 11 (cellar,
// no matching items); substances 5 (list C), 7 (lists D and S1), 9 (none).
class ItemStatusTablesTest : public CatalogueFixture {
 protected:
  // Builds the register from the outside in: the substances, the file record 5, the two tables
  // created under that number, and then their rows. The expected values of the tests below all
  // follow from these rows.
  void SetUp() override {
    CatalogueFixture::SetUp();
    state->SetLanguage("CZ");
    // The "d" value, the lists a substance is on, comes in three forms here: a bare code, a JSON
    // array kept as text, and empty.
    Substance(5, {{"t", "ethanol"}, {"e", "200-578-6"}, {"c", "64-17-5"}, {"i", "603-002-00-5"}, {"d", "C"}});
    Substance(7, {{"t", "acetone"}, {"c", "67-64-1"}, {"d", "[\"D\",\"S1\"]"}});
    Substance(9, {{"t", "oil"}, {"e", "232-455-8"}, {"d", ""}});
    Insert(Open(ldFiles), 5, {{"name", "Sklad"}, {"filename", "f5"}, {"no", 1}});
    ASSERT_EQ(all->CreateObject(ldtable0, 5), ldtable0);
    ASSERT_EQ(all->CreateObject(ldaou0, 5), ldaou0);
    TBasicData* places = Table(ldaou0, {"aou"});
    Insert(places, 7, {{"aou", "Sklad chemikálií"}});
    Insert(places, 8, {{"aou", "Dílna"}});
    Insert(places, 11, {{"aou", "Sklep"}});
    Insert(Table(ldStatusL, {"t"}), 1, {{"t", "Zakázaná"}});
    TBasicData* items = Table(ldtable0, {"prod_id", "nazev_prod"});
    // Each entry of "items" pairs a substance id with its amount. Substance 5 puts this item on
    // list C, while substance 9 is on no list and adds nothing.
    Insert(items, 3,
           {{"prod_id", "P-003"},
            {"nazev_prod", "Ředidlo"},
            {"items", R"([[5,"10-20"],[9,"1-5"]])"},
            {"statusl", "[1]"},
            {"aou", "[7]"}});
    // Here the workplaces are arrays whose first number is the id, unlike the plain "[7]" above.
    // Both forms must be understood, and this item belongs to 7 and 8.
    Insert(items, 4,
           {{"prod_id", "P-004"},
            {"nazev_prod", "Odmašťovač"},
            {"items", R"([[7,"1-2"]])"},
            {"statusl", "[]"},
            {"aou", "[[7,2,10,0],[8,1,5,0]]"}});
    // It belongs to workplace 8 but has no substances, so it shows up among that workplace's items
    // and never in a status table.
    Insert(items, 6, {{"prod_id", "P-006"}, {"nazev_prod", "Voda"}, {"items", ""}, {"aou", "[8]"}});
    Insert(items, 10, {{"prod_id", "P-010"}, {"nazev_prod", "Olej"}, {"items", R"([[9,"1"]])"}, {"aou", "[11]"}});
    Open(ldTemp2)->EnsureTable();
    // The functions under test are not given a register table; they go by this global setting,
    // which TearDown has to reset.
    SetCurrentRegisterTable(ldtable0);
    // Collects the progress reports sent to the target and ignores other messages.
    target = TMessageTarget::Attach(&receiver, [this](const TWindowMessage& message) -> int64_t {
      TThreadProgressInfo info;
      if (message.Msg == WM_REPORT_PROGRESS && DecodeProgressMessage(message, info)) progress.push_back(info);
      return 0;
    });
  }
  void TearDown() override {
    SetCurrentRegisterTable(ldNone);
    CatalogueFixture::TearDown();
  }
  // The column values of a result table, row by row.
  static std::vector<std::string> Column(const TSQLUlvekTableDB& rows, const char* field) {
    std::vector<std::string> out;
    // Rows are counted from 1, so the last one is RowCount() itself.
    for (int r = 1; r <= rows.RowCount(); ++r) out.emplace_back(rows.GetU(r, field));
    return out;
  }
  QObject receiver;
  TMessageTargetPtr target;
  std::vector<TThreadProgressInfo> progress;
};

TEST_F(ItemStatusTablesTest, TablesPerWorkplaceOrForAll) {
  using Strings = std::vector<std::string>;
  // Numbers, Products and Lists run in parallel, one entry per expected table. A workplace without
  // matching rows gets no table at all, so "C" gives only workplace 7. The code "S" also finds
  // substance 7, which is on "S1", and the list column then shows the code asked for, as in "D,
  // S". For all items there is a single table with the number 0.
  struct Case {
    const char* Name;
    bool PerWorkplace;
    const char* Codes;
    std::vector<int64_t> Numbers;   // the tables, by workplace (0: all items)
    std::vector<Strings> Products;  // prod_id of each table's rows
    std::vector<Strings> Lists;     // list of each table's rows
  };
  const Case cases[] = {
      {"no list codes", true, "", {}, {}, {}},
      {"no list codes, all items", false, " , ", {}, {}, {}},
      {"list C by workplace", true, "C", {7}, {{"P-003"}}, {{"C"}}},
      {"lists D and S by workplace", true, "D,S", {7, 8}, {{"P-004"}, {"P-004"}}, {{"D, S"}, {"D, S"}}},
      {"lists C and S for all", false, "C, S", {0}, {{"P-003", "P-004"}}, {{"C", "S"}}},
      {"a list nobody is on", true, "X", {}, {}, {}},
      {"a list nobody is on, all items", false, "X", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    progress.clear();
    const auto tables = CreateItemStatusTables(c.PerWorkplace, c.Codes, "CZ", target);
    // Fatal, because the loop below uses the index in both lists.
    ASSERT_EQ(tables.size(), c.Numbers.size());
    for (size_t t = 0; t < tables.size(); ++t) {
      EXPECT_EQ(tables[t].Number, c.Numbers[t]);
      ASSERT_TRUE(tables[t].Rows);
      EXPECT_EQ(Column(*tables[t].Rows, "prod_id"), c.Products[t]);
      EXPECT_EQ(Column(*tables[t].Rows, "list"), c.Lists[t]);
    }
    // Codes made of blanks and commas only count as none. Any other request reports its start as 1
    // of 100, even for list X, which yields no table.
    if (std::string(c.Codes).find_first_not_of(" ,") == std::string::npos) {
      EXPECT_TRUE(progress.empty());  // nothing to do, nothing said
    } else {
      ASSERT_FALSE(progress.empty());
      EXPECT_EQ(progress.front().Kind, pkStarted);
      EXPECT_EQ(progress.front().Position, 1);
      EXPECT_EQ(progress.front().Total, 100);
    }
  }
}

TEST_F(ItemStatusTablesTest, TheRowsOfAComponent) {
  // Item 3 has two substances but only substance 5 is on list C, hence one row. The amount "10-20"
  // comes back with two decimals, and the status id 1 as its name from the status table.
  const auto rows = ItemStatusRows("C", "CZ");
  ASSERT_EQ(rows.size(), 1u);
  const auto& row = rows[0];
  EXPECT_EQ(row["prod_id"], "P-003");
  EXPECT_EQ(row["nazev_prod"], "Ředidlo");
  EXPECT_EQ(row["i"], "603-002-00-5");
  EXPECT_EQ(row["e"], "200-578-6");
  EXPECT_EQ(row["c"], "64-17-5");
  EXPECT_EQ(row["text"], "ethanol");
  EXPECT_EQ(row["hm"], "10.00-20.00");
  EXPECT_EQ(row["list"], "C");
  EXPECT_EQ(row["statusl"], "Zakázaná");
  // only the items given
  EXPECT_TRUE(ItemStatusRows("C", "CZ", {4, 6}).empty());
  // Without the third argument every item is looked at; with it only those given. Item 4 is found
  // through substance 7, which is on list D.
  EXPECT_EQ(ItemStatusRows("D", "CZ", {4}).size(), 1u);
}

TEST_F(ItemStatusTablesTest, WorkplacesAndTheirNames) {
  // Item 3 names the workplace as a plain id and item 4 inside an array, and both are found.
  EXPECT_EQ(ItemsOfWorkplace(7), (std::vector<int64_t>{3, 4}));
  EXPECT_EQ(ItemsOfWorkplace(8), (std::vector<int64_t>{4, 6}));
  EXPECT_TRUE(ItemsOfWorkplace(99).empty());
  const std::pair<const char*, const char*> names[] = {
      {"7", "Sklad chemikálií"}, {"8", "Dílna"}, {"99", "99"}, {"x", "x"}, {"", ""}};
  // An id that is unknown, no number or empty comes back unchanged, so the caller always has
  // something to show.
  for (auto [id, name] : names) EXPECT_EQ(GetAouNameById(QString::fromUtf8(id)), QString::fromUtf8(name)) << id;
  // without a current register file every id stays as it is
  SetCurrentRegisterTable(ldNone);
  EXPECT_EQ(GetAouNameById("7"), "7");
  EXPECT_TRUE(ItemsOfWorkplace(7).empty());
}

}  // namespace
}  // namespace ulvek::test
