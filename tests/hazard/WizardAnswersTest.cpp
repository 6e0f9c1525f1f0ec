// The answers of the wizard's question panels as texts and back, read
// without widgets: every form round-trips, and stored texts that do not fit
// the panel read as none.

#include <gtest/gtest.h>

#include "hazard/WizardAnswers.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// The reader gets the number of items the panel shows now, so an answer stored for another number
// reads as none instead of filling the panel partly.
TEST(WizardAnswers, IndexListsRoundTripAndRefuseAnotherCount) {
  EXPECT_EQ(IndexListAnswer({0, 2, 1}), "[0,2,1]");
  EXPECT_EQ(ReadIndexListAnswer("[0,2,1]", 3), (std::vector<int>{0, 2, 1}));
  struct TCase {
    const char* stored;
    size_t count;
    std::optional<std::vector<int>> expected;
  };
  // The count limits how many items there are, not their values: the text "3" reads as index 3
  // although the count is 1.
  const TCase cases[] = {
      {"[0,2]", 3, std::nullopt},         // another number of items
      {"not json", 1, std::nullopt},      // not JSON
      {"{\"a\":1}", 1, std::nullopt},     // not an array
      {"[\"x\",1]", 2, std::vector<int>{0, 1}},  // a non-number counts as 0
      {"[\"3\"]", 1, std::vector<int>{3}},
      {"", 0, std::nullopt},
  };
  for (const TCase& c : cases) EXPECT_EQ(ReadIndexListAnswer(c.stored, c.count), c.expected) << c.stored;
}

TEST(WizardAnswers, FlagsRadioAndTexts) {
  EXPECT_EQ(FlagListAnswer({true, false}), "[1,0]");
  // A flag may be stored as a number, as numeric text or as a JSON boolean, and the three forms
  // can mix in one list.
  EXPECT_EQ(ReadFlagListAnswer("[1,\"0\",true]", 3), (std::vector<bool>{true, false, true}));
  EXPECT_FALSE(ReadFlagListAnswer("[1]", 2));
  EXPECT_EQ(RadioAnswer(1), "1");
  EXPECT_EQ(ReadRadioAnswer("1", 2), 1);
  EXPECT_EQ(ReadRadioAnswer("\"0\"", 2), 0);
  EXPECT_FALSE(ReadRadioAnswer("2", 2)) << "outside the buttons";
  EXPECT_FALSE(ReadRadioAnswer("-1", 2));
  EXPECT_FALSE(ReadRadioAnswer("x", 2));
  EXPECT_EQ(TextListAnswer({"01/02/2026", "x\"y"}), R"(["01/02/2026","x\"y"])");
  EXPECT_EQ(ReadTextListAnswer(R"(["a","b"])", 2), (TTexts{"a", "b"}));
  EXPECT_FALSE(ReadTextListAnswer(R"(["a"])", 2));
  // Code lists take no expected count. The number 301 becomes the text "301", and unreadable text
  // gives an empty list, not a missing value.
  EXPECT_EQ(ReadCodeListAnswer(R"(["H225",301])"), (TTexts{"H225", "301"}));
  EXPECT_TRUE(ReadCodeListAnswer("broken").empty());
}

TEST(WizardAnswers, EditAnswersAreBareOrObjects) {
  // With false only the first field is written, bare, so "x" and "CZ" are lost; with true all
  // three are kept, even an empty one.
  EXPECT_EQ(EditAnswerText({"12", "x", "CZ"}, false), "12");
  EXPECT_EQ(EditAnswerText({"12", "", "CZ"}, true), R"({"edt":"12","edt2":"","lng":"CZ"})");
  // Starts as true so that the check below proves the reader resets it for a bare text.
  bool wasObject = true;
  TEditAnswer a = ReadEditAnswer("plain \"text", wasObject);
  EXPECT_FALSE(wasObject);
  EXPECT_EQ(a.Edit, "plain \"text");
  // An array in a text field is not refused; it comes back as its JSON text.
  a = ReadEditAnswer(R"({"edt":[5],"edt2":"7","lng":"EN"})", wasObject);
  EXPECT_TRUE(wasObject);
  EXPECT_EQ(a.Edit, "[5]");
  EXPECT_EQ(a.Edit2, "7");
  EXPECT_EQ(a.Language, "EN");
  EXPECT_EQ(LanguageAnswer("DE"), R"({"lng":"DE"})");
  EXPECT_EQ(ReadLanguageAnswer(R"({"lng":"DE"})"), "DE");
  EXPECT_EQ(ReadLanguageAnswer("DE"), "");
}

TEST(WizardAnswers, ClassAnswersRoundTrip) {
  TClassAnswer a;
  a.Code = 7;
  a.Valid = false;
  a.Pdur = {"P210"};
  a.Post = {"P403", "P501"};
  const RawUTF8 text = ClassAnswerText(a);
  // The group left unset is written as [], which must stay distinct from a missing group, since
  // that stands for the whole group.
  EXPECT_EQ(text, R"({"class":7,"valid":0,"pdop":[],"pdur":["P210"],"post":["P403","P501"]})");
  const auto back = ReadClassAnswer(text);
  // Stops the test here, because dereferencing an empty optional below would be undefined
  // behaviour.
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Code, 7);
  EXPECT_FALSE(back->Valid);
  EXPECT_EQ(back->Post, (TTexts{"P403", "P501"}));
  EXPECT_TRUE(ReadClassAnswer(R"({"class":3,"valid":"1"})")->Valid);
  EXPECT_FALSE(ReadClassAnswer(R"({"valid":1})")) << "no class";
  EXPECT_FALSE(ReadClassAnswer("[1]"));
  EXPECT_EQ(ClassAnswerGroup(text, "pdur"), (TTexts{"P210"}));
  EXPECT_FALSE(ClassAnswerGroup(R"({"class":3})", "pdur")) << "a missing group means the whole group";
}

TEST(WizardAnswers, ClassificationSerialisationRoundTripsAndRefusesOthers) {
  TClassification c;
  c.code = 12;
  c.ctext = "Flam. Liq. 2 <b>";
  c.cltyp = "x";
  c.typ = 1;
  c.et = "Hořlavé kapaliny";
  c.ec = "a<br>b";
  // The two trailing flags are set the opposite way in h and pdur, so swapping v and e in either
  // direction of the conversion fails the checks below.
  c.h = {{1, "H225", "Vysoce hořlavá", true, false}};
  c.pdur = {{0, "P210", "Chraňte před teplem", false, true}};
  c.post = {{0, "P403", "Skladujte", false, false}};
  const auto back = ClassificationFromJSON(ClassificationToJSON(c));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->code, 12);
  EXPECT_EQ(back->ctext, c.ctext);
  EXPECT_EQ(back->typ, 1);
  EXPECT_EQ(back->ec, "a<br>b");
  ASSERT_EQ(back->h.size(), 1u);
  EXPECT_EQ(back->h[0].n, "H225");
  EXPECT_TRUE(back->h[0].v);
  EXPECT_TRUE(back->pdur[0].e);
  EXPECT_EQ(back->post[0].t, "Skladujte");
  for (const char* bad : {"null", "[]", "\"x\"", "{\"code\":\"x\"}", "{}"})
    EXPECT_FALSE(ClassificationFromJSON(json::parse(bad))) << bad;
  // Entries that are not objects or have no "n" are dropped one by one without refusing the list;
  // "n" alone is enough to keep one.
  EXPECT_TRUE(SentencesFromJSON(json::parse(R"([1,{"t":"no code"},{"n":"EUH066"}])")).size() == 1);
}

TEST(WizardAnswers, CaptionsEscapeUnlessTheTextBreaksLines) {
  bool grows = false;
  const QString both = QuestionCaptionMarkup(QStringLiteral("A<b>"), QStringLiteral("x < y"), &grows);
  EXPECT_TRUE(grows);
  EXPECT_TRUE(both.contains(QStringLiteral("<FS: 9><FC:#ff8000><FN:Segoe UI><b>A&lt;b&gt;</b></FN></FC></FS><br>")));
  EXPECT_TRUE(both.contains(QStringLiteral("x &lt; y")));
  // A text with a line break passes as markup, so its <b> survives. The flag is still true from
  // the first call, so this also shows that it gets cleared.
  const QString html = QuestionCaptionMarkup({}, QStringLiteral("one<br><b>two</b>"), &grows);
  EXPECT_FALSE(grows);
  EXPECT_EQ(html, QStringLiteral("<FS:8><FC:#4F3712><FN:Segoe UI>one<br><b>two</b></FN></FC></FS>"));
  EXPECT_EQ(CheckCaptionMarkup(QStringLiteral("Flam & Liq")),
            QStringLiteral("<FS: 10><FC:#ff8000><FN:Segoe UI><b>Flam &amp; Liq</b></FN></FC></FS>"));
}

TEST(WizardAnswers, TextHeightsAndPlaceholders) {
  struct TCase {
    const char* markup;
    int textWidth, panelWidth;
    double scale;
    int expected;
  };
  // A line is 17 high at scale 1. The width division drops its remainder: 1060 / 530 + 1 gives 3
  // lines, 51 high, while 100 / 530 + 1 gives 1. At scale 1.5 a line rounds from 25.5 to 26, so
  // two make 52.
  const TCase cases[] = {
      {"  ", 0, 600, 1, 6},              // blank
      {"a<br>b<br>c", 900, 600, 1, 34},  // two breaks
      {"<li>a<li>b", 0, 600, 1.5, 52},   // lines x round(25.5)
      {"abc", 1060, 600, 1, 51},         // 1060 / 530 + 1 lines
      {"abc", 100, 600, 1, 17},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(EstimateQuestionTextHeight(QString::fromUtf8(c.markup), c.textWidth, c.panelWidth, c.scale), c.expected)
        << c.markup;
  // Values fill the % signs from left to right; a blank value and a missing one both show as a
  // dash.
  EXPECT_EQ(FillInfoPlaceholders(QStringLiteral("pH: %, bod: %, x: %"), {"12", " "}),
            QStringLiteral("pH: 12, bod:  - , x:  - "));
  json row = json::parse(R"({"a":null,"b":"[]","c":"{}","d":[],"e":"x","f":[1]})");
  // The contains check comes first because operator[] on a non-const json object would insert the
  // absent "zz" as null, and the null pointer case would go untested.
  for (const char* key : {"a", "b", "c", "d", "zz"}) EXPECT_TRUE(QuestionMemberEmpty(row.contains(key) ? &row[key] : nullptr)) << key;
  for (const char* key : {"e", "f"}) EXPECT_FALSE(QuestionMemberEmpty(&row[key])) << key;
}

}  // namespace
}  // namespace ulvek::test
