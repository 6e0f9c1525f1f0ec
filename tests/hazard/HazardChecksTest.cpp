// Hazard statement checks against classes, flammability classes, combined
// acute-toxicity codes, concentration-limit texts and the two guards.

#include "hazard/HazardChecks.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <memory>

#include "data/base/UlvekException.h"
#include "data/numbers/FormatSettings.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "hazard/ClassShorter.h"
#include "server/DataKeys.h"
#include "server/ServerRequests.h"
#include "tests/support/HazardRows.h"
#include "tests/support/SeamFakes.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// Each test runs against a registry opened for it alone. SetUp points the server services at that
// registry's data and fills the hazard rows, and TearDown puts back the saved number formats and
// empties the services. Error dialogs are answered by a fake that notes each code in shownErrors,
// so a test can tell a silent refusal from a reported one.
class HazardChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the test body can change the formats, because the local formats outlive a
    // single test and TearDown has to restore them.
    savedFormats = LocalFormatSettings();
    registry.Open();
    TServerServices services;
    // The reference "all" is read after registry.Open(), so the services get the pointer to the
    // data of this test's registry.
    services.AllData = all.get();
    SetServerServices(services);
    // The first flag chooses how classes are written: true gives the short text, such as "Skin
    // Corr. 1B", and false the long text checked in ClassTextFollowsTheSetting.
    SetDataKeySettings(true, false);
    PutHazardRows(*state, *all);
    OpenTable(*all, ldTranslator);  // errors are shown through the message dialog
    ui->OnShowMessage = [this](const EUlvekException& e, const QString&) {
      shownErrors.push_back(static_cast<int>(e.Code));
      return mrDialogOk;
    };
  }
  void TearDown() override {
    SetLocalFormatSettings(savedFormats);
    // The services let go of the data before the registry closes, so no pointer to it is left
    // behind for the next test.
    SetServerServices({});
    registry.Close();
  }

  TFormatSettings savedFormats;
  // Declared before the two references below, which are bound to its members during construction.
  THazardRegistry registry;
  std::unique_ptr<tState>& state = registry.state;
  std::unique_ptr<TAllData>& all = registry.all;
  std::vector<int> shownErrors;
  // Declared last and therefore destroyed first, so the handler that writes to shownErrors is gone
  // before the vector is.
  TFaked<TFakeErrorUi> ui;
};

// --- statements against classes ---

struct SentenceCase {
  const char* name;
  const char* statements;
  const char* classes;
  bool result;
  const char* message;
};

// The check runs in both directions. H225;H301 against class 1 fails on H301, which no listed
// class covers, and H225 against [1,7] fails on class 7, whose H314 is missing. The first kind is
// reported as the bare statement, the second as the class text with its statement.
TEST_F(HazardChecksTest, StatementsAndClassesAgreeOrGiveTheFirstDisagreement) {
  const SentenceCase cases[] = {
      {"statement of its class", "H226", "[2]", true, ""},
      {"statement without a class", "H226", "", false, "(H226)"},
      {"EUH statements never need a class", "EUH066", "", true, ""},
      {"one of two statements without a class", "H225;H301", "[1]", false, "(H301)"},
      {"a class without a statement", "H225", "[1,7]", false, "\nSkin Corr. 1B (H314)"},
      {"combined statements of a class", "H300/H310", "[5]", true, ""},
      {"class of two statements", R"(["H311","H301"])", "[4]", true, ""},
      {"statement codes as classes", "H226", "H226", true, ""},
      {"both empty", "", "", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with an old text, so the agreeing cases also prove that the message is emptied and
    // not just left alone.
    RawUTF8 message = "old";
    // Silent mode and no product name or id, so the message holds the disagreement without a
    // product line in front.
    EXPECT_EQ(CheckHSentencesAgainstClasses(nullptr, c.statements, c.classes, true, message, "", ""), c.result);
    EXPECT_EQ(message, c.message);
  }
}

TEST_F(HazardChecksTest, ClassTextFollowsTheSetting) {
  // Overrides the value from SetUp for this test; the next SetUp sets it to true again.
  SetDataKeySettings(false, false);
  RawUTF8 message;
  EXPECT_FALSE(CheckHSentencesAgainstClasses(nullptr, "H225", "[1,7]", true, message, "", ""));
  EXPECT_EQ(message, "\nŽíravost pro kůži, kategorie 1B (H314)");
}

TEST_F(HazardChecksTest, MessageNamesTheProduct) {
  // The product line depends on the id: in the last case there is a name but no id, and the name
  // is left out. A class text brings its own line break in front, which is why the third case has
  // an empty line between product and class.
  const std::tuple<RawUTF8, RawUTF8, RawUTF8, RawUTF8, RawUTF8> cases[] = {
      {"", "H226", "", "", "(H226)"},
      {"", "H226", "P-1", "Aceton", "\n\nP-1, Aceton\n(H226)"},
      {"Flam. Liq. 3", "H226, H227", "P-1", "Aceton", "\n\nP-1, Aceton\n\nFlam. Liq. 3 (H226, H227)"},
      {"Flam. Liq. 3", "H226", "", "Aceton", "\nFlam. Liq. 3 (H226)"},
  };
  for (const auto& [cls, statements, id, name, expected] : cases)
    EXPECT_EQ(BuildSentenceMessage(cls, statements, id, name), expected);
}

TEST_F(HazardChecksTest, TheUserMayGoOnOrStop) {
  // Stands in for the question dialog: it keeps every number and message and gives the answer the
  // test has set.
  struct TRecordedQuestion final : IHazardQuestion {
    std::vector<std::pair<int, RawUTF8>> asked;
    TDialogResult answer = mrDialogYes;
    TDialogResult Ask(const QObject*, int number, const RawUTF8& message) override {
      asked.emplace_back(number, message);
      return answer;
    }
  };
  auto question = std::make_shared<TRecordedQuestion>();
  // Held by pointer so that the override can be ended in the middle of the test with reset().
  auto guard = std::make_unique<TSeamOverride<IHazardQuestion>>(question);
  auto& asked = question->asked;
  auto& answer = question->answer;
  RawUTF8 message;
  // The name comes before the id here, the reverse of BuildSentenceMessage. With Yes as the answer
  // the check goes on after each disagreement, asks about H226 and then H301, and ends as true.
  EXPECT_TRUE(CheckHSentencesAgainstClasses(nullptr, "H226;H301", "", false, message, "Barva", "B-7"));
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], std::make_pair(25, RawUTF8("\n\nB-7, Barva\n(H226)")));
  EXPECT_EQ(asked[1].second, "\n\nB-7, Barva\n(H301)");

  asked.clear();
  // The reference reaches into the shared question object, so the next check gets No. It stops at
  // H226 and does not ask about H301.
  answer = mrDialogNo;
  EXPECT_FALSE(CheckHSentencesAgainstClasses(nullptr, "H226;H301", "", false, message, "Barva", "B-7"));
  EXPECT_EQ(asked.size(), 1u);

  // Emptied first, so the count below belongs to the silent call alone.
  asked.clear();
  EXPECT_FALSE(CheckHSentencesAgainstClasses(nullptr, "H226;H301", "", true, message, "", ""));
  EXPECT_TRUE(asked.empty());  // a silent check asks nothing

  guard.reset();  // nobody to ask: as a silent check
  EXPECT_FALSE(CheckHSentencesAgainstClasses(nullptr, "H226", "", false, message, "", ""));
}

TEST_F(HazardChecksTest, ItemRowIsChecked) {
  PutRow(*state, *all, ldMSDS, 1, {{"h", {"H226"}}, {"class", {2}}, {"prod_id", "R-1"}, {"nazev_prod", "Ředidlo"}});
  // Class 2 covers H226 but not H301, so the message has to name H301 together with the product id
  // and name taken from the row.
  PutRow(*state, *all, ldMSDS, 2,
         {{"h", {"H226", "H301"}}, {"class", {2}}, {"prod_id", "B-7"}, {"nazev_prod", "Barva"}});
  RawUTF8 message;
  EXPECT_TRUE(CheckItemSentences(nullptr, ldMSDS, message, true, 1));
  EXPECT_FALSE(CheckItemSentences(nullptr, ldMSDS, message, true, 2));
  EXPECT_EQ(message, "\n\nB-7, Barva\n(H301)");
  EXPECT_TRUE(CheckItemSentences(nullptr, ldMSDS, message, true, 99));  // nothing to disagree
}

// --- flammability ---

TEST_F(HazardChecksTest, FlammabilityClassOfALiquid) {
  struct Case {
    const char* flash;
    const char* boiling;
    int expected;
  };
  // Flash points fall into bands that include their upper end: up to 21 gives 1, up to 55 gives 2,
  // up to 100 gives 3, up to 250 gives 4 and anything higher 0. Class 5 needs a low flash point
  // and a boiling point below 35, since 35 itself gives 1. A range counts by its upper end: 10-30
  // gives 2, as 30 does, while 10 would give 1.
  const Case cases[] = {
      {"21", "", 1},
      {"21.5", "", 2},
      {"21,5", "", 2},
      {"55", "", 2},
      {"55.5", "", 3},
      {"100", "", 3},
      {"180", "", 4},
      {"250", "", 4},
      {"250.5", "", 0},
      {"300", "", 0},
      {"-5", "30", 5},
      {"-5", "40", 1},
      {"-5", "", 1},
      {"-5", "35", 1},
      {"", "30", 0},
      {"  ", "", 0},
      {"10-30", "", 2},
      {"(10-30)", "", 2},
      {"-1500", "", 1},
      {"-1500", "50", 0},
      // every value belongs to a band, also just above a band's end
      {"20.9999999", "", 1},
      {"21.0000001", "", 2},
      {"21.0000005", "", 2},
      {"21.000001", "", 2},
      {"55.0000005", "", 3},
      {"100.0000005", "", 4},
      {"250.0000005", "", 0},
      {"21,0000005", "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.flash) + " / " + c.boiling);
    // Kind 2 is decided by the flash and boiling points, so the class list stays empty.
    EXPECT_EQ(FlammabilityClass(2, QString::fromUtf8(c.flash), QString::fromUtf8(c.boiling), ""), c.expected);
  }
}

// Kind 3 reads the class list in place of the flash point. Codes are compared whole: [1,2,56]
// gives 0, so 56 counts neither as 5 nor as 6, and it is the 6 in "1; 6" that gives 1. Kinds 1 and
// 4 give -1 even with a flash point.
TEST_F(HazardChecksTest, FlammabilityClassOfClassesAndOtherKinds) {
  EXPECT_EQ(FlammabilityClass(3, "", "", "[5]"), 1);
  EXPECT_EQ(FlammabilityClass(3, "", "", R"(["1","6"])"), 1);
  EXPECT_EQ(FlammabilityClass(3, "", "", "1; 6"), 1);
  EXPECT_EQ(FlammabilityClass(3, "", "", "[1,2,56]"), 0);
  EXPECT_EQ(FlammabilityClass(3, "", "", ""), 0);
  EXPECT_EQ(FlammabilityClass(1, "10", "", "[5]"), -1);
  EXPECT_EQ(FlammabilityClass(4, "10", "", ""), -1);
}

// --- acute toxicity ---

TEST_F(HazardChecksTest, AcuteToxicityCodesCombineWhenTheCodeExists) {
  // Two different acute-toxicity codes are sorted and joined, and the result counts if the
  // sentence table has it. Other statements are then dropped, as H225 is in the last case. A
  // repeated H301 counts once and stays a single code.
  const std::pair<TTexts, RawUTF8> cases[] = {
      {{}, ""},
      {{"H301"}, "H301"},
      {{"H225"}, "H225"},
      {{"H311", "H301"}, "H301/311"},  // sorted, and known to the sentence table
      {{"H301", "H331"}, ""},          // unknown combined code
      {{"H225", "H301"}, "H225"},      // one acute-toxicity code: the first statement
      {{"H304", "H301", "H225"}, "H304"},
      {{"H301", "H301"}, "H301"},
      {{"H301", "H311", "H225"}, "H301/311"},
  };
  for (const auto& [statements, expected] : cases) {
    SCOPED_TRACE(testing::PrintToString(statements));
    EXPECT_EQ(CombineHSentences(statements), expected);
  }
}

// --- concentration limits ---

TEST_F(HazardChecksTest, ConcentrationLimitTexts) {
  struct Case {
    double upper, lower;
    const char* text;
  };
  // An upper end of 100 or more drops the upper part of the text, and a lower end of 0 drops the
  // lower part. The comparison sign is part of the result: an exact 25 is written with <, while
  // 24.999, shown as 25, is written with ≤.
  const Case cases[] = {
      {25, 10, "10% < C < 25%"},
      {1, 0, "C < 1%"},
      {100, 25, "C > 25%"},
      {120, 25, "C > 25%"},
      {100, 0.25, "C \u2265 0.25%"},
      {100, 0.0025, "C \u2265 0.0025%"},
      {100, 0.0149999, "C \u2265 0.015%"},  // a second digit 4 followed by 9 counts as 5
      {100, 0.0015, "C \u2265 0.0015%"},    // rounded on until the written value ends with 5
      {100, 0.095, "C \u2265 0.095%"},      // 0.1 at two decimals does not end with 5
      {100, 0.99, "C \u2265 0.99%"},
      {0.105, 0, "C \u2264 0.1%"},  // second digit 0: rounded to decimals, not to a whole number
      {100, 0.0199999, "C \u2265 0.02%"},
      {100, 0.10000001, "C \u2265 0.1%"},
      {100, 0.1, "C > 0.1%"},
      {100, 0.12, "C > 0.12%"},
      {10, 0.25, "0.25% \u2264 C < 10%"},
      {24.999, 10, "10% < C \u2264 25%"},
      // one significant digit: the limit as set, not a whole number
      {2.7, 1, "1% < C \u2264 2.7%"},
      {2.5, 0, "C \u2264 2.5%"},
      {7.5, 5, "5% < C \u2264 7.5%"},
      {0.3, 0.1, "0.1% < C \u2264 0.3%"},
      {0.05, 0, "C \u2264 0.05%"},
      {0.5, 0, "C \u2264 0.5%"},
      // two digits, the second neither 0 nor 9: a whole number
      {2.37, 1, "1% < C \u2264 2%"},
      {0.37, 0, "C \u2264 0.37%"},  // a whole 0 keeps the value
      {0.019999, 0, "C \u2264 0.02%"},
  };
  for (const auto& c : cases) {
    // std::to_string writes six decimals, so 0.10000001 appears in the trace as 0.100000.
    SCOPED_TRACE(std::to_string(c.upper) + " / " + std::to_string(c.lower));
    // The formats are handed in, so the expected texts do not depend on the local formats of the
    // machine.
    EXPECT_EQ(FormatConcentrationLimit(c.upper, c.lower, EnglishFormatSettings()), c.text);
  }
}

TEST_F(HazardChecksTest, ConcentrationLimitUsesTheFormatsGiven) {
  const TFormatSettings cz = CzechFormatSettings();
  EXPECT_EQ(FormatConcentrationLimit(25, 2.5, cz), "2,5% < C < 25%");
  EXPECT_EQ(FormatConcentrationLimit(7.5, 2.5, cz), "2,5% < C \u2264 7,5%");
  EXPECT_EQ(FormatConcentrationLimit(100, 0.25, cz), "C \u2265 0,25%");
  // the rounding looks at the digits, not at the decimal mark
  EXPECT_EQ(FormatConcentrationLimit(100, 0.0149999, cz), "C \u2265 0,015%");
  EXPECT_EQ(FormatConcentrationLimit(2.37, 1, cz), "1% < C \u2264 2%");
}

// --- small texts and guards ---

TEST_F(HazardChecksTest, TextWithANote) {
  // The note is trimmed before it goes into the brackets, and a note of blanks adds no empty pair.
  EXPECT_EQ(FormatWithBrackets("Aceton", " čistý "), "Aceton (čistý)");
  EXPECT_EQ(FormatWithBrackets("Aceton", "  "), "Aceton");
  EXPECT_EQ(FormatWithBrackets("Aceton", ""), "Aceton");
}

TEST_F(HazardChecksTest, LanguageModuleMustBeEnabled) {
  // The module is a field of the language row: "1" enables it, "0" does not, and a language
  // without a row, such as DE, counts as not enabled.
  PutRow(*state, *all, ldLang, 1, {{"n", "CZ"}, {"pcn", "1"}});
  PutRow(*state, *all, ldLang, 2, {{"n", "EN"}, {"pcn", "0"}});
  EXPECT_TRUE(CheckLanguageEnabled(nullptr, "pcn", "CZ", true));
  EXPECT_FALSE(CheckLanguageEnabled(nullptr, "pcn", "EN", true));
  EXPECT_FALSE(CheckLanguageEnabled(nullptr, "pcn", "DE", true));
  // The field text carries a whole SQL condition. Taken into a query as it stands it could match a
  // row, so the answer has to stay false.
  EXPECT_FALSE(CheckLanguageEnabled(nullptr, "pcn') or ('1'='1", "EN", true));
  EXPECT_TRUE(shownErrors.empty());
  // The same refusal as above, but not silent, so its code has to reach the dialog exactly once.
  EXPECT_FALSE(CheckLanguageEnabled(nullptr, "pcn", "EN", false));
  EXPECT_EQ(shownErrors, std::vector<int>({Err_lang_module}));
}

TEST_F(HazardChecksTest, LogoMustBeATransparentPng) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString transparent = dir.filePath("logo.png"), opaque = dir.filePath("opaque.png"),
                text = dir.filePath("text.png");
  QImage withAlpha(4, 4, QImage::Format_ARGB32);
  withAlpha.fill(Qt::transparent);
  ASSERT_TRUE(withAlpha.save(transparent, "PNG"));
  // RGB32 has no alpha channel, so the saved file is a valid PNG that is still refused for lacking
  // transparency.
  QImage without(4, 4, QImage::Format_RGB32);
  without.fill(Qt::red);
  ASSERT_TRUE(without.save(opaque, "PNG"));
  QFile f(text);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not an image");
  // Closing writes out the buffered bytes, so the check below reads the text and not an empty
  // file.
  f.close();

  // Run in the mode that reports errors, so the empty shownErrors further down also shows that an
  // accepted logo raises no dialog.
  EXPECT_TRUE(CheckTransparentPng(nullptr, transparent, false));
  EXPECT_FALSE(CheckTransparentPng(nullptr, opaque, true));
  EXPECT_FALSE(CheckTransparentPng(nullptr, text, true));
  EXPECT_FALSE(CheckTransparentPng(nullptr, dir.filePath("missing.png"), true));
  EXPECT_TRUE(shownErrors.empty());
  EXPECT_FALSE(CheckTransparentPng(nullptr, opaque, false));
  EXPECT_EQ(shownErrors, std::vector<int>({Err_invalidPNG}));
}

}  // namespace
}  // namespace ulvek::test
