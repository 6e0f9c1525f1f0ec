// Item amounts per workplace and unit, and views limited to workplaces.

#include "server/ItemAmounts.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "data/store/GridBinding.h"
#include "server/DataKeys.h"
#include "tests/data/StoreFixture.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// The position is the place of the amount inside an "aou" entry, whose place 0 holds the
// workplace. The ending "_ks" does not change it, and names are case-sensitive. "rspa" is unknown
// here; ItemAmountSum is the one that accepts it.
TEST(ItemAmountsTest, AmountColumns) {
  struct Case {
    const char* name;
    int position;
  };
  const Case cases[] = {
      {"xxxx", 0},    {"rsp", 1},  {"skl", 2},   {"prmn", 3}, {"rsp_ks", 1}, {"skl_ks", 2},
      {"prmn_ks", 3}, {"abc", -1}, {"rspa", -1}, {"RSP", -1}, {"", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AmountColumnIndex(c.name), c.position);
  }
}

// The amount is first brought to kilograms and then divided by 1000: 2500 l at 1.2 are 3000 kg, so
// 3 t. inBase says that the amount is already in the base unit, so millilitres are not divided by
// 1000 once more. With 0 decimals the result is not rounded at all, as 2.5 and 0.0025 show.
TEST(ItemAmountsTest, AmountsInTonnes) {
  struct Case {
    const char* unit;
    int decimals;
    bool inBase;
    double density;
    double amount;
    double tonnes;
  };
  const Case cases[] = {
      {"l", 0, false, 1.2, 2500, 3},     // litres become kilograms by the density
      {"kg", 0, false, 1.2, 2500, 2.5},  // kilograms ignore it
      {"l", 0, false, 0, 2500, 2.5},     // a density of 0 counts as 1
      {"ml", 0, false, 0.8, 500000, 0.4}, {"g", 0, false, 0, 2500, 0.0025},
      {"t", 2, false, 0, 1.234, 1.23},    {"ml", 0, true, 1.2, 2500, 3},  // already litres: not divided again
      {"kg", 1, false, 0, 250, 0.2},                                      // halves to the even neighbour
      {"kg", 1, false, 0, 350, 0.4},      {"ks", 0, false, 2, 1000, 1},   // unknown unit: as it stands
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.unit) + " " + std::to_string(c.amount));
    // The comparison allows a few units in the last place, since the steps leave tiny binary
    // remainders.
    EXPECT_DOUBLE_EQ(AmountToTonnes(c.unit, c.decimals, c.inBase, c.density, c.amount), c.tonnes);
  }
}

// The result is a JSON array with one key for each column, in the order of the columns.
TEST(ItemAmountsTest, DisplayColumnsToDataKeys) {
  const std::pair<const char*, const char*> pairs[] = {
      {"ghs", "class"},   {"rsp", "aou"},   {"skl", "aou"},       {"prmn", "aou"},   {"blname", "bl"},
      {"datum_bl", "bl"}, {"url", "bl"},    {"rsp_ks", "aou"},    {"skl_ks", "aou"}, {"prmn_ks", "aou"},
      {"vocc", "voc"},    {"sword", "h"},   {"cllabel", "class"}, {"un", "adr"},     {"lq1", "adr"},
      {"lq2", "adr"},     {"ob_sk", "adr"}, {"podlimit", "adr"},  {"clcode", "adr"}, {"cv", "adr"},
      {"rspa", "aou"},    {"skla", "aou"},  {"prmna", "aou"},
  };
  for (const auto& [column, key] : pairs) {
    SCOPED_TRACE(column);
    EXPECT_EQ(MapColumnsToDataKeys({column}), "[\"" + std::string(key) + "\"]");
  }
  // A column without a translation passes under its own name, and repeated keys are kept, so the
  // places still match those of the columns.
  EXPECT_EQ(MapColumnsToDataKeys({"nazev", "rsp", "ghs", "skla"}), R"(["nazev","aou","class","aou"])");
  // When no column needs translating, the result is an empty text and not an array. "aou" is
  // already a data key and does not count as translated.
  EXPECT_EQ(MapColumnsToDataKeys({"nazev", "aou"}), "");
  EXPECT_EQ(MapColumnsToDataKeys({}), "");
}

// A grid that records what it was asked to show and hide.
class RecordingGrid : public IGridBinding {
 public:
  // Each call is kept as a list of its own, so a test can tell one call with an empty list from no
  // call at all.
  void ShowIDs(const std::vector<int64_t>& ids) override { shown.push_back(ids); }
  void HideIDs(const std::vector<int64_t>& ids) override { hidden.push_back(ids); }
  std::vector<std::vector<int64_t>> shown, hidden;
};

class ItemAmountsStoreTest : public test::StoreFixture {
 protected:
  // The application state and the data are reached through global pointers, so both are set before
  // the table is created. The file row with id 5 is stored first, because CreateObject is given
  // that same id.
  void SetUp() override {
    StoreFixture::SetUp();
    SetAppState(state.get());
    SetAllData(all.get());
    Insert(Open(ldFiles), 5, {{"name", "Sklad"}, {"filename", "f5"}, {"no", 1}});
    ASSERT_EQ(all->CreateObject(ldtable0, 5), ldtable0);
    items = all->GetObject(ldtable0);
    // kilograms, packages of 25 kg
    Insert(items, 1,
           {{"jn", "kg"},
            {"baleni", "25"},
            {"hustota", ""},
            {"aou", json::array({json::array({"7", "10", "50", "0", ""}), json::array({"3", "40", "0", "5", ""})})}});
    // litres, density as a range, packages of half a litre
    Insert(items, 2,
           {{"jn", "l"},
            {"baleni", "0,5"},
            {"hustota", "1.1-1.3"},
            {"aou", json::array({json::array({"7", "2", "1", "0"}), json::array({"1", "3"})})}});
    // grams, packages of 500 g
    Insert(items, 3,
           {{"jn", "g"},
            {"baleni", "500"},
            {"hustota", ""},
            {"aou", json::array({json::array({"7", "1500", "0", "0"}), json::array({"2", "1250", "0", "0"})})}});
    // no package size
    Insert(items, 4, {{"jn", "kg"}, {"baleni", "0"}, {"aou", json::array({json::array({"7", "10", "0", "0"})})}});
  }
  // The current workplace is global and would change the sums of the next test. The pointers are
  // cleared before the base fixture takes down what they point to.
  void TearDown() override {
    SetCurrentWorkplace(ldtable0, 0);
    SetAllData(nullptr);
    SetAppState(nullptr);
    StoreFixture::TearDown();
  }
  // The amounts are read from the stored row as raw JSON text, the form the tested functions take.
  // A missing row gives an empty text.
  RawUTF8 Aou(int64_t id) {
    return state->Database()
        ->Scalar("select JsonGet(Data,'aou') from " + items->TableName + " where ID=?", {id})
        .value_or("");
  }
  // Borrowed from the data object, which SetUp asks for it; the fixture does not delete it.
  TBasicData* items = nullptr;
};

// Row 1 has 10 and 40 in "rsp", so 50, and two packages of 25 kg. In row 2 the entry of workplace
// 1 has only two places: it counts for "rsp", giving 2 + 3, but has nothing for "skl". The package
// size "0,5" is read with its decimal comma, so 5 l make 10 packages. The sum is not rounded: 2750
// g in packages of 500 g are 5.5.
TEST_F(ItemAmountsStoreTest, SumsOverWorkplacesInTheItemsUnit) {
  struct Case {
    int64_t row;
    const char* column;
    double sum;
  };
  const Case cases[] = {
      {1, "rsp", 50},   {1, "skl", 50},     {1, "prmn", 5}, {1, "rspa", 50},  // loses its last character
      {1, "abc", 0},    {1, "rsp_ks", 2},                                     // 50 kg in packages of 25 kg
      {2, "skl", 1},                                                          // the short entry is skipped
      {2, "rsp", 5},    {2, "rsp_ks", 10},                                    // 5 l in half-litre packages
      {3, "rsp", 2750}, {3, "rsp_ks", 5.5},                                   // grams against grams
      {4, "rsp_ks", 0},                                                       // no package size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + " " + c.column);
    EXPECT_DOUBLE_EQ(ItemAmountSum(Aou(c.row), ldtable0, c.column, c.row), c.sum);
  }
}

// With no workplace chosen, the text lists the amounts in the item's order and the sum adds them.
// Once one is chosen, both use only its entry: workplace 3 has 40, which is 1.6 packages of 25 kg.
TEST_F(ItemAmountsStoreTest, TheCurrentWorkplaceReplacesTheSum) {
  EXPECT_EQ(FormatAmountForWorkplace(Aou(1), ldtable0, "rsp", 1), "10, 40");
  SetCurrentWorkplace(ldtable0, 3);
  EXPECT_EQ(CurrentWorkplace(ldtable0), 3);
  // The choice is kept for each table separately, so the other table still has none.
  EXPECT_EQ(CurrentWorkplace(ldtable1), 0);
  EXPECT_EQ(FormatAmountForWorkplace(Aou(1), ldtable0, "rsp", 1), "40");
  EXPECT_DOUBLE_EQ(ItemAmountSum(Aou(1), ldtable0, "rsp", 1), 40);
  EXPECT_DOUBLE_EQ(ItemAmountSum(Aou(1), ldtable0, "rsp_ks", 1), 1.6);
  // A workplace that the item lacks gives an empty text and a sum of 0; there is no return to the
  // full list.
  SetCurrentWorkplace(ldtable0, 99);
  EXPECT_EQ(FormatAmountForWorkplace(Aou(1), ldtable0, "rsp", 1), "");
  EXPECT_DOUBLE_EQ(ItemAmountSum(Aou(1), ldtable0, "rsp", 1), 0);
}

// Each workplace is rounded to whole packages on its own, with halves going to the even neighbour.
// In row 1 the division is 10 / 25 and 40 / 25, in row 3 it is 1500 / 500 and 1250 / 500. Where
// ItemAmountSum gives 0 for a missing package size or an unknown column, the text here is empty.
TEST_F(ItemAmountsStoreTest, PackagesPerWorkplace) {
  EXPECT_EQ(FormatPackageAmounts(Aou(1), ldtable0, "rsp", ";", 1), "0;2");      // 0.4 and 1.6 packages
  EXPECT_EQ(FormatPackageAmounts(Aou(3), ldtable0, "rsp", " | ", 3), "3 | 2");  // 2.5 rounds to 2
  EXPECT_EQ(FormatPackageAmounts(Aou(2), ldtable0, "skl", ";", 2), "2");        // the short entry is skipped
  EXPECT_EQ(FormatPackageAmounts(Aou(4), ldtable0, "rsp", ";", 4), "");
  EXPECT_EQ(FormatPackageAmounts(Aou(1), ldtable0, "abc", ";", 1), "");
}

// The value is a percentage applied to the "rsp" amount of each workplace: 50 % of 10 and 40 kg
// gives 5 and 20. An empty id list means every workplace, and the ids only select, they do not
// sort. At most three decimals are shown, so 3.33333 becomes 3,333. Unlike in the sums, an entry
// of two places is skipped here although it has an "rsp" amount.
TEST_F(ItemAmountsStoreTest, ShareOfTheAmountPerWorkplaceInKilograms) {
  struct Case {
    const char* value;
    int64_t row;
    TRawUTF8Array ids;
    bool english;
    const char* shown;
  };
  const Case cases[] = {
      {"50", 1, {"7"}, false, "5"},
      {"50", 1, {}, false, "5; 20"},
      {"50", 1, {"3", "7"}, false, "5; 20"},  // in the item's order
      {"12,5", 1, {"3"}, false, "5"},
      {"33.3333", 1, {"7"}, false, "3,333"},
      {"33.3333", 1, {"7"}, true, "3.333"},
      {"50", 2, {}, false, "1,3"},  // 2 l at the upper density 1.3; the short entry is skipped
      {"50", 2, {}, true, "1.3"},
      {"10", 3, {"2"}, false, "0,125"},  // grams become kilograms
      {"0", 1, {}, false, ""},
      {"abc", 1, {}, false, ""},
      {"50", 0, {}, false, ""},
      {"50", 1, {"99"}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " row " + std::to_string(c.row));
    // The settings choose only the decimal mark of the output; the value "12,5" is read with its
    // comma.
    const TFormatSettings format = c.english ? EnglishFormatSettings() : CzechFormatSettings();
    EXPECT_EQ(FormatWorkplaceAmounts(c.value, ldtable0, "; ", c.ids, c.row, format), QString::fromUtf8(c.shown));
  }
  // The chosen workplace wins over the id list passed in: 50 % of the 40 at workplace 3 is 20,
  // although the list names 7. With the choice back at 0 the list counts again and gives 5.
  SetCurrentWorkplace(ldtable0, 3);
  EXPECT_EQ(FormatItemWorkplaceAmounts("50", ldtable0, "; ", {"7"}, 1, CzechFormatSettings()), "20");
  SetCurrentWorkplace(ldtable0, 0);
  EXPECT_EQ(FormatItemWorkplaceAmounts("50", ldtable0, "; ", {"7"}, 1, CzechFormatSettings()), "5");
}

TEST_F(ItemAmountsStoreTest, ViewsLimitedToWorkplaces) {
  Insert(items, 5, {{"nazev", "bez pracoviště"}});
  auto grid = std::make_unique<RecordingGrid>();
  // AddGrid takes over the ownership, so a plain pointer is kept to read the records afterwards.
  RecordingGrid* g = grid.get();
  auto* visual = dynamic_cast<TVisualData*>(items);
  ASSERT_NE(visual, nullptr);
  visual->AddGrid(std::move(grid));

  // row 1: workplaces 7 and 3; row 2: 7 and 1; row 3: 7 and 2; row 4: 7; row 5: none
  FilterByWorkplaces(items, R"(["3","1"])");
  ASSERT_EQ(g->shown.size(), 1u);
  EXPECT_TRUE(g->shown[0].empty());  // every row is shown again first
  ASSERT_EQ(g->hidden.size(), 1u);
  // A row stays when it has at least one of the listed workplaces: row 1 has 3 and row 2 has 1.
  // Row 5 has no amounts and is hidden with the others.
  EXPECT_EQ(g->hidden[0], (std::vector<int64_t>{3, 4, 5}));

  // The same filter with the ids as an array. It starts from all rows again, so row 3, hidden
  // before, is now the one that stays.
  FilterByWorkplaceIds(items, {"2"});
  ASSERT_EQ(g->hidden.size(), 2u);
  EXPECT_EQ(g->hidden[1], (std::vector<int64_t>{1, 2, 4, 5}));

  FilterByWorkplaces(items, "[]");
  EXPECT_EQ(g->shown.size(), 3u);
  EXPECT_EQ(g->hidden.size(), 2u);  // only shown again

  // An empty array leaves the view alone, while the JSON text "[]" above removes the limit. A
  // missing table is accepted and does nothing.
  FilterByWorkplaceIds(items, {});  // no list: nothing at all
  FilterByWorkplaceIds(nullptr, {"7"});
  EXPECT_EQ(g->shown.size(), 3u);
}

}  // namespace
}  // namespace ulvek
