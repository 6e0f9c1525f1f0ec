#pragma once
// Directory accounts (LDAP in place of the Windows domain): the connection
// the settings document and the secrets configure, the account of this
// session as the directory knows it, the users below a path of the
// directory and the local list ldLDAP the picker shows. No directory
// configured means "not in a domain": the directory features hide.

#include <QString>

#include "data/base/UlvekTypes.h"
#include "platform/DirectorySearch.h"
#include "platform/DomainUser.h"

namespace ulvek {

class TBasicData;

// The settings document's keys of the directory.
inline constexpr const char* kDirectoryUrlKey = "ldapurl";           // ldaps://host or ldap://host
inline constexpr const char* kDirectoryBaseKey = "ldapbase";         // the base of every search
inline constexpr const char* kDirectoryBindKey = "ldapbinddn";       // the account the program binds as
inline constexpr const char* kDirectoryStartTLSKey = "ldapstarttls"; // ldap://: StartTLS (default true)
inline constexpr const char* kDirectoryCAKey = "ldapcacert";         // a private authority's certificate file

// The connection of the settings and the bind password of the secrets;
// not Configured() when the settings name no directory.
TDirectoryConnection DirectoryConnection();

// The texts of the session's account: 1 its distinguished name (found by a
// search for the account under the configured base), 2 DOMAIN\user, 8
// user@domain; empty when it cannot be read.
QString UserNameEx(int format);
// The session's account as a directory account; never raises: any failure
// gives PCLoggedInDomain false (with Error and Emessage when known).
void GetDomainUser(TDomainUser& user);
// LdapPathOfUser of the session's account; empty without a directory account.
QString LdapPathOfCurrentUser();
// The users below a path (the session account's path when empty): empty
// without a directory account or when the search fails (why then tells).
void ListDomainUsers(const QString& path, TDomainUsers& list, QString* why = nullptr);
// What one reading of the directory found: the session's account and the
// users below a path.
struct TDirectoryListing {
  TDomainUser Current;
  TDomainUsers Users;
  QString Why;  // why the listing failed; empty when it did not
};
// The session's account (read unless current already is one) and the users
// below path (its own path when empty), over the given connection. Reads no
// settings and writes no log, so that it can run on a thread of its own while
// the window goes on: a directory that does not answer holds it for the
// connection's timeout.
TDirectoryListing ReadDirectoryListing(const TDirectoryConnection& connection, TDomainUser current,
                                       const QString& path);
// The users as JSON documents with the ids 1, 2, ... in list order.
std::vector<RawUTF8> DomainUsersToJSON(TDomainUsers& users);
// Replaces the rows of the local list ldLDAP with the users below the path;
// on any failure the list is emptied. False (and why) when the listing failed.
bool FillDirectoryList(TBasicData* list, const QString& path, QString* why = nullptr);
// The same from a listing already read; a failed listing empties the list.
bool FillDirectoryList(TBasicData* list, TDirectoryListing& listing);

// Proves that the session's user owns the directory account: a Kerberos
// ticket of the session, else a bind with the directory password the user
// typed (never anonymous; the password is neither kept nor logged). False
// with the reason in why.
bool ProveDirectoryAccount(const TDomainUser& user, const std::string& password, QString* why = nullptr);

// Whether directory accounts can be offered: the session's account is one.
bool DirectoryAccountsAvailable();

}  // namespace ulvek
