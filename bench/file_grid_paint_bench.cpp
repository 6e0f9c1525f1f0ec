// One page of a register file's grid painted offscreen in the running
// program against the stand-in server: 40 rows with GHS pictograms (up to
// four a row) and ADR labels drawn as pictures, and, as the baseline in the
// same run, the same page with the pictogram columns shown as text (the
// pictures switched off in the settings). The file is the sample's first
// one with 40 more items made from its own at start; the view is the
// bench's own (number, name, pictograms, ADR, sheet).
//
//   build/bench/file_grid_paint_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <QApplication>
#include <nlohmann/json.hpp>

#include "bench/support/DesktopBench.h"
#include "platform/MainThread.h"
#include "platform/Seams.h"
#include "server/DataModule.h"
#include "shell/MainForm.h"
#include "tests/peer/PeerServer.h"
#include "views/RegisterFileState.h"
#include "views/widgets/FileGrid.h"
#include "views/widgets/GridView.h"

namespace {

using namespace ulvek;
using json = nlohmann::ordered_json;

constexpr int64_t kPaintFileId = 2000001;  // the sample's "Sklad Brno"
constexpr int64_t kPaintView = 3899010;
constexpr int64_t kFirstPaintItem = 3899100;
constexpr int kPaintRows = 40;

TFileGrid* g_grid = nullptr;

void AddPaintItems(peer::TPeerServer& server) {
  const char* const pictograms[][4] = {{"GHS02", "GHS07", nullptr, nullptr},
                                       {"GHS02", "GHS06", "GHS08", nullptr},
                                       {"GHS05", "GHS07", "GHS08", "GHS09"},
                                       {"GHS07", nullptr, nullptr, nullptr}};
  for (int i = 0; i < kPaintRows; ++i) {
    json ghs = json::array();
    for (const char* p : pictograms[i % 4])
      if (p) ghs.push_back(p);
    const std::string name = "Položka " + std::to_string(i + 1);
    server.PutRow("sklad_brno", peer::SampleCustomerId, kFirstPaintItem + i,
                  json{{"prod_id", kFirstPaintItem + i}, {"nazev_prod", name}, {"ghs", ghs}, {"adr", "30001"},
                       {"bl", 0}, {"aou", json::array()}},
                  "A", name, kFirstPaintItem + i);
  }
  server.PutRow("view", peer::SampleCustomerId, kPaintView,
                json{{"n", "Kreslení"},
                     {"cols", json::parse(R"([["prod_id",0,false,6,80],["nazev_prod",0,false,0,200],)"
                                          R"(["ghs",2,false,4,200],["adr",0,false,0,110],["bl",0,false,8,130]])")}},
                "A", "Kreslení");
}

void SetPictures(bool on) {
  if (!DataModul) return;
  DataModul->AppSetting.GHSSymbol = on;
  DataModul->AppSetting.ADRSymbol = on;
  g_grid->SetAfterCellCols();
}

void PaintPage(benchmark::State& s, bool pictures) {
  if (!g_grid) {
    s.SkipWithError("the file did not open");
    return;
  }
  SetPictures(pictures);
  g_grid->vt->viewport()->repaint();
  for (auto _ : s) g_grid->vt->viewport()->repaint();
  s.counters["rows"] = g_grid->Binding()->VisibleCount();
  s.counters["afterCellCols"] = g_grid->AfterCellCols();
}

// the page with the pictograms and labels as pictures
void BM_PaintPictures(benchmark::State& s) { PaintPage(s, true); }
// the baseline: the same page with those columns as text
void BM_PaintText(benchmark::State& s) { PaintPage(s, false); }

BENCHMARK(BM_PaintText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintPictures)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  return bench::RunSampleDesktopBenchmarks(
      [](peer::TPeerServer& server) {
        AddPaintItems(server);
        return true;
      },
      [](TMainForm& form) {
        form.resize(1400, 2400);
        form.show();
        TSeam<IFileGridOpener>::Get()->OpenFileGrid(&form, kPaintFileId);
        for (QWidget* w : QApplication::allWidgets())
          if (auto* grid = qobject_cast<TFileGrid*>(w); grid && grid->FileID() == kPaintFileId) g_grid = grid;
        if (g_grid) {
          WaitMs(5000, [] { return !g_grid->BackFilling(); });
          g_grid->SelectViewByID(kPaintView);
          WaitMs(5000, [] { return !g_grid->BackFilling(); });
        }
      });
}
