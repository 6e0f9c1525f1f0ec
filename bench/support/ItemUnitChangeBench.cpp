// The item editor's package unit change: 500 workplace rows get their amounts
// from their package counts in one transaction, beside the baseline of the
// same run (a bare update of the same rows' documents in one transaction).

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/support/BenchStore.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "editors/ItemUnitChange.h"

using namespace ulvek;

namespace {

using json = nlohmann::ordered_json;

constexpr int kUnitChangeRows = 500;

struct TUnitChangeBenchFixture {
  bench::TBenchStore Store{"BENCH"};
  TBasicData* Workplaces = nullptr;
  std::vector<std::string> Converted;  // the documents the baseline writes
  TUnitChangeBenchFixture() {
    Store.MakeCurrent();
    Workplaces = Store.Open(ldAouI);
    for (int i = 1; i <= kUnitChangeRows; ++i) {
      json row = {{"aou", 2000000 + i}, {"rsp", 4.0 * i}, {"skl", 2.0 * i}, {"prmn", 0},
                  {"rsp_ks", 4 * i},    {"skl_ks", 2 * i},  {"prmn_ks", 0}};
      Store.Put(ldAouI, i, row, "A");
      row["rsp"] = 2.0 * i;
      row["skl"] = 1.0 * i;
      Converted.push_back(row.dump());
    }
  }
};

TUnitChangeBenchFixture& UnitChangeFixture() {
  static TUnitChangeBenchFixture f;
  return f;
}

void BM_UnitChange500Workplaces(benchmark::State& s) {
  TUnitChangeBenchFixture& f = UnitChangeFixture();
  const double factor = *PackageSizeInBaseUnit("g", 500);
  int rows = 0;
  for (auto _ : s) {
    const TUnitChangeResult r = ConvertWorkplaceRows(*f.Workplaces, factor);
    if (!r.Ok) s.SkipWithError(r.Argument.c_str());
    rows = r.Rows;
  }
  s.counters["rows"] = rows;
}

void BM_UnitChange500WorkplacesBaseline(benchmark::State& s) {
  TUnitChangeBenchFixture& f = UnitChangeFixture();
  TSqlDatabase& db = f.Workplaces->DB();
  for (auto _ : s) {
    TSqlTransaction transaction(db);
    TSqlStatement write(db, "update " + f.Workplaces->TableName + " set Data=? where ID=?");
    for (int i = 0; i < kUnitChangeRows; ++i) {
      write.Bind({f.Converted[static_cast<size_t>(i)], static_cast<int64_t>(i) + 1});
      write.Step();
      write.Reset();
    }
    transaction.Commit();
  }
}

}  // namespace

BENCHMARK(BM_UnitChange500Workplaces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnitChange500WorkplacesBaseline)->Unit(benchmark::kMillisecond);
