#pragma once
// The row filters of a grid data set: the active conditions evaluated on
// every row of the current grid, failing rows hidden.

#include "data/DataSets.h"

namespace ulvek {

// Evaluates the active filters on the data set's current grid (main thread).
void ApplyFilters(TVisualData& dataSet);
// Deactivates every filter and shows every enabled row again.
void ClearFilters(TVisualData& dataSet);

}  // namespace ulvek
