// After the program's own start against the stand-in server, the item
// editor's child rows as a user works them: a workplace edited through the
// record editor with the sums following, one deleted and the last one kept,
// a trade name added and copied, a sheet file deleted with its file
// operation recorded for the save, a component opened in the substance
// editor from its text button, a field translated, and the save of a
// register item that keeps what was changed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>

#include "controls/ControlRegistry.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "data/base/ErrorKinds.h"
#include "data/base/UlvekException.h"
#include "editors/EccsEditDetailForm.h"
#include "editors/EditDetailForm.h"
#include "editors/ItemForm.h"
#include "platform/Seams.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/FileWindowDriver.h"
#include "tests/shell/ItemEditorDriver.h"
#include "tests/support/Artefacts.h"
#include "tests/support/SeamFakes.h"
#include "views/GridModel.h"
#include "views/widgets/FileGrid.h"
#include "views/widgets/GridView.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// Drives the real item editor with mouse and key events and compares what its grids, row lists and
// stored record hold afterwards. Each test runs a main window, opens an editor and works inside
// callbacks that are registered before the click that brings up the next window. The callbacks
// write their findings to variables of the test body, which are checked once the main window run
// has returned. The first test goes on to read the saved row back from the server, while the
// second looks at the pending uploads without saving.
constexpr int64_t kChildBrnoFile = 2000001, kChildItem = 3912020, kChildSheet = 3890001;

// Clicks the middle of the row's first cell. visualRect gives viewport coordinates, so the event
// goes to the viewport and not to the table itself; the row has to be scrolled into view for the
// click to hit it.
void ClickGridRow(QTableWidget* grid, int row) {
  const QRect cell = grid->visualRect(grid->model()->index(row, 0));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

// The record editor's edit of a key.
TUlvekEdit* RecordEditorEdit(TvtEditDetailForm* e, const char* key) {
  // EditControls holds widgets of several kinds, so each is cast first, and the field name comes
  // from the control registry. Callers have to handle the null result for a key without an edit.
  for (QWidget* w : e->EditControls)
    if (auto* edit = qobject_cast<TUlvekEdit*>(w); edit && AllControls().GetObject(edit)->FieldName == QLatin1String(key))
      return edit;
  return nullptr;
}

// Replaces the whole text through key events, so the control's own input handling takes part.
// Without the select and delete, the new characters would join the old value. The assertion leaves
// just this helper; the caller carries on.
void TypeChildValue(TUlvekEdit* edit, const QString& text) {
  ASSERT_TRUE(edit);
  QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(5, edit->height() / 2));
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

// Seeds one register item with known child rows, so that the sums and counts in the tests can be
// worked out by hand.
class ItemChildRowsStartTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    // A fatal failure in the base SetUp returns from that method alone, so it has to be tested
    // here before the login uses the fixture.
    if (HasFatalFailure()) return;
    LogInAsSampleAdministrator();
    // The two workplaces in aou carry 10 and 2 in their second place, the value the editor shows
    // as rsp, so the sum starts at 12. There is one component in items and one trade name in tn.
    peer->PutRow("sklad_brno", peer::SampleCustomerId, kChildItem,
                 json{{"prod_id", kChildItem},
                      {"nazev_prod", "Čisticí směs E5"},
                      {"items", json::array({json::array({1, "60", 0})})},
                      {"jn", "l"},
                      {"baleni", "1"},
                      {"aou", json::array({json::array({1, 10, 40, 0}), json::array({2, 2, 5, 0})})},
                      {"tn", json::array({json::array({"Clean E5", "CZ", 0})})},
                      {"datum_uziti", "2026-01-15"},
                      {"producer_id", 3840080},
                      {"hustota", "1"},
                      {"p", json::array()},
                      {"class", json::array()}},
                 "A", "Čisticí směs E5", kChildItem);
  }

  // Opens the register file, selects the item and presses edit. The action is registered before
  // the click because the click is what opens the editor. True means the click was sent; whether
  // the action ran shows in the variables it sets.
  bool EditRegisterItem(TMainForm& form, std::function<void(TItemForm*)> action) {
    TFileGrid* grid = OpenFileWindow(form, kChildBrnoFile);
    if (!grid) return false;
    if (!ClickGridItem(grid, kChildItem)) return false;
    OnItemEditorShown(std::move(action));
    QTest::mouseClick(grid->btn_edt, Qt::LeftButton, {}, QPoint(5, 5));
    return true;
  }
};

TEST_F(ItemChildRowsStartTest, WorkplacesAndTradeNamesAreEditedThroughTheRecordEditorAndSaved) {
  // Declared outside the callbacks because an ASSERT inside one leaves only that callback. Steps
  // that were not reached keep these starting values, and the checks at the end then fail.
  bool opened = false, recordEditor = false, tradeEditor = false, shot = false, saved = false;
  QString sumsBefore, sumsAfterEdit, sumsAfterDelete, deleteQuestion;
  size_t rowsAfterDelete = 0, rowsAfterLast = 0, namesAfterAdd = 0, namesAfterCopy = 0;
  bool copyShown = false, buttonsAboveNames = false;
  QString nameTypeCaption;
  double editedRsp = 0;
  std::vector<TError> errors;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    auto ui = std::make_shared<TFakeErrorUi>();
    // Answers each message at once with OK, so no message box waits for a user, and keeps the
    // error code for the check at the end.
    ui->OnShowMessage = [&errors](const EUlvekException& e, const QString&) {
      errors.push_back(e.Code);
      return mrDialogOk;
    };
    TSeamOverride<IErrorUi> fake(ui);
    opened = EditRegisterItem(form, [&](TItemForm* editor) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
      // The page is chosen by what has to become visible, not by a tab index.
      ShowItemEditorTab(editor, [editor] { return editor->aouvt->isVisible(); });
      ASSERT_TRUE(editor->aouvt->isVisible());
      ASSERT_EQ(editor->aouvt->rowCount(), 2);
      sumsBefore = WorkplaceSumOf(editor, "rsp");
      shot = SaveScreenshot(editor, "item-workplaces");
      // the first workplace's consumption through the record editor
      ClickGridRow(editor->aouvt, 0);
      OnItemChildWindowShown<TvtEditDetailForm>([&](TvtEditDetailForm* e) {
        recordEditor = QTest::qWaitForWindowExposed(e);
        SaveScreenshot(e, "item-workplace-record");
        TUlvekEdit* packages = RecordEditorEdit(e, "rsp_ks");
        if (packages) TypeChildValue(packages, QStringLiteral("12"));
        // Closes the record editor in either case, since a window left open would block the steps
        // that follow. Without the edit the change is cancelled and the value stays 10, which the
        // check for 12 reports.
        QTest::mouseClick(packages ? e->btn_ok : e->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
      });
      QTest::mouseClick(editor->btn_edt, Qt::LeftButton, {}, QPoint(5, 5));
      QTest::qWait(50);
      if (!editor->WorkplaceRows.empty()) {
        // The edited value may be held as a number or as text with a decimal comma: "12,5" is read
        // as 12.5. A missing key gives 0.
        const json rsp = editor->WorkplaceRows.front().value("rsp", json(0));
        editedRsp = rsp.is_number() ? rsp.get<double>() : QString::fromStdString(rsp.is_string() ? rsp.get<std::string>() : rsp.dump()).replace(',', '.').toDouble();
      }
      sumsAfterEdit = WorkplaceSumOf(editor, "rsp");
      // the second deleted after the question
      ClickGridRow(editor->aouvt, 1);
      OnNextDialog([&](TUlvekQuery* d) {
        deleteQuestion = d->HeaderText + QLatin1Char(' ') + (d->TextLabel ? d->TextLabel->text() : QString()) + d->MessageText;
        // The first button confirms the deletion.
        ClickButton(d->Buttons.front());
      });
      QTest::mouseClick(editor->btn_del, Qt::LeftButton, {}, QPoint(5, 5));
      QTest::qWait(50);
      rowsAfterDelete = editor->WorkplaceRows.size();
      sumsAfterDelete = WorkplaceSumOf(editor, "rsp");
      // the last one stays
      ClickGridRow(editor->aouvt, 0);
      // No dialog handler is set this time, because a refusal is expected in place of the
      // question; it arrives through the error interface as Err_PreserveLastItem.
      QTest::mouseClick(editor->btn_del, Qt::LeftButton, {}, QPoint(5, 5));
      QTest::qWait(50);
      rowsAfterLast = editor->WorkplaceRows.size();
      // a trade name on the PCN page
      ShowItemEditorTab(editor, [editor] { return editor->tnvt->isVisible(); });
      // the grid's buttons came along and stand above its header, which the trade-name list heads
      buttonsAboveNames = editor->PanelEdit->parentWidget() == editor->gb_tn &&
                          editor->PanelEdit->geometry().bottom() < editor->tnvt->geometry().top();
      // With a different number of columns the caption stays empty, and the comparison below fails
      // instead of reading a header that is not there.
      if (editor->tnvt->columnCount() == 3 && editor->tnvt->horizontalHeaderItem(2))
        nameTypeCaption = editor->tnvt->horizontalHeaderItem(2)->text();
      SaveScreenshot(editor, "item-trade-names");
      OnItemChildWindowShown<TvtEditDetailForm>([&](TvtEditDetailForm* e) {
        tradeEditor = QTest::qWaitForWindowExposed(e);
        TUlvekEdit* name = RecordEditorEdit(e, "tn");
        if (name) TypeChildValue(name, QStringLiteral("Clean E5 Plus"));
        SaveScreenshot(e, "item-trade-name-record");
        QTest::mouseClick(name ? e->btn_ok : e->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
      });
      QTest::mouseClick(editor->btn_add, Qt::LeftButton, {}, QPoint(5, 5));
      QTest::qWait(50);
      namesAfterAdd = editor->TradeNameRows.size();
      // the first one copied under a new name through the copy dialog
      ClickGridRow(editor->tnvt, 0);
      OnNextDialog([&](TUlvekQuery* d) {
        copyShown = true;
        // The dialog's name field is found by its object name. If it is missing, the dialog is
        // still confirmed and closed.
        if (auto* name = d->findChild<TUlvekEdit*>(QStringLiteral("edt_newitem"))) {
          TypeChildValue(name, QStringLiteral("Clean E5 kopie"));
          SaveScreenshot(d, "item-trade-name-copy");
        }
        ClickButton(d->Buttons.front());
      });
      QTest::mouseClick(editor->btn_copy, Qt::LeftButton, {}, QPoint(5, 5));
      QTest::qWait(100);
      namesAfterCopy = editor->TradeNameRows.size();
      QTest::mouseClick(editor->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      // Success here means that the editor closed within ten seconds; what was stored is checked
      // on the server's row below.
      saved = QTest::qWaitFor([&] { return !editor->isVisible(); }, 10000);
    });
  }));
  ASSERT_TRUE(opened) << "the item did not open from its register file";
  EXPECT_TRUE(shot);
  EXPECT_TRUE(recordEditor) << "the workplace did not open in the record editor";
  EXPECT_DOUBLE_EQ(editedRsp, 12);
  EXPECT_NE(sumsAfterEdit, sumsBefore);
  // 12 typed over 10, plus the untouched 2. Deleting the second workplace then leaves 12.
  EXPECT_EQ(sumsAfterEdit, QStringLiteral("14"));
  EXPECT_EQ(rowsAfterDelete, 1u);
  EXPECT_EQ(sumsAfterDelete, QStringLiteral("12"));
  EXPECT_EQ(rowsAfterLast, 1u) << "the last workplace was deleted";
  EXPECT_NE(std::find(errors.begin(), errors.end(), Err_PreserveLastItem), errors.end());
  // geometry() is relative to the parent widget, so the positions can be compared only once the
  // button panel sits in the same group box as the list. That is why the parent is tested first.
  EXPECT_TRUE(buttonsAboveNames) << "the buttons cover the trade names' header";
  EXPECT_EQ(nameTypeCaption, QStringLiteral("Typ názvu"));
  EXPECT_TRUE(tradeEditor) << "the trade name did not open in the record editor";
  EXPECT_EQ(namesAfterAdd, 2u);
  EXPECT_TRUE(copyShown) << "the copy dialog did not open";
  EXPECT_EQ(namesAfterCopy, 3u);
  EXPECT_TRUE(saved);
  const json row = peer->GetRow("sklad_brno", peer::SampleCustomerId, kChildItem);
  // The record may arrive as JSON text, as an object or as the row itself. The fields read from it
  // below are unwrapped in the same way.
  const json data = row.contains("data") ? (row["data"].is_string() ? json::parse(row["data"].get<std::string>()) : row["data"]) : row;
  ASSERT_TRUE(data.contains("aou")) << data.dump();
  const json aou = data["aou"].is_string() ? json::parse(data["aou"].get<std::string>()) : data["aou"];
  ASSERT_EQ(aou.size(), 1u) << aou.dump();
  // The first place still holds 1 from the seeded row, so it was the second workplace that went.
  EXPECT_EQ(aou[0][0], 1);
  EXPECT_DOUBLE_EQ(aou[0][1].get<double>(), 12);
  const json tn = data["tn"].is_string() ? json::parse(data["tn"].get<std::string>()) : data["tn"];
  // The seeded name, the added one and the copy.
  EXPECT_EQ(tn.size(), 3u) << tn.dump();
  EXPECT_NE(tn.dump().find("Clean E5 kopie"), std::string::npos) << tn.dump();
  // No step of this test edits the composition, so its single component has to come through the
  // save unchanged.
  const json items = data["items"].is_string() ? json::parse(data["items"].get<std::string>()) : data["items"];
  EXPECT_EQ(items.size(), 1u) << "the save kept the composition: " << items.dump();
}

TEST_F(ItemChildRowsStartTest, ASheetFileIsDeletedForTheSaveAndAComponentOpensInTheSubstanceEditor) {
  bool ready = false, substanceShown = false;
  int64_t substanceId = 0;
  size_t filesAfter = 0;
  RawUTF8 uploads;
  QString translated;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    ready = OpenLibrarySheetEditor(form, module, kChildSheet, [&](TItemForm* editor) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
      // the identification text translated into the sheet's language
      auto* id = editor->findChild<TUlvekEdit*>(QStringLiteral("edt_id_latky"));
      ShowItemEditorTab(editor, [editor] { return editor->ItemTabSet->isVisible(); });
      // The component's text button is pressed further down, so the composition has to be loaded
      // first.
      ASSERT_TRUE(QTest::qWaitFor([&] { return editor->CompositionLoaded; }, 3000));
      OnItemChildWindowShown<TvtEccsEditDetailForm>([&](TvtEccsEditDetailForm* e) {
        substanceShown = QTest::qWaitForWindowExposed(e);
        // Read before the cancel click, which closes the window the number comes from.
        substanceId = e->RecordID;
        SaveScreenshot(e, "item-component-substance");
        QTest::mouseClick(e->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
      });
      // The first text button belongs to the first component, whose record is expected to be
      // number 4.
      QTest::mouseClick(editor->TextButtons[0], Qt::LeftButton, {}, QPoint(5, 5));
      QTest::qWait(100);
      ShowItemEditorTab(editor, [editor] { return editor->msdsvt->isVisible(); });
      ASSERT_TRUE(editor->msdsvt->isVisible());
      ClickGridRow(editor->msdsvt, 0);
      OnNextDialog([](TUlvekQuery* d) { ClickButton(d->Buttons.front()); });
      QTest::mouseClick(editor->btn_del, Qt::LeftButton, {}, QPoint(5, 5));
      QTest::qWait(50);
      filesAfter = editor->SheetFileRows.size();
      // Taken while the editor is open and before any save, so it shows the deletion as a pending
      // operation.
      uploads = UploadsToJSON(editor->Uploads);
      ShowItemEditorTab(editor, [id] { return id && id->isVisible(); });
      // The search by object name may have found nothing, so the pointer is tested together with
      // its button before either is used.
      ASSERT_TRUE(id && id->RightButton()) << "the identification edit has no translation button";
      TypeChildValue(id, QStringLiteral("Methanol"));
      QTest::mouseClick(id->RightButton()->Glyph, Qt::LeftButton);
      (void)QTest::qWaitFor([&] { return id->text() != QStringLiteral("Methanol"); }, 8000);
      // The translation arrives some time after the click, so the wait ends once the text differs
      // from what was typed. After eight seconds without a change it still reads Methanol, and the
      // last check fails.
      translated = id->text();
    });
  }));
  ASSERT_TRUE(ready);
  EXPECT_TRUE(substanceShown) << "the component did not open in the substance editor";
  EXPECT_EQ(substanceId, 4) << "the first component is methanol";
  EXPECT_EQ(filesAfter, 1u);
  // The quotes belong to the search: they match "d" as a complete JSON string and not a letter d
  // inside the file name.
  EXPECT_NE(uploads.find("\"d\""), std::string::npos) << uploads;
  EXPECT_NE(uploads.find("odmastovac_b_2025.pdf"), std::string::npos) << uploads;
  EXPECT_EQ(translated, QStringLiteral("[CZ] Methanol"));
}

}  // namespace
}  // namespace ulvek::test
