// The legislation list's type and part filters over 5,000 rows with both
// filters set (the defaults), against a baseline measured in the same run:
// selecting the same rows' type and parts once, which the filters do too.
// The filters read the rows in one statement and compare in the program, so
// they should stay within a small factor of the baseline (target: under
// 50 ms and within 3x).
//
//   build/bench/legislation_filter_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/Database.h"
#include "data/store/QueryResult.h"
#include "modules/legislation/LegislationList.h"

using namespace ulvek;

namespace {

constexpr int kLegislationRows = 5000;

struct TLegislationStore {
  tState state;
  TAllData all{nullptr, &state};
  TBasicData* list = nullptr;

  TLegislationStore() {
    all.CreateTables = true;
    all.CreateObject(ldLegislativa);
    list = all.GetObject(ldLegislativa);
    TSqlDatabase& db = *state.Database();
    TSqlTransaction tx(db);
    for (int i = 1; i <= kLegislationRows; ++i) {
      nlohmann::ordered_json parts = nlohmann::ordered_json::array();
      for (int k = 0; k < i % 4; ++k) parts.push_back((i + 7 * k) % 24 + 1);
      const nlohmann::ordered_json d = {{"lid", std::to_string(i) + "/2026"},
                                        {"nazev", "Předpis číslo " + std::to_string(i)},
                                        {"url", ""},
                                        {"filestamp", "2026-12-01"},
                                        {"valid", 1},
                                        {"typ", i % 12 + 1},
                                        {"part", parts}};
      db.Execute("insert into " + list->TableName +
                     "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,?,?,?)",
                 {int64_t{i}, std::string("A"), d.dump(), int64_t{i}, d["lid"].get<std::string>(), int64_t{0}});
    }
    tx.Commit();
  }
};

TLegislationStore& LegislationStore() {
  static TLegislationStore store;
  return store;
}

void BM_ApplyFiltersBothSet(benchmark::State& st) {
  TLegislationStore& s = LegislationStore();
  size_t hidden = 0;
  for (auto _ : st) {
    const auto rows = ReadLegislationFilterRows(*s.list);
    hidden = HiddenLegislationRows(rows, DefaultLegislationTypes, DefaultLegislationParts).size();
    benchmark::DoNotOptimize(hidden);
  }
  st.counters["hidden"] = static_cast<double>(hidden);
  st.SetItemsProcessed(st.iterations() * kLegislationRows);
}

// The baseline: the rows' type and parts selected once.
void BM_SelectTypeAndPartOnce(benchmark::State& st) {
  TLegislationStore& s = LegislationStore();
  for (auto _ : st) {
    auto rows = s.list->Select({}, "", 0, {"typ", "part"}, {});
    benchmark::DoNotOptimize(rows->RowCount());
  }
  st.SetItemsProcessed(st.iterations() * kLegislationRows);
}

}  // namespace

BENCHMARK(BM_SelectTypeAndPartOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyFiltersBothSet)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
