// Filtering the grid of a register table of 100,000 item rows by the
// conditions of a view: a text contained in the product name, a numeric
// range of the amount (written as numbers and as ranges such as 10-20),
// a hazard-statement code list, and the three together. The grid's shown
// texts are in place, as after the grid has shown its rows once.

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/Database.h"
#include "data/store/GridBinding.h"
#include "data/store/GridTree.h"
#include "bench/support/RegisterBenchStore.h"
#include "views/RowFilters.h"

using namespace ulvek;

namespace {

// Measures ApplyFilters on one store of generated rows that the benchmarks share. Contains,
// Compare and CodeList each make an active filter record for one column; a benchmark passes a list
// of them to Run, which puts it on the items table and applies it again in each iteration. The
// visible count left in the grid's tree is then reported beside the row rate.
constexpr int kRows = 100000;

struct Store : bench::TRegisterBenchStore {
  Store() {
    const char* names[] = {"Acetone technical", "Ethanol 96 %",      "Sodium hydroxide",       "Acetic acid 80 %",
                           "Toluene",           "Isopropyl alcohol", "Hydrochloric acid 35 %", "Paint thinner S 6300"};
    const char* codes[] = {"H225, H319, H336", "H314, EUH071", "H302, H312, H332", "EUH031", "", "H226, H304, H315"};
    std::vector<std::optional<std::string>> cells;
    cells.reserve(static_cast<size_t>(kRows) * 4);
    // Four cells a row, in the order of the names given to ShowRows. Row 3 has the amount "3-18",
    // as every third row holds a range 15 wide; row 4 has "4,4", with a decimal comma, and an
    // empty code list.
    for (int i = 1; i <= kRows; ++i) {
      cells.emplace_back(std::to_string(i));
      cells.emplace_back(std::string(names[i % 8]) + " lot " + std::to_string(i));
      cells.emplace_back(i % 3 == 0 ? std::to_string(i % 50) + "-" + std::to_string(i % 50 + 15)
                                    : std::to_string(i % 97) + "," + std::to_string(i % 10));
      cells.emplace_back(codes[i % 6]);
    }
    ShowRows({"ID", "nazev_prod", "mnozstvi", "hvety"}, std::move(cells));
  }
};

// Built on the first call and kept, so the rows are made once; Run makes that call before its
// timed loop.
Store& TheStore() {
  static Store store;
  return store;
}

// Column counts from ID as 0: 1 is nazev_prod, 2 mnozstvi and 3 hvety. Reordering the columns in
// Store means changing these numbers too.
TFilterRecord Contains(const char* text) {
  TFilterRecord f;
  f.Column = 1;
  f.FilterType = fText;
  f.SearchType = fsContains;
  f.FilterValue = text;
  f.Active = true;
  return f;
}

// The bound goes into FilterValueDouble, not into the text FilterValue that the other two use.
TFilterRecord Compare(tFilterSearch search, double value) {
  TFilterRecord f;
  f.Column = 2;
  f.FilterType = fDigit;
  f.SearchType = search;
  f.FilterValueDouble = value;
  f.Active = true;
  return f;
}

TFilterRecord CodeList(const char* items) {
  TFilterRecord f;
  f.Column = 3;
  f.FilterType = fList;
  f.SearchType = fsIs;
  f.srColTyp = "hp";
  f.FilterValue = items;
  f.Active = true;
  return f;
}

void Run(benchmark::State& bs, const TFilterRecords& filters) {
  Store& s = TheStore();
  // Replaces the whole list, as the shared store still holds the filters of the benchmark run
  // before.
  s.items->Filters = filters;
  for (auto _ : bs) {
    ApplyFilters(*s.items);
    benchmark::DoNotOptimize(s.grid->tree.VisibleCount());
  }
  bs.counters["visible"] = s.grid->tree.VisibleCount();
  bs.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * static_cast<double>(bs.iterations()),
                                             benchmark::Counter::kIsRate);
}

void BM_NoFilter(benchmark::State& bs) { Run(bs, {}); }
void BM_TextContains(benchmark::State& bs) { Run(bs, {Contains("acet")}); }
// The range takes two records on the same column, one for each bound.
void BM_NumericRange(benchmark::State& bs) { Run(bs, {Compare(fsGreater, 10), Compare(fsLesser, 40)}); }
void BM_StatementCodes(benchmark::State& bs) { Run(bs, {CodeList("h3, euh03")}); }
void BM_ViewConditions(benchmark::State& bs) {
  Run(bs, {CodeList("h3, euh03"), Compare(fsGreater, 10), Compare(fsLesser, 40), Contains("acid")});
}

}  // namespace

BENCHMARK(BM_NoFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextContains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumericRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatementCodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewConditions)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
