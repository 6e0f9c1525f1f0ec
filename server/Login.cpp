/*
 * Logs users in at the central server and switches the session's data between customers. A login
 * packs the claims into a token, sends it through a short-lived registered thread and reads a user
 * row from the answer; RequestLogin then makes that row the active user, while the web variants
 * only hand it back. The active user and company live in the shared state, which is changed by
 * reading a copy, editing it and setting it again. Changing the customer has a fixed order: the
 * update thread is paused, the old customer's rows go, the tables get the new schema and the
 * thread gets new claims before it runs again.
 */
#include "server/Login.h"

#include <openssl/evp.h>

#include <QFile>
#include <QUrl>
#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>

#include "data/base/LogDropped.h"
#include "data/codec/Digests.h"
#include "data/codec/Secrets.h"
#include "data/codec/ServerToken.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/store/UlvekDataRow.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonUtils.h"
#include "server/DirectoryAccounts.h"
#include "server/ServerLog.h"
#include "server/ServerRequests.h"
#include "server/StaticThreads.h"
#include "server/ThreadPool.h"
#include "server/UserAccounts.h"
#include "server/Ufi.h"
#include "server/UpdateThread.h"
#include "server/WebLogin.h"

namespace ulvek {
namespace {

constexpr int LoginTimeoutMs = 30000;
// 1,000,000 ms is 16 minutes 40 seconds, the upper bound for the blocking refill after a reload or
// a cleared cache.
constexpr int SessionReloadWaitMs = 1000000;
// The country code of the company identifier behind directory-user passwords.
constexpr const char* DirectoryPasswordCountry = "CZ";
// TUserRight bits the program knows: urLogin .. urWebEdit.
constexpr uint16_t KnownRightBits = (1u << (urWebEdit + 1)) - 1;

// The data of the session: the services' registry, else the data module's.
TAllData* SessionData(const TServerServices& s) { return s.AllData ? s.AllData : GetAllData(); }
// The state of the data registry in use goes first; the application's own state serves when there
// is no registry or it has none.
tState* SessionState(const TServerServices& s) {
  TAllData* all = SessionData(s);
  return all && all->State ? all->State : AppState();
}

// A login-kind thread registered under the owner (or a temporary component
// named "Login"); the entry and the component go in every case.
class TLoginThread {
 public:
  TLoginThread(const TServerServices& s, const QObject* owner)
      : pool_(s.Pool), thread_(std::make_shared<THTTPStaticThread>(SessionData(s), rkLogin, LoginTimeoutMs, -1)) {
    if (!owner) {
      temporary_.setObjectName(QStringLiteral("Login"));
      owner = &temporary_;
    }
    if (pool_) pool_->RegisterThread(thread_, owner);
  }
  ~TLoginThread() {
    // Ending the thread here covers each early return of SendLoginToken after the thread's
    // construction, so no login thread stays registered.
    if (pool_) pool_->TerminateProcess(thread_.get());
  }
  THTTPStaticThread& operator*() const { return *thread_; }
  THTTPStaticThread* operator->() const { return thread_.get(); }

 private:
  // Declared first and so destroyed last: the destructor's body ends the thread while its
  // temporary owner still exists.
  QObject temporary_;
  TThreadPool* pool_;
  std::shared_ptr<THTTPStaticThread> thread_;
};

bool LoginTransportOk(const tState& state) {
  const auto settings = state.GetSettings();
  const nlohmann::ordered_json* url = FindMemberNoCase(settings, "URL");
  // A missing or non-text URL setting counts as not allowed, so nothing is sent.
  return url && url->is_string() && LoginTransportAllowed(url->get<std::string>());
}

// Sends the token of a login-kind request as {"value": token} and waits.
// Nothing is sent when the server is not available or the transport would
// expose the token; the token itself is never logged.
std::optional<RawUTF8> SendLoginToken(const QObject* owner, const nlohmann::ordered_json& claims,
                                      std::string_view subject, bool checkServer) {
  const TServerServices s = ServerServices();
  tState* state = SessionState(s);
  if (!state) return std::nullopt;
  // Callers pass false when they have made the check themselves or want none; the transport test
  // below applies in both cases.
  if (checkServer && !CheckServerAvailable(owner, false)) return std::nullopt;
  // This test stands before the token is built and the thread started, so a refused address costs
  // no request and no credentials leave the process.
  if (!LoginTransportOk(*state)) {
    ServerLog(sllHTTP, {"login", std::string(subject), "refused: the server address is not protected by https"});
    return std::nullopt;
  }
  TLoginThread t(s, owner);
  if (!t->Created) return std::nullopt;
  nlohmann::ordered_json data = nlohmann::ordered_json::object();
  data["value"] = NewServerJWT(claims, subject);
  if (t->SendRequest("login", data) != rsOk) return std::nullopt;
  // An answer only means that the request succeeded. Whether the login was accepted is decided by
  // the callers, which look for a user row in it.
  return t->GetAnswer();
}

// The user row a login answers; none when refused or unreachable.
std::optional<TUlvekDataRow> LoginRow(const QObject* owner, const RawUTF8& userName, const RawUTF8& password) {
  if (password.empty()) return std::nullopt;
  const TServerServices s = ServerServices();
  tState* state = SessionState(s);
  if (!state) return std::nullopt;
  const auto answer = SendLoginToken(owner, LoginClaims(state->GetCustomerId(), userName, password), "login", true);
  if (!answer) return std::nullopt;
  TUlvekDataRow row(*answer);
  // A refusal shows as an answer that is not a valid row with an object as its data; callers get
  // the same empty result as for an unreachable server.
  if (!row.Valid || !row.Data.is_object()) return std::nullopt;
  return row;
}

int64_t LoginIntOfText(std::string_view text, int64_t fallback) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The text must be a number to its last character: "12x", an empty text and an overflowing value
  // all give the fallback.
  return ec == std::errc() && end == text.data() + text.size() ? v : fallback;
}

// The password of a directory user: the UFI of its directory id for the
// company identifier made of the country code and the installation number
// (eight digits at least). Empty when it cannot be built. Computed only for
// the account the operating system has authenticated, never stored or logged.
RawUTF8 DirectoryUserPassword(int64_t directoryId, int64_t installationNumber) {
  // Callers pass -1 for a customer id that is not a number, which ends here with an empty
  // password.
  if (directoryId <= 0 || installationNumber < 0) return {};
  char digits[32];
  // Installation 1234 becomes "00001234" and the identifier "CZ00001234". The width is a minimum,
  // so longer numbers are kept whole; the buffer holds the longest 64-bit value.
  std::snprintf(digits, sizeof digits, "%08lld", static_cast<long long>(installationNumber));
  const QString ufi =
      GenerateUFI(QString::fromLatin1(DirectoryPasswordCountry) + QString::fromLatin1(digits), directoryId);
  if (ufi.isEmpty() || ufi.startsWith('{')) return {};  // an error object
  return ufi.toStdString();
}


TUserRights RightsOf(const nlohmann::ordered_json& row) {
  const auto it = row.find("userlevel");
  if (it == row.end() || !it->is_number_integer()) return {};
  // The mask drops bits beyond the rights the program knows, before the value is narrowed to 16
  // bits.
  if (it->is_number_unsigned()) return TUserRights(static_cast<uint16_t>(it->get<uint64_t>() & KnownRightBits));
  const int64_t level = it->get<int64_t>();
  // A negative level must not reach the mask: the bits of -1 are all set and would grant each
  // known right. It yields no rights instead.
  return level > 0 ? TUserRights(static_cast<uint16_t>(level & KnownRightBits)) : TUserRights();
}

RawUTF8 LoginRowText(const nlohmann::ordered_json& row, const char* name) {
  const auto it = row.find(name);
  return it != row.end() && it->is_string() ? it->get<std::string>() : RawUTF8{};
}

}  // namespace

std::vector<int32_t> UserCompanyIds(const nlohmann::ordered_json& row) {
  std::vector<int32_t> ids;
  auto it = row.find("firmy");
  if (it == row.end()) return ids;
  // the user editor keeps the list as a text holding the JSON array
  nlohmann::ordered_json parsed;
  const nlohmann::ordered_json* list = &*it;
  if (it->is_string()) {
    // Parsing without exceptions turns broken text into a discarded value, which fails the array
    // test below and gives an empty list. The parsed document is declared outside this block
    // because list points into it.
    parsed = ParseJson<nlohmann::ordered_json>(it->get<std::string>(), nullptr, false);
    list = &parsed;
  }
  if (!list->is_array()) return ids;
  for (const auto& v : *list) {
    // only whole positive ids that fit; anything else is skipped
    if (!v.is_number_integer()) continue;
    // An unsigned value above the signed 64-bit maximum would change its meaning in the
    // conversion, so it is replaced by -1 and skipped below.
    const int64_t id = v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())
                           ? -1
                           : v.get<int64_t>();
    // The 32-bit limit drops an id such as 3000000000, since the maximum is 2147483647. Order and
    // duplicates are kept, and the order matters: SelectDefaultCompany takes the first id.
    if (id > 0 && id <= std::numeric_limits<int32_t>::max()) ids.push_back(static_cast<int32_t>(id));
  }
  return ids;
}

std::string PasswordHash(const RawUTF8& password, const std::string& salt, int rounds) {
  // PBKDF2 needs at least one round. An empty result means failure, here and below, and must not
  // be taken for a hash.
  if (rounds < 1) return {};
  Sha256Digest out{};
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), rounds,
                        EVP_sha256(), static_cast<int>(out.size()), out.data()) != 1)
    return {};
  return HexLower(out);
}

// The password itself is not among the claims; only two digests of it are, under "md5" and
// "password".
nlohmann::ordered_json LoginClaims(const RawUTF8& customerId, const RawUTF8& userName, const RawUTF8& password) {
  nlohmann::ordered_json c = nlohmann::ordered_json::object();
  c["lic"] = CustomerClaim(customerId);
  c["user"] = userName;
  // the text's digest (a password that names a file is still only a text),
  // of the password without its surrounding blanks, as every caller sends it
  c["md5"] = UserPasswordMD5(password);
  c["password"] = UserPasswordHash(password);
  return c;
}

bool LoginTransportAllowed(const RawUTF8& serverUrl) {
  // Strict parsing makes a malformed address invalid instead of letting Qt repair it, and an
  // invalid one is refused.
  const QUrl url(QString::fromStdString(serverUrl), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == "https") return true;
  if (scheme != "http") return false;
  const QString host = url.host().toLower();
  // Plain http is accepted only for this machine. QUrl gives an IPv6 host without its brackets,
  // hence the comparison with "::1".
  if (host == "localhost" || host == "::1") return true;
  // 127.0.0.0/8 written as a dotted address
  const QStringList parts = host.split('.');
  if (parts.size() != 4 || parts[0] != "127") return false;
  for (const QString& p : parts) {
    bool ok = false;
    const int v = p.toInt(&ok);
    if (!ok || v < 0 || v > 255) return false;
  }
  return true;
}

bool RequestLogin(const QObject* form, const RawUTF8& userName, const RawUTF8& password) {
  const auto row = LoginRow(form, userName, password);
  if (!row) return false;
  // Reached only with a valid row, so a failed login leaves the active user as it was. A row id
  // that is not a number is stored as 0.
  ApplyLoginUser(row->Data, 0, LoginIntOfText(row->Id, 0));
  return true;
}

// The row goes back as JSON text and the session's active user is not touched, unlike in
// RequestLogin.
RawUTF8 RequestWebLogin(const QObject* owner, const RawUTF8& userName, const RawUTF8& password) {
  const auto row = LoginRow(owner, userName, password);
  return row ? row->Data.dump() : RawUTF8{};
}

// Answered separates the two kinds of failure that RequestWebLogin merges: false means that no
// answer was obtained, true with an empty User means that the login was refused.
TWebLoginAnswer RequestWebLoginAnswer(const QObject* owner, const RawUTF8& userName, const RawUTF8& password) {
  TWebLoginAnswer result;
  if (password.empty()) {
    result.Answered = true;  // nothing to ask: refused here
    return result;
  }
  const TServerServices s = ServerServices();
  tState* state = SessionState(s);
  if (!state) return result;
  // a browser's login shows the desktop user no dialog: the check is silent
  if (!CheckServerAvailable(owner, true)) return result;
  // The last argument is false because the silent check has just been made; a second one inside
  // would run in its non-silent form.
  const auto answer = SendLoginToken(owner, LoginClaims(state->GetCustomerId(), userName, password), "login", false);
  if (!answer) return result;
  result.Answered = true;
  TUlvekDataRow row(*answer);
  if (row.Valid && row.Data.is_object()) result.User = row.Data.dump();
  return result;
}

bool RequestLostPassword(const QObject* form, const RawUTF8& userName, const RawUTF8& mail) {
  const TServerServices s = ServerServices();
  tState* state = SessionState(s);
  if (!state) return false;
  nlohmann::ordered_json claims = nlohmann::ordered_json::object();
  claims["lic"] = CustomerClaim(state->GetCustomerId());
  claims["user"] = userName;
  claims["mail"] = mail;
  // True says only that the server answered the request. The content of the answer is not
  // examined, and no availability check precedes the sending.
  return SendLoginToken(form, claims, "lostpassword", false).has_value();
}

bool LoginWithWindowsAccount(const QObject* form, bool silent, const std::function<RawUTF8()>& askPassword) {
  try {
    const TServerServices s = ServerServices();
    tState* state = SessionState(s);
    TDomainUser user;
    GetDomainUser(user);
    if (!user.PCLoggedInDomain || user.User.isEmpty()) {
      if (!silent) ReportServerError(s, Err_NTLM_Error, form, user.Emessage, true, true);
      return false;
    }
    if (!state) return false;
    // The same spelling of the name, with its domain part in upper case, serves the lookup of the
    // directory id and the login itself.
    const RawUTF8 name = UpperCaseDomainPart(user.UserLoginName).toStdString();
    const int64_t directoryId = UserLdapId(name);
    // Zero covers an unknown user, a user without a directory id and a failed lookup; such
    // accounts cannot log in this way.
    if (directoryId <= 0) return false;
    // the account is proved before its derived password is built
    if (!SessionHasKerberosTicket()) {
      RawUTF8 typed = askPassword ? askPassword() : RawUTF8();
      QString why;
      const bool proved = !typed.empty() && ProveDirectoryAccount(user, typed, &why);
      std::fill(typed.begin(), typed.end(), '\0');
      if (!proved) {
        // When no password was typed, why is still empty, so a cancelled question brings no error
        // message.
        if (!silent && !why.isEmpty()) ReportServerError(s, Err_NTLM_Error, form, why, true, true);
        return false;
      }
    }
    const int64_t installation = LoginIntOfText(state->GetCustomerId(), -1);
    const RawUTF8 password = DirectoryUserPassword(directoryId, installation);
    if (password.empty()) return false;
    return RequestLogin(form, name, password);
  } catch (...) {
    // Whatever is thrown on the way, even by the password handler, is logged and becomes a plain
    // failed login.
    LogDroppedException("login with the system account");
    return false;
  }
}

void ApplyLoginUser(const nlohmann::ordered_json& row, uint8_t rightsKind, int64_t userId) {
  const TServerServices s = ServerServices();
  tState* state = SessionState(s);
  if (!state) return;
  // The copy keeps those fields of the previous user that are not assigned below, among them the
  // company until SelectDefaultCompany replaces it.
  TUser user = state->GetActiveUser();
  user.Active = true;
  user.RightsKind = rightsKind;
  user.Id = userId;
  // A row that is not an object is treated as an empty one: the user becomes active without name,
  // rights or companies.
  const nlohmann::ordered_json doc = row.is_object() ? row : nlohmann::ordered_json::object();
  user.UserName = LoginRowText(doc, "username");
  user.Mail = LoginRowText(doc, "mail");
  user.UserRights = RightsOf(doc);
  user.Companies = UserCompanyIds(doc);
  state->SetActiveUser(user);
  // This must follow SetActiveUser, because the function reads the active user back from the state
  // to see the new company list.
  SelectDefaultCompany();
}

void LoginAsWebService() {
  const TServerServices s = ServerServices();
  tState* state = SessionState(s);
  if (!state) return;
  TUser user = state->GetActiveUser();
  user.Active = true;
  user.Id = 0;
  user.UserName = "WebService";
  user.Mail.clear();
  // The service gets just these two rights. Its company is not chosen here; the one already set
  // stays.
  user.UserRights = TUserRights{urLogin, urReport};
  user.Companies.clear();
  state->SetActiveUser(user);
}

void SelectDefaultCompany() {
  const TServerServices s = ServerServices();
  tState* state = SessionState(s);
  if (!state) return;
  TUser user = state->GetActiveUser();
  int64_t company = 0;
  if (!user.Companies.empty()) {
    // The user's own list takes precedence, and its first id is used without a look into the
    // company table.
    company = user.Companies.front();
  } else {
    TAllData* all = SessionData(s);
    auto companies = all ? all->GetShared(ldCompany) : nullptr;
    if (!companies) return;
    try {
      company = LoginIntOfText(
          companies->ExecuteScalar("select ID from " + companies->TableName + " order by ID limit 1"), 0);
    } catch (const std::exception&) {
      company = 0;
    }
    if (company <= 0) return;  // no companies: the current one stays
  }
  // The company is kept in two places, the user and the state, and both are set together so that
  // they agree.
  user.Company = company;
  state->SetActiveUser(user);
  state->SetActiveCompany(company);
}

bool ClearLogin() {
  const TServerServices s = ServerServices();
  tState* state = SessionState(s);
  if (!state) return true;
  TUser user = state->GetActiveUser();
  user.Active = false;
  user.UserName.clear();
  user.Companies.clear();
  user.UserRights = {};
  state->SetActiveUser(user);
  return true;
}

void ResetSessionTables() {
  const TServerServices s = ServerServices();
  tState* state = SessionState(s);
  TAllData* all = SessionData(s);
  if (!state || !all) return;
  // by the data sets' own flags: an open register file's tables are customer
  // tables only since their opening, which the registry does not know
  for (int t = 0; t < LoadDataCount; ++t) {
    // The shared pointer keeps the data set alive for this pass even after RemoveObject has taken
    // it out of the registry.
    auto ds = all->GetShared(t);
    if (!ds) continue;
    if (ds->HasFlag(rfCustomerSchema)) {
      all->RemoveObject(static_cast<LoadData>(t));
    } else if (ds->HasFlag(rfLocalRows)) {
      // An empty customer schema means that no customer is attached to the table, so there is
      // nothing to undo.
      if (ds->GetSchema(1).empty()) continue;
      ds->DeleteCustomerRows();
      ds->SetSchema(1, {});
      // The customer side's date goes back to "0" together with its rows, so the former customer's
      // date does not stay behind for the next one.
      ds->SetLastModifiedDate(1, "0");
    }
  }
  if (s.UpdateThread) s.UpdateThread->SetClaims({});
}

void ReloadSessionData() {
  const TServerServices s = ServerServices();
  tState* state = SessionState(s);
  TAllData* all = SessionData(s);
  if (!state || !all) return;
  // The former setting is remembered so that a thread that was disabled before the reload is not
  // switched on by it.
  const bool wasEnabled = s.UpdateThread && s.UpdateThread->IsEnabled();
  // The thread is disabled before the tables are touched, since they are removed and created again
  // below.
  if (s.UpdateThread) s.UpdateThread->SetEnabled(false);
  const RawUTF8 customer = state->GetCustomerId();
  try {
    ResetSessionTables();
    for (int t = 0; t < LoadDataCount; ++t) {
      const uint16_t flags = state->Registry[t].Flags;
      const auto table = static_cast<LoadData>(t);
      if (flags & rfCustomerSchema) {
        // A table that could not be created is skipped, and the others still get their schema.
        if (all->CreateObject(table) == ldNone) continue;
        if (TBasicData* ds = all->GetObject(t)) ds->SetSchema(1, customer);
      } else if (flags & rfLocalRows) {
        auto ds = all->GetShared(t);
        if (!ds) continue;
        ds->SetSchema(1, customer);
        ds->SetFlag(rfSyncMarked, false);
      }
    }
  } catch (const std::exception& e) {
    // The error is logged but not passed on, because the lines below must run in any case: they
    // give the thread its claims and restore its enabled setting.
    ServerLog(sllHTTP, {"ReloadSessionData", e.what()});
  }
  // ResetSessionTables has emptied the claims, so the new customer's are set here, before the
  // thread is enabled and triggered.
  if (s.UpdateThread) s.UpdateThread->SetClaims(CustomerClaims(customer).dump());
  all->MarkForUpdate();
  if (s.UpdateThread) {
    s.UpdateThread->SetEnabled(wasEnabled);
    s.UpdateThread->TriggerAndWait(true, SessionReloadWaitMs);
  }
}

bool ClearCache(bool userTablesOnly, bool deleteFile) {
  const TServerServices s = ServerServices();
  tState* state = SessionState(s);
  TAllData* all = SessionData(s);
  if (!state || !all) return false;
  if (deleteFile) {
    // The name is appended directly, so CachePath has to end with a path delimiter of its own.
    const QString path = QString::fromStdString(state->CachePath) + QStringLiteral("cache");
    QFile::remove(path);
    // Success is judged by the file's absence: one that never existed counts as deleted, one that
    // could not be removed does not. This branch leaves the loaded tables alone and ignores
    // userTablesOnly.
    return !QFile::exists(path);
  }
  // Waiting for the thread to stop matters: an update still running could write rows into tables
  // that are being emptied.
  if (s.UpdateThread) s.UpdateThread->DisableAndWait();
  bool result = true;
  for (int i = 0, n = all->Count(); i < n; ++i) {
    TBasicData* ds = all->GetObjectAt(i);
    if (!ds) continue;
    const TTableRegistryEntry& e = state->Registry[ds->Table];
    if (e.Kind == dkFile) continue;
    // userTablesOnly selects by flag bit 0x0008, the full clearing takes the tables without
    // rfNoSync. Tables of kind dkFile have been passed over already.
    const bool selected = userTablesOnly ? (e.Flags & 0x0008) != 0 : (e.Flags & rfNoSync) == 0;
    if (!selected) continue;
    ds->DeleteAll();
    // Both dates are reset along with the rows; a kept date would describe rows that are gone.
    ds->SetLastModifiedDate(0, "0");
    ds->SetLastModifiedDate(1, "0");
    try {
      // The count confirms that the table is empty. An unreadable count becomes -1 and so reports
      // failure, but the loop still goes on to the remaining tables.
      if (LoginIntOfText(ds->ExecuteScalar("select count(*) from " + ds->TableName), -1) != 0) result = false;
    } catch (const std::exception&) {
      result = false;
    }
  }
  if (s.UpdateThread) {
    s.UpdateThread->SetEnabled(true);
    // The refill is requested only after complete success, whereas the thread is enabled again in
    // either case.
    if (result) s.UpdateThread->TriggerAndWait(true, SessionReloadWaitMs);
  }
  return result;
}

int64_t UserLdapId(const RawUTF8& userName) {
  TAllData* all = SessionData(ServerServices());
  auto users = all ? all->GetShared(ldUser) : nullptr;
  if (!users || userName.empty()) return 0;
  try {
    auto r = users->Select({"username"}, "", qfLimit1, {"ldapid"}, {userName});
    if (!r || !r->HasRows()) return 0;
    const int col = r->FieldIndex("ldapid");
    if (col < 0 || r->IsNull(1, col)) return 0;
    // A negative id is raised to 0, so callers need only one test, greater than zero, for a
    // directory user.
    return std::max<int64_t>(0, r->GetAsInt64(1, col));
  } catch (const std::exception&) {
    return 0;
  }
}

RawUTF8 LdapUserPassword(int64_t directoryId) {
  tState* state = SessionState(ServerServices());
  if (!state) return {};
  return DirectoryUserPassword(directoryId, LoginIntOfText(state->GetCustomerId(), -1));
}

bool IsLdapUser(const TDomainUser& user) { return UserLdapId(user.UserLoginName.toStdString()) > 0; }

int CountUsersWithRight(int right) {
  // right is a bit number, not a mask, and the rights occupy 16 bits, hence 0 to 15.
  if (right < 0 || right > 15) return 0;
  TAllData* all = SessionData(ServerServices());
  auto users = all ? all->GetShared(ldUser) : nullptr;
  if (!users) return 0;
  try {
    // Users without a level count as level 0 and match no right. For right 3 the mask is 8: level
    // 10 (8 + 2) is counted, level 5 (4 + 1) is not.
    const std::string sql = "select count(*) from " + users->TableName + " where (ifnull(" +
                            users->ColumnSQL("userlevel") + ",0) & ?) <> 0";
    return static_cast<int>(LoginIntOfText(users->ExecuteScalar(sql, {int64_t(1) << right}), 0));
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace ulvek
