// The bulk operations after the program's own start against the stand-in
// server, driven as a user does from the register file's multiple-operations
// button and from the safety-data-sheet library's: the unit of three checked
// items changed, two items copied and one moved into the other register file
// (each seen after the next synchronisation), and what is refused: no
// checked row, a move with no target chosen, a move with no other file, an
// answer that is not "Ok" (the window stays and sends again) and the answer
// of another window's job.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <set>

#include "controls/UlvekGroupBox.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekComboList.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "server/ServerRequests.h"
#include "server/StaticThreads.h"
#include "server/ThreadPool.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/EditListDriver.h"
#include "tests/shell/FileWindowDriver.h"
#include "tests/support/Artefacts.h"
#include "tests/support/MenuSteps.h"
#include "tests/support/TypeText.h"
#include "views/GridModel.h"
#include "views/widgets/EditListForm.h"
#include "views/widgets/FileGrid.h"
#include "views/widgets/MultiForm.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// Ids of two register files in the sample data. The operations on items start from the first; the
// second is the target of the copy and the move, and one test deletes it at the server to leave no
// target.
constexpr int64_t kMultiBrno = 2000001, kMultiPraha = 3860101;

// The user drops the button's menu down and clicks the entry of that name.
bool MultiChooseOperation(TUlvekSVGButton* button, const char* entry) {
  // The result is false when no menu drops down and also when the menu has no such entry. Callers
  // assert it, because the action they armed for the window would otherwise have nothing to run
  // on.
  TPopupForm* menu = DropDown(button);
  if (!menu) return false;
  for (int i = 0; i < menu->RowCount(); ++i)
    if (menu->RowItem(i)->objectName() == QLatin1String(entry)) {
      // The entry was matched by its object name, so the wording of its caption plays no part; the
      // row's rectangle then gives the point to click.
      QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->RowRect(i).center());
      return true;
    }
  // A menu left open would take the clicks that follow, so it is closed before the failure is
  // reported.
  menu->close();
  return false;
}

// The user drops a list down and clicks the entry with the caption.
bool MultiPickEntry(TUlvekComboList* combo, const QString& caption) {
  QTest::mouseClick(combo, Qt::LeftButton, {}, QPoint(8, combo->height() / 2));
  TPopupForm* menu = combo->Menu() ? combo->Menu()->PopupWindow() : nullptr;
  if (!menu || !QTest::qWaitForWindowExposed(menu)) return false;
  const int row = RowOf(menu, caption);
  if (row < 0) {
    menu->close();
    return false;
  }
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->RowRect(row).center());
  // Success is read from the list itself: a click that leaves another caption in place returns
  // false, as a missing entry does.
  return combo->text() == caption;
}

// The user types the beginning of a column's caption into the column list.
void MultiTypeColumn(TvtMultiForm* form, const QString& start) {
  // back in the window after a message
  form->activateWindow();
  // activateWindow only asks the window system, while setActiveWindow changes Qt's own active
  // window at once, so the keys below find the form ready for them.
  QApplication::setActiveWindow(form);
  QTest::mouseClick(form->ChoiceList, Qt::LeftButton, {}, QPoint(8, form->ChoiceList->height() / 2));
  // The list may already show a caption. It is selected and deleted first, since the typed start
  // would otherwise be mixed with the old text and complete to nothing useful.
  QTest::keyClick(form->ChoiceList, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(form->ChoiceList, Qt::Key_Delete);
  // key by key: the list completes the text once a key has placed the caret
  for (const QChar c : start) {
    // The tests type a single letter and let the completion do the rest: after "J" the form's
    // ChosenKey is "jn", after "O" it is "mark". The wait that follows lets the event loop run
    // before the next key.
    TypeText(form->ChoiceList, QString(c));
    QTest::qWait(30);
  }
}

// The user checks the rows showing these texts (focus, Space).
int MultiCheckRows(TvtMultiForm* form, const QStringList& texts) {
  int checked = 0;
  for (const QString& t : texts) {
    if (!FocusRowWithText(*form, t)) continue;
    // Space toggles a row, so a keystroke counts only if the number of checked rows rose. A row
    // that was checked before, or one that refuses the check, adds nothing, and a text that is not
    // found is skipped: three texts with one missing give 2.
    const int before = form->Wrapper()->CheckedCount();
    QTest::keyClick(form->vt, Qt::Key_Space);
    if (form->Wrapper()->CheckedCount() > before) ++checked;
  }
  return checked;
}

// The window, once it is shown with at least that many rows.
bool MultiReady(TvtMultiForm* form, int rows) {
  // the window the user works in is the active one
  form->activateWindow();
  QApplication::setActiveWindow(form);
  // The wrapper is tested before its tree is read, because the window can be exposed before its
  // rows are there. The count is a minimum, so the tests can pass 5 for a register file that shows
  // 8 items.
  return QTest::qWaitForWindowExposed(form) &&
         QTest::qWaitFor([&] { return form->Wrapper() && form->Wrapper()->Tree()->RootNodeCount() >= rows; }, 5000);
}

// The text of the message the window shows next, confirmed with its first button.
void MultiConfirmNext(QStringList& shown) {
  // Has to be called before the click that raises the message, since it handles the next dialog to
  // appear. The list is captured by reference and must therefore outlive the wait; the tests
  // declare it outside their lambdas.
  OnNextDialog(
      [&shown](TUlvekQuery* d) {
        // One entry is added per dialog, as label, bar and message text. The size of the list thus
        // counts the messages, and a search in an entry finds words from either part.
        shown << (d->TextLabel ? d->TextLabel->text() : QString()) + QLatin1Char('|') + d->MessageText;
        if (!d->Buttons.empty()) ClickButton(d->Buttons.front());
      },
      nullptr, 20000);
}

// The product names of a register file's items in the local tables, with their units.
std::map<QString, QString> MultiLocalUnits(TTableData* items) {
  // The map is keyed by product name, so items of the same name share one entry and the last row
  // read gives the unit. Without a table, or when the selection yields no result, the map stays
  // empty.
  std::map<QString, QString> units;
  if (!items) return units;
  if (auto rows = items->Select({}, "", 0, {"nazev_prod", "jn"}, {}))
    for (int r = 1; r <= rows->RowCount(); ++r)
      units[QString::fromUtf8(std::string(rows->GetU(r, "nazev_prod")))] =
          QString::fromUtf8(std::string(rows->GetU(r, "jn")));
  return units;
}

int MultiRequestsOf(peer::TPeerServer& peer, const char* function) {
  int n = 0;
  for (const peer::TPeerRequest& r : peer.Requests()) n += r.Function == function;
  return n;
}

// The tests begin with the sample administrator logged in. A fatal failure in the base SetUp
// returns from that function alone, so it is asked for here before the login, which would
// otherwise run on a half-built fixture.
class MultiFormStartTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    if (HasFatalFailure()) return;
    LogInAsSampleAdministrator();
  }
};

// The action for the window is armed before the menu entry is clicked and fills the locals
// declared here. An ASSERT inside a lambda leaves just that lambda, so "opened" is carried out and
// asserted again at the end.
TEST_F(MultiFormStartTest, TheUnitOfThreeCheckedItemsIsChanged) {
  QStringList shown;
  json sent;
  bool opened = false, shot = false, closed = false;
  QString valueHeader, currentValue;
  QStringList workplaceRows;
  QString groupCaption;
  std::map<QString, QString> before, after;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    TFileGrid* grid = OpenFileWindow(main, kMultiBrno);
    ASSERT_TRUE(grid) << "the register file of fixture tests/peer/sample/files.json did not open";
    // Taken before the operation, so that the units of unchecked items can be compared with their
    // own earlier value instead of a fixed one.
    before = MultiLocalUnits(grid->ItemsData());
    WhenModal<TvtMultiForm>([&](TvtMultiForm* form) {
      opened = MultiReady(form, 5);
      ASSERT_TRUE(opened);
      // narrowed to the laboratory's items and back to every item
      for (const QString& place : {QString::fromUtf8("Laboratoř"), QString::fromUtf8("Vše")}) {
        TPopupForm* places = DropDown(form->WorkplaceButton);
        ASSERT_TRUE(places);
        const int row = RowOf(places, place);
        ASSERT_GE(row, 0) << place.toStdString();
        QTest::mouseClick(places, Qt::LeftButton, Qt::NoModifier, places->RowRect(row).center());
        (void)QTest::qWaitFor([&] { return form->WorkplaceButton->Caption() == place; }, 3000);
        // Caption and visible count are kept together as one text, so a filter that changes one
        // without the other is noticed. The two passes give "Laboratoř 5" and "Vše 8"; ending on
        // "Vše" leaves all eight items available for checking.
        workplaceRows << QStringLiteral("%1 %2").arg(form->WorkplaceButton->Caption()).arg(form->Wrapper()->VisibleCount());
      }
      EXPECT_EQ(MultiCheckRows(form, {"Ethanol 96 %", "Aceton p.a.", "Methanol"}), 3);
      // the column is typed into the column list, the value into the value edit
      MultiTypeColumn(form, QStringLiteral("J"));
      EXPECT_EQ(form->ChosenKey, "jn");
      valueHeader = form->Wrapper()->Captions.value(form->ValueColumn);
      groupCaption = form->gb_vt->Caption();
      // Item 3 is Hydroxid sodný, which is not checked. The value column has to show its present
      // unit, "kg", next to the items that will change.
      currentValue = form->Wrapper()->CellText(form->Wrapper()->FindNodeByID(3), form->ValueColumn);
      TypeIntoEdit(form->ValueEdit, QStringLiteral("ml"));
      shot = SaveScreenshot(form, "multiform-edit");
      MultiConfirmNext(shown);
      QTest::mouseClick(form->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      // The request is copied while the action still holds the form, because the checks on its
      // contents run after the main window has ended.
      sent = form->LastRequest;
    });
    ASSERT_TRUE(MultiChooseOperation(grid->btn_multiple, "popup_edititem2"));
    closed = QTest::qWaitFor([] { return !dynamic_cast<TvtMultiForm*>(QApplication::activeModalWidget()); }, 20000);
    // The change is made at the server, so the local table is read again only once a
    // synchronisation has brought it over.
    Synchronise(module);
    after = MultiLocalUnits(grid->ItemsData());
  }));
  ASSERT_TRUE(opened) << "the bulk-operations window did not open";
  EXPECT_TRUE(shot);
  EXPECT_TRUE(closed);
  EXPECT_EQ(workplaceRows, (QStringList{QString::fromUtf8("Laboratoř 5"), QString::fromUtf8("Vše 8")}));
  EXPECT_EQ(valueHeader, QStringLiteral("Jednotka"));
  // the operation's menu item names what the rows are checked for
  EXPECT_EQ(groupCaption, QStringLiteral("  Upravit  "));
  EXPECT_EQ(currentValue, QStringLiteral("kg")) << "the current unit of Hydroxid sodný";
  ASSERT_EQ(shown.size(), 1) << shown.join(" / ").toStdString();
  EXPECT_TRUE(shown[0].contains(QStringLiteral("provedena"))) << shown[0].toStdString();
  EXPECT_EQ(sent.value("operation", ""), "edit");
  EXPECT_EQ(sent.value("column", ""), "jn");
  EXPECT_EQ(sent["value"], "ml");
  EXPECT_EQ(sent["id"].size(), 3u);
  EXPECT_EQ(before[QStringLiteral("Methanol")], QStringLiteral("l"));
  for (const char* name : {"Ethanol 96 %", "Aceton p.a.", "Methanol"})
    EXPECT_EQ(after[QString::fromUtf8(name)], QStringLiteral("ml")) << name;
  // Two items that were not checked must keep their units. This shows that the edit follows the
  // three ids in the request and not the whole register file.
  EXPECT_EQ(after[QString::fromUtf8("Hydroxid sodný, šupinky")], QStringLiteral("kg"));
  EXPECT_EQ(after[QStringLiteral("Čisticí směs A")], before[QStringLiteral("Čisticí směs A")]);
}

// Copy and move each open a window of their own from the same button, so the test waits until no
// modal window is left before it starts the move. The refusal goes into a separate list, which
// leaves exactly two entries for the operations carried out.
TEST_F(MultiFormStartTest, TwoItemsAreCopiedAndOneMovedIntoTheOtherFile) {
  QStringList shown, refused;
  bool moveShot = false, copyShot = false;
  // Starts at -1, so an action that did not run cannot pass for "nothing sent", which is 0.
  int sentWithoutTarget = -1;
  std::map<QString, QString> brno, praha;
  QString preselected;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    TFileGrid* grid = OpenFileWindow(main, kMultiBrno);
    ASSERT_TRUE(grid);
    WhenModal<TvtMultiForm>([&](TvtMultiForm* form) {
      ASSERT_TRUE(MultiReady(form, 5));
      // a copy offers the item's own file first
      preselected = form->ChoiceList->text();
      EXPECT_EQ(MultiCheckRows(form, {"Ethanol 96 %", "Aceton p.a."}), 2);
      // The own file, "Sklad Brno", is preselected for a copy, so another target has to be picked
      // here or the two items would be copied into the file they come from.
      EXPECT_TRUE(MultiPickEntry(form->ChoiceList, QStringLiteral("Sklad Praha")));
      QTest::mouseClick(form->FillCheck, Qt::LeftButton, {}, QPoint(6, form->FillCheck->height() / 2));
      copyShot = SaveScreenshot(form, "multiform-copy");
      MultiConfirmNext(shown);
      QTest::mouseClick(form->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
    });
    ASSERT_TRUE(MultiChooseOperation(grid->btn_multiple, "popup_copy2"));
    (void)QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, 20000);

    WhenModal<TvtMultiForm>([&](TvtMultiForm* form) {
      ASSERT_TRUE(MultiReady(form, 5));
      EXPECT_EQ(MultiCheckRows(form, {"Methanol"}), 1);
      // no target chosen yet: refused, nothing sent
      const int requests = MultiRequestsOf(*peer, "multioperation");
      MultiConfirmNext(refused);
      QTest::mouseClick(form->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      (void)QTest::qWaitFor([&] { return !refused.isEmpty(); }, 5000);
      // The difference leaves out the copy's request, which the server has already recorded. The
      // same window is then used for the valid move.
      sentWithoutTarget = MultiRequestsOf(*peer, "multioperation") - requests;
      EXPECT_TRUE(MultiPickEntry(form->ChoiceList, QStringLiteral("Sklad Praha")));
      moveShot = SaveScreenshot(form, "multiform-move");
      MultiConfirmNext(shown);
      QTest::mouseClick(form->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
    });
    ASSERT_TRUE(MultiChooseOperation(grid->btn_multiple, "popup_move2"));
    (void)QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, 20000);
    Synchronise(module);
    // The first file is read after the move has been synchronised; a missing Methanol here is the
    // sign that the item left its file.
    brno = MultiLocalUnits(grid->ItemsData());
    // the other file, opened now, shows them after its next synchronisation
    TFileGrid* other = OpenFileWindow(main, kMultiPraha);
    ASSERT_TRUE(other);
    Synchronise(module);
    praha = MultiLocalUnits(other->ItemsData());
  }));
  EXPECT_EQ(preselected, QStringLiteral("Sklad Brno"));
  EXPECT_TRUE(copyShot && moveShot);
  ASSERT_EQ(refused.size(), 1);
  EXPECT_EQ(sentWithoutTarget, 0);
  EXPECT_EQ(shown.size(), 2) << shown.join(" / ").toStdString();
  // The names are gathered from the server's own rows as well, so that a fault in the transfer can
  // be told from one in the synchronisation. Rows with state 0 are left out, and the item's fields
  // have to be parsed from the JSON text in "data".
  std::set<std::string> atServer;
  for (const json& r : peer->Rows("sklad_praha", peer::SampleCustomerId))
    if (r["state"] != 0) atServer.insert(json::parse(r["data"].get<std::string>()).value("nazev_prod", ""));
  for (const char* name : {"Ethanol 96 %", "Aceton p.a.", "Methanol"}) {
    EXPECT_EQ(atServer.count(name), 1u) << name;
    EXPECT_EQ(praha.count(QString::fromUtf8(name)), 1u) << name;
  }
  EXPECT_EQ(brno.count(QStringLiteral("Ethanol 96 %")), 1u) << "a copy leaves the item";
  EXPECT_EQ(brno.count(QStringLiteral("Methanol")), 0u) << "a move takes the item away";
  // Isopropanol is not among the items sent, so it must have been in the target file already; the
  // copy and the move add to that file without replacing its contents.
  EXPECT_EQ(praha.count(QStringLiteral("Isopropanol")), 1u);
}

// All four stages run in one and the same window, in this order: no row checked, a foreign answer,
// a failed job, a successful job. The later stages can succeed only if the earlier ones left the
// window usable.
TEST_F(MultiFormStartTest, WhatIsRefusedLeavesTheWindowOpen) {
  QStringList noRow, failed, done;
  int sentWithoutRows = -1;
  bool stayedAfterFailure = false, ignoredOther = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul&) {
    TFileGrid* grid = OpenFileWindow(main, kMultiBrno);
    ASSERT_TRUE(grid);
    WhenModal<TvtMultiForm>([&](TvtMultiForm* form) {
      ASSERT_TRUE(MultiReady(form, 5));
      // Ok with no checked row
      const int requests = MultiRequestsOf(*peer, "multioperation");
      MultiConfirmNext(noRow);
      QTest::mouseClick(form->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      (void)QTest::qWaitFor([&] { return !noRow.isEmpty(); }, 5000);
      sentWithoutRows = MultiRequestsOf(*peer, "multioperation") - requests;
      // the answer of another window's job reaches this window: nothing happens
      auto other = RequestMultiOperation(&main, form->MessageTarget(), json{{"operation", "delete"}}, 100,
                                         "00000000-0000-0000-0000-000000000000");
      // The expected outcome is that nothing happens, so there is no condition to wait for; a
      // fixed time gives the foreign answer the chance to arrive.
      QTest::qWait(1500);
      ignoredOther = form->isVisible() && !ShownDialog();
      if (other)
        if (TThreadPool* pool = ServerServices().Pool) pool->TerminateProcess(other.get());
      // the server fails the job: the error, and the window stays to send again
      EXPECT_EQ(MultiCheckRows(form, {"Methanol"}), 1);
      MultiTypeColumn(form, QStringLiteral("J"));
      TypeIntoEdit(form->ValueEdit, QStringLiteral("g"));
      // The plan must be in place before the click, since it decides how the job will end. It is
      // set back to "Ok" before the second click, which would otherwise fail as well.
      peer->SetJobPlan(1, {}, "Error");
      MultiConfirmNext(failed);
      QTest::mouseClick(form->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      (void)QTest::qWaitFor([&] { return !failed.isEmpty(); }, 15000);
      // The event loop runs a little longer after the message is confirmed, so a window that
      // wrongly closes has time to do so before its visibility is read.
      QTest::qWait(100);
      stayedAfterFailure = form->isVisible();
      peer->SetJobPlan(0, {}, "Ok");
      MultiConfirmNext(done);
      // Nothing is checked or typed again: the second attempt relies on the row, the column and
      // the value "g" that the window kept after the error.
      QTest::mouseClick(form->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
    });
    ASSERT_TRUE(MultiChooseOperation(grid->btn_multiple, "popup_edititem2"));
    (void)QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, 30000);
  }));
  ASSERT_EQ(noRow.size(), 1);
  EXPECT_TRUE(noRow[0].contains(QStringLiteral("alespoň jednu"))) << noRow[0].toStdString();
  EXPECT_EQ(sentWithoutRows, 0);
  EXPECT_TRUE(ignoredOther);
  ASSERT_EQ(failed.size(), 1);
  EXPECT_TRUE(failed[0].contains(QStringLiteral("centrálním serverem"))) << failed[0].toStdString();
  EXPECT_TRUE(stayedAfterFailure);
  EXPECT_EQ(done.size(), 1);
  // Item 4 is Methanol. It is read at the server, so this test needs no synchronisation. If "data"
  // is missing, the default "{}" makes "jn" come out empty and the comparison fails without a
  // parse error.
  const json methanol = json::parse(peer->GetRow("sklad_brno", peer::SampleCustomerId, 4).value("data", "{}"));
  EXPECT_EQ(methanol.value("jn", ""), "g");
}

// The other files are removed at the server before the main window starts, so the move finds no
// target. The message is expected in place of the window, straight after the menu entry is chosen.
TEST_F(MultiFormStartTest, AMoveWithNoOtherFileIsRefused) {
  // the customer keeps only the file the items are in
  for (int64_t other : {kMultiPraha, int64_t{3892002}, int64_t{3892003}})
    peer->DeleteRow("files", peer::SampleCustomerId, other);
  QStringList shown;
  bool formShown = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul&) {
    TFileGrid* grid = OpenFileWindow(main, kMultiBrno);
    ASSERT_TRUE(grid);
    MultiConfirmNext(shown);
    // a window that should not be there is closed again
    WhenModal<TvtMultiForm>(
        [&](TvtMultiForm* form) {
          formShown = true;
          form->close();
        },
        3000);
    ASSERT_TRUE(MultiChooseOperation(grid->btn_multiple, "popup_move2"));
    // Leaves time for a window that opens late, so that formShown can still catch it before the
    // main window ends.
    QTest::qWait(200);
  }));
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].contains(QStringLiteral("jiný soubor"))) << shown[0].toStdString();
  EXPECT_FALSE(formShown);
  // The plain total serves here, because nothing earlier in this test sends such a request.
  EXPECT_EQ(MultiRequestsOf(*peer, "multioperation"), 0);
}

// The same window is reached from a list instead of a register file. The letter "P" leads to the
// column captioned "Původ", whose values are stored under "typ", the field read back below.
TEST_F(MultiFormStartTest, TheLibrarysButtonChangesAColumnOfCheckedSheets) {
  QStringList shown;
  QString header;
  std::map<int64_t, std::string> origin;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    TvtEditForm* list = Open(module, &main, ldMSDS, 0x01);
    ASSERT_TRUE(list);
    list->resize(900, 520);
    list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    ASSERT_TRUE(list->btn_merge->isVisible()) << "the library shows no multiple-operations button";
    WhenModal<TvtMultiForm>([&](TvtMultiForm* form) {
      ASSERT_TRUE(MultiReady(form, 5));
      EXPECT_EQ(MultiCheckRows(form, {QString::fromUtf8("Odmašťovač B"), QString::fromUtf8("Směs směsí C")}), 2);
      MultiTypeColumn(form, QStringLiteral("P"));
      header = form->Wrapper()->Captions.value(form->ValueColumn);
      TypeIntoEdit(form->ValueEdit, QStringLiteral("dovoz"));
      MultiConfirmNext(shown);
      QTest::mouseClick(form->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
    });
    ASSERT_TRUE(MultiChooseOperation(list->btn_merge, "popup_edititem2"));
    (void)QTest::qWaitFor([] { return !dynamic_cast<TvtMultiForm*>(QApplication::activeModalWidget()); }, 20000);
    Synchronise(module);
    // Two checked sheets and a third, unchecked one are read back. A sheet that is not found gets
    // no entry and reads as empty text, which fails the comparison with "dovoz" for the two
    // checked ones.
    for (int64_t id : {3890001, 3890002, 3888071})
      if (auto row = DataSet(module, ldMSDS)->SelectByID({"typ"}, 0, id); row && row->HasRows())
        origin[id] = std::string(row->GetU(1, "typ"));
    list->close();
  }));
  EXPECT_EQ(header, QString::fromUtf8("Původ"));
  EXPECT_EQ(shown.size(), 1) << shown.join(" / ").toStdString();
  EXPECT_EQ(origin[3890001], "dovoz");
  EXPECT_EQ(origin[3890002], "dovoz");
  EXPECT_NE(origin[3888071], "dovoz");
}

// No value is picked in the list: "Ano" is already selected when the column is chosen, and
// pressing Ok at once must send it as the number 1, not as its caption.
TEST_F(MultiFormStartTest, AYesNoColumnIsChosenFromItsListAndSendsOne) {
  QStringList shown;
  json sent;
  QString offered;
  bool editHidden = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    TFileGrid* grid = OpenFileWindow(main, kMultiBrno);
    ASSERT_TRUE(grid);
    WhenModal<TvtMultiForm>([&](TvtMultiForm* form) {
      ASSERT_TRUE(MultiReady(form, 5));
      EXPECT_EQ(MultiCheckRows(form, {QString::fromUtf8("Hydroxid sodný, šupinky")}), 1);
      MultiTypeColumn(form, QStringLiteral("O"));
      EXPECT_EQ(form->ChosenKey, "mark");
      editHidden = !form->ValueEdit->isVisible() && form->ValueList->isVisible();
      // Entries joined by slashes, then a colon and the selected text: "Ne/Ano:Ano" means two
      // entries with the second one selected.
      offered = form->ValueList->Items().join(QLatin1Char('/')) + QLatin1Char(':') + form->ValueList->text();
      MultiConfirmNext(shown);
      QTest::mouseClick(form->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      sent = form->LastRequest;
    });
    ASSERT_TRUE(MultiChooseOperation(grid->btn_multiple, "popup_edititem2"));
    (void)QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, 20000);
    Synchronise(module);
  }));
  EXPECT_TRUE(editHidden) << "the yes/no list stands in for the value edit";
  EXPECT_EQ(offered, QStringLiteral("Ne/Ano:Ano"));
  EXPECT_EQ(sent.value("column", ""), "mark");
  EXPECT_EQ(sent["value"], 1);
  EXPECT_EQ(shown.size(), 1);
  // Item 3 is the row that was checked. The default -1 keeps an absent "mark" apart from a stored
  // 0.
  const json item = json::parse(peer->GetRow("sklad_brno", peer::SampleCustomerId, 3).value("data", "{}"));
  EXPECT_EQ(item.value("mark", -1), 1);
}

}  // namespace
}  // namespace ulvek::test
