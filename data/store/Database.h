#pragma once
// The one in-memory SQLite database of the program and its one connection.
//
// Every statement of every thread runs under one recursive lock; a
// transaction holds that lock from BEGIN to COMMIT or ROLLBACK, so no other
// thread's statement can run inside it. Values always go in as bound
// parameters. Statements are prepared once and kept in a cache.
//
// The SQL function JsonGet(doc, 'key') reads one member of a row's JSON
// document (a dotted path descends into objects; the name is matched exactly,
// then without regard to ASCII case). Its result keeps the JSON type:
//   string -> TEXT (unescaped), integer -> INTEGER, other number -> REAL,
//   true/false -> INTEGER 1/0, null or missing -> NULL,
//   object/array -> TEXT holding the JSON text.
// So a condition compares a text member with a text parameter and a number
// member with a number parameter; the query builder binds quoted values as
// TEXT and typed values (qfTypedValues) as numbers.
//
// Collations: NOCASE (replacing SQLite's ASCII-only one) folds the case of any
// letter, accented ones included; WIN32NOCASE sorts as the user's language
// does (accents after their base letter, case ignored).

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ulvek {

// A bound parameter value.
using TSqlValue = std::variant<std::monostate, int64_t, double, std::string>;
using TSqlParams = std::vector<TSqlValue>;

class ESqlError : public std::runtime_error {
 public:
  ESqlError(const std::string& what, int code) : std::runtime_error(what), Code(code) {}
  int Code;
};

class TSqlDatabase;

// A prepared statement borrowed from the cache; returned (reset) on destruction.
// Holds the database lock for its whole life.
class TSqlStatement {
 public:
  TSqlStatement(TSqlDatabase& db, const std::string& sql);
  ~TSqlStatement();
  TSqlStatement(const TSqlStatement&) = delete;
  TSqlStatement& operator=(const TSqlStatement&) = delete;

  void Bind(const TSqlParams& params);
  void Bind(int index, const TSqlValue& value);  // 1-based
  bool Step();                                   // true while a row is available; throws on error
  void Reset();

  int ColumnCount() const;
  int ColumnType(int col) const;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL
  const char* ColumnName(int col) const;
  const char* ColumnDeclType(int col) const;
  int64_t ColumnInt64(int col) const;
  double ColumnDouble(int col) const;
  std::string_view ColumnText(int col) const;
  sqlite3_stmt* Handle() const { return stmt_; }

 private:
  TSqlDatabase& db_;
  std::unique_lock<std::recursive_mutex> lock_;
  std::string sql_;
  sqlite3_stmt* stmt_ = nullptr;
  bool cached_ = false;
};

class TSqlDatabase {
 public:
  TSqlDatabase();  // opens a new in-memory database
  ~TSqlDatabase();
  TSqlDatabase(const TSqlDatabase&) = delete;
  TSqlDatabase& operator=(const TSqlDatabase&) = delete;

  std::recursive_mutex& Mutex() { return mutex_; }
  std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(mutex_); }
  sqlite3* Handle() const { return db_; }

  // Runs a script of one or more statements without parameters (program text only).
  void ExecuteScript(const std::string& sql);
  // Runs one statement with bound parameters; returns the number of changed rows.
  int Execute(const std::string& sql, const TSqlParams& params = {});
  // First column of the first row as text; nullopt when there is no row or it is NULL.
  std::optional<std::string> Scalar(const std::string& sql, const TSqlParams& params = {});
  int64_t LastInsertRowId();
  bool TableExists(const std::string& table);

  // Drops every cached statement (after a schema change, before closing).
  void ClearStatementCache();

 private:
  friend class TSqlStatement;
  sqlite3_stmt* Acquire(const std::string& sql, bool& cached);
  void Release(const std::string& sql, sqlite3_stmt* stmt, bool cached);

  sqlite3* db_ = nullptr;
  std::recursive_mutex mutex_;
  std::unordered_map<std::string, sqlite3_stmt*> idle_;  // cached statements not in use
};

// Holds the database lock from BEGIN to COMMIT/ROLLBACK. Nested transactions
// of the same thread join the outer one.
class TSqlTransaction {
 public:
  explicit TSqlTransaction(TSqlDatabase& db);
  ~TSqlTransaction();  // rolls back unless committed
  void Commit();
  void Rollback();

 private:
  TSqlDatabase& db_;
  std::unique_lock<std::recursive_mutex> lock_;
  bool outer_ = false;
  bool done_ = false;
};

// Case-insensitive comparison used by NOCASE (exposed for sorting in memory).
int CompareNoCaseUtf8(std::string_view a, std::string_view b);
// Comparison used by WIN32NOCASE.
int CompareLinguisticNoCase(std::string_view a, std::string_view b);

}  // namespace ulvek
