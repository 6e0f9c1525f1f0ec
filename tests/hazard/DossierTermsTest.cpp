// Dossier terms translated, the study chosen for an endpoint and the
// exposure-scenario data document.

#include "hazard/DossierTerms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hazard/HazardRecords.h"
#include "platform/SeamOverride.h"
#include "server/RecordDocuments.h"
#include "server/ServerRequests.h"
#include "tests/data/StoreFixture.h"
#include "tests/support/HazardRows.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// The caller of the dossier documents: Czech texts and numbers.
const TTextContext kCzech{"CZ", CzechFormatSettings()};

// The functions under test find the store through global settings, so each test sets them up for
// its own store and takes them down again.
class DossierTermsTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    state->SetLanguage("CZ");
    TServerServices s;
    s.AllData = all.get();
    SetServerServices(s);
  }
  // The services hold a plain pointer to the store. They are cleared before the base class tears
  // the store down, so that no global keeps pointing at it; SetAllData is reset as well because
  // some tests set it.
  void TearDown() override {
    SetServerServices({});
    SetAllData(nullptr);
    StoreFixture::TearDown();
  }
  // Keys are stored in lower case, while the terms looked up may have capitals. Rows go in under
  // language "A" unless a test names another.
  void Term(int64_t id, const char* type, const char* key, const char* t, const char* lang = "A") {
    Insert(Open(ldDossierTranslate), id, {{"dttyp", type}, {"key", key}, {"t", t}}, lang);
  }
};

TEST_F(DossierTermsTest, TermTranslations) {
  Term(1, "R", "skin irritation", "dráždění kůže");
  Term(2, "R", "gene mutation", "genová mutace");
  Term(3, "L", "bwday", "t. hm./den");
  Term(4, "L", "bw", "t. hm.");
  // The key contains a percent sign and quotes, which have a meaning of their own in SQL patterns
  // and literals. The lookup has to take them as plain text.
  Term(5, "R", "50% of 'x'", "padesát");
  Term(6, "L", "ld50", "LD50 (nominal)");
  Term(7, "R", "eye damage", "poškození očí", "DE");
  struct Case {
    const char* type;
    const char* term;
    const char* language;
    const char* result;
  };
  // A term that starts with "In vitro" is looked up without these words, which are then put at the
  // end: "genová mutace In vitro". If the rest is unknown it stays, with its leading blank. For
  // type L parts are replaced inside the text: "bw/day" is found under the key bwday, plain "bw"
  // under bw. The bracketed notes "(nominal)" and "(actual dose received)" don't reach the result.
  // An empty language acts like CZ, the language set in SetUp, and a term without a match comes
  // back unchanged.
  const Case cases[] = {
      {"R", "Skin irritation", "CZ", "dráždění kůže"},
      {"R", "  Skin irritation. ", "CZ", "dráždění kůže"},  // trimmed, trailing "." dropped
      {"R", "Skin  irritation", "CZ", "dráždění kůže"},     // double blank
      {"R", "Skin irritation", "EN", "Skin irritation"},
      {"R", "Skin irritation", "", "dráždění kůže"},
      {"R", "   ", "CZ", "   "},
      {"X", "Skin irritation", "CZ", "Skin irritation"},  // another type
      {"R", "In vitro gene mutation", "CZ", "genová mutace In vitro"},
      {"X", "In vitro gene mutation", "CZ", "In vitro gene mutation"},
      {"R", "In vitro unknown", "CZ", " unknown In vitro"},
      {"L", "100 mg/kg bw/day (nominal)", "CZ", "100 mg/kg t. hm./den"},
      {"L", "5 mg/kg bw (actual dose received)", "CZ", "5 mg/kg t. hm."},
      {"L", "LD50", "CZ", "LD50"},
      {"R", "50% of 'x'", "CZ", "padesát"},
      {"R", "50_ of 'x'", "CZ", "50_ of 'x'"},     // "_" is no wildcard
      {"R", "eye damage", "DE", "poškození očí"},  // another language without its table
      {"R", "skin irritation", "DE", "skin irritation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.term + " " + c.language);
    EXPECT_EQ(TranslateDossierTerm(c.type, c.term, c.language), c.result);
  }
}

TEST(StudyTextTest, PresentAndArray) {
  // Blanks and line break tags alone don't count as text; a single letter after them does.
  EXPECT_FALSE(IsStudyTextPresent(""));
  EXPECT_FALSE(IsStudyTextPresent(" <br><br> "));
  EXPECT_TRUE(IsStudyTextPresent("<br>x"));
  // The arguments are name, guideline, route, organism, result and endpoint index, but the array
  // puts the result third and the route fifth. The ninth cell joins guideline and name, and the
  // index comes last as text.
  EXPECT_EQ(BuildStudyArray("Acute oral", "OECD 401", "oral", "rat", "LD50 > 2000", 6),
            R"(["Acute oral","OECD 401","LD50 > 2000","rat","oral","","","","OECD 401, Acute oral","6"])");
  // Without a guideline the ninth cell is just the name, with no comma left over. A quote in the
  // name is escaped, so the array stays valid JSON.
  EXPECT_EQ(BuildStudyArray("S\"1", "", "r", "o", "x", 0), R"(["S\"1","","x","o","r","","","","S\"1","0"])");
}

TEST(StudyRecordsTest, CountAndFilter) {
  // The fields are row number, adequacy, reliability, year and route. A reliability or year of 0
  // means that it isn't set.
  const TStudyRecords records = {
      {1, "key study", 1, 2001, "oral"},
      {2, "weight of evidence", 2, 1990, "oral"},
      {3, "supporting study", 0, 0, "dermal"},
      {4, "key study (read-across)", 4, 2001, "oral"},
  };
  // With the last argument true the value is an upper bound: reliability 1 and 2 count, 4 doesn't.
  // With false it must match exactly.
  EXPECT_EQ(CountStudyRecords(records, sfReliability, "2", true), 2);  // without reliability not counted
  EXPECT_EQ(CountStudyRecords(records, sfReliability, "2", false), 1);
  EXPECT_EQ(CountStudyRecords(records, sfYear, "2001", false), 2);
  // Only 1990 lies at or below 2000. The year 0 would fit the bound as a number, so it has to be
  // left out explicitly.
  EXPECT_EQ(CountStudyRecords(records, sfYear, "2000", true), 1);  // a year not set is not counted
  // Adequacy is searched as part of the text and without regard to case, so "key study
  // (read-across)" counts too.
  EXPECT_EQ(CountStudyRecords(records, sfAdequacy, "Key Study", false), 2);

  // The filter changes the list it is given, so each check starts from a fresh copy.
  TStudyRecords r = records;
  // The filter treats reliability as an upper bound, like the count above, but it keeps records
  // without one. Rows 1, 2 and 3 stay and row 4 goes.
  FilterStudyRecords(r, sfReliability, {"2"});
  ASSERT_EQ(r.size(), 3u);  // one without reliability stays
  EXPECT_EQ(r[2].Row, 3);
  r = records;
  // Several values are alternatives: a record stays if its adequacy contains any of them.
  FilterStudyRecords(r, sfAdequacy, {"key study", "weight of evidence"});
  EXPECT_EQ(r.size(), 3u);
  r = records;
  // A year must match exactly, and here a record without a year is removed.
  FilterStudyRecords(r, sfYear, {"1990"});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].Row, 2);
}

// A result table of study rows: result, reliability, year, route, adequacy.
struct StudyRow {
  const char* result;
  const char* reliability;
  const char* year;
  const char* route;
  const char* adequacy;
};
// Builds a table of eleven columns, as many as the detailed studies grid has. Cells that a case
// doesn't set get a filler naming their row and column, so reading the wrong column gives an
// obviously wrong text.
std::unique_ptr<TSQLUlvekTableDB> StudyTable(const std::vector<StudyRow>& rows) {
  std::vector<std::string> names;
  for (int i = 0; i <= 10; ++i) names.push_back("c" + std::to_string(i));
  std::vector<std::optional<std::string>> cells;
  int n = 0;
  for (const auto& r : rows) {
    ++n;
    for (int i = 0; i <= 10; ++i) {
      std::string v = "row" + std::to_string(n) + "-" + std::to_string(i);
      if (i == scResult) v = r.result;
      if (i == scReliability) v = r.reliability;
      if (i == scYear) v = r.year;
      if (i == scRoute) v = r.route;
      if (i == scAdequacy) v = r.adequacy;
      cells.emplace_back(v);
    }
  }
  return TSQLUlvekTableDB::FromCells(names, cells);
}

// SelectStudies narrows the rows step by step until no more than max are left, and skips a step
// that would leave too few.
TEST(SelectStudiesTest, ChoosesTheRepresentativeStudy) {
  struct Case {
    const char* name;
    int max;
    std::vector<StudyRow> rows;
    const char* route;
    // Row numbers of the table, counted from 1 and in table order.
    std::vector<int> chosen;
  };
  // Reliability up to 2 is tried first, then reliability 1: of 1, 2 and 4 with room for one, the
  // first two remain and then row 1. With room for two and only one reliable study the step is
  // skipped, and rows 1 and 2 are simply the first two. Key studies are preferred next. If there
  // are too few, weight of evidence is taken along with them, giving rows 2 and 3; if there are
  // too many, weight of evidence decides among them, giving row 3.
  const std::vector<Case> cases = {
      {"reliability, then reliability 1",
       1,
       {{"a", "1 (reliable)", "2020", "oral", ""}, {"b", "2", "2021", "oral", ""}, {"c", "4", "2022", "oral", ""}},
       "",
       {1}},
      {"route filter",
       1,
       {{"a", "1", "2020", "Oral", ""}, {"b", "1", "2020", "Inhalation", ""}, {"c", "1", "2020", "dermal", ""}},
       "inhal",
       {2}},
      {"rows without result skipped", 1, {{"<br>", "1", "2020", "oral", ""}, {"x", "4", "2020", "oral", ""}}, "", {2}},
      {"key study", 1, {{"a", "2", "2020", "oral", "supporting"}, {"b", "2", "2020", "oral", "Key study"}}, "", {2}},
      {"weight of evidence",
       1,
       {{"a", "2", "2020", "oral", "supporting"}, {"b", "2", "2020", "oral", "weight of evidence"}},
       "",
       {2}},
      {"old studies dropped", 1, {{"a", "4", "1980", "oral", ""}, {"b", "4", "2020", "oral", ""}}, "", {2}},
      {"old studies kept when all are old",
       1,
       {{"a", "4", "1980", "oral", ""}, {"b", "4", "1985", "oral", ""}},
       "",
       {1}},
      {"newest study exactly 30 years old keeps the older",
       1,
       {{"a", "4", "1990", "oral", ""}, {"b", "4", "1996", "oral", ""}},
       "",
       {1}},
      {"a study of exactly 30 years stays",
       1,
       {{"a", "4", "1996", "oral", ""}, {"b", "4", "2020", "oral", ""}},
       "",
       {1}},
      {"a study of 31 years goes", 1, {{"a", "4", "1995", "oral", ""}, {"b", "4", "2020", "oral", ""}}, "", {2}},
      {"a study without a year is not dropped for age",
       1,
       {{"a", "4", "", "oral", ""}, {"b", "4", "1980", "oral", ""}, {"c", "4", "2020", "oral", ""}},
       "",
       {1}},
      {"reliability step keeps studies without reliability",
       1,
       {{"a", "", "2020", "oral", ""}, {"b", "2", "2020", "oral", ""}, {"c", "3", "2020", "oral", ""}},
       "",
       {1}},
      {"too few reliable studies for the reliability step",
       2,
       {{"a", "4", "2020", "oral", ""}, {"b", "1", "2020", "oral", ""}, {"c", "4", "2020", "oral", ""}},
       "",
       {1, 2}},
      {"key study and weight of evidence together",
       2,
       {{"a", "4", "2020", "oral", "supporting"},
        {"b", "4", "2020", "oral", "key study"},
        {"c", "4", "2020", "oral", "weight of evidence"}},
       "",
       {2, 3}},
      {"key studies first, then weight of evidence among them",
       1,
       {{"a", "4", "2020", "oral", "weight of evidence"},
        {"b", "4", "2020", "oral", "key study"},
        {"c", "4", "2020", "oral", "key study, weight of evidence"}},
       "",
       {3}},
      {"cut to the maximum",
       2,
       {{"a", "4", "", "oral", ""}, {"b", "4", "", "oral", ""}, {"c", "4", "", "oral", ""}},
       "",
       {1, 2}},
      {"all fit", 5, {{"a", "4", "", "oral", ""}, {"b", "4", "", "oral", ""}}, "", {1, 2}},
      {"nothing", 1, {}, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto table = StudyTable(c.rows);
    std::vector<int> chosen;
    // The current year is passed in, so the age limit doesn't move with the date of the test run.
    // From 2026, a study of 1996 is exactly 30 years old and stays, while one of 1995 goes. If
    // even the newest study is 30 years old, none is dropped for age and row 1 remains.
    SelectStudies(c.max, *table, c.route, chosen, 2026);
    EXPECT_EQ(chosen, c.chosen);
  }
}

// GetItemStudy asks the customer's studies for the endpoint first and turns to the dossier only if
// there are none.
TEST_F(DossierTermsTest, ItemStudyFromCustomerOrDossier) {
  TBasicData* custom = Open(ldCustomStudy);
  Insert(custom, 1,
         {{"osi", "6"}, {"study", "s-oral"}, {"oecd", "401"}, {"route", "oral"}, {"result", "r1"}, {"organism", "rat"}},
         "CZ");
  Insert(custom, 2,
         {{"osi", "6"}, {"study", "s-inhal"}, {"oecd", ""}, {"route", "inhal"}, {"result", "r2"}, {"organism", "rat"}},
         "CZ");
  // Same endpoint but another language, so it must not be found when Czech is asked for.
  Insert(custom, 3, {{"osi", "6"}, {"study", "other language"}}, "EN");
  TDossierInfo info;
  // With a route the study of that route is taken; without one, on the next line, the first study
  // of the endpoint. An empty guideline is passed on as it is.
  EXPECT_EQ(GetItemStudy(info, 6, RawUTF8("inhal"), "CZ"), BuildStudyArray("s-inhal", "", "inhal", "rat", "r2", 6));
  EXPECT_EQ(GetItemStudy(info, 6, std::nullopt, "CZ"), BuildStudyArray("s-oral", "401", "oral", "rat", "r1", 6));
  // The customer has studies for endpoint 6, only none with this route, and the answer is an empty
  // text.
  EXPECT_EQ(GetItemStudy(info, 6, RawUTF8("dermal"), "CZ"), "");  // no third row

  // no study of the customer: the dossier's study rows
  EXPECT_EQ(GetItemStudy(info, 1, std::nullopt, "CZ"), "");
  // two dermal studies: the more reliable one is chosen
  TDossierStudy a;
  a.typ = "dermal";
  a.name = "a";
  a.reliability = 4;
  a.reference_year = 2020;
  a.route = "oral";
  a.result = {{"LD50", "2000 mg/kg"}};
  // The copy shares type, year and result with the first study, so only name, reliability and
  // route can decide between them.
  TDossierStudy b = a;
  b.name = "b";
  b.reliability = 1;
  b.route = "dermal";
  info.studies = {a, b};
  // The dossier's study comes back as the eleven cells of a detailed study row, one more than the
  // array built from a customer's study.
  const json study = json::parse(GetItemStudy(info, 1, RawUTF8("dermal"), "CZ"));
  ASSERT_EQ(study.size(), 11u);
  EXPECT_EQ(study[0], "b");
  EXPECT_EQ(study[2], "2000 mg/kg, LD50");
  EXPECT_EQ(study[10], "1");  // the endpoint index in place of the last cell
  // Both studies are of the dermal type, but neither has this route, so nothing is returned.
  EXPECT_EQ(GetItemStudy(info, 1, RawUTF8("inhal"), "CZ"), "");
}

// The customer's value is merged into a member of the dossier document. Arrays and single values
// follow opposite rules: a customer's array with real content wins, whereas a single value only
// fills a gap.
TEST(MergeUserDossierValueTest, Rules) {
  struct Case {
    const char* name;
    const char* document;
    json value;
    const char* member;
    json defaultValue;
    const char* result;
  };
  // An array counts as unset if its elements equal the default, so five zeros leave [1,2,3,0,0]
  // alone. One real element replaces the whole array: [0,5,0,0,0] wins and the 1, 2 and 3 are
  // gone. A single value is written if the member is missing, empty or at its default, and the
  // text " 0 " counts as the number 0. A member found under another spelling keeps its own name,
  // as "Color" does.
  const Case cases[] = {
      {"default array keeps the dossier's", R"({"atox":[1,2,3,0,0]})", json::parse("[0,0,0,0,0]"), "atox", 0,
       R"({"atox":[1,2,3,0,0]})"},
      {"non-default array replaces", R"({"atox":[1,2,3,0,0]})", json::parse("[0,5,0,0,0]"), "atox", 0,
       R"({"atox":[0,5,0,0,0]})"},
      {"array text", R"({"atox":[1]})", "[0,7]", "atox", 0, R"({"atox":[0,7]})"},
      {"empty member array is replaced", R"({"dnel":[]})", json::parse(R"([""])"), "dnel", "", R"({"dnel":[""]})"},
      {"default member replaced", R"({"ph":""})", "7", "ph", "", R"({"ph":"7"})"},
      {"set member kept", R"({"ph":"5"})", "7", "ph", "", R"({"ph":"5"})"},
      {"missing member set", R"({})", "7", "ph", "", R"({"ph":"7"})"},
      {"case-insensitive member", R"({"Color":""})", "red", "color", "", R"({"Color":"red"})"},
      {"empty text against a numeric default", R"({"skupenstvi":""})", 3, "skupenstvi", 0, R"({"skupenstvi":3})"},
      {"number text equal to the default", R"({"au":" 0 "})", 1, "au", 0, R"({"au":1})"},
      {"number text set", R"({"skupenstvi":"2"})", 3, "skupenstvi", 0, R"({"skupenstvi":"2"})"},
      {"number set", R"({"skupenstvi":2})", 3, "skupenstvi", 0, R"({"skupenstvi":2})"},
      {"number at the default", R"({"au":0})", 1, "au", 0, R"({"au":1})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The call changes the document in place, so each case parses its own.
    json doc = json::parse(c.document);
    MergeUserDossierValue(c.value, c.member, c.defaultValue, doc);
    // Comparing the written text also checks types: the text "2" must not turn into the number 2.
    EXPECT_EQ(doc.dump(), c.result);
  }
}

// With neither dossier nor customer the document still has its full skeleton, so a reader of it
// finds the members and needs no test for missing ones.
TEST_F(DossierTermsTest, DocumentWithoutDossierOrCustomerData) {
  Insert(Open(ldEccs), 12,
         {{"e", "200-001-8"}, {"i", "605-001-00-5"}, {"c", "50-00-0"}, {"r", "x"}, {"t", "Formaldehyde"}});
  TAnnexInfo annex;
  TDossierInfo dossier;
  const json doc = EccsDossierDocument(kCzech, annex, dossier, nullptr, 12);
  EXPECT_EQ(doc["e"], "200-001-8");
  EXPECT_EQ(doc["i"], "605-001-00-5");
  EXPECT_EQ(doc["t"], "Formaldehyde");
  EXPECT_EQ(doc["list"], "");
  EXPECT_EQ(doc["Annex"], 0);
  EXPECT_EQ(doc["dossier"], 0);
  // Flags and counts are the number 0 when there is nothing to show.
  for (const char* k : {"User", "Uclass", "URClass", "UList", "UData", "ughsimgcount", "ghsimgcount", "dghsimgcount"})
    EXPECT_EQ(doc[k], 0) << k;
  EXPECT_EQ(doc["atox"].dump(), "[0,0,0,0,0]");
  EXPECT_FALSE(doc.contains("Dnel"));  // written into "dnel"
  EXPECT_EQ(doc["dnel"].dump(), "[]");

  // The caller owns the returned object, so it goes straight into a unique_ptr.
  std::unique_ptr<TJSONData> data(BuildEccsDossierData(nullptr, kCzech, annex, dossier, nullptr, 12));
  ASSERT_NE(data, nullptr);
}

TEST_F(DossierTermsTest, DocumentWithTheDossiersData) {
  // The document looks up symbols for the H codes, which needs the global store as well as the
  // hazard rows. TearDown clears the setting again.
  SetAllData(all.get());
  PutHazardRows(*state, *all);
  // The second mark in this list is what turns Danger into "CL". Substance 13 has only the first
  // mark and serves as the counterexample.
  Insert(Open(ldEccs), 12, {{"t", "Formaldehyde"}, {"d", "[\"C\",\"\xC4\x89\"]"}});
  Insert(Open(ldEccs), 13, {{"t", "Water"}, {"d", "[\"C\"]"}});
  // the customer's studies stand in for the dossier's
  TBasicData* custom = Open(ldCustomStudy);
  Insert(custom, 1,
         {{"osi", "6"}, {"study", "s-oral"}, {"oecd", "401"}, {"route", "oral"}, {"result", "r6"}, {"organism", "rat"}},
         "CZ");
  Insert(custom, 2,
         {{"osi", "11"}, {"study", "s-11"}, {"oecd", ""}, {"route", ""}, {"result", "r11"}, {"organism", "mouse"}},
         "CZ");

  TDossierInfo dossier;
  dossier.t4 = "formalin";
  // One code for each symbol: H225 gives GHS02, H314 gives GHS05 and H410 gives GHS09, hence a
  // count of 3 below.
  dossier.h = {"H225", "H314", "H410"};
  dossier.ate = {100, 0, 0, 0, 0};
  dossier.atoxunknown = true;
  dossier.ph = "3";
  dossier.color = "clear";
  dossier.state = 2;
  dossier.pnec[0] = "0.1 mg/l";
  dossier.dnel[0] = "5 mg/kg SE";
  // Makes sure the record counts as filled; otherwise the document would be built as if there were
  // no dossier.
  ASSERT_TRUE(DossierHasData(dossier));
  const TAnnexInfo annex;

  const json doc = EccsDossierDocument(kCzech, annex, dossier, nullptr, 12);
  EXPECT_EQ(doc["dossier"], 1);
  EXPECT_EQ(doc["Danger"], "CL");
  EXPECT_EQ(doc["DossierData"], BuildDossierSummaryJSON(dossier, true));
  EXPECT_EQ(doc["dghsimage"], R"(["GHS02","GHS05","GHS09"])");
  EXPECT_EQ(doc["dghsimgcount"], 3);
  // studies without a kind first, then those of endpoints 6 to 9 per kind
  ASSERT_TRUE(doc.contains("study"));
  // The member may hold an array or the text of one, so it is brought to one form before
  // comparing. The helper further down does the same for other members.
  const json studies = doc["study"].is_string() ? json::parse(doc["study"].get<std::string>()) : doc["study"];
  ASSERT_EQ(studies.size(), 2u);
  // Endpoint 11 comes before endpoint 6 because its study is listed without a kind, so the order
  // is not that of the endpoint numbers.
  EXPECT_EQ(studies[0], json::parse(BuildStudyArray("s-11", "", "", "mouse", "r11", 11)));
  EXPECT_EQ(studies[1], json::parse(BuildStudyArray("s-oral", "401", "oral", "rat", "r6", 6)));
  // values taken from the dossier's data document
  auto array = [](const json& v) { return v.is_string() ? json::parse(v.get<std::string>()) : v; };
  EXPECT_EQ(array(doc["atox"]), json::parse("[100,0,0,0,0]"));
  EXPECT_EQ(doc["skupenstvi"], 2);
  EXPECT_EQ(doc["ph"], "3");
  EXPECT_EQ(doc["color"], "clear");
  EXPECT_EQ(doc["au"], 1);
  const json pnec = array(doc["pnec"]);
  ASSERT_TRUE(pnec.is_array());
  EXPECT_EQ(pnec[0], "0.1 mg/l");
  const json dnel = array(doc["dnel"]);
  ASSERT_TRUE(dnel.is_array());
  // Searched for by value, since the display order of DNEL values differs from their order in the
  // record. Only the letters are taken off, so the blank before them stays.
  EXPECT_NE(std::find(dnel.begin(), dnel.end(), json("5 mg/kg ")), dnel.end()) << dnel.dump();  // "SE" removed
  EXPECT_EQ(doc["User"], 0);

  // without the list mark the danger text stays empty
  EXPECT_EQ(EccsDossierDocument(kCzech, annex, dossier, nullptr, 13)["Danger"], "");
  // the mark may also stand in the substance's catalogue info
  Insert(Open(ldEccs), 14, {{"t", "Glycol"}, {"d", "[\"C\"]"}});
  // Linked to substance 14 through eccsid. The substance's own list lacks the mark, so "CL" can
  // only come from this row.
  Insert(Open(ldECCSInfo), 1, {{"eccsid", 14}, {"du", "[\"\xC4\x89\"]"}});
  EXPECT_EQ(EccsDossierDocument(kCzech, annex, dossier, nullptr, 14)["Danger"], "CL");
}

TEST_F(DossierTermsTest, CustomersDataMergesIntoTheDossiers) {
  SetAllData(all.get());
  PutHazardRows(*state, *all);
  Insert(Open(ldEccs), 12, {{"t", "Formaldehyde"}});
  TDossierInfo dossier;
  dossier.h = {"H225"};
  dossier.ate = {100, 0, 0, 0, 0};
  dossier.ph = "3";
  // The customer sets colour, pH and an H code but leaves the acute toxicity values at zero, so
  // each merge rule is met once.
  TDossierInfo customer;
  customer.h = {"H410"};
  customer.color = "blue";
  customer.ph = "5";
  const json doc = EccsDossierDocument(kCzech, {}, dossier, &customer, 12);
  EXPECT_EQ(doc["User"], 1);
  EXPECT_EQ(doc["UData"], BuildDossierSummaryJSON(customer, true));
  // The customer's symbols come from the customer's own codes, H410 giving GHS09, and stay apart
  // from those of the dossier's H225.
  EXPECT_EQ(doc["ughsimage"], R"(["GHS09"])");
  EXPECT_EQ(doc["color"], "blue");  // empty in the dossier
  EXPECT_EQ(doc["ph"], "3");        // the dossier's kept
  auto array = [](const json& v) { return v.is_string() ? json::parse(v.get<std::string>()) : v; };
  EXPECT_EQ(array(doc["atox"]), json::parse("[100,0,0,0,0]"));  // an all-zero customer's ATE keeps the dossier's
}

TEST_F(DossierTermsTest, CustomersDataFillsTheDocumentWithoutADossier) {
  SetAllData(all.get());
  PutHazardRows(*state, *all);
  Insert(Open(ldEccs), 12, {{"t", "Formaldehyde"}});
  TDossierInfo customer;
  customer.h = {"H410"};
  customer.state = 3;
  customer.ph = "5";
  customer.ate = {0, 300, 0, 0, 0};
  // An empty dossier record is passed, so the merge works on the skeleton's default values and the
  // customer's data fills them.
  const json doc = EccsDossierDocument(kCzech, {}, TDossierInfo(), &customer, 12);
  EXPECT_EQ(doc["dossier"], 0);
  EXPECT_EQ(doc["User"], 1);
  EXPECT_EQ(doc["skupenstvi"], 3);  // the skeleton's empty text gives way
  EXPECT_EQ(doc["ph"], "5");
  auto array = [](const json& v) { return v.is_string() ? json::parse(v.get<std::string>()) : v; };
  // One value, 300, is enough for the customer's array to replace the skeleton's five zeros.
  EXPECT_EQ(array(doc["atox"]), json::parse("[0,300,0,0,0]"));
}

}  // namespace
}  // namespace ulvek::test
