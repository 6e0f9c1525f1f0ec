#include "views/widgets/GridView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>

#include "controls/Colors.h"
#include "controls/ControlRegistry.h"
#include "controls/HtmlLabel.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekAppForm.h"
#include "controls/UlvekPanel.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "views/widgets/GridDrawing.h"

namespace ulvek {

TGridFormHost::TGridFormHost(TUlvekAppForm* form) : form_(form) {}

int TGridFormHost::LastKey() const { return form_ ? form_->LastKey : 0; }

void TGridFormHost::SetLastKey(int key) {
  if (form_) form_->LastKey = key;
}

void TGridFormHost::ShowSearchGlyph(bool on) {
  if (!form_ || !form_->StatusBar()) return;
  TLabelPanel* panel = form_->StatusBar()->GetPanel(2);
  if (!panel) return;
  panel->SetTyp(TLabelPanelTyp::lptHTML);
  if (!panel->HTML()) return;
  TUlvekColors colors;  // the active theme's
  if (TAllData* all = ToolkitAllData(); all && all->State) colors = all->State->GetActiveColors();
  panel->HTML()->SetText(on ? FormatGlyphHTML(QString(QChar(0xE16E)), colors.FontHeader, QStringLiteral("10"))
                            : QString());
}

// A row clicked or reached with the keys (the current row, selected with it)
// is the one the list's buttons act on; a current row merely set on focus is not.
static void GridFollowCurrentRow(const QTableView& view, TVgWrap* binding) {
  const QModelIndex current = view.currentIndex();
  if (!binding || !current.isValid() || !view.selectionModel() ||
      !view.selectionModel()->isRowSelected(current.row(), current.parent()))
    return;
  const int node = binding->NodeOfRow(current.row());
  TGridTree* tree = binding->Tree();
  if (node < 0 || node >= tree->RootNodeCount() || tree->FocusedNode == node) return;
  for (auto& n : tree->Nodes) n.Selected = false;
  tree->Nodes[static_cast<size_t>(node)].Selected = true;
  tree->FocusedNode = node;
}

static QItemSelectionModel::SelectionFlags OneSelectedRow(QItemSelectionModel::SelectionFlags command) {
  // Ctrl on the selected row would take the selection away: the row stays
  // current and the list's buttons act on it, unmarked
  if (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
    return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
  return command;
}

namespace {
// The fixed columns' view selects as the grid does (it shares the grid's
// selection): a click there with Shift or Ctrl must not select a range or a
// second row.
class TFixedColumnsView : public QTableView {
 public:
  using QTableView::QTableView;

 protected:
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override {
    return OneSelectedRow(QTableView::selectionCommand(index, event));
  }
};
}  // namespace

TGridView::TGridView(QWidget* parent) : QTableView(parent) {
  header_ = new TGridHeader(this, this);
  setHorizontalHeader(header_);
  delegate_ = new TGridDelegate(this, this);
  setItemDelegate(delegate_);
  setShowGrid(false);  // the cells draw the vertical lines, the rows their stripes
  setSelectionBehavior(SelectRows);
  setSelectionMode(SingleSelection);
  setWordWrap(true);
  setDragEnabled(true);
  setDragDropMode(DragOnly);
  setHorizontalScrollMode(ScrollPerPixel);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  verticalHeader()->setDefaultSectionSize(20);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setSortIndicatorShown(true);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(true);  // the last column takes the rest of the width
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TGridView::HeaderClicked);

  // the fixed columns: a second view over the same model on top of this one
  frozen_ = new TFixedColumnsView(this);
  frozen_->setHorizontalHeader(new TGridHeader(this, frozen_));
  frozen_->setItemDelegate(delegate_);
  frozen_->setShowGrid(false);
  frozen_->setFocusPolicy(Qt::NoFocus);
  frozen_->verticalHeader()->hide();
  frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  frozen_->horizontalHeader()->setHighlightSections(false);
  frozen_->horizontalHeader()->setSortIndicatorShown(true);
  frozen_->horizontalHeader()->setSectionsClickable(true);
  connect(frozen_->horizontalHeader(), &QHeaderView::sectionClicked, this, &TGridView::HeaderClicked);
  frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frozen_->setSelectionBehavior(SelectRows);
  frozen_->setSelectionMode(SingleSelection);
  frozen_->setWordWrap(true);
  frozen_->setStyleSheet(QStringLiteral("QTableView { border: none; }"));
  frozen_->hide();
  // the fixed columns scroll with the rows: the same range, the same place
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, frozen_->verticalScrollBar(), &QScrollBar::setRange);
  connect(frozen_->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, frozen_->verticalScrollBar(), &QScrollBar::setValue);
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
    if (section < fixed_) {
      frozen_->setColumnWidth(section, size);
      UpdateFrozenGeometry();
    }
  });
  connect(verticalHeader(), &QHeaderView::sectionResized, this,
          [this](int section, int, int size) { frozen_->setRowHeight(section, size); });
  // sizes: the measure timer, the host form's moves, the user's column resizes
  measureTimer_.setInterval(100);
  connect(&measureTimer_, &QTimer::timeout, this, &TGridView::MeasureTick);
  hostMoveDebounce_.setSingleShot(true);
  hostMoveDebounce_.setInterval(300);
  connect(&hostMoveDebounce_, &QTimer::timeout, this, [this] {
    if (!binding_) return;
    binding_->MeasureAllowed = true;
    binding_->SizeMoveDone = true;
    StartMeasuring();
  });
  dragHold_.setSingleShot(true);
  connect(&dragHold_, &QTimer::timeout, this, &TGridView::DragHoldOver);
  columnResizeDone_.setSingleShot(true);
  columnResizeDone_.setInterval(150);
  connect(&columnResizeDone_, &QTimer::timeout, this, [this] { AfterColumnResize(resizedColumn_); });
  connect(horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int section, int, int) { ColumnResizedByUser(section); });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), [this] { viewport()->update(); });
  // the user moving the scroll bar, also with the wheel, leaves the current
  // row where it goes
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { followCurrent_ = false; });
  connect(frozen_->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { followCurrent_ = false; });
  // a right click on a fixed column asks the grid's own menu, for the cell
  // under the pointer: the fixed columns lie over the grid's, row for row
  frozen_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(frozen_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    const QPoint global = frozen_->viewport()->mapToGlobal(pos);
    const QPoint at = viewport()->mapFromGlobal(global);
    if (contextMenuPolicy() == Qt::CustomContextMenu) {
      emit customContextMenuRequested(at);
      return;
    }
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, global);
    QApplication::sendEvent(viewport(), &request);
  });
  viewport()->setMouseTracking(true);
  ApplyTheme();
}

TGridView::~TGridView() {
  if (binding_) binding_->SetHostForm(nullptr);
}

QItemSelectionModel::SelectionFlags TGridView::selectionCommand(const QModelIndex& index, const QEvent* event) const {
  return OneSelectedRow(QTableView::selectionCommand(index, event));
}

void TGridView::SetBinding(TVgWrap* binding) {
  if (binding_) {
    disconnect(binding_, nullptr, this, nullptr);
    binding_->SetHostForm(nullptr);
  }
  binding_ = binding;
  setModel(binding);
  frozen_->setModel(binding);
  frozen_->setSelectionModel(selectionModel());
  if (!binding) return;
  if (auto* form = qobject_cast<TUlvekAppForm*>(window())) {
    host_ = std::make_unique<TGridFormHost>(form);
    binding->SetHostForm(host_.get());
  }
  ApplyBuiltColumnWidths();
  connect(binding, &TVgWrap::ColumnsBuilt, this, &TGridView::ApplyBuiltColumnWidths);
  connect(binding, &TVgWrap::WidenColumnsToCaptions, this, &TGridView::WidenColumnsToCaptions);
  connect(binding, &TVgWrap::NodeSelected, this, &TGridView::SelectNodeRow);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { GridFollowCurrentRow(*this, binding_); });
  connect(binding, &TVgWrap::RowsReordered, this, &TGridView::ApplyRowHeights);
  connect(binding, &QAbstractItemModel::modelReset, this, &TGridView::ApplyRowHeights);
  connect(binding, &QAbstractItemModel::modelReset, this, &TGridView::StartMeasuring);
  // rows that come and go keep the heights of the others
  connect(binding, &QAbstractItemModel::rowsInserted, this, &TGridView::ApplyRowHeights);
  connect(binding, &QAbstractItemModel::rowsRemoved, this, &TGridView::ApplyRowHeights);
  connect(binding, &QAbstractItemModel::rowsInserted, this, &TGridView::StartMeasuring);
  connect(binding, &QAbstractItemModel::layoutChanged, this, &TGridView::StartMeasuring);
  connect(binding, &QAbstractItemModel::dataChanged, this, [this] { StartMeasuring(); });
  // the host form's moves and resizes hold the measuring back
  if (QWidget* host = window(); host && host != this && host != watchedHost_) {
    if (watchedHost_) watchedHost_->removeEventFilter(this);
    watchedHost_ = host;
    host->installEventFilter(this);
  }
  ApplyTheme();
  SetFixedColumns(fixed_);
  ApplyRowHeights();
  SetAutoSizeMode(binding->AutoSizeMode);
  AfterColumnResize(1001);
  measureTimer_.setInterval(100);  // armed
  StartMeasuring();
}

int TGridView::CaptionTextWidth(int column) const {
  if (!model()) return 0;
  return fontMetrics().horizontalAdvance(model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
}

void TGridView::ApplyBuiltColumnWidths() {
  if (!binding_) return;
  for (int c = 0; c < binding_->columnCount(); ++c) {
    const int stored = binding_->BuiltColumnWidth(c);
    if (stored >= 0) setColumnWidth(c, stored > 0 ? stored : CaptionTextWidth(c) + 65);
  }
}

void TGridView::WidenColumnsToCaptions() {
  if (!binding_) return;
  for (int c = 0; c < binding_->columnCount(); ++c) {
    if (binding_->BuiltColumnWidth(c) < 0) continue;
    const int wanted = CaptionTextWidth(c) + 100;
    if (columnWidth(c) < wanted) setColumnWidth(c, wanted);
  }
}

void TGridView::SetFixedColumns(int count) {
  fixed_ = std::max(0, count);
  const int columns = model() ? model()->columnCount() : 0;
  if (fixed_ == 0 || columns == 0) {
    frozen_->hide();
    return;
  }
  for (int c = 0; c < columns; ++c) {
    frozen_->setColumnHidden(c, c >= fixed_);
    if (c < fixed_) frozen_->setColumnWidth(c, columnWidth(c));
  }
  frozen_->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
  viewport()->stackUnder(frozen_);
  frozen_->show();
  UpdateFrozenGeometry();
}

void TGridView::UpdateFrozenGeometry() {
  if (fixed_ == 0) return;
  int width = 0;
  for (int c = 0; c < fixed_; ++c) width += columnWidth(c);
  frozen_->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), width + 2,
                       viewport()->height() + horizontalHeader()->height());
}

void TGridView::resizeEvent(QResizeEvent* e) {
  QTableView::resizeEvent(e);
  UpdateFrozenGeometry();
  if (binding_ && isVisible() && binding_->rowCount() > 0) ComputeCharsPerLine(0);
  if (binding_ && binding_->AutoSizeMode == 0) FitColumns();
}

QModelIndex TGridView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
  QModelIndex current = QTableView::moveCursor(cursorAction, modifiers);
  if (fixed_ > 0 && cursorAction == MoveLeft && current.column() >= fixed_) {
    int fixedWidth = 0;
    for (int c = 0; c < fixed_; ++c) fixedWidth += columnWidth(c);
    if (visualRect(current).topLeft().x() < fixedWidth) {
      const int value = horizontalScrollBar()->value() + visualRect(current).topLeft().x() - fixedWidth;
      horizontalScrollBar()->setValue(value);
    }
  }
  return current;
}

void TGridView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (index.column() >= fixed_) QTableView::scrollTo(index, hint);
  else if (index.isValid())
    QTableView::scrollTo(model()->index(index.row(), fixed_ < model()->columnCount() ? fixed_ : 0), hint);
}

void TGridView::keyPressEvent(QKeyEvent* e) {
  if (binding_) binding_->SetInvalidatePending(true);
  QTableView::keyPressEvent(e);
}

void TGridView::ApplyRowHeights() {
  if (!binding_) return;
  // only rows whose height is their own are set; the rest keep the default
  const int fallback = verticalHeader()->defaultSectionSize();
  TRowHeightBatch batch(this);
  TGridTree* tree = binding_->Tree();
  // a row that waits to be measured again (its data changed) keeps the
  // height it has until then: it does not shrink and grow back in a moment
  const auto awaitsMeasure = [&](int row) {
    const int node = binding_->NodeOfRow(row);
    return node >= 0 && tree->Nodes[node].Height == 0;
  };
  std::vector<int> kept;
  for (int row : customHeights_) {
    if (row >= binding_->rowCount()) continue;
    if (awaitsMeasure(row)) kept.push_back(row);
    else verticalHeader()->resizeSection(row, fallback);
  }
  customHeights_ = std::move(kept);
  // columns are resized only while there are rows to see
  horizontalHeader()->setSectionResizeMode(binding_->rowCount() > 0 ? QHeaderView::Interactive : QHeaderView::Fixed);
  for (int row = 0; row < binding_->rowCount(); ++row) {
    const int node = binding_->NodeOfRow(row);
    const int height = node >= 0 ? tree->Nodes[node].Height : 0;
    if (height > 0 && height != fallback) {
      verticalHeader()->resizeSection(row, height);
      customHeights_.push_back(row);
    }
  }
  ShowSortIndicator();
  KeepCurrentInView();
}

void TGridView::KeepCurrentInView() {
  if (!followCurrent_ || !binding_) return;
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return;
  const int top = rowViewportPosition(current.row());
  const int height = rowHeight(current.row());
  if (top >= 0 && top + height <= viewport()->height()) return;
  // the scroll range first takes the rows' new heights: else the scroll
  // stops at the old end, short of a last row that grew
  updateGeometries();
  scrollTo(current, EnsureVisible);
  // the fixed columns' own layout may still be on its way: they follow once it is done
  QTimer::singleShot(0, this, [this] {
    frozen_->verticalScrollBar()->setRange(verticalScrollBar()->minimum(), verticalScrollBar()->maximum());
    frozen_->verticalScrollBar()->setValue(verticalScrollBar()->value());
  });
}

void TGridView::ShowSortIndicator() {
  if (!binding_ || binding_->SortedColumn() < 0 || binding_->SortedColumn() >= binding_->columnCount()) return;
  horizontalHeader()->setSortIndicator(binding_->SortedColumn(), binding_->SortedOrder());
  frozen_->horizontalHeader()->setSortIndicator(binding_->SortedColumn(), binding_->SortedOrder());
}

void TGridView::SelectNodeRow(int node) {
  if (!binding_) return;
  const int row = binding_->RowOfNode(node);
  if (row < 0) {
    selectionModel()->clearSelection();
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    return;
  }
  const QModelIndex index = binding_->index(row, 0);
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  QTableView::scrollTo(index, PositionAtCenter);
  InvalidateAround(node, 8);
}

void TGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  followCurrent_ = true;
  QTableView::currentChanged(current, previous);
  GridFollowCurrentRow(*this, binding_);
}

void TGridView::HeaderClicked(int section) {
  if (!binding_) return;
  if (!binding_->InHeaderClick && binding_->AutoSizeMode != 0) {
    binding_->InHeaderClick = true;
    AfterColumnResize(section);
    binding_->InHeaderClick = false;
  }
  if (!binding_->SortEnabled) {
    if (ChainedHeaderClick) ChainedHeaderClick(section);
    return;
  }
  const Qt::SortOrder order = binding_->SortedColumn() == section && binding_->SortedOrder() == Qt::AscendingOrder
                                  ? Qt::DescendingOrder
                                  : Qt::AscendingOrder;
  binding_->SortColumn(section, order);
  ShowSortIndicator();
  if (ChainedHeaderClick) ChainedHeaderClick(section);
}

void TGridView::EnableDrag(bool enable) {
  dragEnabled_ = enable;
  setDragEnabled(enable);
}

void TGridView::SetDragText(const QString& text) {
  if (binding_) binding_->DragText = text;
  dragObject_.reset();
  GetDragObject();
}

TVTDragObject* TGridView::GetDragObject() {
  dragging_ = true;
  if (!dragObject_)
    dragObject_ = std::make_unique<TVTDragObject>(this, 10, 70, binding_ ? binding_->DragText : QString());
  return dragObject_.get();
}

void TGridView::SetDragAlternate(bool value) {
  if (!dragObject_) return;
  dragObject_->SetAccepted(!value);
  dragging_ = value;
}

void TGridView::startDrag(Qt::DropActions supportedActions) {
  // one drag at a time: a second start inside a running drag would free the
  // running drag's object, and the running drag then never ended
  if (!binding_ || !dragEnabled_ || dragRunning_) return;
  // the row pressed is the one dragged, whatever became current meanwhile
  if (pressedIndex_.isValid() && pressedIndex_.row() != currentIndex().row())
    selectionModel()->setCurrentIndex(pressedIndex_, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  if (ChainedDragAllowed && !ChainedDragAllowed()) return;
  const QModelIndex current = currentIndex();
  const int node = binding_->NodeOfRow(current.row());
  if (node < 0) return;
  const qlonglong id = binding_->NodeID(node);
  QString text = binding_->DragText;
  if (text.isEmpty()) {
    // the row's short description: its first two columns, a line each
    QStringList parts;
    for (int c = 0; c < std::min(2, binding_->columnCount()); ++c) parts << binding_->CellText(node, c);
    text = parts.join(QLatin1Char('\n'));
  }
  dragObject_ = std::make_unique<TVTDragObject>(this, 10, 70, text);
  dragging_ = true;
  lastDragText_ = text;
  auto* data = new QMimeData;
  data->setData(kRowIdsMime, QByteArray::number(id));
  data->setText(text);
  emit DragStarted(id);
  dragRunning_ = true;
  dragObject_->Exec(data, supportedActions);
  dragRunning_ = false;
  // the drag is over: the object goes with it
  dragObject_.reset();
  dragging_ = false;
}

}  // namespace ulvek
