/*
 * Reads the "atyp" text of one category row from the registry data set; a missing data set, a
 * result without rows and a logged std::exception all give an empty name.
 */
#include "server/AddonCategory.h"

#include <exception>

#include "data/base/LogDropped.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"

namespace ulvek {

RawUTF8 AddonCategoryName(int64_t categoryId) {
  auto ds = RegistryDataSet(ldAddonCategory);
  if (!ds) return {};
  try {
    auto rows = ds->SelectByID({"atyp"}, 0, categoryId);
    return rows && rows->HasRows() ? RawUTF8(rows->GetU(1, "atyp")) : RawUTF8();
  } catch (const std::exception& e) {
    LogDroppedException(std::string("AddonCategoryName: ") + e.what());
    return {};
  }
}

}  // namespace ulvek
