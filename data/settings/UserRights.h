#pragma once
// The user's company access and the text of a set of rights.

#include <QString>
#include <cstdint>

#include "data/settings/State.h"

namespace ulvek {

// True when the user's company list is empty or holds the id.
bool UserHasAccessTo(const TUser& user, int64_t companyId);
// The names of the rights (translator row "userrights", one name per right):
// the administrator's name alone when that right is held, else the user
// administrator's alone when held, else every held right's name joined by
// ", ". Empty for no rights.
QString UserRightsText(TUserRights rights);
int UserRightsToInt(TUserRights rights);
QString UserRightsIntToText(int value);

}  // namespace ulvek
