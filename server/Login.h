#pragma once
// Login and session: logging a user in against the central server, the login
// fields of the global state, and resetting or reloading the session's tables.

#include <QObject>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "data/UlvekTypes.h"
#include "platform/DomainUser.h"

namespace ulvek {

bool RequestLogin(const QObject* form, const RawUTF8& userName, const RawUTF8& password);
RawUTF8 RequestWebLogin(const QObject* owner, const RawUTF8& userName, const RawUTF8& password);
bool RequestLostPassword(const QObject* form, const RawUTF8& userName, const RawUTF8& mail);
bool LoginWithWindowsAccount(const QObject* form, bool silent);
void ApplyLoginUser(const nlohmann::ordered_json& row, uint8_t rightsKind, int64_t userId);
void LoginAsWebService();
void SelectDefaultCompany();
bool ClearLogin();
void ResetSessionTables();
void ReloadSessionData();
bool ClearCache(bool userTablesOnly, bool deleteFile);
int64_t UserLdapId(const RawUTF8& userName);
bool IsLdapUser(const TDomainUser& user);
int CountUsersWithRight(int right);

}  // namespace ulvek
