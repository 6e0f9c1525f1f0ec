#include "data/store/LocalRows.h"

#include "data/store/DataSets.h"

namespace ulvek {

bool WriteLocalRows(TBasicData& ds, const nlohmann::ordered_json& rows) {
  if (!rows.is_array() || !ds.RecordClass) return false;
  nlohmann::ordered_json withIds = rows;
  int64_t next = 0;
  for (auto& row : withIds) {
    if (!row.is_object()) return false;
    if (row.contains("id")) continue;
    // the row merge keeps the ids it is given: a new row takes the next free one
    if (next == 0) {
      ds.EnsureTable();
      next = std::max<int64_t>(ds.GetLastRowID(), 0) + 1;
    }
    row["id"] = next++;
  }
  int64_t maxDate = 0;
  TUpdateRecordArray updates;
  if (!ds.ApplyUpdates(withIds.dump(), maxDate, updates, false)) return false;
  for (const auto& u : updates)
    if (u.Kind != ukAdded || u.ID == 0) return false;
  return updates.size() == withIds.size();
}

}  // namespace ulvek
