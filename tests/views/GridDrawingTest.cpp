// How a grid sizes and paints its rows: heights by flags and texts in the
// three regimes, the user's row heights, the fitted columns, stripes in
// display order, marked rows and the search hits.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/UlvekAppForm.h"
#include "data/text/SearchText.h"
#include "server/ThreadPool.h"
#include "tests/data/StoreFixture.h"
#include "tests/support/Artefacts.h"
#include "views/widgets/GridDrawing.h"
#include "views/widgets/GridView.h"

namespace ulvek::test {
namespace {

// Rows of a register-like table: id, name, code, note; the long note of row
// `longRow` (1-based) in the column given.
std::shared_ptr<TSQLUlvekTableDB> Rows(int count, int longRow = 0, int longColumn = 2, const std::string& longText = {},
                                       const std::vector<RawUTF8>& fields = {"ID", "nazev", "kod", "pozn"}) {
  static const char* names[] = {"Aceton", "Kyselina sírová", "Ethanol", "Žlutá barva", "Acetylen", "Toluen"};
  std::vector<std::optional<std::string>> cells;
  cells.reserve(static_cast<size_t>(count) * fields.size());
  for (int i = 1; i <= count; ++i) {
    cells.emplace_back(std::to_string(3800000 + i));
    for (size_t c = 1; c < fields.size(); ++c) {
      if (i == longRow && static_cast<int>(c) - 1 == longColumn) cells.emplace_back(longText);
      else if (c == 1) cells.emplace_back(std::string(names[i % 6]) + " " + std::to_string(i));
      else if (c == 2) cells.emplace_back("K" + std::to_string(i % 97));
      else cells.emplace_back("acetát " + std::to_string(i % 13));
    }
  }
  auto t = TSQLUlvekTableDB::FromCells(fields, std::move(cells));
  t->IDColumnHide();
  return t;
}

class TDrawingGridForm : public TUlvekAppForm {
 public:
  TDrawingGridForm() : TUlvekAppForm(nullptr) {
    Grid = new TGridView(this);
    Grid->setObjectName("vt_grid");
    SetAlign(Grid, TAlign::alClient);
    Loaded();
  }
  TGridView* Grid;
};

class GridDrawingTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    SetToolkitContext(all.get(), &pool);
    AllControls().Clear();
  }
  void TearDown() override {
    AllControls().Clear();
    SetToolkitContext(nullptr, nullptr);
    StoreFixture::TearDown();
  }
  // A binding over the rows, shown in a form of the given size.
  std::unique_ptr<TVgWrap> Bind(TDrawingGridForm& form, std::shared_ptr<TSQLUlvekTableDB> rows, LoadData ld,
                                const QStringList& captions, const std::vector<int>& widths, QSize size = {700, 400}) {
    auto wrap = std::make_unique<TVgWrap>(nullptr, rows, ld);
    wrap->ScheduleRefresh(false);
    wrap->SetColumns(captions);
    wrap->ColumnWidths = widths;
    wrap->BuildColumns();
    wrap->Attach();
    wrap->ScheduleRefresh(true);
    form.resize(size);
    form.Grid->SetBinding(wrap.get());
    for (size_t c = 0; c < widths.size(); ++c) form.Grid->setColumnWidth(static_cast<int>(c), widths[c]);
    return wrap;
  }
  TThreadPool pool;
};

struct FlagCase {
  uint8_t Flags;
  std::vector<RawUTF8> Fields;
  int Height;
};

TEST_F(GridDrawingTest, RowHeightForFlags) {
  const std::vector<RawUTF8> withBl = {"nazev", "bl", "kod"}, blFirst = {"bl", "nazev"}, plain = {"nazev", "kod"};
  const FlagCase cases[] = {
      {0, plain, 12},        {16, plain, 53},       {48, plain, 28}, {32, plain, 94}, {128, plain, 139},
      {16 | 128, plain, 53}, {32 | 128, plain, 94}, {2, withBl, 36}, {2, plain, 12},  {2, blFirst, 12},
      {2 | 16, withBl, 53},  {8, plain, 12},        {64, plain, 12}, {2, {}, 12},
  };
  for (const FlagCase& c : cases)
    EXPECT_EQ(TGridView::RowHeightForFlags(c.Flags, 20, c.Fields), c.Height) << int(c.Flags);
}

// A cell of 200 characters in a 100 px column: measured exactly in a small
// table, estimated in a large one, and above 10,000 rows only the last
// column counts.
TEST_F(GridDrawingTest, RowHeightsInTheThreeRegimes) {
  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "abcd ";
  longText.resize(200);
  struct Case {
    int Rows;
    int LongColumn;
    bool Taller;
  };
  for (const Case c : {Case{20, 2, true}, Case{5000, 2, true}, Case{12000, 1, false}, Case{12000, 2, true}}) {
    SCOPED_TRACE(c.Rows);
    TDrawingGridForm form;
    auto wrap =
        Bind(form, Rows(c.Rows, 3, c.LongColumn, longText), ldtable0, {"Název", "Kód", "Poznámka"}, {160, 100, 100});
    form.Grid->SetAutoSizeMode(1);
    form.Grid->setColumnWidth(2, 100);
    form.Grid->AfterColumnResize(2);  // as after the user's resize
    const int node = wrap->FindNodeByID(3800003);
    ASSERT_GE(node, 0);
    const int base = form.Grid->DefaultRowHeight();
    int height = base;
    form.Grid->MeasureItem(node, height);
    if (c.Taller) EXPECT_GT(height, 2 * base);
    else EXPECT_EQ(height, form.Grid->EstimatedCellHeight(node, 2));
    // a short row keeps the default height
    int shortHeight = base;
    form.Grid->MeasureItem(wrap->FindNodeByID(3800004), shortHeight);
    EXPECT_EQ(shortHeight, c.Rows > 10000 ? form.Grid->EstimatedCellHeight(wrap->FindNodeByID(3800004), 2) : base);
    if (c.Rows == 5000) {
      // the estimate: characters per line from the width of "Xy"
      ASSERT_EQ(wrap->ColumnCharsPerLine.size(), 3u);
      EXPECT_EQ(wrap->ColumnCharsPerLine[2], std::max(1, 100 / form.Grid->fontMetrics().horizontalAdvance("Xy") * 2));
      const QString shorter = QString(30, QLatin1Char('x'));
      const int perLine = wrap->ColumnCharsPerLine[2];
      SetDataShowRow(wrap->Tree()->Nodes[node].Data, 0, "a");
      SetDataShowRow(wrap->Tree()->Nodes[node].Data, 2, shorter);
      const int estimate = (30 / perLine + 1) * base;
      if (estimate <= 80) {
        EXPECT_EQ(form.Grid->EstimatedCellHeight(node, 2), estimate);
      }
    }
  }
  // a row without a result, a negative column: the defaults
  TDrawingGridForm form;
  auto wrap = Bind(form, Rows(3), ldtable0, {"Název", "Kód", "Poznámka"}, {160, 100, 100});
  EXPECT_EQ(form.Grid->EstimatedCellHeight(0, -1), form.Grid->DefaultRowHeight());
  EXPECT_EQ(form.Grid->CellTextHeight(0, 1, "short"), form.Grid->DefaultRowHeight());
  int height = 33;
  form.Grid->MeasureItem(99, height);
  EXPECT_EQ(height, 33);
}

TEST_F(GridDrawingTest, TheTimerMeasuresTheRowsAndTheUserCannotMakeThemLower) {
  TDrawingGridForm form;
  auto wrap = Bind(form, Rows(30), ldtable0, {"Název", "Kód", "Poznámka"}, {200, 80, 150});
  TGridTree& tree = *wrap->Tree();
  tree.Nodes[0].RowStatus = 1 << rfSheets;  // 94 px at least
  tree.Nodes[1].RowStatus = 1 << rfTall;    // 139 px
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.Grid->rowHeight(1) == 139; }, 3000));
  EXPECT_EQ(form.Grid->rowHeight(0), 94);
  EXPECT_FALSE(form.Grid->MeasureTimer().isActive());  // all measured: the timer stopped

  // the user drags the bottom edge of row 0 up: refused; down: taken, and kept
  QWidget* viewport = form.Grid->viewport();
  const int edge = form.Grid->rowViewportPosition(0) + form.Grid->rowHeight(0) - 1;
  const QPoint start(100, edge);
  QTest::mousePress(viewport, Qt::LeftButton, {}, start);
  QMouseEvent up(QEvent::MouseMove, QPoint(100, 40), viewport->mapToGlobal(QPoint(100, 40)), Qt::NoButton,
                 Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &up);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(100, 40));
  EXPECT_EQ(form.Grid->rowHeight(0), 94);
  EXPECT_FALSE(HasRowFlag(tree.Nodes[0].RowStatus, rfUserHeight));
  QTest::mousePress(viewport, Qt::LeftButton, {}, start);
  QMouseEvent down(QEvent::MouseMove, QPoint(100, 130), viewport->mapToGlobal(QPoint(100, 130)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &down);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(100, 130));
  EXPECT_EQ(form.Grid->rowHeight(0), 130);
  EXPECT_TRUE(HasRowFlag(tree.Nodes[0].RowStatus, rfUserHeight));
  // measuring keeps it ...
  form.Grid->InvalidateAround(0, 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Grid->MeasureTimer().isActive(); }, 3000));
  EXPECT_EQ(form.Grid->rowHeight(0), 130);
  // ... until a column is resized
  form.Grid->AfterColumnResize(1);
  EXPECT_EQ(form.Grid->rowHeight(0), 94);
  EXPECT_FALSE(HasRowFlag(tree.Nodes[0].RowStatus, rfUserHeight));

  // bad input: a row height asked of a row without a result
  EXPECT_FALSE(form.Grid->UserResizeRow(999, 50));
}

// A row the program made current (a saved item) stays in sight while rows
// above it grow to their measured heights; once the user has scrolled away
// on his own, growing rows leave the view where he put it.
TEST_F(GridDrawingTest, TheCurrentRowStaysInSightAsRowsAboveGrowUntilTheUserScrollsAway) {
  TDrawingGridForm form;
  auto wrap = Bind(form, Rows(30), ldtable0, {"Název", "Kód", "Poznámka"}, {200, 80, 150}, {560, 380});
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Grid->MeasureTimer().isActive(); }, 3000));
  TGridView* grid = form.Grid;
  const auto wholly = [grid](int row) {
    const int top = grid->rowViewportPosition(row);
    return top >= 0 && top + grid->rowHeight(row) <= grid->viewport()->height();
  };
  // the last row wholly in sight becomes current, as a saved item does
  int last = 0;
  while (last + 1 < wrap->rowCount() && wholly(last + 1)) ++last;
  ASSERT_GT(last, 3);
  wrap->SelectNode(wrap->NodeOfRow(last));
  ASSERT_EQ(grid->currentIndex().row(), last);
  const auto growAbove = [&](int below) {
    TGridTree& tree = *wrap->Tree();
    for (int row = 0; row < below; ++row) {
      tree.Nodes[wrap->NodeOfRow(row)].RowStatus |= 1 << rfSheets;  // 94 px
      grid->InvalidateAround(wrap->NodeOfRow(row), 1);
    }
    return QTest::qWaitFor([&] { return !grid->MeasureTimer().isActive(); }, 3000);
  };
  ASSERT_TRUE(growAbove(last));
  EXPECT_EQ(grid->rowHeight(0), 94);
  EXPECT_TRUE(wholly(last)) << "the current row went out of sight";

  // the wheel takes the user to the top: rows growing now leave him there
  for (int i = 0; i < 20 && grid->verticalScrollBar()->value() > 0; ++i) {
    QWheelEvent wheel(QPointF(50, 50), grid->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->viewport(), &wheel);
  }
  ASSERT_EQ(grid->verticalScrollBar()->value(), 0);
  TGridTree& tree = *wrap->Tree();
  for (int row = 0; row < 3; ++row) {
    tree.Nodes[wrap->NodeOfRow(row)].RowStatus = 1 << rfTall;  // 139 px
    grid->InvalidateAround(wrap->NodeOfRow(row), 1);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return !grid->MeasureTimer().isActive(); }, 3000));
  EXPECT_EQ(grid->rowHeight(0), 139);
  EXPECT_EQ(grid->verticalScrollBar()->value(), 0) << "the view was pulled back to the current row";
}

TEST_F(GridDrawingTest, FitColumnsShrinksTheFirstColumnForTheLast) {
  TDrawingGridForm form;
  auto wrap = Bind(form, Rows(10), ldtable0, {"Název", "Kód", "Poznámka k položce"}, {200, 80, 100}, {420, 300});
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.Grid->SetAutoSizeMode(1);
  const int wanted = form.Grid->LastColumnWantedWidth();
  const int least = static_cast<int>(std::lrint(0.7 * wanted));
  const int client = form.Grid->viewport()->width();
  // the last column's left edge + 70 % of its wanted width - 10 lies inside
  // the client width, but less than 70 % remains
  const int first = client - 80 - least + 5;
  ASSERT_GT(first, 20);
  form.Grid->setColumnWidth(0, first);
  form.Grid->setColumnWidth(1, 80);
  form.Grid->SetAutoSizeMode(0);
  EXPECT_EQ(form.Grid->columnWidth(0), first - 10);
  EXPECT_GE(form.Grid->columnWidth(2), client - (first - 10) - 80 - 1);  // the last takes the rest
  // a wide first column: the last does not fit and nothing shrinks
  form.Grid->SetAutoSizeMode(1);
  form.Grid->setColumnWidth(0, client);
  form.Grid->SetAutoSizeMode(0);
  EXPECT_EQ(form.Grid->columnWidth(0), client);
  EXPECT_FALSE(form.Grid->horizontalHeader()->stretchLastSection());
  // no rows: narrow columns get 90 px
  TDrawingGridForm empty;
  auto none = Bind(empty, Rows(0), ldtable0, {"A", "B", "C"}, {40, 40, 40}, {600, 300});
  empty.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&empty));
  empty.Grid->SetAutoSizeMode(0);
  EXPECT_EQ(empty.Grid->columnWidth(0), 90);
  EXPECT_EQ(empty.Grid->columnWidth(1), 90);
}

TEST_F(GridDrawingTest, SearchHits) {
  TDrawingGridForm form;
  auto wrap =
      Bind(form, Rows(6, 0, 0, {}, {"ID", "nazev", "kod", "bl"}), ldtable0, {"Název", "Kód", "BL"}, {200, 80, 150});
  wrap->SetSearchColumns({0, 2});
  wrap->SearchText = SearchNormalText("ACET");
  const int node = wrap->FindNodeByID(3800004);  // "Acetylen 4"
  struct Case {
    int Column;
    QString Text;
    bool WholeWords;
    int Start;
  };
  const Case cases[] = {
      {0, "Acetylen 4", false, 0},        // the first hit, case and accents aside
      {0, "Kyselina ÁCETová", false, 9},  // the normalised text keeps the positions
      {0, "Toluen", false, -1},           // no hit
      {1, "acetát", false, -1},           // a column not searched
      {2, "acetát 4", false, -1},         // the "bl" column is never marked
      {0, "Acetylen acet", true, -1},     // whole words: the first occurrence must be one ...
      {0, "Acetylen", true, -1},          // ... else none at all
  };
  for (const Case& c : cases) {
    wrap->WholeWords = c.WholeWords;
    const TSearchHit hit = FindSearchHit(*wrap, node, c.Column, c.Text);
    EXPECT_EQ(hit.Start, c.Start) << c.Text.toStdString();
    if (hit.Start >= 0) {
      EXPECT_EQ(hit.Length, 4);
    }
  }
  wrap->WholeWords = true;
  EXPECT_EQ(FindSearchHit(*wrap, node, 0, "acet Acetylen").Start, 0);
  wrap->SearchText.clear();
  EXPECT_EQ(FindSearchHit(*wrap, node, 0, "Acetylen").Start, -1);
}

// Stripes follow the display order whatever the search hid; marked rows
// keep their colour; a themed grid with fixed columns and a search on screen.
TEST_F(GridDrawingTest, ThemedGridWithMarkedRowsHitsAndFixedColumns) {
  TDrawingGridForm form;
  auto wrap = Bind(form, Rows(40), ldtable0, {"Název", "Kód", "Poznámka"}, {190, 70, 160}, {560, 380});
  TGridTree& tree = *wrap->Tree();
  for (int node : {3, 9}) tree.Nodes[node].RowStatus |= 1 << rfMarked;  // "Acetylen 4", "Acetylen 10"
  form.Grid->SetFixedColumns(1);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // the search keeps the rows with "acet": names "Aceton ..", "Acetylen .." and every note "acetát"
  wrap->SetSearchColumns({0});
  wrap->SetSearchText("acet");
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.Grid->model()->rowCount() < 40; }, 3000));
  const int shown = form.Grid->model()->rowCount();
  ASSERT_GE(shown, 3);
  // rows hidden between the shown ones: the stripes still alternate
  EXPECT_GT(wrap->NodeOfRow(1) - wrap->NodeOfRow(0), 1);
  for (int row = 0; row < shown; ++row) {
    const int node = wrap->NodeOfRow(row);
    const TColor expected = HasRowFlag(tree.Nodes[node].RowStatus, rfMarked) ? wrap->Colors.Marked
                            : row % 2 == 0                                   ? wrap->Colors.FirstLine
                                                                             : wrap->Colors.SecondLine;
    EXPECT_EQ(RowBackground(*wrap, node, row), expected) << row;
  }
  // painted: the right end of the note column shows the row's colour
  form.Grid->selectionModel()->clearSelection();
  form.Grid->setCurrentIndex(QModelIndex());
  QApplication::processEvents();
  const QImage image = form.Grid->viewport()->grab().toImage();
  const int x = form.Grid->columnViewportPosition(2) + form.Grid->columnWidth(2) - 6;
  for (int row = 0; row < std::min(shown, 6); ++row) {
    const int y = form.Grid->rowViewportPosition(row) + form.Grid->rowHeight(row) / 2;
    const int node = wrap->NodeOfRow(row);
    EXPECT_EQ(image.pixelColor(x, y).rgb() & 0xFFFFFF, ToQColor(RowBackground(*wrap, node, row)).rgb() & 0xFFFFFF)
        << row;
  }
  // a marked row among the hits keeps the marked colour, its hit drawn on it
  int markedRow = -1;
  for (int row = 0; row < shown; ++row)
    if (HasRowFlag(tree.Nodes[wrap->NodeOfRow(row)].RowStatus, rfMarked)) markedRow = row;
  ASSERT_GE(markedRow, 0);
  const int markedNode = wrap->NodeOfRow(markedRow);
  EXPECT_GE(FindSearchHit(*wrap, markedNode, 0, wrap->CellText(markedNode, 0)).Start, 0);
  // the hit of an unmarked row is drawn on the search colour
  int plainRow = 0;
  while (HasRowFlag(tree.Nodes[wrap->NodeOfRow(plainRow)].RowStatus, rfMarked)) ++plainRow;
  const QImage fixed = form.Grid->FixedView()->viewport()->grab().toImage();
  bool searchColour = false;
  const int y = form.Grid->rowViewportPosition(plainRow) + form.Grid->rowHeight(plainRow) / 2;
  for (int px = 0; px < 60 && !searchColour; ++px)
    searchColour = (fixed.pixelColor(px, y).rgb() & 0xFFFFFF) == (ToQColor(wrap->Colors.Search).rgb() & 0xFFFFFF);
  EXPECT_TRUE(searchColour);
  // the separator after the fixed column
  const int sx = form.Grid->FixedView()->columnWidth(0) - 2;
  EXPECT_EQ(fixed.pixelColor(sx, y).rgb() & 0xFFFFFF, ToQColor(wrap->Colors.Fixed).rgb() & 0xFFFFFF);

  wrap->SelectNode(wrap->NodeOfRow(std::min(3, shown - 1)));
  QApplication::processEvents();
  EXPECT_TRUE(SaveScreenshot(&form, "grid-theme"));
}

// A row's text stays readable whatever the mouse and the selection do: a
// hovered row keeps its colours, and a selected marked row is not written in
// the marked rows' white on the light selection.
TEST_F(GridDrawingTest, HoveredAndSelectedMarkedRowsStayReadable) {
  TDrawingGridForm form;
  auto wrap = Bind(form, Rows(12), ldtable0, {"Název", "Kód", "Poznámka"}, {190, 70, 160}, {560, 380});
  wrap->IsFileTable = true;
  TGridTree& tree = *wrap->Tree();
  tree.Nodes[1].RowStatus |= 1 << rfMarked;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QAbstractItemDelegate* delegate = form.Grid->itemDelegate();
  ASSERT_TRUE(delegate);
  const auto lightness = [](QColor c) { return c.lightness(); };
  struct Case {
    int Row;
    QStyle::State State;
    TColor Background;
    bool Narrowed;  // the owner moves the text right, as the sheet column does for its labels
  };
  const Case cases[] = {
      {1, QStyle::State_MouseOver, wrap->Colors.Marked, false},
      {2, QStyle::State_MouseOver, RowBackground(*wrap, wrap->NodeOfRow(2), 2), false},
      {1, QStyle::State_Selected, wrap->Colors.Selected, false},
      {2, QStyle::State_Selected, wrap->Colors.Selected, false},
      {1, QStyle::State_Selected, wrap->Colors.Selected, true},
  };
  bool narrow = false;
  form.Grid->ChainedPaintText = [&narrow](QStyleOptionViewItem& option, const QModelIndex&) {
    if (narrow) option.rect.setLeft(option.rect.left() + 40);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Row << " " << static_cast<int>(c.State) << " " << c.Narrowed);
    narrow = c.Narrowed;
    const QModelIndex index = form.Grid->model()->index(c.Row, 2);
    QStyleOptionViewItem option;
    option.initFrom(form.Grid->viewport());
    option.rect = QRect(0, 0, 160, 23);
    option.widget = form.Grid;
    option.showDecorationSelected = true;  // as the grid asks for its rows
    option.state |= QStyle::State_Enabled | QStyle::State_Active | c.State;
    QImage image(160, 23, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
      QPainter painter(&image);
      delegate->paint(&painter, option, index);
    }
    const QColor background = ToQColor(c.Background);
    EXPECT_EQ(image.pixelColor(150, 3).rgb() & 0xFFFFFF, background.rgb() & 0xFFFFFF);
    EXPECT_EQ(image.pixelColor(3, 3).rgb() & 0xFFFFFF, background.rgb() & 0xFFFFFF) << "the cell's left edge";
    // the text's darkest or lightest stroke stands well apart from the background
    int contrast = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < 100; ++x)
        contrast = std::max(contrast, std::abs(lightness(image.pixelColor(x, y)) - lightness(background)));
    EXPECT_GT(contrast, 100);
  }
  narrow = false;
  // as the user sees it: the marked row selected, the mouse over the next one
  wrap->SelectNode(wrap->NodeOfRow(1));
  QTest::mouseMove(form.Grid->viewport(),
                   QPoint(form.Grid->columnViewportPosition(1) + 10, form.Grid->rowViewportPosition(2) + 5));
  QTest::qWait(50);
  EXPECT_TRUE(SaveScreenshot(&form, "grid-selected-marked-row"));
}

}  // namespace
}  // namespace ulvek::test
