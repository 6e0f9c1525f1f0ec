// The grid's sizes: row heights measured lazily by a timer (exactly up to
// 3000 rows, estimated from characters per line above), rows made taller by
// the user, the columns fitted to the window, and the theme's colours.

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <cmath>

#include "controls/Colors.h"
#include "controls/ControlRegistry.h"
#include "data/base/LogDropped.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "platform/ProcessMessages.h"
#include "views/widgets/GridDrawing.h"
#include "views/widgets/GridView.h"

namespace ulvek {

namespace {

// Row heights are filled in by a timer pass: a stored node height of 0 marks a row still to be
// measured, MeasureTick walks the rows, MeasureItem takes the tallest cell, and SetRowHeight
// writes the result to the node and to the vertical header. Column widths feed this, since a
// narrower column wraps more text, so AfterColumnResize refreshes the estimates and starts the
// timer again. The mouse handlers share the press position, the pressed index and the resized row
// between press, move and release. Width changes made by FitColumns are kept apart from the user's
// by fitting_.
constexpr int kExactRows = 3000;       // up to this many rows every cell is measured
constexpr int kEstimatedRows = 10000;  // up to this many every column is estimated
constexpr int kMeasureEvery = 3000;    // measure calls between two message passes
// A timer still on the armed interval spends its first tick on switching to the longer one, so
// measuring begins about 433 ms after the start.
constexpr int kArmedInterval = 100, kMeasureInterval = 333;

std::vector<RawUTF8> FieldNamesOf(const TVgWrap& binding) {
  std::vector<RawUTF8> names;
  for (int c = 0; c < binding.columnCount(); ++c) names.push_back(binding.ColumnFieldName(c));
  return names;
}

}  // namespace

// --- colours --------------------------------------------------------------------

bool TGridView::IsLastFixedColumn(int column) const {
  const int count = model() ? model()->columnCount() : 0;
  return column == count - 1 || column + 1 >= fixed_;
}

// The toolkit's shared data comes first, then the separate state object, and the built-in colours
// remain when neither is there.
void TGridView::ApplyTheme() {
  TUlvekColors theme = BuiltInColors();
  if (TAllData* all = ToolkitAllData(); all && all->State) theme = all->State->GetActiveColors();
  else if (tState* s = GetState()) theme = s->GetActiveColors();
  SetColors(TGridColors::FromTheme(theme));
}

void TGridView::SetColors(const TGridColors& colors) {
  if (binding_) binding_->Colors = colors;
  QPalette p = palette();
  p.setColor(QPalette::Active, QPalette::Highlight, ToQColor(colors.Selected));
  // Qt draws windows without focus from the Inactive group, so selected rows show the lightened
  // shade there.
  p.setColor(QPalette::Inactive, QPalette::Highlight, ToQColor(LightenColor(colors.Selected, 5)));
  p.setColor(QPalette::HighlightedText, ToQColor(colors.SelectedFont));
  p.setColor(QPalette::Text, ToQColor(colors.Font[1]));
  p.setColor(QPalette::Base, ToQColor(colors.FirstLine));
  p.setColor(QPalette::Window, ToQColor(colors.Header));
  p.setColor(QPalette::WindowText, ToQColor(colors.HeaderFont));
  setPalette(p);
  frozen_->setPalette(p);
  viewport()->update();
  horizontalHeader()->viewport()->update();
}

void TGridView::ApplyGridOptions() {
  setAutoScroll(true);
  setEditTriggers(NoEditTriggers);
  setShowGrid(true);
  setGridStyle(Qt::SolidLine);
  setSelectionBehavior(SelectRows);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  if (binding_) {
    binding_->SetCheckBoxes(true);
    binding_->VariableHeights = true;
    // A row is chosen only when there is no current index, so applying the options again keeps the
    // user's row.
    if (!currentIndex().isValid() && binding_->rowCount() > 0) binding_->SelectNode(binding_->NodeOfRow(0));
  }
  horizontalHeader()->setFont(font());
  horizontalHeader()->setVisible(true);
  horizontalHeader()->setSectionsClickable(true);
  SetAutoSizeMode(2);
}

// --- row heights ----------------------------------------------------------------------

int TGridView::RowHeightForFlags(uint8_t flags, int defaultHeight, const std::vector<RawUTF8>& fieldNames) {
  // The first matching flag wins, so the order of these tests matters: pictograms with sheets give
  // 28, pictograms alone 53, and sheets alone 94.
  if (HasRowFlag(flags, rfPictograms)) return HasRowFlag(flags, rfSheets) ? 28 : 53;
  if (HasRowFlag(flags, rfSheets)) return 94;
  if (HasRowFlag(flags, rfTall)) return 139;
  // The search starts at the second field, and the min keeps the start inside an empty list. With
  // a default height of 30, a double-height row that has such a field gets 56, and an ordinary row
  // gets 22.
  if (HasRowFlag(flags, rfDoubleHeight) && std::find(fieldNames.begin() + std::min<size_t>(1, fieldNames.size()),
                                                     fieldNames.end(), "bl") != fieldNames.end())
    return 2 * defaultHeight - 4;
  return defaultHeight - 8;
}

int TGridView::DefaultRowHeight() const { return verticalHeader()->defaultSectionSize(); }

// The height comes in as the row's present one and is overwritten only on success; each early
// return leaves it alone. The row count picks the method: up to 3000 rows each cell is measured,
// up to 10000 each is estimated, and beyond that only the last column is.
void TGridView::MeasureItem(int node, int& height) {
  if (!binding_ || binding_->Suspended) return;
  // Call 3001 lets waiting messages run and starts the count again, so a long pass does not freeze
  // the window. The tree and its row count are read after this point, because a message handler
  // may have changed them.
  if (++binding_->MeasureCalls > kMeasureEvery) {
    ProcessMessages();
    binding_->MeasureCalls = 0;
    if (!binding_) return;
  }
  try {
    TGridTree& tree = *binding_->Tree();
    if (node < 0 || node >= tree.RootNodeCount()) return;
    const int rows = tree.RootNodeCount();
    const int columns = binding_->columnCount();
    const int defaultHeight = DefaultRowHeight();
    if (rows <= kExactRows) {
      int h;
      if (binding_->VariableHeights) {
        h = height;
        // The hook's height is final only for a row the user sized. Other rows start again from
        // their flags, which are read after the hook has run, so a flag it sets still counts.
        if (binding_->OnMeasureItem) binding_->OnMeasureItem(node, h);
        if (HasRowFlag(tree.Nodes[node].RowStatus, rfUserHeight)) {
          height = h;
          return;
        }
        h = RowHeightForFlags(tree.Nodes[node].RowStatus, defaultHeight, FieldNamesOf(*binding_));
      } else {
        h = defaultHeight;
      }
      // The tallest cell decides. With a default height of 30 the flags give 22, but a cell with
      // short text returns 30, so one such cell already lifts the row to 30.
      for (int c = 0; c < columns; ++c) h = std::max(h, CellTextHeight(node, c, QString()));
      height = h;
    } else if (rows <= kEstimatedRows) {
      if (!binding_->NodeHasTable(node)) return;
      int h = defaultHeight;
      for (int c = 0; c < columns; ++c) h = std::max(h, EstimatedCellHeight(node, c));
      height = h;
    } else if (binding_->Captions.size() >= 2) {
      height = EstimatedCellHeight(node, columns - 1);
    }
  } catch (...) {
    LogDroppedException("measuring a grid row");  // the height stays as it was
  }
}

// A negative column stands for the whole viewport width. An empty text is looked up from the
// binding, so callers pass one only when they already have it.
int TGridView::CellTextHeight(int node, int column, const QString& text) {
  const int defaultHeight = DefaultRowHeight();
  try {
    const int width = (column < 0 ? viewport()->width() : columnWidth(column)) - 18;
    if (width < 0) return defaultHeight;
    QString t = text;
    if (t.isEmpty() && binding_) t = binding_->CellText(node, column);
    // Short text skips the costly font measuring by reckoning 6 pixels a character: in a column
    // 200 wide, 182 remain, and 30 characters need 180, so the default height is returned.
    if (t.size() * 6 < width && width > 6) return defaultHeight;
    // The huge rectangle height leaves only the width to limit the text, so the result shows how
    // far it wraps downwards.
    const QRect r = fontMetrics().boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, t);
    const int mw = r.width(), mh = r.height();
    if (mw == width) return mh;
    if (mh == 0 || mw == 0) return defaultHeight;
    if (mw > width) {
      // a word longer than the column
      if (t.contains(QLatin1Char(' '))) return mh;
      // A single long word is not wrapped by the measuring, so its lines are worked out: 250
      // pixels in a width of 100 gives 1 + 3, four times the measured height.
      return mh * (1 + (mw + width - 1) / std::max(1, width));
    }
    // Text that came out narrower than the column has its height scaled up: 32 high and 160 wide
    // in a width of 182 gives 36.
    return static_cast<int>(std::lrint(static_cast<double>(mh) * width / mw));
  } catch (...) {
    return 21;
  }
}

int TGridView::EstimatedCellHeight(int node, int column) {
  const int defaultHeight = DefaultRowHeight();
  if (column < 0 || !binding_) return defaultHeight;
  // The table is filled on first need and then reused until ComputeCharsPerLine runs again, so
  // each estimate is only a lookup and a division.
  if (binding_->ColumnCharsPerLine.empty()) ComputeCharsPerLine(column);
  const auto& perLine = binding_->ColumnCharsPerLine;
  QString text;
  const TGridTree& tree = *binding_->Tree();
  // The text comes from the cheapest source that fits: a row already prepared for display, then
  // above 10000 rows what KnownCellText returns, and otherwise the full cell text.
  if (const QString* shown =
          node >= 0 && node < tree.RootNodeCount() ? FindDataShowRow(tree.Nodes[node].Data, column) : nullptr)
    text = *shown;
  else if (tree.RootNodeCount() > kEstimatedRows) text = binding_->KnownCellText(node, column);
  else text = binding_->CellText(node, column);
  const int chars = column < static_cast<int>(perLine.size()) ? perLine[column] : 0;
  if (chars <= 0 || text.size() <= chars) return defaultHeight;
  // One line is added to the whole division: 60 characters at 40 a line give 2 lines, or 60 pixels
  // at a default height of 30. A text of 95 characters gives 90, which is over 80, so it is
  // measured properly instead.
  const int h = (static_cast<int>(text.size()) / chars + 1) * defaultHeight;
  return h > 80 ? CellTextHeight(node, column, text) : h;
}

// The column only has to be a valid one; the widths of all columns are worked out again whichever
// is passed. Grids below 3000 rows return early, as their cells are measured exactly.
void TGridView::ComputeCharsPerLine(int column) {
  if (!binding_ || binding_->Tree()->RootNodeCount() < kExactRows) return;
  auto& perLine = binding_->ColumnCharsPerLine;
  const int count = binding_->columnCount();
  // Entries start at 0, which EstimatedCellHeight reads as unknown and answers with the default
  // height.
  if (perLine.empty()) perLine.assign(std::max<qsizetype>(count, binding_->Captions.size()), 0);
  if (column < 0 || column >= count) return;
  int w = fontMetrics().horizontalAdvance(QStringLiteral("Xy"));
  if (w == 0) w = 11;
  // The sample is two characters wide, hence the doubling: a column of 200 with a sample of 13
  // holds 15 pairs, so 30 characters. The least value of 1 keeps the later division away from
  // zero.
  for (int c = 0; c < count && c < static_cast<int>(perLine.size()); ++c)
    perLine[c] = std::max(1, columnWidth(c) / w * 2);
}

void TGridView::StartMeasuring() {
  if (!binding_) return;
  // Starting a running QTimer would begin its interval anew, so frequent calls could put the tick
  // off again and again.
  if (!measureTimer_.isActive()) measureTimer_.start();
}

// The caller must pass a valid node with a binding in place. The node's height is stored first, so
// a node without a visible row also counts as measured.
void TGridView::SetRowHeight(int node, int height) {
  TGridTree& tree = *binding_->Tree();
  tree.Nodes[node].Height = height;
  const int row = binding_->RowOfNode(node);
  if (row < 0 || verticalHeader()->sectionSize(row) == height) return;
  verticalHeader()->resizeSection(row, height);
  customHeights_.push_back(row);
}

// Holds back header repaints while many rows change height. The former states are remembered, so a
// batch inside another one leaves updates off until the outer one ends.
TGridView::TRowHeightBatch::TRowHeightBatch(TGridView* grid)
    : grid_(grid),
      main_(grid->verticalHeader()->updatesEnabled()),
      fixed_(grid->frozen_->verticalHeader()->updatesEnabled()) {
  grid->verticalHeader()->setUpdatesEnabled(false);
  grid->frozen_->verticalHeader()->setUpdatesEnabled(false);
}

TGridView::TRowHeightBatch::~TRowHeightBatch() {
  if (!grid_) return;
  grid_->verticalHeader()->setUpdatesEnabled(main_);
  grid_->frozen_->verticalHeader()->setUpdatesEnabled(fixed_);
  grid_->viewport()->update();
  grid_->frozen_->viewport()->update();
}

void TGridView::MeasureTick() {
  if (!binding_ || binding_->LD == ldEccs) {
    measureTimer_.stop();  // the substance catalogue keeps one height
    return;
  }
  if (measureTimer_.interval() == kArmedInterval) {
    measureTimer_.setInterval(kMeasureInterval);
    return;
  }
  measureTimer_.setInterval(kMeasureInterval);
  const auto escape = [this] { return binding_->Host && binding_->Host->LastKey() == TVgWrap::kEscape; };
  // While the data is loading the timer keeps ticking and looks again; only a stop request ends
  // it.
  if (!binding_->DataReady) {
    if (binding_->Stopping) measureTimer_.stop();
    return;
  }
  if (binding_->Stopping || escape()) {
    measureTimer_.stop();
    return;
  }
  TGridTree& tree = *binding_->Tree();
  // Measuring is put off, not given up: the timer stays active, and the next tick tries again once
  // the window rests and the tree is no longer updating.
  if (!binding_->MeasureAllowed || tree.Updating()) return;
  const int rows = binding_->rowCount();
  if (rows == 0) {
    measureTimer_.stop();
    return;
  }
  if (!binding_->NodeHasTable(binding_->NodeOfRow(0))) return;
  // MeasureItem can run waiting messages, and one of them may destroy this grid, so the loop
  // checks this pointer before it touches a member again.
  QPointer<TGridView> self(this);
  {
    // rows above that grow must not push the user's row out of sight, also
    // when the pass stops half-way for new data
    struct TKeepCurrent {
      QPointer<TGridView> Grid;
      ~TKeepCurrent() {
        if (Grid) Grid->KeepCurrentInView();
      }
    } keep{self};
    // Declared after keep and so destroyed before it: header updates are back on by the time the
    // current row is scrolled into view.
    TRowHeightBatch batch(this);
    // The row count is read again on each turn, because messages handled during measuring can
    // shorten the list.
    for (int row = 0; row < rows && row < binding_->rowCount(); ++row) {
      const int node = binding_->NodeOfRow(row);
      // Rows with a height are skipped, so a pass that was broken off goes on with the rows still
      // missing.
      if (node < 0 || tree.Nodes[node].Height != 0) continue;
      int height = verticalHeader()->sectionSize(row);
      MeasureItem(node, height);
      if (!self || !binding_) return;
      // The height must not be stored as 0, or the row would look unmeasured and be taken again on
      // each pass.
      SetRowHeight(node, std::max(1, height));
      if (escape()) {
        measureTimer_.stop();
        return;
      }
      // New data ends this pass but not the timer, which comes back for the remaining rows.
      if (!binding_->DataReady || tree.Updating()) return;
    }
  }
  measureTimer_.stop();
}

// A count of 1 resets only the node's own row. A count of 3 at row 10 resets rows 10 to 12 below
// and 9 to 7 above, cut off at the ends of the list.
void TGridView::InvalidateAround(int node, int count) {
  if (!binding_ || binding_->rowCount() == 0) return;
  const int row = binding_->RowOfNode(node);
  if (row < 0) return;
  TGridTree& tree = *binding_->Tree();
  for (int r = row; r < binding_->rowCount() && r < row + count; ++r) tree.Nodes[binding_->NodeOfRow(r)].Height = 0;
  if (count != 1)
    for (int r = row - 1; r >= 0 && r >= row - count; --r) tree.Nodes[binding_->NodeOfRow(r)].Height = 0;
  viewport()->update();
  StartMeasuring();
}

bool TGridView::UserResizeRow(int row, int height) {
  if (!binding_) return false;
  const int node = binding_->NodeOfRow(row);
  if (node < 0) return false;
  TGridNode& n = binding_->Tree()->Nodes[node];
  // The row may not go below the height its flags ask for: at a default of 30 an ordinary row
  // refuses anything under 22 and false is returned.
  if (height < RowHeightForFlags(n.RowStatus, DefaultRowHeight(), FieldNamesOf(*binding_))) return false;
  // The flag is a bit number, hence the shift. It tells MeasureItem to keep this height instead of
  // working one out from the text.
  n.RowStatus |= 1 << rfUserHeight;
  SetRowHeight(node, height);
  return true;
}

// Finds the row whose bottom edge lies near y. For a row from 100 to 130, y values 127 to 129 are
// caught by the first test and 130 to 133 by the second, which also works below the last row.
// Elsewhere the result is -1.
int TGridView::RowEdgeAt(int y) const {
  const int below = rowAt(y);
  if (below >= 0 && rowViewportPosition(below) + rowHeight(below) - y <= 3) return below;
  const int above = rowAt(y - 4);
  if (above >= 0 && above != below) {
    const int bottom = rowViewportPosition(above) + rowHeight(above);
    if (y >= bottom && y - bottom <= 3) return above;
  }
  return -1;
}

void TGridView::mousePressEvent(QMouseEvent* e) {
  dragHold_.stop();
  if (e->button() == Qt::LeftButton) {
    pressHeld_.start();
    pressAt_ = e->position().toPoint();
    pressedIndex_ = indexAt(pressAt_);
  }
  if (binding_ && binding_->IsFileTable && e->button() == Qt::LeftButton) {
    const int row = RowEdgeAt(e->position().toPoint().y());
    // A press on an edge starts a resize and is not passed on, so the base class neither changes
    // the selection nor prepares a drag.
    if (row >= 0) {
      resizingRow_ = row;
      e->accept();
      return;
    }
  }
  QTableView::mousePressEvent(e);
}

void TGridView::mouseMoveEvent(QMouseEvent* e) {
  const int y = e->position().toPoint().y();
  if (resizingRow_ >= 0) {
    // a height below the row's least one is refused: the row stays
    UserResizeRow(resizingRow_, y - rowViewportPosition(resizingRow_));
    e->accept();
    return;
  }
  if (binding_ && binding_->IsFileTable && e->buttons() == Qt::NoButton) {
    if (RowEdgeAt(y) >= 0) viewport()->setCursor(Qt::SplitVCursor);
    else if (ChainedOverLink && ChainedOverLink(e->position().toPoint())) viewport()->setCursor(Qt::PointingHandCursor);
    else viewport()->unsetCursor();
  }
  // a drag held back until the button has been held long enough: the row
  // under the press stays the dragged one meanwhile
  if (dragHoldMs_ > 0 && state() == DraggingState && (e->buttons() & Qt::LeftButton) && pressHeld_.isValid() &&
      pressHeld_.elapsed() < dragHoldMs_ &&
      (e->position().toPoint() - pressAt_).manhattanLength() > QApplication::startDragDistance()) {
    // The timer gets only the time still missing: a hold of 500 ms with 180 elapsed leaves 320.
    // Further moves do not restart it.
    if (!dragHold_.isActive()) dragHold_.start(static_cast<int>(dragHoldMs_ - pressHeld_.elapsed()));
    e->accept();
    return;
  }
  // held long enough: this move may start the drag, and the hold's timer,
  // late on a busy machine, must not start a second one inside it
  dragHold_.stop();
  QTableView::mouseMoveEvent(e);
}

void TGridView::DragHoldOver() {
  // The button may have been released or a drag begun before the timer fired, so the state is
  // checked again here.
  if (dragRunning_ || state() != DraggingState || !(QApplication::mouseButtons() & Qt::LeftButton)) return;
  startDrag(model() ? model()->supportedDragActions() : Qt::CopyAction);
  // startDrag returns only when the drag is over, and the view would otherwise remain in its
  // dragging state.
  setState(NoState);
}

void TGridView::mouseReleaseEvent(QMouseEvent* e) {
  dragHold_.stop();
  if (resizingRow_ >= 0) {
    // The base class never saw the press of a resize, so the release is kept from it as well.
    resizingRow_ = -1;
    e->accept();
    return;
  }
  QTableView::mouseReleaseEvent(e);
}

void TGridView::wheelEvent(QWheelEvent* e) {
  QTableView::wheelEvent(e);
  viewport()->update();
}

bool TGridView::eventFilter(QObject* watched, QEvent* e) {
  if (watched == watchedHost_ && (e->type() == QEvent::Move || e->type() == QEvent::Resize)) HostMoved();
  return QTableView::eventFilter(watched, e);
}

void TGridView::HostMoved() {
  if (!binding_) return;
  // a user move or resize: no measuring until it has rested a moment
  binding_->MeasureAllowed = false;
  binding_->SizeMoveDone = false;
  // Each further move or resize restarts the wait, while MeasureTick returns early as long as
  // MeasureAllowed is off.
  hostMoveDebounce_.start();
}

// --- columns ---------------------------------------------------------------------------

int TGridView::CaptionWidth(int column) const {
  const QString caption = model() ? model()->headerData(column, Qt::Horizontal).toString() : QString();
  return horizontalHeader()->fontMetrics().horizontalAdvance(caption) + 15;
}

void TGridView::ColumnResizedByUser(int column) {
  if (fitting_ || !binding_) return;
  if (!(QApplication::mouseButtons() & Qt::LeftButton)) return;  // the program's own resizes
  // Widths still change during the drag, so heights measured now would be wasted;
  // AfterColumnResize starts the timer again.
  measureTimer_.stop();
  resizedColumn_ = column;
  columnResizeDone_.start();
}

void TGridView::AfterColumnResize(int column) {
  if (!binding_ || column < 0) return;
  // Two column numbers are signals: 1000 stops after the header's height, and 1001 does the whole
  // job but does not start measuring. Both then stand in as column 0.
  const bool headerOnly = column == 1000, initial = column == 1001;
  if (headerOnly || initial) column = 0;
  const int count = binding_->columnCount();
  if (column >= count) return;
  // 1. the owner keeps the widths
  if (binding_->OnColumnWidths) {
    binding_->ColumnWidths.assign(count, 0);
    for (int c = 0; c < count; ++c) binding_->ColumnWidths[c] = columnWidth(c);
    binding_->OnColumnWidths(binding_->ColumnWidths);
  }
  // 2. characters per line for the estimates
  ComputeCharsPerLine(column);
  // 3. the header grows a line when a caption does not fit its column
  if (binding_->WrapCaptions) {
    bool narrow = false;
    for (int c = 0; c < count && !narrow; ++c) {
      // The check box needs 20 pixels more and the sort mark 15. A caption of 60 pixels needs 75,
      // or 90 when sorted, so a sorted column of 85 is too narrow, and one such column is enough
      // to make the header taller.
      int need = CaptionWidth(c);
      if (c == 0 && binding_->MultiCheck) need += 20;
      if (c == binding_->SortedColumn()) need += 15;
      narrow = columnWidth(c) < need;
    }
    const int height = DefaultRowHeight() + (narrow ? 20 : 0);
    if (horizontalHeader()->height() != height) {
      horizontalHeader()->setFixedHeight(height);
      // Both headers must have the same height, or the rows of the fixed columns would no longer
      // line up with the others.
      frozen_->horizontalHeader()->setFixedHeight(height);
    }
  }
  if (headerOnly) return;
  // 4. rows the user sized are measured again now
  if (binding_->IsFileTable) {
    TRowHeightBatch batch(this);
    TGridTree& tree = *binding_->Tree();
    for (int node = 0; node < tree.RootNodeCount(); ++node) {
      TGridNode& n = tree.Nodes[node];
      if (!HasRowFlag(n.RowStatus, rfUserHeight)) continue;
      // The flag goes first, since MeasureItem would otherwise return before looking at the text.
      n.RowStatus &= ~(1 << rfUserHeight);
      int height = n.Height;
      MeasureItem(node, height);
      SetRowHeight(node, std::max(1, height));
    }
  }
  if (binding_->AutoSizeMode == 0) FitColumns();
  if (!initial) StartMeasuring();
}

void TGridView::SetAutoSizeMode(int mode) {
  // The mode is stored before the switch because FitColumns does nothing unless it reads 0 there.
  if (binding_) binding_->AutoSizeMode = mode;
  switch (mode) {
    case 0:
      horizontalHeader()->setStretchLastSection(false);
      FitColumns();
      break;
    case 1: horizontalHeader()->setStretchLastSection(false); break;
    default: horizontalHeader()->setStretchLastSection(true); break;
  }
}

int TGridView::LastColumnWantedWidth() const {
  if (!binding_ || binding_->columnCount() == 0) return 0;
  const int last = binding_->columnCount() - 1;
  // The caption's own 15 pixels of margin are replaced by 55: a caption 65 wide gives 120, and a
  // "bl" column then asks for 180.
  int wanted = CaptionWidth(last) - 15 + 55;
  const RawUTF8 field = binding_->ColumnFieldName(last);
  if (binding_->IsFileTable && field == "ghs" && binding_->GHSSymbol) wanted = 90;
  if (binding_->IsFileTable && field == "adr" && binding_->ADRSymbol) wanted = 90;
  if (field == "bl") wanted = static_cast<int>(std::lrint(1.5 * wanted));
  return wanted;
}

void TGridView::FitColumns() {
  if (!binding_ || binding_->AutoSizeMode != 0) return;
  const int count = binding_->columnCount();
  if (count < 1) return;
  fitting_ = true;
  const int last = count - 1;
  int sum = 0;
  for (int c = 0; c < last; ++c) sum += columnWidth(c);
  const int wanted = LastColumnWantedWidth();
  const int client = viewport()->width();
  // The last column may shrink to 70 percent of its wish: 84 for a wish of 120.
  const int least = static_cast<int>(std::lrint(0.7 * wanted));
  if (client - sum < least) {
    // the last column's left edge is its predecessors' widths
    if (sum + least - 10 < client) {
      // A near miss is settled by taking 10 pixels from the first column. With 600 available and
      // 520 used, 80 is below 84, but 520 + 84 - 10 is 594, so the last column gets its 120.
      setColumnWidth(0, columnWidth(0) - 10);
      setColumnWidth(last, wanted);
    }
  } else {
    sum += wanted;
  }
  if (client >= sum) {
    // An empty grid gets columns of at least 90 pixels; with rows, the last column is stretched
    // over the free space instead.
    if (binding_->rowCount() == 0) {
      for (int c = 0; c < count; ++c)
        if (columnWidth(c) < 90) setColumnWidth(c, 90);
    } else {
      horizontalHeader()->setStretchLastSection(true);
      horizontalHeader()->viewport()->update();
    }
  } else {
    horizontalHeader()->setStretchLastSection(false);
  }
  fitting_ = false;
}

}  // namespace ulvek
