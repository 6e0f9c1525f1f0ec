/*
 * Finds out who the session's user is in an LDAP directory and which users stand below a path of
 * it. DirectoryConnection gathers the connection from the settings and the secrets; the account is
 * then searched by its login name, and the distinguished name found supplies the domain texts.
 * Listings build on that account: ReadDirectoryListing reads the account and the users in one go,
 * and its callers pass them on as a list or as rows. A failed listing ends as an empty one with a
 * reason, not as an exception.
 */
#include "server/DirectoryAccounts.h"

#include <nlohmann/json.hpp>

#include "data/base/LogDropped.h"
#include "data/base/UlvekLog.h"
#include "data/codec/Secrets.h"
#include "data/numbers/DateUtils.h"
#include "data/settings/State.h"
#include "data/store/DataSets.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextContext.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// The directory's names of what the Windows domain calls sAMAccountName:
// the account's login name and its description.
constexpr const char* kAccountAttribute = "uid";
constexpr const char* kUserFilter = "objectClass=inetOrgPerson";

// The key is matched without regard to case. A missing key and a value that is not a string both
// read as empty, so a number counts as not set.
std::string SettingText(const json& settings, const char* key) {
  const json* v = FindMemberNoCase(settings, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// The value of an attribute in a row's "name=value" lines (the first of
// several values).
QString RowValue(const QStringList& lines, const QString& name) {
  // For the name uid, both "uid=anna" and "uid[0]=anna" give "anna". The equals sign belongs to
  // the prefix, so that "uidNumber=1000" does not match.
  const QString single = name + '=', first = name + QStringLiteral("[0]=");
  for (const QString& line : lines) {
    if (line.startsWith(single, Qt::CaseInsensitive)) return line.mid(single.size());
    if (line.startsWith(first, Qt::CaseInsensitive)) return line.mid(first.size());
  }
  return {};
}

void PrepareSearch(TADSISearch& search) {
  search.DateTimeText = [](const QDateTime& at) { return FormatDateTime(at, DesktopTextContext().Formats); };
}

// The distinguished name of the session's account: one search for the
// account name under the configured base.
QString SessionDistinguishedName(const TDirectoryConnection& connection, const QString& account) {
  // An empty result can mean no directory, no account name or no match; ReadDomainUser checks
  // Configured() itself first to tell these apart.
  if (!connection.Configured() || account.isEmpty()) return {};
  TADSISearch search(connection);
  PrepareSearch(search);
  search.SetBasePath(QString::fromStdString(connection.Base));
  search.SetObjectClass({});
  // The account name is escaped because characters such as * and ( have a meaning of their own in
  // an LDAP filter.
  search.SetFilter(QStringLiteral("%1=%2").arg(QLatin1String(kAccountAttribute),
                                                QString::fromStdString(EscapeFilterValue(account.toStdString()))));
  search.SetAttributes(QLatin1String(kAccountAttribute));
  search.SetMaxRows(1);
  search.Search();
  const auto row = search.GetFirstRow();
  return row ? RowValue(*row, QStringLiteral("distinguishedName")) : QString();
}

}  // namespace

// Built anew on each call, so a changed setting counts from the next call on. Without a state the
// connection keeps its defaults.
TDirectoryConnection DirectoryConnection() {
  TDirectoryConnection c;
  tState* state = GetState();
  if (!state) return c;
  // Held in a local for the whole function, since FindMemberNoCase returns pointers into it.
  const json settings = state->GetSettings();
  c.Url = SettingText(settings, kDirectoryUrlKey);
  c.Base = SettingText(settings, kDirectoryBaseKey);
  c.BindName = SettingText(settings, kDirectoryBindKey);
  c.CACertFile = SettingText(settings, kDirectoryCAKey);
  // Only a real boolean replaces the default; the text "false" would leave StartTLS as it was.
  if (const json* tls = FindMemberNoCase(settings, kDirectoryStartTLSKey); tls && tls->is_boolean())
    c.StartTLS = tls->get<bool>();
  c.BindPassword = CurrentSecrets()->DirectoryBindPassword;
  return c;
}

QString UserNameEx(int format) {
  try {
    TDomainUser session;
    if (!ReadCurrentDomainUser(session)) return {};
    switch (format) {
      case 1: return SessionDistinguishedName(DirectoryConnection(), session.User);
      // Needs no directory: the text comes from the session's login name alone.
      case 2: return UpperCaseDomainPart(session.UserLoginName);
      case 8: {
        const QString dn = SessionDistinguishedName(DirectoryConnection(), session.User);
        return dn.isEmpty() ? QString() : session.User + '@' + DomainOfDN(dn, {}, true).toLower();
      }
      default: return {};
    }
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllWarning, std::string("directory: the session's account could not be read: ") + e.what());
    return {};
  }
}

namespace {

// PCLoggedInDomain becomes true only after the distinguished name was found. An unreadable session
// hands on its error, an unknown account gives a message, and a missing directory leaves both
// error fields at their defaults.
void ReadDomainUser(const TDirectoryConnection& connection, TDomainUser& user) {
  user = {};
  try {
    TDomainUser session;
    if (!ReadCurrentDomainUser(session)) {
      user.Error = session.Error;
      user.Emessage = session.Emessage;
      return;
    }
    // no directory: this computer is not in a domain
    if (!connection.Configured()) return;
    const QString dn = SessionDistinguishedName(connection, session.User);
    if (dn.isEmpty()) {
      user.Emessage = QStringLiteral("the directory does not know the account %1").arg(session.User);
      return;
    }
    user.User = session.User;
    user.LDAP = dn;
    user.FQDN = DomainOfDN(dn, {}, true);
    user.Domain = DomainOfDN(dn, {}, false);
    user.UserLoginName = user.Domain + '\\' + user.User;
    user.PCLoggedInDomain = true;
  } catch (const std::exception& e) {
    // The failure may come after some fields were filled, so the half-filled account is dropped
    // before the message is set.
    user = {};
    user.Emessage = QString::fromUtf8(e.what());
  }
}

// The users below path; the search's failure in why.
void ReadDomainUsers(const TDirectoryConnection& connection, const TDomainUser& current, const QString& path,
                     TDomainUsers& list, QString& why) {
  list.clear();
  why.clear();
  // Without a configured directory Emessage is empty too: the caller then gets an empty list and
  // no reason, which does not count as a failure.
  if (!current.PCLoggedInDomain) {
    why = current.Emessage;
    return;
  }
  const QString base = path.isEmpty() ? LdapPathOfUser(current) : path;
  if (base.isEmpty()) return;
  TADSISearch search(connection);
  PrepareSearch(search);
  try {
    search.SetBasePath(base);
    search.SetFilter(QLatin1String(kUserFilter));
    search.SetObjectClass({});
    search.SetAttributes(QStringLiteral("%1,description").arg(QLatin1String(kAccountAttribute)));
    search.Search();
  } catch (const EADSISearchException& e) {
    // Just the search's own exceptions end here; others go up to ReadDirectoryListing, which also
    // drops the users read so far.
    why = QString::fromUtf8(e.what());
    return;
  }
  for (auto row = search.GetFirstRow(); row; row = search.GetNextRow()) {
    TDomainUser u;
    u.User = RowValue(*row, QLatin1String(kAccountAttribute));
    u.Description = RowValue(*row, QStringLiteral("description"));
    u.LDAP = RowValue(*row, QStringLiteral("distinguishedName"));
    // every listed user bears the session account's domain
    u.FQDN = DomainOfDN(u.LDAP, current.Domain, true);
    u.Domain = DomainOfDN(u.LDAP, current.Domain, false);
    u.UserLoginName = u.Domain + '\\' + u.User;
    u.PCLoggedInDomain = true;
    // An entry without a uid is left out, as it has no account name to show or to log in with.
    if (!u.User.isEmpty()) list.push_back(std::move(u));
  }
}

}  // namespace

void GetDomainUser(TDomainUser& user) { ReadDomainUser(DirectoryConnection(), user); }

TDirectoryListing ReadDirectoryListing(const TDirectoryConnection& connection, TDomainUser current,
                                       const QString& path) {
  TDirectoryListing listing;
  // An account already known to be in the directory saves this search; a default TDomainUser makes
  // it happen.
  if (!current.PCLoggedInDomain) ReadDomainUser(connection, current);
  listing.Current = std::move(current);
  try {
    // From here on the account is read from listing.Current, because current was moved away above.
    ReadDomainUsers(connection, listing.Current, path, listing.Users, listing.Why);
  } catch (const std::exception& e) {
    listing.Users.clear();
    listing.Why = QString::fromUtf8(e.what());
  }
  return listing;
}

QString LdapPathOfCurrentUser() {
  TDomainUser user;
  GetDomainUser(user);
  return user.PCLoggedInDomain ? LdapPathOfUser(user) : QString();
}

// A failure is logged only for an account the directory knows, so a computer outside a domain adds
// no warning here.
void ListDomainUsers(const QString& path, TDomainUsers& list, QString* why) {
  TDirectoryListing listing = ReadDirectoryListing(DirectoryConnection(), {}, path);
  // the listing stays empty; the caller tells the user
  if (!listing.Why.isEmpty() && listing.Current.PCLoggedInDomain)
    TUlvekLog::Family().Add(sllWarning, "directory: " + listing.Why.toStdString());
  list = std::move(listing.Users);
  if (why) *why = listing.Why;
}

// Numbers the users passed in as well. The id is counted before the conversion, so a dropped user
// leaves a gap: of three users with the second failing, the documents carry 1 and 3.
std::vector<RawUTF8> DomainUsersToJSON(TDomainUsers& users) {
  std::vector<RawUTF8> documents;
  int64_t id = 0;
  for (TDomainUser& u : users) {
    u.ID = ++id;
    try {
      documents.push_back(DomainUserToJSON(u));
    } catch (const std::exception&) {
      LogDroppedException("a directory user that cannot be written as JSON");
    }
  }
  return documents;
}

bool FillDirectoryList(TBasicData* list, const QString& path, QString* why) {
  if (!list) return false;
  TDirectoryListing listing = ReadDirectoryListing(DirectoryConnection(), {}, path);
  const bool ok = FillDirectoryList(list, listing);
  if (why) *why = listing.Why;
  return ok;
}

bool FillDirectoryList(TBasicData* list, TDirectoryListing& listing) {
  if (!list) return false;
  bool ok = false;
  try {
    // A listing with a reason is not filled in at all; one without users and without a reason is a
    // valid, empty fill.
    ok = listing.Why.isEmpty() && list->FillFromArray(DomainUsersToJSON(listing.Users), true, "A");
  } catch (const std::exception& e) {
    listing.Why = QString::fromUtf8(e.what());
  }
  if (!ok) list->DeleteAll();
  return ok;
}

bool ProveDirectoryAccount(const TDomainUser& user, const std::string& password, QString* why) {
  if (why) why->clear();
  if (!user.PCLoggedInDomain || user.LDAP.isEmpty()) return false;
  if (SessionHasKerberosTicket()) return true;
  std::string reason = "the directory password is needed";
  // An empty password must not reach the bind: LDAP servers may accept a name with an empty
  // password as an unauthenticated bind, which would prove nothing.
  const bool ok = !password.empty() && DirectoryBind(DirectoryConnection(), user.LDAP.toStdString(), password, &reason);
  if (!ok && why) *why = QString::fromStdString(reason);
  return ok;
}

bool DirectoryAccountsAvailable() {
  // The settings are checked first, as GetDomainUser costs a search in the directory.
  if (!DirectoryConnection().Configured()) return false;
  TDomainUser user;
  GetDomainUser(user);
  return user.PCLoggedInDomain;
}

}  // namespace ulvek
