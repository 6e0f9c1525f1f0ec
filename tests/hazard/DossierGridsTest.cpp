// The tables behind the dossier grids: studies of a type, results of a
// study, DNEL and PNEC tables, studies in detail; written into their work
// tables on the main thread only.

#include "hazard/DossierGrids.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/hazard/CatalogueFixture.h"

namespace ulvek {
namespace {

using test::CatalogueFixture;
using json = nlohmann::ordered_json;

// Most texts are numbered by their place in the source list, so a cell tells where it came from:
// d5 is entry 5 of the DNEL texts, u0 the first entry of their second list.
class DossierGridsTest : public CatalogueFixture {
 protected:
  void SetUp() override {
    CatalogueFixture::SetUp();
    const RawUTF8 lang = state->GetLanguage();
    json eccs = json::array();
    for (int k = 0; k < 23; ++k) eccs.push_back("e" + std::to_string(k));
    // These two entries get real words because the PNEC table shows them in its first column,
    // "Sweet water" split over two lines. The others keep their numbers, so e9 and e10 can be
    // recognised in the DNEL table.
    eccs[11] = "Sweet water";
    eccs[22] = "Soil";
    json dnelV = json::array(), dnelV2 = json::array(), pnecV = json::array(), pnecV2 = json::array();
    for (int k = 0; k < 9; ++k) dnelV.push_back("d" + std::to_string(k));
    for (int k = 0; k < 18; ++k) dnelV2.push_back("u" + std::to_string(k));
    for (int k = 0; k < 9; ++k) pnecV.push_back("p" + std::to_string(k));
    for (int k = 0; k < 9; ++k) pnecV2.push_back("mg/l" + std::to_string(k));
    TBasicData* tr = Open(ldTranslator);
    Insert(tr, 1, {{"n", "eccsinfotxt"}, {"v", eccs}}, lang);
    // The second DNEL list is stored as JSON text, whereas the PNEC one below is stored as an
    // array. The tables are expected to read both forms.
    Insert(tr, 2, {{"n", "dnelinfotxt"}, {"v", dnelV}, {"v2", dnelV2.dump()}}, lang);
    Insert(tr, 3, {{"n", "pnecinfotxt"}, {"v", pnecV}, {"v2", pnecV2}}, lang);
    // the column captions of the DNEL table and of the catalogue info
    TBasicData* ti = Open(ldTableInfo);
    Insert(
        ti, 1,
        {{"n", "dnel"}, {"cols", json::parse(R"([["es","c"],["ce","c"],["te","c"],["tu","c"],["u","c"],["v","c"]])")}});
    Insert(ti, 2,
           {{"n", "eccsinfo"},
            {"cols", json::parse(R"([["eccsid","c"],["pnfw","c"],["pnir","c"],["pnsfw","c"],["pnmw","c"],
                       ["pnmws","c"],["pnstp","c"],["pnsoil","c"],["pnoral","c"],["pnair","c"]])")}});
    // Only two of the six DNEL columns get a caption. The other four must show a blank in the
    // caption line.
    Insert(tr, 4, {{"n", "dnel"}, {"typ", 1}, {"cols", json::parse(R"([["es","Exposure"],["ce","Route"]])")}}, lang);
    // These column captions become the second column of the PNEC table, where the row of pnfw
    // reads "Fresh water".
    Insert(
        tr, 5,
        {{"n", "eccsinfo"},
         {"typ", 1},
         {"cols", json::parse(R"([["eccsid","Id"],["pnfw","Fresh water"],["pnir","Intermittent"],["pnsfw","Sediment"],
                ["pnmw","Marine"],["pnmws","Marine sed."],["pnstp","Sewage"],["pnsoil","Soil"],["pnoral","Oral"],
                ["pnair","Air"]])")}},
        lang);
    // Opened but left without rows, so the terms in the expected cells are the untranslated ones.
    Open(ldDossierTranslate);
  }

  // One dossier serves the tests, with a full oral study, a fish study without a year, an oral
  // study whose only result is blank, and a dermal study with no results. The number 0 stands for
  // a year or OECD guideline that isn't set.
  static TDossierInfo Dossier() {
    TDossierInfo info;
    auto study = [](const char* typ, const char* name, int rel, int year, int oecd, const char* route,
                    std::vector<TDossierResult> results) {
      TDossierStudy s;
      s.typ = typ;
      s.name = name;
      s.reliability = rel;
      s.reference_year = year;
      s.oecd = oecd;
      s.route = route;
      s.organism = "rat";
      s.purposeflag = "key study";
      s.url = "https://example.org/s";
      s.result = std::move(results);
      return s;
    };
    info.studies = {study("oral", "Acute oral", 1, 2001, 401, "", {{"LD50", "2000 mg/kg bw"}, {"", "no deaths"}}),
                    study("fish", "Fish LC50", 2, 0, 203, "water", {{"LC50", "12 mg/l"}}),
                    study("oral", "Blank oral", 0, 1999, 0, "null", {{" ", ""}}),
                    study("dermal", "Dermal", 2, 2010, 402, "dermal", {})};
    info.dnel[1] = "5 mg/m3";   // dnwisc, display row 1
    info.dnel[17] = "1 mg/kg";  // dnupla, display row 18
    info.pnec[0] = "0.1 mg/l";
    info.pnec[8] = "";
    return info;
  }

  // Data rows count from 1: the only row of a one-row table is row 1.
  static TTexts Row(const TSQLUlvekTableDB& t, int r) {
    TTexts out;
    for (int c = 0; c < t.FieldCount(); ++c) out.emplace_back(t.GetU(r, c));
    return out;
  }

  // Counts what is stored in the work table, not what the call returned, so a test can tell
  // whether the rows were really written.
  int StoredRows(LoadData t) { return static_cast<int>(all->GetObject(t)->UpdateRowCount()); }
};

// For this section the second argument is a study type index, 0 for oral and 10 for fish.
TEST_F(DossierGridsTest, StudiesOfOneTypeWithResults) {
  const TDossierInfo info = Dossier();
  auto t = GetDossierGridTable(info, 0, dsStudies, "EN");
  ASSERT_TRUE(t);
  ASSERT_EQ(t->FieldCount(), 8);
  EXPECT_EQ(t->FieldName(0), "study");
  ASSERT_EQ(t->RowCount(), 1);  // the blank study is left out
  // The sixth cell is the study's position in the dossier's list, not in this grid. It is the
  // number the results section takes to find the study again.
  EXPECT_EQ(Row(*t, 1), (TTexts{"Acute oral", "1", "2001", "401", "https://example.org/s", "0", "", ""}));
  EXPECT_EQ(StoredRows(ldDossierStudy), 1);

  auto fish = GetDossierGridTable(info, 10, dsStudies, "EN");
  ASSERT_EQ(fish->RowCount(), 1);
  EXPECT_EQ(Row(*fish, 1)[2], "");   // no year
  EXPECT_EQ(Row(*fish, 1)[5], "1");  // its position among the studies

  // a type without studies empties the table
  EXPECT_EQ(GetDossierGridTable(info, 12, dsStudies, "EN")->RowCount(), 0);
  // Each call on the main thread replaces the stored rows, so an empty answer also wipes the row
  // left by the fish studies.
  EXPECT_EQ(StoredRows(ldDossierStudy), 0);
  EXPECT_EQ(GetDossierGridTable(info, 18, dsStudies, "EN")->RowCount(), 0);
}

// Here the second argument is the position of a study and no longer a type: 0 is the first oral
// study, 2 the blank one.
TEST_F(DossierGridsTest, ResultsOfOneStudy) {
  const TDossierInfo info = Dossier();
  auto t = GetDossierGridTable(info, 0, dsStudyResults, "EN");
  ASSERT_EQ(t->RowCount(), 2);
  // The value stands before its kind, "2000 mg/kg bw, LD50". The second result has no kind and so
  // no comma.
  EXPECT_EQ(Row(*t, 1), (TTexts{"OECD 401, key study", "2000 mg/kg bw, LD50", "", "rat"}));
  EXPECT_EQ(Row(*t, 2)[1], "no deaths");
  EXPECT_EQ(StoredRows(ldDossierStudyD), 2);
  EXPECT_EQ(GetDossierGridTable(info, 2, dsStudyResults, "EN")->RowCount(), 0);  // only blank entries
  // Positions outside the four studies, -1 and 9, give an empty table and not a null pointer.
  EXPECT_EQ(GetDossierGridTable(info, -1, dsStudyResults, "EN")->RowCount(), 0);
  EXPECT_EQ(GetDossierGridTable(info, 9, dsStudyResults, "EN")->RowCount(), 0);
}

TEST_F(DossierGridsTest, DnelTableHasNineteenLinesWithBlanksForEmptyCells) {
  const TDossierInfo info = Dossier();
  auto t = GetDossierGridTable(info, 0, dsDnel, {});
  ASSERT_TRUE(t);
  // One caption line and 18 value lines.
  ASSERT_EQ(t->RowCount(), 19);
  EXPECT_EQ(Row(*t, 1), (TTexts{"Exposure", "Route", " ", " ", " ", " "}));  // the captions
  struct Case {
    int line;
    TTexts cells;
  };
  const Case cases[] = {
      {2, {" ", " ", "d5", "d7", " u0", "5 mg/m3"}}, {3, {" ", "d0", "d6", "d8", " u1", " "}},
      {6, {"e9", " ", "d5", "d7", " u4", " "}},      {15, {"e10", "d1", "d6", "d8", " u13", " "}},
      {18, {" ", "d2", "d5 d6", "d7", " u16", " "}}, {19, {" ", " ", "d3 d4", "d7", " u17", "1 mg/kg"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Row(*t, c.line), c.cells) << "line " << c.line;
  // A cell without content holds a single blank, never an empty text.
  for (int r = 1; r <= 19; ++r)
    for (int c = 0; c < 6; ++c) EXPECT_FALSE(t->GetU(r, c).empty()) << r << "/" << c;
  EXPECT_EQ(StoredRows(ldDnel), 19);

  // no DNEL values at all: still 19 lines
  EXPECT_EQ(GetDossierGridTable(TDossierInfo{}, 0, dsDnel, {})->RowCount(), 19);
  // The index -1 asks for no table content, and the stored lines go with it.
  EXPECT_EQ(GetDossierGridTable(info, -1, dsDnel, {})->RowCount(), 0);
  EXPECT_EQ(StoredRows(ldDnel), 0);
}

TEST_F(DossierGridsTest, PnecTableHasTenLines) {
  const TDossierInfo info = Dossier();
  auto t = GetDossierGridTable(info, 0, dsPnec, {});
  ASSERT_EQ(t->RowCount(), 10);
  EXPECT_EQ(t->FieldCount(), 5);
  EXPECT_EQ(Row(*t, 2), (TTexts{" ", "Fresh water", "p0", "mg/l0", " 0.1 mg/l"}));
  EXPECT_EQ(Row(*t, 4), (TTexts{"Sweet", "Sediment", "p2", "mg/l2", " "}));
  EXPECT_EQ(Row(*t, 5), (TTexts{"water", "Marine", "p3", "mg/l3", " "}));
  EXPECT_EQ(Row(*t, 8)[0], "Soil");
  EXPECT_EQ(Row(*t, 9)[0], " ");
  EXPECT_EQ(Row(*t, 10), (TTexts{" ", "Air", "p8", "mg/l8", " "}));
  EXPECT_EQ(StoredRows(ldPNEC), 10);
}

TEST_F(DossierGridsTest, StudiesInDetail) {
  const TDossierInfo info = Dossier();
  auto t = GetDossierGridTable(info, 0, dsStudyDetails, "EN");
  ASSERT_EQ(t->FieldCount(), 11);
  ASSERT_EQ(t->RowCount(), 2);  // blank studies too
  // The results of a study share one cell, joined with a line break tag. The fifth cell is the
  // route to show, which falls back to the study type when the route is empty or "null"; the tenth
  // cell keeps the route as it was stored.
  EXPECT_EQ(Row(*t, 1), (TTexts{"Acute oral", "OECD 401", "2000 mg/kg bw, LD50<br>no deaths", "rat", "oral", "1",
                                "2001", "key study", "OECD 401, key study", "", "key study"}));
  EXPECT_EQ(Row(*t, 2)[4], "oral");  // "null" route of an oral study
  EXPECT_EQ(Row(*t, 2)[9], "null");
  EXPECT_EQ(Row(*t, 2)[1], "");
  auto dermal = GetDossierGridTable(info, 1, dsStudyDetails, "EN");
  ASSERT_EQ(dermal->RowCount(), 1);
  // A study without results keeps its row and only leaves the result cell empty.
  EXPECT_EQ(Row(*dermal, 1)[2], "");
}

TEST_F(DossierGridsTest, OtherSectionsGiveNoTable) {
  // A section with no grid answers with a null pointer, unlike a known section without rows, which
  // answers with an empty table.
  for (int section : {0, 52, 57, 97, 99, -1}) EXPECT_EQ(GetDossierGridTable(Dossier(), 0, section, "EN"), nullptr);
}

TEST_F(DossierGridsTest, OtherThreadsGetTheRowsWithoutTouchingTheTables) {
  const TDossierInfo info = Dossier();
  // The main thread stores 19 lines first, so there is something that a worker could destroy.
  ASSERT_EQ(GetDossierGridTable(info, 0, dsDnel, {})->RowCount(), 19);
  int rows = -1;
  // On the main thread the index -1 empties the stored DNEL lines. The worker asks for the same,
  // so finding 19 lines afterwards shows that it left the table alone.
  std::thread worker([&] { rows = GetDossierGridTable(TDossierInfo{}, -1, dsDnel, {})->RowCount(); });
  // The worker writes its count into a local variable by reference, so it must have finished
  // before the count is read.
  worker.join();
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(StoredRows(ldDnel), 19);  // the main thread's lines stay
  std::thread again([&] { rows = GetDossierGridTable(info, 0, dsStudyDetails, "EN")->RowCount(); });
  again.join();
  EXPECT_EQ(rows, 2);
}

}  // namespace
}  // namespace ulvek
