// PLACEHOLDER: replaced by the login work; must not land as it is.
#include "platform/DomainUser.h"

namespace ulvek {

bool ReadCurrentDomainUser(TDomainUser& user) {
  user = {};
  return false;
}

QString UpperCaseDomainPart(const QString& name) { return name; }

}  // namespace ulvek
