// The safety-card list after the program's own start against the stand-in
// server, opened from the ribbon for the sample register file "Sklad Praha"
// and driven as a user does: in the safety-card mode two items are checked,
// a workplace is picked (its first-aid text fills the edit), the default
// equipment stays and the export's PDF entry writes one page per item; the
// equipment toggles keep their pairs; the KHS mode lists only items with KHS
// statements, shows the equipment for the general card and prints the
// category titles; the emergency card of the item with fifteen statements is
// printed at 60 percent.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "controls/ButtonedEdit.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "modules/cards/forms/SafetyCardForm.h"
#include "data/base/ThreadMessages.h"
#include "data/files/FileUtils.h"
#include "platform/Seams.h"
#include "reports/forms/Exporter.h"
#include "reports/forms/PreviewDialogs.h"
#include "reports/workbook/Xlsx.h"
#include "shell/MainForm.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/EditListDriver.h"
#include "tests/shell/FileWindowDriver.h"
#include "tests/support/Artefacts.h"
#include "tests/support/PrintedText.h"
#include "tests/support/MenuSteps.h"
#include "tests/support/SeamFakes.h"
#include "views/GridModel.h"
#include "views/TableViewLogic.h"
#include "views/widgets/GridView.h"

namespace ulvek::test {
namespace {

// WithCardList opens this one register file for all four tests, so the product and workplace names
// they look up must be rows of it.
constexpr int64_t kCardsFile = 3860101;  // Sklad Praha

// The file made by a direct export is only reported: no message to answer.
class TCardFileQuestions final : public IReportQuestions {
 public:
  // Both answers are Ok at once, so an export that asks about an existing target or reports its
  // new file goes on without a dialog that no step of these tests would close.
  TDialogResult AskOverwrite(QWidget*, const QString&, const QString&) override { return mrDialogOk; }
  TDialogResult ShowFileCreated(QWidget*, const QString&) override { return mrDialogOk; }
  // False means that no printer was chosen. The tests export through the "Pdf" and "Excel" entries
  // and have no printing step.
  bool ChoosePrint(QWidget*, QPrinter&, int, TPrintRange&) override { return false; }
};

// Runs the external pdftotext with "-" as its target, so that the text comes back on standard
// output and no second file is needed. A tool that cannot start yields a marker text instead of an
// empty string, and the text expectations that fail then print the cause.
QString ScPdfText(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  if (!p.waitForStarted(10000)) return QStringLiteral("<pdftotext does not start>");
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Checks the row of a product as the user does: the row selected, Space.
bool ScCheckRow(TvtSafetyCardForm* form, const QString& product) {
  // A negative row means that the product is not listed. The caller gets the same false for that
  // as for a row that stays unchecked, so a test that expects a refusal needs a product it knows
  // to be shown.
  const int row = RowWithText(*form, product);
  if (row < 0) return false;
  TVgWrap* wrap = form->Wrapper();
  // Rows and nodes are numbered separately: the search gives a row of the grid, while selection
  // and check state go by node, hence the conversion here and again below.
  wrap->SelectNode(wrap->NodeOfRow(row));
  form->vt->setFocus();
  QTest::keyClick(form->vt, Qt::Key_Space);
  // The state is read back from the tree after the key press instead of being assumed, which is
  // how a struck-out row comes out as unchecked.
  return wrap->Tree()->Nodes[static_cast<size_t>(wrap->NodeOfRow(row))].CheckState == csCheckedNormal;
}

bool ScRowShown(TvtSafetyCardForm* form, const QString& product) { return RowWithText(*form, product) >= 0; }

// Chooses an output of the export's file menu and waits for the file.
QString ScExport(TvtSafetyCardForm* form, const QString& output) {
  // The path comes only through the exporter's callback. It is hooked up before the menu is
  // touched, so a file finished during the click itself is caught as well.
  QString file;
  if (auto* exporter = dynamic_cast<TExporter*>(form->Exporter()))
    exporter->OnFileCreated = [&file](const QString& f) { file = f; };
  TPopupForm* menu = DropDown(form->btn_output);
  if (!menu) return {};
  // The entry is found by its text, such as "Pdf" or "Excel". If the menu or the entry is not
  // there, the result is an empty path, which the callers assert against.
  const int row = RowOf(menu, output);
  if (row < 0) return {};
  QTest::mouseMove(menu, menu->RowRect(row).center());
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->RowRect(row).center());
  // Ends as soon as the callback has delivered a path. After 60 seconds without one the empty
  // string is returned, so a timeout looks to the caller like an export that wrote nothing.
  QTest::qWaitFor([&] { return !file.isEmpty(); }, 60000);
  return file;
}

// Picks a workplace in the edit's list: its row checked, Ok.
void ScPickWorkplace(TvtSafetyCardForm* form, const QString& workplace, bool& listShown) {
  // The polling starts before the edit's button is clicked, so the list is served even if that
  // click does not return until the list is closed. The form owns the timer, and listShown is held
  // by reference, so the caller's variable has to live as long as the polling.
  QTimer* watch = new QTimer(form);
  watch->setInterval(20);
  QObject::connect(watch, &QTimer::timeout, form, [form, workplace, watch, &listShown] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* list = qobject_cast<TvtForm*>(w);
      // The cast to the general list form can match the card list as well, so the form itself is
      // left out. Otherwise the search could run in the product rows.
      if (!list || list == form || !list->isVisible() || !list->Wrapper()) continue;
      // A list that does not hold the workplace yet is passed over and looked at again at the next
      // tick, 20 ms later. This also covers rows that are filled in after the window appears.
      if (RowWithText(*list, workplace) < 0) continue;
      // Stopped before the list is driven: the steps below can process events, and another tick
      // would then pick the row a second time, and Space would be pressed on it twice.
      watch->stop();
      listShown = true;
      SaveScreenshot(list, "safety_card_workplace_pick");
      TVgWrap* wrap = list->Wrapper();
      wrap->SelectNode(wrap->NodeOfRow(RowWithText(*list, workplace)));
      list->vt->setFocus();
      QTest::keyClick(list->vt, Qt::Key_Space);
      QTest::mouseClick(list->btn_ok, Qt::LeftButton);
      // Deleted later and not at once, because this code runs inside the timer's own timeout
      // signal.
      watch->deleteLater();
      return;
    }
  });
  watch->start();
  QWidget* glyph = form->edt_aou->RightButton()->Glyph;
  QTest::mouseClick(glyph, Qt::LeftButton, Qt::NoModifier, glyph->rect().center());
}

// Each test follows one path: RunWithMainWindow starts the program, WithCardList opens the file
// and the list, and the action drives the list and copies what it sees into locals of the test.
// The expectations mostly follow once the program has ended. The locals start with values that
// fail them, because an ASSERT inside a helper or lambda leaves only that function and the test
// body goes on.
class SafetyCardStartTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    LogInAsSampleAdministrator();
  }
  // Opens the sample file, then the card list from the ribbon's card menu;
  // the action runs while the list is shown, then the list is closed.
  void WithCardList(TMainForm& form, const char* entry, const std::function<void(TvtSafetyCardForm*)>& action) {
    // Connected before the list is opened, so that the questions of an export started from it
    // already go to the silent answers.
    TSeam<IReportQuestions>::Connect(std::make_shared<TCardFileQuestions>());
    ASSERT_TRUE(OpenFileWindow(form, kCardsFile)) << "the sample register file does not open";
    bool shown = false;
    // The handler is registered before the clicks that open the list, as the modal window may hold
    // up the click until it is closed. The handler's last step presses the close button, which
    // lets a test call this method twice in one run, as the KHS test does.
    WhenModal<TvtSafetyCardForm>([&](TvtSafetyCardForm* list) {
      shown = true;
      // Rows can arrive after the window is shown. An action that ran earlier would find no
      // product, and checks such as "this item is hidden" would pass on an empty grid.
      QTest::qWaitFor([&] { return list->Wrapper() && list->Wrapper()->RowCount > 0; }, 10000);
      QTest::qWait(100);
      action(list);
      QTest::mouseClick(list->btn_close, Qt::LeftButton);
    });
    QTest::mouseClick(form.btn_risk, Qt::LeftButton, {}, form.btn_risk->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.menupopup->isVisible(); }, 3000));
    // The entry is looked up by the object name of its action, for example "btn_khs", and then
    // clicked at its place in the popup, so the caption can change without breaking the test.
    QAction* item = form.menupopup->findChild<QAction*>(entry);
    ASSERT_TRUE(item) << entry;
    QTest::mouseClick(form.menupopup, Qt::LeftButton, {}, form.menupopup->actionGeometry(item).center());
    QTest::qWaitFor([&] { return shown; }, 10000);
    EXPECT_TRUE(shown) << "no card list for " << entry;
  }
};

TEST_F(SafetyCardStartTest, TwoSafetyCardsWithTheWorkplacesFirstAidToPdf) {
  QString pdf, firstAid;
  bool pickShown = false, bothChecked = false, allShown = false;
  std::array<bool, 8> down{};
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    WithCardList(form, "btn_safcard", [&](TvtSafetyCardForm* list) {
      EXPECT_EQ(list->CardMode(), 0);
      // Read before anything is clicked, so this records the default equipment. The eight flags
      // follow the order of PPEButtons.
      for (size_t i = 0; i < 8; ++i) down[i] = list->PPEButtons[i]->Down();
      allShown = ScRowShown(list, "Vodní sklo sodné") && ScRowShown(list, "Isopropanol");
      ScPickWorkplace(list, QStringLiteral("Laboratoř kyselin"), pickShown);
      // The first-aid text is filled in as a result of the pick and may come after it, so the test
      // waits for text before reading it.
      QTest::qWaitFor([&] { return !list->edt_faid->text().isEmpty(); }, 10000);
      firstAid = list->edt_faid->text();
      // Because of the &&, the second product is only checked if the first one was. The PDF then
      // holds two cards, or the flag has already told why not.
      bothChecked = ScCheckRow(list, "Kyselina sírová 96 %") && ScCheckRow(list, "Methanol technický");
      SaveScreenshot(list, "safety_card_list_mode0");
      pdf = ScExport(list, "Pdf");
    });
  }));
  EXPECT_TRUE(allShown) << "the safety card lists every item";
  EXPECT_TRUE(pickShown);
  EXPECT_EQ(firstAid, QStringLiteral("Lékárnička u dveří laboratoře, oční sprcha u digestoře"));
  EXPECT_TRUE(bothChecked);
  EXPECT_EQ(down, (std::array<bool, 8>{true, true, false, true, true, false, false, false}));
  ASSERT_FALSE(pdf.isEmpty()) << "no PDF written";
  EXPECT_TRUE(PrintedTextIsClean(pdf));
  QString text = ScPdfText(pdf);
  // pdftotext ends each page with a form feed, so two cards of one page each give 2. The count
  // must come before the next step, which turns the form feeds into spaces.
  EXPECT_EQ(text.count(QLatin1Char('\f')), 2) << "one page per item";
  // The extracted text is broken where the card's lines wrap. With line and page ends folded into
  // single spaces, an expected sentence is found even if it runs over two lines.
  text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\f'), QLatin1Char(' '));
  text = text.simplified();
  for (const char* expected :
       {"Kyselina sírová 96 %", "Methanol technický", "Lékárnička u dveří laboratoře", "Bezpečnostní karta",
        "Způsobuje těžké poleptání kůže a poškození očí.", "Toxický při styku s kůží.",
        "Žíravina: chraňte oči a kůži. rukavice odolné kyselinám", "uzavřené ochranné brýle.",
        "Při přelévání kapalin zabraňte potřísnění. ochranné rukavice", "bezpečnostní obuv, ochranné brýle."})
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("celoobličejová maska"))) << "the mask was not chosen";
}

TEST_F(SafetyCardStartTest, EquipmentPairsAndTheKhsList) {
  // Each entry holds the two buttons of a pair after a click. The third flag is a filler and stays
  // false.
  std::vector<std::array<bool, 3>> steps;  // respirator, mask / glasses, shield / apron, clothing
  bool noKhsHidden = false, khsShown = false, buttonsHidden = false, buttonsForGeneral = false;
  QString status, pdf;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    WithCardList(form, "btn_safcard", [&](TvtSafetyCardForm* list) {
      // The respirator is down by default, so the first click releases it and gives {false, true};
      // the second presses it again and gives {true, false}. One of the two is down at each step.
      QTest::mouseClick(list->btn_resp, Qt::LeftButton);  // released: the mask goes down
      steps.push_back({list->btn_resp->Down(), list->btn_mask->Down(), false});
      QTest::mouseClick(list->btn_resp, Qt::LeftButton);  // pressed: the mask comes up
      steps.push_back({list->btn_resp->Down(), list->btn_mask->Down(), false});
      QTest::mouseClick(list->btn_shield, Qt::LeftButton);  // the shield instead of the glasses
      steps.push_back({list->btn_glass->Down(), list->btn_shield->Down(), false});
      QTest::mouseClick(list->btn_appron, Qt::LeftButton);
      QTest::mouseClick(list->btn_clothing, Qt::LeftButton);  // the clothing releases the apron
      steps.push_back({list->btn_appron->Down(), list->btn_clothing->Down(), false});
      SaveScreenshot(list, "safety_card_equipment_toggled");
    });
    WithCardList(form, "btn_khs", [&](TvtSafetyCardForm* list) {
      EXPECT_EQ(list->CardMode(), 1);
      // The same two items that the safety-card mode must show, water glass and isopropanol, have
      // to be missing here, so the difference comes from the mode and not from the file.
      noKhsHidden = !ScRowShown(list, "Kyselina sírová 96 %") && !ScRowShown(list, "Vodní sklo sodné") &&
                    !ScRowShown(list, "Isopropanol");
      khsShown = ScRowShown(list, "Methanol technický") && ScRowShown(list, "Přípravek na ochranu rostlin");
      buttonsHidden = !list->btn_glove->isVisible();
      status = list->StatusText(4);
      SaveScreenshot(list, "safety_card_list_mode1");
      // the general card asks for the equipment
      QTest::mouseClick(list->cmb_khs, Qt::LeftButton, {}, QPoint(10, list->cmb_khs->height() / 2));
      if (TPopupForm* popup = list->cmb_khs->Menu()->PopupWindow()) {
        QTest::qWaitForWindowExposed(popup);
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->RowRect(1).center());
      }
      // Both parts are needed: the index shows that the click on the second row took effect, the
      // visible glove button that the equipment came up with it.
      buttonsForGeneral = list->cmb_khs->ItemIndex() == 1 && list->btn_glove->isVisible();
      SaveScreenshot(list, "safety_card_list_mode1_general");
      // Goes back to the first entry before the export. The expected titles are those of the
      // category cards, while the second entry stands for the general card.
      QTest::mouseClick(list->cmb_khs, Qt::LeftButton, {}, QPoint(10, list->cmb_khs->height() / 2));
      if (TPopupForm* popup = list->cmb_khs->Menu()->PopupWindow()) {
        QTest::qWaitForWindowExposed(popup);
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->RowRect(0).center());
      }
      ScCheckRow(list, "Methanol technický");
      ScCheckRow(list, "Přípravek na ochranu rostlin");
      pdf = ScExport(list, "Pdf");
    });
  }));
  // Asserted before the indexing below, since the vector is empty if the card list never opened.
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0], (std::array<bool, 3>{false, true, false}));
  EXPECT_EQ(steps[1], (std::array<bool, 3>{true, false, false}));
  EXPECT_EQ(steps[2], (std::array<bool, 3>{false, true, false}));
  EXPECT_EQ(steps[3], (std::array<bool, 3>{false, true, false}));
  EXPECT_TRUE(noKhsHidden);
  EXPECT_TRUE(khsShown);
  EXPECT_TRUE(buttonsHidden);
  EXPECT_TRUE(buttonsForGeneral);
  EXPECT_TRUE(status.contains(QStringLiteral("H301"))) << status.toStdString();
  ASSERT_FALSE(pdf.isEmpty()) << "no PDF written";
  EXPECT_TRUE(PrintedTextIsClean(pdf));
  const QString text = ScPdfText(pdf).simplified();
  EXPECT_TRUE(text.contains(QStringLiteral("Karta KHS: toxické látky"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Karta KHS: látky nebezpečné pro životní prostředí"))) << text.toStdString();
}

TEST_F(SafetyCardStartTest, TheEmergencyCardOfFifteenStatementsAtSixtyPercent) {
  QString xlsx;
  bool khsOnly = false, noTemplate = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    WithCardList(form, "btn_ecard", [&](TvtSafetyCardForm* list) {
      EXPECT_EQ(list->CardMode(), 2);
      khsOnly = !ScRowShown(list, "Vodní sklo sodné") && ScRowShown(list, "Laboratorní směs L15");
      // In this mode the profile edit takes the place of the first-aid edit: one must be visible
      // and the other hidden.
      noTemplate = list->edt_profile && list->edt_profile->isVisible() && !list->edt_faid->isVisible();
      ScCheckRow(list, "Methanol technický");
      ScCheckRow(list, "Laboratorní směs L15");
      SaveScreenshot(list, "safety_card_list_mode2");
      xlsx = ScExport(list, "Excel");
    });
  }));
  EXPECT_TRUE(khsOnly);
  EXPECT_TRUE(noTemplate);
  ASSERT_FALSE(xlsx.isEmpty()) << "no workbook written";
  // The written file is read back from disk, so names and scales are checked as a spreadsheet
  // program would get them. The sheet count is asserted first because the sheets are then
  // addressed by index.
  const TXlsxReadResult back = ReadXlsxFile(xlsx);
  ASSERT_TRUE(back.Workbook);
  ASSERT_EQ(back.Workbook->SheetCount(), 2);
  EXPECT_EQ(back.Workbook->Sheet(0)->Name(), QStringLiteral("Methanol technický"));
  // The scale belongs to each sheet: this card prints at 66 percent, while the one with fifteen
  // statements in the same workbook goes down to 60.
  EXPECT_EQ(back.Workbook->Sheet(0)->PageSetup.Scale, 66);
  EXPECT_EQ(back.Workbook->Sheet(1)->Name(), QStringLiteral("Laboratorní směs L15"));
  EXPECT_EQ(back.Workbook->Sheet(1)->PageSetup.Scale, 60);
}

// What every list of the regulatory modules shares, seen on the card list:
// the web button of an information row, rows that cannot be checked with
// their reason, the grid menu's fixed entries and a download's progress.
TEST_F(SafetyCardStartTest, TheModuleListsWebButtonStruckRowsMenuAndProgress) {
  QString opened, reason, webTip;
  bool webShown = false, struckChecked = true, otherChecked = false, toProgress = false, backToText = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    auto opener = std::make_shared<TFakeDesktopOpener>();
    opener->OnOpen = [&opened](const QString& target) { opened = target; };
    TSeam<IDesktopOpener>::Connect(opener);
    WithCardList(form, "btn_safcard", [&](TvtSafetyCardForm* list) {
      list->SetWebLink("app", "web", QStringLiteral("Web"));
      webShown = list->btn_web->isVisible();
      webTip = list->btn_web->toolTip();
      QTest::mouseClick(list->btn_web, Qt::LeftButton);
      // Pairs an item's id with the reason it cannot be checked. The id has to be that of the
      // water glass row, which the next line tries to check.
      list->SetStruckRows({{3886013, QStringLiteral("Položka bez vět H")}});
      struckChecked = ScCheckRow(list, "Vodní sklo sodné");
      // Read right after the refused check and before the next row is selected, so the text
      // belongs to the struck row.
      reason = list->StatusText(tableview::kReferencePanel);
      otherChecked = ScCheckRow(list, "Methanol technický");
      SaveScreenshot(list, "module_list_struck_row");
      TLabelPanel* hint = list->StatusBar()->GetPanel(tableview::kHintPanel);
      // The message is posted and handled later by the event loop, so the test waits for the panel
      // to change. The first message turns the hint panel into a progress bar; the second, with
      // 100 of 100, turns it back.
      PostProgress(QStringLiteral("safetycard.xlsx"), 1, 40, 100, list->MessageTarget(), WM_DOWNLOAD_NOTIFICATION, 0);
      QTest::qWaitFor([&] { return hint->Typ() == TLabelPanelTyp::lptProgress; }, 3000);
      toProgress = hint->Typ() == TLabelPanelTyp::lptProgress;
      PostProgress(QStringLiteral("safetycard.xlsx"), 2, 100, 100, list->MessageTarget(), WM_DOWNLOAD_NOTIFICATION, 0);
      QTest::qWaitFor([&] { return hint->Typ() != TLabelPanelTyp::lptProgress; }, 3000);
      backToText = hint->Typ() != TLabelPanelTyp::lptProgress;
    });
  }));
  EXPECT_TRUE(webShown);
  EXPECT_EQ(webTip, QStringLiteral("https://www.ulvek.example/"));
  EXPECT_EQ(opened, QStringLiteral("https://www.ulvek.example/"));
  EXPECT_FALSE(struckChecked) << "a struck-out row cannot be checked";
  EXPECT_EQ(reason, QStringLiteral("Položka bez vět H"));
  EXPECT_TRUE(otherChecked);
  EXPECT_TRUE(toProgress);
  EXPECT_TRUE(backToText);
  struct TCase {
    int Index;
    TModulePopupAction Action;
  };
  // The action depends on the index alone, so no window is needed. Besides the fixed entries 3, 8,
  // 9 and 12, the indexes 0 and 13 check that other places in the menu give None.
  for (const TCase& c : {TCase{3, TModulePopupAction::Copy}, TCase{8, TModulePopupAction::Ok},
                         TCase{9, TModulePopupAction::Search}, TCase{12, TModulePopupAction::Check},
                         TCase{0, TModulePopupAction::None}, TCase{13, TModulePopupAction::None}})
    EXPECT_EQ(ModulePopupActionAt(c.Index), c.Action) << c.Index;
}

}  // namespace
}  // namespace ulvek::test
