// The grid under the user's own wheel and mouse on the X server: the wheel
// brings the end of a tall last row into view, and the row the user clicks
// is marked in the selection's colour, also when Shift or Ctrl is held.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWindow>
#include <QTimer>
#include <QTest>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QScrollBar>
#include <memory>

#include "controls/AlignLayout.h"
#include "controls/Colors.h"
#include "controls/UlvekAppForm.h"
#include "data/store/QueryResult.h"
#include "tests/support/Artefacts.h"
#include "tests/support/RealWindows.h"
#include "tests/xcb/ToolkitFixture.h"
#include "views/widgets/GridView.h"

namespace ulvek {
namespace {

using namespace ulvek::test;

std::shared_ptr<TSQLUlvekTableDB> Rows(int count) {
  std::vector<std::optional<std::string>> cells;
  for (int i = 1; i <= count; ++i) {
    cells.emplace_back(std::to_string(3000000 + i));
    cells.emplace_back("Látka " + std::to_string(i));
    cells.emplace_back(std::to_string(i) + "-00-0");
  }
  auto t = TSQLUlvekTableDB::FromCells({"ID", "nazev", "cas"}, std::move(cells));
  t->IDColumnHide();
  return t;
}

class TGridWindow : public TUlvekAppForm {
 public:
  TGridWindow() : TUlvekAppForm(nullptr) {
    Grid = new TGridView(this);
    SetAlign(Grid, TAlign::alClient);
    Loaded();
  }
  TGridView* Grid;
};

// The user's wheel over a point of the screen, notches turns down (xdotool's button 5).
bool XWheelDown(QPoint global, int notches) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(global.x()),
                                      QString::number(global.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                                      QString::number(notches), QStringLiteral("--delay"), QStringLiteral("20"),
                                      QStringLiteral("5")});
  return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class GridInputTest : public ToolkitFixture {
 protected:
  // A window with a grid of the rows.
  std::unique_ptr<TGridWindow> Show(TVgWrap& wrap) {
    wrap.ScheduleRefresh(false);
    wrap.SetColumns({"Název", "CAS"});
    wrap.SetSortTypes({soString, soString});
    wrap.ColumnWidths = {220, 120};
    wrap.BuildColumns();
    wrap.Attach();
    wrap.ScheduleRefresh(true);
    auto w = std::make_unique<TGridWindow>();
    w->resize(420, 300);
    w->Grid->SetBinding(&wrap);
    if (!ShowAndWait(w.get())) return nullptr;
    return w;
  }
};

TEST_F(GridInputTest, TheWheelBringsTheEndOfATallLastRowIntoView) {
  ASSERT_TRUE(OnRealWindows());
  auto table = Rows(40);
  TVgWrap wrap(nullptr, table, ldtable0);
  auto w = Show(wrap);
  ASSERT_TRUE(w);
  TGridView* grid = w->Grid;
  const int last = grid->model()->rowCount() - 1;
  grid->setRowHeight(last, grid->viewport()->height() + 150);
  const QPoint over = grid->viewport()->mapToGlobal(grid->viewport()->rect().center());
  // the user turns the wheel until the grid moves no more
  int before = -1;
  for (int round = 0; round < 10 && grid->verticalScrollBar()->value() != before; ++round) {
    before = grid->verticalScrollBar()->value();
    ASSERT_TRUE(XWheelDown(over, 15));
    WaitUntil([&] { return grid->verticalScrollBar()->value() != before; }, 2000);
  }
  const QRect row = grid->visualRect(grid->model()->index(last, 0));
  EXPECT_LE(row.bottom(), grid->viewport()->rect().bottom() + 1)
      << "the last row ends " << row.bottom() - grid->viewport()->rect().bottom() << " px below the grid";
  EXPECT_TRUE(SaveArtefact(w->grab().toImage(), "xcb_grid_wheel_end"));
}

TEST_F(GridInputTest, TheClickedRowIsMarkedInTheSelectionsColour) {
  ASSERT_TRUE(OnRealWindows());
  auto table = Rows(20);
  TVgWrap wrap(nullptr, table, ldtable0);
  auto w = Show(wrap);
  ASSERT_TRUE(w);
  TGridView* grid = w->Grid;
  const QRect cell = grid->visualRect(grid->model()->index(4, 1));
  ASSERT_TRUE(XClick(grid->viewport()->mapToGlobal(cell.center())));
  ASSERT_TRUE(WaitUntil([&] { return wrap.Tree()->FocusedNode == wrap.NodeOfRow(4); }));
  grid->viewport()->repaint();
  const QImage shot = grid->viewport()->grab().toImage();
  // a point of the row's background right of its text, and the same point of an unmarked row
  const QPoint inRow(cell.right() - 4, cell.center().y());
  const QRect other = grid->visualRect(grid->model()->index(6, 1));
  const QColor marked = shot.pixelColor(inRow), plain = shot.pixelColor(QPoint(other.right() - 4, other.center().y()));
  EXPECT_EQ(marked.rgb(), QColor(ToQColor(wrap.Colors.Selected)).rgb())
      << marked.name().toStdString() << " beside " << plain.name().toStdString();
  EXPECT_NE(marked.rgb(), plain.rgb());
  EXPECT_TRUE(SaveArtefact(w->grab().toImage(), "xcb_grid_clicked_row"));
}

// A background batch while the user stands on a row: changes of rows the
// grid does not show, and of the user's row itself, leave the row the user
// clicked current and marked in the selection's colour.
TEST_F(GridInputTest, ABackgroundBatchLeavesTheUsersRowCurrentAndMarked) {
  ASSERT_TRUE(OnRealWindows());
  auto table = Rows(20);
  TVgWrap wrap(nullptr, table, ldtable0);
  auto w = Show(wrap);
  ASSERT_TRUE(w);
  TGridView* grid = w->Grid;
  const int64_t clicked = wrap.NodeID(wrap.NodeOfRow(4));
  const QRect cell = grid->visualRect(grid->model()->index(4, 1));
  ASSERT_TRUE(XClick(grid->viewport()->mapToGlobal(cell.center())));
  ASSERT_TRUE(WaitUntil([&] { return wrap.Tree()->FocusedNode == wrap.NodeOfRow(4); }));
  struct TBatch {
    const char* Name;
    TUpdateRecordArray Updates;
  };
  const TBatch batches[] = {
      {"rows of another file", {{ukAdded, 9000001}, {ukUpdated, 9000002}, {ukDeleted, 9000003}}},
      {"the user's row changed", {{ukUpdated, clicked}}},
  };
  for (const TBatch& b : batches) {
    SCOPED_TRACE(b.Name);
    wrap.ApplyUpdates(b.Updates);
    const QModelIndex current = grid->currentIndex();
    ASSERT_TRUE(current.isValid()) << "no current row";
    EXPECT_EQ(wrap.NodeID(wrap.NodeOfRow(current.row())), clicked);
    EXPECT_TRUE(grid->selectionModel()->isRowSelected(current.row(), {}));
    EXPECT_EQ(wrap.FocusedID(), clicked);
    grid->viewport()->repaint();
    const QImage shot = grid->viewport()->grab().toImage();
    const QRect now = grid->visualRect(current.siblingAtColumn(1));
    EXPECT_EQ(shot.pixelColor(QPoint(now.right() - 4, now.center().y())).rgb(),
              QColor(ToQColor(wrap.Colors.Selected)).rgb());
  }
}

// Shift or Ctrl held through a click: the grid selects one row at a time,
// so the clicked row becomes the one selected, current and focused, as on a
// plain click; a Ctrl+click on the selected row keeps it selected (a grid
// always has a selected row: a row current but unmarked was acted on by the
// list's buttons without the user seeing it). The same in a fixed column,
// which is a view of its own over the grid's rows.
class GridModifierClickTest : public GridInputTest, public ::testing::WithParamInterface<int> {};

TEST_P(GridModifierClickTest, AClickWithShiftOrCtrlSelectsTheClickedRowAlone) {
  ASSERT_TRUE(OnRealWindows());
  struct TCase {
    const char* Name;
    int From;
    const char* Keys;
    int Clicked;
  };
  const TCase cases[] = {
      {"Shift+click below", 3, "shift", 8},
      {"Shift+click above", 8, "shift", 2},
      {"Ctrl+click another row", 3, "ctrl", 7},
      {"Ctrl+click the selected row", 5, "ctrl", 5},
  };
  auto table = Rows(20);
  TVgWrap wrap(nullptr, table, ldtable0);
  auto w = Show(wrap);
  ASSERT_TRUE(w);
  TGridView* grid = w->Grid;
  // all rows in view: selecting a row scrolls nothing under the pointer
  w->resize(420, 640);
  ASSERT_TRUE(WaitUntil([&] { return grid->verticalScrollBar()->maximum() == 0; }));
  const int fixed = GetParam();
  grid->SetFixedColumns(fixed);
  // the view the user clicks: the fixed columns' own, or the grid
  QTableView* clicked = fixed > 0 ? grid->FixedView() : static_cast<QTableView*>(grid);
  ASSERT_TRUE(WaitUntil([&] { return clicked->isVisible() && clicked->viewport()->width() > 20; }));
  // the clicks the view has had: a click that changes nothing has arrived too
  int releases = 0;
  struct TReleases : QObject {
    int* Count;
    explicit TReleases(int* count) : Count(count) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::MouseButtonRelease) ++*Count;
      return false;
    }
  } counter(&releases);
  clicked->viewport()->installEventFilter(&counter);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    wrap.SelectNode(wrap.NodeOfRow(c.From));
    ASSERT_TRUE(WaitUntil([&] { return grid->selectionModel()->isRowSelected(c.From, {}); }));
    const int before = releases;
    const QRect cell = clicked->visualRect(grid->model()->index(c.Clicked, 0));
    ASSERT_TRUE(XClickHolding(clicked->viewport()->mapToGlobal(cell.center()), QString::fromLatin1(c.Keys)));
    ASSERT_TRUE(WaitUntil([&] { return releases > before && QGuiApplication::mouseButtons() == Qt::NoButton; }));
    ASSERT_TRUE(WaitUntil([&] { return QGuiApplication::queryKeyboardModifiers() == Qt::NoModifier; }));
    QList<int> selected;
    for (const QModelIndex& i : grid->selectionModel()->selectedRows()) selected << i.row();
    EXPECT_EQ(selected, QList<int>{c.Clicked});
    EXPECT_EQ(grid->currentIndex().row(), c.Clicked);
    EXPECT_EQ(wrap.Tree()->FocusedNode, wrap.NodeOfRow(c.Clicked));
    grid->viewport()->repaint();
    const QImage shot = grid->viewport()->grab().toImage();
    const QRect now = grid->visualRect(grid->model()->index(c.Clicked, 1));
    EXPECT_EQ(shot.pixelColor(QPoint(now.right() - 4, now.center().y())).rgb(),
              QColor(ToQColor(wrap.Colors.Selected)).rgb())
        << "the clicked row is not marked";
  }
}

INSTANTIATE_TEST_SUITE_P(PlainAndFixedColumn, GridModifierClickTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param > 0 ? "InAFixedColumn" : "InTheGrid");
                         });

// A drag held back until the button has been held long enough starts once,
// also when the hold's timer comes late (a busy machine) and the move that
// starts the drag is handled first: the timer then fired inside the running
// drag, started a second one and freed the running drag's object, and the
// drag never ended (the register file's drag test hung on it under load).
TEST_F(GridInputTest, AHeldDragStartsOnceWhenTheHoldsTimerComesLate) {
  ASSERT_TRUE(OnRealWindows());
  auto table = Rows(20);
  TVgWrap wrap(nullptr, table, ldtable0);
  auto w = Show(wrap);
  ASSERT_TRUE(w);
  TGridView* grid = w->Grid;
  grid->SetDragHold(300);
  grid->selectRow(2);
  QSignalSpy drags(grid, &TGridView::DragStarted);
  QWindow* handle = w->windowHandle();
  const QPoint cell = grid->viewport()->mapTo(w.get(), grid->visualRect(grid->model()->index(2, 0)).center());
  QTest::mousePress(handle, Qt::LeftButton, {}, cell);
  // a small move, then one past the start distance before the hold is over:
  // the hold's timer waits for the rest
  QTest::mouseMove(handle, cell + QPoint(4, 0));
  QTest::mouseMove(handle, cell + QPoint(24, 0));
  // the program is busy past the hold: the timer is due but has not run
  QElapsedTimer busy;
  busy.start();
  while (busy.elapsed() < 400) {
  }
  // the user lets go over the grid; a drag that misses it is cancelled, so
  // that a failing test cannot hang
  QTimer::singleShot(300, w.get(), [&] { QTest::mouseRelease(handle, Qt::LeftButton, {}, cell + QPoint(60, 0)); });
  QTimer::singleShot(3000, w.get(), [&] {
    if (grid->Dragging()) XKey(QStringLiteral("Escape"));
  });
  // this move starts the drag; the late timer runs inside it
  QTest::mouseMove(handle, cell + QPoint(60, 0));
  EXPECT_TRUE(WaitUntil([&] { return !grid->Dragging(); }, 5000)) << "the drag never ended";
  EXPECT_EQ(drags.count(), 1);
}

}  // namespace
}  // namespace ulvek
