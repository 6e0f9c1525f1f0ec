/*
 * Keeps a view id and a workplace id for each register table, indexed by the table's distance from
 * ldtable0, and the data set of the active file. The values are atomics, so another thread reads a
 * whole value, though two separate reads need not belong together. Setting the workplace or the
 * active file also passes the change on to the amount texts or the data keys.
 */
#include "views/RegisterFileState.h"

#include <array>
#include <atomic>

#include "data/store/DataSets.h"
#include "server/DataKeys.h"
#include "server/ItemAmounts.h"

namespace ulvek {
namespace {

struct TFileSlots {
  TFileSlots() {
    // Without this a slot would start at 0, which is not the "none" marker.
    for (auto& v : Views) v.store(kNoView);
    for (auto& w : Workplaces) w.store(kNoWorkplace);
  }
  std::array<std::atomic<int64_t>, MaxRegisterTables> Views;
  std::array<std::atomic<int64_t>, MaxRegisterTables> Workplaces;
};

TFileSlots& Slots() {
  static TFileSlots fileSlots;
  return fileSlots;
}

// The slot of an items table; -1 for any other table.
int SlotOf(LoadData itemsTable) {
  const int slot = static_cast<int>(itemsTable) - static_cast<int>(ldtable0);
  return slot >= 0 && slot < MaxRegisterTables ? slot : -1;
}

// The data set is not owned here, so it has to be replaced or set to null before it is destroyed.
std::atomic<TTableData*> gActiveItems{nullptr};

}  // namespace

int64_t CurrentViewID(LoadData itemsTable) {
  const int slot = SlotOf(itemsTable);
  return slot < 0 ? kNoView : Slots().Views[static_cast<size_t>(slot)].load();
}

void SetCurrentViewID(LoadData itemsTable, int64_t viewId) {
  if (const int slot = SlotOf(itemsTable); slot >= 0) Slots().Views[static_cast<size_t>(slot)].store(viewId);
}

int64_t CurrentWorkplaceID(LoadData itemsTable) {
  const int slot = SlotOf(itemsTable);
  return slot < 0 ? kNoWorkplace : Slots().Workplaces[static_cast<size_t>(slot)].load();
}

void SetCurrentWorkplaceID(LoadData itemsTable, int64_t workplaceId) {
  const int slot = SlotOf(itemsTable);
  if (slot < 0) return;
  Slots().Workplaces[static_cast<size_t>(slot)].store(workplaceId);
  // the amount columns show one workplace's amounts, or the sums
  SetCurrentWorkplace(itemsTable, workplaceId >= 0 ? workplaceId : 0);
}

TTableData* ActiveItemsData() { return gActiveItems.load(); }
void SetActiveItemsData(TTableData* dataSet) {
  gActiveItems.store(dataSet);
  // the data keys of the items (reports, texts) follow the active file
  SetCurrentRegisterTable(dataSet && IsRegisterTable(dataSet->Table) ? static_cast<LoadData>(dataSet->Table) : ldNone);
}

}  // namespace ulvek
