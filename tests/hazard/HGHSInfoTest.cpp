// The hazard information of a classification: loading the four text forms,
// texts, precedence rules, pictograms, signal word and the queries.

#include "hazard/HGHSInfo.h"

#include <gtest/gtest.h>

#include <memory>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "hazard/ClassShorter.h"
#include "server/DataKeys.h"
#include "tests/support/HazardRows.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// The fixture loads a small hazard table. By class id, the codes used below are 1 H225, 2 H226, 4
// H301 and H311, 5 H300/H310, 6 H315, 7 H314, 8 H400, 9 H410, 10 H411 and 13 EUH066. A test loads
// an info from one of the text forms and then queries it; queries that apply the precedence rules
// also change the flags in the info, so the order of calls within a test matters.
class HGHSInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry.Open();
    SetDataKeySettings(true, false);
    PutHazardRows(*state, *all, Options());
  }
  // A test may switch the data key settings, so they are put back before the next one runs.
  void TearDown() override {
    SetDataKeySettings(true, false);
    registry.Close();
  }
  // SetUp calls this once the object is fully built, so an override in a derived fixture takes
  // effect.
  virtual THazardRowOptions Options() const { return {}; }

  THGHSInfo Load(const RawUTF8& text, bool texts = false) {
    THGHSInfo info;
    LoadHGHSInfo(info, text, {}, texts);
    return info;
  }
  // The codes in info order, combined ones such as H300/H310 left whole.
  static TTexts Codes(const THGHSInfo& info) {
    TTexts out;
    for (const auto& e : info) out.push_back(e.h);
    return out;
  }

  THazardRegistry registry;
  std::unique_ptr<tState>& state = registry.state;
  std::unique_ptr<TAllData>& all = registry.all;
};

struct FormCase {
  const char* text;
  TTexts codes;
};

// The shape of the text decides how it is read. Pictogram codes give rows in table order, so GHS02
// rows come first although GHS06 was asked first; statement codes and class ids keep the order of
// the text. A pictogram code and its "ghs" list must fit the same row, so GHS02 with GHS06 finds
// nothing. Unknown codes are skipped, and % and _ do not act as wildcards.
TEST_F(HGHSInfoTest, EachTextFormSelectsItsRowsInItsOrder) {
  const FormCase cases[] = {
      // pictogram codes: rows in table order
      {R"(["GHS06","GHS02"])", {"H225", "H226", "H301", "H311", "H300/H310"}},
      // a pictogram code with its list of "ghs" values
      {R"x({"GHS06":"('GHS06')"})x", {"H301", "H311", "H300/H310"}},
      {R"({"GHS06":["GHS06"]})", {"H301", "H311", "H300/H310"}},
      {R"x({"GHS02":"('GHS06')"})x", {}},
      // statement codes: in the order of the text
      {"H311;H225", {"H311", "H225"}},
      {R"(["H314","H301"])", {"H314", "H301"}},
      {"H311; H999 ;H225", {"H311", "H225"}},
      // class ids: in the order of the text, rows of one class in table order
      {"[7,1]", {"H314", "H225"}},
      {"4;1", {"H301", "H311", "H225"}},
      // values are bound, never pasted into the statement
      {R"x({"GHS06":"('x'') or 1=1 or (''')"})x", {}},
      {"H3%", {}},
      {"H30_", {}},
      {"1 or 1=1", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Codes(Load(c.text)), c.codes);
  }
}

TEST_F(HGHSInfoTest, EmptyTextsLeaveTheInfoAndLoadsAppend) {
  THGHSInfo info = Load("[1]");
  // Set by hand as a marker: an empty text must leave it, while a real load must clear it so that
  // the rules run again.
  info[0].shortened = true;
  for (const char* empty : {"", "  ", "[]", "{}", "null"}) {
    LoadHGHSInfo(info, empty, "EN", false);
    EXPECT_EQ(Codes(info), TTexts({"H225"}));
    EXPECT_TRUE(info[0].shortened);
  }
  LoadHGHSInfo(info, "[2]", "EN", false);
  EXPECT_EQ(Codes(info), TTexts({"H225", "H226"}));
  EXPECT_FALSE(info[0].shortened);
  // This row was first loaded with an empty language, so a later load also stamps rows that were
  // already there.
  EXPECT_EQ(info[0].language, "EN");
  ClearHGHSInfo(info);
  EXPECT_TRUE(info.empty());
}

TEST_F(HGHSInfoTest, RowsCarryTheirValues) {
  THGHSInfo info = Load("[6,4]");
  // Two class ids give three rows, because class 4 has both H301 and H311.
  ASSERT_EQ(info.size(), 3u);
  const THGHSInfoRecord& e = info[0];
  EXPECT_EQ(e.h, "H315");
  EXPECT_EQ(e.classid, 6);
  EXPECT_EQ(e.dng, 1);
  EXPECT_EQ(e.ghstyp, "GHS07");
  EXPECT_EQ(e.ghs, "GHS07");
  EXPECT_DOUBLE_EQ(e.climit, 10);
  EXPECT_EQ(e.pdur, TTexts({"P302/352"}));
  EXPECT_EQ(info[1].post, TTexts({"P405"}));
  // The list of texts has one slot per P code even when no texts were loaded.
  EXPECT_EQ(info[1].posttexts.size(), 1u);
  EXPECT_TRUE(info[1].pdop.empty());
  EXPECT_TRUE(e.htext.empty() && e.classtext.empty() && e.signal.empty());
}

// An empty load language gives the Czech texts here, while classcode stays the short English form.
// The signal of a row keeps its normal case; GetSignalWord returns it in capitals, accented
// letters included.
TEST_F(HGHSInfoTest, TextsComeInTheLoadLanguage) {
  THGHSInfo info = Load("[7,4]", true);
  ASSERT_EQ(Codes(info), TTexts({"H314", "H301", "H311"}));
  EXPECT_EQ(info[0].classtext, "Žíravost pro kůži, kategorie 1B");
  EXPECT_EQ(info[0].classcode, "Skin Corr. 1B");
  EXPECT_EQ(info[1].classcode, "Acute Tox. 3");
  EXPECT_EQ(info[0].htext, "Způsobuje těžké poleptání kůže a poškození očí.");
  EXPECT_EQ(info[0].pdurtexts, TTexts({"Používejte ochranné rukavice."}));
  EXPECT_EQ(info[1].pdurtexts, TTexts({"PŘI POŽITÍ: Okamžitě volejte lékaře."}));
  EXPECT_EQ(info[1].posttexts, TTexts({"Skladujte uzamčené."}));
  EXPECT_EQ(info[0].signal, "Nebezpečí");
  EXPECT_EQ(GetSignalWord(info), "NEBEZPEČÍ");
  EXPECT_EQ(GetMaxDangerLevel(info), 2);

  THGHSInfo missing = Load("[3]", true);  // no statement or P text in the table
  EXPECT_TRUE(missing[0].htext.empty());
  // A P code without a text keeps an empty slot, so the texts stay aligned with the codes.
  EXPECT_EQ(missing[0].pdurtexts, TTexts({""}));
  EXPECT_EQ(missing[0].signal, "Varování");
}

// The highest danger level in the info picks the word: 2 gives Nebezpečí, 1 gives Varování, and 0
// gives none, as does an empty info.
TEST_F(HGHSInfoTest, SignalWordOfTheHighestLevel) {
  THGHSInfo warning = Load("[6,10]", true);
  EXPECT_EQ(GetSignalWord(warning), "VAROVÁNÍ");
  THGHSInfo none = Load("[10,13]", true);
  EXPECT_EQ(GetMaxDangerLevel(none), 0);
  EXPECT_EQ(GetSignalWord(none), "");
  EXPECT_TRUE(none[0].signal.empty());
  THGHSInfo empty;
  EXPECT_EQ(GetMaxDangerLevel(empty), 0);
  EXPECT_EQ(GetSignalWord(empty), "");
}

// Classes 5 and 4 together would trigger the remove rule, but mask 0 skips the rules, so H301 and
// H311 are still listed.
TEST_F(HGHSInfoTest, CombinedCodesAreSplitForStatementsButNotForCodes) {
  THGHSInfo info = Load("[5,13,4]");
  EXPECT_EQ(GetHStatements(info, 0), TTexts({"H300", "H310", "EUH066", "H301", "H311"}));
  EXPECT_EQ(GetHCodes(info), TTexts({"H300/H310", "EUH066", "H301", "H311"}));
  EXPECT_EQ(GetPStatements(info), TTexts({"P262", "P301", "P310", "P280"}));
  EXPECT_FALSE(info[0].shortened);  // an empty mask applies no rules
}

// The GHS07 of class 6 gives way to the GHS05 of class 7. The query itself applies the rule and
// marks the info as shortened; passing true returns the dropped pictogram as well.
TEST_F(HGHSInfoTest, ShortRuleDropsAPictogramUnlessAllAreAsked) {
  THGHSInfo info = Load("[6,7]");
  EXPECT_EQ(GetGHSSymbols(info, false), TTexts({"GHS05"}));
  EXPECT_TRUE(info[0].shortened);
  EXPECT_EQ(GetGHSSymbols(info, true), TTexts({"GHS05", "GHS07"}));
  // the statement of the dropped class still counts
  EXPECT_EQ(GetHStatements(info, hfActive), TTexts({"H315", "H314"}));
}

// The result follows the stored symbol order, not the loaded order 9, 4, 1, 6. The number form
// drops the "GHS" prefix and joins with a comma and a blank.
TEST_F(HGHSInfoTest, PictogramsFollowTheSymbolOrder) {
  THGHSInfo info = Load("[9,4,1,6]");
  EXPECT_EQ(GetGHSSymbols(info, false), TTexts({"GHS02", "GHS06", "GHS07", "GHS09"}));
  EXPECT_EQ(GetGHSSymbolNumbers(info, false), "02, 06, 07, 09");
  THGHSInfo one = Load("[9]");
  EXPECT_EQ(GetGHSSymbols(one, false), TTexts({"GHS09"}));
  THGHSInfo none;
  EXPECT_TRUE(GetGHSSymbols(none, true).empty());
  EXPECT_EQ(GetGHSSymbolNumbers(none, true), "");
}

// The stored order also acts as a filter: GHS02 of class 1 is not in it and disappears from the
// result.
TEST_F(HGHSInfoTest, SymbolOrderThatOmitsACodeDropsIt) {
  // The order row set up by the fixture has to go first, or two rows would carry the same name.
  state->Database()->Execute("delete from " + all->GetObject(ldInfo)->TableName + " where IndexChar='symbolsort'");
  PutRow(*state, *all, ldInfo, 50, {{"n", "symbolsort"}, {"v", {"GHS09", "GHS06"}}}, "A", "symbolsort");
  THGHSInfo info = Load("[1,4,9]");
  EXPECT_EQ(GetGHSSymbols(info, false), TTexts({"GHS09", "GHS06"}));
}

// An empty order means no order. If it filtered like a filled one, all pictograms would be lost.
TEST_F(HGHSInfoTest, EmptySymbolOrderKeepsRowOrder) {
  for (const json& empty : {json(""), json::array(), json(nullptr)}) {
    SCOPED_TRACE(empty.dump());
    state->Database()->Execute("delete from " + all->GetObject(ldInfo)->TableName + " where IndexChar='symbolsort'");
    PutRow(*state, *all, ldInfo, 50, {{"n", "symbolsort"}, {"v", empty}}, "A", "symbolsort");
    THGHSInfo info = Load("[9,4,1]");
    EXPECT_EQ(GetGHSSymbols(info, false), TTexts({"GHS09", "GHS06", "GHS02"}));
  }
}

// Runs with the third option off, which leaves out the symbol order row altogether instead of
// storing an empty one.
class HGHSInfoNoOrderTest : public HGHSInfoTest {
  THazardRowOptions Options() const override { return {true, true, false}; }
};

TEST_F(HGHSInfoNoOrderTest, WithoutSymbolOrderRowOrderStays) {
  THGHSInfo info = Load("[9,4,1]");
  EXPECT_EQ(GetGHSSymbols(info, false), TTexts({"GHS09", "GHS06", "GHS02"}));
}

TEST_F(HGHSInfoTest, ClassEightWithTenBringsTheRowsOfClassNine) {
  // A second row of class 9 shows that the whole class is brought in, and in which order.
  PutRow(*state, *all, ldHGHS, 30,
         {{"h", "H412"},
          {"class", 9},
          {"dng", 0},
          {"ghstyp", "GHS09"},
          {"ghs", "GHS09"},
          {"pdur", json::array()},
          {"pdop", json::array()},
          {"post", json::array()},
          {"climit", 0}});
  // The load gives H400, H225, H411, H226. The rule inserts H412 and H410 behind H411, the last
  // row of classes 8 to 12, which makes six rows.
  THGHSInfo info = Load("[8,1,10,2]");
  EXPECT_EQ(GetGHSSymbols(info, false), TTexts({"GHS02", "GHS09"}));
  // behind the last row of classes 8 to 12, in reverse query order
  EXPECT_EQ(Codes(info), TTexts({"H400", "H225", "H411", "H412", "H410", "H226"}));
  const THGHSInfoRecord& added = info[4];
  EXPECT_EQ(added.flags, hfActive | hfAdded | hfHideClass | hfPictogram);
  EXPECT_DOUBLE_EQ(added.climit, 0);
  // The info was loaded without texts, yet the added row brings its own.
  EXPECT_EQ(added.htext, "Vysoce toxický pro vodní organismy, s dlouhodobými účinky.");
  EXPECT_EQ(added.classcode, "Aquatic Chronic 1");
  EXPECT_EQ(info[0].flags, hfActive | hfHideCode);  // class 8 loses its pictogram
  EXPECT_EQ(info[2].flags, hfActive | hfHideCode);  // class 10 too
  EXPECT_EQ(info[1].flags, hfActive | hfPictogram);
  // Added rows are left out of the codes, while H400 and H411 are still listed although they carry
  // hfHideCode.
  EXPECT_EQ(GetHCodes(info), TTexts({"H400", "H225", "H411", "H226"}));
  // applied once: asking again adds nothing
  GetHazardClassIds(info, hfActive);
  EXPECT_EQ(info.size(), 6u);
}

// Class 9 is already there, so nothing is added; class 8 only loses its pictogram and its code is
// hidden.
TEST_F(HGHSInfoTest, ClassEightWithNineKeepsNine) {
  THGHSInfo info = Load("[9,8]");
  EXPECT_EQ(GetGHSSymbols(info, false), TTexts({"GHS09"}));
  ASSERT_EQ(Codes(info), TTexts({"H410", "H400"}));
  EXPECT_EQ(info[0].flags, hfActive | hfPictogram);
  EXPECT_EQ(info[1].flags, hfActive | hfHideCode);
}

// Class 5 sets class 4 aside: its rows stay in the info but lose hfActive and hfPictogram. A query
// with hfActive skips them, while mask 0 still lists them.
TEST_F(HGHSInfoTest, RemoveRuleSetsStatementsApart) {
  THGHSInfo info = Load("[5,4]");
  EXPECT_EQ(GetHStatements(info, hfActive), TTexts({"H300", "H310"}));
  EXPECT_EQ(GetHazardClassIds(info, hfActive), std::vector<int>({5}));
  EXPECT_EQ(GetHazardClassIds(info, 0), std::vector<int>({5, 4}));
  EXPECT_EQ(info[1].flags, hfHideCode | hfHideClass);
  EXPECT_EQ(GetGHSSymbols(info, false), TTexts({"GHS06"}));
}

// The first query settles on GHS07 for class 6 alone. Loading class 7 clears the shortened mark,
// so the next query weighs old and new rows together and GHS05 wins.
TEST_F(HGHSInfoTest, ALoadAppliesTheRulesAgainOverTheWholeInfo) {
  THGHSInfo info = Load("[6]");
  EXPECT_EQ(GetGHSSymbols(info, false), TTexts({"GHS07"}));
  LoadHGHSInfo(info, "[7]", {}, false);
  EXPECT_FALSE(info[0].shortened);
  EXPECT_EQ(GetGHSSymbols(info, false), TTexts({"GHS05"}));
}

// The short English code is returned if either the argument or the setting asks for it; the long
// text needs both off. A class that is not in the info gives an empty text.
TEST_F(HGHSInfoTest, ClassTextByTheShortSwitchAndTheSetting) {
  THGHSInfo info = Load("[7]", true);
  EXPECT_EQ(GetHazardClassText(info, 7, true), "Skin Corr. 1B");
  EXPECT_EQ(GetHazardClassText(info, 7, false), "Skin Corr. 1B");  // EnClass on
  SetDataKeySettings(false, false);
  EXPECT_EQ(GetHazardClassText(info, 7, false), "Žíravost pro kůži, kategorie 1B");
  EXPECT_EQ(GetHazardClassText(info, 7, true), "Skin Corr. 1B");
  EXPECT_EQ(GetHazardClassText(info, 3, true), "");
  EXPECT_EQ(FindHazardClass(info, 7), 0);
  EXPECT_EQ(FindHazardClass(info, 3), -1);
}

// The second load appends H301 again without removing the duplicate, so it stands at 0 and 2. The
// single search returns the first position and is case-sensitive.
TEST_F(HGHSInfoTest, FindCodes) {
  THGHSInfo info = Load("H301;H311");
  LoadHGHSInfo(info, "H301", {}, false);
  EXPECT_EQ(FindHGHSCode(info, "H311"), 1);
  EXPECT_EQ(FindHGHSCode(info, "h311"), -1);
  EXPECT_EQ(FindHGHSCodes(info, "H301"), std::vector<int>({0, 2}));
  EXPECT_TRUE(FindHGHSCodes(info, "H999").empty());
}

// Keys ignore case, and a value shared by several rows appears once, as class 4 does. Without the
// sort flag the info order stays. Sorting is not plain text order: EUH066 goes behind the H codes,
// and class 13 behind 4.
TEST_F(HGHSInfoTest, ValuesAsJSONByKey) {
  THGHSInfo info = Load("[13,4,1]");
  EXPECT_EQ(HGHSInfoValuesJSON(info, "PDUR", HGHSSortValues), R"(["P210","P233","P280","P301","P310"])");
  EXPECT_EQ(HGHSInfoValuesJSON(info, "pdur", 0), R"(["P301","P310","P280","P210","P233"])");
  EXPECT_EQ(HGHSInfoValuesJSON(info, "h", HGHSSortValues), R"(["H225","H301","H311","EUH066"])");
  EXPECT_EQ(HGHSInfoValuesJSON(info, "H", 0), R"(["EUH066","H301","H311","H225"])");
  EXPECT_EQ(HGHSInfoValuesJSON(info, "class", HGHSSortValues | hfActive), "[1,4,13]");
  EXPECT_EQ(HGHSInfoValuesJSON(info, "Class", 0), "[13,4,1]");
  // Class 4 does hold P405 in post, yet this key gives an empty array.
  EXPECT_EQ(HGHSInfoValuesJSON(info, "post", 0), "[]");
  THGHSInfo empty;
  EXPECT_EQ(HGHSInfoValuesJSON(empty, "h", 0), "[]");
}

// The codes that need a card are read from the stored "bkneed" row. Class 5 matches with its
// combined code whole, and in [1,7] it is class 7 that matches, since class 1 alone does not. Once
// the row is deleted, the answer is false for any info.
TEST_F(HGHSInfoTest, SafetyCardWhenAWholeCodeIsListed) {
  THGHSInfo needed = Load("[5]");
  EXPECT_TRUE(IsBKNeeded(needed));
  THGHSInfo corrosive = Load("[1,7]");
  EXPECT_TRUE(IsBKNeeded(corrosive));
  THGHSInfo other = Load("[1]");
  EXPECT_FALSE(IsBKNeeded(other));
  state->Database()->Execute("delete from " + all->GetObject(ldInfo)->TableName + " where IndexChar='bkneed'");
  EXPECT_FALSE(IsBKNeeded(needed));
}

// One match is enough, so the unknown "X" does no harm. The codes must come as a JSON array: a
// bare H225 gives false although the info holds it.
TEST_F(HGHSInfoTest, AnyOfTheCodes) {
  THGHSInfo info = Load("[1,4]");
  EXPECT_TRUE(HasAnyHCode(info, R"(["H225"])"));
  EXPECT_TRUE(HasAnyHCode(info, R"(["X","H311"])"));
  EXPECT_FALSE(HasAnyHCode(info, R"(["H314"])"));
  EXPECT_FALSE(HasAnyHCode(info, "H225"));
  EXPECT_FALSE(HasAnyHCode(info, "[]"));
}

// Both overloads must agree, the one that reads the item by id and the one that takes the value
// itself. Besides true and 1, the texts "1" and "true" switch the pictograms on; a missing item or
// an unknown table counts as off.
TEST_F(HGHSInfoTest, ItemPictogramSwitch) {
  const std::pair<json, bool> cases[] = {
      {true, true},   {false, false}, {1, true},        {0, false},     {"1", true},
      {"true", true}, {"", false},    {nullptr, false}, {"abc", false},
  };
  int64_t id = 1;
  for (const auto& [value, expected] : cases) {
    PutRow(*state, *all, ldMSDS, id, {{"ghs", value}});
    SCOPED_TRACE(value.dump());
    EXPECT_EQ(GetItemGHS(ldMSDS, id), expected);
    EXPECT_EQ(GetItemGHS(value), expected);
    ++id;
  }
  EXPECT_FALSE(GetItemGHS(ldMSDS, 999));
  EXPECT_FALSE(GetItemGHS(ldNone, 1));
}

}  // namespace
}  // namespace ulvek::test
