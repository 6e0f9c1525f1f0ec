/*
 * Wraps one in-memory SQLite connection with statements, transactions, SQL functions that read
 * JSON documents, and collations that ignore case. A TSqlStatement takes the connection's lock,
 * fetches a compiled statement from the idle cache or prepares one, and hands it back when
 * destroyed; Execute and Scalar are built on it. A TSqlTransaction holds the same lock for its
 * whole life while statements inside it lock again on the same thread, so the mutex has to be
 * recursive. Statements and transactions must end before their database does. Failed SQLite calls
 * surface as ESqlError with an error code.
 */
#include "data/store/Database.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <string_view>

#include <QChar>
#include <QCollator>
#include <QLocale>
#include <QString>

#include "data/base/LogDropped.h"
#include "data/text/JsonScan.h"

namespace ulvek {
namespace {

// Bounds the idle statements only; beyond it Release finalizes a statement instead of keeping it.
constexpr size_t kMaxCachedStatements = 512;

// Decodes one UTF-8 code point; invalid bytes come back as themselves.
inline char32_t NextCodePoint(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  // A stray continuation byte or a sequence cut off by the end of the text. One byte is consumed,
  // so the caller's loop always moves on.
  if (len == 1 || i + len > s.size()) {
    ++i;
    return 0xDC00 + c;  // keeps invalid bytes distinct and ordered
  }
  // The mask keeps the payload bits of the lead byte. For C4 8D, len is 2 and the mask 0x1F: C4
  // leaves 4, shifted by 6 gives 0x100, and 0x0D from the second byte makes 0x10D.
  char32_t cp = c & (0x3F >> (len - 1));
  for (int k = 1; k < len; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) {
      // Skips just the lead byte, so the byte that broke the sequence is decoded afresh: C3 41
      // yields 0xDCC3 and then 'A'.
      ++i;
      return 0xDC00 + c;
    }
    cp = (cp << 6) | (d & 0x3F);
  }
  i += len;
  return cp;
}

// Folds one code point to one code point, so the German sharp s does not equal "ss". The ASCII
// branch spares the Unicode lookup for the common case.
inline char32_t Fold(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  return QChar::toCaseFolded(c);
}

int NoCaseCollation(void*, int la, const void* a, int lb, const void* b) {
  return CompareNoCaseUtf8({static_cast<const char*>(a), static_cast<size_t>(la)},
                           {static_cast<const char*>(b), static_cast<size_t>(lb)});
}

int LinguisticCollation(void*, int la, const void* a, int lb, const void* b) {
  return CompareLinguisticNoCase({static_cast<const char*>(a), static_cast<size_t>(la)},
                                 {static_cast<const char*>(b), static_cast<size_t>(lb)});
}

// JsonMembers(doc, name, ...): the named members of a document as a small
// object of their raw texts, in the order asked (missing members left out);
// NULL for a document that is no valid object. Readers that need a few
// members of every row then neither copy nor scan whole documents again.
void JsonMembersFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc < 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const char* doc = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  // Asked after the text call, which may convert the value; the length then fits the converted
  // text.
  const int docLen = sqlite3_value_bytes(argv[0]);
  constexpr int kMaxNames = 16;
  // Names beyond the sixteenth are ignored without an error.
  const int count = std::min(argc - 1, kMaxNames);
  std::string_view names[kMaxNames];
  std::string_view values[kMaxNames];
  for (int i = 0; i < count; ++i) {
    const char* name = reinterpret_cast<const char*>(sqlite3_value_text(argv[i + 1]));
    names[i] = name ? std::string_view(name, static_cast<size_t>(sqlite3_value_bytes(argv[i + 1]))) : std::string_view();
  }
  if (!doc || !JsonScanMemberList({doc, static_cast<size_t>(docLen)}, names, static_cast<size_t>(count), values)) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string out = "{";
  for (int i = 0; i < count; ++i) {
    // Names are written unescaped below, so one with a quote or backslash would break the object
    // and is left out.
    if (values[i].empty() || names[i].empty() || names[i].find_first_of("\"\\") != std::string_view::npos) continue;
    // Looks at the output, not at i, so no stray comma appears when the first names were skipped.
    if (out.size() > 1) out += ',';
    out += '"';
    // the names are the program's own member names: plain, no escaping needed
    out += names[i];
    out += "\":";
    out += values[i];
  }
  out += '}';
  // SQLITE_TRANSIENT makes SQLite copy the text, as out is gone on return.
  sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// Gives a member with a matching SQL type: strings as text, numbers as integer or real, booleans
// as 1 or 0, objects and arrays as their raw JSON. The type matters in comparisons: a function
// result has no column affinity, so the number 5 does not equal a bound text '5'.
void JsonGetFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const char* doc = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  int docLen = sqlite3_value_bytes(argv[0]);
  const char* key = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
  int keyLen = sqlite3_value_bytes(argv[1]);
  if (!doc || !key) {
    sqlite3_result_null(ctx);
    return;
  }
  TJsonMember m = JsonFindMember({doc, static_cast<size_t>(docLen)}, {key, static_cast<size_t>(keyLen)});
  switch (m.Kind) {
    case TJsonValueKind::String: {
      // Raw still has its quotes. Without a backslash the inside is already the value, which saves
      // building an unescaped copy.
      std::string_view inner = m.Raw.substr(1, m.Raw.size() - 2);
      if (inner.find('\\') == std::string_view::npos) {
        sqlite3_result_text(ctx, inner.data(), static_cast<int>(inner.size()), SQLITE_TRANSIENT);
      } else if (auto text = JsonUnquote(m.Raw)) {
        sqlite3_result_text(ctx, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
      } else {
        sqlite3_result_null(ctx);
      }
      return;
    }
    case TJsonValueKind::Number: {
      std::string_view r = m.Raw;
      bool integral = r.find_first_of(".eE") == std::string_view::npos;
      if (integral) {
        int64_t v = 0;
        bool neg = false;
        size_t i = 0;
        if (i < r.size() && r[0] == '-') {
          neg = true;
          ++i;
        }
        // Eighteen digits at most, up to 999999999999999999, always fit in int64_t, so the loop
        // needs no overflow check. Longer integers fall through to the double below and may lose
        // digits.
        bool ok = i < r.size() && r.size() - i <= 18;
        for (; ok && i < r.size(); ++i) {
          if (r[i] < '0' || r[i] > '9') ok = false;
          else v = v * 10 + (r[i] - '0');
        }
        if (ok) {
          sqlite3_result_int64(ctx, neg ? -v : v);
          return;
        }
      }
      std::string tmp(r);
      char* end = nullptr;
      double d = std::strtod(tmp.c_str(), &end);  // JSON numbers use '.', unaffected by locale under "C"
      // If strtod stopped before the end, the raw text is returned rather than a number cut short.
      if (end && *end == 0) sqlite3_result_double(ctx, d);
      else sqlite3_result_text(ctx, tmp.data(), static_cast<int>(tmp.size()), SQLITE_TRANSIENT);
      return;
    }
    case TJsonValueKind::True: sqlite3_result_int(ctx, 1); return;
    case TJsonValueKind::False: sqlite3_result_int(ctx, 0); return;
    case TJsonValueKind::Object:
    case TJsonValueKind::Array:
      sqlite3_result_text(ctx, m.Raw.data(), static_cast<int>(m.Raw.size()), SQLITE_TRANSIENT);
      return;
    // A JSON null and a missing member both become SQL NULL.
    default: sqlite3_result_null(ctx); return;
  }
}

// Reads the connection's last error, so call it right after the failing call, before another one
// replaces the message.
[[noreturn]] void Throw(sqlite3* db, const std::string& context) {
  int code = db ? sqlite3_extended_errcode(db) : SQLITE_ERROR;
  std::string msg = db ? sqlite3_errmsg(db) : "no database";
  throw ESqlError(msg + " [" + context + "]", code);
}

}  // namespace

// Orders by folded code point, not by language rules. When one text is a prefix of the other the
// shorter comes first: "Ab" against "abc" gives -1.
int CompareNoCaseUtf8(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t x = Fold(NextCodePoint(a, i));
    char32_t y = Fold(NextCodePoint(b, j));
    if (x != y) return x < y ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

int CompareLinguisticNoCase(std::string_view a, std::string_view b) {
  // Each thread builds its own collator on first use and keeps it, so a default locale changed
  // later does not reach threads that already have one.
  thread_local QCollator collator = [] {
    // Without a language of its own (the C locale) the linguistic root order still
    // puts accented letters beside their base letter.
    QLocale locale;
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator c{locale};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    c.setNumericMode(false);
    return c;
  }();
  int r = collator.compare(QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())),
                           QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())));
  // So 0 is returned only for texts that also match by folded code points.
  if (r == 0) return CompareNoCaseUtf8(a, b);  // a stable order for texts the locale sees as equal
  return r < 0 ? -1 : 1;
}

// ---------------------------------------------------------------------------

TSqlDatabase::TSqlDatabase() {
  // URI names: the cache save compacts into a named in-memory database
  // ("file:/...?vfs=memdb") that only a URI can name
  if (sqlite3_open_v2(":memory:", &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_URI,
                      nullptr) != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed. The
    // text is copied before the close, and it happens here because a throwing constructor gets no
    // destructor call.
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw ESqlError("cannot open the in-memory database: " + msg, SQLITE_CANTOPEN);
  }
  // Both functions depend on their arguments alone, as SQLITE_DETERMINISTIC demands; SQLite may
  // then reuse results and allow them in index expressions.
  sqlite3_create_function_v2(db_, "JsonGet", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                             JsonGetFunction, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db_, "JsonMembers", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                             JsonMembersFunction, nullptr, nullptr, nullptr);
  // Replaces SQLite's built-in NOCASE, which folds only ASCII letters. Indexes using it are sorted
  // by this function, so a change to its order would not match indexes that already exist.
  sqlite3_create_collation_v2(db_, "NOCASE", SQLITE_UTF8, nullptr, NoCaseCollation, nullptr);
  sqlite3_create_collation_v2(db_, "SYSTEMNOCASE", SQLITE_UTF8, nullptr, NoCaseCollation, nullptr);
  sqlite3_create_collation_v2(db_, "WIN32NOCASE", SQLITE_UTF8, nullptr, LinguisticCollation, nullptr);
  ExecuteScript("PRAGMA locking_mode=EXCLUSIVE; PRAGMA synchronous=OFF;");
}

TSqlDatabase::~TSqlDatabase() {
  // The idle statements belong to the cache and have to be finalized before the connection can
  // really close.
  ClearStatementCache();
  sqlite3_close_v2(db_);
}

// Runs any number of statements separated by semicolons, without parameters and without the
// statement cache.
void TSqlDatabase::ExecuteScript(const std::string& sql) {
  auto lock = Lock();
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "error";
    sqlite3_free(err);
    throw ESqlError(msg + " [" + sql.substr(0, 200) + "]", sqlite3_extended_errcode(db_));
  }
}

int TSqlDatabase::Execute(const std::string& sql, const TSqlParams& params) {
  TSqlStatement st(*this, sql);
  st.Bind(params);
  // Rows are discarded, but stepping to the end is what completes the statement.
  while (st.Step()) {
  }
  // Read while st still holds the lock, so no other thread's change can slip in. After anything
  // but INSERT, UPDATE or DELETE it is still the count of an earlier one.
  return sqlite3_changes(db_);
}

// No row and a NULL both give nullopt. Other values come as text, so a count of 12 is "12". The
// string is a copy, because the column's view ends with the statement.
std::optional<std::string> TSqlDatabase::Scalar(const std::string& sql, const TSqlParams& params) {
  TSqlStatement st(*this, sql);
  st.Bind(params);
  if (!st.Step() || st.ColumnCount() == 0 || st.ColumnType(0) == SQLITE_NULL) return std::nullopt;
  return std::string(st.ColumnText(0));
}

// The value belongs to the connection, so a caller must hold the lock or a transaction across the
// insert and this call, or another thread's insert may come between.
int64_t TSqlDatabase::LastInsertRowId() {
  auto lock = Lock();
  return sqlite3_last_insert_rowid(db_);
}

bool TSqlDatabase::TableExists(const std::string& table) {
  auto v = Scalar("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE", {table});
  return v && *v != "0";
}

void TSqlDatabase::ClearStatementCache() {
  auto lock = Lock();
  for (auto& [sql, stmt] : idle_) sqlite3_finalize(stmt);
  idle_.clear();
}

sqlite3_stmt* TSqlDatabase::Acquire(const std::string& sql, bool& cached) {
  // called with the lock held
  auto it = idle_.find(sql);
  if (it != idle_.end()) {
    sqlite3_stmt* st = it->second;
    // Taken out of the map while in use, so a nested query with the same SQL prepares its own
    // statement instead of resetting this one.
    idle_.erase(it);
    cached = true;
    return st;
  }
  sqlite3_stmt* st = nullptr;
  const char* tail = nullptr;
  // Compiles only the first statement of the text; scripts go through ExecuteScript.
  if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size() + 1), SQLITE_PREPARE_PERSISTENT, &st, &tail) !=
      SQLITE_OK)
    Throw(db_, sql.substr(0, 300));
  // Blank or comment-only SQL prepares without an error but yields no statement.
  if (!st) throw ESqlError("empty statement", SQLITE_MISUSE);
  cached = true;
  return st;
}

// Runs under the lock of the TSqlStatement being destroyed. The reset ends any unfinished read and
// clearing drops the old values, so the next user starts with NULL parameters. If a nested use of
// the same SQL is back in the cache already, this one is finalized.
void TSqlDatabase::Release(const std::string& sql, sqlite3_stmt* stmt, bool cached) {
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (!cached || idle_.size() >= kMaxCachedStatements || idle_.count(sql)) {
    sqlite3_finalize(stmt);
    return;
  }
  idle_.emplace(sql, stmt);
}

// ---------------------------------------------------------------------------

TSqlStatement::TSqlStatement(TSqlDatabase& db, const std::string& sql) : db_(db), lock_(db.Mutex()), sql_(sql) {
  // The lock was taken in the initialiser list, as Acquire requires.
  stmt_ = db_.Acquire(sql_, cached_);
}

TSqlStatement::~TSqlStatement() {
  if (stmt_) db_.Release(sql_, stmt_, cached_);
}

void TSqlStatement::Bind(const TSqlParams& params) {
  // SQLite numbers parameters from 1, so params[0] goes to the first placeholder.
  for (size_t i = 0; i < params.size(); ++i) Bind(static_cast<int>(i + 1), params[i]);
}

void TSqlStatement::Bind(int index, const TSqlValue& v) {
  int rc;
  if (std::holds_alternative<int64_t>(v)) rc = sqlite3_bind_int64(stmt_, index, std::get<int64_t>(v));
  else if (std::holds_alternative<double>(v)) rc = sqlite3_bind_double(stmt_, index, std::get<double>(v));
  else if (std::holds_alternative<std::string>(v)) {
    const auto& s = std::get<std::string>(v);
    // SQLite copies the text, so the parameter list may be gone before the statement is stepped.
    rc = sqlite3_bind_text(stmt_, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  } else rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) Throw(db_.Handle(), "bind " + std::to_string(index) + ": " + sql_.substr(0, 200));
}

// Any result other than a row or the end, a busy database included, becomes an exception.
bool TSqlStatement::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  Throw(db_.Handle(), sql_.substr(0, 300));
}

// Allows another run with new values; parameters not bound again are NULL.
void TSqlStatement::Reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int TSqlStatement::ColumnCount() const { return sqlite3_column_count(stmt_); }
// Ask before ColumnText, as reading a column as text may convert it and leave its type undefined.
int TSqlStatement::ColumnType(int col) const { return sqlite3_column_type(stmt_, col); }
const char* TSqlStatement::ColumnName(int col) const { return sqlite3_column_name(stmt_, col); }
const char* TSqlStatement::ColumnDeclType(int col) const { return sqlite3_column_decltype(stmt_, col); }
int64_t TSqlStatement::ColumnInt64(int col) const { return sqlite3_column_int64(stmt_, col); }
double TSqlStatement::ColumnDouble(int col) const { return sqlite3_column_double(stmt_, col); }
// The view points into SQLite's memory and holds only until the next Step, Reset or the end of the
// statement. NULL gives an empty view.
std::string_view TSqlStatement::ColumnText(int col) const {
  const unsigned char* t = sqlite3_column_text(stmt_, col);
  if (!t) return {};
  return {reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(stmt_, col))};
}

// ---------------------------------------------------------------------------

TSqlTransaction::TSqlTransaction(TSqlDatabase& db) : db_(db), lock_(db.Mutex()) {
  // The lock is ours now; a transaction already open on the connection can only be this thread's.
  outer_ = sqlite3_get_autocommit(db_.Handle()) != 0;
  if (outer_) db_.ExecuteScript("BEGIN");
}

TSqlTransaction::~TSqlTransaction() {
  if (!done_) {
    // An exception leaving a destructor would end the program, so a failed rollback is only
    // logged.
    try {
      Rollback();
    } catch (...) {
      LogDroppedException("rolling back a transaction");
    }
  }
}

// In a nested transaction nothing becomes permanent yet; that waits for the outer commit.
void TSqlTransaction::Commit() {
  if (done_) return;
  done_ = true;
  if (outer_) db_.ExecuteScript("COMMIT");
}

void TSqlTransaction::Rollback() {
  if (done_) return;
  done_ = true;
  // Some errors make SQLite roll back by itself, and a ROLLBACK without an open transaction would
  // fail, hence the second look at autocommit. A nested rollback leaves its changes for the outer
  // transaction to keep or undo.
  if (outer_ && sqlite3_get_autocommit(db_.Handle()) == 0) db_.ExecuteScript("ROLLBACK");
}

}  // namespace ulvek
