// After the program's own start against the stand-in server, the library
// sheet's classify button opens the classification wizard over the sheet and
// its composition: the pages come in order, the server's classification
// shows on page 5, a statement is picked on page 7, the protocol preview is
// handed to the report window, and Finish hands the outputs back to the
// editor. Screenshots of pages 1, 5, 7 and 8 go to the artefacts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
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
#include "tests/shell/ReportDialogDriver.h"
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

// A box on a PDF page in points, from the top left.
struct TPdfBox {
  QString Text;
  QRectF Box;
};

// The words of a PDF's first page (pdftotext -bbox).
std::vector<TPdfBox> PdfWords(const QString& pdf) {
  std::vector<TPdfBox> out;
  const QString xml = PdfFileText(pdf, {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                        QStringLiteral("-l"), QStringLiteral("1")});
  static const QRegularExpression word(
      QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
  for (auto it = word.globalMatch(xml); it.hasNext();) {
    const auto m = it.next();
    out.push_back({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                         QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
  }
  return out;
}

// The pictures of a PDF's first page (pdftohtml -xml at zoom 1, in points).
std::vector<QRectF> PdfPictures(const QString& pdf, const QString& workBase) {
  QProcess p;
  p.start(QStringLiteral("pdftohtml"), {QStringLiteral("-xml"), QStringLiteral("-q"), QStringLiteral("-zoom"),
                                        QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("1"),
                                        QStringLiteral("-l"), QStringLiteral("1"), pdf, workBase});
  std::vector<QRectF> out;
  if (!p.waitForStarted(10000)) return out;
  p.waitForFinished(30000);
  QFile file(workBase + QStringLiteral(".xml"));
  if (!file.open(QIODevice::ReadOnly)) return out;
  const QString xml = QString::fromUtf8(file.readAll());
  static const QRegularExpression image(
      QStringLiteral("<image top=\"(-?\\d+)\" left=\"(-?\\d+)\" width=\"(\\d+)\" height=\"(\\d+)\""));
  for (auto it = image.globalMatch(xml); it.hasNext();) {
    const auto m = it.next();
    out.emplace_back(m.captured(2).toDouble(), m.captured(1).toDouble(), m.captured(3).toDouble(),
                     m.captured(4).toDouble());
  }
  return out;
}

// What a user of the Czech program sees of the wizard, and what its protocol
// and Finish leave behind: the classification of page 5 in Czech under the
// headings of its statement groups, the environmental classification on
// page 6, every button of page 8 within reach at the wizard's size, the
// protocol's file named after the mixture, its PDF with the mixture's name and
// the logo clear of the title, and the product name in the editor after Finish.
TEST_F(ClassWizardStartTest, ThePagesSpeakCzechAndTheProtocolAndFinishNameTheMixture) {
  bool wizardShown = false, classShown = false, closed = false;
  QStringList pageFiveTexts, pageFiveHeadings, pageSixClasses, pageSevenTexts;
  QStringList unreachable;
  QString wizardOutside;
  TExportedReport protocol;
  QString editorName;
  int wizardResult = -1;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    ASSERT_TRUE(OpenSheet(form, module, [&](TItemForm* editor) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(editor));
      OnWizardShown([&](TWizardOnScreen on) {
        wizardShown = true;
        TClassWizardFrm* wizard = on.Wizard;
        TUlvekQuery* dialog = on.Dialog;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        for (int step = 0; step < 6 && wizard->CurrentPage() < 5; ++step) PressWizardButton(dialog, 1);
        classShown = QTest::qWaitFor([&] { return !PanelsOfKind<TUlvekListViewClassification>(wizard).empty(); }, 15000);
        // page 5: the classes, their statements and the headings of the statement groups
        for (TUlvekListViewClassification* c : PanelsOfKind<TUlvekListViewClassification>(wizard)) {
          if (!c->Expanded()) c->Toggle();
          pageFiveTexts << c->ValidCheck->Caption() << c->HText->Text();
          for (const auto* group : {&c->PdurChecks, &c->PdopChecks, &c->PostChecks})
            for (TUlvekCheckBox* box : *group) pageFiveTexts << box->Caption();
          for (THtmlLabel* heading : {c->PdurCaption, c->PdopCaption, c->PostCaption})
            if (heading && !heading->isHidden()) pageFiveHeadings << heading->Text();
        }
        SaveScreenshot(dialog, QStringLiteral("class-wizard-czech-page5"));
        PressWizardButton(dialog, 1);
        EXPECT_EQ(wizard->CurrentPage(), 6);
        for (TUlvekListViewClassification* c : PanelsOfKind<TUlvekListViewClassification>(wizard))
          if (!c->isHidden() && c->height() > 20) pageSixClasses << c->ValidCheck->Caption();
        SaveScreenshot(dialog, QStringLiteral("class-wizard-czech-page6"));
        // page 7: the supplemental statements offered
        for (int step = 0; step < 2 && wizard->CurrentPage() < 7; ++step) PressWizardButton(dialog, 1);
        for (TUlvekListViewChckList* list : PanelsOfKind<TUlvekListViewChckList>(wizard))
          for (const THPSentence& s : list->Statements) pageSevenTexts << QString::fromStdString(s.n + " " + s.t);
        for (int step = 0; step < 3 && wizard->CurrentPage() < 8; ++step) PressWizardButton(dialog, 1);
        EXPECT_EQ(wizard->CurrentPage(), 8);
        SaveScreenshot(dialog, QStringLiteral("class-wizard-czech-page8"));
        // page 8 at the wizard's size: the dialog on its screen, the scroll box
        // in the dialog, every button in the scroll box's view or brought into it
        if (const QScreen* screen = dialog->screen())
          if (!screen->availableGeometry().contains(dialog->frameGeometry()))
            wizardOutside = QStringLiteral("dialog %1,%2 %3x%4 on a screen of %5x%6")
                                .arg(dialog->x()).arg(dialog->y()).arg(dialog->width()).arg(dialog->height())
                                .arg(screen->availableGeometry().width()).arg(screen->availableGeometry().height());
        QWidget* view = wizard->cPanel->viewport();
        const QRect viewInDialog(view->mapTo(dialog, QPoint(0, 0)), view->size());
        if (!dialog->rect().contains(viewInDialog))
          wizardOutside += QStringLiteral(" scroll box %1,%2 %3x%4 in a dialog of %5x%6")
                               .arg(viewInDialog.x()).arg(viewInDialog.y()).arg(viewInDialog.width())
                               .arg(viewInDialog.height()).arg(dialog->width()).arg(dialog->height());
        for (TUlvekListViewBtn* block : PanelsOfKind<TUlvekListViewBtn>(wizard))
          for (TUlvekSVGButton* button : block->Buttons) {
            if (block->isHidden()) continue;
            wizard->cPanel->ensureWidgetVisible(button, 0, 0);
            QCoreApplication::processEvents();
            const QRect inView(button->mapTo(view, QPoint(0, 0)), button->size());
            if (!view->rect().contains(inView))
              unreachable << QStringLiteral("%1 at %2,%3 %4x%5 (view %6x%7)")
                                 .arg(button->Caption()).arg(inView.x()).arg(inView.y()).arg(inView.width())
                                 .arg(inView.height()).arg(view->width()).arg(view->height());
          }
        // the protocol, written to a PDF from its preview
        WhenModalDialog<TPreviewForm>(dialog, [&](TPreviewForm* window) {
          protocol.Shown = QTest::qWaitForWindowExposed(window);
          SaveScreenshot(window, QStringLiteral("class-wizard-protocol_preview"));
          QTest::mouseClick(window->btn_pdf0, Qt::LeftButton, {}, QPoint(8, window->btn_pdf0->height() / 2));
          EXPECT_TRUE(QTest::qWaitFor([&] { return !window->ExportRunning && window->PanelPrinting->isVisible(); }, 20000))
              << "the PDF was not written";
          protocol.Pdf = window->Preview->Options.OutputFile;
          QTest::keyClick(window, Qt::Key_Escape);
        });
        for (TUlvekListViewBtn* block : PanelsOfKind<TUlvekListViewBtn>(wizard))
          if (block->QuestionName == "btnblock" && block->Buttons.size() > 1)
            QTest::mouseClick(block->Buttons[1], Qt::LeftButton, {}, QPoint(5, 5));
        (void)QTest::qWaitFor([&] { return !qobject_cast<TPreviewForm*>(QApplication::activeModalWidget()); }, 30000);
        // Finish
        PressWizardButton(dialog, 2);
        closed = QTest::qWaitFor([&] { return !dialog->isVisible(); }, 5000);
        wizardResult = wizard->ModalResult();
      });
      QTest::mouseClick(editor->btn_classm, Qt::LeftButton, {}, QPoint(5, 5));
      if (auto* name = editor->findChild<TUlvekEdit*>(QStringLiteral("edt_nazev_prod"))) editorName = name->text();
    }));
  }));
  ASSERT_TRUE(wizardShown) << WindowsInsteadOfWizard().join(" / ").toStdString();
  ASSERT_TRUE(classShown) << "no classification on page 5";
  // page 5 in the program's language: the class names and statements of the Czech tables
  const QString five = pageFiveTexts.join(QStringLiteral(" | "));
  EXPECT_TRUE(five.contains(QStringLiteral("Hořlavá kapalina"))) << five.toStdString();
  EXPECT_TRUE(five.contains(QStringLiteral("Chraňte před teplem"))) << five.toStdString();
  for (const char* english : {"Keep away", "Wear protective", "flammable liquid", "Flammable liquid", "category"})
    EXPECT_FALSE(five.contains(QString::fromLatin1(english))) << english << " in " << five.toStdString();
  // the statement groups under the captions of their table columns, no raw keys
  const QString headings = pageFiveHeadings.join(QStringLiteral(" | "));
  EXPECT_TRUE(headings.contains(QStringLiteral("Pokyny pro prevenci"))) << headings.toStdString();
  for (const char* raw : {"PDUR", "PDOP", "POST"})
    EXPECT_FALSE(headings.contains(QString::fromLatin1(raw))) << headings.toStdString();
  // page 6: the environmental classification of the mixture
  EXPECT_FALSE(pageSixClasses.isEmpty()) << "page 6 shows nothing";
  // page 7: the EUH statement offered for the flammable mixture, in Czech
  const QString seven = pageSevenTexts.join(QStringLiteral(" | "));
  EXPECT_TRUE(seven.contains(QStringLiteral("EUH066 Opakovaná expozice"))) << seven.toStdString();
  EXPECT_FALSE(seven.contains(QStringLiteral("Repeated exposure"))) << seven.toStdString();
  // page 8 within reach
  EXPECT_TRUE(wizardOutside.isEmpty()) << wizardOutside.toStdString();
  EXPECT_TRUE(unreachable.isEmpty()) << unreachable.join(" / ").toStdString();
  // the protocol: its file named after the mixture, its PDF with the name and the logo clear of the title
  ASSERT_TRUE(protocol.Shown) << "no protocol preview";
  ASSERT_FALSE(protocol.Pdf.isEmpty());
  const QString fileName = QFileInfo(protocol.Pdf).completeBaseName();
  EXPECT_TRUE(fileName.startsWith(QStringLiteral("KLASIFIKACE"))) << fileName.toStdString();
  EXPECT_TRUE(fileName.contains(QStringLiteral("Odma"))) << fileName.toStdString();
  for (const char* raw : {"{", "}", "edt", "lng", "\"", "<#"})
    EXPECT_FALSE(fileName.contains(QString::fromLatin1(raw))) << fileName.toStdString();
  ASSERT_TRUE(QFileInfo::exists(protocol.Pdf)) << protocol.Pdf.toStdString();
  QFile::remove(ArtefactsDir() + "/class-wizard-protocol.pdf");
  QFile::copy(protocol.Pdf, ArtefactsDir() + "/class-wizard-protocol.pdf");
  const QString text = PdfFileText(protocol.Pdf);
  EXPECT_TRUE(text.contains(QStringLiteral("Odmašťovač B"))) << text.toStdString();
  for (const char* raw : {"{", "\"edt\"", "<#"}) EXPECT_FALSE(text.contains(QString::fromLatin1(raw))) << text.toStdString();
  const std::vector<TPdfBox> words = PdfWords(protocol.Pdf);
  QRectF title;
  for (const TPdfBox& w : words)
    if (w.Text == QStringLiteral("Protokol") || w.Text.startsWith(QStringLiteral("Odma")) || w.Text == QStringLiteral("klasifikaci:"))
      title = title.isNull() ? w.Box : title.united(w.Box);
  ASSERT_FALSE(title.isNull()) << text.toStdString();
  const QString work = QFileInfo(protocol.Pdf).absolutePath() + QStringLiteral("/class-wizard-protocol-boxes");
  const std::vector<QRectF> pictures = PdfPictures(protocol.Pdf, work);
  EXPECT_FALSE(pictures.empty()) << "the logo is not on the page";
  for (const QRectF& picture : pictures)
    EXPECT_FALSE(picture.intersects(title)) << "logo at " << picture.x() << "," << picture.y() << " " << picture.width()
                                            << "x" << picture.height() << " over the title at " << title.x() << ","
                                            << title.y() << " " << title.width() << "x" << title.height();
  // Finish: the product name as the editor shows it
  EXPECT_TRUE(closed);
  EXPECT_EQ(wizardResult, TClassWizardFrm::kOk);
  EXPECT_EQ(editorName, QStringLiteral("Odmašťovač B"));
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
