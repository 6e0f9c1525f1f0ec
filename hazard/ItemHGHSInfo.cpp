/*
 * Reads one row's stored classification and hands it to LoadHGHSInfo, which adds to the caller's
 * info. An absent table, dataset or row leaves info untouched; a read that throws is logged, not
 * passed on.
 */
#include "hazard/ItemHGHSInfo.h"

#include <exception>

#include "data/base/LogDropped.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"

namespace ulvek {

void LoadItemHGHSInfo(THGHSInfo& info, LoadData table, const RawUTF8& language, int64_t rowId) {
  if (table == ldNone) return;
  auto ds = RegistryDataSet(table);
  if (!ds) return;
  RawUTF8 classes;
  try {
    auto rows = ds->SelectByID({"class"}, 0, rowId);
    if (!rows || !rows->HasRows()) return;
    classes = RawUTF8(rows->GetU(1, "class"));
  } catch (const std::exception& e) {
    LogDroppedException(std::string("LoadItemHGHSInfo: ") + e.what());
    return;
  }
  LoadHGHSInfo(info, classes, language, false);
}

}  // namespace ulvek
