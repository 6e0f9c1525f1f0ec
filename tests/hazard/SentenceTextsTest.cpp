// Statement texts and report-definition texts from the reference tables.

#include "hazard/SentenceTexts.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/RecordRoutines.h"
#include "data/text/JsonArrays.h"
#include "tests/support/HazardRows.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// Keeps the list's order, so one comparison with a TTexts checks the content and the order
// together. It stands outside the fixture so that plain TEST cases can use it.
TTexts CodesOf(const THPSentences& list) {
  TTexts out;
  for (const auto& s : list) out.push_back(s.n);
  return out;
}

// The fixture object is new for each test, and its registry is opened and filled in SetUp. The
// members state and all refer to the registry's own pointers, not to what they point at, so they
// see the objects present after Open(). They are declared after registry because they bind to its
// members.
class SentenceTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry.Open();
    PutHazardRows(*state, *all);
    // The stored code carries its bracket. A look-up must therefore ask for "H350[i]", although
    // the sentence found reports its code as "H350".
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
  // Given as a JSON array with a last argument of true, the two codes come back in the order asked
  // for, not in the table's order as above.
  EXPECT_EQ(Codes(GetSentenceTexts(R"(["P280","H225"])", {}, true)), TTexts({"P280", "H225"}));
  EXPECT_EQ(Codes(GetSentenceTexts("('H226','P405')", {}, false)), TTexts({"H226", "P405"}));
  EXPECT_TRUE(GetSentenceTexts("", {}, false).empty());
  EXPECT_TRUE(GetSentenceTexts("[]", {}, false).empty());
  // The percent sign is no wildcard here: a pattern match would find H225 and H226, an exact one
  // finds nothing.
  EXPECT_TRUE(GetSentenceTexts("H2%", {}, false).empty());

  const THPSentences one = GetSentenceTexts("H350[i]", {}, false);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].n, "H350");  // without its bracketed part
  EXPECT_EQ(one[0].id, 40);
  EXPECT_EQ(one[0].t, "Může vyvolat rakovinu při vdechování.");
}

// The text of the first bracketed part, brackets included, decides what goes. In "H350[i] +
// H360[i]" that text is "[i]" and it is cut out at both places, while the "[D]" of "H360[D]"
// differs and stays.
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
  // This row has the same code as row 40, so two requested codes give three sentences. Rows that
  // share a code are not merged; the id tells them apart.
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
    // Run as SQL, "or 1=1" would match every row. More than one hit, or a code other than H226,
    // would show that the text was executed instead of compared.
    EXPECT_LE(found.size(), 1u);
    for (const auto& s : found) EXPECT_EQ(s.n, "H226");
  }
  EXPECT_EQ(GetSentenceTexts("H225;P210", {}, false).size(), 2u);  // the table is intact
}

TEST_F(SentenceTextsTest, PcnListSentencesByInfoGroups) {
  // The third member's name is the text of P210, not its code. It is there for the call without a
  // group, which matches member names against codes and texts alike; "flam" and "tox" match
  // neither.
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
  // The result follows the group's order, H226 before H225, although the input holds them the
  // other way round.
  EXPECT_EQ(codes(FilterSentencesByInfoList(input, ldPCNL, "flam")), TTexts({"H226", "H225"}));
  // H999 is in the group but not in the input, so it is left out: the group only selects and adds
  // no sentences.
  EXPECT_EQ(codes(FilterSentencesByInfoList(input, ldPCNL, "tox")), TTexts({"P405"}));
  EXPECT_TRUE(FilterSentencesByInfoList(input, ldPCNL, "none").empty());
  // without a group: every member's name (but "n") is a code or a text
  EXPECT_EQ(codes(FilterSentencesByInfoList(input, ldPCNL, "")), TTexts({"P210"}));
  EXPECT_EQ(codes(FilterSentencesByInfoList(input, ldGHSHP, "flam")), codes(input));  // other tables: unchanged
}

TEST_F(SentenceTextsTest, FindByCodeOrTextExactly) {
  const THPSentences list = GetSentenceTexts("H225;P210", {}, false);
  // The flag picks what is compared: codes with true, texts with false. The result is a position
  // counted from 0, or -1 for no match; P210 comes second in table order, hence 1.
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
  // The language code is matched without regard to case, and an empty one gives the Czech text. A
  // name with no text to give yields an empty string, not an error.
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
  // The cache comes from the table, not from the sorted list, which had no CN, ES or FR. CZ, EN
  // and DE lead in a fixed order and the others follow alphabetically.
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

TEST_F(SentenceTextsTest, LoadedStatementsAreChosenAndInTableOrder) {
  // The entry put in beforehand must vanish: loading replaces the list and does not append to it.
  THPSentences list = {{5, "old", "old", false, true}};
  LoadHPSentences(list, R"(["P280","H999","H225"])", {});
  ASSERT_EQ(Codes(list), TTexts({"H225", "P280"}));  // the table's order; H999 has no row
  for (const THPSentence& s : list) {
    EXPECT_TRUE(s.v);
    // The table's id is not taken over here, unlike in GetSentenceTexts, which returns 40 for
    // H350[i].
    EXPECT_EQ(s.id, 0);
    EXPECT_FALSE(s.e);
  }
  EXPECT_EQ(list[1].t, "Používejte ochranné rukavice.");
  LoadHPSentences(list, "P210; H226", {});
  EXPECT_EQ(Codes(list), TTexts({"H226", "P210"}));
  LoadHPSentencesFromCodes(list, {"P405", "H225"}, {});
  EXPECT_EQ(Codes(list), TTexts({"H225", "P405"}));
  LoadHPSentencesFromCodes(list, {}, {});
  EXPECT_TRUE(list.empty());
}

// Texts that are no code list give an empty list, never an error, and the table stays.
TEST_F(SentenceTextsTest, CodesTextsThatAreNoListGiveNothing) {
  // Two of the texts do contain H225, once in a nested array and once as a member name. Only a
  // string directly inside the array counts as a code, so both give nothing.
  for (const char* codes : {"", " ", "[]", "{}", "null", "{", "[[\"H225\"]]", "[1.5,null,{\"a\":1}]", "abc;;",
                            "H225' or '1'='1", "H225');delete from ghshp;--", "{\"H225\":1}"}) {
    SCOPED_TRACE(codes);
    // The list starts with one entry so that an empty result proves it was cleared and not merely
    // left alone.
    THPSentences list = {{1, "x", "y", true, true}};
    LoadHPSentences(list, codes, {});
    EXPECT_TRUE(list.empty());
  }
  THPSentences list;
  LoadHPSentences(list, "H225;P210", {});
  EXPECT_EQ(list.size(), 2u);
}

TEST(HPSentenceListTest, ListsByModeAndFilter) {
  const THPSentences list = {
      {1, "H225", "Vysoce hořlavá.", true, false},
      {2, "P210", "Chraňte před teplem.", false, false},
      {3, "P280", "Používejte rukavice.", true, true},
  };
  struct Case {
    int mode;
    const char* filter;
    TTexts expected;
  };
  // Mode 0 gives codes, mode 1 texts, and modes 2 and 7 join code, separator and text. An empty
  // filter passes every entry and "v" those with that flag set; any other filter is read as a JSON
  // array of codes.
  const Case cases[] = {
      {0, "", {"H225", "P210", "P280"}},
      {0, "v", {"H225", "P280"}},
      {1, "v", {"Vysoce hořlavá.", "Používejte rukavice."}},
      {0, R"(["P210"])", {"P210"}},
      {0, R"(["p210","H225"])", {"H225"}},  // codes compare exactly
      {2, R"(["P210"])", {"P210 - Chraňte před teplem."}},
      {7, "", {"H225 - Vysoce hořlavá.", "P210 - Chraňte před teplem.", "P280 - Používejte rukavice."}},
      {0, "P210", {}},  // no JSON array: nothing
      {0, "{}", {}},
      {0, "[]", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.filter);
    EXPECT_EQ(HPSentencesToList(list, c.mode, c.filter, " - "), c.expected);
  }
  EXPECT_EQ(HPSentencesToList({}, 0, "", " - "), TTexts());
}

TEST(HPSentenceListTest, CodesAsJSON) {
  EXPECT_EQ(HPSentenceCodesJSON({}), "[]");
  const THPSentences list = {{0, "P301/310", "", false, false}, {0, "H\"1\\", "", true, false}};
  EXPECT_EQ(HPSentenceCodesJSON(list), R"(["P301/310","H\"1\\"])");
  // Reading the JSON back must return the same codes, which holds only if the quote and the
  // backslash in the second one are escaped.
  EXPECT_EQ(JSONArrayToRawUTF8Array(HPSentenceCodesJSON(list)), TTexts({"P301/310", "H\"1\\"}));
}

TEST(HPSentenceListTest, CopyKeepsIdsAndMarksOfExistingEntries) {
  const THPSentences source = {{10, "H225", "a", true, true}, {11, "P210", "b", false, true}};
  THPSentences longer = {{1, "X", "x", false, true}, {2, "Y", "y", true, false}, {3, "Z", "z", true, true}};
  // Entries are paired by position. The target keeps its own id and e and takes n, t and v from
  // the source; its third entry is dropped because the source has two.
  CopyHPSentences(longer, source);
  ASSERT_EQ(longer.size(), 2u);
  EXPECT_EQ(longer[0].id, 1);
  EXPECT_TRUE(longer[0].e);
  EXPECT_EQ(longer[0].n, "H225");
  EXPECT_EQ(longer[0].t, "a");
  EXPECT_TRUE(longer[0].v);
  EXPECT_EQ(longer[1].id, 2);
  EXPECT_FALSE(longer[1].e);
  EXPECT_FALSE(longer[1].v);
  THPSentences shorter;
  CopyHPSentences(shorter, source);
  ASSERT_EQ(shorter.size(), 2u);
  // Entries added to a shorter target start with id 0 and e unset, although the source has id 11
  // and e set.
  EXPECT_EQ(shorter[1].id, 0);
  EXPECT_FALSE(shorter[1].e);
  EXPECT_EQ(shorter[1].n, "P210");
}

TEST(HPSentenceListTest, DeleteAndFindById) {
  THPSentences list = {{7, "A", "", false, false}, {8, "B", "", false, false}, {7, "C", "", false, false}};
  EXPECT_EQ(FindHPSentence(list, 7), 0);
  EXPECT_EQ(FindHPSentence(list, 9), -1);
  // The argument is a position, not an id: 3 is one past the end and is refused, as is -1.
  EXPECT_FALSE(DeleteHPSentence(list, 3));
  EXPECT_FALSE(DeleteHPSentence(list, -1));
  EXPECT_TRUE(DeleteHPSentence(list, 0));
  EXPECT_EQ(CodesOf(list), TTexts({"B", "C"}));
  // After the deletion B moves to 0 and C to 1, so id 7, which A and C shared, is now found at 1.
  EXPECT_EQ(FindHPSentence(list, 7), 1);
}

TEST(HPSentenceListTest, LanguageComparisonByAnOrder) {
  const TTexts order = {"CZ", "SK", "EN"};
  auto s = [](const char* code) { return THPSentence{0, code, "", false, false}; };
  // A code ranks by its place in the order, CZ 0 and EN 2, so CZ comes first. Codes missing from
  // the order rank below 0 and equal each other.
  EXPECT_EQ(CompareSentenceLanguage(s("CZ"), s("EN"), order), -1);
  EXPECT_EQ(CompareSentenceLanguage(s("EN"), s("SK"), order), 1);
  EXPECT_EQ(CompareSentenceLanguage(s("XX"), s("CZ"), order), -1);  // unknown first
  EXPECT_EQ(CompareSentenceLanguage(s("XX"), s("YY"), order), 0);
  EXPECT_EQ(CompareSentenceLanguage(s("EN"), s("EN"), {}), 0);
}

TEST_F(SentenceTextsTest, ComparisonWithoutAnOrderUsesTheLastSort) {
  int64_t id = 100;
  for (const char* code : {"EN", "DE", "CZ", "FR"}) PutRow(*state, *all, ldLang, ++id, {{"n", code}});
  THPSentences languages = {{0, "FR", "", false, false}, {0, "CZ", "", false, false}};
  SortLanguages(languages, true);
  // SK, PL and CN have no row in the table, yet they appear: SK and PL in both orders, CN only
  // when the sort is called with true.
  EXPECT_EQ(LastLanguageOrder(), TTexts({"CZ", "SK", "PL", "EN", "DE", "CN", "FR"}));
  const THPSentence fr{0, "FR", "", false, false}, cn{0, "CN", "", false, false};
  // Without an order argument the comparison reads the order left by the latest SortLanguages
  // call, so its result can change with the next sort. Here CN is at 5 and FR at 6.
  EXPECT_EQ(CompareSentenceLanguage(cn, fr), -1);
  SortLanguages(languages, false);
  EXPECT_EQ(CompareSentenceLanguage(cn, fr), -1);  // CN is no language of the table now: unknown
  EXPECT_EQ(LastLanguageOrder(), TTexts({"CZ", "SK", "PL", "EN", "DE", "FR"}));
}

// Language lists sorted on eight threads at once, with and without CN (which
// the table holds, so both orders put it after DE).
TEST_F(SentenceTextsTest, LanguagesSortOnManyThreadsAtOnce) {
  int64_t id = 100;
  for (const char* code : {"EN", "DE", "CZ", "ES", "FR", "CN", "IT", "HU"})
    PutRow(*state, *all, ldLang, ++id, {{"n", code}});
  const TTexts expected = {"XX", "CZ", "SK", "EN", "DE", "CN", "ES", "FR", "HU", "IT"};
  // One slot per thread, allocated before any thread starts, so each writes only its own element
  // and no lock is needed.
  std::vector<TTexts> wrong(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &wrong, &expected] {
      for (int round = 0; round < 20; ++round) {
        THPSentences list;
        // The codes go in as the exact reverse of the expected order, so a sort that does nothing
        // cannot pass.
        for (const char* code : {"IT", "HU", "FR", "ES", "CN", "DE", "EN", "SK", "CZ", "XX"})
          list.push_back({0, code, "", false, false});
        // Even threads sort with the flag set and odd ones without it, so calls of both kinds
        // overlap while they update the shared order.
        SortLanguages(list, t % 2 == 0);
        TTexts codes;
        for (const auto& s : list) codes.push_back(s.n);
        if (codes != expected) wrong[t] = codes;
      }
    });
  // All threads must be joined before wrong is read, and before the locals they hold by reference
  // go away.
  for (auto& t : threads) t.join();
  for (int t = 0; t < 8; ++t) EXPECT_TRUE(wrong[t].empty()) << "thread " << t << " sorted wrongly";
  EXPECT_EQ(LastLanguageOrder().size(), expected.size());  // with PL, without XX
}

}  // namespace
}  // namespace ulvek::test
