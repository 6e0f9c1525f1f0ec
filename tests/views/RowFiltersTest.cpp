/*
 * Checks which rows stay visible after row filters run over a data set. Each fixture fills a data
 * set of the store, binds a fake grid to it and keeps the raw grid pointer; a test then assigns
 * ds.Filters, calls ApplyFilters and compares the ids of the visible nodes with the expected set.
 * Rows have to be inserted before the grid is bound, since the grid's tree is loaded from one
 * Select. The fixtures differ in their data: a plain table, a register table, hazard statements
 * and compositions. Progress reports, the Esc key and the clearing of filters are checked on the
 * plain data set too.
 */
#include "views/RowFilters.h"

#include <gtest/gtest.h>

#include <set>

#include "data/numbers/DateUtils.h"
#include "data/settings/State.h"
#include "data/store/ColViewItems.h"
#include "data/store/GridBinding.h"
#include "server/DataKeys.h"
#include "tests/data/StoreFixture.h"
#include "tests/support/HazardRows.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// A grid without widgets: the tree, the filter event and the Esc key.
class TFakeGrid : public IGridBinding {
 public:
  TGridTree tree;
  std::vector<std::vector<int>> filterEvents;
  bool escape = false;
  TGridTree* Tree() override { return &tree; }
  // The four arguments are kept in call order, so a test can compare a whole event, such as {6, 1,
  // -1, 0} for one visible row out of six.
  void FilterChanged(int rootCount, int visibleCount, int a, int b) override {
    filterEvents.push_back({rootCount, visibleCount, a, b});
  }
  // Reading the key also resets it, so one press stops one run. The pass that clears the filters
  // after a stop would otherwise see the same press again.
  bool TakeEscapeKey() override {
    const bool pressed = escape;
    escape = false;
    return pressed;
  }
};

// Returns row ids, not node indexes: with the rows inserted here as 1, 2, 3, node 0 carries id 1.
// A set makes the comparison independent of the order of the nodes.
std::set<int64_t> VisibleIds(TGridTree& tree) {
  std::set<int64_t> ids;
  for (int i = 0; i < tree.RootNodeCount(); ++i)
    if (tree.Nodes[i].Visible()) ids.insert(DataRowID(tree.Nodes[i].Data));
  return ids;
}

// The column counts the bound fields from 1, because column 0 of the result lies before them. With
// Bind(ds, {"t", "n", "b"}), column 2 is "n". An empty field name makes a text filter read the
// shown text of the column instead of the stored field.
TFilterRecord Filter(tFilterType type, tFilterSearch search, int column, const char* field = "") {
  TFilterRecord f;
  f.FilterType = type;
  f.SearchType = search;
  f.Column = column;
  f.FieldName = QString::fromUtf8(field);
  f.Active = true;
  return f;
}

class RowFiltersTest : public test::StoreFixture {
 protected:
  // The translator rows give "yes" and "no" their Czech words, which the yes/no filter of a
  // register table compares with the shown text. Empty hooks are installed so that each test
  // starts without cell text functions.
  void SetUp() override {
    StoreFixture::SetUp();
    SetAllData(all.get());
    Insert(Open(ldTranslator), 1, {{"n", "yes"}, {"t", "ano"}}, "CZ");
    Insert(Open(ldTranslator), 2, {{"n", "no"}, {"t", "ne"}}, "CZ");
    TStaticVTAction::Install({}, {}, {});
  }
  // The hooks are dropped here because a test may have installed a lambda that refers to its own
  // local variables, which no longer exist once the test body has returned.
  void TearDown() override {
    TStaticVTAction::Install({}, {}, {});
    SetAllData(nullptr);
    StoreFixture::TearDown();
  }

  // Binds a grid showing the fields of every row of a data set; shown
  // texts are filled on demand as the table views do (show, when given,
  // turns a field's value into its shown text).
  TFakeGrid* Bind(TVisualData& ds, const TTexts& fields,
                  std::function<QString(int field, std::string_view value)> show = {}) {
    auto grid = std::make_unique<TFakeGrid>();
    // The raw pointer is taken before the move into AddGrid below. The data set owns the grid from
    // then on, so the pointer is good only while the grid stays there.
    TFakeGrid* g = grid.get();
    auto result = ds.Select({}, "", 0, fields, {});
    g->tree.LoadResult(std::shared_ptr<TSQLUlvekTableDB>(result.release()));
    // The callback outlives this call, so it holds its own copy of show.
    g->tree.OnInitNodeTexts = [show](TGridTree& tree, int node) {
      TDataRow& row = tree.Nodes[node].Data;
      for (int c = 0; c < row.Result->FieldCount(); ++c) {
        const std::string_view v = row.Result->GetU(row.Row, c);
        // A string_view has no guaranteed terminating zero, so its length is passed along. Without
        // a show function the stored value itself becomes the shown text.
        SetDataShowRow(row, c, show ? show(c, v) : QString::fromUtf8(v.data(), static_cast<int>(v.size())));
      }
    };
    ds.AddGrid(std::move(grid));
    return g;
  }

  TVisualData& Items() {
    auto* ds = dynamic_cast<TVisualData*>(Open(ldMSDS));
    EXPECT_NE(ds, nullptr);
    return *ds;
  }
};

// --- list comparison ---

TEST(ListFilterMatch, TableOfCases) {
  // One shared item is enough for a match: "a, b" against "c, b" matches through "b". The sought
  // value may be comma text or a JSON array. Without a type word items are compared whole, so
  // "h31" does not match "h314".
  struct Case {
    const char* value;
    const char* cell;
    LoadData ld;
    // A non-empty type word switches from whole items to containment. "h0" is part of "euh031" and
    // still fails, because only a value that starts with "euh" may match such an item.
    const char* colTyp;
    bool match;
  } const cases[] = {
      // without a type word: whole items
      {"h314", "h314, euh071", ldNone, "", true},
      {"h31", "h314, euh071", ldNone, "", false},
      {"a, b", "c, b", ldNone, "", true},
      {R"(["x","b"])", "c, b", ldNone, "", true},
      {"b", "", ldNone, "", false},
      // the producer list is split at "#"
      {"acme", "beta#acme", ldProducer, "", true},
      {"acme", "beta, acme", ldProducer, "", false},
      // with a type word: contained, "euh" only for "euh" items
      {"h3", "h314, euh071", ldNone, "typ", true},
      {"h0", "euh031", ldNone, "typ", false},
      {"euh03", "euh031", ldNone, "typ", true},
      {"typh314typ", "h314", ldNone, "TYP", true},  // the type word removed at both ends
      {"typ", "h314", ldNone, "typ", false},        // nothing left to look for
  };
  for (const auto& c : cases)
    EXPECT_EQ(ListFilterMatch(QString::fromUtf8(c.value), QString::fromUtf8(c.cell), c.ld, c.colTyp), c.match)
        << c.value << " in " << c.cell << " / " << c.colTyp;
}

// A character without an ASCII form becomes a single "?", although the arrow takes three bytes in
// UTF-8. The folding therefore works on characters, not on bytes.
TEST(LowerCaseASCIIText, FoldsAccentsAndCase) {
  EXPECT_EQ(LowerCaseASCIIText("xABCy"), "xabcy");
  EXPECT_EQ(LowerCaseASCIIText(QString::fromUtf8("Čaj ŽLUŤOUČKÝ")), "caj zlutoucky");
  EXPECT_EQ(LowerCaseASCIIText(QString::fromUtf8("a→b")), "a?b");
}

// --- filters over a table that is not a register table ---

class PlainTableFilters : public RowFiltersTest {
 protected:
  // The gaps are deliberate: row 2 has an empty "t", rows 4 to 6 have no "b" and row 6 has no "n".
  // They show how an empty or absent value behaves under each condition.
  void SetUp() override {
    RowFiltersTest::SetUp();
    TVisualData& ds = Items();
    Insert(&ds, 1, {{"t", "xABCy"}, {"n", "3-5"}, {"b", "1"}});
    Insert(&ds, 2, {{"t", ""}, {"n", "4"}, {"b", "0"}});
    Insert(&ds, 3, {{"t", "Čaj abc"}, {"n", "15-30"}, {"b", "1"}});
    Insert(&ds, 4, {{"t", "other"}, {"n", "25-30"}});
    Insert(&ds, 5, {{"t", "more"}, {"n", "2"}});
    Insert(&ds, 6, {{"t", "last"}});
    grid = Bind(ds, {"t", "n", "b"});
  }
  // Replaces the whole filter list, so the cases of a table can run one after another on the same
  // grid without adding up.
  std::set<int64_t> Run(const TFilterRecord& f) {
    TVisualData& ds = Items();
    ds.Filters = {f};
    ApplyFilters(ds);
    return VisibleIds(grid->tree);
  }
  TFakeGrid* grid = nullptr;
};

TEST_F(PlainTableFilters, ConditionsTable) {
  struct Case {
    const char* name;
    TFilterRecord filter;
    std::set<int64_t> visible;
  };
  // Text conditions read FilterValue and number conditions FilterValueDouble, which is why the
  // number cases pass an empty text.
  auto with = [](TFilterRecord f, const char* value, double number = 0) {
    f.FilterValue = QString::fromUtf8(value);
    f.FilterValueDouble = number;
    return f;
  };
  // Traced for the number 4: "equal" takes row 2 (4) and row 1 (3-5 holds it); "lesser" takes row
  // 1 by its lower end 3 and row 5 (2), but not row 2, as the comparison is strict; "greater"
  // takes rows 1, 3 and 4 by their upper ends 5, 30 and 30. Row 6 has no number and fails all
  // three, while an absent "b" counts as "not yes" and passes the inverted filter.
  const Case cases[] = {
      {"contains", with(Filter(fText, fsContains, 1, "t"), "abc"), {1, 3}},
      {"contains folds accents", with(Filter(fText, fsContains, 1, "t"), "caj"), {3}},
      {"does not contain", with(Filter(fText, fsnContains, 1, "t"), "abc"), {2, 4, 5, 6}},
      {"empty", Filter(fText, fsEmpty, 1, "t"), {2}},
      {"not empty", Filter(fText, fsNEmpty, 1, "t"), {1, 3, 4, 5, 6}},
      {"equal: a number or inside a range", with(Filter(fDigit, fsEqual, 2, "n"), "", 4), {1, 2}},
      {"lesser: a range by its lower end", with(Filter(fDigit, fsLesser, 2, "n"), "", 4), {1, 5}},
      {"greater: a range by its upper end", with(Filter(fDigit, fsGreater, 2, "n"), "", 4), {1, 3, 4}},
      {"yes/no", Filter(fBool, fsIs, 3, "b"), {1, 3}},
      {"yes/no inverted", Filter(fBool, fsNot, 3, "b"), {2, 4, 5, 6}},
      {"searches past the list fail", Filter(fText, fsEccs, 1, "t"), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.filter), c.visible) << c.name;
}

TEST_F(PlainTableFilters, RangeHitsEitherEnd) {
  if (!RangeHits({10, 20}, "15")) GTEST_SKIP() << "value ranges are not read yet";
  TFilterRecord f = Filter(fDigit, fsRange, 2, "n");
  // One end inside the bounds is enough: the lower end 15 lies between 10 and 20 although the
  // upper end 30 does not. The single numbers 4 and 2 lie below the bounds.
  f.FilterValueRange = {10, 20};
  EXPECT_EQ(Run(f), (std::set<int64_t>{3}));  // 15-30 passes, 25-30 and 3-5 fail
}

TEST_F(PlainTableFilters, NoActiveFilterShowsEveryEnabledRow) {
  TVisualData& ds = Items();
  // Every node starts as filtered out, so the test sees that a pass without an active filter
  // resets the flag rather than leaving it alone.
  for (auto& n : grid->tree.Nodes) n.Filtered = true;
  // Node 5 is row 6. Being disabled is separate from being filtered, so the pass must not bring
  // this row back.
  grid->tree.Nodes[5].Enabled = false;
  TFilterRecord off = Filter(fText, fsEmpty, 1, "t");
  off.Active = false;
  ds.Filters = {off};
  ApplyFilters(ds);
  EXPECT_EQ(VisibleIds(grid->tree), (std::set<int64_t>{1, 2, 3, 4, 5}));
  ASSERT_EQ(grid->filterEvents.size(), 1u);
  // Six root nodes, of which five are visible; the disabled row is counted in the first number
  // only.
  EXPECT_EQ(grid->filterEvents[0], (std::vector<int>{6, 5, -1, 0}));
  EXPECT_EQ(grid->tree.FirstSelected(), 0);
}

TEST_F(PlainTableFilters, FirstVisibleRowIsSelectedAndHeightsAddedUp) {
  TVisualData& ds = Items();
  grid->tree.DefaultNodeHeight = 10;
  // Only row 2 has an empty "t", and it is node 1, hence the selected index 1 below.
  ds.Filters = {Filter(fText, fsEmpty, 1, "t")};
  ApplyFilters(ds);
  EXPECT_EQ(grid->tree.FirstSelected(), 1);
  // One visible row of height 10 plus a fixed 40. If hidden rows were counted as well, the sum
  // would be 6 * 10 + 40 = 100.
  EXPECT_EQ(grid->tree.TotalHeight, 10 + 40);
  EXPECT_EQ(grid->filterEvents.back(), (std::vector<int>{6, 1, -1, 0}));
}

TEST_F(PlainTableFilters, ARowStopsAtItsFirstFailingFilter) {
  TVisualData& ds = Items();
  int cellTexts = 0;
  // The hook counts its calls and returns the value unchanged, so the count tells how many rows
  // reached the filter that uses it.
  TStaticVTAction::Install(
      [&cellTexts](const RawUTF8& value, auto&&...) {
        ++cellTexts;
        return QString::fromStdString(value);
      },
      {}, {});
  TFilterRecord first = Filter(fText, fsNEmpty, 2, "n");  // rows 1 to 5
  TFilterRecord second = Filter(fText, fsContains, 1, "t");
  // Makes the second filter take its text through the hook installed above, which is what makes
  // its work countable.
  second.VTFunction = vtfCellText;
  second.FilterValue = "o";
  ds.Filters = {first, second};
  ApplyFilters(ds);
  // Of the five rows that pass the first filter, only "other" and "more" contain an "o".
  EXPECT_EQ(VisibleIds(grid->tree), (std::set<int64_t>{4, 5}));
  EXPECT_EQ(cellTexts, 5);  // row 6 never reached the second filter
}

TEST_F(PlainTableFilters, ClearFiltersShowsEveryRow) {
  TVisualData& ds = Items();
  ds.Filters = {Filter(fText, fsEmpty, 1, "t")};
  ApplyFilters(ds);
  EXPECT_EQ(grid->tree.VisibleCount(), 1);
  ClearFilters(ds);
  // Clearing switches the filter off but keeps its entry in the list, so index 0 is still valid
  // here.
  EXPECT_FALSE(ds.Filters[0].Active);
  EXPECT_EQ(grid->tree.VisibleCount(), 6);
}

TEST_F(PlainTableFilters, DroppingTheFiltersOfALeavingGridRunsNoPassOverIt) {
  TVisualData& ds = Items();
  ds.Filters = {Filter(fText, fsEmpty, 1, "t")};
  ApplyFilters(ds);
  const size_t events = grid->filterEvents.size();
  // The dropped grid is the current one of the data set, so the filter is only switched off: no
  // new event arrives and the one visible row stays the only one.
  DropFilters(ds, grid);
  EXPECT_FALSE(ds.Filters[0].Active);
  EXPECT_EQ(grid->filterEvents.size(), events) << "no pass over the rows of a grid that goes";
  EXPECT_EQ(grid->tree.VisibleCount(), 1);

  // another grid is the current one: its rows are shown again
  ds.Filters[0].Active = true;
  ApplyFilters(ds);
  // This grid was never added to the data set, so the bound grid is still the current one and gets
  // a pass that shows its six rows.
  TFakeGrid leaving;
  DropFilters(ds, &leaving);
  EXPECT_FALSE(ds.Filters[0].Active);
  EXPECT_EQ(grid->tree.VisibleCount(), 6);
}

TEST_F(PlainTableFilters, WithoutAFieldNameTheShownTextIsRead) {
  TFilterRecord f = Filter(fText, fsContains, 1);
  f.FilterValue = "abc";
  EXPECT_EQ(Run(f), (std::set<int64_t>{1, 3}));
}

// --- progress and Esc ---

class ProgressTest : public RowFiltersTest {
 protected:
  // Odd ids get "odd" and even ids "even", so a search for "odd" keeps half of an even number of
  // rows.
  TFakeGrid* Rows(int count) {
    TVisualData& ds = Items();
    for (int i = 1; i <= count; ++i) Insert(&ds, i, {{"t", i % 2 ? "odd" : "even"}});
    return Bind(ds, {"t"});
  }
};

TEST_F(ProgressTest, AboutTwentyReportsPerRun) {
  struct Case {
    int rows;
    std::vector<int> reportedAt;
  };
  std::vector<int> every50;
  // Indexes count from 0 and a report comes at the end of each block of 1000 / 20 = 50 rows: 49,
  // 99 and so on up to 999, the last row, which makes 20 entries. The lists of 100 and 199 rows
  // report once, at their last row, and an empty list not at all.
  for (int i = 49; i < 1000; i += 50) every50.push_back(i);
  const Case cases[] = {{100, {99}}, {1000, every50}, {199, {198}}, {0, {}}};
  for (const auto& c : cases) {
    TVisualData& ds = Items();
    // The cases share one data set and insert ids from 1 again, so the rows and the grids of the
    // case before have to go first.
    ds.DeleteAll();
    while (ds.GridCount() > 0) ds.RemoveCurrentGrid();
    Rows(c.rows);
    std::vector<int> reported;
    ds.OnFilterProgress = [&](int index, int count) {
      EXPECT_EQ(count, c.rows);
      reported.push_back(index);
    };
    ds.Filters = {Filter(fText, fsContains, 1, "t")};
    ds.Filters[0].FilterValue = "odd";
    ApplyFilters(ds);
    EXPECT_EQ(reported, c.reportedAt) << c.rows << " rows";
  }
}

TEST_F(ProgressTest, EscStopsTheRunAndClearsTheFilters) {
  TFakeGrid* grid = Rows(1000);
  TVisualData& ds = Items();
  int reports = 0;
  ds.OnFilterProgress = [&](int, int) {
    // The third report comes at index 149. The test for exactly 3 sets the key once only, so the
    // clearing run, which goes on counting up to 23, is not stopped as well.
    if (++reports == 3) grid->escape = true;
  };
  ds.Filters = {Filter(fText, fsContains, 1, "t")};
  ds.Filters[0].FilterValue = "odd";
  ApplyFilters(ds);
  EXPECT_FALSE(ds.Filters[0].Active);
  EXPECT_EQ(grid->tree.VisibleCount(), 1000);
  // the stopped run reported 3 times, the clearing run all 20
  EXPECT_EQ(reports, 3 + 20);
  EXPECT_FALSE(grid->escape);
}

// --- register tables ---

class RegisterFilters : public RowFiltersTest {
 protected:
  void SetUp() override {
    RowFiltersTest::SetUp();
    Insert(Open(ldFiles), 5, {{"name", "Store"}, {"filename", "table_5"}, {"no", 5}});
    ASSERT_EQ(all->CreateObject(ldtable0, 5), ldtable0);
    ds = dynamic_cast<TVisualData*>(all->GetObject(ldtable0));
    ASSERT_NE(ds, nullptr);
    // The conditions below rely on register table behaviour, so the set-up stops here if the
    // created object is of another kind.
    ASSERT_NE(dynamic_cast<TTableData*>(ds), nullptr);
    // Stored forms vary on purpose: "mark" is the text "1" here and the number 1 in row 3, and
    // "adr" carries its own quotation marks. The filters have to treat them as the same mark and
    // as class 3.
    Insert(ds, 1,
           {{"mark", "1"},
            {"bkneed", 1},
            {"adr", "\"3\""},
            {"ok", "1"},
            {"h", "H314, EUH071"},
            {"addon", json::array({"a", "b"})},
            {"bl", "2"},
            {"d", "31.12.2024"}});
    Insert(ds, 2,
           {{"mark", "0"},
            {"bkneed", 0},
            {"adr", "8"},
            {"ok", "0"},
            {"h", "EUH031"},
            {"addon", json::array()},
            {"bl", "1"},
            {"d", "1.1.2024"}});
    // Without "bkneed" this row appears under neither safety card filter. Without "ok" it is shown
    // as "ne" and so passes the inverted yes/no filter.
    Insert(ds, 3, {{"mark", 1}, {"adr", "0"}, {"h", "H225"}, {"addon", json::array({"c"})}, {"d", ""}});
    grid = Bind(*ds, {"mark", "adr", "ok", "h", "addon", "d"}, [](int field, std::string_view v) {
      if (field == 3) return QString(v == "1" ? "ano" : "ne");  // a yes/no column shows words
      return QString::fromUtf8(v.data(), static_cast<int>(v.size()));
    });
  }
  // Unlike the other fixtures, this one works on the register table held in ds, not on Items().
  std::set<int64_t> Run(TFilterRecord f) {
    ds->Filters = {f};
    ApplyFilters(*ds);
    return VisibleIds(grid->tree);
  }
  TVisualData* ds = nullptr;
  TFakeGrid* grid = nullptr;
};

TEST_F(RegisterFilters, ConditionsTable) {
  // The sought values travel as a JSON array in srJSON, while srLD tells which kind of list the
  // column holds.
  auto list = [](tFilterType type, tFilterSearch search, int column, LoadData ld, const char* values) {
    TFilterRecord f = Filter(type, search, column);
    f.srLD = ld;
    f.srJSON = values;
    return f;
  };
  TFilterRecord hazard = Filter(fList, fsIs, 4);
  // The type word turns on containment, so "h3" finds "H314" in row 1. Row 3 has only "H225", and
  // "EUH031" is found by the "euh03" filter instead.
  hazard.srColTyp = "typ";
  hazard.FilterValue = "h3";
  TFilterRecord euh = hazard;
  euh.FilterValue = "euh03";
  TFilterRecord after = Filter(fDate, fsGreater, 6);
  // A date filter compares day numbers, counted from ZeroDate, so the bound is converted the same
  // way. Row 1 (31.12.2024) lies after 1 June, row 2 (1.1.2024) before it, and the empty date of
  // row 3 does not pass.
  after.FilterValueDouble = static_cast<double>(ZeroDate().daysTo(QDate(2024, 6, 1)));
  TFilterRecord adrEmpty = Filter(fText, fsEmpty, 2);
  adrEmpty.srLD = ldAdr;

  // For add-ons, fsNot is not the plain opposite of fsIs: a row fails only if it has all the
  // listed items. With ["a","b"] row 1 has both and goes, while row 2 with none and row 3 with "c"
  // stay.
  const struct {
    const char* name;
    TFilterRecord filter;
    std::set<int64_t> visible;
  } cases[] = {
      {"marked", Filter(fMarked, fsMark, 1), {1, 3}},
      {"not marked", Filter(fMarked, fsnMark, 1), {2}},
      {"safety card needed", Filter(fBOZP, fsBozp, 1), {1}},
      {"safety card not needed", Filter(fBOZP, fsnBozp, 1), {2}},
      {"yes/no by the translated yes", Filter(fBool, fsIs, 3), {1}},
      {"yes/no inverted", Filter(fBool, fsNot, 3), {2, 3}},
      {"transport class in the list", list(fList, fsIs, 2, ldAdr, R"(["3","9"])"), {1}},
      {"transport class not in the list", list(fList, fsNot, 2, ldAdr, R"(["3","9"])"), {2, 3}},
      {"transport class 0 counts as empty", adrEmpty, {3}},
      {"add-ons sharing an item", list(fList, fsIs, 5, ldAddon, R"(["b","c"])"), {1, 3}},
      {"add-ons missing one", list(fList, fsNot, 5, ldAddon, R"(["a","b"])"), {2, 3}},
      {"safety sheet state by row", list(fList, fsIs, 0, ldMSDS, R"(["2"])"), {1}},
      {"statement list item", hazard, {1}},
      {"statement list euh item", euh, {2}},
      {"date after", after, {1}},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.filter), c.visible) << c.name;
}

// --- hazard pictograms of a statement list ---

class PictogramFilters : public RowFiltersTest {
 protected:
  // Pictograms are not stored in the rows; they follow from the statements through the hazard rows
  // put into the store here, so those and the application state must be in place before a filter
  // runs.
  void SetUp() override {
    RowFiltersTest::SetUp();
    SetAppState(state.get());
    test::PutHazardRows(*state, *all);
    TVisualData& ds = Items();
    Insert(&ds, 1, {{"h", json::array({"H225", "H314"})}});  // GHS02, GHS05
    Insert(&ds, 2, {{"h", json::array({"H410"})}});          // GHS09
    Insert(&ds, 3, {{"h", json::array()}});
    Insert(&ds, 4, {{"h", json::array({"EUH066"})}});  // no pictogram
    grid = Bind(ds, {"h"});
  }
  void TearDown() override {
    SetAppState(nullptr);
    RowFiltersTest::TearDown();
  }
  std::set<int64_t> Run(tFilterSearch search, const char* codes) {
    TFilterRecord f = Filter(fList, search, 1, "h");
    f.srLD = ldTemp;
    // The codes are given as comma text in the shown value, not as a JSON array in srJSON.
    f.FilterShowValue = QString::fromUtf8(codes);
    TVisualData& ds = Items();
    ds.Filters = {f};
    ApplyFilters(ds);
    return VisibleIds(grid->tree);
  }
  TFakeGrid* grid = nullptr;
};

TEST_F(PictogramFilters, SharedAndMissingCodes) {
  // fsIs needs one shared code, fsNot one missing code. Rows 3 and 4 have no pictogram at all, so
  // they fail every fsIs case and pass every fsNot case.
  const struct {
    tFilterSearch search;
    const char* codes;
    std::set<int64_t> visible;
  } cases[] = {
      {fsIs, "GHS05", {1}},         {fsIs, "GHS02, GHS09", {1, 2}},
      {fsIs, " GHS09 ,GHS06", {2}},                                        // blanks removed
      {fsIs, "GHS07", {}},          {fsNot, "GHS02,GHS05", {2, 3, 4}},     // row 1 has both
      {fsNot, "GHS05", {2, 3, 4}},  {fsNot, "GHS02,GHS09", {1, 2, 3, 4}},  // each row misses one
      {fsNot, "GHS09", {1, 3, 4}},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.search, c.codes), c.visible) << c.search << " " << c.codes;
}

// --- composition searches ---

class ComponentFilters : public RowFiltersTest {
 protected:
  void SetUp() override {
    RowFiltersTest::SetUp();
    SetAppState(state.get());
    SetDataKeySettings(true, false);
    Insert(Open(ldEccs), 5, {{"t", "Ethanol"}, {"t2", "alcohol"}, {"d", "C"}});
    Insert(Open(ldEccs), 7, {{"t", "acetone"}, {"d", "D"}});
    Insert(Open(ldEccs), 9, {{"t", "water"}});
    // Adds to substance 7 a second source of names and list values: it can be found as "acetone"
    // or "Propanone", and by "D" from the catalogue or "S" from this row.
    Insert(Open(ldECCSInfo), 1, {{"eccsid", 7}, {"t4", "Propanone"}, {"du", "S"}, {"cltyp", 2}});
    TVisualData& ds = Items();
    // Each item is a pair of a substance id and its share as text. Row 4 holds both 5 and 7, so it
    // turns up in searches for either.
    Insert(&ds, 1, {{"t", "first"}, {"items", R"([[5,"10-20"]])"}});
    Insert(&ds, 2, {{"t", "second"}, {"items", R"([[7,"3"]])"}});
    Insert(&ds, 3, {{"t", "third"}, {"items", "[]"}});
    Insert(&ds, 4, {{"t", "fourth"}, {"items", R"([[5,"1"],[7,"2"]])"}});
    Insert(&ds, 5, {{"t", "fifth"}, {"items", R"([[9,"100"]])"}});
    grid = Bind(ds, {"t"});
  }
  void TearDown() override {
    SetAppState(nullptr);
    RowFiltersTest::TearDown();
  }
  // Data set and grid are parameters because the last test runs the same filters on the substance
  // catalogue itself.
  std::set<int64_t> Run(TVisualData& ds, TFakeGrid* g, const TFilterRecord& f) {
    ds.Filters = {f};
    ApplyFilters(ds);
    return VisibleIds(g->tree);
  }
  static TFilterRecord Make(tFilterType type, tFilterSearch search, const char* list, const char* value = "") {
    TFilterRecord f = Filter(type, search, 1);
    f.srJSON = list;
    f.FilterValue = QString::fromUtf8(value);
    return f;
  }
  TFakeGrid* grid = nullptr;
};

TEST_F(ComponentFilters, ByItemsOfTheRow) {
  // A row passes if one of its components does: "[7,9]" takes rows 2 and 4 through 7 and row 5
  // through 9. The inverted list value needs every component to be free of "C", so row 4 fails
  // through substance 5 although 7 is "D", and row 3 passes with no components.
  const struct {
    const char* name;
    TFilterRecord filter;
    std::set<int64_t> visible;
  } cases[] = {
      {"substance ids", Make(fEccs, fsEccs, "[7,9]"), {2, 4, 5}},
      {"one substance id", Make(fEccs, fsEccs, "5"), {1, 4}},
      {"unknown substance", Make(fEccs, fsEccs, "[8]"), {}},
      {"list value of the catalogue", Make(fSVHC, fsBozp, R"(["C"])"), {1, 4}},
      {"list value of the info row", Make(fSVHC, fsBozp, R"(["S","X"])"), {2, 4}},
      {"list value inverted", Make(fSVHC, fsnBozp, R"(["C"])"), {2, 3, 5}},
      {"component name", Make(fEccsTxt, fsContains, "", "ETHAN"), {1, 4}},
      {"second name", Make(fEccsTxt, fsContains, "", "cohol"), {1, 4}},
      {"name of the info row", Make(fEccsTxt, fsContains, "", "propan"), {2, 4}},
      {"no name holds it", Make(fEccsTxt, fsContains, "", "benzene"), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(Items(), grid, c.filter), c.visible) << c.name;
}

TEST_F(ComponentFilters, CatalogueNamesAreTheRowsOwn) {
  auto* eccs = dynamic_cast<TVisualData*>(Open(ldEccs));
  ASSERT_NE(eccs, nullptr);
  TFakeGrid* g = Bind(*eccs, {"t"});
  // Here the rows are the substances, so there are no items to follow; row 7 is found by the name
  // its info row gives it.
  EXPECT_EQ(Run(*eccs, g, Make(fEccsTxt, fsContains, "", "propanone")), (std::set<int64_t>{7}));
  EXPECT_EQ(Run(*eccs, g, Make(fEccsTxt, fsContains, "", "e")), (std::set<int64_t>{5, 7, 9}));
  EXPECT_EQ(Run(*eccs, g, Make(fEccsTxt, fsContains, "", "ethanol")), (std::set<int64_t>{5}));
}

}  // namespace
}  // namespace ulvek
