// The register file's window over a register file of 100,000 items, offscreen,
// against the stand-in server: from the window's creation to its first
// painted grid, split into the tables' load (download and merge) and the
// window's own part (reading the items, binding, first paint); the bare
// query of the view's columns over the same table as the baseline; a switch
// between the two saved views; the items of three workplaces among the rows,
// as the filtered grid's report collects them; closing the file.
//
// The file is made at start by a generator from the stand-in server's sample
// register file (its items repeated with new ids and names), not stored.
//
//   build/bench/file_grid_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "controls/ControlRegistry.h"
#include "controls/UlvekDialog.h"
#include "data/store/AllData.h"
#include "data/store/ColViewItems.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonArrays.h"
#include "platform/MainThread.h"
#include "platform/Seams.h"
#include "server/DataModule.h"
#include "server/ItemAmounts.h"
#include "reports/forms/ReportFilterForm.h"
#include "server/RegisterFiles.h"
#include "shell/MainForm.h"
#include "shell/ProgramBlock.h"
#include "bench/support/DesktopBench.h"
#include "bench/support/SampleRegisterFile.h"
#include "tests/peer/PeerServer.h"
#include "views/RegisterFileState.h"
#include "views/widgets/FileGrid.h"
#include "views/widgets/GridView.h"

namespace {

using namespace ulvek;
using json = nlohmann::ordered_json;

constexpr int kItems = 100000;
// The generated file: its FILES row and its tables on the stand-in server.
constexpr int64_t kBenchFileId = 3860250;
constexpr const char* kBenchFileName = "bench_100k";

TMainForm* g_form = nullptr;

// A register file of count items made from the sample file's items: each
// sample item again and again under a new id, code and name.
bool GenerateRegisterFile(peer::TPeerServer& server, int count) {
  const std::string customer = peer::SampleCustomerId;
  bench::TSampleRegisterFile sample;
  if (!bench::ReadSampleRegisterFile(server, sample)) return false;
  json fileData = sample.FileData;
  const std::vector<json>& items = sample.Items;
  const std::vector<json>& workplaces = sample.Workplaces;
  const auto dataOf = bench::SampleRowDocument;
  fileData["name"] = "Bench 100k";
  fileData["filename"] = kBenchFileName;
  server.PutRow("files", customer, kBenchFileId, fileData, "A", kBenchFileName, kBenchFileId);
  for (const json& w : workplaces)
    if (w.contains("id") && w.contains("data"))
      server.PutRow(std::string(kBenchFileName) + "_aoulist", customer, w["id"].get<int64_t>(), dataOf(w));
  // each row with its index columns as the central server keeps them: the
  // item's name and its number (the grid's number column reads the latter)
  for (int64_t id = 1; id <= count; ++id) {
    json data = items[static_cast<size_t>(id - 1) % items.size()];
    data["prod_id"] = id;
    const std::string name = data.value("nazev_prod", data.value("n", std::string("Item")));
    const std::string numbered = name + " " + std::to_string(id);
    if (data.contains("nazev_prod")) data["nazev_prod"] = numbered;
    if (data.contains("n")) data["n"] = numbered;
    server.PutRow(kBenchFileName, customer, id, data, "A", numbered, id);
  }
  return true;
}

// The open file's window (none when it is not open).
TFileGrid* OpenWindow() {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* grid = qobject_cast<TFileGrid*>(w); grid && grid->FileID() == kBenchFileId && !grid->Closing())
      return grid;
  return nullptr;
}

void Paint(TFileGrid* grid) {
  grid->vt->viewport()->repaint();
  QApplication::processEvents();
}

// Opens the file and returns its window once it is bound and painted.
TFileGrid* OpenFile() {
  TSeam<IFileGridOpener>::Get()->OpenFileGrid(g_form, kBenchFileId);
  TFileGrid* grid = OpenWindow();
  if (!grid || !grid->Binding()) return nullptr;
  Paint(grid);
  return grid;
}

// Closes the file as the user does (its tab), and waits until the window is gone.
bool CloseFile(TFileGrid* grid) {
  QPointer<TFileGrid> window(grid);
  if (!grid->Host()->CloseFile(grid->Host()->TabIndexOf(grid->FileTab()))) return false;
  WaitMs(5000, [&] { return window.isNull(); });
  return window.isNull();
}

// creation of the window to its first painted grid (tables' load and the window's own part)
void BM_OpenToFirstPaint(benchmark::State& s) {
  double windowMs = 0;
  for (auto _ : s) {
    TFileGrid* grid = OpenFile();
    if (!grid || grid->Binding()->RowCount != kItems) {
      s.SkipWithError("the file did not open with all its items");
      return;
    }
    s.PauseTiming();
    // the window's own part again on the loaded tables: read, bind, paint
    QElapsedTimer t;
    t.start();
    std::shared_ptr<TSQLUlvekTableDB> result(grid->ReadGridData().release());
    grid->Binding()->SetTable(result);
    Paint(grid);
    windowMs += static_cast<double>(t.nsecsElapsed()) / 1e6;
    if (!CloseFile(grid)) s.SkipWithError("the file did not close");
    s.ResumeTiming();
  }
  s.counters["window_ms"] = benchmark::Counter(windowMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OpenToFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The window's own part and its baseline, on an open file.
struct TOpenFile {
  TFileGrid* Grid = nullptr;
  TOpenFile() { Grid = OpenFile(); }
  ~TOpenFile() {
    if (Grid) CloseFile(Grid);
  }
};

// reading the items of the view, binding them and painting the first page
void BM_WindowOwnPart(benchmark::State& s) {
  TOpenFile file;
  if (!file.Grid) {
    s.SkipWithError("the file did not open");
    return;
  }
  for (auto _ : s) {
    std::shared_ptr<TSQLUlvekTableDB> result(file.Grid->ReadGridData().release());
    file.Grid->Binding()->SetTable(result);
    Paint(file.Grid);
  }
  s.counters["rows"] = file.Grid->Binding()->RowCount;
}
BENCHMARK(BM_WindowOwnPart)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// baseline: the bare query of the view's columns over the same table
void BM_Baseline_SelectViewColumns(benchmark::State& s) {
  TOpenFile file;
  if (!file.Grid) {
    s.SkipWithError("the file did not open");
    return;
  }
  TTableData* items = file.Grid->ItemsData();
  TTexts keys = ViewColumnNames(items->ViewColumns);
  TRawUTF8Array columns(keys.begin(), keys.end());
  const RawUTF8 mapped = MapColumnsToDataKeys(columns);
  TTexts fields = keys;
  if (!mapped.empty()) {
    fields.clear();
    for (const auto& k : JSONArrayToRawUTF8Array(mapped)) fields.push_back(k);
  }
  TTexts selected{"id"};
  for (const auto& f : fields)
    if (IsSafeSQLName(f)) selected.push_back(f);
  int rows = 0;
  for (auto _ : s) {
    auto result = items->Select({}, "", 0, selected, {});
    rows = result ? result->RowCount() : 0;
    benchmark::DoNotOptimize(result);
  }
  s.counters["rows"] = rows;
}
BENCHMARK(BM_Baseline_SelectViewColumns)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// the items of three workplaces among the visible rows, as the report of a
// filtered grid collects them for its sheets (target: under 100 ms)
void BM_CollectWorkplaceItems(benchmark::State& s) {
  TOpenFile file;
  if (!file.Grid) {
    s.SkipWithError("the file did not open");
    return;
  }
  size_t found = 0;
  for (auto _ : s) {
    const std::vector<int64_t> ids = VisibleWorkplaceItems(file.Grid->ItemsData(), file.Grid->Binding(), {1, 2, 3});
    found = ids.size();
    benchmark::DoNotOptimize(ids.data());
  }
  if (found == 0) s.SkipWithError("no item lists the workplaces");
  s.counters["items"] = static_cast<double>(found);
}
BENCHMARK(BM_CollectWorkplaceItems)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// a switch between the two saved views, with the first paint after it
void BM_ViewSwitch(benchmark::State& s) {
  TOpenFile file;
  if (!file.Grid) {
    s.SkipWithError("the file did not open");
    return;
  }
  TAllData* all = ToolkitAllData();
  std::unique_ptr<TSQLUlvekTableDB> views = all->GetObject(ldView)->Select({}, "", qfIDsOnly, {}, {});
  if (!views || views->RowCount() < 2) {
    s.SkipWithError("the sample has fewer than two views");
    return;
  }
  const int64_t a = views->GetID(1), b = views->GetID(2);
  bool toA = CurrentViewID(file.Grid->ItemsTable()) != a;
  for (auto _ : s) {
    file.Grid->SelectViewByID(toA ? a : b);
    Paint(file.Grid);
    toA = !toA;
  }
}
BENCHMARK(BM_ViewSwitch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// closing the file: the layout stored, the tables dropped, the window gone
void BM_CloseFile(benchmark::State& s) {
  for (auto _ : s) {
    s.PauseTiming();
    TFileGrid* grid = OpenFile();
    s.ResumeTiming();
    if (!grid || !CloseFile(grid)) {
      s.SkipWithError("the file did not open and close");
      return;
    }
  }
}
BENCHMARK(BM_CloseFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);

  return bench::RunSampleDesktopBenchmarks(
      [](peer::TPeerServer& server) {
        QElapsedTimer made;
        made.start();
        if (!GenerateRegisterFile(server, kItems)) {
          std::fprintf(stderr, "the sample data has no register file to repeat\n");
          return false;
        }
        std::fprintf(stderr, "generated %d items in %lld ms\n", kItems, static_cast<long long>(made.elapsed()));
        return true;
      },
      [](TMainForm& form) { g_form = &form; });
}
