// The settings screen's tab change: the one embedded list of the screen
// re-initialised for the next table of the SDS tile (two code lists of
// 20,000 rows each, alternately), from the change to the painted panel,
// against opening the same list as a free-standing window in the same run
// (construction, rows read from the store, grid set-up, first paint) as the
// baseline. The target is a tab change within 1.5 times the baseline.
// Offscreen:
//   build/bench/setup_tabs_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <memory>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/support/ListBenchStore.h"
#include "data/store/Database.h"
#include "data/store/QueryResult.h"
#include "views/GridModel.h"
#include "views/widgets/EditListForm.h"
#include "bench/support/OffscreenBenchMain.h"

using namespace ulvek;

namespace {

constexpr int kSetupBenchRows = 20000;

void FillSetupBenchTable(TSqlDatabase& db, const std::string& table, const char* prefix) {
  static const char* words[] = {"Aceton", "Ethanol", "Toluen", "Benzen", "Xylen", "Methanol", "Čpavek", "Žíravina"};
  std::mt19937 random(11);
  TSqlTransaction tx(db);
  for (int r = 1; r <= kSetupBenchRows; ++r) {
    nlohmann::ordered_json d;
    d["t"] = std::string(prefix) + " " + words[random() % 8] + " " + std::to_string(random() % 10000);
    d["cas"] = std::to_string(50 + random() % 9000) + "-" + std::to_string(10 + random() % 89);
    d["pel"] = std::to_string(random() % 1000);
    db.Execute("insert into " + table + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,?,?,?)",
               {int64_t{3895500000} + r, std::string("A"), d.dump(), int64_t{r}, std::string(), int64_t{0}});
  }
  tx.Commit();
}

// Two code lists of the SDS tile with the same columns.
struct TSetupBenchStore : bench::TListBenchStore {
  TSetupBenchStore()
      : TListBenchStore({{"t", "Název", 240, soString}, {"cas", "CAS", 140, soString}, {"pel", "PEL", 90, soMFloat}}) {
    SetAllData(all.get());
    all->CreateObject(ldColorsMSDS);
    Second = all->GetObject(ldColorsMSDS);
    Second->Columns = std::make_shared<TColumnsInfo>(*List->Columns);
    List->EnsureTable();
    Second->EnsureTable();
    FillSetupBenchTable(*state.Database(), List->TableName, "A");
    FillSetupBenchTable(*state.Database(), Second->TableName, "B");
  }
  TBasicData* Second = nullptr;
};

TSetupBenchStore& SetupBenchStore() {
  static TSetupBenchStore store;
  return store;
}

void PaintSetupBench(QWidget* w) {
  QImage image = w->grab().toImage();
  benchmark::DoNotOptimize(image.bits());
}

constexpr uint32_t kSetupEditFlags = 0x4001;
constexpr uint16_t kSetupQueryFlags = 0x0100;

void BM_OpenFreeStandingList(benchmark::State& state) {
  TSetupBenchStore& store = SetupBenchStore();
  for (auto _ : state) {
    TvtEditForm form(nullptr, nullptr, kSetupEditFlags, kSetupQueryFlags, nullptr, store.List);
    form.resize(900, 600);
    form.show();
    form.WaitForRefresh(10000);
    PaintSetupBench(&form);
  }
}

void BM_SwitchEmbeddedTab(benchmark::State& state) {
  TSetupBenchStore& store = SetupBenchStore();
  QWidget window;
  window.resize(900, 600);
  auto* panel = new QWidget(&window);
  panel->setGeometry(0, 0, 900, 600);
  TvtEditForm* list =
      TvtEditForm::CreateEmbedded(&window, nullptr, kSetupEditFlags, kSetupQueryFlags, nullptr, store.List);
  list->EmbedInPanel(panel);
  window.show();
  QApplication::processEvents();
  bool second = true, ok = true;
  for (auto _ : state) {
    // as the tab change does: the list hidden, re-initialised, shown
    list->SetListVisible(false);
    ok = list->Reload(second ? ldColorsMSDS : ldPelNpk, kSetupQueryFlags, nullptr, kSetupEditFlags, nullptr) && ok;
    list->SetListVisible(true);
    list->WaitForRefresh(10000);
    PaintSetupBench(&window);
    second = !second;
  }
  if (!ok || list->RowCount() != kSetupBenchRows) state.SkipWithError("a tab's list did not load");
}

BENCHMARK(BM_OpenFreeStandingList)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_SwitchEmbeddedTab)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

int main(int argc, char** argv) { return ulvek::bench::RunOffscreenBenchmarks(argc, argv); }
