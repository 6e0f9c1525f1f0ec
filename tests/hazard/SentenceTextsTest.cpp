// Statement texts and report-definition texts from the reference tables.

#include "hazard/SentenceTexts.h"

#include <gtest/gtest.h>

#include <memory>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/RecordRoutines.h"
#include "tests/support/HazardRows.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

class SentenceTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry.Open();
    PutHazardRows(*state, *all);
    PutRow(*state, *all, ldGHSHP, 40, {{"veta", "H350[i]"}, {"t", "Může vyvolat rakovinu při vdechování."}});
  }
  void TearDown() override { registry.Close(); }
  static TTexts Codes(const THPSentences& list) {
    TTexts out;
    for (const auto& s : list) out.push_back(s.n);
    return out;
  }
  THazardRegistry registry;
  std::unique_ptr<tState>& state = registry.state;
  std::unique_ptr<TAllData>& all = registry.all;
};

TEST_F(SentenceTextsTest, SentencesOfCodesInTheirForms) {
  EXPECT_EQ(Codes(GetSentenceTexts("P280;H225;H999", {}, false)), TTexts({"H225", "P280"}));  // table order
  EXPECT_EQ(Codes(GetSentenceTexts(R"(["P280","H225"])", {}, true)), TTexts({"P280", "H225"}));
  EXPECT_EQ(Codes(GetSentenceTexts("('H226','P405')", {}, false)), TTexts({"H226", "P405"}));
  EXPECT_TRUE(GetSentenceTexts("", {}, false).empty());
  EXPECT_TRUE(GetSentenceTexts("[]", {}, false).empty());
  EXPECT_TRUE(GetSentenceTexts("H2%", {}, false).empty());

  const THPSentences one = GetSentenceTexts("H350[i]", {}, false);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].n, "H350");  // without its bracketed part
  EXPECT_EQ(one[0].id, 40);
  EXPECT_EQ(one[0].t, "Může vyvolat rakovinu při vdechování.");
}

TEST(RemoveBracketPart, FirstBracketedPartGoesEverywhere) {
  struct Case {
    const char* text;
    const char* result;
  };
  const Case cases[] = {
      {"H350[i]", "H350"},
      {"H350[i] + H360[i]", "H350 + H360"},  // the same suffix on both codes
      {"H350[i] H360[D]", "H350 H360[D]"},   // only the first part
      {"H225", "H225"},
      {"H350[i", "H350[i"},  // not closed
      {" [x] ", "  "},       // blanks stay
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RemoveBracketPart(c.text), c.result) << c.text;
}

TEST_F(SentenceTextsTest, CustomersOwnSentencesFollowInTheCurrentLanguage) {
  PutRow(*state, *all, ldGHSHP, FirstLocalID + 1, {{"veta", "H350[i]"}, {"t", "Vlastní text."}});
  const THPSentences both = GetSentenceTexts("H350[i];H225", {}, false);
  ASSERT_EQ(both.size(), 3u);
  EXPECT_EQ(both[0].n, "H225");
  EXPECT_EQ(both[1].id, 40);
  EXPECT_EQ(both[2].id, FirstLocalID + 1);  // after the reference ones
  EXPECT_EQ(both[2].n, "H350");
  EXPECT_EQ(both[2].t, "Vlastní text.");
}

TEST_F(SentenceTextsTest, BracketedCodesAreValuesNotSQL) {
  for (const char* codes :
       {"('H226') or 1=1", "('H226');delete from ghshp", "(1) or veta like '%'", "('x'' or ''1''=''1')"}) {
    SCOPED_TRACE(codes);
    const THPSentences found = GetSentenceTexts(codes, {}, false);
    EXPECT_LE(found.size(), 1u);
    for (const auto& s : found) EXPECT_EQ(s.n, "H226");
  }
  EXPECT_EQ(GetSentenceTexts("H225;P210", {}, false).size(), 2u);  // the table is intact
}

TEST_F(SentenceTextsTest, PcnListSentencesByInfoGroups) {
  PutRow(
      *state, *all, ldInfo, 60,
      {{"n", "pcnl"}, {"flam", {"H226", "H225"}}, {"tox", {"P405", "H999"}}, {"Chraňte před teplem.", json::array()}},
      "A", "pcnl");
  const THPSentences input = GetSentenceTexts("H225;H226;P210;P405", {}, false);
  auto codes = [](const THPSentences& list) {
    TTexts out;
    for (const auto& s : list) out.push_back(s.n);
    return out;
  };
  EXPECT_EQ(codes(FilterSentencesByInfoList(input, ldPCNL, "flam")), TTexts({"H226", "H225"}));
  EXPECT_EQ(codes(FilterSentencesByInfoList(input, ldPCNL, "tox")), TTexts({"P405"}));
  EXPECT_TRUE(FilterSentencesByInfoList(input, ldPCNL, "none").empty());
  // without a group: every member's name (but "n") is a code or a text
  EXPECT_EQ(codes(FilterSentencesByInfoList(input, ldPCNL, "")), TTexts({"P210"}));
  EXPECT_EQ(codes(FilterSentencesByInfoList(input, ldGHSHP, "flam")), codes(input));  // other tables: unchanged
}

TEST_F(SentenceTextsTest, FindByCodeOrTextExactly) {
  const THPSentences list = GetSentenceTexts("H225;P210", {}, false);
  EXPECT_EQ(FindHPSentenceByCode(list, "P210", true), 1);
  EXPECT_EQ(FindHPSentenceByCode(list, "p210", true), -1);
  EXPECT_EQ(FindHPSentenceByCode(list, "Chraňte před teplem.", false), 1);
  EXPECT_EQ(FindHPSentenceByCode(list, "P210", false), -1);
  THPSentences copy;
  AddHPSentence(copy, {7, "P1", "t", true, true});
  ASSERT_EQ(copy.size(), 1u);
  EXPECT_TRUE(copy[0].e);
}

TEST_F(SentenceTextsTest, ReportDefinitionTextByLanguage) {
  EXPECT_EQ(GetReportDefText("danger", {}), "Nebezpečí");
  EXPECT_EQ(GetReportDefText("danger", "EN"), "Danger");
  EXPECT_EQ(GetReportDefText("danger", "en"), "Danger");
  EXPECT_EQ(GetReportDefText("warning", "EN"), "");
  EXPECT_EQ(GetReportDefText("nothing", {}), "");
}

// Language lists in the language order; the sort fills the cached codes.
TEST_F(SentenceTextsTest, LanguagesSortInTheLanguageOrder) {
  int64_t id = 100;
  for (const char* code : {"EN", "DE", "CZ", "ES", "FR", "CN"}) PutRow(*state, *all, ldLang, ++id, {{"n", code}});
  auto list = [](std::initializer_list<const char*> codes) {
    THPSentences out;
    for (const char* c : codes) out.push_back({0, c, RawUTF8("name of ") + c, false, false});
    return out;
  };
  THPSentences languages = list({"EN", "DE", "CZ", "XX"});
  SortLanguages(languages, false);
  EXPECT_EQ(Codes(languages), TTexts({"XX", "CZ", "EN", "DE"}));
  EXPECT_EQ(languages[1].t, "name of CZ");
  EXPECT_EQ(CachedLanguageCodes(), TTexts({"CZ", "EN", "DE", "CN", "ES", "FR"}));
  languages = list({"FR", "CN", "DE", "ES", "SK"});
  SortLanguages(languages, true);
  EXPECT_EQ(Codes(languages), TTexts({"SK", "DE", "CN", "ES", "FR"}));
  SortLanguages(languages, false);
  EXPECT_EQ(Codes(languages), TTexts({"SK", "DE", "CN", "ES", "FR"}));  // CN by its code among the others
  languages = list({"FR", "CN", "DE"});
  SortLanguages(languages, false);
  EXPECT_EQ(Codes(languages), TTexts({"DE", "CN", "FR"}));
}

}  // namespace
}  // namespace ulvek::test
