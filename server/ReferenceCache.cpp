#include "server/ReferenceCache.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "data/base/LogDropped.h"
#include "data/base/UlvekException.h"
#include "data/base/UlvekLog.h"
#include "data/codec/ByteOrder.h"
#include "data/codec/Scrambler.h"
#include "data/codec/Secrets.h"
#include "data/codec/SynLZStream.h"
#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/Database.h"
#include "data/store/ImageVfs.h"
#include "data/store/VTFormList.h"
#include "data/text/TextUtils.h"
#include "server/ItemFiles.h"
#include "server/ServerRequests.h"
#include "server/UpdateThread.h"

namespace ulvek {
namespace {

constexpr const char* kImportColumns = "id,data,lang,lastmodifieddate,indexchar,indexint";
constexpr const char* kSqliteHeader = "SQLite format 3";  // 16 bytes with its NUL
constexpr int kSyncWaitMs = 1000000;

void ReportStep(int step) { TSeam<ICacheSaveSteps>::Get()->StepDone(step); }

namespace fs = std::filesystem;

fs::path ToPath(const QString& s) { return fs::path(s.toStdString()); }

bool FileExists(const QString& path) {
  std::error_code ec;
  return fs::is_regular_file(ToPath(path), ec);
}

void RemoveFile(const QString& path) {
  std::error_code ec;
  fs::remove(ToPath(path), ec);
}

// Flushes a folder's entries, so that a rename survives a crash of the system.
void SyncFolder(const QString& folder) {
  const int fd = ::open(folder.toStdString().c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// XORs a buffer with a key table from file position 0 (a no-op for an empty key).
void ScrambleBuffer(std::string& data, const std::string& key) {
  if (key.empty() || data.empty()) return;
  TXorKeyTable table;
  BuildXorKeyTable(key, table);
  // 2^32 is a multiple of the table size, so the 32-bit position may wrap.
  constexpr size_t block = size_t(1) << 30;
  for (size_t p = 0; p < data.size(); p += block)
    XorWithKeyTable(data.data() + p, static_cast<uint32_t>(p), std::min(block, data.size() - p), table);
}

bool IsSqliteImage(std::string_view image) {
  return image.size() >= 100 && std::memcmp(image.data(), kSqliteHeader, 16) == 0;
}

// Gives a buffer room for n bytes, asking for huge pages for a large one:
// touching fresh memory a 4 KiB page at a time costs more than the SynLZ
// codec itself at the sizes of a cache file.
void ReserveLarge(std::string& s, size_t n) {
  constexpr uintptr_t huge = uintptr_t(2) << 20;
  if (n <= s.capacity()) return;
  s.reserve(n);
  const auto b = reinterpret_cast<uintptr_t>(s.data());
  const uintptr_t start = (b + huge - 1) & ~(huge - 1);
  const uintptr_t end = (b + n) & ~(huge - 1);
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

// Reads a whole file into a buffer, reusing the buffer's memory.
bool ReadWholeFile(const QString& path, std::string& data) {
  const int fd = ::open(path.toStdString().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    ReserveLarge(data, static_cast<size_t>(st.st_size));
    data.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < data.size()) {
      const ssize_t r = ::read(fd, data.data() + got, data.size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    ok = got == data.size();
  }
  ::close(fd);
  return ok;
}

// Reads a scrambled SynLZ file into the database image it holds; false for a
// missing, empty, wrongly keyed or damaged file and for anything that is not
// an SQLite database, with the reason in *why.
// data is the buffer the file is read into (its memory is reused).
bool ReadImage(const QString& path, const std::string& key, std::string& image, std::string& data,
               std::string* why = nullptr) {
  auto fail = [why](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  image.clear();
  if (!ReadWholeFile(path, data)) return fail("it cannot be read");
  if (data.empty()) return fail("it is empty");
  ScrambleBuffer(data, key);
  // the chunks' plain sizes, as a hint for the room the image needs
  size_t hint = 0;
  for (size_t pos = 0; pos + SynLZChunkHeaderSize <= data.size() && GetLE32(data.data() + pos) == SynLZMagicCache &&
                       hint < SynLZReadLimit;) {
    hint += GetLE32(data.data() + pos + 12);
    pos += SynLZChunkHeaderSize + GetLE32(data.data() + pos + 4);
  }
  if (hint > 0) ReserveLarge(image, std::min<size_t>({hint, data.size() * 91, SynLZReadLimit}) + (size_t(1) << 20));
  if (!StreamUnSynLZ(data, SynLZMagicCache, image))
    return fail("its compressed content is damaged (or it was written with other keys)");
  if (!IsSqliteImage(image)) return fail("it holds no database");
  return true;
}

// Runs one statement of the program's own text (no values) on the raw
// connection, outside the statement cache; throws on an error.
void Exec(TSqlDatabase& db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db.Handle(), sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string m = err ? err : "?";
    sqlite3_free(err);
    throw ESqlError(m, sqlite3_errcode(db.Handle()));
  }
}

// Runs one statement with one bound text; throws on an error.
void ExecWithText(TSqlDatabase& db, const char* sql, const std::string& text) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db.Handle(), sql, -1, &s, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(s, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) rc = SQLITE_DONE;
  }
  sqlite3_finalize(s);
  if (rc != SQLITE_OK && rc != SQLITE_DONE) throw ESqlError(sqlite3_errmsg(db.Handle()), rc);
}

// The table names of the attached file, in lower case.
std::set<std::string> ImportTableNames(TSqlDatabase& db) {
  std::set<std::string> names;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db.Handle(), "SELECT tbl_name FROM import.sqlite_master WHERE type='table'", -1, &s,
                         nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    throw ESqlError(sqlite3_errmsg(db.Handle()), sqlite3_errcode(db.Handle()));
  }
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    if (p) names.insert(LowerCaseASCII(p));
  }
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) throw ESqlError("import: cannot read the table list", rc);
  return names;
}

std::vector<std::shared_ptr<TBasicData>> DataSets(TAllData& all) {
  std::vector<std::shared_ptr<TBasicData>> list;
  for (int i = 0, n = all.Count(); i < n; ++i) {
    TBasicData* ds = all.GetObjectAt(i);
    if (auto shared = ds ? all.GetShared(ds->Table) : nullptr) list.push_back(std::move(shared));
  }
  return list;
}

// The statement that declared a table in one attached database; empty when there is none.
std::string TableDeclaration(TSqlDatabase& db, const std::string& schema, const std::string& table) {
  std::string sql;
  sqlite3_stmt* s = nullptr;
  const std::string q = "SELECT sql FROM " + schema + ".sqlite_master WHERE type='table' AND name=? COLLATE NOCASE";
  if (sqlite3_prepare_v2(db.Handle(), q.c_str(), -1, &s, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(s, 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(s) == SQLITE_ROW) {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      if (p) sql = p;
    }
  }
  sqlite3_finalize(s);
  return sql;
}

// True when the imported table is declared exactly as ours, column for column.
bool SameTable(TSqlDatabase& db, const std::string& table) {
  const std::string ours = TableDeclaration(db, "main", table);
  return !ours.empty() && ours == TableDeclaration(db, "import", table);
}

// Empties a table and resets its sequence, inside the caller's transaction.
void EmptyTable(TSqlDatabase& db, TBasicData& ds) {
  ds.EnsureTable();
  Exec(db, "DELETE FROM " + ds.RecordClass->SqlName);
  ExecWithText(db, "UPDATE SQLITE_SEQUENCE SET SEQ=0 WHERE NAME=?", ds.RecordClass->SqlName);
}

// Imports a database image into the reference tables. The image is attached
// as a read-only in-memory database (no temporary file); everything between
// ATTACH and DETACH holds the database lock, and the copies run in one
// transaction, together with the emptying of the tables in emptyFirst.
bool ImportImage(TAllData& all, std::string& image, const std::vector<std::shared_ptr<TBasicData>>& emptyFirst = {}) {
  TSqlDatabase& db = all.State->EnsureDatabase();
  std::vector<std::shared_ptr<TBasicData>> imported;
  bool ok = false;
  {
    auto lock = db.Lock();
    bool attached = false;
    try {
      Exec(db, "ATTACH DATABASE ':memory:' AS import");
      attached = true;
      // SQLite reads the image in place and never writes or frees it
      const int rc = sqlite3_deserialize(db.Handle(), "import", reinterpret_cast<unsigned char*>(image.data()),
                                         static_cast<sqlite3_int64>(image.size()),
                                         static_cast<sqlite3_int64>(image.size()), SQLITE_DESERIALIZE_READONLY);
      if (rc != SQLITE_OK) throw ESqlError("import: image not attached", rc);
      const std::set<std::string> names = ImportTableNames(db);
      TSqlTransaction tx(db);
      for (const auto& ds : emptyFirst) EmptyTable(db, *ds);
      for (const auto& ds : DataSets(all)) {
        if (!ds->HasFlag(rfReference) || !ds->RecordClass || !names.count(ds->TableName)) continue;
        ds->EnsureTable();
        const std::string& t = ds->RecordClass->SqlName;
        // A table declared as ours is copied whole, which lets SQLite move its
        // records and index entries as they are instead of rebuilding them
        // row by row; any other is copied by its columns.
        if (SameTable(db, t)) Exec(db, "INSERT INTO main." + t + " SELECT * FROM import." + t);
        else
          Exec(db,
               "INSERT INTO main." + t + " (" + kImportColumns + ") SELECT " + kImportColumns + " FROM import." + t);
        imported.push_back(ds);
      }
      tx.Commit();
      ok = true;
    } catch (const std::exception&) {
      ok = false;
    }
    if (attached) {
      try {
        Exec(db, "DETACH DATABASE import");
      } catch (const std::exception&) {
      }
    }
  }
  if (!ok) return false;
  for (const auto& ds : imported) {
    ds->SetLastModifiedDate(0);
    ds->UpdateRowCount();
  }
  for (const auto& ds : emptyFirst) {
    ds->SetLastModifiedDate(1, "0");
    if (std::find(imported.begin(), imported.end(), ds) == imported.end()) {
      ds->SetLastModifiedDate(0);
      ds->UpdateRowCount();
    }
  }
  return true;
}

QString ResolveCachePath(const tState& state, const QString& fileName) {
  if (fileName.contains(QLatin1Char('/'))) return fileName;
  return QString::fromStdString(state.CachePath) + fileName;
}

QString TemplateFolder(const tState& state) {
  return QString::fromStdString(state.TempPath) + QStringLiteral("template/");
}

QString LanguagePackageName(const RawUTF8& language) {
  return QStringLiteral("cache_") + QString::fromStdString(language) + QStringLiteral(".synlz");
}

bool ImportPath(TAllData& all, const QString& path, const std::string& key,
                const std::vector<std::shared_ptr<TBasicData>>& emptyFirst = {}, std::string* why = nullptr) {
  if (path.isEmpty() || !FileExists(path)) {
    if (why) *why = "it does not exist";
    return false;
  }
  try {
    std::string image, data;
    if (!ReadImage(path, key, image, data, why)) return false;
    data = std::string();
    if (ImportImage(all, image, emptyFirst)) return true;
    if (why) *why = "its tables could not be imported";
    return false;
  } catch (const std::exception& e) {
    if (why) *why = std::string("it could not be imported: ") + e.what();
    return false;
  }
}

// Plain bytes per chunk of the cache file: chunks are compressed, checked and
// read back side by side. (Any chunk size reads as the same file layout.)
constexpr size_t kCacheChunk = size_t(4) << 20;

// True when the n bytes of fd at offset are those of p.
bool ReadsBack(int fd, uint64_t offset, const char* p, size_t n, std::string& scratch) {
  scratch.resize(n);
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, scratch.data() + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return std::memcmp(scratch.data(), p, n) == 0;
}

// True when the file at path holds exactly the pieces, one after the other,
// and nothing after them.
bool FileHolds(const QString& path, const std::vector<std::string>& pieces) {
  const int fd = ::open(path.toStdString().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string scratch;
  uint64_t at = 0;
  bool same = true;
  for (size_t i = 0; same && i < pieces.size(); at += pieces[i].size(), ++i)
    same = ReadsBack(fd, at, pieces[i].data(), pieces[i].size(), scratch);
  struct stat st {};
  same = same && ::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) == at;
  ::close(fd);
  return same;
}

// Writes everything of p to fd; false on an error.
bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Scrambles chunk c from its place at in the file and writes it there (the
// file's end); the disk starts on it at once. With half, the save-step hook
// sees the chunk half written. False on a write error (errno tells).
bool WriteChunk(int fd, std::string& c, uint64_t at, const std::string& key, const TXorKeyTable& table, bool half) {
  if (!key.empty()) XorWithKeyTable(c.data(), static_cast<uint32_t>(at), c.size(), table);
  size_t first = 0;
  if (half) {
    first = c.size() / 2;
    if (!WriteAll(fd, c.data(), first)) return false;
    ReportStep(cssTempPartly);
  }
  if (!WriteAll(fd, c.data() + first, c.size() - first)) return false;
  ::sync_file_range(fd, static_cast<off64_t>(at), static_cast<off64_t>(c.size()), SYNC_FILE_RANGE_WRITE);
  return true;
}

// Writes the image's file layout to a new file (owner-only) as its chunks
// come out of the compression, each chunk checked before it is written and
// scrambled from its position in the file; the disk starts on each chunk at
// once, so that the flush at the end waits for little. The hook sees the
// file half written. chunks receives what was written.
bool WriteCacheFile(const QString& path, std::string_view image, std::vector<std::string>& chunks, std::string& why) {
  const int fd = ::open(path.toStdString().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    why = "the new file " + path.toStdString() + " could not be written: " + std::strerror(errno);
    return false;
  }
  const std::string& key = CurrentSecrets()->SettingsKey;
  TXorKeyTable table;
  if (!key.empty()) BuildXorKeyTable(key, table);
  const size_t halfChunk = (image.size() / 2) / kCacheChunk;  // the chunk the hook sees half written
  uint64_t at = 0;
  bool writeFailed = false;
  int writeErrno = 0;
  auto fail = [&] {
    writeFailed = true;
    writeErrno = errno;
    return false;
  };
  const bool made = FileSynLZLayoutStream(
      image, SynLZMagicCache, kCacheChunk,
      [&](size_t i, std::string& c) {
        if (!WriteChunk(fd, c, at, key, table, i == halfChunk)) return fail();
        at += c.size();
        return true;
      },
      true, &chunks);
  bool ok = made && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!made && !writeFailed) {
    why = "its compressed form does not give back the database";
  } else if (!ok) {
    why = "the new file " + path.toStdString() +
          " could not be written: " + std::strerror(writeFailed ? writeErrno : errno);
  }
  return ok;
}

// Puts a written and closed temporary file (holding chunks) in the cache's
// place, keeping the previous cache until the new one is there; first reads
// the file back unless its writer did so chunk by chunk (readBack false).
bool PlaceCacheFile(const QString& temp, std::vector<std::string>& chunks, const QString& cachePath, std::string& why,
                    bool readBack = true) {
  const QString backup = cachePath + CacheBackupSuffix();
  const QString folder = QFileInfo(cachePath).absolutePath();
  ReportStep(cssTempWritten);
  if (readBack && !FileHolds(temp, chunks)) {
    why = "the new file " + temp.toStdString() + " did not read back as written";
    RemoveFile(temp);
    return false;
  }
  chunks.clear();
  ReportStep(cssTempChecked);
  // keep the previous file until the new one is in place; a "cache.bak" next
  // to a missing "cache" is the only copy left by an earlier save and stays
  if (FileExists(cachePath)) {
    std::error_code ec;
    fs::remove(ToPath(backup), ec);
    fs::create_hard_link(ToPath(cachePath), ToPath(backup), ec);
    if (ec) fs::copy_file(ToPath(cachePath), ToPath(backup), fs::copy_options::overwrite_existing, ec);
    SyncFolder(folder);
  }
  ReportStep(cssBackupKept);
  std::error_code ec;
  fs::rename(ToPath(temp), ToPath(cachePath), ec);  // atomic replacement
  if (ec) {
    why = "the new file could not take its place: " + ec.message();
    RemoveFile(temp);
    return false;
  }
  SyncFolder(folder);
  ReportStep(cssReplaced);
  RemoveFile(backup);
  SyncFolder(folder);
  ReportStep(cssDone);
  return true;
}

// Writes the cache file: the steps after the tables were prepared.
bool WriteCache(std::string_view image, const QString& cachePath, std::string& why) {
  // The file layout of the image must give back the image exactly: each
  // chunk is read as an import reads it and compared before it is scrambled
  // and written, and the file is then read back and compared with what was written.
  if (!IsSqliteImage(image)) {
    why = "its compressed form does not give back the database";
    return false;
  }
  const QString temp = cachePath + CacheTempSuffix();
  QDir().mkpath(QFileInfo(cachePath).absolutePath());
  std::vector<std::string> chunks;
  if (!WriteCacheFile(temp, image, chunks, why)) {
    RemoveFile(temp);
    return false;
  }
  return PlaceCacheFile(temp, chunks, cachePath, why);
}

// A number that a PRAGMA answers (page_count, freelist_count...); 0 when none.
int64_t PragmaNumber(TSqlDatabase& db, const char* pragma) {
  int64_t n = 0;
  const std::string text = db.Scalar(pragma).value_or("0");
  std::from_chars(text.data(), text.data() + text.size(), n);
  return n;
}

// Memory for a database image, mapped with all its pages at once: a fresh
// buffer touched a page at a time took a fault per page, which cost about as
// much as the backup that fills it.
class TImageBuffer {
 public:
  TImageBuffer() = default;
  TImageBuffer(const TImageBuffer&) = delete;
  TImageBuffer& operator=(const TImageBuffer&) = delete;
  ~TImageBuffer() { Release(); }
  bool Allocate(size_t n) {
    Release();
    void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED) return false;
    data_ = static_cast<char*>(p);
    size_ = n;
    return true;
  }
  char* data() { return data_; }
  size_t size() const { return size_; }

 private:
  void Release() {
    if (data_) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
  }
  char* data_ = nullptr;
  size_t size_ = 0;
};

// The online backup of the database into a buffer of ours (an in-memory
// database of a second connection that lives in the buffer); false when the
// backup did not complete.
bool BackupToBuffer(TSqlDatabase& db, TImageBuffer& buffer, std::string_view& image) {
  const int64_t pages = PragmaNumber(db, "PRAGMA page_count");
  const int64_t pageSize = PragmaNumber(db, "PRAGMA page_size");
  if (pages <= 0 || pageSize <= 0) return false;
  const size_t room = static_cast<size_t>(pages * pageSize) + (size_t(4) << 20);
  // ordinary pages: asking for huge ones here had the kernel compact memory
  // first, which cost more than the page faults it saves
  if (!buffer.Allocate(room)) return false;
  sqlite3* copy = nullptr;
  if (sqlite3_open_v2(":memory:", &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close(copy);
    return false;
  }
  // a fixed buffer: SQLite neither grows nor frees it
  bool ok = sqlite3_deserialize(copy, "main", reinterpret_cast<unsigned char*>(buffer.data()), 0,
                                static_cast<sqlite3_int64>(buffer.size()), 0) == SQLITE_OK;
  if (ok) {
    sqlite3_backup* b = sqlite3_backup_init(copy, "main", db.Handle(), "main");
    ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
    ok = sqlite3_backup_finish(b) == SQLITE_OK && ok;
  }
  sqlite3_int64 size = 0;
  const unsigned char* p = ok ? sqlite3_serialize(copy, "main", &size, SQLITE_SERIALIZE_NOCOPY) : nullptr;
  ok = p == reinterpret_cast<const unsigned char*>(buffer.data()) && size > 0;
  sqlite3_close(copy);
  if (ok) image = std::string_view(buffer.data(), static_cast<size_t>(size));
  return ok;
}

// The cache file made while the online backup writes the database image
// into our buffer. SQLite writes the pages about in order as they leave its
// small cache, but page 1 only when the backup commits: the first chunk is
// page 1 stored as it is, with its place in the file kept free until then;
// every later chunk holds kStreamChunk bytes of pages and is compressed,
// checked, scrambled and written as soon as all its bytes were written. A
// chunk written to again after it was taken is noticed at the end, and the
// file is then made again from the finished image (SQLite gives no promise
// on its order of writing; the file must hold the image exactly).
class TStreamedCacheFile final : public TImageTarget {
 public:
  // as the other layouts of the cache: smaller chunks compress the tables worse
  static constexpr size_t kStreamChunk = size_t(4) << 20;

  TStreamedCacheFile(TImageBuffer& buffer, size_t pageSize, size_t imageSize)
      : TImageTarget(buffer.data(), buffer.size()), pageSize_(pageSize), imageSize_(imageSize) {
    count_ = 1 + (imageSize_ - pageSize_ + kStreamChunk - 1) / kStreamChunk;
    chunks_.resize(count_);
    state_ = std::make_unique<TChunkState[]>(count_);
    key_ = CurrentSecrets()->SettingsKey;
    if (!key_.empty()) BuildXorKeyTable(key_, table_);
  }
  ~TStreamedCacheFile() override { Stop(); }

  // Opens the new file and starts the compression and the writer.
  bool Begin(const QString& path, std::string& why) {
    path_ = path;
    fd_ = ::open(path.toStdString().c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      why = "the new file " + path.toStdString() + " could not be written: " + std::strerror(errno);
      return false;
    }
    const unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    for (unsigned w = 0; w < workers; ++w) workers_.emplace_back([this] { Compress(); });
    writer_ = std::thread([this] { WriteChunks(); });
    return true;
  }

  // After the backup. False when no file was made (why says so); remake when
  // the image changed under a chunk already taken, so that the file must be
  // made again from the finished image.
  bool Finish(bool backupOk, bool& remake, std::string& why) {
    remake = false;
    {
      std::lock_guard<std::mutex> g(m_);
      ended_ = true;
    }
    ready_.notify_all();
    if (!backupOk || Size() != imageSize_) {
      Stop();
      why = "the backup did not complete";
      return false;
    }
    JoinAll();
    if (failed_) {
      why = failedWhy_;
      return false;
    }
    for (size_t i = 1; i < count_; ++i)
      if (state_[i].gen.load(std::memory_order_acquire) != state_[i].taken) remake = true;
    if (remake) return false;
    // page 1 is final now: its chunk goes into the place kept for it
    chunks_[0] = StoredSynLZChunk(std::string_view(Data(), pageSize_), SynLZMagicCache);
    if (!key_.empty()) XorWithKeyTable(chunks_[0].data(), 0, chunks_[0].size(), table_);
    bool ok = ::pwrite(fd_, chunks_[0].data(), chunks_[0].size(), 0) == static_cast<ssize_t>(chunks_[0].size());
    if (!ok) why = WriteError();
    std::string scratch;
    struct stat st {};
    if (ok && (!ReadsBack(fd_, 0, chunks_[0].data(), chunks_[0].size(), scratch) || ::fstat(fd_, &st) != 0 ||
               static_cast<uint64_t>(st.st_size) != written_)) {
      why = "the new file " + path_.toStdString() + " did not read back as written";
      ok = false;
    }
    if (ok && ::fsync(fd_) != 0) {
      why = WriteError();
      ok = false;
    }
    if (::close(fd_) != 0 && ok) {
      why = WriteError();
      ok = false;
    }
    fd_ = -1;
    if (!ok) RemoveFile(path_);
    return ok;
  }

  std::vector<std::string>& Chunks() { return chunks_; }

 protected:
  void Written(size_t offset, size_t n) override {
    const size_t end = std::min(offset + n, imageSize_);
    while (offset < end) {
      const size_t i = ChunkOf(offset);
      const size_t upto = std::min(end, ChunkEnd(i));
      TChunkState& c = state_[i];
      c.gen.fetch_add(1, std::memory_order_release);
      c.written += upto - offset;
      if (i > 0 && c.written >= ChunkEnd(i) - ChunkBegin(i) && !c.complete) {
        {
          std::lock_guard<std::mutex> g(m_);
          c.complete = true;
        }
        ready_.notify_all();
      }
      offset = upto;
    }
  }

 private:
  struct TChunkState {
    std::atomic<uint64_t> gen{0};  // writes into the chunk so far
    size_t written = 0;            // bytes written (the writing thread's own)
    bool complete = false;         // under m_
    bool made = false;             // under m_
    uint64_t taken = 0;            // gen when it was compressed
  };

  size_t ChunkBegin(size_t i) const { return i == 0 ? 0 : pageSize_ + (i - 1) * kStreamChunk; }
  size_t ChunkEnd(size_t i) const { return i == 0 ? pageSize_ : std::min(imageSize_, ChunkBegin(i) + kStreamChunk); }
  size_t ChunkOf(size_t offset) const { return offset < pageSize_ ? 0 : 1 + (offset - pageSize_) / kStreamChunk; }

  void Fail(const std::string& why) {
    std::lock_guard<std::mutex> g(m_);
    if (!failed_) failedWhy_ = why;
    failed_ = true;
    ready_.notify_all();
  }

  void Compress() {
    TSynLZChunkMaker maker(SynLZMagicCache, true);
    for (size_t i; (i = next_.fetch_add(1)) < count_;) {
      if (i == 0) continue;
      bool complete = false;
      {
        std::unique_lock<std::mutex> g(m_);
        ready_.wait(g, [&] { return state_[i].complete || ended_ || failed_ || stopped_; });
        if (failed_ || stopped_) return;
        complete = state_[i].complete;
      }
      // a finished backup that never wrote part of a chunk: the file is made
      // from the image as it is
      if (!complete) return Fail("the backup left part of the image unwritten");
      TChunkState& c = state_[i];
      c.taken = c.gen.load(std::memory_order_acquire);
      std::string chunk;
      if (!maker.Make(std::string_view(Data() + ChunkBegin(i), ChunkEnd(i) - ChunkBegin(i)), chunk)) {
        Fail("its compressed form does not give back the database");
        return;
      }
      {
        std::lock_guard<std::mutex> g(m_);
        chunks_[i] = std::move(chunk);
        c.made = true;
      }
      ready_.notify_all();
    }
  }

  // Writes chunks 1... in file order after the place kept for chunk 0.
  // Each is read back at once (from the same memory as a reader
  // of the closed file would get it), while the backup goes on.
  void WriteChunks() {
    uint64_t at = SynLZChunkHeaderSize + pageSize_;
    std::string scratch;
    if (::lseek(fd_, static_cast<off_t>(at), SEEK_SET) < 0) return Fail(std::strerror(errno));
    const size_t halfChunk = count_ / 2;
    for (size_t i = 1; i < count_; ++i) {
      {
        std::unique_lock<std::mutex> g(m_);
        ready_.wait(g, [&] { return state_[i].made || failed_ || stopped_; });
        if (failed_ || stopped_) return;
      }
      std::string& c = chunks_[i];
      if (!WriteChunk(fd_, c, at, key_, table_, i == halfChunk)) return Fail(WriteError());
      if (!ReadsBack(fd_, at, c.data(), c.size(), scratch))
        return Fail("the new file " + path_.toStdString() + " did not read back as written");
      at += c.size();
    }
    written_ = at;
    if (count_ == 1) ReportStep(cssTempPartly);
  }

  std::string WriteError() const {
    return "the new file " + path_.toStdString() + " could not be written: " + std::strerror(errno);
  }

  void JoinAll() {
    for (auto& t : workers_)
      if (t.joinable()) t.join();
    if (writer_.joinable()) writer_.join();
  }

  // Ends the threads and drops the file.
  void Stop() {
    {
      std::lock_guard<std::mutex> g(m_);
      stopped_ = true;
    }
    ready_.notify_all();
    JoinAll();
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
      RemoveFile(path_);
    }
  }

  size_t pageSize_, imageSize_, count_ = 0;
  std::string key_;
  TXorKeyTable table_{};
  QString path_;
  int fd_ = -1;
  uint64_t written_ = 0;  // the file's size once the writer is done
  std::vector<std::string> chunks_;
  std::unique_ptr<TChunkState[]> state_;
  std::atomic<size_t> next_{0};
  std::mutex m_;
  std::condition_variable ready_;
  bool ended_ = false, stopped_ = false, failed_ = false;
  std::string failedWhy_;
  std::vector<std::thread> workers_;
  std::thread writer_;
};

// The online backup of the database into buffer while the cache file is made
// from it (see TStreamedCacheFile). Answers whether the file at temp is
// written and closed, its chunks in chunks; image is the database image
// whenever the backup completed (also when the file must be made again).
bool BackupWhileWriting(TSqlDatabase& db, TImageBuffer& buffer, const QString& temp, std::string_view& image,
                        std::vector<std::string>& chunks, std::string& why) {
  const int64_t pages = PragmaNumber(db, "PRAGMA page_count");
  const int64_t pageSize = PragmaNumber(db, "PRAGMA page_size");
  if (pages <= 0 || pageSize <= 0) return false;
  const size_t imageSize = static_cast<size_t>(pages * pageSize);
  const size_t room = imageSize + (size_t(4) << 20);
  if (buffer.size() < room && !buffer.Allocate(room)) return false;
  TStreamedCacheFile file(buffer, static_cast<size_t>(pageSize), imageSize);
  sqlite3* copy = OpenImageDatabase(file, why);
  if (!copy) return false;
  // SQLite's own cache of the copy is small (2 MB): the copied pages leave
  // it for the buffer soon after they were copied
  if (!file.Begin(temp, why)) {
    sqlite3_close(copy);
    return false;
  }
  sqlite3_backup* b = sqlite3_backup_init(copy, "main", db.Handle(), "main");
  bool ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
  ok = sqlite3_backup_finish(b) == SQLITE_OK && ok;
  sqlite3_close(copy);
  bool remake = false;
  const bool written = file.Finish(ok, remake, why);
  if (ok && file.Size() == imageSize) image = std::string_view(buffer.data(), imageSize);
  if (remake) {
    TUlvekLog::Family().Add(sllDebug, "SaveCache: the image changed under a chunk already written; made again");
    why.clear();
  }
  if (written) chunks = std::move(file.Chunks());
  return written;
}

// The database compacted into an in-memory database of a second connection
// (VACUUM INTO): its image holds none of the free pages that the tables
// dropped and the rows deleted during the session left behind, so a cache
// never carries the session's peak size. Lives as long as the image is used.
class TCompactImage {
 public:
  TCompactImage() = default;
  TCompactImage(const TCompactImage&) = delete;
  TCompactImage& operator=(const TCompactImage&) = delete;
  ~TCompactImage() {
    sqlite3_free(copy_);
    if (conn_) sqlite3_close(conn_);
  }
  bool Make(TSqlDatabase& db, std::string_view& image, std::string& why) {
    static std::atomic<unsigned> serial{0};
    // a name of this process and save alone: another connection to it would share it
    const std::string uri =
        "file:/ulvek-compact-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + "?vfs=memdb";
    if (sqlite3_open_v2(uri.c_str(), &conn_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr) !=
        SQLITE_OK) {
      why = conn_ ? sqlite3_errmsg(conn_) : "out of memory";
      return false;
    }
    try {
      ExecWithText(db, "VACUUM INTO ?", uri);
    } catch (const std::exception& e) {
      why = e.what();
      return false;
    }
    // written through the other connection, the pages are not this
    // connection's own buffer: they are read out as a copy
    sqlite3_int64 size = 0;
    copy_ = sqlite3_serialize(conn_, "main", &size, 0);
    const unsigned char* p = copy_;
    if (!p || size <= 0) {
      why = "the compacted database is empty";
      return false;
    }
    image = std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(size));
    return true;
  }

 private:
  sqlite3* conn_ = nullptr;
  unsigned char* copy_ = nullptr;
};

// Drops what does not belong in the cache and takes the compacted database
// image (into compact; into buffer when compacting fails). When the image is
// taken by the backup, the cache file is written from it on the way, into
// temp: written then says so and chunks holds what was written.
bool PrepareImage(TAllData& all, TSqlDatabase& db, TCompactImage& compact, TImageBuffer& buffer,
                  std::string_view& image, const QString& temp, bool& written, std::vector<std::string>& chunks) {
  written = false;
  auto lock = db.Lock();
  db.ClearStatementCache();
  // The image's buffer is mapped while the tables are dropped, as large as
  // the database is before (dropped tables leave free pages: it does not shrink).
  const int64_t pagesBefore = PragmaNumber(db, "PRAGMA page_count");
  const int64_t pageSizeBefore = PragmaNumber(db, "PRAGMA page_size");
  std::thread mapping;
  if (pagesBefore > 0 && pageSizeBefore > 0)
    mapping = std::thread(
        [&buffer, n = static_cast<size_t>(pagesBefore * pageSizeBefore) + (size_t(4) << 20)] { buffer.Allocate(n); });
  struct TJoin {
    std::thread& t;
    ~TJoin() {
      if (t.joinable()) t.join();
    }
  } joinMapping{mapping};
  for (const auto& ds : DataSets(all)) {
    if (!ds->RecordClass) continue;
    const std::string& t = ds->RecordClass->SqlName;
    if (!ds->HasFlag(rfReference)) {
      Exec(db, "DROP TABLE IF EXISTS " + t);
    } else if (ds->HasFlag(rfLocalRows)) {
      db.Execute("DELETE FROM " + t + " WHERE id >= ?", {FirstLocalID});
    }
  }
  db.ClearStatementCache();
  if (mapping.joinable()) mapping.join();
  ReportStep(cssTablesPrepared);
  std::string why;
  // Compacting rebuilds every table and index, which costs more than the
  // rest of the save: it pays only when the dropped tables and rows left a
  // good part of the file empty (a session that grew far beyond the cache).
  const int64_t pages = PragmaNumber(db, "PRAGMA page_count");
  const int64_t freePages = PragmaNumber(db, "PRAGMA freelist_count");
  if (freePages * 4 >= pages && freePages > 0) {
    if (compact.Make(db, image, why) && IsSqliteImage(image)) return true;
    TUlvekLog::Family().Add(sllWarning,
                            "SaveCache: the database could not be compacted (" + why + "); it is saved as it is");
  } else {
    TUlvekLog::Family().Add(sllDebug, "SaveCache: " + std::to_string(freePages) + " of " + std::to_string(pages) +
                                          " pages are free; saved without compacting");
  }
  why.clear();
  QDir().mkpath(QFileInfo(temp).absolutePath());
  written = BackupWhileWriting(db, buffer, temp, image, chunks, why);
  if (written) written = IsSqliteImage(image);
  if (written) return true;
  if (!why.empty()) TUlvekLog::Family().Add(sllDebug, "SaveCache: the file was not written beside the backup: " + why);
  RemoveFile(temp);
  if (!image.empty() && IsSqliteImage(image)) return true;  // the file is made from the finished image
  if (!BackupToBuffer(db, buffer, image)) {
    sqlite3_int64 size = 0;
    unsigned char* bytes = sqlite3_serialize(db.Handle(), "main", &size, 0);
    if (!bytes) return false;
    if (!buffer.Allocate(static_cast<size_t>(size))) {
      sqlite3_free(bytes);
      return false;
    }
    std::memcpy(buffer.data(), bytes, static_cast<size_t>(size));
    sqlite3_free(bytes);
    image = std::string_view(buffer.data(), buffer.size());
  }
  return IsSqliteImage(image);
}

}  // namespace

QString CacheTempSuffix() { return QStringLiteral(".new"); }
QString CacheBackupSuffix() { return QStringLiteral(".bak"); }

bool ImportCacheFile(TAllData& all, const QString& fileName, const std::optional<std::string>& key) {
  if (!all.State || fileName.isEmpty()) return false;
  const QString path = ResolveCachePath(*all.State, fileName);
  return ImportPath(all, path, key ? *key : CurrentSecrets()->SettingsKey);
}

bool OpenDBConnection(TAllData& all, const RawUTF8& language, bool import, TCacheOpening* opening) {
  tState* state = all.State;
  if (!state) return false;
  for (int i = 0; i < LoadDataCount; ++i) {
    const TTableRegistryEntry& e = state->Registry[i];
    if ((e.Flags & rfUserData) || !e.RecordClass || all.GetObject(i)) continue;
    if (all.CreateObject(static_cast<LoadData>(i)) == ldNone) {
      try {
        throw EUlvekException(
            {QStringLiteral("TDataModul"), QStringLiteral("OpenDBConnection LD:") + QString::number(i)}, Err_init, &all,
            all.Owner);
      } catch (EUlvekException& ex) {
        ex.Log();
        ex.Show();
      }
      return false;
    }
  }
  all.CreateTables = true;
  for (const auto& ds : DataSets(all)) {
    try {
      ds->EnsureTable();
    } catch (const std::exception&) {
    }
  }
  if (!import) {
    all.MarkForUpdate();
    return true;
  }
  const QString cache = ResolveCachePath(*state, QStringLiteral("cache"));
  const QString backup = cache + CacheBackupSuffix();
  TCacheOpening found;
  found.CacheFile = cache;
  std::string why;
  bool ok = false;
  {
    std::error_code ec;
    found.FolderInPlace = fs::is_directory(ToPath(cache), ec);
  }
  if (found.FolderInPlace) {
    why = "a folder lies in its place";
  } else if (FileExists(cache)) {
    ok = ImportPath(all, cache, CurrentSecrets()->SettingsKey, {}, &why);
    if (!ok && why.empty()) why = "it could not be read";
  } else {
    why = "it does not exist";
  }
  if (!ok && FileExists(backup)) {
    std::string backupWhy;
    if (ImportPath(all, backup, CurrentSecrets()->SettingsKey, {}, &backupWhy)) {
      // the backup copy was good and "cache" was not: it becomes the cache again
      if (!found.FolderInPlace) {
        std::error_code ec;
        fs::rename(ToPath(backup), ToPath(cache), ec);
      }
      ok = true;
      found.UsedInstead = backup;
    } else {
      TUlvekLog::Family().Add(
          sllWarning, "OpenDBConnection: the cache backup " + backup.toStdString() + " is not used: " + backupWhy);
    }
  }
  if (!ok) {
    const RawUTF8 trimmed = TrimUTF8(language);
    const RawUTF8 packages = trimmed.empty() ? RawUTF8("CZ") : language;
    ok = DownloadPackages(all, packages);
    found.UsedInstead = ok ? QStringLiteral("the reference packages (") + QString::fromStdString(packages) + ')'
                           : QStringLiteral("nothing (the reference packages could not be fetched)");
  }
  // a cache that was there and could not be used: say so
  const bool fromCache = ok && why.empty() && found.UsedInstead.isEmpty();
  if (!fromCache && (found.FolderInPlace || why != "it does not exist" || found.UsedInstead == backup)) {
    found.Fault = QString::fromStdString(why);
    TUlvekLog::Family().Add(sllWarning, "OpenDBConnection: the cache file " + cache.toStdString() + " is not used: " +
                                            why + "; used instead: " + found.UsedInstead.toStdString());
  }
  if (opening) *opening = found;
  if (ok) all.MarkForUpdate();
  return ok;
}

bool DownloadPackages(TAllData& all, const RawUTF8& language) {
  if (language.empty() || !all.State) return false;
  try {
    const QString folder = TemplateFolder(*all.State);
    RemoveFile(folder + QStringLiteral("cache_base.synlz"));
    RemoveFile(folder + LanguagePackageName(language));
    const std::string key = CurrentSecrets()->PackageKey;
    const QString base = GetItemFile(all.Owner, QStringLiteral("cache_base.synlz"), QString(), "ulvek", nullptr, 1);
    const QString lang =
        GetItemFile(all.Owner, QStringLiteral("cache.synlz"), QString::fromStdString(language), "ulvek", nullptr, 1);
    if (!ImportPath(all, base, key)) return false;
    return ImportPath(all, lang, key);
  } catch (const std::exception&) {
    return false;
  }
}

bool SwitchDataLanguage(TAllData& all, const RawUTF8& language) {
  tState* state = all.State;
  if (!state || language.empty() || language == state->GetLanguage()) return false;
  auto thread = ServerServices().UpdateThread;
  if (thread) thread->DisableAndWait();
  bool ok = false;
  try {
    const QString path =
        GetItemFile(all.Owner, QStringLiteral("cache.synlz"), QString::fromStdString(language), "ulvek", nullptr, 1);
    if (!path.isEmpty() && FileExists(path)) {
      // the language tables are emptied and refilled in one transaction, so
      // that a failed import leaves the previous language's rows in place
      std::vector<std::shared_ptr<TBasicData>> emptied;
      for (const auto& ds : DataSets(all))
        if (ds->RecordClass && (ds->HasFlag(rfLanguage) || ds->Table == ldInfoMailTyp)) emptied.push_back(ds);
      ok = ImportPath(all, path, CurrentSecrets()->PackageKey, emptied);
      if (ok) {
        state->SetLanguage(language);
        // the open table views show the previous language's rows
        if (TVTFormList* views = ServerServices().VTFormList) {
          views->SaveViews();
          views->CloseAll();
        }
      }
    }
  } catch (const std::exception&) {
    ok = false;
  }
  if (thread) {
    thread->SetEnabled(true);
    if (ok) {
      thread->SetTableFilter({"translator"});
      thread->TriggerAndWait(true, kSyncWaitMs);
      thread->SetTableFilter({});
      thread->TriggerAndWait(true, kSyncWaitMs);
      all.LoadColumns();
    }
  }
  return ok;
}

void SaveCache(TAllData& all, bool saveCacheFlag) {
  tState* state = all.State;
  if (!state || !state->Database()) return;
  try {
    if (all.Modified.load() && saveCacheFlag) {
      const QString cache = ResolveCachePath(*state, QStringLiteral("cache"));
      TCompactImage compact;
      TImageBuffer buffer;
      std::string_view image;
      std::string why;
      const QString temp = cache + CacheTempSuffix();
      bool written = false;
      std::vector<std::string> chunks;
      if (!PrepareImage(all, *state->Database(), compact, buffer, image, temp, written, chunks))
        why = "the database image could not be taken";
      else if (written ? !PlaceCacheFile(temp, chunks, cache, why, false) : !WriteCache(image, cache, why))
        if (why.empty()) why = "it could not be written";
      if (!why.empty())
        TUlvekLog::Family().Add(sllWarning,
                                "SaveCache: the cache file " + cache.toStdString() + " was not saved: " + why);
    }
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllWarning, std::string("SaveCache: the cache file was not saved: ") + e.what());
  } catch (...) {
    TUlvekLog::Family().Add(sllWarning, "SaveCache: the cache file was not saved");
  }
  try {
    state->FreeDatabase();
  } catch (...) {
    LogDroppedException("closing the database");
  }
}

}  // namespace ulvek
