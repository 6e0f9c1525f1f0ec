// After the program's own start against the stand-in server, the editable
// list as the form list hands it out: a code list picked with preselected
// rows in their order, a kept list opened again at once with its search
// cleared, and the list embedded in a panel and reloaded with another table.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "controls/LabelPanel.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/ErrorKinds.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/GridTree.h"
#include "data/store/QueryResult.h"
#include "data/store/VTFormList.h"
#include "editors/EditDetailForm.h"
#include "tests/controls/DialogDriver.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/EditListDriver.h"
#include "tests/support/Artefacts.h"
#include "views/GridModel.h"
#include "views/widgets/EditListForm.h"
#include "views/widgets/EditorRegistry.h"
#include "views/widgets/GridView.h"
#include "views/widgets/PickLists.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// A failed ASSERT inside the RunWithMainWindow callback leaves only that callback, so the tests
// copy outcomes into locals and check them after it returns. The locals start with values that
// fail those checks if the callback stops early.
class EditListStartTest : public DesktopFixture {};

TEST_F(EditListStartTest, ACodeListPickedWithPreselectedRowsInTheirOrder) {
  bool isEditList = false, shot = false;
  int result = 0, checked = 0;
  std::vector<int64_t> picked;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    // The IDs are deliberately not ascending: 10004 before 10002 lets the final comparison tell
    // the given order from a sorted one. The form gets a raw pointer, and pre keeps the table
    // alive until the callback ends.
    auto pre = TSQLUlvekTableDB::FromCells({"ID"}, {std::string("10004"), std::string("10002")});
    TvtEditForm* form = Open(module, &main, ldPelNpk, pickflags::kPickMode | 4, 0, pre.get());
    isEditList = form != nullptr;
    ASSERT_TRUE(form);
    // Queued before ShowModal because that call blocks; the lambda then runs inside the modal
    // loop. With form as its context, the timer is dropped if the form is destroyed first.
    QTimer::singleShot(0, form, [&, form] {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
      EXPECT_TRUE(QTest::qWaitFor([&] { return form->Wrapper()->CheckedCount() == 2; }, 3000));
      checked = form->Wrapper()->CheckedCount();
      shot = SaveScreenshot(form, "edit_list_pick");
      QTest::mouseClick(form->btn_ok, Qt::LeftButton);
    });
    result = form->ShowModal();
    // The picked rows are read from the form before CloseForm hands it back to the form list.
    if (auto rows = form->VTGetValues()) picked = rows->GetIDArray();
    module.VTFormList()->CloseForm(form);
  }));
  EXPECT_TRUE(isEditList) << "the form list does not hand out the editable list";
  EXPECT_EQ(result, 1);
  EXPECT_EQ(checked, 2);
  // Vector equality also compares positions, so 10002 followed by 10004 would fail.
  EXPECT_EQ(picked, (std::vector<int64_t>{10004, 10002}));
  EXPECT_TRUE(shot);
}

TEST_F(EditListStartTest, AKeptListOpenedAgainAtOnceHasItsSearchCleared) {
  bool same = false, kept = false;
  // Starts non-empty so that a callback that ends before reading the search box fails the isEmpty
  // check.
  QString searchAgain = "x";
  int shownAgain = 0;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    module.VTFormList()->RowLimit = 1;  // every list is kept
    TvtEditForm* form = Open(module, &main, ldPelNpk, 0x01);
    ASSERT_TRUE(form);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    form->edt_search->setFocus();
    QTest::keyClicks(form->edt_search, "tol");
    // Waits until the search timer is no longer running, so that the list is closed with the typed
    // search settled and not still pending.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->Wrapper()->SearchTimer.isActive(); }, 3000));
    form->close();
    kept = form->ResetPending();
    module.VTFormList()->CloseForm(form);
    TvtEditForm* again = Open(module, &main, ldPelNpk, 0x01);
    // The old pointer is only compared here; the reads below go through the one newly handed out.
    same = again == form;
    ASSERT_TRUE(again);
    // Text and row count are read without any wait, so the clearing has to be complete when Open
    // returns.
    searchAgain = again->edt_search->text();
    shownAgain = again->Wrapper()->VisibleCount();
    module.VTFormList()->CloseFormOf(ldPelNpk);
  }));
  EXPECT_TRUE(kept) << "the closed list was not kept";
  EXPECT_TRUE(same) << "the list was rebuilt instead of shown again";
  EXPECT_TRUE(searchAgain.isEmpty());
  EXPECT_EQ(shownAgain, 7);
}

TEST_F(EditListStartTest, AListEmbeddedInAPanelIsReloadedWithAnotherTable) {
  int rows = 0, rowsAfter = 0;
  bool embedded = false, ok = false, laidOut = false;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    QWidget window;
    window.resize(800, 520);
    auto* panel = new QWidget(&window);
    panel->setGeometry(0, 0, 800, 520);
    // Created directly and not through the form list, so this test has no CloseForm call at its
    // end.
    TvtEditForm* form =
        TvtEditForm::CreateEmbedded(&window, nullptr, 0x01, 0, nullptr, DataSet(module, ldPelNpk));
    form->EmbedInPanel(panel);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    embedded = form->IsEmbedded() && form->Host() == panel;
    rows = form->Wrapper()->RowCount;
    // Called for its effect: it opens the second table's data set and loads its columns before
    // Reload, which is given only the table's id.
    DataSet(module, ldHP);
    ok = form->Reload(ldHP, 0, nullptr, 0x01, nullptr);
    // Without a wrapper the count becomes -1, which fails the check for more than zero rows
    // instead of crashing.
    rowsAfter = form->Wrapper() ? form->Wrapper()->RowCount : -1;
    // the top bar with the search, the edit bar under it and the grid under that, inside the panel
    QTest::qWait(30);
    // QRect's bottom() and right() are the last pixel inside: a bar at 0 with height 40 has bottom
    // 39, so a neighbour starting at 40 passes.
    laidOut = form->edt_search->isVisible() && form->PanelEdit->isVisible() &&
              form->PanelEdit->geometry().top() >= form->PanelTop->geometry().bottom() &&
              form->vt->geometry().top() >= form->PanelEdit->geometry().bottom() &&
              form->vt->geometry().right() <= form->width();
    SaveScreenshot(&window, "edit_list_embedded");
    (void)main;
  }));
  EXPECT_TRUE(embedded);
  EXPECT_EQ(rows, 7);
  EXPECT_TRUE(ok);
  EXPECT_GT(rowsAfter, 0);
  EXPECT_TRUE(laidOut) << "the embedded list's bars and grid lie over each other";
}

}  // namespace
}  // namespace ulvek::test
