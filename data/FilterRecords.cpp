// Placeholder: replaced wholesale by its owner.
#include "data/FilterRecords.h"

namespace ulvek {

void ClearFilterRecords(TFilterRecords& filters) { filters.clear(); }
void SetFilterName(TFilterRecords&, const QString&) {}
QString FilterDescription(const TFilterRecords&) { return {}; }
// Appends a copy of the filter and returns its zero-based index, so the first one added to an
// empty list gives 0; equal filters stay separate entries.
int AddFilter(TFilterRecords& filters, const TFilterRecord& filter) {
  filters.push_back(filter);
  return static_cast<int>(filters.size()) - 1;
}
bool HasActiveFilters(const TFilterRecords&) { return false; }
int ActiveFilterCount(const TFilterRecords&) { return 0; }

}  // namespace ulvek
