/*
 * Searches an LDAP directory page by page and gives each entry as "name=value" lines, and checks a
 * name and password by binding with them. Both ways go through Connect, which tests the address
 * and the credentials before it contacts the server. Search must succeed before rows can be read:
 * it fills the row list that GetFirstRow and GetNextRow walk with a shared position. Changing what
 * is searched for makes a new Search necessary. Search failures are thrown as
 * EADSISearchException, while DirectoryBind returns false with a reason.
 */
#include "platform/DirectorySearch.h"

#include <ldap.h>
#include <sys/time.h>

#include <QRegularExpression>
#include <QTimeZone>
#include <QUrl>
#include <cstdio>
#include <memory>

namespace ulvek {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Result codes appear in the messages in hexadecimal without a prefix: 49 is written as "31".
std::string Hex(int code) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(code));
  return text;
}

// "%s (%x)"-style texts of the errors.
[[noreturn]] void Raise(const std::string& text) { throw EADSISearchException(text); }

bool IsLoopbackHost(QString host) {
  host = host.toLower();
  if (host.startsWith('[') && host.endsWith(']')) host = host.mid(1, host.size() - 2);
  if (host == QLatin1String("localhost") || host == QLatin1String("::1")) return true;
  const QStringList parts = host.split('.');
  if (parts.size() != 4 || parts[0] != QLatin1String("127")) return false;
  for (const QString& p : parts) {
    bool ok = false;
    const int v = p.toInt(&ok);
    if (!ok || v < 0 || v > 255) return false;
  }
  return true;
}

struct TUrlParts {
  QString Scheme, Host;
};
std::optional<TUrlParts> ParseDirectoryUrl(const std::string& url) {
  const QUrl u(Q(url), QUrl::StrictMode);
  // An address without a host is refused here, so callers can rely on Host being filled. The
  // scheme is lowered because they compare it with lower-case names.
  if (!u.isValid() || u.host().isEmpty()) return std::nullopt;
  return TUrlParts{u.scheme().toLower(), u.host()};
}

// Closes the connection on every way out, including an exception thrown in the middle of a search.
struct TLdap {
  LDAP* ld = nullptr;
  ~TLdap() {
    if (ld) ldap_unbind_ext_s(ld, nullptr, nullptr);
  }
};

struct TMessage {
  LDAPMessage* msg = nullptr;
  ~TMessage() {
    if (msg) ldap_msgfree(msg);
  }
};

// Connects and binds as name; the LDAP result code (LDAP_SUCCESS when bound)
// with the reason in why. The password is handed to the library only.
int Connect(TLdap& handle, const TDirectoryConnection& c, const std::string& name, const std::string& password,
            std::string& why) {
  // Comes first, so a refused address never sees a connection or the password.
  if (!DirectoryTransportAllowed(c.Url, c.StartTLS, &why)) return LDAP_CONFIDENTIALITY_REQUIRED;
  // Under LDAP a simple bind with a name but no password may be answered with success without
  // proving anything. DirectoryBind would then report a valid login.
  if (name.empty() || password.empty()) {
    why = "anonymous binds are refused";
    return LDAP_INAPPROPRIATE_AUTH;
  }
  int rc = ldap_initialize(&handle.ld, c.Url.c_str());
  if (rc != LDAP_SUCCESS) {
    why = ldap_err2string(rc);
    return rc;
  }
  const int version = LDAP_VERSION3;
  ldap_set_option(handle.ld, LDAP_OPT_PROTOCOL_VERSION, &version);
  // referrals would carry the credentials to another server
  ldap_set_option(handle.ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
  // Split into seconds and microseconds: 2500 ms gives 2 and 500000.
  timeval timeout{c.TimeoutMs / 1000, (c.TimeoutMs % 1000) * 1000};
  ldap_set_option(handle.ld, LDAP_OPT_NETWORK_TIMEOUT, &timeout);
  ldap_set_option(handle.ld, LDAP_OPT_TIMEOUT, &timeout);
  // The server must present a certificate that verifies, otherwise the TLS connection fails.
  const int demand = LDAP_OPT_X_TLS_DEMAND;
  ldap_set_option(handle.ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
  if (!c.CACertFile.empty()) ldap_set_option(handle.ld, LDAP_OPT_X_TLS_CACERTFILE, c.CACertFile.c_str());
  // Must follow the TLS options above: the new context is built from them, and options set later
  // would not be in it.
  const int client = 0;
  ldap_set_option(handle.ld, LDAP_OPT_X_TLS_NEWCTX, &client);
  const auto parts = ParseDirectoryUrl(c.Url);
  // Encryption has to stand before the bind below sends the password. An ldaps address is
  // encrypted from the start, so StartTLS is skipped there even when it is set.
  if (parts && parts->Scheme == QLatin1String("ldap") && c.StartTLS) {
    rc = ldap_start_tls_s(handle.ld, nullptr, nullptr);
    if (rc != LDAP_SUCCESS) {
      why = std::string("StartTLS failed: ") + ldap_err2string(rc);
      return rc;
    }
  }
  // The length travels with the bytes, so a password is not cut at a zero byte. The cast is there
  // because berval has no const pointer.
  berval credentials{static_cast<ber_len_t>(password.size()), const_cast<char*>(password.data())};
  rc = ldap_sasl_bind_s(handle.ld, name.c_str(), LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr, nullptr);
  if (rc != LDAP_SUCCESS) why = ldap_err2string(rc);
  return rc;
}

bool IsUtf8(const std::string& s) {
  const QByteArray bytes = QByteArray::fromStdString(s);
  auto decoded = QString::fromUtf8(bytes);
  // Bytes that are not UTF-8 decode to replacement characters, which encode back to different
  // bytes, so the comparison fails.
  return decoded.toUtf8() == bytes;
}

}  // namespace

bool DirectoryTransportAllowed(const std::string& url, bool startTls, std::string* why) {
  // Writes the reason only when the caller gave a place for it. An allowed address leaves that
  // text untouched.
  auto refuse = [why](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  const auto parts = ParseDirectoryUrl(url);
  if (!parts) return refuse("the directory address is not valid");
  if (parts->Scheme == QLatin1String("ldaps")) return true;
  if (parts->Scheme != QLatin1String("ldap")) return refuse("the directory address must begin with ldaps:// or ldap://");
  if (startTls || IsLoopbackHost(parts->Host)) return true;
  return refuse("plain LDAP is allowed only to this machine: use ldaps:// or StartTLS");
}

std::string SearchFilterText(const QString& objectClass, const QString& filter) {
  const QString cls = objectClass.isEmpty() ? QStringLiteral("*") : objectClass;
  // Class "user" with filter "cn=a*" gives "(&(objectClass=user)(cn=a*))". The filter comes
  // without its outer parentheses and goes in unchanged, so literal values in it must have passed
  // through EscapeFilterValue first.
  if (!filter.isEmpty()) return QStringLiteral("(&(objectClass=%1)(%2))").arg(cls, filter).toStdString();
  return QStringLiteral("(objectClass=%1)").arg(cls).toStdString();
}

// Writes the characters with a meaning in filters as a backslash and two hex digits: "a*(b"
// becomes "a\2a\28b". Other bytes, including those of UTF-8 letters, stay as they are.
std::string EscapeFilterValue(const std::string& value) {
  std::string out;
  for (unsigned char ch : value) {
    if (ch == '*' || ch == '(' || ch == ')' || ch == '\\' || ch == 0) {
      char code[4];
      std::snprintf(code, sizeof code, "\\%02x", ch);
      out += code;
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out;
}

std::optional<std::string> BaseOfSearchPath(const QString& path, const TDirectoryConnection& connection) {
  QString rest = path.trimmed();
  if (rest.startsWith(QLatin1String("LDAP://"), Qt::CaseInsensitive)) {
    rest = rest.mid(7);
    const qsizetype slash = rest.indexOf('/');
    if (slash >= 0) {
      // a server named in the path: only the configured one
      const QString server = rest.left(slash).section(':', 0, 0);
      const auto configured = ParseDirectoryUrl(connection.Url);
      if (!configured || server.compare(configured->Host, Qt::CaseInsensitive) != 0) return std::nullopt;
      rest = rest.mid(slash + 1);
    }
  }
  if (rest.isEmpty()) return std::nullopt;
  return rest.toStdString();
}

TADSISearch::TADSISearch(TDirectoryConnection connection) : connection_(std::move(connection)) {}

TADSISearch::~TADSISearch() {
  std::fill(connection_.BindPassword.begin(), connection_.BindPassword.end(), '\0');
}

void TADSISearch::SetAttributes(const QString& names) {
  attributes_ = names;
  // The old rows no longer fit the request, so reading them raises an error until Search has run
  // again.
  searched_ = false;
}

void TADSISearch::SetBasePath(const QString& path) {
  // Setting the same path again keeps the finished search usable.
  if (path == basePath_) return;
  basePath_ = path;
  searched_ = false;
}

void TADSISearch::SetFilter(const QString& filter) {
  filter_ = filter;
  searched_ = false;
}

void TADSISearch::SetMaxRows(int rows) {
  // A negative number is ignored and the earlier limit stays; 0 means no limit. Rows already found
  // remain readable.
  if (rows >= 0) maxRows_ = rows;
}

void TADSISearch::SetObjectClass(const QString& objectClass) {
  objectClass_ = objectClass.isEmpty() ? QStringLiteral("*") : objectClass;
  searched_ = false;
}

void TADSISearch::SetPageSize(int size) {
  if (size >= 0) pageSize_ = size;
}

void TADSISearch::Search() {
  rows_.clear();
  next_ = 0;
  // Cleared before anything can fail, so after an exception the rows collected so far cannot be
  // read as a complete result.
  searched_ = false;
  const auto base = BaseOfSearchPath(basePath_, connection_);
  if (!base)
    Raise("Could not bind to object " + basePath_.toStdString() + " (" + Hex(LDAP_INVALID_DN_SYNTAX) + ")");
  TLdap handle;
  std::string why;
  int rc = Connect(handle, connection_, connection_.BindName, connection_.BindPassword, why);
  if (rc != LDAP_SUCCESS) Raise("Could not bind to object " + basePath_.toStdString() + " (" + Hex(rc) + "): " + why);

  const std::string filter = SearchFilterText(objectClass_, filter_);
  std::vector<std::string> names;
  // Blank names are dropped: "cn, ,mail" asks for cn and mail. With no names left the search
  // passes null, which asks for all user attributes.
  for (const QString& n : attributes_.split(',', Qt::SkipEmptyParts))
    if (!n.trimmed().isEmpty()) names.push_back(n.trimmed().toStdString());
  std::vector<char*> attrs;
  // Points into the strings of names, which must not change while the search runs.
  for (auto& n : names) attrs.push_back(n.data());
  attrs.push_back(nullptr);
  const int scope = SearchScope == scBase ? LDAP_SCOPE_BASE : SearchScope == scOneLevel ? LDAP_SCOPE_ONELEVEL
                                                                                       : LDAP_SCOPE_SUBTREE;
  timeval timeout{connection_.TimeoutMs / 1000, (connection_.TimeoutMs % 1000) * 1000};
  // Empty for the first page. Each answer brings the cookie that asks for the next one, and the
  // guard below frees the last one even when an error is thrown.
  berval cookie{0, nullptr};
  struct TCookie {
    berval& c;
    ~TCookie() {
      if (c.bv_val) ber_memfree(c.bv_val);
    }
  } cookieGuard{cookie};
  const int pageSize = pageSize_ > 0 ? pageSize_ : 100;
  for (bool more = true; more;) {
    LDAPControl* page = nullptr;
    rc = ldap_create_page_control(handle.ld, pageSize, &cookie, 0, &page);
    if (rc != LDAP_SUCCESS) Raise("Setting the max row limit failed (" + Hex(rc) + ")");
    LDAPControl* controls[] = {page, nullptr};
    TMessage result;
    rc = ldap_search_ext_s(handle.ld, base->c_str(), scope, filter.c_str(), names.empty() ? nullptr : attrs.data(), 0,
                           controls, nullptr, &timeout, maxRows_, &result.msg);
    ldap_control_free(page);
    // A reached size limit is not an error: the entries that came with it are kept.
    if (rc != LDAP_SUCCESS && rc != LDAP_SIZELIMIT_EXCEEDED)
      Raise("Search in ADSI failed (result code " + Hex(rc) + ")");
    for (LDAPMessage* e = ldap_first_entry(handle.ld, result.msg); e; e = ldap_next_entry(handle.ld, e)) {
      TRow row;
      if (char* dn = ldap_get_dn(handle.ld, e)) {
        row.Dn = dn;
        ldap_memfree(dn);
      }
      BerElement* ber = nullptr;
      for (char* a = ldap_first_attribute(handle.ld, e, &ber); a; a = ldap_next_attribute(handle.ld, e, ber)) {
        std::vector<std::string> values;
        if (berval** v = ldap_get_values_len(handle.ld, e, a)) {
          // Values are copied by length, so binary ones with zero bytes stay whole.
          for (int i = 0; v[i]; ++i) values.emplace_back(v[i]->bv_val, v[i]->bv_len);
          ldap_value_free_len(v);
        }
        row.Attributes.emplace_back(a, std::move(values));
        ldap_memfree(a);
      }
      if (ber) ber_free(ber, 0);
      rows_.push_back(std::move(row));
      // Pages can overshoot the limit: with 150 rows allowed and pages of 100, the second page
      // stops after 50.
      if (maxRows_ > 0 && rows_.size() >= static_cast<size_t>(maxRows_)) break;
    }
    // Another page is asked for only when the answer carries a cookie that is not empty. An answer
    // without the paging control therefore ends the loop.
    more = false;
    int code = LDAP_SUCCESS;
    LDAPControl** returned = nullptr;
    if (ldap_parse_result(handle.ld, result.msg, &code, nullptr, nullptr, nullptr, &returned, 0) == LDAP_SUCCESS) {
      if (LDAPControl* answer = ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, returned, nullptr)) {
        ber_int_t estimate = 0;
        if (cookie.bv_val) ber_memfree(cookie.bv_val);
        cookie = {0, nullptr};
        if (ldap_parse_pageresponse_control(handle.ld, answer, &estimate, &cookie) == LDAP_SUCCESS)
          more = cookie.bv_len > 0;
      }
      if (returned) ldap_controls_free(returned);
    }
    if (code == LDAP_SIZELIMIT_EXCEEDED || rc == LDAP_SIZELIMIT_EXCEEDED) more = false;
    if (maxRows_ > 0 && rows_.size() >= static_cast<size_t>(maxRows_)) more = false;
  }
  searched_ = true;
}

std::optional<QStringList> TADSISearch::GetFirstRow() {
  if (!searched_) Raise("Search has not been executed yet");
  // Only the position goes back, so the rows can be read again without another search.
  next_ = 0;
  return GetNextRow();
}

std::optional<QStringList> TADSISearch::GetNextRow() {
  if (!searched_) Raise("Search has not been executed yet");
  if (next_ >= rows_.size()) return std::nullopt;
  return RowLines(rows_[next_++]);
}

// One value gives "cn=x", several give "member[0]=x" and "member[1]=y", and an attribute without
// values gives no line.
QStringList TADSISearch::RowLines(const TRow& row) const {
  QStringList lines;
  bool hasDn = false;
  for (const auto& [name, values] : row.Attributes) {
    hasDn = hasDn || Q(name).compare(QLatin1String("distinguishedName"), Qt::CaseInsensitive) == 0;
    if (values.size() == 1) {
      lines << Q(name) + '=' + ValueText(values[0]);
      continue;
    }
    for (size_t i = 0; i < values.size(); ++i)
      lines << QStringLiteral("%1[%2]=%3").arg(Q(name)).arg(i).arg(ValueText(values[i]));
  }
  // the entry's own name, which LDAP gives apart from the attributes
  if (!hasDn && !row.Dn.empty()) lines << QStringLiteral("distinguishedName=") + Q(row.Dn);
  return lines;
}

QString TADSISearch::ValueText(const std::string& value) const {
  // Tested before the conversion to text, which would garble binary values.
  if (!IsUtf8(value)) return QStringLiteral("(unknown data type 8)");
  const QString text = Q(value);
  // booleans as numbers
  if (text == QLatin1String("TRUE")) return QStringLiteral("1");
  if (text == QLatin1String("FALSE")) return QStringLiteral("0");
  // generalized time as the program's date and time
  static const QRegularExpression time(QStringLiteral(R"(^(\d{14})(?:[.,]\d+)?(Z|[+-]\d{4})$)"));
  // Matches fourteen digits, an optional fraction, and Z or an offset. The fraction is not
  // captured and is lost.
  const auto m = time.match(text);
  if (m.hasMatch()) {
    QDateTime at = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMddHHmmss"));
    // Digits that form no real date, such as month 13, fall through and are returned as the
    // original text.
    if (at.isValid()) {
      const QString zone = m.captured(2);
      if (zone == QLatin1String("Z")) {
        at.setTimeZone(QTimeZone::utc());
      } else {
        const int minutes = zone.mid(1, 2).toInt() * 60 + zone.mid(3, 2).toInt();
        // Sets the zone without moving the clock digits: -0130 is 90 minutes, so an offset of
        // -5400 seconds. The change to local time follows below.
        at.setTimeZone(QTimeZone((zone[0] == '-' ? -1 : 1) * minutes * 60));
      }
      const QDateTime local = at.toLocalTime();
      return DateTimeText ? DateTimeText(local) : local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
  }
  return text;
}

// Uses a connection of its own that closes on return, so no search is touched. The reason is
// overwritten in either case and is empty after a successful bind.
bool DirectoryBind(const TDirectoryConnection& connection, const std::string& name, const std::string& password,
                   std::string* why) {
  TLdap handle;
  std::string reason;
  const int rc = Connect(handle, connection, name, password, reason);
  if (why) *why = reason;
  return rc == LDAP_SUCCESS;
}

}  // namespace ulvek
