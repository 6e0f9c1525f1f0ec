/*
 * Reads and changes the columns of a TGridView one at a time, mostly through its horizontal
 * header, which keeps the order, widths and hidden state. Columns are named by their logical
 * number and the order on screen by position, with conversion between the two. The least widths, a
 * sort choice that overrides the binding's, and the depth of nested updates are kept here. The
 * sort, update, repaint and text width methods use the grid unchecked, so they need one.
 */
#include "views/widgets/GridViewColumns.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <algorithm>

#include "views/widgets/GridView.h"

namespace ulvek {

namespace {
QHeaderView* HeaderOf(TGridView* grid) { return grid ? grid->horizontalHeader() : nullptr; }
}  // namespace

// Zero without a grid or model, so a range check against it also guards the header access that
// follows.
int TGridViewColumns::ColumnCount() const { return grid_ && grid_->model() ? grid_->model()->columnCount() : 0; }

int TGridViewColumns::ColumnAtPosition(int position) const {
  if (position < 0 || position >= ColumnCount()) return -1;
  return HeaderOf(grid_)->logicalIndex(position);
}

int TGridViewColumns::Position(int column) const {
  if (column < 0 || column >= ColumnCount()) return -1;
  return HeaderOf(grid_)->visualIndex(column);
}

void TGridViewColumns::SetPosition(int column, int position) {
  if (column < 0 || column >= ColumnCount() || position < 0 || position >= ColumnCount()) return;
  QHeaderView* header = HeaderOf(grid_);
  // moveSection takes two positions, so the logical column is converted first.
  header->moveSection(header->visualIndex(column), position);
}

int TGridViewColumns::Width(int column) const {
  if (column < 0 || column >= ColumnCount()) return 0;
  // A hidden column reads as 0, and SetWidth ignores a 0 handed back.
  return HeaderOf(grid_)->isSectionHidden(column) ? 0 : HeaderOf(grid_)->sectionSize(column);
}

void TGridViewColumns::SetWidth(int column, int width) {
  if (column < 0 || column >= ColumnCount()) return;
  if (width <= 0) return;  // a hidden column keeps its last width for when it is shown
  // With a least width of 40, asking for 25 gives 40.
  grid_->setColumnWidth(column, std::max(width, MinWidth(column)));
}

int TGridViewColumns::MinWidth(int column) const {
  return column >= 0 && column < static_cast<int>(minWidths_.size()) ? minWidths_[static_cast<size_t>(column)] : 0;
}

// Needs no model yet, and gaps are filled with 0. The column's present width stays until the next
// SetWidth.
void TGridViewColumns::SetMinWidth(int column, int width) {
  if (column < 0) return;
  if (column >= static_cast<int>(minWidths_.size())) minWidths_.resize(static_cast<size_t>(column) + 1, 0);
  minWidths_[static_cast<size_t>(column)] = width;
}

bool TGridViewColumns::Visible(int column) const {
  return column >= 0 && column < ColumnCount() && !HeaderOf(grid_)->isSectionHidden(column);
}

void TGridViewColumns::SetVisible(int column, bool visible) {
  if (column < 0 || column >= ColumnCount()) return;
  grid_->setColumnHidden(column, !visible);
}

bool TGridViewColumns::Fixed(int column) const {
  return Position(column) >= 0 && Position(column) < grid_->FixedColumns();
}

// Fixed columns are a count from the left, so neighbours change too: with 1 fixed, fixing position
// 3 makes 4 fixed; releasing position 1 then leaves 1.
void TGridViewColumns::SetFixed(int column, bool fixed) {
  const int position = Position(column);
  if (position < 0) return;
  if (fixed && position >= grid_->FixedColumns()) grid_->SetFixedColumns(position + 1);
  else if (!fixed && position < grid_->FixedColumns()) grid_->SetFixedColumns(position);
}

QString TGridViewColumns::Caption(int column) const {
  if (!grid_ || !grid_->model()) return {};
  return grid_->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

int TGridViewColumns::SortColumn() const {
  // -2 means no choice was made here; -1 is a choice of no column, which makes Sort do nothing.
  if (sortColumn_ != -2) return sortColumn_;
  TVgWrap* binding = grid_->Binding();
  return binding ? binding->SortedColumn() : -1;
}

TSortDirection TGridViewColumns::SortDirection() const {
  if (sortDirectionSet_) return sortDirection_;
  TVgWrap* binding = grid_->Binding();
  return binding && binding->SortedOrder() == Qt::DescendingOrder ? sdDescending : sdAscending;
}

void TGridViewColumns::SetSortColumn(int column) {
  sortColumn_ = column;
  // With autoSort_ on, setting column and then direction sorts twice.
  if (autoSort_) Sort();
}

void TGridViewColumns::SetSortDirection(TSortDirection direction) {
  sortDirection_ = direction;
  sortDirectionSet_ = true;
  if (autoSort_) Sort();
}

void TGridViewColumns::Sort() {
  TVgWrap* binding = grid_->Binding();
  const int column = SortColumn();
  if (!binding || column < 0 || column >= ColumnCount()) return;
  const Qt::SortOrder order = SortDirection() == sdDescending ? Qt::DescendingOrder : Qt::AscendingOrder;
  binding->SortColumn(column, order);
  grid_->horizontalHeader()->setSortIndicator(column, order);
}

bool TGridViewColumns::CheckBoxes() const { return grid_->Binding() && grid_->Binding()->CheckBoxes; }

void TGridViewColumns::BeginUpdate() {
  // Calls nest: only the outermost pair switches painting, and a surplus EndUpdate is ignored.
  if (updates_++ == 0) grid_->setUpdatesEnabled(false);
}

void TGridViewColumns::EndUpdate() {
  if (updates_ > 0 && --updates_ == 0) grid_->setUpdatesEnabled(true);
}

void TGridViewColumns::HeaderChanged() {
  grid_->horizontalHeader()->viewport()->update();
  grid_->viewport()->update();
}

int TGridViewColumns::TextWidth(const QString& text) const {
  return grid_->horizontalHeader()->fontMetrics().horizontalAdvance(text);
}

}  // namespace ulvek
