// The data of the all-files, comparison, amounts and inspection reports over
// small tables: the search values by column kind, the side-by-side files,
// the summed amounts of substances and the mismatches an inspection finds.

#include <gtest/gtest.h>

#include "data/store/QueryResult.h"
#include "modules/reportdata/AllFilesReportData.h"
#include "modules/reportdata/AmountReportData.h"
#include "modules/reportdata/CompareReportData.h"
#include "modules/reportdata/InspectReportData.h"
#include "reports/engine/ReportPreview.h"
#include "tests/hazard/CatalogueFixture.h"
#include "tests/support/HazardRows.h"

namespace ulvek::test {
namespace {

using Cells = std::vector<std::vector<std::string>>;

// The printed cells of a result (the row number kept apart comes first).
Cells ShownCells(const TSQLUlvekTableDB& result) {
  Cells rows;
  // Rows of the result count from 1 up to and including RowCount, while columns count from 0 and
  // stop before FieldCount, so the two loops need different bounds.
  for (int r = 1; r <= result.RowCount(); ++r) {
    std::vector<std::string> row = {std::to_string(result.GetID(r))};
    for (int c = 0; c < result.FieldCount(); ++c) row.emplace_back(result.GetU(r, c));
    rows.push_back(std::move(row));
  }
  return rows;
}

// Flattens the rows into one list of cells in row order, as FromCells takes the column names and a
// single cell list. Each row must therefore hold as many cells as there are names: one cell too
// few would shift all later cells by a column. An empty string is passed as a present, empty value
// and not as a missing optional.
std::unique_ptr<TSQLUlvekTableDB> CellsTable(std::vector<std::string> names, const Cells& rows) {
  std::vector<std::optional<std::string>> cells;
  for (const auto& row : rows)
    for (const auto& c : row) cells.emplace_back(c);
  return TSQLUlvekTableDB::FromCells(std::move(names), std::move(cells));
}

// Hazard statements with their pictograms, the safety-card list (H300/H310,
// H314), substances 1 (ethanol), 2 (toluene), 3 (water without CAS) and the
// national limits of ethanol (row 11) and toluene (rows 12 and 13).
class ReportBuildersTest : public CatalogueFixture {
 protected:
  // The base set-up runs first because the lines after it dereference state and all, which this
  // class does not create itself. The tests below rely on the row numbers given here, such as
  // substance 1 in an item's composition or limit row 11 in an inspection.
  void SetUp() override {
    CatalogueFixture::SetUp();
    state->SetLanguage("CZ");
    PutHazardRows(*state, *all);
    Substance(1, {{"t", "Ethanol"}, {"c", "64-17-5"}, {"e", "200-578-6"}, {"i", "603-002-00-5"}, {"r", "01-2119457610"}});
    Substance(2, {{"t", "Toluen"}, {"c", "108-88-3"}, {"e", "203-625-9"}, {"i", "601-021-00-3"}});
    Substance(3, {{"t", "Voda"}, {"c", ""}, {"e", "231-791-2"}});
    TBasicData* limits = Open(ldPelNpk);
    Insert(limits, 11, {{"t", "Ethanol"}, {"cas", "64-17-5"}, {"pel", "1000"}, {"npk", "3000"}});
    Insert(limits, 12, {{"t", "Toluen"}, {"cas", "108-88-3"}, {"pel", "192"}, {"npk", "384"}});
    // A row with a dash for its CAS number, the kind of entry that the limit comparison has to
    // pass over.
    Insert(limits, 14, {{"t", "Prach"}, {"cas", "-"}, {"pel", "-"}, {"npk", "10"}});
    TBasicData* translator = Open(ldTranslator);
    // The inspection takes its wording from this row by position: 0 labels the safety-card
    // finding, 1 the missing classification, 2 the flammability class and 3 the limits. The three
    // % signs of entry 2 are filled in order with class, flash point and boiling point, giving
    // "Třída I. (vzplanutí 30, var 90)".
    Insert(translator, 501,
           {{"n", "btn_repinspection"},
            {"t", "Podklady pro kontrolu"},
            {"v", json::array({"Karta", "Klasifikace", "Třída % (vzplanutí %, var %)", "Limity"})}});
    // The position in the list is the class number, with an empty name at 0. The names end at
    // number 3, so a higher class number has nothing to be compared with.
    Insert(translator, 502, {{"n", "cmb_trida_horlavosti"}, {"v", json::array({"", "I.", "II.", "III."})}});
    Insert(translator, 503, {{"n", "yes"}, {"t", "Ano"}});
    Insert(translator, 504, {{"n", "no"}, {"t", "Ne"}});
  }
};

// A column's search value comes from the picked data or from the shown text, depending on its
// kind, so each case supplies both and the expected value tells which one was used.
TEST_F(ReportBuildersTest, TheSearchValueOfEachColumnKind) {
  struct Case {
    const char* Name;
    int Kind;
    const char* Data;
    const char* Text;
    const char* Expected;
  };
  // Data such as "[2]" counts the picked entries from 1, and for kind 5 the second entry is "no",
  // which is searched as 0. For kind 13 the statements of both pictograms are merged into one
  // list. Kind 18 trims the typed text and ends a Roman class with exactly one dot, so " I " and
  // "II.." become "I." and "II.", while "4" passes unchanged.
  const Case cases[] = {
      {"statements as picked", 1, R"(["H350"])", "H350", R"(["H350"])"},
      {"a producer's id as picked", 4, "[3907]", "Chemie", "[3907]"},
      {"yes keeps the picked data", 5, "[1]", "Ano", "[1]"},
      {"no is searched as 0", 5, "[2]", "Ne", "0"},
      {"a name as typed", 10, "", "lak", "lak"},
      {"the pictograms' statements", 13, "[2,7]", "GHS 02, GHS 07", R"(["H225","H226","H315"])"},
      {"a Roman class with two dots keeps one", 18, "", "II..", "II."},
      {"a Roman class without a dot gets one", 18, "", " I ", "I."},
      {"a class without I as typed", 18, "", "4", "4"},
      {"a product id as typed", 19, "", "30", "30"},
  };
  for (const Case& c : cases) {
    // The cases share one assertion line, so the trace is what names the failing case.
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(AllFilesSearchValue(c.Kind, c.Data, QString::fromUtf8(c.Text)), c.Expected);
  }
}

TEST_F(ReportBuildersTest, TheColumnKindsPickFromTheirTables) {
  // Kinds 5 and 13 answer ldTemp, and they are the two whose entries are read from
  // AllFilesLocalList further down. Kind 18 has no list to pick from and yet is not a text search
  // either, unlike 10 and 19.
  const std::pair<int, LoadData> cases[] = {{1, ldGHSHP},  {3, ldClass},  {5, ldTemp},   {8, ldEccs},
                                            {10, ldNone},  {11, ldState}, {13, ldTemp},  {17, ldStatusL},
                                            {18, ldNone},  {19, ldNone},  {0, ldNone},   {20, ldNone}};
  for (const auto& [kind, list] : cases) EXPECT_EQ(AllFilesPickList(kind), list) << "kind " << kind;
  EXPECT_TRUE(AllFilesTextSearch(10));
  EXPECT_TRUE(AllFilesTextSearch(19));
  EXPECT_FALSE(AllFilesTextSearch(18));
  // An assertion that stops the test, because the next line reads entry 1 and a shorter list would
  // be read past its end. The list counts from 0, so pictogram 02 stands at position 1.
  ASSERT_EQ(AllFilesLocalList(13, "CZ").size(), 9u);
  EXPECT_EQ(json::parse(AllFilesLocalList(13, "CZ")[1]), (json{{"key", "ghs02"}, {"value", "GHS 02"}}));
  EXPECT_EQ(json::parse(AllFilesLocalList(5, "CZ")[1]), (json{{"key", "no"}, {"value", "Ne"}}));
}

TEST_F(ReportBuildersTest, ALongSubtitleIsCutAndWrappedAfterCommas) {
  QStringList parts;
  for (int i = 0; i < 40; ++i) parts << QStringLiteral("H%1").arg(300 + i);
  const QString text = parts.join(QStringLiteral(", "));  // 198 characters
  // Makes sure that the sample is longer than the limit of 130, since otherwise nothing would be
  // cut and the checks below would prove nothing.
  ASSERT_GT(text.size(), 130);
  const QString shown = AllFilesSubtitle(text);
  const QStringList lines = shown.split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 2) << shown.toStdString();
  for (const QString& line : lines) EXPECT_LE(line.size(), 69) << line.toStdString();
  EXPECT_TRUE(lines.last().endsWith(QStringLiteral(" ..."))) << shown.toStdString();
  // The cut keeps 126 characters and adds the four of " ...", which makes 130. With six characters
  // for each code and its separator, 126 is exactly 21 codes. Breaks and spaces are removed on
  // both sides, so the check does not depend on what the wrapping does with the space at a break.
  EXPECT_EQ(QString(shown).remove(QStringLiteral("\r\n")).remove(QLatin1Char(' ')),
            QString(text.left(126) + QStringLiteral(" ...")).remove(QLatin1Char(' ')));
  // A short subtitle comes back unchanged, without dots or a line break.
  EXPECT_EQ(AllFilesSubtitle(QStringLiteral("Výrobce: Chemie")), QStringLiteral("Výrobce: Chemie"));
}

// Products are matched by prod_id and not by name: product 1 is called differently in the two
// files, yet it fills one row under the name from file 0.
TEST_F(ReportBuildersTest, TheComparisonPutsFilesSideBySide) {
  struct Case {
    const char* Name;
    const char* Key;
    bool DifferingOnly;
    Cells Expected;
  };
  // file 0 and file 1; product 3 only in file 0, product 4 only in file 1
  const auto first = CellsTable({"prod_id", "nazev_prod", "aou"}, {{"1", "Ethanol", "[[1,1.5,0,0]]"},
                                                             {"2", "Aceton", "[[1,2,0,0],[2,3,1,0]]"},
                                                             {"3", "Louh", "[[1,4,0,0]]"}});
  const auto second = CellsTable({"prod_id", "nazev_prod", "aou"}, {{"1", "Líh", "[[7,1.50,0,0]]"},
                                                              {"2", "Aceton", "[[1,6,0,0]]"},
                                                              {"4", "Barva", "[[1,1,0,0]]"}});
  // The key "rsp" adds up the second number of each entry and "skl" the third, so Aceton's
  // [[1,2,0,0],[2,3,1,0]] gives 2 + 3 = 5 and 0 + 1 = 1. Ethanol has 1.5 in one file and 1.50 at
  // another workplace in the other; the formatted sums agree, so it is no difference. A product
  // absent from a file gets an empty cell, which differs even from 0.0000, as Louh shows under
  // "skl".
  const Case cases[] = {
      {"all products",
       "rsp",
       false,
       {{"1", "1", "Ethanol", "  1.5000", "  1.5000"},
        {"2", "2", "Aceton", "  5.0000", "  6.0000"},
        {"3", "3", "Louh", "  4.0000", ""},
        {"4", "4", "Barva", "", "  1.0000"}}},
      {"only the differing, numbered as all",
       "rsp",
       true,
       {{"2", "2", "Aceton", "  5.0000", "  6.0000"}, {"3", "3", "Louh", "  4.0000", ""}, {"4", "4", "Barva", "", "  1.0000"}}},
      {"the stored amount", "skl", true, {{"2", "2", "Aceton", "  1.0000", "  0.0000"}, {"3", "3", "Louh", "  0.0000", ""},
                                          {"4", "4", "Barva", "", "  0.0000"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Collecting adds to the records, so each case starts with empty ones.
    TCompareRecords records;
    // The second argument is the file's column and the third the number of files. The raw "aou"
    // text is collected here, and the key that turns it into an amount is applied later by
    // CompareRecordsTable.
    CollectCompareRows(records, 0, 2, *first, "aou");
    CollectCompareRows(records, 1, 2, *second, "aou");
    const auto result = CompareRecordsTable(records, 2, c.Key, "CZ", nullptr, c.DifferingOnly);
    EXPECT_EQ(ShownCells(*result), c.Expected);
  }
  // An empty value and a list that does not parse are shown as empty and not as zero, so they
  // cannot be taken for a real amount of 0. A key that is not an amount passes its text through.
  EXPECT_EQ(FormatCompareValue("", "rsp", "CZ"), "");
  EXPECT_EQ(FormatCompareValue("not a list", "prmn", "CZ"), "");
  EXPECT_EQ(FormatCompareValue("Ethanol", "nazev_prod", "CZ"), "Ethanol");
}

TEST_F(ReportBuildersTest, ThreeComparedFilesShareHalfThePage) {
  auto preview = std::make_unique<TReportPreview>(nullptr, QString(), nullptr, true, QString(), nullptr, "CZ", all.get());
  SetupComparePreview(*preview, {"a", "b", "c"}, "rsp", "CZ");
  // The three file columns get 16 each, together 48, beside the fixed 10 and 40 of the first two,
  // so the whole row takes 98.
  EXPECT_EQ(preview->ColumnWidths, (std::vector<int>{10, 40, 16, 16, 16}));
  EXPECT_EQ(preview->Subtitle.count(QStringLiteral("\r\n")), 1);
}

TEST_F(ReportBuildersTest, TheAmountsOfSubstancesAndOfOneSubstance) {
  // The compositions hold the substance number and its percentage, where "10-20" counts with its
  // upper bound 20. Item E has an unreadable stock list, composition, unit and density; it must
  // add nothing and must not stop the other items from being counted.
  const std::vector<std::string> names = {"prod_id", "nazev_prod", "stav_pouzivani", "aou", "items", "jn", "hustota"};
  // A: 10 l at 1,2-1,4 -> 14 kg; B: 10 l without density -> 10 kg; C: 500 g counted as 500; D: state 2
  const auto items = CellsTable(names, {{"A", "Ředidlo", "1", "[[1,6,0,0],[2,4,0,0]]", R"([[2,"10-20",0],[1,"50",0]])", "l", "1,2-1,4"},
                                   {"B", "Líh", "1", "[[2,10,0,0]]", R"([[1,"100",0]])", "l", ""},
                                   {"C", "Vzorek", "1", "[[1,500,0,0]]", R"([[2,"2",0]])", "g", ""},
                                   {"D", "Sklad", "2", "[[1,100,0,0]]", R"([[1,"100",0]])", "kg", ""},
                                   {"E", "Vadný", "1", "not json", "nor this", "zz", "x"}});
  struct Case {
    const char* Name;
    const char* Workplaces;
    const char* States;
    const char* Substance;
    double Minimum;
    Cells Expected;
  };
  // Filtering leaves the row numbers as they were: ethanol keeps 2 when toluene's 12.8 fails to
  // exceed a minimum of 12.8. With one substance chosen the number is the item's position, so D
  // stays 4 although C holds no ethanol. The minimum of 10 is then not held against the last
  // column, as A is kept with 7.00, and B shows that a value equal to the minimum is enough.
  const Case cases[] = {
      // toluene: 14 x 20 % + 500 x 2 % = 12.8; ethanol: 14 x 50 % + 10 + 100 = 117
      {"every substance above 0", "", "", "", 0,
       {{"1", "", "203-625-9", "108-88-3", "Toluen", "   12.80"}, {"2", "01-2119457610", "200-578-6", "64-17-5", "Ethanol", "  117.00"}}},
      {"strictly above the minimum", "", "", "", 12.8, {{"2", "01-2119457610", "200-578-6", "64-17-5", "Ethanol", "  117.00"}}},
      {"usage state 1 only", "", "[1]", "", 0,
       {{"1", "", "203-625-9", "108-88-3", "Toluen", "   12.80"}, {"2", "01-2119457610", "200-578-6", "64-17-5", "Ethanol", "   17.00"}}},
      // workplace 2 keeps A and B, each with its whole quantity
      {"a workplace counts the whole item", "[2]", "", "", 0,
       {{"1", "", "203-625-9", "108-88-3", "Toluen", "    2.80"}, {"2", "01-2119457610", "200-578-6", "64-17-5", "Ethanol", "   17.00"}}},
      {"one substance, at least the minimum", "", "", "[1]", 10,
       {{"1", "A", "Ředidlo", "   14.00", "   50.00", "    7.00"}, {"2", "B", "Líh", "   10.00", "  100.00", "   10.00"},
        {"4", "D", "Sklad", "  100.00", "  100.00", "  100.00"}}},
      {"one substance, the upper bound", "", "", "[2]", 0.0000000001,
       {{"1", "A", "Ředidlo", "   14.00", "   20.00", "    2.80"}, {"3", "C", "Vzorek", "  500.00", "    2.00", "   10.00"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto result = AmountRowsTable(*items, c.Workplaces, c.States, c.Substance, "CZ", nullptr, c.Minimum);
    EXPECT_EQ(ShownCells(*result), c.Expected);
  }
  // The en dash is read as a range just like the hyphen of item A, and the upper density counts:
  // 10 x 1.4 = 14.
  EXPECT_DOUBLE_EQ(AmountItemQuantity("[[1,10,0,0]]", "l", "1,2–1,4"), 14);
  // A density of 0 is treated as not given, since multiplying by it would turn the quantity into
  // 0.
  EXPECT_DOUBLE_EQ(AmountItemQuantity("[[1,10,0,0]]", "ml", "0"), 10);
  EXPECT_DOUBLE_EQ(AmountItemQuantity("[[1,10,0,0]]", "ks", "2"), 10) << "an unknown unit stays as it is";
  // For nested lists only the first number of each entry is compared, so 7 is found here, while
  // the 1 in [[3,1,0,0]] below is an amount and no match. A plain list separated by semicolons is
  // accepted too.
  EXPECT_TRUE(ValueInList("[[3,1,0,0],[7,2,0,0]]", {"9", "7"}));
  EXPECT_TRUE(ValueInList("4;5", {"5"}));
  EXPECT_FALSE(ValueInList("[[3,1,0,0]]", {"1"}));
}

TEST_F(ReportBuildersTest, TheInspectionNumbersItsFindingsAcrossChecks) {
  // X: a statement without its class, a flag the statements do not need,
  //    limits missing for its ethanol, class I typed for flash point 30 (II.);
  // Y: everything in order (the water's missing CAS number is no mismatch);
  // Z: class number 5 is beyond the names: no finding.
  const auto rows = CellsTable({"ID", "data"},
                          {{"1", R"({"prod_id":"X","nazev_prod":"Lak","h":["H225","H315"],"class":["H225"],"bkneed":1,
                                    "items":[[1,"50",0]],"exp_limit":[],"expozice":[],"skupenstvi":2,
                                    "vzplanuti":"30","bVaru":"90","trida_horlavosti":"I."})"},
                           {"2", R"({"prod_id":"Y","nazev_prod":"Líh","h":["H225"],"class":["H225"],"bkneed":0,
                                    "items":[[1,"90",0],[3,"10",0]],"exp_limit":[11],"expozice":[11],"skupenstvi":2,
                                    "vzplanuti":"12","bVaru":"78","trida_horlavosti":"I."})"},
                           {"3", R"({"prod_id":"Z","nazev_prod":"Plyn","h":["H225"],"class":["H225"],"items":[],
                                    "skupenstvi":[2],"vzplanuti":"-5","bVaru":"20","trida_horlavosti":"I."})"},
                           {"4", "{}"}});
  // The default checks are used unchanged, and the findings below come from several of them. This
  // local name hides the fixture's member all within the test.
  TInspectChecks all;
  const auto found = InspectRowsTable(*rows, false, all, "CZ", nullptr);
  // H225 stands in both lists of X and is not reported; H315 is missing from "class" and is. The
  // numbers run on through the different checks of an item. The empty document of row 4 gives no
  // finding and no failure.
  const Cells expected = {{"1", "X", "Lak", "<b>H315</b>: Klasifikace", "h"},
                          {"2", "X", "Lak", "<b>Ano</b>: Karta", "bkneed"},
                          {"3", "X", "Lak", "exp_limit: Limity", "exp_limit"},
                          {"4", "X", "Lak", "expozice: Limity", "expozice"},
                          {"5", "X", "Lak", "Třída I. (vzplanutí 30, var 90)", "trida_horlavosti"}};
  EXPECT_EQ(ShownCells(*found), expected);
  // library rows: no safety-card check, no product id column
  const auto library = InspectRowsTable(*rows, true, all, "CZ", nullptr);
  // The five findings less the safety-card one leave four. Without the product id each column
  // moves one to the left, so the finding's text is read from column 1 and its key from column 2.
  ASSERT_EQ(library->RowCount(), 4);
  EXPECT_EQ(std::string(library->GetU(1, 1)), "<b>H315</b>: Klasifikace");
  for (int r = 1; r <= library->RowCount(); ++r) EXPECT_NE(std::string(library->GetU(r, 2)), "bkneed");
  // only STEL / OEL: nothing
  TInspectChecks stelOnly{false, false, false, false, true};
  EXPECT_EQ(InspectRowsTable(*rows, false, stelOnly, "CZ", nullptr)->RowCount(), 0);
}

TEST_F(ReportBuildersTest, LimitsWithoutValidCasNumbersAreNoMismatch) {
  const TPelRecords ethanol = {{11, "Ethanol", "", "64-17-5", "1000"}};
  const TPelRecords dust = {{14, "Prach", "", "-", "-"}};
  const TPelRecords both = {{11, "Ethanol", "", "64-17-5", "1000"}, {14, "Prach", "", "-", "-"}};
  // The dust row is extra on one side, but without a CAS number it does not count, so the lists
  // are the same. The two negative checks below show that a missing ethanol row is noticed from
  // either side.
  EXPECT_TRUE(SameLimits(ethanol, both));
  EXPECT_TRUE(SameLimits(dust, {}));
  EXPECT_FALSE(SameLimits(ethanol, {}));
  EXPECT_FALSE(SameLimits({}, ethanol));
  // The second record has nothing but its row number 12, and that is enough to match the toluene
  // row.
  EXPECT_TRUE(SameLimits({{12, "Toluen", "", "108-88-3", "192"}}, {{12, "", "", "", ""}}));
}

}  // namespace
}  // namespace ulvek::test
