// After the program's own start against the stand-in server, a reference
// list of its sample data opens as a pick list of the form list in the
// table-view window: the user searches, sorts by the header, hides and
// resets a column, checks two rows and confirms; the list opened again
// shows the layout it left.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include "controls/LabelPanel.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/store/VTFormList.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/shell/DialogAnswer.h"
#include "tests/support/Artefacts.h"
#include "views/GridModel.h"
#include "views/widgets/GridView.h"
#include "views/widgets/PickLists.h"
#include "views/widgets/TableViewForm.h"

namespace ulvek::test {
namespace {

// The window with an open popup drawn where the user sees it.
QImage WithPopup(QWidget* form, QWidget* popup) {
  // A popup is a window of its own, so grabbing the form does not include it. Both are grabbed and
  // drawn on one canvas large enough for the two.
  QImage image = form->grab().toImage();
  if (!popup) return image;
  // The popup's place is expressed in the form's coordinates and may be negative or reach past the
  // edge. For a form of 800 x 600 and a popup of 200 x 150 at (-20, 10), the union starts at (-20,
  // 0) and is 820 wide, so the form is drawn at (20, 0) and the popup at (0, 10).
  const QRect at(popup->mapToGlobal(QPoint(0, 0)) - form->mapToGlobal(QPoint(0, 0)), popup->size());
  const QRect all = image.rect().united(at);
  QImage canvas(all.size(), QImage::Format_ARGB32);
  // A new QImage has undefined content, and the areas covered by neither picture would show it.
  canvas.fill(Qt::white);
  QPainter p(&canvas);
  p.drawImage(-all.topLeft(), image);
  p.drawImage(at.topLeft() - all.topLeft(), popup->grab().toImage());
  return canvas;
}

QPoint HeaderPoint(TvtForm& f, int column, int dx = -1) {
  // The point is relative to the header's viewport, which is where the clicks are sent. A dx of 0
  // or more counts from the column's left edge, and the default -1 takes the middle: a column
  // starting at 100 and 60 wide gives x = 130.
  QHeaderView* h = f.vt->horizontalHeader();
  const int x = dx >= 0 ? h->sectionViewportPosition(column) + dx
                        : h->sectionViewportPosition(column) + h->sectionSize(column) / 2;
  return {x, h->height() / 2};
}

class TableViewStartTest : public DesktopFixture {};

// The pick list is modal, so the user's part is queued on a timer before ShowModal and runs inside
// its event loop. ShowModal returns when that part clicks OK.
TEST_F(TableViewStartTest, AReferenceListPickedSearchedSortedAndItsLayoutKept) {
  bool isTableView = false, shotList = false, shotColumns = false, shotSearch = false;
  int result = 0, searched = -1, afterHide = -1, sortedColumn = -1;
  Qt::SortOrder sortedOrder = Qt::AscendingOrder;
  bool hiddenAfterHide = false, shownAfterReset = false, hiddenAgain = true, movedAgain = false, sortAgain = false;
  int rowsAgain = 0;
  QString title, rowsText;
  std::unique_ptr<TSQLUlvekTableDB> picked;
  ASSERT_TRUE(RunWithMainWindow([&](TMainForm& main, TDataModul& module) {
    TAllData* all = module.AllData();
    TBasicData* limits = all->GetObject(ldPelNpk);
    ASSERT_TRUE(limits);
    TVTFormArgs args;
    args.Owner = &main;
    args.DataSet = limits;
    args.Mode = pickflags::kPickMode | 4;
    IVTForm* list = module.VTFormList()->GetForm(args);
    ASSERT_TRUE(list) << "the form list made no window";
    auto* form = dynamic_cast<TvtForm*>(list);
    isTableView = form != nullptr;
    ASSERT_TRUE(form);
    // The form is the timer's context, so the steps are dropped if the form goes away before they
    // start. The pointer is captured by value, the results by reference.
    QTimer::singleShot(0, form, [&, form] {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
      title = form->PanelTop->Caption();
      rowsText = form->StatusBar()->GetPanel(0)->Caption();
      // the quick search: the search edit has the focus
      EXPECT_TRUE(QTest::qWaitFor([&] { return form->edt_search->hasFocus(); }, 2000));
      QTest::keyClicks(form->edt_search, "an");
      // The search does not follow each key at once but a timer that typing starts, so the rows
      // are counted only after it has run out.
      EXPECT_TRUE(QTest::qWaitFor([&] { return !form->Wrapper()->SearchTimer.isActive(); }, 3000));
      QTest::qWait(30);
      searched = form->Wrapper()->VisibleCount();
      // its popup
      QTest::mouseClick(form->edt_search->RightButton()->Glyph, Qt::LeftButton);
      EXPECT_TRUE(QTest::qWaitFor([&] { return form->SearchPopup->PopupWindow() != nullptr; }, 2000));
      QTest::qWait(50);
      shotSearch = SaveArtefact(WithPopup(form, form->SearchPopup->PopupWindow()), "table_view_search_popup");
      form->SearchPopup->CloseWindows();
      // The filter has to go before the next steps, or the rows checked further down would be
      // those of the search.
      form->ClearQuickSearch();
      // sorting by the header: PEL, twice
      QWidget* header = form->vt->horizontalHeader()->viewport();
      QTest::mouseClick(header, Qt::LeftButton, {}, HeaderPoint(*form, 2));
      // The first click sorts the column and the second turns the order round, which is why
      // descending is expected.
      QTest::mouseClick(header, Qt::LeftButton, {}, HeaderPoint(*form, 2));
      sortedColumn = form->Wrapper()->SortedColumn();
      sortedOrder = form->Wrapper()->SortedOrder();
      // the column popup: CAS hidden
      QTest::mouseClick(header, Qt::RightButton, {}, HeaderPoint(*form, 1));
      EXPECT_TRUE(QTest::qWaitFor([&] { return form->HeaderPopupMenu->PopupWindow() != nullptr; }, 2000));
      QTest::qWait(50);
      shotColumns = SaveArtefact(WithPopup(form, form->HeaderPopupMenu->PopupWindow()), "table_view_column_popup");
      TPopupForm* popup = form->HeaderPopupMenu->PopupWindow();
      // Row 1 of the popup stands for column 1, so popup rows and column numbers can be used alike
      // here.
      QTest::mouseClick(popup, Qt::LeftButton, {}, popup->RowRect(1).center());
      hiddenAfterHide = form->vt->isColumnHidden(1);
      afterHide = form->HeaderPopupMenu->PopupWindow() ? 1 : 0;  // stays open
      // "Reset" and Yes: every column again
      AnswerNextDialog(6);
      // The last row is the reset. Its question is modal, so the answer was arranged before this
      // click, which returns only after the question is closed.
      QTest::mouseClick(popup, Qt::LeftButton, {}, popup->RowRect(popup->RowCount() - 1).center());
      shownAfterReset = !form->vt->isColumnHidden(1);
      // and NPK-P hidden for the layout that stays
      QTest::mouseClick(header, Qt::RightButton, {}, HeaderPoint(*form, 1));
      EXPECT_TRUE(QTest::qWaitFor([&] { return form->HeaderPopupMenu->PopupWindow() != nullptr; }, 2000));
      popup = form->HeaderPopupMenu->PopupWindow();
      // Column 3 is hidden and, next, the list is sorted by column 0. These two are what the
      // second opening has to show again, while column 1, brought back by the reset, must stay
      // visible.
      QTest::mouseClick(popup, Qt::LeftButton, {}, popup->RowRect(3).center());
      form->HeaderPopupMenu->CloseWindows();
      QTest::mouseClick(header, Qt::LeftButton, {}, HeaderPoint(*form, 0));
      // two rows checked with their check boxes
      for (int row : {0, 2}) {
        // The check box sits at the left of the first column, so the click goes 10 pixels in from
        // the cell's edge and not to its centre.
        const QRect cell = form->vt->visualRect(form->vt->model()->index(row, 0));
        QTest::mouseClick(form->vt->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 10, cell.center().y()));
      }
      QTest::qWait(30);
      shotList = SaveScreenshot(form, "table_view_list");
      QTest::mouseClick(form->btn_ok, Qt::LeftButton);
    });
    result = list->ShowModal();
    // The picked rows are asked from the window, so they have to be taken before it is closed.
    picked = list->VTGetValues();
    module.VTFormList()->CloseForm(list);
    // The table's window is closed before the list is asked for again, so that the settings seen
    // afterwards come from the stored layout.
    module.VTFormList()->CloseFormOf(ldPelNpk);
    // opened again: the layout it left
    IVTForm* again = module.VTFormList()->GetForm(args);
    ASSERT_TRUE(again);
    auto* second = dynamic_cast<TvtForm*>(again);
    ASSERT_TRUE(second);
    // The second window is not shown: its layout is already in place when GetForm returns.
    hiddenAgain = second->vt->isColumnHidden(3);
    sortAgain = second->Wrapper()->SortedColumn() == 0;
    movedAgain = !second->vt->isColumnHidden(1);
    rowsAgain = second->Wrapper()->RowCount;
    module.VTFormList()->CloseFormOf(ldPelNpk);
  }));
  EXPECT_TRUE(isTableView) << "the picks do not open the table-view window";
  EXPECT_EQ(title.toStdString(), "Expoziční limity PEL a NPK-P");
  EXPECT_TRUE(rowsText.startsWith("7 ")) << rowsText.toStdString();
  EXPECT_GT(searched, 0);
  // The bounds show that the search narrowed the list without emptying it; 7 is the number of rows
  // without a filter.
  EXPECT_LT(searched, 7);
  EXPECT_EQ(sortedColumn, 2);
  EXPECT_EQ(sortedOrder, Qt::DescendingOrder);
  EXPECT_TRUE(hiddenAfterHide);
  EXPECT_EQ(afterHide, 1) << "the column popup closed on a column's click";
  EXPECT_TRUE(shownAfterReset);
  EXPECT_EQ(result, 1);
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->RowCount(), 2);
  EXPECT_TRUE(hiddenAgain) << "the hidden column came back";
  EXPECT_TRUE(movedAgain);
  EXPECT_TRUE(sortAgain) << "the sort was not kept";
  EXPECT_EQ(rowsAgain, 7);
  EXPECT_TRUE(shotList && shotColumns && shotSearch) << "a screenshot was not written";
}

}  // namespace
}  // namespace ulvek::test
