// The request document of a mixture classification, pinned by golden files
// (tests/data/classification/): Annex VI components with and without
// specific-limit rows, an unknown source, a component left out of the
// calculation, dossiers with a combined acute-toxicity code and a row
// without a class, wizard answers and the lack of them. Set
// ULVEK_WRITE_GOLDEN=1 to write the files anew after a deliberate change.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "hazard/ClassificationRecords.h"
#include "hazard/ComponentClassData.h"
#include "tests/hazard/ClassificationFixture.h"
#include "tests/support/TestSupport.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

std::string GoldenPath(const std::string& name) { return FixtureDir() + "/classification/" + name; }

// The request text compared with its golden file byte for byte.
void ExpectGolden(const json& request, const std::string& name) {
  const std::string text = request.dump(1) + "\n";
  const std::string path = GoldenPath(name);
  if (const char* w = std::getenv("ULVEK_WRITE_GOLDEN"); w && std::string(w) == "1") {
    std::ofstream(path, std::ios::binary) << text;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing fixture " << path;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(text, golden.str()) << "differs from " << path;
}

TItemInfoRecord Component(int64_t id, int source, double from, double to, TTexts d = {}) {
  TItemInfoRecord r;
  r.ID = id;
  r.Source = source;
  r.ConcFrom = from;
  r.ConcTo = to;
  r.DList = std::move(d);
  return r;
}

class ClassificationRequestTest : public ClassificationFixture {
 protected:
  // Sodium hydroxide from Annex VI (its rows loaded), acetone with an
  // unknown source, ethanol left out by "rc", a component without an id.
  TClassificationRecord AnnexMixture() {
    TClassificationRecord rec;
    rec.item = json{{"kv", "5-10"}, {"ghs", 1}, {"rc", json::array({3})}};
    TItemInfoRecord naoh = Component(1, 1, 2, 5, {"C", "E"});
    LoadAnnexInfo(naoh.Annex, 1);
    TItemInfoRecord acetone = Component(2, -1, 30, 30);
    acetone.NameIndex = 1;
    TItemInfoRecord ethanol = Component(3, 1, 10, 20);
    LoadAnnexInfo(ethanol.Annex, 3);
    rec.components = {naoh, acetone, ethanol, Component(0, 1, 5, 5)};
    rec.pelnpk.pel.push_back({7, "Acetone", "", "67-64-1", "800"});
    rec.bvzplanuti = -20;
    rec.ph = 13;
    rec.state = 1;
    return rec;
  }

  // A received dossier with a combined acute-toxicity code, a row without
  // a class and a class kept out of the calculation; a stored dossier whose
  // component also has Annex VI notes.
  TClassificationRecord DossierMixture() {
    TClassificationRecord rec;
    rec.item = json{{"kv", "abc"}, {"ghs", "x"}, {"rc", 99}};
    TItemInfoRecord received = Component(10, 2, 1, 2.5);
    TDossierInfo& d = received.StudyDossier;
    d.eccsid = 10;
    d.cl = {"1", "", "6"};
    d.h = {"H300/310", "H315"};
    d.m = {10, 0, 0};
    d.scllow = {0, 0, 3};
    d.sclhigh = {0, 0, 100};
    d.scl = {false, false, true};
    d.rclass = {"6"};
    d.state = 3;
    d.ph = "8.5";
    d.ate = {5, 50, 0, 0, 0};
    d.atoxunknown = true;
    d.note = {"B", "B", "C"};
    TItemInfoRecord stored = Component(11, 0, 40, 40);
    stored.Dossier.eccsid = 11;
    stored.Dossier.cl = {"7"};
    stored.Dossier.h = {"H319"};
    stored.Dossier.m = {0};
    stored.Dossier.scllow = {0};
    stored.Dossier.sclhigh = {0};
    stored.Dossier.scl = {false};
    stored.Dossier.note = {"C"};
    stored.Annex.note = {"U", "U B"};
    rec.components = {received, stored};
    rec.automatic = false;
    rec.lang = "EN";
    rec.aerosol = true;
    rec.adr = 1993;
    return rec;
  }
};

TEST_F(ClassificationRequestTest, AnnexComponentsWithoutWizardAnswers) {
  TClassificationRecord rec = AnnexMixture();
  const json request = BuildClassificationRequest(rec, {});
  ExpectGolden(request, "request_annex.json");
  EXPECT_EQ(rec.lang, "CZ");
  EXPECT_EQ(request["wizard"], json::object());
  ASSERT_EQ(rec.classitems.size(), 3u);  // the component without an id is not sent
  // the general H314 row gives way to the one with the specific limit
  const json& naoh = request["items"][0];
  ASSERT_EQ(naoh["classification"].size(), 3u);
  int corrosive = 0;
  for (const json& row : naoh["classification"])
    if (row[1] == "H314") {
      ++corrosive;
      EXPECT_EQ(row, json::parse(R"([5,"H314",0,5,100,1,"C > 5%",""])"));
    }
  EXPECT_EQ(corrosive, 1);
  EXPECT_EQ(naoh["classforcalculation"], naoh["classification"]);
  // the unknown source is sent as Annex VI; the composition keeps its -1
  EXPECT_EQ(request["items"][1]["cltyp"], 1);
  EXPECT_EQ(request["items"][1]["ld"][0], 2000);
  EXPECT_EQ(rec.components[1].Source, -1);
  EXPECT_TRUE(rec.components[1].Annex.classno.empty());
  // "rc": classified, but left out of the calculation
  EXPECT_EQ(request["items"][2]["classification"].size(), 2u);
  EXPECT_EQ(request["items"][2]["classforcalculation"], json::array());
  // the marks of the distinct notes ("B U" and "B")
  EXPECT_EQ(request["items"][2]["note"], json::parse(R"(["B","U","B"])"));
}

TEST_F(ClassificationRequestTest, DossierComponentsWithWizardAnswers) {
  TClassificationRecord rec = DossierMixture();
  TWizardResults results;
  AddResult(results, MakeResult(2, "horlavost", "[1]"));
  AddResult(results, MakeResult(3, "verze", "ATP \"21\""));
  AddResult(results, MakeResult(4, "hodnoty", R"({"a":1})"));
  AddResult(results, MakeResult(5, "H319", "[0]"));  // not a question page: not sent
  const json request = BuildClassificationRequest(rec, results);
  ExpectGolden(request, "request_dossier.json");
  const json& received = request["items"][0];
  // one row with the combined code, the calculation takes its codes one by one
  EXPECT_EQ(received["classification"][0], json::parse(R"([1,"H300/310",10,0,0,0,"",""])"));
  EXPECT_TRUE(received["classification"][1].is_null());
  EXPECT_EQ(received["classforcalculation"], json::parse(R"([[1,"H300",10,0,0,0,"",""],[1,"H310",10,0,0,0,"",""]])"));
  EXPECT_EQ(received["state"], 2);
  EXPECT_EQ(received["unknown"], 1);
  EXPECT_EQ(received["note"], json::parse(R"(["B","C"])"));
  // a stored dossier takes the notes of its Annex VI data as they stand
  EXPECT_EQ(request["items"][1]["note"], json::parse(R"(["U","U","B"])"));
  EXPECT_EQ(request["wizard"], json::parse(R"({"horlavost":[1],"verze":"ATP \"21\"","hodnoty":{"a":1}})"));
  // text where numbers belong: the defaults
  EXPECT_EQ(request["kv"], 0);
  EXPECT_EQ(request["ghsoverride"], 0);
  EXPECT_EQ(request["haswizard"], 1);
  rec.automatic = true;
  EXPECT_EQ(BuildClassificationRequest(rec, results)["haswizard"], 0);
}

TEST_F(ClassificationRequestTest, RequestKeysInTheirOrder) {
  TClassificationRecord rec = AnnexMixture();
  const json request = BuildClassificationRequest(rec, {});
  std::vector<std::string> keys;
  for (auto& [k, v] : request.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"lic", "lang", "ghsoverride", "items", "wizard", "npk", "bvaru", "adr",
                                            "kv", "bvzplanuti", "ph", "state", "aerosol", "haswizard"}));
  std::vector<std::string> itemKeys;
  for (auto& [k, v] : request["items"][0].items()) itemKeys.push_back(k);
  EXPECT_EQ(itemKeys, (std::vector<std::string>{"id",
                                                "textindex",
                                                "text",
                                                "einec",
                                                "cas",
                                                "index",
                                                "regno",
                                                "ld",
                                                "unknown",
                                                "state",
                                                "ph",
                                                "hmotnost",
                                                "cltyp",
                                                "classification",
                                                "note",
                                                "h",
                                                "cl",
                                                "classforcalculation",
                                                "hmotnostdisplay",
                                                "classdisplay",
                                                "hdisplay",
                                                "status"}));
  EXPECT_EQ(request["lic"], "CUST1");
  EXPECT_EQ(request["npk"]["pel"][0]["n"], "");  // names are not sent
}

TEST_F(ClassificationRequestTest, ItemFactsFromTheItemDocument) {
  struct Case {
    json item;
    double flash, boil, ph;
    int adr;
  };
  const Case cases[] = {
      {json{{"bvzplanuti", "12"}, {"bvaru", "56-78"}, {"ph", "2-4"}, {"adr", 1993}}, 12, 78, 2, 1993},
      {json{{"bvzplanuti", 21.5}, {"ph", 7}}, 21.5, NoClassValue, 7, 0},
      {json{{"bvzplanuti", "abc"}, {"bvaru", ""}, {"ph", "abc"}, {"adr", "x"}}, NoClassValue, NoClassValue,
       NoClassValue, 0},
      {json::object(), NoClassValue, NoClassValue, NoClassValue, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item.dump());
    TClassificationRecord rec;
    SetClassificationItemFacts(rec, c.item);
    EXPECT_EQ(rec.bvzplanuti, c.flash);
    EXPECT_EQ(rec.bvaru, c.boil);
    EXPECT_EQ(rec.ph, c.ph);
    EXPECT_EQ(rec.adr, c.adr);
  }
}

TEST_F(ClassificationRequestTest, ComponentDataBySource) {
  TItemInfoRecord unknown = Component(2, -1, 1, 1);
  const TComponentClassData annex = ComponentClassData(unknown);
  EXPECT_EQ(annex.Source, 1);
  EXPECT_EQ(ComponentHCodes(annex), (TTexts{"H225", "H319", "H336"}));
  EXPECT_EQ(unknown.Source, -1);
  TItemInfoRecord received = Component(10, 2, 1, 1);
  received.StudyDossier.cl = {"7"};
  received.StudyDossier.h = {"H319"};
  // the codes of the classes first, then the dossier's own
  EXPECT_EQ(ComponentHCodes(ComponentClassData(received)), (TTexts{"H319", "H319"}));
  EXPECT_EQ(ComponentClassData(Component(4, 7, 1, 1)).Source, 7);
  EXPECT_TRUE(ComponentHCodes(ComponentClassData(Component(4, 7, 1, 1))).empty());
}

TEST(WizardResultsTest, AnswersKeptByName) {
  struct Case {
    const char* answer;
    const char* stored;
  };
  const Case cases[] = {
      {"12", R"({"name":"q","page":3,"result":12})"},
      {"-1.5", R"({"name":"q","page":3,"result":-1.5})"},
      {"true", R"({"name":"q","page":3,"result":true})"},
      {"null", R"({"name":"q","page":3,"result":null})"},
      {"[1,2]", R"({"name":"q","page":3,"result":[1,2]})"},
      {"[", R"({"name":"q","page":3,"result":"["})"},
      {"[1,", R"({"name":"q","page":3,"result":"[1,"})"},
      {"ano \"x\"", R"({"name":"q","page":3,"result":"ano \"x\""})"},
      {"", R"({"name":"q","page":3,"result":""})"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeResult(3, "q", c.answer).result, c.stored) << c.answer;
  // a quote in a name stays readable
  const TWizardResult quoted = MakeResult(2, "a\"b", "1");
  EXPECT_EQ(json::parse(quoted.result)["name"], "a\"b");

  TWizardResults list;
  AddResult(list, MakeResult(2, "", "1"));
  AddResult(list, MakeResult(2, "null", "1"));
  EXPECT_TRUE(list.empty());
  AddResult(list, MakeResult(2, "a", "[0]"));
  AddResult(list, MakeResult(3, "b", "text"));
  AddResult(list, MakeResult(4, "a", "[1]"));  // replaces the answer, keeps the page
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].page, 2);
  EXPECT_EQ(ResultText(list[0]), "[1]");
  EXPECT_EQ(ResultText(list[1]), "text");
  EXPECT_EQ(IndexOfResult(list, "b"), 1);
  EXPECT_EQ(IndexOfResult(list, "B"), -1);
  EXPECT_EQ(GetResultByName(list, "zz").page, 0);
  EXPECT_EQ(GetResultByName(list, "b").name, "b");
  EXPECT_EQ(ResultText(TWizardResult{1, "x", "not json"}), "");
  DeleteResultsOfPage(list, 2);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "b");
}

TEST(ClassificationRowTest, RowsAndIdentifiers) {
  EXPECT_EQ(ClassificationRowJSON("", "H225", 0, 0, 100, false, "").dump(), R"([0,"H225",0,0,100,0,"",""])");
  EXPECT_EQ(ClassificationRowJSON("82", "H336", 1, 0.25, 2.5, true, "CNS").dump(),
            R"([82,"H336",1,0.25,2.5,1,"0.25% ≤ C ≤ 2.5%","CNS"])");
  const THPSentences s = CodesToHPSentences(R"(["H225","H319"])", R"(["Flammable"])");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].t, "Flammable");
  EXPECT_EQ(s[1].n, "H319");
  EXPECT_EQ(s[1].t, "");
  TClassificationItem item;
  item.einec = "200-578-6";
  item.index = "603-002-00-5";
  EXPECT_EQ(ClassificationItemIdentifierText(item, false), "200-578-6");
  EXPECT_EQ(ClassificationItemIdentifierText(item, true), "EINECS: 200-578-6");
  item.cas = "64-17-5";
  EXPECT_EQ(ClassificationItemIdentifierText(item, false), "64-17-5");
}

}  // namespace
}  // namespace ulvek::test
