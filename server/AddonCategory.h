#pragma once
// The name of an attachment category.

#include <cstdint>

#include "data/base/UlvekTypes.h"

namespace ulvek {

// The "atyp" text of the attachment category row with this id; empty when
// there is none.
RawUTF8 AddonCategoryName(int64_t categoryId);

}  // namespace ulvek
