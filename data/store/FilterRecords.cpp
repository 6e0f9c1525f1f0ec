/*
 * Keeps a grid's filters in a plain list that AddFilter holds to one record per column. The name
 * of the whole list lives in the first record, so it needs at least one filter and goes when the
 * list is cleared.
 */
#include "data/store/FilterRecords.h"

#include <QStringList>

namespace ulvek {

void ClearFilterRecords(TFilterRecords& filters) { filters.clear(); }

void SetFilterName(TFilterRecords& filters, const QString& name) {
  if (!filters.empty()) filters.front().DBFilterName = name;
}

// A list name replaces the joined texts; without one, active filters described as "A" and "B" give
// "A, B".
QString FilterDescription(const TFilterRecords& filters) {
  if (filters.empty()) return {};
  if (!filters.front().DBFilterName.isEmpty()) return filters.front().DBFilterName;
  QStringList parts;
  for (const auto& f : filters)
    if (f.Active) parts << f.Description;
  return parts.join(QStringLiteral(", "));
}

// Replacing overwrites the whole record, DBFilterName included.
int AddFilter(TFilterRecords& filters, const TFilterRecord& filter) {
  for (size_t i = 0; i < filters.size(); ++i)
    if (filters[i].Column == filter.Column) {
      filters[i] = filter;
      return static_cast<int>(i);
    }
  filters.push_back(filter);
  return static_cast<int>(filters.size()) - 1;
}

bool HasActiveFilters(const TFilterRecords& filters) { return ActiveFilterCount(filters) > 0; }

int ActiveFilterCount(const TFilterRecords& filters) {
  int n = 0;
  for (const auto& f : filters) n += f.Active ? 1 : 0;
  return n;
}

}  // namespace ulvek
