#pragma once
// The operating-system user of this session, as a domain user, and the text
// routines over distinguished names of a directory.

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace ulvek {

struct TDomainUser {
  int64_t ID = 0;  // the row of a listed user (1 .. n); 0 otherwise
  QString User;
  QString Domain;
  QString UserLoginName;  // DOMAIN\user
  QString Description;    // the directory's description of the account
  QString FQDN;           // the domain in DNS form
  QString LDAP;           // the account's distinguished name
  int Error = 0;
  QString Emessage;
  bool PCLoggedInDomain = false;  // the user's domain names could be read
};
using TDomainUsers = std::vector<TDomainUser>;

// The record as a JSON object with the field names as keys.
std::string DomainUserToJSON(const TDomainUser& user);
// The part with that index (from 0) of the text split at the separator;
// empty when the text has fewer parts.
QString TextPart(const QString& text, QChar separator, int index);
// The domain of a distinguished name: the fallback when not full and one is
// given; else its "dc=" parts (all with full, else the first) joined with
// "." in upper case. CN=User1,OU=Lab,DC=alpha,DC=beta: ALPHA, or ALPHA.BETA.
QString DomainOfDN(const QString& distinguishedName, const QString& fallback, bool full);
// The path under which the account's colleagues are searched: the account's
// CN containers, its top organisational unit and its "dc=" parts, prefixed
// with "LDAP://"; empty when nothing but the account itself remains.
QString LdapPathOfUser(const TDomainUser& user);

// Fills user for the user of the current process; PCLoggedInDomain false with
// Error and Emessage set when the names cannot be read.
bool ReadCurrentDomainUser(TDomainUser& user);
// Whether the session holds a Kerberos ticket: its account is then proved.
bool SessionHasKerberosTicket();
// DOMAIN\user with the part before the backslash in upper case; unchanged
// without a backslash.
QString UpperCaseDomainPart(const QString& name);

}  // namespace ulvek
