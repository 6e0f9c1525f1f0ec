// The exposure-scenario list and the national notification export after the
// program's own start against the stand-in server, over the sample register
// file "Sklad Praha", driven as a user does. The exposure scenarios: opened
// from the ribbon nothing is checked; two products checked and exported to
// XLSX give their two sheets and the template's extra sheet, read back by
// python3-openpyxl; the item editor's seam, as the program connected it,
// opens the list with its item checked and selected. The national export:
// an item without a notified statement is struck out and cannot be checked;
// nothing checked is refused; with the attach toggle down the XML output
// holds both items' safety data sheets in Base64, with it up no document.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <QXmlStreamReader>

#include "controls/UlvekEdit.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/UlvekException.h"
#include "editors/ExpScenarioOpener.h"
#include "modules/notifications/forms/CHESForm.h"
#include "modules/notifications/forms/ExpScenarioForm.h"
#include "platform/Seams.h"
#include "reports/forms/Exporter.h"
#include "reports/forms/PreviewDialogs.h"
#include "shell/MainForm.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/EditListDriver.h"
#include "tests/shell/FileWindowDriver.h"
#include "tests/support/Artefacts.h"
#include "tests/support/MenuSteps.h"
#include "tests/support/SeamFakes.h"
#include "views/GridModel.h"
#include "views/TableViewLogic.h"
#include "views/widgets/FileGrid.h"
#include "views/widgets/GridView.h"

namespace ulvek::test {
namespace {

constexpr int64_t kNlFile = 3860101;  // Sklad Praha
// An item of that file. The seam test hands its id to the opener and expects the same id back as
// the checked and the focused row.
constexpr int64_t kNlLacquer = 3918002;

// Answers the report module's questions without opening a window: overwriting is accepted, the
// note about the created file is acknowledged and printing is declined. A real modal question
// would hold up the export until somebody answered it.
class TNlFileQuestions final : public IReportQuestions {
 public:
  TDialogResult AskOverwrite(QWidget*, const QString&, const QString&) override { return mrDialogOk; }
  TDialogResult ShowFileCreated(QWidget*, const QString&) override { return mrDialogOk; }
  bool ChoosePrint(QWidget*, QPrinter&, int, TPrintRange&) override { return false; }
};

// Stands in for the error window: it notes the code of each error shown and answers Ok. The vector
// is captured by reference, so it must live longer than the returned object; the tests declare it
// outside the lambda that installs the override.
std::shared_ptr<TFakeErrorUi> NlRecordErrors(std::vector<int>& shown) {
  auto errors = std::make_shared<TFakeErrorUi>();
  errors->OnShowMessage = [&shown](const EUlvekException& e, const QString&) {
    shown.push_back(static_cast<int>(e.Code));
    return mrDialogOk;
  };
  return errors;
}

// The answer is the node's state after the keystroke, not the fact that a key was sent, so a
// struck-out row that refuses the check gives false. Space toggles, so a row that was already
// checked also ends as false. The row is converted to a node because the tree's states are indexed
// by node.
bool NlCheckRow(TvtForm* list, const QString& product) {
  if (!FocusRowWithText(*list, product)) return false;
  list->vt->setFocus();
  QTest::keyClick(list->vt, Qt::Key_Space);
  TVgWrap* wrap = list->Wrapper();
  return wrap->Tree()->Nodes[static_cast<size_t>(wrap->NodeOfRow(RowWithText(*list, product)))].CheckState ==
         csCheckedNormal;
}

// Chooses an output in a button's menu and waits for the file.
QString NlExport(TvtModuleListForm* list, TUlvekSVGButton* button, const QString& output, int waitMs = 30000) {
  // The callback is set before the menu is used, since the file may be finished before the click
  // returns. An empty result stands for no menu, no such output or no file in time; the test that
  // expects a refusal passes 2000 ms to avoid the full wait.
  QString file;
  if (auto* exporter = dynamic_cast<TExporter*>(list->Exporter()))
    exporter->OnFileCreated = [&file](const QString& f) { file = f; };
  TPopupForm* menu = DropDown(button);
  if (!menu) return {};
  const int row = RowOf(menu, output);
  if (row < 0) return {};
  QTest::mouseMove(menu, menu->RowRect(row).center());
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->RowRect(row).center());
  (void)QTest::qWaitFor([&] { return !file.isEmpty(); }, waitMs);
  return file;
}

// What /usr/bin/python3-openpyxl reads of a workbook: each sheet's name and
// the text of its cell B5, as a JSON array of pairs.
nlohmann::json NlOpenpyxlSheets(const QString& path) {
  QProcess p;
  // The path goes in as an argument of its own and arrives as sys.argv[1], so blanks or quotes in
  // it need no escaping in the script.
  p.start(QStringLiteral("/usr/bin/python3"),
          {QStringLiteral("-c"),
           QStringLiteral("import json, sys, openpyxl\n"
                          "wb = openpyxl.load_workbook(sys.argv[1])\n"
                          "print(json.dumps([[ws.title, str(ws['B5'].value)] for ws in wb.worksheets]))\n"),
           path});
  if (!p.waitForFinished(30000)) return nlohmann::json();
  const QByteArray out = p.readAllStandardOutput();
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  // With exceptions turned off, unreadable output gives a discarded value, and a timeout above
  // gives null. Neither is an array, so the caller's is_array check covers both.
  return nlohmann::json::parse(out.toStdString(), nullptr, false);
}

// The documents of a national export: file name and decoded content of each.
std::vector<std::pair<QString, QByteArray>> NlDocuments(const QString& path, int& nel) {
  std::vector<std::pair<QString, QByteArray>> docs;
  // Reset before the file is opened, so a caller that passes the same variable twice does not see
  // the count of the previous file.
  nel = 0;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return docs;
  QXmlStreamReader xml(f.readAll());
  QString name;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == QLatin1String("nel")) ++nel;
    // The name is remembered until the content element comes, so this reading depends on
    // "soubornazev" standing before "souborobsah". On malformed XML the reader reports its end,
    // the loop stops and the error check below fails the test.
    if (xml.name() == QLatin1String("soubornazev")) name = xml.readElementText();
    if (xml.name() == QLatin1String("souborobsah"))
      docs.emplace_back(name, QByteArray::fromBase64(xml.readElementText().toLatin1()));
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return docs;
}

// WithList serves both kinds of list. The caller's action has to leave its results in captured
// variables, because the list is closed as soon as the action returns.
class NotificationListsStartTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    LogInAsSampleAdministrator();
  }
  // Opens the sample file, then the entry of a ribbon button's menu; the
  // action runs while the list is shown, then the list is closed.
  template <class TList>
  void WithList(TMainForm& form, TUlvekSVGButton* ribbon, const char* entry, const std::function<void(TList*)>& action) {
    // Connected before the list is opened, so that an export started by the action already finds
    // these answers.
    TSeam<IReportQuestions>::Connect(std::make_shared<TNlFileQuestions>());
    ASSERT_TRUE(OpenFileWindow(form, kNlFile)) << "the sample register file does not open";
    bool shown = false;
    // Armed before the ribbon is clicked, because the list is modal and has to be worked on while
    // it is open. The rows are waited for first: an action that started on an empty list would
    // find nothing to check.
    WhenModal<TList>([&](TList* list) {
      shown = true;
      (void)QTest::qWaitFor([&] { return list->Wrapper() && list->Wrapper()->RowCount > 0; }, 10000);
      QTest::qWait(100);
      action(list);
      QTest::mouseClick(list->btn_close, Qt::LeftButton);
    });
    QTest::mouseClick(ribbon, Qt::LeftButton, {}, ribbon->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.menupopup->isVisible(); }, 3000));
    // The ribbon buttons share one popup menu, so the entry is looked up by object name once the
    // menu is visible, and clicked where the menu has laid it out.
    QAction* item = form.menupopup->findChild<QAction*>(entry);
    ASSERT_TRUE(item) << entry;
    QTest::mouseClick(form.menupopup, Qt::LeftButton, {}, form.menupopup->actionGeometry(item).center());
    (void)QTest::qWaitFor([&] { return shown; }, 10000);
    EXPECT_TRUE(shown) << "no list for " << entry;
  }
};

// The list is opened from the ribbon, where the focused item of the register file may come
// checked. The test allows for both cases and brings the list to a known state before it chooses
// its two products.
TEST_F(NotificationListsStartTest, ExposureScenariosOfTwoProductsToXlsx) {
  int checkedAtStart = -1;
  bool bothChecked = false, preselectedChecked = false;
  QString xlsx;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    WithList<TvtExpScenarioForm>(form, form.btn_risk, "btn_expscenar", [&](TvtExpScenarioForm* list) {
      // the register file's focused item comes checked (none when the file has no focused item): the user unticks it
      TVgWrap* wrap = list->Wrapper();
      checkedAtStart = wrap->CheckedCount();
      const int preselectedNode = wrap->FindNodeByID(list->PreselectId());
      // True when there is no preselection (an id of 0 or less) or when the preselected row exists
      // and is checked. A preselected id without a row in the list gives false.
      preselectedChecked = list->PreselectId() <= 0 ||
                           (preselectedNode >= 0 && wrap->Tree()->Nodes[static_cast<size_t>(preselectedNode)].CheckState ==
                                                        csCheckedNormal);
      // The preselected row is unticked for two reasons: left checked, it would add a sheet to the
      // workbook, and if it were one of the two products, NlCheckRow's toggle would take its check
      // away.
      if (preselectedNode >= 0) {
        wrap->SelectNode(preselectedNode);
        list->vt->setFocus();
        QTest::keyClick(list->vt, Qt::Key_Space);
      }
      bothChecked = NlCheckRow(list, QStringLiteral("Ředidlo ES 100")) &&
                    NlCheckRow(list, QStringLiteral("Lak: vrchní [lesk]"));
      SaveScreenshot(list, "exp_scenario_list");
      xlsx = NlExport(list, list->btn_output, QStringLiteral("Excel"));
    });
  }));
  EXPECT_LE(checkedAtStart, 1) << "from the ribbon at most the register file's focused item is checked";
  EXPECT_TRUE(preselectedChecked);
  EXPECT_TRUE(bothChecked);
  ASSERT_FALSE(xlsx.isEmpty()) << "no XLSX written";
  const nlohmann::json sheets = NlOpenpyxlSheets(xlsx);
  ASSERT_TRUE(sheets.is_array()) << sheets.dump();
  // Two products and the template's extra sheet make three. The products may come in either order,
  // but "Poznamky" has to be last.
  ASSERT_EQ(sheets.size(), 3u) << sheets.dump();
  std::vector<std::string> names;
  for (const auto& s : sheets) names.push_back(s[0]);
  EXPECT_NE(std::find(names.begin(), names.end(), "Ředidlo ES 100"), names.end()) << sheets.dump();
  // Excel does not allow colons or square brackets in a sheet name. In "Lak: vrchní [lesk]" the
  // colon and both brackets each become an underscore, which gives "Lak_ vrchní _lesk_".
  EXPECT_NE(std::find(names.begin(), names.end(), "Lak_ vrchní _lesk_"), names.end()) << sheets.dump();
  EXPECT_EQ(names.back(), "Poznamky");
  for (const auto& s : sheets) {
    if (s[0] == "Ředidlo ES 100") EXPECT_EQ(s[1], "64-17-5");
  }
}

TEST_F(NotificationListsStartTest, TheItemEditorsSeamOpensTheListWithItsItem) {
  int checked = -1;
  int64_t checkedId = 0, focusedId = 0;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    ASSERT_TRUE(OpenFileWindow(form, kNlFile)) << "the sample register file does not open";
    TBasicData* items = nullptr;
    // The opener needs the item data of the open register file, and this is reached through the
    // grid that shows the file; the grid is found among all widgets by its file id.
    for (QWidget* w : QApplication::allWidgets())
      if (auto* g = qobject_cast<TFileGrid*>(w); g && g->FileID() == kNlFile) items = g->ItemsData();
    ASSERT_TRUE(items);
    bool shown = false;
    WhenModal<TvtExpScenarioForm>([&](TvtExpScenarioForm* list) {
      shown = true;
      (void)QTest::qWaitFor([&] { return list->Wrapper() && list->Wrapper()->RowCount > 0; }, 10000);
      QTest::qWait(100);
      TVgWrap* wrap = list->Wrapper();
      checked = wrap->CheckedCount();
      // Keeps the id of the last checked row. Together with the check that exactly one row is
      // checked, this identifies the preselected item.
      for (int node = 0; node < wrap->RowCount; ++node)
        if (wrap->Tree()->Nodes[static_cast<size_t>(node)].CheckState == csCheckedNormal) checkedId = wrap->NodeID(node);
      focusedId = wrap->FocusedID();
      SaveScreenshot(list, "exp_scenario_preselected");
      QTest::mouseClick(list->btn_close, Qt::LeftButton);
    });
    // The opener is called directly, without an item editor. "shown" is tested as soon as the call
    // returns, so the list has to appear within the call.
    TSeam<IExpScenarioOpener>::Get()->OpenExpScenarios(&form, kNlLacquer, items);
    EXPECT_TRUE(shown) << "the seam opened no list";
  }));
  EXPECT_EQ(checked, 1);
  EXPECT_EQ(checkedId, kNlLacquer);
  EXPECT_EQ(focusedId, kNlLacquer);
}

TEST_F(NotificationListsStartTest, NationalExportEmbedsBothSheetsWithTheToggleDown) {
  std::vector<int> shownErrors, nothingErrors;
  // The start values are the failing ones: if the action does not run, struckChecked stays true
  // and bothChecked false, and the test cannot pass by accident.
  bool struckChecked = true, bothChecked = false, passwordHidden = false;
  QString hint, invalid, withDocuments, withoutDocuments;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TSeamOverride<IErrorUi> errorUi(NlRecordErrors(shownErrors));
    WithList<TvtCHESForm>(form, form.btn_ches, "btn_ches", [&](TvtCHESForm* list) {
      invalid = list->InvalidText();
      passwordHidden = list->edt_chcp->echoMode() == QLineEdit::Password && !list->edt_chcp->text().isEmpty();
      // nothing checked: nothing to export
      (void)NlExport(list, list->btn_output, QStringLiteral("Xml"), 2000);
      // The refusal's code is set aside and the record emptied. The later check that shownErrors
      // is empty then speaks for the two real exports alone.
      nothingErrors = shownErrors;
      shownErrors.clear();
      struckChecked = NlCheckRow(list, QStringLiteral("Kyselina citronová"));
      const QPoint over = list->vt
                              ->visualRect(list->vt->model()->index(
                                  RowWithText(*list, QStringLiteral("Kyselina citronová")), 0))
                              .center();
      // (the offscreen platform has no cursor that QTest could move: the move itself is sent)
      QMouseEvent move(QEvent::MouseMove, QPointF(over), QPointF(list->vt->viewport()->mapToGlobal(over)),
                       Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      // The move over the struck-out row should put the reason into the status bar's reference
      // panel, which is read next and compared with the list's own InvalidText.
      QApplication::sendEvent(list->vt->viewport(), &move);
      hint = list->StatusText(tableview::kReferencePanel);
      bothChecked = NlCheckRow(list, QStringLiteral("Odmašťovač B")) && NlCheckRow(list, QStringLiteral("Směs směsí C"));
      QTest::mouseClick(list->btn_join, Qt::LeftButton);
      SaveScreenshot(list, "ches_list");
      withDocuments = NlExport(list, list->btn_output, QStringLiteral("Xml"));
      // The first result is moved out of the way, because the overwrite question is answered with
      // Ok and the second export could otherwise replace it.
      QFile::rename(withDocuments, withDocuments + QStringLiteral(".first"));
      withDocuments += QStringLiteral(".first");
      // A second click brings the toggle up again. The two checked rows stay as they are, so the
      // exports differ in the documents alone.
      QTest::mouseClick(list->btn_join, Qt::LeftButton);
      withoutDocuments = NlExport(list, list->btn_output, QStringLiteral("Xml"));
    });
  }));
  EXPECT_TRUE(passwordHidden) << "the password shows as a password";
  EXPECT_EQ(nothingErrors, std::vector<int>{Err_no_report_data});
  EXPECT_FALSE(struckChecked) << "an item without a notified statement cannot be checked";
  EXPECT_EQ(hint, invalid);
  EXPECT_FALSE(invalid.isEmpty());
  EXPECT_TRUE(bothChecked);
  EXPECT_TRUE(shownErrors.empty()) << shownErrors.size();
  ASSERT_FALSE(withDocuments.isEmpty()) << "no XML written";
  int nel = 0;
  const auto docs = NlDocuments(withDocuments, nel);
  // Both items are listed whether or not sheets are attached: the count is 2 here and again for
  // the second file, while the documents drop from two to none.
  EXPECT_EQ(nel, 2);
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs[0].first, QStringLiteral("odmastovac_b_2025.pdf"));
  EXPECT_EQ(docs[0].second, QByteArray("%PDF-1.4\n% sample sheet odmastovac_b_2025.pdf\n%%EOF\n"));
  EXPECT_EQ(docs[1].first, QStringLiteral("smes_c_2024.pdf"));
  EXPECT_EQ(docs[1].second, QByteArray("%PDF-1.4\n% sample sheet smes_c_2024.pdf\n%%EOF\n"));
  ASSERT_FALSE(withoutDocuments.isEmpty()) << "no second XML written";
  const auto none = NlDocuments(withoutDocuments, nel);
  EXPECT_EQ(nel, 2);
  EXPECT_TRUE(none.empty()) << "the toggle up attaches nothing";
  QFile plain(withoutDocuments);
  ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
  // With the toggle up the word "dokumentace" must not occur at all, so an empty element of that
  // name would fail too.
  EXPECT_FALSE(plain.readAll().contains("dokumentace"));
}

// The company's record is changed at the server before the main window starts. The refusal is
// expected when the ribbon entry is chosen, so this test clicks through the menu itself; WithList
// would demand that a list appears.
TEST_F(NotificationListsStartTest, NationalExportRefusesACompanyWithoutItsNumber) {
  // the sample company without its notification number
  nlohmann::ordered_json company = peer->GetRow("company", peer::SampleCustomerId, 2000001)["data"];
  // The stored data may come as an object or as JSON text; the text is parsed, so that the field
  // can be erased in either case.
  if (company.is_string()) company = nlohmann::ordered_json::parse(company.get<std::string>());
  ASSERT_TRUE(company.is_object()) << "missing fixture: the sample company 2000001";
  company.erase("chn");
  peer->PutRow("company", peer::SampleCustomerId, 2000001, company);
  std::vector<int> shownErrors;
  bool listShown = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TSeamOverride<IErrorUi> errorUi(NlRecordErrors(shownErrors));
    ASSERT_TRUE(OpenFileWindow(form, kNlFile)) << "the sample register file does not open";
    WhenModal<TvtCHESForm>([&](TvtCHESForm* list) {
      // Reached only if the list opens after all. It is closed at once, so that a failing run ends
      // with a message and does not hang in a modal window.
      listShown = true;
      QTest::mouseClick(list->btn_close, Qt::LeftButton);
    }, 3000);
    QTest::mouseClick(form.btn_ches, Qt::LeftButton, {}, form.btn_ches->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.menupopup->isVisible(); }, 3000));
    QAction* item = form.menupopup->findChild<QAction*>("btn_ches");
    ASSERT_TRUE(item);
    QTest::mouseClick(form.menupopup, Qt::LeftButton, {}, form.menupopup->actionGeometry(item).center());
    // Waits longer than the 3000 given to WhenModal above, so a list that opens late is still
    // noticed before the main window ends.
    QTest::qWait(3500);
  }));
  EXPECT_FALSE(listShown) << "the list does not open without the company's number";
  // The whole vector is compared, so exactly one error with this code is accepted; a second
  // message would fail the test.
  EXPECT_EQ(shownErrors, std::vector<int>{Err_CHES_Incomplete});
}

}  // namespace
}  // namespace ulvek::test
