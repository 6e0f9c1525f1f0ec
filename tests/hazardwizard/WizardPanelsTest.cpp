// The question panels of the classification wizard built from rows on a
// shown scroll box: the first answer of every kind, stored answers shown
// again, conditions, the cascading combos, the check list and the
// classification kind, and Esc closing the dialog with Cancel.

#include <gtest/gtest.h>

#include <QRadioButton>
#include <QScrollArea>
#include <QTest>
#include <memory>

#include "controls/HtmlLabel.h"
#include "controls/Themes.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekBaseForm.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "hazard/WizardAnswers.h"
#include "hazard/wizard/WizardPanels.h"
#include "tests/support/Artefacts.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// A classification as the wizard writes it into a generated row.
json SampleClassRow() {
  // Only pdur and pdop/post differ in what the panel makes of them: the pdur statements start
  // ticked, those of pdop and post start unticked. The code 4 comes back both as the panel's
  // QuestionName "4" and as "class" in its answer.
  TClassification c;
  c.code = 4;
  c.ctext = "Flam. Liq. 2";
  c.h = {{0, "H225", "Vysoce hořlavá kapalina a páry.", false, false}};
  c.pdur = {{0, "P210", "Chraňte před teplem.", false, false}, {0, "P233", "Uchovávejte obal těsně uzavřený.", false, false}};
  c.pdop = {{0, "P280", "Používejte ochranné rukavice.", false, false}};
  c.post = {{0, "P403", "Skladujte na dobře větraném místě.", false, false}};
  // This row has no "n", so the panel takes its name from the class code. "t" holds an escaped
  // line break, which the caption later shows as a comma: "Kategorie 2, bod vzplanutí".
  return {{"page", 5}, {"o", 0}, {"typ", "class"}, {"v", json::array({ClassificationToJSON(c)})},
          {"l", "Hořlavé kapaliny"}, {"t", "Kategorie 2&lt;br&gt;bod vzplanutí pod 23 °C"}};
}

// Answers of this kind list the statement codes. Two statements are the least with which the order
// of the row can be told from a stored order.
json ChecklistRow() {
  THPSentences s = {{1, "EUH066", "Opakovaná expozice může způsobit vysušení kůže.", true, false},
                    {2, "EUH208", "Obsahuje látku. Může vyvolat alergickou reakci.", true, false}};
  return {{"page", 7}, {"n", "euh"}, {"o", 1}, {"typ", "chlist"}, {"v", json::array({SentencesToJSON(s)})}};
}

// The panels sit in a window that is really shown, because isVisible() is false for every child of
// a hidden window. Members are destroyed in reverse order, so the list goes before the scroll area
// and the content widget it was built on.
class WizardPanelsTest : public ::testing::Test {
 protected:
  QScrollArea area;
  // SetUp hands this widget to the scroll area, which owns and deletes it from then on.
  QWidget* content = new QWidget;
  TUlvekObjectList list{content};
  // Collects the answer at each call of the change callback, in order, including a call made while
  // the panel is still being created.
  std::vector<RawUTF8> changes;
  // The reply to every condition. A test that wants a failed condition sets it before Make, since
  // the panel has its verdict as soon as it is made.
  bool conditionAnswer = true;

  void SetUp() override {
    area.resize(660, 600);
    content->resize(640, 1200);
    area.setWidget(content);
    area.show();
    // A failed assertion here ends SetUp, and GoogleTest then skips the test body, so no test
    // clicks into a window that never appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    // The handler ignores which panel and which condition it is asked about, so the content of a
    // row's "condition" does not matter in these tests.
    list.OnCondition = [this](TUlvekListView*, const RawUTF8&, RawUTF8&) { return conditionAnswer; };
  }

  // Passes the row as text, so parsing it belongs to what is tested. A kind or row that
  // CreateQuestion refuses gives null and never reaches the list.
  TUlvekListView* Make(const RawUTF8& typ, const json& row) {
    TUlvekListView* p = TUlvekListView::CreateQuestion(
        typ, content, &list, [this](TUlvekListView* panel) { changes.push_back(panel->Answer); }, row.dump());
    if (p) list.AddPanel(p);
    return p;
  }
};

// Checks the answer a panel has straight after creation, before any stored result or click. The
// panels pile up in one list and stay there for the screenshot at the end.
TEST_F(WizardPanelsTest, EveryKindAnswersFromItsRow) {
  struct TCase {
    const char* typ;
    json row;
    const char* answer;
  };
  // Combos answer with an array of one index per combo, so "qdbl" with a second combo starts at
  // "[0,0]". "qcb" gives 1 or 0 per box and takes its first ticks from "v1": {"1","0"} becomes
  // "[1,0]". "radio" answers with the bare index, or an empty text while no button is chosen.
  const TCase cases[] = {
      {"q", {{"n", "a"}, {"v", {"Ne", "Ano"}}}, "[0]"},
      {"q", {{"n", "a"}}, ""},                   // no combo without items
      {"q", {{"n", "a"}, {"v", "[]"}}, ""},
      {"q", {{"n", "a"}, {"v", nullptr}}, ""},
      {"q", {{"n", "a"}, {"v", "not an array"}}, ""},  // bad input: no combo, no answer
      {"q", {{"n", "a"}, {"v", {{{"k", 1}}}}}, "[0]"},  // an item that is no text shows as it stands
      {"radio", {{"n", "a"}, {"v", 5}, {"d", 0}}, ""},
      {"qcb", {{"n", "a"}, {"v", "x"}}, ""},
      {"chlist", {{"n", "a"}, {"v", {"not statements"}}}, "[]"},
      {"qdbl", {{"n", "a"}, {"v", {"-", "A"}}, {"t1", "Dále"}, {"v1", {"x", "y"}}}, "[0,0]"},
      {"qdbla", {{"n", "a"}, {"v", {"A", "B"}}, {"t1", "A:"}, {"v1", {"x"}}, {"t2", "B:"}, {"v2", {"y"}}}, "[0,0,0]"},
      {"qcb", {{"n", "a"}, {"v", {"Jedna", "Dvě"}}, {"v1", {"1", "0"}}}, "[1,0]"},
      {"radio", {{"n", "a"}, {"v", {"Ne", "Ano"}}, {"d", 1}}, "1"},
      {"radio", {{"n", "a"}, {"v", {"Ne", "Ano"}}, {"d", 7}}, ""},  // a default outside the buttons
      {"radio", {{"n", "a"}, {"v", {"Ne", "Ano"}}}, ""},
      {"qbtn", {{"n", "a"}, {"v", {"Protokol", "Náhled"}}}, ""},
      {"qe", {{"n", "a"}, {"v", {"Hodnota"}}}, ""},
      {"qe", {{"n", "a"}, {"v", {"Od"}}, {"t1", "Do"}}, R"({"edt":"","edt2":"","lng":""})"},
      {"qdate", {{"n", "a"}, {"v", {"Vydáno", "Revize"}}}, ""},
      {"qinfo", {{"n", "a"}, {"t", "Info"}, {"t1", "pH %"}, {"fv", {"12"}}}, "[1]"},
      {"chlist", ChecklistRow(), "[]"},
  };
  for (const TCase& c : cases) {
    TUlvekListView* p = Make(c.typ, c.row);
    // Even rows without usable items must give a panel; only its answer is empty. The assertion
    // also guards the dereference that follows.
    ASSERT_TRUE(p) << c.typ;
    EXPECT_EQ(p->Answer, c.answer) << c.typ << " " << c.row.dump();
  }
  EXPECT_FALSE(Make("caption", {{"n", "x"}})) << "a caption is no panel";
  EXPECT_FALSE(Make("Radio", {{"n", "x"}})) << "kinds are matched exactly";
  // A row must be a JSON object. Text that does not parse and a valid array are both refused with
  // null.
  EXPECT_FALSE(TUlvekListView::CreateQuestion("q", content, &list, {}, "not json"));
  EXPECT_FALSE(TUlvekListView::CreateQuestion("q", content, &list, {}, "[1]"));
  EXPECT_TRUE(SaveScreenshot(&area, QStringLiteral("wizard-panels-kinds")));
}

// Feeds a stored answer to a fresh panel and expects the same answer back from GetResult.
TEST_F(WizardPanelsTest, StoredAnswersRoundTrip) {
  struct TCase {
    const char* typ;
    json row;
    const char* stored;
  };
  // Each stored answer differs from the one the panel starts with, such as "[2]" against "[0]" or
  // radio "1" against the default 0. A SetResult that did nothing would therefore fail in every
  // case.
  const TCase cases[] = {
      {"q", {{"n", "a"}, {"page", 3}, {"v", {"A", "B", "C"}}}, "[2]"},
      {"qdbla", {{"n", "a"}, {"page", 3}, {"v", {"A", "B"}}, {"t1", "A:"}, {"v1", {"x", "z"}}, {"t2", "B:"}, {"v2", {"y"}}}, "[1,0,0]"},
      {"qcb", {{"n", "a"}, {"page", 3}, {"v", {"Jedna", "Dvě"}}}, "[0,1]"},
      {"radio", {{"n", "a"}, {"page", 1}, {"v", {"Ne", "Ano"}}, {"d", 0}}, "1"},
      {"qe", {{"n", "a"}, {"page", 8}, {"v", {"Hodnota"}}}, "1.2"},
      {"qe", {{"n", "a"}, {"page", 8}, {"v", {"Od"}}, {"t1", "Do"}}, R"({"edt":"1","edt2":"2","lng":"EN"})"},
      {"qdate", {{"n", "a"}, {"page", 8}, {"v", {"Vydáno"}}}, R"(["01/02/2026"])"},
      {"chlist", ChecklistRow(), R"(["EUH208"])"},
  };
  for (const TCase& c : cases) {
    TUlvekListView* p = Make(c.typ, c.row);
    ASSERT_TRUE(p) << c.typ;
    const int page = c.row.value("page", 0);
    // The result is named "a" in every case, though the check list's row is named "euh". Only the
    // answer text and the page are compared below, so the name plays no part.
    p->SetResult(MakeResult(page, "a", c.stored));
    const TWizardResult r = p->GetResult();
    EXPECT_EQ(ResultText(r), ResultText(MakeResult(page, "a", c.stored))) << c.typ;
    EXPECT_EQ(r.page, page) << c.typ;
  }
}

TEST_F(WizardPanelsTest, StoredAnswersThatDoNotFitLeaveTheDefaults) {
  TUlvekListView* q = Make("q", {{"n", "q"}, {"page", 2}, {"v", {"A", "B"}}});
  // Two numbers for a panel with one combo. The answer is refused as a whole, although its first
  // index, 1, would have fitted.
  q->SetResult(MakeResult(2, "q", "[1,1]"));
  EXPECT_EQ(q->Answer, "[0]") << "another number of items";
  q->SetResult(MakeResult(2, "q", "[7]"));
  EXPECT_EQ(q->Answer, "[0]") << "an index the combo does not have";
  TUlvekListView* r = Make("radio", {{"n", "r"}, {"page", 2}, {"v", {"A", "B"}}, {"d", 0}});
  // Two buttons allow only 0 and 1, so 5 leaves the row's default button 0 chosen.
  r->SetResult(MakeResult(2, "r", "5"));
  EXPECT_EQ(r->Answer, "0");
  TUlvekListView* c = Make("qcb", {{"n", "c"}, {"page", 2}, {"v", {"A"}}});
  c->SetResult(MakeResult(2, "c", "broken"));
  EXPECT_EQ(c->Answer, "[0]");
  // The cast relies on the kind text: "class" makes a TUlvekListViewClassification. The same holds
  // for the other casts in these tests, which must match the kind passed to Make.
  auto* k = static_cast<TUlvekListViewClassification*>(Make("class", SampleClassRow()));
  // A class answer is a JSON object, so an array is valid JSON of the wrong shape.
  k->SetResult(MakeResult(5, "4", "[1]"));
  EXPECT_TRUE(k->ValidCheck->Checked()) << "a class answer that does not read keeps the defaults";
  // A row whose classification cannot be read still gives a panel, marked by Readable being false.
  // Check that flag as well as the pointer before using the boxes.
  TUlvekListView* broken = Make("class", {{"page", 5}, {"v", {"no classification"}}});
  ASSERT_TRUE(broken);
  EXPECT_FALSE(static_cast<TUlvekListViewClassification*>(broken)->Readable);
}

TEST_F(WizardPanelsTest, AFailedConditionHidesThePanelAndGivesNoAnswer) {
  // Must come before Make, which already settles whether the panel is shown.
  conditionAnswer = false;
  TUlvekListView* p = Make("radio", {{"n", "hidden"}, {"page", 2}, {"v", {"A", "B"}}, {"d", 1}, {"condition", {{"ph", 1}}}});
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->ConditionHolds);
  EXPECT_TRUE(p->isHidden());
  // The panel itself still holds the default from "d". Only GetResult holds it back, by returning
  // a result with an empty name and page 0.
  EXPECT_EQ(p->Answer, "1");
  EXPECT_TRUE(p->GetResult().name.empty());
  EXPECT_EQ(p->GetResult().page, 0);
  // The stored "0" differs from the hidden panel's own "1", so the last check would notice if the
  // hidden default got into the results.
  TWizardResults results{MakeResult(2, "hidden", "0")};
  AddResult(results, p->GetResult());
  EXPECT_EQ(ResultText(results[0]), "0") << "the stored answer stays";
}

TEST_F(WizardPanelsTest, TheCascadeShowsTheNextComboOnlyAfterAChoice) {
  // Item 0 of a combo counts as no choice and keeps the next combo hidden. "t1" and "v1" give the
  // second combo, "t2" and "v2" the third.
  auto* p = static_cast<TUlvekListViewDBLCmb*>(
      Make("qdbl", {{"n", "d"}, {"page", 3}, {"v", {"-", "Ano"}}, {"t1", "Které?"}, {"v1", {"-", "x", "y"}},
                    {"t2", "Dále?"}, {"v2", {"a", "b"}}}));
  ASSERT_EQ(p->Combos.size(), 3u);
  EXPECT_EQ(changes.size(), 1u) << "the first answer is told while the panel is made";
  EXPECT_TRUE(p->Combos[1]->isHidden());
  EXPECT_TRUE(p->Combos[2]->isHidden());
  const int collapsed = p->height();
  // The choice is made as a user makes it: the click opens the popup, and ClickRow(1) picks "Ano".
  // The popup is checked first because the next line dereferences it.
  QTest::mouseClick(p->Combos[0], Qt::LeftButton, {}, QPoint(10, 5));
  ASSERT_TRUE(p->Combos[0]->Menu()->PopupWindow());
  p->Combos[0]->Menu()->PopupWindow()->ClickRow(1);
  EXPECT_FALSE(p->Combos[1]->isHidden());
  EXPECT_EQ(p->Combos[1]->ItemIndex(), 0);
  EXPECT_TRUE(p->Combos[2]->isHidden()) << "combo 1 shows item 0";
  EXPECT_GT(p->height(), collapsed);
  EXPECT_EQ(p->Answer, "[1,0,0]") << "hidden combos answer too";
  EXPECT_EQ(changes.back(), "[1,0,0]");
  // Every index exists, 2 among the three items of "v1" and 1 among the two of "v2", and neither
  // of the first two combos is at item 0, so all three are shown.
  p->SetResult(MakeResult(3, "d", "[1,2,1]"));
  EXPECT_EQ(p->Answer, "[1,2,1]");
  EXPECT_FALSE(p->Combos[2]->isHidden());
  // All three indexes are in range, but the first is 0. That hides the second combo and puts it
  // back to 0, which does the same to the third, so "[0,2,1]" becomes "[0,0,0]".
  p->SetResult(MakeResult(3, "d", "[0,2,1]"));
  EXPECT_TRUE(p->Combos[1]->isHidden());
  EXPECT_EQ(p->Answer, "[0,0,0]") << "a hidden combo goes back to item 0";
}

TEST_F(WizardPanelsTest, AnEmptyCheckListIsHiddenAndATickAnswers) {
  auto* p = static_cast<TUlvekListViewChckList*>(Make("chlist", ChecklistRow()));
  ASSERT_EQ(p->Checks.size(), 2u);
  // An empty stored list hides the whole panel, and a later list with codes brings it back.
  p->SetResult(MakeResult(7, "euh", "[]"));
  EXPECT_TRUE(p->isHidden());
  // The stored order is the reverse of the row's. The answer keeps the row's order, while the
  // boxes are placed in the stored one.
  p->SetResult(MakeResult(7, "euh", R"(["EUH208","EUH066"])"));
  EXPECT_FALSE(p->isHidden());
  EXPECT_EQ(p->Answer, R"(["EUH066","EUH208"])");
  // Checks is indexed in row order whatever the display order, so index 1 is EUH208, the code
  // stored first.
  EXPECT_LT(p->Checks[1]->y(), p->Checks[0]->y()) << "shown in the stored order";
  // The click takes the tick off EUH066, and the new answer must reach both the panel and the
  // callback.
  QTest::mouseClick(p->Checks[0], Qt::LeftButton, {}, QPoint(6, 6));
  EXPECT_EQ(p->Answer, R"(["EUH208"])");
  EXPECT_EQ(changes.back(), R"(["EUH208"])");
}

TEST_F(WizardPanelsTest, AClassificationStartsWithItsDefaultsAndCollapses) {
  auto* p = static_cast<TUlvekListViewClassification*>(Make("class", SampleClassRow()));
  ASSERT_TRUE(p && p->Readable);
  EXPECT_EQ(p->QuestionName, "4");
  EXPECT_TRUE(p->ValidCheck->Checked());
  ASSERT_EQ(p->PdurChecks.size(), 2u);
  EXPECT_TRUE(p->PdurChecks[0]->Checked() && p->PdurChecks[1]->Checked());
  EXPECT_FALSE(p->PdopChecks[0]->Checked());
  EXPECT_FALSE(p->PostChecks[0]->Checked());
  // An empty result stands for nothing stored yet. The answer is then put together from the boxes
  // as they start.
  p->SetResult({});
  EXPECT_EQ(p->Answer, R"({"class":4,"valid":1,"pdop":[],"pdur":["P210","P233"],"post":[]})");
  EXPECT_TRUE(changes.empty()) << "the classification kind tells nobody";
  EXPECT_EQ(p->height(), p->CollapsedHeight);
  EXPECT_FALSE(p->ExpandButton->isHidden());
  EXPECT_TRUE(p->CaptionText->Text().contains(QStringLiteral("Kategorie 2, bod vzplanutí")));
  QTest::mouseClick(p->ExpandButton, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(p->height(), p->ExpandedHeight);
  EXPECT_GT(p->ExpandedHeight, p->CollapsedHeight);
  EXPECT_TRUE(SaveScreenshot(&area, QStringLiteral("wizard-panels-class")));
  // Clearing the validity box changes only "valid" to 0; the ticked pdur codes stay in the answer.
  QTest::mouseClick(p->ValidCheck, Qt::LeftButton, {}, QPoint(6, 6));
  EXPECT_EQ(p->Answer, R"({"class":4,"valid":0,"pdop":[],"pdur":["P210","P233"],"post":[]})");
  // restored from a stored answer: that answer stands until a tick
  auto* q = static_cast<TUlvekListViewClassification*>(Make("class", SampleClassRow()));
  // Reverses the default of the validity box and of the boxes checked below, so none of those
  // checks can pass on defaults alone.
  const RawUTF8 stored = R"({"class":4,"valid":0,"pdop":["P280"],"pdur":[],"post":[]})";
  q->SetResult(MakeResult(5, "4", stored));
  EXPECT_FALSE(q->ValidCheck->Checked());
  EXPECT_TRUE(q->PdopChecks[0]->Checked());
  EXPECT_FALSE(q->PdurChecks[0]->Checked());
  EXPECT_EQ(ResultText(q->GetResult()), ResultText(MakeResult(5, "4", stored)));
  // Folds the first panel while the second lies under it in the same list. The second must follow
  // at once, with the first panel's top margin as the gap.
  QTest::mouseClick(p->ExpandButton, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(p->height(), p->CollapsedHeight);
  EXPECT_EQ(q->y(), p->y() + p->height() + p->contentsMargins().top()) << "the panels below moved up";
}

// What lies below a collapsed classification is not shown until the user
// expands it, yet the expanded height and the statements' look are those of
// shown controls: the boxes wear the theme's font as a themed box does.
TEST_F(WizardPanelsTest, ACollapsedClassificationShowsItsFurtherStatementsOnlyWhenExpanded) {
  auto* p = static_cast<TUlvekListViewClassification*>(Make("class", SampleClassRow()));
  ASSERT_TRUE(p && p->Readable);
  p->SetResult({});
  // Everything under the pdur group belongs to the folded part, including the caption text at the
  // very bottom.
  QWidget* below[] = {p->PdopCaption, p->PdopChecks[0], p->PostCaption, p->PostChecks[0], p->CaptionText};
  // isVisible() needs the window and the panel to be shown as well. The next loop proves that they
  // are, so false here means that the control itself is out of sight.
  for (QWidget* w : below) EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
  for (QWidget* w : {static_cast<QWidget*>(p->ValidCheck), static_cast<QWidget*>(p->HText),
                     static_cast<QWidget*>(p->PdurCaption), static_cast<QWidget*>(p->PdurChecks[1])})
    EXPECT_TRUE(w->isVisible()) << w->metaObject()->className();
  // The hidden caption must already have its full text height while collapsed, because
  // ExpandedHeight is worked out from it before the first expansion.
  EXPECT_EQ(p->CaptionText->height(), p->CaptionText->TextHeight());
  EXPECT_EQ(p->ExpandedHeight, p->CaptionText->y() + p->CaptionText->height() + 1) << "the caption at the bottom counts";
  EXPECT_GT(p->CaptionText->y(), p->PostChecks[0]->y());

  // A box outside any panel, themed directly, is the yardstick, so the comparison holds whatever
  // theme is active.
  TUlvekCheckBox themed;
  ApplyThemeToControls(ActiveTheme(), {&themed}, {});
  EXPECT_EQ(p->PdurChecks[0]->font().family(), themed.font().family());
  EXPECT_EQ(p->PdurChecks[0]->font().pointSizeF(), themed.font().pointSizeF());
  EXPECT_EQ(p->PdurChecks[0]->ImageColor, themed.ImageColor);
  EXPECT_EQ(p->PdurChecks[0]->CheckBackGroundColor, themed.CheckBackGroundColor);

  QTest::mouseClick(p->ExpandButton, Qt::LeftButton, {}, QPoint(5, 5));
  for (QWidget* w : below) EXPECT_TRUE(w->isVisible()) << w->metaObject()->className();
  // Possible only while expanded. P280 joins "pdop", and the other groups keep their defaults.
  QTest::mouseClick(p->PdopChecks[0], Qt::LeftButton, {}, QPoint(6, 6));
  EXPECT_EQ(p->Answer, R"({"class":4,"valid":1,"pdop":["P280"],"pdur":["P210","P233"],"post":[]})");
  QTest::mouseClick(p->ExpandButton, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(p->height(), p->CollapsedHeight);
  for (QWidget* w : below) EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
  EXPECT_TRUE(p->PdopChecks[0]->Checked()) << "the tick stays while folded";
}

TEST_F(WizardPanelsTest, TheListFindsRestacksAndFrees) {
  TUlvekListView* a = Make("radio", {{"n", "a"}, {"o", 1}, {"v", {"A", "B"}}});
  TUlvekListView* b = Make("qinfo", {{"n", "b"}, {"o", 2}, {"t", "Info"}});
  EXPECT_EQ(list.FindByName("b"), b);
  EXPECT_EQ(list.FindByOrder(1), a);
  EXPECT_EQ(list.FindByName("zz"), nullptr);
  // Resizing a panel does not by itself place the ones below; RestackAfter does that, starting
  // from the given panel.
  a->resize(a->width(), 150);
  list.RestackAfter(a);
  EXPECT_EQ(b->y(), a->y() + 150 + a->contentsMargins().top());
  // QPointer turns null once its object is destroyed. No event loop runs between Delete and the
  // check, so the panel must be freed at once, and the plain pointer must not be used afterwards.
  QPointer<TUlvekListView> guard(a);
  list.Delete(0);
  EXPECT_TRUE(guard.isNull()) << "removing a panel frees it";
  // With the first panel gone the remaining one moves to the top, at y 6.
  list.RestackAll();
  EXPECT_EQ(b->y(), 6);
}

TEST_F(WizardPanelsTest, EscapeInAPanelClosesTheDialogWithCancel) {
  TUlvekBaseForm dialog(nullptr);
  // The host belongs to the dialog, which deletes it. The list is declared after the dialog and so
  // is destroyed first.
  auto* host = new QWidget(&dialog);
  host->resize(600, 300);
  TUlvekObjectList own(host);
  TUlvekListView* p = TUlvekListView::CreateQuestion("qe", host, &own, {}, R"({"n":"e","v":["Hodnota"]})");
  ASSERT_TRUE(p);
  own.AddPanel(p);
  // Starts from 0, so the 2 found at the end can only come from the Escape key.
  dialog.SetModalResult(0);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  auto* edit = p->findChild<TUlvekEdit*>();
  ASSERT_TRUE(edit);
  edit->setFocus();
  // The key goes to the edit and not to the dialog, so the test fails if the edit or the panel
  // keeps Escape to itself.
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_EQ(dialog.ModalResult(), 2);
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace ulvek::test

namespace ulvek::test {
namespace {

// Relayout is called by hand after each resize, and the checks run at the built width, then wider,
// then much narrower.
TEST_F(WizardPanelsTest, AResizedClassificationKeepsItsStatementsUnderTheirGroupCaptions) {
  auto* p = static_cast<TUlvekListViewClassification*>(Make("class", SampleClassRow()));
  ASSERT_TRUE(p && p->Readable);
  p->SetResult({});
  QTest::mouseClick(p->ExpandButton, Qt::LeftButton, {}, QPoint(5, 5));
  const auto overlaps = [](QWidget* a, QWidget* b) { return a->geometry().intersects(b->geometry()); };
  const int before = p->PdopChecks[0]->y(), expandedBefore = p->height();
  // at the same width nothing moves
  std::vector<QRect> built;
  // Takes direct children only, so all rectangles share the panel's coordinates. findChildren
  // gives them in the same order both times, which lets the two lists be compared item by item.
  for (QWidget* w : p->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) built.push_back(w->geometry());
  p->Relayout();
  std::vector<QRect> again;
  for (QWidget* w : p->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) again.push_back(w->geometry());
  EXPECT_EQ(again, built);
  p->resize(p->width() + 120, p->height());
  p->Relayout();
  EXPECT_FALSE(overlaps(p->PdopChecks[0], p->PdopCaption)) << "the first box of a group stays below its caption";
  EXPECT_FALSE(overlaps(p->PostChecks[0], p->PostCaption));
  EXPECT_EQ(p->PdopChecks[0]->y(), before) << "one-line captions keep their places";
  EXPECT_EQ(p->height(), expandedBefore) << "still expanded";
  // much narrower: captions wrap, nothing overlaps, the panel grows
  p->resize(260, p->height());
  p->Relayout();
  // The controls in their order from top to bottom; the loop below relies on it.
  std::vector<QWidget*> stacked{p->ValidCheck, p->HText, p->PdurCaption};
  for (auto* b : p->PdurChecks) stacked.push_back(b);
  stacked.push_back(p->PdopCaption);
  for (auto* b : p->PdopChecks) stacked.push_back(b);
  stacked.push_back(p->PostCaption);
  for (auto* b : p->PostChecks) stacked.push_back(b);
  stacked.push_back(p->CaptionText);
  // Starts at 1 because each control is compared with the one before it. A control at y 20 with
  // height 18 lets the next begin at 38 or lower.
  for (size_t i = 1; i < stacked.size(); ++i)
    EXPECT_GE(stacked[i]->y(), stacked[i - 1]->y() + stacked[i - 1]->height()) << "control " << i;
  EXPECT_EQ(p->height(), p->ExpandedHeight);
  EXPECT_LE(p->CaptionText->geometry().bottom(), p->height());
  QTest::mouseClick(p->ExpandButton, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(p->height(), p->CollapsedHeight);
  // CollapsedHeight must have been worked out again for the narrow width, or folding would cut off
  // the pdur statements, which take more room once they wrap.
  EXPECT_GT(p->CollapsedHeight, p->PdurChecks.back()->geometry().bottom());
}

}  // namespace
}  // namespace ulvek::test
