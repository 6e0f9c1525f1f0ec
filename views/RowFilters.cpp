// Placeholder: replaced wholesale by its owner.
#include "views/RowFilters.h"

namespace ulvek {

void ApplyFilters(TVisualData&) {}
void ClearFilters(TVisualData& dataSet) {
  for (auto& f : dataSet.Filters) f.Active = false;
  ApplyFilters(dataSet);
}

}  // namespace ulvek
