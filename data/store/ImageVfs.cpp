/*
 * Lets SQLite use a caller's memory buffer as its database file, through a VFS of its own.
 * OpenImageDatabase files the target in a map under a fresh name and opens a connection by that
 * name; Open finds the target there and keeps its address in the file object, so later reads,
 * writes and truncations reach the buffer without the map. A mutex guards the map, which holds a
 * name just while its open call runs.
 */
#include "data/store/ImageVfs.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace ulvek {

struct TImageFileAccess {
  static bool Write(TImageTarget& t, const void* p, size_t n, size_t offset) {
    // Subtracting keeps the sum from wrapping round: with a capacity of 8192, 300 bytes at offset
    // 8000 fail because 300 > 192, and neither the buffer nor the size changes.
    if (offset > t.capacity_ || n > t.capacity_ - offset) return false;
    std::memcpy(t.data_ + offset, p, n);
    // The size follows the copied bytes, with release order to match the acquire load in Size(): a
    // thread that sees the file grown also sees the bytes that grew it. A rewrite inside the file
    // leaves the size alone.
    if (offset + n > t.size_.load(std::memory_order_relaxed)) t.size_.store(offset + n, std::memory_order_release);
    t.Written(offset, n);
    return true;
  }
  static void Truncate(TImageTarget& t, size_t size) {
    if (size < t.size_.load(std::memory_order_relaxed)) t.size_.store(size, std::memory_order_release);
  }
};

namespace {

constexpr const char* kVfsName = "ulvek-image";

// The targets by the file names their connections were opened with.
std::mutex& TargetsLock() {
  static std::mutex m;
  return m;
}
std::map<std::string, TImageTarget*>& Targets() {
  static std::map<std::string, TImageTarget*> t;
  return t;
}

struct TImageFile {
  // Must stay the first member: SQLite passes back a plain sqlite3_file pointer, and TargetOf
  // casts that same address to TImageFile.
  sqlite3_file base;
  TImageTarget* target;
};

TImageTarget& TargetOf(sqlite3_file* f) { return *reinterpret_cast<TImageFile*>(f)->target; }

int Close(sqlite3_file*) { return SQLITE_OK; }

int Read(sqlite3_file* f, void* p, int amount, sqlite3_int64 offset) {
  TImageTarget& t = TargetOf(f);
  const size_t size = t.Size();
  const size_t n = static_cast<size_t>(amount);
  const size_t at = static_cast<size_t>(offset);
  // A read may run past the end: with a size of 4096, 100 bytes at 4090 copy 6 and zero the other
  // 94. From 4096 on nothing is copied.
  const size_t have = at >= size ? 0 : std::min(n, size - at);
  if (have > 0) std::memcpy(p, t.Data() + at, have);
  if (have == n) return SQLITE_OK;
  std::memset(static_cast<char*>(p) + have, 0, n - have);  // SQLite expects the rest zeroed
  return SQLITE_IOERR_SHORT_READ;
}

int Write(sqlite3_file* f, const void* p, int amount, sqlite3_int64 offset) {
  if (offset < 0 || amount < 0) return SQLITE_IOERR_WRITE;
  return TImageFileAccess::Write(TargetOf(f), p, static_cast<size_t>(amount), static_cast<size_t>(offset))
             ? SQLITE_OK
             : SQLITE_FULL;
}

int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  TImageFileAccess::Truncate(TargetOf(f), static_cast<size_t>(std::max<sqlite3_int64>(size, 0)));
  return SQLITE_OK;
}

int Sync(sqlite3_file*, int) { return SQLITE_OK; }

int FileSize(sqlite3_file* f, sqlite3_int64* size) {
  *size = static_cast<sqlite3_int64>(TargetOf(f).Size());
  return SQLITE_OK;
}

// One connection owns the file: there is no one to lock against.
int Lock(sqlite3_file*, int) { return SQLITE_OK; }
int CheckReservedLock(sqlite3_file*, int* out) {
  *out = 0;
  return SQLITE_OK;
}
int FileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int SectorSize(sqlite3_file*) { return 4096; }
int DeviceCharacteristics(sqlite3_file*) {
  return SQLITE_IOCAP_ATOMIC | SQLITE_IOCAP_SAFE_APPEND | SQLITE_IOCAP_SEQUENTIAL | SQLITE_IOCAP_POWERSAFE_OVERWRITE;
}

const sqlite3_io_methods kMethods = [] {
  sqlite3_io_methods m{};
  m.iVersion = 1;  // no shared memory, no memory mapping
  m.xClose = Close;
  m.xRead = Read;
  m.xWrite = Write;
  m.xTruncate = Truncate;
  m.xSync = Sync;
  m.xFileSize = FileSize;
  m.xLock = Lock;
  m.xUnlock = Lock;
  m.xCheckReservedLock = CheckReservedLock;
  m.xFileControl = FileControl;
  m.xSectorSize = SectorSize;
  m.xDeviceCharacteristics = DeviceCharacteristics;
  return m;
}();

sqlite3_vfs* Default() { return sqlite3_vfs_find(nullptr); }

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  // After a failed open SQLite still calls xClose if pMethods is set, so it stays null until the
  // target is found.
  f->pMethods = nullptr;
  // SQLite's own nameless temporary files (a sort, a statement journal) are
  // ordinary ones
  if (!name) return Default()->xOpen(Default(), name, f, flags, outFlags);
  // else only the main database: its journal is switched off before any write
  if (!(flags & SQLITE_OPEN_MAIN_DB)) return SQLITE_CANTOPEN;
  std::lock_guard<std::mutex> g(TargetsLock());
  const auto it = Targets().find(name);
  if (it == Targets().end()) return SQLITE_CANTOPEN;
  auto* file = reinterpret_cast<TImageFile*>(f);
  file->target = it->second;
  file->base.pMethods = &kMethods;
  if (outFlags) *outFlags = flags;
  return SQLITE_OK;
}
int Delete(sqlite3_vfs*, const char*, int) { return SQLITE_OK; }
int Access(sqlite3_vfs*, const char*, int, int* out) {
  *out = 0;  // no journal or other file beside the image ever exists
  return SQLITE_OK;
}
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  // The name must pass unchanged, since Open looks it up in the map exactly as OpenImageDatabase
  // stored it.
  sqlite3_snprintf(n, out, "%s", name);
  return SQLITE_OK;
}
int Randomness(sqlite3_vfs*, int n, char* out) { return Default()->xRandomness(Default(), n, out); }
int Sleep(sqlite3_vfs*, int us) { return Default()->xSleep(Default(), us); }
int CurrentTime(sqlite3_vfs*, double* now) { return Default()->xCurrentTime(Default(), now); }
int LastError(sqlite3_vfs*, int, char*) { return 0; }

sqlite3_vfs* ImageVfs() {
  static sqlite3_vfs vfs = [] {
    sqlite3_vfs v{};
    v.iVersion = 1;
    // SQLite allocates this many bytes per file, and Open may pass the same memory to the default
    // VFS, so the larger of the two sizes is needed.
    v.szOsFile = std::max<int>(sizeof(TImageFile), Default()->szOsFile);
    v.mxPathname = 256;
    v.zName = kVfsName;
    v.xOpen = Open;
    v.xDelete = Delete;
    v.xAccess = Access;
    v.xFullPathname = FullPathname;
    v.xRandomness = Randomness;
    v.xSleep = Sleep;
    v.xCurrentTime = CurrentTime;
    v.xGetLastError = LastError;
    return v;
  }();
  // Registered once, and with 0 so as not to become the default: Default() would otherwise find
  // this VFS, and the calls passed on would come back here.
  static const int registered = sqlite3_vfs_register(&vfs, 0);
  (void)registered;
  return &vfs;
}

}  // namespace

sqlite3* OpenImageDatabase(TImageTarget& target, std::string& why) {
  static std::atomic<unsigned> serial{0};
  ImageVfs();
  const std::string name = "/ulvek-image-" + std::to_string(++serial);
  {
    std::lock_guard<std::mutex> g(TargetsLock());
    Targets()[name] = &target;
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, kVfsName);
  {
    // the file keeps its target; the name is no longer needed
    std::lock_guard<std::mutex> g(TargetsLock());
    Targets().erase(name);
  }
  if (rc == SQLITE_OK &&
      sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr) == SQLITE_OK)
    return db;
  // The message belongs to the connection, so it is copied before the close; a failed open
  // normally still gives a handle.
  why = db ? sqlite3_errmsg(db) : "out of memory";
  sqlite3_close(db);
  return nullptr;
}

}  // namespace ulvek
