#pragma once
// The hazard information of one item of a register file, read from its
// stored classification.

#include <cstdint>

#include "data/base/UlvekTypes.h"
#include "hazard/HGHSInfo.h"

namespace ulvek {

// Reads the item row's "class" from the table and appends the hazard rows of
// that classification (LoadHGHSInfo without texts). Nothing for a missing
// table or row.
void LoadItemHGHSInfo(THGHSInfo& info, LoadData table, const RawUTF8& language, int64_t rowId);

}  // namespace ulvek
