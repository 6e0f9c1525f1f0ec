// The grid on screen: a register-file-like table of 1,000 rows in a form,
// searched, sorted, checked and a row dragged with real mouse and key input.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/UlvekAppForm.h"
#include "data/text/SearchText.h"
#include "data/text/TextUtils.h"
#include "server/ThreadPool.h"
#include "tests/data/StoreFixture.h"
#include "tests/support/Artefacts.h"
#include "views/widgets/GridView.h"

namespace ulvek::test {
namespace {

// 1,000 items as a register file holds them: names with diacritics, codes,
// pictograms, statements, dates and amounts.
std::shared_ptr<TSQLUlvekTableDB> RegisterRows() {
  static const char* names[] = {"Aceton",        "Kyselina sírová", "Ethanol",  "Žlutá barva",    "Benzín",
                                "Chlorid sodný", "Řepkový olej",    "Toluen",   "Hydroxid sodný", "Čistič skla",
                                "Isopropanol",   "Šelak",           "Dusičnan", "Peroxid vodíku", "Ódor"};
  static const char* ghs[] = {"[\"GHS02\",\"GHS07\"]", "[\"GHS05\"]", "[\"GHS02\"]", "[]", "[\"GHS02\",\"GHS08\"]"};
  std::vector<std::optional<std::string>> cells;
  for (int i = 1; i <= 1000; ++i) {
    cells.emplace_back(std::to_string(3000000 + i));
    cells.emplace_back(std::string(names[i % 15]) + " " + std::to_string(i));
    cells.emplace_back(std::to_string(i % 9 + 1) + "-" + std::to_string(i % 4));
    cells.emplace_back(ghs[(i / 15) % 5]);
    cells.emplace_back("H" + std::to_string(200 + i % 190));
    cells.emplace_back("2024-" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "-1" +
                       std::to_string(i % 9));
    cells.emplace_back(std::to_string(i * 3 % 1000) + ",5 kg");
  }
  auto t = TSQLUlvekTableDB::FromCells({"ID", "nazev", "kod", "ghs", "h", "datum", "mnozstvi"}, std::move(cells));
  t->IDColumnHide();
  return t;
}

// The columns of the register rows: captions, sort kinds and widths.
void GridViewRegisterColumns(TVgWrap& wrap) {
  wrap.ScheduleRefresh(false);
  wrap.SetColumns({"Název", "Kód", "GHS", "H-věty", "Datum", "Množství"});
  wrap.SetSortTypes({soString, soKod, soString, soHP, soDate, soMFloat});
  wrap.ColumnWidths = {180, 60, 150, 70, 90, 90};
}

class TGridForm : public TUlvekAppForm {
 public:
  TGridForm() : TUlvekAppForm(nullptr) {
    Search = new QLineEdit(this);
    Search->setObjectName("edt_search");
    SetAlign(Search, TAlign::alTop);
    Grid = new TGridView(this);
    Grid->setObjectName("vt_grid");
    SetAlign(Grid, TAlign::alClient);
    Loaded();
  }
  QLineEdit* Search;
  TGridView* Grid;
};

class GridViewTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    SetToolkitContext(all.get(), &pool);
    AllControls().Clear();
  }
  void TearDown() override {
    pool.TerminateOwner(nullptr);
    AllControls().Clear();
    SetToolkitContext(nullptr, nullptr);
    StoreFixture::TearDown();
  }
  TThreadPool pool;
};

TEST_F(GridViewTest, ARegisterTableSearchedSortedCheckedAndDragged) {
  TGridForm form;
  form.resize(900, 520);
  auto table = RegisterRows();
  TVgWrap wrap(nullptr, table, ldtable0);
  GridViewRegisterColumns(wrap);
  wrap.MultiCheck = true;
  wrap.SetCheckBoxes(true);
  wrap.OnCellText = [](int, const RawUTF8& value, int64_t, int column, const RawUTF8&, LoadData) {
    if (column == 2) return QString::fromStdString(value).remove('[').remove(']').remove('"');
    return QString::fromStdString(value);
  };
  int shown = -1, checked = -1;
  wrap.OnSearchResult = [&](int s, int, int c, int) {
    shown = s;
    checked = c;
  };
  wrap.BuildColumns();
  wrap.Attach();
  wrap.ScheduleRefresh(true);
  wrap.Tree()->Nodes[3].Height = 40;  // a taller row keeps its height in the view
  form.Grid->SetBinding(&wrap);
  for (int c = 0; c < 6; ++c) form.Grid->setColumnWidth(c, wrap.ColumnWidths[c]);
  form.Grid->SetFixedColumns(1);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.Grid->model()->rowCount(), 1000);
  EXPECT_EQ(form.Grid->rowHeight(3), 40);
  EXPECT_EQ(form.Grid->rowHeight(2), form.Grid->verticalHeader()->defaultSectionSize());
  EXPECT_TRUE(form.Grid->FixedView()->isVisible());

  // the quick search: typed into the search box, filtered on the timer
  QObject::connect(form.Search, &QLineEdit::textChanged, &wrap, [&](const QString& t) { wrap.SetSearchText(t); });
  form.Search->setFocus();
  QTest::keyClicks(form.Search, "ZLUTA");
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.Grid->model()->rowCount() < 1000; }, 3000));
  const int hits = form.Grid->model()->rowCount();
  EXPECT_GE(hits, 60);
  EXPECT_LE(hits, 70);
  for (int r = 0; r < hits; ++r)
    EXPECT_TRUE(form.Grid->model()->index(r, 0).data().toString().startsWith(QStringLiteral("Žlutá barva"))) << r;
  EXPECT_EQ(shown, 1000);  // none hidden by id

  // Escape in the form aborts the next pass
  QTest::keyClick(form.Search, Qt::Key_Escape);
  EXPECT_EQ(form.LastKey, 27);
  EXPECT_TRUE(wrap.TakeEscapeKey());
  EXPECT_EQ(form.LastKey, 0);

  // sort by the name: the header shows it ascending, a click turns it round
  // (the name is a fixed column: its header is the one of the fixed columns)
  QHeaderView* header = form.Grid->FixedView()->horizontalHeader();
  const QPoint nameHeader(header->sectionViewportPosition(0) + 40, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameHeader);
  EXPECT_EQ(wrap.SortedColumn(), 0);
  EXPECT_EQ(wrap.SortedOrder(), Qt::DescendingOrder);
  EXPECT_EQ(header->sortIndicatorSection(), 0);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  const QString first = form.Grid->model()->index(0, 0).data().toString();
  const QString second = form.Grid->model()->index(1, 0).data().toString();
  EXPECT_GE(GridCollator("CZ").compare(first, second), 0);

  // clear the search: every row again, still sorted
  form.Search->setFocus();
  form.Search->selectAll();
  QTest::keyClick(form.Search, Qt::Key_Backspace);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.Grid->model()->rowCount() == 1000; }, 3000));
  const QString top = form.Grid->model()->index(0, 0).data().toString();
  EXPECT_TRUE(top.startsWith(QStringLiteral("Žlutá"))) << top.toStdString();

  // check the first two rows by clicking their check boxes
  QTableView* fixed = form.Grid->FixedView();
  for (int row = 0; row < 2; ++row) {
    const QRect cell = fixed->visualRect(fixed->model()->index(row, 0));
    QTest::mouseClick(fixed->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 10, cell.center().y()));
  }
  EXPECT_EQ(wrap.CheckedCount(), 2);
  EXPECT_EQ(checked, 2);
  auto picked = wrap.GetCheckedTable();
  ASSERT_EQ(picked->RowCount(), 2);
  EXPECT_EQ(picked->FieldName(0), "Název");
  EXPECT_EQ(picked->GetString(1, 0), form.Grid->model()->index(0, 0).data().toString());

  // drag the third row out of the grid
  QSignalSpy drags(form.Grid, &TGridView::DragStarted);
  QWidget* viewport = form.Grid->viewport();
  const QRect cell = form.Grid->visualRect(form.Grid->model()->index(2, 1));
  QTest::mouseClick(viewport, Qt::LeftButton, {}, cell.center());  // the row is selected first
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  QTest::mousePress(viewport, Qt::LeftButton, {}, cell.center());
  for (int step = 1; step <= 3; ++step) {
    const QPoint at = cell.center() + QPoint(step * 10, step * 8);
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
  }
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, cell.center() + QPoint(30, 24));
  ASSERT_EQ(drags.count(), 1);
  const int node = wrap.NodeOfRow(2);
  EXPECT_EQ(drags[0][0].toLongLong(), wrap.NodeID(node));
  EXPECT_EQ(form.Grid->LastDragText(), wrap.CellText(node, 0) + "\n" + wrap.CellText(node, 1));
  EXPECT_FALSE(form.Grid->Dragging());

  form.Grid->selectionModel()->clearSelection();
  wrap.SelectNode(wrap.NodeOfRow(4));
  QApplication::processEvents();
  EXPECT_TRUE(SaveScreenshot(&form, "grid"));
}

// A row clicked (in the scrolled or the fixed part) or reached with the arrow
// keys is the focused and only selected node, in a sorted list too.
TEST_F(GridViewTest, AClickedRowIsTheFocusedNode) {
  TGridForm form;
  form.resize(700, 420);
  auto table = RegisterRows();
  TVgWrap wrap(nullptr, table, ldtable0);
  GridViewRegisterColumns(wrap);
  wrap.BuildColumns();
  wrap.Attach();
  wrap.ScheduleRefresh(true);
  form.Grid->SetBinding(&wrap);
  for (int c = 0; c < 6; ++c) form.Grid->setColumnWidth(c, wrap.ColumnWidths[c]);
  form.Grid->SetFixedColumns(1);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  wrap.SortColumn(1, Qt::DescendingOrder);
  struct Step {
    const char* what;
    QTableView* view;
    int row;
  };
  const Step steps[] = {{"scrolled part", form.Grid, 5}, {"fixed part", form.Grid->FixedView(), 2},
                        {"scrolled part again", form.Grid, 9}};
  for (const Step& s : steps) {
    const QRect cell = s.view->visualRect(s.view->model()->index(s.row, s.view == form.Grid ? 2 : 0));
    QTest::mouseClick(s.view->viewport(), Qt::LeftButton, {}, cell.center());
    const int node = wrap.NodeOfRow(s.row);
    EXPECT_EQ(wrap.Tree()->FocusedNode, node) << s.what;
    int selected = 0;
    for (const auto& n : wrap.Tree()->Nodes) selected += n.Selected ? 1 : 0;
    EXPECT_EQ(selected, 1) << s.what;
    EXPECT_TRUE(wrap.Tree()->Nodes[static_cast<size_t>(node)].Selected) << s.what;
  }
  form.Grid->setFocus();
  QTest::keyClick(form.Grid, Qt::Key_Down);
  EXPECT_EQ(wrap.Tree()->FocusedNode, wrap.NodeOfRow(10));
  EXPECT_TRUE(SaveScreenshot(&form, "grid_clicked_row"));
}

// A column without a stored width is as wide as its caption and 65 px; a
// stored width stands; an empty list widens a column to its caption and
// 100 px so that the caption is read whole.
TEST_F(GridViewTest, ColumnsTakeTheirStoredWidthOrTheirCaptionsWidth) {
  const QStringList captions = {"Název", "Kód", "GHS", "Klasifikace podle nařízení CLP", "Datum", "Množství"};
  struct Case {
    const char* what;
    std::shared_ptr<TSQLUlvekTableDB> table;
    std::vector<int> stored;
    int extra;  // added to a caption's width
  };
  const Case cases[] = {
      {"rows, widths stored for some", RegisterRows(), {180, 0, 0, 0, 40, 0}, 65},
      {"no rows", TSQLUlvekTableDB::FromCells({"ID", "nazev", "kod", "ghs", "h", "datum", "mnozstvi"}, {}),
       {180, 0, 0, 0, 40, 0}, 100},
  };
  for (const Case& k : cases) {
    TGridForm form;
    form.resize(900, 300);
    k.table->IDColumnHide();
    TVgWrap wrap(nullptr, k.table, ldtable0);
    wrap.ScheduleRefresh(false);
    wrap.SetColumns(captions);
    wrap.ColumnWidths = k.stored;
    wrap.BuildColumns();
    form.Grid->SetBinding(&wrap);
    wrap.Attach();
    wrap.ScheduleRefresh(true);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QFontMetrics metrics = form.Grid->fontMetrics();
    // (the last column fills the rest of the grid's width)
    for (int c = 0; c + 1 < captions.size(); ++c) {
      const int caption = metrics.horizontalAdvance(captions[c]);
      const int stored = k.stored[static_cast<size_t>(c)];
      const int expected = k.extra == 100 ? std::max(stored > 0 ? stored : caption + 65, caption + 100)
                                          : (stored > 0 ? stored : caption + 65);
      EXPECT_EQ(form.Grid->columnWidth(c), expected) << k.what << ", column " << c;
    }
    // the long caption's column is wider than a short one's, not 100 px like all
    EXPECT_GT(form.Grid->columnWidth(3), form.Grid->columnWidth(1) + 100) << k.what;
    EXPECT_TRUE(SaveScreenshot(&form, k.extra == 65 ? "grid_caption_widths" : "grid_caption_widths_empty"));
  }
}

// Columns built again for another view take that view's widths.
TEST_F(GridViewTest, ColumnsBuiltAgainTakeTheNewWidths) {
  TGridForm form;
  auto table = RegisterRows();
  TVgWrap wrap(nullptr, table, ldtable0);
  GridViewRegisterColumns(wrap);
  wrap.BuildColumns();
  wrap.Attach();
  form.Grid->SetBinding(&wrap);
  EXPECT_EQ(form.Grid->columnWidth(0), 180);
  EXPECT_EQ(form.Grid->columnWidth(1), 60);
  wrap.Reset();
  wrap.SetColumns({"Kód", "Název", "GHS"});
  wrap.ColumnWidths = {0, 250, 0};
  wrap.BuildColumns();
  EXPECT_EQ(form.Grid->columnWidth(0), form.Grid->fontMetrics().horizontalAdvance(QStringLiteral("Kód")) + 65);
  EXPECT_EQ(form.Grid->columnWidth(1), 250);
}

}  // namespace
}  // namespace ulvek::test
