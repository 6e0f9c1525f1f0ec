// The safety-card document: the coded keys of the card texts, the pictogram
// and state conditions, the choice and joining of section texts, the
// protective-equipment sentence and pictures, the profile rows, the card
// category of H statements, and the documents of the sample register
// file's items read against the sample card rows.

#include <gtest/gtest.h>

#include <QDate>

#include "data/store/QueryResult.h"
#include "data/store/SqlLists.h"
#include "data/text/TextContext.h"
#include "hazard/KHSCategory.h"
#include "modules/cards/SafetyCardData.h"
#include "server/DataKeys.h"
#include "server/RecordDocuments.h"
#include "tests/modules/SafetyCardFixture.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// The condition on the state comes after the one on the pictograms, so a row with a state alone
// needs an empty string for ghs. The fields cpr and iid are not set here; the profile test fills
// them in afterwards.
TCardRow ScRow(const char* n, const char* t, const char* o = "", const char* ghs = "", const char* s = "",
               int64_t id = 0) {
  TCardRow r;
  r.n = n;
  r.t = t;
  r.o = o;
  r.ghs = ghs;
  r.s = s;
  r.id = id;
  return r;
}

TEST(CardKeyTest, KeysOfNameStateNumberAndCategory) {
  struct TCase {
    const char* Name;
    int State, Number, Category;
    const char* Key;
  };
  // Categories 2 to 5 are written into the key as 1 to 4, while 6 and 7 stand as they are: OOPP in
  // category 3 gives OOPP_2_1L and OZP in category 7 gives OZP_7_1G. Category 1 leaves its part
  // out, as in OOPP1L. States 0 to 4 add S, G, L, A and P, and state 7 adds no letter. PPOB takes
  // neither category nor state, and PP90_1 takes the category but no state.
  const TCase cases[] = {
      {"OOPP", 2, 1, 3, "OOPP_2_1L"},    {"PPOB", -1, 1, 4, "PPOB1"},       {"PP90_1", 10, 3, 2, "PP90_1_1_3"},
      {"MAN", 0, 2, 2, "MAN_1_2S"},      {"OZP", 1, 1, 7, "OZP_7_1G"},      {"PHAV", 3, 5, 6, "PHAV_6_5A"},
      {"PP", 4, 8, 5, "PP_4_8P"},        {"OOPP", 2, 1, 4, "OOPP_3_1L"},    {"OOPP", 2, 1, 1, "OOPP1L"},
      {"MAN", 7, 1, 2, "MAN_1_1"},       {"PPOB", -1, 2, 7, "PPOB2"},
  };
  for (const TCase& c : cases) EXPECT_EQ(CardKey(c.Name, c.State, c.Number, c.Category), c.Key) << c.Key;
}

TEST(CardKeyTest, KeyListHoldsEveryLoadedKeyOnce) {
  // The flag chooses between two lists: false gives the keys with PP_1_8S and without the PP90_1
  // rows, true gives PP90_1_1_1 and leaves out PP_1_1S.
  const TTexts keys = CardKeyList(false);
  for (const char* k : {"PPOM", "PPOMC", "PPK", "LS", "LL", "LG", "CT1", "CT7", "POISON", "PPOB1", "PPOB2",
                        "OOPP_1_1L", "OOPP_7_5P", "OZP_3_2S", "MAN_6_2A", "PHAV_4_5G", "PP_1_8S"})
    EXPECT_NE(std::find(keys.begin(), keys.end(), k), keys.end()) << k;
  // OZP and MAN stop at 2, OOPP and PHAV at 5
  for (const char* k : {"OZP_1_3S", "MAN_1_3S", "OOPP_1_6S", "PHAV_1_6S", "PP90_1_1_1"})
    EXPECT_EQ(std::find(keys.begin(), keys.end(), k), keys.end()) << k;
  const TTexts firstAid = CardKeyList(true);
  EXPECT_NE(std::find(firstAid.begin(), firstAid.end(), "PP90_1_1_1"), firstAid.end());
  EXPECT_EQ(std::find(firstAid.begin(), firstAid.end(), "PP_1_1S"), firstAid.end());
  // A set drops repeated keys, so equal sizes mean that no key stands in the first-aid list twice.
  EXPECT_EQ(std::set<RawUTF8>(firstAid.begin(), firstAid.end()).size(), firstAid.size());
}

TEST(CardConditionTest, PictogramConditions) {
  struct TCase {
    const char* Ghs;
    TTexts Pictograms;
    bool Matches;
  };
  const TCase cases[] = {
      {"", {"GHS02"}, true},      {"", {}, true},          {"BN", {}, true},          {"02;06", {}, false},
      {"02;06", {"GHS06"}, true}, {"05", {"GHS02"}, false}, {"BN", {"GHS02"}, false}, {"??", {"GHS05"}, false},
      {" 09 ", {"GHS07", "GHS09"}, true},
  };
  for (const TCase& c : cases) EXPECT_EQ(CardGhsMatches(c.Ghs, c.Pictograms), c.Matches) << "'" << c.Ghs << "'";
}

TEST(CardConditionTest, StateConditions) {
  struct TCase {
    const char* S;
    int State;
    bool Matches;
  };
  // The letters group several states: S takes 0 and 4, L takes 2, 3 and 5, G takes 1, 6 and 255.
  // This differs from the key letters, where state 3 is A and 4 is P. One fitting letter of "SL"
  // is enough, and state -1 does not fit a row that asks for S.
  const TCase cases[] = {{"", 7, true},    {"S", 0, true},   {"S", 4, true},  {"L", 2, true},  {"L", 3, true},
                         {"L", 5, true},   {"G", 1, true},   {"G", 6, true},  {"G", 255, true}, {"S", 2, false},
                         {"SL", 3, true},  {"X", 0, false},  {"S", -1, false}, {"G", 0, false}};
  for (const TCase& c : cases) EXPECT_EQ(CardStateMatches(c.S, c.State), c.Matches) << c.S << " " << c.State;
}

TEST(CardSectionTest, GeneralCardTakesTheRowWhoseOrderSortsLastAsText) {
  // The order is compared as text, so "9" comes after "10" and "95" after "9". The row with "95"
  // holds for GHS05 alone: it wins for a corrosive item and is passed over for GHS07, where "nine"
  // is the last row left.
  const TCardRows rows = {ScRow("PPK", "ten", "10"), ScRow("PPK", "nine", "9"), ScRow("PPK", "corrosive", "95", "05"),
                          ScRow("LL", "liquid"), ScRow("LS", "solid"), ScRow("L", "no state")};
  EXPECT_EQ(CardSectionText(rows, 1, {"GHS07"}, ", ", -1, "PPK"), "nine");
  EXPECT_EQ(CardSectionText(rows, 1, {"GHS05"}, ", ", -1, "PPK"), "corrosive");
  // A state of 0 or more lets the section name take a state letter, so "L" is looked up as LL for
  // state 2 and as LS for state 4. State 7 has no letter and falls to the row named plain "L". The
  // calls above pass -1 for a section that does not depend on the state.
  EXPECT_EQ(CardSectionText(rows, 1, {}, ", ", 2, "L"), "liquid");
  EXPECT_EQ(CardSectionText(rows, 1, {}, ", ", 4, "L"), "solid");
  EXPECT_EQ(CardSectionText(rows, 1, {}, ", ", 7, "L"), "no state");
  EXPECT_EQ(CardSectionText(rows, 1, {}, ", ", -1, "PPN"), "");
}

TEST(CardSectionTest, HazardCategoryCardsJoinTheNumberedRows) {
  // The rows stand out of order on purpose: the text must follow the number in the key and not the
  // order of the rows. An empty text is skipped without leaving a separator behind, and of two
  // rows with the same key the first one counts, so "repeated" does not appear.
  const TCardRows rows = {ScRow("OOPP_1_2L", "second"), ScRow("OOPP_1_1L", "first"), ScRow("OOPP_1_3L", ""),
                          ScRow("OOPP_1_1S", "solid"),  ScRow("OOPP_1_1L", "repeated"), ScRow("PP90_1_1_1", "kit"),
                          ScRow("PPOB1", "hygiene"),    ScRow("PPOB2", "clothes")};
  EXPECT_EQ(CardSectionText(rows, 2, {}, "<br>", 2, "OOPP"), "first<br>second");
  EXPECT_EQ(CardSectionText(rows, 2, {}, "<br>", 0, "OOPP"), "solid");
  // Category 3 looks for OOPP_2 keys and finds none, so the result is empty and does not fall back
  // on the rows of another category.
  EXPECT_EQ(CardSectionText(rows, 3, {}, "<br>", 2, "OOPP"), "");
  EXPECT_EQ(CardSectionText(rows, 6, {}, "<br>", -1, "PPOB"), "hygiene<br>clothes");
  // The first-aid sections have their own function because their keys carry no state letter under
  // PP90_1: category 2 and number 1 lead to PP90_1_1_1.
  EXPECT_EQ(CardKhsFirstAidText(rows, 2, {}, 2, "PP90_1"), "kit");
  EXPECT_EQ(CardKhsFirstAidText(rows, 2, {}, 2, "PP"), "");
}

TEST(CardPPETest, SentenceAndPicturesOfTheChosenEquipment) {
  // Rows with "A" in the order field are opening sentences, and the other letters name a piece of
  // equipment. The sentences come first whatever their place in the list, so "Avoid splashes."
  // precedes the gloves for a liquid.
  const TCardRows rows = {ScRow("PPOM", "Use protective equipment.", "A"),
                          ScRow("PPOM", "gloves", "G"),
                          ScRow("PPOM", "respirator", "R", "02;06"),
                          ScRow("PPOM", "mask", "M"),
                          ScRow("PPOM", "glasses", "E"),
                          ScRow("PPOM", "Avoid splashes.", "A", "", "L"),
                          ScRow("PPOM", "coat", "X"),
                          ScRow("PPOMC", "corrosive: protect eyes and skin.", "A"),
                          ScRow("PPOMC", "acid gloves", "G"),
                          ScRow("PPOMC", "tight goggles", "E")};
  struct TCase {
    TTexts Pictograms;
    int State;
    TCardPPEFlags Flags;
    const char* Text;
    TTexts Symbols;
  };
  // Flags 0, 1, 2 and 4 choose the rows G, R, M and E. The respirator also needs GHS02 or GHS06,
  // so it drops out for GHS07 although flag 1 is set. The chosen pieces are joined with commas and
  // closed with a full stop, the first letter is made a capital, and with no flag set the opening
  // sentence stands alone.
  const TCase cases[] = {
      {{"GHS02"}, 0, ScFlags({0, 1, 4}), "Use protective equipment. gloves, respirator, glasses.",
       {"IMGOOPG", "IMGOOPR", "IMGOOPE"}},
      {{"GHS02"}, 2, ScFlags({0}), "Use protective equipment. Avoid splashes. gloves.", {"IMGOOPG"}},
      {{"GHS07"}, 0, ScFlags({0, 1, 2}), "Use protective equipment. gloves, mask.", {"IMGOOPG", "IMGOOPM"}},
      // a corrosive item: the text of the corrosive rows, the pictures of the general ones
      {{"GHS05"}, 0, ScFlags({0, 1, 4}), "Corrosive: protect eyes and skin. acid gloves, tight goggles.",
       {"IMGOOPG", "IMGOOPE"}},
      {{}, 0, ScFlags({}), "Use protective equipment.", {}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(CardPPEText(rows, c.Pictograms, c.State, c.Flags), c.Text) << c.Text;
    // The pictures depend on pictograms and flags but not on the state, and each name is IMGOOP
    // with the row's letter.
    EXPECT_EQ(CardPPESymbols(rows, c.Pictograms, c.Flags), c.Symbols) << c.Text;
  }
}

TEST(CardProfileTest, ProfileRowsReplaceAndAdd) {
  const TCardRows standard = {ScRow("PPO", "eyes", "1", "", "", 1), ScRow("PPK", "skin", "1", "", "", 2),
                              ScRow("HAV", "fire", "1", "", "", 3)};
  TCardRow replacing = ScRow("PPK", "lab skin", "1", "", "", 10);
  replacing.cpr = "[100]";
  // The number of the standard row that this one replaces. The row "other" leaves the field at its
  // default and is therefore added without removing anything.
  replacing.iid = 2;
  TCardRow other = ScRow("PPOB", "workshop", "2", "", "", 11);
  // The profile number is written as a string here and must be recognised just like the plain
  // number in "[100]".
  other.cpr = "[\"101\"]";
  TCardRow broken = ScRow("PPN", "broken", "1", "", "", 12);
  // The list is not closed, so it does not parse. Although it begins with 100, the row must not
  // reach profile 100.
  broken.cpr = "[100";
  const TCardRows custom = {replacing, other, broken};
  struct TCase {
    int64_t Profile;
    std::vector<int64_t> Ids;
  };
  // Profile 100 loses standard row 2 and gets row 10 at the end, 101 gets row 11 added, and 102
  // has no rows of its own and keeps the standard ones.
  for (const TCase& c : {TCase{100, {1, 3, 10}}, TCase{101, {1, 2, 3, 11}}, TCase{102, {1, 2, 3}}}) {
    // The merge changes the list it is given, so each profile works on a fresh copy.
    TCardRows rows = standard;
    MergeProfileRows(rows, custom, c.Profile);
    std::vector<int64_t> ids;
    for (const TCardRow& r : rows) ids.push_back(r.id);
    EXPECT_EQ(ids, c.Ids) << c.Profile;
  }
}

using SafetyCardDocumentTest = SafetyCardFixture;

TEST_F(SafetyCardDocumentTest, CategoryOfEveryFilterCombination) {
  struct TCase {
    int Preset;
    const char* Codes;
    int Category;
  };
  // Preset 0 has the category worked out from the statements, and another preset is returned
  // whatever the codes say. A toxic code together with H350 gives 6, and together with an
  // environmental code 7. When all three meet, 6 wins, and H350 with an environmental code stays
  // at 3, so the environmental code adds nothing there.
  const TCase cases[] = {{0, "[]", 1},
                         {0, "[\"H225\"]", 1},
                         {0, "[\"H301\"]", 2},
                         {0, "[\"H350\"]", 3},
                         {0, "[\"H410\"]", 4},
                         {0, "[\"H301\",\"H350\"]", 6},
                         {0, "[\"H331\",\"H400\"]", 7},
                         {0, "[\"H301\",\"H350\",\"H400\"]", 6},
                         {0, "[\"H350\",\"H411\"]", 3},
                         {5, "[\"H225\"]", 5},
                         {1, "[\"H301\"]", 1}};
  for (const TCase& c : cases) EXPECT_EQ(GetKHSCategory(c.Preset, c.Codes), c.Category) << c.Codes;
}

TEST_F(SafetyCardDocumentTest, GeneralAndHazardCategoryRecordsOfTheSampleItems) {
  // The category is left unset, so each of the four items finds its own and one request yields
  // both kinds of card.
  TSafetyCardRequest request;
  request.PPE = ScFlags({0, 1, 3, 4});
  request.FirstAid = "Lékárnička u dveří";
  auto doc = Build({kScCorrosive, kScMethanol, kScPlant, kScWaterGlass}, request);
  // The builder can answer with a null pointer, so the test has to stop here before the document
  // is used.
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->Count(), 4);

  // Records are looked up by product name, so these checks do not depend on the order in which the
  // items come out.
  const json acid = Record(*doc, "Kyselina sírová 96 %");
  EXPECT_EQ(acid["template"], 0);
  EXPECT_EQ(acid["cardtitle"], "Bezpečnostní karta pracoviště");
  EXPECT_EQ(acid["ppom"], "Žíravina: chraňte oči a kůži. rukavice odolné kyselinám, respirátor proti kyselým parám, "
                          "uzavřené ochranné brýle.");
  EXPECT_EQ(acid["ppomsymbols"], json::array({"IMGOOPG", "IMGOOPO", "IMGOOPE"}));
  // The picture names are given twice, as a list and as single numbered fields counted from 0; the
  // hazard pictograms follow the same pattern with imgghs0.
  EXPECT_EQ(acid["imgppom0"], "IMGOOPG");
  EXPECT_EQ(acid["ppskin"], "Při poleptání oplachujte kůži nejméně 15 minut a vyhledejte lékaře.");
  EXPECT_EQ(acid["pliq"], "Uniklou kapalinu zachyťte do sorbentu.");
  EXPECT_EQ(acid["imgghs0"], "GHS05");
  EXPECT_EQ(acid["h"], json::array({"H290", "H314"}));
  EXPECT_EQ(acid["htext"].size(), 2u);
  EXPECT_EQ(acid["aou"], "Laboratoř kyselin");
  EXPECT_EQ(acid["faid"], "Lékárnička u dveří");
  EXPECT_EQ(acid["company"], "Vzorová chemie s.r.o.");
  EXPECT_EQ(acid["tisname"], "Toxikologické informační středisko");
  EXPECT_EQ(acid["date"], "16.12.2026");

  const json methanol = Record(*doc, "Methanol technický");
  EXPECT_EQ(methanol["template"], 1);
  EXPECT_EQ(methanol["cardtitle"], "Karta KHS: toxické látky");
  EXPECT_EQ(methanol["oopp"], "Rukavice z butylkaučuku.<br>Respirátor s filtrem A2.");
  EXPECT_EQ(methanol["man"], "Pracujte v digestoři.<br>Nádoby udržujte těsně uzavřené.");
  EXPECT_EQ(methanol["ozp"], "Zabraňte úniku do kanalizace.");
  // On the hazard-category card this field carries the first-aid steps, while the equipment stands
  // in "oopp". On the general card the same field holds the equipment sentence, so a reader of the
  // document has to look at "template" first. That is also why the symbol list is expected to be
  // absent here.
  EXPECT_EQ(methanol["ppom"], "Při nadýchání vyveďte postiženého na vzduch.<br>Při požití ihned volejte lékaře.");
  EXPECT_EQ(methanol["ppgeneral"], "Dodržujte zásady osobní hygieny.<br>Pracovní oděv ukládejte odděleně od civilního.");
  // The section without a text is still present as an empty string, unlike the symbol list, whose
  // key is left out.
  EXPECT_EQ(methanol["poison"], "");
  EXPECT_FALSE(methanol.contains("ppomsymbols"));

  const json plant = Record(*doc, "Přípravek na ochranu rostlin");
  EXPECT_EQ(plant["cardtitle"], "Karta KHS: látky nebezpečné pro životní prostředí");
  EXPECT_EQ(plant["ozp"], "Zabraňte vniknutí do povrchových vod.");
  EXPECT_EQ(plant["ghsimages"], json::array({"GHS07", "GHS09"}));

  // no pictogram: the "no hazard" text and only rows for items without pictograms
  const json glass = Record(*doc, "Vodní sklo sodné");
  EXPECT_EQ(glass["template"], 0);
  // A count of 0 goes with a missing imgghs0, so the numbered picture fields exist just as far as
  // the count reaches.
  EXPECT_EQ(glass["ghsimgcount"], 0);
  EXPECT_FALSE(glass.contains("imgghs0"));
  EXPECT_EQ(glass["ghstext"], "Bez výstražného symbolu");
  EXPECT_EQ(glass["warning"], "");
  EXPECT_EQ(glass["ppingest"], "Vypijte sklenici vody.");
  EXPECT_EQ(glass["ppomsymbols"], json::array({"IMGOOPG", "IMGOOPO", "IMGOOPE"}));
}

TEST_F(SafetyCardDocumentTest, PresetsLanguageProfileAndEmergencyTemplate) {
  TSafetyCardRequest general;
  // Methanol gets a hazard-category card when its category is worked out, so template 0 here shows
  // that the preset overrides the statements.
  general.Category = 1;
  general.EmergencyTemplate = 3905070;
  auto doc = Build({kScMethanol}, general);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->Records[0].Document["template"], 0);
  EXPECT_EQ(doc->Records[0].Document["ectemplate"]["doprava"], "silniční");

  // another card language: the general card unless a category was preset
  auto english = Build({kScMethanol}, {}, "EN");
  ASSERT_TRUE(english);
  EXPECT_EQ(english->Records[0].Document["template"], 0);
  TSafetyCardRequest preset;
  preset.Category = 3;
  auto presetEnglish = Build({kScMethanol}, preset, "EN");
  ASSERT_TRUE(presetEnglish);
  EXPECT_EQ(presetEnglish->Records[0].Document["template"], 1);

  // a template whose value does not parse, a profile without a row: the rest is built
  TSafetyCardRequest broken;
  broken.EmergencyTemplate = 3905071;
  broken.Profile = "Neznámý profil";
  auto rest = Build({kScCorrosive}, broken);
  ASSERT_TRUE(rest);
  // A template that cannot be read leaves an empty object and not a missing key, and the sections
  // beside it keep their standard texts.
  EXPECT_EQ(rest->Records[0].Document["ectemplate"], json::object());
  EXPECT_EQ(rest->Records[0].Document["ppeye"], "Oči vyplachujte proudem vody nejméně 10 minut.");

  TSafetyCardRequest lab;
  lab.Profile = "Laboratoř kyselin";
  auto profiled = Build({kScCorrosive}, lab);
  ASSERT_TRUE(profiled);
  // The eye text is the profile's own and differs from the standard one checked above for the same
  // item, which shows that the profile was found by its name.
  EXPECT_EQ(profiled->Records[0].Document["ppeye"], "Oči vyplachujte u oční sprchy laboratoře nejméně 15 minut.");
  EXPECT_EQ(profiled->Records[0].Document["ppgeneral"], "Dodržujte zásady osobní hygieny, při práci nejezte a nepijte.");
}

TEST_F(SafetyCardDocumentTest, AnItemWhoseValuesDoNotParseStillGetsItsCard) {
  // The document itself is valid JSON; it is the texts inside its fields that are cut or
  // malformed. That way the item is loaded, and each field has to cope with its own bad value.
  const json broken = {{"prod_id", 3905099}, {"nazev_prod", "Rozbitá položka"}, {"h", "[H225"}, {"class", "{x"},
                       {"items", "[[1,"}, {"skupenstvi", "x"}, {"ghs", "??"}};
  state->Database()->Execute("insert into " + Open(ldtable0)->TableName +
                                 "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,0,?,?)",
                             {int64_t{3905099}, std::string("A"), broken.dump(), std::string("Rozbitá položka"),
                              int64_t{3905099}});
  // The damaged item shares the request with a sound one, so the test also shows that its bad
  // values do not disturb the neighbour's record.
  auto doc = Build({3905099, kScCorrosive});
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->Count(), 2);
  const json card = Record(*doc, "Rozbitá položka");
  EXPECT_EQ(card["nazev_prod"], "Rozbitá položka");
  EXPECT_EQ(card["h"], json::array({"H225"})) << "a cut code list is read as far as it goes";
  EXPECT_EQ(card["template"], 0);
  EXPECT_EQ(card["ghstext"], "Bez výstražného symbolu");
  EXPECT_EQ(card["slozeni"], "");
  EXPECT_EQ(card["cardtitle"], "Bezpečnostní karta pracoviště");
  EXPECT_EQ(Record(*doc, "Kyselina sírová 96 %")["h"], json::array({"H290", "H314"}));
}

TEST_F(SafetyCardDocumentTest, FifteenStatementsAndNothingForNoRows) {
  auto doc = Build({kScFifteen});
  ASSERT_TRUE(doc);
  // The check asks for at least 14 statements and not for an exact number, and prints the whole
  // list if it fails.
  EXPECT_GE(doc->Records[0].Document["h"].size(), 14u) << doc->Records[0].Document["h"].dump();
  auto none = TSQLUlvekTableDB::CreateEmpty();
  // With no rows the result is a null pointer and not a document with zero records, so callers
  // have to test the pointer before they ask for Count.
  EXPECT_EQ(CreateSafetyCardData(*none, {}, {}), nullptr);
}

}  // namespace
}  // namespace ulvek::test
