// The saved form of filters and the filter dialog's road: writing and
// reading back 1,000 conditions in the central server's form (beside a plain
// dump and parse of the same document), and a saved filter of 20 conditions
// loaded into the dialog's rows, confirmed and applied to 100,000 register
// rows (beside applying the same conditions directly).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/Database.h"
#include "data/store/GridBinding.h"
#include "data/store/GridTree.h"
#include "bench/support/RegisterBenchStore.h"
#include "views/FilterSavedForm.h"
#include "views/RowFilters.h"
#include "views/widgets/AdvFilter.h"
#include "bench/support/OffscreenBenchMain.h"

using namespace ulvek;

namespace {

// Beyond sizing the store, kColumns is also the number of conditions in the two dialog benchmarks,
// so there each column c0 to c19 gets exactly one condition.
constexpr int kRows = 100000;
constexpr int kColumns = 20;
constexpr int kSavedConditions = 1000;

// Builds the same records for the same count on every call. The column wraps round, so condition
// 23 falls on c3 and count may exceed kColumns.
TFilterRecords Conditions(int count) {
  TFilterRecords records;
  for (int i = 0; i < count; ++i) {
    TFilterRecord f;
    f.Column = i % kColumns;
    f.FieldName = QStringLiteral("c%1").arg(i % kColumns);
    f.FilterCaption = QStringLiteral("Sloupec %1").arg(i % kColumns);
    f.FilterType = fText;
    // Of 20 conditions, i = 0, 3, ..., 18 take fsNEmpty (7 of them) and the other 13 take
    // fsnContains.
    f.SearchType = i % 3 == 0 ? fsNEmpty : fsnContains;
    f.FilterShowValue = QStringLiteral("Žluť %1").arg(i);
    // The shown value keeps its capital and diacritics while the compared value is lower case
    // without them. No cell written by Store contains either text.
    f.FilterValue = QStringLiteral("zlut %1").arg(i);
    f.Description = QStringLiteral("Sloupec %1 neobsahuje \"Žluť %2\"").arg(i % kColumns).arg(i);
    f.FilterValueRange = {static_cast<double>(i), i + 0.5};
    f.Active = true;
    records.push_back(f);
  }
  return records;
}

void BM_SavedFormWriteAndRead(benchmark::State& bs) {
  const TFilterRecords records = Conditions(kSavedConditions);
  for (auto _ : bs) {
    const RawUTF8 text = FilterRecordsToJSON(records);
    // A fresh list for each iteration, so the records read back are built anew every time.
    TFilterRecords back;
    FilterRecordsFromJson(text, back);
    benchmark::DoNotOptimize(back.size());
  }
  // kIsRate divides the total by the measured time: 1,000 conditions times the iterations, per
  // second.
  bs.counters["conditions/s"] = benchmark::Counter(
      static_cast<double>(kSavedConditions) * static_cast<double>(bs.iterations()), benchmark::Counter::kIsRate);
}

void BM_PlainJsonDumpAndParse(benchmark::State& bs) {
  // The records become a document once, before the loop, so the timed part holds no conversion
  // between records and JSON.
  const nlohmann::ordered_json doc = FilterRecordsToDocument(Conditions(kSavedConditions));
  for (auto _ : bs) {
    const std::string text = doc.dump();
    benchmark::DoNotOptimize(nlohmann::ordered_json::parse(text).size());
  }
}

struct Store : bench::TRegisterBenchStore {
  Store() {
    auto columns = std::make_shared<TColumnsInfo>();
    // ID takes the first place in names, so c0 is second, and each row must supply 21 cells in
    // that order.
    std::vector<std::string> names = {"ID"};
    items->ViewColumns.clear();
    for (int c = 0; c < kColumns; ++c) {
      TColumnInfo info;
      info.Key = "c" + std::to_string(c);
      info.Caption = "Sloupec " + std::to_string(c);
      info.Visible = true;
      columns->push_back(info);
      TColViewItem view;
      view.Key = info.Key;
      view.Caption = info.Caption;
      items->ViewColumns.push_back(view);
      names.push_back(info.Key);
    }
    items->Columns = columns;
    std::vector<std::optional<std::string>> cells;
    // 100,000 rows of 21 cells make 2,100,000 entries in one flat list, row after row.
    cells.reserve(static_cast<size_t>(kRows) * (kColumns + 1));
    for (int i = 1; i <= kRows; ++i) {
      cells.emplace_back(std::to_string(i));
      // Each column runs through 977 different texts, shifted by one from its neighbour: row 976
      // holds "Látka 976" in c0 and "Látka 0" in c1.
      for (int c = 0; c < kColumns; ++c) cells.emplace_back("Látka " + std::to_string((i + c) % 977));
    }
    ShowRows(std::move(names), std::move(cells));
  }
};

// Built on the first call and shared by both dialog benchmarks. Filters set by one stay in the
// store until the next assignment replaces them.
Store& TheStore() {
  static Store store;
  return store;
}

// The saved filter as the dialog builds it from its rows.
TFilterRecords ThroughTheDialog(Store& s, const TFilterRecords& saved) {
  TAdvFilterForm::TData data;
  data.Filters = saved;
  TAdvFilterForm form(nullptr, -2, -1, {}, data, 2, s.items);
  form.Filters = saved;
  form.LoadFilterRows();
  form.Confirm();
  // Read only after LoadFilterRows and Confirm have run. The member is copied out before the form
  // is destroyed.
  return form.Filters;
}

void BM_SavedFilterThroughTheDialog(benchmark::State& bs) {
  Store& s = TheStore();
  const TFilterRecords saved = Conditions(kColumns);
  for (auto _ : bs) {
    // A new form is constructed, confirmed and destroyed in every iteration, so the dialog's whole
    // cost is in the figure.
    s.items->Filters = ThroughTheDialog(s, saved);
    ApplyFilters(*s.items);
    benchmark::DoNotOptimize(s.grid->tree.VisibleCount());
  }
  bs.counters["conditions"] = static_cast<double>(s.items->Filters.size());
  // Taken after the last pass; the same figure in BM_SameConditionsApplied shows whether both
  // roads left equally many rows.
  bs.counters["visible"] = s.grid->tree.VisibleCount();
}

void BM_SameConditionsApplied(benchmark::State& bs) {
  Store& s = TheStore();
  // The dialog runs once, outside the loop, so the gap to BM_SavedFilterThroughTheDialog is the
  // dialog's share.
  const TFilterRecords built = ThroughTheDialog(s, Conditions(kColumns));
  for (auto _ : bs) {
    s.items->Filters = built;
    ApplyFilters(*s.items);
    benchmark::DoNotOptimize(s.grid->tree.VisibleCount());
  }
  bs.counters["visible"] = s.grid->tree.VisibleCount();
}

}  // namespace

BENCHMARK(BM_SavedFormWriteAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainJsonDumpAndParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavedFilterThroughTheDialog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameConditionsApplied)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return ulvek::bench::RunOffscreenBenchmarks(argc, argv); }
