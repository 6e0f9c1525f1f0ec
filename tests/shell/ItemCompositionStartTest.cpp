// After the program's own start against the stand-in server, the item
// editor's composition page as a user works it: components picked from the
// catalogue into the first free row, a duplicate refused, a component removed
// with Backspace, the components sorted, a range typed through the small
// dialog with its insert buttons, the total in the column label, a twelfth
// component opening the next page, the VOC of a contained mixture offered,
// and a save that keeps every component. The library sheets and substances
// the tests need are put on the stand-in server before the start.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <functional>

#include "controls/ControlRegistry.h"
#include "controls/UlvekCheckBox.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMarquee.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "data/base/ErrorKinds.h"
#include "data/base/UlvekException.h"
#include "editors/ItemCompositionRules.h"
#include "editors/ItemForm.h"
#include "platform/Seams.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/EditListDriver.h"
#include "tests/shell/ItemEditorDriver.h"
#include "tests/support/Artefacts.h"
#include "tests/support/SeamFakes.h"
#include "views/widgets/EditListForm.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// the composition's own sheets and substances on the stand-in server
constexpr int64_t kRangeSheet = 3912003, kSortSheet = 3912004, kElevenSheet = 3912005, kVocSheet = 3912001,
                  kMixtureSheet = 3912002, kExtraSubstance = 3912010;

using TCompositionError = TShownEditorError;

// The errors are appended to the caller's vector by reference, so it has to outlive the fake. The
// tests declare it outside the run and read it once the program has ended.
std::shared_ptr<TFakeErrorUi> CompositionErrorsInto(std::vector<TCompositionError>& shown) { return EditorErrorsInto(shown); }

// Ctrl+Tab until the top tab set shows the tab.
void ShowCompositionTab(TItemForm* editor, int tab) {
  // Eight presses are the limit, so a tab set that never reaches the tab cannot hang the test.
  // Running out of presses is not reported here; the callers go on to wait for CompositionLoaded.
  for (int i = 0; i < 8 && editor->TabSet()->ActiveTabIndex() != tab; ++i) {
    // The key goes to the widget with the focus, as a real key press would, and to the editor
    // itself when nothing in it has the focus.
    QWidget* target = editor->focusWidget() ? editor->focusWidget() : editor;
    QTest::keyClick(target, Qt::Key_Tab, Qt::ControlModifier);
    QTest::qWait(20);
  }
}

// Clicks the composition page's tab as a user does.
void ClickCompositionTab(TItemForm* editor, int tab) {
  // repaint() paints at once instead of queueing, so TabRect is read below only after a paint.
  editor->ItemTabSet->repaint();
  const TUlvekTab* t = editor->ItemTabSet->TabList()->GetTab(tab);
  // ASSERT_TRUE leaves only this helper when the tab does not exist; the calling test carries on
  // with its next line.
  ASSERT_TRUE(t);
  const QPoint centre((t->TabRect.Left + t->TabRect.Right) / 2, (t->TabRect.Top + t->TabRect.Bottom) / 2);
  QTest::mouseClick(editor->ItemTabSet, Qt::LeftButton, {}, centre);
  QTest::qWait(30);
  // A click that did not switch the page is made up for by setting the index. Callers can count on
  // the page being shown, and the tests check the page's content and not the click.
  if (editor->ItemTabSet->ActiveTabIndex() != tab) editor->ItemTabSet->SetActiveTabIndex(tab);
  QTest::qWait(20);
}

// Finds an edit by its object name, column plus row: "edt_cas" and 3 give "edt_cas3". Rows count
// from 1 to 12 on whichever page is shown. An unknown name gives null, and many callers use the
// result unchecked.
TUlvekEdit* RowEdit(TItemForm* editor, const char* column, int row) {
  return editor->findChild<TUlvekEdit*>(QString::fromLatin1(column) + QString::number(row));
}

// Picks the substance shown with the text from the ES edit's list: the row
// is clicked and ticked, then OK.
void PickSubstance(TItemForm* editor, int row, const QString& text, bool& listShown) {
  // If the row has no edit or the edit has no button, the helper ends here and listShown keeps the
  // caller's value.
  TUlvekEdit* es = RowEdit(editor, "edt_ein", row);
  ASSERT_TRUE(es && es->RightButton());
  // The handler has to be in place before the click on the glyph below opens the list. It writes
  // to the caller's listShown by reference and keeps its own copy of the text.
  OnPickListShown([&listShown, text](TvtForm* pick) {
    listShown = QTest::qWaitForWindowExposed(pick);
    // When no row has the text the list is left through Cancel, so it does not stay open.
    // listShown is still true then, and the missing pick shows up in the component IDs.
    if (!FocusRowWithText(*pick, text)) {
      QTest::mouseClick(pick->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
      return;
    }
    QTest::keyClick(pick->vt, Qt::Key_Space);
    QTest::mouseClick(pick->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
  });
  // The first click puts the cursor in the row, close to the left edge and so away from the button
  // at the right. Only the second click, on the button's glyph, opens the list.
  QTest::mouseClick(es, Qt::LeftButton, {}, QPoint(5, es->height() / 2));
  QTest::mouseClick(es->RightButton()->Glyph, Qt::LeftButton);
  QTest::qWait(100);
}

// The IDs come in the order of Components, so comparing two of these lists checks the sorting as
// well as the content.
QStringList ComponentIds(const TItemForm* editor) {
  QStringList ids;
  for (const TItemInfoRecord& c : editor->Components) ids << QString::number(c.ID);
  return ids;
}

json StoredSheet(peer::TPeerServer& server, int64_t id) {
  const json row = server.GetRow("msds", peer::SampleCustomerId, id);
  const json& data = row.contains("data") ? row["data"] : row;
  return data.is_string() ? json::parse(data.get<std::string>(), nullptr, false) : data;
}

// Prepares five sheets and eight substances before a test starts the program. Each sheet serves
// one case, and its concentrations are chosen so that the expected label, order, page count or VOC
// can be worked out by hand.
class ItemCompositionStartTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    // An ASSERT that fails in the base SetUp returns only from that function. Without this check
    // the lines below would use a server that may not have been set up.
    if (HasFatalFailure()) return;
    LogInAsSampleAdministrator();
    // substances beyond the sample's few, for a composition of twelve
    for (int k = 0; k < 8; ++k) {
      // k from 0 to 7 gives the IDs 3912010 to 3912017, named "Látka E5-1" to "Látka E5-8".
      const int64_t id = kExtraSubstance + k;
      const std::string n = std::to_string(k + 1);
      const json data = {{"t", "Látka E5-" + n}, {"c", "900-00-" + n}, {"e", "900-000-" + n}, {"i", ""}};
      // The same substance is stored once for each language, under the same ID and with the same
      // text.
      for (const char* lang : {"CZ", "EN"}) peer->PutRow("eccs", "ulvek", id, data, lang, "900-00-" + n, id);
    }
    // Stores one sheet for the sample customer. An item is an array of substance ID, concentration
    // text and a number that is 0 throughout this set-up.
    auto sheet = [this](int64_t id, const char* name, json items, json extra = json::object()) {
      json data = {{"nazev_prod", name}, {"kategorie", 1}, {"format", 0}, {"typ", 0}, {"lng", "CZ"},
                   {"class", json::array()}, {"h", json::array()}, {"p", json::array()}, {"ghs", 0},
                   {"substance", 0}, {"producer_id", 3840080}, {"hustota", "1"},
                   {"files", json::array({json::array({"e5.pdf", "2025-01-01", 1, 1, 0})})},
                   {"items", std::move(items)}};
      // The extra members are written last, so a key that is already in data is replaced and a new
      // one is added.
      for (auto it = extra.begin(); it != extra.end(); ++it) data[it.key()] = it.value();
      peer->PutRow("msds", peer::SampleCustomerId, id, data, "A", name);
    };
    sheet(kRangeSheet, "Složení E5 rozsahy", json::array({json::array({1, "5", 0}), json::array({2, "10-20", 0})}));
    // The two concentrations overlap on purpose: 25 has the higher lower bound and 20-30 the
    // higher upper bound, so the order after sorting tells which bound decides.
    sheet(kSortSheet, "Složení E5 řazení", json::array({json::array({1, "25", 0}), json::array({2, "20-30", 0})}));
    json eleven = json::array();
    // Six substances from here and five from the loop below make eleven, one short of a full page.
    // The casts give the braced list a single element type, which the range loop needs.
    for (int64_t id : {int64_t(1), int64_t(2), int64_t(3), int64_t(4), int64_t(5), int64_t(3300000)})
      eleven.push_back(json::array({id, "1", 0}));
    for (int k = 0; k < 5; ++k) eleven.push_back(json::array({kExtraSubstance + k, "1", 0}));
    sheet(kElevenSheet, "Složení E5 jedenáct", eleven);
    sheet(kVocSheet, "Lak E5 VOC", json::array({json::array({1, "100", 0})}), {{"voc", "50"}});
    // This sheet has no items of its own, only a share of 40 in the VOC sheet, so a component that
    // appears in the editor must have come from there.
    sheet(kMixtureSheet, "Směs E5 ze směsí", json::array(), {{"blitems", json::array({json::array({kVocSheet, 40})})}});
  }
};

// The steps build on each other and their order matters: methanol fills row 3, the duplicate is
// tried on that row, Backspace empties it, and only then is the first component's range changed.
// The sheet saved at the end therefore holds the two original components again. Values are
// collected in locals during the run and checked afterwards, because an ASSERT inside a lambda
// leaves only that lambda.
TEST_F(ItemCompositionStartTest, ComponentsArePickedRefusedRemovedRangedAndSavedWithTheTotalInTheLabel) {
  bool ready = false, listShown = false, duplicateListShown = false, dialogShown = false, shot = false;
  QString labelBefore, labelAfterPick, rowThreeEs, rowThreeCas, range, labelAfterRemoval, rowAfterRemoval;
  QStringList afterPick, afterDuplicate, afterBackspace, afterEmptyBackspace;
  bool insertButtons = false, bold = false, saved = false;
  QString paneText, selection, copied, menuEntry;
  QStringList missingControls;
  bool cellOfRow = false, sharedSetup = false;
  QString hoverStatus;
  std::vector<TCompositionError> errors;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    // The fake error display is in force for as long as this lambda runs, so the refused duplicate
    // ends up in errors.
    TSeamOverride<IErrorUi> fake(CompositionErrorsInto(errors));
    ready = OpenLibrarySheetEditor(form, module, kRangeSheet, [&](TItemForm* editor) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
      ShowCompositionTab(editor, 1);
      ASSERT_TRUE(QTest::qWaitFor([&] { return editor->CompositionLoaded; }, 3000));
      // The column's caption belongs to the edit of row 1. It shows the sum of the bounds: 5 and
      // 10-20 give 5 + 10 = 15 and 5 + 20 = 25.
      labelBefore = RowEdit(editor, "edt_hm", 1)->LabelCaption()->text();
      // the mouse over a row's number button shows that component's classification in the status line
      {
        TUlvekSVGButton* number = editor->TextButtons[0];
        // The move is built by hand with no button pressed, which makes it a plain hover.
        // TextButtons counts from 0, unlike the numbers in the control names.
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), number->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(number, &move);
        QTest::qWait(20);
      }
      // a text wider than the line runs as a marquee
      if (TUlvekStatusBar* bar = editor->StatusBar())
        hoverStatus = bar->MarqueeShown() && bar->Marquee() ? bar->Marquee()->Text()
                      : bar->GetPanel(1)                   ? bar->GetPanel(1)->Caption()
                                                           : QString();
      // the grid's named controls, first and last row, and the cells of a row
      for (const char* name : {"edt_ein1", "edt_ein12", "edt_cas1", "edt_cas12", "edt_index1", "edt_index12",
                               "edt_reg_no1", "edt_reg_no12", "edt_hm1", "edt_hm12"})
        if (!editor->findChild<TUlvekEdit*>(QString::fromLatin1(name))) missingControls << name;
      for (const char* name : {"chck_class1", "chck_class12"})
        if (!editor->findChild<TUlvekCheckBox*>(QString::fromLatin1(name))) missingControls << name;
      if (!editor->findChild<TUlvekSVGButton*>(QStringLiteral("btn_text12"))) missingControls << "btn_text12";
      // The CAS edit of row 7 has to lead to the same control as row 7, column 4. Row 13 must give
      // null, since a page ends at row 12.
      cellOfRow = editor->ComponentCell(RowEdit(editor, "edt_cas", 7), 4) == editor->ComponentEdit(7, 4) &&
                  editor->ComponentEdit(13, 0) == nullptr && editor->ComponentCheckBox(12) != nullptr;
      // a pick on the last row lands in the first free row
      PickSubstance(editor, 12, QStringLiteral("Methanol"), listShown);
      // Rows 1 and 2 are taken, so the methanol asked for on row 12 is expected in row 3.
      afterPick = ComponentIds(editor);
      rowThreeEs = RowEdit(editor, "edt_ein", 3)->text();
      rowThreeCas = RowEdit(editor, "edt_cas", 3)->text();
      labelAfterPick = RowEdit(editor, "edt_hm", 1)->LabelCaption()->text();
      // ethanol again on the methanol row: refused
      PickSubstance(editor, 3, QStringLiteral("Ethanol"), duplicateListShown);
      // Row 3 must still hold methanol: a refused pick neither replaces the row's component nor
      // empties the row.
      afterDuplicate = ComponentIds(editor);
      // Backspace in the CAS column removes the row's component; on an empty row nothing
      TUlvekEdit* cas = RowEdit(editor, "edt_cas", 3);
      QTest::mouseClick(cas, Qt::LeftButton, {}, QPoint(5, cas->height() / 2));
      QTest::keyClick(cas, Qt::Key_Backspace);
      afterBackspace = ComponentIds(editor);
      rowAfterRemoval = RowEdit(editor, "edt_ein", 3)->text();
      labelAfterRemoval = RowEdit(editor, "edt_hm", 1)->LabelCaption()->text();
      TUlvekEdit* emptyCas = RowEdit(editor, "edt_cas", 5);
      QTest::mouseClick(emptyCas, Qt::LeftButton, {}, QPoint(5, emptyCas->height() / 2));
      // Only two components are left, so row 5 is empty. Delete is used here where Backspace was
      // used above, and neither the list nor its order may change.
      QTest::keyClick(emptyCas, Qt::Key_Delete);
      afterEmptyBackspace = ComponentIds(editor);
      // the range of the first component through the small dialog
      TUlvekEdit* hm = RowEdit(editor, "edt_hm", 1);
      ASSERT_TRUE(hm->RightButton());
      // Set before the click on the range button further down, which opens the dialog.
      OnNextDialog([&](TUlvekQuery* d) {
        dialogShown = true;
        auto* edit = d->findChild<TUlvekEdit*>(QStringLiteral("edt_0"));
        TUlvekSVGButton* le = nullptr;
        int buttons = 0;
        for (auto* b : d->findChildren<TUlvekSVGButton*>()) {
          // The buttons are told apart by caption, so Ok and others are not counted among the four
          // insert buttons.
          if (b->Caption() == QStringLiteral("≤")) le = b;
          if (QStringList{"<", ">", "≤", "≥"}.contains(b->Caption())) ++buttons;
        }
        insertButtons = buttons == 4;
        if (!edit || !le) return;
        // the dialog's edit has the program's shared edit set-up (its copy menu)
        sharedSetup = edit->property("ulvekCopyMenu").toBool();
        edit->setFocus();
        // The old value 5 is cleared first. The button then puts in the sign and the typed " 10"
        // follows it, which makes exactly "≤ 10".
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::mouseClick(le, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClicks(edit, QStringLiteral(" 10"));
        SaveScreenshot(d, "item-composition-range");
        ClickButton(ButtonCaptioned(d, QStringLiteral("Ok")));
      });
      QTest::mouseClick(hm->RightButton()->Glyph, Qt::LeftButton);
      QTest::qWait(100);
      // The typed range is kept in the component's Extra. The test for an empty list is needed
      // because front() on an empty vector is undefined.
      range = QString::fromStdString(editor->Components.empty() ? std::string() : editor->Components.front().Extra);
      bold = hm->font().bold();
      // the pane's text selected with the mouse, copied with Ctrl+C and offered by the copy menu
      QLabel* pane = editor->html_sl;
      paneText = pane->text();
      // Press, move and release make up a drag from the top left to the right edge at half height,
      // so the selection covers only the upper part of the pane.
      QTest::mousePress(pane, Qt::LeftButton, {}, QPoint(2, 4));
      QTest::mouseMove(pane, QPoint(pane->width() - 4, pane->height() / 2));
      QTest::mouseRelease(pane, Qt::LeftButton, {}, QPoint(pane->width() - 4, pane->height() / 2));
      selection = pane->selectedText();
      // Emptied first, so that text left from before cannot pass for the result of Ctrl+C.
      QApplication::clipboard()->clear();
      QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
      copied = QApplication::clipboard()->text();
      QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10), pane->mapToGlobal(QPoint(10, 10)));
      // sendEvent() delivers at once and does not take ownership, so the event may live on the
      // stack.
      QApplication::sendEvent(pane, &menu);
      QTest::qWait(50);
      for (int i = 0; i < editor->copyHTMLPopup->Items()->Count(); ++i) {
        TMenuItem* item = editor->copyHTMLPopup->Items()->Item(i);
        // The entry is found by its Tag, because its caption is what the test is checking.
        if (item->Tag == 100001) menuEntry = item->Caption;
      }
      // The popup is closed before the screenshot and the click on OK, so it neither covers the
      // editor nor takes the click.
      editor->copyHTMLPopup->CloseWindows();
      shot = SaveScreenshot(editor, "item-composition");
      // OK saves through the server
      QTest::mouseClick(editor->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      // The editor hides itself once the save has gone through; ten seconds are allowed for the
      // round trip to the server.
      saved = QTest::qWaitFor([&] { return !editor->isVisible(); }, 10000);
    });
  }));
  ASSERT_TRUE(ready) << "the sheet did not open";
  EXPECT_TRUE(missingControls.isEmpty()) << missingControls.join(", ").toStdString();
  EXPECT_TRUE(cellOfRow);
  EXPECT_EQ(labelBefore, QStringLiteral("Koncentrace 15-25 %"));
  EXPECT_TRUE(listShown) << "the substance list did not open";
  EXPECT_EQ(afterPick, (QStringList{"1", "2", "4"})) << "methanol goes into the first free row";
  EXPECT_EQ(rowThreeEs, QStringLiteral("200-659-6"));
  EXPECT_EQ(rowThreeCas, QStringLiteral("67-56-1"));
  EXPECT_EQ(labelAfterPick, QStringLiteral("Koncentrace 15-25 %")) << "a new component comes in at 0";
  EXPECT_TRUE(duplicateListShown);
  EXPECT_EQ(afterDuplicate, afterPick) << "a duplicate changes nothing";
  ASSERT_FALSE(errors.empty()) << "the duplicate was not reported";
  EXPECT_EQ(errors.front().Code, Err_Unique_Value);
  // The numbers are those of ethanol, the substance refused, and not of the methanol that row 3
  // holds.
  EXPECT_TRUE(errors.front().Text.contains(QStringLiteral("ES: 200-578-6"))) << errors.front().Text.toStdString();
  EXPECT_TRUE(errors.front().Text.contains(QStringLiteral("CAS: 64-17-5")));
  EXPECT_TRUE(errors.front().Text.contains(QStringLiteral("Index: 603-002-00-5")));
  EXPECT_EQ(afterBackspace, (QStringList{"1", "2"}));
  EXPECT_TRUE(rowAfterRemoval.isEmpty());
  EXPECT_EQ(afterEmptyBackspace, afterBackspace);
  EXPECT_TRUE(dialogShown) << "the range dialog did not open";
  EXPECT_TRUE(insertButtons) << "the range dialog lacks its four insert buttons";
  EXPECT_TRUE(sharedSetup) << "the range dialog's edit lacks the shared edit set-up";
  EXPECT_TRUE(hoverStatus.contains(QStringLiteral("Klasifikace"))) << "no classification in the status line over the number button: " << hoverStatus.toStdString();
  EXPECT_EQ(range, QStringLiteral("≤ 10"));
  EXPECT_TRUE(bold) << "a concentration with a range text is bold";
  EXPECT_TRUE(shot);
  EXPECT_TRUE(paneText.contains(QStringLiteral("Ethanol"))) << paneText.toStdString();
  EXPECT_TRUE(paneText.contains(QStringLiteral("Aceton")));
  EXPECT_FALSE(paneText.contains(QStringLiteral("Methanol"))) << "the removed component stays in the pane";
  EXPECT_FALSE(selection.isEmpty()) << "the pane's text could not be selected";
  EXPECT_FALSE(copied.contains(QChar(0xFDD0))) << "the copy holds the pane's object markers";
  EXPECT_TRUE(copied.contains(QStringLiteral("Ethanol"))) << copied.toStdString();
  EXPECT_TRUE(menuEntry.startsWith(QStringLiteral("Kopírovat   ")) || menuEntry.contains(QStringLiteral("   ")))
      << menuEntry.toStdString();
  EXPECT_TRUE(saved) << "the editor did not close after OK";
  const json stored = StoredSheet(*peer, kRangeSheet);
  // stored is const, and operator[] on a const JSON object must not be given a missing key, so the
  // key is asserted first.
  ASSERT_TRUE(stored.contains("items")) << stored.dump();
  const json items = stored["items"].is_string() ? json::parse(stored["items"].get<std::string>()) : stored["items"];
  ASSERT_EQ(items.size(), 2u) << items.dump();
  EXPECT_EQ(items[0][0], 1);
  // The range text is the last element of the item, whereas the untouched second component keeps
  // its "10-20" in second place.
  EXPECT_EQ(items[0].back(), "≤ 10") << items.dump();
  EXPECT_EQ(items[1][0], 2);
  EXPECT_EQ(items[1][1], "10-20");
}

// Sorts 25 and 20-30. Their upper bounds are 25 and 30, so the second component moves to the top;
// by lower bound the order would have stayed as it was.
TEST_F(ItemCompositionStartTest, SortingPutsTheHigherUpperBoundFirst) {
  bool ready = false;
  QStringList before, after;
  QString firstRow;
  bool modified = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    ready = OpenLibrarySheetEditor(form, module, kSortSheet, [&](TItemForm* editor) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
      ShowCompositionTab(editor, 1);
      ASSERT_TRUE(QTest::qWaitFor([&] { return editor->CompositionLoaded; }, 3000));
      before = ComponentIds(editor);
      ASSERT_TRUE(editor->btn_sortitems->isVisible());
      QTest::mouseClick(editor->btn_sortitems, Qt::LeftButton, {}, QPoint(5, 5));
      after = ComponentIds(editor);
      // The row shows the range with spaces around the dash, although the sheet stores "20-30".
      firstRow = RowEdit(editor, "edt_hm", 1)->text();
      // Sorting alone has to mark the sheet as changed, since the order of the components is part
      // of what is saved.
      modified = editor->Modified;
    });
  }));
  ASSERT_TRUE(ready);
  EXPECT_EQ(before, (QStringList{"1", "2"}));
  EXPECT_EQ(after, (QStringList{"2", "1"})) << "20-30 comes before 25";
  EXPECT_EQ(firstRow, QStringLiteral("20 - 30"));
  EXPECT_TRUE(modified);
}

// A full page brings up an empty next one: with eleven components there is one tab, with twelve
// there are two, and taking the twelfth away leaves one again.
TEST_F(ItemCompositionStartTest, TheTwelfthComponentOpensThePageOfThirteenToTwentyFour) {
  bool ready = false, listShown = false;
  int tabsBefore = 0, tabsAfter = 0, tabsAfterRemoval = 0;
  QString newTab, pageTwoRowOne;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    ready = OpenLibrarySheetEditor(form, module, kElevenSheet, [&](TItemForm* editor) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
      ShowCompositionTab(editor, 1);
      ASSERT_TRUE(QTest::qWaitFor([&] { return editor->CompositionLoaded; }, 3000));
      tabsBefore = editor->ItemTabSet->TabList()->Count();
      // Row 12 is itself the first free row here. The substance is the last of the extra ones, and
      // the sheet uses only the first five, so it is not refused as a duplicate.
      PickSubstance(editor, 12, QStringLiteral("Látka E5-8"), listShown);
      tabsAfter = editor->ItemTabSet->TabList()->Count();
      // The second tab is read only if it is there; otherwise newTab stays empty and its check
      // fails.
      if (tabsAfter > 1) newTab = editor->ItemTabSet->TabList()->GetTab(1)->Caption();
      // the second page is empty and ready for the next pick
      if (tabsAfter > 1) {
        // Tab 1 is the second page. Both pages use the same twelve rows of controls, so "edt_ein1"
        // now stands for component 13. The first page is brought back afterwards so that
        // "edt_ein12" means component 12 again.
        ClickCompositionTab(editor, 1);
        pageTwoRowOne = RowEdit(editor, "edt_ein", 1)->text();
        ClickCompositionTab(editor, 0);
      }
      TUlvekEdit* es = RowEdit(editor, "edt_ein", 12);
      QTest::mouseClick(es, Qt::LeftButton, {}, QPoint(5, es->height() / 2));
      QTest::keyClick(es, Qt::Key_Backspace);
      tabsAfterRemoval = editor->ItemTabSet->TabList()->Count();
    });
  }));
  ASSERT_TRUE(ready);
  EXPECT_EQ(tabsBefore, 1) << "eleven components fit one page";
  EXPECT_TRUE(listShown);
  EXPECT_EQ(tabsAfter, 2);
  EXPECT_EQ(newTab, QStringLiteral("13 - 24"));
  EXPECT_TRUE(pageTwoRowOne.isEmpty());
  EXPECT_EQ(tabsAfterRemoval, 1) << "removing the twelfth removes its page";
}

// The contained sheet is pure ethanol with a VOC of 50 and has a share of 40 %. Ethanol is
// therefore expected at 100 × 0.4 = 40, and the VOC offered is 50 × 0.4 = 20.
TEST_F(ItemCompositionStartTest, AContainedMixtureBringsItsComponentsAndOffersItsVoc) {
  bool ready = false, listShown = false;
  QStringList asked;
  QString voc;
  QStringList ids, mixtureRows;
  double share = 0;
  std::vector<TCompositionError> errors;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    TSeamOverride<IErrorUi> fake(CompositionErrorsInto(errors));
    ready = OpenLibrarySheetEditor(form, module, kMixtureSheet, [&](TItemForm* editor) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
      ShowCompositionTab(editor, 1);
      ASSERT_TRUE(QTest::qWaitFor([&] { return editor->CompositionLoaded; }, 3000));
      ASSERT_TRUE(editor->btn_mixture->isVisible());
      // Both handlers, for the list and for the question after it, are set before the one click
      // that leads to them.
      OnPickListShown([&](TvtForm* list) {
        listShown = QTest::qWaitForWindowExposed(list);
        SaveScreenshot(list, "item-composition-mixtures");
        // The list is left through Cancel with nothing changed in it, and the question about the
        // VOC is still expected.
        QTest::mouseClick(list->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
      });
      // the question comes once the list is closed: Yes
      OnNextDialog(
          [&](TUlvekQuery* d) {
            // The wording may sit in the header, the message, the HTML or a label, so they are
            // joined and the check only looks for the 20 in the result.
            QString text = d->HeaderText + QLatin1Char(' ') + d->MessageText + d->HTMLText;
            for (QLabel* l : d->findChildren<QLabel*>()) text += QLatin1Char(' ') + l->text();
            asked << text;
            SaveScreenshot(d, "item-composition-voc-question");
            // The first button is the Yes. The test for an empty list keeps front() from being
            // called without a button.
            ClickButton(d->Buttons.empty() ? nullptr : d->Buttons.front());
          },
          nullptr, 20000);
      QTest::mouseClick(editor->btn_mixture, Qt::LeftButton, {}, QPoint(5, 5));
      (void)QTest::qWaitFor([&] { return !asked.isEmpty(); }, 5000);
      ids = ComponentIds(editor);
      // json is the ordered kind here, so dump() writes the keys in the order they were put in.
      // The check compares the whole text and depends on "bl" coming before "content".
      for (const json& row : editor->MixtureRows) mixtureRows << QString::fromStdString(row.dump());
      if (!editor->Components.empty()) share = editor->Components.front().ConcTo;
      if (auto* e = editor->findChild<TUlvekEdit*>(QStringLiteral("edt_voc"))) voc = e->text();
    });
  }));
  ASSERT_TRUE(ready);
  // Unlike in the first test no error is expected here, so each one reported fails the test with
  // its code and text.
  for (const TCompositionError& e : errors) ADD_FAILURE() << "error " << e.Code << ": " << e.Text.toStdString();
  EXPECT_TRUE(listShown) << "the list of contained sheets did not open";
  EXPECT_EQ(mixtureRows, (QStringList{QStringLiteral("{\"bl\":3912001,\"content\":40}")}));
  // An ASSERT, because front() in the next line needs an entry. It also fails if the question came
  // more than once.
  ASSERT_EQ(asked.size(), 1) << "the VOC question was not asked";
  EXPECT_TRUE(asked.front().contains(QStringLiteral("20"))) << asked.front().toStdString();
  EXPECT_EQ(voc, QStringLiteral("20"));
  EXPECT_EQ(ids, (QStringList{"1"})) << "ethanol comes over from the contained sheet";
  EXPECT_DOUBLE_EQ(share, 40) << "100 % of ethanol at a share of 40 %";
}

}  // namespace
}  // namespace ulvek::test
