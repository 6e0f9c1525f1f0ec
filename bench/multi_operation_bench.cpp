// The bulk operations over a register table of 100,000 items: the request
// of each operation for 100,000 checked ids (built and written as the text
// sent), beside a JSON dump of the id array alone; and the current values of
// a chosen column for every row, beside reading that column through the
// data set.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <numeric>
#include <string>
#include <vector>

#include "bench/support/RegisterBenchStore.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "views/MultiOperation.h"

using namespace ulvek;

namespace {

// Two pairs of benchmarks share one row count, each setting a bare cost beside the program's own.
// The request pair works on ids made in memory and opens no store; the column pair reads one
// seeded store, built on its first use and then kept. The ids made in memory follow the numbering
// of the seeded rows, 2000001 to 2100000.
constexpr int kMultiRows = 100000;

struct MultiStore : bench::TRegisterBenchStore {
  MultiStore() {
    items->EnsureTable();
    const char* units[] = {"l", "kg", "ml", "g", "ks"};
    const std::string insert = "insert into " + items->TableName + "(ID,Lang,Data) values(?,?,?)";
    // One transaction spans all 100,000 inserts; without it SQLite would commit after each row and
    // the set-up would take far longer.
    state.Database()->Execute("begin");
    for (int i = 1; i <= kMultiRows; ++i) {
      // Row 7 gets ID 2000007, the unit "ml" (7 % 5 = 2) and the note "checked 7"; row 8 gets "g"
      // and an empty note.
      nlohmann::ordered_json d{{"prod_id", i},
                               {"nazev_prod", "Item " + std::to_string(i)},
                               {"jn", units[i % 5]},
                               {"poznamka", i % 7 == 0 ? "checked " + std::to_string(i) : ""}};
      state.Database()->Execute(insert, {int64_t{2000000 + i}, std::string("A"), d.dump()});
    }
    state.Database()->Execute("commit");
  }
};

MultiStore& TheMultiStore() {
  static MultiStore store;
  return store;
}

std::vector<int64_t> MultiIds() {
  std::vector<int64_t> ids(kMultiRows);
  std::iota(ids.begin(), ids.end(), int64_t{2000001});
  return ids;
}

void BM_IdArrayDump(benchmark::State& state) {
  const std::vector<int64_t> ids = MultiIds();
  for (auto _ : state) {
    // The JSON array is built from the vector inside the loop, so that conversion is timed along
    // with the dump.
    const std::string text = nlohmann::ordered_json(ids).dump();
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_IdArrayDump)->Unit(benchmark::kMillisecond);

void BM_MultiRequest(benchmark::State& state) {
  TMultiRequest r;
  r.Operation = static_cast<int>(state.range(0));
  r.Schema = "10001";
  r.Source = "sklad_brno";
  r.Target = "sklad_praha";
  r.Column = "poznamka";
  r.Value = "checked";
  r.Ids = MultiIds();
  for (auto _ : state) {
    const std::string text = MultiOperationBody(r).dump();
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_MultiRequest)->Arg(moEdit)->Arg(moDelete)->Arg(moCopy)->Arg(moMove)->Unit(benchmark::kMillisecond);

void BM_ReadColumn(benchmark::State& state) {
  MultiStore& s = TheMultiStore();
  for (auto _ : state) {
    auto rows = s.items->Select({}, "", 0, {"jn"}, {});
    size_t n = 0;
    // Rows count from 1 up to and including RowCount(), columns from 0. Adding up the lengths
    // makes the loop fetch every value.
    for (int r = 1; r <= rows->RowCount(); ++r) n += rows->GetU(r, 0).size();
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ReadColumn)->Unit(benchmark::kMillisecond);

void BM_MultiCurrentValues(benchmark::State& state) {
  MultiStore& s = TheMultiStore();
  for (auto _ : state) {
    const std::vector<TMultiRowValue> rows = MultiCurrentValues(s.items, TMultiList::Register, "jn");
    benchmark::DoNotOptimize(rows.data());
    // Any count other than 100,000 marks the run as an error, so the time of a partial read can't
    // pass for a full one.
    if (rows.size() != static_cast<size_t>(kMultiRows)) state.SkipWithError("not every row read");
  }
}
BENCHMARK(BM_MultiCurrentValues)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
