// The pages and navigation of the classification wizard without widgets: a
// fake page host that records the panels asked for, a fake sender that
// counts requests, and question rows given by the test.

#include <gtest/gtest.h>

#include <map>

#include "hazard/ClassWizardState.h"
#include "hazard/WizardAnswers.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// Keeps the page on screen as plain data: Panels and Answers are what it shows and holds, the
// other fields record calls. Within the fake only StoreAnswers with remove empties those two, so a
// test can see whether the old page was cleared before the next was built.
class TFakeWizardPage final : public IWizardPageHost {
 public:
  std::vector<std::string> Panels;  // "typ:name" of the page on screen
  std::map<std::string, RawUTF8> Answers;  // what the panels on screen answer
  std::vector<std::pair<RawUTF8, RawUTF8>> Refills;
  std::vector<int> Shown;
  RawUTF8 Message;
  int BusyCalls = 0;
  int Page = 0;

  // Files the answers under Page, the number PageShown received last, so the state must store the
  // old page's answers before it reports the new page.
  void StoreAnswers(TWizardResults& results, bool remove) override {
    for (const auto& [name, answer] : Answers) AddResult(results, MakeResult(Page, name, answer));
    if (remove) {
      Panels.clear();
      Answers.clear();
    }
  }
  void AddQuestion(const RawUTF8& typ, const RawUTF8& name, const RawUTF8& row) override {
    Panels.push_back(typ + ":" + name);
    LastRow = row;
  }
  // The name is followed by > and the target, so HasPanel does not find a redirected question
  // under its own name.
  void RedirectQuestion(const RawUTF8& typ, const RawUTF8& name, const RawUTF8& target, const RawUTF8&) override {
    Panels.push_back("redirect:" + name + ">" + target);
  }
  void RefillQuestion(const RawUTF8&, const RawUTF8& name, int, const RawUTF8& row) override {
    Refills.emplace_back(name, row);
  }
  void SetMessageLine(const RawUTF8& text) override { Message = text; }
  void PageShown(int page) override {
    Shown.push_back(page);
    Page = page;
  }
  void SetBusy(bool busy) override { BusyCalls += busy ? 1 : 0; }
  bool HasPanel(const RawUTF8& name) const override {
    // Compares what follows the first colon, so class:1 is found as 1.
    for (const std::string& p : Panels)
      if (p.substr(p.find(':') + 1) == name) return true;
    return false;
  }
  TWizardResult PanelResult(const RawUTF8& name) const override {
    auto it = Answers.find(name);
    return it == Answers.end() ? TWizardResult{} : MakeResult(8, name, it->second);
  }
  void ShowPanelResult(const RawUTF8& name, const TWizardResult& result) override {
    // A result for a panel that is not on screen is ignored, so a test must list the panel in
    // Panels before it can see the new answer.
    if (HasPanel(name)) Answers[name] = ResultText(result);
  }
  RawUTF8 LastRow;
};

class TFakeClassificationSender final : public IClassificationSender {
 public:
  std::vector<json> Requests;
  // Only records: no answer comes back until a test delivers it, so a request can stay pending
  // across several steps.
  void SendClassification(const json& request) override { Requests.push_back(request); }
};

json Row(int page, const char* n, int o, const char* typ, const json& extra = json::object()) {
  json r = {{"page", page}, {"n", n}, {"o", o}, {"typ", typ}};
  for (const auto& [k, v] : extra.items()) r[k] = v;
  return r;
}

// An answer of the server with one classification of each page and the statement lists.
RawUTF8 ServerAnswer() {
  // The first class has typ 0 and belongs to page 5, the second has typ 1 and belongs to page 6.
  // The second has no texts and no P groups, so the reader must cope with absent keys.
  json a = {{"status", "Ok"},
            {"class", json::array({{{"code", 1}, {"ctext", "Flam. Liq. 2"}, {"typ", 0}, {"h", json::array({"H225"})},
                                    {"htext", json::array({"Vysoce hořlavá"})}, {"pdur", json::array({"P210"})},
                                    {"pdurtext", json::array({"Chraňte"})}, {"pdop", json::array({"P233"})},
                                    {"post", json::array({"P403"})}},
                                   {{"code", 2}, {"ctext", "Eye Irrit. 2"}, {"typ", 1}, {"h", json::array({"H319"})}}})},
            {"euh", json::array({{{"n", "EUH066"}, {"t", "Opakovaná expozice"}, {"v", true}}})},
            {"plist", json::array({{{"n", "P280"}, {"t", "Používejte rukavice"}, {"v", true}}})},
            {"items", json::array({{{"id", 11}}})}};
  return a.dump();
}

class ClassWizardStateTest : public ::testing::Test {
 protected:
  TFakeWizardPage page;
  TFakeClassificationSender sender;
  // Must follow page and sender, which it is built from; members are initialised in the order they
  // are declared.
  TClassWizardState state{page, sender};
  std::map<int, std::vector<json>> rows;
  int waits = 0;

  void SetUp() override {
    // Reads the map at each call, so a test can still add rows after SetUp; a page without an
    // entry gives no rows.
    state.RowSource = [this](int p) { return rows[p]; };
    // Returns at once without testing the condition, so navigation goes on while the request is
    // still pending.
    state.Wait = [this](int, const std::function<bool()>&) { ++waits; };
    TItemInfoRecord c;
    c.ID = 11;
    c.ConcFrom = c.ConcTo = 12;
    state.Start(json{{"nazev_prod", "Směs A"}, {"producer", "[7]"}}, {c}, "CZ", false);
    rows[1] = {Row(1, "p1caption", 0, "caption", {{"t", "Základní údaje"}}),
               Row(1, "guide", 1, "radio", {{"v", {"Průvodce", "Automaticky"}}})};
    // The component set up above carries no H999, so this row fails its condition and page 2 is
    // left without content.
    rows[2] = {Row(2, "oci", 1, "radio", {{"v", {"Ne", "Ano"}}, {"condition", {{"itemh", {"H999"}}, {"nwk", 0.1}}}})};
    rows[3] = {Row(3, "p3", 1, "radio", {{"v", {"Ne", "Ano"}}})};
    rows[4] = {Row(4, "plyn", 1, "radio", {{"v", {"Ne"}}, {"condition", {{"state", {"2"}}}}})};
    // Pages 5 and 6 get their panels from the server answer, so a lone caption or no row at all
    // does not make navigation skip them.
    rows[5] = {Row(5, "p5caption", 0, "caption", {{"t", "Klasifikace"}})};
    rows[6] = {};
    rows[7] = {Row(7, "euh", 1, "chlist"), Row(7, "p", 2, "chlist"), Row(7, "btnp", 3, "qbtn", {{"v", {"Další P"}}})};
    rows[8] = {Row(8, "msdsname", 1, "qe", {{"msds", 1}}), Row(8, "msdslanguage", 2, "qbtnlng", {{"redirect", "msdsname"}}),
               Row(8, "msdssetting", 3, "qcb", {{"v", {"Vytvořit"}}})};
  }

  void Answer(const RawUTF8& text) { state.ClassificationAnswer(true, text, true); }
};

TEST_F(ClassWizardStateTest, AutomaticModeJumpsFromOneToFiveAndBack) {
  ASSERT_TRUE(state.ShowPage(1));
  EXPECT_EQ(page.Message, "Základní údaje");
  EXPECT_EQ(state.AnswerChanged(MakeResult(1, "guide", "1")).Action, TWizardAction::waNone);
  EXPECT_TRUE(state.Classification.automatic);
  // In automatic mode pages 2 to 4 are passed over in one step, although page 3 has a row that
  // would qualify.
  state.Navigate(true);
  EXPECT_EQ(state.CurrentPage, 5);
  ASSERT_EQ(sender.Requests.size(), 1u) << "reaching page 5 asks the server";
  // the automatic answers of page 2 were made: "oci" fails its condition, so it has none
  EXPECT_EQ(IndexOfResult(state.Results, "oci"), -1);
  state.Navigate(false);
  EXPECT_EQ(state.CurrentPage, 1);
  EXPECT_EQ(page.Shown.back(), 1);
}

TEST_F(ClassWizardStateTest, PagesWithoutContentAreSkippedBothWays) {
  state.ShowPage(1);
  state.Navigate(true);
  EXPECT_EQ(state.CurrentPage, 3) << "page 2's only row fails its condition";
  state.Navigate(true);
  EXPECT_EQ(state.CurrentPage, 5) << "page 4 holds no qualifying row either";
  state.Navigate(false);
  EXPECT_EQ(state.CurrentPage, 3) << "back skips page 4";
  state.Navigate(false);
  EXPECT_EQ(state.CurrentPage, 1) << "and page 2";
}

TEST_F(ClassWizardStateTest, ReachingFiveOrSixSendsExactlyOneRequest) {
  state.CurrentPage = 4;
  state.Navigate(true);
  EXPECT_EQ(state.CurrentPage, 5);
  EXPECT_EQ(sender.Requests.size(), 1u);
  EXPECT_EQ(waits, 1) << "the step waits for the answer";
  state.Navigate(true);
  EXPECT_EQ(state.CurrentPage, 6);
  EXPECT_EQ(sender.Requests.size(), 1u) << "a pending request is not sent again";
  Answer(ServerAnswer());
  EXPECT_TRUE(state.HaveResult);
  state.Navigate(false);
  EXPECT_EQ(sender.Requests.size(), 1u) << "a result is not asked for again";
  EXPECT_NE(std::find(page.Panels.begin(), page.Panels.end(), "class:1"), page.Panels.end());
}

TEST_F(ClassWizardStateTest, ShortAnswersAreRequestedAgainTwice) {
  state.SendRequest();
  const RawUTF8 shortAnswer(20, 'x');
  Answer(shortAnswer);
  EXPECT_EQ(sender.Requests.size(), 2u) << "20 bytes: sent again";
  EXPECT_TRUE(state.Pending);
  Answer(shortAnswer);
  EXPECT_EQ(sender.Requests.size(), 3u);
  // This text has only 15 bytes, but two repeats are the limit, so it is parsed instead of being
  // asked for again.
  Answer(R"({"status":"Ok"})");
  EXPECT_EQ(sender.Requests.size(), 3u) << "the third short answer is read";
  EXPECT_FALSE(state.Pending);
  EXPECT_TRUE(state.HaveResult);

  state.SendRequest();
  const RawUTF8 thirty = R"({"status":"Ok","class":[]    })";
  ASSERT_EQ(thirty.size(), 30u);
  Answer(thirty);
  EXPECT_EQ(sender.Requests.size(), 4u) << "30 bytes are read at once";
  EXPECT_TRUE(state.HaveResult);
}

TEST_F(ClassWizardStateTest, AFailedAnswerStopsWaitingAndSaysWhy) {
  state.SendRequest();
  // False tells the caller that there is nothing to rebuild. Unlike a short answer, a failure is
  // not requested again: Pending goes false.
  EXPECT_FALSE(state.ClassificationAnswer(false, {}, true, "no connection"));
  EXPECT_FALSE(state.Pending);
  EXPECT_FALSE(state.HaveResult);
  EXPECT_EQ(state.FailureText, "no connection");
}

TEST_F(ClassWizardStateTest, GeneratedRowsOfFiveAndSeven) {
  state.SendRequest();
  state.CurrentPage = 5;
  EXPECT_TRUE(state.ClassificationAnswer(true, ServerAnswer(), true)) << "page 5 is rebuilt";
  EXPECT_FALSE(state.ClassificationAnswer(true, ServerAnswer(), false)) << "not for another receiver";
  // The caption in the given rows yields nothing generated; the one row comes from the class with
  // typ 0 and takes its code 1 as name.
  const TClassWizardData five = state.GeneratedRows(5, rows[5]);
  ASSERT_EQ(five.size(), 1u);
  EXPECT_EQ(five[0].N, "1");
  EXPECT_EQ(five[0].Refill, 1);
  const json r = json::parse(five[0].Row);
  EXPECT_EQ(ClassificationFromJSON(r["v"][0])->h[0].n, "H225") << "the panel reads what the wizard wrote";
  EXPECT_EQ(state.GeneratedRows(6, rows[6]).size(), 1u);
  state.Classification.label.Euh = {"EUH066"};
  // The rows of euh and p take their order numbers, 1 and 2, from the given rows; the button btnp
  // is not among the generated ones.
  const TClassWizardData seven = state.GeneratedRows(7, rows[7]);
  ASSERT_EQ(seven.size(), 2u);
  EXPECT_EQ(seven[0].N, "euh");
  EXPECT_EQ(seven[0].O, 1);
  EXPECT_EQ(seven[1].O, 2);
  EXPECT_EQ(seven[0].Refill, 0);
  EXPECT_EQ(StoredAnswerText(state.Results, "euh"), R"(["EUH066"])");
}

TEST_F(ClassWizardStateTest, OutputsOfTheAcceptedClassifications) {
  state.SendRequest();
  Answer(ServerAnswer());
  // The chosen groups count, even an empty one: pdur is [] here, so P210 stays out of the P list.
  // The answer of class 2 has valid 0, so its H319 does not appear in the H list.
  AddResult(state.Results, MakeResult(5, "1", R"({"class":1,"valid":1,"pdop":["P233"],"pdur":[],"post":["P403"]})"));
  AddResult(state.Results, MakeResult(6, "2", R"({"class":2,"valid":0})"));
  AddResult(state.Results, MakeResult(7, "euh", R"(["EUH066","H225"])"));
  AddResult(state.Results, MakeResult(7, "p", R"(["P280","P233"])"));
  AddResult(state.Results, MakeResult(8, "msdslanguage", R"({"lng":"EN"})"));
  AddResult(state.Results, MakeResult(8, "msdssupplier", "[12]"));
  struct TCase {
    int kind;
    const char* expected;
  };
  const TCase cases[] = {
      {0, "[1]"},
      {1, R"(["H225","EUH066"])"},
      {2, R"(["P233","P403","P280"])"},  // pdur chosen empty, pdop and post as chosen, then "p"
      {3, "EN"},
      {4, "7"},  // from the item
      {5, "12"},
      {6, "Směs A"},
      {9, ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(state.GetOutput(c.kind), c.expected) << c.kind;
  // a class answer without a group lists the whole group
  AddResult(state.Results, MakeResult(5, "1", R"({"class":1,"valid":"1"})"));
  // The new answer replaces the old one of the same name. The text 1 for valid counts like the
  // number, and the absent groups bring P210, P233 and P403 from the server answer, followed by
  // P280 of the question p.
  EXPECT_EQ(state.GetOutput(2), R"(["P210","P233","P403","P280"])");
}

// The sheet's language button sits beside the product name on page 8: the
// name's answer is then an edit object, and the editor gets the name alone
// and the language of the button.
TEST_F(ClassWizardStateTest, TheProductNameBesideItsLanguageIsHandedOverAlone) {
  struct TCase {
    const char* stored;
    const char* name;
    const char* language;
  };
  // In an edit object the name is passed on as it stands, with blanks and brackets. A bare answer
  // loses its brackets, [Směs D] becoming Směs D, and brings no language.
  const TCase cases[] = {
      {R"({"edt":"Odmašťovač B","edt2":"","lng":"EN"})", "Odmašťovač B", "EN"},
      {R"({"edt":" [Směs B] ","lng":"CZ"})", " [Směs B] ", "CZ"},  // the editor trims and strips
      {"Směs C", "Směs C", ""},                                    // a bare edit answers its text
      {"[Směs D]", "Směs D", ""},
  };
  for (const TCase& c : cases) {
    AddResult(state.Results, MakeResult(8, "msdsname", c.stored));
    EXPECT_EQ(state.GetOutput(6), c.name) << c.stored;
    EXPECT_EQ(state.GetOutput(3), c.language) << c.stored;
  }
  // a language button of its own decides over the one beside the name
  AddResult(state.Results, MakeResult(8, "msdsname", R"({"edt":"Směs E","lng":"EN"})"));
  AddResult(state.Results, MakeResult(8, "msdslanguage", R"({"lng":"DE"})"));
  EXPECT_EQ(state.GetOutput(3), "DE");
}

TEST_F(ClassWizardStateTest, FinishNeedsTheSettingAndAResult) {
  state.SendRequest();
  Answer(ServerAnswer());
  // FinishResult gives 1 to accept and 2 to cancel. The setting, the button and the content are
  // all looked at, and each of the three can cancel on its own.
  AddResult(state.Results, MakeResult(8, "msdssetting", "[0]"));
  EXPECT_EQ(state.FinishResult(103), 2) << "[0] cancels even with classifications";
  AddResult(state.Results, MakeResult(8, "msdssetting", "[1]"));
  EXPECT_EQ(state.FinishResult(102), 2) << "the Cancel button";
  EXPECT_EQ(state.FinishResult(103), 1);
  // Empties only the parsed list; the setting stays [1], so the 2 that follows comes from the
  // missing content.
  state.Classification.classifications.clear();
  EXPECT_EQ(state.FinishResult(103), 2);
  AddResult(state.Results, MakeResult(7, "euh", R"(["EUH066"])"));
  EXPECT_EQ(state.FinishResult(103), 1) << "an EUH statement is enough";
}

TEST_F(ClassWizardStateTest, ALanguageChangeRequestsAgain) {
  // Set without showing a page. The panel msdstemplate has to be listed, or ShowPanelResult would
  // ignore the cleared choice and the old [3] would remain.
  page.Panels = {"qe:msdsrev", "qe:msdstis", "q:msdstemplate"};
  page.Answers["msdstemplate"] = "[3]";
  const size_t before = sender.Requests.size();
  state.AnswerChanged(MakeResult(8, "msdsrev", R"({"edt":"1.1","lng":"EN"})"));
  EXPECT_EQ(state.Classification.lang, "EN");
  EXPECT_EQ(sender.Requests.size(), before + 1);
  EXPECT_EQ(page.Answers["msdstemplate"], "[]") << "the template choice is cleared";
  EXPECT_EQ(ResultText(GetResultByName(state.Results, "msdstis")), R"({"edt":"","edt2":""})");
  state.AnswerChanged(MakeResult(8, "msdsrev", R"({"edt":"1.1","lng":"EN"})"));
  EXPECT_EQ(sender.Requests.size(), before + 1) << "the same language changes nothing";
}

TEST_F(ClassWizardStateTest, AnswerChangesOfTheButtonsAndTheMode) {
  state.SendRequest();
  Answer(ServerAnswer());
  // The numbers combine a choice with a flag: 1000 more than the choice sets OwnTemplate. So 1001
  // on btnblock is choice 1, report kind 0, and 1000 on btnblock1 is choice 0, kind 1. Choice 0 of
  // btnblock means retry with or without the flag.
  EXPECT_EQ(state.AnswerChanged(MakeResult(8, "btnblock", "0")).Action, TWizardAction::waRetry);
  EXPECT_EQ(state.AnswerChanged(MakeResult(8, "btnblock", "1000")).Action, TWizardAction::waRetry);
  TWizardActionRequest r = state.AnswerChanged(MakeResult(8, "btnblock", "1001"));
  EXPECT_EQ(r.Action, TWizardAction::waReport);
  EXPECT_EQ(r.ReportKind, 0);
  EXPECT_TRUE(r.OwnTemplate);
  r = state.AnswerChanged(MakeResult(8, "btnblock1", "1000"));
  EXPECT_EQ(r.ReportKind, 1);
  EXPECT_TRUE(r.OwnTemplate);
  EXPECT_EQ(state.AnswerChanged(MakeResult(8, "btnblock1", "1")).ReportKind, 2);
  EXPECT_EQ(state.AnswerChanged(MakeResult(8, "btnblock2", "0")).ReportKind, 3);
  EXPECT_EQ(state.AnswerChanged(MakeResult(8, "btnblock2", "1")).Action, TWizardAction::waNone);
  EXPECT_EQ(state.AnswerChanged(MakeResult(7, "btnp", "0")).Action, TWizardAction::waPickP);
  EXPECT_EQ(state.AnswerChanged(MakeResult(7, "btneuh", "0")).Action, TWizardAction::waPickEUH);
  EXPECT_EQ(state.AnswerChanged(MakeResult(1, "createmsds", "1")).Action, TWizardAction::waNone);
  EXPECT_FALSE(state.CreateSDS);
  AddResult(state.Results, MakeResult(3, "p3", "1"));
  state.AnswerChanged(MakeResult(1, "guide", "1"));
  EXPECT_EQ(IndexOfResult(state.Results, "p3"), -1) << "a mode change drops the answers of pages 2 to 4";
  EXPECT_FALSE(state.HaveResult);
  state.HaveResult = true;
  state.AnswerChanged(MakeResult(3, "p3", "0"));
  EXPECT_FALSE(state.HaveResult) << "an answer of page 3 makes the classification stale";
}

TEST_F(ClassWizardStateTest, PageEightRowsFollowTheSettingAndRedirect) {
  state.CurrentPage = 8;
  state.ShowPage(8);
  EXPECT_EQ(page.Panels, (std::vector<std::string>{"qe:msdsname", "redirect:msdslanguage>msdsname", "qcb:msdssetting"}));
  // The row marked msds depends on CreateSDS: msdsname goes, while the redirect to it is still
  // asked for. The list then holds no panels of the first showing, because ShowPage has the page
  // cleared first.
  state.CreateSDS = false;
  state.ShowPage(8);
  EXPECT_EQ(page.Panels, (std::vector<std::string>{"redirect:msdslanguage>msdsname", "qcb:msdssetting"}));
  // Answers are filled in even without a panel: the name comes from the item, and msdsrev, which
  // has no row here at all, starts at 0.1 with the language given to Start.
  EXPECT_EQ(ResultText(GetResultByName(state.Results, "msdsname")), "Směs A");
  EXPECT_EQ(ResultText(GetResultByName(state.Results, "msdsrev")), R"({"edt":"0.1","lng":"CZ"})");
}

TEST_F(ClassWizardStateTest, RowsFillTheirValuesFromTheItem) {
  // The row names its item fields in f, and the state adds their values as fv in the same order.
  // The item has no ph, so its place holds an empty text rather than being dropped.
  rows[1].push_back(Row(1, "phinfo", 2, "qinfo", {{"t1", "pH: %"}, {"f", {"nazev_prod", "ph"}}}));
  state.ShowPage(1);
  EXPECT_EQ(json::parse(page.LastRow)["fv"], json::parse(R"(["Směs A",""])"));
}

}  // namespace
}  // namespace ulvek::test
