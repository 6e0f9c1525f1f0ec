// The rows a grid shows turned into a report table with totals: visible rows
// and columns only, the id filter, shown texts, and sums that never add a
// mass to a volume.

#include "views/ViewExtraction.h"

#include <gtest/gtest.h>

#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "platform/SeamOverride.h"
#include "tests/data/StoreFixture.h"
#include "tests/support/HazardRows.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;
using Cells = std::vector<std::optional<std::string>>;

// The report switches fixed for the test.
struct TFixedSymbolSwitches final : IReportSymbolSwitches {
  // Both switches start off, and the getters read the fields at each call, so a test can set Ghs
  // after the override is in place.
  bool Ghs = false, Adr = false;
  bool GHSSymbol() override { return Ghs; }
  bool ADRSymbol() override { return Adr; }
};

// A test sets up the list first (Open or RegisterTable), then the grid with Grid, then changes
// columns or nodes of the tree, and calls Extract last. Grid replaces the whole tree, so changes
// made before it are lost. For sums, RegisterTable and Grid must get the same keys in the same
// order, because view column and grid field are matched by index.
class ViewExtractionTest : public test::StoreFixture {
 protected:
  // The base comes first because it provides the data sets used here. The translator row supplies
  // the word of the total labels: the tests expect its "t2" text, "Celkem", not "t".
  void SetUp() override {
    StoreFixture::SetUp();
    SetAllData(all.get());
    TBasicData* translator = Open(ldTranslator);
    Insert(translator, 1, {{"n", "cmb_total"}, {"t", "Suma"}, {"t2", "Celkem"}}, "CZ");
  }
  // The routines, the state and the data sets are set process-wide, and the last two point into
  // this fixture. Without the reset the next test would find routines of this one and pointers to
  // objects already destroyed.
  void TearDown() override {
    TStaticVTAction::Install({}, {}, {});
    SetAppState(nullptr);
    SetAllData(nullptr);
    StoreFixture::TearDown();
  }

  // A register table whose grid shows the fields of a result; view column i
  // is field i, summed when its key is listed.
  void RegisterTable(const std::vector<std::string>& keys, const std::vector<std::string>& summed) {
    // The table is created at the first call in a test; a later call keeps it and replaces its
    // view columns.
    if (!all->GetObject(ldtable0)) {
      Insert(Open(ldFiles), 1, {{"name", "Store"}, {"filename", "store"}, {"no", 1}});
      all->CreateObject(ldtable0, 1);
    }
    auto* ds = dynamic_cast<TVisualData*>(all->GetObject(ldtable0));
    // A fatal failure here leaves this helper but not the test that called it.
    ASSERT_NE(ds, nullptr);
    ds->ViewColumns.clear();
    for (const auto& k : keys) {
      TColViewItem item;
      item.Key = k;
      item.Caption = k;
      item.Sum = std::find(summed.begin(), summed.end(), k) != summed.end();
      ds->ViewColumns.push_back(item);
    }
  }

  // Rows of cells after their id; the grid shows every field, captions upper case.
  void Grid(const std::vector<std::string>& keys,
            const std::vector<std::pair<int64_t, std::vector<std::string>>>& rows) {
    // The cells form one flat run, row after row with the id first: keys nazev and kod with row
    // {1, {"A", "k1"}} give the names ID, nazev, kod and the cells 1, A, k1. Each row therefore
    // needs exactly one value for each key, or the rows after it shift.
    std::vector<std::string> names{"ID"};
    names.insert(names.end(), keys.begin(), keys.end());
    Cells cells;
    for (const auto& [id, values] : rows) {
      cells.emplace_back(std::to_string(id));
      for (const auto& v : values) cells.emplace_back(v);
    }
    auto result = std::shared_ptr<TSQLUlvekTableDB>(TSQLUlvekTableDB::FromCells(names, cells).release());
    // With the id column hidden, field 0 is the first key, which is what lets column Index i below
    // stand for field i.
    result->IDColumnHide();
    // A fresh tree drops the hidden columns, filtered nodes and shown texts of an earlier Grid
    // call in the same test.
    tree = TGridTree();
    for (size_t i = 0; i < keys.size(); ++i) {
      TGridColumn c;
      c.Index = static_cast<int>(i);
      c.Position = static_cast<int>(i);
      c.Caption = QString::fromStdString(keys[i]).toUpper();
      tree.Columns.push_back(c);
    }
    tree.LoadResult(result);
  }
  // Compares with the upper-case caption that Grid gives a column; a key without a column hides
  // nothing and reports nothing.
  void Hide(const std::string& key) {
    for (auto& c : tree.Columns)
      if (c.Caption == QString::fromStdString(key).toUpper()) c.Visible = false;
  }

  // Element 0 of the result holds the rows and element 1 the totals, which is present with no rows
  // when there is nothing to total. Empty ids mean no id filter, and an empty language adds no
  // translation.
  std::vector<std::unique_ptr<TSQLUlvekTableDB>> Extract(LoadData list, const RawUTF8& options,
                                                         const std::vector<int64_t>& ids = {},
                                                         const RawUTF8& language = {}) {
    std::vector<std::unique_ptr<TSQLUlvekTableDB>> tables;
    BuildViewReportTable(tree, TTextContext{language, LocalFormatSettings()}, list, true, ids, options, tables);
    EXPECT_EQ(tables.size(), 2u);
    return tables;
  }

  // Data rows count from 1, so the loop includes RowCount itself.
  static std::vector<std::string> Column(const TSQLUlvekTableDB& t, std::string_view field) {
    std::vector<std::string> out;
    for (int r = 1; r <= t.RowCount(); ++r) out.emplace_back(t.GetU(r, field));
    return out;
  }
  // Formats the expected sum instead of spelling it out, since Extract works with the local
  // formats and the decimal sign depends on them.
  static std::string Total(double v, int decimals = 2) { return FormatFixed(decimals, v).toStdString(); }

  TGridTree tree;
  // Must stay declared before the guard: members are initialised in this order and destroyed in
  // reverse, so the override takes a ready object and ends before the fixture lets go of it.
  std::shared_ptr<TFixedSymbolSwitches> switches = std::make_shared<TFixedSymbolSwitches>();
  TSeamOverride<IReportSymbolSwitches> switchesGuard{switches};
};

TEST(SumaOptions, DefaultsAndMissingMembers) {
  struct Case {
    const char* text;
    int roundIndex, round;
    bool solo;
    size_t workplaces;
  };
  // Empty, blank or unreadable text and an empty object all give the defaults with two decimals.
  // Once the object has a member, a missing Round reads as 0, as {"RoundIndex":2} shows.
  const Case cases[] = {{"", 0, 2, false, 0},
                        {"{}", 0, 2, false, 0},
                        {"  ", 0, 2, false, 0},
                        {"not json", 0, 2, false, 0},
                        {R"({"RoundIndex":2})", 2, 0, false, 0},
                        {R"({"RoundIndex":1,"Round":3,"SumAouSolo":true,"AouSolo":["12","15"]})", 1, 3, true, 2}};
  for (const auto& c : cases) {
    const TSumaOptions o = SumaOptionsFromJson(c.text);
    EXPECT_EQ(o.RoundIndex, c.roundIndex) << c.text;
    EXPECT_EQ(o.Round, c.round) << c.text;
    EXPECT_EQ(o.SumAouSolo, c.solo) << c.text;
    EXPECT_EQ(o.AouSolo.size(), c.workplaces) << c.text;
  }
}

TEST(Sums, WorkplaceAmountsAreLimitedToTheChosenOnes) {
  // The first number of each pair is the workplace and is compared with the chosen ones: 12 and 15
  // stay, 20 goes with its amount of 5.
  EXPECT_EQ(FilterAouAmounts("[[12,3],[15,4],[20,5]]", "rsp", {"12", "15"}), "[[12,3],[15,4]]");
  // Quoted numbers match too, and the filtered list is written back without the quotes.
  EXPECT_EQ(FilterAouAmounts(R"([["12","3"],["20","5"]])", "skl_ks", {"12"}), "[[12,3]]");
  EXPECT_EQ(FilterAouAmounts("[[12,3]]", "voc", {"15"}), "[[12,3]]");  // not a workplace amount
  EXPECT_EQ(FilterAouAmounts("", "rsp", {"15"}), "");
  // A list whose pairs all drop out becomes an empty array, while empty input above stays an empty
  // text.
  EXPECT_EQ(FilterAouAmounts("[[12,3]]", "rsp", {"15"}), "[]");
}

TEST(Sums, UnitsDecideTheTotalInEveryMode) {
  struct Cell {
    const char* value;
    const char* unit;
    const char* density;
  };
  struct Case {
    int mode;
    std::vector<Cell> cells;
    double kg, litres;
  };
  // Mode 0: 2 kg + 500 g = 2.5 kg beside 3 l, and an amount without a unit goes to the litres.
  // Mode 1: 0.5 l * 1.2 + 2 kg = 2.6 kg, then 1 l * 1.4 + 1 l * 1 = 2.4 kg. Mode 2: 3 kg / 1.5 + 1
  // l = 3 l. Mode 5 adds nothing to either side.
  const std::vector<Case> cases = {
      // by unit: a mass never goes to the litres
      {0, {{"2", "kg", ""}, {"3", "l", ""}, {"500", "g", ""}}, 2.5, 3},
      {0, {{"4", "", ""}}, 0, 4},
      // all in kilograms: volumes through the density (upper end of a range, 0 counts as 1)
      {1, {{"500", "ml", "1.2"}, {"2", "kg", ""}}, 2.6, 0},
      {1, {{"1", "l", "0.8-1.4"}, {"1", "l", "0"}}, 2.4, 0},
      // all in litres: masses through the density
      {2, {{"3", "kg", "1.5"}, {"1", "l", ""}}, 0, 3},
      {5, {{"3", "kg", ""}}, 0, 0},
  };
  for (const auto& c : cases) {
    // Sums pile up in the record, so each case starts with a new one.
    TSumarizationRecord r;
    TColViewItem summed;
    summed.Key = "voc";
    summed.Sum = true;
    ASSERT_TRUE(InitSumarization(r, {summed}));
    for (const auto& cell : c.cells)
      AddCellToSumarization(r, cell.value, cell.unit, cell.density, "voc", 0, c.mode, ldtable0, 1, {});
    EXPECT_NEAR(r.Rows[0].Kg, c.kg, 1e-9) << "mode " << c.mode;
    EXPECT_NEAR(r.Rows[0].Litres, c.litres, 1e-9) << "mode " << c.mode;
    EXPECT_EQ(r.HasKg, c.kg > 0);
    EXPECT_EQ(r.HasLitres, c.litres > 0);
  }
}

TEST(Sums, UnsummedColumnsEmptyValuesAndWorkplaceColumns) {
  TSumarizationRecord r;
  TColViewItem a, b;
  a.Sum = false;
  b.Sum = true;
  // The record gets a row for each view column, summed or not, so the column index passed below is
  // also the index into Rows: b is row 1 although it is the sole summed column.
  EXPECT_TRUE(InitSumarization(r, {a, b}));
  AddCellToSumarization(r, "5", "kg", "", "voc", 0, 0, ldtable0, 1, {});  // not summed
  AddCellToSumarization(r, "", "kg", "", "voc", 1, 0, ldtable0, 1, {});   // empty
  AddCellToSumarization(r, "5", "kg", "", "voc", 7, 0, ldtable0, 1, {});  // no such column
  EXPECT_FALSE(HasSumarization(r));
  // the column of a workplace amount, in the item's unit
  AddCellToSumarization(r, R"([["12","3","1"],["15","4","1"]])", "g", "", "rsp", 1, 0, ldtable0, 1, {});
  // The second number of each entry is added, 3 + 4 = 7 g = 0.007 kg; the third plays no part.
  EXPECT_NEAR(r.Rows[1].Kg, 0.007, 1e-12);
  EXPECT_TRUE(HasSumarization(r));
  TSumarizationRecord none;
  // False tells the caller that no column is summed.
  EXPECT_FALSE(InitSumarization(none, {a}));
}

TEST_F(ViewExtractionTest, VisibleRowsAndColumnsInGridOrder) {
  TBasicData* msds = Open(ldMSDS);
  ASSERT_NE(msds, nullptr);
  Grid({"nazev", "kod", "pozn"}, {{1, {"A", "k1", "x"}}, {2, {"B", "k2", "y"}}, {3, {"C", "k3", "z"}}});
  Hide("pozn");
  // Position alone sets the order in the report; Index still ties each column to its field, so kod
  // goes on reading field 1.
  tree.Columns[1].Position = 0;  // kod first
  tree.Columns[0].Position = 1;
  tree.Nodes[1].Filtered = true;
  // Node 2 is the row with id 3; its shown text must win over the stored "C".
  SetDataShowRow(tree.Nodes[2].Data, 0, "shown C");

  auto t = Extract(ldMSDS, "");
  ASSERT_EQ(t[0]->FieldCount(), 2);
  // Outside another language the report's fields are named by the grid captions, hence upper case.
  EXPECT_EQ(t[0]->FieldName(0), "KOD");
  EXPECT_EQ(t[0]->FieldName(1), "NAZEV");
  ASSERT_EQ(t[0]->RowCount(), 2);
  EXPECT_EQ(t[0]->GetID(1), 1);
  EXPECT_EQ(t[0]->GetID(2), 3);
  EXPECT_EQ(Column(*t[0], "NAZEV"), (std::vector<std::string>{"A", "shown C"}));
  EXPECT_EQ(t[0]->FieldType(0), TFieldType::Text);
  EXPECT_EQ(t[1]->RowCount(), 0);  // not a register table: no totals

  // with ids: only those of the visible rows, in the grid's order
  t = Extract(ldMSDS, "", {3, 2, 1});
  // The order of the ids does not matter, and id 2 stays out because its node is filtered.
  EXPECT_EQ(t[0]->GetIDArray(), (std::vector<int64_t>{1, 3}));
  t = Extract(ldMSDS, "", {2});
  EXPECT_EQ(t[0]->RowCount(), 0);
}

TEST_F(ViewExtractionTest, ShownTextsAreFilledAndKept) {
  Open(ldMSDS);
  // The second routine is the one for stored values. This one writes key and value into its text,
  // so the expectations show which cells went through it.
  TStaticVTAction::Install({},
                           [](const RawUTF8& v, LoadData, const RawUTF8& key, int, int64_t) {
                             return QString::fromStdString("<" + key + ":" + v + ">");
                           },
                           {});
  Grid({"nazev", "kod"}, {{1, {"A", "k1"}}, {2, {"B", "k2"}}});
  SetDataShowRow(tree.Nodes[1].Data, 0, "mine");
  auto t = Extract(ldMSDS, "");
  EXPECT_EQ(Column(*t[0], "NAZEV"), (std::vector<std::string>{"<nazev:A>", "mine"}));
  // row 2 had a shown text, so it was not filled: its other cell comes from the value routine
  EXPECT_EQ(Column(*t[0], "KOD"), (std::vector<std::string>{"<kod:k1>", "<kod:k2>"}));
  ASSERT_NE(FindDataShowRow(tree.Nodes[0].Data, 1), nullptr);  // stays with the row
  // The text made for this cell went to the report but was not stored on the row.
  EXPECT_EQ(FindDataShowRow(tree.Nodes[1].Data, 1), nullptr);
}

TEST_F(ViewExtractionTest, GridWithoutVisibleRowsGivesTheColumnNames) {
  Open(ldMSDS);
  Grid({"nazev", "kod"}, {{1, {"A", "k1"}}});
  tree.Nodes[0].Filtered = true;
  auto t = Extract(ldMSDS, "");
  EXPECT_EQ(t[0]->RowCount(), 0);
  ASSERT_EQ(t[0]->FieldCount(), 2);
  EXPECT_EQ(t[0]->FieldName(1), "KOD");
  // This time the grid has no nodes at all, not just filtered ones, and the list is a register
  // table.
  Grid({"nazev"}, {});
  t = Extract(ldtable0, "");
  EXPECT_EQ(t[0]->RowCount(), 0);
  EXPECT_EQ(t[1]->RowCount(), 0);
}

TEST_F(ViewExtractionTest, KilogramTotalInKilogramMode) {
  RegisterTable({"nazev", "voc", "jn", "hustota"}, {"voc"});
  Grid({"nazev", "voc", "jn", "hustota"}, {{1, {"A", "500", "ml", "1.2"}}, {2, {"B", "2", "kg", ""}}});
  // Hidden columns leave the report but still feed the sums: 500 ml * 1.2 = 0.6 kg, plus 2 kg,
  // needs both the unit and the density.
  Hide("jn");
  Hide("hustota");
  auto t = Extract(ldtable0, R"({"RoundIndex":1,"Round":2})");
  EXPECT_EQ(t[0]->RowCount(), 2);
  EXPECT_EQ(t[0]->FieldCount(), 2);
  ASSERT_EQ(t[1]->RowCount(), 1);  // no litre row
  // The totals table keeps all four view columns, the two hidden ones included, unlike the table
  // of rows.
  ASSERT_EQ(t[1]->FieldCount(), 4);
  EXPECT_EQ(t[1]->GetU(1, "voc"), Total(2.6));
  EXPECT_EQ(t[1]->GetU(1, "nazev"), "Celkem (Kg):");
  // A column with neither a total nor the label holds one space, not an empty text.
  EXPECT_EQ(t[1]->GetU(1, "jn"), " ");
}

TEST_F(ViewExtractionTest, TotalsInTheCallersFormats) {
  RegisterTable({"nazev", "voc", "jn"}, {"voc"});
  Grid({"nazev", "voc", "jn"}, {{1, {"A", "500", "g"}}, {2, {"B", "2.1", "kg"}}});
  // 500 g + 2.1 kg = 2.6 kg. The total is padded on the left to eight characters, and its decimal
  // sign comes from the formats passed in; Extract is bypassed because it fixes them to the local
  // ones.
  for (const auto& [formats, shown] :
       {std::pair{CzechFormatSettings(), "    2,60"}, std::pair{EnglishFormatSettings(), "    2.60"}}) {
    SCOPED_TRACE(shown);
    std::vector<std::unique_ptr<TSQLUlvekTableDB>> tables;
    BuildViewReportTable(tree, TTextContext{"", formats}, ldtable0, true, {}, R"({"RoundIndex":1,"Round":2})", tables);
    ASSERT_EQ(tables.size(), 2u);
    ASSERT_EQ(tables[1]->RowCount(), 1);
    EXPECT_EQ(tables[1]->GetU(1, "voc"), shown);
    EXPECT_EQ(tables[1]->GetU(1, "nazev"), "Celkem (Kg):");
  }
}

TEST_F(ViewExtractionTest, ByUnitNoKilogramsAreAddedIntoLitres) {
  RegisterTable({"voc", "nazev", "baleni", "jn"}, {"voc", "baleni"});
  Grid({"voc", "nazev", "baleni", "jn"},
       {{1, {"2", "A", "[1]", "kg"}}, {2, {"3", "B", "[2]", "l"}}, {3, {"500", "C", "[0]", "g"}}});
  auto t = Extract(ldtable0, "");  // defaults: by unit, two decimals
  ASSERT_EQ(t[1]->RowCount(), 2);  // kilograms first, then litres
  EXPECT_EQ(Column(*t[1], "voc"), (std::vector<std::string>{Total(2.5), Total(3)}));
  // The bracketed number is summed on the side of its row's unit: 1 + 0 for the rows in kg and g,
  // 2 for the row in l.
  EXPECT_EQ(Column(*t[1], "baleni"), (std::vector<std::string>{Total(1), Total(2)}));
  // the label stands in the first column without a total
  EXPECT_EQ(Column(*t[1], "nazev"), (std::vector<std::string>{"Celkem (Kg):", "Celkem (l):"}));
  EXPECT_EQ(t[1]->GetID(1), 2);
}

TEST_F(ViewExtractionTest, BlankTotalsAndTheLabelPlace) {
  RegisterTable({"voc", "rsp"}, {"voc", "rsp"});
  Grid({"voc", "rsp"}, {{1, {"0", "[[12,3],[15,4],[20,5]]"}}, {2, {"-1", ""}}});
  // Workplaces 12 and 15 give 3 + 4 = 7, and the 5 of workplace 20 is left out. The voc column
  // adds up to -1, which is not above 0, so its total stays blank and the label can take its
  // place.
  auto t = Extract(ldtable0, R"({"RoundIndex":1,"Round":1,"SumAouSolo":true,"AouSolo":["12","15"]})");
  ASSERT_EQ(t[1]->RowCount(), 1);
  EXPECT_EQ(t[1]->GetU(1, "voc"), "Celkem (Kg):");  // nothing above 0 here
  EXPECT_EQ(t[1]->GetU(1, "rsp"), Total(7, 1));
  // ids limit the sums as well
  t = Extract(ldtable0, R"({"RoundIndex":1})", {2});
  // Row 2 alone has -1 and an empty amount, so neither unit has a sum above 0 and no total row is
  // made.
  EXPECT_EQ(t[1]->RowCount(), 0);
}

TEST_F(ViewExtractionTest, CaptionsInAnotherLanguage) {
  Open(ldMSDS);
  Open(ldExtTranslator);
  int requests = 0;
  // Answers the request for captions by inserting a translation row whose "cols" pairs a key with
  // its caption; kod is left out on purpose of the fallback below. True reports that the rows have
  // arrived.
  all->RequestIntoTable = [&](LoadData target, const RawUTF8&, const json&, const RawUTF8& language) {
    ++requests;
    if (target != ldExtTranslator || language != "EN") return false;
    Insert(all->GetObject(ldExtTranslator), 1,
           {{"n", "msds"}, {"typ", 1}, {"cols", R"([["nazev","Name"],["pozn","Note"]])"}}, "EN");
    return true;
  };
  Grid({"nazev", "kod"}, {{1, {"A", "k1"}}});
  auto t = Extract(ldMSDS, "", {}, "EN");
  ASSERT_EQ(t[0]->FieldCount(), 2);
  EXPECT_EQ(t[0]->FieldName(0), "Name");
  EXPECT_EQ(t[0]->FieldName(1), "KOD");  // found nowhere: the header's text
  EXPECT_EQ(t[0]->GetU(1, "Name"), "A");
  // The caption missing for kod did not set off a second request.
  EXPECT_EQ(requests, 1);
  // the current language needs no request
  t = Extract(ldMSDS, "", {}, "CZ");
  EXPECT_EQ(t[0]->FieldName(0), "NAZEV");
  EXPECT_EQ(requests, 1);
}

TEST_F(ViewExtractionTest, PictogramCellsWithoutHazardDataAreEmpty) {
  switches->Ghs = true;
  RegisterTable({"nazev", "ghs"}, {});
  Grid({"nazev", "ghs"}, {{1, {"A", ""}}});
  auto t = Extract(ldtable0, "");
  ASSERT_EQ(t[0]->RowCount(), 1);
  // With the switch on, an empty code list gives an empty cell and not an image marker without
  // codes.
  EXPECT_EQ(t[0]->GetU(1, "GHS"), "");
  EXPECT_EQ(t[1]->RowCount(), 0);  // no summed column
}

TEST_F(ViewExtractionTest, PictogramCellsBecomeImageMarkers) {
  switches->Ghs = true;
  SetAppState(state.get());
  test::PutHazardRows(*state, *all);
  RegisterTable({"nazev", "ghs"}, {});
  // the item's own "ghs" switch chooses every pictogram or the marked ones
  TBasicData* table = all->GetObject(ldtable0);
  // The switch is read from the stored item, so the ids here must equal the row ids of the grid
  // below.
  Insert(table, 1, {{"nazev", "A"}, {"ghs", 1}});
  Insert(table, 2, {{"nazev", "B"}, {"ghs", 0}});
  Insert(table, 3, {{"nazev", "C"}, {"ghs", 1}});
  Insert(table, 4, {{"nazev", "D"}, {"ghs", 1}});
  Grid({"nazev", "ghs"}, {{1, {"A", R"(["H410","H314","H315"])"}},
                          {2, {"B", R"(["H410","H225"])"}},
                          {3, {"C", R"(["EUH066"])"}},
                          {4, {"D", ""}}});
  auto t = Extract(ldtable0, "");
  ASSERT_EQ(t[0]->RowCount(), 4);
  // codes in the pictogram order of the hazard tables
  EXPECT_EQ(Column(*t[0], "GHS"), (std::vector<std::string>{"#imageGHS05;GHS07;GHS09", "#imageGHS02;GHS09", "", ""}));
}

TEST_F(ViewExtractionTest, CompositionNamesInAnotherLanguage) {
  state->SetLanguage("CZ");
  SetAppState(state.get());
  RegisterTable({"sl", "nazev"}, {});
  TBasicData* table = all->GetObject(ldtable0);
  // Each pair in "items" starts with the id of a substance, here rows 5 and 7 of ldEccs inserted
  // below.
  Insert(table, 1, {{"nazev", "A"}, {"items", R"([[5,"10-20"],[7,"3"]])"}});
  Insert(table, 2, {{"nazev", "B"}, {"items", R"([[7,"1"]])"}});
  Insert(table, 3, {{"nazev", "C"}, {"items", "[]"}});
  Insert(Open(ldEccs), 5, {{"t", "etanol"}});
  Insert(Open(ldEccs), 7, {{"t", "aceton"}});
  // rows of another language come from the server into the scratch table
  Open(ldLngTemp);
  std::vector<std::string> tablesAsked;
  all->RequestIntoTable = [&](LoadData target, const RawUTF8&, const json& data, const RawUTF8& language) {
    if (target != ldLngTemp || language != "EN") return false;
    tablesAsked.push_back(data.value("t", std::string()));
    TBasicData* scratch = all->GetObject(ldLngTemp);
    // The id is given twice, as the row's own id and in the "rowid" field.
    Insert(scratch, 5, {{"t", "ethanol"}, {"rowid", 5}}, "EN");
    Insert(scratch, 7, {{"t", "acetone"}, {"rowid", 7}}, "EN");
    return true;
  };
  Grid({"sl", "nazev"}, {{1, {"etanol, aceton", "A"}}, {2, {"aceton", "B"}}, {3, {"", "C"}}});
  auto t = Extract(ldtable0, "", {}, "EN");
  ASSERT_EQ(t[0]->RowCount(), 3);
  // The names are put together again from "items", in its order and joined by a comma without a
  // space. The grid's text has a space after the comma, which tells a rebuilt cell from a kept
  // one.
  EXPECT_EQ(Column(*t[0], "SL"), (std::vector<std::string>{"ethanol,acetone", "acetone", ""}));
  EXPECT_FALSE(tablesAsked.empty());
  // in the current language the shown text stays
  t = Extract(ldtable0, "", {}, "CZ");
  EXPECT_EQ(Column(*t[0], "SL"), (std::vector<std::string>{"etanol, aceton", "aceton", ""}));
}

}  // namespace
}  // namespace ulvek
