#pragma once
// Which right editing a table needs: the code and reference lists, the item
// lists of the register files, the register files, the companies and users
// and the administrator's tables. One table of rights per table id.

#include "data/base/UlvekTypes.h"
#include "data/settings/State.h"

namespace ulvek {

// The rights of which the user needs one to edit the table; none for a
// table nobody edits.
TUserRights TableEditRights(int table);

// True when the logged-in user holds a right that editing the table needs
// (asked quietly); false for any table nobody edits and without a login.
bool HasTableRight(int table);

}  // namespace ulvek
