// What the protocol and the data sheets read beside the classification: the
// stored wizard answers and document settings, workplace and specific
// limits, the components the lists leave out, the section 9.2.1 groups and
// the wizard's questions and answers, each over a small set of rows.

#include <gtest/gtest.h>

#include "hazard/ClassProtocolData.h"
#include "tests/support/HazardRows.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

class ClassProtocolDataTest : public ::testing::Test {
 protected:
  void SetUp() override { reg.Open(); }
  void TearDown() override { reg.Close(); }
  void Put(LoadData table, int64_t id, const json& data, const std::string& lang = "A",
           const std::string& indexChar = "") {
    PutRow(*reg.state, *reg.all, table, id, data, lang, indexChar);
  }
  // Hazard statements with their classes' concentration limits.
  void PutLimitedClasses() {
    struct H {
      const char* h;
      int cls;
      double climit;
    };
    int64_t id = 1;
    for (const H& r : {H{"H315", 21, 0.1}, H{"H300", 22, 0}, H{"H319", 23, 10}, H{"H290", 24, 1}})
      Put(ldHGHS, id++, HazardStatementRow(r.h, r.cls, r.climit), "A", r.h);
  }
  THazardRegistry reg;
};

// --- stored answers ---

struct TResultCase {
  int kind;
  const char* key;
  const char* defaultValue;
  const char* field;
  const char* expected;
};

TEST_F(ClassProtocolDataTest, WizardResultTextByKindKeyAndField) {
  TWizardResults results = {MakeResult(8, "msdsname", "Paint \"Blue\""),
                            MakeResult(8, "msdsproducer", "[12]"),
                            MakeResult(3, "same", "first"),
                            MakeResult(8, "same", "second"),
                            MakeResult(4, "101", "{\"valid\":\"1\",\"pdur\":[\"P210\"],\"n\":7}"),
                            MakeResult(2, "count", "5"),
                            MakeResult(2, "empty", "")};
  const TResultCase cases[] = {
      {8, "msdsname", "", "", "Paint \"Blue\""},
      {8, "msdsproducer", "0", "", "[12]"},
      {2, "msdsname", "dflt", "", "dflt"},  // another kind
      {8, "nothing", "0", "", "0"},         // no such result
      {3, "same", "", "", "first"},         // the first of that kind and key
      {8, "same", "", "", "second"},
      {4, "101", "0", "valid", "1"},         // a member of the answer
      {4, "101", "0", "VALID", "1"},         // named without regard to case
      {4, "101", "", "pdur", "[\"P210\"]"},  // an array member as its JSON text
      {4, "101", "", "n", "7"},
      {4, "101", "0", "missing", "0"},           // a member the answer lacks
      {8, "msdsname", "dflt", "valid", "dflt"},  // a text where a document is read
      {2, "count", "dflt", "valid", "dflt"},     // a number where a document is read
      {2, "count", "", "", "5"},
      {2, "empty", "dflt", "", ""},
  };
  for (const TResultCase& c : cases)
    EXPECT_EQ(WizardResultText(results, c.kind, c.key, c.defaultValue, c.field), c.expected)
        << c.kind << " " << c.key << " " << c.field;
}

struct TFlagsCase {
  const char* answer;  // nullptr: no setting
  bool labelTextOnly;
  bool hideBelowLimits;
};

TEST_F(ClassProtocolDataTest, MsdsTextFlags) {
  const TFlagsCase cases[] = {
      {nullptr, false, false}, {"[\"1\",\"0\"]", true, false}, {"[\"0\",\"1\"]", false, true},
      {"[1,1]", true, true},   {"[\"1\"]", true, false},       {"[]", false, false},
      {"1", false, false},     {"{\"a\":1}", false, false},    {"[\"yes\",\"2\"]", false, false},
  };
  for (const TFlagsCase& c : cases) {
    TWizardResults results;
    if (c.answer) results.push_back(MakeResult(8, "msdstext", c.answer));
    const TMsdsTextFlags flags = ReadMsdsTextFlags(results);
    EXPECT_EQ(flags.LabelTextOnly, c.labelTextOnly) << (c.answer ? c.answer : "none");
    EXPECT_EQ(flags.HideBelowLimits, c.hideBelowLimits) << (c.answer ? c.answer : "none");
  }
}

// --- limits ---

TEST_F(ClassProtocolDataTest, WorkplaceLimitOnlyFromStelAndOel) {
  TClassificationRecord rec;
  rec.pelnpk.stel = {TPelRecord{1, "Formaldehyde", "", "50-00-0", "0.74"}, TPelRecord{2, "Unnamed", "", "", "1"}};
  rec.pelnpk.oel = {TPelRecord{3, "Acetone", "", " 67-64-1 ", "1210"}};
  rec.pelnpk.pel = {TPelRecord{4, "Ethanol", "", "64-17-5", "1000"}};
  rec.pelnpk.npk = {TPelRecord{5, "Toluene", "", "108-88-3", "370"}};
  const std::pair<const char*, bool> cases[] = {
      {"50-00-0", true},   {" 50-00-0 ", true},  {"67-64-1", true}, {"64-17-5", false},
      {"108-88-3", false}, {"7732-18-5", false}, {"", false},       {"  ", false},
  };
  for (const auto& [cas, expected] : cases) EXPECT_EQ(HasWorkplaceLimit(cas, rec), expected) << "'" << cas << "'";
}

TEST_F(ClassProtocolDataTest, SpecificLimitRowOfAComponent) {
  struct TCase {
    std::vector<json> rows;
    bool expected;
  };
  const TCase cases[] = {
      {{}, false},
      {{ClassificationRowJSON("5", "H314", 1, 0, 0, false, "")}, false},
      {{ClassificationRowJSON("5", "H314", 1, 0, 0, false, ""),
        ClassificationRowJSON("6", "H315", 1, 0.5, 2, true, "")},
       true},
      {{json::array({5, "H314", 1, 0, 0, "1"})}, true},  // the flag as text
      {{json::array({5, "H314", 1, 0, 0, 1.0})}, true},  // as a fraction-less number
      {{json::array({5, "H314", 1, 0, 0})}, false},      // a row without the flag
      {{json(nullptr), json::array({5, "H314", 1, 0, 0, "0"})}, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    TClassificationItem item;
    item.classification = cases[i].rows;
    EXPECT_EQ(HasSpecificLimitRow(item), cases[i].expected) << "case " << i;
  }
}

// --- components left out of the lists ---

TClassificationItem Component(int64_t id, double percent, const char* cas, std::vector<json> rows) {
  TClassificationItem item;
  item.id = id;
  item.text = "Component " + std::to_string(id);
  item.hmotnost = percent;
  item.cas = cas;
  item.classforcalculation = std::move(rows);
  return item;
}

json Row(int cls, bool scl = false, double low = 0, double high = 0) {
  return ClassificationRowJSON(std::to_string(cls), "", 1, low, high, scl, "");
}

TEST_F(ClassProtocolDataTest, ComponentsBelowTheirLimitsAreLeftOut) {
  PutLimitedClasses();
  TClassificationRecord rec;
  rec.pelnpk.stel = {TPelRecord{1, "", "", "50-00-0", "1"}};
  rec.pelnpk.oel = {TPelRecord{2, "", "", "67-64-1", "1"}};
  struct TCase {
    TClassificationItem item;
    bool unlisted;
  };
  const TCase cases[] = {
      {Component(1, 0.05, "1-1-1", {Row(21)}), true},              // 0.05 % under the class limit 0.1
      {Component(2, 0.05, "50-00-0", {Row(21)}), false},           // ... but its CAS has a STEL
      {Component(3, 0.05, " 67-64-1", {Row(21)}), false},          // ... or an OEL
      {Component(4, 0.1, "1-1-2", {Row(21)}), true},               // at the limit
      {Component(5, 0.5, "1-1-3", {Row(21)}), false},              // above it
      {Component(6, 3, "1-1-4", {Row(23)}), true},                 // class limit 10
      {Component(7, 3, "1-1-5", {Row(23, true, 2, 100)}), false},  // specific limit 2 replaces it
      {Component(8, 1.5, "1-1-6", {Row(23, true, 2, 100)}), true},
      {Component(9, 5, "1-1-7", {Row(21), Row(22)}), false},     // a class that applies at any concentration
      {Component(10, 0.5, "1-1-8", {Row(24), Row(21)}), false},  // the lowest class limit (0.1) decides
      {Component(15, 0.8, "1-1-13", {Row(24)}), true},           // under 1 alone
      {Component(11, 50, "1-1-9", {}), true},                    // no class at all
      {Component(12, 50, "1-1-10", {Row(0), json::array({-1000, "", 1, 0, 0, 0})}), true},
      {Component(13, 0.01, "1-1-11", {json::array({21, "", 1, 0, 0})}), true},  // a short row counts not
      {Component(14, 0.5, "1-1-12", {Row(99)}), true},  // a class without statements keeps 100,000
  };
  TClassificationItems items;
  for (const TCase& c : cases) items.push_back(c.item);
  const TIDArray unlisted = GetUnlistedComponents(items, true, rec);
  for (const TCase& c : cases) {
    const bool found = std::find(unlisted.begin(), unlisted.end(), c.item.id) != unlisted.end();
    EXPECT_EQ(found, c.unlisted) << "component " << c.item.id;
  }
  EXPECT_TRUE(GetUnlistedComponents(items, false, rec).empty());
}

// --- section 9.2.1 groups ---

TEST_F(ClassProtocolDataTest, Msds921GroupsByClassCode) {
  TTexts groups;
  AddToMsds921(groups, 3, "no row");
  EXPECT_TRUE(groups.empty());

  Put(ldInfo, 3600000, {{"n", "msds921"}, {"data", {{"cnt", 3}, {"g0", {1, 2}}, {"g1", {"3", 1}}, {"g2", {4}}}}}, "A",
      "msds921");
  AddToMsds921(groups, 0, "zero");
  AddToMsds921(groups, -5, "negative");
  EXPECT_TRUE(groups.empty());
  AddToMsds921(groups, 9, "not in a group");
  EXPECT_EQ(groups, (TTexts{"", "", ""}));
  AddToMsds921(groups, 3, "Oxidising");
  AddToMsds921(groups, 1, "Explosive");  // the first group that holds the code
  AddToMsds921(groups, 2, "Flammable \"gas\"");
  AddToMsds921(groups, 4, "Corrosive");
  EXPECT_EQ(groups, (TTexts{"Explosive<br>Flammable \"gas\"", "Oxidising", "Corrosive"}));
}

TEST_F(ClassProtocolDataTest, Msds921RowOfFewerGroupsThanCounted) {
  Put(ldInfo, 3600001, {{"n", "msds921"}, {"data", {{"g0", {7}}, {"cnt", 4}}}}, "A", "msds921");
  TTexts groups = {"kept"};
  AddToMsds921(groups, 7, "Seven");
  AddToMsds921(groups, 8, "Eight");
  EXPECT_EQ(groups, (TTexts{"kept<br>Seven", "", "", ""}));
}

TEST_F(ClassProtocolDataTest, Msds921GroupsInTheRowItself) {
  Put(ldInfo, 3600002, {{"n", "msds921"}, {"cnt", 2}, {"g0", {1}}, {"g1", {2}}}, "A", "msds921");
  TTexts groups;
  AddToMsds921(groups, 2, "Two");
  EXPECT_EQ(groups, (TTexts{"", "Two"}));
}

// --- the wizard's questions and answers ---

class ProtocolWizardSectionTest : public ClassProtocolDataTest {
 protected:
  void SetUp() override {
    ClassProtocolDataTest::SetUp();
    int64_t id = 3600010;
    for (const json& q : Questions()) Put(ldClassWizard, id++, q, "CZ");
    Put(ldClassWizard, id++, json("qtext"), "CZ");  // a row that is no document
  }
  static std::vector<json> Questions() {
    return {
        {{"n", "q1"},
         {"page", 2},
         {"t", "Je hořlavá?"},
         {"v", {"Ne", "Ano"}},
         {"t1", "Bod vzplanutí?"},
         {"v1", {"<23", "23-60", ">60"}}},
        {{"n", "qatox"},
         {"page", 3},
         {"t", "Toxicita známa?"},
         {"v", {"Ne", "Ano"}},
         {"t1", "Cesta"},
         {"v1", {"orálně", "dermálně"}},
         {"t2", "Která?"},
         {"v2", {"a", "b", "c"}}},
        {{"n", "qquote"}, {"page", 2}, {"t", "Je \"čistá\"?"}, {"v", {"Ano, \"zcela\"", "Ne"}}},
        {{"n", "qozon"}, {"page", 4}, {"t", "Ozon?"}, {"v", {"Ne", "Ano"}}},
        {{"n", "qnov"}, {"page", 4}, {"t", "Bez odpovědí"}},
    };
  }
  json Section(const TWizardResults& results, const RawUTF8& language = "CZ") {
    json doc = json::object();
    AddProtocolWizardSection(doc, results, language);
    return doc;
  }
};

struct TAnswerCase {
  int kind;
  const char* name;
  const char* answer;
  json expected;  // null: the question adds no member
};

TEST_F(ProtocolWizardSectionTest, OneAnswerEach) {
  const TAnswerCase cases[] = {
      {2, "q1", "[1]", {{"Je hořlavá?", "Ano"}}},  // one item: the first texts
      {2, "q1", "[0]", {{"Je hořlavá?", "Ne"}}},
      {2, "q1", "[\"1\"]", {{"Je hořlavá?", "Ano"}}},   // positions as text
      {2, "q1", "[1,2]", {{"Bod vzplanutí?", ">60"}}},  // two items: the texts of 1, the last item
      {3, "qatox", "[2,0,1]", {{"Která?", "b"}}},       // the first item names the texts and the item
      {3, "qatox", "[1,1]", {{"Cesta", "dermálně"}}},
      {3, "qatox", "[0,1]", {{"Toxicita známa?", "Ne"}}},           // 0: the first item is the position
      {2, "qquote", "[0]", {{"Je \"čistá\"?", "Ano, \"zcela\""}}},  // quotes survive
      {4, "qozon", "[1]", {{"Ozon?", "Ano"}}},
      {2, "q1", "[5]", nullptr},  // outside the answers
      {2, "q1", "[-1]", nullptr},
      {2, "q1", "[1,1,1]", nullptr},    // texts of 2 that the question lacks
      {3, "qatox", "[7,0]", nullptr},   // names an item the answer lacks
      {2, "q1", "[\"yes\"]", nullptr},  // a position that is no number
      {2, "q1", "[null]", nullptr},
      {2, "q1", "[1.5]", nullptr},
      {2, "q1", "[1.0]", {{"Je hořlavá?", "Ano"}}},
      {2, "q1", "[]", nullptr},  // an empty answer
      {2, "q1", "3", nullptr},   // a number where an array is read
      {2, "q1", "{\"a\":1}", nullptr},
      {4, "qnov", "[0]", nullptr},   // a question without answers
      {2, "qtext", "[0]", nullptr},  // a row that is no document
      {2, "[q1]", "[1]", nullptr},   // brackets in the name: no such question
      {8, "q1", "[1]", nullptr},     // the document settings are no question
      {5, "q1", "[1]", nullptr},
  };
  for (const TAnswerCase& c : cases) {
    const json doc = Section({MakeResult(c.kind, c.name, c.answer)});
    ASSERT_TRUE(doc["wizard"].is_object());
    const json expected = c.expected.is_null() ? json::object() : json{{c.name, c.expected}};
    EXPECT_EQ(doc["wizard"], expected) << c.kind << " " << c.name << " " << c.answer;
  }
}

TEST_F(ProtocolWizardSectionTest, MembersInRowOrderWithTheCounts) {
  const TWizardResults results = {MakeResult(4, "qozon", "[0]"),   MakeResult(2, "qquote", "[1]"),
                                  MakeResult(3, "qatox", "[1,0]"), MakeResult(2, "q1", "[1]"),
                                  MakeResult(4, "qnov", "[0]"),    MakeResult(8, "msdsname", "X"),
                                  MakeResult(2, "unknown", "[0]")};
  const json doc = Section(results);
  const json expected = {{"q1", {{"Je hořlavá?", "Ano"}}},
                         {"qatox", {{"Cesta", "orálně"}}},
                         {"qquote", {{"Je \"čistá\"?", "Ne"}}},
                         {"qozon", {{"Ozon?", "Ne"}}}};
  EXPECT_EQ(doc["wizard"].dump(), expected.dump());
  EXPECT_EQ(doc["fcount"], 3);
  EXPECT_EQ(doc["zcount"], 1);
  EXPECT_EQ(doc["ecount"], 1);  // "qozon" not counted

  const json none = Section({});
  EXPECT_EQ(none["wizard"], json::object());
  EXPECT_EQ(none["fcount"], 0);
  EXPECT_EQ(none["zcount"], 0);
  EXPECT_EQ(none["ecount"], 0);
}

TEST_F(ProtocolWizardSectionTest, QuestionsInTheReportLanguage) {
  RawUTF8 askedLanguage;
  reg.all->RequestIntoTable = [&](LoadData target, const RawUTF8&, const json&, const RawUTF8& language) {
    askedLanguage = language;
    PutRow(*reg.state, *reg.all, target, 1, {{"n", "q1"}, {"page", 2}, {"t", "Is it flammable?"}, {"v", {"No", "Yes"}}},
           "EN");
    return true;
  };
  EXPECT_EQ(Section({MakeResult(2, "q1", "[1]")}, "EN")["wizard"], (json{{"q1", {{"Is it flammable?", "Yes"}}}}));
  EXPECT_EQ(askedLanguage, "EN");

  // the translated rows cannot be had: the section stays empty
  reg.all->RequestIntoTable = [](LoadData, const RawUTF8&, const json&, const RawUTF8&) { return false; };
  EXPECT_EQ(Section({MakeResult(2, "q1", "[1]")}, "EN")["wizard"], json::object());
}

}  // namespace
}  // namespace ulvek::test
