// The key rows of the text templates become the elements of a section: each
// element kind, the rows a section takes (whole and fractional numbers, card
// rows only with their index 99), groups collecting the rows of their number,
// fields without a group, too many groups; and the template's texts as the
// editor keeps them.

#include <gtest/gtest.h>

#include "modules/templates/TemplateDocument.h"
#include "modules/templates/TemplateKeys.h"
#include "tests/modules/TemplateKeyRowFixture.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;
using K = TTemplateElementKind;

// Typ matches with its case, so "GB" is a group and "gb" is unknown, while the empty Typ is known
// and gives an ordinary field.
TEST(TemplateKeysTest, EachTypGivesItsKindAndUnknownOnesNothing) {
  struct TCase {
    const char* Typ;
    bool Known;
    K Kind;
    bool Group, Editable;
  };
  // Group and Editable are independent: "GBV" is both, "GBVD" and "GB" are groups that take no
  // text, and "" takes text without being a group. In the rows with Known false the last three
  // values are fillers.
  const TCase cases[] = {
      {"L", true, K::Label, false, false},
      {"", true, K::Field, false, true},
      {"D", true, K::HintField, false, false},
      {"E", true, K::CaptionField, false, false},
      {"GBVF", true, K::PlainGroupField, true, true},
      {"GBV", true, K::TitledGroupField, true, true},
      {"GBVD", true, K::DisabledGroupField, true, false},
      {"GB", true, K::Group, true, false},
      {"gb", false, K::Label, false, false},
      {"X", false, K::Label, false, false},
  };
  for (const TCase& c : cases) {
    K kind = K::Label;
    EXPECT_EQ(TemplateElementKindOf(c.Typ, kind), c.Known) << c.Typ;
    // Without this skip, the fillers of an unknown Typ would be compared as if they were expected
    // results. What the call leaves in kind for such a Typ is not pinned.
    if (!c.Known) continue;
    EXPECT_EQ(kind, c.Kind) << c.Typ;
    EXPECT_EQ(IsTemplateGroupKind(kind), c.Group) << c.Typ;
    EXPECT_EQ(IsTemplateEditableKind(kind), c.Editable) << c.Typ;
  }
  // an unknown kind builds nothing, the rows around it still do
  const TTemplateSection s =
      BuildTemplateSection({TemplateKeyRowOf(1, "GB", "1.1", "", "Skupina"), TemplateKeyRowOf(2, "Z", "1.1", "f1"),
                            TemplateKeyRowOf(3, "", "1.1", "f2", "Pole")},
                           1);
  // The row with Typ "Z" leaves no gap behind, so f2 moves up to position 1 although it was the
  // third row. An element's position is therefore not its row's position.
  ASSERT_EQ(s.Elements.size(), 2u);
  EXPECT_EQ(s.Elements[1].Key, "f2");
}

TEST(TemplateKeysTest, SectionNumbersAreParsedAsDecimals) {
  struct TCase {
    const char* Text;
    bool Ok;
    double Number;
  };
  // Point and comma both separate decimals and outer blanks are ignored, but the whole text must
  // be a number: "3.2x" fails instead of giving 3.2. "nan" needs its own refusal, since the
  // standard C and C++ parsers accept it, and it compares false with every section bound.
  const TCase cases[] = {{"3", true, 3}, {"3.2", true, 3.2}, {"3,25", true, 3.25}, {" 3.99 ", true, 3.99},
                         {"", false, 0}, {"tři", false, 0},  {"3.2x", false, 0},   {"nan", false, 0}};
  for (const TCase& c : cases) {
    // No expected number is -1, so a parse that reports success without writing its result fails
    // the comparison below.
    double n = -1;
    EXPECT_EQ(ParseTemplateSectionNumber(c.Text, n), c.Ok) << c.Text;
    if (c.Ok) EXPECT_DOUBLE_EQ(n, c.Number) << c.Text;
  }
}

TEST(TemplateKeysTest, ASectionTakesItsWholeAndFractionalRowsInNumberAndIdOrder) {
  // The ids are deliberately out of order. "3.10" and "3.1" are the same decimal, so both come
  // before "3.2" and the id decides between them: a2 (id 2), then a (id 6). Likewise g (id 5)
  // precedes b (id 10) within 3.2.
  const std::vector<TTemplateKeyRow> rows = {
      TemplateKeyRowOf(10, "", "3.2", "b"), TemplateKeyRowOf(5, "GB", "3.2", "g"),
      TemplateKeyRowOf(7, "L", "3", "h"),   TemplateKeyRowOf(8, "", "3.99", "z"),
      TemplateKeyRowOf(9, "", "4", "next"), TemplateKeyRowOf(4, "", "2.99", "prev"),
      TemplateKeyRowOf(6, "", "3.10", "a"), TemplateKeyRowOf(3, "", "", "none"),
      TemplateKeyRowOf(2, "", "3.1", "a2"),
  };
  std::vector<std::string> keys;
  for (const TTemplateKeyRow& r : SectionKeyRows(rows, 3, TTextTemplateKind::SafetyDataSheet)) keys.push_back(r.Key);
  EXPECT_EQ(keys, (std::vector<std::string>{"h", "a2", "a", "g", "b", "z"}));
  // the ranges of the neighbours
  EXPECT_EQ(SectionKeyRows(rows, 4, TTextTemplateKind::SafetyDataSheet).size(), 1u);
  // Section n takes numbers from n up to, but not including, n + 1: 2.99 belongs to section 2,
  // 3.99 to section 3 and 4 to section 4.
  EXPECT_EQ(SectionKeyRows(rows, 2, TTextTemplateKind::SafetyDataSheet).size(), 1u);
  // The row with an empty number falls into none of the sections asked for here.
  EXPECT_TRUE(SectionKeyRows(rows, 5, TTextTemplateKind::SafetyDataSheet).empty());
}

TEST(TemplateKeysTest, CardSectionsTakeOnlyTheRowsWithIndex99) {
  const std::vector<TTemplateKeyRow> rows = {
      TemplateKeyRowOf(1, "GB", "1.1", "", "Skupina", "", 99), TemplateKeyRowOf(2, "", "1.1", "card", "", "", 99),
      TemplateKeyRowOf(3, "", "1.1", "other", "", "", 0), TemplateKeyRowOf(4, "", "1.1", "also", "", "", 98)};
  std::vector<std::string> keys;
  for (const TTemplateKeyRow& r : SectionKeyRows(rows, 1, TTextTemplateKind::EmergencyCard)) keys.push_back(r.Key);
  // The empty key is the group row's. A group needs the index 99 as much as its fields do,
  // otherwise it is filtered out before the section is built and its fields have nothing to join.
  EXPECT_EQ(keys, (std::vector<std::string>{"", "card"}));
  EXPECT_EQ(SectionKeyRows(rows, 1, TTextTemplateKind::SafetyDataSheet).size(), 4u) << "data sheets take every row";
}

TEST(TemplateKeysTest, AGroupCollectsTheFollowingRowsOfItsNumber) {
  const std::vector<TTemplateKeyRow> rows = {
      TemplateKeyRowOf(1, "L", "3", "", "Oddíl 3"),
      TemplateKeyRowOf(2, "GB", "3.1", "", "Látky"),
      TemplateKeyRowOf(3, "", "3.1", "f31", "Název látky:"),
      TemplateKeyRowOf(4, "L", "3.1", "", "Poznámka ke skupině"),
      TemplateKeyRowOf(5, "GB", "3.2", "", "Směsi"),
      TemplateKeyRowOf(6, "", "3.2", "f32a", "Složení:", "Vysvětlení složení"),
      TemplateKeyRowOf(7, "D", "3.2", "f32d", "Jen ke čtení"),
      TemplateKeyRowOf(8, "E", "3.2", "f32e", "Pevný text"),
      TemplateKeyRowOf(9, "", "3.3", "lost", "Bez skupiny"),
      TemplateKeyRowOf(10, "GBV", "3.4", "f34", "Titulek"),
      TemplateKeyRowOf(11, "GBVF", "3.5", "f35", "Bez titulku"),
      TemplateKeyRowOf(12, "GBVD", "3.6", "f36", "Zakázaná"),
      TemplateKeyRowOf(13, "", "3.20", "f32b", "Další:"),
  };
  // Selecting first puts the rows into number and id order, and the positions expected below count
  // in that order, not in the order of the list above.
  const TTemplateSection s = BuildTemplateSection(SectionKeyRows(rows, 3, TTextTemplateKind::SafetyDataSheet), 3);
  // Every row here has a known Typ and so gives an element, even the field without a group.
  // Stopping on a wrong count also keeps the loop below from reading past the expected table.
  ASSERT_EQ(s.Elements.size(), 13u);
  struct TExpect {
    K Kind;
    const char* Key;
    int Parent;
    bool Shown;
  };
  // number order, then id: "3.20" (id 13) follows the 3.2 rows
  const TExpect expected[] = {
      {K::Label, "", -1, true},
      {K::Group, "", -1, true},
      {K::Field, "f31", 1, true},
      {K::Label, "", 1, true},
      {K::Group, "", -1, true},
      {K::Field, "f32a", 4, true},
      {K::HintField, "f32d", 4, true},
      {K::CaptionField, "f32e", 4, true},
      {K::Field, "f32b", 4, true},
      {K::Field, "lost", -1, false},
      {K::TitledGroupField, "f34", -1, true},
      {K::PlainGroupField, "f35", -1, true},
      {K::DisabledGroupField, "f36", -1, true},
  };
  for (size_t i = 0; i < s.Elements.size(); ++i) {
    EXPECT_EQ(s.Elements[i].Kind, expected[i].Kind) << i;
    EXPECT_EQ(s.Elements[i].Key, expected[i].Key) << i;
    // Parent is a position in Elements, not a row id: f31 has parent 1 because the group "Látky"
    // stands at position 1, though its id is 2. The value -1 means no parent.
    EXPECT_EQ(s.Elements[i].Parent, expected[i].Parent) << i;
    EXPECT_EQ(s.Elements[i].Shown, expected[i].Shown) << i;
  }
  EXPECT_TRUE(s.Elements[0].Large) << "a label of a whole number heads the section";
  EXPECT_FALSE(s.Elements[3].Large);
  // Position 9, the field without a group, also has parent -1 but is missing here. TopLevel leaves
  // out what is not shown, so testing the parent alone would not give the same list.
  EXPECT_EQ(s.TopLevel(), (std::vector<int>{0, 1, 4, 10, 11, 12}));
  EXPECT_EQ(s.ChildrenOf(4), (std::vector<int>{5, 6, 7, 8}));
  // hints: the explanation, else the caption without its colon
  EXPECT_EQ(s.Elements[5].Hint, QStringLiteral("Vysvětlení složení"));
  EXPECT_EQ(s.Elements[2].Hint, QStringLiteral("Název látky"));
  ASSERT_EQ(s.Notes.size(), 1u);
  // The note names the row by its id, which is how a maintainer of the key table can find it. The
  // element's own position would be 9 here as well, since the numbering of positions starts at 0.
  EXPECT_NE(s.Notes[0].find("row 9"), std::string::npos);
}

TEST(TemplateKeysTest, GroupsBeyondSixteenStandAtTheTopLevelAndTheirFieldsAreNotShown) {
  std::vector<TTemplateKeyRow> rows;
  for (int g = 1; g <= 17; ++g) {
    // Numbers run from 5.11 to 5.27. Counting from 5.1 would make the first and tenth groups one
    // number, as 5.1 equals 5.10, and two-digit fractions also keep the groups in the order of g.
    const std::string number = "5." + std::to_string(g + 10);
    // Ids 2g and 2g + 1 sort each group directly before its field, so group g stands at position
    // 2(g - 1): the sixteenth at 30 with its field at 31, the seventeenth at 32 with its field at
    // 33.
    rows.push_back(TemplateKeyRowOf(g * 2, "GB", number.c_str(), "", "Skupina"));
    rows.back().Section = number;
    TTemplateKeyRow field = TemplateKeyRowOf(g * 2 + 1, "", "", "", "Pole");
    field.Section = number;
    field.Key = "k" + std::to_string(g);
    rows.push_back(field);
  }
  const TTemplateSection s = BuildTemplateSection(SectionKeyRows(rows, 5, TTextTemplateKind::SafetyDataSheet), 5);
  ASSERT_EQ(s.Elements.size(), 34u);
  EXPECT_EQ(s.Elements[32].Kind, K::Group);
  EXPECT_EQ(s.Elements[32].Parent, -1);
  EXPECT_TRUE(s.Elements[32].Shown) << "the seventeenth group still shows";
  EXPECT_FALSE(s.Elements[33].Shown) << "its field has no registered group";
  EXPECT_EQ(s.Elements[31].Parent, 30) << "the sixteenth group takes its field";
  // Groups that take their fields leave no note, as the test above shows, so both notes come from
  // the seventeenth pair.
  EXPECT_EQ(s.Notes.size(), 2u);
}

TEST(TemplateKeysTest, TheKindsServeTheirOwnTables) {
  const TTemplateTables& sds = TemplateTables(TTextTemplateKind::SafetyDataSheet);
  EXPECT_EQ(sds.Records, ldMSDSTemplateData);
  EXPECT_EQ(sds.Phrases, ldMSDSTemplateText);
  EXPECT_EQ(sds.Keys, ldMsdsTemplate);
  // LanguageList is compared by its characters; a plain EXPECT_EQ on C strings would compare
  // addresses.
  EXPECT_STREQ(sds.LanguageList, "cl");
  EXPECT_EQ(sds.Sections, 16);
  const TTemplateTables& card = TemplateTables(TTextTemplateKind::EmergencyCard);
  EXPECT_EQ(card.Records, ldECard);
  EXPECT_EQ(card.Phrases, ldECardText);
  EXPECT_EQ(card.Keys, ldECardData);
  EXPECT_STREQ(card.LanguageList, "ulvek");
  EXPECT_EQ(card.Sections, 4);
  // The way back from a table to its kind starts from the Records table, so it must agree with the
  // Records entries checked above.
  EXPECT_EQ(TemplateKindOfTable(ldECard), TTextTemplateKind::EmergencyCard);
  EXPECT_EQ(TemplateKindOfTable(ldMSDSTemplateData), TTextTemplateKind::SafetyDataSheet);
}

TEST(TemplateDocumentTest, TheValueIsAnObjectOrAnEmptyOne) {
  struct TCase {
    json Value;
    json Expected;
  };
  // The first case is a JSON string holding the text of an object, the second an object already
  // parsed; both are accepted. "[1,2]" parses well but is an array, so it also ends as an empty
  // object, and callers can set keys on any result.
  const TCase cases[] = {
      {json(R"({"f1":"a"})"), json{{"f1", "a"}}},
      {json{{"f2", "b"}}, json{{"f2", "b"}}},
      {json(nullptr), json::object()},
      {json(""), json::object()},
      {json("not a document"), json::object()},
      {json("[1,2]"), json::object()},
      {json(5), json::object()},
  };
  for (const TCase& c : cases) EXPECT_EQ(ParseTemplateValue(c.Value), c.Expected) << c.Value.dump();
}

TEST(TemplateDocumentTest, AnEmptyTextRemovesItsKeyAndKeysMatchWithoutCase) {
  json doc = {{"F71", "stará"}, {"f72", "x"}};
  EXPECT_EQ(TemplateText(doc, "f71"), QStringLiteral("stará"));
  // The result tells whether the document changed. The steps share one document, so each relies on
  // what the one before left in it.
  EXPECT_TRUE(SetTemplateText(doc, "f71", QStringLiteral("  nová  ")));
  EXPECT_EQ(doc, (json{{"F71", "nová"}, {"f72", "x"}})) << "the stored spelling stays";
  // The stored text is already "nová" after trimming, so nothing changes.
  EXPECT_FALSE(SetTemplateText(doc, "F71", QStringLiteral("nová")));
  EXPECT_TRUE(SetTemplateText(doc, "f72", QStringLiteral("   ")));
  EXPECT_EQ(doc, (json{{"F71", "nová"}}));
  // Removing a key that is not there is no change either.
  EXPECT_FALSE(SetTemplateText(doc, "f99", QString()));
  EXPECT_TRUE(SetTemplateText(doc, "f99", QStringLiteral("nový")));
  // Comparing the dumped text also pins the order: a new key goes to the end.
  EXPECT_EQ(doc.dump(), R"({"F71":"nová","f99":"nový"})");
  EXPECT_FALSE(SetTemplateText(doc, "", QStringLiteral("bez klíče")));
}

TEST(TemplateDocumentTest, TheStatusLineShowsTheLabelInBoldThenTheText) {
  struct TCase {
    const char* Label;
    const char* Text;
    const char* Expected;
  };
  // All trailing colons are dropped before one is added, a line break of two characters becomes
  // one space, and the text is escaped because the result is rich text.
  const TCase cases[] = {
      {"Název:", "voda", "<b>Název: </b>voda"},
      {"Řádek\r\ndruhý", "", "<b>Řádek druhý: </b>"},
      {"Dvojtečka::", "a < b", "<b>Dvojtečka: </b>a &lt; b"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TemplateFieldStatus(QString::fromUtf8(c.Label), QString::fromUtf8(c.Text)), QString::fromUtf8(c.Expected))
        << c.Label;
}

TEST(TemplateDocumentTest, ATemplateIsUnchangedOnlyWhenNameLanguageAndTextsAre) {
  const TTemplateState stored{QStringLiteral("Šablona"), "CZ", json{{"f1", "a"}}};
  struct TCase {
    TTemplateState Edited;
    bool Unchanged;
  };
  // Outer blanks in the edited name do not count as a change, and removing all texts does.
  const TCase cases[] = {
      {{QStringLiteral(" Šablona "), "CZ", json{{"f1", "a"}}}, true},
      {{QStringLiteral("Jiná"), "CZ", json{{"f1", "a"}}}, false},
      {{QStringLiteral("Šablona"), "EN", json{{"f1", "a"}}}, false},
      {{QStringLiteral("Šablona"), "CZ", json{{"f1", "b"}}}, false},
      {{QStringLiteral("Šablona"), "CZ", json::object()}, false},
  };
  for (const TCase& c : cases) EXPECT_EQ(TemplateUnchanged(stored, c.Edited), c.Unchanged) << c.Edited.Texts.dump();
}

}  // namespace
}  // namespace ulvek::test
