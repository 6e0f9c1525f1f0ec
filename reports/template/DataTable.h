#pragma once
// The tables of a run: rows of values under column names matched without
// regard to case. Rows are shared, so that a filtered or sorted table built
// by the config sheet copies no values.

#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

#include "reports/template/TemplateValue.h"

namespace ulvek {

class TDataTable {
 public:
  using TRow = std::shared_ptr<const TTemplateValues>;

  TDataTable() = default;
  explicit TDataTable(QStringList columns);

  const QStringList& Columns() const { return columns_; }
  // The index of a column (any case); -1 when the table has none.
  int ColumnIndex(const QString& name) const;
  int RowCount() const { return int(rows_.size()); }
  const TRow& Row(int index) const { return rows_[size_t(index)]; }
  const std::vector<TRow>& Rows() const { return rows_; }
  // The value of a field; empty for a row shorter than the columns.
  TTemplateValue Value(int row, int col) const;

  void AddRow(TTemplateValues values);
  void AddRow(TRow row) { rows_.push_back(std::move(row)); }
  void Reserve(int rows) { rows_.reserve(size_t(rows)); }

 private:
  QStringList columns_;
  std::vector<QString> lower_;
  std::vector<TRow> rows_;
};

// One row of the record table every report kind hands to its template as
// "Record": twenty text columns c0..c19, then Valid and Filter.
struct TColumnRecord {
  std::array<QString, 20> c;
  int Valid = 1;
  int Filter = 0;
};

// The record table: columns c0..c19 (text), Valid and Filter (numbers).
std::shared_ptr<TDataTable> ColumnRecordTable(const std::vector<TColumnRecord>& records);

}  // namespace ulvek
