// How fast a grid paints and measures, each figure beside its baseline in
// the same run, offscreen:
//   - one page (40 rows, 12 columns, striped, five marked rows, a search
//     text with hits in most rows) of a 100,000-row grid painted into an
//     image by the grid's own painting, against the same page of the same
//     model painted by Qt's default delegate;
//   - the measure timer's pass over a 3,000-row table (every cell measured
//     exactly where its text may wrap), against QFontMetrics::boundingRect of
//     the longest text of each of the 3,000 rows;
//   - the pass over 100,000 rows, where only the last column is estimated,
//     and the same with a long note in the last column of every row.
//   build/bench/grid_paint_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTableView>
#include <random>
#include <string>
#include <vector>

#include "bench/GridBenchWords.h"
#include "data/numbers/FormatSettings.h"
#include "data/text/SearchText.h"
#include "views/GridModel.h"
#include "views/widgets/GridView.h"

using namespace ulvek;

namespace {

const std::vector<std::string>& kNames = bench::kRegisterFields;

std::string LongNote(std::mt19937& random) {
  // 20 to 200 characters: most wrap in a column of 160 px
  std::string note = "Skladovat";
  const int words = 2 + static_cast<int>(random() % 25);
  for (int w = 0; w < words; ++w) note += std::string(" ") + bench::kWords[random() % 20];
  return note;
}

// The grid benchmarks' register rows; with long notes, the last column holds
// a long note instead of the place.
std::shared_ptr<TSQLUlvekTableDB> MakeTable(int rows, unsigned seed, bool longNotes = false) {
  std::mt19937 random(seed);
  std::vector<std::optional<std::string>> cells;
  cells.reserve(static_cast<size_t>(rows) * kNames.size());
  for (int r = 0; r < rows; ++r) {
    auto row = bench::RegisterRowCells(random, 3800000 + r);
    if (longNotes) row.back() = LongNote(random);
    cells.insert(cells.end(), row.begin(), row.end());
  }
  auto t = TSQLUlvekTableDB::FromCells(kNames, std::move(cells));
  t->IDColumnHide();
  return t;
}

std::unique_ptr<TVgWrap> MakeBinding(std::shared_ptr<TSQLUlvekTableDB> table) {
  auto wrap = std::make_unique<TVgWrap>(nullptr, std::move(table), ldtable0);
  QStringList captions;
  for (size_t c = 1; c < kNames.size(); ++c) captions << QString::fromStdString(kNames[c]);
  wrap->ScheduleRefresh(false);
  wrap->SetColumns(captions);
  wrap->BuildColumns();
  wrap->Attach();
  wrap->ScheduleRefresh(true);
  return wrap;
}

constexpr int kPageWidth = 12 * 95, kPageHeight = 40 * 20;

// --- one page ----------------------------------------------------------------

struct TPage {
  std::unique_ptr<TVgWrap> Wrap;
  std::unique_ptr<QTableView> View;
  QImage Image{kPageWidth, kPageHeight, QImage::Format_ARGB32_Premultiplied};
};

// Kept until the program ends (the widgets must not outlive the application).
TPage& GridPage() {
  static TPage& page = *[] {
    auto* made = new TPage;
    TPage& p = *made;
    p.Wrap = MakeBinding(MakeTable(100000, 7));
    auto* view = new TGridView;
    view->SetBinding(p.Wrap.get());
    view->SetAutoSizeMode(1);
    view->SetFixedColumns(1);
    for (int c = 0; c < 12; ++c) view->setColumnWidth(c, 95);
    view->resize(kPageWidth + 40, kPageHeight + 60);
    view->MeasureTimer().stop();  // fixed heights: the page alone is timed
    TGridTree& tree = *p.Wrap->Tree();
    for (int node : {1, 5, 9, 20, 33}) tree.Nodes[node].RowStatus |= 1 << rfMarked;
    p.Wrap->SearchText = SearchNormalText("e");  // hits in most rows, every column searched
    p.View.reset(view);
    return made;
  }();
  return page;
}

TPage& DefaultPage() {
  static TPage& page = *[] {
    auto* made = new TPage;
    TPage& p = *made;
    p.Wrap = MakeBinding(GridPage().Wrap->Tree()->Nodes[0].Data.Result);
    auto* view = new QTableView;
    view->setModel(p.Wrap.get());
    view->setWordWrap(true);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(20);
    for (int c = 0; c < 12; ++c) view->setColumnWidth(c, 95);
    view->resize(kPageWidth + 40, kPageHeight + 60);
    p.View.reset(view);
    return made;
  }();
  return page;
}

void PaintPage(TPage& page) {
  page.Image.fill(Qt::white);
  QPainter painter(&page.Image);
  page.View->viewport()->render(&painter, QPoint(), QRegion(0, 0, kPageWidth, kPageHeight));
}

void BM_PaintPage(benchmark::State& state) {
  TPage& page = GridPage();
  for (auto _ : state) {
    PaintPage(page);
    benchmark::DoNotOptimize(page.Image.bits());
  }
}
void BM_PaintPageBaseline(benchmark::State& state) {
  TPage& page = DefaultPage();
  for (auto _ : state) {
    PaintPage(page);
    benchmark::DoNotOptimize(page.Image.bits());
  }
}
BENCHMARK(BM_PaintPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintPageBaseline)->Unit(benchmark::kMillisecond);

// --- the measure pass ------------------------------------------------------------

struct TMeasured {
  std::unique_ptr<TVgWrap> Wrap;
  std::unique_ptr<TGridView> View;
};

TMeasured MakeMeasured(int rows, bool longNotes = false) {
  TMeasured m;
  m.Wrap = MakeBinding(MakeTable(rows, 3, longNotes));
  m.View = std::make_unique<TGridView>();
  m.View->SetBinding(m.Wrap.get());
  m.View->SetAutoSizeMode(1);
  for (int c = 0; c < 12; ++c) m.View->setColumnWidth(c, c == 11 ? 160 : 95);
  m.View->resize(kPageWidth + 200, kPageHeight);
  m.View->MeasureTimer().stop();
  return m;
}

void Pass(benchmark::State& state, int rows, bool longNotes = false) {
  TMeasured m = MakeMeasured(rows, longNotes);
  for (auto _ : state) {
    state.PauseTiming();
    for (TGridNode& n : m.Wrap->Tree()->Nodes) n.Height = 0;  // to be measured again
    m.Wrap->ResetNodeTexts();
    m.View->MeasureTimer().setInterval(333);
    state.ResumeTiming();
    m.View->MeasureTick();
    benchmark::DoNotOptimize(m.Wrap->Tree()->Nodes.back().Height);
  }
}

void BM_MeasureExact3000(benchmark::State& state) { Pass(state, 3000); }

void BM_MeasureExact3000Baseline(benchmark::State& state) {
  TMeasured m = MakeMeasured(3000);
  // the longest text of each row (the name or the note) in its column's width
  std::vector<std::pair<QString, int>> texts;
  for (int node = 0; node < 3000; ++node) {
    std::pair<QString, int> longest{QString(), 0};
    for (int c = 0; c < 12; ++c)
      if (m.Wrap->KnownCellText(node, c).size() > longest.first.size())
        longest = {m.Wrap->KnownCellText(node, c), m.View->columnWidth(c) - 18};
    texts.push_back(longest);
  }
  const QFontMetrics metrics = m.View->fontMetrics();
  for (auto _ : state) {
    int sum = 0;
    for (const auto& [text, width] : texts)
      sum += metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height();
    benchmark::DoNotOptimize(sum);
  }
}

void BM_MeasureEstimate100000(benchmark::State& state) { Pass(state, 100000); }
// The worst case: a long note in the last column of every row, measured
// exactly wherever its estimate exceeds 80 px.
void BM_MeasureEstimate100000LongNotes(benchmark::State& state) { Pass(state, 100000, true); }

BENCHMARK(BM_MeasureExact3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureExact3000Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureEstimate100000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MeasureEstimate100000LongNotes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetLocalFormatSettings(EnglishFormatSettings());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
