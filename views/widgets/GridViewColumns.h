#pragma once
// The stored-layout routines' view of a grid on screen: its header's
// sections as columns (positions are visual indexes), widths, hidden
// sections, the fixed columns left of the separator and the binding's sort.

#include <vector>

#include "data/store/TableSettings.h"

namespace ulvek {

class TGridView;

class TGridViewColumns final : public IViewGrid {
 public:
  explicit TGridViewColumns(TGridView* grid) : grid_(grid) {}
  int ColumnCount() const override;
  int ColumnAtPosition(int position) const override;
  int Position(int column) const override;
  void SetPosition(int column, int position) override;
  int Width(int column) const override;
  void SetWidth(int column, int width) override;
  int MinWidth(int column) const override;
  void SetMinWidth(int column, int width) override;
  bool Visible(int column) const override;
  void SetVisible(int column, bool visible) override;
  bool Fixed(int column) const override;
  void SetFixed(int column, bool fixed) override;
  QString Caption(int column) const override;
  int SortColumn() const override;
  void SetSortColumn(int column) override;
  TSortDirection SortDirection() const override;
  void SetSortDirection(TSortDirection direction) override;
  bool AutoSort() const override { return autoSort_; }
  void SetAutoSort(bool on) override { autoSort_ = on; }
  bool CheckBoxes() const override;
  int MainColumn() const override { return main_; }
  void SetMainColumn(int column) override { main_ = column; }
  void BeginUpdate() override;
  void EndUpdate() override;
  void HeaderChanged() override;
  int TextWidth(const QString& text) const override;

 private:
  void Sort();
  TGridView* grid_;
  std::vector<int> minWidths_;
  int sortColumn_ = -2;  // -2: the binding's
  TSortDirection sortDirection_ = sdAscending;
  bool sortDirectionSet_ = false;
  bool autoSort_ = true;
  int main_ = 0;
  int updates_ = 0;
};

}  // namespace ulvek
