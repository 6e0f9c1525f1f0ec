// After the program's own start against the stand-in server, the library
// sheet's classify button opens the classification wizard over the sheet and
// its composition: the pages come in order, the server's classification
// shows on page 5, a statement is picked on page 7, the protocol preview is
// handed to the report window, and Finish hands the outputs back to the
// editor. Screenshots of pages 1, 5, 7 and 8 go to the artefacts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>

#include "controls/UlvekCheckBox.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekScrollBox.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/text/Utf8Qt.h"
#include "editors/ItemForm.h"
#include "hazard/wizard/ClassWizardForm.h"
#include "platform/SeamOverride.h"
#include "server/RecordDocuments.h"
#include "server/ServerRequests.h"
#include "server/ThreadPool.h"
#include "server/WizardPreviews.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/EditListDriver.h"
#include "tests/shell/ItemEditorDriver.h"
#include "tests/support/Artefacts.h"
#include "views/widgets/EditorRegistry.h"
#include "views/widgets/GridView.h"
#include "views/widgets/TableViewForm.h"
#include "tests/support/TestScope.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

constexpr int64_t kWizardLibrarySheet = 3890001;

// The report window as the wizard's previews see it: records what it was given.
class TRecordingWizardPreviews final : public IWizardPreviews {
 public:
  struct TShown {
    TWizardReportKind Kind;
    json Document;
    QString Template;
    RawUTF8 Language;
  };
  std::vector<TShown> Shown;
  bool ShowWizardPreview(QObject*, TWizardReportKind kind, const json& document, const QString& templatePath,
                         const RawUTF8& language) override {
    Shown.push_back({kind, document, templatePath, language});
    return true;
  }
};

// The wizard's dialog on screen and the wizard behind it.
struct TWizardOnScreen {
  TUlvekQuery* Dialog = nullptr;
  TClassWizardFrm* Wizard = nullptr;
};

TWizardOnScreen FindWizardOnScreen() {
  TWizardOnScreen found;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* q = qobject_cast<TUlvekQuery*>(w); q && q->isVisible() && q->findChild<TUlvekScrollBox*>("cPanel"))
      found.Dialog = q;
    if (auto* wizard = qobject_cast<TClassWizardFrm*>(w)) found.Wizard = wizard;
  }
  return found;
}

// The windows on screen when the wizard did not come (closed, so that the test goes on).
QStringList& WindowsInsteadOfWizard() {
  static QStringList windows;
  return windows;
}

// Runs the action once the wizard's dialog is shown (from inside its modal loop).
void OnWizardShown(std::function<void(TWizardOnScreen)> action, int waitMs = 20000) {
  QTimer::singleShot(20, TestScope(), [action = std::move(action), waitMs]() mutable {
    const TWizardOnScreen on = FindWizardOnScreen();
    if (!on.Dialog || !on.Wizard) {
      if (waitMs > 0) {
        OnWizardShown(std::move(action), waitMs - 20);
        return;
      }
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* q = qobject_cast<TUlvekQuery*>(w); q && q->isVisible()) {
          WindowsInsteadOfWizard() << q->HeaderText + " | " + q->MessageText + (q->TextLabel ? q->TextLabel->text() : "");
          q->close();
        }
      return;
    }
    QPointer<TUlvekQuery> guard(on.Dialog);
    action(on);
    // a failing test cannot leave the wizard open
    QTimer::singleShot(0, TestScope(), [guard] {
      if (guard && guard->isVisible()) guard->close();
    });
  });
}

void PressWizardButton(TUlvekQuery* dialog, size_t index) {
  ASSERT_LT(index, dialog->Buttons.size());
  QTest::mouseClick(dialog->Buttons[index], Qt::LeftButton, {}, QPoint(5, 5));
}

template <class T>
std::vector<T*> PanelsOfKind(TClassWizardFrm* wizard) {
  std::vector<T*> out;
  for (TUlvekListView* p : wizard->Panels.Panels())
    if (auto* k = qobject_cast<T*>(p)) out.push_back(k);
  return out;
}

class ClassWizardStartTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    if (HasFatalFailure()) return;
    LogInAsSampleAdministrator();
  }

  static bool OpenSheet(TMainForm& form, TDataModul& module, std::function<void(TItemForm*)> action) {
    return OpenLibrarySheetEditor(form, module, kWizardLibrarySheet, std::move(action));
  }
};

TEST_F(ClassWizardStartTest, TheWizardClassifiesTheSheetAndHandsTheOutputsToTheEditor) {
  bool connected = false, opened = false, wizardShown = false, classShown = false, closed = false;
  std::vector<int> pages;
  std::vector<bool> shots;
  QString firstStatus;
  int classPanels = 0, statementsOnSeven = 0;
  RawUTF8 pickedAnswer, editorClass, editorH;
  int wizardResult = -1;
  QString templateError;
  bool pickListShown = false, pickedShown = false;
  bool openAfterError = false;
  std::map<QString, QString> pickerTexts, pickerAnswers;
  auto previews = std::make_shared<TRecordingWizardPreviews>();
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    // the program's start connected the report window to the wizard
    connected = TSeam<IWizardPreviews>::Connected();
    TSeamOverride<IWizardPreviews> fake(previews);
    opened = OpenSheet(form, module, [&](TItemForm* editor) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(editor));
      ASSERT_TRUE(editor->btn_classm->isEnabled());
      OnWizardShown([&](TWizardOnScreen on) {
        wizardShown = true;
        TClassWizardFrm* wizard = on.Wizard;
        TUlvekQuery* dialog = on.Dialog;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        pages.push_back(wizard->CurrentPage());
        firstStatus = wizard->StatusLine();
        shots.push_back(SaveScreenshot(dialog, QStringLiteral("class-wizard-page1")));
        // forward to page 5, the pages in order
        for (int step = 0; step < 6 && wizard->CurrentPage() < 5; ++step) {
          PressWizardButton(dialog, 1);
          pages.push_back(wizard->CurrentPage());
        }
        classShown = QTest::qWaitFor([&] { return !PanelsOfKind<TUlvekListViewClassification>(wizard).empty(); }, 15000);
        classPanels = static_cast<int>(PanelsOfKind<TUlvekListViewClassification>(wizard).size());
        shots.push_back(SaveScreenshot(dialog, QStringLiteral("class-wizard-page5")));
        // page 7: the offered statements; one is picked
        for (int step = 0; step < 3 && wizard->CurrentPage() < 7; ++step) {
          PressWizardButton(dialog, 1);
          pages.push_back(wizard->CurrentPage());
        }
        for (TUlvekListViewChckList* list : PanelsOfKind<TUlvekListViewChckList>(wizard))
          statementsOnSeven += static_cast<int>(list->Checks.size());
        // the user picks a further P statement from their list: its row's box checked, then OK
        OnPickListShown([&](TvtForm* pick) {
          pickListShown = QTest::qWaitForWindowExposed(pick);
          auto* view = static_cast<QAbstractItemView*>(pick->vt);
          if (view->model() && view->model()->rowCount() > 0) {
            const QRect rect = view->visualRect(view->model()->index(0, 0));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 10, rect.center().y()));
          }
          SaveScreenshot(pick, QStringLiteral("class-wizard-pick-p"));
          QTest::mouseClick(pick->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
        });
        for (TUlvekListViewBtn* more : PanelsOfKind<TUlvekListViewBtn>(wizard))
          if (more->QuestionName == "btnp" && !more->Buttons.empty())
            QTest::mouseClick(more->Buttons[0], Qt::LeftButton, {}, QPoint(5, 5));
        if (TUlvekListView* p = wizard->Panels.FindByName("p")) {
          pickedAnswer = p->Answer;
          pickedShown = !p->isHidden();
        }
        shots.push_back(SaveScreenshot(dialog, QStringLiteral("class-wizard-page7")));
        PressWizardButton(dialog, 1);
        pages.push_back(wizard->CurrentPage());
        shots.push_back(SaveScreenshot(dialog, QStringLiteral("class-wizard-page8")));
        // the page-8 pickers show the names of the rows their ids point to
        for (const char* name : {"msdsproducer", "msdstis"})
          if (TUlvekListView* panel = wizard->Panels.FindByName(name)) {
            pickerAnswers[QString::fromLatin1(name)] = Utf8ToQ(panel->Answer);
            for (TUlvekEdit* edit : panel->findChildren<TUlvekEdit*>())
              pickerTexts[QString::fromLatin1(name) + QLatin1Char('/') + edit->objectName().section(QLatin1Char('_'), 0, 0)] =
                  edit->text();
          }
        // the protocol preview of page 8
        for (TUlvekListViewBtn* block : PanelsOfKind<TUlvekListViewBtn>(wizard))
          if (block->QuestionName == "btnblock" && block->Buttons.size() > 1)
            QTest::mouseClick(block->Buttons[1], Qt::LeftButton, {}, QPoint(5, 5));
        // a template the server cannot deliver: error 23 with its name, the wizard stays open
        peer->SetFault(peer::TFault::Status503);
        OnNextDialog(
            [&](TUlvekQuery* d) {
              templateError = (d->TextLabel ? d->TextLabel->text() : QString()) + d->MessageText + d->HTMLText;
              if (!d->Buttons.empty()) QTest::mouseClick(d->Buttons.front(), Qt::LeftButton, {}, QPoint(5, 5));
            },
            dialog, 20000);
        for (TUlvekListViewBtn* block : PanelsOfKind<TUlvekListViewBtn>(wizard))
          if (block->QuestionName == "btnblock2" && !block->Buttons.empty())
            QTest::mouseClick(block->Buttons[0], Qt::LeftButton, {}, QPoint(5, 5));
        peer->SetFault(peer::TFault::None);
        openAfterError = dialog->isVisible();
        // Finish
        PressWizardButton(dialog, 2);
        closed = QTest::qWaitFor([&] { return !dialog->isVisible(); }, 5000);
        wizardResult = wizard->ModalResult();
      });
      QTest::mouseClick(editor->btn_classm, Qt::LeftButton, {}, QPoint(5, 5));
      editorClass = editor->ItemRecord->GetObject(0).value("class", json()).dump();
      editorH = editor->ItemRecord->GetObject(0).value("h", json()).dump();
    });
  }));
  EXPECT_TRUE(connected) << "the start connects the wizard's previews";
  ASSERT_TRUE(opened) << "the library sheet did not open";
  ASSERT_TRUE(wizardShown) << "the classify button opened no wizard: "
                           << WindowsInsteadOfWizard().join(" / ").toStdString();
  EXPECT_TRUE(firstStatus.endsWith(QStringLiteral("1/8"))) << firstStatus.toStdString();
  ASSERT_GE(pages.size(), 5u);
  EXPECT_EQ(pages.front(), 1);
  for (size_t k = 1; k < pages.size(); ++k) EXPECT_GT(pages[k], pages[k - 1]) << "pages in order";
  EXPECT_EQ(pages.back(), 8);
  EXPECT_TRUE(classShown) << "no classification on page 5";
  EXPECT_GT(classPanels, 0);
  EXPECT_GT(statementsOnSeven, 0) << "page 7 offers the statements of the answer";
  EXPECT_TRUE(pickListShown) << "the P statements' pick list";
  EXPECT_NE(pickedAnswer, "[]");
  EXPECT_NE(pickedAnswer, "");
  EXPECT_TRUE(pickedShown);
  EXPECT_EQ(shots, std::vector<bool>(4, true));
  // the producer is the sheet's own (the editor hands it over as "producer"),
  // the information services come from the rows of the wizard's language
  EXPECT_EQ(pickerAnswers[QStringLiteral("msdsproducer")], QStringLiteral("[3840080]"));
  EXPECT_TRUE(pickerAnswers[QStringLiteral("msdstis")].contains(QStringLiteral("\"edt\":\"[3840030]\"")));
  EXPECT_EQ(pickerTexts[QStringLiteral("msdsproducer/fedit")], QStringLiteral("Chemie Vzorek a.s."))
      << pickerAnswers[QStringLiteral("msdsproducer")].toStdString();
  EXPECT_EQ(pickerTexts[QStringLiteral("msdstis/fedit")], QStringLiteral("Toxikologické informační středisko, Praha, CZ"))
      << pickerAnswers[QStringLiteral("msdstis")].toStdString();
  EXPECT_EQ(pickerTexts[QStringLiteral("msdstis/fedit2")], QStringLiteral("Vzorek s.r.o., Nováková"))
      << pickerAnswers[QStringLiteral("msdstis")].toStdString();
  ASSERT_EQ(previews->Shown.size(), 1u) << "the protocol preview";
  EXPECT_EQ(previews->Shown[0].Kind, TWizardReportKind::wrProtocol);
  EXPECT_TRUE(previews->Shown[0].Template.endsWith(QStringLiteral("classprotocol.xlsx")))
      << previews->Shown[0].Template.toStdString();
  EXPECT_TRUE(previews->Shown[0].Document.contains("class_list"));
  EXPECT_TRUE(templateError.contains(QStringLiteral("datasheet.xlsx"))) << templateError.toStdString();
  EXPECT_TRUE(openAfterError);
  EXPECT_TRUE(closed);
  EXPECT_EQ(wizardResult, TClassWizardFrm::kOk);
  EXPECT_NE(editorClass, "[]") << "the editor received the accepted classifications";
  EXPECT_NE(editorH, "null");
}

TEST_F(ClassWizardStartTest, RetryKeepsTheAnswersForTheNextRun) {
  bool firstShown = false, secondShown = false, retried = false, restored = false;
  int firstResult = -1;
  size_t keptAnswers = 0;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    TSeamOverride<IWizardPreviews> fake(std::make_shared<TRecordingWizardPreviews>());
    ASSERT_TRUE(OpenSheet(form, module, [&](TItemForm* editor) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(editor));
      // first run: no safety data sheet this time, then "keep the answers for later" on page 8
      OnWizardShown([&](TWizardOnScreen on) {
        firstShown = true;
        if (TUlvekListView* sds = on.Wizard->Panels.FindByName("createmsds"))
          if (QRadioButton* no = sds->getRadioButton(1)) QTest::mouseClick(no, Qt::LeftButton, {}, QPoint(4, 4));
        for (int step = 0; step < 8 && on.Wizard->CurrentPage() < 8; ++step) PressWizardButton(on.Dialog, 1);
        for (TUlvekListViewBtn* block : PanelsOfKind<TUlvekListViewBtn>(on.Wizard))
          if (block->QuestionName == "btnblock" && !block->Buttons.empty())
            QTest::mouseClick(block->Buttons[0], Qt::LeftButton, {}, QPoint(5, 5));
        retried = QTest::qWaitFor([&] { return !on.Dialog->isVisible(); }, 5000);
        firstResult = on.Wizard->ModalResult();
      });
      QTest::mouseClick(editor->btn_classm, Qt::LeftButton, {}, QPoint(5, 5));
      keptAnswers = editor->WizardResults.size();
      // second run: page 1 shows the answer of the first
      OnWizardShown([&](TWizardOnScreen on) {
        secondShown = true;
        if (TUlvekListView* sds = on.Wizard->Panels.FindByName("createmsds"))
          if (QRadioButton* no = sds->getRadioButton(1)) restored = no->isChecked();
        PressWizardButton(on.Dialog, 2);  // Cancel
      });
      QTest::mouseClick(editor->btn_classm, Qt::LeftButton, {}, QPoint(5, 5));
    }));
  }));
  ASSERT_TRUE(firstShown);
  EXPECT_TRUE(retried);
  EXPECT_EQ(firstResult, TClassWizardFrm::kRetry);
  EXPECT_GT(keptAnswers, 0u) << "the editor keeps the answers after Retry";
  ASSERT_TRUE(secondShown);
  EXPECT_TRUE(restored) << "the next run shows the kept answer";
}

TEST_F(ClassWizardStartTest, CancellingWhileTheServerIsSilentEndsTheJobAndALateAnswerIsDropped) {
  bool shown = false, waitedForPage = false, closed = false, editorAlive = false;
  int jobsWhilePending = -1, jobsAfter = -1;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    TThreadPool* pool = ServerServices().Pool;
    ASSERT_TRUE(pool);
    ASSERT_TRUE(OpenSheet(form, module, [&](TItemForm* editor) {
      OnWizardShown([&](TWizardOnScreen on) {
        shown = true;
        // the server holds the classification longer than the page waits for it
        peer->SetFault(peer::TFault::Hang, -1, 9000);
        if (TUlvekListView* guide = on.Wizard->Panels.FindByName("guide"))
          if (QRadioButton* automatic = guide->getRadioButton(1))
            QTest::mouseClick(automatic, Qt::LeftButton, {}, QPoint(4, 4));
        PressWizardButton(on.Dialog, 1);  // automatic mode: straight to page 5
        waitedForPage = on.Wizard->CurrentPage() == 5 && on.Wizard->State().Pending;
        jobsWhilePending = pool->Count();
        PressWizardButton(on.Dialog, 2);  // Cancel
        closed = QTest::qWaitFor([&] { return !on.Dialog->isVisible(); }, 3000);
      });
      QTest::mouseClick(editor->btn_classm, Qt::LeftButton, {}, QPoint(5, 5));
      // the wizard is gone; its job went with it, and nothing of it arrives any more
      QTest::qWait(500);
      jobsAfter = pool->Count();
      peer->SetFault(peer::TFault::None);
      editorAlive = editor->isVisible();
    }));
  }));
  ASSERT_TRUE(shown);
  EXPECT_TRUE(waitedForPage) << "page 5 was reached with the request pending";
  EXPECT_TRUE(closed);
  EXPECT_LT(jobsAfter, jobsWhilePending) << "the pending classification left the pool with the wizard";
  EXPECT_TRUE(editorAlive);
}

}  // namespace
}  // namespace ulvek::test
