// Sorting 100,000 rows of a register-like result through the grid
// comparison, once per sort type: each row's key is made once, then the rows
// are sorted by the keys (as the grid binding sorts). The baseline, measured
// in the same run, sorts the same cell texts with std::sort and a plain
// collator comparison. The "ghs" and "adr" sorts (pictures on) count each
// row's pictures from the reference tables once per sort.
//
//   build/bench/grid_sort_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/GridBenchWords.h"
#include "data/numbers/FormatSettings.h"
#include "data/store/QueryResult.h"
#include "tests/support/HazardRows.h"
#include "views/GridNodeCompare.h"

using namespace ulvek;

namespace {

// Builds one table of generated rows on first use and times several ways of ordering it. The
// key-based benchmarks make one key per row and stable-sort a vector of row positions by comparing
// those keys, so the shared rows stay where they are. The picture benchmarks also fill a registry
// whose items carry the IDs of the same rows, and use a cache that is cleared after each sort.
// main sets the number format before anything runs and closes the registry last.
constexpr int kRows = 100000;

using bench::kCodes;
using bench::kKods;
using bench::kWords;

// Both vectors have one entry per row in the same order: index i belongs to result row i + 1.
struct TBenchTable {
  std::vector<TDataRow> rows;
  std::vector<QString> names;  // the text column as the baseline sees it
};

// Columns: ID, n, mnozstvi, datum, h, kod, items, datum_bl, typmsds, ghs, adr.
TBenchTable MakeTable() {
  // The fixed seed repeats the same data from run to run. All values come from this one generator,
  // so a draw added or removed anywhere in the loop changes every later row.
  std::mt19937 random(7);
  std::vector<std::optional<std::string>> cells;
  cells.reserve(static_cast<size_t>(kRows) * 11);
  std::vector<std::string> shownItems;
  for (int r = 1; r <= kRows; ++r) {
    std::string name =
        std::string(kWords[random() % 20]) + " " + kWords[random() % 20] + " " + std::to_string(random() % 1000);
    // The text takes 10 characters and the terminating zero. Days stop at 28, so each drawn date
    // exists in every month, February included.
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", 1995 + static_cast<int>(random() % 30),
                  1 + static_cast<int>(random() % 12), 1 + static_cast<int>(random() % 28));
    // The two codes are drawn independently, so both may be the same.
    const std::string ghs = "[\"" + std::string(kCodes[random() % 6]) + "\",\"" + kCodes[random() % 6] + "\"]";
    // One flat run of cells, 11 per row, in the order of the column names given to FromCells
    // below. A new column has to go into both lists at the same position, and the column numbers
    // used by the benchmarks shift with it.
    cells.insert(cells.end(),
                 {std::to_string(r), name, std::to_string(random() % 5000) + "." + std::to_string(r % 10),
                  std::string(date), std::string(kCodes[random() % 9]), std::string(kKods[random() % 9]), "[]",
                  std::string(date), std::to_string(random() % 4), ghs, std::to_string(1 + random() % 3)});
    // A range and a tail such as "12-45, 7". The lower bound is 0 to 29 and the upper 30 to 69, so
    // the range is never reversed.
    shownItems.push_back(std::to_string(random() % 30) + "-" + std::to_string(30 + random() % 40) + ", " +
                         std::to_string(random() % 10));
  }
  std::shared_ptr<TSQLUlvekTableDB> result = TSQLUlvekTableDB::FromCells(
      {"ID", "n", "mnozstvi", "datum", "h", "kod", "items", "datum_bl", "typmsds", "ghs", "adr"}, std::move(cells));
  TBenchTable table;
  table.rows.reserve(kRows);
  // Result rows are counted from 1 here, while shownItems was filled from index 0, hence the r - 1
  // below.
  for (int r = 1; r <= kRows; ++r) {
    TDataRow row{result, r, {}};
    SetDataShowRow(row, 0, result->GetString(r, 0));  // the shown texts start at column 0
    // The stored cell of column 6 is "[]" in every row; the differing ranges exist only in this
    // shown text.
    SetDataShowRow(row, 6, QString::fromStdString(shownItems[r - 1]));
    table.rows.push_back(std::move(row));
    table.names.push_back(result->GetString(r, 1));
  }
  return table;
}

// Built by the first call and then kept. The benchmarks reach it before their timed loop, directly
// or through Store(), so making the rows is not counted.
const TBenchTable& Table() {
  static const TBenchTable table = MakeTable();
  return table;
}

// Keys once per row, then a stable sort of the row order by them.
void SortByKeys(benchmark::State& state, const TGridSortContext& context, TSortType type, int column,
                bool collationKeys = true, TGridSortCache* cache = nullptr) {
  const TBenchTable& table = Table();
  for (auto _ : state) {
    // The keys are made inside the timed loop, so a figure covers both making and comparing them.
    std::vector<TGridSortKey> keys;
    keys.reserve(table.rows.size());
    for (const TDataRow& row : table.rows) keys.push_back(GridSortKey(context, row, type, column, collationKeys));
    // Holds row indexes, not rows. For keys b, a, a the result is 1, 2, 0: the two equal rows keep
    // their table order because the sort is stable.
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return CompareGridSortKeys(context, type, keys[a], keys[b]) < 0; });
    benchmark::DoNotOptimize(order.data());
    // Without this, the next iteration would find the cache already filled and measure less work.
    // It has to be the same cache that context.Cache points to.
    if (cache) cache->Clear();  // the sort ends
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

TGridSortContext Czech() {
  TGridSortContext context;
  context.Language = "CZ";
  return context;
}

void BM_Baseline_CollatorSort(benchmark::State& state) {
  const TBenchTable& table = Table();
  QCollator collator(QLocale(QLocale::Czech, QLocale::Czechia));
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  for (auto _ : state) {
    // A fresh copy for each iteration; otherwise every sort after the first would get input
    // already in order.
    std::vector<QString> texts = table.names;
    std::sort(texts.begin(), texts.end(),
              [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    benchmark::DoNotOptimize(texts.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// The last number in these calls is the column, counted from 0 in the list above MakeTable: 1 is
// n, 2 is mnozstvi.
void BM_Text_Czech(benchmark::State& state) { SortByKeys(state, Czech(), soString, 1); }
void BM_Text_Czech_NoCollationKeys(benchmark::State& state) { SortByKeys(state, Czech(), soString, 1, false); }
void BM_soInt(benchmark::State& state) { SortByKeys(state, Czech(), soInt, 2); }
void BM_soDate(benchmark::State& state) { SortByKeys(state, Czech(), soDate, 3); }
void BM_soHP(benchmark::State& state) { SortByKeys(state, Czech(), soHP, 4); }
void BM_soKod(benchmark::State& state) { SortByKeys(state, Czech(), soKod, 5); }
void BM_soMFloat(benchmark::State& state) { SortByKeys(state, Czech(), soMFloat, 6); }
void BM_soDateMSDS(benchmark::State& state) { SortByKeys(state, Czech(), soDateMSDS, 7); }

// Every comparison makes both keys anew (no keys kept between comparisons).
void BM_Text_Czech_PerComparison(benchmark::State& state) {
  const TBenchTable& table = Table();
  const TGridSortContext context = Czech();
  for (auto _ : state) {
    std::vector<int> order(table.rows.size());
    std::iota(order.begin(), order.end(), 0);
    // The order vector and the stable sort are as in SortByKeys, so the two figures differ by the
    // key making. 100,000 rows take up to about 1.7 million comparisons (100,000 times 17), so
    // some 3.4 million keys instead of 100,000.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return CompareGridNodes(context, table.rows[a], soString, 1, table.rows[b]) < 0;
    });
    benchmark::DoNotOptimize(order.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// A register table with its items and the hazard and ADR reference rows.
struct TRegisterStore {
  test::THazardRegistry registry;
  TRegisterStore() {
    registry.Open();
    test::PutHazardRows(*registry.state, *registry.all);
    test::PutRow(*registry.state, *registry.all, ldFiles, 1, {{"name", "Store"}, {"filename", "store"}, {"no", 1}});
    registry.all->CreateObject(ldtable0, 1);
    // The IDs 1 to 3 match the adr cells, which MakeTable draws as 1 + random() % 3, so each item
    // refers to a row that exists.
    test::PutRow(*registry.state, *registry.all, ldAdr, 1, {{"un", "1263"}, {"a_c", "3"}, {"cbz", "3"}});
    test::PutRow(*registry.state, *registry.all, ldAdr, 2, {{"un", "1824"}, {"a_c", "8"}, {"cbz", "8;6.1"}});
    test::PutRow(*registry.state, *registry.all, ldAdr, 3, {{"un", "3082"}, {"a_c", "9"}, {"cbz", "9"}});
    TBasicData* items = test::OpenTable(*registry.all, ldtable0);
    auto& db = *registry.state->Database();
    // One transaction holds all the inserts, so they are not committed one by one; nothing is kept
    // unless Commit is reached after the loop.
    TSqlTransaction transaction(db);
    // Each item gets the ID of its bench row, and its adr and h values come from columns 10 and 9
    // of that row. The h value is stored as a string whose text is itself a JSON array.
    for (const TDataRow& row : Table().rows)
      db.Execute(
          "insert into " + items->TableName + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,?,?,?)",
          {DataRowID(row), std::string("A"),
           nlohmann::ordered_json{{"adr", std::string(row.Result->GetU(row.Row, 10))},
                                  {"baleni", "10"},
                                  {"jn", "kg"},
                                  {"h", std::string(row.Result->GetU(row.Row, 9))}}
               .dump(),
           int64_t(0), std::string(), int64_t(0)});
    transaction.Commit();
  }
};

TRegisterStore& Store() {
  static TRegisterStore store;
  return store;
}

void BM_Ghs_PicturesOn(benchmark::State& state) {
  // Called only to have the store filled before the timing starts.
  Store();
  TGridSortCache cache;
  TGridSortContext context = Czech();
  context.List = ldtable0;
  context.GHSSymbol = true;
  context.Cache = &cache;
  // The cache goes in twice: through the context for the sort to use, and as an argument so that
  // SortByKeys clears it after each sort.
  SortByKeys(state, context, soString, 9, true, &cache);
}

void BM_Adr_PicturesOn(benchmark::State& state) {
  Store();
  TGridSortCache cache;
  TGridSortContext context = Czech();
  context.List = ldtable0;
  context.ADRSymbol = true;
  for (auto _ : state) {
    context.Cache = &cache;
    std::vector<TGridSortKey> keys;
    keys.reserve(Table().rows.size());
    for (const TDataRow& row : Table().rows) keys.push_back(GridSortKey(context, row, soString, 10));
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return CompareGridSortKeys(context, soString, keys[a], keys[b]) < 0; });
    benchmark::DoNotOptimize(order.data());
    cache.Clear();  // the sort ends
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

BENCHMARK(BM_Baseline_CollatorSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text_Czech)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text_Czech_NoCollationKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text_Czech_PerComparison)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_soInt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_soDate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_soHP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_soKod)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_soMFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_soDateMSDS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ghs_PicturesOn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Adr_PicturesOn)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  SetLocalFormatSettings(CzechFormatSettings());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Closed only after the last benchmark, since the picture sorts read from it. This call builds
  // the store if none of them ran.
  Store().registry.Close();
  return 0;
}
