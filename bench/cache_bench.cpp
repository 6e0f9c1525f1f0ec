// The local cache file end to end: import of a cache holding about 50 MB of
// table data (200,000 rows in five reference tables) and the save of the
// same, beside what SQLite does on its own with the same tables (ATTACH of a
// plain database file with INSERT ... SELECT, and the online backup to a
// file). Throughput is per byte of database image.
//
// The save and the backup start from the database of a session: the
// reference tables and a session table of about 10 MB, which the save drops
// and compacts away (the saved file's size is shown as file_MB) and the
// backup copies as it is.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QString>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/Database.h"
#include "data/store/TableRegistry.h"
#include "server/ReferenceCache.h"

namespace {

using namespace ulvek;
namespace fs = std::filesystem;

// Four benchmarks share files that Prepare() makes on its first call: a cache file written by
// SaveCache and a plain copy made by SQLite's backup. The imports read these files, while the save
// and the backup write from a store filled afresh. Each pass builds its own TStore with the timer
// paused and destroys it paused too, so the figures cover just the import, save or copy. The files
// lie in one folder per process, which main removes once the runs are over.
constexpr LoadData kTables[] = {ldEccs, ldLegislativa, ldTranslator, ldMSDS, ldNews};
constexpr int kRowsPerTable = 40000;

// All is built with a raw pointer to *State. Members are destroyed in reverse order, so All goes
// first and State outlives it. Returning the struct by value moves the two owners but not the
// objects, so that pointer stays good.
struct TStore {
  std::unique_ptr<tState> State;
  std::unique_ptr<TAllData> All;
};

// Made on the first call and kept for the run. The process id keeps two runs at the same time
// apart, and the trailing slash lets callers append a file name directly.
const std::string& Folder() {
  static const std::string f = [] {
    auto p = fs::temp_directory_path() / ("ulvek-cache-bench-" + std::to_string(::getpid()));
    fs::create_directories(p / "cache");
    return p.string() + "/";
  }();
  return f;
}

TStore NewStore() {
  TStore s;
  s.State = std::make_unique<tState>();
  // The paths are set before TAllData and the connection are created, so whatever these read from
  // the state already points into the run's folder.
  s.State->TempPath = Folder();
  s.State->CachePath = Folder() + "cache/";
  s.All = std::make_unique<TAllData>(nullptr, s.State.get());
  OpenDBConnection(*s.All, "CZ", false);
  return s;
}

// Rows of about 250 bytes of JSON each, the same every run.
void Fill(TStore& s) {
  TSqlDatabase& db = *s.State->Database();
  std::mt19937 rnd(42);
  auto lock = db.Lock();
  // One transaction spans the five tables. Without it SQLite would commit each of the 200,000
  // inserts by itself.
  sqlite3_exec(db.Handle(), "BEGIN", nullptr, nullptr, nullptr);
  for (LoadData t : kTables) {
    // A table name cannot be a bound parameter, so it is joined into the text; the six values are
    // bound. The statement is therefore prepared once per table.
    const std::string sql = "INSERT INTO " + TableRegistry()[t].RecordClass->SqlName +
                            " (id,data,lang,lastmodifieddate,indexchar,indexint) VALUES (?,?,?,?,?,?)";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db.Handle(), sql.c_str(), -1, &st, nullptr);
    for (int i = 1; i <= kRowsPerTable; ++i) {
      std::string data = "{\"n\":\"Substance " + std::to_string(rnd()) + "\",\"cas\":\"" +
                         std::to_string(rnd() % 100000) + "-" + std::to_string(rnd() % 100) + "-" +
                         std::to_string(rnd() % 10) + "\",\"ec\":\"" + std::to_string(rnd()) +
                         "\",\"h\":[\"H301\",\"H311\",\"H331\"],\"text\":\"";
      while (data.size() < 240) data += static_cast<char>('a' + rnd() % 26);
      // The fixed part is well under 240 bytes and the loop adds one letter at a time, so it stops
      // at exactly 240. The closing quote and brace make 242 bytes per row.
      data += "\"}";
      // 40,000 rows draw from 50,000 possible keys, K0 to K49999, so the index column holds some
      // duplicates.
      const std::string idx = "K" + std::to_string(rnd() % 50000);
      sqlite3_bind_int64(st, 1, i);
      // data dies at the end of this pass while the binding lasts until the next bind, so SQLite
      // is told to take its own copy. The literal "CZ" lives for the whole program and can be
      // bound without one.
      sqlite3_bind_text(st, 2, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, "CZ", 2, SQLITE_STATIC);
      sqlite3_bind_int64(st, 4, 1000000 + i);
      sqlite3_bind_text(st, 5, idx.data(), static_cast<int>(idx.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(st, 6, rnd() % 1000);
      sqlite3_step(st);
      // The reset makes the statement ready to run again. It keeps the old bindings, but the next
      // pass replaces the six of them.
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
  }
  sqlite3_exec(db.Handle(), "COMMIT", nullptr, nullptr, nullptr);
  // The rows went in through the raw SQLite handle, past TAllData, so the change is flagged by
  // hand.
  s.All->Modified = true;
}

// A session table of the user's items (not saved in the cache): 20,000 rows
// of about 500 bytes.
void FillSession(TStore& s) {
  TSqlDatabase& db = *s.State->Database();
  std::mt19937 rnd(7);
  auto lock = db.Lock();
  sqlite3_exec(db.Handle(), "BEGIN", nullptr, nullptr, nullptr);
  const std::string sql = "INSERT INTO " + TableRegistry()[ldAouI].RecordClass->SqlName +
                          " (id,data,lang,lastmodifieddate,indexchar,indexint) VALUES (?,?,?,?,?,?)";
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db.Handle(), sql.c_str(), -1, &st, nullptr);
  for (int i = 1; i <= 20000; ++i) {
    std::string data = "{\"item\":\"";
    while (data.size() < 500) data += static_cast<char>('a' + rnd() % 26);
    // As in Fill, the length is exact: 500 bytes and the closing two, and 20,000 rows of 502 bytes
    // make about 10 MB of text.
    data += "\"}";
    sqlite3_bind_int64(st, 1, i);
    sqlite3_bind_text(st, 2, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, "CZ", 2, SQLITE_STATIC);
    sqlite3_bind_int64(st, 4, 1000000 + i);
    sqlite3_bind_text(st, 5, "", 0, SQLITE_STATIC);
    sqlite3_bind_int64(st, 6, 0);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db.Handle(), "COMMIT", nullptr, nullptr, nullptr);
}

int64_t ImageBytes(TStore& s) {
  sqlite3_int64 pages = 0, size = 0;
  TSqlDatabase& db = *s.State->Database();
  pages = std::stoll(db.Scalar("PRAGMA page_count").value_or("0"));
  size = std::stoll(db.Scalar("PRAGMA page_size").value_or("0"));
  return pages * size;
}

std::string CacheFile() { return Folder() + "cache/cache"; }
std::string PlainFile() { return Folder() + "plain.db3"; }

// The cache file and the plain database file that the imports read.
int64_t Prepare() {
  // The static initializer runs once, for whichever benchmark asks first, so a filtered run finds
  // its files too. The callers ask before their loops, which keeps this work out of the timings.
  static int64_t bytes = [] {
    TStore s = NewStore();
    Fill(s);
    // Measured with the reference tables alone. The four benchmarks divide by this same number, so
    // the session table's bytes do not count in the throughput of the save and the backup.
    const int64_t n = ImageBytes(s);
    sqlite3* out = nullptr;
    // sqlite3_open would open a file left at this path, so it is removed to start from an empty
    // one.
    fs::remove(PlainFile());
    sqlite3_open(PlainFile().c_str(), &out);
    sqlite3_backup* b = sqlite3_backup_init(out, "main", s.State->Database()->Handle(), "main");
    // A step of -1 copies the remaining pages in one call. The backup must be finished before its
    // target connection is closed.
    sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    sqlite3_close(out);
    SaveCache(*s.All, true);
    return n;
  }();
  return bytes;
}

void BM_ImportCache(benchmark::State& st) {
  const int64_t bytes = Prepare();
  for (auto _ : st) {
    st.PauseTiming();
    {
      TStore s = NewStore();
      st.ResumeTiming();
      if (!ImportCacheFile(*s.All, QStringLiteral("cache"))) st.SkipWithError("import failed");
      // The pause comes before the closing brace, where s is destroyed, so closing the database is
      // not timed. The timer is resumed after the block, so the next pass starts with it running.
      st.PauseTiming();
    }
    st.ResumeTiming();
  }
  st.SetBytesProcessed(st.iterations() * bytes);
  st.counters["file_MB"] = static_cast<double>(fs::file_size(CacheFile())) / 1e6;
}

void BM_PlainAttachInsertSelect(benchmark::State& st) {
  const int64_t bytes = Prepare();
  for (auto _ : st) {
    st.PauseTiming();
    {
      TStore s = NewStore();
      sqlite3* h = s.State->Database()->Handle();
      st.ResumeTiming();
      const std::string attach = "ATTACH DATABASE '" + PlainFile() + "' AS import";
      sqlite3_exec(h, attach.c_str(), nullptr, nullptr, nullptr);
      sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
      for (LoadData t : kTables) {
        const std::string& n = TableRegistry()[t].RecordClass->SqlName;
        // The tables have the same names in both databases, so main and import must be spelled
        // out; a bare name would mean the one in main.
        const std::string sql = "INSERT INTO main." + n +
                                " (id,data,lang,lastmodifieddate,indexchar,indexint) SELECT " +
                                "id,data,lang,lastmodifieddate,indexchar,indexint FROM import." + n;
        if (sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) st.SkipWithError("insert failed");
      }
      sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
      // SQLite refuses to detach a database that an open transaction still uses, so this follows
      // the COMMIT.
      sqlite3_exec(h, "DETACH DATABASE import", nullptr, nullptr, nullptr);
      st.PauseTiming();
    }
    st.ResumeTiming();
  }
  st.SetBytesProcessed(st.iterations() * bytes);
}

void BM_SaveCache(benchmark::State& st) {
  const int64_t bytes = Prepare();
  for (auto _ : st) {
    st.PauseTiming();
    {
      TStore s = NewStore();
      // The save drops the session table, so a store can serve one pass; the next must be filled
      // again, outside the timing.
      Fill(s);
      FillSession(s);
      st.ResumeTiming();
      SaveCache(*s.All, true);
      st.PauseTiming();
    }
    st.ResumeTiming();
  }
  st.SetBytesProcessed(st.iterations() * bytes);
  st.counters["file_MB"] = static_cast<double>(fs::file_size(CacheFile())) / 1e6;
}

void BM_PlainBackupToFile(benchmark::State& st) {
  const int64_t bytes = Prepare();
  const std::string target = Folder() + "backup.db3";
  for (auto _ : st) {
    st.PauseTiming();
    {
      TStore s = NewStore();
      Fill(s);
      FillSession(s);
      st.ResumeTiming();
      // Removing the previous pass's file is part of the timed work. Without it, later passes
      // would write over an existing database instead of creating one.
      fs::remove(target);
      sqlite3* out = nullptr;
      sqlite3_open(target.c_str(), &out);
      sqlite3_backup* b = sqlite3_backup_init(out, "main", s.State->Database()->Handle(), "main");
      sqlite3_backup_step(b, -1);
      sqlite3_backup_finish(b);
      sqlite3_close(out);
      st.PauseTiming();
    }
    st.ResumeTiming();
  }
  st.SetBytesProcessed(st.iterations() * bytes);
  st.counters["file_MB"] = static_cast<double>(fs::file_size(target)) / 1e6;
}

// The count is fixed because the untimed setup of a pass is itself long, and the library would
// otherwise choose its own number of passes. Real time is used so that waiting for the disk
// counts; CPU time would leave it out.
BENCHMARK(BM_ImportCache)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_PlainAttachInsertSelect)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_SaveCache)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_PlainBackupToFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // The error_code overload reports a failed removal through ec instead of throwing, so cleaning
  // up cannot end the run with an exception.
  fs::remove_all(Folder(), ec);
  return 0;
}
