/*
 * Checks how reference rows travel from the client's SQL database into a compressed, key-scrambled
 * cache file and back, including damaged files, the backup copy, log messages and saves killed
 * part-way. The free helpers build database images and files in the cache layout, so that a test
 * can hand the import bytes of its own making. The fixture keeps one state and one registry in a
 * temporary folder, and Start replaces both; a test calls it after a save, because SaveCache
 * leaves the state without a database. Tests of the import alone then call ImportCacheFile, while
 * tests of the program's start put a new registry on the same state and call OpenDBConnection with
 * true.
 */
#include "server/ReferenceCache.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>
#include <random>

#include "data/base/UlvekLog.h"
#include "data/codec/Scrambler.h"
#include "data/codec/Secrets.h"
#include "data/codec/SynLZStream.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/Database.h"
#include "data/store/TableRegistry.h"
#include "tests/peer/PeerServer.h"
#include "tests/support/ServerSeamFakes.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// A file that cannot be opened gives the same empty string as an empty file, so a test that needs
// the file to be there has to check that on its own.
std::string ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

// Returns void because ASSERT_TRUE leaves the function with a bare return; a failed open ends this
// helper and marks the test as failed, but the calling test runs on. Truncate matters when a
// shorter content replaces a longer one: without it the old tail would stay.
void WriteAll(const QString& path, std::string_view bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// XOR with the same key table undoes itself, so one function serves both ways: FileOf scrambles
// with it, and the large-cache test gets the plain chunks back with it.
std::string Scrambled(std::string data, const std::string& key) {
  TXorKeyTable table;
  BuildXorKeyTable(key, table);
  XorWithKeyTable(data.data(), 0, data.size(), table);
  return data;
}

// A cache or package file of a database image.
std::string FileOf(const std::string& image, const std::string& key) {
  // The order counts: the image is compressed first and the XOR then covers the whole layout,
  // chunk headers included, so the magic cannot be seen in the finished file.
  return Scrambled(FileSynLZLayout(image, SynLZMagicCache), key);
}

// A database image built by a script of the program's own SQL.
std::string ImageOf(const std::string& script) {
  // Runs the script in a private in-memory database and takes its pages with sqlite3_serialize.
  // That buffer belongs to the caller and is copied into the string before sqlite3_free releases
  // it. A script error is reported with SQLite's message, but the function still goes on to
  // serialize what there is.
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  char* err = nullptr;
  const int rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &err);
  EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
  sqlite3_free(err);
  sqlite3_int64 size = 0;
  unsigned char* bytes = sqlite3_serialize(db, "main", &size, 0);
  std::string image(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
  sqlite3_free(bytes);
  sqlite3_close(db);
  return image;
}

std::string Create(LoadData t) { return CreateTableSQL(*TableRegistry()[t].RecordClass); }
// The id also goes into the JSON data: Row(ldEccs, 5, 30) inserts id 5 with data {"n":5}, lang A
// and lastmodifieddate 30. The id is a plain insert, so a second row of the same id in one table
// is refused.
std::string Row(LoadData t, int64_t id, int64_t lmd, const std::string& lang = "A") {
  return "INSERT INTO " + TableRegistry()[t].RecordClass->SqlName +
         " (id,data,lang,lastmodifieddate,indexchar,indexint) VALUES (" + std::to_string(id) +
         ",'{\"n\":" + std::to_string(id) + "}','" + lang + "'," + std::to_string(lmd) + ",'',0);";
}

// Each test gets its own temporary folder and a database with empty tables. The helpers write rows
// by plain SQL, past the registry, which is why tests set all->Modified themselves before a save.
class ReferenceCacheTest : public ::testing::Test {
 protected:
  // Also called directly in the middle of the kill test: the folder is a member and stays, while
  // keys, state and registry start anew.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    root = dir.path() + "/";
    ResetSecrets();
    Start();
  }
  // The registry was built with a raw pointer to the state, so it has to go first.
  void TearDown() override {
    all.reset();
    state.reset();
  }

  // A fresh start: new state and registry with every data set created.
  void Start(const QString& cacheFolder = {}) {
    // The old registry goes before the state it points to is replaced.
    all.reset();
    state = std::make_unique<tState>();
    state->TempPath = root.toStdString();
    // The file name is appended to this folder without a separator, so a caller's cacheFolder must
    // end with a slash.
    state->CachePath = (cacheFolder.isEmpty() ? root + "cache/" : cacheFolder).toStdString();
    QDir().mkpath(QString::fromStdString(state->CachePath));
    all = std::make_unique<TAllData>(nullptr, state.get());
    // With false the open creates the tables but leaves the cache file alone. Tests rely on that:
    // a later ImportCacheFile would fail if the same ids were already there.
    ASSERT_TRUE(OpenDBConnection(*all, "CZ", false));
  }
  // The path of the cache file itself, unlike state->CachePath, which is its folder. Tests add
  // .bak, .new or .db3 to it for the files beside it.
  QString CachePath() const { return QString::fromStdString(state->CachePath) + "cache"; }

  TSqlDatabase& Db() { return *state->Database(); }
  // A query without a result gives -1, which matches no expected count, so a missing table cannot
  // pass for an empty one.
  int64_t Count(LoadData t, const std::string& where = "1=1") {
    return std::stoll(Db().Scalar("select count(*) from " + TableRegistry()[t].RecordClass->SqlName + " where " + where)
                          .value_or("-1"));
  }
  void Put(LoadData t, int64_t id, int64_t lmd, const std::string& lang = "A") {
    Db().ExecuteScript(Row(t, id, lmd, lang));
  }
  // An import attaches the unpacked file under the name import. A query that yields no value
  // differs from "0" too and so counts as attached, which makes the tests' EXPECT_FALSE fail
  // rather than pass.
  bool Attached() { return Db().Scalar("select count(*) from pragma_database_list where name='import'") != "0"; }

  // Fills a few reference rows, local rows and rows of a non-reference table
  // and saves the cache.
  void SaveSample() {
    // Of the four ECCS rows, ids 1 and 5 are expected back from the cache; the two from
    // FirstLocalID up are local and stay out. The local rows carry the later dates 40 and 50, so
    // the newest date after an import tells whether one slipped in.
    Put(ldEccs, 1, 10);
    Put(ldEccs, 5, 30);
    Put(ldEccs, FirstLocalID, 40);
    Put(ldEccs, FirstLocalID + 7, 50);
    Put(ldTranslator, 3, 20, "CZ");
    Put(ldLocalIni, 1, 0);
    Put(ldAouI, 1, 60);
    // Put does not go through the registry, and SaveCache writes no file while this flag is false.
    all->Modified = true;
    SaveCache(*all, true);
  }

  // Runs a cache save in a child process, after prepare, that stops at step;
  // then kills the child. False when it ended before reaching the step.
  bool SaveKilledAt(int step, const std::function<void()>& prepare, int& status) {
    // The child sends one byte when it reaches the step, and the parent blocks in read until then.
    // If the child ends early, its end of the pipe closes, read gives 0 and the result is false;
    // status then holds its exit code: 3 for an import that failed in prepare, 4 for a failed pipe
    // write, 5 for a save that ran to its end.
    int ready[2];
    if (pipe(ready) != 0) return false;
    // The child works on its own copy of the fixture, so rows that prepare puts into the database
    // do not show up in the parent's tables; the two share just the files on disk.
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      close(ready[0]);
      prepare();
      all->Modified = true;
      // Installed in the child alone, so later saves in the parent run without the hook.
      test::TFaked<test::TFakeCacheSaveSteps> steps;
      steps->OnStep = [&](int s) {
        if (s != step) return;
        const char c = 1;
        if (write(ready[1], &c, 1) != 1) _exit(4);
        // pause returns after a handled signal, hence the loop; the child holds still inside the
        // save until SIGKILL ends it.
        for (;;) pause();
      };
      SaveCache(*all, true);
      _exit(5);  // the hook never returned: not reached
    }
    // The parent has to drop its own writing end: with it open, read would wait for ever once the
    // child had ended without a byte.
    close(ready[1]);
    char c = 0;
    const bool reached = read(ready[0], &c, 1) == 1;
    close(ready[0]);
    // SIGKILL cannot be caught, so no destructor or cleanup of the child runs and the files stay
    // as the step left them. waitpid then collects the child, also when it had already exited by
    // itself.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return reached;
  }

  // The order of the members is also a rule of lifetime: they are destroyed from the last to the
  // first, so the registry goes before the state and the folder is removed last.
  QTemporaryDir dir;
  QString root;
  std::unique_ptr<tState> state;
  std::unique_ptr<TAllData> all;
};

TEST_F(ReferenceCacheTest, OpenCreatesEveryDataSetAndTable) {
  // Counted from the registry rather than written as a number, so a new table needs no change
  // here. The comparison with all->Count() below also catches data sets created beyond the
  // expected ones.
  int expected = 0;
  for (const auto& e : TableRegistry()) {
    if (!e.RecordClass || (e.Flags & rfUserData)) continue;
    ++expected;
    ASSERT_NE(all->GetObject(e.Table), nullptr) << e.RecordClass->SqlName;
    EXPECT_TRUE(Db().TableExists(e.RecordClass->SqlName)) << e.RecordClass->SqlName;
  }
  EXPECT_EQ(all->Count(), expected);
  EXPECT_TRUE(all->CreateTables.load());
  EXPECT_TRUE(all->GetObject(ldEccs)->HasFlag(rfSyncMarked));
  // user data is created on demand only
  EXPECT_EQ(all->GetObject(ldIni), nullptr);
}

TEST_F(ReferenceCacheTest, SaveAndImportKeepReferenceRowsOnly) {
  SaveSample();
  EXPECT_EQ(state->Database(), nullptr) << "the save frees the database";
  ASSERT_TRUE(QFileInfo::exists(CachePath()));
  // A finished save leaves neither the backup copy nor the new file behind; they exist beside the
  // cache only while a save is under way or after one was cut short.
  EXPECT_FALSE(QFileInfo::exists(CachePath() + ".bak"));
  EXPECT_FALSE(QFileInfo::exists(CachePath() + ".new"));
  EXPECT_EQ(QFileInfo(CachePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
  // the file is scrambled with the settings key: it does not start with the magic
  EXPECT_FALSE(FileIsSynLZ(CachePath(), SynLZMagicCache));

  Start();
  ASSERT_TRUE(ImportCacheFile(*all, "cache"));
  EXPECT_EQ(Count(ldEccs), 2);
  EXPECT_EQ(Count(ldEccs, "id >= 2000000"), 0);
  EXPECT_EQ(Count(ldTranslator), 1);
  EXPECT_EQ(Count(ldLocalIni), 1);
  EXPECT_EQ(Count(ldAouI), 0) << "non-reference tables are not cached";
  EXPECT_EQ(all->GetObject(ldEccs)->RowCount.load(), 2);
  // The newest date of the imported rows: ids 1 and 5 carry 10 and 30. A local row in the file
  // would have made it 40 or 50.
  EXPECT_EQ(all->GetObject(ldEccs)->GetLastModifieddate(0), "30");
  EXPECT_FALSE(Attached());
  EXPECT_FALSE(QFileInfo::exists(CachePath() + ".db3"));
  // a second import meets the same ids: it fails as a whole and changes nothing
  EXPECT_FALSE(ImportCacheFile(*all, "cache"));
  EXPECT_EQ(Count(ldEccs), 2);
  EXPECT_FALSE(Attached());
}

TEST_F(ReferenceCacheTest, StartImportsTheCacheWithoutDownload) {
  SaveSample();
  Start();
  // Start has opened the tables without the cache. A new registry on the same state opens once
  // more, now with true, so the import happens inside OpenDBConnection and not by a call of the
  // test.
  all = std::make_unique<TAllData>(nullptr, state.get());
  ASSERT_TRUE(OpenDBConnection(*all, "CZ", true));
  EXPECT_EQ(Count(ldEccs), 2);
}

TEST_F(ReferenceCacheTest, UnreadableFilesFailWithoutChangingTables) {
  const std::string good = ImageOf(Create(ldEccs) + Row(ldEccs, 1, 1) + Row(ldEccs, 2, 2));
  const std::string settingsKey = CurrentSecrets()->SettingsKey;
  const std::string full = FileOf(good, settingsKey);
  // The cases fail at different layers: the key, the scrambling, the length of the compressed
  // data, and the content, which unpacks well but is no usable database. A file short by a single
  // byte has to fail just like one cut in half.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"wrong key", FileOf(good, CurrentSecrets()->PackageKey)},
      {"not scrambled", FileSynLZLayout(good, SynLZMagicCache)},
      {"truncated", full.substr(0, full.size() / 2)},
      {"one byte short", full.substr(0, full.size() - 1)},
      {"not SQLite", FileOf(std::string(4096, 'x'), settingsKey)},
      {"SQLite header only", FileOf(good.substr(0, 100), settingsKey)},
      {"empty file", ""},
      {"empty image", FileOf("", settingsKey)},
      {"garbage", std::string(100000, '\x5a')},
  };
  // A row that must outlive each failed import: the count stays 1 through the loop. Its id differs
  // from 1 and 2 in the good file, so the import at the end adds to it and gives 3.
  Put(ldEccs, 9, 9);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(CachePath(), c.bytes);
    EXPECT_FALSE(ImportCacheFile(*all, "cache"));
    EXPECT_EQ(Count(ldEccs), 1);
    EXPECT_FALSE(Attached());
    EXPECT_FALSE(QFileInfo::exists(CachePath() + ".db3"));
  }
  EXPECT_FALSE(ImportCacheFile(*all, "missing"));
  EXPECT_FALSE(ImportCacheFile(*all, ""));
  // the same file whole imports
  WriteAll(CachePath(), full);
  EXPECT_TRUE(ImportCacheFile(*all, "cache"));
  EXPECT_EQ(Count(ldEccs), 3);
}

TEST_F(ReferenceCacheTest, UnknownTablesIgnoredMissingTablesKeepRows) {
  // The image below has no TRANSLATOR table, so this row shows that an import leaves a table alone
  // when the file says nothing about it.
  Put(ldTranslator, 4, 4);
  const std::string image =
      ImageOf(Create(ldEccs) + Row(ldEccs, 1, 11) +
              "CREATE TABLE FOOBAR(ID INTEGER PRIMARY KEY, Data TEXT); INSERT INTO FOOBAR VALUES(1,'x');" +
              Create(ldAouI) + Row(ldAouI, 1, 1));
  // The image holds one reference table, one table the registry does not know and one known table
  // that is not reference data; the extra two must neither be imported nor make the import fail.
  WriteAll(CachePath(), FileOf(image, CurrentSecrets()->SettingsKey));
  ASSERT_TRUE(ImportCacheFile(*all, "cache"));
  EXPECT_EQ(Count(ldEccs), 1);
  EXPECT_EQ(Count(ldTranslator), 1);
  EXPECT_EQ(Count(ldAouI), 0) << "only reference tables are imported";
  EXPECT_FALSE(Db().TableExists("FOOBAR"));
}

TEST_F(ReferenceCacheTest, FailedTableLeavesNoHalfImport) {
  // the first table copies, the second lacks a column: nothing stays
  const std::string image = ImageOf(Create(ldEccs) + Row(ldEccs, 1, 1) +
                                    "CREATE TABLE TRANSLATOR(ID INTEGER PRIMARY KEY, Data TEXT, Lang TEXT);");
  WriteAll(CachePath(), FileOf(image, CurrentSecrets()->SettingsKey));
  EXPECT_FALSE(ImportCacheFile(*all, "cache"));
  // The file's ECCS table is sound and has one row, yet the count is 0: the tables of a file come
  // in together or not at all.
  EXPECT_EQ(Count(ldEccs), 0);
  EXPECT_FALSE(Attached());
  EXPECT_FALSE(QFileInfo::exists(CachePath() + ".db3"));
  // and the connection attaches again afterwards
  WriteAll(CachePath(), FileOf(ImageOf(Create(ldEccs) + Row(ldEccs, 1, 1)), CurrentSecrets()->SettingsKey));
  EXPECT_TRUE(ImportCacheFile(*all, "cache"));
  EXPECT_EQ(Count(ldEccs), 1);
}

TEST_F(ReferenceCacheTest, ApostropheInThePath) {
  // In SQL text an apostrophe ends a string literal unless it is doubled, and the import attaches
  // a database file by its path. The name holds three of them, and the closing slash is needed by
  // Start.
  const QString odd = root + "it's a 'cache' folder/";
  Start(odd);
  SaveSample();
  ASSERT_TRUE(QFileInfo::exists(odd + "cache"));
  Start(odd);
  ASSERT_TRUE(ImportCacheFile(*all, "cache"));
  EXPECT_EQ(Count(ldEccs), 2);
  // a full path and an explicit key
  Start(odd);
  // A bare name such as "cache" is looked up in the state's cache folder; a full path is taken as
  // given. Without a key argument the settings key applies, so passing it here must give the same
  // result.
  EXPECT_TRUE(ImportCacheFile(*all, odd + "cache", CurrentSecrets()->SettingsKey));
  EXPECT_FALSE(ImportCacheFile(*all, odd + "cache", std::string("another key")));
}

TEST_F(ReferenceCacheTest, SaveWritesOnlyWhenChangedAndAllowed) {
  SaveSample();
  // Both content and time are kept, since a rewrite with equal bytes would pass a comparison of
  // the content alone.
  const std::string before = ReadAll(CachePath());
  const auto stamp = QFileInfo(CachePath()).lastModified();
  // nothing changed since the start
  Start();
  ASSERT_TRUE(ImportCacheFile(*all, "cache"));
  // Cleared by hand so that row 77 is a change the flag does not tell of. The file staying as it
  // was shows that SaveCache goes by the flag and does not compare tables.
  all->Modified = false;
  Put(ldEccs, 77, 77);
  SaveCache(*all, true);
  EXPECT_EQ(ReadAll(CachePath()), before);
  EXPECT_EQ(QFileInfo(CachePath()).lastModified(), stamp);
  // The database is freed even when no file is written, so a test needs Start again after either
  // kind of call.
  EXPECT_EQ(state->Database(), nullptr);
  SaveCache(*all, true);  // a second call returns at once
  // changed, but the save-cache flag is cleared
  Start();
  ASSERT_TRUE(ImportCacheFile(*all, "cache"));
  Put(ldEccs, 78, 78);
  all->Modified = true;
  // Here the flag says changed and the argument says no: the argument wins, and the database is
  // freed all the same.
  SaveCache(*all, false);
  EXPECT_EQ(ReadAll(CachePath()), before);
  EXPECT_EQ(state->Database(), nullptr);
}

TEST_F(ReferenceCacheTest, BackupCopyServesWhenCacheIsMissingOrUnreadable) {
  SaveSample();
  // Taken before the files are moved or cut, as the reference for both halves of the test.
  const std::string good = ReadAll(CachePath());
  // missing cache, good backup
  ASSERT_TRUE(QFile::rename(CachePath(), CachePath() + ".bak"));
  Start();
  all = std::make_unique<TAllData>(nullptr, state.get());
  ASSERT_TRUE(OpenDBConnection(*all, "CZ", true));
  EXPECT_EQ(Count(ldEccs), 2);
  EXPECT_EQ(ReadAll(CachePath()), good) << "the backup copy becomes the cache again";
  EXPECT_FALSE(QFileInfo::exists(CachePath() + ".bak"));
  // unreadable cache, good backup
  ASSERT_TRUE(QFile::copy(CachePath(), CachePath() + ".bak"));
  // QFile::copy does not overwrite, so the copy above also depends on the earlier backup being
  // gone. With the cache cut to a third, the open has to fail on it first and then turn to the
  // backup, and the good bytes must end up at the cache path again.
  WriteAll(CachePath(), good.substr(0, good.size() / 3));
  Start();
  all = std::make_unique<TAllData>(nullptr, state.get());
  ASSERT_TRUE(OpenDBConnection(*all, "CZ", true));
  EXPECT_EQ(Count(ldEccs), 2);
  EXPECT_EQ(ReadAll(CachePath()), good);
}

// A start that cannot use its cache file says which file, why and what it
// used instead; a first start (no cache) says nothing.
TEST_F(ReferenceCacheTest, ACacheNotUsedIsLoggedWithWhyAndWhatInstead) {
  TUlvekLogSettings ls;
  ls.Folder = root + "log/";
  ls.Levels = DefaultLogLevels(false);
  TUlvekLog::Family().Setup(ls);
  // Damage prepares the files for one start and is given the bytes of a good cache. The texts are
  // parts of the expected messages, not whole ones.
  struct TCase {
    const char* Name;
    std::function<void(const std::string& good)> Damage;
    const char* Fault;        // empty: none reported
    const char* UsedInstead;  // empty: the cache was used
  };
  // The case of other keys scrambles the already scrambled file a second time, so removing the
  // settings key still leaves the layer of "x" and the chunks cannot be read. UsedInstead is
  // compared only in cases that name a fault.
  const TCase cases[] = {
      {"no cache at all", [](const std::string&) {}, "", "nothing"},
      {"a good cache", [&](const std::string& good) { WriteAll(CachePath(), good); }, "", ""},
      {"a cut cache and a good backup",
       [&](const std::string& good) {
         WriteAll(CachePath(), good.substr(0, good.size() / 3));
         WriteAll(CachePath() + ".bak", good);
       },
       "compressed content is damaged", "cache.bak"},
      {"a cache of other keys", [&](const std::string& good) { WriteAll(CachePath(), Scrambled(good, "x")); },
       "compressed content is damaged", "nothing"},
      {"an empty cache", [&](const std::string&) { WriteAll(CachePath(), ""); }, "it is empty", "nothing"},
      {"a folder in its place", [&](const std::string&) { QDir().mkpath(CachePath() + "/inside"); },
       "a folder lies in its place", "nothing"},
  };
  SaveSample();
  const std::string good = ReadAll(CachePath());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // remove_all takes a folder with its content as well as a file, and a path that does not exist
    // is no error to it.
    std::filesystem::remove_all(CachePath().toStdString());
    QFile::remove(CachePath() + ".bak");
    c.Damage(good);
    TUlvekLog::Family().Flush();
    // The log goes on growing over the cases. Its length after a flush marks where this case
    // begins, so messages of earlier cases cannot satisfy or spoil the checks below.
    const size_t logged = ReadAll(TUlvekLog::Family().FileName()).size();
    Start();
    all = std::make_unique<TAllData>(nullptr, state.get());
    TCacheOpening opening;
    OpenDBConnection(*all, "CZ", true, &opening);
    TUlvekLog::Family().Flush();
    const std::string log = ReadAll(TUlvekLog::Family().FileName()).substr(logged);
    // An empty text is contained in every QString, so for the cases without a fault this line
    // proves nothing; the isEmpty check in the else branch does.
    EXPECT_TRUE(opening.Fault.contains(c.Fault)) << opening.Fault.toStdString();
    // Tied to the case's name: renaming that entry in the table means changing this text as well.
    EXPECT_EQ(opening.FolderInPlace, std::string(c.Name) == "a folder in its place");
    if (*c.Fault) {
      EXPECT_NE(log.find("the cache file " + CachePath().toStdString() + " is not used: "), std::string::npos) << log;
      EXPECT_NE(log.find(c.Fault), std::string::npos) << log;
      EXPECT_NE(log.find("used instead: "), std::string::npos) << log;
      EXPECT_TRUE(opening.UsedInstead.contains(c.UsedInstead)) << opening.UsedInstead.toStdString();
    } else {
      EXPECT_TRUE(opening.Fault.isEmpty());
      EXPECT_EQ(log.find("is not used"), std::string::npos) << log;
    }
  }
  // The log family outlives the test, while its file lies in the test's temporary folder; closing
  // it lets the folder be removed and keeps later tests from writing there.
  TUlvekLog::Family().Close();
}

// The tables of the session are dropped before the save: the saved cache
// holds none of their pages, however large the session grew.
TEST_F(ReferenceCacheTest, TheSavedCacheIsCompacted) {
  TUlvekLogSettings ls;
  ls.Folder = root + "log/";
  ls.Levels = DefaultLogLevels(false);
  TUlvekLog::Family().Setup(ls);
  SaveSample();
  // The size with the sample rows alone, the measure for the save that follows the large session.
  const auto small = QFileInfo(CachePath()).size();
  Start();
  ASSERT_TRUE(ImportCacheFile(*all, "cache"));
  // a session table of about 4 MB of text that does not compress
  std::string script = "BEGIN;";
  // A fixed seed gives the same text on each run. 2000 rows of 2000 random hex digits make
  // 4,000,000 characters; a digit carries 4 bits, so even ideal compression would leave about 2
  // MB, far above the 64 KB allowed below.
  std::mt19937 rnd(7);
  for (int id = 1; id <= 2000; ++id) {
    std::string data;
    for (int i = 0; i < 2000; ++i) data += "0123456789abcdef"[rnd() % 16];
    script += "INSERT INTO " + TableRegistry()[ldAouI].RecordClass->SqlName +
              " (id,data,lang,lastmodifieddate,indexchar,indexint) VALUES (" + std::to_string(id) + ",'" + data +
              "','A',1,'',0);";
  }
  // One transaction around the inserts; otherwise each of them would be committed by itself.
  Db().ExecuteScript(script + "COMMIT;");
  Put(ldEccs, 9, 90);
  all->Modified = true;
  SaveCache(*all, true);
  TUlvekLog::Family().Flush();
  const std::string log = ReadAll(TUlvekLog::Family().FileName());
  TUlvekLog::Family().Close();
  // Dropping a table in SQLite leaves its pages in the database as free pages, and an image would
  // carry them along. The 64 KB leave room for the added ECCS row and small differences, not for
  // the session's text.
  EXPECT_LT(QFileInfo(CachePath()).size(), small + 64 * 1024) << "the session's pages were saved\n" << log;
  EXPECT_EQ(log.find("could not be compacted"), std::string::npos) << log;
  Start();
  ASSERT_TRUE(ImportCacheFile(*all, "cache"));
  // Ids 1 and 5 from the first cache and id 9 added in the session.
  EXPECT_EQ(Count(ldEccs), 3);
  EXPECT_EQ(Count(ldAouI), 0);
}

// A cache of several megabytes is written while its database image is
// copied: the file starts with page 1 stored as it is (its place was kept
// until the copy ended), the pages follow in compressed chunks, and the
// whole reads back as the database.
TEST_F(ReferenceCacheTest, ALargeCacheIsWrittenWhileItsImageIsCopied) {
  std::string script = "BEGIN;";
  // 2500 rows of 3000 digits give 7,500,000 characters, enough to pass the 6,291,456 bytes (6 <<
  // 20) asked for below, provided the text hardly shrinks.
  std::mt19937 rnd(11);
  for (int id = 1; id <= 2500; ++id) {
    std::string data;
    for (int i = 0; i < 3000; ++i) data += "0123456789abcdef"[rnd() % 16];
    script += "INSERT INTO " + TableRegistry()[ldEccs].RecordClass->SqlName +
              " (id,data,lang,lastmodifieddate,indexchar,indexint) VALUES (" + std::to_string(id) + ",'" + data +
              "','A'," + std::to_string(id) + ",'',0);";
  }
  Db().ExecuteScript(script + "COMMIT;");
  // Read before the save, which frees the database. The sum works as a short fingerprint of the
  // table: dates 1 to 2500 add up to 3126250 and the lengths to 7500000, so it reads
  // 3126250:7500000.
  const std::string pageSize = Db().Scalar("PRAGMA page_size").value_or("0");
  const std::string sum = Db().Scalar("select sum(lastmodifieddate) || ':' || sum(length(data)) from " +
                                      TableRegistry()[ldEccs].RecordClass->SqlName)
                              .value_or("");
  all->Modified = true;
  SaveCache(*all, true);

  const std::string file = Scrambled(ReadAll(CachePath()), CurrentSecrets()->SettingsKey);
  ASSERT_GT(file.size(), size_t(6) << 20);
  std::vector<std::pair<uint32_t, uint32_t>> chunks;  // (stored size, plain size)
  // Walks from header to header: the magic at 0, the stored size at 4 and the plain size at 12,
  // then on by the header and the stored size. A wrong size makes the next position miss the
  // magic, so the ASSERT also checks the chunk before it.
  for (size_t pos = 0; pos + SynLZChunkHeaderSize <= file.size();) {
    // Reads a little-endian 32-bit number, for example bytes 00 10 00 00 as 4096. The cast to
    // uint8_t comes first because char may be signed, and a byte from 0x80 up would otherwise fill
    // the higher bits with ones.
    auto le = [&](size_t at) {
      return uint32_t(uint8_t(file[at])) | uint32_t(uint8_t(file[at + 1])) << 8 |
             uint32_t(uint8_t(file[at + 2])) << 16 | uint32_t(uint8_t(file[at + 3])) << 24;
    };
    ASSERT_EQ(le(pos), SynLZMagicCache) << "at " << pos;
    chunks.emplace_back(le(pos + 4), le(pos + 12));
    pos += SynLZChunkHeaderSize + le(pos + 4);
  }
  ASSERT_GE(chunks.size(), 4u);
  EXPECT_EQ(std::to_string(chunks[0].second), pageSize);
  // Equal stored and plain sizes mark a chunk that was not compressed, so SQLite's own header text
  // can be compared right behind the chunk header.
  EXPECT_EQ(chunks[0].first, chunks[0].second) << "page 1 is stored as it is";
  EXPECT_EQ(file.compare(SynLZChunkHeaderSize, 15, "SQLite format 3"), 0);

  Start();
  ASSERT_TRUE(ImportCacheFile(*all, "cache"));
  EXPECT_EQ(Db().Scalar("select sum(lastmodifieddate) || ':' || sum(length(data)) from " +
                        TableRegistry()[ldEccs].RecordClass->SqlName),
            sum);
}

// A folder where the cache file belongs makes the save fail: the log says so.
TEST_F(ReferenceCacheTest, ASaveThatFailsIsLogged) {
  TUlvekLogSettings ls;
  ls.Folder = root + "log/";
  ls.Levels = DefaultLogLevels(false);
  TUlvekLog::Family().Setup(ls);
  // The folder takes the very name the finished file needs, so the save can write its new file but
  // not put it in place.
  ASSERT_TRUE(QDir().mkpath(CachePath()));
  SaveSample();
  TUlvekLog::Family().Flush();
  const std::string log = ReadAll(TUlvekLog::Family().FileName());
  TUlvekLog::Family().Close();
  // The failed save must leave what it found there as it was.
  EXPECT_TRUE(QFileInfo(CachePath()).isDir());
  EXPECT_NE(log.find("SaveCache: the cache file " + CachePath().toStdString() +
                     " was not saved: the new file could "
                     "not take its place"),
            std::string::npos)
      << log;
}

// A save killed after each of its steps leaves files that the next start
// imports: the previous cache up to the replacement, the new one after it.
TEST_F(ReferenceCacheTest, SaveKilledAtEachStepLeavesAnImportableCache) {
  SaveSample();  // the previous cache: ECCS ids 1 and 5
  // Relies on the steps being consecutive numbers in the order in which the save reaches them.
  for (int step = cssTablesPrepared; step <= cssDone; ++step) {
    SCOPED_TRACE(step);
    int status = 0;
    ASSERT_TRUE(SaveKilledAt(
        step,
        [&] {
          // The parent's last save freed its database, so the child first opens one of its own and
          // loads the previous cache. The row it adds has an id made from the step, which tells
          // the new file from the old one.
          Start();
          if (!ImportCacheFile(*all, "cache")) _exit(3);
          Put(ldEccs, 100 + step, 100);
        },
        status))
        << "the child ended early, status " << status;
    // The child must have died from the signal, still waiting in the hook, and not by an exit of
    // its own.
    EXPECT_TRUE(WIFSIGNALED(status));

    Start();
    all = std::make_unique<TAllData>(nullptr, state.get());
    ASSERT_TRUE(OpenDBConnection(*all, "CZ", true));
    // From this step on the new file is expected to serve, with ids 1, 5 and 100 + step; before it
    // the previous one, with 1 and 5. Either way the start may not lose the old rows.
    const bool replaced = step >= cssReplaced;
    EXPECT_EQ(Count(ldEccs, "id = " + std::to_string(100 + step)), replaced ? 1 : 0);
    EXPECT_EQ(Count(ldEccs, "id in (1,5)"), 2);
    EXPECT_FALSE(Attached());
    // a later save cleans up after the killed one
    Put(ldEccs, 1000 + step, 1);
    // The start just above may have used leftovers of the killed save; this complete save has to
    // succeed over them and clear both side files away.
    all->Modified = true;
    SaveCache(*all, true);
    EXPECT_FALSE(QFileInfo::exists(CachePath() + ".new"));
    EXPECT_FALSE(QFileInfo::exists(CachePath() + ".bak"));
    Start();
    ASSERT_TRUE(ImportCacheFile(*all, "cache"));
    EXPECT_EQ(Count(ldEccs, "id = " + std::to_string(1000 + step)), 1);
    // back to the previous cache for the next step
    SetUp();
    // Runs on the empty tables of the SetUp above, so ids 1 and 5 can be put again. The save
    // replaces the file, and the rows of this step do not reach the next one.
    SaveSample();
  }
}

// With no previous cache, a save killed before the replacement leaves no
// cache: the import fails cleanly.
TEST_F(ReferenceCacheTest, FirstSaveKilledLeavesNoCache) {
  int status = 0;
  ASSERT_TRUE(SaveKilledAt(
      cssTempPartly, [&] { Put(ldEccs, 1, 1); }, status));
  // The unfinished file keeps its own name, so the half-written bytes are not at the cache path
  // where a start would look.
  EXPECT_TRUE(QFileInfo::exists(CachePath() + ".new"));
  EXPECT_FALSE(ImportCacheFile(*all, "cache"));
  EXPECT_FALSE(ImportCacheFile(*all, "cache.bak"));
  EXPECT_FALSE(ImportCacheFile(*all, "cache.new")) << "half a file never imports";
  // The child put its row into its own copy, so the parent's table is still empty and any row here
  // would have come from an import.
  EXPECT_EQ(Count(ldEccs), 0);
}

// The stand-in server's packages import as the client expects them.
TEST_F(ReferenceCacheTest, PeerPackagesImport) {
  peer::TPeerOptions o;
  peer::TPeerServer server(o);
  // Each row tests a rule of the packages: eccs rows go by language, legislativa goes into the
  // base package, and the CUST1 row, the aoui row and the deleted id 9 must not arrive at the
  // client.
  server.PutRow("eccs", "ulvek", 1, json{{"n", "cz"}}, "CZ");
  server.PutRow("eccs", "ulvek", 2, json{{"n", "en"}}, "EN");
  server.PutRow("legislativa", "ulvek", 7, json{{"n", "law"}}, "A");
  server.PutRow("legislativa", "CUST1", 8, json{{"n", "own"}}, "A");
  server.PutRow("aoui", "ulvek", 1, json{{"n", "not reference"}}, "A");
  server.PutRow("legislativa", "ulvek", 9, json{{"n", "repealed"}}, "A");
  server.DeleteRow("legislativa", "ulvek", 9);
  const auto files = server.BuildPackages({"CZ", "EN"});
  // One base package and one for each of the two languages.
  ASSERT_EQ(files.size(), 3u);
  for (const auto& [name, bytes] : files) WriteAll(root + QString::fromStdString(name), bytes);
  const std::string key = CurrentSecrets()->PackageKey;
  EXPECT_FALSE(ImportCacheFile(*all, root + "cache_base.synlz")) << "packages are not under the cache key";
  ASSERT_TRUE(ImportCacheFile(*all, root + "cache_base.synlz", key));
  // Id 7 alone: 8 belongs to CUST1 and 9 was deleted before the packages were built.
  EXPECT_EQ(Count(ldLegislativa), 1);
  EXPECT_EQ(Count(ldEccs), 0) << "language tables are in the language packages";
  EXPECT_EQ(Count(ldAouI), 0);
  ASSERT_TRUE(ImportCacheFile(*all, root + "cache_CZ.synlz", key));
  // The Czech row only; the English one sits in the package that is not imported here.
  EXPECT_EQ(Count(ldEccs), 1);
  EXPECT_EQ(Db().Scalar("select Lang from ECCS"), "CZ");
  // publishing puts them in the file store
  server.PublishPackages({"CZ"});
  EXPECT_EQ(server.GetFile("template", "ulvek", "cache_CZ.synlz"), files.at("cache_CZ.synlz"));
  // The base package is published too, though the call names just a language.
  EXPECT_TRUE(server.GetFile("template", "ulvek", "cache_base.synlz").has_value());
}

}  // namespace
}  // namespace ulvek
