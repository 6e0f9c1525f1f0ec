// Merging a synchronisation answer into a table of 100,000 rows: 10,000 and
// 100,000 incoming rows, 40% updates of held rows, 40% new rows and 20%
// deletions, as one JSON answer through TBasicData::MergeUpdates; beside it a
// bare SQLite loop doing the same writes with prepared statements in one
// transaction (values already at hand, no JSON).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <unordered_set>
#include <nlohmann/json.hpp>

#include "data/AllData.h"
#include "data/Database.h"
#include "data/JsonScan.h"
#include "data/State.h"

using namespace ulvek;

namespace {

constexpr int kTableRows = 100000;

std::string Document(int64_t id, int version) {
  nlohmann::ordered_json d = {{"n", "Substance " + std::to_string(id)},
                              {"cas", std::to_string(10000 + id) + "-00-" + std::to_string(id % 10)},
                              {"ec", std::to_string(200000 + id)},
                              {"h", {"H225", "H319", "H336"}},
                              {"v", version},
                              {"note", "A typical row of the substance catalogue with some text in it."}};
  return d.dump();
}

struct Incoming {
  int64_t id;
  bool deleted;
  std::string data;
  int64_t stamp;
};

// n incoming rows: updates of held ids, new ids beyond the table, deletions of held ids.
std::vector<Incoming> IncomingRows(int n) {
  std::vector<Incoming> rows;
  rows.reserve(n);
  for (int i = 0; i < n; ++i) {
    int64_t stamp = 1000000 + i;
    switch (i % 5) {
      case 0:
      case 1: rows.push_back({1 + (i * 7919LL) % kTableRows, false, Document(i, 2), stamp}); break;  // update
      case 2:
      case 3: rows.push_back({kTableRows + 1 + i, false, Document(kTableRows + i, 1), stamp}); break;  // add
      default: rows.push_back({1 + (i * 104729LL + 13) % kTableRows, true, {}, stamp}); break;  // delete
    }
  }
  // one id once per batch
  std::unordered_set<int64_t> seen;
  std::vector<Incoming> unique;
  for (auto& r : rows)
    if (seen.insert(r.id).second) unique.push_back(std::move(r));
  return unique;
}

std::string AnswerText(const std::vector<Incoming>& rows) {
  std::string t = "[";
  for (size_t i = 0; i < rows.size(); ++i) {
    const Incoming& r = rows[i];
    if (i) t += ',';
    t += "{\"id\":" + std::to_string(r.id) + ",\"data\":";
    JsonAppendQuoted(t, r.deleted ? std::string("{}") : r.data);
    t += ",\"lang\":\"A\",\"state\":" + std::string(r.deleted ? "0" : "1") +
         ",\"lastmodifieddate\":" + std::to_string(r.stamp) + ",\"indexchar\":\"\",\"indexint\":" +
         std::to_string(r.id) + "}";
  }
  return t + "]";
}

struct Store {
  tState state;
  TAllData all{nullptr, &state};
  TBasicData* table = nullptr;
  Store() {
    all.CreateTables = true;
    all.CreateObject(ldAdr);
    table = all.GetObject(ldAdr);
  }
  // The table back at its 100,000 rows.
  void Reset() {
    TSqlDatabase& db = *state.Database();
    table->DeleteAll();
    TSqlTransaction tx(db);
    TSqlStatement st(db, "insert into " + table->TableName +
                             "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,?,?,?)");
    for (int64_t i = 1; i <= kTableRows; ++i) {
      st.Bind({i, std::string("A"), Document(i, 1), i, std::string(), i});
      st.Step();
      st.Reset();
    }
    tx.Commit();
  }
};

Store& TheStore() {
  static Store store;
  return store;
}

void BM_MergeUpdates(benchmark::State& st) {
  Store& s = TheStore();
  auto rows = IncomingRows(static_cast<int>(st.range(0)));
  std::string text = AnswerText(rows);
  for (auto _ : st) {
    st.PauseTiming();
    s.Reset();
    st.ResumeTiming();
    int64_t maxDate = 0;
    TUpdateRecordArray updates;
    s.table->MergeUpdates(text, maxDate, updates);
    benchmark::DoNotOptimize(updates.data());
  }
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(rows.size()));
  st.counters["answer_MB"] = static_cast<double>(text.size()) / 1e6;
}

void BM_BareSQLiteLoop(benchmark::State& st) {
  Store& s = TheStore();
  auto rows = IncomingRows(static_cast<int>(st.range(0)));
  TSqlDatabase& db = *s.state.Database();
  const std::string& t = s.table->TableName;
  for (auto _ : st) {
    st.PauseTiming();
    s.Reset();
    st.ResumeTiming();
    auto lock = db.Lock();
    sqlite3* h = db.Handle();
    sqlite3_stmt *ins = nullptr, *upd = nullptr, *del = nullptr;
    sqlite3_prepare_v2(h, ("insert into " + t + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,?,?,?)").c_str(),
                       -1, &ins, nullptr);
    sqlite3_prepare_v2(h, ("update " + t + " set Lang=?,Data=?,LastModifiedDate=?,IndexChar=?,IndexInt=? where ID=?").c_str(),
                       -1, &upd, nullptr);
    sqlite3_prepare_v2(h, ("delete from " + t + " where ID=?").c_str(), -1, &del, nullptr);
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    for (const Incoming& r : rows) {
      if (r.deleted) {
        sqlite3_bind_int64(del, 1, r.id);
        sqlite3_step(del);
        sqlite3_reset(del);
        continue;
      }
      sqlite3_bind_text(upd, 1, "A", 1, SQLITE_STATIC);
      sqlite3_bind_text(upd, 2, r.data.data(), static_cast<int>(r.data.size()), SQLITE_STATIC);
      sqlite3_bind_int64(upd, 3, r.stamp);
      sqlite3_bind_text(upd, 4, "", 0, SQLITE_STATIC);
      sqlite3_bind_int64(upd, 5, r.id);
      sqlite3_bind_int64(upd, 6, r.id);
      sqlite3_step(upd);
      sqlite3_reset(upd);
      if (sqlite3_changes(h) == 0) {
        sqlite3_bind_int64(ins, 1, r.id);
        sqlite3_bind_text(ins, 2, "A", 1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 3, r.data.data(), static_cast<int>(r.data.size()), SQLITE_STATIC);
        sqlite3_bind_int64(ins, 4, r.stamp);
        sqlite3_bind_text(ins, 5, "", 0, SQLITE_STATIC);
        sqlite3_bind_int64(ins, 6, r.id);
        sqlite3_step(ins);
        sqlite3_reset(ins);
      }
    }
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(ins);
    sqlite3_finalize(upd);
    sqlite3_finalize(del);
  }
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(rows.size()));
}

}  // namespace

BENCHMARK(BM_MergeUpdates)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareSQLiteLoop)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
