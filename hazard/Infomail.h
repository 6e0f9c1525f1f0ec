#pragma once
// The info mails: the list of their types, refreshed before its pick list opens.

#include "data/base/UlvekTypes.h"

namespace ulvek {

class TInfoMailClass {
 public:
  // Empties TEMP and fills the info-mail types in the data language; the
  // fill callback of the mail type's pick list.
  static void RefreshMailTypes();
};

}  // namespace ulvek
