#pragma once
// The operating-system user of this session, as a domain user.

#include <QString>

namespace ulvek {

struct TDomainUser {
  QString User;
  QString Domain;
  QString UserLoginName;          // DOMAIN\user
  bool PCLoggedInDomain = false;  // the user's domain names could be read
  int Error = 0;
  QString Emessage;
};

// Fills user for the user of the current process; PCLoggedInDomain false with
// Error and Emessage set when the names cannot be read.
bool ReadCurrentDomainUser(TDomainUser& user);
// DOMAIN\user with the part before the backslash in upper case; unchanged
// without a backslash.
QString UpperCaseDomainPart(const QString& name);

}  // namespace ulvek
