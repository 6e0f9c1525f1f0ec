// A pick list under the user's own mouse and keyboard on the X server: one
// click on a row's check box ticks it, a second unticks it, also in a list
// whose rows an editor may drag; a double click on a row ticks it; Space
// ticks the current row; Enter goes from the search field to the ticked row,
// from the list to its Ok button, and on Ok picks the ticked row.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <memory>

#include "data/store/DataSets.h"
#include "data/store/GridTree.h"
#include "data/settings/State.h"
#include "data/store/QueryResult.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekSVGButton.h"
#include "tests/support/RealWindows.h"
#include "tests/xcb/ToolkitFixture.h"
#include "views/GridModel.h"
#include "views/widgets/GridView.h"
#include "views/widgets/TableViewForm.h"

namespace ulvek {
namespace {

using namespace ulvek::test;

// A list whose rows may be dragged (as the editable lists with a copy button).
class TDraggableList : public TvtForm {
 public:
  using TvtForm::TvtForm;
  void AllowRowDrag() {
    FDragEnabled = true;
    vt->EnableDrag(true);
  }
};

class PickListInputTest : public ToolkitFixture {
 protected:
  std::shared_ptr<TSQLUlvekTableDB> Rows() { return OneColumnRows("Výrobce", 3860100, 12); }
  TBasicData* List() { return OneColumnList("Název", "Výrobci"); }
  // Shows a pick list of one picked row, runs the steps on it while it is
  // open, and closes it; the list's answer (1 picked, 2 cancelled).
  int WithPickList(const std::function<void(TvtForm&)>& steps, bool draggable = false) {
    TvtFormOptions options;
    options.CheckMarks = -1;
    TDraggableList picker(nullptr, Rows(), 0, List(), options);
    if (draggable) {
      TUser user;
      user.Active = true;
      user.UserName = "editor";
      user.UserRights = TUserRights{uRedit};
      state->SetActiveUser(user);
      picker.AllowRowDrag();
    }
    picker.resize(600, 420);
    QTimer::singleShot(0, [&] {
      if (WaitUntil([&] {
            return picker.isVisible() && picker.windowHandle() && picker.windowHandle()->isExposed() &&
                   picker.Wrapper() && picker.Wrapper()->RowCount > 0;
          }))
        steps(picker);
      else
        ADD_FAILURE() << "the pick list was not shown with its rows";
      picker.close();
    });
    return picker.ShowModal();
  }
  static TCheckState StateOf(TvtForm& list, int node) { return static_cast<TCheckState>(list.Wrapper()->Tree()->Nodes[static_cast<size_t>(node)].CheckState); }
  // The node shown on display row `row`, and a point inside its check box
  // (or its middle) on the screen.
  static int NodeAt(TvtForm& list, int row) { return list.Wrapper()->NodeOfRow(row); }
  static QPoint CheckBoxOnScreen(TvtForm& list, int row) {
    const QModelIndex index = list.Wrapper()->index(row, list.Wrapper()->MainColumn);
    const QRect cell = list.vt->visualRect(index);
    return list.vt->viewport()->mapToGlobal(QPoint(cell.left() + 10, cell.center().y()));
  }
  static QPoint RowMiddleOnScreen(TvtForm& list, int row) {
    const QModelIndex index = list.Wrapper()->index(row, list.Wrapper()->MainColumn);
    return list.vt->viewport()->mapToGlobal(list.vt->visualRect(index).center());
  }
};

class PickListClickTest : public PickListInputTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PickListClickTest, OneClickOnARowsCheckBoxTicksItAndASecondUnticksIt) {
  ASSERT_TRUE(OnRealWindows());
  WithPickList([&](TvtForm& list) {
    const int node = NodeAt(list, 3);
    ASSERT_TRUE(XClick(CheckBoxOnScreen(list, 3)));
    EXPECT_TRUE(WaitUntil([&] { return StateOf(list, node) == csCheckedNormal; }, 5000))
        << "one click on the check box did not tick the row";
    // (the second click waits out the double-click time, so that it is a click of its own)
    const int other = NodeAt(list, 5);
    ASSERT_TRUE(XClick(CheckBoxOnScreen(list, 5)));
    EXPECT_TRUE(WaitUntil([&] { return StateOf(list, other) == csCheckedNormal; }, 5000));
    EXPECT_EQ(StateOf(list, node), csUncheckedNormal) << "a list of one picked row keeps one tick";
    ASSERT_TRUE(XClick(CheckBoxOnScreen(list, 5)));
    EXPECT_TRUE(WaitUntil([&] { return StateOf(list, other) == csUncheckedNormal; }, 5000))
        << "a click on a ticked box did not untick it";
  }, GetParam());
}

INSTANTIATE_TEST_SUITE_P(PlainAndDraggableRows, PickListClickTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "RowsThatMayBeDragged" : "PlainRows");
                         });

TEST_F(PickListInputTest, ADoubleClickOnARowTicksItAndSpaceTicksTheCurrentRow) {
  ASSERT_TRUE(OnRealWindows());
  WithPickList([&](TvtForm& list) {
    const int node = NodeAt(list, 2);
    ASSERT_TRUE(XDoubleClick(RowMiddleOnScreen(list, 2)));
    EXPECT_TRUE(WaitUntil([&] { return StateOf(list, node) == csCheckedNormal; }, 5000))
        << "a double click on the row did not tick it";
    const int other = NodeAt(list, 6);
    ASSERT_TRUE(XClick(RowMiddleOnScreen(list, 6)));
    ASSERT_TRUE(WaitUntil([&] { return list.vt->currentIndex().row() == 6; }, 5000));
    ASSERT_TRUE(XKey(QStringLiteral("space")));
    EXPECT_TRUE(WaitUntil([&] { return StateOf(list, other) == csCheckedNormal; }, 5000))
        << "Space did not tick the current row";
  });
}

// Enter never ticks a row: in the search field it moves into the list onto
// the first ticked row, in the list it moves to the Ok button, and on Ok it
// closes the list with the ticked row picked.
TEST_F(PickListInputTest, EnterGoesFromTheSearchToTheTickedRowThenToOkAndPicks) {
  ASSERT_TRUE(OnRealWindows());
  int ticked = -1;
  const auto focusName = [] {
    QWidget* f = QApplication::focusWidget();
    return f ? f->objectName().toStdString() + " (" + f->metaObject()->className() + ")" : std::string("nothing");
  };
  const int answer = WithPickList([&](TvtForm& list) {
    ticked = NodeAt(list, 7);
    ASSERT_TRUE(XClick(CheckBoxOnScreen(list, 7)));
    ASSERT_TRUE(WaitUntil([&] { return StateOf(list, ticked) == csCheckedNormal; }, 5000));
    // the user goes on elsewhere: the first row is current, the search field has the focus
    ASSERT_TRUE(XClick(RowMiddleOnScreen(list, 1)));
    ASSERT_TRUE(WaitUntil([&] { return list.vt->currentIndex().row() == 1; }, 5000));
    ASSERT_TRUE(XClick(list.edt_search->mapToGlobal(QPoint(12, list.edt_search->height() / 2))));
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == list.edt_search; }, 5000)) << focusName();

    ASSERT_TRUE(XKey(QStringLiteral("Return")));
    EXPECT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == list.vt; }, 5000))
        << "Enter in the search field left the focus on " << focusName();
    EXPECT_TRUE(WaitUntil([&] { return list.vt->currentIndex().row() == list.Wrapper()->RowOfNode(ticked); }, 5000))
        << "the list stands on row " << list.vt->currentIndex().row() << ", not on the ticked row";

    ASSERT_TRUE(XKey(QStringLiteral("Return")));
    EXPECT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == list.btn_ok; }, 5000))
        << "Enter in the list left the focus on " << focusName();
    for (int row = 0; row < list.Wrapper()->RowCount; ++row) {
      const int node = NodeAt(list, row);
      EXPECT_EQ(StateOf(list, node), node == ticked ? csCheckedNormal : csUncheckedNormal) << "row " << row;
    }

    ASSERT_TRUE(XKey(QStringLiteral("Return")));
    EXPECT_TRUE(WaitUntil([&] { return !list.isVisible(); }, 5000)) << "Enter on Ok did not close the list";
    EXPECT_EQ(StateOf(list, ticked), csCheckedNormal);
  });
  EXPECT_EQ(answer, 1) << "the list was not closed as picked";
}

}  // namespace
}  // namespace ulvek
