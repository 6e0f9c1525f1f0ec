// After the program's own start against the stand-in server, the item
// editor's child grids and item operations as a user works them: the grid
// menu of a read-only item, a workplace row dragged onto another one, a sheet
// file of a new item, a failed download, the package unit change, the
// classification wizard waiting for its dossiers, and Backspace in the
// classification field.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QScrollBar>
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>

#include "controls/ControlRegistry.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UiRoutines.h"
#include "data/base/ErrorKinds.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekException.h"
#include "data/numbers/FormatSettings.h"
#include "data/store/DataSets.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/AllData.h"
#include "data/base/UlvekLog.h"
#include "data/text/JsonUtils.h"
#include "data/text/Utf8Qt.h"
#include "editors/EditDetailForm.h"
#include "editors/EditDetailShared.h"
#include "editors/EditorFileDialog.h"
#include "editors/ExpScenarioOpener.h"
#include "editors/ItemForm.h"
#include "editors/WizardDossiers.h"
#include "hazard/wizard/ClassWizardForm.h"
#include "platform/SeamOverride.h"
#include "server/RecordDocuments.h"
#include "server/RequestState.h"
#include "hazard/ItemInfo.h"
#include "server/UpdateThread.h"
#include "server/HTTPThread.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/EditListDriver.h"
#include "tests/shell/FileWindowDriver.h"
#include "tests/shell/ItemEditorDriver.h"
#include "tests/shell/ReportDialogDriver.h"
#include "tests/support/Artefacts.h"
#include "tests/support/KeySteps.h"
#include "tests/support/SeamFakes.h"
#include "tests/support/TestSupport.h"
#include "views/GridModel.h"
#include "views/widgets/FileGrid.h"
#include "views/widgets/GridView.h"
#include "views/widgets/TableViewForm.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// Works the item editor of the running program with simulated mouse and keyboard input and checks
// what it shows, reports and stores. The fixture logs in and puts four items on the peer server; a
// test then passes a lambda to RunWithMainWindow, opens an item or a library sheet in it and acts
// on the editor. What it sees goes into local variables that are checked mostly after the run,
// because a failed ASSERT in a lambda leaves only that lambda. A handler for an expected child
// window has to be registered before the click or drop that opens the window. Fakes live inside
// the run and replace the program's services for that time.
constexpr int64_t kOpsBrnoFile = 2000001, kOpsItem = 3922001, kOpsClassItem = 3922002, kOpsCentralItem = 1922001,
                  kOpsSheet = 3890001, kOpsSumsItem = 3923001;
// a component of the sample sheet with catalogue information
constexpr int64_t kOpsWater = 3300000;

// The centre is given in viewport coordinates and follows scrolling and column widths, so it has
// to be taken anew after either has changed.
QPoint OpsCell(QTableWidget* grid, int row, int column = 0) {
  return grid->visualRect(grid->model()->index(row, column)).center();
}

// The user's right click on a cell: the press, then the window system's context-menu event.
void RightClickCell(QTableWidget* grid, int row, int column) {
  // Taken once, so that the press, the menu event and the release hit the same point even if the
  // press changes the grid.
  const QPoint at = OpsCell(grid, row, column);
  QTest::mousePress(grid->viewport(), Qt::RightButton, {}, at);
  // The event carries the point twice: in viewport coordinates, which identify the cell, and in
  // screen coordinates, where a menu can be placed.
  QContextMenuEvent menu(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
  QApplication::sendEvent(grid->viewport(), &menu);
  QTest::mouseRelease(grid->viewport(), Qt::RightButton, {}, at);
}

// Drags a workplace row from one cell to another with the left button held.
void DragRow(QTableWidget* grid, int fromRow, const QPoint& to, const std::function<void()>& whileHeld = {}) {
  QWidget* viewport = grid->viewport();
  const QPoint from = OpsCell(grid, fromRow);
  QTest::mousePress(viewport, Qt::LeftButton, {}, from);
  // The first move goes 12 pixels past the start distance, for example 22 pixels for a distance of
  // 10, so the movement counts as a drag before the pointer jumps to the target.
  QTest::mouseMove(viewport, from + QPoint(QApplication::startDragDistance() + 12, 0));
  QTest::mouseMove(viewport, to);
  // Runs after the last move and before the release, the one moment at which the state of a drag
  // in progress can be looked at.
  if (whileHeld) whileHeld();
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
}

// Every workplace sum stands right under its column: the same left edge
// and width on the screen, in the strip just below the grid.
bool SumsUnderTheirColumns(TItemForm* editor) {
  // Three things have to hold: the strip begins one pixel below the grid, each panel is visible,
  // and its screen position and width equal those of its column. The first difference ends the
  // check with false.
  QTableWidget* grid = editor->aouvt;
  const QHeaderView* header = grid->horizontalHeader();
  // A Qt rectangle's bottom is its top plus height minus 1, so bottom plus 1 is the first pixel
  // row below the grid. A grid with top 100 and height 50 ends at 149, and the strip must begin at
  // 150.
  if (editor->aoupanel->geometry().top() != grid->geometry().bottom() + 1) return false;
  for (int c = 0; c < grid->columnCount(); ++c) {
    // There must be at least one panel for every column, because at() throws on a missing one. The
    // panel of a column without a sum exists too and must be visible.
    const TLabelPanel* sum = editor->aousubpanels.at(static_cast<size_t>(c));
    // The section position already contains the horizontal scroll offset and is negative for a
    // column scrolled out to the left. Mapping both sides to the screen makes them comparable
    // although header and panels are different widgets.
    const int column = grid->viewport()->mapToGlobal(QPoint(header->sectionViewportPosition(c), 0)).x();
    if (!sum->isVisible() || sum->mapToGlobal(QPoint(0, 0)).x() != column || sum->width() != header->sectionSize(c))
      return false;
  }
  return true;
}

// Drags the right edge of a column's header by dx, as a user widens it.
void DragColumnEdge(QTableWidget* grid, int column, int dx) {
  QHeaderView* header = grid->horizontalHeader();
  // The point is the last pixel inside the section, where the header takes hold of the edge. A
  // column at 100 with width 80 is gripped at 179.
  const QPoint edge(header->sectionViewportPosition(column) + header->sectionSize(column) - 1, header->height() / 2);
  QTest::mousePress(header->viewport(), Qt::LeftButton, {}, edge);
  // The way is split into two moves so that the header sees a movement in progress before it
  // reaches the final position. The width is expected to change by exactly dx, counted from the
  // pressed point.
  QTest::mouseMove(header->viewport(), edge + QPoint(dx / 2, 0));
  QTest::mouseMove(header->viewport(), edge + QPoint(dx, 0));
  QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, edge + QPoint(dx, 0));
}

// Returns the whole file as bytes, or an empty string if it cannot be opened. A caller who cuts
// off an earlier part by its length needs a file that has not become shorter since.
std::string ReadOpsLog(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// Finds the edit by the field name in its control registry entry, not by its object name. The
// entry is used without a check, so an edit in EditControls has to be registered. Returns null if
// no edit has the key, which the callers test before use.
TUlvekEdit* OpsRecordEdit(TvtEditDetailForm* e, const char* key) {
  for (QWidget* w : e->EditControls)
    if (auto* edit = qobject_cast<TUlvekEdit*>(w); edit && AllControls().GetObject(edit)->FieldName == QLatin1String(key))
      return edit;
  return nullptr;
}

// Accepts the shapes in which the record can come: under a "data" key or as the row itself, and as
// an object or as JSON text. Text that is not valid JSON throws and so fails the test.
json OpsStoredData(peer::TPeerServer& server, int64_t id) {
  const json row = server.GetRow("sklad_brno", peer::SampleCustomerId, id);
  const json data = row.contains("data") ? row["data"] : row;
  return data.is_string() ? json::parse(data.get<std::string>()) : data;
}

// Records the codes of the errors the program shows (the message dialog
// faked while it lives; made after the start, which connects the real one).
struct TOpsShownErrors {
  // The fake is in force as long as this member lives, so the object has to be a local variable of
  // the run whose errors it records.
  TFaked<TFakeErrorUi> Ui;
  // Both vectors belong to the caller and must outlive this object, since the handler writes to
  // them. With parts given, parts[i] belongs to codes[i]. The handler answers OK, so the program
  // goes on as if the user had closed the message.
  explicit TOpsShownErrors(std::vector<TError>& codes, std::vector<QStringList>* parts = nullptr) {
    Ui->OnShowMessage = [&codes, parts](const EUlvekException& e, const QString&) {
      codes.push_back(e.Code);
      if (parts) parts->push_back(e.Parts);
      return mrDialogOk;
    };
  }
};

// The dossier service and clock of the wizard's wait: asks for nothing and
// lets the test end the deadline.
struct TFakeWizardDossiers final : IWizardDossiers {
  using Interface = IWizardDossiers;
  // How many calls of Needed answer yes; 2 makes the editor wait for two dossiers, 0 makes it wait
  // for none.
  int NeededCount = 2;
  // Counts the calls of Needed for components with a positive ID over the life of the fake and is
  // not reset between two starts of the wizard.
  int Asked = 0;
  std::vector<int64_t> Requested;
  std::vector<int> Deadlines;
  // The callback handed to StartDeadline, kept here instead of being given to a timer, so that no
  // test has to let the real time pass.
  std::function<void()> Deadline;
  // A guarded pointer: it becomes null as soon as the deadline object is deleted, which is how
  // Fire notices a cancelled deadline.
  QPointer<QObject> DeadlineObject;
  // A component without a positive ID is refused before the count moves. With NeededCount 2 the
  // first two others compare 0 and 1 with 2 and are needed, the third compares 2 with 2 and is
  // not.
  bool Needed(const TItemInfoRecord& c) override { return c.ID > 0 && Asked++ < NeededCount; }
  // Accepts the request but never sends anything to the message target, so a wait that began with
  // it can end only through Fire.
  bool Request(const QObject*, const TItemInfoRecord& c, TMessageTargetPtr) override {
    Requested.push_back(c.ID);
    return true;
  }
  // Notes the length without starting a clock. The returned object is a child of the context and
  // is deleted with it at the latest; a caller may delete it earlier to call the deadline off. A
  // second call replaces the stored callback and object.
  QObject* StartDeadline(QObject* context, int ms, std::function<void()> onDeadline) override {
    Deadlines.push_back(ms);
    Deadline = std::move(onDeadline);
    DeadlineObject = new QObject(context);
    return DeadlineObject;
  }
  // Plays the end of the deadline and runs the callback directly, so its effects can be checked on
  // return. It does nothing if no deadline was started or its object has been deleted.
  void Fire() {
    if (DeadlineObject && Deadline) Deadline();
  }
};

// Opens the sample sheet with every dossier at hand (nothing to wait for)
// and runs the action once the editor shows its composition.
bool OpenOpsSheetWithDossiersAtHand(TMainForm& form, TDataModul& module, TFakeWizardDossiers& dossiers,
                                    std::function<void(TItemForm*)> action) {
  // With a count of 0 Needed refuses every component, so the wizard has no reason to request a
  // dossier or to start a deadline.
  dossiers.NeededCount = 0;
  // The result is that of opening the sheet. If one of the two waits in the handler fails, the
  // action is skipped although true may be returned, so callers also need a flag set by the
  // action.
  return OpenLibrarySheetEditor(form, module, kOpsSheet, [action = std::move(action)](TItemForm* editor) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->CompositionLoaded; }, 3000));
    action(editor);
  });
}

// Clicks the classify button as a user does, hands the wizard shown to
// look() and cancels it.
void ClassifyAndLook(TItemForm* editor, std::function<void(TClassWizardFrm*, TUlvekQuery*)> look) {
  // Switches to the page with the classify button first, since a hidden button could not be
  // clicked as a user does.
  ShowItemEditorTab(editor, [editor] { return editor->CurrentPage() == 2; });
  ASSERT_TRUE(editor->btn_classm->isVisible());
  // Registered before the click below, so that the handler is already waiting when the dialog
  // appears.
  OnItemChildWindowShown<TUlvekQuery>([look = std::move(look)](TUlvekQuery* dialog) {
    // The wizard form is searched among the top-level widgets and not inside the dialog. If there
    // is none, look is not called and the flag the caller sets in it stays false.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* wizard = qobject_cast<TClassWizardFrm*>(w)) look(wizard, dialog);
    // Cancel
    if (dialog->Buttons.size() > 2) QTest::mouseClick(dialog->Buttons[2], Qt::LeftButton, {}, QPoint(5, 5));
    else dialog->close();
  });
  QTest::mouseClick(editor->btn_classm, Qt::LeftButton, {}, QPoint(5, 5));
}

// The exposure-scenario list as the item editor reaches it: records the item.
struct TFakeScenarioOpener final : IExpScenarioOpener {
  using Interface = IExpScenarioOpener;
  // Keeps one entry per call, so opening the list twice from one click would show as two entries.
  std::vector<int64_t> Items;
  // The list data of the last call, only compared by address and not owned here.
  TBasicData* List = nullptr;
  void OpenExpScenarios(QWidget*, int64_t itemId, TBasicData* listData) override {
    Items.push_back(itemId);
    List = listData;
  }
};

// The editors' file chooser: answers the test's sheet file.
struct TOpsSheetFileChooser final : IEditorFileDialog {
  using Interface = IEditorFileDialog;
  // Has to be set before the chooser is asked. Title and filter arguments are ignored, so the same
  // path is answered for any request.
  QString File;
  QString ChooseFile(QWidget*, const QString&, const QString&) override { return File; }
};

// Shared ground of the tests: a logged-in sample administrator and items whose amounts, statements
// and origin are chosen so that each test can tell a right result from a wrong one.
class ItemGridOperationsStartTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    // A failed ASSERT in the base class only leaves the base SetUp, so the failure has to be asked
    // for here before the login and the rows that build on it.
    if (HasFatalFailure()) return;
    LogInAsSampleAdministrator();
    // the units the editor offers, an unknown one among them
    peer->PutRow("translator", "ulvek", 3870400,
                 json{{"n", "cmb_jn"}, {"t", "Jednotka"}, {"v", json::array({"kg", "l", "g", "ks"})}}, "CZ", "cmb_jn");
    // An entry of "aou" holds the workplace and its three amounts in the order rsp, skl, prmn.
    // With packages of 500 kg the first workplace has 2000 / 500 = 4 packages in rsp and 1000 /
    // 500 = 2 in skl, the second 500 / 500 = 1 and 0. The tests for the menu, the drag and the
    // unit change count on these numbers.
    peer->PutRow("sklad_brno", peer::SampleCustomerId, kOpsItem,
                 json{{"prod_id", kOpsItem},
                      {"nazev_prod", "Mycí pasta E6"},
                      {"items", json::array({json::array({1, "60", 0})})},
                      {"jn", "kg"},
                      {"baleni", "500"},
                      {"aou", json::array({json::array({1, 2000, 1000, 0}), json::array({2, 500, 0, 0})})},
                      {"datum_uziti", "2026-01-15"},
                      {"producer_id", 3840080},
                      {"hustota", "1"},
                      {"p", json::array()}},
                 "A", "Mycí pasta E6", kOpsItem);
    // The EUH statement stands between two H statements on purpose of the comparisons: removing
    // the H statements must keep it, and a cancelled choice must leave all three in this order.
    peer->PutRow("sklad_brno", peer::SampleCustomerId, kOpsClassItem,
                 json{{"prod_id", kOpsClassItem},
                      {"nazev_prod", "Dráždivá pasta E6"},
                      {"jn", "kg"},
                      {"baleni", "1"},
                      {"aou", json::array({json::array({1, 1, 0, 0})})},
                      {"h", json::array({"H315", "EUH208", "H319"})},
                      {"class", json::array({3})}},
                 "A", "Dráždivá pasta E6", kOpsClassItem);
    // The row is stored under kOpsCentralItem while its data carries another prod_id, and the
    // tests find it by the row's number. The editor opens this item read-only.
    peer->PutRow("sklad_brno", peer::SampleCustomerId, kOpsCentralItem,
                 json{{"prod_id", 78},
                      {"nazev_prod", "Centrální pasta"},
                      {"aou", json::array({json::array({1, 1.5, 2, 0})})}},
                 "A", "Centrální pasta", kOpsCentralItem);
    // amounts whose sums need rounding to two decimals (1 kg packages)
    peer->PutRow("sklad_brno", peer::SampleCustomerId, kOpsSumsItem,
                 json{{"prod_id", kOpsSumsItem},
                      {"nazev_prod", "Součtová pasta E6"},
                      {"jn", "kg"},
                      {"baleni", "1"},
                      {"aou", json::array({json::array({1, 1.333, 2.5, 0}), json::array({2, 2, 0.004, 1})})}},
                 "A", "Součtová pasta E6", kOpsSumsItem);
  }

  // Returns false if the file window or the item's row is not found. True means only that the edit
  // button was clicked, so a test also has to check something the action itself has set.
  bool EditOpsItem(TMainForm& form, int64_t id, std::function<void(TItemForm*)> action) {
    TFileGrid* grid = OpenFileWindow(form, kOpsBrnoFile);
    if (!grid) return false;
    if (!ClickGridItem(grid, id)) return false;
    // The action has to be registered before the click, which opens the editor it waits for.
    OnItemEditorShown(std::move(action));
    QTest::mouseClick(grid->btn_edt, Qt::LeftButton, {}, QPoint(5, 5));
    return true;
  }
};

// Collects the menu's entries from the menu object but clicks in the popup window, because the
// clipboard is only filled when the shown row is really chosen.
TEST_F(ItemGridOperationsStartTest, TheGridMenuOfAReadOnlyItemOffersOnlyTheCopyEntry) {
  bool opened = false, readOnly = false, menuShown = false, shot = false;
  QString cellText, clipboard;
  std::vector<std::pair<QString, bool>> entries;  // (caption, enabled) of the shown entries
  int copyTag = 0;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    opened = EditOpsItem(form, kOpsCentralItem, [&](TItemForm* editor) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
      readOnly = editor->ReadOnlyMode;
      ShowItemEditorTab(editor, [editor] { return editor->aouvt->isVisible(); });
      ASSERT_TRUE(editor->aouvt->isVisible());
      ASSERT_GE(editor->aouvt->rowCount(), 1);
      // Taken from the very cell that is right-clicked next, since both the caption of the copy
      // entry and the clipboard are compared with it.
      cellText = editor->aouvt->item(0, 1)->text();
      RightClickCell(editor->aouvt, 0, 1);
      menuShown = QTest::qWaitFor([&] { return editor->vtPopup->PopupWindow() != nullptr; }, 2000);
      ASSERT_TRUE(menuShown);
      TPopupForm* popup = editor->vtPopup->PopupWindow();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
      shot = SaveScreenshot(popup, "item-grid-menu-readonly");
      TMenuItem* root = editor->vtPopup->Items();
      // Hidden entries and separators are left out, so that every collected entry is one the user
      // can see and its enabled state means something.
      for (int i = 0; i < root->Count(); ++i)
        if (root->Item(i)->Visible && !root->Item(i)->IsSeparator())
          entries.emplace_back(root->Item(i)->Caption, root->Item(i)->Enabled);
      // Reads the last entry of the whole menu, hidden ones and separators included, so the copy
      // entry has to be at the very end.
      copyTag = root->Item(root->Count() - 1)->Tag;
      // the copy entry puts the whole cell on the clipboard
      QApplication::clipboard()->clear();
      int copyRow = -1;
      // Rows of the popup need not have the same index as the menu's entries, so the copy row is
      // found by its tag. It stays -1 if the entry is not shown.
      for (int i = 0; i < popup->RowCount(); ++i)
        if (popup->RowItem(i)->Tag == kCopyItemTag) copyRow = i;
      ASSERT_GE(copyRow, 0);
      QTest::mouseClick(popup, Qt::LeftButton, {}, popup->RowRect(copyRow).center());
      QTest::qWait(50);
      clipboard = QApplication::clipboard()->text();
    });
  }));
  ASSERT_TRUE(opened) << "the central item did not open from its register file";
  EXPECT_TRUE(readOnly);
  EXPECT_TRUE(shot);
  // An empty text is contained in any caption and equals an empty clipboard, so without this check
  // the comparisons below could pass without proving anything.
  ASSERT_FALSE(cellText.trimmed().isEmpty());
  EXPECT_EQ(copyTag, kCopyItemTag);
  // At least two disabled entries and the copy entry are required, so that the loop below does not
  // run over nothing.
  ASSERT_GE(entries.size(), 3u);
  // Stops before the last entry, the copy entry checked separately. Writing i + 1 on the left
  // avoids subtracting from an unsigned size.
  for (size_t i = 0; i + 1 < entries.size(); ++i)
    EXPECT_FALSE(entries[i].second) << entries[i].first.toStdString() << " is enabled in a read-only item";
  EXPECT_TRUE(entries.back().second) << "the copy entry is disabled";
  EXPECT_TRUE(entries.back().first.contains(cellText)) << entries.back().first.toStdString();
  EXPECT_EQ(clipboard, cellText);
}

// The second workplace is right-clicked without being selected first. Its package count differs
// from that of the first, 1 against 4, so the record shown tells which row the menu acted on.
TEST_F(ItemGridOperationsStartTest, TheGridMenuEditsTheWorkplaceUnderTheMouse) {
  bool opened = false, recordShown = false;
  QString packages;
  std::vector<bool> enabled;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    opened = EditOpsItem(form, kOpsItem, [&](TItemForm* editor) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
      ShowItemEditorTab(editor, [editor] { return editor->aouvt->isVisible(); });
      ASSERT_TRUE(editor->aouvt->isVisible());
      RightClickCell(editor->aouvt, 1, 0);
      ASSERT_TRUE(QTest::qWaitFor([&] { return editor->vtPopup->PopupWindow() != nullptr; }, 2000));
      TPopupForm* popup = editor->vtPopup->PopupWindow();
      int edit = -1;
      for (int i = 0; i < popup->RowCount(); ++i) {
        // The edit entry is identified by its object name, which does not depend on the language
        // of the caption.
        if (popup->RowItem(i)->objectName() == QLatin1String("popup_edititem")) edit = i;
        if (!popup->RowItem(i)->IsSeparator()) enabled.push_back(popup->RowItem(i)->Enabled);
      }
      ASSERT_GE(edit, 0);
      OnItemChildWindowShown<TvtEditDetailForm>([&](TvtEditDetailForm* e) {
        recordShown = QTest::qWaitForWindowExposed(e);
        if (TUlvekEdit* counts = OpsRecordEdit(e, "rsp_ks")) packages = counts->text();
        // Cancelled, so the workplace stays as it was and only the opening of the record is
        // tested.
        QTest::mouseClick(e->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
      });
      QTest::mouseClick(popup, Qt::LeftButton, {}, popup->RowRect(edit).center());
      QTest::qWait(200);
    });
  }));
  ASSERT_TRUE(opened);
  // Compared with as many true values as entries were collected, so a single disabled entry fails
  // the test whatever their number.
  EXPECT_EQ(enabled, std::vector<bool>(enabled.size(), true));
  EXPECT_TRUE(recordShown) << "the menu's edit entry opened no record editor";
  EXPECT_EQ(packages, QStringLiteral("1")) << "the second workplace: 500 kg in 500 kg packages";
}

// Makes two drags of the same row in one editor. The first must change nothing; the second must
// add a row, preset from the dragged one, while the dragged row stays, so 2 rows become 3.
TEST_F(ItemGridOperationsStartTest, AWorkplaceDraggedOntoAnotherOpensAPresetRecordAndOntoItselfNothing) {
  bool opened = false, recordShown = false, shot = false, dragShot = false, captionShown = false;
  int rowsBefore = 0, rowsAfterSelf = 0, rowsAfterDrop = 0;
  bool recordAfterSelf = false;
  QString aouText, countText;
  QString dragCaption;
  std::vector<TError> errors;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TOpsShownErrors shown(errors);
    opened = EditOpsItem(form, kOpsItem, [&](TItemForm* editor) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
      ShowItemEditorTab(editor, [editor] { return editor->aouvt->isVisible(); });
      ASSERT_TRUE(editor->aouvt->isVisible());
      rowsBefore = editor->aouvt->rowCount();
      ASSERT_EQ(rowsBefore, 2);
      // onto itself: refused, no record editor (the watch counts its polls, which a
      // busy machine stretches: it leaves the next drop's editor alone)
      bool selfDrop = true;
      OnItemChildWindowShown<TvtEditDetailForm>([&](TvtEditDetailForm* e) {
        if (!selfDrop) return;
        recordAfterSelf = true;
        QTest::mouseClick(e->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
      }, 600);
      // The target is another column of the same row: the pointer travels far enough for a drag,
      // but the drop still hits the row it came from.
      DragRow(editor->aouvt, 0, OpsCell(editor->aouvt, 0, 2));
      // The pause is longer than the 600 given to the watch, so a record editor opened by the
      // refused drop has time to appear and be noticed.
      QTest::qWait(700);
      selfDrop = false;
      rowsAfterSelf = static_cast<int>(editor->WorkplaceRows.size());
      // onto the second row: the record editor with the first row's workplace and counts
      OnItemChildWindowShown<TvtEditDetailForm>([&](TvtEditDetailForm* e) {
        recordShown = QTest::qWaitForWindowExposed(e);
        if (TUlvekEdit* counts = OpsRecordEdit(e, "rsp_ks")) countText = counts->text();
        if (TUlvekEdit* aou = OpsRecordEdit(e, "aou")) aouText = aou->text();
        shot = SaveScreenshot(e, "item-workplace-drag-record");
        // OK is pressed without typing anything, so the preset values alone have to make a record
        // that can be stored. If the editor stays open, it is cancelled to let the run end, and
        // the missing third row then fails the test.
        QTest::mouseClick(e->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
        // the local row is stored and the editor closes on its answer
        if (!QTest::qWaitFor([e] { return !e->isVisible(); }, 5000))
          QTest::mouseClick(e->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
      });
      DragRow(editor->aouvt, 0, OpsCell(editor->aouvt, 1), [&] {
        // The label is looked at while the button is still held, because it belongs to the drag
        // and need not outlive the release.
        captionShown = editor->DragLabel && editor->DragLabel->isVisible();
        dragCaption = editor->DragLabel ? editor->DragLabel->text() : QString();
        dragShot = SaveScreenshot(editor, "item-workplace-drag");
      });
      QTest::qWait(100);
      rowsAfterDrop = static_cast<int>(editor->WorkplaceRows.size());
    });
  }));
  ASSERT_TRUE(opened);
  EXPECT_FALSE(recordAfterSelf) << "a drop on the dragged row itself opened the record editor";
  EXPECT_EQ(rowsAfterSelf, 2);
  EXPECT_TRUE(captionShown) << "no drag caption under the mouse";
  // A line break shows that the caption has at least two lines.
  EXPECT_TRUE(dragCaption.contains(QLatin1Char('\n'))) << dragCaption.toStdString();
  EXPECT_TRUE(dragShot);
  ASSERT_TRUE(recordShown) << "the drop opened no record editor";
  EXPECT_TRUE(shot);
  EXPECT_EQ(countText, QStringLiteral("4")) << "the dragged row's packages: 2000 kg in 500 kg packages";
  EXPECT_FALSE(aouText.isEmpty());
  EXPECT_EQ(rowsAfterDrop, 3);
  EXPECT_TRUE(errors.empty()) << "error " << (errors.empty() ? 0 : errors.front());
}

// Checks text and position of the sums separately. The amounts are compared before and after one
// package count is changed; the geometry is compared at the start, after widening a column and
// after scrolling, each being a separate occasion on which the panels have to be moved.
TEST_F(ItemGridOperationsStartTest, TheWorkplaceSumsStandUnderTheirColumnsThroughEditsResizesAndScrolling) {
  bool opened = false, shot = false, scrolledShot = false, recordShown = false;
  bool alignedAtStart = false, alignedAfterResize = false, alignedAfterScroll = false;
  std::map<std::string, QString> atStart, afterEdit;
  QString firstSum;
  int widthBefore = 0, widthAfter = 0, scrolled = 0;
  // The first three keys are amounts, the ones ending in _ks the matching numbers of packages. In
  // this item a package holds 1 kg, so both groups show the same numbers at the start.
  const std::vector<std::string> keys = {"rsp", "skl", "prmn", "rsp_ks", "skl_ks", "prmn_ks"};
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    opened = EditOpsItem(form, kOpsSumsItem, [&](TItemForm* editor) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
      ShowItemEditorTab(editor, [editor] { return editor->aouvt->isVisible(); });
      ASSERT_TRUE(editor->aouvt->isVisible());
      QTableWidget* grid = editor->aouvt;
      ASSERT_EQ(grid->rowCount(), 2);
      for (const std::string& key : keys) atStart[key] = WorkplaceSumOf(editor, key.c_str());
      firstSum = editor->aousubpanels[0]->Caption();
      alignedAtStart = SumsUnderTheirColumns(editor);
      shot = SaveScreenshot(editor, "item-workplace-sums");
      // the first workplace's packages of annual use through the record editor
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, OpsCell(grid, 0));
      OnItemChildWindowShown<TvtEditDetailForm>([&](TvtEditDetailForm* e) {
        recordShown = QTest::qWaitForWindowExposed(e);
        TUlvekEdit* packages = OpsRecordEdit(e, "rsp_ks");
        if (packages) {
          // The click gives the field the focus; the old number is then selected and deleted, so
          // that the typed 3 replaces it and is not appended.
          QTest::mouseClick(packages, Qt::LeftButton, {}, QPoint(5, packages->height() / 2));
          packages->selectAll();
          QTest::keyClick(packages, Qt::Key_Delete);
          QTest::keyClicks(packages, QStringLiteral("3"));
        }
        // Without the packages field the record is cancelled, so that the run ends and the
        // comparisons below report the failure.
        QTest::mouseClick(packages ? e->btn_ok : e->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
      });
      QTest::mouseClick(editor->btn_edt, Qt::LeftButton, {}, QPoint(5, 5));
      QTest::qWait(50);
      for (const std::string& key : keys) afterEdit[key] = WorkplaceSumOf(editor, key.c_str());
      // the second column widened with the mouse on its header's edge
      widthBefore = grid->horizontalHeader()->sectionSize(1);
      // Half of the 60 pixels is moved first and then the rest; the section must end up exactly 60
      // wider.
      DragColumnEdge(grid, 1, 60);
      widthAfter = grid->horizontalHeader()->sectionSize(1);
      alignedAfterResize = SumsUnderTheirColumns(editor);
      // so wide that the grid scrolls; End takes the last column into view
      DragColumnEdge(grid, 2, 700);
      // Gives the grid the focus and makes the first cell current, from where the End key has a
      // row to move along.
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, OpsCell(grid, 0));
      QTest::keyClick(grid->viewport(), Qt::Key_End);
      QTest::qWait(50);
      // A value above 0 proves that the grid has really scrolled. Without it the last alignment
      // check would only repeat the one before.
      scrolled = grid->horizontalScrollBar()->value();
      alignedAfterScroll = SumsUnderTheirColumns(editor);
      scrolledShot = SaveScreenshot(editor, "item-workplace-sums-scrolled");
    });
  }));
  ASSERT_TRUE(opened);
  EXPECT_TRUE(shot);
  EXPECT_TRUE(scrolledShot);
  // The expected texts follow the program's decimal separator, so that "3.33" is expected as
  // "3,33" where a comma is set.
  const QChar mark = QLatin1Char(LocalFormatSettings().DecimalSeparator);
  auto decimal = [mark](const char* text) { return QString::fromLatin1(text).replace(QLatin1Char('.'), mark); };
  EXPECT_TRUE(firstSum.isEmpty()) << "the workplace column has no sum";
  EXPECT_EQ(atStart["rsp"], decimal("3.33")) << "1.333 + 2 rounded to two decimals";
  // The sum 2.504 is rounded to 2.50 and shown without the trailing zero.
  EXPECT_EQ(atStart["skl"], decimal("2.5")) << "2.5 + 0.004";
  EXPECT_EQ(atStart["prmn"], QStringLiteral("1"));
  EXPECT_EQ(atStart["rsp_ks"], decimal("3.33"));
  EXPECT_EQ(atStart["skl_ks"], decimal("2.5"));
  EXPECT_EQ(atStart["prmn_ks"], QStringLiteral("1"));
  EXPECT_TRUE(alignedAtStart) << "a sum does not stand under its column";
  ASSERT_TRUE(recordShown) << "the workplace did not open in the record editor";
  EXPECT_EQ(afterEdit["rsp_ks"], QStringLiteral("5")) << "3 + 2 packages";
  // The amount itself was not typed. It follows from the new count: 3 packages of 1 kg replace
  // 1.333 kg, and 3 + 2 gives 5, while the sum of skl stays as it was.
  EXPECT_EQ(afterEdit["rsp"], QStringLiteral("5"));
  EXPECT_EQ(afterEdit["skl"], decimal("2.5"));
  EXPECT_EQ(widthAfter, widthBefore + 60) << "the header's edge did not follow the mouse";
  EXPECT_TRUE(alignedAfterResize) << "the sums did not follow the widened column";
  EXPECT_GT(scrolled, 0) << "the grid did not scroll";
  EXPECT_TRUE(alignedAfterScroll) << "the sums did not follow the scrolled grid";
}

// Makes the workplace list answer nothing while the item still has two workplaces. The grid is
// then empty, but the editor must keep both rows for a later save and report the failure once, on
// the screen and in the log.
TEST_F(ItemGridOperationsStartTest, WorkplacesTheirListDoesNotAnswerAreReportedAndKeptForTheSave) {
  bool opened = false;
  int gridRows = -1;
  size_t kept = 0;
  std::string log;
  std::vector<TError> errors;
  std::vector<QStringList> parts;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    TOpsShownErrors shown(errors, &parts);
    TAllData* all = module.AllData();
    // The list object may not exist yet at this point. It is created here so that the editor later
    // finds the one with the added condition.
    if (!all->GetObject(ldAouI)) all->CreateObject(ldAouI);
    TBasicData* workplaces = all->GetObject(ldAouI);
    // The columns have to be loaded first, because the fixed filter is set in them.
    workplaces->LoadColumns();
    ASSERT_TRUE(workplaces->Columns && !workplaces->Columns->empty()) << "the sample defines no workplace columns";
    // a fixed condition no workplace meets: the list answers nothing although its table holds the rows
    SetFixedFilter(*workplaces->Columns, {"aou"}, {"999"});
    // Remembers how long the log already is, 0 if there is none, so that only text written from
    // here on is searched.
    const size_t logged = QFileInfo::exists(TUlvekLog::Family().FileName())
                              ? ReadOpsLog(TUlvekLog::Family().FileName()).size()
                              : 0;
    opened = EditOpsItem(form, kOpsItem, [&](TItemForm* editor) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
      ShowItemEditorTab(editor, [editor] { return editor->aouvt->isVisible(); });
      gridRows = editor->aouvt->rowCount();
      kept = editor->WorkplaceRows.size();
    });
    // Written out before the file is read, otherwise the newest lines could still be waiting in
    // memory.
    TUlvekLog::Family().Flush();
    log = ReadOpsLog(TUlvekLog::Family().FileName()).substr(logged);
  }));
  ASSERT_TRUE(opened);
  EXPECT_EQ(gridRows, 0);
  EXPECT_EQ(kept, 2u) << "the workplaces the list did not show were dropped";
  // Stops the test here unless there is exactly one error, since the lines below read the first
  // code and its parts.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(int(errors[0]), int(Err_connection_server));
  const QString shownParts = parts.at(0).join(QLatin1Char('|'));
  EXPECT_TRUE(shownParts.contains(QStringLiteral("TItemForm.CreateForm"))) << shownParts.toStdString();
  EXPECT_TRUE(shownParts.contains(QStringLiteral("Read data vtInitData"))) << shownParts.toStdString();
  EXPECT_TRUE(shownParts.contains(QStringLiteral("aoui"), Qt::CaseInsensitive)) << shownParts.toStdString();
  EXPECT_NE(log.find("TItemForm.CreateForm"), std::string::npos) << log;
  EXPECT_NE(log.find("Read data vtInitData"), std::string::npos) << log;
}

// The package counts stay and the amounts are worked out again. In grams 4 packages of 500 g make
// 2000 g, that is 2 kg, and 2 packages make 1 kg. The unknown unit is refused with one error, and
// both amounts and shown unit stay at the gram state, which is then saved.
TEST_F(ItemGridOperationsStartTest, AUnitChangeConvertsEveryWorkplaceAndAnUnknownUnitChangesNothing) {
  bool opened = false, closed = false, shot = false;
  double rspAfterGram = -1, rspAfterUnknown = -1, sklAfterGram = -1;
  QString unitAfterUnknown;
  std::vector<TError> errors;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TOpsShownErrors shown(errors);
    opened = EditOpsItem(form, kOpsItem, [&](TItemForm* editor) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
      auto* unit = editor->findChild<TUlvekComboList*>(QStringLiteral("cmb_jn"));
      ASSERT_TRUE(unit);
      ShowItemEditorTab(editor, [unit] { return unit->isVisible(); });
      ASSERT_TRUE(unit->isVisible());
      ASSERT_EQ(unit->text(), QStringLiteral("kg"));
      // 4 packages of 500 g
      PickComboEntry(unit, unit->Items().indexOf(QStringLiteral("g")));
      QTest::qWait(50);
      // The default of -1 stands for a missing key and can match none of the expected amounts.
      rspAfterGram = editor->WorkplaceRows.at(0).value("rsp", -1.0);
      sklAfterGram = editor->WorkplaceRows.at(0).value("skl", -1.0);
      shot = SaveScreenshot(editor, "item-unit-change");
      PickComboEntry(unit, unit->Items().indexOf(QStringLiteral("ks")));
      QTest::qWait(50);
      rspAfterUnknown = editor->WorkplaceRows.at(0).value("rsp", -1.0);
      unitAfterUnknown = unit->text();
      // Saves after the refused unit, so the stored record also shows that the refusal left
      // nothing behind.
      QTest::mouseClick(editor->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      closed = QTest::qWaitFor([&] { return !editor->isVisible(); }, 10000);
    });
  }));
  ASSERT_TRUE(opened);
  EXPECT_TRUE(shot);
  EXPECT_DOUBLE_EQ(rspAfterGram, 2) << "4 packages of 500 g are 2 kg";
  EXPECT_DOUBLE_EQ(sklAfterGram, 1);
  EXPECT_DOUBLE_EQ(rspAfterUnknown, 2) << "an unknown unit changed the amounts";
  EXPECT_EQ(unitAfterUnknown, QStringLiteral("g"));
  ASSERT_EQ(errors.size(), 1u) << "errors " << (errors.size() > 1 ? int(errors[1]) : -1);
  EXPECT_EQ(int(errors[0]), int(Err_invalid_value));
  // The stored row is read only after the editor has closed on its save; before that the server
  // may still hold the old one.
  ASSERT_TRUE(closed);
  const json stored = OpsStoredData(*peer, kOpsItem);
  EXPECT_EQ(VariantToUTF8Text(DocGetVar(stored, "jn")), "g");
  // The value is turned into text and parsed again, so it does not matter whether the workplaces
  // were stored as text or as an array. Anything unreadable fails the check that follows.
  const json aou = ParseJSONOrNull(VariantToUTF8Text(DocGetVar(stored, "aou")));
  ASSERT_TRUE(aou.is_array() && aou.size() == 2) << stored.dump();
  EXPECT_DOUBLE_EQ(aou[0][1].get<double>(), 2);
  // The second workplace was never touched by the test: its one package of 500 g makes 0.5 kg.
  EXPECT_DOUBLE_EQ(aou[1][1].get<double>(), 0.5);
}

// Posts the notifications a download would send straight to the editor, so no server and no thread
// take part. The panel has to change to progress on the start and back on the failure, and each
// failure has to be shown.
TEST_F(ItemGridOperationsStartTest, AFailedDownloadIsReportedWithItsKindAndAtLeastAConnectionError) {
  bool opened = false, progressShown = false, textAgain = false;
  std::vector<TError> errors;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TOpsShownErrors shown(errors);
    opened = EditOpsItem(form, kOpsItem, [&](TItemForm* editor) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
      TLabelPanel* panel = editor->StatusBar()->GetPanel(1);
      ASSERT_TRUE(panel);
      // a download thread reports as the download threads do
      TThreadProgressInfo start;
      start.Kind = pkStarted;
      start.Percent = 0;
      start.Text = "sheet.pdf";
      // The message is posted and handled by the event loop, which is why the panel is waited for
      // and not read at once.
      PostProgressInfo(editor->MessageTarget(), WM_INFO_NOTIFICATION, start);
      progressShown = QTest::qWaitFor([&] { return panel->Typ() == TLabelPanelTyp::lptProgress; }, 2000);
      // The failure's kind travels in Position. The kind 3 must be shown as Err_connection_server,
      // while Err_file_not_exists must be shown unchanged, so the two expected errors differ and
      // their order can be checked.
      for (int64_t kind : {int64_t(3), int64_t(Err_file_not_exists)}) {
        TThreadProgressInfo failed;
        failed.State = rsError;
        failed.Position = kind;
        failed.Text = "sheet.pdf";
        PostProgressInfo(editor->MessageTarget(), WM_DOWNLOAD_NOTIFICATION, failed);
        QTest::qWait(50);
      }
      // Read after both failures, when the panel must have left the progress display.
      textAgain = panel->Typ() != TLabelPanelTyp::lptProgress;
    });
  }));
  ASSERT_TRUE(opened);
  EXPECT_TRUE(progressShown);
  EXPECT_TRUE(textAgain);
  EXPECT_EQ(errors, (std::vector<TError>{Err_connection_server, Err_file_not_exists}));
}

// One Backspace empties the whole classification instead of deleting a character. Of H315, EUH208
// and H319 only EUH208 may remain, both in the stored value and in the shown text.
TEST_F(ItemGridOperationsStartTest, BackspaceInTheClassificationKeepsOnlyTheEuhStatements) {
  bool opened = false;
  RawUTF8 statements, classes;
  QString shown;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    opened = EditOpsItem(form, kOpsClassItem, [&](TItemForm* editor) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
      auto* cls = editor->findChild<TUlvekEdit*>(QStringLiteral("edt_class"));
      auto* h = editor->findChild<TUlvekEdit*>(QStringLiteral("edt_h"));
      ASSERT_TRUE(cls && h);
      ShowItemEditorTab(editor, [cls] { return cls->isVisible(); });
      ASSERT_TRUE(cls->isVisible());
      // The click puts the focus into the classification field, since the key has to arrive there.
      QTest::mouseClick(cls, Qt::LeftButton, {}, QPoint(8, cls->height() / 2));
      QTest::keyClick(cls, Qt::Key_Backspace);
      QTest::qWait(30);
      // DataText is the value behind the field, text() what the user sees. Both are read because
      // one could change without the other.
      statements = editdetail::Entry(h)->DataText;
      classes = editdetail::Entry(cls)->DataText;
      shown = h->text();
      SaveScreenshot(editor, "item-class-backspace");
    });
  }));
  ASSERT_TRUE(opened);
  EXPECT_EQ(ParseJSONOrNull(statements), json::array({"EUH208"})) << statements;
  // No class can be kept as empty text or as an empty array; either is accepted.
  EXPECT_TRUE(classes.empty() || ParseJSONOrNull(classes) == json::array()) << classes;
  EXPECT_TRUE(shown.contains(QStringLiteral("EUH208"))) << shown.toStdString();
  EXPECT_FALSE(shown.contains(QStringLiteral("H315"))) << shown.toStdString();
}

// Opens the list of class pairs with the field's button and leaves it with Escape. Unlike
// Backspace, this must change neither the classes nor any statement, their order included.
TEST_F(ItemGridOperationsStartTest, CancellingTheClassPairsKeepsTheClassesAndTheEuhStatements) {
  bool opened = false, listShown = false;
  int pairs = 0;
  RawUTF8 statements, classes;
  QString classText;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    opened = EditOpsItem(form, kOpsClassItem, [&](TItemForm* editor) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
      auto* cls = editor->findChild<TUlvekEdit*>(QStringLiteral("edt_class"));
      auto* h = editor->findChild<TUlvekEdit*>(QStringLiteral("edt_h"));
      ASSERT_TRUE(cls && h && cls->RightButton());
      ShowItemEditorTab(editor, [cls] { return cls->isVisible(); });
      const QString before = cls->text();
      // The handler is set before the button is clicked, because the list is opened by that click.
      OnPickListShown([&](TvtForm* pick) {
        listShown = QTest::qWaitForWindowExposed(pick);
        // A list without a wrapper counts as 0 pairs and so fails the check for a filled list.
        pairs = pick->Wrapper() ? pick->Wrapper()->Tree()->RootNodeCount() : 0;
        SaveScreenshot(pick, "item-class-pairs");
        test::PressEscape(pick);
      });
      // The button's own glyph widget is clicked at its centre, as the user would hit it inside
      // the field.
      QWidget* glyph = cls->RightButton()->Glyph;
      QTest::mouseClick(glyph, Qt::LeftButton, {}, glyph->rect().center());
      QTest::qWait(50);
      statements = editdetail::Entry(h)->DataText;
      classes = editdetail::Entry(cls)->DataText;
      classText = cls->text() == before ? QString() : cls->text();
    });
  }));
  ASSERT_TRUE(opened);
  EXPECT_TRUE(listShown) << "the class pairs were not offered";
  EXPECT_GT(pairs, 0);
  EXPECT_EQ(ParseJSONOrNull(classes), json::array({3})) << classes;
  EXPECT_EQ(ParseJSONOrNull(statements), json::array({"H315", "EUH208", "H319"})) << statements;
  EXPECT_TRUE(classText.isEmpty()) << "the shown classes changed to " << classText.toStdString();
}

// The click returns while the editor still waits for two dossiers, a second click is made, and
// then the deadline is ended by hand. The wait must not start twice, must end with one error
// naming the second dossier, and must leave the editor ready for another start.
TEST_F(ItemGridOperationsStartTest, TheWizardWaitsForTwoDossiersTwentySecondsThenNamesTheSecond) {
  // busyAfter starts as true, so a run that never reaches the end of the wait fails instead of
  // passing.
  bool ready = false, busyWhileWaiting = false, busyAfter = true, wizardShown = false;
  std::vector<int> deadlines;
  size_t requestsAfterSecondClick = 0;
  QString expectedName;
  std::vector<TError> errors;
  std::vector<QStringList> parts;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    TOpsShownErrors shown(errors, &parts);
    TFaked<TFakeWizardDossiers> dossiers;
    ready = OpenLibrarySheetEditor(form, module, kOpsSheet, [&](TItemForm* editor) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
      ASSERT_TRUE(QTest::qWaitFor([&] { return editor->CompositionLoaded; }, 3000));
      std::vector<RawUTF8> names;
      // Takes the components with a positive ID, the same condition the fake uses, so names[1] is
      // the second component for which a dossier is needed.
      for (const TItemInfoRecord& c : editor->Components)
        if (c.ID > 0) names.push_back(ItemInfoName(c));
      ASSERT_GE(names.size(), 2u) << "the sample sheet has fewer than two components";
      expectedName = Utf8ToQ(names[1]);
      ShowItemEditorTab(editor, [editor] { return editor->CurrentPage() == 2; });
      ASSERT_TRUE(editor->btn_classm->isVisible());
      SaveScreenshot(editor, "item-classify-page");
      QTest::mouseClick(editor->btn_classm, Qt::LeftButton, {}, QPoint(5, 5));
      // Read directly after the click: the flag can only be seen set if the wait runs in the
      // background and does not hold the click up.
      busyWhileWaiting = editor->WizardBusy;
      // the window stays responsive, and a second start is refused
      QTest::qWait(50);
      QTest::mouseClick(editor->btn_classm, Qt::LeftButton, {}, QPoint(5, 5));
      // Two requests came from the first click. A second start that was not refused could show
      // here or as a second entry in the deadlines.
      requestsAfterSecondClick = dossiers->Requested.size();
      deadlines = dossiers->Deadlines;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QLatin1String("ClassWizard")) wizardShown = true;
      // Ends the wait as if its 20 seconds had passed. The callback runs within this call, so the
      // busy flag can be read on the next line.
      dossiers->Fire();
      busyAfter = editor->WizardBusy;
    });
  }));
  ASSERT_TRUE(ready) << "the library sheet did not load";
  EXPECT_TRUE(busyWhileWaiting);
  EXPECT_EQ(requestsAfterSecondClick, 2u) << "the second click asked again";
  EXPECT_EQ(deadlines, std::vector<int>{20000}) << "two dossiers allow 20 s";
  EXPECT_FALSE(wizardShown);
  EXPECT_FALSE(busyAfter);
  ASSERT_EQ(errors.size(), 1u);
  // A single error is expected although neither dossier arrived, and its parts have to contain the
  // second component's name.
  EXPECT_EQ(errors[0], Err_Dossier);
  EXPECT_TRUE(parts[0].join(QLatin1Char(' ')).contains(expectedName)) << parts[0].join(QLatin1Char('|')).toStdString();
}

// With nothing to wait for, the wizard must open from the click itself, and the object it starts
// with must have exactly the expected keys in the expected order.
TEST_F(ItemGridOperationsStartTest, WithEveryDossierAtHandTheWizardOpensAtOnceWithTheItemsInputObject) {
  bool ready = false, wizardShown = false, busyAfter = true;
  std::vector<std::string> keys;
  json input;
  // Starts at a value other than 0, so the check for no requests cannot pass if the action was not
  // run.
  size_t requests = 99;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    TFaked<TFakeWizardDossiers> dossiers;
    ready = OpenOpsSheetWithDossiersAtHand(form, module, *dossiers, [&](TItemForm* editor) {
      ClassifyAndLook(editor, [&](TClassWizardFrm* wizard, TUlvekQuery* dialog) {
        wizardShown = true;
        // Copied while the wizard is open, because its state cannot be read once the dialog has
        // been cancelled.
        input = wizard->State().Classification.item;
        SaveScreenshot(dialog, "item-classify-wizard");
      });
      requests = dossiers->Requested.size();
      busyAfter = editor->WizardBusy;
    });
  }));
  ASSERT_TRUE(ready);
  EXPECT_EQ(requests, 0u);
  ASSERT_TRUE(wizardShown) << "the wizard did not open";
  EXPECT_FALSE(busyAfter);
  // json is an ordered object here and lists its keys in the order of insertion, so the comparison
  // covers their order as well as their names.
  for (auto it = input.begin(); it != input.end(); ++it) keys.push_back(it.key());
  const std::vector<std::string> expected = {
      "nazev_prod", "producer", "voc",   "supplier", "skupenstvi", "color",    "bvzplanuti", "bvaru", "ph",
      "substance",  "hustota",  "ov",    "rzpv",     "adr",        "pel",      "npk",        "oel",   "stel",
      "lzv",        "biolimit", "idlatky", "uficode", "wastet",    "wastep",   "pno",        "conc",  "kv",
      "ghs",        "rc",       "sklt",  "mim",      "hasmim",     "tmin",     "tmax"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(input.value("nazev_prod", std::string()), "Odmašťovač B");
  // Reading a missing key this way adds a null, which is neither a number nor an array, so it
  // fails the check without an exception. The keys were collected before, so this cannot disturb
  // their comparison.
  EXPECT_TRUE(input["skupenstvi"].is_number());
  EXPECT_TRUE(input["ghs"].is_number());
  EXPECT_TRUE(input["rc"].is_array());
  EXPECT_TRUE(input["mim"].is_array());
}

// Renames a component on the server while the item is open and synchronises. The open item must
// keep the old name until the wizard starts, and the wizard's own components must carry the new
// one.
TEST_F(ItemGridOperationsStartTest, TheWizardSeesAComponentAsTheCatalogueHasItNow) {
  bool ready = false, wizardShown = false, synchronised = false;
  std::string nameBefore, nameInWizard;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    TFaked<TFakeWizardDossiers> dossiers;
    ready = OpenOpsSheetWithDossiersAtHand(form, module, *dossiers, [&](TItemForm* editor) {
      // while the item is open the central catalogue renames its water
      for (const char* lang : {"CZ", "EN"})
        peer->PutRow("eccs", "ulvek", kOpsWater,
                     json{{"t", "Voda demineralizovaná"},
                          {"c", "7732-18-5"},
                          {"e", "231-791-2"},
                          {"i", ""},
                          {"h", json::array()},
                          {"ghs", json::array()}},
                     lang, "7732-18-5", 0);
      // Waits up to 30 seconds for the update. Without an update thread the flag stays false,
      // which is reported before the names are compared.
      synchronised = module.UpdThread() && module.UpdThread()->TriggerAndWait(true, 30000) == rsOk;
      QTest::qWait(100);
      // A negative index means the component is not in the sheet; the name then stays empty and
      // the comparison with the old name fails.
      const int at = IndexOfItemInfo(editor->Components, kOpsWater);
      if (at >= 0) nameBefore = ItemInfoName(editor->Components[static_cast<size_t>(at)]);
      ClassifyAndLook(editor, [&](TClassWizardFrm* wizard, TUlvekQuery*) {
        wizardShown = true;
        // Looks at the components in the wizard's state and not at those of the editor, since only
        // the former are claimed to be up to date.
        for (const TItemInfoRecord& c : wizard->State().Components)
          if (c.ID == kOpsWater) nameInWizard = ItemInfoName(c);
      });
    });
  }));
  ASSERT_TRUE(ready);
  ASSERT_TRUE(synchronised) << "the program did not synchronise";
  EXPECT_EQ(nameBefore, "Voda") << "the open item took the change before the wizard";
  ASSERT_TRUE(wizardShown) << "the wizard did not open";
  EXPECT_EQ(nameInWizard, "Voda demineralizovaná");
}

// Adds a sheet file to an item that has not been saved and asks to show it. The program must
// answer with one error instead of opening the file.
TEST_F(ItemGridOperationsStartTest, ASheetFileOfANewLibraryItemIsNotShownBeforeTheSave) {
  const QString file = QString::fromStdString(SourceDir()) + "/tests/shell/fixtures/sheet-e6.pdf";
  // Checked before the program is started, so a missing fixture is not mistaken for a failed
  // upload.
  ASSERT_TRUE(QFileInfo(file).isFile()) << "missing fixture tests/shell/fixtures/sheet-e6.pdf";
  bool ready = false, recordShown = false;
  int rows = 0;
  QString recordLeft;
  std::vector<TError> errors;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    TOpsShownErrors shown(errors);
    TFaked<TOpsSheetFileChooser> chooser;
    // The path is set before the editor opens; the chooser answers it as soon as the record's
    // action button asks for a file.
    chooser->File = file;
    TFaked<TFakeDesktopOpener> opener;
    ready = OpenLibrarySheetEditor(form, module, -1, [&](TItemForm* editor) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
      ShowItemEditorTab(editor, [editor] { return editor->msdsvt->isVisible(); });
      ASSERT_TRUE(editor->msdsvt->isVisible());
      // the sheet file added through the record editor: chosen, uploaded, OK
      OnItemChildWindowShown<TvtEditDetailForm>([&](TvtEditDetailForm* e) {
        recordShown = QTest::qWaitForWindowExposed(e);
        // The button starts the choice and the upload. OK may only follow once the upload is no
        // longer pending, hence the wait of up to 10 seconds after the click.
        if (e->ActionButton) QTest::mouseClick(e->ActionButton, Qt::LeftButton, {}, QPoint(5, 5));
        (void)QTest::qWaitFor([&] { return !e->Uploads.empty() && !e->Uploads[0].Pending; }, 10000);
        SaveScreenshot(e, "item-new-sheet-file");
        QTest::mouseClick(e->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
        // If the record closes on OK the handler is done. Otherwise the reason is noted for the
        // check after the run and the record is cancelled, so that the run does not hang on an
        // open window.
        if (QTest::qWaitFor([&] { return !e->isVisible(); }, 2000)) return;
        recordLeft = QStringLiteral("the record editor stayed open");
        QTest::mouseClick(e->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
      });
      QTest::mouseClick(editor->btn_add, Qt::LeftButton, {}, QPoint(5, 5));
      QTest::qWait(100);
      rows = editor->msdsvt->rowCount();
      // The row is selected first, so that the show button has a sheet file to act on.
      if (rows > 0) QTest::mouseClick(editor->msdsvt->viewport(), Qt::LeftButton, {}, OpsCell(editor->msdsvt, 0));
      // Drops whatever was reported while the file was added, so the final comparison concerns
      // only the show button.
      errors.clear();
      QTest::mouseClick(editor->btn_showfile1, Qt::LeftButton, {}, QPoint(5, 5));
      QTest::qWait(50);
      // The item is left unsaved. With the flag cleared the editor no longer counts as changed
      // when it is closed.
      editor->Modified = false;
    });
  }));
  ASSERT_TRUE(ready) << "a new library sheet did not open";
  EXPECT_TRUE(recordShown);
  EXPECT_TRUE(recordLeft.isEmpty()) << recordLeft.toStdString();
  ASSERT_EQ(rows, 1) << "the sheet file was not added";
  EXPECT_EQ(errors, std::vector<TError>{err_show_edited_msds});
}

// Replaces the opener of the scenario list and checks what the button passes to it: the number of
// the stored item and the editor's own list data, once each.
TEST_F(ItemGridOperationsStartTest, TheScenarioButtonOpensTheListOfTheStoredItem) {
  bool opened = false, visible = false, listGiven = false;
  std::vector<int64_t> items;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TFaked<TFakeScenarioOpener> opener;
    opened = EditOpsItem(form, kOpsItem, [&](TItemForm* editor) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
      ASSERT_TRUE(editor->btn_expscenar);
      visible = editor->btn_expscenar->isVisible();
      SaveScreenshot(editor, "item-scenario-button");
      QTest::mouseClick(editor->btn_expscenar, Qt::LeftButton, {}, QPoint(8, 8));
      // Read right after the click without waiting, so the opener has to be called within the
      // click.
      items = opener->Items;
      // Compares the pointers while the editor is still open, since the list data is reached
      // through it.
      listGiven = opener->List == editor->ListData;
    });
  }));
  ASSERT_TRUE(opened);
  EXPECT_TRUE(visible);
  EXPECT_EQ(items, std::vector<int64_t>{kOpsItem});
  EXPECT_TRUE(listGiven);
}

}  // namespace
}  // namespace ulvek::test
