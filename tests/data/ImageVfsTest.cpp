#include "data/store/ImageVfs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace ulvek {
namespace {

// Remembers every write, in order.
class TRecordingTarget final : public TImageTarget {
 public:
  explicit TRecordingTarget(std::vector<char>& memory) : TImageTarget(memory.data(), memory.size()) {}
  struct TWrite {
    size_t offset, n;
  };
  std::vector<TWrite> writes;

 protected:
  void Written(size_t offset, size_t n) override { writes.push_back({offset, n}); }
};

// A database of about 3 MB in memory, as the program keeps its own.
sqlite3* Source() {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  std::string script = "CREATE TABLE t(id INTEGER PRIMARY KEY, data TEXT); BEGIN;";
  for (int i = 1; i <= 3000; ++i)
    script += "INSERT INTO t VALUES (" + std::to_string(i) + ", printf('%.1000c', 'x') || " + std::to_string(i) + ");";
  sqlite3_exec(db, (script + "COMMIT;").c_str(), nullptr, nullptr, nullptr);
  return db;
}

std::string Serialized(sqlite3* db) {
  sqlite3_int64 size = 0;
  unsigned char* p = sqlite3_serialize(db, "main", &size, 0);
  std::string s(reinterpret_cast<const char*>(p), static_cast<size_t>(size));
  sqlite3_free(p);
  return s;
}

int Backup(sqlite3* from, sqlite3* to) {
  sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
  if (!b) return sqlite3_errcode(to);
  const int step = sqlite3_backup_step(b, -1);
  const int finish = sqlite3_backup_finish(b);
  return step == SQLITE_DONE ? finish : step;
}

// The backup lands in the caller's buffer, every byte of it reported as
// written, and the image reads as the source database.
TEST(ImageVfsTest, TheBackupLandsInTheBufferAndEveryWriteIsHeard) {
  sqlite3* source = Source();
  const std::string expected = Serialized(source);
  std::vector<char> memory(expected.size() + 65536);
  TRecordingTarget target(memory);
  std::string why;
  sqlite3* image = OpenImageDatabase(target, why);
  ASSERT_NE(image, nullptr) << why;
  sqlite3_exec(image, "PRAGMA cache_size=16", nullptr, nullptr, nullptr);
  ASSERT_EQ(Backup(source, image), SQLITE_OK) << sqlite3_errmsg(image);
  // the connection reads its own file back
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(image, "select count(*), sum(length(data)) from t", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 3000);
  sqlite3_finalize(st);
  sqlite3_close(image);

  ASSERT_EQ(target.Size(), expected.size());
  // the pages are the source's (the header's change counters aside)
  EXPECT_EQ(std::string(memory.data() + 100, expected.size() - 100), expected.substr(100));
  std::vector<bool> covered(expected.size());
  for (const auto& w : target.writes)
    for (size_t i = w.offset; i < w.offset + w.n && i < covered.size(); ++i) covered[i] = true;
  EXPECT_EQ(std::count(covered.begin(), covered.end(), false), 0);
  // with a small cache the pages leave it while the backup runs: most were
  // written before the last page was
  ASSERT_FALSE(target.writes.empty());
  EXPECT_GT(target.writes.size(), 100u);

  // a plain :memory: database made from the image reads it as a database
  sqlite3* check = nullptr;
  sqlite3_open(":memory:", &check);
  auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(target.Size()));
  std::memcpy(copy, memory.data(), target.Size());
  ASSERT_EQ(sqlite3_deserialize(check, "main", copy, static_cast<sqlite3_int64>(target.Size()),
                                static_cast<sqlite3_int64>(target.Size()),
                                SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE),
            SQLITE_OK);
  char* err = nullptr;
  std::string integrity;
  sqlite3_exec(
      check, "PRAGMA integrity_check",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += values[0] ? values[0] : "";
        return 0;
      },
      &integrity, &err);
  EXPECT_EQ(integrity, "ok");
  sqlite3_free(err);
  sqlite3_close(check);
  sqlite3_close(source);
}

// A buffer too small for the image fails the backup cleanly: nothing is
// written past its end.
TEST(ImageVfsTest, ABufferTooSmallFailsTheBackup) {
  sqlite3* source = Source();
  std::vector<char> memory(256 * 1024 + 16, 'z');
  std::vector<char> room(memory.begin(), memory.end() - 16);
  TRecordingTarget target(room);
  std::string why;
  sqlite3* image = OpenImageDatabase(target, why);
  ASSERT_NE(image, nullptr) << why;
  EXPECT_EQ(Backup(source, image), SQLITE_FULL);
  EXPECT_LE(target.Size(), room.size());
  for (const auto& w : target.writes) EXPECT_LE(w.offset + w.n, room.size());
  sqlite3_close(image);
  sqlite3_close(source);
}

// Each database has its own buffer, also when opened side by side.
TEST(ImageVfsTest, TwoImagesSideBySide) {
  std::vector<char> a(1 << 20), b(1 << 20);
  TRecordingTarget ta(a), tb(b);
  std::string why;
  sqlite3* da = OpenImageDatabase(ta, why);
  sqlite3* db = OpenImageDatabase(tb, why);
  ASSERT_TRUE(da && db) << why;
  ASSERT_EQ(sqlite3_exec(da, "CREATE TABLE a(x); INSERT INTO a VALUES (1)", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE b(y); INSERT INTO b VALUES (2)", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(da, "SELECT * FROM b", nullptr, nullptr, nullptr), SQLITE_ERROR);
  EXPECT_GT(ta.Size(), 0u);
  EXPECT_GT(tb.Size(), 0u);
  sqlite3_close(da);
  sqlite3_close(db);
}

}  // namespace
}  // namespace ulvek
