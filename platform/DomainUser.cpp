#include "platform/DomainUser.h"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <QSysInfo>
#include <nlohmann/json.hpp>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ulvek {
namespace {

// The few GSSAPI declarations we use, written from the C bindings (RFC 2744).
// The library is loaded at run time; without it the login name is used.
using OM_uint32 = uint32_t;
struct gss_name_opaque;
struct gss_cred_opaque;
using gss_name_t = gss_name_opaque*;
using gss_cred_id_t = gss_cred_opaque*;
struct gss_OID_desc {
  OM_uint32 length;
  void* elements;
};
struct gss_OID_set_desc {
  size_t count;
  gss_OID_desc* elements;
};
struct gss_buffer_desc {
  size_t length;
  void* value;
};
constexpr int GSS_C_INITIATE = 1;
constexpr OM_uint32 GSS_C_INDEFINITE = 0xFFFFFFFFu;
// a calling or routine error (the supplementary bits are not errors)
constexpr bool GssFailed(OM_uint32 major) { return (major & 0xFFFF0000u) != 0; }

using AcquireCredFn = OM_uint32 (*)(OM_uint32*, gss_name_t, OM_uint32, gss_OID_set_desc*, int, gss_cred_id_t*,
                                    gss_OID_set_desc**, OM_uint32*);
using InquireCredFn = OM_uint32 (*)(OM_uint32*, gss_cred_id_t, gss_name_t*, OM_uint32*, int*, gss_OID_set_desc**);
using DisplayNameFn = OM_uint32 (*)(OM_uint32*, gss_name_t, gss_buffer_desc*, gss_OID_desc**);
using ReleaseNameFn = OM_uint32 (*)(OM_uint32*, gss_name_t*);
using ReleaseBufferFn = OM_uint32 (*)(OM_uint32*, gss_buffer_desc*);
using ReleaseCredFn = OM_uint32 (*)(OM_uint32*, gss_cred_id_t*);

// The GSSAPI functions, looked up once. The library stays loaded: it keeps
// process-wide state (its mechanism list) for as long as the process runs.
struct TGssApi {
  AcquireCredFn Acquire = nullptr;
  InquireCredFn Inquire = nullptr;
  DisplayNameFn Display = nullptr;
  ReleaseNameFn ReleaseName = nullptr;
  ReleaseBufferFn ReleaseBuffer = nullptr;
  ReleaseCredFn ReleaseCred = nullptr;
  bool Usable() const { return Acquire && Inquire && Display && ReleaseName && ReleaseBuffer && ReleaseCred; }
};

const TGssApi& GssApi() {
  static const TGssApi api = [] {
    TGssApi a;
    void* lib = dlopen("libgssapi_krb5.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return a;
    a.Acquire = reinterpret_cast<AcquireCredFn>(dlsym(lib, "gss_acquire_cred"));
    a.Inquire = reinterpret_cast<InquireCredFn>(dlsym(lib, "gss_inquire_cred"));
    a.Display = reinterpret_cast<DisplayNameFn>(dlsym(lib, "gss_display_name"));
    a.ReleaseName = reinterpret_cast<ReleaseNameFn>(dlsym(lib, "gss_release_name"));
    a.ReleaseBuffer = reinterpret_cast<ReleaseBufferFn>(dlsym(lib, "gss_release_buffer"));
    a.ReleaseCred = reinterpret_cast<ReleaseCredFn>(dlsym(lib, "gss_release_cred"));
    return a;
  }();
  return api;
}

// The principal ("user@REALM") of the Kerberos ticket the session holds;
// empty without a ticket or without the library.
QString KerberosPrincipal() {
  const TGssApi& gss = GssApi();
  if (!gss.Usable()) return {};
  QString principal;
  OM_uint32 minor = 0;
  gss_cred_id_t cred = nullptr;
  // the default initiator credentials: the ticket of this session, if any
  if (GssFailed(gss.Acquire(&minor, nullptr, GSS_C_INDEFINITE, nullptr, GSS_C_INITIATE, &cred, nullptr, nullptr)) ||
      !cred)
    return {};
  gss_name_t name = nullptr;
  OM_uint32 lifetime = 0;
  if (!GssFailed(gss.Inquire(&minor, cred, &name, &lifetime, nullptr, nullptr)) && name && lifetime > 0) {
    gss_buffer_desc text{0, nullptr};
    if (!GssFailed(gss.Display(&minor, name, &text, nullptr)) && text.value)
      principal = QString::fromUtf8(static_cast<const char*>(text.value), static_cast<qsizetype>(text.length));
    gss.ReleaseBuffer(&minor, &text);
  }
  if (name) gss.ReleaseName(&minor, &name);
  gss.ReleaseCred(&minor, &cred);
  return principal;
}

// The name of the account this process runs as.
QString LoginName(int& error) {
  const uid_t uid = geteuid();
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 16384));
  passwd pw{};
  passwd* found = nullptr;
  error = getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found);
  if (error == 0 && !found) error = ENOENT;
  if (error != 0 || !found->pw_name) return {};
  return QString::fromLocal8Bit(found->pw_name);
}

}  // namespace

bool ReadCurrentDomainUser(TDomainUser& user) {
  user = {};
  const QString principal = KerberosPrincipal();
  const qsizetype at = principal.lastIndexOf('@');
  if (at > 0 && at + 1 < principal.size()) {
    // user@EXAMPLE.COM: the domain is the realm's first label, as Windows shows it
    user.User = principal.left(at);
    user.Domain = principal.mid(at + 1).section('.', 0, 0).toUpper();
  } else {
    int error = 0;
    user.User = LoginName(error);
    if (user.User.isEmpty()) {
      user.Error = error ? error : ENOENT;
      user.Emessage = QString::fromLocal8Bit(std::strerror(user.Error));
      return false;
    }
    // a local account: the machine is its domain
    user.Domain = QSysInfo::machineHostName().section('.', 0, 0).toUpper();
    if (user.Domain.isEmpty()) user.Domain = QStringLiteral("LOCALHOST");
  }
  user.UserLoginName = user.Domain + '\\' + user.User;
  user.PCLoggedInDomain = true;
  return true;
}

std::string DomainUserToJSON(const TDomainUser& user) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["ID"] = user.ID;
  o["User"] = user.User.toStdString();
  o["Domain"] = user.Domain.toStdString();
  o["UserLoginName"] = user.UserLoginName.toStdString();
  o["Description"] = user.Description.toStdString();
  o["FQDN"] = user.FQDN.toStdString();
  o["LDAP"] = user.LDAP.toStdString();
  o["Error"] = user.Error;
  o["Emessage"] = user.Emessage.toStdString();
  o["PCLoggedInDomain"] = user.PCLoggedInDomain;
  // directory texts are not always valid UTF-8: never throw on them
  return o.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

QString TextPart(const QString& text, QChar separator, int index) {
  if (index < 0) return {};
  const QStringList parts = text.split(separator);
  return index < parts.size() ? parts[index] : QString();
}

namespace {
// The comparable form of a name part: lower case without blanks.
QString PartKey(const QString& part) { return part.toLower().remove(' '); }
}  // namespace

QString DomainOfDN(const QString& distinguishedName, const QString& fallback, bool full) {
  if (!full && !fallback.isEmpty()) return fallback;
  QString domain;
  for (const QString& raw : distinguishedName.split(',')) {
    const QString key = PartKey(raw);
    if (key.contains(QLatin1String("cn=")) || !key.contains(QLatin1String("dc="))) continue;
    domain += raw.trimmed() + '.';
    if (!full) break;
  }
  if (domain.endsWith('.')) domain.chop(1);
  return domain.toUpper().remove(QStringLiteral("DC="));
}

QString LdapPathOfUser(const TDomainUser& user) {
  const QStringList parts = user.LDAP.split(',');
  QString topUnit;
  for (qsizetype i = parts.size() - 1; i >= 0 && topUnit.isEmpty(); --i)
    if (PartKey(parts[i]).contains(QLatin1String("ou="))) topUnit = parts[i].trimmed();
  QStringList domains, containers;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QString key = PartKey(parts[i]);
    if (key.startsWith(QLatin1String("dc="))) domains << parts[i].trimmed();
    else if (i > 0 && key.startsWith(QLatin1String("cn="))) containers << parts[i].trimmed();
  }
  // without its domain a name has no base to search under
  if (domains.isEmpty()) return {};
  QStringList path;
  if (!containers.isEmpty()) path << containers.join(',');
  if (!topUnit.isEmpty()) path << topUnit;
  path << domains.join(',');
  return QStringLiteral("LDAP://") + path.join(',');
}

bool SessionHasKerberosTicket() { return KerberosPrincipal().contains('@'); }

QString UpperCaseDomainPart(const QString& name) {
  const qsizetype slash = name.indexOf('\\');
  if (slash < 0) return name;
  return name.left(slash).toUpper() + name.mid(slash);
}

}  // namespace ulvek
