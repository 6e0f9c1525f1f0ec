// The conditions of the wizard's questions over the item facts and the
// composition, the item facts themselves, and the automatic answers of
// page 2 over the question rows of the stand-in server's sample data.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "hazard/WizardConditions.h"
#include "tests/hazard/ClassificationFixture.h"
#include "tests/support/TestSupport.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

TItemInfoRecord AnnexComponent(int64_t id, double to, TTexts codes) {
  TItemInfoRecord r;
  r.ID = id;
  r.Source = 1;
  r.ConcFrom = r.ConcTo = to;
  r.Annex.h = codes;
  r.Annex.classno.assign(codes.size(), "1");
  return r;
}

TItemInfoRecord StudyComponent(int64_t id, double to, const char* studyType, TTexts codes) {
  TItemInfoRecord r;
  r.ID = id;
  r.Source = 2;
  r.ConcFrom = r.ConcTo = to;
  TDossierStudy s;
  s.typ = studyType;
  r.StudyDossier.studies.push_back(s);
  r.StudyDossier.h = codes;
  return r;
}

class WizardConditionsTest : public ClassificationFixture {
 protected:
  TWizardConditions Conditions(const json& item, TItemInfoRecords components, bool automatic = false) {
    TWizardConditions c;
    c.Filter = BuildWizardFilter(item, components);
    c.Automatic = automatic;
    return c;
  }
  bool Holds(const TWizardConditions& c, const char* condition) {
    RawUTF8 matched;
    return c.EvaluateCondition(condition, matched);
  }
};

TEST_F(WizardConditionsTest, ItemFactsWithTheirDefaults) {
  const TWizardFilter f =
      BuildWizardFilter(json{{"skupenstvi", 3}, {"bvzplanuti", "-5-10"}, {"bvaru", 56}, {"ph", "9-11"}},
                        {AnnexComponent(1, 10, {"H225", "H319"}), AnnexComponent(2, 5, {"H319", "H336"})});
  EXPECT_TRUE(f.aerosol);
  EXPECT_EQ(f.rawstate, "-3");
  EXPECT_EQ(f.basestate, 2);
  EXPECT_EQ(f.basestatetext, "2");
  EXPECT_EQ(f.bvzplanuti, -5);
  EXPECT_EQ(f.bvaru, 56);
  EXPECT_EQ(f.ph, 11);
  EXPECT_EQ(f.hcodes, (TTexts{"H225", "H319", "H336"}));
  const TWizardFilter none = BuildWizardFilter(json{{"ph", "abc"}, {"bvzplanuti", "abc"}}, {});
  EXPECT_EQ(none.ph, 7);
  EXPECT_EQ(none.bvzplanuti, -1);
  EXPECT_EQ(none.bvaru, -1);
  EXPECT_EQ(none.rawstate, "-");
  EXPECT_EQ(none.basestate, 0);
  EXPECT_FALSE(none.aerosol);
}

TEST_F(WizardConditionsTest, ConditionsOverTheItem) {
  struct Case {
    json item;
    const char* condition;
    bool holds;
  };
  const Case cases[] = {
      // pH: the value of the key is not read
      {json::object(), R"({"ph":1})", false},
      {json{{"ph", "1.5"}}, R"({"ph":1})", true},
      {json{{"ph", "12"}}, R"({"ph":1})", true},
      {json{{"ph", "11.5"}}, R"({"ph":1})", false},
      // states: "-2" every item, "3" aerosols, base states, raw states
      {json{{"skupenstvi", 1}}, R"({"state":["-2"]})", true},
      {json::object(), R"({"state":["-2"]})", true},
      {json{{"skupenstvi", 3}}, R"({"state":["3"]})", true},
      {json{{"skupenstvi", 2}}, R"({"state":["3"]})", false},
      {json{{"skupenstvi", 2}}, R"({"state":["2"]})", true},
      {json{{"skupenstvi", 3}}, R"({"state":["2"]})", true},
      {json{{"skupenstvi", 5}}, R"({"state":["2"]})", true},
      {json{{"skupenstvi", 1}}, R"({"state":["2"]})", false},
      {json{{"skupenstvi", 5}}, R"({"state":["-5"]})", true},
      {json{{"skupenstvi", 2}}, R"({"state":["-5"]})", false},
      {json{{"skupenstvi", 4}}, R"({"state":"0"})", true},
      // flash or boiling point missing
      {json{{"bvzplanuti", "12"}, {"bvaru", "80"}}, R"({"bvzpl":1})", false},
      {json{{"bvzplanuti", "12"}}, R"({"bvzpl":1})", true},
      // version
      {json::object(), R"({"version":0})", false},
      {json::object(), R"({"version":2})", true},
      {json::object(), R"({"version":"abc"})", false},
      // empty, null, not an object, unknown keys, empty values: hold
      {json::object(), "", true},
      {json::object(), "null", true},
      {json::object(), "[1]", true},
      {json::object(), "not json", true},
      {json::object(), R"({"atox":1,"nwn":1,"other":5,"ph":""})", true},
      // member names without regard to case; the first failing key decides
      {json{{"ph", "1"}}, R"({"PH":1,"Version":0})", false},
      {json{{"skupenstvi", 1}}, R"({"state":["2"],"ph":1})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item.dump() + " " + c.condition);
    EXPECT_EQ(Holds(Conditions(c.item, {}), c.condition), c.holds);
  }
}

TEST_F(WizardConditionsTest, ConditionsOverTheComposition) {
  const TItemInfoRecords mixture = {AnnexComponent(1, 12, {"H350", "H319"}), AnnexComponent(2, 8, {"H319"}),
                                    StudyComponent(3, 15, "X", {"H336"})};
  const TWizardConditions guided = Conditions(json::object(), mixture);
  // "itemh" and "hm": the largest concentration of a component with the code
  EXPECT_TRUE(Holds(guided, R"({"itemh":["H350"]})"));
  EXPECT_FALSE(Holds(guided, R"({"itemh":["H300"]})"));
  EXPECT_TRUE(Holds(guided, R"({"hm":10,"itemh":["H350"]})"));
  EXPECT_FALSE(Holds(guided, R"({"hm":12,"itemh":["H350"]})"));
  EXPECT_FALSE(Holds(guided, R"({"hm":12.5,"itemh":["H319"]})"));  // largest 12, not the sum 20
  EXPECT_FALSE(Holds(guided, R"({"hm":1})"));                      // no codes: nothing carries them
  // "d" decides alone, whatever the H codes and later keys
  EXPECT_TRUE(Holds(guided, R"({"d":["X"],"itemh":["H300"],"version":0})"));
  EXPECT_FALSE(Holds(guided, R"({"d":["Y"],"itemh":["H350"]})"));
  EXPECT_FALSE(Holds(guided, R"({"state":["2"],"d":["X"]})"));  // a key before "d" still counts
  // "nwk" always holds in guided mode
  EXPECT_TRUE(Holds(guided, R"({"nwk":0.9})"));
  EXPECT_TRUE(Holds(guided, R"({"nwk":0.9,"itemh":["H319"]})"));
  // automatic: the summed concentration against the limit × 100
  const TWizardConditions automatic = Conditions(json::object(), mixture, true);
  EXPECT_TRUE(Holds(automatic, R"({"nwk":0.25})"));   // 35 > 25
  EXPECT_FALSE(Holds(automatic, R"({"nwk":0.35})"));  // 35 is not above 35
  RawUTF8 matched = "before";
  EXPECT_TRUE(automatic.EvaluateCondition(R"({"nwk":0.15,"itemh":["H350","H319"]})", matched));
  EXPECT_EQ(matched, "H319");  // 12 for H350 is not above 15, 20 for H319 is
  matched = "before";
  EXPECT_FALSE(automatic.EvaluateCondition(R"({"nwk":0.5,"itemh":["H350","H319"]})", matched));
  EXPECT_EQ(matched, "H319");  // the code tried last
  matched = "before";
  EXPECT_TRUE(automatic.EvaluateCondition(R"({"ph":""})", matched));
  EXPECT_EQ(matched, "before");
  // the concentrations themselves
  EXPECT_EQ(ComponentConcentration(guided.Filter, R"(["H319"])", true), 20);
  EXPECT_EQ(ComponentConcentration(guided.Filter, R"(["H319"])", false), 12);
  EXPECT_EQ(ComponentConcentration(guided.Filter, R"(["H336","H350"])", true), 27);
  EXPECT_EQ(ComponentConcentration(guided.Filter, "not json", true), 0);
}

TEST_F(WizardConditionsTest, UnknownSourceReadsAnnexVIAndStoredDossiersTheirStudies) {
  TItemInfoRecord acetone;
  acetone.ID = 2;
  acetone.Source = -1;
  acetone.ConcTo = 30;
  TItemInfoRecord methanol;
  methanol.ID = 4;
  methanol.Source = 0;
  methanol.ConcTo = 5;
  Put(ldECCSInfo, 300,
      {{"eccsid", 4}, {"CL", json::parse("[[7,0,0,0]]")}, {"h", json::array()}, {"s", json::parse(R"([["7","x"]])")}});
  const TWizardConditions c = Conditions(json::object(), {acetone, methanol});
  EXPECT_EQ(c.Filter.hcodes, (TTexts{"H225", "H319", "H336"}));
  EXPECT_TRUE(Holds(c, R"({"hm":20,"itemh":["H336"]})"));
  EXPECT_EQ(ComponentConcentration(c.Filter, R"(["H319"])", true), 35);
  EXPECT_TRUE(Holds(c, R"({"d":["7"]})"));
  EXPECT_FALSE(Holds(c, R"({"d":["6"]})"));
}

// The question rows of the sample data, page 2, in the Czech rows.
std::vector<json> SamplePage2Rows() {
  const std::string path = SourceDir() + "/tests/peer/sample/classwizard.json";
  std::ifstream in(path);
  EXPECT_TRUE(in) << "missing fixture " << path;
  std::stringstream text;
  text << in.rdbuf();
  const json doc = json::parse(text.str(), nullptr, false);
  std::vector<json> rows;
  if (!doc.is_object()) return rows;
  for (const json& r : doc["rows"])
    if (r["lang"] == "CZ" && r["data"]["page"] == 2) rows.push_back(r["data"]);
  return rows;
}

TEST_F(WizardConditionsTest, AutomaticAnswersOfPage2OverTheSampleRows) {
  const std::vector<json> rows = SamplePage2Rows();
  ASSERT_EQ(rows.size(), 5u);
  // ethanol 60 % and acetone 30 % from Annex VI, water
  TItemInfoRecord ethanol = AnnexComponent(3, 60, {"H225", "H319"});
  TItemInfoRecord acetone = AnnexComponent(2, 30, {"H225", "H319", "H336"});
  TItemInfoRecord water;
  water.ID = 3300000;
  water.Source = 5;
  water.ConcTo = 10;
  const TWizardConditions c = Conditions(json{{"skupenstvi", 1}, {"ph", "7"}}, {ethanol, acetone, water}, true);
  TWizardResults results;
  AddResult(results, MakeResult(2, "zirave", "[1]"));  // an earlier answer of a row whose condition fails
  c.AutoAnswerPage2(rows, results);
  auto answer = [&](const char* name) { return ResultText(GetResultByName(results, name)); };
  EXPECT_EQ(answer("horlavost"), "[0]");  // H225 matched, first of its list
  EXPECT_EQ(answer("oci"), "[1]");        // H318 stays below, H319 matched
  EXPECT_EQ(answer("ospalost"), "[1]");   // "nwn"
  EXPECT_EQ(answer("zirave"), "[1]");     // pH 7: no new answer, the earlier one stays
  EXPECT_EQ(IndexOfResult(results, "p2caption"), -1);
  EXPECT_EQ(GetResultByName(results, "oci").page, 2);
  // a solid without acetone: the liquid question and drowsiness stay unanswered
  TWizardResults solid;
  Conditions(json{{"skupenstvi", 0}, {"ph", "12"}}, {ethanol}, true).AutoAnswerPage2(rows, solid);
  EXPECT_EQ(IndexOfResult(solid, "horlavost"), -1);
  EXPECT_EQ(IndexOfResult(solid, "ospalost"), -1);
  EXPECT_EQ(ResultText(GetResultByName(solid, "zirave")), "[1]");
  EXPECT_EQ(ResultText(GetResultByName(solid, "oci")), "[1]");
}

TEST_F(WizardConditionsTest, PagesShownWhenAQuestionQualifies) {
  const TWizardConditions liquid = Conditions(json{{"skupenstvi", 1}}, {});
  const json caption = {{"typ", "caption"}, {"t", "x"}};
  const json gas = {{"typ", "radio"}, {"condition", {{"state", {"2"}}}}};
  const json free = {{"typ", "radio"}, {"n", "a"}};
  const json hidden = {{"typ", "q"}, {"condition", {{"state", {"-2"}}}}, {"visible", 0}};
  const json liquidOnly = {{"typ", "radio"}, {"Condition", {{"state", {"1"}}}}};
  EXPECT_FALSE(liquid.PageQualifies({}));
  EXPECT_FALSE(liquid.PageQualifies({caption, gas, nullptr}));
  EXPECT_TRUE(liquid.PageQualifies({caption, gas, free}));
  EXPECT_FALSE(liquid.PageQualifies({hidden}));  // a condition with "visible" is passed over
  EXPECT_TRUE(liquid.PageQualifies({gas, liquidOnly}));
}

TEST_F(WizardConditionsTest, QuestionRowsOfAPageInTheirOrder) {
  Put(ldClassWizard, 1, {{"Page", 2}, {"n", "b"}, {"O", 2}, {"typ", "radio"}}, "CZ");
  Put(ldClassWizard, 2, {{"page", 2}, {"n", "a"}, {"o", 1}, {"typ", "caption"}}, "CZ");
  Put(ldClassWizard, 3, {{"page", 3}, {"n", "c"}, {"o", 0}}, "CZ");
  const std::vector<json> rows = WizardQuestionRows(2);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["n"], "a");
  EXPECT_EQ(rows[1]["n"], "b");
  EXPECT_EQ(QuestionMember(rows[1], "page")->get<int>(), 2);
}

}  // namespace
}  // namespace ulvek::test
