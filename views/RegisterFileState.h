#pragma once
// What the program keeps of each open register file outside its window, by
// the file's items table (ldtable0..ldtable49): the view shown (-1 none) and
// the workplace chosen (-2 all workplaces, -1 none), and the items data set
// of the active file. Written on the main thread, read by others.

#include <cstdint>

#include "data/base/UlvekTypes.h"

namespace ulvek {

class TTableData;

constexpr int64_t kNoView = -1;
constexpr int64_t kAllWorkplaces = -2;
constexpr int64_t kNoWorkplace = -1;

int64_t CurrentViewID(LoadData itemsTable);
void SetCurrentViewID(LoadData itemsTable, int64_t viewId);
int64_t CurrentWorkplaceID(LoadData itemsTable);
// Also tells the amount texts which workplace's amounts to show (none for
// all workplaces).
void SetCurrentWorkplaceID(LoadData itemsTable, int64_t workplaceId);

TTableData* ActiveItemsData();
void SetActiveItemsData(TTableData* dataSet);

}  // namespace ulvek
