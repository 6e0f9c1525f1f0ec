// The reference packages of the stand-in server: SQLite database images of
// the reference rows with the client's table layout, in the SynLZ file
// layout and scrambled with the package key, as the client imports them.

#include "data/codec/Scrambler.h"
#include "data/codec/Secrets.h"
#include "data/codec/SynLZStream.h"
#include "data/store/TableRegistry.h"
#include "tests/peer/PeerImpl.h"

namespace ulvek::peer {
namespace {

// Builds each package in a private in-memory database: the chosen reference tables are created and
// filled there, the database is serialised to one image, and that image is packed and scrambled.
// BuildPackages makes one base package from the tables without a language and one more for each
// language named, all under a single hold of DbMutex, so they show the same state of the rows.
// PublishPackages then puts them into the file store. TOutDb closes its connection when destroyed,
// so it is handed on by reference.
struct TOutDb {
  sqlite3* Db = nullptr;
  TOutDb() {
    if (sqlite3_open(":memory:", &Db) != SQLITE_OK) throw std::runtime_error("peer: no package database");
  }
  ~TOutDb() { sqlite3_close(Db); }
  void Exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(Db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      // The message belongs to SQLite, so it is copied before it is freed and the exception is
      // thrown.
      std::string m = err ? err : "?";
      sqlite3_free(err);
      throw std::runtime_error("peer package sql: " + m);
    }
  }
};

// Copies the live reference rows of one table (of one language when given)
// into the package database.
void CopyTable(sqlite3* src, TOutDb& out, const TRecordClass& cls, const std::string& language) {
  // The table must exist before the insert below is prepared, as SQLite resolves table names at
  // that point.
  out.Exec(CreateTableSQL(cls));
  const std::string insert = "INSERT OR REPLACE INTO " + cls.SqlName +
                             " (id,data,lang,lastmodifieddate,indexchar,indexint) VALUES (?1,?2,?3,?4,?5,?6)";
  Stmt put(out.Db, insert.c_str());
  Stmt get(src, language.empty()
                    ? "select id,data,lang,lmd,indexchar,indexint from rows where tbl=?1 and schema='ulvek' "
                      "and state<>0 order by id"
                    : "select id,data,lang,lmd,indexchar,indexint from rows where tbl=?1 and schema='ulvek' "
                      "and state<>0 and upper(lang)=upper(?2) order by id");
  get.Bind(1, cls.TableName);
  // The query has a second parameter only when a language is given. The match ignores ASCII case,
  // so "cz" finds rows marked "CZ".
  if (!language.empty()) get.Bind(2, language);
  while (get.Step()) {
    // SQLite accepts new bindings only after a reset; all six are set again, so nothing carries
    // over from the previous row.
    put.Reset();
    put.Bind(1, get.Int(0))
        .Bind(2, get.Text(1))
        .Bind(3, get.Text(2))
        .Bind(4, get.Int(3))
        .Bind(5, get.Text(4))
        .Bind(6, get.Int(5));
    put.Step();
  }
}

// The package file of the database: SynLZ file layout, scrambled.
std::string PackageBytes(TOutDb& out) {
  sqlite3_int64 size = 0;
  unsigned char* bytes = sqlite3_serialize(out.Db, "main", &size, 0);
  if (!bytes) throw std::runtime_error("peer: package image not serialised");
  // The image contains zero bytes, so the string is built with its size. The buffer is the
  // caller's to free.
  std::string image(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
  sqlite3_free(bytes);
  std::string file = FileSynLZLayout(image, SynLZMagicCache);
  TXorKeyTable table;
  BuildXorKeyTable(CurrentSecrets()->PackageKey, table);
  XorWithKeyTable(file.data(), 0, file.size(), table);
  return file;
}

std::string BuildOne(sqlite3* src, bool languageTables, const std::string& language) {
  TOutDb out;
  out.Exec("BEGIN");
  for (const auto& e : TableRegistry()) {
    if (!e.RecordClass || !(e.Flags & rfReference)) continue;
    // With languageTables false, a table flagged rfLanguage gives true != false and is skipped;
    // with true, the unflagged ones are.
    if (((e.Flags & rfLanguage) != 0) != languageTables) continue;
    CopyTable(src, out, *e.RecordClass, language);
  }
  // The commit comes before serialising, so that the image holds the finished rows.
  out.Exec("COMMIT");
  return PackageBytes(out);
}

}  // namespace

std::map<std::string, std::string> TPeerServer::BuildPackages(const std::vector<std::string>& languages) {
  std::map<std::string, std::string> files;
  std::lock_guard g(impl_->DbMutex);
  files["cache_base.synlz"] = BuildOne(impl_->Db, false, {});
  for (const auto& lang : languages) {
    // An empty language would switch off the filter in CopyTable and put the rows of all languages
    // into one package.
    if (lang.empty()) continue;
    files["cache_" + lang + ".synlz"] = BuildOne(impl_->Db, true, lang);
  }
  return files;
}

void TPeerServer::PublishPackages(const std::vector<std::string>& languages) {
  // DbMutex is already released when the files are stored, as BuildPackages returns before the
  // loop starts.
  for (auto& [name, bytes] : BuildPackages(languages)) PutFile("template", "ulvek", name, std::move(bytes));
}

}  // namespace ulvek::peer
