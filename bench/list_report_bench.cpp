// The list report of 10,000 rows of 12 columns: two page parts of 6
// columns, each run through the stand-in server's list template (read from
// a local file), joined side by side into one sheet. Baseline in the same
// run: two single-part list reports of 6 columns over the same rows.
// Target: the joined report within 1.3 times the two single-part runs.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "bench/ReportBenchStart.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/QueryResult.h"
#include "reports/engine/ListReports.h"
#include "reports/engine/ReportPreview.h"

using namespace ulvek;

namespace {

// kHalf has to stay half of kCols: the baseline's two tables take columns 0 to 5 and 6 to 11,
// which together make up the wide table's 12.
constexpr int kRows = 10000, kCols = 12, kHalf = 6;

struct TBenchData {
  tState State;
  std::unique_ptr<TAllData> All;
  std::unique_ptr<TSQLUlvekTableDB> Wide, Left, Right;
  QStringList Captions, LeftCaptions, RightCaptions;
};

// Column numbers run on across the tables, so Rows(6, 6) gives fields f6 to f11 with the same
// cells as the right half of Rows(0, 12). Both benchmarks therefore print the same values.
std::unique_ptr<TSQLUlvekTableDB> Rows(int firstColumn, int columns) {
  std::vector<std::string> names;
  for (int c = 0; c < columns; ++c) names.push_back("f" + std::to_string(firstColumn + c));
  std::vector<std::optional<std::string>> cells;
  cells.reserve(size_t(kRows) * size_t(columns));
  // Cells go in one full row after another. Odd columns hold numbers as text and even ones words:
  // row 2 gives "Substance 2-0" in column 0 and "7.500000" in column 1 (2 * 3.25 + 1).
  for (int r = 0; r < kRows; ++r)
    for (int c = firstColumn; c < firstColumn + columns; ++c)
      cells.emplace_back(c % 2 ? std::to_string(r * 3.25 + c) : "Substance " + std::to_string(r) + "-" + std::to_string(c));
  return TSQLUlvekTableDB::FromCells(names, cells);
}

TBenchData& Data() {
  // Built on the first call and never deleted, so none of its destructors run at exit, when main's
  // application object has already gone.
  static TBenchData* data = [] {
    auto* d = new TBenchData;
    d->State.SetCustomerId("BENCH");
    d->State.TempPath = bench::BenchFolder().path().toStdString() + "/";
    d->All = std::make_unique<TAllData>(nullptr, &d->State);
    d->Wide = Rows(0, kCols);
    d->Left = Rows(0, kHalf);
    d->Right = Rows(kHalf, kHalf);
    for (int c = 0; c < kCols; ++c) {
      const QString caption = QStringLiteral("Column %1").arg(c + 1);
      d->Captions << caption;
      (c < kHalf ? d->LeftCaptions : d->RightCaptions) << caption;
    }
    return d;
  }();
  return *data;
}

std::unique_ptr<TReportPreview> NewPreview() {
  return std::make_unique<TReportPreview>(nullptr, QString(), nullptr, false, QString(), nullptr, "EN",
                                          Data().All.get());
}

bool List(const TSQLUlvekTableDB& rows, const QStringList& captions) {
  auto p = NewPreview();
  // Integer division gives each column 16, so six columns add up to 96 and twelve to 192.
  p->ColumnWidths.assign(size_t(captions.size()), 100 / kHalf);
  p->ColumnAligns.assign(size_t(captions.size()), 0);
  ReportList(*p, {&rows}, QStringLiteral("Substances"), QStringLiteral("10,000 rows"), {QStringLiteral("List")},
             captions, bench::ListTemplateFile(), false, false, true);
  return !p->HasError && p->Workbook->SheetCount() == 1;
}

// One iteration makes both half reports and counts kRows items once, as the joined benchmark does,
// so the two times and rates compare directly.
void BM_TwoSingleParts_Baseline(benchmark::State& state) {
  TBenchData& d = Data();
  for (auto _ : state) {
    if (!List(*d.Left, d.LeftCaptions) || !List(*d.Right, d.RightCaptions)) state.SkipWithError("the report failed");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_TwoSingleParts_Baseline)->Unit(benchmark::kMillisecond)->MinTime(5)->UseRealTime();

void BM_TwelveColumnsJoined(benchmark::State& state) {
  TBenchData& d = Data();
  for (auto _ : state)
    if (!List(*d.Wide, d.Captions)) state.SkipWithError("the report failed");
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_TwelveColumnsJoined)->Unit(benchmark::kMillisecond)->MinTime(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The application object comes first and lives until main returns, because the data and the
  // previews are made while it exists.
  const auto app = ulvek::bench::StartReportBench(argc, argv);
  if (!QFile::exists(bench::ListTemplateFile())) {
    std::fprintf(stderr, "missing template %s\n", qPrintable(bench::ListTemplateFile()));
    return 1;
  }
  // Builds the tables before the benchmarks start, so that the first one to run does not have this
  // work in its time.
  Data();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
