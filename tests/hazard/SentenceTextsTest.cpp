// Statement texts and report-definition texts from the reference tables.

#include "hazard/SentenceTexts.h"

#include <gtest/gtest.h>

#include <memory>

#include "data/AllData.h"
#include "data/State.h"
#include "tests/support/HazardRows.h"

namespace ulvek::test {
namespace {

class SentenceTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = std::make_unique<tState>();
    state->SetLanguage("CZ");
    all = std::make_unique<TAllData>(nullptr, state.get());
    all->CreateTables = true;
    SetAllData(all.get());
    PutHazardRows(*state, *all);
    PutRow(*state, *all, ldGHSHP, 40, {{"veta", "H350[i]"}, {"t", "Může vyvolat rakovinu při vdechování."}});
  }
  void TearDown() override {
    SetAllData(nullptr);
    all.reset();
    state.reset();
  }
  static TTexts Codes(const THPSentences& list) {
    TTexts out;
    for (const auto& s : list) out.push_back(s.n);
    return out;
  }
  std::unique_ptr<tState> state;
  std::unique_ptr<TAllData> all;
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

}  // namespace
}  // namespace ulvek::test
