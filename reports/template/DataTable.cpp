/*
 * Stores rows under case-blind column names, answers reads outside the data with an empty value,
 * and builds the fixed record table through the same calls.
 */
#include "reports/template/DataTable.h"

namespace ulvek {

TDataTable::TDataTable(QStringList columns) : columns_(std::move(columns)) {
  for (const auto& c : columns_) lower_.push_back(c.toLower());
}

// The first of two columns with the same name wins.
int TDataTable::ColumnIndex(const QString& name) const {
  for (size_t i = 0; i < lower_.size(); ++i)
    if (lower_[i].compare(name, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

// A column of -1, as ColumnIndex gives for an unknown name, reads as empty, so the two calls can
// be chained without a test between.
TTemplateValue TDataTable::Value(int row, int col) const {
  if (row < 0 || row >= RowCount() || col < 0) return {};
  const auto& r = *rows_[size_t(row)];
  return size_t(col) < r.size() ? r[size_t(col)] : TTemplateValue{};
}

void TDataTable::AddRow(TTemplateValues values) {
  rows_.push_back(std::make_shared<const TTemplateValues>(std::move(values)));
}

std::shared_ptr<TDataTable> ColumnRecordTable(const std::vector<TColumnRecord>& records) {
  QStringList columns;
  for (int i = 0; i < 20; ++i) columns << QStringLiteral("c%1").arg(i);
  columns << QStringLiteral("Valid") << QStringLiteral("Filter");
  auto table = std::make_shared<TDataTable>(columns);
  table->Reserve(int(records.size()));
  for (const auto& r : records) {
    // Values go in by position and must follow the column order above: c0 to c19, Valid at 20,
    // Filter at 21.
    TTemplateValues row;
    row.reserve(22);
    for (const auto& c : r.c) row.push_back(TTemplateValue::FromText(c));
    row.push_back(TTemplateValue::FromNumber(r.Valid));
    row.push_back(TTemplateValue::FromNumber(r.Filter));
    table->AddRow(std::move(row));
  }
  return table;
}

}  // namespace ulvek
