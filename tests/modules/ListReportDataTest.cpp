// The data of the list report over small code tables: producers and safety
// data sheets of the reference and of the customer's own, a reference and an
// own SVHC list, and the column lists with their captions.

#include "modules/reportdata/ListReportData.h"

#include <gtest/gtest.h>

#include "data/store/QueryResult.h"
#include "reports/engine/ReportPreview.h"
#include "tests/hazard/CatalogueFixture.h"

namespace ulvek::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Producers 10 (reference) and 2000010 (own); sheets 1 and 3 of producer 10,
// 2000020 of the own one; SVHC lists "Q" (reference, substance 5) and "U1"
// (own, substance 7 through the customer's information rows).
class ListReportDataTest : public CatalogueFixture {
 protected:
  void SetUp() override {
    CatalogueFixture::SetUp();
    // Matches the "CZ" that the tests pass when they build tables and captions.
    state->SetLanguage("CZ");
    // Each call gives a table's keys with their captions, then the table's title. The title of
    // "msds" is longer than 40 characters on purpose, so that the cut can be seen.
    Columns("producer", {{"vyrobce", "Výrobce"}, {"typ", "Původ"}}, "Výrobci");
    Columns("msds", {{"nazev_prod", "Název"}, {"producer_id", "Výrobce"}, {"files", "Datum BL"}, {"typ", "Původ"}},
            "Knihovna bezpečnostních listů všech dodavatelů a výrobců");
    Columns("eccs", {{"t", "Název"}, {"i", "Index"}, {"e", "ES"}, {"c", "CAS"}}, "Látky ze seznamu");
    Columns("class", {{"cl", "Třída"}, {"t", "Popis"}}, "Klasifikace");
    // The two words for a row's origin: the first for reference rows, the second for the
    // customer's own. Id 90 stays clear of the ids that Columns hands out from 101 on.
    Insert(Open(ldTranslator), 90, {{"n", "userlist"}, {"v", json::array({"Referenční", "Vlastní"})}});
    Insert(Open(ldProducer), 10, {{"vyrobce", "Alfa Chemie"}});
    // No producer or sheet below stores a "typ", so the origin expected in the tests follows from
    // the id, small for reference rows and above 2000000 for own ones. The "&" in the name is
    // there for the page header check.
    Insert(Open(ldProducer), 2000010, {{"vyrobce", "Beta & syn"}});
    TBasicData* sheets = Open(ldMSDS);
    // "files" is JSON text holding a list of files, with the date second in each entry. The next
    // sheet has an empty list and must give an empty date.
    Insert(sheets, 1, {{"nazev_prod", "Barva"}, {"producer_id", 10}, {"files", R"([["a.pdf","2024-05-14",0,3,1]])"}});
    Insert(sheets, 3, {{"nazev_prod", "Čistič"}, {"producer_id", 10}, {"files", "[]"}});
    Insert(sheets, 2000020,
           {{"nazev_prod", "Odmašťovač"}, {"producer_id", 2000010}, {"files", R"([["b.pdf","2025-02-03",0,1,1]])"}});
    Insert(Open(ldSVHC), 1, {{"mark", "Q"}, {"t", "Kandidátský seznam"}});
    Insert(Open(ldSVHC), 2000005, {{"mark", "U1"}, {"t", "Vlastní & sledované"}});
    // A reference mark is found in the substance's own "d" list; this one has "Q" beside another
    // mark.
    Substance(5, {{"t", "Toluen"}, {"i", "601-021-00-3"}, {"e", "203-625-9"}, {"c", "108-88-3"}, {"d", json::array({"Q", "S"})}});
    Substance(7, {{"t", "Aceton"}, {"i", "606-001-00-8"}, {"e", "200-662-2"}, {"c", "67-64-1"}, {"d", json::array({"X"})}});
    Substance(9, {{"t", "Voda"}, {"e", "231-791-2"}, {"c", "7732-18-5"}});
    // An own mark reaches its substance through an information row: "U1" leads to substance 7,
    // whose "d" doesn't mention it.
    Info(2000100, {{"eccsid", 7}, {"du", "U1"}});
    // "U2" is set on a substance, but no SVHC row has that mark, so it must produce no rows.
    Info(2000101, {{"eccsid", 9}, {"du", "U2"}});
    // Inserted against alphabetical order, so that the expected order of classes shows real
    // sorting.
    Insert(Open(ldClass), 1, {{"cl", "Flam. Liq. 2"}, {"t", "Hořlavá kapalina"}});
    Insert(Open(ldClass), 2, {{"cl", "Acute Tox. 3"}, {"t", "Akutní toxicita"}});
  }

  // A table's column list: definition row and caption row.
  void Columns(const char* name, std::vector<std::pair<const char*, const char*>> columns, const char* title) {
    json cols = json::array(), captions = json::array();
    for (auto [key, caption] : columns) {
      cols.push_back(json::array({key, "c", 80, 0}));
      captions.push_back(json::array({key, caption, 80}));
    }
    // One id serves both rows, which is possible because they go into different tables.
    const int64_t id = ++nextId_;
    Insert(Open(ldTableInfo), id, {{"n", name}, {"cols", cols}});
    Insert(Open(ldTranslator), id, {{"n", name}, {"typ", 1}, {"t", title}, {"cols", captions}});
  }

  static Rows Cells(const TSQLUlvekTableDB& result) {
    Rows rows;
    // Rows are counted from 1 up to and including RowCount(), columns from 0 up to FieldCount() -
    // 1.
    for (int r = 1; r <= result.RowCount(); ++r) {
      std::vector<std::string> row;
      for (int c = 0; c < result.FieldCount(); ++c) row.emplace_back(result.GetU(r, c));
      rows.push_back(std::move(row));
    }
    return rows;
  }

  std::unique_ptr<TReportPreview> Preview() {
    return std::make_unique<TReportPreview>(nullptr, QString(), nullptr, true, QString(), nullptr, "CZ", all.get());
  }

 private:
  // Raised before use, so the first id given out is 101.
  int64_t nextId_ = 100;
};

TEST_F(ListReportDataTest, EveryKindHasItsKeyWordCaptionAndTemplate) {
  struct Case {
    int Kind;
    const char* KeyWord;
    const char* CaptionKey;
    const char* Template;
    const char* Mode;
  };
  const Case cases[] = {
      {1, "h", "popup_h", "H_report.xlsx", "H"},       {2, "p", "popup_p", "P_report.xlsx", "P"},
      {3, "class", "popup_class", "report.xlsx", ""},  {4, "GHS", "popup_ghs", "GHS_report.xlsx", "GHS"},
      {5, "prod", "edt_producer_id", "report.xlsx", ""}, {6, "subst", "btn_svhc", "report.xlsx", ""},
      {7, "adr", "btn_adr", "report.xlsx", ""},        {8, "msds", "btn_msds", "report.xlsx", ""},
      {9, "pelnpk", "popup_pel", "report.xlsx", ""},   {10, "pelnpkeu", "popup_oel", "report.xlsx", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Kind);
    const TListKindInfo* info = ListKindInfo(c.Kind);
    // Has to stop the test, because info is dereferenced right below.
    ASSERT_TRUE(info);
    EXPECT_STREQ(info->KeyWord, c.KeyWord);
    EXPECT_STREQ(info->CaptionKey, c.CaptionKey);
    EXPECT_STREQ(info->Template, c.Template);
    // Kinds 1, 2 and 4 have a mode and a template of their own; the others give an empty mode and
    // share report.xlsx.
    EXPECT_EQ(StatementListMode(c.Kind), QString::fromLatin1(c.Mode));
  }
  // The kinds run from 1 to 10, and the numbers on either side give no info.
  EXPECT_FALSE(ListKindInfo(0));
  EXPECT_FALSE(ListKindInfo(11));
}

TEST_F(ListReportDataTest, TheRowsOfEachKind) {
  // Keys depends on the kind: a producer's id for kind 8, a list's mark for kind 6, and empty
  // where the kind takes no filter.
  struct Case {
    const char* Name;
    int Kind;
    const char* Keys;
    Rows Expected;
  };
  const Case cases[] = {
      {"producers with their origin", 5, "", {{"Alfa Chemie", "Referenční"}, {"Beta & syn", "Vlastní"}}},
      {"sheets of one producer", 8, "10", {{"Barva", "DATE", "Referenční"}, {"Čistič", "", "Referenční"}}},
      {"sheets of the own producer", 8, "2000010", {{"Odmašťovač", "DATE", "Vlastní"}}},
      {"a reference SVHC list", 6, "Q", {{"601-021-00-3", "203-625-9", "108-88-3", "Toluen"}}},
      {"the customer's own SVHC list", 6, "U1", {{"606-001-00-8", "200-662-2", "67-64-1", "Aceton"}}},
      {"an SVHC mark no list has", 6, "U2", {}},
      {"no SVHC mark", 6, "", {}},
      {"classifications by class", 3, "", {{"Acute Tox. 3", "Akutní toxicita"}, {"Flam. Liq. 2", "Hořlavá kapalina"}}},
      {"a kind without a table", 11, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto result = BuildListTable(c.Kind, false, c.Keys, {}, "CZ");
    // Even a kind without a table returns a result object, one with no rows, so the caller needs
    // no null case for it.
    ASSERT_TRUE(result);
    Rows cells = Cells(*result);
    // the date of a sheet is written in the user's short date format
    for (auto& row : cells)
      for (auto& cell : row)
        if (cell.find("2024") != std::string::npos || cell.find("2025") != std::string::npos) cell = "DATE";
    // With producer 10 the sheet "Barva" shows a date and "Čistič", whose file list is empty, an
    // empty cell. The producer's column is missing there, since it would repeat one name in each
    // row.
    EXPECT_EQ(cells, c.Expected);
  }
  // without a producer the producer's name stands in the second column
  const auto all = BuildListTable(8, false, "", {}, "CZ");
  ASSERT_EQ(all->RowCount(), 3);
  // Without a producer the column comes back, giving four columns instead of three.
  EXPECT_EQ(ListColumnNames(*all), (TTexts{"nazev_prod", "producer_id", "files", "typ"}));
  EXPECT_EQ(all->GetU(1, 0), "Barva");
  EXPECT_EQ(all->GetU(1, 1), "Alfa Chemie");
  EXPECT_EQ(all->GetU(2, 1), "Beta & syn");  // "Odmašťovač" sorts before "Čistič"
}

TEST_F(ListReportDataTest, TheCaptionsOfEachKind) {
  struct Case {
    const char* Name;
    int Kind;
    const char* Keys;
    TTexts Names;
    QStringList Expected;
  };
  const Case cases[] = {
      {"producers", 5, "", {"vyrobce", "typ"}, {"Výrobce", "Původ"}},
      {"all sheets", 8, "", {}, {"Název", "Výrobce", "Datum BL", "Původ"}},
      {"the sheets of a producer", 8, "10", {}, {"Název", "Datum BL", "Původ"}},
      {"an SVHC list", 6, "Q", {}, {"Index", "ES", "CAS", "Název"}},
      {"the visible columns of the result", 3, "", {"cl", "t"}, {"Třída", "Popis"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Names holds the visible columns of a result and may be empty, in which case the captions
    // follow from kind and keys. Producer 10 drops "Výrobce", just as the table does. An SVHC list
    // starts with the index and ends with the name, although the column list above has the name
    // first.
    EXPECT_EQ(BuildListCaptions(c.Kind, false, c.Keys, c.Names, "CZ"), c.Expected);
  }
}

TEST_F(ListReportDataTest, TheTitleSubtitleWidthsAndAlignmentsOfEachKind) {
  struct Case {
    const char* Name;
    int Kind;
    bool WithItems;
    const char* Keys;
    QString Title, Subtitle;
    std::vector<int> Widths, Aligns;
  };
  const Case cases[] = {
      {"classifications", 3, false, "", "Třída", "", {20, 80}, {0, 0}},
      {"producers", 5, false, "", "Výrobce", "", {83, 17}, {0, 0}},
      // the list's title in a page header: every "&" doubled
      {"an own SVHC list", 6, false, "U1", "Látky ze seznamu", "Vlastní && sledované", {13, 10, 10, 67}, {0, 0, 0, 0}},
      {"ADR", 7, false, "", "ADR", "", {4, 49, 8, 10, 8, 4, 4, 13}, {2, 0, 0, 0, 0, 0, 0, 0}},
      // the title cut to 40 characters
      {"all sheets", 8, false, "", "Knihovna bezpečnostních listů všech doda", "", {44, 30, 10, 16}, {0, 0, 2, 0}},
      {"the sheets of a producer", 8, false, "2000010", "Knihovna bezpečnostních listů všech doda",
       "Výrobce: Beta && syn", {74, 10, 16}, {0, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new preview for each case, so that no title, subtitle or width from the case before can
    // satisfy a check.
    auto p = Preview();
    SetupListPreview(*p, c.Kind, c.WithItems, {}, "CZ", c.Keys);
    EXPECT_EQ(p->Title, c.Title);
    // The cut counts characters, not bytes, and may fall inside a word: "dodavatelů" ends as
    // "doda" at the fortieth character.
    EXPECT_LE(p->Title.size(), kListTitleLimit);
    // The subtitle names what the keys select: for mark "U1" the list's title, for 2000010 the
    // producer's name after its caption.
    EXPECT_EQ(p->Subtitle, c.Subtitle);
    // Widths are shares that add up to 100. Leaving out the producer's column gives its 30 to the
    // name, so 44, 30, 10, 16 becomes 74, 10, 16.
    EXPECT_EQ(p->ColumnWidths, c.Widths);
    // One value per column, so it must shrink together with the widths: the 2 of the date column
    // moves from third to second place when the producer is left out.
    EXPECT_EQ(p->ColumnAligns, c.Aligns);
  }
}

TEST_F(ListReportDataTest, TheSubstancesOfAnSvhcListAreFoundByBoundMarks) {
  // Substance 5 is found through its own "d" list and substance 7 through information row 2000100.
  EXPECT_EQ(SvhcSubstanceIds("Q"), (std::vector<int64_t>{5}));
  EXPECT_EQ(SvhcSubstanceIds("U1"), (std::vector<int64_t>{7}));
  // a mark that would end the statement is only a value
  Insert(Open(ldSVHC), 3, {{"mark", "Q')>0 or 1=1 --"}, {"t", "Zlý"}});
  // The list row does exist, so the empty answer isn't due to an unknown mark. Pasted into the
  // statement, the quote would close the text and "or 1=1" would match each substance; as a bound
  // value it simply equals no mark.
  EXPECT_TRUE(SvhcSubstanceIds("Q')>0 or 1=1 --").empty());
  // An empty mark selects no substances rather than all of them.
  EXPECT_TRUE(SvhcSubstanceIds("").empty());
}

}  // namespace
}  // namespace ulvek::test
