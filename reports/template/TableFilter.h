#pragma once
// The filter and sort of a config-sheet table: a small SQL-like condition
// language over the fields of one table, compiled once against its columns
// and then run per row; and a list of fields with ASC/DESC. Errors are
// ETemplateError without a place (the config cell is added by the caller).

#include <QString>
#include <memory>
#include <vector>

#include "reports/template/DataTable.h"

namespace ulvek {

struct TFilterNode;

class TTableFilter {
 public:
  // An empty (blank) text gives a filter that keeps every row.
  static TTableFilter Compile(const QString& text, const TDataTable& table);
  bool IsEmpty() const { return !root_; }
  bool Matches(const TTemplateValues& row) const;

 private:
  std::shared_ptr<const TFilterNode> root_;
};

struct TSortKey {
  int Column = 0;
  bool Descending = false;
};

// "field [ASC|DESC], ..."; field names may be written in square brackets.
std::vector<TSortKey> CompileSort(const QString& text, const TDataTable& table);
// Stable; text without regard to case; numbers before text before Booleans,
// empty values last in either direction.
void SortRows(std::vector<TDataTable::TRow>& rows, const std::vector<TSortKey>& keys);
// The order of two values as the sort uses it (<0, 0, >0), ascending.
int CompareForSort(const TTemplateValue& a, const TTemplateValue& b);

}  // namespace ulvek
