// The export and import of a register file through the program's own start
// against the stand-in central server, driven as a user does from the
// settings window's register-file list: the whole file exported as JSON,
// changed at the server and imported back into its open window; the amounts
// workbook exported, edited with openpyxl as in a spreadsheet program and one
// package-count column imported; the items overview read back; and the
// inputs that are refused.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/HtmlLabel.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "server/DataModule.h"
#include "server/UpdateThread.h"
#include "shell/SetupForm.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/EditListDriver.h"
#include "tests/shell/FileWindowDriver.h"
#include "tests/shell/SetupListDriver.h"
#include "tests/support/Artefacts.h"
#include "views/exchange/forms/ImportForm.h"
#include "views/widgets/EditListForm.h"
#include "views/widgets/FileGrid.h"
#include "tests/support/TestScope.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

constexpr int64_t kExchangeBrno = 2000001;
// Items of this test's own at the server: 500 g packages with a code that
// holds a quote and a semicolon, and a workplace entry of the id alone.
constexpr int64_t kPaintItem = 3906100, kBareItem = 3906101;
const char* const kPaintCode = "A;\"1\"";

bool ExchangeWait(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QTest::qWait(10);
  return done();
}

// Runs /usr/bin/python3 with openpyxl on a script; its standard output.
QString RunOpenpyxl(const QString& script, const QStringList& arguments) {
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + arguments);
  if (!p.waitForFinished(30000)) return QStringLiteral("timeout");
  return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

// The first file below a folder whose name ends so; empty when none.
QString FindExported(const QString& folder, const QString& suffix) {
  QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = it.next();
    if (f.endsWith(suffix)) return f;
  }
  return {};
}

class RegisterFileExchangeStartTest : public DesktopFixture {
 protected:
  // The items of this test's own, put at the server before the start.
  void AddExchangeItems() {
    json paint = {{"prod_id", kPaintCode}, {"nazev_prod", "Barva v plechovkách"}, {"jn", "g"}, {"baleni", "500"},
                  {"aou", json::array({json::array({1, 0, 0, 0})})}};
    peer->PutRow("sklad_brno", peer::SampleCustomerId, kPaintItem, paint, "A", "Barva v plechovkách", 0);
    json bare = {{"prod_id", "77"}, {"nazev_prod", "Písek"}, {"jn", "kg"}, {"baleni", "1"},
                 {"aou", json::array({json::array({2})})}};
    peer->PutRow("sklad_brno", peer::SampleCustomerId, kBareItem, bare, "A", "Písek", 77);
  }

  // The settings window with its register-file list, the file focused.
  TvtEditForm* FileList(TMainForm& form, const QString& file) { return SetupFileList(form, file); }

  // The user opens the list's export/import menu and picks Export (0) or Import (1);
  // returns when the dialog has closed.
  void ChooseExchange(TMainForm& form, int mode) {
    TvtEditForm* list = FileList(form, QStringLiteral("Sklad Brno"));
    ASSERT_TRUE(list);
    TSetupForm* setup = form.findChild<TSetupForm*>();
    auto* menu = setup->findChild<QMenu*>(QStringLiteral("importpopup"));
    ASSERT_TRUE(menu);
    QTimer::singleShot(0, TestScope(), [menu, mode] {
      if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 3000)) return;
      for (int i = 0; i <= mode; ++i) QTest::keyClick(menu, Qt::Key_Down);
      QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::mouseClick(list->btn_function, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::qWait(50);
  }

  // The user picks an entry of one of the dialog's lists.
  static void PickEntry(TUlvekComboList* combo, int index) {
    ASSERT_TRUE(combo && combo->isVisible());
    QTest::mouseClick(combo, Qt::LeftButton, {}, QPoint(10, combo->height() / 2));
    TPopupForm* popup = combo->Menu()->PopupWindow();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->RowRect(index).center());
    QTest::qWait(20);
  }

  // The user chooses a file in the dialog's file window: types its path and presses Enter.
  static void ChooseFile(TImportForm* dialog, const QString& path) {
    WhenModal<QFileDialog>([path](QFileDialog* files) {
      auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (!name) {
        files->reject();
        return;
      }
      name->setFocus();
      name->setText(path);
      QTest::keyClick(name, Qt::Key_Return);
    });
    QTest::mouseClick(dialog->btn_FileImport, Qt::LeftButton, {}, QPoint(5, 5));
  }

  // The next dialog's header and text; it is closed with the button of the
  // result (its first button when it has none such).
  static void Answer(QStringList& seen, int result) {
    OnNextDialog([&seen, result](TUlvekQuery* d) {
      seen << (d->HeaderLabel ? d->HeaderLabel->text() : QString()) + " | " +
                  (d->TextLabel ? d->TextLabel->text() : d->MessageText);
      TUlvekSVGButton* b = d->getButton(result);
      ClickButton(b ? b : d->Buttons.front());
    });
  }

  static void Synchronise(TDataModul& module) {
    auto thread = module.UpdThread();
    ASSERT_TRUE(thread);
    thread->SetEnabled(true);
    thread->TriggerAndWait(true, 10000);
    QTest::qWait(200);
  }

  // The name of an item in the open file's local table; empty when it is not there.
  static QString LocalItemName(TFileGrid* grid, int64_t id) {
    TAllData* all = GetAllData();
    TBasicData* items = all && grid ? all->GetObject(grid->ItemsTable()) : nullptr;
    auto row = items ? items->SelectByID({"nazev_prod"}, 0, id) : nullptr;
    return row && row->HasRows() ? row->GetString(1, 1) : QString();
  }

  int FunctionCount(const std::string& function) const {
    int n = 0;
    for (const auto& r : peer->Requests()) n += r.Function == function;
    return n;
  }
};

TEST_F(RegisterFileExchangeStartTest, TheFileExportedAsJsonComesBackIntoItsOpenWindow) {
  LogInAsSampleAdministrator();
  QString exported, folderShown;
  QStringList seen, refused;
  json document;
  QString changedName, restoredName, secondItemBack;
  int importsAfterNo = -1, importsAfterYes = -1;
  bool importedFlag = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TFileGrid* grid = OpenFileWindow(form, kExchangeBrno);
    ASSERT_TRUE(grid);
    const QString ethanol = LocalItemName(grid, 1);
    ASSERT_FALSE(ethanol.isEmpty());

    // the export: JSON, under the file's name
    WhenModal<TImportForm>([&](TImportForm* dialog) {
      EXPECT_EQ(dialog->edt_file->text(), "Sklad Brno");
      EXPECT_TRUE(dialog->chck_aouextra->isVisible()) << "the amounts workbook offers one file per workplace";
      SaveScreenshot(dialog, "export-dialog");
      PickEntry(dialog->cmb_importtyp, 1);
      EXPECT_FALSE(dialog->chck_aouextra->isVisible());
      Answer(seen, mrDialogOk);
      QTest::mouseClick(dialog->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      folderShown = dialog->LastExportFolder;
    });
    ChooseExchange(form, 0);
    exported = FindExported(folderShown, QStringLiteral("Sklad Brno.json"));
    QFile f(exported);
    if (f.open(QIODevice::ReadOnly)) document = json::parse(f.readAll().toStdString(), nullptr, false);

    // the file changed at the server: an item renamed, another one gone
    json first = peer->GetRow("sklad_brno", peer::SampleCustomerId, 1);
    json data = json::parse(first["data"].get<std::string>());
    data["nazev_prod"] = "Přejmenováno jinde";
    peer->PutRow("sklad_brno", peer::SampleCustomerId, 1, data, "A", "Přejmenováno jinde", 1);
    peer->DeleteRow("sklad_brno", peer::SampleCustomerId, 2);
    Synchronise(module);
    changedName = LocalItemName(grid, 1);

    // the import: No to the question sends nothing, Yes replaces the file
    WhenModal<TImportForm>([&](TImportForm* dialog) {
      PickEntry(dialog->cmb_importtyp, 1);
      ChooseFile(dialog, exported);
      EXPECT_EQ(QDir::fromNativeSeparators(dialog->edt_file->text()), exported);
      EXPECT_FALSE(dialog->cmb_importexcel->isVisible());
      SaveScreenshot(dialog, "import-dialog");
      Answer(seen, mrDialogNo);
      QTest::mouseClick(dialog->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      QTest::qWait(100);
      importsAfterNo = FunctionCount("tableimport");
      EXPECT_TRUE(dialog->isVisible()) << "No leaves the dialog open";
      Answer(seen, mrDialogYes);
      Answer(seen, mrDialogOk);  // the import is done
      QTest::mouseClick(dialog->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      QPointer<TImportForm> open(dialog);
      ExchangeWait([&] { return !open || !open->isVisible(); }, 15000);
      importsAfterYes = FunctionCount("tableimport");
      if (open) importedFlag = open->Imported;
    });
    ChooseExchange(form, 1);
    Synchronise(module);
    restoredName = LocalItemName(grid, 1);
    secondItemBack = LocalItemName(grid, 2);
  }));
  ASSERT_FALSE(exported.isEmpty()) << folderShown.toStdString();
  ASSERT_TRUE(document.is_object());
  EXPECT_EQ(document["FileName"], "Sklad Brno");
  EXPECT_EQ(document["RemoteFileName"], "sklad_brno");
  EXPECT_EQ(document["RowCount"], document["Rows"].size());
  EXPECT_EQ(document["AouCount"], document["Aou"].size());
  // every workplace once per flagged language (CZ and EN)
  std::map<std::string, int> perLanguage;
  for (const auto& r : document["Aou"]) ++perLanguage[r["Lang"].get<std::string>()];
  EXPECT_EQ(perLanguage.size(), size_t(2)) << document["Aou"].dump();
  for (const auto& [lang, n] : perLanguage) EXPECT_EQ(n, 2) << lang;
  // "2" before "10": the product codes in their numeric order
  std::vector<std::string> codes;
  for (const auto& r : document["Rows"]) codes.push_back(r["IndexChar"].get<std::string>());
  EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end(),
                             [](const std::string& a, const std::string& b) { return std::stod(a) < std::stod(b); }))
      << document["Rows"].dump().substr(0, 300);
  EXPECT_EQ(changedName, "Přejmenováno jinde");
  EXPECT_EQ(importsAfterNo, 0) << "No sent the import";
  EXPECT_EQ(importsAfterYes, 1);
  EXPECT_EQ(restoredName, "Ethanol 96 %");
  EXPECT_EQ(secondItemBack, "Aceton p.a.");
  EXPECT_TRUE(importedFlag) << "the file was open in its window";
  EXPECT_GE(seen.size(), 4) << seen.join("\n").toStdString();
}

TEST_F(RegisterFileExchangeStartTest, PackageCountsEditedInTheAmountsWorkbookBecomeAmounts) {
  LogInAsSampleAdministrator();
  AddExchangeItems();
  QString folder, workbook, edited, dump, overviewDump;
  QStringList seen;
  json paintAou, bareAou;
  QString shownTable;
  int tablesLeftOpen = 0;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // the amounts workbook, one sheet per workplace
    WhenModal<TImportForm>([&](TImportForm* dialog) {
      Answer(seen, mrDialogOk);
      QTest::mouseClick(dialog->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      folder = dialog->LastExportFolder;
    });
    ChooseExchange(form, 0);
    workbook = FindExported(folder, QStringLiteral(".xlsx"));
    ASSERT_FALSE(workbook.isEmpty()) << folder.toStdString();
    // as a user in a spreadsheet program: 3 packages of the paint in the
    // first workplace, 2 of the sand in the second
    edited = QDir(dir.path()).filePath(QStringLiteral("edited.xlsx"));
    const QString script = QStringLiteral(R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = []
for ws in wb.worksheets:
    key = json.loads(ws.cell(4, 11).value)
    head = [ws.cell(4, c).value for c in range(1, 11)]
    rows = [[ws.cell(r, c).value for c in range(1, 11)] for r in range(5, ws.max_row + 1)]
    out.append({"name": ws.title, "key": key, "head": head, "rows": rows})
    col = head.index("rsp_ks") + 1
    for r in range(5, ws.max_row + 1):
        code = ws.cell(r, 1).value
        if code == sys.argv[3] and key["aou"] == 1: ws.cell(r, col).value = 3
        if str(code) == "77" and key["aou"] == 2: ws.cell(r, col).value = 2
wb.save(sys.argv[2])
print(json.dumps(out, ensure_ascii=False))
)");
    dump = RunOpenpyxl(script, {workbook, edited, QString::fromUtf8(kPaintCode)});
    // the package counts of the first amount column imported
    WhenModal<TImportForm>([&](TImportForm* dialog) {
      EXPECT_TRUE(dialog->cmb_importexcel->isVisible());
      EXPECT_EQ(dialog->cmb_importexcel->ItemIndex(), 0);
      ChooseFile(dialog, edited);
      OnNextDialog([&](TUlvekQuery* d) {
        shownTable = d->HeaderLabel ? d->HeaderLabel->text() : QString();
        ClickButton(d->Buttons.front());
      }, nullptr, 15000);
      QTest::mouseClick(dialog->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      QPointer<TImportForm> open(dialog);
      ExchangeWait([&] { return !open || !open->isVisible(); }, 20000);
      if (open && open->isVisible()) {
        ADD_FAILURE() << "still open: file " << open->edt_file->text().toStdString() << " started "
                      << open->LastAmountImport.Started << " changed " << open->LastAmountImport.Changed << " skipped "
                      << open->LastAmountImport.Skipped << " csv " << open->LastAmountImport.CsvFile.toStdString();
        QTest::mouseClick(open->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
      }
    });
    ChooseExchange(form, 1);
    // the dialog opened the file's tables itself and closed them again
    for (int t = ldtable0; t <= ldtable49; ++t)
      if (auto* open = dynamic_cast<TTableData*>(GetAllData()->GetObject(t))) tablesLeftOpen += open->FileID == kExchangeBrno;
    paintAou = json::parse(peer->GetRow("sklad_brno", peer::SampleCustomerId, kPaintItem)["data"].get<std::string>())["aou"];
    bareAou = json::parse(peer->GetRow("sklad_brno", peer::SampleCustomerId, kBareItem)["data"].get<std::string>())["aou"];

    // the items overview
    QString overviewFolder;
    WhenModal<TImportForm>([&](TImportForm* dialog) {
      PickEntry(dialog->cmb_importtyp, 2);
      Answer(seen, mrDialogOk);
      QTest::mouseClick(dialog->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      overviewFolder = dialog->LastExportFolder;
    });
    ChooseExchange(form, 0);
    const QString overview = QDir(overviewFolder).filePath(QStringLiteral("Sklad Brno.xlsx"));
    overviewDump = RunOpenpyxl(QStringLiteral(R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(json.dumps([[ws.cell(r, c).value for c in range(1, ws.max_column + 1)] for r in range(1, ws.max_row + 1)], ensure_ascii=False))
)"),
                               {overview});
    (void)module;
  }));
  // the exported sheets: key row in row 4, the sheet key beside it
  const json sheets = json::parse(dump.toStdString(), nullptr, false);
  ASSERT_TRUE(sheets.is_array()) << dump.toStdString();
  ASSERT_EQ(sheets.size(), size_t(2));
  for (const json& s : sheets) {
    EXPECT_EQ(s["head"], json::parse(R"(["prod_id","nazev_prod","rsp","rsp_ks","skl","skl_ks","prmn","prmn_ks","jn","baleni"])"));
    EXPECT_EQ(s["key"]["t"], "sklad_brno");
  }
  EXPECT_EQ(sheets[0]["name"], "Sklad hořlavin");
  // the paint's row: 0 kg, 0 packages of 500 g
  bool paintRow = false;
  for (const json& r : sheets[0]["rows"])
    if (r[0] == kPaintCode) paintRow = r[8] == "g" && (r[9] == 500 || r[9] == "500.0" || r[9] == "500");
  EXPECT_TRUE(paintRow) << sheets[0]["rows"].dump();
  // 3 packages of 500 g are 1.5 kg; a workplace entry of the id alone is completed
  EXPECT_EQ(paintAou, json::parse("[[1,1.5,0,0]]")) << shownTable.toStdString();
  EXPECT_EQ(bareAou, json::parse("[[2,2,0,0]]"));
  EXPECT_EQ(tablesLeftOpen, 0);
  EXPECT_EQ(shownTable, "Import") << "the server's answer is shown under its caption";
  // the overview: no ghs column, the workplaces as lines
  const json overview = json::parse(overviewDump.toStdString(), nullptr, false);
  ASSERT_TRUE(overview.is_array()) << overviewDump.toStdString();
  const std::string all = overview.dump();
  EXPECT_EQ(all.find("\"ghs\""), std::string::npos);
  EXPECT_NE(all.find("Sklad hořlavin: 25, 100, 0"), std::string::npos) << all.substr(0, 800);
}

TEST_F(RegisterFileExchangeStartTest, RefusedInputsChangeNothing) {
  LogInAsSampleAdministrator();
  QStringList errors;
  int importsAfter = -1, customAfter = -1;
  bool stillOpen = false;
  const QString truncated = QDir(dir.path()).filePath(QStringLiteral("truncated.json"));
  const QString notZip = QDir(dir.path()).filePath(QStringLiteral("not-a-workbook.xlsx"));
  {
    QFile t(truncated);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write(R"({"FileName":"Sklad Brno","RemoteFileName":"sklad_brno","RowCount":1,"Rows":[{"ID":1,)");
    QFile z(notZip);
    ASSERT_TRUE(z.open(QIODevice::WriteOnly));
    z.write("PK but not a zip");
  }
  // an amounts workbook of the other register file
  const QString praha = QDir(dir.path()).filePath(QStringLiteral("praha.xlsx"));
  const QString made = RunOpenpyxl(QStringLiteral(R"(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
for c, k in enumerate(["prod_id","nazev_prod","rsp","rsp_ks","skl","skl_ks","prmn","prmn_ks","jn","baleni"], 1):
    ws.cell(4, c).value = k
ws.cell(4, 11).value = '{"t":"sklad_praha","aou":1}'
ws.cell(5, 1).value = "1"
ws.cell(5, 4).value = 3
wb.save(sys.argv[1])
)"),
                                   {praha});
  ASSERT_TRUE(QFile::exists(praha)) << made.toStdString();
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    WhenModal<TImportForm>([&](TImportForm* dialog) {
      // the other file's workbook: its detail names that file
      PickEntry(dialog->cmb_importtyp, 0);
      ChooseFile(dialog, praha);
      Answer(errors, mrDialogOk);
      QTest::mouseClick(dialog->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      QTest::qWait(200);
      // a truncated JSON export
      PickEntry(dialog->cmb_importtyp, 1);
      ChooseFile(dialog, truncated);
      Answer(errors, mrDialogYes);
      Answer(errors, mrDialogOk);
      QTest::mouseClick(dialog->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      QTest::qWait(200);
      // a workbook that is no zip
      PickEntry(dialog->cmb_importtyp, 0);
      ChooseFile(dialog, notZip);
      Answer(errors, mrDialogOk);
      QTest::mouseClick(dialog->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      QTest::qWait(200);
      // a file of the user's own that the server cannot read, uploaded after a conflict
      peer->SetUploadConflicts(1);
      PickEntry(dialog->cmb_importtyp, 2);
      ChooseFile(dialog, notZip);
      Answer(errors, mrDialogYes);
      OnNextDialog([&](TUlvekQuery* d) {
        errors << (d->TextLabel ? d->TextLabel->text() : d->MessageText);
        ClickButton(d->Buttons.front());
      }, nullptr, 15000, 200);
      QTest::mouseClick(dialog->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      ExchangeWait([&] { return errors.size() >= 6; }, 15000);
      importsAfter = FunctionCount("tableimport");
      customAfter = FunctionCount("customimport");
      stillOpen = dialog->isVisible();
      QTest::mouseClick(dialog->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
    });
    ChooseExchange(form, 1);
    (void)module;
  }));
  EXPECT_EQ(importsAfter, 0) << "a broken document was sent";
  // the user's own file goes up (after the conflict, again) and the server refuses it: no import is set up for it
  EXPECT_EQ(customAfter, 1);
  EXPECT_TRUE(stillOpen) << "a refusal closed the dialog";
  ASSERT_GE(errors.size(), 6) << errors.join("\n").toStdString();
  EXPECT_TRUE(errors.first().contains("Sklad Praha")) << errors.join("\n").toStdString();
  EXPECT_TRUE(errors.last().contains("not set up")) << errors.join("\n").toStdString();
}

}  // namespace
}  // namespace ulvek::test
