// The items of an open register file in the running program, driven as the
// user does: the grid's popup menu by right click and mouse (its items by
// the user's rights, fixing and releasing columns, filtering by a cell),
// its key short cuts, deleting after the question that names the item,
// marking (saved at the stand-in server; a failed save leaves the mark),
// and copying and moving an item into the other sample file with and
// without its workplaces, the copy appearing in that file's open window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <set>

#include "data/settings/State.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/ErrorKinds.h"
#include "data/base/UlvekException.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/GridTree.h"
#include "data/store/TableRegistry.h"
#include "platform/MainThread.h"
#include "platform/SeamOverride.h"
#include "shell/MainForm.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/FileWindowDriver.h"
#include "tests/support/Artefacts.h"
#include "tests/support/KeySteps.h"
#include "tests/support/SeamFakes.h"
#include "views/GridModel.h"
#include "views/widgets/CopyForm.h"
#include "views/widgets/FileGrid.h"
#include "views/widgets/GridView.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

constexpr int64_t kItemsBrno = 2000001, kItemsPraha = 3860101;
constexpr int64_t kItemsEthanol = 1, kItemsAceton = 2, kItemsHydroxid = 3, kItemsCleaner = 3300010;
// the customer's own items (central rows below 2,000,000 are read-only)
constexpr int64_t kItemsDegreaser = 3300011;

json ItemsItemData(const json& row) {
  const json& data = row["data"];
  return data.is_string() ? json::parse(data.get<std::string>(), nullptr, false) : data;
}

// The stored row of an item at the stand-in server (null when none).
json ItemsStoredItem(peer::TPeerServer& server, const std::string& table, int64_t id) {
  for (const json& row : server.Rows(table, peer::SampleCustomerId))
    if (row.value("id", int64_t(0)) == id) return row;
  return json();
}

// The ids of the rows the grid shows.
std::set<int64_t> ItemsShownItems(TFileGrid* grid) {
  std::set<int64_t> ids;
  TGridTree* tree = grid->Binding()->Tree();
  for (int i = 0; i < tree->RootNodeCount(); ++i)
    if (tree->Nodes[static_cast<size_t>(i)].Visible()) ids.insert(grid->Binding()->NodeID(i));
  return ids;
}

// The centre of an item's cell in a column of the grid. The rows' heights are
// measured on a timer after a change; until then the scroll range and the
// rows' places are not final, so the cell is found once they are.
QPoint ItemsCellCentre(TFileGrid* grid, int64_t id, int column) {
  EXPECT_TRUE(QTest::qWaitFor([&] { return !grid->vt->MeasureTimer().isActive(); }, 5000)) << "rows still measured";
  const int node = grid->Binding()->FindNodeByID(id);
  EXPECT_GE(node, 0) << "item " << id << " is not in the grid";
  const QModelIndex index = grid->Binding()->index(grid->Binding()->RowOfNode(node), column);
  static_cast<QAbstractItemView*>(grid->vt)->scrollTo(index);
  return grid->vt->visualRect(index).center();
}

void ItemsClickItem(TFileGrid* grid, int64_t id, int column = 1) {
  EXPECT_TRUE(ClickGridItem(grid, id, column)) << "the click did not make item " << id << " current";
}

// A right click on a cell opens the grid's popup; its window. The press and
// the release go to the grid's window as the window system's do: Qt makes
// the context-menu request of the press, and the release reaches whatever
// holds the mouse then (the popup, once open).
TPopupForm* ItemsRightClickCell(TFileGrid* grid, int64_t id, int column) {
  const QPoint at = ItemsCellCentre(grid, id, column);
  QWidget* top = grid->vt->viewport()->window();
  QWindow* handle = top->windowHandle();
  if (!handle) return nullptr;
  const QPoint inWindow = grid->vt->viewport()->mapTo(top, at);
  QTest::mouseClick(handle, Qt::LeftButton, {}, inWindow);
  QTest::mousePress(handle, Qt::RightButton, {}, inWindow);
  QTest::mouseRelease(handle, Qt::RightButton, {}, inWindow);
  TPopupForm* window = nullptr;
  (void)QTest::qWaitFor([&] { return (window = grid->vtPopup->PopupWindow()) && window->isVisible(); }, 3000);
  return window;
}

int ItemsRowOf(TPopupForm* window, const TMenuItem* item) {
  for (int i = 0; i < window->RowCount(); ++i)
    if (window->RowItem(i) == item && window->RowShown(i)) return i;
  return -1;
}

// Clicks an item of the popup (inside a sub-menu: its parent first) as the mouse does.
bool ItemsClickPopupItem(TFileGrid* grid, TPopupForm* window, const char* name, const char* parent = nullptr) {
  if (!window) return false;
  TPopupForm* target = window;
  if (parent) {
    const int row = ItemsRowOf(window, grid->PopupItem(QString::fromLatin1(parent)));
    if (row < 0) return false;
    QTest::mouseClick(window, Qt::LeftButton, {}, window->RowRect(row).center());
    if (!QTest::qWaitFor([&] { return window->Child() != nullptr; }, 2000)) return false;
    target = window->Child();
  }
  const int row = ItemsRowOf(target, grid->PopupItem(QString::fromLatin1(name)));
  if (row < 0) return false;
  QTest::mouseClick(target, Qt::LeftButton, {}, target->RowRect(row).center());
  // the popup closes and the action runs from the popup's timer
  return QTest::qWaitFor([&] { return !grid->vtPopup->PopupWindow() && !grid->vtPopupTimer.isActive(); }, 5000);
}

// The errors shown, by code.
std::string ItemsCodes(const std::vector<TError>& codes) {
  std::string text;
  for (TError c : codes) text += std::to_string(static_cast<int>(c)) + " ";
  return text;
}

std::shared_ptr<TFakeErrorUi> ItemsRecordErrors(std::vector<TError>& shown) {
  auto ui = std::make_shared<TFakeErrorUi>();
  ui->OnShowMessage = [&shown](const EUlvekException& e, const QString&) {
    shown.push_back(e.Code);
    return mrDialogOk;
  };
  return ui;
}

QString ItemsDialogText(TUlvekQuery* d) {
  return (d->HeaderLabel ? d->HeaderLabel->text() : QString()) + QLatin1Char('|') +
         (d->TextLabel ? d->TextLabel->text() : QString()) + d->MessageText + d->HTMLText;
}

class FileItemsStartTest : public DesktopFixture {
 protected:
  void LogIn(const char* user, const char* password) { args << "/user" << user << "/pass" << password; }
};

// The filter item's caption is the same at every popup.
TEST_F(FileItemsStartTest, ThePopupsFilterCaptionStaysTheSameAtEveryPopup) {
  LogInAsSampleAdministrator();
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TFileGrid* grid = OpenFileWindow(form, kItemsBrno);
    ASSERT_NE(grid, nullptr);
    form.show();
    grid->activateWindow();
    for (int round = 1; round <= 3; ++round) {
      SCOPED_TRACE(round);
      TPopupForm* popup = ItemsRightClickCell(grid, kItemsAceton, 1);
      ASSERT_NE(popup, nullptr);
      EXPECT_EQ(grid->PopupItem(QStringLiteral("popup_filter2"))->Caption, QStringLiteral("Filtrovat ..."));
      popup->close();
      ASSERT_TRUE(QTest::qWaitFor([&] { return !grid->vtPopup->PopupWindow(); }, 2000));
    }
  }));
}

TEST_F(FileItemsStartTest, ThePopupOffersEditingToEditorsFixesColumnsAndFiltersByTheCell) {
  LogInAsSampleAdministrator();
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TFileGrid* grid = OpenFileWindow(form, kItemsBrno);
    ASSERT_NE(grid, nullptr);
    form.show();
    grid->activateWindow();

    // on the third column: every item for an editor, the copy of the cell's text last
    TPopupForm* popup = ItemsRightClickCell(grid, kItemsAceton, 2);
    ASSERT_NE(popup, nullptr) << "no popup on a right click";
    for (const char* name : {"popup_add2", "popup_edititem", "popup_delitem", "popup_copy", "popup_move"})
      EXPECT_GE(ItemsRowOf(popup, grid->PopupItem(QString::fromLatin1(name))), 0) << name;
    // the pictograms' column shows pictures, no text to copy
    EXPECT_NE(grid->vtPopup->Items()->Item(grid->vtPopup->Items()->Count() - 1)->Tag, 200000);
    EXPECT_EQ(grid->vtPopup->StatusBarText(), QStringLiteral("2 - Aceton p.a."));
    EXPECT_TRUE(SaveArtefact(popup->grab().toImage(), "register-file-popup"));

    // the fix item on the third column fixes the columns 1 to 3
    ASSERT_TRUE(ItemsClickPopupItem(grid, popup, "popup_anchor"));
    EXPECT_EQ(grid->vt->FixedColumns(), 3);
    // on a fixed column it releases that column and those to its right
    popup = ItemsRightClickCell(grid, kItemsAceton, 1);
    ASSERT_NE(popup, nullptr);
    EXPECT_NE(grid->PopupItem("popup_anchor")->Caption, grid->Text("fixcol"));
    ASSERT_TRUE(ItemsClickPopupItem(grid, popup, "popup_anchor"));
    EXPECT_EQ(grid->vt->FixedColumns(), 1);

    // the copy item puts the whole text of the cell on the clipboard
    popup = ItemsRightClickCell(grid, kItemsHydroxid, 1);
    ASSERT_NE(popup, nullptr);
    const int copyRow = ItemsRowOf(popup, grid->vtPopup->Items()->Item(grid->vtPopup->Items()->Count() - 1));
    ASSERT_GE(copyRow, 0);
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->RowRect(copyRow).center());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Hydroxid sodný, šupinky"));

    // filtering by the value of an empty cell does nothing
    popup = ItemsRightClickCell(grid, kItemsCleaner, 2);
    ASSERT_TRUE(ItemsClickPopupItem(grid, popup, "popup_filter3", "popup_filter"));
    EXPECT_FALSE(grid->FilterActive());
    // by the name of an item: that item alone is left
    popup = ItemsRightClickCell(grid, kItemsAceton, 1);
    ASSERT_TRUE(ItemsClickPopupItem(grid, popup, "popup_filter3", "popup_filter"));
    (void)QTest::qWaitFor([&] { return grid->FilterActive(); }, 3000);
    EXPECT_TRUE(grid->FilterActive());
    EXPECT_EQ(ItemsShownItems(grid), std::set<int64_t>{kItemsAceton});
    // Ctrl+Z on the grid clears the filter
    grid->vt->setFocus();
    QTest::keyClick(grid->vt, Qt::Key_Z, Qt::ControlModifier);
    (void)QTest::qWaitFor([&] { return !grid->FilterActive(); }, 2000);
    EXPECT_FALSE(grid->FilterActive());
    EXPECT_GT(ItemsShownItems(grid).size(), 1u);
  }));
}

// The popup's filter acts on the row the user clicked also when a background
// change deleted a row before it while the popup was open: the rows' places
// moved, the clicked item did not.
TEST_F(FileItemsStartTest, ThePopupFiltersByTheClickedItemAfterABackgroundDeletionMovedTheRows) {
  LogInAsSampleAdministrator();
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TFileGrid* grid = OpenFileWindow(form, kItemsBrno);
    ASSERT_NE(grid, nullptr);
    form.show();
    grid->activateWindow();
    TVgWrap* binding = grid->Binding();
    const int clicked = binding->FindNodeByID(kItemsAceton);
    ASSERT_GE(clicked, 0);
    // a row before the clicked one, which the background deletes
    int64_t before = 0;
    for (int node = 0; node < clicked && before == 0; ++node)
      if (binding->NodeID(node) > 0) before = binding->NodeID(node);
    ASSERT_NE(before, 0) << "no row before the clicked one";
    TPopupForm* popup = ItemsRightClickCell(grid, kItemsAceton, 1);
    ASSERT_NE(popup, nullptr);
    binding->DeleteRow(before);
    ASSERT_NE(binding->FindNodeByID(kItemsAceton), clicked) << "the deletion did not move the clicked row";
    ASSERT_TRUE(ItemsClickPopupItem(grid, popup, "popup_filter3", "popup_filter"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid->FilterActive(); }, 3000));
    EXPECT_EQ(ItemsShownItems(grid), std::set<int64_t>{kItemsAceton});
  }));
}

TEST_F(FileItemsStartTest, AUserWithoutTheEditRightSeesNoEditingItemsAndItsKeysDoNothing) {
  LogIn("skladnik", "skladnik-sample-2026");
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    TFileGrid* grid = OpenFileWindow(form, kItemsBrno);
    ASSERT_NE(grid, nullptr);
    TPopupForm* popup = ItemsRightClickCell(grid, kItemsAceton, 1);
    ASSERT_NE(popup, nullptr);
    for (const char* name : {"popup_add2", "popup_edititem", "popup_delitem", "popup_copy", "popup_move", "N1"})
      EXPECT_LT(ItemsRowOf(popup, grid->PopupItem(QString::fromLatin1(name))), 0) << name;
    EXPECT_GE(ItemsRowOf(popup, grid->PopupItem("popup_export")), 0);
    grid->vtPopup->CloseWindows();
    // the mark is not saved either
    const int64_t before = ItemsItemData(ItemsStoredItem(*peer, "sklad_brno", kItemsAceton)).value("mark", int64_t(-1));
    grid->vt->setFocus();
    ItemsClickItem(grid, kItemsAceton);
    QTest::keyClick(grid->vt, Qt::Key_M, Qt::ControlModifier);
    QTest::keyClick(grid->vt, Qt::Key_Delete, Qt::ControlModifier);
    QTest::qWait(200);
    EXPECT_EQ(ItemsItemData(ItemsStoredItem(*peer, "sklad_brno", kItemsAceton)).value("mark", int64_t(-1)), before);
    EXPECT_EQ(ItemsStoredItem(*peer, "sklad_brno", kItemsAceton).value("state", int64_t(0)), 1);
  }));
}

TEST_F(FileItemsStartTest, DeletingAsksWithCodeAndNameAndMarkingIsSavedOrLeftAsItWas) {
  LogInAsSampleAdministrator();
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    std::vector<TError> errors;
    TSeamOverride<IErrorUi> fake(ItemsRecordErrors(errors));
    TFileGrid* grid = OpenFileWindow(form, kItemsBrno);
    ASSERT_NE(grid, nullptr);

    // the question names the item; No keeps it
    QString asked;
    ItemsClickItem(grid, kItemsDegreaser);
    OnNextDialog([&](TUlvekQuery* d) {
      asked = ItemsDialogText(d);
      QTest::mouseClick(d->Buttons.back(), Qt::LeftButton, {}, QPoint(5, 5));
    });
    QTest::mouseClick(grid->btn_del, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(asked.contains(QStringLiteral("3300011 - Odmašťovač R25"))) << asked.toStdString();
    EXPECT_TRUE(ItemsShownItems(grid).count(kItemsDegreaser));
    // Yes deletes it at the stand-in server and the row goes
    OnNextDialog([&](TUlvekQuery* d) { QTest::mouseClick(d->Buttons.front(), Qt::LeftButton, {}, QPoint(5, 5)); });
    QTest::mouseClick(grid->btn_del, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(ItemsShownItems(grid).count(kItemsDegreaser));
    EXPECT_EQ(ItemsStoredItem(*peer, "sklad_brno", kItemsDegreaser).value("state", int64_t(1)), 0);
    EXPECT_TRUE(errors.empty()) << ItemsCodes(errors);

    // a mark from the popup is saved and shown
    const int node = grid->Binding()->FindNodeByID(kItemsCleaner);
    ASSERT_GE(node, 0);
    auto status = [&] { return grid->Binding()->Tree()->Nodes[static_cast<size_t>(grid->Binding()->FindNodeByID(kItemsCleaner))].RowStatus; };
    TPopupForm* popup = ItemsRightClickCell(grid, kItemsCleaner, 1);
    ASSERT_TRUE(ItemsClickPopupItem(grid, popup, "popup_mark"));
    (void)QTest::qWaitFor([&] { return (status() & 8) != 0; }, 3000);
    EXPECT_EQ(status() & 8, 8);
    EXPECT_EQ(ItemsItemData(ItemsStoredItem(*peer, "sklad_brno", kItemsCleaner)).value("mark", int64_t(0)), 1);
    // a save that fails shows its error and leaves the mark as it was
    peer->SetFunctionFault("updatedata", 500);
    grid->vt->setFocus();
    ItemsClickItem(grid, kItemsCleaner);
    QTest::keyClick(grid->vt, Qt::Key_M, Qt::ControlModifier);
    (void)QTest::qWaitFor([&] { return !errors.empty(); }, 3000);
    EXPECT_FALSE(errors.empty());
    EXPECT_EQ(status() & 8, 8);
    EXPECT_EQ(ItemsItemData(ItemsStoredItem(*peer, "sklad_brno", kItemsCleaner)).value("mark", int64_t(0)), 1);
    peer->SetFunctionFault("updatedata", 0);

    // the marked rows' quick filter from the popup: no dialog, only the marked items stay
    std::set<int64_t> marked;
    const TGridTree& rows = *grid->Binding()->Tree();
    for (int i = 0; i < rows.RootNodeCount(); ++i)
      if (rows.Nodes[static_cast<size_t>(i)].RowStatus & 8) marked.insert(grid->Binding()->NodeID(i));
    ASSERT_TRUE(marked.count(kItemsCleaner));
    ASSERT_LT(marked.size(), ItemsShownItems(grid).size()) << "every item is marked: the filter shows nothing";
    popup = ItemsRightClickCell(grid, kItemsCleaner, 1);
    ASSERT_TRUE(ItemsClickPopupItem(grid, popup, "popup_fmarked", "popup_filter"));
    (void)QTest::qWaitFor([&] { return ItemsShownItems(grid) == marked; }, 3000);
    EXPECT_EQ(ItemsShownItems(grid), marked);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the quick filter showed a dialog";
  }));
}

// Answers the copy dialog: picks the file of that name from the list, sets
// the workplace boxes by mouse, screenshots it when named, presses Yes and
// records the confirmation that follows (none is awaited for a copy that
// fails: a handler left waiting would answer the next test's dialog).
void ItemsAnswerCopyDialog(const QString& fileName, bool workplaces, bool amounts, QString& confirmation,
                      const QString& screenshot = {}, QStringList* offered = nullptr, bool confirmed = true) {
  OnNextDialog([=, &confirmation](TUlvekQuery* d) {
    auto* files = d->findChild<TUlvekComboList*>("cmb_file");
    auto* fill = d->findChild<TUlvekCheckBox*>("chck_aoufill");
    auto* values = d->findChild<TUlvekCheckBox*>("chck_aouvals");
    ASSERT_TRUE(files && fill && values) << "the copy dialog lacks its controls";
    if (offered) *offered = files->Items();
    QTest::mouseClick(files, Qt::LeftButton, {}, QPoint(10, 5));
    TPopupForm* list = files->Menu()->PopupWindow();
    ASSERT_TRUE(list && QTest::qWaitForWindowExposed(list));
    for (int i = 0; i < list->RowCount(); ++i)
      if (list->RowItem(i)->Caption == fileName) QTest::mouseClick(list, Qt::LeftButton, {}, list->RowRect(i).center());
    EXPECT_EQ(files->text(), fileName);
    EXPECT_FALSE(values->isEnabled());
    if (workplaces) QTest::mouseClick(fill, Qt::LeftButton, {}, QPoint(6, fill->height() / 2));
    EXPECT_EQ(values->isEnabled(), workplaces);
    if (amounts) QTest::mouseClick(values, Qt::LeftButton, {}, QPoint(6, values->height() / 2));
    if (!screenshot.isEmpty()) EXPECT_TRUE(SaveScreenshot(d, screenshot));
    if (confirmed)
      OnNextDialog(
          [&confirmation](TUlvekQuery* info) {
            confirmation = ItemsDialogText(info);
            QTest::mouseClick(info->Buttons.front(), Qt::LeftButton, {}, QPoint(5, 5));
          },
          d, 20000);
    QTest::mouseClick(d->Buttons.front(), Qt::LeftButton, {}, QPoint(5, 5));
  });
}

TEST_F(FileItemsStartTest, AnItemIsCopiedAndMovedIntoTheOtherFileWithAndWithoutItsWorkplaces) {
  LogInAsSampleAdministrator();
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    std::vector<TError> errors;
    TSeamOverride<IErrorUi> fake(ItemsRecordErrors(errors));
    TFileGrid* praha = OpenFileWindow(form, kItemsPraha);
    ASSERT_NE(praha, nullptr);
    TFileGrid* brno = OpenFileWindow(form, kItemsBrno);
    ASSERT_NE(brno, nullptr);
    const size_t prahaRows = peer->Rows("sklad_praha", peer::SampleCustomerId).size();
    // the rows the file held before: a copy is the row that is not among them
    std::set<int64_t> before;
    for (const json& r : peer->Rows("sklad_praha", peer::SampleCustomerId)) before.insert(r["id"].get<int64_t>());
    const auto added = [&](const std::vector<json>& now) {
      json found;
      for (const json& r : now)
        if (!before.count(r["id"].get<int64_t>())) found = r;
      return found;
    };

    // a copy with its workplaces and their amounts
    QString confirmation;
    QStringList offered;
    ItemsAnswerCopyDialog(QStringLiteral("Sklad Praha"), true, true, confirmation, "copy-dialog", &offered);
    ItemsClickItem(brno, kItemsAceton);
    QTest::mouseClick(brno->btn_copy, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(offered.contains(QStringLiteral("Sklad Brno"))) << "a copy may stay in its own file";
    std::vector<json> rows = peer->Rows("sklad_praha", peer::SampleCustomerId);
    ASSERT_EQ(rows.size(), prahaRows + 1);
    const json copy = added(rows);
    ASSERT_TRUE(copy.is_object());
    before.insert(copy["id"].get<int64_t>());
    const json copied = ItemsItemData(copy);
    EXPECT_EQ(copied.value("nazev_prod", std::string()), "Aceton p.a.");
    EXPECT_EQ(copied.value("prod_id", int64_t(0)), 3887012);
    // the Brno workplaces "Sklad hořlavin" and "Laboratoř" are added to Praha's list
    ASSERT_TRUE(copied["aou"].is_array());
    ASSERT_EQ(copied["aou"].size(), 2u);
    EXPECT_EQ(copied["aou"][0][1], 10);
    std::set<std::string> prahaWorkplaces;
    for (const json& w : peer->Rows("sklad_praha_aoulist", peer::SampleCustomerId))
      prahaWorkplaces.insert(ItemsItemData(w).value("aou", std::string()));
    EXPECT_TRUE(prahaWorkplaces.count("Laboratoř"));
    EXPECT_TRUE(confirmation.contains(QStringLiteral("2 Aceton p.a.")) &&
                confirmation.contains(QStringLiteral("3887012 Aceton p.a.")))
        << confirmation.toStdString();
    // the copy is in the Praha window, the original stays in Brno
    const int64_t copyId = copy["id"].get<int64_t>();
    (void)QTest::qWaitFor([&] { return ItemsShownItems(praha).count(copyId) > 0; }, 5000);
    EXPECT_TRUE(ItemsShownItems(praha).count(copyId));
    EXPECT_TRUE(ItemsShownItems(brno).count(kItemsAceton));

    // a move without workplaces: the item leaves Brno
    confirmation.clear();
    offered.clear();
    ItemsAnswerCopyDialog(QStringLiteral("Sklad Praha"), false, false, confirmation, {}, &offered);
    ItemsClickItem(brno, kItemsHydroxid);
    QTest::mouseClick(brno->btn_move, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(offered.contains(QStringLiteral("Sklad Brno"))) << "a move goes into another file";
    EXPECT_EQ(ItemsStoredItem(*peer, "sklad_brno", kItemsHydroxid).value("state", int64_t(1)), 0);
    rows = peer->Rows("sklad_praha", peer::SampleCustomerId);
    ASSERT_EQ(rows.size(), prahaRows + 2);
    const json moved = added(rows);
    ASSERT_TRUE(moved.is_object());
    EXPECT_EQ(ItemsItemData(moved).value("nazev_prod", std::string()), "Hydroxid sodný, šupinky");
    EXPECT_TRUE(ItemsItemData(moved)["aou"].empty());
    (void)QTest::qWaitFor([&] { return !ItemsShownItems(brno).count(kItemsHydroxid); }, 5000);
    EXPECT_FALSE(ItemsShownItems(brno).count(kItemsHydroxid));
    EXPECT_TRUE(errors.empty()) << ItemsCodes(errors);

    // the central server unreachable, or answering garbage: a clear error, nothing changes
    const std::pair<int, TError> faults[] = {{503, Err_no_connection},
                                             {500, Err_connection_server},
                                             {peer::TPeerServer::kFunctionGarbage, Err_connection_server}};
    for (const auto& [status, code] : faults) {
      errors.clear();
      peer->SetFunctionFault("copyitem", status, -1);
      ItemsAnswerCopyDialog(QStringLiteral("Sklad Praha"), false, false, confirmation, {}, nullptr, false);
      ItemsClickItem(brno, kItemsEthanol);
      QTest::mouseClick(brno->btn_copy, Qt::LeftButton, {}, QPoint(5, 5));
      ASSERT_EQ(errors.size(), 1u) << "status " << status;
      EXPECT_EQ(errors.front(), code) << "status " << status;
      EXPECT_EQ(peer->Rows("sklad_praha", peer::SampleCustomerId).size(), prahaRows + 2);
      EXPECT_TRUE(ItemsShownItems(brno).count(kItemsEthanol));
    }
  }));
}

// The user waiting for a copy sees what the program waits for, and how
// long, and may stop waiting: while the central server copies (the message
// says the copy may still arrive, nothing is shown as done) and while the
// synchronisation brings the copy's workplaces (the copy is confirmed, the
// synchronisation goes on behind).
TEST_F(FileItemsStartTest, ACopyThatWaitsForTheCentralServerShowsTheWaitAndMayBeCancelled) {
  LogInAsSampleAdministrator();
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    std::vector<TError> errors;
    TSeamOverride<IErrorUi> fake(ItemsRecordErrors(errors));
    TFileGrid* brno = OpenFileWindow(form, kItemsBrno);
    ASSERT_NE(brno, nullptr);
    form.show();
    const size_t prahaRows = peer->Rows("sklad_praha", peer::SampleCustomerId).size();
    struct TCase {
      const char* Function;  // the request that hangs
      bool Workplaces;
      QString WaitText, Confirmation;
      const char* Shot;
    };
    const TCase cases[] = {
        {"copyitem", false, QStringLiteral("Čekám na odpověď centrálního serveru …"),
         QStringLiteral("Pokud centrální server položku už zkopíroval nebo přesunul"), "copy-wait-server"},
        {"requestupdate", true, QStringLiteral("Načítám provozy položky z centrálního serveru …"),
         QStringLiteral("3300011 Odmašťovač R25"), "copy-wait-workplaces"},
    };
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Function);
      QString confirmation, header, status;
      bool seen = false;
      // the user reads the wait of the hanging request and presses its Cancel
      // (on a loaded machine the other request may show its wait too: it is
      // left to end by itself)
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, [&] {
        TUlvekQuery* wait = WaitDialogShown();
        if (!wait || seen || wait->Buttons.empty() || !wait->TextLabel || wait->TextLabel->text() != c.WaitText)
          return;
        seen = true;
        header = wait->HeaderLabel ? wait->HeaderLabel->text() : QString();
        status = wait->StatusLabel ? wait->StatusLabel->text() : QString();
        EXPECT_TRUE(SaveScreenshot(wait, c.Shot));
        QTest::mouseClick(wait->Buttons.front(), Qt::LeftButton, {}, QPoint(5, 5));
      });
      poll.start(20);
      // far longer than the wait lasts when the cancel ends it
      peer->SetFunctionHang(c.Function, 60000, 1);
      ItemsAnswerCopyDialog(QStringLiteral("Sklad Praha"), c.Workplaces, false, confirmation);
      ItemsClickItem(brno, kItemsDegreaser);
      QElapsedTimer clock;
      clock.start();
      QTest::mouseClick(brno->btn_copy, Qt::LeftButton, {}, QPoint(5, 5));
      poll.stop();
      EXPECT_TRUE(seen) << "no wait was shown";
      EXPECT_LT(clock.elapsed(), 40000) << "the cancel did not end the wait";
      EXPECT_EQ(header, QStringLiteral("Kopírovat položku"));
      EXPECT_TRUE(status.endsWith(QStringLiteral(" s"))) << status.toStdString();
      EXPECT_TRUE(confirmation.contains(c.Confirmation)) << confirmation.toStdString();
      EXPECT_EQ(WaitDialogShown(), nullptr);
      EXPECT_TRUE(errors.empty()) << ItemsCodes(errors);
    }
    // the copy whose workplaces were still coming is made
    EXPECT_GE(peer->Rows("sklad_praha", peer::SampleCustomerId).size(), prahaRows + 1);
  }));
}

TEST_F(FileItemsStartTest, AnItemDeletedMeanwhileIsNotSentAndAMoveNeedsASecondFile) {
  LogInAsSampleAdministrator();
  // the customer keeps one register file only
  for (const json& row : peer->Rows("files", peer::SampleCustomerId))
    if (row["id"] != kItemsBrno) peer->DeleteRow("files", peer::SampleCustomerId, row["id"], row["lang"]);
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    std::vector<TError> errors;
    TSeamOverride<IErrorUi> fake(ItemsRecordErrors(errors));
    TFileGrid* brno = OpenFileWindow(form, kItemsBrno);
    ASSERT_NE(brno, nullptr);
    peer->ClearRequests();
    // an id the file does not hold
    TCopyFrm gone(brno, false, 987654321, nullptr, brno->ItemsData());
    EXPECT_FALSE(gone.Exists);
    EXPECT_FALSE(gone.Execute());
    // with one register file a move is refused before any question
    TCopyFrm move(brno, true, kItemsEthanol, nullptr, brno->ItemsData());
    ASSERT_TRUE(move.Exists);
    EXPECT_FALSE(move.Execute());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front(), Err_file_move_item);
    for (const auto& r : peer->Requests()) EXPECT_NE(r.Function, "copyitem");
  }));
}

}  // namespace
}  // namespace ulvek::test

namespace ulvek::test {
namespace {

constexpr int64_t kItemsMethanol = 4;
// an item of this test whose classification and transport values are no JSON
constexpr int64_t kItemsBrokenValues = 3899001;
constexpr int64_t kItemsLinkView = 3899002;
// an item whose own safety data sheet has a file of its own (a web link of the customer)
constexpr int64_t kItemsLinkedSheet = 3899003, kItemsOwnSheet = 3899004;

TEST_F(FileItemsStartTest, PictogramRowsAreTallBrokenValuesDrawNothingAndOnlyALinksTextShowsTheHand) {
  peer->PutRow("sklad_brno", peer::SampleCustomerId, kItemsBrokenValues,
               json{{"prod_id", kItemsBrokenValues},
                    {"nazev_prod", "Nečitelná klasifikace"},
                    {"ghs", "GHS0{2"},
                    {"adr", "[not json"},
                    {"url", "https://example.invalid/karta"},
                    {"aou", json::array()}},
               "A", "Nečitelná klasifikace", kItemsBrokenValues);
  peer->PutRow("msds", peer::SampleCustomerId, kItemsOwnSheet,
               json{{"nazev_prod", "List s odkazem"}, {"files", json::parse(R"([["list.pdf","2025-01-01",0,1,0]])")}},
               "A", "List s odkazem");
  peer->PutRow("sklad_brno", peer::SampleCustomerId, kItemsLinkedSheet,
               json{{"prod_id", kItemsLinkedSheet}, {"nazev_prod", "Položka s listem"}, {"bl", kItemsOwnSheet},
                    {"aou", json::array()}},
               "A", "Položka s listem", kItemsLinkedSheet);
  // a view with the pictures, the transport labels and a web address
  peer->PutRow("view", peer::SampleCustomerId, kItemsLinkView,
               json{{"n", "Odkazy a značky"},
                    {"cols", json::parse(R"([["prod_id",0,false,6,70],["nazev_prod",0,false,0,200],)"
                                         R"(["ghs",2,false,4,130],["adr",0,false,0,110],["url",0,false,0,480]])")}},
               "A", "Odkazy a značky");
  LogInAsSampleAdministrator();
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    form.resize(1400, 800);
    form.show();
    // the installation's settings let its own sheets be linked on the web
    if (tState* state = AppState()) {
      json settings = state->GetSettings();
      if (!settings.is_object()) settings = json::object();
      settings["urlprefix"] = "cust1";
      settings["OwnMSDSLinks"] = true;
      state->SetSettings(settings);
    }
    TFileGrid* grid = OpenFileWindow(form, kItemsBrno);
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(grid->AfterCellCols() & accGHS) << "the sample view shows no pictograms";
    const int ghs = 2;
    ASSERT_EQ(grid->Binding()->ColumnFieldName(ghs), "ghs");
    auto rowHeight = [&](int64_t id) {
      return grid->vt->rowHeight(grid->Binding()->RowOfNode(grid->Binding()->FindNodeByID(id)));
    };
    // two pictograms fit one row of the column, three need two
    const int perRow = (grid->vt->columnWidth(ghs) - 8 + 24) / 45;
    EXPECT_EQ(grid->PictogramRows(1, ghs, -3), 1);
    EXPECT_EQ(grid->PictogramRows(2, ghs, -3), 1);
    EXPECT_EQ(grid->PictogramRows(8, ghs, -3), (8 + perRow - 1) / perRow);
    (void)QTest::qWaitFor([&] { return rowHeight(kItemsMethanol) > rowHeight(kItemsEthanol); }, 3000);
    EXPECT_EQ(rowHeight(kItemsEthanol), 53);
    EXPECT_EQ(rowHeight(kItemsMethanol), 94);
    // values that are no classification draw nothing and cost no height
    EXPECT_TRUE(grid->ItemGhsPictograms(kItemsBrokenValues, "GHS0{2").isEmpty());
    EXPECT_TRUE(grid->ItemAdrLabels(kItemsBrokenValues, "[not json").isEmpty());
    EXPECT_LT(rowHeight(kItemsBrokenValues), 53);

    // the view with the links, picked from the popup's view menu
    TPopupForm* popup = ItemsRightClickCell(grid, kItemsEthanol, 1);
    ASSERT_NE(popup, nullptr);
    const int viewRow = ItemsRowOf(popup, grid->PopupItem("popup_view"));
    ASSERT_GE(viewRow, 0);
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->RowRect(viewRow).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->Child() != nullptr; }, 2000));
    TPopupForm* views = popup->Child();
    bool picked = false;
    for (int i = 0; i < views->RowCount() && !picked; ++i)
      if (views->RowItem(i)->Caption == QStringLiteral("Odkazy a značky")) {
        QTest::mouseClick(views, Qt::LeftButton, {}, views->RowRect(i).center());
        picked = true;
      }
    ASSERT_TRUE(picked) << "the view is not in the menu";
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->Binding()->ColumnFieldName(4) == "url"; }, 5000));
    WaitMs(5000, [grid] { return !grid->BackFilling(); });
    EXPECT_EQ(grid->AfterCellCols() & (accGHS | accADR), accGHS | accADR);
    grid->vt->viewport()->repaint();
    QTest::qWait(300);

    // a link cell without text (the address comes from a sheet the item lacks) shows no hand
    const int url = 4;
    const int node = grid->Binding()->FindNodeByID(kItemsBrokenValues);
    EXPECT_TRUE(grid->Binding()->CellText(node, url).trimmed().isEmpty());
    const QRect cell = grid->vt->visualRect(grid->Binding()->index(grid->Binding()->RowOfNode(node), url));
    QTest::mouseMove(grid->vt->viewport(), QPoint(cell.left() + 8, cell.center().y()));
    EXPECT_EQ(grid->vt->viewport()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(grid->vtMouseMove(QPoint(cell.left() + 8, cell.center().y())));
    // over a link's text the hand shows, beside it in the same cell the arrow
    const int linked = grid->Binding()->FindNodeByID(kItemsLinkedSheet);
    ASSERT_GE(linked, 0);
    const QString address = grid->Binding()->CellText(linked, url).trimmed();
    EXPECT_TRUE(address.endsWith(QStringLiteral("api/msds/cust1/3899004"))) << address.toStdString();
    // the linked row becomes the current one: the grid keeps its current row
    // in sight as rows are measured, and would otherwise scroll the link away
    // from under the pointer (a late measuring pass did, on a busy machine)
    const QModelIndex linkIndex = grid->Binding()->index(grid->Binding()->RowOfNode(linked), url);
    grid->vt->setCurrentIndex(linkIndex);
    static_cast<QAbstractItemView*>(grid->vt)->scrollTo(linkIndex);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grid->vt->MeasureTimer().isActive(); }, 5000));
    const QRect linkCell = grid->vt->visualRect(grid->Binding()->index(grid->Binding()->RowOfNode(linked), url));
    QTest::mouseMove(grid->vt->viewport(), QPoint(linkCell.left() + 12, linkCell.center().y()));
    EXPECT_EQ(grid->vt->viewport()->cursor().shape(), Qt::PointingHandCursor) << "no hand over the link's text";
    QTest::mouseMove(grid->vt->viewport(), QPoint(linkCell.right() - 6, linkCell.center().y()));
    EXPECT_EQ(grid->vt->viewport()->cursor().shape(), Qt::ArrowCursor) << "the hand past the link's text";
    EXPECT_TRUE(SaveScreenshot(&form, "register-file-pictograms"));
  }));
}

}  // namespace
}  // namespace ulvek::test

#include "reports/engine/ReportPreview.h"
#include "reports/forms/PreviewForm.h"
#include "reports/forms/ReportFilterForm.h"
#include "reports/workbook/Workbook.h"

namespace ulvek::test {
namespace {

// Runs handle once on the next visible modal window of type T.
template <class T>
void ItemsWhenModal(QObject* context, std::function<void(T*)> handle) {
  auto* poll = new QTimer(context);
  poll->setInterval(50);
  QObject::connect(poll, &QTimer::timeout, context, [poll, handle] {
    auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!w || !w->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    handle(w);
  });
  poll->start();
}

// Presses the file's export button; the report dialog that comes up is
// handed to the action, which ends it with Ok; the sheets of the preview
// window that follows are read and the window closed.
QStringList ItemsExportThroughDialog(TFileGrid* grid, std::function<void(TReportFilterForm*)> action) {
  auto sheets = std::make_shared<QStringList>();
  ItemsWhenModal<TReportFilterForm>(grid, [grid, sheets, action](TReportFilterForm* dialog) {
    action(dialog);
    ItemsWhenModal<TPreviewForm>(grid, [sheets](TPreviewForm* window) {
      if (auto* p = dynamic_cast<TReportPreview*>(window->Preview))
        for (int s = 0; s < p->Workbook->SheetCount(); ++s) *sheets << p->Workbook->Sheet(s)->Name();
      test::PressEscape(window);
    });
    QTest::mouseClick(dialog->btn_ok, Qt::LeftButton, {}, dialog->btn_ok->rect().center());
  });
  QTest::mouseClick(grid->btn_export, Qt::LeftButton, {}, grid->btn_export->rect().center());
  (void)QTest::qWaitFor([&] { return !sheets->isEmpty(); }, 10000);
  return *sheets;
}

// Which stored workplace lists count for the workplaces of a report.
TEST(FileItemsReportLayout, AnItemCountsForAWorkplaceItsEntriesName) {
  struct TCase {
    const char* Aou;
    bool Listed;
  };
  const TCase cases[] = {
      {"[[1,25,100,0]]", true},
      {"[[2,2,5,0],[3,1,1,0]]", true},
      {" [ [ 7 , 1 ] , [ 2 ] ] ", true},
      {"[[4,25,100,0],[5,1]]", false},
      {"[[12,1]]", false},       // 12 is not 1 or 2
      {"[[1.5,1]]", false},      // not a whole number
      {"[[\"1\",1]]", false},    // a text
      {"[1,2,3]", false},        // plain ids are no entries
      {"[[[1]]]", false},        // nested deeper
      {"[[\"a]\",[1]],[2]]", true},  // a bracket inside a text; then workplace 2
      {"", false},
      {"null", false},
      {"[[1", true},  // cut short after the number
      {"[[-3,1]]", true},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(AouListsWorkplace(c.Aou, {1, 2, -3}), c.Listed) << c.Aou;
}

TEST(FileItemsReportLayout, TwentyFourColumnsMakeThreeBlocksOfEightEachSummingToAHundred) {
  std::vector<int> stored(24), minimum(24, 30);
  QStringList captions;
  for (int c = 0; c < 24; ++c) {
    stored[static_cast<size_t>(c)] = 40 + 7 * c;
    captions << QStringLiteral("Sloupec %1").arg(c);
  }
  // a caption with a blank and a stored width below its least keeps that width
  stored[3] = 10;
  int perBlock = 0;
  const std::vector<int> widths = ReportFilterLayout(stored, minimum, captions, perBlock);
  ASSERT_EQ(perBlock, 8);
  ASSERT_EQ(widths.size(), 24u);
  for (int block = 0; block < 3; ++block) {
    int sum = 0;
    for (int c = 0; c < 8; ++c) sum += widths[static_cast<size_t>(block * 8 + c)];
    EXPECT_EQ(sum, 100) << "block " << block;
  }
}

TEST_F(FileItemsStartTest, AFilteredGridIsReportedThroughTheDialogAndItsSortComesBack) {
  LogInAsSampleAdministrator();
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    std::vector<TError> errors;
    TSeamOverride<IErrorUi> fake(ItemsRecordErrors(errors));
    form.show();
    TFileGrid* grid = OpenFileWindow(form, kItemsBrno);
    ASSERT_NE(grid, nullptr);
    const int sortedBefore = grid->Binding()->SortedColumn();
    // a filter by the name of an item
    TPopupForm* popup = ItemsRightClickCell(grid, kItemsAceton, 1);
    ASSERT_TRUE(ItemsClickPopupItem(grid, popup, "popup_filter3", "popup_filter"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->FilterActive(); }, 3000));

    bool dialogShown = false, workplaceLocked = true;
    const QStringList sheets = ItemsExportThroughDialog(grid, [&](TReportFilterForm* dialog) {
      dialogShown = true;
      workplaceLocked = !dialog->edt_aou->isEnabled();
      EXPECT_FALSE(dialog->chck_aousolo->isEnabled());
      EXPECT_FALSE(dialog->chck_sumsolo->isEnabled());
      EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
      EXPECT_TRUE(SaveScreenshot(dialog, "report-filter"));
      // sorted by the name, descending
      dialog->edt_sort->SetItemIndex(2);
      dialog->cmb_asc->SetItemIndex(1);
    });
    EXPECT_TRUE(dialogShown);
    EXPECT_FALSE(workplaceLocked) << "a filter on the name leaves the workplaces free";
    EXPECT_EQ(sheets, QStringList{QStringLiteral("Report")});
    EXPECT_EQ(grid->Binding()->SortedColumn(), sortedBefore);
    EXPECT_TRUE(errors.empty()) << ItemsCodes(errors);
  }));
}

}  // namespace
}  // namespace ulvek::test

#include "views/widgets/TableViewForm.h"

namespace ulvek::test {
namespace {

constexpr int64_t kItemsEmptyWorkplace = 3899003;

// Checks the rows of these ids in the pick list that opens from the edit's button and confirms it.
void ItemsPickRows(TUlvekEdit* edit, std::vector<int64_t> ids) {
  ItemsWhenModal<TvtForm>(edit, [ids](TvtForm* list) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    TVgWrap* wrap = list->Wrapper();
    for (int64_t id : ids) {
      int row = -1;
      for (int n = 0; wrap && n < static_cast<int>(wrap->Tree()->Nodes.size()); ++n)
        if (wrap->NodeID(n) == id) row = wrap->RowOfNode(n);
      EXPECT_GE(row, 0) << "no row " << id << " in the pick list";
      if (row < 0) continue;
      const QRect cell = list->vt->visualRect(list->vt->model()->index(row, 0));
      QTest::mouseClick(list->vt->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 10, cell.center().y()));
    }
    QTest::mouseClick(list->btn_ok, Qt::LeftButton);
  });
  QWidget* glyph = edit->RightButton()->Glyph;
  QTest::mouseClick(glyph, Qt::LeftButton, Qt::NoModifier, glyph->rect().center());
}

TEST_F(FileItemsStartTest, ThreeWorkplacesOneOfThemWithoutVisibleItemsGiveTwoSheets) {
  peer->PutRow("sklad_brno_aoulist", peer::SampleCustomerId, kItemsEmptyWorkplace,
               json{{"n", "Sklad odpadů"}, {"aou", "Sklad odpadů"}, {"fa", "FA-03"}}, "A", "Sklad odpadů");
  LogInAsSampleAdministrator();
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    std::vector<TError> errors;
    TSeamOverride<IErrorUi> fake(ItemsRecordErrors(errors));
    form.show();
    TFileGrid* grid = OpenFileWindow(form, kItemsBrno);
    ASSERT_NE(grid, nullptr);
    // Aceton lies in both workplaces of the sample file
    TPopupForm* popup = ItemsRightClickCell(grid, kItemsAceton, 1);
    ASSERT_TRUE(ItemsClickPopupItem(grid, popup, "popup_filter3", "popup_filter"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->FilterActive(); }, 3000));

    size_t chosen = 0;
    const QStringList sheets = ItemsExportThroughDialog(grid, [&](TReportFilterForm* dialog) {
      ItemsPickRows(dialog->edt_aou, {1, 2, kItemsEmptyWorkplace});
      chosen = dialog->WorkplaceIDs.size();
      EXPECT_TRUE(dialog->chck_aousolo->isEnabled());
      EXPECT_TRUE(dialog->chck_sumsolo->isEnabled());
      QTest::mouseClick(dialog->chck_aousolo, Qt::LeftButton, {}, QPoint(6, dialog->chck_aousolo->height() / 2));
      EXPECT_TRUE(dialog->chck_aousolo->Checked());
    });
    EXPECT_EQ(chosen, 3u);
    EXPECT_EQ(sheets, (QStringList{QStringLiteral("Sklad hořlavin"), QStringLiteral("Laboratoř")}));
    EXPECT_TRUE(errors.empty()) << ItemsCodes(errors);
  }));
}

}  // namespace
}  // namespace ulvek::test

#include <QDropEvent>
#include <QMimeData>

namespace ulvek::test {
namespace {

// The window system's drop of a dragged item on a point of the grid: whether the grid accepted it.
bool ItemsDropOnGrid(TFileGrid* grid, int64_t dragged, const QPoint& at, QEvent::Type type) {
  QMimeData data;
  data.setData(TGridView::kRowIdsMime, QByteArray::number(static_cast<qlonglong>(dragged)));
  // a drag first enters the grid
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grid->vt->viewport(), &enter);
  if (!enter.isAccepted()) return false;
  if (type == QEvent::Drop) {
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->vt->viewport(), &drop);
    return drop.isAccepted();
  }
  QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grid->vt->viewport(), &move);
  return move.isAccepted();
}

TEST_F(FileItemsStartTest, AQuickClickNeverDragsADropOnItsOwnRowIsRefusedAndADropOnAnotherCopies) {
  LogInAsSampleAdministrator();
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    std::vector<TError> errors;
    TSeamOverride<IErrorUi> fake(ItemsRecordErrors(errors));
    form.show();
    TFileGrid* grid = OpenFileWindow(form, kItemsBrno);
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // pressed, moved and released at once: no drag
    bool started = false;
    QObject::connect(grid->vt, &TGridView::DragStarted, grid, [&](qlonglong) { started = true; });
    const QPoint from = ItemsCellCentre(grid, kItemsEthanol, 1);
    QTest::mousePress(grid->vt->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(grid->vt->viewport(), from + QPoint(0, 60));
    QTest::mouseRelease(grid->vt->viewport(), Qt::LeftButton, {}, from + QPoint(0, 60));
    EXPECT_FALSE(started);

    // the dragged row over itself is refused, over another row a copy is taken
    EXPECT_FALSE(ItemsDropOnGrid(grid, kItemsEthanol, from, QEvent::DragMove));
    const QPoint other = ItemsCellCentre(grid, kItemsAceton, 1);
    EXPECT_TRUE(ItemsDropOnGrid(grid, kItemsEthanol, other, QEvent::DragMove));
    const size_t before = peer->Rows("sklad_brno", peer::SampleCustomerId).size();
    QString confirmation;
    QStringList offered;
    ItemsAnswerCopyDialog(QStringLiteral("Sklad Brno"), false, false, confirmation, {}, &offered);
    EXPECT_TRUE(ItemsDropOnGrid(grid, kItemsEthanol, other, QEvent::Drop));
    const std::vector<json> rows = peer->Rows("sklad_brno", peer::SampleCustomerId);
    ASSERT_EQ(rows.size(), before + 1);
    EXPECT_EQ(ItemsItemData(rows.back()).value("nazev_prod", std::string()), "Ethanol 96 %");
    EXPECT_TRUE(confirmation.contains(QStringLiteral("Ethanol 96 %"))) << confirmation.toStdString();
    // the toolbar lets a drag pass; dropped there it copies nothing
    QMimeData data;
    data.setData(TGridView::kRowIdsMime, QByteArray::number(static_cast<qlonglong>(kItemsEthanol)));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->PanelEdit, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->PanelEdit, &drop);
    QTest::qWait(100);
    EXPECT_EQ(peer->Rows("sklad_brno", peer::SampleCustomerId).size(), before + 1);
    EXPECT_TRUE(errors.empty()) << ItemsCodes(errors);
  }));
}

}  // namespace
}  // namespace ulvek::test
