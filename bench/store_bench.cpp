// The data store's hot paths: selects over rows' JSON documents and index
// columns, data-set look-ups and bulk inserts.

#include <benchmark/benchmark.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/Database.h"

using namespace ulvek;

namespace {

// Sets up a data store with generated substance rows and times selects, object look-ups, statement
// building and bulk inserts on it. Apart from the bulk insert, the benchmarks take their store
// from StoreOf, which keeps one per row count, and search for values worked out by the same
// formulas that Fill used. The bulk insert calls Fill on a database of its own.
struct Store {
  tState state;
  // Takes the address of state, so state has to be declared first: members are built in this order
  // and destroyed in reverse.
  TAllData all{nullptr, &state};
  TBasicData* eccs = nullptr;

  explicit Store(int rows) {
    all.CreateTables = true;
    for (LoadData t : {ldEccs, ldAdr, ldMSDS, ldLocalIni, ldTemp}) all.CreateObject(t);
    eccs = all.GetObject(ldEccs);
    Fill(*state.Database(), eccs->TableName, rows);
  }

  // Static and given its database and table name, so that BM_BulkInsert_OneTransaction can time it
  // without building a Store.
  static void Fill(TSqlDatabase& db, const std::string& table, int rows) {
    TSqlTransaction tx(db);
    for (int i = 1; i <= rows; ++i) {
      nlohmann::ordered_json d = {{"n", "Substance " + std::to_string(i)},
                                  {"cas", std::to_string(10000 + i) + "-00-" + std::to_string(i % 10)},
                                  {"ec", std::to_string(200000 + i)},
                                  {"h", {"H225", "H319", "H336"}},
                                  {"no", i},
                                  {"note", "A typical row of the substance catalogue with some text in it."}};
      // The CAS text is stored twice, in the document and in IndexChar, which lets
      // BM_Select_IndexCharEquality find a row without its JSON.
      db.Execute("insert into " + table + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,?,?,?)",
                 {int64_t{i}, std::string("A"), d.dump(), int64_t{i}, d["cas"].get<std::string>(), int64_t{i}});
    }
    tx.Commit();
  }
};

// The library may call a benchmark function several times while settling the iteration count;
// keeping the stores spares a refill each time. The reference stays valid as the map grows, since
// the map holds only the pointer.
Store& StoreOf(int rows) {
  static std::map<int, std::unique_ptr<Store>> stores;
  auto& s = stores[rows];
  if (!s) s = std::make_unique<Store>(rows);
  return *s;
}

void BM_Select_JsonGetEquality(benchmark::State& st) {
  Store& s = StoreOf(static_cast<int>(st.range(0)));
  for (auto _ : st) {
    // Looks for the middle row: with 10,000 rows ec is "205000", which row 5,000 alone has. Fill
    // stores ec as text, so the parameter is text as well.
    auto r = s.eccs->Select({"ec"}, "", 0, {"n"}, {std::to_string(200000 + st.range(0) / 2)});
    benchmark::DoNotOptimize(r->RowCount());
  }
  // Items are the rows of the table, not the single row found, so the rate tells how fast the
  // table is searched.
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

void BM_Select_SQLiteJsonExtractEquality(benchmark::State& st) {
  Store& s = StoreOf(static_cast<int>(st.range(0)));
  for (auto _ : st) {
    // The same search as BM_Select_JsonGetEquality, with SQLite's own json_extract in a
    // handwritten statement.
    auto r = std::make_unique<TSQLUlvekTableDB>(
        s.eccs, 0, "select ID ,json_extract(data,'$.n') as n from eccs where json_extract(data,'$.ec') = ?",
        TSqlParams{std::to_string(200000 + st.range(0) / 2)});
    benchmark::DoNotOptimize(r->RowCount());
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

void BM_Select_IndexCharEquality(benchmark::State& st) {
  Store& s = StoreOf(static_cast<int>(st.range(0)));
  int i = static_cast<int>(st.range(0) / 3);
  // Must follow Fill's formula: 10,000 rows give i = 3333 and "13333-00-3".
  std::string cas = std::to_string(10000 + i) + "-00-" + std::to_string(i % 10);
  for (auto _ : st) {
    auto r = s.eccs->Select({"indexchar"}, "", 0, {"n"}, {cas});
    benchmark::DoNotOptimize(r->RowCount());
  }
}

void BM_GetObject_ById(benchmark::State& st) {
  Store& s = StoreOf(10);
  int t = ldEccs;
  for (auto _ : st) {
    benchmark::DoNotOptimize(s.all.GetObject(t));
    // Makes the compiler assume that memory has changed, so the look-up cannot be moved out of the
    // loop.
    benchmark::ClobberMemory();
  }
}

void BM_GetObject_ByName(benchmark::State& st) {
  Store& s = StoreOf(10);
  for (auto _ : st) benchmark::DoNotOptimize(s.all.GetObject(std::string_view("eccs")));
}

// The statement builder alone, over the flag combinations the program uses most.
void BM_BuildSelect(benchmark::State& st) {
  Store& s = StoreOf(10);
  for (auto _ : st) {
    benchmark::DoNotOptimize(s.eccs->BuildSelect({"ec"}, "", 0, {"n", "cas"}, {"200005"}));
    benchmark::DoNotOptimize(s.eccs->BuildSelect({"n"}, "", qfLike | qfNoCase, {}, {"acet"}));
    benchmark::DoNotOptimize(s.eccs->BuildSelect({"id"}, "", qfIn, {}, {"(1,2,3)"}));
    benchmark::DoNotOptimize(s.eccs->BuildSelect({"lang"}, "order by n", qfOrderBy | qfCustomerRows, {"n"}, {"CZ"}));
    benchmark::DoNotOptimize(s.eccs->BuildSelect({"id"}, "", qfIDsOnly, {}, {"7"}));
  }
  // Five statements are built in each iteration; the factor has to follow the list above.
  st.SetItemsProcessed(st.iterations() * 5);
}

void BM_BulkInsert_OneTransaction(benchmark::State& st) {
  for (auto _ : st) {
    // Each iteration needs an empty database, as Fill starts its IDs at 1 again; opening it and
    // creating the table are kept out of the time.
    st.PauseTiming();
    auto db = std::make_unique<TSqlDatabase>();
    db->ExecuteScript(CreateTableSQL(*TableRegistry()[ldEccs].RecordClass));
    st.ResumeTiming();
    Store::Fill(*db, "eccs", static_cast<int>(st.range(0)));
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

}  // namespace

BENCHMARK(BM_Select_JsonGetEquality)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Select_SQLiteJsonExtractEquality)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Select_IndexCharEquality)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildSelect);
BENCHMARK(BM_GetObject_ById);
BENCHMARK(BM_GetObject_ByName);
BENCHMARK(BM_BulkInsert_OneTransaction)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
