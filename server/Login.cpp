// PLACEHOLDER: replaced by the login work; must not land as it is.
#include "server/Login.h"

namespace ulvek {

bool RequestLogin(const QObject*, const RawUTF8&, const RawUTF8&) { return false; }
RawUTF8 RequestWebLogin(const QObject*, const RawUTF8&, const RawUTF8&) { return {}; }
bool RequestLostPassword(const QObject*, const RawUTF8&, const RawUTF8&) { return false; }
bool LoginWithWindowsAccount(const QObject*, bool) { return false; }
void ApplyLoginUser(const nlohmann::ordered_json&, uint8_t, int64_t) {}
void LoginAsWebService() {}
void SelectDefaultCompany() {}
bool ClearLogin() { return true; }
void ResetSessionTables() {}
void ReloadSessionData() {}
bool ClearCache(bool, bool) { return false; }
int64_t UserLdapId(const RawUTF8&) { return 0; }
bool IsLdapUser(const TDomainUser&) { return false; }
int CountUsersWithRight(int) { return 0; }

}  // namespace ulvek
