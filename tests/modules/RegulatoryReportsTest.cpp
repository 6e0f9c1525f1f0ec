// The data of the major-accident, water-hazard and environmental reports
// and of the waste identification sheet over small tables: the choice of
// qualifying entries, levels, tiers, listings and amount texts; the amounts
// per workplace and category; the totals by statement and category sets;
// the sheet's request body and document.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "data/store/QueryResult.h"
#include "modules/reportdata/AccidentReportData.h"
#include "modules/reportdata/EnvironmentReportData.h"
#include "modules/reportdata/IlnoSheetData.h"
#include "reports/engine/ReportPreview.h"
#include "server/RecordDocuments.h"
#include "reports/render/FontSubstitution.h"
#include "tests/hazard/CatalogueFixture.h"
#include "tests/support/TestSupport.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// The rows are flattened into one cell list in row order. FromCells gets the column names but no
// row count, so each row needs exactly one cell per name: a short row would shift the cells of the
// rows after it.
std::unique_ptr<TSQLUlvekTableDB> RegItemsTable(const TTexts& names, const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::optional<std::string>> cells;
  for (const auto& row : rows)
    for (const auto& c : row) cells.emplace_back(c);
  std::vector<std::string> columns(names.begin(), names.end());
  return TSQLUlvekTableDB::FromCells(std::move(columns), std::move(cells));
}

// An item row with the fields the accident report reads.
struct TRegItem {
  // Tests fill the leading fields by position, as in {"1", "Jed", "[[1, 0, 100, 0]]"}, so the
  // order prod, name, aou, h, cls must stay. The defaults describe a plain mixture in kg with
  // packages of 1, no statements and no classes. In aou each entry starts with the workplace id
  // and has the amount in third place.
  std::string prod, name, aou, h = "[]", cls = "[]", jn = "kg", density = "", substance = "0", items = "[]",
                                 rep = "[]", adr = "", baleni = "1", state = "1", zpsk = "";
  // The cells follow the order of AccidentItemFields(), which differs from the declaration order
  // above: items and cls come before h here. A field added to one list has to be added at the same
  // place in the other.
  std::vector<std::string> Cells() const {
    return {prod, name, aou, items, cls, h, substance, jn, density, rep, adr, baleni, state, zpsk};
  }
};

// Builds a limit row in memory for the two selection tests, which need no database. The last
// argument goes into vzplanuti, the field the UN number is matched against. accrisk stays unset,
// as the selection tests do not depend on it.
TAccidentRow RegRow(const char* v1, const char* v2, const char* code, const char* cls, double l, double l2,
                    const char* status = "", const char* un = "") {
  TAccidentRow r;
  r.v1 = v1;
  r.v2 = v2;
  r.acchcode = code;
  r.cls = cls;
  r.l = l;
  r.l2 = l2;
  r.status = status;
  r.vzplanuti = un;
  return r;
}

// ACCIDENT: toxic categories (group 0), flammable ones with the aerosols
// and a P5 entry (group 1), aquatic ones (group 2), a class-limited entry
// and one without limits (group 3), named methanol and a named gas in two
// variants. Catalogue: methanol (1), the gas (2), a substance of the
// excluded index (3), a substance without CAS (4).
class RegulatoryReportsTest : public CatalogueFixture {
 protected:
  // The rows are stored through Insert with explicit ids in separate ranges: limits from 3911000,
  // codes from 3911100, the translator text at 3911200. Tests add their own rows at free ids such
  // as 3911050 and 3911201, so new rows here must not grow into those.
  void SetUp() override {
    CatalogueFixture::SetUp();
    state->SetLanguage("CZ");
    TBasicData* acc = Open(ldAccident);
    int64_t id = 3911000;
    auto row = [&](const json& d) { Insert(acc, id++, d); };
    // With limits of 5 t and 20 t, H300 is the statement most tests use: 100 kg gives 0.1 / 5 =
    // 0.02 of the lower tier.
    row({{"v1", "H300"}, {"v2", "H300"}, {"acctyp", 0}, {"acchcode", "H1"}, {"class", "0"}, {"accrisk", 0}, {"l", 5}, {"l2", 20}});
    row({{"v1", "H301"}, {"v2", "H301"}, {"acctyp", 0}, {"acchcode", "H2"}, {"class", "0"}, {"accrisk", 0}, {"l", 50}, {"l2", 200}});
    row({{"v1", "H225"}, {"v2", "H225"}, {"acctyp", 0}, {"acchcode", "P5c"}, {"class", "0"}, {"accrisk", 1}, {"l", 5000}, {"l2", 50000}});
    row({{"v1", "H222"}, {"v2", "H222"}, {"acctyp", 0}, {"acchcode", "P3a"}, {"class", "0"}, {"accrisk", 1}, {"l", 150}, {"l2", 500}});
    row({{"v1", "H229"}, {"v2", "H229"}, {"acctyp", 0}, {"acchcode", "P3b"}, {"class", "0"}, {"accrisk", 1}, {"l", 5000}, {"l2", 50000}});
    row({{"v1", "H400"}, {"v2", "H400"}, {"acctyp", 0}, {"acchcode", "E1"}, {"class", "0"}, {"accrisk", 2}, {"l", 100}, {"l2", 200}});
    row({{"v1", "H411"}, {"v2", "H411"}, {"acctyp", 0}, {"acchcode", "E2"}, {"class", "0"}, {"accrisk", 2}, {"l", 200}, {"l2", 500}});
    // Class "3" ties this row to items that hold class 3, while "0" leaves a row open to items of
    // other classes. An item with H290 but without class 3 gets the whole report rejected.
    row({{"v1", "H290"}, {"v2", "H290"}, {"acctyp", 0}, {"acchcode", "O1"}, {"class", "3"}, {"accrisk", 3}, {"l", 100}, {"l2", 500}});
    // Both limits are zero, so a plain division by them is impossible; the test of the zero limit
    // covers how the ratio is shown.
    row({{"v1", "EUH014"}, {"v2", "EUH014"}, {"acctyp", 0}, {"acchcode", "O2"}, {"class", "0"}, {"accrisk", 3}, {"l", 0}, {"l2", 0}});
    // A named row: v1 holds the CAS number that is matched with the catalogue, not a statement.
    // Its accrisk 0 puts methanol into group 0, although its statement H225 has its category row
    // in group 1.
    row({{"v1", "67-56-1"}, {"v2", "H225"}, {"acctyp", 1}, {"acchcode", ""}, {"class", "0"}, {"accrisk", 0}, {"l", 500}, {"l2", 5000}});
    row({{"v1", "68476-85-7"}, {"v2", "H220"}, {"acctyp", 1}, {"class", "0"}, {"accrisk", 1}, {"l", 50}, {"l2", 200}, {"status", "C"}});
    row({{"v1", "68476-85-7"}, {"v2", "H220"}, {"acctyp", 1}, {"class", "0"}, {"accrisk", 1}, {"l", 40}, {"l2", 100}, {"status", "G"}});
    // A row with an empty v1 must not be taken for H300. With its limit of 1 t, 90 kg would give
    // 0.09 and reach level 1, where the level test expects 0.09 / 5 = 0.018 and level 0.
    row({{"v1", ""}, {"v2", "H300"}, {"acctyp", 0}, {"acchcode", "H1"}, {"class", "0"}, {"accrisk", 0}, {"l", 1}, {"l2", 1}});
    TBasicData* codes = Open(ldAccidentCode);
    int64_t c = 3911100;
    for (const auto& [n, t, o] : std::vector<std::tuple<const char*, const char*, int>>{
             {"H1", "Akutně toxické 1", 1}, {"H2", "Akutně toxické 2", 2}, {"P5c", "Hořlavé kapaliny", 10},
             {"P3a", "Aerosoly", 20}, {"P3b", "Aerosoly nehořlavé", 21}, {"E1", "Vodní 1", 5}, {"E2", "Vodní 2", 6},
             {"O1", "Ostatní", 30}, {"O2", "Ostatní bez limitu", 31}})
      Insert(codes, c++, {{"n", n}, {"t", t}, {"o", o}});
    Insert(Open(ldState), 1, {{"sid", 1}, {"t", "pevné"}});
    Insert(Open(ldState), 2, {{"sid", 2}, {"t", "kapalné"}});
    ClassRows();
    Substance(1, {{"t", "Methanol"}, {"c", "67-56-1"}, {"i", "603-001-00-X"}});
    Substance(2, {{"t", "Zkapalněný plyn"}, {"c", " 68476-85-7 "}});
    // This index number is on the excluded list, so an item made of the substance is judged by its
    // statements instead of by name.
    Substance(3, {{"t", "Vyloučená"}, {"c", "64-17-5"}, {"i", "017-002-01-X"}});
    Substance(4, {{"t", "Bez CAS"}, {"c", ""}});
    // t is the category text of named substances, and t2 stands in the CAS column of items that
    // are mixtures.
    Insert(Open(ldTranslator), 3911200, {{"n", "reportacctext"}, {"t", "Pojmenovaná látka"}, {"t2", "Směs"}});
  }

  // The report of items of one file; out receives the totals.
  std::optional<json> Report(const std::vector<TRegItem>& items, TRepOut* out = nullptr, const TTexts& workplaces = {},
                             QString* rejected = nullptr, int amountDecimals = 2, int sumDecimals = 3) {
    std::vector<std::vector<std::string>> rows;
    for (const TRegItem& i : items) rows.push_back(i.Cells());
    // The table is kept in the fixture because the document call receives a bare pointer to it.
    // Each call replaces the table of the call before.
    table = RegItemsTable(AccidentItemFields(), rows);
    TFileItemInfo info;
    info.Workplaces = workplaces;
    // The decimals shape the texts in columns 8 (tonnes) and 9 (ratio) of a row; the sums in out
    // are compared as numbers.
    info.AmountDecimals = amountDecimals;
    info.SumDecimals = sumDecimals;
    // The info is prepared after the workplaces and decimals are set and before the document is
    // built from it.
    PrepareAccidentInfo(info, "CZ");
    TAccidentLookups lookups = LocalAccidentLookups("CZ");
    // Replaces the lookup of UN numbers, so that the tests need no table for it: adr "9" gives
    // 1075, other values give an empty text.
    lookups.UNNumber = [](const RawUTF8& adr) { return adr == "9" ? RawUTF8("1075") : RawUTF8(); };
    QString why;
    // The label "Sklad" names the item file and comes back at the start of a rejection message. An
    // empty result means that there was nothing to report or that the report was rejected; only
    // the second case fills why.
    auto doc = AccidentReportDocument({{"soubor", QStringLiteral("Sklad"), table.get()}}, info, lookups, {}, &why, out);
    // Overwritten on each call, so a successful report leaves the caller's text empty.
    if (rejected) *rejected = why;
    return doc;
  }

  // Owns the rows of the latest Report call.
  std::unique_ptr<TSQLUlvekTableDB> table;
};

TEST_F(RegulatoryReportsTest, CombinedStatementsAreSplitIntoSingleCodes) {
  // The letter before the first number carries over to the numbers after each slash, so H300/310
  // becomes H300 and H310. Blanks inside a code are dropped. Text that is no JSON is not lost but
  // taken as one code, which is why "not json" comes back as "notjson".
  const std::pair<const char*, TTexts> cases[] = {
      {R"(["H300/310"])", {"H300", "H310"}},
      {R"(["H300/310/330", "H400"])", {"H300", "H310", "H330", "H400"}},
      {R"([" H 225 "])", {"H225"}},
      {R"(["EUH014"])", {"EUH014"}},
      {"[]", {}},
      {"", {}},
      {"not json", {"notjson"}},
  };
  for (const auto& [h, expected] : cases) EXPECT_EQ(ExpandHazardCodes(h), expected) << h;
  // Each number n sets bit n - 1: [1,3] gives 1 + 4 = 5, and the texts "4" and "5" give 8 + 16 =
  // 24. A number out of range, such as 9, and a text that is no number set nothing.
  EXPECT_EQ(AccidentReportFlags("[1,3]"), 5);
  EXPECT_EQ(AccidentReportFlags(R"(["4","5"])"), 24);
  EXPECT_EQ(AccidentReportFlags("[]"), 0);
  EXPECT_EQ(AccidentReportFlags("[9, \"x\"]"), 0);
}

TEST_F(RegulatoryReportsTest, TheNamedRowByUNNumberOrVariant) {
  // Three variants of one CAS number. The second carries a UN number, and the status X of the
  // third answers to neither flag 4 nor flag 8.
  const TAccidentRows rows = {RegRow("68476-85-7", "", "", "0", 50, 200, "C"),
                              RegRow("68476-85-7", "", "", "0", 40, 100, "G", "1075"),
                              RegRow("68476-85-7", "", "", "0", 30, 100, "X")};
  // The flags are the bit values of AccidentReportFlags, so 4 and 8 come from the list entries 3
  // and 4. When flag 4 is set together with UN 1075, variant C at index 0 is still chosen; the UN
  // number picks index 1 when no flag is set.
  struct Case {
    const char* Name;
    int Flags;
    const char* UN;
    size_t Expected;
  } cases[] = {
      {"variant C by flag 4", 4, "", 0},        {"variant G by flag 8", 8, "", 1},
      {"flag 4 wins over flag 8", 12, "", 0},   {"no flag: the first", 0, "", 0},
      {"the UN number first", 4, "1075", 0},    {"the UN number without a flag", 0, "1075", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(SelectNamedAccidentRow(rows, c.Flags, c.UN), c.Expected) << c.Name;
  // When no row has the wanted status, the first row is used, so a named substance still gets
  // limits.
  EXPECT_EQ(SelectNamedAccidentRow({rows[2]}, 4, ""), 0u);
}

TEST_F(RegulatoryReportsTest, TheCategoryRowByLeastLimitAndOrder) {
  // A lower order wins among rows of equal limit. O1 and O2 get 55 and 60 here, unlike the 30 and
  // 31 of the stored codes, to reach the range from 50 up that chooses nothing.
  const std::map<RawUTF8, int> order = {{"H1", 1}, {"H2", 2}, {"P3a", 20}, {"P3b", 21}, {"P5a", 9},
                                        {"8", 11},  {"9", 12}, {"O1", 55},  {"O2", 60}};
  // Codes are the item's statements, and Expected is an index into Rows or empty when no row is
  // chosen. Rows of a foreign class drop out first: the limit of 1 t for class 7 is ignored for an
  // item of class 3, and the 50 t row wins. Aerosol rows follow the item's first statement, so
  // H229 picks P3b although P3a has the lower order.
  struct Case {
    const char* Name;
    TAccidentRows Rows;
    TTexts Classes, Codes;
    int Flags;
    std::optional<size_t> Expected;
  } cases[] = {
      {"one candidate", {RegRow("H301", "H301", "H2", "0", 50, 200)}, {}, {"H301"}, 0, 0},
      {"the lowest order among equal limits",
       {RegRow("H301", "H301", "H2", "0", 5, 20), RegRow("H300", "H300", "H1", "0", 5, 20)}, {}, {"H300", "H301"}, 0, 1},
      {"a higher limit is no candidate",
       {RegRow("H300", "H300", "H1", "0", 5, 20), RegRow("H301", "H301", "H2", "0", 50, 200)}, {}, {"H300"}, 0, 0},
      {"orders of 50 and above choose nothing",
       {RegRow("H290", "H290", "O1", "0", 5, 20), RegRow("EUH014", "EUH014", "O2", "0", 5, 20)}, {}, {}, 0, std::nullopt},
      {"a row of another class is skipped",
       {RegRow("H300", "H300", "H1", "7", 1, 2), RegRow("H301", "H301", "H2", "0", 50, 200)}, {"3"}, {}, 0, 1},
      {"aerosols: the row holding the item's statement",
       {RegRow("H222", "H222", "P3a", "0", 150, 500), RegRow("H229", "H229", "P3b", "0", 150, 500)}, {},
       {"H229", "H222"}, 0, 1},
      {"P5: the wanted code 8 by flag 1",
       {RegRow("H225", "H225", "P5a", "0", 10, 50), RegRow("H225", "H225", "8", "0", 10, 50)}, {}, {"H225"}, 1, 1},
      {"P5 without a flag falls back to the first row",
       {RegRow("H226", "H226", "P5a", "0", 10, 50), RegRow("H225", "H225", "9", "0", 10, 50)}, {}, {"H225"}, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SelectCategoryAccidentRow(c.Rows, c.Classes, c.Codes, c.Flags, order), c.Expected) << c.Name;
}

TEST_F(RegulatoryReportsTest, SumsOfExactlyOneGiveTheTopLevelOnTheLowerTier) {
  TBasicData* acc = Open(ldAccident);
  // The fixture has no H330 row, so this one decides alone. It has to be stored before Report
  // runs, as the lookups are made there. Its tiers are equal, which lets one amount reach exactly
  // 1 on both.
  Insert(acc, 3911050, {{"v1", "H330"}, {"v2", "H330"}, {"acctyp", 0}, {"acchcode", "H1"}, {"class", "0"}, {"accrisk", 0}, {"l", 5}, {"l2", 5}});
  TRepOut out;
  // 5000 kg are 5 t, and 5 / 5 = 1 on either tier.
  TRegItem item{"1", "Plyn", "[[1, 0, 5000, 0]]"};
  item.h = R"(["H330"])";
  const auto doc = Report({item}, &out);
  ASSERT_TRUE(doc);
  // A sum of exactly 1 is enough for level 3, but the tier index changes to 1 only above 1, so it
  // stays 0 here.
  EXPECT_EQ(out.Level, 3);
  EXPECT_EQ(out.TierIndex, 0);
  EXPECT_EQ((*doc)["ReportType"], 3);
  // listing at level 3 asks for more than 1 on the upper tier
  ASSERT_TRUE(doc->contains("Items13"));
  // The listing member is present but empty. The template data must therefore cope with a level
  // whose listing has no rows.
  EXPECT_EQ((*doc)["Items13"].size(), 0u);
  // One sum for each of the four groups; the item counts in group 0 alone.
  EXPECT_EQ((*doc)["Sum"], json::array({1.0, 0.0, 0.0, 0.0}));
}

TEST_F(RegulatoryReportsTest, LevelsTiersAndListedGroups) {
  // The cases bracket the limits of H300. 90 kg give 0.018 and stay at level 0, and 100 kg give
  // exactly 0.02 and reach level 1. 6 t give 1.2 on the lower tier but 0.3 on the upper, hence
  // level 2. 30 t give 6 and 1.5, hence level 3 and tier 1.
  struct Case {
    const char* Name;
    const char* H;
    const char* Amount;  // kg
    int Level, Tier;
    bool Listed, Qualifies;
  } cases[] = {
      // H300: 5 t lower, 20 t upper
      {"below two hundredths", R"(["H300"])", "90", 0, 0, false, false},
      {"two hundredths: level 1, listed", R"(["H300"])", "100", 1, 0, true, true},
      {"above the lower tier: level 2", R"(["H300"])", "6000", 2, 0, true, true},
      {"above both tiers: level 3 on the upper tier", R"(["H300"])", "30000", 3, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The amount is written in quotes, so these cases also cover amounts stored as text in aou.
    TRegItem item{"1", "Jed", std::string("[[1, 0, \"") + c.Amount + "\", 0]]"};
    item.h = c.H;
    TRepOut out;
    const auto doc = Report({item}, &out);
    ASSERT_TRUE(doc);
    EXPECT_EQ(out.Level, c.Level);
    EXPECT_EQ(out.TierIndex, c.Tier);
    EXPECT_EQ(out.Listed[0], c.Listed);
    // The member name is 10 plus the level, so level 2 is listed under Items12. At level 0 Items10
    // exists too, without rows.
    const std::string listing = "Items" + std::to_string(10 + c.Level);
    ASSERT_TRUE(doc->contains(listing));
    EXPECT_EQ((*doc)[listing].size(), c.Listed ? 1u : 0u);
    ASSERT_EQ((*doc)["Items0"].size(), 1u);
    // Column 11 tells whether the item qualifies for the listing. The item stays in its group
    // either way, so at level 0 the row is shown with 0.
    EXPECT_EQ((*doc)["Items0"][0][11], c.Qualifies ? 1 : 0);
  }
}

TEST_F(RegulatoryReportsTest, ALimitOfZeroIsShownAsAThousandthAndAddsNothing) {
  TRegItem item{"7", "Reaktivní", "[[1, 0, 10, 0]]"};
  item.h = R"(["EUH014"])";
  TRepOut out;
  // One decimal for the ratio, so that column 9 is told apart from the amount with its two
  // decimals.
  const auto doc = Report({item}, &out, {}, nullptr, 2, 1);
  ASSERT_TRUE(doc);
  ASSERT_EQ((*doc)["Items3"].size(), 1u);
  const json& row = (*doc)["Items3"][0];
  // The limit is shown as 0.001 in place of 0, which keeps the ratio finite.
  EXPECT_DOUBLE_EQ(row[10].get<double>(), 0.001);
  EXPECT_EQ(row[9], "    10.0");  // 0.01 t over 0.001 t
  EXPECT_EQ(row[4], "O2 Ostatní bez limitu");
  EXPECT_EQ(row[2], "Směs");
  // The ratio of 10 in the row is for display. Added to the totals it would lift the whole report
  // to a high level because of a statement that has no limit.
  EXPECT_EQ(out.Totals[3], 0);
  EXPECT_EQ((*doc)["Sum"][3], 0.0);
}

TEST_F(RegulatoryReportsTest, OneNamedSubstanceInTwoProductsIsMerged) {
  TRegItem a{"11", "Methanol", "[[1, 0, 100, 0]]"}, b{"12", "Methanol technický", "[[1, 0, 300, 0]]"};
  for (TRegItem* i : {&a, &b}) {
    // Marks the item as a substance. The first number in items is its catalogue id, here methanol,
    // whose CAS number leads to the named row.
    i->substance = "[1]";
    i->items = R"([[1, "100"]])";
    i->h = R"(["H225"])";
    i->jn = "kg";
  }
  TRepOut out;
  const auto doc = Report({a, b}, &out);
  ASSERT_TRUE(doc);
  // Both products resolve to the same CAS number and share one row, with their numbers and names
  // joined by <br> in item order.
  ASSERT_EQ((*doc)["Items0"].size(), 1u) << (*doc)["Items0"].dump();
  const json& row = (*doc)["Items0"][0];
  EXPECT_EQ(row[0], "11<br>12");
  EXPECT_EQ(row[1], "Methanol<br>Methanol technický");
  EXPECT_EQ(row[2], "67-56-1");
  EXPECT_EQ(row[4], "Pojmenovaná látka");
  // The amounts are added before they are formatted: 100 kg + 300 kg = 0.4 t.
  EXPECT_EQ(row[8], "    0.40");
  // Against the named limit of 500 t the merged amount gives 0.0008. A small tolerance is used
  // because the sum is made in floating point.
  EXPECT_NEAR(out.LowerSums[0], 0.4 / 500, 1e-12);
  // the named path skips the category path only in its own group: both are flammable liquids too
  EXPECT_EQ((*doc)["Items1"].size(), 2u);
}

TEST_F(RegulatoryReportsTest, AProductQualifyingInTwoListedGroupsIsListedOnce) {
  // 4 t give 4 / 5 = 0.8 for H300 and 4 / 100 = 0.04 for H400. Both are over 0.02 and below 1, so
  // groups 0 and 2 are listed at level 1.
  TRegItem item{"5", "Jed pro vodu", "[[1, 0, 4000, 0]]"};
  item.h = R"(["H300", "H400"])";
  TRepOut out;
  const auto doc = Report({item}, &out);
  ASSERT_TRUE(doc);
  EXPECT_EQ(out.Level, 1);
  EXPECT_TRUE(out.Listed[0]);
  EXPECT_TRUE(out.Listed[2]);
  // The listing holds one row for the product, while each of the two groups keeps its own.
  EXPECT_EQ((*doc)["Items11"].size(), 1u);
  EXPECT_EQ((*doc)["Items0"].size(), 1u);
  EXPECT_EQ((*doc)["Items2"].size(), 1u);
}

TEST_F(RegulatoryReportsTest, ItemsWithoutAnOccurrence) {
  TRegItem noCatalogue{"1", "Neznámá látka", "[[1, 0, 100, 0]]"};
  // Id 999 is not in the catalogue. H300 would qualify the item by itself, so an empty result
  // proves that a substance which cannot be resolved does not fall back to its statements.
  noCatalogue.substance = "1";
  noCatalogue.items = "[[999, \"100\"]]";
  noCatalogue.h = R"(["H300"])";
  EXPECT_FALSE(Report({noCatalogue})) << "a substance without catalogue rows makes no occurrence";
  // The copy keeps H300, and only the catalogue id changes to the excluded substance 3. This time
  // the statement is used.
  TRegItem excluded = noCatalogue;
  excluded.items = "[[3, \"100\"]]";
  EXPECT_TRUE(Report({excluded})) << "an excluded substance goes the category path";
  TRegItem elsewhere{"2", "Jed", "[[1, 0, 100, 0]]"};
  elsewhere.h = R"(["H300"])";
  EXPECT_FALSE(Report({elsewhere}, nullptr, {"2"})) << "the filter matches no workplace";
  EXPECT_TRUE(Report({elsewhere}, nullptr, {"1"}));
  // An amount of zero makes no occurrence, even with a statement that has limits.
  TRegItem nothing{"3", "Nic", "[[1, 0, 0, 0]]"};
  nothing.h = R"(["H300"])";
  EXPECT_FALSE(Report({nothing}));
  // The broken texts are aou, h and cls in that order. They have to end in no report, not in an
  // exception.
  TRegItem malformed{"4", "Rozbité", "{", "[nope", "x"};
  EXPECT_FALSE(Report({malformed}));
}

TEST_F(RegulatoryReportsTest, AClassLimitedStatementWithoutItsClassRejectsTheReport) {
  // This item would give a report by itself. It shows that one bad item rejects the whole document
  // instead of being left out.
  TRegItem ok{"1", "Jed", "[[1, 0, 100, 0]]"};
  ok.h = R"(["H300"])";
  TRegItem bad{"8", "Koroze", "[[1, 0, 100, 0]]"};
  bad.h = R"(["H290"])";
  bad.cls = "[5]";
  QString rejected;
  EXPECT_FALSE(Report({ok, bad}, nullptr, {}, &rejected));
  // The message has the file's label, the product number and name, then the statement on a line of
  // its own after \r\n.
  EXPECT_EQ(rejected, QStringLiteral("Sklad: 8, Koroze\r\nH290"));
  // With class 3 the same item passes, and the class-limited row counts in group 3.
  bad.cls = "[3]";
  rejected.clear();
  const auto doc = Report({ok, bad}, nullptr, {}, &rejected);
  EXPECT_TRUE(rejected.isEmpty());
  ASSERT_TRUE(doc);
  ASSERT_EQ((*doc)["Items3"].size(), 1u);
  EXPECT_EQ((*doc)["Items3"][0][3], "Acute Tox. 4");
}

TEST_F(RegulatoryReportsTest, TheAmountTextsCountPackages) {
  // Amount is the text in packages, Tonnes the one in column 8. In the range "25-30" the upper end
  // counts: 20 / 10 = 2 and 30 / 10 = 3 make "5 (2, 3)", and 50 kg are 0.05 t. For grams aou is
  // held in kg, so 4 kg in packages of 500 g are 8. A package of 0 divides as 1 but is still
  // printed as 0.
  struct Case {
    const char* Name;
    const char* Aou;
    const char* Unit;
    const char* Package;
    const char* Density;
    const char* Amount;
    const char* Tonnes;
  } cases[] = {
      {"one workplace", "[[1, 0, 20, 0]]", "kg", "10", "", "2 x 10 kg", "    0.02"},
      {"two workplaces", "[[1, 0, 20, 0], [2, 0, \"25-30\", 0]]", "kg", "10", "", "5 (2, 3) x 10 kg", "    0.05"},
      {"litres with a density range", "[[1, 0, 100, 0]]", "l", "25", "0,85-0,9", "4 x 25 l", "    0.09"},
      {"a package of 0 counts as 1", "[[1, 0, 2.5, 0]]", "kg", "0", "", "2,5 x 0 kg", "    0.00"},
      {"grams", "[[1, 0, 4, 0]]", "g", "500", "", "8 x 500 g", "    0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TRegItem item{"1", "Jed", c.Aou};
    item.h = R"(["H300"])";
    item.jn = c.Unit;
    item.baleni = c.Package;
    item.density = c.Density;
    const auto doc = Report({item});
    ASSERT_TRUE(doc);
    const json& rows = (*doc)["Items0"];
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][5], c.Amount);
    EXPECT_EQ(rows[0][8], c.Tonnes);
  }
  TRegItem item{"1", "Jed", "[[1, 0, 1000, 0]]"};
  item.h = R"(["H300"])";
  // With no decimals the texts lose the decimal point but keep the width of eight characters. The
  // ratio 1 / 5 = 0.2 becomes 0.
  const auto whole = Report({item}, nullptr, {}, nullptr, 0, 0);
  ASSERT_TRUE(whole);
  EXPECT_EQ((*whole)["Items0"][0][8], "       1");
  EXPECT_EQ((*whole)["Items0"][0][9], "       0");
}

// --- water hazard ---------------------------------------------------------------

const std::vector<std::pair<int64_t, RawUTF8>> kRegCategories = {{1, "WGK 1"}, {3, "WGK3"}, {17, "A 17"}};
// Ids 1 and 3 share a name and are merged in the report. Id 4 has a zero amount in the items and
// must not appear.
const TWorkplaceNames kRegWorkplaces = {{1, "Sklad"}, {2, "Dílna"}, {3, "Sklad"}, {4, "Prázdná"}};

// Turns the result table into pairs of workplace name and parsed data. Table rows count from 1 up
// to and including RowCount(). Comparing parsed JSON keeps the tests independent of how numbers
// are written in the text.
std::vector<std::pair<std::string, json>> LzvRows(const TSQLUlvekTableDB& t) {
  std::vector<std::pair<std::string, json>> rows;
  for (int r = 1; r <= t.RowCount(); ++r)
    rows.emplace_back(std::string(t.GetU(r, "aou")), json::parse(std::string(t.GetU(r, "data"))));
  return rows;
}

TEST_F(RegulatoryReportsTest, TheWaterHazardAmountsByMode) {
  // The last three rows add nothing: one has no category, one names the unknown workplace 9 and a
  // zero amount, and one has an aou that cannot be read. The categories come as numbers, as texts
  // and as a bare 17.
  const auto items = RegItemsTable({"aou", "lzv", "jn", "hustota"},
                                   {{"[[1, 0, 10, 0], [2, 0, 4, 0]]", "[1, 3]", "kg", "2"},
                                    {"[[3, 0, 6, 0]]", "[\"1\"]", "l", "1,5"},
                                    {"[[2, 0, 8, 0]]", "[]", "kg", ""},
                                    {"[[9, 0, 8, 0], [4, 0, 0, 0]]", "17", "kg", ""},
                                    {"oops", "[1]", "kg", ""}});
  // Mode 0 keeps kg and litres apart. Mode 1 converts to kg: 6 l at density 1.5 are 9 kg, and with
  // the 10 kg that makes 19. Mode 2 converts to litres: 10 kg at density 2 are 5 l, and with the 6
  // l that makes 11.
  struct Case {
    int Mode;
    json Sklad, Dilna, Keys;
  } cases[] = {
      {0, {{"wgk1_kg", 10.0}, {"wgk1_l", 6.0}, {"wgk3_kg", 10.0}}, {{"wgk1_kg", 4.0}, {"wgk3_kg", 4.0}},
       {{"wgk1_kg", 1}, {"wgk1_l", 1}, {"wgk3_kg", 1}}},
      {1, {{"wgk1_kg", 19.0}, {"wgk3_kg", 10.0}}, {{"wgk1_kg", 4.0}, {"wgk3_kg", 4.0}}, {{"wgk1_kg", 1}, {"wgk3_kg", 1}}},
      {2, {{"wgk1_l", 11.0}, {"wgk3_l", 5.0}}, {{"wgk1_l", 2.0}, {"wgk3_l", 2.0}}, {{"wgk1_l", 1}, {"wgk3_l", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mode);
    const auto table = LZVReportRows(*items, kRegWorkplaces, kRegCategories, c.Mode, "[]");
    const auto rows = LzvRows(*table);
    // Two workplaces with amounts and the closing keylist row.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].first, "Sklad");  // two workplaces of that name as one
    EXPECT_EQ(rows[0].second, c.Sklad);
    EXPECT_EQ(rows[1].first, "Dílna");
    EXPECT_EQ(rows[1].second, c.Dilna);
    EXPECT_EQ(rows[2].first, "keylist");
    // The last row collects the keys used by the workplaces, each with the value 1, so that unused
    // columns can be left out of the report.
    EXPECT_EQ(rows[2].second, c.Keys);
    EXPECT_EQ(table->GetID(1), 1);
    // The keylist row is the third one but has id 6, so an id must not be taken for a row number.
    EXPECT_EQ(table->GetID(3), 6);
  }
  // the filter sees the first id of a merged name
  EXPECT_EQ(LzvRows(*LZVReportRows(*items, kRegWorkplaces, kRegCategories, 0, "[2]")).size(), 2u);
  // Sklad is known by id 1, the first of its two, so a filter on 3 matches nothing. Without a
  // matching workplace the keylist row is left out as well.
  EXPECT_EQ(LzvRows(*LZVReportRows(*items, kRegWorkplaces, kRegCategories, 0, "[3]")).size(), 0u);
  EXPECT_EQ(LZVReportRows(*items, {}, kRegCategories, 0, "[]")->RowCount(), 0);
}

// --- environment ----------------------------------------------------------------

// The sums of the environmental tests' three counted items (two poisons and a water row).
void ExpectSampleEcoSums(const TEcoRecord& e) {
  // From 100 kg of "Jed A".
  EXPECT_DOUBLE_EQ(e.eco14_5A, 0.1);
  // "Jed B" has 100 l at density 1.2, which is 120 kg or 0.12 t. Its statements put the same
  // amount into the two sums checked after the name as well.
  EXPECT_DOUBLE_EQ(e.eco14_5B, 0.12);
  EXPECT_EQ(e.eco14_5BT, QStringLiteral("Jed B"));
  EXPECT_DOUBLE_EQ(e.eco14_5C, 0.12);
  EXPECT_DOUBLE_EQ(e.eco14_5D, 0.12);
  // The 20 kg of "Voda" in tonnes, counted for EUH029.
  EXPECT_DOUBLE_EQ(e.eco14_5E, 0.02);
  // The category totals take the amount as stored in aou: 20 for "Voda" here, and below the 100 l
  // of "Jed B" without its density.
  EXPECT_DOUBLE_EQ(e.eco9_6A, 20);
  EXPECT_DOUBLE_EQ(e.eco9_6B, 100);  // stored amounts, not tonnes
  EXPECT_DOUBLE_EQ(e.eco9_6C, 100);
}

TEST_F(RegulatoryReportsTest, TheEnvironmentalTotalsBySets) {
  const auto items = RegItemsTable({"nazev_prod", "h", "lzv", "aou", "jn", "hustota"},
                                   {{"Jed A", R"(["H300/310"])", "[]", "[[1, 0, 100, 0]]", "kg", ""},
                                    {"Jed B", R"(["H301", "H400", "H411"])", R"(["3", "17"])", "[[1, 0, 50, 0], [2, 0, 50, 0]]", "l", "1,2"},
                                    {"Voda", R"(["EUH029"])", R"(["14"])", "[[2, 0, 20, 0]]", "kg", ""},
                                    {"Bez", R"(["H300"])", "[]", "[[1, 0, 0, 0]]", "kg", ""},
                                    {"Malá", R"(["H300"])", "[]", "[[1, 0, 0.04, 0]]", "kg", ""}});
  const auto all = EcoReportTotals(*items, "[]");
  ASSERT_TRUE(all);
  ExpectSampleEcoSums(*all);  // 0.00004 t of "Malá" rounds to 0
  // The tiny amount does not change the sum, but its product is still named. "Bez" with an amount
  // of zero is left out of the names too.
  EXPECT_EQ(all->eco14_5AT, QStringLiteral("Jed A, Malá"));
  const auto second = EcoReportTotals(*items, "[2]");
  ASSERT_TRUE(second);
  // "Jed A" lies in workplace 1 alone, so the filter on 2 takes its sum to 0, while "Jed B" keeps
  // the 50 of its second workplace.
  EXPECT_DOUBLE_EQ(second->eco14_5A, 0);
  EXPECT_DOUBLE_EQ(second->eco9_6B, 50);
  // No item has an amount in workplace 7, and this is reported as no result, not as a record of
  // zeros.
  EXPECT_FALSE(EcoReportTotals(*items, "[7]"));
  const json doc = EcoRecordToJSON(*all);
  // Eight sums, each with a text of names beside it. The ordered JSON type keeps the members in
  // the order they were added, so the first key can be checked.
  ASSERT_EQ(doc.size(), 16u);
  EXPECT_EQ(doc.begin().key(), "eco14_5A");
  // This text stays empty although eco9_6C itself is 100.
  EXPECT_EQ(doc["eco9_6CT"], "");
}

// The totals read straight from the items' documents, as the report reads a
// register file: members found as the store finds them (another case, escaped
// texts), documents that are no object skipped.
TEST_F(RegulatoryReportsTest, TheEnvironmentalTotalsFromDocumentsAsTheyAreRead) {
  // The second document writes "H" in upper case, and the third holds the density as a number. The
  // last one wraps its object in an array; if it were counted, its 5 kg of H300 would raise the
  // first sum from 0.1 to 0.105.
  const std::vector<std::string> documents = {
      R"({"nazev_prod": "Jed \"A\"", "h": ["H300/310"], "lzv": [], "aou": [[1, 0, 100, 0]], "jn": "kg"})",
      R"({"nazev_prod": "Jed B", "H": ["H301", "H400", "H411"], "lzv": ["3", "17"],
          "aou": [[1, 0, 50, 0], [2, 0, 50, 0]], "jn": "l", "hustota": "1,2"})",
      R"({"nazev_prod": "Voda", "h": ["EUH029"], "lzv": ["14"], "aou": [[2, 0, 20, 0]], "jn": "kg", "hustota": 1})",
      R"([{"nazev_prod": "Pole", "h": ["H300"], "aou": [[1, 0, 5, 0]]}])",
  };
  // Plays the file reader: it hands each document to the callback and returns true when the file
  // was read to its end.
  const auto rows = [&documents](const TItemDocumentReader& reader) {
    for (const std::string& d : documents) reader(d);
    return true;
  };
  bool read = false;
  const auto all = EcoReportTotalsOf(rows, "[]", &read);
  EXPECT_TRUE(read);
  ASSERT_TRUE(all);
  ExpectSampleEcoSums(*all);
  EXPECT_EQ(all->eco14_5AT, QStringLiteral("Jed \"A\""));
  const auto second = EcoReportTotalsOf(rows, "[2]");
  ASSERT_TRUE(second);
  EXPECT_DOUBLE_EQ(second->eco9_6B, 50);
  EXPECT_DOUBLE_EQ(second->eco14_5E, 0.02);
  // a file that gives no rows, or cannot be read
  read = true;
  // Rows that were read without a single document count as not read, so read turns false here, as
  // it does when the source returns false. It is set to true beforehand so that a value left
  // unchanged would fail the test.
  EXPECT_FALSE(EcoReportTotalsOf([](const TItemDocumentReader&) { return true; }, "[]", &read));
  EXPECT_FALSE(read);
  EXPECT_FALSE(EcoReportTotalsOf([](const TItemDocumentReader&) { return false; }, "[]", &read));
  EXPECT_FALSE(read);
}

// --- waste identification sheet -------------------------------------------------

TEST_F(RegulatoryReportsTest, TheSheetRequestBodyHoldsValuesNotText) {
  // The whole text is compared, so the order of the members counts as well. The arguments come in
  // another order: licence, id, company, file, cmd, language, code.
  EXPECT_EQ(ILNORequestBody("10001", "21", "2000001", "sklad_praha", "", "CZ", 3911300).dump(),
            R"({"lic":"10001","company":"2000001","file":"sklad_praha","code":3911300,"id":"21","lang":"CZ","cmd":""})");
  // The id contains quotes and looks like a further cmd member. It has to stay one string value:
  // the body keeps its seven members, and cmd keeps the value given by the caller.
  const json hostile = ILNORequestBody("10001", R"(1","cmd":"all)", "", "", "list", "CZ", 0);
  EXPECT_EQ(hostile.size(), 7u);
  EXPECT_EQ(hostile["id"], R"(1","cmd":"all)");
  EXPECT_EQ(hostile["cmd"], "list");
}

TEST_F(RegulatoryReportsTest, TheSheetDocumentOfEachKind) {
  // Some members are renamed on the way into the sheet: companyid becomes company_id, and name
  // becomes nazev_prod.
  const json result = {{"okod", "150110"},     {"okoddescription", "Obaly"}, {"companyid", 2000001},
                       {"Language", "CZ"},     {"name", "Ředidlo"},          {"skupenstvi", 2},
                       {"skupenstvitxt", "kapalné"}, {"un", "1263"},         {"slozeni", "toluen"},
                       {"company", "Vzorová"}, {"color", "bezbarvá"},        {"hplist", "H225"},
                       {"ghs", {"GHS02", "GHS07"}}, {"items", {{{"prod_id", "21"}, {"name", "Ředidlo"}}}}};
  const std::string answer = json{{"status", "Ok"}, {"result", result}}.dump();
  // Kinds 0 to 3 describe one product, and kind 4 is the list of items.
  for (int kind = 0; kind <= 4; ++kind) {
    SCOPED_TRACE(kind);
    // Starts at a value that no sheet gives, so the checks prove that it was set.
    int images = -1;
    const auto doc = BuildILNOSheet(answer, QStringLiteral("řádek 1\r\nřádek 2"), kind, images);
    ASSERT_TRUE(doc);
    const json d = doc->GetObject(0);
    EXPECT_EQ(d["okod"], "150110");
    EXPECT_EQ(d["company_id"], 2000001);
    EXPECT_EQ(d["template"], kind);
    EXPECT_FALSE(d["date"].get<std::string>().empty());
    if (kind == 4) {
      // The list has no pictograms, although the answer holds two.
      EXPECT_EQ(images, 0);
      EXPECT_EQ(d["items_list"].size(), 1u);
      EXPECT_FALSE(d.contains("nazev_prod"));
      EXPECT_FALSE(d.contains("imgghs0"));
    } else {
      EXPECT_EQ(images, 2);
      EXPECT_EQ(d["nazev_prod"], "Ředidlo");
      EXPECT_EQ(d["ghsimagecount"], 2);
      EXPECT_EQ(d["imgghs1"], "GHS07");
      // Kind 3 keeps the line break of the user text as <br>; the other product kinds replace it
      // with a blank.
      EXPECT_EQ(d["usertext"], kind == 3 ? "řádek 1<br>řádek 2" : "řádek 1 řádek 2");
      EXPECT_FALSE(d.contains("items_list"));
    }
  }
  int images = 0;
  // the result held as a text, the answer in brackets, no pictograms
  json bare = result;
  // Without pictograms the count must still be in the document, as 0.
  bare.erase("ghs");
  const auto wrapped = BuildILNOSheet("[" + json{{"status", "Ok"}, {"result", bare.dump()}}.dump() + "]", {}, 0, images);
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(wrapped->GetObject(0)["ghsimagecount"], 0);
  // A sheet needs the status Ok and a result that is an object or a text holding one. A missing
  // result, plain text, an array or an unreadable answer gives a null pointer.
  const char* nothing[] = {R"({"status":"NA","result":{}})", R"({"status":"Ok"})", R"({"status":"Ok","result":"text"})",
                           "not json", "", R"({"status":"Ok","result":[1]})"};
  for (const char* a : nothing) EXPECT_FALSE(BuildILNOSheet(a, {}, 0, images)) << a;
}

TEST_F(RegulatoryReportsTest, TheListAnswerAndItsChoices) {
  // The company comes as a number or as a text, and both are read as the same kind of id. One
  // code, company and file name each repeat across the records, which the checks on distinct
  // choices below rely on.
  const char* list = R"([
    {"company": 2000001, "code": 3911300, "file": "sklad_praha", "Items": [{"prod_id": "21", "name": "Ředidlo"}, {"prod_id": "22", "name": "Louh"}]},
    {"company": "3892001", "code": 3911300, "file": "ostrava_lab", "Items": []},
    {"company": 2000001, "code": 3911301, "file": "sklad_brno", "Items": [{"prod_id": "1", "name": "Ethanol"}]},
    {"company": 2000001, "code": 3911300, "file": "sklad_brno", "Items": [{"prod_id": "4", "name": "Methanol"}]}])";
  TILNOFilterRecords records;
  ASSERT_TRUE(ParseILNOList(records, list));
  ASSERT_EQ(records.size(), 4u);
  // Code 3911300 stands in three records but is offered once; choices keep the order in which they
  // first appear.
  EXPECT_EQ(ILNOWasteCodes(records), (std::vector<int64_t>{3911300, 3911301}));
  EXPECT_EQ(ILNOCompaniesOfCode(records, 3911300), (std::vector<int64_t>{2000001, 3892001}));
  EXPECT_EQ(ILNOFilesOf(records, 3911300, 2000001), (TTexts{"sklad_praha", "sklad_brno"}));
  // Items are picked by file and code together and written as JSON texts, with an id of 1 put in
  // front of the stored members.
  EXPECT_EQ(ILNOItemsOf(records, "sklad_praha", 3911300),
            (TTexts{R"({"id":1,"prod_id":"21","name":"Ředidlo"})", R"({"id":1,"prod_id":"22","name":"Louh"})"}));
  // The file exists, but not with this code.
  EXPECT_TRUE(ILNOItemsOf(records, "sklad_praha", 3911301).empty());
  // a broken element ends the parse; what was read stays
  EXPECT_FALSE(ParseILNOList(records, R"([{"company":1,"code":2,"file":"a","Items":[]}, 7, {"company":3}])"));
  // The four earlier records are gone, so the parse empties the list first. It stops at the 7 and
  // does not reach the last object.
  EXPECT_EQ(records.size(), 1u);
  EXPECT_FALSE(ParseILNOList(records, "{}"));
}

TEST_F(RegulatoryReportsTest, TheSheetFileNameByKind) {
  // v holds the name for each kind, by position from 0, so kind 1 is "Kapalný".
  Insert(Open(ldTranslator), 3911201,
         {{"n", "cmb_ilno"}, {"t2", "Identifikační list"}, {"v", json::array({"Základní", "Kapalný", "Pevný", "Plynný", "Seznam"})}});
  const std::string answer = R"({"status":"Ok","result":{"okod":"15 01/10*"}})";
  TReportPreview p(nullptr, QStringLiteral("ILNO"), nullptr, false, QString(), {}, "CZ", all.get());
  PrepareILNOPreview(p, answer, QStringLiteral("Identifikační list"), 1, "CZ");
  EXPECT_EQ(p.Title, QStringLiteral("Identifikační list"));
  // The file name is the kind's name and the waste code. The slash and the asterisk, which file
  // names cannot hold on Windows, become underscores, while the blank stays.
  EXPECT_EQ(p.OutputFileName, QStringLiteral("Kapalný 15 01_10_"));
  PrepareILNOPreview(p, answer, QStringLiteral("Identifikační list"), 7, "CZ");
  // Kind 7 is beyond the five names, so the name is built from a fixed text and the number.
  EXPECT_EQ(p.OutputFileName, QStringLiteral("ILNO + 7 15 01_10_"));
  PrepareILNOPreview(p, "garbage", QStringLiteral("x"), 4, "CZ");
  // An unreadable answer leaves the code empty but keeps the name of the kind, with the separating
  // blank at its end.
  EXPECT_EQ(p.OutputFileName, QStringLiteral("Seznam "));
}

// --- the sample templates --------------------------------------------------------

QString RegTemplate(const char* name) {
  const QString path = QString::fromStdString(SourceDir()) + "/tests/peer/templates/" + name;
  // A missing template marks the test as failed but does not stop it; the path is returned all the
  // same.
  EXPECT_TRUE(QFileInfo::exists(path)) << "sample template missing: " << path.toStdString();
  return path;
}

// Every shown cell text of the output (hidden columns left out), sheet by sheet.
QString RegShown(const TReportPreview& p) {
  // Empty cells leave no trace in the joined text, so "a | b" means that b is the next filled
  // cell, not necessarily the neighbouring one. Without a workbook the result is empty and would
  // satisfy a check that a text is absent, so the tests pair such checks with texts that must be
  // present.
  QStringList out;
  for (int s = 0; p.Workbook && s < p.Workbook->SheetCount(); ++s) {
    const TWorksheet* ws = p.Workbook->Sheet(s);
    out << "[" + ws->Name() + "]";
    for (int r = 1; r <= ws->LastRow(); ++r)
      for (int c = 1; c <= ws->LastColumn(); ++c) {
        if (ws->ColumnHidden(c)) continue;
        const TCellValue v = ws->Value(r, c);
        // The raw value is written, not the cell's number format: 0.1 shows as "0.1" whatever the
        // template says.
        if (v.Kind == TCellKind::Number) out << QString::number(v.Number);
        else if (!v.Text.isEmpty()) out << v.Text;
      }
  }
  return out.join(QStringLiteral(" | "));
}

// Adds what filling a real template needs to the tables of the base fixture: registered fonts and
// folders for temporary data and reports.
class RegulatoryTemplatesTest : public RegulatoryReportsTest {
 protected:
  void SetUp() override {
    // The base comes first, as it sets up the state whose paths are changed below.
    RegulatoryReportsTest::SetUp();
    RegisterReportFonts();
    ASSERT_TRUE(dir.isValid());
    state->TempPath = dir.path().toStdString() + "/data/";
    state->SetReportPath(dir.path().toStdString() + "/reports/");
  }
  std::unique_ptr<TReportPreview> NewPreview() {
    return std::make_unique<TReportPreview>(nullptr, QStringLiteral("Report"), nullptr, true, QStringLiteral("report"),
                                            nullptr, "CZ", all.get());
  }
  // Each test gets its own folder, which is removed together with the fixture.
  QTemporaryDir dir;
};

TEST_F(RegulatoryTemplatesTest, TheMajorAccidentTemplateShowsTheLevelGroupsAndListing) {
  // 6 t give 6 / 5 = 1.2 for H300 but 6 / 20 = 0.3 on its upper tier, so the report is at level 2.
  // H400 gives 0.06 and brings the product into group 2 as well.
  TRegItem item{"5", "Jed pro vodu", "[[1, 0, 6000, 0]]"};
  item.h = R"(["H300", "H400"])";
  auto doc = Report({item});
  ASSERT_TRUE(doc);
  // The document goes through its text form, because the preview takes the program's own JSON
  // type.
  std::unique_ptr<TJSONData> data(TJSONData::CreateFromJSON(nullptr, doc->dump()));
  auto p = NewPreview();
  CreateAccidentPreview(*p, *data, RegTemplate("reportacc.xlsx"), QStringLiteral("Závažné havárie"));
  EXPECT_FALSE(p->HasError);
  const QString shown = RegShown(*p);
  EXPECT_TRUE(shown.contains(QStringLiteral("Objekt zařazený do skupiny A"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("Jed pro vodu"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("H1 Akutně toxické 1"))) << shown.toStdString();
  // The listing adds the product once although two groups hold it; a second entry there would make
  // the count 4.
  EXPECT_EQ(shown.count(QStringLiteral("Jed pro vodu")), 3) << "group 0, group 2 and the listing";
  // This is how a template tag begins; one left in the output was not replaced.
  EXPECT_FALSE(shown.contains(QStringLiteral("<#"))) << shown.toStdString();
}

TEST_F(RegulatoryTemplatesTest, TheWaterHazardTemplateShowsUsedKeysAndTotals) {
  const auto items = RegItemsTable({"aou", "lzv", "jn", "hustota"},
                                   {{"[[1, 0, 10, 0], [2, 0, 4, 0]]", "[1, 3]", "kg", ""}, {"[[3, 0, 6, 0]]", "[1]", "l", ""}});
  const std::vector<std::pair<int64_t, RawUTF8>> categories = {{1, "LZV 1"}, {3, "LZV 3"}};
  // Mode 0 needs no density, so the items leave it empty.
  const auto table = LZVReportRows(*items, kRegWorkplaces, categories, 0, "[]");
  auto p = NewPreview();
  p->Title = QStringLiteral("Report LZV");
  CreateLZVPreview(*p, *table, RegTemplate("reportlzv.xlsx"), 0);
  EXPECT_FALSE(p->HasError);
  const QString shown = RegShown(*p);
  // Category 3 has no litres in the items, so there are three columns, not four.
  EXPECT_TRUE(shown.contains(QStringLiteral("LZV 1 (kg) | LZV 1 (l) | LZV 3 (kg)"))) << shown.toStdString();
  EXPECT_FALSE(shown.contains(QStringLiteral("LZV 2 (kg)"))) << shown.toStdString();
  // 10 + 4 kg in category 1, 6 l in category 1, and the same 14 kg again in category 3, since the
  // first item belongs to both.
  EXPECT_TRUE(shown.contains(QStringLiteral("Celkem | 14 | 6 | 14"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("v kg a l odděleně"))) << shown.toStdString();
}

TEST_F(RegulatoryTemplatesTest, TheEnvironmentAndWasteSheetTemplates) {
  TEcoRecord e;
  e.eco14_5A = 0.1;
  e.eco14_5AT = QStringLiteral("Jed A");
  e.eco9_6B = 120;
  // The record gives the sums and texts alone; the operator printed in the heading is added to the
  // document afterwards.
  json eco = EcoRecordToJSON(e);
  eco["company"] = json{{"n", "Vzorová chemie"}, {"ic", "12345678"}};
  eco["company_id"] = 0;
  std::unique_ptr<TJSONData> ecoDoc(TJSONData::CreateFromJSON(nullptr, eco.dump()));
  auto p = NewPreview();
  CreateECOPreview(*p, *ecoDoc, RegTemplate("reporteco.xlsx"));
  EXPECT_FALSE(p->HasError);
  const QString shown = RegShown(*p);
  EXPECT_TRUE(shown.contains(QStringLiteral("Provozovatel: Vzorová chemie, IČ 12345678"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("0.1 | Jed A"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("120"))) << shown.toStdString();

  // Two items, of which the second appears in the list but must not appear on the sheet of a
  // single product.
  const json result = {{"okod", "150110"}, {"okoddescription", "Obaly"}, {"companyid", 0}, {"Language", "CZ"},
                       {"name", "Ředidlo"}, {"hplist", "H225"}, {"ghs", {"GHS02"}},
                       {"items", {{{"prod_id", "21"}, {"name", "Ředidlo"}}, {{"prod_id", "22"}, {"name", "Louh"}}}}};
  const std::string answer = json{{"status", "Ok"}, {"result", result}}.dump();
  // Both kinds are filled from the same template file, so each is also checked for a text that
  // belongs to the other.
  for (int kind : {0, 4}) {
    SCOPED_TRACE(kind);
    int images = 0;
    auto doc = BuildILNOSheet(answer, QStringLiteral("pozn."), kind, images);
    ASSERT_TRUE(doc);
    // A fresh preview for each kind, so that no title or workbook carries over.
    auto q = NewPreview();
    PrepareILNOPreview(*q, answer, QStringLiteral("Identifikační list"), kind, "CZ");
    CreateILNOPreview(*q, *doc, RegTemplate("ilno.xlsx"), kind);
    EXPECT_FALSE(q->HasError);
    const QString sheet = RegShown(*q);
    if (kind == 0) {
      EXPECT_TRUE(sheet.contains(QStringLiteral("Identifikační list nebezpečného odpadu"))) << sheet.toStdString();
      EXPECT_TRUE(sheet.contains(QStringLiteral("150110 | Název odpadu | Obaly"))) << sheet.toStdString();
      EXPECT_FALSE(sheet.contains(QStringLiteral("Louh"))) << sheet.toStdString();
    } else {
      EXPECT_TRUE(sheet.contains(QStringLiteral("21 | Ředidlo | 22 | Louh"))) << sheet.toStdString();
      EXPECT_FALSE(sheet.contains(QStringLiteral("Název odpadu"))) << sheet.toStdString();
    }
  }
}

}  // namespace
}  // namespace ulvek::test
