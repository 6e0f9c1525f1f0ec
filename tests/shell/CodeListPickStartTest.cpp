// After the program's own start against the stand-in server, the lists a
// first item needs show the rows the server holds: the producer pick list of
// the item editor, the safety-data-sheet pick list of a register item and the
// producers' tab of the settings screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <algorithm>

#include "controls/UlvekEdit.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "editors/ItemForm.h"
#include "shell/MainForm.h"
#include "shell/SetupForm.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/EditListDriver.h"
#include "tests/shell/FileWindowDriver.h"
#include "tests/shell/ItemEditorDriver.h"
#include "tests/shell/SetupListDriver.h"
#include "views/GridModel.h"
#include "views/widgets/FileGrid.h"
#include "views/widgets/TableViewForm.h"
#include "platform/SeamOverride.h"
#include "tests/support/SeamFakes.h"
#include "tests/support/TestScope.h"

namespace ulvek::test {
namespace {

// The id of the register file that both PickRowsOfNewItem and the missing-value test open through
// OpenFileWindow.
constexpr int64_t kBrnoFile = 2000001;

// The texts of the first column of every row a list shows, once it shows any.
QStringList ShownRows(TvtForm* list, int column) {
  // The column is the caller's choice, and the result is sorted, so callers compare content and
  // not display order. A null list or one without a wrapper gives an empty result.
  QStringList rows;
  if (!list) return rows;
  // Rows may arrive after the window does, so this waits up to three seconds. The outcome is not
  // checked: a list that stays empty comes back as no rows, and the caller's comparison then
  // fails.
  QTest::qWaitFor([&] { return list->Wrapper() && list->Wrapper()->RowCount > 0; }, 3000);
  TVgWrap* wrap = list->Wrapper();
  if (!wrap) return rows;
  for (int r = 0; r < wrap->RowCount; ++r) rows << wrap->CellText(r, column);
  rows.sort();
  return rows;
}

class CodeListPickStartTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so without this check the
    // log-in would run on a half-built fixture.
    if (HasFatalFailure()) return;
    LogInAsSampleAdministrator();
  }

  // Opens a new item of the sample register file, presses the button of the
  // edit and gives back the rows its pick list shows.
  static QStringList PickRowsOfNewItem(TMainForm& form, const char* editName, int page, bool& listShown) {
    QStringList rows;
    TFileGrid* grid = OpenFileWindow(form, kBrnoFile);
    // The function returns a value, so a fatal ASSERT cannot be used here; the failure is recorded
    // and the empty result handed back.
    EXPECT_TRUE(grid);
    if (!grid) return rows;
    OnItemEditorShown([&](TItemForm* editor) {
      // The edit has to be on the visible page before its button can be clicked.
      ShowItemEditorTab(editor, [&] { return editor->CurrentPage() == page; });
      auto* edit = editor->findChild<TUlvekEdit*>(QString::fromLatin1(editName));
      ASSERT_TRUE(edit && edit->RightButton()) << editName;
      OnPickListShown([&](TvtForm* pick) {
        // Kept apart from the rows, so that a list which never opened can be told from one that
        // opened empty.
        listShown = QTest::qWaitForWindowExposed(pick);
        rows = ShownRows(pick, 0);
        // Cancel closes the pick list without choosing a row.
        QTest::mouseClick(pick->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
      });
      QTest::mouseClick(edit->RightButton()->Glyph, Qt::LeftButton);
      QTest::qWait(50);
      // The mark is cleared so that Cancel meets an editor without changes.
      editor->Modified = false;
      QTest::mouseClick(editor->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
    });
    QTest::mouseClick(grid->btn_add, Qt::LeftButton, {}, QPoint(5, 5));
    return rows;
  }
  // This overload starts the main window itself and passes its form on. Tests that need the form
  // or the data module for more than the pick list call the other overload from their own
  // RunWithMainWindow.
  QStringList PickRowsOfNewItem(const char* editName, int page, bool& listShown) {
    QStringList rows;
    EXPECT_TRUE(RunWithMainWindow(
        [&](TMainForm& form, TDataModul&) { rows = PickRowsOfNewItem(form, editName, page, listShown); }));
    return rows;
  }
};

TEST_F(CodeListPickStartTest, TheItemEditorsProducerPickListShowsTheServersProducers) {
  bool listShown = false;
  const QStringList rows = PickRowsOfNewItem("edt_producer_id", 0, listShown);
  ASSERT_TRUE(listShown) << "the producer pick list did not open";
  // The expected names stand in sorted order, because ShownRows sorts what it reads.
  EXPECT_EQ(rows, (QStringList{"Barvy Novák & syn", "Chemie Vzorek a.s.", "Distribuce Morava s.r.o.",
                               "Lepidla Vysočina s.r.o.", "Pigmenty Plus s.r.o."}));
}

// Every sheet of the library can be linked to a register item.
TEST_F(CodeListPickStartTest, TheRegisterItemsSheetPickListShowsTheLibrarysSheets) {
  bool listShown = false;
  QStringList rows;
  int64_t library = 0;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul& module) {
    // The data set's own count is taken first, as the yardstick for the number of rows the pick
    // list shows.
    library = DataSet(module, ldMSDS)->UpdateRowCount();
    rows = PickRowsOfNewItem(form, "edt_bl", 0, listShown);
  }));
  ASSERT_TRUE(listShown) << "the safety-data-sheet pick list did not open";
  // The lower bound keeps the next check meaningful: with an empty library and an empty list, 0 ==
  // 0 would pass.
  EXPECT_GE(library, 9);
  EXPECT_EQ(rows.size(), library) << rows.join(" | ").toStdString();
}

// The settings' list of producers, also after the item editor's pick list of them was open.
TEST_F(CodeListPickStartTest, TheSettingsProducerListShowsTheServersProducers) {
  QStringList rows;
  bool listShown = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    // The returned rows are not needed. The call is there so that the producers have already been
    // shown once in a pick list before the settings open them.
    PickRowsOfNewItem(form, "edt_producer_id", 0, listShown);
    QTest::mouseClick(form.btnsetup, Qt::LeftButton, {}, QPoint(5, 5));
    // The form is looked up again on each poll, since it may not exist yet when the click returns.
    ASSERT_TRUE(SetupWait([&] { return form.findChild<TSetupForm*>() && form.findChild<TSetupForm*>()->isVisible(); }));
    TSetupForm* setup = form.findChild<TSetupForm*>();
    TUlvekHTMLPanel* tile = setup->Tile("mtr_msds");
    ASSERT_TRUE(tile);
    // When the tile has an HTML child, that child covers the caption and gets the click; otherwise
    // the tile itself does.
    QWidget* caption = tile->HTML() ? static_cast<QWidget*>(tile->HTML()) : tile;
    QTest::mouseClick(caption, Qt::LeftButton, {}, caption->rect().center());
    SetupWait([&] { return !setup->Busy(); });
    const std::vector<int> tables = setup->TabTables();
    // A table's position in TabTables is its tab index. If ldProducer stands third, tab is 2 and
    // the loop below looks for the position with Index 2.
    const auto it = std::find(tables.begin(), tables.end(), int(ldProducer));
    ASSERT_NE(it, tables.end()) << "no producers' tab";
    const int tab = static_cast<int>(it - tables.begin());
    bool clicked = false;
    for (const TTabPosition& p : setup->TabSet->CalcTabPositions())
      if (p.Index == tab && p.Visible && !clicked) {
        QTest::mouseClick(setup->TabSet, Qt::LeftButton, {}, p.Rect.ToQRect().center());
        clicked = true;
      }
    // A tab that is not visible in the strip has no place to click, so it is chosen through the
    // tab set's menu call instead.
    if (!clicked) setup->TabSet->MenuClick(tab);
    // Checking the table as well as Busy keeps ShownRows from reading the list of the tab that was
    // open before.
    ASSERT_TRUE(SetupWait([&] {
      return !setup->Busy() && setup->EmbeddedList() && setup->EmbeddedList()->Table() == ldProducer;
    }));
    rows = ShownRows(setup->EmbeddedList(), 0);
  }));
  EXPECT_TRUE(listShown);
  EXPECT_EQ(rows, (QStringList{"Barvy Novák & syn", "Chemie Vzorek a.s.", "Distribuce Morava s.r.o.",
                               "Lepidla Vysočina s.r.o.", "Pigmenty Plus s.r.o."}));
}

// What the user left out is said in words, and offers no error report to the
// maker: the date of use, then the product name.
TEST_F(CodeListPickStartTest, AMissingValueOfANewItemIsSaidInWordsWithoutAnErrorReport) {
  // The exception is only a reference during the callback, so the fields needed later are copied
  // out.
  struct TShown {
    int Code;
    QString Caption, Message, Offer;
  };
  std::vector<TShown> shown;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& form, TDataModul&) {
    auto ui = std::make_shared<TFakeErrorUi>();
    ui->OnShowMessage = [&](const EUlvekException& e, const QString& additional) {
      shown.push_back({static_cast<int>(e.Code), e.Caption, e.Message, additional});
      // Answers the message as a user pressing OK would, so the editor's handler can go on.
      return mrDialogOk;
    };
    TSeamOverride<IErrorUi> fake(ui);
    TFileGrid* grid = OpenFileWindow(form, kBrnoFile);
    ASSERT_TRUE(grid);
    OnItemEditorShown([&](TItemForm* editor) {
      auto* name = editor->findChild<TUlvekEdit*>(QStringLiteral("edt_nazev_prod"));
      ASSERT_TRUE(name);
      // With the name emptied and no date entered, two values are missing at once, yet each OK is
      // expected to report only one.
      name->setText(QString());
      editor->Modified = true;
      // The first OK reports the date. The editor must stay open afterwards, since the handler
      // goes on to fill the date in.
      QTest::mouseClick(editor->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      auto* date = editor->findChild<TUlvekEdit*>(QStringLiteral("dt_datum_uziti"));
      ASSERT_TRUE(date);
      date->SetDate(QDate(2026, 12, 16));
      // With a valid date in place, the second OK gets as far as the empty product name.
      QTest::mouseClick(editor->btn_ok, Qt::LeftButton, {}, QPoint(5, 5));
      editor->Modified = false;
      QTest::mouseClick(editor->btn_cancel, Qt::LeftButton, {}, QPoint(5, 5));
    });
    QTest::mouseClick(grid->btn_add, Qt::LeftButton, {}, QPoint(5, 5));
  }));
  // Exactly one message per OK. The assertion is fatal because the lines below index both entries.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].Code, static_cast<int>(Err_date));
  EXPECT_EQ(shown[0].Message, QStringLiteral("Zadejte platné datum."));
  EXPECT_EQ(shown[1].Code, static_cast<int>(Err_value_required));
  EXPECT_EQ(shown[1].Message, QStringLiteral("Hodnota musí být vyplněna."));
  for (const TShown& s : shown) {
    EXPECT_FALSE(s.Caption.isEmpty());
    EXPECT_TRUE(s.Offer.isEmpty()) << "an error report is offered: " << s.Offer.toStdString();
  }
}

}  // namespace
}  // namespace ulvek::test
