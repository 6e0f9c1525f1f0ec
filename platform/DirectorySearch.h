#pragma once
// TADSISearch: a search of the directory, over OpenLDAP's client library, in
// place of the Windows directory interface. One object makes one search: it
// binds with the configured account (never anonymously, over ldaps or
// StartTLS; plain LDAP only to this machine), reads every page of the result
// and hands the rows out as "name=value" lines. Every failure raises
// EADSISearchException with its text.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ulvek {

class EADSISearchException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum TSearchScope { scBase, scOneLevel, scSubtree };

// Where the directory is and how the program binds to it.
struct TDirectoryConnection {
  std::string Url;           // ldaps://host[:port] or ldap://host[:port]
  bool StartTLS = true;      // ldap://: StartTLS (plain only to a loopback address)
  std::string Base;          // the configured base of every search
  std::string BindName;      // the account the program binds as
  std::string BindPassword;  // its password (a secret: never logged or shown)
  std::string CACertFile;    // a private authority's certificate; the system's when empty
  int TimeoutMs = 10000;
  bool Configured() const { return !Url.empty() && !Base.empty(); }
};

// Whether a bind may go to a directory address: ldaps, ldap with StartTLS, or
// plain ldap to a loopback address only. why receives the reason of a refusal.
bool DirectoryTransportAllowed(const std::string& url, bool startTls, std::string* why = nullptr);
// The LDAP filter of an object class ("*" for empty) and an extra condition.
std::string SearchFilterText(const QString& objectClass, const QString& filter);
// A value escaped for a search filter (RFC 4515).
std::string EscapeFilterValue(const std::string& value);
// The distinguished name of a search path ("LDAP://DN" or a bare DN); a path
// naming a server ("LDAP://host/DN") is refused (empty) unless the server is
// the configured one: the stored credentials go to no other server.
std::optional<std::string> BaseOfSearchPath(const QString& path, const TDirectoryConnection& connection);

class TADSISearch {
 public:
  explicit TADSISearch(TDirectoryConnection connection);
  ~TADSISearch();
  TADSISearch(const TADSISearch&) = delete;
  TADSISearch& operator=(const TADSISearch&) = delete;

  QString Attributes() const { return attributes_; }
  void SetAttributes(const QString& names);  // comma-separated; empty: all
  QString BasePath() const { return basePath_; }
  void SetBasePath(const QString& path);
  bool ChaseReferrals = false;
  QString Filter() const { return filter_; }
  void SetFilter(const QString& filter);
  int MaxRows() const { return maxRows_; }
  void SetMaxRows(int rows);  // negative values are ignored
  QString ObjectClass() const { return objectClass_; }
  void SetObjectClass(const QString& objectClass);  // empty becomes "*"
  int PageSize() const { return pageSize_; }
  void SetPageSize(int size);  // negative values are ignored
  TSearchScope SearchScope = scSubtree;
  // Writes a generalized time as the program shows dates and times.
  std::function<QString(const QDateTime&)> DateTimeText;

  // Runs the search (every page); raises EADSISearchException.
  void Search();
  // The first or next row as "name=value" lines (a value per line, the name
  // as "name[i]" for an attribute with more than one value; the entry's
  // name as "distinguishedName"); none after the last row.
  std::optional<QStringList> GetFirstRow();
  std::optional<QStringList> GetNextRow();

 private:
  struct TRow {
    std::string Dn;
    std::vector<std::pair<std::string, std::vector<std::string>>> Attributes;
  };
  QStringList RowLines(const TRow& row) const;
  QString ValueText(const std::string& value) const;

  TDirectoryConnection connection_;
  QString attributes_, basePath_, filter_, objectClass_ = QStringLiteral("*");
  int maxRows_ = 0, pageSize_ = 100;
  bool searched_ = false;
  std::vector<TRow> rows_;
  size_t next_ = 0;
};

// Proves a directory account's password by a simple bind (over the same
// transport rules). False with the reason in why; never logs the password.
bool DirectoryBind(const TDirectoryConnection& connection, const std::string& name, const std::string& password,
                   std::string* why = nullptr);

}  // namespace ulvek
