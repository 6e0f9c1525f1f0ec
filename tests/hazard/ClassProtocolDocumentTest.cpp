// The classification protocol and the data sheet as the report engine reads
// them: which classifications, components and statements they list, in
// which order, the composition bands of the data sheet, the texts translated
// into the report language, and the progress the wizard's window hears.

#include <gtest/gtest.h>

#include "hazard/ClassProtocolDocument.h"
#include "tests/hazard/ClassDocumentFixture.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// Runs the two builders, BuildClassProtocolData and BuildDataSheetData, on a small mixture and
// checks the members of the documents they return. A test takes a record from Mixture() and mostly
// answers from MixtureAnswers(), changes the inputs its case is about, builds, and compares the
// JSON. Stored rows, extra answers and the failing texts of the translation source have to be in
// place before the build that reads them. The protocol builder writes into the record it is given,
// so a test that compares independent builds takes a fresh Mixture() for each. Two tests further
// down call the translation helpers directly, without a document.
class ClassProtocolDocumentTest : public ClassDocumentFixture {
 protected:
  // The record goes in by non-const reference because the build changes it. The nullptr is the
  // progress target; the progress tests call the builders themselves to pass a real one.
  json Protocol(TClassificationRecord& rec, const TWizardResults& results, bool withWizard = false,
                const RawUTF8& language = "CZ") {
    return Doc(BuildClassProtocolData(rec, results, nullptr, withWizard, language, Options()));
  }
};

// --- classifications ---

TEST_F(ClassProtocolDocumentTest, OnlyValidClassificationsAreListed) {
  TClassificationRecord rec = Mixture();
  const json doc = Protocol(rec, MixtureAnswers());
  // An ASSERT, because the next line reads element 0, and indexing a const array outside its range
  // is undefined in nlohmann::json.
  ASSERT_EQ(doc["class_list"].size(), 1u);
  EXPECT_EQ(doc["class_list"][0],
            json::array({"Flam. Liq. 2, H225 Vysoce hořlavá kapalina a páry.", "EC", "ED", "Flam. Liq. 2", "ET"}));
  EXPECT_EQ(doc["h_class"], json::array({"H225"}));
  EXPECT_EQ(doc["h_list"], json::array({"H225 Vysoce hořlavá kapalina a páry."}));
  EXPECT_EQ(doc["pdur_list"], json::array({"P210 Chraňte před teplem.", "P233 Uchovávejte obal těsně uzavřený.",
                                           "P403/235 Skladujte na dobře větraném místě."}));
  EXPECT_EQ(doc["signalword"], "NEBEZPEČÍ");
  EXPECT_EQ(doc["ghsimage"], json::array({"GHS02"}));
  // The same mixture gives 4 once a stored card row names H225, see
  // CardCategoryFollowsTheHCodesOfValidClasses.
  EXPECT_EQ(doc["msdstyp"], 1);
  // skin corrosion was answered not valid, acute toxicity not at all
  const std::string text = doc.dump();
  // The search covers the whole serialised document, so a text of an unlisted class is noticed in
  // whichever member it turns up.
  for (const char* absent : {"H314", "Skin Corr", "P280", "H301", "Acute Tox"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  EXPECT_EQ(doc["rclass_list"], json::array());
  // Unlike rclass_list, these two members are strings that hold the text of a JSON array.
  // Comparing them with json::array() would fail.
  EXPECT_EQ(doc["pdop_list"], "[]");
  EXPECT_EQ(doc["post_list"], "[]");
}

TEST_F(ClassProtocolDocumentTest, ItemMembersAndComposition) {
  TClassificationRecord rec = Mixture();
  const json doc = Protocol(rec, MixtureAnswers());
  EXPECT_EQ(doc["params"]["nazev_prod"], "Čistič \"E60\"");
  EXPECT_EQ(rec.item["nazev_prod"], "Čistič \"E60\"");  // the record's item document takes the name too
  EXPECT_EQ(doc["mim"], "MIM text");
  // The type is part of the expectation: "hasmim" is the text "1", while "haswizard" below is the
  // number 1, and a JSON string never equals a number.
  EXPECT_EQ(doc["hasmim"], "1");
  EXPECT_EQ(doc["k_viskozita"], "12.5");
  EXPECT_EQ(doc["datumvytvoreni"], "15.12.2026");
  EXPECT_EQ(doc["producer_id"], "3840080");
  EXPECT_EQ(doc["haswizard"], 1);
  EXPECT_EQ(doc["slozeni"], "Ethanol, Aceton");
  ASSERT_EQ(doc["items_list"].size(), 2u);
  // These fields are set after the first build, so the second one shows how a full row is put
  // together: the CAS, EC and index numbers share the third column, separated by <br>.
  rec.classitems[0].einec = "200-578-6";
  rec.classitems[0].index = "603-002-00-5";
  rec.classitems[0].classdisplay = "Flam. Liq. 2";
  rec.classitems[0].hdisplay = "H225";
  const json again = Protocol(rec, MixtureAnswers());
  EXPECT_EQ(again["items_list"][0],
            json::array({"Ethanol", "60", "64-17-5<br>200-578-6<br>603-002-00-5", "Flam. Liq. 2", "H225"}));
  EXPECT_EQ(doc["itemnote_list"], json::array({"B", "U"}));
  // Neither component has a specific limit here, so the flag is present. The next test gives one
  // component such a limit and the member disappears, it does not become 0.
  EXPECT_EQ(doc["removescl"], 1);
  EXPECT_FALSE(doc.contains("hasstel"));
  EXPECT_FALSE(doc.contains("wizard"));
  TClassificationRecord automatic = Mixture();
  // The answers are the same as before; the record's automatic flag alone turns "haswizard" to 0.
  automatic.automatic = true;
  EXPECT_EQ(Protocol(automatic, MixtureAnswers())["haswizard"], 0);
}

TEST_F(ClassProtocolDocumentTest, ASpecificLimitKeepsTheLimitColumns) {
  TClassificationRecord rec = Mixture();
  // The sixth item is the specific limit flag, here 1, and the two numbers before it are the
  // limits, 5 to 100. One such row on one component is enough to keep the columns.
  rec.classitems[1].classification = {json::array({1, "H225", 1, 5, 100, 1})};
  EXPECT_FALSE(Protocol(rec, MixtureAnswers()).contains("removescl"));
}

// --- components below their limits ---

struct THiddenCase {
  const char* name;
  // nullptr stores no setting at all, which has to behave like both flags being "0".
  const char* flags;  // "msdstext"
  // An empty CAS here or in the next field adds no limit row to the record.
  const char* stelCas;
  const char* oelCas;
  bool listed;
};

TEST_F(ClassProtocolDocumentTest, SecondTextFlagHidesAComponentBelowItsClassLimitUnlessItHasAWorkplaceLimit) {
  const THiddenCase cases[] = {
      {"below 0.1 % of its class", R"(["0","1"])", "", "", false},
      {"both flags", R"(["1","1"])", "", "", false},
      {"a STEL limit keeps it", R"(["0","1"])", "5392-40-5", "", true},
      {"an OEL limit keeps it", R"(["0","1"])", "", " 5392-40-5 ", true},
      {"flag off", R"(["0","0"])", "", "", true},
      {"no setting", nullptr, "", "", true},
  };
  for (const THiddenCase& c : cases) {
    TClassificationRecord rec = Mixture();
    // The row's last item is 0, so its range of 0 to 100 is no specific limit and the class limit
    // decides: 0.05 % lies under 0.1 %. The note "C" belongs to this component alone, which lets
    // the note list be checked as well.
    rec.classitems.push_back(Item(3, "Citral", 0.05, "5392-40-5", {json::array({21, "H317", 1, 0, 100, 0})}, {"C"}));
    rec.components.push_back(Component(3, 0.05, 0.05));
    if (*c.stelCas) rec.pelnpk.stel.push_back({1, "Citral", "", c.stelCas, "5"});
    // The OEL case writes its CAS number with spaces around it, and it must still match the
    // component's.
    if (*c.oelCas) rec.pelnpk.oel.push_back({2, "Citral", "", c.oelCas, "2"});
    TWizardResults results = MixtureAnswers();
    if (c.flags) results.push_back(MakeResult(8, "msdstext", c.flags));
    const json doc = Protocol(rec, results);
    const bool inItems = doc["items_list"].dump().find("Citral") != std::string::npos;
    EXPECT_EQ(inItems, c.listed) << c.name;
    // The quotes are part of the search, so that a capital C inside another text does not count as
    // the note.
    EXPECT_EQ(doc["itemnote_list"].dump().find("\"C\"") != std::string::npos, c.listed) << c.name;
    // In ["1","1"] position 0 is the bracket, 1 the quote and 2 the first flag's digit.
    const bool labelOnly = c.flags && c.flags[2] == '1';
    // The composition text follows the first flag, not the second. With ["0","1"] Citral leaves
    // the item list but stays in "slozeni"; with ["1","1"] it is missing from both. Cases that
    // list Citral with the first flag off are not checked for "slozeni".
    if (labelOnly || !c.listed) {
      if (!labelOnly) EXPECT_EQ(doc["slozeni"], "Ethanol, Aceton, Citral") << c.name;  // flag 0 off: all
      else EXPECT_EQ(doc["slozeni"].get<std::string>().find("Citral"), std::string::npos) << c.name;
    }
    if (*c.stelCas || *c.oelCas) {
      // The heading mark is "* " with the space behind it, while the component's name takes " *"
      // with the space in front.
      EXPECT_EQ(doc["hasstel"], "* ") << c.name;
      EXPECT_EQ(doc["items_list"][2][0], "Citral *") << c.name;
    }
  }
}

// --- statements ---

TEST_F(ClassProtocolDocumentTest, EuhStatementsByNumberAndOnlyTheLowOnesInEuh1) {
  TClassificationRecord rec = Mixture();
  TWizardResults results = MixtureAnswers();
  // The answer names 208 before 066, so the expected order cannot come from the answer itself.
  results.push_back(MakeResult(7, "euh", R"(["EUH208","EUH066","EUH999"])"));
  const json doc = Protocol(rec, results);
  EXPECT_EQ(doc["euh_list"], json::array({"EUH066 Opakovaná expozice může způsobit vysušení.",
                                          "EUH208 Obsahuje citral."}));  // EUH999 is not offered
  // This settles that 66 counts as low and 208 does not; where between them the bound lies is not
  // tested.
  EXPECT_EQ(doc["euh1"], "EUH066 Opakovaná expozice může způsobit vysušení.");
  EXPECT_EQ(doc["euh1"].get<std::string>().find("EUH208"), std::string::npos);
}

TEST_F(ClassProtocolDocumentTest, PrecautionaryStatementsOfClassesAndWizardInCodeOrderOnce) {
  TClassificationRecord rec = Mixture();
  // The bracketed part belongs to the stored code and to the wizard's answer, which must agree for
  // the statement to be found. The printed line has plain P264.
  rec.plist.push_back({0, "P264[a]", "Po manipulaci důkladně omyjte ruce.", true, false});
  // the class's answer keeps P210 of its pdur list only; the wizard adds P501, P264 and P210 again
  TWizardResults results = {ClassAnswer(1, true, {{"pdur", {"P210"}}}),
                            MakeResult(7, "p", R"(["P501","P264[a]","P210"])")};
  const json doc = Protocol(rec, results);
  // P233, listed in the first test, is gone because the class's answer replaces its pdur list.
  // P403/235 stays although that answer does not name it, and P210 appears once although both the
  // class and the wizard give it.
  EXPECT_EQ(doc["pdur_list"], json::array({"P210 Chraňte před teplem.", "P264 Po manipulaci důkladně omyjte ruce.",
                                           "P403/235 Skladujte na dobře větraném místě.", "P501 Odstraňte obsah."}));
}

TEST_F(ClassProtocolDocumentTest, CardCategoryFollowsTheHCodesOfValidClasses) {
  // Both card rows are stored before either build. At first H225 is the sole code of a valid
  // class, so just the second row applies and the category is 4. The answer for class 4 below adds
  // H301, which the first row names, and the category becomes 7.
  Put(ldCard, 1, {{"n", "filterkhs0"}, {"v", {"H301"}}}, "CZ");
  Put(ldCard, 2, {{"n", "filterkhs2"}, {"v", {"H225"}}}, "CZ");
  TClassificationRecord rec = Mixture();
  EXPECT_EQ(Protocol(rec, MixtureAnswers())["msdstyp"], 4);
  TWizardResults results = MixtureAnswers();
  results.push_back(ClassAnswer(4, true));
  TClassificationRecord again = Mixture();
  const json doc = Protocol(again, results);
  EXPECT_EQ(doc["msdstyp"], 7);
  EXPECT_EQ(doc["h_class"], json::array({"H225", "H301"}));
}

TEST_F(ClassProtocolDocumentTest, WizardSectionOnlyForTheProtocolItself) {
  TClassificationRecord rec = Mixture();
  TWizardResults results = MixtureAnswers();
  results.push_back(MakeResult(2, "qflam", "[1]"));
  results.push_back(MakeResult(4, "qozon", "[0]"));
  const json doc = Protocol(rec, results, true);
  // The counts below are read from a const document, where a missing member is undefined
  // behaviour, not null, so the test stops here if the section is absent.
  ASSERT_TRUE(doc.contains("wizard"));
  EXPECT_EQ(doc["fcount"], 1);
  EXPECT_EQ(doc["zcount"], 0);
  // "qozon" is answered and of kind 4, yet the count stays 0 because that question is left out of
  // it.
  EXPECT_EQ(doc["ecount"], 0);
}

// --- texts in the report language ---

TEST_F(ClassProtocolDocumentTest, ColoursByTheirNamesAndTypedTextsTranslated) {
  Put(ldColorsMSDS, 3840020, {{"t", "bezbarvá"}}, "CZ");
  Put(ldColorsMSDS, 3840021, {{"t", "žlutá"}}, "CZ");
  TClassificationRecord rec = Mixture();
  // The names come out in the order of the ids in this text, not in row order: 3840021 gives
  // "žlutá" first. The id 99 has no row here and adds neither a name nor a stray comma.
  rec.item["color"] = "[3840021,3840020,99]";
  rec.item["rzpv"] = "Čisticí prostředek";
  const json doc = Protocol(rec, MixtureAnswers());
  EXPECT_EQ(doc["params"]["color"], "žlutá, bezbarvá");
  EXPECT_EQ(doc["params"]["rzpv"], "Čisticí prostředek");  // Czech texts stay
  // Unchanged texts alone would not show that the source was left unasked; the counter does.
  EXPECT_EQ(translation.Calls, 0);

  TClassificationRecord english = Mixture();
  // The key is spelled with a capital here and must be recognised all the same, and keep its
  // spelling in "params". Its value is free text instead of a list of ids, so it is translated,
  // not looked up.
  english.item["Color"] = "světle žlutá";
  english.item["rzpv"] = "Čisticí prostředek";
  const json en = Protocol(english, MixtureAnswers(), false, "EN");
  EXPECT_EQ(en["params"]["Color"], "en: světle žlutá");  // a lower-case source stays lower-case
  EXPECT_EQ(en["params"]["rzpv"], "EN: Čisticí prostředek");
  EXPECT_EQ(en["datumvytvoreni"], "15/12/2026");
}

struct TTranslateCase {
  const char* text;
  const char* language;
  const char* expected;
};

TEST_F(ClassProtocolDocumentTest, ReportTranslatorAsksOncePerTextAndKeepsTheTextWithoutAnAnswer) {
  // Has to be filled before the first Translate: the source then gives no answer for this text,
  // and the translator falls back to the text itself.
  translation.Fail = {"nepřeložitelné"};
  // One translator serves all the cases, so their order matters: the last two rows repeat earlier
  // ones and must be answered from what it remembers. "Voda" and "voda" are separate requests,
  // whereas the language "cz" counts as "CZ".
  TReportTranslator translator(&translation);
  const TTranslateCase cases[] = {
      {"", "EN", ""},
      {"   ", "EN", ""},
      {"Voda", "CZ", "Voda"},
      {"Voda", "cz", "Voda"},
      {"Voda", "EN", "EN: Voda"},
      {"voda", "EN", "en: voda"},
      {"Voda", "DE", "DE: Voda"},
      {"nepřeložitelné", "EN", "nepřeložitelné"},
      {"Voda", "EN", "EN: Voda"},
      {"nepřeložitelné", "EN", "nepřeložitelné"},
  };
  for (const TTranslateCase& c : cases)
    EXPECT_EQ(translator.Translate(c.text, c.language), c.expected) << c.text << " " << c.language;
  // Voda/EN, voda/EN, Voda/DE and the failing one, each once
  EXPECT_EQ(translation.Calls, 4);
  EXPECT_EQ(translator.Requests(), 4);
  EXPECT_EQ(MatchSourceCase("Žlutá", "žlutá"), "Žlutá");
  // The first argument sets the case and the second supplies the text. A source starting with a
  // capital turns "žlutá" into "Žlutá"; a lower-case source lowers the whole answer, accented
  // letters included.
  EXPECT_EQ(MatchSourceCase("žlutá", "ŽLUTÁ Barva"), "žlutá barva");
}

// An answer may be plain text, a JSON string, an array of entries with a language, or an object
// keyed by language. Text that merely looks like JSON, such as "[EN] voda", is kept whole, and so
// is "100". An entry without "lng" is accepted for the target, one in another language gives an
// empty text, and language codes match without regard to case.
TEST_F(ClassProtocolDocumentTest, TranslationAnswerIsReadInEachFormTheServerSends) {
  const TTranslateCase cases[] = {
      // {answer, target, text read}
      {"[EN] voda", "EN", "[EN] voda"},
      {"water", "EN", "water"},
      {"100", "EN", "100"},
      {"\"water\"", "EN", "water"},
      {R"([{"text":"water","lng":"EN"},{"text":"Wasser","lng":"DE"}])", "DE", "Wasser"},
      {R"([{"text":"water","lng":"en"}])", "EN", "water"},
      {R"([{"text":"water","lng":"EN"}])", "DE", ""},
      {R"([{"text":"water"}])", "EN", "water"},
      {R"([1, {"lng":"EN"}])", "EN", ""},
      {R"({"EN":"water","DE":"Wasser"})", "de", "Wasser"},
      {R"({"EN":"water"})", "DE", ""},
      {"", "EN", ""},
      {"  ", "EN", ""},
  };
  for (const TTranslateCase& c : cases)
    EXPECT_EQ(TranslationOfAnswer(c.text, c.language), c.expected) << c.text << " " << c.language;
}

// With the sheet's language button beside it, the product name's answer is an
// edit object: the documents name the product, not the object.
TEST_F(ClassProtocolDocumentTest, TheProductNameBesideItsLanguageNamesTheDocuments) {
  TWizardResults answers = MixtureAnswers();
  AddResult(answers, MakeResult(8, "msdsname", R"({"edt":"Odmašťovač B","edt2":"","lng":"CZ"})"));
  // Each builder gets its own record. The protocol build stores the name in the record's item,
  // which could otherwise hide a sheet build that fails to read the answer.
  TClassificationRecord protocolRecord = Mixture();
  EXPECT_EQ(Protocol(protocolRecord, answers)["params"]["nazev_prod"], "Odmašťovač B");
  TClassificationRecord sheetRecord = Mixture();
  EXPECT_EQ(Doc(BuildDataSheetData(sheetRecord, answers, nullptr, "CZ", Options()))["nazev_prod"], "Odmašťovač B");
}

// --- the data sheet ---

TEST_F(ClassProtocolDocumentTest, DataSheetPlacesComponentsInFourBandsByTheirUpperBound) {
  TClassificationRecord rec = Mixture();
  // The upper bounds sit on the band edges: 30 goes to band 1, 10 to band 2, 1 to band 3 and 0.1
  // to band 4. An upper bound equal to an edge therefore belongs to the lower band. Component 2
  // shows that the lower bound does not decide, since its 1 would otherwise put it with Citral.
  rec.components = {Component(1, 20, 30), Component(2, 1, 10), Component(3, 0.5, 1), Component(4, 0.1, 0.1)};
  const json doc = Doc(BuildDataSheetData(rec, MixtureAnswers(), nullptr, "CZ", Options()));
  EXPECT_EQ(doc["nazev_prod"], "Čistič \"E60\"");
  auto names = [&](const char* band) {
    TTexts out;
    for (const json& row : doc[band]) out.push_back(row[0].get<std::string>());
    return out;
  };
  EXPECT_EQ(names("items_list1"), TTexts{"Ethanol"});
  EXPECT_EQ(names("items_list2"), TTexts{"Aceton"});
  EXPECT_EQ(names("items_list3"), TTexts{"Citral"});
  EXPECT_EQ(names("items_list4"), TTexts{"Voda"});
  EXPECT_EQ(doc["items_list1"][0][1], "64-17-5");
  EXPECT_EQ(doc["items_list1"][0][3], 30);
  EXPECT_EQ(doc["items_list4"][0][3], 0.1);
  EXPECT_EQ(doc["producer_id"], "3840080");
  EXPECT_EQ(doc["date"], "15.12.2026");
  // the record's composition itself is not changed
  EXPECT_EQ(rec.components[0].Name1, "");
}

TEST_F(ClassProtocolDocumentTest, DataSheetInTheRecordsLanguageTakesTheServersNames) {
  TClassificationRecord rec = Mixture();
  rec.lang = "EN";
  // Differs from the Czech "Aceton", so the result reveals where the name came from. "Ethanol"
  // reads the same in both languages and proves nothing by itself.
  rec.classitems[1].text = "Acetone";
  const json doc = Doc(BuildDataSheetData(rec, MixtureAnswers(), nullptr, "EN", Options()));
  ASSERT_EQ(doc["items_list1"].size(), 2u);
  EXPECT_EQ(doc["items_list1"][0][0], "Ethanol");
  EXPECT_EQ(doc["items_list1"][1][0], "Acetone");
  EXPECT_EQ(doc["date"], "15/12/2026");
}

// --- progress ---

class ThrowingTranslation final : public IReportTranslationSource {
 public:
  // Throws an int, so a handler written for std::exception would not catch it; the closing
  // progress step must not depend on the exception's type.
  RawUTF8 Translate(const RawUTF8&, const RawUTF8&) override { throw 42; }
};

TEST_F(ClassProtocolDocumentTest, ProgressStepsAndTheLastOneAlsoWhenABuildFails) {
  using Steps = std::vector<std::pair<int, int>>;
  {
    ProgressSink sink;
    TClassificationRecord rec = Mixture();
    BuildClassProtocolData(rec, MixtureAnswers(), sink.target, true, "CZ", Options());
    // The exact sequence is compared, so adding, dropping or moving a progress step in the builder
    // means changing this list. Each run starts with a step of kind 0 and ends with {2, 100}.
    EXPECT_EQ(sink.steps, (Steps{{0, 5}, {1, 10}, {1, 15}, {1, 20}, {1, 30}, {2, 100}}));
  }
  {
    ProgressSink sink;
    TClassificationRecord rec = Mixture();
    BuildDataSheetData(rec, MixtureAnswers(), sink.target, "CZ", Options());
    EXPECT_EQ(sink.steps, (Steps{{0, 15}, {2, 100}}));
  }
  {
    ProgressSink sink;
    ThrowingTranslation throwing;
    TReportDocumentOptions options = Options();
    options.Translation = &throwing;
    TClassificationRecord rec = Mixture();
    // A typed text and a language other than Czech are both needed here, since otherwise the
    // source is not asked and nothing throws.
    rec.item["rzpv"] = "Čisticí prostředek";
    EXPECT_ANY_THROW(BuildClassProtocolData(rec, MixtureAnswers(), sink.target, false, "EN", options));
    // The exception comes after {0, 5} and before {1, 10}, so no middle step is reported, yet {2,
    // 100} still arrives and the exception reaches the caller.
    EXPECT_EQ(sink.steps, (Steps{{0, 5}, {2, 100}}));
  }
}

// --- bad input ---

TEST_F(ClassProtocolDocumentTest, AnswersOfTheWrongShapeGiveEmptyValues) {
  // The sets range from no answers at all to numbers, arrays and objects where another shape is
  // read. None of them marks a class as valid, which is why the class and statement lists stay
  // empty although the mixture has classifications.
  const std::vector<TWizardResults> answers = {
      {},
      {MakeResult(8, "msdsname", "12"), MakeResult(8, "msdstext", "[]"), MakeResult(8, "msdsproducer", "[[1]]")},
      {MakeResult(8, "msdstext", "{\"a\":1}"), MakeResult(5, "1", "[]"), MakeResult(7, "euh", "{}"),
       MakeResult(7, "p", "5")},
      {MakeResult(5, "1", "\"valid\""), MakeResult(7, "euh", "[[1]]"), MakeResult(2, "q[1]", "[]")},
  };
  for (size_t k = 0; k < answers.size(); ++k) {
    TClassificationRecord rec = Mixture();
    const json doc = Protocol(rec, answers[k], true);
    EXPECT_EQ(doc["class_list"], json::array()) << k;
    EXPECT_EQ(doc["h_list"], json::array()) << k;
    EXPECT_EQ(doc["signalword"], "") << k;
    EXPECT_EQ(doc["msds_921"], "") << k;
    EXPECT_EQ(doc["euh1"], "") << k;
    EXPECT_TRUE(doc["wizard"].is_object()) << k;
  }
  // more returned components than composition rows, and none at all
  TClassificationRecord rec = Mixture();
  // Leaves two returned components against one composition row. The item list follows the returned
  // components, so it still has 2 rows.
  rec.components.pop_back();
  EXPECT_EQ(Protocol(rec, MixtureAnswers())["items_list"].size(), 2u);
  rec.classitems.clear();
  rec.components.clear();
  // With a plain string as item there is no member to take the product name; the string is handed
  // through as "params" unchanged.
  rec.item = "not a document";
  const json doc = Protocol(rec, MixtureAnswers());
  EXPECT_EQ(doc["params"], "not a document");
  EXPECT_EQ(doc["items_list"], json::array());
  EXPECT_EQ(doc["slozeni"], "");
}

}  // namespace
}  // namespace ulvek::test
