#pragma once
// Login and session: logging a user in against the central server, the login
// fields of the global state, and resetting or reloading the session's tables.

#include <QObject>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "platform/DomainUser.h"

namespace ulvek {

bool RequestLogin(const QObject* form, const RawUTF8& userName, const RawUTF8& password);
RawUTF8 RequestWebLogin(const QObject* owner, const RawUTF8& userName, const RawUTF8& password);
bool RequestLostPassword(const QObject* form, const RawUTF8& userName, const RawUTF8& mail);
// Logs the session's directory account in: the account must be proved (a
// Kerberos ticket, else the directory password that askPassword gives is
// checked by a bind); only then the derived password is sent. Without
// askPassword and a ticket nobody is logged in.
bool LoginWithWindowsAccount(const QObject* form, bool silent, const std::function<RawUTF8()>& askPassword = {});
void ApplyLoginUser(const nlohmann::ordered_json& row, uint8_t rightsKind, int64_t userId);
// The companies a user row ("firmy") lets the user see, as the login keeps
// them for the desktop and the web sessions alike (empty: every company).
std::vector<int32_t> UserCompanyIds(const nlohmann::ordered_json& row);
void LoginAsWebService();
void SelectDefaultCompany();
bool ClearLogin();
void ResetSessionTables();
void ReloadSessionData();
bool ClearCache(bool userTablesOnly, bool deleteFile);
int64_t UserLdapId(const RawUTF8& userName);
bool IsLdapUser(const TDomainUser& user);
// The password the program derives for a directory account from its
// directory id and the installation's number; empty when it cannot be built.
// Built when needed, never stored or logged.
RawUTF8 LdapUserPassword(int64_t directoryId);
int CountUsersWithRight(int right);

// The hash of a password that the login sends: PBKDF2 with HMAC-SHA256 over
// the password's UTF-8 bytes with the given salt, 32 bytes as 64 lower-case
// hexadecimal characters; empty when it cannot be computed.
std::string PasswordHash(const RawUTF8& password, const std::string& salt, int rounds = 20000);
// The claims of the login token: "lic", "user", "md5" (the MD5 of the
// password's text, never of a file it may name) and "password" (the salted
// hash with the secrets module's salt), both of the password without its
// surrounding blanks.
nlohmann::ordered_json LoginClaims(const RawUTF8& customerId, const RawUTF8& userName, const RawUTF8& password);
// Whether the login token may travel to a server address: over https (the
// transport verifies the server), or over http to this machine only.
bool LoginTransportAllowed(const RawUTF8& serverUrl);

}  // namespace ulvek
